/*
 * Builds all-line maps from small plans drawn in code and checks their lines, vertex lists,
 * connections and progress posts, and what is left after a failed or cancelled build. Helpers turn
 * corner lists into layers and layers into a drawing, which makeAllLineMap() takes together with a
 * seed point. Results are then compared by geometry with expectLines(), or byte for byte through
 * bytesOf() when two builds must agree completely. The room outlines are shared constants; the
 * cancelling test also swaps the progress clock and has to put it back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "axial/axialpolygons.h"
#include "axial_test_helpers.h"
#include "foundation/communicator.h"
#include "foundation/progresstimer.h"

using namespace axialtest;

namespace {

// Keeps the posts in order of arrival, so a test can compare the whole sequence at once.
struct Recorder : Communicator
{
   std::vector<std::pair<int, int>> posts;
   void postMessage(int message, int value) override { posts.push_back({message, value}); }
};

ShapeMap polygonLayer(const char* name, const std::vector<Point2f>& corners, bool closed)
{
   ShapeMap layer(name, 0);
   pqvector<Point2f> list;
   for (const Point2f& p : corners) {
      list.push_back(p);
   }
   // The second argument is true for an open outline, hence the inversion. The corner list never
   // repeats its first point; the closing side comes from this flag alone.
   layer.addPolyShape(list, !closed, false);
   return layer;
}

ShapeMap lineLayer(const char* name, const std::vector<Line>& lines)
{
   ShapeMap layer(name, 0);
   for (const Line& l : lines) {
      layer.addLineShape(l, false, false);
   }
   return layer;
}

// Puts all layers into one file of the drawing. The drawing's m_region is not set here; a test
// that depends on a given extent sets it itself.
DrawingFileSets drawingOf(const std::vector<ShapeMap>& layers)
{
   SpacePixelGroup<ShapeMap> set("plan.dxf");
   for (const ShapeMap& layer : layers) {
      set.push_back(layer);
   }
   DrawingFileSets drawing("drawing");
   drawing.push_back(set);
   return drawing;
}

// The inner corner is (4,4); the other five are convex seen from inside the room.
const std::vector<Point2f> lRoom = {Point2f(0, 0), Point2f(10, 0), Point2f(10, 4),
                                    Point2f(4, 4),  Point2f(4, 10), Point2f(0, 10)};
const std::vector<Point2f> rectangle = {Point2f(0, 0), Point2f(10, 0), Point2f(10, 6), Point2f(0, 6)};

// A line of a map as its two ends, lower x (then lower y) first.
using Ends = std::pair<Point2f, Point2f>;
// Ordering the ends makes a line compare equal whichever way round the map stores it.
Ends endsOf(const Line& l)
{
   return l.start() < l.end() ? Ends(l.start(), l.end()) : Ends(l.end(), l.start());
}

// Compares first with first and second with second, so both arguments need the order endsOf()
// gives. The tolerance absorbs rounding in ends such as 20/3.
bool near(const Ends& a, const Ends& b)
{
   auto close = [](const Point2f& p, const Point2f& q) { return dist(p, q) < 1e-6; };
   return close(a.first, b.first) && close(a.second, b.second);
}

// Whether the map holds exactly the expected lines, each once.
void expectLines(ShapeGraph& map, const std::vector<Ends>& expected)
{
   // Equal counts, together with one match for each expected line, rule out extra and doubled
   // lines. A failed ASSERT leaves only this helper; the calling test goes on.
   ASSERT_EQ(map.getShapeCount(), static_cast<int>(expected.size()));
   for (const Ends& e : expected) {
      int found = 0;
      for (int i = 0; i < map.getShapeCount(); i++) {
         found += near(endsOf(map.shapeAt(i).region), e) ? 1 : 0;
      }
      EXPECT_EQ(found, 1) << e.first.x << "," << e.first.y << " " << e.second.x << "," << e.second.y;
   }
}

std::string mapBytes(ShapeGraphs& graphs) { return bytesOf(graphs); }

// Lives outside the test so that the clock function can advance it without capturing anything.
long long fakeNow = 0;

} // namespace

// The ends at 20/3 come from continuing a line past the inner corner: from (0,10) through (4,4) it
// falls 1.5 for each unit of x, so it reaches the wall y = 0 at x = 10 / 1.5 = 20/3. The line from
// (10,0) reaches x = 0 at y = 20/3 in the same way.
TEST(AllLineMap, AnLShapedRoomGivesTheLinesThroughVisibleCornersContinuedToTheWalls)
{
   DrawingFileSets drawing = drawingOf({polygonLayer("walls", lRoom, true)});
   ShapeGraphs graphs;
   Recorder progress;
   ASSERT_TRUE(graphs.makeAllLineMap(&progress, drawing, Point2f(2, 2)));
   ASSERT_EQ(graphs.size(), 1u);
   EXPECT_EQ(graphs.allLineMapIndex, 0);
   EXPECT_EQ(graphs.displayedMap, 0);
   ShapeGraph& map = graphs[0];
   EXPECT_EQ(map.getName(), pstring("All-Line Map"));
   EXPECT_EQ(map.mapType, MAP_ALLLINE);
   // The two lines past the inner corner run from wall to wall; the two
   // from the outer corner end in the corners they join.
   expectLines(map, {{Point2f(0, 0), Point2f(4, 10)},
                     {Point2f(0, 0), Point2f(10, 4)},
                     {Point2f(0, 10), Point2f(20.0 / 3, 0)},
                     {Point2f(0, 20.0 / 3), Point2f(10, 0)}});
   EXPECT_EQ(map.vertexCount, 6);
   ASSERT_EQ(map.vertexLists.size(), 4u);
   // Vertices are numbered in x, then y order: (0,0) 0, (0,10) 1, (4,4) 2,
   // (4,10) 3, (10,0) 4, (10,4) 5. A line lists the convex corners it joins.
   for (int i = 0; i < 4; i++) {
      // The expected vertices are chosen by the line's geometry, so the test does not depend on
      // the order of lines in the map.
      const Ends e = endsOf(map.shapeAt(i).region);
      std::vector<int> expected;
      if (near(e, {Point2f(0, 0), Point2f(4, 10)})) {
         expected = {0, 3};
      } else if (near(e, {Point2f(0, 0), Point2f(10, 4)})) {
         expected = {0, 5};
      } else if (e.first.x == 0 && e.first.y == 10) {
         expected = {1};
      } else {
         // What remains is the line from (10,0) to (0,20/3). It passes vertex 2, but that corner
         // is not convex, so only vertex 4 is listed.
         expected = {4};
      }
      EXPECT_EQ(shapetest::toStd(map.vertexLists[static_cast<size_t>(i)]), expected) << i;
   }
   // The diagonals meet at their shared corner and each crosses both lines
   // through the inner corner, which cross each other.
   for (int i = 0; i < 4; i++) {
      EXPECT_EQ(value(map, i, "Connectivity"), 3.0f) << i;
   }
   // One wall group: no radial lines between groups.
   EXPECT_EQ(graphs.radialLines.size(), 0u);
   // Order and values both count: an added, dropped or swapped post fails here.
   EXPECT_EQ(progress.posts, (std::vector<std::pair<int, int>>{{0, 3}, {1, 1}, {1, 2}, {2, 6}, {1, 3}, {3, 0}}));
}

TEST(AllLineMap, ARectangleRoomGivesTheDiagonalItsSeedCornerSees)
{
   // From inside, the corners of a plain room are convex: each sees only the
   // corner opposite it, so the walk from the corner nearest the seed never
   // meets the other pair.
   DrawingFileSets drawing = drawingOf({polygonLayer("walls", rectangle, true)});
   ShapeGraphs graphs;
   // The seed is equally far from (0,0) and (0,6), so the expected diagonal also pins down which
   // of the two starts the walk. No communicator is needed for a build.
   ASSERT_TRUE(graphs.makeAllLineMap(nullptr, drawing, Point2f(3, 3)));
   expectLines(graphs[0], {{Point2f(0, 0), Point2f(10, 6)}});
   // In x, then y order the corners are (0,0) 0, (0,6) 1, (10,0) 2 and (10,6) 3, so the diagonal
   // joins 0 and 3.
   EXPECT_EQ(shapetest::toStd(graphs[0].vertexLists[0]), (std::vector<int>{0, 3}));
}

TEST(AllLineMap, ASeedOutsideEveryWallFindsTheNearestVisibleCorner)
{
   DrawingFileSets drawing = drawingOf({polygonLayer("walls", lRoom, true)});
   struct Case
   {
      Point2f seed;
      // The corner the search must return; a negative value means that any visible corner will do.
      int vertex;
      // True requires at least one line in the map; false leaves the count unchecked.
      bool lines;
   };
   // Inside the widened extent and far beyond it (clamped to the edge cell).
   // Off the top-left corner the corner found faces away from the seed, so
   // the walk from it ends at once and the map holds no line.
   for (const Case& c : {Case{Point2f(12, 7), 5, true}, Case{Point2f(-2, 12), 1, false},
                        Case{Point2f(500, 500), -2, false}}) {
      AxialPolygons index;
      prefvec<Line> walls;
      for (size_t i = 0; i < lRoom.size(); i++) {
         // The modulo closes the outline: for i = 5 the wall runs from (0,10) back to (0,0).
         walls.push_back(Line(lRoom[i], lRoom[(i + 1) % lRoom.size()]));
      }
      // The extent reaches 3 beyond the room on every side, so (12,7) and (-2,12) lie inside it
      // and (500,500) does not.
      index.init(walls, Rect2f(Point2f(-3, -3), Point2f(13, 13)));
      const AxialVertexKey key = index.getSeedVertex(c.seed);
      ASSERT_FALSE(key.isNone()) << c.seed.x;
      if (c.vertex >= 0) {
         EXPECT_EQ(key.vertex, c.vertex) << c.seed.x;
      }
      // The sight line ends where walls meet, and that touch must not count as a crossing.
      EXPECT_FALSE(index.intersects(Line(c.seed, index.vertexPoint(key.vertex)), 0.0)) << c.seed.x;
      ShapeGraphs graphs;
      // The build has to report success for every seed here, including those for which no line is
      // required.
      EXPECT_TRUE(graphs.makeAllLineMap(nullptr, drawing, c.seed)) << c.seed.x;
      if (c.lines) {
         EXPECT_GT(graphs[0].getShapeCount(), 0) << c.seed.x;
      }
   }
}

TEST(AllLineMap, HiddenLayersGiveNoWalls)
{
   // This line lies wholly inside the room, so it would obstruct sight lines there if the hidden
   // layer were read.
   ShapeMap crossing = lineLayer("furniture", {Line(Point2f(1, 1), Point2f(3, 8))});
   crossing.show = false;
   DrawingFileSets withHidden = drawingOf({polygonLayer("walls", lRoom, true), crossing});
   DrawingFileSets alone = drawingOf({polygonLayer("walls", lRoom, true)});
   ShapeGraphs a;
   ShapeGraphs b;
   ASSERT_TRUE(a.makeAllLineMap(nullptr, withHidden, Point2f(2, 2)));
   ASSERT_TRUE(b.makeAllLineMap(nullptr, alone, Point2f(2, 2)));
   EXPECT_EQ(mapBytes(a), mapBytes(b));
   // Six vertices are the corners of the L alone; the hidden line adds none.
   EXPECT_EQ(a.polygons->vertexCount(), 6);
}

TEST(AllLineMap, AClosedPolylineGivesItsClosingWallAndAnOpenOneDoesNot)
{
   std::vector<Line> sides;
   for (size_t i = 0; i < lRoom.size(); i++) {
      sides.push_back(Line(lRoom[i], lRoom[(i + 1) % lRoom.size()]));
   }
   // Drops the side from (0,10) to (0,0), the one a closed polyline adds by itself.
   std::vector<Line> openSides(sides.begin(), sides.end() - 1);
   // Split walls lose their free end pieces, so the open outline keeps
   // too little to classify the corner near the seed.
   auto build = [](const ShapeMap& layer) {
      ShapeGraphs graphs;
      DrawingFileSets drawing = drawingOf({layer});
      const bool made = graphs.makeAllLineMap(nullptr, drawing, Point2f(2, 2));
      // The success flag goes in front of the bytes, so two builds that differ only in their
      // result still compare unequal.
      return std::to_string(made) + mapBytes(graphs);
   };
   const std::string closed = build(polygonLayer("walls", lRoom, true));
   const std::string open = build(polygonLayer("walls", lRoom, false));
   // Drawing the outline as a polyline or as separate lines must make no difference to the map.
   EXPECT_EQ(closed, build(lineLayer("walls", sides)));
   EXPECT_EQ(open, build(lineLayer("walls", openSides)));
   EXPECT_NE(open, closed);
}

TEST(AllLineMap, BuildingAgainReplacesTheMapAndItsTables)
{
   // A room with a pillar: two wall groups, so radial lines are recorded.
   const std::vector<Point2f> room = {Point2f(0, 0), Point2f(20, 0), Point2f(20, 12), Point2f(0, 12)};
   const std::vector<Point2f> pillar = {Point2f(8, 5), Point2f(12, 5), Point2f(12, 7), Point2f(8, 7)};
   DrawingFileSets hall = drawingOf({polygonLayer("walls", room, true), polygonLayer("pillar", pillar, true)});
   DrawingFileSets lPlan = drawingOf({polygonLayer("walls", lRoom, true)});

   // A build into empty graphs supplies the table sizes that the rebuild must reach. The two
   // checks for more than zero keep those later comparisons from passing on empty tables.
   ShapeGraphs fresh;
   ASSERT_TRUE(fresh.makeAllLineMap(nullptr, hall, Point2f(2, 2)));
   ASSERT_GT(fresh.radialLines.size(), 0u);
   ASSERT_GT(fresh.polyConnectors.size(), 0u);

   ShapeGraphs graphs;
   ASSERT_TRUE(graphs.makeAllLineMap(nullptr, lPlan, Point2f(2, 2)));
   // Added after the all-line map, this one starts at index 1. The rebuild removes the old map at
   // 0 and appends the new one, so "axial" moves to 0 and the all-line map ends at 1.
   graphs.addMap("axial", MAP_AXIAL);
   ASSERT_TRUE(graphs.makeAllLineMap(nullptr, hall, Point2f(2, 2)));
   ASSERT_EQ(graphs.size(), 2u);
   EXPECT_EQ(graphs[0].getName(), pstring("axial"));
   EXPECT_EQ(graphs.allLineMapIndex, 1);
   EXPECT_EQ(graphs.displayedMap, 1);
   // The same map and tables as a build into empty shape graphs.
   ShapeGraphs reordered;
   // Adding the axial map first gives the same final order as the rebuild, which a byte comparison
   // needs; `fresh` holds no axial map and could not serve.
   reordered.addMap("axial", MAP_AXIAL);
   ASSERT_TRUE(reordered.makeAllLineMap(nullptr, hall, Point2f(2, 2)));
   EXPECT_EQ(bytesOf(graphs), bytesOf(reordered));
   EXPECT_EQ(graphs.radialLines.size(), fresh.radialLines.size());
   EXPECT_EQ(graphs.polyConnectors.size(), fresh.polyConnectors.size());
}

TEST(AllLineMap, APlanWithoutShownLinesOrWithAFlatExtentFailsWithNothingChanged)
{
   const double nan = std::numeric_limits<double>::quiet_NaN();
   ShapeMap hidden = polygonLayer("walls", rectangle, true);
   hidden.show = false;
   struct Case
   {
      const char* what;
      std::vector<ShapeMap> layers;
      Point2f seed;
   };
   // The single horizontal line has an extent of no height, and the two vertical ones share x = 2,
   // so theirs has no width. In the case with a bad coordinate the second line is sound, so the
   // failure cannot be put down to a flat extent.
   std::vector<Case> cases = {
       {"no layers", {}, Point2f(1, 1)},
       {"only hidden layers", {hidden}, Point2f(1, 1)},
       {"an empty shown layer", {ShapeMap("empty", 0)}, Point2f(1, 1)},
       {"one horizontal line", {lineLayer("w", {Line(Point2f(0, 1), Point2f(5, 1))})}, Point2f(1, 2)},
       {"collinear vertical lines",
        {lineLayer("w", {Line(Point2f(2, 0), Point2f(2, 3)), Line(Point2f(2, 4), Point2f(2, 9))})},
        Point2f(1, 1)},
       {"a coordinate that is no number", {lineLayer("w", {Line(Point2f(0, 0), Point2f(nan, 3)), Line(Point2f(0, 0), Point2f(3, 3))})},
        Point2f(1, 1)},
       {"a seed that is no number", {polygonLayer("walls", rectangle, true)}, Point2f(nan, 1)},
   };
   for (Case& c : cases) {
      ShapeGraphs graphs;
      DrawingFileSets lPlan = drawingOf({polygonLayer("walls", lRoom, true)});
      // Each case starts from a finished map, so that a failing build has something it could
      // damage.
      ASSERT_TRUE(graphs.makeAllLineMap(nullptr, lPlan, Point2f(2, 2)));
      const std::string before = bytesOf(graphs);
      DrawingFileSets drawing = drawingOf(c.layers);
      EXPECT_FALSE(graphs.makeAllLineMap(nullptr, drawing, c.seed)) << c.what;
      EXPECT_EQ(bytesOf(graphs), before) << c.what;
      EXPECT_EQ(graphs.allLineMapIndex, 0) << c.what;
      // Still the six corners of the L; the index from the earlier build has to survive as well as
      // the map.
      EXPECT_EQ(graphs.polygons->vertexCount(), 6) << c.what;
   }
}

TEST(AllLineMap, CancellingLeavesThePreviousMapAndTables)
{
   ShapeGraphs graphs;
   DrawingFileSets lPlan = drawingOf({polygonLayer("walls", lRoom, true)});
   ASSERT_TRUE(graphs.makeAllLineMap(nullptr, lPlan, Point2f(2, 2)));
   const std::string before = bytesOf(graphs);
   Recorder progress;
   // Cancelled before the build begins, so the first check for it inside the build throws.
   progress.cancel();
   // Every reading moves the clock on by 600, so a check that depends on elapsed time comes due
   // without real waiting.
   ProgressClock old = setProgressClock([]() -> long long { return fakeNow += 600; });
   const std::vector<Point2f> room = {Point2f(0, 0), Point2f(20, 0), Point2f(20, 12), Point2f(0, 12)};
   const std::vector<Point2f> pillar = {Point2f(8, 5), Point2f(12, 5), Point2f(12, 7), Point2f(8, 7)};
   DrawingFileSets hall = drawingOf({polygonLayer("walls", room, true), polygonLayer("pillar", pillar, true)});
   EXPECT_THROW(graphs.makeAllLineMap(&progress, hall, Point2f(2, 2)), Communicator::CancelledException);
   // EXPECT_THROW lets the test continue after a failure, so the clock is restored in either case.
   // A fatal assertion before this line would leave the fake clock in place for later tests.
   setProgressClock(old);
   EXPECT_EQ(bytesOf(graphs), before);
   EXPECT_EQ(graphs.polygons->vertexCount(), 6);
}

TEST(AllLineMap, APlanOnANationalGridGivesTheLinesOfThePlanAtTheOrigin)
{
   // An L-shaped room with a pillar, its corners at tenths, drawn once at
   // the origin and once 5e6 out, each coordinate as a file would hold it.
   const std::vector<Point2f> room = {Point2f(0, 0),     Point2f(12.3, 0),   Point2f(12.3, 4.7),
                                      Point2f(5.1, 4.7), Point2f(5.1, 11.9), Point2f(0, 11.9)};
   const std::vector<Point2f> pillar = {Point2f(2.3, 2.1), Point2f(3.1, 2.1), Point2f(3.1, 2.9), Point2f(2.3, 2.9)};
   auto drawnAt = [](const std::vector<Point2f>& corners, double offset) {
      std::vector<Point2f> out;
      for (const Point2f& p : corners) {
         // Writing six decimals and reading them back gives the double nearest to the decimal
         // text: 2.3 moved by 5e6 becomes 5000002.300000, without the error left by the addition.
         out.push_back(Point2f(std::stod(std::to_string(p.x + offset)), std::stod(std::to_string(p.y + offset))));
      }
      return out;
   };
   ShapeGraphs built[2];
   for (int moved = 0; moved < 2; moved++) {
      const double offset = moved ? 5e6 : 0.0;
      DrawingFileSets drawing = drawingOf({polygonLayer("walls", drawnAt(room, offset), true),
                                           polygonLayer("pillar", drawnAt(pillar, offset), true)});
      // The extent is given explicitly and moves with the plan, as does the seed below, so the
      // offset is the only difference between the two builds.
      drawing.m_region = Rect2f(Point2f(offset, offset), Point2f(12.3 + offset, 11.9 + offset));
      ASSERT_TRUE(built[moved].makeAllLineMap(nullptr, drawing, Point2f(1.1 + offset, 1.3 + offset)));
   }
   ShapeGraph& here = built[0][0];
   ShapeGraph& there = built[1][0];
   // Without this, two empty maps would pass the comparison.
   ASSERT_GT(here.getShapeCount(), 0);
   ASSERT_EQ(there.getShapeCount(), here.getShapeCount());
   const Point2f offset(5e6, 5e6);
   for (int i = 0; i < here.getShapeCount(); i++) {
      const Line& a = here.shapeAt(i).region;
      const Line& b = there.shapeAt(i).region;
      // Lines are paired by index and by end, so the moved plan must also keep their order and
      // direction. Doubles near 5e6 are about 1e-9 apart, which leaves the tolerance room for
      // roughly a thousand such steps.
      EXPECT_NEAR(dist(a.start() + offset, b.start()), 0.0, 1e-6) << i;
      EXPECT_NEAR(dist(a.end() + offset, b.end()), 0.0, 1e-6) << i;
      // Connections are compared exactly: a crossing gained or lost through rounding at the large
      // offset shows up here even when the ends agree.
      EXPECT_EQ(connectionsOf(there, i), connectionsOf(here, i)) << i;
   }
}
