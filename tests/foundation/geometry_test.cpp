/*
 * Pins the results of the plane geometry types, their edge cases and the bytes of their records.
 * Most tests run a table of cases through one loop and attach the case to the failure message. A
 * Line is checked as a sorted box plus two direction flags from which its start and end are
 * recovered, and the crop, extension and record tests all lean on that form. Record tests write a
 * value to a string, compare it as hex text or read it back, and expect a failed read to leave its
 * target unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "foundation/geometry.h"
#include "foundation/pexception.h"
#include "foundation/pixelref.h"
#include "foundation/pmemvec.h"

namespace {

const double pi = 3.141592653589793;
// Fed to the intersection tests, where each comparison with it is false.
const double notANumber = std::numeric_limits<double>::quiet_NaN();

// Gives two hex digits per byte with single spaces between. The loop variable is unsigned so that
// c >> 4 stays within 0 to 15; a negative char would index before the digits.
std::string bytesOf(const std::string& s)
{
   static const char* hex = "0123456789ABCDEF";
   std::string out;
   for (unsigned char c : s) {
      if (!out.empty()) {
         out += ' ';
      }
      out += hex[c >> 4];
      out += hex[c & 15];
   }
   return out;
}

// Works for a type that has write(std::ostream&), which lets points, rectangles, lines and cells
// share the same byte checks.
template <class T>
std::string recordOf(const T& value)
{
   std::ostringstream os;
   value.write(os);
   return os.str();
}

std::string segmentText(const Point2f& a, const Point2f& b)
{
   return "(" + std::to_string(a.x) + "," + std::to_string(a.y) + ")-(" + std::to_string(b.x) + "," +
          std::to_string(b.y) + ")";
}

// Allows the few units in the last place that EXPECT_DOUBLE_EQ does, so it suits computed
// coordinates, while the EXPECT_EQ checks on points elsewhere go through the point's own operator.
void expectPoint(const Point2f& actual, double x, double y, const std::string& what)
{
   EXPECT_DOUBLE_EQ(actual.x, x) << what;
   EXPECT_DOUBLE_EQ(actual.y, y) << what;
}

} // namespace

TEST(Point2fTest, ArithmeticOrderAndAngles)
{
   Point2f a(1, 2);
   Point2f b(3, -1);
   expectPoint(a + b, 4, 1, "sum");
   expectPoint(a - b, -2, 3, "difference");
   expectPoint(a * 2.0, 2, 4, "scale");
   expectPoint(2.0 * a, 2, 4, "scale");
   // The dot product is 1*3 + 2*(-1) = 1 and the cross product 1*(-1) - 2*3 = -7. The sign of the
   // cross product depends on the order of its arguments.
   EXPECT_EQ(dot(a, b), 1.0);
   EXPECT_EQ(cross(a, b), -7.0);
   EXPECT_EQ(dist(Point2f(0, 0), Point2f(3, 4)), 5.0);

   // Points order by x first and by y only when x is equal, so (1, 5) comes before (2, 0).
   EXPECT_TRUE(Point2f(1, 5) < Point2f(2, 0));
   EXPECT_TRUE(Point2f(1, 0) < Point2f(1, 5));
   EXPECT_FALSE(Point2f(1, 5) < Point2f(1, 5));
   EXPECT_TRUE(Point2f(2, 0) > Point2f(1, 5));
   EXPECT_TRUE(Point2f(0, 0).atZero());
   // The zero test is exact: even a coordinate of -1e-300 counts as not zero.
   EXPECT_FALSE(Point2f(0, -1e-300).atZero());

   struct Case { Point2f unit; double angle; };
   // Angles run counter-clockwise from the x axis without going negative, so straight down is
   // 3*pi/2 and not -pi/2.
   const Case cases[] = {
      {Point2f(1, 0), 0.0},
      {Point2f(0, 1), pi / 2},
      {Point2f(-1, 0), pi},
      {Point2f(0, -1), 3 * pi / 2},
   };
   for (const Case& c : cases) {
      EXPECT_DOUBLE_EQ(c.unit.angle(), c.angle) << c.unit.x << "," << c.unit.y;
   }

   Point2f r(1, 0);
   r.rotate(pi / 2);
   // A tolerance is needed because pi is rounded, so its cosine at a quarter turn comes out near
   // 6e-17 and not as 0.
   EXPECT_NEAR(r.x, 0.0, 1e-15);
   EXPECT_NEAR(r.y, 1.0, 1e-15);

   Point2f n(3, 4);
   n.normalise();
   expectPoint(n, 0.6, 0.8, "normalise");
   // A zero vector has no direction. Normalising it yields NaN in both coordinates and no
   // exception, so callers that may hold one must test for it.
   Point2f zero;
   zero.normalise();
   EXPECT_TRUE(std::isnan(zero.x) && std::isnan(zero.y));

   Point2f c(7, 8);
   c.coordinate(0) = 1;
   // Index 0 selects x and a nonzero index selects y, even one as large as 5. Both return
   // references that can be assigned through.
   c.coordinate(5) = 2;
   expectPoint(c, 1, 2, "coordinate");
}

// The box holds the smallest and largest x and y, and the flags tell which corners the ends are.
// From (2,0) to (0,3) the box is (0,0)-(2,3); rises is 0 because the line falls to the right, and
// forward is 0 because it starts at the right end.
TEST(LineTest, ConstructionKeepsBoxAndDirection)
{
   struct Case {
      Point2f a, b;
      Point2f min, max;
      int rises, forward;
   };
   // Flat, vertical and single-point lines count as rising. A vertical line is forward when it
   // runs upwards, and a single point is forward too.
   const Case cases[] = {
      {{2, 2}, {2, 2}, {2, 2}, {2, 2}, 1, 1},
      {{0, 1}, {0, 0}, {0, 0}, {0, 1}, 1, 0},
      {{0, 0}, {0, 1}, {0, 0}, {0, 1}, 1, 1},
      {{2, 0}, {0, 0}, {0, 0}, {2, 0}, 1, 0},
      {{0, 0}, {2, 0}, {0, 0}, {2, 0}, 1, 1},
      {{0, 0}, {2, 3}, {0, 0}, {2, 3}, 1, 1},
      {{0, 3}, {2, 0}, {0, 0}, {2, 3}, 0, 1},
      {{2, 0}, {0, 3}, {0, 0}, {2, 3}, 0, 0},
      {{2, 3}, {0, 0}, {0, 0}, {2, 3}, 1, 0},
   };
   for (const Case& c : cases) {
      std::string what = segmentText(c.a, c.b);
      Line l(c.a, c.b);
      expectPoint(l.min, c.min.x, c.min.y, what);
      expectPoint(l.max, c.max.x, c.max.y, what);
      EXPECT_EQ(l.rises, c.rises) << what;
      EXPECT_EQ(l.forward, c.forward) << what;
      // Both ends must come back exactly, since only the box and flags are checked as the stored
      // form.
      EXPECT_EQ(l.start(), c.a) << what;
      EXPECT_EQ(l.end(), c.b) << what;
      EXPECT_TRUE(l.leftEnd().x <= l.rightEnd().x) << what;
   }

   Line falling(Point2f(0, 2), Point2f(4, 0));
   // The slope is (0 - 2) / (4 - 0) = -0.5. It belongs to the line and not to its direction of
   // travel.
   EXPECT_EQ(falling.slope(), -0.5);
   EXPECT_EQ(falling.inverseSlope(), -2.0);
   EXPECT_DOUBLE_EQ(falling.length(), std::sqrt(20.0));
   expectPoint(falling.midpoint(), 2, 1, "midpoint");

   // A default line has both flags at 0, unlike a line built from two equal points, which has both
   // at 1.
   Line unset;
   EXPECT_EQ(unset.rises, 0);
   EXPECT_EQ(unset.forward, 0);
   EXPECT_TRUE(unset.min.atZero() && unset.max.atZero());
}

TEST(GeometryRecordTest, WritesFieldsLittleEndianInOrder)
{
   EXPECT_EQ(bytesOf(recordOf(Point2f(1.0, -2.0))),
             "00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 00 C0");
   // The corners are stored as given, not sorted: the first has y 1 and the second y 0, and the
   // record keeps them so.
   EXPECT_EQ(bytesOf(recordOf(Rect2f(Point2f(0, 1), Point2f(2, 0)))),
             "00 00 00 00 00 00 00 00 00 00 00 00 00 00 F0 3F "
             "00 00 00 00 00 00 00 40 00 00 00 00 00 00 00 00");
   std::string zeros24 = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
   // A line takes 40 bytes: four doubles for the box, one byte each for rises and forward, then
   // six bytes of padding written as zero. The first three doubles are zero here and the fourth,
   // max.y, is 1.
   EXPECT_EQ(bytesOf(recordOf(Line(Point2f(0, 1), Point2f(0, 0)))),
             zeros24 + " 00 00 00 00 00 00 F0 3F 01 00 00 00 00 00 00 00");
   EXPECT_EQ(bytesOf(recordOf(PixelRef(1, -1))), "01 00 FF FF");
}

TEST(GeometryRecordTest, ReadsBackAndIgnoresPadding)
{
   Line original(Point2f(4, -1.5), Point2f(-3, 2.25));
   std::string bytes = recordOf(original);
   ASSERT_EQ(bytes.size(), 40u);
   // Bytes 34 to 39 are the padding. Reading must skip whatever they hold, but must still consume
   // them.
   for (size_t i = 34; i < 40; i++) {
      bytes[i] = '\x5A';
   }
   // The text after the record shows that exactly 40 bytes are taken: one more or fewer would
   // change what is extracted below.
   std::istringstream is(bytes + "tail");
   Line read;
   read.read(is);
   EXPECT_EQ(read.min, original.min);
   EXPECT_EQ(read.max, original.max);
   EXPECT_EQ(read.rises, original.rises);
   EXPECT_EQ(read.forward, original.forward);
   EXPECT_EQ(read.start(), Point2f(4, -1.5));
   std::string rest;
   is >> rest;
   EXPECT_EQ(rest, "tail");

   PixelRef cell;
   std::istringstream cellStream(recordOf(PixelRef(-300, 7)));
   cell.read(cellStream);
   EXPECT_EQ(cell, PixelRef(-300, 7));

   Rect2f rect;
   std::istringstream rectStream(recordOf(Rect2f(Point2f(-1, -2), Point2f(3, 4))));
   rect.read(rectStream);
   EXPECT_EQ(rect.min, Point2f(-1, -2));
   EXPECT_EQ(rect.max, Point2f(3, 4));
}

TEST(GeometryRecordTest, ShortRecordThrowsAndKeepsValue)
{
   Line original(Point2f(0, 0), Point2f(1, 1));
   // This line falls while the target rises, so a flag copied too early would show as well as a
   // changed box.
   std::string full = recordOf(Line(Point2f(5, 5), Point2f(9, 2)));
   // Cut inside the box, inside the direction bytes and inside the padding.
   for (size_t cut : {8u, 31u, 33u, 39u}) {
      // A fresh copy for each cut, so that damage from one case cannot hide in the next. With 39
      // bytes only the last padding byte is absent, and the record is still refused.
      Line target = original;
      std::istringstream is(full.substr(0, cut));
      try {
         target.read(is);
         ADD_FAILURE() << "a record of " << cut << " bytes was accepted";
      } catch (const pexception& e) {
         EXPECT_EQ(e.error_code(), 2) << cut;
      }
      EXPECT_EQ(target.min, original.min) << cut;
      EXPECT_EQ(target.max, original.max) << cut;
      EXPECT_EQ(target.rises, 1) << cut;
   }
   PixelRef cell(3, 4);
   // The length is given because the bytes include a zero, which would end a plain C string. The
   // first half of the cell is complete, yet it must not be stored without the second.
   std::istringstream shortCell(std::string("\x01\x00\x02", 3));
   EXPECT_THROW(cell.read(shortCell), pexception);
   EXPECT_EQ(cell, PixelRef(3, 4));
}

// The key holds x in the upper 16 bits and y in the lower 16. For (1, -1) that is 65536 + 65535 =
// 131071. The lower half has to be masked, since a sign-extended -1 would overwrite x and give -1,
// the key of (-1, -1).
TEST(PixelRefTest, IntFormRoundTripsBothHalvesSigned)
{
   struct Case { short x, y; int key; };
   const Case cases[] = {
      {1, -1, 131071},
      {-1, -1, -1},
      {0, 0, 0},
      {0, 1, 1},
      {1, 0, 65536},
      {-32768, 32767, static_cast<int>(0x80007FFFu)},
      {32767, -32768, 0x7FFF8000},
      {-2, 5, static_cast<int>(0xFFFE0005u)},
   };
   for (const Case& c : cases) {
      PixelRef p(c.x, c.y);
      EXPECT_EQ(static_cast<int>(p), c.key) << c.x << "," << c.y;
      EXPECT_EQ(PixelRef(c.key), p) << c.key;
   }
   // The default cell is (-1, -1), whose key is -1. Cell (0, 0) therefore remains an ordinary
   // cell.
   EXPECT_EQ(PixelRef(), PixelRef(-1, -1));
   EXPECT_EQ(static_cast<int>(PixelRef()), -1);
}

// The order cannot be taken from the int form: (1, -5) has key 131067 and (1, 5) has 65541, yet
// the negative row must come first.
TEST(PixelRefTest, OrdersByColumnThenSignedRow)
{
   EXPECT_TRUE(PixelRef(0, 5) < PixelRef(1, -5));
   EXPECT_TRUE(PixelRef(1, -5) < PixelRef(1, 5));
   EXPECT_TRUE(PixelRef(-1, 0) < PixelRef(0, -1));
   EXPECT_FALSE(PixelRef(2, 2) < PixelRef(2, 2));
   EXPECT_TRUE(PixelRef(2, 3) > PixelRef(2, 2));
   EXPECT_TRUE(PixelRef(2, 2) <= PixelRef(2, 2));
   EXPECT_NE(PixelRef(2, 2), PixelRef(2, 3));
}

TEST(PixelRefTest, MoveStepsOneCellPerDirectionBit)
{
   struct Case { int direction; short x, y; };
   // From (5, 5), codes 1 and 16 step along x, 2 and 32 along y, and 4 and 8 go diagonally to x +
   // 1. Zero, a combination such as 3, and other values leave the cell where it is.
   const Case cases[] = {
      {1, 6, 5}, {2, 5, 6}, {4, 6, 6}, {8, 6, 4}, {16, 4, 5}, {32, 5, 4},
      {0, 5, 5}, {3, 5, 5}, {64, 5, 5}, {-1, 5, 5},
   };
   for (const Case& c : cases) {
      PixelRef p(5, 5);
      PixelRef& moved = p.move(static_cast<char>(c.direction));
      // The result is the cell itself, not a copy, so calls can be chained.
      EXPECT_EQ(&moved, &p);
      EXPECT_EQ(p, PixelRef(c.x, c.y)) << "direction " << c.direction;
   }
}

TEST(Rect2fTest, NullUnionAndOverlap)
{
   struct NullCase { Rect2f r; bool null; };
   // A rectangle is null when either corner lies exactly at the origin. A real area such as
   // (0,0)-(5,5) thus reads as null, while a zero in one coordinate alone does not.
   const NullCase nulls[] = {
      {Rect2f(), true},
      {Rect2f(Point2f(0, 0), Point2f(5, 5)), true},
      {Rect2f(Point2f(-5, -5), Point2f(0, 0)), true},
      {Rect2f(Point2f(1, 1), Point2f(5, 5)), false},
      {Rect2f(Point2f(0, 1), Point2f(5, 0.5)), false},
   };
   for (const NullCase& c : nulls) {
      EXPECT_EQ(c.r.isNull(), c.null) << c.r.min.x << "," << c.r.min.y << " " << c.r.max.x;
   }

   // The union gives a null rectangle no special treatment, so a default one pulls the result out
   // to the origin. Start a running union from the first real rectangle if that is not wanted.
   Rect2f u = unionRect(Rect2f(), Rect2f(Point2f(2, 2), Point2f(3, 3)));
   EXPECT_EQ(u.min, Point2f(0, 0));
   EXPECT_EQ(u.max, Point2f(3, 3));
   u = unionRect(Rect2f(Point2f(-1, 4), Point2f(0, 6)), Rect2f(Point2f(2, -2), Point2f(3, 5)));
   EXPECT_EQ(u.min, Point2f(-1, -2));
   EXPECT_EQ(u.max, Point2f(3, 6));
   // Width and height are absolute differences, so corners in the wrong order still give 2 and 3.
   EXPECT_EQ(Rect2f(Point2f(3, 1), Point2f(1, 4)).width(), 2.0);
   EXPECT_EQ(Rect2f(Point2f(3, 1), Point2f(1, 4)).height(), 3.0);

   const Rect2f unit(Point2f(0, 0), Point2f(1, 1));
   struct OverlapCase { Rect2f other; double tolerance; bool overlap; };
   // Shared edges and corners overlap even at tolerance 0. A gap of 0.5 is bridged by a tolerance
   // of 0.6 but not by 0.4, so the tolerance is compared with the whole gap and not added to both
   // rectangles.
   const OverlapCase overlaps[] = {
      {Rect2f(Point2f(1, 0), Point2f(2, 1)), 0.0, true},
      {Rect2f(Point2f(1, 1), Point2f(2, 2)), 0.0, true},
      {Rect2f(Point2f(0.25, 0.25), Point2f(0.5, 0.5)), 0.0, true},
      {Rect2f(Point2f(-3, -3), Point2f(3, 3)), 0.0, true},
      {Rect2f(Point2f(1.5, 0), Point2f(2, 1)), 0.4, false},
      {Rect2f(Point2f(1.5, 0), Point2f(2, 1)), 0.6, true},
      {Rect2f(Point2f(-2, 0), Point2f(-0.5, 1)), 0.6, true},
      {Rect2f(Point2f(-2, 0), Point2f(-0.5, 1)), 0.4, false},
      {Rect2f(Point2f(0, 2), Point2f(1, 3)), 0.0, false},
      {Rect2f(Point2f(0, -3), Point2f(1, -2)), 0.0, false},
   };
   for (const OverlapCase& c : overlaps) {
      EXPECT_EQ(rectsOverlap(unit, c.other, c.tolerance), c.overlap)
          << c.other.min.x << "," << c.other.min.y << " tol " << c.tolerance;
      EXPECT_EQ(rectsOverlap(c.other, unit, c.tolerance), c.overlap)
          << "swapped " << c.other.min.x << "," << c.other.min.y;
   }
   // Lines are compared by their boxes here; these two lie on one straight line, but a gap of 1 in
   // x separates them.
   Line a(Point2f(0, 0), Point2f(1, 0));
   Line b(Point2f(2, 0), Point2f(3, 0));
   EXPECT_FALSE(rectsOverlap(a, b, 0.0));
}

// P multiplies the cross products of b's two ends against line a, and Q does the same with the
// lines exchanged; a negative product means the ends lie on opposite sides. Type 2 needs both
// below minus the tolerance, type 1 both no greater than the tolerance, and the rest is type 0.
// For the first case the cross products are 4 and -4, so P is -16.
TEST(LineTest, IntersectionTypesUseAreaTolerance)
{
   struct Case {
      Point2f a0, a1, b0, b1;
      double tolerance;
      bool intersects;
      int type;
   };
   const Case cases[] = {
      {{0, 0}, {2, 2}, {0, 2}, {2, 0}, 0.0, true, 2},
      {{0, 0}, {1, 1}, {1, 1}, {2, 0}, 0.0, true, 1},
      {{0, 0}, {1, 0}, {0, 1}, {1, 1}, 0.0, false, 0},
      // Collinear but apart: the tests do not look at extents.
      {{0, 0}, {1, 0}, {2, 0}, {3, 0}, 0.0, true, 1},
      {{0, 0}, {2, 0}, {1, 0}, {1, 1}, 0.0, true, 1},
      // An end 0.1 off the other line: P is 0.4, so it needs an area of 0.4.
      {{0, 0}, {2, 0}, {1, 0.1}, {1, 1}, 0.0, false, 0},
      {{0, 0}, {2, 0}, {1, 0.1}, {1, 1}, 0.5, true, 1},
      // A clear crossing (P = Q = -16) reads as touching within 20.
      {{0, 0}, {2, 2}, {0, 2}, {2, 0}, 20.0, true, 1},
      {{0, 0}, {2, 2}, {0, 2}, {2, 0}, 15.0, true, 2},
      {{0, 0}, {2, 2}, {3, 0}, {5, -2}, 0.0, false, 0},
      {{0, 0}, {notANumber, 1}, {0, 1}, {1, 0}, 1e9, false, 0},
   };
   for (const Case& c : cases) {
      Line a(c.a0, c.a1);
      Line b(c.b0, c.b1);
      std::string what = segmentText(c.a0, c.a1) + " vs " + segmentText(c.b0, c.b1) + " tol " +
                         std::to_string(c.tolerance);
      // The yes-or-no answer must agree with the type: true for 1 and 2, false for 0. With NaN no
      // comparison holds, so the result is 0 even at a huge tolerance.
      EXPECT_EQ(a.intersects(b, c.tolerance), c.intersects) << what;
      EXPECT_EQ(a.intersectionType(b, c.tolerance), c.type) << what;
      // Exchanging the lines only exchanges P and Q, so the type must stay the same.
      EXPECT_EQ(b.intersectionType(a, c.tolerance), c.type) << "swapped " << what;
   }
}

// Axis 0 asks for the x of the crossing and axis 1 for its y. In the last case y = 0.5x + 1 meets
// y = 4x - 4 at x = 5 / 3.5.
TEST(LineTest, IntersectionCoordinateOnEitherAxis)
{
   struct Case {
      Point2f a0, a1, b0, b1;
      int axis;
      double tolerance;
      double expected;
   };
   // The tolerance here applies to slopes. Slopes 0 and 0.1 count as parallel within 0.2, so the
   // result is 1, the middle of b, and not the true crossing at x = -10. In the clamped cases a
   // middle of 6 becomes 2, the end of a's range.
   const Case cases[] = {
      {{0, 0}, {2, 2}, {0, 2}, {2, 0}, 0, 0.0, 1.0},
      {{0, 0}, {2, 2}, {0, 2}, {2, 0}, 1, 0.0, 1.0},
      {{0, 0}, {4, 1}, {3, -5}, {3, 5}, 0, 0.0, 3.0},
      // Parallel: the middle of b clamped to a's range.
      {{0, 0}, {2, 0}, {5, 1}, {7, 1}, 0, 0.0, 2.0},
      {{0, 0}, {2, 0}, {-7, 1}, {-5, 1}, 0, 0.0, 0.0},
      {{0, 0}, {2, 0}, {0.5, 1}, {1.5, 1}, 0, 0.0, 1.0},
      {{0, 0}, {2, 0}, {0, 1}, {2, 1.2}, 0, 0.2, 1.0},
      {{0, 0}, {1, 4}, {-5, 2}, {5, 2}, 1, 0.0, 2.0},
      {{0, 0}, {1, 4}, {0, 4}, {1, 0}, 1, 0.0, 2.0},
      {{0, 0}, {0, 4}, {1, 5}, {1, 9}, 1, 0.0, 4.0},
      {{0, 0}, {0, 4}, {1, -9}, {1, -5}, 1, 0.0, 0.0},
      {{0, 0}, {0, 4}, {1, 1}, {1, 2}, 1, 0.0, 1.5},
      {{0, 1}, {4, 3}, {1, 0}, {2, 4}, 0, 0.0, 5.0 / 3.5},
   };
   for (const Case& c : cases) {
      double got = intersectionCoordinate(Line(c.a0, c.a1), Line(c.b0, c.b1), c.axis, c.tolerance);
      EXPECT_DOUBLE_EQ(got, c.expected) << "(" << c.a0.x << "," << c.a0.y << ")-(" << c.a1.x << ","
                                        << c.a1.y << ") vs (" << c.b0.x << "," << c.b0.y
                                        << ") axis " << c.axis;
   }
}

TEST(LineTest, PointAtCoordinateAndIntercepts)
{
   // This is y = 2x + 1. The argument 3 lies beyond the segment in x, and the point is still
   // computed, as the line is treated as endless.
   Line l(Point2f(2, 5), Point2f(0, 1));
   expectPoint(l.pointAtCoordinate(3, 0), 3, 7, "at x");
   expectPoint(l.pointAtCoordinate(3, 1), 1, 3, "at y");
   // Index 1 gives y where x is 0, and other indexes give x where y is 0: 1 and -0.5 for this
   // line.
   EXPECT_DOUBLE_EQ(l.intercept(1), 1.0);
   EXPECT_DOUBLE_EQ(l.intercept(0), -0.5);
   Line falling(Point2f(1, 3), Point2f(3, -1));
   expectPoint(falling.pointAtCoordinate(2, 0), 2, 1, "falling at x");
   expectPoint(falling.pointAtCoordinate(0, 1), 2.5, 0, "falling at y");
   EXPECT_DOUBLE_EQ(falling.intercept(1), 5.0);
   EXPECT_DOUBLE_EQ(falling.intercept(2), 2.5);
   Line point(Point2f(1, 1), Point2f(1, 1));
   // Two equal ends give a slope of 0/0, so the y found from it is NaN.
   EXPECT_TRUE(std::isnan(point.pointAtCoordinate(1, 0).y));
}

// Cropping clips against the x range first and then the y range, moving the other coordinate along
// the slope. From (-1,3) to (3,-1), cutting at x = 0 gives y = 2 and cutting at x = 2 gives y = 0.
// A false result does not promise an unchanged line.
TEST(LineTest, CropShortensAlongTheLine)
{
   struct Case {
      Point2f a, b;
      Rect2f r;
      bool inside;
      Point2f start, end;
   };
   const Rect2f box(Point2f(0, 0), Point2f(2, 2));
   const Case cases[] = {
      {{-1, -1}, {3, 3}, box, true, {0, 0}, {2, 2}},
      {{3, 3}, {-1, -1}, box, true, {2, 2}, {0, 0}},
      {{-2, 1}, {4, 1}, box, true, {0, 1}, {2, 1}},
      {{1, 5}, {1, -5}, box, true, {1, 2}, {1, 0}},
      {{-1, 3}, {3, -1}, box, true, {0, 2}, {2, 0}},
      {{0.5, 0.5}, {1.5, 1}, box, true, {0.5, 0.5}, {1.5, 1}},
      {{-5, 0}, {-1, 2}, box, false, {-5, 0}, {-1, 2}},
      {{3, 0}, {5, 2}, box, false, {3, 0}, {5, 2}},
      {{0, 3}, {2, 4}, box, false, {0, 3}, {2, 4}},
      {{0, -3}, {2, -1}, box, false, {0, -3}, {2, -1}},
      // Misses the corner: the x step has already moved the right end when
      // the y test fails, and the move stays.
      {{0, 3}, {3, 0}, Rect2f(Point2f(0, 0), Point2f(1, 1)), false, {0, 3}, {1, 2}},
      // A steep line: the y steps move the x ends.
      {{0, 0}, {1, 4}, Rect2f(Point2f(-1, 1), Point2f(2, 3)), true, {0.25, 1}, {0.75, 3}},
      {{0, 4}, {1, 0}, Rect2f(Point2f(-1, 1), Point2f(2, 3)), true, {0.25, 3}, {0.75, 1}},
   };
   for (const Case& c : cases) {
      Line l(c.a, c.b);
      // Saved before the crop, because start and end are worked out from these flags. Cropping
      // moves the ends but must not turn the line round.
      unsigned char rises = l.rises;
      unsigned char forward = l.forward;
      std::string what = segmentText(c.a, c.b);
      EXPECT_EQ(l.crop(c.r), c.inside) << what;
      expectPoint(l.start(), c.start.x, c.start.y, what + " start");
      expectPoint(l.end(), c.end.x, c.end.y, what + " end");
      EXPECT_EQ(l.rises, rises) << what;
      EXPECT_EQ(l.forward, forward) << what;
   }
}

// A which of 1 moves the end and 0 the start, each outwards to the rectangle's side in x, before
// the crop trims in y. From (1,1)-(2,3) with which 1, the end goes to (4,7) and is then cut back
// to (2.5,4).
TEST(LineTest, ExtendToRectMovesTheChosenEndThenCrops)
{
   struct Case {
      Point2f a, b;
      short which;
      Rect2f r;
      bool result;
      Point2f start, end;
   };
   const Rect2f big(Point2f(0, 0), Point2f(4, 4));
   const Case cases[] = {
      {{1, 1}, {2, 2}, 1, big, true, {1, 1}, {4, 4}},
      {{1, 1}, {2, 2}, 0, big, true, {0, 0}, {2, 2}},
      {{2, 2}, {1, 1}, 0, big, true, {4, 4}, {1, 1}},
      {{1, 1}, {2, 3}, 1, big, true, {1, 1}, {2.5, 4}},
      {{1, 1}, {2, 3}, 0, big, true, {0.5, 0}, {2, 3}},
      {{1, 3}, {2, 1}, 1, big, true, {1, 3}, {2.5, 0}},
      {{1, 3}, {2, 1}, 0, big, true, {0.5, 4}, {2, 1}},
      {{0, 2}, {4, 0}, 1, Rect2f(Point2f(-8, -8), Point2f(8, 8)), true, {0, 2}, {8, -2}},
      {{4, 0}, {0, 2}, 0, Rect2f(Point2f(-8, -8), Point2f(8, 8)), true, {8, -2}, {0, 2}},
      {{4, 0}, {0, 2}, 1, Rect2f(Point2f(-8, -8), Point2f(8, 8)), true, {4, 0}, {-8, 6}},
      // Extended out of a rectangle that the line never reaches.
      {{0, 0}, {1, 0}, 1, Rect2f(Point2f(-1, 5), Point2f(3, 6)), false, {0, 0}, {3, 0}},
   };
   for (const Case& c : cases) {
      Line l(c.a, c.b);
      std::string what = segmentText(c.a, c.b) + " which " + std::to_string(c.which);
      // When the crop fails the extension is not undone, so the line may be longer after a false
      // result.
      EXPECT_EQ(l.extendToRect(c.which, c.r), c.result) << what;
      expectPoint(l.start(), c.start.x, c.start.y, what + " start");
      expectPoint(l.end(), c.end.x, c.end.y, what + " end");
   }
}

// Beyond either end the distance is taken to that end: (3,0) is 2 from the segment ending at
// (1,0), although it lies on the same straight line. A line of zero length is measured as a point,
// so (4,5) to (1,1) gives 5.
TEST(GeometryTest, PointLineDistanceUsesNearerEndBeyondTheSegment)
{
   struct Case { Point2f p, l0, l1; double distance; };
   const Case cases[] = {
      {{3, 0}, {0, 0}, {1, 0}, 2.0},
      {{0.5, 1}, {0, 0}, {1, 0}, 1.0},
      {{-2, 0}, {0, 0}, {1, 0}, 2.0},
      {{0.5, -3}, {1, 0}, {0, 0}, 3.0},
      {{4, 5}, {1, 1}, {1, 1}, 5.0},
      {{0, 0}, {0, 2}, {2, 0}, std::sqrt(2.0)},
      {{1, 1}, {0, 2}, {2, 0}, 0.0},
      {{3, 9}, {3, 0}, {3, 4}, 5.0},
   };
   for (const Case& c : cases) {
      EXPECT_DOUBLE_EQ(pointLineDistance(c.p, Line(c.l0, c.l1)), c.distance)
          << c.p.x << "," << c.p.y << " from (" << c.l0.x << "," << c.l0.y << ")";
   }
}

// The angle is at b, from the ray towards a round to the ray towards c, so swapping a and c turns
// pi/2 into 3*pi/2.
TEST(GeometryTest, VertexAngleTurnsCounterClockwiseBelowTwoPi)
{
   struct Case { Point2f a, b, c; double angle; };
   const Case cases[] = {
      {{1, 0}, {0, 0}, {0, 1}, pi / 2},
      {{0, 1}, {0, 0}, {1, 0}, 3 * pi / 2},
      {{1, 0}, {0, 0}, {2, 0}, 0.0},
      {{1, 0}, {0, 0}, {-1, 0}, pi},
      {{3, 2}, {2, 2}, {2, 1}, 3 * pi / 2},
      // Clockwise by less than the dot product can show.
      {{1, 1e-17}, {0, 0}, {1, 0}, 0.0},
   };
   for (const Case& c : cases) {
      double angle = vertexAngle(c.a, c.b, c.c);
      EXPECT_DOUBLE_EQ(angle, c.angle) << c.a.x << "," << c.a.y << " / " << c.c.x << "," << c.c.y;
      // The bound is strict. A tiny clockwise turn taken from a full turn would round to 2*pi
      // itself, and the last case expects 0 instead.
      EXPECT_LT(angle, 6.283185307179586);
   }
}

TEST(Rect2fTest, BorderCrossingAndPointOnBorder)
{
   const Rect2f r(Point2f(0, 0), Point2f(2, 2));
   const Point2f centre(1, 1);
   struct Case { Point2f outside; int side; double position; };
   // Sides count counter-clockwise from 0 at the bottom, and the position is the fraction
   // travelled along the side in that direction. Towards (3,1.5) the path leaves at (2,1.25),
   // which is 0.625 up side 1. Both left corners are reported on side 3, and side -1 means the
   // second point is inside.
   const Case cases[] = {
      {{-1, 1}, 3, 0.5},
      {{1, 3}, 2, 0.5},
      {{3, 1.5}, 1, 0.625},
      {{1.5, -1}, 0, 0.625},
      {{-1, -1}, 3, 1.0},
      {{-3, 5}, 3, 0.0},
      {{-1, 5}, 2, 0.75},
      {{1.5, 1.5}, -1, 0.0},
   };
   for (const Case& c : cases) {
      BorderPosition bp = r.borderCrossing(centre, c.outside);
      EXPECT_EQ(bp.side, c.side) << c.outside.x << "," << c.outside.y;
      EXPECT_DOUBLE_EQ(bp.position, c.position) << c.outside.x << "," << c.outside.y;
   }

   const Rect2f wide(Point2f(0, 0), Point2f(4, 2));
   struct BorderCase { BorderPosition bp; Point2f point; };
   // Side 2 runs from right to left, so 0.25 of a width of 4 gives x = 3. A side outside 0 to 3
   // gives (0,0), which is also a real corner, so check the side before using the point.
   const BorderCase points[] = {
      {{0, 0.25}, {1, 0}},
      {{1, 0.5}, {4, 1}},
      {{2, 0.25}, {3, 2}},
      {{3, 0.5}, {0, 1}},
      {{3, 1.0}, {0, 0}},
      {{4, 0.5}, {0, 0}},
      {{-1, 0.5}, {0, 0}},
   };
   for (const BorderCase& c : points) {
      expectPoint(wide.pointOnBorder(c.bp), c.point.x, c.point.y,
                  "side " + std::to_string(c.bp.side));
   }
}

// The range includes b and excludes a, and may wrap from side 3 back to side 0. Reading side plus
// position as one number, from b = 3.5 to a = 0.5 it holds 3.7 and 0.2 but not 1.2. Equal ends
// make an empty range, not the whole border.
TEST(BorderPositionTest, IsBetweenRunsCounterClockwiseFromB)
{
   struct Case { BorderPosition t, a, b; bool between; };
   const Case cases[] = {
      {{0, 0.2}, {0, 0.5}, {3, 0.5}, true},
      {{1, 0.2}, {0, 0.5}, {3, 0.5}, false},
      {{3, 0.7}, {0, 0.5}, {3, 0.5}, true},
      {{3, 0.5}, {0, 0.5}, {3, 0.5}, true},
      {{0, 0.5}, {0, 0.5}, {3, 0.5}, false},
      {{1, 0.5}, {2, 0.0}, {0, 0.5}, true},
      {{2, 0.5}, {2, 0.0}, {0, 0.5}, false},
      {{0, 0.1}, {2, 0.0}, {0, 0.5}, false},
      {{1, 0.5}, {1, 0.5}, {1, 0.5}, false},
      {{2, 0.5}, {1, 0.5}, {1, 0.5}, false},
   };
   for (const Case& c : cases) {
      EXPECT_EQ(c.t.isBetween(c.a, c.b), c.between)
          << "t (" << c.t.side << "," << c.t.position << ") a (" << c.a.side << ","
          << c.a.position << ") b (" << c.b.side << "," << c.b.position << ")";
   }
   // The side decides first, so 0.9 along side 0 still comes before 0.1 along side 1.
   EXPECT_TRUE(BorderPosition(0, 0.9) < BorderPosition(1, 0.1));
   EXPECT_TRUE(BorderPosition(1, 0.1) < BorderPosition(1, 0.2));
   EXPECT_EQ(BorderPosition().side, -1);
}

TEST(GeometryRecordTest, ContainersStoreRecordsFieldByField)
{
   pvector<PixelRef> cells;
   cells.push_back(PixelRef(1, -1));
   cells.push_back(PixelRef(-2, 3));
   std::ostringstream os;
   cells.write(os);
   // A four-byte count comes first, then the cells with no gaps, x before y.
   EXPECT_EQ(bytesOf(os.str()), "02 00 00 00 01 00 FF FF FE FF 03 00");

   pvector<PixelRef> back;
   std::istringstream is(os.str());
   back.read(is);
   ASSERT_EQ(back.size(), 2u);
   EXPECT_EQ(back[0], PixelRef(1, -1));
   EXPECT_EQ(back[1], PixelRef(-2, 3));
   // Places beyond the count hold the no-cell value.
   for (size_t i = back.size(); i < back.capacity(); i++) {
      EXPECT_EQ(back[i], PixelRef()) << i;
   }

   pvector<Line> lines;
   lines.push_back(Line(Point2f(0, 1), Point2f(0, 0)));
   lines.push_back(Line(Point2f(3, 4), Point2f(1, 2)));
   std::ostringstream los;
   lines.write(los);
   // The count plus two line records of 40 bytes makes 84, so the padding is stored for each
   // element.
   ASSERT_EQ(los.str().size(), 4u + 2 * 40u);
   pvector<Line> linesBack;
   std::istringstream lis(los.str());
   linesBack.read(lis);
   ASSERT_EQ(linesBack.size(), 2u);
   EXPECT_EQ(linesBack[0].start(), Point2f(0, 1));
   EXPECT_EQ(linesBack[1].start(), Point2f(3, 4));
   EXPECT_EQ(linesBack[1].end(), Point2f(1, 2));

   // A count that the stream cannot hold is refused before any allocation.
   std::istringstream damaged(std::string("\xFF\xFF\xFF\x7F\x01\x00\x02\x00", 8));
   // Holds one cell beforehand to show that a refused read leaves both the size and the contents
   // as they were.
   pvector<PixelRef> untouched;
   untouched.push_back(PixelRef(9, 9));
   EXPECT_THROW(untouched.read(damaged), pexception);
   ASSERT_EQ(untouched.size(), 1u);
   EXPECT_EQ(untouched[0], PixelRef(9, 9));
}
