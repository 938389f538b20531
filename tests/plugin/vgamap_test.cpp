/*
 * Checks the map interface that plugins get by comparing its answers with the PointMap behind it.
 * Two fixtures feed the tests: a three by two grid with chosen cells filled and no graph, and a
 * room with its visibility graph. Both keep the raw map beside its wrapper, so a test can act
 * through one and read the result from the other. Cells pass through the interface as integer
 * keys, with -1 standing for no point. The point, selection and connection walks go on from a
 * position kept between calls, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "plugin_test_support.h"
#include "vga/visibilitynode.h"

using namespace plugintest;

namespace {

// Builds a key without regard to any grid, which lets the tests name cells such as (7, 7) or (-1,
// 0) that lie outside it.
int key(int x, int y) { return pixelKey(x, y); }

// A grid of three columns and two rows whose only points are the given
// cells, each with its attribute row.
struct SmallGrid : AttachedFile
{
   // The raw map serves to set up cells and to read expected values; the wrapper is what the tests
   // exercise.
   PointMap* map = nullptr;
   IVGAMap* wrapper = nullptr;

   explicit SmallGrid(std::initializer_list<std::pair<int, int>> filled)
   {
      addWalls(doc, {Line(Point2f(1, 1), Point2f(3, 2))}, Rect2f(Point2f(1, 1), Point2f(3, 2)));
      EXPECT_TRUE(doc.defineGrid(1.0, Point2f(0, 0)));
      map = &doc.getDisplayedPointMap();
      // These are EXPECT checks because a fatal ASSERT returns from its function, which a
      // constructor does not allow. A failure here is recorded, but the test body still runs.
      EXPECT_EQ(map->cols, 3);
      EXPECT_EQ(map->rows, 2);
      for (const auto& cell : filled) {
         const PixelRef p(static_cast<short>(cell.first), static_cast<short>(cell.second));
         EXPECT_TRUE(map->toggleCell(map->depixelate(p), true));
         map->getAttributeTable().insertRow(pixelKey(p));
      }
      wrapper = file.getFirstVGAMap();
   }
};

// The room of side 6 with its visibility graph, seen through the file.
struct RoomFile : AttachedFile
{
   PointMap* map = nullptr;
   IVGAMap* wrapper = nullptr;

   RoomFile()
   {
      map = &addRoomPointMap(doc, 6, true);
      wrapper = file.getFirstVGAMap();
   }
};

} // namespace

TEST(PluginVGAMap, PointsAreWalkedRowByRowFromTheBottomAndTheWalkStartsAgain)
{
   SmallGrid g({{2, 0}, {0, 1}});
   ASSERT_NE(g.wrapper, nullptr);
   EXPECT_EQ(g.wrapper->getPointCount(), 2);
   // Rows come before columns: (2, 0) is met ahead of (0, 1) although its x is larger. The -1 at
   // the end also resets the walk, so the call after it gives (2, 0) again.
   EXPECT_EQ(g.wrapper->getFirstPoint(), key(2, 0));
   EXPECT_EQ(g.wrapper->getNextPoint(), key(0, 1));
   EXPECT_EQ(g.wrapper->getNextPoint(), -1);
   EXPECT_EQ(g.wrapper->getNextPoint(), key(2, 0));
   // The cursor may rest on an unfilled cell, and the walk goes on from there to the next filled
   // one. A cursor outside the grid ends the walk instead.
   g.wrapper->setCursorPoint(key(1, 0));
   EXPECT_EQ(g.wrapper->getNextPoint(), key(2, 0));
   g.wrapper->setCursorPoint(key(7, 7));
   EXPECT_EQ(g.wrapper->getNextPoint(), -1);

   SmallGrid none({});
   EXPECT_EQ(none.wrapper->getFirstPoint(), -1);
   EXPECT_EQ(none.wrapper->getNextPoint(), -1);
}

TEST(PluginVGAMap, CellsAnswerForTheirStateLocationAndConnections)
{
   SmallGrid g({{2, 0}, {0, 1}});
   IVGAMap& m = *g.wrapper;
   // Expected locations are stated relative to cell (0, 0), so they hold wherever the grid is
   // aligned.
   const Point2f offset = g.map->depixelate(PixelRef(0, 0));
   EXPECT_EQ(m.getLocation(key(0, 0)).x, offset.x);
   EXPECT_EQ(m.getLocation(key(0, 0)).y, offset.y);
   EXPECT_EQ(m.getLocation(key(2, 1)).x, offset.x + 2.0);
   EXPECT_EQ(m.getLocation(-1).x, 0.0);
   EXPECT_EQ(m.getLocation(-1).y, 0.0);
   // Plain char may be signed, in which case 0xFF would widen to -1 and never equal 255; the cast
   // makes the comparison the same on each platform.
   EXPECT_EQ(static_cast<unsigned char>(m.getGridConnections(-1)), 0xFF);
   EXPECT_TRUE(m.isGraphNode(key(2, 0)));
   EXPECT_FALSE(m.isEmptyNode(key(2, 0)));
   EXPECT_TRUE(m.isEmptyNode(key(1, 0)));
   EXPECT_FALSE(m.isGraphNode(-1));
   EXPECT_FALSE(m.isBoundaryNode(-1));
   EXPECT_EQ(m.getGridSpacing(), 1.0);

   // A location need not hit a cell's own point: with a spacing of 1, 2.1 across and 0.2 down
   // still belongs to column 2, row 0.
   EXPECT_EQ(m.getNode(DPoint(offset.x + 2.1, offset.y - 0.2)), key(2, 0));
   EXPECT_EQ(m.getNode(DPoint(offset.x + 1.0, offset.y + 1.0)), key(1, 1));
   EXPECT_EQ(m.getNode(DPoint(offset.x - 5.0, offset.y)), -1);
   EXPECT_EQ(m.getNode(DPoint(offset.x, offset.y + 9.0)), -1);
   EXPECT_EQ(m.getNode(DPoint(1e300, 0)), -1);
   // NaN makes every ordered comparison false, so a range check written as "below the minimum or
   // above the maximum" would let it through.
   EXPECT_EQ(m.getNode(DPoint(std::nan(""), 0)), -1);

   int owner = 0;
   m.setUserData(key(0, 1), &owner);
   EXPECT_EQ(m.getUserData(key(0, 1)), &owner);
   EXPECT_EQ(m.getUserData(key(2, 0)), nullptr);
   m.setUserData(-1, &owner);
   EXPECT_EQ(m.getUserData(-1), nullptr);
   // The grid is declared before owner and so outlives it; clearing the entry keeps the map from
   // holding a dangling pointer.
   m.setUserData(key(0, 1), nullptr);
}

TEST(PluginVGAMap, MergesJoinTwoPointsAndAMergeWithNoPointUndoesIt)
{
   SmallGrid g({{2, 0}, {0, 1}, {1, 1}});
   IVGAMap& m = *g.wrapper;
   m.setMergePoint(key(2, 0), key(0, 1));
   EXPECT_EQ(m.getMergePoint(key(2, 0)), key(0, 1));
   EXPECT_EQ(m.getMergePoint(key(0, 1)), key(2, 0));
   // A new partner replaces the old one on both sides.
   m.setMergePoint(key(1, 1), key(2, 0));
   EXPECT_EQ(m.getMergePoint(key(2, 0)), key(1, 1));
   // The partner that was dropped must be unlinked too, or (0, 1) would still point at a cell now
   // merged with (1, 1).
   EXPECT_EQ(m.getMergePoint(key(0, 1)), -1);
   m.setMergePoint(key(2, 0), -1);
   EXPECT_EQ(m.getMergePoint(key(2, 0)), -1);
   EXPECT_EQ(m.getMergePoint(key(1, 1)), -1);

   // Only two points merge.
   m.setMergePoint(key(2, 0), key(0, 0));
   EXPECT_EQ(m.getMergePoint(key(2, 0)), -1);
   EXPECT_EQ(m.getMergePoint(key(0, 0)), -1);
   m.setMergePoint(-1, key(2, 0));
   m.setMergePoint(key(2, 0), key(9, 9));
   EXPECT_EQ(m.getMergePoint(key(2, 0)), -1);
   EXPECT_EQ(m.getMergePoint(-1), -1);
   // Looks at the links in the map itself, after replaced, undone and refused merges alike.
   EXPECT_TRUE(g.map->mergeLinksConsistent());
}

TEST(PluginVGAMap, SelectionReplacesOrAddsAndIsWalkedInOrder)
{
   SmallGrid g({{2, 0}, {0, 1}, {1, 1}});
   IVGAMap& m = *g.wrapper;
   m.selectPoint(key(2, 0), true);
   m.selectPoint(key(0, 1), true);
   m.selectPoint(key(1, 1), true);
   // An unfilled cell and -1 are ignored, so five calls leave three points selected.
   m.selectPoint(key(1, 0), true);
   m.selectPoint(-1, true);
   EXPECT_EQ(m.getSelectedPointCount(), 3);
   int walked = 0;
   for (int k = m.getFirstSelectedPoint(); k != -1; k = m.getNextSelectedPoint()) {
      EXPECT_TRUE(m.isGraphNode(k));
      walked++;
   }
   EXPECT_EQ(walked, 3);
   m.selectPoint(key(0, 1), false);
   EXPECT_EQ(m.getSelectedPointCount(), 1);
   EXPECT_EQ(m.getFirstSelectedPoint(), key(0, 1));
   m.clearSelection();
   EXPECT_EQ(m.getSelectedPointCount(), 0);
   EXPECT_EQ(m.getFirstSelectedPoint(), -1);
   EXPECT_EQ(m.getNextSelectedPoint(), -1);
}

TEST(PluginVGAMap, VisibilityIsReadOnlyOnceTheGraphIsMade)
{
   SmallGrid g({{2, 0}, {0, 1}});
   // Without a graph the counts are 0, the walks give -1 and the lengths -1.0, even for a filled
   // cell.
   EXPECT_EQ(g.wrapper->getConnectedPointCount(key(2, 0), -1), 0);
   EXPECT_EQ(g.wrapper->getFirstConnectedPoint(key(2, 0), -1), -1);
   EXPECT_EQ(g.wrapper->getLoSLength(key(2, 0), -1, 0), -1.0);

   RoomFile r;
   IVGAMap& m = *r.wrapper;
   const int centre = m.getNode(DPoint(3.0, 3.0));
   // Must stop the test on failure, since the next line follows the point's node pointer.
   ASSERT_TRUE(m.isGraphNode(centre));
   const VisibilityNode& node = *r.map->getPoint(PixelRef(centre)).m_node;
   int sum = 0;
   double longest = -1.0;
   int walkedInBins = 0;
   for (int bin = 0; bin < 32; bin++) {
      const int count = m.getConnectedPointCount(centre, bin);
      EXPECT_EQ(count, static_cast<int>(node.m_bins[bin].count()));
      sum += count;
      longest = std::max(longest, m.getLoSLength(centre, bin, 0));
      // The last argument picks the distance: 1 reads the bin's second distance, while 0 is the
      // one whose maximum over the 32 bins must match the answer for bin -1.
      EXPECT_EQ(m.getLoSLength(centre, bin, 1), node.m_bins[bin].m_secondDistance);
      for (int k = m.getFirstConnectedPoint(centre, bin); k != -1;
           k = m.getNextConnectedPoint(centre, bin)) {
         EXPECT_GE(m.getLocation(k).x, 0.0);
         walkedInBins++;
      }
   }
   EXPECT_EQ(m.getConnectedPointCount(centre, -1), sum);
   EXPECT_GT(sum, 0);
   EXPECT_EQ(m.getLoSLength(centre, -1, 0), longest);
   EXPECT_GT(longest, 0.0);
   int walked = 0;
   for (int k = m.getFirstConnectedPoint(centre, -1); k != -1; k = m.getNextConnectedPoint(centre, -1)) {
      walked++;
   }
   EXPECT_EQ(walked, walkedInBins);
   // Only a lower bound is held here: the walk may give more points than the count.
   EXPECT_GE(walked, sum);
}

TEST(PluginVGAMap, StepDepthsRunFromTheSelectionOnlyOnAGraph)
{
   SmallGrid g({{2, 0}, {0, 1}});
   g.wrapper->selectPoint(key(2, 0), true);
   g.wrapper->analysePointDepth(nullptr, 0);
   EXPECT_EQ(g.map->getAttributeTable().getColumnCount(), 0);

   RoomFile r;
   IVGAMap& m = *r.wrapper;
   IAttributes* table = r.file.getAttributes(&m);
   ASSERT_NE(table, nullptr);
   const int origin = m.getNode(DPoint(3.0, 3.0));
   // Passing false replaces the selection, leaving the origin as the single start, which is why
   // its own depth must be 0.
   m.selectPoint(origin, false);
   m.analysePointDepth(nullptr, 0);
   ASSERT_TRUE(table->isValidAttributeColumn("Visual Step Depth"));
   EXPECT_FLOAT_EQ(table->getAttribute(origin, "Visual Step Depth"), 0.0f);
   EXPECT_STREQ(m.getDisplayedAttributeColumn(), "Visual Step Depth");

   IComm* comm = getIComm();
   m.analysePointDepth(comm, 1);
   EXPECT_TRUE(table->isValidAttributeColumn("Metric Step Shortest-Path Length"));
   m.analysePointDepth(comm, 2);
   EXPECT_TRUE(table->isValidAttributeColumn("Angular Step Depth"));
   // The test owns the object from getIComm and deletes it once both analyses that use it are
   // done.
   delete comm;
   const int columns = table->getAttributeColumnCount();
   // Kinds outside 0 to 2 must add no column, hence the comparison with the count taken just
   // before.
   m.analysePointDepth(nullptr, 3);
   m.analysePointDepth(nullptr, -1);
   EXPECT_EQ(table->getAttributeColumnCount(), columns);

   m.setDisplayedAttributeColumn("Ref Number");
   EXPECT_STREQ(m.getDisplayedAttributeColumn(), "Ref Number");
   m.setDisplayedAttributeColumn("Angular Step Depth");
   EXPECT_STREQ(m.getDisplayedAttributeColumn(), "Angular Step Depth");
   // An unknown name leaves the displayed column as it was.
   m.setDisplayedAttributeColumn("No such column");
   EXPECT_STREQ(m.getDisplayedAttributeColumn(), "Angular Step Depth");
}

TEST(PluginVGAMap, HostileKeysAndBinsGiveFailureValues)
{
   RoomFile r;
   IVGAMap& m = *r.wrapper;
   const int centre = m.getNode(DPoint(3.0, 3.0));
   // Mixes extreme integers with the cells just past the last column and row, where an off-by-one
   // check would fail. The value -1 is left out because as a merge partner it means undo.
   const int outside[] = {-2, INT_MAX, INT_MIN, key(r.map->cols, 0), key(0, r.map->rows),
                          key(-1, 0), key(0, -2)};
   for (int bad : outside) {
      SCOPED_TRACE("key " + std::to_string(bad));
      EXPECT_EQ(m.getLocation(bad).x, 0.0);
      EXPECT_FALSE(m.isEmptyNode(bad));
      EXPECT_FALSE(m.isGraphNode(bad));
      EXPECT_FALSE(m.isBoundaryNode(bad));
      EXPECT_EQ(static_cast<unsigned char>(m.getGridConnections(bad)), 0xFF);
      EXPECT_EQ(m.getMergePoint(bad), -1);
      // A bad key is tried on either side of the merge, and neither may leave the centre linked.
      m.setMergePoint(bad, centre);
      m.setMergePoint(centre, bad);
      EXPECT_EQ(m.getMergePoint(centre), -1);
      EXPECT_EQ(m.getUserData(bad), nullptr);
      m.setUserData(bad, &m);
      EXPECT_EQ(m.getConnectedPointCount(bad, -1), 0);
      EXPECT_EQ(m.getFirstConnectedPoint(bad, -1), -1);
      EXPECT_EQ(m.getNextConnectedPoint(bad, 0), -1);
      EXPECT_EQ(m.getLoSLength(bad, -1, 0), -1.0);
      m.selectPoint(bad, true);
   }
   EXPECT_EQ(m.getSelectedPointCount(), 0);
   // Bin -1 is absent because it asks for all bins together; 32 is the first past the end.
   for (int bin : {-2, 32, INT_MAX, INT_MIN}) {
      SCOPED_TRACE("bin " + std::to_string(bin));
      EXPECT_EQ(m.getConnectedPointCount(centre, bin), 0);
      EXPECT_EQ(m.getFirstConnectedPoint(centre, bin), -1);
      EXPECT_EQ(m.getNextConnectedPoint(centre, bin), -1);
      EXPECT_EQ(m.getLoSLength(centre, bin, 0), -1.0);
   }

   IVGAMap empty;
   // A wrapper with no map reports -1 points, not 0.
   EXPECT_EQ(empty.getPointCount(), -1);
   EXPECT_EQ(empty.getFirstPoint(), -1);
   EXPECT_EQ(empty.getNextPoint(), -1);
   EXPECT_EQ(empty.getNode(DPoint(1, 1)), -1);
   EXPECT_EQ(empty.getDisplayedAttributeColumn(), nullptr);
   EXPECT_EQ(empty.getFirstSelectedPoint(), -1);
   // These calls return nothing to compare; the test is that they come back without a map to work
   // on.
   empty.selectPoint(0, true);
   empty.analysePointDepth(nullptr, 0);
   empty.clearSelection();
}
