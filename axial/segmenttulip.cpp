#include <algorithm>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "axial/radiustext.h"
#include "axial/searchgraph.h"
#include "axial/segmentwalk.h"
#include "axial/shapegraph.h"
#include "axial/shapegraphrun.h"
#include "axial/tulipbucket.h"

namespace {

// One radius mask bit per member of the radius set.
constexpr size_t maxRadii = 32;

uint32_t radiiBelow(int k)
{
   return k >= 32 ? 0xFFFFFFFFu : (1u << k) - 1u;
}

// The lowest radius of a mask that holds one: a bit scan, as a loop over
// the bits stops at a place that is hard to foresee.
int lowestRadius(uint32_t mask)
{
   return __builtin_ctz(mask);
}

// A segment settled in one direction for some radii: the side settled
// (2 × its search position, + 1 for the backward direction), the record it
// was reached from and the tulip depth. Once the measures are taken, the
// depth and the link to the earlier record carry a sum of the routes of
// choice (TulipSearch::belowWeight). Sixteen bytes: a search of a city
// holds about two per segment on every worker.
struct SettleRecord
{
   uint32_t side;
   int32_t parent;
   int32_t depth;
   // The earlier record of the same side, -1 none.
   int32_t next;
};

// A list that a search appends to on every settle: an append is a check,
// a store and a count, inlined; growing is a call of its own. (std::vector's
// append was left a call in the search, about thirty instructions each
// time.)
template <class T>
class SearchList
{
public:
   size_t size() const { return m_size; }
   size_t capacity() const { return m_items.capacity(); }
   // As std::vector's: only the items in use move into new room, so that
   // room taken into use before, but not in use now, is not copied (and
   // touched anew) beside the old.
   void reserve(size_t n)
   {
      if (n > m_items.capacity()) {
         m_items.resize(m_size);
         m_items.reserve(n);
      }
   }
   void clear() { m_size = 0; }

   // The new last item, to be written in place.
   T& append()
   {
      if (m_size == m_items.size()) {
         grow();
      }
      return m_items[m_size++];
   }
   void push_back(const T& item) { append() = item; }
   // push_back when taken; else the list holds what it held (the place
   // after its last item may be written). Whether an item is taken is at
   // times hard to foresee, and this takes it or not without a branch.
   void appendIf(const T& item, bool taken)
   {
      if (m_size == m_items.size()) {
         // Full, the list grows only for an item taken: a list reserved
         // for as many items as it can ever hold stays within that room.
         if (!taken) {
            return;
         }
         grow();
      }
      m_items[m_size] = item;
      m_size += taken ? 1 : 0;
   }

   T& operator[](size_t i) { return m_items[i]; }
   const T& operator[](size_t i) const { return m_items[i]; }
   T* data() { return m_items.data(); }
   const T* data() const { return m_items.data(); }
   T* begin() { return m_items.data(); }
   T* end() { return m_items.data() + m_size; }
   const T* begin() const { return m_items.data(); }
   const T* end() const { return m_items.data() + m_size; }

private:
   // The room, doubled when full, is taken into use by steps of at most
   // 16 KB, so that no more of it is touched than is about to be used.
   __attribute__((noinline)) void grow()
   {
      const size_t used = m_items.size();
      if (used == m_items.capacity()) {
         m_items.reserve(std::max<size_t>(16, 2 * used));
      }
      const size_t step = std::max<size_t>(16, 16384 / sizeof(T));
      m_items.resize(std::min(m_items.capacity(), used + step));
   }

   // The items in use are the first m_size.
   std::vector<T> m_items;
   size_t m_size = 0;
};

// The radii of a settle record and, with choice, a mark per radius: until
// its measures are taken, whether a later record was reached from it (for
// the others it is a leaf); from then on, whether it lies on a route.
// Apart from the records, so that with a radius mask of a byte they take
// two bytes, not four of padding.
template <class Mask>
struct SettleMarks
{
   Mask radii;
   Mask mark;
};

// One link as the search follows it: the segment reached and the walk
// through it (as searchWalk() codes them), the buckets the turn into it
// costs and its length, side by side so that a link is read in one go.
struct TulipLink
{
   uint32_t to;
   int32_t offset;
   float length;
};

// The sides of a segment: 2i for its forward direction, 2i + 1 for its
// backward one. A route is settled on the forward side when it goes on
// through the forward links, else on the backward side; a route that goes
// on through the back links alone is not queued while the backward side
// is settled for its radii, any other while the forward side is.
//
// The search codes a route's segment i and walk (SearchGraph::Link::to) as
// the side it is queued on, shifted up one bit over whether it is settled
// on the backward side: the side it is queued on, read for every link
// followed, is one shift, and the sides it walks are its two low bits (it
// walks the forward links unless it is queued on the backward side, the
// back links when it is settled there).
uint32_t searchWalk(uint32_t to)
{
   const uint32_t walk = to & 3u;
   const uint32_t queuedBack = walk == SearchGraph::back ? 1u : 0u;
   const uint32_t settledBack = walk == SearchGraph::forward ? 0u : 1u;
   return ((to >> 2) * 2 + queuedBack) << 1 | settledBack;
}

uint32_t queuedSide(uint32_t walk)
{
   return walk >> 1;
}

uint32_t settledSide(uint32_t walk)
{
   return (walk >> 1 & ~1u) | (walk & 1u);
}

// The sides a route walks, from the forward one (0) or the backward one
// (1) to before endSide.
uint32_t firstSide(uint32_t walk)
{
   return walk >> 1 & 1u;
}

uint32_t endSide(uint32_t walk)
{
   return 1u + (walk & 1u);
}

// What the search of every origin reads. The search numbers the segments
// in an order of its own (their positions), so that segments near each
// other in the plan, which a search mostly reaches one after another, sit
// near each other in memory; rows, sums and ties keep the map's order.
struct TulipInputs
{
   std::vector<TulipLink> links;
   // Segment i's forward links are [start[4i], start[4i + 2]), its back
   // links [start[4i + 2], start[4i + 4]); of each side, those from
   // start[4i + 1] (forward) or start[4i + 3] (back) on go into a later
   // bucket.
   std::vector<uint32_t> start;
   std::vector<float> length;  // by position
   std::vector<float> weight;  // by position
   std::vector<float> second;  // by position, with combined choice only
   std::vector<float> rowWeight;  // by row
   std::vector<int32_t> row;       // the row of each position
   std::vector<int32_t> position;  // the position of each row
   int buckets = 0;
   float normaliser = 0.0f;
   int radiusType = 0;
   size_t radii = 0;
   // Per radius the bound that a route within it does not pass: metric
   // as set members, type 0 truncated, type 2 in bucket steps. An
   // unlimited radius has a bound that nothing passes, and so has one more
   // after the last radius, so that a scan of the bounds stops by itself.
   std::vector<double> metricRadius;
   std::vector<int64_t> stepRadius;
   std::vector<int64_t> tulipRadius;
   bool choice = false;
   bool weighted = false;
   bool combined = false;

