/*
 * Flattens a point map into arrays and bitmaps indexed by cell number, and lets a search pick out
 * unreached cells from them word by word. The constructor works in stages that build on each
 * other: usable cells first, then their bitmaps and ordinals, then the runs and their counts,
 * which read those bitmaps. SearchMarks holds the changing state of one search, so searches
 * sharing a snapshot each need their own.
 */
#include "vga/graphsnapshot.h"

#include <algorithm>

#include "foundation/parallelfor.h"
#include "vga/pointmap.h"

GraphSnapshot::GraphSnapshot(const PointMap& map, int threads, const std::function<void()>& poll)
{
   // Without a grid every array stays empty and cellCount() is 0.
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
         // A borrowed pointer: the map's nodes must stay alive and unchanged for as long as the
         // snapshot is used.
         nodes[i] = cell.m_node.get();
         m_partners[i] = cell.m_mergePartner;
      }
   }

   // Rounded up to whole words: 100 cells take 2.
   for (CellBits& bits : m_usableBits) {
      bits.assign((cells + 63) / 64, 0);
   }
   // The default marks a cell as not usable. If only cells 2 and 5 are usable, they get 0 and 1
   // and every other cell 2.
   m_ordinal.assign(cells, static_cast<uint32_t>(m_usableCount));
   m_cellOfOrdinal.reserve(m_usableCount);
   for (size_t i = 0; i < cells; i++) {
      if (m_usableCell[i]) {
         m_ordinal[i] = static_cast<uint32_t>(m_cellOfOrdinal.size());
         m_cellOfOrdinal.push_back(static_cast<uint32_t>(i));
         const PixelRef p = cellOf(i);
         setBit(m_usableBits[BY_ROW], bitOf(p, BY_ROW));
         // The cell number i is already the by-column bit, so only the by-row one is worked out.
         setBit(m_usableBits[BY_COLUMN], i);
      }
   }

   m_seenCount.assign(cells, 0);
   m_nodes = std::move(nodes);
   m_packed.assign(cells, nullptr);
   m_packedLength.assign(cells, 0);
   std::function<void(size_t)> polls;
   if (poll) {
      polls = [&](size_t) { poll(); };
   }
   // Each cell's runs are found in its node's block, then counted: both
   // read and write the cell's own entries only.
   parallelFor(
       0, cells,
       [&](size_t i, int) {
          if (m_nodes[i] != nullptr) {
             size_t length = 0;
             m_packed[i] = m_nodes[i]->packedRuns(length);
             m_packedLength[i] = static_cast<uint32_t>(length);
          }
          m_seenCount[i] = m_usableCell[i] ? countUsableSeen(i) : 0;
       },
       polls, threads);

   // Needs a pass of its own, since a partner may come later in cell order than the cell that
   // names it.
   for (size_t i = 0; i < cells; i++) {
      if (m_usableCell[i] && m_partners[i] != PixelRef() && isUsable(m_partners[i])) {
         m_hasMerges = true;
         break;
      }
   }
}

// Counts run by run, so a usable cell lying in two of the runs counts twice.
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
          // Takes the lowest set bit each round and clears it. With bits 1011 and 0010 already
          // reached, 1001 is left; in word 2 these are cells 128 and 131 of the layout.
          for (uint64_t open = bits & ~m_reached[layout][w]; open != 0; open &= open - 1) {
             const PixelRef p = graph.cellOfBit((w << 6) + static_cast<size_t>(__builtin_ctzll(open)), layout);
             // Marks both layouts at once, so that a later run in another direction does not
             // append the cell again.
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
