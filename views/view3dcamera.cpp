/*
 * Keeps the numbers that describe the camera and turns them into matrices for OpenGL. Drag, wheel
 * and orbit steps change pan, rotation, tilt and distance, and hold them within limits as they do
 * so; modelView and projection then compute fresh matrices from the current state. Nothing here
 * calls OpenGL, so the same matrices serve for drawing and for finding the point under the mouse.
 */
#include "views/view3dcamera.h"

#include <cmath>

namespace {

constexpr double PI = 3.14159265358979323846;

float clamped(float value, float low, float high)
{
   return value < low ? low : (value > high ? high : value);
}

// Rotation past either end of the half turn jumps to the other end.
float wrappedRotation(float rotation)
{
   // The excess is dropped: 179.8 plus a step of 0.5 is 180.3 and becomes exactly -180, the same
   // direction as 180.
   if (rotation < -180.0f) {
      return 180.0f;
   }
   if (rotation > 180.0f) {
      return -180.0f;
   }
   return rotation;
}

} // namespace

int modeAfterPageUp(int mode)
{
   switch (mode) {
   case MODE_ADD_AGENT:
      return MODE_ZOOM;
   case MODE_ZOOM:
      return MODE_PAN;
   case MODE_PAN:
      return MODE_ROTATE;
   case MODE_ROTATE:
      return MODE_ADD_AGENT;
   default:
      return mode;
   }
}

// The exact reverse of modeAfterPageUp; a change to the order must be made in both.
int modeAfterPageDown(int mode)
{
   switch (mode) {
   case MODE_ADD_AGENT:
      return MODE_ROTATE;
   case MODE_ROTATE:
      return MODE_PAN;
   case MODE_PAN:
      return MODE_ZOOM;
   case MODE_ZOOM:
      return MODE_ADD_AGENT;
   default:
      return mode;
   }
}

Matrix4 Matrix4::identity()
{
   Matrix4 r{};
   r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0;
   return r;
}

Matrix4 Matrix4::operator*(const Matrix4& other) const
{
   Matrix4 r{};
   for (int col = 0; col < 4; col++) {
      for (int row = 0; row < 4; row++) {
         double sum = 0.0;
         for (int k = 0; k < 4; k++) {
            // The element at a row and column lies at m[col * 4 + row]. The product applies the
            // other matrix to a point first, then this one.
            sum += m[k * 4 + row] * other.m[col * 4 + k];
         }
         r.m[col * 4 + row] = sum;
      }
   }
   return r;
}

Matrix4 Matrix4::translated(double x, double y, double z) const
{
   Matrix4 t = identity();
   t.m[12] = x;
   t.m[13] = y;
   t.m[14] = z;
   return *this * t;
}

Matrix4 Matrix4::rotated(double degrees, double x, double y, double z) const
{
   const double length = std::sqrt(x * x + y * y + z * z);
   // An axis of no length gives no direction; returning early avoids dividing by zero.
   if (length == 0.0) {
      return *this;
   }
   x /= length;
   y /= length;
   z /= length;
   const double a = degrees * PI / 180.0;
   const double c = std::cos(a);
   const double s = std::sin(a);
   Matrix4 r = identity();
   r.m[0] = x * x * (1 - c) + c;
   r.m[1] = y * x * (1 - c) + z * s;
   r.m[2] = x * z * (1 - c) - y * s;
   r.m[4] = x * y * (1 - c) - z * s;
   r.m[5] = y * y * (1 - c) + c;
   r.m[6] = y * z * (1 - c) + x * s;
   r.m[8] = x * z * (1 - c) + y * s;
   r.m[9] = y * z * (1 - c) - x * s;
   r.m[10] = z * z * (1 - c) + c;
   return *this * r;
}

Matrix4 Matrix4::perspective(double fovyDegrees, double aspect, double zNear, double zFar)
{
   // Dividing by 360 halves the angle while turning it into radians: for 45 degrees, f is 1 /
   // tan(22.5 degrees), about 2.414.
   const double f = 1.0 / std::tan(fovyDegrees * PI / 360.0);
   Matrix4 r{};
   r.m[0] = f / aspect;
   r.m[5] = f;
   r.m[10] = (zFar + zNear) / (zNear - zFar);
   r.m[11] = -1.0;
   r.m[14] = 2.0 * zFar * zNear / (zNear - zFar);
   return r;
}

void View3DCamera::pan(int dx, int dy)
{
   panX = clamped(panX + 0.005f * dx, -1.0f, 1.0f);
   panY = clamped(panY + 0.005f * dy, -1.0f, 1.0f);
}

void View3DCamera::rotate(int dx, int dy)
{
   rotation = wrappedRotation(rotation + 0.5f * dx);
   tilt = clamped(tilt + 0.5f * dy, 0.0f, MAX_TILT);
}

void View3DCamera::zoom(int, int dy)
{
   distance = clamped(distance + 0.005f * dy, MIN_DISTANCE, MAX_DISTANCE);
}

void View3DCamera::wheel(int delta)
{
   // Integer division: small turns round to no step at all.
   const int steps = delta / -5;
   // One notch of 120 gives -24 steps, which brings the camera 0.12 closer, from 1.0 to 0.88.
   distance = clamped(distance + 0.005f * steps, MIN_DISTANCE, MAX_DISTANCE);
}

void View3DCamera::orbitStep()
{
   rotation = wrappedRotation(rotation + 0.05f);
   // A full sway takes 2000 ticks, about 40 seconds at 20 ms a tick.
   orbitPhase += PI / 1000.0;
   if (orbitPhase > 2.0 * PI) {
      orbitPhase -= 2.0 * PI;
   }
   const float phase = static_cast<float>(orbitPhase);
   // The orbit's limit is below that of a drag, so a tilt of 90 drops to 75 at the first tick.
   tilt = clamped(tilt + 0.05f * std::cos(phase), 0.0f, MAX_ORBIT_TILT);
   distance = clamped(distance - 0.001f * std::sin(phase), MIN_DISTANCE, MAX_DISTANCE);
}

Matrix4 View3DCamera::modelView() const
{
   // Applied to a point from the last call to the first: the square's centre goes to the origin,
   // then come the turn, the tilt, and the shift by pan and distance.
   return Matrix4::identity()
       .translated(-panX, panY, -distance)
       .rotated(-tilt, 1, 0, 0)
       .rotated(-rotation, 0, 0, 1)
       .translated(-0.5, -0.5, 0);
}

Matrix4 View3DCamera::projection(int width, int height)
{
   const double aspect = height > 0 ? static_cast<double>(width) / height : 1.0;
   return Matrix4::perspective(45.0, aspect, static_cast<double>(0.1f), 3.0);
}