   size_t segments() const { return row.size(); }
};

// One origin's share of the choice sums, per radius the segments it adds
// to, by search position: the sums are kept in that order, in which the
// segments of one search lie near each other, so that adding a share reads
// and writes them near where it did before.
struct ChoiceShare
{
   // Per radius where its entries lie in the lists below: [first, last).
   struct Range
   {
      size_t first = 0;
      size_t last = 0;
   };
   std::vector<Range> ranges;
   SearchList<int32_t> segment;
   SearchList<int32_t> count;
   SearchList<double> weighted;
   SearchList<double> combined;
   // The widest radius, when its routes reach most of the map, adds to
   // every segment by position instead (its range is empty): three
   // quarters of the bytes of an entry each, and added in one pass in
   // order. Every sum starts at 0 here, and adding it takes it back to 0;
   // a segment it does not reach adds 0, which leaves a sum's bits as
   // they are (no sum is ever -0, as every one starts at +0).
   bool dense = false;
   std::vector<int32_t> denseCount;
   std::vector<double> denseWeighted;
   std::vector<double> denseCombined;

   void clear()
   {
      ranges.clear();
      segment.clear();
      count.clear();
      weighted.clear();
      combined.clear();
      dense = false;
   }

   void makeDense(size_t segments, bool weights, bool seconds)
   {
      dense = true;
      denseCount.resize(segments, 0);
      denseWeighted.resize(weights ? segments : 0, 0.0);
      denseCombined.resize(seconds ? segments : 0, 0.0);
   }

   // Room for the given number of entries, so that a share is filled
   // without growing by steps. A share that has to grow takes an eighth
   // more: grown to the entry, origin after origin, by a few entries each
   // time, it left the room of every step behind in the worker's heap
   // (about a hundred bytes per segment of a 120,000-segment map over
   // eight threads).
   void reserve(size_t radii, size_t entries, bool weights, bool seconds)
   {
      if (entries > segment.capacity()) {
         entries += entries / 8;
      }
      ranges.reserve(radii);
      segment.reserve(entries);
      count.reserve(entries);
      weighted.reserve(weights ? entries : 0);
      combined.reserve(seconds ? entries : 0);
   }

   // A new entry for the segment at search position p: a count of 0 and
   // the weighted sums given, in the lists the share holds.
   void add(int32_t p, bool weights, bool seconds, double w, double w2)
   {
      segment.push_back(p);
      count.push_back(0);
      if (weights) {
         weighted.push_back(w);
      }
      if (seconds) {
         combined.push_back(w2);
      }
   }
};

// What one origin adds, taken in origin order: its measures (SLOTS per
// radius), written into its row then, and, with choice, its share.
struct OriginPart
{
   std::vector<float> measures;
   std::unique_ptr<ChoiceShare> share;
};

// The choice shares of origins searched but not yet added. Each is about as
// large as the map, and the origins are added in order, so a share may wait
// for the earlier origins' searches; a few shares are kept, with their
// room, for the origins that follow. An origin other than the next to be
// added waits for a share while `limit` are out, the next never waits (so
// the adding goes on), so at most limit + 1 shares exist.
class SharePool
{
public:
   explicit SharePool(size_t limit) : m_limit(std::max<size_t>(limit, 1)) {}

   // The share for the origin of the given place in the order once one may
   // be had; null when the run was given up.
   std::unique_ptr<ChoiceShare> take(size_t place)
   {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_returned.wait(lock, [&] { return m_abandoned || place == m_added || m_out < m_limit; });
      if (m_abandoned) {
         return nullptr;
      }
      m_out++;
      if (m_spare.empty()) {
         return std::make_unique<ChoiceShare>();
      }
      std::unique_ptr<ChoiceShare> share = std::move(m_spare.back());
      m_spare.pop_back();
      return share;
   }

   // The share of the origin at that place was added: it is kept, emptied,
   // for another origin.
   void giveBack(size_t place, std::unique_ptr<ChoiceShare> share)
   {
      share->clear();
      {
         const std::lock_guard<std::mutex> lock(m_mutex);
         m_spare.push_back(std::move(share));
         m_out--;
         m_added = place + 1;
      }
      m_returned.notify_all();
   }

   // A worker failed: none waits for a share any more.
   void abandon()
   {
      {
         const std::lock_guard<std::mutex> lock(m_mutex);
         m_abandoned = true;
      }
      m_returned.notify_all();
   }

private:
   const size_t m_limit;
   std::mutex m_mutex;
   std::condition_variable m_returned;
   std::vector<std::unique_ptr<ChoiceShare>> m_spare;
   size_t m_out = 0;
   size_t m_added = 0;
   bool m_abandoned = false;
};

// The measure slots of a radius, in the order the columns are made.
enum Slot : size_t {
   CHOICE,
   WEIGHTED_CHOICE,
   COMBINED_CHOICE,
   INTEGRATION,
   NODE_COUNT,
   TOTAL_DEPTH,
   WEIGHTED_INTEGRATION,
   WEIGHTED_TOTAL_DEPTH,
   TOTAL_WEIGHT,
   SLOTS
};

// A worker's search: everything one origin needs, kept for the next one.
// Per side the radii not yet settled and the latest settle record, in two
// arrays, as a link's test reads only the first; the radii are held in a
// Mask, a byte when there are at most 8 of them, so that the masks of a
// whole city stay near the processor.
template <class Mask>
class TulipSearch
{
public:
   explicit TulipSearch(const TulipInputs& in)
       : m_in(in), m_ring(static_cast<size_t>(in.buckets)), m_filled(m_ring.size()),
         m_unreached(2 * in.segments(), static_cast<Mask>(radiiBelow(static_cast<int>(in.radii)))),
         m_head(2 * in.segments(), -1), m_seen(in.segments(), 0)
   {
      // A search settles each side about once and touches each segment
      // once: room for that from the start, rather than growing by steps
      // on the first origin and leaving the room let go in the worker's
      // heap.
      m_records.reserve(2 * in.segments() + 1);
      m_marks.reserve(m_records.capacity());
      m_touched.reserve(in.segments());
   }

