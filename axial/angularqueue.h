#pragma once

// The queue of the least-angle search, apart so that its order can be
// checked against a plain sorted vector.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "axial/halvingprobe.h"

// An entry of the least-angle search: the segment reached, the direction in
// which the walk goes on, its angular depth and the first radius slot that
// admits that depth.
struct AngularEntry
{
   float key;
   int32_t segment;
   // A whole word, not a byte: a store of a byte may be taken to change
   // any memory, so every store of an entry would have the queue's own
   // fields read anew.
   int32_t dir;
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
// the entries of smaller keys in the buckets before (those the front
// holds, and sums over the ring of the entries put into each later bucket
// since it was last empty) and in the bucket, and the run of equal keys,
// give the place where the whole vector's search would first meet an equal
// key. A key met for the first time needs no count: it goes after the
// smaller keys. Keys taken out never decrease, and a key put in lies within
// two units of the last taken out (a turn costs at most 2), so a ring of
// 512 buckets of 1/128 each holds every key: the keys held at once must
// span less than 4. Buckets that narrow hold few keys, so each keeps its
// runs of equal keys (straight on costs 0, so runs can be long) and their
// lengths, which count the entries below a key without a search. (Wider
// buckets would make the runs longer to pass; narrower ones more sums to
// change on every insertion.)
class AngularQueue
{
public:
   AngularQueue() = default;

   bool empty() const { return m_size == 0; }
   size_t size() const { return m_size; }

   // The rare turns of the queue (an empty bucket passed, a run or bucket
   // emptied, a full gap, a key below the front) are marked unlikely, so
   // that the compiler lays the common path out straight.
   const AngularEntry& front()
   {
      while (__builtin_expect(m_held[slotOf(m_front)] == 0, 0)) {
         m_front++;
      }
      return m_buckets[slotOf(m_front)].front();
   }

   // The entry `ahead` places after the front when the front's bucket
   // holds it (likely, but not surely, taken that many turns later), for
   // asking memory ahead; otherwise an entry the bucket holds or held,
   // which names a segment all the same. Only after front(). Chosen
   // without a branch: how many the front's bucket holds varies too
   // often for one to be foreseen.
   const AngularEntry& peek(size_t ahead) const
   {
      return m_buckets[slotOf(m_front)].near(ahead);
   }

   // Takes the front out. Only after front(), which found it.
   void popFront()
   {
      const size_t slot = slotOf(m_front);
      Bucket& b = m_buckets[slot];
      b.popFront();
      if (__builtin_expect(--b.runs[b.firstRun].count == 0, 0)) {
         b.firstRun++;
      }
      if (__builtin_expect(--m_held[slot] == 0, 0)) {
         b.clear();
         if (m_put[slot] != 0) {
            dropPut(slot);
         }
      }
      m_size--;
   }

   void clear()
   {
      // A queue taken out to the end is empty in every bucket already.
      if (m_size != 0) {
         for (Bucket& b : m_buckets) {
            b.clear();
         }
         m_held.fill(0);
         m_put.fill(0);
         m_waiting = Waiting{};
         m_counts.clear();
         m_size = 0;
      }
      m_front = fresh;
      m_last = 0;
   }

   // Room for the routes of one visit (at most `routes`), staged below.
   void reserveStaged(size_t routes)
   {
      const size_t room = std::max<size_t>(routes, 1);
      m_straight.resize(room);
      m_turned.resize(room);
      m_straightOthers.resize(room);
      m_turnedOthers.resize(room);
   }

   // The routes that one visit's links make, staged in the order of the
   // links. Each key is at or above `taken`, that of the entry the visit
   // took out last: every staged route goes in on insertStaged(). Routes
   // of the key taken out, most of them straight on, go into the front's
   // first run, where the halving search needs nothing but the run's
   // length and the queue's; so they go in first, each counting the routes
   // of greater keys staged before it as though they were in already, and
   // the others after them, each leaving the later ones of the taken key
   // out of its count. Which kind a route is is as good as random: the
   // kinds are staged apart without a branch and go in by two loops.
   //
   // A value of the caller's, not part of the queue: the counts then stay
   // in registers, where the queue's own would be read anew after every
   // store of a route (a store of an int may be taken to change them).
   class Staging
   {
   public:
      void stage(const AngularEntry& entry, float taken)
      {
         const uint32_t same = entry.key == taken;
         m_straight[m_straightCount] = entry;
         m_straightOthers[m_straightCount] = m_turnedCount;
         m_turned[m_turnedCount] = entry;
         m_turnedOthers[m_turnedCount] = m_straightCount;
         m_straightCount += same;
         m_turnedCount += same ^ 1u;
      }

