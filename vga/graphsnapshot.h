#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

#include "foundation/pixelref.h"
#include "vga/visibilitynode.h"

class PointMap;

// One bit a cell of a grid.
using CellBits = std::vector<uint64_t>;

inline bool testBit(const CellBits& bits, size_t i) { return (bits[i >> 6] >> (i & 63)) & 1u; }
inline void setBit(CellBits& bits, size_t i) { bits[i >> 6] |= uint64_t(1) << (i & 63); }

// The two numberings of a grid's cells that bitmaps use: row by row
// (y * cols + x), in which a run along x is a range of bits, and column by
// column (x * rows + y), in which a run along y is, and in which the map
// keeps its cells.
enum CellLayout { BY_ROW = 0, BY_COLUMN = 1 };

// A bitmap kept in both layouts, indexed by CellLayout.
using CellBitsPair = std::array<CellBits, 2>;

// A layout known when the code is compiled: the walks hand one to their
// callbacks, so that a callback taking auto indexes its bitmaps without a
// choice at every word. It converts to CellLayout.
template <CellLayout L>
using LayoutTag = std::integral_constant<CellLayout, L>;

// Calls f(word, mask) for each word of the bit range first..last (both
// included), mask selecting the range's bits in that word.
template <class F>
void forBitRange(size_t first, size_t last, F&& f)
{
   for (size_t w = first >> 6; w <= (last >> 6); w++) {
      uint64_t mask = ~uint64_t(0);
      if (w == (first >> 6)) {
         mask &= ~uint64_t(0) << (first & 63);
      }
      if (w == (last >> 6) && (last & 63) != 63) {
         mask &= (uint64_t(1) << ((last & 63) + 1)) - 1;
      }
      f(w, mask);
   }
}

// A run of a node as the snapshot walks it: its first cell as a bit of its
// own layout (by column for runs along y, by row for every other), its
// number of steps and its direction.
struct SnapshotRun
{
   uint32_t start;
   uint16_t steps;
   RunDirection dir;
};

// The visibility graph of a point map as the analyses read it: gathered
// once on the calling thread, then read-only, so that any number of
// searches can run side by side without searching or changing a shared
// container. A usable cell is a filled point with a node; only usable cells
// are counted, expanded or handed to a caller. Cells are numbered column by
// column (x * rows + y), as the map keeps them.
//
// The runs of every node are walked through walkRuns and the helpers built
// on it, so that no analysis spells out a run's layout again.
class GraphSnapshot
{
public:
   // Cost: every cell of the grid, then every run of every node (on the
   // given number of threads). poll, when given, runs on the calling thread
   // now and then while the runs are counted; what it throws ends the
   // gathering.
   GraphSnapshot(const PointMap& map, int threads, const std::function<void()>& poll = {});

   int cols() const { return m_cols; }
   int rows() const { return m_rows; }
   size_t cellCount() const { return m_usableCell.size(); }
   size_t usableCount() const { return m_usableCount; }
   // Whether some usable cell has a usable merge partner.
   bool hasMerges() const { return m_hasMerges; }

   size_t index(const PixelRef& p) const
   {
      return static_cast<size_t>(p.x) * static_cast<size_t>(m_rows) + static_cast<size_t>(p.y);
   }
   size_t bitOf(const PixelRef& p, CellLayout layout) const
   {
      return layout == BY_COLUMN ? index(p)
                                 : static_cast<size_t>(p.y) * static_cast<size_t>(m_cols) + static_cast<size_t>(p.x);
   }
   PixelRef cellOf(size_t index) const
   {
      const size_t r = static_cast<size_t>(m_rows);
      return PixelRef(static_cast<short>(index / r), static_cast<short>(index % r));
   }
   PixelRef cellOfBit(size_t bit, CellLayout layout) const
   {
      if (layout == BY_COLUMN) {
         return cellOf(bit);
      }
      const size_t c = static_cast<size_t>(m_cols);
      return PixelRef(static_cast<short>(bit % c), static_cast<short>(bit / c));
   }
   bool inside(const PixelRef& p) const { return p.x >= 0 && p.x < m_cols && p.y >= 0 && p.y < m_rows; }
   bool isUsable(const PixelRef& p) const { return inside(p) && m_usableCell[index(p)] != 0; }
   bool isUsableCell(size_t index) const { return m_usableCell[index] != 0; }
   const CellBits& usableBits(CellLayout layout) const { return m_usableBits[layout]; }

