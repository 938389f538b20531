#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "foundation/parallelfor.h"
#include "maps/analysisoptions.h"
#include "vga/pointmap.h"
#include "vga/visibilitynode.h"
#include "vga_plans.h"

// Builds the visibility graph and runs the global visual analysis on two
// plans, with one thread and with every core, and prints points, visible
// pairs, seconds, speed-ups and memory per point. Then the large office floor
// (the office plan at spacing 0.58, about 104,000 points): the build and the
// global measures on 8 threads, with the peak memory of the whole (map,
// graph, analysis) per point, and the time per point visited by the searches;
// with QV_BENCH_ONE_THREAD=1 also on one thread (which takes many minutes).

namespace {

Plan makeNamed(int which) { return which == 0 ? openRoom() : officeFloor(); }
const char* planName(int which) { return which == 0 ? "open room 100x100" : "office floor"; }

struct Figures
{
   long long points = 0;
   long long pairs = 0;
   double graphBytesPerPoint = 0;
   std::map<int, double> buildSeconds;
   std::map<int, double> analysisSeconds;
   std::map<int, double> localSeconds;
};
std::map<int, Figures> g_figures;
long peakRssBefore = 0;

using benchsupport::peakRssKb;

// What the nodes of the graph hold, per point.
double graphBytesPerPoint(PointMap& map)
{
   double bytes = 0;
   long long points = 0;
   for (short x = 0; x < map.cols; x++) {
      for (short y = 0; y < map.rows; y++) {
         const GridPoint& cell = map.getPoint(PixelRef(x, y));
         if (!cell.m_node) {
            continue;
         }
         points++;
         bytes += sizeof(VisibilityNode);
         for (const VisibilityBin& bin : cell.m_node->m_bins) {
            bytes += static_cast<double>(bin.m_runs.capacity() * sizeof(PixelVec));
         }
      }
   }
   return points ? bytes / static_cast<double>(points) : 0.0;
}

void BM_BuildGraph(benchmark::State& state)
{
   const int which = static_cast<int>(state.range(0));
   const int threads = static_cast<int>(state.range(1));
   for (auto _ : state) {
      state.PauseTiming();
      Plan plan = makeNamed(which);
      setParallelThreadCount(threads);
      state.ResumeTiming();
      double seconds = secondsOf([&] { plan.map().makeGraph(nullptr, false, -1.0); });
      state.PauseTiming();
      Figures& f = g_figures[which];
      f.buildSeconds[threads] = seconds;
      f.points = plan.map().getPointCount();
      AttributeTable& table = plan.map().getAttributeTable();
      f.pairs = static_cast<long long>(table.getColumn(table.getColumnIndex(pstring("Connectivity"))).total);
      f.graphBytesPerPoint = graphBytesPerPoint(plan.map());
      state.counters["points"] = static_cast<double>(f.points);
      state.counters["pairs"] = static_cast<double>(f.pairs);
      state.ResumeTiming();
   }
   setParallelThreadCount(0);
}

// range(2): 0 the global measures, 1 the local ones.
void BM_VisualAnalysis(benchmark::State& state)
{
   const int which = static_cast<int>(state.range(0));
   const int threads = static_cast<int>(state.range(1));
   const bool local = state.range(2) != 0;
   AnalysisOptions options;
   options.outputType = 1;
   options.globalMeasures = local ? 0 : 1;
   options.localMeasures = local ? 1 : 0;
   for (auto _ : state) {
      state.PauseTiming();
      Plan plan = makeNamed(which);
      setParallelThreadCount(0);
      plan.map().makeGraph(nullptr, false, -1.0);
      setParallelThreadCount(threads);
      state.ResumeTiming();
      double seconds = secondsOf([&] { plan.map().computeVisualMeasures(nullptr, options, false); });
      (local ? g_figures[which].localSeconds : g_figures[which].analysisSeconds)[threads] = seconds;
   }
   setParallelThreadCount(0);
}

struct LargeFigures
{
   long long points = 0;
   double visits = 0;
   double buildSeconds = 0;
   double analysisSeconds = 0;
   double analysisCpuSeconds = 0;
   double peakBytes = 0;
   double load = 0;
};
std::map<int, LargeFigures> g_large;
constexpr int LARGE_THREADS = 8;

// range(0): the threads of the build and of the analysis.
void BM_LargeOffice(benchmark::State& state)
{
   const int threads = static_cast<int>(state.range(0));
   AnalysisOptions options;
   options.outputType = 1;
   options.globalMeasures = 1;
   for (auto _ : state) {
      LargeFigures& f = g_large[threads];
      const long before = benchsupport::residentKb();
      benchsupport::resetPeakRss();
      {
         Plan plan = officeFloor(LARGE_OFFICE_SPACING);
         setParallelThreadCount(threads);
         f.buildSeconds = secondsOf([&] { plan.map().makeGraph(nullptr, false, -1.0); });
         f.analysisSeconds = secondsOf([&] { plan.map().computeVisualMeasures(nullptr, options, false); },
                                       &f.analysisCpuSeconds);
         f.peakBytes = static_cast<double>(benchsupport::statusKb("VmHWM:") - before) * 1024.0;
         f.points = plan.map().getPointCount();
         AttributeTable& table = plan.map().getAttributeTable();
         f.visits = table.getColumn(table.getColumnIndex(pstring("Visual Node Count"))).total;
      }
      f.load = benchsupport::loadAverage();
      state.counters["points"] = static_cast<double>(f.points);
   }
   setParallelThreadCount(0);
}

void printLarge()
{
   if (g_large.empty()) {
      return;
   }
   std::printf("\nLarge office floor (spacing %.2f), global visual measures\n", LARGE_OFFICE_SPACING);
   std::printf("%8s %8s %14s %9s %10s %12s %12s %11s %6s\n", "threads", "points", "point visits", "build",
               "analysis", "ns/visit", "cpu ns/visit", "peak B/pt", "load");
   for (auto& entry : g_large) {
      const LargeFigures& f = entry.second;
      std::printf("%8d %8lld %14.0f %8.2fs %9.2fs %12.2f %12.2f %11.0f %6.1f\n", entry.first, f.points, f.visits,
                  f.buildSeconds, f.analysisSeconds, f.analysisSeconds / f.visits * 1e9,
                  f.analysisCpuSeconds / f.visits * 1e9, f.peakBytes / static_cast<double>(f.points), f.load);
   }
   if (g_large.count(1) && g_large.count(LARGE_THREADS)) {
      std::printf("speed-up 1 -> %d threads: build %.1fx, analysis %.1fx\n", LARGE_THREADS,
                  g_large[1].buildSeconds / g_large[LARGE_THREADS].buildSeconds,
                  g_large[1].analysisSeconds / g_large[LARGE_THREADS].analysisSeconds);
   }
}

void registerAll()
{
   // First, so that its peak memory is measured before the other plans
   // leave the heap grown.
   benchsupport::registerOnce("LargeOfficeFloor", BM_LargeOffice, {LARGE_THREADS}, benchmark::kSecond);
   const char* one = std::getenv("QV_BENCH_ONE_THREAD");
   if (one != nullptr && std::string(one) == "1") {
      benchsupport::registerOnce("LargeOfficeFloor", BM_LargeOffice, {1}, benchmark::kSecond);
   }
   const int cores = parallelThreadCount();
   for (int which : {0, 1}) {
      for (int threads : {1, cores}) {
         benchsupport::registerOnce(std::string("BuildGraph/") + planName(which),
             BM_BuildGraph, {which, threads}, benchmark::kSecond);
      }
      for (int threads : {1, cores}) {
         benchsupport::registerOnce(std::string("VisualAnalysis/") + planName(which),
             BM_VisualAnalysis, {which, threads, 0}, benchmark::kSecond);
      }
   }
   // The local measures cost the cells seen by every point seen: the office
   // only, an open room would take hours.
   for (int threads : {1, cores}) {
      benchsupport::registerOnce("LocalMeasures/office floor",
          BM_VisualAnalysis, {1, threads, 1}, benchmark::kSecond);
   }
}

void printSummary()
{
   const int cores = parallelThreadCount();
   std::printf("\nVisibility graph and visual analysis, 1 thread and %d threads\n", cores);
   std::printf("%-20s %8s %12s %9s %9s %7s %9s %9s %7s %11s\n", "plan", "points", "visible", "build 1",
               "build N", "speedup", "vga 1", "vga N", "speedup", "node B/pt");
   for (auto& entry : g_figures) {
      Figures& f = entry.second;
      if (f.buildSeconds.empty() && f.analysisSeconds.empty()) {
         continue;
      }
      const double b1 = f.buildSeconds[1], bn = f.buildSeconds[cores];
      const double a1 = f.analysisSeconds[1], an = f.analysisSeconds[cores];
      std::printf("%-20s %8lld %12lld %8.3fs %8.3fs %6.1fx %8.3fs %8.3fs %6.1fx %11.0f\n", planName(entry.first),
                  f.points, f.pairs, b1, bn, bn > 0 ? b1 / bn : 0.0, a1, an, an > 0 ? a1 / an : 0.0,
                  f.graphBytesPerPoint);
   }
   for (auto& entry : g_figures) {
      Figures& f = entry.second;
      if (!f.localSeconds.empty()) {
         const double l1 = f.localSeconds[1], ln = f.localSeconds[cores];
         std::printf("%-20s local measures %8.3fs with 1 thread, %8.3fs with %d, speed-up %.1fx\n",
                     planName(entry.first), l1, ln, cores, ln > 0 ? l1 / ln : 0.0);
      }
   }
   long long most = 0;
   for (auto& entry : g_figures) {
      most = std::max(most, entry.second.points);
   }
   if (most == 0) {
      return;
   }
   std::printf("peak resident memory %.1f MB, %.0f bytes per point of the largest plan\n", peakRssKb() / 1024.0,
               (peakRssKb() - peakRssBefore) * 1024.0 / static_cast<double>(most));
}

} // namespace

int main(int argc, char** argv)
{
   peakRssBefore = peakRssKb();
   registerAll();
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   printSummary();
   printLarge();
   benchmark::Shutdown();
   return 0;
}
