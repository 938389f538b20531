#include "foundation/parallelfor.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_threadCount{0};

// The CPUs this thread may run on (so those of `taskset`, a container's
// CPU set or a test's mask), not every core of the machine; the threads it
// starts inherit the same mask.
int usableCores()
{
   for (int cpus = CPU_SETSIZE; cpus <= (1 << 20); cpus *= 2) {
      cpu_set_t* set = CPU_ALLOC(cpus);
      if (set == nullptr) {
         break;
      }
      const size_t bytes = CPU_ALLOC_SIZE(cpus);
      CPU_ZERO_S(bytes, set);
      const int got = sched_getaffinity(0, bytes, set);
      const int count = got == 0 ? CPU_COUNT_S(bytes, set) : 0;
      CPU_FREE(set);
      if (got == 0) {
         return std::max(count, 1);
      }
      // A mask larger than the set asked for: try a larger one.
      if (errno != EINVAL) {
         break;
      }
   }
   const unsigned n = std::thread::hardware_concurrency();
   return n == 0 ? 1 : static_cast<int>(n);
}

// QV_THREADS, when it is a whole number of at least 1, caps the default
// count, so that a scripted run can keep to fewer threads than it may use.
int environmentCap()
{
   const char* text = std::getenv("QV_THREADS");
   if (text == nullptr || *text == '\0') {
      return 0;
   }
   char* end = nullptr;
   errno = 0;
   const long n = std::strtol(text, &end, 10);
   if (errno != 0 || *end != '\0' || n < 1) {
      return 0;
   }
   return static_cast<int>(std::min<long>(n, std::numeric_limits<int>::max()));
}

int defaultThreadCount()
{
   const int cores = usableCores();
   const int cap = environmentCap();
   return cap > 0 ? std::min(cores, cap) : cores;
}

// What the threads of one parallelFor share.
struct SharedRun
{
   std::atomic<size_t> next;
   std::atomic<size_t> done{0};
   std::atomic<bool> stop{false};
   size_t end;

   std::mutex mutex;
   std::condition_variable finished;
   int running = 0;
   std::exception_ptr error;

   SharedRun(size_t begin, size_t e) : next(begin), end(e) {}

   void fail(std::exception_ptr e)
   {
      std::lock_guard<std::mutex> lock(mutex);
      if (!error) {
         error = e;
      }
      stop.store(true);
   }

   // Runs indices until none is left or the run is stopped; after each
   // index, afterEach (may be empty) runs on this thread.
   void work(const std::function<void(size_t, int)>& body, int worker,
             const std::function<void(size_t)>& afterEach)
   {
      try {
         while (!stop.load(std::memory_order_relaxed)) {
            size_t i = next.fetch_add(1);
            if (i >= end) {
               break;
            }
            body(i, worker);
            size_t d = done.fetch_add(1) + 1;
            if (afterEach) {
               afterEach(d);
            }
         }
      }
      catch (...) {
         fail(std::current_exception());
      }
   }
};

} // namespace

int parallelThreadCount()
{
   int n = g_threadCount.load();
   return n > 0 ? n : defaultThreadCount();
}

void setParallelThreadCount(int count)
{
   g_threadCount.store(count > 0 ? count : 0);
}

void parallelFor(size_t begin, size_t end, const std::function<void(size_t, int)>& body,
                 const std::function<void(size_t)>& poll, int threads)
{
   if (begin >= end) {
      return;
   }
   size_t total = end - begin;
   if (threads <= 0) {
      threads = parallelThreadCount();
   }
   threads = static_cast<int>(std::min<size_t>(static_cast<size_t>(threads), total));

   SharedRun run(begin, end);
   std::vector<std::thread> helpers;
   helpers.reserve(static_cast<size_t>(threads > 0 ? threads - 1 : 0));
   for (int w = 1; w < threads; w++) {
      {
         std::lock_guard<std::mutex> lock(run.mutex);
         run.running++;
      }
      try {
         helpers.emplace_back([&run, &body, w]() {
            run.work(body, w, {});
            std::lock_guard<std::mutex> lock(run.mutex);
            run.running--;
            run.finished.notify_all();
         });
      }
      catch (...) {
         // No thread could be started: the threads already running and the
         // calling thread share the work.
         std::lock_guard<std::mutex> lock(run.mutex);
         run.running--;
         break;
      }
   }

   run.work(body, 0, poll);

   std::unique_lock<std::mutex> lock(run.mutex);
   while (run.running > 0) {
      run.finished.wait_for(lock, std::chrono::milliseconds(20));
      if (poll && run.running > 0 && !run.stop.load()) {
         lock.unlock();
         try {
            poll(run.done.load());
         }
         catch (...) {
            run.fail(std::current_exception());
         }
         lock.lock();
      }
   }
   lock.unlock();
   for (auto& t : helpers) {
      t.join();
   }
   if (run.error) {
      std::rethrow_exception(run.error);
   }
   // The other threads may have run every index: the caller still gets one
   // poll, so that a cancellation asked for meanwhile is always seen.
   if (poll) {
      poll(run.done.load());
   }
}
