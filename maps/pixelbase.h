#pragma once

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

protected:
   PixelBase() = default;
   PixelBase(const PixelBase&) = default;
   PixelBase& operator=(const PixelBase&) = default;
   // Gridded maps are never deleted through this base.
   ~PixelBase() = default;

   bool hasGrid() const { return rows > 0 && cols > 0; }
};
