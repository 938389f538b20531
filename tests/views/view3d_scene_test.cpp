/*
 * Checks the scene behind the 3D view: how a document becomes plan lines, floor cells and figures,
 * and how these change as time passes. A rebuild reads the document first and fixes the square
 * region that maps world points to the unit square; agents can be added only after that, and only
 * over a processed point map. Agents and imported traces both drive figures, which figureStep
 * advances tick by tick while the floor cells they reach light up. Stopping, rebuilding,
 * importing, loading a program or changing the displayed map each reset a different part of this
 * state, and the tests pin down which part.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/randomstreams.h"
#include "view3d_scene_support.h"

namespace {

using view3dtest::addProcessedRoom;
using view3dtest::addWalls;
using view3dtest::rebuild;

// Vertices lie in one flat array as x, y, z, so vertex v starts at index 3 * v. The z is left out
// here because the plan is flat.
Point2f unitVertex(const View3DScene& scene, int v)
{
   return Point2f(scene.lineVertices[3 * v], scene.lineVertices[3 * v + 1]);
}

TEST(View3DScene, PlansAreCentredInTheUnitSquareWithEqualScales)
{
   struct Case
   {
      std::string what;
      double x0, y0, x1, y1;
      // The rectangle's corners in unit-square coordinates.
      double ux0, uy0, ux1, uy1;
   };
   // In the first row a plan of 20 by 10 is widened to a square of side 20, with 5 units added
   // below and above. Its y then starts at 15, so 20 maps to 5 / 20 = 0.25 and 30 to 0.75.
   const Case cases[] = {
       {"wider than tall: centred vertically", 10, 20, 30, 30, 0, 0.25, 1, 0.75},
       {"taller than wide: centred across", 10, 20, 15, 40, 0.375, 0, 0.625, 1},
       {"square: used as it is", -5, -5, 5, 5, 0, 0, 1, 1},
       {"drawn from the origin", 0, 0, 40, 10, 0, 0.375, 1, 0.625},
   };
   for (const Case& c : cases) {
      MetaGraph doc;
      addWalls(doc, c.x0, c.y0, c.x1, c.y1);
      View3DScene scene;
      rebuild(scene, doc);
      // Four walls with two ends each give 8 vertices, and three floats a vertex give 24.
      ASSERT_EQ(scene.lineVertexCount, 8) << c.what;
      ASSERT_EQ(scene.lineVertices.size(), 24u) << c.what;
      EXPECT_TRUE(scene.regionSet()) << c.what;
      // A square region scales x and y alike, so the plan is not stretched.
      EXPECT_DOUBLE_EQ(scene.region.width(), scene.region.height()) << c.what;
      // The first line runs along the bottom, from (x0, y0) to (x1, y0).
      EXPECT_NEAR(unitVertex(scene, 0).x, c.ux0, 1e-6) << c.what;
      EXPECT_NEAR(unitVertex(scene, 0).y, c.uy0, 1e-6) << c.what;
      // Vertex 1 is the right end of the bottom wall; vertices 2 and 3 are the right wall from the
      // bottom up.
      EXPECT_NEAR(unitVertex(scene, 1).x, c.ux1, 1e-6) << c.what;
      EXPECT_NEAR(unitVertex(scene, 2).y, c.uy0, 1e-6) << c.what;
      EXPECT_NEAR(unitVertex(scene, 3).y, c.uy1, 1e-6) << c.what;
      // Starting at 2 and stepping by 3 visits the z of each vertex, which must lie on the floor
      // plane.
      for (size_t i = 2; i < scene.lineVertices.size(); i += 3) {
         EXPECT_EQ(scene.lineVertices[i], 0.0f) << c.what;
      }
   }
}

TEST(View3DScene, ShownLayersAreMergedAndGiveTheirLinesPolylinesAndPolygons)
{
   MetaGraph doc;
   addWalls(doc, 0, 0, 10, 10);
   // A second layer in the same set, drawn from the origin too: its region
   // is merged with the first, not taken in its place.
   auto& set = doc.getDrawing().tail();
   set.push_back(ShapeMap(pstring("Shapes"), 0));
   // This reference is last used before the next layer is pushed, since a container that grows may
   // move its elements.
   ShapeMap& shapes = set.tail();
   pqvector<Point2f> open;
   open.push_back(Point2f(0, 0));
   open.push_back(Point2f(20, 0));
   open.push_back(Point2f(20, 5));
   shapes.addPolyShape(open, true, false); // 2 lines
   pqvector<Point2f> closed;
   closed.push_back(Point2f(2, 2));
   closed.push_back(Point2f(4, 2));
   closed.push_back(Point2f(4, 4));
   closed.push_back(Point2f(2, 4));
   shapes.addPolyShape(closed, false, false); // 4 lines with the closing one
   // Joined with the 10 by 10 walls this spans (0, 0) to (20, 10). Neither layer covers that
   // alone, so using just one of them would fail below.
   shapes.region = Rect2f(Point2f(0, 0), Point2f(20, 5));
   // A hidden layer adds neither lines nor extent.
   set.push_back(ShapeMap(pstring("Hidden"), 0));
   set.tail().addLineShape(Line(Point2f(-100, -100), Point2f(100, 100)), false, false);
   set.tail().region = Rect2f(Point2f(-100, -100), Point2f(100, 100));
   // Were this layer counted, the region would start at -100 and the line count would be one
   // higher.
   set.tail().show = 0;

   View3DScene scene;
   rebuild(scene, doc);
   EXPECT_EQ(scene.lineVertexCount, 2 * (4 + 2 + 4));
   // (0,0)-(20,10) made square: (0,-5)-(20,15).
   EXPECT_DOUBLE_EQ(scene.region.min.x, 0.0);
   EXPECT_DOUBLE_EQ(scene.region.max.x, 20.0);
   EXPECT_DOUBLE_EQ(scene.region.min.y, -5.0);
   EXPECT_DOUBLE_EQ(scene.region.max.y, 15.0);
   for (size_t i = 0; i < scene.lineVertices.size(); i++) {
      EXPECT_GE(scene.lineVertices[i], 0.0f) << i;
      EXPECT_LE(scene.lineVertices[i], 1.0f) << i;
   }
}

TEST(View3DScene, WithoutDrawingOrProcessedMapThereIsNoFloorAndNoFigure)
{
   MetaGraph empty;
   View3DScene scene;
   rebuild(scene, empty);
   EXPECT_FALSE(scene.regionSet());
   EXPECT_EQ(scene.lineVertexCount, 0);
   EXPECT_FALSE(scene.templates[0].built);
   EXPECT_TRUE(scene.floorCells.empty());

   MetaGraph unprocessed;
   addWalls(unprocessed, 0, 0, 6, 4);
   ASSERT_TRUE(unprocessed.defineGrid(1.0, Point2f(0.5, 0.5)));
   // The same scene is built again from another document. The grid is defined but neither filled
   // nor given a graph, so the walls appear while floor and templates do not.
   rebuild(scene, unprocessed);
   EXPECT_EQ(scene.lineVertexCount, 8);
   EXPECT_FALSE(scene.templates[0].built);
   EXPECT_TRUE(scene.floorCells.empty());
   EXPECT_FALSE(scene.addAgentAt(unprocessed, Point2f(0.5, 0.5)));
}

// The room is 8 by 4, so the region is a square of side 8 and one cell takes 1/8 of the unit
// square.
TEST(View3DScene, FloorHasOneCellPerPointInKeyOrderAtItsCentre)
{
   MetaGraph doc;
   PointMap& map = addProcessedRoom(doc, 0, 0, 8, 4);
   View3DScene scene;
   rebuild(scene, doc);
   ASSERT_TRUE(scene.templates[0].built);
   ASSERT_TRUE(scene.templates[1].built);
   // Cells of side 1 in a square of side 8.
   EXPECT_FLOAT_EQ(scene.templates[0].scale, 1.0f / 8.0f);
   // The floor tile reaches half a cell from its centre, 1/16 here, and goes down by a tenth of
   // that, 1/160.
   EXPECT_FLOAT_EQ(scene.floorQuad[2][0], 1.0f / 16.0f);
   EXPECT_FLOAT_EQ(scene.floorQuad[0][1], -1.0f / 16.0f);
   EXPECT_FLOAT_EQ(scene.floorQuad[1][2], -1.0f / 160.0f);
   ASSERT_EQ(static_cast<int>(scene.floorCells.size()), map.getAttributeTable().getRowCount());
   ASSERT_FALSE(scene.floorCells.empty());
   for (size_t i = 0; i < scene.floorCells.size(); i++) {
      const FloorCell& cell = scene.floorCells[i];
      if (i > 0) {
         // Strictly rising keys also rule out two cells with the same key.
         EXPECT_LT(scene.floorCells[i - 1].key, cell.key);
      }
      // A fade of -1 marks a dark cell; lit cells run from 0 to MAX_FADE.
      EXPECT_EQ(cell.data.fade, -1);
      // The key alone leads back to the cell: it gives the grid position, depixelate gives the
      // world centre and toUnit scales it.
      const Point2f centre = scene.toUnit(map.depixelate(PixelRef(cell.key)));
      EXPECT_DOUBLE_EQ(cell.data.x, centre.x);
      EXPECT_DOUBLE_EQ(cell.data.y, centre.y);
      // Comparing addresses shows that the lookup returns the stored cell itself, so a change made
      // through it reaches the floor.
      EXPECT_EQ(scene.findFloorCell(cell.key), &scene.floorCells[i]);
   }
   EXPECT_EQ(scene.findFloorCell(pixelKey(100, 100)), nullptr);
}

// Runs the scene for whole steps.
void runSteps(View3DScene& scene, MetaGraph& doc, int steps)
{
   // One step is TICKS_PER_STEP calls, and the figures take a new position at the last of them.
   // The false says that no job is running; otherwise figureStep would refuse to move.
   for (int i = 0; i < steps * QMannequin::TICKS_PER_STEP; i++) {
      ASSERT_TRUE(scene.figureStep(doc, false));
   }
}

// A scene over a processed room with one agent added at the room's centre.
struct AgentRoom
{
   MetaGraph doc;
   // Points into doc, so it holds only while that map stays in the document, and a copied
   // AgentRoom would still refer to the first one's map.
   PointMap* map = nullptr;
   View3DScene scene;

   AgentRoom()
   {
      // The room has to be processed before the rebuild, because the floor and the templates are
      // made only from a processed map. No agent is added here: tests that need one call
      // addAgentAt.
      map = &addProcessedRoom(doc, 0, 0, 8, 8);
      rebuild(scene, doc);
   }
   // Uses the region set by the rebuild, which for this room is the 8 by 8 square itself: (4, 4)
   // becomes (0.5, 0.5).
   Point2f unitOf(double x, double y) const { return scene.toUnit(Point2f(x, y)); }
};

TEST(View3DScene, AnAgentIsAddedOnlyOnAFilledCellAndAddingMakesTheScenePlay)
{
   AgentRoom room;
   View3DScene& scene = room.scene;
   EXPECT_FALSE(scene.running);
   // Outside the room the nearest cell is on the wall line: not filled.
   EXPECT_FALSE(scene.addAgentAt(room.doc, room.unitOf(-3, -3)));
   // A refused request leaves no half-made agent behind and does not start the play.
   EXPECT_EQ(scene.agents.size(), 0u);
   EXPECT_FALSE(scene.running);

   ASSERT_TRUE(scene.addAgentAt(room.doc, room.unitOf(4, 4)));
   ASSERT_EQ(scene.agents.size(), 1u);
   ASSERT_EQ(scene.figures.size(), 1u);
   EXPECT_TRUE(scene.running);
   const QMannequin& figure = scene.figures[0];
   EXPECT_EQ(figure.agentIndex, 0);
   EXPECT_FALSE(figure.traceDriven);
   EXPECT_TRUE(figure.shown);
   // The figure began at the cell's centre and took the agent's first step.
   const Point2f centre = scene.toUnit(room.map->depixelate(room.map->pointToCell(Point2f(4, 4))));
   EXPECT_DOUBLE_EQ(figure.startPosition.x, centre.x);
   EXPECT_DOUBLE_EQ(figure.startPosition.y, centre.y);
   // The agent keeps world coordinates and the figure unit ones; the room is 8 wide, so dividing
   // by 8 converts between them.
   EXPECT_DOUBLE_EQ(figure.currentPosition.x, room.unitOf(0, 0).x + scene.agents[0].location.x / 8.0);
   // The previous position still being the start shows that one step was taken on adding, so the
   // figure has somewhere to glide at once.
   EXPECT_DOUBLE_EQ(figure.previousPosition.y, figure.startPosition.y);

   // While paused, adding plays again.
   scene.running = false;
   ASSERT_TRUE(scene.addAgentAt(room.doc, room.unitOf(2, 2)));
   EXPECT_TRUE(scene.running);
   EXPECT_EQ(scene.figures[1].agentIndex, 1);
}

TEST(View3DScene, FiguresMoveOncePer24TicksLightingTheFloorUpTo10)
{
   AgentRoom room;
   View3DScene& scene = room.scene;
   // A fixed seed makes the agent choose the same way on every run.
   seedRandom(7, 0);
   ASSERT_TRUE(scene.addAgentAt(room.doc, room.unitOf(4, 4)));
   const Point2f before = scene.figures[0].currentPosition;
   // For 23 ticks just the counter moves and the target stays; the 24th call sets the tick back to
   // 0 and takes the next position.
   for (int tick = 1; tick < 24; tick++) {
      ASSERT_TRUE(scene.figureStep(room.doc, false));
      EXPECT_EQ(scene.figures[0].tick, tick);
   }
   EXPECT_DOUBLE_EQ(scene.figures[0].currentPosition.x, before.x);
   ASSERT_TRUE(scene.figureStep(room.doc, false));
   EXPECT_EQ(scene.figures[0].tick, 0);
   EXPECT_DOUBLE_EQ(scene.figures[0].time, 1.0);
   EXPECT_FALSE(scene.figures[0].stride);
   // The cell it reached was lit, and only that one.
   int lit = 0;
   // The cell where the agent was added stays dark: the first step, taken on adding, lit nothing,
   // and the first whole step lit its own cell at level 0.
   for (const FloorCell& cell : scene.floorCells) {
      if (cell.data.fade != -1) {
         lit++;
         EXPECT_EQ(cell.data.fade, 0);
         EXPECT_EQ(cell.key, pixelKey(scene.agents[0].node));
      }
   }
   EXPECT_EQ(lit, 1);
   EXPECT_TRUE(scene.running);

   // No step while a job runs.
   const int tick = scene.figures[0].tick;
   // A refused step must not count as a tick, or the figures would jump once the job ends.
   EXPECT_FALSE(scene.figureStep(room.doc, true));
   EXPECT_EQ(scene.figures[0].tick, tick);
}

TEST(View3DScene, ACellReachedOftenStaysLitAt10)
{
   // In a room of 3 x 2 cells an agent keeps coming back to each cell.
   MetaGraph doc;
   addProcessedRoom(doc, 0, 0, 3, 2);
   View3DScene scene;
   rebuild(scene, doc);
   seedRandom(3, 0);
   ASSERT_TRUE(scene.addAgentAt(doc, scene.toUnit(Point2f(1.5, 1))));
   // 120 moves over 6 cells average 20 visits a cell. At one level a visit, 11 are enough to go
   // from -1 to 10, so some cell must reach the limit and then be visited again.
   runSteps(scene, doc, 120);
   int highest = -1;
   for (const FloorCell& cell : scene.floorCells) {
      EXPECT_LE(cell.data.fade, View3DScene::MAX_FADE);
      highest = std::max(highest, cell.data.fade);
   }
   EXPECT_EQ(highest, View3DScene::MAX_FADE);
}

TEST(View3DScene, LitCellsFadeByChanceOnlyWhileFading)
{
   AgentRoom room;
   View3DScene& scene = room.scene;
   for (FloorCell& cell : scene.floorCells) {
      cell.data.fade = 0;
   }
   // One dark cell shows that the walk skips it, hence the count of size - 1 below.
   scene.floorCells[1].data.fade = -1;
   // Without fading every lit cell is drawn and none dims.
   size_t drawn = 0;
   scene.forEachLitCell(false, [&](const C3DPixelData&) { drawn++; });
   EXPECT_EQ(drawn, scene.floorCells.size() - 1);
   // Fading draws one number per lit cell; a lit cell of value 0 that dims
   // goes dark and is not drawn.
   seedRandom(11, 0);
   const size_t litCells = scene.floorCells.size() - 1;
   std::vector<uint32_t> draws;
   // Draws one number more than there are lit cells. The extra one is compared at the end, to show
   // that the walk used exactly one number for each lit cell.
   for (size_t i = 0; i <= litCells; i++) {
      draws.push_back(nextRandom(0));
   }
   size_t expectedDark = 0;
   for (size_t i = 0; i < litCells; i++) {
      // A lit cell dims when its number is a multiple of 10000, a chance of 1 in 10000 a frame.
      expectedDark += draws[i] % 10000 == 0 ? 1 : 0;
   }
   // The same seed again makes the scene see the very numbers predicted above.
   seedRandom(11, 0);
   drawn = 0;
   scene.forEachLitCell(true, [&](const C3DPixelData&) { drawn++; });
   EXPECT_EQ(drawn, litCells - expectedDark);
   EXPECT_EQ(nextRandom(0), draws[litCells]);
   // A cell that dims goes down one step and, from 0, goes dark.
   for (FloorCell& cell : scene.floorCells) {
      cell.data.fade = 5;
   }
   size_t dimmed = 0;
   // The callback gets the cell after dimming, so 4 means it has just come down from 5. With some
   // 64 cells, 3000 frames give about 192000 draws and 19 expected hits, and the loop ends at the
   // first.
   for (int frame = 0; frame < 3000 && dimmed == 0; frame++) {
      scene.forEachLitCell(true, [&](const C3DPixelData& cell) { dimmed += cell.fade == 4 ? 1 : 0; });
   }
   EXPECT_GT(dimmed, 0u);
}

// Three traces, of which the middle one has no events. The first lasts from t = 3 to 5, while the
// last has a single event at t = 1.
const char* const twoTraces =
    R"(<traceset>
  <trace><event x="2" y="2" t="3"/><event x="3" y="2" t="4"/><event x="4" y="2" t="5"/></trace>
  <trace></trace>
  <trace><event x="6" y="6" t="1"/></trace>
</traceset>)";

TEST(View3DScene, TraceFiguresShowOnlyBetweenTheirFirstAndLastEvents)
{
   AgentRoom room;
   View3DScene& scene = room.scene;
   // Added first so that the import has an agent to drop.
   ASSERT_TRUE(scene.addAgentAt(room.doc, room.unitOf(4, 4)));
   std::istringstream file(twoTraces);
   const TraceReading reading = scene.importTraces(file);
   EXPECT_TRUE(reading.foundTraceset);
   EXPECT_EQ(reading.error, "");
   // Importing drops the agents; the trace without events gets no figure.
   EXPECT_EQ(scene.agents.size(), 0u);
   ASSERT_EQ(scene.traces.size(), 3u);
   ASSERT_EQ(scene.figures.size(), 2u);
   EXPECT_EQ(scene.figures[0].traceIndex, 0);
   // traceIndex counts the empty trace as well, so the second figure belongs to trace 2.
   EXPECT_EQ(scene.figures[1].traceIndex, 2);
   // Importing does not start the play. runSteps calls figureStep directly, and the figures
   // advance even though running is false.
   EXPECT_FALSE(scene.running);

   struct Expect
   {
      int step;
      bool firstShown;
      double firstX; // world x
      bool secondShown;
   };
   // The first figure waits hidden at x = 2 until step 3, walks to 3 and 4, and is hidden again at
   // step 6 without moving. The second is visible at step 1 alone, since its first event is also
   // its last.
   const Expect expected[] = {
       {1, false, 2, true}, {2, false, 2, false}, {3, true, 2, false},
       {4, true, 3, false}, {5, true, 4, false},  {6, false, 4, false},
   };
   int done = 0;
   for (const Expect& e : expected) {
      // Runs just the steps missing since the last row, so the rows must be in rising order.
      runSteps(scene, room.doc, e.step - done);
      done = e.step;
      EXPECT_EQ(scene.figures[0].shown, e.firstShown) << "step " << e.step;
      EXPECT_DOUBLE_EQ(scene.figures[0].currentPosition.x, room.unitOf(e.firstX, 0).x)
          << "step " << e.step;
      EXPECT_EQ(scene.figures[1].shown, e.secondShown) << "step " << e.step;
   }
   // The first move to the start stood still; the next ones walked.
   EXPECT_FALSE(scene.figures[0].standing);
   // The places left are x = 2 and x = 3. Arriving at the start was a step in place and added
   // nothing.
   EXPECT_EQ(scene.figures[0].trailCount, 2);

   // Stop hides and rewinds the trace figures and unlights the floor.
   scene.stop();
   EXPECT_FALSE(scene.running);
   EXPECT_FALSE(scene.figures[0].shown);
   // Time and position go back together, so the next play begins with the first event again.
   EXPECT_DOUBLE_EQ(scene.figures[0].time, 0.0);
   EXPECT_DOUBLE_EQ(scene.figures[0].currentPosition.x, scene.figures[0].startPosition.x);
   for (const FloorCell& cell : scene.floorCells) {
      EXPECT_EQ(cell.data.fade, -1);
   }
}

TEST(View3DScene, StopLeavesAgentsWhereTheyAre)
{
   AgentRoom room;
   View3DScene& scene = room.scene;
   ASSERT_TRUE(scene.addAgentAt(room.doc, room.unitOf(4, 4)));
   runSteps(scene, room.doc, 3);
   // Both positions are copies, so they still hold the values from before the stop.
   const Point2f at = scene.figures[0].currentPosition;
   const Point2f agentAt = scene.agents[0].location;
   scene.stop();
   EXPECT_FALSE(scene.running);
   ASSERT_EQ(scene.agents.size(), 1u);
   EXPECT_TRUE(scene.figures[0].shown);
   EXPECT_DOUBLE_EQ(scene.figures[0].currentPosition.x, at.x);
   EXPECT_DOUBLE_EQ(scene.agents[0].location.y, agentAt.y);
}

TEST(View3DScene, RebuildingDeletesAllFiguresAndAgentsButKeepsTheTraces)
{
   AgentRoom room;
   View3DScene& scene = room.scene;
   std::istringstream file(twoTraces);
   scene.importTraces(file);
   // Set by hand because importing leaves it false, and the rebuild could not be seen to clear it.
   scene.running = true;
   rebuild(scene, room.doc);
   // The figures of the traces go too, although the traces they came from stay loaded.
   EXPECT_EQ(scene.figures.size(), 0u);
   EXPECT_EQ(scene.traces.size(), 3u);
   EXPECT_FALSE(scene.running);
   ASSERT_TRUE(scene.addAgentAt(room.doc, room.unitOf(4, 4)));
   rebuild(scene, room.doc);
   EXPECT_EQ(scene.agents.size(), 0u);
   EXPECT_EQ(scene.figures.size(), 0u);
}

TEST(View3DScene, ChangingTheDisplayedPointMapDropsEveryAgent)
{
   struct Case
   {
      std::string what;
      std::function<void(MetaGraph&)> change;
   };
   // Three ways for the agents to lose their map: a newer one is displayed, it is removed, or the
   // view class no longer shows point maps.
   const std::vector<Case> cases = {
       {"another point map displayed",
        [](MetaGraph& doc) {
           ASSERT_TRUE(doc.defineGrid(1.0, Point2f(0.5, 0.5)));
           PointMap& second = doc.getPointMaps().getDisplayedPointMap();
           ASSERT_TRUE(second.floodFillPoints(Point2f(4.01, 4.01), 0, nullptr));
           ASSERT_TRUE(second.makeGraph(nullptr, false, -1.0));
        }},
       {"the point map removed", [](MetaGraph& doc) { doc.removeDisplayedMap(); }},
       {"point maps hidden", [](MetaGraph& doc) { ASSERT_TRUE(doc.setViewClass(MetaGraph::SHOWHIDEVGA)); }},
   };
   for (const Case& c : cases) {
      AgentRoom room;
      View3DScene& scene = room.scene;
      ASSERT_TRUE(scene.addAgentAt(room.doc, room.unitOf(4, 4))) << c.what;
      ASSERT_TRUE(scene.addAgentAt(room.doc, room.unitOf(3, 3))) << c.what;
      // With the map unchanged the call reports false and drops nothing, so the true below comes
      // from the change alone.
      EXPECT_FALSE(scene.followDisplayedMap(room.doc)) << c.what;
      // From here on room.map may refer to a map that is gone, so it is not read again.
      c.change(room.doc);
      EXPECT_TRUE(scene.followDisplayedMap(room.doc)) << c.what;
      EXPECT_EQ(scene.agents.size(), 0u) << c.what;
      EXPECT_EQ(scene.figures.size(), 0u) << c.what;
      EXPECT_FALSE(scene.running) << c.what;
      // Steps after the change never reach an agent of the old map.
      scene.figureStep(room.doc, false);
      EXPECT_EQ(scene.agents.size(), 0u) << c.what;
   }
}

TEST(View3DScene, FloorPointIsWhereTheRayCrossesThePlaneGoingDown)
{
   struct Case
   {
      std::string what;
      double near[3];
      double far[3];
      bool hits;
      double x, y;
   };
   const double inf = std::numeric_limits<double>::infinity();
   // The ray must start above z = 0 and end below it. The slanted one falls from 1 to -3 and meets
   // the floor after a quarter of its length, at (0.25, 0.5). A start exactly on the floor counts
   // as a miss.
   const Case cases[] = {
       {"straight down", {0.3, 0.4, 1}, {0.3, 0.4, -1}, true, 0.3, 0.4},
       {"slanted", {0, 0, 1}, {1, 2, -3}, true, 0.25, 0.5},
       {"going up", {0, 0, -1}, {0, 0, 1}, false, 0, 0},
       {"above the floor at both ends", {0, 0, 2}, {1, 1, 1}, false, 0, 0},
       {"starting on the floor", {0, 0, 0}, {1, 1, -1}, false, 0, 0},
       {"not finite", {0, 0, 1}, {inf, 0, -1}, false, 0, 0},
   };
   for (const Case& c : cases) {
      // No row expects -9, so a hit that left the point unset would be noticed. After a miss its
      // value is not checked.
      Point2f p(-9, -9);
      EXPECT_EQ(floorPointOnRay(c.near, c.far, p), c.hits) << c.what;
      if (c.hits) {
         EXPECT_DOUBLE_EQ(p.x, c.x) << c.what;
         EXPECT_DOUBLE_EQ(p.y, c.y) << c.what;
      }
   }
}

TEST(View3DScene, LoadingAProgramDropsAgentsAndAnUnreadableOneIsRefused)
{
   AgentRoom room;
   View3DScene& scene = room.scene;
   ASSERT_TRUE(scene.addAgentAt(room.doc, room.unitOf(4, 4)));
   const AgentProgram before = scene.agentProgram;
   // Agents and figures are dropped even though the load fails; the program in use stays, as the
   // last line checks on one of its fields.
   EXPECT_FALSE(scene.loadAgentProgram(pstring("/nonexistent/quelvanor/program.txt")));
   EXPECT_EQ(scene.agents.size(), 0u);
   EXPECT_EQ(scene.figures.size(), 0u);
   EXPECT_FALSE(scene.running);
   EXPECT_EQ(scene.agentProgram.destinationSelection, before.destinationSelection);
}

} // namespace

namespace {

TEST(View3DScene, TracesFarOutsideThePlanWalkWithFiniteTrails)
{
   AgentRoom room;
   View3DScene& scene = room.scene;
   // 1e300 fits a double but lies far above the largest float, about 3.4e38, so a plain conversion
   // to float could not give the finite values required below.
   std::istringstream file(
       R"(<traceset><trace><event x="2" y="2" t="1"/><event x="1e300" y="-1e300" t="2"/>)"
       R"(<event x="-1e300" y="3" t="3"/><event x="4" y="4" t="4"/></trace></traceset>)");
   scene.importTraces(file);
   ASSERT_EQ(scene.figures.size(), 1u);
   runSteps(scene, room.doc, 5);
   const QMannequin& figure = scene.figures[0];
   // The places left are the start and the two far points. The first event is a step in place, and
   // step 5 comes after the last event.
   ASSERT_EQ(figure.trailCount, 3);
   for (int i = 0; i < figure.trailCount; i++) {
      EXPECT_TRUE(std::isfinite(figure.trailPoint(i).x)) << i;
      EXPECT_TRUE(std::isfinite(figure.trailPoint(i).y)) << i;
   }
   // The far point is kept finite but still well outside the plan, not pulled back to its edge.
   EXPECT_GT(figure.trailPoint(1).x, 1e6);
   EXPECT_LT(figure.trailPoint(1).y, -1e6);
   const MannequinPose pose = figure.pose(scene.templates[0].scale);
   EXPECT_TRUE(std::isfinite(pose.position.x));
}

} // namespace
