#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/communicator.h"
#include "foundation/pstring.h"
#include "maps/analysisoptions.h"
#include "maps/analysisrun.h"
#include "vga/graphsnapshot.h"
#include "vga/localmeasures.h"
#include "vga/pointmap.h"
#include "vga/pointorigins.h"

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

using VisualResults = OriginResults<COLUMN_COUNT>;
// One point's results; a value that is not a number is not written.
using VisualValues = VisualResults::Values;
const double NOT_WRITTEN = VisualResults::notWritten();

// Undefined measures are stored as "no value".
double orNoValue(double v) { return std::isfinite(v) ? v : -1.0; }

double log2Of(double x) { return std::log(x) * 1.4426950408889634; }

// The searches of a batch go side by side, one bit each, in this many
// machine words.
constexpr size_t BATCH_WORDS = 4;
constexpr size_t BATCH_SEARCHES = 64 * BATCH_WORDS;
// A batch is a tile of neighbouring points, as near square as its size lets.
constexpr int TILE_X = BATCH_WORDS >= 2 ? 16 : 8;
constexpr int TILE_Y = BATCH_SEARCHES / static_cast<size_t>(TILE_X);

// A point's state in each search of a batch takes two bits, one in an
// "a" word and one in a "b" word: a b = 0 0 not reached, 1 1 reached before
// the depth being expanded, 1 0 reached at that depth (the frontier), 0 1
// reached at the next depth. So the frontier's words need no list of their
// own, and the end of a depth turns 1 0 into 1 1 and 0 1 into 1 0 by
// a' = a | b, b' = a, applied once to each point that took part.
struct BatchSlot
{
   uint64_t a[BATCH_WORDS];
   uint64_t b[BATCH_WORDS];
};

// For each byte, a word whose byte lane b is bit b of the byte.
struct ByteLanes
{
   uint64_t lane[256];
   constexpr ByteLanes() : lane()
   {
      for (unsigned v = 0; v < 256; v++) {
         uint64_t w = 0;
         for (unsigned bit = 0; bit < 8; bit++) {
            w |= static_cast<uint64_t>((v >> bit) & 1u) << (8 * bit);
         }
         lane[v] = w;
      }
   }
   uint64_t operator[](uint64_t v) const { return lane[v]; }
};
constexpr ByteLanes BYTE_LANES;

// The words of a batch of up to BATCH_SEARCHES searches
// (globalMeasuresBatch).
struct BatchWork
{
   std::vector<BatchSlot> slots;
   // By point: which points some search reached at the depth being
   // expanded, and which at the next depth.
   CellBits frontier;
   CellBits next;
   // The cells that every search still going has reached, or that are not
   // points, in both layouts: the walks pass over them a word at a time.
   CellBitsPair done;
   std::vector<std::vector<int>> distribution;
   double nodeCount[BATCH_SEARCHES];
   double totalDepth[BATCH_SEARCHES];
   size_t reached[BATCH_SEARCHES];
};

// Calls f(bit) for every set bit of the bitmap, in order.
template <class F>
void forEachSetBit(const CellBits& bits, F&& f)
{
   for (size_t w = 0; w < bits.size(); w++) {
      for (uint64_t m = bits[w]; m != 0; m &= m - 1) {
         f((w << 6) + static_cast<size_t>(__builtin_ctzll(m)));
      }
   }
}

// A worker's storage for the searches one point at a time: the reached
// cells (the misc word not 0), the processed ones (misc -1), the levels.
struct SearchScratch
{
   explicit SearchScratch(const GraphSnapshot& grid) : marks(grid), processed(grid.usableBits(BY_COLUMN).size()) {}

   SearchMarks marks;
   CellBits processed;
   std::vector<std::vector<PixelRef>> levels;
   std::vector<int> distribution;
};

// Everything a worker of the visual analysis keeps between its points.
struct VisualScratch
{
   explicit VisualScratch(const GraphSnapshot& grid) : search(grid), local(grid) {}

