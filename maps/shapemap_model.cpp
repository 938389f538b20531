/*
 * Builds single shapes with their derived geometry and handles the map's life cycle: construction,
 * copying, emptying and the selection reset. A selection is recorded three times, in the map's
 * index list, in a flag on each shape and in the attribute table, so the code that clears it has
 * to reach all three. The table also receives display requests and column edits through the small
 * functions at the end.
 */
#include "maps/shapemap.h"

using namespace shapegeom;

VemoShape::VemoShape(unsigned char shapeType) : type(shapeType) {}

VemoShape::VemoShape(const Point2f& point) : centroid(point), region(point, point), type(SHAPE_POINT) {}

// The region keeps the line itself, so its ends can be read back from there. The centroid is the
// midpoint, for example (2, 1) for a line from (0, 0) to (4, 2), and the length is stored as the
// perimeter.
VemoShape::VemoShape(const Line& line) : region(line), type(SHAPE_LINE)
{
   Point2f a = line.start();
   Point2f b = line.end();
   centroid = Point2f((a.x + b.x) * 0.5, (a.y + b.y) * 0.5);
   perimeter = line.length();
}

// The modulo joins the last vertex back to the first: with 4 vertices, edge 3 runs from vertex 3
// to vertex 0. The shape must have at least one vertex.
Line VemoShape::edge(int i) const
{
   int n = vertexCount();
   return Line(vertex(i), vertex((i + 1) % n));
}

void VemoShape::setCentroidAreaPerim()
{
   centroid = Point2f(0.0, 0.0);
   area = 0.0;
   perimeter = 0.0;
   int n = vertexCount();
   for (int i = 0; i < n; i++) {
      const Point2f& p = vertex(i);
      const Point2f& q = vertex((i + 1) % n);
      double a = (p.x * q.y - q.x * p.y) * 0.5;
      area += a;
      centroid.x += (p.x + q.x) * a / 6.0;
      centroid.y += (p.y + q.y) * a / 6.0;
      perimeter += dist(p, q);
   }
   type &= static_cast<unsigned char>(~SHAPE_CCW);
   if (area >= 0.0) {
      type |= SHAPE_CCW;
   }
   // Must run while the area still has its sign: for clockwise shapes both the sums and the area
   // are negative and the signs cancel. In the unit square the x sum is 0.25, which becomes 0.5
   // here.
   centroid.x *= 2.0 / area;
   centroid.y *= 2.0 / area;
   area = std::fabs(area);
   // The loop also measured the edge from the last vertex to the first, which an open shape lacks.
   // The path (0, 0), (3, 0), (3, 4) sums to 12 and ends as 7.
   if (!isClosed() && n > 0) {
      perimeter -= dist(vertex(n - 1), vertex(0));
   }
}

ShapeMap::ShapeMap(const pstring& mapName, int type)
    : name(mapName), mapType(type), attributes(mapName)
{
   rows = 0;
   cols = 0;
   region = Rect2f();
}

ShapeMap::ShapeMap(const ShapeMap& other)
    : PixelBase(other), name(other.name), mapType(other.mapType), hasGraph(other.hasGraph),
      nextObjectRef(other.nextObjectRef), nextShapeRef(other.nextShapeRef),
      drawListStale(other.drawListStale), pixelShapes(other.pixelShapes), shapes(other.shapes),
      objects(other.objects), undoEvents(other.undoEvents), attributes(other.attributes),
      connectors(other.connectors), tolerance(other.tolerance), drawOrder(other.drawOrder),
      drawCursor(other.drawCursor), displayInvalid(other.displayInvalid),
      pendingVertices(other.pendingVertices), displayedAttribute(other.displayedAttribute),
      displayParams(other.displayParams), showLines(other.showLines), showFill(other.showFill),
      showCentroids(other.showCentroids), show(other.show), editable(other.editable),
      hasSelection(other.hasSelection), selection(other.selection),
      mapInfoHeader(other.mapInfoHeader ? std::make_unique<MapInfoHeader>(*other.mapInfoHeader)
                                        : nullptr),
      links(other.links), unlinks(other.unlinks), linkCursor(other.linkCursor),
      unlinkCursor(other.unlinkCursor), polygonRef(other.polygonRef)
{
}

ShapeMap::~ShapeMap() = default;

int ShapeMap::getShapeIndex(int ref)
{
   return static_cast<int>(shapes.find_index(ref));
}

void ShapeMap::freeGrid()
{
   pixelShapes.clear();
   pixelShapes.shrink_to_fit();
   drawOrder.clear();
   drawOrder.shrink_to_fit();
}

void ShapeMap::removeAllShapes()
{
   // Goes first because clearing the selection looks up each selected shape by index, which needs
   // the shapes to be present still.
   clearSelection();
   freeGrid();
   rows = 0;
   cols = 0;
   shapes.clear_and_free();
   objects.clear_and_free();
   undoEvents.clear_and_free();
   connectors.clear_and_free();
   clearTable();
   links.clear_and_free();
   unlinks.clear_and_free();
   region = Rect2f();
   nextObjectRef = -1;
   nextShapeRef = -1;
   displayedAttribute = -1;
   polygonRef = -1;
}

// Resets the map's side only. The table's selected rows are left to the caller, which calls
// deselectAll beside this.
void ShapeMap::emptySelection()
{
   for (size_t i = 0; i < selection.size(); i++) {
      shapeAt(selection[i]).selected = 0;
   }
   selection.clear_and_free();
   hasSelection = 0;
}

bool ShapeMap::clearSelection()
{
   if (selection.size() == 0) {
      return true;
   }
   attributes.deselectAll();
   emptySelection();
   return true;
}

void ShapeMap::refreshDisplay()
{
   // While this flag is up, setDisplayedAttribute refreshes even when asked for the column already
   // shown.
   displayInvalid = 1;
   attributes.setDisplayColumn(displayedAttribute, true);
   displayInvalid = 0;
}

// The few places where the map reaches into its table's rows and columns.

void ShapeMap::lockColumn(int column)
{
   attributes.getColumn(column).locked = true;
}

int ShapeMap::rowDisplayRank(int row) const
{
   return attributes.getRow(row).displayRank;
}

bool ShapeMap::rowVisible(int row) const
{
   // A row shows when it shares at least one layer bit with the visible mask: 0b0110 against
   // 0b0100 shows, against 0b1001 it does not.
   return (attributes.getRow(row).layerMask & attributes.visibleLayerMask) != 0;
}

// The table empties itself, so that it also stops displaying a column it
// no longer has.
void ShapeMap::clearTable()
{
   attributes.clearRowsAndColumns();
}

// Moves a row's value in a maintained count column up or down by one; a
// missing value going up becomes 1 and going down stays missing.
void ShapeMap::adjustConnectivity(int row, int column, int delta)
{
   if (row < 0 || column < 0) {
      return;
   }
   float old = attributes.getValue(row, column);
   float now;
   if (old == -1.0f) {
      if (delta < 0) {
         return;
      }
      now = static_cast<float>(delta);
   } else {
      now = old + static_cast<float>(delta);
   }
   attributes.changeValue(row, column, now);
}
