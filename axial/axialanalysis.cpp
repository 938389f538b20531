#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "axial/radiustext.h"
#include "axial/shapegraph.h"
#include "axial/shapegraphrun.h"
#include "foundation/randomstreams.h"

namespace {

// The measures of one radius, in the order their columns are inserted.
enum Measure {
   CHOICE,
   CHOICE_NORM,
   CHOICE_WEIGHTED,
   CHOICE_WEIGHTED_NORM,
   ENTROPY,
   INTEGRATION_HH,
   INTEGRATION_PVALUE,
   INTEGRATION_TEKL,
   INTENSITY,
   HARMONIC_MEAN_DEPTH,
   MEAN_DEPTH,
   NODE_COUNT,
   RELATIVISED_ENTROPY,
   MEAN_DEPTH_WEIGHTED,
   TOTAL_WEIGHT,
   RA_PENN,
   RA,
   RRA,
   TOTAL_DEPTH,
   MEASURE_COUNT
};

// What the caller asked for.
struct AxialRequest
{
   bool choice = false;
   bool local = false;
   bool fullOutput = false;
   bool weighted = false;
   bool simple = false;

   bool wanted(Measure m) const
   {
      switch (m) {
      case CHOICE:
      case CHOICE_NORM:
         return choice;
      case CHOICE_WEIGHTED:
      case CHOICE_WEIGHTED_NORM:
         return choice && weighted;
      case INTEGRATION_HH:
      case MEAN_DEPTH:
      case NODE_COUNT:
         return true;
      case MEAN_DEPTH_WEIGHTED:
      case TOTAL_WEIGHT:
         return weighted;
      case RA:
      case TOTAL_DEPTH:
         return fullOutput;
      case RA_PENN:
      case RRA:
         return fullOutput && !simple;
      default:
         return !simple;
      }
   }
};

pstring measureName(Measure m, const pstring& w)
{
   switch (m) {
   case CHOICE: return "Choice";
   case CHOICE_NORM: return "Choice [Norm]";
   case CHOICE_WEIGHTED: return pstring("Choice [") + w + pstring(" Wgt]");
   case CHOICE_WEIGHTED_NORM: return pstring("Choice [") + w + pstring(" Wgt][Norm]");
   case ENTROPY: return "Entropy";
   case INTEGRATION_HH: return "Integration [HH]";
   case INTEGRATION_PVALUE: return "Integration [P-value]";
   case INTEGRATION_TEKL: return "Integration [Tekl]";
   case INTENSITY: return "Intensity";
   case HARMONIC_MEAN_DEPTH: return "Harmonic Mean Depth";
   case MEAN_DEPTH: return "Mean Depth";
   case NODE_COUNT: return "Node Count";
   case RELATIVISED_ENTROPY: return "Relativised Entropy";
   case MEAN_DEPTH_WEIGHTED: return pstring("Mean Depth [") + w + pstring(" Wgt]");
   case TOTAL_WEIGHT: return pstring("Total ") + w;
   case RA_PENN: return "RA [Penn]";
   case RA: return "RA";
   case RRA: return "RRA";
   case TOTAL_DEPTH: return "Total Depth";
   default: return pstring();
   }
}

// An undefined measure (0/0, the log of 0) is stored as "no value".
double orNoValue(double v) { return std::isfinite(v) ? v : -1.0; }

// The state of one origin's search where it pauses for a radius: lines
// found (the origin among them), total depth, the depth counter, the lines
// found at each depth from 1 on, and with weights the total weight and the
// weighted total depth.
struct SearchState
{
   int64_t nodeCount = 1;
   int64_t totalDepth = 0;
   int depth = 1;
   std::vector<int64_t> levels;
   double totalWeight = 0.0;
   double weightedDepth = 0.0;
};

// The measures of one radius from the search state, into the radius's
// group of the record.
void radiusMeasures(const SearchState& st, const AxialRequest& ask, float* out)
{
   const double k = static_cast<double>(st.nodeCount);
   const double td = static_cast<double>(st.totalDepth);
   auto put = [&](Measure m, double v) { out[m] = static_cast<float>(orNoValue(v)); };
   put(NODE_COUNT, k);
   if (ask.weighted) {
      put(TOTAL_WEIGHT, st.totalWeight);
   }
   if (st.nodeCount <= 1) {
      put(MEAN_DEPTH, -1.0);
      put(INTEGRATION_HH, -1.0);
      if (!ask.simple) {
         for (Measure m : {INTEGRATION_PVALUE, INTEGRATION_TEKL, ENTROPY, RELATIVISED_ENTROPY, HARMONIC_MEAN_DEPTH}) {
            put(m, -1.0);
         }
      }
      return;
   }
   const double md = td / (k - 1.0);
   put(MEAN_DEPTH, md);
   if (ask.weighted) {
      put(MEAN_DEPTH_WEIGHTED, st.weightedDepth / st.totalWeight);
   }
   if (st.nodeCount > 2 && md > 1.0) {
      const double ra = 2.0 * (md - 1.0) / (k - 2.0);
      const double d = 2.0 * (k * (std::log2((k + 2.0) / 3.0) - 1.0) + 1.0) / ((k - 1.0) * (k - 2.0));
      const double rra = ra / d;
      put(INTEGRATION_HH, 1.0 / rra);
      if (!ask.simple) {
         const double p = 2.0 * (k - std::log2(k) - 1.0) / ((k - 1.0) * (k - 2.0));
         put(INTEGRATION_PVALUE, 1.0 / (ra / p));
         const int64_t teklBase = st.totalDepth - st.nodeCount + 1;
         put(INTEGRATION_TEKL,
             teklBase > 1 ? std::log((k - 2.0) * 0.5) / std::log(static_cast<double>(teklBase)) : -1.0);
      }
      if (ask.fullOutput) {
         put(RA, ra);
         put(TOTAL_DEPTH, td);
         if (!ask.simple) {
            put(RRA, rra);
            const double r = st.depth - 1;
            const double u = k > r ? (k - (r + 1.0) * 0.5) * r : (k - 1.0) * k * 0.5;
            if (u != k - 1.0) {
               put(RA_PENN, (u - td) / (u - (k - 1.0)));
            }
         }
      }
   }
   else {
      put(INTEGRATION_HH, -1.0);
      if (!ask.simple) {
         put(INTEGRATION_PVALUE, -1.0);
         put(INTEGRATION_TEKL, -1.0);
      }
      if (ask.fullOutput) {
         put(RA, -1.0);
         put(TOTAL_DEPTH, -1.0);
         if (!ask.simple) {
            put(RRA, -1.0);
            put(RA_PENN, -1.0);
         }
      }
   }
   if (!ask.simple) {
      double e = 0.0, relativised = 0.0, harmonic = 0.0, factorial = 1.0;
      const size_t count = static_cast<size_t>(st.depth);
      for (size_t i = 0; i < count; i++) {
         const int64_t found = i < st.levels.size() ? st.levels[i] : 0;
         if (found == 0) {
            continue;
         }
         const double p = static_cast<double>(found) / k;
         e -= p * std::log2(p);
         factorial *= static_cast<double>(i + 1);
         const double q = std::pow(md, static_cast<double>(i)) * std::exp(-md) / factorial;
         relativised += p * std::log2(p / q);
         harmonic += 1.0 / static_cast<double>(found);
      }
      put(ENTROPY, e);
      put(RELATIVISED_ENTROPY, relativised);
      put(INTENSITY, st.totalDepth > st.nodeCount ? k * e / (td - k) : -1.0);
      put(HARMONIC_MEAN_DEPTH, static_cast<double>(count) / harmonic);
   }
}

// A set of positions 0..n-1 from which the r-th remaining one is taken out,
// r counted in position order: a bit per position and, over the words of
// bits, a complete binary tree of the bits left below each node (leaves
// past the last word hold none). Taking one walks the tree down once, a
// fixed number of steps without a branch on the data, counting the taken
// position out on the way: O(log(n / 64)).
class RemainingPositions
{
public:
   void reset(uint32_t n)
   {
      m_words = (n + 63) / 64;
      m_bits.assign(m_words, ~uint64_t(0));
      if (n % 64 != 0) {
         m_bits[m_words - 1] = (uint64_t(1) << (n % 64)) - 1;
      }
      m_leaves = 1;
      m_depth = 0;
      while (m_leaves < m_words) {
         m_leaves *= 2;
         m_depth++;
      }
      m_tree.assign(2 * m_leaves, 0);
      for (uint32_t w = 0; w < m_words; w++) {
         m_tree[m_leaves + w] = (w + 1 == m_words && n % 64 != 0) ? n % 64 : 64;
      }
      for (uint32_t k = m_leaves - 1; k >= 1; k--) {
         m_tree[k] = m_tree[2 * k] + m_tree[2 * k + 1];
      }
   }

