/*
 * Keeps a table of float values, with rows sorted by key and columns sorted by name, and derives
 * from it the order, scale and selection that the display uses. A column's index is its sorted
 * place, while its physicalIndex is the place of its values in every row, so adding, removing and
 * renaming columns must keep the two in step. In place of a column index, -1 means the row keys
 * and -2 means that nothing is displayed. Writing a value adjusts the column's running statistics,
 * but display values and ranks stay as they were until rebuildDisplayIndex has makeIndex recompute
 * and sort everything.
 */
#include "maps/attributetable.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/parallelfor.h"

namespace {

constexpr float NO_VALUE = attributevalue::none;
using attributevalue::storable;

// key / last key for the reference column; a last key of 0 gives no scale,
// so every row sits in the middle.
double refDisplayValue(int key, int lastKey)
{
   if (lastKey == 0) {
      return 0.5;
   }
   return static_cast<double>(key) / static_cast<double>(lastKey);
}

} // namespace

// The old value leaves total here, but min and max are not narrowed, since that would need a look
// at every row. They can stay wider than the values left until makeIndex computes them afresh.
void AttributeColumn::updateStats(float oldValue, float newValue)
{
   updated = true;
   if (oldValue != NO_VALUE) {
      total -= oldValue;
   }
   if (newValue == NO_VALUE) {
      return;
   }
   addToStats(newValue);
}

void AttributeRow::initValues(size_t n)
{
   fill(NO_VALUE, n);
}

void AttributeIndex::clear_and_free()
{
   pvector<ValuePair>::clear_and_free();
   column = -1;
}

// Works in two passes around a sort: the first gathers statistics and sort values, the second
// replaces each sort value with the one callers read. Hidden rows are indexed too; the result
// counts the visible rows, for a real column just those that have a value.
int AttributeIndex::makeIndex(AttributeTable& table, int column_, bool setDisplayInfo)
{
   clear_and_free();
   const size_t n = table.rows.size();
   resize(n);
   column = column_;

   // Rows are kept in key order, so the last row holds the greatest key.
   const int lastKey = n > 0 ? table.rows.key(n - 1) : 0;
   double min = -1.0, max = -1.0, total = 0.0;
   double visMin = -1.0, visMax = -1.0, visTotal = 0.0;
   int visibleCount = 0;

   for (size_t i = 0; i < n; i++) {
      ValuePair& pair = (*this)[i];
      pair.index = static_cast<int>(i);
      const AttributeRow& row = table.rows.value(i);
      // A row is visible when it shares at least one layer bit with the table's mask: layers 6 and
      // mask 4 match, layers 2 and mask 4 do not.
      const bool visible = (row.layerMask & table.visibleLayerMask) != 0;
      if (column_ >= 0) {
         float stored = row[table.columns[column_].physicalIndex];
         // Infinities and NaN count as missing. One of them would spoil the total, and a NaN would
         // also break the ordering that std::sort relies on.
         double v = std::isfinite(stored) ? stored : NO_VALUE;
         if (v != -1.0) {
            attributevalue::widen(v, min, max, total, true);
            if (visible) {
               visibleCount++;
               attributevalue::widen(v, visMin, visMax, visTotal, true);
            }
         }
         // A tiny offset in row order keeps equal values apart.
         pair.value = v + max * 1e-9 * static_cast<double>(i) / static_cast<double>(n);
      }
      else {
         if (visible) {
            visibleCount++;
         }
         pair.value = refDisplayValue(table.rows.key(i), lastKey);
      }
   }

   // The statistics must be stored before the second pass, because getNormValue scales by the
   // column's min and max.
   if (column_ >= 0) {
      AttributeColumn& col = table.columns[column_];
      col.min = min;
      col.max = max;
      col.total = total;
      col.visibleMin = visMin;
      col.visibleMax = visMax;
      col.visibleTotal = visTotal;
   }

   if (n > 0) {
      ValuePair* first = &(*this)[0];
      // Falling back to the row index makes the order complete, so the result does not depend on
      // how std::sort treats equal elements.
      std::sort(first, first + n, [](const ValuePair& a, const ValuePair& b) {
         if (a.value != b.value) {
            return a.value < b.value;
         }
         return a.index < b.index;
      });
   }

   for (size_t j = 0; j < n; j++) {
      ValuePair& pair = (*this)[j];
      AttributeRow& row = table.rows.value(pair.index);
      // For the display, the pair and its row both get the value scaled by the column's range, and
      // the row learns its place in the order.
      if (setDisplayInfo) {
         double value = column_ >= 0 ? static_cast<double>(table.getNormValue(pair.index, column_))
                                     : refDisplayValue(table.rows.key(pair.index), lastKey);
         pair.value = value;
         row.displayValue = value;
         row.displayRank = static_cast<int32_t>(j);
         if (row.selected && value != -1.0) {
            table.selectionTotal += value;
         }
      }
      else {
         // Without display info the pairs carry plain values or keys, and the rows are left
         // untouched, so an index can be made for another column without disturbing the display.
         pair.value = column_ >= 0 ? static_cast<double>(table.getValue(pair.index, column_))
                                   : static_cast<double>(table.rows.key(pair.index));
      }
   }
   return visibleCount;
}

