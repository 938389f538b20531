/*
 * Checks the walking figures of the 3D view without drawing them. A template turns a table of body
 * points into scaled vertices, while a figure takes one position per step through advance, which
 * sets its heading, its standing flag and its trail. Between two steps pose reads the tick and the
 * stride flag to place the body and swing the limbs, so the tests set those two fields directly
 * and look at the pose.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "views/mannequin.h"

namespace {

TEST(View3DFigures, TemplatesAreTheirTablesScaledByTheCellSide)
{
   // One body point with its unscaled coordinates in both kinds of template: first for
   // build(true), second for build(false). The two differ in details such as shoulder width, 0.25
   // against 0.2.
   struct Vertex
   {
      int index;
      float first[3];
      float second[3];
   };
   const Vertex vertices[] = {
       {CMannequinTemplate::HEAD, {0, 0, 0.3f}, {0, 0, 0.3f}},
       {CMannequinTemplate::NECK, {0, 0, 0}, {0, 0, 0}},
       {CMannequinTemplate::PELVIS, {0, 0, -0.7f}, {0, 0, -0.7f}},
       {CMannequinTemplate::SHOULDER, {-0.25f, 0, 0}, {-0.2f, 0, 0}},
       {CMannequinTemplate::HIP, {-0.15f, 0, -0.7f}, {-0.2f, 0, -0.7f}},
       {CMannequinTemplate::OTHER_SHOULDER, {0.25f, 0, 0}, {0.2f, 0, 0}},
       {CMannequinTemplate::OTHER_HIP, {0.15f, 0, -0.7f}, {0.2f, 0, -0.7f}},
       {CMannequinTemplate::HAND, {-0.25f, 0, -0.8f}, {-0.25f, 0, -0.8f}},
       {CMannequinTemplate::LEG_TOP, {-0.15f, 0, 0}, {-0.2f, 0, 0}},
       {CMannequinTemplate::FOOT, {-0.15f, 0, -1.0f}, {-0.1f, 0, -1.0f}},
   };
   const float scale = 0.04f;
   CMannequinTemplate first;
   CMannequinTemplate second;
   EXPECT_FALSE(first.built);
   first.build(true, scale);
   second.build(false, scale);
   EXPECT_TRUE(first.built && second.built);
   EXPECT_TRUE(first.kind);
   EXPECT_FALSE(second.kind);
   for (const Vertex& v : vertices) {
      for (int c = 0; c < 3; c++) {
         EXPECT_FLOAT_EQ(first.vertices[v.index][c], v.first[c] * scale) << v.index << "," << c;
         EXPECT_FLOAT_EQ(second.vertices[v.index][c], v.second[c] * scale) << v.index << "," << c;
      }
   }
   // Clears the scale along with the flag, so a template must be built again before its size means
   // anything.
   first.unbuild();
   EXPECT_FALSE(first.built);
   EXPECT_FLOAT_EQ(first.scale, 0.0f);
}

TEST(View3DFigures, HeadingFollowsTheDirectionOfEachMove)
{
   struct Case
   {
      std::string direction;
      double dx, dy;
      float heading;
   };
   // Headings are degrees counted counterclockwise from south, and south itself comes out as 360,
   // not 0. North-east is 45 degrees past east: 90 + 45 = 135.
   const Case cases[] = {
       {"east", 1, 0, 90},     {"north", 0, 1, 180}, {"west", -1, 0, 270},
       {"south", 0, -1, 360},  {"north-east", 1, 1, 135}, {"south-west", -1, -1, 315},
   };
   for (const Case& c : cases) {
      QMannequin figure(Point2f(0.5, 0.5));
      figure.advance(Point2f(0.5 + 0.01 * c.dx, 0.5 + 0.01 * c.dy));
      EXPECT_NEAR(figure.heading, c.heading, 1e-3) << c.direction;
      EXPECT_FALSE(figure.standing) << c.direction;
   }
}

TEST(View3DFigures, AFigureSteppingInPlaceStandsStillAndAddsNoTrailPoint)
{
   QMannequin figure(Point2f(0.2, 0.2));
   figure.advance(Point2f(0.3, 0.2));
   ASSERT_EQ(figure.trailCount, 1);
   const float heading = figure.heading;
   // Tick 12 is the middle of a step, where the swing is widest. Seeing it non-zero here gives the
   // zero swing checked below its meaning.
   figure.tick = 12;
   EXPECT_NE(figure.pose(0.1f).swing, 0.0f);

   figure.advance(Point2f(0.3, 0.2));
   EXPECT_TRUE(figure.standing);
   EXPECT_EQ(figure.trailCount, 1);
   // A move of no length has no direction, so the old heading must stay exactly as it was; hence
   // the comparison without tolerance.
   EXPECT_EQ(figure.heading, heading);
   // No limb swing, no glide: it stands where it is at every tick.
   for (int tick = 0; tick < QMannequin::TICKS_PER_STEP; tick++) {
      figure.tick = tick;
      const MannequinPose pose = figure.pose(0.1f);
      EXPECT_EQ(pose.swing, 0.0f) << tick;
      EXPECT_DOUBLE_EQ(pose.position.x, 0.3) << tick;
      EXPECT_DOUBLE_EQ(pose.position.y, 0.2) << tick;
   }
}

// The figure's x after move i (the y stays 0.5).
double xAfterMove(int i) { return 0.01 * (i + 1); }

TEST(View3DFigures, TrailKeepsTheLast25PlacesLeftInOrderAcrossCompaction)
{
   // Expected trail window after a number of moves. The rows fit a store of 50 places: the window
   // slides until it starts at 25 and ends at 50, and the next move brings it back to the front
   // with start 0. From then on this repeats every 26 moves, at 51, 77 and 103.
   struct Case
   {
      int moves;
      int count;
      int start;
   };
   // After 26 moves the oldest place is dropped; after 51 the store has
   // been compacted to its front.
   const Case cases[] = {{1, 1, 0}, {25, 25, 0}, {26, 25, 1}, {50, 25, 25}, {51, 25, 0},
                         {52, 25, 1}, {76, 25, 25}, {77, 25, 0}, {101, 25, 24}, {103, 25, 0}};
   for (const Case& c : cases) {
      QMannequin figure(Point2f(0.0, 0.5));
      for (int i = 0; i < c.moves; i++) {
         figure.advance(Point2f(xAfterMove(i), 0.5));
      }
      ASSERT_EQ(figure.trailCount, c.count) << c.moves;
      EXPECT_EQ(figure.trailStart, c.start) << c.moves;
      // Trail point k was left at move moves - count + k: the position
      // before that move.
      for (int k = 0; k < figure.trailCount; k++) {
         // For 51 moves and k = 0 this is move 26, and the place left then is where move 25 ended,
         // x = 0.26. Move 0 left the starting point, which xAfterMove does not cover.
         const int move = c.moves - c.count + k;
         const double expected = move == 0 ? 0.0 : xAfterMove(move - 1);
         EXPECT_FLOAT_EQ(static_cast<float>(figure.trailPoint(k).x), static_cast<float>(expected))
             << c.moves << " moves, point " << k;
         EXPECT_FLOAT_EQ(static_cast<float>(figure.trailPoint(k).y), 0.5f);
      }
   }
}

TEST(View3DFigures, LimbsSwingOncePerStepWhileTheFigureGlides)
{
   // The swing grows by 2.5 degrees a tick up to tick 12 and shrinks again, so tick 6 gives 15 and
   // tick 23 gives 2.5. The stride flag picks the sign: true is negative, so that alternate steps
   // lead with opposite limbs.
   struct Case
   {
      int tick;
      bool stride;
      float swing;
      double x;
   };
   // From (0, 0) to (0.24, 0): a glide of 0.01 a tick, the swing rising to
   // 30 degrees at mid-step and falling again.
   const Case cases[] = {
       {0, true, 0.0f, 0.0},    {6, true, -15.0f, 0.06}, {12, true, -30.0f, 0.12},
       {18, true, -15.0f, 0.18}, {12, false, 30.0f, 0.12}, {23, false, 2.5f, 0.23},
   };
   for (const Case& c : cases) {
      QMannequin figure(Point2f(0.0, 0.0));
      figure.advance(Point2f(0.24, 0.0));
      figure.tick = c.tick;
      figure.stride = c.stride;
      const MannequinPose pose = figure.pose(0.1f);
      EXPECT_NEAR(pose.swing, c.swing, 1e-4) << c.tick;
      EXPECT_NEAR(pose.position.x, c.x, 1e-12) << c.tick;
      EXPECT_FLOAT_EQ(pose.heading, 90.0f);
   }
   // The body rides highest when the legs are together: 1.7 cells up,
   // down to cos(30 degrees) + 0.7 at mid-step.
   QMannequin figure(Point2f(0.0, 0.0));
   figure.advance(Point2f(0.24, 0.0));
   // Lift is (cos(swing) + 0.7) times the cell side of 0.1. At tick 0 the swing is 0, which gives
   // 1.7 * 0.1 = 0.17; at 30 degrees it is about 0.157.
   EXPECT_NEAR(figure.pose(0.1f).lift, 0.17f, 1e-6);
   figure.tick = 12;
   EXPECT_NEAR(figure.pose(0.1f).lift, (std::cos(M_PI / 6) + 0.7) * 0.1, 1e-5);
}

} // namespace
