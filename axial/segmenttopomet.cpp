#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "axial/segmentwalk.h"
#include "axial/shapegraph.h"
#include "axial/shapegraphrun.h"

namespace {

constexpr uint32_t unseen = std::numeric_limits<uint32_t>::max();

// One segment's share of an origin's choice: the routes to the origin's
// destinations that pass through it, and their weight.
struct ChoicePart
{
   int segment;
   int count;
   double weighted;
};

struct TopoMetScratch
{
   // A segment's depth counts only when its mark is the current search.
   std::vector<uint32_t> depth;
   std::vector<uint32_t> depthIn;
   uint32_t search = 0;
   std::vector<RouteRecord> records;
   BucketRing<int> ring;
   std::vector<int> choiceCount;
   std::vector<double> choiceWeighted;
   std::vector<int> touched;

   TopoMetScratch(int segments, int ringSize)
       : depth(static_cast<size_t>(segments), unseen), depthIn(static_cast<size_t>(segments), 0),
         records(static_cast<size_t>(segments)), ring(ringSize), choiceCount(static_cast<size_t>(segments), 0),
         choiceWeighted(static_cast<size_t>(segments), 0.0)
   {
   }

   void newSearch()
   {
      search++;
      if (search == 0) {
         std::fill(depthIn.begin(), depthIn.end(), 0u);
         search = 1;
      }
      ring.clear();
   }
   uint32_t depthOf(int i) const
   {
      const size_t at = static_cast<size_t>(i);
      return depthIn[at] == search ? depth[at] : unseen;
   }
   void setDepth(int i, uint32_t d)
   {
      const size_t at = static_cast<size_t>(i);
      depthIn[at] = search;
      depth[at] = d;
   }
};

// What one origin found: the values of its row and its share of the choice.
struct OriginSums
{
   double segments = 0.0;
   double steps = 0.0;
   double distances = 0.0;
   double lengths = 0.0;
   double weightedDepths = 0.0;
};

} // namespace

