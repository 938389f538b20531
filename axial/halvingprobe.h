#pragma once

#include <cstddef>

// Where a halving search over the positions [0, n) of a sorted vector first
// probes inside [first, last), the run of entries equal to the one sought
// (those before first sort before it, those from last on after it). The
// search's queues put an entry just after that probe, as a sorted vector
// filled by halving does, and work the place out from the positions alone.
inline size_t firstProbeInRun(size_t n, size_t first, size_t last)
{
   size_t lo = 0;
   size_t hi = n - 1;
   while (true) {
      const size_t mid = lo + (hi - lo) / 2;
      // first <= mid < last, in one unsigned comparison.
      if (mid - first < last - first) {
         return mid;
      }
      // Which half comes next is chosen without a branch: it is as
      // likely one way as the other.
      const bool below = mid < first;
      lo = below ? mid + 1 : lo;
      hi = below ? hi : mid - 1;
   }
}
