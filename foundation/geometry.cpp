/*
 * Implements the plane geometry of points, rectangles and directed segments: border walks,
 * clipping, intersection tests, distances and angles, plus their binary form. A Line is its
 * bounding box with two direction bytes, so code that moves an end must change the box side that
 * rises assigns to that end. Sides are judged by the sign of cross products, which avoids dividing
 * by a zero extent. Coordinates along a line come from slopes instead, and there the caller picks
 * an axis on which the line has an extent.
 */
#include "foundation/geometry.h"

#include <algorithm>
#include <istream>
#include <ostream>

#include "foundation/binaryio.h"

namespace {

const double twoPi = 6.283185307179586;

} // namespace

double Point2f::angle() const
{
   // acos covers only the upper half turn, so directions below the x axis are mirrored: (0, -1)
   // gives 2pi - pi/2 = 3pi/2. The vector must have unit length, or acos receives a wrong cosine.
   return y >= 0.0 ? std::acos(x) : twoPi - std::acos(x);
}

void Point2f::write(std::ostream& os) const
{
   binaryio::write<double>(os, x);
   binaryio::write<double>(os, y);
}

// Reads into locals first so that a short stream leaves the point as it was.
void Point2f::read(std::istream& is)
{
   double rx = binaryio::read<double>(is);
   double ry = binaryio::read<double>(is);
   x = rx;
   y = ry;
}

bool BorderPosition::isBetween(const BorderPosition& a, const BorderPosition& b) const
{
   const BorderPosition& t = *this;
   // When this position comes before b in border order, it can be on the run only if the run wraps
   // past the bottom-left corner, which needs a < b. With b = (3, 0.5) and a = (1, 0), the
   // position (0, 0.5) is reached after the wrap and counts as between.
   if (b > t) {
      return t < a && a < b;
   }
   return a > t || a < b;
}

BorderPosition Rect2f::borderCrossing(const Point2f& p, const Point2f& q) const
{
   // An outside point beyond a corner may fail the first side and pass a later one. In the square
   // 0..10, going from (5, 5) to (-5, -20) meets x = 0 at y = -7.5, off the left side, and then y
   // = 0 at x = 3, giving side 0 at 0.3. With p inside, the divisor cannot be zero, since q lies
   // strictly beyond the side tested.
   if (q.x < min.x) {
      double y = q.y + (p.y - q.y) * (min.x - q.x) / (p.x - q.x);
      if (min.y <= y && y <= max.y) {
         // The left and top sides are walked towards smaller coordinates, so their fractions are
         // measured from max. pointOnBorder reverses the same convention.
         return BorderPosition(3, (max.y - y) / height());
      }
   }
   if (q.x > max.x) {
      double y = p.y + (q.y - p.y) * (max.x - p.x) / (q.x - p.x);
      if (min.y <= y && y <= max.y) {
         return BorderPosition(1, (y - min.y) / height());
      }
   }
   if (q.y < min.y) {
      double x = q.x + (p.x - q.x) * (min.y - q.y) / (p.y - q.y);
      if (min.x <= x && x <= max.x) {
         return BorderPosition(0, (x - min.x) / width());
      }
   }
   if (q.y > max.y) {
      double x = p.x + (q.x - p.x) * (max.y - p.y) / (q.y - p.y);
      if (min.x <= x && x <= max.x) {
         return BorderPosition(2, (max.x - x) / width());
      }
   }
   return BorderPosition(-1, 0.0);
}

Point2f Rect2f::pointOnBorder(const BorderPosition& bp) const
{
   switch (bp.side) {
   case 0:
      return Point2f(min.x + width() * bp.position, min.y);
   case 1:
      return Point2f(max.x, min.y + height() * bp.position);
   case 2:
      return Point2f(max.x - width() * bp.position, max.y);
   case 3:
      return Point2f(min.x, max.y - height() * bp.position);
   default:
      return Point2f();
   }
}

void Rect2f::write(std::ostream& os) const
{
   min.write(os);
   max.write(os);
}

void Rect2f::read(std::istream& is)
{
   Point2f rmin;
   Point2f rmax;
   rmin.read(is);
   rmax.read(is);
   min = rmin;
   max = rmax;
}

