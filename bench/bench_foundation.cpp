/*
 * Times a round trip of a thousand doubles through in-memory string streams, written and read back
 * one value at a time.
 */
#include <benchmark/benchmark.h>

#include <sstream>

#include "foundation/binaryio.h"

static void BM_WriteReadDoubles(benchmark::State& state)
{
   for (auto _ : state) {
      std::ostringstream os;
      for (int i = 0; i < 1000; i++) {
         binaryio::write<double>(os, i * 0.5);
      }
      std::istringstream is(os.str());
      double sum = 0;
      for (int i = 0; i < 1000; i++) {
         sum += binaryio::read<double>(is);
      }
      // Uses the sum, so that the compiler cannot drop the reads.
      benchmark::DoNotOptimize(sum);
   }
}
BENCHMARK(BM_WriteReadDoubles);

BENCHMARK_MAIN();
