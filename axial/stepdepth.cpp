/*
 * Works out how far shapes lie from the selected ones, by connection steps, by angle turned, or by
 * metric or topological depth through segments, and displays the column it fills. The searches
 * start from selectedOrigins at depth 0 and spread outwards. The plain search swaps two frontiers,
 * while the segment searches queue entries in a BucketRing by added cost and settle a segment the
 * first time it is taken out. Shapes that are not reached get no value written.
 */
#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "axial/segmentwalk.h"
#include "axial/shapegraph.h"
#include "axial/shapegraphrun.h"
#include "foundation/pflipper.h"
#include "foundation/randomstreams.h"

namespace {

// The selected shapes that exist in the map, in selection order.
std::vector<int> selectedOrigins(const pvector<int>& selection, int shapes)
{
   std::vector<int> origins;
   for (size_t i = 0; i < selection.size(); i++) {
      // Repeats in the selection stay in; the searches drop them through their visited or done
      // marks.
      if (selection[i] >= 0 && selection[i] < shapes) {
         origins.push_back(selection[i]);
      }
   }
   return origins;
}

// An entry of the angular step-depth ring: the segment reached and the
// direction in which the walk goes on through it.
struct StepEntry
{
   int segment;
   int8_t dir;
};

constexpr int angularRingSize = 513;

} // namespace

bool ShapeGraph::computeStepDepth()
{
   // The smallest of the three counts, so that one bound keeps an index valid for shapes,
   // connectors and rows alike.
   const int shapes = std::min({getShapeCount(), static_cast<int>(connectors.size()), attributes.getRowCount()});
   const int column = attributes.insertColumn("Step Depth");
   std::vector<uint8_t> visited(static_cast<size_t>(shapes), 0);
   pflipper<std::vector<int>> frontier;
   for (int origin : selectedOrigins(selection, shapes)) {
      if (visited[static_cast<size_t>(origin)]) {
         continue;
      }
      frontier.active().push_back(origin);
      visited[static_cast<size_t>(origin)] = 1;
      attributes.setValue(origin, column, 0.0f);
   }
   int level = 1;
   while (!frontier.active().empty()) {
      const int x = frontier.active().back();
      const pvector<int>& connected = connectors[static_cast<size_t>(x)].connections;
      for (size_t k = 0; k < connected.size(); k++) {
         const int j = connected[k];
         if (j < 0 || j >= shapes || visited[static_cast<size_t>(j)]) {
            continue;
         }
         // Marked when queued rather than when taken, so that a line enters a frontier once, at
         // its lowest level.
         visited[static_cast<size_t>(j)] = 1;
         frontier.other().push_back(j);
         attributes.setValue(j, column, static_cast<float>(level));
      }
      frontier.active().pop_back();
      // A level is complete only when its frontier is empty. In a chain 0-1-2 with 0 selected, 1
      // is written with level 1, the flip raises the level to 2, and 2 is written with that.
      if (frontier.active().empty()) {
         frontier.flip();
         level++;
      }
   }
   displayedAttribute = -1;
   setDisplayedAttribute(column);
   return true;
}

bool ShapeGraph::computeAngularStepDepth()
{
   const int segments = std::min(getShapeCount(), attributes.getRowCount());
   const int column = attributes.insertColumn("Angular Step Depth");
   const SegmentGraph graph(*this, segments);
   std::vector<uint8_t> visited(static_cast<size_t>(segments), 0);
   BucketRing<StepEntry> ring(angularRingSize);
   for (int origin : selectedOrigins(selection, segments)) {
      // Direction 0 makes forEachStep follow both the forward and the back links of an origin.
      ring.push(0, {origin, 0});
   }
   while (!ring.empty()) {
      std::vector<StepEntry>& bucket = ring.nextBucket();
      // Entries of one bucket are at one depth; which of them goes first is
      // drawn, as the direction of the first decides the walk on.
      size_t pick = 0;
      if (bucket.size() > 1) {
         pick = nextRandom(0) % bucket.size();
      }
      const StepEntry here = ring.take(bucket, pick);
      if (visited[static_cast<size_t>(here.segment)]) {
         continue;
      }
      visited[static_cast<size_t>(here.segment)] = 1;
      attributes.setValue(here.segment, column, static_cast<float>(ring.step() * 0.00390625));
      graph.forEachStep(here.segment, here.dir, [&](const SegmentStep& link) {
         if (visited[static_cast<size_t>(link.segment)]) {
            return;
         }
         // A quarter turn costs floor(1 * 513 * 0.5) = 256 buckets, and 256 * 0.00390625 is 1, so
         // the column reads in quarter turns. Rounding down at each link makes a turn below 2 /
         // 513 cost nothing.
         const int k = static_cast<int>(std::floor((link.angle * static_cast<float>(angularRingSize)) * 0.5f));
         ring.push(k, {link.segment, link.dir});
      });
   }
   displayedAttribute = -2;
   setDisplayedAttribute(column);
   return true;
}

bool ShapeGraph::computeTopoMetStepDepth(int mode)
{
   const bool metric = mode == 1;
   const int segments = std::min(getShapeCount(), attributes.getRowCount());
   const SegmentLengths lengths(*this, segments);
   const SegmentGraph graph(*this, segments);
   constexpr uint32_t unseen = std::numeric_limits<uint32_t>::max();
   std::vector<uint32_t> depth(static_cast<size_t>(segments), unseen);
   std::vector<RouteRecord> records(static_cast<size_t>(segments));
   BucketRing<int> ring(metric ? metricRingSize : topologicalRingSize);
   const int column = attributes.insertColumn(pstring(metric ? "Metric " : "Topological ") + "Step Depth");

   for (int s : selectedOrigins(selection, segments)) {
      const size_t at = static_cast<size_t>(s);
      depth[at] = 0;
      // The distance kept runs from the origin's midpoint to the far end of the segment. From an
      // origin 10 long to a neighbour 4 long, metric mode writes 5 + 2 = 7, midpoint to midpoint,
      // and keeps 5 + 4 = 9 for going on.
      records[at] = {lengths.length[at] * 0.5, -1, false};
      ring.push(metric ? lengths.metricStartOffset(s) : 0, s);
      attributes.setValue(s, column, 0.0f);
   }
   while (!ring.empty()) {
      const int x = ring.takeLast(ring.nextBucket());
      const uint32_t step = ring.step();
      RouteRecord& here = records[static_cast<size_t>(x)];
      if (here.done) {
         continue;
      }
      here.done = true;
      const double reachedFrom = here.distance;
      graph.forEachNeighbour(x, [&](int u) {
         const size_t at = static_cast<size_t>(u);
         // Origins have depth 0 and so are never reached again. In topological mode a segment
         // queued for step + 1 can still be lowered to step, when a segment with the same axialRef
         // reaches it at no cost; its older entry is then dropped by the done mark.
         if (depth[at] <= step) {
            return;
         }
         const float lengthU = lengths.length[at];
         depth[at] = step;
         records[at] = {reachedFrom + lengthU, x, false};
         if (metric) {
            ring.push(lengths.metricOffset(u), u);
            attributes.setValue(u, column, static_cast<float>(reachedFrom + lengthU * 0.5));
         } else if (lengths.axialRef[at] == lengths.axialRef[static_cast<size_t>(x)]) {
            ring.push(0, u);
            attributes.setValue(u, column, static_cast<float>(step));
         } else {
            ring.push(1, u);
            depth[at] = step + 1;
            attributes.setValue(u, column, static_cast<float>(step + 1));
         }
      });
   }
   setDisplayedAttribute(column);
   return true;
}
