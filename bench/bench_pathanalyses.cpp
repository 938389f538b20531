#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

#include "bench_support.h"
#include "foundation/parallelfor.h"
#include "maps/analysisoptions.h"
#include "vga/pointmap.h"
#include "vga_plans.h"

// Runs the metric and the angular analysis of every point of the office
// floor with one thread and with every core and prints the speed-ups, then
// times one visual, metric and angular step depth from one selected point
// against the whole-map analyses.

namespace {

// Without a radius a metric search costs, for every point, the cells seen
// by every turn cell of the floor (most cells of a floor of small rooms lie
// beside a wall): about an hour for the floor on one thread. The benchmark
// limits the searches to a neighbourhood of rooms; QV_BENCH_METRIC_RADIUS
// and QV_BENCH_ANGULAR_RADIUS set other radii (-1 for none).
double METRIC_RADIUS = std::getenv("QV_BENCH_METRIC_RADIUS") ? std::atof(std::getenv("QV_BENCH_METRIC_RADIUS")) : 12.0;
double ANGULAR_RADIUS = std::getenv("QV_BENCH_ANGULAR_RADIUS") ? std::atof(std::getenv("QV_BENCH_ANGULAR_RADIUS")) : 0.5;

struct Figures
{
   long long points = 0;
   std::map<int, double> metricSeconds;
   std::map<int, double> angularSeconds;
   // Processor seconds of all threads.
   std::map<int, double> metricCpu;
   std::map<int, double> angularCpu;
   double visualStep = 0, metricStep = 0, angularStep = 0;
};
Figures g_figures;

void BM_PathAnalysis(benchmark::State& state)
{
   const bool metric = state.range(0) == 0;
   const int threads = static_cast<int>(state.range(1));
   Plan& plan = office();
   AnalysisOptions options;
   options.radius = metric ? METRIC_RADIUS : ANGULAR_RADIUS;
   for (auto _ : state) {
      setParallelThreadCount(threads);
      double cpu = 0;
      const double seconds = secondsOf([&] {
         if (metric) {
            plan.map().computeMetricMeasures(nullptr, options);
         }
         else {
            plan.map().computeAngularMeasures(nullptr, options);
         }
      }, &cpu);
      (metric ? g_figures.metricSeconds : g_figures.angularSeconds)[threads] = seconds;
      (metric ? g_figures.metricCpu : g_figures.angularCpu)[threads] = cpu;
   }
   g_figures.points = plan.map().getPointCount();
   state.counters["points"] = static_cast<double>(g_figures.points);
   setParallelThreadCount(0);
}

// One selected point in a corridor of the floor.
void BM_StepDepths(benchmark::State& state)
{
   PointMap& map = office().map();
   map.clearSelection();
   map.addToSelection(map.pointToCell(Point2f(120.0, 75.0)));
   for (auto _ : state) {
      g_figures.visualStep = secondsOf([&] { map.computeVisualStepDepth(nullptr); });
      g_figures.metricStep = secondsOf([&] { map.computeMetricStepDepth(nullptr); });
      g_figures.angularStep = secondsOf([&] { map.computeAngularStepDepth(nullptr); });
   }
}

void printSummary()
{
   const int cores = parallelThreadCount();
   if (g_figures.points == 0) {
      return;
   }
   std::printf("\nMetric (radius %g) and angular (radius %g) analyses of the office floor, %lld points, "
               "1 thread and %d threads\n",
               METRIC_RADIUS, ANGULAR_RADIUS, g_figures.points, cores);
   auto line = [&](const char* name, std::map<int, double>& s, std::map<int, double>& cpu) {
      const double one = s[1], all = s[cores];
      std::printf("%-8s %8.3fs with 1 thread, %8.3fs with %d, speed-up %.1fx, %.1f us per point with 1 thread; "
                  "processor seconds %.3f and %.3f\n",
                  name, one, all, cores, all > 0 ? one / all : 0.0, one * 1e6 / static_cast<double>(g_figures.points),
                  cpu[1], cpu[cores]);
   };
   line("metric", g_figures.metricSeconds, g_figures.metricCpu);
   line("angular", g_figures.angularSeconds, g_figures.angularCpu);
   if (g_figures.visualStep > 0) {
      const double m1 = g_figures.metricSeconds[1], a1 = g_figures.angularSeconds[1];
      std::printf("step depth from one point: visual %.4fs, metric %.4fs, angular %.4fs; a step depth costs "
                  "1/%.0f (metric) and 1/%.0f (angular) of the 1-thread whole-map analysis\n",
                  g_figures.visualStep, g_figures.metricStep, g_figures.angularStep,
                  g_figures.metricStep > 0 ? m1 / g_figures.metricStep : 0.0,
                  g_figures.angularStep > 0 ? a1 / g_figures.angularStep : 0.0);
   }
}

} // namespace

int main(int argc, char** argv)
{
   const int cores = parallelThreadCount();
   for (int metric : {0, 1}) {
      for (int threads : {1, cores}) {
         benchsupport::registerOnce(metric == 0 ? "MetricMeasures/office floor" : "AngularMeasures/office floor",
             BM_PathAnalysis, {metric, threads}, benchmark::kSecond);
      }
   }
   benchsupport::registerOnce("StepDepths/office floor", BM_StepDepths, {}, benchmark::kMillisecond);
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   printSummary();
   benchmark::Shutdown();
   return 0;
}
