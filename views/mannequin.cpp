#include "views/mannequin.h"

#include <cmath>

namespace {

constexpr double PI = 3.14159265358979323846;

// Vertices of the two shapes in cell units: head, neck, pelvis, shoulder,
// hip, other shoulder, other hip, hand, top of leg, foot.
constexpr float FIRST_SHAPE[CMannequinTemplate::VERTEX_COUNT][3] = {
    {0.0f, 0.0f, 0.3f},    {0.0f, 0.0f, 0.0f},   {0.0f, 0.0f, -0.7f},  {-0.25f, 0.0f, 0.0f},
    {-0.15f, 0.0f, -0.7f}, {0.25f, 0.0f, 0.0f},  {0.15f, 0.0f, -0.7f}, {-0.25f, 0.0f, -0.8f},
    {-0.15f, 0.0f, 0.0f},  {-0.15f, 0.0f, -1.0f}};
constexpr float SECOND_SHAPE[CMannequinTemplate::VERTEX_COUNT][3] = {
    {0.0f, 0.0f, 0.3f},   {0.0f, 0.0f, 0.0f},  {0.0f, 0.0f, -0.7f}, {-0.2f, 0.0f, 0.0f},
    {-0.2f, 0.0f, -0.7f}, {0.2f, 0.0f, 0.0f},  {0.2f, 0.0f, -0.7f}, {-0.25f, 0.0f, -0.8f},
    {-0.2f, 0.0f, 0.0f},  {-0.1f, 0.0f, -1.0f}};

} // namespace

float drawableCoordinate(double value)
{
   constexpr double LIMIT = 1e30;
   if (std::isnan(value)) {
      return 0.0f;
   }
   return static_cast<float>(value > LIMIT ? LIMIT : (value < -LIMIT ? -LIMIT : value));
}

void CMannequinTemplate::build(bool firstKind, float cellScale)
{
   const auto& table = firstKind ? FIRST_SHAPE : SECOND_SHAPE;
   kind = firstKind;
   scale = cellScale;
   for (int v = 0; v < VERTEX_COUNT; v++) {
      for (int c = 0; c < 3; c++) {
         vertices[v][c] = table[v][c] * cellScale;
      }
   }
   built = true;
}

void CMannequinTemplate::unbuild()
{
   built = false;
   scale = 0.0f;
}

QMannequin::QMannequin(const Point2f& start)
    : startPosition(start), previousPosition(0.0, 0.0), currentPosition(start)
{
}

void QMannequin::advance(const Point2f& p)
{
   previousPosition = currentPosition;
   currentPosition = p;
   if (p.x == previousPosition.x && p.y == previousPosition.y) {
      standing = true;
      return;
   }
   const double dx = currentPosition.x - previousPosition.x;
   const double dy = currentPosition.y - previousPosition.y;
   const double length = std::sqrt(dx * dx + dy * dy);
   double angle = std::acos(std::fmax(-1.0, std::fmin(1.0, dx / length)));
   if (dy / length < 0.0) {
      angle = 2.0 * PI - angle;
   }
   heading = static_cast<float>(angle * 180.0 / PI + 90.0);
   standing = false;

   // The trail is a window of the store that slides forward one entry a
   // move; once it has slid past the middle, its newest points go back to
   // the front, so the store is copied only every 25 moves.
   trailCount++;
   if (trailCount > TRAIL_LENGTH) {
      trailCount = TRAIL_LENGTH;
      trailStart++;
      if (trailStart > TRAIL_LENGTH) {
         for (int i = 0; i < TRAIL_LENGTH - 1; i++) {
            for (int c = 0; c < 3; c++) {
               trail[i][c] = trail[trailStart + i][c];
            }
         }
         trailStart = 0;
      }
   }
   float* entry = trail[trailStart + trailCount - 1];
   entry[0] = drawableCoordinate(previousPosition.x);
   entry[1] = drawableCoordinate(previousPosition.y);
   entry[2] = 0.0f;
}

Point2f QMannequin::trailPoint(int i) const
{
   const float* entry = trail[trailStart + i];
   return Point2f(entry[0], entry[1]);
}

MannequinPose QMannequin::pose(float scale) const
{
   MannequinPose result;
   const double f = standing ? 0.0 : static_cast<double>(tick % TICKS_PER_STEP) / TICKS_PER_STEP;
   result.position = Point2f((1.0 - f) * previousPosition.x + f * currentPosition.x,
                             (1.0 - f) * previousPosition.y + f * currentPosition.y);
   result.heading = heading;
   // Legs apart at mid-step, together at its ends.
   double g = 2.0 * f;
   if (g > 1.0) {
      g = 2.0 - g;
   }
   result.swing = static_cast<float>(stride ? -30.0 * g : 30.0 * g);
   result.lift = static_cast<float>((std::cos(g * 0.523609230586172) + 0.7) * scale);
   return result;
}
