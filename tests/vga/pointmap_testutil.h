#pragma once

#include <initializer_list>
#include <memory>
#include <utility>

#include "foundation/communicator.h"
#include "vga/pointmap.h"

// A drawing of one file set with one shown layer holding the given lines,
// its region the given rectangle.
inline std::unique_ptr<DrawingFileSets> makeDrawing(
    std::initializer_list<std::pair<Point2f, Point2f>> lines, const Rect2f& extent)
{
   auto drawing = std::make_unique<DrawingFileSets>(pstring());
   drawing->push_back(SpacePixelGroup<ShapeMap>(pstring("File set")));
   drawing->tail().push_back(ShapeMap(pstring("Layer"), 0));
   ShapeMap& layer = drawing->tail().tail();
   for (const auto& line : lines) {
      layer.addLineShape(Line(line.first, line.second), false, false);
   }
   drawing->tail().m_region = extent;
   drawing->m_region = extent;
   return drawing;
}

// The walls of the square room (0,0)-(10,10).
inline std::unique_ptr<DrawingFileSets> makeSquareRoom()
{
   return makeDrawing({{Point2f(0, 0), Point2f(10, 0)},
                       {Point2f(10, 0), Point2f(10, 10)},
                       {Point2f(10, 10), Point2f(0, 10)},
                       {Point2f(0, 10), Point2f(0, 0)}},
                      Rect2f(Point2f(0, 0), Point2f(10, 10)));
}

// A grid of spacing 1 over the square room, filled from (5,5).
inline PointMap& fillSquareRoom(PointMaps& maps)
{
   maps.appendNewMap(pstring("Room"));
   PointMap& map = maps.getDisplayedPointMap();
   map.defineGrid(1.0, Point2f(0, 0));
   map.floodFillPoints(Point2f(5, 5), 0, nullptr);
   return map;
}

// Records what a long operation posts; cancels itself once asked to.
class RecordingCommunicator : public Communicator
{
public:
   int records = -1;
   int lastRecord = -1;
   void postMessage(int message, int value) override
   {
      if (message == 2) {
         records = value;
      } else if (message == 3) {
         lastRecord = value;
      }
   }
};

inline int countCells(const PointMap& map, int bits)
{
   int n = 0;
   for (int x = 0; x < map.cols; x++) {
      for (int y = 0; y < map.rows; y++) {
         if ((map.getPoint(PixelRef(x, y)).m_state & bits) == bits) {
            n++;
         }
      }
   }
   return n;
}
