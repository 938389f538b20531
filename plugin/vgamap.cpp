/*
 * Gives a plugin access to a visibility graph map through plain integer cell keys, with -1
 * standing for no cell and for no map. A key is turned into a grid point or graph node by pointOf
 * or nodeOf, which answer null for a bad one, so that the caller gets a neutral value. setData has
 * to supply the map before the calls give real answers. Walks come in first/next pairs: the
 * cursors over points and selection live in the IVGAMap object, while those over connected points
 * live in the map's own nodes.
 */
#include <algorithm>
#include <cmath>

#include "plugin/organizer.h"
#include "vga/pointmap.h"
#include "vga/visibilitynode.h"

namespace {

// The grid point of a key, or null for -1 and for keys outside the grid.
GridPoint* pointOf(PointMap* map, int key)
{
   if (map == nullptr || key == -1) {
      return nullptr;
   }
   const PixelRef cell(key);
   return map->includes(cell) ? &map->getPoint(cell) : nullptr;
}

// The visibility record of a graph node, or null.
VisibilityNode* nodeOf(PointMap* map, int key)
{
   GridPoint* point = pointOf(map, key);
   if (point == nullptr || !point->filled()) {
      return nullptr;
   }
   return point->m_node.get();
}

// -1 asks for the 32 bins of a node together, while 0 to 31 index m_bins directly, so this test
// has to come before the indexing.
bool validBin(int bin) { return bin >= -1 && bin < 32; }

// The first filled cell at or after (x, y) in row order, bottom row first;
// -1 when the rows are used up.
int filledFrom(PointMap& map, int x, int y)
{
   // x goes back to 0 only when the walk moves up a row, so the first row starts at the x passed
   // in. In a grid of 5 columns, a start at (5, 2) finds nothing left in row 2 and goes on at (0,
   // 3).
   for (; y < map.getRows(); y++, x = 0) {
      for (; x < map.getCols(); x++) {
         const PixelRef cell(static_cast<short>(x), static_cast<short>(y));
         if (map.getPoint(cell).filled()) {
            return pixelKey(cell);
         }
      }
   }
   return -1;
}

} // namespace

IVGAMap::IVGAMap() : m_pointCursor(-1), m_selectionCursor(-1), m_map(nullptr) {}

// A copy points to the same map but has cursors of its own, so the two can walk the points
// independently. The map is not owned: neither the assignment nor the destructor frees it.
IVGAMap::IVGAMap(const IVGAMap& other)
    : m_pointCursor(other.m_pointCursor), m_selectionCursor(other.m_selectionCursor),
      m_map(other.m_map)
{
}

IVGAMap& IVGAMap::operator=(const IVGAMap& other)
{
   m_pointCursor = other.m_pointCursor;
   m_selectionCursor = other.m_selectionCursor;
   m_map = other.m_map;
   return *this;
}

IVGAMap::~IVGAMap() = default;

void IVGAMap::setData(void* map)
{
   // The cast is unchecked, so the caller has to pass a pointer to a PointMap. The cursors keep
   // their old values; getFirstPoint and getFirstSelectedPoint set them for the new map.
   m_map = static_cast<PointMap*>(map);
}

int IVGAMap::getPointCount() { return m_map != nullptr ? m_map->getPointCount() : -1; }

double IVGAMap::getGridSpacing() { return m_map != nullptr ? m_map->m_spacing : -1.0; }

int IVGAMap::getSelectedPointCount()
{
   return m_map != nullptr ? static_cast<int>(m_map->m_selectionKeys.size()) : -1;
}

void IVGAMap::clearSelection()
{
   guardedVoid([&] {
      if (m_map != nullptr) {
         m_map->clearSelection();
      }
   });
}

const char* IVGAMap::getDisplayedAttributeColumn()
{
   return guarded<const char*>(nullptr, [&]() -> const char* {
      if (m_map == nullptr) {
         return nullptr;
      }
      return displayedColumnName(m_map->getAttributeTable(), m_map->getDisplayedAttribute());
   });
}

void IVGAMap::setDisplayedAttributeColumn(const char* name)
{
   guardedVoid([&] {
      // -2 means that the display stays as it is. A null map gives -2 too, so the dereference
      // below needs no test of its own.
      const int column = m_map != nullptr ? columnToDisplay(m_map->getAttributeTable(), name) : -2;
      if (column != -2) {
         m_map->setDisplayedAttribute(column);
      }
   });
}