Rect2f unionRect(const Rect2f& a, const Rect2f& b)
{
   return Rect2f(Point2f(std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y)),
                 Point2f(std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y)));
}

bool rectsOverlap(const Rect2f& a, const Rect2f& b, double tolerance)
{
   // On each axis, the box that starts later must start no farther than tolerance past the other's
   // end. The spans 0..1 and 1.05..2 overlap at a tolerance of 0.1.
   bool inX = a.min.x > b.min.x ? b.max.x >= a.min.x - tolerance : a.max.x >= b.min.x - tolerance;
   bool inY = a.min.y > b.min.y ? b.max.y >= a.min.y - tolerance : a.max.y >= b.min.y - tolerance;
   return inX && inY;
}

Line::Line(const Point2f& a, const Point2f& b)
{
   // A vertical line has no left end, so its lower end takes that role and rises is always 1. A
   // line of no length also lands here and gets rises and forward both 1.
   if (a.x == b.x) {
      min.x = a.x;
      max.x = b.x;
      rises = 1;
      if (b.y >= a.y) {
         min.y = a.y;
         max.y = b.y;
         forward = 1;
      } else {
         min.y = b.y;
         max.y = a.y;
         forward = 0;
      }
   } else if (b.x > a.x) {
      min.x = a.x;
      max.x = b.x;
      forward = 1;
      if (b.y >= a.y) {
         min.y = a.y;
         max.y = b.y;
         rises = 1;
      } else {
         min.y = b.y;
         max.y = a.y;
         rises = 0;
      }
   } else {
      // Given from right to left, the ends are swapped into the box and forward is 0: (4, 1) to
      // (0, 3) is stored as x 0..4, y 1..3 with rises 0, so leftEnd gives (0, 3) and start gives
      // (4, 1).
      min.x = b.x;
      max.x = a.x;
      forward = 0;
      if (a.y >= b.y) {
         min.y = b.y;
         max.y = a.y;
         rises = 1;
      } else {
         min.y = a.y;
         max.y = b.y;
         rises = 0;
      }
   }
}

namespace {

// Where the ends of `of` lie relative to the extension of `base`: negative
// when on opposite sides, zero when one is on it. Products only, so the
// test runs in the tight loops of the line index.
double endSideProduct(const Line& base, const Line& of)
{
   Point2f l = base.leftEnd();
   Point2f d = base.rightEnd() - l;
   return cross(d, of.leftEnd() - l) * cross(d, of.rightEnd() - l);
}

// Whether both ends of `of` lie on the same side of the extension of
// `base`, each farther from it than distance. A base of no length has no
// sides.
bool endsApartBeyond(const Line& base, const Line& of, double distance)
{
   const Point2f l = base.leftEnd();
   const Point2f d = base.rightEnd() - l;
   // A cross product with d is the distance from the extension times d's length. Scaling the limit
   // by that length once saves dividing both products.
   const double reach = distance * d.length();
   const double a = cross(d, of.leftEnd() - l);
   const double b = cross(d, of.rightEnd() - l);
   return (a > reach && b > reach) || (a < -reach && b < -reach);
}

bool isPoint(const Line& l) { return l.min == l.max; }

} // namespace

bool linesMeetWithin(const Line& a, const Line& b, double distance)
{
   // The side tests cannot separate collinear segments, whose ends all lie on the shared
   // extension. The spans 0..1 and 5..6 of one line are told apart only by their boxes.
   if (!rectsOverlap(a, b, distance)) {
      return false;
   }
   // As a base, a point has no sides and would rule nothing out, so its distance from the other
   // segment decides.
   if (isPoint(a) || isPoint(b)) {
      const Line& point = isPoint(a) ? a : b;
      return pointLineDistance(point.min, isPoint(a) ? b : a) <= distance;
   }
   return !endsApartBeyond(a, b, distance) && !endsApartBeyond(b, a, distance);
}

bool Line::intersects(const Line& other, double tolerance) const
{
   double p = endSideProduct(*this, other);
   double q = endSideProduct(other, *this);
   return p <= tolerance && q <= tolerance;
}

