/*
 * Tests how a point map lays its grid over a drawing, and how positions, cells and cell keys
 * relate. Most tests share a drawing 10 wide and 5 high, so spacing 1 without an offset gives 11 x
 * 6 cells centred on whole numbers. A drawing must be attached before a grid can be defined, and
 * the cell operations need that grid; refusals are tested as well as the normal path. The rest
 * covers map names, copying, and what survives a new grid or a change of displayed column.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "pointmap_testutil.h"

namespace {

// The caller must hold the result for as long as a map uses it, since maps are given only the raw
// pointer.
std::unique_ptr<DrawingFileSets> tenByFive()
{
   return makeDrawing({{Point2f(0, 0), Point2f(10, 5)}}, Rect2f(Point2f(0, 0), Point2f(10, 5)));
}

} // namespace

TEST(PointMapGrid, GridCoversDrawingWithHalfCellMargin)
{
   struct Case
   {
      Point2f offset;
      Point2f centre;
      int cols;
      int rows;
      Rect2f region;
   };
   // Cell (0, 0) is centred on the drawing's lower corner minus the offset. In the second case
   // eleven columns from -0.5 would end with an edge at 10.0, and a point on an edge belongs to
   // the next cell, so a twelfth is needed.
   const Case cases[] = {
       {Point2f(0, 0), Point2f(0, 0), 11, 6, Rect2f(Point2f(-0.5, -0.5), Point2f(10.5, 5.5))},
       {Point2f(0.5, 0.25), Point2f(-0.5, -0.25), 12, 6,
        Rect2f(Point2f(-1.0, -0.75), Point2f(11.0, 5.25))},
   };
   auto drawing = tenByFive();
   for (const Case& c : cases) {
      PointMap map(pstring("Grid"));
      map.attachLineIndex(drawing.get());
      ASSERT_TRUE(map.defineGrid(1.0, c.offset));
      EXPECT_EQ(map.cols, c.cols);
      EXPECT_EQ(map.rows, c.rows);
      // getOffset() returns the centre of cell (0, 0), not the offset passed to defineGrid.
      EXPECT_DOUBLE_EQ(map.getOffset().x, c.centre.x);
      EXPECT_DOUBLE_EQ(map.getOffset().y, c.centre.y);
      EXPECT_DOUBLE_EQ(map.region.min.x, c.region.min.x);
      EXPECT_DOUBLE_EQ(map.region.min.y, c.region.min.y);
      EXPECT_DOUBLE_EQ(map.region.max.x, c.region.max.x);
      EXPECT_DOUBLE_EQ(map.region.max.y, c.region.max.y);
      EXPECT_EQ(countCells(map, GridPoint::EMPTY), c.cols * c.rows);
      Point2f last = map.getPoint(PixelRef(c.cols - 1, c.rows - 1)).m_location;
      EXPECT_DOUBLE_EQ(last.x, c.centre.x + (c.cols - 1));
      EXPECT_DOUBLE_EQ(last.y, c.centre.y + (c.rows - 1));
   }
}

TEST(PointMapGrid, RefusedGridKeepsTheOldOne)
{
   auto drawing = tenByFive();
   PointMap map(pstring("Grid"));
   EXPECT_FALSE(map.defineGrid(1.0, Point2f(0, 0))) << "no drawing attached";
   map.attachLineIndex(drawing.get());
   ASSERT_TRUE(map.defineGrid(1.0, Point2f(0, 0)));
   // The first four give no usable cell count. 1e-4 does, but 100,001 columns exceed 32767, the
   // largest column a cell reference reaches.
   const double badSpacings[] = {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity(),
                                 1e-4 /* 100,001 columns */};
   for (double spacing : badSpacings) {
      EXPECT_FALSE(map.defineGrid(spacing, Point2f(0, 0))) << spacing;
      EXPECT_EQ(map.cols, 11);
      EXPECT_EQ(map.rows, 6);
      EXPECT_DOUBLE_EQ(map.getSpacing(), 1.0);
      EXPECT_TRUE(map.includes(PixelRef(10, 5)));
   }
}

