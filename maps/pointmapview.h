#pragma once

#include "foundation/geometry.h"
#include "foundation/pmemvec.h"
#include "maps/attributetable.h"

// What the shape maps read of a point map, and never change: the MapInfo
// export of its cells and the outline of a cell selection. The point map
// lives in a library built on this one, so it hands itself over through
// this view.
class PointMapView
{
public:
   // State bit of a cell that is in the selection.
   enum { SELECTED_CELL = 0x10 };

   virtual ~PointMapView() = default;

   // Numbers of cell rows and columns, and the extent of the grid.
   virtual int getRows() const = 0;
   virtual int getCols() const = 0;
   virtual Rect2f getRegion() const = 0;
   // Distance between the centres of neighbouring cells.
   virtual double getSpacing() const = 0;
   // Centre of cell (0, 0): cell (x, y) is centred at
   // offset + (x * spacing, y * spacing).
   virtual Point2f getOffset() const = 0;
   // The state flags of cell (x, y); only called for cells inside the grid.
   virtual int getCellState(int x, int y) const = 0;
   // The keys (x << 16) | y of the selected cells, in selection order.
   virtual const pvector<int>& getSelectionKeys() const = 0;
   // One row per filled cell, keyed by the cell's 32-bit PixelRef.
   virtual const AttributeTable& getAttributeTable() const = 0;
};
