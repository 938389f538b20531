// Segment angular and topological/metric analyses and the angular step
// depth on a segment map cut from a generated street grid: seconds on one
// thread and on all cores, the speed-up, and one step depth beside the time
// the analysis spends on one origin.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "axial/shapegraph.h"
#include "bench_streets.h"
#include "bench_support.h"
#include "foundation/parallelfor.h"

namespace {

struct Fixture
{
   ShapeGraph seg{"segments", MAP_SEGMENT};

   explicit Fixture(int lineCount)
   {
      const std::vector<Line> lines = benchstreets::streetGrid(lineCount, 80.0);
      ShapeGraph axial("axial", MAP_AXIAL);
      axial.initGrid(static_cast<int>(lines.size()), benchstreets::extentOf(lines));
      for (const Line& l : lines) {
         axial.addLineShape(l, false, false);
      }
      axial.makeConnections();
      prefvec<Line> segments;
      prefvec<Connector> made;
      axial.makeSegments(segments, made, 0.1);
      seg.initGrid(static_cast<int>(segments.size()), axial.region);
      for (size_t i = 0; i < segments.size(); i++) {
         seg.addLineShape(segments[i], false, false);
      }
      seg.initSegmentAttributes(made);
      seg.setSegmentConnections(made);
   }
};

double timed(const std::function<void()>& work)
{
   const auto start = std::chrono::steady_clock::now();
   work();
   return benchsupport::secondsSince(start);
}

// Seconds of work() on one thread and on all cores.
std::pair<double, double> oneAndAll(const std::function<void()>& work)
{
   setParallelThreadCount(1);
   const double one = timed(work);
   setParallelThreadCount(0);
   const double all = timed(work);
   return {one, all};
}

} // namespace

int main(int argc, char** argv)
{
   // The number of axial lines; about twelve segments each.
   const int lineCount = argc > 1 ? std::atoi(argv[1]) : 4200;
   std::setvbuf(stdout, nullptr, _IOLBF, 0);
   Fixture f(lineCount);
   const int segments = f.seg.getShapeCount();
   const int cores = parallelThreadCount();
   std::printf("Segment analyses on a street grid of %d lines, %d segments; 1 thread and %d\n", lineCount,
               segments, cores);
   std::printf("%-34s %10s %10s %8s\n", "analysis", "1 thread s", "all s", "speed-up");

   pvector<double> unlimited;
   unlimited.push_back(-1.0);
   const auto angular = oneAndAll([&] { f.seg.computeAngularMeasures(nullptr, unlimited); });
   std::printf("%-34s %10.2f %10.2f %8.2f\n", "angular, radius n", angular.first, angular.second,
               angular.first / angular.second);
   const auto metric = oneAndAll([&] { f.seg.computeTopoMetMeasures(nullptr, 1, 400.0, false); });
   std::printf("%-34s %10.2f %10.2f %8.2f\n", "metric with choice, radius 400", metric.first, metric.second,
               metric.first / metric.second);
   const auto topological = oneAndAll([&] { f.seg.computeTopoMetMeasures(nullptr, 0, 400.0, false); });
   std::printf("%-34s %10.2f %10.2f %8.2f\n", "topological with choice, radius 400", topological.first,
               topological.second, topological.first / topological.second);

   pvector<int> one;
   one.push_back(segments / 2);
   f.seg.selectShapes(one, false);
   const double step = timed([&] { f.seg.computeAngularStepDepth(); });
   const double perOrigin = angular.first / segments;
   std::printf("\nangular step depth from one segment: %.4f s, %.2f times one origin of the angular analysis\n",
               step, step / perOrigin);
   return 0;
}
