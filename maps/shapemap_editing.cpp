/*
 * Adds, moves, removes and restores map shapes while keeping the sorted shape table, the grid
 * cells, the attribute rows, the selection, the connection lists and the undo events in step. A
 * shape is known by a lasting reference and by an index into the table, and the index shifts when
 * shapes come or go, so lists that hold indices are renumbered. Adding makes room in the grid
 * first, then stores the shape, then enters it into the cells. Changing geometry goes the other
 * way round: the old cells are cleared while the old geometry still stands. Bulk loading through
 * beginShape, addVertex and endShape leaves the grid alone until commitShapes builds it once.
 */
#include <vector>

#include "maps/shapemap.h"

using namespace shapegeom;

// Returns true when the grid was made anew. Its cells are then empty, so the caller must enter all
// stored shapes again and not just the one it is working on.
bool ShapeMap::makeRoom(const Rect2f& bounds)
{
   // A grid that a bulk loader laid over the whole extent before adding
   // its first shape is kept: only a missing grid or an extent reaching
   // outside the region makes a new one.
   if (hasGrid() && containsInclusive(region, bounds.min) &&
       containsInclusive(region, bounds.max)) {
      return false;
   }
   initGrid(getShapeCount(), bounds);
   return true;
}

// Expects cells that hold no entries yet: the edges of a polyline or polygon are appended to an
// entry that is already there, so a second run over the same grid would list them twice.
void ShapeMap::pixelateAll()
{
   for (int i = 0; i < getShapeCount(); i++) {
      makeShapePixels(refAt(i));
   }
}

void ShapeMap::pixelateAfterRoom(bool rebuilt, int ref)
{
   if (rebuilt) {
      pixelateAll();
   } else {
      makeShapePixels(ref);
   }
}

// Stores a new shape under the next reference, making room for its extent
// and entering it into the grid; -1 when the reference is taken.
int ShapeMap::insertNewShape(const VemoShape& shape, const Rect2f& bounds, bool withRow)
{
   // Room is made before the shape is stored, so a new grid is sized by the count without it. From
   // here on every way out has to refill a rebuilt grid.
   bool rebuilt = makeRoom(bounds);
   int ref = nextShapeRef + 1;
   if (shapes.insert_sorted(ref, shape, 0) == -1) {
      // The insertion failed, but the old cells are already gone, so the shapes that were there
      // before still have to be entered again.
      if (rebuilt) {
         pixelateAll();
      }
      return -1;
   }
   // The counter moves only after the shape is stored, so a failed insertion uses up no reference.
   nextShapeRef = ref;
   pixelateAfterRoom(rebuilt, ref);
   // A temporary shape gets no attribute row, and setDrawingRegion passes over shapes without one.
   if (withRow) {
      attributes.insertRow(ref);
      drawListStale = 1;
   }
   return ref;
}

int ShapeMap::addLineShape(const Line& line, bool fromUser, bool temporary)
{
   // The editable flag binds only calls made on behalf of the user; code that adds lines itself
   // gets through on a locked map.
   if (fromUser && !editable) {
      return -1;
   }
   int ref = insertNewShape(VemoShape(line), line, !temporary);
   if (ref == -1) {
      return -1;
   }
   if (fromUser) {
      if (hasGraph) {
         connectIntersected(getShapeIndex(ref), mapType == 16 || mapType == 32);
      }
      // Undoing an addition needs only the reference to remove, so the event carries an empty
      // shape.
      undoEvents.push_back(VemoEvent(VemoEvent::ADD, ref, VemoShape()));
      refreshDisplay();
   }
   return ref;
}

int ShapeMap::addPointShape(const Point2f& point, bool temporary)
{
   return insertNewShape(VemoShape(point), Rect2f(point, point), !temporary);
}

int ShapeMap::addPolyShape(const pqvector<Point2f>& points, bool open, bool temporary)
{
   return addPolyShapeFrom(points, open, temporary);
}

int ShapeMap::addPolyShape(const pcompactvec<Point2f>& points, bool open, bool temporary)
{
   return addPolyShapeFrom(points, open, temporary);
}