   private:
      friend class AngularQueue;
      Staging(AngularEntry* straight, AngularEntry* turned, uint32_t* straightOthers, uint32_t* turnedOthers)
          : m_straight(straight), m_turned(turned), m_straightOthers(straightOthers), m_turnedOthers(turnedOthers)
      {
      }

      AngularEntry* m_straight;
      AngularEntry* m_turned;
      uint32_t* m_straightOthers;
      uint32_t* m_turnedOthers;
      uint32_t m_straightCount = 0;
      uint32_t m_turnedCount = 0;
   };

   // An empty staging for the routes of one visit, in the queue's room
   // (reserveStaged()); valid until the next call.
   Staging staging()
   {
      return Staging(m_straight.data(), m_turned.data(), m_straightOthers.data(), m_turnedOthers.data());
   }

   // Puts the staged routes in, in the places they would take put in one
   // after another in the order staged. Inlined, as insert() is.
   __attribute__((always_inline)) void insertStaged(const Staging& staged)
   {
      const size_t straight = staged.m_straightCount;
      const size_t turned = staged.m_turnedCount;
      for (size_t k = 0; k < straight; k++) {
         insertOfTakenKey(staged.m_straight[k], staged.m_straightOthers[k]);
      }
      for (size_t k = 0; k < turned; k++) {
         insert(staged.m_turned[k], straight - staged.m_turnedOthers[k]);
      }
   }

   // Inlined: it runs once or twice for every segment a search reaches.
   // `ahead`: entries of the key last taken out, all in the front's first
   // run, that the sorted vector would not hold yet; the entry's key lies
   // above theirs.
   __attribute__((always_inline)) void insert(const AngularEntry& entry, size_t ahead = 0)
   {
      const int64_t index = bucketOf(entry.key);
      // The front stays at the last key taken out, which may lie below
      // the first key put into an emptied queue; none lies below the first
      // put into a fresh one.
      if (__builtin_expect(index < m_front, 0)) {
         m_front = index;
      }
      const size_t slot = slotOf(index);
      Bucket& b = m_buckets[slot];
      // Entries of smaller keys and of equal keys within the bucket, from
      // its runs of equal keys: few, as the bucket is narrow.
      size_t smaller = 0;
      size_t r = b.firstRun;
      while (r < b.runs.size() && b.runs[r].key < entry.key) {
         smaller += b.runs[r].count;
         r++;
      }
      size_t upTo = smaller;
      if (r < b.runs.size() && b.runs[r].key == entry.key) {
         upTo += b.runs[r].count;
         b.runs[r].count++;
      }
      else {
         b.runs.insert(b.runs.begin() + static_cast<std::ptrdiff_t>(r), Run{entry.key, 1});
      }
      size_t at = smaller;
      if (upTo > smaller) {
         // Past the bucket of the greatest key put in lies none, so
         // every entry but the bucket's lies before it: where most turns
         // go, the sums are not needed.
         const size_t before = index == m_last ? m_size - m_held[slot] : entriesBefore(index);
         // The sorted vector's search, over the vector without the
         // entries ahead, all of which lie before the run.
         at = firstProbeInRunNearEnds(m_size - ahead, before + smaller - ahead, before + upTo - ahead) + ahead -
              before + 1;
      }
      b.put(at, entry);
      m_last = std::max(m_last, index);
      m_held[slot]++;
      // The front's entries are counted by what it holds.
      if (slot != slotOf(m_front)) {
         putAside(slot);
      }
      m_size++;
   }

private:
   // Puts in an entry of the key last taken out, whose run (if any is
   // left) is the first of the front's bucket, as no smaller key is left.
   // `turned`: entries of greater keys that the sorted vector would hold
   // already, all of which lie after the run.
   __attribute__((always_inline)) void insertOfTakenKey(const AngularEntry& entry, size_t turned)
   {
      const size_t slot = slotOf(m_front);
      Bucket& b = m_buckets[slot];
      size_t run = 0;
      if (b.firstRun < b.runs.size() && b.runs[b.firstRun].key == entry.key) {
         run = b.runs[b.firstRun].count++;
      }
      else {
         b.runs.insert(b.runs.begin() + static_cast<std::ptrdiff_t>(b.firstRun), Run{entry.key, 1});
      }
      b.put(afterFirstProbeInLeadingRun(m_size + turned, run), entry);
      m_held[slot]++;
      m_size++;
   }

