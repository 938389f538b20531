// The axial analysis at radius n with choice on generated street-like axial
// maps, against igraph's closeness and betweenness on the same graph in the
// same run: per map the seconds on one thread and on eight, nanoseconds per
// origin and line reached, the speed-up and its ceiling on this machine,
// the bytes per line of the map and at the analysis's peak, and igraph's
// time with the ratio of ours to it.
// igraph runs from an even sample of origins (closeness of the sample,
// betweenness of the paths from the sample), scaled up to every origin.
// Each map's row ends with the machine's load average after its runs.
//
//    bench_axialanalysis [origins sampled by igraph] [lines ...]
//                        (defaults 400, then maps of 10000 and 30000 lines)
#include <igraph.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "bench_shapegraph.h"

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

void ourAnalysis(ShapeGraph& map)
{
   pvector<int> radii;
   radii.push_back(-1);
   map.computeAxialMeasures(nullptr, radii, true, false, false, -1, false);
}

// igraph's closeness of the sampled origins and betweenness over the paths
// from them, in seconds each, scaled to every origin.
std::pair<double, double> peerAnalysis(const ShapeGraph& map, const std::vector<int>& origins)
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
   igraph_vector_int_t from;
   igraph_vector_int_init(&from, 0);
   for (int o : origins) {
      igraph_vector_int_push_back(&from, o);
   }
   igraph_vs_t sources;
   igraph_vs_vector(&sources, &from);
   igraph_vector_t res;
   igraph_vector_init(&res, 0);
   const auto timed = [](const std::function<void()>& work) {
      const auto start = std::chrono::steady_clock::now();
      work();
      return benchsupport::secondsSince(start);
   };
   const double closeness = timed([&] {
      igraph_closeness(&graph, &res, nullptr, nullptr, sources, IGRAPH_ALL, nullptr, true);
   });
   const double betweenness = timed([&] {
      igraph_betweenness_subset(&graph, &res, igraph_vss_all(), false, sources, igraph_vss_all(), nullptr);
   });
   igraph_vector_destroy(&res);
   igraph_vs_destroy(&sources);
   igraph_vector_int_destroy(&from);
   igraph_destroy(&graph);
   const double scale = static_cast<double>(map.getShapeCount()) / static_cast<double>(origins.size());
   return {closeness * scale, betweenness * scale};
}

} // namespace

int main(int argc, char** argv)
{
   const benchshape::Arguments args(argc, argv, 400, {10000, 30000});
   const int sample = args.sample;
   std::printf("Axial analysis, radius n with choice, every origin, against igraph closeness + betweenness "
               "(%d origins, scaled to every origin)\n",
               sample);
   benchshape::printTiming();
   std::printf("%7s %8s %8s %8s %9s %9s %8s %8s %6s %9s %9s %10s %10s %9s %9s %6s\n", "lines", "links", "1 thr s",
               "8 thr s", "ns/visit", "cpu ns/v", "speed-up", "ceiling", "% ceil", "map B/ln", "run B/ln", "ig close",
               "ig betw", "ours/ig 1", "ours/ig 8", "load");
   for (int size : args.sizes) {
      benchsupport::resetPeakRss();
      const long before = benchsupport::residentKb();
      std::unique_ptr<ShapeGraph> map = streetMap(size);
      const int n = map->getShapeCount();
      const double mapBytes = static_cast<double>(benchsupport::residentKb() - before) * 1024.0 / n;
      const auto count = [&] { return benchshape::countedIn(*map, "Node Count"); };
      const benchshape::Compared runs = benchshape::measureCompared(*map, [&] { ourAnalysis(*map); }, count);
      const benchshape::Figures& eight = runs.eight;
      const benchshape::Figures& one = runs.one;
      const auto peer = peerAnalysis(*map, benchshape::evenSample(n, sample));
      const double peerTotal = peer.first + peer.second;
      std::printf("%7d %8lld %8.2f %8.2f %9.1f %9.1f %8.2f %8.2f %6.0f %9.0f %9.0f %10.1f %10.1f %9.3f %9.3f %6.2f\n", n,
                  connectionsOf(*map), one.seconds, eight.seconds, one.nsPerVisit(), one.cpuNsPerVisit(),
                  runs.speedUp(), runs.ceiling, runs.percentOfCeiling(), mapBytes, eight.peakBytesPerItem, peer.first,
                  peer.second, one.seconds / peerTotal, eight.seconds / peerTotal, benchsupport::loadAverage());
   }
   return 0;
}
