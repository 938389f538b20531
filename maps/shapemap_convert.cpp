#include <cstdint>

#include "maps/cellborder.h"
#include "maps/mapinfo.h"
#include "maps/shapemap.h"

using namespace shapegeom;

// Replaces each point (or each selected point) by the octagon of the given
// radius round it; shapes keep their references, rows and connections.
// Cost: linear in the shapes, plus the grid when anything was converted.
bool ShapeMap::convertPointsToPolygons(double r, bool selectedOnly)
{
   if (shapes.size() == 0) {
      return true;
   }
   // A flag, not a test for a null rectangle: octagons can reach a corner
   // at (0, 0), and that must not throw away the extent gathered so far.
   bool started = false;
   Rect2f bounds;
   const double d = r * 0.7071067811865476;
   for (int i = 0; i < getShapeCount(); i++) {
      if (selectedOnly && !(i < attributes.getRowCount() && attributes.getRow(i).selected)) {
         continue;
      }
      VemoShape& shape = shapeAt(i);
      if (shape.type != SHAPE_POINT) {
         continue;
      }
      removeFromGrid(refAt(i));
      const Point2f c = shape.centroid;
      if (!started) {
         bounds = Rect2f(c, c);
         started = true;
      }
      VemoShape octagon(SHAPE_POLYGON);
      // The shape stays in the selection, so its byte stays with it.
      octagon.selected = shape.selected;
      const Point2f ring[] = {{c.x + r, c.y}, {c.x + d, c.y + d}, {c.x, c.y + r},
                              {c.x - d, c.y + d}, {c.x - r, c.y}, {c.x - d, c.y - d},
                              {c.x, c.y - r},     {c.x + d, c.y - d}};
      for (const Point2f& v : ring) {
         octagon.push_back(v);
         bounds = unionRect(bounds, Rect2f(v, v));
      }
      octagon.setCentroidAreaPerim();
      shape = octagon;
   }
   if (started) {
      initGrid(getShapeCount(), bounds);
      pixelateAll();
   }
   return true;
}

// Fills this map from another: flag 2 the shapes under their references,
// flag 4 the columns and their values by row position. The callers copy
// into a map without shapes or rows of its own.
void ShapeMap::copy(const ShapeMap& source, int flags)
{
   if (&source == this) {
      return;
   }
   if (flags & 2) {
      shapes.clear_and_free();
      nextShapeRef = -1;
      const int count = source.getShapeCount();
      initGrid(count, source.region);
      for (int i = 0; i < count; i++) {
         addShapeCopy(source.shapeAt(i), source.refAt(i));
      }
   }
   if (flags & 4) {
      const AttributeTable& from = source.attributes;
      // Only rows that exist here take values: a flag-4 copy alone into a
      // map with fewer rows must not write past them.
      const int rowsToFill = std::min(from.getRowCount(), attributes.getRowCount());
      for (int i = 0; i < from.getColumnCount(); i++) {
         int c = attributes.insertColumn(from.getColumn(i).name);
         for (int j = 0; j < rowsToFill; j++) {
            attributes.setValue(j, c, from.getValue(j, i));
         }
      }
   }
   if (source.mapInfoHeader) {
      auto header = std::make_unique<MapInfoHeader>();
      header->coordSys = source.mapInfoHeader->coordSys;
      header->bounds = source.mapInfoHeader->bounds;
      mapInfoHeader = std::move(header);
   }
}

void ShapeMap::initGridOverPoints(const PointMapView& pm)
{
   const double s = pm.getSpacing();
   const Rect2f cells = pm.getRegion();
   initGrid(getShapeCount(), Rect2f(Point2f(cells.min.x - s / 2, cells.min.y - s / 2),
                                    Point2f(cells.max.x + s / 2, cells.max.y + s / 2)));
}