   static constexpr size_t ring = 512;
   static constexpr double perUnit = 128.0;

   // A run of entries of one key in a bucket.
   struct Run
   {
      float key;
      uint32_t count;
   };

   // The entries of a bucket, sorted by key, and their runs from
   // `firstRun` on. The entries lie in a gap buffer: those from `head` to
   // the gap, then those after it to the end, so that an entry put in near
   // the place of the one before (the halving search meets a long run of
   // equal keys at about the same place time after time) moves few, and
   // taking from the front moves none. A bucket fills one cache line, its
   // places in 32 bits (as many routes as that would take 64 GB).
   struct alignas(64) Bucket
   {
      // The storage and its size, apart from a vector's so that the size
      // is one field read, not two pointers' difference worked out.
      std::unique_ptr<AngularEntry[]> entries;
      std::vector<Run> runs;
      uint32_t room = 0;
      uint32_t head = 0;
      uint32_t gapBegin = 0;
      uint32_t gapEnd = 0;
      uint32_t firstRun = 0;

      size_t before() const { return gapBegin - head; }
      size_t held() const { return before() + room - gapEnd; }
      void clear()
      {
         head = 0;
         gapBegin = 0;
         gapEnd = room;
         runs.clear();
         firstRun = 0;
      }
      const AngularEntry& front() const { return before() != 0 ? entries[head] : entries[gapEnd]; }
      // The entry at place k, null past the last.
      const AngularEntry* at(size_t k) const
      {
         if (k < before()) {
            return &entries[head + k];
         }
         const size_t after = gapEnd + (k - before());
         return after < room ? &entries[after] : nullptr;
      }
      // The entry at place k, or the last of the storage past it (which
      // holds a copy of an entry put in once, or a default one).
      const AngularEntry& near(size_t k) const
      {
         const size_t inFront = head + k;
         const size_t after = gapEnd + (k - before());
         const size_t i = k < before() ? inFront : after;
         return entries[std::min<size_t>(i, room - 1)];
      }
      void popFront()
      {
         if (before() != 0) {
            head++;
         }
         else {
            gapEnd++;
         }
         // The room in front of an empty first part joins the gap.
         if (__builtin_expect(head == gapBegin, 0)) {
            head = 0;
            gapBegin = 0;
         }
      }

      // Puts the entry at place `at`: the gap moves there, carrying the
      // entries between, and grows (the entries copied once) when full.
      void put(size_t at, const AngularEntry& entry)
      {
         if (__builtin_expect(gapBegin == gapEnd, 0)) {
            grow(at);
         }
         else if (at - before() <= 1) {
            // Most often the entry goes where the last went, or one
            // further: one copy serves both (in place when nothing lies
            // after the gap), without asking which.
            const size_t moved = at - before();
            entries[gapBegin] = entries[gapEnd < room ? gapEnd : gapBegin];
            gapBegin += moved;
            gapEnd += moved;
         }
         else if (at < before()) {
            const size_t moved = before() - at;
            AngularEntry* const to = entries.get() + gapEnd - moved;
            const AngularEntry* const from = entries.get() + gapBegin - moved;
            if (moved <= fewMoved) {
               // Last first, as the two may overlap.
               for (size_t k = moved; k-- > 0;) {
                  copyEntry(to + k, from + k);
               }
            }
            else {
               std::copy_backward(from, from + moved, to + moved);
            }
            gapBegin -= moved;
            gapEnd -= moved;
         }
         else if (at > before()) {
            const size_t moved = at - before();
            AngularEntry* const to = entries.get() + gapBegin;
            const AngularEntry* const from = entries.get() + gapEnd;
            if (moved <= fewMoved) {
               for (size_t k = 0; k < moved; k++) {
                  copyEntry(to + k, from + k);
               }
            }
            else {
               std::copy(from, from + moved, to);
            }
            gapBegin += moved;
            gapEnd += moved;
         }
         entries[gapBegin++] = entry;
      }

   private:
      // Most moves carry a few entries (the halving search meets a run at
      // about the place it met it before): copied in line, without the
      // call of a general copy and the registers it costs.
      static constexpr size_t fewMoved = 8;
      static void copyEntry(AngularEntry* to, const AngularEntry* from)
      {
         // One 16-byte word: the compiler is not to make the loops around
         // this a call of its own.
         using Word = int32_t __attribute__((vector_size(16), aligned(4)));
         Word w;
         __builtin_memcpy(&w, from, sizeof w);
         __builtin_memcpy(to, &w, sizeof w);
      }

