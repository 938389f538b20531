/*
 * Derives the two fewest-line maps from an all-line map and checks which lines survive. The order
 * is fixed: makeAllLineMap must first fill map 0 and the tables beside it, such as vertex lists,
 * polygons, radial lines and connectors, because makeFewestLineMaps reads them. The results are
 * looked up by name, so a second run reuses the maps. Two plans serve as input, a pair of joined
 * corridors whose result can be worked out by hand and a hall with a pillar that brings in the
 * radial lines. Runs that fail or are cancelled must leave the maps byte for byte the same.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "axial/axialpolygons.h"
#include "axial_test_helpers.h"
#include "foundation/communicator.h"
#include "foundation/progresstimer.h"

using namespace axialtest;

namespace {

// The corners become one closed polygon in a single layer, so the last corner joins the first and
// must not be repeated.
DrawingFileSets outline(const std::vector<Point2f>& corners)
{
   ShapeMap layer("walls", 0);
   pqvector<Point2f> list;
   for (const Point2f& p : corners) {
      list.push_back(p);
   }
   layer.addPolyShape(list, false, false);
   SpacePixelGroup<ShapeMap> set("plan.dxf");
   set.push_back(layer);
   DrawingFileSets drawing("drawing");
   drawing.push_back(set);
   return drawing;
}

// Two corridors along x joined by one across them.
const std::vector<Point2f> corridors = {Point2f(0, 0),   Point2f(20, 0),  Point2f(20, 2), Point2f(11, 2),
                                        Point2f(11, 10), Point2f(20, 10), Point2f(20, 12), Point2f(0, 12),
                                        Point2f(0, 10),  Point2f(9, 10),  Point2f(9, 2),  Point2f(0, 2)};

using Ends = std::pair<Point2f, Point2f>;
// Puts the smaller end first, so a line compares equal whichever way it was drawn: (20, 2) to (0,
// 0) and (0, 0) to (20, 2) give the same pair.
Ends endsOf(const Line& l)
{
   return l.start() < l.end() ? Ends(l.start(), l.end()) : Ends(l.end(), l.start());
}

// Sorted, so two maps can be compared without regard to the order of their shapes. Repeated lines
// stay in the list.
std::vector<Ends> linesOf(const ShapeGraph& map)
{
   std::vector<Ends> out;
   for (int i = 0; i < map.getShapeCount(); i++) {
      out.push_back(endsOf(map.shapeAt(i).region));
   }
   std::sort(out.begin(), out.end());
   return out;
}

// The pair must come from endsOf like those in the list, or a reversed line would not be found.
bool holds(const std::vector<Ends>& all, const Ends& e)
{
   return std::find(all.begin(), all.end(), e) != all.end();
}

ShapeGraphs corridorGraphs()
{
   ShapeGraphs graphs;
   DrawingFileSets drawing = outline(corridors);
   // The point (1, 1) lies inside the lower corridor. EXPECT is used because the ASSERT macros
   // return without a value, which does not compile in a function that returns one.
   EXPECT_TRUE(graphs.makeAllLineMap(nullptr, drawing, Point2f(1, 1)));
   return graphs;
}

} // namespace

TEST(FewestLineMaps, CorridorsKeepTheCrossLineAndALineOnEveryConvexCorner)
{
   ShapeGraphs graphs = corridorGraphs();
   ASSERT_TRUE(graphs.makeFewestLineMaps(nullptr, false));
   ASSERT_EQ(graphs.size(), 3u);
   ShapeGraph& subsets = graphs[1];
   ShapeGraph& minimal = graphs[2];
   EXPECT_EQ(subsets.getName(), pstring("Fewest-Line Map (Subsets)"));
   EXPECT_EQ(minimal.getName(), pstring("Fewest-Line Map (Minimal)"));
   EXPECT_EQ(subsets.mapType, MAP_AXIAL);
   EXPECT_EQ(minimal.mapType, MAP_AXIAL);
   EXPECT_EQ(graphs.displayedMap, 1);
   const std::vector<Ends> all = linesOf(graphs[0]);
   // The cross line passes the inner corners (9, 2) and (11, 10), rising 4 for each unit of x.
   // Carried on to the walls it reaches y = 0 at x = 8.5 and y = 12 at x = 11.5, which are the
   // ends expected below.
   const std::vector<Ends> kept = linesOf(subsets);
   // Each corridor end has two convex corners, so each corridor keeps the
   // two lines joining its corners crosswise; one line runs through both
   // inner corners of the cross corridor.
   EXPECT_EQ(kept, (std::vector<Ends>{{Point2f(0, 0), Point2f(20, 2)},
                                      {Point2f(0, 2), Point2f(20, 0)},
                                      {Point2f(0, 10), Point2f(20, 12)},
                                      {Point2f(0, 12), Point2f(20, 10)},
                                      {Point2f(8.5, 0), Point2f(11.5, 12)}}));
   // The minimal map may only drop lines from the subsets, and the subsets only from the all-line
   // map. Neither may bring in a new line.
   for (const Ends& e : linesOf(minimal)) {
      EXPECT_TRUE(holds(kept, e)) << e.first.x << "," << e.first.y;
   }
   for (const Ends& e : kept) {
      EXPECT_TRUE(holds(all, e)) << e.first.x << "," << e.first.y;
   }
   // Every convex corner of the all-line map is still touched.
   ShapeGraph& allLine = graphs[0];
   for (int k = 0; k < allLine.getShapeCount(); k++) {
      // Entry k holds the corner numbers of line k, and the polygons turn a number into a point.
      // The lists must therefore stay in step with the shapes of the all-line map.
      const pvector<int>& corners = allLine.vertexLists[static_cast<size_t>(k)];
      for (size_t c = 0; c < corners.size(); c++) {
         const Point2f p = graphs.polygons->vertexPoint(corners[c]);
         bool touched = false;
         for (const Ends& e : kept) {
            // Only a line that ends on the corner counts as touching it.
            touched = touched || e.first == p || e.second == p;
         }
         EXPECT_TRUE(touched) << p.x << "," << p.y;
      }
   }
   // The maps get their own connections: the cross line crosses all four
   // corridor lines, each of which also crosses its partner.
   for (int i = 0; i < subsets.getShapeCount(); i++) {
      const bool cross = endsOf(subsets.shapeAt(i).region).first == Point2f(8.5, 0);
      EXPECT_EQ(value(subsets, i, "Connectivity"), cross ? 4.0f : 2.0f) << i;
   }
}

namespace {

// A hall with a pillar: the pillar is a second wall group, so radial
// lines, connectors and sectors apply.
ShapeGraphs pillarHallGraphs()
{
   ShapeMap room("walls", 0);
   room.addPolyShape(shapetest::points({Point2f(0, 0), Point2f(20, 0), Point2f(20, 12), Point2f(0, 12)}), false,
                     false);
   ShapeMap pillar("pillar", 0);
   pillar.addPolyShape(shapetest::points({Point2f(8, 5), Point2f(12, 5), Point2f(12, 7), Point2f(8, 7)}), false,
                       false);
   SpacePixelGroup<ShapeMap> set("plan.dxf");
   set.push_back(room);
   set.push_back(pillar);
   DrawingFileSets drawing("drawing");
   drawing.push_back(set);
   ShapeGraphs graphs;
   // The point (2, 2) is in the open floor between the outer walls and the pillar.
   EXPECT_TRUE(graphs.makeAllLineMap(nullptr, drawing, Point2f(2, 2)));
   return graphs;
}

// Records what it hears; cancels when it hears the message named.
class CancellingOn : public Communicator
{
public:
   explicit CancellingOn(int message) : m_message(message) {}
   // The post is stored before cancelling, so the message that set off the cancel is in the list
   // too. Cancelling is only a request: the exception comes out of the build at its next poll.
   void postMessage(int message, int value) override
   {
      heard.push_back({message, value});
      if (message == m_message) {
         cancel();
      }
   }
   std::vector<std::pair<int, int>> heard;

private:
   int m_message;
};

} // namespace

TEST(FewestLineMaps, CancellingInTheDivisionThrowsAtTheFirstPollAndChangesNoMap)
{
   struct Case
   {
      const char* what;
      // The message on which the communicator cancels; -1: cancelled before.
      int cancelOn;
   };
   const Case cases[] = {
       {"cancelled before the build", -1},
       {"cancelled when the division announces its connectors", Communicator::NUM_RECORDS},
   };
   for (const Case& c : cases) {
      ShapeGraphs graphs = pillarHallGraphs();
      // Guards the setup: the division is tested only if the pillar gave it connectors to go
      // through.
      ASSERT_GT(graphs.polyConnectors.size(), 1u);
      // Maps from an earlier build, which replacing would empty.
      ASSERT_TRUE(graphs.makeFewestLineMaps(nullptr, false));
      graphs.setDisplayedMap(0);
      const std::string before = bytesOf(graphs);
      CancellingOn comm(c.cancelOn);
      if (c.cancelOn == -1) {
         comm.cancel();
      }
      // The call hands back the clock it replaces, which must be restored or later tests would run
      // on this one. EXPECT_THROW catches the exception, so the restoring line is reached.
      const ProgressClock old = setProgressClock(leapingClock);
      EXPECT_THROW(graphs.makeFewestLineMaps(&comm, true), Communicator::CancelledException) << c.what;
      setProgressClock(old);
      EXPECT_EQ(bytesOf(graphs), before) << c.what;
      // The first poll of the division threw, so no record was reported.
      for (const auto& m : comm.heard) {
         EXPECT_NE(m.first, Communicator::CURRENT_RECORD) << c.what << " heard record " << m.second;
      }
   }
}

TEST(FewestLineMaps, AHallWithAPillarKeepsItsSectorsCrossedAndTheMinimalMapWithinTheSubsets)
{
   ShapeGraphs graphs = pillarHallGraphs();
   // Guards the setup: without radial lines this plan would test no more than the corridors do.
   ASSERT_GT(graphs.radialLines.size(), 0u);
   ASSERT_TRUE(graphs.makeFewestLineMaps(nullptr, false));
   const std::vector<Ends> all = linesOf(graphs[0]);
   const std::vector<Ends> kept = linesOf(graphs[1]);
   const std::vector<Ends> fewest = linesOf(graphs[2]);
   EXPECT_GT(kept.size(), 0u);
   EXPECT_GT(fewest.size(), 0u);
   // The exact lines are not fixed for this plan, only how the maps relate: the minimal map is no
   // larger than the subsets and lies within them, and the subsets lie within the all-line map.
   EXPECT_LE(fewest.size(), kept.size());
   for (const Ends& e : kept) {
      EXPECT_TRUE(holds(all, e));
   }
   for (const Ends& e : fewest) {
      EXPECT_TRUE(holds(kept, e));
   }
}

TEST(FewestLineMaps, WithoutAnAllLineMapNothingIsDone)
{
   ShapeGraphs graphs;
   graphs.addMap("axial", MAP_AXIAL);
   const std::string before = bytesOf(graphs);
   // A missing all-line map is answered with false, not with an exception. Replacing is asked for,
   // yet the unrelated axial map keeps its contents.
   EXPECT_FALSE(graphs.makeFewestLineMaps(nullptr, true));
   EXPECT_EQ(bytesOf(graphs), before);
}

TEST(FewestLineMaps, ReplacingEmptiesBothMapsAndAddingAppendsToThem)
{
   struct Case
   {
      bool replace;
      int factor;
   };
   // The second run finds the same lines again. Replacing leaves the counts as they were, while
   // adding doubles them, so five subset lines become ten.
   for (const Case& c : {Case{true, 1}, Case{false, 2}}) {
      ShapeGraphs graphs = corridorGraphs();
      ASSERT_TRUE(graphs.makeFewestLineMaps(nullptr, false));
      const int subsets = graphs[1].getShapeCount();
      const int minimal = graphs[2].getShapeCount();
      // The first run left map 1 displayed. Moving away from it makes the check of displayedMap
      // below depend on the second run.
      graphs.setDisplayedMap(0);
      ASSERT_TRUE(graphs.makeFewestLineMaps(nullptr, c.replace));
      ASSERT_EQ(graphs.size(), 3u) << c.replace;
      EXPECT_EQ(graphs[1].getShapeCount(), c.factor * subsets) << c.replace;
      EXPECT_EQ(graphs[2].getShapeCount(), c.factor * minimal) << c.replace;
      EXPECT_EQ(graphs.displayedMap, 1);
   }
}

TEST(FewestLineMaps, MapsUnderTheOlderNamesAreReused)
{
   ShapeGraphs graphs = corridorGraphs();
   // The minimal map is added first, the reverse of the order in which a build adds them. The
   // results must be matched by name: subsets at 2, minimal at 1.
   graphs.addMap("Fewest Line Map (Minimal)", MAP_AXIAL);
   graphs.addMap("Fewest Line Map (Subsets)", MAP_AXIAL);
   ASSERT_TRUE(graphs.makeFewestLineMaps(nullptr, true));
   ASSERT_EQ(graphs.size(), 3u);
   EXPECT_EQ(graphs[2].getName(), pstring("Fewest Line Map (Subsets)"));
   // The same five lines as in the corridor test above, now in the map that was already there.
   EXPECT_EQ(graphs[2].getShapeCount(), 5);
   EXPECT_GT(graphs[1].getShapeCount(), 0);
   EXPECT_EQ(graphs.displayedMap, 2);
}

TEST(FewestLineMaps, DamagedTablesFailBeforeAnyMapChanges)
{
   struct Case
   {
      const char* what;
      // A plain function pointer is enough, since the lambdas below capture nothing.
      void (*damage)(ShapeGraphs&);
   };
   // The outline has twelve corners, so corner number 99 cannot exist. Likewise no radial line
   // belongs to the vertex 77 that the added connector names.
   const Case cases[] = {
       {"a corner number past the vertices", [](ShapeGraphs& g) { g[0].vertexLists[0].push_back(99); }},
       {"a negative corner number", [](ShapeGraphs& g) { g[0].vertexLists[1].push_back(-1); }},
       {"a vertex list missing", [](ShapeGraphs& g) { g[0].vertexLists.pop_back(); }},
       {"a connector naming no radial line",
        [](ShapeGraphs& g) {
           PolyConnector c;
           c.line = Line(Point2f(1, 1), Point2f(2, 1));
           c.key.vertex = 77;
           g.polyConnectors.push_back(c);
        }},
   };
   for (const Case& c : cases) {
      ShapeGraphs graphs = corridorGraphs();
      // Gives the build a map it would reuse, so a change made before the tables were checked
      // would have somewhere to show.
      graphs.addMap("Fewest-Line Map (Subsets)", MAP_AXIAL);
      graphs.setDisplayedMap(0);
      c.damage(graphs);
      // Taken after the damage, so the comparison sees only what the build itself changes.
      const std::string before = bytesOf(graphs);
      // Damaged tables throw, unlike a missing all-line map, which only returns false.
      EXPECT_THROW(graphs.makeFewestLineMaps(nullptr, true), MetaGraphError) << c.what;
      EXPECT_EQ(bytesOf(graphs), before) << c.what;
   }
}
