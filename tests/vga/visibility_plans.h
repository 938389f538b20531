#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "foundation/parallelfor.h"
#include "pointmap_testutil.h"
#include "vga/pointmap.h"
#include "vga/visibilitynode.h"

// A point map over its own drawing, kept together so the drawing outlives
// the map.
struct PlanMap
{
   std::unique_ptr<DrawingFileSets> drawing;
   std::unique_ptr<PointMaps> maps;
   PointMap& map() { return maps->getDisplayedPointMap(); }
};

// A grid of the given spacing over the drawing, filled from the seed.
inline PlanMap fillPlan(std::unique_ptr<DrawingFileSets> drawing, double spacing, const Point2f& seed)
{
   PlanMap plan;
   plan.drawing = std::move(drawing);
   plan.maps = std::make_unique<PointMaps>(plan.drawing.get());
   plan.maps->appendNewMap(pstring("Plan"));
   plan.map().defineGrid(spacing, Point2f(0, 0));
   plan.map().floodFillPoints(seed, 0, nullptr);
   return plan;
}

// A room (0,0)-(12,10) split by walls at odd coordinates, so that no sight
// line between cell centres grazes a wall end: a partition with a door, a
// free-standing pillar and a diagonal screen.
inline std::vector<std::pair<Point2f, Point2f>> wallsOfPartitionedRoom()
{
   return {{Point2f(0, 0), Point2f(12, 0)},
           {Point2f(12, 0), Point2f(12, 10)},
           {Point2f(12, 10), Point2f(0, 10)},
           {Point2f(0, 10), Point2f(0, 0)},
           {Point2f(6.3719, 0), Point2f(6.3719, 4.2137)},
           {Point2f(6.3719, 6.1303), Point2f(6.3719, 10)},
           {Point2f(2.7131, 6.8329), Point2f(3.4319, 6.8329)},
           {Point2f(3.4319, 6.8329), Point2f(3.4319, 7.5907)},
           {Point2f(8.1727, 2.2911), Point2f(10.6133, 4.8719)}};
}

inline PlanMap partitionedRoom(double spacing = 1.0)
{
   auto walls = wallsOfPartitionedRoom();
   auto drawing = std::make_unique<DrawingFileSets>(pstring());
   drawing->push_back(SpacePixelGroup<ShapeMap>(pstring("File set")));
   drawing->tail().push_back(ShapeMap(pstring("Layer"), 0));
   for (const auto& w : walls) {
      drawing->tail().tail().addLineShape(Line(w.first, w.second), false, false);
   }
   Rect2f extent(Point2f(0, 0), Point2f(12, 10));
   drawing->tail().m_region = extent;
   drawing->m_region = extent;
   return fillPlan(std::move(drawing), spacing, Point2f(1, 1));
}

// The filled cells in x-major order.
inline std::vector<PixelRef> filledCells(const PointMap& map)
{
   std::vector<PixelRef> out;
   for (short x = 0; x < map.cols; x++) {
      for (short y = 0; y < map.rows; y++) {
         if (map.getPoint(PixelRef(x, y)).filled()) {
            out.emplace_back(x, y);
         }
      }
   }
   return out;
}

// Runs f with the given thread count, restoring the machine's count after.
template <class F>
void withThreads(int threads, F&& f)
{
   setParallelThreadCount(threads);
   try {
      f();
   }
   catch (...) {
      setParallelThreadCount(0);
      throw;
   }
   setParallelThreadCount(0);
}

inline std::vector<PixelRef> seenCells(const PointMap& map, const PixelRef& p)
{
   pvector<PixelRef> cells;
   map.getPoint(p).m_node->contents(cells, map);
   std::vector<PixelRef> out;
   for (size_t i = 0; i < cells.size(); i++) {
      out.push_back(cells[i]);
   }
   return out;
}

inline float valueOf(PointMap& map, const PixelRef& p, const char* column)
{
   AttributeTable& table = map.getAttributeTable();
   int row = table.getRowIndex(pixelKey(p));
   int col = table.getColumnIndex(pstring(column));
   if (row == -1 || col == -1) {
      return -2.0f;
   }
   return table.getValue(row, col);
}

inline uint32_t bitsOf(float f)
{
   uint32_t u;
   std::memcpy(&u, &f, sizeof u);
   return u;
}

using Sight = std::map<PixelRef, std::vector<PixelRef>>;

// A map whose visibility graph is given cell by cell instead of swept, so
// that the measures can be checked against values worked out by hand.
inline PlanMap handBuiltMap(const Sight& sight)
{
   PlanMap plan;
   plan.drawing = makeDrawing({}, Rect2f(Point2f(0, 0), Point2f(9, 9)));
   plan.maps = std::make_unique<PointMaps>(plan.drawing.get());
   plan.maps->appendNewMap(pstring("Hand"));
   PointMap& map = plan.map();
   map.defineGrid(1.0, Point2f(0, 0));
   for (const auto& entry : sight) {
      GridPoint& cell = map.getPoint(entry.first);
      cell.m_state = GridPoint::FILLED;
      map.m_pointCount++;
      map.getAttributeTable().insertRow(pixelKey(entry.first));
      pvector<PixelRef> lists[32];
      float distances[32] = {};
      for (const PixelRef& p : entry.second) {
         lists[whichBin(p.x - entry.first.x, p.y - entry.first.y)].push_back(p);
      }
      cell.m_node = std::make_unique<VisibilityNode>();
      cell.m_node->make(entry.first, lists, distances, 255);
   }
   map.m_processed = true;
   return plan;
}

// Points (0,0) to (n-1,0), each seeing only its neighbours.
inline Sight path(short n)
{
   Sight s;
   for (short x = 0; x < n; x++) {
      std::vector<PixelRef>& seen = s[PixelRef(x, 0)];
      if (x > 0) {
         seen.emplace_back(x - 1, 0);
      }
      if (x + 1 < n) {
         seen.emplace_back(x + 1, 0);
      }
   }
   return s;
}

// Two paths of three, (0,0)-(2,0) and (0,5)-(2,5), each point seeing only
// its neighbours.
inline Sight twoPaths()
{
   Sight s = path(3);
   for (short x = 0; x < 3; x++) {
      std::vector<PixelRef>& seen = s[PixelRef(x, 5)];
      if (x > 0) {
         seen.emplace_back(x - 1, 5);
      }
      if (x < 2) {
         seen.emplace_back(x + 1, 5);
      }
   }
   return s;
}

// A progress clock that leaps a second at every reading (and wraps), so
// that every progress check of an analysis polls.
struct LeapingClock
{
   static long long now()
   {
      static long long t = 0;
      t = (t + 1000) % 100000;
      return t;
   }
};
