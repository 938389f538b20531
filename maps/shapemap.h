#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "foundation/geometry.h"
#include "foundation/pairs.h"
#include "foundation/pixelref.h"
#include "foundation/pcompactvec.h"
#include "foundation/pmemvec.h"
#include "foundation/prefvec.h"
#include "foundation/psubvec.h"
#include "foundation/pstring.h"
#include "maps/attributetable.h"
#include "maps/connector.h"
#include "maps/mapinfoheader.h"
#include "maps/pixelbase.h"
#include "maps/pointmapview.h"
#include "maps/shapecell.h"

// Extents of rectangles in the terms the shape map works in.
namespace shapegeom {
inline double width(const Rect2f& r) { return r.width(); }
inline double height(const Rect2f& r) { return r.height(); }
inline double extent(const Rect2f& r) { return std::max(r.width(), r.height()); }
// The length of a rectangle's diagonal: a line's length.
inline double diagonal(const Rect2f& r) { return std::sqrt(r.width() * r.width() + r.height() * r.height()); }
inline bool containsInclusive(const Rect2f& r, const Point2f& p)
{
   return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;
}
} // namespace shapegeom

// Kind bits of VemoShape::type; SHAPE_KIND masks the kind (point, line or
// poly) from the flags above it.
enum : unsigned char {
   SHAPE_KIND = 0x0f,
   SHAPE_POINT = 0x01,
   SHAPE_LINE = 0x02,
   SHAPE_POLY = 0x04,
   SHAPE_CLOSED = 0x40,
   SHAPE_POLYGON = 0x44,
   SHAPE_CCW = 0x80
};

// Tags of a grid cell entry.
enum : unsigned char {
   SHAPE_L = 0x01,        // -x side faces the outside of a polygon's border
   SHAPE_B = 0x02,        // -y side
   SHAPE_R = 0x04,        // +x side
   SHAPE_T = 0x08,        // +y side
   SHAPE_UNTRACED = 0x10, // border cell that the border trace did not reach
   SHAPE_INTERNAL = 0x20, // wholly inside a polygon
   SHAPE_CENTRE = 0x40    // a point, line or polyline passes through
};

// One crossing of a shape's outline with the border of a clipping rectangle.
struct VemoEdgeU : public BorderPosition
{
   int pointIndex = -1;
   unsigned char entering = 0;
};

// A point, line, polyline or polygon. Polylines and polygons keep their
// vertices in the base vector (the first is never repeated at the end);
// points and lines keep none and live in `region` and `centroid`.
class VemoShape : public pcompactvec<Point2f>
{
public:
   Point2f centroid;
   Line region;
   double area = 0.0;
   double perimeter = 0.0;
   // The two bytes sit together at the end, where they share one word.
   unsigned char type = 0;
   unsigned char selected = 0;

   explicit VemoShape(unsigned char shapeType = 0);
   explicit VemoShape(const Point2f& point);
   explicit VemoShape(const Line& line);
   VemoShape(const VemoShape& other) = default;
   VemoShape& operator=(const VemoShape& other) = default;
   ~VemoShape() = default;

   bool isPoint() const { return type == SHAPE_POINT; }
   bool isLine() const { return type == SHAPE_LINE; }
   bool isClosed() const { return (type & SHAPE_CLOSED) != 0; }
   bool isOpenPolyline() const { return (type & SHAPE_POLYGON) == SHAPE_POLY; }
   int vertexCount() const { return static_cast<int>(size()); }
   const Point2f& vertex(int i) const { return (*this)[static_cast<size_t>(i)]; }
   // Edge i of a polygon runs from vertex i to vertex (i + 1) mod n.
   Line edge(int i) const;

   void setCentroid(const Point2f& point) { centroid = point; }
   // Centroid and absolute area of the closed vertex ring and the length of
   // the outline (without the closing edge for an open polyline); sets bit
   // 0x80 when the signed area is zero or positive.
   void setCentroidAreaPerim();

   pqvector<VemoEdgeU> getEdgeCrossings(const Rect2f& rect) const;

   bool read(std::istream& stream, int version);
   bool write(std::ostream& stream) const;
};

// An integer list with a point; only read from files and written back.
class VemoObject : public pvector<int>
{
public:
   Point2f point;
};


// One undo record: 1 a shape was added, 2 deleted, 3 moved; `geometry` is
// the shape as it was before the edit (an empty shape for an add).
struct VemoEvent
{
   enum { ADD = 1, DELETE = 2, MOVE = 3 };
   int action = 0;
   int shapeRef = -1;
   VemoShape geometry;

