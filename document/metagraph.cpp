/*
 * Keeps a document's point maps, shape graphs, data maps and drawing files together and passes
 * commands on to the map in front. Two words tie them: the state bits record which kinds of map
 * exist, and the view class which kind is in front and which one lies behind it. Adding a shape
 * graph or data map, or defining a grid, sets the kind's bit and brings it forward; removing the
 * last map of a kind hides it and clears the bit. The displayed map of each kind is an index that
 * is checked at every lookup, and a failed check gives null, which the callers turn into false, -1
 * or a similar neutral result.
 */
#include "document/metagraph.h"

MetaGraph::MetaGraph() : DrawingFileSets(), PointMaps(static_cast<DrawingFileSets*>(this)) {}

MetaGraph::~MetaGraph()
{
   m_bspTree.drop();
}

// The holder may lock again and succeeds, but nothing is counted: one unlock frees the lock
// however often it was taken.
bool MetaGraph::tryLock(const void* reader)
{
   if (m_lockOwner != nullptr && m_lockOwner != reader) {
      return false;
   }
   m_lockOwner = reader;
   return true;
}

void MetaGraph::unlock(const void* reader)
{
   // A reader that does not hold the lock changes nothing, so one whose tryLock failed may still
   // call this.
   if (m_lockOwner == reader) {
      m_lockOwner = nullptr;
   }
}

// Returns v with kind in front and at most one other kind behind it. The kind that was in front
// goes to the back, and one already behind drops out: 0x06 (axial over points) with data brought
// forward gives 0x28 (data over axial), and points are no longer shown.
int MetaGraph::bringToFront(int v, int kind)
{
   switch (kind) {
   case VIEWVGA:
      // The mask 0x48 keeps the back bits of the two other kinds for the case that neither is in
      // front, so 0x09 stays 0x09. The last branches of the other cases work alike.
      return (v & VIEWAXIAL) ? 0x09 : (v & VIEWDATA) ? 0x41 : (v & 0x48) | 0x01;
   case VIEWAXIAL:
      return (v & VIEWVGA) ? 0x06 : (v & VIEWDATA) ? 0x44 : (v & 0x42) | 0x04;
   case VIEWDATA:
      return (v & VIEWVGA) ? 0x22 : (v & VIEWAXIAL) ? 0x28 : (v & 0x0A) | 0x20;
   default:
      return v;
   }
}

namespace {

// A kind of map in the view-class word: its front and back bits, and the
// front and back bits of the two other kinds, in the order in which they
// take over the front when this kind is hidden.
struct ViewKind
{
   int front;
   int back;
   int otherFront1, otherBack1;
   int otherFront2, otherBack2;
};

constexpr ViewKind pointKind{0x01, 0x02, 0x04, 0x08, 0x20, 0x40};
constexpr ViewKind axialKind{0x04, 0x08, 0x01, 0x02, 0x20, 0x40};
constexpr ViewKind dataKind{0x20, 0x40, 0x01, 0x02, 0x04, 0x08};

// Shown: hidden, and the kind behind, if any, comes to the front. Hidden:
// goes behind the kind in front, or to the front when nothing is shown.
int toggleKind(int v, const ViewKind& k)
{
   if (v & (k.front | k.back)) {
      v &= ~(k.front | k.back);
      // The exclusive or swaps a back bit for its front bit. Hiding points in 0x09 leaves 0x08,
      // and 0x08 ^ 0x0C gives 0x04, axial in front. If the hidden kind was itself behind, neither
      // test matches and the front stays.
      if (v & k.otherBack1) {
         v ^= k.otherFront1 | k.otherBack1;
      } else if (v & k.otherBack2) {
         v ^= k.otherFront2 | k.otherBack2;
      }
      return v;
   }
   if (v & (k.otherFront1 | k.otherFront2)) {
      // The new kind replaces one already behind: data toggled on in 0x09 gives 0x41, and axial is
      // no longer shown.
      return (v & ~(k.otherBack1 | k.otherBack2)) | k.back;
   }
   return v | k.front;
}

} // namespace

// Works on the value alone and stores nothing; the caller writes the result back. An unknown
// command returns v unchanged.
int MetaGraph::applyShowCommand(int v, int command)
{
   switch (command) {
   case SHOWHIDEVGA:
      return toggleKind(v, pointKind);
   case SHOWVGATOP:
      return bringToFront(v, VIEWVGA);
   case SHOWHIDEAXIAL:
      return toggleKind(v, axialKind);
   case SHOWAXIALTOP:
      return bringToFront(v, VIEWAXIAL);
   case SHOWHIDESHAPE:
      return toggleKind(v, dataKind);
   case SHOWSHAPETOP:
      return bringToFront(v, VIEWDATA);
   default:
      return v;
   }
}

