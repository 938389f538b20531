#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "foundation/bsptree.h"
#include "foundation/prefvec.h"
#include "foundation/randomstreams.h"
#include "maps/attributetable.h"
#include "exact_isovist.h"
#include "visibility_plans.h"
#include "vga/isovist.h"

namespace {

constexpr double PI = 3.141592653589793;

using Walls = std::vector<std::pair<Point2f, Point2f>>;

std::unique_ptr<BSPNode> treeOf(const Walls& walls)
{
   prefvec<TaggedLine> lines;
   for (size_t i = 0; i < walls.size(); i++) {
      lines.push_back(TaggedLine(Line(walls[i].first, walls[i].second), static_cast<int>(i)));
   }
   auto root = std::make_unique<BSPNode>();
   root->build(nullptr, 0, lines, nullptr);
   return root;
}

Walls unitSquare()
{
   return {{Point2f(0, 0), Point2f(1, 0)},
           {Point2f(1, 0), Point2f(1, 1)},
           {Point2f(1, 1), Point2f(0, 1)},
           {Point2f(0, 1), Point2f(0, 0)}};
}

const Rect2f UNIT(Point2f(0, 0), Point2f(1, 1));

void expectPolygon(const IsovistBuilder& b, const std::vector<Point2f>& expected)
{
   ASSERT_EQ(b.polygon().size(), expected.size());
   for (size_t i = 0; i < expected.size(); i++) {
      EXPECT_NEAR(b.polygon()[i].x, expected[i].x, 1e-12) << "vertex " << i;
      EXPECT_NEAR(b.polygon()[i].y, expected[i].y, 1e-12) << "vertex " << i;
   }
}

// The point where a ray from c at angle a first meets one of the walls;
// the ray's own end when none is met.
Point2f castRay(const Walls& walls, const Point2f& c, double a)
{
   const Point2f d(std::cos(a), std::sin(a));
   double best = std::numeric_limits<double>::infinity();
   for (const auto& w : walls) {
      best = std::min(best, exactisovist::hitDistance(w, c, d));
   }
   return c + best * d;
}

} // namespace

TEST(IsovistBuilderTest, ClosedUnitSquareAtItsCentre)
{
   auto tree = treeOf(unitSquare());
   IsovistBuilder b;
   b.compute(tree.get(), Point2f(0.5, 0.5), UNIT, 0.0, 0.0);

   // The right wall crosses angle 0 and is blocked in two parts.
   ASSERT_EQ(b.blocks().size(), 5u);
   EXPECT_EQ(b.blocks()[0].tag, 1);
   EXPECT_EQ(b.blocks()[4].tag, 1);
   EXPECT_TRUE(b.gaps().empty());
   expectPolygon(b, {Point2f(1, 1), Point2f(0, 1), Point2f(0, 0), Point2f(1, 0), Point2f(1, 0.5)});

   const IsovistMeasures m = b.measures();
   EXPECT_NEAR(m.area, 1.0, 1e-12);
   EXPECT_NEAR(m.perimeter, 4.0, 1e-12);
   EXPECT_NEAR(m.compactness, 0.785398, 1e-6);
   EXPECT_NEAR(m.minRadial, 0.5, 1e-12);
   EXPECT_NEAR(m.maxRadial, 0.707107, 1e-6);
   EXPECT_EQ(m.occlusivity, 0.0);
   EXPECT_NEAR(m.driftMagnitude, 0.0, 1e-12);
   EXPECT_TRUE(b.occludingEdges().empty());
}

TEST(IsovistBuilderTest, DriftPointsFromTheCentreTowardsTheCentroid)
{
   auto tree = treeOf(unitSquare());
   IsovistBuilder b;
   b.compute(tree.get(), Point2f(0.25, 0.5), UNIT, 0.0, 0.0);
   const IsovistMeasures m = b.measures();
   EXPECT_NEAR(m.area, 1.0, 1e-12);
   EXPECT_NEAR(m.driftMagnitude, 0.25, 1e-12);
   EXPECT_NEAR(m.driftAngle, 0.0, 1e-9);
   EXPECT_NEAR(m.minRadial, 0.25, 1e-12);
   EXPECT_NEAR(m.maxRadial, std::sqrt(0.75 * 0.75 + 0.25), 1e-12);

   b.compute(tree.get(), Point2f(0.5, 0.75), UNIT, 0.0, 0.0);
   EXPECT_NEAR(b.measures().driftAngle, 270.0, 1e-9);
}