   VemoEvent() = default;
   VemoEvent(int a, int ref, const VemoShape& shape) : action(a), shapeRef(ref), geometry(shape) {}
   virtual ~VemoEvent() = default;
};

// A layer of shapes keyed by shape reference, with one attribute row per
// shape, a square grid of cells as its spatial index and, while `hasGraph`
// is set, one Connector per shape with hand-made links and unlinks.
class ShapeMap : public PixelBase
{
public:
   pstring name;
   int mapType;
   unsigned char hasGraph = 0;
   int nextObjectRef = -1;
   int nextShapeRef = -1;
   unsigned char drawListStale = 0;
   // Cell (x, y) is pixelShapes[x * rows + y]; empty until the grid is made.
   std::vector<ShapeCell> pixelShapes;
   pqmap<int, VemoShape> shapes;
   pqmap<int, VemoObject> objects;
   prefvec<VemoEvent> undoEvents;
   AttributeTable attributes;
   prefvec<Connector> connectors;
   double tolerance = 0.0;
   std::vector<int> drawOrder;
   int drawCursor = -1;
   unsigned char displayInvalid = 0;
   pqvector<Point2f> pendingVertices;
   int displayedAttribute = -1;
   ColourScaleParams displayParams;
   unsigned char showLines = 1;
   unsigned char showFill = 1;
   unsigned char showCentroids = 0;
   unsigned char show = 1;
   unsigned char editable = 0;
   unsigned char hasSelection = 0;
   pvector<int> selection;
   std::unique_ptr<MapInfoHeader> mapInfoHeader;
   pqvector<OrderedIntPair> links;
   pqvector<OrderedIntPair> unlinks;
   int linkCursor = -1;
   int unlinkCursor = -1;
   // The shape the interactive polygon tool is drawing, -1 when none.
   int polygonRef = -1;

   ShapeMap(const pstring& mapName = pstring(), int type = 2);
   ShapeMap(const ShapeMap& other);
   ShapeMap& operator=(const ShapeMap&) = delete;
   virtual ~ShapeMap();

   const pstring& getName() const { return name; }
   int getShapeCount() const { return static_cast<int>(shapes.size()); }
   bool hasGrid() const { return rows > 0 && cols > 0 && !pixelShapes.empty(); }
   // The shape index of a reference, -1 when absent.
   int getShapeIndex(int ref);
   VemoShape& shapeAt(int index) { return shapes.value(static_cast<size_t>(index)); }
   const VemoShape& shapeAt(int index) const { return shapes.value(static_cast<size_t>(index)); }
   int refAt(int index) const { return shapes.key(static_cast<size_t>(index)); }

   void removeAllShapes();
   bool clearSelection();

   // Grid and pixelation.
   static int gridSide(int shapeCount);
   void initGrid(int shapeCount, const Rect2f& bounds);
   double getSpacing() const;
   PixelRef pointToCell(const Point2f& point, bool constrain = true, int scale = 1) const override;
   void makeShapePixels(int ref);
   ShapeCell& cellAt(int x, int y) { return pixelShapes[static_cast<size_t>(x) * rows + y]; }
   bool inGrid(int x, int y) const { return x >= 0 && y >= 0 && x < cols && y < rows; }

   // Point queries.
   int pointInPolygonCell(const Point2f& point, const ShapeRef& entry);
   int polygonAtPoint(const Point2f& point);
   void getPolygonsContaining(const Point2f& point, pvector<int>& out);
   int getClosestLine(const Point2f& point);
   double valueAtPoint(const Point2f& point);
   Point2f getClosestVertex(const Point2f& point);

   // Line and shape queries; out holds shape indices, ascending.
   void getShapesTouchingLine(const Line& line, pvector<int>& out, int excludeRef, double tol);
   void getPolygonOverlaps(int ref, pvector<int>& out, double tol);
   int getShapeConnections(int ref, pvector<int>& out, double tol);

   // Drawing pass.
   void setDrawingRegion(const Rect2f& view);
   bool advanceDrawingCursor(bool& atEnd);
   VemoShape& currentDrawingShape();

   // Selection.
   bool selectRegion(const Rect2f& rect, bool add);
   bool selectShapesByKey(const pvector<int>& refs, bool add);
   bool selectShapes(const pvector<int>& indices, bool add);
   int getShapesWithinRadius(const Point2f& point, double radius, pvector<int>& out);
   Rect2f getSelectionBounds();
   bool makeLayerFromSelection(const pstring& layerName);
   void setDisplayedAttribute(int column);
   int getDisplayedAttribute();
   // The thresholds and scale of the displayed column, or of every column.
   void setColourScaleParams(const ColourScaleParams& params, bool all);

