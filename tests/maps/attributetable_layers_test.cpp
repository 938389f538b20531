/*
 * Checks selection and layers, and how both work with the display index. A layer is one bit, a row
 * is visible when its mask shares a bit with the table's visible mask, and a hidden row cannot be
 * selected. Selected rows become the members of a newly inserted layer, which then replaces what
 * was visible, so tests select first and insert the layer afterwards. The selection total grows by
 * raw values on each selection, but a rebuild of the display index replaces it with a sum of
 * normalised ones.
 */
#include <gtest/gtest.h>

#include <vector>

#include "maps/attributetable.h"

namespace {

// Rows keyed 1..n, one column "m" holding the given values.
AttributeTable makeTable(std::vector<float> values)
{
   AttributeTable table("map");
   table.insertColumn("m");
   for (size_t i = 0; i < values.size(); i++) {
      // Keys ascend, so row index i holds key i + 1 and the i-th value.
      int row = table.insertRow(static_cast<int>(i) + 1);
      table.setValue(row, 0, values[i]);
   }
   return table;
}

std::vector<bool> visibleRows(const AttributeTable& table)
{
   std::vector<bool> visible;
   for (int row = 0; row < table.getRowCount(); row++) {
      visible.push_back(table.isVisible(row));
   }
   return visible;
}

TEST(AttributeTableSelection, SelectingAddsTheRawDisplayedValue)
{
   AttributeTable table = makeTable({2.5f, -1.0f, 4.0f});
   table.setDisplayColumn(0, false);
   EXPECT_TRUE(table.selectRowByIndex(0));
   // Row 1 has no value: it raises the count to 2 but leaves the total at 2.5.
   EXPECT_TRUE(table.selectRowByKey(2));
   EXPECT_EQ(table.selectionCount, 2);
   EXPECT_EQ(table.selectionTotal, 2.5);
   EXPECT_TRUE(table.getRow(0).selected);

   EXPECT_FALSE(table.selectRowByIndex(0)) << "already selected";
   EXPECT_FALSE(table.selectRowByKey(99)) << "absent key";
   EXPECT_FALSE(table.selectRowByIndex(-1));
   EXPECT_EQ(table.selectionCount, 2);
   EXPECT_EQ(table.selectionTotal, 2.5);

   // A rebuild sums the normalised values instead: 0 for 2.5, none for -1.
   table.setDisplayColumn(0, true);
   EXPECT_EQ(table.selectionCount, 2);
   EXPECT_EQ(table.selectionTotal, 0.0);
   // Selecting adds the raw 4, and the forced rebuild then replaces the total by 0 for 2.5,
   // nothing for the missing value and 1 for 4.
   table.selectRowByIndex(2);
   table.setDisplayColumn(0, true);
   EXPECT_EQ(table.selectionTotal, 1.0);

   table.deselectAll();
   EXPECT_EQ(table.selectionCount, 0);
   EXPECT_EQ(table.selectionTotal, 0.0);
   for (int row = 0; row < table.getRowCount(); row++) {
      EXPECT_FALSE(table.getRow(row).selected);
   }
}

TEST(AttributeTableSelection, WhatASelectedRowAddsDependsOnTheDisplayedColumn)
{
   struct Case {
      int displayed;
      int key;
      double total;
   };
   const Case cases[] = {
       {-1, 7, 7.0},  // the reference column adds the key
       {0, 7, 3.0},   // a column adds the row's value
       {-2, 7, 0.0},  // nothing displayed adds nothing
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.displayed);
      AttributeTable table("map");
      table.insertColumn("m");
      table.setValue(table.insertRow(c.key), 0, 3.0f);
      // The column is chosen before selecting, because the amount added is taken from whichever
      // column is displayed at that moment.
      table.setDisplayColumn(c.displayed, false);
      EXPECT_TRUE(table.selectRowByKey(c.key));
      EXPECT_EQ(table.selectionCount, 1);
      EXPECT_EQ(table.selectionTotal, c.total);
   }
}

