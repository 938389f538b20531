/*
 * Times Vemo formulas over one shared table of a million rows and sets their rates beside a C++
 * loop and a CPython loop. The table is built once and kept for the whole run; the benchmarks read
 * its x column, and those that store a result overwrite y. Formulas are parsed before the clock
 * starts, so the rates cover evaluation alone. Rates gather in a single record, which the summary
 * prints after the last benchmark as shares of the direct loop's rate.
 */
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "bench_support.h"
#include "maps/shapemap.h"
#include "script/vemograph.h"
#include "script/vemoscript.h"

// Formula runs over a table of a million rows, against the same work
// written directly in C++ over the table and as a plain CPython loop over a
// list of the same values, timed in the same run: how many rows a second a
// formula gets through, and how that compares with the two.

namespace {

constexpr int rowCount = 1000000;

// Rates are in rows per second, and a later pass of a benchmark overwrites the earlier one. A
// python of 0 means that no rate could be read from the interpreter.
struct Figures
{
   double direct = 0.0;
   double doubled = 0.0;
   double tenOperations = 0.0;
   double python = 0.0;
   double looped = 0.0;
   double selected = 0.0;
   size_t selectedRows = 0;
};

Figures figures;

// Built on the first call and handed out by reference afterwards, so the benchmarks work on the
// same rows and a result written to y stays there until the next one replaces it.
ShapeMap& table()
{
   static ShapeMap map = [] {
      ShapeMap made(pstring("bench"), 2);
      AttributeTable& attributes = made.attributes;
      attributes.insertColumn(pstring("x"));
      attributes.insertColumn(pstring("y"));
      // The index is looked up once both columns exist, and the rows are inserted before any value
      // is set.
      const int x = attributes.getColumnIndex(pstring("x"));
      for (int key = 0; key < rowCount; key++) {
         attributes.insertRow(key);
      }
      for (int row = 0; row < rowCount; row++) {
         // Spreads the values 0 to 999 evenly but out of order: row 1 gets 919, row 2 gets 838,
         // and any 1000 consecutive rows hold each value once. The product is taken in 64 bits
         // because the last row's, 7,918,992,081, does not fit in 32.
         attributes.setValue(row, x, float((int64_t(row) * 7919) % 1000));
      }
      return made;
   }();
   return map;
}

// Runs the work once and divides the table's row count by the elapsed time, so the work must cover
// the whole table: a pass of 0.05 s gives 20 million rows a second.
double rowsPerSecond(const std::function<void()>& work)
{
   const auto start = std::chrono::steady_clock::now();
   work();
   return rowCount / benchsupport::secondsSince(start);
}

// Evaluates a formula into column y and leaves its rate in the field the caller passes. The script
// is made and parsed anew on each pass, outside the timed call; a formula that fails to parse ends
// the benchmark before the rate is touched.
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
            // Goes through the table's own accessors, so the baseline includes their cost and not
            // just the multiplication.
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

// About ten operations a row: a member call, an assignment, seven
// arithmetic operators and a function.
constexpr const char* tenOperationFormula = "x = value('x')\n(x * 2 + 1) / 3 - x % 7 + sqrt(x) * 0.5";

// For x = 4 the formula gives 9 / 3 - 4 + 2 * 0.5 = 0.
void BM_TenOperations(benchmark::State& state)
{
   update(state, tenOperationFormula, figures.tenOperations);
}

// The ten-operation formula as a plain CPython loop over the same values,
// inside a function as a Python programmer would write it; the interpreter
// times its own loop. 0 when no python3 runs.
double pythonRowsPerSecond()
{
   // The list is filled before the interpreter's clock starts, so neither that nor the start of
   // python3 counts. The program must hold no single quote, since the shell receives it between
   // single quotes.
   const std::string program = "import math, time\n"
                               "def run(n):\n"
                               "    xs = [float((k * 7919) % 1000) for k in range(n)]\n"
                               "    ys = [0.0] * n\n"
                               "    start = time.perf_counter()\n"
                               "    for k in range(n):\n"
                               "        x = xs[k]\n"
                               "        ys[k] = (x * 2 + 1) / 3 - x % 7 + math.sqrt(x) * 0.5\n"
                               "    return n / (time.perf_counter() - start)\n"
                               "print(run(" +
                               std::to_string(rowCount) + "))\n";
   FILE* pipe = popen(("python3 -c '" + program + "'").c_str(), "r");
   if (pipe == nullptr) {
      return 0.0;
   }
   double rate = 0.0;
   // The shell can start even where python3 cannot, so a missing interpreter shows here as output
   // without a number.
   if (std::fscanf(pipe, "%lf", &rate) != 1) {
      rate = 0.0;
   }
   pclose(pipe);
   return rate;
}

void BM_CPythonTenOperations(benchmark::State& state)
{
   for (auto _ : state) {
      figures.python = pythonRowsPerSecond();
   }
   if (figures.python <= 0.0) {
      state.SkipWithError("python3 did not run");
      return;
   }
   state.counters["rows/s"] = figures.python;
}

// The loop runs anew for each row: ten tests and five additions make t = 2 + 4 + 6 + 8 + 10 = 30,
// so y becomes 30 times x.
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

// Collects matching rows instead of writing a column. With Ref Number reading as the row's key, x
// and the key are even together, which leaves the even values 502 to 998: 249 in every 1000 rows,
// or 249,000 in all.
void BM_Select(benchmark::State& state)
{
   ShapeMap& map = table();
   for (auto _ : state) {
      VemoScript script(vemograph::shapeMapObject(map, 0));
      std::istringstream in("value('x') > 500 and value('Ref Number') % 2 == 0");
      script.parse(in);
      // A fresh list on each pass, so that the count printed belongs to one selection.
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
   std::printf("  ten operations:                  %12.0f  %.2fx\n", figures.tenOperations,
               figures.tenOperations / figures.direct);
   std::printf("  ten operations, CPython loop:    %12.0f  %.2fx\n", figures.python,
               figures.python / figures.direct);
   // Without a Python rate there is nothing to divide by, so the comparison is left out.
   if (figures.python > 0.0) {
      std::printf("  formula against CPython, ten operations: %.2fx\n", figures.tenOperations / figures.python);
   }
   std::printf("  if and for over 10 elements:     %12.0f  %.2fx\n", figures.looped,
               figures.looped / figures.direct);
   std::printf("  select (%zu rows chosen):    %12.0f  %.2fx\n", figures.selectedRows, figures.selected,
               figures.selected / figures.direct);
}

} // namespace

int main(int argc, char** argv)
{
   // Builds the table up front, so that the first benchmark finds it ready.
   table();
   return benchsupport::runOnce(argc, argv,
                                {{"DirectLoop", BM_DirectLoop},
                                 {"ValueTimesTwo", BM_ValueTimesTwo},
                                 {"TenOperations", BM_TenOperations},
                                 {"CPythonTenOperations", BM_CPythonTenOperations},
                                 {"IfAndForOverTenElements", BM_IfAndForOverTenElements},
                                 {"Select", BM_Select}},
                                summary);
}