   uint32_t take(uint32_t rank)
   {
      uint32_t node = 1;
      for (uint32_t level = 0; level < m_depth; level++) {
         const uint32_t left = 2 * node;
         const uint32_t onLeft = m_tree[left];
         const bool right = rank >= onLeft;
         rank -= right ? onLeft : 0;
         node = left + (right ? 1 : 0);
         m_tree[node]--;
      }
      const uint32_t word = node - m_leaves;
      const uint32_t bit = selectBit(m_bits[word], rank);
      m_bits[word] &= ~(uint64_t(1) << bit);
      return word * 64 + bit;
   }

private:
   // The position of the r-th set bit of x (r below the bits set): the
   // bytes' running counts side by side in one word, the byte found by
   // comparing all eight at once, then a table within the byte.
   static uint32_t selectBit(uint64_t x, uint32_t r)
   {
      constexpr uint64_t ones = 0x0101010101010101ull;
      constexpr uint64_t highs = 0x8080808080808080ull;
      uint64_t c = x - ((x >> 1) & 0x5555555555555555ull);
      c = (c & 0x3333333333333333ull) + ((c >> 2) & 0x3333333333333333ull);
      c = (c + (c >> 4)) & 0x0F0F0F0F0F0F0F0Full;
      const uint64_t running = c * ones;
      // High bit of byte b set where running count b > r; the counts are at
      // most 64, so no byte borrows from the next.
      const uint64_t above = ((running | highs) - (uint64_t(r) + 1) * ones) & highs;
      const uint32_t byte = static_cast<uint32_t>(((~above & highs) >> 7) * ones >> 56);
      const uint32_t before = static_cast<uint32_t>(((running << 8) >> (8 * byte)) & 0xFF);
      const uint32_t inByte = static_cast<uint32_t>((x >> (8 * byte)) & 0xFF);
      return 8 * byte + selectInByte(inByte, r - before);
   }