   // A semi-filled point off the lattice of even cells that a semi fill
   // lays: no search goes on from it when a radius limits the search, and
   // it is no origin of the visual analysis.
   bool isOffSemiLattice(size_t index) const
   {
      const PixelRef p = cellOf(index);
      return m_semiFilled[index] != 0 && ((p.x & 1) || (p.y & 1));
   }
   // The cell's merge partner; the no-cell value for none.
   PixelRef partner(size_t index) const { return m_partners[index]; }
   // The usable cells that the cell's runs hold.
   uint32_t seenCount(size_t index) const { return m_seenCount[index]; }
   // A usable cell's number among the usable cells, counted in cell order;
   // usableCount() for every other cell. And back.
   uint32_t ordinal(size_t index) const { return m_ordinal[index]; }
   size_t cellOfOrdinal(uint32_t ordinal) const { return m_cellOfOrdinal[ordinal]; }

   // The one walk over the runs of a cell's node, in stored order. A
   // straight run goes a machine word of its layout's bitmap at a time:
   // words(layout, word, bits) with layout a LayoutTag and bits the run's
   // usable cells in that word (0 when it has none). A diagonal run goes
   // cell by cell:
   // diagonalCell(cell, index) for each of its usable cells.
   template <class Words, class DiagonalCell>
   void walkRuns(size_t index, Words&& words, DiagonalCell&& diagonalCell) const
   {
      const size_t c = static_cast<size_t>(m_cols);
      forEachRun(index, [&](const SnapshotRun& run) {
         if (run.dir == RUN_ALONG_X) {
            walkStraight(LayoutTag<BY_ROW>(), run, words);
         }
         else if (run.dir == RUN_ALONG_Y) {
            walkStraight(LayoutTag<BY_COLUMN>(), run, words);
         }
         else {
            PixelRef p(static_cast<short>(run.start % c), static_cast<short>(run.start / c));
            for (int k = 0; k <= run.steps; k++, p.move(static_cast<char>(run.dir))) {
               const size_t i = this->index(p);
               if (m_usableCell[i]) {
                  diagonalCell(p, i);
               }
            }
         }
      });
   }

   // Calls f(cell) for every usable cell of the cell's runs, in run order
   // (a cell in two runs comes twice).
   template <class F>
   void forEachUsableSeen(size_t index, F&& f) const
   {
      walkRuns(
          index,
          [&](auto layout, size_t w, uint64_t bits) {
             for (; bits != 0; bits &= bits - 1) {
                f(cellOfBit((w << 6) + static_cast<size_t>(__builtin_ctzll(bits)), layout));
             }
          },
          [&](const PixelRef& p, size_t) { f(p); });
   }

   // Calls f(index) for every cell of the cell's runs, usable or not, by its
   // number, stepping through the numbering without decoding cells: the
   // cheapest walk for a caller that looks every cell up in a table of its
   // own, in which the cells that are not usable lead nowhere.
   template <class F>
   void forEachSeenIndex(size_t index, F&& f) const
   {
      const size_t r = static_cast<size_t>(m_rows), c = static_cast<size_t>(m_cols);
      forEachRun(index, [&](const SnapshotRun& run) {
         size_t v;
         ptrdiff_t step;
         if (run.dir == RUN_ALONG_Y) {
            v = run.start;
            step = 1;
         }
         else {
            v = (run.start % c) * r + run.start / c;
            step = run.dir == RUN_ALONG_X ? static_cast<ptrdiff_t>(r)
                                          : (run.dir == RUN_RISING ? static_cast<ptrdiff_t>(r) + 1
                                                                   : static_cast<ptrdiff_t>(r) - 1);
         }
         for (int n = 0; n <= run.steps; n++, v = static_cast<size_t>(static_cast<ptrdiff_t>(v) + step)) {
            f(v);
         }
      });
   }

private:
   int m_cols = 0;
   int m_rows = 0;
   size_t m_usableCount = 0;
   bool m_hasMerges = false;
   std::vector<uint8_t> m_usableCell;
   CellBitsPair m_usableBits;
   std::vector<uint8_t> m_semiFilled;
   std::vector<PixelRef> m_partners;
   // Per cell, the node whose runs it walks (null for a cell that is not
   // usable): the runs are read where the node keeps them, not copied, so
   // that an analysis adds a few bytes a cell to the graph, not a second
   // graph.
   std::vector<const VisibilityNode*> m_nodes;
   // Per cell, its node's packed runs (VisibilityNode::packedRuns) and
   // their length; null where the node keeps them bin by bin.
   std::vector<const PixelVec*> m_packed;
   std::vector<uint32_t> m_packedLength;
   std::vector<uint32_t> m_seenCount;
   std::vector<uint32_t> m_ordinal;
   std::vector<uint32_t> m_cellOfOrdinal;

