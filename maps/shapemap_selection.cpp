/*
 * Turns points, rectangles, keys and indices into a selection, and answers spatial queries through
 * the grid of cells. The ways of selecting end in addToSelection, which keeps the map's sorted
 * index list, the shape flags and the table's rows in step. The grid stores shape references,
 * which have to be translated to indices before a shape can be read. The last functions keep the
 * displayed column and its colour parameters in agreement with the table.
 */
#include <set>
#include <utility>

#include "maps/shapemap.h"

using namespace shapegeom;

void ShapeMap::addToSelection(int index)
{
   int64_t before = static_cast<int64_t>(selection.size());
   selection.insert_sorted(index, 0);
   // The list grows only when the index was new, so a shape that is selected again does not select
   // its table row a second time.
   if (static_cast<int64_t>(selection.size()) > before) {
      attributes.selectRowByIndex(index);
   }
   shapeAt(index).selected = 1;
   hasSelection = 1;
}

// The result tells whether anything is selected at the end, so with add set it can be true
// although this rectangle met nothing. Without a grid no shape can be found, but the old selection
// is still cleared when add is false.
bool ShapeMap::selectRegion(const Rect2f& rect, bool add)
{
   if (!add) {
      clearSelection();
   }
   if (!hasGrid()) {
      return hasSelection != 0;
   }
   // A rectangle without extent is a click: a polygon under the point wins, and the closest line
   // is tried only when there is none.
   if (rect.min == rect.max) {
      int index = polygonAtPoint(rect.min);
      if (index == -1) {
         index = getClosestLine(rect.min);
      }
      if (index == -1) {
         return hasSelection != 0;
      }
      addToSelection(index);
      return true;
   }
   PixelRef a = pointToCell(rect.min, true, 1);
   PixelRef b = pointToCell(rect.max, true, 1);
   for (int x = a.x; x <= b.x; x++) {
      for (int y = a.y; y <= b.y; y++) {
         ShapeCell& cell = cellAt(x, y);
         for (size_t i = 0; i < cell.size(); i++) {
            int index = getShapeIndex(cell[i].shapeRef);
            if (index == -1) {
               continue;
            }
            VemoShape& shape = shapeAt(index);
            // Compares bounding regions and not outlines, so a shape can be selected although only
            // its box meets the rectangle. One shape may turn up in several cells; setting its
            // flag again does no harm.
            if (rectsOverlap(shape.region, rect, 0.0)) {
               shape.selected = 1;
               hasSelection = 1;
            }
         }
      }
   }
   // The cell loop only raised flags; this pass brings the list and the table up to date. Shapes
   // that were selected before pass through again without effect.
   for (int i = 0; i < getShapeCount(); i++) {
      if (shapeAt(i).selected) {
         addToSelection(i);
      }
   }
   return hasSelection != 0;
}

bool ShapeMap::selectShapesByKey(const pvector<int>& refs, bool add)
{
   if (!add) {
      clearSelection();
   }
   for (size_t i = 0; i < refs.size(); i++) {
      int index = getShapeIndex(refs[i]);
      if (index != -1) {
         addToSelection(index);
      }
   }
   return hasSelection != 0;
}

bool ShapeMap::selectShapes(const pvector<int>& indices, bool add)
{
   if (!add) {
      clearSelection();
   }
   for (size_t i = 0; i < indices.size(); i++) {
      int index = indices[i];
      // Indices outside the shape list are skipped, and the remaining ones are still selected.
      if (index >= 0 && index < getShapeCount()) {
         addToSelection(index);
      }
   }
   return hasSelection != 0;
}

