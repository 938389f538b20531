/*
 * Edits small ShapeMaps step by step and checks shapes, attribute values, connections and the undo
 * list on the way. A true second argument of the add calls marks a user's edit, which needs an
 * editable map and leaves an undo event; with false the shape goes in either way. Order matters in
 * the undo tests, since each undo takes back the latest event and later checks build on the state
 * it restores. The batch builder gathers shapes with beginShape, addVertex and endShape, and
 * commitShapes enters them in the grid.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "shapemap_test_helpers.h"

using namespace shapetest;

namespace {

// A missing column reads as -99, which no test here expects, so the comparison fails instead of
// reading column -1.
float valueOf(ShapeMap& map, int row, const char* column)
{
   int c = map.attributes.getColumnIndex(column);
   return c == -1 ? -99.0f : map.attributes.getValue(row, c);
}

// A map that accepts user edits and is flagged as having a graph; the tests read its connectors
// and its Connectivity and Line Length columns.
ShapeMap axialMap()
{
   ShapeMap map("axial", 32);
   map.hasGraph = 1;
   map.editable = 1;
   return map;
}
} // namespace

TEST(ShapeMapEditing, UserEditsNeedAnEditableMap)
{
   ShapeMap map("m", 2);
   Line line(Point2f(0, 0), Point2f(4, 2));
   EXPECT_EQ(map.addLineShape(line, true, false), -1);
   EXPECT_EQ(map.getShapeCount(), 0);
   EXPECT_EQ(map.undoEvents.size(), 0u);
   // The refused call above used up no reference, so this first shape gets 0.
   EXPECT_EQ(map.addLineShape(line, false, false), 0);
   EXPECT_EQ(map.undoEvents.size(), 0u);
   checkInvariants(map, "importer line");

   map.selectShapes(ints({0}), false);
   map.removeSelectedShapes();
   checkInvariants(map, "refused removal");
   EXPECT_EQ(map.getShapeCount(), 1);
   map.editable = 1;
   map.removeSelectedShapes();
   EXPECT_EQ(map.getShapeCount(), 0);
   EXPECT_FALSE(map.hasSelection);
   checkInvariants(map, "removed selected");
}

TEST(ShapeMapEditing, RegionGrowsAndGridIsRebuiltOnlyWhenNeeded)
{
   ShapeMap map("m", 2);
   // The first line sets the region, whatever the origin.
   EXPECT_EQ(map.addLineShape(Line(Point2f(0, 0), Point2f(10, 10)), false, false), 0);
   EXPECT_EQ(map.region.min, Point2f(0, 0));
   EXPECT_EQ(map.region.max, Point2f(10, 10));
   EXPECT_EQ(map.rows, 20);
   auto before = cellsOf(map, 0);
   map.addLineShape(Line(Point2f(1, 9), Point2f(9, 1)), false, false);
   EXPECT_EQ(map.region.max, Point2f(10, 10));
   EXPECT_EQ(cellsOf(map, 0), before);
   checkInvariants(map, "inside");
   map.addLineShape(Line(Point2f(5, 5), Point2f(30, 5)), false, false);
   EXPECT_EQ(map.region.max, Point2f(30, 10));
   EXPECT_NE(cellsOf(map, 0), before);
   checkInvariants(map, "outside");
}

TEST(ShapeMapEditing, AddingPointListsByLength)
{
   ShapeMap map("m", 2);
   EXPECT_EQ(map.addPolyShape(points({}), false, false), -1);
   int point = map.addPolyShape(points({Point2f(1, 1)}), false, false);
   checkInvariants(map, "one point");
   int line = map.addPolyShape(points({Point2f(1, 1), Point2f(3, 2)}), false, false);
   checkInvariants(map, "two points");
   int tri = map.addPolyShape(points({Point2f(0, 0), Point2f(1, 0), Point2f(0, 1)}), false, false);
   checkInvariants(map, "three points");
   // The last argument makes the shape temporary: it gets a reference but no attribute row, and
   // its area and perimeter stay 0.
   int temp = map.addPolyShape(points({Point2f(0, 0), Point2f(1, 0), Point2f(0, 1)}), false, true);
   EXPECT_EQ(map.shapes.find(point).type, SHAPE_POINT);
   EXPECT_EQ(map.shapes.find(line).type, SHAPE_LINE);
   VemoShape& t = map.shapes.find(tri);
   EXPECT_EQ(t.type & 0x7f, SHAPE_POLYGON);
   EXPECT_DOUBLE_EQ(t.area, 0.5);
   EXPECT_DOUBLE_EQ(t.perimeter, 2 + std::sqrt(2.0));
   VemoShape& tmp = map.shapes.find(temp);
   EXPECT_EQ(tmp.area, 0.0);
   EXPECT_EQ(tmp.perimeter, 0.0);
   EXPECT_EQ(map.attributes.getRowIndex(temp), -1);
   map.removeShape(temp, false);
   map.undoEvents.clear();
   checkInvariants(map, "temporary removed");
}

TEST(ShapeMapEditing, CopiesTakeTheirReferenceUnselected)
{
   ShapeMap map("m", 2);
   for (int i = 0; i < 4; i++) {
      map.addPointShape(Point2f(i, i), false);
   }
   ASSERT_EQ(map.nextShapeRef, 3);
   VemoShape shape(Point2f(2, 5));
   shape.selected = 1;
   // A given reference is used as it is and lifts nextShapeRef from 3 to 7, skipping 4 to 6.
   // Reference 2 is taken, so that copy is refused; -1 asks for the next free one, which is 8.
   EXPECT_EQ(map.addShapeCopy(shape, 7), 7);
   checkInvariants(map, "copy under 7");
   EXPECT_EQ(map.nextShapeRef, 7);
   EXPECT_EQ(map.shapes.find(7).selected, 0);
   EXPECT_EQ(map.addShapeCopy(shape, 2), -1);
   EXPECT_EQ(map.addShapeCopy(shape, -1), 8);
   checkInvariants(map, "copies");
}

TEST(ShapeMapEditing, UndoReversesAddRemoveAndMoveWithSelectionPresent)
{
   ShapeMap map = axialMap();
   // The two diagonals cross at (5, 5), and the line at y = 4 meets them at (4, 4) and (6, 4), so
   // each line ends with connectivity 2.
   map.addLineShape(Line(Point2f(0, 0), Point2f(10, 10)), true, false);
   checkInvariants(map, "one line");
   map.addLineShape(Line(Point2f(0, 10), Point2f(10, 0)), true, false);
   checkInvariants(map, "two lines");
   map.addLineShape(Line(Point2f(0, 4), Point2f(10, 4)), true, false);
   checkInvariants(map, "three lines");
   EXPECT_EQ(valueOf(map, 2, "Connectivity"), 2.0f);
   EXPECT_FLOAT_EQ(valueOf(map, 2, "Line Length"), 10.0f);

   // Add then undo: the reference is given out again.
   map.selectShapes(ints({0, 2}), false);
   int added = map.addLineShape(Line(Point2f(5, -1), Point2f(5, 11)), true, false);
   EXPECT_EQ(added, 3);
   checkInvariants(map, "added with selection");
   map.undo();
   checkInvariants(map, "add undone");
   EXPECT_EQ(map.getShapeCount(), 3);
   EXPECT_EQ(valueOf(map, 0, "Connectivity"), 2.0f);
   EXPECT_EQ(map.addLineShape(Line(Point2f(5, -1), Point2f(5, 11)), true, false), 3);
   checkInvariants(map, "added again");
   map.undo();
   checkInvariants(map, "undone again");

   // Remove then undo: the old reference with values recomputed.
   map.selectShapes(ints({1, 2}), false);
   map.removeShape(map.refAt(1), false);
   checkInvariants(map, "removed with selection");
   // Indices 1 and 2 were selected. With index 1 gone the former 2 moves down to 1, and the
   // selection has to follow it.
   EXPECT_EQ(toStd(map.selection), std::vector<int>{1});
   map.undo();
   checkInvariants(map, "removal undone");
   EXPECT_EQ(map.refAt(1), 1);
   EXPECT_EQ(valueOf(map, 1, "Connectivity"), 2.0f);
   EXPECT_FLOAT_EQ(valueOf(map, 1, "Line Length"), static_cast<float>(std::sqrt(200.0)));
   EXPECT_EQ(toStd(map.connectors[0].connections), (std::vector<int>{1, 2}));

   // Move then undo.
   map.selectShapes(ints({2}), false);
   ASSERT_TRUE(map.relocateShape(map.refAt(2), Line(Point2f(20, 0), Point2f(20, 8)), false));
   checkInvariants(map, "moved with selection");
   EXPECT_EQ(valueOf(map, 2, "Connectivity"), 0.0f);
   EXPECT_EQ(valueOf(map, 0, "Connectivity"), 1.0f);
   map.undo();
   checkInvariants(map, "move undone");
   EXPECT_EQ(map.shapeAt(2).region.min, Point2f(0, 4));
   EXPECT_EQ(valueOf(map, 2, "Connectivity"), 2.0f);
   // Each undo used up its own event, so just the three original additions are left.
   EXPECT_EQ(map.undoEvents.size(), 3u);
   EXPECT_FALSE(map.relocateShape(99, Line(), false));
}

TEST(ShapeMapEditing, RemovingRenumbersLinksAndConnections)
{
   ShapeMap map = axialMap();
   // The five lines run parallel and never meet, so the connections come from the links made below
   // alone.
   for (int i = 0; i < 5; i++) {
      map.addLineShape(Line(Point2f(0, 2 * i), Point2f(10, 2 * i)), true, false);
      checkInvariants(map, "line added");
   }
   for (auto [a, b] : {std::pair<int, int>{1, 4}, {2, 4}, {0, 1}}) {
      ASSERT_TRUE(map.connectUndirected(a, b, false));
      checkInvariants(map, "linked");
   }
   // Link 2-4 goes with its shape, 0-1 stays, and 1-4 becomes 1-3 because the indices above 2 move
   // down by one.
   map.removeShape(map.refAt(2), false);
   checkInvariants(map, "removed index 2");
   EXPECT_EQ(pairsOf(map.links), (std::vector<std::pair<int, int>>{{0, 1}, {1, 3}}));
   EXPECT_EQ(toStd(map.connectors[3].connections), std::vector<int>{1});
   EXPECT_EQ(valueOf(map, 3, "Connectivity"), 1.0f);
}

TEST(ShapeMapEditing, MovingAcrossAnUnlinkedLineKeepsThemApart)
{
   ShapeMap map = axialMap();
   map.addLineShape(Line(Point2f(0, 0), Point2f(10, 0)), true, false);
   map.addLineShape(Line(Point2f(5, -5), Point2f(5, 5)), true, false);
   map.addLineShape(Line(Point2f(20, -5), Point2f(20, 5)), true, false);
   checkInvariants(map, "three lines");
   ASSERT_TRUE(map.disconnect(0, 1, false));
   checkInvariants(map, "unlinked");
   ASSERT_TRUE(map.relocateShape(map.refAt(1), Line(Point2f(6, -5), Point2f(6, 5)), false));
   checkInvariants(map, "moved across");
   EXPECT_EQ(pairsOf(map.unlinks), (std::vector<std::pair<int, int>>{{0, 1}}));
   EXPECT_EQ(map.connectors[1].connections.size(), 0u);
   EXPECT_EQ(valueOf(map, 1, "Connectivity"), 0.0f);

   ASSERT_TRUE(map.relocateShape(map.refAt(1), Line(Point2f(15, -5), Point2f(15, 5)), false));
   checkInvariants(map, "moved away");
   EXPECT_EQ(map.unlinks.size(), 0u);

   // A link to a shape that the move leaves apart is applied again.
   ASSERT_TRUE(map.connectUndirected(1, 2, false));
   checkInvariants(map, "linked");
   ASSERT_TRUE(map.relocateShape(map.refAt(1), Line(Point2f(16, -5), Point2f(16, 5)), false));
   checkInvariants(map, "moved with link");
   EXPECT_EQ(toStd(map.connectors[1].connections), std::vector<int>{2});
   EXPECT_EQ(valueOf(map, 2, "Connectivity"), 1.0f);
}

TEST(ShapeMapEditing, PolygonToolActsOnlyOnItsOwnShape)
{
   ShapeMap map("m", 2);
   map.editable = 1;
   int earlier = map.addLineShape(Line(Point2f(0, 0), Point2f(10, 0)), true, false);
   checkInvariants(map, "earlier line");
   int polygon = map.startPolygon(Line(Point2f(2, 2), Point2f(8, 2)));
   checkInvariants(map, "polygon started");
   EXPECT_TRUE(map.addPolygonVertex(Point2f(8, 8)));
   checkInvariants(map, "drawing");
   // Undo removes the polygon while it is being drawn. The tool must then forget it: the three
   // calls below return false, and the earlier line keeps its type and extent.
   map.undo();
   checkInvariants(map, "undone in the middle");
   EXPECT_EQ(map.getShapeIndex(polygon), -1);
   EXPECT_FALSE(map.addPolygonVertex(Point2f(2, 8)));
   EXPECT_FALSE(map.finishPolygon());
   EXPECT_FALSE(map.abandonPolygon());
   ASSERT_EQ(map.getShapeCount(), 1);
   EXPECT_EQ(map.shapes.find(earlier).type, SHAPE_LINE);
   EXPECT_EQ(map.shapes.find(earlier).region.max, Point2f(10, 0));
   EXPECT_EQ(map.undoEvents.size(), 1u);

   // A square drawn as four clicks keeps the perimeter of its open outline.
   int square = map.startPolygon(Line(Point2f(0, 2), Point2f(4, 2)));
   EXPECT_EQ(square, polygon);
   map.addPolygonVertex(Point2f(4, 6));
   checkInvariants(map, "second click");
   map.addPolygonVertex(Point2f(0, 6));
   checkInvariants(map, "third click");
   ASSERT_TRUE(map.finishPolygon());
   VemoShape& s = map.shapes.find(square);
   EXPECT_EQ(s.type & 0x7f, SHAPE_POLYGON);
   // The start line gave two vertices and each click one more. Three sides of 4 make 12; the
   // closing side from (0, 6) to (0, 2) would make it 16.
   EXPECT_DOUBLE_EQ(s.perimeter, 12.0);
   EXPECT_EQ(s[0], Point2f(0, 2));
   checkInvariants(map, "finished");

   int third = map.startPolygon(Line(Point2f(5, 5), Point2f(1, 5)));
   map.addPolygonVertex(Point2f(3, 9));
   checkInvariants(map, "third polygon");
   EXPECT_EQ(map.shapes.find(third)[0], Point2f(5, 5));
   ASSERT_TRUE(map.abandonPolygon());
   EXPECT_EQ(map.getShapeIndex(third), -1);
   // Abandoning gives the reference back and leaves no undo event: the two left belong to the
   // earlier line and the square.
   EXPECT_EQ(map.nextShapeRef, third - 1);
   EXPECT_EQ(map.undoEvents.size(), 2u);
   checkInvariants(map, "abandoned");
}

TEST(ShapeMapEditing, BatchBuilderReturnsIndicesAndCommitsTheGrid)
{
   ShapeMap map("m", 2);
   map.hasGraph = 1;
   map.beginShape();
   EXPECT_EQ(map.endShape(true), -1);
   map.addVertex(Point2f(2, 3));
   map.addVertex(Point2f(6, 1));
   EXPECT_EQ(map.endShape(true), 0);
   // The line falls from (2, 3) to (6, 1), so the region has to take its corners from each axis
   // separately.
   EXPECT_EQ(map.region.min, Point2f(2, 1));
   EXPECT_EQ(map.region.max, Point2f(6, 3));
   EXPECT_EQ(map.shapeAt(0).type, SHAPE_LINE);
   EXPECT_FALSE(map.hasGrid());
   // The pending vertices stay until the next shape begins.
   EXPECT_EQ(map.endShape(true), 1);
   map.beginShape();
   for (Point2f p : {Point2f(0, 0), Point2f(4, 0), Point2f(4, 4)}) {
      map.addVertex(p);
   }
   EXPECT_EQ(map.endShape(false), 2);
   EXPECT_EQ(map.region.min, Point2f(0, 0));
   EXPECT_EQ(map.connectors.size(), 3u);
   map.commitShapes();
   EXPECT_TRUE(map.hasGrid());
   checkInvariants(map, "committed");
}

TEST(ShapeMapEditing, BatchBuilderKeepsARegionThatIsSet)
{
   // A map given its region before its first shape keeps it and grows it
   // only where a shape reaches outside; a horizontal line alone does not
   // flatten it to the line's own extent.
   ShapeMap map("m", 2);
   map.initGrid(0, Rect2f(Point2f(-50, -50), Point2f(50, 50)));
   map.beginShape();
   map.addVertex(Point2f(-20, 5));
   map.addVertex(Point2f(30, 5));
   ASSERT_EQ(map.endShape(true), 0);
   EXPECT_EQ(map.region.min, Point2f(-50, -50));
   EXPECT_EQ(map.region.max, Point2f(50, 50));
   map.beginShape();
   map.addVertex(Point2f(60, 5));
   ASSERT_EQ(map.endShape(true), 1);
   EXPECT_EQ(map.region.min, Point2f(-50, -50));
   EXPECT_EQ(map.region.max, Point2f(60, 50));
   map.commitShapes();
   // The grown region is still 100 high, so with 20 rows a cell is 5 high and the point shares the
   // row from y = 5 to 10 with the line.
   EXPECT_EQ(map.getClosestLine(Point2f(0, 5.5)), 0);
   checkInvariants(map, "committed");
}
