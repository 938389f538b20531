/*
 * Runs computeIsovistMeasures over whole point maps and compares the table columns and node bins
 * with isovists computed point by point or known beforehand. A run first builds the DrawingTree
 * unless it is already built, then measures the points, writing measures to the attribute table
 * and occluding edges to the bins of the nodes. The tree is passed in by the caller, so a test can
 * measure its reference values, or a second map, with the very same tree. The table holds floats,
 * which is why the reference doubles are cast before an exact comparison.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/progresstimer.h"
#include "visibility_plans.h"
#include "vga/drawingtree.h"
#include "vga/isovist.h"

namespace {

// The eight columns of a full run; a simple run makes only the first.
const char* const ALL_COLUMNS[] = {"Isovist Area",       "Isovist Compactness", "Isovist Drift Angle",
                                   "Isovist Drift Magnitude", "Isovist Min Radial", "Isovist Max Radial",
                                   "Isovist Occlusivity", "Isovist Perimeter"};

// Each point of this room sees all of it, so area 100 and perimeter 40 are known beforehand for
// whichever cell a test picks.
PlanMap squareRoomWithGraph()
{
   PlanMap plan = fillPlan(makeSquareRoom(), 1.0, Point2f(5, 5));
   plan.map().makeGraph(nullptr, false, -1.0);
   return plan;
}

// The names of the map's isovist columns, in column order.
std::vector<pstring> isovistColumns(PointMap& map)
{
   std::vector<pstring> out;
   AttributeTable& table = map.getAttributeTable();
   for (int c = 0; c < table.getColumnCount(); c++) {
      const pstring name = table.getColumnName(c);
      // Searching backwards from position 0 can match only at position 0, so this tests whether
      // the name begins with the word.
      if (std::string(name.c_str()).rfind("Isovist", 0) == 0) {
         out.push_back(name);
      }
   }
   return out;
}

} // namespace

TEST(IsovistAnalysisTest, EveryPointGetsTheMeasuresOfItsOwnIsovist)
{
   PlanMap plan = partitionedRoom();
   ASSERT_TRUE(plan.map().makeGraph(nullptr, false, -1.0));
   DrawingTree tree;
   RecordingCommunicator comm;
   ASSERT_TRUE(plan.map().computeIsovistMeasures(&comm, tree, false));
   EXPECT_EQ(comm.records, plan.map().getPointCount());
   AttributeTable& table = plan.map().getAttributeTable();
   for (const char* name : ALL_COLUMNS) {
      EXPECT_NE(table.getColumnIndex(pstring(name)), -1) << name;
   }

   IsovistBuilder b;
   int checked = 0;
   for (short x = 0; x < plan.map().cols; x++) {
      for (short y = 0; y < plan.map().rows; y++) {
         const PixelRef p(x, y);
         if (!plan.map().getPoint(p).filled()) {
            continue;
         }
         // Uses the tree the run has just built, not a fresh one, and the same centre, so the
         // results can be compared for equality instead of within a tolerance.
         b.compute(tree.root.get(), plan.map().depixelate(p), plan.drawing->m_region, 0.0, 0.0);
         const IsovistMeasures m = b.measures();
         EXPECT_EQ(valueOf(plan.map(), p, "Isovist Area"), static_cast<float>(m.area));
         EXPECT_EQ(valueOf(plan.map(), p, "Isovist Perimeter"), static_cast<float>(m.perimeter));
         EXPECT_EQ(valueOf(plan.map(), p, "Isovist Drift Angle"), static_cast<float>(m.driftAngle));
         EXPECT_EQ(valueOf(plan.map(), p, "Isovist Occlusivity"), static_cast<float>(m.occlusivity));
         checked++;
      }
   }
   EXPECT_EQ(checked, plan.map().getPointCount());
   // The partition and screens make the areas differ.
   const int area = table.getColumnIndex(pstring("Isovist Area"));
   // If all the areas were equal, values written to the wrong rows would pass the comparisons
   // above.
   EXPECT_LT(table.getColumn(area).min, table.getColumn(area).max);
}

TEST(IsovistAnalysisTest, SimpleRunMakesOnlyTheArea)
{
   PlanMap plan = squareRoomWithGraph();
   DrawingTree tree;
   ASSERT_TRUE(plan.map().computeIsovistMeasures(nullptr, tree, true));
   EXPECT_EQ(isovistColumns(plan.map()), std::vector<pstring>{pstring("Isovist Area")});
   EXPECT_FLOAT_EQ(valueOf(plan.map(), PixelRef(3, 6), "Isovist Area"), 100.0f);
}

TEST(IsovistAnalysisTest, NoShownLinesReturnsFalseAndWritesNothing)
{
   PlanMap plan = squareRoomWithGraph();
   // This hides the only layer with lines, so there is nothing to build a tree from.
   plan.drawing->tail().tail().show = 0;
   DrawingTree tree;
   RecordingCommunicator comm;
   EXPECT_FALSE(plan.map().computeIsovistMeasures(&comm, tree, false));
   // Not even empty columns may appear, so the check for lines has to come before the columns are
   // added.
   EXPECT_TRUE(isovistColumns(plan.map()).empty());
   EXPECT_FALSE(tree.built);
   EXPECT_EQ(comm.lastRecord, -1);
}

TEST(IsovistAnalysisTest, OddSemiFilledPointsAreSkipped)
{
   PlanMap plan = squareRoomWithGraph();
   // The first has an odd x and is off the even lattice; the second has both coordinates even and
   // is measured like a filled point.
   const PixelRef odd(3, 4), even(4, 6);
   plan.map().getPoint(odd).m_state |= GridPoint::SEMIFILLED;
   plan.map().getPoint(even).m_state |= GridPoint::SEMIFILLED;
   // A planted value: a run replaces the distances in the nodes it handles, so finding 7
   // afterwards shows that this node was not touched.
   plan.map().getPoint(odd).m_node->m_bins[5].m_secondDistance = 7.0f;
   DrawingTree tree;
   ASSERT_TRUE(plan.map().computeIsovistMeasures(nullptr, tree, false));
   EXPECT_EQ(valueOf(plan.map(), odd, "Isovist Area"), -1.0f);
   EXPECT_FLOAT_EQ(valueOf(plan.map(), even, "Isovist Area"), 100.0f);
   // Its node keeps what it held.
   EXPECT_EQ(plan.map().getPoint(odd).m_node->m_bins[5].m_secondDistance, 7.0f);
}

TEST(IsovistAnalysisTest, OccludingEdgesGoIntoTheBinsOfTheNode)
{
   // A room with a screen: points west of it see occluding edges from the
   // screen's ends to the back wall.
   auto drawing = makeDrawing({{Point2f(0, 0), Point2f(20, 0)},
                               {Point2f(20, 0), Point2f(20, 10)},
                               {Point2f(20, 10), Point2f(0, 10)},
                               {Point2f(0, 10), Point2f(0, 0)},
                               {Point2f(10.1, 3.9), Point2f(10.1, 6.1)},
                               {Point2f(3.1, 0.6), Point2f(3.1, 2.9)}},
                              Rect2f(Point2f(0, 0), Point2f(20, 10)));
   PlanMap plan = fillPlan(std::move(drawing), 1.0, Point2f(5, 5));
   ASSERT_TRUE(plan.map().makeGraph(nullptr, false, -1.0));
   // Data left by an earlier run goes.
   for (short x = 0; x < plan.map().cols; x++) {
      for (short y = 0; y < plan.map().rows; y++) {
         GridPoint& cell = plan.map().getPoint(PixelRef(x, y));
         if (cell.m_node) {
            // Planted in every node, whether or not an edge will fall into bin 31, so a run that
            // only overwrote the bins it fills would be caught.
            cell.m_node->occlusionCells(31).push_back(PixelRef(0, 0));
            cell.m_node->m_bins[31].m_secondDistance = 99.0f;
         }
      }
   }
   DrawingTree tree;
   ASSERT_TRUE(plan.map().computeIsovistMeasures(nullptr, tree, false));

   IsovistBuilder b;
   int longEdges = 0, shortEdges = 0;
   for (short x = 0; x < plan.map().cols; x++) {
      for (short y = 0; y < plan.map().rows; y++) {
         const PixelRef p(x, y);
         GridPoint& cell = plan.map().getPoint(p);
         if (!cell.m_node) {
            continue;
         }
         const Point2f at = plan.map().depixelate(p);
         b.compute(tree.root.get(), at, plan.drawing->m_region, 0.0, 0.0);
         std::vector<PixelRef> cells[32];
         float distance[32] = {};
         for (const PointDist& e : b.occludingEdges()) {
            // The bin comes from the direction in which the near end of the edge lies as seen from
            // the centre.
            const int bin = whichBin(e.point.x - at.x, e.point.y - at.y);
            // An edge longer than 1.5 gives a cell and a distance, a shorter one only a distance.
            // An edge of exactly 1.5 counts as short.
            if (e.distance > 1.5) {
               const PixelRef q = plan.map().pointToCell(e.point, true, 1);
               // The near end can fall into the viewing cell itself. That cell is not listed, but
               // the distance is still stored.
               if (q != p) {
                  cells[bin].push_back(q);
               }
               longEdges++;
            }
            else {
               shortEdges++;
            }
            // Plain assignment: when several edges share a bin, the last one stays, not the
            // longest, so the order of occludingEdges matters.
            distance[bin] = static_cast<float>(e.distance);
         }
         for (int k = 0; k < 32; k++) {
            const pvector<PixelRef>& held = cell.m_node->occlusionCells(k);
            // Has to stop the test on a mismatch, because the loop below indexes cells[k] by the
            // size of held.
            ASSERT_EQ(held.size(), cells[k].size()) << p.x << "," << p.y << " bin " << k;
            for (size_t i = 0; i < held.size(); i++) {
               EXPECT_EQ(held[i], cells[k][i]);
            }
            EXPECT_EQ(cell.m_node->m_bins[k].m_secondDistance, distance[k]) << p.x << "," << p.y << " bin " << k;
         }
      }
   }
   // Both kinds must occur, or one branch above would go untested. The screen at x = 3.1 provides
   // short edges: a ray that falls 2.9 over 2.6 past its end at (3.1, 0.6) meets the wall at y = 0
   // after another 0.6 / 2.9 * 3.9, about 0.8.
   EXPECT_GT(longEdges, 0);
   EXPECT_GT(shortEdges, 0);
}

TEST(IsovistAnalysisTest, OneAndEightThreadsGiveIdenticalColumnsAndNodes)
{
   PlanMap one = partitionedRoom();
   PlanMap eight = partitionedRoom();
   ASSERT_TRUE(one.map().makeGraph(nullptr, false, -1.0));
   ASSERT_TRUE(eight.map().makeGraph(nullptr, false, -1.0));
   // One tree for both: the build draws from the random stream.
   DrawingTree tree;
   // This run builds the tree and the next one finds it built, so only the measuring of points
   // differs between them.
   withThreads(1, [&] { ASSERT_TRUE(one.map().computeIsovistMeasures(nullptr, tree, false)); });
   withThreads(8, [&] { ASSERT_TRUE(eight.map().computeIsovistMeasures(nullptr, tree, false)); });
   AttributeTable& ta = one.map().getAttributeTable();
   AttributeTable& tb = eight.map().getAttributeTable();
   ASSERT_EQ(isovistColumns(one.map()).size(), 8u);
   ASSERT_EQ(ta.getColumnCount(), tb.getColumnCount());
   ASSERT_EQ(ta.getRowCount(), tb.getRowCount());
   for (int c = 0; c < ta.getColumnCount(); c++) {
      // Adding the same values in another order can change the last bits of a sum, so an exact
      // match also speaks for the order in which the rows are entered.
      EXPECT_EQ(ta.getColumn(c).total, tb.getColumn(c).total) << c;
      for (int r = 0; r < ta.getRowCount(); r++) {
         // Comparing bits is stricter than ==, which takes 0.0 and -0.0 as equal, and it lets a
         // NaN match the same NaN.
         EXPECT_EQ(bitsOf(ta.getValue(r, c)), bitsOf(tb.getValue(r, c))) << "column " << c << " row " << r;
      }
   }
   for (short x = 0; x < one.map().cols; x++) {
      for (short y = 0; y < one.map().rows; y++) {
         const GridPoint& a = one.map().getPoint(PixelRef(x, y));
         const GridPoint& b = eight.map().getPoint(PixelRef(x, y));
         if (!a.m_node) {
            continue;
         }
         for (int k = 0; k < 32; k++) {
            EXPECT_EQ(bitsOf(a.m_node->m_bins[k].m_secondDistance), bitsOf(b.m_node->m_bins[k].m_secondDistance));
            EXPECT_EQ(a.m_node->occlusionCells(k).size(), b.m_node->occlusionCells(k).size());
         }
      }
   }
}

TEST(IsovistAnalysisTest, CancelledRunKeepsTheTreeAndWritesNoLaterPoint)
{
   PlanMap plan = squareRoomWithGraph();
   DrawingTree tree;
   // Built beforehand without a communicator; otherwise the cancelled one would stop the build and
   // no point would be reached.
   ASSERT_TRUE(buildBspTree(tree, *plan.drawing, nullptr));
   RecordingCommunicator comm;
   comm.cancel();
   // The first poll after the tree cancels: 500 ms must pass, so the clock
   // is driven by hand.
   static long long now = 0;
   ProgressClock old = setProgressClock([]() -> long long { return now += 600; });
   withThreads(1, [&] {
      EXPECT_THROW(plan.map().computeIsovistMeasures(&comm, tree, false), Communicator::CancelledException);
   });
   // The clock is shared by the whole program, so it has to be put back before other tests run.
   // EXPECT_THROW does not leave the test on failure, so this line is still reached.
   setProgressClock(old);
   EXPECT_TRUE(tree.built);
   AttributeTable& table = plan.map().getAttributeTable();
   const int area = table.getColumnIndex(pstring("Isovist Area"));
   // The column is there although the run was cancelled, with -1 in the rows not yet written.
   ASSERT_NE(area, -1);
   // Rows are written only up to the first point not finished.
   bool unwritten = false;
   for (int r = 0; r < table.getRowCount(); r++) {
      // The written rows must form an unbroken start of the table: 100, 100, -1, -1 passes, while
      // 100, -1, 100 fails.
      if (table.getValue(r, area) == -1.0f) {
         unwritten = true;
      }
      else {
         EXPECT_FALSE(unwritten) << "row " << r << " written after an unwritten one";
      }
   }
   // Without a row left at -1 the cancellation would have come too late to show anything.
   EXPECT_TRUE(unwritten);
}

TEST(IsovistAnalysisTest, PointsWithoutANodeOrRowAreMeasuredAsFarAsTheyCanBe)
{
   PlanMap plan = squareRoomWithGraph();
   const PixelRef p(2, 2);
   // The row in the table stays, so the measures still have a place to go; only the bins are gone.
   plan.map().getPoint(p).m_node.reset();
   DrawingTree tree;
   ASSERT_TRUE(plan.map().computeIsovistMeasures(nullptr, tree, false));
   EXPECT_FLOAT_EQ(valueOf(plan.map(), p, "Isovist Area"), 100.0f);
   EXPECT_FLOAT_EQ(valueOf(plan.map(), p, "Isovist Perimeter"), 40.0f);

   // A map never given a graph has neither nodes nor rows.
   PlanMap bare = fillPlan(makeSquareRoom(), 1.0, Point2f(5, 5));
   DrawingTree bareTree;
   ASSERT_TRUE(bare.map().computeIsovistMeasures(nullptr, bareTree, false));
   // The run succeeds but adds no rows of its own, so there is nowhere to store the measures.
   EXPECT_EQ(bare.map().getAttributeTable().getRowCount(), 0);
}

TEST(IsovistAnalysisTest, ProgressTellsTwoStepsTheLinesThenThePoints)
{
   class Log : public Communicator
   {
   public:
      std::vector<std::pair<int, int>> messages;
      void postMessage(int message, int value) override
      {
         // Record posts depend on the time that has passed, so they are left out to keep the list
         // the same on each run.
         if (message != Communicator::CURRENT_RECORD) {
            messages.push_back({message, value});
         }
      }
   };
   PlanMap plan = squareRoomWithGraph();
   DrawingTree tree;
   Log log;
   ASSERT_TRUE(plan.map().computeIsovistMeasures(&log, tree, false));
   // The 4 is the number of walls of the square room, one record for each line put into the tree.
   const std::vector<std::pair<int, int>> expected = {{Communicator::NUM_STEPS, 2},
                                                      {Communicator::CURRENT_STEP, 1},
                                                      {Communicator::NUM_RECORDS, 4},
                                                      {Communicator::CURRENT_STEP, 2},
                                                      {Communicator::NUM_RECORDS, plan.map().getPointCount()}};
   EXPECT_EQ(log.messages, expected);

   // A second run finds the tree built and posts no line count.
   log.messages.clear();
   ASSERT_TRUE(plan.map().computeIsovistMeasures(&log, tree, false));
   // The five messages less the line count leave four, which moves the start of step 2 from index
   // 3 to index 2.
   ASSERT_EQ(log.messages.size(), 4u);
   EXPECT_EQ(log.messages[2], std::make_pair(static_cast<int>(Communicator::CURRENT_STEP), 2));
}
