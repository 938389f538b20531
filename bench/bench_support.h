#pragma once

#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// What the benchmarks that race a file reader against a GDAL program share
// beside the GDAL runner and its scratch folder: the peak resident size, a
// wall clock, and a run of one measured pass followed by the peer and the
// summary.

namespace benchsupport {

namespace fs = std::filesystem;

inline long peakRssKb()
{
   rusage usage{};
   getrusage(RUSAGE_SELF, &usage);
   return usage.ru_maxrss;
}

// The processor seconds of every thread of the process so far: on a loaded
// machine a run's own time, which the wall clock is not.
inline double cpuSeconds()
{
   rusage usage{};
   getrusage(RUSAGE_SELF, &usage);
   return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// A field of /proc/self/status in kB ("VmRSS:" resident now, "VmHWM:" the
// peak since the start or the last resetPeakRss); 0 when unknown.
inline long statusKb(const char* field)
{
   std::ifstream status("/proc/self/status");
   std::string key;
   while (status >> key) {
      if (key == field) {
         long kb = 0;
         status >> kb;
         return kb;
      }
      std::getline(status, key);
   }
   return 0;
}

inline long residentKb()
{
   return statusKb("VmRSS:");
}

// Starts a new peak: VmHWM falls back to the present resident size.
inline void resetPeakRss()
{
   std::ofstream("/proc/self/clear_refs") << "5";
}

// The load average over the last minute, as the system reports it: the
// figures of a run are read beside it, as other work on the machine slows
// them.
inline double loadAverage()
{
   double load = -1.0;
   if (FILE* f = std::fopen("/proc/loadavg", "r")) {
      if (std::fscanf(f, "%lf", &load) != 1) {
         load = -1.0;
      }
      std::fclose(f);
   }
   return load;
}

inline double secondsSince(std::chrono::steady_clock::time_point start)
{
   return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Registers a benchmark that runs exactly once, timed by the wall clock,
// with the given arguments (none, one or several).
inline void registerOnce(const std::string& name, void (*bench)(benchmark::State&),
                         std::vector<int64_t> args = {}, benchmark::TimeUnit unit = benchmark::kSecond)
{
   benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name.c_str(), bench);
   if (!args.empty()) {
      b->Args(args);
   }
   b->Iterations(1)->Unit(unit)->UseRealTime();
}

// Runs each registered benchmark once, in milliseconds of real time, then
// the peer and the summary.
inline int runOnce(int argc, char** argv,
                   std::initializer_list<std::pair<const char*, void (*)(benchmark::State&)>> benches,
                   const std::function<void()>& afterwards)
{
   for (const auto& bench : benches) {
      registerOnce(bench.first, bench.second, {}, benchmark::kMillisecond);
   }
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   afterwards();
   benchmark::Shutdown();
   return 0;
}

// Runs run() once in each of `copies` processes of its own, side by side,
// each held to one of the processors this process may use (in turn), and
// gives the seconds each took: nothing is shared between them but the
// machine. On a virtual machine whose processors share their cores with
// other guests, one processor can run the same one-thread work half as
// fast again as another, and that changes from minute to minute; what
// eight one-thread runs side by side reach is then the most that eight
// threads can. A copy that fails gives 0.
inline std::vector<double> sideBySideSeconds(int copies, const std::function<void()>& run)
{
   cpu_set_t mask;
   CPU_ZERO(&mask);
   std::vector<int> cpus;
   if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
      for (int c = 0; c < CPU_SETSIZE; c++) {
         if (CPU_ISSET(c, &mask)) {
            cpus.push_back(c);
         }
      }
   }
   std::fflush(stdout);
   std::vector<double> seconds(static_cast<size_t>(copies), 0.0);
   std::vector<std::pair<pid_t, int>> children;
   for (int k = 0; k < copies; k++) {
      int ends[2];
      if (pipe(ends) != 0) {
         break;
      }
      const pid_t pid = fork();
      if (pid == 0) {
         close(ends[0]);
         if (!cpus.empty()) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpus[static_cast<size_t>(k) % cpus.size()], &one);
            sched_setaffinity(0, sizeof one, &one);
         }
         const auto start = std::chrono::steady_clock::now();
         run();
         const double taken = secondsSince(start);
         const ssize_t written = write(ends[1], &taken, sizeof taken);
         _exit(written == static_cast<ssize_t>(sizeof taken) ? 0 : 1);
      }
      close(ends[1]);
      if (pid < 0) {
         close(ends[0]);
         break;
      }
      children.emplace_back(pid, ends[0]);
   }
   for (size_t k = 0; k < children.size(); k++) {
      double taken = 0.0;
      if (read(children[k].second, &taken, sizeof taken) == static_cast<ssize_t>(sizeof taken)) {
         seconds[k] = taken;
      }
      close(children[k].second);
      waitpid(children[k].first, nullptr, 0);
   }
   return seconds;
}

} // namespace benchsupport
