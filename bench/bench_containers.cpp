/*
 * Times appending, sorted insertion, searching, stream round trips and sorting on the project's
 * own containers. Keys and source data are made before each timing loop, while the containers that
 * an iteration fills are created inside it, so no iteration sees the contents left by an earlier
 * one.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <algorithm>
#include <random>
#include <vector>
#include <sstream>

#include "foundation/pairs.h"
#include "foundation/pmemvec.h"
#include "foundation/prefvec.h"

// Appending is amortised constant time: capacities double.
static void BM_PushBack(benchmark::State& state)
{
   for (auto _ : state) {
      pvector<int> v;
      for (int i = 0; i < state.range(0); i++) {
         v.push_back(i);
      }
      benchmark::DoNotOptimize(v.size());
   }
   state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PushBack)->Arg(1 << 10)->Arg(1 << 16);

// Ascending keys are appended after one comparison with the last item;
// shuffled keys search and move pointers.
static void BM_SortedMapInsert(benchmark::State& state)
{
   // The second benchmark argument picks the key order: 1 keeps the keys ascending, 0 shuffles
   // them with a fixed seed.
   const bool ascending = state.range(1) != 0;
   std::mt19937 random(1);
   std::vector<int> keys;
   for (int i = 0; i < state.range(0); i++) {
      keys.push_back(i);
   }
   if (!ascending) {
      std::shuffle(keys.begin(), keys.end(), random);
   }
   for (auto _ : state) {
      pqmap<int, double> map;
      for (int k : keys) {
         map.insert_sorted(k, k * 0.5, 0);
      }
      benchmark::DoNotOptimize(map.size());
   }
   state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortedMapInsert)->Args({1 << 12, 1})->Args({1 << 12, 0});

static void BM_SortedSearch(benchmark::State& state)
{
   pvector<int> v;
   for (int i = 0; i < state.range(0); i++) {
      // Only even values are stored, so odd probes miss: 0 is found at index 0, 7 is absent, 14 is
      // at index 7.
      v.push_back(2 * i);
   }
   int probe = 0;
   for (auto _ : state) {
      benchmark::DoNotOptimize(v.find_index(probe));
      // The odd step over an even range makes hits and misses alternate, and the modulo keeps the
      // probe below twice the item count.
      probe = (probe + 7) % int(2 * state.range(0));
   }
}
BENCHMARK(BM_SortedSearch)->Arg(1 << 16);

static void BM_ValueVectorRoundTrip(benchmark::State& state)
{
   pvector<IntPair> v;
   for (int i = 0; i < state.range(0); i++) {
      v.push_back(IntPair(i, -i));
   }
   for (auto _ : state) {
      std::stringstream s;
      v.write(s);
      pvector<IntPair> back;
      back.read(s);
      benchmark::DoNotOptimize(back.size());
   }
   // Counts 8 bytes per pair once, although each pair is both written and read: 16384 pairs give
   // 131072 bytes per iteration.
   state.SetBytesProcessed(state.iterations() * state.range(0) * 8);
}
BENCHMARK(BM_ValueVectorRoundTrip)->Arg(1 << 14);

static void BM_Sort(benchmark::State& state)
{
   std::mt19937 random(3);
   pvector<int> source;
   for (int i = 0; i < state.range(0); i++) {
      source.push_back(int(random()));
   }
   for (auto _ : state) {
      // Sorting works in place, so each iteration needs its own unsorted copy; the copying is part
      // of the measured time.
      pvector<int> v(source);
      v.sort(0, int64_t(v.size()) - 1);
      benchmark::DoNotOptimize(v[0]);
   }
}
BENCHMARK(BM_Sort)->Arg(1 << 14);

BENCHMARK_MAIN();
