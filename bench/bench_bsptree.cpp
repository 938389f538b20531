/*
 * Times BSPNode::build on short segments scattered over a square and on overlapping segments along
 * one straight line. The lines are prepared before the loop; each iteration reseeds the random
 * streams and builds into a new root, so they all begin from the same state.
 */
#include <benchmark/benchmark.h>

#include <random>

#include "foundation/bsptree.h"
#include "foundation/randomstreams.h"

static prefvec<TaggedLine> scatteredLines(int n)
{
   std::mt19937 gen(3);
   std::uniform_real_distribution<double> coord(0, 1000);
   std::uniform_real_distribution<double> offset(-20, 20);
   prefvec<TaggedLine> lines;
   for (int i = 0; i < n; i++) {
      Point2f a(coord(gen), coord(gen));
      lines.push_back(TaggedLine(Line(a, a + Point2f(offset(gen), offset(gen))), i));
   }
   return lines;
}

static void BM_BuildScattered(benchmark::State& state)
{
   prefvec<TaggedLine> lines = scatteredLines(static_cast<int>(state.range(0)));
   for (auto _ : state) {
      seedRandom(1, 0);
      BSPNode root;
      root.build(nullptr, 0, lines, nullptr);
      benchmark::DoNotOptimize(root.left);
   }
   state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BuildScattered)->RangeMultiplier(4)->Range(256, 65536)->Complexity();

static void BM_BuildCollinearRun(benchmark::State& state)
{
   prefvec<TaggedLine> lines;
   for (int i = 0; i < state.range(0); i++) {
      double a = i % 1000;
      lines.push_back(TaggedLine(Line(Point2f(a, 0), Point2f(a + 1 + i % 7, 0)), i));
   }
   for (auto _ : state) {
      seedRandom(1, 0);
      BSPNode root;
      root.build(nullptr, 0, lines, nullptr);
      benchmark::DoNotOptimize(root.left);
   }
   state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BuildCollinearRun)->RangeMultiplier(4)->Range(1024, 262144)->Complexity();

BENCHMARK_MAIN();
