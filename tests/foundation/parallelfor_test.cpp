#include "foundation/parallelfor.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/affinity.h"

namespace {

// Restores the machine's thread count when a test ends.
struct ThreadCountGuard
{
   ~ThreadCountGuard() { setParallelThreadCount(0); }
};

} // namespace

TEST(ParallelFor, DefaultsToTheUsableCpusAndCanBeSet)
{
   ThreadCountGuard guard;
   ScopedEnvironment variable("QV_THREADS", nullptr);
   cpu_set_t usable;
   CPU_ZERO(&usable);
   ASSERT_EQ(sched_getaffinity(0, sizeof usable, &usable), 0);
   const int cpus = CPU_COUNT(&usable);
   EXPECT_EQ(parallelThreadCount(), cpus);
   setParallelThreadCount(3);
   EXPECT_EQ(parallelThreadCount(), 3);
   setParallelThreadCount(-4);
   EXPECT_EQ(parallelThreadCount(), cpus);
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

// Blocks cover [0, n) once, each starting at a multiple of the block size,
// the last one cut short; a range within one block stays on the caller.
TEST(ParallelFor, BlocksCoverTheRangeOnceAndOneBlockStaysOnTheCaller)
{
   ThreadCountGuard guard;
   setParallelThreadCount(8);
   struct Case
   {
      size_t n, block;
   };
   const Case cases[] = {{0, 4}, {1, 4}, {4, 4}, {10, 3}, {12, 3}, {5, 1}, {7, 100}, {10000, 64}};
   for (const auto& c : cases) {
      std::vector<std::atomic<int>> hits(c.n);
      std::atomic<bool> misplaced{false};
      std::atomic<bool> offCaller{false};
      const std::thread::id caller = std::this_thread::get_id();
      parallelForBlocks(c.n, c.block, [&](size_t first, size_t last) {
         if (first % c.block != 0 || last <= first || last > c.n || (last - first != c.block && last != c.n)) {
            misplaced = true;
         }
         if (std::this_thread::get_id() != caller) {
            offCaller = true;
         }
         for (size_t i = first; i < last && i < c.n; i++) {
            hits[i]++;
         }
      });
      for (size_t i = 0; i < c.n; i++) {
         ASSERT_EQ(hits[i].load(), 1) << c.n << " in blocks of " << c.block << ", index " << i;
      }
      EXPECT_FALSE(misplaced) << c.n << " in blocks of " << c.block;
      if (c.n <= c.block) {
         EXPECT_FALSE(offCaller) << c.n << " in blocks of " << c.block;
      }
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

namespace {

// The workers that a default parallelFor over `indices` indices starts:
// each index waits (up to a deadline) until `expected` different workers
// have arrived, so that no thread can take every index before the others
// start.
std::set<int> workersOfADefaultRun(size_t indices, size_t expected)
{
   std::mutex mutex;
   std::condition_variable arrived;
   std::set<int> seen;
   const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
   parallelFor(0, indices, [&](size_t, int worker) {
      std::unique_lock<std::mutex> lock(mutex);
      seen.insert(worker);
      arrived.notify_all();
      arrived.wait_until(lock, deadline, [&] { return seen.size() >= expected; });
   });
   return seen;
}

} // namespace

TEST(ParallelFor, DefaultIsTheAffinityMaskCappedByQvThreads)
{
   ThreadCountGuard guard;
   ScopedAffinity three(3);
   if (!three.ok()) {
      GTEST_SKIP() << "fewer than 3 CPUs may be used here";
   }
   ScopedEnvironment variable("QV_THREADS", nullptr);
   EXPECT_EQ(parallelThreadCount(), 3);
   EXPECT_EQ(workersOfADefaultRun(12, 3), (std::set<int>{0, 1, 2}));

   struct Case
   {
      const char* value;
      int threads;
   };
   const Case cases[] = {
       {"2", 2}, {"1", 1}, {"3", 3}, {"8", 3}, {"0", 3}, {"-2", 3},
       {"", 3}, {"two", 3}, {"2x", 3}, {"99999999999999999999", 3},
   };
   for (const Case& c : cases) {
      variable.set(c.value);
      EXPECT_EQ(parallelThreadCount(), c.threads) << "QV_THREADS=" << c.value;
   }
   variable.set("2");
   EXPECT_EQ(workersOfADefaultRun(12, 2), (std::set<int>{0, 1}));
   // A count set by the program is its own choice, not capped.
   setParallelThreadCount(5);
   EXPECT_EQ(parallelThreadCount(), 5);
}

// The threads that help one call wait for the next; a call made while
// they help another, from a body or from another thread, gets threads of
// its own. Either way every call runs each of its indices once, with
// workers in range, and returns only when they are done.
TEST(ParallelFor, CallsInsideBodiesAndFromOtherThreadsRunAlongside)
{
   ThreadCountGuard guard;
   setParallelThreadCount(4);
   const size_t outer = 40;
   const size_t inner = 50;
   std::vector<std::atomic<int>> hits(outer * inner);
   std::atomic<bool> workerOutOfRange{false};
   const auto nested = [&] {
      parallelFor(0, outer, [&](size_t i, int) {
         parallelFor(0, inner, [&](size_t j, int worker) {
            hits[i * inner + j]++;
            if (worker < 0 || worker >= 4) {
               workerOutOfRange = true;
            }
         });
      });
   };
   std::vector<std::atomic<int>> others(1000);
   std::thread other([&] {
      for (int round = 0; round < 20; round++) {
         parallelFor(0, others.size(), [&](size_t i, int) { others[i]++; });
      }
   });
   nested();
   other.join();
   for (size_t k = 0; k < hits.size(); k++) {
      ASSERT_EQ(hits[k].load(), 1) << "index " << k;
   }
   for (size_t k = 0; k < others.size(); k++) {
      ASSERT_EQ(others[k].load(), 20) << "index " << k;
   }
   EXPECT_FALSE(workerOutOfRange);
   // Many short calls one after another, with counts that go up and down.
   for (int round = 0; round < 200; round++) {
      const int threads = 1 + round % 7;
      std::atomic<size_t> sum{0};
      parallelFor(0, 64, [&](size_t i, int worker) {
         sum += i;
         if (worker >= threads) {
            workerOutOfRange = true;
         }
      }, {}, threads);
      ASSERT_EQ(sum.load(), 64u * 63u / 2u) << "round " << round;
   }
   EXPECT_FALSE(workerOutOfRange);
}

// Helper threads kept from an earlier call run where the caller may run
// now, as threads started for this call would.
TEST(ParallelFor, WorkersRunOnTheCallersCpusAfterItsMaskNarrows)
{
   ThreadCountGuard guard;
   setParallelThreadCount(4);
   // Helpers started under the whole mask.
   parallelFor(0, 64, [](size_t, int) {});
   ScopedAffinity two(2);
   if (!two.ok()) {
      GTEST_SKIP() << "fewer than 2 CPUs may be used here";
   }
   cpu_set_t allowed;
   CPU_ZERO(&allowed);
   ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
   std::atomic<bool> outside{false};
   parallelFor(0, 400, [&](size_t, int) {
      cpu_set_t mine;
      CPU_ZERO(&mine);
      if (sched_getaffinity(0, sizeof mine, &mine) != 0 || !CPU_EQUAL(&mine, &allowed)) {
         outside = true;
      }
   });
   EXPECT_FALSE(outside);
}
