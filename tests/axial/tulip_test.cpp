#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <limits>
#include <string>
#include <vector>

#include "axial/radiustext.h"
#include "axial/tulipbucket.h"
#include "axial_test_helpers.h"
#include "foundation/parallelfor.h"
#include "foundation/prefvec.h"
#include "foundation/progresstimer.h"
#include "segment_test_maps.h"

using namespace axialtest;
using namespace segmenttest;

namespace {

// The options of one run, with the defaults the document passes.
struct Tulip
{
   int bins = 1024;
   bool choice = true;
   int type = 2;
   std::vector<double> radii = {-1.0};
   int weight = -1;
   int second = -1;
   int route = -1;
   bool selectionOnly = false;
   bool throwOnCancel = true;

   int run(ShapeGraph& map, Communicator* comm = nullptr) const
   {
      pvector<double> list;
      for (double r : radii) {
         list.push_back(r);
      }
      return map.computeTulipMeasures(comm, bins, choice, type, list, weight, second, route, selectionOnly,
                                      throwOnCancel);
   }
};

// A column of values for the hand-built maps, found by name afterwards.
int addColumn(ShapeGraph& map, const char* name, const std::vector<float>& values)
{
   map.attributes.insertColumn(name);
   const int c = map.attributes.getColumnIndex(name);
   for (size_t i = 0; i < values.size(); i++) {
      map.attributes.setValue(static_cast<int>(i), c, values[i]);
   }
   return c;
}

std::vector<std::string> columnNames(ShapeGraph& map)
{
   std::vector<std::string> names;
   for (int c = 0; c < map.attributes.getColumnCount(); c++) {
      names.push_back(str(map.attributes.getColumnName(c)));
   }
   return names;
}

// A street grid whose crossings are shifted by a fixed pseudo-random
// amount, so that lengths and turns differ everywhere.
void jitteredGrid(ShapeGraph& seg, int n)
{
   std::vector<Line> lines;
   uint32_t state = 12345u;
   const auto jitter = [&] {
      state = state * 1664525u + 1013904223u;
      return static_cast<float>(state >> 8) / static_cast<float>(1u << 24) * 3.0f;
   };
   for (int i = 0; i < n; i++) {
      const float at = static_cast<float>(i * 10);
      lines.push_back(Line(Point2f(-5 - jitter(), at + jitter()), Point2f(10.0f * n + jitter(), at + jitter())));
      lines.push_back(Line(Point2f(at + jitter(), -5 - jitter()), Point2f(at + jitter(), 10.0f * n + jitter())));
   }
   ShapeGraph axial("axial", MAP_AXIAL);
   fillLineMap(axial, lines);
   segmentMapOf(axial, seg, 0.0);
}

// ---------------------------------------------------------------------------
// The analysis as a literal search: a ring of sorted vectors of entries, a
// visit per segment, radius and direction, and every choice walked from its
// destination back to the origin.

struct LiteralEntry
{
   SegmentRef ref;
   SegmentRef previous;
   int segmentDepth;
   float metricDepth;
   uint32_t coverage;

