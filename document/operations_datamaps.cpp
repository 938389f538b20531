/*
 * Creates data maps from the shown drawing layers, the displayed shape graph or a text table, and
 * copies a displayed map into the drawing as a new layer. The work runs inside runKeepingState,
 * where a map that turns out empty or unreadable is taken out again. What the rest of the document
 * must hear, such as changed drawing lines or a new kind of map, is told after that, with
 * settleWords last. A source graph is removed only once its copy exists.
 */
#include <vector>

#include "document/operationframe.h"

using namespace docops;

namespace {

// Shows the map's reference column, its display made afresh.
void showReferenceColumn(ShapeMap& map)
{
   map.displayInvalid = 1;
   map.setDisplayedAttribute(-1);
}

// The shown drawing layers, in set and layer order, with each layer's
// position in its set counted from 1, and the extent of those with shapes.
struct ShownLayers
{
   struct Layer
   {
      // Not owned: it points at the layer inside the drawing, which makeDataMap uses to hide the
      // layer after copying.
      ShapeMap* map;
      int position;
   };
   std::vector<Layer> layers;
   int shapes = 0;
   // Holds an extent only once regionSet is true, that is, when some shown layer has shapes.
   Rect2f region;
   bool regionSet = false;

   explicit ShownLayers(DrawingFileSets& drawing)
   {
      for (size_t s = 0; s < drawing.size(); s++) {
         SpacePixelGroup<ShapeMap>& set = drawing.at(s);
         for (size_t d = 0; d < set.size(); d++) {
            ShapeMap& layer = set.at(d);
            if (!layer.show) {
               continue;
            }
            // Hidden layers still count towards the position: with the first layer hidden, the
            // second is recorded as 2. Numbering starts again in each set, so layers of different
            // sets can share a number.
            layers.push_back({&layer, static_cast<int>(d) + 1});
            shapes += layer.getShapeCount();
            // An empty layer is listed, but its region is kept out of the extent.
            if (layer.getShapeCount() > 0) {
               region = regionSet ? unionRect(region, layer.region) : layer.region;
               regionSet = true;
            }
         }
      }
   }
};

} // namespace

// A source of -1 copies the shown drawing layers; any other value copies the displayed shape
// graph. keepOriginal matters only for the graph, as drawing layers are hidden, not removed.
bool MetaGraph::makeDataMap(Communicator*, pstring name, bool keepOriginal, int source)
{
   ShapeGraph* graph = nullptr;
   if (source != -1) {
      graph = displayedShapeGraph();
      if (graph == nullptr) {
         return refuse(NO_SHAPE_GRAPH);
      }
   }
   // Noted before the work, for the removal that follows success.
   const int64_t graphIndex = m_shapeGraphs.displayedMap;
   bool layersHidden = false;
   const bool done = runKeepingState(DATAMAPS, [&] {
      const int64_t index = m_dataMaps.addMap(name, MAP_DATA);
      ShapeMap& map = m_dataMaps.at(static_cast<size_t>(index));
      int count = 0;
      if (graph == nullptr) {
         ShownLayers shown(*this);
         if (shown.shapes > 0) {
            map.initGrid(shown.shapes, shown.region);
         }
         const int column = map.attributes.insertColumn("Drawing Layer");
         for (const ShownLayers::Layer& layer : shown.layers) {
            for (int i = 0; i < layer.map->getShapeCount(); i++) {
               const int ref = map.addShapeCopy(layer.map->shapeAt(i), -1);
               // addShapeCopy returns a reference, not a row, so the row is looked up from it.
               map.attributes.setValue(map.attributes.getRowIndex(ref), column,
                                       static_cast<float>(layer.position));
               count++;
            }
         }
         // Hidden only once copied, so that a failure leaves them shown.
         if (count > 0) {
            for (const ShownLayers::Layer& layer : shown.layers) {
               layer.map->show = 0;
            }
            layersHidden = !shown.layers.empty();
         }
      } else {
         map.copy(*graph, source != 0 ? 6 : 2);
         count = graph->getShapeCount();
      }
      // The map was added before anything was known to be copied, so an empty one is removed here
      // rather than left in the list.
      if (count == 0) {
         m_dataMaps.removeMap(index);
         m_lastFailure = "There are no shapes to copy";
         return false;
      }
      m_dataMaps.setDisplayedMap(index);
      showReferenceColumn(map);
      return true;
   });
   if (layersHidden) {
      drawingLinesChanged();
   }
   if (done) {
      if (graph != nullptr && !keepOriginal) {
         removeShapeGraph(graphIndex);
      }
      kindCreated(DATAMAPS, VIEWDATA);
   }
   settleWords();
   return done;
}

