#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>

#include "vga/pointmap.h"

namespace {

// A square room of the given side with a row of pillars, as one drawing
// file set of one layer.
std::unique_ptr<DrawingFileSets> roomWithPillars(double side)
{
   auto drawing = std::make_unique<DrawingFileSets>(pstring());
   drawing->push_back(SpacePixelGroup<ShapeMap>(pstring("File set")));
   drawing->tail().push_back(ShapeMap(pstring("Walls"), 0));
   ShapeMap& layer = drawing->tail().tail();
   const Point2f corners[] = {Point2f(0, 0), Point2f(side, 0), Point2f(side, side),
                              Point2f(0, side)};
   for (int i = 0; i < 4; i++) {
      layer.addLineShape(Line(corners[i], corners[(i + 1) % 4]), false, false);
   }
   for (double x = 5; x < side - 5; x += 10) {
      layer.addLineShape(Line(Point2f(x, side / 2), Point2f(x + 1, side / 2 + 1)), false, false);
   }
   drawing->m_region = Rect2f(Point2f(0, 0), Point2f(side, side));
   return drawing;
}

// The fill visits each filled cell once and tests only the lines of the two
// cells of a step: its time should follow the number of cells.
void BM_FloodFill(benchmark::State& state)
{
   auto drawing = roomWithPillars(static_cast<double>(state.range(0)));
   PointMap map(pstring("Bench"));
   map.attachLineIndex(drawing.get());
   map.defineGrid(1.0, Point2f(0, 0));
   for (auto _ : state) {
      map.removePoints();
      map.floodFillPoints(Point2f(2.5, 2.5), 0, nullptr);
      benchmark::DoNotOptimize(map.getPointCount());
   }
   state.SetComplexityN(state.range(0) * state.range(0));
}
BENCHMARK(BM_FloodFill)->Arg(50)->Arg(100)->Arg(200)->Complexity();

void BM_ApplyDrawingLines(benchmark::State& state)
{
   auto drawing = roomWithPillars(static_cast<double>(state.range(0)));
   PointMap map(pstring("Bench"));
   map.attachLineIndex(drawing.get());
   map.defineGrid(1.0, Point2f(0, 0));
   for (auto _ : state) {
      map.m_linesApplied = false;
      benchmark::DoNotOptimize(map.blockLines());
   }
}
BENCHMARK(BM_ApplyDrawingLines)->Arg(100)->Arg(200);

void BM_WriteAndReadFilledMap(benchmark::State& state)
{
   auto drawing = roomWithPillars(static_cast<double>(state.range(0)));
   PointMaps maps(drawing.get());
   maps.appendNewMap(pstring("Bench"));
   PointMap& map = maps.getDisplayedPointMap();
   map.defineGrid(1.0, Point2f(0, 0));
   map.floodFillPoints(Point2f(2.5, 2.5), 0, nullptr);
   for (auto _ : state) {
      std::stringstream bytes;
      maps.write(bytes, 440, false);
      PointMaps again(drawing.get());
      again.read(bytes, 440);
      benchmark::DoNotOptimize(again.size());
   }
}
BENCHMARK(BM_WriteAndReadFilledMap)->Arg(100);

} // namespace

BENCHMARK_MAIN();