   // Larger metric depths first.
   friend bool operator<(const LiteralEntry& a, const LiteralEntry& b) { return a.metricDepth > b.metricDepth; }
   friend bool operator==(const LiteralEntry& a, const LiteralEntry& b) { return a.metricDepth == b.metricDepth; }
};

struct LiteralVisit
{
   bool leaf = true;
   bool counted = false;
   SegmentRef previous{0, -1};
   int depth = 0;
   double choice = 0.0;
   double weighted = 0.0;
   double combined = 0.0;
};

struct LiteralOptions
{
   int bins = 1024;
   int type = 2;
   std::vector<double> set;  // the radius set, ascending with -1 last
   std::vector<float> weight, second, route;  // empty: none
};

struct LiteralResult
{
   // [radius][segment]
   std::vector<std::vector<double>> node, depth, integration, totalWeight, weightedDepth, weightedIntegration;
   std::vector<std::vector<double>> choice, weightedChoice, combinedChoice;
};

LiteralResult literalTulip(ShapeGraph& map, const LiteralOptions& o)
{
   const int n = map.getShapeCount();
   const int lengthColumn = map.attributes.getColumnIndex("Segment Length");
   std::vector<float> length(static_cast<size_t>(n));
   for (int i = 0; i < n; i++) {
      length[static_cast<size_t>(i)] = map.attributes.getValue(i, lengthColumn);
   }
   const bool weighted = !o.weight.empty();
   const bool both = weighted && !o.second.empty();
   const std::vector<float> weight = weighted ? o.weight : std::vector<float>(static_cast<size_t>(n), 1.0f);
   const std::vector<float> second = !o.second.empty() ? o.second : std::vector<float>(static_cast<size_t>(n), 1.0f);
   const int buckets = o.bins / 2 + 1;
   const float normaliser = static_cast<float>(buckets - 1) * 0.5f;
   const int radii = static_cast<int>(o.set.size());
   const uint32_t all = radii == 32 ? 0xFFFFFFFFu : (1u << radii) - 1u;
   std::vector<double> tulipRadius;
   for (double r : o.set) {
      tulipRadius.push_back(r == -1.0 ? -1.0 : std::floor(buckets * r * 0.5));
   }
   std::vector<LiteralVisit> visits(static_cast<size_t>(n * radii * 2));
   const auto visit = [&](int s, int j, int h) -> LiteralVisit& {
      return visits[static_cast<size_t>((s * radii + j) * 2 + h)];
   };
   std::vector<uint32_t> unreached(static_cast<size_t>(2 * n));
   std::vector<pqvector<LiteralEntry>> ring(static_cast<size_t>(buckets));

   LiteralResult out;
   for (auto* list : {&out.node, &out.depth, &out.integration, &out.totalWeight, &out.weightedDepth,
                      &out.weightedIntegration, &out.choice, &out.weightedChoice, &out.combinedChoice}) {
      list->assign(static_cast<size_t>(radii), std::vector<double>(static_cast<size_t>(n), -1.0));
   }
   for (int origin = 0; origin < n; origin++) {
      for (LiteralVisit& v : visits) {
         v.leaf = true;
         v.counted = false;
         v.previous = SegmentRef(0, -1);
         v.depth = 0;
      }
      std::fill(unreached.begin(), unreached.end(), all);
      const double ow = weighted ? weight[static_cast<size_t>(origin)] : 0.0;
      ring[0].insert_sorted({SegmentRef(0, origin), SegmentRef(0, -1), 0,
                             length[static_cast<size_t>(origin)] * 0.5f, all},
                            0);
      int open = 1;
      int current = 0;
      int depth = 0;
      while (open > 0) {
         while (ring[static_cast<size_t>(current)].size() == 0) {
            depth++;
            current = (current + 1) % buckets;
         }
         pqvector<LiteralEntry>& bucket = ring[static_cast<size_t>(current)];
         const LiteralEntry e = bucket.tail();
         bucket.pop_back();
         open--;
         const int s = e.ref.ref;
         const int h = e.ref.dir == 1 ? 0 : 1;
         const uint32_t a = e.coverage & unreached[static_cast<size_t>(2 * s + h)];
         if (a == 0) {
            continue;
         }
         int lowest = 0;
         if (e.previous.ref == -1) {
            unreached[static_cast<size_t>(2 * s)] &= ~a;
            unreached[static_cast<size_t>(2 * s + 1)] &= ~a;
         }
         else {
            unreached[static_cast<size_t>(2 * s + h)] &= ~a;
            while (((a >> lowest) & 1u) == 0u) {
               lowest++;
            }
            for (int j = 0; j < radii; j++) {
               if ((a >> j) & 1u) {
                  visit(s, j, h).depth = depth;
                  visit(s, j, h).previous = e.previous;
                  visit(e.previous.ref, j, e.previous.dir == 1 ? 0 : 1).leaf = false;
               }
            }
         }
         const auto follow = [&](const SegmentLinks& links, int8_t flag) {
            for (size_t l = 0; l < links.size(); l++) {
               const int t = links[l].key.ref;
               const int dt = links[l].key.dir == -1 ? 1 : 0;
               if ((a & unreached[static_cast<size_t>(2 * t + dt)]) == 0) {
                  continue;
               }
               const float p = static_cast<float>(buckets) * links[l].value;
               const double q = o.route.empty() ? 1.0 : o.route[static_cast<size_t>(t)];
               const int offset = static_cast<int>(std::floor(static_cast<double>(p) * 0.5 * q));
               int k = lowest;
               if (o.type == 0) {
                  if (k < radii && o.set[static_cast<size_t>(k)] != -1.0 &&
                      e.segmentDepth >= static_cast<int>(o.set[static_cast<size_t>(k)])) {
                     k++;
                  }
               }
               else if (o.type == 1) {
                  while (k < radii && o.set[static_cast<size_t>(k)] != -1.0 &&
                         length[static_cast<size_t>(t)] * 0.5 + static_cast<double>(e.metricDepth) >
                             o.set[static_cast<size_t>(k)]) {
                     k++;
                  }
               }
               else {
                  while (k < radii && tulipRadius[static_cast<size_t>(k)] != -1.0 &&
                         depth + offset > static_cast<int>(tulipRadius[static_cast<size_t>(k)])) {
                     k++;
                  }
               }
               const uint32_t c = a & ~(k >= 32 ? 0xFFFFFFFFu : (1u << k) - 1u);
               if (c == 0) {
                  continue;
               }
               ring[static_cast<size_t>((current + offset + buckets) % buckets)].insert_sorted(
                   {links[l].key, SegmentRef(flag, s), e.segmentDepth + 1,
                    e.metricDepth + length[static_cast<size_t>(t)], c},
                   2);
               open++;
            }
         };
         const Connector& links = map.connectors[static_cast<size_t>(s)];
         if (e.ref.dir != -1) {
            follow(links.forwardLinks, 1);
         }
         if (e.ref.dir != 1) {
            follow(links.backLinks, -1);
         }
      }
      for (int j = 0; j < radii; j++) {
         const uint32_t bit = 1u << j;
         double count = 0, d = 0, w = 0, v = 0;
         for (int s = 0; s < n; s++) {
            const bool forward = (unreached[static_cast<size_t>(2 * s)] & bit) == 0;
            const bool backward = (unreached[static_cast<size_t>(2 * s + 1)] & bit) == 0;
            if (!forward && !backward) {
               continue;
            }
            const int h = (backward && !forward) || (forward && backward && visit(s, j, 0).depth >= visit(s, j, 1).depth) ? 1 : 0;
            const LiteralVisit& taken = visit(s, j, h);
            count += 1;
            d += taken.depth;
            w += weight[static_cast<size_t>(s)];
            v += static_cast<float>(taken.depth) * weight[static_cast<size_t>(s)];
            if (!taken.leaf || s == origin) {
               continue;
            }
            int cs = s;
            int ch = h;
            double c = 0, u = 0, u2 = 0;
            int last = 0;
            while (true) {
               LiteralVisit& at = visit(cs, j, ch);
               at.choice += c;
               at.weighted += u;
               at.combined += u2;
               if (!at.counted) {
                  at.counted = true;
                  c += 1;
                  u += static_cast<double>(weight[static_cast<size_t>(cs)]) * ow;
                  u2 += static_cast<double>(second[static_cast<size_t>(cs)]) * ow;
                  if (weighted) {
                     at.weighted += static_cast<double>(weight[static_cast<size_t>(cs)]) * ow * 0.5;
                  }
                  if (both) {
                     at.combined += static_cast<double>(second[static_cast<size_t>(cs)]) * ow * 0.5;
                  }
               }
               const SegmentRef prev = at.previous;
               if (prev.ref == origin) {
                  last = prev.dir == 1 ? 0 : 1;
                  break;
               }
               cs = prev.ref;
               ch = prev.dir == 1 ? 0 : 1;
            }
            if (weighted) {
               visit(origin, j, last).weighted += u * 0.5;
            }
            if (both) {
               visit(origin, j, last).combined += u2 * 0.5;
            }
         }
         d /= normaliser;
         v /= normaliser;
         const size_t at = static_cast<size_t>(origin);
         out.node[static_cast<size_t>(j)][at] = count;
         out.depth[static_cast<size_t>(j)][at] = count > 1 ? d : -1;
         out.integration[static_cast<size_t>(j)][at] = d > 1e-9 ? count * count / d : -1;
         out.totalWeight[static_cast<size_t>(j)][at] = count > 1 ? w : -1;
         out.weightedDepth[static_cast<size_t>(j)][at] = count > 1 ? v : -1;
         out.weightedIntegration[static_cast<size_t>(j)][at] = v > 1e-9 ? w * w / v : -1;
      }
   }
   for (int j = 0; j < radii; j++) {
      for (int s = 0; s < n; s++) {
         const LiteralVisit& f = visit(s, j, 0);
         const LiteralVisit& b = visit(s, j, 1);
         out.choice[static_cast<size_t>(j)][static_cast<size_t>(s)] = f.choice + b.choice;
         out.weightedChoice[static_cast<size_t>(j)][static_cast<size_t>(s)] = f.weighted + b.weighted;
         out.combinedChoice[static_cast<size_t>(j)][static_cast<size_t>(s)] = f.combined + b.combined;
      }
   }
   return out;
}

std::vector<float> valuesOf(ShapeGraph& map, int column)
{
   std::vector<float> out;
   for (int i = 0; i < map.attributes.getRowCount(); i++) {
      out.push_back(map.attributes.getValue(i, column));
   }
   return out;
}

std::vector<float> floats(const std::vector<double>& values)
{
   std::vector<float> out;
   for (double v : values) {
      out.push_back(static_cast<float>(v));
   }
   return out;
}

} // namespace

