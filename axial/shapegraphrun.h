#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/parallelfor.h"
#include "foundation/prefvec.h"
#include "foundation/pstring.h"
#include "maps/analysisrun.h"
#include "maps/attributetable.h"
#include "maps/connector.h"

class ShapeGraph;

// Numbers the nodes [0, n) of a graph anew, breadth first over their
// neighbours, each time from the lowest node not yet numbered, so that the
// nodes a search meets one after another lie near each other in memory:
// inner[i] becomes node i's new number and outer[k] the node numbered k.
// eachNeighbour(node, visit) calls visit(t) for every neighbour t of node;
// ahead(node), when given, is told of a queued node some turns before its
// neighbours are asked for (to ask memory for them).
template <class EachNeighbour, class Ahead>
void numberBreadthFirst(size_t n, EachNeighbour&& eachNeighbour, std::vector<uint32_t>& inner,
                        std::vector<uint32_t>& outer, Ahead&& ahead)
{
   constexpr size_t distance = 8;
   const uint32_t none = std::numeric_limits<uint32_t>::max();
   inner.assign(n, none);
   outer.clear();
   outer.reserve(n);
   for (size_t root = 0; root < n; root++) {
      if (inner[root] != none) {
         continue;
      }
      // outer is the queue.
      size_t next = outer.size();
      inner[root] = static_cast<uint32_t>(outer.size());
      outer.push_back(static_cast<uint32_t>(root));
      while (next < outer.size()) {
         if (next + distance < outer.size()) {
            ahead(outer[next + distance]);
         }
         eachNeighbour(outer[next++], [&](size_t t) {
            if (inner[t] == none) {
               inner[t] = static_cast<uint32_t>(outer.size());
               outer.push_back(static_cast<uint32_t>(t));
            }
         });
      }
   }
}
template <class EachNeighbour>
void numberBreadthFirst(size_t n, EachNeighbour&& eachNeighbour, std::vector<uint32_t>& inner,
                        std::vector<uint32_t>& outer)
{
   numberBreadthFirst(n, eachNeighbour, inner, outer, [](uint32_t) {});
}

// One directed link of a segment: the segment reached, the direction in
// which a walk goes on through it (1 its forward links, -1 its back links)
// and the turn in quarter turns.
struct SegmentStep
{
   int32_t segment;
   int8_t dir;
   float angle;
};

// A read-only copy of a segment map's links, gathered once on the calling
// thread so that every worker can walk them side by side (the connectors'
// own cursors are shared state). Links to segments outside the map are
// dropped, and a turn that is not a number or lies outside [0, 2] is
// clamped into it (not a number counting as a full reversal), so that no
// search meets a negative or unbounded cost.
class SegmentGraph
{
public:
   explicit SegmentGraph(const ShapeGraph& map);
   // The segments [0, count) whose links are kept; the links of a segment
   // beyond the connector list are empty.
   SegmentGraph(const ShapeGraph& map, int count);

   int size() const { return m_count; }

   const SegmentStep* forwardBegin(int i) const { return m_steps.data() + m_start[2 * static_cast<size_t>(i)]; }
   const SegmentStep* forwardEnd(int i) const { return m_steps.data() + m_start[2 * static_cast<size_t>(i) + 1]; }
   const SegmentStep* backBegin(int i) const { return forwardEnd(i); }
   const SegmentStep* backEnd(int i) const { return m_steps.data() + m_start[2 * static_cast<size_t>(i) + 2]; }

   // f(step) for every link a walk that goes on in direction dir follows:
   // the forward links unless dir is -1, then the back links unless dir is 1.
   template <class F>
   void forEachStep(int i, int dir, F&& f) const
   {
      if (dir != -1) {
         for (const SegmentStep* s = forwardBegin(i); s != forwardEnd(i); ++s) {
            f(*s);
         }
      }
      if (dir != 1) {
         for (const SegmentStep* s = backBegin(i); s != backEnd(i); ++s) {
            f(*s);
         }
      }
   }
   // f(segment) for every neighbour regardless of direction: the back
   // links first, then the forward links, each in list order.
   template <class F>
   void forEachNeighbour(int i, F&& f) const
   {
      for (const SegmentStep* s = backBegin(i); s != backEnd(i); ++s) {
         f(s->segment);
      }
      for (const SegmentStep* s = forwardBegin(i); s != forwardEnd(i); ++s) {
         f(s->segment);
      }
   }

