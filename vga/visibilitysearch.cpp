#include <algorithm>
#include <cmath>
#include <vector>

#include "vga/pointmap.h"
#include "vga/visibilitynode.h"

namespace {

bool isPointWithNode(const PointMap& map, const PixelRef& p)
{
   if (!map.includes(p)) {
      return false;
   }
   const GridPoint& cell = map.getPoint(p);
   return cell.filled() && cell.m_node != nullptr;
}

// The visited words and run extents of a search kept in the map's own
// cells.
class CellMarks
{
public:
   explicit CellMarks(PointMap& map) : m_map(map) {}

   bool usable(const PixelRef& p) const { return isPointWithNode(m_map, p); }
   int& misc(const PixelRef& p) { return m_map.getPoint(p).m_misc; }
   PixelRef& extent(const PixelRef& p)
   {
      if (!m_map.includes(p)) {
         // No run of a node leaves its grid; should one, it is walked
         // without skipping.
         m_outside = p;
         return m_outside;
      }
      return m_map.getPoint(p).m_extent;
   }

private:
   PointMap& m_map;
   PixelRef m_outside;
};

// Paths of the metric and angular searches turn only at their start and at
// cells beside an obstacle.
bool mayTurnAt(const PointMap& map, const PixelRef& p, bool atStart)
{
   return atStart || map.getPoint(p).blocked() || map.isBlockedAdjacent(p);
}

} // namespace

void VisibilityNode::extractUnseen(pvector<PixelRef>& out, PointMap& map) const
{
   CellMarks marks(map);
   extractUnseenWith(out, marks);
}

void VisibilityNode::contents(pvector<PixelRef>& out, const PointMap& map) const
{
   mergeContents(out, [&map](const PixelRef& p) { return isPointWithNode(map, p); });
}

namespace {

// Calls f(cell, point) for every point with a node that the node sees and
// that the search has not finished yet (misc 0).
template <class F>
void forEachOpenPoint(const VisibilityNode& node, PointMap& map, F&& f)
{
   node.forEachCell([&](const PixelRef& c) {
      if (isPointWithNode(map, c)) {
         GridPoint& cell = map.getPoint(c);
         if (cell.m_misc == 0) {
            f(c, cell);
         }
      }
   });
}

} // namespace

void VisibilityNode::extendMetric(pqvector<MetricTriple>& queue, PointMap& map, const MetricTriple& from) const
{
   if (!mayTurnAt(map, from.pixel, from.dist == 0.0f)) {
      return;
   }
   const GridPoint& origin = map.getPoint(from.pixel);
   forEachOpenPoint(*this, map, [&](const PixelRef& c, GridPoint& cell) {
      const double dx = c.x - from.pixel.x;
      const double dy = c.y - from.pixel.y;
      const double reach = std::sqrt(dx * dx + dy * dy) + from.dist;
      if (cell.m_metricDistance == -1.0f || cell.m_metricDistance > reach) {
         cell.m_metricDistance = static_cast<float>(reach);
         cell.m_angularDepth = static_cast<float>(origin.m_angularDepth + turnInRightAngles(c, from.pixel, from.lastpixel));
         queue.insert_sorted(MetricTriple(cell.m_metricDistance, c, from.pixel), 0);
      }
   });
}

void VisibilityNode::extendAngular(pqvector<AngularTriple>& queue, PointMap& map, const AngularTriple& from) const
{
   if (!mayTurnAt(map, from.pixel, from.angle == 0.0f)) {
      return;
   }
   const GridPoint& origin = map.getPoint(from.pixel);
   forEachOpenPoint(*this, map, [&](const PixelRef& c, GridPoint& cell) {
      const double turn = turnInRightAngles(c, from.pixel, from.lastpixel);
      if (cell.m_angularDepth == -1.0f || cell.m_angularDepth > turn + from.angle) {
         cell.m_angularDepth = static_cast<float>(turn + origin.m_angularDepth);
         queue.insert_sorted(AngularTriple(cell.m_angularDepth, c, from.pixel), 0);
      }
   });
}
