#include <algorithm>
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

// Points are handed out in runs of neighbours, so that the threads seldom
// write the same cache line.
constexpr size_t CHUNK = 64;

} // namespace

// One isovist per point, computed side by side against the shared tree
// (which a walk only reads); the rows are written on this thread in x-major
// order, each point's node by the worker that measures the point.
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

   const BSPNode* root = tree.root.get();
   const Rect2f region = m_drawing->m_region;
   std::vector<PixelRef> points;
   std::vector<int> rowOf;
   std::vector<IsovistMeasures> results;
   std::vector<uint8_t> finished;
   const IsovistColumns columns(m_attributes, simple);
   auto writeRows = [&](size_t upTo) {
      for (size_t i = 0; i < upTo; i++) {
         if (rowOf[i] != -1) {
            columns.write(m_attributes, rowOf[i], results[i]);
         }
      }
   };

   // A point's node is its own: the worker that measures the point writes
   // the node's occlusion data, touching nothing another worker reads.
   auto isovistOf = [&](size_t i, IsovistBuilder& builder) {
      const PixelRef p = points[i];
      const Point2f location = depixelate(p);
      builder.compute(root, location, region, 0.0, 0.0);
      results[i] = builder.measures();
      VisibilityNode* node = getPoint(p).m_node.get();
      if (node != nullptr) {
         node->clearOcclusion();
         for (const PointDist& e : builder.occludingEdges()) {
            const int bin = whichBin(e.point.x - location.x, e.point.y - location.y);
            if (e.distance > SHORT_EDGE) {
               const PixelRef cell = pointToCell(e.point, true, 1);
               if (cell != p) {
                  node->occlusionCells(bin).push_back(cell);
               }
            }
            // A later edge in the same bin overwrites the distance.
            node->m_bins[bin].m_secondDistance = static_cast<float>(e.distance);
         }
      }
      finished[i] = 1;
   };

   AnalysisRun::guard(
       static_cast<size_t>(m_pointCount) * (sizeof(IsovistMeasures) + sizeof(PixelRef) + sizeof(int)),
       [&] {
          if (hasGrid()) {
             for (short x = 0; x < cols; x++) {
                for (short y = 0; y < rows; y++) {
                   const GridPoint& cell = getPoint(PixelRef(x, y));
                   if (!cell.filled() || ((cell.m_state & GridPoint::SEMIFILLED) && ((x & 1) || (y & 1)))) {
                      continue;
                   }
                   points.push_back(PixelRef(x, y));
                   rowOf.push_back(m_attributes.getRowIndex(pixelKey(PixelRef(x, y))));
                }
             }
          }
          results.resize(points.size());
          finished.assign(points.size(), 0);
          run.forEachTask<IsovistBuilder>(
              points.size(), CHUNK, [] { return std::make_unique<IsovistBuilder>(); },
              [&](size_t first, size_t last, IsovistBuilder& builder) {
                 for (size_t i = first; i < last; i++) {
                    isovistOf(i, builder);
                 }
              });
       },
       [&](bool cancelled) {
          // The rows before the first unfinished point keep their new
          // values; every node measured keeps its new data.
          if (cancelled) {
             writeRows(static_cast<size_t>(std::find(finished.begin(), finished.end(), 0) - finished.begin()));
          }
       });
   writeRows(points.size());
   return true;
}
