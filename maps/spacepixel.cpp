/*
 * Lines are kept in a key-sorted vector, and a grid of cells lists, for each cell, the keys of the
 * lines that cross it. Adding a line and reading a record both go through enterLine, which fills
 * the cells; intersects and splitLine walk the cells under a query line and look the keys up
 * again. Both raise queryCounter first and stamp it on the lines they have examined. Drawing runs
 * in a fixed order: setDrawingRegion marks positions in the line vector, advanceDrawingCursor
 * finds the next mark and currentDrawingLine clears it and returns the line. A grid must exist
 * before queries can find anything.
 */
#include "maps/spacepixel.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iostream>
#include <new>
#include <vector>

#include "foundation/binaryio.h"
#include "foundation/pexception.h"

namespace {

using LineEntry = keyvaluepair<int, LineTest>;

// Record layouts by version: below 80 there is no name and the lines are fractions of the region,
// from 80 a name and a shown flag come first, from 91 a colour follows, and from 100 each line
// carries its key.
constexpr int firstVersionWithName = 80;
constexpr int firstVersionWithColour = 91;
constexpr int firstVersionWithKeys = 100;

// A keyed record is the 40 bytes of a line plus 12 more: a 4-byte key before it, then a 4-byte
// test number and 4 bytes of padding.
constexpr uint64_t lineRecordBytes = 40;
constexpr uint64_t keyedLineRecordBytes = 52;

// The grid of a stored index was sized to about its line count times a
// small density. A grid far larger than its lines could ever have asked for
// is a damaged record, and would otherwise allocate gigabytes for a few
// bytes of file.
constexpr uint64_t cellsAlwaysAllowed = uint64_t(1) << 20;
// With 16 cells a line, this limit overtakes the fixed 1048576 cells only once a record holds more
// than 65535 lines, since 16 * 65536 is 1048576.
constexpr uint64_t cellsAllowedPerLine = 16;

const char* const unknownName = "<unknown>";

// One coordinate of a cell, truncated toward zero to 16 bits. The value is
// clamped in floating point before the conversion, so a point far outside
// the region (or a non-number) cannot overflow it.
short cellCoordinate(double v, int count, bool constrain)
{
   // A NaN would pass through the clamp unchanged, and converting it to short is undefined, so it
   // becomes 0 first.
   if (std::isnan(v)) {
      v = 0.0;
   }
   v = std::trunc(std::clamp(v, -32768.0, 32767.0));
   if (constrain) {
      // The upper bound is applied before the lower one, so a count of 0 gives -1 here and then 0,
      // not a negative index.
      if (v >= count) {
         v = count - 1;
      }
      if (v < 0.0) {
         v = 0.0;
      }
   }
   return static_cast<short>(v);
}

// A grid side from its ideal size: at least 1 (an empty or flat region, no
// lines), at most what a cell reference can address.
int gridSide(double v)
{
   // The negated comparison also catches NaN, which a region with no width and no height produces
   // (0 / 0). A region flat in one direction gives an infinite ratio, which the second test turns
   // into 1.
   if (!(v >= 1.0) || v > static_cast<double>(INT_MAX)) {
      return 1;
   }
   if (v > SpacePixel::maxGridSide) {
      return SpacePixel::maxGridSide;
   }
   return static_cast<int>(v);
}

bool sharesEndPoint(const Line& a, const Line& b)
{
   // The comparison is exact, without a tolerance, so ends that differ by a rounding error count
   // as separate points.
   return a.start() == b.start() || a.start() == b.end() || a.end() == b.start() || a.end() == b.end();
}

// The end point that two lines share, when they share one.
bool sharedEnd(const Line& s, const Line& w, Point2f& shared)
{
   for (const Point2f& p : {s.start(), s.end()}) {
      if (p == w.start() || p == w.end()) {
         shared = p;
         return true;
      }
   }
   return false;
}

// The direction of the line pointing away from one of its ends.
Point2f directionAwayFrom(const Line& line, const Point2f& from)
{
   // Expects from to be exactly one of the two ends; any other point is treated as if it were the
   // end.
   return line.start() == from ? line.end() - line.start() : line.start() - line.end();
}

LineEntry readKeyedLine(std::istream& stream)
{
   LineEntry entry;
   entry.key = binaryio::read<int32_t>(stream);
   entry.value.line.read(stream);
   entry.value.test = binaryio::read<uint32_t>(stream);
   binaryio::skip(stream, 4);
   return entry;
}

void writeKeyedLine(std::ostream& stream, const LineEntry& entry)
{
   binaryio::write<int32_t>(stream, entry.key);
   entry.value.line.write(stream);
   binaryio::write<uint32_t>(stream, entry.value.test);
   binaryio::writeZeros(stream, 4);
}

// Lines of the oldest records are stored as fractions of the region.
void scaleToRegion(Line& line, const Rect2f& region)
{
   // A stored x of 0.25 in a region that starts at 10 and is 200 wide becomes 10 + 0.25 * 200 =
   // 60.
   const double w = region.width();
   const double h = region.height();
   line.min.x = region.min.x + line.min.x * w;
   line.max.x = region.min.x + line.max.x * w;
   line.min.y = region.min.y + line.min.y * h;
   line.max.y = region.min.y + line.max.y * h;
}

} // namespace