TEST(TulipAnalysis, BucketTakesRoutesInTheOrderOfASortedVector)
{
   // Routes of a few distinct lengths, so that most have equals, put in
   // and taken out in mixed runs, then the bucket, emptied, is used again:
   // the bucket gives them back in the order of a sorted vector that puts
   // each after the equal one its halving search meets, and tells which
   // comes next. Before each later use, routes wait in the emptied
   // bucket's log (as for a bucket the search has not reached), a few or
   // more than the log's storage first holds and than one block of its
   // counted places holds, and go into their places at once, in the order
   // they came, before the mixed runs go on; in the last use the first
   // route put in finds them still waiting. In the later mixed runs some
   // routes are logged into the bucket while it holds others, and so go
   // into their places at once. A depth that is not a number (a segment
   // whose length is none) orders against nothing; the bucket still puts
   // such routes, and every route put while one is held, where the sorted
   // vector's comparisons do, and reads nothing beyond its routes.
   struct Case
   {
      const char* name;
      int lengths;     // distinct metric depths
      int putsPerTake;  // about this many routes go in for each taken out
      int notANumber;   // one route in about this many has no depth (0: none)
   } cases[] = {
       {"two lengths", 2, 3, 0},     {"five lengths", 5, 2, 0},  {"many lengths", 200, 4, 0},
       {"mostly distinct lengths, equal ones far apart", 40000, 4, 0},
       {"all equal", 1, 5, 0},       {"one put per take", 7, 1, 0},
       {"five lengths, some not a number", 5, 2, 9},
       {"many lengths, a few not a number", 200, 4, 150},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      uint32_t state = 2024u;
      const auto next = [&](uint32_t below) {
         state = state * 1664525u + 1013904223u;
         return (state >> 8) % below;
      };
      TulipBucket bucket;
      TulipBucket::ReplayRoom room;
      pqvector<LiteralEntry> sorted;
      int id = 0;
      std::vector<int> fromBucket, fromSorted;
      int misforetold = 0;
      const auto take = [&] {
         const uint32_t foretold = bucket.toFromBack(0);
         const uint32_t taken = bucket.takeLast().to;
         misforetold += foretold != taken ? 1 : 0;
         fromBucket.push_back(static_cast<int>(taken));
         fromSorted.push_back(sorted.tail().ref.ref);
         sorted.pop_back();
      };
      const auto put = [&](bool waits) {
         float m = 10.0f + static_cast<float>(next(static_cast<uint32_t>(c.lengths)));
         if (c.notANumber > 0 && next(static_cast<uint32_t>(c.notANumber)) == 0) {
            m = std::numeric_limits<float>::quiet_NaN();
         }
         if (waits) {
            bucket.append({m, static_cast<uint32_t>(id), -1, 0, 1u});
         }
         else {
            bucket.insert({m, static_cast<uint32_t>(id), -1, 0, 1u});
         }
         sorted.insert_sorted({SegmentRef(1, id), SegmentRef(0, -1), 0, m, 1u}, 2);
         id++;
      };
      const int waiting[] = {0, 400, 5000, 300};
      for (int pass = 0; pass < 4; pass++) {
         for (int w = 0; w < waiting[pass]; w++) {
            put(true);
         }
         EXPECT_TRUE(bucket.empty());
         if (pass < 3) {
            bucket.replay(room);
            EXPECT_EQ(bucket.size(), sorted.size());
         }
         for (int round = 0; round < 3000; round++) {
            if (next(static_cast<uint32_t>(c.putsPerTake + 1)) != 0 || bucket.empty()) {
               put(pass > 0 && !bucket.empty() && next(4) == 0);
            }
            else {
               take();
            }
         }
         while (!bucket.empty()) {
            take();
         }
      }
      EXPECT_EQ(sorted.size(), 0u);
      EXPECT_EQ(fromBucket, fromSorted);
      EXPECT_EQ(misforetold, 0);
   }
}

