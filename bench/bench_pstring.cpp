/*
 * Times reading lines into a pstring, cutting a row into fields and converting them to numbers,
 * and poissonInverse at several means. The inputs are prepared before the timed loops.
 */
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "foundation/pstring.h"
#include "foundation/randomstreams.h"

namespace {

std::string tableText(int rows)
{
   std::string text;
   for (int i = 0; i < rows; i++) {
      // Every third row, from row 0 on, ends in CR LF and the others in LF, so the reader meets
      // both endings.
      text += std::to_string(i) + "\t" + std::to_string(i * 0.25) + "\t" +
              std::to_string(i * 1.5) + (i % 3 == 0 ? "\r\n" : "\n");
   }
   return text;
}

// Reading a text table line by line reuses one buffer.
void BM_ReadLines(benchmark::State& state)
{
   const std::string text = tableText(static_cast<int>(state.range(0)));
   for (auto _ : state) {
      std::istringstream in(text);
      pstring line;
      size_t total = 0;
      while (in >> line) {
         total += line.length();
      }
      benchmark::DoNotOptimize(total);
   }
   state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadLines)->Arg(1000)->Arg(100000);

// Cutting a line into fields and converting each, as the text imports do.
void BM_TakeFieldsAndConvert(benchmark::State& state)
{
   const pstring row("12\t3.25\t-7.5e2\t0.001\t42");
   for (auto _ : state) {
      // take_token uses up the string it cuts, so each pass works on a copy. The loop ends when
      // the copy is empty, with a sum of -692.749.
      pstring work(row);
      double sum = 0.0;
      while (!work.empty()) {
         sum += work.take_token('\t').to_double();
      }
      benchmark::DoNotOptimize(sum);
   }
}
BENCHMARK(BM_TakeFieldsAndConvert);

void BM_PoissonInverse(benchmark::State& state)
{
   const double mean = static_cast<double>(state.range(0));
   for (auto _ : state) {
      benchmark::DoNotOptimize(poissonInverse(0.5, mean));
   }
}
BENCHMARK(BM_PoissonInverse)->Arg(1)->Arg(100)->Arg(1000)->Arg(1000000);

} // namespace

BENCHMARK_MAIN();