   // Searches from the origin (a row) and gives its measures and, with
   // choice, its share of the sums in a share from takeShare() (which may
   // wait for one, and gives null when the run was given up).
   template <class TakeShare>
   void analyse(int origin, OriginPart& part, TakeShare&& takeShare)
   {
      search(static_cast<uint32_t>(m_in.position[static_cast<size_t>(origin)]));
      if (m_in.choice) {
         // Which radii each record leads on in, marked after the search
         // rather than during it, where the parent is long out of reach.
         for (size_t r = 1; r < m_records.size(); r++) {
            m_marks[static_cast<size_t>(m_records[r].parent)].mark |= m_marks[r].radii;
         }
      }
      order();
      // The choice slots stay unwritten: choice is written once every
      // origin is added.
      part.measures.assign(m_in.radii * SLOTS, LineResults::notWritten());
      const size_t m = m_records.size();
      if (m_in.choice) {
         // The weighted sums below a record only where they are written.
         // As many as the records hold room for, so that they grow no
         // further ahead than the records do.
         const auto fit = [&](auto& values, bool wanted) {
            values.reserve(wanted ? m_records.capacity() : 0);
            values.resize(wanted ? m : 0);
         };
         fit(m_below, true);
         fit(m_belowSecond, m_in.combined);
      }
      measure(origin, part.measures.data());
      const float originWeight = m_in.weighted ? m_in.rowWeight[static_cast<size_t>(origin)] : 0.0f;
      const size_t widest = m_in.radii - 1;
      Roots roots;
      if (m_in.choice) {
         // The weighted sums below the records lie in their depth and link,
         // which the measures were the last to read.
         if (m_in.weighted) {
            for (Record& rec : m_records) {
               setBelowWeight(rec, 0.0);
            }
         }
         // The routes of the widest radius, most of the choice work, are
         // summed before a share is taken, so that a share is held only
         // while it is filled and added: with shares few, as they are large,
         // workers waited for one while others summed routes into theirs.
         roots = sumRoutes(widest, originWeight);
         // The measures were the last to read the side heads: the forward
         // one of each segment reached is to hold its share entry.
         for (int32_t row : m_touched) {
            m_head[2 * static_cast<size_t>(m_in.position[static_cast<size_t>(row)])] = -1;
         }
         part.share = takeShare();
      }
      if (part.share) {
         ChoiceShare& share = *part.share;
         // A segment has at most one entry per radius it is reached for.
         const auto reached = [&](size_t j) { return static_cast<size_t>(part.measures[j * SLOTS + NODE_COUNT]); };
         const bool dense = 4 * reached(widest) >= 3 * m_in.segments();
         size_t entries = dense ? 0 : reached(widest);
         for (size_t j = 0; j < widest; j++) {
            entries += reached(j);
         }
         share.reserve(m_in.radii, entries, m_in.weighted, m_in.combined);
         if (dense) {
            share.makeDense(m_in.segments(), m_in.weighted, m_in.combined);
         }
         share.ranges.resize(m_in.radii);
         fillShare(origin, widest, roots, share);
         for (size_t j = 0; j < widest; j++) {
            fillShare(origin, j, sumRoutes(j, originWeight), share);
         }
      }
      reset();
   }

   size_t bytes() const
   {
      size_t b = m_unreached.capacity() * sizeof(Mask) +
                 (m_head.capacity() + m_touched.capacity()) * 4 +
                 m_seen.capacity() + m_records.capacity() * sizeof(Record) +
                 m_marks.capacity() * sizeof(Marks) + m_below.capacity() * 4 +
                 m_belowSecond.capacity() * 8 + m_replayRoom.bytes();
      for (const TulipBucket& bucket : m_ring) {
         b += bucket.bytes();
      }
      return b;
   }

private:
   void search(uint32_t origin)
   {
      const TulipInputs& in = m_in;
      const uint32_t all = radiiBelow(static_cast<int>(in.radii));
      const size_t buckets = static_cast<size_t>(in.buckets);
      // The origin walks on in both directions and is settled as its
      // backward side.
      m_filled.clear();
      m_ring[0].insert({in.length[origin] * 0.5f, searchWalk(origin << 2 | SearchGraph::both), -1, 0, all});
      m_filled.mark(0);
      size_t open = 1;
      size_t current = 0;
      int64_t depth = 0;
      while (open > 0) {
         while (m_ring[current].empty()) {
            // A bucket empties only while in hand; the next that holds
            // routes, in the log or in its places, is found by its mark.
            m_filled.unmark(current);
            const size_t next = m_filled.nextFrom(current + 1 == buckets ? 0 : current + 1);
            depth += static_cast<int64_t>(next > current ? next - current : next + buckets - current);
            current = next;
            m_ring[current].replay(m_replayRoom);
         }
         const TulipEntry e = m_ring[current].takeLast();
         open--;
         prefetchNext(m_ring[current]);
         const uint32_t side = settledSide(e.to);
         const uint32_t settled = e.coverage & m_unreached[side];
         if (settled == 0) {
            continue;
         }
         const uint32_t s = side >> 1;
         int lowest = 0;
         // New to the search when neither side has a record (both heads
         // are -1, all bits set).
         m_touched.appendIf(static_cast<int32_t>(s), (m_head[2 * s] & m_head[2 * s + 1]) == -1);
         const int32_t record = static_cast<int32_t>(m_records.size());
         if (e.parent == -1) {
            m_unreached[2 * s] &= static_cast<Mask>(~settled);
            m_unreached[2 * s + 1] &= static_cast<Mask>(~settled);
         }
         else {
            m_unreached[side] &= static_cast<Mask>(~settled);
            lowest = lowestRadius(settled);
         }
         // Written field by field where it lies: built beside it and
         // copied whole, its four small writes could not be read back as
         // one, and each settle waited for them to reach the cache.
         Record& made = m_records.append();
         made.side = side;
         made.parent = e.parent;
         made.depth = static_cast<int32_t>(depth);
         made.next = m_head[side];
         m_marks.push_back({static_cast<Mask>(settled), Mask{0}});
         m_head[side] = record;

         // The radii that a route through the link goes on in, none when
         // the side it leads to is settled for all it could.
         const auto keptThrough = [&](const TulipLink& link) -> uint32_t {
            if ((settled & m_unreached[queuedSide(link.to)]) == 0) {
               return 0;
            }
            return settled & ~radiiBelow(firstKept(lowest, e, link.length, depth + link.offset));
         };
         // Each side walked, forward first: its links into the bucket in
         // hand, then those into later buckets. Only the order of the
         // routes into one bucket decides anything, and each run keeps the
         // links' own order.
         // The sides are worked out from the walk's bits, not chosen by a
         // branch: whether a route walks forward or back is hard to
         // foresee.
         const uint32_t* sideEnd = in.start.data() + 4 * s + 2 * endSide(e.to);
         for (const uint32_t* bounds = in.start.data() + 4 * s + 2 * firstSide(e.to); bounds != sideEnd; bounds += 2) {
            const uint32_t split = bounds[1];
            for (uint32_t l = bounds[0]; l < split; l++) {
               const TulipLink& link = in.links[l];
               const uint32_t kept = keptThrough(link);
               if (kept == 0) {
                  continue;
               }
               m_ring[current].insert({e.metricDepth + link.length, link.to, record, e.segmentDepth + 1, kept});
               open++;
            }
            const uint32_t end = bounds[2];
            for (uint32_t l = split; l < end; l++) {
               const TulipLink& link = in.links[l];
               const uint32_t kept = keptThrough(link);
               if (kept == 0) {
                  continue;
               }
               // An offset lies in [1, buckets), so one step back wraps it.
               size_t bucket = current + static_cast<size_t>(link.offset);
               bucket -= bucket >= buckets ? buckets : 0;
               m_ring[bucket].append({e.metricDepth + link.length, link.to, record, e.segmentDepth + 1, kept});
               m_filled.mark(bucket);
               open++;
            }
         }
      }
   }