// Returns false and leaves the view as it was when the command concerns a kind whose state bit is
// not set.
bool MetaGraph::setViewClass(int command)
{
   if (command < 0x10) {
      // Throws a string literal, so a handler has to catch const char*.
      throw "Use with a show command, not a view class type";
   }
   const int state = getState();
   if ((command == SHOWHIDEVGA || command == SHOWVGATOP) && !(state & POINTMAPS)) {
      return false;
   }
   if ((command == SHOWHIDEAXIAL || command == SHOWAXIALTOP) && !(state & SHAPEGRAPHS)) {
      return false;
   }
   if ((command == SHOWHIDESHAPE || command == SHOWSHAPETOP) && !(state & DATAMAPS)) {
      return false;
   }
   m_viewClass.store(applyShowCommand(getViewClass(), command));
   return true;
}

// Null when the index is out of range, -1 included. The state bits are not consulted, which
// defineGrid depends on: it looks up the map while POINTMAPS is cleared.
PointMap* MetaGraph::displayedPointMap()
{
   if (m_displayedMap < 0 || static_cast<size_t>(m_displayedMap) >= PointMaps::size()) {
      return nullptr;
   }
   return &PointMaps::at(static_cast<size_t>(m_displayedMap));
}

ShapeGraph* MetaGraph::displayedShapeGraph()
{
   const int64_t i = m_shapeGraphs.displayedMap;
   if (i < 0 || static_cast<size_t>(i) >= m_shapeGraphs.size()) {
      return nullptr;
   }
   return &m_shapeGraphs.at(static_cast<size_t>(i));
}

ShapeMap* MetaGraph::displayedDataMap()
{
   const int64_t i = m_dataMaps.displayedMap;
   if (i < 0 || static_cast<size_t>(i) >= m_dataMaps.size()) {
      return nullptr;
   }
   return &m_dataMaps.at(static_cast<size_t>(i));
}

// Null as well when points are in front, so callers that also serve point maps test for VIEWVGA
// first.
ShapeMap* MetaGraph::frontShapeMap()
{
   switch (getFrontClass()) {
   case VIEWAXIAL:
      return displayedShapeGraph();
   case VIEWDATA:
      return displayedDataMap();
   default:
      return nullptr;
   }
}

ShapeMap* MetaGraph::editableShapeMap()
{
   ShapeMap* map = frontShapeMap();
   return (map != nullptr && map->editable) ? map : nullptr;
}

int MetaGraph::addShapeGraph(const pstring& name, int mapType)
{
   const int index = m_shapeGraphs.addMap(name, mapType);
   ShapeGraph& map = m_shapeGraphs.at(static_cast<size_t>(index));
   // Locked columns are the ones isAttributeLocked reports as such.
   map.attributes.getColumn(map.attributes.insertColumn("Connectivity")).locked = true;
   if (mapType & MAP_LINE_MASK) {
      map.attributes.getColumn(map.attributes.insertColumn("Line Length")).locked = true;
   }
   // Both words change only after the map and its columns are made, so an exception before this
   // point leaves them as they were.
   setStateBits(SHAPEGRAPHS);
   m_viewClass.store(bringToFront(getViewClass(), VIEWAXIAL));
   return index;
}

int MetaGraph::addDataMap(const pstring& name)
{
   const int index = static_cast<int>(m_dataMaps.addMap(name, MAP_DATA));
   setStateBits(DATAMAPS);
   m_viewClass.store(bringToFront(getViewClass(), VIEWDATA));
   return index;
}

// viewBits must hold both the front and the back bit of the kind. The test on them is needed
// because the command toggles: sent for a kind already hidden, it would show it.
void MetaGraph::lastMapRemoved(int toggleCommand, int stateBit, int viewBits)
{
   // Hidden whatever its state bit says, so that the view class never names
   // a kind without maps, even while an operation has the bit cleared.
   if (getViewClass() & viewBits) {
      m_viewClass.store(applyShowCommand(getViewClass(), toggleCommand));
   }
   clearStateBits(stateBit);
}

