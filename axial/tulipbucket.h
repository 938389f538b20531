#pragma once

// The bucket of the tulip analysis's ring, apart so that its order can be
// checked against a plain sorted vector.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "axial/halvingprobe.h"

// An entry of the search: the segment reached and the walk through it (the
// segment's search number shifted up two bits over 1 for its forward links,
// 2 its back links, 3 both, as SearchGraph::Link::to), the distance from
// the origin's midpoint to the far end of the segment, its step count and
// the radii still in force. `parent` is the settle record of the entry
// that pushed it (-1 for the origin).
struct TulipEntry
{
   float metricDepth;
   uint32_t to;
   int32_t parent;
   int32_t segmentDepth;
   uint32_t coverage;
};

// One bucket of the ring: its entries in descending metric depth, so that
// the last, taken first, is the shortest route. An entry goes in directly
// after an equal one that a halving search over the positions meets, so the
// order of equal routes is that of a sorted vector filled the same way. The
// entries lie in the middle of their storage and an insertion moves the
// shorter side, as new routes mostly sort to the front. The metric depths
// are kept apart from the rest of the entries, so that finding a place
// reads them densely.
class TulipBucket
{
public:
   bool empty() const { return m_first == m_last; }
   size_t size() const { return m_last - m_first; }
   // Where the entry that the k-th takeLast() from now gives leads, k below
   // size().
   uint32_t toFromBack(size_t k) const { return m_rest[m_last - 1 - k].to; }

   TulipEntry takeLast()
   {
      --m_last;
      const Rest& r = m_rest[m_last];
      const TulipEntry e{m_metric[m_last], r.to, r.parent, r.segmentDepth, r.coverage};
      if (m_first == m_last) {
         // A bucket is filled and emptied many times in a search; the room
         // of a large one goes back, so that a worker holds no more than
         // the routes open at once need.
         if (m_metric.size() > releasedAbove) {
            std::vector<float>().swap(m_metric);
            std::vector<Rest>().swap(m_rest);
         }
         clear();
      }
      return e;
   }

   void clear() { m_first = m_last = m_metric.size() / 2; }

   // New routes often land at one end or the other: at the front when
   // longer than every route held, at the back when shorter. Otherwise the
   // place is found by halving; where the halving search of a sorted
   // vector would first meet an equal entry depends only on the positions,
   // and is worked out from them without reading any entry.
   void insert(const TulipEntry& e)
   {
      const size_t n = m_last - m_first;
      const float m = e.metricDepth;
      if (n == 0 || depth(n - 1) > m) {
         insertAt(n, e);
         return;
      }
      if (depth(0) < m) {
         insertAt(0, e);
         return;
      }
      // Equal entries, if any, are [equal, shorter).
      const size_t shorter = depth(n - 1) < m ? firstWhere(n, [&](size_t i) { return depth(i) < m; }) : n;
      const size_t equal =
          shorter > 0 && depth(shorter - 1) == m ? firstWhere(shorter, [&](size_t i) { return depth(i) <= m; })
                                                 : shorter;
      if (equal == shorter) {
         insertAt(equal, e);
         return;
      }
      insertAt(firstProbeInRun(n, equal, shorter) + 1, e);
   }

   size_t bytes() const { return m_metric.capacity() * sizeof(float) + m_rest.capacity() * sizeof(Rest); }

private:
   static constexpr size_t releasedAbove = 1024;

   struct Rest
   {
      uint32_t to;
      int32_t parent;
      int32_t segmentDepth;
      uint32_t coverage;
   };

   float depth(size_t i) const { return m_metric[m_first + i]; }

   // The first position in [0, n] from which on is(i) holds, n >= 1: a
   // halving search whose steps choose without branching, as where a new
   // route goes is hard to foresee.
   template <class Is>
   static size_t firstWhere(size_t n, Is is)
   {
      size_t lo = 0;
      size_t len = n;
      while (len > 1) {
         const size_t half = len / 2;
         lo = is(lo + half - 1) ? lo : lo + half;
         len -= half;
      }
      return is(lo) ? lo : lo + 1;
   }

   void insertAt(size_t p, const TulipEntry& e)
   {
      const size_t n = m_last - m_first;
      const Rest rest{e.to, e.parent, e.segmentDepth, e.coverage};
      if (p * 2 >= n) {
         if (m_last == m_metric.size()) {
            makeRoom();
         }
         const size_t at = m_first + p;
         std::memmove(m_metric.data() + at + 1, m_metric.data() + at, (n - p) * sizeof(float));
         std::memmove(m_rest.data() + at + 1, m_rest.data() + at, (n - p) * sizeof(Rest));
         m_metric[at] = e.metricDepth;
         m_rest[at] = rest;
         m_last++;
      }
      else {
         if (m_first == 0) {
            makeRoom();
         }
         // The entries before p move one place towards the front; indexing
         // from the new first place keeps p == 0 from forming an index -1
         // as an unsigned offset that wraps.
         const size_t front = m_first - 1;
         std::memmove(m_metric.data() + front, m_metric.data() + front + 1, p * sizeof(float));
         std::memmove(m_rest.data() + front, m_rest.data() + front + 1, p * sizeof(Rest));
         m_metric[front + p] = e.metricDepth;
         m_rest[front + p] = rest;
         m_first--;
      }
   }

   // Centres the entries in storage with room on both sides.
   void makeRoom()
   {
      const size_t n = m_last - m_first;
      const size_t wanted = std::max<size_t>(16, 3 * n);
      if (m_metric.size() < wanted) {
         std::vector<float> metric(wanted);
         std::vector<Rest> rest(wanted);
         const size_t first = (wanted - n) / 2;
         if (n > 0) {
            std::memcpy(metric.data() + first, m_metric.data() + m_first, n * sizeof(float));
            std::memcpy(rest.data() + first, m_rest.data() + m_first, n * sizeof(Rest));
         }
         m_metric.swap(metric);
         m_rest.swap(rest);
         m_first = first;
      }
      else {
         const size_t first = (m_metric.size() - n) / 2;
         std::memmove(m_metric.data() + first, m_metric.data() + m_first, n * sizeof(float));
         std::memmove(m_rest.data() + first, m_rest.data() + m_first, n * sizeof(Rest));
         m_first = first;
      }
      m_last = m_first + n;
   }

   std::vector<float> m_metric;
   std::vector<Rest> m_rest;
   size_t m_first = 0;
   size_t m_last = 0;
};
