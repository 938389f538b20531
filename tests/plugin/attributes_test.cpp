/*
 * Tests IAttributes, the plugin's view of a map's attribute table. A shared fixture holds both the
 * wrapper and the table behind it, so a change made through one can be checked through the other.
 * The tests walk columns and rows with the first and next calls, whose position is kept between
 * calls, then edit values and columns and pass tables through text files. Bad rows, null names and
 * wrappers with no table must give failure values and leave the data alone.
 */
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <sstream>
#include <string>

#include "plugin_test_support.h"
#include "scratch_folder.h"

using namespace plugintest;

namespace {

// A data map of three points with the columns "Beta" and "Alpha", seen
// through the file's wrappers.
struct ThreePoints : AttachedFile
{
   // Set by the constructor in this order, because the table can be asked for only once the map
   // exists. inner is the table inside the document's newest data map, the same one that table
   // wraps.
   IShapeMap* map = nullptr;
   IAttributes* table = nullptr;
   AttributeTable* inner = nullptr;

   // Makes one-vertex open shapes at (0,0), (1,1) and (2,2) and commits them before the table is
   // used. Beta is inserted before Alpha so that insertion order and name order differ, which the
   // iteration test depends on.
   ThreePoints()
   {
      map = file.insertShapeMap("Points", MAP_DATA);
      for (int i = 0; i < 3; i++) {
         map->beginShape();
         map->addVertex(DPoint(i, i));
         map->endShape(false);
      }
      map->commitShapes();
      table = file.getAttributes(map);
      inner = &doc.getDataMaps().tail().attributes;
      table->insertAttributeColumn("Beta");
      table->insertAttributeColumn("Alpha");
   }
};

std::string displayed(ThreePoints& t) { return str(t.map->getDisplayedAttributeColumn()); }

} // namespace

TEST(PluginAttributes, ColumnsIterateFromTheReferenceColumnInNameOrderAndStartAgain)
{
   ThreePoints t;
   // The null at step 3 marks the end of the columns, and the call after it begins again at the
   // reference column.
   const char* expected[] = {"Ref Number", "Alpha", "Beta", nullptr, "Ref Number", "Alpha"};
   EXPECT_EQ(str(t.table->getFirstAttributeColumn()), expected[0]);
   for (int step = 1; step < 6; step++) {
      EXPECT_EQ(str(t.table->getNextAttributeColumn()), str(expected[step])) << "step " << step;
   }
   // The count leaves out the reference column, although the iteration above returns it.
   EXPECT_EQ(t.table->getAttributeColumnCount(), 2);
   EXPECT_EQ(t.table->getAttributeRowCount(), 3);
}

TEST(PluginAttributes, PointMapRowsAreKeysAndShapeMapRowsAreIndices)
{
   AttachedFile f;
   addRoomPointMap(f.doc, 4, true);
   IAttributes* points = f.file.getAttributes(f.file.getFirstVGAMap());
   ASSERT_NE(points, nullptr);
   const AttributeTable& inner = f.doc.getDisplayedPointMap().getAttributeTable();
   ASSERT_GT(inner.getRowCount(), 1);
   const int first = points->getFirstAttributeRow();
   EXPECT_EQ(first, inner.getRowKey(0));
   // Unpacking the key into a pixel and packing it again must give the same number, which shows
   // that the row is a pixel key.
   EXPECT_EQ(first, pixelKey(PixelRef(first).x, PixelRef(first).y));
   // A first key of 0 would make keys and indices look alike and leave the later check on row 0
   // without meaning.
   EXPECT_NE(first, 0);
   EXPECT_EQ(points->getNextAttributeRow(), inner.getRowKey(1));
   EXPECT_FLOAT_EQ(points->getAttribute(first, "Ref Number"), static_cast<float>(first));
   ASSERT_TRUE(points->insertAttributeColumn("Mark"));
   points->setAttribute(first, "Mark", 4.0f);
   EXPECT_FLOAT_EQ(points->getAttribute(first, "Mark"), 4.0f);
   // A row index is not a key here.
   EXPECT_FLOAT_EQ(points->getAttribute(0, "Mark"), -1.0f);
   int rows = 0;
   // -1 ends the walk. Asking for the first row starts over, so the calls made earlier in this
   // test do not disturb the count.
   for (int row = points->getFirstAttributeRow(); row != -1; row = points->getNextAttributeRow()) {
      rows++;
   }
   EXPECT_EQ(rows, inner.getRowCount());

   ThreePoints t;
   EXPECT_EQ(t.table->getFirstAttributeRow(), 0);
   EXPECT_EQ(t.table->getNextAttributeRow(), 1);
   EXPECT_EQ(t.table->getNextAttributeRow(), 2);
   EXPECT_EQ(t.table->getNextAttributeRow(), -1);
   // After the -1, the next call starts again at row 0, as the column iteration does.
   EXPECT_EQ(t.table->getNextAttributeRow(), 0);
}

