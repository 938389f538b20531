#pragma once

#include <cmath>
#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

#include "foundation/pairs.h"
#include "foundation/pcompactvec.h"
#include "foundation/pmemvec.h"
#include "foundation/prefvec.h"
#include "foundation/pstring.h"
#include "maps/vemoobj.h"

// How a displayed column is coloured: the thresholds are fractions of the
// normalised display range, the scale type picks the colour table.
struct ColourScaleParams
{
   float blue = 0.0f;
   float red = 1.0f;
   int32_t type = 0;
};

// What a cell holds when it holds no value, and the value kept for one
// given: a value that is not finite has no meaning as a measure, so it is
// kept as no value and never reaches the statistics or the display order.
namespace attributevalue {
constexpr float none = -1.0f;
inline float storable(float value)
{
   return std::isfinite(value) ? value : none;
}

// Widens running statistics by one value that is present; with
// maxFromNone the maximum is taken from the first value as well.
inline void widen(double v, double& min, double& max, double& total, bool maxFromNone)
{
   if (min == -1.0 || min > v) {
      min = v;
   }
   if ((maxFromNone && max == -1.0) || max < v) {
      max = v;
   }
   total += v;
}
} // namespace attributevalue

// One measure of an attribute table. Its values live in every row at
// `physicalIndex`, which never follows the name order of the columns.
class AttributeColumn
{
public:
   pstring name;
   // Set whenever the table stores a value in the column; cleared when the
   // column is read from or written to a graph file.
   bool updated = false;
   int32_t physicalIndex = -1;
   // Over the rows that have a value; a minimum of -1 means none taken yet.
   double min = -1.0;
   double max = 0.0;
   double total = 0.0;
   // Over the rows of the visible layers; only the display index sets them.
   double visibleMin = -1.0;
   double visibleMax = 0.0;
   double visibleTotal = 0.0;
   bool hidden = false;
   // Maintained by its own map: the user may not edit its values or name.
   bool locked = false;
   ColourScaleParams displayParams;
   // The formula that last replaced the column's contents; never run here.
   pstring formula;

   explicit AttributeColumn(const pstring& name_ = pstring(), int32_t physicalIndex_ = -1)
       : name(name_), physicalIndex(physicalIndex_)
   {
   }

   void resetStats()
   {
      min = -1.0;
      max = 0.0;
      total = 0.0;
   }

   // Moves the all-rows statistics from an old cell value to a new one; the
   // minimum and maximum only ever widen.
   void updateStats(float oldValue, float newValue);
   // Widens the all-rows statistics by a value that is present.
   void addToStats(double v) { attributevalue::widen(v, min, max, total, false); }

   // Columns are ordered and found by name alone.
   friend bool operator==(const AttributeColumn& a, const AttributeColumn& b) { return a.name == b.name; }
   friend bool operator!=(const AttributeColumn& a, const AttributeColumn& b) { return !(a.name == b.name); }
   friend bool operator<(const AttributeColumn& a, const AttributeColumn& b) { return a.name < b.name; }
   friend bool operator>(const AttributeColumn& a, const AttributeColumn& b) { return a.name > b.name; }
};

// One row of an attribute table: its values by physical column index, -1
// meaning no value. A table may hold a row per shape of a city, so the
// values sit in one compact block (none in a table without columns).
class AttributeRow : public pcompactvec<float>
{
public:
   // The normalised value and the position in the display index, written by
   // the display index rebuild.
   double displayValue = -1.0;
   uint64_t layerMask = 1;
   // The rank and the flag share one word.
   int32_t displayRank = -1;
   bool selected = false;

   AttributeRow() = default;
   AttributeRow(const AttributeRow&) = default;
   AttributeRow& operator=(const AttributeRow&) = default;
   ~AttributeRow() = default;

   // n values, all -1.
   void initValues(size_t n);
};

class AttributeTable;

// The display index: (value, row index) pairs in ascending order of value.
class AttributeIndex : public pvector<ValuePair>
{
public:
   // The column the index was built for, -1 the reference column.
   int32_t column = -1;

   AttributeIndex() = default;
   AttributeIndex(const AttributeIndex&) = default;
   AttributeIndex& operator=(const AttributeIndex&) = default;
   ~AttributeIndex() override = default;

   void clear_and_free() override;

   // Rebuilds the index over every row for `column`, refreshing the column's
   // statistics; with setDisplayInfo the pairs hold normalised values and
   // each row learns its display value and rank. Returns the number of
   // values in visible layers. O(n log n) in the rows.
   int makeIndex(AttributeTable& table, int column, bool setDisplayInfo);
};

// The table every map carries: float columns keyed by reference number, with
// statistics, layers, selection and a display index. Column indices are
// positions in name order (-1 the reference column, -2 none); row indices are
// positions in key order. Indices are the caller's to keep valid.
class AttributeTable
{
public:
   pqmap<int, AttributeRow> rows;
   pstring name;
   pqvector<AttributeColumn> columns;
   ColourScaleParams refColumnParams;
   uint64_t freeLayerMask = 0xC0000000ull;
   pqmap<long long, pstring> layers;
   uint64_t visibleLayerMask = 1;
   int32_t visibleValueCount = 0;
   pstring refColumnName = "Ref Number";
   int32_t selectionCount = 0;
   double selectionTotal = 0.0;
   int32_t displayColumn = -2;
   AttributeIndex displayIndex;
   ColourScaleParams displayParams;
   // The rows' marks, the formula language's scratch values, by row key: a
   // formula marks a few rows while it runs, so the rows do not each carry
   // one. Never stored in files.
   std::map<int, VemoObj> marks;

