#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "axial/segmentwalk.h"
#include "axial/shapegraph.h"
#include "axial/shapegraphrun.h"
#include "foundation/parallelfor.h"
#include "foundation/pexception.h"
#include "maps/connector.h"

namespace {

constexpr uint32_t unseen = std::numeric_limits<uint32_t>::max();

// One segment's share of an origin's choice (by search number): the
// routes to the origin's destinations that pass through it, and their
// weight.
struct ChoicePart
{
   uint32_t segment;
   int32_t count;
   double weighted;
};

// A segment's choice over the whole run, plain and weighted, side by side
// as an origin's share adds to both.
struct ChoiceTotal
{
   double count = 0.0;
   double weighted = 0.0;
};

// The bucket ring of the search: segments (by search number) taken from
// the back of a bucket, a bit per bucket saying whether it holds any, so
// that the buckets passed on the way to the next entry are counted at once
// rather than looked into one by one. Each bucket is a stack threaded
// through one pool of the search's entries, so that the pushes of a
// search fill one short run of memory rather than a line of each bucket
// they reach.
class TopoMetRing
{
public:
   // size is a power of 2.
   explicit TopoMetRing(int size)
       : m_top(static_cast<size_t>(size), none), m_full(static_cast<size_t>(size)),
         m_mask(static_cast<size_t>(size) - 1), m_entries(64)
   {
   }

   bool empty() const { return m_queued == 0; }
   uint32_t step() const { return m_step; }

   // The ring is empty at the end of every search.
   void restart()
   {
      m_current = 0;
      m_step = 0;
      m_used = 0;
   }
   void push(int offset, uint32_t segment)
   {
      if (m_used == m_entries.size()) {
         m_entries.resize(2 * m_entries.size());
      }
      const size_t at = (m_current + static_cast<size_t>(offset)) & m_mask;
      m_entries[m_used] = {segment, m_top[at]};
      m_top[at] = static_cast<uint32_t>(m_used++);
      m_full.mark(at);
      m_queued++;
   }
   // The last entry of the next bucket that holds one, the buckets passed
   // counted as steps.
   uint32_t takeNext()
   {
      if (m_top[m_current] == none) {
         const size_t next = m_full.nextFrom(m_current);
         m_step += static_cast<uint32_t>((next + m_top.size() - m_current) & m_mask);
         m_current = next;
      }
      const Entry& entry = m_entries[m_top[m_current]];
      m_top[m_current] = entry.below;
      if (entry.below == none) {
         m_full.unmark(m_current);
      }
      m_queued--;
      return entry.segment;
   }

   // The entry the next takeNext() returns when the current bucket holds
   // another, else none.
   uint32_t peek() const
   {
      const uint32_t top = m_top[m_current];
      return top == none ? none : m_entries[top].segment;
   }

   static constexpr uint32_t none = std::numeric_limits<uint32_t>::max();

private:
   struct Entry
   {
      uint32_t segment;
      // The entry pushed before it onto its bucket, or none.
      uint32_t below;
   };