TEST(TulipAnalysis, BucketPutsALongerRouteBeforeAllHeld)
{
   // Each route longer than every one held goes in at the very front, so
   // the bucket shifts nothing and grows towards its front; the routes
   // come out shortest first all the same.
   struct Case
   {
      const char* name;
      std::vector<float> puts;
      std::vector<int> taken;  // indices into puts, in the order taken out
   } cases[] = {
       {"one before one", {1.0f, 2.0f}, {0, 1}},
       {"one before three", {3.0f, 2.0f, 1.0f, 4.0f}, {2, 1, 0, 3}},
       {"each longer than the last", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      TulipBucket bucket;
      for (size_t i = 0; i < c.puts.size(); i++) {
         bucket.insert({c.puts[i], static_cast<uint32_t>(i), -1, 0, 1u});
      }
      std::vector<int> taken;
      while (!bucket.empty()) {
         taken.push_back(static_cast<int>(bucket.takeLast().to));
      }
      EXPECT_EQ(taken, c.taken);
   }
}

TEST(TulipAnalysis, RefusesWhatItCannotAnalyseAndChangesNothing)
{
   ShapeGraph axial("axial", MAP_AXIAL);
   fillLineMap(axial, {Line(Point2f(0, 5), Point2f(10, 5)), Line(Point2f(5, 0), Point2f(5, 10))});
   const int axialColumns = axial.attributes.getColumnCount();
   EXPECT_EQ(Tulip().run(axial), 0);
   EXPECT_EQ(axial.attributes.getColumnCount(), axialColumns);

   std::vector<double> many;
   for (int i = 0; i < 33; i++) {
      many.push_back(i + 1.0);
   }
   struct Case
   {
      const char* name;
      std::function<void(Tulip&)> set;
   } cases[] = {
       {"three bins", [](Tulip& t) { t.bins = 3; }},
       {"no bins", [](Tulip& t) { t.bins = 0; }},
       {"negative bins", [](Tulip& t) { t.bins = -8; }},
       {"radius type 3", [](Tulip& t) { t.type = 3; }},
       {"radius type -1", [](Tulip& t) { t.type = -1; }},
       {"no radius", [](Tulip& t) { t.radii = {}; }},
       {"33 radii", [&](Tulip& t) { t.radii = many; }},
       {"negative radius", [](Tulip& t) { t.radii = {-2.0}; }},
       {"radius not a number", [](Tulip& t) { t.radii = {std::nan("")}; }},
       {"infinite radius", [](Tulip& t) { t.radii = {std::numeric_limits<double>::infinity()}; }},
       {"weight column beyond the table", [](Tulip& t) { t.weight = 99; }},
       {"route column below -1", [](Tulip& t) { t.route = -2; }},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ShapeGraph map("s", MAP_SEGMENT);
      handMap(map, {{1, 0}, {1, 1}}, joined(0, 1, 1.0f));
      const int columns = map.attributes.getColumnCount();
      const int displayed = map.displayedAttribute;
      Tulip t;
      c.set(t);
      EXPECT_EQ(t.run(map), 0);
      EXPECT_EQ(map.attributes.getColumnCount(), columns);
      EXPECT_EQ(map.displayedAttribute, displayed);
   }
   // Thirty-two radii are the most a run can serve.
   ShapeGraph map("s", MAP_SEGMENT);
   handMap(map, {{1, 0}, {1, 1}}, joined(0, 1, 1.0f));
   Tulip t;
   t.type = 0;
   t.radii.assign(many.begin(), many.begin() + 31);
   t.radii.push_back(-1.0);
   EXPECT_EQ(t.run(map), 2);
}

TEST(TulipAnalysis, TurnsCostTheirShareOfTheBucketRing)
{
   // Two segments joined by one turn: 513 buckets at 1024 bins, depths
   // counted in units of 256 buckets.
   struct Case
   {
      int bins;
      float angle;
      float totalDepth;
      float integration;
   } cases[] = {
       {1024, 1.0f, 1.0f, 4.0f},       // 256 buckets
       {1024, 0.5f, 0.5f, 8.0f},       // 128
       {1024, 0.0f, 0.0f, -1.0f},      // straight on
       {1024, 2.0f, 0.0f, -1.0f},      // a full reversal comes round to its own bucket
       {8, 1.0f, 1.0f, 4.0f},          // 5 buckets: floor(5 x 0.5) = 2 of normaliser 2
       {8, 0.5f, 0.5f, 8.0f},          // floor(1.25) = 1
       {4, 1.0f, 1.0f, 4.0f},          // 3 buckets: 1 of normaliser 1
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.bins) + " bins, angle " + std::to_string(c.angle));
      ShapeGraph map("s", MAP_SEGMENT);
      handMap(map, {{3, 0}, {4, 1}}, joined(0, 1, c.angle));
      Tulip t;
      t.bins = c.bins;
      ASSERT_EQ(t.run(map), 2);
      const std::string p = "T" + std::to_string(c.bins);
      EXPECT_EQ(columnOf(map, (p + " Node Count").c_str()), (std::vector<float>{2, 2}));
      EXPECT_EQ(columnOf(map, (p + " Total Depth").c_str()), (std::vector<float>{c.totalDepth, c.totalDepth}));
      EXPECT_EQ(columnOf(map, (p + " Integration").c_str()), (std::vector<float>{c.integration, c.integration}));
      EXPECT_EQ(columnOf(map, (p + " Choice").c_str()), (std::vector<float>{0, 0}));
   }
}

TEST(TulipAnalysis, StraightChainLoneSegmentAndWeightedChoice)
{
   // A - B - C straight on, D alone; every weight 1.
   ShapeGraph map("s", MAP_SEGMENT);
   handMap(map, {{2, 0}, {4, 0}, {6, 0}, {5, 1}}, concat({joined(0, 1, 0.0f), joined(1, 2, 0.0f)}));
   Tulip t;
   t.weight = addColumn(map, "Ones", {1, 1, 1, 1});
   ASSERT_EQ(t.run(map), 4);
   EXPECT_EQ(columnOf(map, "T1024 Node Count"), (std::vector<float>{3, 3, 3, 1}));
   EXPECT_EQ(columnOf(map, "T1024 Total Depth"), (std::vector<float>{0, 0, 0, -1}));
   EXPECT_EQ(columnOf(map, "T1024 Integration"), (std::vector<float>{-1, -1, -1, -1}));
   EXPECT_EQ(columnOf(map, "T1024 Choice"), (std::vector<float>{0, 2, 0, 0}));
   EXPECT_EQ(columnOf(map, "T1024 Choice [Ones Wgt]"), (std::vector<float>{2, 4, 2, 0}));
   EXPECT_EQ(columnOf(map, "T1024 Total Ones"), (std::vector<float>{3, 3, 3, -1}));
   EXPECT_EQ(columnOf(map, "T1024 Total Depth [Ones Wgt]"), (std::vector<float>{0, 0, 0, -1}));
   EXPECT_EQ(columnOf(map, "T1024 Integration [Ones Wgt]"), (std::vector<float>{-1, -1, -1, -1}));
   EXPECT_EQ(map.displayedAttribute, map.attributes.getColumnIndex("T1024 Choice"));

   // Weighted by the lengths: from A (2), C gets half of 2 x 6, B 2 x 6
   // and half of 2 x 4, and A half of 2 x (4 + 6); from B (4) and C (6)
   // likewise.
   ShapeGraph lengths("s", MAP_SEGMENT);
   handMap(lengths, {{2, 0}, {4, 0}, {6, 0}}, concat({joined(0, 1, 0.0f), joined(1, 2, 0.0f)}));
   t.weight = lengths.attributes.getColumnIndex("Segment Length");
   ASSERT_EQ(t.run(lengths), 3);
   EXPECT_EQ(columnOf(lengths, "T1024 Choice [Segment Length Wgt]"),
             (std::vector<float>{10 + 4 + 6, 16 + 16 + 24, 6 + 12 + 18}));
   EXPECT_EQ(columnOf(lengths, "T1024 Total Segment Length"), (std::vector<float>{12, 12, 12}));
}

