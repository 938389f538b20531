#include "vga/pathsearch.h"

#include <algorithm>
#include <cmath>

#include "vga/pointmap.h"
#include "vga/visibilitynode.h"

TurnCells::TurnCells(const PointMap& map, const GraphSnapshot& graph) : m_mayTurn(graph.cellCount(), 0)
{
   for (size_t i = 0; i < m_mayTurn.size(); i++) {
      if (graph.isUsableCell(i)) {
         const PixelRef p = graph.cellOf(i);
         m_mayTurn[i] = map.getPoint(p).blocked() || map.isBlockedAdjacent(p) ? 1 : 0;
      }
   }
}

namespace {

// The step by which a path came into a cell, its length worked out once
// for all the turns out of the cell: turnTo(v) gives the bits of
// turnInRightAngles(v, at, from).
struct IncomingStep
{
   IncomingStep(const PixelRef& at, const PixelRef& from)
       : at(at), none(from == PixelRef()), vx(at.x - from.x), vy(at.y - from.y), length(std::sqrt(vx * vx + vy * vy))
   {
   }
   double turnTo(const PixelRef& v) const
   {
      return none ? 0.0 : turnOfSteps(v.x - at.x, v.y - at.y, vx, vy, length) / RIGHT_ANGLE;
   }

   PixelRef at;
   bool none;
   double vx, vy, length;
};

} // namespace

PathSearch::PathSearch(const GraphSnapshot& graph, const TurnCells& turns, PathMeasure measure)
    : m_graph(graph), m_turns(turns), m_measure(measure), m_metric(graph.cellCount()),
      m_angular(graph.cellCount()), m_done(graph.usableBits(BY_COLUMN).size())
{
   reset();
}

void PathSearch::reset()
{
   // A distance not yet found is -1; the measure a search does not follow
   // is 0.
   const bool metric = m_measure == PathMeasure::METRIC;
   std::fill(m_metric.begin(), m_metric.end(), metric ? -1.0f : 0.0f);
   std::fill(m_angular.begin(), m_angular.end(), metric ? 0.0f : -1.0f);
   std::fill(m_done.begin(), m_done.end(), 0);
   m_heap.clear();
   m_order = 0;
}

void PathSearch::addStart(const PixelRef& p)
{
   if (!m_graph.isUsable(p)) {
      return;
   }
   if (m_measure == PathMeasure::ANGULAR) {
      m_angular[m_graph.index(p)] = 0.0f;
   }
   push(0.0f, p, PixelRef());
}

void PathSearch::push(float key, const PixelRef& p, const PixelRef& last)
{
   m_heap.push_back(Item{key, p, last, m_order++});
   std::push_heap(m_heap.begin(), m_heap.end(), later);
}

PathSearch::Item PathSearch::pop()
{
   std::pop_heap(m_heap.begin(), m_heap.end(), later);
   const Item item = m_heap.back();
   m_heap.pop_back();
   return item;
}

void PathSearch::extend(const Item& from)
{
   const size_t b = m_graph.index(from.pixel);
   if (from.key != 0.0f && !m_turns.mayTurn(b)) {
      return;
   }
   // The arithmetic, its precision and its comparisons are those of the
   // node's own extendMetric and extendAngular, so that both give the same
   // bits.
   const float depthHere = m_angular[b];
   const IncomingStep incoming(from.pixel, from.last);
   if (m_measure == PathMeasure::METRIC) {
      m_graph.forEachUsableSeen(b, [&](const PixelRef& v) {
         const size_t i = m_graph.index(v);
         if (testBit(m_done, i)) {
            return;
         }
         // A path through here is never shorter than the key: a point
         // already as near is passed over without its square root.
         if (m_metric[i] != -1.0f && m_metric[i] <= from.key) {
            return;
         }
         const double dx = v.x - from.pixel.x;
         const double dy = v.y - from.pixel.y;
         const double reach = std::sqrt(dx * dx + dy * dy) + from.key;
         if (m_metric[i] == -1.0f || m_metric[i] > reach) {
            m_metric[i] = static_cast<float>(reach);
            m_angular[i] = static_cast<float>(depthHere + incoming.turnTo(v));
            push(m_metric[i], v, from.pixel);
         }
      });
   }
   else {
      m_graph.forEachUsableSeen(b, [&](const PixelRef& v) {
         const size_t i = m_graph.index(v);
         if (testBit(m_done, i)) {
            return;
         }
         // No turn is negative: a point already as shallow as the key is
         // passed over without working out its turn.
         if (m_angular[i] != -1.0f && m_angular[i] <= from.key) {
            return;
         }
         const double turn = incoming.turnTo(v);
         if (m_angular[i] == -1.0f || m_angular[i] > turn + from.key) {
            m_angular[i] = static_cast<float>(turn + depthHere);
            push(m_angular[i], v, from.pixel);
         }
      });
   }
}
