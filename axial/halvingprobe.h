#pragma once

#include <cstddef>
#include <cstdint>

// Where a halving search over the positions [lo, hi] of a sorted vector,
// lo <= hi, first probes inside [first, last), the run of entries equal to
// the one sought (those before first sort before it, those from last on
// after it), when the run lies within [lo, hi].
inline size_t firstProbeInRunWithin(size_t lo, size_t hi, size_t first, size_t last)
{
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

// Where a halving search over the positions [0, n) of a sorted vector first
// probes inside [first, last), the run of entries equal to the one sought
// (those before first sort before it, those from last on after it). The
// search's queues put an entry just after that probe, as a sorted vector
// filled by halving does, and work the place out from the positions alone.
inline size_t firstProbeInRun(size_t n, size_t first, size_t last)
{
   return firstProbeInRunWithin(0, n - 1, first, last);
}

namespace halving_detail {

// The number of bits up to the highest set bit of x, but 1 for 0: without
// a branch, and one more step of shiftToAtMost makes up for it.
inline unsigned bitWidth(uint64_t x)
{
   return 64u - static_cast<unsigned>(__builtin_clzll(x | 1u));
}

// The least j >= 1 with (x >> j) <= limit: the bits x has beyond those of
// limit, or one more.
inline unsigned shiftToAtMost(uint64_t x, uint64_t limit)
{
   const unsigned w = bitWidth(x);
   const unsigned l = bitWidth(limit);
   unsigned j = w > l ? w - l : 1u;
   j += (x >> j) > limit ? 1u : 0u;
   return j;
}

} // namespace halving_detail

// firstProbeInRun for a queue whose runs of equal entries mostly lie at
// either end of it, as the angular search's do. Counted from 1 past the
// start, with open bounds (a, b), the search's probes are (a + b) / 2,
// rounded down: from (0, n + 1) on, the probes that keep going down are
// n' / 2^j and those that keep going up n' minus n' / 2^j rounded up
// (n' = n + 1). So the first probe past the run's start going up, or before
// its end going down, is found at once; runs at either end are met there,
// and the others are searched on from that probe (which costs a little
// more than the plain search where few runs lie at the ends). Working out
// both ways without a branch costs more than the branches mispredict.
inline size_t firstProbeInRunNearEnds(size_t n, size_t first, size_t last)
{
   using halving_detail::shiftToAtMost;
   const uint64_t total = static_cast<uint64_t>(n) + 1;
   const uint64_t from = static_cast<uint64_t>(first) + 1;
   const uint64_t to = static_cast<uint64_t>(last);
   const uint64_t mid = total / 2;
   if (mid - from <= to - from) {
      return static_cast<size_t>(mid - 1);
   }
   if (mid < from) {
      // Up: the first probe n' - ceil(n' / 2^j) at or past the start.
      const unsigned j = shiftToAtMost(total - 1, total - from - 1);
      const uint64_t probe = total - ((total - 1) >> j) - 1;
      if (probe <= to) {
         return static_cast<size_t>(probe - 1);
      }
      // Past the end: on down from there, within the probe before it.
      const uint64_t before = total - ((total - 1) >> (j - 1)) - 1;
      return firstProbeInRunWithin(static_cast<size_t>(before), static_cast<size_t>(probe - 2), first, last);
   }
   // Down: the first probe n' / 2^j at or before the end.
   const unsigned j = shiftToAtMost(total, to);
   const uint64_t probe = total >> j;
   if (probe >= from) {
      return static_cast<size_t>(probe - 1);
   }
   // Before the start: on up from there, within the probe before it.
   const uint64_t before = total >> (j - 1);
   return firstProbeInRunWithin(static_cast<size_t>(probe), static_cast<size_t>(before - 2), first, last);
}

// One past firstProbeInRun(n, 0, last), where an entry of the run goes in,
// for a run at the start of the vector: the search keeps going down, so the
// probe is n' / 2^j - 1 for the least j that brings it into the run
// (n' = n + 1). For an empty run, 0: a key below every other goes first.
inline size_t afterFirstProbeInLeadingRun(size_t n, size_t last)
{
   const uint64_t total = static_cast<uint64_t>(n) + 1;
   return static_cast<size_t>(total >> halving_detail::shiftToAtMost(total, static_cast<uint64_t>(last)));
}