void MetaGraph::removeDisplayedPointMap()
{
   const int i = m_displayedMap;
   if (i < 0 || static_cast<size_t>(i) >= PointMaps::size()) {
      return;
   }
   PointMaps::remove_at(static_cast<size_t>(i));
   // The map before the removed one is displayed next, or the new first one: removing 2 displays
   // 1, removing 0 displays 0 again, and removing the only map leaves -1.
   m_displayedMap = i - 1;
   if (m_displayedMap < 0 && PointMaps::size() > 0) {
      m_displayedMap = 0;
   }
   if (PointMaps::size() == 0) {
      lastMapRemoved(SHOWHIDEVGA, POINTMAPS, VIEWVGA | VIEWBACKVGA);
   }
}

void MetaGraph::removeShapeGraph(int64_t i)
{
   if (i < 0 || static_cast<size_t>(i) >= m_shapeGraphs.size()) {
      return;
   }
   // The following map takes the displayed map's place (or the new last).
   m_shapeGraphs.removeMap(i);
   // allLineMapIndex is a position in the same list. It is cleared along with its map and moves
   // down when an earlier map goes: from 3 to 2 when map 1 is removed.
   if (m_shapeGraphs.allLineMapIndex == i) {
      m_shapeGraphs.allLineMapIndex = -1;
   } else if (m_shapeGraphs.allLineMapIndex > i) {
      m_shapeGraphs.allLineMapIndex--;
   }
   if (m_shapeGraphs.size() == 0) {
      lastMapRemoved(SHOWHIDEAXIAL, SHAPEGRAPHS, VIEWAXIAL | VIEWBACKAXIAL);
   }
}

void MetaGraph::removeDataMap(int64_t i)
{
   if (i < 0 || static_cast<size_t>(i) >= m_dataMaps.size()) {
      return;
   }
   m_dataMaps.removeMap(i);
   if (m_dataMaps.size() == 0) {
      lastMapRemoved(SHOWHIDESHAPE, DATAMAPS, VIEWDATA | VIEWBACKDATA);
   }
}

void MetaGraph::removeDisplayedShapeGraph()
{
   removeShapeGraph(m_shapeGraphs.displayedMap);
}

void MetaGraph::removeDisplayedDataMap()
{
   removeDataMap(m_dataMaps.displayedMap);
}

// Brings the state bits and the view class into line with empty lists. It only takes away: a kind
// that has maps but lacks its bit is left as it is.
void MetaGraph::settleWords()
{
   if (PointMaps::size() == 0) {
      lastMapRemoved(SHOWHIDEVGA, POINTMAPS, VIEWVGA | VIEWBACKVGA);
   }
   if (m_shapeGraphs.size() == 0) {
      lastMapRemoved(SHOWHIDEAXIAL, SHAPEGRAPHS, VIEWAXIAL | VIEWBACKAXIAL);
   }
   if (m_dataMaps.size() == 0) {
      lastMapRemoved(SHOWHIDESHAPE, DATAMAPS, VIEWDATA | VIEWBACKDATA);
   }
   if (DrawingFileSets::size() == 0) {
      clearStateBits(LINEDATA);
   }
}

void MetaGraph::kindCreated(int stateBit, int viewKind)
{
   setStateBits(stateBit);
   m_viewClass.store(bringToFront(getViewClass(), viewKind));
}

void MetaGraph::removeDisplayedMap()
{
   switch (getFrontClass()) {
   case VIEWVGA:
      removeDisplayedPointMap();
      break;
   case VIEWAXIAL:
      removeDisplayedShapeGraph();
      break;
   case VIEWDATA:
      removeDisplayedDataMap();
      break;
   default:
      break;
   }
}

// On a refusal by the map's own defineGrid, a map appended here is taken out again, the earlier
// one is displayed and the POINTMAPS bit is as before. The region is tested first, before a map or
// a bit changes.
bool MetaGraph::defineGrid(double spacing, const Point2f& offset)
{
   m_lastFailure.clear();
   if (!isGriddableRegion(DrawingFileSets::m_region)) {
      return refuse(UNGRIDDABLE_DRAWING);
   }
   const int displayedBefore = m_displayedMap;
   bool created = false;
   // A processed map keeps its graph: the new grid goes into a new map.
   if (displayedPointMap() == nullptr || displayedPointMap()->isProcessed()) {
      appendNewMap("VGA Map");
      created = true;
   }
   // Remembered because POINTMAPS is off while the grid is laid, and after a failure it may come
   // back only if it was set before.
   const int before = getState();
   clearStateBits(POINTMAPS);
   // The dereference relies on appendNewMap having made the new map the displayed one; the removal
   // below uses the same index.
   PointMap& map = *displayedPointMap();
   map.attachLineIndex(this);
   if (!map.defineGrid(spacing, offset)) {
      if (created) {
         PointMaps::remove_at(static_cast<size_t>(m_displayedMap));
         m_displayedMap = displayedBefore;
      }
      setStateBits(before & POINTMAPS);
      return false;
   }
   setStateBits(POINTMAPS);
   m_viewClass.store(bringToFront(getViewClass(), VIEWVGA));
   m_showGrid = 1;
   return true;
}