TEST(PointMapGrid, PointToCellFollowsCellEdgesAndNeverWraps)
{
   auto drawing = tenByFive();
   PointMap map(pstring("Grid"));
   map.attachLineIndex(drawing.get());
   ASSERT_TRUE(map.defineGrid(1.0, Point2f(0, 0)));
   struct Case
   {
      Point2f p;
      bool constrain;
      int scale;
      PixelRef cell;
   };
   // At scale 2, (0.3 + 0.5) * 2 = 1.6 gives sub-cell 1. Far columns stop at 32767 or -32768,
   // where 16-bit wrapping would turn 40000 into -25536. -1e300 does not fit an int, so the limit
   // must be applied before the conversion. With constrain set the last cell is the bound: column
   // 10, or 11 * 2 - 1 = 21 at scale 2.
   const Case cases[] = {
       {Point2f(0.5, 0.0), false, 1, PixelRef(1, 0)},   // on an edge: the cell to its right
       {Point2f(0.3, 0.0), false, 2, PixelRef(1, 1)},   // sub-cells keep the half-cell shift
       {Point2f(-3.0, 2.0), false, 1, PixelRef(-3, 2)}, // left of the grid
       {Point2f(-3.0, 2.0), true, 1, PixelRef(0, 2)},
       {Point2f(40000.0, 2.0), false, 1, PixelRef(32767, 2)},
       {Point2f(40000.0 + 65536.0, 2.0), false, 1, PixelRef(32767, 2)},
       {Point2f(-40000.0, -1e300), false, 1, PixelRef(-32768, -32768)},
       {Point2f(40000.0, 99.0), true, 1, PixelRef(10, 5)},
       {Point2f(40000.0, 99.0), true, 2, PixelRef(21, 11)},
   };
   for (const Case& c : cases) {
      PixelRef got = map.pointToCell(c.p, c.constrain, c.scale);
      EXPECT_EQ(got, c.cell) << c.p.x << "," << c.p.y << " -> " << got.x << "," << got.y;
   }
   EXPECT_FALSE(map.includes(map.pointToCell(Point2f(40000.0, 2.0), false, 1)));
   // NaN compares false with any bound, so it needs its own path to a cell outside the grid.
   EXPECT_FALSE(map.includes(map.pointToCell(Point2f(std::nan(""), 2.0), false, 1)));
}

TEST(PointMapGrid, MapWithoutGridAnswersNothing)
{
   PointMap map(pstring("Empty"));
   Rect2f region(Point2f(0, 0), Point2f(5, 5));
   // Without a grid even a constrained lookup has no cell to clamp to, so it gives the default
   // PixelRef, whose key is -1.
   EXPECT_EQ(map.pointToCell(Point2f(1, 1), true, 1), PixelRef());
   EXPECT_FALSE(map.includes(PixelRef(0, 0)));
   EXPECT_FALSE(map.floodFillPoints(Point2f(1, 1), 0, nullptr));
   EXPECT_FALSE(map.toggleCell(Point2f(1, 1), true));
   EXPECT_FALSE(map.removePoints());
   EXPECT_FALSE(map.revertPointEdit());
   EXPECT_FALSE(map.blockLines());
   EXPECT_FALSE(map.selectRegion(region, false));
   EXPECT_FALSE(map.clearSelection());
   EXPECT_FALSE(map.linkCellPair(PixelRef(0, 0), PixelRef(1, 1)));
   map.setDrawingRegion(region);
   EXPECT_FALSE(map.advanceDrawingCursor());
   EXPECT_EQ(map.getPointColour(), 0u);
   EXPECT_DOUBLE_EQ(map.valueAtPoint(Point2f(1, 1)), -2.0);
   EXPECT_EQ(map.cellFromFraction(0.5), PixelRef());
   // Holds trivially, as a map without cells has no links to contradict each other.
   EXPECT_TRUE(map.mergeLinksConsistent());
}

TEST(PointMapGrid, NewMapsTakeTheFirstFreeName)
{
   auto drawing = tenByFive();
   PointMaps maps(drawing.get());
   EXPECT_EQ(maps.m_displayedMap, -1);
   // The return value is the new map's index. A taken name gets a space and the first free number
   // from 1; the empty name follows the same rule, hence " 1".
   EXPECT_EQ(maps.appendNewMap(pstring("Grid")), 0);
   EXPECT_EQ(maps.appendNewMap(pstring("Grid")), 1);
   EXPECT_EQ(maps.appendNewMap(pstring("Grid")), 2);
   EXPECT_EQ(maps.appendNewMap(pstring("")), 3);
   EXPECT_EQ(maps.appendNewMap(pstring("")), 4);
   EXPECT_EQ(maps.at(1).getName(), pstring("Grid 1"));
   EXPECT_EQ(maps.at(2).getName(), pstring("Grid 2"));
   EXPECT_EQ(maps.at(3).getName(), pstring(""));
   EXPECT_EQ(maps.at(4).getName(), pstring(" 1"));
   EXPECT_EQ(maps.m_displayedMap, 4);
   EXPECT_EQ(maps.at(2).m_drawing, drawing.get());
   EXPECT_EQ(maps.at(2).getDisplayedAttribute(), -2);
}

