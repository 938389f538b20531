#pragma once

// The bucket of the tulip analysis's ring, apart so that its order can be
// checked against a plain sorted vector.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "axial/halvingprobe.h"
#include "foundation/pmemvec.h"

// An entry of the search: the segment reached and the walk through it (as
// the search codes them, with the segment's search number above two bits),
// the distance from the origin's midpoint to the far end of the segment,
// its step count and the radii still in force. `parent` is the settle
// record of the entry that pushed it (-1 for the origin).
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
// order of equal routes is that of a sorted vector filled the same way.
//
// The entries lie in storage with room before them, after them, and in a
// gap among them, where the last insertion was: routes queued one after
// another mostly land near each other (those from the bucket in hand near
// its back, those into a later bucket near its front), so an insertion
// moves the entries between the gap and its place, or those before or after
// its place, whichever are fewest. The metric depths are kept apart from the
// rest of the entries, so that finding a place reads them densely.
//
// Routes for a bucket the search has not reached yet wait in its log, in
// the order they came, and go into their places when it is reached: nothing
// is taken from a bucket before then, so they end in the very order that
// putting each in as it came gives, and the places are found and the
// entries moved while the bucket is near the processor rather than
// scattered over a bucket's whole time of filling. An empty bucket's
// storage holds its log, from the start, so that waiting routes take no
// room beside it.
class TulipBucket
{
   // An entry without its metric depth.
   struct Rest
   {
      uint32_t to;
      int32_t parent;
      int32_t segmentDepth;
      uint32_t coverage;
   };

public:
   // Whether the bucket holds no route in its places (the log aside).
   bool empty() const { return size() == 0; }
   size_t size() const { return (m_gap - m_first) + (m_last - m_gapEnd); }
   // Where the entry that the k-th takeLast() from now gives leads, k below
   // size().
   uint32_t toFromBack(size_t k) const { return m_rest[fromBack(k)].to; }

