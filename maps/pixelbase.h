#pragma once

#include <cmath>
#include <cstdlib>

#include "foundation/geometry.h"
#include "foundation/pixelref.h"
#include "foundation/pmemvec.h"

// The base of every gridded map: a region divided into cols x rows cells,
// and the walks that list the cells a line passes through. Cell (x, y) is
// column x (0..cols-1) and row y (0..rows-1). A map without a grid (rows or
// cols 0) answers every walk with an empty list.
class PixelBase
{
public:
   int rows = 0;
   int cols = 0;
   Rect2f region;

   // The cell of a point; with constrain the cell is clamped into the grid,
   // without it the cell may lie outside.
   virtual PixelRef pointToCell(const Point2f& point, bool constrain, int scale) const = 0;

   // The cells the line passes through, each once, from the cell of its left
   // end to the cell of its right end: a 4-connected path that never leaves
   // the grid, whatever the line's ends. O(cells on the path).
   pvector<PixelRef> cellsOnLine(Line line, int scale) const;
   // The same walk into a caller's vector, replacing what it held.
   void cellsOnLine(pvector<PixelRef>& out, const Line& line, int scale) const;

   // The cells inside the grid that the line passes through or comes within
   // the tolerance of (in cell units). O(cells along the longer axis).
   pvector<PixelRef> cellsTouchingLine(Line line, double tolerance) const;

   // The cells on the straight line between the centres of two cells, one
   // per step along the longer axis; both cells of a step are listed where
   // the line passes within 1e-9 of a cell corner, and a diagonal lists every
   // cell along it. Uses nothing of the grid. O(steps).
   static pvector<PixelRef> cellsOnLineFast(PixelRef from, PixelRef to);
   // The same cells handed to f(cell) in order, without a list.
   template <class F>
   static void forEachCellOnLineFast(PixelRef from, PixelRef to, F&& f);

protected:
   PixelBase() = default;
   PixelBase(const PixelBase&) = default;
   PixelBase& operator=(const PixelBase&) = default;
   // Gridded maps are never deleted through this base.
   ~PixelBase() = default;

   bool hasGrid() const { return rows > 0 && cols > 0; }
};

template <class F>
void PixelBase::forEachCellOnLineFast(PixelRef from, PixelRef to, F&& f)
{
   const int dx = to.x - from.x;
   const int dy = to.y - from.y;
   // A diagonal steps both axes at once; x is taken as its major axis, and
   // its positions, all at cell centres, list every cell along it.
   const bool majorX = std::abs(dx) >= std::abs(dy);
   const int n = majorX ? std::abs(dx) : std::abs(dy);
   const double stepX = n == 0 ? 0.0 : static_cast<double>(dx) / n;
   const double stepY = n == 0 ? 0.0 : static_cast<double>(dy) / n;

   auto nearWhole = [](double v) { return std::fabs(v - std::round(v)) < 1e-9; };
   auto visitCell = [&](double x, double y) {
      f(PixelRef(static_cast<short>(std::floor(x)), static_cast<short>(std::floor(y))));
   };

   double x = from.x + 0.5;
   double y = from.y + 0.5;
   for (int i = 0; i <= n; i++) {
      if (majorX && nearWhole(y)) {
         visitCell(x, y + 0.5);
         visitCell(x, y - 0.5);
      }
      else if (!majorX && nearWhole(x)) {
         visitCell(x + 0.5, y);
         visitCell(x - 0.5, y);
      }
      else {
         visitCell(x, y);
      }
      x += stepX;
      y += stepY;
   }
}
