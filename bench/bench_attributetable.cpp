#include <benchmark/benchmark.h>

#include <sstream>

#include "maps/attributetable.h"

namespace {

// Rows keyed in ascending order, as analyses and readers add them, with
// values that repeat so the display index meets ties.
AttributeTable filledTable(int rows, int columns)
{
   AttributeTable table("bench");
   for (int key = 0; key < rows; key++) {
      table.insertRow(key);
   }
   for (int c = 0; c < columns; c++) {
      int column = table.insertColumn(pstring(c, "column %d"));
      for (int row = 0; row < rows; row++) {
         table.setValue(row, column, static_cast<float>((row * 7919 + c) % 1000));
      }
   }
   return table;
}

void BM_InsertRowsInKeyOrder(benchmark::State& state)
{
   for (auto _ : state) {
      AttributeTable table("bench");
      table.insertColumn("a");
      for (int key = 0; key < state.range(0); key++) {
         table.insertRow(key);
      }
      benchmark::DoNotOptimize(table.getRowCount());
   }
   state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_InsertRowsInKeyOrder)->Range(1 << 10, 1 << 16)->Complexity();

void BM_RebuildDisplayIndex(benchmark::State& state)
{
   AttributeTable table = filledTable(static_cast<int>(state.range(0)), 1);
   for (auto _ : state) {
      table.setDisplayColumn(0, true);
      benchmark::DoNotOptimize(table.visibleValueCount);
   }
   state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RebuildDisplayIndex)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oNLogN);

void BM_WriteAndReadBinary(benchmark::State& state)
{
   AttributeTable table = filledTable(static_cast<int>(state.range(0)), 8);
   for (auto _ : state) {
      std::stringstream stream;
      table.write(stream, 440);
      AttributeTable copy("copy");
      copy.read(stream, 440);
      benchmark::DoNotOptimize(copy.getRowCount());
   }
}
BENCHMARK(BM_WriteAndReadBinary)->Range(1 << 10, 1 << 16);

void BM_ExportText(benchmark::State& state)
{
   AttributeTable table = filledTable(static_cast<int>(state.range(0)), 8);
   for (auto _ : state) {
      std::ostringstream out;
      table.exportTable(out, false);
      benchmark::DoNotOptimize(out.str().size());
   }
}
BENCHMARK(BM_ExportText)->Range(1 << 10, 1 << 16);

} // namespace

BENCHMARK_MAIN();
