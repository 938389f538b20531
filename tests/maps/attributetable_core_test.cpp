/*
 * Checks how an attribute table keeps rows, columns, values and statistics consistent while they
 * are added, changed, renamed, removed and copied. The tests build a small table, drive it through
 * its methods and read back cells, column statistics and the display index. Column indices follow
 * name order, while physicalIndex says where a row stores the value, so an index has to be looked
 * up again once the column list changes. In a cell -1 means no value; as a column index -1 means
 * the row key, and -2 as the displayed column means none. Cell writes adjust the statistics step
 * by step, and a rebuild by setDisplayColumn recomputes them from the rows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "maps/attributetable.h"

namespace {

// A table with rows for the given keys and one column per name, every cell
// without a value.
AttributeTable makeTable(std::vector<int> keys, std::vector<const char*> names)
{
   // Keys and names may come in any order: the table sorts both, so row 0 is the lowest key and
   // column 0 the lowest name, whatever the argument lists say.
   AttributeTable table("map");
   for (int key : keys) {
      table.insertRow(key);
   }
   // Columns are added after the rows, so each insertion has to give the existing rows a cell
   // holding -1.
   for (const char* name : names) {
      table.insertColumn(name);
   }
   return table;
}

// Lists the names by column index, which is sorted order and not the order of insertion.
std::vector<pstring> columnNames(const AttributeTable& table)
{
   std::vector<pstring> names;
   for (int i = 0; i < table.getColumnCount(); i++) {
      names.push_back(table.getColumnName(i));
   }
   return names;
}

TEST(AttributeTableCore, NewTableHasOneVisibleLayerAndNothingDisplayed)
{
   AttributeTable table("map");
   EXPECT_EQ(table.getRowCount(), 0);
   EXPECT_EQ(table.getColumnCount(), 0);
   // The displayed column starts at -2, nothing displayed, which differs from -1, the reference
   // column.
   EXPECT_EQ(table.getDisplayColumn(), -2);
   // Bits 30 and 31 are the free ones, which leaves room for two further layers; bit 0 belongs to
   // the layer Everything.
   EXPECT_EQ(table.freeLayerMask, 0xC0000000ull);
   EXPECT_EQ(table.visibleLayerMask, 1u);
   ASSERT_EQ(table.layers.size(), 1u);
   EXPECT_EQ(table.layers.key(0), 1);
   EXPECT_EQ(table.layers.value(0), pstring("Everything"));
   EXPECT_EQ(table.getColumnName(-1), pstring("Ref Number"));
   // The lookup also gives -1 for a name that does not exist, so the index alone cannot tell the
   // reference column from an absent one; isValidColumn can.
   EXPECT_EQ(table.getColumnIndex("Ref Number"), -1);
   EXPECT_TRUE(table.isValidColumn("Ref Number"));
   EXPECT_FALSE(table.isValidColumn("Connectivity"));
}

TEST(AttributeTableCore, ColumnsFollowSignedByteNameOrder)
{
   struct Case {
      const char* first;
      const char* second;
   };
   // Bytes compare as signed char: 0xE9 is -23 and so sorts before 'A' at 65, although it would
   // come last as an unsigned byte. Upper case precedes lower case, a prefix precedes the longer
   // name, and the empty name comes first.
   const Case cases[] = {
       {"Z", "a"}, {"a", "ab"}, {"\xE9t\xE9", "A"}, {"", "0"}, {"Line", "line"},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.first);
      // The name expected last is inserted first, so a table that merely kept insertion order
      // would fail.
      AttributeTable table = makeTable({}, {c.second, c.first});
      EXPECT_EQ(table.getColumnIndex(c.first), 0);
      EXPECT_EQ(table.getColumnIndex(c.second), 1);
   }
}

TEST(AttributeTableCore, ColumnsKeepTheirSlotsWhileNamesReorder)
{
   // "b" arrives first and takes slot 0, "a" takes slot 1. Sorting then puts "a" at index 0
   // without moving any stored value.
   AttributeTable table = makeTable({1, 2}, {"b", "a"});
   EXPECT_EQ(columnNames(table), (std::vector<pstring>{"a", "b"}));
   EXPECT_EQ(table.getColumn(0).physicalIndex, 1);
   EXPECT_EQ(table.getColumn(1).physicalIndex, 0);
   table.setValue(0, table.getColumnIndex("a"), 7.0f);
   table.setValue(0, table.getColumnIndex("b"), 8.0f);
   // The subscript on a row is the physical slot, not the column index: slot 1 holds the 7 written
   // to "a", while getValue translates the index first.
   EXPECT_EQ(table.getRow(0)[1], 7.0f);

   // Removing "b" frees slot 0, so the cells of each row close up and the slot of "a" has to drop
   // from 1 to 0 with them; otherwise "a" would read past the row's end.
   table.removeColumn(table.getColumnIndex("b"));
   ASSERT_EQ(table.getColumnCount(), 1);
   EXPECT_EQ(table.getColumn(0).physicalIndex, 0);
   for (int row = 0; row < table.getRowCount(); row++) {
      EXPECT_EQ(table.getRow(row).size(), 1u);
   }
   EXPECT_EQ(table.getValue(0, 0), 7.0f);
}

TEST(AttributeTableCore, RemovingAMiddleSlotRenumbersTheLaterOnes)
{
   // Slots follow insertion: c 0, a 1, d 2, b 3. Removing "a" closes slot 1, so c stays at 0, d
   // moves to 1 and b to 2, which in name order b, c, d reads 2, 0, 1.
   AttributeTable table = makeTable({4}, {"c", "a", "d", "b"});
   for (const char* name : {"a", "b", "c", "d"}) {
      // The character code of the name is the value, for example 98 for "b", so a cell read
      // through a wrong slot shows up at once.
      table.setValue(0, table.getColumnIndex(name), static_cast<float>(name[0]));
   }
   table.removeColumn(table.getColumnIndex("a"));
   EXPECT_EQ(columnNames(table), (std::vector<pstring>{"b", "c", "d"}));
   std::vector<int> slots;
   for (int i = 0; i < table.getColumnCount(); i++) {
      slots.push_back(table.getColumn(i).physicalIndex);
   }
   EXPECT_EQ(slots, (std::vector<int>{2, 0, 1}));
   for (const char* name : {"b", "c", "d"}) {
      EXPECT_EQ(table.getValueByName(0, name), static_cast<float>(name[0])) << name;
   }
}

// Inserting a name that is already there acts as a reset: the same index comes back, the cells
// return to -1 and min, max and total to their starting -1, 0 and 0. The lock, the hidden flag,
// the formula and the updated flag survive it.
TEST(AttributeTableCore, InsertingAnExistingNameResetsValuesButKeepsFlags)
{
   AttributeTable table = makeTable({1, 2}, {"m"});
   AttributeColumn& column = table.getColumn(0);
   table.setValue(0, 0, 3.0f);
   column.locked = true;
   column.hidden = true;
   column.formula = "value * 2";
   ASSERT_TRUE(column.updated);

   EXPECT_EQ(table.insertColumn("m"), 0);
   EXPECT_EQ(table.getColumnCount(), 1);
   EXPECT_EQ(table.getValue(0, 0), -1.0f);
   EXPECT_EQ(table.getColumn(0).min, -1.0);
   EXPECT_EQ(table.getColumn(0).max, 0.0);
   EXPECT_EQ(table.getColumn(0).total, 0.0);
   EXPECT_TRUE(table.getColumn(0).locked);
   EXPECT_TRUE(table.getColumn(0).hidden);
   EXPECT_TRUE(table.getColumn(0).updated);
   EXPECT_EQ(table.getColumn(0).formula, pstring("value * 2"));
}

// A table of many rows is emptied in blocks: every row of a reused column,
// the last block's short end included, and no other column.
TEST(AttributeTableCore, ReinsertingColumnsEmptiesEveryRowOfALargeTable)
{
   std::vector<int> keys;
   // An odd row count cannot be split evenly into blocks of an even size, which leaves a short
   // block at the end.
   for (int key = 0; key < 20001; key++) {
      keys.push_back(key);
   }
   AttributeTable table = makeTable(keys, {"a", "b", "c"});
   for (int row = 0; row < table.getRowCount(); row++) {
      for (int c = 0; c < 3; c++) {
         // The stored values start at 0, so no cell holds -1 before the reset and a row that was
         // skipped is noticed.
         table.setValue(row, c, static_cast<float>(row + c));
      }
   }
   // Two existing columns and a new one are mixed and out of name order; "b" is left out and must
   // keep its values.
   table.insertColumns({pstring("c"), pstring("new"), pstring("a")});
   ASSERT_EQ(table.getColumnCount(), 4);
   const int a = table.getColumnIndex("a");
   const int b = table.getColumnIndex("b");
   const int c = table.getColumnIndex("c");
   const int made = table.getColumnIndex("new");
   for (int row = 0; row < table.getRowCount(); row++) {
      ASSERT_EQ(table.getValue(row, a), -1.0f) << row;
      ASSERT_EQ(table.getValue(row, c), -1.0f) << row;
      ASSERT_EQ(table.getValue(row, made), -1.0f) << row;
      // "b" had index 1 when the cells were filled, hence row + 1.
      ASSERT_EQ(table.getValue(row, b), static_cast<float>(row + 1)) << row;
   }
}

// Unlike insertColumn, the getOrInsert calls leave the values of an existing column alone. The
// locked variant sets the lock only on a column it creates.
TEST(AttributeTableCore, GetOrInsertFindsWithoutResetting)
{
   AttributeTable table = makeTable({1}, {"Line Length"});
   table.setValue(0, 0, 4.0f);
   EXPECT_EQ(table.getOrInsertColumn("Line Length"), 0);
   EXPECT_EQ(table.getOrInsertLockedColumn("Line Length"), 0);
   EXPECT_EQ(table.getValue(0, 0), 4.0f);
   EXPECT_FALSE(table.getColumn(0).locked) << "an existing column does not become locked";

   int connectivity = table.getOrInsertLockedColumn("Connectivity");
   // "Connectivity" sorts before "Line Length" and takes index 0, which moves the older column to
   // index 1.
   EXPECT_EQ(connectivity, 0);
   EXPECT_TRUE(table.getColumn(connectivity).locked);
   EXPECT_EQ(table.getValue(0, connectivity), -1.0f);
}

// A rename may move a column to another index, so the new index is returned and the name lookup
// must keep working for the other columns too. The values have to travel with the renamed column.
TEST(AttributeTableCore, RenameKeepsColumnsFindable)
{
   AttributeTable table = makeTable({10, 20}, {"c", "e", "a", "d", "b"});
   for (const char* name : {"a", "b", "c", "d", "e"}) {
      table.setValue(1, table.getColumnIndex(name), static_cast<float>(name[0]));
   }
   struct Rename {
      const char* from;
      const char* to;
   };
   // Moves to the front, the back, the middle and past every other name.
   const Rename renames[] = {{"a", "f"}, {"e", "0"}, {"c", "bb"}, {"f", "aa"}, {"0", "zz"}};
   // The renames chain on one table: a becomes f and then aa, e becomes 0 and then zz, c becomes
   // bb. The value is the letter of the first name, so aa still holds 'a'.
   std::vector<std::pair<pstring, float>> expected = {
       {"aa", 'a'}, {"b", 'b'}, {"bb", 'c'}, {"d", 'd'}, {"zz", 'e'}};
   for (const Rename& r : renames) {
      SCOPED_TRACE(r.to);
      int newIndex = table.renameColumn(table.getColumnIndex(r.from), r.to);
      EXPECT_EQ(newIndex, table.getColumnIndex(r.to));
      EXPECT_EQ(table.getColumnIndex(r.from), -1);
      std::vector<pstring> names = columnNames(table);
      // The strict comparison rules out a repeated name as well as a wrong order.
      for (size_t i = 1; i < names.size(); i++) {
         EXPECT_TRUE(names[i - 1] < names[i]) << "names out of order at " << i;
      }
      for (const pstring& name : names) {
         EXPECT_GE(table.getColumnIndex(name), 0) << name.c_str();
      }
   }
   for (const auto& [name, value] : expected) {
      EXPECT_EQ(table.getValueByName(1, name), value) << name.c_str();
   }
}

// Renaming a column to its own name succeeds and returns its index. A name held by another column
// is refused with -1, since two columns of one name could not be told apart by lookup.
TEST(AttributeTableCore, RenameToATakenNameChangesNothing)
{
   AttributeTable table = makeTable({}, {"a", "b"});
   EXPECT_EQ(table.renameColumn(1, "b"), 1);
   EXPECT_EQ(table.renameColumn(1, "a"), -1);
   EXPECT_EQ(columnNames(table), (std::vector<pstring>{"a", "b"}));
}

// insertRow returns the index at which the new key was placed. Inserting -3 pushes 5 from index 0
// to 1, and 7 goes in at index 2 between 5 and 9, so a row index kept from before an insertion may
// point to another row.
TEST(AttributeTableCore, RowsStayInKeyOrderAndRefuseRepeatedKeys)
{
   AttributeTable table = makeTable({}, {"x", "y"});
   EXPECT_EQ(table.insertRow(5), 0);
   EXPECT_EQ(table.insertRow(-3), 0);
   EXPECT_EQ(table.insertRow(9), 2);
   EXPECT_EQ(table.insertRow(7), 2);
   table.setValue(table.getRowIndex(5), 0, 1.0f);

   // A repeated key is refused with -1 and the row keeps its values, whereas a repeated column
   // name resets the column.
   EXPECT_EQ(table.insertRow(5), -1);
   EXPECT_EQ(table.getRowCount(), 4);
   EXPECT_EQ(table.getValue(table.getRowIndex(5), 0), 1.0f);

   std::vector<int> keys;
   for (int i = 0; i < table.getRowCount(); i++) {
      keys.push_back(table.getRowKey(i));
      EXPECT_EQ(table.getRow(i).size(), 2u);
   }
   EXPECT_EQ(keys, (std::vector<int>{-3, 5, 7, 9}));
   EXPECT_EQ(table.getRowIndex(6), -1);
   EXPECT_EQ(table.getValue(table.getRowIndex(7), 1), -1.0f);
   // A new row belongs to layer bit 1, Everything, and so is visible in a new table.
   EXPECT_EQ(table.getRow(0).layerMask, 1u);
}

// Columns added one at a time, as analyses add them, grow every row's
// values together; rows inserted between, removed columns and copies must
// keep every value where its column says.
TEST(AttributeTableCore, ValuesStayPutWhileColumnsAreAddedOneByOne)
{
   AttributeTable table("map");
   // Even keys leave gaps, so that rows inserted later land between existing ones and not just at
   // the end.
   for (int key = 0; key < 200; key += 2) {
      table.insertRow(key);
   }
   // Key and column number both go into the value: key 12 and column 7 give 1207. With column
   // numbers below 100 no two cells agree, and the numbers are small enough for a float to hold
   // exactly.
   const auto expected = [](int key, int c) { return static_cast<float>(key * 100 + c); };
   // Zero padding makes name order match number order: m002 sorts before m010, while m2 would sort
   // after m10.
   const auto name = [](int c) { return pstring(c, "m%03d"); };
   const auto fill = [&](AttributeTable& t, int c) {
      const int column = t.insertColumn(name(c));
      for (int row = 0; row < t.getRowCount(); row++) {
         t.setValue(row, column, expected(t.getRowKey(row), c));
      }
   };
   // Looks up each column by name and compares its cells with the formula, so it does not depend
   // on slots. A failed ASSERT leaves this lambda, not the test, so later checks still run.
   const auto check = [&](const AttributeTable& t, std::vector<int> present, const char* when) {
      ASSERT_EQ(t.getColumnCount(), static_cast<int>(present.size())) << when;
      for (int row = 0; row < t.getRowCount(); row++) {
         ASSERT_EQ(t.getRow(row).size(), present.size()) << when;
         for (int c : present) {
            // The cast serves just the name lookup; the tables passed in are themselves not const.
            AttributeTable& writable = const_cast<AttributeTable&>(t);
            const int column = writable.getColumnIndex(name(c));
            ASSERT_EQ(t.getValue(row, column), expected(t.getRowKey(row), c)) << when << " column " << c;
         }
      }
   };
   std::vector<int> present;
   for (int c = 0; c < 20; c++) {
      fill(table, c);
      present.push_back(c);
   }
   check(table, present, "twenty columns");

   // Rows that arrive now hold values of their own beside the shared ones.
   for (int key = 1; key < 200; key += 4) {
      // The returned index stays good through the inner loop because that loop sets values and
      // inserts no further row.
      const int row = table.insertRow(key);
      for (int c : present) {
         table.setValue(row, table.getColumnIndex(name(c)), expected(key, c));
      }
   }
   // These columns have to widen rows of both kinds, the original 100 and the 50 that came in
   // between.
   for (int c = 20; c < 40; c++) {
      fill(table, c);
      present.push_back(c);
   }
   check(table, present, "rows between and forty columns");

   table.removeColumn(table.getColumnIndex(name(7)));
   present.erase(std::find(present.begin(), present.end(), 7));
   table.removeRowByKey(10);
   // The name exists, so this resets the column to -1 in each row; the loop after it refills the
   // cells so that the formula in check holds again.
   table.insertColumn(name(3));
   for (int row = 0; row < table.getRowCount(); row++) {
      table.setValue(row, table.getColumnIndex(name(3)), expected(table.getRowKey(row), 3));
   }
   check(table, present, "a column removed, a row removed, a column reset");

   AttributeTable copy(table);
   // The target starts with rows and columns of its own, all of which the assignment must replace.
   AttributeTable assigned = makeTable({1, 2, 3}, {"a", "b", "c", "d", "e"});
   assigned = table;
   // The source is emptied before the copies are checked, so a copy that still used the source's
   // storage would fail.
   table.clearRowsAndColumns();
   check(copy, present, "copy");
   check(assigned, present, "assigned over a table with its own columns");
   fill(copy, 40);
   // The longer list is a separate vector because the assigned table is still checked against the
   // old one.
   std::vector<int> more = present;
   more.push_back(40);
   check(copy, more, "a column added to the copy");
   check(assigned, present, "the assigned table untouched");
}

// Making many columns at once must leave the table exactly as inserting
// them one after another does: names, places, values, statistics, flags
// and the displayed column.
TEST(AttributeTableCore, ColumnsMadeAtOnceMatchColumnsMadeInTurn)
{
   // Builds the same starting table for both ways of inserting. Its columns sort to c, m, x but
   // have slots 1, 0, 2, and "m" is locked and displayed, so a batch can disturb order, slots,
   // flags and display alike.
   const auto made = [] {
      AttributeTable t = makeTable({3, 1, 4, 15, 9, 2, 6}, {"m", "c", "x"});
      for (int row = 0; row < t.getRowCount(); row++) {
         t.setValue(row, 0, static_cast<float>(row));
         t.setValue(row, 1, static_cast<float>(2 * row));
         t.setValue(row, 2, static_cast<float>(3 * row));
      }
      t.getColumn(t.getColumnIndex("m")).locked = true;
      t.setDisplayColumn(t.getColumnIndex("m"));
      // The row for key 5 comes last and has no value in any column.
      t.insertRow(5);
      return t;
   };
   // The batches cover new names out of order, existing names to be reset, a name given twice, no
   // names at all, and names that differ just by case. In the first, "a" and "b" land before "m",
   // so the displayed index has to go from 1 to 3.
   const std::vector<std::vector<const char*>> batches = {
       {"b", "a", "z", "n"},
       {"m", "d", "d", "x"},
       {},
       {"q", "Q", "m", "a1", "a0", "c"},
   };
   for (const auto& batch : batches) {
      AttributeTable inTurn = made();
      AttributeTable atOnce = made();
      std::vector<pstring> names;
      for (const char* name : batch) {
         inTurn.insertColumn(name);
         names.push_back(name);
      }
      atOnce.insertColumns(names);
      const std::string label = batch.empty() ? std::string("none") : std::string(batch[0]);
      // This one is an ASSERT because the loops below use the same column index on both tables.
      ASSERT_EQ(columnNames(atOnce), columnNames(inTurn)) << label;
      EXPECT_EQ(atOnce.getDisplayColumn(), inTurn.getDisplayColumn()) << label;
      EXPECT_EQ(atOnce.displayIndex.column, inTurn.displayIndex.column) << label;
      for (int c = 0; c < inTurn.getColumnCount(); c++) {
         const AttributeColumn& a = atOnce.getColumn(c);
         const AttributeColumn& b = inTurn.getColumn(c);
         // Slots must follow the order of the list and not sorted order: in the first batch "b"
         // gets slot 3 and "a" slot 4.
         EXPECT_EQ(a.physicalIndex, b.physicalIndex) << label << " " << c;
         EXPECT_EQ(a.min, b.min) << label << " " << c;
         EXPECT_EQ(a.max, b.max) << label << " " << c;
         EXPECT_EQ(a.total, b.total) << label << " " << c;
         EXPECT_EQ(a.visibleMin, b.visibleMin) << label << " " << c;
         EXPECT_EQ(a.updated, b.updated) << label << " " << c;
         EXPECT_EQ(a.locked, b.locked) << label << " " << c;
         for (int row = 0; row < inTurn.getRowCount(); row++) {
            EXPECT_EQ(atOnce.getValue(row, c), inTurn.getValue(row, c)) << label << " " << c << " row " << row;
         }
      }
      for (int row = 0; row < inTurn.getRowCount(); row++) {
         EXPECT_EQ(atOnce.getRow(row).size(), inTurn.getRow(row).size()) << label;
      }
   }
}

TEST(AttributeTableCore, CellStoresWidenMinMaxAndMoveTheTotal)
{
   struct Step {
      enum { SET, CHANGE, INCR } op;
      int row;
      float value;
      float cell;
      double min, max, total;
   };
   // Each step gives the cell and the statistics expected after it, and the steps build on one
   // another. Changing 5 to 3 moves the total from 7 to 5 but leaves max at 5, since the running
   // min and max never narrow. Adding 4 to an empty cell gives 4, not 3, because -1 counts as
   // nothing there. Changing 9 to 1 takes 8 off 17.5, leaving 9.5, and lowers min to 1.
   const Step steps[] = {
       {Step::SET, 0, -1.0f, -1.0f, -1.0, 0.0, 0.0},
       {Step::SET, 0, 5.0f, 5.0f, 5.0, 5.0, 5.0},
       {Step::SET, 1, 2.0f, 2.0f, 2.0, 5.0, 7.0},
       {Step::CHANGE, 0, 3.0f, 3.0f, 2.0, 5.0, 5.0},
       {Step::CHANGE, 1, -1.0f, -1.0f, 2.0, 5.0, 3.0},
       {Step::INCR, 1, 4.0f, 4.0f, 2.0, 5.0, 7.0},
       {Step::INCR, 1, 1.5f, 5.5f, 2.0, 5.5, 8.5},
       {Step::CHANGE, 2, 9.0f, 9.0f, 2.0, 9.0, 17.5},
       {Step::CHANGE, 2, 1.0f, 1.0f, 1.0, 9.0, 9.5},
   };
   AttributeTable table = makeTable({1, 2, 3}, {"m"});
   EXPECT_FALSE(table.getColumn(0).updated);
   for (const Step& s : steps) {
      SCOPED_TRACE(s.value);
      switch (s.op) {
      case Step::SET:
         table.setValue(s.row, 0, s.value);
         break;
      case Step::CHANGE:
         table.changeValue(s.row, 0, s.value);
         break;
      case Step::INCR:
         table.incrValue(s.row, "m", s.value);
         break;
      }
      const AttributeColumn& column = table.getColumn(0);
      EXPECT_TRUE(column.updated);
      EXPECT_EQ(table.getValue(s.row, 0), s.cell);
      EXPECT_EQ(column.min, s.min);
      EXPECT_EQ(column.max, s.max);
      EXPECT_EQ(column.total, s.total);
   }
   // An unknown name is ignored by incrValue; it does not create the column.
   table.incrValue(0, "absent", 2.0f);
   EXPECT_EQ(table.getColumnCount(), 1);
}

TEST(AttributeTableCore, ValuesThatAreNotFiniteAreStoredAsNoValue)
{
   const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity()};
   // Storing such a number as -1 keeps it out of the running total, where a single NaN would make
   // every later sum NaN.
   for (float value : bad) {
      SCOPED_TRACE(value);
      AttributeTable table = makeTable({1, 2}, {"m"});
      table.setValue(0, 0, 2.0f);
      table.setValue(1, 0, value);
      EXPECT_EQ(table.getValue(1, 0), -1.0f);
      table.changeValue(0, 0, value);
      EXPECT_EQ(table.getValue(0, 0), -1.0f);
      table.changeValue(1, 0, 3.0f);
      // The cell held 3; adding a number that is not finite empties it and takes the 3 off the
      // total, which ends at 0.
      table.incrValue(1, "m", value);
      EXPECT_EQ(table.getValue(1, 0), -1.0f);
      const AttributeColumn& column = table.getColumn(0);
      EXPECT_TRUE(std::isfinite(column.min) && std::isfinite(column.max) && std::isfinite(column.total));
      EXPECT_EQ(column.total, 0.0);
   }
   AttributeTable table = makeTable({1}, {"m"});
   table.setValue(0, 0, std::numeric_limits<float>::max());
   // Both operands are finite here, so the check has to be on the sum, which overflows to
   // infinity.
   table.incrValue(0, "m", std::numeric_limits<float>::max());
   EXPECT_EQ(table.getValue(0, 0), -1.0f) << "an overflowing sum has no value";
}

// Values written into a row's storage directly, bypassing the setters, are
// still kept out of the statistics, the display order and the selection.
TEST(AttributeTableCore, DisplayIndexSkipsValuesThatAreNotFinite)
{
   AttributeTable table = makeTable({1, 2, 3}, {"m"});
   table.setValue(0, 0, 1.0f);
   table.setValue(2, 0, 3.0f);
   // The subscript is a slot, and a table with one column has just slot 0. No setter runs, so the
   // column statistics do not hear of this NaN.
   table.getRow(1)[0] = std::numeric_limits<float>::quiet_NaN();
   table.setDisplayColumn(0, false);
   table.selectRowByIndex(1);
   // Row 1 joins the selection but adds nothing, while row 2 adds its raw 3.
   table.selectRowByIndex(2);
   EXPECT_EQ(table.selectionTotal, 3.0);
   table.setDisplayColumn(0, true);
   const AttributeColumn& column = table.getColumn(0);
   EXPECT_EQ(column.total, 4.0);
   EXPECT_EQ(table.visibleValueCount, 2);
   EXPECT_EQ(table.getRow(1).displayValue, -1.0);
   EXPECT_EQ(table.getRow(1).displayRank, 0);
   // The rebuild sums normalised values: row 2 gives (3 - 1) / (3 - 1) = 1 and the NaN row
   // nothing. That row gets display value -1 and sorts first, at rank 0.
   EXPECT_EQ(table.selectionTotal, 1.0);
}

TEST(AttributeTableCore, NamesThatAreNotColumnsReadTheKey)
{
   AttributeTable table = makeTable({42}, {"m"});
   table.setValue(0, 0, 1.0f);
   EXPECT_EQ(table.getValueByName(0, "m"), 1.0f);
   // A failed lookup and "Ref Number" both yield column -1, and getValue reads the key for -1. A
   // mistyped name therefore returns a plausible number and no error.
   EXPECT_EQ(table.getValueByName(0, "absent"), 42.0f);
   EXPECT_EQ(table.getValueByName(0, "Ref Number"), 42.0f);
   EXPECT_EQ(table.getValue(0, -1), 42.0f);
}

TEST(AttributeTableCore, NormalisedValuesSpanTheColumnRange)
{
   AttributeTable table = makeTable({1, 2, 3}, {"m"});
   table.setValue(0, 0, 2.0f);
   table.setValue(1, 0, 6.0f);
   EXPECT_EQ(table.getNormValue(0, 0), 0.0f);
   EXPECT_EQ(table.getNormValue(1, 0), 1.0f);
   EXPECT_EQ(table.getNormValue(2, 0), -1.0f);
   table.changeValue(1, 0, 3.0f);
   // The range is still 2 to 6, as changing 6 to 3 did not lower the maximum: (3 - 2) / (6 - 2) =
   // 0.25.
   EXPECT_EQ(table.getNormValue(1, 0), 0.25f) << "the maximum only widens";

   AttributeTable flat = makeTable({1, 2}, {"m"});
   flat.setValue(0, 0, 4.0f);
   flat.setValue(1, 0, 4.0f);
   flat.insertRow(3);
   for (int row = 0; row < 3; row++) {
      // With min equal to max there is no range to divide by, so the result is 0.5 even for row 2,
      // which has no value.
      EXPECT_EQ(flat.getNormValue(row, 0), 0.5f) << row;
   }
}

// The vectors run parallel by row index, so keys must be listed in ascending order. A rank is the
// row's position in the display index.
struct DisplayCase {
   const char* what;
   std::vector<int> keys;
   std::vector<float> values;
   std::vector<double> displayValues;
   std::vector<int> ranks;
};

TEST(AttributeTableCore, DisplayIndexOrdersRowsAndNormalisesValues)
{
   // In the first case the values 2, 2 and 5 normalise to 0, 0 and 1 and the missing one stays -1.
   // The index order is then rows 2, 0, 1, 3, the tie between rows 0 and 1 being settled by row
   // index, which gives the ranks 1, 2, 0, 3.
   const DisplayCase cases[] = {
       {"ties and a missing value", {0, 1, 2, 3}, {2, 2, -1, 5}, {0, 0, -1, 1}, {1, 2, 0, 3}},
       // With no value seen the offsets are negative, so later rows sort first.
       {"every value missing", {0, 1, 2}, {-1, -1, -1}, {0.5, 0.5, 0.5}, {2, 1, 0}},
       {"every value equal", {0, 1, 2}, {3, 3, 3}, {0.5, 0.5, 0.5}, {0, 1, 2}},
       {"descending", {4, 8, 9}, {30, 20, 10}, {1, 0.5, 0}, {2, 1, 0}},
   };
   for (const DisplayCase& c : cases) {
      SCOPED_TRACE(c.what);
      AttributeTable table = makeTable(c.keys, {"m"});
      for (size_t i = 0; i < c.values.size(); i++) {
         table.setValue(static_cast<int>(i), 0, c.values[i]);
      }
      table.setDisplayColumn(0, false);
      EXPECT_EQ(table.getDisplayColumn(), 0);
      EXPECT_EQ(table.displayIndex.column, 0);
      ASSERT_EQ(table.displayIndex.size(), c.keys.size());
      for (size_t i = 0; i < c.keys.size(); i++) {
         const AttributeRow& row = table.getRow(static_cast<int>(i));
         EXPECT_DOUBLE_EQ(row.displayValue, c.displayValues[i]) << i;
         EXPECT_EQ(row.displayRank, c.ranks[i]) << i;
         // Rank and index are inverse to each other: the entry at a row's rank must point back to
         // that row.
         EXPECT_EQ(table.displayIndex[c.ranks[i]].index, static_cast<int>(i));
      }
      for (size_t j = 1; j < table.displayIndex.size(); j++) {
         EXPECT_LE(table.displayIndex[j - 1].value, table.displayIndex[j].value);
      }
   }
}

TEST(AttributeTableCore, RebuildRefreshesAllAndVisibleStatistics)
{
   AttributeTable table = makeTable({1, 2, 3, 4}, {"m"});
   const float values[] = {4, -1, 8, 2};
   for (int i = 0; i < 4; i++) {
      table.setValue(i, 0, values[i]);
   }
   table.changeValue(3, 0, 6.0f);
   EXPECT_EQ(table.getColumn(0).min, 2.0) << "before the rebuild the minimum only widened";
   // The visible mask is 1, so a row with mask 2 is hidden. It still counts in min, max and total
   // but not in the visible figures.
   table.getRow(2).layerMask = 2;

   table.setDisplayColumn(0, false);
   const AttributeColumn& column = table.getColumn(0);
   EXPECT_EQ(column.min, 4.0);
   EXPECT_EQ(column.max, 8.0);
   // The rebuild reads the current cells 4, 8 and 6, so the total is 18 and the minimum rises from
   // the outdated 2 to 4. Without the hidden 8 the visible total is 10.
   EXPECT_EQ(column.total, 18.0);
   EXPECT_EQ(column.visibleMin, 4.0);
   EXPECT_EQ(column.visibleMax, 6.0);
   EXPECT_EQ(column.visibleTotal, 10.0);
   EXPECT_EQ(table.visibleValueCount, 2);

   AttributeTable empty = makeTable({}, {"m"});
   empty.setDisplayColumn(0, false);
   EXPECT_EQ(empty.getColumn(0).min, -1.0);
   // A rebuild without any rows leaves max at -1, while a column never rebuilt starts with max 0.
   EXPECT_EQ(empty.getColumn(0).max, -1.0);
   EXPECT_EQ(empty.getColumn(0).total, 0.0);
   EXPECT_EQ(empty.visibleValueCount, 0);
}

TEST(AttributeTableCore, ReferenceColumnDisplaysKeyOverLastKey)
{
   AttributeTable table = makeTable({2, 5, 10}, {"m"});
   table.getRow(1).layerMask = 4;
   table.setDisplayColumn(-1, false);
   // A key is divided by the last, and so highest, key: 2 / 10 = 0.2. Row 1 is hidden by its mask,
   // yet it gets a display value and is left out of just the visible count.
   EXPECT_DOUBLE_EQ(table.getRow(0).displayValue, 0.2);
   EXPECT_DOUBLE_EQ(table.getRow(1).displayValue, 0.5);
   EXPECT_DOUBLE_EQ(table.getRow(2).displayValue, 1.0);
   EXPECT_EQ(table.getRow(2).displayRank, 2);
   EXPECT_EQ(table.visibleValueCount, 2);
   EXPECT_FLOAT_EQ(table.getNormValue(0, -1), 0.2f);

   // With a last key of 0 there is no scale: every row sits in the middle.
   AttributeTable zero = makeTable({-4, 0}, {});
   zero.setDisplayColumn(-1, false);
   EXPECT_EQ(zero.getRow(0).displayValue, 0.5);
   EXPECT_EQ(zero.getRow(1).displayValue, 0.5);
   EXPECT_EQ(zero.getNormValue(0, -1), 0.5f);
}

TEST(AttributeTableCore, PrivateIndexHoldsRawValuesAndLeavesRowsAlone)
{
   AttributeTable table = makeTable({3, 6}, {"m"});
   table.setValue(0, 0, 9.0f);
   table.setValue(1, 0, 1.0f);
   AttributeIndex index;
   // Called with false, makeIndex sorts raw values and not normalised ones, and leaves the rows'
   // display ranks at -1. The table's own display order is thus not disturbed.
   EXPECT_EQ(index.makeIndex(table, 0, false), 2);
   ASSERT_EQ(index.size(), 2u);
   EXPECT_EQ(index[0].value, 1.0);
   EXPECT_EQ(index[0].index, 1);
   EXPECT_EQ(index[1].value, 9.0);
   EXPECT_EQ(table.getRow(0).displayRank, -1);

   index.makeIndex(table, -1, false);
   EXPECT_EQ(index[0].value, 3.0);
   EXPECT_EQ(index[1].value, 6.0);
   index.clear_and_free();
   // A cleared index has column -1, the same number as the reference column, so its size is needed
   // to tell that it is empty.
   EXPECT_EQ(index.column, -1);
   EXPECT_EQ(index.size(), 0u);
}

TEST(AttributeTableCore, DisplayColumnRebuildsOnlyWhenAskedTo)
{
   AttributeTable table = makeTable({1, 2}, {"m"});
   table.setValue(0, 0, 1.0f);
   table.setValue(1, 0, 3.0f);
   table.setDisplayColumn(0, false);
   EXPECT_EQ(table.getRow(1).displayValue, 1.0);

   table.changeValue(1, 0, 2.0f);
   table.setDisplayColumn(0, false);
   EXPECT_EQ(table.getRow(1).displayValue, 1.0) << "same column without force keeps the index";
   table.setDisplayColumn(0, true);
   EXPECT_EQ(table.getRow(1).displayValue, 1.0);
   // Row 1 is the highest before and after the change, so its display value is 1 either way. The
   // maximum falling from 3 to 2 is what shows that the rebuild took place.
   EXPECT_EQ(table.getColumn(0).max, 2.0);

   table.setDisplayColumn(-2, false);
   EXPECT_EQ(table.getDisplayColumn(), -2);
   EXPECT_EQ(table.displayIndex.column, 0) << "choosing none keeps the index";
}

TEST(AttributeTableCore, RemovingColumnsKeepsTheDisplayedColumnValid)
{
   // Indices before and after the removal count within the column list of that moment. A null name
   // goes with -1, where no column is left to compare.
   struct Case {
      int displayed;
      const char* removed;
      int displayedAfter;
      const char* nameAfter;
   };
   const Case cases[] = {
       {2, "a", 1, "c"}, // a later column keeps being displayed under its new index
       {1, "b", 0, "a"}, // the removed one gives way to the column before it
       {0, "a", -1, nullptr},
       {0, "c", 0, "a"},
       {-1, "a", -1, nullptr},
       {5, "a", 1, "c"}, // one already past the columns comes back to the last
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.removed);
      AttributeTable table = makeTable({1, 2}, {"a", "b", "c"});
      if (c.displayed < table.getColumnCount()) {
         table.setDisplayColumn(c.displayed, false);
      }
      else {
         // Index 5 lies past the three columns and is written straight to the field, so no index
         // is built for it. The removal itself has to bring both the field and the index back into
         // range.
         table.displayColumn = c.displayed;
      }
      table.removeColumn(table.getColumnIndex(c.removed));
      EXPECT_EQ(table.getDisplayColumn(), c.displayedAfter);
      EXPECT_EQ(table.displayIndex.column, c.displayedAfter);
      if (c.nameAfter != nullptr) {
         EXPECT_EQ(table.getColumnName(table.getDisplayColumn()), pstring(c.nameAfter));
      }
   }
}

TEST(AttributeTableCore, InsertingAndRenamingColumnsKeepTheSameColumnDisplayed)
{
   // Each step changes the column list; "c" stays the displayed column, and
   // its display index stays with it.
   struct Step {
      const char* insert;  // a new column, or
      const char* from;    // a column renamed
      const char* to;
      // The name the displayed column bears once the step is done.
      const char* displayedName;
   };
   const Step steps[] = {
       {"0", nullptr, nullptr, "c"}, // sorts before it
       {"z", nullptr, nullptr, "c"}, // sorts after it
       {nullptr, "a", "y", "c"},     // a column before it moves past it
       {nullptr, "z", "1", "c"},     // a column after it moves before it
       {nullptr, "c", "b0", "b0"},   // the displayed one itself is renamed
       {nullptr, "b0", "zz", "zz"},
   };
   // The steps share this table, so the displayed index moves along: 2 at first, 3 after "0"
   // arrives, 2 once "a" has become "y", 3 again when "z" becomes "1", and 4 after the last
   // rename.
   AttributeTable table = makeTable({1, 2}, {"a", "b", "c"});
   table.setValue(0, table.getColumnIndex("c"), 4.0f);
   table.setValue(1, table.getColumnIndex("c"), 2.0f);
   table.setDisplayColumn(table.getColumnIndex("c"), false);
   for (const Step& step : steps) {
      SCOPED_TRACE(step.insert != nullptr ? step.insert : step.to);
      if (step.insert != nullptr) {
         table.insertColumn(step.insert);
      }
      else {
         // A refused rename returns -1 and would leave the later steps with names that do not
         // exist.
         ASSERT_NE(table.renameColumn(table.getColumnIndex(step.from), step.to), -1);
      }
      EXPECT_EQ(table.getDisplayColumn(), table.getColumnIndex(step.displayedName));
      EXPECT_EQ(table.displayIndex.column, table.getDisplayColumn());
      // The lowest entry of the index is still the row holding 2.
      EXPECT_EQ(table.getValue(table.displayIndex[0].index, table.getDisplayColumn()), 2.0f);
   }
}

TEST(AttributeTableCore, ColourScaleParamsReachTheDisplayedColumn)
{
   AttributeTable table = makeTable({1}, {"a", "b"});
   table.setDisplayColumn(1, false);
   // The members are blue, red and type, in that order.
   const ColourScaleParams warm{0.2f, 0.8f, 3};
   table.setColourScaleParams(0, warm);
   EXPECT_EQ(table.getColumn(0).displayParams.type, 3);
   // The table's displayParams mirror those of the displayed column. Column 0 is not displayed, so
   // they stay as they were.
   EXPECT_EQ(table.displayParams.type, 0);
   table.setColourScaleParams(1, warm);
   EXPECT_EQ(table.displayParams.blue, 0.2f);
   // Index -1 stores the parameters for the reference column, outside the column list, and leaves
   // the displayed ones alone.
   table.setColourScaleParams(-1, ColourScaleParams{0.1f, 0.9f, 5});
   EXPECT_EQ(table.refColumnParams.type, 5);
   EXPECT_EQ(table.displayParams.type, 3);
   // Switching the displayed column loads its stored parameters, even without force.
   table.setDisplayColumn(0, false);
   EXPECT_EQ(table.displayParams.red, 0.8f);

   table.setColourScaleParamsAll(ColourScaleParams{0.0f, 0.5f, 1});
   EXPECT_EQ(table.refColumnParams.red, 0.5f);
   EXPECT_EQ(table.getColumn(0).displayParams.type, 1);
   EXPECT_EQ(table.getColumn(1).displayParams.type, 1);
   EXPECT_EQ(table.displayParams.type, 1);
}

TEST(AttributeTableCore, CopiesAreDeepButShareMarks)
{
   AttributeTable table = makeTable({1, 2}, {"m"});
   table.setValue(0, 0, 5.0f);
   VemoObj mark;
   mark.type = VemoObj::STRING;
   // The count starts at 1 for this local mark. setMark adds one for the table's row, and copying
   // the table adds another.
   mark.word.refCount = new int32_t(1);
   mark.body = new pstring("marked");
   table.setMark(0, mark);
   EXPECT_EQ(*mark.word.refCount, 2);

   {
      AttributeTable copy(table);
      EXPECT_EQ(*mark.word.refCount, 3);
      copy.setValue(0, 0, 6.0f);
      copy.insertColumn("n");
      // Row 1 carried no mark, so setting an empty one there must not touch the shared count.
      copy.setMark(1, VemoObj());
      EXPECT_EQ(table.getValue(0, 0), 5.0f);
      EXPECT_EQ(table.getColumnCount(), 1);
      // The same pointer, not equal text: the body is shared, while cells and columns are
      // separate.
      EXPECT_EQ(copy.getMark(0).body, mark.body);
   }
   // The copy is destroyed at the end of the block and has to give back its one reference.
   EXPECT_EQ(*mark.word.refCount, 2);
}

} // namespace