   // The top entry of every bucket, or none.
   std::vector<uint32_t> m_top;
   RingMarks m_full;
   size_t m_mask;
   std::vector<Entry> m_entries;
   size_t m_used = 0;
   size_t m_current = 0;
   uint32_t m_step = 0;
   size_t m_queued = 0;
};

// A link as the search reads it: the segment reached (by search number),
// its bucket offset in metric mode and whether it lies on the axial line of
// the segment the link leaves. Eight bytes, so that a segment's links most
// often lie in one line of memory: the reached segment's length and own
// number, needed only once the link passes its depth test, are kept in the
// search's records of that segment.
struct TopoMetLink
{
   uint32_t to;
   uint16_t offset;
   uint8_t sameLine;
};

// A segment map's neighbours packed for this search, gathered once on the
// calling thread and the run's threads and only read afterwards: per
// segment its back links, then its forward links, each in list order, as
// one run of links, links to segments outside the map dropped. The
// segments are numbered anew, breadth first over the links, so that the
// segments a search takes one after another, and their links and marks,
// lie near each other in memory; a search decides its ties by the order
// of the links, which the numbers leave as they are.
class TopoMetGraph
{
public:
   TopoMetGraph(const ShapeGraph& map, int count, const SegmentLengths& lengths, int threads)
   {
      const size_t n = static_cast<size_t>(std::max(count, 0));
      const size_t listed = std::min(n, map.connectors.size());
      // The neighbours by the map's numbers first, for the numbering,
      // gathered in one pass over the map's links: each chunk of segments
      // into a list of its own, where segment i's neighbours end at
      // ends[i] and begin where the segment before it in the chunk ends;
      // the segments beyond the connectors have none. A small map's in one
      // list, on this thread, where the numbering then finds them in its
      // own cache rather than in the others' (about half the numbering's
      // time at 10,000 segments).
      const size_t block = listed <= rowsPerParallelBlock ? rowsPerParallelBlock : chunk;
      std::vector<std::vector<uint32_t>> gathered((listed + block - 1) / block);
      std::vector<uint32_t> ends(listed, 0);
      parallelForBlocks(listed, block, [&](size_t first, size_t last) {
         std::vector<uint32_t>& mine = gathered[first / block];
         for (size_t i = first; i < last; i++) {
            const Connector& c = map.connectors[i];
            for (const SegmentLinks* list : {&c.backLinks, &c.forwardLinks}) {
               for (size_t k = 0; k < list->size(); k++) {
                  const int to = (*list)[k].key.ref;
                  if (to >= 0 && to < count) {
                     mine.push_back(static_cast<uint32_t>(to));
                  }
               }
            }
            if (mine.size() > std::numeric_limits<uint32_t>::max()) {
               throw pexception(pexception::MEMORY_ALLOCATION, mine.size() * sizeof(TopoMetLink));
            }
            ends[i] = static_cast<uint32_t>(mine.size());
         }
      }, threads);
      const auto neighbours = [&](size_t i) {
         if (i >= listed) {
            return std::pair<const uint32_t*, const uint32_t*>(nullptr, nullptr);
         }
         const uint32_t* const base = gathered[i / block].data();
         return std::pair<const uint32_t*, const uint32_t*>(base + (i % block == 0 ? 0 : ends[i - 1]), base + ends[i]);
      };

      numberBreadthFirst(
          n,
          [&](uint32_t from, auto visit) {
             const auto [first, last] = neighbours(from);
             for (const uint32_t* t = first; t != last; t++) {
                visit(*t);
             }
          },
          m_inner, m_outer, [&](uint32_t from) { __builtin_prefetch(neighbours(from).first); });
      const std::vector<uint32_t>& outer = m_outer;

      m_start.resize(n + 1);
      m_start[0] = 0;
      size_t total = 0;
      for (size_t i = 0; i < n; i++) {
         const auto [first, last] = neighbours(outer[i]);
         total += static_cast<size_t>(last - first);
         if (total > std::numeric_limits<uint32_t>::max()) {
            throw pexception(pexception::MEMORY_ALLOCATION, total * sizeof(TopoMetLink));
         }
         m_start[i + 1] = static_cast<uint32_t>(total);
      }
      // Left unset until filled, on the threads that fill them, rather
      // than cleared first on this one.
      m_links.reset(new TopoMetLink[total]);
      m_length.resize(n);
      parallelForBlocks(n, chunk, [&](size_t first, size_t last) {
         for (size_t i = first; i < last; i++) {
            const uint32_t from = outer[i];
            m_length[i] = lengths.length[from];
            TopoMetLink* l = m_links.get() + m_start[i];
            const auto [begin, end] = neighbours(from);
            for (const uint32_t* t = begin; t != end; t++, l++) {
               const uint32_t to = *t;
               *l = {m_inner[to], static_cast<uint16_t>(lengths.metricOffset(static_cast<int>(to))),
                     static_cast<uint8_t>(lengths.axialRef[to] == lengths.axialRef[from])};
            }
         }
      }, threads);
   }

   size_t size() const { return m_length.size(); }
   // The search number of a segment, and the segment of a search number
   // (read by every worker, so held once for all of them rather than in
   // each worker's records).
   uint32_t inner(int segment) const { return m_inner[static_cast<size_t>(segment)]; }
   int32_t outer(uint32_t i) const { return static_cast<int32_t>(m_outer[i]); }
   const TopoMetLink* begin(uint32_t i) const { return m_links.get() + m_start[i]; }
   // Asks memory for where segment i's links start, ahead of a search
   // that will walk them (not for the links themselves: that would wait
   // on the start).
   void prefetch(uint32_t i) const { __builtin_prefetch(&m_start[i]); }
   const TopoMetLink* end(uint32_t i) const { return m_links.get() + m_start[i + 1]; }
   float length(uint32_t i) const { return m_length[i]; }

private:
   // Segments go to the threads in chunks of this many, each chunk
   // writing only what belongs to it.
   static constexpr size_t chunk = 1024;