// Layer key 1, the lowest bit, belongs to the layer that stands for all rows; insertLayer hands
// out the bits above it.
AttributeTable::AttributeTable(const pstring& name_) : name(name_)
{
   layers.insert_sorted(1, pstring("Everything"), 0);
}

int AttributeTable::getRowKey(int row) const
{
   return rows.key(row);
}

int AttributeTable::getRowIndex(int key)
{
   return static_cast<int>(rows.find_index(key));
}

// A new row starts with one missing value per column, so that every physicalIndex is valid in it.
// Rows with greater keys move up by one, so row indices held from before may no longer fit.
int AttributeTable::insertRow(int key)
{
   int index = static_cast<int>(rows.insert_sorted(key, AttributeRow(), 0));
   if (index == -1) {
      return -1;
   }
   rows.value(index).initValues(columns.size());
   return index;
}

int AttributeTable::getColumnIndex(const pstring& name_)
{
   return static_cast<int>(columns.find_index(AttributeColumn(name_)));
}

pstring AttributeTable::getColumnName(int column) const
{
   if (column == -1) {
      return refColumnName;
   }
   return columns[column].name;
}

bool AttributeTable::isValidColumn(const pstring& name_)
{
   return name_ == refColumnName || getColumnIndex(name_) != -1;
}

// The index is looked up after the insertion. A name already present is emptied rather than
// duplicated, and its column keeps its index.
int AttributeTable::insertColumn(const pstring& name_)
{
   insertColumns(std::vector<pstring>{name_});
   return getColumnIndex(name_);
}

// Column entries are made first, then every row grows by the number of new columns, and last the
// existing columns that were named again are emptied. A new entry has physicalIndex -1 until its
// places in the rows exist.
void AttributeTable::insertColumns(const std::vector<pstring>& names)
{
   std::vector<int32_t> emptied;
   std::vector<int> added;
   for (const pstring& name_ : names) {
      const int index = getColumnIndex(name_);
      if (index != -1) {
         AttributeColumn& col = columns[index];
         col.resetStats();
         col.visibleMin = -1.0;
         col.visibleMax = 0.0;
         col.visibleTotal = 0.0;
         // A column added by this call has no place yet and no values.
         if (col.physicalIndex >= 0) {
            emptied.push_back(col.physicalIndex);
         }
         continue;
      }
      const int inserted = static_cast<int>(columns.insert_sorted(AttributeColumn(name_, -1), 0));
      // Sorted insertion shifts later columns, including ones added moments ago. With columns A
      // and C, adding D gives index 2; adding B at index 1 then moves D to 3, so added becomes 3,
      // 1.
      for (int& a : added) {
         if (a >= inserted) {
            a++;
         }
      }
      added.push_back(inserted);
      followDisplayedColumn(-1, inserted);
   }
   const size_t count = rows.size();
   if (!added.empty()) {
      const size_t width = columns.size();
      for (size_t i = 0; i < count; i++) {
         AttributeRow& row = rows.value(i);
         if (row.size() + added.size() > row.capacity()) {
            // Every row grows at once, doubling as one row alone would, so
            // that the columns an analysis adds one after another rarely
            // move the values.
            const size_t places = std::max<size_t>({2 * row.capacity(), width, 4});
            // The first row without room makes gather move all rows at once, so the rows after it
            // find room already. A capacity of 4 with 5 columns gives max(8, 5, 4) = 8 places.
            try {
               m_lentValues.gather(rows, places);
            } catch (...) {
               // Rows before i have already received their new values, so these are popped again
               // to keep row length and column count equal. Row i and those after it have received
               // none.
               for (size_t j = 0; j < i; j++) {
                  for (size_t k = 0; k < added.size(); k++) {
                     rows.value(j).pop_back();
                  }
               }
               std::vector<int> positions = added;
               // Removing from the highest position down keeps the positions still to be removed
               // valid.
               std::sort(positions.rbegin(), positions.rend());
               for (int position : positions) {
                  columns.remove_at(static_cast<size_t>(position));
                  followDisplayedColumn(position, -1);
               }
               throw;
            }
         }
         for (size_t k = 0; k < added.size(); k++) {
            row.push_back(NO_VALUE);
         }
      }
      // Physical places in the order the names came, as one insertion
      // after another gives them.
      for (size_t k = 0; k < added.size(); k++) {
         // With A and C at places 0 and 1, adding D and then B makes the width 4, so D gets place
         // 2 and B gets place 3, although B sorts before D.
         columns[added[k]].physicalIndex = static_cast<int32_t>(width - added.size() + k);
      }
   }
   if (!emptied.empty()) {
      // The rows lie apart in memory, a wait each: emptied by blocks on
      // the threads (a small table's on this thread alone), each row by
      // one of them.
      parallelForBlocks(count, rowsPerParallelBlock, [&](size_t first, size_t end) {
         for (size_t i = first; i < end; i++) {
            AttributeRow& row = rows.value(i);
            for (int32_t physical : emptied) {
               row[static_cast<size_t>(physical)] = NO_VALUE;
            }
         }
      });
   }
}

