/*
 * Pins down behaviour of the sorted cell lists and the attribute table that other code can lean
 * on: the order of insertion, the index or -1 that a call returns, and the state left after
 * clearing.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/pixelref.h"
#include "foundation/pmemvec.h"
#include "maps/attributetable.h"

TEST(PointMapServices, CellListsSortInTheirOwnOrder)
{
   // Out of order for both lists, so neither passes by keeping the order of insertion.
   const PixelRef cells[] = {PixelRef(2, 1), PixelRef(1, 2), PixelRef(1, 1), PixelRef(2, 0)};
   pvector<PixelRefH> byRow;
   pvector<PixelRefV> byColumn;
   for (const PixelRef& p : cells) {
      byRow.insert_sorted(PixelRefH(p), 0);
      byColumn.insert_sorted(PixelRefV(p), 0);
   }
   EXPECT_EQ(byRow.insert_sorted(PixelRefH(1, 1), 0), -1) << "a repeat is kept out";
   // By y first and then x, while the column order below goes by x first and then y.
   const std::vector<PixelRef> rowOrder = {PixelRef(2, 0), PixelRef(1, 1), PixelRef(2, 1),
                                           PixelRef(1, 2)};
   const std::vector<PixelRef> columnOrder = {PixelRef(1, 1), PixelRef(1, 2), PixelRef(2, 0),
                                              PixelRef(2, 1)};
   ASSERT_EQ(byRow.size(), 4u);
   ASSERT_EQ(byColumn.size(), 4u);
   for (size_t i = 0; i < 4; i++) {
      EXPECT_EQ(static_cast<const PixelRef&>(byRow[i]), rowOrder[i]) << i;
      EXPECT_EQ(static_cast<const PixelRef&>(byColumn[i]), columnOrder[i]) << i;
   }
}

TEST(PointMapServices, IncrementReportsTheColumnItChanged)
{
   AttributeTable table;
   table.insertRow(5);
   table.insertColumn(pstring("b"));
   // Columns are kept sorted by name, so "a" takes index 0 and moves "b" to 1.
   table.insertColumn(pstring("a"));
   // An unset value is -1 and counts as nothing: the first call gives 2 and the second 5, not 1
   // and 4.
   EXPECT_EQ(table.incrValue(0, pstring("b"), 2.0f), 1);
   EXPECT_EQ(table.incrValue(0, pstring("b"), 3.0f), 1);
   EXPECT_FLOAT_EQ(table.getValue(0, 1), 5.0f);
   EXPECT_EQ(table.incrValue(0, pstring("absent"), 3.0f), -1);
   EXPECT_FLOAT_EQ(table.getValue(0, 0), -1.0f);
}

TEST(PointMapServices, EmptiedTableHoldsNoRowsColumnsOrDisplay)
{
   AttributeTable table;
   table.insertColumn(pstring("Connectivity"));
   table.insertRow(1);
   table.insertRow(2);
   table.setDisplayColumn(0, true);
   table.selectRowByKey(1);
   table.clearRowsAndColumns();
   EXPECT_EQ(table.getRowCount(), 0);
   EXPECT_EQ(table.getColumnCount(), 0);
   EXPECT_EQ(table.getDisplayColumn(), -2);
   EXPECT_EQ(table.selectionCount, 0);
   EXPECT_EQ(table.insertColumn(pstring("Connectivity")), 0);
   // Key 2 was in the table before. Getting row 0 shows that its old row was forgotten.
   EXPECT_EQ(table.insertRow(2), 0);
   EXPECT_FLOAT_EQ(table.getValue(0, 0), -1.0f);
}
