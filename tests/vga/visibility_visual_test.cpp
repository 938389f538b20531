/*
 * Checks the visual measures of a point map in three ways: against values worked out by hand on
 * tiny graphs, against slow cell by cell recounts of a partitioned room, and between runs on one
 * thread and on eight. Hand-built maps come with their graph in place, while the rooms need
 * makeGraph() before computeVisualMeasures(). Results are read back from the attribute table by
 * column name, so the names are part of what is tested. The recounting walk overwrites the cells'
 * search marks but not the table, so it can run after the analysis and still be compared with it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "foundation/communicator.h"
#include "foundation/progresstimer.h"
#include "maps/analysisoptions.h"
#include "visibility_plans.h"

namespace {

// A negative radius leaves the search unlimited and the column names without a suffix.
AnalysisOptions options(bool global, bool local, double radius = -1.0)
{
   AnalysisOptions o;
   o.outputType = 1;
   o.globalMeasures = global ? 1 : 0;
   o.localMeasures = local ? 1 : 0;
   o.radius = radius;
   return o;
}

} // namespace

TEST(VisualAnalysis, PathMeasuresMatchTheFormulasWorkedByHand)
{
   // From the end (0,0) the others lie at depths 1, 2, 3 and 4, so the mean is 10/4 = 2.5. From
   // the centre (2,0) they lie at 1, 1, 2 and 2, giving 6/4 = 1.5.
   PlanMap plan = handBuiltMap(path(5));
   PointMap& map = plan.map();
   ASSERT_TRUE(map.computeVisualMeasures(nullptr, options(true, true), false));
   struct Case
   {
      PixelRef point;
      const char* column;
      double expected;
   };
   // At the end, relative asymmetry is 2(2.5 - 1)/(5 - 2) = 1, so the HH value is the five-point
   // D-value 0.351994 itself; at the centre it is 1/3, which triples the value. Entropy at the end
   // is 2 bits, as four depths hold a quarter of the points each. At the centre, control is 1/2 +
   // 1/2, and its two neighbours together see (0,0), (2,0) and (4,0), so controllability is 2/3.
   // Those neighbours do not see each other, hence clustering 0.
   const Case cases[] = {
       {{0, 0}, "Visual Node Count", 5},
       {{0, 0}, "Visual Mean Depth", 2.5},
       {{0, 0}, "Visual Integration [HH]", 0.351994},
       {{0, 0}, "Visual Integration [P-value]", 0.279679},
       {{0, 0}, "Visual Integration [Tekl]", 0.226294},
       {{0, 0}, "Visual Entropy", 2.0},
       {{0, 0}, "Visual Relativised Entropy", 2.071121},
       {{0, 0}, "Visual Clustering Coefficient", -1}, // one neighbour only
       {{2, 0}, "Visual Mean Depth", 1.5},
       {{2, 0}, "Visual Integration [HH]", 1.055981},
       {{2, 0}, "Visual Control", 1.0},
       {{2, 0}, "Visual Controllability", 2.0 / 3.0},
       {{2, 0}, "Visual Clustering Coefficient", 0.0},
       {{1, 0}, "Visual Control", 1.5}, // 1/1 from the end, 1/2 from the centre
       {{1, 0}, "Visual Controllability", 1.0}, // U = {(1,0), (3,0)}
   };
   for (const auto& c : cases) {
      EXPECT_NEAR(valueOf(map, c.point, c.column), c.expected, 1e-6) << c.column << " at " << c.point.x;
   }
   AttributeTable& table = map.getAttributeTable();
   // With global and local measures both asked for, the global HH integration is the one put on
   // display.
   EXPECT_EQ(table.getDisplayColumn(), table.getColumnIndex(pstring("Visual Integration [HH]")));
}

TEST(VisualAnalysis, SmallGraphsGiveNoValueWhereTheFormulasHaveNone)
{
   // The relativised entropy when every other point is at depth 1. The mean depth is then 1 and
   // the share expected at that depth is 1/2! times 1/e, so a full share gives log2(2e), about
   // 2.4427.
   const double log2of2e = std::log(2.0 * std::exp(1.0)) / std::log(2.0);
   struct Case
   {
      const char* what;
      Sight sight;
      PixelRef point;
      double nodeCount, meanDepth, hh, entropy, relativised, clustering, control, controllability;
   };
   // A lone point has no depths to average. When all others are at depth 1 the relative asymmetry
   // is 0 or undefined, so integration has no value, while entropy is a true 0. Local measures
   // need at least two neighbours. Two blind ones give 0 links out of 2 and add nothing to
   // control, but controllability would divide by an empty set.
   const Case cases[] = {
       {"alone", {{{3, 3}, {}}}, {3, 3}, 1, -1, -1, -1, -1, -1, -1, -1},
       {"a pair", {{{3, 3}, {{4, 3}}}, {{4, 3}, {{3, 3}}}}, {3, 3}, 2, 1, -1, 0, log2of2e, -1, -1, -1},
       // Two neighbours that see nothing back: no control given, nothing
       // seen beyond them.
       {"blind neighbours", {{{3, 3}, {{4, 3}, {2, 3}}}, {{4, 3}, {}}, {{2, 3}, {}}}, {3, 3}, 3, 1, -1, 0, log2of2e, 0, 0, -1},
   };
   for (const auto& c : cases) {
      PlanMap plan = handBuiltMap(c.sight);
      PointMap& map = plan.map();
      ASSERT_TRUE(map.computeVisualMeasures(nullptr, options(true, true), false)) << c.what;
      // The float table holds these small whole numbers exactly, so they are compared without a
      // tolerance. A missing row or column reads as -2 through valueOf(), so an expected -1 also
      // shows that the column exists.
      EXPECT_EQ(valueOf(map, c.point, "Visual Node Count"), c.nodeCount) << c.what;
      EXPECT_EQ(valueOf(map, c.point, "Visual Mean Depth"), c.meanDepth) << c.what;
      EXPECT_EQ(valueOf(map, c.point, "Visual Integration [HH]"), c.hh) << c.what;
      EXPECT_EQ(valueOf(map, c.point, "Visual Integration [Tekl]"), c.hh) << c.what;
      EXPECT_EQ(valueOf(map, c.point, "Visual Entropy"), c.entropy) << c.what;
      if (c.relativised == -1) {
         EXPECT_EQ(valueOf(map, c.point, "Visual Relativised Entropy"), -1.0f) << c.what;
      }
      else {
         EXPECT_NEAR(valueOf(map, c.point, "Visual Relativised Entropy"), c.relativised, 1e-6) << c.what;
      }
      EXPECT_EQ(valueOf(map, c.point, "Visual Clustering Coefficient"), c.clustering) << c.what;
      EXPECT_EQ(valueOf(map, c.point, "Visual Control"), c.control) << c.what;
      EXPECT_EQ(valueOf(map, c.point, "Visual Controllability"), c.controllability) << c.what;
   }
}

TEST(VisualAnalysis, RadiusLimitsTheSearchAndNamesTheColumns)
{
   struct Case
   {
      double radius;
      const char* meanDepthColumn;
      double endMeanDepth;
      double endNodeCount;
   };
   // The radius is cut to a whole number of steps: 2.9 searches two deep and names the column R2.
   // From the end, that reaches depths 1 and 2, a mean of 3/2.
   const Case cases[] = {
       {1.0, "Visual Mean Depth R1", 1.0, 2},
       {2.9, "Visual Mean Depth R2", 1.5, 3},
       {-1.0, "Visual Mean Depth", 2.5, 5},
   };
   for (const auto& c : cases) {
      PlanMap plan = handBuiltMap(path(5));
      PointMap& map = plan.map();
      ASSERT_TRUE(map.computeVisualMeasures(nullptr, options(true, true, c.radius), false));
      EXPECT_NEAR(valueOf(map, PixelRef(0, 0), c.meanDepthColumn), c.endMeanDepth, 1e-6) << c.meanDepthColumn;
      // The local columns never carry the radius.
      EXPECT_NE(map.getAttributeTable().getColumnIndex(pstring("Visual Control")), -1);
   }
   PlanMap plan = handBuiltMap(path(5));
   PointMap& map = plan.map();
   ASSERT_TRUE(map.computeVisualMeasures(nullptr, options(true, false, 1.0), false));
   AttributeTable& table = map.getAttributeTable();
   // One step from the centre reaches both neighbours at depth 1. The mean depth is then 1 and
   // integration has no value, yet its column is still made and displayed.
   EXPECT_EQ(valueOf(map, PixelRef(2, 0), "Visual Integration [HH] R1"), -1.0f);
   EXPECT_EQ(valueOf(map, PixelRef(2, 0), "Visual Node Count R1"), 3.0f);
   EXPECT_EQ(table.getDisplayColumn(), table.getColumnIndex(pstring("Visual Integration [HH] R1")));
}

TEST(VisualAnalysis, SimpleVersionMakesOnlyHHIntegration)
{
   PlanMap plan = handBuiltMap(path(5));
   PointMap& map = plan.map();
   ASSERT_TRUE(map.computeVisualMeasures(nullptr, options(true, true), true));
   AttributeTable& table = map.getAttributeTable();
   // Counted after the first simple run, so that the second can be shown to add no column.
   const int before = table.getColumnCount();
   ASSERT_NE(table.getColumnIndex(pstring("Visual Integration [HH]")), -1);
   EXPECT_EQ(table.getColumnIndex(pstring("Visual Mean Depth")), -1);
   EXPECT_EQ(table.getColumnIndex(pstring("Visual Control")), -1);
   EXPECT_NEAR(valueOf(map, PixelRef(0, 0), "Visual Integration [HH]"), 0.351994, 1e-6);

   // Only local measures under the simple flag: nothing at all happens.
   const int display = table.getDisplayColumn();
   ASSERT_TRUE(map.computeVisualMeasures(nullptr, options(false, true), true));
   EXPECT_EQ(table.getColumnCount(), before);
   EXPECT_EQ(table.getDisplayColumn(), display);
}

TEST(VisualAnalysis, RerunReusesItsColumnsAndGatePointsOnlySkipsUnlinkedPoints)
{
   PlanMap plan = handBuiltMap(path(5));
   PointMap& map = plan.map();
   ASSERT_TRUE(map.computeVisualMeasures(nullptr, options(true, true), false));
   AttributeTable& table = map.getAttributeTable();
   const int columns = table.getColumnCount();
   // The second run must find its columns by name and write into them, not append another set.
   ASSERT_TRUE(map.computeVisualMeasures(nullptr, options(true, true), false));
   EXPECT_EQ(table.getColumnCount(), columns);
   EXPECT_NEAR(valueOf(map, PixelRef(0, 0), "Visual Mean Depth"), 2.5, 1e-6);

   // The hand-built map links no points, so this setting leaves every point out of the analysis.
   AnalysisOptions gates = options(true, true);
   gates.gatePointsOnly = 1;
   ASSERT_TRUE(map.computeVisualMeasures(nullptr, gates, false));
   EXPECT_EQ(table.getColumnCount(), columns);
   // Skipped points are set to -1. Without that, values from the two earlier runs, such as the
   // mean depth of 2.5 at (0,0), would remain and look current.
   for (short x = 0; x < 5; x++) {
      EXPECT_EQ(valueOf(map, PixelRef(x, 0), "Visual Mean Depth"), -1.0f);
      EXPECT_EQ(valueOf(map, PixelRef(x, 0), "Visual Control"), -1.0f);
   }
}

TEST(VisualAnalysis, MergedPointsAreReachedThroughTheirPartner)
{
   // Two paths of three; the ends (2,0) and (2,5) are merged, so from (0,0)
   // the second path is reached through the partner's sight, the partner
   // itself not being counted.
   PlanMap plan = handBuiltMap(twoPaths());
   PointMap& map = plan.map();
   // Without this link the search from (0,0) would end after the three points of its own path.
   ASSERT_TRUE(map.linkCellPair(PixelRef(2, 0), PixelRef(2, 5)));
   ASSERT_TRUE(map.computeVisualMeasures(nullptr, options(true, false), false));
   // (0,0): (1,0) at 1, (2,0) at 2 with its partner's sight (1,5) at 3,
   // then (0,5) at 4; (2,5) is never counted.
   EXPECT_EQ(valueOf(map, PixelRef(0, 0), "Visual Node Count"), 5.0f);
   // Five points are counted with the start, which has depth 0 and is left out of the divisor, so
   // the sum is shared among four.
   EXPECT_NEAR(valueOf(map, PixelRef(0, 0), "Visual Mean Depth"), (1 + 2 + 3 + 4) / 4.0, 1e-6);
}

TEST(VisualAnalysis, CancellingKeepsTheColumnsAndTheDisplay)
{
   // An analysis this short could finish before an ordinary clock made a progress check due. With
   // this one each check polls and can notice the cancellation.
   ProgressClock old = setProgressClock(LeapingClock::now);
   PlanMap plan = handBuiltMap(path(5));
   PointMap& map = plan.map();
   AttributeTable& table = map.getAttributeTable();
   // Taken before the run, to show that the display moves only when an analysis completes.
   const int display = table.getDisplayColumn();
   RecordingCommunicator comm;
   // Cancelled before the analysis starts, so it is stopped at a poll and not by timing between
   // threads.
   comm.cancel();
   EXPECT_THROW(map.computeVisualMeasures(&comm, options(true, true), false), Communicator::CancelledException);
   // The clock is shared beyond this test, so it must be put back. EXPECT_THROW catches the
   // exception, so this line is reached.
   setProgressClock(old);
   // The column is there after the throw, so columns are made before the search and a cancelled
   // run does not take them away.
   EXPECT_NE(table.getColumnIndex(pstring("Visual Integration [HH]")), -1);
   EXPECT_EQ(table.getDisplayColumn(), display);
   EXPECT_EQ(comm.records, 5);
}

namespace {

// The global search written out cell by cell over the map's own misc words
// and extents, as the searches of one point at a time do it.
struct WalkedDepths
{
   // Includes the start itself, which adds nothing to totalDepth, so the mean depth is totalDepth
   // / (nodeCount - 1).
   double nodeCount = 0;
   double totalDepth = 0;
};

// A breadth-first search with one list of cells per depth. Cells popped from level k put the cells
// they see into level k + 1, and m_misc == -1 marks a cell as finished. It overwrites m_misc and
// m_extent over the whole map, so two walks must not run on one map at the same time.
WalkedDepths walkFrom(PointMap& map, const PixelRef& start)
{
   // Marks of an earlier walk must go first: a start still marked -1 would be skipped at once and
   // leave nodeCount at 0.
   for (short x = 0; x < map.cols; x++) {
      for (short y = 0; y < map.rows; y++) {
         map.getPoint(PixelRef(x, y)).m_misc = 0;
         map.getPoint(PixelRef(x, y)).m_extent = PixelRef(x, y);
      }
   }
   WalkedDepths d;
   std::vector<pvector<PixelRef>> levels(1);
   levels[0].push_back(start);
   for (size_t k = 0; levels[k].size() > 0; k++) {
      // Added before level k is emptied, so that the loop condition finds a list, perhaps an empty
      // one, when k moves on. Levels are reached by index, as growing the outer vector may move
      // them.
      levels.emplace_back();
      while (levels[k].size() > 0) {
         PixelRef q = levels[k].tail();
         levels[k].pop_back();
         GridPoint& cell = map.getPoint(q);
         // A cell can wait in a list more than once, or be finished as a merge partner while it
         // waits. The first visit counts, and it is the shallowest because levels are emptied in
         // order.
         if (!cell.filled() || cell.m_misc == -1) {
            continue;
         }
         d.totalDepth += static_cast<double>(k);
         d.nodeCount += 1;
         cell.m_node->extractUnseen(levels[k + 1], map);
         cell.m_misc = -1;
         // A partner's sight goes into the same next level as the cell's own, so crossing a merge
         // link costs no depth. The partner is marked finished without being counted. If it was
         // finished earlier, its sight has already been spread.
         if (cell.hasMergePartner() && map.getPoint(cell.m_mergePartner).m_misc != -1) {
            map.getPoint(cell.m_mergePartner).m_node->extractUnseen(levels[k + 1], map);
            map.getPoint(cell.m_mergePartner).m_misc = -1;
         }
      }
   }
   return d;
}

} // namespace

TEST(VisualAnalysis, SearchAgreesWithACellByCellWalkOfTheGraph)
{
   // Without merge links, and with one across the partition so that
   // partners are walked too.
   for (bool merged : {false, true}) {
      PlanMap plan = partitionedRoom();
      PointMap& map = plan.map();
      ASSERT_TRUE(map.makeGraph(nullptr, false, -1.0));
      if (merged) {
         // The two cells lie on either side of the partition at x = 6.3719, so the link shortens
         // paths that otherwise lead through the door.
         ASSERT_TRUE(map.linkCellPair(PixelRef(2, 2), PixelRef(10, 8)));
      }
      ASSERT_TRUE(map.computeVisualMeasures(nullptr, options(true, false), false));
      for (short x = 0; x < map.cols; x++) {
         for (short y = 0; y < map.rows; y++) {
            const PixelRef p(x, y);
            if (!map.getPoint(p).filled()) {
               continue;
            }
            const WalkedDepths d = walkFrom(map, p);
            // Exact equality is fair here: counts and depth sums are whole numbers, held exactly
            // in double, and the mean is rounded to float once. The walk must reach at least one
            // other point, or the division would be 0/0.
            EXPECT_EQ(valueOf(map, p, "Visual Node Count"), static_cast<float>(d.nodeCount))
                << x << "," << y << " merged " << merged;
            EXPECT_EQ(valueOf(map, p, "Visual Mean Depth"), static_cast<float>(d.totalDepth / (d.nodeCount - 1)))
                << x << "," << y << " merged " << merged;
         }
      }
   }
}

TEST(VisualAnalysis, LocalMeasuresAgreeWithTheNeighbourhoodsCountedCellByCell)
{
   PlanMap plan = partitionedRoom();
   PointMap& map = plan.map();
   ASSERT_TRUE(map.makeGraph(nullptr, false, -1.0));
   ASSERT_TRUE(map.computeVisualMeasures(nullptr, options(false, true), false));
   for (short x = 0; x < map.cols; x++) {
      for (short y = 0; y < map.rows; y++) {
         const PixelRef p(x, y);
         if (!map.getPoint(p).filled()) {
            continue;
         }
         // The binary search below needs this list sorted, so it relies on contents() giving cells
         // in ascending PixelRef order.
         const std::vector<PixelRef> n = seenCells(map, p);
         std::vector<PixelRef> u;
         long long edges = 0;
         // Kept in float and added in the order of the neighbours, because float sums depend on
         // order and the result is compared exactly.
         float control = 0.0f;
         for (const PixelRef& m : n) {
            const std::vector<PixelRef> seen = seenCells(map, m);
            for (const PixelRef& v : seen) {
               // A link between two neighbours is met once from each end. Three neighbours that
               // all see each other give 6, and 6 / (3 * 2) = 1.
               edges += std::binary_search(n.begin(), n.end(), v) ? 1 : 0;
               u.push_back(v);
            }
            if (!seen.empty()) {
               control += 1.0f / static_cast<float>(seen.size());
            }
         }
         // unique() removes only adjacent duplicates, so the list has to be sorted first. The size
         // left is the number of distinct cells seen from the neighbourhood.
         std::sort(u.begin(), u.end());
         u.erase(std::unique(u.begin(), u.end()), u.end());
         // With one neighbour the clustering divisor size * (size - 1) would be 0.
         ASSERT_GE(n.size(), 2u);
         const double size = static_cast<double>(n.size());
         EXPECT_EQ(valueOf(map, p, "Visual Clustering Coefficient"),
                   static_cast<float>(static_cast<double>(edges) / (size * (size - 1.0))))
             << x << "," << y;
         EXPECT_EQ(valueOf(map, p, "Visual Control"), control) << x << "," << y;
         EXPECT_EQ(valueOf(map, p, "Visual Controllability"), static_cast<float>(size / static_cast<double>(u.size())))
             << x << "," << y;
      }
   }
   AttributeTable& table = map.getAttributeTable();
   // Without global measures the clustering coefficient is displayed instead of integration.
   EXPECT_EQ(table.getDisplayColumn(), table.getColumnIndex(pstring("Visual Clustering Coefficient")));
}

namespace {

// Every column of the two tables, name, total and value, bit for bit.
void expectSameColumns(AttributeTable& ta, AttributeTable& tb)
{
   // The counts are asserted first because the loops index both tables by the sizes of ta.
   ASSERT_EQ(ta.getColumnCount(), tb.getColumnCount());
   ASSERT_EQ(ta.getRowCount(), tb.getRowCount());
   for (int c = 0; c < ta.getColumnCount(); c++) {
      EXPECT_EQ(ta.getColumnName(c), tb.getColumnName(c));
      EXPECT_EQ(ta.getColumn(c).total, tb.getColumn(c).total) << c;
      for (int r = 0; r < ta.getRowCount(); r++) {
         // Comparing bits tells 0 from -0 and lets identical NaNs match, which == on floats would
         // not do.
         EXPECT_EQ(bitsOf(ta.getValue(r, c)), bitsOf(tb.getValue(r, c))) << "column " << c << " row " << r;
      }
   }
}

} // namespace

// The square room (0,0)-(10,10) at spacing 0.37 with a short screen off its
// centre: 729 points, most of which see most others.
PlanMap screenedRoom()
{
   // 10 / 0.37 is about 27.03, so 27 whole cells fit each way and 27 * 27 gives the 729 points.
   return fillPlan(makeDrawing({{Point2f(0, 0), Point2f(10, 0)},
                                {Point2f(10, 0), Point2f(10, 10)},
                                {Point2f(10, 10), Point2f(0, 10)},
                                {Point2f(0, 10), Point2f(0, 0)},
                                {Point2f(4.1131, 4.3317), Point2f(5.2919, 5.9023)}},
                               Rect2f(Point2f(0, 0), Point2f(10, 10))),
                   0.37, Point2f(1, 1));
}

TEST(VisualAnalysis, OneThreadAndEightGiveTheSameColumnsBitForBit)
{
   // In the partitioned room points see few others, and each thread takes
   // batches of its own; in the screened room they see many, and the
   // threads share each batch.
   for (bool screened : {false, true}) {
      SCOPED_TRACE(screened);
      // Each thread count gets its own map, so neither run can reuse the graph or columns of the
      // other.
      PlanMap one = screened ? screenedRoom() : partitionedRoom();
      PlanMap eight = screened ? screenedRoom() : partitionedRoom();
      const AnalysisOptions both = options(true, true);
      // A failed ASSERT inside the lambda leaves only the lambda, so withThreads() still resets
      // the thread count and the test goes on to the comparison.
      withThreads(1, [&] {
         ASSERT_TRUE(one.map().makeGraph(nullptr, false, -1.0));
         ASSERT_TRUE(one.map().computeVisualMeasures(nullptr, both, false));
      });
      withThreads(8, [&] {
         ASSERT_TRUE(eight.map().makeGraph(nullptr, false, -1.0));
         ASSERT_TRUE(eight.map().computeVisualMeasures(nullptr, both, false));
      });
      AttributeTable& ta = one.map().getAttributeTable();
      // Ten of these are the seven global and three local measures named in the first test. Fixing
      // the number keeps two tables that lack the same column from passing as equal.
      ASSERT_EQ(ta.getColumnCount(), 13);
      expectSameColumns(ta, eight.map().getAttributeTable());
      // The walls make the measures differ from point to point.
      for (const char* name : {"Visual Integration [HH]", "Visual Control"}) {
         const int c = ta.getColumnIndex(pstring(name));
         // Columns holding one constant would match between runs whatever the threads did, so the
         // values must vary.
         EXPECT_LT(ta.getColumn(c).min, ta.getColumn(c).max) << name;
      }
   }
}

// The same room at 0.3 of the spacing holds far more points than the
// searches take side by side, so that they go in many batches: shared by the
// threads when points see far, one batch a thread when a short sight limit
// makes the searches go many depths deep.
TEST(VisualAnalysis, SearchesInManyBatchesAgreeWithTheWalkAndAcrossThreads)
{
   for (double sight : {-1.0, 1.0}) {
      SCOPED_TRACE(sight);
      PlanMap fine = partitionedRoom(0.3);
      PointMap& map = fine.map();
      ASSERT_TRUE(map.makeGraph(nullptr, false, sight));
      const std::vector<PixelRef> cells = filledCells(map);
      // Fewer points might fit into too few batches to test how the work is split.
      ASSERT_GT(cells.size(), 1100u);
      // Only the analysis runs on eight threads here; the walks that follow check its result one
      // start at a time.
      withThreads(8, [&] { ASSERT_TRUE(map.computeVisualMeasures(nullptr, options(true, false), false)); });
      // A walk from every point would be slow, so every 97th is taken. With more than 1100 cells
      // that is at least twelve starts, spread over the room.
      for (size_t i = 0; i < cells.size(); i += 97) {
         const PixelRef p = cells[i];
         const WalkedDepths d = walkFrom(map, p);
         EXPECT_EQ(valueOf(map, p, "Visual Node Count"), static_cast<float>(d.nodeCount)) << p.x << "," << p.y;
         EXPECT_EQ(valueOf(map, p, "Visual Mean Depth"), static_cast<float>(d.totalDepth / (d.nodeCount - 1)))
             << p.x << "," << p.y;
      }
      // Repeats the thread comparison with searches that stop after three steps as well as with
      // unlimited ones, on new maps each time so that no columns carry over.
      for (double radius : {-1.0, 3.0}) {
         SCOPED_TRACE(radius);
         PlanMap one = partitionedRoom(0.3);
         PlanMap eight = partitionedRoom(0.3);
         withThreads(1, [&] {
            ASSERT_TRUE(one.map().makeGraph(nullptr, false, sight));
            ASSERT_TRUE(one.map().computeVisualMeasures(nullptr, options(true, false, radius), false));
         });
         withThreads(8, [&] {
            ASSERT_TRUE(eight.map().makeGraph(nullptr, false, sight));
            ASSERT_TRUE(eight.map().computeVisualMeasures(nullptr, options(true, false, radius), false));
         });
         expectSameColumns(one.map().getAttributeTable(), eight.map().getAttributeTable());
      }
   }
}
