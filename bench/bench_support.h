#pragma once

#include <benchmark/benchmark.h>

#include <sys/resource.h>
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

} // namespace benchsupport