bool MetaGraph::buildBspTree(Communicator* comm)
{
   // The leading :: picks the free function; without it the lookup would stop at this member,
   // which takes one argument.
   return ::buildBspTree(m_bspTree, *this, comm);
}

// Has to follow a change to the drawing's lines, so that neither the tree nor the blocked lines go
// on describing the old ones.
void MetaGraph::drawingLinesChanged()
{
   m_bspTree.drop();
   resetBlockedLines();
}

bool MetaGraph::setDrawingLayerShown(int set, int layer, bool show)
{
   if (set < 0 || static_cast<size_t>(set) >= DrawingFileSets::size()) {
      return false;
   }
   auto& layers = DrawingFileSets::at(static_cast<size_t>(set));
   if (layer < 0 || static_cast<size_t>(layer) >= layers.size()) {
      return false;
   }
   auto& target = layers.at(static_cast<size_t>(layer));
   // A real change alone throws the tree away; asking for the present state costs nothing and
   // still returns true.
   if ((target.show != 0) != show) {
      target.show = show ? 1 : 0;
      drawingLinesChanged();
   }
   return true;
}

// A viewClass of -1 means the current view, and an index of -1 the displayed map of that kind.
// Explicit values reach maps that are not in front. Null when there is no such map.
AttributeTable* MetaGraph::getAttributeTable(int viewClass, int index)
{
   if (viewClass == -1) {
      viewClass = getViewClass();
   }
   // Back bits are masked off, so the kind lying behind never supplies the table.
   switch (viewClass & VIEWFRONT) {
   case VIEWVGA: {
      if (index == -1) {
         index = m_displayedMap;
      }
      if (index < 0 || static_cast<size_t>(index) >= PointMaps::size()) {
         return nullptr;
      }
      return &PointMaps::at(static_cast<size_t>(index)).getAttributeTable();
   }
   case VIEWAXIAL: {
      const int64_t i = index == -1 ? m_shapeGraphs.displayedMap : index;
      if (i < 0 || static_cast<size_t>(i) >= m_shapeGraphs.size()) {
         return nullptr;
      }
      return &m_shapeGraphs.at(static_cast<size_t>(i)).attributes;
   }
   case VIEWDATA: {
      const int64_t i = index == -1 ? m_dataMaps.displayedMap : index;
      if (i < 0 || static_cast<size_t>(i) >= m_dataMaps.size()) {
         return nullptr;
      }
      return &m_dataMaps.at(static_cast<size_t>(i)).attributes;
   }
   default:
      return nullptr;
   }
}

int MetaGraph::getDisplayedAttribute()
{
   if (getFrontClass() == VIEWVGA) {
      PointMap* map = displayedPointMap();
      return map ? map->getDisplayedAttribute() : -1;
   }
   ShapeMap* map = frontShapeMap();
   return map ? map->getDisplayedAttribute() : -1;
}

void MetaGraph::setDisplayedAttribute(int col)
{
   if (getFrontClass() == VIEWVGA) {
      if (PointMap* map = displayedPointMap()) {
         map->displayWrittenColumn(col);
      }
   } else if (ShapeMap* map = frontShapeMap()) {
      // -2 is set first so that the call does not find the column it is given already displayed,
      // and a repeated request is still carried out.
      map->displayedAttribute = -2;
      map->setDisplayedAttribute(col);
   }
}

int MetaGraph::getDisplayedMapType()
{
   ShapeMap* map = frontShapeMap();
   return map ? map->mapType : 0;
}

int MetaGraph::addAttribute(const pstring& name)
{
   AttributeTable* table = getAttributeTable();
   return table ? table->insertColumn(name) : -1;
}

void MetaGraph::removeAttribute(int col)
{
   AttributeTable* table = getAttributeTable();
   if (table != nullptr && col >= 0 && col < table->getColumnCount()) {
      table->removeColumn(col);
   }
}