// The number of points decides the kind: none fails with -1, one makes a point, two make a line
// whatever the open flag says, and three or more make a polyline or polygon.
template <class Points>
int ShapeMap::addPolyShapeFrom(const Points& points, bool open, bool temporary)
{
   if (points.size() == 0) {
      return -1;
   }
   if (points.size() == 1) {
      return addPointShape(points[0], temporary);
   }
   if (points.size() == 2) {
      return addLineShape(Line(points[0], points[1]), false, temporary);
   }
   // The box starts from the first point, so it never covers ground that the points themselves do
   // not reach.
   Rect2f bounds(points[0], points[0]);
   for (size_t i = 1; i < points.size(); i++) {
      bounds = unionRect(bounds, Rect2f(points[i], points[i]));
   }
   VemoShape shape(open ? SHAPE_POLY : SHAPE_POLYGON);
   for (size_t i = 0; i < points.size(); i++) {
      shape.push_back(points[i]);
   }
   if (!temporary) {
      shape.setCentroidAreaPerim();
   }
   return insertNewShape(shape, bounds, !temporary);
}

// A reference of -1 asks for the next new one, while any other is kept as given and fails with -1
// when a shape already has it. Undo relies on this to bring a deleted shape back under its old
// reference.
int ShapeMap::addShapeCopy(const VemoShape& shape, int ref)
{
   if (ref != -1 && getShapeIndex(ref) != -1) {
      return -1;
   }
   bool rebuilt = makeRoom(shape.region);
   if (ref == -1) {
      ref = nextShapeRef + 1;
   }
   VemoShape copy(shape);
   // The copy is not in the selection list, so it must not carry a selected mark over from its
   // source.
   copy.selected = 0;
   shapes.insert_sorted(ref, copy, 0);
   // Keeps the counter at the highest reference given out here: with the counter at 7, a copy
   // stored as 10 raises it to 10, and one stored as 3 leaves it at 7.
   if (ref > nextShapeRef) {
      nextShapeRef = ref;
   }
   pixelateAfterRoom(rebuilt, ref);
   attributes.insertRow(ref);
   drawListStale = 1;
   return ref;
}

static bool listHas(pvector<int>& list, int value)
{
   return list.find_index(value) != -1;
}

static void removeFromList(pvector<int>& list, int value)
{
   int64_t at = list.find_index(value);
   if (at != -1) {
      list.remove_at(static_cast<size_t>(at));
   }
}