   explicit AttributeTable(const pstring& name = pstring());
   // A copy's rows own their values; the rows are let go before the storage
   // lent to them.
   AttributeTable(const AttributeTable& other) = default;
   AttributeTable& operator=(const AttributeTable& other) = default;
   ~AttributeTable() { rows.clear_and_free(); }

   // Rows and columns.
   int getRowCount() const { return static_cast<int>(rows.size()); }
   int getColumnCount() const { return static_cast<int>(columns.size()); }
   int getRowKey(int row) const;
   int getRowIndex(int key);
   int insertRow(int key);
   int getColumnIndex(const pstring& name);
   pstring getColumnName(int column) const;
   bool isValidColumn(const pstring& name);
   int insertColumn(const pstring& name);
   // insertColumn for every name in turn, with the same columns, places,
   // values and statistics, but every row grows once for them all: an
   // analysis that makes many columns calls it and finds their indices
   // afterwards. When rows cannot grow, pexception 1 with the bytes and no
   // column is added (those present may already be emptied).
   void insertColumns(const std::vector<pstring>& names);
   int getOrInsertColumn(const pstring& name);
   int getOrInsertLockedColumn(const pstring& name);
   void removeColumn(int column);
   int renameColumn(int column, const pstring& newName);
   // Empties the table of every row and column; nothing is displayed and
   // nothing selected afterwards. Layers stay.
   void clearRowsAndColumns();

   AttributeRow& getRow(int row) { return rows.value(row); }
   // A row's mark: none until one is set; setting none forgets it.
   const VemoObj& getMark(int row) const;
   void setMark(int row, const VemoObj& mark);
   // Removes the row of the key with its mark; an absent key changes nothing.
   void removeRowByKey(int key);
   const AttributeRow& getRow(int row) const { return rows.value(row); }
   AttributeColumn& getColumn(int column) { return columns[column]; }
   const AttributeColumn& getColumn(int column) const { return columns[column]; }

   // Cells. Values that are not finite are stored as -1 (no value).
   float getValue(int row, int column) const;
   float getValueByName(int row, const pstring& name);
   float getNormValue(int row, int column) const;
   // Inline: analyses write every row's values through it.
   void setValue(int row, int column, float value)
   {
      value = attributevalue::storable(value);
      AttributeColumn& col = columns[column];
      rows.value(row)[col.physicalIndex] = value;
      col.updated = true;
      if (value != attributevalue::none) {
         col.addToStats(value);
      }
   }
   void changeValue(int row, int column, float value);
   // The named column's index, or -1 (and no change) when there is none.
   int incrValue(int row, const pstring& name, float amount);

   // Display.
   void setDisplayColumn(int column, bool force = false);
   int getDisplayColumn() const { return displayColumn; }
   void setColourScaleParams(int column, const ColourScaleParams& params);
   void setColourScaleParamsAll(const ColourScaleParams& params);
   // The RGB colour of a row: pale yellow when selected, else its display
   // value under the current display parameters (black for an unknown scale).
   uint32_t getDisplayColour(int row) const;

   // Selection and layers.
   bool isVisible(int row) const { return (getRow(row).layerMask & visibleLayerMask) != 0; }
   void deselectAll();
   bool selectRowByIndex(int row);
   bool selectRowByKey(int key);
   bool insertLayer(const pstring& name);
   void setLayerVisible(int layerIndex, bool show);

   // Binary form. Writing clears the columns' updated flags and answers
   // whether the stream took it all; a damaged record throws pexception 2
   // from read and leaves the table as it was.
   bool write(std::ostream& stream, int version);
   bool read(std::istream& stream, int version);

   // Tab-separated text form: export writes the rows of the visible layers;
   // import fills existing rows, stopping with false at the first bad line
   // and keeping the lines before it.
   bool exportTable(std::ostream& stream, bool updatedOnly) const;
   bool outputHeader(std::ostream& stream, char delimiter, bool updatedOnly) const;
   bool outputRow(int row, std::ostream& stream, char delimiter, bool updatedOnly) const;
   bool importTable(std::istream& stream, bool merge);

private:
   // One block of storage lent to every row's values, side by side in row
   // order with room for more columns, so that a new column or a pass of
   // writes walks memory in order rather than one small block per row. It
   // is declared after the rows so that an assignment replaces the rows
   // before it lets the block go.
   class LentValues
   {
   public:
      LentValues() = default;
      LentValues(const LentValues&) {}
      LentValues& operator=(const LentValues&)
      {
         m_block.reset();
         return *this;
      }
      ~LentValues() = default;

      // Moves every row's values into a new block with room for `places`
      // values per row, then frees the block they were in. pexception 1
      // with the bytes when the block cannot be had; the rows stay as
      // they were.
      void gather(pqmap<int, AttributeRow>& rows, size_t places);
      void release() { m_block.reset(); }

   private:
      std::unique_ptr<unsigned char[]> m_block;
   };

   void rebuildDisplayIndex();
   void followDisplayedColumn(int removed, int inserted);

   LentValues m_lentValues;
};
