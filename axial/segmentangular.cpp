#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include "axial/angularqueue.h"
#include "axial/radiustext.h"
#include "axial/searchgraph.h"
#include "axial/shapegraph.h"
#include "axial/shapegraphrun.h"

namespace {

struct AngularScratch
{
   // One bit per segment (by search number): visited in this search. The
   // bits are cleared after each search, one by one when few were set.
   std::vector<uint64_t> visited;
   std::vector<uint32_t> visitedList;
   AngularQueue queue;
   std::vector<double> totals;
   std::vector<int> counts;

   AngularScratch(int segments, size_t slots)
       : visited((static_cast<size_t>(segments) + 63) / 64, 0), totals(slots), counts(slots)
   {
   }

   bool isVisited(uint32_t i) const { return (visited[i >> 6] >> (i & 63)) & 1u; }
   void visit(uint32_t i)
   {
      visited[i >> 6] |= uint64_t{1} << (i & 63);
      visitedList.push_back(i);
   }
   void forgetVisits()
   {
      if (visitedList.size() > visited.size()) {
         std::fill(visited.begin(), visited.end(), 0);
      }
      else {
         for (uint32_t i : visitedList) {
            visited[i >> 6] = 0;
         }
      }
      visitedList.clear();
   }
};

// How many routes ahead in the queue a search asks for the links it will
// walk (where they start was asked for when the route was queued): the
// routes are taken all over the map, each a miss in the cache. The front's
// bucket often holds only a few, so the distance is short.
constexpr size_t prefetchAhead = 4;

// The least-angle search from one origin (a search number): the slots'
// totals and counts in the scratch's, its visits marked until
// forgetVisits(). `limit` and `slotCount` are plain copies of the radius
// slots, which the writes of the search cannot be taken to change.
__attribute__((always_inline)) inline void searchFromInline(const SearchGraph& graph, uint32_t origin,
                                                           const double* limit, size_t slotCount, AngularScratch& s)
{
   std::fill(s.totals.begin(), s.totals.end(), 0.0);
   std::fill(s.counts.begin(), s.counts.end(), 0);
   s.queue.clear();
   s.queue.insert({0.0f, static_cast<int32_t>(origin), SearchGraph::both, 0});
   while (!s.queue.empty()) {
      const AngularEntry here = s.queue.front();
      graph.prefetchLinks(static_cast<uint32_t>(s.queue.peek(prefetchAhead).segment));
      s.queue.popFront();
      const uint32_t at = static_cast<uint32_t>(here.segment);
      if (s.isVisited(at)) {
         continue;
      }
      s.visit(at);
      const double depth = here.key;
      s.totals[static_cast<size_t>(here.slot)] += depth;
      s.counts[static_cast<size_t>(here.slot)] += 1;
      AngularQueue::Staging routes = s.queue.staging();
      graph.forEachStep(at, static_cast<SearchGraph::Walk>(here.dir), [&](const SearchGraph::Link& link) {
         const uint32_t to = link.segment();
         if (s.isVisited(to)) {
            return;
         }
         const double reached = depth + link.angle;
         size_t slot = static_cast<size_t>(here.slot);
         while (limit[slot] < reached) {
            slot++;
         }
         if (slot == slotCount) {
            return;
         }
         // Where its links start, asked for as the route is
         // queued: few routes ahead are known in time.
         graph.prefetchStart(to);
         routes.stage({static_cast<float>(reached), static_cast<int32_t>(to),
                       static_cast<int32_t>(link.walk()), static_cast<int32_t>(slot)},
                      here.key);
      });
      s.queue.insertStaged(routes);
   }
}

using SearchFrom = void (*)(const SearchGraph&, uint32_t, const double*, size_t, AngularScratch&);

void searchFromPlain(const SearchGraph& graph, uint32_t origin, const double* limit, size_t slotCount,
                     AngularScratch& s)
{
   searchFromInline(graph, origin, limit, slotCount, s);
}

#if defined(__x86_64__)
// The same search where the processor counts leading zero bits in one
// step (x86-64 does not promise it: the plain search finds the highest set
// bit instead, several times slower, and the queue's halving search does
// so several times a segment reached). The counts are the same.
__attribute__((target("lzcnt"))) void searchFromCountingZeros(const SearchGraph& graph, uint32_t origin,
                                                              const double* limit, size_t slotCount,
                                                              AngularScratch& s)
{
   searchFromInline(graph, origin, limit, slotCount, s);
}
#endif

SearchFrom searchFromForThisProcessor()
{
#if defined(__x86_64__)
   unsigned a = 0, b = 0, c = 0, d = 0;
   // Extended leaf 0x80000001, bit 5 of ECX: the count of leading zeros.
   if (__get_cpuid(0x80000001u, &a, &b, &c, &d) != 0 && (c & (1u << 5)) != 0) {
      return searchFromCountingZeros;
   }
#endif
   return searchFromPlain;
}

} // namespace