   // A popped segment's links lie anywhere in a large map, so those of the
   // next routes in the bucket are asked for ahead, in stages: a route's
   // link offsets and own state eight pops ahead, its links four ahead.
   // The masks the links lead to are not: a byte per side, they mostly
   // stay near the processor, and reading each route's links once more to
   // ask for them cost more than it saved. Inlined by force: as a function
   // of its own, which only reads and asks ahead, the compiler takes it for
   // one without effect and drops every call.
   __attribute__((always_inline)) void prefetchNext(const TulipBucket& bucket) const
   {
      const size_t held = bucket.size();
      if (held > 4) {
         // A segment's links mostly span two cache lines.
         const size_t ahead = bucket.toFromBack(4) >> 2;
         __builtin_prefetch(m_in.links.data() + m_in.start[4 * ahead]);
         __builtin_prefetch(m_in.links.data() + m_in.start[4 * ahead + 4] - 1);
      }
      if (held > 8) {
         const size_t after = bucket.toFromBack(8) >> 2;
         __builtin_prefetch(m_in.start.data() + 4 * after);
         __builtin_prefetch(m_unreached.data() + 2 * after);
         __builtin_prefetch(m_head.data() + 2 * after);
      }
   }

   // The first radius, from k on, that a segment of the given length,
   // reached from e at the given tulip depth, lies within.
   int firstKept(int k, const TulipEntry& e, float length, int64_t reachedDepth) const
   {
      const TulipInputs& in = m_in;
      switch (in.radiusType) {
      case 0:
         if (e.segmentDepth >= in.stepRadius[static_cast<size_t>(k)]) {
            k++;
         }
         break;
      case 1: {
         const double reach = static_cast<double>(length) * 0.5 + static_cast<double>(e.metricDepth);
         while (reach > in.metricRadius[static_cast<size_t>(k)]) {
            k++;
         }
         break;
      }
      default:
         while (reachedDepth > in.tulipRadius[static_cast<size_t>(k)]) {
            k++;
         }
         break;
      }
      return k;
   }

   // The touched segments become their rows in row order, in place:
   // sorted when few, else marked and gathered in one pass (each segment
   // is touched once, so the rows fill the list exactly).
   void order()
   {
      const size_t segments = m_in.segments();
      if (m_touched.size() * 16 < segments) {
         for (int32_t& p : m_touched) {
            p = m_in.row[static_cast<size_t>(p)];
         }
         std::sort(m_touched.begin(), m_touched.end());
         return;
      }
      for (int32_t p : m_touched) {
         m_seen[static_cast<size_t>(m_in.row[static_cast<size_t>(p)])] = 1;
      }
      size_t k = 0;
      for (size_t r = 0; r < segments; r++) {
         if (m_seen[r] != 0) {
            m_seen[r] = 0;
            m_touched[k++] = static_cast<int32_t>(r);
         }
      }
   }

   // Of a segment reached for a radius, the visit that is measured: the
   // backward one unless only the forward one was reached or it lies
   // shallower.
   int32_t taken(int32_t forward, int32_t backward) const
   {
      if (forward == -1) {
         return backward;
      }
      if (backward == -1) {
         return forward;
      }
      return m_records[static_cast<size_t>(forward)].depth >= m_records[static_cast<size_t>(backward)].depth
                 ? backward
                 : forward;
   }

   // Per radius the record of the side that settled it, -1 none, from the
   // side's records latest first.
   void recordsOf(int32_t record, int32_t* byRadius) const
   {
      // As many as the mask has bits, a count known here: a few stores in
      // line, where the count of radii made it a call on every row.
      std::fill(byRadius, byRadius + 8 * sizeof(Mask), -1);
      while (record != -1) {
         for (uint32_t bits = m_marks[static_cast<size_t>(record)].radii; bits != 0; bits &= bits - 1) {
            byRadius[lowestRadius(bits)] = record;
         }
         record = m_records[static_cast<size_t>(record)].next;
      }
   }

   // The rows are taken in row order, their settle state and records lie
   // anywhere: a row's side heads are asked for sixteen rows ahead, and
   // the latest records they name eight ahead.
   __attribute__((always_inline)) void prefetchMeasured(size_t k) const
   {
      const size_t rows = m_touched.size();
      if (k + 16 < rows) {
         const size_t p = static_cast<size_t>(m_in.position[static_cast<size_t>(m_touched[k + 16])]);
         __builtin_prefetch(m_head.data() + 2 * p);
      }
      if (k + 8 < rows) {
         const size_t p = static_cast<size_t>(m_in.position[static_cast<size_t>(m_touched[k + 8])]);
         for (const int32_t head : {m_head[2 * p], m_head[2 * p + 1]}) {
            if (head != -1) {
               __builtin_prefetch(m_records.data() + head);
               __builtin_prefetch(m_marks.data() + head);
            }
         }
      }
   }

