// The axial analysis at radius n with choice on a generated street-like
// axial map, against igraph's closeness and betweenness on the same graph
// in the same run: seconds on one thread, eight and all cores, and the
// ratio of ours to igraph's. Then a map ten times larger on all cores, with
// the bytes per line that the map and the analysis take.
#include <igraph.h>

#include <chrono>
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

// Streets of lines 44 units long cross about 2.4 others per line.
constexpr double lineLength = 44.0;

std::unique_ptr<ShapeGraph> streetMap(int lineCount)
{
   const std::vector<Line> lines = benchstreets::streetGrid(lineCount, lineLength);
   auto map = std::make_unique<ShapeGraph>("axial", MAP_AXIAL);
   map->initGrid(static_cast<int>(lines.size()), benchstreets::extentOf(lines));
   for (const Line& l : lines) {
      map->addLineShape(l, false, false);
   }
   map->makeConnections();
   return map;
}

long long connectionsOf(const ShapeGraph& map)
{
   long long total = 0;
   for (size_t i = 0; i < map.connectors.size(); i++) {
      total += static_cast<long long>(map.connectors[i].connections.size());
   }
   return total / 2;
}

double timed(const std::function<void()>& work)
{
   const auto start = std::chrono::steady_clock::now();
   work();
   return benchsupport::secondsSince(start);
}

double ourAnalysis(ShapeGraph& map, int threads)
{
   pvector<int> radii;
   radii.push_back(-1);
   setParallelThreadCount(threads);
   const double seconds = timed([&] { map.computeAxialMeasures(nullptr, radii, true, false, false, -1, false); });
   setParallelThreadCount(0);
   return seconds;
}

// igraph's closeness and betweenness of every vertex, in seconds each.
std::pair<double, double> peerAnalysis(const ShapeGraph& map)
{
   igraph_vector_int_t edges;
   igraph_vector_int_init(&edges, 0);
   for (size_t a = 0; a < map.connectors.size(); a++) {
      const pvector<int>& list = map.connectors[a].connections;
      for (size_t k = 0; k < list.size(); k++) {
         if (static_cast<int>(a) < list[k]) {
            igraph_vector_int_push_back(&edges, static_cast<igraph_integer_t>(a));
            igraph_vector_int_push_back(&edges, list[k]);
         }
      }
   }
   igraph_t graph;
   igraph_create(&graph, &edges, static_cast<igraph_integer_t>(map.connectors.size()), IGRAPH_UNDIRECTED);
   igraph_vector_int_destroy(&edges);
   igraph_vector_t res;
   igraph_vector_init(&res, 0);
   const double closeness = timed([&] {
      igraph_closeness(&graph, &res, nullptr, nullptr, igraph_vss_all(), IGRAPH_ALL, nullptr, true);
   });
   const double betweenness = timed([&] { igraph_betweenness(&graph, &res, igraph_vss_all(), false, nullptr); });
   igraph_vector_destroy(&res);
   igraph_destroy(&graph);
   return {closeness, betweenness};
}

} // namespace

int main(int argc, char** argv)
{
   const int lineCount = argc > 1 ? std::atoi(argv[1]) : 10000;
   const int largeCount = argc > 2 ? std::atoi(argv[2]) : 100000;
   std::setvbuf(stdout, nullptr, _IOLBF, 0);
   const int cores = parallelThreadCount();

   // The large map first, so that the peak resident size grows with it alone.
   {
      const long before = benchsupport::peakRssKb();
      std::unique_ptr<ShapeGraph> map = streetMap(largeCount);
      const long built = benchsupport::peakRssKb();
      const double seconds = ourAnalysis(*map, 0);
      const long after = benchsupport::peakRssKb();
      const double lines = map->getShapeCount();
      std::printf("Axial analysis, radius n with choice, %d lines, %lld connections, %d cores: %.2f s\n",
                  map->getShapeCount(), connectionsOf(*map), cores, seconds);
      std::printf("bytes per line: %.0f for the map with its connections, %.0f more at the analysis's peak\n\n",
                  (built - before) * 1024.0 / lines, (after - built) * 1024.0 / lines);
   }

   std::unique_ptr<ShapeGraph> map = streetMap(lineCount);
   const double one = ourAnalysis(*map, 1);
   const double eight = ourAnalysis(*map, 8);
   const double all = ourAnalysis(*map, cores);
   const auto peer = peerAnalysis(*map);
   const double peerTotal = peer.first + peer.second;
   std::printf("Axial analysis against igraph on %d lines, %lld connections\n", map->getShapeCount(),
               connectionsOf(*map));
   std::printf("%-40s %10s %14s\n", "", "seconds", "ours / igraph");
   std::printf("%-40s %10.2f\n", "igraph closeness", peer.first);
   std::printf("%-40s %10.2f\n", "igraph betweenness", peer.second);
   std::printf("%-40s %10.2f %14.3f\n", "ours, radius n with choice, 1 thread", one, one / peerTotal);
   std::printf("%-40s %10.2f %14.3f\n", "ours, 8 threads", eight, eight / peerTotal);
   char label[64];
   std::snprintf(label, sizeof label, "ours, all %d cores", cores);
   std::printf("%-40s %10.2f %14.3f\n", label, all, all / peerTotal);
   std::printf("speed-up over 1 thread: %.2f with 8 threads, %.2f with %d\n", one / eight, one / all, cores);
   return 0;
}