   static float clampedAngle(float angle)
   {
      if (std::isnan(angle)) {
         return 2.0f;
      }
      return angle < 0.0f ? 0.0f : (angle > 2.0f ? 2.0f : angle);
   }

private:
   void gather(const ShapeGraph& map);
   void appendLinks(const SegmentLinks& links);

   int m_count = 0;
   std::vector<SegmentStep> m_steps;
   // Per segment its forward links start at m_start[2i], its back links at
   // m_start[2i + 1], and the next segment's links at m_start[2i + 2].
   std::vector<size_t> m_start;
};

// What the origins of a run add into shared totals (choice, say), added
// in the same order whatever the threads: the origins are handed out in
// tasks of a fixed number, each task fills a part of its own, and the parts
// are merged in task order by whichever thread hands in the part that the
// merged ones wait for, while the other threads go on searching. A task
// does not start while it lies `ahead` tasks or more beyond the first
// unmerged one, so that at most that many parts are held at once; merged
// parts are kept for reuse. merge(task, part) leaves the part ready for
// another task.
template <class Part>
class InOrder
{
public:
   using Merge = std::function<void(size_t task, Part& part)>;

   InOrder(size_t ahead, Merge merge) : m_ahead(std::max<size_t>(ahead, 1)), m_slots(m_ahead), m_merge(std::move(merge))
   {
   }

   // The part that the task fills, once the task may start: the one an
   // earlier task of its slot left, merged and emptied since, or null the
   // first time round (the caller makes one). Null as well once the run was
   // given up.
   std::unique_ptr<Part> open(size_t task)
   {
      if (m_abandoned.load() || !mayStart(task)) {
         std::unique_lock<std::mutex> lock(m_mutex);
         m_waiters++;
         m_moved.wait(lock, [&] { return m_abandoned.load() || mayStart(task); });
         m_waiters--;
      }
      if (m_abandoned.load()) {
         return nullptr;
      }
      return std::move(m_slots[task % m_ahead].part);
   }
   bool abandoned() const { return m_abandoned.load(); }

   // Hands in the part of the task; the parts of every task up to the first
   // missing one are then merged in order, by this thread unless another is
   // merging already. Only a thread that has to wait for a task to start
   // takes a lock.
   void close(size_t task, std::unique_ptr<Part> part)
   {
      Slot& slot = m_slots[task % m_ahead];
      slot.part = std::move(part);
      slot.ready.store(true);
      while (!m_abandoned.load()) {
         bool idle = false;
         if (!m_merging.compare_exchange_strong(idle, true)) {
            // The merging thread looks again once it stops.
            return;
         }
         size_t next = m_next.load();
         while (!m_abandoned.load() && m_slots[next % m_ahead].ready.load()) {
            Slot& due = m_slots[next % m_ahead];
            try {
               m_merge(next, *due.part);
            }
            catch (...) {
               abandon();
               m_merging.store(false);
               throw;
            }
            due.ready.store(false);
            m_next.store(++next);
            if (m_waiters.load() > 0) {
               std::lock_guard<std::mutex> lock(m_mutex);
               m_moved.notify_all();
            }
         }
         m_merging.store(false);
         // A part handed in while this thread merged, by a thread that
         // found it merging, is merged on the next round.
         if (!m_slots[next % m_ahead].ready.load()) {
            return;
         }
      }
   }
   // A task failed: no more are merged, and none waits to start.
   void abandon()
   {
      m_abandoned.store(true);
      std::lock_guard<std::mutex> lock(m_mutex);
      m_moved.notify_all();
   }
   // The tasks merged so far, a prefix of them all.
   size_t merged() const { return m_next.load(); }

private:
   // A ring slot of tasks task % ahead: the part, and whether it is handed in
   // and not yet merged.
   struct Slot
   {
      std::unique_ptr<Part> part;
      std::atomic<bool> ready{false};
   };

   bool mayStart(size_t task) const { return task < m_next.load() + m_ahead; }

   const size_t m_ahead;
   std::vector<Slot> m_slots;
   Merge m_merge;
   std::atomic<size_t> m_next{0};
   std::atomic<bool> m_merging{false};
   std::atomic<bool> m_abandoned{false};
   std::atomic<int> m_waiters{0};
   std::mutex m_mutex;
   std::condition_variable m_moved;
};

