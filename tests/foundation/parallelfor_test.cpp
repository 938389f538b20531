#include "foundation/parallelfor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Restores the machine's thread count when a test ends.
struct ThreadCountGuard
{
   ~ThreadCountGuard() { setParallelThreadCount(0); }
};

} // namespace

TEST(ParallelFor, DefaultsToTheMachineCoresAndCanBeSet)
{
   ThreadCountGuard guard;
   unsigned cores = std::thread::hardware_concurrency();
   EXPECT_EQ(parallelThreadCount(), cores == 0 ? 1 : static_cast<int>(cores));
   setParallelThreadCount(3);
   EXPECT_EQ(parallelThreadCount(), 3);
   setParallelThreadCount(-4);
   EXPECT_EQ(parallelThreadCount(), cores == 0 ? 1 : static_cast<int>(cores));
}

TEST(ParallelFor, RunsEveryIndexOnceWithWorkersInRange)
{
   ThreadCountGuard guard;
   struct Case
   {
      int threads;
      size_t begin, end;
   };
   const Case cases[] = {{1, 0, 100}, {4, 0, 1000}, {8, 5, 6}, {8, 10, 10}, {16, 3, 2000}, {3, 0, 2}};
   for (const auto& c : cases) {
      setParallelThreadCount(c.threads);
      std::vector<std::atomic<int>> hits(c.end + 1);
      std::atomic<bool> workerOutOfRange{false};
      parallelFor(c.begin, c.end, [&](size_t i, int worker) {
         hits[i]++;
         if (worker < 0 || worker >= c.threads) {
            workerOutOfRange = true;
         }
      });
      for (size_t i = 0; i <= c.end; i++) {
         int expected = (i >= c.begin && i < c.end) ? 1 : 0;
         EXPECT_EQ(hits[i].load(), expected) << c.threads << " threads, index " << i;
      }
      EXPECT_FALSE(workerOutOfRange) << c.threads << " threads";
   }
}

TEST(ParallelFor, PollRunsOnTheCallingThreadAndSeesProgress)
{
   ThreadCountGuard guard;
   for (int threads : {1, 6}) {
      setParallelThreadCount(threads);
      const std::thread::id caller = std::this_thread::get_id();
      bool otherThreadPolled = false;
      size_t lastDone = 0;
      bool doneWentBack = false;
      parallelFor(0, 500, [](size_t, int) {}, [&](size_t done) {
         if (std::this_thread::get_id() != caller) {
            otherThreadPolled = true;
         }
         if (done < lastDone || done > 500) {
            doneWentBack = true;
         }
         lastDone = done;
      });
      EXPECT_FALSE(otherThreadPolled);
      EXPECT_FALSE(doneWentBack);
   }
}

TEST(ParallelFor, PollRunsEvenWhenOtherThreadsTookEveryIndex)
{
   ThreadCountGuard guard;
   setParallelThreadCount(8);
   for (int round = 0; round < 20; round++) {
      size_t polls = 0;
      size_t lastDone = 0;
      parallelFor(0, 3, [](size_t, int) {}, [&](size_t done) {
         polls++;
         lastDone = done;
      });
      EXPECT_GE(polls, 1u);
      EXPECT_EQ(lastDone, 3u);
   }
}

TEST(ParallelFor, ExceptionFromBodyOrPollStopsTheRunAndReachesTheCaller)
{
   ThreadCountGuard guard;
   for (int threads : {1, 4}) {
      setParallelThreadCount(threads);
      // Every index from 10 on fails, so each thread stops at the first one
      // it takes whatever the scheduling: at most 10 + threads bodies run.
      std::atomic<int> ran{0};
      EXPECT_THROW(parallelFor(0, 100000, [&](size_t i, int) {
                      ran++;
                      if (i >= 10) {
                         throw std::runtime_error("body failed");
                      }
                   }),
                   std::runtime_error);
      EXPECT_LE(ran.load(), 10 + threads) << threads << " threads";

      struct Cancelled
      {
      };
      std::atomic<int> ranAfterPoll{0};
      EXPECT_THROW(parallelFor(0, 100000, [&](size_t, int) { ranAfterPoll++; },
                               [](size_t) { throw Cancelled(); }),
                   Cancelled);
      // Other threads may finish the range before the calling thread's
      // first poll, so only one thread's count is certain.
      if (threads == 1) {
         EXPECT_EQ(ranAfterPoll.load(), 1);
      }
   }
}
