#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/communicator.h"
#include "maps/analysisrun.h"
#include "vga/drawingtree.h"
#include "vga/isovist.h"
#include "vga/pointmap.h"
#include "vga/visibilitynode.h"

namespace {

// Occluding edges shorter than this mark their bin's distance but name no
// cell: they are gaps an agent would not look through.
constexpr double SHORT_EDGE = 1.5;

// Points are handed out in runs of neighbours: a worker's results then sit
// together, and the threads seldom write the same cache line.
constexpr size_t CHUNK = 64;

// One occluding edge as the node keeps it: its bin, the cell at its nearer
// end (the no-cell value for a short edge or the point's own cell) and its
// length.
struct BinEdge
{
   int bin;
   PixelRef cell;
   float length;
};

// A point's measures and where its edges lie in the list of its run of
// points: one list a run keeps the allocations few, and the threads apart.
struct PointIsovist
{
   IsovistMeasures measures;
   uint32_t firstEdge = 0;
   uint32_t edgeCount = 0;
};

} // namespace

// One isovist per point, computed side by side against the shared tree
// (which a walk only reads); rows and nodes are written on this thread in
// x-major order.
bool PointMap::computeIsovistMeasures(Communicator* comm, DrawingTree& tree, bool simple)
{
   if (comm) {
      comm->postMessage(Communicator::NUM_STEPS, 2);
      comm->postMessage(Communicator::CURRENT_STEP, 1);
   }
   if (m_drawing == nullptr || !buildBspTree(tree, *m_drawing, comm)) {
      return false;
   }
   AnalysisRun run(comm);
   if (comm) {
      comm->postMessage(Communicator::CURRENT_STEP, 2);
   }
   run.begin(m_pointCount);

   std::vector<PixelRef> points;
   if (hasGrid()) {
      for (short x = 0; x < cols; x++) {
         for (short y = 0; y < rows; y++) {
            const GridPoint& cell = getPoint(PixelRef(x, y));
            if (!cell.filled() || ((cell.m_state & GridPoint::SEMIFILLED) && ((x & 1) || (y & 1)))) {
               continue;
            }
            points.push_back(PixelRef(x, y));
         }
      }
   }

   const BSPNode* root = tree.root.get();
   const Rect2f region = m_drawing->m_region;
   std::vector<PointIsovist> results;
   std::vector<uint8_t> finished;
   std::vector<std::vector<BinEdge>> edgesOfRun;
   const IsovistColumns columns(m_attributes, simple);

   auto writeRows = [&](size_t upTo) {
      for (size_t i = 0; i < upTo; i++) {
         const PixelRef p = points[i];
         const int row = m_attributes.getRowIndex(pixelKey(p));
         if (row != -1) {
            columns.write(m_attributes, row, results[i].measures);
         }
         VisibilityNode* node = getPoint(p).m_node.get();
         if (node == nullptr) {
            continue;
         }
         node->clearOcclusion();
         const PointIsovist& r = results[i];
         const BinEdge* edges = edgesOfRun[i / CHUNK].data() + r.firstEdge;
         for (const BinEdge* e = edges; e != edges + r.edgeCount; e++) {
            if (e->cell != PixelRef()) {
               node->occlusionCells(e->bin).push_back(e->cell);
            }
            // A later edge in the same bin overwrites the distance.
            node->m_bins[e->bin].m_secondDistance = e->length;
         }
      }
   };

   auto isovistOf = [&](size_t i, IsovistBuilder& builder, std::vector<BinEdge>& edges) {
      const PixelRef p = points[i];
      const Point2f location = depixelate(p);
      builder.compute(root, location, region, 0.0, 0.0);
      PointIsovist& out = results[i];
      out.measures = builder.measures();
      out.firstEdge = static_cast<uint32_t>(edges.size());
      out.edgeCount = static_cast<uint32_t>(builder.occludingEdges().size());
      for (const PointDist& e : builder.occludingEdges()) {
         const int bin = whichBin(e.point.x - location.x, e.point.y - location.y);
         PixelRef cell;
         if (e.distance > SHORT_EDGE) {
            cell = pointToCell(e.point, true, 1);
            if (cell == p) {
               cell = PixelRef();
            }
         }
         edges.push_back(BinEdge{bin, cell, static_cast<float>(e.distance)});
      }
      finished[i] = 1;
   };

   AnalysisRun::guard(
       points.size() * sizeof(PointIsovist),
       [&] {
          results.resize(points.size());
          finished.assign(points.size(), 0);
          edgesOfRun.resize((points.size() + CHUNK - 1) / CHUNK);
          run.forEachTask<IsovistBuilder>(
              points.size(), CHUNK, [] { return std::make_unique<IsovistBuilder>(); },
              [&](size_t first, size_t last, IsovistBuilder& builder) {
                 for (size_t i = first; i < last; i++) {
                    isovistOf(i, builder, edgesOfRun[first / CHUNK]);
                 }
              });
       },
       [&](bool cancelled) {
          // The points before the first unfinished one keep their new values.
          if (cancelled) {
             writeRows(static_cast<size_t>(std::find(finished.begin(), finished.end(), 0) - finished.begin()));
          }
       });
   writeRows(points.size());
   return true;
}