bool MetaGraph::isAttributeLocked(int col)
{
   // -1 counts as locked, whereas other indices outside the table, or a missing table, count as
   // not locked.
   if (col == -1) {
      return true;
   }
   AttributeTable* table = getAttributeTable();
   if (table == nullptr || col < 0 || col >= table->getColumnCount()) {
      return false;
   }
   return table->getColumn(col).locked;
}

// 0 means the map cannot be edited, 1 that its editable flag is off and 2 that it can be edited
// now. Point maps know no 1: they give 2 until processed and 0 afterwards. Segment and all-line
// maps give 0 whatever their flag says.
int MetaGraph::getEditableState()
{
   switch (getFrontClass()) {
   case VIEWVGA: {
      PointMap* map = displayedPointMap();
      return (map != nullptr && !map->isProcessed()) ? 2 : 0;
   }
   case VIEWAXIAL: {
      ShapeGraph* map = displayedShapeGraph();
      if (map == nullptr || map->mapType == MAP_SEGMENT || map->mapType == MAP_ALLLINE) {
         return 0;
      }
      return map->editable ? 2 : 1;
   }
   case VIEWDATA: {
      ShapeMap* map = displayedDataMap();
      return map == nullptr ? 0 : map->editable ? 2 : 1;
   }
   default:
      return 0;
   }
}

bool MetaGraph::canUndo()
{
   if (getFrontClass() == VIEWVGA) {
      PointMap* map = displayedPointMap();
      // A processed point map offers no undo, even if its counter is not zero.
      return map != nullptr && !map->isProcessed() && map->m_undoCounter != 0;
   }
   ShapeMap* map = frontShapeMap();
   return map != nullptr && map->undoEvents.size() != 0;
}

void MetaGraph::undo()
{
   if (getFrontClass() == VIEWVGA) {
      if (PointMap* map = displayedPointMap()) {
         map->revertPointEdit();
      }
   } else if (ShapeMap* map = frontShapeMap()) {
      map->undo();
   }
}

// Goes to the displayed point map whichever kind is in front, unlike clearSelection, which follows
// the view.
bool MetaGraph::removePoints()
{
   PointMap* map = displayedPointMap();
   return map != nullptr && map->removePoints();
}

// -2 stands for no value. A point map in front that is not processed yet also gives -2; the kind
// behind it is not asked.
double MetaGraph::getLocationValue(const Point2f& p)
{
   const int v = getViewClass();
   if (v & VIEWVGA) {
      PointMap* map = displayedPointMap();
      if (map != nullptr && map->isProcessed()) {
         return map->valueAtPoint(p);
      }
   } else if (v & VIEWAXIAL) {
      if (ShapeGraph* map = displayedShapeGraph()) {
         return map->valueAtPoint(p);
      }
   } else if (v & VIEWDATA) {
      if (ShapeMap* map = displayedDataMap()) {
         return map->valueAtPoint(p);
      }
   }
   return -2.0;
}

Rect2f MetaGraph::getBoundingBox()
{
   Rect2f box = m_region;
   // The drawing's region comes first. The displayed shape graph, and after it the displayed data
   // map, is asked only while the box is still null.
   if (box.isNull() && (getState() & SHAPEGRAPHS)) {
      if (ShapeGraph* map = displayedShapeGraph()) {
         box = map->region;
      }
   }
   if (box.isNull() && (getState() & DATAMAPS)) {
      if (ShapeMap* map = displayedDataMap()) {
         box = map->region;
      }
   }
   return box;
}

bool MetaGraph::isDisplayedMapProcessed()
{
   // Shape graphs and data maps have no unprocessed state here: being in front is enough.
   if (getViewClass() & (VIEWAXIAL | VIEWDATA)) {
      return true;
   }
   return isDisplayedPointMapProcessed();
}

bool MetaGraph::isDisplayedPointMapProcessed()
{
   if (!(getViewClass() & VIEWVGA)) {
      return false;
   }
   PointMap* map = displayedPointMap();
   return map != nullptr && map->isProcessed();
}

bool MetaGraph::clearSelection()
{
   if (getFrontClass() == VIEWVGA) {
      PointMap* map = displayedPointMap();
      return map != nullptr && map->clearSelection();
   }
   ShapeMap* map = frontShapeMap();
   return map != nullptr && map->clearSelection();
}

bool MetaGraph::hasSelection()
{
   if (getFrontClass() == VIEWVGA) {
      PointMap* map = displayedPointMap();
      return map != nullptr && map->m_selectionState != PointMap::SELECTION_NONE;
   }
   ShapeMap* map = frontShapeMap();
   return map != nullptr && map->hasSelection != 0;
}

