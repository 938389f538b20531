/*
 * Turns an attribute table into a run of binary fields and builds one back, the version number
 * deciding which fields a reader expects. The order is layers, columns, rows, then display
 * parameters, and write and read must keep to it together, since a field is known only by its
 * position. Reading fills a separate table and assigns it to this one after the last field, so a
 * record rejected on the way changes nothing here. The checks made while reading secure what the
 * other methods index by: unique names and keys, and one value per column in each row.
 */
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "foundation/binaryio.h"
#include "maps/attributetable.h"

namespace {

// The stream is tested after the string has been taken, so a caller never carries on with a name
// or formula that was cut short.
pstring readString(std::istream& stream)
{
   pstring text;
   text.read(stream);
   if (!stream) {
      throw pexception(pexception::STREAM_READ);
   }
   return text;
}

// Rejects a record that the reader cannot make into a consistent table.
void require(bool condition)
{
   if (!condition) {
      throw pexception(pexception::STREAM_READ);
   }
}

// Replaces NaN and both infinities. The fallbacks passed by readColumn are the values a column
// starts with, so a damaged statistic reads as one not yet gathered.
double finiteOr(double value, double fallback)
{
   return std::isfinite(value) ? value : fallback;
}

void writeParams(std::ostream& stream, const ColourScaleParams& params)
{
   binaryio::write<float>(stream, params.blue);
   binaryio::write<float>(stream, params.red);
   binaryio::write<int32_t>(stream, params.type);
}

ColourScaleParams readParams(std::istream& stream)
{
   ColourScaleParams params;
   params.blue = binaryio::read<float>(stream);
   params.red = binaryio::read<float>(stream);
   params.type = binaryio::read<int32_t>(stream);
   return params;
}

// Files before locks were stored knew these as the columns a map maintains.
bool lockedInOldFiles(const pstring& name)
{
   static const char* const names[] = {"Connectivity", "Connectivity (Degree)", "Axial Line Ref",
                                       "Segment Length", "Line Length"};
   for (const char* lockedName : names) {
      if (name == pstring(lockedName)) {
         return true;
      }
   }
   return false;
}

// The fewest bytes a column record of this version can take.
uint64_t smallestColumnRecord(int version)
{
   // Name, minimum, maximum and physical index count 4 bytes each and the hidden flag 1, which
   // makes 17; a string is counted as if empty. Version 410 adds 8, 1, 12 and 4 for a total of 42.
   // Each condition here must match one in readColumn, as too large a figure would turn away good
   // files.
   uint64_t bytes = 4 + 4 + 4 + 4 + 1;
   if (version >= 160) {
      bytes += 8;
   }
   if (version >= 350) {
      bytes += 1;
   }
   if (version >= 210) {
      bytes += 12;
   }
   if (version >= 300) {
      bytes += 4;
   }
   if (version >= 350 && version <= 369) {
      bytes += 4;
   }
   return bytes;
}

AttributeColumn readColumn(std::istream& stream, int version)
{
   AttributeColumn column;
   column.name = readString(stream);
   // Minimum and maximum are stored as floats though held as doubles; only the total keeps its
   // full precision.
   column.min = finiteOr(binaryio::read<float>(stream), -1.0);
   column.max = finiteOr(binaryio::read<float>(stream), 0.0);
   if (version >= 160) {
      column.total = finiteOr(binaryio::read<double>(stream), 0.0);
   }
   column.physicalIndex = binaryio::read<int32_t>(stream);
   column.hidden = binaryio::read<uint8_t>(stream) != 0;
   if (version >= 350) {
      column.locked = binaryio::read<uint8_t>(stream) != 0;
   }
   else {
      column.locked = lockedInOldFiles(column.name);
   }
   if (version >= 210) {
      column.displayParams = readParams(stream);
   }
   if (version >= 300) {
      column.formula = readString(stream);
   }
   // These versions carry one more string. It is read and dropped so that the next column starts
   // at the right byte.
   if (version >= 350 && version <= 369) {
      readString(stream);
   }
   column.updated = false;
   return column;
}

} // namespace

