/*
 * Pins down the binary record of an AttributeTable, from version 150 to 440, byte by byte. A test
 * describes a record as a RecordLayout, buildRecord turns it into bytes without the table's own
 * writer, and the table's reader is then checked against the description. Other tests send a table
 * through writer and reader and compare the bytes. Damaged records must throw a pexception and
 * leave the table as it was.
 */
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/binaryio.h"
#include "maps/attributetable.h"

namespace {

// A table record described field by field, so that tests can build records
// of any version (and damaged ones) without going through the writer.
struct ColumnLayout
{
   std::string name;
   // The record stores both limits as floats but the total as a double.
   float min = -1.0f;
   float max = 0.0f;
   double total = 0.0;
   // The place of this column's value in each row, which does not depend on where the column is
   // listed.
   int32_t physicalIndex = 0;
   uint8_t hidden = 0;
   uint8_t locked = 0;
   ColourScaleParams params;
   std::string formula;
};

struct RowLayout
{
   int32_t key = 0;
   uint64_t layerMask = 1;
   // Ordered by physical index, not by the order of the columns.
   std::vector<float> values;
};

struct RecordLayout
{
   // Set bits are layers still to be given out, here bits 30 and 31, so two more layers can be
   // inserted.
   uint64_t freeLayerMask = 0xC0000000ull;
   uint64_t visibleLayerMask = 1;
   std::vector<std::pair<int64_t, std::string>> layers = {{1, "Everything"}};
   std::vector<ColumnLayout> columns;
   std::vector<RowLayout> rows;
   ColourScaleParams params;
   // A count left empty is written as the true number of items. A set one is written in its place
   // while the items stay the same, which makes a record that promises more than it holds.
   std::optional<uint32_t> layerCount, columnCount, rowCount;
   // Replaces the length of every column's formula, not of one only.
   std::optional<uint32_t> formulaLength;
};

// A string is a 32-bit length and then its bytes, without a terminator. A given length changes
// only the number; the text is still written in full.
void putString(std::ostream& out, const std::string& text, std::optional<uint32_t> length = {})
{
   binaryio::write<uint32_t>(out, length ? *length : static_cast<uint32_t>(text.size()));
   out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// These are 12 bytes, used both for each column and for the table as a whole.
void putParams(std::ostream& out, const ColourScaleParams& params)
{
   binaryio::write<float>(out, params.blue);
   binaryio::write<float>(out, params.red);
   binaryio::write<int32_t>(out, params.type);
}

std::string buildRecord(const RecordLayout& layout, int version)
{
   std::ostringstream out;
   // Layers, their masks and the layer mask of each row exist from version 410 on, so this test
   // and the one in the row loop must agree.
   if (version >= 410) {
      binaryio::write<uint64_t>(out, layout.freeLayerMask);
      binaryio::write<uint64_t>(out, layout.visibleLayerMask);
      binaryio::write<uint32_t>(out, layout.layerCount.value_or(static_cast<uint32_t>(layout.layers.size())));
      for (const auto& [key, name] : layout.layers) {
         binaryio::write<int64_t>(out, key);
         putString(out, name);
      }
   }
   binaryio::write<uint32_t>(out, layout.columnCount.value_or(static_cast<uint32_t>(layout.columns.size())));
   for (const ColumnLayout& c : layout.columns) {
      putString(out, c.name);
      binaryio::write<float>(out, c.min);
      binaryio::write<float>(out, c.max);
      // Fields were added in the middle of the column entry, so a reader that gets one version
      // limit wrong misreads everything after it.
      if (version >= 160) {
         binaryio::write<double>(out, c.total);
      }
      binaryio::write<int32_t>(out, c.physicalIndex);
      binaryio::write<uint8_t>(out, c.hidden);
      if (version >= 350) {
         binaryio::write<uint8_t>(out, c.locked);
      }
      if (version >= 210) {
         putParams(out, c.params);
      }
      if (version >= 300) {
         putString(out, c.formula, layout.formulaLength);
      }
      // Versions 350 to 369 have one more string here. The reader has to step over it, and its
      // text must not turn up in the table.
      if (version >= 350 && version <= 369) {
         putString(out, "stale");
      }
   }
   binaryio::write<uint32_t>(out, layout.rowCount.value_or(static_cast<uint32_t>(layout.rows.size())));
   for (const RowLayout& r : layout.rows) {
      binaryio::write<int32_t>(out, r.key);
      if (version >= 410) {
         binaryio::write<uint64_t>(out, r.layerMask);
      }
      // Each row repeats its number of values, which allows a damaged record to disagree with the
      // column count.
      binaryio::write<uint32_t>(out, static_cast<uint32_t>(r.values.size()));
      for (float v : r.values) {
         binaryio::write<float>(out, v);
      }
   }
   // The table's own display parameters close the record, so records before 230 end with the last
   // row.
   if (version >= 230) {
      putParams(out, layout.params);
   }
   return out.str();
}

std::string writeTable(AttributeTable& table, int version = 440)
{
   std::ostringstream out;
   // EXPECT is used here and in readTable because the ASSERT macros cannot be used in a function
   // that returns a value.
   EXPECT_TRUE(table.write(out, version));
   return out.str();
}

AttributeTable readTable(const std::string& bytes, int version = 440)
{
   AttributeTable table("read");
   std::istringstream in(bytes);
   EXPECT_TRUE(table.read(in, version));
   return table;
}

// Takes the stream and not the bytes, so that a test can pass in one that does not allow seeking.
void expectDamaged(AttributeTable& table, std::istream& in)
{
   try {
      table.read(in, 440);
      ADD_FAILURE() << "a damaged record must not read";
   }
   catch (const pexception& e) {
      // Another error code fails the test, and another exception type is not caught here at all.
      EXPECT_EQ(e.error_code(), 2);
   }
}

// Two columns listed out of name order ("area" before "Segment Length"),
// two rows with a missing value.
RecordLayout twoColumnRecord()
{
   RecordLayout layout;
   ColumnLayout area;
   area.name = "area";
   // The limits and the total agree with the rows below: 1.5 + 9 = 10.5 for area, and the single
   // value 2 for "Segment Length".
   area.min = 1.5f;
   area.max = 9.0f;
   area.total = 10.5;
   area.physicalIndex = 0;
   area.hidden = 1;
   area.locked = 1;
   // None of these are default values, so a field the reader passed over would show.
   area.params = ColourScaleParams{0.25f, 0.75f, 4};
   area.formula = "value('x')";
   ColumnLayout length;
   length.name = "Segment Length";
   length.min = 2.0f;
   length.max = 2.0f;
   length.total = 2.0;
   length.physicalIndex = 1;
   layout.columns = {area, length};
   // Values stand in physical order: the row with key 3 has area 1.5 and no "Segment Length",
   // which is stored as -1, and the row with key 8 has 9 and 2.
   layout.rows = {{3, 1, {1.5f, -1.0f}}, {8, 1, {9.0f, 2.0f}}};
   layout.params = ColourScaleParams{0.1f, 0.9f, 3};
   return layout;
}

TEST(AttributeTableBinary, EmptyTableIsTheSixtyTwoBytesOfTheLayout)
{
   AttributeTable table("map");
   // Numbers are stored with the low byte first. The 0x0A is the length of "Everything", and the
   // last line holds the display parameters: the floats 0 and 1 and the type 0.
   const unsigned char expected[] = {
       0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00,             // free layer mask
       0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,             // visible layer mask
       0x01, 0x00, 0x00, 0x00,                                     // one layer
       0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,             // its key
       0x0A, 0x00, 0x00, 0x00, 'E', 'v', 'e', 'r', 'y', 't', 'h', 'i', 'n', 'g',
       0x00, 0x00, 0x00, 0x00,                                     // no columns
       0x00, 0x00, 0x00, 0x00,                                     // no rows
       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00,
   };
   EXPECT_EQ(writeTable(table), std::string(reinterpret_cast<const char*>(expected), sizeof(expected)));
   EXPECT_EQ(sizeof(expected), 62u);
}

TEST(AttributeTableBinary, PopulatedTableSurvivesWriteReadWrite)
{
   AttributeTable table("map");
   for (int key : {5, 1, 9, 4}) {
      table.insertRow(key);
   }
   int conn = table.getOrInsertLockedColumn("Connectivity");
   table.insertColumn("Integration");
   table.insertColumn("Choice");
   // The index has to be looked up again, because columns are kept in name order and "Choice" has
   // since gone in before "Connectivity".
   conn = table.getColumnIndex("Connectivity");
   const int integ = table.getColumnIndex("Integration");
   const int choice = table.getColumnIndex("Choice");
   // A -1 is a missing value. 123456789 has no exact float and becomes 123456792, so the
   // comparisons below need the stored float back bit for bit.
   const float values[4][3] = {{1, 0.1f, -1}, {2, -1, 123456789.0f}, {3, 0.5f, 7}, {-1, 0.25f, 1e-7f}};
   for (int row = 0; row < 4; row++) {
      table.setValue(row, conn, values[row][0]);
      table.setValue(row, integ, values[row][1]);
      table.setValue(row, choice, values[row][2]);
   }
   table.getColumn(integ).formula = "value('Connectivity') / 2";
   table.setColourScaleParams(integ, ColourScaleParams{0.2f, 0.7f, 5});
   table.getColumn(choice).hidden = true;
   // Putting a column on display also gives the table that column's colour parameters, which the
   // check for a red of 0.7 relies on.
   table.setDisplayColumn(integ, false);
   table.selectRowByKey(1);
   table.selectRowByKey(9);
   // A new layer takes the lowest free bit and is added to the selected rows: keys 1 and 9 get
   // 0x40000000.
   ASSERT_TRUE(table.insertLayer("chosen"));
   table.setLayerVisible(0, true);
   // Without this, keys 1 and 9 would also join the layer "last", which is meant for key 4 alone.
   table.deselectAll();
   table.selectRowByKey(4);
   ASSERT_TRUE(table.insertLayer("last"));

   // The table is written, read and written again. Equal bytes show that the reader kept all that
   // the writer stores, and the checks after that show that each field landed in its own place.
   const std::string first = writeTable(table);
   for (int i = 0; i < table.getColumnCount(); i++) {
      EXPECT_FALSE(table.getColumn(i).updated) << "writing clears the updated flag";
   }
   AttributeTable copy = readTable(first);
   const std::string second = writeTable(copy);
   EXPECT_EQ(first, second);

   ASSERT_EQ(copy.getRowCount(), 4);
   ASSERT_EQ(copy.getColumnCount(), 3);
   ASSERT_EQ(copy.layers.size(), 3u);
   EXPECT_EQ(copy.layers.value(1), pstring("chosen"));
   // Both spare bits have been used up by the two inserted layers.
   EXPECT_EQ(copy.freeLayerMask, 0u);
   // Only the layer inserted last is visible, although layer 0 was made visible before it.
   EXPECT_EQ(copy.visibleLayerMask, 0x80000000ull);
   // Bit 0 is the layer every row belongs to, and bit 30 is "chosen".
   EXPECT_EQ(copy.getRow(copy.getRowIndex(1)).layerMask, 0x40000001ull);
   EXPECT_EQ(copy.getRow(copy.getRowIndex(4)).layerMask, 0x80000001ull);
   EXPECT_EQ(copy.getRow(copy.getRowIndex(5)).layerMask, 1ull);
   EXPECT_TRUE(copy.getColumn(copy.getColumnIndex("Connectivity")).locked);
   const AttributeColumn& readInteg = copy.getColumn(copy.getColumnIndex("Integration"));
   EXPECT_EQ(readInteg.formula, pstring("value('Connectivity') / 2"));
   EXPECT_EQ(readInteg.displayParams.type, 5);
   // As a double this is slightly more than 0.1, so a comparison with the literal 0.1 would fail.
   EXPECT_EQ(readInteg.min, static_cast<double>(0.1f)) << "the minimum goes through a float";
   EXPECT_FALSE(readInteg.updated);
   EXPECT_TRUE(copy.getColumn(copy.getColumnIndex("Choice")).hidden);
   EXPECT_EQ(copy.displayParams.red, 0.7f);
   // The display column and the selection are not part of the record, so the copy starts without
   // them although the source had Integration on display.
   EXPECT_EQ(copy.getDisplayColumn(), -2);
   EXPECT_EQ(copy.selectionCount, 0);
   for (int row = 0; row < copy.getRowCount(); row++) {
      EXPECT_FALSE(copy.getRow(row).selected);
      for (int col = 0; col < 3; col++) {
         EXPECT_EQ(copy.getValue(row, col), table.getValue(row, col));
      }
   }
}

TEST(AttributeTableBinary, WriterLaysOutFieldsAsTheRecordDescribes)
{
   const RecordLayout layout = twoColumnRecord();
   AttributeTable table = readTable(buildRecord(layout, 440));
   // The writer lists columns in name order, the reader's order.
   RecordLayout sorted = layout;
   // Capitals sort before small letters, so "Segment Length" comes first. Each column takes its
   // physical index along, and the row values need no change.
   std::swap(sorted.columns[0], sorted.columns[1]);
   EXPECT_EQ(writeTable(table), buildRecord(sorted, 440));
}

TEST(AttributeTableBinary, OlderVersionsReadTheFieldsTheyHave)
{
   struct Case {
      int version;
      bool hasTotal;
      bool hasColumnParams;
      bool hasTableParams;
      bool hasFormula;
      bool lockFromByte;
   };
   // The versions lie on both sides of the format's limits: 229 is the last without table
   // parameters, 340 has formulas but no lock byte, 350 and 360 carry the extra string, 370 no
   // longer does, and 400 still has no layers.
   const Case cases[] = {
       {150, false, false, false, false, false}, {229, true, true, false, false, false},
       {340, true, true, true, true, false},     {350, true, true, true, true, true},
       {360, true, true, true, true, true},      {370, true, true, true, true, true},
       {400, true, true, true, true, true},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.version);
      const RecordLayout layout = twoColumnRecord();
      AttributeTable table = readTable(buildRecord(layout, c.version), c.version);

      ASSERT_EQ(table.getColumnCount(), 2);
      EXPECT_EQ(table.getColumnName(0), pstring("Segment Length"));
      EXPECT_EQ(table.getColumnName(1), pstring("area"));
      const AttributeColumn& length = table.getColumn(0);
      const AttributeColumn& area = table.getColumn(1);
      EXPECT_EQ(area.min, 1.5);
      EXPECT_EQ(area.max, 9.0);
      // A field the version lacks must read as its default, not as leftover bytes.
      EXPECT_EQ(area.total, c.hasTotal ? 10.5 : 0.0);
      EXPECT_EQ(area.physicalIndex, 0);
      EXPECT_TRUE(area.hidden);
      EXPECT_EQ(area.displayParams.type, c.hasColumnParams ? 4 : 0);
      EXPECT_EQ(area.displayParams.red, c.hasColumnParams ? 0.75f : 1.0f);
      EXPECT_EQ(area.formula, pstring(c.hasFormula ? "value('x')" : ""));
      // Older files lock the map's own columns by name; later ones store it.
      EXPECT_EQ(length.locked, !c.lockFromByte);
      // The two columns change roles here: the lock byte is set for area only, while the lock by
      // name applies to "Segment Length" only.
      EXPECT_EQ(area.locked, c.lockFromByte);
      EXPECT_FALSE(area.updated);
      EXPECT_EQ(table.displayParams.type, c.hasTableParams ? 3 : 0);

      ASSERT_EQ(table.getRowCount(), 2);
      EXPECT_EQ(table.getRowKey(0), 3);
      // The column is listed second but has physical index 0, so its value is the first one in the
      // row.
      EXPECT_EQ(table.getValueByName(0, "area"), 1.5f);
      EXPECT_EQ(table.getValueByName(0, "Segment Length"), -1.0f);
      EXPECT_EQ(table.getValueByName(1, "Segment Length"), 2.0f);
      // None of these versions store layers, so the table has to supply the default layer and put
      // every row in it.
      ASSERT_EQ(table.layers.size(), 1u);
      EXPECT_EQ(table.layers.value(0), pstring("Everything"));
      EXPECT_EQ(table.visibleLayerMask, 1u);
      EXPECT_EQ(table.freeLayerMask, 0xC0000000ull);
      EXPECT_TRUE(table.isVisible(0) && table.isVisible(1));
   }
}

TEST(AttributeTableBinary, ReadingTakesLayersFromTheFileAndDropsRepeatedKeys)
{
   RecordLayout layout = twoColumnRecord();
   layout.freeLayerMask = 0xF0;
   layout.visibleLayerMask = 4;
   // Key 4 appears twice and the first name wins. The layers come back in key order, so
   // "Everything" is at 0 and "south" at 1.
   layout.layers = {{4, "south"}, {1, "Everything"}, {4, "again"}};
   layout.rows[1].layerMask = 5;
   AttributeTable table = readTable(buildRecord(layout, 420), 420);
   ASSERT_EQ(table.layers.size(), 2u);
   EXPECT_EQ(table.layers.key(0), 1);
   EXPECT_EQ(table.layers.value(1), pstring("south"));
   EXPECT_EQ(table.freeLayerMask, 0xF0u);
   // Row 0 has mask 1, and 1 & 4 is 0, so it is hidden. Row 1 has mask 5, and 5 & 4 is 4, so it
   // shows.
   EXPECT_FALSE(table.isVisible(0));
   EXPECT_TRUE(table.isVisible(1));
}

TEST(AttributeTableBinary, DamagedRecordsFailWithoutTouchingTheTable)
{
   struct Case {
      const char* what;
      // A plain function pointer is enough, because the lambdas below capture nothing.
      void (*damage)(RecordLayout&);
      size_t cut; // bytes dropped from the end
   };
   // With two columns the physical indexes must be 0 and 1, each used once, and each row must have
   // exactly two values. The last 12 bytes are the display parameters, so a cut of 1 damages only
   // those, while a cut of 14 also takes two bytes of the last row's last value.
   const Case cases[] = {
       {"repeated physical index", [](RecordLayout& s) { s.columns[1].physicalIndex = 0; }, 0},
       {"physical index past the columns", [](RecordLayout& s) { s.columns[1].physicalIndex = 2; }, 0},
       {"negative physical index", [](RecordLayout& s) { s.columns[0].physicalIndex = -1; }, 0},
       {"repeated column name", [](RecordLayout& s) { s.columns[1].name = "area"; }, 0},
       {"row with too few values", [](RecordLayout& s) { s.rows[1].values.pop_back(); }, 0},
       {"row with too many values", [](RecordLayout& s) { s.rows[0].values.push_back(1.0f); }, 0},
       {"repeated row key", [](RecordLayout& s) { s.rows[1].key = 3; }, 0},
       {"layer count past the stream", [](RecordLayout& s) { s.layerCount = 0x7FFFFFFF; }, 0},
       {"column count past the stream", [](RecordLayout& s) { s.columnCount = 0xFFFFFFFF; }, 0},
       {"row count past the stream", [](RecordLayout& s) { s.rowCount = 1000; }, 0},
       {"string length past the stream", [](RecordLayout& s) { s.formulaLength = 0x40000000; }, 0},
       {"truncated display parameters", [](RecordLayout&) {}, 1},
       {"truncated row", [](RecordLayout&) {}, 14},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      RecordLayout layout = twoColumnRecord();
      c.damage(layout);
      std::string bytes = buildRecord(layout, 440);
      bytes.resize(bytes.size() - c.cut);

      AttributeTable table("held");
      // The table holds a column and a row beforehand, so a reader that filled it step by step and
      // then failed would be noticed.
      table.insertColumn("kept");
      table.insertRow(77);
      std::istringstream in(bytes);
      expectDamaged(table, in);
      ASSERT_EQ(table.getColumnCount(), 1);
      EXPECT_EQ(table.getColumnName(0), pstring("kept"));
      ASSERT_EQ(table.getRowCount(), 1);
      EXPECT_EQ(table.getRowKey(0), 77);
      EXPECT_EQ(table.layers.size(), 1u);
   }
}

// A stream that cannot tell how much it holds, like a pipe.
class UnseekableBuffer : public std::stringbuf
{
public:
   explicit UnseekableBuffer(const std::string& bytes) : std::stringbuf(bytes) {}

protected:
   // A position of -1 is how a stream buffer reports that seeking failed. Reading still works
   // through the inherited buffer.
   pos_type seekoff(off_type, std::ios_base::seekdir, std::ios_base::openmode) override { return pos_type(-1); }
   pos_type seekpos(pos_type, std::ios_base::openmode) override { return pos_type(-1); }
};

TEST(AttributeTableBinary, HugeCountsOnAnUnseekableStreamFailAtTheEnd)
{
   // With no way to ask how much is left, the reader must go on until the data ends. One that
   // first made room for 0xFFFFFFFF items would ask for gigabytes.
   const std::vector<void (*)(RecordLayout&)> damages = {
       [](RecordLayout& s) { s.columnCount = 0xFFFFFFFF; },
       [](RecordLayout& s) { s.rowCount = 0xFFFFFFFF; },
       [](RecordLayout& s) { s.layerCount = 0xFFFFFFFF; },
   };
   for (auto damage : damages) {
      RecordLayout layout = twoColumnRecord();
      damage(layout);
      UnseekableBuffer buffer(buildRecord(layout, 440));
      std::istream in(&buffer);
      AttributeTable table("map");
      expectDamaged(table, in);
      EXPECT_EQ(table.getColumnCount(), 0);
   }
}

TEST(AttributeTableBinary, ValuesThatAreNotFiniteReadAsNoValue)
{
   RecordLayout layout = twoColumnRecord();
   // The first index is the row and the second the physical column, so this is area for key 3, and
   // the infinity goes to "Segment Length" for key 8.
   layout.rows[0].values[0] = std::numeric_limits<float>::quiet_NaN();
   layout.rows[1].values[1] = std::numeric_limits<float>::infinity();
   layout.columns[0].min = std::numeric_limits<float>::quiet_NaN();
   AttributeTable table = readTable(buildRecord(layout, 440));
   EXPECT_EQ(table.getValueByName(0, "area"), -1.0f);
   EXPECT_EQ(table.getValueByName(1, "Segment Length"), -1.0f);
   // The same rule holds for the limits in the column entry, not just for row values.
   EXPECT_EQ(table.getColumn(table.getColumnIndex("area")).min, -1.0);
}

} // namespace
