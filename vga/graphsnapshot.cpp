#include "vga/graphsnapshot.h"

#include <algorithm>

#include "foundation/parallelfor.h"
#include "vga/pointmap.h"

GraphSnapshot::GraphSnapshot(const PointMap& map, int threads)
{
   m_runStart.assign(1, 0);
   if (!map.hasGrid()) {
      return;
   }
   m_cols = map.cols;
   m_rows = map.rows;
   const size_t cells = static_cast<size_t>(m_cols) * static_cast<size_t>(m_rows);
   m_usableCell.assign(cells, 0);
   m_semiFilled.assign(cells, 0);
   m_partners.assign(cells, PixelRef());
   std::vector<const VisibilityNode*> nodes(cells, nullptr);
   for (short x = 0; x < m_cols; x++) {
      for (short y = 0; y < m_rows; y++) {
         const PixelRef p(x, y);
         const GridPoint& cell = map.getPoint(p);
         if (!cell.filled() || !cell.m_node) {
            continue;
         }
         const size_t i = index(p);
         m_usableCell[i] = 1;
         m_usableCount++;
         m_semiFilled[i] = (cell.m_state & GridPoint::SEMIFILLED) ? 1 : 0;
         nodes[i] = cell.m_node.get();
         m_partners[i] = cell.m_mergePartner;
      }
   }

   for (CellBits& bits : m_usableBits) {
      bits.assign((cells + 63) / 64, 0);
   }
   m_ordinal.assign(cells, static_cast<uint32_t>(m_usableCount));
   m_cellOfOrdinal.reserve(m_usableCount);
   for (size_t i = 0; i < cells; i++) {
      if (m_usableCell[i]) {
         m_ordinal[i] = static_cast<uint32_t>(m_cellOfOrdinal.size());
         m_cellOfOrdinal.push_back(static_cast<uint32_t>(i));
         const PixelRef p = cellOf(i);
         setBit(m_usableBits[BY_ROW], bitOf(p, BY_ROW));
         setBit(m_usableBits[BY_COLUMN], i);
      }
   }

   // The runs of the nodes side by side, each cell's in its place: counted
   // first, then laid out.
   auto keptRuns = [&](size_t cell, SnapshotRun* out) {
      uint32_t n = 0;
      for (const VisibilityBin& bin : nodes[cell]->m_bins) {
         for (const PixelVec& run : bin.m_runs) {
            if (!inside(run.start) || !inside(run.end)) {
               continue; // no such run is ever made or read
            }
            if (out != nullptr) {
               const CellLayout layout = bin.m_dir == RUN_ALONG_Y ? BY_COLUMN : BY_ROW;
               out[n] = SnapshotRun{static_cast<uint32_t>(bitOf(run.start, layout)),
                                    static_cast<uint16_t>(bin.runLength(run)), static_cast<RunDirection>(bin.m_dir)};
            }
            n++;
         }
      }
      return n;
   };
   std::vector<uint32_t> counts(cells, 0);
   parallelFor(
       0, cells, [&](size_t i, int) { counts[i] = m_usableCell[i] ? keptRuns(i, nullptr) : 0; }, {}, threads);
   m_runStart.assign(cells + 1, 0);
   for (size_t i = 0; i < cells; i++) {
      m_runStart[i + 1] = m_runStart[i] + counts[i];
   }
   m_runs.resize(m_runStart[cells]);
   m_seenCount.assign(cells, 0);
   parallelFor(
       0, cells,
       [&](size_t i, int) {
          if (m_usableCell[i]) {
             keptRuns(i, m_runs.data() + m_runStart[i]);
             m_seenCount[i] = countUsableSeen(i);
          }
       },
       {}, threads);

   for (size_t i = 0; i < cells; i++) {
      if (m_usableCell[i] && m_partners[i] != PixelRef() && isUsable(m_partners[i])) {
         m_hasMerges = true;
         break;
      }
   }
}

uint32_t GraphSnapshot::countUsableSeen(size_t index) const
{
   uint32_t n = 0;
   walkRuns(
       index, [&](CellLayout, size_t, uint64_t bits) { n += static_cast<uint32_t>(__builtin_popcountll(bits)); },
       [&](const PixelRef&, size_t) { n++; });
   return n;
}

SearchMarks::SearchMarks(const GraphSnapshot& graph)
{
   m_reached[BY_ROW].assign(graph.usableBits(BY_ROW).size(), 0);
   m_reached[BY_COLUMN].assign(graph.usableBits(BY_COLUMN).size(), 0);
}

void SearchMarks::clear()
{
   for (CellBits& bits : m_reached) {
      std::fill(bits.begin(), bits.end(), 0);
   }
   m_marked = 0;
}

void SearchMarks::extractUnseen(const GraphSnapshot& graph, size_t index, std::vector<PixelRef>& out)
{
   graph.walkRuns(
       index,
       [&](auto layout, size_t w, uint64_t bits) {
          for (uint64_t open = bits & ~m_reached[layout][w]; open != 0; open &= open - 1) {
             const PixelRef p = graph.cellOfBit((w << 6) + static_cast<size_t>(__builtin_ctzll(open)), layout);
             mark(graph, p);
             out.push_back(p);
          }
       },
       [&](const PixelRef& p, size_t i) {
          if (!testBit(m_reached[BY_COLUMN], i)) {
             mark(graph, p);
             out.push_back(p);
          }
       });
}
