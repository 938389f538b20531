#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <vector>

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

// What an analysis pays on its calling thread at the size of a city's
// segment map: a table with the map's four columns takes 27 new ones one
// after another, then every row's values are written row by row. The second
// variant runs on a table that holds those columns already, as a repeated
// analysis does; the last two make the columns in one call.
void analysisColumns(benchmark::State& state, bool again, bool atOnce = false)
{
   const int rows = static_cast<int>(state.range(0));
   const int added = 27;
   for (auto _ : state) {
      state.PauseTiming();
      auto made = std::make_unique<AttributeTable>(filledTable(rows, 4));
      AttributeTable& table = *made;
      std::vector<int> columns;
      if (again) {
         for (int c = 0; c < added; c++) {
            table.insertColumn(pstring(c, "measure %02d"));
         }
      }
      state.ResumeTiming();
      if (atOnce) {
         std::vector<pstring> names;
         for (int c = 0; c < added; c++) {
            names.push_back(pstring(c, "measure %02d"));
         }
         table.insertColumns(names);
      } else {
         for (int c = 0; c < added; c++) {
            table.insertColumn(pstring(c, "measure %02d"));
         }
      }
      for (int c = 0; c < added; c++) {
         columns.push_back(table.getColumnIndex(pstring(c, "measure %02d")));
      }
      for (int row = 0; row < rows; row++) {
         for (int c = 0; c < added; c++) {
            table.setValue(row, columns[static_cast<size_t>(c)], static_cast<float>(row % 977 + c));
         }
      }
      benchmark::DoNotOptimize(table.getColumn(columns[0]).total);
      state.PauseTiming();
      made.reset();
      state.ResumeTiming();
   }
}
void BM_AnalysisColumnsNew(benchmark::State& state)
{
   analysisColumns(state, false);
}
void BM_AnalysisColumnsAgain(benchmark::State& state)
{
   analysisColumns(state, true);
}
void BM_AnalysisColumnsNewAtOnce(benchmark::State& state)
{
   analysisColumns(state, false, true);
}
void BM_AnalysisColumnsAgainAtOnce(benchmark::State& state)
{
   analysisColumns(state, true, true);
}
BENCHMARK(BM_AnalysisColumnsNew)->Arg(121278)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalysisColumnsAgain)->Arg(121278)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalysisColumnsNewAtOnce)->Arg(121278)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalysisColumnsAgainAtOnce)->Arg(121278)->Unit(benchmark::kMillisecond);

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
