/*
 * Reads a delimited text table into points or lines with attribute columns, and writes the
 * attribute table and the unlink crossings back as text. The import first gives each heading a
 * role, then collects all records in memory, because the grid needs the full extent before a shape
 * can be added. Attribute values go in last, matched to the rows by record order. The exports rely
 * on the same match between table row and shape index.
 */
#include <cmath>
#include <vector>

#include "maps/mapinfo.h"
#include "maps/shapemap.h"

using namespace mapinfo;

namespace {

// The last entry is no role but the number of them, and sizes the array that notes which roles the
// heading line contains.
enum Role { ATTRIBUTE, X, Y, X1, Y1, X2, Y2, ROLE_COUNT };

// A column that meets more distinct texts than this holds no value at all.
const size_t MAX_TEXT_CODES = 32;

// The comparison is exact, so the heading must already be in lower case and without quotes. A
// heading that matches no entry becomes an attribute column.
Role roleOf(const pstring& heading)
{
   struct Entry
   {
      const char* heading;
      Role role;
   };
   static const Entry entries[] = {{"x", X},   {"easting", X}, {"y", Y},   {"northing", Y},
                                   {"x1", X1}, {"y1", Y1},     {"x2", X2}, {"y2", Y2}};
   for (const Entry& entry : entries) {
      if (heading == pstring(entry.heading)) {
         return entry.role;
      }
   }
   return ATTRIBUTE;
}

// Lower case without the double quotes at either end.
pstring plainHeading(pstring heading)
{
   heading.make_lower();
   const char* text = heading.c_str();
   uint64_t begin = 0;
   uint64_t end = heading.length();
   // Strips every quote at the ends but none inside. A heading made of quotes alone comes out
   // empty, which makes the import fail when it asks for a column name.
   while (begin < end && text[begin] == '"') {
      begin++;
   }
   while (end > begin && text[end - 1] == '"') {
      end--;
   }
   return heading.substr(begin, end - begin);
}

// Where a coordinate column's value goes: x and x1 (y and y1) feed the same
// first point, so the later of the two columns wins.
double& coordinateOf(Role role, Point2f& first, Point2f& second)
{
   switch (role) {
   case X:
   case X1: return first.x;
   case Y:
   case Y1: return first.y;
   case X2: return second.x;
   // Catches the attribute role as well as y2, so callers must sort out attribute columns
   // beforehand.
   default: return second.y;
   }
}

pstring columnNameOf(const pstring& heading)
{
   std::string text(heading.c_str(), heading.length());
   // Underscores become spaces before the words are capitalised, so that each part counts as a
   // word: floor_area gives Floor Area.
   for (char& c : text) {
      if (c == '_') {
         c = ' ';
      }
   }
   pstring name(text.c_str());
   name.capitalise_words();
   return name;
}

// A coordinate field: an empty field is 0; false when it is no finite number.
bool coordinateField(const pstring& field, double& value)
{
   try {
      value = field.to_double();
   } catch (const pstring::exception&) {
      return false;
   }
   // Text that converts to infinity or to no number raises no exception and has to be caught here,
   // as it would spoil the extent of the grid.
   return std::isfinite(value);
}

} // namespace

