#pragma once

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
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
