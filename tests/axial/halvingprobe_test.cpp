#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "axial/halvingprobe.h"

namespace {

// The halving search of a sorted vector of n entries for one whose equals
// lie at [first, last): the first position it probes among them.
int64_t probedByHalving(int64_t n, int64_t first, int64_t last)
{
   int64_t low = 0;
   int64_t high = n - 1;
   while (low <= high) {
      const int64_t middle = (low + high) / 2;
      if (middle >= first && middle < last) {
         return middle;
      }
      if (middle < first) {
         low = middle + 1;
      }
      else {
         high = middle - 1;
      }
   }
   return -1;
}

} // namespace

TEST(HalvingProbe, MeetsEveryRunWhereTheHalvingSearchDoes)
{
   // Both ways of working it out, checked on the same runs.
   const auto expectProbe = [](int64_t n, int64_t first, int64_t last) {
      const int64_t want = probedByHalving(n, first, last);
      const size_t un = static_cast<size_t>(n), uf = static_cast<size_t>(first), ul = static_cast<size_t>(last);
      ASSERT_EQ(static_cast<int64_t>(firstProbeInRun(un, uf, ul)), want)
          << "n " << n << ", run [" << first << ", " << last << ")";
      ASSERT_EQ(static_cast<int64_t>(firstProbeInRunNearEnds(un, uf, ul)), want)
          << "near the ends, n " << n << ", run [" << first << ", " << last << ")";
      if (first == 0) {
         ASSERT_EQ(static_cast<int64_t>(afterFirstProbeInLeadingRun(un, ul)), want + 1)
             << "leading run, n " << n << ", run [0, " << last << ")";
      }
   };
   // Every run of every vector up to 160 entries: runs at either end, in
   // the middle, of one entry and of all; and an empty run at the start,
   // a key below every other, which goes first.
   for (int64_t n = 1; n <= 160; n++) {
      ASSERT_EQ(afterFirstProbeInLeadingRun(static_cast<size_t>(n), 0), 0u) << "empty run, n " << n;
      for (int64_t first = 0; first < n; first++) {
         for (int64_t last = first + 1; last <= n; last++) {
            expectProbe(n, first, last);
            if (HasFatalFailure()) {
               return;
            }
         }
      }
   }
   // Long vectors, with runs short and long, and at the ends.
   std::mt19937_64 random(2024);
   for (int k = 0; k < 200000; k++) {
      const int64_t n = 1 + static_cast<int64_t>(random() % (k % 2 == 0 ? 5000 : (uint64_t{1} << 32)));
      const int64_t longest = k % 3 == 0 ? n : std::min<int64_t>(n, 40);
      const int64_t length = 1 + static_cast<int64_t>(random() % static_cast<uint64_t>(longest));
      int64_t first = static_cast<int64_t>(random() % static_cast<uint64_t>(n - length + 1));
      first = k % 5 == 0 ? 0 : k % 5 == 1 ? n - length : first;
      const int64_t last = first + length;
      expectProbe(n, first, last);
      if (HasFatalFailure()) {
         return;
      }
   }
}