TEST(IsovistBuilderTest, StartingGapsOfFullPartialAndWrappingRanges)
{
   struct Case
   {
      double start, end;
      std::vector<std::pair<double, double>> gaps;
   };
   const Case cases[] = {
       {0.0, 0.0, {{0.0, 2 * PI}}},
       {1.0, 1.0, {{0.0, 2 * PI}}},
       {0.0, 6.283185307179586, {{0.0, 2 * PI}}},
       {0.0, PI / 2, {{0.0, PI / 2}}},
       {3 * PI / 2, PI / 2, {{0.0, PI / 2}, {3 * PI / 2, 2 * PI}}},
   };
   for (const Case& c : cases) {
      IsovistBuilder b;
      b.compute(nullptr, Point2f(0.5, 0.5), UNIT, c.start, c.end);
      ASSERT_EQ(b.gaps().size(), c.gaps.size()) << c.start << " " << c.end;
      for (size_t i = 0; i < c.gaps.size(); i++) {
         EXPECT_EQ(b.gaps()[i].startAngle, c.gaps[i].first);
         EXPECT_EQ(b.gaps()[i].endAngle, c.gaps[i].second);
         EXPECT_EQ(b.gaps()[i].tag, -1);
      }
      EXPECT_TRUE(b.blocks().empty());
   }
}

TEST(IsovistBuilderTest, QuarterIsovistEndsAtTheCentreAndClosesWithAnEdge)
{
   auto tree = treeOf(unitSquare());
   IsovistBuilder b;
   b.compute(tree.get(), Point2f(0.5, 0.5), UNIT, 0.0, PI / 2);
   // The centre follows the last block; the closing edge from the last end
   // point back to the first start point completes the ring.
   expectPolygon(b, {Point2f(1, 1), Point2f(0.5, 1), Point2f(0.5, 0.5), Point2f(1, 0.5)});
   const double chord = std::sqrt(0.5);
   EXPECT_NEAR(b.perimeter(), 1.0 + chord, 1e-12);
   EXPECT_NEAR(b.occludedLength(), chord, 1e-12);
   // Too short to be kept as an occluding edge.
   EXPECT_TRUE(b.occludingEdges().empty());
   EXPECT_NEAR(b.measures().area, 0.25, 1e-12);
}

TEST(IsovistBuilderTest, WrappingIsovistPutsTheCentreBeforeTheFirstBlockOfItsRange)
{
   auto tree = treeOf(unitSquare());
   IsovistBuilder b;
   b.compute(tree.get(), Point2f(0.5, 0.5), UNIT, 3 * PI / 2, PI / 2);
   ASSERT_EQ(b.blocks().size(), 4u);
   EXPECT_EQ(b.blocks()[2].startAngle, 3 * PI / 2);
   expectPolygon(b, {Point2f(1, 1), Point2f(0.5, 1), Point2f(0.5, 0.5), Point2f(0.5, 0), Point2f(1, 0),
                     Point2f(1, 0.5)});
   // The jump from the top wall to the bottom wall is an occluding edge;
   // its ends are equally near, so the later one is kept.
   ASSERT_EQ(b.occludingEdges().size(), 1u);
   EXPECT_NEAR(b.occludingEdges()[0].point.x, 0.5, 1e-12);
   EXPECT_NEAR(b.occludingEdges()[0].point.y, 0.0, 1e-12);
   EXPECT_NEAR(b.occludingEdges()[0].distance, 1.0, 1e-12);
   EXPECT_NEAR(b.measures().area, 0.5, 1e-12);
   EXPECT_NEAR(b.perimeter(), 3.0, 1e-12);
}

