/*
 * Feeds small text tables to ShapeMap's importer and checks the shapes, columns and values that
 * result, then exports maps and compares the whole output text. importText wraps a string in a
 * stream for the importer, while columnNames and columnValues read the attribute table back in a
 * form gtest can compare. The tests build their own maps, so none depends on another having run.
 * The last one repeats an import and an export under a locale that writes decimals with a comma.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "maps/shapemap.h"
#include "shapemap_test_helpers.h"
#include "tests/support/commalocale.h"

using shapetest::str;

namespace {

std::vector<std::string> columnNames(const ShapeMap& map)
{
   std::vector<std::string> names;
   for (int i = 0; i < map.attributes.getColumnCount(); i++) {
      names.push_back(str(map.attributes.getColumn(i).name));
   }
   return names;
}

// Returns one value per row in row order. An unknown column is reported as a failure and gives an
// empty list, because the loop condition also tests c and so keeps -1 from being used as a column.
std::vector<float> columnValues(ShapeMap& map, const char* name)
{
   std::vector<float> values;
   int c = map.attributes.getColumnIndex(name);
   EXPECT_NE(c, -1) << name;
   for (int r = 0; c != -1 && r < map.attributes.getRowCount(); r++) {
      values.push_back(map.attributes.getValue(r, c));
   }
   return values;
}

// With comma false the importer still accepts a comma table, as the cases below show; with comma
// true a tab table is refused.
bool importText(ShapeMap& map, const std::string& text, bool comma = false)
{
   std::istringstream in(text);
   return map.importTextTable(in, comma);
}

} // namespace

TEST(ShapeMapTextImport, HeadingsChoosePointsOrLinesAndNameColumns)
{
   // The fields shapes and kind count only when ok is true, but columns is compared for failed
   // imports too.
   struct Case
   {
      const char* what;
      std::string text;
      bool comma;
      bool ok;
      unsigned char kind;
      int shapes;
      std::vector<std::string> columns;
   };
   // Headings are reworked into column names, so road_id becomes "Road Id". Coordinate headings
   // make no column even when they go unused: x, y, x1, y1, x2, y2 together give points and no
   // attributes. A failed import can still leave columns behind, such as "H" when the second data
   // line lacks its y, whereas an empty heading leaves none.
   const std::vector<Case> cases = {
       {"tab easting/northing", "Easting\tNorthing\tHeight\n1\t2\t3\n4\t5\t6\n", false, true,
        SHAPE_POINT, 2, {"Height"}},
       {"comma table", "x,y,road_id\n1,2,3\n", false, true, SHAPE_POINT, 1, {"Road Id"}},
       {"quoted upper-case line headings", "\"X1\",\"Y1\",\"X2\",\"Y2\",road_type\n0,0,1,1,7\n",
        false, true, SHAPE_LINE, 1, {"Road Type"}},
       {"point mode wins over line mode", "x\ty\tx1\ty1\tx2\ty2\n1\t2\t3\t4\t5\t6\n", false,
        true, SHAPE_POINT, 1, {}},
       {"x without y leaves a line table", "x1\ty1\tx2\ty2\tx\n0\t0\t1\t1\t5\n", false,
        true, SHAPE_LINE, 1, {}},
       {"comma flag without commas", "Easting\tNorthing\tHeight\n1\t2\t3\n", true, false, 0, 0,
        {}},
       {"neither tab nor comma", "x y\n1 2\n", false, false, 0, 0, {}},
       {"one heading", "x,\n1\n", false, false, 0, 0, {}},
       {"no coordinate columns", "a\tb\n1\t2\n", false, false, 0, 0, {"A", "B"}},
       {"empty attribute heading", "x,,y\n1,2,3\n", false, false, 0, 0, {}},
       {"coordinate that is no number", "x\ty\n1\tnorth\n", false, false, 0, 0, {}},
       {"missing coordinate field", "x\ty\th\n1\t2\t3\n4\n", false, false, 0, 0, {"H"}},
       {"no data lines", "x\ty\n\n\n", false, false, 0, 0, {}},
       {"non-finite coordinate", "x\ty\n1\tinf\n", false, false, 0, 0, {}},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      ShapeMap map("text");
      bool ok = importText(map, c.text, c.comma);
      EXPECT_EQ(ok, c.ok);
      EXPECT_EQ(columnNames(map), c.columns);
      if (!ok) {
         continue;
      }
      ASSERT_EQ(map.getShapeCount(), c.shapes);
      EXPECT_EQ(map.attributes.getRowCount(), c.shapes);
      for (int i = 0; i < c.shapes; i++) {
         // References and row keys both count from 0 and stay equal, which ties a row to its
         // shape.
         EXPECT_EQ(map.refAt(i), i);
         EXPECT_EQ(map.attributes.getRowKey(i), i);
         EXPECT_EQ(map.shapeAt(i).type, c.kind);
      }
   }
}

TEST(ShapeMapTextImport, CoordinatesAndValuesLandOnTheirShapes)
{
   ShapeMap map("text");
   ASSERT_TRUE(importText(map, "Easting\tNorthing\tHeight\n1\t2\t3.5\n4\t5\t6\n"));
   // A point shape has its position in centroid.
   EXPECT_EQ(map.shapeAt(0).centroid, Point2f(1, 2));
   EXPECT_EQ(map.shapeAt(1).centroid, Point2f(4, 5));
   EXPECT_EQ(columnValues(map, "Height"), (std::vector<float>{3.5f, 6.0f}));
   // Importing a value column does not select it for display.
   EXPECT_EQ(map.displayedAttribute, -1);
   // The grid covers both points, so each is found where it lies.
   EXPECT_EQ(map.region.min, Point2f(1, 2));
   EXPECT_EQ(map.region.max, Point2f(4, 5));
   EXPECT_EQ(map.rows, 20);

   ShapeMap later("later");
   // Both x and x1 set the x coordinate here, so the 9 in the last field replaces the 1.
   ASSERT_TRUE(importText(later, "x\ty\tx1\n1\t2\t9\n"));
   EXPECT_EQ(later.shapeAt(0).centroid, Point2f(9, 2)) << "the later of x and x1 wins";

   ShapeMap lines("lines");
   ASSERT_TRUE(importText(lines, "x1,y1,x2,y2\n0,5,10,0\n"));
   ASSERT_EQ(lines.getShapeCount(), 1);
   // The line falls from left to right, so its left end has the larger y; mixing up the ends' y
   // values would show here.
   EXPECT_EQ(lines.shapeAt(0).region.leftEnd(), Point2f(0, 5));
   EXPECT_EQ(lines.shapeAt(0).region.rightEnd(), Point2f(10, 0));
}

TEST(ShapeMapTextImport, TextsAreCodedInOrderOfFirstAppearance)
{
   ShapeMap map("codes");
   // In the kind column A gets 0, B gets 1, the second A reuses 0 and C gets 2. The last line
   // stops after y, so both of its attributes become -1. Numbers in the depth column keep their
   // own value beside the coded text.
   ASSERT_TRUE(importText(map, "x\ty\tdepth\tkind\n"
                               "0\t0\t1\tA\n"
                               "1\t0\t\tB\n"
                               "2\t0\t2\tA\n"
                               "3\t0\t3\tC\n"
                               "4\t0\n"));
   EXPECT_EQ(columnValues(map, "Kind"), (std::vector<float>{0, 1, 0, 2, -1}));
   // An empty field is a text, coded like any other; a missing one has no value.
   EXPECT_EQ(columnValues(map, "Depth"), (std::vector<float>{1, 0, 2, 3, -1}));
}

TEST(ShapeMapTextImport, ThirtySecondDistinctTextClearsTheColumn)
{
   // Takes the last count that is still coded and the first two that are not.
   for (int distinct : {31, 32, 33}) {
      SCOPED_TRACE(distinct);
      std::string text = "x\ty\tname\n0\t0\t7\n";
      for (int i = 0; i < distinct; i++) {
         // Row 0 holds the number 7, so text t0 stands in row 1 and its code is the row number
         // less one.
         text += std::to_string(i + 1) + "\t0\tt" + std::to_string(i) + "\n";
      }
      ShapeMap map("many");
      ASSERT_TRUE(importText(map, text));
      std::vector<float> values = columnValues(map, "Name");
      ASSERT_EQ(values.size(), static_cast<size_t>(distinct + 1));
      for (int i = 0; i <= distinct; i++) {
         // With 31 texts the rows read 7, 0, 1 up to 30. From 32 on the whole column is -1,
         // including the number in row 0.
         float expected = distinct < 32 ? (i == 0 ? 7.0f : static_cast<float>(i - 1)) : -1.0f;
         EXPECT_EQ(values[i], expected) << "row " << i;
      }
   }
}

TEST(ShapeMapTextExport, DataMapsWriteCentresAndLineMapsWriteLeftEndsFirst)
{
   ShapeMap data("data");
   ASSERT_TRUE(importText(data, "x\ty\tvalue\n1.5\t2\t10\n3\t4\t20\n5\t6\t30\n"));
   // Row 1 sits on a layer that is not shown.
   data.attributes.getRow(1).layerMask = 2;
   std::ostringstream out;
   // Row 1 is left out and the others keep their references, so the output goes from 0 to 2.
   EXPECT_TRUE(data.exportAttributeTable(out, '\t', false));
   EXPECT_EQ(out.str(), "Ref\tcx\tcy\tValue\n"
                        "0\t1.5\t2\t10\n"
                        "2\t5\t6\t30\n");

   ShapeMap axial("axial", 32);
   // Drawn from right to left, yet exported as 0,5,10,0; the second line already starts at its
   // left end and keeps its order.
   axial.addLineShape(Line(Point2f(10, 0), Point2f(0, 5)), false, false);
   axial.addLineShape(Line(Point2f(0, 0), Point2f(10, 5)), false, false);
   std::ostringstream lines;
   axial.exportAttributeTable(lines, ',', false);
   EXPECT_EQ(lines.str(), "Ref,x1,y1,x2,y2\n"
                          "0,0,5,10,0\n"
                          "1,0,0,10,5\n");
}

TEST(ShapeMapTextExport, UnlinkPointsAreTheCrossingsOfTheirLines)
{
   ShapeMap axial("axial", 32);
   axial.addLineShape(Line(Point2f(0, 0), Point2f(10, 10)), false, false);
   axial.addLineShape(Line(Point2f(0, 10), Point2f(10, 0)), false, false);
   axial.addLineShape(Line(Point2f(2, 0), Point2f(2, 10)), false, false);
   axial.unlinks.insert_sorted(OrderedIntPair(0, 1), 0);
   axial.unlinks.insert_sorted(OrderedIntPair(1, 2), 0);
   // An unlink naming a shape that is not there is passed over.
   axial.unlinks.insert_sorted(OrderedIntPair(1, 7), 0);
   std::ostringstream out;
   axial.exportUnlinkPoints(out, '\t');
   EXPECT_EQ(out.str(), "x\ty\n5\t5\n2\t8\n");
}

TEST(ShapeMapTextForms, NumbersIgnoreACommaDecimalLocale)
{
   ScopedCommaLocale comma;
   // Skipped where the system has no such locale, since the test would then pass without testing
   // anything.
   if (!comma.active()) {
      GTEST_SKIP() << "no locale with a comma decimal point";
   }
   ShapeMap map("locale");
   // These numbers are exact in binary, so they can be compared for equality and come back as the
   // same text.
   ASSERT_TRUE(importText(map, "x\ty\tvalue\n1.5\t2.25\t0.125\n"));
   EXPECT_EQ(map.shapeAt(0).centroid, Point2f(1.5, 2.25));
   std::ostringstream out;
   // Gives the stream the current global locale, so numbers formatted by the stream's own rules
   // would follow that locale and not match the text below.
   out.imbue(std::locale());
   map.exportAttributeTable(out, '\t', false);
   EXPECT_EQ(out.str(), "Ref\tcx\tcy\tValue\n0\t1.5\t2.25\t0.125\n");
}
