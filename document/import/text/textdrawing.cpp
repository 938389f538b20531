/*
 * Drives one small line classifier, BlockReader, twice over the same stream buffer. The first pass
 * only measures, because the layer has to be created with its point count and extent before a
 * shape can go in; the second gathers points and turns them into a shape when a block ends. The
 * classifier reports an "end" line but keeps its block kind, so each pass must set it back to None
 * itself, the second one after it has used the kind.
 */
#include "document/import/text/textdrawing.h"

#include <cmath>
#include <string>

#include "document/import/drawinglayers.h"
#include "foundation/pexception.h"
#include "foundation/progresstimer.h"
#include "foundation/pstring.h"

namespace {

// One line of the stream into line, without its terminator (LF, CR or
// CR LF); false at the end of the stream with nothing read.
bool readLine(std::streambuf& buffer, std::string& line)
{
   using traits = std::streambuf::traits_type;
   line.clear();
   int c = buffer.sbumpc();
   if (c == traits::eof()) {
      return false;
   }
   while (c != traits::eof() && c != '\n' && c != '\r') {
      line.push_back(static_cast<char>(c));
      c = buffer.sbumpc();
   }
   // CR LF is one terminator: without taking the LF here, the next call would return an extra
   // empty line.
   if (c == '\r' && buffer.sgetc() == '\n') {
      buffer.sbumpc();
   }
   // A last line without a terminator still counts as read; the call after it finds nothing and
   // returns false.
   return true;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// word must be in lower case, since only the line's letters are folded. The whole line has to
// match, so a trailing space makes it differ.
bool equalsLower(const std::string& line, const char* word)
{
   size_t i = 0;
   for (; word[i] != '\0'; i++) {
      if (i >= line.size() || lower(line[i]) != word[i]) {
         return false;
      }
   }
   return i == line.size();
}

bool startsWithEnd(const std::string& line)
{
   // Three letters decide, so "END" and "end polygon" both close a block.
   return line.size() >= 3 && lower(line[0]) == 'e' && lower(line[1]) == 'n' && lower(line[2]) == 'd';
}

double toCoordinate(const std::string& text)
{
   double value = pstring(text.c_str()).to_double();
   // A non-finite value would spread through the bounding box into the region of the set, so it
   // stops the import.
   if (!std::isfinite(value)) {
      throw pexception(pstring::exception::NOT_A_NUMBER, 0);
   }
   return value;
}

// "x y": spaces only separate, the strtod prefix rule for each number.
Point2f parseCoordinates(const std::string& line)
{
   size_t i = line.find_first_not_of(' ');
   if (i == std::string::npos) {
      // A line of spaces alone leaves i and j at its size, and x is then converted from empty
      // text.
      i = line.size();
   }
   size_t j = line.find(' ', i);
   if (j == std::string::npos) {
      j = line.size();
   }
   const double x = toCoordinate(line.substr(i, j - i));
   size_t k = line.find_first_not_of(' ', j);
   // A missing second number counts as 0, so "12" gives (12, 0). In "3  4 5", i is 0, j is 1 and k
   // is 3; y is converted from "4 5" and its leading number 4 is taken.
   const double y = k == std::string::npos ? 0.0 : toCoordinate(line.substr(k));
   return Point2f(x, y);
}

enum class Block { None, Polygon, Polyline };

// What one line means to the block structure, shared by both passes.
class BlockReader
{
public:
   Block block = Block::None;

   // Handles the line; true when it is a coordinate line, whose point is
   // then in point. blockEnded tells that an "end" line closed a block.
   bool take(const std::string& line, Point2f& point, bool& blockEnded)
   {
      blockEnded = false;
      // Lines under two characters are skipped even inside a block, and "#" marks a comment only
      // in the first column.
      if (line.size() < 2 || line[0] == '#') {
         return false;
      }
      if (block == Block::None) {
         if (equalsLower(line, "begin polygon")) {
            block = Block::Polygon;
         } else if (equalsLower(line, "begin polyline")) {
            block = Block::Polyline;
         }
         return false;
      }
      // Tested before the conversion, which would throw on the word "end".
      if (startsWithEnd(line)) {
         blockEnded = true;
         return false;
      }
      point = parseCoordinates(line);
      return true;
   }
};

} // namespace

void addTextDrawingLayer(std::istream& stream, SpacePixelGroup<ShapeMap>& set, Communicator* comm)
{
   std::streambuf* buffer = stream.rdbuf();
   if (buffer == nullptr || !stream.good()) {
      // A stream that cannot be read reads as an empty file.
      appendDrawingLayer(set, pstring(), 0, set.m_region);
      finishDrawingLayer(set.tail());
      return;
   }
   if (comm != nullptr) {
      const std::streampos start = stream.tellg();
      stream.seekg(0, std::ios::end);
      const std::streampos end = stream.tellg();
      stream.seekg(start);
      // Progress is counted in bytes. tellg gives -1 on failure, which leads to a size of 0 here.
      const long long size = (start >= 0 && end >= start) ? static_cast<long long>(end - start) : 0;
      comm->postMessage(Communicator::NUM_RECORDS, size > INT_MAX ? INT_MAX : static_cast<int>(size));
   }

   std::string line;
   uint64_t pointCount = 0;
   Rect2f box;
   {
      BlockReader reader;
      Point2f p;
      bool ended = false;
      while (readLine(*buffer, line)) {
         if (reader.take(line, p, ended)) {
            // The first point sets the box outright, as growing the default box could take in a
            // place where nothing is drawn.
            if (pointCount == 0) {
               box = Rect2f(p, p);
            } else {
               box.min.x = std::min(box.min.x, p.x);
               box.min.y = std::min(box.min.y, p.y);
               box.max.x = std::max(box.max.x, p.x);
               box.max.y = std::max(box.max.y, p.y);
            }
            pointCount++;
         } else if (ended) {
            reader.block = Block::None;
         }
      }
   }
   set.m_region = box;
   ShapeMap& layer = appendDrawingLayer(set, pstring(), pointCount, box);

   // seekg does nothing on a stream in a failed state, hence the clear. The second pass starts at
   // position 0 and the first where the stream stood, so the caller must pass the stream at its
   // beginning.
   stream.clear();
   stream.seekg(0, std::ios::beg);
   // A fresh reader, since a block left open at the end of the first pass must not carry over.
   BlockReader reader;
   pqvector<Point2f> points;
   Point2f p;
   bool ended = false;
   uint64_t bytes = 0;
   long long lastReport = progressTimerValue();
   while (readLine(*buffer, line)) {
      if (reader.take(line, p, ended)) {
         points.push_back(p);
      } else if (ended) {
         if (points.size() >= 3) {
            layer.addPolyShape(points, reader.block == Block::Polyline, false);
         } else if (points.size() == 2) {
            layer.addLineShape(Line(points[0], points[1]), false, false);
         }
         points.clear();
         reader.block = Block::None;
      }
      // One byte is added for the terminator, so CR LF files report slightly less than was read.
      bytes += line.size() + 1;
      if (comm != nullptr && intervalElapsed(lastReport, 500)) {
         if (comm->isCancelled()) {
            throw Communicator::CancelledException();
         }
         comm->postMessage(Communicator::CURRENT_RECORD,
                           bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes));
      }
   }
   finishDrawingLayer(layer);
}
