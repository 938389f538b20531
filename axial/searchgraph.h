#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "axial/shapegraphrun.h"

// A segment map's links packed for searches that cross the whole map many
// times: every link in 8 bytes in one array, and the segments numbered
// anew, breadth first over the links, so that the segments a search takes
// one after another, and their links and marks, lie near each other in
// memory. The new numbers serve the search alone: each link list keeps its
// order, so a search that decides ties by the order in which it meets
// routes decides them as on the map's own numbers, and the caller writes
// rows by the map's numbers (outer()).
class SearchGraph
{
public:
   // Which of a segment's link lists a walk that goes on through it
   // follows: the forward links, the back links or (the origin, or a link
   // whose direction is neither 1 nor -1) both.
   enum Walk : uint32_t
   {
      forward = 1,
      back = 2,
      both = 3,
   };
   static Walk walkOf(int dir) { return dir == 1 ? forward : dir == -1 ? back : both; }

   struct Link
   {
      // The segment reached, by its search number, shifted up two bits
      // over the walk that goes on through it.
      uint32_t to;
      float angle;

      uint32_t segment() const { return to >> 2; }
      Walk walk() const { return static_cast<Walk>(to & 3u); }
   };

   // The links of the segments [0, count) as SegmentGraph keeps them:
   // links to segments outside dropped, turns clamped into [0, 2]. Built
   // on up to `threads` threads (0: parallelThreadCount()); the numbers
   // and links are the same whatever the threads.
   SearchGraph(const ShapeGraph& map, int count, int threads = 0);

   int size() const { return static_cast<int>(m_outer.size()); }
   // The search number of a segment, and the segment of a search number.
   int inner(int segment) const { return static_cast<int>(m_inner[static_cast<size_t>(segment)]); }
   int outer(int inner) const { return static_cast<int>(m_outer[static_cast<size_t>(inner)]); }

   // The forward links of segment i (a search number), then its back links.
   const Link* forwardBegin(uint32_t i) const { return m_links.data() + m_start[2 * static_cast<size_t>(i)]; }
   const Link* forwardEnd(uint32_t i) const { return m_links.data() + m_start[2 * static_cast<size_t>(i) + 1]; }
   const Link* backEnd(uint32_t i) const { return m_links.data() + m_start[2 * static_cast<size_t>(i) + 2]; }

   // Asks memory for the start of segment i's links, and for its links
   // once their start is known, ahead of a search that will walk them.
   void prefetchStart(uint32_t i) const { __builtin_prefetch(&m_start[2 * static_cast<size_t>(i)]); }
   void prefetchLinks(uint32_t i) const { __builtin_prefetch(forwardBegin(i)); }

   // f(link) for every link a walk going on through i as `walk` follows:
   // the forward links, then the back links.
   template <class F>
   void forEachStep(uint32_t i, Walk walk, F&& f) const
   {
      const Link* first = (walk & forward) != 0 ? forwardBegin(i) : forwardEnd(i);
      const Link* last = (walk & back) != 0 ? backEnd(i) : forwardEnd(i);
      for (const Link* l = first; l != last; ++l) {
         f(*l);
      }
   }
   // f(segment) for every neighbour regardless of direction: the back
   // links first, then the forward links, each in list order.
   // The bounds are read once: what f writes might otherwise be taken
   // for them.
   template <class F>
   void forEachNeighbour(uint32_t i, F&& f) const
   {
      const Link* first = forwardBegin(i);
      const Link* middle = forwardEnd(i);
      const Link* last = backEnd(i);
      for (const Link* l = middle; l != last; ++l) {
         f(l->segment());
      }
      for (const Link* l = first; l != middle; ++l) {
         f(l->segment());
      }
   }

   // The values of a per-segment array in search order.
   template <class T>
   std::vector<T> renumbered(const std::vector<T>& bySegment) const
   {
      std::vector<T> out(m_outer.size());
      for (size_t i = 0; i < m_outer.size(); i++) {
         out[i] = bySegment[m_outer[i]];
      }
      return out;
   }

private:
   // The links of a run of segments by the map's numbers, as gathered.
   struct Chunk
   {
      std::vector<Link> links;
      // Per segment k of the run its forward links start at start[2k],
      // its back links at start[2k + 1], the next one's at start[2k + 2].
      std::vector<uint32_t> start;

      void gather(const ShapeGraph& map, size_t first, size_t last, size_t count);
   };

   // Storage whose items are left as they are when it grows (Link is
   // plain data): the threads that fill the links are the first to touch
   // them, instead of one thread writing zeros over the whole array first.
   template <class T>
   struct LeftAsIs : std::allocator<T>
   {
      template <class U>
      struct rebind
      {
         using other = LeftAsIs<U>;
      };
      LeftAsIs() = default;
      template <class U>
      LeftAsIs(const LeftAsIs<U>&) noexcept
      {
      }
      template <class U, class... Args>
      void construct(U* p, Args&&... args)
      {
         if constexpr (sizeof...(Args) == 0) {
            ::new (static_cast<void*>(p)) U;
         }
         else {
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
         }
      }
   };

   std::vector<Link, LeftAsIs<Link>> m_links;
   // Per search number i its forward links start at m_start[2i], its back
   // links at m_start[2i + 1], and the next segment's at m_start[2i + 2].
   std::vector<uint32_t> m_start;
   std::vector<uint32_t> m_inner;
   std::vector<uint32_t> m_outer;
};
