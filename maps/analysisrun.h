#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "foundation/communicator.h"
#include "foundation/parallelfor.h"
#include "foundation/pexception.h"
#include "foundation/progresspoll.h"
#include "foundation/progresstimer.h"
#include "foundation/pstring.h"
#include "maps/attributetable.h"

// What an analysis of many origins finds: a record of N values per origin,
// written to N columns of the map's table. A value that is not a number is
// not written, nor is a value of a column that was not inserted, so a
// record can leave any of its columns as they were.
template <size_t N>
class OriginResults
{
public:
   using Values = std::array<double, N>;

   static double notWritten() { return std::numeric_limits<double>::quiet_NaN(); }

   // Inserts the wanted columns in the order given, in one call that grows
   // every row once (a name already there is emptied and reused), then
   // finds every one: an insertion moves the columns after it.
   void insertColumns(AttributeTable& table, const std::array<pstring, N>& names, const std::array<bool, N>& wanted)
   {
      std::vector<pstring> inserted;
      for (size_t c = 0; c < N; c++) {
         if (wanted[c]) {
            inserted.push_back(names[c]);
         }
      }
      table.insertColumns(inserted);
      findColumns(table, names, wanted);
   }
   // Finds the wanted columns, made already by the caller together with
   // others of its own.
   void findColumns(AttributeTable& table, const std::array<pstring, N>& names, const std::array<bool, N>& wanted)
   {
      for (size_t c = 0; c < N; c++) {
         m_columns[c] = wanted[c] ? table.getColumnIndex(names[c]) : -1;
      }
   }
   // The column index of value c; -1 when it is not written.
   int column(size_t c) const { return m_columns[c]; }

   // The origins, by their rows, in the order in which they are written.
   void addOrigin(int row) { m_rows.push_back(row); }
   size_t size() const { return m_rows.size(); }

   // Makes every origin's record, no value written and none finished. A
   // large run's records are fresh memory, which is filled by blocks on the
   // threads: taking its pages in on this thread alone held the others up.
   void prepare()
   {
      const size_t n = m_rows.size();
      m_values.reset(new Values[n]);
      m_finished.reset(new uint8_t[n]);
      m_count = n;
      Values none;
      none.fill(notWritten());
      parallelForBlocks(n, rowsPerParallelBlock, [&](size_t first, size_t end) {
         std::fill(m_values.get() + first, m_values.get() + end, none);
         std::fill(m_finished.get() + first, m_finished.get() + end, uint8_t{0});
      });
   }
   Values& operator[](size_t origin) { return m_values[origin]; }
   const Values& operator[](size_t origin) const { return m_values[origin]; }
   void finish(size_t origin) { m_finished[origin] = 1; }

   // Writes the records of the first count origins in origin order, so that
   // the columns' statistics add up the same way whatever the threads; those
   // before `first` were written by an earlier call.
   void write(AttributeTable& table, size_t count, size_t first = 0) const
   {
      for (size_t i = first; i < count; i++) {
         for (size_t c = 0; c < N; c++) {
            if (m_columns[c] != -1 && !std::isnan(m_values[i][c])) {
               table.setValue(m_rows[i], m_columns[c], static_cast<float>(m_values[i][c]));
            }
         }
      }
   }
   void writeAll(AttributeTable& table, size_t first = 0) const { write(table, m_rows.size(), first); }
   // After a cancellation: the origins before the first unfinished one keep
   // their values, so that what was written does not depend on the threads.
   void writeFinished(AttributeTable& table, size_t first = 0) const
   {
      size_t prefix = first;
      while (prefix < m_count && m_finished[prefix]) {
         prefix++;
      }
      write(table, prefix, first);
   }

private:
   std::array<int, N> m_columns{};
   std::vector<int> m_rows;
   // The records of the m_count origins prepared.
   std::unique_ptr<Values[]> m_values;
   std::unique_ptr<uint8_t[]> m_finished;
   size_t m_count = 0;
};

// The frame in which an analysis works through its origins: the progress of
// the step, the work of every origin on every thread with its own scratch,
// cancellation at the polls, and exhausted memory reported as pexception 1.
// The work of an origin reads only shared read-only data and writes only
// its own record (or cell), so the results are the same for any number of
// threads; the records are written afterwards on the calling thread.
class AnalysisRun
{
public:
   explicit AnalysisRun(Communicator* comm)
       : m_comm(comm), m_threads(parallelThreadCount()), m_caller(std::this_thread::get_id())
   {
   }

