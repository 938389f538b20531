#pragma once

#include "foundation/geometry.h"

// A unit-square coordinate as a float for drawing: positions far off the
// square (a trace may name any place) are held at a distance that stays
// finite, and one that is not a number at all gives 0.
float drawableCoordinate(double value);

// A stick-figure shape: ten vertices in units of one point-map cell, scaled
// to the cell's side in the unit square. The view keeps two, drawn by
// figures of even and odd index.
class CMannequinTemplate
{
public:
   enum Vertex : int {
      HEAD = 0,
      NECK = 1,
      PELVIS = 2,
      SHOULDER = 3,
      HIP = 4,
      OTHER_SHOULDER = 5,
      OTHER_HIP = 6,
      HAND = 7,
      LEG_TOP = 8,
      FOOT = 9,
      VERTEX_COUNT = 10
   };

   bool built = false;
   float scale = 0.0f;
   // True for the first shape, false for the second.
   bool kind = true;
   float vertices[VERTEX_COUNT][3] = {};

   // The shape of that kind with every coordinate times scale.
   void build(bool firstKind, float cellScale);
   void unbuild();
};

// Where and how a figure stands at one tick: what the drawing applies.
struct MannequinPose
{
   Point2f position;
   float heading = 0.0f;
   // Degrees the limbs swing forward (negative: backward).
   float swing = 0.0f;
   // Height of the neck above the floor, in unit-square units.
   float lift = 0.0f;
};

// One walking figure: it glides between its last two positions over the
// 24 ticks of a step, swinging its limbs, and remembers the last 25 places
// it left as its trail.
class QMannequin
{
public:
   static constexpr int TICKS_PER_STEP = 24;
   static constexpr int TRAIL_LENGTH = 25;
   static constexpr int TRAIL_STORE = 50;

   float heading = 0.0f;
   Point2f startPosition;
   Point2f previousPosition;
   Point2f currentPosition;
   int tick = 0;
   bool stride = true;
   bool standing = false;
   bool shown = true;
   bool traceDriven = false;
   double time = 0.0;
   int agentIndex = -1;
   int traceIndex = -1;
   float trail[TRAIL_STORE][3] = {};
   int trailStart = 0;
   int trailCount = 0;

   QMannequin() = default;
   // A figure standing at start, facing heading 0.
   explicit QMannequin(const Point2f& start);

   // Moves to p (unit-square coordinates). A move to where the figure
   // already is leaves heading and trail alone.
   void advance(const Point2f& p);
   // The trail point i (0 the oldest) of the trailCount in use.
   Point2f trailPoint(int i) const;

   // The pose at the figure's current tick, for a shape of that scale.
   MannequinPose pose(float scale) const;
   // Draws the figure with the fixed OpenGL pipeline (context current).
   void draw(const CMannequinTemplate& shape, bool showTrails, bool filledFloor) const;
};
