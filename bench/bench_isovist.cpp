/*
 * Times two analyses of the same office floor at several thread counts and reports how they scale.
 * The thread count reaches a benchmark as its argument and is the key under which its time is
 * stored, so the summary can set each run against the one with a single thread. The summary
 * therefore runs after all the benchmarks, and the isovist runs also supply the point count it
 * needs.
 */
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

#include "bench_support.h"
#include "foundation/parallelfor.h"
#include "vga/drawingtree.h"
#include "vga/pointmap.h"
#include "vga_plans.h"

// Computes the isovist measures and the through vision of every point of
// the office floor with one thread, eight and every core, and prints the
// points, seconds, speed-ups and microseconds per isovist.

namespace {

// The maps are keyed by thread count and ordered, so the summary lists the runs from few threads
// to many.
struct Figures
{
   long long points = 0;
   double treeSeconds = 0;
   std::map<int, double> isovistSeconds;
   std::map<int, double> isovistCpuSeconds;
   std::map<int, double> throughSeconds;
};
Figures g_figures;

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
      // Wall time is returned, while processor time goes into the map entry passed by address,
      // which the subscript creates if it is new. Comparing the two across thread counts shows how
      // much extra work the threads cost.
      const double seconds = secondsOf([&] { plan.map().computeIsovistMeasures(nullptr, tree, false); },
                                       &g_figures.isovistCpuSeconds[threads]);
      g_figures.isovistSeconds[threads] = seconds;
      g_figures.points = plan.map().getPointCount();
   }
   state.counters["points"] = static_cast<double>(g_figures.points);
   // Undoes the thread count set above, so that it does not carry over to what runs next.
   setParallelThreadCount(0);
}

// Works from the point map alone, so no tree is built here.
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
   // Only the isovist benchmark sets the point count, so a run that filters it out prints nothing,
   // even if through vision was timed.
   if (g_figures.points == 0) {
      return;
   }
   const double points = static_cast<double>(g_figures.points);
   std::printf("\nIsovists of the office floor, %lld points, tree of the drawing built in %.4fs\n", g_figures.points,
               g_figures.treeSeconds);
   // The base of the speed-ups: 8 s with one thread against 2 s with eight is 4.0x. Over 100,000
   // points, 2 s is 20 us per isovist.
   const double i1 = g_figures.isovistSeconds[1];
   std::printf("isovist measures %8.3fs with 1 thread, %.1f us per isovist\n", i1, i1 * 1e6 / points);
   for (const auto& entry : g_figures.isovistSeconds) {
      if (entry.first != 1 && entry.second > 0) {
         std::printf("isovist measures %8.3fs with %d threads, speed-up %.1fx, %.2f us per isovist "
                     "(processor time %.3fs against %.3fs with 1 thread)\n",
                     entry.second, entry.first, i1 / entry.second, entry.second * 1e6 / points,
                     g_figures.isovistCpuSeconds[entry.first], g_figures.isovistCpuSeconds[1]);
      }
   }
   const double t1 = g_figures.throughSeconds[1];
   for (const auto& entry : g_figures.throughSeconds) {
      // The single-thread time is 0 when that run was filtered out, and then there is no speed-up
      // to print.
      if (entry.first != 1 && entry.second > 0 && t1 > 0) {
         std::printf("through vision   %8.3fs with 1 thread, %8.3fs with %d, speed-up %.1fx\n", t1, entry.second,
                     entry.first, t1 / entry.second);
      }
   }
}

} // namespace

int main(int argc, char** argv)
{
   // Read before any benchmark changes the count. The tests below keep the list free of
   // duplicates: 4 cores give 1 and 4, 8 give 1 and 8, and 16 give 1, 8 and 16.
   const int cores = parallelThreadCount();
   std::vector<int> threadCounts = {1};
   if (cores > 8) {
      threadCounts.push_back(8);
   }
   if (cores > 1) {
      threadCounts.push_back(cores);
   }
   for (int threads : threadCounts) {
      benchsupport::registerOnce("IsovistMeasures/office floor", BM_IsovistMeasures, {threads}, benchmark::kSecond);
   }
   for (int threads : threadCounts) {
      benchsupport::registerOnce("ThroughVision/office floor", BM_ThroughVision, {threads}, benchmark::kSecond);
   }
   // Registration comes first, since the run covers only benchmarks already registered.
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   printSummary();
   benchmark::Shutdown();
   return 0;
}
