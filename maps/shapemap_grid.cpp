/*
 * Lays a square grid of cells over the map region, enters shapes into the cells they touch, and
 * answers point, line and overlap queries from those cells. An entry holds a shape reference, the
 * numbers of the edges that pass through the cell, and tags that say whether the cell is interior
 * or which of its sides face outside. Queries turn a point into a cell with pointToCell, walk the
 * entries there and test only the listed edges. Cell numbers depend on the region, so entries are
 * valid only for the region they were made with. The drawing methods use the same cells to gather
 * visible shapes by display rank.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "maps/cellborder.h"
#include "maps/shapemap.h"

using namespace shapegeom;

// The side is the root of the shape count, cut to a whole number and held between 20 and 32768:
// 399 shapes give 20, 1000 give 31. The upper limit keeps the highest cell number at 32767, which
// still fits a 16-bit coordinate. A negative count is taken as zero.
int ShapeMap::gridSide(int shapeCount)
{
   double root = std::sqrt(static_cast<double>(std::max(shapeCount, 0)));
   double side = std::trunc(root);
   if (side < 20.0) {
      return 20;
   }
   if (side > 32768.0) {
      return 32768;
   }
   return static_cast<int>(side);
}

// Cost: the old grid's cells are freed and side * side empty cells made.
void ShapeMap::initGrid(int shapeCount, const Rect2f& bounds)
{
   freeGrid();
   int side = gridSide(shapeCount);
   rows = side;
   cols = side;
   // A map without shapes has no extent of its own yet, whatever its
   // corners say.
   if (shapes.size() == 0) {
      region = bounds;
   } else {
      // While the map has shapes the region only grows, so none of them falls outside through a
      // smaller request.
      region = unionRect(region, bounds);
   }
   // The tolerance follows the size of the map: an extent of 1000 gives 0.000001.
   tolerance = extent(region) * 1e-9;
   try {
      pixelShapes.resize(static_cast<size_t>(cols) * static_cast<size_t>(rows));
   } catch (const std::bad_alloc&) {
      // The sides go back to zero so that they do not describe cells that were never made.
      rows = 0;
      cols = 0;
      throw pexception(pexception::MEMORY_ALLOCATION,
                       static_cast<uint64_t>(side) * side * sizeof(ShapeCell));
   }
}

// The spacing shrinks slowly as shapes are added. With 90 shapes the divisor is 10 times ln 100,
// about 46. The added 10 keeps the logarithm well above zero on an empty map.
double ShapeMap::getSpacing() const
{
   return extent(region) / (10.0 * std::log(static_cast<double>(shapes.size()) + 10.0));
}

// Converts a cell coordinate to 16 bits without overflowing on points far
// outside the region (or on a coordinate that is not a number).
static short toCellCoordinate(double v)
{
   if (!(v == v)) {
      return 0;
   }
   // Rounding down rather than towards zero keeps a point just left of the region out of the first
   // column: -0.5 gives -1, not 0.
   v = std::floor(v);
   if (v < -32768.0) {
      return -32768;
   }
   if (v > 32767.0) {
      return 32767;
   }
   return static_cast<short>(v);
}

// With constrain set the result is a valid cell of an existing grid, and points outside land in
// the nearest border cell. Without it, cells outside the grid can come back. On a region from 0 to
// 100 with 20 columns, x = 37 gives 7.4 and so column 7.
PixelRef ShapeMap::pointToCell(const Point2f& point, bool constrain, int) const
{
   double w = width(region);
   double h = height(region);
   // A region without width or height puts every point in the first column or row instead of
   // dividing by zero.
   double fx = w == 0.0 ? 0.0 : (point.x - region.min.x) / w;
   double fy = h == 0.0 ? 0.0 : (point.y - region.min.y) / h;
   if (!constrain) {
      return PixelRef(toCellCoordinate(cols * fx), toCellCoordinate(rows * fy));
   }
   auto axis = [](double f, int n) -> short {
      // Written as a negation so that a value that is not a number also lands in cell 0.
      if (!(f > 0.0)) {
         return 0;
      }
      // The far edge belongs to the last cell: x = 100 in the example range gives column 19, not
      // 20.
      if (f >= 1.0) {
         return static_cast<short>(n - 1);
      }
      // n * f can round up to n itself just below 1.
      short c = toCellCoordinate(n * f);
      return c >= n ? static_cast<short>(n - 1) : c;
   };
   return PixelRef(axis(fx, cols), axis(fy, rows));
}

// Finds the entry for ref in a cell, inserting one with the given tags when
// there is none.
static ShapeRef& entryFor(ShapeCell& cell, int ref, unsigned char tags)
{
   int64_t at = cell.find_index(ShapeRef(ref));
   if (at == -1) {
      // The failed search left its last probe next to the place the entry
      // belongs, so the insertion need not search again.
      at = cell.insert_sorted(ShapeRef(ref, tags), 3);
   }
   return cell[static_cast<size_t>(at)];
}

static void growRegion(Line& region, const Line& edgeLine, bool first)
{
   // The first edge replaces whatever region the shape had, so an old extent does not linger.
   // Later edges widen it as a plain box, whose direction marks are set to fixed values.
   if (first) {
      region = edgeLine;
   } else {
      Rect2f merged = unionRect(region, edgeLine);
      region = Line();
      region.min = merged.min;
      region.max = merged.max;
      region.rises = 1;
      region.forward = 1;
   }
}

// The pointers lead into the grid's own cells, so they must not be kept across a call to initGrid.
std::vector<ShapeCell*> ShapeMap::gridCellsOnLine(const Line& line)
{
   std::vector<ShapeCell*> out;
   pvector<PixelRef> cells = cellsOnLine(line, 1);
   for (size_t k = 0; k < cells.size(); k++) {
      if (inGrid(cells[k].x, cells[k].y)) {
         out.push_back(&cellAt(cells[k].x, cells[k].y));
      }
   }
   return out;
}

// The reference must belong to a stored shape, as it is looked up before anything is tested. For
// polylines and polygons this also works out the shape's region afresh from its edges.
void ShapeMap::makeShapePixels(int ref)
{
   VemoShape& shape = shapes.find(ref);
   if (!hasGrid()) {
      return;
   }
   if (shape.isClosed()) {
      pixelatePolygon(shape, ref);
      return;
   }
   switch (shape.type & SHAPE_KIND) {
   case SHAPE_POINT: {
      PixelRef c = pointToCell(shape.centroid, true, 1);
      // This tag marks points, lines and open polylines: getClosestLine looks only at entries that
      // have it, and pointInPolygonCell turns them away.
      cellAt(c.x, c.y).insert_sorted(ShapeRef(ref, SHAPE_CENTRE), 0);
      break;
   }
   case SHAPE_LINE: {
      for (ShapeCell* cell : gridCellsOnLine(shape.region)) {
         cell->insert_sorted(ShapeRef(ref, SHAPE_CENTRE), 0);
      }
      break;
   }
   case SHAPE_POLY: {
      int n = shape.vertexCount();
      for (int i = 0; i + 1 < n; i++) {
         Line e(shape.vertex(i), shape.vertex(i + 1));
         growRegion(shape.region, e, i == 0);
         for (ShapeCell* cell : gridCellsOnLine(e)) {
            // A segment is stored as the number of its first vertex, so segment i runs from vertex
            // i to i + 1.
            entryFor(*cell, ref, SHAPE_CENTRE).segments.push_back(i);
         }
      }
      break;
   }
   default:
      break;
   }
}

// Enters a polygon's border cells with the edges through them, tags the
// border sides that face the outside by walking once round the border, and
// fills the cells between border crossings on each row as interior.
// Cost: proportional to the cells the outline crosses plus the cells filled.
void ShapeMap::pixelatePolygon(VemoShape& shape, int ref)
{
   int n = shape.vertexCount();
   if (n < 3) {
      return;
   }
   cellborder::Cells border;
   for (int i = 0; i < n; i++) {
      Line e = shape.edge(i);
      growRegion(shape.region, e, i == 0);
      pvector<PixelRef> cells = cellsOnLine(e, 1);
      for (size_t k = 0; k < cells.size(); k++) {
         int x = cells[k].x, y = cells[k].y;
         if (!inGrid(x, y)) {
            continue;
         }
         entryFor(cellAt(x, y), ref, 0).segments.push_back(i);
         // Each border cell starts with all four sides set. A second edge through the same cell
         // finds the key taken and changes nothing.
         border.emplace(pixelKey(x, y), cellborder::ALL_SIDES);
      }
   }
   auto hasEntry = [&](int x, int y) {
      return inGrid(x, y) && cellAt(x, y).find_index(ShapeRef(ref)) != -1;
   };
   // Without a starting place there is no walk, and the border cells are then marked untraced
   // below.
   int start = cellborder::closeSharedSides(border, hasEntry);
   if (start != -1) {
      // Each step either tags one of the four sides of a border cell or
      // crosses a side shared by two of them, each at most once in each
      // direction, so the walk ends well within this many steps; the bound
      // only guards against cells that no outline could produce.
      cellborder::walk(border, start, 16 * border.size() + 15, [&](int x, int y, unsigned char side) {
         entryFor(cellAt(x, y), ref, 0).tags |= side;
      });
   }
   for (auto& [key, bits] : border) {
      ShapeRef& entry = entryFor(cellAt(PixelRef(key).x, PixelRef(key).y), ref, 0);
      // Gives cells that the walk did not reach a tag of their own, so that pointInPolygonCell
      // takes its slower route down the column for them.
      if (entry.tags == 0) {
         entry.tags = SHAPE_UNTRACED;
      }
   }
   // A side that the trace did not reach faces either the interior or an
   // outside pocket that border cells close off (a narrow mouth within one
   // cell). Each run of cells is filled only when its first cell's centre
   // lies inside by the crossings of the row through that centre.
   std::map<int, std::vector<int>> borderColumnsByRow;
   for (auto& [key, bits] : border) {
      borderColumnsByRow[PixelRef(key).y].push_back(PixelRef(key).x);
   }
   std::map<int, std::vector<double>> rowCrossings;
   auto crossingsOfRow = [&](int y) -> const std::vector<double>& {
      auto found = rowCrossings.find(y);
      if (found != rowCrossings.end()) {
         return found->second;
      }
      // The row's centre height: with a region from 0 to 100 and 20 rows, row 3 is tested at 17.5.
      double yc = region.min.y + (y + 0.5) * height(region) / rows;
      // A long edge can be listed in several cells of the row. The set makes it count once, as a
      // double count would turn inside into outside.
      std::set<int> edges;
      for (int x : borderColumnsByRow[y]) {
         ShapeRef& entry = entryFor(cellAt(x, y), ref, 0);
         for (size_t k = 0; k < entry.segments.size(); k++) {
            edges.insert(entry.segments[k]);
         }
      }
      std::vector<double> xs;
      for (int e : edges) {
         const Point2f& a = shape.vertex(e);
         const Point2f& b = shape.vertex((e + 1) % n);
         // An end exactly on the centre line counts as below it, so two edges meeting there are
         // not both counted where the outline passes through. It also rules out level edges, which
         // would divide by zero.
         if ((a.y > yc) != (b.y > yc)) {
            xs.push_back(a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y));
         }
      }
      std::sort(xs.begin(), xs.end());
      // Kept for later runs on the same row, so a row with many border cells sorts its crossings
      // once.
      return rowCrossings.emplace(y, std::move(xs)).first->second;
   };
   for (auto& [key, bits] : border) {
      // A run can begin only to the right of a cell whose right side is still open after the
      // shared sides were closed.
      if (!(bits & SHAPE_R)) {
         continue;
      }
      int y = PixelRef(key).y;
      int first = PixelRef(key).x + 1;
      if (first >= cols || hasEntry(first, y)) {
         continue;
      }
      const std::vector<double>& xs = crossingsOfRow(y);
      double xc = region.min.x + (first + 0.5) * width(region) / cols;
      // Counts the crossings left of the cell's centre; an odd number means inside. With crossings
      // at 12, 48, 60 and 90, a centre at 32.5 has one before it and is filled, while one at 52.5
      // has two and is skipped.
      size_t before = static_cast<size_t>(std::lower_bound(xs.begin(), xs.end(), xc) - xs.begin());
      if (before % 2 == 0) {
         continue;
      }
      for (int x = first; x < cols; x++) {
         // The insertion fails where the polygon already has an entry, which is the border cell at
         // the far end of the run, so the fill stops there.
         if (cellAt(x, y).insert_sorted(ShapeRef(ref, SHAPE_INTERNAL), 0) == -1) {
            break;
         }
      }
   }
}

bool ShapeMap::pointInRegionStrictly(const Point2f& p) const
{
   // Points exactly on the region's edge count as outside, and a region without width or height
   // contains no point at all.
   return region.min.x < p.x && p.x < region.max.x && region.min.y < p.y && p.y < region.max.y;
}

// Counts crossings of a ray from p along one axis (axis 0: the ray runs
// along x at p's height; axis 1: along y at p's x) towards the positive
// (h = 1) or negative (h = -1) side. An edge counts when its ends lie on
// different sides of the ray's line, with an end on the line counted as
// below it, so a vertex at the ray's height counts once where the outline
// passes through it and twice or not at all where it only touches.
static int rayCrossings(const VemoShape& shape, const Point2f& p, int axis, int h,
                        const std::set<int>& edges)
{
   int n = shape.vertexCount();
   int crossings = 0;
   for (int e : edges) {
      if (e < 0 || e >= n) {
         continue;
      }
      const Point2f& a = shape.vertex(e);
      const Point2f& b = shape.vertex((e + 1) % n);
      double au = axis == 0 ? a.y : a.x, bu = axis == 0 ? b.y : b.x;
      double av = axis == 0 ? a.x : a.y, bv = axis == 0 ? b.x : b.y;
      double pu = axis == 0 ? p.y : p.x, pv = axis == 0 ? p.x : p.y;
      if ((au > pu) == (bu > pu)) {
         continue;
      }
      double v = av + (pu - au) * (bv - av) / (bu - au);
      // Multiplying by h turns the comparison round for the negative side. An edge from (2, 0) to
      // (6, 8) meets height 4 at x = 4, so from x = 3 it counts towards the positive side and not
      // the negative. A point on the edge counts either way.
      if (h * v >= h * pv) {
         crossings++;
      }
   }
   return crossings;
}

// Returns the shape's index when p is inside, otherwise -1. The entry must come from the cell that
// holds p, since only edges listed there are tested.
int ShapeMap::pointInPolygonCell(const Point2f& p, const ShapeRef& entry)
{
   if (entry.tags & SHAPE_INTERNAL) {
      return getShapeIndex(entry.shapeRef);
   }
   if (entry.tags & SHAPE_CENTRE) {
      return -1;
   }
   int index = getShapeIndex(entry.shapeRef);
   if (index == -1) {
      return -1;
   }
   const VemoShape& shape = shapeAt(index);
   const Line& r = shape.region;
   if (p.x < r.min.x || p.x > r.max.x || p.y < r.min.y || p.y > r.max.y) {
      return -1;
   }
   std::set<int> edges;
   for (size_t i = 0; i < entry.segments.size(); i++) {
      edges.insert(entry.segments[i]);
   }
   int crossings;
   if (entry.tags & (SHAPE_L | SHAPE_R)) {
      // The ray runs towards a side known to face outside. Edges beyond the cell cannot matter
      // then, and the few edges listed here settle the answer: an odd number of crossings means
      // inside.
      crossings = rayCrossings(shape, p, 0, (entry.tags & SHAPE_L) ? -1 : 1, edges);
   } else if (entry.tags & (SHAPE_B | SHAPE_T)) {
      crossings = rayCrossings(shape, p, 1, (entry.tags & SHAPE_B) ? -1 : 1, edges);
   } else {
      // No side of this cell is known to face outside: follow the column
      // down to the first cell that does not belong to the polygon.
      PixelRef c = pointToCell(p, true, 1);
      // The ray now passes through further cells, so their edges have to be gathered as well. The
      // set keeps an edge that spans several cells from being counted twice.
      for (int y = c.y - 1; y >= 0; y--) {
         ShapeCell& below = cellAt(c.x, y);
         int64_t at = below.find_index(ShapeRef(entry.shapeRef));
         if (at == -1) {
            break;
         }
         const ShapeRef& more = below[static_cast<size_t>(at)];
         for (size_t i = 0; i < more.segments.size(); i++) {
            edges.insert(more.segments[i]);
         }
      }
      crossings = rayCrossings(shape, p, 1, -1, edges);
   }
   return (crossings % 2 == 1) ? index : -1;
}

ShapeCell* ShapeMap::cellOfPoint(const Point2f& p)
{
   if (!hasGrid() || !pointInRegionStrictly(p)) {
      return nullptr;
   }
   PixelRef c = pointToCell(p, true, 1);
   return &cellAt(c.x, c.y);
}

int ShapeMap::polygonAtPoint(const Point2f& p)
{
   ShapeCell* home = cellOfPoint(p);
   if (!home) {
      return -1;
   }
   ShapeCell& cell = *home;
   int best = -1;
   int bestRank = -1;
   for (size_t i = 0; i < cell.size(); i++) {
      int r = pointInPolygonCell(p, cell[i]);
      if (r != -1) {
         // Where polygons overlap, the one with the highest display rank wins, which is the one
         // the drawing cursor reaches last.
         int rank = rowDisplayRank(r);
         if (rank > bestRank) {
            best = r;
            bestRank = rank;
         }
      }
   }
   return best;
}

// Adds to what the list already holds, in index order, so calls for several points can share one
// list.
void ShapeMap::getPolygonsContaining(const Point2f& p, pvector<int>& out)
{
   ShapeCell* home = cellOfPoint(p);
   if (!home) {
      return;
   }
   ShapeCell& cell = *home;
   for (size_t i = 0; i < cell.size(); i++) {
      int r = pointInPolygonCell(p, cell[i]);
      if (r != -1) {
         out.insert_sorted(r, 0);
      }
   }
}

// Searches only the cell that holds p, and there only points, lines and open polylines. Returns an
// index, or -1 when the cell has none of them.
int ShapeMap::getClosestLine(const Point2f& p)
{
   ShapeCell* home = cellOfPoint(p);
   if (!home) {
      return -1;
   }
   ShapeCell& cell = *home;
   int bestRef = -1;
   double best = 0.0;
   bool found = false;
   for (size_t i = 0; i < cell.size(); i++) {
      const ShapeRef& entry = cell[i];
      if (!(entry.tags & SHAPE_CENTRE)) {
         continue;
      }
      const VemoShape& shape = shapes.find(entry.shapeRef);
      bool has = false;
      double d = 0.0;
      if (shape.type == SHAPE_POINT || shape.type == SHAPE_LINE) {
         d = pointLineDistance(p, shape.region);
         has = true;
      } else if (shape.type == SHAPE_POLY || shape.type == (SHAPE_POLY | SHAPE_CCW)) {
         for (size_t k = 0; k < entry.segments.size(); k++) {
            int s = entry.segments[k];
            if (s < 0 || s + 1 >= shape.vertexCount()) {
               continue;
            }
            double ds = pointLineDistance(p, Line(shape.vertex(s), shape.vertex(s + 1)));
            if (!has || ds < d) {
               d = ds;
               has = true;
            }
         }
      }
      // On equal distance the entry met first is kept.
      if (has && (!found || d < best)) {
         best = d;
         bestRef = entry.shapeRef;
         found = true;
      }
   }
   return found ? getShapeIndex(bestRef) : -1;
}

// A polygon under the point goes before the closest line. The result is -2 where no shape is found
// and -1 where a shape has no value to show.
double ShapeMap::valueAtPoint(const Point2f& p)
{
   int i = polygonAtPoint(p);
   if (i == -1) {
      i = getClosestLine(p);
   }
   if (i == -1) {
      return -2.0;
   }
   // With -1 as the displayed column the reference itself is the value. It passes through float
   // like the column values, so references above 16777216 may be rounded.
   if (displayedAttribute == -1) {
      return static_cast<double>(static_cast<float>(refAt(i)));
   }
   // No column displayed (-2, which a file may hold), or none at that
   // index: the shape has no value to show.
   if (displayedAttribute < 0 || displayedAttribute >= attributes.getColumnCount()) {
      return -1.0;
   }
   return static_cast<double>(attributes.getValue(i, displayedAttribute));
}

// Looks only at shapes entered in the cell of p, and of longer shapes only at the ends of edges
// listed there. Returns (0, 0) when there is no candidate.
Point2f ShapeMap::getClosestVertex(const Point2f& p)
{
   Point2f result(0.0, 0.0);
   ShapeCell* home = cellOfPoint(p);
   if (!home) {
      return result;
   }
   ShapeCell& cell = *home;
   bool haveResult = false;
   double bestDist = 0.0;
   for (size_t i = 0; i < cell.size(); i++) {
      const ShapeRef& entry = cell[i];
      const VemoShape& shape = shapes.find(entry.shapeRef);
      bool has = false;
      Point2f candidate;
      if (shape.type == SHAPE_POINT) {
         candidate = shape.centroid;
         has = true;
      } else if (shape.type == SHAPE_LINE) {
         Point2f l = shape.region.leftEnd(), r = shape.region.rightEnd();
         candidate = dist(l, p) < dist(r, p) ? l : r;
         has = true;
      } else {
         int n = shape.vertexCount();
         for (size_t k = 0; k < entry.segments.size(); k++) {
            int s = entry.segments[k];
            if (s < 0 || s >= n) {
               continue;
            }
            // Both ends of the edge are tried; the remainder wraps the last edge of a polygon back
            // to vertex 0.
            for (int v : {s, (s + 1) % n}) {
               if (!has || dist(shape.vertex(v), p) < dist(candidate, p)) {
                  candidate = shape.vertex(v);
                  has = true;
               }
            }
         }
      }
      if (has && (!haveResult || dist(candidate, p) < bestDist)) {
         result = candidate;
         bestDist = dist(candidate, p);
         haveResult = true;
      }
   }
   return result;
}

void ShapeMap::getShapesTouchingLine(const Line& line, pvector<int>& out, int excludeRef,
                                     double tol)
{
   if (!hasGrid() || !rectsOverlap(region, line, 0.0)) {
      return;
   }
   Line l = line;
   // A line that reaches the region's edge or passes it is cut to the region before its cells are
   // looked up.
   if (!(pointInRegionStrictly(l.leftEnd()) && pointInRegionStrictly(l.rightEnd()))) {
      l.crop(region);
   }
   // A line lying wholly inside a polygon crosses none of its edges, so the polygons around its
   // two ends are collected separately.
   getPolygonsContaining(l.leftEnd(), out);
   getPolygonsContaining(l.rightEnd(), out);
   for (ShapeCell* along : gridCellsOnLine(l)) {
      ShapeCell& cell = *along;
      for (size_t i = 0; i < cell.size(); i++) {
         const ShapeRef& entry = cell[i];
         if (entry.shapeRef == excludeRef || !(entry.tags & 0x5f)) {
            continue;
         }
         int index = getShapeIndex(entry.shapeRef);
         const VemoShape& shape = shapeAt(index);
         if ((shape.type & 0x06) == SHAPE_LINE) {
            // The cheap box test comes first and spares the exact test for lines that are clearly
            // apart.
            if (rectsOverlap(l, shape.region, 0.0) && l.intersects(shape.region, tol)) {
               out.insert_sorted(index, 0);
            }
         } else if ((shape.type & 0x06) == SHAPE_POLY) {
            int n = shape.vertexCount();
            for (size_t s = 0; s < entry.segments.size(); s++) {
               int e = entry.segments[s];
               if (e < 0 || e >= n) {
                  continue;
               }
               Line edgeLine = shape.edge(e);
               if (rectsOverlap(l, edgeLine, 0.0) && l.intersects(edgeLine, tol)) {
                  out.insert_sorted(index, 0);
                  // One crossed edge is enough to report the shape, so the other edges in this
                  // cell are not tried.
                  break;
               }
            }
         }
      }
   }
}

// Whether a vertex lies in the cell (x, y); the one-cell point-in-polygon
// test is only valid for points of the cell its entry comes from.
static bool inCell(ShapeMap& map, const Point2f& v, int x, int y)
{
   PixelRef c = map.pointToCell(v, true, 1);
   return c.x == x && c.y == y;
}

// Compares only the edges listed in the two entries, so both entries should come from the same
// cell. Edges that meet in another cell are found when that cell's entries are compared.
static bool edgesCross(const VemoShape& a, const ShapeRef& ea, const VemoShape& b,
                       const ShapeRef& eb, double tol)
{
   int na = a.vertexCount(), nb = b.vertexCount();
   for (size_t i = 0; i < ea.segments.size(); i++) {
      int e = ea.segments[i];
      if (e < 0 || e >= na) {
         continue;
      }
      Line E = a.edge(e);
      for (size_t j = 0; j < eb.segments.size(); j++) {
         int f = eb.segments[j];
         if (f < 0 || f >= nb) {
            continue;
         }
         Line F = b.edge(f);
         if (rectsOverlap(E, F, 0.0) && E.intersects(F, tol)) {
            return true;
         }
      }
   }
   return false;
}

// Cost: the cells under the polygon's bounding box, with the edges of each
// cell paired against the edges of the shapes sharing it.
void ShapeMap::getPolygonOverlaps(int ref, pvector<int>& out, double tol)
{
   int selfIndex = getShapeIndex(ref);
   if (selfIndex == -1) {
      return;
   }
   const VemoShape& poly = shapeAt(selfIndex);
   if (!poly.isClosed()) {
      throw pstring("this function is to be used for polygons only");
   }
   if (!hasGrid()) {
      return;
   }
   PixelRef a = pointToCell(poly.region.min, true, 1);
   PixelRef b = pointToCell(poly.region.max, true, 1);
   // Two passes share this set. The first settles shapes by interior tags alone, without geometry;
   // the second tests edges and vertices only for the shapes still open.
   std::set<int> found;
   for (int x = a.x; x <= b.x; x++) {
      for (int y = a.y; y <= b.y; y++) {
         ShapeCell& cell = cellAt(x, y);
         int64_t at = cell.find_index(ShapeRef(ref));
         if (at == -1) {
            continue;
         }
         const ShapeRef& m = cell[static_cast<size_t>(at)];
         for (size_t i = 0; i < cell.size(); i++) {
            const ShapeRef& t = cell[i];
            if (t.shapeRef == ref || found.count(t.shapeRef)) {
               continue;
            }
            // Both shapes have an entry in this cell, so if it is interior to either one, the two
            // must overlap.
            if ((m.tags & SHAPE_INTERNAL) || (t.tags & SHAPE_INTERNAL)) {
               found.insert(t.shapeRef);
               out.insert_sorted(getShapeIndex(t.shapeRef), 0);
            }
         }
      }
   }
   for (int x = a.x; x <= b.x; x++) {
      for (int y = a.y; y <= b.y; y++) {
         ShapeCell& cell = cellAt(x, y);
         int64_t at = cell.find_index(ShapeRef(ref));
         if (at == -1) {
            continue;
         }
         const ShapeRef& m = cell[static_cast<size_t>(at)];
         // The first pass has already reported every other shape in such a cell.
         if (m.tags & SHAPE_INTERNAL) {
            continue;
         }
         for (size_t i = 0; i < cell.size(); i++) {
            const ShapeRef& t = cell[i];
            if (t.shapeRef == ref || found.count(t.shapeRef)) {
               continue;
            }
            int index = getShapeIndex(t.shapeRef);
            const VemoShape& s = shapeAt(index);
            auto insideHere = [&](const Point2f& v, const ShapeRef& entry) {
               return inCell(*this, v, x, y) && pointInPolygonCell(v, entry) != -1;
            };
            // Picks the first vertex of the first listed edge as a sample. It serves to find a
            // shape that lies inside the other without any edges crossing; insideHere turns it
            // down when it belongs to another cell.
            auto firstListed = [](const VemoShape& shape, const ShapeRef& entry, Point2f& v) {
               if (entry.segments.size() == 0) {
                  return false;
               }
               int k = entry.segments[0];
               if (k < 0 || k >= shape.vertexCount()) {
                  return false;
               }
               v = shape.vertex(k);
               return true;
            };
            bool overlap = false;
            Point2f v;
            if (s.type == SHAPE_POINT) {
               overlap = insideHere(s.centroid, m);
            } else if (s.type == SHAPE_LINE) {
               overlap = insideHere(s.region.leftEnd(), m) || insideHere(s.region.rightEnd(), m);
               int n = poly.vertexCount();
               for (size_t k = 0; !overlap && k < m.segments.size(); k++) {
                  int e = m.segments[k];
                  if (e < 0 || e >= n) {
                     continue;
                  }
                  Line E = poly.edge(e);
                  overlap = rectsOverlap(E, s.region, 0.0) && E.intersects(s.region, tol);
               }
            } else if (s.isOpenPolyline()) {
               overlap = (firstListed(s, t, v) && insideHere(v, m)) || edgesCross(poly, m, s, t, tol);
            } else {
               Point2f u;
               // Either polygon may contain the other, so a sample vertex is tried in both
               // directions before the costlier edge pairs.
               overlap = (firstListed(s, t, v) && insideHere(v, m)) ||
                         (firstListed(poly, m, u) && insideHere(u, t)) ||
                         edgesCross(poly, m, s, t, tol);
            }
            if (overlap) {
               out.insert_sorted(index, 0);
               // A point is entered in a single cell and cannot turn up again, so it needs no
               // record.
               if (s.type != SHAPE_POINT) {
                  found.insert(t.shapeRef);
               }
            }
         }
      }
   }
}

// Chooses the search by the shape's kind and returns the size of the list, including what it held
// before the call. An unknown reference adds nothing.
int ShapeMap::getShapeConnections(int ref, pvector<int>& out, double tol)
{
   int index = getShapeIndex(ref);
   if (index == -1) {
      return static_cast<int>(out.size());
   }
   const VemoShape& shape = shapeAt(index);
   if (shape.type == SHAPE_POINT) {
      // A point is connected to the polygons that contain it, not to lines near it.
      getPolygonsContaining(shape.centroid, out);
   } else if ((shape.type & SHAPE_POLYGON) == SHAPE_POLYGON) {
      getPolygonOverlaps(ref, out, tol);
   } else if (shape.type == SHAPE_LINE) {
      getShapesTouchingLine(shape.region, out, ref, tol);
   } else if ((shape.type & SHAPE_POLYGON) == SHAPE_POLY) {
      for (int i = 0; i + 1 < shape.vertexCount(); i++) {
         getShapesTouchingLine(Line(shape.vertex(i), shape.vertex(i + 1)), out, ref, tol);
      }
   }
   return static_cast<int>(out.size());
}

// Fills a list with one slot per shape, ordered by display rank, where -1 marks a slot with
// nothing to draw. Does nothing while the display is marked invalid.
void ShapeMap::setDrawingRegion(const Rect2f& view)
{
   if (displayInvalid) {
      return;
   }
   if (drawOrder.size() != shapes.size() || drawListStale) {
      drawOrder.assign(shapes.size(), -1);
      drawListStale = 0;
   }
   // The cursor starts one place before the list, because advanceDrawingCursor steps forward
   // before it looks.
   drawCursor = -1;
   if (hasGrid()) {
      PixelRef a = pointToCell(view.min, true, 1);
      PixelRef b = pointToCell(view.max, true, 1);
      for (int x = a.x; x <= b.x; x++) {
         for (int y = a.y; y <= b.y; y++) {
            ShapeCell& cell = cellAt(x, y);
            for (size_t i = 0; i < cell.size(); i++) {
               int r = attributes.getRowIndex(cell[i].shapeRef);
               if (r == -1 || !rowVisible(r)) {
                  continue;
               }
               int rank = rowDisplayRank(r);
               if (rank >= 0 && static_cast<size_t>(rank) < drawOrder.size()) {
                  // A shape met in several cells writes the same slot each time, so it is drawn
                  // once.
                  drawOrder[static_cast<size_t>(rank)] = r;
               }
            }
         }
      }
   }
   linkCursor = -1;
   unlinkCursor = -1;
}

// A false result has two meanings: atEnd is set when the list has run out, and left untouched when
// the display or the list is out of date and must be set up again.
bool ShapeMap::advanceDrawingCursor(bool& atEnd)
{
   if (displayInvalid || drawListStale) {
      return false;
   }
   int count = static_cast<int>(std::min(shapes.size(), drawOrder.size()));
   do {
      drawCursor++;
   } while (drawCursor < count && drawOrder[static_cast<size_t>(drawCursor)] == -1);
   if (drawCursor < count) {
      return true;
   }
   drawCursor = count;
   atEnd = true;
   return false;
}

// Valid only after advanceDrawingCursor has returned true. The slot is emptied as it is read, so a
// second call at the same place has no shape to return.
VemoShape& ShapeMap::currentDrawingShape()
{
   int i = drawOrder[static_cast<size_t>(drawCursor)];
   drawOrder[static_cast<size_t>(drawCursor)] = -1;
   return shapeAt(i);
}

// Compares successive vertices and records where the outline passes between inside and outside of
// the rectangle. If all vertices lie inside, the list is empty.
pqvector<VemoEdgeU> VemoShape::getEdgeCrossings(const Rect2f& rect) const
{
   pqvector<VemoEdgeU> crossings;
   int n = vertexCount();
   bool anyInside = false;
   for (int i = 0; i < n; i++) {
      bool here = containsInclusive(rect, vertex(i));
      anyInside = anyInside || here;
      if (i == 0) {
         continue;
      }
      bool before = containsInclusive(rect, vertex(i - 1));
      if (before && !here) {
         VemoEdgeU e;
         // The inside vertex is passed first for both directions, and pointIndex names the outside
         // one. With vertices outside, inside, outside, the records are index 0 entering and index
         // 2 leaving.
         static_cast<BorderPosition&>(e) = rect.borderCrossing(vertex(i - 1), vertex(i));
         e.pointIndex = i;
         e.entering = 0;
         crossings.push_back(e);
      } else if (here && !before) {
         VemoEdgeU e;
         static_cast<BorderPosition&>(e) = rect.borderCrossing(vertex(i), vertex(i - 1));
         e.pointIndex = i - 1;
         e.entering = 1;
         crossings.push_back(e);
      }
   }
   // With no vertex inside, a single record with side -1 is returned, which sets this case apart
   // from the empty list of a shape lying fully within.
   if (!anyInside) {
      VemoEdgeU none;
      none.side = -1;
      none.position = 0.0;
      none.pointIndex = -1;
      none.entering = 0;
      crossings.push_back(none);
   }
   return crossings;
}