// Adds the displayed map as a layer of the "Converted Maps" set, creating that set when there is
// none. An empty source succeeds without changing the drawing, which is why added is kept apart
// from done.
bool MetaGraph::makeDrawingFromMap(Communicator*, pstring name, int fromShapeGraph)
{
   ShapeMap* source = fromShapeGraph ? static_cast<ShapeMap*>(displayedShapeGraph()) : displayedDataMap();
   if (source == nullptr) {
      return refuse(fromShapeGraph ? NO_SHAPE_GRAPH : NO_DATA_MAP);
   }
   bool added = false;
   const bool done = runKeepingState(LINEDATA, [&] {
      if (source->getShapeCount() == 0) {
         return true;
      }
      DrawingFileSets& sets = *this;
      const size_t setsBefore = sets.size();
      SpacePixelGroup<ShapeMap>* target = nullptr;
      // Searches from the last set back. The test comes before the decrement, so three sets are
      // visited as 2, 1, 0 and an empty drawing skips the loop.
      for (size_t s = sets.size(); s-- > 0;) {
         if (sets.at(s).m_name == pstring("Converted Maps")) {
            target = &sets.at(s);
            break;
         }
      }
      if (target == nullptr) {
         sets.push_back(SpacePixelGroup<ShapeMap>(pstring("Converted Maps")));
         // Taken only after the push, since growing the list may move the sets.
         target = &sets.tail();
      }
      const size_t layersBefore = target->size();
      try {
         target->push_back(ShapeMap(name, 0));
         ShapeMap& layer = target->tail();
         layer.copy(*source, 2);
         showReferenceColumn(layer);
      } catch (...) {
         // Undoes just what this call added: a new set goes with its layer, while an existing set
         // loses only the unfinished layer. If nothing had been added yet, neither branch applies.
         if (sets.size() > setsBefore) {
            sets.remove_at(sets.size() - 1);
         } else if (target->size() > layersBefore) {
            target->remove_at(target->size() - 1);
         }
         throw;
      }
      target->m_region =
          target->size() == 1 ? source->region : unionRect(target->m_region, source->region);
      sets.m_region = sets.size() == 1 ? target->m_region : unionRect(sets.m_region, target->m_region);
      added = true;
      return true;
   });
   if (added) {
      drawingLinesChanged();
   }
   // Decided by what the drawing holds, not by the outcome, so a failed conversion still leaves
   // existing lines marked as present.
   if (DrawingFileSets::size() > 0) {
      setStateBits(LINEDATA);
   }
   settleWords();
   return done;
}

// Returns the new map's index, or -1 when the table could not be read; the map added for it is
// then removed.
int MetaGraph::importTextTable(std::istream& stream, pstring name, bool comma)
{
   int64_t index = -1;
   const bool done = runKeepingState(DATAMAPS, [&] {
      index = m_dataMaps.addMap(name, MAP_DATA);
      if (!m_dataMaps.at(static_cast<size_t>(index)).importTextTable(stream, comma)) {
         m_dataMaps.removeMap(index);
         m_lastFailure = "The table could not be read";
         return false;
      }
      return true;
   });
   if (!done) {
      settleWords();
      return -1;
   }
   kindCreated(DATAMAPS, VIEWDATA);
   settleWords();
   return static_cast<int>(index);
}
