/*
 * Checks three ways of turning a line into grid cells: cellsOnLine, a connected path;
 * cellsTouchingLine, the cells within a tolerance of the line; and cellsOnLineFast, which goes
 * from cell to cell without a grid. Table tests compare cell lists as text, made by toCells and
 * describe, so order counts as well as content. A randomised test then checks properties of the
 * path on many grids, with segmentMeetsCell as an independent geometric check and
 * cellsTouchingLine as a cross-check.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "maps/spacepixel.h"

namespace {

using Cells = std::vector<std::pair<int, int>>;

Cells toCells(const pvector<PixelRef>& refs)
{
   Cells cells;
   for (size_t i = 0; i < refs.size(); i++) {
      cells.emplace_back(refs[i].x, refs[i].y);
   }
   return cells;
}

// An empty list gives an empty string, so a case that expects no cells matches only an empty
// result.
std::string describe(const Cells& cells)
{
   std::ostringstream text;
   for (const auto& c : cells) {
      text << "(" << c.first << "," << c.second << ")";
   }
   return text.str();
}

// A grid of cols x rows cells over a region; the walks only need the grid
// counts, the region and the cell of a point.
struct Grid
{
   SpacePixel index{"grid"};

   Grid(int cols, int rows, const Rect2f& region)
   {
      index.cols = cols;
      index.rows = rows;
      index.region = region;
   }
};

Line segment(double x1, double y1, double x2, double y2)
{
   return Line(Point2f(x1, y1), Point2f(x2, y2));
}

TEST(CellsOnLine, GivesTheCellsOfStraightAndSlopedLines)
{
   Grid grid(10, 10, Rect2f(Point2f(0, 0), Point2f(10, 10)));
   struct Case
   {
      const char* what;
      Line line;
      Cells expected;
   };
   // The path starts at the line's left end, whichever way the segment was given: 8.2 to 6.5 lists
   // columns 6, 7, 8, and the vertical case climbs from row 1. In "rising shallow" the line
   // reaches y = 1 at x of about 1.57, so column 1 gives (1,0) and then (1,1). Ends outside the
   // region are clamped to it, which is why the wholly outside line still gives (0,0).
   const Case cases[] = {
       {"vertical", segment(2.5, 4.5, 2.5, 1.5), {{2, 1}, {2, 2}, {2, 3}, {2, 4}}},
       {"horizontal", segment(8.2, 3.5, 6.5, 3.5), {{6, 3}, {7, 3}, {8, 3}}},
       {"inside one cell", segment(1.2, 1.2, 1.8, 1.7), {{1, 1}}},
       {"rising shallow", segment(0.5, 0.5, 3.5, 1.9), {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {3, 1}}},
       {"going down to the right", segment(0.5, 2.5, 2.5, 0.2), {{0, 2}, {0, 1}, {1, 1}, {1, 0}, {2, 0}}},
       {"rising steep", segment(0.2, 0.5, 1.5, 3.5), {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {1, 3}}},
       {"wholly outside", segment(-5, -5, -1, -2), {{0, 0}}},
       {"across the region", segment(-5, 5.5, 15, 5.5),
        {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}, {8, 5}, {9, 5}}},
   };
   for (const Case& c : cases) {
      EXPECT_EQ(describe(toCells(grid.index.cellsOnLine(c.line, 1))), describe(c.expected)) << c.what;
   }
}

TEST(CellsOnLine, OutParameterFormReplacesWhatTheVectorHeld)
{
   Grid grid(4, 4, Rect2f(Point2f(0, 0), Point2f(4, 4)));
   pvector<PixelRef> out;
   // This cell is off the expected path, so it would show up in the text if the call appended to
   // the vector instead of replacing its contents.
   out.push_back(PixelRef(3, 3));
   grid.index.cellsOnLine(out, segment(0.5, 0.5, 1.5, 0.5), 1);
   EXPECT_EQ(describe(toCells(out)), "(0,0)(1,0)");
}

// A map whose cell lookup never clamps: one cell per unit from the origin.
class UnclampedGrid : public PixelBase
{
public:
   UnclampedGrid(int cols_, int rows_)
   {
      cols = cols_;
      rows = rows_;
      region = Rect2f(Point2f(0, 0), Point2f(cols_, rows_));
   }
   // Ignores the bool and so can return cells outside the grid: x = -3.5 floors to column -4.
   PixelRef pointToCell(const Point2f& p, bool, int) const override
   {
      return PixelRef(static_cast<short>(std::floor(p.x)), static_cast<short>(std::floor(p.y)));
   }
};

TEST(CellsOnLine, StaysInTheGridWhenTheMapsCellLookupDoesNotClamp)
{
   UnclampedGrid grid(4, 4);
   // The ends look up as columns -4 and 6, so the walk itself has to hold the path to columns 0 to
   // 3. The next line does the same for rows, starting from row -8.
   EXPECT_EQ(describe(toCells(grid.cellsOnLine(segment(-3.5, 1.5, 6.5, 1.5), 1))), "(0,1)(1,1)(2,1)(3,1)");
   EXPECT_EQ(describe(toCells(grid.cellsOnLine(segment(1.5, -7.5, 1.5, 0.5), 1))), "(1,0)");
}

TEST(CellsOnLine, NoGridGivesNoCells)
{
   // Unlike Grid, this sets no cols, rows or region; both walks have to come back empty rather
   // than with a clamped cell.
   SpacePixel index("empty");
   EXPECT_EQ(index.cellsOnLine(segment(0, 0, 1, 1), 1).size(), 0u);
   EXPECT_EQ(index.cellsTouchingLine(segment(0, 0, 1, 1), 1e-10).size(), 0u);
}

// Deterministic on every platform: splitmix64 and 53-bit fractions.
struct Random
{
   uint64_t state;
   uint64_t next()
   {
      uint64_t z = (state += 0x9E3779B97F4A7C15ull);
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      return z ^ (z >> 31);
   }
   // The shift keeps the top 53 bits, as many as a double holds exactly, so scaling by 2^-53 gives
   // a value from 0 up to but not including 1.
   double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
   double between(double lo, double hi) { return lo + (hi - lo) * uniform(); }
   // n must be above 0, since it is the divisor.
   int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
};

// Whether the segment comes within eps of the cell's square, in cell units
// (Liang-Barsky clipping against the widened square).
bool segmentMeetsCell(Point2f a, Point2f b, int cx, int cy, double eps)
{
   // Writes the segment as a + t * (b - a) and narrows t0 to t1 to the part inside the square's x
   // range and then its y range; an empty interval is a miss. From (0.5, 0.5) to (3.5, 1.9) with
   // eps 0, cell (1, 1) leaves t from about 0.36 to 0.5, a hit, while cell (2, 0) needs at least
   // 0.5 for x but at most 0.36 for y.
   double t0 = 0.0;
   double t1 = 1.0;
   const double d[2] = {b.x - a.x, b.y - a.y};
   const double p0[2] = {a.x, a.y};
   const double lo[2] = {cx - eps, cy - eps};
   const double hi[2] = {cx + 1 + eps, cy + 1 + eps};
   for (int axis = 0; axis < 2; axis++) {
      // With no movement on this axis there is nothing to divide by: the segment is either within
      // the range for its whole length or misses. A single point takes this branch for both axes.
      if (d[axis] == 0.0) {
         if (p0[axis] < lo[axis] || p0[axis] > hi[axis]) {
            return false;
         }
         continue;
      }
      double ta = (lo[axis] - p0[axis]) / d[axis];
      double tb = (hi[axis] - p0[axis]) / d[axis];
      // A segment running towards smaller values meets the high side first.
      if (ta > tb) {
         std::swap(ta, tb);
      }
      t0 = std::max(t0, ta);
      t1 = std::min(t1, tb);
      if (t0 > t1) {
         return false;
      }
   }
   return true;
}

TEST(CellsOnLine, RandomLinesGiveConnectedPathsOfDistinctCellsInsideTheGrid)
{
   // The seed is fixed, so rerunning the same build repeats the same lines, and the n in a failure
   // message identifies the case.
   Random random{20261221};
   int inside = 0;
   for (int n = 0; n < 12000; n++) {
      const int cols = 1 + random.below(40);
      const int rows = 1 + random.below(40);
      const Point2f origin(random.between(-100, 100), random.between(-100, 100));
      const double width = random.between(0.1, 50);
      const double height = random.between(0.1, 50);
      Grid grid(cols, rows, Rect2f(origin, Point2f(origin.x + width, origin.y + height)));
      const double cellW = width / cols;
      const double cellH = height / rows;

      auto insidePoint = [&]() {
         return Point2f(origin.x + random.uniform() * width, origin.y + random.uniform() * height);
      };
      Point2f a;
      Point2f b;
      bool endsInside = true;
      switch (n % 6) {
      case 0: // steep
         a = insidePoint();
         // The shift in x is at most 0.3 of a cell, so the line crosses at most one column edge
         // while y may span the whole grid. The clamp keeps b in the region, as endsInside
         // promises.
         b = Point2f(std::clamp(a.x + random.between(-0.3, 0.3) * cellW, origin.x, origin.x + width),
                     origin.y + random.uniform() * height);
         break;
      case 1: // shallow
         a = insidePoint();
         b = Point2f(origin.x + random.uniform() * width,
                     std::clamp(a.y + random.between(-0.3, 0.3) * cellH, origin.y, origin.y + height));
         break;
      case 2: // ends on cell edges and corners, the far edges included
         a = Point2f(origin.x + random.below(cols + 1) * cellW, origin.y + random.below(rows + 1) * cellH);
         b = Point2f(origin.x + random.below(cols + 1) * cellW,
                     random.below(2) ? origin.y + random.below(rows + 1) * cellH : insidePoint().y);
         break;
      case 3: // ends outside the region
         // Clamping can move an end off the true line, so these cases skip the geometric checks
         // below and are judged only on their end cells, bounds, repeats and connection.
         endsInside = false;
         a = Point2f(origin.x + random.between(-2, 3) * width, origin.y + random.between(-2, 3) * height);
         b = Point2f(origin.x + random.between(-2, 3) * width, origin.y + random.between(-2, 3) * height);
         break;
      case 4: // vertical, horizontal or a point
         a = insidePoint();
         b = insidePoint();
         // Gives a third each: vertical, then horizontal as half of the remaining two thirds, then
         // a single point.
         if (random.below(3) == 0) {
            b.x = a.x;
         }
         else if (random.below(2) == 0) {
            b.y = a.y;
         }
         else {
            b = a;
         }
         break;
      default:
         a = insidePoint();
         b = insidePoint();
         break;
      }
      const Line line(a, b);
      const Cells cells = toCells(grid.index.cellsOnLine(line, 1));
      // The path is ordered from left end to right end, so its first and last cells must equal the
      // lookups of those ends, whichever of a and b is on the left.
      const PixelRef first = grid.index.pointToCell(line.leftEnd(), true, 1);
      const PixelRef last = grid.index.pointToCell(line.rightEnd(), true, 1);

      ASSERT_FALSE(cells.empty()) << n;
      ASSERT_EQ(cells.front(), std::make_pair(int(first.x), int(first.y))) << n << " " << describe(cells);
      ASSERT_EQ(cells.back(), std::make_pair(int(last.x), int(last.y))) << n << " " << describe(cells);
      std::set<std::pair<int, int>> seen;
      for (size_t i = 0; i < cells.size(); i++) {
         const auto& c = cells[i];
         ASSERT_TRUE(c.first >= 0 && c.first < cols && c.second >= 0 && c.second < rows)
             << n << " " << describe(cells);
         ASSERT_TRUE(seen.insert(c).second) << n << " repeated cell in " << describe(cells);
         if (i > 0) {
            const auto& p = cells[i - 1];
            // Exactly one step in x or y is allowed: a diagonal move sums to 2 and fails, as does
            // a gap.
            ASSERT_EQ(std::abs(c.first - p.first) + std::abs(c.second - p.second), 1)
                << n << " not 4-connected: " << describe(cells);
         }
      }
      if (endsInside) {
         // The path follows the line: every cell it lists is one the line
         // passes through (up to rounding at the cell corners it grazes),
         // and the walk that lists touched cells agrees.
         inside++;
         // Converts to cell units, where a cell is a unit square as segmentMeetsCell expects: with
         // cells 0.5 wide, a point 3 from the origin becomes 6.
         const Point2f ca((a.x - origin.x) / cellW, (a.y - origin.y) / cellH);
         const Point2f cb((b.x - origin.x) / cellW, (b.y - origin.y) / cellH);
         const Cells touching = toCells(grid.index.cellsTouchingLine(line, 1e-6));
         const std::set<std::pair<int, int>> touched(touching.begin(), touching.end());
         for (const auto& c : cells) {
            ASSERT_TRUE(segmentMeetsCell(ca, cb, c.first, c.second, 1e-6))
                << n << " cell (" << c.first << "," << c.second << ") off the line in " << describe(cells);
            ASSERT_TRUE(touched.count(c) == 1)
                << n << " cell (" << c.first << "," << c.second << ") not touched: " << describe(touching);
         }
      }
   }
   // Five of the six kinds keep both ends inside, so 12000 lines give exactly 10000. This fails if
   // a change leaves too few lines reaching the geometric checks.
   EXPECT_GE(inside, 10000);
}

TEST(CellsTouchingLine, ListsTheCellsWithinTheToleranceOfTheLine)
{
   Grid grid(10, 10, Rect2f(Point2f(0, 0), Point2f(10, 10)));
   struct Case
   {
      const char* what;
      Line line;
      double tolerance;
      Cells expected;
   };
   // Where a line touches three cells of one row or column, the outer two come before the middle
   // one: row 1 of the diagonal gives (0,1), (2,1), (1,1). In the 0.25 case, column 1 has y from
   // 0.9 to 1.8, widened to 0.65 and 2.05, so rows 0, 2 and 1. Cells outside the grid are dropped,
   // not clamped, so an outside line gives nothing. The 1e300 ends lie far beyond the range of
   // int, where a direct conversion to a cell index would be undefined.
   const Case cases[] = {
       {"inside a row", segment(1.5, 3.5, 3.5, 3.6), 1e-10, {{1, 3}, {2, 3}, {3, 3}}},
       {"along a cell edge", segment(1.5, 3, 3.5, 3), 1e-10, {{1, 2}, {1, 3}, {2, 2}, {2, 3}, {3, 2}, {3, 3}}},
       {"steep through corners takes the middle cell",
        segment(0, 0, 3, 3),
        1e-10,
        {{1, 0}, {0, 0}, {0, 1}, {2, 1}, {1, 1}, {1, 2}, {3, 2}, {2, 2}, {2, 3}, {3, 3}}},
       {"shallow spanning three rows of a column takes the middle cell",
        segment(0, 0, 3, 2.7),
        0.25,
        {{0, 1}, {0, 0}, {1, 0}, {1, 2}, {1, 1}, {2, 1}, {2, 2}, {3, 2}}},
       {"a point on a corner", segment(2, 2, 2, 2), 1e-10, {{1, 1}, {2, 1}, {1, 2}, {2, 2}}},
       {"a point inside a cell", segment(2.5, 7.5, 2.5, 7.5), 1e-10, {{2, 7}}},
       {"outside the grid", segment(-5, -5, -1, -3), 1e-10, {}},
       {"partly outside", segment(-3, 0.5, 1.5, 0.5), 1e-10, {{0, 0}, {1, 0}}},
       {"far outside and steep", segment(1e300, -1e300, 2e300, 1e300), 1e-10, {}},
   };
   for (const Case& c : cases) {
      EXPECT_EQ(describe(toCells(grid.index.cellsTouchingLine(c.line, c.tolerance))), describe(c.expected))
          << c.what;
   }
}

TEST(CellsOnLineFast, StepsAlongTheLongerAxisBetweenCellCentres)
{
   struct Case
   {
      const char* what;
      PixelRef from;
      PixelRef to;
      Cells expected;
   };
   // Order follows from and to, so the backwards case counts down from column 3. Each step rounds
   // to the nearest cell centre: towards (3,1), y is 0.33 at x = 1 and 0.67 at x = 2, giving rows
   // 0 and 1. Towards (2,1), y is exactly 0.5 at x = 1, so both (1,1) and (1,0) are listed. Pure
   // diagonals stay diagonal, so this path need not be 4-connected as cellsOnLine's is.
   const Case cases[] = {
       {"same cell", PixelRef(4, 4), PixelRef(4, 4), {{4, 4}}},
       {"horizontal backwards", PixelRef(3, 0), PixelRef(0, 0), {{3, 0}, {2, 0}, {1, 0}, {0, 0}}},
       {"vertical", PixelRef(1, 1), PixelRef(1, 3), {{1, 1}, {1, 2}, {1, 3}}},
       {"through a corner lists both cells", PixelRef(0, 0), PixelRef(2, 1), {{0, 0}, {1, 1}, {1, 0}, {2, 1}}},
       {"steep through a corner", PixelRef(0, 0), PixelRef(1, 2), {{0, 0}, {1, 1}, {0, 1}, {1, 2}}},
       {"shallow", PixelRef(0, 0), PixelRef(3, 1), {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
       {"diagonal lists every cell", PixelRef(0, 0), PixelRef(3, 3), {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
       {"falling diagonal", PixelRef(2, 5), PixelRef(4, 3), {{2, 5}, {3, 4}, {4, 3}}},
   };
   for (const Case& c : cases) {
      EXPECT_EQ(describe(toCells(PixelBase::cellsOnLineFast(c.from, c.to))), describe(c.expected)) << c.what;
   }
}

} // namespace
