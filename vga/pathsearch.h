#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/pixelref.h"
#include "vga/graphsnapshot.h"

class PointMap;

// What the metric and angular searches read besides the graph: which cells
// a path may turn at (a blocked cell or one beside a blocked cell). Built
// once on the calling thread, read-only afterwards.
class TurnCells
{
public:
   TurnCells(const PointMap& map, const GraphSnapshot& graph);
   bool mayTurn(size_t index) const { return m_mayTurn[index] != 0; }

private:
   std::vector<uint8_t> m_mayTurn;
};

enum class PathMeasure { METRIC, ANGULAR };

// One shortest-path search over the visibility graph, by walking distance
// (METRIC, cell units) or by accumulated turning (ANGULAR, right angles).
// Paths run straight between points that see each other and bend only at
// their start and at turn cells.
//
// The work list is taken smallest key first and, for equal keys, by cell (x,
// then y): that order decides which of two equally short paths a point's
// turning comes from, so it is part of the result. A heap stands in for a
// sorted list: of two records with the same key and cell the one queued
// first comes first, and the other finds its cell done.
//
// A search owns its per-cell scratch and reads the graph only, so searches
// run side by side, one per worker.
class PathSearch
{
public:
   PathSearch(const GraphSnapshot& graph, const TurnCells& turns, PathMeasure measure);

   // Forgets the last search.
   void reset();
   // Queues a start point at key 0 (the angular search also gives it depth
   // 0). A start that is not a usable point is left out.
   void addStart(const PixelRef& p);

   // Runs until the work list is empty, or until the first record whose
   // key beyond(key) holds: every later one is at least as far. reached(q,
   // key, partner) is called for each point on the path it is reached by
   // (the merge partner of a reached point right after it, partner true).
   template <class Beyond, class Reached>
   void run(Beyond&& beyond, Reached&& reached);

   float metricDistance(const PixelRef& p) const { return m_metric[m_graph.index(p)]; }
   float angularDepth(const PixelRef& p) const { return m_angular[m_graph.index(p)]; }

private:
   struct Item
   {
      float key;
      PixelRef pixel;
      PixelRef last;
      uint32_t order;
   };
   // The heap's order: the item that comes later is "less".
   static bool later(const Item& a, const Item& b)
   {
      if (a.key != b.key) {
         return a.key > b.key;
      }
      if (a.pixel != b.pixel) {
         return b.pixel < a.pixel;
      }
      return a.order > b.order;
   }

   const GraphSnapshot& m_graph;
   const TurnCells& m_turns;
   PathMeasure m_measure;
   std::vector<float> m_metric;
   std::vector<float> m_angular;
   CellBits m_done;
   std::vector<Item> m_heap;
   uint32_t m_order = 0;

   void push(float key, const PixelRef& p, const PixelRef& last);
   Item pop();
   // Relaxes every point that the item's point sees and that is not done.
   void extend(const Item& from);
};

template <class Beyond, class Reached>
void PathSearch::run(Beyond&& beyond, Reached&& reached)
{
   while (!m_heap.empty()) {
      const Item item = pop();
      if (beyond(item.key)) {
         break;
      }
      const size_t q = m_graph.index(item.pixel);
      if (testBit(m_done, q)) {
         continue;
      }
      extend(item);
      setBit(m_done, q);
      reached(item.pixel, item.key, false);
      const PixelRef partner = m_graph.partner(q);
      if (partner != PixelRef() && m_graph.isUsable(partner)) {
         const size_t r = m_graph.index(partner);
         if (!testBit(m_done, r)) {
            m_angular[r] = m_angular[q];
            extend(Item{item.key, partner, PixelRef(), 0});
            setBit(m_done, r);
            reached(partner, item.key, true);
         }
      }
   }
   m_heap.clear();
}
