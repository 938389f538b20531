#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "vga/phaseteam.h"

TEST(PhaseTeam, EveryPieceGoesToOneWorkerAndWritesBeforeASyncAreSeenAfterIt)
{
   for (int threads : {1, 3, 8}) {
      SCOPED_TRACE(threads);
      PhaseTeam team(threads);
      constexpr int STEPS = 300;
      std::vector<std::atomic<int>> taken(64);
      std::vector<int> written(static_cast<size_t>(threads), -1);
      std::atomic<int> wrongReads{0};
      std::thread::id caller = std::this_thread::get_id();
      std::atomic<bool> workerZeroElsewhere{false};
      team.run([&](int worker) {
         if (worker == 0 && std::this_thread::get_id() != caller) {
            workerZeroElsewhere = true;
         }
         for (int step = 0; step < STEPS; step++) {
            // Steps of fewer pieces than workers, and of many more.
            const size_t pieces = static_cast<size_t>(step % 64);
            team.share(worker, pieces, [&](size_t i) { taken[i].fetch_add(1); });
            written[static_cast<size_t>(worker)] = step;
            team.sync();
            for (int w = 0; w < team.size(); w++) {
               if (written[static_cast<size_t>(w)] != step) {
                  wrongReads++;
               }
            }
            team.sync();
         }
      });
      EXPECT_EQ(team.size(), threads);
      EXPECT_FALSE(workerZeroElsewhere);
      EXPECT_EQ(wrongReads.load(), 0);
      for (size_t i = 0; i < taken.size(); i++) {
         int expected = 0;
         for (int step = 0; step < STEPS; step++) {
            expected += static_cast<size_t>(step % 64) > i ? 1 : 0;
         }
         EXPECT_EQ(taken[i].load(), expected) << "piece " << i;
      }
   }
}

TEST(PhaseTeam, AFailingWorkerEndsTheRunAndItsExceptionReachesTheCaller)
{
   // On the calling thread, on another, and in the middle of a long step
   // that the others are still working through.
   for (int failing : {0, 2}) {
      SCOPED_TRACE(failing);
      PhaseTeam team(4);
      // The step in which the failing worker threw, and the last step that
      // any worker got past.
      std::atomic<int> failedIn{-1};
      std::atomic<int> passed{-1};
      auto fail = [&](int step) {
         failedIn = step;
         throw std::runtime_error("failed");
      };
      EXPECT_THROW(team.run([&](int worker) {
         for (int step = 0; step < 1000; step++) {
            team.share(worker, 1000, [&](size_t i) {
               if (worker == failing && step >= 10 && i > 100) {
                  fail(step);
               }
            });
            // A worker that the others left no piece of a step still fails.
            if (worker == failing && step >= 10) {
               fail(step);
            }
            int p = passed.load();
            while (p < step && !passed.compare_exchange_weak(p, step)) {
            }
         }
      }),
                   std::runtime_error);
      ASSERT_GE(failedIn.load(), 10);
      EXPECT_LE(passed.load(), failedIn.load());
      // The team can run again after a failure.
      std::atomic<int> ran{0};
      team.run([&](int worker) {
         team.share(worker, 10, [&](size_t) { ran++; });
      });
      EXPECT_EQ(ran.load(), 10);
   }
}

TEST(PhaseTeam, TheCallersPollRunsWhileItWaitsAndMayEndTheRun)
{
   PhaseTeam team(3);
   std::atomic<int> polls{0};
   std::atomic<bool> release{false};
   EXPECT_THROW(team.run(
                    [&](int worker) {
                       // The others are held until the calling thread has
                       // polled at the sync: only its poll can end the run.
                       while (worker != 0 && !release.load()) {
                          std::this_thread::yield();
                       }
                       team.sync();
                       ADD_FAILURE() << "worker " << worker << " got past the sync";
                    },
                    [&] {
                       polls++;
                       release = true;
                       throw std::runtime_error("cancelled");
                    }),
                std::runtime_error);
   EXPECT_EQ(polls.load(), 1);
}
