/*
 * Draws one walking figure as OpenGL lines. The pose for the shape's scale places a local frame at
 * neck height, the limbs are drawn by turning that frame, and the trail follows in plain map
 * coordinates once the frame has been popped.
 */
#include "views/mannequin.h"

#include <GL/gl.h>

namespace {

void line(const CMannequinTemplate& shape, int a, int b)
{
   glVertex3fv(shape.vertices[a]);
   glVertex3fv(shape.vertices[b]);
}

} // namespace

void QMannequin::draw(const CMannequinTemplate& shape, bool showTrails, bool filledFloor) const
{
   // Paler over the coloured floor, darker over the black ground.
   if (shape.kind) {
      filledFloor ? glColor3f(0.8f, 0.8f, 1.0f) : glColor3f(0.4f, 0.4f, 0.8f);
   } else {
      filledFloor ? glColor3f(1.0f, 0.8f, 0.9f) : glColor3f(0.7f, 0.4f, 0.6f);
   }
   const MannequinPose at = pose(shape.scale);

   glPushMatrix();
   glTranslatef(drawableCoordinate(at.position.x), drawableCoordinate(at.position.y), 0.0f);
   glRotatef(at.heading, 0.0f, 0.0f, 1.0f);
   glTranslatef(0.0f, 0.0f, at.lift);

   glBegin(GL_LINES);
   line(shape, CMannequinTemplate::HEAD, CMannequinTemplate::NECK);
   line(shape, CMannequinTemplate::NECK, CMannequinTemplate::PELVIS);
   line(shape, CMannequinTemplate::SHOULDER, CMannequinTemplate::OTHER_SHOULDER);
   line(shape, CMannequinTemplate::HIP, CMannequinTemplate::OTHER_HIP);
   glEnd();

   // The arms: one swinging forward, the other, mirrored, backward.
   glPushMatrix();
   glRotatef(at.swing, 1.0f, 0.0f, 0.0f);
   glBegin(GL_LINES);
   line(shape, CMannequinTemplate::SHOULDER, CMannequinTemplate::HAND);
   glEnd();
   glRotatef(180.0f, 0.0f, 0.0f, 1.0f);
   // After the half turn the frame still holds the first arm's swing, which now counts the other
   // way, so twice the swing is added: with 30 degrees the turned frame goes from -30 to +30,
   // which is 30 backward for the figure.
   glRotatef(2.0f * at.swing, 1.0f, 0.0f, 0.0f);
   glBegin(GL_LINES);
   line(shape, CMannequinTemplate::SHOULDER, CMannequinTemplate::HAND);
   glEnd();
   glPopMatrix();

   // The legs swing the other way from the arms on the same side.
   glTranslatef(0.0f, 0.0f, -0.7f * shape.scale);
   glRotatef(-at.swing, 1.0f, 0.0f, 0.0f);
   glBegin(GL_LINES);
   line(shape, CMannequinTemplate::LEG_TOP, CMannequinTemplate::FOOT);
   glEnd();
   glRotatef(180.0f, 0.0f, 0.0f, 1.0f);
   glRotatef(-2.0f * at.swing, 1.0f, 0.0f, 0.0f);
   glBegin(GL_LINES);
   line(shape, CMannequinTemplate::LEG_TOP, CMannequinTemplate::FOOT);
   glEnd();
   glPopMatrix();

   if (showTrails && trailCount > 1) {
      // The points are read as one unbroken run from trailStart, so trailStart + trailCount must
      // stay within TRAIL_STORE.
      glVertexPointer(3, GL_FLOAT, 0, trail[trailStart]);
      glDrawArrays(GL_LINE_STRIP, 0, trailCount);
   }
}
