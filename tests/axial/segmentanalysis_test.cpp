/*
 * Runs the angular, topological, metric and step depth analyses on small hand-made maps with
 * worked-out answers, and on generated street maps whose answers come from plain searches written
 * here. SortedAngularQueue serves twice: as the queue of literalAngular and as the reference for
 * the order in which AngularQueue gives out its entries. Results are read back from the attribute
 * columns by name, so the radius suffix is part of what is checked. The thread count and the
 * progress clock are settings outside the map; tests that change them put them back after the run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <limits>
#include <string>
#include <vector>

#include "axial/angularqueue.h"
#include "axial/radiustext.h"
#include "axial/shapegraphrun.h"
#include "axial_test_helpers.h"
#include "segment_test_maps.h"
#include "foundation/parallelfor.h"
#include "foundation/progresstimer.h"
#include "foundation/randomstreams.h"

using namespace axialtest;
using namespace segmenttest;


TEST(RadiusText, NumbersAndSuffixesByTypeAndSize)
{
   // Type 0 cuts the radius to a whole number of steps, so 2.9 gives R2. For the other types the
   // size sets the decimals: above 100 none (100.4 gives 100), from 0.1 up to and including 100
   // two, and four for 0.05. An unlimited radius, -1, has no suffix whatever the type, and type 7
   // is written like type 2.
   struct Case
   {
      int type;
      double radius;
      const char* suffix;
   } cases[] = {
       {1, -1.0, ""},           {0, -1.0, ""},           {2, -1.0, ""},
       {0, 3.0, " R3 step"},    {0, 2.9, " R2 step"},    {1, 1200.0, " R1200 metric"},
       {1, 50.0, " R50.00 metric"}, {1, 100.4, " R100 metric"}, {1, 100.0, " R100.00 metric"},
       {2, 0.5, " R0.50"},      {2, 0.1, " R0.10"},      {2, 0.05, " R0.0500"},
       {7, 1.0, " R1.00"},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.radius));
      EXPECT_EQ(str(radiusSuffix(c.type, c.radius)), c.suffix);
   }
   EXPECT_EQ(str(radiusNumberText(1200.4)), "1200");
   // Converting a double that is not a number or is too large to an int is undefined in C++, so
   // both cases need a fixed answer: 0 for the first and the largest int for the second.
   EXPECT_EQ(str(radiusSuffix(0, std::nan(""))), " R0 step");
   EXPECT_EQ(str(radiusSuffix(0, 1e300)), " R2147483647 step");
}

TEST(SegmentAngular, OnlySegmentMapsAreAnalysed)
{
   ShapeGraph axial("axial", MAP_AXIAL);
   fillLineMap(axial, {Line(Point2f(0, 5), Point2f(10, 5)), Line(Point2f(5, 0), Point2f(5, 10))});
   // Counted before the call, so that a refused map can be shown to have gained no column.
   const int columns = axial.attributes.getColumnCount();
   EXPECT_FALSE(axial.computeAngularMeasures(nullptr, radii({-1.0})));
   EXPECT_EQ(axial.attributes.getColumnCount(), columns);
}

TEST(SegmentAngular, StraightPairAndLoneSegmentAtEveryRadius)
{
   ShapeGraph map("s", MAP_SEGMENT);
   // Segments 0 and 1 run straight into each other and segment 2 has no link. The pair therefore
   // has a count of 2 with depth 0 even at radius 0, which shows that a depth equal to the radius
   // is still inside it.
   handMap(map, {{3, 0}, {4, 0}, {5, 1}}, joined(0, 1, 0.0f));
   ASSERT_TRUE(map.computeAngularMeasures(nullptr, radii({0.0, 1.0, -1.0})));
   for (const char* suffix : {" R0.0000", " R1.00", ""}) {
      SCOPED_TRACE(suffix);
      const std::string s = suffix;
      for (int i = 0; i < 2; i++) {
         EXPECT_EQ(value(map, i, ("Angular Node Count" + s).c_str()), 2.0f);
         EXPECT_EQ(value(map, i, ("Angular Total Depth" + s).c_str()), 0.0f);
         EXPECT_EQ(value(map, i, ("Angular Mean Depth" + s).c_str()), 0.0f);
      }
      // A segment that reaches nothing still counts itself. Its total and mean are -1, which keeps
      // it apart from the pair above, whose depths are a true 0.
      EXPECT_EQ(value(map, 2, ("Angular Node Count" + s).c_str()), 1.0f);
      EXPECT_EQ(value(map, 2, ("Angular Total Depth" + s).c_str()), -1.0f);
      EXPECT_EQ(value(map, 2, ("Angular Mean Depth" + s).c_str()), -1.0f);
   }
   EXPECT_EQ(map.displayedAttribute, map.attributes.getColumnIndex("Angular Mean Depth"));
}

TEST(SegmentAngular, RadiusListIsSortedUniqueWithUnlimitedLast)
{
   ShapeGraph map("s", MAP_SEGMENT);
   handMap(map, {{1, 0}, {1, 1}}, joined(0, 1, 1.0f));
   const int columns = map.attributes.getColumnCount();
   // The list has a repeat and the unlimited radius in the middle; as a set it is {0.5, 1.0, -1}.
   ASSERT_TRUE(map.computeAngularMeasures(nullptr, radii({1.0, 0.5, -1.0, 1.0})));
   // Three radii, three columns each.
   EXPECT_EQ(map.attributes.getColumnCount(), columns + 9);
   struct Case
   {
      const char* suffix;
      // The single turn is 1.0. Radius 0.5 leaves the origin alone, so count 1 and no depth;
      // radius 1.0 takes the neighbour in, for a total of 1 and a mean of 1 / (2 - 1) = 1. The
      // unlimited radius adds nothing more.
      float count, total, mean;
   } cases[] = {{" R0.50", 1, -1, -1}, {" R1.00", 2, 1, 1}, {"", 2, 1, 1}};
   for (const Case& c : cases) {
      SCOPED_TRACE(c.suffix);
      const std::string s = c.suffix;
      EXPECT_EQ(value(map, 0, ("Angular Node Count" + s).c_str()), c.count);
      EXPECT_EQ(value(map, 0, ("Angular Total Depth" + s).c_str()), c.total);
      EXPECT_EQ(value(map, 0, ("Angular Mean Depth" + s).c_str()), c.mean);
   }
   // The display shows the unlimited radius, the last of the set.
   EXPECT_EQ(map.displayedAttribute, map.attributes.getColumnIndex("Angular Mean Depth"));
}

TEST(SegmentAngular, PlusOfFourArms)
{
   ShapeGraph seg("segments", MAP_SEGMENT);
   plusMap(seg);
   ASSERT_EQ(seg.getShapeCount(), 4);
   ASSERT_TRUE(seg.computeAngularMeasures(nullptr, radii({-1.0})));
   for (int i = 0; i < 4; i++) {
      SCOPED_TRACE(i);
      EXPECT_EQ(value(seg, i, "Angular Node Count"), 4.0f);
      // From any arm the opposite one is straight on at 0 and the two side arms are a right angle
      // away at 1 each: total 2, mean 2 / 3.
      EXPECT_EQ(value(seg, i, "Angular Total Depth"), 2.0f);
      EXPECT_NEAR(value(seg, i, "Angular Mean Depth"), 0.6667f, 1e-4f);
   }
}

TEST(SegmentAngular, LeastRouteCountsOnceAndDirectionsAreKept)
{
   // 0 reaches 1 straight away at a right angle and through 2 at 1.5.
   ShapeGraph triangle("s", MAP_SEGMENT);
   // Segment 2 is settled at 0.5 and segment 1 at 1.0 by its direct link, which gives the total of
   // 1.5. The second route to 1, at 0.5 + 1.0 = 1.5, comes later and must add neither a count nor
   // a depth.
   handMap(triangle, {{1, 0}, {1, 1}, {1, 2}},
           concat({joined(0, 1, 1.0f), joined(0, 2, 0.5f), joined(2, 1, 1.0f)}));
   ASSERT_TRUE(triangle.computeAngularMeasures(nullptr, radii({-1.0})));
   EXPECT_EQ(value(triangle, 0, "Angular Node Count"), 3.0f);
   EXPECT_EQ(value(triangle, 0, "Angular Total Depth"), 1.5f);

   // Reached through its back end, segment 1 goes on through its forward
   // links only: 2 hangs off its back end and is never reached from 0.
   ShapeGraph directed("s", MAP_SEGMENT);
   // These links are written out one by one rather than with joined, because they must have no
   // return link. The link 0 to 1 carries direction 1, so only the forward link of 1 is followed,
   // reaching 3 at 0.5: the count is 0, 1 and 3.
   handMap(directed, {{1, 0}, {1, 0}, {1, 0}, {1, 0}},
           {{0, true, 1, 1, 0.0f}, {1, false, 2, 1, 0.0f}, {1, true, 3, 1, 0.5f}});
   ASSERT_TRUE(directed.computeAngularMeasures(nullptr, radii({-1.0})));
   EXPECT_EQ(value(directed, 0, "Angular Node Count"), 3.0f);
   EXPECT_EQ(value(directed, 0, "Angular Total Depth"), 0.5f);
   // The origin walks both ways: 1 reaches 2 and 3.
   EXPECT_EQ(value(directed, 1, "Angular Node Count"), 3.0f);
}

TEST(SegmentAngular, NarrowRadiusNeverEntersDeeperSegments)
{
   ShapeGraph map("s", MAP_SEGMENT);
   // From 0, segment 2 lies at 0.25 + 0.5 = 0.75 and is outside radius 0.5. From 2, segment 1 lies
   // at exactly 0.5 and is inside. From 1 both neighbours are inside, and their total of 0.75 may
   // exceed the radius, which limits single depths and not their sum.
   handMap(map, {{1, 0}, {1, 1}, {1, 2}}, concat({joined(0, 1, 0.25f), joined(1, 2, 0.5f)}));
   ASSERT_TRUE(map.computeAngularMeasures(nullptr, radii({0.5})));
   EXPECT_EQ(value(map, 0, "Angular Node Count R0.50"), 2.0f);
   EXPECT_EQ(value(map, 0, "Angular Total Depth R0.50"), 0.25f);
   EXPECT_EQ(value(map, 2, "Angular Node Count R0.50"), 2.0f);
   EXPECT_EQ(value(map, 1, "Angular Node Count R0.50"), 3.0f);
   EXPECT_EQ(value(map, 1, "Angular Total Depth R0.50"), 0.75f);
}

TEST(SegmentAngular, BadTurnsAreClampedIntoAQuarterTurnRange)
{
   // A negative turn counts as straight on, one that is not a number as a
   // full reversal, so depths never fall.
   ShapeGraph map("s", MAP_SEGMENT);
   const float nan = std::numeric_limits<float>::quiet_NaN();
   // The turn of -3 becomes 0 and the one that is not a number becomes 2. From 0 the depths are 0
   // and 2, total 2; from 2 they are 2 and 2, total 4.
   handMap(map, {{1, 0}, {1, 1}, {1, 2}}, concat({joined(0, 1, -3.0f), joined(1, 2, nan)}));
   ASSERT_TRUE(map.computeAngularMeasures(nullptr, radii({-1.0})));
   EXPECT_EQ(value(map, 0, "Angular Node Count"), 3.0f);
   EXPECT_EQ(value(map, 0, "Angular Total Depth"), 2.0f);
   EXPECT_EQ(value(map, 2, "Angular Total Depth"), 4.0f);
}

TEST(SegmentAngular, LinksToMissingSegmentsAreIgnored)
{
   ShapeGraph map("s", MAP_SEGMENT);
   // Indices 7 and -2 both lie outside a map of two segments. Their turns are 0, so if they were
   // followed they would be taken before the real neighbour at 1.0 and raise the count above 2.
   handMap(map, {{1, 0}, {1, 1}}, concat({joined(0, 1, 1.0f), {{0, true, 7, 1, 0.0f}, {1, false, -2, 1, 0.0f}}}));
   ASSERT_TRUE(map.computeAngularMeasures(nullptr, radii({-1.0})));
   EXPECT_EQ(value(map, 0, "Angular Node Count"), 2.0f);
   EXPECT_EQ(value(map, 1, "Angular Node Count"), 2.0f);
}

namespace {

// The least-angle search's queue as one sorted vector: an entry goes in
// after the entries of an equal key that a halving search meets.
class SortedAngularQueue
{
public:
   bool empty() const { return m_entries.empty(); }
   // Takes the entry of least key. The queue must not be empty; erasing the first element moves
   // all the others up, which is slow but keeps the order plain to see.
   AngularEntry takeFront()
   {
      const AngularEntry e = m_entries.front();
      m_entries.erase(m_entries.begin());
      return e;
   }
   void insert(const AngularEntry& entry)
   {
      const int64_t count = static_cast<int64_t>(m_entries.size());
      // Only a key strictly above the last one is appended outright. An equal key has to go
      // through the search below, because its place among its equals depends on which of them is
      // probed first.
      if (count == 0 || entry.key > m_entries.back().key) {
         m_entries.push_back(entry);
         return;
      }
      int64_t low = 0;
      int64_t high = count - 1;
      int64_t middle = 0;
      while (low <= high) {
         middle = (low + high) / 2;
         const float key = m_entries[static_cast<size_t>(middle)].key;
         // Stopping at the first equal entry met is what defines the order of ties, and it is not
         // first in, first out. With keys {1, 1, 1} a further 1 probes index 1 and goes in at
         // index 2, ahead of the last entry.
         if (key == entry.key) {
            break;
         }
         if (key < entry.key) {
            low = middle + 1;
         }
         else {
            high = middle - 1;
         }
      }
      // Without a hit, middle is the last index probed and the new entry goes on the proper side
      // of it. For keys {0, 2} and a new 1 the probes are 0 and then 1; the key 2 at index 1 is
      // greater, so the entry goes in at 1.
      const int64_t position = m_entries[static_cast<size_t>(middle)].key > entry.key ? middle : middle + 1;
      m_entries.insert(m_entries.begin() + position, entry);
   }

private:
   std::vector<AngularEntry> m_entries;
};

// The angular analysis as a literal search over the map's own links: the
// sorted-vector queue, a visit per segment, each radius's depths and
// counts, the totals of the narrower radii added in.
struct LiteralAngular
{
   std::vector<std::vector<double>> meanDepth, nodeCount, totalDepth;  // [radius][segment]
};

// Searches from every origin in turn and books each settled segment under the narrowest radius
// that holds it. The set must ascend with -1 last, as radiusSet leaves it, because a slot number
// only moves upwards along a route.
LiteralAngular literalAngular(const ShapeGraph& map, const std::vector<double>& set)
{
   const int n = map.getShapeCount();
   const size_t slots = set.size();
   LiteralAngular out;
   out.meanDepth.assign(slots, std::vector<double>(static_cast<size_t>(n)));
   out.nodeCount = out.meanDepth;
   out.totalDepth = out.meanDepth;
   for (int origin = 0; origin < n; origin++) {
      std::vector<bool> visited(static_cast<size_t>(n), false);
      std::vector<double> totals(slots, 0.0);
      std::vector<int> counts(slots, 0);
      SortedAngularQueue queue;
      // The origin starts with direction 0, which is neither 1 nor -1, so both of its link lists
      // are followed.
      queue.insert({0.0f, origin, 0, 0});
      while (!queue.empty()) {
         const AngularEntry here = queue.takeFront();
         // A segment may be queued by several routes before it is settled. The queue gives them in
         // order of depth, so the first one taken is the least and the rest are dropped here.
         if (visited[static_cast<size_t>(here.segment)]) {
            continue;
         }
         visited[static_cast<size_t>(here.segment)] = true;
         const double depth = here.key;
         totals[static_cast<size_t>(here.slot)] += depth;
         counts[static_cast<size_t>(here.slot)] += 1;
         const Connector& c = map.connectors[static_cast<size_t>(here.segment)];
         const auto follow = [&](const SegmentLinks& links) {
            for (size_t k = 0; k < links.size(); k++) {
               const int to = links[k].key.ref;
               if (to < 0 || to >= n || visited[static_cast<size_t>(to)]) {
                  continue;
               }
               // The clamped turn is never negative, so depths don't fall along a route. The sum
               // is made in double and rounded to float when it is queued as a key.
               const double reached = depth + SegmentGraph::clampedAngle(links[k].value);
               size_t slot = static_cast<size_t>(here.slot);
               // Moves on to the first radius that is at least the depth reached, starting from
               // the slot of the segment before. With {0.5, 1.5, -1} a depth of 1.0 reached from
               // slot 0 goes to slot 1. With {1.0} alone a depth of 1.5 runs off the end and the
               // route is not queued at all.
               while (slot < slots && set[slot] != -1.0 && set[slot] < reached) {
                  slot++;
               }
               if (slot < slots) {
                  queue.insert({static_cast<float>(reached), to, links[k].key.dir, static_cast<int32_t>(slot)});
               }
            }
         };
         // Direction 1 follows forward links alone and -1 back links alone; any other value
         // follows both. The forward links go in first, and that order matters, since it decides
         // the places of entries with equal keys.
         if (here.dir != -1) {
            follow(c.forwardLinks);
         }
         if (here.dir != 1) {
            follow(c.backLinks);
         }
      }
      int count = 0;
      double total = 0.0;
      for (size_t slot = 0; slot < slots; slot++) {
         // A slot holds just the segments that a narrower radius did not, so the running sums give
         // each radius its full count and total. The mean is over the other segments, hence count
         // - 1, and an origin on its own gets -1.
         count += counts[slot];
         total += totals[slot];
         const size_t at = static_cast<size_t>(origin);
         out.meanDepth[slot][at] = count > 1 ? total / (count - 1) : -1.0;
         out.nodeCount[slot][at] = count;
         out.totalDepth[slot][at] = count > 1 ? total : -1.0;
      }
   }
   return out;
}

// Rounds the reference values to the float precision of the columns, so that they can be compared
// for equality without a tolerance.
std::vector<float> asFloats(const std::vector<double>& values)
{
   return std::vector<float>(values.begin(), values.end());
}

} // namespace

TEST(SegmentAngular, QueueTakesRoutesInTheOrderOfASortedVector)
{
   // Keys never below the last one taken and at most two above it, as the
   // search puts them in: few distinct turns give long runs of equal keys.
   struct Case
   {
      const char* name;
      int turns;        // distinct turn sizes in [0, 2]
      // Also sets the odds in the rounds below: with 3, an unstaged round puts a route in three
      // times out of four and takes one out otherwise.
      int putsPerTake;  // about this many routes go in for each taken out
      // The routes go in as a search's visits put them: after each entry
      // taken out, up to twice putsPerTake staged, then put in together.
      bool staged = false;
   } cases[] = {
       {"straight and right turns", 2, 3}, {"five turns", 5, 2}, {"any turn", 0, 4}, {"all straight", 1, 6},
       // As many routes taken as put in: the queue stays short and its
       // front goes round the ring of buckets again and again, while more
       // keys are queued at once than the last few buckets put into hold.
       {"nine turns, front going round", 9, 1}, {"seventeen turns, front going round", 17, 1},
       {"straight and right turns, by visits", 2, 2, true}, {"straight, right and back, by visits", 3, 2, true},
       {"five turns, by visits", 5, 2, true}, {"all straight, by visits", 1, 2, true},
       {"nine turns, front going round, by visits", 9, 1, true},
       {"seventeen turns, front going round, by visits", 17, 1, true},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // A fixed start makes each case repeat the same sequence. The low eight bits of the state
      // are dropped, since the low bits of such a generator have short periods.
      uint32_t state = 77u;
      const auto next = [&](uint32_t below) {
         state = state * 1664525u + 1013904223u;
         return (state >> 8) % below;
      };
      AngularQueue queue;
      SortedAngularQueue sorted;
      // Key of the last entry taken. New keys are built on top of it, which keeps to the rule that
      // nothing goes in below what has already come out.
      float last = 0.0f;
      int id = 0;
      std::vector<int> fromQueue, fromSorted;
      const auto take = [&] {
         // The front entry is copied before it is popped, as its key and segment are still needed
         // afterwards.
         const AngularEntry e = queue.front();
         queue.popFront();
         last = e.key;
         fromQueue.push_back(e.segment);
         fromSorted.push_back(sorted.takeFront().segment);
      };
      // Makes the next entry, with a running number in place of the segment. Zero turns means any
      // turn in [0, 2); one turn is handled apart because the general form divides by turns - 1.
      // Five turns give 0, 0.5, 1, 1.5 and 2.
      const auto route = [&] {
         const float turn = c.turns == 0 ? static_cast<float>(next(1u << 20)) / static_cast<float>(1u << 19)
                            : c.turns == 1 ? 0.0f
                                           : 2.0f * static_cast<float>(next(c.turns)) / (c.turns - 1);
         return AngularEntry{static_cast<float>(static_cast<double>(last) + turn), id++, 1, 0};
      };
      const size_t mostRoutes = 2 * static_cast<size_t>(c.putsPerTake);
      // Room for the most routes that one visit can stage, set before the first staging. The draw
      // below runs from 0 to this number inclusive, so it averages putsPerTake.
      queue.reserveStaged(mostRoutes);
      // A visit takes one and puts in several: fewer rounds keep the
      // plain vector, which moves its entries, as short as otherwise.
      const int rounds = c.staged ? 6000 : 20000;
      for (int round = 0; round < rounds; round++) {
         if (c.staged && !queue.empty()) {
            take();
            const size_t routes = next(static_cast<uint32_t>(mostRoutes + 1));
            AngularQueue::Staging staged = queue.staging();
            for (size_t k = 0; k < routes; k++) {
               const AngularEntry e = route();
               // The staged entries wait until insertStaged, while the plain vector gets them at
               // once in the same order. Putting them in together must therefore give the same
               // order as inserting them one by one.
               staged.stage(e, last);
               sorted.insert(e);
            }
            queue.insertStaged(staged);
         }
         else if (next(static_cast<uint32_t>(c.putsPerTake + 1)) != 0 || queue.empty()) {
            const AngularEntry e = route();
            queue.insert(e);
            sorted.insert(e);
         }
         else {
            take();
         }
      }
      // Empties what is left, so that entries still queued after the last round are compared as
      // well.
      while (!queue.empty()) {
         take();
      }
      EXPECT_TRUE(sorted.empty());
      // Compared by number and not by key: entries of equal key can be told apart only this way,
      // and their order is what the test is about.
      EXPECT_EQ(fromQueue, fromSorted);
   }
}

TEST(SegmentAngular, MatchesTheLiteralSearchOnGridsAndRandomMaps)
{
   struct Case
   {
      const char* name;
      std::function<void(ShapeGraph&)> make;
      std::vector<double> set;
   } cases[] = {
       {"street grid", [](ShapeGraph& m) { streetGrid(m, 7); }, {0.5, 1.5, -1.0}},
       {"random streets", [](ShapeGraph& m) { randomStreets(m, 260, 99u); }, {0.25, 2.0, -1.0}},
       {"random streets, narrow radius only", [](ShapeGraph& m) { randomStreets(m, 140, 5u); }, {1.0}},
       // Right angles only: every depth a whole number, long runs of equal keys.
       {"square grid", [](ShapeGraph& m) { streetGrid(m, 9, false); }, {1.0, 2.5, -1.0}},
       {"more random streets", [](ShapeGraph& m) { randomStreets(m, 380, 123u); }, {-1.0}},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ShapeGraph map("segments", MAP_SEGMENT);
      c.make(map);
      // Guards against a generator that yields next to nothing, where the comparison would pass
      // without testing much.
      ASSERT_GT(map.getShapeCount(), 100);
      // Worked out once from the connectors and used for both thread counts.
      const LiteralAngular want = literalAngular(map, c.set);
      pvector<double> list;
      for (double r : c.set) {
         list.push_back(r);
      }
      for (int threads : {1, 8}) {
         setParallelThreadCount(threads);
         ASSERT_TRUE(map.computeAngularMeasures(nullptr, list));
         setParallelThreadCount(0);
         for (size_t j = 0; j < c.set.size(); j++) {
            // Type 2 gives the angular form of the suffix, such as R0.50, and nothing for the
            // unlimited radius.
            const std::string s = str(radiusSuffix(2, c.set[j]));
            SCOPED_TRACE(s + ", threads " + std::to_string(threads));
            // The values must be equal, not just close. A total is a sum of rounded depths, so
            // ties settled in another order or by another route could show up here.
            EXPECT_EQ(columnOf(map, ("Angular Mean Depth" + s).c_str()), asFloats(want.meanDepth[j]));
            EXPECT_EQ(columnOf(map, ("Angular Node Count" + s).c_str()), asFloats(want.nodeCount[j]));
            EXPECT_EQ(columnOf(map, ("Angular Total Depth" + s).c_str()), asFloats(want.totalDepth[j]));
         }
      }
   }
}

TEST(SegmentTopoMet, ChainOfThreeLines)
{
   // A(2) - B(4) - C(6), each of its own axial line.
   struct Case
   {
      int mode;
      const char* prefix;
      // From A the topological depths are 1 and 2: total 3, mean 3 / 2, and weighted by length (1
      // * 4 + 2 * 6) / (4 + 6) = 16 / 10. Metric depths run between midpoints: 1 + 2 = 3 to B and
      // 1 + 4 + 3 = 8 to C, which gives 11, 5.5 and (3 * 4 + 8 * 6) / 10 = 60 / 10.
      std::vector<float> total, mean, slw;
   } cases[] = {
       // From A: B one change away, C two; metric: midpoints 3 and 8 away.
       {0, "Topological ", {3, 2, 3}, {1.5f, 1, 1.5f}, {16 / 10.0f, 8 / 8.0f, 8 / 6.0f}},
       {1, "Metric ", {11, 8, 13}, {5.5f, 4, 6.5f}, {60 / 10.0f, 36 / 8.0f, 36 / 6.0f}},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.prefix);
      ShapeGraph map("s", MAP_SEGMENT);
      handMap(map, {{2, 0}, {4, 1}, {6, 2}}, concat({joined(0, 1, 1.0f), joined(1, 2, 1.0f)}));
      ASSERT_TRUE(map.computeTopoMetMeasures(nullptr, c.mode, -1.0, false));
      const std::string p = c.prefix;
      // A route counts for its end segments too. Of the pairs AB, AC and BC, A and C are on two
      // routes each and B is on all three.
      EXPECT_EQ(columnOf(map, (p + "Choice").c_str()), (std::vector<float>{2, 3, 2}));
      // Each pair walked once, weighted by its end segments' lengths.
      EXPECT_EQ(columnOf(map, (p + "Choice [SLW]").c_str()),
                (std::vector<float>{8 + 12, 8 + 12 + 24, 12 + 24}));
      EXPECT_EQ(columnOf(map, (p + "Total Depth").c_str()), c.total);
      EXPECT_EQ(columnOf(map, (p + "Mean Depth").c_str()), c.mean);
      EXPECT_EQ(columnOf(map, (p + "Total Nodes").c_str()), (std::vector<float>{3, 3, 3}));
      EXPECT_EQ(columnOf(map, (p + "Total Length").c_str()), (std::vector<float>{12, 12, 12}));
      const std::vector<float> slw = columnOf(map, (p + "Mean Depth [SLW]").c_str());
      for (size_t i = 0; i < 3; i++) {
         EXPECT_FLOAT_EQ(slw[i], c.slw[i]) << i;
      }
      EXPECT_EQ(map.displayedAttribute, map.attributes.getColumnIndex((p + "Choice").c_str()));
   }
}

TEST(SegmentTopoMet, OneAxialLineCostsNoTopologicalStep)
{
   ShapeGraph map("s", MAP_SEGMENT);
   handMap(map, {{2, 5}, {4, 5}, {3, 6}}, joined(0, 1, 0.0f));
   ASSERT_TRUE(map.computeTopoMetMeasures(nullptr, 0, -1.0, false));
   EXPECT_EQ(columnOf(map, "Topological Total Depth"), (std::vector<float>{0, 0, 0}));
   EXPECT_EQ(columnOf(map, "Topological Mean Depth"), (std::vector<float>{0, 0, -1}));
   EXPECT_EQ(columnOf(map, "Topological Mean Depth [SLW]"), (std::vector<float>{0, 0, -1}));
   EXPECT_EQ(columnOf(map, "Topological Total Nodes"), (std::vector<float>{2, 2, 1}));
   EXPECT_EQ(columnOf(map, "Topological Total Length"), (std::vector<float>{6, 6, 3}));
   ASSERT_TRUE(map.computeTopoMetMeasures(nullptr, 1, -1.0, false));
   // The metric depth takes no notice of the axial line: half of 2 plus half of 4 is 3.
   EXPECT_EQ(columnOf(map, "Metric Total Depth"), (std::vector<float>{3, 3, 0}));
}

TEST(SegmentTopoMet, RadiusReachesAChoiceDestinationWithoutCountingIt)
{
   // From A (2) the far end of B (4) lies 1 + 4 = 5 away, beyond radius 3.
   ShapeGraph map("s", MAP_SEGMENT);
   handMap(map, {{2, 0}, {4, 1}}, joined(0, 1, 1.0f));
   ASSERT_TRUE(map.computeTopoMetMeasures(nullptr, 1, 3.0, false));
   // The midpoint of B is exactly 3 away, but the radius is held against the far end of the
   // segment. B is therefore left out of the nodes and depths, while the route to it still counts
   // as choice for both ends.
   EXPECT_EQ(columnOf(map, "Metric Total Nodes R3 metric"), (std::vector<float>{1, 1}));
   EXPECT_EQ(columnOf(map, "Metric Mean Depth R3 metric"), (std::vector<float>{-1, -1}));
   EXPECT_EQ(columnOf(map, "Metric Choice R3 metric"), (std::vector<float>{1, 1}));
   // The topological analysis also takes its radius as a metric distance, as its column suffix
   // says. Here 1200 is far beyond both segments.
   ASSERT_TRUE(map.computeTopoMetMeasures(nullptr, 0, 1200.0, false));
   EXPECT_EQ(columnOf(map, "Topological Total Nodes R1200 metric"), (std::vector<float>{2, 2}));
}

TEST(SegmentTopoMet, SelectedOnlyMakesNoChoice)
{
   ShapeGraph map("s", MAP_SEGMENT);
   handMap(map, {{2, 0}, {4, 1}, {6, 2}}, concat({joined(0, 1, 1.0f), joined(1, 2, 1.0f)}));
   select(map, {1});
   // The last argument limits the origins to the selected segment. The other two rows stay at -1,
   // and without choice columns the display falls to the mean depth. From segment 1 both
   // neighbours are one change away, so its total is 2.
   ASSERT_TRUE(map.computeTopoMetMeasures(nullptr, 0, -1.0, true));
   EXPECT_EQ(map.attributes.getColumnIndex("Topological Choice"), -1);
   EXPECT_EQ(map.attributes.getColumnIndex("Topological Choice [SLW]"), -1);
   EXPECT_EQ(columnOf(map, "Topological Total Depth"), (std::vector<float>{-1, 2, -1}));
   EXPECT_EQ(map.displayedAttribute, map.attributes.getColumnIndex("Topological Mean Depth"));
}

TEST(SegmentTopoMet, BadLengthsCountAsZero)
{
   const float nan = std::numeric_limits<float>::quiet_NaN();
   const float inf = std::numeric_limits<float>::infinity();
   struct Case
   {
      const char* name;
      std::vector<HandSegment> segments;
      std::vector<float> totalLength, metricDepth, slw;
   } cases[] = {
       {"negative and not a number", {{-3, 0}, {nan, 1}, {4, 2}}, {4, 4, 4}, {2, 2, 4}, {2, 2, -1}},
       {"infinite", {{inf, 0}, {2, 1}, {2, 2}}, {4, 4, 4}, {4, 3, 5}, {2, 2, 2}},
       {"every length 0", {{0, 0}, {0, 1}, {0, 2}}, {0, 0, 0}, {0, 0, 0}, {-1, -1, -1}},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ShapeGraph map("s", MAP_SEGMENT);
      handMap(map, c.segments, concat({joined(0, 1, 1.0f), joined(1, 2, 1.0f)}));
      ASSERT_TRUE(map.computeTopoMetMeasures(nullptr, 1, -1.0, false));
      EXPECT_EQ(columnOf(map, "Metric Total Nodes"), (std::vector<float>{3, 3, 3}));
      EXPECT_EQ(columnOf(map, "Metric Total Length"), c.totalLength);
      EXPECT_EQ(columnOf(map, "Metric Total Depth"), c.metricDepth);
      EXPECT_EQ(columnOf(map, "Metric Mean Depth [SLW]"), c.slw);
      EXPECT_EQ(columnOf(map, "Metric Choice"), (std::vector<float>{2, 3, 2}));
      // Called before this test selects a segment, to check that the call still succeeds, and then
      // again from segment 0. The loop reads the second result, where all three segments are
      // linked and no -1 may remain.
      ASSERT_TRUE(map.computeTopoMetStepDepth(1));
      select(map, {0});
      ASSERT_TRUE(map.computeTopoMetStepDepth(1));
      for (float v : columnOf(map, "Metric Step Depth")) {
         EXPECT_TRUE(std::isfinite(v) && v >= 0.0f);
      }
   }
}

TEST(SegmentTopoMet, LinksToMissingSegmentsAreIgnored)
{
   // Two segments of one axial line, each with a link beyond the map and
   // one before it besides the link between them; a third segment whose
   // connector was never made.
   ShapeGraph map("s", MAP_SEGMENT);
   // The refs are equal for the linked pair, and the stray indices 7 and -2 lie outside the map on
   // either side.
   handMap(map, {{2, 0}, {4, 0}, {3, 1}},
           concat({joined(0, 1, 1.0f), {{0, true, 7, 1, 0.0f}, {1, false, -2, 1, 0.0f}}}));
   // Leaves fewer connectors than segments. The third segment must then be treated as one without
   // links instead of its connector being looked up past the end.
   map.connectors.pop_back();
   for (int mode : {0, 1}) {
      SCOPED_TRACE(mode);
      ASSERT_TRUE(map.computeTopoMetMeasures(nullptr, mode, -1.0, false));
      const std::string p = mode == 1 ? "Metric " : "Topological ";
      // None of these four columns depends on how depth is measured, so both modes share the
      // expected values. The weighted choice is the product of the two lengths, 2 * 4 = 8.
      EXPECT_EQ(columnOf(map, (p + "Total Nodes").c_str()), (std::vector<float>{2, 2, 1}));
      EXPECT_EQ(columnOf(map, (p + "Total Length").c_str()), (std::vector<float>{6, 6, 3}));
      EXPECT_EQ(columnOf(map, (p + "Choice").c_str()), (std::vector<float>{1, 1, 0}));
      EXPECT_EQ(columnOf(map, (p + "Choice [SLW]").c_str()), (std::vector<float>{8, 8, 0}));
   }
   EXPECT_EQ(columnOf(map, "Metric Total Depth"), (std::vector<float>{3, 3, 0}));
}

TEST(SegmentTopoMet, AnAxialMapRunsWithoutLinks)
{
   ShapeGraph axial("axial", MAP_AXIAL);
   fillLineMap(axial, {Line(Point2f(0, 5), Point2f(10, 5)), Line(Point2f(5, 0), Point2f(5, 10))});
   // The two lines cross, yet this analysis walks segment links and an axial map made this way has
   // none. Each line reaches only itself, so the count is 1 and no route gives choice.
   ASSERT_TRUE(axial.computeTopoMetMeasures(nullptr, 1, -1.0, false));
   EXPECT_EQ(columnOf(axial, "Metric Total Nodes"), (std::vector<float>{1, 1}));
   EXPECT_EQ(columnOf(axial, "Metric Choice"), (std::vector<float>{0, 0}));
}

namespace {

// The topological and metric analysis as a literal search: a ring of 512
// (or 2) buckets of segment indices taken from the back, depths as
// unsigned numbers, a route record per segment kept over the whole run,
// and the choice walks added straight into the run's totals.
struct LiteralTopoMet
{
   std::vector<double> choice, weighted, mean, slw, total, nodes, length;
};

// Gives the expected columns for one mode and radius. It indexes by link targets without checking
// them, so it is meant for maps whose links all stay inside the map. The order of buckets,
// neighbours and ties is part of the result, because it decides which of several equal routes
// carries the choice.
LiteralTopoMet literalTopoMet(ShapeGraph& map, bool metric, double radius)
{
   const int n = map.getShapeCount();
   const size_t count = static_cast<size_t>(n);
   std::vector<float> len(count);
   std::vector<int> ref(count);
   float maxLen = 0.0f;
   for (int i = 0; i < n; i++) {
      const float l = value(map, i, "Segment Length");
      // Negative, infinite and undefined lengths become 0, the same rule that
      // BadLengthsCountAsZero expects of the analysis.
      len[static_cast<size_t>(i)] = std::isfinite(l) && l > 0.0f ? l : 0.0f;
      ref[static_cast<size_t>(i)] = static_cast<int>(value(map, i, "Axial Line Ref"));
      maxLen = std::max(maxLen, len[static_cast<size_t>(i)]);
   }
   // The largest unsigned value, so a segment not yet met by this origin is never taken for one
   // reached at an earlier step.
   const uint32_t unseen = 0xffffffffu;
   struct Record
   {
      double distance;
      int previous;
      bool done;
   };
   // These records are not cleared between origins. That works because a record is written anew
   // when its segment is reached, and the depth table, which is reset, tells whether that has
   // happened for the present origin.
   std::vector<Record> records(count, {0.0, -1, false});
   const int ringSize = metric ? 512 : 2;
   LiteralTopoMet out;
   out.choice.assign(count, 0.0);
   out.weighted.assign(count, 0.0);
   std::vector<uint32_t> depth;
   std::vector<std::vector<int>> ring(static_cast<size_t>(ringSize));
   for (int v = 0; v < n; v++) {
      depth.assign(count, unseen);
      for (std::vector<int>& bucket : ring) {
         bucket.clear();
      }
      ring[0].push_back(v);
      // The distance in a record runs from the middle of the origin to the far end of the segment,
      // so the origin itself starts with half its length.
      records[static_cast<size_t>(v)] = {len[static_cast<size_t>(v)] * 0.5, -1, false};
      int queued = 1;
      uint32_t steps = 0;
      int current = 0;
      double segments = 0, stepSum = 0, distances = 0, lengths = 0, weightedDepths = 0;
      while (queued > 0) {
         // Steps on round the ring to the next filled bucket. The loop ends because queued is
         // above 0, so at least one bucket holds an entry.
         while (ring[static_cast<size_t>(current)].empty()) {
            current = (current + 1) % ringSize;
            steps++;
         }
         const int x = ring[static_cast<size_t>(current)].back();
         ring[static_cast<size_t>(current)].pop_back();
         queued--;
         Record& here = records[static_cast<size_t>(x)];
         // A segment can be queued twice when a cheaper way to it is found. Both entries share one
         // record, so the second to come out is skipped.
         if (here.done) {
            continue;
         }
         here.done = true;
         const float lx = len[static_cast<size_t>(x)];
         // Goes back from the far end to the middle. With lengths 2 and 4 the record of the second
         // segment holds 1 + 4 = 5, and 5 - 2 = 3 is the distance between midpoints.
         const double m = here.distance - lx * 0.5;
         stepSum += steps;
         distances += m;
         lengths += lx;
         weightedDepths += metric ? m * lx : static_cast<double>(steps) * lx;
         segments += 1;
         const Connector& c = map.connectors[static_cast<size_t>(x)];
         std::vector<int> neighbours;
         // Back links come before forward ones. Entries leave a bucket from its back, so changing
         // this order would change which routes win among equals.
         for (size_t k = 0; k < c.backLinks.size(); k++) {
            neighbours.push_back(c.backLinks[k].key.ref);
         }
         for (size_t k = 0; k < c.forwardLinks.size(); k++) {
            neighbours.push_back(c.forwardLinks[k].key.ref);
         }
         for (int u : neighbours) {
            const size_t at = static_cast<size_t>(u);
            // The depth is the step at which a segment was found, or one more when it was found
            // across a change of axial line. Found at step 2 across a change it holds 3, so a
            // segment of its own line settled at step 2 can still claim it. The origin is never
            // entered again.
            if (depth[at] <= steps || u == v) {
               continue;
            }
            const bool seen = depth[at] != unseen;
            records[at] = {here.distance + len[at], x, false};
            depth[at] = steps;
            // The far end must lie strictly inside the radius for the walk to go on through this
            // segment. A segment that fails keeps its record, so the choice walk below can still
            // start from it.
            if (radius == -1.0 || radius > records[at].distance) {
               queued++;
               if (metric) {
                  // Scales the length to 0 up to 511 buckets ahead: the longest segment goes 511
                  // on, one of half that length 256. The ring has 512 buckets, so even the longest
                  // step cannot come round to the current one.
                  const int k = static_cast<int>(std::floor(len[at] * 511.0f / maxLen + 0.5f));
                  ring[static_cast<size_t>((current + k) % 512)].push_back(u);
               }
               else if (ref[at] == ref[static_cast<size_t>(x)]) {
                  // On the same axial line the step is free, so the segment joins the bucket now
                  // being emptied.
                  ring[static_cast<size_t>(current)].push_back(u);
               }
               else {
                  ring[static_cast<size_t>((current + 1) % 2)].push_back(u);
                  depth[at] = steps + 1;
               }
            }
            // Each pair is walked from its lower index and at the first meeting only, so a segment
            // found again by a cheaper way does not count twice. The walk follows the previous
            // links back to the origin, whose own is -1, and includes both ends.
            if (u > v && !seen) {
               for (int w = u; w != -1; w = records[static_cast<size_t>(w)].previous) {
                  out.choice[static_cast<size_t>(w)] += 1;
                  out.weighted[static_cast<size_t>(w)] += static_cast<double>(len[at]) * len[static_cast<size_t>(v)];
               }
            }
         }
      }
      const double d = metric ? distances : stepSum;
      // The origin has depth 0, so its own length is taken out of the divisor. When the remaining
      // lengths add up to 0 the weighted mean is -1.
      const double base = lengths - len[static_cast<size_t>(v)];
      out.mean.push_back(segments > 1 ? d / (segments - 1) : -1.0);
      out.slw.push_back(segments > 1 && base != 0.0 ? weightedDepths / base : -1.0);
      out.total.push_back(d);
      out.nodes.push_back(segments);
      out.length.push_back(lengths);
   }
   return out;
}

} // namespace

TEST(SegmentTopoMet, MatchesTheLiteralSearchOnGridsAndRandomMaps)
{
   struct Case
   {
      const char* name;
      std::function<void(ShapeGraph&)> make;
      double radius;
   } cases[] = {
       {"street grid, radius n", [](ShapeGraph& m) { streetGrid(m, 7); }, -1.0},
       {"square grid, radius 25", [](ShapeGraph& m) { streetGrid(m, 9, false); }, 25.0},
       {"random streets, radius n", [](ShapeGraph& m) { randomStreets(m, 200, 41u); }, -1.0},
       {"random streets, radius 60", [](ShapeGraph& m) { randomStreets(m, 500, 7u); }, 60.0},
       // Routes long enough that a settled segment often reaches two or
       // more choice destinations at once.
       {"random streets, radius 100", [](ShapeGraph& m) { randomStreets(m, 600, 29u); }, 100.0},
   };
   for (const Case& c : cases) {
      ShapeGraph map("segments", MAP_SEGMENT);
      c.make(map);
      ASSERT_GT(map.getShapeCount(), 100);
      for (bool metric : {true, false}) {
         const LiteralTopoMet want = literalTopoMet(map, metric, c.radius);
         const std::string p = metric ? "Metric " : "Topological ";
         // These columns give the radius without decimals, as in R60 metric, whereas
         // radiusSuffix(1, 50.0) gives R50.00 metric. The cast to int loses nothing for the radii
         // used here.
         const std::string s = c.radius == -1.0 ? "" : " R" + std::to_string(static_cast<int>(c.radius)) + " metric";
         for (int threads : {1, 8}) {
            SCOPED_TRACE(std::string(c.name) + ", " + p + "threads " + std::to_string(threads));
            setParallelThreadCount(threads);
            ASSERT_TRUE(map.computeTopoMetMeasures(nullptr, metric ? 1 : 0, c.radius, false));
            setParallelThreadCount(0);
            // Choice is compared exactly, so every route must run through the same segments as in
            // the literal search, also where several are equally short and whatever the number of
            // threads.
            EXPECT_EQ(columnOf(map, (p + "Choice" + s).c_str()), asFloats(want.choice));
            EXPECT_EQ(columnOf(map, (p + "Choice [SLW]" + s).c_str()), asFloats(want.weighted));
            EXPECT_EQ(columnOf(map, (p + "Mean Depth" + s).c_str()), asFloats(want.mean));
            EXPECT_EQ(columnOf(map, (p + "Mean Depth [SLW]" + s).c_str()), asFloats(want.slw));
            EXPECT_EQ(columnOf(map, (p + "Total Depth" + s).c_str()), asFloats(want.total));
            EXPECT_EQ(columnOf(map, (p + "Total Nodes" + s).c_str()), asFloats(want.nodes));
            EXPECT_EQ(columnOf(map, (p + "Total Length" + s).c_str()), asFloats(want.length));
         }
      }
   }
}

// Rows are written as the ordered merge reaches them, while later origins
// are searched, and the rest once the run ends or is cancelled: every row
// must be written once, in row order, so that each column's statistics are
// those of writing its values one by one.
TEST(SegmentTopoMet, EveryRowIsWrittenOnceAndInOrderWhateverStopsTheRun)
{
   // The clock in use before is kept and put back at the end, so that later tests run with it.
   const ProgressClock oldClock = setProgressClock(leapingClock);
   const char* names[] = {"Metric Mean Depth R60 metric", "Metric Mean Depth [SLW] R60 metric",
                          "Metric Total Depth R60 metric", "Metric Total Nodes R60 metric",
                          "Metric Total Length R60 metric"};
   for (bool cancelled : {false, true}) {
      for (int threads : {1, 8}) {
         SCOPED_TRACE(std::string(cancelled ? "cancelled" : "finished") + ", threads " + std::to_string(threads));
         ShapeGraph map("segments", MAP_SEGMENT);
         randomStreets(map, 500, 7u);
         // Cancels at the first progress report. The finished runs pass no communicator at all, so
         // nothing can stop them.
         CancellingCommunicator comm;
         setParallelThreadCount(threads);
         if (cancelled) {
            EXPECT_THROW(map.computeTopoMetMeasures(&comm, 1, 60.0, false), Communicator::CancelledException);
         } else {
            ASSERT_TRUE(map.computeTopoMetMeasures(nullptr, 1, 60.0, false));
         }
         setParallelThreadCount(0);
         // An analysed row has at least its origin in Total Nodes.
         const std::vector<float> nodes = columnOf(map, names[3]);
         size_t written = 0;
         // Counts the unbroken run of analysed rows from the top. The rows after it must all be
         // -1, which is how a gap or a row written out of order would be noticed.
         while (written < nodes.size() && nodes[written] >= 1.0f) {
            written++;
         }
         if (cancelled) {
            // A cancelled run must leave some rows unwritten, or the case would test nothing
            // beyond the finished one.
            EXPECT_LT(written, nodes.size());
         } else {
            EXPECT_EQ(written, nodes.size());
         }
         for (const char* name : names) {
            SCOPED_TRACE(name);
            const std::vector<float> values = columnOf(map, name);
            for (size_t i = written; i < values.size(); i++) {
               ASSERT_EQ(values[i], -1.0f) << "row " << i;
            }
            // Emptied again for each column.
            const int check = map.attributes.insertColumn("check");
            // Writes the same values one at a time in row order into a spare column, whose
            // statistics then serve as the expected ones. A row written twice, or in another
            // order, could change the total.
            for (size_t i = 0; i < written; i++) {
               map.attributes.setValue(static_cast<int>(i), check, values[i]);
            }
            const AttributeColumn& got = map.attributes.getColumn(map.attributes.getColumnIndex(name));
            const AttributeColumn& want = map.attributes.getColumn(check);
            EXPECT_EQ(got.total, want.total);
            EXPECT_EQ(got.min, want.min);
            EXPECT_EQ(got.max, want.max);
         }
      }
   }
   setProgressClock(oldClock);
}

// A map of more segments than are packed on one thread, made of separate
// copies of one small street pattern: the copies are not linked, so each
// must get exactly the pattern's own values, whatever the blocks the
// packing of the map's links was cut into.
TEST(SegmentTopoMet, EveryCopyOfAPatternInALargeMapGetsThePatternsValues)
{
   // 150 segments times 120 copies make 18000, above the 16384 asserted below.
   constexpr int size = 150;
   constexpr int copies = 120;
   // Appends one copy: a chain of all its segments with a chord from every third one. Lengths run
   // from 1 to 11 and ten consecutive segments share an axial line. A chord from 30 goes to (30 *
   // 7 + 3) % 150 = 63, so it stays within its own copy.
   const auto pattern = [](int offset, int refOffset, std::vector<HandSegment>& segments, std::vector<HandLink>& links) {
      for (int i = 0; i < size; i++) {
         segments.push_back({static_cast<float>(1 + (i * 37) % 11), static_cast<float>(refOffset + i / 10)});
      }
      for (int i = 0; i + 1 < size; i++) {
         const std::vector<HandLink> chain = joined(offset + i, offset + i + 1, 0.0f);
         links.insert(links.end(), chain.begin(), chain.end());
      }
      for (int i = 0; i < size; i += 3) {
         const std::vector<HandLink> chord = joined(offset + i, offset + (i * 7 + 3) % size, 0.0f);
         links.insert(links.end(), chord.begin(), chord.end());
      }
   };
   std::vector<HandSegment> oneSegments;
   std::vector<HandLink> oneLinks;
   pattern(0, 0, oneSegments, oneLinks);
   std::vector<HandSegment> manySegments;
   std::vector<HandLink> manyLinks;
   for (int c = 0; c < copies; c++) {
      // One copy uses 15 axial references, so steps of 1000 keep those of different copies apart.
      // Shifting all indices by the same amount leaves their order as it was, which matters
      // because a pair's choice is counted from its lower index.
      pattern(c * size, c * 1000, manySegments, manyLinks);
   }
   ASSERT_GT(manySegments.size(), 16384u);
   ShapeGraph one("one", MAP_SEGMENT);
   handMap(one, oneSegments, oneLinks);
   ShapeGraph many("many", MAP_SEGMENT);
   handMap(many, manySegments, manyLinks);
   setParallelThreadCount(8);
   for (int mode : {0, 1}) {
      for (double radius : {-1.0, 12.0}) {
         ASSERT_TRUE(one.computeTopoMetMeasures(nullptr, mode, radius, false));
         ASSERT_TRUE(many.computeTopoMetMeasures(nullptr, mode, radius, false));
      }
   }
   setParallelThreadCount(0);
   ASSERT_EQ(many.attributes.getColumnCount(), one.attributes.getColumnCount());
   int compared = 0;
   for (int column = 0; column < one.attributes.getColumnCount(); column++) {
      const std::string name = one.attributes.getColumnName(column).c_str();
      // The copies' own columns differ by design (the axial references).
      if (name.rfind("Topological ", 0) != 0 && name.rfind("Metric ", 0) != 0) {
         continue;
      }
      compared++;
      SCOPED_TRACE(name);
      const std::vector<float> want = columnOf(one, name.c_str());
      const std::vector<float> got = columnOf(many, name.c_str());
      ASSERT_EQ(got.size(), want.size() * copies);
      for (int c = 0; c < copies; c++) {
         // Compares one copy's block of rows with the whole small map, so a link packed to the
         // wrong segment shows up with the number of its copy.
         ASSERT_EQ(std::vector<float>(got.begin() + c * size, got.begin() + (c + 1) * size), want) << "copy " << c;
      }
   }
   // Seven columns for each of the two measures at each of the two radii.
   EXPECT_EQ(compared, 28);
}

TEST(StepDepth, ConnectionStepsFromTheSelection)
{
   ShapeGraph map("a", MAP_AXIAL);
   handMap(map, {{1, 0}, {1, 1}, {1, 2}, {1, 3}}, concat({joined(0, 1, 0.0f), joined(1, 2, 0.0f)}));
   struct Case
   {
      std::initializer_list<int> selected;
      // Segment 3 has no connection and stays at -1 unless it is the one selected. With 0 and 2
      // both selected, segment 1 is one step from either and gets 1, not a sum.
      std::vector<float> depth;
   } cases[] = {{{0}, {0, 1, 2, -1}}, {{0, 2}, {0, 1, 0, -1}}, {{1}, {1, 0, 1, -1}}, {{3}, {-1, -1, -1, 0}}};
   // Each run resets the column before filling it again.
   for (const Case& c : cases) {
      select(map, c.selected);
      ASSERT_TRUE(map.computeStepDepth());
      EXPECT_EQ(columnOf(map, "Step Depth"), c.depth);
      EXPECT_EQ(map.displayedAttribute, map.attributes.getColumnIndex("Step Depth"));
   }
}

TEST(StepDepth, AngularStepDepthByTurn)
{
   const float nan = std::numeric_limits<float>::quiet_NaN();
   struct Case
   {
      float angle;
      float depth;
   } cases[] = {{1.0f, 1.0f}, {0.0f, 0.0f}, {0.5f, 0.5f}, {2.0f, 0.0f}, {nan, 0.0f}, {-1.0f, 0.0f}, {1.5f, 1.5f}};
   for (const Case& c : cases) {
      SCOPED_TRACE(c.angle);
      ShapeGraph map("s", MAP_SEGMENT);
      handMap(map, {{1, 0}, {1, 1}, {1, 2}}, joined(0, 1, c.angle));
      select(map, {0});
      ASSERT_TRUE(map.computeAngularStepDepth());
      EXPECT_EQ(columnOf(map, "Angular Step Depth"), (std::vector<float>{0.0f, c.depth, -1.0f}));
   }
}

TEST(StepDepth, AngularStepDepthTakesTheLeastRoute)
{
   ShapeGraph seg("segments", MAP_SEGMENT);
   plusMap(seg);
   select(seg, {0});
   seedRandom(7, 0);
   ASSERT_TRUE(seg.computeAngularStepDepth());
   // The opposite arm straight on, the two side arms a right angle away.
   EXPECT_EQ(columnOf(seg, "Angular Step Depth"), (std::vector<float>{0, 0, 1, 1}));
}

TEST(StepDepth, TopologicalAndMetricFromASegment)
{
   // Segments 0-1-2 of axial line 0, 3 of a crossing line from segment 1.
   ShapeGraph map("s", MAP_SEGMENT);
   handMap(map, {{2, 0}, {4, 0}, {6, 0}, {8, 1}},
           concat({joined(0, 1, 0.0f), joined(1, 2, 0.0f), joined(1, 3, 1.0f)}));
   select(map, {0});
   ASSERT_TRUE(map.computeTopoMetStepDepth(0));
   EXPECT_EQ(columnOf(map, "Topological Step Depth"), (std::vector<float>{0, 0, 0, 1}));
   ASSERT_TRUE(map.computeTopoMetStepDepth(1));
   EXPECT_EQ(columnOf(map, "Metric Step Depth"), (std::vector<float>{0, 3, 8, 9}));
   EXPECT_EQ(map.displayedAttribute, map.attributes.getColumnIndex("Metric Step Depth"));
   select(map, {3});
   ASSERT_TRUE(map.computeTopoMetStepDepth(0));
   EXPECT_EQ(columnOf(map, "Topological Step Depth"), (std::vector<float>{1, 1, 1, 0}));
}

TEST(SegmentAngular, LinksOfNeitherDirectionWalkOnBothWaysAsInTheLiteralSearch)
{
   // Links read from a file may carry a direction other than 1 or -1: the
   // walk then goes on through both link lists of the segment reached.
   ShapeGraph map("segments", MAP_SEGMENT);
   randomStreets(map, 120, 31u);
   int changed = 0;
   for (size_t i = 0; i < map.connectors.size(); i++) {
      // Alternates between the two lists, so that links of both sides are changed. Within a list
      // every third link is altered, to 0 at even positions and to 2 at odd ones.
      SegmentLinks& links = i % 2 == 0 ? map.connectors[i].forwardLinks : map.connectors[i].backLinks;
      for (size_t k = 0; k < links.size(); k += 3) {
         links[k].key.dir = static_cast<int8_t>(k % 2 == 0 ? 0 : 2);
         changed++;
      }
   }
   // Makes sure enough links were altered for the case to mean something.
   ASSERT_GT(changed, 20);
   const std::vector<double> set = {0.75, -1.0};
   const LiteralAngular want = literalAngular(map, set);
   for (int threads : {1, 8}) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      setParallelThreadCount(threads);
      ASSERT_TRUE(map.computeAngularMeasures(nullptr, radii({0.75, -1.0})));
      setParallelThreadCount(0);
      for (size_t j = 0; j < set.size(); j++) {
         const std::string s = str(radiusSuffix(2, set[j]));
         EXPECT_EQ(columnOf(map, ("Angular Mean Depth" + s).c_str()), asFloats(want.meanDepth[j]));
         EXPECT_EQ(columnOf(map, ("Angular Node Count" + s).c_str()), asFloats(want.nodeCount[j]));
         EXPECT_EQ(columnOf(map, ("Angular Total Depth" + s).c_str()), asFloats(want.totalDepth[j]));
      }
   }
}

namespace {

// Builds a new map for each call, so that no column of an earlier run is carried over, and runs
// three analyses on it. The result holds the bits of all columns and of their totals.
std::vector<uint32_t> analysedOn(int threads)
{
   setParallelThreadCount(threads);
   ShapeGraph seg("segments", MAP_SEGMENT);
   streetGrid(seg, 9);
   seg.computeAngularMeasures(nullptr, radii({0.5, 1.5, -1.0}));
   seg.computeTopoMetMeasures(nullptr, 1, 60.0, false);
   seg.computeTopoMetMeasures(nullptr, 0, -1.0, false);
   setParallelThreadCount(0);
   return tableBits(seg);
}

} // namespace

TEST(SegmentAnalyses, OneThreadAndEightGiveTheSameBits)
{
   const std::vector<uint32_t> one = analysedOn(1);
   ASSERT_GT(one.size(), 200u);
   // Comparing bits is stricter than comparing floats: 0 and -0 differ, and a value that is not a
   // number equals itself.
   EXPECT_EQ(analysedOn(8), one);
}


TEST(SegmentAnalyses, CancellingKeepsTheFinishedOriginsOnly)
{
   const ProgressClock oldClock = setProgressClock(leapingClock);
   // With one thread the origins are worked through one after another, so the first row is
   // finished before the cancel takes hold and the last is not.
   setParallelThreadCount(1);
   struct Case
   {
      const char* name;
      std::function<void(ShapeGraph&, Communicator*)> run;
      const char* column;
      // A column that a cancelled run must leave at -1. A segment's choice gathers routes from all
      // origins, so a partial sum would be a wrong value, whereas a finished origin's node count
      // is already final.
      const char* untouched;
   } cases[] = {
       {"angular", [](ShapeGraph& m, Communicator* c) { m.computeAngularMeasures(c, radii({-1.0})); },
        "Angular Node Count", nullptr},
       {"metric", [](ShapeGraph& m, Communicator* c) { m.computeTopoMetMeasures(c, 1, -1.0, false); },
        "Metric Total Nodes", "Metric Choice"},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ShapeGraph map("s", MAP_SEGMENT);
      handMap(map, {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}},
              concat({joined(0, 1, 1.0f), joined(1, 2, 1.0f), joined(2, 3, 1.0f), joined(3, 4, 1.0f),
                      joined(4, 5, 1.0f)}));
      CancellingCommunicator comm;
      EXPECT_THROW(c.run(map, &comm), Communicator::CancelledException);
      ASSERT_FALSE(comm.posted.empty());
      // The number of origins must be announced before any progress report, so it is the first
      // message.
      EXPECT_EQ(comm.posted.front(), std::make_pair(static_cast<int>(Communicator::NUM_RECORDS), 6));
      const std::vector<float> values = columnOf(map, c.column);
      // The six segments form one chain, so the first origin reaches all of them; -1 in the last
      // row shows that its search was not finished.
      EXPECT_EQ(values.front(), 6.0f);
      EXPECT_EQ(values.back(), -1.0f);
      if (c.untouched != nullptr) {
         EXPECT_EQ(columnOf(map, c.untouched), std::vector<float>(6, -1.0f));
      }
   }
   setParallelThreadCount(0);
   setProgressClock(oldClock);
}
