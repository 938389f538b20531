#include "foundation/parallelfor.h"

#include <pthread.h>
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
// CPU set or a test's mask), not every core of the machine; the threads
// that help it run on the same CPUs.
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

   // A helper thread takes part, and is done.
   void join()
   {
      std::lock_guard<std::mutex> lock(mutex);
      running++;
   }
   void leave()
   {
      std::lock_guard<std::mutex> lock(mutex);
      running--;
      finished.notify_all();
   }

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

// Helper threads kept from one call to the next: starting and ending seven
// threads costs about a quarter of a millisecond, which a short analysis
// would pay on each of its loops. One call at a time uses them; between
// calls they wait without using the processor.
class HelperPool
{
public:
   // Whether the calling thread may use the helpers: no other call holds
   // them, whether from another thread or from a body of this one. Given
   // back with release().
   bool acquire() { return !m_busy.exchange(true, std::memory_order_acquire); }
   void release() { m_busy.store(false, std::memory_order_release); }

   // Hands the run to helpers 1 .. threads - 1, starting those not yet
   // running; with fewer helpers than asked for (none could be started),
   // those there are and the calling thread share the work.
   void start(SharedRun& run, const std::function<void(size_t, int)>& body, int threads)
   {
      // The helpers run where the caller may run now, as threads it
      // started would.
      cpu_set_t mask;
      CPU_ZERO(&mask);
      const bool masked = pthread_getaffinity_np(pthread_self(), sizeof mask, &mask) == 0;
      std::lock_guard<std::mutex> lock(m_mutex);
      m_masked = masked;
      m_mask = mask;
      while (static_cast<int>(m_threads.size()) < threads - 1) {
         const int worker = static_cast<int>(m_threads.size()) + 1;
         try {
            m_threads.emplace_back([this, worker] { serve(worker); });
         }
         catch (...) {
            break;
         }
      }
      const int helpers = std::min(threads - 1, static_cast<int>(m_threads.size()));
      {
         std::lock_guard<std::mutex> runLock(run.mutex);
         run.running += helpers;
      }
      m_run = &run;
      m_body = &body;
      m_helpers = helpers;
      m_round++;
      m_wake.notify_all();
   }

private:
   void serve(int worker)
   {
      unsigned long long seen = 0;
      cpu_set_t mine;
      CPU_ZERO(&mine);
      bool masked = pthread_getaffinity_np(pthread_self(), sizeof mine, &mine) == 0;
      std::unique_lock<std::mutex> lock(m_mutex);
      for (;;) {
         m_wake.wait(lock, [&] { return m_round != seen; });
         seen = m_round;
         if (worker > m_helpers) {
            continue;
         }
         SharedRun* run = m_run;
         const std::function<void(size_t, int)>* body = m_body;
         const bool moved = m_masked && (!masked || !CPU_EQUAL(&mine, &m_mask));
         if (moved) {
            mine = m_mask;
            masked = pthread_setaffinity_np(pthread_self(), sizeof mine, &mine) == 0;
         }
         lock.unlock();
         run->work(*body, worker, {});
         // The run may end, and the next begin, as soon as this is said.
         run->leave();
         lock.lock();
      }
   }

   std::atomic<bool> m_busy{false};
   std::mutex m_mutex;
   std::condition_variable m_wake;
   std::vector<std::thread> m_threads;
   unsigned long long m_round = 0;
   // The caller's CPUs, when they could be read.
   bool m_masked = false;
   cpu_set_t m_mask{};
   SharedRun* m_run = nullptr;
   const std::function<void(size_t, int)>* m_body = nullptr;
   int m_helpers = 0;
};

// Never destroyed: the helpers wait in it until the process ends, and one
// may still be running a call's body while static objects are destroyed.
HelperPool& helperPool()
{
   static HelperPool* const pool = new HelperPool;
   return *pool;
}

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
   // Helpers of the pool when no other call holds it, else threads of this
   // call's own (a call from inside a body, or from another thread).
   HelperPool& pool = helperPool();
   const bool pooled = threads > 1 && pool.acquire();
   struct Release
   {
      HelperPool* pool;
      ~Release()
      {
         if (pool != nullptr) {
            pool->release();
         }
      }
   } release{pooled ? &pool : nullptr};
   std::vector<std::thread> helpers;
   if (pooled) {
      pool.start(run, body, threads);
   } else {
      helpers.reserve(static_cast<size_t>(threads > 0 ? threads - 1 : 0));
      for (int w = 1; w < threads; w++) {
         run.join();
         try {
            helpers.emplace_back([&run, &body, w]() {
               run.work(body, w, {});
               run.leave();
            });
         }
         catch (...) {
            // No thread could be started: the threads already running and
            // the calling thread share the work.
            run.leave();
            break;
         }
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

void parallelForBlocks(size_t n, size_t block, const std::function<void(size_t, size_t)>& body, int threads)
{
   const size_t size = std::max<size_t>(block, 1);
   parallelFor(
       0, (n + size - 1) / size, [&](size_t b, int) { body(b * size, std::min(n, (b + 1) * size)); }, {},
       threads);
}
