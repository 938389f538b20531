// The segment angular analysis at radius n and the metric and topological
// analyses with choice at radius 400, on segment maps cut from generated
// street grids: per map the seconds on one thread and on eight, the time
// scaled to every origin, nanoseconds per origin and segment reached, the
// speed-up and its ceiling on this machine, the peak bytes per segment; for
// the angular analysis igraph's weighted least-cost search from the same
// origins over the same links as a ratio of ours. Then one angular step
// depth beside the time the analysis spends on one origin.
//
// The angular analysis runs every origin, so it is timed on its first
// origins, stopped by a cancellation once about the sample is done (every
// origin costs about the same at radius n); the others run every origin.
//
//    bench_segmentanalysis [origins sampled] [segments ...]
//                          (defaults 96, then maps of 10000, 30000 and 100000)
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_shapegraph.h"

int main(int argc, char** argv)
{
   const benchshape::Arguments args(argc, argv, 96, {10000, 30000, 100000});
   const int sample = args.sample;
   std::printf("Segment analyses on street grids; the angular one timed on its first %d origins, the others on "
               "every origin\n",
               sample);
   benchshape::printTiming();
   std::printf("%-26s %9s %9s %9s %11s %11s %9s %9s %8s %8s %6s %9s %9s %8s\n", "analysis", "segments", "1 thr s",
               "8 thr s", "every 1 s", "every 8 s", "ns/visit", "cpu ns/v", "speed-up", "ceiling", "% ceil", "run B/seg",
               "igraph s", "ours/ig");
   for (int size : args.sizes) {
      std::unique_ptr<ShapeGraph> map = benchshape::segmentMap(size);
      const int n = map->getShapeCount();
      pvector<double> unlimited;
      unlimited.push_back(-1.0);
      const auto angular = [&] {
         benchshape::runPrefix(sample, [&](Communicator* comm) { map->computeAngularMeasures(comm, unlimited); });
      };
      const auto angularCount = [&] { return benchshape::countedIn(*map, "Angular Node Count"); };
      const benchshape::Compared angularRuns = benchshape::measureCompared(*map, angular, angularCount);
      const benchshape::Figures& eight = angularRuns.eight;
      const benchshape::Figures& one = angularRuns.one;
      double peer = 0.0;
      {
         // The origins the one-thread run finished, a prefix.
         const std::vector<int> origins = benchshape::evenSample(one.origins, 0);
         benchshape::WalkGraph walks(*map);
         peer = walks.dijkstraFrom(origins);
      }
      std::printf("%-26s %9d %9.2f %9.2f %11.1f %11.1f %9.0f %9.0f %8.2f %8.2f %6.0f %9.0f %9.2f %8.2f\n",
                  "angular, radius n", n, one.seconds, eight.seconds, one.everyOrigin, eight.everyOrigin,
                  one.nsPerVisit(), one.cpuNsPerVisit(), angularRuns.speedUp(), angularRuns.ceiling,
                  angularRuns.percentOfCeiling(), eight.peakBytesPerItem, peer, one.seconds / peer);

      for (int mode : {1, 0}) {
         const auto run = [&] { map->computeTopoMetMeasures(nullptr, mode, 400.0, false); };
         const char* column = mode == 1 ? "Metric Total Nodes R400 metric" : "Topological Total Nodes R400 metric";
         const auto count = [&] { return benchshape::countedIn(*map, column); };
         const benchshape::Compared runs = benchshape::measureCompared(*map, run, count);
         const benchshape::Figures& e = runs.eight;
         const benchshape::Figures& o = runs.one;
         std::printf("%-26s %9d %9.2f %9.2f %11.1f %11.1f %9.0f %9.0f %8.2f %8.2f %6.0f %9.0f\n",
                     mode == 1 ? "metric + choice, R400" : "topological + choice, R400", n, o.seconds, e.seconds,
                     o.everyOrigin, e.everyOrigin, o.nsPerVisit(), o.cpuNsPerVisit(), runs.speedUp(), runs.ceiling,
                     runs.percentOfCeiling(), e.peakBytesPerItem);
      }

      pvector<int> middle;
      middle.push_back(n / 2);
      map->selectShapes(middle, false);
      const auto start = std::chrono::steady_clock::now();
      map->computeAngularStepDepth();
      const double step = benchsupport::secondsSince(start);
      std::printf("%-26s %9d %9.4f s, %.2f times one origin of the angular analysis\n", "angular step depth", n, step,
                  step / (one.seconds / std::max(1, one.origins)));
      map->clearSelection();
   }
   return 0;
}