// Moves the values of all rows into one block, row i starting at i * stride: with a stride of 64
// bytes, rows 0, 1 and 2 start at 0, 64 and 128.
void AttributeTable::LentValues::gather(pqmap<int, AttributeRow>& rows, size_t places)
{
   const size_t count = rows.size();
   const size_t stride = AttributeRow::lentBytes(places);
   const uint64_t bytes = static_cast<uint64_t>(count) * stride;
   std::unique_ptr<unsigned char[]> block;
   // The block is obtained before any row moves, so when memory runs out the rows still hold their
   // values where they were. The exception carries the number of bytes asked for.
   try {
      block.reset(new unsigned char[static_cast<size_t>(bytes)]);
   } catch (const std::bad_alloc&) {
      throw pexception(pexception::MEMORY_ALLOCATION, bytes);
   }
   for (size_t i = 0; i < count; i++) {
      rows.value(i).moveToLent(block.get() + i * stride, places);
   }
   // The previous block is freed by this assignment, so it has to come after the loop: until then
   // rows may still have their values in it.
   m_block = std::move(block);
}

// Keeps the display naming the same column when the column at `removed`
// (-1: none) leaves and a column enters at `inserted` (-1: none); a column
// that leaves and comes back, as a rename does, is followed to its new place.
// The display index and the rows' display values still belong to it.
void AttributeTable::followDisplayedColumn(int removed, int inserted)
{
   // Negative numbers name no real column and stay. Otherwise the removal is applied before the
   // insertion, as in the column list itself: if column 1 leaves and re-enters at 2, a displayed
   // column 3 first becomes 2, then 3 again.
   auto follow = [&](int32_t& column) {
      if (column < 0) {
         return;
      }
      if (removed != -1 && column == removed) {
         column = inserted;
         return;
      }
      if (removed != -1 && column > removed) {
         column--;
      }
      if (inserted != -1 && column >= inserted) {
         column++;
      }
   };
   follow(displayColumn);
   follow(displayIndex.column);
}

// Unlike insertColumn, this keeps the values of a column that already exists.
int AttributeTable::getOrInsertColumn(const pstring& name_)
{
   int index = getColumnIndex(name_);
   return index != -1 ? index : insertColumn(name_);
}

int AttributeTable::getOrInsertLockedColumn(const pstring& name_)
{
   int index = getColumnIndex(name_);
   if (index != -1) {
      return index;
   }
   // Only a newly made column is locked here; an existing one was returned above with its lock as
   // it stood.
   index = insertColumn(name_);
   columns[index].locked = true;
   return index;
}

void AttributeTable::removeColumn(int column)
{
   // Read before the entry is removed, since both the rows and the renumbering below need it.
   const int32_t physical = columns[column].physicalIndex;
   for (size_t i = 0; i < rows.size(); i++) {
      rows.value(i).remove_at(static_cast<size_t>(physical));
   }
   columns.remove_at(static_cast<size_t>(column));
   for (size_t i = 0; i < columns.size(); i++) {
      // Closes the gap left in the rows: when place 1 of 0, 1, 2 goes, the column at place 2 must
      // now read place 1.
      if (columns[i].physicalIndex > physical) {
         columns[i].physicalIndex--;
      }
   }
   // The displayed column must keep naming a column: a later one moves down
   // with its index, the removed one gives way to the column before it.
   if (displayColumn > column) {
      displayColumn--;
      if (displayIndex.column > column) {
         displayIndex.column--;
      }
   }
   else if (displayColumn == column) {
      // Removing column 0 while it is displayed leads to -1, so the display falls back to the row
      // keys.
      setDisplayColumn(column - 1, true);
   }
   if (displayColumn >= static_cast<int>(columns.size())) {
      setDisplayColumn(static_cast<int>(columns.size()) - 1, true);
   }
}

