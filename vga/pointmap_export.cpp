/*
 * Writes the point grid out as delimited text, a Pajek network or MapInfo data, and supplies what
 * a view needs to draw it. The text exports walk the cells, table rows or links and turn cell
 * references into coordinates with depixelate. For drawing, setDrawingRegion must come first: it
 * fixes the visible block of cells and resets the cursors, which the advance and next methods then
 * move while the getters read the current position. valueAtPoint stands apart and looks up the
 * displayed value under a location.
 */
#include <algorithm>

#include "maps/colourscale.h"
#include "maps/mapinfo.h"
#include "maps/mapinfoheader.h"
#include "vga/pointmap.h"
#include "vga/visibilitynode.h"

namespace {

// Text exports are the same whatever the stream's locale: numbers go
// through the locale-free writers, coordinates with 12 significant digits.
void writeNumber(std::ostream& stream, double value, int digits = 12)
{
   writeGeneral(stream, value, digits);
}

// Leaves the line open, so the caller can end it or go on with more columns.
void writeKeyAndCentre(std::ostream& stream, char delimiter, int key, const Point2f& centre)
{
   writeInteger(stream, key);
   stream.put(delimiter);
   writeNumber(stream, centre.x);
   stream.put(delimiter);
   writeNumber(stream, centre.y);
}

} // namespace

// Lists filled cells column by column, whether or not they have a table row. Without a grid only
// the heading is written.
void PointMap::exportPointList(std::ostream& stream, char delimiter) const
{
   stream << "Ref" << delimiter << "x" << delimiter << "y" << '\n';
   if (!hasGrid()) {
      return;
   }
   for (int x = 0; x < cols; x++) {
      for (int y = 0; y < rows; y++) {
         PixelRef p(x, y);
         if (!getPoint(p).filled()) {
            continue;
         }
         writeKeyAndCentre(stream, delimiter, pixelKey(p), depixelate(p));
         stream.put('\n');
      }
   }
}

// Follows the table's row order and leaves out rows that are not visible, so its lines need not
// match those of exportPointList.
void PointMap::exportAttributeTable(std::ostream& stream, char delimiter) const
{
   stream << "Ref" << delimiter << "x" << delimiter << "y";
   m_attributes.outputHeader(stream, delimiter, false);
   for (int row = 0; row < m_attributes.getRowCount(); row++) {
      if (!m_attributes.isVisible(row)) {
         continue;
      }
      int key = m_attributes.getRowKey(row);
      writeKeyAndCentre(stream, delimiter, key, depixelate(pixelFromKey(key)));
      m_attributes.outputRow(row, stream, delimiter, false);
   }
}

void PointMap::exportLinkLines(std::ostream& stream, char delimiter) const
{
   stream << "x1" << delimiter << "y1" << delimiter << "x2" << delimiter << "y2" << '\n';
   for (size_t i = 0; i < m_mergeLinks.size(); i++) {
      const PixelRefPair& link = m_mergeLinks[i];
      Line line(depixelate(link.a), depixelate(link.b));
      // Taking the ends by side makes the output independent of the order in which the pair holds
      // its cells.
      Point2f left = line.leftEnd();
      Point2f right = line.rightEnd();
      writeNumber(stream, left.x);
      stream.put(delimiter);
      writeNumber(stream, left.y);
      stream.put(delimiter);
      writeNumber(stream, right.x);
      stream.put(delimiter);
      writeNumber(stream, right.y);
      stream.put('\n');
   }
}

