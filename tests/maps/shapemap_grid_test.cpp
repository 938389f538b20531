/*
 * Checks the cell grid in which ShapeMap looks up shapes: its size, the cells and tags a shape
 * gets, and what the point, line, polygon and drawing queries answer from them. The scenes add
 * their shapes first and call commitShapes before querying, since the queries look in the cells.
 * Containment is also compared with an independent even-odd count over many sample points, which
 * tests the tags through their effect. A drawing pass has its own order of calls: setDrawingRegion
 * starts it, and advanceDrawingCursor is called until it returns false.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <vector>

#include "shapemap_test_helpers.h"

using namespace shapetest;

TEST(ShapeMapGrid, SideFollowsSquareRootOfShapeCountWithinLimits)
{
   struct Case
   {
      int shapes;
      int side;
   };
   // The side is the square root of the count rounded down and kept between 20 and 32768: 440
   // gives 20.98 and so 20, 441 is 21 x 21, and INT_MAX would give about 46340.
   const Case cases[] = {{0, 20}, {400, 20}, {440, 20}, {441, 21}, {10000, 100}, {INT_MAX, 32768}};
   for (const Case& c : cases) {
      EXPECT_EQ(ShapeMap::gridSide(c.shapes), c.side) << c.shapes;
   }
   for (int count : {0, 440, 441, 10000}) {
      ShapeMap map("m", 2);
      map.initGrid(count, Rect2f(Point2f(1, 1), Point2f(2, 2)));
      EXPECT_EQ(map.rows, ShapeMap::gridSide(count));
      EXPECT_EQ(map.cols, map.rows);
      EXPECT_EQ(map.pixelShapes.size(), static_cast<size_t>(map.rows) * map.cols);
   }
}

TEST(ShapeMapGrid, RegionOfMapWithoutShapesIsReplacedAndOtherwiseMerged)
{
   ShapeMap map("m", 2);
   // Corners at the origin do not make a region unset while the map has
   // shapes, and a map without shapes takes the given region whatever it had.
   map.region = Rect2f(Point2f(5, 5), Point2f(6, 6));
   map.initGrid(0, Rect2f(Point2f(0, 0), Point2f(2, 3)));
   EXPECT_EQ(map.region.min, Point2f(0, 0));
   EXPECT_EQ(map.region.max, Point2f(2, 3));
   // The tolerance is 1e-9 of the larger extent, here the height of 3.
   EXPECT_DOUBLE_EQ(map.tolerance, 3e-9);

   // A grid laid over the whole extent before the first shape arrives is
   // kept when that shape lies inside it: bulk loaders rely on it.
   const int rows = map.rows;
   map.addPointShape(Point2f(1, 1), false);
   EXPECT_EQ(map.region.min, Point2f(0, 0));
   EXPECT_EQ(map.region.max, Point2f(2, 3));
   EXPECT_EQ(map.rows, rows);
   map.initGrid(1, Rect2f(Point2f(4, 4), Point2f(5, 5)));
   EXPECT_EQ(map.region.min, Point2f(0, 0));
   EXPECT_EQ(map.region.max, Point2f(5, 5));

   // A loader's grid sized for all its shapes survives the first of them.
   ShapeMap loaded("l", 2);
   loaded.initGrid(900, Rect2f(Point2f(0, 0), Point2f(29, 29)));
   for (int i = 0; i < 900; i++) {
      // The points fill x and y from 0 to 29 and so never leave the region. If the first add
      // rebuilt the grid for a single shape, the side would drop from 30 to 20.
      loaded.addPointShape(Point2f(i % 30, i / 30), false);
   }
   EXPECT_EQ(loaded.rows, 30);
   EXPECT_EQ(loaded.cols, 30);

   // Corners at the origin do not make the region of a map with shapes unset.
   ShapeMap origin("o", 2);
   origin.addPointShape(Point2f(0, 0), false);
   origin.addPointShape(Point2f(2, 2), false);
   EXPECT_EQ(origin.region.min, Point2f(0, 0));
   EXPECT_EQ(origin.region.max, Point2f(2, 2));
}

TEST(ShapeMapGrid, PointToCellWithAndWithoutConstraint)
{
   ShapeMap map("m", 2);
   map.initGrid(0, Rect2f(Point2f(1, 1), Point2f(11, 11)));
   struct Case
   {
      Point2f p;
      bool constrain;
      int x, y;
   };
   // Cells are 0.5 wide here, 10 units over 20 cells. The far corner (11, 11) computes to cell 20,
   // which constraining pulls back to 19; x = 0 computes to -2 and is pulled to 0. Unconstrained
   // results still stop at the 16-bit limits, 32767 and -32768, so a huge coordinate does not wrap
   // round.
   const Case cases[] = {
       {{11, 11}, true, 19, 19}, {{11, 11}, false, 20, 20}, {{0, 5}, true, 0, 8},
       {{0, 5}, false, -2, 8},   {{1, 1}, true, 0, 0},      {{6, 1.4}, true, 10, 0},
       {{1e300, -1e300}, false, 32767, -32768},
   };
   for (const Case& c : cases) {
      PixelRef r = map.pointToCell(c.p, c.constrain, 1);
      EXPECT_EQ(r.x, c.x) << c.p.x << "," << c.p.y << " constrain " << c.constrain;
      EXPECT_EQ(r.y, c.y) << c.p.x << "," << c.p.y << " constrain " << c.constrain;
   }

   // Display spacing: the larger extent over 10 ln(shape count + 10).
   EXPECT_DOUBLE_EQ(map.getSpacing(), 10.0 / (10.0 * std::log(10.0)));

   // A region of zero width has no cell width to divide by; each x lands in column 0, constrained
   // or not.
   ShapeMap flat("flat", 2);
   flat.initGrid(0, Rect2f(Point2f(3, 0), Point2f(3, 10)));
   for (double x : {-5.0, 3.0, 100.0}) {
      EXPECT_EQ(flat.pointToCell(Point2f(x, 5), true, 1).x, 0);
      EXPECT_EQ(flat.pointToCell(Point2f(x, 5), false, 1).x, 0);
   }
}

namespace {

// A 20 x 20 grid of unit cells over (0,0)-(20,20), fixed by two corner
// points, with the given extra shapes committed in one go.
struct UnitGrid
{
   ShapeMap map{"grid", 2};
   // build is made from map, so map has to be declared first: members are initialised in the order
   // of their declaration.
   Builder build{map};
   UnitGrid()
   {
      build.add({Point2f(0, 0)});
      build.add({Point2f(20, 20)});
   }
   void commit() { map.commitShapes(); }
};

} // namespace

TEST(ShapeMapGrid, SquareOverFiveByFiveCellsTagsBorderSidesAndInterior)
{
   UnitGrid g;
   // The edges at 5.5 and 9.5 run through the middle of cells 5 and 9, so the square covers cells
   // 5 to 9 both ways: 25 in all, with 9 that no edge touches.
   int index = g.build.add({Point2f(5.5, 5.5), Point2f(9.5, 5.5), Point2f(9.5, 9.5), Point2f(5.5, 9.5)});
   g.commit();
   ASSERT_EQ(g.map.rows, 20);
   int ref = g.map.refAt(index);
   std::map<std::pair<int, int>, int> tags;
   for (auto& [cell, t] : cellsOf(g.map, ref)) {
      tags[cell] = t;
   }
   ASSERT_EQ(tags.size(), 25u);
   int border = 0, interior = 0;
   for (int x = 5; x <= 9; x++) {
      for (int y = 5; y <= 9; y++) {
         int expected = 0;
         // A border cell carries the side it stands on, and a corner two: (5, 5) gets SHAPE_L |
         // SHAPE_B. A cell with none of them lies inside.
         if (x == 5) expected |= SHAPE_L;
         if (x == 9) expected |= SHAPE_R;
         if (y == 5) expected |= SHAPE_B;
         if (y == 9) expected |= SHAPE_T;
         if (expected == 0) {
            expected = SHAPE_INTERNAL;
            interior++;
         } else {
            border++;
         }
         // A cell missing from tags would be created here with 0, which is never the expected
         // value, so it fails the check.
         EXPECT_EQ(tags[std::make_pair(x, y)], expected) << x << "," << y;
      }
   }
   EXPECT_EQ(border, 16);
   EXPECT_EQ(interior, 9);

   // An inner cell answers from its tag alone: its entry lists no edge.
   ShapeCell& inner = g.map.cellAt(7, 7);
   const ShapeRef& entry = inner[static_cast<size_t>(inner.find_index(ShapeRef(ref)))];
   EXPECT_EQ(entry.segments.size(), 0u);
   EXPECT_EQ(g.map.pointInPolygonCell(Point2f(7.5, 7.5), entry), index);
   EXPECT_EQ(g.map.shapeAt(index).region.min, Point2f(5.5, 5.5));
   EXPECT_EQ(g.map.shapeAt(index).region.max, Point2f(9.5, 9.5));
}

TEST(ShapeMapGrid, SmallPolygonAndDegenerateShapes)
{
   UnitGrid g;
   // The triangle fits into cell (3, 3): that one cell gets all four side bits and lists all three
   // edges.
   int tri = g.build.add({Point2f(3.1, 3.1), Point2f(3.9, 3.2), Point2f(3.5, 3.8)});
   int single = g.build.add({Point2f(7.5, 7.5)});
   int line = g.build.add({Point2f(1.5, 10.5), Point2f(4.5, 10.5)});
   g.commit();
   auto cells = cellsOf(g.map, g.map.refAt(tri));
   ASSERT_EQ(cells.size(), 1u);
   EXPECT_EQ(cells[0].second, 0x0f);
   ShapeCell& cell = g.map.cellAt(3, 3);
   EXPECT_EQ(cell[0].segments.size(), 3u);

   auto points = cellsOf(g.map, g.map.refAt(single));
   ASSERT_EQ(points.size(), 1u);
   EXPECT_EQ(points[0].second, SHAPE_CENTRE);
   EXPECT_EQ(cellsOf(g.map, g.map.refAt(line)).size(), 4u);

   // A polyline of one vertex enters nothing and keeps its region; so does a
   // closed shape of fewer than three vertices.
   int onePoint = g.map.addShapeCopy(VemoShape(SHAPE_POLY), -1);
   int twoPoint = g.map.nextShapeRef + 1;
   VemoShape thin(SHAPE_POLYGON);
   thin.push_back(Point2f(12, 12));
   thin.push_back(Point2f(13, 13));
   // The region is set by hand so that the last check can tell whether adding the shape left it
   // alone.
   thin.region = Line(Point2f(12, 12), Point2f(13, 13));
   ASSERT_EQ(g.map.addShapeCopy(thin, twoPoint), twoPoint);
   EXPECT_TRUE(cellsOf(g.map, onePoint).empty());
   EXPECT_TRUE(cellsOf(g.map, twoPoint).empty());
   EXPECT_EQ(g.map.shapes.find(twoPoint).region.max, Point2f(13, 13));
}

namespace {

// Counts the edges that cross the horizontal ray to the right of p; an odd count means inside. j
// starts at the last vertex, so the closing edge is included. In the L ring of the cases below,
// (5, 20) has just the edge at x = 12 to its right and is inside, while (20, 20) has none and is
// outside.
bool evenOddInside(const std::vector<Point2f>& ring, const Point2f& p)
{
   bool inside = false;
   size_t n = ring.size();
   for (size_t i = 0, j = n - 1; i < n; j = i++) {
      const Point2f& a = ring[i];
      const Point2f& b = ring[j];
      // Using > at both ends counts a vertex level with p just once where the outline passes
      // through it. It also leaves out horizontal edges, so the division below has no zero
      // divisor.
      if ((a.y > p.y) != (b.y > p.y)) {
         double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
         if (x > p.x) {
            inside = !inside;
         }
      }
   }
   return inside;
}

// Takes the smallest distance to a side, with the modulo closing the ring. The test uses it to
// skip samples that lie on an edge, where inside and outside are a matter of convention.
double distanceToRing(const std::vector<Point2f>& ring, const Point2f& p)
{
   double best = 1e300;
   for (size_t i = 0; i < ring.size(); i++) {
      best = std::min(best, pointLineDistance(p, Line(ring[i], ring[(i + 1) % ring.size()])));
   }
   return best;
}

} // namespace

TEST(ShapeMapGrid, PolygonsContainingAgreesWithBruteForceEvenOdd)
{
   struct Case
   {
      const char* name;
      std::vector<Point2f> ring;
      // Marks a ring that must leave at least one cell tagged SHAPE_UNTRACED, so that queries on
      // such cells are really exercised.
      bool expectUntraced;
   };
   // Two corner points fix a 40 x 40 region, so cells are 2 units wide and narrow parts fit inside
   // one of them, such as the mouth of the C between y = 20.5 and 21.
   const std::vector<Case> cases = {
       {"convex", {{4, 2}, {30, 3}, {37, 18}, {28, 36}, {6, 30}, {2, 14}}, false},
       {"L", {{2, 2}, {38, 2}, {38, 12}, {12, 12}, {12, 38}, {2, 38}}, false},
       {"U", {{2, 2}, {38, 2}, {38, 38}, {28, 38}, {28, 12}, {12, 12}, {12, 38}, {2, 38}}, false},
       {"clockwise U", {{2, 38}, {12, 38}, {12, 12}, {28, 12}, {28, 38}, {38, 38}, {38, 2}, {2, 2}}, false},
       {"diagonal sliver", {{1, 1}, {39, 37}, {39, 39}, {37.5, 38.5}}, true},
       {"steps with vertices at sample heights",
        {{2, 4}, {20, 4}, {20, 10}, {30, 10}, {30, 20}, {36, 26}, {30, 32}, {20, 26}, {10, 32}, {6, 20}},
        false},
       {"narrow-mouthed C", {{2, 2}, {38, 2}, {38, 38}, {2, 38}, {2, 21}, {30, 21}, {30, 10}, {3, 10},
                              {3, 20.5}, {2, 20.5}}, false},
   };
   int compared = 0;
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ShapeMap map("m", 2);
      Builder build{map};
      build.add({Point2f(0, 0)});
      build.add({Point2f(40, 40)});
      int index = build.add(c.ring);
      map.commitShapes();
      ASSERT_EQ(map.rows, 20);
      bool untraced = false;
      for (auto& [cell, tags] : cellsOf(map, map.refAt(index))) {
         untraced = untraced || tags == SHAPE_UNTRACED;
      }
      if (c.expectUntraced) {
         EXPECT_TRUE(untraced) << "the fixture should leave untraced border cells";
      }
      int mismatches = 0;
      // Samples run from 0.25 to 39.75 in steps of 0.25, which makes 159 x 159 = 25281 for each
      // ring, and they meet vertex heights such as y = 10 exactly.
      for (int i = 1; i < 160; i++) {
         for (int j = 1; j < 160; j++) {
            Point2f p(i * 0.25, j * 0.25);
            if (distanceToRing(c.ring, p) < 1e-9) {
               continue;
            }
            pvector<int> out;
            map.getPolygonsContaining(p, out);
            // Just this index may come back, and once: a repeated entry or one of the corner
            // points counts as a mismatch.
            bool found = out.size() == 1 && out[0] == index;
            // The increment sits behind the &&, so it counts each mismatch while only the first
            // five are printed.
            if (found != evenOddInside(c.ring, p) && mismatches++ < 5) {
               ADD_FAILURE() << "at " << p.x << "," << p.y << " grid says " << found;
            }
            compared++;
         }
      }
      EXPECT_EQ(mismatches, 0);
   }
   EXPECT_GE(compared, 10000);
}

TEST(ShapeMapGrid, PointQueriesOnSmallScene)
{
   UnitGrid g;
   int square = g.build.add({Point2f(2, 2), Point2f(8, 2), Point2f(8, 8), Point2f(2, 8)});
   int over = g.build.add({Point2f(5, 5), Point2f(12, 5), Point2f(12, 12), Point2f(5, 12)});
   int line = g.build.add({Point2f(14.2, 14.2), Point2f(18.8, 14.4)});
   int poly = g.build.add({Point2f(14.1, 17.5), Point2f(16.5, 17.1), Point2f(18.9, 17.9)}, true);
   int dot = g.build.add({Point2f(14.9, 15.9)});
   ShapeMap& map = g.map;
   map.commitShapes();

   // Before the display index ranks the rows nothing is picked.
   map.attributes.getRow(square).displayRank = -1;
   map.attributes.getRow(over).displayRank = -1;
   EXPECT_EQ(map.polygonAtPoint(Point2f(6, 6)), -1);
   // Both polygons contain (6, 6); the higher displayRank wins, 4 against 3 and then 5 against 4.
   map.attributes.getRow(square).displayRank = 4;
   map.attributes.getRow(over).displayRank = 3;
   EXPECT_EQ(map.polygonAtPoint(Point2f(6, 6)), square);
   map.attributes.getRow(over).displayRank = 5;
   EXPECT_EQ(map.polygonAtPoint(Point2f(6, 6)), over);

   pvector<int> out;
   map.getPolygonsContaining(Point2f(6.3, 6.7), out);
   EXPECT_EQ(toStd(out), (std::vector<int>{square, over}));

   // The nearest line of the point's cell, however far; none among polygons.
   EXPECT_EQ(map.getClosestLine(Point2f(14.5, 14.9)), line);
   EXPECT_EQ(map.getClosestLine(Point2f(16.4, 17.4)), poly);
   EXPECT_EQ(map.getClosestLine(Point2f(14.5, 15.5)), dot);
   EXPECT_EQ(map.getClosestLine(Point2f(6.5, 6.5)), -1);

   EXPECT_EQ(map.getClosestVertex(Point2f(2.3, 2.4)), Point2f(2, 2));
   EXPECT_EQ(map.getClosestVertex(Point2f(18.5, 14.5)), Point2f(18.8, 14.4));
   EXPECT_EQ(map.getClosestVertex(Point2f(30, 30)), Point2f(0, 0));

   // Values: the reference column by default, the displayed column's
   // value otherwise, -2 on the region's border.
   map.displayedAttribute = -1;
   EXPECT_DOUBLE_EQ(map.valueAtPoint(Point2f(14.5, 14.4)), map.refAt(line));
   int column = map.attributes.insertColumn("depth");
   map.attributes.setValue(line, column, 2.5f);
   map.setDisplayedAttribute(column);
   EXPECT_DOUBLE_EQ(map.valueAtPoint(Point2f(14.5, 14.4)), 2.5);
   map.attributes.getRow(over).displayRank = 5;
   // The polygon over covers (10, 10) but was given no depth, so the result is -1.
   EXPECT_DOUBLE_EQ(map.valueAtPoint(Point2f(10, 10)), -1.0);
   EXPECT_DOUBLE_EQ(map.valueAtPoint(Point2f(0, 10)), -2.0);
   // This point is inside the region, but its cell holds no shape, which gives -2 as well.
   EXPECT_DOUBLE_EQ(map.valueAtPoint(Point2f(10.5, 18.5)), -2.0);
   // A map that displays no column (a file may say so) has no value to
   // give for the shape under the point, and no column to read it from.
   map.setDisplayedAttribute(-2);
   EXPECT_DOUBLE_EQ(map.valueAtPoint(Point2f(14.5, 14.4)), -1.0);
   EXPECT_DOUBLE_EQ(map.valueAtPoint(Point2f(0, 10)), -2.0);
}

TEST(ShapeMapGrid, LineAndShapeQueries)
{
   UnitGrid g;
   int square = g.build.add({Point2f(2, 2), Point2f(8, 2), Point2f(8, 8), Point2f(2, 8)});
   int dot = g.build.add({Point2f(4.5, 4.5)});
   int crossing = g.build.add({Point2f(1, 15), Point2f(10, 15)});
   int poly = g.build.add({Point2f(5, 10), Point2f(5, 16), Point2f(9, 19)}, true);
   int inner = g.build.add({Point2f(3, 3), Point2f(4, 3), Point2f(4, 4), Point2f(3, 4)});
   ShapeMap& map = g.map;
   map.commitShapes();

   // A line ending inside the square without crossing its edges finds it
   // through its end point; the point inside is never reported.
   pvector<int> out;
   map.getShapesTouchingLine(Line(Point2f(4, 5), Point2f(6, 6)), out, -1, 0.0);
   EXPECT_EQ(toStd(out), (std::vector<int>{square}));
   (void)dot;

   // Both edges of the polyline are tested: the first crosses the line at
   // y = 15, and a line across its second edge finds it too.
   out.clear();
   EXPECT_EQ(map.getShapeConnections(map.refAt(poly), out, 0.0), 1);
   EXPECT_EQ(toStd(out), (std::vector<int>{crossing}));
   out.clear();
   // The second edge, from (5, 16) to (9, 19), is at y = 18.5 where x is about 8.33, inside the
   // span 6 to 9.
   map.getShapesTouchingLine(Line(Point2f(6, 18.5), Point2f(9, 18.5)), out, -1, 0.0);
   EXPECT_EQ(toStd(out), (std::vector<int>{poly}));

   out.clear();
   map.getPolygonOverlaps(map.refAt(square), out, 0.0);
   // The polygon itself is left out; shapes wholly inside it count as overlaps, points too.
   EXPECT_EQ(toStd(out), (std::vector<int>{dot, inner}));
   out.clear();
   EXPECT_THROW(map.getPolygonOverlaps(map.refAt(crossing), out, 0.0), pstring);
   EXPECT_EQ(out.size(), 0u);
}

TEST(ShapeMapGrid, DrawingPassDeliversEachVisibleShapeOnceInRankOrder)
{
   UnitGrid g;
   int big = g.build.add({Point2f(1, 1), Point2f(15, 1), Point2f(15, 15), Point2f(1, 15)});
   int line = g.build.add({Point2f(3, 17), Point2f(18, 17)});
   ShapeMap& map = g.map;
   map.commitShapes();
   // The big polygon covers many cells of the view and still comes once.
   std::vector<const VemoShape*> drawn;
   bool atEnd = false;
   map.setDrawingRegion(Rect2f(Point2f(0, 0), Point2f(20, 20)));
   while (map.advanceDrawingCursor(atEnd)) {
      drawn.push_back(&map.currentDrawingShape());
   }
   EXPECT_TRUE(atEnd);
   EXPECT_EQ(drawn.size(), 4u);
   EXPECT_EQ(std::count(drawn.begin(), drawn.end(), &map.shapeAt(big)), 1);
   atEnd = false;
   EXPECT_FALSE(map.advanceDrawingCursor(atEnd));
   EXPECT_TRUE(atEnd);

   // Ranks follow the reference column: drawn in ascending rank.
   std::vector<int> ranks;
   // Setting the region starts a fresh pass. The cursor hands out a shape and not its index, so
   // the row is found by comparing addresses.
   map.setDrawingRegion(Rect2f(Point2f(0, 0), Point2f(20, 20)));
   while (map.advanceDrawingCursor(atEnd)) {
      VemoShape& s = map.currentDrawingShape();
      for (int i = 0; i < map.getShapeCount(); i++) {
         if (&map.shapeAt(i) == &s) {
            ranks.push_back(map.attributes.getRow(i).displayRank);
         }
      }
   }
   EXPECT_TRUE(std::is_sorted(ranks.begin(), ranks.end()));

   // Shapes of hidden layers are left out; a view over the line's cells
   // alone delivers the line once.
   map.attributes.getRow(big).layerMask = 2;
   std::vector<const VemoShape*> seen;
   map.setDrawingRegion(Rect2f(Point2f(0, 0), Point2f(20, 20)));
   while (map.advanceDrawingCursor(atEnd)) {
      seen.push_back(&map.currentDrawingShape());
   }
   EXPECT_EQ(seen.size(), 3u);
   for (const VemoShape* s : seen) {
      EXPECT_NE(s, &map.shapeAt(big));
   }
   seen.clear();
   // The view takes in y from 16.5 to 17.5: the big polygon ends at 15 and the corner points lie
   // outside.
   map.setDrawingRegion(Rect2f(Point2f(2, 16.5), Point2f(19, 17.5)));
   while (map.advanceDrawingCursor(atEnd)) {
      seen.push_back(&map.currentDrawingShape());
   }
   ASSERT_EQ(seen.size(), 1u);
   EXPECT_EQ(seen[0], &map.shapeAt(line));

   // While the display is being rebuilt no pass runs.
   map.displayInvalid = 1;
   // atEnd starts false and must stay so: a caller can then tell a pass that did not run from one
   // that is finished.
   bool untouched = false;
   EXPECT_FALSE(map.advanceDrawingCursor(untouched));
   EXPECT_FALSE(untouched);
}

TEST(ShapeMapGrid, EdgeCrossingsOfOutlineWithRectangle)
{
   VemoShape inside(SHAPE_POLYGON);
   for (Point2f p : {Point2f(1, 1), Point2f(2, 1), Point2f(2, 2)}) {
      inside.push_back(p);
   }
   Rect2f rect(Point2f(0, 0), Point2f(4, 4));
   EXPECT_EQ(inside.getEdgeCrossings(rect).size(), 0u);

   VemoShape outside(SHAPE_POLYGON);
   for (Point2f p : {Point2f(10, 10), Point2f(12, 10), Point2f(12, 12)}) {
      outside.push_back(p);
   }
   // An outline wholly inside gives an empty list. One wholly outside gives a single record with
   // side -1, so the two cases can be told apart.
   pqvector<VemoEdgeU> none = outside.getEdgeCrossings(rect);
   ASSERT_EQ(none.size(), 1u);
   EXPECT_EQ(none[0].side, -1);
   EXPECT_EQ(none[0].position, 0.0);
   EXPECT_EQ(none[0].pointIndex, -1);
   EXPECT_EQ(none[0].entering, 0);

   VemoShape through(SHAPE_POLY);
   for (Point2f p : {Point2f(2, -2), Point2f(2, 2), Point2f(6, 2)}) {
      through.push_back(p);
   }
   pqvector<VemoEdgeU> both = through.getEdgeCrossings(rect);
   // The first edge enters through the bottom, side 0, at x = 2, which is 2 / 4 = 0.5 along it;
   // the second leaves through the right, side 1, at y = 2, again 0.5. In both, pointIndex is the
   // vertex outside the rectangle: 0 on the way in, 2 on the way out.
   ASSERT_EQ(both.size(), 2u);
   EXPECT_EQ(both[0].side, 0);
   EXPECT_DOUBLE_EQ(both[0].position, 0.5);
   EXPECT_EQ(both[0].pointIndex, 0);
   EXPECT_EQ(both[0].entering, 1);
   EXPECT_EQ(both[1].side, 1);
   EXPECT_DOUBLE_EQ(both[1].position, 0.5);
   EXPECT_EQ(both[1].pointIndex, 2);
   EXPECT_EQ(both[1].entering, 0);
}

// Nothing has been added and initGrid never ran, so there are no cells to look in. Each query has
// to cope with that and give its own empty answer: -1 for an index, -2 for a value, (0, 0) for a
// vertex or bounds.
TEST(ShapeMapGrid, MapWithoutGridAnswersEverythingWithNothing)
{
   ShapeMap map("empty", 2);
   Point2f p(1, 1);
   pvector<int> out;
   EXPECT_EQ(map.polygonAtPoint(p), -1);
   map.getPolygonsContaining(p, out);
   EXPECT_EQ(map.getClosestLine(p), -1);
   EXPECT_EQ(map.valueAtPoint(p), -2.0);
   EXPECT_EQ(map.getClosestVertex(p), Point2f(0, 0));
   map.getShapesTouchingLine(Line(Point2f(0, 0), Point2f(3, 3)), out, -1, 0.0);
   EXPECT_EQ(map.getShapesWithinRadius(p, 10.0, out), 0);
   EXPECT_EQ(out.size(), 0u);
   bool atEnd = false;
   map.setDrawingRegion(Rect2f(Point2f(-5, -5), Point2f(5, 5)));
   EXPECT_FALSE(map.advanceDrawingCursor(atEnd));
   // Unlike the invalid display in the drawing test, a map without cells counts as a finished
   // pass.
   EXPECT_TRUE(atEnd);
   EXPECT_FALSE(map.selectRegion(Rect2f(Point2f(-5, -5), Point2f(5, 5)), false));
   EXPECT_FALSE(map.selectRegion(Rect2f(p, p), true));
   map.removeFromGrid(0);
   EXPECT_EQ(map.getSelectionBounds().max, Point2f(0, 0));
   EXPECT_FALSE(map.nextLinkLine());
   EXPECT_FALSE(map.nextUnlinkPoint());
}