   SearchScratch search;
   BatchWork batch;
   LocalMeasureScratch local;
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
void globalMeasures(const GraphSnapshot& grid, SearchScratch& w, const PixelRef& p, int radius, bool simple,
                    VisualValues& out, AnalysisRun& run)
{
   w.marks.clear();
   std::fill(w.processed.begin(), w.processed.end(), 0);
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
         run.keepGoing();
         const size_t qi = grid.index(q);
         if (testBit(w.processed, qi)) {
            continue;
         }
         totalDepth += k;
         nodeCount += 1.0;
         w.distribution[static_cast<size_t>(k)] += 1;
         // A node never lists its own cell, so marking it before its
         // extraction changes nothing the extraction finds.
         if (!w.marks.reached(grid, q)) {
            w.marks.mark(grid, q);
         }
         setBit(w.processed, qi);
         const bool stops = radius != -1 && (k >= radius || grid.isOffSemiLattice(qi));
         if (stops) {
            continue;
         }
         // Once every point is reached an extraction finds nothing more.
         const bool allReached = w.marks.markedCount() >= grid.usableCount();
         if (!allReached) {
            w.marks.extractUnseen(grid, qi, next);
         }
         const PixelRef partner = grid.partner(qi);
         if (partner != PixelRef() && grid.isUsable(partner)) {
            const size_t pi = grid.index(partner);
            if (!testBit(w.processed, pi)) {
               if (!allReached) {
                  w.marks.extractUnseen(grid, pi, next);
               }
               if (!w.marks.reached(grid, partner)) {
                  w.marks.mark(grid, partner);
               }
               setBit(w.processed, pi);
            }
         }
      }
      k++;
   }

   depthMeasures(nodeCount, totalDepth, w.distribution, simple, out);
}

