/*
 * Checks the camera of the 3D view as plain state and arithmetic, with no window opened. Mouse and
 * wheel calls act on a default camera, and the resulting pan, rotation, tilt and distance are
 * compared with worked values. The automatic orbit runs for thousands of ticks to show that it
 * keeps limits of its own. The matrices come last, checked through gluProject for where world
 * points land and by hand for their layout and order.
 */
#include <gtest/gtest.h>

#include <GL/glu.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "views/view3dcamera.h"

namespace {

// One action on a fresh camera and the state expected after it. A row gives all five values, so an
// action that also disturbs a value it should leave alone fails too.
struct CameraCase
{
   std::string what;
   // May be null: the action then starts from the defaults, which the rows show as no pan,
   // rotation 0, tilt 60 and distance 1.
   std::function<void(View3DCamera&)> prepare;
   std::function<void(View3DCamera&)> act;
   float panX, panY, rotation, tilt, distance;
};

TEST(View3DCamera, StepsStopAtTheirLimitsAndRotationWraps)
{
   // zoom(500, 20) gives 1 + 20 * 0.005 = 1.1. The wheel rows fit whole steps of 5 units worth
   // 0.005 each, the rest dropped: 120 is 24 steps or 0.12, 9 is one step and 4 is none. Passing
   // 180 lands on the opposite limit itself: 179.5 + 1 gives -180, not -179.5.
   const std::vector<CameraCase> cases = {
       {"pan moves by 0.005 a pixel", nullptr, [](View3DCamera& c) { c.pan(10, -20); }, 0.05f, -0.1f,
        0, 60, 1},
       {"pan stops at 1 and -1", nullptr, [](View3DCamera& c) { c.pan(1000, -1000); }, 1, -1, 0, 60, 1},
       {"rotate turns half a degree a pixel", nullptr, [](View3DCamera& c) { c.rotate(10, 4); }, 0, 0,
        5, 62, 1},
       {"tilt stops at 90 when dragged", nullptr, [](View3DCamera& c) { c.rotate(0, 200); }, 0, 0, 0,
        90, 1},
       {"tilt stops at 0 when dragged", nullptr, [](View3DCamera& c) { c.rotate(0, -200); }, 0, 0, 0,
        0, 1},
       {"rotation past 180 jumps to -180", [](View3DCamera& c) { c.rotation = 179.5f; },
        [](View3DCamera& c) { c.rotate(2, 0); }, 0, 0, -180, 60, 1},
       {"rotation past -180 jumps to 180", [](View3DCamera& c) { c.rotation = -179.5f; },
        [](View3DCamera& c) { c.rotate(-2, 0); }, 0, 0, 180, 60, 1},
       {"rotation of exactly 180 stays", [](View3DCamera& c) { c.rotation = 179.0f; },
        [](View3DCamera& c) { c.rotate(2, 0); }, 0, 0, 180, 60, 1},
       {"zoom ignores dx", nullptr, [](View3DCamera& c) { c.zoom(500, 20); }, 0, 0, 0, 60, 1.1f},
       {"zoom stops at 2.5", nullptr, [](View3DCamera& c) { c.zoom(0, 1000); }, 0, 0, 0, 60, 2.5f},
       {"zoom stops at 0.02", nullptr, [](View3DCamera& c) { c.zoom(0, -1000); }, 0, 0, 0, 60, 0.02f},
       {"one wheel notch forward comes 0.12 closer", nullptr, [](View3DCamera& c) { c.wheel(120); },
        0, 0, 0, 60, 0.88f},
       {"one wheel notch back goes 0.12 away", nullptr, [](View3DCamera& c) { c.wheel(-120); }, 0, 0,
        0, 60, 1.12f},
       {"a wheel turn of 4 does nothing", nullptr, [](View3DCamera& c) { c.wheel(4); }, 0, 0, 0, 60, 1},
       {"a wheel turn of -4 does nothing", nullptr, [](View3DCamera& c) { c.wheel(-4); }, 0, 0, 0, 60,
        1},
       {"a wheel turn of 9 is one step", nullptr, [](View3DCamera& c) { c.wheel(9); }, 0, 0, 0, 60,
        0.995f},
       {"the wheel stops at 0.02", [](View3DCamera& c) { c.distance = 0.05f; },
        [](View3DCamera& c) { c.wheel(1200); }, 0, 0, 0, 60, 0.02f},
   };
   for (const CameraCase& c : cases) {
      View3DCamera camera;
      if (c.prepare) {
         c.prepare(camera);
      }
      c.act(camera);
      EXPECT_FLOAT_EQ(camera.panX, c.panX) << c.what;
      EXPECT_FLOAT_EQ(camera.panY, c.panY) << c.what;
      EXPECT_FLOAT_EQ(camera.rotation, c.rotation) << c.what;
      EXPECT_FLOAT_EQ(camera.tilt, c.tilt) << c.what;
      // EXPECT_FLOAT_EQ allows 4 float steps, which near 0.02 is below 1e-8 and finer than the
      // rounding left by subtracting from 1, so the distance gets a fixed tolerance.
      EXPECT_NEAR(camera.distance, c.distance, 1e-6) << c.what;
   }
}

TEST(View3DCamera, OrbitKeepsTiltWithin0And75AndItsPhaseWithinATurn)
{
   // Dragged to 90, the orbit brings the tilt down to its own limit at once.
   View3DCamera camera;
   camera.tilt = 90.0f;
   camera.orbitStep();
   EXPECT_FLOAT_EQ(camera.tilt, 75.0f);

   // Over two whole orbits the tilt rises and falls within its limits, the
   // phase stays within one turn and the rotation keeps wrapping.
   float lowest = 1000.0f;
   float highest = -1000.0f;
   bool wrapped = false;
   float lastRotation = camera.rotation;
   for (int tick = 0; tick < 4000; tick++) {
      camera.orbitStep();
      lowest = std::min(lowest, camera.tilt);
      highest = std::max(highest, camera.tilt);
      EXPECT_GE(camera.orbitPhase, 0.0);
      EXPECT_LE(camera.orbitPhase, 2.0 * M_PI + 1e-12);
      EXPECT_GE(camera.distance, View3DCamera::MIN_DISTANCE);
      EXPECT_LE(camera.distance, View3DCamera::MAX_DISTANCE);
      // A rotation lower than at the tick before is taken as the jump from 180 to -180; this
      // relies on the orbit turning towards larger angles.
      wrapped = wrapped || camera.rotation < lastRotation;
      lastRotation = camera.rotation;
   }
   EXPECT_FLOAT_EQ(highest, 75.0f);
   // Without this check a tilt stuck at 75 would satisfy the other bounds.
   EXPECT_LT(lowest, 75.0f);
   EXPECT_GE(lowest, 0.0f);
   EXPECT_TRUE(wrapped);

   View3DCamera low;
   low.tilt = 0.0f;
   low.orbitPhase = M_PI; // cos negative: the tilt would sink below 0
   low.orbitStep();
   EXPECT_FLOAT_EQ(low.tilt, 0.0f);
}

// The two keys undo each other: page up runs from add agent to zoom, pan, rotate and back to add
// agent, and page down takes the same ring backwards.
TEST(View3DCamera, PageKeysCycleTheMouseModesAndLeavePlayLoopAlone)
{
   struct Case
   {
      int mode, up, down;
   };
   const Case cases[] = {
       {MODE_ADD_AGENT, MODE_ZOOM, MODE_ROTATE},
       {MODE_ZOOM, MODE_PAN, MODE_ADD_AGENT},
       {MODE_PAN, MODE_ROTATE, MODE_ZOOM},
       {MODE_ROTATE, MODE_ADD_AGENT, MODE_PAN},
       {MODE_PLAY_LOOP, MODE_PLAY_LOOP, MODE_PLAY_LOOP},
   };
   for (const Case& c : cases) {
      EXPECT_EQ(modeAfterPageUp(c.mode), c.up) << c.mode;
      EXPECT_EQ(modeAfterPageDown(c.mode), c.down) << c.mode;
   }
}

// Where a world point lands on a 400 x 300 viewport through the camera.
void project(const View3DCamera& camera, double x, double y, double z, double& wx, double& wy,
             double& wz)
{
   // gluProject only does arithmetic on the column-major arrays it is given, so no GL context is
   // needed. ASSERT_EQ returns from this helper alone, which is why it is void and the caller
   // carries on after a failure.
   const Matrix4 modelView = camera.modelView();
   const Matrix4 projection = View3DCamera::projection(400, 300);
   const GLint viewport[4] = {0, 0, 400, 300};
   ASSERT_EQ(gluProject(x, y, z, modelView.m, projection.m, viewport, &wx, &wy, &wz), GL_TRUE);
}

TEST(View3DCamera, CameraLooksAtTheCentreOfTheUnitSquare)
{
   // From any tilt and rotation the square's centre is at the viewport's
   // centre; a pan moves it the other way.
   for (float tilt : {0.0f, 30.0f, 60.0f, 89.0f}) {
      for (float rotation : {-170.0f, 0.0f, 45.0f, 180.0f}) {
         View3DCamera camera;
         camera.tilt = tilt;
         camera.rotation = rotation;
         double x = 0, y = 0, z = 0;
         project(camera, 0.5, 0.5, 0.0, x, y, z);
         EXPECT_NEAR(x, 200.0, 1e-9) << tilt << " " << rotation;
         EXPECT_NEAR(y, 150.0, 1e-9) << tilt << " " << rotation;
         // Window depth is 0 at the near plane and 1 at the far plane, so a value strictly between
         // them means the centre is not clipped.
         EXPECT_GT(z, 0.0);
         EXPECT_LT(z, 1.0);
      }
   }
   // gluProject counts window y from the bottom, so here a positive panX moves the centre left and
   // a positive panY moves it up.
   View3DCamera panned;
   panned.panX = 0.2f;
   panned.panY = 0.2f;
   double x = 0, y = 0, z = 0;
   project(panned, 0.5, 0.5, 0.0, x, y, z);
   EXPECT_LT(x, 200.0);
   EXPECT_GT(y, 150.0);

   // Looking straight down, the square's far edge (y = 1) is at the top.
   View3DCamera down;
   down.tilt = 0.0f;
   double topY = 0, bottomY = 0;
   project(down, 0.5, 1.0, 0.0, x, topY, z);
   project(down, 0.5, 0.0, 0.0, x, bottomY, z);
   EXPECT_GT(topY, bottomY);
}

TEST(View3DCamera, MatricesComposeAsTheFixedPipelineDoes)
{
   // A rotation of 90 degrees about z takes x to y; a translation moves the
   // origin; the composition applies the right-hand matrix first.
   const Matrix4 r = Matrix4::identity().rotated(90, 0, 0, 1);
   // The matrix is column-major: m[0] to m[2] hold the image of the x axis and m[12] to m[14] the
   // translation.
   EXPECT_NEAR(r.m[0], 0.0, 1e-12);
   EXPECT_NEAR(r.m[1], 1.0, 1e-12);
   // The order shows in the result: moving first would take (1, 0, 0) to (2, 2, 3), and the turn
   // would then give (-2, 2, 3).
   const Matrix4 tr = Matrix4::identity().translated(1, 2, 3).rotated(90, 0, 0, 1);
   // (1, 0, 0) rotated to (0, 1, 0), then moved to (1, 3, 3).
   const double px = tr.m[0] * 1 + tr.m[12];
   const double py = tr.m[1] * 1 + tr.m[13];
   const double pz = tr.m[2] * 1 + tr.m[14];
   EXPECT_NEAR(px, 1.0, 1e-12);
   EXPECT_NEAR(py, 3.0, 1e-12);
   EXPECT_NEAR(pz, 3.0, 1e-12);
   // A point on the near plane straight ahead maps to depth -1.
   const Matrix4 p = Matrix4::perspective(45, 1.0, 0.1, 3.0);
   // The eye looks down -z, so the near point has z = -0.1. With near 0.1 and far 3, m[10] is -3.1
   // / 2.9 and m[14] is -0.6 / 2.9, which makes clipZ -0.1 and clipW 0.1.
   const double clipZ = p.m[10] * -0.1 + p.m[14];
   const double clipW = p.m[11] * -0.1;
   EXPECT_NEAR(clipZ / clipW, -1.0, 1e-12);
}

} // namespace
