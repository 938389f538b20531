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
#include "vga/phaseteam.h"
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

// The searches of a batch go side by side, one bit each, in W machine
// words. A graph in which points see many others goes a batch of
// SHARED_WORDS at a time, all the threads on the one batch, so that the
// batch's words are held once; a sparser graph, whose searches go many
// short depths deep, gives each thread batches of OWN_WORDS of its own, so
// that the threads need not meet at every depth.
constexpr size_t SHARED_WORDS = 8;
constexpr size_t OWN_WORDS = 4;
// The mean number of cells a point sees from which the batches are shared.
constexpr double SHARED_FROM_SEEN = 512.0;
// The points a piece of the end of a depth takes, in words of 64, and the
// frontier points a piece of a depth's expansion takes.
constexpr size_t SETTLE_WORDS = 16;
constexpr size_t EXPAND_POINTS = 8;

// A batch is a tile of neighbouring points, as near square as its size
// lets: their searches reach most nodes at the same depths, so each node is
// expanded fewer times.
template <size_t W>
PixelRef batchTile(const PixelRef& p)
{
   constexpr int TILE_X = W >= 8 ? 32 : 16;
   constexpr int TILE_Y = static_cast<int>(64 * W) / TILE_X;
   return PixelRef(static_cast<short>(p.x / TILE_X), static_cast<short>(p.y / TILE_Y));
}

// A point's state in each search of a batch takes two bits, one in an
// "a" word and one in a "b" word: a b = 0 0 not reached, 1 1 reached before
// the depth being expanded, 1 0 reached at that depth (the frontier), 0 1
// reached at the next depth. So the frontier's words need no list of their
// own, and the end of a depth turns 1 0 into 1 1 and 0 1 into 1 0 by
// a' = a | b, b' = a, applied once to each point that took part.
// While a depth is expanded the a words stay as they are and the b words
// only gain bits: the threads that expand a shared batch or them together.
template <size_t W>
struct alignas(64) BatchSlot
{
   uint64_t a[W];
   uint64_t b[W];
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

// The words of a batch of up to 64 W searches, for the workers of a team
// (globalMeasuresBatch).
template <size_t W>
struct BatchWork
{
   static constexpr size_t SEARCHES = 64 * W;

   BatchWork(const GraphSnapshot& grid, int workers)
       : slots(grid.usableCount() + 1), frontier((slots.size() + 63) / 64), next(frontier.size()),
         distribution(SEARCHES), counts(static_cast<size_t>(workers)), anyNext(static_cast<size_t>(workers))
   {
      for (CellLayout layout : {BY_ROW, BY_COLUMN}) {
         done[layout].resize(grid.usableBits(layout).size());
      }
   }

