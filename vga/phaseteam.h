#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// Threads that go through the steps of one computation together, meeting
// between steps: for work whose steps are too short to start threads for
// each (a search of many depths, each shared by every thread). run calls
// body(worker) on every worker at once, the calling thread being worker 0;
// inside it, sync() returns once every worker has reached it. Whatever a
// worker writes before a sync, the others read after it.
//
// share(worker, n, piece) hands the pieces 0..n-1 of a step out to the
// workers, each piece to one, then syncs: every worker of the run calls it
// with the same n.
//
// poll, when given to run, is called on the calling thread about every
// 20 ms while it waits at a sync, so that a cancellation thrown from it is
// noticed even while the other workers finish a long step.
//
// The first exception thrown by a body ends the run: every other worker
// leaves at its next sync (or where it asks stopped()), and run rethrows
// that exception on the calling thread once all have left.
class PhaseTeam
{
public:
   // The workers share what they write between syncs.
   static constexpr bool SHARED = true;

   explicit PhaseTeam(int threads) : m_wanted(threads < 1 ? 1 : threads) {}

   // The workers of the last run (fewer than asked when no more threads
   // could be started).
   int size() const { return m_size; }

   void run(const std::function<void(int worker)>& body, std::function<void()> poll = {})
   {
      m_caller = std::this_thread::get_id();
      m_poll = std::move(poll);
      m_error = nullptr;
      m_stopped.store(false);
      m_arrived.store(0);
      m_claimed.store(0);
      m_base.assign(static_cast<size_t>(m_wanted), 0);
      m_go.store(false);
      std::vector<std::thread> helpers;
      helpers.reserve(static_cast<size_t>(m_wanted - 1));
      for (int w = 1; w < m_wanted; w++) {
         try {
            helpers.emplace_back([this, &body, w] {
               while (!m_go.load(std::memory_order_acquire)) {
                  std::this_thread::yield();
               }
               work(body, w);
            });
         }
         catch (...) {
            // The threads started so far and the calling thread share the work.
            break;
         }
      }
      m_size = static_cast<int>(helpers.size()) + 1;
      m_go.store(true, std::memory_order_release);
      work(body, 0);
      for (std::thread& t : helpers) {
         t.join();
      }
      if (m_error) {
         std::rethrow_exception(m_error);
      }
   }

   // Waits for every worker. Leaves the body (by an exception that run
   // takes as no failure of its own) once another worker has failed.
   void sync()
   {
      if (m_poll && std::this_thread::get_id() == m_caller) {
         // The calling thread arrives last, polling while it waits, so that
         // a poll that throws leaves the others waiting until they see the
         // run stopped.
         waitUntil([&] { return m_arrived.load(std::memory_order_acquire) == m_size - 1; }, true);
      }
      const unsigned generation = m_generation.load(std::memory_order_acquire);
      const int arrived = m_arrived.fetch_add(1, std::memory_order_acq_rel) + 1;
      if (arrived == m_size) {
         m_arrived.store(0, std::memory_order_relaxed);
         {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_generation.fetch_add(1, std::memory_order_acq_rel);
         }
         m_wake.notify_all();
      }
      else {
         if (arrived == m_size - 1 && m_poll) {
            // The calling thread may be waiting for this.
            { std::lock_guard<std::mutex> lock(m_mutex); }
            m_wake.notify_all();
         }
         waitUntil([&] { return m_generation.load(std::memory_order_acquire) != generation; }, false);
      }
      if (m_stopped.load(std::memory_order_acquire)) {
         throw Stopped();
      }
   }

   template <class Piece>
   void share(int worker, size_t n, Piece&& piece)
   {
      // The count only grows: each worker stops at its first claim past
      // the step, so a step moves it on by n and the workers, as every
      // worker can work out for itself.
      size_t& base = m_base[static_cast<size_t>(worker)];
      for (size_t i; !stopped() && (i = m_claimed.fetch_add(1, std::memory_order_relaxed) - base) < n;) {
         piece(i);
      }
      base += n + static_cast<size_t>(m_size);
      sync();
   }

   // Whether some worker has failed: a long step can end early.
   bool stopped() const { return m_stopped.load(std::memory_order_relaxed); }

private:
   struct Stopped
   {
   };

   int m_wanted;
   int m_size = 1;
   std::atomic<bool> m_go{false};
   std::atomic<bool> m_stopped{false};
   std::atomic<int> m_arrived{0};
   std::atomic<unsigned> m_generation{0};
   std::atomic<size_t> m_claimed{0};
   std::vector<size_t> m_base;
   std::mutex m_mutex;
   std::condition_variable m_wake;
   std::exception_ptr m_error;
   std::thread::id m_caller;
   std::function<void()> m_poll;

   // Returns once done() holds, spinning a little and then sleeping;
   // leaves by Stopped once the run has stopped; with polls, calls the poll
   // about every 20 ms.
   template <class Done>
   void waitUntil(Done&& done, bool polls)
   {
      for (int spins = 0; spins < 2000 && !done(); spins++) {
         if (m_stopped.load(std::memory_order_relaxed)) {
            throw Stopped();
         }
      }
      auto over = [&] { return done() || m_stopped.load(std::memory_order_relaxed); };
      std::unique_lock<std::mutex> lock(m_mutex);
      while (!m_wake.wait_for(lock, std::chrono::milliseconds(20), over)) {
         if (polls) {
            lock.unlock();
            m_poll();
            lock.lock();
         }
      }
      if (m_stopped.load(std::memory_order_relaxed)) {
         throw Stopped();
      }
   }

   void work(const std::function<void(int)>& body, int worker)
   {
      try {
         body(worker);
      }
      catch (const Stopped&) {
      }
      catch (...) {
         {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_error) {
               m_error = std::current_exception();
            }
            m_stopped.store(true, std::memory_order_release);
         }
         m_wake.notify_all();
      }
   }
};
