#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "foundation/parallelfor.h"
#include "vga/pointmap.h"

// The plans the point-map benchmarks run on: an open room and an office
// floor, filled with points of spacing 1 unless another is given.

using Walls = std::vector<std::pair<Point2f, Point2f>>;

struct Plan
{
   std::unique_ptr<DrawingFileSets> drawing;
   std::unique_ptr<PointMaps> maps;
   PointMap& map() { return maps->getDisplayedPointMap(); }
};

inline Plan makePlan(const Walls& walls, const Rect2f& extent, const Point2f& seed, double spacing = 1.0)
{
   Plan plan;
   plan.drawing = std::make_unique<DrawingFileSets>(pstring());
   plan.drawing->push_back(SpacePixelGroup<ShapeMap>(pstring("File set")));
   plan.drawing->tail().push_back(ShapeMap(pstring("Layer"), 0));
   ShapeMap& layer = plan.drawing->tail().tail();
   for (const auto& w : walls) {
      layer.addLineShape(Line(w.first, w.second), false, false);
   }
   plan.drawing->tail().m_region = extent;
   plan.drawing->m_region = extent;
   plan.maps = std::make_unique<PointMaps>(plan.drawing.get());
   plan.maps->appendNewMap(pstring("Bench"));
   plan.map().defineGrid(spacing, Point2f(0, 0));
   plan.map().floodFillPoints(seed, 0, nullptr);
   return plan;
}

inline void rectangle(Walls& walls, double x0, double y0, double x1, double y1)
{
   walls.push_back({Point2f(x0, y0), Point2f(x1, y0)});
   walls.push_back({Point2f(x1, y0), Point2f(x1, y1)});
   walls.push_back({Point2f(x1, y1), Point2f(x0, y1)});
   walls.push_back({Point2f(x0, y1), Point2f(x0, y0)});
}

// A horizontal wall from x0 to x1 at y, broken by the given gaps (sorted).
inline void brokenWall(Walls& walls, double y, double x0, double x1, const std::vector<std::pair<double, double>>& gaps)
{
   double from = x0;
   for (const auto& g : gaps) {
      walls.push_back({Point2f(from, y), Point2f(g.first, y)});
      from = g.second;
   }
   walls.push_back({Point2f(from, y), Point2f(x1, y)});
}

// An open room of 100 x 100 points.
inline Plan openRoom()
{
   Walls walls;
   rectangle(walls, 0, 0, 101, 101);
   return makePlan(walls, Rect2f(Point2f(0, 0), Point2f(101, 101)), Point2f(50, 50));
}

// An office floor 240 x 150: five corridors, rooms of 12 on either side
// with a door each, back-to-back rooms between corridors, and a main
// corridor across them all. Walls sit at odd offsets from the grid. At
// spacing 1 it holds about 34,700 points; the large office floor is the same
// plan at spacing 0.58, about 104,000 points, each seeing about three times
// as many.
inline Plan officeFloor(double spacing = 1.0)
{
   const double width = 240, height = 150, half = 1.63;
   const double mainLeft = 117.37, mainRight = 122.63;
   Walls walls;
   rectangle(walls, 0, 0, width, height);

   std::vector<double> dividers;
   for (int j = 1; j < 20; j++) {
      double x = 12 * j + 0.41;
      if (x < mainLeft - 1 || x > mainRight + 1) {
         dividers.push_back(x);
      }
   }
   std::vector<double> roomLefts = {0};
   for (double x : dividers) {
      if (x > mainRight && roomLefts.back() < mainRight) {
         roomLefts.push_back(mainRight);
      }
      roomLefts.push_back(x);
   }
   std::vector<std::pair<double, double>> doors;
   for (double left : roomLefts) {
      doors.push_back({left + 4.3, left + 6.2});
   }
   doors.push_back({mainLeft, mainRight});
   std::sort(doors.begin(), doors.end());

   std::vector<std::pair<double, double>> bands; // room bands between walls
   double bandStart = 0;
   for (int k = 0; k < 5; k++) {
      const double cy = 15 + 30 * k;
      brokenWall(walls, cy - half, 0, width, doors);
      brokenWall(walls, cy + half, 0, width, doors);
      bands.push_back({bandStart, cy - half});
      if (k < 4) {
         const double middle = cy + 15;
         brokenWall(walls, middle, 0, width, {{mainLeft, mainRight}});
         bands.push_back({cy + half, middle});
         bandStart = middle;
      }
      else {
         bands.push_back({cy + half, height});
      }
   }
   for (const auto& band : bands) {
      for (double x : dividers) {
         walls.push_back({Point2f(x, band.first), Point2f(x, band.second)});
      }
      walls.push_back({Point2f(mainLeft, band.first), Point2f(mainLeft, band.second)});
      walls.push_back({Point2f(mainRight, band.first), Point2f(mainRight, band.second)});
   }
   return makePlan(walls, Rect2f(Point2f(0, 0), Point2f(width, height)), Point2f(120, 15), spacing);
}

constexpr double LARGE_OFFICE_SPACING = 0.58;

// The office floor with its visibility graph, built once (on every core)
// for all the runs of a benchmark.
inline Plan& office()
{
   static Plan plan = [] {
      Plan p = officeFloor();
      setParallelThreadCount(0);
      p.map().makeGraph(nullptr, false, -1.0);
      return p;
   }();
   return plan;
}

// Wall-clock seconds of f; cpu, when given, receives the processor seconds
// of every thread, which show how much work the threads shared when the
// machine is busy with other work too.
inline double secondsOf(const std::function<void()>& f, double* cpu = nullptr)
{
   const double cpuStart = benchsupport::cpuSeconds();
   const auto start = std::chrono::steady_clock::now();
   f();
   const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
   if (cpu != nullptr) {
      *cpu = benchsupport::cpuSeconds() - cpuStart;
   }
   return wall;
}