   // The measures of every radius, from one pass over the reached
   // segments in row order (each radius's sums add up in that order), and
   // the leaves measured, from which the routes of choice are taken.
   void measure(int origin, float* values)
   {
      const TulipInputs& in = m_in;
      const size_t radii = in.radii;
      struct Sums
      {
         double n = 0.0;
         double depths = 0.0;
         double weights = 0.0;
         double weightedDepths = 0.0;
      };
      Sums sums[maxRadii];
      int32_t forward[maxRadii];
      int32_t backward[maxRadii];
      const size_t rows = m_touched.size();
      for (size_t k = 0; k < rows; k++) {
         prefetchMeasured(k);
         const int32_t row = m_touched[k];
         const size_t s = static_cast<size_t>(row);
         const float w = in.rowWeight[s];
         if (row == origin) {
            for (size_t j = 0; j < radii; j++) {
               sums[j].n += 1.0;
               sums[j].weights += w;
            }
            continue;
         }
         const size_t p = static_cast<size_t>(in.position[s]);
         recordsOf(m_head[2 * p], forward);
         recordsOf(m_head[2 * p + 1], backward);
         for (size_t j = 0; j < radii; j++) {
            const int32_t v = taken(forward[j], backward[j]);
            if (v == -1) {
               continue;
            }
            const Record& r = m_records[static_cast<size_t>(v)];
            Sums& sum = sums[j];
            sum.n += 1.0;
            sum.depths += r.depth;
            sum.weights += w;
            sum.weightedDepths += static_cast<float>(r.depth) * w;
            if (in.choice) {
               // Each record is met here once per radius it settled, so
               // its mark turns from "a later record was reached from it"
               // to "it lies on a route": a leaf measured does, to begin
               // with, any other record not yet.
               const Mask bit = static_cast<Mask>(1u << j);
               m_marks[static_cast<size_t>(v)].mark ^= bit;
               const int32_t other = v == forward[j] ? backward[j] : forward[j];
               if (other != -1) {
                  m_marks[static_cast<size_t>(other)].mark &= static_cast<Mask>(~bit);
               }
            }
         }
      }
      const float none = LineResults::notWritten();
      for (size_t j = 0; j < radii; j++) {
         const double n = sums[j].n;
         const double depths = sums[j].depths / in.normaliser;
         const double weights = sums[j].weights;
         const double weightedDepths = sums[j].weightedDepths / in.normaliser;
         float* v = values + j * SLOTS;
         v[NODE_COUNT] = static_cast<float>(n);
         v[TOTAL_DEPTH] = static_cast<float>(n > 1.0 ? depths : -1.0);
         v[INTEGRATION] = static_cast<float>(depths > 1e-9 ? n * n / depths : -1.0);
         v[TOTAL_WEIGHT] = in.weighted ? static_cast<float>(n > 1.0 ? weights : -1.0) : none;
         v[WEIGHTED_TOTAL_DEPTH] = in.weighted ? static_cast<float>(n > 1.0 ? weightedDepths : -1.0) : none;
         v[WEIGHTED_INTEGRATION] =
             in.weighted ? static_cast<float>(weightedDepths > 1e-9 ? weights * weights / weightedDepths : -1.0)
                         : none;
      }
   }

   // Once the measures are taken, a record's depth and the link to its
   // side's earlier record are read no more: its weighted sum below, for
   // the radius in hand, is kept in their eight bytes, so that a worker
   // holds no array of such sums beside its records.
   static double belowWeight(const SettleRecord& r)
   {
      uint32_t halves[2];
      std::memcpy(&halves[0], &r.depth, sizeof halves[0]);
      std::memcpy(&halves[1], &r.next, sizeof halves[1]);
      double w;
      static_assert(sizeof halves == sizeof w, "a sum fills the two fields");
      std::memcpy(&w, halves, sizeof w);
      return w;
   }
   static void setBelowWeight(SettleRecord& r, double w)
   {
      uint32_t halves[2];
      std::memcpy(halves, &w, sizeof w);
      std::memcpy(&r.depth, &halves[0], sizeof halves[0]);
      std::memcpy(&r.next, &halves[1], sizeof halves[1]);
   }

   // What the routes of a radius give the origin itself: half the weight of
   // every destination (sumRoutes), whether any route reaches it; and the
   // records on the routes, all within [first, last).
   struct Roots
   {
      double weight = 0.0;
      double second = 0.0;
      bool reached = false;
      size_t first = 0;
      size_t last = 0;
   };

   // The routes of one radius: every leaf measured is a destination, and so
   // is every visit on the way back from it to the origin. A visit gains one
   // for each destination beyond it, and its weighted sums the weights of
   // those destinations times the origin's weight, with half its own; the
   // origin gains half the weight of every destination. A record's sums are
   // complete when the pass from the last record back reaches it, as every
   // record comes after the one it was reached from; what it adds to its
   // segment's share entry is then left in its place (the count in m_below,
   // the weighted sums in the record's depth and link and in
   // m_belowSecond) for fillShare().
   Roots sumRoutes(size_t j, float originWeight)
   {
      const TulipInputs& in = m_in;
      const uint32_t bit = 1u << j;
      const size_t m = m_records.size();
      const double ow = originWeight;
      // The sums below every record are 0 here, as fillShare() leaves them:
      // every sum added to is that of a record that lies before the one
      // that adds to it, so it is complete, and taken, later in the pass.
      Roots roots;
      for (size_t r = m; r-- > 1;) {
         // A mark is set only for radii the record settled.
         if ((m_marks[r].mark & bit) == 0) {
            continue;
         }
         if (roots.last == 0) {
            roots.last = r + 1;
         }
         roots.first = r;
         Record& rec = m_records[r];
         const size_t s = static_cast<size_t>(rec.side >> 1);
         const double w = in.weight[s];
         const double w2 = in.combined ? in.second[s] : 0.0;
         const int32_t below = m_below[r];
         double belowW = 0.0;
         if (in.weighted) {
            belowW = belowWeight(rec);
            setBelowWeight(rec, ow * belowW + 0.5 * static_cast<double>(in.weight[s]) * ow);
         }
         double belowW2 = 0.0;
         if (in.combined) {
            belowW2 = m_belowSecond[r];
            m_belowSecond[r] = ow * belowW2 + 0.5 * static_cast<double>(in.second[s]) * ow;
         }
         if (rec.parent == 0) {
            if (in.weighted) {
               roots.weight += belowW + w;
            }
            if (in.combined) {
               roots.second += belowW2 + w2;
            }
            roots.reached = true;
            continue;
         }
         const size_t p = static_cast<size_t>(rec.parent);
         m_below[p] += below + 1;
         if (in.weighted) {
            Record& up = m_records[p];
            setBelowWeight(up, belowWeight(up) + (belowW + w));
         }
         if (in.combined) {
            m_belowSecond[p] += belowW2 + w2;
         }
         m_marks[p].mark |= static_cast<Mask>(bit);
      }
      return roots;
   }