   static uint32_t selectInByte(uint32_t byte, uint32_t r)
   {
      static const auto table = [] {
         std::vector<uint8_t> t(256 * 8, 0);
         for (uint32_t b = 0; b < 256; b++) {
            uint32_t seen = 0;
            for (uint32_t bit = 0; bit < 8; bit++) {
               if ((b >> bit) & 1u) {
                  t[b * 8 + seen++] = static_cast<uint8_t>(bit);
               }
            }
         }
         return t;
      }();
      return table[byte * 8 + r];
   }

   uint32_t m_words = 0;
   uint32_t m_leaves = 1;
   uint32_t m_depth = 0;
   std::vector<uint64_t> m_bits;
   std::vector<uint32_t> m_tree;
};

// The connections as the searches walk them: the lines renumbered in
// breadth-first order from line 0 (then from each line not reached yet),
// so that the lines a search meets together lie together in memory. Each
// line keeps its connections in the order of its list and nothing is
// decided by a line's number, so the renumbering changes where the state
// lies, never what is found nor in which order.
class LineSearchGraph
{
public:
   explicit LineSearchGraph(const LineGraph& graph)
   {
      const uint32_t n = static_cast<uint32_t>(graph.lines());
      std::vector<uint32_t> lineOf;
      numberBreadthFirst(
          n,
          [&](uint32_t line, auto visit) {
             for (int32_t j : graph.connections(static_cast<int>(line))) {
                visit(static_cast<size_t>(j));
             }
          },
          m_searchOf, lineOf);
      m_offsets.reserve(n + size_t(1));
      m_targets.reserve(graph.connectionCount());
      for (uint32_t s = 0; s < n; s++) {
         m_offsets.push_back(static_cast<uint32_t>(m_targets.size()));
         for (int32_t j : graph.connections(static_cast<int>(lineOf[s]))) {
            m_targets.push_back(m_searchOf[static_cast<size_t>(j)]);
         }
         m_widest = std::max<size_t>(m_widest, m_targets.size() - m_offsets.back());
      }
      m_offsets.push_back(static_cast<uint32_t>(m_targets.size()));
      m_connections = m_targets.size();
      // A run of `gathered` may be read from any list's start.
      m_targets.resize(m_targets.size() + gathered, 0);
   }

   // Lists are copied a fixed number of connections at a time.
   static constexpr size_t gathered = 8;

   uint32_t lines() const { return static_cast<uint32_t>(m_searchOf.size()); }
   size_t connections() const { return m_connections; }
   // The most connections of any line.
   size_t widest() const { return m_widest; }
   const uint32_t* begin(uint32_t s) const { return m_targets.data() + m_offsets[s]; }
   uint32_t degree(uint32_t s) const { return m_offsets[s + 1] - m_offsets[s]; }
   // The search number of a line.
   uint32_t searchOf(size_t line) const { return m_searchOf[line]; }

private:
   std::vector<uint32_t> m_offsets;
   std::vector<uint32_t> m_targets;
   std::vector<uint32_t> m_searchOf;
   size_t m_connections = 0;
   size_t m_widest = 0;
};

// The same for a few positions (up to `most`), kept as a list from which
// the taken one is erased, later ones moving down: for a frontier of a few
// hundred lines a few block moves cost less than a walk down a tree whose
// every step waits on the one before. The moves run in blocks of 16 bytes
// over the whole remaining list (past its end too, into spare room), so
// that how far they go changes only every few takes and never waits on a
// guess.
template <class Position, uint32_t Most>
class FewRemaining
{
public:
   static constexpr uint32_t most = Most;

   void reset(uint32_t n)
   {
      for (uint32_t k = 0; k < n; k++) {
         m_list[k] = static_cast<Position>(k);
      }
      m_left = n;
   }

