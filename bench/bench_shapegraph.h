#pragma once

#include <igraph.h>

#include <algorithm>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "axial/shapegraph.h"
#include "axial/shapegraphrun.h"
#include "bench_streets.h"
#include "bench_support.h"
#include "foundation/communicator.h"
#include "foundation/parallelfor.h"
#include "foundation/progresstimer.h"

// What the shape-graph analysis benchmarks share: segment maps cut from a
// street grid, an even sample of origins, the figures of a run (seconds,
// seconds scaled to every origin, nanoseconds per origin and segment
// reached, peak bytes per segment) and igraph's least-cost search from the
// same origins on the same links.
namespace benchshape {

// Streets 80 m apart, crossed every 80 m: a street grid of city blocks, cut
// into about twelve segments per axial line.
constexpr double metresPerUnit = 8.0;

inline std::unique_ptr<ShapeGraph> segmentMap(int segments)
{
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

// The command line of a shape-graph benchmark: [origins sampled] [sizes ...].
struct Arguments
{
   int sample;
   std::vector<int> sizes;

   Arguments(int argc, char** argv, int defaultSample, std::vector<int> defaultSizes)
       : sample(argc > 1 ? std::atoi(argv[1]) : defaultSample)
   {
      for (int a = 2; a < argc; a++) {
         sizes.push_back(std::atoi(argv[a]));
      }
      if (sizes.empty()) {
         sizes = std::move(defaultSizes);
      }
      std::setvbuf(stdout, nullptr, _IOLBF, 0);
   }
};

// About `sample` origins spread evenly over [0, n); every one when sample
// is 0 or not below n.
inline std::vector<int> evenSample(int n, int sample)
{
   std::vector<int> chosen;
   if (sample <= 0 || sample >= n) {
      for (int i = 0; i < n; i++) {
         chosen.push_back(i);
      }
      return chosen;
   }
   for (int k = 0; k < sample; k++) {
      chosen.push_back(static_cast<int>(static_cast<int64_t>(k) * n / sample));
   }
   return chosen;
}

struct Figures
{
   double seconds = 0.0;
   // Processor seconds of every thread of the run.
   double cpuSeconds = 0.0;
   int origins = 0;
   // Segments (or lines) reached, summed over the origins run.
   double visits = 0.0;
   // The seconds scaled to every origin of the map.
   double everyOrigin = 0.0;
   double peakBytesPerItem = 0.0;

   double nsPerVisit() const { return visits > 0.0 ? seconds * 1e9 / visits : 0.0; }
   double cpuNsPerVisit() const { return visits > 0.0 ? cpuSeconds * 1e9 / visits : 0.0; }
};

// Runs the analysis on the given threads, its peak resident size above
// what was resident before it; origins and visits from the analysis's own
// columns (count(map) gives them afterwards).
inline Figures measure(ShapeGraph& map, int threads, const std::function<void()>& analysis,
                       const std::function<std::pair<int, double>()>& count)
{
   setParallelThreadCount(threads);
   benchsupport::resetPeakRss();
   const long before = benchsupport::residentKb();
   const auto start = std::chrono::steady_clock::now();
   const double cpuStart = benchsupport::cpuSeconds();
   analysis();
   Figures f;
   f.seconds = benchsupport::secondsSince(start);
   f.cpuSeconds = benchsupport::cpuSeconds() - cpuStart;
   const long peak = benchsupport::statusKb("VmHWM:");
   setParallelThreadCount(0);
   const auto [origins, visits] = count();
   f.origins = origins;
   f.visits = visits;
   f.peakBytesPerItem = static_cast<double>(peak - before) * 1024.0 / map.getShapeCount();
   f.everyOrigin = origins > 0 ? f.seconds * map.getShapeCount() / origins : 0.0;
   return f;
}

// The analysis on eight threads and on one, compared. The first call on a
// map pays what later ones do not: it makes the analysis's columns and
// grows the heap to the run's size. So it is left out of the timing, and
// its peak, which includes all of that, is the one given. Then one thread
// and eight take turns three times, and each gives the run of its median
// time: on a shared machine a run of a tenth of a second on eight threads
// is now and then held up by a fifth, which one pair would take for the
// speed-up.
//
// Beside them, the ceiling: the one-thread run in eight processes side by
// side, each on a processor of its own, and what the eight together do
// over the one-thread median, summed from each one's speed. On a shared
// virtual machine it is often well below 8, and it is what the speed-up
// is to be read against: their ratio leaves out how fast the processor of
// the one-thread run happened to be.
struct Compared
{
   Figures eight;
   Figures one;
   double ceiling = 0.0;

   // By the time scaled to every origin, as a run stopped by a
   // cancellation (the angular one) ends after more origins on eight
   // threads than on one; the same as the seconds' ratio where both run
   // the same origins.
   double speedUp() const
   {
      if (one.everyOrigin > 0.0 && eight.everyOrigin > 0.0) {
         return one.everyOrigin / eight.everyOrigin;
      }
      return eight.seconds > 0.0 ? one.seconds / eight.seconds : 0.0;
   }
   double percentOfCeiling() const { return ceiling > 0.0 ? 100.0 * speedUp() / ceiling : 0.0; }
};

constexpr int timedPairs = 3;

inline Figures medianRun(std::vector<Figures> runs)
{
   std::sort(runs.begin(), runs.end(), [](const Figures& a, const Figures& b) { return a.seconds < b.seconds; });
   return runs[runs.size() / 2];
}

inline void printTiming()
{
   std::printf("Seconds on 1 and on 8 threads: the median of %d runs of each, taken in turns after one untimed run\n\n",
               timedPairs);
}

inline Compared measureCompared(ShapeGraph& map, const std::function<void()>& analysis,
                                const std::function<std::pair<int, double>()>& count)
{
   const Figures first = measure(map, 8, analysis, count);
   std::vector<Figures> ones;
   std::vector<Figures> eights;
   for (int k = 0; k < timedPairs; k++) {
      ones.push_back(measure(map, 1, analysis, count));
      eights.push_back(measure(map, 8, analysis, count));
   }
   Compared c;
   c.one = medianRun(ones);
   c.eight = medianRun(eights);
   c.eight.peakBytesPerItem = first.peakBytesPerItem;
   for (const double taken : benchsupport::sideBySideSeconds(8, [&] {
           setParallelThreadCount(1);
           analysis();
        })) {
      c.ceiling += taken > 0.0 ? c.one.seconds / taken : 0.0;
   }
   return c;
}

// The origins whose value in the column is written (not -1) and the sum of
// those values: a node count column gives the origins run and the segments
// they reached.
inline std::pair<int, double> countedIn(ShapeGraph& map, const char* column)
{
   const int c = map.attributes.getColumnIndex(column);
   int origins = 0;
   double visits = 0.0;
   if (c == -1) {
      return {0, 0.0};
   }
   for (int i = 0; i < map.attributes.getRowCount(); i++) {
      const float v = map.attributes.getValue(i, c);
      if (v != -1.0f) {
         origins++;
         visits += v;
      }
   }
   return {origins, visits};
}

// Cancels an analysis that runs every origin once about `origins` are done:
// with every poll falling due, the origins before the first unfinished one
// keep their values, so an analysis without a choice of origins is timed
// on a prefix of them.
class StopAfter : public Communicator
{
public:
   explicit StopAfter(int origins) : m_origins(origins) {}
   void postMessage(int message, int value) override
   {
      if (message == Communicator::CURRENT_RECORD && value >= m_origins) {
         cancel();
      }
   }

private:
   int m_origins;
};

inline long long everyPollDue()
{
   static long long t = 0;
   t += 1000;
   return t;
}

// Runs analysis(comm) with StopAfter(origins), every poll due; a
// cancellation is the expected end.
inline void runPrefix(int origins, const std::function<void(Communicator*)>& analysis)
{
   const ProgressClock old = setProgressClock(everyPollDue);
   StopAfter comm(origins);
   try {
      analysis(&comm);
   }
   catch (const Communicator::CancelledException&) {
   }
   setProgressClock(old);
}

// The directed graph of a segment map's walks, as the segment analyses
// follow them: vertex 2s is segment s walked on through its forward links,
// 2s + 1 through its back links; a link to segment t walked on in direction
// d is an edge to t's vertex for d, weighted by the link's turn as the
// angular cost counts it.
struct WalkGraph
{
   igraph_t graph;
   igraph_vector_t weights;

   explicit WalkGraph(const ShapeGraph& map)
   {
      igraph_vector_int_t edges;
      igraph_vector_int_init(&edges, 0);
      igraph_vector_init(&weights, 0);
      const int n = static_cast<int>(map.connectors.size());
      for (int s = 0; s < n; s++) {
         const Connector& c = map.connectors[static_cast<size_t>(s)];
         for (int side = 0; side < 2; side++) {
            const SegmentLinks& links = side == 0 ? c.forwardLinks : c.backLinks;
            for (size_t k = 0; k < links.size(); k++) {
               const SegmentRef to = links[k].key;
               if (to.ref < 0 || to.ref >= n) {
                  continue;
               }
               igraph_vector_int_push_back(&edges, 2 * s + side);
               igraph_vector_int_push_back(&edges, 2 * to.ref + (to.dir == 1 ? 0 : 1));
               igraph_vector_push_back(&weights, SegmentGraph::clampedAngle(links[k].value));
            }
         }
      }
      igraph_create(&graph, &edges, 2 * n, IGRAPH_DIRECTED);
      igraph_vector_int_destroy(&edges);
   }
   ~WalkGraph()
   {
      igraph_vector_destroy(&weights);
      igraph_destroy(&graph);
   }
   WalkGraph(const WalkGraph&) = delete;
   WalkGraph& operator=(const WalkGraph&) = delete;

   // Seconds of igraph's weighted least-cost search from the forward vertex
   // of every origin to every vertex, a block of origins at a time.
   double dijkstraFrom(const std::vector<int>& origins)
   {
      const auto start = std::chrono::steady_clock::now();
      const size_t block = 16;
      for (size_t first = 0; first < origins.size(); first += block) {
         igraph_vector_int_t from;
         igraph_vector_int_init(&from, 0);
         for (size_t k = first; k < std::min(origins.size(), first + block); k++) {
            igraph_vector_int_push_back(&from, 2 * origins[k]);
         }
         igraph_matrix_t res;
         igraph_matrix_init(&res, 0, 0);
         igraph_vs_t vs;
         igraph_vs_vector(&vs, &from);
         igraph_distances_dijkstra(&graph, &res, vs, igraph_vss_all(), &weights, IGRAPH_OUT);
         igraph_vs_destroy(&vs);
         igraph_matrix_destroy(&res);
         igraph_vector_int_destroy(&from);
      }
      return benchsupport::secondsSince(start);
   }
};

} // namespace benchshape