TEST(AttributeTableLayers, NewLayersTakeTheTwoFreeBitsThenRefuse)
{
   AttributeTable table = makeTable({1, 2, 3, 4});
   table.setDisplayColumn(0, false);
   table.selectRowByKey(1);
   table.selectRowByKey(3);

   // The lower free bit is taken first. The selected rows 0 and 2 gain it and keep bit 0, giving
   // 0x40000001, and the new layer alone becomes visible.
   EXPECT_TRUE(table.insertLayer("first"));
   EXPECT_EQ(table.freeLayerMask, 0x80000000ull);
   EXPECT_EQ(table.visibleLayerMask, 0x40000000ull);
   ASSERT_EQ(table.layers.size(), 2u);
   EXPECT_EQ(table.layers.key(1), 0x40000000ll);
   EXPECT_EQ(table.layers.value(1), pstring("first"));
   EXPECT_EQ(table.getRow(0).layerMask, 0x40000001ull);
   EXPECT_EQ(table.getRow(1).layerMask, 1ull);
   EXPECT_EQ(table.getRow(2).layerMask, 0x40000001ull);
   EXPECT_EQ(visibleRows(table), (std::vector<bool>{true, false, true, false}));
   EXPECT_EQ(table.selectionCount, 2) << "the selection stays";
   EXPECT_EQ(table.visibleValueCount, 2) << "the display index was rebuilt for the new layer";

   EXPECT_TRUE(table.insertLayer("second"));
   EXPECT_EQ(table.layers.key(2), 0x80000000ll);
   EXPECT_EQ(table.freeLayerMask, 0u);
   // The selection was kept, so the second layer takes in the same rows, and row 0 now has both
   // new bits besides bit 0.
   EXPECT_EQ(table.getRow(0).layerMask, 0xC0000001ull);

   // With no free bit left the call fails and changes neither the layers nor what is visible.
   EXPECT_FALSE(table.insertLayer("third"));
   EXPECT_EQ(table.layers.size(), 3u);
   EXPECT_EQ(table.visibleLayerMask, 0x80000000ull);
}

TEST(AttributeTableLayers, ALayerOfNothingHidesEveryRow)
{
   AttributeTable table = makeTable({1, 2});
   table.setDisplayColumn(0, false);
   // No row is selected, so none gets the new bit, yet the layer is created and shown.
   EXPECT_TRUE(table.insertLayer("empty"));
   EXPECT_EQ(visibleRows(table), (std::vector<bool>{false, false}));
   EXPECT_EQ(table.visibleValueCount, 0);
   EXPECT_FALSE(table.selectRowByIndex(0)) << "hidden rows cannot be selected";
}

TEST(AttributeTableLayers, ShowingAndHidingFollowTheEverythingRule)
{
   const uint64_t layerA = 0x40000000ull;
   const uint64_t layerB = 0x80000000ull;
   struct Case {
      uint64_t before;
      int layerIndex; // 0 Everything, 1 layer A, 2 layer B
      bool show;
      uint64_t after;
   };
   // Showing a layer adds its bit but drops Everything, and showing Everything drops the others.
   // Hiding clears one bit and may leave a mask of 0.
   const Case cases[] = {
       {1, 1, true, layerA},                    // another layer replaces Everything
       {layerA, 2, true, layerA | layerB},      // layers add up
       {layerA | layerB, 1, false, layerB},
       {layerA, 0, true, 1},                    // Everything alone
       {1, 0, false, 0},                        // nothing visible
       {1, 0, true, 1},                         // showing a shown layer
       {layerA, 2, false, layerA},              // hiding a hidden one
       {0, 1, false, 0},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.before);
      AttributeTable table = makeTable({1, 2, 3});
      table.selectRowByKey(1);
      table.insertLayer("A");
      // Without this, key 1 would stay selected and join layer B too.
      table.deselectAll();
      // Inserting A left only A visible, so key 2 is hidden and could not be selected until
      // Everything is shown again. In the end key 1 is in A, key 2 in B and key 3 in neither.
      table.setLayerVisible(0, true);
      table.selectRowByKey(2);
      table.insertLayer("B");
      // The mask is written directly to set up the case, so the forced rebuild after it is needed
      // to bring the visible count in line.
      table.visibleLayerMask = c.before;
      table.setDisplayColumn(0, true);
      const int countBefore = table.visibleValueCount;

      table.setLayerVisible(c.layerIndex, c.show);
      EXPECT_EQ(table.visibleLayerMask, c.after);
      int expectedCount = 0;
      for (int row = 0; row < table.getRowCount(); row++) {
         // A row counts once however many visible layers it is in: with A and B shown, keys 1 and
         // 2 give 2.
         expectedCount += (table.getRow(row).layerMask & c.after) != 0 ? 1 : 0;
      }
      if (c.before == c.after) {
         EXPECT_EQ(table.visibleValueCount, countBefore);
      }
      EXPECT_EQ(table.visibleValueCount, expectedCount);
   }
}

TEST(AttributeTableLayers, HidingEverythingLeavesNothingToSelect)
{
   AttributeTable table = makeTable({1, 2});
   table.setDisplayColumn(0, false);
   EXPECT_EQ(table.visibleValueCount, 2);
   // Index 1 is one past the single layer and -1 lies before it; both are ignored.
   table.setLayerVisible(1, true);
   table.setLayerVisible(-1, false);
   EXPECT_EQ(table.visibleLayerMask, 1u) << "a layer that is not there changes nothing";
   table.setLayerVisible(0, false);
   EXPECT_EQ(table.visibleLayerMask, 0u);
   EXPECT_EQ(table.visibleValueCount, 0);
   EXPECT_FALSE(table.selectRowByKey(1));
   EXPECT_EQ(table.selectionCount, 0);
}

} // namespace