   uint32_t take(uint32_t rank)
   {
      Position* at = m_list.data() + rank;
      const uint32_t got = *at;
      const uint32_t blocks = (m_left + perBlock - 1) / perBlock;
      for (uint32_t b = 0; b < blocks; b++) {
         Position block[perBlock];
         std::memcpy(block, at + perBlock * b + 1, sizeof block);
         std::memcpy(at + perBlock * b, block, sizeof block);
      }
      m_left--;
      return got;
   }

private:
   static constexpr uint32_t perBlock = 16 / sizeof(Position);
   // A move starts below the list's end and covers at most its length
   // again, plus the position read beyond.
   std::array<Position, 2 * Most + 2 * perBlock> m_list{};
   uint32_t m_left = 0;
};

// What the workers share, read-only. The weights are by search number.
struct AxialShared
{
   const LineGraph& graph;
   const LineSearchGraph& search;
   const AxialRequest& ask;
   const pvector<int>& radii;
   const std::vector<double>& weights;
};

// One worker's storage, reused for all its origins. The search state is
// kept by position in the order found (the origin at 0), so that what one
// origin's search and its choice walk touch lies mostly in a few
// consecutive stretches.
struct AxialScratch
{
   // With choice, the worker's counts go to `choiceCounts`, which the
   // caller keeps beyond the run.
   AxialScratch(const AxialShared& shared, bool choice, std::vector<uint64_t>* choiceCounts = nullptr)
       : counts(choiceCounts)
   {
      const size_t n = shared.search.lines();
      const size_t slots = shared.radii.size();
      seen.assign(n, 0);
      // One past the last line: a line seen already is written there and
      // not counted.
      order.resize(n + 1);
      if (shared.ask.local) {
         mark.assign(n, 0);
      }
      if (choice) {
         from.resize(n + 1);
         below.resize(n * slots);
         counts->assign(n * slots, 0);
         if (shared.ask.weighted) {
            weightBelow.resize(n * slots);
         }
      }
   }

   // A fresh mark value; every line is unmarked for it.
   uint32_t nextMark()
   {
      if (++stamp == 0) {
         std::fill(mark.begin(), mark.end(), 0);
         stamp = 1;
      }
      return stamp;
   }

   // A fresh value for `seen`: no line has been seen by the new search.
   uint8_t nextSearch()
   {
      if (++searchStamp == 0) {
         std::fill(seen.begin(), seen.end(), 0);
         searchStamp = 1;
      }
      return searchStamp;
   }

   // By search number: the value of the last search that saw the line. A
   // byte each, so that lines seen one after the other do not wait on each
   // other's stores.
   uint8_t searchStamp = 0;
   std::vector<uint8_t> seen;
   // The lines in the order found: each depth's lines follow those of the
   // depth before, so the frontiers are consecutive stretches of it.
   std::vector<uint32_t> order;
   // With choice, by position: the position of the line it was found from.
   std::vector<uint32_t> from;
   // The connections of a frontier's lines in the order they are followed,
   // and with choice the position each is followed from; grown as the
   // frontiers need.
   std::vector<uint32_t> edges;
   std::vector<uint32_t> edgeFrom;