void IVGAMap::analysePointDepth(IComm* comm, int depthType)
{
   guardedVoid([&] {
      // Depths walk the visibility graph: nothing to do before it is made.
      if (m_map == nullptr || !m_map->isProcessed() || depthType < 0 || depthType > 2) {
         return;
      }
      RunChannel channel(comm);
      if (channel.get() == nullptr) {
         return;
      }
      switch (depthType) {
      case 0:
         m_map->computeVisualStepDepth(channel.get());
         break;
      case 1:
         m_map->computeMetricStepDepth(channel.get());
         break;
      // Only 2 is left here, since the range was tested before the switch.
      default:
         m_map->computeAngularStepDepth(channel.get());
         break;
      }
   });
}

int IVGAMap::getFirstPoint()
{
   m_pointCursor = (m_map != nullptr && m_map->hasGrid()) ? filledFrom(*m_map, 0, 0) : -1;
   return m_pointCursor;
}

int IVGAMap::getNextPoint()
{
   if (m_map == nullptr || !m_map->hasGrid()) {
      m_pointCursor = -1;
      return -1;
   }
   // Past the end (or before the start) the walk begins again.
   if (m_pointCursor == -1) {
      return getFirstPoint();
   }
   const PixelRef cell(m_pointCursor);
   // setCursorPoint stores its key untested, so the cursor may name a cell outside this grid; the
   // walk then ends.
   if (!m_map->includes(cell)) {
      m_pointCursor = -1;
      return -1;
   }
   // x + 1 may equal the column count, which filledFrom takes as the end of the row.
   m_pointCursor = filledFrom(*m_map, cell.x + 1, cell.y);
   return m_pointCursor;
}

void IVGAMap::setCursorPoint(int key)
{
   m_pointCursor = key;
}

int IVGAMap::getNode(const DPoint& location)
{
   return guarded(-1, [&] {
      // A NaN or an infinity has no cell number, so it is answered before the conversion.
      if (m_map == nullptr || !m_map->hasGrid() || !std::isfinite(location.x) ||
          !std::isfinite(location.y)) {
         return -1;
      }
      const PixelRef cell = m_map->pointToCell(Point2f(location.x, location.y), false, 1);
      return m_map->includes(cell) ? pixelKey(cell) : -1;
   });
}

DPoint IVGAMap::getLocation(int key)
{
   if (pointOf(m_map, key) == nullptr) {
      return DPoint();
   }
   const Point2f p = m_map->depixelate(PixelRef(key));
   return DPoint(p.x, p.y);
}

bool IVGAMap::isEmptyNode(int key)
{
   GridPoint* point = pointOf(m_map, key);
   // m_state holds flags, so one bit is tested by itself. For a bad key this test and the two
   // below are false, which means that false here does not prove the cell to be filled.
   return point != nullptr && (point->m_state & GridPoint::EMPTY) != 0;
}

bool IVGAMap::isGraphNode(int key)
{
   GridPoint* point = pointOf(m_map, key);
   return point != nullptr && (point->m_state & GridPoint::FILLED) != 0;
}

bool IVGAMap::isBoundaryNode(int key)
{
   GridPoint* point = pointOf(m_map, key);
   return point != nullptr && (point->m_state & GridPoint::EDGE) != 0;
}

char IVGAMap::getGridConnections(int key)
{
   GridPoint* point = pointOf(m_map, key);
   // A bad key gives 0xFF, which reads as -1 where char is signed, so compare the result as a char
   // and not with 255.
   return point != nullptr ? static_cast<char>(point->m_gridConnections) : static_cast<char>(0xFF);
}

int IVGAMap::getMergePoint(int key)
{
   GridPoint* point = pointOf(m_map, key);
   if (point == nullptr || !point->hasMergePartner()) {
      return -1;
   }
   return pixelKey(point->m_mergePartner);
}

void IVGAMap::setMergePoint(int key1, int key2)
{
   guardedVoid([&] {
      GridPoint* first = pointOf(m_map, key1);
      if (first == nullptr) {
         return;
      }
      if (key2 == -1) {
         // With key2 of -1 the cell is paired with itself. This comes before the filled tests, so
         // it is done for a cell in any state.
         m_map->linkCellPair(PixelRef(key1), PixelRef(key1));
         return;
      }
      // Only points merge: a merge with an empty cell would lead the graph
      // build and the searches to a cell without a node.
      GridPoint* second = pointOf(m_map, key2);
      if (second == nullptr || !first->filled() || !second->filled()) {
         return;
      }
      m_map->linkCellPair(PixelRef(key1), PixelRef(key2));
   });
}

