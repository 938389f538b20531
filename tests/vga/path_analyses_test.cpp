/*
 * Checks the metric and angular path analyses and the step depths of a PointMap against values
 * worked out by hand and against two searches written here. Tests build a small map or a room, run
 * an analysis, then read the results back from the attribute table by column name. nodeSearch
 * repeats a search with the nodes' own extend calls and has to match bit for bit, while dijkstra
 * works from what each cell sees and has to match within a tolerance. The visibility graph has to
 * be there before an analysis runs, since a map without one is refused. nodeSearch also overwrites
 * the working fields of the map's cells, so results are compared through the table and not through
 * the cells.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <type_traits>
#include <functional>
#include <limits>
#include <map>
#include <queue>
#include <string>
#include <vector>

#include "foundation/communicator.h"
#include "foundation/progresstimer.h"
#include "maps/analysisoptions.h"
#include "visibility_plans.h"

namespace {

// A negative radius sets no limit. The fields not set here keep their defaults.
AnalysisOptions radiusOptions(double radius, bool gatesOnly = false)
{
   AnalysisOptions o;
   o.radius = radius;
   o.gatePointsOnly = gatesOnly ? 1 : 0;
   return o;
}

bool hasColumn(PointMap& map, const std::string& name)
{
   return map.getAttributeTable().getColumnIndex(pstring(name.c_str())) != -1;
}

float value(PointMap& map, const PixelRef& p, const std::string& column) { return valueOf(map, p, column.c_str()); }

// (0,0) sees (1,0) and (2,0); (2,0), a turn cell, sees on round the corner
// to (2,1) and (2,2). (5,5) sees nothing.
PlanMap cornerMap()
{
   Sight s;
   s[PixelRef(0, 0)] = {PixelRef(1, 0), PixelRef(2, 0)};
   s[PixelRef(1, 0)] = {PixelRef(0, 0), PixelRef(2, 0)};
   s[PixelRef(2, 0)] = {PixelRef(0, 0), PixelRef(1, 0), PixelRef(2, 1), PixelRef(2, 2)};
   s[PixelRef(2, 1)] = {PixelRef(2, 0), PixelRef(2, 2)};
   s[PixelRef(2, 2)] = {PixelRef(2, 0), PixelRef(2, 1)};
   // The empty entry still gives (5,5) a point of its own, so the analyses have a cell whose
   // search ends at its start.
   s[PixelRef(5, 5)] = {};
   PlanMap plan = handBuiltMap(s);
   // The blocked bit is what makes (2,0) a turn cell: without it a path from (0,0) would stop
   // there and (2,1) and (2,2) would not be reached. It is set on the finished map, so what each
   // cell sees does not change.
   plan.map().getPoint(PixelRef(2, 0)).m_state |= GridPoint::BLOCKED;
   return plan;
}

// (0,0) sees points at 1, 2 and 3 along x; none of them goes on.
PlanMap fanMap()
{
   Sight s;
   s[PixelRef(0, 0)] = {PixelRef(1, 0), PixelRef(2, 0), PixelRef(3, 0)};
   // The outer points see back to (0,0) alone, so from (0,0) the distances are exactly 0, 1, 2 and
   // 3 and a radius picks out a known count.
   s[PixelRef(1, 0)] = {PixelRef(0, 0)};
   s[PixelRef(2, 0)] = {PixelRef(0, 0)};
   s[PixelRef(3, 0)] = {PixelRef(0, 0)};
   return handBuiltMap(s);
}

// An L-shaped corridor three cells wide, cell centres on whole coordinates.
PlanMap lCorridor()
{
   // With walls on half units and a spacing of 1, the lower arm holds rows 0 to 2 and the upright
   // arm columns 7 to 9. Unit spacing also lets distances counted in cells be compared directly
   // with lengths in map units.
   auto drawing = makeDrawing({{Point2f(-0.5, -0.5), Point2f(9.5, -0.5)},
                               {Point2f(9.5, -0.5), Point2f(9.5, 9.5)},
                               {Point2f(9.5, 9.5), Point2f(6.5, 9.5)},
                               {Point2f(6.5, 9.5), Point2f(6.5, 2.5)},
                               {Point2f(6.5, 2.5), Point2f(-0.5, 2.5)},
                               {Point2f(-0.5, 2.5), Point2f(-0.5, -0.5)}},
                              Rect2f(Point2f(-0.5, -0.5), Point2f(9.5, 9.5)));
   PlanMap plan = fillPlan(std::move(drawing), 1.0, Point2f(0, 0));
   plan.map().makeGraph(nullptr, false, -1.0);
   return plan;
}

// The partitioned room with its graph and two merge links, one of them
// between the two sides of the partition.
PlanMap mergedRoom()
{
   PlanMap plan = partitionedRoom();
   PointMap& map = plan.map();
   map.makeGraph(nullptr, false, -1.0);
   map.linkCellPair(PixelRef(1, 8), PixelRef(10, 1));
   map.linkCellPair(PixelRef(2, 2), PixelRef(4, 8));
   return plan;
}

// The filled cells that have a node.
std::vector<PixelRef> cellsWithNodes(PointMap& map)
{
   // Cells are listed column by column from the lowest x, so the first one in the L-shaped
   // corridor lies at the far end of its lower arm. The metric depth test relies on this order for
   // its start point.
   std::vector<PixelRef> out;
   for (short x = 0; x < map.cols; x++) {
      for (short y = 0; y < map.rows; y++) {
         if (map.getPoint(PixelRef(x, y)).filled() && map.getPoint(PixelRef(x, y)).m_node) {
            out.push_back(PixelRef(x, y));
         }
      }
   }
   return out;
}

// ---------------------------------------------------------------------------
// The searches written out over the map's own cells with the node's own
// extendMetric and extendAngular and a sorted work list, as the analyses
// are specified to run them.

struct ReachedPoint
{
   PixelRef p;
   // The value the search is ordered by: a distance in cells for the metric search, not yet
   // multiplied by the spacing, or an angle for the angular one.
   float key;
   // The angular depth held by the cell when it was taken from the list, which gives the metric
   // search its path angle as well.
   float angular;
   // True when the point was reached through a merge link and not from the list. The mean measures
   // leave such points out, the step depths keep them.
   bool partner;
};

// Overloads on the triple type let nodeSearch stay one template for both searches.
float keyOf(const MetricTriple& t) { return t.dist; }
float keyOf(const AngularTriple& t) { return t.angle; }

// Takes the point with the lowest key from the list, lets its node add what it sees, and marks it
// done with m_misc = -1. The result is therefore in rising key order, which callers use to stop
// early. The limit is in the units of the key, and a negative one means no limit.
template <class Triple>
std::vector<ReachedPoint> nodeSearch(PointMap& map, const std::vector<PixelRef>& starts, double limit, bool metric)
{
   for (short x = 0; x < map.cols; x++) {
      for (short y = 0; y < map.rows; y++) {
         GridPoint& c = map.getPoint(PixelRef(x, y));
         // Clears what an earlier search left behind. The quantity that drives the search starts
         // at -1 and the other at 0, so a metric search adds up its angles from zero.
         c.m_misc = 0;
         c.m_metricDistance = metric ? -1.0f : 0.0f;
         c.m_angularDepth = metric ? 0.0f : -1.0f;
      }
   }
   pqvector<Triple> list;
   for (const PixelRef& p : starts) {
      list.insert_sorted(Triple(0.0f, p, PixelRef()), 0);
      // An angular search has set all depths to -1, so its starts need an explicit 0 before
      // anything is extended from them. In a metric search they are at 0 already.
      if (!metric) {
         map.getPoint(p).m_angularDepth = 0.0f;
      }
   }
   std::vector<ReachedPoint> out;
   while (list.size() > 0) {
      // A copy, not a reference: the entry is removed on the next line, and extending inserts more
      // entries into the same list.
      const Triple item = list[0];
      list.remove_at(0);
      const float key = keyOf(item);
      // The list is sorted, so the first key above the limit means that all the rest are above it
      // too. A key equal to the limit still counts: with limit 0 the start and whatever is reached
      // without a turn are kept.
      if (limit >= 0 && key > limit) {
         break;
      }
      GridPoint& q = map.getPoint(item.pixel);
      // A point can be in the list more than once, added from different cells. The entry with the
      // lowest key comes out first and marks the point, and later ones are dropped here.
      if (!q.filled() || q.m_misc == -1) {
         continue;
      }
      auto extend = [&](const GridPoint& cell, const Triple& from) {
         // The list type depends on Triple, so the choice has to be made at compile time: the
         // branch for the other search would not compile with this list.
         if constexpr (std::is_same<Triple, MetricTriple>::value) {
            cell.m_node->extendMetric(list, map, from);
         }
         else {
            cell.m_node->extendAngular(list, map, from);
         }
      };
      // The point is marked done after it has been extended, so its node still finds it unmarked
      // while adding to the list. The partner below is handled in the same order.
      extend(q, item);
      q.m_misc = -1;
      out.push_back({item.pixel, key, q.m_angularDepth, false});
      if (q.hasMergePartner()) {
         GridPoint& r = map.getPoint(q.m_mergePartner);
         if (r.m_misc != -1) {
            // Crossing a merge link costs nothing: the partner takes over the key and the angular
            // depth and is extended at once. If (2,0) is reached at 2 and is merged with (2,5),
            // then (2,5) is also at 2 and its neighbour (1,5) comes out at 3.
            r.m_angularDepth = q.m_angularDepth;
            extend(r, Triple(key, q.m_mergePartner, PixelRef()));
            r.m_misc = -1;
            out.push_back({q.m_mergePartner, key, r.m_angularDepth, true});
         }
      }
   }
   for (short x = 0; x < map.cols; x++) {
      for (short y = 0; y < map.rows; y++) {
         // Takes the done marks away again, so that whatever uses the map next does not find these
         // points already visited.
         map.getPoint(PixelRef(x, y)).m_misc = 0;
      }
   }
   return out;
}

// The metric measures of one point from the node's own search, summed as
// the analysis sums them.
std::vector<float> nodeMetricMeasures(PointMap& map, const PixelRef& p, double radius)
{
   // Searches without a limit and cuts the result afterwards, because the radius is in map units
   // and the keys are in cells. Stopping at the first point beyond the radius is enough since the
   // keys never fall along the list.
   const double spacing = map.m_spacing;
   int count = 0;
   // The sums are floats and each term is rounded to float before it is added. Sums in double, or
   // in another order, could differ in the last bits, and the test compares bits.
   float path = 0, angle = 0, straight = 0;
   for (const ReachedPoint& r : nodeSearch<MetricTriple>(map, {p}, -1.0, true)) {
      if (radius >= 0 && r.key * spacing > radius) {
         break;
      }
      if (r.partner) {
         continue;
      }
      count++;
      path += static_cast<float>(r.key * spacing);
      angle += r.angular;
      const double dx = r.p.x - p.x, dy = r.p.y - p.y;
      straight += static_cast<float>(spacing * std::sqrt(dx * dx + dy * dy));
   }
   // The start has key 0 and is counted at any radius, so a filled start cell never leads to a
   // division by zero. The means are divided in double and rounded once, and their order is that
   // of METRIC_COLUMNS.
   return {static_cast<float>(static_cast<double>(angle) / count), static_cast<float>(static_cast<double>(path) / count),
           static_cast<float>(static_cast<double>(straight) / count), static_cast<float>(count)};
}

std::vector<float> nodeAngularMeasures(PointMap& map, const PixelRef& p, double radius)
{
   int count = 0;
   float angle = 0;
   // Angular keys need no scaling, so here the radius goes straight to the search as its limit.
   for (const ReachedPoint& r : nodeSearch<AngularTriple>(map, {p}, radius, false)) {
      if (!r.partner) {
         count++;
         angle += r.angular;
      }
   }
   // Mean, total and count, in the order of ANGULAR_COLUMNS.
   return {static_cast<float>(static_cast<double>(angle) / count), angle, static_cast<float>(count)};
}

// A plain Dijkstra over the visibility graph, in which only the start and
// the cells that are blocked or beside a blocked cell lead on.
std::map<PixelRef, double> dijkstra(PointMap& map, const PixelRef& start)
{
   // Distances are in cells and merge links are not followed, so the result is comparable with the
   // analysis on a map of unit spacing without links. Cells that cannot be reached have no entry.
   std::map<PixelRef, double> dist;
   using Entry = std::pair<double, PixelRef>;
   // std::greater turns the queue into one that yields the smallest distance first.
   std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
   dist[start] = 0;
   open.push({0.0, start});
   std::map<PixelRef, bool> done;
   while (!open.empty()) {
      const Entry e = open.top();
      open.pop();
      // A shorter way to a cell is pushed as a new entry and the old one stays in the queue. The
      // shortest comes out first, and the outdated ones are dropped here.
      if (done[e.second]) {
         continue;
      }
      done[e.second] = true;
      const GridPoint& cell = map.getPoint(e.second);
      // The cell keeps the distance it was reached at but passes nothing on. In cornerMap, seen
      // from (0,0), (1,0) ends here at 1, while the blocked (2,0) goes on at 2 and gives (2,1) 3
      // and (2,2) 4.
      if (e.second != start && !cell.blocked() && !map.isBlockedAdjacent(e.second)) {
         continue;
      }
      for (const PixelRef& v : seenCells(map, e.second)) {
         const double d = e.first + std::hypot(v.x - e.second.x, v.y - e.second.y);
         if (!dist.count(v) || d < dist[v]) {
            dist[v] = d;
            open.push({d, v});
         }
      }
   }
   return dist;
}

// The order has to match the vectors returned by nodeMetricMeasures and nodeAngularMeasures, which
// are compared with these columns by index.
const char* const METRIC_COLUMNS[] = {"Metric Mean Shortest-Path Angle", "Metric Mean Shortest-Path Distance",
                                      "Metric Mean Straight-Line Distance", "Metric Node Count"};
const char* const ANGULAR_COLUMNS[] = {"Angular Mean Depth", "Angular Total Depth", "Angular Node Count"};

// Both analyses without a radius.
void measureWithoutRadius(PointMap& map)
{
   ASSERT_TRUE(map.computeMetricMeasures(nullptr, radiusOptions(-1)));
   // The angular analysis comes second, so its mean depth is the column on display afterwards. A
   // failed assertion returns from this helper alone, and the calling test goes on.
   ASSERT_TRUE(map.computeAngularMeasures(nullptr, radiusOptions(-1)));
}

} // namespace

TEST(PathAnalyses, PointThatSeesNothingCountsOnlyItself)
{
   PlanMap plan = cornerMap();
   PointMap& map = plan.map();
   measureWithoutRadius(map);
   const PixelRef lonely(5, 5);
   // The start belongs to its own result at distance and angle 0, so the means are 0 / 1 = 0 and
   // not the -1 of a missing value.
   EXPECT_EQ(value(map, lonely, "Metric Node Count"), 1.0f);
   EXPECT_EQ(value(map, lonely, "Metric Mean Shortest-Path Angle"), 0.0f);
   EXPECT_EQ(value(map, lonely, "Metric Mean Shortest-Path Distance"), 0.0f);
   EXPECT_EQ(value(map, lonely, "Metric Mean Straight-Line Distance"), 0.0f);
   EXPECT_EQ(value(map, lonely, "Angular Node Count"), 1.0f);
   EXPECT_EQ(value(map, lonely, "Angular Mean Depth"), 0.0f);
   EXPECT_EQ(value(map, lonely, "Angular Total Depth"), 0.0f);
}

TEST(PathAnalyses, PathsTurnOnlyAtTurnCellsAndAccumulateRightAngles)
{
   PlanMap plan = cornerMap();
   PointMap& map = plan.map();
   measureWithoutRadius(map);
   // From (0,0): (1,0) at 1, (2,0) at 2, round the corner (2,1) at 3 and
   // (2,2) at 4, both after one right angle.
   const PixelRef o(0, 0);
   // The distances 0, 1, 2, 3 and 4 average 10 / 5 = 2. A right angle counts as 1, so the angles
   // 0, 0, 0, 1 and 1 add up to 2 and average 0.4. The straight lines to the last two points
   // measure the square roots of 5 and 8.
   EXPECT_EQ(value(map, o, "Metric Node Count"), 5.0f);
   EXPECT_NEAR(value(map, o, "Metric Mean Shortest-Path Distance"), 2.0, 1e-6);
   EXPECT_NEAR(value(map, o, "Metric Mean Shortest-Path Angle"), 0.4, 1e-6);
   EXPECT_NEAR(value(map, o, "Metric Mean Straight-Line Distance"), (3 + std::sqrt(5.0) + std::sqrt(8.0)) / 5, 1e-6);
   EXPECT_EQ(value(map, o, "Angular Node Count"), 5.0f);
   EXPECT_NEAR(value(map, o, "Angular Total Depth"), 2.0, 1e-6);
   EXPECT_NEAR(value(map, o, "Angular Mean Depth"), 0.4, 1e-6);
   EXPECT_EQ(map.getAttributeTable().getDisplayColumn(),
             map.getAttributeTable().getColumnIndex(pstring("Angular Mean Depth")));
}

TEST(PathAnalyses, RadiusLimitsTheSearchAndNamesTheColumns)
{
   struct Case
   {
      bool metric;
      double radius;
      double mapWidth; // 0: as built (9 units)
      const char* suffix;
      float count;     // at (0,0) of the fan (metric) or corner (angular) map
   };
   // The suffix is rounded but the search is not: radius 1.999 is written as 2.00, yet the fan's
   // point at 2 is left out and 2 points remain. In the corner map a radius below 1 keeps the
   // three points reached without a turn, and from 1 on the two beyond the right angle are added.
   const Case cases[] = {
       {true, 0.0, 0, " R0.00", 1},          // only the start
       {true, 0.0, 0.5, " R0.0000", 1},      // a map under a unit wide
       {true, 2.0, 0, " R2.00", 3},          // a point exactly at the radius counts
       {true, 1.999, 0, " R2.00", 2},
       {true, 250.0, 0, " R250", 4},         // a large radius in whole units
       {true, -1.0, 0, "", 4},
       {true, -3.0, 0, "", 4},               // a negative radius sets no limit
       {false, 0.0, 0, " R0.00", 3},         // the start and what it sees
       {false, 0.5, 0, " R0.50", 3},
       {false, 1.0, 0, " R1.00", 5},
       {false, 1.5, 40, " R1.50", 5},
       {false, 1.5, 0.5, " R1.5000", 5},
       {false, 250.0, 240, " R250", 5},      // the angular text follows the map's width
       {false, 1.5, 240, " R2", 5},
       {false, -1.0, 0, "", 5},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.metric ? "metric " : "angular ") + std::to_string(c.radius));
      // A new map for each case, because columns made for one radius would still be in the table
      // for the next, and several cases share a suffix.
      PlanMap plan = c.metric ? fanMap() : cornerMap();
      PointMap& map = plan.map();
      if (c.mapWidth > 0) {
         // The region is changed after the graph is built, so it affects the text of the suffix
         // and not the search: angular radius 1.5 finds 5 points at all three widths.
         map.region = Rect2f(Point2f(0, 0), Point2f(c.mapWidth, 9));
      }
      const std::string count = std::string(c.metric ? "Metric Node Count" : "Angular Node Count") + c.suffix;
      if (c.metric) {
         ASSERT_TRUE(map.computeMetricMeasures(nullptr, radiusOptions(c.radius)));
      }
      else {
         ASSERT_TRUE(map.computeAngularMeasures(nullptr, radiusOptions(c.radius)));
      }
      ASSERT_TRUE(hasColumn(map, count)) << count;
      EXPECT_EQ(value(map, PixelRef(0, 0), count), c.count);
      const std::string shown = std::string(c.metric ? "Metric Mean Shortest-Path Distance" : "Angular Mean Depth") + c.suffix;
      EXPECT_EQ(map.getAttributeTable().getDisplayColumn(), map.getAttributeTable().getColumnIndex(pstring(shown.c_str())));
   }
}

TEST(PathAnalyses, AgreeBitForBitWithTheNodesOwnSearch)
{
   PlanMap plan = mergedRoom();
   PointMap& map = plan.map();
   const std::vector<PixelRef> cells = cellsWithNodes(map);
   // Guards against a room that came out nearly empty, for which the loops below would pass
   // without comparing much.
   ASSERT_GT(cells.size(), 50u);
   for (double radius : {-1.0, 3.0}) {
      SCOPED_TRACE(radius);
      ASSERT_TRUE(map.computeMetricMeasures(nullptr, radiusOptions(radius)));
      // A third of the radius gives 1.0 for the angular run when the metric one has 3.0, hence the
      // two suffixes. For -1 the quotient is still negative and sets no limit.
      ASSERT_TRUE(map.computeAngularMeasures(nullptr, radiusOptions(radius / 3)));
      const std::string metricSuffix = radius < 0 ? "" : " R3.00";
      const std::string angularSuffix = radius < 0 ? "" : " R1.00";
      for (const PixelRef& p : cells) {
         const std::vector<float> metric = nodeMetricMeasures(map, p, radius);
         for (size_t c = 0; c < metric.size(); c++) {
            // Comparing the bits demands the identical float, which a tolerance would not.
            ASSERT_EQ(bitsOf(value(map, p, METRIC_COLUMNS[c] + metricSuffix)), bitsOf(metric[c]))
                << METRIC_COLUMNS[c] << " at " << p.x << "," << p.y;
         }
         const std::vector<float> angular = nodeAngularMeasures(map, p, radius / 3);
         for (size_t c = 0; c < angular.size(); c++) {
            ASSERT_EQ(bitsOf(value(map, p, ANGULAR_COLUMNS[c] + angularSuffix)), bitsOf(angular[c]))
                << ANGULAR_COLUMNS[c] << " at " << p.x << "," << p.y;
         }
      }
   }
}

TEST(PathAnalyses, MetricDepthsAgreeWithADijkstraOverTheGraph)
{
   PlanMap plan = lCorridor();
   PointMap& map = plan.map();
   const std::vector<PixelRef> cells = cellsWithNodes(map);
   ASSERT_GT(cells.size(), 40u);
   ASSERT_TRUE(map.computeMetricMeasures(nullptr, radiusOptions(-1)));
   for (const PixelRef& p : cells) {
      const std::map<PixelRef, double> dist = dijkstra(map, p);
      double sum = 0;
      for (const auto& d : dist) {
         sum += d.second;
      }
      // The node count has to equal the number of cells dijkstra reached, start included, so a
      // cell missed or counted twice shows up here even if the mean hardly moves.
      EXPECT_EQ(value(map, p, "Metric Node Count"), static_cast<float>(dist.size()));
      // Here a tolerance is needed: the analysis adds up floats, this sum is in double.
      EXPECT_NEAR(value(map, p, "Metric Mean Shortest-Path Distance"), sum / dist.size(), 1e-4);
   }
   // And from one selected point at the end of one arm.
   const PixelRef from = cells.front();
   map.clearSelection();
   map.addToSelection(from);
   ASSERT_TRUE(map.computeMetricStepDepth(nullptr));
   const std::map<PixelRef, double> dist = dijkstra(map, from);
   for (const PixelRef& p : cells) {
      const auto it = dist.find(p);
      const float length = value(map, p, "Metric Step Shortest-Path Length");
      if (it == dist.end()) {
         // Cells without an entry in dist were not reached, and their row has to hold -1.
         EXPECT_EQ(length, -1.0f);
      }
      else {
         EXPECT_NEAR(length, it->second, 1e-4) << p.x << "," << p.y;
      }
   }
   // Round the corner the path bends.
   EXPECT_GT(value(map, PixelRef(8, 9), "Metric Step Shortest-Path Angle"), 0.0f);
}

TEST(PathAnalyses, OneThreadAndEightGiveTheSameColumnsBitForBit)
{
   std::vector<std::vector<uint32_t>> runs;
   for (int threads : {1, 8}) {
      PlanMap plan = mergedRoom();
      PointMap& map = plan.map();
      // The map is built anew for each thread count, so the second run cannot pass on values left
      // by the first. An assertion that fails inside the lambda leaves the lambda, not the test.
      withThreads(threads, [&] {
         ASSERT_TRUE(map.computeMetricMeasures(nullptr, radiusOptions(-1)));
         ASSERT_TRUE(map.computeAngularMeasures(nullptr, radiusOptions(2)));
      });
      std::vector<uint32_t> bits;
      AttributeTable& table = map.getAttributeTable();
      for (int c = 0; c < table.getColumnCount(); c++) {
         for (int r = 0; r < table.getRowCount(); r++) {
            bits.push_back(bitsOf(table.getValue(r, c)));
         }
         // The column total is a double that depends on the order in which values are added, so it
         // could reveal a dependence on the threads that the single values hide. Its 64 bits are
         // stored as two 32-bit words.
         const double total = table.getColumn(c).total;
         uint64_t word;
         std::memcpy(&word, &total, sizeof word);
         bits.push_back(static_cast<uint32_t>(word));
         bits.push_back(static_cast<uint32_t>(word >> 32));
      }
      runs.push_back(bits);
   }
   EXPECT_EQ(runs[0], runs[1]);
}

TEST(PathAnalyses, GatePointsOnlyWithoutGatesLeavesEveryValueButMovesTheDisplay)
{
   PlanMap plan = cornerMap();
   PointMap& map = plan.map();
   ASSERT_TRUE(map.computeMetricMeasures(nullptr, radiusOptions(-1, true)));
   AttributeTable& table = map.getAttributeTable();
   EXPECT_EQ(table.getDisplayColumn(), table.getColumnIndex(pstring("Metric Mean Shortest-Path Distance")));
   for (const PixelRef& p : cellsWithNodes(map)) {
      for (const char* c : METRIC_COLUMNS) {
         // No gate is set in cornerMap, so no point qualifies: the columns exist but their cells
         // hold -1, the mark for no value.
         EXPECT_EQ(value(map, p, c), -1.0f);
      }
   }
}

TEST(PathAnalyses, CancellingKeepsTheColumnsAndTheDisplay)
{
   // The clock is shared by the whole program and has to be put back below. The two calls in
   // between are checked with EXPECT_THROW, which lets the test go on after a failure and so reach
   // that line.
   ProgressClock old = setProgressClock(LeapingClock::now);
   PlanMap plan = cornerMap();
   PointMap& map = plan.map();
   AttributeTable& table = map.getAttributeTable();
   const int display = table.getDisplayColumn();
   RecordingCommunicator comm;
   // Cancelled before either analysis starts, so both have to end with the exception.
   comm.cancel();
   EXPECT_THROW(map.computeMetricMeasures(&comm, radiusOptions(-1)), Communicator::CancelledException);
   EXPECT_THROW(map.computeAngularMeasures(&comm, radiusOptions(-1)), Communicator::CancelledException);
   setProgressClock(old);
   // The columns are made before the search is broken off and stay in the table, while the
   // display, which a completed analysis moves, is where it was.
   EXPECT_TRUE(hasColumn(map, "Metric Node Count"));
   EXPECT_TRUE(hasColumn(map, "Angular Node Count"));
   EXPECT_EQ(table.getDisplayColumn(), display);
   EXPECT_EQ(comm.records, 6);
}

// ---------------------------------------------------------------------------
// Step depths

namespace {

void select(PointMap& map, const std::vector<PixelRef>& cells)
{
   map.clearSelection();
   for (const PixelRef& p : cells) {
      map.addToSelection(p);
   }
}

void allStepDepths(PointMap& map)
{
   ASSERT_TRUE(map.computeVisualStepDepth(nullptr));
   ASSERT_TRUE(map.computeMetricStepDepth(nullptr));
   // The angular search runs last, which is why its column is the one on display afterwards.
   ASSERT_TRUE(map.computeAngularStepDepth(nullptr));
}

} // namespace

TEST(StepDepths, SelectedPointsAreAtDepthZero)
{
   PlanMap plan = partitionedRoom();
   PointMap& map = plan.map();
   map.makeGraph(nullptr, false, -1.0);

   select(map, {PixelRef(2, 3)});
   allStepDepths(map);
   for (const char* c : {"Visual Step Depth", "Metric Step Shortest-Path Length", "Metric Step Shortest-Path Angle",
                         "Metric Straight-Line Distance", "Angular Step Depth"}) {
      EXPECT_EQ(value(map, PixelRef(2, 3), c), 0.0f) << c;
   }
   EXPECT_EQ(map.getAttributeTable().getDisplayColumn(),
             map.getAttributeTable().getColumnIndex(pstring("Angular Step Depth")));

   // Two points: both at 0, and no straight-line distance from either.
   PlanMap other = partitionedRoom();
   // A second map is needed: on the first one the straight-line column already exists and would
   // hide whether two selected points leave it out.
   PointMap& two = other.map();
   two.makeGraph(nullptr, false, -1.0);
   select(two, {PixelRef(2, 3), PixelRef(10, 8)});
   allStepDepths(two);
   EXPECT_FALSE(hasColumn(two, "Metric Straight-Line Distance"));
   for (const PixelRef& p : {PixelRef(2, 3), PixelRef(10, 8)}) {
      for (const char* c : {"Visual Step Depth", "Metric Step Shortest-Path Length", "Angular Step Depth"}) {
         EXPECT_EQ(value(two, p, c), 0.0f) << c;
      }
   }
   // The other side of the partition is deeper from one point than from
   // both.
   EXPECT_GT(value(map, PixelRef(10, 8), "Visual Step Depth"), 0.0f);
}

TEST(StepDepths, VisualStepsCountGraphStepsAndStopAtSemiFilledPointsOffTheLattice)
{
   // A path of five; (1,0) is semi-filled at an odd x: reached, it gets a
   // step but leads nowhere, selected, it leads on.
   struct Case
   {
      bool semi;
      PixelRef selected;
      // The expected depth at x = 0 to 4, with -1 where the search does not arrive.
      std::vector<float> depths;
   };
   // In the last case the search from (3,0) reaches (2,0) at 1 and the semi-filled (1,0) at 2,
   // then stops, so (0,0) keeps -1. On the other side (4,0) gets 1.
   const Case cases[] = {
       {false, PixelRef(1, 0), {1, 0, 1, 2, 3}},
       {true, PixelRef(1, 0), {1, 0, 1, 2, 3}},
       {true, PixelRef(0, 0), {0, 1, -1, -1, -1}},
       {true, PixelRef(3, 0), {-1, 2, 1, 0, 1}},
   };
   for (const Case& c : cases) {
      PlanMap plan = handBuiltMap(path(5));
      PointMap& map = plan.map();
      if (c.semi) {
         map.getPoint(PixelRef(1, 0)).m_state |= GridPoint::SEMIFILLED;
      }
      select(map, {c.selected});
      ASSERT_TRUE(map.computeVisualStepDepth(nullptr));
      std::vector<float> depths;
      for (short x = 0; x < 5; x++) {
         depths.push_back(value(map, PixelRef(x, 0), "Visual Step Depth"));
      }
      EXPECT_EQ(depths, c.depths) << c.semi << " from " << c.selected.x;
   }
}

TEST(StepDepths, MergedPartnerGetsTheDepthsOfThePointReached)
{
   // Two paths of three with the ends (2,0) and (2,5) merged.
   const Sight s = twoPaths();
   PlanMap plan = handBuiltMap(s);
   PointMap& map = plan.map();
   // The path turns at every point, so the metric and angular searches go
   // the whole way.
   for (const auto& entry : s) {
      map.getPoint(entry.first).m_state |= GridPoint::BLOCKED;
   }
   ASSERT_TRUE(map.linkCellPair(PixelRef(2, 0), PixelRef(2, 5)));
   select(map, {PixelRef(0, 0)});
   allStepDepths(map);
   for (const char* c : {"Visual Step Depth", "Metric Step Shortest-Path Length", "Metric Step Shortest-Path Angle",
                         "Angular Step Depth"}) {
      EXPECT_EQ(value(map, PixelRef(2, 5), c), value(map, PixelRef(2, 0), c)) << c;
   }
   // Two steps lead to (2,0), its partner (2,5) has the same depth without a further step, and
   // (1,5) is one step on from there.
   EXPECT_EQ(value(map, PixelRef(2, 5), "Visual Step Depth"), 2.0f);
   EXPECT_EQ(value(map, PixelRef(1, 5), "Visual Step Depth"), 3.0f);
   EXPECT_EQ(value(map, PixelRef(2, 5), "Metric Step Shortest-Path Length"), 2.0f);
   EXPECT_EQ(value(map, PixelRef(1, 5), "Metric Step Shortest-Path Length"), 3.0f);
   // The straight line runs to the partner itself.
   EXPECT_NEAR(value(map, PixelRef(2, 5), "Metric Straight-Line Distance"), std::sqrt(29.0), 1e-5);
}

TEST(StepDepths, StepSearchesAgreeBitForBitWithTheNodesOwnSearch)
{
   PlanMap plan = mergedRoom();
   PointMap& map = plan.map();
   const std::vector<PixelRef> starts = {PixelRef(3, 2), PixelRef(9, 7)};
   select(map, starts);
   ASSERT_TRUE(map.computeMetricStepDepth(nullptr));
   ASSERT_TRUE(map.computeAngularStepDepth(nullptr));
   std::map<PixelRef, ReachedPoint> metric, angular;
   for (const ReachedPoint& r : nodeSearch<MetricTriple>(map, starts, -1.0, true)) {
      // A search records each point once, so nothing is overwritten. Partners are kept here,
      // unlike in the mean measures, because they get step depths of their own.
      metric[r.p] = r;
   }
   for (const ReachedPoint& r : nodeSearch<AngularTriple>(map, starts, -1.0, false)) {
      angular[r.p] = r;
   }
   for (const PixelRef& p : cellsWithNodes(map)) {
      const bool m = metric.count(p) != 0, a = angular.count(p) != 0;
      EXPECT_EQ(bitsOf(value(map, p, "Metric Step Shortest-Path Length")),
                bitsOf(m ? static_cast<float>(metric[p].key * map.m_spacing) : -1.0f));
      EXPECT_EQ(bitsOf(value(map, p, "Metric Step Shortest-Path Angle")), bitsOf(m ? metric[p].angular : -1.0f));
      EXPECT_EQ(bitsOf(value(map, p, "Angular Step Depth")), bitsOf(a ? angular[p].angular : -1.0f));
   }
}

TEST(StepDepths, NodeBinsWriteOnlyIntoRowsOfWhatIsSeen)
{
   Sight s;
   s[PixelRef(0, 0)] = {PixelRef(3, 0), PixelRef(0, 3), PixelRef(6, 6)};
   s[PixelRef(3, 0)] = {PixelRef(0, 0)};
   s[PixelRef(0, 3)] = {PixelRef(0, 0)};
   s[PixelRef(4, 4)] = {};
   PlanMap plan = handBuiltMap(s);
   PointMap& map = plan.map();
   // (6,6) is seen but has no point and no row.
   VisibilityNode& node = *map.getPoint(PixelRef(0, 0)).m_node;
   // The two bins get different values, and 2.5 is not the true distance of 3 to (0,3), so a right
   // result can have come from the bin alone.
   node.m_bins[whichBin(3, 0)].m_distance = 3.0f;
   node.m_bins[whichBin(0, 3)].m_distance = 2.5f;
   const int rows = map.getAttributeTable().getRowCount();

   // (4,4) sees nothing, so the column is made but no row receives a value.
   select(map, {PixelRef(4, 4)});
   ASSERT_TRUE(map.computeBinDisplay());
   for (const auto& entry : s) {
      EXPECT_EQ(value(map, entry.first, "Node Bins"), -1.0f);
   }

   select(map, {PixelRef(0, 0)});
   ASSERT_TRUE(map.computeBinDisplay());
   EXPECT_EQ(value(map, PixelRef(3, 0), "Node Bins"), 3.0f);
   EXPECT_EQ(value(map, PixelRef(0, 3), "Node Bins"), 2.5f);
   // The selected point does not see itself, so its own row stays at -1.
   EXPECT_EQ(value(map, PixelRef(0, 0), "Node Bins"), -1.0f);
   // An unchanged row count shows that no row was made for (6,6).
   EXPECT_EQ(map.getAttributeTable().getRowCount(), rows);
   EXPECT_EQ(map.getAttributeTable().getDisplayColumn(),
             map.getAttributeTable().getColumnIndex(pstring("Node Bins")));
}

TEST(StepDepths, MapWithoutAVisibilityGraphIsRefused)
{
   PlanMap plan = partitionedRoom();
   PointMap& map = plan.map();
   ASSERT_FALSE(map.isProcessed());
   // With a point selected, an empty selection cannot be the reason for the refusals below.
   select(map, {PixelRef(2, 3)});
   const int columns = map.getAttributeTable().getColumnCount();
   const std::vector<std::function<bool()>> operations = {
       [&] { return map.computeVisualStepDepth(nullptr); },
       [&] { return map.computeMetricStepDepth(nullptr); },
       [&] { return map.computeAngularStepDepth(nullptr); },
       [&] { return map.computeBinDisplay(); },
       [&] { return map.computeMetricMeasures(nullptr, radiusOptions(-1)); },
       [&] { return map.computeAngularMeasures(nullptr, radiusOptions(-1)); },
   };
   for (const auto& operation : operations) {
      EXPECT_FALSE(operation());
   }
   // The refusal has to come before any column is made, so the table is as wide as before.
   EXPECT_EQ(map.getAttributeTable().getColumnCount(), columns);
}