   // Room for the connections of a frontier of n lines.
   void edgeRoom(const LineSearchGraph& graph, size_t n, bool choice)
   {
      const size_t need = std::min(graph.connections(), n * graph.widest()) + LineSearchGraph::gathered;
      if (edges.size() < need) {
         edges.resize(need);
         if (choice) {
            edgeFrom.resize(need);
         }
      }
   }
   // By position and radius: the lines found below it, and their weight
   // products.
   std::vector<uint32_t> below;
   std::vector<double> weightBelow;
   // By search number and radius: what this worker's origins gave the
   // choice of every line. Counts are whole numbers, so they add up the
   // same in any order.
   std::vector<uint64_t>* counts;
   // Where each radius's lines end in `order`.
   std::vector<size_t> slotEnds;
   RemainingPositions remaining;
   FewRemaining<uint8_t, 256> few;
   FewRemaining<uint16_t, 1024> some;
   SearchState state;
   // For the local measures, by line.
   uint32_t stamp = 0;
   std::vector<uint32_t> mark;
};

// "Control" and "Controllability" of line i: the shares of its neighbours'
// connections, and its connections against the lines within two steps.
void localMeasures(const LineGraph& graph, int i, AxialScratch& s, double& control, double& controllability)
{
   const LineGraph::Span mine = graph.connections(i);
   if (mine.size() == 0) {
      control = -1.0;
      controllability = -1.0;
      return;
   }
   const uint32_t m = s.nextMark();
   size_t within = 0;
   double c = 0.0;
   auto add = [&](int32_t line) {
      if (s.mark[static_cast<size_t>(line)] != m) {
         s.mark[static_cast<size_t>(line)] = m;
         within++;
      }
   };
   for (int32_t j : mine) {
      add(j);
      const LineGraph::Span theirs = graph.connections(j);
      for (int32_t l : theirs) {
         add(l);
      }
      c += 1.0 / static_cast<double>(theirs.size());
   }
   control = orNoValue(c);
   controllability = orNoValue(static_cast<double>(mine.size()) / static_cast<double>(within - 1));
}

// The search from the line of search number `origin` that serves every
// radius in turn. With choice the next line of a frontier is drawn at
// random (position = draw mod the lines left in it, the frontier in the
// order found), otherwise the last is taken. measure(s) is called where the
// search pauses for radius s. Returns the lines taken out of a frontier,
// one draw each with choice.
template <bool Choice, bool Weighted, class Measure>
uint64_t search(const AxialShared& sh, uint32_t origin, AxialScratch& s, RandomDraws& draws, Measure&& measure)
{
   const LineSearchGraph& graph = sh.search;
   const size_t slots = sh.radii.size();
   SearchState& st = s.state;
   st.nodeCount = 1;
   st.totalDepth = 0;
   st.depth = 1;
   st.levels.assign(1, 0);
   st.totalWeight = Weighted ? sh.weights[origin] : 0.0;
   st.weightedDepth = 0.0;
   const uint8_t stamp = s.nextSearch();
   uint8_t* const seen = s.seen.data();
   uint32_t* const order = s.order.data();
   uint32_t* const from = Choice ? s.from.data() : nullptr;
   seen[origin] = stamp;
   order[0] = origin;
   s.slotEnds.assign(slots, 1);
   size_t levelBegin = 0, levelEnd = 1, found = 1;
   uint64_t takenCount = 0;
   double depth = 1.0;
   // The weight sums run in locals, in the order the lines are found; the
   // counts follow from the lines a frontier found.
   double totalWeight = st.totalWeight;
   double weightedDepth = st.weightedDepth;

   uint32_t* edges = nullptr;
   uint32_t* edgeFrom = nullptr;
   size_t edgeCount = 0;
   // The connections of the line at `position` join the frontier's run: a
   // fixed number copied, however many the list has, so that the copy
   // does not branch on the length of each list.
   auto gather = [&](uint32_t position) {
      const uint32_t line = order[position];
      const uint32_t* list = graph.begin(line);
      const uint32_t count = graph.degree(line);
      uint32_t* to = edges + edgeCount;
      uint32_t* at = Choice ? edgeFrom + edgeCount : nullptr;
      if (count <= LineSearchGraph::gathered) {
         std::memcpy(to, list, LineSearchGraph::gathered * sizeof(uint32_t));
         if (Choice) {
            uint32_t same[LineSearchGraph::gathered];
            std::fill_n(same, LineSearchGraph::gathered, position);
            std::memcpy(at, same, sizeof same);
         }
      }
      else {
         for (size_t k = 0; k < count; k++) {
            to[k] = list[k];
            if (Choice) {
               at[k] = position;
            }
         }
      }
      edgeCount += count;
   };
   // Every connection of the run is written at the end of the order and
   // counted only when its line is new, so that no branch waits on whether
   // it is.
   auto follow = [&] {
      for (size_t k = 0; k < edgeCount; k++) {
         const uint32_t t = edges[k];
         const bool fresh = seen[t] != stamp;
         seen[t] = stamp;
         order[found] = t;
         if (Choice) {
            from[found] = edgeFrom[k];
         }
         if (Weighted && fresh) {
            const double w = sh.weights[t];
            totalWeight += w;
            weightedDepth += depth * w;
         }
         found += fresh ? 1 : 0;
      }
      edgeCount = 0;
   };

   for (size_t slot = 0; slot < slots; slot++) {
      const int r = sh.radii[slot];
      while (levelBegin < levelEnd) {
         const uint32_t n = static_cast<uint32_t>(levelEnd - levelBegin);
         s.edgeRoom(graph, n, Choice);
         edges = s.edges.data();
         edgeFrom = Choice ? s.edgeFrom.data() : nullptr;
         if (Choice) {
            // One line of the frontier drawn and its connections gathered
            // at a time: the next draw, division and erasure do not wait
            // on the gathering, so they overlap it.
            const uint32_t first = static_cast<uint32_t>(levelBegin);
            if (n <= s.few.most) {
               s.few.reset(n);
               for (uint32_t t = 0; t < n; t++) {
                  gather(first + s.few.take(draws.next() % (n - t)));
               }
            }
            else if (n <= s.some.most) {
               s.some.reset(n);
               for (uint32_t t = 0; t < n; t++) {
                  gather(first + s.some.take(draws.next() % (n - t)));
               }
            }
            else {
               s.remaining.reset(n);
               for (uint32_t t = 0; t < n; t++) {
                  gather(first + s.remaining.take(draws.next() % (n - t)));
               }
            }
         }
         else {
            for (size_t p = levelEnd; p > levelBegin; p--) {
               gather(static_cast<uint32_t>(p - 1));
            }
         }
         follow();
         const int64_t reached = static_cast<int64_t>(found - levelEnd);
         st.nodeCount += reached;
         st.totalDepth += st.depth * reached;
         st.levels.back() += reached;
         st.totalWeight = totalWeight;
         st.weightedDepth = weightedDepth;
         takenCount += n;
         levelBegin = levelEnd;
         levelEnd = found;
         st.depth++;
         depth = st.depth;
         st.levels.push_back(0);
         if (r != -1 && st.depth > r) {
            break;
         }
      }
      s.slotEnds[slot] = found;
      measure(slot);
   }
   return takenCount;
}

// Adds what the last search gives the choice of every line: a line found
// at depth 2 or more adds 1 (and the product of its weight with the
// origin's) to every line between it and the origin, in the radius where it
// was found. Walked from the deepest line up, each line handing what lies
// below it to the line it was found from. The counts go to the worker's own
// totals; the weight products, which are not whole numbers, into the
// task's block (by search number and radius), to be added in task order.
// Slots is the number of radii when known at compile time, else 0.
template <size_t Slots, bool Weighted>
void addChoice(const AxialShared& sh, AxialScratch& s, double* block)
{
   const size_t slots = Slots != 0 ? Slots : sh.radii.size();
   const size_t found = s.slotEnds[slots - 1];
   const uint32_t origin = s.order[0];
   const double w0 = Weighted ? sh.weights[origin] : 0.0;
   uint32_t* const below = s.below.data();
   double* const weightBelow = Weighted ? s.weightBelow.data() : nullptr;
   uint64_t* const counts = s.counts->data();
   std::fill_n(below, found * slots, 0u);
   if (Weighted) {
      std::fill_n(weightBelow, found * slots, 0.0);
   }
   size_t slot = slots - 1;
   for (size_t idx = found - 1; idx >= 1; idx--) {
      while (slot > 0 && idx < s.slotEnds[slot - 1]) {
         slot--;
      }
      const uint32_t parent = s.from[idx];
      const size_t line = s.order[idx];
      const uint32_t* mine = below + idx * slots;
      if (parent != 0) {
         uint32_t* up = below + static_cast<size_t>(parent) * slots;
         for (size_t t = 0; t < slots; t++) {
            up[t] += mine[t];
         }
         up[slot] += 1;
      }
      uint64_t* total = counts + line * slots;
      for (size_t t = 0; t < slots; t++) {
         total[t] += mine[t];
      }
      if (Weighted) {
         const double* wmine = weightBelow + idx * slots;
         if (parent != 0) {
            const double b = w0 * sh.weights[line];
            double* wup = weightBelow + static_cast<size_t>(parent) * slots;
            for (size_t t = 0; t < slots; t++) {
               wup[t] += wmine[t];
            }
            wup[slot] += b;
            block[origin * slots + slot] += b * 0.5;
            block[line * slots + slot] += b * 0.5;
         }
         for (size_t t = 0; t < slots; t++) {
            block[line * slots + t] += wmine[t];
         }
      }
   }
}

// Lines taken out of a frontier by each origin's search, one draw each:
// with the unlimited radius every line of the origin's component (when the
// connections are symmetric, as made), else what a search without draws
// takes.
std::vector<uint64_t> drawsPerOrigin(const AxialShared& sh, ShapeGraphRun& run)
{
   const int n = sh.graph.lines();
   std::vector<uint64_t> counts(static_cast<size_t>(n), 0);
   if (sh.radii[sh.radii.size() - 1] == -1 && sh.graph.symmetric()) {
      std::vector<int32_t> component(static_cast<size_t>(n), -1);
      for (int start = 0; start < n; start++) {
         if (component[static_cast<size_t>(start)] != -1) {
            continue;
         }
         std::vector<int32_t> members{start};
         component[static_cast<size_t>(start)] = start;
         for (size_t k = 0; k < members.size(); k++) {
            for (int32_t j : sh.graph.connections(members[k])) {
               if (component[static_cast<size_t>(j)] == -1) {
                  component[static_cast<size_t>(j)] = start;
                  members.push_back(j);
               }
            }
         }
         for (int32_t line : members) {
            counts[static_cast<size_t>(line)] = members.size();
         }
      }
      return counts;
   }
   // Within the widest radius r a search takes the lines within r - 1
   // steps, which a search to r - 1 finds without taking those at r - 1.
   const int widest = sh.radii[sh.radii.size() - 1];
   if (widest == 1) {
      std::fill(counts.begin(), counts.end(), 1);
      return counts;
   }
   pvector<int> within;
   within.push_back(widest == -1 ? -1 : widest - 1);
   AxialRequest plain = sh.ask;
   plain.choice = false;
   plain.weighted = false;
   plain.local = false;
   const AxialShared counting{sh.graph, sh.search, plain, within, sh.weights};
   run.forEachTask<AxialScratch>(
       static_cast<size_t>(n), ShapeGraphRun::linesPerTask,
       [&] { return std::make_unique<AxialScratch>(counting, false); },
       [&](size_t first, size_t last, AxialScratch& s) {
          for (size_t i = first; i < last; i++) {
             RandomDraws none;
             const uint64_t taken = search<false, false>(counting, sh.search.searchOf(i), s, none, [](size_t) {});
             counts[i] = widest == -1 ? taken : s.slotEnds.back();
          }
       });
   return counts;
}

// One origin's search, its measures into its record and, with choice, its
// part of the choice; the forms of the search chosen once per run.
class OriginWork
{
public:
   OriginWork(const AxialShared& sh, bool choice) : m_sh(sh), m_choice(choice) {}

