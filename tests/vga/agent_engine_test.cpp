/*
 * Exercises the agent simulation on small plans whose every cell is known, from single looks and
 * steps up to whole engine runs. The helpers build a corridor with a side room, replace or extend
 * the visibility nodes of chosen cells, and read results back from the map's attribute table.
 * Looking rules are tested by placing an agent on a prepared cell, holding it there and making it
 * look again at each step. Engine runs add agent sets, seed the random streams and then check the
 * count columns, the trails and the trails file. Seeding comes before the first random draw that a
 * result depends on, and a map's graph is made before its nodes are altered.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "foundation/progresstimer.h"
#include "foundation/randomstreams.h"
#include "pointmap_testutil.h"
#include "visibility_plans.h"
#include "vga/agentengine.h"
#include "vga/pointmap.h"
#include "vga/visibilitynode.h"

namespace {

// A corridor of 15 x 3 cells with a room of 5 x 4 cells opening off its
// middle through a doorway two cells wide; cell centres sit on whole
// numbers, walls halfway between. Its visibility graph is made.
PlanMap corridorPlan(bool fill = true)
{
   // The corridor's upper wall stops at 7.53 and resumes at 9.47, which leaves the cells at x = 8
   // and x = 9 open as the doorway. The walls at x = 5.5 and 10.5 and at y = 7.5 bound a room of
   // cells 6 to 10 by 4 to 7. Tests name cells by these coordinates, so moving a wall changes
   // their expected values.
   auto drawing = makeDrawing({{Point2f(0.5, 0.5), Point2f(15.5, 0.5)},
                               {Point2f(15.5, 0.5), Point2f(15.5, 3.5)},
                               {Point2f(15.5, 3.5), Point2f(9.47, 3.5)},
                               {Point2f(7.53, 3.5), Point2f(0.5, 3.5)},
                               {Point2f(0.5, 3.5), Point2f(0.5, 0.5)},
                               {Point2f(5.5, 3.5), Point2f(5.5, 7.5)},
                               {Point2f(5.5, 7.5), Point2f(10.5, 7.5)},
                               {Point2f(10.5, 7.5), Point2f(10.5, 3.5)}},
                              Rect2f(Point2f(0, 0), Point2f(16, 8)));
   // The unfilled variant has a grid but no filled cells and no graph, so its cells have no nodes
   // to look from. The drawing is moved into the plan before its pointer is passed to PointMaps,
   // because the local variable no longer owns it after the move.
   if (!fill) {
      PlanMap plan;
      plan.drawing = std::move(drawing);
      plan.maps = std::make_unique<PointMaps>(plan.drawing.get());
      plan.maps->appendNewMap(pstring("Corridor"));
      plan.map().defineGrid(1.0, Point2f(0, 0));
      return plan;
   }
   // The fill starts at (2, 2) in the corridor and reaches the room only through the doorway. The
   // graph comes after it and gives the cells the nodes that tests later dereference without a
   // null check.
   PlanMap plan = fillPlan(std::move(drawing), 1.0, Point2f(2, 2));
   plan.map().makeGraph(nullptr, false, -1.0);
   return plan;
}

PixelRef cellAt(PointMap& map, double x, double y) { return map.pointToCell(Point2f(x, y)); }

// Every cell's gate number: gate 1 across the corridor at x = 3, gate 2
// along the room's first row, -1 elsewhere.
void addGates(PointMap& map)
{
   AttributeTable& table = map.getAttributeTable();
   table.insertColumn(pstring("__Internal_Gate"));
   table.insertColumn(pstring("__Internal_Gate_Counts"));
   // The index is looked up after both insertions, so it is right wherever the table puts the
   // second column.
   const int gateColumn = table.getColumnIndex(pstring("__Internal_Gate"));
   for (int row = 0; row < table.getRowCount(); row++) {
      const PixelRef p(table.getRowKey(row));
      const Point2f at = map.depixelate(p);
      int gate = -1;
      // Exact comparison with 3.0 and 4.0 works because cell centres sit on whole numbers. The two
      // tests cannot both hold for one cell: x = 3 lies only in the corridor, whose rows end at y
      // = 3, while y = 4 lies only in the room.
      if (at.x == 3.0) {
         gate = 1;
      }
      else if (at.y == 4.0) {
         gate = 2;
      }
      table.setValue(row, gateColumn, static_cast<float>(gate));
   }
}

// Finds the row by the cell's key, not by its position. Both the cell's row and the column must
// exist, since the two indexes go unchecked into getValue.
float cellValue(PointMap& map, const PixelRef& p, const char* column)
{
   AttributeTable& table = map.getAttributeTable();
   return table.getValue(table.getRowIndex(pixelKey(p)), table.getColumnIndex(pstring(column)));
}

// The total is the one the table keeps for the column. Callers rely on unset cells, which read as
// -1, not lowering it: a column just inserted totals 0, and seven counted steps total 7 although
// other cells still read -1.
double columnTotal(PointMap& map, const char* column)
{
   AttributeTable& table = map.getAttributeTable();
   return table.getColumn(table.getColumnIndex(pstring(column))).total;
}

// The process id and the test's name keep folders apart, both between test programs running at
// once and between tests of one program. It can only be built inside a running test, because
// current_test_info() is null elsewhere. The folder and all it holds go when the object does, so
// anything worth keeping must be written outside it.
struct TempFolder
{
   std::filesystem::path path;
   TempFolder()
       : path(std::filesystem::temp_directory_path() /
              ("agent-engine-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name()))
   {
      std::filesystem::create_directories(path);
   }
   ~TempFolder() { std::filesystem::remove_all(path); }
};

// A file that cannot be opened reads as empty, so the failure shows in the caller's comparison and
// not here.
std::string readText(const std::filesystem::path& file)
{
   std::ifstream in(file, std::ios::binary);
   std::ostringstream out;
   out << in.rdbuf();
   return out.str();
}

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// three times in "aaaa". The piece must not be empty, as an empty one matches at every position.
int countOf(const std::string& text, const std::string& piece)
{
   int n = 0;
   for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
      n++;
   }
   return n;
}

// The set is stored first and then filled in through a reference to the stored element, so later
// changes by the caller reach the engine. Finish with one returned reference before adding the
// next set, as the seeded run does; growing the container may move its elements.
AgentSet& addSet(AgentEngine& engine, int selection, double rate, int lifetime)
{
   engine.agentSets.push_back(AgentSet());
   AgentSet& set = engine.agentSets.tail();
   set.destinationSelection = selection;
   set.releaseRate = rate;
   set.lifetime = lifetime;
   return set;
}

// An agent of a program that never looks again on its own: its heading
// stays as the test sets it.
struct Walker
{
   // The agent keeps a pointer to the program beside it, so a Walker must stay where it was built:
   // a copy's agent would still point at the first one's program. The program's values are set
   // after the agent is constructed but before any test calls start().
   AgentProgram program;
   Agent agent;
   Walker(PointMap& map, int outputMode) : agent(&program, &map, outputMode)
   {
      program.destinationSelection = 0;
      program.steps = 1 << 30;
   }
};

// The cells that an agent of an occlusion rule, standing on `from`, looks
// towards in `looks` looks one after another, with the stream seeded
// first; with a heading given, the agent faces it before every look.
std::vector<PixelRef> occlusionTargets(PointMap& map, const PixelRef& from, int selection, int seed,
                                       int looks, const Point2f* heading = nullptr)
{
   // With one step per decision, each step() brings a new look, and marking the agent stopped
   // keeps it on its cell in between. The target is moved out to (1000, 1000) before every look so
   // that the agent never counts as having reached it, which would change what the memory rule
   // offers.
   AgentProgram program;
   program.destinationSelection = selection;
   program.steps = 1;
   Agent agent(&program, &map, 0);
   // Seeding precedes start(), so whatever start() draws comes from the same stream. A different
   // number of draws there would shift all the looks that follow. The look made by start() itself
   // is not among the returned targets.
   seedRandom(seed, 0);
   agent.start(from, -1);
   agent.stopped = true;
   std::vector<PixelRef> targets;
   for (int i = 0; i < looks; i++) {
      if (heading != nullptr) {
         agent.heading = *heading;
      }
      agent.targetLocation = Point2f(1000, 1000);
      agent.step();
      // Passing false lets a target outside the grid come back as its own cell. The far points
      // that callers plant, such as (60, 30) or (-50, -2), lie outside and could not be recognised
      // otherwise.
      targets.push_back(map.pointToCell(agent.targetLocation, false));
   }
   return targets;
}

} // namespace

TEST(AgentDirections, BinOfAVectorCountsFromEastTowardsNorth)
{
   struct Case
   {
      Point2f v;
      int bin;
   };
   const double a = 2.0 * 3.14159265358979323846 / 32.0;
   // Each of the 32 bins is 11.25 degrees wide and centred on its direction, so the edge between
   // bins 0 and 1 lies at 0.5 a: 0.49 a stays in 0 and 0.51 a goes to 1. Below east the count
   // wraps, so -0.2 a rounds to 0 and -0.7 a to -1, which is bin 31. Lengths just over 1 are
   // outside the domain of an arc cosine yet must still give a bin. The zero vector has no
   // direction and is pinned to 8.
   const Case cases[] = {{Point2f(1, 0), 0},
                         {Point2f(0, 1), 8},
                         {Point2f(-1, 0), 16},
                         {Point2f(0, -1), 24},
                         {Point2f(std::cos(0.49 * a), std::sin(0.49 * a)), 0},
                         {Point2f(std::cos(0.51 * a), std::sin(0.51 * a)), 1},
                         {Point2f(std::cos(-0.2 * a), std::sin(-0.2 * a)), 0},
                         {Point2f(std::cos(-0.7 * a), std::sin(-0.7 * a)), 31},
                         {Point2f(1.0000001, 0), 0},
                         {Point2f(-1.0000001, -0.0), 16},
                         {Point2f(0, 0), 8}};
   for (const Case& c : cases) {
      EXPECT_EQ(binFromVector(c.v), c.bin) << c.v.x << ", " << c.v.y;
   }
}

TEST(AgentEngineRun, ReleaseRateZeroLeavesGateCountsUnsetButDisplayed)
{
   PlanMap plan = corridorPlan();
   PointMap& map = plan.map();
   AgentEngine engine;
   engine.timesteps = 50;
   addSet(engine, AgentProgram::SEL_STANDARD, 0.0, 100);
   // Clearing the displayed attribute first makes the later check prove that the run itself
   // selected the column.
   map.setDisplayedAttribute(-1);
   engine.run(nullptr, map);

   AttributeTable& table = map.getAttributeTable();
   const int column = table.getColumnIndex(pstring("Gate Counts"));
   ASSERT_NE(column, -1);
   for (int row = 0; row < table.getRowCount(); row++) {
      EXPECT_EQ(table.getValue(row, column), -1.0f) << row;
   }
   EXPECT_EQ(map.getDisplayedAttribute(), column);
   EXPECT_EQ(engine.agentSets[0].size(), 0u);
}

TEST(AgentEngineRun, TrailCountIsClampedAndTheFileHoldsThatManyBlocks)
{
   struct Case
   {
      int asked;
      int kept;
   };
   TempFolder folder;
   PlanMap plan = corridorPlan();
   // The count is held to 1 to 50, so 0 becomes 1 and 60 becomes 50. All cases write to the same
   // path; the exact block counts therefore also show that a run replaces the previous file and
   // does not append to it.
   for (const Case c : {Case{0, 1}, Case{60, 50}, Case{3, 3}}) {
      AgentEngine engine;
      engine.timesteps = 20;
      engine.recordTrails = true;
      engine.trailCount = c.asked;
      engine.trailsPath = (folder.path / "trails.kvr").string();
      addSet(engine, AgentProgram::SEL_STANDARD, 1.0, 10);
      seedRandom(7, 0);
      EXPECT_TRUE(engine.run(nullptr, plan.map()));
      EXPECT_EQ(engine.trailCount, c.kept) << c.asked;
      const std::string text = readText(folder.path / "trails.kvr");
      EXPECT_EQ(text.substr(0, 4), "KVR\n");
      EXPECT_EQ(countOf(text, "Begin Polyline\n"), c.kept) << c.asked;
      EXPECT_EQ(countOf(text, "End Polyline\n"), c.kept) << c.asked;
   }
}

TEST(AgentEngineRun, UnwritableTrailsFileIsReportedAndCountsStayComplete)
{
   TempFolder folder;
   PlanMap plan = corridorPlan();
   AgentEngine engine;
   engine.timesteps = 30;
   engine.recordTrails = true;
   // The middle folder is never created, so opening the file must fail. run() reports that by
   // returning false, while the counting still has to happen.
   engine.trailsPath = (folder.path / "no such folder" / "trails.kvr").string();
   addSet(engine, AgentProgram::SEL_STANDARD, 1.0, 10);
   seedRandom(7, 0);
   EXPECT_FALSE(engine.run(nullptr, plan.map()));
   EXPECT_GT(columnTotal(plan.map(), "Gate Counts"), 0.0);
}

TEST(AgentEngineRun, AgentMakesExactlyItsLifetimeOfStepsFromItsReleaseStep)
{
   struct Case
   {
      int lifetime;
      int steps;
   };
   PlanMap plan = corridorPlan();
   // Lifetimes below 1 behave as 1, so 0 and -5 both give a single step.
   for (const Case c : {Case{1, 1}, Case{0, 1}, Case{-5, 1}, Case{4, 4}}) {
      AgentSet set;
      set.destinationSelection = AgentProgram::SEL_STANDARD;
      set.lifetime = c.lifetime;
      // The set is itself the program its agents follow, so it must outlive them and stay at the
      // same address.
      set.push_back(Agent(&set, &plan.map(), 0));
      ASSERT_TRUE(set.releaseAgent(0, -1));
      int steps = 0;
      // The set drops an agent whose lifetime is over, which ends the loop. The limit of 100 keeps
      // a failure from running for ever.
      while (set.size() > 0 && steps < 100) {
         set.move();
         steps++;
      }
      EXPECT_EQ(steps, c.steps) << c.lifetime;
   }

   // In a run: lifetime 1 with trails, every agent leaves at most one point
   // and is gone by the end of its release step.
   AgentEngine engine;
   engine.timesteps = 5;
   engine.recordTrails = true;
   // The trails are checked in memory through trails(), so the file output is discarded.
   engine.trailsPath = "/dev/null";
   addSet(engine, AgentProgram::SEL_STANDARD, 3.0, 1);
   seedRandom(11, 0);
   engine.run(nullptr, plan.map());
   EXPECT_EQ(engine.agentSets[0].size(), 0u);
   int recorded = 0;
   for (const auto& trail : engine.trails()) {
      EXPECT_LE(trail.size(), 1u);
      recorded += static_cast<int>(trail.size());
   }
   // Without this, a run that recorded nothing would pass the limit of one point per trail.
   EXPECT_GT(recorded, 0);
}

TEST(AgentEngineAgent, AgentOnACellThatSeesNothingStopsAndNeverCounts)
{
   PlanMap plan = corridorPlan();
   PointMap& map = plan.map();
   const PixelRef blind = cellAt(map, 12, 2);
   // An empty node replaces the one the graph made, so this filled cell sees nothing in any bin.
   // Its neighbours' nodes are left as they were.
   map.getPoint(blind).m_node = std::make_unique<VisibilityNode>();
   // Agents are driven directly here, without an engine run to create the column they count in, so
   // the test has to insert it before the first step.
   map.getAttributeTable().insertColumn(pstring("Gate Counts"));
   for (int selection : {AgentProgram::SEL_STANDARD, AgentProgram::SEL_LENGTH, AgentProgram::SEL_OPTIC_LENGTH,
                         AgentProgram::SEL_GIBSONIAN_LENGTH, AgentProgram::SEL_OCC_FURTHEST,
                         AgentProgram::SEL_OCC_ANY}) {
      AgentProgram program;
      program.destinationSelection = selection;
      program.steps = 1;
      Agent agent(&program, &map, Agent::OUTPUT_COUNTS);
      agent.start(blind, -1);
      EXPECT_TRUE(agent.stopped) << selection;
      const Point2f at = agent.location;
      for (int i = 0; i < 20; i++) {
         agent.step();
      }
      EXPECT_TRUE(agent.stopped) << selection;
      EXPECT_EQ(agent.node, blind) << selection;
      EXPECT_EQ(agent.location.x, at.x) << selection;
      EXPECT_EQ(agent.location.y, at.y) << selection;
   }
   EXPECT_EQ(columnTotal(map, "Gate Counts"), 0.0);
}

TEST(AgentEngineAgent, GateIsCountedOncePerVisitAtTheCellEntered)
{
   PlanMap plan = corridorPlan();
   PointMap& map = plan.map();
   addGates(map);
   AttributeTable& table = map.getAttributeTable();
   table.insertColumn(pstring("Gate Counts"));
   // The corridor is 3 cells wide; the gate at x = 3 is one column, so use
   // a walk that crosses it, turns back and crosses again, and a walk that
   // stays two steps inside a gate that is two columns wide.
   const int gateColumn = table.getColumnIndex(pstring("__Internal_Gate"));
   // Gate 1 now covers x = 3 and x = 4 in row 2, so a walk along that row spends two steps inside
   // one gate. That separates counting entries from counting steps.
   table.setValue(table.getRowIndex(pixelKey(cellAt(map, 4, 2))), gateColumn, 1.0f);

   Walker walker(map, Agent::OUTPUT_COUNTS | Agent::OUTPUT_GATES);
   Agent& agent = walker.agent;
   agent.start(cellAt(map, 1, 2), -1);
   EXPECT_EQ(agent.gate, -1);
   agent.heading = Point2f(1, 0);
   for (int i = 0; i < 5; i++) { // to x = 6, through both gate cells
      agent.step();
   }
   EXPECT_EQ(agent.node, cellAt(map, 6, 2));
   EXPECT_EQ(agent.gate, -1);
   agent.heading = Point2f(-1, 0);
   agent.step(); // back into the gate at x = 4
   agent.step();

   // The cells entered are 2, 3, 4, 5, 6 and then 5, 4. The gate is entered at 3 on the way out,
   // not again at 4 because the gate number stays 1, and once more at 4 on the way back, which
   // makes 2 entries. Each of the seven steps adds to "Gate Counts", so cell 4 holds 2 and cell 3
   // holds 1. The starting cell is never entered and stays at -1.
   EXPECT_EQ(cellValue(map, cellAt(map, 3, 2), "__Internal_Gate_Counts"), 1.0f);
   EXPECT_EQ(cellValue(map, cellAt(map, 4, 2), "__Internal_Gate_Counts"), 1.0f);
   EXPECT_EQ(columnTotal(map, "__Internal_Gate_Counts"), 2.0);
   // Every cell entered counts in "Gate Counts", the gate's too.
   EXPECT_EQ(cellValue(map, cellAt(map, 4, 2), "Gate Counts"), 2.0f);
   EXPECT_EQ(cellValue(map, cellAt(map, 3, 2), "Gate Counts"), 1.0f);
   EXPECT_EQ(cellValue(map, cellAt(map, 1, 2), "Gate Counts"), -1.0f);
   EXPECT_EQ(columnTotal(map, "Gate Counts"), 7.0);

   // An agent that starts inside a gate has already entered it.
   Walker inside(map, Agent::OUTPUT_GATES);
   inside.agent.start(cellAt(map, 3, 2), -1);
   EXPECT_EQ(inside.agent.gate, 1);
   inside.agent.heading = Point2f(1, 0);
   inside.agent.step();
   // Stepping from x = 3 to x = 4 stays within gate 1, so the total remains at the 2 entries of
   // the first walker.
   EXPECT_EQ(columnTotal(map, "__Internal_Gate_Counts"), 2.0);
}

TEST(AgentEngineAgent, BlockedStepSlidesFortyFiveDegreesOrSticks)
{
   struct Case
   {
      const char* name;
      Point2f from;
      Point2f heading;
      bool stuck;
      Point2f to;
   };
   const double r = std::sqrt(0.5);
   // A blocked step is tried again turned 45 degrees to either side. From (1, 3) heading
   // north-east, north is wall but east is free, so the agent lands on (2, 3). From (15, 2)
   // heading east, both turns reach x = 15.71, beyond the wall at 15.5, and the agent sticks. In
   // the corner at (15, 3) the turns are due north and due east, both blocked.
   const Case cases[] = {
       {"into the end wall", Point2f(15, 2), Point2f(1, 0), true, Point2f(15, 2)},
       {"along the wall, slides east", Point2f(1, 3), Point2f(r, r), false, Point2f(2, 3)},
       {"along the floor, slides east", Point2f(1, 1), Point2f(r, -r), false, Point2f(2, 1)},
       {"into a corner", Point2f(15, 3), Point2f(r, r), true, Point2f(15, 3)},
       {"straight on", Point2f(4, 2), Point2f(0, 1), false, Point2f(4, 3)},
       {"through the doorway", Point2f(8, 3), Point2f(0, 1), false, Point2f(8, 4)},
   };
   PlanMap plan = corridorPlan();
   PointMap& map = plan.map();
   for (const Case& c : cases) {
      Walker walker(map, 0);
      Agent& agent = walker.agent;
      AgentTrails trails;
      agent.start(cellAt(map, c.from.x, c.from.y), 0, &trails);
      agent.heading = c.heading;
      agent.step();
      EXPECT_EQ(agent.stuck, c.stuck) << c.name;
      EXPECT_EQ(agent.node, cellAt(map, c.to.x, c.to.y)) << c.name;
      EXPECT_NEAR(agent.location.x, c.to.x, 1e-9) << c.name;
      EXPECT_NEAR(agent.location.y, c.to.y, 1e-9) << c.name;
      // A slide moves the agent but leaves its heading alone, so the next step tries the original
      // direction first. A stuck step adds no point to the trail.
      EXPECT_EQ(agent.heading.x, c.heading.x) << c.name;
      EXPECT_EQ(trails[0].size(), c.stuck ? 0u : 1u) << c.name;
   }
}

TEST(AgentEngineRelease, ReleasePointsAreTheOnlyStartingCells)
{
   PlanMap plan = corridorPlan();
   PointMap& map = plan.map();
   const PixelRef only = cellAt(map, 8, 6);
   AgentSet set;
   set.destinationSelection = AgentProgram::SEL_STANDARD;
   // With a single release point, the random choice among points has only one possible outcome.
   set.releasePoints.push_back(pixelKey(only));
   for (int i = 0; i < 6; i++) {
      set.push_back(Agent(&set, &map, 0));
      ASSERT_TRUE(set.releaseAgent(i, -1));
      EXPECT_EQ(set[static_cast<size_t>(i)].node, only);
      EXPECT_FALSE(set[static_cast<size_t>(i)].stopped);
   }
   // The set holds agents 0 to 5, so index 6 names no agent and the release is refused.
   EXPECT_FALSE(set.releaseAgent(6, -1));

   // From anywhere, agents start only on filled cells.
   AgentSet anywhere;
   for (int i = 0; i < 40; i++) {
      anywhere.push_back(Agent(&anywhere, &map, 0));
      ASSERT_TRUE(anywhere.releaseAgent(i, -1));
      EXPECT_TRUE(map.getPoint(anywhere[static_cast<size_t>(i)].node).filled());
   }
}

TEST(AgentEngineRelease, ReleaseAnywhereOnAMapWithoutFilledCellsReleasesNothing)
{
   PlanMap plan = corridorPlan(false);
   PointMap& map = plan.map();
   // Makes sure the refusals below come from the lack of filled cells and not from a missing grid.
   ASSERT_TRUE(map.hasGrid());
   AgentEngine engine;
   engine.timesteps = 200;
   // The lifetime of 1000 exceeds the 200 timesteps, so an agent released at any moment would
   // still be in the set at the end. An empty set therefore means that none was ever released.
   addSet(engine, AgentProgram::SEL_STANDARD, 5.0, 1000);
   engine.run(nullptr, map);
   EXPECT_EQ(engine.agentSets[0].size(), 0u);

   AgentSet set;
   set.push_back(Agent(&set, &map, 0));
   EXPECT_FALSE(set.releaseAgent(0, -1));
}

TEST(AgentEngineRelease, ReleaseRateIsBoundedAndNonNumbersReleaseNothing)
{
   struct Case
   {
      double rate;
      double used;
   };
   // Negative rates and NaN become 0, while infinity and 1e12 drop to the maximum. NaN needs its
   // own case because every ordered comparison with it is false, so a simple pair of limits can
   // let it through.
   for (const Case c : {Case{-3, 0}, Case{std::nan(""), 0}, Case{HUGE_VAL, AgentSet::MAX_RELEASE_RATE},
                        Case{1e12, AgentSet::MAX_RELEASE_RATE}, Case{2.5, 2.5}}) {
      AgentSet set;
      set.releaseRate = c.rate;
      EXPECT_EQ(set.boundedReleaseRate(), c.used) << c.rate;
   }
}

TEST(AgentEngineLook, OcclusionRulesWithoutIsovistsWalkAsStandardAgents)
{
   PlanMap plan = corridorPlan();
   PointMap& map = plan.map();
   auto countsOf = [&](int selection) {
      AgentEngine engine;
      engine.timesteps = 120;
      addSet(engine, selection, 0.5, 30);
      // Reseeding before each run makes the cell-by-cell comparison exact: the occlusion rules
      // must draw the same random numbers in the same order as the standard look, not merely
      // behave like it on average.
      seedRandom(99, 0);
      engine.run(nullptr, map);
      std::vector<float> counts;
      AttributeTable& table = map.getAttributeTable();
      const int column = table.getColumnIndex(pstring("Gate Counts"));
      for (int row = 0; row < table.getRowCount(); row++) {
         counts.push_back(table.getValue(row, column));
      }
      return counts;
   };
   const std::vector<float> standard = countsOf(AgentProgram::SEL_STANDARD);
   double total = 0;
   for (float v : standard) {
      // Unvisited cells hold -1 and are left out. The sum has to pass 100 so that the equality
      // below compares real traffic and not empty columns.
      total += v > 0 ? v : 0;
   }
   EXPECT_GT(total, 100.0);
   // Counting through the selections relies on their values running without gaps from SEL_OCC_ANY
   // to SEL_OCC_MEMORY.
   for (int selection = AgentProgram::SEL_OCC_ANY; selection <= AgentProgram::SEL_OCC_MEMORY; selection++) {
      EXPECT_EQ(countsOf(selection), standard) << std::hex << selection;
   }

   // Occluded length reads the second distances, all 0 here: stopped.
   AgentProgram occluded;
   occluded.destinationSelection = AgentProgram::SEL_OPTIC_LENGTH;
   Agent agent(&occluded, &map, 0);
   agent.start(cellAt(map, 2, 2), -1);
   EXPECT_TRUE(agent.stopped);
   EXPECT_TRUE(agent.heading.atZero());
}

TEST(AgentEngineLook, PerBinMemorySkipsTheLastLooksFarPointsUnlessTheTargetWasReached)
{
   PlanMap plan = corridorPlan();
   PointMap& map = plan.map();
   const PixelRef from = cellAt(map, 2, 2);
   VisibilityNode& node = *map.getPoint(from).m_node;
   // Far points outside the grid, so that a standard look can never pick
   // them: one nearer in bin 3, one farther in bin 3, one in bin 20.
   const PixelRef nearer(40, 10), farther(60, 30), other(-50, -2);
   // From (2, 2), the point (60, 30) lies farther off than (40, 10) in the same bin, so it stands
   // for bin 3. The nearer one must never be offered.
   node.occlusionCells(3).push_back(nearer);
   node.occlusionCells(3).push_back(farther);
   node.occlusionCells(20).push_back(other);
   auto isTarget = [&](const PixelRef& p, const Agent& a) {
      const Point2f c = map.depixelate(p);
      return a.targetLocation.x == c.x && a.targetLocation.y == c.y;
   };

   AgentProgram program;
   program.destinationSelection = AgentProgram::SEL_OCC_MEMORY;
   program.steps = 1;
   Agent agent(&program, &map, 0);
   agent.start(from, -1);
   seedRandom(5, 0);
   // Each look keeps the group far points it saw; the next look offers
   // only those it did not see last time. From the same cell that leaves
   // nothing, and the agent looks as a standard one.
   agent.stopped = true; // stays on its cell
   agent.targetLocation = Point2f(1000, 1000);
   agent.step();
   EXPECT_TRUE(isTarget(farther, agent) || isTarget(other, agent));
   EXPECT_FALSE(isTarget(nearer, agent));
   agent.targetLocation = Point2f(1000, 1000);
   agent.step();
   EXPECT_FALSE(isTarget(farther, agent) || isTarget(other, agent) || isTarget(nearer, agent));
   // The planted points all lie outside the grid, so a target inside it can only come from the
   // standard look.
   EXPECT_TRUE(map.includes(map.pointToCell(agent.targetLocation)));
   // Reaching the target lifts the memory.
   agent.targetLocation = agent.location;
   agent.step();
   EXPECT_TRUE(agent.reachedTarget);
   EXPECT_TRUE(isTarget(farther, agent) || isTarget(other, agent));
}

TEST(AgentEngineRun, CancelledRunStopsAtItsProgressPoll)
{
   PlanMap plan = corridorPlan();
   AgentEngine engine;
   engine.timesteps = 100000;
   addSet(engine, AgentProgram::SEL_STANDARD, 1.0, 10);
   RecordingCommunicator comm;
   comm.cancel();
   // The clock has to be a plain function, so its lambda cannot capture and the counter is static.
   // Each reading moves time on by 600, so the engine finds time has passed whenever it polls,
   // without real waiting.
   static long long now = 0;
   ProgressClock old = setProgressClock([]() -> long long { return now += 600; });
   EXPECT_THROW(engine.run(&comm, plan.map()), Communicator::CancelledException);
   // EXPECT_THROW catches the exception, so this line is reached and later tests get the previous
   // clock back.
   setProgressClock(old);
   EXPECT_EQ(comm.records, 100000);
}

TEST(AgentEngineRun, SeededRunRepeatsExactlyAndMatchesTheGoldenFile)
{
   TempFolder folder;
   // Map, gates and engine are built anew for each call, so the second run can inherit nothing
   // from the first. Both use the same trails path, but each reads its file into the result before
   // the next one overwrites it.
   auto seededRun = [&]() {
      PlanMap plan = corridorPlan();
      PointMap& map = plan.map();
      addGates(map);
      AgentEngine engine;
      engine.timesteps = 150;
      engine.gateMapIndex = 0;
      engine.recordTrails = true;
      engine.trailCount = 4;
      engine.trailsPath = (folder.path / "trails.kvr").string();
      AgentSet& walkers = addSet(engine, AgentProgram::SEL_STANDARD, 0.3, 40);
      walkers.steps = 4;
      walkers.viewBins = 3;
      AgentSet& lookers = addSet(engine, AgentProgram::SEL_LENGTH, 0.2, 60);
      lookers.releasePoints.push_back(pixelKey(cellAt(map, 1, 2)));
      lookers.releasePoints.push_back(pixelKey(cellAt(map, 15, 1)));
      // Seeded last, directly before the run, so that nothing in the setup can use up random
      // numbers.
      seedRandom(20261226, 0);
      EXPECT_TRUE(engine.run(nullptr, map));

      std::ostringstream out;
      AttributeTable& table = map.getAttributeTable();
      const int counts = table.getColumnIndex(pstring("Gate Counts"));
      const int gates = table.getColumnIndex(pstring("__Internal_Gate_Counts"));
      // The text from here on is compared byte for byte with the stored file, so any change to the
      // header, separators or row order needs a new fixture.
      out << "cell gate-counts gate-entries\n";
      for (int row = 0; row < table.getRowCount(); row++) {
         const PixelRef p(table.getRowKey(row));
         out << p.x << ',' << p.y << ' ' << table.getValue(row, counts) << ' ' << table.getValue(row, gates)
             << '\n';
      }
      out << readText(folder.path / "trails.kvr");
      return out.str();
   };
   const std::string first = seededRun();
   const std::string second = seededRun();
   EXPECT_EQ(first, second);
   const std::string golden = readFixture("agents_corridor_run.txt");
   if (first != golden) {
      // Written to the parent because the test's own folder is deleted at the end. This also
      // happens when the fixture cannot be read, since it then reads as empty and differs.
      std::ofstream(folder.path.parent_path() / "agents_corridor_run.actual.txt", std::ios::binary) << first;
   }
   EXPECT_EQ(first, golden) << "the run is written to agents_corridor_run.actual.txt in "
                            << folder.path.parent_path();
}

namespace {

// A cell whose node holds only the given bin distances: what the length
// and gibsonian looks read.
PixelRef cellWithDistances(PointMap& map, std::initializer_list<std::pair<int, float>> distances)
{
   const PixelRef cell = map.pointToCell(Point2f(12, 2));
   auto node = std::make_unique<VisibilityNode>();
   for (const auto& d : distances) {
      node->m_bins[d.first].m_distance = d.second;
   }
   // Takes the place of the node made by the graph, so it has to come after makeGraph. Bin numbers
   // must be 0 to 31.
   map.getPoint(cell).m_node = std::move(node);
   return cell;
}

} // namespace

TEST(AgentEngineLook, LengthWeightedLookHeadsIntoABinWithLength)
{
   PlanMap plan = corridorPlan();
   PointMap& map = plan.map();
   const PixelRef cell = cellWithDistances(map, {{5, 30.0f}});
   AgentProgram program;
   program.destinationSelection = AgentProgram::SEL_LENGTH;
   program.viewBins = 2;
   program.steps = 1;
   Agent agent(&program, &map, 0);
   seedRandom(3, 0);
   agent.start(cell, -1);
   EXPECT_FALSE(agent.stopped);
   EXPECT_EQ(binFromVector(agent.heading), 5);
   // Facing away, the field of view holds no length: the agent looks over
   // the whole circle instead and finds bin 5 again.
   agent.stopped = true;
   for (int i = 0; i < 10; i++) {
      // Every look turns the agent to bin 5, so it is faced west, towards bin 16, again before the
      // next one. Otherwise only the first look would need the fallback.
      agent.heading = Point2f(-1, 0);
      agent.step();
      EXPECT_EQ(binFromVector(agent.heading), 5);
   }
}

TEST(AgentEngineLook, GibsonianRulesTurnTowardsTheSideThatOpensUp)
{
   struct Case
   {
      const char* name;
      std::initializer_list<std::pair<int, float>> distances;
      // Rule numbers in the order they are tried, with -1 for an unused place. As the cases show,
      // rule 0 compares the bins one aside of the heading, rule 1 three aside and rule 3 seven
      // aside, to both sides.
      int order[4];
      float probability;
      std::vector<int> bins; // where the heading may end, -1 unchanged
      int selection = AgentProgram::SEL_GIBSONIAN_LENGTH;
   };
   const Case cases[] = {
       {"opening on the decreasing side", {{31, 100.0f}}, {0, -1, -1, -1}, 1.0f, {31}},
       {"opening on the increasing side", {{1, 100.0f}}, {0, -1, -1, -1}, 1.0f, {1}},
       {"rule 1 looks three bins aside", {{29, 100.0f}}, {1, -1, -1, -1}, 1.0f, {29}},
       {"rule 3 looks seven bins aside", {{7, 100.0f}}, {3, -1, -1, -1}, 1.0f, {7}},
       {"an unused entry passes to the next", {{31, 100.0f}}, {-1, 0, -1, -1}, 1.0f, {31}},
       {"the first rule that turns decides", {{31, 100.0f}, {3, 100.0f}}, {1, 0, -1, -1}, 1.0f, {3}},
       {"both sides open", {{31, 100.0f}, {1, 100.0f}}, {0, -1, -1, -1}, 1.0f, {31, 1}},
       {"below the threshold", {{31, 40.0f}}, {0, -1, -1, -1}, 1.0f, {-1}},
       {"never turning", {{31, 100.0f}}, {0, -1, -1, -1}, 0.0f, {-1}},
       {"no rules", {{31, 100.0f}}, {-1, -1, -1, -1}, 1.0f, {-1}},
       // Against the length ahead: 101 / 10 passes 50 / 10, 41 / 10 does not.
       {"comparative: much longer aside", {{0, 9.0f}, {31, 100.0f}}, {0, -1, -1, -1}, 1.0f, {31},
        AgentProgram::SEL_GIBSONIAN_COMPARATIVE_LENGTH},
       {"comparative: little longer aside", {{0, 9.0f}, {31, 40.0f}}, {0, -1, -1, -1}, 1.0f, {-1},
        AgentProgram::SEL_GIBSONIAN_COMPARATIVE_LENGTH},
       {"comparative: short ahead, short aside", {{0, 0.0f}, {1, 5.0f}}, {0, -1, -1, -1}, 1.0f, {1},
        AgentProgram::SEL_GIBSONIAN_COMPARATIVE_LENGTH},
   };
   for (const Case& c : cases) {
      PlanMap plan = corridorPlan();
      PointMap& map = plan.map();
      const PixelRef cell = cellWithDistances(map, c.distances);
      AgentProgram program;
      program.destinationSelection = c.selection;
      program.steps = 1;
      for (int k = 0; k < 4; k++) {
         program.ruleOrder[k] = c.order[k];
         // With 50, an opening of 100 turns a plain rule and one of 40 does not. The comparative
         // rule sets (aside + 1) / (ahead + 1) against 50 / 10, so with 5 aside and 0 ahead 6 / 1
         // passes 5, although 5 alone is far below the threshold.
         program.ruleThreshold[k] = 50.0f;
         program.ruleTurnProbability[k] = c.probability;
      }
      Agent agent(&program, &map, 0);
      seedRandom(17, 0);
      agent.start(cell, -1);
      agent.stopped = true; // looks without walking off
      for (int i = 0; i < 8; i++) {
         // Facing east before each look makes bin 0 the bin ahead, so the bin numbers in the cases
         // can be read as offsets from the heading.
         agent.heading = Point2f(1, 0);
         agent.step();
         if (c.bins.front() == -1) {
            EXPECT_EQ(agent.heading.x, 1.0) << c.name;
            EXPECT_EQ(agent.heading.y, 0.0) << c.name;
         }
         else {
            const int bin = binFromVector(agent.heading);
            // Only the first and last entries are compared, so a case can allow at most two bins.
            EXPECT_TRUE(bin == c.bins.front() || bin == c.bins.back()) << c.name << ": bin " << bin;
         }
      }
      EXPECT_EQ(agent.currentView[0], agent.pointMap->getPoint(cell).m_node->m_bins[0].m_distance) << c.name;
   }
}

TEST(AgentEngineLook, StandardAgentThatSeesNothingAheadLooksAllAround)
{
   PlanMap plan = corridorPlan();
   PointMap& map = plan.map();
   const PixelRef cell = map.pointToCell(Point2f(12, 2));
   const PixelRef behind = map.pointToCell(Point2f(3, 2));
   auto node = std::make_unique<VisibilityNode>();
   std::vector<PixelRef> seen = {behind};
   // The cell at (3, 2) lies due west of (12, 2), hence bin 16. As the only cell in the node it is
   // the only possible target, so the test needs no seed.
   node->m_bins[16].make(seen, binDirection(16));
   map.getPoint(cell).m_node = std::move(node);

   AgentProgram program;
   program.destinationSelection = AgentProgram::SEL_STANDARD;
   program.viewBins = 1;
   program.steps = 1;
   Agent agent(&program, &map, 0);
   agent.start(cell, -1);
   const Point2f target = map.depixelate(behind);
   EXPECT_EQ(agent.targetLocation.x, target.x);
   agent.stopped = true;
   agent.heading = Point2f(1, 0);
   // Moves the target away from the one start() found, so that the checks below prove a new look.
   agent.targetLocation = Point2f(100, 100);
   agent.step(); // a narrow look east finds nothing, so the agent turns round
   EXPECT_EQ(agent.targetLocation.x, target.x);
   EXPECT_EQ(agent.targetLocation.y, target.y);
   EXPECT_EQ(binFromVector(agent.heading), 16);
}

TEST(AgentEngineAgent, StepsOfZeroOrLessChooseAgainEveryStep)
{
   PlanMap plan = corridorPlan();
   PointMap& map = plan.map();
   for (int steps : {0, -4, 1}) {
      AgentProgram program;
      program.destinationSelection = AgentProgram::SEL_LENGTH;
      program.steps = steps;
      Agent agent(&program, &map, 0);
      seedRandom(23, 0);
      agent.start(map.pointToCell(Point2f(4, 2)), -1);
      for (int i = 0; i < 30; i++) {
         agent.step();
         // A decision resets the counter and the step then adds one. It can read 1 after every
         // step only if each step decided afresh, so 0 and -4 act like 1.
         EXPECT_EQ(agent.stepsSinceDecision, 1) << steps;
      }
   }
}

TEST(AgentEngineLook, OcclusionRulesHeadForTheOccludingEdgesOfTheirNode)
{
   struct Case
   {
      int selection;
      bool nearerAllowed; // only "Any occlusions" picks a point not the farthest of its group
   };
   const Case cases[] = {{AgentProgram::SEL_OCC_ANY, true},           {AgentProgram::SEL_OCC_GROUP_45, false},
                         {AgentProgram::SEL_OCC_GROUP_60, false},     {AgentProgram::SEL_OCC_FURTHEST, false},
                         {AgentProgram::SEL_OCC_BIN_FAR_DIST, false}, {AgentProgram::SEL_OCC_BIN_ANGLE, false},
                         {AgentProgram::SEL_OCC_BIN_FAR_DIST_ANGLE, false}};
   PlanMap plan = corridorPlan();
   PointMap& map = plan.map();
   const PixelRef from = map.pointToCell(Point2f(2, 2));
   VisibilityNode& node = *map.getPoint(from).m_node;
   const PixelRef nearer(40, 10), farther(60, 30), other(-50, -2);
   node.occlusionCells(3).push_back(nearer);
   node.occlusionCells(3).push_back(farther);
   node.occlusionCells(20).push_back(other);
   for (const Case& c : cases) {
      bool sawNearer = false;
      for (const PixelRef& target : occlusionTargets(map, from, c.selection, 31, 40)) {
         const bool isNearer = target == nearer;
         sawNearer = sawNearer || isNearer;
         EXPECT_TRUE(isNearer || target == farther || target == other) << std::hex << c.selection;
      }
      // Checked in both directions: the "any" rule must pick the nearer point at least once in 40
      // looks, and the others must never pick it.
      EXPECT_EQ(sawNearer, c.nearerAllowed) << std::hex << c.selection;
   }
}

TEST(AgentEngineLook, PerBinWeightedRulesWeighDistanceAngleOrBoth)
{
   // Heading east, three far points: a near one straight ahead, a far one
   // 135 degrees round and one straight behind. Weighted by distance the
   // far ones win and the one behind is taken; weighted by angle the one
   // ahead wins and the one behind never; by both, the one ahead wins
   // less often and the one behind never.
   struct Case
   {
      int selection;
      double aheadLow, aheadHigh;  // share of looks to the point ahead
      bool behindTaken;
   };
   // The limits are shares of 400 looks: at most 100 for distance, 312 to 400 for angle and 200 to
   // 304 for both. The ranges do not overlap, so no rule can pass for another.
   const Case cases[] = {{AgentProgram::SEL_OCC_BIN_FAR_DIST, 0.0, 0.25, true},
                         {AgentProgram::SEL_OCC_BIN_ANGLE, 0.78, 1.0, false},
                         {AgentProgram::SEL_OCC_BIN_FAR_DIST_ANGLE, 0.5, 0.76, false}};
   PlanMap plan = corridorPlan();
   PointMap& map = plan.map();
   const PixelRef from = map.pointToCell(Point2f(2, 2));
   VisibilityNode& node = *map.getPoint(from).m_node;
   // The points are 10, 40 and 30 cells away, so shares in proportion to distance would give the
   // one ahead 10 / 80 = 0.125, below its limit of 0.25. The angle comes from the bin a point is
   // stored under: the side point lies due north but counts as 135 degrees because it is put in
   // bin 12.
   const PixelRef ahead(from.x + 10, from.y), side(from.x, from.y + 40), behind(from.x - 30, from.y);
   node.occlusionCells(0).push_back(ahead);
   node.occlusionCells(12).push_back(side);
   node.occlusionCells(16).push_back(behind);
   for (const Case& c : cases) {
      SCOPED_TRACE(c.selection);
      const int looks = 400;
      const Point2f east(1, 0);
      int toAhead = 0, toBehind = 0;
      // The heading is given so that each look starts facing east. Without it, the previous look
      // would turn the agent and change the angles being weighed.
      for (const PixelRef& target : occlusionTargets(map, from, c.selection, 17, looks, &east)) {
         ASSERT_TRUE(target == ahead || target == side || target == behind);
         toAhead += target == ahead ? 1 : 0;
         toBehind += target == behind ? 1 : 0;
      }
      EXPECT_GE(toAhead, c.aheadLow * looks);
      EXPECT_LE(toAhead, c.aheadHigh * looks);
      EXPECT_EQ(toBehind > 0, c.behindTaken);
   }
}