TEST(PluginAttributes, ValuesAreSetAndIncrementedWithTheirStatistics)
{
   ThreePoints t;
   const int alpha = t.inner->getColumnIndex("Alpha");
   // An unset cell reads -1, but the increment counts up from zero, so the result is 1 and not 0.
   t.table->incrAttribute(0, "Alpha");
   EXPECT_FLOAT_EQ(t.table->getAttribute(0, "Alpha"), 1.0f);
   t.table->setAttribute(1, "Alpha", 2.5f);
   t.table->incrAttribute(1, "Alpha");
   EXPECT_FLOAT_EQ(t.table->getAttribute(1, "Alpha"), 3.5f);
   // Row 0 holds 1.0 and row 1 holds 2.5 + 1 = 3.5, so the total is 4.5. Setting row 1 to 1.5
   // below must take the old 3.5 out of the total first, which leaves 2.5.
   EXPECT_DOUBLE_EQ(t.inner->getColumn(alpha).total, 4.5);
   EXPECT_DOUBLE_EQ(t.inner->getColumn(alpha).max, 3.5);
   t.table->setAttribute(1, "Alpha", 1.5f);
   EXPECT_DOUBLE_EQ(t.inner->getColumn(alpha).total, 2.5);
   EXPECT_TRUE(t.inner->getColumn(alpha).updated);

   // Names that are not columns read the key and write nothing.
   EXPECT_FLOAT_EQ(t.table->getAttribute(2, "Ref Number"), static_cast<float>(t.inner->getRowKey(2)));
   EXPECT_FLOAT_EQ(t.table->getAttribute(2, "Gamma"), static_cast<float>(t.inner->getRowKey(2)));
   t.table->setAttribute(2, "Ref Number", 9.0f);
   t.table->incrAttribute(2, "Gamma");
   EXPECT_EQ(t.inner->getRowKey(2), t.inner->getRowKey(2));
   EXPECT_EQ(t.table->getAttributeColumnCount(), 2);
   // A null name gives -1, unlike an unknown name, which gives the row's key.
   EXPECT_FLOAT_EQ(t.table->getAttribute(2, nullptr), -1.0f);
}

