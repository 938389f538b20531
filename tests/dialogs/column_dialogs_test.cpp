/*
 * Checks three dialogs that read an attribute table: the statistics of one column, the choice of a
 * column, and the summary of the displayed map's columns. Each test builds a small table, opens
 * the dialog on it and compares the cell texts with figures that can be worked out by hand. Two
 * conventions run through them: -1 as a value means missing, and -1 as a column index means the
 * reference numbers, which are the row keys.
 */
#include <initializer_list>
#include <vector>

#include <QTableWidget>

#include <gtest/gtest.h>

#include "app/cmscommunicator.h"
#include "app/graphdoc.h"
#include "dialogs/attributechooserdlg.h"
#include "dialogs/attributesummary.h"
#include "dialogs/columnpropertiesdlg.h"
#include "dialogtest.h"
#include "document/metagraph.h"
#include "maps/attributetable.h"

namespace {

// QTableWidget gives a null item for a cell that was never filled. It reads as empty text here, so
// unset and blank cells compare equal.
QString cellText(QTableWidget* table, int row, int column)
{
   const QTableWidgetItem* item = table->item(row, column);
   return item == nullptr ? QString() : item->text();
}

// The Attribute and Selection cells of a statistics row.
std::vector<QString> statisticsRow(CColumnPropertiesDlg& dialog, int row)
{
   return {cellText(dialog.c_summary, row, 1), cellText(dialog.c_summary, row, 2)};
}

// The defaults let a test write just {4} for a visible row that is not selected.
struct Value
{
   float value;
   bool selected = false;
   bool hidden = false;
};

// One column "Value" over rows keyed 1, 2, 3 ... in the order given; a
// hidden row is in a second layer that is not shown.
AttributeTable tableOf(std::initializer_list<Value> values)
{
   AttributeTable table("data");
   const int column = table.insertColumn("Value");
   int key = 1;
   for (const Value& v : values) {
      const int row = table.insertRow(key++);
      table.setValue(row, column, v.value);
      // Selection and hiding are independent, so a row can be both; that is how the tests show
      // that a hidden row is left out of the Selection figures too.
      if (v.selected) {
         table.selectRowByIndex(row);
      }
      if (v.hidden) {
         table.getRow(row).layerMask = 2;
      }
   }
   return table;
}

}  // namespace

// Rows 0 to 4 of the table are the statistics and rows 5 to 14 the ten bands. Only visible rows
// whose value is not -1 count. Without such a row a figure reads "No Value" while the count reads
// "0", and the bands are filled only if there are at least two distinct values.
TEST(ColumnPropertiesDlg, StatisticsOverCountedAndSelectedRows)
{
   const QString none = "No Value";
   struct Case
   {
      const char* what;
      AttributeTable table;
      // Average, Minimum, Maximum, Std Dev, Count: {Attribute, Selection}.
      std::vector<std::vector<QString>> rows;
      bool bands;
   };
   // The deviation divides by the number of values, not by one less: 2 and 6 have the average 4
   // and the deviation 2. For -5 and 3 the average is -1 and the deviation 4, so -1 can be a
   // result although it is no value. A single selected value has the deviation 0.
   Case cases[] = {
       {"every value missing", tableOf({{-1}, {-1}, {-1, true}}),
        {{none, none}, {none, none}, {none, none}, {none, none}, {"0", "0"}}, false},
       {"one distinct value", tableOf({{4}, {4, true}, {4}}),
        {{"4", "4"}, {"4", "4"}, {"4", "4"}, {"0", "0"}, {"3", "1"}}, false},
       {"nothing selected", tableOf({{2}, {6}}),
        {{"4", none}, {"2", none}, {"6", none}, {"2", none}, {"2", "0"}}, true},
       {"a value below -1 counts, -1 does not", tableOf({{-5}, {-1}, {3, true}}),
        {{"-1", "3"}, {"-5", "3"}, {"3", "3"}, {"4", "0"}, {"2", "1"}}, true},
       {"rows of hidden layers do not count", tableOf({{1}, {100, true, true}, {3, true}}),
        {{"2", "3"}, {"1", "3"}, {"3", "3"}, {"1", "0"}, {"2", "1"}}, true},
   };
   for (Case& c : cases) {
      CColumnPropertiesDlg dialog(&c.table, 0);
      ASSERT_EQ(dialog.c_summary->rowCount(), 15) << c.what;
      ASSERT_EQ(dialog.c_summary->columnCount(), 3) << c.what;
      const char* labels[] = {"Average", "Minimum", "Maximum", "Std Dev", "Count"};
      for (int row = 0; row < 5; row++) {
         EXPECT_EQ(cellText(dialog.c_summary, row, 0), labels[row]) << c.what;
         EXPECT_EQ(statisticsRow(dialog, row), c.rows[static_cast<size_t>(row)]) << c.what << ": " << labels[row];
      }
      for (int row = 5; row < 15; row++) {
         EXPECT_EQ(cellText(dialog.c_summary, row, 0).isEmpty(), !c.bands) << c.what << ": band row " << row;
      }
   }
}

