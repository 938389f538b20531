/*
 * Times the import of points from a text table and from MIF/MID, and the export back to MIF/MID,
 * for 1,024 to 32,768 points, and fits how the time grows. The inputs are built as strings before
 * the timed loops. Each import pass wraps them in new streams, since reading uses a stream up, and
 * starts with an empty map.
 */
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "maps/shapemap.h"

namespace {

// Points sorted by x, so each one reaches past all the ones before it: the
// order in which a grid that follows the shapes as they arrive would be
// rebuilt for every shape.
std::string sortedPointTable(int count)
{
   std::string text = "x\ty\tvalue\n";
   for (int i = 0; i < count; i++) {
      // Point 3 becomes the row 3, 10, 3: y is 3 * 37 % 101 = 10 after 111 wraps round, and the
      // value is 3 % 13.
      text += std::to_string(i) + "\t" + std::to_string((i * 37) % 101) + "\t" +
              std::to_string(i % 13) + "\n";
   }
   return text;
}

// Returns the MIF text and replaces mid with the matching attribute rows. Both are written in one
// loop because a MID row belongs to the MIF object at the same position.
std::string sortedPointMif(int count, std::string& mid)
{
   std::string mif = "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\n"
                     "CoordSys NonEarth Units \"m\"\nColumns 1\n  v Float\nData\n\n";
   mid.clear();
   for (int i = 0; i < count; i++) {
      mif += "Point " + std::to_string(i) + " " + std::to_string((i * 37) % 101) + "\n";
      mid += std::to_string(i % 13) + "\n";
   }
   return mif;
}

void BM_ImportTextTableOfSortedPoints(benchmark::State& state)
{
   const std::string text = sortedPointTable(static_cast<int>(state.range(0)));
   for (auto _ : state) {
      ShapeMap map("bench");
      std::istringstream in(text);
      benchmark::DoNotOptimize(map.importTextTable(in, false));
   }
   state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ImportTextTableOfSortedPoints)->Range(1 << 10, 1 << 15)->Complexity();

void BM_ImportMifOfSortedPoints(benchmark::State& state)
{
   std::string mid;
   const std::string mif = sortedPointMif(static_cast<int>(state.range(0)), mid);
   for (auto _ : state) {
      ShapeMap map("bench");
      std::istringstream mifIn(mif);
      std::istringstream midIn(mid);
      benchmark::DoNotOptimize(map.importMapInfo(mifIn, midIn));
   }
   state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ImportMifOfSortedPoints)->Range(1 << 10, 1 << 15)->Complexity();

void BM_ExportMif(benchmark::State& state)
{
   std::string mid;
   const std::string mif = sortedPointMif(static_cast<int>(state.range(0)), mid);
   ShapeMap map("bench");
   std::istringstream mifIn(mif);
   std::istringstream midIn(mid);
   // Imported once outside the loop, so that only the exports are timed.
   map.importMapInfo(mifIn, midIn);
   for (auto _ : state) {
      std::ostringstream mifOut;
      std::ostringstream midOut;
      map.exportMapInfo(mifOut, midOut);
      // str() copies the whole text, so these two copies are part of the measured time.
      benchmark::DoNotOptimize(mifOut.str().size() + midOut.str().size());
   }
   state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ExportMif)->Range(1 << 10, 1 << 15)->Complexity();

} // namespace

BENCHMARK_MAIN();