   std::unique_ptr<TopoMetLink[]> m_links;
   std::vector<uint32_t> m_start;
   std::vector<float> m_length;
   std::vector<uint32_t> m_inner;
   std::vector<uint32_t> m_outer;
};

// A segment's search record (by search number): its depth, unseen until
// reached in the current search and unseen again after; the route by which
// it was reached, rewritten whenever it is reached: the distance, made
// negative once the segment is taken (a distance never is, and a taken
// segment's is not read again), and the segment it came from; the routes of
// this origin's choice through it, and their weight; and the segment's
// length, which never changes. All in one line of memory with another
// segment's: a link most often leads to a segment already reached, turned
// away on its depth alone, but one that passes needs the rest, and a
// record apart for the depths was one more line for each worker to wait on
// and to keep in the cache the threads share.
struct alignas(32) TopoMetRoute
{
   double distance;
   double weighted;
   uint32_t depth;
   int32_t previous;
   int32_t count;
   float length;
};

// The distance of a segment already taken in the current search.
constexpr double taken = -1.0;

// Each worker makes its own at the start of a run, all at once: its records
// are written once, not cleared first, and its list of reached segments is
// left unwritten, so that only the part a search fills is ever taken in
// (fresh memory taken in on eight threads at once waits on the system).
struct TopoMetScratch
{
   std::unique_ptr<TopoMetRoute[]> route;
   TopoMetRing ring;
   // The segments reached in this search, the origin first: room for
   // every segment, as each is added once, at its first reach.
   std::unique_ptr<uint32_t[]> reached;
   // Room for the weights of the choice destinations a settled segment
   // reaches, added along its route in the order they were reached.
   std::vector<double> destinations;
   // The origin's share of the choice, gathered here without a branch on
   // each route and added to the task's part in one copy: growing the part
   // route by route wrote its end at every step, and writing the share
   // straight into the part wrote, entry by entry, into memory that the
   // thread merging the parts had just read.
   std::vector<ChoicePart> share;

   TopoMetScratch(const TopoMetGraph& graph, int ringSize)
       : route(new TopoMetRoute[graph.size()]), ring(ringSize), reached(new uint32_t[graph.size()])
   {
      for (uint32_t i = 0; i < graph.size(); i++) {
         route[i] = {0.0, 0.0, unseen, -1, 0, graph.length(i)};
      }
   }
};

// What one origin found: the values of its row.
struct OriginSums
{
   double segments = 0.0;
   double steps = 0.0;
   double distances = 0.0;
   double lengths = 0.0;
   double weightedDepths = 0.0;
};

} // namespace