// Each band includes its lower edge: 2 counts in band 1, not in band 0. The maximum is the
// exception, as 20 / 2 would be band 10, which does not exist, so it goes into band 9 together
// with 19.9.
TEST(ColumnPropertiesDlg, BandsSplitTheRangeInTenAndTheLargestValueFallsInTheLast)
{
   // 0 to 20: bands of width 2. 20 lands on the top edge, 2 on the first
   // inner edge, 19.9 inside the last band.
   AttributeTable table = tableOf({{0}, {1.5f}, {2}, {9, true}, {19.9f, true}, {20, true}});
   CColumnPropertiesDlg dialog(&table, 0);
   const struct
   {
      int band;
      const char* label;
      const char* all;
      const char* selected;
   } bands[] = {
       {0, "< 2.000000", "2", "0"},          {1, "2.000000 to 4.000000", "1", "0"},
       {4, "8.000000 to 10.000000", "1", "1"}, {8, "16.000000 to 18.000000", "0", "0"},
       {9, "> 18.000000", "2", "2"},
   };
   for (const auto& b : bands) {
      EXPECT_EQ(cellText(dialog.c_summary, 5 + b.band, 0), b.label) << b.band;
      EXPECT_EQ(cellText(dialog.c_summary, 5 + b.band, 1), b.all) << b.band;
      EXPECT_EQ(cellText(dialog.c_summary, 5 + b.band, 2), b.selected) << b.band;
   }
   int total = 0;
   for (int b = 0; b < 10; b++) {
      total += cellText(dialog.c_summary, 5 + b, 1).toInt();
   }
   EXPECT_EQ(total, 6) << "every counted value in exactly one band";
   // Without flags a cell can be neither selected nor edited, so the figures are for reading only.
   EXPECT_EQ(dialog.c_summary->item(0, 1)->flags(), Qt::NoItemFlags);
   EXPECT_EQ(dialog.c_summary->horizontalHeaderItem(0)->text(), "Value");
   EXPECT_EQ(dialog.c_summary->horizontalHeaderItem(2)->text(), "Selection");
}

// The name field is read-only for each kind of column; the label tells whether the column is
// locked, and the reference column counts as locked. The note about subsets appears only with a
// formula.
TEST(ColumnPropertiesDlg, NameFormulaAndLockedLabel)
{
   AttributeTable table = tableOf({{3}, {5}});
   const int locked = table.getOrInsertLockedColumn("Connectivity");
   // Looked up only now: "Connectivity" sorts before "Value", so inserting it moves "Value" from
   // index 0 to 1.
   const int plain = table.getColumnIndex("Value");
   table.getColumn(plain).formula = "value(\"Connectivity\") * 2";
   table.refColumnName = "Ref Number";
   const QString lockedText = "Name (column locked and cannot be edited)";
   const QString note = "Note: the formula may have been applied to a subset of objects";
   const struct
   {
      int column;
      const char* name;
      QString label;
      const char* formula;
      QString note;
   } cases[] = {
       {plain, "Value", "Name", "value(\"Connectivity\") * 2", note},
       {locked, "Connectivity", lockedText, "", ""},
       {-1, "Ref Number", lockedText, "", ""},
   };
   for (const auto& c : cases) {
      CColumnPropertiesDlg dialog(&table, c.column);
      const int result = execWith(dialog, [&] {
         EXPECT_EQ(dialog.c_name->text(), c.name);
         EXPECT_TRUE(dialog.c_name->isReadOnly());
         EXPECT_EQ(dialog.c_name_text->text(), c.label) << c.name;
         EXPECT_EQ(dialog.c_formula->toPlainText(), c.formula) << c.name;
         EXPECT_EQ(dialog.c_formula_note->text(), c.note) << c.name;
         clickButton(dialog.c_ok);
      });
      EXPECT_EQ(result, 1) << c.name;
      EXPECT_EQ(dialog.columnName, c.name);
   }
}

// Each value is missing, so figures other than "No Value" can only come from the keys. Keys 1 to 4
// average 2.5, and the selected row is key 2. The largest key falls in the last band, table row 5
// + 9 = 14.
TEST(ColumnPropertiesDlg, ReferenceColumnCountsTheRowKeys)
{
   AttributeTable table = tableOf({{-1}, {-1, true}, {-1}, {-1}});
   CColumnPropertiesDlg dialog(&table, -1);
   // Keys 1 to 4, whatever the values.
   EXPECT_EQ(statisticsRow(dialog, 0), (std::vector<QString>{"2.5", "2"}));
   EXPECT_EQ(statisticsRow(dialog, 1), (std::vector<QString>{"1", "2"}));
   EXPECT_EQ(statisticsRow(dialog, 2), (std::vector<QString>{"4", "2"}));
   EXPECT_EQ(statisticsRow(dialog, 4), (std::vector<QString>{"4", "1"}));
   EXPECT_EQ(cellText(dialog.c_summary, 14, 1), "1") << "key 4 in the last band";
}

