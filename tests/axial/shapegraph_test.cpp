#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

#include "axial_test_helpers.h"
#include "foundation/parallelfor.h"

using namespace axialtest;
using shapetest::checkInvariants;
using shapetest::ints;

TEST(ShapeGraphLists, GraphListsHoldAndFreeGraphs)
{
   ShapeMaps<ShapeGraph> graphs;
   graphs.push_back(ShapeGraph("All-Line Map", 16));
   graphs.push_back(ShapeGraph("axial", 32));
   EXPECT_EQ(graphs[0].hasGraph, 1);
   graphs[1].editable = 1;
   graphs[1].addLineShape(Line(Point2f(0, 0), Point2f(2, 2)), true, false);
   graphs[1].addLineShape(Line(Point2f(0, 2), Point2f(2, 0)), true, false);
   EXPECT_EQ(graphs[1].connectors.size(), 2u);
   EXPECT_EQ(graphs.findMapIndex("All-Line Map"), 0);
   graphs.displayedMap = 1;
   graphs[1].selectShapes(ints({1}), false);
   graphs.setDisplayedMap(0);
   EXPECT_FALSE(graphs[1].hasSelection);
   checkInvariants(graphs[1], "graph in a list");

   // Deleting through the map base reaches the whole graph.
   std::unique_ptr<ShapeMap> owned = std::make_unique<ShapeGraph>("g", 32);
   owned.reset();
}

TEST(ShapeGraphLists, AddingAMapDisplaysItAndClearsTheOldSelection)
{
   ShapeGraphs graphs;
   EXPECT_EQ(graphs.displayedMap, -1);
   EXPECT_EQ(graphs.allLineMapIndex, -1);
   EXPECT_EQ(graphs.addMap("first", MAP_AXIAL), 0);
   fillLineMap(graphs[0], {Line(Point2f(0, 0), Point2f(4, 4))});
   graphs[0].selectShapes(ints({0}), false);
   ASSERT_TRUE(graphs[0].hasSelection);
   EXPECT_EQ(graphs.addMap("second", MAP_CONVEX), 1);
   EXPECT_FALSE(graphs[0].hasSelection);
   EXPECT_EQ(graphs.displayedMap, 1);
   const ShapeGraph& added = graphs[1];
   EXPECT_EQ(added.mapType, MAP_CONVEX);
   EXPECT_EQ(added.hasGraph, 1);
   EXPECT_EQ(added.vertexCount, 0);
   EXPECT_EQ(added.vertexLists.size(), 0u);
   EXPECT_EQ(str(added.name), "second");
}

TEST(ShapeGraphConnections, CrossingLinesAreConnectedBothWays)
{
   ShapeGraph map("axial", MAP_AXIAL);
   // 0 and 1 cross; 2 crosses 1 only; 3 touches 0 at its end; 4 is apart.
   fillLineMap(map, {Line(Point2f(0, 0), Point2f(10, 10)), Line(Point2f(0, 10), Point2f(10, 0)),
                     Line(Point2f(8, -1), Point2f(8, 4)), Line(Point2f(10, 10), Point2f(12, 8)),
                     Line(Point2f(20, 20), Point2f(30, 20))});
   checkInvariants(map, "after makeConnections");
   EXPECT_EQ(connectionsOf(map, 0), (std::vector<int>{1, 3}));
   EXPECT_EQ(connectionsOf(map, 1), (std::vector<int>{0, 2}));
   EXPECT_EQ(connectionsOf(map, 2), (std::vector<int>{1}));
   EXPECT_EQ(connectionsOf(map, 3), (std::vector<int>{0}));
   EXPECT_EQ(connectionsOf(map, 4), (std::vector<int>{}));
   const float degrees[] = {2, 2, 1, 1, 0};
   for (int i = 0; i < 5; i++) {
      EXPECT_EQ(value(map, i, "Connectivity"), degrees[i]) << i;
      EXPECT_FLOAT_EQ(value(map, i, "Line Length"),
                      static_cast<float>(map.shapeAt(i).region.length()));
   }
   int c = map.attributes.getColumnIndex("Connectivity");
   EXPECT_TRUE(map.attributes.getColumn(c).locked);
   EXPECT_TRUE(map.attributes.getColumn(map.attributes.getColumnIndex("Line Length")).locked);
   EXPECT_EQ(map.attributes.getColumn(c).total, 6.0);
   EXPECT_EQ(map.getDisplayedAttribute(), c);
   EXPECT_EQ(map.attributes.getDisplayColumn(), c);
}