int MetaGraph::getSelectionCount()
{
   if (getFrontClass() == VIEWVGA) {
      PointMap* map = displayedPointMap();
      return map ? static_cast<int>(map->m_selectionKeys.size()) : 0;
   }
   ShapeMap* map = frontShapeMap();
   return map ? static_cast<int>(map->selection.size()) : 0;
}

float MetaGraph::getSelectionAverage()
{
   const int front = getFrontClass();
   // Checked up front, so that a view with nothing in front gives -1 without a table lookup.
   if (front != VIEWVGA && front != VIEWAXIAL && front != VIEWDATA) {
      return -1.0f;
   }
   AttributeTable* table = getAttributeTable();
   // An empty selection has no average (rather than 0/0).
   if (table == nullptr || table->selectionCount == 0) {
      return -1.0f;
   }
   return static_cast<float>(table->selectionTotal / static_cast<double>(table->selectionCount));
}

Rect2f MetaGraph::getSelectionBounds()
{
   if (getFrontClass() == VIEWVGA) {
      PointMap* map = displayedPointMap();
      return map ? map->m_selectionRegion : Rect2f();
   }
   ShapeMap* map = frontShapeMap();
   return map ? map->getSelectionBounds() : Rect2f();
}

// Returns the map's own list, so changes made through it change the selection, and the reference
// must not outlive the map. When the point and axial tests fail, the displayed data map is used
// even if it is not in front; without one, this throws.
pvector<int>& MetaGraph::getSelectionSet()
{
   if (getFrontClass() == VIEWVGA && (getState() & POINTMAPS) && displayedPointMap()) {
      return displayedPointMap()->m_selectionKeys;
   }
   if (getFrontClass() == VIEWAXIAL && displayedShapeGraph()) {
      return displayedShapeGraph()->selection;
   }
   if (ShapeMap* map = displayedDataMap()) {
      return map->selection;
   }
   throw Error("No map is displayed");
}

bool MetaGraph::selectRegion(const Rect2f& region, bool add)
{
   Rect2f r = region;
   switch (getFrontClass()) {
   case VIEWAXIAL: {
      ShapeGraph* map = displayedShapeGraph();
      return map != nullptr && map->selectRegion(r, add);
   }
   case VIEWDATA: {
      ShapeMap* map = displayedDataMap();
      return map != nullptr && map->selectRegion(r, add);
   }
   case VIEWVGA: {
      PointMap* map = displayedPointMap();
      return map != nullptr && map->selectRegion(r, add);
   }
   default:
      break;
   }
   // Reached with no kind in front. A point map that is not processed yet is tried first, then the
   // data map, each only if its state bit is set.
   PointMap* points = (getState() & POINTMAPS) ? displayedPointMap() : nullptr;
   if (points != nullptr && !points->isProcessed()) {
      return points->selectRegion(r, add);
   }
   ShapeMap* data = (getState() & DATAMAPS) ? displayedDataMap() : nullptr;
   return data != nullptr && data->selectRegion(r, add);
}

bool MetaGraph::addLineShape(const Line& line)
{
   ShapeMap* map = editableShapeMap();
   return map != nullptr && map->addLineShape(line, true, false) != -1;
}

bool MetaGraph::moveSelectedShape(const Line& line)
{
   ShapeMap* map = editableShapeMap();
   // With none or several selected it would be unclear which shape the line is meant for.
   if (map == nullptr || map->selection.size() != 1) {
      return false;
   }
   const int ref = map->refAt(map->selection[0]);
   const bool moved = map->relocateShape(ref, line, false);
   // A refused move keeps the shape selected, so the user can try again.
   if (moved) {
      map->clearSelection();
   }
   return moved;
}

// This and the three steps below look up the editable map anew, so the steps of one polygon reach
// the same map only while the map in front stays the same.
bool MetaGraph::startPolygon(const Line& line)
{
   ShapeMap* map = editableShapeMap();
   return map != nullptr && map->startPolygon(line) != -1;
}

bool MetaGraph::addPolygonVertex(const Point2f& p)
{
   ShapeMap* map = editableShapeMap();
   return map != nullptr && map->addPolygonVertex(p);
}

bool MetaGraph::abandonPolygon()
{
   ShapeMap* map = editableShapeMap();
   return map != nullptr && map->abandonPolygon();
}

bool MetaGraph::finishPolygon()
{
   ShapeMap* map = editableShapeMap();
   return map != nullptr && map->finishPolygon();
}