      // Copies the entries into storage twice as large with the gap at
      // place `at`.
      void grow(size_t at)
      {
         const size_t count = held();
         const size_t larger = std::max<size_t>(16, 2 * count);
         auto storage = std::make_unique<AngularEntry[]>(larger);
         size_t to = 0;
         for (size_t k = 0; k < count; k++) {
            if (k == at) {
               to = larger - (count - at);
            }
            storage[to++] = *this->at(k);
         }
         gapBegin = at;
         gapEnd = static_cast<uint32_t>(larger - (count - at));
         head = 0;
         entries = std::move(storage);
         room = static_cast<uint32_t>(larger);
      }
   };

   // Multiplying by a positive constant and flooring (truncating: keys
   // are never negative) never reverses two keys, so buckets follow key
   // order and equal keys share a bucket. The constant is a power of two,
   // so the product is exact in single precision, as in double.
   static int64_t bucketOf(float key) { return static_cast<int64_t>(key * static_cast<float>(perUnit)); }
   static size_t slotOf(int64_t index) { return static_cast<size_t>(index) & (ring - 1); }

   // The entries of the buckets from the front up to the one of `index`:
   // those the front holds, and those put into the buckets after it (none
   // of which has been taken from since it was last empty). None for the
   // front's own bucket, where most routes straight on go; past it worked
   // out whichever way the ring wraps: which way it does is as good as
   // random, so a branch on it would be mispredicted often.
   size_t entriesBefore(int64_t index) const
   {
      const size_t from = slotOf(m_front);
      const size_t to = slotOf(index);
      if (from == to) {
         return 0;
      }
      // The slots between, past the end of the ring when they wrap.
      const uint32_t span = m_counts.below(to) - m_counts.below(from + 1);
      const uint32_t wrapped = m_counts.below(ring) & -static_cast<uint32_t>(to < from);
      return m_held[from] + span + wrapped + m_waiting.between(from, to);
   }

   // An entry put into a slot other than the front's waits beside the
   // sums while its slot is one of the last few put into, so that routes
   // put into the same few slots one after another change the sums once.
   void putAside(size_t slot)
   {
      m_put[slot]++;
      if (!m_waiting.add(slot)) {
         const Waiting::Evicted out = m_waiting.replace(slot);
         if (out.count != 0) {
            m_counts.add(out.slot, out.count);
         }
      }
   }
   // The slot's bucket is empty: what was put into it leaves the sums.
   void dropPut(size_t slot)
   {
      const uint32_t waited = m_waiting.take(slot);
      if (m_put[slot] != waited) {
         m_counts.add(slot, waited - m_put[slot]);
      }
      m_put[slot] = 0;
   }

   // Four counts changed at once, and the places compared to choose which
   // (signed, as x86-64 compares signed lanes in one step).
   using Lanes = uint32_t __attribute__((vector_size(16)));
   using Places = int32_t __attribute__((vector_size(16)));
   using Halves = uint64_t __attribute__((vector_size(16)));

   // The sum of four counts whose total fits 32 bits, added as two pairs
   // in the halves of one 64-bit word: fewer steps than lane by lane.
   static uint32_t sum(Lanes counts)
   {
      const Halves halves = reinterpret_cast<Halves>(counts);
      const uint64_t pairs = halves[0] + halves[1];
      return static_cast<uint32_t>(pairs) + static_cast<uint32_t>(pairs >> 32);
   }