TEST(IsovistBuilderTest, LineAcrossAngleZeroBlocksBothEndsOfTheCircle)
{
   IsovistBuilder b;
   const Point2f c(0, 0);
   b.compute(nullptr, c, UNIT, 0.0, 0.0);
   const double ten = 10.0 * PI / 180.0;
   const Line wall(Point2f(std::cos(-ten), std::sin(-ten)), Point2f(std::cos(ten), std::sin(ten)));
   b.addLine(wall, 7);

   ASSERT_EQ(b.blocks().size(), 2u);
   EXPECT_EQ(b.blocks()[0].startAngle, 0.0);
   EXPECT_NEAR(b.blocks()[0].endAngle, ten, 1e-12);
   EXPECT_NEAR(b.blocks()[1].startAngle, 2 * PI - ten, 1e-12);
   EXPECT_EQ(b.blocks()[1].endAngle, 2 * PI);
   EXPECT_EQ(b.blocks()[0].tag, 7);
   EXPECT_NEAR(b.blocks()[0].startPoint.x, std::cos(ten), 1e-12);
   EXPECT_NEAR(b.blocks()[0].startPoint.y, 0.0, 1e-12);
   ASSERT_EQ(b.gaps().size(), 1u);
   EXPECT_NEAR(b.gaps()[0].startAngle, ten, 1e-12);
   EXPECT_NEAR(b.gaps()[0].endAngle, 2 * PI - ten, 1e-12);
}

TEST(IsovistBuilderTest, BlocksSplitTrimAndCloseGaps)
{
   // Lines at unit distance east of the centre, each covering a range of
   // angles given in degrees, added in order; the gaps left after each.
   struct Step
   {
      double from, to;
      std::vector<std::pair<double, double>> gaps;
   };
   const std::vector<Step> steps = {
       {20, 40, {{0, 20}, {40, 360}}},
       {30, 60, {{0, 20}, {60, 360}}},
       {100, 120, {{0, 20}, {60, 100}, {120, 360}}},
       {10, 110, {{0, 10}, {120, 360}}},
       {0, 10, {{120, 360}}},
   };
   IsovistBuilder b;
   const Point2f c(0, 0);
   b.compute(nullptr, c, UNIT, 0.0, 0.0);
   for (const Step& s : steps) {
      const double a = s.from * PI / 180.0, z = s.to * PI / 180.0;
      b.addLine(Line(Point2f(std::cos(a), std::sin(a)), Point2f(std::cos(z), std::sin(z))), 0);
      ASSERT_EQ(b.gaps().size(), s.gaps.size()) << s.from << "-" << s.to;
      for (size_t i = 0; i < s.gaps.size(); i++) {
         EXPECT_NEAR(b.gaps()[i].startAngle * 180.0 / PI, s.gaps[i].first, 1e-9);
         EXPECT_NEAR(b.gaps()[i].endAngle * 180.0 / PI, s.gaps[i].second, 1e-9);
      }
   }
   // Blocks stay in angle order and never overlap.
   for (size_t i = 1; i < b.blocks().size(); i++) {
      EXPECT_LE(b.blocks()[i - 1].endAngle, b.blocks()[i].startAngle + 1e-9);
   }
}

TEST(IsovistBuilderTest, AreaMatchesRayCastingAroundThePartitionedRoom)
{
   Walls walls = wallsOfPartitionedRoom();
   auto tree = treeOf(walls);
   const Rect2f extent(Point2f(0, 0), Point2f(12, 10));
   const Point2f centres[] = {Point2f(1.5, 1.5), Point2f(5.5, 8.5), Point2f(9.5, 2.5), Point2f(3.1, 7.2),
                              Point2f(6.9, 5.0), Point2f(11.5, 9.5)};
   IsovistBuilder b;
   for (const Point2f& c : centres) {
      b.compute(tree.get(), c, extent, 0.0, 0.0);
      const int rays = 20000;
      double area = 0.0;
      Point2f prev = castRay(walls, c, 0.0);
      for (int i = 1; i <= rays; i++) {
         const Point2f p = castRay(walls, c, 2 * PI * i / rays);
         area += cross(prev - c, p - c) / 2.0;
         prev = p;
      }
      const IsovistMeasures m = b.measures();
      EXPECT_NEAR(m.area, area, area * 2e-3) << c.x << "," << c.y;
      EXPECT_GT(m.compactness, 0.0);
      EXPECT_LE(m.compactness, 1.0);
      EXPECT_LE(m.minRadial, m.maxRadial);
      // Every vertex lies on a wall or is the centre's own hit of one.
      for (const Point2f& p : b.polygon()) {
         double nearest = std::numeric_limits<double>::infinity();
         for (const auto& w : walls) {
            nearest = std::min(nearest, pointLineDistance(p, Line(w.first, w.second)));
         }
         EXPECT_LT(nearest, 1e-9) << p.x << "," << p.y;
      }
   }
}

