#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

class ShapeGraph;

// What the topological and metric walks read of every segment, once, on
// the calling thread: its length ("Segment Length") and the axial line it
// came from ("Axial Line Ref", truncated), each the row's reference number
// when the column is missing. A length that is negative or not a number
// counts as 0, so that no offset or sum goes astray.
struct SegmentLengths
{
   std::vector<float> length;
   std::vector<int> axialRef;
   float maxLength = 0.0f;

   SegmentLengths(ShapeGraph& map, int count);

   // The buckets a segment of this length moves ahead in the metric ring of
   // 512: 511 buckets for the longest segment, computed in single
   // precision; 0 when every segment has length 0.
   int metricOffset(int segment) const
   {
      if (!(maxLength > 0.0f)) {
         return 0;
      }
      const float k = std::floor(length[static_cast<size_t>(segment)] * 511.0f / maxLength + 0.5f);
      return static_cast<int>(k) % 512;
   }
   // The same offset computed in double precision, where an origin of a
   // step depth starts.
   int metricStartOffset(int segment) const
   {
      if (!(maxLength > 0.0f)) {
         return 0;
      }
      const double k = std::floor(static_cast<double>(length[static_cast<size_t>(segment)]) * 511.0 / maxLength + 0.5);
      return static_cast<int>(k) % 512;
   }
};

// How a walk reached a segment: the distance from the origin's midpoint to
// the segment's far end along the route, the segment it came from (-1 for
// an origin) and whether the segment has been settled.
struct RouteRecord
{
   double distance = 0.0;
   int previous = -1;
   bool done = false;
};

// A mark per bucket of a ring that says whether it holds entries, a bit
// each, so that a search finds the next bucket that does a word at a time
// rather than looking into the empty ones one by one.
class RingMarks
{
public:
   explicit RingMarks(size_t buckets) : m_words((buckets + 63) / 64, 0) {}

   void mark(size_t bucket) { m_words[bucket / 64] |= uint64_t{1} << (bucket % 64); }
   void unmark(size_t bucket) { m_words[bucket / 64] &= ~(uint64_t{1} << (bucket % 64)); }
   void clear() { std::fill(m_words.begin(), m_words.end(), 0); }

   // The first marked bucket from the given one on, going round the ring;
   // the given one when none is marked.
   size_t nextFrom(size_t bucket) const
   {
      const size_t words = m_words.size();
      size_t word = bucket / 64;
      uint64_t bits = m_words[word] & (~uint64_t{0} << (bucket % 64));
      for (size_t k = 0; k <= words; k++) {
         if (bits != 0) {
            return word * 64 + static_cast<size_t>(__builtin_ctzll(bits));
         }
         word = word + 1 == words ? 0 : word + 1;
         bits = m_words[word];
      }
      return bucket;
   }

private:
   std::vector<uint64_t> m_words;
};

constexpr int metricRingSize = 512;
constexpr int topologicalRingSize = 2;

// A ring of buckets that a search takes in turn: an entry goes `offset`
// buckets ahead of the current one, and every bucket passed on the way to
// the next entry counts one step.
template <class Entry>
class BucketRing
{
public:
   explicit BucketRing(int size) : m_buckets(static_cast<size_t>(size)) {}

   bool empty() const { return m_queued == 0; }
   uint32_t step() const { return m_step; }

   void clear()
   {
      for (std::vector<Entry>& bucket : m_buckets) {
         bucket.clear();
      }
      m_current = 0;
      m_step = 0;
      m_queued = 0;
   }
   // offset is at least 0.
   void push(int offset, const Entry& entry)
   {
      const size_t size = m_buckets.size();
      m_buckets[(static_cast<size_t>(m_current) + static_cast<size_t>(offset)) % size].push_back(entry);
      m_queued++;
   }
   // The next bucket that holds an entry, the steps counted; one entry is
   // to be taken from it with take().
   std::vector<Entry>& nextBucket()
   {
      while (m_buckets[static_cast<size_t>(m_current)].empty()) {
         m_current = (m_current + 1) % static_cast<int>(m_buckets.size());
         m_step++;
      }
      return m_buckets[static_cast<size_t>(m_current)];
   }
   Entry take(std::vector<Entry>& bucket, size_t position)
   {
      const Entry entry = bucket[position];
      bucket.erase(bucket.begin() + static_cast<std::ptrdiff_t>(position));
      m_queued--;
      return entry;
   }
   Entry takeLast(std::vector<Entry>& bucket)
   {
      const Entry entry = bucket.back();
      bucket.pop_back();
      m_queued--;
      return entry;
   }

private:
   std::vector<std::vector<Entry>> m_buckets;
   int m_current = 0;
   uint32_t m_step = 0;
   size_t m_queued = 0;
};