int Line::intersectionType(const Line& other, double tolerance) const
{
   double p = endSideProduct(*this, other);
   double q = endSideProduct(other, *this);
   // Written as negated comparisons so that a product that is not a number also counts as apart.
   if (!(p <= tolerance) || !(q <= tolerance)) {
      return 0;
   }
   // Crossing needs each line's ends clearly on opposite sides of the other. For (0, 0)-(2, 0) and
   // (1, -1)-(1, 1) both products are 2 * -2 = -4, so the result is 2 for any tolerance below 4.
   if (p < -tolerance && q < -tolerance) {
      return 2;
   }
   return 1;
}

Point2f Line::pointAtCoordinate(double value, int axis) const
{
   Point2f l = leftEnd();
   if (axis == 0) {
      return Point2f(value, l.y + slope() * (value - min.x));
   }
   return Point2f(min.x + inverseSlope() * (value - l.y), value);
}

double Line::intercept(int axis) const
{
   Point2f l = leftEnd();
   if (axis == 1) {
      return l.y - min.x * slope();
   }
   return min.x - l.y * inverseSlope();
}

bool Line::crop(const Rect2f& r)
{
   // The line is clipped at the left, right, bottom and top in turn, each step working on what the
   // previous one left. Every step first rejects a line wholly beyond its side, so a line that
   // does get cut has an extent on that axis and the division is by a non-zero value.
   double s = sign();
   if (max.x < r.min.x) {
      return false;
   }
   if (r.min.x > min.x) {
      // The shift along y uses the old min.x and width, so it must be computed before min.x moves.
      // Cropping (0, 0)-(10, 10) at x = 4 gives dy = 4 and a new left end of (4, 4).
      double dy = s * height() * (r.min.x - min.x) / width();
      (rises ? min.y : max.y) += dy;
      min.x = r.min.x;
   }
   if (r.max.x < min.x) {
      return false;
   }
   if (max.x > r.max.x) {
      double dy = -s * height() * (max.x - r.max.x) / width();
      (rises ? max.y : min.y) += dy;
      max.x = r.max.x;
   }
   if (max.y < r.min.y) {
      return false;
   }
   if (r.min.y > min.y) {
      double dx = width() * (r.min.y - min.y) / height();
      // The lower end is the left one on a rising line and the right one on a falling line, which
      // decides the x bound that moves with min.y.
      if (rises) {
         min.x += dx;
      } else {
         max.x -= dx;
      }
      min.y = r.min.y;
   }
   if (r.max.y < min.y) {
      return false;
   }
   if (max.y > r.max.y) {
      double dx = width() * (max.y - r.max.y) / height();
      if (rises) {
         max.x -= dx;
      } else {
         min.x += dx;
      }
      max.y = r.max.y;
   }
   return true;
}

bool Line::extendToRect(short which, const Rect2f& r)
{
   double s = sign();
   double w = width();
   double h = height();
   // Extending along the longer extent keeps the divisor the larger of the two. It may overshoot r
   // on the other axis, which the final crop cuts back.
   bool shallow = w >= h;
   // The chosen end is the right one exactly when which equals forward: the end of a forward line
   // or the start of a backward one. For (2, 1)-(4, 2) in a rectangle of 0..10 by 0..4, the right
   // end first goes to (10, 5), and crop then brings it to (8, 4).
   if (which == forward) {
      if (shallow) {
         double y = leftEnd().y + s * h * (r.max.x - min.x) / w;
         (rises ? max.y : min.y) = y;
         max.x = r.max.x;
      } else if (rises) {
         max.x = min.x + w * (r.max.y - min.y) / h;
         max.y = r.max.y;
      } else {
         max.x = min.x + w * (max.y - r.min.y) / h;
         min.y = r.min.y;
      }
   } else {
      if (shallow) {
         double y = rightEnd().y - s * h * (max.x - r.min.x) / w;
         (rises ? min.y : max.y) = y;
         min.x = r.min.x;
      } else if (rises) {
         min.x = max.x - w * (max.y - r.min.y) / h;
         min.y = r.min.y;
      } else {
         min.x = max.x - w * (r.max.y - min.y) / h;
         max.y = r.max.y;
      }
   }
   return crop(r);
}

void Line::write(std::ostream& os) const
{
   Rect2f::write(os);
   binaryio::write<uint8_t>(os, rises);
   binaryio::write<uint8_t>(os, forward);
   // The padding fills the record to 32 + 2 + 6 = 40 bytes, the size BinaryRecord<Line> declares.
   binaryio::writeZeros(os, 6);
}

