#include <algorithm>
#include <new>
#include <vector>

#include "foundation/communicator.h"
#include "foundation/parallelfor.h"
#include "foundation/pexception.h"
#include "foundation/progresspoll.h"
#include "foundation/progresstimer.h"
#include "vga/drawingtree.h"
#include "vga/isovist.h"
#include "vga/pointmap.h"
#include "vga/visibilitynode.h"

namespace {

// Occluding edges shorter than this mark their bin's distance but name no
// cell: they are gaps an agent would not look through.
constexpr double SHORT_EDGE = 1.5;

// One occluding edge as the node keeps it: its bin, the cell at its nearer
// end (the no-cell value for a short edge or the point's own cell) and its
// length.
struct BinEdge
{
   int bin;
   PixelRef cell;
   float length;
};

struct PointIsovist
{
   IsovistMeasures measures;
   std::vector<BinEdge> edges;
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
   long long lastPoll = 0;
   intervalElapsed(lastPoll, 0);
   if (comm) {
      comm->postMessage(Communicator::CURRENT_STEP, 2);
      comm->postMessage(Communicator::NUM_RECORDS, m_pointCount);
   }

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
   const int threads = parallelThreadCount();
   std::vector<PointIsovist> results;
   std::vector<uint8_t> finished;
   std::vector<IsovistBuilder> builders;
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
         for (const BinEdge& e : results[i].edges) {
            if (e.cell != PixelRef()) {
               node->occlusionCells(e.bin).push_back(e.cell);
            }
            // A later edge in the same bin overwrites the distance.
            node->m_bins[e.bin].m_secondDistance = e.length;
         }
      }
   };

   try {
      results.resize(points.size());
      finished.assign(points.size(), 0);
      builders.resize(static_cast<size_t>(threads));
      const auto poll = progressPoll(comm, lastPoll);
      parallelFor(
          0, points.size(),
          [&](size_t i, int worker) {
             IsovistBuilder& builder = builders[static_cast<size_t>(worker)];
             const PixelRef p = points[i];
             const Point2f location = depixelate(p);
             builder.compute(root, location, region, 0.0, 0.0);
             PointIsovist& out = results[i];
             out.measures = builder.measures();
             for (const PointDist& e : builder.occludingEdges()) {
                const int bin = whichBin(e.point.x - location.x, e.point.y - location.y);
                PixelRef cell;
                if (e.distance > SHORT_EDGE) {
                   cell = pointToCell(e.point, true, 1);
                   if (cell == p) {
                      cell = PixelRef();
                   }
                }
                out.edges.push_back(BinEdge{bin, cell, static_cast<float>(e.distance)});
             }
             finished[i] = 1;
          },
          poll, threads);
   }
   catch (const Communicator::CancelledException&) {
      // The points before the first unfinished one keep their new values.
      writeRows(static_cast<size_t>(std::find(finished.begin(), finished.end(), 0) - finished.begin()));
      throw;
   }
   catch (const std::bad_alloc&) {
      throw pexception(pexception::MEMORY_ALLOCATION, points.size() * sizeof(PointIsovist));
   }
   writeRows(points.size());
   return true;
}
