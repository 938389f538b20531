/*
 * Runs the through vision analysis over corridors one cell wide, where the sight lines over a cell
 * can be counted by hand, and checks both the column written to the map and the counts given to
 * gates. A test fills a plan and makes its visibility graph first, because a point views others
 * through the node that makeGraph leaves on it; results are then read back by column name. Further
 * tests cancel a run, compare one thread with eight, and take away a node to show which end of a
 * line does the counting.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/progresstimer.h"
#include "visibility_plans.h"
#include "vga/throughvision.h"

namespace {

// A corridor one cell wide and n cells long, every point seeing every
// other.
PlanMap corridor(int n)
{
   // Cell centres lie on whole coordinates: the walls run between them.
   const double w = n - 0.5;
   // Walls half a cell outside the centres 0 and n - 1 leave exactly n cells: for n = 3 they stand
   // at x = -0.5 and 2.5 around the centres 0, 1 and 2.
   auto drawing = makeDrawing({{Point2f(-0.5, -0.5), Point2f(w, -0.5)},
                               {Point2f(w, -0.5), Point2f(w, 0.5)},
                               {Point2f(w, 0.5), Point2f(-0.5, 0.5)},
                               {Point2f(-0.5, 0.5), Point2f(-0.5, -0.5)}},
                              Rect2f(Point2f(-0.5, -0.5), Point2f(w, 0.5)));
   PlanMap plan = fillPlan(std::move(drawing), 1.0, Point2f(0, 0));
   // A distance of -1.0 sets no limit, so the two ends of the corridor see each other; the
   // expected counts rest on that.
   plan.map().makeGraph(nullptr, false, -1.0);
   return plan;
}

// The filled cells of the corridor's one row, from the west.
std::vector<PixelRef> corridorCells(PointMap& map) { return filledCells(map); }

std::vector<float> columnAlong(PointMap& map, const char* column)
{
   std::vector<float> out;
   for (const PixelRef& p : corridorCells(map)) {
      out.push_back(valueOf(map, p, column));
   }
   return out;
}

// A square gate polygon around a point.
int addGate(ShapeMap& gates, const Point2f& c)
{
   // Sides of 0.8 keep the gate within one cell of side 1, clear of its neighbours.
   pqvector<Point2f> ring;
   ring.push_back(Point2f(c.x - 0.4, c.y - 0.4));
   ring.push_back(Point2f(c.x + 0.4, c.y - 0.4));
   ring.push_back(Point2f(c.x + 0.4, c.y + 0.4));
   ring.push_back(Point2f(c.x - 0.4, c.y + 0.4));
   return gates.addPolyShape(ring, false, false);
}

bool hasColumn(AttributeTable& table, const char* name) { return table.getColumnIndex(pstring(name)) != -1; }

} // namespace

// Cell i of n has i cells on one side and n - 1 - i on the other, and each pair across it is seen
// from both ends, which gives 2 * i * (n - 1 - i). For n = 5 that is 2 * 1 * 3 = 6 for cell 1 and
// 2 * 2 * 2 = 8 for cell 2. A line does not count over its own ends, so the end cells stay at 0.
TEST(ThroughVisionTest, SightLinesAreCountedOnceFromEachEnd)
{
   struct Case
   {
      int length;
      std::vector<float> counts;
   };
   const Case cases[] = {
       {2, {0, 0}},
       {3, {0, 2, 0}},
       {5, {0, 6, 8, 6, 0}},
   };
   for (const Case& c : cases) {
      PlanMap plan = corridor(c.length);
      ASSERT_EQ(static_cast<int>(corridorCells(plan.map()).size()), c.length);
      ASSERT_TRUE(plan.map().computeThroughVision(nullptr));
      EXPECT_EQ(columnAlong(plan.map(), "Through vision"), c.counts) << c.length;
      AttributeTable& table = plan.map().getAttributeTable();
      EXPECT_EQ(plan.map().getDisplayedAttribute(), table.getColumnIndex(pstring("Through vision")));
      for (const PixelRef& p : corridorCells(plan.map())) {
         EXPECT_EQ(plan.map().getPoint(p).m_misc, 0);
      }
   }
}

TEST(ThroughVisionTest, WithoutGatesNoTemporaryColumnRemainsAndNoCountsAreMade)
{
   PlanMap plan = corridor(5);
   RecordingCommunicator comm;
   ASSERT_TRUE(runThroughVision(&comm, plan.map(), nullptr));
   AttributeTable& table = plan.map().getAttributeTable();
   EXPECT_FALSE(hasColumn(table, "__Internal_Gate"));
   EXPECT_FALSE(hasColumn(table, "__Internal_Gate_Counts"));
   EXPECT_FALSE(hasColumn(table, "Thru Vision Counts"));
   EXPECT_EQ(columnAlong(plan.map(), "Through vision"), (std::vector<float>{0, 6, 8, 6, 0}));
   EXPECT_EQ(plan.map().getDisplayedAttribute(), table.getColumnIndex(pstring("Through vision")));
   // The map and its attribute table each keep a displayed column, and the two have to agree.
   EXPECT_EQ(table.getDisplayColumn(), table.getColumnIndex(pstring("Through vision")));
   // Message 2 carries the number of records, here one for each of the five cells.
   EXPECT_EQ(comm.records, 5);
}

TEST(ThroughVisionTest, EachViewingPointCountsAGateOnce)
{
   PlanMap plan = corridor(5);
   const std::vector<PixelRef> cells = corridorCells(plan.map());
   ASSERT_EQ(cells.size(), 5u);
   ShapeMap gates(pstring("Gates"), 2);
   // A gate over the middle cell, one over an end cell (never between two
   // points), and one away from every point.
   const int middle = addGate(gates, plan.map().depixelate(cells[2]));
   const int end = addGate(gates, plan.map().depixelate(cells[0]));
   const int away = addGate(gates, Point2f(40, 40));
   ASSERT_TRUE(runThroughVision(nullptr, plan.map(), &gates));

   AttributeTable& gateTable = gates.attributes;
   const int counts = gateTable.getColumnIndex(pstring("Thru Vision Counts"));
   ASSERT_NE(counts, -1);
   // The two points at either side see through the middle gate.
   EXPECT_EQ(gateTable.getValue(gateTable.getRowIndex(middle), counts), 4.0f);
   // A gate that no line passes over holds -1 and not 0, whether it covers a point or lies off the
   // grid.
   EXPECT_EQ(gateTable.getValue(gateTable.getRowIndex(end), counts), -1.0f);
   EXPECT_EQ(gateTable.getValue(gateTable.getRowIndex(away), counts), -1.0f);
   EXPECT_EQ(gates.getDisplayedAttribute(), counts);
   AttributeTable& table = plan.map().getAttributeTable();
   EXPECT_FALSE(hasColumn(table, "__Internal_Gate"));
   EXPECT_FALSE(hasColumn(table, "__Internal_Gate_Counts"));
   // The gates do not change the sight-line counts.
   EXPECT_EQ(columnAlong(plan.map(), "Through vision"), (std::vector<float>{0, 6, 8, 6, 0}));
}

TEST(ThroughVisionTest, AGateOfSeveralCellsIsCountedOncePerViewingPoint)
{
   PlanMap plan = corridor(6);
   const std::vector<PixelRef> cells = corridorCells(plan.map());
   ASSERT_EQ(cells.size(), 6u);
   ShapeMap gates(pstring("Gates"), 2);
   const Point2f a = plan.map().depixelate(cells[2]);
   pqvector<Point2f> ring;
   ring.push_back(Point2f(a.x - 0.4, a.y - 0.4));
   // The centre of cell 3 is at a.x + 1, so the ring ends 0.4 beyond it and stops short of cell 4.
   ring.push_back(Point2f(a.x + 1.4, a.y - 0.4));
   ring.push_back(Point2f(a.x + 1.4, a.y + 0.4));
   ring.push_back(Point2f(a.x - 0.4, a.y + 0.4));
   const int wide = gates.addPolyShape(ring, false, false);
   ASSERT_TRUE(runThroughVision(nullptr, plan.map(), &gates));
   // Cells 2 and 3 make the gate. Every point sees through it (the two
   // inside it through the other cell), most along several lines over both
   // cells, and counts it once.
   AttributeTable& gateTable = gates.attributes;
   const int counts = gateTable.getColumnIndex(pstring("Thru Vision Counts"));
   EXPECT_EQ(gateTable.getValue(gateTable.getRowIndex(wide), counts), 6.0f);
}

TEST(ThroughVisionTest, CancelledRunLeavesNoColumnAndTheGatesUnchanged)
{
   PlanMap plan = corridor(5);
   ShapeMap gates(pstring("Gates"), 2);
   addGate(gates, plan.map().depixelate(corridorCells(plan.map())[2]));
   AttributeTable& table = plan.map().getAttributeTable();
   const int shown = plan.map().getDisplayedAttribute();
   // The name is kept as well as the index, so that the last check holds even if columns added and
   // removed by the run move the index.
   const pstring shownName = table.getColumnName(shown);
   RecordingCommunicator comm;
   comm.cancel();
   // Each reading moves the clock on by 600, so that a poll falls due even in this short run. The
   // counter is static so that the lambda needs no capture, and it is not synchronised, which is
   // why the run below is held to one thread.
   static long long now = 0;
   ProgressClock old = setProgressClock([]() -> long long { return now += 600; });
   bool result = true;
   withThreads(1, [&] { result = runThroughVision(&comm, plan.map(), &gates); });
   setProgressClock(old);
   EXPECT_FALSE(result);
   EXPECT_FALSE(hasColumn(table, "Through vision"));
   EXPECT_FALSE(hasColumn(table, "__Internal_Gate"));
   EXPECT_FALSE(hasColumn(table, "__Internal_Gate_Counts"));
   EXPECT_EQ(gates.attributes.getColumnCount(), 0);
   EXPECT_EQ(table.getColumnName(plan.map().getDisplayedAttribute()), shownName);
}

TEST(ThroughVisionTest, OneAndEightThreadsGiveIdenticalCounts)
{
   PlanMap one = partitionedRoom();
   PlanMap eight = partitionedRoom();
   ASSERT_TRUE(one.map().makeGraph(nullptr, false, -1.0));
   ASSERT_TRUE(eight.map().makeGraph(nullptr, false, -1.0));
   withThreads(1, [&] { ASSERT_TRUE(one.map().computeThroughVision(nullptr)); });
   withThreads(8, [&] { ASSERT_TRUE(eight.map().computeThroughVision(nullptr)); });
   AttributeTable& ta = one.map().getAttributeTable();
   AttributeTable& tb = eight.map().getAttributeTable();
   const int ca = ta.getColumnIndex(pstring("Through vision"));
   const int cb = tb.getColumnIndex(pstring("Through vision"));
   ASSERT_NE(ca, -1);
   EXPECT_EQ(ta.getColumn(ca).total, tb.getColumn(cb).total);
   ASSERT_EQ(ta.getRowCount(), tb.getRowCount());
   for (int r = 0; r < ta.getRowCount(); r++) {
      EXPECT_EQ(bitsOf(ta.getValue(r, ca)), bitsOf(tb.getValue(r, cb))) << r;
   }
   // A column with the same value in every row would pass the comparison above without showing
   // much.
   EXPECT_LT(ta.getColumn(ca).min, ta.getColumn(ca).max);
}

// Counting is done by the viewing end, so without its node cell 4 no longer adds its own lines.
// Cell 1 loses the line from 4 to 0 and drops from 6 to 5, cell 2 loses two lines and drops from 8
// to 6, and cell 3 loses three and drops from 6 to 3.
TEST(ThroughVisionTest, RowsOffTheGridAndPointsWithoutANodeAreSkipped)
{
   PlanMap plan = corridor(5);
   const std::vector<PixelRef> cells = corridorCells(plan.map());
   AttributeTable& table = plan.map().getAttributeTable();
   // The key names column 200, far beyond the corridor, so this row has no point behind it and
   // must keep -1.
   table.insertRow(pixelKey(PixelRef(200, 3)));
   // The east end no longer sees anything: only the four others view.
   plan.map().getPoint(cells[4]).m_node.reset();
   ASSERT_TRUE(plan.map().computeThroughVision(nullptr));
   const int column = table.getColumnIndex(pstring("Through vision"));
   EXPECT_EQ(table.getValue(table.getRowIndex(pixelKey(PixelRef(200, 3))), column), -1.0f);
   // The lines to the east end count once, from the other end only.
   EXPECT_EQ(columnAlong(plan.map(), "Through vision"), (std::vector<float>{0, 5, 6, 3, 0}));
}
