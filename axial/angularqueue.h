#pragma once

// The queue of the least-angle search, apart so that its order can be
// checked against a plain sorted vector.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "axial/halvingprobe.h"

// An entry of the least-angle search: the segment reached, the direction in
// which the walk goes on, its angular depth and the first radius slot that
// admits that depth.
struct AngularEntry
{
   float key;
   int32_t segment;
   int8_t dir;
   int32_t slot;
};

// The search's queue, smallest key first. Its order is that of one sorted
// vector into which an entry goes after the entries of an equal key that a
// halving search over the whole vector meets (the order of equal keys
// decides which direction a segment is first walked in), but a vector of
// thousands of routes moves half its entries on every insertion.
//
// So the entries are spread over a ring of buckets by key, each bucket
// sorted, and the halving search is worked out from the positions alone:
// the entries of smaller keys in the buckets before (counted by a
// Fenwick tree over the ring) and in the bucket, and the run of equal keys,
// give the place where the whole vector's search would first meet an equal
// key. Keys taken out never decrease, and a key put in lies within two
// units of the last taken out (a turn costs at most 2), so a ring of 256
// buckets of 1/64 each holds every key: the keys held at once must span
// less than 4.
class AngularQueue
{
public:
   AngularQueue() : m_buckets(ring), m_counts(ring + 1, 0) {}

   bool empty() const { return m_size == 0; }
   size_t size() const { return m_size; }

   const AngularEntry& front()
   {
      while (m_buckets[slotOf(m_front)].empty()) {
         m_front++;
      }
      const Bucket& b = m_buckets[slotOf(m_front)];
      return b.entries[b.head];
   }

   void popFront()
   {
      front();
      Bucket& b = m_buckets[slotOf(m_front)];
      b.head++;
      if (b.head == b.entries.size()) {
         b.entries.clear();
         b.head = 0;
      }
      add(slotOf(m_front), -1);
      m_size--;
   }

   void clear()
   {
      for (Bucket& b : m_buckets) {
         b.entries.clear();
         b.head = 0;
      }
      m_counts.assign(m_counts.size(), 0);
      m_size = 0;
      m_fresh = true;
   }

   void insert(const AngularEntry& entry)
   {
      const int64_t index = bucketOf(entry.key);
      // The front stays at the last key taken out, which may lie below
      // the first key put into an emptied queue.
      if (m_fresh || index < m_front) {
         m_front = index;
         m_fresh = false;
      }
      const size_t slot = slotOf(index);
      Bucket& b = m_buckets[slot];
      const size_t held = b.entries.size() - b.head;
      // Entries of smaller keys and of equal keys within the bucket, by
      // halving: the bucket is sorted.
      const size_t smaller = firstNotBelow(b, held, entry.key, false);
      const size_t upTo = firstNotBelow(b, held, entry.key, true);
      size_t at = smaller;
      if (upTo > smaller) {
         const size_t before = entriesBefore(index);
         at = firstProbeInRun(m_size, before + smaller, before + upTo) - before + 1;
      }
      b.entries.insert(b.entries.begin() + static_cast<std::ptrdiff_t>(b.head + at), entry);
      add(slot, 1);
      m_size++;
   }

private:
   static constexpr size_t ring = 256;
   static constexpr double perUnit = 64.0;

   struct Bucket
   {
      std::vector<AngularEntry> entries;
      size_t head = 0;

      bool empty() const { return head == entries.size(); }
   };

   // Multiplying by a positive constant and flooring never reverses two
   // keys, so buckets follow key order and equal keys share a bucket.
   static int64_t bucketOf(float key) { return static_cast<int64_t>(std::floor(static_cast<double>(key) * perUnit)); }
   static size_t slotOf(int64_t index) { return static_cast<size_t>(index) & (ring - 1); }

   // How many of the first `held` entries of the bucket have a key below
   // (or, with orEqual, not above) key.
   static size_t firstNotBelow(const Bucket& b, size_t held, float key, bool orEqual)
   {
      const AngularEntry* e = b.entries.data() + b.head;
      size_t lo = 0;
      size_t hi = held;
      while (lo < hi) {
         const size_t mid = lo + (hi - lo) / 2;
         if (e[mid].key < key || (orEqual && e[mid].key == key)) {
            lo = mid + 1;
         }
         else {
            hi = mid;
         }
      }
      return lo;
   }

   // The entries of the buckets from the front up to the one of `index`.
   size_t entriesBefore(int64_t index) const
   {
      const size_t from = slotOf(m_front);
      const size_t to = slotOf(index);
      if (from <= to) {
         return prefix(to) - prefix(from);
      }
      return m_size - (prefix(from) - prefix(to));
   }

   // The entries of slots [0, slot).
   size_t prefix(size_t slot) const
   {
      size_t sum = 0;
      for (size_t i = slot; i > 0; i -= i & (~i + 1)) {
         sum += m_counts[i];
      }
      return sum;
   }
   void add(size_t slot, int64_t delta)
   {
      for (size_t i = slot + 1; i <= ring; i += i & (~i + 1)) {
         m_counts[i] = static_cast<size_t>(static_cast<int64_t>(m_counts[i]) + delta);
      }
   }

   std::vector<Bucket> m_buckets;
   std::vector<size_t> m_counts;
   size_t m_size = 0;
   int64_t m_front = 0;
   // Nothing put in since the queue was made or cleared.
   bool m_fresh = true;
};
