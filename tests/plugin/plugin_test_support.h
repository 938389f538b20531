#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "document/metagraph.h"
#include "plugin/graphinterface.h"

namespace plugintest {

inline std::string str(const char* text) { return text != nullptr ? std::string(text) : "(null)"; }

// A drawing of one file set with one shown layer of the given walls.
inline void addWalls(MetaGraph& doc, std::initializer_list<Line> walls, const Rect2f& extent)
{
   doc.getDrawing().push_back(SpacePixelGroup<ShapeMap>(pstring("File set")));
   auto& set = doc.getDrawing().tail();
   set.push_back(ShapeMap(pstring("Layer"), 0));
   for (const Line& line : walls) {
      set.tail().addLineShape(line, false, false);
   }
   set.m_region = extent;
   doc.getDrawing().m_region = extent;
   doc.setStateBits(MetaGraph::LINEDATA);
}

// The square room (0,0)-(size,size) with a grid of spacing 1, filled from
// its middle, and, when asked, its visibility graph.
inline PointMap& addRoomPointMap(MetaGraph& doc, double size, bool withGraph)
{
   if (doc.getDrawing().size() == 0) {
      addWalls(doc,
               {Line(Point2f(0, 0), Point2f(size, 0)), Line(Point2f(size, 0), Point2f(size, size)),
                Line(Point2f(size, size), Point2f(0, size)), Line(Point2f(0, size), Point2f(0, 0))},
               Rect2f(Point2f(0, 0), Point2f(size, size)));
   }
   EXPECT_TRUE(doc.defineGrid(1.0, Point2f(0, 0)));
   PointMap& map = doc.getDisplayedPointMap();
   EXPECT_TRUE(map.floodFillPoints(Point2f(size / 2, size / 2), 0, nullptr));
   if (withGraph) {
      EXPECT_TRUE(map.makeGraph(nullptr, false, -1.0));
   }
   return map;
}

// A host's view of a document that the test builds and keeps owning.
struct AttachedFile
{
   MetaGraph doc;
   IGraphFile file;

   AttachedFile() { file.setData(&doc); }
};

// The wrapper of the n-th shape map in the file's order.
inline IShapeMap* nthShapeMap(IGraphFile& file, int n)
{
   IShapeMap* map = file.getFirstShapeMap();
   for (int i = 0; i < n && map != nullptr; i++) {
      map = file.getNextShapeMap();
   }
   return map;
}

} // namespace plugintest
