/*
 * Lays a grid of square cells over a drawing's region and converts positions and fractions into
 * cells. defineGrid needs a drawing attached first, and a repeated call replaces the old cells
 * together with what referred to them. Cells are stored column by column, and m_bottomLeft is the
 * centre of cell (0,0), not its corner, which is why half a spacing keeps appearing in the
 * conversions. The rest keeps the map's displayed column and colour scale in step with its
 * attribute table, and looks after the list of maps, which share one drawing.
 */
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "vga/pointmap.h"
#include "vga/visibilitynode.h"

// Stores the smaller cell as a, so that a link between two cells gives the same pair whichever end
// it is built from.
PixelRefPair::PixelRefPair(const PixelRef& x, const PixelRef& y)
{
   if (y < x) {
      a = y;
      b = x;
   } else {
      a = x;
      b = y;
   }
}

// Defined here, where VisibilityNode is a complete type, because the cell's unique_ptr cannot
// destroy its node without one.
GridPoint::GridPoint() = default;
GridPoint& GridPoint::operator=(GridPoint&&) = default;
GridPoint::~GridPoint() = default;

PointMap::PointMap(const pstring& name) : m_name(name), m_attributes(pstring())
{
   rows = 0;
   cols = 0;
}

PointMap::PointMap(const PointMap& other)
    : PixelBase(), m_name(other.m_name), m_attributes(pstring())
{
   // The cells own their nodes through unique pointers and are not duplicated. The drawing is not
   // carried over either, so appendNewMap attaches it once the map is in the list.
   if (other.rows != 0) {
      throw std::logic_error("a point map with a grid cannot be copied");
   }
   rows = other.rows;
   cols = other.cols;
   m_pointCount = other.m_pointCount;
   m_spacing = other.m_spacing;
   m_gridDefined = other.m_gridDefined;
   m_processed = other.m_processed;
   m_boundaryGraph = other.m_boundaryGraph;
   m_displayedAttribute = other.m_displayedAttribute;
}

PointMap::~PointMap() = default;

void PointMap::freeGrid()
{
   m_points.reset();
   rows = 0;
   cols = 0;
}

Rect2f PointMap::cellsRegion() const
{
   const double s = m_spacing;
   // The outer edges lie half a cell beyond the outermost centres: with spacing 2, 3 columns and a
   // first centre at x = 0, the region runs from -1 to 5.
   return Rect2f(Point2f(m_bottomLeft.x - s / 2.0, m_bottomLeft.y - s / 2.0),
                 Point2f(m_bottomLeft.x + (cols - 1) * s + s / 2.0,
                         m_bottomLeft.y + (rows - 1) * s + s / 2.0));
}

bool PointMap::attachLineIndex(DrawingFileSets* drawing)
{
   m_drawing = drawing;
   return true;
}

// Centres the grid on the drawing: the shift a is brought into (-s/2, s/2]
// so that the drawing's bottom-left corner lies within cell (0,0).
static double centredShift(double corner, double offset, double spacing)
{
   // fmod keeps the sign of its argument, so the remainder can lie on either side of zero; the two
   // steps below fold it into range. With spacing 1 and no offset, a corner at 3.7 leaves 0.7 and
   // becomes -0.3, which puts the first centre at 4.0.
   double a = std::fmod(corner + offset, spacing);
   if (a < spacing / 2.0) {
      a += spacing;
   }
   if (a > spacing / 2.0) {
      a -= spacing;
   }
   return a;
}

// Checks the input and allocates the cells before it changes a member, so a false return leaves
// the previous grid as it was.
bool PointMap::defineGrid(double spacing, const Point2f& offset)
{
   if (m_drawing == nullptr || !std::isfinite(spacing) || spacing <= 0.0 ||
       !std::isfinite(offset.x) || !std::isfinite(offset.y) || !isGriddableRegion(m_drawing->m_region)) {
      return false;
   }
   const Point2f bl = m_drawing->m_region.min;
   const Point2f tr = m_drawing->m_region.max;
   double a = centredShift(bl.x, offset.x, spacing);
   double b = centredShift(bl.y, offset.y, spacing);

   // Counts the centres needed to cover the far edge: from 3.7 to 13.7 with spacing 1 and a =
   // -0.3, floor(9.7 + 0.5) + 1 gives 11 columns, centred on 4 to 14.
   double colsReal = std::floor((std::fabs(tr.x - bl.x) + a) / spacing + 0.5) + 1.0;
   double rowsReal = std::floor((tr.y - bl.y + b) / spacing + 0.5) + 1.0;
   // Cells are addressed by 16-bit numbers.
   if (!(colsReal >= 1.0 && colsReal <= 32767.0 && rowsReal >= 1.0 && rowsReal <= 32767.0)) {
      return false;
   }
   const int newCols = static_cast<int>(colsReal);
   const int newRows = static_cast<int>(rowsReal);
   size_t cellCount = static_cast<size_t>(newCols) * static_cast<size_t>(newRows);

   std::unique_ptr<GridPoint[]> cells;
   try {
      cells = std::make_unique<GridPoint[]>(cellCount);
   } catch (const std::bad_alloc&) {
      return false;
   }
   Point2f centre(bl.x - a, bl.y - b);
   for (int x = 0; x < newCols; x++) {
      for (int y = 0; y < newRows; y++) {
         cells[static_cast<size_t>(x) * newRows + y].m_location =
             Point2f(centre.x + x * spacing, centre.y + y * spacing);
      }
   }

   m_spacing = spacing;
   m_offsetShift = Point2f(-a, -b);
   m_points = std::move(cells);
   m_pointCount = 0;
   m_undoCounter = 0;
   cols = newCols;
   rows = newRows;
   m_bottomLeft = centre;
   region = cellsRegion();
   m_gridDefined = true;
   m_linesApplied = false;
   m_processed = false;
   m_boundaryGraph = false;
   // Links and selection name cells of the grid just replaced.
   m_mergeLinks.clear();
   m_selectionKeys.clear();
   m_selectionState = SELECTION_NONE;
   return true;
}