   // The threads of the run, for sizing what is made per worker.
   int threads() const { return m_threads; }

   // The step's main loop begins: the progress clock starts and, with a
   // communicator, the step's number of records is posted.
   void begin(int records)
   {
      intervalElapsed(m_lastPoll, 0);
      if (m_comm != nullptr) {
         m_comm->postMessage(Communicator::NUM_RECORDS, records);
      }
   }

   // Splits the origins [0, origins) into tasks of perTask origins and
   // calls body(first, last, scratch) for each on the run's threads, with
   // the worker's own scratch, made by makeScratch() (a unique_ptr) before
   // its first task. Progress is polled on the calling thread with the
   // origins of the finished tasks; a cancelled communicator throws
   // Communicator::CancelledException from here once every thread stopped.
   template <class Scratch, class MakeScratch, class Body>
   void forEachTask(size_t origins, size_t perTask, MakeScratch&& makeScratch, Body&& body)
   {
      std::vector<std::unique_ptr<Scratch>> scratch(static_cast<size_t>(m_threads));
      const size_t tasks = (origins + perTask - 1) / perTask;
      m_perTask = perTask;
      m_origins = origins;
      m_tasksDone.store(0);
      parallelFor(
          0, tasks,
          [&](size_t task, int worker) {
             std::unique_ptr<Scratch>& mine = scratch[static_cast<size_t>(worker)];
             if (!mine) {
                mine = makeScratch();
             }
             const size_t first = task * perTask;
             body(first, std::min(origins, first + perTask), *mine);
             m_tasksDone.fetch_add(1, std::memory_order_relaxed);
          },
          [&](size_t done) { pollTasks(done); }, m_threads);
   }

   // Called often from inside a long task (every few microseconds of work
   // is plenty): on the calling thread it polls as between tasks, now and
   // then; on the others it stops the task, by throwing
   // Communicator::CancelledException, once the calling thread has seen a
   // cancellation. So a run ends within a poll's interval of Cancel,
   // however long its tasks.
   void keepGoing()
   {
      if (std::this_thread::get_id() != m_caller) {
         if (m_stopping.load(std::memory_order_relaxed)) {
            throw Communicator::CancelledException();
         }
         return;
      }
      if ((++m_ticks & 63) == 0) {
         pollTasks(m_tasksDone.load(std::memory_order_relaxed));
      }
   }

   // The poll of a loop that runs on the calling thread alone: progress
   // with the records done and cancellation, as forEachTask polls.
   void poll(size_t done) { progressPoll(m_comm, m_lastPoll)(done); }

   // Runs work(). Whatever stops it, abandoned(cancelled) runs first, to
   // keep or put back what the analysis promises; then the exception goes
   // on, exhausted memory as pexception 1 (MEMORY_ALLOCATION) giving bytes,
   // the analysis's own estimate of what it asked for.
   template <class Work, class Abandoned>
   static void guard(size_t bytes, Work&& work, Abandoned&& abandoned)
   {
      try {
         work();
      }
      catch (const Communicator::CancelledException&) {
         abandoned(true);
         throw;
      }
      catch (const std::bad_alloc&) {
         abandoned(false);
         throw pexception(pexception::MEMORY_ALLOCATION, bytes);
      }
      catch (...) {
         abandoned(false);
         throw;
      }
   }

private:
   Communicator* m_comm;
   int m_threads;
   long long m_lastPoll = 0;
   std::thread::id m_caller;
   // Set on the calling thread when it has seen a cancellation; read by
   // the tasks on the other threads.
   std::atomic<bool> m_stopping{false};
   std::atomic<size_t> m_tasksDone{0};
   size_t m_perTask = 1;
   size_t m_origins = 0;
   unsigned m_ticks = 0;

   void pollTasks(size_t tasksDone)
   {
      try {
         poll(std::min(m_origins, tasksDone * m_perTask));
      }
      catch (const Communicator::CancelledException&) {
         m_stopping.store(true, std::memory_order_relaxed);
         throw;
      }
   }
};
