// The tulip analysis with choice, weighted by segment length, on a segment
// map cut from a generated street grid, with the radii n, 1200 m and 400 m
// metric in one run: seconds on one thread and on all cores, the speed-up,
// the peak memory per segment, and the same three radii run one at a time
// beside the one run. Then a map five times the size on all cores.
//
// Every origin costs about the same (each search covers the whole map at
// radius n), so the runs take an evenly spread sample of origins, the same
// sample for every run compared, and the time of a run over every origin is
// the sample's time scaled up to the map's size. A sample of 0 runs every
// origin.
//
//    bench_tulip [segments] [large segments] [origins sampled]
//                (defaults 100000 500000 240; 0 segments skips that map)
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "axial/shapegraph.h"
#include "bench_streets.h"
#include "bench_support.h"
#include "foundation/parallelfor.h"

namespace {

// Streets 80 m apart, crossed every 80 m: a street grid of city blocks.
constexpr double metresPerUnit = 8.0;

std::unique_ptr<ShapeGraph> segmentMap(int segments)
{
   // About twelve segments per axial line.
   const int lineCount = std::max(16, segments / 12);
   std::vector<Line> lines = benchstreets::streetGrid(lineCount, 80.0);
   for (Line& l : lines) {
      const Point2f a(static_cast<float>(l.start().x * metresPerUnit), static_cast<float>(l.start().y * metresPerUnit));
      const Point2f b(static_cast<float>(l.end().x * metresPerUnit), static_cast<float>(l.end().y * metresPerUnit));
      l = Line(a, b);
   }
   ShapeGraph axial("axial", MAP_AXIAL);
   axial.initGrid(static_cast<int>(lines.size()), benchstreets::extentOf(lines));
   for (const Line& l : lines) {
      axial.addLineShape(l, false, false);
   }
   axial.makeConnections();
   prefvec<Line> pieces;
   prefvec<Connector> made;
   axial.makeSegments(pieces, made, 0.1);
   auto seg = std::make_unique<ShapeGraph>("segments", MAP_SEGMENT);
   seg->initGrid(static_cast<int>(pieces.size()), axial.region);
   for (size_t i = 0; i < pieces.size(); i++) {
      seg->addLineShape(pieces[i], false, false);
   }
   seg->initSegmentAttributes(made);
   seg->setSegmentConnections(made);
   return seg;
}

struct Run
{
   double seconds = 0.0;
   double peakBytesPerSegment = 0.0;
   int origins = 0;
   // The seconds scaled to every origin of the map.
   double everyOrigin = 0.0;
};

// Selects about `sample` origins spread evenly over the map; every origin
// when sample is 0 or the map is smaller.
bool selectSample(ShapeGraph& map, int sample)
{
   const int n = map.getShapeCount();
   map.clearSelection();
   if (sample <= 0 || sample >= n) {
      return false;
   }
   pvector<int> chosen;
   for (int k = 0; k < sample; k++) {
      chosen.push_back(static_cast<int>(static_cast<int64_t>(k) * n / sample));
   }
   map.selectShapes(chosen, false);
   return true;
}

// One analysis with choice, weighted by length, metric radii, from the
// selected origins (or every origin).
Run tulip(ShapeGraph& map, bool sampled, std::initializer_list<double> radii)
{
   pvector<double> list;
   for (double r : radii) {
      list.push_back(r);
   }
   const int weight = map.attributes.getColumnIndex("Segment Length");
   benchsupport::resetPeakRss();
   const long before = benchsupport::residentKb();
   const auto start = std::chrono::steady_clock::now();
   Run run;
   run.origins = map.computeTulipMeasures(nullptr, 1024, true, 1, list, weight, -1, -1, sampled, true);
   run.seconds = benchsupport::secondsSince(start);
   const long peak = benchsupport::statusKb("VmHWM:");
   run.peakBytesPerSegment = static_cast<double>(peak - before) * 1024.0 / map.getShapeCount();
   run.everyOrigin = run.origins > 0 ? run.seconds * map.getShapeCount() / run.origins : 0.0;
   return run;
}

} // namespace

int main(int argc, char** argv)
{
   const int segments = argc > 1 ? std::atoi(argv[1]) : 100000;
   const int large = argc > 2 ? std::atoi(argv[2]) : 500000;
   const int sample = argc > 3 ? std::atoi(argv[3]) : 240;
   std::setvbuf(stdout, nullptr, _IOLBF, 0);
   const int cores = parallelThreadCount();

   if (segments > 0) {
      std::unique_ptr<ShapeGraph> map = segmentMap(segments);
      const int n = map->getShapeCount();
      const bool sampled = selectSample(*map, sample);
      std::printf("Tulip analysis, 1024 bins, choice weighted by length, radii n, 1200 and 400 m metric\n");
      std::printf("street grid of %d segments, blocks of %.0f m; 1 thread and %d\n", n, 10 * metresPerUnit, cores);
      std::printf("%d origins of %d timed, spread over the map; \"every origin\" scales that up\n\n",
                  sampled ? sample : n, n);

      const Run all = tulip(*map, sampled, {-1, 1200, 400});
      std::printf("all cores, one run of three radii:  %9.2f s  every origin %9.1f s\n", all.seconds,
                  all.everyOrigin);
      std::printf("peak memory of the run:             %9.0f bytes per segment\n", all.peakBytesPerSegment);

      setParallelThreadCount(1);
      const Run one = tulip(*map, sampled, {-1, 1200, 400});
      setParallelThreadCount(0);
      std::printf("1 thread, one run of three radii:   %9.2f s  every origin %9.1f s\n", one.seconds,
                  one.everyOrigin);
      std::printf("speed-up, 1 thread to %2d:           %9.2f x\n\n", cores, one.seconds / all.seconds);

      double three = 0.0;
      for (double r : {-1.0, 1200.0, 400.0}) {
         const Run single = tulip(*map, sampled, {r});
         std::printf("all cores, radius %-6s alone:      %9.2f s\n", r == -1.0 ? "n" : (r == 1200.0 ? "1200" : "400"),
                     single.seconds);
         three += single.seconds;
      }
      std::printf("one run of three radii / three runs: %8.2f\n", all.seconds / three);
   }

   if (large > 0) {
      std::unique_ptr<ShapeGraph> map = segmentMap(large);
      const int n = map->getShapeCount();
      const bool sampled = selectSample(*map, sample);
      const Run all = tulip(*map, sampled, {-1, 1200, 400});
      std::printf("\nstreet grid of %d segments, all %d cores, one run of three radii: %.1f s for %d origins, "
                  "every origin %.1f s (%.1f min), peak %.0f bytes per segment\n",
                  n, cores, all.seconds, all.origins, all.everyOrigin, all.everyOrigin / 60.0,
                  all.peakBytesPerSegment);
   }
   return 0;
}