// A name held by another column is refused with -1, and a column's own name changes nothing.
// Otherwise the entry is taken out and inserted again, as columns are sorted by name. Its
// physicalIndex travels with it, so no row is touched, but the indices of other columns can shift.
int AttributeTable::renameColumn(int column, const pstring& newName)
{
   int existing = getColumnIndex(newName);
   if (existing != -1) {
      return existing == column ? column : -1;
   }
   AttributeColumn renamed = columns[column];
   columns.remove_at(static_cast<size_t>(column));
   renamed.name = newName;
   int index = static_cast<int>(columns.insert_sorted(renamed, 0));
   followDisplayedColumn(column, index);
   return index;
}

float AttributeTable::getValue(int row, int column) const
{
   if (column == -1) {
      return static_cast<float>(rows.key(row));
   }
   return rows.value(row)[columns[column].physicalIndex];
}

float AttributeTable::getValueByName(int row, const pstring& name_)
{
   return getValue(row, getColumnIndex(name_));
}

float AttributeTable::getNormValue(int row, int column) const
{
   if (column == -1) {
      return static_cast<float>(refDisplayValue(rows.key(row), rows.key(rows.size() - 1)));
   }
   const AttributeColumn& col = columns[column];
   // Without a range there is nothing to divide by, so every row is put in the middle of the
   // scale.
   if (col.min == col.max) {
      return 0.5f;
   }
   float value = rows.value(row)[col.physicalIndex];
   if (value == NO_VALUE || !std::isfinite(value)) {
      return NO_VALUE;
   }
   // With min 10 and max 30, a value of 15 gives (15 - 10) / (30 - 10) = 0.25.
   return static_cast<float>((static_cast<double>(value) - col.min) / (col.max - col.min));
}

void AttributeTable::changeValue(int row, int column, float value)
{
   value = storable(value);
   AttributeColumn& col = columns[column];
   float& cell = rows.value(row)[col.physicalIndex];
   // The statistics come first because they need the old value, which the next line overwrites.
   col.updateStats(cell, value);
   cell = value;
}

int AttributeTable::incrValue(int row, const pstring& name_, float amount)
{
   int column = getColumnIndex(name_);
   if (column == -1) {
      return -1;
   }
   AttributeColumn& col = columns[column];
   float& cell = rows.value(row)[col.physicalIndex];
   float updatedValue = storable(cell == NO_VALUE ? amount : cell + amount);
   // The old value is worked back from the new one. A cell of 3 raised by 2 passes 3 and 5; a
   // missing cell raised by 2 passes 0 and 2, so nothing is taken off the total for it.
   col.updateStats(updatedValue == NO_VALUE ? cell : updatedValue - amount, updatedValue);
   cell = updatedValue;
   return column;
}

// Marks are stored by row key, so they stay with their row when indices shift. A row without one
// yields a shared empty mark; a reference to a stored mark ends when that mark is erased.
const VemoObj& AttributeTable::getMark(int row) const
{
   static const VemoObj none;
   auto found = marks.find(rows.key(static_cast<size_t>(row)));
   return found == marks.end() ? none : found->second;
}

void AttributeTable::setMark(int row, const VemoObj& mark)
{
   const int key = rows.key(static_cast<size_t>(row));
   // An empty mark is stored as no entry at all, which getMark reads back as the empty one.
   if (mark.type == VemoObj::NONE) {
      marks.erase(key);
   } else {
      marks[key] = mark;
   }
}

void AttributeTable::removeRowByKey(int key)
{
   rows.remove_key(key);
   // Otherwise a row added later under the same key would inherit the mark.
   marks.erase(key);
}

void AttributeTable::clearRowsAndColumns()
{
   // Rows must go before the lent block is released, because their values may lie in it. Layers
   // and their masks are kept.
   rows.clear_and_free();
   m_lentValues.release();
   marks.clear();
   columns.clear_and_free();
   displayIndex.clear_and_free();
   displayColumn = -2;
   visibleValueCount = 0;
   selectionCount = 0;
   selectionTotal = 0.0;
}

