#include "maps/mapinfo.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "maps/mapinfoheader.h"
#include "maps/pointmapview.h"
#include "maps/shapemap.h"

namespace mapinfo {

void writeText(std::ostream& stream, const pstring& text)
{
   stream.write(text.c_str(), static_cast<std::streamsize>(text.length()));
}

static bool isAsciiAlnum(char c)
{
   return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

static bool sameIgnoringCase(const pstring& a, const pstring& b)
{
   if (a.length() != b.length()) {
      return false;
   }
   const char* p = a.c_str();
   const char* q = b.c_str();
   for (uint64_t i = 0; i < a.length(); i++) {
      char x = p[i] >= 'A' && p[i] <= 'Z' ? static_cast<char>(p[i] - 'A' + 'a') : p[i];
      char y = q[i] >= 'A' && q[i] <= 'Z' ? static_cast<char>(q[i] - 'A' + 'a') : q[i];
      if (x != y) {
         return false;
      }
   }
   return true;
}

static pstring sanitisedName(const pstring& name)
{
   std::string out;
   const char* text = name.c_str();
   for (uint64_t i = 0; i < name.length(); i++) {
      char c = text[i];
      if (isAsciiAlnum(c)) {
         out += c;
      } else if (!out.empty() && out.back() != '_') {
         out += '_';
      }
   }
   return pstring(out.c_str());
}

pqvector<pstring> mifColumnNames(const AttributeTable& table)
{
   pqvector<pstring> names;
   auto taken = [&](const pstring& candidate) {
      if (sameIgnoringCase(candidate, "Quelvane_Ref")) {
         return true;
      }
      for (size_t k = 0; k < names.size(); k++) {
         if (sameIgnoringCase(candidate, names[k])) {
            return true;
         }
      }
      return false;
   };
   for (int i = 0; i < table.getColumnCount(); i++) {
      pstring base = sanitisedName(table.getColumn(i).name);
      if (base.empty()) {
         base = pstring("Column_") + pstring(i + 1, "%d");
      }
      pstring candidate = base;
      for (int suffix = 2; taken(candidate); suffix++) {
         candidate = base + pstring(suffix, "_%d");
      }
      names.push_back(candidate);
   }
   return names;
}

} // namespace mapinfo

using namespace mapinfo;

namespace {

// One line of the file; false once nothing is left to read.
bool readLine(std::istream& stream, pstring& line)
{
   stream >> line;
   return !stream.fail();
}

// The next line of the header that is not blank (other programs put blank
// lines between its clauses); false, with the line empty, once nothing is
// left to read.
bool readClause(std::istream& stream, pstring& line)
{
   while (readLine(stream, line)) {
      const char* text = line.c_str();
      for (uint64_t i = 0; i < line.length(); i++) {
         if (text[i] != ' ' && text[i] != '\t') {
            return true;
         }
      }
   }
   line = pstring();
   return false;
}

bool startsWith(const pstring& text, const char* keyword)
{
   size_t n = std::strlen(keyword);
   return text.length() >= n && std::memcmp(text.c_str(), keyword, n) == 0;
}

// A coordinate as the format gives it; one that is not a finite number is
// as malformed as one that is no number at all, and would break the grid.
double coordinate(const pstring& word)
{
   double value = word.to_double();
   if (!std::isfinite(value)) {
      throw pstring::exception(pstring::exception::NOT_A_NUMBER);
   }
   return value;
}

struct Section
{
   pqvector<Point2f> points;
   bool polygon = false;
};

// One MIF object in file order. An object of a kind that is not built, or
// whose sections hold no point, has no sections but still owns a MID row.
struct MifObject
{
   std::vector<Section> sections;
};

// What a line of the data section opens, tested on its lower-cased start.
enum class ObjectKind { NONE, POINT, LINE, PLINE, REGION, MULTIPOINT, COLLECTION, UNBUILT };

ObjectKind objectKind(const pstring& line)
{
   struct Keyword
   {
      const char* word;
      ObjectKind kind;
   };
   static const Keyword keywords[] = {
       {"point", ObjectKind::POINT},        {"line", ObjectKind::LINE},
       {"pline", ObjectKind::PLINE},        {"region", ObjectKind::REGION},
       {"multipoint", ObjectKind::MULTIPOINT}, {"collection", ObjectKind::COLLECTION},
       {"none", ObjectKind::UNBUILT},       {"text", ObjectKind::UNBUILT},
       {"rect", ObjectKind::UNBUILT},       {"roundrect", ObjectKind::UNBUILT},
       {"ellipse", ObjectKind::UNBUILT},    {"arc", ObjectKind::UNBUILT},
   };
   for (const Keyword& k : keywords) {
      if (startsWith(line, k.word)) {
         return k.kind;
      }
   }
   // Blank lines, the pen, brush, symbol, center and smooth clauses and
   // the coordinates of the kinds that are not built.
   return ObjectKind::NONE;
}

// One vertex line of a point list: "x y" after any leading spaces; false
// when the file ends or the line is short.
bool readVertex(std::istream& mif, Point2f& vertex)
{
   pstring line;
   if (!readLine(mif, line)) {
      return false;
   }
   line.ltrim();
   pqvector<pstring> xy = line.tokenize(' ', true);
   if (xy.size() < 2) {
      return false;
   }
   vertex = Point2f(coordinate(xy[0]), coordinate(xy[1]));
   return true;
}

// The point lists of a pline or region object whose first line (lower case,
// split into words) is given; false when the file ends inside the object or
// a count or point line is short or negative.
bool readPolyObject(std::istream& mif, const pqvector<pstring>& words, bool polygon,
                    MifObject& object)
{
   int sections = 1;
   bool countInLine = false;
   if (words.size() >= 2) {
      if (words[1] == pstring("multiple")) {
         if (words.size() < 3) {
            return false;
         }
         sections = words[2].to_int();
      } else if (polygon) {
         sections = words[1].to_int();
      } else {
         countInLine = words.size() == 2;
      }
   }
   if (sections < 0) {
      return false;
   }
   if (sections == 0) {
      sections = 1;
   }
   pstring line;
   for (int s = 0; s < sections; s++) {
      int count = 0;
      if (countInLine) {
         count = words[1].to_int();
      } else {
         if (!readLine(mif, line)) {
            return false;
         }
         line.ltrim();
         count = line.to_int();
      }
      if (count < 0) {
         return false;
      }
      Section section;
      section.polygon = polygon;
      // The points are kept as they arrive, so a count larger than the file
      // ends with the file, not with an allocation.
      for (int k = 0; k < count; k++) {
         Point2f vertex;
         if (!readVertex(mif, vertex)) {
            return false;
         }
         section.points.push_back(vertex);
      }
      // The format repeats a ring's first vertex at its end; a shape keeps
      // each vertex once.
      size_t n = section.points.size();
      if (polygon && n >= 2 && section.points[0] == section.points[n - 1]) {
         section.points.pop_back();
      }
      if (section.points.size() > 0) {
         object.sections.push_back(std::move(section));
      }
   }
   return true;
}

// The count a multipoint or collection line gives as its second word (0
// when it gives none); -1 when it is negative.
int countInLine(const pqvector<pstring>& words)
{
   int count = words.size() >= 2 ? words[1].to_int() : 0;
   return count < 0 ? -1 : count;
}

bool readCollection(std::istream& mif, const pqvector<pstring>& words);

// The rest of the object whose first line (leading spaces removed, lower
// case) is given; false when the file ends inside it or a line is too
// short for what it must hold.
bool readObject(std::istream& mif, const pstring& line, ObjectKind kind, MifObject& object)
{
   pqvector<pstring> words = line.tokenize(' ', true);
   switch (kind) {
   case ObjectKind::POINT: {
      if (words.size() < 3) {
         return false;
      }
      Section section;
      section.points.push_back(Point2f(coordinate(words[1]), coordinate(words[2])));
      object.sections.push_back(std::move(section));
      return true;
   }
   case ObjectKind::LINE: {
      if (words.size() < 5) {
         return false;
      }
      Section section;
      section.points.push_back(Point2f(coordinate(words[1]), coordinate(words[2])));
      section.points.push_back(Point2f(coordinate(words[3]), coordinate(words[4])));
      object.sections.push_back(std::move(section));
      return true;
   }
   case ObjectKind::PLINE:
   case ObjectKind::REGION:
      return readPolyObject(mif, words, kind == ObjectKind::REGION, object);
   case ObjectKind::MULTIPOINT: {
      // Not built, but its points are read past here, so that none of them
      // can be taken for an object.
      const int count = countInLine(words);
      Point2f vertex;
      for (int k = 0; k < count; k++) {
         if (!readVertex(mif, vertex)) {
            return false;
         }
      }
      return count >= 0;
   }
   case ObjectKind::COLLECTION:
      return readCollection(mif, words);
   case ObjectKind::UNBUILT:
   case ObjectKind::NONE:
      break;
   }
   return true;
}

// A collection is one object with one MID row, so each of the parts it
// announces (points, lines, polylines, regions and multipoints, in any
// order) is read here as part of it and builds nothing. False when the file
// ends first or an object that cannot be a part stands where one must.
bool readCollection(std::istream& mif, const pqvector<pstring>& words)
{
   int parts = countInLine(words);
   if (parts < 0) {
      return false;
   }
   pstring line;
   while (parts > 0) {
      if (!readLine(mif, line)) {
         return false;
      }
      line.ltrim();
      line.make_lower();
      const ObjectKind kind = objectKind(line);
      if (kind == ObjectKind::NONE) {
         continue;
      }
      if (kind == ObjectKind::COLLECTION || kind == ObjectKind::UNBUILT) {
         return false;
      }
      MifObject part;
      if (!readObject(mif, line, kind, part)) {
         return false;
      }
      parts--;
   }
   return true;
}

// Every object of the MIF data section in file order; false when the file
// ends inside an object or a line is too short for what it must hold.
bool readObjects(std::istream& mif, std::vector<MifObject>& objects)
{
   pstring line;
   while (readLine(mif, line)) {
      line.ltrim();
      line.make_lower();
      const ObjectKind kind = objectKind(line);
      if (kind == ObjectKind::NONE) {
         continue;
      }
      MifObject object;
      if (!readObject(mif, line, kind, object)) {
         return false;
      }
      objects.push_back(std::move(object));
   }
   return true;
}

// The next MID line that is not empty; false when the MID file ends first.
bool nextMidLine(std::istream& mid, pstring& line)
{
   while (readLine(mid, line)) {
      if (!line.empty()) {
         return true;
      }
   }
   return false;
}

// Whether a MID line ends inside a double-quoted stretch.
bool endsInsideQuotes(const pstring& line)
{
   bool quoted = false;
   const char* text = line.c_str();
   for (uint64_t i = 0; i < line.length(); i++) {
      if (text[i] == '"') {
         quoted = !quoted;
      }
   }
   return quoted;
}

// The next MID row. In a table of one column an empty line is a row whose
// one field is empty (passing over it would give every later object the
// row of the next); in wider tables empty lines are passed over. A line
// that ends inside double quotes goes on over the line end, so a quoted
// field that holds a line break is one value. False when the MID file
// ends first, inside a quoted field too.
bool nextMidRow(std::istream& mid, pstring& line, bool oneColumn)
{
   if (!(oneColumn ? readLine(mid, line) : nextMidLine(mid, line))) {
      return false;
   }
   while (endsInsideQuotes(line)) {
      pstring more;
      if (!readLine(mid, more)) {
         return false;
      }
      line = line + pstring("\n") + more;
   }
   return true;
}

// Stores the numeric fields of one MID line into a row. Fields are cut at
// the delimiter outside double quotes; a line that ends before the last
// numeric field throws pstring::exception 4098.
void storeMidRow(const pstring& line, char delimiter, const std::vector<int>& fieldPositions,
                 const std::vector<int>& columns, AttributeTable& table, int row)
{
   if (fieldPositions.empty()) {
      return;
   }
   const char* text = line.c_str();
   const uint64_t length = line.length();
   size_t next = 0;
   int field = 0;
   uint64_t fieldStart = 0;
   bool quoted = false;
   for (uint64_t i = 0; i <= length && next < fieldPositions.size(); i++) {
      bool ends = i == length || (!quoted && text[i] == delimiter);
      if (i < length && text[i] == '"') {
         quoted = !quoted;
      }
      if (!ends) {
         continue;
      }
      if (field == fieldPositions[next]) {
         pstring value = line.substr(fieldStart, i - fieldStart);
         table.setValue(row, columns[next], static_cast<float>(value.to_double()));
         next++;
      }
      field++;
      fieldStart = i + 1;
   }
   if (next < fieldPositions.size()) {
      throw pstring::exception(pstring::exception::OFFSET_PAST_END);
   }
}

void writePoint(std::ostream& mif, const Point2f& p)
{
   writeGeneral(mif, p.x, 16);
   mif << ' ';
   writeGeneral(mif, p.y, 16);
}

bool rowVisible(const AttributeTable& table, int row)
{
   return row >= 0 && row < table.getRowCount() && table.isVisible(row);
}

} // namespace

bool MapInfoHeader::readHeader(std::istream& mif)
{
   if (!readClause(mif, versionLine)) {
      return false;
   }
   readClause(mif, charsetLine);
   charsetLine.capitalise_words();
   pstring line;
   if (startsWith(charsetLine, "Delimiter")) {
      line = charsetLine;
      charsetLine = "Charset \"WindowsLatin1\"";
   } else {
      readClause(mif, line);
   }
   pstring clause = line;
   clause.capitalise_words();
   if (startsWith(clause, "Delimiter")) {
      int64_t quote = line.find("\"");
      if (quote < 0) {
         return false;
      }
      delimiter = line.at(static_cast<uint64_t>(quote) + 1);
      readClause(mif, line);
      line.capitalise_words();
   } else {
      // A table that names no delimiter uses the format's default.
      delimiter = '\t';
      line = clause;
   }
   while (startsWith(line, "Index") || startsWith(line, "Unique")) {
      indexLine = line;
      readClause(mif, line);
   }
   line.ltrim();
   line.capitalise_words();
   if (!startsWith(line, "Coordsys")) {
      return false;
   }
   line.at(5) = 'S';
   coordSys = line.take_token(pstring("Bounds"));
   bounds = pstring("Bounds") + line;
   return true;
}

bool MapInfoHeader::readColumns(std::istream& mif, pqvector<pstring>& columnLines)
{
   pstring line;
   readClause(mif, line);
   line.capitalise_words();
   if (line.find("Columns") < 0) {
      return false;
   }
   line.take_token(' ');
   int count = line.to_int();
   if (count < 0) {
      return false;
   }
   // Lines are taken as they come, so a count beyond the file fails at its end.
   for (int i = 0; i < count; i++) {
      if (!readClause(mif, line)) {
         return false;
      }
      line.capitalise_words();
      columnLines.push_back(line);
   }
   readClause(mif, line);
   line.capitalise_words();
   return line == pstring("Data");
}

// Reads the header, the columns and then every object before the first
// shape is made, so a MIF file that is cut short changes nothing but the
// columns. Cost: linear in the size of both files, plus the grid.
int MapInfoHeader::importMif(std::istream& mif, std::istream& mid, ShapeMap& map)
{
   if (!readHeader(mif)) {
      return HEADER_FAULT;
   }
   pqvector<pstring> columnLines;
   if (!readColumns(mif, columnLines)) {
      return COLUMN_FAULT;
   }
   std::vector<int> fieldPositions;
   pqvector<pstring> fieldNames;
   for (size_t i = 0; i < columnLines.size(); i++) {
      pstring line = columnLines[i];
      line.ltrim();
      pqvector<pstring> words = line.tokenize(' ', true);
      if (words.size() < 2) {
         return COLUMN_FAULT;
      }
      const pstring& type = words[1];
      if (startsWith(type, "Integer") || startsWith(type, "Smallint") ||
          startsWith(type, "Decimal") || startsWith(type, "Float")) {
         map.attributes.insertColumn(words[0]);
         fieldPositions.push_back(static_cast<int>(i));
         fieldNames.push_back(words[0]);
      }
   }
   // Looked up once all are in: an insertion moves the columns after it.
   std::vector<int> columns;
   for (size_t k = 0; k < fieldNames.size(); k++) {
      columns.push_back(map.attributes.getColumnIndex(fieldNames[k]));
   }

   std::vector<MifObject> objects;
   if (!readObjects(mif, objects)) {
      return OBJECTS_AND_ROWS_DIFFER;
   }
   int sectionCount = 0;
   Rect2f extent;
   for (const MifObject& object : objects) {
      for (const Section& section : object.sections) {
         for (size_t k = 0; k < section.points.size(); k++) {
            const Point2f& p = section.points[k];
            extent = sectionCount == 0 && k == 0 ? Rect2f(p, p) : unionRect(extent, Rect2f(p, p));
         }
         sectionCount++;
      }
   }
   if (sectionCount == 0) {
      return OBJECTS_AND_ROWS_DIFFER;
   }
   map.initGrid(sectionCount, extent);

   const bool oneColumn = columnLines.size() == 1;
   bool continued = false;
   pstring line;
   for (const MifObject& object : objects) {
      if (object.sections.empty()) {
         // Its row is read and dropped, so the rows after it stay with
         // their own objects.
         if (!nextMidRow(mid, line, oneColumn)) {
            return OBJECTS_AND_ROWS_DIFFER;
         }
         continue;
      }
      int previousRow = -1;
      for (const Section& section : object.sections) {
         int ref = map.addPolyShape(section.points, !section.polygon, false);
         int row = map.attributes.getRowIndex(ref);
         if (ref == -1 || row == -1) {
            return OBJECTS_AND_ROWS_DIFFER;
         }
         if (previousRow != -1) {
            continued = true;
            for (int column : columns) {
               map.attributes.setValue(row, column, map.attributes.getValue(previousRow, column));
            }
         } else {
            if (!nextMidRow(mid, line, oneColumn)) {
               return OBJECTS_AND_ROWS_DIFFER;
            }
            storeMidRow(line, delimiter, fieldPositions, columns, map.attributes, row);
         }
         previousRow = row;
      }
   }
   return continued ? IMPORTED_WITH_SECTIONS : IMPORTED;
}

void MapInfoHeader::writeHeader(std::ostream& mif) const
{
   writeText(mif, versionLine);
   mif << '\n';
   writeText(mif, charsetLine);
   mif << '\n';
   mif << "Delimiter \"" << delimiter << "\"\n";
   writeText(mif, indexLine);
   mif << '\n';
   writeText(mif, coordSys);
   writeText(mif, bounds);
   mif << '\n';
}

void MapInfoHeader::writeColumns(std::ostream& mif, std::ostream& mid,
                                 const AttributeTable& table) const
{
   mif << "Columns ";
   writeInteger(mif, table.getColumnCount() + 1);
   mif << "\n  Quelvane_Ref Integer\n";
   pqvector<pstring> names = mifColumnNames(table);
   for (size_t i = 0; i < names.size(); i++) {
      mif << "  ";
      writeText(mif, names[i]);
      mif << " Float\n";
   }
   mif << "Data\n\n";
   for (int row = 0; row < table.getRowCount(); row++) {
      if (!table.isVisible(row)) {
         continue;
      }
      writeInteger(mid, table.getRowKey(row));
      table.outputRow(row, mid, delimiter, false);
   }
}

static pstring boundsText(const Rect2f& r)
{
   return pstring("Bounds (") + pstring(r.min.x, "%10f") + pstring(", ") +
          pstring(r.min.y, "%10f") + pstring(") (") + pstring(r.max.x, "%10f") + pstring(", ") +
          pstring(r.max.y, "%10f") + pstring(")");
}

bool MapInfoHeader::exportShapeMap(std::ostream& mif, std::ostream& mid, const ShapeMap& map)
{
   if (bounds.empty()) {
      bounds = boundsText(map.region);
   }
   writeHeader(mif);
   writeColumns(mif, mid, map.attributes);
   mif.precision(16);
   for (int i = 0; i < map.getShapeCount(); i++) {
      if (!rowVisible(map.attributes, i)) {
         continue;
      }
      const VemoShape& shape = map.shapeAt(i);
      const unsigned char kind = shape.type & static_cast<unsigned char>(~SHAPE_CCW);
      if (kind == SHAPE_POINT) {
         mif << "POINT ";
         writePoint(mif, shape.centroid);
         mif << "\n    SYMBOL (32,0,10)\n";
      } else if (kind == SHAPE_LINE) {
         mif << "LINE ";
         writePoint(mif, shape.region.leftEnd());
         mif << ' ';
         writePoint(mif, shape.region.rightEnd());
         mif << "\n    PEN (1,2,0)\n";
      } else if ((shape.type & SHAPE_POLYGON) == SHAPE_POLY) {
         mif << "PLINE\n  ";
         writeInteger(mif, shape.vertexCount());
         mif << '\n';
         for (int k = 0; k < shape.vertexCount(); k++) {
            writePoint(mif, shape.vertex(k));
            mif << '\n';
         }
         mif << "    PEN (1,2,0)\n";
      } else if ((shape.type & SHAPE_POLYGON) == SHAPE_POLYGON && shape.vertexCount() == 0) {
         // A damaged file can leave a polygon without vertices: it has no
         // ring to write, but its MID row still needs an object.
         mif << "NONE\n";
      } else if ((shape.type & SHAPE_POLYGON) == SHAPE_POLYGON) {
         mif << "REGION  1\n  ";
         writeInteger(mif, shape.vertexCount() + 1);
         mif << '\n';
         for (int k = 0; k <= shape.vertexCount(); k++) {
            writePoint(mif, shape.vertex(k % shape.vertexCount()));
            mif << '\n';
         }
         mif << "    PEN (1,2,0)\n    BRUSH (2,16777215,16777215)\n    CENTER ";
         writePoint(mif, shape.centroid);
         mif << '\n';
      }
   }
   return true;
}

bool MapInfoHeader::exportPointMap(std::ostream& mif, std::ostream& mid,
                                   const PointMapView& pointMap)
{
   if (bounds.empty()) {
      bounds = boundsText(pointMap.getRegion());
   }
   const AttributeTable& table = pointMap.getAttributeTable();
   writeHeader(mif);
   writeColumns(mif, mid, table);
   mif.precision(16);
   const double spacing = pointMap.getSpacing();
   const Point2f offset = pointMap.getOffset();
   for (int row = 0; row < table.getRowCount(); row++) {
      if (!table.isVisible(row)) {
         continue;
      }
      const PixelRef cell(table.getRowKey(row));
      mif << "Point ";
      writePoint(mif, Point2f(cell.x * spacing + offset.x, cell.y * spacing + offset.y));
      mif << "\n    Symbol (32,0,10)\n";
   }
   return true;
}

int ShapeMap::importMapInfo(std::istream& mif, std::istream& mid)
{
   mapInfoHeader = std::make_unique<MapInfoHeader>();
   return mapInfoHeader->importMif(mif, mid, *this);
}

bool ShapeMap::exportMapInfo(std::ostream& mif, std::ostream& mid)
{
   if (mapInfoHeader) {
      return mapInfoHeader->exportShapeMap(mif, mid, *this);
   }
   MapInfoHeader defaults;
   return defaults.exportShapeMap(mif, mid, *this);
}