TEST(PointMapGrid, CellKeysAreColumnHighRowLow)
{
   // The column fills the upper 16 bits and the row the lower: 3 * 65536 + 5 = 196613.
   EXPECT_EQ(pixelKey(PixelRef(3, 5)), 196613);
   EXPECT_EQ(pixelFromKey(196613), PixelRef(3, 5));
   EXPECT_EQ(pixelKey(PixelRef()), -1);
   EXPECT_EQ(pixelFromKey(pixelKey(PixelRef(-1, 7))), PixelRef(-1, 7));
   auto drawing = tenByFive();
   PointMap map(pstring("Grid"));
   map.attachLineIndex(drawing.get());
   ASSERT_TRUE(map.defineGrid(1.0, Point2f(0, 0)));
   EXPECT_FALSE(map.includes(pixelFromKey(pixelKey(PixelRef(-1, 2)))));
   pvector<int> keys;
   keys.push_back(pixelKey(PixelRef(-1, 2)));
   // The key names a cell left of the grid: the call still succeeds, but nothing enters the
   // selection.
   EXPECT_TRUE(map.selectPoints(keys, false));
   EXPECT_EQ(map.getSelectionKeys().size(), 0u);
}

TEST(PointMapGrid, CellFromFractionCountsRowByRow)
{
   auto drawing = tenByFive();
   PointMap map(pstring("Grid"));
   map.attachLineIndex(drawing.get());
   ASSERT_TRUE(map.defineGrid(1.0, Point2f(0, 0)));
   EXPECT_EQ(map.cellFromFraction(0.0), PixelRef(0, 0));
   EXPECT_EQ(map.cellFromFraction(1.0), PixelRef(10, 5));
   // The fraction is scaled by the last index, 65, not by the 66 cells: 12 / 66 * 65 = 11.8, cut
   // to 11, is the first cell of the second row. This also makes 1.0 land on the last cell instead
   // of one past it.
   EXPECT_EQ(map.cellFromFraction(12.0 / 66.0), PixelRef(0, 1));
}

TEST(PointMapGrid, NewGridAfterGraphClearsFlagsButKeepsTable)
{
   auto drawing = tenByFive();
   PointMap map(pstring("Grid"));
   map.attachLineIndex(drawing.get());
   ASSERT_TRUE(map.defineGrid(1.0, Point2f(0, 0)));
   // Set by hand so that the checks below show defineGrid clearing them.
   map.m_processed = true;
   map.m_boundaryGraph = true;
   map.getAttributeTable().insertColumn(pstring("Connectivity"));
   map.getAttributeTable().insertRow(pixelKey(PixelRef(1, 1)));
   ASSERT_TRUE(map.defineGrid(2.0, Point2f(0, 0)));
   EXPECT_FALSE(map.isProcessed());
   EXPECT_FALSE(map.m_boundaryGraph);
   EXPECT_FALSE(map.m_linesApplied);
   EXPECT_EQ(map.m_undoCounter, 0);
   EXPECT_EQ(map.getAttributeTable().getColumnCount(), 1);
   EXPECT_EQ(map.getAttributeTable().getRowCount(), 1);
}

TEST(PointMapGrid, OnlyMapsWithoutGridCanBeCopied)
{
   auto drawing = tenByFive();
   PointMap map(pstring("Grid"));
   map.m_spacing = 2.0;
   PointMap copy(map);
   EXPECT_EQ(copy.getName(), pstring("Grid"));
   EXPECT_DOUBLE_EQ(copy.getSpacing(), 2.0);
   EXPECT_EQ(copy.m_drawing, nullptr);
   map.attachLineIndex(drawing.get());
   ASSERT_TRUE(map.defineGrid(1.0, Point2f(0, 0)));
   // Braces make this a temporary; PointMap(map) as a statement would declare a new variable
   // called map and copy nothing.
   EXPECT_THROW(PointMap{map}, std::logic_error);
}

TEST(PointMapGrid, DisplayedAttributeFollowsTheTable)
{
   PointMap map(pstring("Grid"));
   AttributeTable& table = map.getAttributeTable();
   table.insertRow(pixelKey(PixelRef(0, 0)));
   table.insertColumn(pstring("a"));
   table.insertColumn(pstring("b"));
   EXPECT_EQ(map.getDisplayedAttribute(), -2) << "nothing displayed in the table";
   ColourScaleParams second;
   second.red = 0.75f;
   table.setColourScaleParams(1, second);
   map.setDisplayedAttribute(1);
   EXPECT_FLOAT_EQ(map.m_displayedColourScale.red, 0.75f) << "the shown column's parameters";
   EXPECT_EQ(table.getDisplayColumn(), 1);
   EXPECT_EQ(map.getDisplayedAttribute(), 1);
   // Changes the table without going through the map, so the getter has to notice and move from
   // column 1 to 0.
   table.setDisplayColumn(0, true);
   EXPECT_EQ(map.getDisplayedAttribute(), 0) << "the cache takes the table's column";
   ColourScaleParams params;
   params.blue = 0.25f;
   // With false, the parameters reach the map and the displayed column 0; column 1 keeps its blue
   // of 0.
   map.setColourScaleParams(params, false);
   EXPECT_FLOAT_EQ(map.m_displayedColourScale.blue, 0.25f);
   EXPECT_FLOAT_EQ(table.getColumn(0).displayParams.blue, 0.25f);
   EXPECT_FLOAT_EQ(table.getColumn(1).displayParams.blue, 0.0f);
}
