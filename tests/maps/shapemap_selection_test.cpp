/*
 * Checks selecting shapes by rectangle, click, key and index, searching by radius, and what
 * depends on a selection: its bounds, layers made from it and the row count in the attribute
 * table. Most tests build the same scene and compare map.selection, which lists shape indices in
 * ascending order, with the expected shapes. The final bool of the select calls chooses between
 * adding to the earlier selection and replacing it. A last test covers the displayed attribute,
 * whose ranks also settle which of two overlapping polygons a click picks.
 */
#include <gtest/gtest.h>

#include "shapemap_test_helpers.h"

using namespace shapetest;

namespace {

// Shapes over (0,0)-(20,20), a grid of unit cells; the display index is
// built over the reference column, so later shapes rank higher.
struct Scene
{
   ShapeMap map{"scene", 2};
   // Indices returned by the builder. The two corner points take 0 and 1, so these run from 2 for
   // lowPolygon to 7 for pointB; some tests use the plain numbers.
   int lowPolygon, highPolygon, line, polyline, pointA, pointB;
   Scene()
   {
      Builder build{map};
      build.add({Point2f(0, 0)});
      build.add({Point2f(20, 20)});
      lowPolygon = build.add({Point2f(2, 2), Point2f(8, 2), Point2f(8, 8), Point2f(2, 8)});
      // Overlaps the first polygon in the square from (5, 5) to (8, 8), where a click has to
      // choose between them.
      highPolygon = build.add({Point2f(5, 5), Point2f(11, 5), Point2f(11, 11), Point2f(5, 11)});
      line = build.add({Point2f(13, 13), Point2f(17, 15)});
      polyline = build.add({Point2f(13.2, 17.2), Point2f(15.5, 17.8), Point2f(18.5, 17.3)}, true);
      pointA = build.add({Point2f(1, 18)});
      pointB = build.add({Point2f(3.5, 18.5)});
      map.commitShapes();
   }
};

} // namespace

TEST(ShapeMapSelection, RectangleSelectsByBoundingBoxOverlap)
{
   Scene s;
   // The rectangle lies in the line's bounding box and in a cell the line
   // crosses, but below the line itself.
   EXPECT_TRUE(s.map.selectRegion(Rect2f(Point2f(16.2, 14.2), Point2f(16.6, 14.6)), false));
   EXPECT_EQ(toStd(s.map.selection), std::vector<int>{s.line});
   EXPECT_EQ(s.map.attributes.selectionCount, 1);
   checkInvariants(s.map, "rectangle");

   // Adding keeps the earlier selection and counts rows once.
   EXPECT_TRUE(s.map.selectRegion(Rect2f(Point2f(0.5, 17.5), Point2f(4, 19)), true));
   EXPECT_EQ(toStd(s.map.selection), (std::vector<int>{s.line, s.pointA, s.pointB}));
   EXPECT_EQ(s.map.attributes.selectionCount, 3);
   // This rectangle covers the line again, which is already selected, so the count stays at 3.
   EXPECT_TRUE(s.map.selectRegion(Rect2f(Point2f(12, 12), Point2f(18, 16)), true));
   EXPECT_EQ(s.map.attributes.selectionCount, 3);
   checkInvariants(s.map, "added");

   // Nothing lies in this rectangle, but since it doesn't add, the three earlier shapes are still
   // deselected.
   EXPECT_FALSE(s.map.selectRegion(Rect2f(Point2f(14, 1), Point2f(18, 3)), false));
   EXPECT_EQ(s.map.selection.size(), 0u);
   EXPECT_EQ(s.map.attributes.selectionCount, 0);
}