// The list puts the reference numbers before the columns, so the stored index is the entry less
// one: entry 0 gives -1 and entry 3 gives 2.
TEST(AttributeChooserDlg, OffersTheReferenceNumbersThenEveryColumn)
{
   AttributeTable table("axial");
   for (const char* name : {"Choice", "Connectivity", "Line Length"}) {
      table.insertColumn(name);
   }
   const struct
   {
      int entry;
      int index;
   } cases[] = {{0, -1}, {1, 0}, {3, 2}};
   for (const auto& c : cases) {
      CAttributeChooserDlg dialog(&table);
      dialog.message = "Please select the attribute the file uses as the key for the unlinks";
      EXPECT_EQ(dialog.c_attribute_chooser->currentIndex(), -1) << "nothing chosen before it is shown";
      // Shown twice, as a command that asks again would: each name once.
      showNow(dialog);
      // The list is filled when the dialog is shown. If showing it again added to the old entries,
      // the count below would be above 4.
      hideNow(dialog);
      const int result = execWith(dialog, [&] {
         // Inside the lambda a failed ASSERT_EQ leaves only the lambda, so OK would not be clicked
         // and the result check below would run next.
         ASSERT_EQ(dialog.c_attribute_chooser->count(), 4);
         EXPECT_EQ(dialog.c_attribute_chooser->itemText(0), "Ref Number");
         EXPECT_EQ(dialog.c_attribute_chooser->itemText(3), "Line Length");
         EXPECT_EQ(dialog.c_attribute_chooser->currentIndex(), 0);
         EXPECT_EQ(dialog.c_text->text(), dialog.message);
         dialog.c_attribute_chooser->setCurrentIndex(c.entry);
         clickButton(dialog.c_ok);
      });
      EXPECT_EQ(result, 1);
      EXPECT_EQ(dialog.attributeIndex, c.index) << c.entry;
   }
   CAttributeChooserDlg cancelled(&table);
   // 7 is no index of this table of three columns, so it can only still be there if Escape wrote
   // nothing.
   cancelled.attributeIndex = 7;
   EXPECT_EQ(execWith(cancelled, [&] { pressEscape(cancelled); }), 0);
   EXPECT_EQ(cancelled.attributeIndex, 7) << "a refusal leaves the answer as it was";
}

// The list is read from the displayed map each time the dialog is shown. It stays empty when there
// is no displayed map and also while a job is running, even if the same dialog listed columns
// before.
TEST(AttributeSummary, ListsEachColumnWithItsStoredMinimumAverageAndMaximum)
{
   QGraphDoc document;
   CAttributeSummary empty(&document);
   EXPECT_EQ(execWith(empty, [&] {
                EXPECT_EQ(empty.c_list->rowCount(), 0) << "no displayed map";
                EXPECT_EQ(empty.c_list->columnCount(), 4);
                clickButton(empty.c_ok);
             }),
             1);

   MetaGraph& graph = *document.graph();
   ShapeMap& map = graph.getDataMaps().at(static_cast<size_t>(graph.addDataMap("shops")));
   AttributeTable& table = map.attributes;
   table.insertColumn("Rent");
   table.insertColumn("Area");
   // Columns are kept in name order: "Area" comes first.
   const int rent = table.getColumnIndex("Rent");
   const int area = table.getColumnIndex("Area");
   // Four rows, one without a rent: the average is over all four rows.
   const float rents[] = {10, 20, -1, 50};
   const float areas[] = {1, 2, 3, 4};
   for (int i = 0; i < 4; i++) {
      const int row = table.insertRow(i + 1);
      table.setValue(row, rent, rents[i]);
      table.setValue(row, area, areas[i]);
   }
   CAttributeSummary summary(&document);
   showNow(summary);
   ASSERT_EQ(summary.c_list->rowCount(), 2);
   const std::vector<std::vector<QString>> expected = {{"Area", "1", "2.5", "4"}, {"Rent", "10", "20", "50"}};
   for (int row = 0; row < 2; row++) {
      std::vector<QString> shown;
      for (int column = 0; column < 4; column++) {
         shown.push_back(cellText(summary.c_list, row, column));
      }
      EXPECT_EQ(shown, expected[static_cast<size_t>(row)]);
   }
   hideNow(summary);

   // While a job runs nothing of the model is read.
   CMSCommunicator job(&document);
   document.setCommunicator(&job);
   showNow(summary);
   EXPECT_EQ(summary.c_list->rowCount(), 0);
   hideNow(summary);
   // Cleared because the job is destroyed before the document it was set on.
   document.setCommunicator(nullptr);
}
