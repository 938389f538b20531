// The tulip analysis with choice, weighted by segment length, with the
// radii n, 1200 m and 400 m metric in one run, on segment maps cut from
// generated street grids: per map the seconds on one thread and on eight,
// the time scaled to every origin, nanoseconds per origin and segment
// reached, the speed-up and its ceiling on this machine, the peak bytes per
// segment (the map and its links, then the analysis), and igraph's weighted
// least-cost search from the same origins over the same links as a ratio of
// ours; each row ends with the machine's load average after its runs.
//
// Every origin costs about the same (each search covers the whole map at
// radius n), so the runs take an evenly spread sample of origins, the same
// sample for every run compared. A sample of 0 runs every origin.
//
//    bench_tulip [origins sampled] [segments ...]
//                (defaults 96, then maps of 10000, 30000 and 100000)
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_shapegraph.h"

namespace {

void tulip(ShapeGraph& map, bool sampled)
{
   pvector<double> radii;
   for (double r : {-1.0, 1200.0, 400.0}) {
      radii.push_back(r);
   }
   const int weight = map.attributes.getColumnIndex("Segment Length");
   map.computeTulipMeasures(nullptr, 1024, true, 1, radii, weight, -1, -1, sampled, true);
}

} // namespace

int main(int argc, char** argv)
{
   const benchshape::Arguments args(argc, argv, 96, {10000, 30000, 100000});
   const int sample = args.sample;
   std::printf("Tulip analysis, 1024 bins, choice weighted by length, radii n, 1200 and 400 m metric, on street "
               "grids (blocks of %.0f m)\n",
               10 * benchshape::metresPerUnit);
   std::printf("%d origins timed, spread over the map; \"every origin\" scales that up; igraph: weighted least-cost "
               "search from the same origins\n",
               sample);
   benchshape::printTiming();
   std::printf("%9s %9s %9s %11s %11s %9s %9s %9s %8s %8s %6s %9s %9s %9s %8s %6s\n", "segments", "1 thr s", "8 thr s",
               "every 1 s", "every 8 s", "ns/visit", "cpu ns/v", "8 cpu n/v", "speed-up", "ceiling", "% ceil", "map B/seg",
               "run B/seg", "igraph s", "ours/ig", "load");
   for (int size : args.sizes) {
      benchsupport::resetPeakRss();
      const long before = benchsupport::residentKb();
      std::unique_ptr<ShapeGraph> map = benchshape::segmentMap(size);
      const int n = map->getShapeCount();
      const double mapBytes = static_cast<double>(benchsupport::residentKb() - before) * 1024.0 / n;
      const std::vector<int> origins = benchshape::evenSample(n, sample);
      const bool sampled = sample > 0 && sample < n;
      map->clearSelection();
      if (sampled) {
         pvector<int> chosen;
         for (int o : origins) {
            chosen.push_back(o);
         }
         map->selectShapes(chosen, false);
      }
      const auto count = [&] { return benchshape::countedIn(*map, "T1024 Node Count"); };
      const benchshape::Compared runs = benchshape::measureCompared(*map, [&] { tulip(*map, sampled); }, count);
      const benchshape::Figures& eight = runs.eight;
      const benchshape::Figures& one = runs.one;
      double peer = 0.0;
      {
         benchshape::WalkGraph walks(*map);
         peer = walks.dijkstraFrom(origins);
      }
      std::printf("%9d %9.2f %9.2f %11.1f %11.1f %9.0f %9.0f %9.0f %8.2f %8.2f %6.0f %9.0f %9.0f %9.2f %8.2f %6.1f\n", n,
                  one.seconds, eight.seconds, one.everyOrigin, eight.everyOrigin, one.nsPerVisit(),
                  one.cpuNsPerVisit(), eight.cpuNsPerVisit(), runs.speedUp(), runs.ceiling, runs.percentOfCeiling(),
                  mapBytes, eight.peakBytesPerItem, peer, one.seconds / peer, benchsupport::loadAverage());
   }
   return 0;
}