TEST(TulipAnalysis, RadiusSetsNameTheirColumns)
{
   struct Case
   {
      int type;
      std::vector<double> radii;
      std::vector<std::string> suffixes;  // in set order
   } cases[] = {
       {0, {3, -1, 3}, {" R3 step", ""}},
       {0, {3.7, 3, 2.2}, {" R2 step", " R3 step"}},
       {1, {1200.4, 400, 1200.2, -1}, {" R400 metric", " R1200 metric", ""}},
       {2, {1.0, 0.5}, {" R0.50", " R1.00"}},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.suffixes.front());
      for (bool choice : {true, false}) {
         ShapeGraph map("s", MAP_SEGMENT);
         handMap(map, {{1, 0}, {1, 1}}, joined(0, 1, 1.0f));
         const int before = map.attributes.getColumnCount();
         Tulip t;
         t.type = c.type;
         t.radii = c.radii;
         t.choice = choice;
         ASSERT_EQ(t.run(map), 2);
         EXPECT_EQ(map.attributes.getColumnCount(), before + static_cast<int>(c.suffixes.size()) * (choice ? 4 : 3));
         // Made radius by radius in set order: the physical order tells.
         int lastPhysical = -1;
         for (const std::string& s : c.suffixes) {
            for (const char* measure : {"Choice", "Integration", "Node Count", "Total Depth"}) {
               const std::string name = std::string("T1024 ") + measure + s;
               const int col = map.attributes.getColumnIndex(name.c_str());
               if (!choice && std::string(measure) == "Choice") {
                  EXPECT_EQ(col, -1) << name;
                  continue;
               }
               ASSERT_NE(col, -1) << name;
               const int physical = map.attributes.getColumn(col).physicalIndex;
               EXPECT_GT(physical, lastPhysical) << name;
               lastPhysical = physical;
            }
         }
         const std::string shown = std::string(choice ? "T1024 Choice" : "T1024 Total Depth") + c.suffixes.back();
         EXPECT_EQ(map.displayedAttribute, map.attributes.getColumnIndex(shown.c_str()));
      }
   }
}

TEST(TulipAnalysis, WeightAndRouteColumnsNameTheirColumns)
{
   ShapeGraph map("s", MAP_SEGMENT);
   handMap(map, {{1, 0}, {1, 1}}, joined(0, 1, 1.0f));
   Tulip t;
   t.type = 1;
   t.radii = {500};
   addColumn(map, "Second", {1, 2});
   addColumn(map, "Route", {1, 2});
   const size_t before = columnNames(map).size();
   t.weight = map.attributes.getColumnIndex("Segment Length");
   t.second = map.attributes.getColumnIndex("Second");
   t.route = map.attributes.getColumnIndex("Route");
   ASSERT_EQ(t.run(map), 2);
   const std::vector<std::string> expected = {
       "T1024 Choice [Route weight by Route] R500 metric",
       "T1024 Choice [[Route weight by Route][Segment Length Wgt]] R500 metric",
       "T1024 Choice [[Route weight by Route][Segment Length-Second Wgt]] R500 metric",
       "T1024 Integration [Route weight by Route] R500 metric",
       "T1024 Node Count [Route weight by Route] R500 metric",
       "T1024 Total Depth [Route weight by Route] R500 metric",
       "T1024 Integration [[Route weight by Route][Segment Length Wgt]] R500 metric",
       "T1024 Total Depth [[Route weight by Route][Segment Length Wgt]] R500 metric",
       "T1024 Total Segment Length [Route weight by Route] R500 metric",
   };
   const std::vector<std::string> names = columnNames(map);
   for (const std::string& name : expected) {
      EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
   }
   EXPECT_EQ(names.size(), before + expected.size());

   // Without a route-weight column, and with a second weight but no first,
   // which has nothing to combine.
   ShapeGraph plain("s", MAP_SEGMENT);
   handMap(plain, {{1, 0}, {1, 1}}, joined(0, 1, 1.0f));
   Tulip u;
   u.second = addColumn(plain, "Second", {1, 2});
   ASSERT_EQ(u.run(plain), 2);
   EXPECT_EQ(columnNames(plain), (std::vector<std::string>{"Axial Line Ref", "Second", "Segment Length",
                                                            "T1024 Choice", "T1024 Integration",
                                                            "T1024 Node Count", "T1024 Total Depth"}));
   u.weight = plain.attributes.getColumnIndex("Segment Length");
   u.second = plain.attributes.getColumnIndex("Second");
   ASSERT_EQ(u.run(plain), 2);
   for (const char* name : {"T1024 Choice [Segment Length Wgt]", "T1024 Choice [Segment Length-Second Wgt]",
                            "T1024 Integration [Segment Length Wgt]", "T1024 Total Depth [Segment Length Wgt]",
                            "T1024 Total Segment Length"}) {
      EXPECT_NE(plain.attributes.getColumnIndex(name), -1) << name;
   }
}

TEST(TulipAnalysis, RadiiStopAtTheirBounds)
{
   struct Case
   {
      const char* name;
      int type;
      double radius;
      std::vector<HandSegment> segments;
      std::vector<HandLink> links;
      std::vector<float> nodes;
   } cases[] = {
       // Tulip radius 256: a right angle (256) is inside, a turn of 1.01
       // (offset floor(513 x 1.01 x 0.5) = 259) is not.
       {"angular right angle", 2, 1.0, {{1, 0}, {1, 1}}, joined(0, 1, 1.0f), {2, 2}},
       {"angular 1.01", 2, 1.0, {{1, 0}, {1, 1}}, joined(0, 1, 1.01f), {1, 1}},
       // From the midpoint of a segment of 10 to that of one of 20: 15.
       {"metric 15", 1, 15.0, {{10, 0}, {20, 1}}, joined(0, 1, 1.0f), {2, 2}},
       {"metric 14.9", 1, 14.9, {{10, 0}, {20, 1}}, joined(0, 1, 1.0f), {1, 1}},
       // One step from each end of a chain of three reaches the middle only.
       {"step 1", 0, 1.0, {{1, 0}, {1, 0}, {1, 0}}, concat({joined(0, 1, 0.0f), joined(1, 2, 0.0f)}), {2, 3, 2}},
       {"step 0", 0, 0.0, {{1, 0}, {1, 0}, {1, 0}}, concat({joined(0, 1, 0.0f), joined(1, 2, 0.0f)}), {1, 1, 1}},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ShapeGraph map("s", MAP_SEGMENT);
      handMap(map, c.segments, c.links);
      Tulip t;
      t.type = c.type;
      t.radii = {c.radius};
      ASSERT_EQ(t.run(map), static_cast<int>(c.segments.size()));
      const std::string name = "T1024 Node Count" + str(radiusSuffix(c.type, c.radius));
      EXPECT_EQ(columnOf(map, name.c_str()), c.nodes);
   }
}

