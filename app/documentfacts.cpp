/*
 * Takes a snapshot of a document's model and answers from the last one while a job holds the
 * model. A request on an idle document reads the model afresh and stores the result; a request on
 * a busy one gets the stored copy. The store is a static list shared by all documents and has no
 * lock, so requests belong on one thread. A busy answer is only as recent as the last idle
 * request, which is why startJob makes one just before the document turns busy.
 */
#include "app/documentfacts.h"

#include <utility>
#include <algorithm>
#include <vector>

#include <QPointer>

#include "app/graphdoc.h"
#include "document/metagraph.h"

namespace {

// The last idle reading of each document, for the time its job runs.
// Documents that have gone are forgotten at the next reading.
std::vector<std::pair<QPointer<QGraphDoc>, DocumentFacts>>& readings()
{
   static std::vector<std::pair<QPointer<QGraphDoc>, DocumentFacts>> kept;
   return kept;
}

DocumentFacts read(MetaGraph& model)
{
   DocumentFacts facts;
   facts.document = true;
   facts.viewClass = model.getViewClass();
   facts.state = model.getState();
   PointMaps& points = model.getPointMaps();
   const int shown = points.m_displayedMap;
   // The range test must come first: the index can be negative when no map is displayed, and at()
   // is reached only once it is known to fit.
   facts.pointMapProcessed =
      shown >= 0 && static_cast<size_t>(shown) < points.size() && points.at(static_cast<size_t>(shown)).isProcessed();
   facts.selection = model.hasSelection();
   ShapeGraphs& graphs = model.getShapeGraphs();
   const int64_t graph = graphs.getDisplayedMapIndex();
   if (graph >= 0 && static_cast<size_t>(graph) < graphs.size()) {
      facts.shapeGraphType = graphs.at(static_cast<size_t>(graph)).mapType;
   }
   facts.displayedMapType = model.getDisplayedMapType();
   facts.editableState = model.getEditableState();
   facts.canUndo = model.canUndo();
   facts.showGrid = model.m_showGrid != 0;
   const DrawingFileSets& drawing = model.getDrawing();
   for (size_t i = 0; i < drawing.size() && !facts.drawingShown; ++i) {
      facts.drawingShown = drawing.at(i).hasShownLayer();
   }
   facts.displayedColumn = model.getDisplayedAttribute();
   facts.displayedColumnLocked = model.isAttributeLocked(facts.displayedColumn);
   return facts;
}

} // namespace

DocumentFacts DocumentFacts::of(QGraphDoc* document)
{
   if (document == nullptr) {
      return DocumentFacts();
   }
   auto& kept = readings();
   // A destroyed document leaves a null QPointer; erasing comes before the search because it
   // invalidates iterators.
   kept.erase(std::remove_if(kept.begin(), kept.end(), [](const auto& entry) { return entry.first.isNull(); }),
              kept.end());
   auto found = std::find_if(kept.begin(), kept.end(), [document](const auto& entry) { return entry.first == document; });
   if (MetaGraph* model = document->graph()) {
      const DocumentFacts facts = read(*model);
      if (found != kept.end()) {
         found->second = facts;
      } else {
         kept.emplace_back(document, facts);
      }
      return facts;
   }
   // A document never read while idle has no entry, so it gets the defaults with only document and
   // busy set.
   DocumentFacts facts = found != kept.end() ? found->second : DocumentFacts();
   facts.document = true;
   facts.busy = true;
   return facts;
}