   // What sumRoutes() left in the records of radius j's routes, from the
   // last record to the first: take(s, count, weighted, combined) for each
   // (its segment by position and what it adds), and back to 0 there.
   template <class Take>
   void takeRoutes(size_t j, const Roots& roots, Take&& take)
   {
      const TulipInputs& in = m_in;
      const uint32_t bit = 1u << j;
      for (size_t r = roots.last; r-- > roots.first;) {
         if ((m_marks[r].mark & bit) == 0) {
            continue;
         }
         Record& rec = m_records[r];
         double w = 0.0;
         if (in.weighted) {
            w = belowWeight(rec);
            setBelowWeight(rec, 0.0);
         }
         double w2 = 0.0;
         if (in.combined) {
            w2 = m_belowSecond[r];
            m_belowSecond[r] = 0.0;
         }
         take(static_cast<size_t>(rec.side >> 1), m_below[r], w, w2);
         m_below[r] = 0;
      }
   }

   // A record's sums added to entry e of a share's lists.
   template <class Counts, class Sums>
   void addTo(Counts& counts, Sums& weighted, Sums& combined, size_t e, int32_t count, double w, double w2) const
   {
      counts[e] += count;
      if (m_in.weighted) {
         weighted[e] += w;
      }
      if (m_in.combined) {
         combined[e] += w2;
      }
   }

   // The share of one radius from what sumRoutes() left in the records it
   // marked. A segment's two sides go into one entry, which adds them from
   // 0 in either order to the same bits. A segment's forward head holds its
   // entry of the radius in hand; one below the radius's first entry is
   // another radius's and counts as none. The widest radius goes into a
   // dense share when the share is made so.
   void fillShare(int origin, size_t j, const Roots& roots, ChoiceShare& share)
   {
      const TulipInputs& in = m_in;
      const double ow = in.weighted ? static_cast<double>(in.rowWeight[static_cast<size_t>(origin)]) : 0.0;
      const size_t first = share.segment.size();
      if (share.dense && j == in.radii - 1) {
         takeRoutes(j, roots, [&](size_t s, int32_t count, double w, double w2) {
            addTo(share.denseCount, share.denseWeighted, share.denseCombined, s, count, w, w2);
         });
         if (roots.reached) {
            // The origin has no record but the first, which no pass takes.
            const size_t o = static_cast<size_t>(in.position[static_cast<size_t>(origin)]);
            if (in.weighted) {
               share.denseWeighted[o] += 0.5 * ow * roots.weight;
            }
            if (in.combined) {
               share.denseCombined[o] += 0.5 * ow * roots.second;
            }
         }
         share.ranges[j] = {first, first};
         return;
      }
      const int32_t none = static_cast<int32_t>(first);
      takeRoutes(j, roots, [&](size_t s, int32_t count, double w, double w2) {
         int32_t& entry = m_head[2 * s];
         if (entry < none) {
            entry = static_cast<int32_t>(share.segment.size());
            share.add(static_cast<int32_t>(s), in.weighted, in.combined, 0.0, 0.0);
         }
         addTo(share.count, share.weighted, share.combined, static_cast<size_t>(entry), count, w, w2);
      });
      if (roots.reached) {
         share.add(in.position[static_cast<size_t>(origin)], in.weighted, in.combined, 0.5 * ow * roots.weight,
                   0.5 * ow * roots.second);
      }
      share.ranges[j] = {first, share.segment.size()};
   }

   void reset()
   {
      const Mask all = static_cast<Mask>(radiiBelow(static_cast<int>(m_in.radii)));
      for (int32_t row : m_touched) {
         const size_t s = static_cast<size_t>(m_in.position[static_cast<size_t>(row)]);
         m_unreached[2 * s] = all;
         m_unreached[2 * s + 1] = all;
         m_head[2 * s] = -1;
         m_head[2 * s + 1] = -1;
      }
      m_touched.clear();
      m_records.clear();
      m_marks.clear();
   }