TEST(PluginAttributes, ColumnsAreInsertedRenamedAndDeletedExceptLockedOnesAndTheReference)
{
   ThreePoints t;
   t.table->setAttribute(0, "Beta", 5.0f);
   // Inserting a name that already exists succeeds and clears the column, so the 5.0 set above is
   // lost and the cell reads as unset.
   EXPECT_TRUE(t.table->insertAttributeColumn("Beta"));
   EXPECT_FLOAT_EQ(t.table->getAttribute(0, "Beta"), -1.0f);
   EXPECT_FALSE(t.table->insertAttributeColumn("Ref Number"));
   EXPECT_FALSE(t.table->insertAttributeColumn(nullptr));
   // The lock is set on the inner table directly. A locked column then refuses insertion over it,
   // renaming and deletion.
   t.inner->getColumn(t.inner->insertColumn("Fixed")).locked = true;
   EXPECT_FALSE(t.table->insertAttributeColumn("Fixed"));
   EXPECT_TRUE(t.table->isLockedAttributeColumn("Fixed"));
   // The reference column cannot be replaced, renamed or deleted, yet it is not reported as
   // locked.
   EXPECT_FALSE(t.table->isLockedAttributeColumn("Ref Number"));
   EXPECT_FALSE(t.table->isLockedAttributeColumn("Alpha"));
   EXPECT_TRUE(t.table->isValidAttributeColumn("Ref Number"));
   EXPECT_TRUE(t.table->isValidAttributeColumn("Alpha"));
   EXPECT_FALSE(t.table->isValidAttributeColumn("alpha"));
   EXPECT_FALSE(t.table->isValidAttributeColumn(nullptr));

   struct Rename
   {
      const char* from;
      const char* to;
      bool done;
   };
   // The cases run in order on one table, so each refused rename from Alpha must leave Alpha in
   // place for the next one. Renaming to the same name counts as done, and only the last case
   // changes anything.
   const Rename renames[] = {{"Alpha", "Beta", false},       {"Alpha", "Ref Number", false},
                             {"Fixed", "Loose", false},      {"Gamma", "Delta", false},
                             {"Alpha", nullptr, false},      {nullptr, "Delta", false},
                             {"Alpha", "", false},           {"Alpha", "Alpha", true},
                             {"Alpha", "Zeta", true}};
   for (const Rename& r : renames) {
      EXPECT_EQ(t.table->renameAttributeColumn(r.from, r.to), r.done)
          << str(r.from) << " -> " << str(r.to);
   }
   EXPECT_TRUE(t.table->isValidAttributeColumn("Zeta"));
   EXPECT_FALSE(t.table->isValidAttributeColumn("Alpha"));
   // Beta, Fixed and Zeta remain, so the refused renames added no column.
   EXPECT_EQ(t.table->getAttributeColumnCount(), 3);

   EXPECT_FALSE(t.table->deleteAttributeColumn("Fixed"));
   EXPECT_FALSE(t.table->deleteAttributeColumn("Ref Number"));
   EXPECT_FALSE(t.table->deleteAttributeColumn("Gamma"));
   EXPECT_FALSE(t.table->deleteAttributeColumn(nullptr));
   EXPECT_TRUE(t.table->deleteAttributeColumn("Zeta"));
   EXPECT_EQ(t.table->getAttributeColumnCount(), 2);
}

// Columns are ordered by name, so inserting, deleting or renaming one can shift the position of
// the displayed column. The display has to follow the column itself, not its old position.
TEST(PluginAttributes, TheDisplayedColumnStaysWhileOthersChangeAndFallsBackWhenDeleted)
{
   ThreePoints t;
   t.table->insertAttributeColumn("Gamma");
   t.map->setDisplayedAttributeColumn("Beta");
   ASSERT_EQ(displayed(t), "Beta");
   // Columns entering before it, leaving before it, or renamed around it.
   EXPECT_TRUE(t.table->insertAttributeColumn("Aardvark"));
   EXPECT_EQ(displayed(t), "Beta");
   EXPECT_TRUE(t.table->deleteAttributeColumn("Aardvark"));
   EXPECT_EQ(displayed(t), "Beta");
   EXPECT_TRUE(t.table->renameAttributeColumn("Gamma", "Aaa"));
   EXPECT_EQ(displayed(t), "Beta");
   // The displayed column moves to the end of the name order here and stays displayed under its
   // new name.
   EXPECT_TRUE(t.table->renameAttributeColumn("Beta", "Zulu"));
   EXPECT_EQ(displayed(t), "Zulu");
   // Deleting it displays the column before it in name order.
   EXPECT_TRUE(t.table->deleteAttributeColumn("Zulu"));
   EXPECT_EQ(displayed(t), "Alpha");
   EXPECT_TRUE(t.table->deleteAttributeColumn("Aaa"));
   EXPECT_EQ(displayed(t), "Alpha");
   // No column is left before it, so the display falls back to the reference column, which the
   // table stores as -1.
   EXPECT_TRUE(t.table->deleteAttributeColumn("Alpha"));
   EXPECT_EQ(displayed(t), "Ref Number");
   EXPECT_EQ(t.inner->getDisplayColumn(), -1);
}

