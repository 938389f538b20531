#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "foundation/communicator.h"
#include "foundation/parallelfor.h"
#include "foundation/pexception.h"
#include "foundation/progresspoll.h"
#include "foundation/progresstimer.h"
#include "foundation/pstring.h"
#include "maps/analysisoptions.h"
#include "vga/pointmap.h"
#include "vga/visibilitynode.h"

namespace {

// The columns in the order they are inserted.
enum VisualColumn {
   CLUSTERING,
   CONTROL,
   CONTROLLABILITY,
   ENTROPY,
   INTEGRATION_HH,
   INTEGRATION_PVALUE,
   INTEGRATION_TEKL,
   MEAN_DEPTH,
   NODE_COUNT,
   RELATIVISED_ENTROPY,
   COLUMN_COUNT
};

const char* const BASE_NAMES[COLUMN_COUNT] = {
    "Visual Clustering Coefficient", "Visual Control", "Visual Controllability",
    "Visual Entropy", "Visual Integration [HH]", "Visual Integration [P-value]",
    "Visual Integration [Tekl]", "Visual Mean Depth", "Visual Node Count",
    "Visual Relativised Entropy"};

bool isLocal(int column) { return column <= CONTROLLABILITY; }

// One point's results; a value that is not a number is not written.
using VisualValues = std::array<double, COLUMN_COUNT>;
const double NOT_WRITTEN = std::numeric_limits<double>::quiet_NaN();

// Undefined measures are stored as "no value".
double orNoValue(double v) { return std::isfinite(v) ? v : -1.0; }

double log2Of(double x) { return std::log(x) * 1.4426950408889634; }

// A run of a node in the form the searches walk: its first cell as a bit
// of the row-major (horizontal and diagonal runs) or column-major (vertical
// runs) cell bitmaps, and its number of steps.
struct CompactRun
{
   uint32_t start;
   uint16_t steps;
   uint8_t dir;
};

using Bitmap = std::vector<uint64_t>;

inline bool testBit(const Bitmap& b, size_t i) { return (b[i >> 6] >> (i & 63)) & 1u; }
inline void setBit(Bitmap& b, size_t i) { b[i >> 6] |= uint64_t(1) << (i & 63); }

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

// What the searches read of the map, gathered once on the calling thread so
// that workers never search or change a shared container. Cells are
// numbered column by column (x * rows + y), as the map keeps them.
struct AnalysisGrid
{
   int cols = 0;
   int rows = 0;
   // A point with a node: the only cells a search may count or expand.
   std::vector<uint8_t> usable;
   Bitmap usableByRow;
   Bitmap usableByColumn;
   std::vector<uint8_t> semiFilled;
   std::vector<const VisibilityNode*> nodes;
   std::vector<PixelRef> partners;
   std::vector<uint32_t> runStart; // per cell, into runs
   std::vector<CompactRun> runs;
   // Per cell, the usable cells its runs hold.
   std::vector<uint32_t> seenCount;
   // Per cell, its number among the usable cells (usableCount for the
   // others), and back.
   std::vector<uint32_t> ordinal;
   std::vector<uint32_t> cellOfOrdinal;
   size_t usableCount = 0;
   bool hasMerges = false;

   size_t index(const PixelRef& p) const
   {
      return static_cast<size_t>(p.x) * static_cast<size_t>(rows) + static_cast<size_t>(p.y);
   }
   size_t rowIndex(const PixelRef& p) const
   {
      return static_cast<size_t>(p.y) * static_cast<size_t>(cols) + static_cast<size_t>(p.x);
   }
   bool inside(const PixelRef& p) const { return p.x >= 0 && p.x < cols && p.y >= 0 && p.y < rows; }
   bool isUsable(const PixelRef& p) const { return inside(p) && usable[index(p)] != 0; }
   // The cell of a bit of the row-major or the column-major bitmaps.
   PixelRef cellOfBit(size_t i, bool byRow) const
   {
      const size_t c = static_cast<size_t>(cols), r = static_cast<size_t>(rows);
      return byRow ? PixelRef(static_cast<short>(i % c), static_cast<short>(i / c))
                   : PixelRef(static_cast<short>(i / r), static_cast<short>(i % r));
   }

