#pragma once

#include <gtest/gtest.h>

#include <string>

#include "document/metagraph.h"

namespace doctest {

inline std::string str(const pstring& s) { return std::string(s.c_str(), s.length()); }

template <class List>
void expectDisplayedIndexValid(const List& list, int64_t displayed, const char* kind,
                               const std::string& step)
{
   if (list.size() == 0) {
      EXPECT_EQ(displayed, -1) << kind << " displayed with none, after " << step;
   } else {
      EXPECT_GE(displayed, 0) << kind << " after " << step;
      EXPECT_LT(displayed, static_cast<int64_t>(list.size())) << kind << " after " << step;
   }
}

// The document's words name only kinds of map that exist: every state bit
// of a kind and every view-class bit has a non-empty list behind it; at most
// one kind is in front and one other behind it, and only behind something;
// each list's displayed index is a map of it (or -1 when empty); the all-line
// index names the all-line map. Run after every step of a document test.
inline void expectWordsConsistent(MetaGraph& doc, const std::string& step)
{
   const int s = doc.getState();
   const int v = doc.getViewClass();
   const bool points = doc.getPointMaps().size() != 0;
   const bool drawing = doc.getDrawing().size() != 0;
   const bool graphs = doc.getShapeGraphs().size() != 0;
   const bool data = doc.getDataMaps().size() != 0;
   if (s & MetaGraph::POINTMAPS) {
      EXPECT_TRUE(points) << "state names point maps after " << step;
   }
   if (s & MetaGraph::LINEDATA) {
      EXPECT_TRUE(drawing) << "state names drawing after " << step;
   }
   if (s & MetaGraph::SHAPEGRAPHS) {
      EXPECT_TRUE(graphs) << "state names shape graphs after " << step;
   }
   if (s & MetaGraph::DATAMAPS) {
      EXPECT_TRUE(data) << "state names data maps after " << step;
   }
   if (v & 0x03) {
      EXPECT_TRUE(points) << "view 0x" << std::hex << v << " after " << step;
   }
   if (v & 0x0C) {
      EXPECT_TRUE(graphs) << "view 0x" << std::hex << v << " after " << step;
   }
   if (v & 0x60) {
      EXPECT_TRUE(data) << "view 0x" << std::hex << v << " after " << step;
   }
   EXPECT_EQ(v & ~0x6F, 0) << "view 0x" << std::hex << v << " after " << step;
   const int front = v & 0x25;
   const int back = v & 0x4A;
   EXPECT_TRUE(front == 0 || front == 0x01 || front == 0x04 || front == 0x20)
       << "view 0x" << std::hex << v << " after " << step;
   EXPECT_TRUE(back == 0 || back == 0x02 || back == 0x08 || back == 0x40)
       << "view 0x" << std::hex << v << " after " << step;
   EXPECT_FALSE(back != 0 && front == 0) << "view 0x" << std::hex << v << " after " << step;
   EXPECT_EQ(back & (front << 1), 0) << "view 0x" << std::hex << v << " after " << step;

   expectDisplayedIndexValid(doc.getPointMaps(), doc.getPointMaps().m_displayedMap, "point map",
                             step);
   expectDisplayedIndexValid(doc.getShapeGraphs(), doc.getShapeGraphs().displayedMap,
                             "shape graph", step);
   expectDisplayedIndexValid(doc.getDataMaps(), doc.getDataMaps().displayedMap, "data map", step);

   const int allLine = doc.getShapeGraphs().allLineMapIndex;
   if (allLine != -1) {
      ASSERT_LT(static_cast<size_t>(allLine), doc.getShapeGraphs().size()) << step;
      const ShapeGraph& map = doc.getShapeGraphs().at(static_cast<size_t>(allLine));
      EXPECT_TRUE(map.getName() == pstring("All-Line Map") ||
                  map.getName() == pstring("All Line Map"))
          << "all-line index names " << str(map.getName()) << " after " << step;
   }
}

// One drawing file set with one shown layer of the given lines over extent.
inline void addDrawing(MetaGraph& doc, std::initializer_list<Line> lines, const Rect2f& extent)
{
   doc.getDrawing().push_back(SpacePixelGroup<ShapeMap>(pstring("File set")));
   auto& set = doc.getDrawing().tail();
   set.push_back(ShapeMap(pstring("Layer"), 0));
   for (const Line& line : lines) {
      set.tail().addLineShape(line, false, false);
   }
   set.m_region = extent;
   doc.getDrawing().m_region = extent;
   doc.setStateBits(MetaGraph::LINEDATA);
}

// The walls of the square room (0,0)-(10,10).
inline void addSquareRoom(MetaGraph& doc)
{
   addDrawing(doc,
              {Line(Point2f(0, 0), Point2f(10, 0)), Line(Point2f(10, 0), Point2f(10, 10)),
               Line(Point2f(10, 10), Point2f(0, 10)), Line(Point2f(0, 10), Point2f(0, 0))},
              Rect2f(Point2f(0, 0), Point2f(10, 10)));
}

inline void addPointRows(PointMap& map)
{
   for (int x = 0; x < map.cols; x++) {
      for (int y = 0; y < map.rows; y++) {
         const PixelRef p(static_cast<short>(x), static_cast<short>(y));
         if (map.getPoint(p).filled()) {
            map.getAttributeTable().insertRow(pixelKey(p));
         }
      }
   }
}

// The room's grid of spacing 1, filled, with an attribute row per point
// (as the graph build would give it).
inline PointMap& addFilledRoom(MetaGraph& doc)
{
   if (doc.getDrawing().size() == 0) {
      addSquareRoom(doc);
   }
   EXPECT_TRUE(doc.defineGrid(1.0, Point2f(0, 0)));
   PointMap& map = doc.getDisplayedPointMap();
   EXPECT_TRUE(map.floodFillPoints(Point2f(5, 5), 0, nullptr));
   addPointRows(map);
   return map;
}

inline Rect2f rect(double x0, double y0, double x1, double y1)
{
   return Rect2f(Point2f(x0, y0), Point2f(x1, y1));
}

// A new data map with its grid laid for shapeCount shapes over extent.
inline ShapeMap& addGriddedDataMap(MetaGraph& doc, const char* name, int shapeCount,
                                   const Rect2f& extent)
{
   ShapeMap& map = doc.getDataMaps().at(static_cast<size_t>(doc.addDataMap(name)));
   map.initGrid(shapeCount, extent);
   return map;
}

// Adds the rectangle as a closed polygon; its reference.
inline int addBox(ShapeMap& map, const Rect2f& r)
{
   pqvector<Point2f> corners;
   corners.push_back(Point2f(r.min.x, r.min.y));
   corners.push_back(Point2f(r.max.x, r.min.y));
   corners.push_back(Point2f(r.max.x, r.max.y));
   corners.push_back(Point2f(r.min.x, r.max.y));
   return map.addPolyShape(corners, false, false);
}

// Sets the value of the shape with reference ref in the named column,
// making the column when needed.
inline void setShapeValue(ShapeMap& map, int ref, const char* column, float value)
{
   int col = map.attributes.getColumnIndex(column);
   if (col == -1) {
      col = map.attributes.insertColumn(column);
   }
   map.attributes.setValue(map.attributes.getRowIndex(ref), col, value);
}

// A column of the given name holding value in every row; its index.
inline int fillColumn(AttributeTable& table, const char* name, float value)
{
   const int col = table.insertColumn(name);
   for (int row = 0; row < table.getRowCount(); row++) {
      table.setValue(row, col, value);
   }
   return col;
}

inline float valueOf(AttributeTable& table, int key, const char* column)
{
   const int col = table.getColumnIndex(column);
   EXPECT_NE(col, -1) << column;
   const int row = table.getRowIndex(key);
   EXPECT_NE(row, -1) << key;
   return (col == -1 || row == -1) ? -99.0f : table.getValue(row, col);
}

} // namespace doctest
