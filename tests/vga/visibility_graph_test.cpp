/*
 * Builds visibility graphs over small rooms and checks them against figures worked out by hand,
 * against a slow test of pairs of cells, and against a second build with another number of
 * threads. A test draws walls, gives the drawing to the map, lays a grid, fills it from a point
 * inside and calls makeGraph, which leaves nodes on the filled points and writes their rows of
 * attributes. The communicators and the clock at the top break a build off at a chosen moment, to
 * check that the points are then as they were before.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/communicator.h"
#include "foundation/pexception.h"
#include "foundation/progresstimer.h"
#include "vga/sparksieve2.h"
#include "visibility_plans.h"

namespace {

// Every filled cell whose centre the other's centre sees without crossing a
// wall: the definition the sweep implements, checked pair by pair.
std::vector<PixelRef> bruteForceSeen(const PointMap& map, const PixelRef& from,
                                     const std::vector<std::pair<Point2f, Point2f>>& walls)
{
   // Cells are gathered by x and then by y. The sweep test compares this list with seenCells entry
   // by entry, so the order matters as well as the content.
   std::vector<PixelRef> out;
   const Point2f a = map.depixelate(from);
   for (short x = 0; x < map.cols; x++) {
      for (short y = 0; y < map.rows; y++) {
         const PixelRef to(x, y);
         if (to == from || !map.getPoint(to).filled()) {
            continue;
         }
         Line sight(a, map.depixelate(to));
         bool blocked = false;
         for (const auto& w : walls) {
            Line wall(w.first, w.second);
            // A wall blocks the line if the rectangles around the two overlap and the lines also
            // cross, both within 1e-10; one such wall is enough.
            if (rectsOverlap(wall, sight, 1e-10) && wall.intersects(sight, 1e-10)) {
               blocked = true;
               break;
            }
         }
         if (!blocked) {
            out.push_back(to);
         }
      }
   }
   return out;
}

// A progress clock that moves a whole second at every reading, so that
// every poll of a long loop is due.
long long leapingClock()
{
   static long long now = 0;
   now = (now + 1000) % 100000;
   return now;
}

// Puts a clock in place for a scope. The destructor restores the earlier one however the scope is
// left, so a failed ASSERT, which returns from the test, does not leave later tests on the leaping
// clock.
struct ClockGuard
{
   ProgressClock old;
   explicit ClockGuard(ProgressClock c) : old(setProgressClock(c)) {}
   ~ClockGuard() { setProgressClock(old); }
};

class CancellingCommunicator : public RecordingCommunicator
{
public:
   CancellingCommunicator() { cancel(); }
};

// Runs out of memory when it hears the given message.
class ExhaustingCommunicator : public RecordingCommunicator
{
public:
   explicit ExhaustingCommunicator(int message) : m_message(message) {}
   void postMessage(int message, int value) override
   {
      // The exception starts inside the build's own call to postMessage, as if an allocation had
      // failed at that point.
      if (message == m_message) {
         throw std::bad_alloc();
      }
      RecordingCommunicator::postMessage(message, value);
   }

private:
   int m_message;
};

} // namespace

// The walls lie on the centres 0 and 10, which are not filled, so the centres 1 to 9 remain each
// way: 81 points, each seeing the 80 others.
TEST(VisibilityGraph, EveryPointOfTheSquareRoomSeesEveryOther)
{
   PointMaps maps;
   auto drawing = makeSquareRoom();
   // The map reaches the drawing through this plain pointer while the local variable owns it, so
   // the drawing must stay alive while the map is filled and built.
   maps.m_drawing = drawing.get();
   PointMap& map = fillSquareRoom(maps);
   ASSERT_EQ(map.getPointCount(), 81);
   RecordingCommunicator comm;
   ASSERT_TRUE(map.makeGraph(&comm, false, -1.0));
   EXPECT_EQ(comm.records, 81);
   EXPECT_TRUE(map.isProcessed());

   AttributeTable& table = map.getAttributeTable();
   ASSERT_EQ(table.getRowCount(), 81);
   const int conn = table.getColumnIndex(pstring("Connectivity"));
   ASSERT_NE(conn, -1);
   EXPECT_TRUE(table.getColumn(conn).locked);
   EXPECT_EQ(table.getDisplayColumn(), conn);
   for (int row = 0; row < table.getRowCount(); row++) {
      EXPECT_EQ(table.getValue(row, conn), 80.0f) << "row " << row;
   }
   EXPECT_EQ(table.getColumn(conn).total, 81.0 * 80.0);

   const PixelRef centre(5, 5);
   // The first moment adds up the distances to the 80 other points and the second their squares.
   // Offsets run from -4 to 4 each way, so dx^2 comes to 2 * (1 + 4 + 9 + 16) = 60 along a row and
   // 540 over nine rows; dy^2 gives as much again, which makes 1080.
   EXPECT_EQ(valueOf(map, centre, "Point First Moment"), 277.3616504f);
   EXPECT_EQ(valueOf(map, centre, "Point Second Moment"), 1080.0f);
   EXPECT_EQ(map.getPoint(centre).m_node->count(), 80u);
   for (const PixelRef& p : filledCells(map)) {
      EXPECT_EQ(map.getPoint(p).m_misc, 0);
      EXPECT_EQ(map.getPoint(p).m_crossingLines.size(), 0u);
   }
   // The eight neighbours of the centre are seen, so every grid connection is set.
   EXPECT_EQ(map.getPoint(centre).m_gridConnections, 0xff);
}

// These walls stand half a cell outside the centres 0 to 9 and touch none of them, so ten cells
// are filled each way: 100 points, each seeing 99.
TEST(VisibilityGraph, WallsOnCellEdgesLeaveTheWholeRoomVisible)
{
   PointMaps maps;
   auto drawing = makeDrawing({{Point2f(-0.5, -0.5), Point2f(9.5, -0.5)},
                               {Point2f(9.5, -0.5), Point2f(9.5, 9.5)},
                               {Point2f(9.5, 9.5), Point2f(-0.5, 9.5)},
                               {Point2f(-0.5, 9.5), Point2f(-0.5, -0.5)}},
                              Rect2f(Point2f(-0.5, -0.5), Point2f(9.5, 9.5)));
   maps.m_drawing = drawing.get();
   maps.appendNewMap(pstring("Room"));
   PointMap& map = maps.getDisplayedPointMap();
   ASSERT_TRUE(map.defineGrid(1.0, Point2f(0, 0)));
   ASSERT_TRUE(map.floodFillPoints(Point2f(4, 4), 0, nullptr));
   ASSERT_EQ(map.getPointCount(), 100);
   ASSERT_TRUE(map.makeGraph(nullptr, false, -1.0));
   for (const PixelRef& p : filledCells(map)) {
      EXPECT_EQ(valueOf(map, p, "Connectivity"), 99.0f) << p.x << "," << p.y;
   }
}

TEST(VisibilityGraph, MaximumDistanceLimitsWhatIsSeen)
{
   PointMaps maps;
   auto drawing = makeSquareRoom();
   maps.m_drawing = drawing.get();
   PointMap& map = fillSquareRoom(maps);
   // Elsewhere -1.0 asks for no limit. At spacing 1 the limit of 2.5 falls between sqrt 5 = 2.24
   // and sqrt 8 = 2.83.
   ASSERT_TRUE(map.makeGraph(nullptr, false, 2.5));
   const std::vector<PixelRef> seen = seenCells(map, PixelRef(5, 5));
   auto sees = [&](short x, short y) { return std::find(seen.begin(), seen.end(), PixelRef(x, y)) != seen.end(); };
   EXPECT_TRUE(sees(7, 5));  // two cells east
   EXPECT_TRUE(sees(5, 3));  // two cells south
   EXPECT_TRUE(sees(7, 6));  // sqrt 5 away
   EXPECT_FALSE(sees(8, 5)); // three cells east
   EXPECT_FALSE(sees(7, 7)); // two cells diagonally, 2.83 away
   // Offsets with dx^2 + dy^2 <= 6.25: 4 at 1, 4 at sqrt 2, 4 at 2, 8 at sqrt 5.
   EXPECT_EQ(valueOf(map, PixelRef(5, 5), "Connectivity"), 20.0f);
}

TEST(VisibilityGraph, SweepAgreesWithAPairByPairSightTest)
{
   PlanMap plan = partitionedRoom();
   PointMap& map = plan.map();
   ASSERT_GT(map.getPointCount(), 80);
   ASSERT_TRUE(map.makeGraph(nullptr, false, -1.0));
   const auto walls = wallsOfPartitionedRoom();
   // Counts ordered pairs, so two points that see each other add two. With nothing hidden the sum
   // would be n * (n - 1); the last check wants less, so that the walls are known to have
   // mattered.
   long long pairs = 0;
   for (const PixelRef& p : filledCells(map)) {
      const std::vector<PixelRef> expected = bruteForceSeen(map, p, walls);
      EXPECT_EQ(seenCells(map, p), expected) << "from " << p.x << "," << p.y;
      EXPECT_EQ(valueOf(map, p, "Connectivity"), static_cast<float>(expected.size()));
      pairs += static_cast<long long>(expected.size());
   }
   // The partition hides the two halves from each other except through the door.
   EXPECT_LT(pairs, static_cast<long long>(map.getPointCount()) * (map.getPointCount() - 1));
}

TEST(VisibilityGraph, EachSeenCellLiesInItsDirectionBin)
{
   PlanMap plan = partitionedRoom();
   PointMap& map = plan.map();
   ASSERT_TRUE(map.makeGraph(nullptr, false, -1.0));
   for (const PixelRef& p : filledCells(map)) {
      VisibilityNode& node = *map.getPoint(p).m_node;
      EXPECT_EQ(node.m_pixel, p);
      for (int b = 0; b < 32; b++) {
         float farthest = 0.0f;
         // The walk follows runs, and a diagonal bin keeps a single run across its gaps, so it can
         // pass over cells that are not filled; those are left out.
         node.m_bins[b].forEachCell([&](const PixelRef& c) {
            if (map.getPoint(c).filled()) {
               EXPECT_EQ(whichBin(c.x - p.x, c.y - p.y), b);
               farthest = std::max(farthest, static_cast<float>(std::sqrt(double((c.x - p.x) * (c.x - p.x) +
                                                                               (c.y - p.y) * (c.y - p.y)))));
            }
         });
         // The stored distance is that of the farthest filled cell, compared exactly; an empty bin
         // holds 0.
         EXPECT_EQ(node.m_bins[b].m_distance, farthest) << "bin " << b;
      }
   }
}

TEST(VisibilityGraph, BoundaryGraphKeepsOnlyEdgePoints)
{
   PointMaps maps;
   auto drawing = makeSquareRoom();
   maps.m_drawing = drawing.get();
   PointMap& map = fillSquareRoom(maps);
   // Counted before the build, since pruning takes the FILLED bit from the interior. The next two
   // checks make sure that there are points to keep and points to prune.
   const int edges = countCells(map, GridPoint::FILLED | GridPoint::EDGE);
   ASSERT_GT(edges, 0);
   ASSERT_LT(edges, 81);
   // A merge link from a pruned point goes with it, from both partners.
   ASSERT_TRUE(map.linkCellPair(PixelRef(5, 5), PixelRef(1, 1)));
   // (5, 5) is pruned here, and its partner (1, 1) has to lose the link too, or it would refer to
   // a cell outside the graph.
   ASSERT_TRUE(map.makeGraph(nullptr, true, -1.0));
   EXPECT_TRUE(map.m_boundaryGraph);
   EXPECT_FALSE(map.getPoint(PixelRef(1, 1)).hasMergePartner());
   EXPECT_EQ(map.m_mergeLinks.size(), 0u);
   EXPECT_EQ(map.getPointCount(), edges);
   EXPECT_EQ(countCells(map, GridPoint::FILLED), edges);
   EXPECT_EQ(map.getAttributeTable().getRowCount(), edges);
   // The pruned interior is neither filled nor empty.
   const GridPoint& inner = map.getPoint(PixelRef(5, 5));
   EXPECT_EQ(inner.m_state & (GridPoint::FILLED | GridPoint::EMPTY), 0);
   EXPECT_EQ(inner.m_node, nullptr);
}

TEST(VisibilityGraph, AnAbandonedBuildLeavesNoGraphAndPutsThePointsBack)
{
   // Without the leaping clock a build this short could end before a poll is due, and nothing
   // would break it off.
   ClockGuard clock(leapingClock);
   struct Case
   {
      const char* what;
      // 0 cancels at the first poll; 2 and 3 run out of memory as the
      // points are counted or at the first poll.
      int exhaustAt;
      bool boundary;
   };
   const Case cases[] = {{"cancelled", 0, false},           {"cancelled", 0, true},
                         {"no memory counting", 2, false}, {"no memory counting", 2, true},
                         {"no memory polling", 3, false},  {"no memory polling", 3, true}};
   for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << ", boundary " << c.boundary);
      PointMaps maps;
      auto drawing = makeSquareRoom();
      maps.m_drawing = drawing.get();
      PointMap& map = fillSquareRoom(maps);
      ASSERT_TRUE(map.linkCellPair(PixelRef(5, 5), PixelRef(1, 1)));
      // With boundary set, finding the same figures afterwards means that no interior point has
      // stayed pruned.
      const int before = map.getPointCount();
      const int filledBefore = countCells(map, GridPoint::FILLED);
      if (c.exhaustAt == 0) {
         CancellingCommunicator comm;
         // A cancel leaves makeGraph as its own exception type, whereas running out of memory
         // comes out as a pexception.
         EXPECT_THROW(map.makeGraph(&comm, c.boundary, -1.0), Communicator::CancelledException);
      }
      else {
         ExhaustingCommunicator comm(c.exhaustAt);
         // EXPECT_THROW would not show the error code, so the exception is caught here: the
         // bad_alloc must arrive as MEMORY_ALLOCATION.
         try {
            map.makeGraph(&comm, c.boundary, -1.0);
            ADD_FAILURE() << "no exception";
         }
         catch (const pexception& e) {
            EXPECT_EQ(e.error_code(), pexception::MEMORY_ALLOCATION);
         }
      }
      EXPECT_FALSE(map.isProcessed());
      EXPECT_EQ(map.getAttributeTable().getRowCount(), 0);
      EXPECT_EQ(map.getAttributeTable().getColumnCount(), 0);
      EXPECT_EQ(map.m_displayedAttribute, -2);
      EXPECT_EQ(map.getPointCount(), before);
      EXPECT_EQ(countCells(map, GridPoint::FILLED), filledBefore);
      EXPECT_EQ(map.getPoint(PixelRef(5, 5)).m_mergePartner, PixelRef(1, 1));
      EXPECT_EQ(map.getPoint(PixelRef(1, 1)).m_mergePartner, PixelRef(5, 5));
      for (short x = 0; x < map.cols; x++) {
         for (short y = 0; y < map.rows; y++) {
            EXPECT_EQ(map.getPoint(PixelRef(x, y)).m_node, nullptr);
         }
      }
      // The map can be built afterwards as if nothing had happened.
      ASSERT_TRUE(map.makeGraph(nullptr, false, -1.0));
      EXPECT_EQ(map.getAttributeTable().getRowCount(), before);
   }
}

TEST(VisibilityGraph, OnePointAndOneRowCanBeSweptAlone)
{
   PointMaps maps;
   auto drawing = makeSquareRoom();
   maps.m_drawing = drawing.get();
   PointMap& map = fillSquareRoom(maps);
   // makeGraph is not called in this test, so the lines have to be blocked here before the first
   // sweep.
   ASSERT_TRUE(map.blockLines());

   sparkSieve2 sieve(map.depixelate(PixelRef(5, 5)));
   pvector<PixelRef> row;
   // The fourth argument is the distance of the row from the centre. At 1 the row lies at x = 6;
   // at 20, as used below, it would lie at x = 25, off the grid, so sieveRow returns false and
   // adds nothing.
   EXPECT_TRUE(map.sieveRow(sieve, row, 1, 1, PixelRef(5, 5)));
   ASSERT_EQ(row.size(), 2u); // the axis cell and the diagonal cell
   EXPECT_EQ(row[0], PixelRef(6, 5));
   EXPECT_EQ(row[1], PixelRef(6, 6));
   pvector<PixelRef> outside;
   EXPECT_FALSE(map.sieveRow(sieve, outside, 1, 20, PixelRef(5, 5)));
   EXPECT_EQ(outside.size(), 0u);

   EXPECT_TRUE(map.sweepVisibility(PixelRef(5, 5), -1.0));
   EXPECT_EQ(valueOf(map, PixelRef(5, 5), "Connectivity"), 80.0f);
   EXPECT_EQ(valueOf(map, PixelRef(5, 5), "Point Second Moment"), 1080.0f);
}

TEST(VisibilityGraph, WithoutADrawingNothingIsBuilt)
{
   // This map belongs to no PointMaps and has no drawing; makeGraph answers that with false and
   // not with an exception.
   PointMap map(pstring("Alone"));
   EXPECT_FALSE(map.makeGraph(nullptr, false, -1.0));
   EXPECT_FALSE(map.isProcessed());
}

// Floating-point sums can differ in their last bits with the order of adding, so a result that
// depended on how points are shared out among threads would show here. That is why distances,
// values and column totals are compared exactly.
TEST(VisibilityGraph, OneThreadAndEightGiveTheSameGraphBitForBit)
{
   PlanMap one = partitionedRoom();
   PlanMap eight = partitionedRoom();
   withThreads(1, [&] { ASSERT_TRUE(one.map().makeGraph(nullptr, false, -1.0)); });
   withThreads(8, [&] { ASSERT_TRUE(eight.map().makeGraph(nullptr, false, -1.0)); });

   PointMap& a = one.map();
   PointMap& b = eight.map();
   for (const PixelRef& p : filledCells(a)) {
      const VisibilityNode& na = *a.getPoint(p).m_node;
      const VisibilityNode& nb = *b.getPoint(p).m_node;
      for (int bin = 0; bin < 32; bin++) {
         EXPECT_EQ(na.m_bins[bin].m_runs, nb.m_bins[bin].m_runs);
         EXPECT_EQ(bitsOf(na.m_bins[bin].m_distance), bitsOf(nb.m_bins[bin].m_distance));
      }
   }
   AttributeTable& ta = a.getAttributeTable();
   AttributeTable& tb = b.getAttributeTable();
   ASSERT_EQ(ta.getRowCount(), tb.getRowCount());
   ASSERT_EQ(ta.getColumnCount(), tb.getColumnCount());
   for (int c = 0; c < ta.getColumnCount(); c++) {
      EXPECT_EQ(ta.getColumn(c).total, tb.getColumn(c).total);
      EXPECT_EQ(ta.getColumn(c).min, tb.getColumn(c).min);
      EXPECT_EQ(ta.getColumn(c).max, tb.getColumn(c).max);
      for (int r = 0; r < ta.getRowCount(); r++) {
         EXPECT_EQ(bitsOf(ta.getValue(r, c)), bitsOf(tb.getValue(r, c)));
      }
   }
}
