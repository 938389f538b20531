#pragma once

// The camera of the 3-D view and the mouse-mode words that steer it. The
// camera looks at the centre of the unit square on which the scene lies;
// every change keeps it within its limits.

// Mouse modes of the 3-D view.
enum View3DMode : int {
   MODE_ADD_AGENT = 32947,
   MODE_PAN = 32948,
   MODE_ZOOM = 32949,
   MODE_ROTATE = 32950,
   MODE_PLAY_LOOP = 32981
};

// The mode after PageUp (add agent, zoom, pan, rotate, add agent ...) or
// PageDown (the other way round); play loop and unknown words stay.
int modeAfterPageUp(int mode);
int modeAfterPageDown(int mode);

// A 4 x 4 matrix in OpenGL's column-major order.
struct Matrix4
{
   double m[16];

   static Matrix4 identity();
   Matrix4 operator*(const Matrix4& other) const;
   // Right-multiplied by a translation, a rotation of degrees about an axis
   // and a perspective, as the fixed OpenGL pipeline composes them.
   Matrix4 translated(double x, double y, double z) const;
   Matrix4 rotated(double degrees, double x, double y, double z) const;
   static Matrix4 perspective(double fovyDegrees, double aspect, double zNear, double zFar);
};

struct View3DCamera
{
   static constexpr float MIN_DISTANCE = 0.02f;
   static constexpr float MAX_DISTANCE = 2.5f;
   static constexpr float MAX_TILT = 90.0f;
   static constexpr float MAX_ORBIT_TILT = 75.0f;

   float panX = 0.0f;
   float panY = 0.0f;
   float rotation = 0.0f;
   float tilt = 60.0f;
   float distance = 1.0f;
   double orbitPhase = 0.0;

   // Steps of a drag, (dx, dy) in pixels.
   void pan(int dx, int dy);
   void rotate(int dx, int dy);
   void zoom(int dx, int dy);
   // A wheel turn; 120 is one notch, and turns below 5 in size do nothing.
   void wheel(int delta);
   // One tick of the automatic orbit: turning, and swaying in tilt and
   // distance with the orbit's phase.
   void orbitStep();

   // The model-view matrix that the camera gives.
   Matrix4 modelView() const;
   // The projection for a viewport of that size.
   static Matrix4 projection(int width, int height);
};