   const TulipInputs& m_in;
   std::vector<TulipBucket> m_ring;
   // A mark per bucket that holds routes, in its log or in its places.
   RingMarks m_filled;
   TulipBucket::ReplayRoom m_replayRoom;
   std::vector<Mask> m_unreached;
   // Per side its latest settle record; once the measures are taken, per
   // segment (its forward side) the share entry of the radius in hand, -1
   // none.
   std::vector<int32_t> m_head;
   // The touched segments by position, in the order settled, and after
   // the search their rows in row order; a mark per row for gathering them.
   SearchList<int32_t> m_touched;
   std::vector<uint8_t> m_seen;
   using Record = SettleRecord;
   using Marks = SettleMarks<Mask>;
   SearchList<Record> m_records;
   SearchList<Marks> m_marks;
   std::vector<int32_t> m_below;
   std::vector<double> m_belowSecond;
};

// The radius set: ascending without repeats, the unlimited -1 last, step
// radii truncated first, and of radii whose column names would be the same
// only the first. Empty when a radius is neither -1 nor a finite number of
// at least 0.
pvector<double> tulipRadiusSet(int radiusType, const pvector<double>& radiusList)
{
   pvector<double> given;
   for (size_t i = 0; i < radiusList.size(); i++) {
      double r = radiusList[i];
      if (r != -1.0 && !(std::isfinite(r) && r >= 0.0)) {
         return pvector<double>();
      }
      if (radiusType == 0 && r != -1.0) {
         r = std::trunc(r);
      }
      given.push_back(r);
   }
   const pvector<double> set = radiusSet(given);
   pvector<double> kept;
   std::vector<pstring> suffixes;
   for (size_t i = 0; i < set.size(); i++) {
      const pstring suffix = radiusSuffix(radiusType, set[i]);
      if (std::find(suffixes.begin(), suffixes.end(), suffix) == suffixes.end()) {
         suffixes.push_back(suffix);
         kept.push_back(set[i]);
      }
   }
   return kept;
}

// The search's lists by search number, and the links with their costs: a
// link into segment t costs floor(bins x turn x 0.5 x route weight of t)
// buckets.
void prepareSearch(TulipInputs& in, const ShapeGraph& map, int segments, const std::vector<float>& length,
                   const std::vector<float>& second, const std::vector<float>& route)
{
   const SearchGraph graph(map, segments);
   const size_t n = static_cast<size_t>(graph.size());
   in.row.resize(n);
   in.position.resize(n);
   for (size_t i = 0; i < n; i++) {
      in.row[i] = graph.outer(static_cast<int>(i));
      in.position[i] = graph.inner(static_cast<int>(i));
   }
   in.length = graph.renumbered(length);
   in.weight = graph.renumbered(in.rowWeight);
   if (in.combined) {
      in.second = graph.renumbered(second);
   }
   // Turns lie in [0, 2] and route factors in [0, 1], so a link costs from
   // none to the whole ring of buckets: the search wraps a bucket once.
   // Of each side the links that cost none or the whole ring, whose routes
   // go into the bucket in hand, come first, then the others, each in list
   // order.
   in.start.reserve(4 * n + 1);
   in.links.reserve(n == 0 ? 0 : static_cast<size_t>(graph.backEnd(static_cast<uint32_t>(n - 1)) - graph.forwardBegin(0)));
   std::vector<TulipLink> later;
   const auto addSide = [&](const SearchGraph::Link* first, const SearchGraph::Link* last) {
      in.start.push_back(static_cast<uint32_t>(in.links.size()));
      later.clear();
      for (const SearchGraph::Link* link = first; link != last; ++link) {
         const size_t t = link->segment();
         const float p = static_cast<float>(in.buckets) * link->angle;
         const double q = route[static_cast<size_t>(in.row[t])];
         const double buckets = static_cast<double>(p) * 0.5 * q;
         // Truncation is the floor of a cost of none or more, without a
         // call per link.
         const int32_t offset = static_cast<int32_t>(buckets >= 0.0 ? buckets : std::floor(buckets));
         const TulipLink made{searchWalk(link->to), offset, in.length[t]};
         if (offset == 0 || offset == in.buckets) {
            in.links.push_back(made);
         }
         else {
            later.push_back(made);
         }
      }
      in.start.push_back(static_cast<uint32_t>(in.links.size()));
      in.links.insert(in.links.end(), later.begin(), later.end());
   };
   for (uint32_t i = 0; i < n; i++) {
      addSide(graph.forwardBegin(i), graph.forwardEnd(i));
      addSide(graph.forwardEnd(i), graph.backEnd(i));
   }
   in.start.push_back(static_cast<uint32_t>(in.links.size()));
}

} // namespace