   // The number of usable cells in the cell's runs.
   uint32_t usableSeenCount(size_t cell) const
   {
      const size_t c = static_cast<size_t>(cols);
      uint32_t n = 0;
      for (uint32_t r = runStart[cell]; r < runStart[cell + 1]; r++) {
         const CompactRun& run = runs[r];
         if (run.dir == 1 || run.dir == 2) {
            const Bitmap& bits = run.dir == 1 ? usableByRow : usableByColumn;
            forBitRange(run.start, run.start + run.steps, [&](size_t w, uint64_t mask) {
               n += static_cast<uint32_t>(__builtin_popcountll(bits[w] & mask));
            });
         }
         else {
            PixelRef p(static_cast<short>(run.start % c), static_cast<short>(run.start / c));
            for (int k = 0; k <= run.steps; k++, p.move(static_cast<char>(run.dir))) {
               n += usable[index(p)] ? 1 : 0;
            }
         }
      }
      return n;
   }

   // Calls f(cell) for every usable cell of the cell's runs, in run order.
   template <class F>
   void forEachUsableSeen(size_t cell, F&& f) const
   {
      const size_t c = static_cast<size_t>(cols);
      for (uint32_t r = runStart[cell]; r < runStart[cell + 1]; r++) {
         const CompactRun& run = runs[r];
         if (run.dir == 1 || run.dir == 2) {
            const bool byRow = run.dir == 1;
            const Bitmap& bits = byRow ? usableByRow : usableByColumn;
            forBitRange(run.start, run.start + run.steps, [&](size_t w, uint64_t mask) {
               for (uint64_t m = bits[w] & mask; m != 0; m &= m - 1) {
                  f(cellOfBit((w << 6) + static_cast<size_t>(__builtin_ctzll(m)), byRow));
               }
            });
         }
         else {
            PixelRef p(static_cast<short>(run.start % c), static_cast<short>(run.start / c));
            for (int k = 0; k <= run.steps; k++, p.move(static_cast<char>(run.dir))) {
               if (usable[index(p)]) {
                  f(p);
               }
            }
         }
      }
   }

   // Called once every cell's usable flag, node and partner are in. The
   // runs of the nodes are gathered side by side, each cell's in its place.
   void finish(int threads)
   {
      const size_t cells = usable.size();
      usableByRow.assign((cells + 63) / 64, 0);
      usableByColumn.assign((cells + 63) / 64, 0);
      ordinal.assign(cells, static_cast<uint32_t>(usableCount));
      cellOfOrdinal.clear();
      for (size_t i = 0; i < cells; i++) {
         if (usable[i]) {
            ordinal[i] = static_cast<uint32_t>(cellOfOrdinal.size());
            cellOfOrdinal.push_back(static_cast<uint32_t>(i));
         }
      }
      for (short x = 0; x < cols; x++) {
         for (short y = 0; y < rows; y++) {
            const PixelRef p(x, y);
            if (usable[index(p)]) {
               setBit(usableByRow, rowIndex(p));
               setBit(usableByColumn, index(p));
            }
         }
      }
      auto keptRuns = [this](size_t cell, CompactRun* out) {
         uint32_t n = 0;
         for (const VisibilityBin& bin : nodes[cell]->m_bins) {
            for (const PixelVec& run : bin.m_runs) {
               if (!inside(run.start) || !inside(run.end)) {
                  continue; // no such run is ever made or read
               }
               if (out != nullptr) {
                  const size_t first = bin.m_dir == 2 ? index(run.start) : rowIndex(run.start);
                  out[n] = CompactRun{static_cast<uint32_t>(first), static_cast<uint16_t>(bin.runLength(run)),
                                      bin.m_dir};
               }
               n++;
            }
         }
         return n;
      };
      std::vector<uint32_t> counts(cells, 0);
      parallelFor(
          0, cells, [&](size_t i, int) { counts[i] = usable[i] ? keptRuns(i, nullptr) : 0; }, {}, threads);
      runStart.assign(cells + 1, 0);
      for (size_t i = 0; i < cells; i++) {
         runStart[i + 1] = runStart[i] + counts[i];
      }
      runs.resize(runStart[cells]);
      seenCount.assign(cells, 0);
      parallelFor(
          0, cells,
          [&](size_t i, int) {
             if (usable[i]) {
                keptRuns(i, runs.data() + runStart[i]);
                seenCount[i] = usableSeenCount(i);
             }
          },
          {}, threads);
   }
};

// The words of a batch of up to 64 searches (globalMeasuresBatch).
struct BatchWork
{
   std::vector<uint64_t> seen;
   std::vector<uint64_t> frontier;
   std::vector<uint64_t> next;
   std::vector<uint32_t> frontierList;
   std::vector<uint32_t> nextList;
   std::vector<std::vector<int>> distribution;
   double nodeCount[64];
   double totalDepth[64];
   size_t reached[64];
};

struct Worker
{
   explicit Worker(const AnalysisGrid& grid)
       : visitedByRow(grid.usableByRow.size()), visitedByColumn(grid.usableByColumn.size()),
         processed(grid.usableByColumn.size()), neighboursByRow(grid.usableByRow.size()),
         neighboursByColumn(grid.usableByColumn.size()), secondByRow(grid.usableByRow.size()),
         secondByColumn(grid.usableByColumn.size())
   {
   }
   // A search's reached cells (the misc word not 0) in both layouts, and its
   // processed cells (misc -1).
   Bitmap visitedByRow;
   Bitmap visitedByColumn;
   Bitmap processed;
   size_t marked = 0;
   std::vector<std::vector<PixelRef>> levels;
   std::vector<int> distribution;
   // The local measures' first neighbourhood N and second neighbourhood U,
   // in both layouts.
   std::vector<PixelRef> neighbourhood;
   Bitmap neighboursByRow;
   Bitmap neighboursByColumn;
   Bitmap secondByRow;
   Bitmap secondByColumn;
   BatchWork batch;

