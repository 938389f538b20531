/*
 * Times the making of axial connections on generated street grids, with one thread and with the
 * default count, and the cutting of such a map into a segment map with its memory per segment. The
 * benchmarks leave their results in g_figures under the requested line count, and printSummary
 * turns them into a table, so it has to run after the benchmarks.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "axial/shapegraph.h"
#include "bench_streets.h"
#include "bench_support.h"
#include "foundation/parallelfor.h"

namespace {

void fill(ShapeGraph& map, const std::vector<Line>& lines)
{
   map.initGrid(static_cast<int>(lines.size()), benchstreets::extentOf(lines));
   for (const Line& l : lines) {
      map.addLineShape(l, false, false);
   }
}

// Results for one requested size; connect holds seconds by thread count.
struct Figures
{
   long long lines = 0, crossings = 0, segments = 0;
   std::map<int, double> connect;
   double segmentSeconds = 0.0;
   double bytesPerSegment = 0.0;
};
std::map<int, Figures> g_figures;

void BM_Connections(benchmark::State& state)
{
   const int n = static_cast<int>(state.range(0));
   const int threads = static_cast<int>(state.range(1));
   const std::vector<Line> lines = benchstreets::streetGrid(n, 60.0);
   Figures& f = g_figures[n];
   for (auto _ : state) {
      ShapeGraph map("axial", MAP_AXIAL);
      fill(map, lines);
      // Set after filling, so that it governs the timed call, and put back to 0 right after the
      // clock is read.
      setParallelThreadCount(threads);
      auto start = std::chrono::steady_clock::now();
      map.makeConnections();
      f.connect[threads] = benchsupport::secondsSince(start);
      setParallelThreadCount(0);
      long long crossings = 0;
      for (size_t i = 0; i < map.connectors.size(); i++) {
         crossings += static_cast<long long>(map.connectors[i].connections.size());
      }
      f.lines = map.getShapeCount();
      // A crossing appears in the connections of both its lines, so two lines that cross count 2,
      // halved to 1.
      f.crossings = crossings / 2;
   }
}

void BM_SegmentMap(benchmark::State& state)
{
   const int n = static_cast<int>(state.range(0));
   const std::vector<Line> lines = benchstreets::streetGrid(n, 60.0);
   Figures& f = g_figures[n];
   for (auto _ : state) {
      ShapeGraph axial("axial", MAP_AXIAL);
      fill(axial, lines);
      axial.makeConnections();
      // Read once the axial map is connected, so that its memory is not charged to the segments.
      const long before = benchsupport::residentKb();
      auto start = std::chrono::steady_clock::now();
      prefvec<Line> segments;
      prefvec<Connector> made;
      axial.makeSegments(segments, made, 0.1);
      ShapeGraph seg("segments", MAP_SEGMENT);
      seg.initGrid(static_cast<int>(segments.size()), axial.region);
      // Shapes are added in the order of segments, and the connectors passed on below come from
      // the same makeSegments call.
      for (size_t i = 0; i < segments.size(); i++) {
         seg.addLineShape(segments[i], false, false);
      }
      seg.initSegmentAttributes(made);
      seg.setSegmentConnections(made);
      f.segmentSeconds = benchsupport::secondsSince(start);
      // Both lists are released before the resident size is read, to leave them out of the map's
      // figure. Growth of 20,480 KB over 40,000 segments gives about 524 bytes each.
      segments.clear_and_free();
      made.clear_and_free();
      f.segments = seg.getShapeCount();
      f.bytesPerSegment = (benchsupport::residentKb() - before) * 1024.0 / static_cast<double>(f.segments);
   }
}

void printSummary()
{
   const int cores = parallelThreadCount();
   std::printf("\nAxial connections and segment making on a street grid, 1 thread and %d\n", cores);
   std::printf("%8s %10s %9s %10s %10s %8s %10s %10s\n", "lines", "crossings", "segments", "connect 1",
               "connect N", "speedup", "segments", "B/segment");
   for (auto& [n, f] : g_figures) {
      // Indexing adds a zero for a thread count that was not run, hence the test before dividing.
      // It also ensures that at(1) below finds an entry.
      const double c1 = f.connect[1], cn = f.connect[cores];
      std::printf("%8lld %10lld %9lld %9.3fs %9.3fs %7.1fx %9.3fs %10.0f\n", f.lines, f.crossings,
                  f.segments, c1, cn, cn > 0 ? c1 / cn : 0.0, f.segmentSeconds, f.bytesPerSegment);
   }
   // The map is ordered by size, so its first and last entries are the smallest and largest grids.
   // Growth needs two of them.
   if (g_figures.size() >= 2) {
      const Figures& small = g_figures.begin()->second;
      const Figures& large = g_figures.rbegin()->second;
      std::printf("growth from %lld to %lld lines: lines x%.1f, crossings x%.1f, connect x%.1f, "
                  "segment map x%.1f\n",
                  small.lines, large.lines, double(large.lines) / double(small.lines),
                  double(large.crossings) / double(small.crossings),
                  large.connect.at(1) / small.connect.at(1), large.segmentSeconds / small.segmentSeconds);
   }
}

} // namespace

int main(int argc, char** argv)
{
   const int cores = parallelThreadCount();
   for (int n : {5000, 20000}) {
      // On a machine with one core both counts are 1, and the second run overwrites the first
      // one's figure.
      for (int threads : {1, cores}) {
         benchsupport::registerOnce("Connections", BM_Connections, {n, threads}, benchmark::kMillisecond);
      }
      benchsupport::registerOnce("SegmentMap", BM_SegmentMap, {n}, benchmark::kMillisecond);
   }
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   printSummary();
   benchmark::Shutdown();
   return 0;
}
