#pragma once

#include <cstddef>
#include <vector>

#include "foundation/pixelref.h"
#include "maps/analysisrun.h"
#include "vga/graphsnapshot.h"
#include "vga/pointmap.h"

// Whether a point read from an old file belongs to an object of the legacy
// data layer with key 0 (the gate points of an analysis of gates only).
inline bool isGatePoint(GridPoint& cell)
{
   const int64_t at = cell.m_legacyPairs.find_index(0);
   return at != -1 && cell.m_legacyPairs[static_cast<size_t>(at)].value != -1;
}

// The origins of an analysis of every point, x from 0, then y from 0: the
// usable points with a row, only gate points with gatePointsOnly, and none
// off the semi-filled lattice with skipOffLattice. Each is added to results
// by its row. Runs on the calling thread (it searches the map's containers).
template <size_t N>
std::vector<PixelRef> gatherOrigins(PointMap& map, const GraphSnapshot& graph, bool gatePointsOnly,
                                    bool skipOffLattice, OriginResults<N>& results)
{
   std::vector<PixelRef> points;
   for (short x = 0; x < graph.cols(); x++) {
      for (short y = 0; y < graph.rows(); y++) {
         const PixelRef p(x, y);
         const size_t i = graph.index(p);
         if (!graph.isUsableCell(i) || (skipOffLattice && graph.isOffSemiLattice(i)) ||
             (gatePointsOnly && !isGatePoint(map.getPoint(p)))) {
            continue;
         }
         const int row = map.getAttributeTable().getRowIndex(pixelKey(p));
         if (row == -1) {
            continue;
         }
         points.push_back(p);
         results.addOrigin(row);
      }
   }
   return points;
}