TEST(ShapeMapSelection, ClickPicksTopPolygonThenNearestLineThenNothing)
{
   Scene s;
   struct Case
   {
      Point2f at;
      bool add;
      std::vector<int> expected;
      bool result;
   };
   // The point (6.5, 6.5) is in both polygons and the higher rank wins; (16, 14.9) is in neither
   // and lies 0.4 above the line, which has y = 14.5 there. The cases share one scene, so their
   // order matters: the last click hits nothing, but returns true because the polygon added before
   // it remains selected.
   const std::vector<Case> cases = {
       {{6.5, 6.5}, false, {s.highPolygon}, true},
       {{3.0, 3.0}, false, {s.lowPolygon}, true},
       {{16.0, 14.9}, false, {s.line}, true},
       {{15.2, 17.9}, false, {s.polyline}, true},
       {{14.5, 2.5}, false, {}, false},
       {{6.5, 6.5}, true, {s.highPolygon}, true},
       {{14.5, 2.5}, true, {s.highPolygon}, true},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y << " add " << c.add);
      // Equal corners make a rectangle without size, which is treated as a click and picks at most
      // one new shape.
      EXPECT_EQ(s.map.selectRegion(Rect2f(c.at, c.at), c.add), c.result);
      EXPECT_EQ(toStd(s.map.selection), c.expected);
      checkInvariants(s.map, "click");
   }
}

TEST(ShapeMapSelection, KeysAndIndicesSelectEachShapeOnce)
{
   Scene s;
   int ref5 = s.map.refAt(5);
   // Keys are shape references. The unknown 99 is passed over and the repeated key selects and
   // counts its shape once.
   EXPECT_TRUE(s.map.selectShapesByKey(ints({ref5, 99, ref5}), false));
   EXPECT_EQ(toStd(s.map.selection), std::vector<int>{5});
   EXPECT_EQ(s.map.attributes.selectionCount, 1);

   EXPECT_TRUE(s.map.selectShapes(ints({2, -1, 3}), true));
   EXPECT_EQ(toStd(s.map.selection), (std::vector<int>{2, 3, 5}));
   EXPECT_TRUE(s.map.selectShapes(ints({4}), false));
   EXPECT_EQ(toStd(s.map.selection), std::vector<int>{4});
   // Indices outside the map are passed over rather than trusted.
   EXPECT_TRUE(s.map.selectShapes(ints({-7, 100}), true));
   EXPECT_EQ(toStd(s.map.selection), std::vector<int>{4});
   // The result tells whether anything is selected afterwards: here nothing is, while the call
   // with indices outside the map returned true because shape 4 was still selected.
   EXPECT_FALSE(s.map.selectShapesByKey(ints({99}), false));
   checkInvariants(s.map, "keys");

   // A shape in a hidden layer is selected while its row is not.
   s.map.attributes.getRow(6).layerMask = 2;
   EXPECT_TRUE(s.map.selectShapes(ints({6}), false));
   EXPECT_EQ(s.map.shapeAt(6).selected, 1);
   EXPECT_FALSE(s.map.attributes.getRow(6).selected);
   // The count follows selected rows, not selected shapes, so it can be lower than the size of
   // map.selection.
   EXPECT_EQ(s.map.attributes.selectionCount, 0);
}

TEST(ShapeMapSelection, RadiusIsStrictAndFindsEnclosingPolygon)
{
   ShapeMap map("r", 2);
   Builder build{map};
   int near = build.add({Point2f(0.5, 0)});
   // Exactly 1 away from the origin, so a search with radius 1.0 must leave it out.
   int edge = build.add({Point2f(1, 0)});
   build.add({Point2f(-40, -40)});
   build.add({Point2f(40, 40)});
   int big = build.add({Point2f(-30, 10), Point2f(30, 10), Point2f(30, 38), Point2f(-30, 38)});
   map.commitShapes();
   pvector<int> out;
   EXPECT_EQ(map.getShapesWithinRadius(Point2f(0, 0), 1.0, out), 1);
   EXPECT_EQ(toStd(out), std::vector<int>{near});
   (void)edge;

   // Deep inside the large polygon, far from its outline and from the
   // diagonal of its bounding box.
   out.clear();
   // The nearest side, y = 38, is 5 units away, ten times the radius, so the polygon must be found
   // by containing the point.
   EXPECT_EQ(map.getShapesWithinRadius(Point2f(-20, 33), 0.5, out), 1);
   EXPECT_EQ(toStd(out), std::vector<int>{big});
}