TEST(TulipAnalysis, RouteWeightsScaleTheTurnIntoASegment)
{
   // Segment 0 holds half the column's maximum, segment 1 the maximum:
   // turning into 1 costs nothing, into 0 half of 256.
   struct Case
   {
      const char* name;
      std::vector<float> route;
      std::vector<float> depth;
      bool named;
   } cases[] = {
       {"half and maximum", {1, 2}, {0, 0.5f}, true},
       {"below zero counts as zero", {-1, 2}, {0, 1}, true},
       {"maximum 0 is no column", {0, 0}, {1, 1}, false},
       {"no values at all", {-1, -1}, {1, 1}, false},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ShapeGraph map("s", MAP_SEGMENT);
      handMap(map, {{1, 0}, {1, 1}}, joined(0, 1, 1.0f));
      Tulip t;
      t.route = addColumn(map, "RW", c.route);
      ASSERT_EQ(t.run(map), 2);
      const char* depthName = c.named ? "T1024 Total Depth [Route weight by RW]" : "T1024 Total Depth";
      EXPECT_EQ(columnOf(map, depthName), c.depth);
      EXPECT_EQ(map.attributes.getColumnIndex(c.named ? "T1024 Total Depth" : "T1024 Total Depth [Route weight by RW]"), -1);
   }
}

TEST(TulipAnalysis, EqualTurnsSettleTheShorterRouteFirst)
{
   // O leads straight on into a long A and a short B, and both into T. T
   // is reached through B, the shorter route, so from O only B lies on a
   // route; both ways round the lists.
   for (bool shortFirst : {true, false}) {
      SCOPED_TRACE(shortFirst);
      const int a = shortFirst ? 2 : 1;
      const int b = shortFirst ? 1 : 2;
      std::vector<HandSegment> segments(4);
      segments[0] = {1, 0};
      segments[static_cast<size_t>(a)] = {10, 1};
      segments[static_cast<size_t>(b)] = {1, 2};
      segments[3] = {1, 3};
      ShapeGraph map("s", MAP_SEGMENT);
      handMap(map, segments,
              {{0, true, 1, 1, 0.0f}, {0, true, 2, 1, 0.0f}, {1, true, 3, 1, 0.0f}, {2, true, 3, 1, 0.0f}});
      select(map, {0});
      Tulip t;
      t.selectionOnly = true;
      ASSERT_EQ(t.run(map), 1);
      EXPECT_EQ(value(map, b, "T1024 Choice"), 1.0f);
      EXPECT_EQ(value(map, a, "T1024 Choice"), 0.0f);
      EXPECT_EQ(value(map, 0, "T1024 Node Count"), 4.0f);
   }
}

TEST(TulipAnalysis, SelectedOriginsOnlyAndRunsAgain)
{
   ShapeGraph map("s", MAP_SEGMENT);
   handMap(map, {{2, 0}, {4, 0}, {6, 0}}, concat({joined(0, 1, 1.0f), joined(1, 2, 0.5f)}));
   Tulip t;
   t.selectionOnly = true;
   t.weight = map.attributes.getColumnIndex("Segment Length");
   EXPECT_EQ(t.run(map), 0);
   EXPECT_EQ(columnOf(map, "T1024 Node Count"), (std::vector<float>{-1, -1, -1}));
   EXPECT_EQ(columnOf(map, "T1024 Total Segment Length"), (std::vector<float>{-1, -1, -1}));
   EXPECT_EQ(columnOf(map, "T1024 Choice"), (std::vector<float>{0, 0, 0}));
   EXPECT_EQ(columnOf(map, "T1024 Choice [Segment Length Wgt]"), (std::vector<float>{0, 0, 0}));

   select(map, {2});
   const int columns = map.attributes.getColumnCount();
   EXPECT_EQ(t.run(map), 1);
   EXPECT_EQ(map.attributes.getColumnCount(), columns);
   EXPECT_EQ(columnOf(map, "T1024 Node Count"), (std::vector<float>{-1, -1, 3}));
   // From C: B lies on the route to A.
   EXPECT_EQ(columnOf(map, "T1024 Choice"), (std::vector<float>{0, 1, 0}));

   // Every origin, twice: the second run gives the same columns.
   t.selectionOnly = false;
   EXPECT_EQ(t.run(map), 3);
   const std::vector<uint32_t> first = tableBits(map);
   EXPECT_EQ(t.run(map), 3);
   EXPECT_EQ(map.attributes.getColumnCount(), columns);
   EXPECT_EQ(tableBits(map), first);
   EXPECT_EQ(columnOf(map, "T1024 Node Count"), (std::vector<float>{3, 3, 3}));
}

namespace {

// Routes of equal length from either end of O (0, of length 2) meet at the
// same end of another segment: straight on, in the bucket in hand, through
// P1 and P2 into S, and across a turn, in a later bucket, through Q and R
// into U. Which of two equal routes settles a side depends on the order
// they went into their bucket.
void equalRoutesMeet(ShapeGraph& map)
{
   enum { O, P1, P2, S, Q, R, U };
   std::vector<HandSegment> segments(7);
   segments[O] = {2, 0};
   for (int s : {P1, P2, Q, R}) {
      segments[static_cast<size_t>(s)] = {3, static_cast<float>(s)};
   }
   for (int s : {S, U}) {
      segments[static_cast<size_t>(s)] = {1, static_cast<float>(s)};
   }
   // Into the back end of t from the back end of s, walking t forwards,
   // and back.
   const auto backToBack = [](int s, int t, float angle) {
      return std::vector<HandLink>{{s, false, t, 1, angle}, {t, false, s, 1, angle}};
   };
   handMap(map, segments,
           concat({joined(O, P1, 0.0f), joined(P2, O, 0.0f), joined(P1, S, 0.0f), backToBack(P2, S, 0.0f),
                   joined(O, Q, 0.5f), joined(R, O, 0.5f), joined(Q, U, 0.0f), backToBack(R, U, 0.0f)}));
}

} // namespace