// Runs the origins [0, count) of a run in tasks of perTask origins:
// work(first, last, scratch, part) on any thread, with the worker's own
// scratch from makeScratch() and a part from makePart() (both unique_ptrs)
// or a spare one, then merge(first, last, part) for every task in task
// order (InOrder). What was merged when a cancellation or failure stops the
// run is a prefix of the tasks, the same whatever the threads. Progress and
// cancellation are polled through the run.
//
// partsPerThread bounds the parts held: small parts of short tasks may be
// held many per thread, so that a thread put aside for a while by the
// system does not stop the others; large ones about one per thread.
template <class Scratch, class Part, class MakeScratch, class MakePart, class Work, class Merge>
void forEachTaskInOrder(AnalysisRun& run, size_t count, size_t perTask, size_t partsPerThread,
                        MakeScratch&& makeScratch, MakePart&& makePart, Work&& work, Merge&& merge)
{
   const size_t held = partsPerThread * static_cast<size_t>(run.threads()) + 2;
   InOrder<Part> parts(held, [&](size_t task, Part& part) {
      const size_t first = task * perTask;
      merge(first, std::min(count, first + perTask), part);
   });
   run.forEachTask<Scratch>(count, perTask, makeScratch, [&](size_t first, size_t last, Scratch& scratch) {
      const size_t task = first / perTask;
      std::unique_ptr<Part> part = parts.open(task);
      if (parts.abandoned()) {
         return;
      }
      try {
         if (!part) {
            part = makePart();
         }
         work(first, last, scratch, *part);
      }
      catch (...) {
         parts.abandon();
         throw;
      }
      parts.close(task, std::move(part));
   });
}

// Below, what an analysis of a shape graph's connections (the axial
// analysis) runs on: a read-only view of the connection graph, the records
// of every line written to columns found by name, and the run itself,
// which hands the lines out to the threads in fixed tasks.

// The connection lists of a shape graph packed into two arrays, gathered
// once on the calling thread and only read afterwards, so that every worker
// walks them side by side without touching the map.
class LineGraph
{
public:
   struct Span
   {
      const int32_t* first;
      const int32_t* last;
      const int32_t* begin() const { return first; }
      const int32_t* end() const { return last; }
      size_t size() const { return static_cast<size_t>(last - first); }
   };

   // Line i has the connections of connectors[i]. Not usable (and empty)
   // when the lines and the rows of the table differ in number or a
   // connection names no line.
   LineGraph(const prefvec<Connector>& connectors, int rowCount)
   {
      const size_t n = connectors.size();
      if (static_cast<size_t>(rowCount) != n) {
         return;
      }
      size_t total = 0;
      for (size_t i = 0; i < n; i++) {
         total += connectors[i].connections.size();
      }
      if (total > std::numeric_limits<uint32_t>::max()) {
         return;
      }
      m_offsets.reserve(n + 1);
      m_targets.reserve(total);
      m_offsets.push_back(0);
      for (size_t i = 0; i < n; i++) {
         const pvector<int>& list = connectors[i].connections;
         for (size_t k = 0; k < list.size(); k++) {
            if (list[k] < 0 || static_cast<size_t>(list[k]) >= n) {
               m_offsets.clear();
               m_targets.clear();
               return;
            }
            m_targets.push_back(list[k]);
         }
         m_offsets.push_back(static_cast<uint32_t>(m_targets.size()));
      }
      m_usable = true;
   }

   bool usable() const { return m_usable; }
   int lines() const { return m_offsets.empty() ? 0 : static_cast<int>(m_offsets.size() - 1); }
   size_t connectionCount() const { return m_targets.size(); }
   // The lines connected to line i, in the order of its connection list.
   Span connections(int i) const
   {
      const int32_t* base = m_targets.data();
      return Span{base + m_offsets[static_cast<size_t>(i)], base + m_offsets[static_cast<size_t>(i) + 1]};
   }
   size_t degree(int i) const
   {
      return m_offsets[static_cast<size_t>(i) + 1] - m_offsets[static_cast<size_t>(i)];
   }
   size_t bytes() const { return m_offsets.capacity() * 4 + m_targets.capacity() * 4; }