SpacePixel::SpacePixel(const pstring& name_) : name(name_) {}

SpacePixel::~SpacePixel() = default;

PixelRef SpacePixel::pointToCell(const Point2f& point, bool constrain, int) const
{
   const double w = region.width();
   const double h = region.height();
   // A flat region has no relative position in that direction, so every point falls in column or
   // row 0 and no division by zero occurs.
   const double fx = w == 0.0 ? 0.0 : (point.x - region.min.x) / w;
   const double fy = h == 0.0 ? 0.0 : (point.y - region.min.y) / h;
   // The 1e-9 keeps the far edge inside the grid: with 10 columns, a point on the right edge has
   // fx 1 and gives 9.999999999, which truncates to column 9 instead of 10.
   return PixelRef(cellCoordinate((cols - 1e-9) * fx, cols, constrain),
                   cellCoordinate((rows - 1e-9) * fy, rows, constrain));
}

std::unique_ptr<SpacePixel::CellColumn[]> SpacePixel::makeEmptyCells(int cols, int rows)
{
   // If one column fails to allocate, the columns already made are freed with grid, and the caller
   // gets a pexception carrying the byte size of the cells for the whole grid.
   try {
      auto grid = std::make_unique<CellColumn[]>(static_cast<size_t>(cols));
      for (int x = 0; x < cols; x++) {
         grid[x] = std::make_unique<pvector<int>[]>(static_cast<size_t>(rows));
      }
      return grid;
   }
   catch (const std::bad_alloc&) {
      throw pexception(pexception::MEMORY_ALLOCATION,
                       static_cast<uint64_t>(cols) * static_cast<uint64_t>(rows) * sizeof(pvector<int>));
   }
}

void SpacePixel::initGrid(int lineCount, const Point2f& min, const Point2f& max, double density)
{
   // The old contents go first and the sides stay 0 until the new grid exists, so a failed
   // allocation leaves an empty index without a grid, not one whose sides disagree with its cells.
   cells.reset();
   rows = 0;
   cols = 0;
   drawingMarks.clear_and_free();
   lines.clear_and_free();
   referenceCounter = -1;
   queryCounter = 0;
   region = Rect2f(min, max);

   // The row count follows the width-to-height ratio and the column count
   // the height-to-width ratio.
   const double w = region.width();
   const double h = region.height();
   // The two sides multiply to about lineCount * density. For 100 lines, density 1 and a region 4
   // times as wide as high, this gives sqrt(400) = 20 rows and sqrt(25) = 5 columns, 100 cells in
   // all.
   const int newRows = gridSide(std::sqrt(lineCount * (w / h) * density));
   const int newCols = gridSide(std::sqrt(lineCount * (h / w) * density));
   cells = makeEmptyCells(newCols, newRows);
   rows = newRows;
   cols = newCols;
}