   void beginSearch()
   {
      std::fill(visitedByRow.begin(), visitedByRow.end(), 0);
      std::fill(visitedByColumn.begin(), visitedByColumn.end(), 0);
      std::fill(processed.begin(), processed.end(), 0);
      marked = 0;
   }

   void markReached(const AnalysisGrid& grid, const PixelRef& p)
   {
      setBit(visitedByRow, grid.rowIndex(p));
      setBit(visitedByColumn, grid.index(p));
      marked++;
   }
   bool reached(const AnalysisGrid& grid, const PixelRef& p) const { return testBit(visitedByColumn, grid.index(p)); }

   // Appends every point of the cell's runs not yet reached, in the order
   // the runs walk them, and marks them reached: the unseen-point
   // extraction, a machine word of cells at a time.
   void extractUnseen(const AnalysisGrid& grid, size_t cell, std::vector<PixelRef>& out)
   {
      const size_t cols = static_cast<size_t>(grid.cols);
      for (uint32_t r = grid.runStart[cell]; r < grid.runStart[cell + 1]; r++) {
         const CompactRun& run = grid.runs[r];
         if (run.dir == 1 || run.dir == 2) {
            const bool byRow = run.dir == 1;
            const Bitmap& usable = byRow ? grid.usableByRow : grid.usableByColumn;
            const Bitmap& visited = byRow ? visitedByRow : visitedByColumn;
            forBitRange(run.start, run.start + run.steps, [&](size_t w, uint64_t mask) {
               uint64_t open = usable[w] & ~visited[w] & mask;
               while (open) {
                  const size_t i = (w << 6) + static_cast<size_t>(__builtin_ctzll(open));
                  open &= open - 1;
                  const PixelRef p = grid.cellOfBit(i, byRow);
                  markReached(grid, p);
                  out.push_back(p);
               }
            });
         }
         else {
            PixelRef p(static_cast<short>(run.start % cols), static_cast<short>(run.start / cols));
            for (int k = 0; k <= run.steps; k++) {
               const size_t i = grid.index(p);
               if (grid.usable[i] && !testBit(visitedByColumn, i)) {
                  markReached(grid, p);
                  out.push_back(p);
               }
               p.move(static_cast<char>(run.dir));
            }
         }
      }
   }
};

// The global measures of one search from its node count, total depth and
// number of points at each depth.
void depthMeasures(double nodeCount, double totalDepth, const std::vector<int>& distribution, bool simple,
                   VisualValues& out)
{
   const double n = nodeCount;
   out[NODE_COUNT] = n;
   if (n <= 1.0) {
      out[MEAN_DEPTH] = -1.0;
      out[ENTROPY] = -1.0;
      out[RELATIVISED_ENTROPY] = -1.0;
   }
   else {
      const double md = totalDepth / (n - 1.0);
      out[MEAN_DEPTH] = md;
      if (n > 2.0 && md > 1.0) {
         const double ra = 2.0 * (md - 1.0) / (n - 2.0);
         const double d = 2.0 * (n * (log2Of((n + 2.0) / 3.0) - 1.0) + 1.0) / ((n - 1.0) * (n - 2.0));
         out[INTEGRATION_HH] = orNoValue(1.0 / (ra / d));
         const double pv = 2.0 * (n - log2Of(n) - 1.0) / ((n - 1.0) * (n - 2.0));
         out[INTEGRATION_PVALUE] = orNoValue(1.0 / (ra / pv));
         out[INTEGRATION_TEKL] = totalDepth - n + 1.0 > 1.0
                                     ? orNoValue(std::log((n - 2.0) * 0.5) / std::log(totalDepth - n + 1.0))
                                     : -1.0;
      }
      else {
         out[INTEGRATION_HH] = -1.0;
         out[INTEGRATION_PVALUE] = -1.0;
         out[INTEGRATION_TEKL] = -1.0;
      }
      double entropy = 0.0, relativised = 0.0, factorial = 1.0;
      for (size_t depth = 1; depth < distribution.size(); depth++) {
         if (distribution[depth] == 0) {
            continue;
         }
         const double share = distribution[depth] / (n - 1.0);
         entropy -= share * log2Of(share);
         factorial *= static_cast<double>(depth + 1);
         const double expected = std::pow(md, static_cast<double>(depth)) / factorial * std::exp(-md);
         relativised += log2Of(share / expected) * static_cast<double>(static_cast<float>(share));
      }
      out[ENTROPY] = orNoValue(entropy);
      out[RELATIVISED_ENTROPY] = orNoValue(relativised);
   }
   if (simple) {
      const double hh = out[INTEGRATION_HH];
      out.fill(NOT_WRITTEN);
      out[INTEGRATION_HH] = hh;
   }
}

// Breadth-first search of the visibility graph from p within radius steps
// (-1 none), then the global measures from its depth distribution. Cost:
// the runs of every node expanded, at most every node of the map.
void globalMeasures(const AnalysisGrid& grid, Worker& w, const PixelRef& p, int radius, bool simple,
                    VisualValues& out)
{
   w.beginSearch();
   if (w.levels.empty()) {
      w.levels.emplace_back();
   }
   w.levels[0].clear();
   w.levels[0].push_back(p);
   w.distribution.clear();

   double totalDepth = 0.0;
   double nodeCount = 0.0;
   int k = 0;
   while (!w.levels[static_cast<size_t>(k)].empty()) {
      if (w.levels.size() <= static_cast<size_t>(k) + 1) {
         w.levels.emplace_back();
      }
      std::vector<PixelRef>& level = w.levels[static_cast<size_t>(k)];
      std::vector<PixelRef>& next = w.levels[static_cast<size_t>(k) + 1];
      next.clear();
      w.distribution.push_back(0);
      while (!level.empty()) {
         const PixelRef q = level.back();
         level.pop_back();
         if (!grid.isUsable(q)) {
            continue;
         }
         const size_t qi = grid.index(q);
         if (testBit(w.processed, qi)) {
            continue;
         }
         totalDepth += k;
         nodeCount += 1.0;
         w.distribution[static_cast<size_t>(k)] += 1;
         // A node never lists its own cell, so marking it before its
         // extraction changes nothing the extraction finds.
         if (!w.reached(grid, q)) {
            w.markReached(grid, q);
         }
         setBit(w.processed, qi);
         const bool stops = radius != -1 && (k >= radius || (grid.semiFilled[qi] && ((q.x & 1) || (q.y & 1))));
         if (stops) {
            continue;
         }
         // Once every point is reached an extraction finds nothing more.
         const bool allReached = w.marked >= grid.usableCount;
         if (!allReached) {
            w.extractUnseen(grid, qi, next);
         }
         const PixelRef partner = grid.partners[qi];
         if (partner != PixelRef() && grid.isUsable(partner)) {
            const size_t pi = grid.index(partner);
            if (!testBit(w.processed, pi)) {
               if (!allReached) {
                  w.extractUnseen(grid, pi, next);
               }
               if (!w.reached(grid, partner)) {
                  w.markReached(grid, partner);
               }
               setBit(w.processed, pi);
            }
         }
      }
      k++;
   }

   depthMeasures(nodeCount, totalDepth, w.distribution, simple, out);
}

// Up to 64 searches side by side, one bit of a machine word each: a node's
// word says which searches have reached it, and every level expands each
// node once for all the searches that reach it there. The depths are those
// of the search one point at a time; only the order in which a level lists
// its points differs, which matters to nothing when no point is merged.
// Cost: for each level, the cells seen by the nodes of that level.
void globalMeasuresBatch(const AnalysisGrid& grid, BatchWork& b, const std::vector<PixelRef>& origins,
                         const size_t* which, size_t count, int radius, bool simple, std::vector<VisualValues>& out)
{
   // The words are kept per point, not per cell, so that a worker's share
   // grows with the points; every other cell shares one last slot that
   // counts as reached by all.
   const size_t points = grid.usableCount;
   const size_t rows = static_cast<size_t>(grid.rows), cols = static_cast<size_t>(grid.cols);
   b.seen.assign(points + 1, 0);
   b.seen[points] = ~uint64_t(0);
   b.frontier.assign(points + 1, 0);
   b.next.assign(points + 1, 0);
   b.frontierList.clear();
   b.distribution.resize(64);
   uint64_t active = 0;
   for (size_t j = 0; j < count; j++) {
      const uint64_t bit = uint64_t(1) << j;
      const uint32_t o = grid.ordinal[grid.index(origins[which[j]])];
      b.seen[o] |= bit;
      if (b.frontier[o] == 0) {
         b.frontierList.push_back(o);
      }
      b.frontier[o] |= bit;
      b.nodeCount[j] = 1.0;
      b.totalDepth[j] = 0.0;
      b.reached[j] = 1;
      b.distribution[j].assign(1, 1);
      if (b.reached[j] < points) {
         active |= bit;
      }
   }

   for (int k = 0; !b.frontierList.empty(); k++) {
      b.nextList.clear();
      // Searches that have reached every point find nothing more.
      if (active != 0 && (radius == -1 || k < radius)) {
         for (uint32_t uo : b.frontierList) {
            const uint64_t f = b.frontier[uo] & active;
            const size_t u = grid.cellOfOrdinal[uo];
            const PixelRef up(static_cast<short>(u / rows), static_cast<short>(u % rows));
            if (f == 0 || (radius != -1 && grid.semiFilled[u] && ((up.x & 1) || (up.y & 1)))) {
               continue;
            }
            for (uint32_t r = grid.runStart[u]; r < grid.runStart[u + 1]; r++) {
               const CompactRun& run = grid.runs[r];
               size_t v;
               ptrdiff_t step;
               if (run.dir == 2) {
                  v = run.start;
                  step = 1;
               }
               else {
                  v = (run.start % cols) * rows + run.start / cols;
                  step = run.dir == 1 ? static_cast<ptrdiff_t>(rows)
                                      : (run.dir == 4 ? static_cast<ptrdiff_t>(rows) + 1 : static_cast<ptrdiff_t>(rows) - 1);
               }
               for (int c = 0; c <= run.steps; c++, v = static_cast<size_t>(static_cast<ptrdiff_t>(v) + step)) {
                  const uint32_t o = grid.ordinal[v];
                  const uint64_t fresh = f & ~b.seen[o];
                  if (fresh != 0) {
                     if (b.next[o] == 0) {
                        b.nextList.push_back(o);
                     }
                     b.next[o] |= fresh;
                  }
               }
            }
         }
      }
      for (uint32_t uo : b.frontierList) {
         b.frontier[uo] = 0;
      }
      for (uint32_t o : b.nextList) {
         uint64_t m = b.next[o];
         b.seen[o] |= m;
         b.frontier[o] = m;
         b.next[o] = 0;
         while (m != 0) {
            const int j = __builtin_ctzll(m);
            m &= m - 1;
            b.nodeCount[j] += 1.0;
            b.totalDepth[j] += k + 1;
            b.reached[j]++;
            std::vector<int>& d = b.distribution[static_cast<size_t>(j)];
            if (d.size() < static_cast<size_t>(k) + 2) {
               d.resize(static_cast<size_t>(k) + 2, 0);
            }
            d[static_cast<size_t>(k) + 1]++;
         }
      }
      b.frontierList.swap(b.nextList);
      for (size_t j = 0; j < count; j++) {
         if (b.reached[j] >= points) {
            active &= ~(uint64_t(1) << j);
         }
      }
   }
   for (size_t j = 0; j < count; j++) {
      depthMeasures(b.nodeCount[j], b.totalDepth[j], b.distribution[j], simple, out[which[j]]);
   }
}

// Clustering coefficient, control and controllability from the points p
// sees (N) and the points they see (U). Cost: the cells seen by every
// point of N.
void localMeasures(const AnalysisGrid& grid, Worker& w, const PixelRef& p, VisualValues& out)
{
   std::vector<PixelRef>& n = w.neighbourhood;
   n.clear();
   grid.forEachUsableSeen(grid.index(p), [&](const PixelRef& c) { n.push_back(c); });
   std::sort(n.begin(), n.end());
   n.erase(std::unique(n.begin(), n.end()), n.end());
   for (const PixelRef& c : n) {
      setBit(w.neighboursByRow, grid.rowIndex(c));
      setBit(w.neighboursByColumn, grid.index(c));
   }
   std::fill(w.secondByRow.begin(), w.secondByRow.end(), 0);
   std::fill(w.secondByColumn.begin(), w.secondByColumn.end(), 0);

   const size_t cols = static_cast<size_t>(grid.cols);
   long long edges = 0;
   float control = 0.0f;
   for (const PixelRef& m : n) {
      const size_t mi = grid.index(m);
      long long within = 0;
      // Straight runs a word of cells at a time; diagonal runs cell by cell.
      for (uint32_t r = grid.runStart[mi]; r < grid.runStart[mi + 1]; r++) {
         const CompactRun& run = grid.runs[r];
         if (run.dir == 1 || run.dir == 2) {
            const bool byRow = run.dir == 1;
            const Bitmap& usable = byRow ? grid.usableByRow : grid.usableByColumn;
            const Bitmap& inN = byRow ? w.neighboursByRow : w.neighboursByColumn;
            Bitmap& inU = byRow ? w.secondByRow : w.secondByColumn;
            forBitRange(run.start, run.start + run.steps, [&](size_t word, uint64_t mask) {
               within += __builtin_popcountll(inN[word] & mask);
               inU[word] |= usable[word] & mask;
            });
         }
         else {
            PixelRef v(static_cast<short>(run.start % cols), static_cast<short>(run.start / cols));
            for (int k = 0; k <= run.steps; k++, v.move(static_cast<char>(run.dir))) {
               const size_t vi = grid.index(v);
               if (grid.usable[vi]) {
                  within += testBit(w.neighboursByColumn, vi) ? 1 : 0;
                  setBit(w.secondByRow, grid.rowIndex(v));
               }
            }
         }
      }
      // A neighbour that sees nothing has no share of control to give.
      const uint32_t seen = grid.seenCount[mi];
      if (seen > 0) {
         control += 1.0f / static_cast<float>(seen);
      }
      edges += within;
   }
   // U is the union of both layouts: the row-major cells, and the
   // column-major ones that the rows do not hold.
   size_t secondCount = 0;
   for (uint64_t word : w.secondByRow) {
      secondCount += static_cast<size_t>(__builtin_popcountll(word));
   }
   for (size_t word = 0; word < w.secondByColumn.size(); word++) {
      for (uint64_t m = w.secondByColumn[word]; m != 0; m &= m - 1) {
         const PixelRef v = grid.cellOfBit((word << 6) + static_cast<size_t>(__builtin_ctzll(m)), false);
         if (!testBit(w.secondByRow, grid.rowIndex(v))) {
            secondCount++;
         }
      }
   }
   for (const PixelRef& c : n) {
      w.neighboursByRow[grid.rowIndex(c) >> 6] = 0;
      w.neighboursByColumn[grid.index(c) >> 6] = 0;
   }

   if (n.size() >= 2) {
      const double size = static_cast<double>(n.size());
      out[CLUSTERING] = static_cast<double>(edges) / (size * (size - 1.0));
      out[CONTROL] = control;
      out[CONTROLLABILITY] = secondCount > 0 ? size / static_cast<double>(secondCount) : -1.0;
   }
   else {
      out[CLUSTERING] = -1.0;
      out[CONTROL] = -1.0;
      out[CONTROLLABILITY] = -1.0;
   }
}

// The radius in whole steps, truncated; -1 (no limit) for a radius that is
// not a number, and the largest step count for one beyond it.
int radiusSteps(double radius)
{
   if (radius != radius) {
      return -1;
   }
   if (radius >= static_cast<double>(std::numeric_limits<int>::max())) {
      return std::numeric_limits<int>::max();
   }
   if (radius <= static_cast<double>(std::numeric_limits<int>::min())) {
      return std::numeric_limits<int>::min();
   }
   return static_cast<int>(radius);
}

// Whether a point read from an old file belongs to an object of the legacy
// data layer with key 0.
bool isGatePoint(GridPoint& cell)
{
   const int64_t at = cell.m_legacyPairs.find_index(0);
   return at != -1 && cell.m_legacyPairs[static_cast<size_t>(at)].value != -1;
}

} // namespace