   // The words are kept per point, not per cell, so that they grow with the
   // points; every other cell shares one last slot that counts as reached
   // by all before any depth.
   std::vector<BatchSlot<W>> slots;
   // By point: which points some search reached at the depth being
   // expanded, and which at the next depth; and the first as a list. Both
   // are empty between batches.
   CellBits frontier;
   CellBits next;
   std::vector<uint32_t> frontierList;
   // The cells that every search still going has reached, or that are not
   // points, in both layouts: the walks pass over them a word at a time.
   CellBitsPair done;
   // The searches that have not yet reached every point.
   uint64_t active[W];
   std::vector<std::vector<int>> distribution;
   double nodeCount[SEARCHES];
   double totalDepth[SEARCHES];
   size_t reached[SEARCHES];
   // Per worker: the points it found each search to reach at the next
   // depth, and whether it found any.
   std::vector<std::array<uint64_t, SEARCHES>> counts;
   std::vector<uint8_t> anyNext;
   // Whether the depth is expanded, and whether another follows.
   bool expand = false;
   bool more = false;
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

// A team of one, for a batch that a thread goes through alone: the same
// steps as a PhaseTeam's, without meeting anyone or sharing a word.
struct SoloTeam
{
   static constexpr bool SHARED = false;
   void sync() {}
   bool stopped() const { return false; }
   template <class Piece>
   void share(int, size_t n, Piece&& piece)
   {
      for (size_t i = 0; i < n; i++) {
         piece(i);
      }
   }
};

// The words that the workers of a shared batch write at once.
template <bool Shared>
uint64_t loadWord(const uint64_t& word)
{
   return Shared ? __atomic_load_n(&word, __ATOMIC_RELAXED) : word;
}
template <bool Shared>
void orWord(uint64_t& word, uint64_t bits)
{
   if (Shared) {
      __atomic_fetch_or(&word, bits, __ATOMIC_RELAXED);
   }
   else {
      word |= bits;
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
   LocalMeasureScratch local;
   std::unique_ptr<BatchWork<OWN_WORDS>> batch;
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

// Up to 64 W searches side by side, one bit each: a point's words say
// which searches have reached it, and every level expands each point once
// for all the searches that reach it there. The depths are those of the
// search one point at a time; only the order in which a level lists its
// points differs, which matters to nothing when no point is merged.
// Every worker of the team calls this, and each depth is expanded, then
// settled, by all of them at once: they change the words they share only by
// or-ing bits into them, and what each counts are whole numbers added up
// afterwards, so the results are the same on any number of threads.
// Worker 0 calls poll now and then.
// Cost: for each level, the cells seen by the points of that level.
template <size_t W, class Team, class Poll>
void globalMeasuresBatch(const GraphSnapshot& grid, BatchWork<W>& b, Team& team, int worker,
                         const std::vector<PixelRef>& origins, const size_t* which, size_t count, int radius,
                         bool simple, VisualResults& out, Poll&& poll)
{
   constexpr bool SHARED = Team::SHARED;
   using Slot = BatchSlot<W>;
   const size_t points = grid.usableCount();
   const size_t slotCount = points + 1;
   const size_t settleTasks = (b.frontier.size() + SETTLE_WORDS - 1) / SETTLE_WORDS;
   // The pieces of a step for the team, worker 0 polling between its own.
   auto share = [&](size_t n, auto&& piece) {
      team.share(worker, n, [&](size_t i) {
         piece(i);
         if (worker == 0) {
            poll();
         }
      });
   };
   share(settleTasks, [&](size_t task) {
      const size_t first = task * SETTLE_WORDS * 64;
      const size_t last = std::min(slotCount, first + SETTLE_WORDS * 64);
      std::fill(b.slots.begin() + static_cast<ptrdiff_t>(first), b.slots.begin() + static_cast<ptrdiff_t>(last),
                Slot{});
   });
   const size_t cols = static_cast<size_t>(grid.cols());
   const size_t rows = static_cast<size_t>(grid.rows());
   uint64_t* const active = b.active;
   if (worker == 0) {
      for (size_t i = 0; i < W; i++) {
         b.slots[points].a[i] = ~uint64_t(0);
         b.slots[points].b[i] = ~uint64_t(0);
         active[i] = 0;
      }
      for (CellLayout layout : {BY_ROW, BY_COLUMN}) {
         const CellBits& usable = grid.usableBits(layout);
         for (size_t w = 0; w < usable.size(); w++) {
            b.done[layout][w] = ~usable[w];
         }
      }
      b.frontierList.clear();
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
      forEachSetBit(b.frontier, [&](size_t o) { b.frontierList.push_back(static_cast<uint32_t>(o)); });
   }

   // Expands the frontier points of one piece of the frontier list.
   auto expandPiece = [&](size_t piece) {
      const uint32_t* ahead = b.frontierList.data() + piece * EXPAND_POINTS;
      const size_t n = std::min(EXPAND_POINTS, b.frontierList.size() - piece * EXPAND_POINTS);
      for (size_t e = 0; e < n; e++) {
         const Slot& from = b.slots[ahead[e]];
         uint64_t f[W];
         uint64_t any = 0;
         for (size_t i = 0; i < W; i++) {
            // Another thread may be giving this point next-depth bits,
            // which the a word masks off.
            f[i] = from.a[i] & ~loadWord<SHARED>(from.b[i]) & active[i];
            any |= f[i];
         }
         const size_t u = grid.cellOfOrdinal(ahead[e]);
         // A point's runs are asked for while the one before is walked.
         if (e + 2 < n) {
            grid.prefetchRuns(grid.cellOfOrdinal(ahead[e + 2]));
         }
         if (any == 0 || (radius != -1 && grid.isOffSemiLattice(u))) {
            continue;
         }
         auto visit = [&](size_t v) {
            const uint32_t o = grid.ordinal(v);
            Slot& slot = b.slots[o];
            uint64_t open[W];
            uint64_t anyOpen = 0;
            for (size_t i = 0; i < W; i++) {
               open[i] = f[i] & ~slot.a[i];
               anyOpen |= open[i];
            }
            if (anyOpen == 0) {
               return;
            }
            bool fresh = false;
            for (size_t i = 0; i < W; i++) {
               if (open[i] != 0 && (open[i] & ~loadWord<SHARED>(slot.b[i])) != 0) {
                  orWord<SHARED>(slot.b[i], open[i]);
                  fresh = true;
               }
            }
            if (fresh && !((loadWord<SHARED>(b.next[o >> 6]) >> (o & 63)) & 1u)) {
               orWord<SHARED>(b.next[o >> 6], uint64_t(1) << (o & 63));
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
               for (int k = 0; k <= run.end.x - p.x; k++, v = static_cast<size_t>(static_cast<ptrdiff_t>(v) + step)) {
                  if (!testBit(b.done[BY_COLUMN], v)) {
                     visit(v);
                  }
               }
            }
         });
      }
   };

   // Settles SETTLE_WORDS words of points after a depth: counts, for each
   // search, the points it reached at the next depth, a byte of searches at
   // a time (each byte lane of a counter word counts one search, emptied
   // into the worker's totals before it could overflow); moves every point
   // that took part on by one depth; and marks done the new frontier points
   // that every search still going has reached, which stay so: active
   // searches only stop.
   auto settle = [&](size_t task) {
      std::array<uint64_t, BatchWork<W>::SEARCHES>& counts = b.counts[static_cast<size_t>(worker)];
      uint64_t lanes[W][8] = {};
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
      const size_t lastWord = std::min(b.frontier.size(), (task + 1) * SETTLE_WORDS);
      for (size_t w = task * SETTLE_WORDS; w < lastWord; w++) {
         const uint64_t nextBits = b.next[w];
         for (uint64_t m = b.frontier[w] | nextBits; m != 0; m &= m - 1) {
            const size_t o = (w << 6) + static_cast<size_t>(__builtin_ctzll(m));
            Slot& slot = b.slots[o];
            const bool isNext = (nextBits >> (o & 63)) & 1u;
            uint64_t missing = 0;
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
               missing |= active[i] & ~(a | bb);
            }
            if (isNext) {
               if (missing == 0) {
                  const size_t v = grid.cellOfOrdinal(static_cast<uint32_t>(o));
                  const size_t byRow = grid.bitOf(grid.cellOf(v), BY_ROW);
                  orWord<SHARED>(b.done[BY_COLUMN][v >> 6], uint64_t(1) << (v & 63));
                  orWord<SHARED>(b.done[BY_ROW][byRow >> 6], uint64_t(1) << (byRow & 63));
               }
               if (++sinceEmptied == 255) {
                  emptyLanes();
                  sinceEmptied = 0;
               }
            }
         }
         b.frontier[w] = nextBits;
         b.next[w] = 0;
         if (nextBits != 0) {
            b.anyNext[static_cast<size_t>(worker)] = 1;
         }
      }
      emptyLanes();
   };

   // Searches that have reached every point find nothing more.
   auto expands = [&](int k) {
      uint64_t anyActive = 0;
      for (size_t i = 0; i < W; i++) {
         anyActive |= active[i];
      }
      return anyActive != 0 && (radius == -1 || k < radius);
   };
   if (worker == 0) {
      b.expand = expands(0);
   }
   team.sync();
   for (int k = 0;; k++) {
      if (b.expand) {
         share((b.frontierList.size() + EXPAND_POINTS - 1) / EXPAND_POINTS, expandPiece);
      }
      b.counts[static_cast<size_t>(worker)].fill(0);
      b.anyNext[static_cast<size_t>(worker)] = 0;
      share(settleTasks, settle);
      if (worker == 0) {
         // Sums of whole numbers, exact in a double: the same bits as adding
         // one point at a time.
         for (size_t j = 0; j < count; j++) {
            uint64_t c = 0;
            for (const auto& mine : b.counts) {
               c += mine[j];
            }
            if (c == 0) {
               continue;
            }
            b.nodeCount[j] += static_cast<double>(c);
            b.totalDepth[j] += static_cast<double>(c * static_cast<uint64_t>(k + 1));
            b.reached[j] += c;
            std::vector<int>& d = b.distribution[j];
            d.resize(static_cast<size_t>(k) + 2, 0);
            d[static_cast<size_t>(k) + 1] = static_cast<int>(c);
            if (b.reached[j] >= points) {
               active[j >> 6] &= ~(uint64_t(1) << (j & 63));
            }
         }
         b.more = std::find(b.anyNext.begin(), b.anyNext.end(), 1) != b.anyNext.end();
         b.expand = expands(k + 1);
         b.frontierList.clear();
         if (b.more) {
            forEachSetBit(b.frontier, [&](size_t o) { b.frontierList.push_back(static_cast<uint32_t>(o)); });
         }
         poll();
      }
      team.sync();
      if (!b.more) {
         break;
      }
   }
   if (worker != 0) {
      return;
   }
   for (size_t j = 0; j < count; j++) {
      depthMeasures(b.nodeCount[j], b.totalDepth[j], b.distribution[j], simple, out[which[j]]);
   }
}

// The origins in the order in which batches of 64 W take them: tile by
// tile, each tile's points in the order given.
template <size_t W>
std::vector<size_t> batchOrder(const std::vector<PixelRef>& points)
{
   // Sorted by one key: tile column, tile row, origin.
   std::vector<uint64_t> keys(points.size());
   for (size_t i = 0; i < points.size(); i++) {
      const PixelRef t = batchTile<W>(points[i]);
      keys[i] = (static_cast<uint64_t>(static_cast<uint16_t>(t.x)) << 48) |
                (static_cast<uint64_t>(static_cast<uint16_t>(t.y)) << 32) | static_cast<uint64_t>(i);
   }
   std::sort(keys.begin(), keys.end());
   std::vector<size_t> order(points.size());
   for (size_t i = 0; i < order.size(); i++) {
      order[i] = static_cast<size_t>(keys[i] & 0xFFFFFFFFu);
   }
   return order;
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
          const GraphSnapshot grid(*this, run.threads(), [&] { run.poll(0); });
          run.poll(0);
          const std::vector<PixelRef> points =
              gatherOrigins(*this, grid, options.gatePointsOnly != 0, true, results);
          results.prepare();
          run.poll(0);

          auto measureLocal = [&](size_t i, LocalMeasureScratch& scratch) {
             const LocalValues values = localMeasures(grid, scratch, points[i]);
             results[i][CLUSTERING] = values.clustering;
             results[i][CONTROL] = values.control;
             results[i][CONTROLLABILITY] = values.controllability;
          };
          // Without merge links the searches go a batch at a time; a merge link
          // makes the order within a level matter, and each point is
          // searched alone.
          if (!global || grid.hasMerges()) {
             run.forEachTask<VisualScratch>(
                 points.size(), 1, [&] { return std::make_unique<VisualScratch>(grid); },
                 [&](size_t first, size_t, VisualScratch& mine) {
                    if (global) {
                       globalMeasures(grid, mine.search, points[first], radius, simple, results[first], run);
                    }
                    if (local) {
                       measureLocal(first, mine.local);
                    }
                    results.finish(first);
                 });
             return;
          }
          double seen = 0.0;
          for (size_t i = 0; i < grid.cellCount(); i++) {
             seen += grid.seenCount(i);
          }
          if (seen < SHARED_FROM_SEEN * static_cast<double>(grid.usableCount())) {
             const std::vector<size_t> order = batchOrder<OWN_WORDS>(points);
             run.forEachTask<VisualScratch>(
                 points.size(), BatchWork<OWN_WORDS>::SEARCHES, [&] { return std::make_unique<VisualScratch>(grid); },
                 [&](size_t first, size_t last, VisualScratch& mine) {
                    if (!mine.batch) {
                       mine.batch = std::make_unique<BatchWork<OWN_WORDS>>(grid, 1);
                    }
                    SoloTeam solo;
                    globalMeasuresBatch(grid, *mine.batch, solo, 0, points, &order[first], last - first, radius,
                                        simple, results, [&] { run.keepGoing(); });
                    for (size_t k = first; k < last; k++) {
                       if (local) {
                          measureLocal(order[k], mine.local);
                       }
                       results.finish(order[k]);
                    }
                 });
             return;
          }
          // The batches one after another, each on every thread.
          const std::vector<size_t> order = batchOrder<SHARED_WORDS>(points);
          const size_t batch = BatchWork<SHARED_WORDS>::SEARCHES;
          PhaseTeam team(run.threads());
          BatchWork<SHARED_WORDS> work(grid, run.threads());
          std::vector<std::unique_ptr<LocalMeasureScratch>> localScratch(static_cast<size_t>(run.threads()));
          size_t finished = 0;
          auto poll = [&] { run.poll(finished); };
          team.run([&](int worker) {
             for (size_t first = 0; first < points.size(); first += batch) {
                const size_t last = std::min(points.size(), first + batch);
                globalMeasuresBatch(grid, work, team, worker, points, &order[first], last - first, radius, simple,
                                    results, poll);
                if (local) {
                   std::unique_ptr<LocalMeasureScratch>& mine = localScratch[static_cast<size_t>(worker)];
                   if (!mine) {
                      mine = std::make_unique<LocalMeasureScratch>(grid);
                   }
                   team.share(worker, last - first, [&](size_t k) {
                      measureLocal(order[first + k], *mine);
                      if (worker == 0) {
                         poll();
                      }
                   });
                }
                if (worker == 0) {
                   for (size_t k = first; k < last; k++) {
                      results.finish(order[k]);
                   }
                   finished = last;
                }
                team.sync();
             }
          },
                   poll);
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