TEST(IsovistBuilderTest, OccludingEdgeKeepsItsNearerEnd)
{
   // A screen in front of the back wall of a long room: from the centre the
   // screen's ends hide parts of the back wall behind them.
   Walls walls = {{Point2f(0, 0), Point2f(20, 0)},  {Point2f(20, 0), Point2f(20, 10)},
                  {Point2f(20, 10), Point2f(0, 10)}, {Point2f(0, 10), Point2f(0, 0)},
                  {Point2f(10, 4), Point2f(10, 6)}};
   auto tree = treeOf(walls);
   IsovistBuilder b;
   b.compute(tree.get(), Point2f(5, 5), Rect2f(Point2f(0, 0), Point2f(20, 10)), 0.0, 0.0);
   ASSERT_EQ(b.occludingEdges().size(), 2u);
   double total = 0.0;
   for (const PointDist& e : b.occludingEdges()) {
      EXPECT_EQ(e.point.x, 10.0);
      EXPECT_TRUE(std::fabs(e.point.y - 4.0) < 1e-9 || std::fabs(e.point.y - 6.0) < 1e-9);
      // From (10, 6) the edge runs on along the ray to the far wall at (20, 8).
      EXPECT_NEAR(e.distance, std::sqrt(104.0), 1e-9);
      total += e.distance;
   }
   EXPECT_NEAR(b.occludedLength(), total, 1e-9);
}

TEST(IsovistBuilderTest, UndefinedMeasuresAreNoValue)
{
   IsovistBuilder empty;
   empty.compute(nullptr, Point2f(0.5, 0.5), UNIT, 0.0, 0.0);
   const IsovistMeasures m = empty.measures();
   for (double v : {m.area, m.compactness, m.driftAngle, m.driftMagnitude, m.minRadial, m.maxRadial,
                    m.occlusivity, m.perimeter}) {
      EXPECT_EQ(v, -1.0);
   }

   // One wall seen end on covers no angle, so it adds no piece: nothing
   // is seen and every measure is no value.
   auto tree = treeOf({{Point2f(1, 0), Point2f(2, 0)}});
   IsovistBuilder endOn;
   endOn.compute(tree.get(), Point2f(0, 0), Rect2f(Point2f(0, 0), Point2f(2, 1)), 0.0, 0.0);
   EXPECT_TRUE(endOn.blocks().empty());
   EXPECT_TRUE(endOn.polygon().empty());
   EXPECT_EQ(endOn.measures().area, -1.0);

   // A polygon of one vertex (a quarter isovist that meets no line is the
   // centre alone): no area, no perimeter.
   IsovistBuilder flat;
   flat.compute(nullptr, Point2f(0.5, 0.5), UNIT, 0.0, PI / 2);
   const IsovistMeasures f = flat.measures();
   ASSERT_EQ(flat.polygon().size(), 1u);
   EXPECT_EQ(f.area, 0.0);
   EXPECT_EQ(f.perimeter, 0.0);
   EXPECT_EQ(f.compactness, -1.0);
   EXPECT_EQ(f.driftAngle, -1.0);
   EXPECT_EQ(f.driftMagnitude, -1.0);
   EXPECT_EQ(f.maxRadial, 0.0);
}

TEST(IsovistBuilderTest, WriteMeasuresMakesMissingColumnsAndKeepsOthersRows)
{
   auto tree = treeOf(unitSquare());
   IsovistBuilder b;
   b.compute(tree.get(), Point2f(0.5, 0.5), UNIT, 0.0, 0.0);

   AttributeTable areaOnly;
   const int r = areaOnly.insertRow(1);
   b.writeMeasures(areaOnly, r, true);
   ASSERT_EQ(areaOnly.getColumnCount(), 1);
   EXPECT_FLOAT_EQ(areaOnly.getValue(r, areaOnly.getColumnIndex(pstring("Isovist Area"))), 1.0f);

   AttributeTable table;
   const int r1 = table.insertRow(1);
   const int r2 = table.insertRow(2);
   const int area = table.insertColumn(pstring("Isovist Area"));
   table.setValue(r2, area, 42.0f);
   b.writeMeasures(table, r1, false);
   EXPECT_EQ(table.getColumnCount(), 8);
   // The existing column is reused as it stands: the other row keeps its value.
   EXPECT_FLOAT_EQ(table.getValue(r2, table.getColumnIndex(pstring("Isovist Area"))), 42.0f);
   EXPECT_FLOAT_EQ(table.getValue(r1, table.getColumnIndex(pstring("Isovist Perimeter"))), 4.0f);
   EXPECT_FLOAT_EQ(table.getValue(r1, table.getColumnIndex(pstring("Isovist Min Radial"))), 0.5f);
   EXPECT_FLOAT_EQ(table.getValue(r1, table.getColumnIndex(pstring("Isovist Occlusivity"))), 0.0f);
   EXPECT_FLOAT_EQ(table.getValue(r2, table.getColumnIndex(pstring("Isovist Perimeter"))), -1.0f);
}