// Global measures by a breadth-first search of the graph from every point
// (quadratic in the points), local measures from each point's first and
// second neighbourhoods. Points are measured in parallel, each into its own
// record; the values are written on this thread in x-major order.
bool PointMap::computeVisualMeasures(Communicator* comm, const AnalysisOptions& options, bool simple)
{
   long long lastPoll = 0;
   if (comm) {
      intervalElapsed(lastPoll, 0);
      comm->postMessage(Communicator::NUM_RECORDS, m_pointCount);
   }
   const bool global = options.globalMeasures != 0;
   const bool local = options.localMeasures != 0 && !simple;
   const int radius = radiusSteps(options.radius);
   pstring suffix;
   if (global && options.radius != -1.0 && options.radius == options.radius) {
      suffix = pstring(" R") + pstring(radius, pstring("%d"));
   }

   bool inserted[COLUMN_COUNT] = {};
   pstring names[COLUMN_COUNT];
   for (int c = 0; c < COLUMN_COUNT; c++) {
      names[c] = isLocal(c) ? pstring(BASE_NAMES[c]) : pstring(BASE_NAMES[c]) + suffix;
      inserted[c] = isLocal(c) ? local : (global && (!simple || c == INTEGRATION_HH));
      if (inserted[c]) {
         m_attributes.insertColumn(names[c]);
      }
   }
   int columns[COLUMN_COUNT];
   for (int c = 0; c < COLUMN_COUNT; c++) {
      columns[c] = inserted[c] ? m_attributes.getColumnIndex(names[c]) : -1;
   }

   AnalysisGrid grid;
   std::vector<PixelRef> points;
   std::vector<int> rowsOf;
   std::vector<VisualValues> results;
   std::vector<uint8_t> finished;
   const int threads = parallelThreadCount();
   const size_t cells = hasGrid() ? static_cast<size_t>(cols) * static_cast<size_t>(rows) : 0;

   auto writeRows = [&](size_t upTo) {
      for (size_t i = 0; i < upTo; i++) {
         for (int c = 0; c < COLUMN_COUNT; c++) {
            if (columns[c] != -1 && !std::isnan(results[i][c])) {
               m_attributes.setValue(rowsOf[i], columns[c], static_cast<float>(results[i][c]));
            }
         }
      }
   };

   try {
      if (hasGrid()) {
         grid.cols = cols;
         grid.rows = rows;
         grid.usable.assign(cells, 0);
         grid.semiFilled.assign(cells, 0);
         grid.nodes.assign(cells, nullptr);
         grid.partners.assign(cells, PixelRef());
         for (short x = 0; x < cols; x++) {
            for (short y = 0; y < rows; y++) {
               const PixelRef p(x, y);
               GridPoint& cell = getPoint(p);
               const size_t i = grid.index(p);
               if (!cell.filled() || !cell.m_node) {
                  continue;
               }
               grid.usable[i] = 1;
               grid.usableCount++;
               grid.semiFilled[i] = (cell.m_state & GridPoint::SEMIFILLED) ? 1 : 0;
               grid.nodes[i] = cell.m_node.get();
               grid.partners[i] = cell.m_mergePartner;
               if ((grid.semiFilled[i] && ((x & 1) || (y & 1))) || (options.gatePointsOnly && !isGatePoint(cell))) {
                  continue;
               }
               const int row = m_attributes.getRowIndex(pixelKey(p));
               if (row == -1) {
                  continue;
               }
               points.push_back(p);
               rowsOf.push_back(row);
            }
         }
         grid.finish(threads);
         for (size_t i = 0; i < grid.partners.size(); i++) {
            if (grid.usable[i] && grid.partners[i] != PixelRef() && grid.isUsable(grid.partners[i])) {
               grid.hasMerges = true;
            }
         }
      }

      results.resize(points.size());
      finished.assign(points.size(), 0);
      std::vector<std::unique_ptr<Worker>> workers(static_cast<size_t>(threads));

      // Without merge links the searches go 64 at a time; a merge link makes
      // the order within a level matter, and each point is searched alone.
      const size_t batch = global && !grid.hasMerges ? 64 : 1;
      const size_t tasks = (points.size() + batch - 1) / batch;
      // A batch is a block of neighbouring points: their searches reach most
      // nodes at the same depths, so each node is expanded fewer times.
      std::vector<size_t> order(points.size());
      for (size_t i = 0; i < order.size(); i++) {
         order[i] = i;
      }
      if (batch > 1) {
         auto tile = [&](size_t i) { return std::make_pair(std::make_pair(points[i].x / 8, points[i].y / 8), i); };
         std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return tile(a) < tile(b); });
      }
      const auto poll = progressPoll(comm, lastPoll);
      parallelFor(
          0, tasks,
          [&](size_t t, int worker) {
             std::unique_ptr<Worker>& mine = workers[static_cast<size_t>(worker)];
             if (!mine) {
                mine = std::make_unique<Worker>(grid);
             }
             const size_t first = t * batch, last = std::min(points.size(), first + batch);
             for (size_t k = first; k < last; k++) {
                results[order[k]].fill(NOT_WRITTEN);
             }
             if (global && batch > 1) {
                globalMeasuresBatch(grid, mine->batch, points, &order[first], last - first, radius, simple, results);
             }
             for (size_t k = first; k < last; k++) {
                const size_t i = order[k];
                if (global && batch == 1) {
                   globalMeasures(grid, *mine, points[i], radius, simple, results[i]);
                }
                if (local) {
                   localMeasures(grid, *mine, points[i], results[i]);
                }
                finished[i] = 1;
             }
          },
          [&](size_t done) { poll(std::min(points.size(), done * batch)); },
          threads);
   }
   catch (const Communicator::CancelledException&) {
      // The points measured before the first unfinished one keep their values.
      size_t prefix = 0;
      while (prefix < finished.size() && finished[prefix]) {
         prefix++;
      }
      writeRows(prefix);
      throw;
   }
   catch (const std::bad_alloc&) {
      // The gathered grid and a worker's scratch are a few words a cell.
      throw pexception(pexception::MEMORY_ALLOCATION, cells * 3 * sizeof(uint64_t));
   }
   writeRows(points.size());

   int display = -1;
   if (global) {
      display = columns[INTEGRATION_HH];
   }
   else if (local) {
      display = columns[CLUSTERING];
   }
   if (display != -1) {
      m_displayedAttribute = -2;
      setDisplayedAttribute(display);
   }
   return true;
}
