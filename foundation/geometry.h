#pragma once

#include <cmath>
#include <iosfwd>

#include "foundation/pmemvec.h"

// Plane geometry in the plan's own units, y growing upwards. Everything here
// is a small value type: nothing allocates, nothing reports an error, and a
// division by a zero extent simply yields an infinity or a non-number.

class Point2f
{
public:
   double x;
   double y;

   Point2f() : x(0.0), y(0.0) {}
   Point2f(double x_, double y_) : x(x_), y(y_) {}

   bool atZero() const { return x == 0.0 && y == 0.0; }
   double length() const { return std::sqrt(x * x + y * y); }

   // A zero vector becomes non-numbers, as 1 / 0 * 0 does.
   Point2f& normalise()
   {
      double scale = 1.0 / length();
      x *= scale;
      y *= scale;
      return *this;
   }

   // Counter-clockwise by angle radians.
   Point2f& rotate(double angle)
   {
      double c = std::cos(angle);
      double s = std::sin(angle);
      double rx = x * c - y * s;
      double ry = x * s + y * c;
      x = rx;
      y = ry;
      return *this;
   }

   // The direction of a unit vector, in [0, 2pi).
   double angle() const;

   // x for axis 0, y for any other axis.
   double& coordinate(int axis) { return axis == 0 ? x : y; }
   double coordinate(int axis) const { return axis == 0 ? x : y; }

   // 16 bytes: x, y.
   void write(std::ostream& os) const;
   void read(std::istream& is);
};

inline bool operator==(const Point2f& a, const Point2f& b) { return a.x == b.x && a.y == b.y; }
inline bool operator!=(const Point2f& a, const Point2f& b) { return !(a == b); }
inline bool operator<(const Point2f& a, const Point2f& b)
{
   return a.x < b.x || (a.x == b.x && a.y < b.y);
}
inline bool operator>(const Point2f& a, const Point2f& b) { return b < a; }

inline Point2f operator+(const Point2f& a, const Point2f& b) { return Point2f(a.x + b.x, a.y + b.y); }
inline Point2f operator-(const Point2f& a, const Point2f& b) { return Point2f(a.x - b.x, a.y - b.y); }
inline Point2f operator*(double s, const Point2f& p) { return Point2f(s * p.x, s * p.y); }
inline Point2f operator*(const Point2f& p, double s) { return Point2f(p.x * s, p.y * s); }

inline double dot(const Point2f& a, const Point2f& b) { return a.x * b.x + a.y * b.y; }
inline double cross(const Point2f& a, const Point2f& b) { return a.x * b.y - a.y * b.x; }
inline double dist(const Point2f& a, const Point2f& b) { return (a - b).length(); }

// A point on the border of a rectangle: a side (-1 none, 0 bottom, 1 right,
// 2 top, 3 left) and a fraction along it, running counter-clockwise. In the
// order of side then position the border is walked once counter-clockwise
// from the bottom-left corner.
class BorderPosition
{
public:
   int side;
   double position;

   BorderPosition() : side(-1), position(0.0) {}
   BorderPosition(int side_, double position_) : side(side_), position(position_) {}

   // Whether this position lies on the counter-clockwise run that starts at
   // b and stops just before a; the run is empty when a equals b.
   bool isBetween(const BorderPosition& a, const BorderPosition& b) const;
};

inline bool operator==(const BorderPosition& a, const BorderPosition& b)
{
   return a.side == b.side && a.position == b.position;
}
inline bool operator!=(const BorderPosition& a, const BorderPosition& b) { return !(a == b); }
inline bool operator<(const BorderPosition& a, const BorderPosition& b)
{
   return a.side < b.side || (a.side == b.side && a.position < b.position);
}
inline bool operator>(const BorderPosition& a, const BorderPosition& b) { return b < a; }
inline bool operator<=(const BorderPosition& a, const BorderPosition& b) { return !(b < a); }
inline bool operator>=(const BorderPosition& a, const BorderPosition& b) { return !(a < b); }

// An axis-aligned rectangle. The all-zero rectangle is the "unset" extent of
// maps and drawings.
class Rect2f
{
public:
   Point2f min;
   Point2f max;

   Rect2f() = default;
   // The corners are kept as given.
   Rect2f(const Point2f& min_, const Point2f& max_) : min(min_), max(max_) {}

   double width() const { return std::fabs(max.x - min.x); }
   double height() const { return max.y - min.y; }

   // True when either corner is at the origin, not only both.
   bool isNull() const { return min.atZero() || max.atZero(); }

   // Where the segment from an inside point to an outside point leaves the
   // rectangle; side -1 when it does not.
   BorderPosition borderCrossing(const Point2f& inside, const Point2f& outside) const;
   // (0, 0) for a side outside 0..3.
   Point2f pointOnBorder(const BorderPosition& bp) const;

   // 32 bytes: min.x, min.y, max.x, max.y.
   void write(std::ostream& os) const;
   void read(std::istream& is);
};

Rect2f unionRect(const Rect2f& a, const Rect2f& b);

// Touching edges and corners overlap; the tolerance widens the test.
bool rectsOverlap(const Rect2f& a, const Rect2f& b, double tolerance);

// A segment kept as the bounding box of its ends plus two direction bytes:
// rises (1 when y does not fall from the left end to the right end) and
// forward (1 when the first point given was the left end, or for a vertical
// line the lower end). Every Rect2f operation applies to the box.
class Line : public Rect2f
{
public:
   unsigned char rises = 0;
   unsigned char forward = 0;