// Up to BATCH_SEARCHES searches side by side, one bit each: a point's
// words say which searches have reached it, and every level expands each
// point once for all the searches that reach it there. The depths are those
// of the search one point at a time; only the order in which a level lists
// its points differs, which matters to nothing when no point is merged.
// Cost: for each level, the cells seen by the points of that level.
void globalMeasuresBatch(const GraphSnapshot& grid, BatchWork& b, const std::vector<PixelRef>& origins,
                         const size_t* which, size_t count, int radius, bool simple, VisualResults& out,
                         AnalysisRun& run)
{
   constexpr size_t W = BATCH_WORDS;
   // The words are kept per point, not per cell, so that a worker's share
   // grows with the points; every other cell shares one last slot that
   // counts as reached by all before any depth.
   const size_t points = grid.usableCount();
   b.slots.assign(points + 1, BatchSlot{});
   for (size_t i = 0; i < W; i++) {
      b.slots[points].a[i] = ~uint64_t(0);
      b.slots[points].b[i] = ~uint64_t(0);
   }
   b.frontier.assign((points + 1 + 63) / 64, 0);
   b.next.assign(b.frontier.size(), 0);
   b.distribution.resize(BATCH_SEARCHES);
   for (CellLayout layout : {BY_ROW, BY_COLUMN}) {
      const CellBits& usable = grid.usableBits(layout);
      b.done[layout].resize(usable.size());
      for (size_t w = 0; w < usable.size(); w++) {
         b.done[layout][w] = ~usable[w];
      }
   }
   const size_t cols = static_cast<size_t>(grid.cols());
   const size_t rows = static_cast<size_t>(grid.rows());
   uint64_t active[W] = {};
   for (size_t j = 0; j < count; j++) {
      const size_t word = j >> 6;
      const uint64_t bit = uint64_t(1) << (j & 63);
      const uint32_t o = grid.ordinal(grid.index(origins[which[j]]));
      // Origins are distinct points, each at depth 0 of its own search.
      b.slots[o].a[word] |= bit;
      setBit(b.frontier, o);
      b.nodeCount[j] = 1.0;
      b.totalDepth[j] = 0.0;
      b.reached[j] = 1;
      b.distribution[j].assign(1, 1);
      if (b.reached[j] < points) {
         active[word] |= bit;
      }
   }

   uint32_t ahead[64];
   for (int k = 0;; k++) {
      bool anyFrontier = false;
      for (uint64_t w : b.frontier) {
         anyFrontier = anyFrontier || w != 0;
      }
      if (!anyFrontier) {
         break;
      }
      uint64_t anyActive = 0;
      for (size_t i = 0; i < W; i++) {
         anyActive |= active[i];
      }
      // Searches that have reached every point find nothing more.
      const bool expand = anyActive != 0 && (radius == -1 || k < radius);
      for (size_t fw = 0; expand && fw < b.frontier.size(); fw++) {
         // The frontier a word at a time, so that a point's runs can be
         // asked for while the one before is walked.
         size_t n = 0;
         for (uint64_t m = b.frontier[fw]; m != 0; m &= m - 1) {
            ahead[n++] = static_cast<uint32_t>((fw << 6) + static_cast<size_t>(__builtin_ctzll(m)));
         }
         for (size_t e = 0; e < n; e++) {
            const BatchSlot& from = b.slots[ahead[e]];
            uint64_t f[W];
            uint64_t any = 0;
            for (size_t i = 0; i < W; i++) {
               f[i] = from.a[i] & ~from.b[i] & active[i];
               any |= f[i];
            }
            const size_t u = grid.cellOfOrdinal(ahead[e]);
            if (e + 2 < n) {
               grid.prefetchRuns(grid.cellOfOrdinal(ahead[e + 2]));
            }
            if (any == 0 || (radius != -1 && grid.isOffSemiLattice(u))) {
               continue;
            }
            run.keepGoing();
            auto visit = [&](size_t v) {
               const uint32_t o = grid.ordinal(v);
               BatchSlot& slot = b.slots[o];
               uint64_t fresh[W];
               uint64_t anyFresh = 0;
               for (size_t i = 0; i < W; i++) {
                  fresh[i] = f[i] & ~(slot.a[i] | slot.b[i]);
                  anyFresh |= fresh[i];
               }
               if (anyFresh != 0) {
                  setBit(b.next, o);
                  for (size_t i = 0; i < W; i++) {
                     slot.b[i] |= fresh[i];
                  }
               }
            };
            // Most of what a frontier point sees has been reached by every
            // search: the done words (in which the cells that are not points
            // count as done) pass over it 64 cells at a time.
            grid.forEachPlainRun(u, [&](const PixelVec& run, RunDirection dir) {
               const PixelRef& p = run.start;
               if (dir == RUN_ALONG_Y) {
                  // By column, a bit is the cell's own number.
                  const size_t first = grid.index(p);
                  forBitRange(first, first + static_cast<size_t>(run.end.y - p.y), [&](size_t w, uint64_t mask) {
                     for (uint64_t open = mask & ~b.done[BY_COLUMN][w]; open != 0; open &= open - 1) {
                        visit((w << 6) + static_cast<size_t>(__builtin_ctzll(open)));
                     }
                  });
               }
               else if (dir == RUN_ALONG_X) {
                  // By row, within the run's own row.
                  const size_t rowStart = static_cast<size_t>(p.y) * cols;
                  const size_t first = rowStart + static_cast<size_t>(p.x);
                  forBitRange(first, first + static_cast<size_t>(run.end.x - p.x), [&](size_t w, uint64_t mask) {
                     for (uint64_t open = mask & ~b.done[BY_ROW][w]; open != 0; open &= open - 1) {
                        const size_t x = (w << 6) + static_cast<size_t>(__builtin_ctzll(open)) - rowStart;
                        visit(x * rows + static_cast<size_t>(p.y));
                     }
                  });
               }
               else {
                  const ptrdiff_t step = dir == RUN_RISING ? static_cast<ptrdiff_t>(rows) + 1
                                                           : static_cast<ptrdiff_t>(rows) - 1;
                  size_t v = grid.index(p);
                  for (int n = 0; n <= run.end.x - p.x; n++, v = static_cast<size_t>(static_cast<ptrdiff_t>(v) + step)) {
                     if (!testBit(b.done[BY_COLUMN], v)) {
                        visit(v);
                     }
                  }
               }
            });
         }
      }
      // The points each search reached at depth k + 1, counted a byte of
      // searches at a time: each byte lane of a counter word counts one
      // search, emptied into the totals before it could overflow. Then every
      // point that took part in the depth moves on by one: the frontier's
      // bits to reached before, the next depth's to the frontier.
      uint64_t lanes[W][8] = {};
      uint64_t counts[BATCH_SEARCHES] = {};
      unsigned sinceEmptied = 0;
      auto emptyLanes = [&] {
         for (size_t i = 0; i < W; i++) {
            for (size_t byte = 0; byte < 8; byte++) {
               for (size_t bit = 0; bit < 8; bit++) {
                  counts[i * 64 + byte * 8 + bit] += (lanes[i][byte] >> (8 * bit)) & 0xFF;
               }
               lanes[i][byte] = 0;
            }
         }
      };
      for (size_t w = 0; w < b.frontier.size(); w++) {
         const uint64_t nextBits = b.next[w];
         for (uint64_t m = b.frontier[w] | nextBits; m != 0; m &= m - 1) {
            const size_t o = (w << 6) + static_cast<size_t>(__builtin_ctzll(m));
            BatchSlot& slot = b.slots[o];
            const bool isNext = (nextBits >> (o & 63)) & 1u;
            for (size_t i = 0; i < W; i++) {
               const uint64_t a = slot.a[i], bb = slot.b[i];
               if (isNext) {
                  const uint64_t fresh = bb & ~a;
                  for (size_t byte = 0; byte < 8; byte++) {
                     lanes[i][byte] += BYTE_LANES[(fresh >> (8 * byte)) & 0xFF];
                  }
               }
               slot.a[i] = a | bb;
               slot.b[i] = a;
            }
            if (isNext && ++sinceEmptied == 255) {
               emptyLanes();
               sinceEmptied = 0;
            }
         }
         b.frontier[w] = nextBits;
         b.next[w] = 0;
      }
      emptyLanes();
      // Sums of whole numbers, exact in a double: the same bits as adding
      // one point at a time.
      for (size_t j = 0; j < count; j++) {
         const uint64_t c = counts[j];
         if (c == 0) {
            continue;
         }
         b.nodeCount[j] += static_cast<double>(c);
         b.totalDepth[j] += static_cast<double>(c * static_cast<uint64_t>(k + 1));
         b.reached[j] += c;
         std::vector<int>& d = b.distribution[j];
         d.resize(static_cast<size_t>(k) + 2, 0);
         d[static_cast<size_t>(k) + 1] = static_cast<int>(c);
      }
      for (size_t j = 0; j < count; j++) {
         if (b.reached[j] >= points) {
            active[j >> 6] &= ~(uint64_t(1) << (j & 63));
         }
      }
      // A point that every search still going has reached stays so: active
      // searches only stop.
      forEachSetBit(b.frontier, [&](size_t o) {
         const BatchSlot& slot = b.slots[o];
         uint64_t missing = 0;
         for (size_t i = 0; i < W; i++) {
            missing |= active[i] & ~slot.a[i];
         }
         if (missing == 0) {
            const size_t v = grid.cellOfOrdinal(static_cast<uint32_t>(o));
            const PixelRef p = grid.cellOf(v);
            setBit(b.done[BY_COLUMN], v);
            setBit(b.done[BY_ROW], grid.bitOf(p, BY_ROW));
         }
      });
   }
   for (size_t j = 0; j < count; j++) {
      depthMeasures(b.nodeCount[j], b.totalDepth[j], b.distribution[j], simple, out[which[j]]);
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

} // namespace

// Global measures by a breadth-first search of the graph from every point
// (quadratic in the points), local measures from each point's first and
// second neighbourhoods. Points are measured in parallel, each into its own
// record; the values are written on this thread in x-major order.
bool PointMap::computeVisualMeasures(Communicator* comm, const AnalysisOptions& options, bool simple)
{
   AnalysisRun run(comm);
   run.begin(m_pointCount);
   const bool global = options.globalMeasures != 0;
   const bool local = options.localMeasures != 0 && !simple;
   const int radius = radiusSteps(options.radius);
   pstring suffix;
   if (global && options.radius != -1.0 && options.radius == options.radius) {
      suffix = pstring(" R") + pstring(radius, pstring("%d"));
   }

   std::array<pstring, COLUMN_COUNT> names;
   std::array<bool, COLUMN_COUNT> wanted;
   for (int c = 0; c < COLUMN_COUNT; c++) {
      names[c] = isLocal(c) ? pstring(BASE_NAMES[c]) : pstring(BASE_NAMES[c]) + suffix;
      wanted[c] = isLocal(c) ? local : (global && (!simple || c == INTEGRATION_HH));
   }
   VisualResults results;
   results.insertColumns(m_attributes, names, wanted);

   const size_t cells = hasGrid() ? static_cast<size_t>(cols) * static_cast<size_t>(rows) : 0;
   // The gathered graph and a worker's scratch are a few words a cell.
   AnalysisRun::guard(
       cells * 3 * sizeof(uint64_t),
       [&] {
          const GraphSnapshot grid(*this, run.threads());
          const std::vector<PixelRef> points =
              gatherOrigins(*this, grid, options.gatePointsOnly != 0, true, results);
          results.prepare();

          // Without merge links the searches go a batch at a time; a merge link
          // makes the order within a level matter, and each point is
          // searched alone.
          const size_t batch = global && !grid.hasMerges() ? BATCH_SEARCHES : 1;
          // A batch is a block of neighbouring points: their searches reach
          // most nodes at the same depths, so each node is expanded fewer
          // times.
          std::vector<size_t> order(points.size());
          for (size_t i = 0; i < order.size(); i++) {
             order[i] = i;
          }
          if (batch > 1) {
             auto tile = [&](size_t i) {
                return std::make_pair(std::make_pair(points[i].x / TILE_X, points[i].y / TILE_Y), i);
             };
             std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return tile(a) < tile(b); });
          }
          run.forEachTask<VisualScratch>(
              points.size(), batch, [&] { return std::make_unique<VisualScratch>(grid); },
              [&](size_t first, size_t last, VisualScratch& mine) {
                 if (global && batch > 1) {
                    globalMeasuresBatch(grid, mine.batch, points, &order[first], last - first, radius, simple,
                                        results, run);
                 }
                 for (size_t k = first; k < last; k++) {
                    const size_t i = order[k];
                    if (global && batch == 1) {
                       globalMeasures(grid, mine.search, points[i], radius, simple, results[i], run);
                    }
                    if (local) {
                       const LocalValues values = localMeasures(grid, mine.local, points[i]);
                       results[i][CLUSTERING] = values.clustering;
                       results[i][CONTROL] = values.control;
                       results[i][CONTROLLABILITY] = values.controllability;
                    }
                    results.finish(i);
                 }
              });
       },
       [&](bool cancelled) {
          if (cancelled) {
             results.writeFinished(m_attributes);
          }
       });
   results.writeAll(m_attributes);

   if (global) {
      displayWrittenColumn(results.column(INTEGRATION_HH));
   }
   else if (local) {
      displayWrittenColumn(results.column(CLUSTERING));
   }
   return true;
}
