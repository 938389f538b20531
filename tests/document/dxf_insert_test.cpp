/*
 * Checks what an insert does to the geometry of a block: drawings are built as text and read, and
 * the resulting layer T is compared with values worked out by hand. Behind the numbers stands one
 * order of steps: base point to the origin, scale, rotation, then the move to the insertion point.
 * Other tests hold the reader to the same result whichever order the blocks are defined in, to the
 * placing of array copies, and to refusing rings and oversized expansions. The arc tests need no
 * drawing and call the arc and circle methods directly, since inserted arcs depend on their angle
 * rules.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "dxf_test_support.h"

namespace {

// Room for the rounding of sine and cosine; coordinates that pass through no rotation, and the
// angles of arcs, are compared exactly instead.
constexpr double tol = 1e-12;

struct InsertCase
{
   const char* name;
   DxfText blocks;
   DxfText entities;
   // Receives the layer the inserts stand on, T, once the loop has made sure that it exists.
   std::function<void(DxfLayer&)> check;
};

TEST(DxfInsert, CopiesBlocksWithScaleRotationMirrorAndOffset)
{
   std::vector<InsertCase> cases = {
       {"the block line (0,0)-(1,0) at (10,0), scale (2,2,1), rotation 90 gives (10,0)-(10,2)",
        DxfText().block("B").line("0", 0, 0, 1, 0).endblk(),
        DxfText().insert("T", "B", 10, 0, 2, 2, 1, 90),
        [](DxfLayer& t) {
           // The end (1,0) is scaled to (2,0), turned to (0,2) and then moved to (10,2). Moving
           // before turning would swing the line away from its insertion point.
           ASSERT_EQ(t.lines.size(), 1u);
           EXPECT_NEAR(t.lines[0].start.x, 10.0, tol);
           EXPECT_NEAR(t.lines[0].start.y, 0.0, tol);
           EXPECT_NEAR(t.lines[0].end.x, 10.0, tol);
           EXPECT_NEAR(t.lines[0].end.y, 2.0, tol);
           EXPECT_EQ(t.segmentCount, 1);
        }},
       {"rotation -90 acts as 270",
        DxfText().block("B").line("0", 0, 0, 1, 0).endblk(),
        DxfText().insert("T", "B", 0, 0, 1, 1, 1, -90).insert("T", "B", 0, 0, 1, 1, 1, 270),
        [](DxfLayer& t) {
           ASSERT_EQ(t.lines.size(), 2u);
           // Compared exactly and not within tol: both spellings of the angle must end in the same
           // bits.
           EXPECT_EQ(t.lines[0].end.x, t.lines[1].end.x);
           EXPECT_EQ(t.lines[0].end.y, t.lines[1].end.y);
           EXPECT_NEAR(t.lines[0].end.y, -1.0, tol);
        }},
       {"scale (1,1,2) changes no x or y and keeps radii",
        DxfText().block("B").line("0", 1, 2, 3, 4).arc("0", 1, 1, 2, 0, 90).circle("0", 0, 0, 3).endblk(),
        DxfText().insert("T", "B", 0, 0, 1, 1, 2, 0),
        [](DxfLayer& t) {
           EXPECT_EQ(t.lines[0].start.x, 1.0);
           EXPECT_EQ(t.lines[0].end.y, 4.0);
           // The radius takes the mean of the x and y scales, here 1; the z scale has no part in
           // it.
           EXPECT_EQ(t.arcs[0].radius, 2.0);
           EXPECT_EQ(t.arcs[0].startAngle, 0.0);
           EXPECT_EQ(t.arcs[0].endAngle, 90.0);
           EXPECT_EQ(t.circles[0].radius, 3.0);
        }},
       {"an arc from 0 to 90 with sx = -1 becomes 90 to 180",
        DxfText().block("B").arc("0", 0, 0, 1, 0, 90).endblk(),
        DxfText().insert("T", "B", 0, 0, -1, 1, 1, 0),
        [](DxfLayer& t) {
           // Mirroring in x turns an angle a into 180 - a, so 0 and 90 become 180 and 90. The two
           // then swap places, because an arc runs counter-clockwise from start to end.
           EXPECT_EQ(t.arcs[0].startAngle, 90.0);
           EXPECT_EQ(t.arcs[0].endAngle, 180.0);
        }},
       {"an arc from 10 to 350 with sx = -1 becomes 190 to 530",
        DxfText().block("B").arc("0", 0, 0, 1, 10, 350).endblk(),
        DxfText().insert("T", "B", 0, 0, -1, 1, 1, 0),
        [](DxfLayer& t) {
           // 180 - 350 = -170 becomes the start, 190 after adding a turn. 180 - 10 = 170 becomes
           // the end and is raised to 530 to stay above the start, which keeps the sweep of 340.
           EXPECT_EQ(t.arcs[0].startAngle, 190.0);
           EXPECT_EQ(t.arcs[0].endAngle, 530.0);
        }},
       {"an arc from 0 to 90 with sx = sy = -1 becomes 180 to 270",
        DxfText().block("B").arc("0", 2, 0, 1, 0, 90).endblk(),
        DxfText().insert("T", "B", 0, 0, -1, -1, 1, 0),
        [](DxfLayer& t) {
           // Two mirrors make a half turn: both angles grow by 180, and start and end keep their
           // places.
           EXPECT_EQ(t.arcs[0].startAngle, 180.0);
           EXPECT_EQ(t.arcs[0].endAngle, 270.0);
           EXPECT_EQ(t.arcs[0].centre.x, -2.0);
        }},
       {"an arc from 0 to 90 with sy = -1 becomes 270 to 360",
        DxfText().block("B").arc("0", 0, 0, 1, 0, 90).endblk(),
        DxfText().insert("T", "B", 0, 0, 1, -1, 1, 0),
        [](DxfLayer& t) {
           // Mirroring in y negates the angles: 90 gives -90, that is 270, as the start. The other
           // gives the end, written 360 because an end of 0 would lie below the start.
           EXPECT_EQ(t.arcs[0].startAngle, 270.0);
           EXPECT_EQ(t.arcs[0].endAngle, 360.0);
        }},
       {"a rotated arc turns its centre and both angles",
        DxfText().block("B").arc("0", 1, 0, 1, 0, 90).endblk(),
        DxfText().insert("T", "B", 5, 5, 1, 1, 1, 90),
        [](DxfLayer& t) {
           // The centre (1,0) turns to (0,1) before the move by (5,5); the angles just gain the
           // rotation.
           EXPECT_NEAR(t.arcs[0].centre.x, 5.0, tol);
           EXPECT_NEAR(t.arcs[0].centre.y, 6.0, tol);
           EXPECT_EQ(t.arcs[0].startAngle, 90.0);
           EXPECT_EQ(t.arcs[0].endAngle, 180.0);
        }},
       {"a circle at (1,0) inserted with rotation 90 lands at (0,1)",
        DxfText().block("B").circle("0", 1, 0, 0.5).endblk(),
        DxfText().insert("T", "B", 0, 0, 1, 1, 1, 90),
        [](DxfLayer& t) {
           EXPECT_NEAR(t.circles[0].centre.x, 0.0, tol);
           EXPECT_NEAR(t.circles[0].centre.y, 1.0, tol);
           // The box is taken round the moved circle: 1 - 0.5 at the bottom and 0 + 0.5 at the
           // right.
           EXPECT_NEAR(t.min.y, 0.5, tol);
           EXPECT_NEAR(t.max.x, 0.5, tol);
        }},
       {"a circle of radius 2 scaled by (3,1) gets radius 4",
        DxfText().block("B").circle("0", 0, 0, 2).endblk(),
        DxfText().insert("T", "B", 0, 0, 3, 1, 1, 0),
        [](DxfLayer& t) {
           // The mean of 3 and 1 is 2, so the radius doubles; an uneven scale makes no ellipse.
           EXPECT_EQ(t.circles[0].radius, 4.0);
           // The extent is that of the circle the import draws.
           EXPECT_EQ(t.max.x, 4.0);
           EXPECT_EQ(t.max.y, 4.0);
        }},
       {"inserting a block twice adds its segment count twice",
        DxfText().block("B").line("0", 0, 0, 1, 0).polyline("0", 0, {{0, 0}, {1, 1}, {2, 0}}).endblk(),
        DxfText().insert("T", "B", 0, 0).insert("T", "B", 10, 0),
        [](DxfLayer& t) {
           // One segment for the line and two for the open polyline of three vertices make 3 for
           // each copy.
           EXPECT_EQ(t.segmentCount, 6);
           EXPECT_EQ(t.lines.size(), 2u);
           EXPECT_EQ(t.polylines.size(), 2u);
           EXPECT_EQ(t.polylines[1].vertices[2].x, 12.0);
        }},
       {"nested inserts apply the inner transform first",
        DxfText().block("A").line("0", 0, 0, 1, 0).endblk().block("N").insert("0", "A", 5, 0, 1, 1, 1, 90).endblk(),
        DxfText().insert("T", "N", 100, 0, 2, 2, 1, 0),
        [](DxfLayer& t) {
           // The inner insert turns the line to (0,0)-(0,1) and moves it to (5,0)-(5,1). The outer
           // one doubles that to (10,0)-(10,2) and moves it to (110,0)-(110,2).
           ASSERT_EQ(t.lines.size(), 1u);
           EXPECT_NEAR(t.lines[0].start.x, 110.0, tol);
           EXPECT_NEAR(t.lines[0].end.x, 110.0, tol);
           EXPECT_NEAR(t.lines[0].end.y, 2.0, tol);
           EXPECT_EQ(t.segmentCount, 1);
        }},
       {"POINTs of a block are carried with the insert",
        DxfText().block("B").point("0", 1, 0).endblk(),
        DxfText().insert("T", "B", 0, 10, 3, 3, 1, 90),
        [](DxfLayer& t) {
           ASSERT_EQ(t.points.size(), 1u);
           // The point (1,0) grows to (3,0), turns to (0,3) and is lifted by 10.
           EXPECT_NEAR(t.points[0].x, 0.0, tol);
           EXPECT_NEAR(t.points[0].y, 13.0, tol);
           EXPECT_EQ(t.pointCount, 1);
        }},
       {"a rotated copy's extent is that of its turned geometry",
        DxfText().block("B").line("0", 0, 0, 2, 0).lwpolyline("0", 0, {{0, 0}, {0, 1}}).endblk(),
        DxfText().insert("T", "B", 0, 0, 1, 1, 1, 90),
        [](DxfLayer& t) {
           // The polyline's point (0,1) turns to (-1,0) and sets the left edge; the line's end
           // (2,0) turns to (0,2) and sets the top. The entities carry boxes of their own, which
           // must follow the turn as well.
           EXPECT_NEAR(t.min.x, -1.0, tol);
           EXPECT_NEAR(t.max.x, 0.0, tol);
           EXPECT_NEAR(t.min.y, 0.0, tol);
           EXPECT_NEAR(t.max.y, 2.0, tol);
           EXPECT_NEAR(t.lines[0].max.y, 2.0, tol);
           EXPECT_NEAR(t.polylines[0].min.x, -1.0, tol);
        }},
       {"splines are scaled, turned and moved by their control points",
        DxfText().block("B")
            .pair(0, "SPLINE").pair(8, "0").pair(10, 1.0).pair(20, 0.0).pair(30, 0.0).pair(10, 2.0).pair(20, 0.0).pair(30, 0.0)
            .endblk(),
        DxfText().insert("T", "B", 0, 1, 2, 2, 1, 90),
        [](DxfLayer& t) {
           ASSERT_EQ(t.splines.size(), 1u);
           // The second control point (2,0) is doubled to (4,0), turned to (0,4) and raised by 1.
           EXPECT_NEAR(t.splines[0].controlPoints[1].x, 0.0, tol);
           EXPECT_NEAR(t.splines[0].controlPoints[1].y, 5.0, tol);
           EXPECT_NEAR(t.max.y, 5.0, tol);
           EXPECT_EQ(t.segmentCount, 1);
        }},
       {"scale and rotation act about the block's base point, which lands on the insertion point",
        DxfText().block("B", 5, 5).line("0", 5, 5, 6, 5).arc("0", 5, 6, 1, 0, 90).endblk(),
        DxfText().insert("T", "B", 0, 60, 2, 2, 1, 90),
        [](DxfLayer& t) {
           // The line starts on the base point (5,5), so this end lands on (0,60) whatever the
           // scale and rotation.
           EXPECT_NEAR(t.lines[0].start.x, 0.0, tol);
           EXPECT_NEAR(t.lines[0].start.y, 60.0, tol);
           EXPECT_NEAR(t.lines[0].end.x, 0.0, tol);
           EXPECT_NEAR(t.lines[0].end.y, 62.0, tol);
           // Seen from the base point the centre is (0,1): doubled (0,2), turned (-2,0), moved
           // (-2,60). With the radius now 2, the left edge lies at -4.
           EXPECT_NEAR(t.arcs[0].centre.x, -2.0, tol);
           EXPECT_NEAR(t.arcs[0].centre.y, 60.0, tol);
           EXPECT_NEAR(t.min.x, -4.0, tol);
        }},
       {"a mirrored polyline's extent is still a proper box",
        DxfText().block("B").lwpolyline("0", 1, {{1, 1}, {3, 1}, {3, 2}}).endblk(),
        DxfText().insert("T", "B", 0, 0, -1, -1, 1, 0),
        [](DxfLayer& t) {
           // Negating swaps the corners: x from 1 to 3 becomes -3 to -1. Corners carried over
           // without being put in order again would leave min above max.
           EXPECT_EQ(t.min.x, -3.0);
           EXPECT_EQ(t.max.x, -1.0);
           EXPECT_EQ(t.min.y, -2.0);
           EXPECT_EQ(t.max.y, -1.0);
        }},
   };
   for (auto& c : cases) {
      SCOPED_TRACE(c.name);
      std::unique_ptr<DxfReader> reader;
      // An ASSERT, so that a case that fails to read ends the test before the empty pointer is
      // used.
      ASSERT_NO_THROW(reader = readDxf(drawing(c.entities, c.blocks)));
      DxfLayer* target = findLayer(*reader, "T");
      ASSERT_NE(target, nullptr);
      c.check(*target);
   }
}

TEST(DxfInsert, ABlockInsertingItselfCopiesWhatItHeldAndEnds)
{
   auto reader = readDxf(drawing(DxfText().insert("T", "S", 0, 0),
                                 DxfText().block("S").line("0", 0, 0, 1, 0).insert("0", "S", 0, 5).insert("0", "S", 0, 10).endblk()));
   ASSERT_EQ(reader->blocks().size(), 1u);
   DxfBlock& s = reader->blocks()[0];
   // One line, then a copy of it, then a copy of both.
   ASSERT_EQ(s.lines.size(), 4u);
   EXPECT_EQ(s.segmentCount, 4);
   // The copies stand in the order they were made, at y = 0, 5, 10 and 15. The last is the copy of
   // a copy, 5 + 10.
   EXPECT_EQ(s.lines[1].start.y, 5.0);
   EXPECT_EQ(s.lines[3].start.y, 15.0);
   // This insert comes when the block is complete, so it brings all four lines.
   EXPECT_EQ(findLayer(*reader, "T")->lines.size(), 4u);
}

TEST(DxfArc, SegmentCountsAndPointsFollowTenDegreeSteps)
{
   struct Case
   {
      double start, end;
      // The count for 36 steps to a turn, that is whole steps of 10 degrees; a remainder is
      // dropped.
      int segments;
   };
   // 95 degrees give 9 steps and 5 degrees give none. Equal angles, as in 45 to 45, mean a full
   // circle and give 36, while an end below the start, as in 10 to 0, gives 0.
   const std::vector<Case> cases = {
       {0, 95, 9}, {0, 19.9, 1}, {15, 30, 1}, {0, 360, 36}, {45, 45, 36}, {350, 370, 2}, {0, 5, 0},
       // A sweep beyond one turn (made by a transform) still counts one turn.
       {0, 1e12, 36}, {10, 0, 0},
   };
   for (auto& c : cases) {
      DxfArc arc;
      arc.startAngle = c.start;
      arc.endAngle = c.end;
      EXPECT_EQ(arc.segmentCount(36), c.segments) << c.start << " to " << c.end;
   }

   DxfArc full;
   full.centre = DxfVertex(1, 2, 3);
   full.radius = 2;
   full.startAngle = full.endAngle = 45;
   full.handle = 7;
   // Start and end are both 45, yet step 0 lies at angle 0, at (1 + 2, 2). The point takes its
   // height from the centre and its handle from the arc.
   DxfVertex first = full.getVertex(0, 36);
   EXPECT_NEAR(first.x, 3.0, tol) << "a full-circle arc starts at angle 0";
   EXPECT_NEAR(first.y, 2.0, tol);
   EXPECT_EQ(first.z, 3.0);
   EXPECT_EQ(first.handle, 7);

   DxfArc quarter;
   quarter.radius = 1;
   quarter.startAngle = 90;
   quarter.endAngle = 185;
   // The sweep of 95 degrees holds 9 whole steps, so the last point lies at 90 + 90 = 180 and not
   // at 185. The centre is left unset, so the test also relies on it being the origin by default.
   DxfVertex last = quarter.getVertex(quarter.segmentCount(36), 36);
   EXPECT_NEAR(last.x, -1.0, tol) << "the last point is the last whole 10-degree step";
   EXPECT_NEAR(last.y, 0.0, tol);

   DxfCircle circle;
   circle.centre = DxfVertex(0, 0);
   circle.radius = 1;
   // Step 9 of 36 is a quarter turn.
   DxfVertex ninth = circle.getVertex(9, 36);
   EXPECT_NEAR(ninth.x, 0.0, tol);
   EXPECT_NEAR(ninth.y, 1.0, tol);
}

TEST(DxfArc, MirroringHugeAnglesEnds)
{
   // Near 1e300 neighbouring doubles lie far more than 360 apart, so adding 360 changes nothing,
   // and a loop waiting for a positive angle would not end.
   DxfArc arc;
   arc.startAngle = 1e300;
   arc.endAngle = 2e300;
   // 180 - angle is hugely negative: one fmod, not a loop of +360.
   arc.mirror(-1, 1);
   EXPECT_GE(arc.startAngle, 0.0);
   EXPECT_LT(arc.startAngle, 360.0);
   // The order of the two angles must survive as well, since an end below the start would count as
   // no segments.
   EXPECT_GE(arc.endAngle, arc.startAngle);
   EXPECT_LE(arc.endAngle, arc.startAngle + 360.0);
}

} // namespace

namespace {

// Every entity of a layer in list order, coordinates to the last bit, so
// that two readings can be compared whole.
std::string describe(const DxfLayer& layer)
{
   std::ostringstream out;
   // 17 significant digits tell any two different doubles apart, so equal text means equal
   // coordinates.
   out.precision(17);
   auto vertex = [&](const DxfVertex& v) { out << " (" << v.x << ' ' << v.y << ')'; };
   for (size_t i = 0; i < layer.points.size(); i++) {
      out << "point";
      vertex(layer.points[i]);
      out << '\n';
   }
   for (size_t i = 0; i < layer.lines.size(); i++) {
      out << "line";
      vertex(layer.lines[i].start);
      vertex(layer.lines[i].end);
      out << '\n';
   }
   for (size_t i = 0; i < layer.polylines.size(); i++) {
      out << "polyline " << layer.polylines[i].flags;
      for (size_t k = 0; k < layer.polylines[i].vertices.size(); k++) {
         vertex(layer.polylines[i].vertices[k]);
      }
      out << '\n';
   }
   for (size_t i = 0; i < layer.arcs.size(); i++) {
      const DxfArc& a = layer.arcs[i];
      out << "arc";
      vertex(a.centre);
      out << ' ' << a.radius << ' ' << a.startAngle << ' ' << a.endAngle << '\n';
   }
   for (size_t i = 0; i < layer.circles.size(); i++) {
      out << "circle";
      vertex(layer.circles[i].centre);
      out << ' ' << layer.circles[i].radius << '\n';
   }
   // The totals and the box go in too, so a reading that copies the right entities but counts or
   // measures them differently is caught.
   out << "segments " << layer.segmentCount << " points " << layer.pointCount << " extent";
   vertex(layer.min);
   vertex(layer.max);
   return out.str();
}

TEST(DxfInsert, ABlockUsingALaterBlockReadsAsIfDefinedFirst)
{
   // Each case names its blocks in the right order; the same blocks in the
   // reverse order must give the same layer, entity for entity.
   struct Case
   {
      const char* name;
      std::vector<DxfText> blocks;
      DxfText entities;
      // Lines expected on T; without this number two readings could agree merely by both being
      // empty.
      size_t lines;
   };
   auto leaf = [] { return DxfText().block("A").line("0", 0, 0, 1, 0).arc("0", 0, 0, 1, 0, 90).endblk(); };
   std::vector<Case> cases = {
       {"one level, the copies where the insert stood between two lines",
        {leaf(), DxfText().block("N").line("0", 5, 5, 6, 6).insert("0", "A", 5, 0, 2, 2, 1, 30).line("0", 7, 7, 8, 8).endblk()},
        DxfText().insert("T", "N", 100, 0), 3},
       {"three levels of a few hundred lines, scaled, turned and mirrored",
        {DxfText().block("A").line("0", 0, 0, 1, 0).line("0", 1, 0, 1, 1).lwpolyline("0", 1, {{0, 0}, {2, 0}, {2, 2}}).endblk(),
         [] {
            DxfText b;
            b.block("B");
            for (int k = 0; k < 12; k++) {
               // Odd copies are mirrored in x and each copy is turned 15 degrees further, so
               // copies that change places show up in the text. 12 copies of A's 2 lines make 24.
               b.insert("0", "A", k * 3.0, 0, k % 2 ? -1.0 : 1.0, 1.5, 1, k * 15.0);
            }
            return b.endblk();
         }(),
         [] {
            DxfText c;
            c.block("C");
            for (int k = 0; k < 10; k++) {
               // Copies 0, 3, 6 and 9 are mirrored in y. Ten copies of B's 24 lines make the 240
               // expected on T.
               c.insert("0", "B", 0, k * 4.0, 1, k % 3 ? 1.0 : -1.0, 1, 90);
            }
            return c.endblk();
         }()},
        DxfText().insert("T", "C", 1000, 2000, 0.5, 0.5, 1, 45), 240},
       {"a block inserted by an array inside another",
        {leaf(), DxfText().block("G").pair(0, "INSERT").pair(8, "0").pair(2, "A").pair(10, 1.0).pair(20, 1.0)
                     .pair(70, "3").pair(71, "2").pair(44, 10.0).pair(45, 5.0).endblk()},
        DxfText().insert("T", "G", 0, 0), 6},
   };
   for (auto& c : cases) {
      SCOPED_TRACE(c.name);
      DxfText inOrder;
      DxfText reversed;
      for (size_t i = 0; i < c.blocks.size(); i++) {
         inOrder.raw(c.blocks[i].str());
         // Takes the blocks from last to first, so an insert is met before the block it names is
         // defined.
         reversed.raw(c.blocks[c.blocks.size() - 1 - i].str());
      }
      auto first = readDxf(drawing(c.entities, inOrder));
      auto late = readDxf(drawing(c.entities, reversed));
      ASSERT_NE(findLayer(*first, "T"), nullptr);
      ASSERT_NE(findLayer(*late, "T"), nullptr);
      EXPECT_EQ(findLayer(*first, "T")->lines.size(), c.lines);
      // The order of the entities counts too: copies of a late block must go where its insert
      // stood, not to the end of the list.
      EXPECT_EQ(describe(*findLayer(*late, "T")), describe(*findLayer(*first, "T")));
   }
}

TEST(DxfInsert, BlockArraysPlaceEveryCopyAtItsSpacing)
{
   auto cellStarts = [](const DxfLayer& t) {
      std::vector<std::pair<double, double>> starts;
      for (size_t i = 0; i < t.lines.size(); i++) {
         // Rounded to nine decimals so that the pairs can be compared exactly although a turned
         // copy carries small rounding errors.
         starts.push_back({std::round(t.lines[i].start.x * 1e9) / 1e9, std::round(t.lines[i].start.y * 1e9) / 1e9});
      }
      return starts;
   };
   // Group 70 holds the columns and 71 the rows, 44 the distance between columns and 45 that
   // between rows. The counts are passed as text, so a case can write them just as a file would,
   // negative ones included.
   auto minsert = [](double rotation, const std::string& columns, const std::string& rows) {
      return DxfText().pair(0, "INSERT").pair(8, "T").pair(2, "B").pair(10, 100.0).pair(20, 50.0).pair(50, rotation)
          .pair(70, columns).pair(71, rows).pair(44, 10.0).pair(45, 5.0);
   };
   const DxfText block = DxfText().block("B").line("0", 0, 0, 1, 0).endblk();
   struct Case
   {
      const char* name;
      DxfText entities;
      std::vector<std::pair<double, double>> starts;
   };
   // Copies run along a row before the next row begins. At 90 degrees the column step (10,0) turns
   // to (0,10) and the row step (0,5) to (-5,0), which puts the fourth copy at (95,50).
   std::vector<Case> cases = {
       {"3 columns by 2 rows, row by row", minsert(0, "3", "2"),
        {{100, 50}, {110, 50}, {120, 50}, {100, 55}, {110, 55}, {120, 55}}},
       {"the spacings turn with the insert", minsert(90, "3", "2"),
        {{100, 50}, {100, 60}, {100, 70}, {95, 50}, {95, 60}, {95, 70}}},
       {"counts of 0 and below read as one copy", minsert(0, "0", "-4"), {{100, 50}}},
   };
   for (auto& c : cases) {
      SCOPED_TRACE(c.name);
      auto reader = readDxf(drawing(c.entities, block));
      DxfLayer* t = findLayer(*reader, "T");
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(cellStarts(*t), c.starts);
      // The block is a single line, so there must be as many segments as copies.
      EXPECT_EQ(t->segmentCount, static_cast<int64_t>(c.starts.size()));
   }
}

// Reads a drawing that must fail; the failure it gave.
DxfError failureOf(const std::string& text, uint64_t limit = DxfReader::defaultEntityLimit)
{
   DxfReader reader;
   reader.setEntityLimit(limit);
   std::istringstream in(text);
   try {
      reader.open(in);
   } catch (const DxfError& e) {
      // Returned as a copy, since the caught object does not outlive the handler.
      return e;
   }
   // Reading without an exception is itself a failure here; the error with code 0 just lets the
   // caller go on to its next case.
   ADD_FAILURE() << "the drawing was read";
   return DxfError(0, 0, "");
}

TEST(DxfInsert, RingsOfBlocksAndOversizedInsertsAreRefusedNamingTheBlock)
{
   struct Case
   {
      const char* name;
      std::string text;
      int code;
      // The whole message, compared word for word. For a ring it names the block that is met again
      // and the one whose insert closes the ring: A to B to C to A gives A and C.
      std::string reason;
   };
   // The arcs are the closest case: 600 by 500 is only 300,000 copies, but at 36 for each arc they
   // weigh 10,800,000, just over the limit. The 30,000 by 30,000 array would make 900 million
   // lines, and 30 doublings multiply a block's content by more than a thousand million.
   std::vector<Case> cases = {
       {"two blocks inserting each other",
        drawing(DxfText().insert("T", "A", 0, 0),
                DxfText().block("A").line("0", 0, 0, 1, 0).insert("0", "B", 1, 0).endblk().block("B").insert("0", "A", 0, 1).endblk()),
        DXF_BLOCK_CYCLE, "block \"A\" inserts itself through block \"B\""},
       {"a ring of three",
        drawing(DxfText(), DxfText().block("A").insert("0", "B", 1, 0).endblk().block("B").insert("0", "C", 1, 0).endblk()
                               .block("C").line("0", 0, 0, 1, 0).insert("0", "A", 0, 1).endblk()),
        DXF_BLOCK_CYCLE, "block \"A\" inserts itself through block \"C\""},
       {"a block doubling itself 30 times",
        drawing(DxfText().insert("T", "SELF", 0, 0), selfDoublingBlock(30)), DXF_TOO_MANY_ENTITIES,
        "the inserts of block \"SELF\" would make more than 10000000 entities"},
       {"an array of arcs, each of which becomes 36 lines",
        drawing(DxfText().pair(0, "INSERT").pair(8, "T").pair(2, "B").pair(70, "600").pair(71, "500"),
                DxfText().block("B").arc("0", 0, 0, 1, 0, 90).endblk()),
        DXF_TOO_MANY_ENTITIES, "the inserts of block \"B\" would make more than 10000000 entities"},
       {"an array of 30,000 by 30,000 copies",
        drawing(DxfText().pair(0, "INSERT").pair(8, "T").pair(2, "B").pair(70, "30000").pair(71, "30000"),
                DxfText().block("B").line("0", 0, 0, 1, 0).endblk()),
        DXF_TOO_MANY_ENTITIES, "the inserts of block \"B\" would make more than 10000000 entities"},
   };
   for (auto& c : cases) {
      SCOPED_TRACE(c.name);
      const auto start = std::chrono::steady_clock::now();
      DxfError e = failureOf(c.text);
      EXPECT_EQ(e.error_code(), c.code);
      EXPECT_EQ(e.reason(), c.reason);
      // Refused from the counts, before anything is copied.
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
   }

   // An array of an empty block copies nothing, however many cells.
   auto empty = readDxf(drawing(DxfText().pair(0, "INSERT").pair(8, "T").pair(2, "E").pair(70, "32767").pair(71, "32767"),
                                DxfText().block("E").endblk()));
   // More than a thousand million cells, yet the limit is not reached: it weighs entities, and an
   // empty block has none. The layer exists all the same, because the insert names it.
   EXPECT_TRUE(findLayer(*empty, "T")->empty);
}

} // namespace
