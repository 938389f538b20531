/*
 * Checks computeAxialMeasures in three ways: against values worked out by hand on graphs of a few
 * lines, against the literal search of axialreference on larger ones, and against itself on one
 * thread and on eight. A test turns an adjacency into a map with axialgraph::fill, runs the
 * analysis and reads the attribute table back by column name, where -1 stands for a value that is
 * not defined. Thread count, progress clock and random stream 0 outlast a single test, so the
 * first two are put back after use and the stream is seeded before runs whose draws are compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "axial/shapegraph.h"
#include "axial_graphs.h"
#include "axial_reference.h"
#include "axial_test_helpers.h"
#include "foundation/communicator.h"
#include "foundation/parallelfor.h"
#include "foundation/progresstimer.h"
#include "foundation/randomstreams.h"

using axialgraph::column;
using axialgraph::radiusList;

namespace {

// Runs the analysis and says whether it finished.
bool analyse(ShapeGraph& map, std::initializer_list<int> radii, bool choice = false, bool local = false,
             bool fullOutput = false, int weightColumn = -1, bool simple = false, Communicator* comm = nullptr)
{
   return map.computeAxialMeasures(comm, radiusList(radii), choice, local, fullOutput, weightColumn, simple);
}

// Restores the thread count after a test that sets it.
struct ThreadCount
{
   // The destructor sets 0, not the count found before, so two of these must not be nested.
   explicit ThreadCount(int n) { setParallelThreadCount(n); }
   ~ThreadCount() { setParallelThreadCount(0); }
};

std::vector<std::string> namesOf(ShapeGraph& map)
{
   std::vector<std::string> names;
   for (int c = 0; c < map.attributes.getColumnCount(); c++) {
      names.push_back(map.attributes.getColumnName(c).c_str());
   }
   return names;
}

} // namespace

// Rows 0 and 3 are the ends, with the others at depths 1, 2 and 3, so T = 6 and the mean depth is
// 2. Rows 1 and 2 have depths 1, 1 and 2, so T = 4 and the mean is 4/3.
TEST(AxialAnalysis, ChainOfFourGivesTheWorkedValuesAtItsEndAndInnerLines)
{
   ShapeGraph map("chain", MAP_AXIAL);
   axialgraph::fill(map, axialgraph::chain(4));
   ASSERT_TRUE(analyse(map, {-1}, true, true, true));
   struct Case
   {
      const char* measure;
      double end;
      double inner;
   };
   const Case cases[] = {
       {"Node Count", 4, 4},
       {"Mean Depth", 2, 4.0 / 3},
       {"Total Depth", 6, 4},
       {"RA", 1, 1.0 / 3},
       {"RRA", 3, 1},
       {"Integration [HH]", 1.0 / 3, 1},
       {"Integration [P-value]", 1.0 / 3, 1},
       {"Integration [Tekl]", 0, -1},         // T - k + 1 is 1 for the inner line
       {"RA [Penn]", 0, 2.0 / 3},
       {"Entropy", 1.5, 1},
       {"Relativised Entropy", 0.8102831865137341, 0.5889356660692524},
       {"Intensity", 3, -1},                  // T = k for the inner line
       {"Harmonic Mean Depth", 5.0 / 3, 8.0 / 3},
       {"Control", 0.5, 1.5},
       {"Controllability", 0.5, 2.0 / 3},
       {"Choice", 0, 4},
       {"Choice [Norm]", 0, 4.0 / 3},
   };
   for (const Case& c : cases) {
      EXPECT_FLOAT_EQ(column(map, 0, c.measure), static_cast<float>(c.end)) << c.measure;
      EXPECT_FLOAT_EQ(column(map, 3, c.measure), static_cast<float>(c.end)) << c.measure;
      EXPECT_FLOAT_EQ(column(map, 1, c.measure), static_cast<float>(c.inner)) << c.measure;
      EXPECT_FLOAT_EQ(column(map, 2, c.measure), static_cast<float>(c.inner)) << c.measure;
   }
}

TEST(AxialAnalysis, ALineWithoutConnectionsCountsItselfAndIsMinusOneEverywhereElse)
{
   ShapeGraph map("alone", MAP_AXIAL);
   axialgraph::fill(map, axialgraph::Adjacency(1));
   map.attributes.insertColumn("Weight");
   map.attributes.setValue(0, map.attributes.getColumnIndex("Weight"), 2.0f);
   ASSERT_TRUE(analyse(map, {-1}, true, true, true, map.attributes.getColumnIndex("Weight")));
   // Walks the columns the run really made, not a list, so a measure that gives a lone line some
   // other value fails here too. The line's own weight is all of Total Weight.
   for (const std::string& name : namesOf(map)) {
      const float expected = name == "Node Count" ? 1.0f : name == "Total Weight" || name == "Weight" ? 2.0f : -1.0f;
      EXPECT_EQ(column(map, 0, name), expected) << name;
   }
}

// Two nodes are enough for a mean depth and an entropy, but not for the measures that need a third
// line, choice among them. Intensity is -1 because the total depth 1 does not exceed the node
// count 2.
TEST(AxialAnalysis, TwoConnectedLinesHaveTheEntropyOfTheirLevelsAndNoIntegration)
{
   ShapeGraph map("pair", MAP_AXIAL);
   axialgraph::fill(map, axialgraph::chain(2));
   ASSERT_TRUE(analyse(map, {-1}, true, false, true));
   for (int row : {0, 1}) {
      EXPECT_EQ(column(map, row, "Node Count"), 2.0f);
      EXPECT_EQ(column(map, row, "Mean Depth"), 1.0f);
      EXPECT_FLOAT_EQ(column(map, row, "Entropy"), 0.5f);
      // The one level holds half of the nodes and, at mean depth 1, is compared with exp(-1), so
      // the logarithm is taken of 0.5 x e.
      EXPECT_FLOAT_EQ(column(map, row, "Relativised Entropy"), static_cast<float>(0.5 * std::log2(0.5 * std::exp(1.0))));
      EXPECT_EQ(column(map, row, "Intensity"), -1.0f);
      EXPECT_EQ(column(map, row, "Harmonic Mean Depth"), 3.0f);
      for (const char* undefined : {"Integration [HH]", "Integration [P-value]", "Integration [Tekl]", "RA",
                                    "RRA", "RA [Penn]", "Total Depth", "Choice", "Choice [Norm]"}) {
         EXPECT_EQ(column(map, row, undefined), -1.0f) << undefined;
      }
   }
}

// From the centre all others lie at depth 1, so RA would be 0 and its inverse undefined. Total
// Depth is -1 as well, since the reference writes it under the same condition as RA.
TEST(AxialAnalysis, ALineReachingEveryOtherDirectlyHasNoIntegrationNorTotalDepth)
{
   ShapeGraph map("star", MAP_AXIAL);
   axialgraph::fill(map, axialgraph::fromEdges(4, {{0, 1}, {0, 2}, {0, 3}}));
   ASSERT_TRUE(analyse(map, {-1}, false, false, true));
   EXPECT_EQ(column(map, 0, "Mean Depth"), 1.0f);
   for (const char* undefined : {"Integration [HH]", "Integration [P-value]", "Integration [Tekl]", "Total Depth"}) {
      EXPECT_EQ(column(map, 0, undefined), -1.0f) << undefined;
   }
   // A leaf has depths 1, 2 and 2: mean depth 5/3, RA 2/3, RRA 2 and integration 1/2.
   EXPECT_GT(column(map, 1, "Integration [HH]"), 0.0f);
}

// The pair of end lines is counted from each end, so the middle gets 2, and normalised 2 x 2 / ((3
// - 1) x (3 - 2)) = 2.
TEST(AxialAnalysis, ChainOfThreeGivesTheMiddleLineAllTheChoice)
{
   ShapeGraph map("chain", MAP_AXIAL);
   axialgraph::fill(map, axialgraph::chain(3));
   ASSERT_TRUE(analyse(map, {-1}, true));
   EXPECT_EQ(column(map, 1, "Choice"), 2.0f);
   EXPECT_EQ(column(map, 1, "Choice [Norm]"), 2.0f);
   for (int end : {0, 2}) {
      EXPECT_EQ(column(map, end, "Choice"), 0.0f);
      EXPECT_EQ(column(map, end, "Choice [Norm]"), 0.0f);
   }
}

TEST(AxialAnalysis, RadiusListBecomesAnAscendingSetWithTheUnlimitedRadiusShownLast)
{
   struct Case
   {
      std::initializer_list<int> radii;
      std::vector<std::string> suffixes;
      std::string displayed;
   };
   const Case cases[] = {
       {{3, 2, 2, -1, 3}, {" R2", " R3", ""}, "Integration [HH]"},
       {{2}, {" R2"}, "Integration [HH] R2"},
       {{-1, -1}, {""}, "Integration [HH]"},
   };
   for (const Case& c : cases) {
      ShapeGraph map("chain", MAP_AXIAL);
      axialgraph::fill(map, axialgraph::chain(6));
      ASSERT_TRUE(analyse(map, c.radii));
      std::vector<std::string> expected;
      for (const std::string& s : c.suffixes) {
         for (const char* m : {"Entropy", "Harmonic Mean Depth", "Integration [HH]", "Integration [P-value]",
                               "Integration [Tekl]", "Intensity", "Mean Depth", "Node Count", "Relativised Entropy"}) {
            expected.push_back(m + s);
         }
      }
      std::vector<std::string> names = namesOf(map);
      std::sort(expected.begin(), expected.end());
      std::sort(names.begin(), names.end());
      EXPECT_EQ(names, expected) << c.displayed;
      EXPECT_EQ(std::string(map.attributes.getColumnName(map.displayedAttribute).c_str()), c.displayed);
      EXPECT_EQ(map.attributes.getDisplayColumn(), map.displayedAttribute);
   }
}

TEST(AxialAnalysis, RadiiCountTheirOwnDepthsAndAWideRadiusEqualsTheUnlimitedOne)
{
   // On a chain of 6, line 0 reaches depth 5 and line 2 depth 3.
   ShapeGraph map("chain", MAP_AXIAL);
   axialgraph::fill(map, axialgraph::chain(6));
   ASSERT_TRUE(analyse(map, {1, 2, 3, 9, -1}, true, false, true));
   EXPECT_EQ(column(map, 0, "Node Count R1"), 2.0f);
   EXPECT_EQ(column(map, 0, "Node Count R2"), 3.0f);
   EXPECT_EQ(column(map, 0, "Total Depth R2"), 3.0f);
   // Within 2 steps only the pair (1, 3), both ways, passes through line 2.
   EXPECT_EQ(column(map, 2, "Choice R2"), 2.0f);
   // No depth here reaches 9, so that search runs dry just as the unlimited one does, and the
   // values must match exactly, also where they depend on how many levels were searched.
   for (int row : {0, 2}) {
      for (const char* m : {"Node Count", "Total Depth", "Mean Depth", "Integration [HH]", "Entropy",
                            "Harmonic Mean Depth", "RA [Penn]", "Choice", "Choice [Norm]"}) {
         EXPECT_EQ(column(map, row, std::string(m) + " R9"), column(map, row, m)) << m << " row " << row;
      }
   }
   // Radius 3 is line 2's greatest depth: the same lines and depths, but
   // the search stopped at the radius rather than running dry.
   EXPECT_EQ(column(map, 2, "Node Count R3"), column(map, 2, "Node Count"));
   EXPECT_EQ(column(map, 2, "Total Depth R3"), 9.0f);
   EXPECT_EQ(column(map, 2, "Total Depth"), 9.0f);
   // 2, 2 and 1 lines at depths 1 to 3: 1/2 + 1/2 + 1 = 2.
   EXPECT_FLOAT_EQ(column(map, 2, "Harmonic Mean Depth R3"), 4.0f / 2.0f);
   // Running dry adds one more empty level, so 5 is divided by the same 2.
   EXPECT_FLOAT_EQ(column(map, 2, "Harmonic Mean Depth"), 5.0f / 2.0f);
   // The first term is (6 - (3 + 1) / 2) x 3 = 12 for three levels searched and (6 - (4 + 1) / 2)
   // x 4 = 14 for four; the 5 is the node count less one.
   EXPECT_FLOAT_EQ(column(map, 2, "RA [Penn] R3"), (12.0f - 9.0f) / (12.0f - 5.0f));
   EXPECT_FLOAT_EQ(column(map, 2, "RA [Penn]"), (14.0f - 9.0f) / (14.0f - 5.0f));
}

TEST(AxialAnalysis, SimpleVersionMakesOnlyTheCoreColumns)
{
   ShapeGraph map("chain", MAP_AXIAL);
   axialgraph::fill(map, axialgraph::chain(5));
   map.attributes.insertColumn("W");
   // Local measures and full output are asked for as well: Control, Controllability, RRA and RA
   // [Penn] must stay away all the same, while RA and Total Depth are still made.
   ASSERT_TRUE(analyse(map, {-1}, true, true, true, map.attributes.getColumnIndex("W"), true));
   std::vector<std::string> names = namesOf(map);
   std::vector<std::string> expected = {"Choice", "Choice [Norm]", "Choice [W Wgt]", "Choice [W Wgt][Norm]",
                                        "Integration [HH]", "Mean Depth", "Mean Depth [W Wgt]", "Node Count",
                                        "RA", "Total Depth", "Total W", "W"};
   std::sort(names.begin(), names.end());
   std::sort(expected.begin(), expected.end());
   EXPECT_EQ(names, expected);
}

TEST(AxialAnalysis, WeightedMeasuresUseTheWeightColumnAndAZeroTotalWeightGivesNoValue)
{
   ShapeGraph map("chain", MAP_AXIAL);
   axialgraph::fill(map, axialgraph::chain(3));
   map.attributes.insertColumn("Line Length");
   const int w = map.attributes.getColumnIndex("Line Length");
   const float lengths[] = {1.0f, 2.0f, 4.0f};
   for (int r = 0; r < 3; r++) {
      map.attributes.setValue(r, w, lengths[r]);
   }
   ASSERT_TRUE(analyse(map, {2, -1}, true, false, false, w));
   EXPECT_EQ(column(map, 0, "Total Line Length"), 7.0f);
   EXPECT_EQ(column(map, 0, "Total Line Length R2"), 7.0f);
   // From line 0: depth 1 x 2 + depth 2 x 4 over the total 7.
   EXPECT_FLOAT_EQ(column(map, 0, "Mean Depth [Line Length Wgt]"), 10.0f / 7.0f);
   // The middle line carries 1 x 4 both ways, and half of each pair's
   // product goes to each end.
   EXPECT_EQ(column(map, 1, "Choice [Line Length Wgt]"), 8.0f);
   EXPECT_EQ(column(map, 0, "Choice [Line Length Wgt]"), 4.0f);
   EXPECT_EQ(column(map, 2, "Choice [Line Length Wgt]"), 4.0f);
   EXPECT_FLOAT_EQ(column(map, 1, "Choice [Line Length Wgt][Norm]"), 16.0f / 49.0f);

   // The columns made since have moved the weight column.
   const int moved = map.attributes.getColumnIndex("Line Length");
   for (int r = 0; r < 3; r++) {
      map.attributes.setValue(r, moved, 0.0f);
   }
   ASSERT_TRUE(analyse(map, {-1}, true, false, false, moved));
   // With a total weight of 0 the two quotients have no value and give -1, whereas the plain sum
   // of products is a true 0.
   EXPECT_EQ(column(map, 1, "Total Line Length"), 0.0f);
   EXPECT_EQ(column(map, 1, "Mean Depth [Line Length Wgt]"), -1.0f);
   EXPECT_EQ(column(map, 1, "Choice [Line Length Wgt][Norm]"), -1.0f);
   EXPECT_EQ(column(map, 1, "Choice [Line Length Wgt]"), 0.0f);
}

TEST(AxialAnalysis, RunningAgainResetsAndRefillsTheSameColumns)
{
   ShapeGraph map("chain", MAP_AXIAL);
   axialgraph::fill(map, axialgraph::chain(5));
   // A column that already bears a measure's name is taken over: the 99 must give way to the new
   // value.
   map.attributes.insertColumn("Node Count R2");
   map.attributes.setValue(0, map.attributes.getColumnIndex("Node Count R2"), 99.0f);
   ASSERT_TRUE(analyse(map, {2}, false, true, true));
   const auto first = axialgraph::columnsOf(map);
   EXPECT_EQ(column(map, 0, "Node Count R2"), 3.0f);
   ASSERT_TRUE(analyse(map, {2}, false, true, true));
   EXPECT_EQ(axialgraph::columnsOf(map), first);
}

TEST(AxialAnalysis, RefusesWhatItCannotMeasureAndChangesNothing)
{
   struct Case
   {
      const char* what;
      std::initializer_list<int> radii;
      int weightColumn;
      bool breakConnections;
   };
   // The table holds only W, at index 0, so 1 is the first index past it and -2 the first below
   // the -1 that means no weights.
   const Case cases[] = {
       {"an empty radius list", {}, -1, false},
       {"a weight column past the table", {-1}, 1, false},
       {"a weight column below -1", {-1}, -2, false},
       {"a connection naming no line", {-1}, -1, true},
   };
   for (const Case& c : cases) {
      ShapeGraph map("chain", MAP_AXIAL);
      axialgraph::fill(map, axialgraph::chain(3));
      map.attributes.insertColumn("W");
      if (c.breakConnections) {
         map.connectors[1].connections.push_back(7);
      }
      EXPECT_FALSE(analyse(map, c.radii, true, true, true, c.weightColumn)) << c.what;
      // W alone must remain, so the arguments and connections have to be checked before any column
      // is made.
      EXPECT_EQ(namesOf(map), std::vector<std::string>{"W"}) << c.what;
   }
   ShapeGraph unconnected("no graph", MAP_AXIAL);
   axialgraph::fill(unconnected, axialgraph::chain(3));
   unconnected.connectors.clear_and_free();
   EXPECT_FALSE(analyse(unconnected, {-1}));
   EXPECT_EQ(unconnected.attributes.getColumnCount(), 0);
}

TEST(AxialAnalysis, AnEmptyMapGetsItsColumnsAndFinishes)
{
   ShapeGraph map("empty", MAP_AXIAL);
   // No lines and no connectors agree with each other, so unlike the unconnected map above this
   // one is accepted and still gets its columns.
   EXPECT_TRUE(analyse(map, {-1}, true, true));
   EXPECT_NE(map.attributes.getColumnIndex("Integration [HH]"), -1);
}

// Every option against the literal one-thread reference, over graphs with
// several components, long chains and dense parts: all values bit for bit
// (the weighted choice adds the same products in another order, so to the
// float's precision), and stream 0 left where the reference leaves it.
TEST(AxialAnalysis, EveryOptionMatchesTheLiteralSearchOnOneThreadAndOnMany)
{
   struct Case
   {
      std::vector<int> radii;
      bool choice, local, full, weighted, simple;
   };
   // The large graphs below name these cases by position, 0, 1 and 6, so new ones belong at the
   // end.
   const Case cases[] = {
       {{-1}, true, true, true, true, false},
       {{1, 2, 3, -1}, true, true, true, true, false},
       {{2, 4}, true, false, true, false, false},
       {{3}, false, true, true, true, false},
       {{2, -1}, true, true, true, true, true},
       {{1}, true, false, false, true, false},
       {{2}, true, true, true, true, false},
   };
   std::vector<axialgraph::Adjacency> graphs;
   for (uint32_t seed = 1; seed <= 3; seed++) {
      axialgraph::Adjacency a = axialgraph::randomConnected(60, 1.6, seed);
      axialgraph::Adjacency b = axialgraph::randomTree(25, seed + 10);
      // Two components and an isolated line.
      for (auto& list : b) {
         // The tree's own numbers 0 to 24 become 60 to 84, the places its lists take once they are
         // appended to a.
         for (int& j : list) {
            j += 60;
         }
      }
      a.insert(a.end(), b.begin(), b.end());
      a.push_back({});
      graphs.push_back(a);
   }
   graphs.push_back(axialgraph::chain(40));
   // The large graphs are slow to search literally: choice is what they
   // are there for, with only the first cases, some on many threads only.
   struct Large
   {
      size_t graph;
      std::vector<size_t> cases;
      bool oneThread;
   };
   // Each entry takes graphs.size() as its graph's index, so it has to be pushed just before that
   // graph.
   std::vector<Large> large;
   // Frontiers of a few hundred lines: many words of remaining positions.
   large.push_back({graphs.size(), {0, 1}, false});
   graphs.push_back(axialgraph::randomConnected(400, 5.0, 9));
   // A street grid of about 650 lines, deep, lines crossing far apart in
   // number.
   large.push_back({graphs.size(), {0, 1}, true});
   graphs.push_back(axialgraph::streetLattice(24, 4));
   // A frontier of more than a thousand lines, drawn only from the centre
   // within radius 2.
   large.push_back({graphs.size(), {6}, true});
   graphs.push_back(axialgraph::hub(1030, 200, 5));
   // A graph not listed in large runs every case on both thread counts; a listed one runs only its
   // own cases, and on one thread only if it says so.
   const auto skipped = [&](size_t g, size_t c, int threads) {
      for (const Large& l : large) {
         if (l.graph == g) {
            return std::find(l.cases.begin(), l.cases.end(), c) == l.cases.end() || (threads == 1 && !l.oneThread);
         }
      }
      return false;
   };

   // The reference of a graph and case, worked out once for both thread
   // counts, with the draw that follows its last.
   std::map<std::pair<size_t, size_t>, std::pair<axialreference::Columns, uint32_t>> references;
   for (int threads : {1, 8}) {
      ThreadCount count(threads);
      for (size_t g = 0; g < graphs.size(); g++) {
         for (const Case& c : cases) {
            if (skipped(g, static_cast<size_t>(&c - cases), threads)) {
               continue;
            }
            ShapeGraph map("graph", MAP_AXIAL);
            axialgraph::fill(map, graphs[g]);
            axialreference::Options o;
            o.radii = c.radii;
            o.choice = c.choice;
            o.local = c.local;
            o.fullOutput = c.full;
            o.simple = c.simple;
            int weightColumn = -1;
            if (c.weighted) {
               map.attributes.insertColumn("Len");
               weightColumn = map.attributes.getColumnIndex("Len");
               o.weightName = "Len";
               for (size_t i = 0; i < graphs[g].size(); i++) {
                  // Weights from 0.5 to 4.94 in a scattered order. The reference gets the same
                  // float widened to double, so both sides start from equal numbers.
                  const float w = 0.5f + static_cast<float>((i * 7919) % 13) * 0.37f;
                  map.attributes.setValue(static_cast<int>(i), weightColumn, w);
                  o.weights.push_back(w);
               }
            }
            pvector<int> radii;
            for (int r : c.radii) {
               radii.push_back(r);
            }
            seedRandom(1000 + static_cast<uint32_t>(g), 0);
            ASSERT_TRUE(map.computeAxialMeasures(nullptr, radii, c.choice, c.local, c.full, weightColumn, c.simple));
            // Comparing the draw that follows the run shows whether it used up as many numbers as
            // the reference, which the values alone might not tell.
            const uint32_t ourNext = nextRandom(0);
            auto known = references.find({g, static_cast<size_t>(&c - cases)});
            if (known == references.end()) {
               seedRandom(1000 + static_cast<uint32_t>(g), 0);
               // A statement of its own: the draw below must come after the whole search, and the
               // arguments of one call are evaluated in no fixed order.
               axialreference::Columns reference = axialreference::compute(graphs[g], o);
               known = references.emplace(std::make_pair(g, static_cast<size_t>(&c - cases)),
                                          std::make_pair(std::move(reference), nextRandom(0)))
                           .first;
            }
            // A copy, because the weight column is added to it while the stored reference has to
            // serve the next thread count.
            axialreference::Columns expected = known->second.first;
            EXPECT_EQ(known->second.second, ourNext) << "graph " << g;
            if (c.weighted) {
               expected["Len"] = std::vector<double>(o.weights.begin(), o.weights.end());
            }
            axialreference::Columns got = axialgraph::columnsOf(map);
            ASSERT_EQ(got.size(), expected.size()) << "graph " << g;
            for (const auto& [name, values] : expected) {
               ASSERT_EQ(got.count(name), 1u) << name;
               // A test of the name's beginning, so it covers every radius and the normalised
               // form, which are built from the same sums.
               const bool weightedChoice = name.rfind("Choice [Len Wgt]", 0) == 0;
               for (size_t row = 0; row < values.size(); row++) {
                  const float want = static_cast<float>(values[row]);
                  const float have = static_cast<float>(got[name][row]);
                  if (weightedChoice) {
                     ASSERT_NEAR(have, want, 1e-5 * std::fabs(want)) << name << " row " << row << " graph " << g;
                  }
                  else {
                     ASSERT_EQ(have, want) << name << " row " << row << " graph " << g << " threads " << threads;
                  }
               }
            }
         }
      }
   }
}

// The weighted choice, held only to a tolerance against the reference, must here be equal to the
// last bit: the thread count may not change the order in which its products are added.
TEST(AxialAnalysis, OneThreadAndEightGiveTheSameColumnsAndStatistics)
{
   const axialgraph::Adjacency graph = axialgraph::randomConnected(300, 2.4, 77);
   std::vector<axialreference::Columns> runs;
   std::vector<std::vector<double>> totals;
   for (int threads : {1, 8}) {
      ThreadCount count(threads);
      ShapeGraph map("graph", MAP_AXIAL);
      axialgraph::fill(map, graph);
      map.attributes.insertColumn("W");
      const int w = map.attributes.getColumnIndex("W");
      for (int r = 0; r < 300; r++) {
         // Weights such as 1.4 have no exact float, so sums taken in another order would tend to
         // differ in their last bits.
         map.attributes.setValue(r, w, 0.1f + static_cast<float>(r % 17) * 1.3f);
      }
      // Seeded in each round, or the second run would take up the stream where the first left it
      // and could choose other paths among equally short ones.
      seedRandom(5, 0);
      ASSERT_TRUE(analyse(map, {2, 5, -1}, true, true, true, w));
      runs.push_back(axialgraph::columnsOf(map));
      std::vector<double> t;
      for (int c = 0; c < map.attributes.getColumnCount(); c++) {
         t.push_back(map.attributes.getColumn(c).total);
         t.push_back(map.attributes.getColumn(c).min);
         t.push_back(map.attributes.getColumn(c).max);
      }
      totals.push_back(t);
   }
   EXPECT_EQ(runs[0], runs[1]);
   EXPECT_EQ(totals[0], totals[1]);
}

namespace {

// Counts what it hears and cancels once the run has begun.
class CancellingCommunicator : public Communicator
{
public:
   int records = -1;
   void postMessage(int message, int value) override
   {
      if (message == NUM_RECORDS) {
         records = value;
         // The run goes on until it next polls, which is why the test still finds finished lines.
         cancel();
      }
   }
};

using axialtest::leapingClock;

} // namespace

TEST(AxialAnalysis, CancellingKeepsTheFinishedLinesAndLeavesChoiceEmpty)
{
   // On one thread the lines are finished in order, so the finished ones form an unbroken run from
   // row 0 that can be counted.
   ThreadCount count(1);
   // The old clock is kept to be put back. With the leaping one the cancel is noticed at the first
   // poll, however fast the run is.
   const ProgressClock old = setProgressClock(leapingClock);
   ShapeGraph map("chain", MAP_AXIAL);
   axialgraph::fill(map, axialgraph::chain(50));
   CancellingCommunicator comm;
   EXPECT_THROW(analyse(map, {-1}, true, false, false, -1, false, &comm), Communicator::CancelledException);
   setProgressClock(old);
   EXPECT_EQ(comm.records, 50);
   // The first poll comes after the first task of lines.
   int written = 0;
   while (written < 50 && column(map, written, "Node Count") != -1.0f) {
      written++;
   }
   EXPECT_GT(written, 0);
   EXPECT_LT(written, 50);
   for (int row = 0; row < 50; row++) {
      // The chain is connected, so a finished line counts all 50 nodes, and every row past the
      // break must be untouched.
      EXPECT_EQ(column(map, row, "Node Count"), row < written ? 50.0f : -1.0f) << row;
      // Any origin can add to the choice of the lines between it and another, so no value is final
      // until the last origin is searched, and the finished lines stay at -1 too.
      EXPECT_EQ(column(map, row, "Choice"), -1.0f) << row;
   }
}
