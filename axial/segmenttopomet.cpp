#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "axial/searchgraph.h"
#include "axial/segmentwalk.h"
#include "axial/shapegraph.h"
#include "axial/shapegraphrun.h"

namespace {

constexpr uint32_t unseen = std::numeric_limits<uint32_t>::max();

// One segment's share of an origin's choice: the routes to the origin's
// destinations that pass through it, and their weight.
struct ChoicePart
{
   int segment;
   int count;
   double weighted;
};

// The bucket ring of the search: segments (by search number) taken from
// the back of a bucket, a bit per bucket saying whether it holds any, so
// that the buckets passed on the way to the next entry are counted at once
// rather than looked into one by one.
class TopoMetRing
{
public:
   // size is a power of 2.
   explicit TopoMetRing(int size)
       : m_buckets(static_cast<size_t>(size)), m_full((static_cast<size_t>(size) + 63) / 64, 0),
         m_mask(static_cast<size_t>(size) - 1)
   {
   }

   bool empty() const { return m_queued == 0; }
   uint32_t step() const { return m_step; }

   // The ring is empty at the end of every search.
   void restart()
   {
      m_current = 0;
      m_step = 0;
   }
   void push(int offset, uint32_t segment)
   {
      const size_t at = (m_current + static_cast<size_t>(offset)) & m_mask;
      m_buckets[at].push_back(segment);
      m_full[at / 64] |= uint64_t{1} << (at % 64);
      m_queued++;
   }
   // The last entry of the next bucket that holds one, the buckets passed
   // counted as steps.
   uint32_t takeNext()
   {
      if (m_buckets[m_current].empty()) {
         const size_t next = nextFull();
         m_step += static_cast<uint32_t>((next + m_buckets.size() - m_current) & m_mask);
         m_current = next;
      }
      std::vector<uint32_t>& bucket = m_buckets[m_current];
      const uint32_t segment = bucket.back();
      bucket.pop_back();
      if (bucket.empty()) {
         m_full[m_current / 64] &= ~(uint64_t{1} << (m_current % 64));
      }
      m_queued--;
      return segment;
   }

private:
   // The first bucket after the current one, going round, that holds an
   // entry; there is one.
   size_t nextFull() const
   {
      const size_t words = m_full.size();
      size_t word = m_current / 64;
      uint64_t bits = m_full[word] & (~uint64_t{0} << (m_current % 64));
      for (size_t k = 0; k <= words; k++) {
         if (bits != 0) {
            return word * 64 + static_cast<size_t>(__builtin_ctzll(bits));
         }
         word = (word + 1) % words;
         bits = m_full[word];
      }
      return m_current;
   }

   std::vector<std::vector<uint32_t>> m_buckets;
   std::vector<uint64_t> m_full;
   size_t m_mask;
   size_t m_current = 0;
   uint32_t m_step = 0;
   size_t m_queued = 0;
};

// What a search keeps of a segment (by search number), side by side so
// that a neighbour's depth, its route record and its share of the choice
// cost one look into memory: its depth (unseen until reached in the
// current search, and unseen again after it), its route record, rewritten
// whenever it is reached, and the routes of this origin's choice through
// it, and their weight.
struct TopoMetState
{
   double distance = 0.0;
   double weighted = 0.0;
   uint32_t depth = unseen;
   int32_t previous = -1;
   int32_t count = 0;
   bool done = false;
};

// What the search reads of a segment (by search number): its length, its
// axial line, its bucket offset in metric mode and its own number.
struct SegmentFacts
{
   float length;
   int32_t axialRef;
   int32_t offset;
   int32_t segment;
};

struct TopoMetScratch
{
   std::vector<TopoMetState> state;
   TopoMetRing ring;
   // The segments reached in this search, the origin first.
   std::vector<uint32_t> reached;

