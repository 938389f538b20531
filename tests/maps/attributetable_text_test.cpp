/*
 * Checks the text form of an attribute table, a heading line of column names and one line per row
 * key, in both directions. The tests build a table with exportFixture or importTarget, run
 * exportTable, importTable or the single-line writers on string streams, then compare the text or
 * look cells up by key and column name. A cell without a value shows as -1. The last test repeats
 * both directions inside a CommaLocale, whose process-wide switch lasts until that object is
 * destroyed.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "maps/attributetable.h"
#include "tests/support/fixtures.h"

namespace {

// Columns "b", "a" and "Zed" over keys 3 and 5, and a row with key 7 in a
// hidden layer: the table of attributetable_export.txt.
AttributeTable exportFixture()
{
   AttributeTable table("map");
   // Keys and names go in unsorted, so output in insertion order would fail: the tests expect key
   // 3 before 5, and Zed, a, b by name, capitals first.
   for (int key : {5, 7, 3}) {
      table.insertRow(key);
   }
   for (const char* name : {"b", "a", "Zed"}) {
      table.insertColumn(name);
   }
   auto set = [&table](int key, const char* column, float value) {
      table.setValue(table.getRowIndex(key), table.getColumnIndex(column), value);
   };
   set(3, "a", 0.25f);
   set(3, "Zed", 123456789.0f);
   set(5, "a", 2.0f);
   set(5, "b", 3.5f);
   set(5, "Zed", 1e-5f);
   set(7, "a", 42.0f);
   // insertLayer takes the rows selected at that moment, so the selection must come first; key 7,
   // left unselected, stays out of exported text.
   table.selectRowByKey(3);
   table.selectRowByKey(5);
   table.insertLayer("shown");
   return table;
}

std::string exportText(AttributeTable& table, bool updatedOnly)
{
   std::ostringstream out;
   EXPECT_TRUE(table.exportTable(out, updatedOnly));
   return out.str();
}

TEST(AttributeTableText, ExportWritesVisibleRowsInKeyAndNameOrder)
{
   AttributeTable table = exportFixture();
   EXPECT_EQ(exportText(table, false), readFixture("attributetable_export.txt"));
}

TEST(AttributeTableText, UpdatedOnlyExportsTheColumnsChangedSinceTheLastWrite)
{
   AttributeTable table = exportFixture();
   std::ostringstream binary;
   // write marks the columns as saved, so only b, changed after it, counts as updated. Key 3 has
   // no value in b and comes out as -1.
   table.write(binary, 440);
   table.changeValue(table.getRowIndex(5), table.getColumnIndex("b"), 4.0f);
   EXPECT_EQ(exportText(table, true), "Ref\tb\n3\t-1\n5\t4\n");
}

TEST(AttributeTableText, LineWritersTakeTheCallersDelimiter)
{
   AttributeTable table = exportFixture();
   std::ostringstream out;
   table.outputHeader(out, ',', false);
   // Both writers put the delimiter before each field rather than between fields, leaving room for
   // a key in front. outputRow does not test visibility: key 7 is hidden and still printed.
   table.outputRow(table.getRowIndex(7), out, ',', false);
   EXPECT_EQ(out.str(), ",Zed,a,b\n,-1,42,-1\n");
}

struct Cell
{
   int key;
   const char* column;
   float value;
};

struct ImportCase
{
   const char* what;
   const char* text;
   bool merge;
   // False does not mean untouched: lines before the bad one stay applied.
   bool result;
   std::vector<Cell> cells;
   double totalOfA; // NaN: not checked
};

constexpr double unchecked = std::numeric_limits<double>::quiet_NaN();
// A row exists under this key so that 99999999999, if clamped to int, would land in a real cell
// and be noticed.
constexpr int bigKey = std::numeric_limits<int>::max();

// Keys 0, 1, 2, 3 and the largest int; column "a" holds 3 under key 1 and
// 1 under key 3, nothing elsewhere.
AttributeTable importTarget()
{
   AttributeTable table("map");
   for (int key : {0, 1, 2, 3, bigKey}) {
      table.insertRow(key);
   }
   table.insertColumn("a");
   table.insertColumn("b");
   table.setValue(table.getRowIndex(1), 0, 3.0f);
   table.setValue(table.getRowIndex(3), 0, 1.0f);
   return table;
}

float cellOfA(AttributeTable& table, int key)
{
   return table.getValue(table.getRowIndex(key), table.getColumnIndex("a"));
}

TEST(AttributeTableText, ImportAppliesLinesUntilTheFirstBadOne)
{
   // Totals start at 3 + 1 = 4. Replacing adds 2 and 0.5 without taking off the old 3, giving 6.5.
   // Merging adds 2 and 4 and passes over -1, giving 10; key 1 becomes 3 + 2 = 5, and the empty
   // key 2 becomes 4, not 3.
   const ImportCase cases[] = {
       {"replace keeps the old values in the total", "Ref\ta\n1\t2\n2\t0.5\n", false, true,
        {{1, "a", 2}, {2, "a", 0.5f}, {3, "a", 1}}, 6.5},
       {"a new heading makes a column", "ref\tNew\n2\t7\n", false, true,
        {{1, "New", -1}, {2, "New", 7}, {3, "New", -1}}, unchecked},
       {"values follow their heading names", "Ref\tzeta\talpha\n1\t10\t20\n", false, true,
        {{1, "zeta", 10}, {1, "alpha", 20}}, unchecked},
       {"merge adds, skips -1 and fills empty cells", "Ref\ta\n1\t2\n2\t4\n3\t-1\n", true, true,
        {{1, "a", 5}, {2, "a", 4}, {3, "a", 1}}, 10.0},
       {"the reference name is only a heading", "Ref\tRef Number\n1\t4\n", false, true,
        {{1, "Ref Number", 4}}, unchecked},
       {"empty lines and CR LF ends", "Ref\ta\r\n\r\n1\t2\r\n", false, true, {{1, "a", 2}}, unchecked},
       {"empty field is 0, trailing text is dropped", "Ref\ta\tb\n1\t\t2.5kg\n", false, true,
        {{1, "a", 0}, {1, "b", 2.5f}}, unchecked},
       {"last line without a line end", "Ref\ta\n2\t9", false, true, {{2, "a", 9}}, unchecked},
       {"trailing tab drops a field", "Ref\ta\tb\n1\t2\t3\n2\t5\t\n", false, false,
        {{1, "a", 2}, {2, "a", -1}}, unchecked},
       {"a key without a row", "Ref\ta\n1\t2\n9\t4\n2\t5\n", false, false,
        {{1, "a", 2}, {2, "a", -1}}, unchecked},
       {"a field that is not a number", "Ref\ta\n1\t2\n2\tabc\n", false, false,
        {{1, "a", 2}, {2, "a", -1}}, unchecked},
       {"a key that is not a number", "Ref\ta\nx1\t2\n", false, false, {{1, "a", 3}}, unchecked},
       {"an empty key is 0", "Ref\ta\n\t6\n", false, true, {{0, "a", 6}}, unchecked},
       {"a key past the int range", "Ref\ta\n99999999999\t2\n", false, false, {{bigKey, "a", -1}},
        unchecked},
       {"infinity", "Ref\ta\n1\tinf\n", false, false, {{1, "a", 3}}, unchecked},
       {"not a number", "Ref\ta\n1\tnan\n", false, false, {{1, "a", 3}}, unchecked},
       {"too large for a float", "Ref\ta\n1\t1e39\n", false, false, {{1, "a", 3}}, unchecked},
       {"a merge that overflows", "Ref\ta\n1\t3e38\n1\t3e38\n", true, false, {}, unchecked},
   };
   for (const ImportCase& c : cases) {
      SCOPED_TRACE(c.what);
      AttributeTable table = importTarget();
      std::istringstream in(c.text);
      EXPECT_EQ(table.importTable(in, c.merge), c.result);
      for (const Cell& cell : c.cells) {
         const int column = table.getColumnIndex(cell.column);
         // Fatal, because the column is used as an index on the next line.
         ASSERT_NE(column, -1) << cell.column;
         EXPECT_EQ(table.getValue(table.getRowIndex(cell.key), column), cell.value)
             << cell.key << " " << cell.column;
      }
      if (!std::isnan(c.totalOfA)) {
         EXPECT_EQ(table.getColumn(table.getColumnIndex("a")).total, c.totalOfA);
      }
      // A refused inf, nan or overflow must leave no such number behind. The overflowing merge
      // lists no cells and rests on this sweep: its first line brings key 1 to about 3e38, and a
      // second 3e38 would pass the float limit of about 3.4e38.
      for (int row = 0; row < table.getRowCount(); row++) {
         for (int col = 0; col < table.getColumnCount(); col++) {
            EXPECT_TRUE(std::isfinite(table.getValue(row, col)));
         }
      }
   }
}

TEST(AttributeTableText, BadHeadingsChangeNothing)
{
   // Ref and ref are accepted in the import cases, so REF, a leading space and a heading with no
   // column after the key mark the edges of that rule.
   const char* const headings[] = {"", "Key\ta\n1\t2\n", "REF\ta\n", "Ref\n1\n", " Ref\ta\n"};
   for (const char* text : headings) {
      SCOPED_TRACE(text);
      AttributeTable table = importTarget();
      std::istringstream in(text);
      EXPECT_FALSE(table.importTable(in, false));
      EXPECT_EQ(table.getColumnCount(), 2);
      EXPECT_EQ(cellOfA(table, 1), 3.0f);
   }
}

TEST(AttributeTableText, FailedStreamStopsTheImport)
{
   AttributeTable table = importTarget();
   std::istringstream in("Ref\ta\n1\t2\n");
   in.setstate(std::ios::badbit);
   EXPECT_FALSE(table.importTable(in, false));
   EXPECT_EQ(cellOfA(table, 1), 3.0f);
}

// A numeric facet with ',' as the decimal point and '.' grouping thousands.
struct CommaDecimal : std::numpunct<char>
{
   char do_decimal_point() const override { return ','; }
   char do_thousands_sep() const override { return '.'; }
   std::string do_grouping() const override { return "\3"; }
};

// Sets a process locale with ',' as the decimal point for the C library and
// for C++ streams, and puts the old ones back afterwards. Where no such
// locale is installed, one is compiled into a scratch folder when the
// system's locale compiler is there.
class CommaLocale
{
public:
   CommaLocale() : m_oldCpp(std::locale())
   {
      // The returned pointer may be overwritten by the next setlocale call, so the name is copied
      // before any switch.
      const char* old = std::setlocale(LC_ALL, nullptr);
      m_oldC = old ? old : "C";
      m_cLocale = setInstalled() || setCompiled();
      // The locale takes ownership of the facet. Streams made from here on pick it up; existing
      // ones keep their own.
      std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
   }
   ~CommaLocale()
   {
      // The C library's locale is put back last, because global() with a named locale sets that
      // one too.
      std::locale::global(m_oldCpp);
      std::setlocale(LC_ALL, m_oldC.c_str());
      if (!m_scratch.empty()) {
         std::error_code ignored;
         // The error code form reports a failed removal without throwing, which a destructor must
         // not do.
         std::filesystem::remove_all(m_scratch, ignored);
      }
   }
   bool cLibraryToo() const { return m_cLocale; }

private:
   static bool setInstalled()
   {
      for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"}) {
         if (std::setlocale(LC_ALL, name) != nullptr) {
            return true;
         }
      }
      return false;
   }

   bool setCompiled()
   {
      if (!std::filesystem::exists("/usr/bin/localedef")) {
         return false;
      }
      // mkdtemp replaces the X's in place, so this has to be a writable array.
      char folder[] = "/tmp/qv_locale_XXXXXX";
      if (mkdtemp(folder) == nullptr) {
         return false;
      }
      // Stored before the compiler runs, so the destructor removes the folder even if a later step
      // fails.
      m_scratch = folder;
      const std::string command =
          "/usr/bin/localedef -i de_DE -f UTF-8 " + m_scratch + "/de_DE.UTF-8 >/dev/null 2>&1";
      if (std::system(command.c_str()) == -1) {
         return false;
      }
      // Needed only while setlocale looks the name up in the scratch folder.
      setenv("LOCPATH", m_scratch.c_str(), 1);
      const bool set = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
      unsetenv("LOCPATH");
      return set;
   }

   std::locale m_oldCpp;
   std::string m_oldC;
   std::string m_scratch;
   bool m_cLocale = false;
};

TEST(AttributeTableText, ExportAndImportIgnoreACommaLocale)
{
   const std::string expected = readFixture("attributetable_export.txt");
   CommaLocale comma;
   if (comma.cLibraryToo()) {
      char printed[16];
      std::snprintf(printed, sizeof(printed), "%.2f", 0.25);
      ASSERT_EQ(std::string(printed), "0,25") << "the C library should now print ','";
   }
   else {
      std::cout << "no ',' locale installed for the C library; checking C++ streams only\n";
   }
   {
      // Without this proof that the switch took effect, the checks below could pass under a '.'
      // locale and show nothing.
      std::ostringstream probe;
      probe << 0.25;
      ASSERT_EQ(probe.str(), "0,25") << "new streams should now print ','";
   }

   AttributeTable table = exportFixture();
   EXPECT_EQ(exportText(table, false), expected);

   AttributeTable target = importTarget();
   // A C conversion that followed the comma locale would stop at the point and give 0 and 1234.
   std::istringstream in("Ref\ta\tb\n1\t0.25\t1234.5\n");
   EXPECT_TRUE(target.importTable(in, false));
   EXPECT_EQ(cellOfA(target, 1), 0.25f);
   EXPECT_EQ(target.getValueByName(target.getRowIndex(1), "b"), 1234.5f);
}

} // namespace
