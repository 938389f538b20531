/*
 * Exercises the two halves of an analysis: AnalysisRun, which splits origins into tasks for worker
 * threads and reports progress, and OriginResults, which holds one record per origin until it is
 * written to an AttributeTable. Results are used in a fixed order: insert the columns, add the
 * origins, prepare, fill the records, then write them all or only the finished ones. The progress
 * clock and the thread count outlive a single run, so tests set them through ScopedRunSetting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "foundation/parallelfor.h"
#include "foundation/progresstimer.h"
#include "maps/analysisrun.h"
#include "maps/attributetable.h"
#include "tests/support/affinity.h"

namespace {

struct Posted
{
   int message;
   int value;
};

// Keeps the messages in the order they are posted. The list has no lock, and the tests that use it
// run with one thread.
class RecordingCommunicator : public Communicator
{
public:
   std::vector<Posted> posted;
   void postMessage(int message, int value) override { posted.push_back({message, value}); }
};

// A clock that jumps a second at every reading, so that every poll reports.
long long leapingClock()
{
   // The time is kept between tests and wraps around, so a reading of 99000 is followed by 0.
   static long long t = 0;
   t = (t + 1000) % 100000;
   return t;
}

// Installs a clock and a thread count for one test and puts both back.
class ScopedRunSetting
{
public:
   // setProgressClock returns the clock it replaces, which is kept for the destructor.
   ScopedRunSetting(ProgressClock clock, int threads) : m_old(setProgressClock(clock))
   {
      setParallelThreadCount(threads);
   }
   ~ScopedRunSetting()
   {
      setProgressClock(m_old);
      // Zero goes back to the automatic count; a count set before this object is not remembered.
      setParallelThreadCount(0);
   }
   // A copy would put the old clock back a second time, perhaps in the middle of another test.
   ScopedRunSetting(const ScopedRunSetting&) = delete;
   ScopedRunSetting& operator=(const ScopedRunSetting&) = delete;

private:
   ProgressClock m_old;
};

AttributeTable tableWithRows(int rows)
{
   AttributeTable table;
   for (int key = 0; key < rows; key++) {
      // Keys are 0, 10, 20 and so on, so a mix-up of row key and row index shows from the second
      // row on.
      table.insertRow(key * 10);
   }
   return table;
}

struct Scratch
{
   std::atomic<bool> busy{false};
};

} // namespace

TEST(AnalysisRun, ColumnsAreFoundByNameAfterEveryInsertion)
{
   AttributeTable table = tableWithRows(2);
   table.insertColumn(pstring("Middle"));
   // This value must be gone at the end of the test, which shows that a reused column is emptied.
   table.setValue(0, table.getColumnIndex(pstring("Middle")), 5.0f);
   OriginResults<4> results;
   // "Zed" is inserted first and then moved by "Alpha"; "Middle" is reused
   // and emptied; "Skipped" is not wanted.
   results.insertColumns(table, {pstring("Zed"), pstring("Alpha"), pstring("Middle"), pstring("Skipped")},
                         {true, true, true, false});
   EXPECT_EQ(table.getColumnCount(), 3);
   const char* expected[] = {"Zed", "Alpha", "Middle"};
   // Indexes are checked through the column names, since an index noted when "Zed" was inserted
   // would be wrong once "Alpha" had moved it.
   for (size_t c = 0; c < 3; c++) {
      ASSERT_NE(results.column(c), -1) << c;
      EXPECT_EQ(table.getColumnName(results.column(c)), pstring(expected[c])) << c;
   }
   EXPECT_EQ(results.column(3), -1);
   EXPECT_EQ(table.getColumnIndex(pstring("Skipped")), -1);
   EXPECT_EQ(table.getValue(0, results.column(2)), -1.0f);
}

TEST(AnalysisRun, RecordsAreWrittenInOriginOrderLeavingUnwrittenValuesAlone)
{
   AttributeTable table = tableWithRows(3);
   OriginResults<3> results;
   results.insertColumns(table, {pstring("A"), pstring("B"), pstring("C")}, {true, true, false});
   // The record for row 1 leaves B unset, so this 9 has to survive the writing.
   table.setValue(1, results.column(1), 9.0f);
   // Origins listed in another order than the rows.
   results.addOrigin(2);
   // Record i belongs to the i-th origin added, so records 0, 1 and 2 go to rows 2, 0 and 1.
   results.addOrigin(0);
   results.addOrigin(1);
   results.prepare();
   results[0] = {1.5, 2.5, 3.5};
   results[1] = {4.0, OriginResults<3>::notWritten(), 6.0};
   // The other two values of this record stay as prepare() left them, which must count as not
   // written.
   results[2][0] = 7.0;
   results.writeAll(table);

   struct Case
   {
      int row;
      float a;
      float b;
   };
   // Row 2 takes 1.5 and 2.5 from record 0. Row 0 takes 4 and keeps the empty -1 in B, and row 1
   // takes 7 and keeps its 9. The third values have no column and are dropped.
   const Case cases[] = {{2, 1.5f, 2.5f}, {0, 4.0f, -1.0f}, {1, 7.0f, 9.0f}};
   for (const Case& c : cases) {
      EXPECT_EQ(table.getValue(c.row, results.column(0)), c.a) << c.row;
      EXPECT_EQ(table.getValue(c.row, results.column(1)), c.b) << c.row;
   }
   EXPECT_EQ(table.getColumnCount(), 2);
}

TEST(AnalysisRun, AfterACancelOnlyTheFinishedPrefixIsWritten)
{
   AttributeTable table = tableWithRows(4);
   OriginResults<1> results;
   results.insertColumns(table, {pstring("M")}, {true});
   for (int row = 0; row < 4; row++) {
      results.addOrigin(row);
   }
   results.prepare();
   // Origin 2 never finishes, so the finished prefix is origins 0 and 1. Origin 3 did finish, but
   // it lies behind the gap and its 4 is not written.
   for (size_t i : {0u, 1u, 3u}) {
      results[i][0] = static_cast<double>(i + 1);
      // An origin is marked as finished only after its value is in place.
      results.finish(i);
   }
   results.writeFinished(table);
   const float expected[] = {1.0f, 2.0f, -1.0f, -1.0f};
   for (int row = 0; row < 4; row++) {
      EXPECT_EQ(table.getValue(row, results.column(0)), expected[row]) << row;
   }
}

TEST(AnalysisRun, EveryOriginRunsOnceOnItsWorkersOwnScratch)
{
   for (int threads : {1, 4}) {
      ScopedRunSetting setting(nullptr, threads);
      AnalysisRun run(nullptr);
      EXPECT_EQ(run.threads(), threads);
      const size_t origins = 1000, perTask = 7;
      // Tasks on different threads count here, so the counters are atomic. The vector gets its
      // full size at once because atomics cannot be copied or moved.
      std::vector<std::atomic<int>> visits(origins);
      std::atomic<int> made{0};
      std::mutex lock;
      std::vector<std::pair<size_t, size_t>> ranges;
      run.forEachTask<Scratch>(
          origins, perTask,
          [&] {
             made++;
             return std::make_unique<Scratch>();
          },
          [&](size_t first, size_t last, Scratch& scratch) {
             // Each worker's scratch is its own: no other task runs on it now.
             EXPECT_FALSE(scratch.busy.exchange(true));
             // The exchange above returns the old flag, so true would mean that another task was
             // still using this scratch.
             for (size_t i = first; i < last; i++) {
                visits[i]++;
             }
             scratch.busy = false;
             // The vector of ranges is shared by all workers and needs the lock.
             std::lock_guard<std::mutex> hold(lock);
             ranges.emplace_back(first, last);
          });
      for (size_t i = 0; i < origins; i++) {
         EXPECT_EQ(visits[i].load(), 1) << i << " with " << threads;
      }
      // A worker that gets no task may make no scratch, so only the bounds are certain.
      EXPECT_LE(made.load(), threads);
      EXPECT_GE(made.load(), 1);
      // For 1000 origins in sevens this is 1006 / 7 = 143 tasks: 142 full ones up to origin 994
      // and a last one of six.
      EXPECT_EQ(ranges.size(), (origins + perTask - 1) / perTask);
      for (const auto& r : ranges) {
         // Tasks finish in any order, so each range is checked by itself and not against its
         // neighbour.
         EXPECT_EQ(r.first % perTask, 0u);
         EXPECT_EQ(r.second, std::min(origins, r.first + perTask));
      }
   }
}

TEST(AnalysisRun, UnderAThreeCpuMaskAnAnalysisRunsOnThreeWorkers)
{
   // As under `taskset -c 0-2` on a larger machine: the run makes one
   // worker per CPU it may use, not one per core the machine has.
   ScopedAffinity three(3);
   if (!three.ok()) {
      GTEST_SKIP() << "fewer than 3 CPUs may be used here";
   }
   // The variable is cleared for this test, so that a value set by the user cannot decide the
   // thread count.
   ScopedEnvironment variable("QV_THREADS", nullptr);
   ScopedRunSetting setting(nullptr, 0);
   AnalysisRun run(nullptr);
   EXPECT_EQ(run.threads(), 3);
   // Each task waits (up to a deadline) until three workers have made
   // their scratch, so that no worker can take every task alone.
   std::mutex mutex;
   std::condition_variable arrived;
   int made = 0;
   // One instant is shared by all tasks, so a run with too few workers waits about ten seconds in
   // all and then fails the check below, instead of hanging.
   const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
   run.forEachTask<Scratch>(
       60, 1,
       [&] {
          // The factory runs on several workers, and the mutex guards the count that waiting tasks
          // test.
          std::lock_guard<std::mutex> hold(mutex);
          made++;
          arrived.notify_all();
          return std::make_unique<Scratch>();
       },
       [&](size_t, size_t, Scratch&) {
          std::unique_lock<std::mutex> hold(mutex);
          arrived.wait_until(hold, deadline, [&] { return made >= 3; });
       });
   EXPECT_EQ(made, 3);
}

TEST(AnalysisRun, ProgressPostsTheRecordsThenTheOriginsDoneAndNoMore)
{
   ScopedRunSetting setting(leapingClock, 1);
   RecordingCommunicator comm;
   AnalysisRun run(&comm);
   run.begin(7);
   // Ten origins in fours make tasks of 4, 4 and 2.
   run.forEachTask<Scratch>(
       10, 4, [] { return std::make_unique<Scratch>(); }, [](size_t, size_t, Scratch&) {});
   ASSERT_FALSE(comm.posted.empty());
   EXPECT_EQ(comm.posted[0].message, Communicator::NUM_RECORDS);
   // The 7 is what begin() was given; it need not match the number of origins.
   EXPECT_EQ(comm.posted[0].value, 7);
   int last = 0;
   // The counts may repeat but never fall, and the last one must reach exactly ten.
   for (size_t i = 1; i < comm.posted.size(); i++) {
      EXPECT_EQ(comm.posted[i].message, Communicator::CURRENT_RECORD);
      EXPECT_GE(comm.posted[i].value, last);
      EXPECT_LE(comm.posted[i].value, 10);
      last = comm.posted[i].value;
   }
   EXPECT_EQ(last, 10);
}

TEST(AnalysisRun, WhateverStopsTheWorkIsReportedToTheAnalysisFirst)
{
   ScopedRunSetting setting(leapingClock, 1);
   // A cancelled communicator stops the run at the first poll.
   {
      RecordingCommunicator comm;
      comm.cancel();
      AnalysisRun run(&comm);
      int calls = 0;
      // Stays -1 if the callback is not called; otherwise 1 stands for a cancel and 0 for any
      // other cause.
      int abandonedAs = -1;
      EXPECT_THROW(AnalysisRun::guard(
                       64,
                       [&] {
                          run.forEachTask<Scratch>(
                              5, 1, [] { return std::make_unique<Scratch>(); },
                              [&](size_t, size_t, Scratch&) { calls++; });
                       },
                       [&](bool cancelled) { abandonedAs = cancelled ? 1 : 0; }),
                   Communicator::CancelledException);
      EXPECT_EQ(abandonedAs, 1);
      // How many tasks run before the poll notices the cancel is left open; it just must not be
      // all of them.
      EXPECT_LT(calls, 5);
   }
   // Exhausted memory becomes pexception 1 with the analysis's estimate.
   {
      int abandonedAs = -1;
      try {
         // The first argument of guard is the size that the translated exception carries.
         AnalysisRun::guard(
             4096, [] { throw std::bad_alloc(); }, [&](bool cancelled) { abandonedAs = cancelled ? 1 : 0; });
         ADD_FAILURE() << "nothing thrown";
      }
      catch (const pexception& e) {
         EXPECT_EQ(e.error_code(), pexception::MEMORY_ALLOCATION);
         EXPECT_EQ(e.size(), 4096u);
      }
      EXPECT_EQ(abandonedAs, 0);
   }
   // Anything else goes on as it was thrown.
   {
      // The callback still runs, with false, before the exception goes on to the caller.
      int abandonedAs = -1;
      EXPECT_THROW(AnalysisRun::guard(
                       1, [] { throw pexception(pexception::STREAM_READ); },
                       [&](bool cancelled) { abandonedAs = cancelled ? 1 : 0; }),
                   pexception);
      EXPECT_EQ(abandonedAs, 0);
   }
   // Work that finishes abandons nothing.
   {
      bool abandoned = false;
      AnalysisRun::guard(
          1, [] {}, [&](bool) { abandoned = true; });
      EXPECT_FALSE(abandoned);
   }
}