// Replaces a shape's geometry by a line under the same reference. Its index does not change, so
// its connector stays in place and only the contents of the lists have to be worked out again.
bool ShapeMap::relocateShape(int ref, const Line& line, bool undoing)
{
   int index = getShapeIndex(ref);
   if (index == -1) {
      return false;
   }
   // The cells to clear are found from the stored geometry and the current region, so this must
   // come before makeRoom can change the region and before the new line is assigned.
   removeFromGrid(ref);
   VemoShape& shape = shapeAt(index);
   // While undoing nothing is recorded: undo pops the last event after this returns, and an event
   // pushed here would be popped in place of the one being undone.
   if (!undoing) {
      VemoShape before(shape);
      before.selected = 0;
      undoEvents.push_back(VemoEvent(VemoEvent::MOVE, ref, before));
   }
   bool rebuilt = makeRoom(line);
   // The shape stays in the selection it was in, so its byte follows it.
   unsigned char wasSelected = shape.selected;
   shape = VemoShape(line);
   shape.selected = wasSelected;
   pixelateAfterRoom(rebuilt, ref);
   if (!hasGraph || static_cast<size_t>(index) >= connectors.size()) {
      return true;
   }
   bool lineMap = mapType == 16 || mapType == 32;
   pvector<int>& list = connectors[static_cast<size_t>(index)].connections;
   // The list is a reference into the connector and is about to be refilled, so the old neighbours
   // are copied out first.
   pvector<int> former(list);
   list.clear();
   attributes.getOrInsertLockedColumn("Connectivity");
   double tol = connectionTolerance();
   int n = lineMap ? getLineConnections(ref, list, tol) : getShapeConnections(ref, list, tol);
   if (lineMap) {
      int l = attributes.getOrInsertLockedColumn("Line Length");
      attributes.changeValue(index, l, static_cast<float>(shape.perimeter));
   }
   // The column is looked up after both columns are known to exist, so an insertion cannot leave
   // this index out of date.
   int c = attributes.getColumnIndex("Connectivity");
   attributes.changeValue(index, c, static_cast<float>(n));
   // Old neighbours drop this shape and lose one from their count before the fresh list is linked
   // back. The shape's own count needs no such step, since it was just set from the new list.
   for (size_t k = 0; k < former.size(); k++) {
      int j = former[k];
      if (j == index || j < 0 || static_cast<size_t>(j) >= connectors.size()) {
         continue;
      }
      pvector<int>& other = connectors[static_cast<size_t>(j)].connections;
      if (listHas(other, index)) {
         removeFromList(other, index);
         adjustConnectivity(j, c, -1);
      }
   }
   connectBackToNeighbours(index, c);
   // An unlink holds back a connection that the geometry would make. With index 3 and the pair (3,
   // 7), if 7 is in the fresh list both sides drop each other and both counts fall by one; if not,
   // there is nothing left to hold back and the pair goes.
   for (size_t k = unlinks.size(); k-- > 0;) {
      OrderedIntPair pair = unlinks[k];
      if (pair.a != index && pair.b != index) {
         continue;
      }
      int other = pair.a == index ? pair.b : pair.a;
      if (listHas(list, other)) {
         removeFromList(list, other);
         removeFromList(connectors[static_cast<size_t>(other)].connections, index);
         adjustConnectivity(index, c, -1);
         adjustConnectivity(other, c, -1);
      } else {
         unlinks.remove_at(k);
      }
   }
   // A link is the reverse case: it adds a connection the geometry does not give. If the moved
   // shape now meets the other by itself the pair is dropped, otherwise both lists and both counts
   // get the connection again.
   for (size_t k = links.size(); k-- > 0;) {
      OrderedIntPair pair = links[k];
      if (pair.a != index && pair.b != index) {
         continue;
      }
      int other = pair.a == index ? pair.b : pair.a;
      if (listHas(list, other)) {
         links.remove_at(k);
      } else {
         list.insert_sorted(other, 0);
         connectors[static_cast<size_t>(other)].connections.insert_sorted(index, 0);
         adjustConnectivity(index, c, 1);
         adjustConnectivity(other, c, 1);
      }
   }
   refreshDisplay();
   return true;
}

static void removeEntry(ShapeCell& cell, int ref)
{
   int64_t at = cell.find_index(ShapeRef(ref));
   if (at != -1) {
      cell.remove_at(static_cast<size_t>(at));
   }
}

// Follows the same routes as makeShapePixels, so it finds the entries only while geometry, type
// and region are as they were when the shape was entered.
void ShapeMap::removeFromGrid(int ref)
{
   int index = getShapeIndex(ref);
   if (index == -1 || !hasGrid()) {
      return;
   }
   const VemoShape& shape = shapeAt(index);
   auto removeOnLine = [&](const Line& l) {
      for (ShapeCell* cell : gridCellsOnLine(l)) {
         removeEntry(*cell, ref);
      }
   };
   // A closed shape also has entries in the cells it encloses, so the whole of its bounding box is
   // searched and not just the outline.
   if (shape.isClosed()) {
      PixelRef a = pointToCell(shape.region.min, true, 1);
      PixelRef b = pointToCell(shape.region.max, true, 1);
      for (int x = a.x; x <= b.x; x++) {
         for (int y = a.y; y <= b.y; y++) {
            removeEntry(cellAt(x, y), ref);
         }
      }
   } else if (shape.type == SHAPE_POINT) {
      PixelRef c = pointToCell(shape.centroid, true, 1);
      removeEntry(cellAt(c.x, c.y), ref);
   } else if (shape.type == SHAPE_LINE) {
      removeOnLine(shape.region);
   } else if (shape.isOpenPolyline()) {
      for (int i = 0; i + 1 < shape.vertexCount(); i++) {
         removeOnLine(Line(shape.vertex(i), shape.vertex(i + 1)));
      }
   }
}