// Cost: linear in the table's size, plus one sorted text lookup per text
// field and the grid.
bool ShapeMap::importTextTable(std::istream& stream, bool commaSeparated)
{
   pstring line;
   stream >> line;
   char separator = ',';
   if (!commaSeparated) {
      // A tab anywhere in the heading line decides for tabs, even if commas occur too, so headings
      // may contain commas in a tabbed table.
      if (line.find("\t") >= 0) {
         separator = '\t';
      } else if (line.find(",") < 0) {
         return false;
      }
   }
   pqvector<pstring> headings = line.tokenize(separator, false);
   if (headings.size() < 2) {
      return false;
   }
   std::vector<Role> roles;
   pqvector<pstring> attributeNames;
   bool has[ROLE_COUNT] = {};
   for (size_t i = 0; i < headings.size(); i++) {
      pstring heading = plainHeading(headings[i]);
      Role role = roleOf(heading);
      roles.push_back(role);
      has[role] = true;
      if (role != ATTRIBUTE) {
         continue;
      }
      pstring name = columnNameOf(heading);
      if (name.empty()) {
         return false;
      }
      attributes.insertColumn(name);
      attributeNames.push_back(name);
   }
   // Plain x and y take precedence: a table that has them is read as points even if it holds both
   // ends of a line as well.
   const bool pointMode = has[X] && has[Y];
   if (!pointMode && !(has[X1] && has[Y1] && has[X2] && has[Y2])) {
      return false;
   }
   // Looked up only when all columns are in, so that no later insertion can shift an index. The
   // order follows the attribute headings, which is also the order of the values in each record.
   std::vector<int> columns;
   for (size_t k = 0; k < attributeNames.size(); k++) {
      columns.push_back(attributes.getColumnIndex(attributeNames[k]));
   }

   std::vector<pqmap<pstring, size_t>> textCodes(attributeNames.size());
   std::vector<std::vector<float>> values;
   std::vector<Point2f> points;
   std::vector<Line> lines;
   Rect2f extent;
   while (!stream.eof() && !stream.fail()) {
      stream >> line;
      if (line.empty()) {
         continue;
      }
      pqvector<pstring> fields = line.tokenize(separator, false);
      if (fields.size() == 0) {
         continue;
      }
      std::vector<float> rowValues;
      Point2f first;
      Point2f second;
      // Runs over the headings and not the fields, so surplus fields are ignored. In a short
      // record a missing attribute becomes -1, while a missing coordinate ends the import.
      for (size_t i = 0; i < headings.size(); i++) {
         if (i >= fields.size()) {
            if (roles[i] != ATTRIBUTE) {
               return false;
            }
            rowValues.push_back(-1.0f);
            continue;
         }
         const pstring& field = fields[i];
         double number = 0.0;
         if (roles[i] != ATTRIBUTE) {
            if (!coordinateField(field, number)) {
               return false;
            }
            coordinateOf(roles[i], first, second) = number;
            continue;
         }
         // An empty field skips the conversion, which would turn it into 0, and is coded as a text
         // instead.
         if (!field.empty()) {
            try {
               rowValues.push_back(static_cast<float>(field.to_double()));
               continue;
            } catch (const pstring::exception&) {
            }
         }
         // Each attribute heading adds exactly one value to the record, so the number of values so
         // far is the position of the current attribute column. A branch that added none would
         // shift all later columns.
         const size_t c = rowValues.size();
         pqmap<pstring, size_t>& codes = textCodes[c];
         int64_t known = codes.find_index(field);
         if (known != -1) {
            rowValues.push_back(static_cast<float>(codes.value(static_cast<size_t>(known))));
         } else if (codes.size() >= MAX_TEXT_CODES) {
            rowValues.push_back(-1.0f);
         } else {
            // Codes follow the order of first appearance: in a column reading red, blue, red the
            // values are 0, 1, 0. The map is sorted by text, so the code has to be stored and
            // cannot be taken from the position.
            const size_t code = codes.size();
            codes.insert_sorted(field, code, 0);
            if (codes.size() == MAX_TEXT_CODES) {
               for (std::vector<float>& earlier : values) {
                  earlier[c] = -1.0f;
               }
               rowValues.push_back(-1.0f);
            } else {
               rowValues.push_back(static_cast<float>(code));
            }
         }
      }
      Rect2f bounds;
      if (pointMode) {
         points.push_back(first);
         bounds = Rect2f(first, first);
      } else {
         lines.push_back(Line(first, second));
         bounds = lines.back();
      }
      // The first record replaces the default extent, which would otherwise pull the origin into
      // the grid. The test depends on the record's values being appended only afterwards.
      extent = values.empty() ? bounds : unionRect(extent, bounds);
      values.push_back(std::move(rowValues));
   }
   if (values.empty()) {
      return false;
   }
   const int count = static_cast<int>(values.size());
   // Needs the number of records and their full extent, and has to come before the shapes are
   // added.
   initGrid(count, extent);
   for (int k = 0; k < count; k++) {
      if (pointMode) {
         addPointShape(points[static_cast<size_t>(k)], false);
      } else {
         addLineShape(lines[static_cast<size_t>(k)], false, false);
      }
   }
   // Adding the shapes has produced the table rows, so values can be set only now. Row k takes the
   // values of record k, and the row count is checked as a second limit.
   for (int k = 0; k < count && k < attributes.getRowCount(); k++) {
      const std::vector<float>& rowValues = values[static_cast<size_t>(k)];
      for (size_t c = 0; c < columns.size(); c++) {
         attributes.setValue(k, columns[c], rowValues[c]);
      }
   }
   displayedAttribute = -1;
   // Called directly because setDisplayedAttribute may do nothing when the column is already -1,
   // and the new rows still need a refresh.
   refreshDisplay();
   return true;
}