void SpacePixel::enterLine(int ref, const Line& line)
{
   if (!cells) {
      return;
   }
   // The cells are indexed without a bounds check, so this relies on cellsOnLine giving only cells
   // inside the grid.
   pvector<PixelRef> walk = cellsOnLine(line, 1);
   for (size_t i = 0; i < walk.size(); i++) {
      cells[walk[i].x][walk[i].y].push_back(ref);
   }
}

void SpacePixel::addLine(const Line& line)
{
   // Incrementing INT_MAX would overflow, so the line is refused before anything is changed.
   if (referenceCounter == INT_MAX) {
      throw pexception(pexception::COUNT_TOO_LARGE, static_cast<uint64_t>(referenceCounter) + 1);
   }
   // Numbers only go up, from 0 for the first line, so each new key belongs at the end of lines
   // and push_back keeps the cell lists ascending.
   referenceCounter++;
   LineEntry entry;
   entry.key = referenceCounter;
   // Test number 0 means not yet examined: after initGrid the counter is 0 and each query raises
   // it before comparing, so the first query is number 1.
   entry.value = LineTest(line, 0);
   lines.insert_sorted(entry, 0);
   // Marks are kept by position in lines, so a drawing pass under way is stopped until
   // setDrawingRegion makes marks for the new set.
   linesChanged = true;
   enterLine(referenceCounter, line);
}

void SpacePixel::sortCellLines()
{
   if (!cells) {
      return;
   }
   for (int x = 0; x < cols; x++) {
      for (int y = 0; y < rows; y++) {
         pvector<int>& list = cells[x][y];
         // Going backwards, a removal shifts only entries that have already been checked, so none
         // is skipped.
         for (size_t i = list.size(); i-- > 0;) {
            if (lines.find_index(list[i]) == -1) {
               list.remove_at(i);
            }
         }
         if (list.size() > 1) {
            // The upper bound passed to sort is the index of the last element, not one past it.
            list.sort(0, static_cast<int64_t>(list.size()) - 1);
         }
      }
   }
}

bool SpacePixel::intersects(const Line& line, double tolerance)
{
   queryCounter++;
   if (!cells) {
      return false;
   }
   pvector<PixelRef> walk = cellsOnLine(line, 1);
   for (size_t c = 0; c < walk.size(); c++) {
      pvector<int>& list = cells[walk[c].x][walk[c].y];
      for (size_t i = 0; i < list.size(); i++) {
         int64_t position = lines.find_index(list[i]);
         // A cell may still list a number whose line is gone; it is passed over here until
         // sortCellLines drops it.
         if (position == -1) {
            continue;
         }
         LineTest& stored = lines[static_cast<size_t>(position)].value;
         if (stored.test == queryCounter) {
            continue;
         }
         if (rectsOverlap(stored.line, line, 0.0) && stored.line.intersects(line, tolerance) &&
             !sharesEndPoint(stored.line, line)) {
            // The line found is not stamped, which does no harm because the next query uses a new
            // number.
            return true;
         }
         stored.test = queryCounter;
      }
   }
   return false;
}