bool ShapeGraph::computeTopoMetMeasures(Communicator* comm, int mode, double radius, bool selectedOnly)
{
   const bool metric = mode == 1;
   const int segments = std::min(getShapeCount(), attributes.getRowCount());
   std::vector<int> origins;
   for (int i = 0; i < segments; i++) {
      if (!selectedOnly || attributes.getRow(i).selected) {
         origins.push_back(i);
      }
   }
   AnalysisRun run(comm);
   run.begin(selectedOnly ? static_cast<int>(selection.size()) : static_cast<int>(connectors.size()));
   const SegmentLengths lengths(*this, segments);

   const pstring prefix = metric ? "Metric " : "Topological ";
   const pstring suffix = radius == -1.0 ? pstring() : pstring(radius, " R%.f metric");
   const pstring choiceName = prefix + "Choice" + suffix;
   const pstring weightedChoiceName = prefix + "Choice [SLW]" + suffix;
   if (!selectedOnly) {
      attributes.insertColumn(choiceName);
      attributes.insertColumn(weightedChoiceName);
   }
   OriginResults<5> results;
   results.insertColumns(attributes,
                         {prefix + "Mean Depth" + suffix, prefix + "Mean Depth [SLW]" + suffix,
                          prefix + "Total Depth" + suffix, prefix + "Total Nodes" + suffix,
                          prefix + "Total Length" + suffix},
                         {true, true, true, true, true});
   for (int origin : origins) {
      results.addOrigin(origin);
   }
   results.prepare();

   std::vector<double> choice;
   std::vector<double> weightedChoice;
   if (!selectedOnly) {
      choice.assign(static_cast<size_t>(segments), 0.0);
      weightedChoice.assign(static_cast<size_t>(segments), 0.0);
   }
   const int ringSize = metric ? metricRingSize : topologicalRingSize;

   const size_t bytes = static_cast<size_t>(segments) * (2 * sizeof(uint32_t) + sizeof(RouteRecord) + 12) *
                        static_cast<size_t>(run.threads());
   AnalysisRun::guard(
       bytes,
       [&] {
          const SegmentGraph graph(*this, segments);
          // An origin's search is short and its share small, so many shares
          // may wait for their turn to be merged.
          forEachTaskInOrder<TopoMetScratch, std::vector<ChoicePart>>(
              run, origins.size(), 1, radius == -1.0 ? 2 : 64, [&] { return std::make_unique<TopoMetScratch>(segments, ringSize); },
              [] { return std::make_unique<std::vector<ChoicePart>>(); },
              [&](size_t k, size_t, TopoMetScratch& s, std::vector<ChoicePart>& part) {
                 const int v = origins[k];
                 const float originLength = lengths.length[static_cast<size_t>(v)];
                 s.newSearch();
                 s.records[static_cast<size_t>(v)] = {originLength * 0.5, -1, false};
                 s.ring.push(0, v);
                 OriginSums sums;
                 while (!s.ring.empty()) {
                    const int x = s.ring.takeLast(s.ring.nextBucket());
                    const uint32_t step = s.ring.step();
                    RouteRecord& here = s.records[static_cast<size_t>(x)];
                    if (here.done) {
                       continue;
                    }
                    here.done = true;
                    const float lengthX = lengths.length[static_cast<size_t>(x)];
                    const double middle = here.distance - lengthX * 0.5;
                    sums.steps += step;
                    sums.distances += middle;
                    sums.lengths += lengthX;
                    sums.weightedDepths += metric ? middle * lengthX : static_cast<double>(step) * lengthX;
                    sums.segments += 1.0;
                    const double reachedFrom = here.distance;
                    graph.forEachNeighbour(x, [&](int u) {
                       if (s.depthOf(u) <= step || u == v) {
                          return;
                       }
                       const bool seen = s.depthOf(u) != unseen;
                       RouteRecord& route = s.records[static_cast<size_t>(u)];
                       const float lengthU = lengths.length[static_cast<size_t>(u)];
                       route = {reachedFrom + lengthU, x, false};
                       s.setDepth(u, step);
                       if (radius == -1.0 || radius > route.distance) {
                          if (metric) {
                             s.ring.push(lengths.metricOffset(u), u);
                          } else if (lengths.axialRef[static_cast<size_t>(u)] == lengths.axialRef[static_cast<size_t>(x)]) {
                             s.ring.push(0, u);
                          } else {
                             s.ring.push(1, u);
                             s.setDepth(u, step + 1);
                          }
                       }
                       if (!selectedOnly && u > v && !seen) {
                          const double weight = static_cast<double>(lengthU) * originLength;
                          for (int n = u; n != -1; n = s.records[static_cast<size_t>(n)].previous) {
                             const size_t at = static_cast<size_t>(n);
                             if (s.choiceCount[at] == 0) {
                                s.touched.push_back(n);
                             }
                             s.choiceCount[at] += 1;
                             s.choiceWeighted[at] += weight;
                          }
                       }
                    });
                 }
                 OriginResults<5>::Values& values = results[k];
                 const double depth = metric ? sums.distances : sums.steps;
                 const double slwBase = sums.lengths - originLength;
                 const bool alone = sums.segments <= 1.0;
                 values[0] = alone ? -1.0 : depth / (sums.segments - 1.0);
                 values[1] = alone || slwBase == 0.0 ? -1.0 : sums.weightedDepths / slwBase;
                 values[2] = depth;
                 values[3] = sums.segments;
                 values[4] = sums.lengths;
                 results.finish(k);
                 if (!selectedOnly) {
                    part.clear();
                    for (int n : s.touched) {
                       const size_t at = static_cast<size_t>(n);
                       part.push_back({n, s.choiceCount[at], s.choiceWeighted[at]});
                       s.choiceCount[at] = 0;
                       s.choiceWeighted[at] = 0.0;
                    }
                    s.touched.clear();
                 }
              },
              [&](size_t, size_t, const std::vector<ChoicePart>& part) {
                 for (const ChoicePart& p : part) {
                    choice[static_cast<size_t>(p.segment)] += p.count;
                    weightedChoice[static_cast<size_t>(p.segment)] += p.weighted;
                 }
              });
       },
       [&](bool) { results.writeFinished(attributes); });
   results.writeAll(attributes);
   if (!selectedOnly) {
      const int choiceColumn = attributes.getColumnIndex(choiceName);
      const int weightedColumn = attributes.getColumnIndex(weightedChoiceName);
      for (int i = 0; i < segments; i++) {
         attributes.setValue(i, choiceColumn, static_cast<float>(choice[static_cast<size_t>(i)]));
         attributes.setValue(i, weightedColumn, static_cast<float>(weightedChoice[static_cast<size_t>(i)]));
      }
      setDisplayedAttribute(choiceColumn);
   } else {
      setDisplayedAttribute(results.column(0));
   }
   return true;
}