// Vertices are the filled cells that have a node, numbered from 1 in scan order and labelled with
// their cell key. The node test also protects the edge pass, which uses m_node without checking it
// again.
void PointMap::exportPajek(std::ostream& stream) const
{
   pvector<PixelRef> vertices;
   if (hasGrid()) {
      for (int x = 0; x < cols; x++) {
         for (int y = 0; y < rows; y++) {
            const GridPoint& cell = getPoint(PixelRef(x, y));
            if (cell.filled() && cell.m_node) {
               vertices.push_back(PixelRef(x, y));
            }
         }
      }
   }
   stream << "*Vertices ";
   writeInteger(stream, static_cast<long long>(vertices.size()));
   stream.put('\n');
   const double w = region.width();
   const double h = region.height();
   double m = std::max(w, h);
   // A region without extent would make the scaling below divide by zero.
   if (!(m > 0.0)) {
      m = 1.0;
   }
   for (size_t i = 0; i < vertices.size(); i++) {
      Point2f centre = depixelate(vertices[i]);
      // Both axes are divided by the longer side, which keeps proportions, and the shorter one is
      // centred. The y axis is turned over: for a region 10 wide and 6 high, the bottom edge lands
      // at 0.8 and the top at 0.2.
      double px = (centre.x - region.min.x) / m + (m - w) / (2.0 * m);
      double py = 1.0 - ((centre.y - region.min.y) / m + (m - h) / (2.0 * m));
      writeInteger(stream, static_cast<long long>(i + 1));
      stream << " \"";
      writeInteger(stream, pixelKey(vertices[i]));
      stream << "\" ";
      writeNumber(stream, px, 6);
      stream.put(' ');
      writeNumber(stream, py, 6);
      stream.put('\n');
   }
   stream << "*Edges" << '\n';
   for (size_t j = 0; j < vertices.size(); j++) {
      pvector<PixelRef> seen;
      getPoint(vertices[j]).m_node->contents(seen, *this);
      for (size_t s = 0; s < seen.size(); s++) {
         int64_t k = vertices.find_index(seen[s]);
         // A pair seen from both ends is written once, from its lower-numbered vertex. The test
         // also drops the vertex itself and cells that are not in the list, for which the index is
         // -1.
         if (k > static_cast<int64_t>(j)) {
            writeInteger(stream, static_cast<long long>(j + 1));
            stream.put(' ');
            writeInteger(stream, static_cast<long long>(k + 1));
            stream << " 1" << '\n';
         }
      }
   }
}

bool PointMap::exportMapInfo(std::ostream& mif, std::ostream& mid) const
{
   MapInfoHeader header;
   return header.exportPointMap(mif, mid, *this);
}

// Turns a length into whole cells, rounded down and held between 1 and 32767: a length of 1.7 at
// spacing 0.5 gives 3. The lower limit matters because advanceDrawingCursor would never move on
// with a step of 0.
void PointMap::setDrawingStep(double length)
{
   double cells = m_spacing > 0.0 ? length / m_spacing : 0.0;
   if (cells > 32767.0) {
      m_drawingStep = 32767;
   } else if (cells > 1.0) {
      m_drawingStep = static_cast<int>(cells);
   } else {
      m_drawingStep = 1;
   }
}

void PointMap::setDrawingRegion(const Rect2f& view)
{
   m_linkCursor = -1;
   if (!hasGrid()) {
      m_drawingFinished = true;
      return;
   }
   m_drawingBottomLeft = pointToCell(view.min, true);
   m_drawingTopRight = pointToCell(view.max, true);
   // The point and line cursors start one before the block because their methods move before they
   // report. The edge cursors start on the outer edge, so the next calls yield inner edges only:
   // for columns 4 to 6, lines come at 4, 5 and 6 and edges at 5 and 6.
   m_pointCursor = PixelRef(static_cast<short>(m_drawingBottomLeft.x - 1), m_drawingBottomLeft.y);
   m_columnLineCursor = static_cast<short>(m_drawingBottomLeft.x - 1);
   m_rowLineCursor = static_cast<short>(m_drawingBottomLeft.y - 1);
   m_columnEdgeCursor = m_drawingBottomLeft.x;
   m_rowEdgeCursor = m_drawingBottomLeft.y;
   m_drawingFinished = false;
}

// Moves along a row and then up by m_drawingStep, stopping at cells that are filled or blocked.
// Past the last row it parks on the top right cell and returns false until setDrawingRegion starts
// a new pass.
bool PointMap::advanceDrawingCursor()
{
   if (m_drawingFinished || !hasGrid()) {
      return false;
   }
   while (true) {
      int x = m_pointCursor.x + m_drawingStep;
      int y = m_pointCursor.y;
      if (x > m_drawingTopRight.x) {
         x = m_drawingBottomLeft.x;
         y += m_drawingStep;
         if (y > m_drawingTopRight.y) {
            m_drawingFinished = true;
            m_pointCursor = m_drawingTopRight;
            return false;
         }
      }
      m_pointCursor = PixelRef(static_cast<short>(x), static_cast<short>(y));
      const GridPoint& cell = getPoint(m_pointCursor);
      if (cell.filled() || cell.blocked()) {
         return true;
      }
   }
}

// The order of the tests sets the priority: selection hides everything else, and on a processed
// map the attribute colour hides the edge and semi-filled shades. A result of 0 has no alpha, so
// nothing shows.
uint32_t PointMap::getPointColour()
{
   if (!includes(m_pointCursor)) {
      return 0;
   }
   const GridPoint& cell = getPoint(m_pointCursor);
   if (cell.selected()) {
      return 0xffffff77u;
   }
   if (!cell.filled()) {
      return 0;
   }
   if (m_processed) {
      int row = m_attributes.getRowIndex(pixelKey(m_pointCursor));
      if (row == -1) {
         return 0xff777777u;
      }
      uint32_t colour = static_cast<uint32_t>(
          makeColour(m_attributes.getRow(row).displayValue, m_attributes.displayParams));
      // Alpha is forced to opaque whatever makeColour returns: 0x00123456 becomes 0xff123456.
      return 0xff000000u | (colour & 0x00ffffffu);
   }
   if (cell.edge()) {
      return 0xff77bb77u;
   }
   if ((cell.m_state & GridPoint::SEMIFILLED) != 0) {
      return 0xff7777bbu;
   }
   return 0xff777777u;
}