TEST(TulipAnalysis, MatchesTheLiteralSearchWithItsWalks)
{
   struct Case
   {
      const char* name;
      bool jittered;
      int bins;
      int type;
      std::vector<double> set;
      bool routed;
      int randomLines;  // random streets instead of a grid when above 0
      // Every segment bears the most route weight, so that no turn costs a
      // bucket: the search runs within one bucket, where the equal lengths
      // of a regular grid tie at every step and the order in which routes
      // go in decides which one settles a side.
      bool freeTurns = false;
      void (*byHand)(ShapeGraph&) = nullptr;  // a small map built by hand instead
   } cases[] = {
       {"angular, regular grid", false, 1024, 2, {0.5, 1.5, -1}, false, 0},
       {"angular, jittered, routed", true, 1024, 2, {0.25, -1}, true, 0},
       {"metric, regular grid, 64 bins", false, 64, 1, {25, 60, -1}, true, 0},
       {"steps, jittered", true, 1024, 0, {2, 5}, false, 0},
       {"angular, random streets, routed", false, 1024, 2, {0.5, 2, -1}, true, 220},
       {"metric, random streets", false, 1024, 1, {40, 150, -1}, false, 220},
       {"metric, more random streets, routed", false, 1024, 1, {60, 200, -1}, true, 340},
       {"metric, regular grid, free turns", false, 1024, 1, {25, 60, -1}, true, 0, true},
       {"angular, regular grid, free turns", false, 1024, 2, {0.5, -1}, true, 0, true},
       {"angular, equal routes meet", false, 1024, 2, {0.25, -1}, false, 0, false, equalRoutesMeet},
       {"metric, equal routes meet, 64 bins", false, 64, 1, {6, -1}, false, 0, false, equalRoutesMeet},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ShapeGraph map("segments", MAP_SEGMENT);
      if (c.byHand != nullptr) {
         c.byHand(map);
      }
      else if (c.randomLines > 0) {
         randomStreets(map, c.randomLines, 31u);
      }
      else if (c.jittered) {
         jitteredGrid(map, 6);
      }
      else {
         streetGrid(map, 6);
      }
      const int n = map.getShapeCount();
      ASSERT_GT(n, c.byHand != nullptr ? 5 : 50);
      std::vector<float> weight, second, route;
      for (int i = 0; i < n; i++) {
         weight.push_back(1.0f + static_cast<float>((i * 7) % 5) * 0.25f);
         second.push_back(static_cast<float>((i * 3) % 4));
         route.push_back(c.freeTurns ? 8.0f : static_cast<float>((i * 5) % 9));
      }
      Tulip t;
      t.bins = c.bins;
      t.type = c.type;
      t.radii = c.set;
      addColumn(map, "W", weight);
      addColumn(map, "W2", second);
      if (c.routed) {
         addColumn(map, "RW", route);
      }
      t.weight = map.attributes.getColumnIndex("W");
      t.second = map.attributes.getColumnIndex("W2");
      t.route = c.routed ? map.attributes.getColumnIndex("RW") : -1;
      LiteralOptions o;
      o.bins = c.bins;
      o.type = c.type;
      o.set = c.set;
      o.weight = weight;
      o.second = second;
      if (c.routed) {
         for (float v : route) {
            o.route.push_back(static_cast<float>(1.0 - v / 8.0));
         }
      }
      // Read before the columns change.
      const LiteralResult want = literalTulip(map, o);
      ASSERT_EQ(t.run(map), n);
      const std::string p = "T" + std::to_string(c.bins);
      const std::string r = c.routed ? " [Route weight by RW]" : "";
      const std::string rw = c.routed ? " [[Route weight by RW][W Wgt]]" : " [W Wgt]";
      const std::string rc = c.routed ? " [[Route weight by RW][W-W2 Wgt]]" : " [W-W2 Wgt]";
      for (size_t j = 0; j < c.set.size(); j++) {
         const std::string s = str(radiusSuffix(c.type, c.set[j]));
         SCOPED_TRACE(s);
         // Each value enters its column's statistics once, in row order,
         // whether it is written as its origin is done or at the end.
         const auto column = [&](const std::string& name) {
            const int col = map.attributes.getColumnIndex(name.c_str());
            EXPECT_NE(col, -1) << name;
            if (col == -1) {
               return std::vector<float>();
            }
            const std::vector<float> values = valuesOf(map, col);
            double least = -1.0;
            double most = 0.0;
            double total = 0.0;
            for (float v : values) {
               if (v != -1.0f) {
                  least = least == -1.0 ? v : std::min<double>(least, v);
                  most = std::max<double>(most, v);
                  total += v;
               }
            }
            const AttributeColumn& stats = map.attributes.getColumn(col);
            EXPECT_EQ(stats.min, least) << name;
            EXPECT_EQ(stats.max, most) << name;
            EXPECT_EQ(stats.total, total) << name;
            return values;
         };
         EXPECT_EQ(column(p + " Node Count" + r + s), floats(want.node[j]));
         EXPECT_EQ(column(p + " Total Depth" + r + s), floats(want.depth[j]));
         EXPECT_EQ(column(p + " Integration" + r + s), floats(want.integration[j]));
         EXPECT_EQ(column(p + " Total W" + r + s), floats(want.totalWeight[j]));
         EXPECT_EQ(column(p + " Total Depth" + rw + s), floats(want.weightedDepth[j]));
         EXPECT_EQ(column(p + " Integration" + rw + s), floats(want.weightedIntegration[j]));
         EXPECT_EQ(column(p + " Choice" + r + s), floats(want.choice[j]));
         // The weighted sums are the same terms added in another order.
         const std::vector<float> weighted = column(p + " Choice" + rw + s);
         const std::vector<float> combined = column(p + " Choice" + rc + s);
         ASSERT_EQ(weighted.size(), static_cast<size_t>(n));
         ASSERT_EQ(combined.size(), static_cast<size_t>(n));
         for (int i = 0; i < n; i++) {
            const double wc = want.weightedChoice[j][static_cast<size_t>(i)];
            const double cc = want.combinedChoice[j][static_cast<size_t>(i)];
            EXPECT_NEAR(weighted[static_cast<size_t>(i)], wc, 1e-6 * std::max(1.0, std::fabs(wc))) << i;
            EXPECT_NEAR(combined[static_cast<size_t>(i)], cc, 1e-6 * std::max(1.0, std::fabs(cc))) << i;
         }
      }
   }
}

namespace {

// Every column of the map whose name ends with the suffix, by name without
// it, as raw bits.
std::map<std::string, std::vector<uint32_t>> columnsEndingWith(ShapeGraph& map, const std::string& suffix)
{
   std::map<std::string, std::vector<uint32_t>> out;
   for (int c = 0; c < map.attributes.getColumnCount(); c++) {
      const std::string name = str(map.attributes.getColumnName(c));
      if (name.rfind("T1024", 0) != 0 || name.size() < suffix.size() ||
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
         continue;
      }
      const std::string bare = name.substr(0, name.size() - suffix.size());
      if (suffix.empty() && bare.find(" R") != std::string::npos) {
         continue;
      }
      std::vector<uint32_t>& bits = out[bare];
      for (float v : valuesOf(map, c)) {
         uint32_t b;
         std::memcpy(&b, &v, sizeof b);
         bits.push_back(b);
      }
   }
   return out;
}

} // namespace

