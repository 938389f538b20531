#include "vga/throughvision.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "foundation/communicator.h"
#include "maps/analysisrun.h"
#include "maps/shapemap.h"
#include "vga/graphsnapshot.h"
#include "vga/pointmap.h"
#include "vga/visibilitynode.h"

namespace {

const char* const GATE_COLUMN = "__Internal_Gate";
const char* const GATE_COUNTS_COLUMN = "__Internal_Gate_Counts";

// The counts of all viewing points, per cell in x-major order (x * rows + y).
struct SightTotals
{
   std::vector<uint64_t> through;
   std::vector<uint64_t> gateHits;
};

// One worker's counts, added into the totals when the worker is done with
// them. Counts are whole numbers, so the workers' shares add up to the same
// totals in any order.
struct SightCounts
{
   SightTotals& totals;
   std::vector<uint64_t> through;
   std::vector<uint32_t> gateHits;
   std::vector<int> countedGates;
   std::vector<PixelRef> line;

   SightCounts(SightTotals& t, size_t cells, bool gates)
       : totals(t), through(cells, 0), gateHits(gates ? cells : 0, 0)
   {
   }
   SightCounts(const SightCounts&) = delete;
   SightCounts& operator=(const SightCounts&) = delete;
   // Workers are let go one after another on the calling thread.
   ~SightCounts()
   {
      for (size_t i = 0; i < through.size(); i++) {
         totals.through[i] += through[i];
      }
      for (size_t i = 0; i < gateHits.size(); i++) {
         totals.gateHits[i] += gateHits[i];
      }
   }
};

// Counts the cells between the viewing point and each point it sees (the
// two points themselves left out), and, once per gate, the first cell of
// each gate met. A diagonal run may cover cells that are not points; a
// point seen needs no node of its own.
void countSightLines(const GraphSnapshot& graph, size_t viewer, const std::vector<uint8_t>& filled,
                     const std::vector<int>& rowOf, const std::vector<int>& gateOf, SightCounts& mine)
{
   const PixelRef to = graph.cellOf(viewer);
   const bool gates = !mine.gateHits.empty();
   std::vector<int>& counted = mine.countedGates;
   std::vector<PixelRef>& line = mine.line;
   counted.clear();
   graph.forEachSeenIndex(viewer, [&](size_t seen) {
      if (!filled[seen]) {
         return;
      }
      line.clear();
      PixelBase::forEachCellOnLineFast(graph.cellOf(seen), to, [&line](const PixelRef& c) { line.push_back(c); });
      for (size_t k = 1; k + 1 < line.size(); k++) {
         const size_t i = graph.index(line[k]);
         mine.through[i]++;
         const int g = gateOf[i];
         if (!gates || rowOf[i] == -1 || g == -1) {
            continue;
         }
         auto at = std::lower_bound(counted.begin(), counted.end(), g);
         if (at == counted.end() || *at != g) {
            counted.insert(at, g);
            mine.gateHits[i]++;
         }
      }
   });
}

} // namespace

// Every viewing point walks the cells between it and each point it sees;
// viewing points are taken side by side, each worker counting into its own
// arrays, and the counts are summed and written on this thread.
bool PointMap::computeThroughVision(Communicator* comm)
{
   AnalysisRun run(comm);
   run.begin(m_pointCount);
   const size_t cells = hasGrid() ? static_cast<size_t>(cols) * static_cast<size_t>(rows) : 0;
   auto indexOf = [this](const PixelRef& p) {
      return static_cast<size_t>(p.x) * static_cast<size_t>(rows) + static_cast<size_t>(p.y);
   };
   const int gateColumn = m_attributes.getColumnIndex(pstring(GATE_COLUMN));
   const int countsColumn = m_attributes.getColumnIndex(pstring(GATE_COUNTS_COLUMN));
   // Per cell: whether it is a point, its row (-1 none) and its gate
   // number (-1 none).
   std::vector<uint8_t> filled;
   std::vector<int> rowOf;
   std::vector<int> gateOf;
   SightTotals totals;
   AnalysisRun::guard(
       cells * (sizeof(uint64_t) + sizeof(uint32_t)) * static_cast<size_t>(run.threads()),
       [&] {
          filled.assign(cells, 0);
          rowOf.assign(cells, -1);
          gateOf.assign(cells, -1);
          totals.through.assign(cells, 0);
          totals.gateHits.assign(countsColumn == -1 ? 0 : cells, 0);
          for (short x = 0; x < cols; x++) {
             for (short y = 0; y < rows; y++) {
                const PixelRef p(x, y);
                const size_t i = indexOf(p);
                GridPoint& cell = getPoint(p);
                cell.m_misc = 0;
                filled[i] = cell.filled() ? 1 : 0;
                const int row = m_attributes.getRowIndex(pixelKey(p));
                rowOf[i] = row;
                if (row != -1) {
                   gateOf[i] =
                       gateColumn == -1 ? pixelKey(p) : static_cast<int>(m_attributes.getValue(row, gateColumn));
                }
             }
          }
          const GraphSnapshot graph(*this, run.threads());
          std::vector<size_t> viewers;
          for (size_t i = 0; i < cells; i++) {
             if (graph.isUsableCell(i)) {
                viewers.push_back(i);
             }
          }
          run.forEachTask<SightCounts>(
              viewers.size(), 1, [&] { return std::make_unique<SightCounts>(totals, cells, countsColumn != -1); },
              [&](size_t first, size_t last, SightCounts& mine) {
                 for (size_t v = first; v < last; v++) {
                    countSightLines(graph, viewers[v], filled, rowOf, gateOf, mine);
                 }
              });
       },
       [](bool) {});

   if (countsColumn != -1) {
      for (size_t i = 0; i < cells; i++) {
         const uint64_t hits = totals.gateHits[i];
         if (hits == 0 || rowOf[i] == -1) {
            continue;
         }
         const float old = m_attributes.getValue(rowOf[i], countsColumn);
         m_attributes.setValue(rowOf[i], countsColumn,
                               static_cast<float>((old == -1.0f ? 0.0 : static_cast<double>(old)) + hits));
      }
   }
   const int column = m_attributes.insertColumn(pstring("Through vision"));
   for (int r = 0; r < m_attributes.getRowCount(); r++) {
      const PixelRef p = pixelFromKey(m_attributes.getRowKey(r));
      if (!includes(p)) {
         continue;
      }
      m_attributes.setValue(r, column, static_cast<float>(totals.through[indexOf(p)]));
   }
   displayWrittenColumn(m_attributes.getColumnIndex(pstring("Through vision")));
   return true;
}