// Shape indices held anywhere in the map move down past a removed index.
void ShapeMap::renumberAfterRemoval(int index)
{
   int c = attributes.getColumnIndex("Connectivity");
   // Here j still counts in the old numbering, as the connector and the attribute row of the
   // removed shape are both still in place.
   for (size_t j = connectors.size(); j-- > 0;) {
      if (static_cast<int>(j) == index) {
         continue;
      }
      pvector<int>& list = connectors[j].connections;
      for (size_t k = list.size(); k-- > 0;) {
         if (list[k] == index) {
            list.remove_at(k);
            if (c != -1) {
               adjustConnectivity(static_cast<int>(j), c, -1);
            }
         } else if (list[k] > index) {
            // With index 2 removed, a list of 1, 2, 5 becomes 1, 4.
            list[k] -= 1;
         }
      }
   }
   if (static_cast<size_t>(index) < connectors.size()) {
      connectors.remove_at(static_cast<size_t>(index));
   }
   for (pqvector<OrderedIntPair>* pairs : {&unlinks, &links}) {
      for (size_t k = pairs->size(); k-- > 0;) {
         OrderedIntPair& pair = (*pairs)[k];
         if (pair.a == index || pair.b == index) {
            pairs->remove_at(k);
            continue;
         }
         if (pair.a > index) {
            pair.a -= 1;
         }
         if (pair.b > index) {
            pair.b -= 1;
         }
      }
   }
}

// Shape indices at or above an index move up to make room for a shape
// that returns there.
void ShapeMap::renumberAfterInsertion(int index)
{
   // Must run before the returning shape's own connector is inserted. With index 2 coming back, a
   // list of 1, 2, 4 becomes 1, 3, 5, and its order is kept.
   for (size_t j = 0; j < connectors.size(); j++) {
      pvector<int>& list = connectors[j].connections;
      for (size_t k = 0; k < list.size(); k++) {
         if (list[k] >= index) {
            list[k] += 1;
         }
      }
   }
   for (pqvector<OrderedIntPair>* pairs : {&unlinks, &links}) {
      for (size_t k = 0; k < pairs->size(); k++) {
         OrderedIntPair& pair = (*pairs)[k];
         if (pair.a >= index) {
            pair.a += 1;
         }
         if (pair.b >= index) {
            pair.b += 1;
         }
      }
   }
}

// When undoing, the result is the reference counter after the removal; otherwise it is 0, also for
// a reference that does not exist.
int ShapeMap::removeShape(int ref, bool undoing)
{
   removeFromGrid(ref);
   int index = getShapeIndex(ref);
   if (index == -1) {
      return undoing ? nextShapeRef : 0;
   }
   if (!undoing) {
      VemoShape before(shapeAt(index));
      before.selected = 0;
      undoEvents.push_back(VemoEvent(VemoEvent::DELETE, ref, before));
   }
   int row = attributes.getRowIndex(ref);
   if (row != -1 && attributes.getRow(row).selected) {
      attributes.getRow(row).selected = false;
      attributes.selectionCount -= 1;
   }
   shapes.remove_at(static_cast<size_t>(index));
   // Done before the attribute row is removed, because the neighbours' counts are corrected
   // through the old row numbers.
   if (hasGraph) {
      renumberAfterRemoval(index);
   }
   // The selection holds indices, so it is renumbered too: removing index 3 turns 1, 3, 6 into 1,
   // 5.
   for (size_t k = selection.size(); k-- > 0;) {
      if (selection[k] == index) {
         selection.remove_at(k);
      } else if (selection[k] > index) {
         selection[k] -= 1;
      }
   }
   hasSelection = selection.size() > 0 ? 1 : 0;
   attributes.removeRowByKey(ref);
   drawListStale = 1;
   displayInvalid = 1;
   if (ref == polygonRef) {
      polygonRef = -1;
   }
   if (undoing) {
      // Only the newest reference is handed back: with the counter at 9, undoing shape 9 leaves 8,
      // while undoing shape 5 leaves 9.
      if (ref == nextShapeRef) {
         nextShapeRef -= 1;
      }
      return nextShapeRef;
   }
   return 0;
}