TEST(ShapeMapSelection, BoundsOfSelection)
{
   ShapeMap map("b", 2);
   Builder build{map};
   build.add({Point2f(1, 2)});
   build.add({Point2f(3, 0)});
   // Never selected; if it were counted, it would pull the minimum down to (-5, -5).
   build.add({Point2f(-5, -5)});
   map.commitShapes();
   Rect2f none = map.getSelectionBounds();
   EXPECT_TRUE(none.min.atZero() && none.max.atZero());
   map.selectShapes(ints({0, 1}), false);
   Rect2f bounds = map.getSelectionBounds();
   EXPECT_EQ(bounds.min, Point2f(1, 0));
   EXPECT_EQ(bounds.max, Point2f(3, 2));
}

TEST(ShapeMapSelection, LayerFromSelectionClearsItUnlessNoBitIsFree)
{
   Scene s;
   EXPECT_FALSE(s.map.makeLayerFromSelection("nothing"));
   // The second round selects shapes that already belong to a layer, which must not prevent making
   // another.
   for (const char* name : {"first", "second"}) {
      s.map.selectShapes(ints({2, 3}), false);
      EXPECT_TRUE(s.map.makeLayerFromSelection(name));
      EXPECT_FALSE(s.map.hasSelection);
      EXPECT_EQ(s.map.selection.size(), 0u);
      EXPECT_EQ(s.map.shapeAt(2).selected, 0);
      EXPECT_EQ(s.map.attributes.selectionCount, 0);
   }
   s.map.attributes.visibleLayerMask = 1;
   s.map.selectShapes(ints({2}), false);
   EXPECT_FALSE(s.map.makeLayerFromSelection("third"));
   // On failure the selection stays, unlike after a successful call, so the caller still has it.
   EXPECT_EQ(toStd(s.map.selection), std::vector<int>{2});
   checkInvariants(s.map, "kept");
}

TEST(ShapeMapSelection, DisplayedAttributeRebuildsOnlyOnChangeOrWhenInvalid)
{
   Scene s;
   int column = s.map.attributes.insertColumn("value");
   for (int i = 0; i < s.map.getShapeCount(); i++) {
      // Values fall as the index rises, from 10 in row 0 to 3 in row 7, so row 0 gets the top
      // rank, 7.
      s.map.attributes.setValue(i, column, static_cast<float>(10 - i));
   }
   s.map.setDisplayedAttribute(column);
   EXPECT_EQ(s.map.attributes.getDisplayColumn(), column);
   EXPECT_EQ(s.map.attributes.getRow(0).displayRank, s.map.getShapeCount() - 1);

   // Unchanged column: no rebuild, so a stale rank stays stale.
   s.map.attributes.getRow(0).displayRank = 42;
   s.map.setDisplayedAttribute(column);
   EXPECT_EQ(s.map.attributes.getRow(0).displayRank, 42);
   // The flag forces a rebuild even though the column is the same; the rebuild clears it and
   // replaces the 42.
   s.map.displayInvalid = 1;
   s.map.setDisplayedAttribute(column);
   EXPECT_EQ(s.map.displayInvalid, 0);
   EXPECT_EQ(s.map.attributes.getRow(0).displayRank, s.map.getShapeCount() - 1);

   // A column chosen through the table becomes the map's.
   s.map.attributes.setDisplayColumn(-1, false);
   EXPECT_EQ(s.map.getDisplayedAttribute(), -1);
   s.map.attributes.displayColumn = -2;
   EXPECT_EQ(s.map.getDisplayedAttribute(), -1);
}