TEST(ShapeGraphConnections, RebuildingDropsHandLinksAndTakesVertexLists)
{
   ShapeGraph map("axial", MAP_AXIAL);
   fillLineMap(map, {Line(Point2f(0, 0), Point2f(10, 10)), Line(Point2f(0, 10), Point2f(10, 0)),
                     Line(Point2f(20, 0), Point2f(30, 0))});
   ASSERT_TRUE(map.disconnect(0, 1, false));
   ASSERT_TRUE(map.connectUndirected(0, 2, false));
   map.attributes.insertColumn("User");
   prefvec<pvector<int>> lists;
   lists.push_back(ints({1, 2}));
   lists.push_back(ints({3}));
   lists.push_back(ints({}));
   map.makeConnections(lists);
   EXPECT_EQ(map.links.size(), 0u);
   EXPECT_EQ(map.unlinks.size(), 0u);
   EXPECT_EQ(connectionsOf(map, 0), (std::vector<int>{1}));
   EXPECT_EQ(connectionsOf(map, 2), (std::vector<int>{}));
   EXPECT_EQ(map.attributes.getColumnIndex("User"), -1);
   EXPECT_EQ(map.attributes.getColumnCount(), 2);
   ASSERT_EQ(map.vertexLists.size(), 3u);
   EXPECT_EQ(shapetest::toStd(map.vertexLists[0]), (std::vector<int>{1, 2}));
   EXPECT_EQ(shapetest::toStd(map.vertexLists[1]), (std::vector<int>{3}));
   map.makeConnections();
   EXPECT_EQ(map.vertexLists.size(), 0u);
}

TEST(ShapeGraphConnections, ShapesThatAreNotLinesGetARowAndNoConnections)
{
   ShapeGraph map("axial", MAP_AXIAL);
   map.initGrid(3, Rect2f(Point2f(0, 0), Point2f(10, 10)));
   map.addLineShape(Line(Point2f(0, 0), Point2f(10, 10)), false, false);
   map.addPolyShape(shapetest::points({Point2f(2, 2), Point2f(8, 2), Point2f(8, 8), Point2f(2, 8)}),
                    false, false);
   map.addPointShape(Point2f(5, 5), false);
   // An open polyline across the line is not a line either.
   map.addPolyShape(shapetest::points({Point2f(0, 10), Point2f(5, 4), Point2f(10, 0)}), true, false);
   map.makeConnections();
   checkInvariants(map, "mixed shapes");
   for (int i = 0; i < 4; i++) {
      EXPECT_EQ(connectionsOf(map, i), (std::vector<int>{})) << i;
      EXPECT_EQ(value(map, i, "Connectivity"), 0.0f) << i;
   }
   EXPECT_FLOAT_EQ(value(map, 1, "Line Length"), static_cast<float>(std::sqrt(72.0)));
}

// Whether two segments share a point, by orientation tests on exact ends.
static bool segmentsMeet(const Line& a, const Line& b)
{
   auto orient = [](Point2f p, Point2f q, Point2f r) {
      double v = cross(q - p, r - p);
      return (v > 0) - (v < 0);
   };
   Point2f p1 = a.start(), p2 = a.end(), q1 = b.start(), q2 = b.end();
   int o1 = orient(p1, p2, q1), o2 = orient(p1, p2, q2), o3 = orient(q1, q2, p1),
       o4 = orient(q1, q2, p2);
   return o1 != o2 && o3 != o4;
}

