/*
 * Times three uses of ShapeMap at growing sizes: filling and committing a field of polygons,
 * asking which polygons hold a point, and adding lines to a map with hasGraph set. Both polygon
 * benchmarks fill their map through the same helper and commit it before using it. The commit and
 * line benchmarks build a new map in each pass, so that work is part of their time.
 */
#include <benchmark/benchmark.h>

#include <cmath>

#include "maps/shapemap.h"

namespace {

// A field of n small squares on a square lattice, committed in one go.
void fillSquares(ShapeMap& map, int n)
{
   // Rounded up, so the last row may be partly full: 512 squares give side 23, 22 full rows and 6
   // squares over.
   int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
   for (int i = 0; i < n; i++) {
      double x = (i % side) * 10.0, y = (i / side) * 10.0;
      map.beginShape();
      map.addVertex(Point2f(x + 1, y + 1));
      map.addVertex(Point2f(x + 8, y + 2));
      map.addVertex(Point2f(x + 9, y + 9));
      map.addVertex(Point2f(x + 2, y + 8));
      map.endShape(false);
   }
}

void BM_CommitPolygons(benchmark::State& state)
{
   for (auto _ : state) {
      ShapeMap map("bench", 2);
      fillSquares(map, static_cast<int>(state.range(0)));
      map.commitShapes();
      benchmark::DoNotOptimize(map.rows);
   }
   state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CommitPolygons)->Range(1 << 8, 1 << 14)->Complexity();

void BM_PolygonsContainingPoint(benchmark::State& state)
{
   ShapeMap map("bench", 2);
   fillSquares(map, static_cast<int>(state.range(0)));
   map.commitShapes();
   double extent = map.region.max.x;
   int k = 0;
   for (auto _ : state) {
      pvector<int> out;
      // The points step along the diagonal from (0, extent) towards (extent, 0), 997 of them
      // before they repeat.
      double t = (k++ % 997) / 997.0;
      map.getPolygonsContaining(Point2f(extent * t, extent * (1.0 - t)), out);
      benchmark::DoNotOptimize(out.size());
   }
}
BENCHMARK(BM_PolygonsContainingPoint)->Range(1 << 8, 1 << 14);

// An axial map whose lines each cross a handful of others.
void BM_ConnectLines(benchmark::State& state)
{
   int n = static_cast<int>(state.range(0));
   for (auto _ : state) {
      ShapeMap map("axial", 32);
      map.hasGraph = 1;
      map.editable = 1;
      for (int i = 0; i < n; i++) {
         double y = i * 1.0;
         map.addLineShape(Line(Point2f(i % 7, y), Point2f(i % 7 + 6, y + 5)), true, false);
      }
      benchmark::DoNotOptimize(map.connectors.size());
   }
   state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ConnectLines)->Range(1 << 6, 1 << 10)->Complexity();

} // namespace
BENCHMARK_MAIN();