   Line() = default;
   Line(const Point2f& a, const Point2f& b);

   Point2f leftEnd() const { return Point2f(min.x, rises ? min.y : max.y); }
   Point2f rightEnd() const { return Point2f(max.x, rises ? max.y : min.y); }
   Point2f start() const { return forward ? leftEnd() : rightEnd(); }
   Point2f end() const { return forward ? rightEnd() : leftEnd(); }

   double sign() const { return rises ? 1.0 : -1.0; }
   double slope() const { return sign() * height() / width(); }
   double inverseSlope() const { return sign() * width() / height(); }
   double length() const { return dist(leftEnd(), rightEnd()); }
   Point2f midpoint() const { return Point2f((min.x + max.x) / 2.0, (min.y + max.y) / 2.0); }

   // Both tests compare the tolerance with a product of two cross products,
   // so it is an area squared. They ignore the extents: collinear segments
   // always test as touching, even when apart along their common line, so
   // callers wanting a true segment test check rectsOverlap first.
   bool intersects(const Line& other, double tolerance) const;
   // 0 apart, 1 touching (an end on or near the other's extension), 2 crossing.
   int intersectionType(const Line& other, double tolerance) const;

   // The point of the extended line at x = value (axis 0) or y = value.
   Point2f pointAtCoordinate(double value, int axis) const;
   // Where the extended line meets x = 0 (axis 1, giving y) or y = 0
   // (any other axis, giving x).
   double intercept(int axis) const;

   // Shortens the line to the part inside r. A false result leaves the
   // changes of the steps done before the line was found outside.
   bool crop(const Rect2f& r);
   // Moves the start (which 0) or the end (which 1) along the line out to the
   // border of r, then crops to r.
   bool extendToRect(short which, const Rect2f& r);
   // Rewrites the coordinates in place as fractions of the region; a zero
   // width or height gives 0 on that axis.
   void normalise(const Rect2f& region)
   {
      double w = region.width();
      double h = region.height();
      min.x = w == 0.0 ? 0.0 : (min.x - region.min.x) / w;
      max.x = w == 0.0 ? 0.0 : (max.x - region.min.x) / w;
      min.y = h == 0.0 ? 0.0 : (min.y - region.min.y) / h;
      max.y = h == 0.0 ? 0.0 : (max.y - region.min.y) / h;
   }

   // 40 bytes: the rectangle, rises, forward, six zero bytes.
   void write(std::ostream& os) const;
   void read(std::istream& is);
};

// One coordinate (x for axis 0, y otherwise) of the point where the two
// extended lines meet. a must not be vertical for axis 0 nor horizontal for
// the other axis; a zero-extent b gives b's own coordinate, and lines parallel
// within the tolerance give the middle of b clamped to a's range.
double intersectionCoordinate(const Line& a, const Line& b, int axis, double tolerance);

double pointLineDistance(const Point2f& p, const Line& l);

// Whether two segments cross or come within distance of each other: their
// boxes overlap within distance and neither has both ends on one side of
// the other's extension farther than distance (a line of no length is a
// point, tested by its distance from the other). Unlike intersects, the
// tolerance is a length, so the answer depends neither on the lines'
// lengths nor on where the plan sits.
bool linesMeetWithin(const Line& a, const Line& b, double distance);

// Whether a plan's region can carry a grid and the geometry of its maps:
// finite, and within 1e15 of the origin, beyond which a double keeps less
// than an eighth of a unit and cells and walls fall on one another.
inline bool isGriddableRegion(const Rect2f& region)
{
   for (double v : {region.min.x, region.min.y, region.max.x, region.max.y}) {
      if (!(std::fabs(v) <= 1e15)) {
         return false;
      }
   }
   return true;
}

// The distance within which the geometry of a plan counts two things as
// touching: a fixed fraction of the plan's extent, well above the rounding
// of coordinates drawn far from the origin (a decimal near 5e6 is stored
// within 5e-10 of its value) and far below anything drawn on purpose.
inline double touchingDistance(const Rect2f& region)
{
   const double extent = region.width() > region.height() ? region.width() : region.height();
   return extent * 1e-9;
}

// The counter-clockwise turn at b from direction b->a to direction b->c, in
// [0, 2pi).
double vertexAngle(const Point2f& a, const Point2f& b, const Point2f& c);

// The record hooks through which the containers store these types.
template <>
struct BinaryRecord<Point2f>
{
   static constexpr size_t size = 16;
};
template <>
struct BinaryRecord<Rect2f>
{
   static constexpr size_t size = 32;
};
template <>
struct BinaryRecord<Line>
{
   static constexpr size_t size = 40;
};
inline void writeBinary(std::ostream& os, const Point2f& p) { p.write(os); }
inline void readBinary(std::istream& is, Point2f& p) { p.read(is); }
inline void writeBinary(std::ostream& os, const Rect2f& r) { r.write(os); }
inline void readBinary(std::istream& is, Rect2f& r) { r.read(is); }
inline void writeBinary(std::ostream& os, const Line& l) { l.write(os); }
inline void readBinary(std::istream& is, Line& l) { l.read(is); }

// A line given to the BSP build, with a number its caller attaches (pieces
// of a cut line keep it).
class TaggedLine
{
public:
   Line line;
   int tag = -1;

   TaggedLine() = default;
   TaggedLine(const Line& line_, int tag_) : line(line_), tag(tag_) {}
};