bool ShapeGraph::computeAngularMeasures(Communicator* comm, const pvector<double>& radii)
{
   if (mapType != MAP_SEGMENT) {
      return false;
   }
   const int segments = std::min(static_cast<int>(connectors.size()), attributes.getRowCount());
   AnalysisRun run(comm);
   run.begin(static_cast<int>(connectors.size()));

   pvector<double> radiusSet;
   bool unlimited = false;
   for (size_t i = 0; i < radii.size(); i++) {
      if (radii[i] == -1.0) {
         unlimited = true;
      } else if (!std::isnan(radii[i])) {
         radiusSet.insert_sorted(radii[i], 0);
      }
   }
   if (unlimited) {
      radiusSet.push_back(-1.0);
   }
   // A plain copy for the workers: the set's own lookups move its cursor.
   std::vector<double> slotRadius;
   for (size_t i = 0; i < radiusSet.size(); i++) {
      slotRadius.push_back(radiusSet[i]);
   }
   const size_t slots = slotRadius.size();
   if (slots == 0) {
      return true;
   }
   // The depth each slot admits, radius n none, and past the last slot a
   // limit no depth exceeds: the search finds a route's slot by one
   // comparison a step.
   std::vector<double> slotLimit(slots + 1, std::numeric_limits<double>::infinity());
   for (size_t s = 0; s < slots; s++) {
      if (slotRadius[s] != -1.0) {
         slotLimit[s] = slotRadius[s];
      }
   }

   // Per radius: mean depth, node count, total depth. Every column is
   // inserted before any is looked up, as an insertion moves the others.
   std::vector<OriginResults<3>> results(slots);
   std::vector<std::array<pstring, 3>> names(slots);
   std::vector<pstring> inserted;
   for (size_t s = 0; s < slots; s++) {
      const pstring suffix = radiusSuffix(2, slotRadius[s]);
      names[s] = {pstring("Angular Mean Depth") + suffix, pstring("Angular Node Count") + suffix,
                  pstring("Angular Total Depth") + suffix};
      inserted.insert(inserted.end(), names[s].begin(), names[s].end());
   }
   attributes.insertColumns(inserted);
   for (size_t s = 0; s < slots; s++) {
      results[s].findColumns(attributes, names[s], {true, true, true});
      for (int i = 0; i < segments; i++) {
         results[s].addOrigin(i);
      }
      results[s].prepare();
   }

   const size_t bytes = static_cast<size_t>(segments) * (sizeof(uint32_t) + slots * 3 * sizeof(double)) *
                        static_cast<size_t>(run.threads());
   AnalysisRun::guard(
       bytes,
       [&] {
          const SearchGraph graph(*this, segments, run.threads());
          // The most routes one visit can make: every link of a segment.
          size_t mostLinks = 0;
          for (uint32_t i = 0; i < static_cast<uint32_t>(graph.size()); i++) {
             mostLinks = std::max(mostLinks, static_cast<size_t>(graph.backEnd(i) - graph.forwardBegin(i)));
          }
          const SearchFrom search = searchFromForThisProcessor();
          run.forEachTask<AngularScratch>(
              static_cast<size_t>(segments), 1,
              [&] { return std::make_unique<AngularScratch>(segments, slots); },
              [&](size_t first, size_t last, AngularScratch& s) {
                 const double* const limit = slotLimit.data();
                 const size_t slotCount = slots;
                 s.queue.reserveStaged(mostLinks);
                 for (size_t origin = first; origin < last; origin++) {
                    search(graph, static_cast<uint32_t>(graph.inner(static_cast<int>(origin))), limit, slotCount, s);
                    s.forgetVisits();
                    int count = 0;
                    double total = 0.0;
                    for (size_t slot = 0; slot < slots; slot++) {
                       count += s.counts[slot];
                       total += s.totals[slot];
                       OriginResults<3>::Values& v = results[slot][origin];
                       v[0] = count > 1 ? total / (count - 1) : -1.0;
                       v[1] = count;
                       v[2] = count > 1 ? total : -1.0;
                       results[slot].finish(origin);
                    }
                 }
              });
       },
       [&](bool) {
          for (const OriginResults<3>& r : results) {
             r.writeFinished(attributes);
          }
       });
   for (const OriginResults<3>& r : results) {
      r.writeAll(attributes);
   }
   displayedAttribute = -2;
   setDisplayedAttribute(results.back().column(0));
   return true;
}