// Floors a cell coordinate and saturates it to the 16-bit range first, so a
// far point never wraps round into the grid.
static long long saturatedCell(double value)
{
   // Not a number becomes -1, which lies outside the grid unless the caller constrains the result
   // to it.
   if (std::isnan(value)) {
      return -1;
   }
   double f = std::floor(value);
   if (f < -32768.0) {
      return -32768;
   }
   if (f > 32767.0) {
      return 32767;
   }
   return static_cast<long long>(f);
}

// A scale above 1 addresses subcells. With spacing 2 and a first centre at 0, x = 2.9 falls in
// cell 1, and at scale 2 in subcell 3. Without constrain the result may lie outside the grid, so
// the caller has to test it.
PixelRef PointMap::pointToCell(const Point2f& p, bool constrain, int scale) const
{
   if (!hasGrid() || scale < 1) {
      return PixelRef();
   }
   double step = m_spacing / scale;
   long long x = saturatedCell((p.x - m_bottomLeft.x + m_spacing / 2.0) / step);
   long long y = saturatedCell((p.y - m_bottomLeft.y + m_spacing / 2.0) / step);
   if (constrain) {
      long long maxX = static_cast<long long>(scale) * cols - 1;
      long long maxY = static_cast<long long>(scale) * rows - 1;
      x = x < 0 ? 0 : (x > maxX ? maxX : x);
      y = y < 0 ? 0 : (y > maxY ? maxY : y);
      x = x > 32767 ? 32767 : x;
      y = y > 32767 ? 32767 : y;
   }
   return PixelRef(static_cast<short>(x), static_cast<short>(y));
}

// Counts along the rows, unlike the storage order: with 4 columns and 3 rows, 0.5 gives index 5,
// which is cell (1,1). Fractions beyond either end, and not a number, are brought to a valid
// index.
PixelRef PointMap::cellFromFraction(double f) const
{
   if (!hasGrid()) {
      return PixelRef();
   }
   double cells = static_cast<double>(rows) * static_cast<double>(cols);
   double n = std::ceil(cells * f) - 1.0;
   if (!(n >= 0.0)) {
      n = 0.0;
   }
   if (n > cells - 1.0) {
      n = cells - 1.0;
   }
   long long i = static_cast<long long>(n);
   return PixelRef(static_cast<short>(i % cols), static_cast<short>(i / cols));
}

int PointMap::getDisplayedAttribute()
{
   int tableColumn = m_attributes.getDisplayColumn();
   if (m_displayedAttribute == tableColumn) {
      return m_displayedAttribute;
   }
   // A column changed directly in the table wins over the map's own record, and its colour scale
   // is fetched with it; -2 in the table leaves the record alone.
   if (tableColumn != -2) {
      m_displayedAttribute = tableColumn;
      m_displayedColourScale = m_attributes.displayParams;
   }
   return m_displayedAttribute;
}

void PointMap::setDisplayedAttribute(int column)
{
   if (column == m_displayedAttribute) {
      return;
   }
   m_displayedAttribute = column;
   // The table loads the new column's parameters as it changes column; the
   // copy is taken afterwards so that it belongs to the column shown.
   m_attributes.setDisplayColumn(column, true);
   m_displayedColourScale = m_attributes.displayParams;
}

void PointMap::setColourScaleParams(const ColourScaleParams& params, bool all)
{
   if (all) {
      m_attributes.setColourScaleParamsAll(params);
   } else {
      m_attributes.setColourScaleParams(m_displayedAttribute, params);
   }
   m_displayedColourScale = params;
}

int PointMaps::appendNewMap(const pstring& name)
{
   pstring candidate = name;
   // Tries the plain name, then numbered ones: with "Plan" and "Plan 1" present, the new map
   // becomes "Plan 2".
   for (int n = 1;; n++) {
      bool taken = false;
      for (size_t i = 0; i < size() && !taken; i++) {
         taken = at(i).m_name == candidate;
      }
      if (!taken) {
         break;
      }
      candidate = name + pstring(" ") + pstring(n, pstring("%d"));
   }
   push_back(PointMap(candidate));
   PointMap& map = tail();
   map.attachLineIndex(m_drawing);
   m_displayedMap = static_cast<int>(size()) - 1;
   return m_displayedMap;
}

void PointMaps::attachLineIndex(DrawingFileSets* drawing)
{
   m_drawing = drawing;
   for (size_t i = 0; i < size(); i++) {
      at(i).attachLineIndex(drawing);
   }
}

void PointMaps::resetBlockedLines()
{
   for (size_t i = 0; i < size(); i++) {
      at(i).m_linesApplied = false;
   }
}
