/*
 * Runs MapInfo tables, a MIF text of objects and a MID text of values, through ShapeMap's import
 * and export. Objects and MID rows are paired by order alone, so the central rule is that an
 * object which makes no shape still uses up its row, and that shape i and attribute row i belong
 * together. Structural faults come back as result codes, while malformed numbers throw
 * pstring::exception. The export tests compare with fixture files and read the output back in.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "maps/mapinfo.h"
#include "maps/mapinfoheader.h"
#include "maps/shapemap.h"
#include "mapinfo_test_maps.h"
#include "shapemap_test_helpers.h"
#include "tests/support/commalocale.h"
#include "tests/support/fixtures.h"

using shapetest::points;
using shapetest::str;

namespace {

// Ends just before the Columns line, so a test appends its own column block and objects. The
// delimiter is a comma, which the MID texts used with it must follow.
const char* const HEADER = "Version 300\n"
                           "Charset \"WindowsLatin1\"\n"
                           "Delimiter \",\"\n"
                           "CoordSys NonEarth Units \"m\" Bounds (0, 0) (100, 100)\n";

// Results as the tests use them: 0 for a plain import, 1 for a refused header, 2 for a faulty
// column block, 4 for faulty objects or missing rows, and 5 when an object was split into several
// shapes.
int importMif(ShapeMap& map, const std::string& mif, const std::string& mid)
{
   std::istringstream mifIn(mif);
   std::istringstream midIn(mid);
   return map.importMapInfo(mifIn, midIn);
}

// A table of one Float column "v" holding the given objects.
int importObjects(ShapeMap& map, const std::string& objects, const std::string& mid)
{
   return importMif(map, std::string(HEADER) + "Columns 1\n  v Float\nData\n\n" + objects, mid);
}

std::vector<Point2f> verticesOf(const VemoShape& shape)
{
   std::vector<Point2f> out;
   for (int k = 0; k < shape.vertexCount(); k++) {
      out.push_back(shape.vertex(k));
   }
   return out;
}

// The import capitalises the words of a column name, so v in a file is asked for as V and ROAD_ID
// as Road_Id.
float valueOf(ShapeMap& map, int row, const char* column)
{
   int c = map.attributes.getColumnIndex(column);
   EXPECT_NE(c, -1) << column;
   // -1 already means a cell without a value, so a missing column returns -99, which no case
   // expects, and is not used as an index.
   return c == -1 ? -99.0f : map.attributes.getValue(row, c);
}

} // namespace

TEST(MapInfoHeaderRead, HeaderLinesAreKeptAsWritten)
{
   struct Case
   {
      const char* what;
      std::string header;
      int result;
      std::string charset;
      char delimiter;
      std::string index;
      std::string coordSys;
      std::string bounds;
   };
   // The same good block and point follow each header, so the result depends on the header alone.
   // With one column the MID line needs no delimiter, whichever one the header sets.
   const std::string columns = "Columns 1\n  a Integer\nData\n\nPoint 1 2\n";
   // Keywords match in any case but are stored in one spelling, NonEarth becoming Nonearth, and
   // the Bounds part is split from the CoordSys line. Clauses left out get defaults: the
   // WindowsLatin1 charset, a tab as delimiter, Index 1 and a bare Bounds. A Unique line takes the
   // place of the Index line, but only with a capital U. CoordSys has no default, and a header
   // without it gives 1.
   const std::vector<Case> cases = {
       {"full header",
        "Version 300\nCharset \"Neutral\"\nDelimiter \";\"\nIndex 1\n"
        "CoordSys NonEarth Units \"m\" Bounds (0, 0) (10, 10)\n",
        0, "Charset \"Neutral\"", ';', "Index 1", "CoordSys Nonearth Units \"m\" ",
        "Bounds (0, 0) (10, 10)"},
       {"no charset line", "Version 300\nDelimiter \"\t\"\nCoordSys Earth Projection 1, 104\n", 0,
        "Charset \"WindowsLatin1\"", '\t', "Index 1", "CoordSys Earth Projection 1, 104", "Bounds"},
       {"keywords in any case",
        "VERSION 450\nCHARSET \"WindowsLatin1\"\nDELIMITER \",\"\nINDEX 2\n  COORDSYS NONEARTH "
        "UNITS \"m\" BOUNDS (1, 2) (3, 4)\n",
        0, "Charset \"WindowsLatin1\"", ',', "Index 2", "CoordSys Nonearth Units \"m\" ",
        "Bounds (1, 2) (3, 4)"},
       {"unique after index",
        "Version 300\nCharset \"X\"\nDelimiter \",\"\nIndex 1\nUnique 2\nCoordSys NonEarth\n", 0,
        "Charset \"X\"", ',', "Unique 2", "CoordSys Nonearth", "Bounds"},
       {"lower-case unique after index",
        "Version 300\nCharset \"X\"\nDelimiter \",\"\nIndex 1\nunique 2\nCoordSys NonEarth\n", 1,
        "", ',', "", "", ""},
       {"no coordsys line", "Version 300\nCharset \"X\"\nDelimiter \",\"\nIndex 1\n", 1, "", ',',
        "", "", ""},
       {"delimiter line without a quote", "Version 300\nCharset \"X\"\nDelimiter ,\n", 1, "", ',',
        "", "", ""},
       {"empty file", "", 1, "", ',', "", "", ""},
       {"no delimiter clause before the index", "Version 300\nCharset \"Neutral\"\nIndex 1\n"
        "CoordSys NonEarth Units \"m\" Bounds (0, 0) (1, 1)\n",
        0, "Charset \"Neutral\"", '\t', "Index 1", "CoordSys Nonearth Units \"m\" ",
        "Bounds (0, 0) (1, 1)"},
       {"no delimiter clause before the coordsys",
        "Version 300\nCharset \"Neutral\"\ncoordsys nonearth units \"m\"\n", 0,
        "Charset \"Neutral\"", '\t', "Index 1", "CoordSys Nonearth Units \"m\"", "Bounds"},
       {"blank lines between every clause",
        "\nVersion 300\n\nCharset \"Neutral\"\n \t \n\nDelimiter \";\"\n\nIndex 1\n\n"
        "CoordSys NonEarth Units \"m\" Bounds (0, 0) (10, 10)\n\n",
        0, "Charset \"Neutral\"", ';', "Index 1", "CoordSys Nonearth Units \"m\" ",
        "Bounds (0, 0) (10, 10)"},
       {"no delimiter clause and no coordsys", "Version 300\nCharset \"X\"\nColumns 1\n", 1, "",
        ',', "", "", ""},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      ShapeMap map("header");
      int result = importMif(map, c.header + columns, "1\n");
      EXPECT_EQ(result, c.result);
      // The remaining expected fields have no meaning in a refused case.
      if (result != 0) {
         continue;
      }
      ASSERT_TRUE(map.mapInfoHeader);
      const MapInfoHeader& h = *map.mapInfoHeader;
      EXPECT_EQ(str(h.charsetLine), c.charset);
      EXPECT_EQ(h.delimiter, c.delimiter);
      EXPECT_EQ(str(h.indexLine), c.index);
      EXPECT_EQ(str(h.coordSys), c.coordSys);
      EXPECT_EQ(str(h.bounds), c.bounds);
   }
}

TEST(MapInfoHeaderRead, ColumnBlockFaultsGiveResultTwo)
{
   struct Case
   {
      const char* what;
      std::string columns;
      int result;
   };
   // Data has to be the whole line, so one trailing space gives 2. A count is not taken on trust:
   // 2000000000 columns in a file with one must end in the same result as any other fault, and so
   // must -1.
   const std::vector<Case> cases = {
       {"good block", "Columns 2\n  a Integer\n  b Float\nData\n", 0},
       {"data line with a trailing space", "Columns 1\n  a Integer\nData \n", 2},
       {"no columns line", "Colums 1\n  a Integer\nData\n", 2},
       {"count beyond the file", "Columns 2000000000\n  a Integer\nData\n", 2},
       {"negative count", "Columns -1\nData\n", 2},
       {"column line without a type", "Columns 1\n  a\nData\n", 2},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      ShapeMap map("columns");
      EXPECT_EQ(importMif(map, HEADER + c.columns + "Point 1 1\n", "1,2\n"), c.result);
   }
}

TEST(MapInfoImport, NumericColumnsBecomeAttributesAndOthersArePassedOver)
{
   ShapeMap map("types");
   const std::string mif = std::string(HEADER) +
                           "Columns 5\n  ROAD_ID Integer\n  name Char(20)\n  width Decimal(12,3)\n"
                           "  lanes SmallInt\n  speed Float\nData\n\n"
                           "Point 1 2\n    Symbol (35,0,12)\n";
   // The Char column makes no attribute, but its field must still be consumed as one piece. Split
   // at the comma inside the quotes, the line would hand Width a piece of the text instead of
   // 3.25.
   ASSERT_EQ(importMif(map, mif, "7,\"High, Street\",3.25,2,48.5\n"), 0);
   std::vector<std::string> names;
   for (int i = 0; i < map.attributes.getColumnCount(); i++) {
      names.push_back(str(map.attributes.getColumn(i).name));
   }
   // Columns stand in name order, not file order, so the values below are looked up by name.
   EXPECT_EQ(names, (std::vector<std::string>{"Lanes", "Road_Id", "Speed", "Width"}));
   EXPECT_EQ(valueOf(map, 0, "Road_Id"), 7.0f);
   EXPECT_EQ(valueOf(map, 0, "Width"), 3.25f);
   EXPECT_EQ(valueOf(map, 0, "Lanes"), 2.0f);
   EXPECT_EQ(valueOf(map, 0, "Speed"), 48.5f);
}

// The number of points in a section decides the shape, whatever the object was called: one makes a
// point, two a line, and more a polyline or, for a region, a polygon.
TEST(MapInfoImport, ObjectsBecomeShapesWithTheirRows)
{
   struct Case
   {
      const char* what;
      std::string objects;
      std::string mid;
      int result;
      // This list and the next two run parallel, with one entry per shape made, not per object in
      // the file.
      std::vector<unsigned char> kinds;
      std::vector<std::vector<Point2f>> vertices;
      std::vector<float> values;
   };
   // In the two-ring region, the first ring's fourth point repeats its first and is dropped,
   // leaving three vertices; both rings become shapes with a copy of the one row, hence values 5
   // and 5 and result 5. In the case of unbuilt kinds, ten objects use ten rows but only the first
   // and last make shapes, so the values are 1 and 10. The quoted "Point 5 5" is text and must not
   // be read as an object, nor may the collection's parts become shapes.
   const std::vector<Case> cases = {
       {"point and line", "Point 1 2\nLine 0 0 3 4\n    Pen (1,2,0)\n", "10\n20\n", 0,
        {SHAPE_POINT, SHAPE_LINE}, {{}, {}}, {10, 20}},
       {"two-ring region", "Region 2\n 4\n0 0\n4 0\n4 4\n0 0\n 3\n10 10\n12 10\n12 12\n", "5\n", 5,
        {SHAPE_POLYGON | SHAPE_CCW, SHAPE_POLYGON | SHAPE_CCW},
        {{{0, 0}, {4, 0}, {4, 4}}, {{10, 10}, {12, 10}, {12, 12}}}, {5, 5}},
       {"pline of three sections",
        "Pline Multiple 3\n 2\n0 0\n1 1\n 3\n2 2\n3 3\n4 2\n 2\n5 5\n6 6\n", "8\n", 5,
        {SHAPE_LINE, SHAPE_POLY, SHAPE_LINE}, {{}, {{2, 2}, {3, 3}, {4, 2}}, {}}, {8, 8, 8}},
       {"pline with its count in the first line", "Pline 4\n0 0\n1 0\n1 1\n0 1\n", "3\n", 0,
        {SHAPE_POLY | SHAPE_CCW}, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, {3}},
       {"pline with its count on the next line", "PLINE\n  3\n0 0\n1 0\n1 1\n", "3\n", 0,
        {SHAPE_POLY | SHAPE_CCW}, {{{0, 0}, {1, 0}, {1, 1}}}, {3}},
       {"one-ring region of two points", "Region 1\n 2\n0 0\n5 5\n", "1\n", 0, {SHAPE_LINE}, {{}},
        {1}},
       {"polyline of one point", "Pline 1\n3 4\n", "1\n", 0, {SHAPE_POINT}, {{}}, {1}},
       // One column: an empty line is that row's empty field (wider tables
       // pass empty lines over).
       {"empty lines of a one-column table", "Point 1 1\nPoint 2 2\n", "\n1\n\n\n2\n", 0,
        {SHAPE_POINT, SHAPE_POINT}, {{}, {}}, {0, 1}},
       {"unbuilt kinds keep their rows",
        "Region 1\n 3\n0 0\n1 0\n1 1\n"
        "Text\n    \"Point 5 5\"\n    1 1 2 2\n    Font (\"Arial\",0,0,0)\n"
        "Rect 0 0 1 1\nRoundrect 0 0 1 1\n 0.1\nEllipse 0 0 1 1\nArc 0 0 1 1\n 0 90\nNone\n"
        "Multipoint 2\n 1 1\n 2 2\n"
        "Collection 2\n  Region 1\n 3\n5 5\n6 5\n6 6\n  Pline 2\n5 5\n6 6\n"
        "Region 1\n 3\n20 20\n21 20\n21 21\n",
        "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n", 0, {SHAPE_POLYGON | SHAPE_CCW, SHAPE_POLYGON | SHAPE_CCW},
        {{{0, 0}, {1, 0}, {1, 1}}, {{20, 20}, {21, 20}, {21, 21}}}, {1, 10}},
       {"a section without points is skipped", "Region 2\n 0\n 3\n0 0\n1 0\n1 1\nPoint 9 9\n",
        "4\n5\n", 0, {SHAPE_POLYGON | SHAPE_CCW, SHAPE_POINT}, {{{0, 0}, {1, 0}, {1, 1}}, {}},
        {4, 5}},
       {"an object without points keeps its row", "Region 1\n 0\nPoint 9 9\n", "4\n5\n", 0,
        {SHAPE_POINT}, {{}}, {5}},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      ShapeMap map("objects");
      int result = importObjects(map, c.objects, c.mid);
      EXPECT_EQ(result, c.result);
      // Fatal, since the loop below indexes the expected lists by shape.
      ASSERT_EQ(map.getShapeCount(), static_cast<int>(c.kinds.size()));
      ASSERT_EQ(map.attributes.getRowCount(), map.getShapeCount());
      for (int i = 0; i < map.getShapeCount(); i++) {
         EXPECT_EQ(map.shapeAt(i).type, c.kinds[i]) << "shape " << i;
         // An empty list means not compared; the cases use it for points and lines.
         if (!c.vertices[i].empty()) {
            EXPECT_EQ(verticesOf(map.shapeAt(i)), c.vertices[i]) << "shape " << i;
         }
         EXPECT_EQ(valueOf(map, i, "V"), c.values[i]) << "shape " << i;
      }
   }
}

TEST(MapInfoImport, CollectionIsOneObjectWithOneRowWhereverItStands)
{
   // The parts a collection holds in the order MapInfo writes them, with
   // their clauses; and every kind of part, in another order, in upper case.
   const std::vector<std::pair<const char*, std::string>> mixes = {
       {"region, polyline and multipoint",
        "Collection 3\n  Region 1\n    4\n0 0\n4 0\n4 4\n0 0\n    Pen (1,2,0)\n"
        "    Brush (1,0,16777215)\n  Pline 3\n0 0\n1 1\n2 3\n    Pen (1,2,0)\n"
        "  Multipoint 2\n7 7\n8 8\n    Symbol (35,0,12)\n"},
       {"point, line, multipoint and multi-section polyline and region",
        "COLLECTION 5\nPOINT 5 5\n    SYMBOL (35,0,12)\nLINE 0 0 1 1\nMULTIPOINT 1\n 9 9\n"
        "PLINE MULTIPLE 2\n 2\n0 0\n1 1\n 2\n2 2\n3 3\nREGION 2\n 3\n0 0\n1 0\n1 1\n 3\n"
        "5 5\n6 5\n6 6\n"},
   };
   // Put around the collection in this order, each with its own clause lines, to show that reading
   // picks up again at the right object.
   const std::vector<std::string> others = {
       "Point 10 20\n    Symbol (35,0,12)\n",
       "Line 10 10 30 40\n    Pen (1,2,0)\n",
       "Pline 2\n11 11\n12 13\n    Pen (1,2,0)\n",
       "Region 1\n  4\n20 20\n24 20\n24 24\n20 20\n    Brush (2,16777215,16777215)\n",
   };
   // Two entries are lines because the Pline among the others has just two points.
   const std::vector<unsigned char> kinds = {SHAPE_POINT, SHAPE_LINE, SHAPE_LINE,
                                             SHAPE_POLYGON | SHAPE_CCW};
   // The number is the collection's place among the five objects, counted from 0.
   const std::vector<std::pair<const char*, size_t>> positions = {
       {"first", 0}, {"middle", 2}, {"last", 4}};
   for (const auto& [mixName, collection] : mixes) {
      for (const auto& [positionName, at] : positions) {
         SCOPED_TRACE(std::string(mixName) + ", collection " + positionName);
         std::string objects;
         std::string mid;
         std::vector<float> expected;
         // Object k gets the value 10 * (k + 1), and the collection's own value is left out of
         // expected. With the collection in the middle, at = 2, its row holds 30 and the shapes
         // must carry 10, 20, 40 and 50; a collection that used no row, or one row per part, would
         // shift the values after it.
         for (size_t k = 0, other = 0; k < 5; k++) {
            const float value = 10.0f * static_cast<float>(k + 1);
            mid += std::to_string(static_cast<int>(value)) + "\n";
            if (k == at) {
               objects += collection;
            } else {
               objects += others[other++];
               expected.push_back(value);
            }
         }
         ShapeMap map("collection");
         // A collection that builds nothing is not a fault, so the result stays 0.
         ASSERT_EQ(importObjects(map, objects, mid), 0);
         ASSERT_EQ(map.getShapeCount(), 4);
         ASSERT_EQ(map.attributes.getRowCount(), 4);
         for (int i = 0; i < 4; i++) {
            EXPECT_EQ(map.shapeAt(i).type, kinds[static_cast<size_t>(i)]) << "shape " << i;
            EXPECT_EQ(valueOf(map, i, "V"), expected[static_cast<size_t>(i)]) << "shape " << i;
         }
         // The region is the last of the others, so it is shape 3 wherever the collection stands.
         // Its closing point is dropped.
         EXPECT_EQ(verticesOf(map.shapeAt(3)),
                   (std::vector<Point2f>{{20, 20}, {24, 20}, {24, 24}}));
      }
   }
}

TEST(MapInfoImport, BlankHeaderLinesAndAMissingDelimiterImportLikeThePlainTable)
{
   const std::string objects = "Point 1 2\nPline 3\n0 0\n1 1\n2 0\n";
   // The first text holds a tab inside quotes, so a split at each tab would move its tail into the
   // Score field.
   const std::string mid = "1\t\"x\ty\"\t2.5\n3\t\"z\"\t4.5\n";
   const std::string plain = "Version 300\nCharset \"Neutral\"\nDelimiter \"\t\"\nIndex 1\n"
                             "CoordSys NonEarth Units \"m\" Bounds (0, 0) (9, 9)\n"
                             "Columns 3\n  id Integer\n  name Char(10)\n  score Float\nData\n\n";
   struct Case
   {
      const char* what;
      std::string mif;
   };
   // The variant without a Delimiter clause works on the same MID text because the default is the
   // tab that the plain table names outright.
   const std::vector<Case> cases = {
       {"blank line before Data",
        "Version 300\nCharset \"Neutral\"\nDelimiter \"\t\"\nIndex 1\n"
        "CoordSys NonEarth Units \"m\" Bounds (0, 0) (9, 9)\n"
        "Columns 3\n  id Integer\n  name Char(10)\n  score Float\n\nData\n\n"},
       {"blank lines between clauses and columns",
        "Version 300\n\nCharset \"Neutral\"\n\nDelimiter \"\t\"\n  \nIndex 1\n\n"
        "CoordSys NonEarth Units \"m\" Bounds (0, 0) (9, 9)\n\n"
        "Columns 3\n\n  id Integer\n  name Char(10)\n\n  score Float\n \nData\n\n"},
       {"no Delimiter clause",
        "Version 300\nCharset \"Neutral\"\nIndex 1\n"
        "CoordSys NonEarth Units \"m\" Bounds (0, 0) (9, 9)\n"
        "Columns 3\n  id Integer\n  name Char(10)\n  score Float\nData\n\n"},
   };
   ShapeMap reference("plain");
   // The plain table is checked on its own first. Otherwise a reader that failed in the same way
   // on both texts would give two equal maps and pass.
   ASSERT_EQ(importMif(reference, plain + objects, mid), 0);
   ASSERT_EQ(reference.getShapeCount(), 2);
   ASSERT_EQ(valueOf(reference, 1, "Score"), 4.5f);
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      ShapeMap map("variant");
      ASSERT_EQ(importMif(map, c.mif + objects, mid), 0);
      ASSERT_EQ(map.getShapeCount(), reference.getShapeCount());
      ASSERT_EQ(map.attributes.getColumnCount(), reference.attributes.getColumnCount());
      for (int i = 0; i < map.getShapeCount(); i++) {
         EXPECT_EQ(map.shapeAt(i).type, reference.shapeAt(i).type);
         EXPECT_EQ(verticesOf(map.shapeAt(i)), verticesOf(reference.shapeAt(i)));
         for (int col = 0; col < map.attributes.getColumnCount(); col++) {
            EXPECT_EQ(map.attributes.getValue(i, col), reference.attributes.getValue(i, col));
         }
      }
      // The kept header must match as well, so a blank line may not be stored in place of a clause
      // and the default delimiter must be recorded like a written one.
      const MapInfoHeader& got = *map.mapInfoHeader;
      const MapInfoHeader& want = *reference.mapInfoHeader;
      EXPECT_EQ(str(got.versionLine), str(want.versionLine));
      EXPECT_EQ(str(got.charsetLine), str(want.charsetLine));
      EXPECT_EQ(got.delimiter, want.delimiter);
      EXPECT_EQ(str(got.indexLine), str(want.indexLine));
      EXPECT_EQ(str(got.coordSys), str(want.coordSys));
      EXPECT_EQ(str(got.bounds), str(want.bounds));
   }
}

TEST(MapInfoImport, DamagedFilesFailWithoutMisplacingRows)
{
   struct Case
   {
      const char* what;
      std::string objects;
      std::string mid;
      int result;
      int shapes;
   };
   // A fault in the MIF text leaves no shape at all, even when good objects precede it: Point 5 5
   // ahead of the cut region is gone too. A MID text that runs short is different, because the
   // shapes that already have their rows stay. The huge counts must end in result 4 like the small
   // faults.
   const std::vector<Case> cases = {
       // The shape whose row is missing stays, without values.
       {"MID file too short", "Point 1 1\nPoint 2 2\nPoint 3 3\n", "1\n2\n", 4, 3},
       {"no object", "", "", 4, 0},
       {"only objects without points", "Region 1\n 0\n", "1\n", 4, 0},
       {"huge section count", "Region 2000000000\n 3\n0 0\n1 0\n1 1\n", "1\n", 4, 0},
       {"huge point count", "Pline 2000000000\n0 0\n1 1\n", "1\n", 4, 0},
       {"negative point count", "Region 1\n -3\n0 0\n", "1\n", 4, 0},
       {"file ends inside a region", "Point 5 5\nRegion 1\n 4\n0 0\n1 0\n", "1\n2\n", 4, 0},
       {"file ends before a point count", "Region 1\n", "1\n", 4, 0},
       {"short point line", "Point 1\n", "1\n", 4, 0},
       {"short line line", "Line 0 0 1\n", "1\n", 4, 0},
       {"short vertex line", "Region 1\n 3\n0 0\n1\n1 1\n", "1\n", 4, 0},
       {"multiple without a count", "Pline Multiple\n", "1\n", 4, 0},
       {"file ends inside a collection", "Point 1 1\nCollection 2\n  Pline 2\n0 0\n1 1\n",
        "1\n2\n", 4, 0},
       {"a collection part that cannot be one", "Collection 1\n  Text\n  \"a\"\n  0 0 1 1\n",
        "1\n", 4, 0},
       {"negative collection count", "Collection -1\nPoint 1 1\n", "1\n2\n", 4, 0},
       {"file ends inside a multipoint", "Multipoint 3\n 1 1\n", "1\n", 4, 0},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      ShapeMap map("damaged");
      int result = importObjects(map, c.objects, c.mid);
      EXPECT_EQ(result, c.result);
      EXPECT_EQ(map.getShapeCount(), c.shapes);
      // Shapes and rows must stay equal in number after a failure too, since they are matched by
      // index.
      EXPECT_EQ(map.attributes.getRowCount(), c.shapes);
      for (int i = 0; i < map.getShapeCount(); i++) {
         // Only the short MID case reaches this loop: its shapes hold 1, 2 and, for the missing
         // row, -1.
         EXPECT_EQ(valueOf(map, i, "V"), i < 2 ? static_cast<float>(i + 1) : -1.0f);
      }
   }
}

TEST(MapInfoImport, EmptyMidLinesAndQuotedLineBreaksKeepEachRowWithItsObject)
{
   // In a table of one column an empty MID line is that row's empty value
   // (0, as an empty field is), not a line to pass over; a quoted text that
   // holds a line break is one field. Each object keeps its own row.
   struct Case
   {
      const char* what;
      std::string columns;
      std::string mid;
      int result;
      std::vector<std::vector<float>> rows;  // per shape made, its numeric columns
   };
   const std::string one = "Columns 1\n  v Float\n";
   const std::string three = "Columns 3\n  v Integer\n  t Char(20)\n  w Float\n";
   // The quote that does not close swallows the third line along with the second. The import stops
   // at the first object without a row, which stays with -1 in both columns, and the third point
   // is not added, so two shapes are expected from three objects.
   const std::vector<Case> cases = {
       {"one column, an empty line", one, "1\n\n3\n", 0, {{1}, {0}, {3}}},
       {"one column, empty lines with CR LF", one, "1\r\n\r\n\r\n", 0, {{1}, {0}, {0}}},
       {"one column, an empty line first", one, "\n2\n3\n", 0, {{0}, {2}, {3}}},
       {"three columns, empty lines between rows", three, "1,\"a\",1.5\n\n2,\"b\",2.5\n\n\n3,\"c\",3.5\n", 0,
        {{1, 1.5f}, {2, 2.5f}, {3, 3.5f}}},
       {"a quoted text over a line end", three, "1,\"two\nlines\",1.5\n2,\"b\",2.5\n3,\"three\n\nlines, too\",3.5\n",
        0, {{1, 1.5f}, {2, 2.5f}, {3, 3.5f}}},
       // The MID file ends inside the quote: the second object has no row.
       {"a quote that never closes", three, "1,\"a\",1.5\n2,\"open,2.5\n3,\"c\",3.5\n", 4,
        {{1, 1.5f}, {-1, -1}}},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      ShapeMap map("rows");
      // Each case has the same three points, so a line wrongly skipped or split shows as a value
      // on the wrong object or as a different result.
      const std::string mif =
          std::string(HEADER) + c.columns + "Data\n\nPoint 1 1\nPoint 2 2\nPoint 3 3\n";
      EXPECT_EQ(importMif(map, mif, c.mid), c.result);
      ASSERT_EQ(map.getShapeCount(), static_cast<int>(c.rows.size()));
      for (int i = 0; i < map.getShapeCount(); i++) {
         EXPECT_EQ(valueOf(map, i, "V"), c.rows[i][0]) << "object " << i;
         if (c.rows[i].size() > 1) {
            // W comes after the text column, so it also shows that the quoted field ended where it
            // should.
            EXPECT_EQ(valueOf(map, i, "W"), c.rows[i][1]) << "object " << i;
         }
      }
   }
}

// Cuts one file after each possible number of characters, from none to its full length, while the
// other stays whole. An exception of another type would fail the test.
TEST(MapInfoImport, EveryTruncationEndsInAResultOrAStringError)
{
   const std::string mif = readFixture("mapinfo_export.mif");
   const std::string mid = readFixture("mapinfo_export.mid");
   for (int cutMid = 0; cutMid < 2; cutMid++) {
      for (size_t length = 0; length <= (cutMid ? mid.size() : mif.size()); length++) {
         SCOPED_TRACE((cutMid ? "MID cut at " : "MIF cut at ") + std::to_string(length));
         ShapeMap map("cut");
         // Not among the accepted results, so the check below cannot pass on the starting value.
         int result = -1;
         try {
            result = cutMid ? importMif(map, mif, mid.substr(0, length))
                            : importMif(map, mif.substr(0, length), mid);
         } catch (const pstring::exception&) {
            result = -2;
         }
         // 5 is not accepted, as the fixture has no object that splits into several shapes.
         EXPECT_TRUE(result == -2 || result == 0 || result == 1 || result == 2 || result == 4)
             << result;
         // Must hold after an exception as well, when the import was left halfway.
         EXPECT_EQ(map.attributes.getRowCount(), map.getShapeCount());
         // A row that was read belongs to the object it was written for.
         int ref = map.attributes.getColumnIndex("Quelvane_Ref");
         // The loop is passed over when the cut came before the column was made.
         for (int i = 0; ref != -1 && i < map.getShapeCount(); i++) {
            float v = map.attributes.getValue(i, ref);
            // The fixture's references equal the positions of its objects, so a row slipped by one
            // would show i + 1 or i - 1 here. -1 is the shape whose row was lost.
            EXPECT_TRUE(v == -1.0f || v == static_cast<float>(i)) << "shape " << i;
         }
      }
   }
}

TEST(MapInfoImport, MalformedNumbersThrowStringErrors)
{
   struct Case
   {
      const char* what;
      std::string mif;
      std::string mid;
      int code;
   };
   const std::string start = std::string(HEADER) + "Columns 2\n  a Integer\n  b Float\nData\n\n";
   // Text that is no finite number gives 4099, and 1e999 counts because it overflows to infinity.
   // 4098 marks a line that ends before the wanted field or character. A short MID line therefore
   // throws, while a short coordinate line in the MIF text gives result 4.
   const std::vector<Case> cases = {
       {"coordinate", start + "Point 1 north\n", "1,2\n", 4099},
       {"infinite coordinate", start + "Point 1 1e999\n", "1,2\n", 4099},
       {"point count", start + "Region 1\n many\n", "1,2\n", 4099},
       {"section count", start + "Region lots\n", "1,2\n", 4099},
       {"column count", std::string(HEADER) + "Columns some\n", "", 4099},
       {"MID value", start + "Point 1 1\n", "1,x\n", 4099},
       {"MID line too short", start + "Point 1 1\n", "1\n", 4098},
       {"quote ending the delimiter line", "Version 300\nCharset \"X\"\nDelimiter \"\n", "", 4098},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      ShapeMap map("numbers");
      try {
         importMif(map, c.mif, c.mid);
         // Reached only when the import returned normally, which would otherwise pass unnoticed
         // whatever its result.
         ADD_FAILURE() << "no exception";
      } catch (const pstring::exception& e) {
         EXPECT_EQ(e.error_code(), c.code);
      }
   }
}

TEST(MapInfoImport, GridCoversEveryImportedShape)
{
   std::string objects;
   std::string mid;
   // Sorted by x, so every point reaches past the ones before it.
   for (int i = 0; i < 900; i++) {
      objects += "Point " + std::to_string(i) + " " + std::to_string(i % 7) + "\n";
      mid += std::to_string(i) + "\n";
   }
   ShapeMap map("grid");
   ASSERT_EQ(importMif(map, std::string(HEADER) + "Columns 1\n  v Float\nData\n" + objects, mid), 0);
   // Sized for all 900 shapes, not for the count when the last one arrived.
   EXPECT_EQ(map.rows, 30);
   // x runs from 0 to 899 and y is i % 7, so it stays within 0 to 6. The region has to cover both
   // ranges in full.
   EXPECT_EQ(map.region.min, Point2f(0, 0));
   EXPECT_EQ(map.region.max, Point2f(899, 6));
   shapetest::checkInvariants(map, "after import");
}

TEST(MapInfoExport, MatchesTheCheckedInTable)
{
   ShapeMap map = mapinfotest::exportFixtureMap();
   std::ostringstream mif;
   std::ostringstream mid;
   EXPECT_TRUE(map.exportMapInfo(mif, mid));
   EXPECT_EQ(mif.str(), readFixture("mapinfo_export.mif"));
   EXPECT_EQ(mid.str(), readFixture("mapinfo_export.mid"));
   // The temporary header's bounds do not stick to a map without a header.
   EXPECT_FALSE(map.mapInfoHeader);
}

TEST(MapInfoExport, CommaDecimalLocaleChangesNoNumber)
{
   ScopedCommaLocale comma;
   if (!comma.active()) {
      GTEST_SKIP() << "no locale with a comma decimal point";
   }
   ShapeMap map = mapinfotest::exportFixtureMap();
   std::stringstream mif;
   std::stringstream mid;
   // Both streams get the global locale in force at this point, so the writer and the reader must
   // not take their number format from the stream.
   mif.imbue(std::locale());
   mid.imbue(std::locale());
   map.exportMapInfo(mif, mid);
   EXPECT_EQ(mif.str(), readFixture("mapinfo_export.mif"));
   EXPECT_EQ(mid.str(), readFixture("mapinfo_export.mid"));
   ShapeMap back("back");
   ASSERT_EQ(back.importMapInfo(mif, mid), 0);
   // 1.5 and 2.5 have a fraction, so reading them back exactly shows that the decimal point was
   // also understood on the way in.
   EXPECT_EQ(back.shapeAt(0).centroid, Point2f(1.5, 2));
   EXPECT_EQ(valueOf(back, 1, "Mean_Depth_R3_"), 2.5f);
}

TEST(MapInfoExport, ImportOfTheExportGivesTheSameMap)
{
   ShapeMap map = mapinfotest::exportFixtureMap();
   // The fixture keeps row 4 on a hidden layer, which would leave it out of the files. Moving it
   // to a shown one lets shape i be the same object in both maps.
   map.attributes.getRow(4).layerMask = 1;
   std::stringstream mif;
   std::stringstream mid;
   map.exportMapInfo(mif, mid);
   ShapeMap back("back");
   ASSERT_EQ(back.importMapInfo(mif, mid), 0);
   ASSERT_EQ(back.getShapeCount(), map.getShapeCount());
   for (int i = 0; i < map.getShapeCount(); i++) {
      SCOPED_TRACE(i);
      const VemoShape& a = map.shapeAt(i);
      const VemoShape& b = back.shapeAt(i);
      EXPECT_EQ(a.type, b.type);
      EXPECT_EQ(verticesOf(a), verticesOf(b));
      EXPECT_EQ(a.centroid, b.centroid);
      EXPECT_EQ(a.region.leftEnd(), b.region.leftEnd());
      EXPECT_EQ(a.region.rightEnd(), b.region.rightEnd());
      // The key is written as a column of its own and comes back as an ordinary attribute. Other
      // names change on the way: a run of characters unfit for a name becomes one underscore, so
      // Mean Depth (R3) turns into Mean_Depth_R3_, and ref count is written as ref_count and read
      // as Ref_Count.
      EXPECT_EQ(valueOf(back, i, "Quelvane_Ref"), static_cast<float>(map.refAt(i)));
      EXPECT_EQ(valueOf(back, i, "Area"), valueOf(map, i, "Area"));
      EXPECT_EQ(valueOf(back, i, "Mean_Depth_R3_"), valueOf(map, i, "Mean Depth (R3)"));
      EXPECT_EQ(valueOf(back, i, "Ref_Count"), valueOf(map, i, "ref count"));
   }
   ASSERT_TRUE(back.mapInfoHeader);
   EXPECT_EQ(str(back.mapInfoHeader->bounds),
             "Bounds (  0.000000,   0.000000) ( 10.000000,   8.000000)");

   // A second export keeps the imported header's lines.
   std::ostringstream again;
   std::ostringstream againMid;
   back.exportMapInfo(again, againMid);
   // With header lines as in the point map test below, Version, Charset, Delimiter and Index fill
   // 58 of these 60 characters. Later text may differ, because back also holds the object that is
   // hidden in the fixture.
   EXPECT_EQ(again.str().substr(0, 60), readFixture("mapinfo_export.mif").substr(0, 60));
}

// A polygon without vertices (a damaged file can hold one) has no ring, but
// the objects must stay in step with the MID rows.
TEST(MapInfoExport, PolygonWithoutVerticesKeepsItsRow)
{
   ShapeMap map("damaged");
   map.addPointShape(Point2f(1, 1), false);
   // The shape between two good points has a type but no vertices, so there is no ring to write.
   map.addShapeCopy(VemoShape(SHAPE_POLYGON), -1);
   map.addPointShape(Point2f(3, 4), false);
   int column = map.attributes.insertColumn("v");
   for (int row = 0; row < 3; row++) {
      map.attributes.setValue(row, column, 10.0f + row);
   }
   std::stringstream mif;
   std::stringstream mid;
   ASSERT_TRUE(map.exportMapInfo(mif, mid));
   // A NONE object stands in the MIF text for the empty polygon and keeps its MID row in use.
   EXPECT_NE(mif.str().find("\nNONE\n"), std::string::npos);

   ShapeMap back("back");
   ASSERT_EQ(back.importMapInfo(mif, mid), 0);
   ASSERT_EQ(back.getShapeCount(), 2);
   EXPECT_EQ(back.shapeAt(1).centroid, Point2f(3, 4));
   // The rows hold 10, 11 and 12. The NONE object uses up 11 and makes no shape, so the second
   // shape must carry 12; with the object left out of the MIF text it would get 11.
   EXPECT_EQ(valueOf(back, 1, "V"), 12.0f);
}

TEST(MapInfoExport, ColumnNamesAreMadeDistinctAndNeverEmpty)
{
   AttributeTable table;
   // Names are compared without regard to case once the unfit characters are replaced, so the
   // second takes the ending _2. The fourth takes it too, because the key column already uses
   // Quelvane_Ref. The third and fifth have no usable character left and are named Column_ with a
   // number.
   for (const char* name : {"Mean Depth R3", "mean_depth r3", "(%)", "quelvane ref", "\xc3\x84"}) {
      table.insertColumn(name);
   }
   pqvector<pstring> names = mapinfo::mifColumnNames(table);
   std::vector<std::string> got;
   for (size_t i = 0; i < names.size(); i++) {
      got.push_back(str(names[i]));
   }
   // Table order is by signed bytes: the non-ASCII name first, then "(%)".
   EXPECT_EQ(got, (std::vector<std::string>{"Column_1", "Column_2", "Mean_Depth_R3",
                                            "mean_depth_r3_2", "quelvane_ref_2"}));
}

TEST(MapInfoExport, PointMapCellsArePlacedFromTheirKeys)
{
   // Cells are 2 apart and cell (0, 0) has its centre at (10, 20), so cell (3, 2) lies at 10 + 3 *
   // 2 = 16 and 20 + 2 * 2 = 24.
   mapinfotest::StandInPointMap pm(4, 3, 2.0, Point2f(10, 20));
   pm.fill(0, 0, {1.5f});
   // A cell whose value is -1 is still exported; only the layer decides whether it is left out.
   pm.fill(3, 2, {-1.0f});
   pm.fill(1, 2, {2.0f});
   // The key holds x in the upper 16 bits and y in the lower, so this finds cell (1, 2) and moves
   // it to a layer that is not shown. It must then be missing from both texts.
   pm.table.getRow(pm.table.getRowIndex(static_cast<int>((1u << 16) | 2))).layerMask = 2;
   MapInfoHeader header;
   std::ostringstream mif;
   std::ostringstream mid;
   EXPECT_TRUE(header.exportPointMap(mif, mid, pm));
   // The bounds reach half a cell, 1 unit, beyond the outer centres: 10 - 1 = 9 and 20 - 1 = 19 at
   // one corner, 16 + 1 = 17 and 24 + 1 = 25 at the other.
   EXPECT_EQ(mif.str(), "Version 300\n"
                        "Charset \"WindowsLatin1\"\n"
                        "Delimiter \",\"\n"
                        "Index 1\n"
                        "CoordSys NonEarth Units \"m\" Bounds (  9.000000,  19.000000) "
                        "( 17.000000,  25.000000)\n"
                        "Columns 2\n"
                        "  Quelvane_Ref Integer\n"
                        "  Value Float\n"
                        "Data\n"
                        "\n"
                        "Point 10 20\n"
                        "    Symbol (32,0,10)\n"
                        "Point 16 24\n"
                        "    Symbol (32,0,10)\n");
   // The second reference is the key of cell (3, 2): 3 * 65536 + 2 = 196610.
   EXPECT_EQ(mid.str(), "0,1.5\n196610,-1\n");
}