bool ShapeMap::exportAttributeTable(std::ostream& stream, char delimiter, bool updatedOnly) const
{
   const bool lineMap = (mapType & 0x70) != 0;
   stream << "Ref";
   // The headings must match the coordinates written for each row below, four for a line map and
   // two otherwise.
   for (const char* heading : lineMap ? std::vector<const char*>{"x1", "y1", "x2", "y2"}
                                      : std::vector<const char*>{"cx", "cy"}) {
      stream << delimiter << heading;
   }
   attributes.outputHeader(stream, delimiter, updatedOnly);
   for (int i = 0; i < attributes.getRowCount(); i++) {
      // Row i and shape i belong together, so a row without a shape has no coordinates to write
      // and is left out, as are hidden rows.
      if (!attributes.isVisible(i) || i >= getShapeCount()) {
         continue;
      }
      writeInteger(stream, attributes.getRowKey(i));
      const VemoShape& shape = shapeAt(i);
      std::vector<double> coordinates;
      if (lineMap) {
         // Ends are written from left to right, so the direction in which a line was drawn does
         // not show in the output.
         Point2f a = shape.region.leftEnd();
         Point2f b = shape.region.rightEnd();
         coordinates = {a.x, a.y, b.x, b.y};
      } else {
         coordinates = {shape.centroid.x, shape.centroid.y};
      }
      for (double v : coordinates) {
         stream << delimiter;
         writeGeneral(stream, v, 12);
      }
      attributes.outputRow(i, stream, delimiter, updatedOnly);
   }
   return true;
}

// The pairs hold shape indices, not references. A pair with an index outside the shape list is
// skipped.
void ShapeMap::exportUnlinkPoints(std::ostream& stream, char delimiter) const
{
   stream << 'x' << delimiter << 'y' << '\n';
   const int count = getShapeCount();
   for (size_t k = 0; k < unlinks.size(); k++) {
      const OrderedIntPair& pair = unlinks[k];
      if (pair.a < 0 || pair.a >= count || pair.b < 0 || pair.b >= count) {
         continue;
      }
      const Line& la = shapeAt(pair.a).region;
      const Line& lb = shapeAt(pair.b).region;
      // Works along the longer extent of the first line, where one coordinate fixes one point. On
      // a line from (5, 0) to (5, 10) every point has x = 5, so the crossing has to be found by
      // its y, axis 1.
      int axis = la.height() > la.width() ? 1 : 0;
      double v = intersectionCoordinate(la, lb, axis, 1e-9);
      Point2f p = la.pointAtCoordinate(v, axis);
      writeGeneral(stream, p.x, 12);
      stream << delimiter;
      writeGeneral(stream, p.y, 12);
      stream << '\n';
   }
}