   // Whether every connection a-b is listed at b as well, so that a line
   // reaches exactly the lines of its component. O(connections x log of
   // the longest list).
   bool symmetric() const
   {
      std::vector<int32_t> sorted = m_targets;
      for (int i = 0; i < lines(); i++) {
         std::sort(sorted.begin() + m_offsets[static_cast<size_t>(i)],
                   sorted.begin() + m_offsets[static_cast<size_t>(i) + 1]);
      }
      for (int a = 0; a < lines(); a++) {
         for (int32_t b : connections(a)) {
            auto first = sorted.begin() + m_offsets[static_cast<size_t>(b)];
            auto last = sorted.begin() + m_offsets[static_cast<size_t>(b) + 1];
            if (!std::binary_search(first, last, a)) {
               return false;
            }
         }
      }
      return true;
   }

private:
   std::vector<uint32_t> m_offsets;
   std::vector<int32_t> m_targets;
   bool m_usable = false;
};

// The records of a run: for every line a value per column, the columns
// known only at run time (one group per radius, say). Line i belongs to row
// i of the table. A value that is not a number is not written, nor is a
// value of a column that was not inserted. Values are kept as the floats
// the table will hold, so a record costs 4 bytes per column; a run that
// writes each line as soon as it is done makes no records (no prepare) and
// writes through writeLine.
class LineResults
{
public:
   static float notWritten() { return std::numeric_limits<float>::quiet_NaN(); }

   // Inserts the named columns in the order given, skipping those not
   // wanted, in one call that grows every row once (a name already there is
   // emptied and reused), then finds every one: an insertion moves the
   // columns sorted after it.
   void insertColumns(AttributeTable& table, const std::vector<pstring>& names, const std::vector<bool>& wanted)
   {
      std::vector<pstring> inserted;
      for (size_t c = 0; c < names.size(); c++) {
         if (wanted[c]) {
            inserted.push_back(names[c]);
         }
      }
      table.insertColumns(inserted);
      m_columns.assign(names.size(), -1);
      for (size_t c = 0; c < names.size(); c++) {
         if (wanted[c]) {
            m_columns[c] = table.getColumnIndex(names[c]);
         }
      }
   }
   size_t width() const { return m_columns.size(); }
   // The column index of value c; -1 when it is not written.
   int column(size_t c) const { return m_columns[c]; }

   // Makes the records of the lines, no value written and none finished.
   void prepare(size_t lines)
   {
      m_values.assign(lines * m_columns.size(), notWritten());
      m_finished.assign(lines, 0);
   }
   size_t lines() const { return m_finished.size(); }
   float* record(size_t line) { return m_values.data() + line * m_columns.size(); }
   const float* record(size_t line) const { return m_values.data() + line * m_columns.size(); }
   void set(size_t line, size_t c, double value) { record(line)[c] = static_cast<float>(value); }
   void finish(size_t line) { m_finished[line] = 1; }

   // Writes the records of the first count lines in line order, so that the
   // columns' statistics add up the same way whatever the threads.
   void write(AttributeTable& table, size_t count) const
   {
      for (size_t i = 0; i < count; i++) {
         writeLine(table, i, record(i));
      }
   }
   // Writes one line's values (width() of them, held wherever the caller
   // keeps them): an analysis that writes its lines in line order as they
   // come needs no records of its own.
   void writeLine(AttributeTable& table, size_t line, const float* values) const
   {
      const size_t width = m_columns.size();
      for (size_t c = 0; c < width; c++) {
         if (m_columns[c] != -1 && !std::isnan(values[c])) {
            table.setValue(static_cast<int>(line), m_columns[c], values[c]);
         }
      }
   }
   void writeAll(AttributeTable& table) const { write(table, lines()); }
   // After a cancellation: the lines before the first unfinished one keep
   // their values, so that what was written does not depend on the threads.
   void writeFinished(AttributeTable& table) const
   {
      size_t prefix = 0;
      while (prefix < m_finished.size() && m_finished[prefix]) {
         prefix++;
      }
      write(table, prefix);
   }
   size_t bytes() const { return m_values.capacity() * sizeof(float) + m_finished.capacity(); }

private:
   std::vector<int> m_columns;
   std::vector<float> m_values;
   std::vector<uint8_t> m_finished;
};

// The frame of a shape-graph analysis: AnalysisRun's progress, polls,
// cancellation and exhausted memory. The axial analysis hands its lines out
// in tasks of a fixed number of lines whatever the threads, so that a
// task's number names the same lines on every run (as its ordered choice
// sums need).
class ShapeGraphRun : public AnalysisRun
{
public:
   static constexpr size_t linesPerTask = 16;

   explicit ShapeGraphRun(Communicator* comm) : AnalysisRun(comm) {}
};
