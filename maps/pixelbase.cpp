#include "maps/pixelbase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// A cell number truncated toward zero. The value is clamped in floating
// point first, far beyond any grid (cells are 16-bit), so that a line far
// outside the region, or a non-number, never overflows the conversion while
// every comparison with a cell inside the grid keeps its outcome.
int truncatedCellNumber(double v)
{
   if (std::isnan(v)) {
      return 0;
   }
   v = std::clamp(v, -65536.0, 65536.0);
   return static_cast<int>(v);
}

// The first and last whole cell numbers of first..last that lie in 0..count-1;
// empty (lo > hi) when none does.
void clampedRange(double first, double last, int count, int& lo, int& hi)
{
   lo = first <= 0.0 ? 0 : (first >= count ? count : static_cast<int>(first));
   hi = last >= count - 1 ? count - 1 : (last < 0.0 ? -1 : static_cast<int>(last));
}

} // namespace

pvector<PixelRef> PixelBase::cellsOnLine(Line line, int scale) const
{
   pvector<PixelRef> cells;
   if (!hasGrid() || scale < 1) {
      return cells;
   }
   PixelRef a = pointToCell(line.leftEnd(), true, scale);
   PixelRef b = pointToCell(line.rightEnd(), true, scale);
   line.normalise(region);

   const double C = static_cast<double>(cols) * scale;
   const double R = static_cast<double>(rows) * scale;

   // The end cells are kept inside the grid whatever a map's own cell
   // lookup gives, so that no step below can leave it.
   const int lastX = static_cast<int>(std::min<int64_t>(int64_t(cols) * scale - 1, 32767));
   const int lastY = static_cast<int>(std::min<int64_t>(int64_t(rows) * scale - 1, 32767));
   int ax = std::clamp<int>(a.x, 0, lastX);
   int ay = std::clamp<int>(a.y, 0, lastY);
   int bx = std::clamp<int>(b.x, 0, lastX);
   int by = std::clamp<int>(b.y, 0, lastY);

   // The walk always moves to larger x and larger y: a falling line walks
   // its rows negated and is output with the sign put back.
   int dir = 1;
   if (ay > by) {
      dir = -1;
      ay = -ay;
      by = -by;
   }
   auto emit = [&]() { cells.push_back(PixelRef(static_cast<short>(ax), static_cast<short>(dir * ay))); };

   emit();
   if (ax == bx || ay == by) {
      // Every step below is guarded by the end cell, so the path stays in the
      // rectangle of the two (constrained) end cells, inside the grid.
      while (ay < by) {
         ay++;
         emit();
      }
      while (ax < bx) {
         ax++;
         emit();
      }
      return cells;
   }

   const Point2f left = line.leftEnd();
   const double x0 = left.x;
   const double y0 = left.y;
   const double w = line.width();
   const double h = line.height();
   const double m = dir * h / w;
   const double k = w / h;

   while (ax < bx || ay < by) {
      // The row (in walking terms) where the line crosses the right edge of
      // the current column, and the column where it leaves the current row.
      int ry = dir * truncatedCellNumber(R * (y0 + m * ((ax + 1) / C - x0)));
      int row = dir * ay;
      double farEdge = dir > 0 ? (row + 1) / R : row / R;
      int cx = truncatedCellNumber(C * (x0 + dir * k * (farEdge - y0)));
      if (ay < ry) {
         while (ay < by && ay < ry) {
            ay++;
            emit();
         }
         if (ax < bx) {
            ax++;
            emit();
         }
      }
      else if (ax < cx) {
         while (ax < bx && ax < cx) {
            ax++;
            emit();
         }
         if (ay < by) {
            ay++;
            emit();
         }
      }
      else {
         if (ax < bx) {
            ax++;
            emit();
         }
         if (ay < by) {
            ay++;
            emit();
         }
      }
   }
   return cells;
}

void PixelBase::cellsOnLine(pvector<PixelRef>& out, const Line& line, int scale) const
{
   out = cellsOnLine(line, scale);
}

pvector<PixelRef> PixelBase::cellsTouchingLine(Line line, double tolerance) const
{
   pvector<PixelRef> cells;
   if (!hasGrid()) {
      return cells;
   }
   line.normalise(region);
   line.min.x *= cols;
   line.max.x *= cols;
   line.min.y *= rows;
   line.max.y *= rows;
   if (!std::isfinite(line.min.x) || !std::isfinite(line.max.x) || !std::isfinite(line.min.y) ||
       !std::isfinite(line.max.y) || !std::isfinite(tolerance)) {
      return cells;
   }

   auto emit = [&](double x, double y) {
      if (x >= 0.0 && x < cols && y >= 0.0 && y < rows) {
         cells.push_back(PixelRef(static_cast<short>(x), static_cast<short>(y)));
      }
   };

   const double w = line.width();
   const double h = line.height();
   int lo = 0;
   int hi = 0;

   if (w == 0.0 && h == 0.0) {
      // A point has no direction to walk along: list every cell within the
      // tolerance of it, row by row.
      int xlo = 0;
      int xhi = 0;
      clampedRange(std::floor(line.min.x - tolerance), std::floor(line.min.x + tolerance), cols, xlo, xhi);
      clampedRange(std::floor(line.min.y - tolerance), std::floor(line.min.y + tolerance), rows, lo, hi);
      for (int j = lo; j <= hi; j++) {
         for (int i = xlo; i <= xhi; i++) {
            emit(i, j);
         }
      }
      return cells;
   }

   const double sign = line.rises ? 1.0 : -1.0;
   const double leftY = line.rises ? line.min.y : line.max.y;

   if (w > h) {
      const double s = sign * h / w;
      const double c = leftY - s * line.min.x;
      const double first = std::floor(line.min.x - tolerance);
      const double last = std::floor(line.max.x + tolerance);
      clampedRange(first, last, cols, lo, hi);
      for (int i = lo; i <= hi; i++) {
         double from = i == first ? line.min.x : i;
         double to = i == last ? line.max.x : i + 1.0;
         double y1 = std::floor(s * from + c - sign * tolerance);
         double y2 = std::floor(s * to + c + sign * tolerance);
         emit(i, y1);
         if (y2 != y1) {
            emit(i, y2);
            // A line steep enough, or a tolerance wide enough, spans three
            // rows in one column: the line passes through the middle one.
            if (std::fabs(y2 - y1) == 2.0) {
               emit(i, std::trunc((y1 + y2) / 2.0));
            }
         }
      }
   }
   else {
      const double s = sign * w / h;
      const double c = line.min.x - s * leftY;
      const double first = std::floor(line.min.y - tolerance);
      const double last = std::floor(line.max.y + tolerance);
      clampedRange(first, last, rows, lo, hi);
      for (int i = lo; i <= hi; i++) {
         double from = i == first ? line.min.y : i;
         double to = i == last ? line.max.y : i + 1.0;
         double x1 = std::floor(s * from + c - sign * tolerance);
         double x2 = std::floor(s * to + c + sign * tolerance);
         emit(x1, i);
         if (x2 != x1) {
            emit(x2, i);
            if (std::fabs(x2 - x1) == 2.0) {
               emit(std::trunc((x1 + x2) / 2.0), i);
            }
         }
      }
   }
   return cells;
}

pvector<PixelRef> PixelBase::cellsOnLineFast(PixelRef from, PixelRef to)
{
   pvector<PixelRef> cells;
   forEachCellOnLineFast(from, to, [&cells](const PixelRef& p) { cells.push_back(p); });
   return cells;
}
