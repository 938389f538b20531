/*
 * Pushes attribute values from one map of a document into another and checks the columns that land
 * in the target table. The calls go through MetaGraph::pushValuesToMap, which is told both maps,
 * both columns and a combining function, or through pushDisplayedValues, which takes its source
 * from the map in front. Many tests start from a PushPlan, whose two overlapping polygons give
 * known answers at chosen points; others build small maps of their own or compare with a direct
 * count over random boxes. A value of -1 stands for no value throughout, and tables are read by
 * key and column name because adding a column can move the others.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "document/metagraph.h"
#include "metagraph_test_support.h"

using doctest::expectWordsConsistent;
using doctest::rect;
using doctest::str;
using doctest::valueOf;

namespace {

// The room's filled point map and a data map of three polygons: two
// overlapping ones with "Value" 3 and 5, and one whose value is -1. Their
// edges lie between cell centres so that no point sits on an edge.
struct PushPlan
{
   MetaGraph doc;
   // Indexes into the document's lists of point maps and data maps. The accessors below look the
   // maps up by these on each call, so the plan holds no reference to a map or table.
   int points = -1;
   int data = -1;
   // Row keys of the three polygons in the data map's table, set by the constructor and passed to
   // valueOf and getRowIndex.
   int low = -1, high = -1, empty = -1;

   // The order matters: the displayed map's index is read straight after the room is added, and
   // dataMap() works only once the data index is set. The squares of low and high share the area
   // from 3.25 to 5.25 both ways, and the square of empty touches neither.
   PushPlan()
   {
      doctest::addFilledRoom(doc);
      points = doc.m_displayedMap;
      data = doc.addDataMap("Polygons");
      ShapeMap& map = dataMap();
      map.initGrid(3, rect(0, 0, 10, 10));
      low = doctest::addBox(map, rect(1.75, 1.75, 5.25, 5.25));
      high = doctest::addBox(map, rect(3.25, 3.25, 6.25, 6.25));
      empty = doctest::addBox(map, rect(7.25, 7.25, 9.25, 9.25));
      doctest::setShapeValue(map, low, "Value", 3.0f);
      doctest::setShapeValue(map, high, "Value", 5.0f);
      doctest::setShapeValue(map, empty, "Value", -1.0f);
      expectWordsConsistent(doc, "push plan");
   }

   ShapeMap& dataMap() { return doc.getDataMaps().at(static_cast<size_t>(data)); }
   PointMap& pointMap() { return doc.getPointMaps().at(static_cast<size_t>(points)); }
   AttributeTable& pointTable() { return pointMap().getAttributeTable(); }
   // Turns a position into the key of its point's row: the cell that holds the position is found
   // first, then packed into a key. The position need not be a cell centre, since the chosen ones
   // fall well inside the areas they test.
   int keyAt(double x, double y)
   {
      return pixelKey(pointMap().pointToCell(Point2f(x, y)));
   }
   // Looked up afresh on each call, because a push into the data map can insert columns that shift
   // this index.
   int valueColumn() { return dataMap().attributes.getColumnIndex("Value"); }
};

} // namespace

// Four kinds of point are checked for each function: under both polygons, under the low one alone,
// under the polygon without a value, and under none. With sources 3 and 5 the maximum is 5, the
// minimum 3, the average (3 + 5) / 2 = 4 and the total 8. A single source of 3 gives 3 under all
// four.
TEST(PushTest, PolygonsOverAPointCombineByEachFunction)
{
   struct Case
   {
      int function;
      float both;
      float lowOnly;
   };
   // The last case passes a number that is none of the four functions: the push still succeeds and
   // counts its sources, but the value stays -1.
   const std::vector<Case> cases = {{MetaGraph::PUSH_MAX, 5.0f, 3.0f},
                                    {MetaGraph::PUSH_MIN, 3.0f, 3.0f},
                                    {MetaGraph::PUSH_AVG, 4.0f, 3.0f},
                                    {MetaGraph::PUSH_TOT, 8.0f, 3.0f},
                                    {7, -1.0f, -1.0f}};
   for (const Case& c : cases) {
      // A new plan for each function, so that no column from the previous push is there to be
      // reused or to move the others.
      PushPlan plan;
      // The -2 names no target column: the push then uses the column with the source's name,
      // adding it if the table has none. The final true asks for the "Object Count" column as
      // well.
      ASSERT_TRUE(plan.doc.pushValuesToMap(MetaGraph::VIEWDATA, plan.data, MetaGraph::VIEWVGA,
                                           plan.points, plan.valueColumn(), -2, c.function, true));
      AttributeTable& t = plan.pointTable();
      const std::string f = "function " + std::to_string(c.function);
      const int both = plan.keyAt(4.5, 4.5);
      const int lowOnly = plan.keyAt(2.5, 2.5);
      // This point is covered by a polygon, yet must come out exactly like the uncovered one: a
      // source of -1 adds neither to the value nor to the count.
      const int inEmpty = plan.keyAt(8.0, 8.0);
      const int uncovered = plan.keyAt(8.0, 2.0);
      EXPECT_FLOAT_EQ(valueOf(t, both, "Value"), c.both) << f;
      EXPECT_FLOAT_EQ(valueOf(t, both, "Object Count"), 2.0f) << f;
      EXPECT_FLOAT_EQ(valueOf(t, lowOnly, "Value"), c.lowOnly) << f;
      EXPECT_FLOAT_EQ(valueOf(t, lowOnly, "Object Count"), 1.0f) << f;
      EXPECT_FLOAT_EQ(valueOf(t, inEmpty, "Value"), -1.0f) << f << ": a -1 source gives nothing";
      EXPECT_FLOAT_EQ(valueOf(t, inEmpty, "Object Count"), 0.0f) << f;
      EXPECT_FLOAT_EQ(valueOf(t, uncovered, "Value"), -1.0f) << f;
      EXPECT_FLOAT_EQ(valueOf(t, uncovered, "Object Count"), 0.0f) << f;
      // The target map is switched to show the pushed values, not the counts written beside them.
      EXPECT_EQ(plan.pointMap().getDisplayedAttribute(), t.getColumnIndex("Value")) << f;
      expectWordsConsistent(plan.doc, "push " + f);
   }
}

// Adding -3 and 2 brings the running total to -1, the same number that marks an empty value. The
// third polygon's 4 must be added to it, giving 3; taking -1 for "nothing yet" would start again
// and give 4.
TEST(PushTest, TotalThatReachesMinusOneStillCountsAsAValue)
{
   PushPlan plan;
   doctest::setShapeValue(plan.dataMap(), plan.low, "Value", -3.0f);
   doctest::setShapeValue(plan.dataMap(), plan.high, "Value", 2.0f);
   // Lies inside the overlap of the other two, so the point at (4.5, 4.5) has three sources.
   const int third = doctest::addBox(plan.dataMap(), rect(3.4, 3.4, 5.2, 5.2));
   doctest::setShapeValue(plan.dataMap(), third, "Value", 4.0f);
   ASSERT_TRUE(plan.doc.pushValuesToMap(MetaGraph::VIEWDATA, plan.data, MetaGraph::VIEWVGA,
                                        plan.points, plan.valueColumn(), -2, MetaGraph::PUSH_TOT,
                                        false));
   EXPECT_FLOAT_EQ(valueOf(plan.pointTable(), plan.keyAt(4.5, 4.5), "Value"), 3.0f);
   // With the last argument false no count column is made.
   EXPECT_EQ(plan.pointTable().getColumnIndex("Object Count"), -1);
}

// The opposite direction: many points feed one polygon. Each point carries 1, so the total in a
// polygon must equal its object count, whatever the exact number of points inside.
TEST(PushTest, PointsPushedIntoPolygonsCombinePerPolygon)
{
   PushPlan plan;
   AttributeTable& t = plan.pointTable();
   const int col = doctest::fillColumn(t, "Height", 1.0f);
   ASSERT_TRUE(plan.doc.pushValuesToMap(MetaGraph::VIEWVGA, plan.points, MetaGraph::VIEWDATA,
                                        plan.data, col, -2, MetaGraph::PUSH_TOT, true));
   AttributeTable& d = plan.dataMap().attributes;
   // Every point inside a polygon adds one; the polygons' areas hold 9, 9
   // and 4 cells of spacing 1, give or take those on the edges.
   for (int ref : {plan.low, plan.high, plan.empty}) {
      const float total = valueOf(d, ref, "Height");
      EXPECT_FLOAT_EQ(total, valueOf(d, ref, "Object Count")) << ref;
      // The bounds are loose: 16 is four rows of four cells and 9 three rows of three, the most
      // that fit between the polygons' edges.
      EXPECT_GE(total, ref == plan.empty ? 1.0f : 4.0f) << ref;
      EXPECT_LE(total, ref == plan.empty ? 9.0f : 16.0f) << ref;
   }
   EXPECT_FLOAT_EQ(valueOf(d, plan.low, "Value"), 3.0f) << "other columns untouched";
   EXPECT_EQ(plan.dataMap().getDisplayedAttribute(), d.getColumnIndex("Height"));
   expectWordsConsistent(plan.doc, "points into polygons");
}

// A source column of -1 is a request for the rows' reference numbers, not an error. Under both
// polygons the maximum is the larger of their two keys.
TEST(PushTest, ReferenceNumbersPushWhenNoColumnIsGiven)
{
   PushPlan plan;
   ASSERT_TRUE(plan.doc.pushValuesToMap(MetaGraph::VIEWDATA, plan.data, MetaGraph::VIEWVGA,
                                        plan.points, -1, -2, MetaGraph::PUSH_MAX, false));
   AttributeTable& t = plan.pointTable();
   // The reference column's name exists in every table: the copy is renamed.
   EXPECT_FLOAT_EQ(valueOf(t, plan.keyAt(4.5, 4.5), "Copied Ref Number"),
                   static_cast<float>(std::max(plan.low, plan.high)));
}

// Covers how the target column is chosen from the source's name. A protected name gets a new
// column with "Copied " in front, an unlocked column of that name is reused, and a free name is
// added as it stands.
TEST(PushTest, NamesThatWouldOverwriteAProtectedColumnAreCopies)
{
   struct Case
   {
      const char* sourceColumn;
      bool destHasUnlocked;
      const char* expected;
   };
   const std::vector<Case> cases = {
       {"Object Count", false, "Copied Object Count"},
       {"Connectivity", false, "Copied Connectivity"},
       {"Line Length", false, "Copied Line Length"},
       {"Depth", true, "Depth"},
       {"Depth", false, "Depth"},
   };
   for (const Case& c : cases) {
      MetaGraph doc;
      ShapeMap& polys = doctest::addGriddedDataMap(doc, "Polygons", 1, rect(0, 0, 10, 10));
      const int data = doc.getDataMaps().displayedMap;
      // The box covers the whole line added below, so the line has this one source and receives
      // exactly 6.
      const int box = doctest::addBox(polys, rect(0, 0, 10, 10));
      doctest::setShapeValue(polys, box, c.sourceColumn, 6.0f);
      const int axial = doc.addShapeGraph("Axial", MAP_AXIAL);
      ShapeGraph& graph = doc.getShapeGraphs().at(axial);
      graph.initGrid(1, rect(0, 0, 10, 10));
      const int line = graph.addLineShape(Line(Point2f(1, 1), Point2f(9, 9)), false, false);
      if (c.destHasUnlocked) {
         // The old 99 is larger than the pushed 6, so the result of 6 under PUSH_MAX shows that
         // the target's earlier value takes no part in the combination.
         doctest::setShapeValue(graph, line, c.sourceColumn, 99.0f);
      }
      // Counted after the unlocked column is made, so that reusing it shows as no growth and any
      // other case as one column more.
      const int columnsBefore = graph.attributes.getColumnCount();
      ASSERT_TRUE(doc.pushValuesToMap(MetaGraph::VIEWDATA, data, MetaGraph::VIEWAXIAL, axial,
                                      polys.attributes.getColumnIndex(c.sourceColumn), -2,
                                      MetaGraph::PUSH_MAX, false));
      EXPECT_EQ(graph.attributes.getColumnCount(), columnsBefore + (c.destHasUnlocked ? 0 : 1))
          << c.sourceColumn;
      EXPECT_FLOAT_EQ(valueOf(graph.attributes, line, c.expected), 6.0f) << c.sourceColumn;
      expectWordsConsistent(doc, std::string("pushing ") + c.sourceColumn);
   }
}

// Adding "Object Count" puts it ahead of "Value" and moves that column's index up. The displayed
// column must follow the move, or the map would show another column.
TEST(PushTest, CountColumnSortingFirstLeavesTheValueColumnDisplayed)
{
   PushPlan plan;
   AttributeTable& t = plan.pointTable();
   ASSERT_TRUE(plan.doc.pushValuesToMap(MetaGraph::VIEWDATA, plan.data, MetaGraph::VIEWVGA,
                                        plan.points, plan.valueColumn(), -2, MetaGraph::PUSH_MAX,
                                        true));
   const int value = t.getColumnIndex("Value");
   ASSERT_LT(t.getColumnIndex("Object Count"), value);
   EXPECT_EQ(plan.pointMap().getDisplayedAttribute(), value);
   EXPECT_FLOAT_EQ(valueOf(t, plan.keyAt(4.5, 4.5), "Value"), 5.0f);

   // Into an existing column given by index: found again after the count
   // column moved it.
   const int target = t.insertColumn("Zz Target");
   // Taking the count column away makes the next push insert it again, ahead of the target. The
   // target's index is read after this removal, and the push itself must then keep track of the
   // shift.
   t.removeColumn(t.getColumnIndex("Object Count"));
   ASSERT_TRUE(plan.doc.pushValuesToMap(MetaGraph::VIEWDATA, plan.data, MetaGraph::VIEWVGA,
                                        plan.points, plan.valueColumn(),
                                        t.getColumnIndex("Zz Target"), MetaGraph::PUSH_MIN, true));
   (void)target;
   EXPECT_FLOAT_EQ(valueOf(t, plan.keyAt(4.5, 4.5), "Zz Target"), 3.0f);
   EXPECT_FLOAT_EQ(valueOf(t, plan.keyAt(4.5, 4.5), "Object Count"), 2.0f);
   EXPECT_EQ(plan.pointMap().getDisplayedAttribute(), t.getColumnIndex("Zz Target"));
}

// Line a stays within x from 1 to 8 and meets only the left box. Line b crosses x = 10 at y = 5
// and meets both. So the left box averages (2 + 6) / 2 = 4 from two lines, and the right box gets
// 6 from one.
TEST(PushTest, LinesPushIntoTheShapesTheyOverlap)
{
   MetaGraph doc;
   ShapeMap& polys = doctest::addGriddedDataMap(doc, "Polygons", 2, rect(0, 0, 20, 10));
   const int data = doc.getDataMaps().displayedMap;
   const int left = doctest::addBox(polys, rect(0, 0, 10, 10));
   const int right = doctest::addBox(polys, rect(10, 0, 20, 10));
   const int axial = doc.addShapeGraph("Axial", MAP_AXIAL);
   ShapeGraph& graph = doc.getShapeGraphs().at(axial);
   graph.initGrid(2, rect(0, 0, 20, 10));
   const int a = graph.addLineShape(Line(Point2f(1, 5), Point2f(8, 5)), false, false);
   const int b = graph.addLineShape(Line(Point2f(5, 1), Point2f(15, 9)), false, false);
   doctest::setShapeValue(graph, a, "Weight", 2.0f);
   doctest::setShapeValue(graph, b, "Weight", 6.0f);
   ASSERT_TRUE(doc.pushValuesToMap(MetaGraph::VIEWAXIAL, axial, MetaGraph::VIEWDATA, data,
                                   graph.attributes.getColumnIndex("Weight"), -2,
                                   MetaGraph::PUSH_AVG, true));
   EXPECT_FLOAT_EQ(valueOf(polys.attributes, left, "Weight"), 4.0f);
   EXPECT_FLOAT_EQ(valueOf(polys.attributes, left, "Object Count"), 2.0f);
   EXPECT_FLOAT_EQ(valueOf(polys.attributes, right, "Weight"), 6.0f);
   EXPECT_FLOAT_EQ(valueOf(polys.attributes, right, "Object Count"), 1.0f);
   expectWordsConsistent(doc, "lines into polygons");
}

// A push from one point map to another is accepted and makes its columns, but no source is matched
// to any row: values stay at -1 and counts are 0.
TEST(PushTest, PairsWithoutAGeometricTestWriteNoValue)
{
   PushPlan plan;
   plan.doc.appendNewMap("Second");
   // Adding the map made it the displayed one, so its index is read here before anything else can
   // change it.
   const int second = plan.doc.m_displayedMap;
   PointMap& other = plan.doc.getDisplayedPointMap();
   ASSERT_TRUE(other.defineGrid(1.0, Point2f(0, 0)));
   ASSERT_TRUE(other.floodFillPoints(Point2f(5, 5), 0, nullptr));
   doctest::addPointRows(other);
   AttributeTable& s = plan.pointTable();
   const int col = doctest::fillColumn(s, "Height", 1.0f);
   ASSERT_TRUE(plan.doc.pushValuesToMap(MetaGraph::VIEWVGA, plan.points, MetaGraph::VIEWVGA,
                                        second, col, -2, MetaGraph::PUSH_MAX, true));
   AttributeTable& d = other.getAttributeTable();
   // Without rows the loop below would pass while checking nothing.
   ASSERT_GT(d.getRowCount(), 0);
   for (int row = 0; row < d.getRowCount(); row++) {
      EXPECT_FLOAT_EQ(d.getValue(row, d.getColumnIndex("Height")), -1.0f);
      EXPECT_FLOAT_EQ(d.getValue(row, d.getColumnIndex("Object Count")), 0.0f);
   }
}

// One row is hidden on each side. Without the polygon worth 5, the point under both gets 3 from a
// single source; the hidden point lies in the low polygon and would otherwise receive 3 as well.
TEST(PushTest, HiddenRowsNeitherGiveNorReceive)
{
   PushPlan plan;
   AttributeTable& d = plan.dataMap().attributes;
   d.getRow(d.getRowIndex(plan.high)).layerMask = 2;
   AttributeTable& t = plan.pointTable();
   const int hiddenPoint = t.getRowIndex(plan.keyAt(2.5, 2.5));
   t.getRow(hiddenPoint).layerMask = 2;
   ASSERT_TRUE(plan.doc.pushValuesToMap(MetaGraph::VIEWDATA, plan.data, MetaGraph::VIEWVGA,
                                        plan.points, plan.valueColumn(), -2, MetaGraph::PUSH_MAX,
                                        true));
   EXPECT_FLOAT_EQ(valueOf(t, plan.keyAt(4.5, 4.5), "Value"), 3.0f);
   EXPECT_FLOAT_EQ(valueOf(t, plan.keyAt(4.5, 4.5), "Object Count"), 1.0f);
   EXPECT_FLOAT_EQ(t.getValue(hiddenPoint, t.getColumnIndex("Value")), -1.0f)
       << "a hidden row keeps the fresh column's empty value";
   // A visible row without sources is given a count of 0, so anything else here shows that the
   // push passed the hidden row over.
   EXPECT_FALSE(t.getValue(hiddenPoint, t.getColumnIndex("Object Count")) == 0.0f);
}

// Each kind of map is given as both source and target. The refusal must come before any column is
// added, so the column count and the absence of "Object Count" are checked along with the result.
TEST(PushTest, MapPushedIntoItselfIsRefusedUnchanged)
{
   PushPlan plan;
   const int axial = plan.doc.addShapeGraph("Axial", MAP_AXIAL);
   ShapeGraph& graph = plan.doc.getShapeGraphs().at(axial);
   graph.initGrid(1, rect(0, 0, 10, 10));
   graph.addLineShape(Line(Point2f(1, 1), Point2f(9, 9)), false, false);
   struct Case
   {
      int kind;
      int index;
      AttributeTable* table;
   };
   // The table pointers are taken after the last map is added, and the loop adds none.
   const std::vector<Case> cases = {
       {MetaGraph::VIEWDATA, plan.data, &plan.dataMap().attributes},
       {MetaGraph::VIEWAXIAL, axial, &graph.attributes},
       {MetaGraph::VIEWVGA, plan.points, &plan.pointTable()},
   };
   for (const Case& c : cases) {
      const int columns = c.table->getColumnCount();
      EXPECT_FALSE(plan.doc.pushValuesToMap(c.kind, c.index, c.kind, c.index, 0, -2,
                                            MetaGraph::PUSH_MAX, true))
          << c.kind;
      EXPECT_EQ(c.table->getColumnCount(), columns) << c.kind;
      EXPECT_EQ(c.table->getColumnIndex("Object Count"), -1) << c.kind;
   }
   EXPECT_FLOAT_EQ(valueOf(plan.dataMap().attributes, plan.low, "Value"), 3.0f);
   expectWordsConsistent(plan.doc, "refused self pushes");
}

// Each case has one index out of range: source map, target map twice, source column, then target
// column. A target map of -1 is refused, unlike a source column of -1, which asks for reference
// numbers.
TEST(PushTest, MissingMapsAndColumnsAreRefusedUnchanged)
{
   PushPlan plan;
   struct Case
   {
      int sourceIndex, destIndex, sourceColumn, destColumn;
   };
   const std::vector<Case> cases = {
       {5, plan.points, 0, -2}, {plan.data, 3, 0, -2},  {plan.data, -1, 0, -2},
       {plan.data, plan.points, 9, -2}, {plan.data, plan.points, 0, 40},
   };
   const int columns = plan.pointTable().getColumnCount();
   for (const Case& c : cases) {
      EXPECT_FALSE(plan.doc.pushValuesToMap(MetaGraph::VIEWDATA, c.sourceIndex, MetaGraph::VIEWVGA,
                                            c.destIndex, c.sourceColumn, c.destColumn,
                                            MetaGraph::PUSH_MAX, true));
      EXPECT_EQ(plan.pointTable().getColumnCount(), columns);
   }
}

// No source is passed: the push reads the front map and its displayed column, here "Value". The
// document's state must be the same afterwards, although the target has gained a column.
TEST(PushTest, DisplayedValuesPushFromTheMapInFront)
{
   PushPlan plan;
   ASSERT_EQ(plan.doc.getFrontClass(), MetaGraph::VIEWDATA);
   plan.doc.setDisplayedAttribute(plan.valueColumn());
   const int state = plan.doc.getState();
   ASSERT_TRUE(plan.doc.pushDisplayedValues(MetaGraph::VIEWVGA, plan.points, MetaGraph::PUSH_AVG,
                                            false));
   EXPECT_EQ(plan.doc.getState(), state);
   EXPECT_FLOAT_EQ(valueOf(plan.pointTable(), plan.keyAt(4.5, 4.5), "Value"), 4.0f);
   expectWordsConsistent(plan.doc, "pushing the displayed values");
}

TEST(PushTest, PolygonPushesAgreeWithABruteForceCount)
{
   // Boxes with edges a quarter cell off the cell centres, so that every
   // point is plainly inside or outside; values drawn from 1 to 9, every
   // fourth box without a value.
   std::mt19937 random(20261226u);
   // The standard fixes the numbers mt19937 yields for a seed but not those of its distributions,
   // so the plain remainder gives the same boxes with every standard library.
   auto draw = [&random](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
   struct Box
   {
      Rect2f r;
      float value;
   };
   std::vector<Box> boxes;
   for (int i = 0; i < 12; i++) {
      const double x0 = draw(8) + 0.25;
      const double y0 = draw(8) + 0.25;
      const double x1 = x0 + 1.5 + draw(4);
      const double y1 = y0 + 1.5 + draw(4);
      // The cap at 9.75 keeps the boxes inside the region and still leaves the far edges a quarter
      // off the whole numbers. A box starting at 7.25 is then 2.5 wide at most.
      boxes.push_back({rect(x0, y0, std::min(x1, 9.75), std::min(y1, 9.75)),
                       i % 4 == 3 ? -1.0f : static_cast<float>(1 + draw(9))});
   }
   for (int function : {MetaGraph::PUSH_MAX, MetaGraph::PUSH_MIN, MetaGraph::PUSH_AVG,
                        MetaGraph::PUSH_TOT}) {
      MetaGraph doc;
      PointMap& points = doctest::addFilledRoom(doc);
      const int pointIndex = doc.m_displayedMap;
      ShapeMap& polys =
          doctest::addGriddedDataMap(doc, "Boxes", static_cast<int>(boxes.size()), rect(0, 0, 10, 10));
      for (const Box& b : boxes) {
         doctest::setShapeValue(polys, doctest::addBox(polys, b.r), "Value", b.value);
      }
      ASSERT_TRUE(doc.pushValuesToMap(MetaGraph::VIEWDATA, doc.getDataMaps().displayedMap,
                                      MetaGraph::VIEWVGA, pointIndex,
                                      polys.attributes.getColumnIndex("Value"), -2, function, true));
      AttributeTable& t = points.getAttributeTable();
      int overlapped = 0;
      for (int row = 0; row < t.getRowCount(); row++) {
         // The row's key is unpacked to its cell and then to the point's coordinates, which are
         // compared with the boxes directly, without the map's own search.
         const Point2f p = points.depixelate(pixelFromKey(t.getRowKey(row)));
         int count = 0;
         double max = -1, min = -1, total = 0;
         for (const Box& b : boxes) {
            if (b.value == -1.0f || p.x < b.r.min.x || p.x > b.r.max.x || p.y < b.r.min.y ||
                p.y > b.r.max.y) {
               continue;
            }
            // The first source replaces the starting -1. Otherwise the minimum would stay at -1,
            // below every value from 1 to 9.
            max = count == 0 ? b.value : std::max(max, static_cast<double>(b.value));
            min = count == 0 ? b.value : std::min(min, static_cast<double>(b.value));
            total += b.value;
            count++;
         }
         // Counts points with two or more sources, since all four functions agree where there is
         // only one; the check after the loop makes sure that such points exist.
         overlapped += count >= 2 ? 1 : 0;
         const double expected = count == 0                       ? -1.0
                                 : function == MetaGraph::PUSH_MAX ? max
                                 : function == MetaGraph::PUSH_MIN ? min
                                 : function == MetaGraph::PUSH_AVG ? total / count
                                                                   : total;
         EXPECT_FLOAT_EQ(t.getValue(row, t.getColumnIndex("Value")), static_cast<float>(expected))
             << "function " << function << " at " << p.x << "," << p.y;
         EXPECT_FLOAT_EQ(t.getValue(row, t.getColumnIndex("Object Count")),
                         static_cast<float>(count))
             << "at " << p.x << "," << p.y;
      }
      EXPECT_GT(overlapped, 0) << "the boxes overlap somewhere";
   }
}

// The points' 2 averages to 2 in a polygon, however many lie inside. Then both maps are hidden,
// which leaves no front map to take values from, and the push must be refused with the columns and
// the state as they were.
TEST(PushTest, DisplayedPointValuesPushIntoPolygonsAndNothingInFrontPushesNothing)
{
   PushPlan plan;
   AttributeTable& t = plan.pointTable();
   const int col = doctest::fillColumn(t, "Height", 2.0f);
   ASSERT_TRUE(plan.doc.setViewClass(MetaGraph::SHOWVGATOP));
   ASSERT_EQ(plan.doc.getFrontClass(), MetaGraph::VIEWVGA);
   plan.doc.setDisplayedAttribute(col);
   const int state = plan.doc.getState();
   ASSERT_TRUE(plan.doc.pushDisplayedValues(MetaGraph::VIEWDATA, plan.data, MetaGraph::PUSH_AVG,
                                            true));
   EXPECT_EQ(plan.doc.getState(), state);
   AttributeTable& d = plan.dataMap().attributes;
   EXPECT_FLOAT_EQ(valueOf(d, plan.low, "Height"), 2.0f);
   EXPECT_GT(valueOf(d, plan.low, "Object Count"), 0.0f);
   expectWordsConsistent(plan.doc, "pushing displayed point values");

   // These two calls toggle: each map is showing at this point, so each call hides one, and the
   // view class falls to 0.
   ASSERT_TRUE(plan.doc.setViewClass(MetaGraph::SHOWHIDEVGA));
   ASSERT_TRUE(plan.doc.setViewClass(MetaGraph::SHOWHIDESHAPE));
   ASSERT_EQ(plan.doc.getViewClass(), 0);
   const int columns = d.getColumnCount();
   EXPECT_FALSE(plan.doc.pushDisplayedValues(MetaGraph::VIEWDATA, plan.data, MetaGraph::PUSH_AVG,
                                             true));
   EXPECT_EQ(d.getColumnCount(), columns);
   EXPECT_EQ(plan.doc.getState(), state);
   expectWordsConsistent(plan.doc, "pushing with nothing in front");
}