   TopoMetScratch(int segments, int ringSize) : state(static_cast<size_t>(segments)), ring(ringSize) {}
};

// What one origin found: the values of its row and its share of the choice.
struct OriginSums
{
   double segments = 0.0;
   double steps = 0.0;
   double distances = 0.0;
   double lengths = 0.0;
   double weightedDepths = 0.0;
};

} // namespace

bool ShapeGraph::computeTopoMetMeasures(Communicator* comm, int mode, double radius, bool selectedOnly)
{
   const bool metric = mode == 1;
   const int segments = std::min(getShapeCount(), attributes.getRowCount());
   std::vector<int> origins;
   for (int i = 0; i < segments; i++) {
      if (!selectedOnly || attributes.getRow(i).selected) {
         origins.push_back(i);
      }
   }
   AnalysisRun run(comm);
   run.begin(selectedOnly ? static_cast<int>(selection.size()) : static_cast<int>(connectors.size()));
   const SegmentLengths lengths(*this, segments);

   const pstring prefix = metric ? "Metric " : "Topological ";
   const pstring suffix = radius == -1.0 ? pstring() : pstring(radius, " R%.f metric");
   const pstring choiceName = prefix + "Choice" + suffix;
   const pstring weightedChoiceName = prefix + "Choice [SLW]" + suffix;
   if (!selectedOnly) {
      attributes.insertColumn(choiceName);
      attributes.insertColumn(weightedChoiceName);
   }
   OriginResults<5> results;
   results.insertColumns(attributes,
                         {prefix + "Mean Depth" + suffix, prefix + "Mean Depth [SLW]" + suffix,
                          prefix + "Total Depth" + suffix, prefix + "Total Nodes" + suffix,
                          prefix + "Total Length" + suffix},
                         {true, true, true, true, true});
   for (int origin : origins) {
      results.addOrigin(origin);
   }
   results.prepare();

   std::vector<double> choice;
   std::vector<double> weightedChoice;
   if (!selectedOnly) {
      choice.assign(static_cast<size_t>(segments), 0.0);
      weightedChoice.assign(static_cast<size_t>(segments), 0.0);
   }
   const int ringSize = metric ? metricRingSize : topologicalRingSize;

   const size_t bytes = static_cast<size_t>(segments) * (sizeof(TopoMetState) + sizeof(SegmentFacts) + 4) *
                        static_cast<size_t>(run.threads());
   AnalysisRun::guard(
       bytes,
       [&] {
          const SearchGraph graph(*this, segments);
          std::vector<SegmentFacts> facts(static_cast<size_t>(segments));
          for (int i = 0; i < segments; i++) {
             const size_t at = static_cast<size_t>(i);
             facts[static_cast<size_t>(graph.inner(i))] = {lengths.length[at], lengths.axialRef[at],
                                                            lengths.metricOffset(i), i};
          }
          // An origin's search is short and its share small, so many shares
          // may wait for their turn to be merged: enough that a thread the
          // system puts aside for a few milliseconds holds up no other.
          forEachTaskInOrder<TopoMetScratch, std::vector<ChoicePart>>(
              run, origins.size(), 1, radius == -1.0 ? 2 : 256, [&] { return std::make_unique<TopoMetScratch>(segments, ringSize); },
              [] { return std::make_unique<std::vector<ChoicePart>>(); },
              [&](size_t k, size_t, TopoMetScratch& s, std::vector<ChoicePart>& part) {
                 // Plain copies, which the writes of the search cannot be
                 // taken to change.
                 const int v = origins[k];
                 const double limit = radius;
                 const bool choose = !selectedOnly;
                 const bool byDistance = metric;
                 const uint32_t origin = static_cast<uint32_t>(graph.inner(v));
                 const float originLength = facts[origin].length;
                 s.ring.restart();
                 TopoMetState& start = s.state[origin];
                 start.distance = originLength * 0.5;
                 start.previous = -1;
                 start.done = false;
                 s.reached.push_back(origin);
                 s.ring.push(0, origin);
                 OriginSums sums;
                 while (!s.ring.empty()) {
                    const uint32_t x = s.ring.takeNext();
                    const uint32_t step = s.ring.step();
                    TopoMetState& here = s.state[x];
                    if (here.done) {
                       continue;
                    }
                    here.done = true;
                    const SegmentFacts& from = facts[x];
                    const float lengthX = from.length;
                    const double middle = here.distance - lengthX * 0.5;
                    sums.steps += step;
                    sums.distances += middle;
                    sums.lengths += lengthX;
                    sums.weightedDepths += byDistance ? middle * lengthX : static_cast<double>(step) * lengthX;
                    sums.segments += 1.0;
                    const double reachedFrom = here.distance;
                    graph.forEachNeighbour(x, [&](uint32_t u) {
                       TopoMetState& route = s.state[u];
                       if (route.depth <= step || u == origin) {
                          return;
                       }
                       const bool seen = route.depth != unseen;
                       if (!seen) {
                          s.reached.push_back(u);
                       }
                       const SegmentFacts& to = facts[u];
                       route.distance = reachedFrom + to.length;
                       route.previous = static_cast<int32_t>(x);
                       route.done = false;
                       route.depth = step;
                       if (limit == -1.0 || limit > route.distance) {
                          if (byDistance) {
                             s.ring.push(to.offset, u);
                          } else if (to.axialRef == from.axialRef) {
                             s.ring.push(0, u);
                          } else {
                             s.ring.push(1, u);
                             route.depth = step + 1;
                          }
                       }
                       if (choose && !seen && to.segment > v) {
                          const double weight = static_cast<double>(to.length) * originLength;
                          for (int32_t n = static_cast<int32_t>(u); n != -1; n = s.state[static_cast<size_t>(n)].previous) {
                             TopoMetState& through = s.state[static_cast<size_t>(n)];
                             through.count += 1;
                             through.weighted += weight;
                          }
                       }
                    });
                 }
                 OriginResults<5>::Values& values = results[k];
                 const double depth = metric ? sums.distances : sums.steps;
                 const double slwBase = sums.lengths - originLength;
                 const bool alone = sums.segments <= 1.0;
                 values[0] = alone ? -1.0 : depth / (sums.segments - 1.0);
                 values[1] = alone || slwBase == 0.0 ? -1.0 : sums.weightedDepths / slwBase;
                 values[2] = depth;
                 values[3] = sums.segments;
                 values[4] = sums.lengths;
                 results.finish(k);
                 // The origin's share of the choice, and the search's marks
                 // wiped for the next.
                 part.clear();
                 for (uint32_t n : s.reached) {
                    TopoMetState& t = s.state[n];
                    if (t.count != 0) {
                       part.push_back({facts[n].segment, t.count, t.weighted});
                    }
                    t.count = 0;
                    t.weighted = 0.0;
                    t.depth = unseen;
                 }
                 s.reached.clear();
              },
              [&](size_t, size_t, const std::vector<ChoicePart>& part) {
                 for (const ChoicePart& p : part) {
                    choice[static_cast<size_t>(p.segment)] += p.count;
                    weightedChoice[static_cast<size_t>(p.segment)] += p.weighted;
                 }
              });
       },
       [&](bool) { results.writeFinished(attributes); });
   results.writeAll(attributes);
   if (!selectedOnly) {
      const int choiceColumn = attributes.getColumnIndex(choiceName);
      const int weightedColumn = attributes.getColumnIndex(weightedChoiceName);
      for (int i = 0; i < segments; i++) {
         attributes.setValue(i, choiceColumn, static_cast<float>(choice[static_cast<size_t>(i)]));
         attributes.setValue(i, weightedColumn, static_cast<float>(weightedChoice[static_cast<size_t>(i)]));
      }
      setDisplayedAttribute(choiceColumn);
   } else {
      setDisplayedAttribute(results.column(0));
   }
   return true;
}