TEST(ShapeGraphConnections, GridSearchFindsWhatComparingEveryPairFinds)
{
   std::mt19937 random(17);
   std::uniform_real_distribution<double> coord(0.0, 100.0);
   std::vector<Line> lines;
   for (int i = 0; i < 300; i++) {
      Point2f a(coord(random), coord(random));
      Point2f b(coord(random) * 0.3 + a.x * 0.7, coord(random) * 0.3 + a.y * 0.7);
      lines.push_back(Line(a, b));
   }
   ShapeGraph map("axial", MAP_AXIAL);
   fillLineMap(map, lines);
   checkInvariants(map, "random lines");
   for (int i = 0; i < static_cast<int>(lines.size()); i++) {
      std::vector<int> expected;
      for (int j = 0; j < static_cast<int>(lines.size()); j++) {
         if (j != i && segmentsMeet(lines[static_cast<size_t>(i)], lines[static_cast<size_t>(j)])) {
            expected.push_back(j);
         }
      }
      ASSERT_EQ(connectionsOf(map, i), expected) << "line " << i;
   }
}

TEST(ShapeGraphConnections, OneThreadAndAllCoresGiveTheSameGraph)
{
   std::mt19937 random(3);
   std::uniform_real_distribution<double> coord(0.0, 50.0);
   std::vector<Line> lines;
   for (int i = 0; i < 400; i++) {
      lines.push_back(Line(Point2f(coord(random), coord(random)), Point2f(coord(random), coord(random))));
   }
   ShapeGraphs graphs;
   graphs.addMap("one", MAP_AXIAL);
   graphs.addMap("many", MAP_AXIAL);
   setParallelThreadCount(1);
   fillLineMap(graphs[0], lines);
   setParallelThreadCount(8);
   fillLineMap(graphs[1], lines);
   setParallelThreadCount(0);
   graphs[1].name = "one";
   std::ostringstream a, b;
   graphs[0].write(a, 440);
   graphs[1].write(b, 440);
   EXPECT_EQ(a.str(), b.str());
}

TEST(ShapeGraphConnections, ShapesAddedByHandConnectAsTheirMapTypeSays)
{
   ShapeGraphs graphs;
   graphs.addMap("axial", MAP_AXIAL);
   ShapeGraph& axial = graphs[0];
   fillLineMap(axial, {Line(Point2f(0, 0), Point2f(10, 10)), Line(Point2f(20, 0), Point2f(30, 0))});
   axial.editable = 1;
   ASSERT_NE(axial.addLineShape(Line(Point2f(0, 10), Point2f(10, 0)), true, false), -1);
   EXPECT_EQ(connectionsOf(axial, 0), (std::vector<int>{2}));
   EXPECT_EQ(connectionsOf(axial, 2), (std::vector<int>{0}));
   EXPECT_EQ(value(axial, 2, "Connectivity"), 1.0f);
   EXPECT_FLOAT_EQ(value(axial, 2, "Line Length"), static_cast<float>(std::sqrt(200.0)));
   checkInvariants(axial, "hand-drawn axial line");

   graphs.addMap("convex", MAP_CONVEX);
   ShapeGraph& convex = graphs[1];
   convex.initGrid(2, Rect2f(Point2f(0, 0), Point2f(4, 2)));
   convex.addPolyShape(shapetest::points({Point2f(0, 0), Point2f(2, 0), Point2f(2, 2), Point2f(0, 2)}), false, false);
   convex.makeAllConnections();
   convex.editable = 1;
   ASSERT_NE(convex.addLineShape(Line(Point2f(1, 1), Point2f(3, 1)), true, false), -1);
   EXPECT_EQ(connectionsOf(convex, 1), (std::vector<int>{0}));
   EXPECT_EQ(convex.attributes.getColumnIndex("Line Length"), -1);
}
