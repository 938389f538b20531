/*
 * Measures one point by turning what it sees into bitsets: its distinct usable neighbours N are
 * marked in both layouts, then one walk over each neighbour's runs counts hits in N and gathers U.
 * The scratch carries state between calls: inFirst must be all zero on entry and is zeroed again
 * at the end, while inSecond is cleared before use.
 */
#include "vga/localmeasures.h"

#include <algorithm>

LocalMeasureScratch::LocalMeasureScratch(const GraphSnapshot& graph)
{
   for (CellLayout layout : {BY_ROW, BY_COLUMN}) {
      inFirst[layout].assign(graph.usableBits(layout).size(), 0);
      inSecond[layout].assign(graph.usableBits(layout).size(), 0);
   }
}

LocalValues localMeasures(const GraphSnapshot& graph, LocalMeasureScratch& scratch, const PixelRef& p)
{
   std::vector<PixelRef>& n = scratch.neighbourhood;
   n.clear();
   graph.forEachUsableSeen(graph.index(p), [&](const PixelRef& c) { n.push_back(c); });
   std::sort(n.begin(), n.end());
   // The size of N is a divisor below, so a cell seen twice must count once.
   n.erase(std::unique(n.begin(), n.end()), n.end());
   CellBitsPair& inN = scratch.inFirst;
   CellBitsPair& inU = scratch.inSecond;
   for (const PixelRef& c : n) {
      setBit(inN[BY_ROW], graph.bitOf(c, BY_ROW));
      setBit(inN[BY_COLUMN], graph.index(c));
   }
   for (CellBits& bits : inU) {
      std::fill(bits.begin(), bits.end(), 0);
   }

   long long edges = 0;
   float control = 0.0f;
   for (const PixelRef& m : n) {
      const size_t mi = graph.index(m);
      long long within = 0;
      // A diagonal cell goes into U's row layout alone; the count of U
      // below takes the union of both layouts.
      graph.walkRuns(
          mi,
          [&](auto layout, size_t word, uint64_t bits) {
             // Links are counted from each end: among three neighbours where only one pair see
             // each other, edges is 2 and clustering 2 / (3 * 2) = 0.33.
             within += __builtin_popcountll(inN[layout][word] & bits);
             inU[layout][word] |= bits;
          },
          [&](const PixelRef& v, size_t vi) {
             within += testBit(inN[BY_COLUMN], vi) ? 1 : 0;
             setBit(inU[BY_ROW], graph.bitOf(v, BY_ROW));
          });
      // A neighbour that sees nothing has no share of control to give.
      const uint32_t seen = graph.seenCount(mi);
      if (seen > 0) {
         control += 1.0f / static_cast<float>(seen);
      }
      edges += within;
   }
   // U is the union of both layouts: the row-major cells, and the
   // column-major ones that the rows do not hold.
   size_t secondCount = 0;
   for (uint64_t word : inU[BY_ROW]) {
      secondCount += static_cast<size_t>(__builtin_popcountll(word));
   }
   const CellBits& columns = inU[BY_COLUMN];
   for (size_t word = 0; word < columns.size(); word++) {
      // Each pass drops the lowest set bit; bit 5 of word 2 is cell 2 * 64 + 5 = 133.
      for (uint64_t m = columns[word]; m != 0; m &= m - 1) {
         const PixelRef v = graph.cellOf((word << 6) + static_cast<size_t>(__builtin_ctzll(m)));
         if (!testBit(inU[BY_ROW], graph.bitOf(v, BY_ROW))) {
            secondCount++;
         }
      }
   }
   // Zeroing whole words is enough, as only cells of N set bits here, and it spares a pass over
   // the grid.
   for (const PixelRef& c : n) {
      inN[BY_ROW][graph.bitOf(c, BY_ROW) >> 6] = 0;
      inN[BY_COLUMN][graph.index(c) >> 6] = 0;
   }

   LocalValues values;
   // A single neighbour would make the clustering divisor 1 * 0.
   if (n.size() >= 2) {
      const double size = static_cast<double>(n.size());
      values.clustering = static_cast<double>(edges) / (size * (size - 1.0));
      values.control = control;
      values.controllability = secondCount > 0 ? size / static_cast<double>(secondCount) : -1.0;
   }
   return values;
}