void ShapeMap::removeSelectedShapes()
{
   if (!editable) {
      return;
   }
   // Each removal shifts the indices and edits the selection itself, so the references are
   // gathered beforehand. Every removed shape gets its own undo event and comes back by a separate
   // undo.
   std::vector<int> refs;
   for (size_t k = 0; k < selection.size(); k++) {
      refs.push_back(refAt(selection[k]));
   }
   for (size_t k = refs.size(); k-- > 0;) {
      removeShape(refs[k], false);
   }
   attributes.deselectAll();
   selection.clear_and_free();
   hasSelection = 0;
   refreshDisplay();
}

void ShapeMap::undo()
{
   if (undoEvents.size() == 0) {
      return;
   }
   // A shape that returns can push later indices up, and addShapeCopy does not renumber the
   // selection, so it is given up first.
   clearSelection();
   // The event is used in place, so it may be popped only after the switch is done with it.
   const VemoEvent& event = undoEvents.tail();
   switch (event.action) {
   case VemoEvent::ADD:
      removeShape(event.shapeRef, true);
      break;
   case VemoEvent::DELETE: {
      int ref = addShapeCopy(event.geometry, event.shapeRef);
      int row = ref == -1 ? -1 : attributes.getRowIndex(ref);
      if (hasGraph && row != -1) {
         // Other lists make room for the index first; then an empty connector goes in there and is
         // filled from the restored geometry.
         renumberAfterInsertion(row);
         connectors.insert_at(static_cast<size_t>(row), Connector());
         pvector<int>& list = connectors[static_cast<size_t>(row)].connections;
         int n = getLineConnections(ref, list, connectionTolerance());
         attributes.getOrInsertLockedColumn("Connectivity");
         if (event.geometry.type == SHAPE_LINE) {
            int l = attributes.getOrInsertLockedColumn("Line Length");
            attributes.setValue(row, l, static_cast<float>(event.geometry.perimeter));
         }
         int c = attributes.getColumnIndex("Connectivity");
         attributes.setValue(row, c, static_cast<float>(n));
         connectBackToNeighbours(row, c);
      }
      break;
   }
   case VemoEvent::MOVE:
      relocateShape(event.shapeRef, event.geometry.region, true);
      break;
   default:
      break;
   }
   undoEvents.pop_back();
   drawListStale = 1;
   refreshDisplay();
}

int ShapeMap::startPolygon(const Line& line)
{
   int ref = insertNewShape(VemoShape(line), line, true);
   if (ref == -1) {
      return -1;
   }
   if (hasGraph) {
      // Keeps one connector per shape; the new shape has the highest reference and so the last
      // index.
      connectors.push_back(Connector());
   }
   // This one event stands for the whole drawing: addPolygonVertex and finishPolygon record none,
   // so a single undo takes away the shape with all its vertices.
   undoEvents.push_back(VemoEvent(VemoEvent::ADD, ref, VemoShape()));
   refreshDisplay();
   polygonRef = ref;
   return ref;
}

bool ShapeMap::addPolygonVertex(const Point2f& point)
{
   int index = getShapeIndex(polygonRef);
   if (polygonRef == -1 || index == -1) {
      return false;
   }
   VemoShape& shape = shapeAt(index);
   if (shape.type != SHAPE_LINE && !shape.isOpenPolyline()) {
      return false;
   }
   removeFromGrid(polygonRef);
   bool rebuilt = makeRoom(Rect2f(point, point));
   // The shape begins as a plain line. At the first added vertex it becomes a polyline, starting
   // with the line's two ends in the order they were drawn.
   if (shape.type == SHAPE_LINE) {
      Line drawn = shape.region;
      shape.type = SHAPE_POLY;
      shape.push_back(drawn.start());
      shape.push_back(drawn.end());
   }
   shape.push_back(point);
   pixelateAfterRoom(rebuilt, polygonRef);
   shape.setCentroidAreaPerim();
   return true;
}