   // Connections, links and unlinks.
   int connectIntersected(int index, bool lineMode);
   int getLineConnections(int ref, pvector<int>& out, double tol);
   // The indices of the line shapes whose lines cross line shape `index`,
   // ascending, each candidate met in the grid cells along the line tested
   // once. Reads the map only, so several threads may ask at once.
   void lineCrossings(int index, std::vector<int>& out, double tol) const;
   // The shape index of a reference without moving the shape list's search
   // position; -1 when absent.
   int indexOfRef(int ref) const;
   bool connectDirected(int index, int direction, int segment, int8_t dir, float weight);
   bool connectUndirected(int index1, int index2, bool refresh);
   bool disconnect(int index1, int index2, bool refresh);
   void makeAllConnections();
   bool importUnlinks(std::istream& stream, int keyColumn);
   bool joinAtPoint(const Point2f& point);
   bool unjoinAtPoint(const Point2f& point);
   bool nextLinkLine();
   Line getLinkLine();
   bool nextUnlinkPoint();
   Point2f getUnlinkPoint();

   // Editing and undo.
   int addLineShape(const Line& line, bool fromUser, bool temporary);
   int addPointShape(const Point2f& point, bool temporary);
   int addPolyShape(const pqvector<Point2f>& points, bool open, bool temporary);
   int addPolyShape(const pcompactvec<Point2f>& points, bool open, bool temporary);
   int addShapeCopy(const VemoShape& shape, int ref);
   bool relocateShape(int ref, const Line& line, bool undoing);
   void removeFromGrid(int ref);
   int removeShape(int ref, bool undoing);
   void removeSelectedShapes();
   void undo();
   int startPolygon(const Line& line);
   bool addPolygonVertex(const Point2f& point);
   bool finishPolygon();
   bool abandonPolygon();
   void beginShape();
   void addVertex(const Point2f& point);
   int endShape(bool open);
   void commitShapes();

   // Binary form.
   bool read(std::istream& stream, int version, bool drawingLayer = false);
   bool write(std::ostream& stream, int version = 440);

   // Sets displayInvalid, rebuilds the table's display index for the
   // displayed column and clears displayInvalid again.
   void refreshDisplay();

   // Text tables, MapInfo tables and conversions between maps.
   bool importTextTable(std::istream& stream, bool commaSeparated);
   bool exportAttributeTable(std::ostream& stream, char delimiter, bool updatedOnly) const;
   void exportUnlinkPoints(std::ostream& stream, char delimiter) const;
   int importMapInfo(std::istream& mif, std::istream& mid);
   bool exportMapInfo(std::ostream& mif, std::ostream& mid);
   bool convertPointsToPolygons(double radius, bool selectedOnly);
   void copy(const ShapeMap& source, int flags);
   int makePolyFromPointSelection(const PointMapView& pointMap);
   // Lays the grid that polygons traced from the point map's cells get:
   // over its cells, half a cell wider on every side.
   void initGridOverPoints(const PointMapView& pointMap);
   void getOverlappingShapes(const VemoShape& shape, pvector<int>& out);

protected:
   template <class Points>
   int addPolyShapeFrom(const Points& points, bool open, bool temporary);
   void freeGrid();
   void addToSelection(int index);
   void emptySelection();
   // Grows the region (rebuilding the grid) when the extent does not lie in
   // it; returns true when every shape must be pixelated again.
   bool makeRoom(const Rect2f& bounds);
   int insertNewShape(const VemoShape& shape, const Rect2f& bounds, bool withRow);
   // The grid cells a line passes through, in walking order.
   std::vector<ShapeCell*> gridCellsOnLine(const Line& line);
   const ShapeCell& cellAt(int x, int y) const { return pixelShapes[static_cast<size_t>(x) * rows + y]; }
   // Enters index into the connection list of each of its neighbours and
   // counts them up in the given column.
   void connectBackToNeighbours(int index, int column);
   // Adds each shape to the list of every shape its own list names.
   void symmetriseConnections();
   // The cell of a point strictly inside the region, or null.
   ShapeCell* cellOfPoint(const Point2f& point);
   void pixelateAfterRoom(bool rebuilt, int ref);
   void pixelateAll();
   void pixelatePolygon(VemoShape& shape, int ref);
   bool pointInRegionStrictly(const Point2f& point) const;
   double connectionTolerance() const;
   void adjustConnectivity(int row, int column, int delta);
   void lockColumn(int column);
   int rowDisplayRank(int row) const;
   bool rowVisible(int row) const;
   void clearTable();
   void refreshIfDisplayed(int column);
   void renumberAfterRemoval(int index);
   void renumberAfterInsertion(int index);
   void readOldLineLayer(std::istream& stream, int version);
};
