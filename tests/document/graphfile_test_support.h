#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <unistd.h>

#include "document/metagraph.h"
#include "metagraph_test_support.h"

// What the tests of the ".graph" file share: file images built by hand,
// reading and writing them in memory, a document with every map kind, and
// files in the temporary folder.
namespace graphfiletest {

using doctest::addBox;
using doctest::addGriddedDataMap;
using doctest::expectWordsConsistent;
using doctest::rect;
using doctest::setShapeValue;

// Builds a file image byte by byte, little-endian.
class Bytes
{
public:
   Bytes& text(const char* s)
   {
      m_data.append(s);
      return *this;
   }
   Bytes& byte(uint8_t b)
   {
      m_data.push_back(static_cast<char>(b));
      return *this;
   }
   Bytes& i32(int32_t v)
   {
      for (int i = 0; i < 4; i++) {
         m_data.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
      }
      return *this;
   }
   Bytes& emptyStrings(int n)
   {
      for (int i = 0; i < n; i++) {
         i32(0);
      }
      return *this;
   }
   // Magic, version, state, view class and the two option bytes.
   Bytes& header(int32_t version, int32_t state = 0)
   {
      text("grf").i32(version);
      if (version >= 72) {
         i32(state);
      }
      if (version >= 130) {
         i32(0);
      }
      if (version >= 220) {
         byte(0).byte(0);
      }
      return *this;
   }
   const std::string& str() const { return m_data; }

private:
   std::string m_data;
};

inline int readImage(MetaGraph& doc, const std::string& image)
{
   std::istringstream stream(image);
   return doc.readStream(stream);
}

inline std::string writeImage(MetaGraph& doc, bool currentMapOnly = false)
{
   std::ostringstream stream;
   doc.writeStream(stream, MetaGraph::CURRENT_VERSION, currentMapOnly);
   return stream.str();
}

// A document with a drawing, a point map with its visibility graph, an
// axial map with its connections, its segment map, a convex map and two
// data maps, the second displayed; the room is size by size units.
inline void buildFullDocument(MetaGraph& doc, double size = 10)
{
   doctest::addDrawing(doc,
                       {Line(Point2f(0, 0), Point2f(size, 0)), Line(Point2f(size, 0), Point2f(size, size)),
                        Line(Point2f(size, size), Point2f(0, size)), Line(Point2f(0, size), Point2f(0, 0))},
                       rect(0, 0, size, size));
   ASSERT_TRUE(doc.defineGrid(1.0, Point2f(0, 0)));
   PointMap& points = doc.getDisplayedPointMap();
   ASSERT_TRUE(points.floodFillPoints(Point2f(size / 2, size / 2), 0, nullptr));
   ASSERT_TRUE(points.makeGraph(nullptr, false, -1.0));
   doc.addShapeGraph("Axial Map", MAP_AXIAL);
   ShapeGraph& axial = doc.getShapeGraphs().tail();
   axial.initGrid(2, rect(0, 0, size, size));
   axial.addLineShape(Line(Point2f(0.5, 0.5), Point2f(size - 0.5, size - 0.5)), false, false);
   axial.addLineShape(Line(Point2f(0.5, size - 0.5), Point2f(size - 0.5, 0.5)), false, false);
   axial.makeConnections();
   // Its segment map, with the links between segments.
   prefvec<Line> segments;
   prefvec<Connector> made;
   axial.makeSegments(segments, made, 0.1);
   doc.addShapeGraph("Segment Map", MAP_SEGMENT);
   ShapeGraph& segment = doc.getShapeGraphs().tail();
   segment.initGrid(static_cast<int>(segments.size()), rect(0, 0, size, size));
   for (size_t i = 0; i < segments.size(); i++) {
      segment.addLineShape(segments[i], false, false);
   }
   segment.initSegmentAttributes(made);
   segment.setSegmentConnections(made);
   // A convex map whose connections were never made.
   doc.addShapeGraph("Convex Map", MAP_CONVEX);
   ShapeGraph& convex = doc.getShapeGraphs().tail();
   convex.initGrid(1, rect(0, 0, size, size));
   pqvector<Point2f> corners;
   for (const Point2f& p : {Point2f(0.5, 0.5), Point2f(size - 0.5, 0.5), Point2f(size - 0.5, size - 0.5)}) {
      corners.push_back(p);
   }
   convex.addPolyShape(corners, false, false);
   for (const char* name : {"First Data", "Second Data"}) {
      ShapeMap& data = addGriddedDataMap(doc, name, 2, rect(0, 0, size, size));
      const int ref = addBox(data, rect(0.5, 0.5, 1, 1));
      setShapeValue(data, ref, "Weight", 2.5f);
      addBox(data, rect(1.5, 1.5, 2, 2));
   }
   doc.getDrawing().m_name = pstring("Plans");
   doc.author = pstring("A. Author");
   doc.description = pstring("Two rooms");
   expectWordsConsistent(doc, "building the full document");
}

inline std::string tempPath(const char* name)
{
   return (std::filesystem::temp_directory_path() /
           (std::string("graphfile_test_") + std::to_string(::getpid()) + "_" + name))
       .string();
}

inline std::string fileBytes(const std::string& path)
{
   std::ifstream in(path, std::ios::binary);
   return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}


// The 'p' section of a file from before version 160 with one point map of
// rows by cols cells, the first `filled` of them (column by column) filled.
// With nodes (versions 150 to 159) each filled cell has a visibility node
// that sees nothing, and its empty per-point record; with a layer key of 0
// or more each filled cell belongs to the object of that data layer whose
// index is the cell's column.
inline std::string oldPointMapSection(int32_t version, int32_t rows, int32_t cols, int filled,
                                      bool nodes = false, int32_t layerKey = -1)
{
   Bytes bytes;
   bytes.byte('p');
   auto f64 = [&bytes](double v) {
      uint64_t bits = 0;
      std::memcpy(&bits, &v, sizeof(bits));
      bytes.i32(static_cast<int32_t>(bits & 0xFFFFFFFFu)).i32(static_cast<int32_t>(bits >> 32));
   };
   f64(1.0);                        // spacing
   bytes.i32(rows).i32(cols).i32(filled);
   f64(0.5);                        // bottom-left corner
   f64(0.5);
   bytes.i32(0).i32(0);             // no old measures, no value slots
   for (int i = 0; i < rows * cols; i++) {
      const bool full = i < filled;
      bytes.i32(full ? 0x2 : 0x1);         // state: filled or empty
      bytes.i32(-1);                       // no old record
      bytes.i32(0);                        // misc
      bytes.i32(-1);                       // no merge partner: x and y of -1
      bytes.byte(full && nodes ? 1 : 0);   // a visibility node
      if (full && nodes) {
         for (int b = 0; b < 32; b++) {
            bytes.byte(0).byte(0).byte(0); // an empty bin: direction and cell count
         }
         bytes.i32(0).i32(-1).emptyStrings(6); // its per-point record: key, number, 24 bytes
      }
      if (full && layerKey >= 0) {
         bytes.i32(1).i32(layerKey).i32(i / rows);
      } else {
         bytes.i32(0);                     // no data-layer pairs
      }
      if (version >= 110) {
         bytes.i32(0);                     // no dropped values
      }
   }
   return bytes.str();
}

} // namespace graphfiletest