namespace {

// The total, over the gate polygons holding each point, of the polygons'
// reference numbers, into the point map's column; -1 where none holds it.
void pushGateNumbers(ShapeMap& gates, PointMap& map, int column)
{
   AttributeTable& points = map.getAttributeTable();
   AttributeTable& gateTable = gates.attributes;
   pvector<int> holding;
   for (int r = 0; r < points.getRowCount(); r++) {
      if (!points.isVisible(r)) {
         continue;
      }
      const PixelRef p = pixelFromKey(points.getRowKey(r));
      holding.clear();
      gates.getPolygonsContaining(map.depixelate(p), holding);
      double value = -1.0;
      for (size_t k = 0; k < holding.size(); k++) {
         const int ref = gates.shapes.key(static_cast<size_t>(holding[k]));
         const int gateRow = gateTable.getRowIndex(ref);
         if (gateRow == -1 || !gateTable.isVisible(gateRow) || ref == -1) {
            continue;
         }
         value = value == -1.0 ? ref : value + ref;
      }
      points.setValue(r, column, static_cast<float>(value));
   }
}

// The total of the counts of the points inside each gate polygon, into the
// gate map's column; -1 for a gate that no counted point lies in.
void pushGateCounts(PointMap& map, int countsColumn, ShapeMap& gates, int column)
{
   AttributeTable& points = map.getAttributeTable();
   AttributeTable& gateTable = gates.attributes;
   std::vector<double> totals(static_cast<size_t>(gateTable.getRowCount()), -1.0);
   pvector<int> holding;
   for (int r = 0; r < points.getRowCount(); r++) {
      const float value = points.getValue(r, countsColumn);
      if (!points.isVisible(r) || value == -1.0f) {
         continue;
      }
      holding.clear();
      gates.getPolygonsContaining(map.depixelate(pixelFromKey(points.getRowKey(r))), holding);
      for (size_t k = 0; k < holding.size(); k++) {
         const int gateRow = gateTable.getRowIndex(gates.shapes.key(static_cast<size_t>(holding[k])));
         if (gateRow == -1 || !gateTable.isVisible(gateRow)) {
            continue;
         }
         double& t = totals[static_cast<size_t>(gateRow)];
         t = t == -1.0 ? value : t + value;
      }
   }
   for (int g = 0; g < gateTable.getRowCount(); g++) {
      if (gateTable.isVisible(g)) {
         gateTable.setValue(g, column, static_cast<float>(totals[static_cast<size_t>(g)]));
      }
   }
   gates.displayedAttribute = -2;
   gates.setDisplayedAttribute(column);
}

void removeColumnNamed(AttributeTable& table, const char* name)
{
   const int column = table.getColumnIndex(pstring(name));
   if (column != -1) {
      table.removeColumn(column);
   }
}

} // namespace

bool runThroughVision(Communicator* comm, PointMap& map, ShapeMap* gates)
{
   AttributeTable& table = map.getAttributeTable();
   const int shownBefore = map.getDisplayedAttribute();
   const pstring shownName = shownBefore >= 0 ? table.getColumnName(shownBefore) : pstring();
   table.insertColumn(pstring(GATE_COLUMN));
   table.insertColumn(pstring(GATE_COUNTS_COLUMN));
   bool finished = false;
   // The temporary columns go whatever ends the run; the map then shows
   // "Through vision", or after a cancellation what it showed before.
   struct Cleanup
   {
      PointMap& map;
      const bool& finished;
      int shownBefore;
      const pstring& shownName;
      ~Cleanup()
      {
         AttributeTable& t = map.getAttributeTable();
         removeColumnNamed(t, GATE_COUNTS_COLUMN);
         removeColumnNamed(t, GATE_COLUMN);
         const int shown = finished ? t.getColumnIndex(pstring("Through vision"))
                                    : (shownBefore >= 0 ? t.getColumnIndex(shownName) : shownBefore);
         map.setDisplayedAttribute(-2);
         map.setDisplayedAttribute(shown);
      }
   } cleanup{map, finished, shownBefore, shownName};

   if (gates != nullptr) {
      pushGateNumbers(*gates, map, table.getColumnIndex(pstring(GATE_COLUMN)));
   }
   try {
      map.computeThroughVision(comm);
   }
   catch (const Communicator::CancelledException&) {
      return false;
   }
   if (gates != nullptr) {
      gates->attributes.insertColumn(pstring("Thru Vision Counts"));
      pushGateCounts(map, table.getColumnIndex(pstring(GATE_COUNTS_COLUMN)), *gates,
                     gates->attributes.getColumnIndex(pstring("Thru Vision Counts")));
   }
   finished = true;
   return true;
}