void SpacePixel::splitLine(Line& line, short keepEnd)
{
   queryCounter++;
   const double length = line.length();
   // A point has nothing to trim and no direction to trim along.
   if (!cells || !(length > 0.0)) {
      return;
   }
   // Cross products below grow with both lengths, so the tolerance does too: a line of length 2
   // and a wall of length 3 give 6e-9. It thus bounds the sine of the angle between them at about
   // 1e-9, whatever the drawing's scale.
   const double t = length * 1e-9;
   // The line is stored by left and right ends, with forward telling whether the start is the left
   // one. Keeping the start of a forward line, or the end of a backward one, therefore both mean
   // working from the left.
   const bool fromLeft = keepEnd == line.forward;
   const Point2f origin = fromLeft ? line.leftEnd() : line.rightEnd();
   const Point2f farEnd = fromLeft ? line.rightEnd() : line.leftEnd();
   const Point2f toFar = farEnd - origin;
   // Cuts are compared by their coordinate along the line's longer extent, so a vertical line uses
   // y, where its points really differ.
   const int axis = line.width() < line.height() ? 1 : 0;
   // On the y axis, a line that falls to the right has its left end above the other, so the cut
   // nearest to the origin may be the largest coordinate and not the smallest.
   const bool originBelow = origin.coordinate(axis) < farEnd.coordinate(axis);

   pvector<double> cuts;
   pvector<Line> touching;
   auto addCut = [&](const Line& wall) { cuts.insert_sorted(intersectionCoordinate(line, wall, axis, 0.0), 0); };

   pvector<PixelRef> walk = cellsOnLine(line, 1);
   for (size_t n = 0; n < walk.size(); n++) {
      // The walk is taken from the kept end outwards, reversed when that end is the right one, so
      // that near walls are met before far ones and the search can stop early.
      const PixelRef cell = walk[fromLeft ? n : walk.size() - 1 - n];
      pvector<int>& list = cells[cell.x][cell.y];
      for (size_t i = 0; i < list.size(); i++) {
         LineTest& stored = lines.find(list[i]);
         if (stored.test == queryCounter) {
            continue;
         }
         const Line& wall = stored.line;
         const double tol = wall.length() * t;
         if (rectsOverlap(wall, line, tol)) {
            const int type = wall.intersectionType(line, tol);
            if (type == 2) {
               addCut(wall);
            }
            else if (type == 1 && origin != wall.start() && origin != wall.end()) {
               // A wall that only touches the line blocks it only where it
               // meets another touching wall on the other side of the line.
               for (size_t j = 0; j < touching.size(); j++) {
                  const Line& other = touching[j];
                  Point2f shared;
                  if (!sharedEnd(wall, other, shared)) {
                     continue;
                  }
                  // The sign tells on which side of the line each wall leaves the shared corner.
                  // For a line going right, one wall going up and one going down give opposite
                  // signs and block, while two going up give equal signs and let it pass.
                  const double a = cross(toFar, directionAwayFrom(wall, shared));
                  const double b = cross(toFar, directionAwayFrom(other, shared));
                  const bool sameSide = (a < 0.0) == (b < 0.0);
                  if (sameSide && std::fabs(a) >= tol && std::fabs(b) >= tol) {
                     continue;
                  }
                  // A cross product within the tolerance means the wall runs along the line and
                  // has no single crossing point, so the cut is computed from whichever of the two
                  // walls does not.
                  if (std::fabs(a) > tol) {
                     addCut(wall);
                  }
                  else if (std::fabs(b) > tol) {
                     addCut(other);
                  }
                  else {
                     std::cerr << "couldn't chop at boundary" << std::endl;
                  }
               }
               // Remembered only after the comparison, so a wall is never paired with itself and
               // each pair is examined once, when its second wall turns up.
               touching.push_back(wall);
            }
         }
         stored.test = queryCounter;
      }
      if (cuts.size() > 0) {
         const double nearest = originBelow ? cuts.head() : cuts.tail();
         // A wall listed in this cell may cross the line in a later one, where a wall not yet
         // examined could be nearer. The search therefore ends only when the nearest cut lies in
         // the cell just examined.
         if (pointToCell(line.pointAtCoordinate(nearest, axis), true, 1) == cell) {
            break;
         }
      }
   }

   if (cuts.size() == 0) {
      return;
   }
   const Point2f cut = line.pointAtCoordinate(originBelow ? cuts.head() : cuts.tail(), axis);
   if (fromLeft) {
      // Only the end away from the origin moves. On a rising line the right end holds max.y, on a
      // falling one min.y, hence the choice of which y to write.
      line.max.x = cut.x;
      (line.rises ? line.max.y : line.min.y) = cut.y;
   }
   else {
      line.min.x = cut.x;
      (line.rises ? line.min.y : line.max.y) = cut.y;
   }
}