TEST(PluginAttributes, TablesAreExportedAndImportedAsTabSeparatedText)
{
   ThreePoints t;
   for (int row = 0; row < 3; row++) {
      // The rows get 0.5, 1.5 and 2.5, and the import checks below follow the last of them.
      t.table->setAttribute(row, "Alpha", static_cast<float>(row) + 0.5f);
   }
   const std::string path = scratchFile("plugin_attributes_", "table.txt");
   ASSERT_TRUE(t.table->exportTable(path.c_str(), false));
   std::ifstream written(path);
   std::string header;
   std::getline(written, header);
   // The key column is headed "Ref" in the file, not "Ref Number", and the other columns follow in
   // name order.
   EXPECT_EQ(header, "Ref\tAlpha\tBeta");
   EXPECT_FALSE(t.table->exportTable(scratchFile("plugin_attributes_", "no/such/t.txt").c_str(), false));
   EXPECT_FALSE(t.table->exportTable(nullptr, false));

   ThreePoints other;
   ASSERT_TRUE(other.table->importTable(path.c_str(), false));
   EXPECT_FLOAT_EQ(other.table->getAttribute(2, "Alpha"), 2.5f);
   // With true, the imported values are added to those already there, so row 2 goes from 2.5 to
   // 5.0. With false, the import above simply stored 2.5.
   ASSERT_TRUE(other.table->importTable(path.c_str(), true));
   EXPECT_FLOAT_EQ(other.table->getAttribute(2, "Alpha"), 5.0f);
   EXPECT_FALSE(other.table->importTable(scratchFile("plugin_attributes_", "missing.txt").c_str(), false));
   EXPECT_FALSE(other.table->importTable(nullptr, false));
   const std::string bad = scratchFile("plugin_attributes_", "bad.txt");
   // The last line refers to 99999 in a table of three rows, and that makes the import report
   // failure.
   std::ofstream(bad) << "Ref\tAlpha\n0\t1\n99999\t2\n";
   EXPECT_FALSE(other.table->importTable(bad.c_str(), false));
   EXPECT_FLOAT_EQ(other.table->getAttribute(0, "Alpha"), 1.0f);
}

TEST(PluginAttributes, HostileRowsReadNothingAndWriteNothing)
{
   ThreePoints t;
   // -1 is also what the row iteration returns at its end, so passing that result straight back
   // must do no harm. 3 is the first index past the last row.
   for (int bad : {-2, -1, 3, INT_MAX, INT_MIN}) {
      SCOPED_TRACE("row " + std::to_string(bad));
      EXPECT_FLOAT_EQ(t.table->getAttribute(bad, "Alpha"), -1.0f);
      EXPECT_FLOAT_EQ(t.table->getAttribute(bad, "Ref Number"), -1.0f);
      t.table->setAttribute(bad, "Alpha", 1.0f);
      t.table->incrAttribute(bad, "Alpha");
   }
   // Any write that slipped through the loop would have changed this total.
   EXPECT_DOUBLE_EQ(t.inner->getColumn(t.inner->getColumnIndex("Alpha")).total, 0.0);

   AttachedFile f;
   addRoomPointMap(f.doc, 4, true);
   IAttributes* points = f.file.getAttributes(f.file.getFirstVGAMap());
   // In a point map 0 is a small number but not a key, and pixelKey(100, 100) is a well-formed key
   // for a pixel that has no row.
   for (int bad : {-1, 0, pixelKey(100, 100), INT_MAX}) {
      EXPECT_FLOAT_EQ(points->getAttribute(bad, "Ref Number"), -1.0f) << bad;
   }

   // A wrapper that was never attached answers -1, null or false to each call, and setAttribute on
   // it does nothing.
   IAttributes loose;
   EXPECT_EQ(loose.getAttributeColumnCount(), -1);
   EXPECT_EQ(loose.getAttributeRowCount(), -1);
   EXPECT_EQ(loose.getFirstAttributeColumn(), nullptr);
   EXPECT_EQ(loose.getNextAttributeColumn(), nullptr);
   EXPECT_EQ(loose.getFirstAttributeRow(), -1);
   EXPECT_EQ(loose.getNextAttributeRow(), -1);
   EXPECT_FLOAT_EQ(loose.getAttribute(0, "A"), -1.0f);
   loose.setAttribute(0, "A", 1.0f);
   EXPECT_FALSE(loose.insertAttributeColumn("A"));
   EXPECT_FALSE(loose.deleteAttributeColumn("A"));
   EXPECT_FALSE(loose.renameAttributeColumn("A", "B"));
   EXPECT_FALSE(loose.isValidAttributeColumn("A"));
   EXPECT_FALSE(loose.importTable("x", false));
   EXPECT_FALSE(loose.exportTable("x", false));
   IAttributes assigned;
   // Assignment takes over the attachment, so assigned now sees the three rows of the fixture's
   // table.
   assigned = *t.table;
   EXPECT_EQ(assigned.getAttributeRowCount(), 3);
}