namespace {

// Walls of plans as CAD programs write them, where ends that should meet
// miss each other by a few units of the last place.
struct NearMissPlan
{
   const char* what;
   Walls walls;
   Rect2f extent;
};

std::vector<NearMissPlan> nearMissPlans()
{
   const double stemEnd = 20.369999999999997; // 3.5e-15 short of the wall at 20.37
   const double shortOfCorridor = 10.0 - 3e-15;
   return {
       // The stems' lines cut the wall where they meet it, so the cut ends
       // and the stems' ends are seen in nearly the same direction.
       {"T-junctions whose stems end short of the wall",
        {{Point2f(0, 0), Point2f(20, 0)},
         {Point2f(20, 0), Point2f(20, 30)},
         {Point2f(20, 30), Point2f(0, 30)},
         {Point2f(0, 30), Point2f(0, 0)},
         {Point2f(5, 20.37), Point2f(20, 20.37)},
         {Point2f(0, 20.37), Point2f(3, 20.37)},
         {Point2f(11.9, 8), Point2f(11.9, stemEnd)},
         {Point2f(7.3, 27.3), Point2f(7.3, 20.370000000000005)}},
        Rect2f(Point2f(0, 0), Point2f(20, 30))},
       {"room with two walls drawn twice 1e-15 apart",
        {{Point2f(0, 0), Point2f(12, 0)},
         {Point2f(0, 1e-15), Point2f(12, 1e-15)},
         {Point2f(12, 0), Point2f(12, 9)},
         {Point2f(12, 9), Point2f(0, 9)},
         {Point2f(0, 9), Point2f(0, 0)},
         {Point2f(1e-15, 9), Point2f(1e-15, 0)},
         {Point2f(5.3, 3.1), Point2f(7.9, 3.1)}},
        Rect2f(Point2f(0, 0), Point2f(12, 9))},
       {"room dividers ending short of the corridor wall",
        {{Point2f(0, 0), Point2f(40, 0)},
         {Point2f(40, 0), Point2f(40, 14)},
         {Point2f(40, 14), Point2f(0, 14)},
         {Point2f(0, 14), Point2f(0, 0)},
         {Point2f(0, 10), Point2f(6.5, 10)},
         {Point2f(8.5, 10), Point2f(16.5, 10)},
         {Point2f(18.5, 10), Point2f(26.5, 10)},
         {Point2f(28.5, 10), Point2f(40, 10)},
         {Point2f(10.1, 0), Point2f(10.1, shortOfCorridor)},
         {Point2f(20.2, 0), Point2f(20.2, shortOfCorridor)},
         {Point2f(30.3, 0), Point2f(30.3, shortOfCorridor)}},
        Rect2f(Point2f(0, 0), Point2f(40, 14))},
   };
}

bool byPosition(const PointDist& a, const PointDist& b) { return a.point < b.point; }

// Every viewpoint of a grid at odd steps over the plan, away from the
// walls' lines (there, rays grazing a wall turn the builder's angle
// tolerance into positions beyond the comparison's), against the exact
// polygon; returns how many were compared.
int expectExactIsovists(const NearMissPlan& plan, const BSPNode* tree, const std::string& label)
{
   const double tol = std::max(plan.extent.width(), plan.extent.height()) * 1e-9;
   IsovistBuilder b;
   int checked = 0;
   for (int i = 0; 0.213 + 0.53 * i < plan.extent.max.x; i++) {
      for (int j = 0; 0.119 + 0.41 * j < plan.extent.max.y; j++) {
         const Point2f c(0.213 + 0.53 * i, 0.119 + 0.41 * j);
         bool nearWall = false;
         for (const auto& w : plan.walls) {
            const Point2f d = w.second - w.first;
            nearWall = nearWall || std::fabs(cross(d, c - w.first)) < 0.05 * d.length();
         }
         if (nearWall) {
            continue;
         }
         const std::string at = label + " at " + std::to_string(c.x) + "," + std::to_string(c.y);
         b.compute(tree, c, plan.extent, 0.0, 0.0);
         for (const IsoSeg& block : b.blocks()) {
            EXPECT_LE(block.startAngle, block.endAngle) << at;
         }
         const ExactIsovist want = exactIsovist(plan.walls, c, tol);
         const IsovistMeasures got = b.measures();
         const IsovistMeasures& m = want.measures;
         EXPECT_NEAR(got.area, m.area, m.area * 1e-9) << at;
         EXPECT_NEAR(got.perimeter, m.perimeter, m.perimeter * 1e-9) << at;
         EXPECT_NEAR(got.occlusivity, m.occlusivity, tol) << at;
         EXPECT_NEAR(got.compactness, m.compactness, 1e-9) << at;
         EXPECT_NEAR(got.driftMagnitude, m.driftMagnitude, tol) << at;
         EXPECT_NEAR(got.driftAngle, m.driftAngle, 1e-6) << at;
         EXPECT_NEAR(got.minRadial, m.minRadial, tol) << at;
         EXPECT_NEAR(got.maxRadial, m.maxRadial, tol) << at;

         // The edges the agents read, in any order.
         std::vector<PointDist> edges = b.occludingEdges();
         std::vector<PointDist> wantEdges = want.occludingEdges;
         std::sort(edges.begin(), edges.end(), byPosition);
         std::sort(wantEdges.begin(), wantEdges.end(), byPosition);
         EXPECT_EQ(edges.size(), wantEdges.size()) << at;
         for (size_t k = 0; k < std::min(edges.size(), wantEdges.size()); k++) {
            EXPECT_NEAR(edges[k].point.x, wantEdges[k].point.x, tol) << at;
            EXPECT_NEAR(edges[k].point.y, wantEdges[k].point.y, tol) << at;
            EXPECT_NEAR(edges[k].distance, wantEdges[k].distance, tol) << at;
         }
         checked++;
      }
   }
   return checked;
}

} // namespace

