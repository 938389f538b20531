#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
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

// What the workers share, read-only.
struct AxialShared
{
   const LineGraph& graph;
   const AxialRequest& ask;
   const pvector<int>& radii;
   const std::vector<double>& weights;
   // With choice: where each origin's draws start.
   const std::vector<RandomDraws>* draws = nullptr;
};

// One worker's storage, reused for all its origins.
struct AxialScratch
{
   explicit AxialScratch(const AxialShared& shared)
   {
      const size_t n = static_cast<size_t>(shared.graph.lines());
      const size_t slots = shared.radii.size();
      mark.assign(n, 0);
      order.resize(n);
      if (shared.ask.choice) {
         parent.resize(n);
         below.resize(n * slots);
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

   uint32_t stamp = 0;
   std::vector<uint32_t> mark;
   // The lines in the order found: each depth's lines follow those of the
   // depth before, so the frontiers are consecutive stretches of it.
   std::vector<int32_t> order;
   std::vector<int32_t> parent;
   // Per line and radius: lines found below it, and their weight products.
   std::vector<uint32_t> below;
   std::vector<double> weightBelow;
   // Where each radius's lines end in `order`.
   std::vector<size_t> slotEnds;
   RemainingPositions remaining;
   std::vector<uint32_t> picks;
   SearchState state;
};

// What a task's origins add to the choice of every line: width values per
// line, added into the totals in task order.
using ChoiceBlock = std::vector<double>;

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

// The search from origin i that serves every radius in turn. With choice
// the next line of a frontier is drawn at random (position = draw mod the
// lines left in it, the frontier in the order found), otherwise the last
// is taken. measure(s) is called where the search pauses for radius s.
// Returns the lines taken out of a frontier, one draw each with choice.
template <class Measure>
uint64_t search(const AxialShared& sh, int i, AxialScratch& s, bool choice, RandomDraws& draws, Measure&& measure)
{
   const LineGraph& graph = sh.graph;
   const bool weighted = sh.ask.weighted;
   const size_t slots = sh.radii.size();
   const uint32_t m = s.nextMark();
   SearchState& st = s.state;
   st.nodeCount = 1;
   st.totalDepth = 0;
   st.depth = 1;
   st.levels.assign(1, 0);
   st.totalWeight = weighted ? sh.weights[static_cast<size_t>(i)] : 0.0;
   st.weightedDepth = 0.0;
   s.mark[static_cast<size_t>(i)] = m;
   s.order[0] = i;
   if (choice) {
      s.parent[static_cast<size_t>(i)] = -1;
   }
   s.slotEnds.assign(slots, 1);
   size_t levelBegin = 0, levelEnd = 1, found = 1;
   uint64_t taken = 0;
   size_t slot = 0;
   double depth = 1.0;
   // The weight sums run in locals, in the order the lines are found; the
   // counts follow from the lines a frontier found.
   double totalWeight = st.totalWeight;
   double weightedDepth = st.weightedDepth;
   uint32_t* const mark = s.mark.data();
   int32_t* const order = s.order.data();
   int32_t* const parent = choice ? s.parent.data() : nullptr;

   auto expand = [&](int32_t from) {
      for (int32_t j : graph.connections(from)) {
         if (mark[j] == m) {
            continue;
         }
         mark[j] = m;
         order[found++] = j;
         if (choice) {
            parent[j] = from;
         }
         if (weighted) {
            const double w = sh.weights[static_cast<size_t>(j)];
            totalWeight += w;
            weightedDepth += depth * w;
         }
      }
   };

   for (; slot < slots; slot++) {
      const int r = sh.radii[slot];
      while (levelBegin < levelEnd) {
         const uint32_t n = static_cast<uint32_t>(levelEnd - levelBegin);
         if (choice) {
            if (n == 1) {
               draws.next();
               expand(s.order[levelBegin]);
            }
            else {
               // The draws of the frontier first: they do not depend on
               // what is found, and apart the divisions overlap.
               s.picks.resize(n);
               for (uint32_t t = 0; t < n; t++) {
                  s.picks[t] = draws.next() % (n - t);
               }
               s.remaining.reset(n);
               for (uint32_t t = 0; t < n; t++) {
                  expand(s.order[levelBegin + s.remaining.take(s.picks[t])]);
               }
            }
         }
         else {
            for (size_t p = levelEnd; p > levelBegin; p--) {
               expand(s.order[p - 1]);
            }
         }
         const int64_t reached = static_cast<int64_t>(found - levelEnd);
         st.nodeCount += reached;
         st.totalDepth += st.depth * reached;
         st.levels.back() += reached;
         st.totalWeight = totalWeight;
         st.weightedDepth = weightedDepth;
         taken += n;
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
   return taken;
}

double& at(ChoiceBlock& block, size_t width, size_t line, size_t k)
{
   return block[line * width + k];
}

// Adds what origin i's search gives the choice of every line into the
// task's block: a line found at depth 2 or more adds 1 (and the product of
// its weight with the origin's) to every line between it and the origin,
// in the radius where it was found. Walked from the deepest line up, each
// line handing what lies below it to its parent.
void addChoice(const AxialShared& sh, int i, AxialScratch& s, ChoiceBlock& block, size_t width)
{
   const size_t slots = sh.radii.size();
   const bool weighted = sh.ask.weighted;
   const double w0 = weighted ? sh.weights[static_cast<size_t>(i)] : 0.0;
   const size_t found = s.slotEnds[slots - 1];
   for (size_t idx = 1; idx < found; idx++) {
      const size_t j = static_cast<size_t>(s.order[idx]);
      std::fill_n(s.below.begin() + static_cast<std::ptrdiff_t>(j * slots), slots, 0u);
      if (weighted) {
         std::fill_n(s.weightBelow.begin() + static_cast<std::ptrdiff_t>(j * slots), slots, 0.0);
      }
   }
   size_t slot = slots - 1;
   for (size_t idx = found - 1; idx >= 1; idx--) {
      while (slot > 0 && idx < s.slotEnds[slot - 1]) {
         slot--;
      }
      const size_t j = static_cast<size_t>(s.order[idx]);
      const int32_t parent = s.parent[j];
      const uint32_t* mine = &s.below[j * slots];
      if (parent != i) {
         uint32_t* up = &s.below[static_cast<size_t>(parent) * slots];
         for (size_t t = 0; t < slots; t++) {
            up[t] += mine[t];
         }
         up[slot] += 1;
      }
      for (size_t t = 0; t < slots; t++) {
         at(block, width, j, t) += mine[t];
      }
      if (weighted) {
         const double* wmine = &s.weightBelow[j * slots];
         if (parent != i) {
            const double b = w0 * sh.weights[j];
            double* wup = &s.weightBelow[static_cast<size_t>(parent) * slots];
            for (size_t t = 0; t < slots; t++) {
               wup[t] += wmine[t];
            }
            wup[slot] += b;
            at(block, width, static_cast<size_t>(i), slots + slot) += b * 0.5;
            at(block, width, j, slots + slot) += b * 0.5;
         }
         for (size_t t = 0; t < slots; t++) {
            at(block, width, j, slots + t) += wmine[t];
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
      std::vector<int32_t> stack;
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
   AxialRequest plain = sh.ask;
   plain.choice = false;
   plain.weighted = false;
   const AxialShared counting{sh.graph, plain, sh.radii, sh.weights, nullptr};
   run.forEachTask<AxialScratch>(
       static_cast<size_t>(n), ShapeGraphRun::linesPerTask, [&] { return std::make_unique<AxialScratch>(counting); },
       [&](size_t first, size_t last, AxialScratch& s) {
          for (size_t i = first; i < last; i++) {
             RandomDraws none;
             counts[i] = search(counting, static_cast<int>(i), s, false, none, [](size_t) {});
          }
       });
   return counts;
}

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

   std::vector<double> weights;
   pstring weightName;
   if (ask.weighted) {
      weightName = attributes.getColumnName(weightColumn);
      weights.resize(n);
      for (size_t i = 0; i < n; i++) {
         weights[i] = attributes.getValue(static_cast<int>(i), weightColumn);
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

   const AxialShared shared{graph, ask, slots, weights, nullptr};
   const size_t choiceWidth = choice ? slotCount * (ask.weighted ? 2 : 1) : 0;
   const size_t bytes = n + (choice ? n * slotCount * 16 : 0);
   std::vector<double> totals;
   std::vector<RandomDraws> draws;

   AnalysisRun::guard(
       bytes,
       [&] {
          results.prepare(n);
          AxialShared work = shared;
          if (choice) {
             totals.assign(n * choiceWidth, 0.0);
             // Every draw of the run is taken from stream 0 at once, and
             // each origin starts where a one-thread run would have reached.
             const std::vector<uint64_t> counts = drawsPerOrigin(shared, run);
             uint64_t total = 0;
             for (uint64_t c : counts) {
                total += c;
             }
             const RandomDraws all = reserveRandom(0, total);
             draws.assign(n, all);
             uint64_t before = 0;
             for (size_t i = 0; i < n; i++) {
                draws[i].skip(before);
                before += counts[i];
             }
             work.draws = &draws;
          }
          forEachTaskInOrder<AxialScratch, ChoiceBlock>(
              run, n, ShapeGraphRun::linesPerTask, 2, [&] { return std::make_unique<AxialScratch>(work); },
              [&] { return std::make_unique<ChoiceBlock>(totals.size(), 0.0); },
              [&](size_t first, size_t last, AxialScratch& s, ChoiceBlock& block) {
                 for (size_t i = first; i < last; i++) {
                    float* record = results.record(i);
                    if (local && !simple) {
                       double control = -1.0, controllability = -1.0;
                       localMeasures(graph, static_cast<int>(i), s, control, controllability);
                       record[controlAt] = static_cast<float>(control);
                       record[controlAt + 1] = static_cast<float>(controllability);
                    }
                    RandomDraws mine = choice ? draws[i] : RandomDraws();
                    search(work, static_cast<int>(i), s, choice, mine, [&](size_t slot) {
                       radiusMeasures(s.state, ask, record + slot * MEASURE_COUNT);
                    });
                    if (choice) {
                       addChoice(work, static_cast<int>(i), s, block, choiceWidth);
                    }
                    results.finish(i);
                 }
              },
              [&](size_t, size_t, ChoiceBlock& block) {
                 for (size_t k = 0; k < block.size(); k++) {
                    totals[k] += block[k];
                    block[k] = 0.0;
                 }
              });
       },
       [&](bool) { results.writeFinished(attributes); });

   // Choice over every origin: a radius counts what its narrower radii
   // found too.
   if (choice) {
      for (size_t i = 0; i < n; i++) {
         float* record = results.record(i);
         double c = 0.0, cw = 0.0;
         for (size_t s = 0; s < slotCount; s++) {
            float* group = record + s * MEASURE_COUNT;
            c += totals[i * choiceWidth + s];
            if (ask.weighted) {
               cw += totals[i * choiceWidth + slotCount + s];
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
