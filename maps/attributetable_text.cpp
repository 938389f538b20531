/*
 * Converts an attribute table to and from tab-separated text in which the first field of a line is
 * the row key. Export writes a heading and then the visible rows; the heading and row writers walk
 * the columns in the same name order with the same updated test, which keeps values under their
 * names. Import adds the columns it lacks before it reads any row, so they remain even if a later
 * line is refused.
 */
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "maps/attributetable.h"
#include "maps/mapinfo.h"

namespace {

bool isBlank(char c)
{
   return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The leading decimal integer of a field, as strtol reads it but without
// the locale; an empty field is 0. False when there is no number or it does
// not fit an int: saturating would write into the row of the largest key.
bool parseKey(const pstring& field, int& key)
{
   if (field.empty()) {
      key = 0;
      return true;
   }
   const char* text = field.c_str();
   const char* end = text + field.length();
   while (text < end && isBlank(*text)) {
      text++;
   }
   // from_chars takes a minus sign but no plus, so the plus is skipped by hand. "+-5" has to be
   // refused here, or it would then be read as -5.
   if (text < end && *text == '+') {
      text++;
      if (text < end && *text == '-') {
         return false;
      }
   }
   long long value = 0;
   auto result = std::from_chars(text, end, value);
   // Fails when no digits follow, as in a field of blanks, and when the number exceeds a long
   // long. Text after the digits is ignored: "12abc" gives 12.
   if (result.ec != std::errc()) {
      return false;
   }
   if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
      return false;
   }
   key = static_cast<int>(value);
   return true;
}

} // namespace

bool AttributeTable::outputHeader(std::ostream& stream, char delimiter, bool updatedOnly) const
{
   for (size_t i = 0; i < columns.size(); i++) {
      const AttributeColumn& column = columns[i];
      if (updatedOnly && !column.updated) {
         continue;
      }
      // The delimiter goes before each name because the caller has already written the key field.
      // A column with an empty name still gets one and so keeps its place.
      stream.put(delimiter);
      if (!column.name.empty()) {
         stream.write(column.name.c_str(), static_cast<std::streamsize>(column.name.length()));
      }
   }
   stream.put('\n');
   return true;
}

bool AttributeTable::outputRow(int row, std::ostream& stream, char delimiter, bool updatedOnly) const
{
   const AttributeRow& values = rows.value(row);
   for (size_t i = 0; i < columns.size(); i++) {
      const AttributeColumn& column = columns[i];
      if (updatedOnly && !column.updated) {
         continue;
      }
      stream.put(delimiter);
      // A cell without a value is written as -1, which a merging import passes over.
      writeGeneral(stream, values[column.physicalIndex], 8);
   }
   stream.put('\n');
   return true;
}

bool AttributeTable::exportTable(std::ostream& stream, bool updatedOnly) const
{
   // importTable accepts a file only if its first heading is this word or its lower-case form.
   stream << "Ref";
   outputHeader(stream, '\t', updatedOnly);
   for (size_t i = 0; i < rows.size(); i++) {
      if ((rows.value(i).layerMask & visibleLayerMask) == 0) {
         continue;
      }
      writeInteger(stream, rows.key(i));
      outputRow(static_cast<int>(i), stream, '\t', updatedOnly);
   }
   return true;
}

bool AttributeTable::importTable(std::istream& stream, bool merge)
{
   pstring line;
   stream >> line;
   auto heading = line.tokenize('\t', false);
   if (heading.size() == 0 || (heading[0] != pstring("Ref") && heading[0] != pstring("ref"))) {
      return false;
   }
   if (heading.size() < 2) {
      return false;
   }
   for (size_t k = 1; k < heading.size(); k++) {
      getOrInsertColumn(heading[k]);
   }
   // Looked up only once all are in: a later name may sort before an earlier.
   std::vector<int> targets(heading.size(), -1);
   for (size_t k = 1; k < heading.size(); k++) {
      targets[k] = getColumnIndex(heading[k]);
   }

   while (!stream.eof()) {
      if (stream.fail()) {
         return false;
      }
      stream >> line;
      if (stream.bad()) {
         return false;
      }
      if (line.empty()) {
         continue;
      }
      auto fields = line.tokenize('\t', false);
      if (fields.size() != heading.size()) {
         return false;
      }
      int key = 0;
      if (!parseKey(fields[0], key)) {
         return false;
      }
      const int row = getRowIndex(key);
      if (row == -1) {
         return false;
      }
      // Cells are stored as they are parsed, so a bad field leaves the earlier fields of its line
      // in the table.
      for (size_t k = 1; k < fields.size(); k++) {
         double number = 0.0;
         try {
            number = fields[k].to_double();
         }
         catch (const pexception&) {
            return false;
         }
         const float value = static_cast<float>(number);
         // Tested after the narrowing: 1e39 is finite as a double but not as a float.
         if (!std::isfinite(value)) {
            return false;
         }
         const int column = targets[k];
         // A plain import replaces the cell, and -1 empties it.
         if (!merge) {
            setValue(row, column, value);
            continue;
         }
         if (value == -1.0f) {
            continue;
         }
         AttributeColumn& target = columns[column];
         float& cell = rows.value(row)[target.physicalIndex];
         const float old = cell;
         // A cell of 2.5 merged with 3 becomes 5.5, but an empty cell becomes 3, not 2, because
         // its -1 is a marker.
         const float merged = old == -1.0f ? value : old + value;
         if (!std::isfinite(merged)) {
            return false;
         }
         // For the same reason an empty cell is passed to the statistics as an old value of 0.
         target.updateStats(old == -1.0f ? 0.0f : old, merged);
         cell = merged;
      }
   }
   return true;
}
