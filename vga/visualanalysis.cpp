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
                    VisualValues& out)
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

// Up to 64 searches side by side, one bit of a machine word each: a node's
// word says which searches have reached it, and every level expands each
// node once for all the searches that reach it there. The depths are those
// of the search one point at a time; only the order in which a level lists
// its points differs, which matters to nothing when no point is merged.
// Cost: for each level, the cells seen by the nodes of that level.
void globalMeasuresBatch(const GraphSnapshot& grid, BatchWork& b, const std::vector<PixelRef>& origins,
                         const size_t* which, size_t count, int radius, bool simple, VisualResults& out)
{
   // The words are kept per point, not per cell, so that a worker's share
   // grows with the points; every other cell shares one last slot that
   // counts as reached by all.
   const size_t points = grid.usableCount();
   b.seen.assign(points + 1, 0);
   b.seen[points] = ~uint64_t(0);
   b.frontier.assign(points + 1, 0);
   b.next.assign(points + 1, 0);
   b.frontierList.clear();
   b.distribution.resize(64);
   uint64_t active = 0;
   for (size_t j = 0; j < count; j++) {
      const uint64_t bit = uint64_t(1) << j;
      const uint32_t o = grid.ordinal(grid.index(origins[which[j]]));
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
            const size_t u = grid.cellOfOrdinal(uo);
            if (f == 0 || (radius != -1 && grid.isOffSemiLattice(u))) {
               continue;
            }
            // Cells that are not usable share the last slot, reached by all.
            grid.forEachSeenIndex(u, [&](size_t v) {
               const uint32_t o = grid.ordinal(v);
               const uint64_t fresh = f & ~b.seen[o];
               if (fresh != 0) {
                  if (b.next[o] == 0) {
                     b.nextList.push_back(o);
                  }
                  b.next[o] |= fresh;
               }
            });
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

          // Without merge links the searches go 64 at a time; a merge link
          // makes the order within a level matter, and each point is
          // searched alone.
          const size_t batch = global && !grid.hasMerges() ? 64 : 1;
          // A batch is a block of neighbouring points: their searches reach
          // most nodes at the same depths, so each node is expanded fewer
          // times.
          std::vector<size_t> order(points.size());
          for (size_t i = 0; i < order.size(); i++) {
             order[i] = i;
          }
          if (batch > 1) {
             auto tile = [&](size_t i) { return std::make_pair(std::make_pair(points[i].x / 8, points[i].y / 8), i); };
             std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return tile(a) < tile(b); });
          }
          run.forEachTask<VisualScratch>(
              points.size(), batch, [&] { return std::make_unique<VisualScratch>(grid); },
              [&](size_t first, size_t last, VisualScratch& mine) {
                 if (global && batch > 1) {
                    globalMeasuresBatch(grid, mine.batch, points, &order[first], last - first, radius, simple,
                                        results);
                 }
                 for (size_t k = first; k < last; k++) {
                    const size_t i = order[k];
                    if (global && batch == 1) {
                       globalMeasures(grid, mine.search, points[i], radius, simple, results[i]);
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