int ShapeGraph::computeTulipMeasures(Communicator* comm, int tulipBins, bool choice, int radiusType,
                                     const pvector<double>& radiusList, int weightColumn, int secondWeightColumn,
                                     int routeWeightColumn, bool selectionOnly, bool throwOnCancel)
{
   if (mapType != MAP_SEGMENT || tulipBins < 4 || radiusType < 0 || radiusType > 2) {
      return 0;
   }
   const int columnCount = attributes.getColumnCount();
   for (int c : {weightColumn, secondWeightColumn, routeWeightColumn}) {
      if (c < -1 || c >= columnCount) {
         return 0;
      }
   }
   const pvector<double> radii = tulipRadiusSet(radiusType, radiusList);
   if (radii.size() == 0 || radii.size() > maxRadii) {
      return 0;
   }
   const int segments = std::min(static_cast<int>(connectors.size()), attributes.getRowCount());
   const size_t n = static_cast<size_t>(segments);

   TulipInputs in;
   in.buckets = tulipBins / 2 + 1;
   in.normaliser = static_cast<float>(in.buckets - 1) * 0.5f;
   in.radiusType = radiusType;
   in.radii = radii.size();
   in.choice = choice;
   in.weighted = weightColumn != -1;
   in.combined = choice && in.weighted && secondWeightColumn != -1;
   const double unboundedMetric = std::numeric_limits<double>::infinity();
   const int64_t unboundedSteps = std::numeric_limits<int64_t>::max();
   for (size_t j = 0; j < in.radii; j++) {
      const double r = radii[j];
      in.metricRadius.push_back(r == -1.0 ? unboundedMetric : r);
      in.stepRadius.push_back(r == -1.0 ? unboundedSteps
                                        : static_cast<int64_t>(std::min(r, static_cast<double>(INT_MAX))));
      const double bins = r == -1.0 ? -1.0 : std::floor(in.buckets * r * 0.5);
      in.tulipRadius.push_back(bins == -1.0 || bins > static_cast<double>(INT_MAX) ? unboundedSteps
                                                                                   : static_cast<int64_t>(bins));
   }
   in.metricRadius.push_back(unboundedMetric);
   in.stepRadius.push_back(unboundedSteps);
   in.tulipRadius.push_back(unboundedSteps);

   // The lists, read before any column is made (a new column moves the
   // indices of those after it).
   const auto readColumn = [&](int column, std::vector<float>& values) {
      values.assign(n, 1.0f);
      if (column != -1) {
         for (size_t i = 0; i < n; i++) {
            values[i] = attributes.getValue(static_cast<int>(i), column);
         }
      }
   };
   std::vector<float> second;
   readColumn(weightColumn, in.rowWeight);
   readColumn(secondWeightColumn, second);
   // A route-weight column without a positive maximum would make routes
   // cost nothing or less; it counts as no column.
   const bool routed = routeWeightColumn != -1 && attributes.getColumn(routeWeightColumn).max > 0.0;
   std::vector<float> route(n, 1.0f);
   if (routed) {
      const double maximum = attributes.getColumn(routeWeightColumn).max;
      for (size_t i = 0; i < n; i++) {
         const double q = 1.0 - attributes.getValue(static_cast<int>(i), routeWeightColumn) / maximum;
         route[i] = static_cast<float>(std::min(1.0, std::max(0.0, q)));
      }
   }
   const pstring w = in.weighted ? attributes.getColumnName(weightColumn) : pstring();
   const pstring w2 = secondWeightColumn != -1 ? attributes.getColumnName(secondWeightColumn) : pstring();
   const pstring rw = routed ? attributes.getColumnName(routeWeightColumn) : pstring();
   std::vector<float> length = SegmentLengths(*this, segments).length;

   std::vector<int> origins;
   for (int i = 0; i < segments; i++) {
      if (!selectionOnly || attributes.getRow(i).selected) {
         origins.push_back(i);
      }
   }
   ShapeGraphRun run(comm);
   run.begin(selectionOnly ? static_cast<int>(selection.size()) : segments);

   // Every column of every radius, then each found by name.
   const pstring prefix = pstring("T") + pstring(tulipBins, "%d");
   const pstring routeText = routed ? pstring(" [Route weight by ") + rw + "]" : pstring();
   const auto weightedName = [&](const char* measure, const pstring& weights, const pstring& suffix) {
      const pstring wgt = weights + " Wgt";
      return prefix + " " + measure +
             (routed ? pstring(" [[Route weight by ") + rw + "][" + wgt + "]]" : pstring(" [") + wgt + "]") + suffix;
   };
   std::vector<pstring> names;
   std::vector<bool> wanted;
   for (size_t j = 0; j < in.radii; j++) {
      const pstring suffix = radiusSuffix(radiusType, radii[j]);
      const pstring names9[SLOTS] = {
          prefix + " Choice" + routeText + suffix,
          weightedName("Choice", w, suffix),
          weightedName("Choice", w + "-" + w2, suffix),
          prefix + " Integration" + routeText + suffix,
          prefix + " Node Count" + routeText + suffix,
          prefix + " Total Depth" + routeText + suffix,
          weightedName("Integration", w, suffix),
          weightedName("Total Depth", w, suffix),
          prefix + " Total " + w + routeText + suffix,
      };
      const bool wanted9[SLOTS] = {choice,     choice && in.weighted, in.combined, true,       true,
                                   true,       in.weighted,           in.weighted, in.weighted};
      for (size_t c = 0; c < SLOTS; c++) {
         names.push_back(names9[c]);
         wanted.push_back(wanted9[c]);
      }
   }
   // Only the columns: each origin's measures are written into its row
   // when its share is added, so no record of every row is held beside
   // the table.
   LineResults results;
   results.insertColumns(attributes, names, wanted);

   const size_t threads = static_cast<size_t>(run.threads());
   // The choice sums per radius by search position (ChoiceShare).
   std::vector<double> choiceTotal(choice ? in.radii * n : 0, 0.0);
   std::vector<double> weightedTotal(choice && in.weighted ? in.radii * n : 0, 0.0);
   std::vector<double> combinedTotal(in.combined ? in.radii * n : 0, 0.0);
   size_t analysed = 0;
   // Two shares waiting beside the next origin's hold the peak to about
   // three maps' worth of entries, where threads of origins that cost
   // about the same, finishing about together, held one each.
   SharePool shares(2);
   const auto merge = [&](size_t k, OriginPart& part) {
      results.writeLine(attributes, static_cast<size_t>(origins[k]), part.measures.data());
      if (part.share) {
         ChoiceShare& share = *part.share;
         if (share.dense) {
            // Into the widest radius's sums, each list left at 0 for the
            // share's next origin.
            const auto addDense = [&](std::vector<double>& total, auto& dense) {
               double* const widest = total.data() + (in.radii - 1) * n;
               for (size_t p = 0; p < n; p++) {
                  widest[p] += dense[p];
                  dense[p] = 0;
               }
            };
            addDense(choiceTotal, share.denseCount);
            if (in.weighted) {
               addDense(weightedTotal, share.denseWeighted);
            }
            if (in.combined) {
               addDense(combinedTotal, share.denseCombined);
            }
         }
         for (size_t j = 0; j < in.radii; j++) {
            for (size_t e = share.ranges[j].first; e < share.ranges[j].last; e++) {
               const size_t at = j * n + static_cast<size_t>(share.segment[e]);
               choiceTotal[at] += share.count[e];
               if (in.weighted) {
                  weightedTotal[at] += share.weighted[e];
               }
               if (in.combined) {
                  combinedTotal[at] += share.combined[e];
               }
            }
         }
      }
      analysed = k + 1;
      if (part.share) {
         shares.giveBack(k, std::move(part.share));
      }
   };

   // No origin may wait for a share that a failed search or merge would
   // have given back.
   const auto abandoningShares = [&](auto&& step) {
      try {
         step();
      }
      catch (...) {
         shares.abandon();
         throw;
      }
   };

   bool cancelled = false;
   const size_t bytes = threads * n * 64 + n * in.radii * 24 + threads * n * 24;
   AnalysisRun::guard(
       bytes,
       [&] {
          prepareSearch(in, *this, segments, length, second, route);
          // What the search has copied in its own order goes.
          for (std::vector<float>* copied : {&length, &second, &route}) {
             std::vector<float>().swap(*copied);
          }
          try {
             const auto analyseAll = [&](auto mask) {
                using Search = TulipSearch<decltype(mask)>;
                forEachTaskInOrder<Search, OriginPart>(
                    run, origins.size(), 1, 1, [&] { return std::make_unique<Search>(in); },
                    [] { return std::make_unique<OriginPart>(); },
                    [&](size_t k, size_t, Search& search, OriginPart& part) {
                       abandoningShares([&] { search.analyse(origins[k], part, [&] { return shares.take(k); }); });
                    },
                    [&](size_t k, size_t, OriginPart& part) { abandoningShares([&] { merge(k, part); }); });
             };
             if (in.radii <= 8) {
                analyseAll(uint8_t{});
             }
             else {
                analyseAll(uint32_t{});
             }
          }
          catch (const Communicator::CancelledException&) {
             // The origins merged, a prefix of them all, count.
             cancelled = true;
          }
       },
       [&](bool) {});

   // The rows of the origins added are written; the others keep the
   // no-value, as do the choice columns when the run is given up.
   if (cancelled && throwOnCancel) {
      throw Communicator::CancelledException();
   }
   if (choice) {
      std::vector<float> values(results.width(), LineResults::notWritten());
      for (size_t s = 0; s < n; s++) {
         const size_t p = static_cast<size_t>(in.position[s]);
         for (size_t j = 0; j < in.radii; j++) {
            values[j * SLOTS + CHOICE] = static_cast<float>(choiceTotal[j * n + p]);
            if (in.weighted) {
               values[j * SLOTS + WEIGHTED_CHOICE] = static_cast<float>(weightedTotal[j * n + p]);
            }
            if (in.combined) {
               values[j * SLOTS + COMBINED_CHOICE] = static_cast<float>(combinedTotal[j * n + p]);
            }
         }
         results.writeLine(attributes, s, values.data());
      }
   }
   displayedAttribute = -2;
   setDisplayedAttribute(results.column((in.radii - 1) * SLOTS + (choice ? CHOICE : TOTAL_DEPTH)));
   return static_cast<int>(analysed);
}
