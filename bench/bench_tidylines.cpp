/*
 * Times TidyLines::tidy, TidyLines::quickTidy and the making of an axial map on the same generated
 * drawing, at two sizes. Each gets its own copy of the untouched lines, so that none works on what
 * another has already tidied, and the clock starts only once that copy is built. The figures
 * gather in a map ordered by line count, from which the summary prints a table and the growth from
 * the smaller size to the larger.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <vector>

#include "axial/shapegraph.h"
#include "axial/tidylines.h"
#include "bench_streets.h"
#include "bench_support.h"

namespace {

// A drawing of n lines: a street grid of 30-unit lines (as in a plan), of
// which one in ten is repeated, reversed or as a collinear piece
// overlapping its neighbour.
std::vector<Line> drawingLines(int n)
{
   // The fixed seed gives the same drawing on every run.
   std::mt19937 random(11);
   std::uniform_real_distribution<double> shift(0.0, 20.0);
   const int originals = n - n / 10;
   std::vector<Line> lines = benchstreets::streetGrid(originals, 30.0);
   // For 50,000 lines the grid gives 45,000 (300 x 75 x 2), so every index below originals exists,
   // and the 5,000 rounds step by 7 without picking a line twice.
   for (int i = 0; static_cast<int>(lines.size()) < n; i++) {
      // Taken afresh each round, as push_back may move the lines and leave an older reference
      // dangling.
      const Line& l = lines[static_cast<size_t>(i * 7 % originals)];
      switch (i % 3) {
      case 0:
         lines.push_back(l);
         break;
      case 1:
         lines.push_back(Line(l.rightEnd(), l.leftEnd()));
         break;
      default: {
         // A piece along the same line from inside it to beyond its end.
         const double t = 0.5 + shift(random) / 40.0;
         // With a shift of 10, t is 0.75 and the piece runs from 0.75 to 1.35 of the line's
         // length; t starts at 0.5 and stays below 1, so the two overlap.
         const Point2f a = l.leftEnd(), b = l.rightEnd();
         lines.push_back(Line(a + (b - a) * t, a + (b - a) * (t + 0.6)));
      }
      }
   }
   return lines;
}

struct Figures
{
   long long in = 0, tidyOut = 0, quickOut = 0, axialLines = 0;
   double tidy = 0, quick = 0, convert = 0;
};
std::map<int, Figures> g_figures;

void BM_TidyAndConvert(benchmark::State& state)
{
   const int n = static_cast<int>(state.range(0));
   const std::vector<Line> lines = drawingLines(n);
   const Rect2f region = benchstreets::extentOf(lines);
   Figures& f = g_figures[n];
   for (auto _ : state) {
      f.in = static_cast<long long>(lines.size());
      pqmap<int, Line> keyed;
      for (size_t i = 0; i < lines.size(); i++) {
         keyed.insert_sorted(static_cast<int>(i), lines[i], 0);
      }
      auto start = std::chrono::steady_clock::now();
      TidyLines().tidy(keyed, region);
      f.tidy = benchsupport::secondsSince(start);
      f.tidyOut = static_cast<long long>(keyed.size());

      prefvec<Line> list;
      for (const Line& l : lines) {
         list.push_back(l);
      }
      start = std::chrono::steady_clock::now();
      TidyLines().quickTidy(list, region);
      f.quick = benchsupport::secondsSince(start);
      f.quickOut = static_cast<long long>(list.size());

      ShapeMap layer("lines", 0);
      layer.initGrid(n, region);
      for (const Line& l : lines) {
         layer.addLineShape(l, false, false);
      }
      DrawingFileSets drawing("drawing");
      SpacePixelGroup<ShapeMap> set("plan");
      set.push_back(layer);
      drawing.push_back(set);
      ShapeGraphs graphs;
      start = std::chrono::steady_clock::now();
      int index = graphs.makeAxialMapFromDrawing(nullptr, "axial", drawing);
      f.convert = benchsupport::secondsSince(start);
      // An index of -1 names no map to count, so the figure is 0.
      f.axialLines = index == -1 ? 0 : graphs[static_cast<size_t>(index)].getShapeCount();
   }
}

void printSummary()
{
   std::printf("\nTidying and converting a drawing with 10%% repeated or overlapping lines\n");
   std::printf("%9s %9s %8s %9s %8s %9s %9s\n", "lines in", "tidy out", "tidy", "quick out", "quick",
               "axial", "convert");
   for (auto& [n, f] : g_figures) {
      std::printf("%9lld %9lld %7.3fs %9lld %7.3fs %9lld %8.3fs\n", f.in, f.tidyOut, f.tidy, f.quickOut,
                  f.quick, f.axialLines, f.convert);
   }
   // The ratios need both sizes, which a run filtered to one does not give. From 50,000 to 200,000
   // lines n is 4, and n log n predicts 4 x 12.21 / 10.82 = 4.51.
   if (g_figures.size() == 2) {
      const Figures& a = g_figures.begin()->second;
      const Figures& b = g_figures.rbegin()->second;
      const double n = double(b.in) / double(a.in);
      std::printf("from %lld to %lld lines (x%.1f; n log n would be x%.2f): tidy x%.2f, quickTidy x%.2f, "
                  "conversion x%.2f\n",
                  a.in, b.in, n, n * std::log(double(b.in)) / std::log(double(a.in)), b.tidy / a.tidy,
                  b.quick / a.quick, b.convert / a.convert);
   }
}

} // namespace

int main(int argc, char** argv)
{
   for (int n : {50000, 200000}) {
      benchsupport::registerOnce("TidyAndConvert", BM_TidyAndConvert, {n}, benchmark::kMillisecond);
   }
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   printSummary();
   benchmark::Shutdown();
   return 0;
}
