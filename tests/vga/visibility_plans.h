#pragma once

#include <cstdint>
#include <cstring>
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

inline PlanMap partitionedRoom()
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
   return fillPlan(std::move(drawing), 1.0, Point2f(1, 1));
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