bool PointMap::isPointSelected() const
{
   return includes(m_pointCursor) && getPoint(m_pointCursor).selected();
}

bool PointMap::nextColumnEdge()
{
   m_columnEdgeCursor++;
   return m_columnEdgeCursor <= m_drawingTopRight.x;
}

bool PointMap::nextRowEdge()
{
   m_rowEdgeCursor++;
   return m_rowEdgeCursor <= m_drawingTopRight.y;
}

bool PointMap::nextColumnLine()
{
   m_columnLineCursor++;
   return m_columnLineCursor <= m_drawingTopRight.x;
}

bool PointMap::nextRowLine()
{
   m_rowLineCursor++;
   return m_rowLineCursor <= m_drawingTopRight.y;
}

// A grid line across the whole drawing region: vertical at x (spanning the
// region's rows, edge to edge) or horizontal at y (spanning its columns).
static Line columnSpan(const PointMap& map, double x, const PixelRef& low, const PixelRef& high)
{
   const double s = map.getSpacing();
   // Cell positions refer to centres, so the span starts half a cell lower and ends one cell past
   // the top index. With spacing 2, offset 10 and rows 0 to 3 it runs from 9 to 17.
   const double base = map.getOffset().y - s / 2.0;
   return Line(Point2f(x, low.y * s + base), Point2f(x, (high.y + 1) * s + base));
}

static Line rowSpan(const PointMap& map, double y, const PixelRef& low, const PixelRef& high)
{
   const double s = map.getSpacing();
   const double base = map.getOffset().x - s / 2.0;
   return Line(Point2f(low.x * s + base, y), Point2f((high.x + 1) * s + base, y));
}

Line PointMap::getColumnEdgeLine() const
{
   // An edge lies half a cell before the centre of the column with the same index, while
   // getColumnLine runs through the centre itself.
   double x = m_columnEdgeCursor * m_spacing + m_bottomLeft.x - m_spacing / 2.0;
   return columnSpan(*this, x, m_drawingBottomLeft, m_drawingTopRight);
}

Line PointMap::getColumnLine() const
{
   double x = m_columnLineCursor * m_spacing + m_bottomLeft.x;
   return columnSpan(*this, x, m_drawingBottomLeft, m_drawingTopRight);
}

Line PointMap::getRowEdgeLine() const
{
   double y = m_rowEdgeCursor * m_spacing + m_bottomLeft.y - m_spacing / 2.0;
   return rowSpan(*this, y, m_drawingBottomLeft, m_drawingTopRight);
}

Line PointMap::getRowLine() const
{
   double y = m_rowLineCursor * m_spacing + m_bottomLeft.y;
   return rowSpan(*this, y, m_drawingBottomLeft, m_drawingTopRight);
}

// Starts from the -1 set by setDrawingRegion and stops at the count, so extra calls cannot run on.
// With two links it returns true, true, then false.
bool PointMap::advanceLinkCursor()
{
   const int count = static_cast<int>(m_mergeLinks.size());
   if (m_linkCursor < count) {
      m_linkCursor++;
   }
   return m_linkCursor < count;
}

Line PointMap::currentLinkLine() const
{
   // Before the first advance or after the last link there is no current one, and a default Line
   // is returned.
   if (m_linkCursor < 0 || static_cast<size_t>(m_linkCursor) >= m_mergeLinks.size()) {
      return Line();
   }
   const PixelRefPair& link = m_mergeLinks[static_cast<size_t>(m_linkCursor)];
   return Line(depixelate(link.a), depixelate(link.b));
}

// Returns -2 when the location has no cell, row or usable column. A displayed column of -1 stands
// for the cell key, which is then the value.
double PointMap::valueAtPoint(const Point2f& p)
{
   PixelRef cell = pointToCell(p, false);
   if (!includes(cell)) {
      return -2.0;
   }
   int row = m_attributes.getRowIndex(pixelKey(cell));
   if (row == -1) {
      return -2.0;
   }
   int column = getDisplayedAttribute();
   if (column == -1) {
      return static_cast<double>(pixelKey(cell));
   }
   if (column < 0 || column >= m_attributes.getColumnCount()) {
      return -2.0;
   }
   return m_attributes.getValue(row, column);
}
