#pragma once

// The bucket of the tulip analysis's ring, apart so that its order can be
// checked against a plain sorted vector.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "axial/halvingprobe.h"

// An entry of the search: the side reached (twice the segment's search
// position, plus one when the walk goes on through its back links; the
// origin, which goes on both ways, is its backward side), the distance from
// the origin's midpoint to the far end of the segment, its step count and
// the radii still in force. `parent` is the settle record of the entry
// that pushed it (-1 for the origin).
struct TulipEntry
{
   float metricDepth;
   uint32_t side;
   int32_t parent;
   int32_t segmentDepth;
   uint32_t coverage;
};

// One bucket of the ring: its entries in descending metric depth, so that
// the last, taken first, is the shortest route. An entry goes in directly
// after an equal one that a halving search over the positions meets, so the
// order of equal routes is that of a sorted vector filled the same way. The
// entries lie in the middle of their storage and an insertion moves the
// shorter side, as new routes mostly sort to the front.
class TulipBucket
{
public:
   bool empty() const { return m_first == m_last; }
   size_t size() const { return m_last - m_first; }
   // The entry that the k-th takeLast() from now gives, k below size().
   const TulipEntry& fromBack(size_t k) const { return m_store[m_last - 1 - k]; }

   TulipEntry takeLast()
   {
      const TulipEntry e = m_store[--m_last];
      if (m_first == m_last) {
         clear();
      }
      return e;
   }

   void clear() { m_first = m_last = m_store.size() / 2; }

   // New routes land near one end or the other: at the front when longer
   // than every route held, else mostly close to the back, among the
   // shortest. So the place is found by searching outwards from the back,
   // which reads only a few entries near it; where the halving search
   // would first meet an equal entry depends only on the positions, and is
   // worked out from them without reading any entry.
   void insert(const TulipEntry& e)
   {
      const size_t n = m_last - m_first;
      const float m = e.metricDepth;
      if (n == 0 || at(n - 1).metricDepth > m) {
         insertAt(n, e);
         return;
      }
      if (at(0).metricDepth < m) {
         insertAt(0, e);
         return;
      }
      // Equal entries, if any, are [equal, shorter).
      const size_t equal = firstFromBack(n, [&](size_t i) { return at(i).metricDepth <= m; });
      const size_t shorter =
          at(n - 1).metricDepth < m ? firstFromBack(n, [&](size_t i) { return at(i).metricDepth < m; }) : n;
      if (equal == shorter) {
         insertAt(equal, e);
         return;
      }
      insertAt(firstProbeInRun(n, equal, shorter) + 1, e);
   }

   size_t bytes() const { return m_store.capacity() * sizeof(TulipEntry); }

private:
   const TulipEntry& at(size_t i) const { return m_store[m_first + i]; }

   // The first position from which on is(i) holds, is(n - 1) holding: by
   // steps doubling from the back, then halving between the last two.
   template <class Is>
   static size_t firstFromBack(size_t n, Is is)
   {
      size_t holds = n - 1;
      size_t step = 1;
      size_t lo = 0;
      while (step <= holds) {
         const size_t probe = holds - step;
         if (!is(probe)) {
            lo = probe + 1;
            break;
         }
         holds = probe;
         step *= 2;
      }
      size_t hi = holds;
      while (lo < hi) {
         const size_t mid = lo + (hi - lo) / 2;
         if (is(mid)) {
            hi = mid;
         }
         else {
            lo = mid + 1;
         }
      }
      return lo;
   }

   void insertAt(size_t p, const TulipEntry& e)
   {
      const size_t n = m_last - m_first;
      if (p * 2 >= n) {
         if (m_last == m_store.size()) {
            makeRoom();
         }
         TulipEntry* base = m_store.data() + m_first;
         std::memmove(base + p + 1, base + p, (n - p) * sizeof(TulipEntry));
         base[p] = e;
         m_last++;
      }
      else {
         if (m_first == 0) {
            makeRoom();
         }
         // The entries before p move one place towards the front; indexing
         // from the new first place keeps p == 0 from forming base[-1] as
         // an unsigned offset that wraps.
         TulipEntry* front = m_store.data() + m_first - 1;
         std::memmove(front, front + 1, p * sizeof(TulipEntry));
         front[p] = e;
         m_first--;
      }
   }

   // Centres the entries in storage with room on both sides.
   void makeRoom()
   {
      const size_t n = m_last - m_first;
      const size_t wanted = std::max<size_t>(16, 3 * n);
      if (m_store.size() < wanted) {
         std::vector<TulipEntry> bigger(wanted);
         const size_t first = (wanted - n) / 2;
         if (n > 0) {
            std::memcpy(bigger.data() + first, m_store.data() + m_first, n * sizeof(TulipEntry));
         }
         m_store.swap(bigger);
         m_first = first;
      }
      else {
         const size_t first = (m_store.size() - n) / 2;
         std::memmove(m_store.data() + first, m_store.data() + m_first, n * sizeof(TulipEntry));
         m_first = first;
      }
      m_last = m_first + n;
   }

   std::vector<TulipEntry> m_store;
   size_t m_first = 0;
   size_t m_last = 0;
};