bool ShapeGraph::computeTopoMetMeasures(Communicator* comm, int mode, double radius, bool selectedOnly)
{
   const bool metric = mode == 1;
   const int segments = std::min(getShapeCount(), attributes.getRowCount());
   std::vector<int> origins;
   for (int i = 0; i < segments; i++) {
      if (!selectedOnly || attributes.getRow(i).selected) {
         origins.push_back(i);
      }
   }
   AnalysisRun run(comm);
   run.begin(selectedOnly ? static_cast<int>(selection.size()) : static_cast<int>(connectors.size()));
   const SegmentLengths lengths(*this, segments);

   const pstring prefix = metric ? "Metric " : "Topological ";
   const pstring suffix = radius == -1.0 ? pstring() : pstring(radius, " R%.f metric");
   const pstring choiceName = prefix + "Choice" + suffix;
   const pstring weightedChoiceName = prefix + "Choice [SLW]" + suffix;
   const std::array<pstring, 5> names = {prefix + "Mean Depth" + suffix, prefix + "Mean Depth [SLW]" + suffix,
                                         prefix + "Total Depth" + suffix, prefix + "Total Nodes" + suffix,
                                         prefix + "Total Length" + suffix};
   std::vector<pstring> inserted;
   if (!selectedOnly) {
      inserted = {choiceName, weightedChoiceName};
   }
   inserted.insert(inserted.end(), names.begin(), names.end());
   attributes.insertColumns(inserted);
   OriginResults<5> results;
   results.findColumns(attributes, names, {true, true, true, true, true});
   for (int origin : origins) {
      results.addOrigin(origin);
   }
   results.prepare();

   const int ringSize = metric ? metricRingSize : topologicalRingSize;

   const size_t bytes = static_cast<size_t>(segments) *
                        (sizeof(TopoMetRoute) * static_cast<size_t>(run.threads()) + 8 * sizeof(TopoMetLink));
   // The choice totals by search number, so that merging an origin's share
   // touches the totals of segments that lie near each other.
   std::vector<ChoiceTotal> totals;
   std::unique_ptr<const TopoMetGraph> packed;
   // The origins whose rows are written, a prefix of them.
   size_t written = 0;
   AnalysisRun::guard(
       bytes,
       [&] {
          packed = std::make_unique<const TopoMetGraph>(*this, segments, lengths, run.threads());
          const TopoMetGraph& graph = *packed;
          if (!selectedOnly) {
             totals.assign(static_cast<size_t>(segments), ChoiceTotal{});
          }
          // Within a radius an origin's search is short and its share
          // small: the origins go in tasks of a few, so that handing them
          // out and merging their shares costs little beside the searches,
          // and a few shares per thread may wait for their turn to be
          // merged, so that a thread the system puts aside for a moment
          // holds up no other; many more cost more memory than they save
          // waiting, as each keeps its room. A task's share is its
          // origins' shares one after another, merged in origin order.
          const size_t perTask = radius == -1.0 ? 1 : 4;
          forEachTaskInOrder<TopoMetScratch, std::vector<ChoicePart>>(
              run, origins.size(), perTask, radius == -1.0 ? 2 : 16, [&] { return std::make_unique<TopoMetScratch>(graph, ringSize); },
              [] { return std::make_unique<std::vector<ChoicePart>>(); },
              [&](size_t first, size_t last, TopoMetScratch& s, std::vector<ChoicePart>& part) {
                 part.clear();
                 for (size_t k = first; k < last; k++) {
                    // Plain copies, which the writes of the search cannot be
                    // taken to change.
                    const int v = origins[k];
                    // Distances are finite, so an unlimited radius
                    // reaches every one.
                    const double reach = radius == -1.0 ? std::numeric_limits<double>::infinity() : radius;
                    const bool choose = !selectedOnly;
                    const bool byDistance = metric;
                    const uint32_t origin = graph.inner(v);
                    const float originLength = graph.length(origin);
                    TopoMetRoute* const route = s.route.get();
                    s.ring.restart();
                    TopoMetRoute& start = route[origin];
                    start.distance = originLength * 0.5;
                    start.previous = -1;
                    uint32_t* const reached = s.reached.get();
                    size_t reachedCount = 0;
                    reached[reachedCount++] = origin;
                    s.ring.push(0, origin);
                    // The origin is never reached again: a depth of 0 turns
                    // every link to it away, as no step is below 0.
                    start.depth = 0;
                    OriginSums sums;
                    while (!s.ring.empty()) {
                       const uint32_t x = s.ring.takeNext();
                       const uint32_t step = s.ring.step();
                       // The next segment to take, asked for while this
                       // one is expanded.
                       const uint32_t ahead = s.ring.peek();
                       if (ahead != TopoMetRing::none) {
                          graph.prefetch(ahead);
                          __builtin_prefetch(&route[ahead]);
                       }
                       TopoMetRoute& here = route[x];
                       const double reachedFrom = here.distance;
                       if (reachedFrom < 0.0) {
                          continue;
                       }
                       here.distance = taken;
                       const float lengthX = here.length;
                       const double middle = reachedFrom - lengthX * 0.5;
                       sums.steps += step;
                       sums.distances += middle;
                       sums.lengths += lengthX;
                       sums.weightedDepths += byDistance ? middle * lengthX : static_cast<double>(step) * lengthX;
                       sums.segments += 1.0;
                       const TopoMetLink* const last = graph.end(x);
                       const TopoMetLink* l = graph.begin(x);
                       // At most one destination a link.
                       if (s.destinations.size() < static_cast<size_t>(last - l)) {
                          s.destinations.resize(static_cast<size_t>(last - l));
                       }
                       double* const weights = s.destinations.data();
                       size_t found = 0;
                       for (; l != last; ++l) {
                          const uint32_t u = l->to;
                          TopoMetRoute& to = route[u];
                          uint32_t& reachedAt = to.depth;
                          if (reachedAt <= step) {
                             continue;
                          }
                          const bool seen = reachedAt != unseen;
                          if (!seen) {
                             reached[reachedCount++] = u;
                          }
                          const double distance = reachedFrom + to.length;
                          to.distance = distance;
                          to.previous = static_cast<int32_t>(x);
                          reachedAt = step;
                          if (reach > distance) {
                             if (byDistance) {
                                s.ring.push(l->offset, u);
                             } else if (l->sameLine != 0) {
                                s.ring.push(0, u);
                             } else {
                                s.ring.push(1, u);
                                reachedAt = step + 1;
                             }
                          }
                          if (choose && !seen && graph.outer(u) > v) {
                             // The destination's own share; the share of the
                             // route to it, which it has in common with the
                             // other destinations x reaches, is added below.
                             const double weight = static_cast<double>(to.length) * originLength;
                             to.count += 1;
                             to.weighted += weight;
                             weights[found++] = weight;
                          }
                       }
                       // Every segment of the route to x adds the weights of
                       // x's new destinations in the order they were reached,
                       // as walks from each of them would.
                       if (found == 1) {
                          const double weight = weights[0];
                          for (int32_t n = static_cast<int32_t>(x); n != -1; n = route[n].previous) {
                             route[n].count += 1;
                             route[n].weighted += weight;
                          }
                       } else if (found == 2) {
                          const double first = weights[0];
                          const double second = weights[1];
                          for (int32_t n = static_cast<int32_t>(x); n != -1; n = route[n].previous) {
                             TopoMetRoute& through = route[n];
                             through.count += 2;
                             double sum = through.weighted;
                             sum += first;
                             sum += second;
                             through.weighted = sum;
                          }
                       } else if (found > 2) {
                          for (int32_t n = static_cast<int32_t>(x); n != -1; n = route[n].previous) {
                             TopoMetRoute& through = route[n];
                             through.count += static_cast<int32_t>(found);
                             double sum = through.weighted;
                             for (size_t w = 0; w < found; w++) {
                                sum += weights[w];
                             }
                             through.weighted = sum;
                          }
                       }
                    }
                    OriginResults<5>::Values& values = results[k];
                    const double depthSum = metric ? sums.distances : sums.steps;
                    const double slwBase = sums.lengths - originLength;
                    const bool alone = sums.segments <= 1.0;
                    values[0] = alone ? -1.0 : depthSum / (sums.segments - 1.0);
                    values[1] = alone || slwBase == 0.0 ? -1.0 : sums.weightedDepths / slwBase;
                    values[2] = depthSum;
                    values[3] = sums.segments;
                    values[4] = sums.lengths;
                    results.finish(k);
                    // The origin's share of the choice, and the search's marks
                    // wiped for the next.
                    if (s.share.size() < reachedCount) {
                       s.share.resize(reachedCount);
                    }
                    ChoicePart* const share = s.share.data();
                    size_t shared = 0;
                    for (size_t r = 0; r < reachedCount; r++) {
                       const uint32_t n = reached[r];
                       TopoMetRoute& t = route[n];
                       share[shared] = {n, t.count, t.weighted};
                       shared += t.count != 0 ? 1 : 0;
                       t.count = 0;
                       t.weighted = 0.0;
                       t.depth = unseen;
                    }
                    part.insert(part.end(), share, share + shared);
                 }
              },
              [&](size_t first, size_t last, const std::vector<ChoicePart>& part) {
                 for (const ChoicePart& p : part) {
                    ChoiceTotal& total = totals[p.segment];
                    total.count += p.count;
                    total.weighted += p.weighted;
                 }
                 // The task's rows too, in origin order as every earlier
                 // task's are, while the threads search on, rather than
                 // all of them on this thread once the last search ends.
                 results.write(attributes, last, first);
                 written = last;
              });
       },
       [&](bool) { results.writeFinished(attributes, written); });
   results.writeAll(attributes, written);
   if (!selectedOnly) {
      const int choiceColumn = attributes.getColumnIndex(choiceName);
      const int weightedColumn = attributes.getColumnIndex(weightedChoiceName);
      // On this thread alone, in row order as the columns' statistics
      // want: the rows and their totals lie apart in memory, a wait each,
      // so each is asked for some rows ahead (a row's record before its
      // values, which the record locates): about half the time of the loop.
      constexpr int ahead = 16;
      for (int i = 0; i < segments; i++) {
         if (i + 2 * ahead < segments) {
            __builtin_prefetch(&attributes.getRow(i + 2 * ahead));
         }
         if (i + ahead < segments) {
            __builtin_prefetch(&totals[packed->inner(i + ahead)]);
            __builtin_prefetch(&attributes.getRow(i + ahead)[0], 1);
         }
         const size_t at = packed->inner(i);
         attributes.setValue(i, choiceColumn, static_cast<float>(totals[at].count));
         attributes.setValue(i, weightedColumn, static_cast<float>(totals[at].weighted));
      }
      setDisplayedAttribute(choiceColumn);
   } else {
      setDisplayedAttribute(results.column(0));
   }
   return true;
}
