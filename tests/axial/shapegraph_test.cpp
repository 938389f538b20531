/*
 * Exercises the connection graph a shape map carries: how lines and convex spaces find their
 * neighbours, and how connection lists, attribute columns and hand edits stay in step. Building a
 * map in bulk is set against a pairwise search, against drawing the same lines one at a time,
 * against another thread count and against the same plan moved far from the origin. Random plans
 * come from fixed seeds, and what is expected of them is worked out from the generated lines and
 * not written down as numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "axial_graphs.h"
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
   // Set directly, without going through setDisplayedMap, so that the call below is the one seen
   // to clear the selection on map 1.
   graphs.displayedMap = 1;
   graphs[1].selectShapes(ints({1}), false);
   graphs.setDisplayedMap(0);
   EXPECT_FALSE(graphs[1].hasSelection);
   checkInvariants(graphs[1], "graph in a list");

   // Deleting through the map base reaches the whole graph.
   std::unique_ptr<ShapeMap> owned = std::make_unique<ShapeGraph>("g", 32);
   // Deletes a ShapeGraph through a pointer to ShapeMap, which the language permits only when the
   // base has a virtual destructor.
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
   // 2 + 2 + 1 + 1 + 0: each of the three connections is counted once at either end.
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
   // The rebuild starts the attribute table afresh; the two columns left are Connectivity and Line
   // Length.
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
   // The other three shapes lie on or across the line, so it is their type and not their distance
   // that keeps the connection lists empty.
   map.makeConnections();
   checkInvariants(map, "mixed shapes");
   for (int i = 0; i < 4; i++) {
      EXPECT_EQ(connectionsOf(map, i), (std::vector<int>{})) << i;
      EXPECT_EQ(value(map, i, "Connectivity"), 0.0f) << i;
   }
   // For a shape that is not a line the column holds the diagonal of its bounding box, here 6 by
   // 6: the root of 36 + 36 = 72.
   EXPECT_FLOAT_EQ(value(map, 1, "Line Length"), static_cast<float>(std::sqrt(72.0)));
}

// Whether two segments share a point, by orientation tests on exact ends.
static bool segmentsMeet(const Line& a, const Line& b)
{
   // Tells which side of the line from p to q the point r lies on, as -1, 0 or 1; 0 means exactly
   // on it.
   auto orient = [](Point2f p, Point2f q, Point2f r) {
      double v = cross(q - p, r - p);
      return (v > 0) - (v < 0);
   };
   Point2f p1 = a.start(), p2 = a.end(), q1 = b.start(), q2 = b.end();
   int o1 = orient(p1, p2, q1), o2 = orient(p1, p2, q2), o3 = orient(q1, q2, p1),
       o4 = orient(q1, q2, p2);
   // True when the ends of either line differ in side as seen from the other. For (0, 0)-(2, 0)
   // and (1, 0)-(1, 1) the first two signs are 0 and 1 and the last two 1 and -1, so a touch
   // counts as meeting. Lines lying along each other give four zeros and count as apart.
   return o1 != o2 && o3 != o4;
}

TEST(ShapeGraphConnections, GridSearchFindsWhatComparingEveryPairFinds)
{
   std::mt19937 random(17);
   std::uniform_real_distribution<double> coord(0.0, 100.0);
   std::vector<Line> lines;
   for (int i = 0; i < 300; i++) {
      Point2f a(coord(random), coord(random));
      // Mixes 0.7 of a with 0.3 of a random point, so a line spans at most 30 in x and in y.
      Point2f b(coord(random) * 0.3 + a.x * 0.7, coord(random) * 0.3 + a.y * 0.7);
      lines.push_back(Line(a, b));
   }
   ShapeGraph map("axial", MAP_AXIAL);
   fillLineMap(map, lines);
   checkInvariants(map, "random lines");
   for (int i = 0; i < static_cast<int>(lines.size()); i++) {
      // Filled with j counting upwards, so the comparison holds the map to ascending order as well
      // as to the right neighbours.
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
   // The thread count outlasts the call that sets it, so it is changed before each build and set
   // to 0 once both are done.
   setParallelThreadCount(8);
   fillLineMap(graphs[1], lines);
   setParallelThreadCount(0);
   // The name is part of what gets written, so the two must match before the bytes can.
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

namespace {

// A street plan as drawings give it: each new line starts at a point worked
// out on an earlier line (so within rounding of it) and runs off at random.
std::vector<Line> treeOfTouchingLines(unsigned seed, int count, std::vector<int>& parents)
{
   std::mt19937 random(seed);
   std::uniform_real_distribution<double> unit(0.0, 1.0);
   // Root of the tree, with -1 as its parent. Later lines pick from those already present, so
   // parents[i] is below i.
   std::vector<Line> lines{Line(Point2f(80, 200), Point2f(320, 208))};
   parents.assign(1, -1);
   while (static_cast<int>(lines.size()) < count) {
      parents.push_back(static_cast<int>(random() % lines.size()));
      // This reference points into the vector and is last used before the push_back below, which
      // may move the storage.
      const Line& parent = lines[static_cast<size_t>(parents.back())];
      // Between 0.05 and 0.95, which keeps the new start away from the parent's ends.
      const double u = 0.05 + 0.9 * unit(random);
      const Point2f start = parent.start() + u * (parent.end() - parent.start());
      const double angle = 6.283185307179586 * unit(random);
      const double length = 5.0 + 60.0 * unit(random);
      lines.push_back(Line(start, start + length * Point2f(std::cos(angle), std::sin(angle))));
   }
   return lines;
}

// The column and the connection list are stored separately, so an update that reaches one of them
// and not the other shows up here.
void expectConnectivityIsListSize(ShapeGraph& map, const std::string& what)
{
   for (int i = 0; i < map.getShapeCount(); i++) {
      EXPECT_EQ(value(map, i, "Connectivity"), static_cast<float>(connectionsOf(map, i).size())) << what << " " << i;
   }
}

} // namespace

TEST(ShapeGraphConnections, ALineStartingOnAnotherConnectsBothWaysWithOneNodeCount)
{
   // Each line's own test scales its tolerance by the other's length, and
   // for this pair the two tests disagree.
   const Line street(Point2f(80, 200), Point2f(320, 208));
   const double x = 275.7006;
   const Point2f onStreet(x, 200 + 8 * (x - 80) / 240);
   const Line side(onStreet, onStreet + Point2f(3, 60));
   const double tol = 240 * 1e-12;
   // Confirms the premise that one test passes and the other fails, with tolerances of about
   // 5.8e-8 (street length about 240.1) and 1.4e-8 (side length about 60.1). If the two agreed,
   // the checks below would no longer show that such a pair is joined both ways.
   EXPECT_NE(side.intersects(street, tol * street.length()), street.intersects(side, tol * side.length()));

   ShapeGraph map("axial", MAP_AXIAL);
   fillLineMap(map, {street, side});
   checkInvariants(map, "touching pair");
   EXPECT_EQ(connectionsOf(map, 0), (std::vector<int>{1}));
   EXPECT_EQ(connectionsOf(map, 1), (std::vector<int>{0}));
   expectConnectivityIsListSize(map, "touching pair");
   ASSERT_TRUE(map.computeAxialMeasures(nullptr, axialgraph::radiusList({-1}), false, false, false, -1, false));
   // Counts the line itself and whatever it can reach. A connection listed at one end alone would
   // give 2 for one line and 1 for the other.
   EXPECT_EQ(value(map, 0, "Node Count"), 2.0f);
   EXPECT_EQ(value(map, 1, "Node Count"), 2.0f);

   // Drawn by hand in either order, the pair connects the same way.
   for (bool streetFirst : {true, false}) {
      ShapeGraph drawn("drawn", MAP_AXIAL);
      // The grid is laid out for both lines before the first is drawn, whichever order follows.
      drawn.initGrid(2, extentOf({street, side}));
      drawn.editable = 1;
      ASSERT_NE(drawn.addLineShape(streetFirst ? street : side, true, false), -1);
      ASSERT_NE(drawn.addLineShape(streetFirst ? side : street, true, false), -1);
      checkInvariants(drawn, "drawn pair");
      EXPECT_EQ(connectionsOf(drawn, 0), (std::vector<int>{1})) << streetFirst;
      EXPECT_EQ(value(drawn, 0, "Connectivity"), 1.0f) << streetFirst;
      EXPECT_EQ(value(drawn, 1, "Connectivity"), 1.0f) << streetFirst;
   }
}

TEST(ShapeGraphConnections, TreesOfLinesEndingOnOthersConnectBothWaysAndToTheirParents)
{
   for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
      std::vector<int> parents;
      const std::vector<Line> lines = treeOfTouchingLines(seed, 200, parents);
      ShapeGraph map("tree", MAP_AXIAL);
      fillLineMap(map, lines);
      const std::string what = "tree " + std::to_string(seed);
      checkInvariants(map, what);
      expectConnectivityIsListSize(map, what);
      for (int i = 1; i < map.getShapeCount(); i++) {
         const std::vector<int> list = connectionsOf(map, i);
         EXPECT_TRUE(std::count(list.begin(), list.end(), parents[static_cast<size_t>(i)]) == 1) << what << " line " << i;
      }

      // Drawn one line at a time, the map ends with the same graph.
      ShapeGraph drawn("drawn", MAP_AXIAL);
      drawn.initGrid(static_cast<int>(lines.size()), extentOf(lines));
      drawn.editable = 1;
      for (const Line& l : lines) {
         ASSERT_NE(drawn.addLineShape(l, true, false), -1);
      }
      checkInvariants(drawn, what + " drawn");
      for (int i = 0; i < map.getShapeCount(); i++) {
         // Bulk building has the whole set of lines at hand, while drawing adds one line to an
         // existing graph. Identical lists mean that both routes judge a touch the same way.
         EXPECT_EQ(connectionsOf(drawn, i), connectionsOf(map, i)) << what << " line " << i;
      }
      expectConnectivityIsListSize(drawn, what + " drawn");
   }
}

TEST(ShapeGraphConnections, ConvexSpacesThatTouchListEachOther)
{
   // A fan of triangles round a point, their shared corners worked out
   // with rounding, so that neighbours meet within a few units of the last
   // place.
   ShapeGraph convex("convex", MAP_CONVEX);
   const int count = 24;
   convex.initGrid(count, Rect2f(Point2f(-10, -10), Point2f(10, 10)));
   const Point2f hub(0.1, 0.3);
   for (int k = 0; k < count; k++) {
      // Neighbours work out their shared angle alike, except that the last triangle closes at a
      // full turn while the first opens at 0. std::sin gives a tiny non-zero value at the full
      // turn, so those two edges match only within rounding.
      const double a = 6.283185307179586 * k / count, b = 6.283185307179586 * (k + 1) / count;
      convex.addPolyShape(shapetest::points({hub, hub + 9.7 * Point2f(std::cos(a), std::sin(a)),
                                             hub + 9.7 * Point2f(std::cos(b), std::sin(b))}),
                          false, false);
   }
   convex.makeAllConnections();
   checkInvariants(convex, "fan of convex spaces");
   expectConnectivityIsListSize(convex, "fan of convex spaces");
}

TEST(ShapeGraphConnections, StreetsOnANationalGridConnectAsTheyDoAtTheOrigin)
{
   // Each coordinate moved as a file written far out would hold it, to
   // within 5e-10; lines ending on others must still meet them.
   for (unsigned seed : {6u, 7u, 8u}) {
      std::vector<int> parents;
      const std::vector<Line> lines = treeOfTouchingLines(seed, 200, parents);
      // Doubles near 5e6 lie 2^-30 apart, about 9.3e-10, so rounding shifts a coordinate by up to
      // half of that, some 4.7e-10.
      const Point2f offset(5e6, 5e6);
      std::vector<Line> moved;
      for (const Line& l : lines) {
         moved.push_back(Line(l.start() + offset, l.end() + offset));
      }
      ShapeGraph here("here", MAP_AXIAL);
      ShapeGraph there("there", MAP_AXIAL);
      fillLineMap(here, lines);
      fillLineMap(there, moved);
      for (int i = 0; i < here.getShapeCount(); i++) {
         EXPECT_EQ(connectionsOf(there, i), connectionsOf(here, i)) << "tree " << seed << " line " << i;
      }
   }
}
