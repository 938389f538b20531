/*
 * Checks maps and single shapes as data: initial values, geometry, copies that share nothing,
 * emptying and refilling, and a polygon with very many vertices. Changes go in through the map or
 * the shape, and the tests then compare what has to stay in step with them, such as attribute
 * rows, selection, reference counter and cell grid. Removing all shapes also puts the reference
 * counter back to its initial -1, so a refilled map numbers its shapes from 0 again.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "shapemap_test_helpers.h"
#include "tests/support/selfassign.h"

using namespace shapetest;

TEST(ShapeMapModel, NewMapHasItsInitialValues)
{
   ShapeMap map("layer", 8);
   EXPECT_EQ(str(map.name), "layer");
   EXPECT_EQ(map.mapType, 8);
   EXPECT_EQ(map.hasGraph, 0);
   EXPECT_EQ(map.nextObjectRef, -1);
   EXPECT_EQ(map.nextShapeRef, -1);
   EXPECT_EQ(map.rows, 0);
   EXPECT_EQ(map.cols, 0);
   EXPECT_TRUE(map.region.min.atZero() && map.region.max.atZero());
   EXPECT_FALSE(map.hasGrid());
   EXPECT_EQ(map.displayedAttribute, -1);
   EXPECT_EQ(map.displayParams.blue, 0.0f);
   EXPECT_EQ(map.displayParams.red, 1.0f);
   EXPECT_EQ(map.showLines, 1);
   EXPECT_EQ(map.showFill, 1);
   EXPECT_EQ(map.showCentroids, 0);
   EXPECT_EQ(map.show, 1);
   EXPECT_EQ(map.editable, 0);
   EXPECT_EQ(map.selection.current(), -1);
   EXPECT_EQ(map.mapInfoHeader, nullptr);
   EXPECT_EQ(map.linkCursor, -1);
   EXPECT_EQ(map.unlinkCursor, -1);
   // The attribute table takes its name from the map.
   EXPECT_EQ(str(map.attributes.name), "layer");
}

TEST(ShapeMapModel, CentroidAreaAndPerimeterOfRings)
{
   struct Case
   {
      const char* name;
      std::vector<Point2f> ring;
      unsigned char type;
      double area, perimeter, cx, cy;
      bool ccw;
   };
   const double r2 = std::sqrt(2.0);
   // The legs are 1 and the long side is the root of 2, so the area is 1 * 1 / 2 = 0.5 and the
   // closed perimeter 2 + r2. The open polyline leaves out the closing edge of length 1 from its
   // perimeter, yet gets the area and centroid of the closed ring. Reversing the order changes the
   // direction flag but never the sign of the area.
   const std::vector<Case> cases = {
       {"anticlockwise triangle", {{0, 0}, {1, 0}, {0, 1}}, SHAPE_POLYGON, 0.5, 2 + r2, 1.0 / 3, 1.0 / 3, true},
       {"clockwise triangle", {{0, 1}, {1, 0}, {0, 0}}, SHAPE_POLYGON, 0.5, 2 + r2, 1.0 / 3, 1.0 / 3, false},
       {"open polyline", {{0, 0}, {1, 0}, {0, 1}}, SHAPE_POLY, 0.5, 1 + r2, 1.0 / 3, 1.0 / 3, true},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      VemoShape shape(c.type);
      for (const Point2f& p : c.ring) {
         shape.push_back(p);
      }
      shape.setCentroidAreaPerim();
      EXPECT_DOUBLE_EQ(shape.area, c.area);
      EXPECT_DOUBLE_EQ(shape.perimeter, c.perimeter);
      EXPECT_NEAR(shape.centroid.x, c.cx, 1e-15);
      EXPECT_NEAR(shape.centroid.y, c.cy, 1e-15);
      EXPECT_EQ((shape.type & SHAPE_CCW) != 0, c.ccw);
      // The direction flag shares the type field with the kind of shape, so code that compares
      // kinds has to mask it off once the centroid has been set.
      EXPECT_EQ(shape.type & 0x7f, c.type);
   }

   // Three points on one diagonal enclose nothing. Zero area counts as anticlockwise, and the
   // centroid becomes NaN, so it can't be used as a position for such a ring.
   VemoShape flat(SHAPE_POLYGON);
   for (Point2f p : {Point2f(0, 0), Point2f(1, 1), Point2f(2, 2)}) {
      flat.push_back(p);
   }
   flat.setCentroidAreaPerim();
   EXPECT_EQ(flat.area, 0.0);
   EXPECT_TRUE(flat.type & SHAPE_CCW);
   EXPECT_TRUE(std::isnan(flat.centroid.x));

   // A line keeps no vertices; its centroid is the midpoint, ((2 + 0) / 2, (1 + 5) / 2) = (1, 3),
   // and its perimeter is its length, the root of 2 * 2 + 4 * 4 = 20.
   VemoShape line(Line(Point2f(2, 1), Point2f(0, 5)));
   EXPECT_EQ(line.type, SHAPE_LINE);
   EXPECT_EQ(line.centroid, Point2f(1, 3));
   EXPECT_DOUBLE_EQ(line.perimeter, std::sqrt(20.0));
   EXPECT_EQ(line.area, 0.0);
   EXPECT_EQ(line.vertexCount(), 0);

   VemoShape point(Point2f(4, 5));
   EXPECT_EQ(point.type, SHAPE_POINT);
   EXPECT_EQ(point.region.min, Point2f(4, 5));
   EXPECT_EQ(point.region.max, Point2f(4, 5));
   EXPECT_EQ(point.perimeter, 0.0);
}

TEST(ShapeMapModel, ShapeCopiesOwnTheirVertices)
{
   VemoShape a(SHAPE_POLYGON);
   a.push_back(Point2f(1, 1));
   a.push_back(Point2f(2, 1));
   a.push_back(Point2f(2, 2));
   a.selected = 1;
   VemoShape b(a);
   b[0] = Point2f(9, 9);
   EXPECT_EQ(a[0], Point2f(1, 1));
   EXPECT_EQ(b.selected, 1);
   VemoShape c;
   c = a;
   // Self-assignment must keep the three vertices; releasing the old storage before copying from
   // it would lose them.
   assignToItself(c);
   EXPECT_EQ(c.vertexCount(), 3);
   EXPECT_EQ(c.type, SHAPE_POLYGON);
   // The copy constructor was tested by writing to the copy; here the source changes after the
   // assignment and the copy must not follow.
   a[1] = Point2f(7, 7);
   EXPECT_EQ(c[1], Point2f(2, 1));
}

TEST(ShapeMapModel, MapCopyIsDeep)
{
   ShapeMap source("src", 2);
   source.addLineShape(Line(Point2f(0, 0), Point2f(4, 4)), false, false);
   source.addPointShape(Point2f(1, 3), false);
   source.mapInfoHeader = std::make_unique<MapInfoHeader>();
   source.links.push_back(OrderedIntPair(0, 1));
   ShapeMap copy(source);
   ASSERT_EQ(copy.getShapeCount(), 2);
   ASSERT_NE(copy.mapInfoHeader, nullptr);
   EXPECT_NE(copy.mapInfoHeader.get(), source.mapInfoHeader.get());
   // This has to come before the removal, which leaves the copy with a single shape and makes
   // index 1 invalid.
   copy.shapeAt(1).centroid = Point2f(8, 8);
   // removeShape takes a reference, not an index, hence the refAt call.
   copy.removeShape(copy.refAt(0), false);
   copy.links.clear();
   EXPECT_EQ(source.getShapeCount(), 2);
   EXPECT_EQ(source.shapeAt(1).centroid, Point2f(1, 3));
   EXPECT_EQ(source.attributes.getRowCount(), 2);
   EXPECT_EQ(source.links.size(), 1u);
   // Removing shape 0 from the copy must not take it out of the cells of the source's grid.
   EXPECT_EQ(cellsOf(source, 0).size() > 0, true);
}

TEST(ShapeMapModel, RemoveAllShapesEmptiesMapAndRestartsReferences)
{
   ShapeMap map("m", 2);
   EXPECT_EQ(map.addPointShape(Point2f(1, 1), false), 0);
   map.addPointShape(Point2f(3, 4), false);
   map.attributes.insertColumn("value");
   map.selectShapes(ints({0, 1}), false);
   ASSERT_TRUE(map.hasSelection);
   map.removeAllShapes();
   EXPECT_EQ(map.getShapeCount(), 0);
   EXPECT_EQ(map.attributes.getRowCount(), 0);
   // The columns go along with the rows, so attributes inserted before have to be inserted again
   // after refilling.
   EXPECT_EQ(map.attributes.getColumnCount(), 0);
   EXPECT_EQ(map.nextShapeRef, -1);
   EXPECT_EQ(map.rows, 0);
   EXPECT_EQ(map.cols, 0);
   EXPECT_FALSE(map.hasSelection);
   EXPECT_EQ(map.selection.size(), 0u);
   EXPECT_TRUE(map.region.min.atZero() && map.region.max.atZero());
   EXPECT_EQ(map.addPointShape(Point2f(5, 5), false), 0);
   checkInvariants(map, "after refilling");
}

// Emptying a map must not leave its table displaying a column it no longer
// has: selecting a later shape would read that column's values.
TEST(ShapeMapModel, EmptiedTableDisplaysNoFormerColumn)
{
   ShapeMap map("m", 2);
   map.addPointShape(Point2f(1, 1), false);
   map.attributes.insertColumn("a");
   map.attributes.insertColumn("b");
   map.setDisplayedAttribute(1);
   ASSERT_EQ(map.attributes.getDisplayColumn(), 1);
   map.removeAllShapes();
   // The table marks the lack of a displayed column with -2, which the map reports as -1.
   EXPECT_EQ(map.attributes.getDisplayColumn(), -2);
   EXPECT_EQ(map.getDisplayedAttribute(), -1);

   map.addPointShape(Point2f(5, 5), false);
   EXPECT_TRUE(map.selectShapes(ints({0}), false));
   EXPECT_EQ(map.attributes.selectionCount, 1);
   // The row is counted as selected, but without a displayed column it adds nothing to the total.
   EXPECT_EQ(map.attributes.selectionTotal, 0.0);
   checkInvariants(map, "selected after emptying");
}

TEST(ShapeMapModel, ClearSelectionAlwaysSucceeds)
{
   ShapeMap map("m", 2);
   map.addPointShape(Point2f(1, 1), false);
   map.addPointShape(Point2f(2, 2), false);
   // With nothing selected the call still returns true, so its result doesn't tell whether there
   // was a selection to clear.
   EXPECT_TRUE(map.clearSelection());
   EXPECT_FALSE(map.hasSelection);
   map.selectShapes(ints({1}), false);
   EXPECT_EQ(map.attributes.selectionCount, 1);
   EXPECT_TRUE(map.clearSelection());
   EXPECT_EQ(map.attributes.selectionCount, 0);
   EXPECT_EQ(map.shapeAt(1).selected, 0);
   EXPECT_EQ(map.selection.size(), 0u);
   EXPECT_FALSE(map.hasSelection);
}

TEST(ShapeMapModel, ShapesWithManyVerticesArePixelatedAndQueried)
{
   // More vertices than a 16-bit edge number can hold.
   const int n = 40000;
   std::vector<Point2f> ring;
   for (int i = 0; i < n; i++) {
      double a = 2.0 * M_PI * i / n;
      ring.push_back(Point2f(50 + 40 * std::cos(a), 50 + 40 * std::sin(a)));
   }
   ShapeMap map("big", 2);
   Builder build{map};
   // The two corner points stretch the region beyond the ring, which spans 10 to 90 on both axes.
   build.add({Point2f(0, 0)});
   build.add({Point2f(100, 100)});
   int index = build.add(ring);
   map.commitShapes();
   // Find the highest edge number of the ring stored in any cell. Edge 39999 closes the ring from
   // the last vertex to the first; held in a signed 16-bit number it would turn into -25537 and
   // never show up as the maximum.
   int maxEdge = -1;
   for (int x = 0; x < map.cols; x++) {
      for (int y = 0; y < map.rows; y++) {
         ShapeCell& cell = map.cellAt(x, y);
         int64_t at = cell.find_index(ShapeRef(map.refAt(index)));
         if (at != -1) {
            const ShapeRef& e = cell[static_cast<size_t>(at)];
            for (size_t k = 0; k < e.segments.size(); k++) {
               maxEdge = std::max(maxEdge, e.segments[k]);
            }
         }
      }
   }
   EXPECT_EQ(maxEdge, n - 1);
   pvector<int> out;
   // The radius is 40, so 39.9 from the centre is inside and 40.1 is outside. Vertex 0, at angle
   // 0, is (90, 50), the nearest to the last query point.
   map.getPolygonsContaining(Point2f(50 + 39.9, 50), out);
   EXPECT_EQ(toStd(out), std::vector<int>{index});
   out.clear();
   map.getPolygonsContaining(Point2f(50 + 40.1, 50.0001), out);
   EXPECT_EQ(out.size(), 0u);
   EXPECT_EQ(map.getClosestVertex(Point2f(50 + 40.05, 50.0)), Point2f(90, 50));
}
