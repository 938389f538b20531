/*
 * Runs whole formulas over attribute tables and checks what they leave behind: stored columns,
 * selected handles, marks and error text. RowMap supplies a small shape map with known values and
 * links, and Formula parses one script for a context object. A test then usually calls
 * evaluateIntoColumn or selectMatchingRows, which run the script row by row, return false on
 * failure and keep the message for getLastErrorMessage. An empty subset means the whole table. The
 * last tests stop a run, through the loop limit or a cancel sent from another thread.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "maps/shapemap.h"
#include "script/vemograph.h"
#include "script/vemoscript.h"
#include "tests/vga/pointmap_testutil.h"
#include "vga/pointmap.h"
#include "vga/visibilitynode.h"

namespace {

// A data map of `count` rows, referenced 0 to count - 1, with a column "v"
// holding 10 times the reference; row k is connected to row k + 1.
struct RowMap
{
   ShapeMap map;
   // Index as it was at construction. Inserting "out" or "fresh" later can shift it, so tests that
   // add a column go through column() or value().
   int v;

   explicit RowMap(int count, int type = 2) : map(pstring("rows"), type)
   {
      v = map.attributes.insertColumn(pstring("v"));
      for (int k = 0; k < count; k++) {
         // insertRow takes the reference and gives back the row's index, which setValue needs.
         // Connectors are pushed in the same order as rows, so that connector k belongs to row k.
         int row = map.attributes.insertRow(k);
         map.attributes.setValue(row, v, float(10 * k));
         map.connectors.push_back(Connector());
         // Links run one way and stop at the last row: with three rows, 0 leads to 1, 1 to 2, and
         // 2 to nothing.
         if (k + 1 < count) {
            map.connectors.tail().connections.push_back(k + 1);
         }
      }
   }

   // Read by name: inserting a column moves the columns after it.
   float value(int row) { return map.attributes.getValue(row, map.attributes.getColumnIndex(pstring("v"))); }
   int column() { return map.attributes.getColumnIndex(pstring("v")); }
};

struct Formula
{
   VemoScript script;
   // Holds the parse result for the test to assert on, as a gtest ASSERT cannot be used in a
   // constructor.
   bool parsed;

   Formula(const VemoObj& context, const std::string& formula) : script(context)
   {
      std::istringstream in(formula);
      parsed = script.parse(in);
   }
   std::string error() const { return script.getLastErrorMessage().c_str(); }
};

TEST(VemoRuns, UpdateDoublesAPointMapColumn)
{
   PointMaps maps;
   auto drawing = makeSquareRoom();
   // maps gets a bare pointer, so the local has to keep the drawing alive while the map is used.
   maps.m_drawing = drawing.get();
   PointMap& map = fillSquareRoom(maps);
   ASSERT_TRUE(map.makeGraph(nullptr, false, -1.0));
   AttributeTable& table = map.getAttributeTable();
   const int connectivity = table.getColumnIndex(pstring("Connectivity"));
   ASSERT_GE(connectivity, 0);
   std::vector<float> before;
   for (int row = 0; row < table.getRowCount(); row++) {
      before.push_back(table.getValue(row, connectivity));
   }
   // Inserting a column can move others, so each target index in this test is used up before the
   // next column goes in, and the connectivity values are copied out beforehand.
   const int doubled = table.insertColumn(pstring("Doubled"));
   const VemoObj context = vemograph::pointMapObject(map, 0);
   {
      Formula run(context, "value('Connectivity') * 2");
      ASSERT_TRUE(run.parsed);
      ASSERT_TRUE(run.script.evaluateIntoColumn(doubled, pvector<int>())) << run.error();
      for (int row = 0; row < table.getRowCount(); row++) {
         EXPECT_EQ(table.getValue(row, doubled), 2 * before[size_t(row)]);
      }
      EXPECT_EQ(run.script.targetColumn, doubled);
   }
   // Only the subset's points, by key.
   const int some = table.insertColumn(pstring("Some"));
   pvector<int> subset;
   // The keys are out of row order and the last one has no row; it is passed over without failing
   // the run.
   subset.push_back(table.getRowKey(3));
   subset.push_back(table.getRowKey(1));
   subset.push_back(0x7fff7fff);
   // The script's "and" gives a truth value, not its right operand, so the chosen rows store 1
   // rather than twice the connectivity. Rows outside the subset keep the -1 they had in the new
   // column.
   Formula run(context, "value('Ref Number') == value('Ref Number') and value('Connectivity') * 2");
   ASSERT_TRUE(run.script.evaluateIntoColumn(some, subset)) << run.error();
   for (int row = 0; row < table.getRowCount(); row++) {
      EXPECT_EQ(table.getValue(row, some), row == 1 || row == 3 ? 1.0f : -1.0f) << row;
   }

   // connections() lists the points seen, each a point with a row.
   const int seen = table.insertColumn(pstring("Seen"));
   Formula count(context, "len(connections())");
   ASSERT_TRUE(count.script.evaluateIntoColumn(seen, pvector<int>())) << count.error();
   for (int row = 0; row < table.getRowCount(); row++) {
      const PixelRef cell(table.getRowKey(row));
      int expected = 0;
      map.getPoint(cell).m_node->forEachCell([&](const PixelRef& p) {
         expected += table.getRowIndex(pixelKey(p)) >= 0 ? 1 : 0;
      });
      EXPECT_EQ(table.getValue(row, seen), float(expected));
   }
   // range stops before its end, so b goes through bins 0 to 31, and their sizes must add up to
   // the length of the whole list. The comparison is the formula's last value, so a row is
   // selected when it holds, and every row is expected.
   Formula binned(context, "n = 0\nfor b in range(0, 32)\n  n = n + len(connections(b))\nn == len(connections())");
   pvector<int> all;
   ASSERT_TRUE(binned.script.selectMatchingRows(all, pvector<int>())) << binned.error();
   EXPECT_EQ(int(all.size()), table.getRowCount());
   // Moving this to a point seen reads that point's row.
   Formula moved(context, "this = connections()[0]\nvalue('Ref Number')");
   const int target = table.insertColumn(pstring("First seen"));
   ASSERT_TRUE(moved.script.evaluateIntoColumn(target, pvector<int>())) << moved.error();
   const PixelRef first(table.getRowKey(0));
   int firstSeen = -1;
   // The first cell that has a row, in the node's own order, must be the one connections()[0]
   // gives.
   map.getPoint(first).m_node->forEachCell([&](const PixelRef& p) {
      if (firstSeen < 0 && table.getRowIndex(pixelKey(p)) >= 0) {
         firstSeen = pixelKey(p);
      }
   });
   EXPECT_EQ(table.getValue(0, target), float(firstSeen));

   for (const char* formula : {"connections(32)", "connections(-1)"}) {
      Formula bad(context, formula);
      pvector<int> out;
      EXPECT_FALSE(bad.script.selectMatchingRows(out, pvector<int>()));
      EXPECT_EQ(bad.error(), "In graph object 'connections' function: Bin must be in range 0 to 31 on line 1");
   }
}

// The point is filled but makeGraph has not been called, so its row is put in by hand. The absent
// graph must give an empty list and store 0, not end in an error.
TEST(VemoRuns, PointMapWithoutAGraphHasNoConnections)
{
   PointMaps maps;
   auto drawing = makeSquareRoom();
   maps.m_drawing = drawing.get();
   PointMap& map = fillSquareRoom(maps);
   AttributeTable& table = map.getAttributeTable();
   ASSERT_TRUE(map.getPoint(PixelRef(5, 5)).filled());
   table.insertRow(pixelKey(5, 5));
   const int column = table.insertColumn(pstring("n"));
   Formula run(vemograph::pointMapObject(map, 0), "len(connections())");
   ASSERT_TRUE(run.script.evaluateIntoColumn(column, pvector<int>())) << run.error();
   EXPECT_EQ(table.getValue(0, column), 0.0f);
}

TEST(VemoRuns, UpdateStoresWhatTheFormulaGives)
{
   struct Case
   {
      const char* formula;
      std::vector<float> expected; // rows 0 to 4
      const char* error;
   };
   // Infinity, NaN from sqrt(-1), and 1e300 or -1e39, which lie beyond a float's range, are stored
   // as -1. A result that cannot become a number ends the run and leaves the old value. Such a
   // message names no line, as the formula has already finished; a failing statement does name its
   // line. In the case with x * 2, row 1 gives 10 * 2 + 1 / 2 = 20.5: value() returns a float, so
   // the division keeps its fraction.
   const Case cases[] = {
       {"value('v') + 1", {1, 11, 21, 31, 41}, ""},
       {"value('Ref Number')", {0, 1, 2, 3, 4}, ""},
       {"1.0 / 0", {-1, -1, -1, -1, -1}, ""},
       {"1e300", {-1, -1, -1, -1, -1}, ""},
       {"-1e39", {-1, -1, -1, -1, -1}, ""},
       {"sqrt(-1)", {-1, -1, -1, -1, -1}, ""},
       {"true", {1, 1, 1, 1, 1}, ""},
       {"x = 1", {0, 10, 20, 30, 40}, "Cannot convert none to a floating point number"},
       {"'a'", {0, 10, 20, 30, 40}, "Cannot convert a string to a floating point number"},
       // An error on the fifth row keeps the four before it.
       {"if value('Ref Number') == 4\n  return 1 / 0\n7", {7, 7, 7, 7, 40},
        "In '/' operator: Integer divide by zero error on line 2"},
       {"value('No such column')", {0, 10, 20, 30, 40},
        "In graph object 'value' function: No such column is an unknown column on line 1"},
       {"value('ref number')", {0, 10, 20, 30, 40},
        "In graph object 'value' function: ref number is an unknown column on line 1"},
       {"setvalue('v', 3)\nvalue('v')", {3, 3, 3, 3, 3}, ""},
       {"setvalue('x')", {0, 10, 20, 30, 40}, "In graph object 'setvalue' function: Function takes 2 parameters on line 1"},
       {"setvalue('ab')", {0, 10, 20, 30, 40}, "In graph object 'setvalue' function: Function takes 2 parameters on line 1"},
       {"setvalue(5)", {0, 10, 20, 30, 40},
        "In graph object 'setvalue' function: Cannot get the length of an integer on line 1"},
       {"setvalue('Ref Number', 1)", {0, 10, 20, 30, 40},
        "In graph object 'setvalue' function: Cannot set the reference number on line 1"},
       {"mark(1)", {0, 10, 20, 30, 40}, "In graph object 'mark' function: Does not take any parameters on line 1"},
       {"connections('x')", {0, 10, 20, 30, 40},
        "In graph object 'connections' function: Does not take any parameters on line 1"},
       {"x = [1]\nx.value('v')", {0, 10, 20, 30, 40},
        "In graph object 'value' function: Not a member function of list on line 2"},
       {"x = value('v')\nx * 2 + value('Ref Number') / 2", {0, 20.5f, 41, 61.5f, 82}, ""},
       {"this = 5\nvalue('v')", {0, 10, 20, 30, 40},
        "In graph object 'value' function: Not a member function of integer on line 2"},
       {"value(1)", {0, 10, 20, 30, 40},
        "In graph object 'value' function: Cannot convert an integer to a string reference on line 1"},
   };
   for (const Case& c : cases) {
      // Each case needs a new map because the formulas write over the column they read. A row is
      // evaluated before it is stored, so value('v') + 1 sees the old value: row 2 goes from 20 to
      // 21.
      RowMap rows(5);
      const int out = rows.v;
      Formula run(vemograph::shapeMapObject(rows.map, 0), c.formula);
      ASSERT_TRUE(run.parsed) << c.formula << ": " << run.error();
      const bool ok = run.script.evaluateIntoColumn(out, pvector<int>());
      EXPECT_EQ(ok, std::string(c.error).empty()) << c.formula;
      EXPECT_EQ(run.error(), c.error) << c.formula;
      for (int row = 0; row < 5; row++) {
         EXPECT_EQ(rows.value(row), c.expected[size_t(row)]) << c.formula << " row " << row;
      }
   }
}

TEST(VemoRuns, UpdateKeepsColumnStatisticsAsAChange)
{
   RowMap rows(4);
   const int out = rows.map.attributes.insertColumn(pstring("out"));
   // 1 / 0.0 makes row 2 a -1, which counts as no value: the statistics cover 0, 1 and 3, and the
   // minimum stays 0, not -1.
   Formula run(vemograph::shapeMapObject(rows.map, 0), "if value('v') == 20\n  return 1 / 0.0\nvalue('v') / 10");
   ASSERT_TRUE(run.script.evaluateIntoColumn(out, pvector<int>()));
   const AttributeColumn& column = rows.map.attributes.getColumn(out);
   EXPECT_EQ(column.total, 0.0 + 1.0 + 3.0);
   EXPECT_EQ(column.min, 0.0);
   EXPECT_EQ(column.max, 3.0);
   EXPECT_TRUE(column.updated);
   // setvalue takes the old value off the total.
   Formula again(vemograph::shapeMapObject(rows.map, 0), "setvalue('out', 2)\n0");
   ASSERT_TRUE(again.script.evaluateIntoColumn(rows.column(), pvector<int>()));
   // From a total of 4 the rows give 4 - 0 + 2 = 6, 6 - 1 + 2 = 7, 7 + 2 = 9 and 9 - 3 + 2 = 8.
   // Row 2 held -1, which was not in the total and so must not be taken off.
   EXPECT_EQ(rows.map.attributes.getColumn(out).total, 8.0);
}

TEST(VemoRuns, SelectAppendsTheHandlesOfTrueRows)
{
   struct Case
   {
      const char* formula;
      std::vector<int> subset;
      std::vector<int> expected;
   };
   // A nonzero number counts as true, so "2" selects all 105 rows. In the subset case 3 fails the
   // formula, 500 and -1 have no row, and 8, 2 and 104 come out in the order given.
   const Case cases[] = {
       {"value('Ref Number') > 100", {}, {101, 102, 103, 104}},
       {"2", {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
       {"0", {}, {}},
       {"value('v') >= 20 and value('v') < 50", {}, {2, 3, 4}},
       // The subset's order, without the handles the table lacks.
       {"value('Ref Number') % 2 == 0", {8, 3, 2, 500, -1, 104}, {8, 2, 104}},
   };
   for (const Case& c : cases) {
      RowMap rows(105);
      Formula run(vemograph::shapeMapObject(rows.map, 0), c.formula);
      pvector<int> subset;
      for (int handle : c.subset) {
         subset.push_back(handle);
      }
      pvector<int> out;
      ASSERT_TRUE(run.script.selectMatchingRows(out, subset)) << c.formula << ": " << run.error();
      std::vector<int> got;
      for (size_t k = 0; k < out.size(); k++) {
         got.push_back(out[k]);
      }
      if (c.formula == std::string("2")) {
         got.resize(std::min<size_t>(got.size(), 10));
         EXPECT_EQ(out.size(), 105u);
      }
      EXPECT_EQ(got, c.expected) << c.formula;
   }
   RowMap rows(3);
   // A map given as a whole is run row by row.
   Formula whole(vemograph::shapeMapGraph(rows.map), "this.value('Ref Number') == 1");
   pvector<int> one;
   ASSERT_TRUE(whole.script.selectMatchingRows(one, pvector<int>())) << whole.error();
   ASSERT_EQ(one.size(), 1u);
   EXPECT_EQ(one[0], 1);
   // None of these values converts to a truth value. The refusal comes after the formula has
   // finished, so the message has no operator or function before it and names no line.
   for (const char* formula : {"none", "'a'", "[1]", "this"}) {
      Formula run(vemograph::shapeMapObject(rows.map, 0), formula);
      pvector<int> out;
      EXPECT_FALSE(run.script.selectMatchingRows(out, pvector<int>())) << formula;
      EXPECT_EQ(run.error().find("Cannot convert "), 0u) << run.error();
      EXPECT_EQ(run.error().find(" on line"), std::string::npos) << run.error();
   }
}

TEST(VemoRuns, MarksLastOneRow)
{
   RowMap rows(6);
   const int out = rows.map.attributes.insertColumn(pstring("fresh"));
   // Each row marks the next; a row that found its own mark set would
   // store 0.
   Formula run(vemograph::shapeMapObject(rows.map, 0),
           "m = mark()\nfor c in connections()\n  c.setmark([7, c])\nsetmark(1)\nif m is none\n  return 1\n0");
   // Row 0 marks row 1 and then itself. If marks outlived the row, row 1 would read that mark into
   // m, skip the return and store 0.
   ASSERT_TRUE(run.script.evaluateIntoColumn(out, pvector<int>())) << run.error();
   for (int row = 0; row < 6; row++) {
      EXPECT_EQ(rows.map.attributes.getValue(row, out), 1.0f);
      EXPECT_EQ(rows.map.attributes.getMark(row).type, VemoObj::NONE);
   }
   // Marks read within the row, and gone after a failed row too.
   Formula failing(vemograph::shapeMapObject(rows.map, 0),
               "for c in connections()\n  c.setmark(2)\nfor c in connections()\n  if c.mark() == 2\n    return 1 / 0\n0");
   // Fails on row 0, which marks row 1 with 2, reads that back in the second loop and divides by
   // zero. The mark on row 1 must be gone all the same.
   EXPECT_FALSE(failing.script.evaluateIntoColumn(out, pvector<int>()));
   EXPECT_EQ(failing.error(), "In '/' operator: Integer divide by zero error on line 5");
   for (int row = 0; row < 6; row++) {
      EXPECT_EQ(rows.map.attributes.getMark(row).type, VemoObj::NONE);
   }
}

TEST(VemoRuns, ShapeMapConnections)
{
   struct Case
   {
      const char* formula;
      float expected; // on row 0
      const char* error;
   };
   // Runs the formula on row 0 alone and checks what it stored there.
   auto expectOnFirstRow = [](RowMap& rows, const Case& c) {
      const int out = rows.map.attributes.insertColumn(pstring("out"));
      pvector<int> first;
      first.push_back(0);
      Formula run(vemograph::shapeMapObject(rows.map, 0), c.formula);
      EXPECT_EQ(run.script.evaluateIntoColumn(out, first), std::string(c.error).empty()) << c.formula;
      EXPECT_EQ(run.error(), c.error);
      if (std::string(c.error).empty()) {
         EXPECT_EQ(rows.map.attributes.getValue(0, out), c.expected) << c.formula;
      }
   };

   // With type 32 the links come from the connector's connections, and connections() needs no
   // argument. From row 0 the chain leads to 1 and then to 2.
   RowMap axial(4, 32);
   for (const Case& c : {
            Case{"len(connections())", 1, ""},
            Case{"connections()[0].value('v')", 10, ""},
            Case{"connections()[0].connections()[0].value('Ref Number')", 2, ""},
        }) {
      expectOnFirstRow(axial, c);
   }

   RowMap segments(4, 64);
   Connector& links = segments.map.connectors[0];
   // Type 64 reads forwardLinks and backLinks instead, and connections() needs a string. Folding
   // the references into digits checks order as well as content: 'all' gives 1, then 1 * 10 + 2 =
   // 12, then 123, so back links come before forward ones.
   links.forwardLinks.insert_sorted(keyvaluepair<SegmentRef, float>(SegmentRef(1, 2), 1.0f), 0);
   links.forwardLinks.insert_sorted(keyvaluepair<SegmentRef, float>(SegmentRef(1, 3), 1.0f), 0);
   links.backLinks.insert_sorted(keyvaluepair<SegmentRef, float>(SegmentRef(-1, 1), 1.0f), 0);
   // A link to a segment the map does not have is passed over.
   links.backLinks.insert_sorted(keyvaluepair<SegmentRef, float>(SegmentRef(-1, 99), 1.0f), 0);
   for (const Case& c : {
            Case{"r = 0\nfor c in connections('forward')\n  r = r * 10 + c.value('Ref Number')\nr", 23, ""},
            Case{"r = 0\nfor c in connections('back')\n  r = r * 10 + c.value('Ref Number')\nr", 1, ""},
            Case{"r = 0\nfor c in connections('all')\n  r = r * 10 + c.value('Ref Number')\nr", 123, ""},
            Case{"len(connections('other'))", 1, ""},
            Case{"connections()", 0,
                 "In graph object 'connections' function: Cannot convert none to a string reference on line 1"},
        }) {
      expectOnFirstRow(segments, c);
   }

   // A map without connection records gives no connections.
   RowMap bare(2);
   // The rows stay while their connectors go, so a row's index is no proof that it has a
   // connector.
   bare.map.connectors.clear_and_free();
   Formula run(vemograph::shapeMapObject(bare.map, 0), "len(connections())");
   ASSERT_TRUE(run.script.evaluateIntoColumn(bare.v, pvector<int>())) << run.error();
   EXPECT_EQ(bare.value(0), 0.0f);
}

TEST(VemoRuns, ObjectsWithoutARowAndValuesThatAreNoGraph)
{
   RowMap rows(2);
   Formula run(vemograph::shapeMapObject(rows.map, 0), "this = connections()[0]\nconnections()[0].value('v')");
   pvector<int> out;
   EXPECT_FALSE(run.script.selectMatchingRows(out, pvector<int>()));
   // Row 1 has no connection: the list is empty.
   EXPECT_EQ(run.error(), "In graph object 'value' function: In '[]' operator: Index out of range on line 2");

   // Making an object for a reference without a row succeeds; the failure comes on reading a
   // value. evaluate() lets the error through as an exception, where the runs over a table return
   // false and keep the message.
   VemoObj outOfTable = vemograph::shapeMapObject(rows.map, 7);
   try {
      Formula row(outOfTable, "value('v')");
      row.script.evaluate();
      FAIL();
   }
   catch (const VemoError& error) {
      EXPECT_EQ(std::string(error.message.c_str()),
                "In graph object 'value' function: The object has no row in its attribute table");
   }
   EXPECT_THROW(vemograph::getAttributeTable(VemoObj::makeInteger(1)), VemoError);
   // The context has to supply a table before any row can run, so even a formula that reads
   // nothing fails.
   Formula noGraph(VemoObj::makeInteger(1), "1");
   EXPECT_FALSE(noGraph.script.selectMatchingRows(out, pvector<int>()));
   EXPECT_EQ(noGraph.error(), "Cannot get the attribute table of an integer");
}

TEST(VemoRuns, LoopPassesAreCountedToTheLimit)
{
   RowMap rows(1);
   // setvalue writes during the pass, so the column shows how many passes were completed: 1000 are
   // run and the next is refused, with the error placed at the while line. The value stays
   // although the run failed.
   Formula run(vemograph::shapeMapObject(rows.map, 0), "n = 0\nwhile true\n  n = n + 1\n  setvalue('v', n)");
   run.script.loopPassLimit = 1000;
   EXPECT_FALSE(run.script.evaluateIntoColumn(rows.v, pvector<int>()));
   EXPECT_EQ(run.error(), "Infinite loop on line 2");
   EXPECT_EQ(rows.value(0), 1000.0f);
}

class ManualCommunicator : public Communicator
{
public:
   // Messages are dropped; the tests use this class for its cancel flag alone.
   void postMessage(int, int) override {}
};

TEST(VemoRuns, CancelledFromAnotherThreadStopsWithinTheRow)
{
   RowMap rows(10);
   ManualCommunicator comm;
   // Row 3 would loop until the limit; the cancel reaches it there.
   Formula run(vemograph::shapeMapObject(rows.map, 0),
           "if value('Ref Number') == 3\n  while true\n    x = 1\n7");
   run.script.communicator = &comm;
   // 2^40 passes take far longer than the test waits, so the limit does not end the run before the
   // cancel does.
   run.script.loopPassLimit = int64_t(1) << 40;
   bool ok = true;
   std::thread worker([&] { ok = run.script.evaluateIntoColumn(rows.v, pvector<int>()); });
   // Gives the worker time to get through rows 0 to 2 and into the endless loop. The main thread
   // reads ok after join, so the two threads do not touch it at once.
   std::this_thread::sleep_for(std::chrono::milliseconds(50));
   comm.cancel();
   worker.join();
   EXPECT_FALSE(ok);
   EXPECT_EQ(run.error(), "Cancelled");
   for (int row = 0; row < 10; row++) {
      EXPECT_EQ(rows.value(row), row < 3 ? 7.0f : float(10 * row)) << row;
   }
   // A run that finds the flag set does no row at all.
   RowMap fresh(3);
   Formula late(vemograph::shapeMapObject(fresh.map, 0), "7");
   late.script.communicator = &comm;
   EXPECT_FALSE(late.script.evaluateIntoColumn(fresh.v, pvector<int>()));
   EXPECT_EQ(late.error(), "Cancelled");
   EXPECT_EQ(fresh.value(0), 0.0f);
}

// Cancel is looked for by the work done, not by the loop's passes: each
// pass here is one long range, extend or join, of which the loop would have
// to make thousands before a count of passes looked.
TEST(VemoRuns, CancelEndsALongFormulaWithinASecond)
{
   // In the second formula y is emptied on each pass, so extend copies 500000 elements again and
   // the list does not keep growing. In the third, a doubles from 1 character to 4194304, which is
   // 2^22, in 22 passes; after that each join makes a string of 2^23.
   const char* formulas[] = {
       "while true\n  x = range(0, 1000000)",
       "x = range(0, 500000)\nwhile true\n  y = []\n  y.extend(x)",
       "a = 'a'\nwhile len(a) < 4194304\n  a = a + a\nwhile true\n  b = a + a",
   };
   for (const char* formula : formulas) {
      SCOPED_TRACE(formula);
      RowMap rows(1);
      ManualCommunicator comm;
      Formula run(vemograph::shapeMapObject(rows.map, 0), formula);
      ASSERT_TRUE(run.parsed) << run.error();
      run.script.communicator = &comm;
      bool ok = true;
      std::chrono::steady_clock::time_point ended;
      std::thread worker([&] {
         ok = run.script.evaluateIntoColumn(rows.v, pvector<int>());
         // The worker takes the end time itself, so the cost of ending and joining the thread is
         // not counted. The main thread reads it after join.
         ended = std::chrono::steady_clock::now();
      });
      // Lets the run get past any set-up statements and into the endless loop before the cancel.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      const auto cancelled = std::chrono::steady_clock::now();
      comm.cancel();
      worker.join();
      EXPECT_FALSE(ok);
      EXPECT_EQ(run.error(), "Cancelled");
      EXPECT_LT(std::chrono::duration<double>(ended - cancelled).count(), 1.0);
   }
}

} // namespace