bool AttributeTable::write(std::ostream& stream, int version)
{
   if (version >= 410) {
      binaryio::write<uint64_t>(stream, freeLayerMask);
      binaryio::write<uint64_t>(stream, visibleLayerMask);
      binaryio::writeCount(stream, layers.size());
      for (size_t i = 0; i < layers.size(); i++) {
         binaryio::write<int64_t>(stream, layers.key(i));
         layers.value(i).write(stream);
      }
   }
   // Columns go out in name order, in one fixed layout: the one readColumn expects from version
   // 370 on.
   binaryio::writeCount(stream, columns.size());
   for (size_t i = 0; i < columns.size(); i++) {
      AttributeColumn& column = columns[i];
      column.name.write(stream);
      binaryio::write<float>(stream, static_cast<float>(column.min));
      binaryio::write<float>(stream, static_cast<float>(column.max));
      binaryio::write<double>(stream, column.total);
      // Needed because row values are written in physical order, while columns are written by
      // name. Without it a reader could not tell which value belongs to which column.
      binaryio::write<int32_t>(stream, column.physicalIndex);
      binaryio::write<uint8_t>(stream, column.hidden ? 1 : 0);
      binaryio::write<uint8_t>(stream, column.locked ? 1 : 0);
      writeParams(stream, column.displayParams);
      column.formula.write(stream);
      column.updated = false;
   }
   binaryio::writeCount(stream, rows.size());
   for (size_t i = 0; i < rows.size(); i++) {
      const AttributeRow& row = rows.value(i);
      binaryio::write<int32_t>(stream, rows.key(i));
      if (version >= 410) {
         binaryio::write<uint64_t>(stream, row.layerMask);
      }
      binaryio::writeCount(stream, row.size());
      for (size_t j = 0; j < row.size(); j++) {
         binaryio::write<float>(stream, row[j]);
      }
   }
   writeParams(stream, displayParams);
   // Stream errors stick, so this one test covers every write above.
   return !stream.fail();
}

bool AttributeTable::read(std::istream& stream, int version)
{
   try {
      // What the stream does not hold, such as the selection, the marks and the display index,
      // comes from this new table and not from the old contents. Only the name is carried over.
      AttributeTable loaded(name);
      if (version >= 410) {
         loaded.layers.clear();
         loaded.freeLayerMask = binaryio::read<uint64_t>(stream);
         loaded.visibleLayerMask = binaryio::read<uint64_t>(stream);
         const uint32_t layerCount = binaryio::readCount(stream, 8 + 4);
         for (uint32_t i = 0; i < layerCount; i++) {
            // The key is read in its own statement because the order in which function arguments
            // are evaluated is not fixed, and the key precedes the name in the stream.
            const long long key = binaryio::read<int64_t>(stream);
            loaded.layers.insert_sorted(key, readString(stream), 0);
         }
      }

      const uint32_t columnCount = binaryio::readCount(stream, smallestColumnRecord(version));
      // Grown as the columns arrive, so that a stream that cannot tell its
      // length never has its count trusted for an allocation.
      std::vector<int32_t> slots;
      for (uint32_t i = 0; i < columnCount; i++) {
         AttributeColumn column = readColumn(stream, version);
         require(column.physicalIndex >= 0 && static_cast<uint32_t>(column.physicalIndex) < columnCount);
         slots.push_back(column.physicalIndex);
         // Names must stay unique, or lookups by name would find either.
         require(loaded.columns.insert_sorted(column, 0) != -1);
      }
      // Every slot is already known to lie between 0 and columnCount - 1, so having no duplicates
      // means each is used exactly once. With three columns, 2, 0, 1 passes, while 2, 0, 2 sorts
      // to 0, 2, 2 and is rejected: two columns would share a value and slot 1 would have no
      // owner.
      std::sort(slots.begin(), slots.end());
      require(std::adjacent_find(slots.begin(), slots.end()) == slots.end());

      // Key, layer mask from version 410, value count and the values: three columns at version 410
      // give 4 + 8 + 4 + 12 = 28 bytes. The product is taken in 64 bits so that a large column
      // count cannot wrap it.
      const uint64_t rowBytes = 4 + (version >= 410 ? 8 : 0) + 4 + 4 * uint64_t(columnCount);
      const uint32_t rowCount = binaryio::readCount(stream, rowBytes);
      for (uint32_t i = 0; i < rowCount; i++) {
         const int key = binaryio::read<int32_t>(stream);
         const uint64_t layerMask = version >= 410 ? binaryio::read<uint64_t>(stream) : 1;
         const uint32_t valueCount = binaryio::read<uint32_t>(stream);
         // Cells are reached through physicalIndex without a bounds test here, so a shorter row
         // would be read past its end.
         require(valueCount == columnCount);
         const int index = static_cast<int>(loaded.rows.insert_sorted(key, AttributeRow(), 0));
         // A key that is already present is refused, since rows are found by key.
         require(index != -1);
         AttributeRow& row = loaded.rows.value(index);
         row.layerMask = layerMask;
         row.initValues(valueCount);
         for (uint32_t j = 0; j < valueCount; j++) {
            const float value = binaryio::read<float>(stream);
            row[j] = std::isfinite(value) ? value : -1.0f;
         }
      }

      // Older files keep the default display parameters of the new table.
      if (version >= 230) {
         loaded.displayParams = readParams(stream);
      }
      *this = loaded;
   }
   catch (const std::bad_alloc&) {
      // Callers then have a single exception type to handle, whether the record or the memory
      // failed.
      throw pexception(pexception::MEMORY_ALLOCATION);
   }
   return true;
}