// The padding is skipped unread. Direction bytes other than 0 and 1 are
// taken as 1, the way every operation reads them.
void Line::read(std::istream& is)
{
   Rect2f box;
   box.read(is);
   uint8_t r = binaryio::read<uint8_t>(is);
   uint8_t f = binaryio::read<uint8_t>(is);
   binaryio::skip(is, 6);
   min = box.min;
   max = box.max;
   rises = r != 0 ? 1 : 0;
   forward = f != 0 ? 1 : 0;
}

double intersectionCoordinate(const Line& a, const Line& b, int axis, double tolerance)
{
   if (axis == 0) {
      // A vertical b fixes x by itself, and its slope would not be finite.
      if (b.width() == 0.0) {
         return b.min.x;
      }
      double ma = a.slope();
      double mb = b.slope();
      // Near-equal slopes would make the division below blow up, so a point in the middle of b,
      // held within a's range, stands in for the meeting point.
      if (std::fabs(mb - ma) <= tolerance) {
         double mid = (b.min.x + b.max.x) / 2.0;
         if (mid > a.max.x) {
            return a.max.x;
         }
         if (mid < a.min.x) {
            return a.min.x;
         }
         return mid;
      }
      // ca and cb are the heights at x = 0, and the result solves ma * x + ca = mb * x + cb. For
      // (0, 0)-(4, 4) and (0, 4)-(4, 0) that is (0 - 4) / (-1 - 1) = 2.
      double ca = a.leftEnd().y - a.min.x * ma;
      double cb = b.leftEnd().y - b.min.x * mb;
      return (ca - cb) / (mb - ma);
   }
   if (b.height() == 0.0) {
      return b.min.y;
   }
   double ka = a.inverseSlope();
   double kb = b.inverseSlope();
   if (std::fabs(kb - ka) <= tolerance) {
      double mid = (b.min.y + b.max.y) / 2.0;
      if (mid > a.max.y) {
         return a.max.y;
      }
      if (mid < a.min.y) {
         return a.min.y;
      }
      return mid;
   }
   // The same solution with the axes exchanged: each line is written as x = k * y + d, so
   // horizontal lines are the ones without a usable slope.
   double da = a.min.x - a.leftEnd().y * ka;
   double db = b.min.x - b.leftEnd().y * kb;
   return (da - db) / (kb - ka);
}

double pointLineDistance(const Point2f& p, const Line& l)
{
   Point2f left = l.leftEnd();
   Point2f right = l.rightEnd();
   // A positive product means p lies past the right end, where that end is the nearest point. For
   // (0, 0)-(4, 0) and p = (7, 4) it is 12, and the distance is 5.
   if (dot(p - right, right - left) > 0.0) {
      return dist(p, right);
   }
   if (dot(p - left, left - right) > 0.0) {
      return dist(p, left);
   }
   double span = dist(right, left);
   if (span < dist(p, right) * 1e-9) {
      return dist(p, right);
   }
   // Between the ends, the parallelogram area divided by its base is the height: p = (2, 3) over
   // (0, 0)-(4, 0) gives 12 / 4 = 3.
   return std::fabs(cross(p - right, right - left)) / span;
}

double vertexAngle(const Point2f& a, const Point2f& b, const Point2f& c)
{
   Point2f u = a - b;
   Point2f w = c - b;
   u.normalise();
   w.normalise();
   double x = dot(u, w);
   // Rounding can push the product of two unit vectors slightly past 1 or -1, where acos gives no
   // number. If a or c coincides with b, the result is still not a number.
   if (x > 1.0) {
      x = 1.0;
   } else if (x < -1.0) {
      x = -1.0;
   }
   double turn = std::acos(x);
   // acos cannot tell left from right, so the cross product decides. With b at the origin, a = (1,
   // 0) and c = (0, -1), the cross product is -1 and the turn becomes 2pi - pi/2 = 3pi/2.
   if (cross(u, w) >= 0.0) {
      return turn;
   }
   // A direction a hair clockwise of the other, with a dot product that
   // rounds to 1, would otherwise give 2pi, outside the range.
   return turn == 0.0 ? 0.0 : twoPi - turn;
}
