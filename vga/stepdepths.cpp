#include <array>
#include <cmath>
#include <vector>

#include "foundation/pstring.h"
#include "maps/analysisrun.h"
#include "vga/graphsnapshot.h"
#include "vga/pathsearch.h"
#include "vga/pointmap.h"
#include "vga/visibilitynode.h"

// Step depths are one search from every selected point at once, on the
// calling thread: a single search gains nothing from more threads. Each
// point's value is written when the search reaches it, so the columns'
// statistics add up in the order of the search. Points never reached keep
// -1. A search of a large map takes seconds: it polls as it goes, and a
// cancellation leaves the values written so far.

namespace {

template <size_t N>
OriginResults<N> insertStepColumns(AttributeTable& table, const std::array<const char*, N>& names,
                                   const std::array<bool, N>& wanted)
{
   std::array<pstring, N> text;
   for (size_t c = 0; c < N; c++) {
      text[c] = pstring(names[c]);
   }
   OriginResults<N> columns;
   columns.insertColumns(table, text, wanted);
   return columns;
}

// Writes a value into the row of a point, if it has one.
void setPointValue(AttributeTable& table, const PixelRef& p, int column, double value)
{
   const int row = table.getRowIndex(pixelKey(p));
   if (row != -1 && column != -1) {
      table.setValue(row, column, static_cast<float>(value));
   }
}

std::vector<PixelRef> selectedCells(const PointMap& map)
{
   std::vector<PixelRef> out;
   for (size_t i = 0; i < map.m_selectionKeys.size(); i++) {
      out.push_back(pixelFromKey(map.m_selectionKeys[i]));
   }
   return out;
}

// A metric or angular search from every selected point; reached(search, q)
// writes the values of each point reached.
template <class Reached>
void stepSearch(PointMap& map, Communicator* comm, PathMeasure measure, Reached&& reached)
{
   AnalysisRun run(comm);
   run.begin(map.m_pointCount);
   const GraphSnapshot graph(map, parallelThreadCount());
   const TurnCells turns(map, graph);
   PathSearch search(graph, turns, measure);
   for (const PixelRef& p : selectedCells(map)) {
      search.addStart(p);
   }
   size_t done = 0;
   search.run(
       [&](float) {
          run.keepGoing();
          return false;
       },
       [&](const PixelRef& q, float key, bool) {
          reached(search, q, key);
          done++;
       });
   run.poll(done);
}

} // namespace

bool PointMap::computeVisualStepDepth(Communicator* comm)
{
   if (!m_processed) {
      return false;
   }
   AnalysisRun run(comm);
   run.begin(m_pointCount);
   const auto columns = insertStepColumns<1>(m_attributes, {"Visual Step Depth"}, {true});
   const int column = columns.column(0);
   const GraphSnapshot graph(*this, parallelThreadCount());
   SearchMarks marks(graph);
   CellBits done(graph.usableBits(BY_COLUMN).size(), 0);
   std::vector<std::vector<PixelRef>> levels(1);
   levels[0] = selectedCells(*this);

   size_t expanded = 0;
   auto expand = [&](const PixelRef& q, std::vector<PixelRef>& next) {
      run.keepGoing();
      expanded++;
      if (!marks.reached(graph, q)) {
         marks.mark(graph, q);
      }
      marks.extractUnseen(graph, graph.index(q), next);
      setBit(done, graph.index(q));
   };
   for (size_t s = 0; !levels[s].empty(); s++) {
      levels.emplace_back();
      std::vector<PixelRef>& level = levels[s];
      std::vector<PixelRef>& next = levels[s + 1];
      for (size_t k = level.size(); k-- > 0;) {
         const PixelRef q = level[k];
         if (!graph.isUsable(q) || testBit(done, graph.index(q))) {
            continue;
         }
         const size_t qi = graph.index(q);
         setPointValue(m_attributes, q, column, static_cast<double>(s));
         // Points between the lattice of a semi fill carry a depth but lead
         // nowhere, except where the search starts.
         if (s != 0 && graph.isOffSemiLattice(qi)) {
            setBit(done, qi);
            continue;
         }
         expand(q, next);
         const PixelRef partner = graph.partner(qi);
         if (partner != PixelRef() && graph.isUsable(partner) && !testBit(done, graph.index(partner))) {
            setPointValue(m_attributes, partner, column, static_cast<double>(s));
            expand(partner, next);
         }
      }
      // The levels behind are done with; keep only their slots.
      level.clear();
      level.shrink_to_fit();
      run.poll(expanded);
   }
   displayWrittenColumn(column);
   return true;
}

bool PointMap::computeMetricStepDepth(Communicator* comm)
{
   if (!m_processed) {
      return false;
   }
   enum { ANGLE, LENGTH, STRAIGHT };
   const bool single = m_selectionKeys.size() == 1;
   const auto columns = insertStepColumns<3>(
       m_attributes, {"Metric Step Shortest-Path Angle", "Metric Step Shortest-Path Length", "Metric Straight-Line Distance"},
       {true, true, single});
   const PixelRef from = single ? pixelFromKey(m_selectionKeys[0]) : PixelRef();
   const double spacing = m_spacing;
   stepSearch(*this, comm, PathMeasure::METRIC, [&](const PathSearch& search, const PixelRef& q, float key) {
      setPointValue(m_attributes, q, columns.column(LENGTH), static_cast<double>(key) * spacing);
      setPointValue(m_attributes, q, columns.column(ANGLE), search.angularDepth(q));
      if (single) {
         const double dx = q.x - from.x, dy = q.y - from.y;
         setPointValue(m_attributes, q, columns.column(STRAIGHT), spacing * std::sqrt(dx * dx + dy * dy));
      }
   });
   displayWrittenColumn(columns.column(LENGTH));
   return true;
}

bool PointMap::computeAngularStepDepth(Communicator* comm)
{
   if (!m_processed) {
      return false;
   }
   const auto columns = insertStepColumns<1>(m_attributes, {"Angular Step Depth"}, {true});
   stepSearch(*this, comm, PathMeasure::ANGULAR, [&](const PathSearch& search, const PixelRef& q, float) {
      setPointValue(m_attributes, q, columns.column(0), search.angularDepth(q));
   });
   displayWrittenColumn(columns.column(0));
   return true;
}

bool PointMap::computeBinDisplay()
{
   if (!m_processed) {
      return false;
   }
   const auto columns = insertStepColumns<1>(m_attributes, {"Node Bins"}, {true});
   const int column = columns.column(0);
   for (const PixelRef& p : selectedCells(*this)) {
      if (!includes(p) || !getPoint(p).m_node) {
         continue;
      }
      for (const VisibilityBin& bin : getPoint(p).m_node->m_bins) {
         bin.forEachCell([&](const PixelRef& c) { setPointValue(m_attributes, c, column, bin.m_distance); });
      }
   }
   displayWrittenColumn(column);
   return true;
}