   uint32_t countUsableSeen(size_t index) const;

   // Calls f(run) for every run of the cell's node in stored order, as a
   // SnapshotRun; a run that leaves the grid (none is ever made or read) is
   // passed over.
   template <class F>
   void forEachRun(size_t index, F&& f) const
   {
      forEachPlainRun(index, [&](const PixelVec& run, RunDirection dir) {
         const CellLayout layout = dir == RUN_ALONG_Y ? BY_COLUMN : BY_ROW;
         int steps = dir == RUN_ALONG_Y ? run.end.y - run.start.y : run.end.x - run.start.x;
         f(SnapshotRun{static_cast<uint32_t>(bitOf(run.start, layout)), static_cast<uint16_t>(steps), dir});
      });
   }

public:
   // Asks for the start of the cell's runs to be fetched, for a walk soon.
   void prefetchRuns(size_t index) const
   {
      if (const PixelVec* packed = m_packed[index]) {
         const char* at = reinterpret_cast<const char*>(packed);
         for (int line = 0; line < 4; line++) {
            __builtin_prefetch(at + 64 * line);
         }
      }
   }

   // Calls f(run, direction) for every run of the cell's node in stored
   // order, as the node keeps it; a run that leaves the grid (none is ever
   // made or read) is passed over. For walks that decode cells themselves.
   template <class F>
   void forEachPlainRun(size_t index, F&& f) const
   {
      auto emit = [&](const PixelVec& run, RunDirection dir) {
         if (inside(run.start) && inside(run.end)) {
            f(run, dir);
         }
      };
      if (const PixelVec* packed = m_packed[index]) {
         // The node's one block: headers and runs, read in one sweep.
         const PixelVec* end = packed + m_packedLength[index];
         while (packed < end) {
            const size_t n = RunList::countOf(*packed);
            const RunDirection dir = static_cast<RunDirection>(RunList::tagOf(*packed));
            for (const PixelVec* run = packed + 1; run <= packed + n; run++) {
               emit(*run, dir);
            }
            packed += n + 1;
         }
         return;
      }
      const VisibilityNode* node = m_nodes[index];
      if (node == nullptr) {
         return;
      }
      for (const VisibilityBin& bin : node->m_bins) {
         for (const PixelVec& run : bin.m_runs) {
            emit(run, static_cast<RunDirection>(bin.m_dir));
         }
      }
   }

private:
   template <class Layout, class Words>
   void walkStraight(Layout layout, const SnapshotRun& run, Words& words) const
   {
      const CellBits& usable = m_usableBits[layout];
      forBitRange(run.start, run.start + run.steps, [&](size_t w, uint64_t mask) { words(layout, w, usable[w] & mask); });
   }
};

// Which cells one search has reached, in both layouts, so that a search
// extracts the unseen cells of a straight run a machine word at a time.
class SearchMarks
{
public:
   explicit SearchMarks(const GraphSnapshot& graph);

   // Forgets every mark, for the next search.
   void clear();
   void mark(const GraphSnapshot& graph, const PixelRef& p)
   {
      setBit(m_reached[BY_ROW], graph.bitOf(p, BY_ROW));
      setBit(m_reached[BY_COLUMN], graph.index(p));
      m_marked++;
   }
   bool reached(const GraphSnapshot& graph, const PixelRef& p) const
   {
      return testBit(m_reached[BY_COLUMN], graph.index(p));
   }
   // The marks made since the last clear.
   size_t markedCount() const { return m_marked; }

   // Appends every usable cell of the cell's runs not yet reached, in the
   // order the runs walk them, and marks each reached: the snapshot's form
   // of VisibilityNode::extractUnseen. Cost: the words and diagonal cells
   // of the cell's runs.
   void extractUnseen(const GraphSnapshot& graph, size_t index, std::vector<PixelRef>& out);

private:
   CellBitsPair m_reached;
   size_t m_marked = 0;
};
