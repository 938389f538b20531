/*
 * Main registers one benchmark per entry of the rules table and passes it the entry's index.
 * BM_AgentRun times a fresh engine on the shared plan and stores its figures under that index in
 * g_figures. Once the benchmarks have finished, printSummary reads them and divides by entry 0, so
 * the standard rule must stay first in the table.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>

#include "bench_support.h"
#include "foundation/parallelfor.h"
#include "foundation/randomstreams.h"
#include "vga/agentengine.h"
#include "vga/drawingtree.h"
#include "vga/pointmap.h"
#include "vga_plans.h"

// Runs 5,000 time steps of agents released at a rate of 1 on the office
// floor, one run per look rule, and prints agent steps per second and each
// rule's speed against the standard rule's, measured in the same run.

namespace {

struct Rule
{
   const char* name;
   int selection;
};

const Rule rules[] = {{"standard", AgentProgram::SEL_STANDARD},
                      {"line of sight length", AgentProgram::SEL_LENGTH},
                      {"per bin far distance weighted", AgentProgram::SEL_OCC_BIN_FAR_DIST},
                      {"per bin memory", AgentProgram::SEL_OCC_MEMORY},
                      {"gibsonian length", AgentProgram::SEL_GIBSONIAN_LENGTH}};

struct Figures
{
   long long agentSteps = 0;
   double seconds = 0;
};
std::map<int, Figures> g_figures;

// The office floor with its graph and isovists (the occlusion rules read
// the per-bin edges), built once for every run.
Plan& office()
{
   // Built on the first call only, which BM_AgentRun makes ahead of its timing loop, so the graph
   // and isovist work is not counted as agent time.
   static Plan plan = [] {
      Plan p = officeFloor();
      setParallelThreadCount(0);
      p.map().makeGraph(nullptr, false, -1.0);
      DrawingTree tree;
      p.map().computeIsovistMeasures(nullptr, tree, false);
      return p;
   }();
   return plan;
}

void BM_AgentRun(benchmark::State& state)
{
   const int which = static_cast<int>(state.range(0));
   Plan& plan = office();
   for (auto _ : state) {
      AgentEngine engine;
      engine.timesteps = 5000;
      engine.agentSets.push_back(AgentSet());
      AgentSet& set = engine.agentSets.tail();
      set.destinationSelection = rules[which].selection;
      set.releaseRate = 1.0;
      for (int k = 0; k < 4; k++) {
         set.ruleOrder[k] = k;
         set.ruleThreshold[k] = 40.0f;
         set.ruleTurnProbability[k] = 0.5f;
      }
      // Restarts the random streams for each run, so the rules are compared from the same starting
      // state.
      seedRandom(1, 0);
      // The clock starts after the engine is set up, so these seconds cover run alone; the
      // library's own time also includes the setup.
      const auto start = std::chrono::steady_clock::now();
      engine.run(nullptr, plan.map());
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // A further iteration overwrites the entry, so the summary shows the last one.
      g_figures[which] = Figures{engine.agentSteps(), seconds};
      state.counters["agent steps"] = static_cast<double>(engine.agentSteps());
   }
}

void printSummary()
{
   // A benchmark filter can leave the standard rule out. The count comes first because indexing
   // the map would insert an empty entry.
   if (g_figures.count(0) == 0 || g_figures[0].seconds <= 0) {
      return;
   }
   const double standardRate = g_figures[0].agentSteps / g_figures[0].seconds;
   std::printf("\nAgents on the office floor (%d points), 5000 time steps, release rate 1, lifetime 1000\n",
               office().map().getPointCount());
   std::printf("%-32s %12s %9s %16s %12s\n", "look rule", "agent steps", "seconds", "agent steps/s",
               "vs standard");
   for (auto& entry : g_figures) {
      const Figures& f = entry.second;
      // With 2,000,000 steps in 4 s the rate is 500,000; against a standard rate of 1,000,000 the
      // last column reads 0.50x.
      const double rate = f.seconds > 0 ? f.agentSteps / f.seconds : 0.0;
      std::printf("%-32s %12lld %8.3fs %16.0f %11.2fx\n", rules[entry.first].name, f.agentSteps, f.seconds, rate,
                  rate / standardRate);
   }
}

} // namespace

int main(int argc, char** argv)
{
   for (int which = 0; which < static_cast<int>(sizeof rules / sizeof rules[0]); which++) {
      benchsupport::registerOnce(std::string("AgentRun/") + rules[which].name,
          BM_AgentRun, {which}, benchmark::kSecond);
   }
   benchmark::Initialize(&argc, argv);
   benchmark::RunSpecifiedBenchmarks();
   printSummary();
   benchmark::Shutdown();
   return 0;
}