// Cost: the cells of the square around the point, each segment and each
// whole shape measured once.
int ShapeMap::getShapesWithinRadius(const Point2f& p, double radius, pvector<int>& out)
{
   if (!hasGrid()) {
      return static_cast<int>(out.size());
   }
   PixelRef a = pointToCell(Point2f(p.x - radius, p.y - radius), true, 1);
   PixelRef b = pointToCell(Point2f(p.x + radius, p.y + radius), true, 1);
   // Holds the pairs of shape reference and segment already measured, since a segment can cross
   // several cells. The number -1 stands for a shape measured as a whole and cannot clash with a
   // segment number, as negative ones are rejected.
   std::set<std::pair<int, int>> tested;
   for (int x = a.x; x <= b.x; x++) {
      for (int y = a.y; y <= b.y; y++) {
         ShapeCell& cell = cellAt(x, y);
         for (size_t i = 0; i < cell.size(); i++) {
            const ShapeRef& entry = cell[i];
            int index = getShapeIndex(entry.shapeRef);
            if (index == -1) {
               continue;
            }
            const VemoShape& shape = shapeAt(index);
            if (entry.segments.size() > 0) {
               int n = shape.vertexCount();
               for (size_t k = 0; k < entry.segments.size(); k++) {
                  int s = entry.segments[k];
                  if (s < 0 || s >= n || !tested.insert({entry.shapeRef, s}).second) {
                     continue;
                  }
                  if (pointLineDistance(p, shape.edge(s)) < radius) {
                     out.insert_sorted(index, 0);
                  }
               }
            } else if (tested.insert({entry.shapeRef, -1}).second) {
               double d = shape.type == SHAPE_POINT ? dist(shape.centroid, p)
                                                    : pointLineDistance(p, shape.region);
               if (d < radius) {
                  out.insert_sorted(index, 0);
               }
            }
         }
      }
   }
   // A point deep inside a polygon can be farther than the radius from every edge: at the centre
   // of a 10 by 10 square the edges are 5 away. Shapes tagged as internal in the point's own cell
   // are therefore added without a distance test.
   PixelRef c = pointToCell(p, true, 1);
   ShapeCell& home = cellAt(c.x, c.y);
   for (size_t i = 0; i < home.size(); i++) {
      if (home[i].tags & SHAPE_INTERNAL) {
         int index = getShapeIndex(home[i].shapeRef);
         if (index != -1) {
            out.insert_sorted(index, 0);
         }
      }
   }
   // Counts everything in the list, including what the caller had put there before.
   return static_cast<int>(out.size());
}

Rect2f ShapeMap::getSelectionBounds()
{
   Rect2f bounds;
   for (size_t i = 0; i < selection.size(); i++) {
      const Line& r = shapeAt(selection[i]).region;
      // The first region replaces the default bounds; a union with them could stretch the result
      // to a place where nothing is selected.
      if (i == 0) {
         bounds.min = r.min;
         bounds.max = r.max;
      } else {
         bounds = unionRect(bounds, r);
      }
   }
   return bounds;
}

bool ShapeMap::makeLayerFromSelection(const pstring& layerName)
{
   if (selection.size() == 0) {
      return false;
   }
   // Called while the rows are still selected, since only the name is passed. If it fails, the
   // selection stays as it was.
   if (!attributes.insertLayer(layerName)) {
      return false;
   }
   attributes.deselectAll();
   emptySelection();
   return true;
}

void ShapeMap::setDisplayedAttribute(int column)
{
   if (displayInvalid || column != displayedAttribute) {
      displayedAttribute = column;
      refreshDisplay();
   }
}

int ShapeMap::getDisplayedAttribute()
{
   int tableColumn = attributes.getDisplayColumn();
   // The table has the last word on which column is shown, and its colour parameters are taken
   // over along with it. At -2 the map keeps its own column.
   if (displayedAttribute != tableColumn && tableColumn != -2) {
      displayedAttribute = tableColumn;
      displayParams = attributes.displayParams;
   }
   return displayedAttribute;
}

void ShapeMap::setColourScaleParams(const ColourScaleParams& params, bool all)
{
   if (all) {
      attributes.setColourScaleParamsAll(params);
   } else {
      attributes.setColourScaleParams(getDisplayedAttribute(), params);
   }
   // Stored last, because getDisplayedAttribute above may overwrite the parameters with the
   // table's.
   displayParams = params;
}