// Needs a displayColumn of -1 or a real column, so callers rule out -2 first. The selection total
// is zeroed because makeIndex adds to it row by row.
void AttributeTable::rebuildDisplayIndex()
{
   selectionTotal = 0.0;
   visibleValueCount = displayIndex.makeIndex(*this, displayColumn, true);
   displayParams = displayColumn == -1 ? refColumnParams : columns[displayColumn].displayParams;
}

// Pass force when the same column stays displayed but its order or values may have changed.
// Setting -2 leaves the old index in place, unused by the display.
void AttributeTable::setDisplayColumn(int column, bool force)
{
   if (column == displayColumn && !force) {
      return;
   }
   displayColumn = column;
   if (column != -2) {
      rebuildDisplayIndex();
   }
}

void AttributeTable::setColourScaleParams(int column, const ColourScaleParams& params)
{
   if (column == -2) {
      return;
   }
   if (column == -1) {
      refColumnParams = params;
   }
   else {
      columns[column].displayParams = params;
   }
   // displayParams is a copy of the displayed column's parameters, so it has to follow them.
   if (column == displayColumn) {
      displayParams = params;
   }
}

void AttributeTable::setColourScaleParamsAll(const ColourScaleParams& params)
{
   refColumnParams = params;
   for (size_t i = 0; i < columns.size(); i++) {
      columns[i].displayParams = params;
   }
   displayParams = params;
}

void AttributeTable::deselectAll()
{
   selectionCount = 0;
   selectionTotal = 0.0;
   for (size_t i = 0; i < rows.size(); i++) {
      rows.value(i).selected = false;
   }
}

bool AttributeTable::selectRowByIndex(int row)
{
   if (row < 0 || static_cast<size_t>(row) >= rows.size()) {
      return false;
   }
   AttributeRow& r = rows.value(row);
   // Refusing a row that is already selected keeps it from being counted twice.
   if (r.selected || !isVisible(row)) {
      return false;
   }
   r.selected = true;
   selectionCount++;
   if (displayColumn != -2) {
      float value = getValue(row, displayColumn);
      if (value != NO_VALUE && std::isfinite(value)) {
         selectionTotal += value;
      }
   }
   return true;
}

bool AttributeTable::selectRowByKey(int key)
{
   return selectRowByIndex(getRowIndex(key));
}

// Takes the lowest free bit from 1 to 63, so bit 3 gives key 8, and fails when none is left. The
// new layer receives the rows that are both selected and visible, and then becomes the only one
// shown.
bool AttributeTable::insertLayer(const pstring& layerName)
{
   int bit = -1;
   for (int i = 1; i < 64; i++) {
      if ((freeLayerMask >> i) & 1u) {
         bit = i;
         break;
      }
   }
   if (bit == -1) {
      return false;
   }
   const uint64_t key = uint64_t(1) << bit;
   freeLayerMask &= ~key;
   layers.insert_sorted(static_cast<long long>(key), layerName, 0);
   for (size_t i = 0; i < rows.size(); i++) {
      AttributeRow& row = rows.value(i);
      // Tested against the mask as it was before the new layer is shown, so this loop must run
      // before visibleLayerMask changes.
      if (row.selected && (row.layerMask & visibleLayerMask) != 0) {
         row.layerMask |= key;
      }
   }
   if (key != visibleLayerMask) {
      visibleLayerMask = key;
      if (displayColumn != -2) {
         rebuildDisplayIndex();
      }
   }
   return true;
}

// The layer with key 1 excludes the others: showing it sets the mask to 1, and showing another
// clears that bit. From mask 1, showing key 4 gives 4, showing key 2 then gives 6, and hiding 4
// leaves 2. Hiding the last shown layer gives 0, with no row visible.
void AttributeTable::setLayerVisible(int layerIndex, bool show)
{
   if (layerIndex < 0 || static_cast<size_t>(layerIndex) >= layers.size()) {
      return;
   }
   const uint64_t key = static_cast<uint64_t>(layers.key(layerIndex));
   const uint64_t mask = visibleLayerMask;
   const bool shown = (key & mask) != 0;
   uint64_t newMask = mask;
   if (key == 1) {
      if (show && !shown) {
         newMask = 1;
      }
      else if (!show && shown) {
         newMask = 0;
      }
   }
   else if (show && !shown) {
      newMask = (mask | key) & ~uint64_t(1);
   }
   else if (!show && shown) {
      newMask = mask & ~key;
   }
   // The visible count and the visible statistics depend on the mask, so a real change calls for a
   // rebuild while a column is displayed.
   if (newMask != mask) {
      visibleLayerMask = newMask;
      if (displayColumn != -2) {
         rebuildDisplayIndex();
      }
   }
}