   // Up to four slots with the entries put into them not yet in the sums.
   class Waiting
   {
   public:
      struct Evicted
      {
         size_t slot;
         uint32_t count;
      };
      // Counts one more for the slot if it waits.
      bool add(size_t slot)
      {
         const Places hit = m_slots == static_cast<int32_t>(slot);
         m_counts -= reinterpret_cast<Lanes>(hit);
         const Halves halves = reinterpret_cast<Halves>(hit);
         return (halves[0] | halves[1]) != 0;
      }
      // Puts the slot in with one entry in place of the longest waiting.
      Evicted replace(size_t slot)
      {
         const Evicted out{static_cast<size_t>(m_slots[m_next]), m_counts[m_next]};
         m_slots[m_next] = static_cast<int32_t>(slot);
         m_counts[m_next] = 1;
         m_next = (m_next + 1) % 4;
         return out;
      }
      // The slot's waiting entries, which wait no more.
      uint32_t take(size_t slot)
      {
         const Places hit = m_slots == static_cast<int32_t>(slot);
         const Lanes taken = m_counts & reinterpret_cast<Lanes>(hit);
         m_counts -= taken;
         return sum(taken);
      }
      // The entries waiting for the slots after `from` and before `to` in
      // the ring's order.
      uint32_t between(size_t from, size_t to) const
      {
         const int32_t mask = static_cast<int32_t>(ring - 1);
         const Places after = (m_slots - static_cast<int32_t>(from + 1)) & mask;
         const int32_t limit = static_cast<int32_t>((to - from - 1) & (ring - 1));
         const Lanes in = m_counts & reinterpret_cast<Lanes>(after < limit);
         return sum(in);
      }

   private:
      // A free lane holds no slot and no entries.
      Places m_slots = {-1, -1, -1, -1};
      Lanes m_counts = {};
      size_t m_next = 0;
   };

   // The entries put into the slots, as the sums over the slots below each
   // one, in two levels: the sums of whole groups of slots below a group,
   // and the sums of the slots below a slot within its group. Both a sum
   // and a change are a fixed number of steps without a branch (a change
   // adds to every later sum of its group, and to every later group), where
   // a tree's walks vary in length with the slot and mispredict their end.
   class SlotCounts
   {
   public:
      // The entries put into slots [0, x), 0 <= x <= ring.
      uint32_t below(size_t x) const
      {
         const size_t group = x / width;
         return m_groups[group / 4][group % 4] + m_within[x / 4][x % 4];
      }
      void add(size_t slot, uint32_t delta)
      {
         const size_t group = slot / width;
         const Places at = Places{} + static_cast<int32_t>(slot % width);
         const Lanes by = Lanes{} + delta;
         Lanes* within = &m_within[group * width / 4];
         for (size_t k = 0; k < width / 4; k++) {
            within[k] += reinterpret_cast<Lanes>(lane + static_cast<int32_t>(4 * k) > at) & by;
         }
         const Places of = Places{} + static_cast<int32_t>(group);
         for (size_t g = 0; g < groupRoom / 4; g++) {
            m_groups[g] += reinterpret_cast<Lanes>(lane + static_cast<int32_t>(4 * g) > of) & by;
         }
      }
      void clear()
      {
         std::fill(std::begin(m_within), std::end(m_within), Lanes{});
         std::fill(std::begin(m_groups), std::end(m_groups), Lanes{});
      }

   private:
      static constexpr Places lane = {0, 1, 2, 3};
      static constexpr size_t width = 32;
      // One group past the ring, so that below(ring) is the sum of all;
      // its slots stay 0. The groups' room is rounded up to whole vectors.
      static constexpr size_t groups = ring / width + 1;
      static constexpr size_t groupRoom = (groups + 3) / 4 * 4;
      Lanes m_within[groups * width / 4] = {};
      Lanes m_groups[groupRoom / 4] = {};
   };

   // Fixed in size, as the ring is, and held in the queue itself: each
   // use of a slot's bucket or counts is then one address from the queue's
   // own, with no pointer to read first.
   std::array<Bucket, ring> m_buckets;
   // The routes staged, of the key taken out and of greater keys, and
   // for each the count of the other kind staged before it.
   std::vector<AngularEntry> m_straight = std::vector<AngularEntry>(1);
   std::vector<AngularEntry> m_turned = std::vector<AngularEntry>(1);
   std::vector<uint32_t> m_straightOthers = std::vector<uint32_t>(1);
   std::vector<uint32_t> m_turnedOthers = std::vector<uint32_t>(1);
   // Per slot the entries it holds and those put into it since it was
   // last empty while it was not the front, and the sums of the latter but
   // for those still waiting. Taking an entry out, and putting one into
   // the front, changes only the count held.
   std::array<uint32_t, ring> m_held{};
   std::array<uint32_t, ring> m_put{};
   SlotCounts m_counts;
   Waiting m_waiting;
   size_t m_size = 0;
   // The front's bucket, by key: above every key while nothing has been
   // put in since the queue was made or cleared.
   static constexpr int64_t fresh = std::numeric_limits<int64_t>::max();
   int64_t m_front = fresh;
   // The bucket, by key, of the greatest key put in since the queue was
   // made or cleared: none past it holds an entry.
   int64_t m_last = 0;
};
