#include <gtest/gtest.h>

#include <optional>

#include "tests/support/commalocale.h"
#include "views/tableviewrules.h"

namespace {

TEST(TableBlocks, FillCoversOneBlockOrTheVisibleRows)
{
   struct Case
   {
      int first, visible, rows, end;
   };
   const Case cases[] = {
       {0, 10, 10, 10},    // a small table is filled whole
       {0, 10, 100, 40},   // a large one a block of 40 first
       {40, 10, 100, 80},  // the next block as the user scrolls
       {80, 10, 100, 100}, // the last block stops at the last row
       {0, 60, 1000, 80},  // a tall window gets enough blocks to fill it
       {0, 80, 1000, 80},
       {-3, 10, 100, 40},  // a position before the first row starts at 0
       {5, 10, 0, 0},
   };
   for (const Case& c : cases) {
      EXPECT_EQ(fillEnd(c.first, c.visible, c.rows), c.end) << c.first << " " << c.visible << " " << c.rows;
   }
}

TEST(TableBlocks, PositionsFollowTheDisplayIndex)
{
   AttributeTable table;
   const int column = table.insertColumn("Value");
   const float values[] = {5, 1, 3};
   for (int i = 0; i < 3; i++) {
      table.setValue(table.insertRow(100 + i), column, values[i]);
   }
   // Nothing displayed: key order.
   EXPECT_EQ(rowAtPosition(table, 0), 0);
   EXPECT_EQ(rowAtPosition(table, 2), 2);
   // Displayed: ascending values, 1 (row 1), 3 (row 2), 5 (row 0).
   table.setDisplayColumn(column);
   EXPECT_EQ(rowAtPosition(table, 0), 1);
   EXPECT_EQ(rowAtPosition(table, 1), 2);
   EXPECT_EQ(rowAtPosition(table, 2), 0);
   EXPECT_EQ(rowAtPosition(table, 3), -1);
   EXPECT_EQ(rowAtPosition(table, -1), -1);
   // A row added after the index was built is listed by key order rather
   // than through a stale index.
   table.insertRow(200);
   EXPECT_EQ(rowAtPosition(table, 3), 3);
}

TEST(TableEdits, TypedTextReadsTheNumberAtItsStart)
{
   struct Case
   {
      const char* text;
      std::optional<double> value;
   };
   const Case cases[] = {
       {"12", 12.0},
       {"12abc", 12.0},
       {"  -2.5", -2.5},
       {"+7", 7.0},
       {"1e3", 1000.0},
       {"0.125x", 0.125},
       {"abc", std::nullopt},
       {"", std::nullopt},
       {"-", std::nullopt},
       {"nan", std::nullopt},
       {"NaN", std::nullopt},
       {"inf", std::nullopt},
       {"-infinity", std::nullopt},
       {"1e39", std::nullopt}, // beyond a cell's float
       {"1e400", std::nullopt},
   };
   for (const Case& c : cases) {
      EXPECT_EQ(cellNumber(QString::fromUtf8(c.text)), c.value) << c.text;
   }
}

TEST(TableEdits, TypedNumbersIgnoreTheProcessLocale)
{
   ScopedCommaLocale comma;
   if (!comma.active()) {
      GTEST_SKIP() << "no locale with a decimal comma";
   }
   EXPECT_EQ(cellNumber("2.5"), 2.5);
   EXPECT_EQ(cellNumber("2,5"), 2.0);
}

TEST(TableEdits, SmallRelativeChangesKeepTheStoredValue)
{
   struct Case
   {
      float stored;
      double typed;
      bool replaces;
   };
   const Case cases[] = {
       {100.0f, 100.0, false},
       {100.0f, 100.0005, false}, // 5e-6
       {1.0f, 1.0 + 0.5e-5, false},
       {1.0f, 1.0 - 0.99e-5, false},
       {100.0f, 100.0011, true},
       {100.0f, 99.998, true},
       {-4.0f, -4.00001, false},
       {-4.0f, 4.0, true},
       {0.0f, 0.0, true}, // a stored 0 is always replaced
       {0.0f, 1e-30, true},
       {-1.0f, 5.0, true},
   };
   for (const Case& c : cases) {
      EXPECT_EQ(editReplacesValue(c.stored, c.typed), c.replaces) << c.stored << " -> " << c.typed;
   }
}

} // namespace
