#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/parallelfor.h"
#include "maps/analysisrun.h"
#include "maps/connector.h"

class ShapeGraph;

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

// Works through the origins [0, count) in windows of a fixed number of
// origins: work(origin, scratch) runs for every origin of the window on the
// run's threads, each worker with its own scratch from makeScratch() (a
// unique_ptr); then merge(origin) runs on the calling thread for every
// origin of the window in origin order. What the origins add into shared
// totals is thus added in the same order whatever the threads, while only
// a window's worth of per-origin parts is held at once. Progress and
// cancellation are polled through the run.
template <class Scratch, class MakeScratch, class Work, class Merge>
void forEachOriginInOrder(AnalysisRun& run, size_t count, size_t window, MakeScratch&& makeScratch,
                          Work&& work, Merge&& merge)
{
   std::vector<std::unique_ptr<Scratch>> scratch(static_cast<size_t>(run.threads()));
   for (size_t first = 0; first < count; first += window) {
      const size_t last = std::min(count, first + window);
      parallelFor(
          first, last,
          [&](size_t origin, int worker) {
             std::unique_ptr<Scratch>& mine = scratch[static_cast<size_t>(worker)];
             if (!mine) {
                mine = makeScratch();
             }
             work(origin, *mine);
          },
          [&](size_t done) { run.poll(first + done); }, run.threads());
      for (size_t origin = first; origin < last; origin++) {
         merge(origin);
      }
   }
}