   void run(size_t line, AxialScratch& s, RandomDraws& draws, float* record, double* weightBlock) const
   {
      const bool weighted = m_sh.ask.weighted;
      if (!m_choice) {
         weighted ? measured<false, true>(line, s, draws, record) : measured<false, false>(line, s, draws, record);
      }
      else if (weighted) {
         measured<true, true>(line, s, draws, record);
         m_sh.radii.size() == 1 ? addChoice<1, true>(m_sh, s, weightBlock) : addChoice<0, true>(m_sh, s, weightBlock);
      }
      else {
         measured<true, false>(line, s, draws, record);
         m_sh.radii.size() == 1 ? addChoice<1, false>(m_sh, s, nullptr) : addChoice<0, false>(m_sh, s, nullptr);
      }
   }

private:
   template <bool Choice, bool Weighted>
   void measured(size_t line, AxialScratch& s, RandomDraws& draws, float* record) const
   {
      search<Choice, Weighted>(m_sh, m_sh.search.searchOf(line), s, draws, [&](size_t slot) {
         radiusMeasures(s.state, m_sh.ask, record + slot * MEASURE_COUNT);
      });
   }

   const AxialShared& m_sh;
   bool m_choice;
};

} // namespace

bool ShapeGraph::computeAxialMeasures(Communicator* comm, const pvector<int>& radii, bool choice, bool local,
                                      bool fullOutput, int weightColumn, bool simple)
{
   const pvector<int> slots = radiusSet(radii);
   if (slots.size() == 0 || weightColumn < -1 || weightColumn >= attributes.getColumnCount()) {
      return false;
   }
   const LineGraph graph(connectors, attributes.getRowCount());
   if (!graph.usable()) {
      return false;
   }
   const size_t n = static_cast<size_t>(graph.lines());
   const size_t slotCount = slots.size();

   ShapeGraphRun run(comm);
   run.begin(static_cast<int>(n));

   AxialRequest ask;
   ask.choice = choice;
   ask.local = local;
   ask.fullOutput = fullOutput;
   ask.weighted = weightColumn != -1;
   ask.simple = simple;

   const LineSearchGraph searchGraph(graph);
   std::vector<double> weights;
   pstring weightName;
   if (ask.weighted) {
      weightName = attributes.getColumnName(weightColumn);
      weights.resize(n);
      for (size_t i = 0; i < n; i++) {
         weights[searchGraph.searchOf(i)] = attributes.getValue(static_cast<int>(i), weightColumn);
      }
   }

   // The columns: a group of measures per radius, then the local pair.
   const size_t controlAt = slotCount * MEASURE_COUNT;
   std::vector<pstring> names;
   std::vector<bool> wanted;
   for (size_t s = 0; s < slotCount; s++) {
      const pstring suffix = stepRadiusSuffix(slots[s]);
      for (int m = 0; m < MEASURE_COUNT; m++) {
         names.push_back(measureName(static_cast<Measure>(m), weightName) + suffix);
         wanted.push_back(ask.wanted(static_cast<Measure>(m)));
      }
   }
   names.push_back("Control");
   names.push_back("Controllability");
   wanted.push_back(local && !simple);
   wanted.push_back(local && !simple);
   LineResults results;
   results.insertColumns(attributes, names, wanted);

   const AxialShared shared{graph, searchGraph, ask, slots, weights};
   const OriginWork origins(shared, choice);
   // What the run asks for: per worker its search state, connection runs
   // and choice records, and the weight products of the tasks held.
   const size_t threads = static_cast<size_t>(run.threads());
   const size_t perWorker = 13 * n + 8 * graph.connectionCount() +
                            (choice ? n * slotCount * (ask.weighted ? 20 : 12) : 0);
   const size_t bytes = threads * perWorker + (choice ? n * slotCount * (ask.weighted ? 8 * (2 * threads + 4) : 8) : 0);
   // By search number and radius: the choice counts of every origin, and
   // the weight products added in task order.
   std::vector<uint64_t> counts;
   std::vector<double> weightTotals;
   std::vector<RandomDraws> draws;

   AnalysisRun::guard(
       bytes,
       [&] {
          results.prepare(n);
          if (choice) {
             counts.assign(n * slotCount, 0);
             if (ask.weighted) {
                weightTotals.assign(n * slotCount, 0.0);
             }
             // Every draw of the run is taken from stream 0 at once, and
             // each origin starts where a one-thread run would have reached.
             const std::vector<uint64_t> taken = drawsPerOrigin(shared, run);
             uint64_t total = 0;
             for (uint64_t c : taken) {
                total += c;
             }
             const RandomDraws all = reserveRandom(0, total);
             draws.assign(n, all);
             uint64_t before = 0;
             for (size_t i = 0; i < n; i++) {
                draws[i].skip(before);
                before += taken[i];
             }
          }
          // Each worker's choice counts, kept here to be added up after
          // the run.
          std::mutex madeMutex;
          std::vector<std::unique_ptr<std::vector<uint64_t>>> workerCounts;
          const auto makeScratch = [&] {
             std::vector<uint64_t>* mine = nullptr;
             if (choice) {
                std::lock_guard<std::mutex> lock(madeMutex);
                workerCounts.push_back(std::make_unique<std::vector<uint64_t>>());
                mine = workerCounts.back().get();
             }
             return std::make_unique<AxialScratch>(shared, choice, mine);
          };
          const auto work = [&](size_t first, size_t last, AxialScratch& s, double* weightBlock) {
             for (size_t i = first; i < last; i++) {
                float* record = results.record(i);
                if (local && !simple) {
                   double control = -1.0, controllability = -1.0;
                   localMeasures(graph, static_cast<int>(i), s, control, controllability);
                   record[controlAt] = static_cast<float>(control);
                   record[controlAt + 1] = static_cast<float>(controllability);
                }
                RandomDraws mine = choice ? draws[i] : RandomDraws();
                origins.run(i, s, mine, record, weightBlock);
                results.finish(i);
             }
          };
          if (choice && ask.weighted) {
             using Block = std::vector<double>;
             forEachTaskInOrder<AxialScratch, Block>(
                 run, n, ShapeGraphRun::linesPerTask, 2, makeScratch,
                 [&] { return std::make_unique<Block>(weightTotals.size(), 0.0); },
                 [&](size_t first, size_t last, AxialScratch& s, Block& block) { work(first, last, s, block.data()); },
                 [&](size_t, size_t, Block& block) {
                    for (size_t k = 0; k < block.size(); k++) {
                       weightTotals[k] += block[k];
                       block[k] = 0.0;
                    }
                 });
          }
          else {
             run.forEachTask<AxialScratch>(n, ShapeGraphRun::linesPerTask, makeScratch,
                                           [&](size_t first, size_t last, AxialScratch& s) {
                                              work(first, last, s, nullptr);
                                           });
          }
          for (const auto& part : workerCounts) {
             for (size_t k = 0; k < part->size(); k++) {
                counts[k] += (*part)[k];
             }
          }
       },
       [&](bool) { results.writeFinished(attributes); });

   // Choice over every origin: a radius counts what its narrower radii
   // found too.
   if (choice) {
      for (size_t i = 0; i < n; i++) {
         float* record = results.record(i);
         const size_t at = static_cast<size_t>(searchGraph.searchOf(i)) * slotCount;
         double c = 0.0, cw = 0.0;
         for (size_t s = 0; s < slotCount; s++) {
            float* group = record + s * MEASURE_COUNT;
            c += static_cast<double>(counts[at + s]);
            if (ask.weighted) {
               cw += weightTotals[at + s];
            }
            const double count = group[NODE_COUNT];
            if (count > 2.0) {
               group[CHOICE] = static_cast<float>(c);
               group[CHOICE_NORM] = static_cast<float>(orNoValue(2.0 * c / ((count - 1.0) * (count - 2.0))));
               if (ask.weighted) {
                  const double total = group[TOTAL_WEIGHT];
                  group[CHOICE_WEIGHTED] = static_cast<float>(orNoValue(cw));
                  group[CHOICE_WEIGHTED_NORM] =
                      static_cast<float>(total == 0.0 ? -1.0 : orNoValue(2.0 * cw / (total * total)));
               }
            }
            else {
               for (Measure m : {CHOICE, CHOICE_NORM, CHOICE_WEIGHTED, CHOICE_WEIGHTED_NORM}) {
                  group[m] = -1.0f;
               }
            }
         }
      }
   }
   results.writeAll(attributes);

   displayedAttribute = -1;
   setDisplayedAttribute(results.column((slotCount - 1) * MEASURE_COUNT + INTEGRATION_HH));
   return true;
}
