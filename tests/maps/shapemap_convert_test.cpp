/*
 * Turns points into octagons, copies one ShapeMap into another, outlines a point-map selection as
 * a polygon and looks for the shapes that lie under a loose shape. Each test fills a small map
 * through the add calls, runs one operation and compares the result with coordinates worked out by
 * hand. Where an operation is refused or only reads, the counts of shapes and rows and
 * nextShapeRef must come out unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "maps/shapemap.h"
#include "mapinfo_test_maps.h"
#include "shapemap_test_helpers.h"

using mapinfotest::StandInPointMap;
using shapetest::points;
using shapetest::str;
using shapetest::toStd;

namespace {

std::vector<Point2f> verticesOf(const VemoShape& shape)
{
   std::vector<Point2f> out;
   for (int k = 0; k < shape.vertexCount(); k++) {
      out.push_back(shape.vertex(k));
   }
   return out;
}

// Compares position by position, so the same outline begun at another vertex or run the other way
// fails. The ASSERT on the sizes leaves only this helper, which keeps the loop inside want; the
// calling test goes on.
void expectVertices(const VemoShape& shape, const std::vector<Point2f>& want)
{
   std::vector<Point2f> got = verticesOf(shape);
   ASSERT_EQ(got.size(), want.size());
   for (size_t k = 0; k < got.size(); k++) {
      EXPECT_NEAR(got[k].x, want[k].x, 1e-12) << "vertex " << k;
      EXPECT_NEAR(got[k].y, want[k].y, 1e-12) << "vertex " << k;
   }
}

// Three 10 x 10 squares with references 0, 1 and 2: lower left, lower right and upper left. Gaps
// of 10 separate them and the upper right corner of their 30 x 30 extent stays empty, so a query
// can miss them all.
ShapeMap squares()
{
   ShapeMap map("squares");
   map.addPolyShape(points({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), false, false);
   map.addPolyShape(points({{20, 0}, {30, 0}, {30, 10}, {20, 10}}), false, false);
   map.addPolyShape(points({{0, 20}, {10, 20}, {10, 30}, {0, 30}}), false, false);
   return map;
}

} // namespace

TEST(ConvertPointsToPolygons, PointBecomesAnticlockwiseOctagon)
{
   ShapeMap map("points");
   map.addPointShape(Point2f(10, 20), false);
   map.addPointShape(Point2f(30, 40), false);
   map.selectShapes(shapetest::ints({0}), false);
   ASSERT_EQ(map.shapeAt(0).selected, 1);
   EXPECT_TRUE(map.convertPointsToPolygons(2.0, false));
   const VemoShape& octagon = map.shapeAt(0);
   // A diagonal vertex lies 2 x sqrt(0.5), about 1.414, from the centre on each axis. The vertices
   // start due east at (12, 20) and turn anticlockwise in steps of 45 degrees.
   const double d = 2.0 * std::sqrt(0.5);
   expectVertices(octagon, {{12, 20},
                            {10 + d, 20 + d},
                            {10, 22},
                            {10 - d, 20 + d},
                            {8, 20},
                            {10 - d, 20 - d},
                            {10, 18},
                            {10 + d, 20 - d}});
   EXPECT_EQ(octagon.type, SHAPE_POLYGON | SHAPE_CCW);
   EXPECT_NEAR(octagon.centroid.x, 10, 1e-9);
   EXPECT_NEAR(octagon.centroid.y, 20, 1e-9);
   // A regular octagon of circumradius r has the area 2 x sqrt(2) x r x r, here about 11.31.
   EXPECT_NEAR(octagon.area, 8 * std::sqrt(2.0), 1e-9);
   EXPECT_EQ(octagon.selected, 1) << "a converted shape stays selected";
   EXPECT_EQ(map.refAt(0), 0);
   EXPECT_EQ(map.attributes.getRowCount(), 2);
   EXPECT_EQ(map.region.min, Point2f(8, 18));
   EXPECT_EQ(map.region.max, Point2f(32, 42));
   shapetest::checkInvariants(map, "after conversion");
}

TEST(ConvertPointsToPolygons, OctagonsTouchingTheOriginKeepTheExtent)
{
   ShapeMap map("points");
   map.addPointShape(Point2f(2, 2), false);
   map.addPointShape(Point2f(50, 50), false);
   // The point (2, 2) with radius 2 reaches exactly x = 0 and y = 0, so a region corner at the
   // origin has to count as a real extent and not as an unset one.
   map.convertPointsToPolygons(2.0, false);
   EXPECT_EQ(map.region.min, Point2f(0, 0));
   EXPECT_EQ(map.region.max, Point2f(52, 52));
   shapetest::checkInvariants(map, "after conversion");
}

TEST(ConvertPointsToPolygons, OnlyChosenPointsChange)
{
   ShapeMap map("mixed");
   map.addPointShape(Point2f(0, 0), false);
   map.addPointShape(Point2f(10, 10), false);
   map.addLineShape(Line(Point2f(0, 10), Point2f(10, 0)), false, false);
   // The second argument of the conversion limits it to rows whose selected flag is set. Shape 0
   // is a point but not selected, and shape 2 is selected but a line, so only shape 1 meets both
   // conditions.
   map.attributes.getRow(1).selected = true;
   map.attributes.getRow(2).selected = true;
   map.convertPointsToPolygons(1.0, true);
   EXPECT_EQ(map.shapeAt(0).type, SHAPE_POINT);
   EXPECT_EQ(map.shapeAt(1).type, SHAPE_POLYGON | SHAPE_CCW);
   EXPECT_EQ(map.shapeAt(2).type, SHAPE_LINE);
   shapetest::checkInvariants(map, "after selected conversion");

   ShapeMap lines("lines");
   lines.addLineShape(Line(Point2f(0, 0), Point2f(5, 5)), false, false);
   const Rect2f before = lines.region;
   const int rows = lines.rows;
   EXPECT_TRUE(lines.convertPointsToPolygons(1.0, false));
   EXPECT_EQ(lines.region.min, before.min);
   EXPECT_EQ(lines.region.max, before.max);
   EXPECT_EQ(lines.rows, rows);
   EXPECT_EQ(lines.shapeAt(0).type, SHAPE_LINE);
}

TEST(CopyShapeMap, ShapesKeepReferencesAndValuesFollowThem)
{
   ShapeMap source("source");
   source.addPointShape(Point2f(1, 1), false);
   source.addPointShape(Point2f(2, 2), false);
   source.addPointShape(Point2f(3, 3), false);
   source.addPointShape(Point2f(4, 4), false);
   // Removing reference 1 makes index and reference differ: indices 0, 1, 2 now hold references 0,
   // 2, 3. A copy that numbered its shapes afresh would show up as 0, 1, 2.
   source.removeShape(1, false);
   int c = source.attributes.insertColumn("Height");
   for (int r = 0; r < 3; r++) {
      source.attributes.setValue(r, c, 10.0f * (r + 1));
   }
   source.shapeAt(0).selected = 1;
   source.mapInfoHeader = std::make_unique<MapInfoHeader>();
   source.mapInfoHeader->coordSys = "CoordSys Earth Projection 1, 104";
   source.mapInfoHeader->bounds = "Bounds (1, 2) (3, 4)";
   source.mapInfoHeader->versionLine = "Version 450";

   ShapeMap target("target");
   // Flag 2 brings the shapes and flag 4 the attribute values, as the call with 4 alone further
   // down shows. The selected mark of shape 0 is not carried over.
   target.copy(source, 2 | 4);
   ASSERT_EQ(target.getShapeCount(), 3);
   std::vector<int> refs;
   for (int i = 0; i < 3; i++) {
      refs.push_back(target.refAt(i));
      EXPECT_EQ(target.shapeAt(i).centroid, source.shapeAt(i).centroid);
      EXPECT_EQ(target.shapeAt(i).selected, 0);
      EXPECT_EQ(target.attributes.getValue(i, target.attributes.getColumnIndex("Height")),
                10.0f * (i + 1));
   }
   EXPECT_EQ(refs, (std::vector<int>{0, 2, 3}));
   EXPECT_EQ(target.attributes.getRowKey(2), 3);
   ASSERT_TRUE(target.mapInfoHeader);
   EXPECT_EQ(str(target.mapInfoHeader->coordSys), "CoordSys Earth Projection 1, 104");
   EXPECT_EQ(str(target.mapInfoHeader->bounds), "Bounds (1, 2) (3, 4)");
   // The copied header takes coordSys and bounds from the source but reads Version 300, not the
   // source's 450.
   EXPECT_EQ(str(target.mapInfoHeader->versionLine), "Version 300");
   shapetest::checkInvariants(target, "after copy");

   // Values alone go only into rows the map already has.
   ShapeMap shorter("shorter");
   shorter.addPointShape(Point2f(0, 0), false);
   shorter.copy(source, 4);
   EXPECT_EQ(shorter.attributes.getRowCount(), 1);
   EXPECT_EQ(shorter.attributes.getValue(0, shorter.attributes.getColumnIndex("Height")), 10.0f);
}

TEST(MakePolyFromPointSelection, OutlineRunsThroughTheMidpointsOfOuterSides)
{
   struct Case
   {
      const char* what;
      std::vector<std::pair<int, int>> cells;
      std::vector<Point2f> outline;
   };
   // Cell (x, y) is centred on (x, y) at spacing 1, so its side midpoints lie 0.5 away. One cell
   // gives a diamond with diagonals of 1 and thus area 0.5. At the inner corner of the L the
   // outline cuts straight from (1, 0.5), above cell (1, 0), to (0.5, 1), right of cell (0, 1).
   const std::vector<Case> cases = {
       {"one cell", {{1, 1}}, {{0.5, 1}, {1, 0.5}, {1.5, 1}, {1, 1.5}}},
       {"two cells in a row",
        {{0, 0}, {1, 0}},
        {{-0.5, 0}, {0, -0.5}, {1, -0.5}, {1.5, 0}, {1, 0.5}, {0, 0.5}}},
       {"an L of three",
        {{0, 0}, {1, 0}, {0, 1}},
        {{-0.5, 0}, {0, -0.5}, {1, -0.5}, {1.5, 0}, {1, 0.5}, {0.5, 1}, {0, 1.5}, {-0.5, 1}}},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      StandInPointMap pm(4, 4, 1.0, Point2f(0, 0));
      for (auto [x, y] : c.cells) {
         pm.select({{x, y}});
      }
      ShapeMap map("cells");
      int ref = map.makePolyFromPointSelection(pm);
      ASSERT_EQ(ref, 0);
      ASSERT_EQ(map.getShapeCount(), 1);
      EXPECT_EQ(map.attributes.getRowCount(), 1);
      const VemoShape& poly = map.shapeAt(0);
      EXPECT_EQ(poly.type, SHAPE_POLYGON | SHAPE_CCW);
      expectVertices(poly, c.outline);
      if (c.cells.size() == 1) {
         EXPECT_DOUBLE_EQ(poly.area, 0.5);
      }
      shapetest::checkInvariants(map, "after outline");
   }
}

TEST(MakePolyFromPointSelection, SelectionsThatAreNotOneSolidGroupAddNothing)
{
   struct Case
   {
      const char* what;
      std::vector<std::pair<int, int>> cells;
   };
   const std::vector<Case> cases = {
       {"cells touching at a corner", {{0, 0}, {1, 1}}},
       {"two groups", {{0, 0}, {3, 3}}},
       {"ring round an unselected cell",
        {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}},
       {"nothing selected", {}},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      StandInPointMap pm(4, 4, 1.0, Point2f(0, 0));
      for (auto [x, y] : c.cells) {
         pm.select({{x, y}});
      }
      ShapeMap map("cells");
      map.addPointShape(Point2f(100, 100), false);
      map.addPointShape(Point2f(101, 101), false);
      const Rect2f region = map.region;
      EXPECT_EQ(map.makePolyFromPointSelection(pm), -1);
      EXPECT_EQ(map.getShapeCount(), 2);
      EXPECT_EQ(map.attributes.getRowCount(), 2);
      // nextShapeRef holds the last reference given out, 1 after two shapes, so a refused outline
      // must not use up reference 2.
      EXPECT_EQ(map.nextShapeRef, 1);
      // The grid is left as it was when the outline fails.
      EXPECT_EQ(map.region.min, region.min);
      EXPECT_EQ(map.region.max, region.max);
      shapetest::checkInvariants(map, "after refused outline");
   }
}

TEST(MakePolyFromPointSelection, OutlineInsideTheRegionKeepsTheGrid)
{
   // Spacing 2 from the origin (10, 10) centres cell (1, 1) on (12, 12) and cell (1, 2) on (12,
   // 14); the midpoints lie 1 away, as in (11, 12) and (12, 15).
   StandInPointMap pm(4, 4, 2.0, Point2f(10, 10));
   pm.select({{1, 1}, {1, 2}});
   ShapeMap map("cells");
   map.addPointShape(Point2f(0, 0), false);
   map.addPointShape(Point2f(40, 40), false);
   const int rows = map.rows;
   EXPECT_EQ(map.makePolyFromPointSelection(pm), 2);
   EXPECT_EQ(map.rows, rows);
   EXPECT_EQ(map.region.max, Point2f(40, 40));
   expectVertices(map.shapeAt(2), {{11, 12}, {12, 11}, {13, 12}, {13, 14}, {12, 15}, {11, 14}});
   shapetest::checkInvariants(map, "after outline");
}

TEST(GetOverlappingShapes, FindsShapesUnderEachKindOfShape)
{
   struct Case
   {
      const char* what;
      VemoShape shape;
      std::vector<int> expected;
   };
   // Builds a query shape that never enters a map, so its centroid, area and region are filled in
   // here. The list must not be empty, because bounds starts from its first vertex.
   auto poly = [](std::initializer_list<Point2f> vertices, bool open) {
      VemoShape shape(open ? SHAPE_POLY : SHAPE_POLYGON);
      for (const Point2f& v : vertices) {
         shape.push_back(v);
      }
      shape.setCentroidAreaPerim();
      Rect2f bounds(*vertices.begin(), *vertices.begin());
      for (const Point2f& v : vertices) {
         bounds = unionRect(bounds, Rect2f(v, v));
      }
      shape.region.min = bounds.min;
      shape.region.max = bounds.max;
      return shape;
   };
   // The small polygon in square 2 crosses none of its edges and has to be found by containment. A
   // closed shape of two vertices gives the same answer as the line between them.
   const std::vector<Case> cases = {
       {"point in a square", VemoShape(Point2f(25, 5)), {1}},
       {"point between squares", VemoShape(Point2f(15, 5)), {}},
       {"line across two squares", VemoShape(Line(Point2f(5, 5), Point2f(25, 5))), {0, 1}},
       {"polyline through all three", poly({{25, 5}, {5, 5}, {5, 25}}, true), {0, 1, 2}},
       {"polygon over two squares", poly({{5, 5}, {25, 5}, {25, 8}, {5, 8}}, false), {0, 1}},
       {"polygon inside one square", poly({{1, 21}, {2, 21}, {2, 22}}, false), {2}},
       {"polygon reaching past the region", poly({{25, 5}, {60, 5}, {60, 60}}, false), {1}},
       {"closed shape of two vertices", poly({{5, 5}, {25, 5}}, false), {0, 1}},
       {"shape outside the region", VemoShape(Point2f(500, 500)), {}},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      ShapeMap map = squares();
      pvector<int> out;
      map.getOverlappingShapes(c.shape, out);
      EXPECT_EQ(toStd(out), c.expected);
      EXPECT_EQ(map.getShapeCount(), 3);
      EXPECT_EQ(map.attributes.getRowCount(), 3);
      EXPECT_EQ(map.nextShapeRef, 2);
      shapetest::checkInvariants(map, "after overlap query");
   }
}
