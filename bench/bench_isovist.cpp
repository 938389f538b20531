#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>

#include "foundation/parallelfor.h"
#include "vga/drawingtree.h"
#include "vga/pointmap.h"
#include "vga_plans.h"

// Computes the isovist measures and the through vision of every point of
// the office floor with one thread and with every core, and prints the
// points, seconds, speed-ups and microseconds per isovist.

namespace {

struct Figures
{
   long long points = 0;
   double treeSeconds = 0;
   std::map<int, double> isovistSeconds;
   std::map<int, double> throughSeconds;
};
Figures g_figures;

double secondsOf(const std::function<void()>& f)
{
   auto start = std::chrono::steady_clock::now();
   f();
   return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The office floor with its graph, built once for every run.
Plan& office()
{
   static Plan plan = [] {
      Plan p = officeFloor();
      setParallelThreadCount(0);
      p.map().makeGraph(nullptr, false, -1.0);
      return p;
   }();
   return plan;
}

// The tree is built before the clock starts: it is built once per document,
// and its time is printed on its own.
void BM_IsovistMeasures(benchmark::State& state)
{
   const int threads = static_cast<int>(state.range(0));
   Plan& plan = office();
   DrawingTree tree;
   g_figures.treeSeconds = secondsOf([&] { buildBspTree(tree, *plan.drawing, nullptr); });
   for (auto _ : state) {
      setParallelThreadCount(threads);
      const double seconds = secondsOf([&] { plan.map().computeIsovistMeasures(nullptr, tree, false); });
      g_figures.isovistSeconds[threads] = seconds;
      g_figures.points = plan.map().getPointCount();
   }
   state.counters["points"] = static_cast<double>(g_figures.points);
   setParallelThreadCount(0);
}

void BM_ThroughVision(benchmark::State& state)
{
   const int threads = static_cast<int>(state.range(0));
   Plan& plan = office();
   for (auto _ : state) {
      setParallelThreadCount(threads);
      g_figures.throughSeconds[threads] = secondsOf([&] { plan.map().computeThroughVision(nullptr); });
   }
   setParallelThreadCount(0);
}

void printSummary()
{
   const int cores = parallelThreadCount();
   if (g_figures.points == 0) {
      return;
   }
   const double points = static_cast<double>(g_figures.points);
   const double i1 = g_figures.isovistSeconds[1], in = g_figures.isovistSeconds[cores];
   std::printf("\nIsovists of the office floor, %lld points, tree of the drawing built in %.4fs\n", g_figures.points,
               g_figures.treeSeconds);
   std::printf("isovist measures %8.3fs with 1 thread, %8.3fs with %d, speed-up %.1fx, %.1f us per isovist "
               "(%.2f us per isovist with %d threads)\n",
               i1, in, cores, in > 0 ? i1 / in : 0.0, i1 * 1e6 / points, in * 1e6 / points, cores);
   const double t1 = g_figures.throughSeconds[1], tn = g_figures.throughSeconds[cores];
   if (t1 > 0) {
      std::printf("through vision   %8.3fs with 1 thread, %8.3fs with %d, speed-up %.1fx\n", t1, tn, cores,
                  tn > 0 ? t1 / tn : 0.0);
   }
}

} // namespace

int main(int argc, char** argv)
{
   const int cores = parallelThreadCount();
   for (int threads : {1, cores}) {
      benchmark::RegisterBenchmark("IsovistMeasures/office floor", BM_IsovistMeasures)
          ->Arg(threads)
          ->Iterations(1)
          ->Unit(benchmark::kSecond)
          ->UseRealTime();
   }
   for (int threads : {1, cores}) {
      benchmark::RegisterBenchmark("ThroughVision/office floor", BM_ThroughVision)
          ->Arg(threads)
          ->Iterations(1)
          ->Unit(benchmark::kSecond)
          ->UseRealTime();
   }
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   printSummary();
   benchmark::Shutdown();
   return 0;
}