void* IVGAMap::getUserData(int key)
{
   GridPoint* point = pointOf(m_map, key);
   return point != nullptr ? point->m_userData : nullptr;
}

void IVGAMap::setUserData(int key, void* data)
{
   if (GridPoint* point = pointOf(m_map, key)) {
      point->m_userData = data;
   }
}

int IVGAMap::getFirstSelectedPoint()
{
   if (m_map == nullptr || m_map->m_selectionKeys.size() == 0) {
      m_selectionCursor = -1;
      return -1;
   }
   // The cursor is a position in m_selectionKeys, whereas the value returned is the cell key
   // stored there.
   m_selectionCursor = 0;
   return m_map->m_selectionKeys[0];
}

int IVGAMap::getNextSelectedPoint()
{
   // The sum is made in 64 bits so that it cannot overflow. With three selected points the cursor
   // goes 0, 1, 2; then 3 >= 3 resets it to -1, and the call after that starts again at position
   // 0.
   if (m_map == nullptr || m_selectionCursor < -1 ||
       static_cast<int64_t>(m_selectionCursor) + 1 >=
           static_cast<int64_t>(m_map->m_selectionKeys.size())) {
      m_selectionCursor = -1;
      return -1;
   }
   m_selectionCursor++;
   return m_map->m_selectionKeys[static_cast<size_t>(m_selectionCursor)];
}

void IVGAMap::selectPoint(int key, bool add)
{
   guardedVoid([&] {
      if (m_map == nullptr || !m_map->hasGrid()) {
         return;
      }
      pvector<int> one;
      one.push_back(key);
      m_map->selectPoints(one, add);
   });
}

int IVGAMap::getConnectedPointCount(int key, int bin)
{
   return guarded(0, [&] {
      VisibilityNode* node = nodeOf(m_map, key);
      if (node == nullptr || !validBin(bin)) {
         return 0;
      }
      return bin == -1 ? static_cast<int>(node->count()) : static_cast<int>(node->m_bins[bin].count());
   });
}

int IVGAMap::getFirstConnectedPoint(int key, int bin)
{
   return guarded(-1, [&] {
      VisibilityNode* node = nodeOf(m_map, key);
      if (node == nullptr || !validBin(bin)) {
         return -1;
      }
      if (bin == -1) {
         if (node->count() == 0) {
            return -1;
         }
         // The cursor belongs to the node, not to this object, so two walks over one node at the
         // same time would move each other's cursor, even from two IVGAMap copies.
         node->first();
         return node->isTail() ? -1 : pixelKey(node->cursor());
      }
      VisibilityBin& b = node->m_bins[bin];
      if (b.count() == 0) {
         return -1;
      }
      b.first();
      return b.isTail() ? -1 : pixelKey(b.cursor());
   });
}

// Has to follow getFirstConnectedPoint with the same key and bin, since that call places the
// cursor advanced here.
int IVGAMap::getNextConnectedPoint(int key, int bin)
{
   return guarded(-1, [&] {
      VisibilityNode* node = nodeOf(m_map, key);
      if (node == nullptr || !validBin(bin)) {
         return -1;
      }
      if (bin == -1) {
         node->next();
         return node->isTail() ? -1 : pixelKey(node->cursor());
      }
      VisibilityBin& b = node->m_bins[bin];
      b.next();
      return b.isTail() ? -1 : pixelKey(b.cursor());
   });
}

double IVGAMap::getLoSLength(int key, int bin, int which)
{
   return guarded(-1.0, [&] {
      VisibilityNode* node = nodeOf(m_map, key);
      if (node == nullptr || !validBin(bin)) {
         return -1.0;
      }
      auto distance = [&](const VisibilityBin& b) {
         return static_cast<double>(which == 0 ? b.m_distance : b.m_secondDistance);
      };
      if (bin != -1) {
         return distance(node->m_bins[bin]);
      }
      // For bin -1 the answer is the longest over the bins, not a sum: 3.0 in one bin and 7.5 in
      // another give 7.5.
      double longest = -1.0;
      for (const VisibilityBin& b : node->m_bins) {
         longest = std::max(longest, distance(b));
      }
      return longest;
   });
}