   TulipEntry takeLast()
   {
      const size_t last = m_last > m_gapEnd ? --m_last : --m_gap;
      const Rest& r = m_rest[last];
      const TulipEntry e{m_metric[last], r.to, r.parent, r.segmentDepth, r.coverage};
      if (e.metricDepth != e.metricDepth) {
         m_unordered--;
      }
      if (empty()) {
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

   void clear()
   {
      m_first = m_gap = m_gapEnd = m_last = m_metric.size() / 2;
      m_unordered = 0;
   }

   // Puts the route at the end of the log. Routes are logged only while
   // the bucket holds none in its places; one put into a bucket that holds
   // some goes into its place at once, as the log's routes would when
   // nothing is taken out before they go in.
   void append(const TulipEntry& e)
   {
      if (!empty()) {
         insert(e);
         return;
      }
      if (m_logged == m_metric.size()) {
         const size_t grown = std::max<size_t>(16, 2 * m_logged);
         m_metric.resize(grown);
         m_rest.resize(grown);
         clear();
      }
      put(m_logged++, e);
   }

   // What laying out a log takes beside the bucket, kept by the caller for
   // every bucket it replays.
   struct ReplayRoom
   {
      std::vector<uint64_t> order;
      std::vector<uint64_t> sorting;
      std::vector<uint32_t> run;
      // The storage that the next laid-out log goes into, given in
      // exchange for the storage that held the log.
      std::vector<float> metric;
      std::vector<Rest> rest;
      // Which places in the log are counted, a bit each, and how many in
      // each block of placesPerBlock places. Blocks of eight words: a count
      // adds up the blocks before the place and counts the bits of at most
      // eight words, where blocks of 64 words cost about 48 word counts a
      // place in the logs of a map of 100,000 segments.
      static constexpr size_t placesPerBlock = 512;
      std::vector<uint64_t> counted;
      std::vector<uint32_t> countedInBlock;

      size_t bytes() const
      {
         return (order.capacity() + sorting.capacity() + counted.capacity()) * 8 + (run.capacity() + countedInBlock.capacity()) * 4 +
                metric.capacity() * sizeof(float) + rest.capacity() * sizeof(Rest);
      }

      void startCounting(size_t places)
      {
         counted.assign(places / 64 + 1, 0);
         countedInBlock.assign(places / placesPerBlock + 1, 0);
      }
      void count(uint32_t j)
      {
         counted[j / 64] |= uint64_t{1} << (j % 64);
         countedInBlock[j / placesPerBlock]++;
      }
      // How many places before j are counted.
      size_t countedBefore(uint32_t j) const
      {
         uint32_t n = 0;
         for (size_t b = 0; b < j / placesPerBlock; b++) {
            n += countedInBlock[b];
         }
         for (size_t w = j / placesPerBlock * (placesPerBlock / 64); w < j / 64; w++) {
            n += static_cast<uint32_t>(bitsSet(counted[w]));
         }
         return n + bitsSet(counted[j / 64] & ((uint64_t{1} << (j % 64)) - 1));
      }

      // Counted in the word itself: built for any x86-64, the compiler's
      // own count would be a call.
      static size_t bitsSet(uint64_t x)
      {
         x -= (x >> 1) & 0x5555555555555555u;
         x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
         x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
         return static_cast<size_t>((x * 0x0101010101010101u) >> 56);
      }
   };

   // Puts the routes of the log into their places, in the order they came.
   void replay(ReplayRoom& room)
   {
      if (m_logged == 0) {
         return;
      }
      if (!layOutLog(room)) {
         // One by one from the log, now in the room.
         m_metric.swap(room.metric);
         m_rest.swap(room.rest);
         const size_t k = m_logged;
         m_logged = 0;
         clear();
         for (size_t j = 0; j < k; j++) {
            const Rest& r = room.rest[j];
            insert({room.metric[j], r.to, r.parent, r.segmentDepth, r.coverage});
         }
      }
   }

   // New routes often land at one end or the other: at the front when
   // longer than every route held, at the back when shorter. Otherwise the
   // place is found by halving within the part of the storage, before the
   // gap or after it, that holds it; equal routes come in short runs, whose
   // end is found by stepping on. Where the halving search of a sorted
   // vector would first meet an equal entry depends only on the positions,
   // and is worked out from them without reading any entry.
   void insert(const TulipEntry& e)
   {
      if (m_logged != 0) {
         // The log came first, and shares the storage.
         ReplayRoom room;
         replay(room);
      }
      const size_t n = size();
      const float m = e.metricDepth;
      if (m != m || m_unordered != 0) {
         // The searches below rely on an order that a depth which is not a
         // number breaks (they could step past the last entry).
         m_unordered += m != m ? 1 : 0;
         insertAt(halvingPlace(m), e);
         return;
      }
      if (n == 0 || depth(n - 1) > m) {
         insertAt(n, e);
         return;
      }
      if (depth(0) < m) {
         insertAt(0, e);
         return;
      }
      // Equal entries, if any, are [equal, shorter).
      size_t equal = 0;
      size_t shorter = 0;
      if (!nearGap(m, equal, shorter)) {
         equal = firstNoLonger(m);
         if (depth(equal) < m) {
            insertAt(equal, e);
            return;
         }
         shorter = endOfRun(equal, m);
      }
      // A search of a run of one ends on it, so the route goes after it.
      const size_t run = shorter - equal;
      insertAt(run <= 1 ? shorter : firstProbeInRun(n, equal, shorter) + 1, e);
   }

   size_t bytes() const
   {
      return m_metric.capacity() * sizeof(float) + m_rest.capacity() * sizeof(Rest);
   }

private:
   // Room for more routes goes back when a bucket empties. Each bucket of
   // a ring of hundreds keeps what is below: a thousand routes each came to
   // about 40 bytes per segment of a 120,000-segment map on every worker.
   static constexpr size_t releasedAbove = 256;

   // Where a sorted vector filled by halving puts a route of depth m, by
   // its very search and comparisons, whatever the depths held: shorter
   // than the last at the end, else after the last place probed unless
   // longer than what lies there.
   size_t halvingPlace(float m) const
   {
      const size_t n = size();
      if (n == 0 || depth(n - 1) > m) {
         return n;
      }
      int64_t probe = 0;
      containers_detail::bisect(
          n, probe, [&](uint64_t i) { return depth(i) == m; }, [&](uint64_t i) { return depth(i) > m; });
      const size_t p = static_cast<size_t>(probe);
      return m > depth(p) ? p : p + 1;
   }

   // Lays the log out in an empty bucket at once, as putting its routes in
   // one by one would: longest first, and a route that meets equal ones
   // where the halving search of its own time would have put it. That
   // place depends on the positions alone: as nothing was taken out, the
   // routes held then were those logged before it, of which the longer
   // ones came before its run of equals. False, and nothing done, when a
   // depth is not a number, as no order holds for one.
   bool layOutLog(ReplayRoom& room)
   {
      const size_t k = m_logged;
      if (!sortByDepth(room, m_metric.data(), k)) {
         return false;
      }
      const std::vector<uint64_t>& order = room.order;
      placeEqualRuns(room);
      std::vector<float>& metric = room.metric;
      std::vector<Rest>& rest = room.rest;
      if (metric.size() < k + k / 2 + 16) {
         // Sized so that, passed on from bucket to bucket, it mostly fits
         // the next log too.
         std::vector<float>(std::max<size_t>(16, 3 * k)).swap(metric);
         std::vector<Rest>(metric.size()).swap(rest);
      }
      // Room before the routes and a gap after them, where the routes put
      // in while the bucket is in hand mostly go.
      const size_t first = (metric.size() - k) / 4;
      for (size_t i = 0; i < k; i++) {
         const uint32_t j = static_cast<uint32_t>(order[i]);
         metric[first + i] = m_metric[j];
         rest[first + i] = m_rest[j];
      }
      m_metric.swap(metric);
      m_rest.swap(rest);
      m_logged = 0;
      m_first = first;
      m_gap = first + k;
      m_gapEnd = m_last = m_metric.size();
      return true;
   }

   // Sorts the log into the room's order: each route's depth as bits
   // whose order as integers is the reverse of the depths' (equal depths
   // of either sign alike), above its place in the log, so that sorting
   // these sorts the routes longest first and equal ones in the order
   // logged. Sorted by the depth bits alone, a byte at a time from the
   // lowest, each pass keeping the order of equal bytes; the bytes are
   // counted as the keys are made, and a byte that all keys share takes no
   // pass. A short log is sorted whole. False when a depth is not a number.
   static bool sortByDepth(ReplayRoom& room, const float* depths, size_t k)
   {
      std::vector<uint64_t>& order = room.order;
      order.resize(k);
      const bool bytewise = k >= 64;
      uint32_t counts[4][256];
      if (bytewise) {
         std::memset(counts, 0, sizeof counts);
      }
      for (size_t j = 0; j < k; j++) {
         const float m = depths[j] + 0.0f;
         if (m != m) {
            return false;
         }
         uint32_t bits = 0;
         std::memcpy(&bits, &m, sizeof bits);
         const uint32_t ascending = (bits >> 31) != 0 ? ~bits : bits | 0x80000000u;
         const uint32_t descending = ~ascending;
         order[j] = static_cast<uint64_t>(descending) << 32 | j;
         if (bytewise) {
            for (int b = 0; b < 4; b++) {
               counts[b][descending >> (8 * b) & 0xFF]++;
            }
         }
      }
      if (!bytewise) {
         std::sort(order.begin(), order.end());
         return true;
      }
      bool passed[4];
      for (int b = 0; b < 4; b++) {
         passed[b] = counts[b][order[0] >> (32 + 8 * b) & 0xFF] != k;
      }
      // Where each byte's keys start, for the four passes at once.
      uint32_t start[4] = {};
      for (int v = 0; v < 256; v++) {
         for (int b = 0; b < 4; b++) {
            const uint32_t c = counts[b][v];
            counts[b][v] = start[b];
            start[b] += c;
         }
      }
      std::vector<uint64_t>& other = room.sorting;
      other.resize(k);
      for (int b = 0; b < 4; b++) {
         if (!passed[b]) {
            continue;
         }
         uint32_t* count = counts[b];
         for (const uint64_t key : order) {
            other[count[key >> (32 + 8 * b) & 0xFF]++] = key;
         }
         order.swap(other);
      }
      return true;
   }

   // Reorders each run of equal depths in the sorted order, held in the
   // order logged, into the order of their halving searches. The longer
   // routes logged before one are found by marking the places in the log
   // in the sorted order. The second of a run goes after the first, as a
   // search of a run of one ends on it, so a run of two keeps the order
   // logged and needs no count: only runs of more than two are sought, and
   // the keys between them are marked without looking for the ends of
   // runs, which are hard to foresee.
   static void placeEqualRuns(ReplayRoom& room)
   {
      std::vector<uint64_t>& order = room.order;
      const size_t k = order.size();
      size_t g = longRunFrom(order, 0);
      if (g == k) {
         return;
      }
      // From the first run of more than two on: the longer routes before
      // it go in now.
      room.startCounting(k);
      size_t counted = 0;
      while (g < k) {
         for (; counted < g; counted++) {
            room.count(static_cast<uint32_t>(order[counted]));
         }
         const uint64_t depth = order[g] >> 32;
         size_t end = g + 3;
         while (end < k && order[end] >> 32 == depth) {
            end++;
         }
         std::vector<uint32_t>& run = room.run;
         run.clear();
         for (size_t t = 0; t < end - g; t++) {
            const uint32_t j = static_cast<uint32_t>(order[g + t]);
            size_t at = t;
            if (t > 1) {
               const size_t first = room.countedBefore(j);
               at = firstProbeInRun(j, first, first + t) + 1 - first;
            }
            run.insert(run.begin() + static_cast<std::ptrdiff_t>(at), j);
         }
         for (size_t t = 0; t < end - g; t++) {
            order[g + t] = depth << 32 | run[t];
         }
         g = longRunFrom(order, end);
      }
   }

   // The start of the first run of more than two equal depths from place
   // from on (a place where a run starts), k if none: the first place
   // whose depth the place two after it shares, as the keys are sorted.
   // Eight places are compared at a time without a branch each.
   static size_t longRunFrom(const std::vector<uint64_t>& order, size_t from)
   {
      const size_t k = order.size();
      const uint64_t* key = order.data();
      size_t i = from;
      for (; i + 10 <= k; i += 8) {
         bool shared = false;
         for (size_t t = 0; t < 8; t++) {
            shared |= key[i + t] >> 32 == key[i + t + 2] >> 32;
         }
         if (shared) {
            break;
         }
      }
      for (; i + 2 < k; i++) {
         if (key[i] >> 32 == key[i + 2] >> 32) {
            return i;
         }
      }
      return k;
   }

   // The storage place of the k-th entry from the back: counted back from
   // the end of the entries after the gap while they hold it, else from the
   // gap. The search asks for entries near the back on every route it
   // takes, so this skips working out the whole size first.
   size_t fromBack(size_t k) const
   {
      const size_t after = m_last - m_gapEnd;
      return k < after ? m_last - 1 - k : m_gap - 1 - (k - after);
   }

   // The storage place of entry i: before the gap or after it.
   size_t at(size_t i) const
   {
      const size_t before = m_gap - m_first;
      return m_first + i + (i >= before ? m_gapEnd - m_gap : 0);
   }
   float depth(size_t i) const { return m_metric[at(i)]; }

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

   // Where the last insertion was, the next mostly goes near: when the
   // entries longer than m and those equal to it end within the stretch of
   // nearGapReach entries on either side of the gap, both are counted there
   // in one pass without a chain of reads, and true. False when the stretch
   // does not hold them. A side of fewer entries (as when the gap is at an
   // end) is counted through a window of as many places of storage that
   // holds it, the places outside it left out.
   static constexpr size_t nearGapReach = 16;
   bool nearGap(float m, size_t& equal, size_t& shorter) const
   {
      const size_t before = m_gap - m_first;
      const size_t after = m_last - m_gapEnd;
      const size_t storage = m_metric.size();
      const float* metric = m_metric.data();
      // All before the stretch are longer, all after it shorter.
      if ((before > nearGapReach && !(metric[m_gap - nearGapReach - 1] > m)) ||
          (after > nearGapReach && !(metric[m_gapEnd + nearGapReach] < m)) || storage < nearGapReach) {
         return false;
      }
      // Counted in 32 bits, so that the vector lanes need no widening.
      uint32_t longer = 0;
      uint32_t noShorter = 0;
      if (before >= nearGapReach && after >= nearGapReach) {
         const float* front = metric + (m_gap - nearGapReach);
         const float* back = metric + m_gapEnd;
         for (size_t i = 0; i < nearGapReach; i++) {
            longer += (front[i] > m ? 1u : 0u) + (back[i] > m ? 1u : 0u);
            noShorter += (front[i] >= m ? 1u : 0u) + (back[i] >= m ? 1u : 0u);
         }
      }
      else {
         // The windows' places [from, from + span) hold the side's entries
         // counted.
         const size_t frontAt = m_gap >= nearGapReach ? m_gap - nearGapReach : 0;
         const size_t backAt = m_gapEnd + nearGapReach <= storage ? m_gapEnd : storage - nearGapReach;
         const uint32_t frontFrom = static_cast<uint32_t>(m_first > frontAt ? m_first - frontAt : 0);
         const uint32_t frontSpan = static_cast<uint32_t>(m_gap - frontAt) - frontFrom;
         const uint32_t backFrom = static_cast<uint32_t>(m_gapEnd - backAt);
         const uint32_t backSpan = static_cast<uint32_t>(std::min(m_last - backAt, nearGapReach)) - backFrom;
         const float* front = metric + frontAt;
         const float* back = metric + backAt;
         for (uint32_t i = 0; i < nearGapReach; i++) {
            // Every lane read and compared, then left out by a mask:
            // no branch each.
            // In [from, from + span), in one unsigned comparison.
            const uint32_t inFront = i - frontFrom < frontSpan ? 1u : 0u;
            const uint32_t inBack = i - backFrom < backSpan ? 1u : 0u;
            const float f = front[i];
            const float b = back[i];
            longer += (inFront & (f > m ? 1u : 0u)) + (inBack & (b > m ? 1u : 0u));
            noShorter += (inFront & (f >= m ? 1u : 0u)) + (inBack & (b >= m ? 1u : 0u));
         }
      }
      const size_t skipped = before > nearGapReach ? before - nearGapReach : 0;
      equal = skipped + longer;
      shorter = skipped + noShorter;
      return true;
   }

   // The first entry no longer than m, of which the bucket holds one: the
   // halving reads one stretch of storage directly, without mapping each
   // position past the gap.
   size_t firstNoLonger(float m) const
   {
      const float* metric = m_metric.data();
      const size_t before = m_gap - m_first;
      if (before > 0 && metric[m_gap - 1] <= m) {
         const float* d = metric + m_first;
         return firstWhere(before, [&](size_t i) { return d[i] <= m; });
      }
      const float* d = metric + m_gapEnd;
      return before + firstWhere(m_last - m_gapEnd, [&](size_t i) { return d[i] <= m; });
   }

   // The end of the run of entries equal to m that starts at position
   // equal: a few steps on, then, for a long run, by halving.
   size_t endOfRun(size_t equal, float m) const
   {
      const size_t n = size();
      size_t i = equal + 1;
      for (int step = 0; step < 8; step++, i++) {
         if (i == n || depth(i) != m) {
            return i;
         }
      }
      return i == n ? n : i + firstWhere(n - i, [&](size_t k) { return depth(i + k) < m; });
   }

   // Moves count entries from storage place from to place to (the ranges
   // may overlap). Most insertions move a few entries, and those move in
   // line: a library call for the depths and another for the rest cost
   // more than such moves themselves.
   static constexpr size_t movedInLine = 16;
   void move(size_t from, size_t to, size_t count)
   {
      if (count <= movedInLine) {
         float* metric = m_metric.data();
         Rest* rest = m_rest.data();
         if (to < from) {
            for (size_t i = 0; i < count; i++) {
               metric[to + i] = metric[from + i];
               rest[to + i] = rest[from + i];
            }
         }
         else {
            for (size_t i = count; i-- > 0;) {
               metric[to + i] = metric[from + i];
               rest[to + i] = rest[from + i];
            }
         }
         return;
      }
      moveMany(from, to, count);
   }

   // The moves of more entries, and makeRoom(), are rare and kept out of
   // line, so that the common insertion, moving a few entries in line,
   // saves and restores fewer registers.
   __attribute__((noinline)) void moveMany(size_t from, size_t to, size_t count)
   {
      std::memmove(m_metric.data() + to, m_metric.data() + from, count * sizeof(float));
      std::memmove(m_rest.data() + to, m_rest.data() + from, count * sizeof(Rest));
   }

   void put(size_t place, const TulipEntry& e)
   {
      m_metric[place] = e.metricDepth;
      m_rest[place] = Rest{e.to, e.parent, e.segmentDepth, e.coverage};
   }

   // Puts the entry at position p, moving the fewest entries: the gap to
   // p, the entries before p one place towards the front, or those from p
   // on one place towards the back, as far as there is room.
   void insertAt(size_t p, const TulipEntry& e)
   {
      const size_t n = size();
      const size_t before = m_gap - m_first;
      const size_t none = std::numeric_limits<size_t>::max();
      const size_t viaGap = m_gapEnd > m_gap ? (p < before ? before - p : p - before) : none;
      const size_t viaFront = p <= before && m_first > 0 ? p : none;
      const size_t viaBack = p >= before && m_last < m_metric.size() ? n - p : none;
      if (viaGap == none && viaFront == none && viaBack == none) {
         makeRoom(p);
         putInGap(p, e);
      }
      else if (viaGap <= viaFront && viaGap <= viaBack) {
         putInGap(p, e);
      }
      else if (viaFront <= viaBack) {
         // Indexing from the new first place keeps p == 0 from forming a
         // place -1 as an unsigned offset that wraps.
         m_first--;
         move(m_first + 1, m_first, p);
         put(m_first + p, e);
      }
      else {
         const size_t place = m_gapEnd + (p - before);
         move(place, place + 1, m_last - place);
         put(place, e);
         m_last++;
      }
   }

   // The gap is not empty: it moves to position p and the entry goes at
   // its start.
   void putInGap(size_t p, const TulipEntry& e)
   {
      const size_t before = m_gap - m_first;
      if (p < before) {
         const size_t k = before - p;
         move(m_gap - k, m_gapEnd - k, k);
         m_gap -= k;
         m_gapEnd -= k;
      }
      else if (p > before) {
         const size_t k = p - before;
         move(m_gapEnd, m_gap, k);
         m_gap += k;
         m_gapEnd += k;
      }
      put(m_gap, e);
      m_gap++;
   }

   // Lays the entries out afresh, in storage of three times their number
   // (at least 16), with a quarter of the room before them, a half in a gap
   // at position p and the rest after them.
   __attribute__((noinline)) void makeRoom(size_t p)
   {
      const size_t n = size();
      const size_t capacity = std::max<size_t>(16, 3 * n);
      const size_t room = capacity - n;
      std::vector<float> metric(capacity);
      std::vector<Rest> rest(capacity);
      const size_t first = room / 4;
      const size_t gapEnd = first + p + room / 2;
      // Entries [from, from + count) to storage place to, by the pieces
      // before and after the old gap.
      const auto copy = [&](size_t from, size_t count, size_t to) {
         const size_t before = m_gap - m_first;
         while (count > 0) {
            const size_t piece = from < before ? std::min(count, before - from) : count;
            const size_t source = at(from);
            std::memcpy(metric.data() + to, m_metric.data() + source, piece * sizeof(float));
            std::memcpy(rest.data() + to, m_rest.data() + source, piece * sizeof(Rest));
            from += piece;
            to += piece;
            count -= piece;
         }
      };
      copy(0, p, first);
      copy(p, n - p, gapEnd);
      m_metric.swap(metric);
      m_rest.swap(rest);
      m_first = first;
      m_gap = first + p;
      m_gapEnd = gapEnd;
      m_last = gapEnd + (n - p);
   }

   std::vector<float> m_metric;
   std::vector<Rest> m_rest;
   // The routes logged, [0, m_logged) of storage.
   size_t m_logged = 0;
   // The entries are [m_first, m_gap) and [m_gapEnd, m_last) of storage.
   size_t m_first = 0;
   size_t m_gap = 0;
   size_t m_gapEnd = 0;
   size_t m_last = 0;
   // How many routes held have a depth that is not a number.
   size_t m_unordered = 0;
};