TEST(IsovistBuilderTest, WallEndsThatNearlyMeetGiveTheExactPolygon)
{
   for (const NearMissPlan& plan : nearMissPlans()) {
      // Nodes of up to three lines pick their split line at random: a few
      // seeds give a few trees.
      for (uint32_t seed = 0; seed < 5; seed++) {
         seedRandom(seed, 0);
         auto tree = treeOf(plan.walls);
         const std::string label = std::string(plan.what) + ", seed " + std::to_string(seed);
         EXPECT_GT(expectExactIsovists(plan, tree.get(), label), 50) << label;
      }
   }
}

TEST(IsovistBuilderTest, GapStartingAtOrAfterALinesEndAddsNoPiece)
{
   // A wall seen from the origin over [10, 20] degrees leaves the gap
   // [20, 360]; a second wall ending at 20 degrees, or a hair after it
   // (within the tolerance), must neither add a piece nor move the gap.
   const double deg = PI / 180.0;
   for (double after : {0.0, 1e-15, 5e-10}) {
      IsovistBuilder b;
      b.compute(nullptr, Point2f(0, 0), UNIT, 0.0, 0.0);
      b.addBlock(Line(Point2f(std::cos(10 * deg), std::sin(10 * deg)), Point2f(std::cos(20 * deg), std::sin(20 * deg))),
                 1, 10 * deg, 20 * deg);
      const std::vector<IsoSeg> gapsBefore = b.gaps();
      const double end = 20 * deg - after;
      b.addBlock(Line(Point2f(2 * std::cos(15 * deg), 2 * std::sin(15 * deg)), Point2f(2 * std::cos(end), 2 * std::sin(end))),
                 2, 15 * deg, end);
      ASSERT_EQ(b.blocks().size(), 1u) << after;
      EXPECT_EQ(b.blocks()[0].tag, 1) << after;
      ASSERT_EQ(b.gaps().size(), gapsBefore.size()) << after;
      for (size_t i = 0; i < gapsBefore.size(); i++) {
         EXPECT_EQ(b.gaps()[i].startAngle, gapsBefore[i].startAngle) << after;
         EXPECT_EQ(b.gaps()[i].endAngle, gapsBefore[i].endAngle) << after;
      }
   }
}
