#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>

#include "bench_support.h"
#include "maps/shapemap.h"
#include "script/vemograph.h"
#include "script/vemoscript.h"

// Formula runs over a table of a million rows, against the same work
// written directly in C++ over the table: how many rows a second a formula
// gets through, and what share of the direct loop's speed that is.

namespace {

constexpr int rowCount = 1000000;

struct Figures
{
   double direct = 0.0;
   double doubled = 0.0;
   double looped = 0.0;
   double selected = 0.0;
   size_t selectedRows = 0;
};

Figures figures;

ShapeMap& table()
{
   static ShapeMap map = [] {
      ShapeMap made(pstring("bench"), 2);
      AttributeTable& attributes = made.attributes;
      attributes.insertColumn(pstring("x"));
      attributes.insertColumn(pstring("y"));
      const int x = attributes.getColumnIndex(pstring("x"));
      for (int key = 0; key < rowCount; key++) {
         attributes.insertRow(key);
      }
      for (int row = 0; row < rowCount; row++) {
         attributes.setValue(row, x, float((int64_t(row) * 7919) % 1000));
      }
      return made;
   }();
   return map;
}

double rowsPerSecond(const std::function<void()>& work)
{
   const auto start = std::chrono::steady_clock::now();
   work();
   return rowCount / benchsupport::secondsSince(start);
}

void update(benchmark::State& state, const char* formula, double& rate)
{
   ShapeMap& map = table();
   const int y = map.attributes.getColumnIndex(pstring("y"));
   for (auto _ : state) {
      VemoScript script(vemograph::shapeMapObject(map, 0));
      std::istringstream in(formula);
      if (!script.parse(in)) {
         state.SkipWithError("the formula did not parse");
         return;
      }
      rate = rowsPerSecond([&] {
         if (!script.evaluateIntoColumn(y, pvector<int>())) {
            state.SkipWithError(script.getLastErrorMessage().c_str());
         }
      });
   }
   state.counters["rows/s"] = rate;
}

void BM_DirectLoop(benchmark::State& state)
{
   AttributeTable& attributes = table().attributes;
   const int x = attributes.getColumnIndex(pstring("x"));
   const int y = attributes.getColumnIndex(pstring("y"));
   for (auto _ : state) {
      figures.direct = rowsPerSecond([&] {
         for (int row = 0; row < rowCount; row++) {
            attributes.changeValue(row, y, attributes.getValue(row, x) * 2);
         }
      });
   }
   state.counters["rows/s"] = figures.direct;
}

void BM_ValueTimesTwo(benchmark::State& state)
{
   update(state, "value('x') * 2", figures.doubled);
}

void BM_IfAndForOverTenElements(benchmark::State& state)
{
   update(state,
          "t = 0\n"
          "for i in [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]\n"
          "  if i % 2 == 0\n"
          "    t = t + i\n"
          "t * value('x')",
          figures.looped);
}

void BM_Select(benchmark::State& state)
{
   ShapeMap& map = table();
   for (auto _ : state) {
      VemoScript script(vemograph::shapeMapObject(map, 0));
      std::istringstream in("value('x') > 500 and value('Ref Number') % 2 == 0");
      script.parse(in);
      pvector<int> selected;
      figures.selected = rowsPerSecond([&] { script.selectMatchingRows(selected, pvector<int>()); });
      figures.selectedRows = selected.size();
   }
   state.counters["rows/s"] = figures.selected;
}

void summary()
{
   std::printf("\nFormula runs over %d rows (rows per second; share of the direct C++ loop's rate)\n",
               rowCount);
   std::printf("  direct C++ loop, x * 2:          %12.0f\n", figures.direct);
   std::printf("  value('x') * 2:                  %12.0f  %.2fx\n", figures.doubled,
               figures.doubled / figures.direct);
   std::printf("  if and for over 10 elements:     %12.0f  %.2fx\n", figures.looped,
               figures.looped / figures.direct);
   std::printf("  select (%zu rows chosen):    %12.0f  %.2fx\n", figures.selectedRows, figures.selected,
               figures.selected / figures.direct);
}

} // namespace

int main(int argc, char** argv)
{
   table();
   return benchsupport::runOnce(argc, argv,
                                {{"DirectLoop", BM_DirectLoop},
                                 {"ValueTimesTwo", BM_ValueTimesTwo},
                                 {"IfAndForOverTenElements", BM_IfAndForOverTenElements},
                                 {"Select", BM_Select}},
                                summary);
}