void SpacePixel::setDrawingRegion(const Rect2f& view)
{
   if (linesChanged || drawingMarks.capacity() == 0 || drawingMarks.size() != lines.size()) {
      drawingMarks.fill(0, lines.size());
      linesChanged = false;
   }
   else {
      // Lines left over from an unfinished pass over another region are not
      // drawn again.
      for (size_t i = 0; i < drawingMarks.size(); i++) {
         drawingMarks[i] = 0;
      }
   }
   drawingCursor = -1;
   if (!cells) {
      return;
   }
   const PixelRef a = pointToCell(view.min, true, 1);
   const PixelRef b = pointToCell(view.max, true, 1);
   // Whole cells are marked, so lines just outside the view that share a cell with it are drawn
   // too. A line found in several cells still has one mark and comes out once.
   for (int x = a.x; x <= b.x; x++) {
      for (int y = a.y; y <= b.y; y++) {
         const pvector<int>& list = cells[x][y];
         for (size_t i = 0; i < list.size(); i++) {
            int64_t position = lines.find_index(list[i]);
            if (position != -1) {
               drawingMarks[static_cast<size_t>(position)] = 1;
            }
         }
      }
   }
}

bool SpacePixel::advanceDrawingCursor(bool& atEnd)
{
   if (linesChanged) {
      return false;
   }
   // After read or initGrid the marks are empty while lines may not be; taking the smaller size
   // then ends the pass at once instead of reading past the marks.
   const int64_t count = static_cast<int64_t>(std::min(drawingMarks.size(), lines.size()));
   for (int64_t next = static_cast<int64_t>(drawingCursor) + 1; next < count; next++) {
      if (drawingMarks[static_cast<size_t>(next)] != 0) {
         drawingCursor = static_cast<int>(next);
         return true;
      }
   }
   // Parked past the last line, the cursor makes further calls report the end again until a new
   // region is set.
   drawingCursor = static_cast<int>(lines.size());
   atEnd = true;
   return false;
}

const Line& SpacePixel::currentDrawingLine()
{
   static const Line noLine;
   if (drawingCursor < 0 || static_cast<size_t>(drawingCursor) >= lines.size() ||
       static_cast<size_t>(drawingCursor) >= drawingMarks.size()) {
      return noLine;
   }
   // Reading the line is what uses up its mark; advanceDrawingCursor only moves on. The returned
   // reference is to the stored line itself, not to a copy.
   drawingMarks[static_cast<size_t>(drawingCursor)] = 0;
   return lines[static_cast<size_t>(drawingCursor)].value.line;
}

