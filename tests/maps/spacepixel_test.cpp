/*
 * Tests SpacePixel, a grid over a region whose cells list the numbers of the lines passing through
 * them, while the lines themselves are stored by key. The tests follow a line from being added,
 * through crossing queries, trimming and drawing passes, to the binary record and back. Several
 * take a line out of the store but leave its number in the cells, to fix how each operation treats
 * such a number. The file tests compare bytes with stored fixtures or build records by hand, and
 * check that a failed read changes nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/binaryio.h"
#include "maps/spacepixel.h"
#include "tests/support/fixtures.h"

namespace {

// The first point becomes the line's start and the second its end, so swapping them turns the line
// round without moving it.
Line segment(double x1, double y1, double x2, double y2)
{
   return Line(Point2f(x1, y1), Point2f(x2, y2));
}

// The bytes also serve as a snapshot: the damage tests compare them before and after a failed
// read.
std::string written(SpacePixel& index)
{
   std::ostringstream out(std::ios::binary);
   EXPECT_TRUE(index.write(out));
   return out.str();
}

// Cells are indexed by column first, then row. Both must lie inside the grid, as no range check is
// made here.
std::vector<int> cellList(const SpacePixel& index, int x, int y)
{
   const pvector<int>& list = index.cells[x][y];
   std::vector<int> refs;
   for (size_t i = 0; i < list.size(); i++) {
      refs.push_back(list[i]);
   }
   return refs;
}

// Every cell on a stored line's walk lists the line's reference number.
void expectLinesEnteredInTheirCells(const SpacePixel& index)
{
   for (size_t i = 0; i < index.lines.size(); i++) {
      const int ref = index.lines[i].key;
      // The walk is worked out again from the stored line, so the test does not rely on what was
      // done when the line was entered. A count of exactly 1 catches a repeated number as well as
      // a missing one.
      pvector<PixelRef> walk = index.cellsOnLine(index.lines[i].value.line, 1);
      for (size_t c = 0; c < walk.size(); c++) {
         std::vector<int> refs = cellList(index, walk[c].x, walk[c].y);
         EXPECT_EQ(std::count(refs.begin(), refs.end(), ref), 1) << "line " << ref;
      }
   }
}

// A 10 x 10 grid of unit cells over (0,0)-(10,10).
void makeUnitGrid(SpacePixel& index)
{
   // With unit cells a coordinate such as 2.5 lies in the middle of cell 2, which is why many
   // tests use halves to stay clear of cell borders.
   index.initGrid(100, Point2f(0, 0), Point2f(10, 10), 1.0);
   // A failed ASSERT here leaves only this helper, and the calling test goes on.
   ASSERT_EQ(index.cols, 10);
   ASSERT_EQ(index.rows, 10);
}

TEST(SpacePixel, StartsEmptyWithoutAGrid)
{
   SpacePixel index("walls");
   EXPECT_EQ(index.getName(), pstring("walls"));
   EXPECT_EQ(index.rows, 0);
   EXPECT_EQ(index.cols, 0);
   EXPECT_FALSE(index.cells);
   // Starting at -1 makes 0 the number of the first line added.
   EXPECT_EQ(index.referenceCounter, -1);
   EXPECT_EQ(index.lines.size(), 0u);
   EXPECT_EQ(index.colour, 0xff000000u);
   EXPECT_TRUE(index.shown);
   EXPECT_FALSE(index.linesChanged);
   EXPECT_EQ(index.queryCounter, 0u);
   // A LineTest made on its own starts with this mark, while a line stored by addLine starts with
   // 0.
   EXPECT_EQ(LineTest().test, 0xffffffffu);
   // Nothing to walk, nothing to find, nothing to draw.
   EXPECT_FALSE(index.intersects(segment(0, 0, 1, 1), 1e-9));
   index.setDrawingRegion(Rect2f(Point2f(0, 0), Point2f(1, 1)));
   // Starts as false so that the true below must come from the call: with no lines the pass is
   // over at once.
   bool atEnd = false;
   EXPECT_FALSE(index.advanceDrawingCursor(atEnd));
   EXPECT_TRUE(atEnd);
}

TEST(SpacePixel, PointToCellUsesTheRelativePositionInTheRegion)
{
   // pointToCell needs only the size and the region, so these are set by hand and no cells are
   // made. A cell measures 1 by 1.
   SpacePixel index("grid");
   index.cols = 10;
   index.rows = 5;
   index.region = Rect2f(Point2f(0, 0), Point2f(10, 5));
   const double huge = 1e300;
   const double nan = std::numeric_limits<double>::quiet_NaN();
   struct Case
   {
      const char* what;
      Point2f point;
      // The result with the second argument false may lie outside the grid; with true it is held
      // to 0..9 in x and 0..4 in y.
      PixelRef free;
      PixelRef constrained;
   };
   // At these cell borders the result is the cell nearer zero: x 10 gives 9, 25 gives 24 and -3
   // gives -2. That keeps the far corner of the region inside the grid even without constraining.
   // Values too large for 16 bits stop at the ends of the range instead of wrapping, and a NaN
   // gives cell 0.
   const Case cases[] = {
       {"inside", Point2f(2.5, 2.5), PixelRef(2, 2), PixelRef(2, 2)},
       {"far corner of the region", Point2f(10, 5), PixelRef(9, 4), PixelRef(9, 4)},
       {"left of the region", Point2f(-3, 1.5), PixelRef(-2, 1), PixelRef(0, 1)},
       {"beyond the far corner", Point2f(25, 12), PixelRef(24, 11), PixelRef(9, 4)},
       {"just left truncates toward zero", Point2f(-0.5, 0), PixelRef(0, 0), PixelRef(0, 0)},
       {"far away saturates at 16 bits", Point2f(huge, -huge), PixelRef(32767, -32768), PixelRef(9, 0)},
       {"not a number", Point2f(nan, nan), PixelRef(0, 0), PixelRef(0, 0)},
   };
   for (const Case& c : cases) {
      EXPECT_EQ(index.pointToCell(c.point, false, 1), c.free) << c.what;
      EXPECT_EQ(index.pointToCell(c.point, true, 1), c.constrained) << c.what;
   }

   // A region of no width has no relative x position, so the column is 0 wherever the point lies,
   // while y is still placed as usual: 2.5 of 5 gives row 2.
   index.region = Rect2f(Point2f(3, 0), Point2f(3, 5));
   EXPECT_EQ(index.pointToCell(Point2f(7, 2.5), false, 1), PixelRef(0, 2)) << "zero-width region";
}

TEST(SpacePixel, InitGridSizesTheGridFromLinesAndAspect)
{
   struct Case
   {
      const char* what;
      int lines;
      Point2f min;
      Point2f max;
      double density;
      int rows;
      int cols;
   };
   // The sizes fit rows = sqrt(lines * density * width / height) and cols = sqrt(lines * density *
   // height / width), cut to whole numbers. For 100 lines over 2 by 1 that is 14.14 and 7.07, so
   // 14 and 7. Density 2 over 1 by 2 gives 10 and 20. Without lines, or without height, the grid
   // is a single cell. In the last case rows would run to hundreds of millions and stop at 32767,
   // while cols is sqrt(20), cut to 4.
   const Case cases[] = {
       {"wide region gets more rows", 100, Point2f(0, 0), Point2f(2, 1), 1.0, 14, 7},
       {"tall region, density 2", 100, Point2f(0, 0), Point2f(1, 2), 2.0, 10, 20},
       {"no lines", 0, Point2f(0, 0), Point2f(5, 5), 1.0, 1, 1},
       {"flat region", 10, Point2f(0, 0), Point2f(5, 0), 1.0, 1, 1},
       {"empty region", 10, Point2f(1, 1), Point2f(1, 1), 2.0, 1, 1},
       {"side capped for 16-bit cells", 2000000000, Point2f(0, 0), Point2f(1e8, 1), 1.0, 32767, 4},
   };
   for (const Case& c : cases) {
      SpacePixel index("grid");
      index.initGrid(c.lines, c.min, c.max, c.density);
      EXPECT_EQ(index.rows, c.rows) << c.what;
      EXPECT_EQ(index.cols, c.cols) << c.what;
      ASSERT_TRUE(index.cells) << c.what;
      // Reaching the last column and row shows that the cells were made for the full size, with
      // the column as the first index.
      EXPECT_EQ(index.cells[c.cols - 1][c.rows - 1].size(), 0u) << c.what;
   }
}

TEST(SpacePixel, InitGridDiscardsLinesAndCounters)
{
   SpacePixel index("grid");
   makeUnitGrid(index);
   index.addLine(segment(1, 1, 2, 2));
   // Moves the query counter off 0, so that the reset below can be seen.
   index.intersects(segment(0, 0, 1, 0), 0.0);
   index.initGrid(4, Point2f(0, 0), Point2f(2, 2), 1.0);
   EXPECT_EQ(index.lines.size(), 0u);
   EXPECT_EQ(index.referenceCounter, -1);
   EXPECT_EQ(index.queryCounter, 0u);
   EXPECT_EQ(index.region.max, Point2f(2, 2));
}

TEST(SpacePixel, AddLineNumbersLinesAndListsThemInTheirCells)
{
   SpacePixel index("walls");
   makeUnitGrid(index);
   // Runs through cells 0 to 3 of row 0. The next line climbs column 2 from row 0 to row 2, so the
   // two share cell (2, 0), which lists both in the order they were added.
   index.addLine(segment(0.5, 0.5, 3.5, 0.5));
   index.addLine(segment(2.5, 0.5, 2.5, 2.5));
   index.addLine(segment(9.5, 9.5, 8.5, 8.5));
   // Tells the drawing code that its current pass no longer fits the lines.
   EXPECT_TRUE(index.linesChanged);
   EXPECT_EQ(index.referenceCounter, 2);
   ASSERT_EQ(index.lines.size(), 3u);
   for (int i = 0; i < 3; i++) {
      EXPECT_EQ(index.lines[i].key, i);
      EXPECT_EQ(index.lines[i].value.test, 0u);
   }
   EXPECT_EQ(cellList(index, 2, 0), (std::vector<int>{0, 1}));
   EXPECT_EQ(cellList(index, 2, 2), (std::vector<int>{1}));
   EXPECT_EQ(cellList(index, 4, 0), (std::vector<int>{}));
   expectLinesEnteredInTheirCells(index);
}

TEST(SpacePixel, IntersectsOnlyForProperCrossings)
{
   SpacePixel index("walls");
   makeUnitGrid(index);
   // One wall stands at x = 2 from y 1 to 9, the other lies at y = 5 from x 3 to 9.
   index.addLine(segment(2, 1, 2, 9));
   index.addLine(segment(3, 5, 9, 5));
   struct Case
   {
      const char* what;
      Line line;
      bool crosses;
   };
   // A crossing needs the ends of each line on opposite sides of the other. The line from (6, 2)
   // to (7, 8) passes y = 5 at x = 6.5, inside the wall. Touching at an end does not count, nor
   // does lying on the wall itself, even when drawn the other way round.
   const Case cases[] = {
       {"crosses the vertical wall", segment(0, 3, 4, 3), true},
       {"crosses the horizontal wall", segment(6, 2, 7, 8), true},
       {"only shares an end point", segment(2, 9, 4, 9.5), false},
       {"the wall's own copy", segment(2, 9, 2, 1), false},
       {"apart", segment(5, 0.5, 6, 0.5), false},
       {"collinear but disjoint", segment(0, 5, 1.5, 5), false},
   };
   // The counter goes up by one per query, whether or not a crossing is found.
   uint32_t queries = index.queryCounter;
   for (const Case& c : cases) {
      EXPECT_EQ(index.intersects(c.line, 1e-9), c.crosses) << c.what;
      EXPECT_EQ(index.queryCounter, ++queries) << c.what;
   }

   // A wall listed in every cell of the query is examined and marked once.
   EXPECT_FALSE(index.intersects(segment(1.5, 1, 1.5, 4.9), 1e-9));
   // The mark left on the wall is the number of the query that examined it.
   EXPECT_EQ(index.lines[0].value.test, index.queryCounter);
}

TEST(SpacePixel, IntersectsSkipsNumbersWhoseLineLeftTheMap)
{
   SpacePixel index("walls");
   makeUnitGrid(index);
   index.addLine(segment(2, 1, 2, 9));
   index.addLine(segment(5, 1, 5, 9));
   // Takes the line out of the store only, so the cells go on listing number 0. The position is
   // looked up by key because remove_at takes an index.
   index.lines.remove_at(static_cast<size_t>(index.lines.find_index(0)));
   EXPECT_FALSE(index.intersects(segment(0, 3, 4, 3), 1e-9));
   // The longer query passes the lost wall at x = 2 and still finds the one at x = 5, so a lost
   // number must not end the search.
   EXPECT_TRUE(index.intersects(segment(0, 3, 6, 3), 1e-9));
}

TEST(SpacePixel, SplitLineTrimsAtTheFirstBlockingWall)
{
   struct Case
   {
      const char* what;
      std::vector<Line> walls;
      Line line;
      // 1 keeps the start and moves the end; 0 keeps the end and moves the start.
      short keepEnd;
      Point2f start;
      Point2f end;
   };
   // Two walls, so that the blocking wall nearest the kept end can be told from the other one.
   const std::vector<Line> twoWalls = {segment(3, 0, 3, 4), segment(6, 0, 6, 4)};
   // Where two walls meet on the line, as at (5, 2), their far ends decide. With far ends at (5,
   // 4) and (5, 0) they lie on both sides of y = 2 and block; with (5, 4) and (7, 4) both lie
   // above it and the line passes.
   const Case cases[] = {
       {"crosses nothing", {segment(8, 6, 8, 9)}, segment(1, 2, 6, 1), 1, Point2f(1, 2), Point2f(6, 1)},
       {"keeps the start", twoWalls, segment(1, 2, 9, 2), 1, Point2f(1, 2), Point2f(3, 2)},
       {"keeps the end", twoWalls, segment(1, 2, 9, 2), 0, Point2f(6, 2), Point2f(9, 2)},
       {"backwards line keeps its start", twoWalls, segment(9, 2, 1, 2), 1, Point2f(9, 2), Point2f(6, 2)},
       {"sloped line follows its slope", twoWalls, segment(1, 1, 9, 3), 1, Point2f(1, 1), Point2f(3, 1.5)},
       {"corner with walls on opposite sides blocks",
        {segment(5, 2, 5, 4), segment(5, 2, 5, 0)},
        segment(1, 2, 9, 2),
        1,
        Point2f(1, 2),
        Point2f(5, 2)},
       {"corner with both walls on one side passes",
        {segment(5, 2, 5, 4), segment(5, 2, 7, 4)},
        segment(1, 2, 9, 2),
        1,
        Point2f(1, 2),
        Point2f(9, 2)},
       {"a wall ending at the kept end does not block",
        {segment(3, 0, 3, 4)},
        segment(3, 4, 9, 4),
        1,
        Point2f(3, 4),
        Point2f(9, 4)},
       {"steep line trims on y", {segment(0, 6, 4, 6)}, segment(2, 1, 2.5, 9), 1, Point2f(2, 1), Point2f(2.3125, 6)},
   };
   for (const Case& c : cases) {
      SpacePixel index("walls");
      makeUnitGrid(index);
      for (const Line& wall : c.walls) {
         index.addLine(wall);
      }
      // splitLine changes the line it is given, so each case works on a copy.
      Line line = c.line;
      // Trimming may move an end but must not turn the line round, so the direction flags are kept
      // for comparison.
      const unsigned char rises = line.rises;
      const unsigned char forward = line.forward;
      // From (1, 1) to (9, 3) the slope is 0.25, so the cut at x = 3 has y = 1 + 2 * 0.25 = 1.5.
      // The steep line is worked out from y instead: at y = 6 it has gone 5/8 of its height, so x
      // = 2 + 0.5 * 5/8 = 2.3125.
      index.splitLine(line, c.keepEnd);
      EXPECT_EQ(line.start(), c.start) << c.what;
      EXPECT_EQ(line.end(), c.end) << c.what;
      EXPECT_EQ(line.rises, rises) << c.what;
      EXPECT_EQ(line.forward, forward) << c.what;
   }
}

TEST(SpacePixel, SplitLineReportsANumberWhoseLineLeftTheMap)
{
   SpacePixel index("walls");
   makeUnitGrid(index);
   index.addLine(segment(3, 0, 3, 4));
   // Leaves number 0 in the cells without a line. Where intersects passes over such a number,
   // splitLine throws.
   index.lines.remove_at(0);
   Line line = segment(1, 2, 9, 2);
   try {
      index.splitLine(line, 1);
      // FAIL records the failure and returns from the test, so it does not run into the catch
      // below.
      FAIL() << "no exception";
   }
   catch (const pexception& e) {
      EXPECT_EQ(e.error_code(), 4099);
   }
}

TEST(SpacePixel, SortCellLinesDropsLostLinesAndSorts)
{
   SpacePixel index("walls");
   makeUnitGrid(index);
   // All three lines lie wholly inside cell (0, 0), so one list holds every number in use.
   index.addLine(segment(0.2, 0.2, 0.8, 0.8));
   index.addLine(segment(0.3, 0.2, 0.9, 0.8));
   index.addLine(segment(0.4, 0.2, 0.7, 0.8));
   index.lines.remove_at(static_cast<size_t>(index.lines.find_index(1)));
   pvector<int>& cell = index.cells[0][0];
   // The list is filled by hand: out of order, with 1, whose line was just removed, and 7, which
   // was not handed out. Only 0 and 2 still have lines.
   cell.clear();
   for (int ref : {2, 1, 0, 7}) {
      cell.push_back(ref);
   }
   index.sortCellLines();
   EXPECT_EQ(cellList(index, 0, 0), (std::vector<int>{0, 2}));
}

// Runs one whole drawing pass over the view and returns the keys in the order the lines were
// handed out.
std::vector<int> drawnKeys(SpacePixel& index, const Rect2f& view)
{
   index.setDrawingRegion(view);
   std::vector<int> keys;
   bool atEnd = false;
   // currentDrawingLine is called only after advanceDrawingCursor has returned true, which is when
   // the cursor stands on a line.
   while (index.advanceDrawingCursor(atEnd)) {
      const Line& line = index.currentDrawingLine();
      for (size_t i = 0; i < index.lines.size(); i++) {
         // The drawing call gives a line without its key, so the key is found again by comparing
         // corners. Lines in a test that uses this helper need differing corners, or one drawn
         // line would add several keys.
         if (index.lines[i].value.line.min == line.min && index.lines[i].value.line.max == line.max) {
            keys.push_back(index.lines[i].key);
         }
      }
   }
   EXPECT_TRUE(atEnd);
   // A finished pass leaves the cursor one past the last line.
   EXPECT_EQ(index.drawingCursor, static_cast<int>(index.lines.size()));
   return keys;
}

TEST(SpacePixel, DrawingHandsOutEachLineOfTheRegionOnce)
{
   SpacePixel index("walls");
   makeUnitGrid(index);
   index.addLine(segment(0.5, 0.5, 4.5, 3.5));
   index.addLine(segment(8.5, 8.5, 9.5, 9.5));
   index.addLine(segment(1.5, 4.5, 1.5, 0.5));

   EXPECT_EQ(drawnKeys(index, Rect2f(Point2f(0, 0), Point2f(5, 5))), (std::vector<int>{0, 2}));
   // addLine set this flag; by the end of the pass it has been cleared.
   EXPECT_FALSE(index.linesChanged);
   EXPECT_EQ(drawnKeys(index, Rect2f(Point2f(-10, -10), Point2f(20, 20))), (std::vector<int>{0, 1, 2}));

   // Adding a line invalidates the pass until the region is set again.
   index.setDrawingRegion(Rect2f(Point2f(0, 0), Point2f(10, 10)));
   index.addLine(segment(6.5, 6.5, 7.5, 6.5));
   // A false result has two meanings, told apart by atEnd: true when the pass is finished, false
   // when the lines have changed and setDrawingRegion must be called again.
   bool atEnd = false;
   EXPECT_FALSE(index.advanceDrawingCursor(atEnd));
   EXPECT_FALSE(atEnd);
   EXPECT_EQ(drawnKeys(index, Rect2f(Point2f(6, 6), Point2f(8, 8))), (std::vector<int>{3}));
}

TEST(SpacePixel, NewDrawingRegionForgetsAnUnfinishedPass)
{
   SpacePixel index("walls");
   makeUnitGrid(index);
   index.addLine(segment(0.5, 0.5, 1.5, 0.5));
   index.addLine(segment(0.5, 2.5, 1.5, 2.5));
   index.addLine(segment(8.5, 8.5, 9.5, 9.5));
   index.setDrawingRegion(Rect2f(Point2f(0, 0), Point2f(3, 3)));
   bool atEnd = false;
   ASSERT_TRUE(index.advanceDrawingCursor(atEnd));
   index.currentDrawingLine();
   EXPECT_EQ(drawnKeys(index, Rect2f(Point2f(8, 8), Point2f(10, 10))), (std::vector<int>{2}));
}

// Compares what the record carries. Cells, query counter and drawing state are left out, so
// callers check the cells separately. Lines are matched by position, start and end, which makes
// both order and direction count.
void expectSameIndex(const SpacePixel& a, const SpacePixel& b)
{
   EXPECT_EQ(a.name, b.name);
   EXPECT_EQ(a.shown, b.shown);
   EXPECT_EQ(a.colour, b.colour);
   EXPECT_EQ(a.region.min, b.region.min);
   EXPECT_EQ(a.region.max, b.region.max);
   EXPECT_EQ(a.rows, b.rows);
   EXPECT_EQ(a.cols, b.cols);
   EXPECT_EQ(a.referenceCounter, b.referenceCounter);
   ASSERT_EQ(a.lines.size(), b.lines.size());
   for (size_t i = 0; i < a.lines.size(); i++) {
      EXPECT_EQ(a.lines[i].key, b.lines[i].key);
      EXPECT_EQ(a.lines[i].value.test, b.lines[i].value.test);
      EXPECT_EQ(a.lines[i].value.line.start(), b.lines[i].value.line.start());
      EXPECT_EQ(a.lines[i].value.line.end(), b.lines[i].value.line.end());
   }
}

TEST(SpacePixelFile, WritesTheKeyedLayoutAndReadsItBackByteIdentical)
{
   SpacePixel index("walls");
   // A region twice as wide as high, so a mix-up of its sides or of rows and columns would show in
   // the record.
   index.initGrid(2, Point2f(0, 0), Point2f(4, 2), 1.0);
   index.addLine(segment(0, 0, 4, 2));
   // Runs from right to left, so the record has to keep the direction and not just the two
   // corners.
   index.addLine(segment(3, 2, 1, 0));
   // A mark other than 0, together with the colour and the hidden state below, shows up a field
   // that is dropped and left at its starting value.
   index.lines[1].value.test = 7;
   index.colour = 0xff336699;
   index.shown = false;

   const std::string bytes = written(index);
   // Comparing with stored bytes fixes the layout itself; writing and reading back alone would not
   // notice a change made to both sides.
   EXPECT_EQ(bytes, readFixture("lineindex_v100.bin"));

   // Given another name, so that the right one can only come from the record.
   SpacePixel copy("other");
   std::istringstream in(bytes, std::ios::binary);
   EXPECT_TRUE(copy.read(in, 100));
   expectSameIndex(index, copy);
   expectLinesEnteredInTheirCells(copy);
   EXPECT_EQ(written(copy), bytes);
}

TEST(SpacePixelFile, Version99NumbersPlainLinesInFileOrder)
{
   SpacePixel index("before");
   std::istringstream in(readFixture("lineindex_v99.bin"), std::ios::binary);
   EXPECT_TRUE(index.read(in, 99));
   EXPECT_EQ(index.name, pstring("old"));
   EXPECT_TRUE(index.shown);
   EXPECT_EQ(index.colour, 0xff0000ffu);
   EXPECT_EQ(index.rows, 2);
   EXPECT_EQ(index.cols, 2);
   ASSERT_EQ(index.lines.size(), 3u);
   // Lines without keys are numbered 0, 1, 2 as they are read, and the counter ends at the last
   // number, so lines added later carry on from there.
   for (int i = 0; i < 3; i++) {
      EXPECT_EQ(index.lines[i].key, i);
      EXPECT_EQ(index.lines[i].value.test, 0u);
   }
   EXPECT_EQ(index.referenceCounter, 2);
   EXPECT_EQ(index.lines[1].value.line.start(), Point2f(1, 9));
   EXPECT_EQ(index.lines[2].value.line.start(), Point2f(8, 6));
   expectLinesEnteredInTheirCells(index);
}

TEST(SpacePixelFile, Version79ScalesUnitCoordinatesAndKeepsNameless)
{
   SpacePixel index("before");
   // Set to values other than the defaults, to show that a version 79 record leaves them alone.
   // The name is treated differently and becomes <unknown>.
   index.shown = false;
   index.colour = 0xff123456;
   std::istringstream in(readFixture("lineindex_v79.bin"), std::ios::binary);
   EXPECT_TRUE(index.read(in, 79));
   EXPECT_EQ(index.name, pstring("<unknown>"));
   EXPECT_FALSE(index.shown);
   EXPECT_EQ(index.colour, 0xff123456u);
   EXPECT_EQ(index.rows, 3);
   EXPECT_EQ(index.cols, 3);
   ASSERT_EQ(index.lines.size(), 1u);
   const Line& line = index.lines[0].value.line;
   // The corners come out in the region's units. The start has the larger x and the smaller y, so
   // the line's leftward direction survives the scaling.
   EXPECT_EQ(line.min, Point2f(15, 40));
   EXPECT_EQ(line.max, Point2f(25, 60));
   EXPECT_EQ(line.start(), Point2f(25, 40));
   EXPECT_EQ(index.referenceCounter, 0);
   expectLinesEnteredInTheirCells(index);
}

// A record built field by field, for the version gates and damaged input.
struct Record
{
   std::ostringstream out{std::ios::binary};

   // A 32-bit length followed by the characters, without a closing zero. As with the other
   // methods, returning the record lets calls be chained in file order.
   Record& name(const std::string& text)
   {
      binaryio::write<uint32_t>(out, static_cast<uint32_t>(text.size()));
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      return *this;
   }
   template <class T>
   Record& put(T value)
   {
      binaryio::write<T>(out, value);
      return *this;
   }
   // Writes the region (0, 0) to (10, 10) as four doubles, 32 bytes in all, then rows before
   // columns.
   Record& grid(int32_t rows, int32_t cols)
   {
      for (double v : {0.0, 0.0, 10.0, 10.0}) {
         put<double>(v);
      }
      return put<int32_t>(rows).put<int32_t>(cols);
   }
   // An entry is its key, the line and two 32-bit zeros.
   Record& keyed(int32_t key, const Line& line)
   {
      put<int32_t>(key);
      line.write(out);
      return put<uint32_t>(0).put<uint32_t>(0);
   }
   std::string bytes() const { return out.str(); }
};

TEST(SpacePixelFile, VersionGatesDecideNameShownAndColour)
{
   struct Case
   {
      const char* what;
      int version;
      std::string bytes;
      const char* name;
      bool shown;
      uint32_t colour;
   };
   // The name and shown flag are present from 80, the colour only from 91. These records end with
   // a line count of 0 and have no reference counter ahead of it, unlike the version 100 records
   // built below.
   const Case cases[] = {
       {"80 has a name and shown flag, no colour", 80,
        Record().name("layer").put<uint8_t>(0).grid(1, 1).put<uint32_t>(0).bytes(), "layer", false, 0xff000000u},
       {"an empty name becomes unknown", 90,
        Record().name("").put<uint8_t>(1).grid(1, 1).put<uint32_t>(0).bytes(), "<unknown>", true, 0xff000000u},
       {"91 has a colour", 91,
        Record().name("c").put<uint8_t>(1).put<int32_t>(0x7f00ff00).grid(1, 1).put<uint32_t>(0).bytes(), "c",
        true, 0x7f00ff00u},
   };
   for (const Case& c : cases) {
      SpacePixel index("before");
      std::istringstream in(c.bytes, std::ios::binary);
      EXPECT_TRUE(index.read(in, c.version)) << c.what;
      EXPECT_EQ(index.name, pstring(c.name)) << c.what;
      EXPECT_EQ(index.shown, c.shown) << c.what;
      EXPECT_EQ(index.colour, c.colour) << c.what;
      // Bytes left over would mean that a field had been skipped, even if the values read so far
      // look right.
      EXPECT_EQ(in.peek(), std::char_traits<char>::eof()) << c.what << ": record not read to its end";
   }
}

TEST(SpacePixelFile, UnsortedKeysAreSortedAndTheCounterRaised)
{
   // The stored counter is 3 although keys go up to 9. Keeping 3 would hand out 4 and then 5,
   // which is already taken.
   const std::string bytes = Record()
                                 .name("keys")
                                 .put<uint8_t>(1)
                                 .put<int32_t>(0)
                                 .grid(4, 4)
                                 .put<int32_t>(3)
                                 .put<uint32_t>(3)
                                 .keyed(9, segment(1, 1, 2, 1))
                                 .keyed(-4, segment(5, 5, 6, 6))
                                 .keyed(5, segment(8, 8, 9, 9))
                                 .bytes();
   SpacePixel index("before");
   std::istringstream in(bytes, std::ios::binary);
   EXPECT_TRUE(index.read(in, 100));
   ASSERT_EQ(index.lines.size(), 3u);
   EXPECT_EQ(index.lines[0].key, -4);
   EXPECT_EQ(index.lines[1].key, 5);
   EXPECT_EQ(index.lines[2].key, 9);
   // Looks the line up by key, to show that lines moved along with their keys in the sort.
   EXPECT_EQ(index.lines.find(9).line.min, Point2f(1, 1));
   EXPECT_EQ(index.referenceCounter, 9);
   expectLinesEnteredInTheirCells(index);
   index.addLine(segment(3, 3, 4, 4));
   // One more than the raised counter of 9.
   EXPECT_EQ(index.lines.tail().key, 10);
}

TEST(SpacePixelFile, DamagedRecordsFailAndLeaveTheIndexAsItWas)
{
   const std::string good = readFixture("lineindex_v100.bin");
   // Starts a version 100 record up to and including the reference counter; each case adds its own
   // line count and entries.
   auto header = [](int32_t rows, int32_t cols) {
      Record record;
      record.name("bad").put<uint8_t>(1).put<int32_t>(0).grid(rows, cols).put<int32_t>(0);
      return record;
   };
   struct Case
   {
      const char* what;
      std::string bytes;
   };
   // The first cut leaves the 4 length bytes and 2 of the 5 letters. The second adds up length,
   // name, shown flag, colour, region and grid size, and so stops before the counter. A side of
   // 32768 is one above the largest allowed. The last case uses allowed sides, but asks for over a
   // thousand million cells to hold a single line.
   const Case cases[] = {
       {"ends inside the name", good.substr(0, 6)},
       {"ends after the grid size", good.substr(0, 4 + 5 + 1 + 4 + 32 + 8)},
       {"ends inside a line", good.substr(0, good.size() - 20)},
       {"no rows", header(0, 4).put<uint32_t>(0).bytes()},
       {"too many rows", header(32768, 4).put<uint32_t>(0).bytes()},
       {"negative columns", header(4, -1).put<uint32_t>(0).bytes()},
       {"a count the stream cannot hold", header(4, 4).put<uint32_t>(0xffffffffu).bytes()},
       {"a repeated key", header(4, 4).put<uint32_t>(2).keyed(3, segment(1, 1, 2, 2)).keyed(3, segment(5, 5, 6, 6)).bytes()},
       {"a grid far larger than its lines", header(32767, 32767).put<uint32_t>(1).keyed(0, segment(1, 1, 2, 2)).bytes()},
   };
   for (const Case& c : cases) {
      // The index starts with a grid and a line, so a read that clears or fills it before failing
      // would be noticed.
      SpacePixel index("kept");
      makeUnitGrid(index);
      index.addLine(segment(1, 1, 3, 3));
      const std::string before = written(index);
      std::istringstream in(c.bytes, std::ios::binary);
      try {
         index.read(in, 100);
         // ADD_FAILURE does not return, so the comparison after the catch still runs.
         ADD_FAILURE() << c.what << ": read succeeded";
      }
      catch (const pexception& e) {
         EXPECT_EQ(e.error_code(), 2) << c.what;
      }
      EXPECT_EQ(written(index), before) << c.what;
      // The record does not hold the cell lists, so equal bytes say nothing about them and they
      // are checked on their own.
      expectLinesEnteredInTheirCells(index);
   }
}

TEST(SpacePixelFile, OldPlainRecordWithAShortLineListFails)
{
   const std::string v99 = readFixture("lineindex_v99.bin");
   SpacePixel index("kept");
   // One byte short, so the damage is met only at the very end, when name, grid size and the
   // earlier lines have been read.
   std::istringstream in(v99.substr(0, v99.size() - 1), std::ios::binary);
   EXPECT_THROW(index.read(in, 99), pexception);
   EXPECT_EQ(index.name, pstring("kept"));
   EXPECT_EQ(index.lines.size(), 0u);
   // The index had no grid before the read and must not have gained one.
   EXPECT_FALSE(index.cells);
}

} // namespace
