/*
 * Checks the numbered random streams, the Poisson inverse built for extreme means, and the
 * interval timer. The streams are shared by the whole process, so a typical test seeds one,
 * records its draws, seeds it again with the same value and compares a second way of drawing. The
 * timer tests replace the process-wide clock with one they set by hand and put the previous clock
 * back afterwards.
 */
#include "foundation/progresstimer.h"
#include "foundation/randomstreams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>
#include <vector>

namespace {

// Streams 1 to 10 are drawn from by nobody else, so tests that reseed them
// cannot disturb the code under test elsewhere in this binary.
constexpr int privateStream = 7;

const uint32_t firstDrawsOfStateOne[] = {1, 262346091, 250168200, 160431616, 19047937};

// Reports through the exit code, because it runs in a child process. It does not return: _Exit
// ends the process without running exit handlers or static destructors.
void exitZeroWhenStreamZeroStartsWithTheFixedSequence()
{
   for (uint32_t value : firstDrawsOfStateOne) {
      if (nextRandom(0) != value) {
         std::_Exit(1);
      }
   }
   std::_Exit(0);
}

TEST(RandomStreams, UnseededStreamZeroGivesTheFixedSequence)
{
   // Run in a fresh process: other tests of this binary draw from stream 0.
   GTEST_FLAG_SET(death_test_style, "threadsafe");
   // The "threadsafe" style starts the test binary anew for the child, so stream 0 has not been
   // drawn from there. A plain fork would inherit the parent's position in the stream.
   EXPECT_EXIT(exitZeroWhenStreamZeroStartsWithTheFixedSequence(), ::testing::ExitedWithCode(0),
               "");
}

TEST(RandomStreams, SeedSetsTheStateItselfSoSeedOneRepeatsTheStartOfStreamZero)
{
   seedRandom(1, privateStream);
   for (uint32_t value : firstDrawsOfStateOne) {
      EXPECT_EQ(nextRandom(privateStream), value);
   }
}

TEST(RandomStreams, DrawsStayBelowTwoToThe28)
{
   seedRandom(0xFFFFFFFFu, privateStream);
   for (int i = 0; i < 10000; i++) {
      // 0x0FFFFFFF is 2^28 - 1, while the seed has all 32 bits set.
      EXPECT_LE(nextRandom(privateStream), 0x0FFFFFFFu);
   }
}

TEST(RandomStreams, ReseedingRepeatsASequenceAndLeavesOtherStreamsAlone)
{
   seedRandom(12345, 8);
   seedRandom(999, 9);
   uint32_t firstOfNine = nextRandom(9);
   // Seeds stream 9 again so that its first draw is still pending. If the draws from stream 8
   // moved it, the last check would see a different value.
   seedRandom(999, 9);

   std::vector<uint32_t> first;
   for (int i = 0; i < 20; i++) {
      first.push_back(nextRandom(8));
   }
   seedRandom(12345, 8);
   for (int i = 0; i < 20; i++) {
      EXPECT_EQ(nextRandom(8), first[i]) << "draw " << i;
   }
   EXPECT_EQ(nextRandom(9), firstOfNine);
}

TEST(RandomStreams, StreamOutsideTheTableIsRefusedWithoutTouchingAnyStream)
{
   seedRandom(4242, privateStream);
   uint32_t expected = nextRandom(privateStream);
   seedRandom(4242, privateStream);
   // -1 and 11 lie just outside the streams 0 to 10. Draws there give 0 and seeds are ignored, and
   // the private stream must still stand at its first draw.
   for (int bad : {-1, 11, INT_MAX, INT_MIN}) {
      EXPECT_EQ(nextRandom(bad), 0u);
      seedRandom(7, bad);
   }
   EXPECT_EQ(nextRandom(privateStream), expected);
}

TEST(RandomStreams, ConcurrentDrawsLoseNoUpdate)
{
   constexpr int threads = 8;
   constexpr int perThread = 20000;
   seedRandom(2024, privateStream);
   std::vector<uint32_t> serial;
   for (int i = 0; i < threads * perThread; i++) {
      serial.push_back(nextRandom(privateStream));
   }
   // The draw after the first 160000, which shows where the state must stand once all threads are
   // done.
   const uint32_t drawAfterThem = nextRandom(privateStream);

   seedRandom(2024, privateStream);
   std::vector<std::vector<uint32_t>> drawn(threads);
   std::vector<std::thread> workers;
   for (int t = 0; t < threads; t++) {
      // Each thread appends to its own vector, and the outer vector already has its full size, so
      // the random stream is all the threads contend for. The index is captured by value because
      // the loop goes on changing it.
      workers.emplace_back([&drawn, t] {
         for (int i = 0; i < perThread; i++) {
            drawn[t].push_back(nextRandom(privateStream));
         }
      });
   }
   for (auto& w : workers) {
      w.join();
   }
   std::vector<uint32_t> together;
   for (auto& d : drawn) {
      together.insert(together.end(), d.begin(), d.end());
   }
   // Which thread gets which draw is not fixed, so the draws are compared as sorted collections. A
   // lost update would hand out one value twice and leave another out.
   std::sort(serial.begin(), serial.end());
   std::sort(together.begin(), together.end());
   EXPECT_EQ(together, serial);
   EXPECT_EQ(nextRandom(privateStream), drawAfterThem);
}

TEST(RandomStreams, AReservedBlockDrawsWhatNextRandomWouldHaveDrawnAndMovesTheStreamPastIt)
{
   // Block sizes around the powers of two that the skip composes.
   for (uint64_t count : {0ull, 1ull, 2ull, 3ull, 7ull, 64ull, 1000ull, 4097ull}) {
      seedRandom(0xC0FFEE, privateStream);
      std::vector<uint32_t> serial;
      for (uint64_t i = 0; i < count; i++) {
         serial.push_back(nextRandom(privateStream));
      }
      const uint32_t after = nextRandom(privateStream);

      seedRandom(0xC0FFEE, privateStream);
      RandomDraws block = reserveRandom(privateStream, count);
      // Drawn before the block is used, so reserving alone must move the stream. The block then
      // has to yield its values unaffected by this draw.
      EXPECT_EQ(nextRandom(privateStream), after) << count;
      for (uint64_t i = 0; i < count; i++) {
         ASSERT_EQ(block.next(), serial[i]) << "draw " << i << " of " << count;
      }
   }
}

TEST(RandomStreams, SkippingThroughABlockLandsOnTheDrawThatFollows)
{
   seedRandom(99, privateStream);
   std::vector<uint32_t> serial;
   for (int i = 0; i < 3000; i++) {
      serial.push_back(nextRandom(privateStream));
   }
   seedRandom(99, privateStream);
   const RandomDraws block = reserveRandom(privateStream, serial.size());
   for (uint64_t at : {0ull, 1ull, 5ull, 255ull, 256ull, 1023ull, 2999ull}) {
      // Skips count from the block's current position, so each one starts from a fresh copy.
      // Skipping n draws makes the next one serial[n]; 2999 is the last in the block.
      RandomDraws part = block;
      part.skip(at);
      EXPECT_EQ(part.next(), serial[at]) << at;
   }
   // Skips add up: 100 then 900 is 1000.
   RandomDraws twice = block;
   twice.skip(100);
   twice.skip(900);
   EXPECT_EQ(twice.next(), serial[1000]);
}

TEST(RandomStreams, ABlockOfAStreamOutsideTheTableDrawsZerosAndTouchesNoStream)
{
   seedRandom(4242, privateStream);
   const uint32_t expected = nextRandom(privateStream);
   seedRandom(4242, privateStream);
   for (int bad : {-1, 11}) {
      RandomDraws block = reserveRandom(bad, 10);
      block.skip(3);
      EXPECT_EQ(block.next(), 0u);
   }
   EXPECT_EQ(RandomDraws().next(), 0u);
   EXPECT_EQ(nextRandom(privateStream), expected);
}

TEST(PoissonInverse, GivesTheSmallestCountReachingP)
{
   // Expected counts were summed independently at 60 significant digits.
   struct Case
   {
      double p;
      double mean;
      int expected;
   };
   // The terms are summed until they reach p. For mean 1 the sums are about 0.368, 0.736 and
   // 0.920, so 0.5 is reached at count 1 and 0.9 at count 2. For large means the first term,
   // e^-mean, is too small for a double, so a plain sum would start from zero and stay there.
   const Case cases[] = {
       {0.5, 1.0, 1},
       {0.9, 1.0, 2},
       {0.3, 1.0, 0},       // at or below e^-1 ~ 0.368
       {0.0, 3.0, 0},
       {-0.5, 3.0, 0},
       {0.7, 0.0, 0},       // the first term is already 1
       {0.999, 0.0, 0},
       {0.5, 1000.0, 1000}, // e^-1000 underflows
       {0.5, 800.0, 800},
       {0.1, 750.0, 715},
       {0.5, 708.3, 708},   // e^-mean still a normal double
       {0.975, 730.0, 783}, // e^-mean subnormal
       {0.999999999, 2000.0, 2274},
   };
   for (const Case& c : cases) {
      EXPECT_EQ(poissonInverse(c.p, c.mean), c.expected) << "p " << c.p << " mean " << c.mean;
   }
}

TEST(PoissonInverse, PAtOrAboveOneCountsAsAlmostOne)
{
   for (double mean : {0.5, 2.0, 10.0, 900.0}) {
      int capped = poissonInverse(0.999999999, mean);
      // The sum approaches 1 without having to reach it, so p is capped to let the search end.
      EXPECT_EQ(poissonInverse(1.0, mean), capped) << mean;
      EXPECT_EQ(poissonInverse(7.5, mean), capped) << mean;
   }
}

TEST(PoissonInverse, EndsForExtremeMeans)
{
   const double huge = 1e6;
   int median = poissonInverse(0.5, huge);
   EXPECT_GE(median, 999990);
   EXPECT_LE(median, 1000010);
   // Counts too large for an int are clamped to INT_MAX, while NaN and negative means give 0.
   EXPECT_EQ(poissonInverse(0.5, 1e12), INT_MAX);
   EXPECT_EQ(poissonInverse(0.5, std::numeric_limits<double>::infinity()), INT_MAX);
   EXPECT_EQ(poissonInverse(0.5, std::nan("")), 0);
   EXPECT_EQ(poissonInverse(0.5, -5.0), 0);
   EXPECT_EQ(poissonInverse(std::nan(""), 4.0), 0);
}

long long fakeNow = 0;

long long fakeClock()
{
   return fakeNow;
}

// Puts the hand-set clock in place for each test and restores the earlier one, since the clock is
// shared by the whole process.
class ProgressTimerTest : public ::testing::Test
{
protected:
   void SetUp() override { previous = setProgressClock(&fakeClock); }
   void TearDown() override { setProgressClock(previous); }
   ProgressClock previous = nullptr;
};

TEST_F(ProgressTimerTest, FiresOnlyAfterMoreThanTheIntervalOrAWrap)
{
   struct Case
   {
      long long last;
      long long now;
      bool fires;
   };
   const Case cases[] = {
       {1000, 1500, false}, // exactly 500 ms is not more than 500
       {1000, 1501, true},
       {1000, 1000, false},
       {99900, 50, true},   // the 100-second cycle wrapped
       {2000, 1999, true},  // the clock went back
   };
   for (const Case& c : cases) {
      // Works on a copy because intervalElapsed changes its first argument, but only when it
      // fires. After a refusal the old time must remain, or frequent calls would keep postponing
      // the next firing.
      long long last = c.last;
      fakeNow = c.now;
      EXPECT_EQ(intervalElapsed(last, 500), c.fires) << c.last << " -> " << c.now;
      EXPECT_EQ(last, c.fires ? c.now : c.last);
   }
}

TEST_F(ProgressTimerTest, PrimingWithZeroLeavesLastAtNow)
{
   long long last = 0;
   fakeNow = 4321;
   // 4321 ms have passed, which is more than 0, so this fires and stores the time. The second call
   // sees a difference of 0, which is not more than 0.
   EXPECT_TRUE(intervalElapsed(last, 0));
   EXPECT_EQ(last, 4321);
   EXPECT_FALSE(intervalElapsed(last, 0));
   EXPECT_EQ(last, 4321);
}

TEST(ProgressTimer, WallClockStaysWithinTheCycle)
{
   // A null clock selects the built-in one, whose values run from 0 to 99999 ms.
   ProgressClock previous = setProgressClock(nullptr);
   for (int i = 0; i < 100; i++) {
      long long now = progressTimerValue();
      EXPECT_GE(now, 0);
      EXPECT_LT(now, 100000);
   }
   setProgressClock(previous);
}

} // namespace