TEST(TulipAnalysis, OneRunOfManyRadiiGivesTheColumnsOfSingleRuns)
{
   const std::vector<double> set = {30, 80, -1};
   ShapeGraph together("segments", MAP_SEGMENT);
   jitteredGrid(together, 7);
   Tulip t;
   t.type = 1;
   t.radii = set;
   t.weight = together.attributes.getColumnIndex("Segment Length");
   ASSERT_EQ(t.run(together), together.getShapeCount());
   for (double r : set) {
      const std::string suffix = str(radiusSuffix(1, r));
      SCOPED_TRACE(suffix);
      ShapeGraph alone("segments", MAP_SEGMENT);
      jitteredGrid(alone, 7);
      Tulip single = t;
      single.radii = {r};
      ASSERT_EQ(single.run(alone), alone.getShapeCount());
      const auto want = columnsEndingWith(alone, suffix);
      EXPECT_EQ(want.size(), 8u);
      EXPECT_EQ(columnsEndingWith(together, suffix), want);
   }
}

namespace {

std::vector<uint32_t> tulipOn(int threads)
{
   setParallelThreadCount(threads);
   ShapeGraph seg("segments", MAP_SEGMENT);
   jitteredGrid(seg, 9);
   std::vector<float> second, route;
   for (int i = 0; i < seg.getShapeCount(); i++) {
      second.push_back(static_cast<float>((i * 13) % 7) + 0.1f);
      route.push_back(static_cast<float>((i * 5) % 9));
   }
   Tulip t;
   t.radii = {0.5, 1.5, -1};
   addColumn(seg, "Second", second);
   addColumn(seg, "Route", route);
   t.weight = seg.attributes.getColumnIndex("Segment Length");
   t.second = seg.attributes.getColumnIndex("Second");
   t.route = seg.attributes.getColumnIndex("Route");
   t.run(seg);
   Tulip metric;
   metric.type = 1;
   metric.radii = {40, -1};
   metric.weight = t.weight;
   metric.run(seg);
   setParallelThreadCount(0);
   return tableBits(seg);
}

} // namespace

TEST(TulipAnalysis, OneThreadAndEightGiveTheSameBits)
{
   const std::vector<uint32_t> one = tulipOn(1);
   ASSERT_GT(one.size(), 1000u);
   EXPECT_EQ(tulipOn(8), one);
}

namespace {

// The run of t from the map's first k origins alone.
int runFromFirst(ShapeGraph& map, const Tulip& t, int k)
{
   pvector<int> first;
   for (int i = 0; i < k; i++) {
      first.push_back(i);
   }
   map.selectShapes(first, false);
   Tulip selected = t;
   selected.selectionOnly = true;
   return selected.run(map);
}

} // namespace

TEST(TulipAnalysis, CancellingKeepsTheFinishedOrigins)
{
   const ProgressClock oldClock = setProgressClock(leapingClock);
   setParallelThreadCount(1);
   const auto chain = [](ShapeGraph& map) {
      handMap(map, {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}},
              concat({joined(0, 1, 1.0f), joined(1, 2, 0.5f), joined(2, 3, 1.0f), joined(3, 4, 0.25f),
                      joined(4, 5, 1.0f)}));
   };
   Tulip t;
   {
      // Without throwing: the origins done count, their rows are written and
      // choice holds their sums, as a run from just those origins would.
      ShapeGraph map("s", MAP_SEGMENT);
      chain(map);
      t.weight = map.attributes.getColumnIndex("Segment Length");
      CancellingCommunicator comm;
      t.throwOnCancel = false;
      const int k = t.run(map, &comm);
      ASSERT_GT(k, 0);
      ASSERT_LT(k, 6);
      ASSERT_FALSE(comm.posted.empty());
      EXPECT_EQ(comm.posted.front(), std::make_pair(static_cast<int>(Communicator::NUM_RECORDS), 6));
      const std::vector<float> nodes = columnOf(map, "T1024 Node Count");
      for (int i = 0; i < 6; i++) {
         EXPECT_EQ(nodes[static_cast<size_t>(i)], i < k ? 6.0f : -1.0f) << i;
      }
      EXPECT_EQ(map.displayedAttribute, map.attributes.getColumnIndex("T1024 Choice"));

      ShapeGraph some("s", MAP_SEGMENT);
      chain(some);
      ASSERT_EQ(runFromFirst(some, t, k), k);
      EXPECT_EQ(columnOf(map, "T1024 Choice"), columnOf(some, "T1024 Choice"));
      EXPECT_EQ(columnOf(map, "T1024 Choice [Segment Length Wgt]"),
                columnOf(some, "T1024 Choice [Segment Length Wgt]"));
      EXPECT_EQ(columnOf(map, "T1024 Total Depth"), columnOf(some, "T1024 Total Depth"));
   }
   {
      // Throwing: the rows done stay, choice stays empty and the display
      // as it was.
      ShapeGraph map("s", MAP_SEGMENT);
      chain(map);
      const int displayed = map.displayedAttribute;
      CancellingCommunicator comm;
      t.throwOnCancel = true;
      EXPECT_THROW(t.run(map, &comm), Communicator::CancelledException);
      const std::vector<float> nodes = columnOf(map, "T1024 Node Count");
      EXPECT_EQ(nodes.front(), 6.0f);
      EXPECT_EQ(nodes.back(), -1.0f);
      EXPECT_EQ(columnOf(map, "T1024 Choice"), std::vector<float>(6, -1.0f));
      EXPECT_EQ(map.displayedAttribute, displayed);
   }
   setParallelThreadCount(0);
   setProgressClock(oldClock);
}

TEST(TulipAnalysis, CancellingOnEightThreadsKeepsAPrefixOfTheOrigins)
{
   // Threads that wait for a choice share, or for the origins before theirs
   // to be added, stop with the rest: the origins added are the first k,
   // and the map holds what a run from just those would give.
   const ProgressClock oldClock = setProgressClock(leapingClock);
   setParallelThreadCount(8);
   Tulip t;
   t.radii = {0.5, -1};
   t.throwOnCancel = false;
   ShapeGraph map("segments", MAP_SEGMENT);
   jitteredGrid(map, 9);
   const int n = map.getShapeCount();
   t.weight = map.attributes.getColumnIndex("Segment Length");
   CancellingCommunicator comm;
   const int k = t.run(map, &comm);
   EXPECT_LT(k, n);
   const std::vector<float> nodes = columnOf(map, "T1024 Node Count");
   for (int i = 0; i < n; i++) {
      EXPECT_EQ(nodes[static_cast<size_t>(i)] != -1.0f, i < k) << i;
   }

   setProgressClock(oldClock);
   ShapeGraph some("segments", MAP_SEGMENT);
   jitteredGrid(some, 9);
   EXPECT_EQ(runFromFirst(some, t, k), k);
   EXPECT_EQ(tableBits(map), tableBits(some));
   setParallelThreadCount(0);
}
