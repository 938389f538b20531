#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>

#include "foundation/geometry.h"
#include "foundation/pixelref.h"
#include "foundation/pmemvec.h"
#include "foundation/prefvec.h"
#include "foundation/pstring.h"
#include "maps/pixelbase.h"

// A stored line of the line index with the number of the last query that
// examined it, so that a line listed in many cells is tested once a query.
class LineTest
{
public:
   Line line;
   uint32_t test = 0xffffffff;

   LineTest() = default;
   LineTest(const Line& line_, uint32_t test_) : line(line_), test(test_) {}
};

// A named layer of lines, each kept under a reference number, over a grid
// whose cells list the reference numbers of the lines passing through them.
// It answers whether a line crosses a stored line, trims a line at the
// first stored line that blocks it, and hands out the lines of a view
// region one at a time for drawing. Queries write test numbers and the
// drawing iteration writes marks, so even read-only use is single-threaded.
class SpacePixel : public PixelBase
{
public:
   // One column of cells: rows line lists.
   using CellColumn = std::unique_ptr<pvector<int>[]>;

   // Set by addLine, cleared when setDrawingRegion remakes the marks.
   bool linesChanged = false;
   uint32_t colour = 0xff000000;
   pstring name;
   bool shown = true;
   // cells[x][y]: the reference numbers of the lines through cell (x, y),
   // normally ascending. Null until a grid is made.
   std::unique_ptr<CellColumn[]> cells;
   // The reference number last given to a line; -1 when none was.
   int referenceCounter = -1;
   pqvector<keyvaluepair<int, LineTest>> lines;
   // One entry per position of lines; 1 while the line is still to be drawn.
   pvector<int> drawingMarks;
   int drawingCursor = -1;
   uint32_t queryCounter = 0;

   explicit SpacePixel(const pstring& name);
   SpacePixel(const SpacePixel&) = delete;
   SpacePixel& operator=(const SpacePixel&) = delete;

   // Relative position in the region, truncated toward zero; the scale is
   // not used. Without constrain the cell may lie outside the grid.
   PixelRef pointToCell(const Point2f& point, bool constrain, int scale) const override;
   virtual ~SpacePixel();

   virtual void setDrawingRegion(const Rect2f& view);
   // The next line of the drawing region; false at the end (atEnd set) or
   // when lines were added since the region was set (atEnd untouched).
   virtual bool advanceDrawingCursor(bool& atEnd);
   virtual const Line& currentDrawingLine();

   // The record of older ".graph" files' line layers. A damaged record
   // throws pexception 2 (1 when the grid cannot be allocated) and leaves
   // the index as it was.
   virtual bool read(std::istream& stream, int version);
   // Always the version-100 layout.
   virtual bool write(std::ostream& stream);

   pstring getName() const { return name; }

   // Empties the index and sizes a grid of about lineCount x density cells
   // over the rectangle from min to max.
   void initGrid(int lineCount, const Point2f& min, const Point2f& max, double density);
   // Stores the line under the next reference number and lists that number
   // in every cell the line passes through.
   void addLine(const Line& line);
   // Drops the numbers of lines no longer stored from every cell, then sorts
   // each cell's list.
   void sortCellLines();
   // Whether a stored line crosses the line (sharing an end point does not
   // count). Each stored line is tested once, whatever the cells it spans.
   bool intersects(const Line& line, double tolerance);
   // Trims the line in place at the first stored line that blocks it, seen
   // from the end it keeps: keepEnd 1 keeps the start, 0 the end. Walls that
   // meet on the line form a corner: one on each side of the line blocks,
   // both on one side lets the line pass.
   void splitLine(Line& line, short keepEnd);

   // The largest grid side that a 16-bit cell reference can address.
   static constexpr int maxGridSide = 32767;

private:
   static std::unique_ptr<CellColumn[]> makeEmptyCells(int cols, int rows);
   void enterLine(int ref, const Line& line);
};