bool SpacePixel::read(std::istream& stream, int version)
{
   // Everything is read and checked before the index changes, so a damaged
   // record leaves it as it was.
   pstring newName = unknownName;
   bool newShown = shown;
   uint32_t newColour = colour;
   if (version >= firstVersionWithName) {
      newName.read(stream);
      newShown = binaryio::read<uint8_t>(stream) != 0;
      if (newName.empty()) {
         newName = unknownName;
      }
   }
   if (version >= firstVersionWithColour) {
      newColour = static_cast<uint32_t>(binaryio::read<int32_t>(stream));
   }
   Rect2f newRegion;
   newRegion.read(stream);
   const int32_t newRows = binaryio::read<int32_t>(stream);
   const int32_t newCols = binaryio::read<int32_t>(stream);
   // Sides outside 1 to 32767 are refused before they can be used for allocation or cell numbers.
   if (newRows < 1 || newRows > maxGridSide || newCols < 1 || newCols > maxGridSide) {
      throw pexception(pexception::STREAM_READ);
   }

   std::vector<LineEntry> entries;
   int newCounter = -1;
   if (version >= firstVersionWithKeys) {
      newCounter = binaryio::read<int32_t>(stream);
      const uint32_t count = binaryio::readCount(stream, keyedLineRecordBytes);
      for (uint32_t i = 0; i < count; i++) {
         entries.push_back(readKeyedLine(stream));
      }
      // Lookups rely on ascending keys, and the next line added must not
      // reuse a stored key.
      std::stable_sort(entries.begin(), entries.end(),
                       [](const LineEntry& a, const LineEntry& b) { return a.key < b.key; });
      for (size_t i = 1; i < entries.size(); i++) {
         if (entries[i].key == entries[i - 1].key) {
            throw pexception(pexception::STREAM_READ);
         }
      }
      if (!entries.empty()) {
         // The stored counter may lie above the last key, and is then kept; if it lies below, the
         // key wins. With counter 3 and last key 7, the next line gets 8.
         newCounter = std::max(newCounter, entries.back().key);
      }
   }
   else {
      const uint32_t count = binaryio::readCount(stream, lineRecordBytes);
      for (uint32_t i = 0; i < count; i++) {
         LineEntry entry;
         // Layouts without keys number their lines by position, which is ascending and unique
         // already, so no sorting or duplicate check is needed.
         entry.key = static_cast<int>(i);
         entry.value.line.read(stream);
         entry.value.test = 0;
         entries.push_back(entry);
      }
      newCounter = static_cast<int>(count) - 1;
   }

   const uint64_t cellCount = static_cast<uint64_t>(newRows) * static_cast<uint64_t>(newCols);
   if (cellCount > std::max(cellsAlwaysAllowed, cellsAllowedPerLine * (entries.size() + 1))) {
      throw pexception(pexception::STREAM_READ);
   }

   if (version < firstVersionWithName) {
      // Must come before the lines are entered in the grid, because cells are found from real
      // coordinates and not from fractions.
      for (LineEntry& entry : entries) {
         scaleToRegion(entry.value.line, newRegion);
      }
   }

   pqvector<LineEntry> newLines;
   for (const LineEntry& entry : entries) {
      newLines.push_back(entry);
   }
   // Made while the members are still untouched, so a grid that cannot be allocated leaves the old
   // index in place.
   std::unique_ptr<CellColumn[]> newCells = makeEmptyCells(newCols, newRows);

   name = newName;
   shown = newShown;
   colour = newColour;
   region = newRegion;
   rows = newRows;
   cols = newCols;
   cells = std::move(newCells);
   referenceCounter = newCounter;
   lines = newLines;
   drawingMarks.clear_and_free();
   drawingCursor = -1;

   // The record holds the sides of the grid but not the cells' lists, so these are rebuilt. Going
   // through lines in key order leaves every list ascending.
   for (size_t i = 0; i < lines.size(); i++) {
      enterLine(lines[i].key, lines[i].value.line);
   }
   return true;
}

bool SpacePixel::write(std::ostream& stream)
{
   // The order of fields must match what read expects for version 100 and above; the cells'
   // contents are left out because read rebuilds them.
   name.write(stream);
   binaryio::write<uint8_t>(stream, shown ? 1 : 0);
   binaryio::write<int32_t>(stream, static_cast<int32_t>(colour));
   region.write(stream);
   binaryio::write<int32_t>(stream, rows);
   binaryio::write<int32_t>(stream, cols);
   binaryio::write<int32_t>(stream, referenceCounter);
   binaryio::writeCount(stream, lines.size());
   for (size_t i = 0; i < lines.size(); i++) {
      writeKeyedLine(stream, lines[i]);
   }
   return true;
}
