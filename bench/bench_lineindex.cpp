/*
 * Times a grid index of wall lines: building it, testing and splitting long lines against it, and
 * listing the cells along a line. Walls generates the lines and fill loads them into an index
 * ready for queries. The query benchmarks fill their index before the timed loop, so only the
 * queries are measured.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "maps/spacepixel.h"

namespace {

// Deterministic short walls scattered over a 1000 x 1000 plan.
struct Walls
{
   // The fixed seed makes each fresh Walls() repeat one sequence, so the 256 queries start from
   // the same lines as the first 256 walls.
   uint64_t state = 12345;
   double next()
   {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      // The top 53 bits times 2^-53 give a double from 0 up to, but not including, 1.
      return static_cast<double>(state >> 11) * 0x1.0p-53;
   }
   std::vector<Line> make(int n)
   {
      std::vector<Line> lines;
      for (int i = 0; i < n; i++) {
         Point2f a(next() * 1000, next() * 1000);
         // The second end lies within 10 of the first on each axis, which is why fill spans the
         // grid from -10 to 1010.
         lines.emplace_back(a, Point2f(a.x + next() * 20 - 10, a.y + next() * 20 - 10));
      }
      return lines;
   }
};

void fill(SpacePixel& index, const std::vector<Line>& walls)
{
   index.initGrid(static_cast<int>(walls.size()), Point2f(-10, -10), Point2f(1010, 1010), 1.0);
   for (const Line& wall : walls) {
      index.addLine(wall);
   }
   index.sortCellLines();
}

void BM_BuildIndex(benchmark::State& state)
{
   const std::vector<Line> walls = Walls().make(static_cast<int>(state.range(0)));
   for (auto _ : state) {
      SpacePixel index("walls");
      fill(index, walls);
      benchmark::DoNotOptimize(index.lines.size());
   }
}
BENCHMARK(BM_BuildIndex)->Arg(1000)->Arg(100000);

void BM_IntersectsLongLines(benchmark::State& state)
{
   SpacePixel index("walls");
   fill(index, Walls().make(static_cast<int>(state.range(0))));
   const std::vector<Line> queries = Walls().make(256);
   size_t i = 0;
   for (auto _ : state) {
      const Line& q = queries[i++ % queries.size()];
      // Crosses the whole height through the centre: an x of 200 gives (200, 0) to (800, 1000).
      Line across(Point2f(q.min.x, 0), Point2f(1000 - q.min.x, 1000));
      benchmark::DoNotOptimize(index.intersects(across, 1e-9));
   }
}
BENCHMARK(BM_IntersectsLongLines)->Arg(1000)->Arg(100000);

void BM_SplitLongLines(benchmark::State& state)
{
   SpacePixel index("walls");
   fill(index, Walls().make(static_cast<int>(state.range(0))));
   const std::vector<Line> queries = Walls().make(256);
   size_t i = 0;
   for (auto _ : state) {
      const Line& q = queries[i++ % queries.size()];
      Line across(Point2f(q.min.x, 0), Point2f(1000 - q.min.x, 1000));
      // The line is built anew in each pass, so nothing done to it here carries into the next.
      index.splitLine(across, 1);
      benchmark::DoNotOptimize(across.max.x);
   }
}
BENCHMARK(BM_SplitLongLines)->Arg(1000)->Arg(100000);

void BM_CellsOnLine(benchmark::State& state)
{
   SpacePixel index("grid");
   index.initGrid(static_cast<int>(state.range(0)), Point2f(0, 0), Point2f(1000, 1000), 1.0);
   const Line diagonal(Point2f(1, 3), Point2f(999, 997));
   for (auto _ : state) {
      benchmark::DoNotOptimize(index.cellsOnLine(diagonal, 1).size());
   }
}
BENCHMARK(BM_CellsOnLine)->Arg(10000)->Arg(1000000);

} // namespace

BENCHMARK_MAIN();
