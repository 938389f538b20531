/*
 * Lets a host read, edit, select, link and analyse the shapes of one map through a handle that
 * borrows the map. Members check the map pointer and the index, then pass the work to ShapeMap,
 * with calls that may throw run inside guarded so that a failure value comes back instead. Walks
 * over shapes and over the selection keep their place in the handle, while walks over links keep
 * it in the map's own connector. Members that remove or begin shapes reset the handle's cursors.
 * Segment analysis and unlinking need the map to be a ShapeGraph.
 */
#include <cmath>
#include <fstream>
#include <string>

#include "axial/shapegraph.h"
#include "plugin/organizer.h"

namespace {

bool finite(const DPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

DPoint toDPoint(const Point2f& p) { return DPoint(p.x, p.y); }

// Covers the null map too, so callers can put this test first and use m_map after it without
// another check.
bool validShape(ShapeMap* map, int index)
{
   return map != nullptr && index >= 0 && index < map->getShapeCount();
}

// The connection record of a shape, or null when the map keeps none for it.
Connector* connectorOf(ShapeMap* map, int index)
{
   // The connector list can be shorter than the shape list, so a valid shape index is not enough
   // to read from it.
   if (!validShape(map, index) || static_cast<size_t>(index) >= map->connectors.size()) {
      return nullptr;
   }
   return &map->connectors[static_cast<size_t>(index)];
}

// The connector mode of a link kind: all links (plain connections outside
// segment maps), forward links, backward links; -1 for another kind.
int connectorMode(ShapeMap* map, int linkKind)
{
   // For a segment map kinds 0, 1 and 2 become modes 1, 2 and 3. In another map kind 0 becomes
   // mode 0, while kinds 1 and 2 still give 2 and 3.
   switch (linkKind) {
   case 0:
      return map->mapType == MAP_SEGMENT ? 1 : 0;
   case 1:
      return 2;
   case 2:
      return 3;
   default:
      return -1;
   }
}

} // namespace

IShapeMap::IShapeMap() : m_shapeCursor(-1), m_selectionCursor(-1), m_map(nullptr) {}

// Both handles then refer to the same map, but each walks on with its own cursors from where the
// other one stood.
IShapeMap::IShapeMap(const IShapeMap& other)
    : m_shapeCursor(other.m_shapeCursor), m_selectionCursor(other.m_selectionCursor),
      m_map(other.m_map)
{
}

IShapeMap& IShapeMap::operator=(const IShapeMap& other)
{
   m_shapeCursor = other.m_shapeCursor;
   m_selectionCursor = other.m_selectionCursor;
   m_map = other.m_map;
   return *this;
}

// The map is borrowed, so it outlives the handle and is not deleted here.
IShapeMap::~IShapeMap() = default;

// The pointer must have been a ShapeMap pointer when it became void: the cast back cannot adjust
// the address of a derived object. The cursors are kept, so a different map is walked from the old
// position unless a getFirst call comes first.
void IShapeMap::setData(void* map)
{
   m_map = static_cast<ShapeMap*>(map);
}

const char* IShapeMap::getMapName()
{
   return m_map != nullptr ? m_map->getName().c_str() : nullptr;
}

int IShapeMap::getMapType()
{
   if (m_map == nullptr) {
      return 0;
   }
   switch (m_map->mapType) {
   case 1:
   case MAP_DATA:
   case MAP_CONVEX:
   case MAP_AXIAL:
   case MAP_SEGMENT:
   case MAP_MURN:
      return m_map->mapType;
   // An all-line map is reported as axial, in step with isAxialMap.
   case MAP_ALLLINE:
      return MAP_AXIAL;
   case 4:
      return MAP_MURN;
   default:
      return 0;
   }
}

bool IShapeMap::isDataMap() { return m_map != nullptr && m_map->mapType == MAP_DATA; }
bool IShapeMap::isDrawingMap() { return m_map != nullptr && m_map->mapType == 1; }
bool IShapeMap::isSegmentMap() { return m_map != nullptr && m_map->mapType == MAP_SEGMENT; }
bool IShapeMap::isAxialMap()
{
   return m_map != nullptr && (m_map->mapType == MAP_AXIAL || m_map->mapType == MAP_ALLLINE);
}

int IShapeMap::getShapeCount() { return m_map != nullptr ? m_map->getShapeCount() : -1; }

void IShapeMap::clearMap()
{
   guardedVoid([&] {
      if (m_map != nullptr) {
         m_map->removeAllShapes();
         // The old positions name shapes that are gone; -1 makes the next getNextShape start at 0.
         m_shapeCursor = -1;
         m_selectionCursor = -1;
      }
   });
}

const char* IShapeMap::getDisplayedAttributeColumn()
{
   // The return type is spelled out because the lambda returns both nullptr and a const char
   // pointer, from which no single type can be deduced.
   return guarded<const char*>(nullptr, [&]() -> const char* {
      if (m_map == nullptr) {
         return nullptr;
      }
      return displayedColumnName(m_map->attributes, m_map->getDisplayedAttribute());
   });
}

void IShapeMap::setDisplayedAttributeColumn(const char* name)
{
   guardedVoid([&] {
      // A missing map gives -2 as well, so the one test below covers a null map, a null name and
      // an unknown column. -1 passes it, being the reference column.
      const int column = m_map != nullptr ? columnToDisplay(m_map->attributes, name) : -2;
      if (column == -2) {
         return;
      }
      // Rebuilt even when the same column is named again.
      m_map->displayInvalid = 1;
      m_map->setDisplayedAttribute(column);
   });
}

bool IShapeMap::exportMap(const char* file, const char* type)
{
   return guarded(false, [&] {
      if (m_map == nullptr || file == nullptr || type == nullptr) {
         return false;
      }
      const std::string kind(type);
      if (kind != "MIF" && kind != "mif") {
         return false;
      }
      std::string base(file);
      // Drops an ending the caller already gave: "town.mif" writes town.mif and town.mid, not
      // town.mif.mif. A name shorter than four characters cannot hold the ending, and substr would
      // throw on the wrapped offset.
      if (base.size() >= 4) {
         const std::string tail = base.substr(base.size() - 4);
         if (tail == ".mif" || tail == ".MIF") {
            base.resize(base.size() - 4);
         }
      }
      // Opening truncates, so earlier files of these names lose their contents even when the
      // export fails later.
      std::ofstream mif(base + ".mif", std::ios::binary | std::ios::trunc);
      std::ofstream mid(base + ".mid", std::ios::binary | std::ios::trunc);
      if (!mif.is_open() || !mid.is_open()) {
         return false;
      }
      m_map->exportMapInfo(mif, mid);
      // Buffered output reaches the disk only now, so the stream states are worth testing after
      // the flush and not before.
      mif.flush();
      mid.flush();
      // A full disk is a failure, not a written file.
      return mif.good() && mid.good();
   });
}

int IShapeMap::getFirstShape()
{
   m_shapeCursor = (m_map != nullptr && m_map->getShapeCount() > 0) ? 0 : -1;
   return m_shapeCursor;
}

int IShapeMap::getNextShape()
{
   if (m_map == nullptr) {
      return -1;
   }
   // The sum is made in 64 bits so that it cannot overflow. With three shapes the calls give 0, 1,
   // 2, then -1, and the one after that starts again at 0.
   const int64_t next = static_cast<int64_t>(m_shapeCursor) + 1;
   m_shapeCursor = (next >= 0 && next < m_map->getShapeCount()) ? static_cast<int>(next) : -1;
   return m_shapeCursor;
}

// After setCursorShape(4) the next getNextShape gives 5 if there is such a shape; after a bad
// index it gives 0.
void IShapeMap::setCursorShape(int index)
{
   // A cursor that names no shape would send the walk outside the list.
   m_shapeCursor = validShape(m_map, index) ? index : -1;
}

bool IShapeMap::isPointShape(int index)
{
   return validShape(m_map, index) && m_map->shapeAt(index).type == SHAPE_POINT;
}

bool IShapeMap::isLineShape(int index)
{
   return validShape(m_map, index) && m_map->shapeAt(index).type == SHAPE_LINE;
}

bool IShapeMap::isPolyLineShape(int index)
{
   // The mask removes unrelated type bits. What is left equals SHAPE_POLY for a polyline and the
   // whole mask for a polygon, so the two tests cannot both hold.
   return validShape(m_map, index) && (m_map->shapeAt(index).type & SHAPE_POLYGON) == SHAPE_POLY;
}

bool IShapeMap::isPolygonShape(int index)
{
   return validShape(m_map, index) && (m_map->shapeAt(index).type & SHAPE_POLYGON) == SHAPE_POLYGON;
}

int IShapeMap::getVertexCount(int index)
{
   if (!validShape(m_map, index)) {
      return -1;
   }
   const VemoShape& shape = m_map->shapeAt(index);
   // Points and lines keep their geometry outside the vertex list.
   if (shape.isPoint()) {
      return 1;
   }
   if (shape.isLine()) {
      return 2;
   }
   return shape.vertexCount();
}

DPoint IShapeMap::getVertex(int index, int vertex)
{
   if (!validShape(m_map, index) || vertex < 0 || vertex >= getVertexCount(index)) {
      return DPoint();
   }
   const VemoShape& shape = m_map->shapeAt(index);
   if (shape.isPoint()) {
      return toDPoint(shape.centroid);
   }
   if (shape.isLine()) {
      // The ends come in the line's left and right order, which need not be the order in which
      // they were added. Vertex 0 equals the a end from getLineCoords.
      return toDPoint(vertex == 0 ? shape.region.leftEnd() : shape.region.rightEnd());
   }
   return toDPoint(shape.vertex(vertex));
}

DPoint IShapeMap::getPointCoords(int index)
{
   if (!validShape(m_map, index)) {
      return DPoint();
   }
   // The type is not checked: a line or polygon gives its centroid.
   return toDPoint(m_map->shapeAt(index).centroid);
}

DLine IShapeMap::getLineCoords(int index)
{
   if (!validShape(m_map, index) || !m_map->shapeAt(index).isLine()) {
      return DLine();
   }
   const Line& line = m_map->shapeAt(index).region;
   return DLine(toDPoint(line.leftEnd()), toDPoint(line.rightEnd()));
}

int IShapeMap::getShape(const DPoint& point)
{
   return guarded(-1, [&] {
      if (m_map == nullptr || !finite(point)) {
         return -1;
      }
      return m_map->getClosestLine(Point2f(point.x, point.y));
   });
}

void IShapeMap::beginShape()
{
   m_shapeCursor = -1;
   m_selectionCursor = -1;
   if (m_map != nullptr) {
      m_map->beginShape();
   }
}

// A refused vertex is dropped without a sign to the caller, and the shape goes on without it.
void IShapeMap::addVertex(const DPoint& point)
{
   guardedVoid([&] {
      // A vertex that is not a number would poison the map's region.
      if (m_map != nullptr && finite(point)) {
         m_map->addVertex(Point2f(point.x, point.y));
      }
   });
}

int IShapeMap::endShape(bool closed)
{
   // The map's endShape takes the opposite flag, true for an open shape, hence the negation.
   return guarded(-1, [&] { return m_map != nullptr ? m_map->endShape(!closed) : -1; });
}

void IShapeMap::commitShapes()
{
   guardedVoid([&] {
      if (m_map != nullptr) {
         m_map->commitShapes();
      }
   });
}

bool IShapeMap::removeShape(int index)
{
   return guarded(false, [&] {
      if (m_map == nullptr) {
         return false;
      }
      // The selection and both cursors are reset before the index is tested, so a call that
      // returns false for a bad index has still cleared them.
      m_map->clearSelection();
      m_shapeCursor = -1;
      m_selectionCursor = -1;
      if (!validShape(m_map, index)) {
         return false;
      }
      // The map removes by reference number, not by place in the list, so the index is translated
      // first.
      m_map->removeShape(m_map->refAt(index), true);
      return true;
   });
}

int IShapeMap::getSelectedShapeCount()
{
   return m_map != nullptr ? static_cast<int>(m_map->selection.size()) : -1;
}

int IShapeMap::getFirstSelectedShape()
{
   if (m_map == nullptr || m_map->selection.size() == 0) {
      m_selectionCursor = -1;
      return -1;
   }
   m_selectionCursor = 0;
   return m_map->selection[0];
}

int IShapeMap::getNextSelectedShape()
{
   // The cursor is a place in the selection list, not a shape index. It is checked against the
   // present size on each call, because the selection may have shrunk: at cursor 3 with two shapes
   // left, 4 >= 2 ends the walk. The call after that starts again at the first.
   if (m_map == nullptr || m_map->selection.size() == 0 || m_selectionCursor < -1 ||
       static_cast<int64_t>(m_selectionCursor) + 1 >= static_cast<int64_t>(m_map->selection.size())) {
      m_selectionCursor = -1;
      return -1;
   }
   m_selectionCursor++;
   return m_map->selection[static_cast<size_t>(m_selectionCursor)];
}

void IShapeMap::selectShape(int index, bool clear)
{
   guardedVoid([&] {
      // A bad index leaves the old selection alone, even when clear is true.
      if (!validShape(m_map, index)) {
         return;
      }
      pvector<int> one;
      one.push_back(index);
      // The map's flag means "add to the selection", the reverse of clear.
      m_map->selectShapes(one, !clear);
   });
}

int IShapeMap::selectShapesWithinRadius(const DPoint& centre, double radius)
{
   return guarded(-1, [&] {
      if (m_map == nullptr || !finite(centre) || !std::isfinite(radius) || radius < 0.0) {
         return -1;
      }
      pvector<int> found;
      const int n = m_map->getShapesWithinRadius(Point2f(centre.x, centre.y), radius, found);
      // The shapes found join those already selected. The number returned is the search's own
      // count, not the size of the resulting selection.
      m_map->selectShapes(found, true);
      return n;
   });
}

void IShapeMap::clearSelection()
{
   guardedVoid([&] {
      if (m_map != nullptr) {
         m_map->clearSelection();
      }
   });
}

int IShapeMap::connectIntersected(int index)
{
   return guarded(-1, [&] {
      if (!validShape(m_map, index)) {
         return -1;
      }
      return m_map->connectIntersected(index, false);
   });
}

bool IShapeMap::connectUndirected(int index1, int index2)
{
   return guarded(false, [&] {
      if (!validShape(m_map, index1) || !validShape(m_map, index2)) {
         return false;
      }
      return m_map->connectUndirected(index1, index2, false);
   });
}

bool IShapeMap::disconnect(int index1, int index2)
{
   return guarded(false, [&] {
      if (!validShape(m_map, index1) || !validShape(m_map, index2)) {
         return false;
      }
      return m_map->disconnect(index1, index2, false);
   });
}

bool IShapeMap::connectDirected(int fromIndex, int fromEnd, int toIndex, int toEnd, double weight)
{
   return guarded(false, [&] {
      if (!validShape(m_map, fromIndex) || !validShape(m_map, toIndex) || !std::isfinite(weight)) {
         return false;
      }
      // Only 1 names the one end; every other value, 0 included, is taken as -1.
      const int from = fromEnd == 1 ? 1 : -1;
      const int8_t to = toEnd == 1 ? 1 : -1;
      // False only when the map keeps no links for the shape.
      return m_map->connectDirected(fromIndex, from, toIndex, to, static_cast<float>(weight));
   });
}

void IShapeMap::makeAllConnections()
{
   guardedVoid([&] {
      if (m_map != nullptr) {
         m_map->makeAllConnections();
      }
   });
}

int IShapeMap::getConnectedShapeCount(int index, int linkKind)
{
   return guarded(0, [&] {
      Connector* connector = connectorOf(m_map, index);
      // A missing connector also gives -1, so the next line covers both a shape without links and
      // an unknown kind before the pointer is used.
      const int mode = connector != nullptr ? connectorMode(m_map, linkKind) : -1;
      return mode == -1 ? 0 : connector->getConnectedCount(mode);
   });
}

int IShapeMap::getFirstConnectedShape(int index, int linkKind)
{
   return guarded(-1, [&] {
      Connector* connector = connectorOf(m_map, index);
      const int mode = connector != nullptr ? connectorMode(m_map, linkKind) : -1;
      if (mode == -1) {
         return -1;
      }
      // The cursor belongs to the shape's connector in the map. Two handles, or two link kinds,
      // walking the links of the same shape therefore move each other's position.
      connector->cursor = 0;
      return connector->getConnectedRef(mode);
   });
}

int IShapeMap::getNextConnectedShape(int index, int linkKind)
{
   return guarded(-1, [&] {
      Connector* connector = connectorOf(m_map, index);
      const int mode = connector != nullptr ? connectorMode(m_map, linkKind) : -1;
      // A cursor of -1 is accepted, as the step below brings it to 0; anything lower would still
      // be negative after it.
      if (mode == -1 || connector->cursor < -1) {
         return -1;
      }
      connector->cursor++;
      return connector->getConnectedRef(mode);
   });
}

int IShapeMap::getConnectionDirection(int index, int linkKind)
{
   return guarded(-1, [&] {
      Connector* connector = connectorOf(m_map, index);
      if (connector == nullptr || m_map->mapType != MAP_SEGMENT) {
         return -1;
      }
      const int mode = connectorMode(m_map, linkKind);
      if (mode == -1) {
         return -1;
      }
      // Whatever is not 1 becomes 2, which keeps -1 free for failure. Only the mode is passed, so
      // the link meant depends on the connector's state: call getFirstConnectedShape or
      // getNextConnectedShape beforehand.
      return connector->getConnectionDirection(mode) == 1 ? 1 : 2;
   });
}

double IShapeMap::getConnectionWeight(int index, int linkKind)
{
   return guarded(0.0, [&] {
      Connector* connector = connectorOf(m_map, index);
      if (connector == nullptr || m_map->mapType != MAP_SEGMENT) {
         return 0.0;
      }
      const int mode = connectorMode(m_map, linkKind);
      if (mode == -1) {
         return 0.0;
      }
      return static_cast<double>(connector->getConnectionWeight(mode));
   });
}

bool IShapeMap::loadUnlinks(IShapeMap* pointMap)
{
   return guarded(false, [&] {
      // The cast gives null for a null map and for a map that is not a ShapeGraph, so one test
      // refuses both.
      auto* graph = dynamic_cast<ShapeGraph*>(m_map);
      if (graph == nullptr || pointMap == nullptr || pointMap->m_map == nullptr) {
         return false;
      }
      graph->unlinkAtPoints(*pointMap->m_map);
      // True says that the unlinking ran, not that any link was found to cut.
      return true;
   });
}

int IShapeMap::analyseSegments(IComm* comm, uint64_t radiusCount, float* radii, const char* weightColumn1,
                               const char* weightColumn2, const char* routeWeightColumn, bool allSegments)
{
   return guarded(0, [&]() -> int {
      auto* graph = dynamic_cast<ShapeGraph*>(m_map);
      if (graph == nullptr || graph->mapType != MAP_SEGMENT) {
         return 0;
      }
      // A null radii is accepted only together with a count of 0.
      if (radiusCount > 0 && radii == nullptr) {
         return 0;
      }
      pvector<double> radiusList;
      if (radiusCount == 0) {
         // With no radii given the list still needs one entry, and -1.0 stands for the whole map.
         // Two radii 400 and 800 would give a list of just those two.
         radiusList.push_back(-1.0);
      } else {
         for (uint64_t i = 0; i < radiusCount; i++) {
            radiusList.push_back(static_cast<double>(radii[i]));
         }
      }
      // Declared in this scope so that a channel made for the run outlives the analysis and is
      // released on return or on an exception.
      RunChannel channel(comm);
      if (channel.get() == nullptr) {
         return 0;
      }
      // A name that is no column weights nothing in its slot.
      AttributeTable& table = graph->attributes;
      auto columnOf = [&](const char* name, const char* fallback) {
         // A null first name falls back to the segment length column; the other two weights have
         // no such default column.
         return table.getColumnIndex(pstring(name != nullptr ? name : fallback));
      };
      const int weight = columnOf(weightColumn1, "Segment Length");
      const int secondWeight = columnOf(weightColumn2, "");
      const int routeWeight = columnOf(routeWeightColumn, "");
      // All segments: every segment is an origin and a cancellation ends the
      // run with nothing to show. Selected segments only: a cancellation keeps
      // what the finished origins found.
      return graph->computeTulipMeasures(channel.get(), 1024, true, 1, radiusList, weight, secondWeight,
                                         routeWeight, !allSegments, allSegments);
   });
}