// Traces the outer sides of one group of selected point-map cells into a
// new polygon through their midpoints. Cost: linear in the selected cells,
// plus the grid when the polygon reaches outside the region.
int ShapeMap::makePolyFromPointSelection(const PointMapView& pm)
{
   const pvector<int>& selected = pm.getSelectionKeys();
   if (selected.size() == 0) {
      return -1;
   }
   const double s = pm.getSpacing();
   const Point2f o = pm.getOffset();
   const int gridCols = pm.getCols();
   const int gridRows = pm.getRows();

   bool inside = hasGrid() && shapes.size() > 0;
   cellborder::Cells border;
   for (size_t k = 0; k < selected.size(); k++) {
      const int x = PixelRef(selected[k]).x;
      const int y = PixelRef(selected[k]).y;
      const Point2f lo(x * s + o.x - s / 2, y * s + o.y - s / 2);
      const Point2f hi(x * s + o.x + s / 2, y * s + o.y + s / 2);
      if (!containsInclusive(region, lo) || !containsInclusive(region, hi)) {
         inside = false;
      }
      border.emplace(pixelKey(x, y), cellborder::ALL_SIDES);
   }
   auto isSelected = [&](int x, int y) {
      return x >= 0 && y >= 0 && x < gridCols && y < gridRows &&
             (pm.getCellState(x, y) & PointMapView::SELECTED_CELL) != 0;
   };
   const int start = cellborder::closeSharedSides(border, isSelected);
   if (start == -1) {
      return -1;
   }
   auto midpoint = [&](int x, int y, unsigned char side) {
      switch (side) {
      case cellborder::LEFT: return Point2f(x * s + o.x - s / 2, y * s + o.y);
      case cellborder::BELOW: return Point2f(x * s + o.x, y * s + o.y - s / 2);
      case cellborder::RIGHT: return Point2f(x * s + o.x + s / 2, y * s + o.y);
      default: return Point2f(x * s + o.x, y * s + o.y + s / 2);
      }
   };

   VemoShape poly(SHAPE_POLYGON);
   // Each step passes a side or moves across one, and each side of each
   // listed cell is met at most once each way, so a walk that takes longer
   // has left the listed cells (a cell marked selected but not listed).
   const bool closed = cellborder::walk(border, start, 8 * border.size() + 8,
                                        [&](int x, int y, unsigned char side) {
                                           poly.push_back(midpoint(x, y, side));
                                        });
   if (!closed) {
      return -1;
   }
   for (auto& [key, bits] : border) {
      if (bits != 0) {
         return -1;
      }
   }
   // The grid is made anew only once the outline is known to be good, so a
   // refused selection leaves the map as it was.
   if (!inside) {
      initGridOverPoints(pm);
   }
   poly.setCentroidAreaPerim();
   const int ref = nextShapeRef + 1;
   if (shapes.insert_sorted(ref, poly, 0) == -1) {
      return -1;
   }
   nextShapeRef = ref;
   pixelateAfterRoom(!inside, ref);
   attributes.insertRow(ref);
   drawListStale = 1;
   return ref;
}

// Adds to out the index of every shape of this map that overlaps a shape
// of another map. A polygon is held here for the query as a temporary
// shape, which is taken out again on every way out.
void ShapeMap::getOverlappingShapes(const VemoShape& shape, pvector<int>& out)
{
   if (shapes.size() == 0 || !rectsOverlap(region, shape.region, 0.0)) {
      return;
   }
   if (shape.type == SHAPE_POINT) {
      getPolygonsContaining(shape.centroid, out);
      return;
   }
   if (shape.type == SHAPE_LINE) {
      getShapesTouchingLine(shape.region, out, -1, 0.0);
      return;
   }
   const int n = shape.vertexCount();
   if ((shape.type & SHAPE_POLYGON) == SHAPE_POLY) {
      for (int i = 0; i + 1 < n; i++) {
         getShapesTouchingLine(Line(shape.vertex(i), shape.vertex(i + 1)), out, -1, 0.0);
      }
      return;
   }
   // A closed shape too small to be a polygon is asked about as the point
   // or line it is.
   if (n == 1) {
      getPolygonsContaining(shape.vertex(0), out);
      return;
   }
   if (n == 2) {
      getShapesTouchingLine(Line(shape.vertex(0), shape.vertex(1)), out, -1, 0.0);
      return;
   }
   if (n == 0) {
      return;
   }
   const int ref = addPolyShape(shape, false, true);
   if (ref == -1) {
      return;
   }
   struct TemporaryShape
   {
      ShapeMap& map;
      int ref;
      ~TemporaryShape()
      {
         map.removeFromGrid(ref);
         map.shapes.remove_key(ref);
         map.nextShapeRef = ref - 1;
      }
   } temporary{*this, ref};
   getPolygonOverlaps(ref, out, 0.0);
}
