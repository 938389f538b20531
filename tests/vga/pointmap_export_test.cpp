/*
 * Checks a point map's text exports and the cursors that a drawing routine steps through. Small
 * maps are built by hand, with visibility nodes and table rows filled in directly, so expected
 * lines, counts and colours follow from a few cells. The export tests write to string streams and
 * compare the text. The drawing tests set a region, advance a cursor until it returns false, and
 * read the current cell or line between advances.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "maps/colourscale.h"
#include "pointmap_testutil.h"
#include "tests/support/commalocale.h"
#include "tests/support/fixtures.h"
#include "vga/visibilitynode.h"

namespace {

// Gives every listed point a node that sees the listed cells.
void see(PointMap& map, const PixelRef& from, std::initializer_list<PixelRef> seen)
{
   // Targets are filed by their offset from the viewing cell: (1, 0) seen from (0, 0) goes under
   // whichBin(1, 0), and the reverse under whichBin(-1, 0).
   pvector<PixelRef> lists[32];
   float distances[32] = {};
   for (const PixelRef& p : seen) {
      lists[whichBin(p.x - from.x, p.y - from.y)].push_back(p);
   }
   GridPoint& cell = map.getPoint(from);
   cell.m_node = std::make_unique<VisibilityNode>();
   cell.m_node->make(from, lists, distances, 255);
}

// Three points of a 3 x 2 grid of spacing 0.5 with centre (10, 20) at cell
// (0, 0): (0,0) and (1,0) see each other, (1,0) and (2,1) too; (0,0) is
// merged with (2,1). Two columns of values.
struct SmallMap
{
   // Member order matters: maps takes the raw pointer from drawing, and map refers into maps.
   // Destruction runs in reverse, so the drawing outlives the maps.
   std::unique_ptr<DrawingFileSets> drawing =
       makeDrawing({}, Rect2f(Point2f(10, 20), Point2f(11, 20.5)));
   PointMaps maps{drawing.get()};
   PointMap& map;

   SmallMap() : map(maps.at(static_cast<size_t>(maps.appendNewMap(pstring("Small")))))
   {
      map.defineGrid(0.5, Point2f(0, 0));
      map.toggleCell(Point2f(10, 20), true);
      map.toggleCell(Point2f(10.5, 20), true);
      map.toggleCell(Point2f(11, 20.5), true);
      map.linkCellPair(PixelRef(0, 0), PixelRef(2, 1));
      // see() fills only the node of its first cell, so mutual sight needs a call for each side.
      see(map, PixelRef(0, 0), {PixelRef(1, 0)});
      see(map, PixelRef(1, 0), {PixelRef(0, 0), PixelRef(2, 1)});
      see(map, PixelRef(2, 1), {PixelRef(1, 0)});
      AttributeTable& table = map.getAttributeTable();
      table.insertColumn(pstring("Connectivity"));
      table.insertColumn(pstring("Area"));
      // 0.125 is exact in binary, while a float can hold neither 1/3 nor 12345.678 exactly, so the
      // exported text depends on how many digits are written.
      const float values[3][2] = {{0.125f, 1}, {1.0f / 3.0f, 2}, {12345.678f, 1}};
      const PixelRef cells[3] = {PixelRef(0, 0), PixelRef(1, 0), PixelRef(2, 1)};
      for (int i = 0; i < 3; i++) {
         int row = table.insertRow(pixelKey(cells[i]));
         table.setValue(row, 0, values[i][0]);
         table.setValue(row, 1, values[i][1]);
      }
      map.m_processed = true;
   }
};

} // namespace

TEST(PointMapExport, TextExportsMatchTheirGoldenFiles)
{
   struct Case
   {
      const char* fixture;
      void (*write)(PointMap&, std::ostream&);
   };
   const Case cases[] = {
       {"pointmap_points.txt", [](PointMap& m, std::ostream& os) { m.exportPointList(os, '\t'); }},
       {"pointmap_attributes.txt",
        [](PointMap& m, std::ostream& os) { m.exportAttributeTable(os, '\t'); }},
       {"pointmap_links.csv", [](PointMap& m, std::ostream& os) { m.exportLinkLines(os, ','); }},
       {"pointmap_graph.net", [](PointMap& m, std::ostream& os) { m.exportPajek(os); }},
   };
   // Stays in force until the test ends, so all four exports run under it. Number text that
   // followed a comma locale would turn 0.125 into 0,125.
   ScopedCommaLocale comma;
   SmallMap small;
   for (const Case& c : cases) {
      std::ostringstream os;
      c.write(small.map, os);
      EXPECT_EQ(os.str(), readFixture(c.fixture)) << c.fixture;
   }
}

TEST(PointMapExport, PajekOfTwoPointsThatSeeEachOther)
{
   auto drawing = makeDrawing({}, Rect2f(Point2f(0, 0), Point2f(1, 0)));
   PointMaps maps(drawing.get());
   maps.appendNewMap(pstring("Two"));
   PointMap& map = maps.getDisplayedPointMap();
   ASSERT_TRUE(map.defineGrid(1.0, Point2f(0, 0)));
   map.toggleCell(Point2f(0, 0), true);
   map.toggleCell(Point2f(1, 0), true);
   see(map, PixelRef(0, 0), {PixelRef(1, 0)});
   see(map, PixelRef(1, 0), {PixelRef(0, 0)});
   std::ostringstream os;
   map.exportPajek(os);
   std::istringstream lines(os.str());
   std::string line;
   std::vector<std::string> all;
   while (std::getline(lines, line)) {
      all.push_back(line);
   }
   // Stops the test on a wrong count, because the checks below index all[0] to all[4].
   ASSERT_EQ(all.size(), 5u);
   EXPECT_EQ(all[0], "*Vertices 2");
   // Vertices are numbered from 1 and labelled with the cell key; column 1, row 0 gives 1 * 65536
   // + 0 = 65536. Only this prefix is compared.
   EXPECT_EQ(all[1].substr(0, 6), "1 \"0\" ");
   EXPECT_EQ(all[2].substr(0, 10), "2 \"65536\" ");
   EXPECT_EQ(all[3], "*Edges");
   // Both nodes list the other point, yet the pair is expected as a single edge.
   EXPECT_EQ(all[4], "1 2 1");
}

TEST(PointMapExport, MapInfoWritesOnePointObjectPerPoint)
{
   SmallMap small;
   std::ostringstream mif;
   std::ostringstream mid;
   ASSERT_TRUE(small.map.exportMapInfo(mif, mid));
   const std::string objects = mif.str();
   const std::string rows = mid.str();
   size_t points = 0;
   // Searching on from at + 1 steps past the match just counted; from at itself the loop would
   // never end.
   for (size_t at = objects.find("Point "); at != std::string::npos;
        at = objects.find("Point ", at + 1)) {
      points++;
   }
   EXPECT_EQ(points, 3u);
   EXPECT_NE(objects.find("Point 11 20.5"), std::string::npos);
   EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 3);
}

TEST(PointMapDrawing, IterationVisitsFilledAndBlockedCellsByStep)
{
   auto drawing = makeSquareRoom();
   PointMaps maps(drawing.get());
   PointMap& map = fillSquareRoom(maps);
   struct Case
   {
      Rect2f region;
      double length;
      PixelRef first;
      int visited;
   };
   // The room has 11 x 11 cells, hence 121 at full density. A length of 3.5 thins the pass, which
   // then starts at (2, 0) instead of the corner. The third region lies left of the map and is
   // pulled to column 0, leaving rows 2, 3 and 4. Both ends of a region count, so columns 3 to 4
   // by rows 3 to 4 make 4 cells.
   const Case cases[] = {
       {Rect2f(Point2f(0, 0), Point2f(10, 10)), 1.0, PixelRef(0, 0), 121},
       {Rect2f(Point2f(0, 0), Point2f(10, 10)), 3.5, PixelRef(2, 0), 15},
       {Rect2f(Point2f(-50, 2), Point2f(-40, 4)), 0.2, PixelRef(0, 2), 3},
       {Rect2f(Point2f(3, 3), Point2f(4, 4)), 1.0, PixelRef(3, 3), 4},
   };
   for (const Case& c : cases) {
      map.setDrawingStep(c.length);
      map.setDrawingRegion(c.region);
      // Setting the region leaves the cursor before the first cell, so one advance must come
      // before the cell is read. The count below starts at 1 for it.
      ASSERT_TRUE(map.advanceDrawingCursor());
      EXPECT_EQ(map.getDrawingCell(), c.first);
      int visited = 1;
      while (map.advanceDrawingCursor()) {
         visited++;
      }
      EXPECT_EQ(visited, c.visited);
      EXPECT_FALSE(map.advanceDrawingCursor()) << "a finished pass stays finished";
   }
}

TEST(PointMapDrawing, EmptyRegionFinishesAtOnce)
{
   auto drawing = makeDrawing({}, Rect2f(Point2f(0, 0), Point2f(10, 10)));
   PointMaps maps(drawing.get());
   maps.appendNewMap(pstring("Empty"));
   PointMap& map = maps.getDisplayedPointMap();
   ASSERT_TRUE(map.defineGrid(1.0, Point2f(0, 0)));
   map.setDrawingRegion(Rect2f(Point2f(0, 0), Point2f(10, 10)));
   EXPECT_FALSE(map.advanceDrawingCursor());
   // With no filled cell to stop at, the cursor runs through the region and rests on its last
   // cell.
   EXPECT_EQ(map.getDrawingCell(), PixelRef(10, 10));
   EXPECT_FALSE(map.advanceDrawingCursor());
}

TEST(PointMapDrawing, PointColoursFollowTheCellState)
{
   auto drawing = makeSquareRoom();
   PointMaps maps(drawing.get());
   PointMap& map = fillSquareRoom(maps);
   map.getPoint(PixelRef(5, 5)).m_state |= GridPoint::SEMIFILLED;
   Rect2f one(Point2f(3, 3), Point2f(3, 3));
   map.selectRegion(one, false);
   struct Case
   {
      PixelRef cell;
      uint32_t colour;
   };
   const Case cases[] = {
       {PixelRef(0, 0), 0u},          {PixelRef(1, 1), 0xff77bb77u}, {PixelRef(5, 5), 0xff7777bbu},
       {PixelRef(4, 4), 0xff777777u}, {PixelRef(3, 3), 0xffffff77u},
   };
   for (const Case& c : cases) {
      Point2f centre = map.depixelate(c.cell);
      // A region of zero size at a cell's centre holds just that cell, so one advance puts the
      // cursor there. Colour and selection are read for the cursor's cell.
      map.setDrawingRegion(Rect2f(centre, centre));
      ASSERT_TRUE(map.advanceDrawingCursor());
      EXPECT_EQ(map.getPointColour(), c.colour) << c.cell.x << "," << c.cell.y;
      EXPECT_EQ(map.isPointSelected(), c.cell == PixelRef(3, 3));
   }
   // A processed map colours points by their displayed value.
   AttributeTable& table = map.getAttributeTable();
   table.insertColumn(pstring("Value"));
   table.setValue(table.insertRow(pixelKey(PixelRef(4, 4))), 0, 7.0f);
   map.m_processed = true;
   map.setDisplayedAttribute(0);
   map.setDrawingRegion(Rect2f(Point2f(4, 4), Point2f(4, 4)));
   ASSERT_TRUE(map.advanceDrawingCursor());
   // The mask drops the top byte of the table's colour and the or sets it to 0xff, so only the
   // lower three bytes come from makeColour.
   uint32_t expected =
       0xff000000u | (makeColour(table.getRow(0).displayValue, table.displayParams) & 0xffffffu);
   EXPECT_EQ(map.getPointColour(), expected);
}

TEST(PointMapDrawing, GridLinesSpanTheRegionBetweenItsCells)
{
   auto drawing = makeDrawing({}, Rect2f(Point2f(0, 0), Point2f(10, 10)));
   PointMaps maps(drawing.get());
   maps.appendNewMap(pstring("Lines"));
   PointMap& map = maps.getDisplayedPointMap();
   ASSERT_TRUE(map.defineGrid(1.0, Point2f(0, 0)));
   // Covers columns 2 to 4 and rows 3 to 4. Edges lie halfway between centres, at x = 2.5 and 3.5
   // and at y = 3.5, and lines reach half a cell past the outer centres.
   map.setDrawingRegion(Rect2f(Point2f(2, 3), Point2f(4, 4)));
   int edges = 0;
   while (map.nextColumnEdge()) {
      Line edge = map.getColumnEdgeLine();
      EXPECT_DOUBLE_EQ(edge.min.x, 2.5 + edges);
      EXPECT_DOUBLE_EQ(edge.min.y, 2.5);
      EXPECT_DOUBLE_EQ(edge.max.y, 4.5);
      edges++;
   }
   EXPECT_EQ(edges, 2) << "edges between the region's three columns";
   int lines = 0;
   while (map.nextRowLine()) {
      Line row = map.getRowLine();
      EXPECT_DOUBLE_EQ(row.min.y, 3.0 + lines);
      EXPECT_DOUBLE_EQ(row.min.x, 1.5);
      EXPECT_DOUBLE_EQ(row.max.x, 4.5);
      lines++;
   }
   EXPECT_EQ(lines, 2) << "centre lines of both rows";
   int columnLines = 0;
   while (map.nextColumnLine()) {
      EXPECT_DOUBLE_EQ(map.getColumnLine().min.x, 2.0 + columnLines);
      columnLines++;
   }
   EXPECT_EQ(columnLines, 3);
   int rowEdges = 0;
   while (map.nextRowEdge()) {
      EXPECT_DOUBLE_EQ(map.getRowEdgeLine().min.y, 3.5);
      rowEdges++;
   }
   EXPECT_EQ(rowEdges, 1);
}

TEST(PointMapDrawing, LinkCursorWalksTheMergeLinks)
{
   SmallMap small;
   PointMap& map = small.map;
   // Cell (0, 1) holds no point, yet this link is walked like the first one.
   map.linkCellPair(PixelRef(1, 0), PixelRef(0, 1));
   map.setDrawingRegion(map.region);
   ASSERT_TRUE(map.advanceLinkCursor());
   Line first = map.currentLinkLine();
   EXPECT_DOUBLE_EQ(first.min.x, 10.0);
   EXPECT_DOUBLE_EQ(first.max.x, 11.0);
   ASSERT_TRUE(map.advanceLinkCursor());
   // A link is given once although both of its ends lie in the region, so two links mean two
   // successful advances.
   EXPECT_FALSE(map.advanceLinkCursor());
   EXPECT_FALSE(map.advanceLinkCursor());
   EXPECT_DOUBLE_EQ(map.currentLinkLine().length(), 0.0);
}

TEST(PointMapDrawing, ValueAtPointReadsTheDisplayedColumn)
{
   SmallMap small;
   PointMap& map = small.map;
   EXPECT_DOUBLE_EQ(map.valueAtPoint(Point2f(10, 20)), -2.0) << "nothing displayed";
   map.setDisplayedAttribute(1);
   // The point lies 1.2 columns and 0.2 rows from the centre of (0, 0), so it falls in cell (1,
   // 0), whose Area is 2.
   EXPECT_DOUBLE_EQ(map.valueAtPoint(Point2f(10.6, 20.1)), 2.0);
   EXPECT_DOUBLE_EQ(map.valueAtPoint(Point2f(10.5, 20.5)), -2.0) << "no row";
   EXPECT_DOUBLE_EQ(map.valueAtPoint(Point2f(50, 20)), -2.0) << "outside the grid";
   map.setDisplayedAttribute(-1);
   // Attribute -1 gives the cell key itself: column 2, row 1 is 2 * 65536 + 1.
   EXPECT_DOUBLE_EQ(map.valueAtPoint(Point2f(11, 20.5)), 131073.0);
}