bool ShapeMap::finishPolygon()
{
   int index = getShapeIndex(polygonRef);
   if (polygonRef == -1 || index == -1 || !shapeAt(index).isOpenPolyline()) {
      return false;
   }
   // The type decides which cells removeFromGrid visits, so the open outline is taken out before
   // the closed flag is set. The vertices stay where they are, so no new room is needed.
   removeFromGrid(polygonRef);
   shapeAt(index).type |= SHAPE_CLOSED;
   makeShapePixels(polygonRef);
   polygonRef = -1;
   return true;
}

bool ShapeMap::abandonPolygon()
{
   int index = getShapeIndex(polygonRef);
   if (polygonRef == -1 || index == -1) {
      return false;
   }
   const VemoShape& shape = shapeAt(index);
   if (shape.type != SHAPE_LINE && !shape.isOpenPolyline()) {
      return false;
   }
   // The event is dropped only while it is still the last one; if another edit followed, it stays
   // in the list.
   if (undoEvents.size() > 0 && undoEvents.tail().action == VemoEvent::ADD &&
       undoEvents.tail().shapeRef == polygonRef) {
      undoEvents.pop_back();
   }
   removeShape(polygonRef, true);
   refreshDisplay();
   polygonRef = -1;
   return true;
}

void ShapeMap::beginShape()
{
   pendingVertices.clear();
}

void ShapeMap::addVertex(const Point2f& point)
{
   pendingVertices.push_back(point);
}

// Returns the index of the stored shape, not its reference as the add methods do, or -1 when no
// vertices are pending or the insertion fails. The shape is in no grid cell until commitShapes
// runs.
int ShapeMap::endShape(bool open)
{
   size_t n = pendingVertices.size();
   if (n == 0) {
      return -1;
   }
   // Only the unset region of an empty map starts from the first vertex.
   // One given by the map's maker or its file is kept, so that a map whose
   // shapes have no area (one horizontal line, one point) still has a grid
   // to search; and one with a corner on the origin, as a plan drawn from
   // (0, 0) has, is a real extent that earlier shapes lie in.
   if (shapes.size() == 0 && region.min.atZero() && region.max.atZero()) {
      region = Rect2f(pendingVertices[0], pendingVertices[0]);
   }
   for (size_t i = 0; i < n; i++) {
      region = unionRect(region, Rect2f(pendingVertices[i], pendingVertices[i]));
   }
   int ref = nextShapeRef + 1;
   int64_t at;
   if (n == 1) {
      at = shapes.insert_sorted(ref, VemoShape(pendingVertices[0]), 0);
   } else if (n == 2) {
      at = shapes.insert_sorted(ref, VemoShape(Line(pendingVertices[0], pendingVertices[1])), 0);
   } else {
      VemoShape shape(open ? SHAPE_POLY : SHAPE_POLYGON);
      for (size_t i = 0; i < n; i++) {
         shape.push_back(pendingVertices[i]);
      }
      shape.setCentroidAreaPerim();
      at = shapes.insert_sorted(ref, shape, 0);
   }
   drawListStale = 1;
   if (at == -1) {
      return -1;
   }
   nextShapeRef = ref;
   attributes.insertRow(ref);
   if (hasGraph) {
      while (connectors.size() < shapes.size()) {
         connectors.push_back(Connector());
      }
   }
   return getShapeIndex(ref);
}

// Call once after the last endShape: the grid is then sized by the final count and each shape is
// entered a single time.
void ShapeMap::commitShapes()
{
   initGrid(getShapeCount(), region);
   pixelateAll();
   refreshDisplay();
}
