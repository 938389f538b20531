/*
 * Stores and restores shape graphs, with the connector and radial-line tables beside them, field
 * by field in a fixed binary layout. ShapeGraphs::read fills a fresh object through readMaps,
 * which has each ShapeGraph read itself and then takes the two tables; the all-line map is looked
 * up by name last, since its index is not stored. Files below version 310 put the fields in
 * another order and go through readOldLayout. Both layouts end in the same consistency check,
 * which throws when counts or indices do not fit the map. A change to the order of the writes
 * needs the same change in the matching read.
 */
#include <new>

#include "axial/shapegraph.h"
#include "foundation/binaryio.h"
#include "maps/spacepixel.h"

// The first field that differs decides, so vertex 3 with neighbours 1 and 2 comes before vertex 3
// with neighbours 1 and 5. The radial-line table is sorted by this order, so changing it would
// unsort tables already saved.
bool operator<(const RadialKey& a, const RadialKey& b)
{
   if (a.vertex != b.vertex) {
      return a.vertex < b.vertex;
   }
   if (a.neighbourA != b.neighbourA) {
      return a.neighbourA < b.neighbourA;
   }
   if (a.neighbourB != b.neighbourB) {
      return a.neighbourB < b.neighbourB;
   }
   if (a.angle != b.angle) {
      return a.angle < b.angle;
   }
   return a.side < b.side;
}

// 16 bytes: vertex, the two sub-keys, the angle, the side and 3 zero bytes.
void RadialKey::write(std::ostream& stream) const
{
   binaryio::write<int32_t>(stream, vertex);
   binaryio::write<int16_t>(stream, neighbourA);
   binaryio::write<int16_t>(stream, neighbourB);
   binaryio::write<float>(stream, angle);
   binaryio::write<uint8_t>(stream, side);
   binaryio::writeZeros(stream, 3);
}

// Takes the fields in the order write leaves them: 4 + 2 + 2 + 4 + 1 bytes, then the 3 bytes of
// padding, which must be skipped for the next record to start at byte 16.
void RadialKey::read(std::istream& stream)
{
   vertex = binaryio::read<int32_t>(stream);
   neighbourA = binaryio::read<int16_t>(stream);
   neighbourB = binaryio::read<int16_t>(stream);
   angle = binaryio::read<float>(stream);
   side = binaryio::read<uint8_t>(stream);
   binaryio::skip(stream, 3);
}

// 56 bytes: the line's four coordinates, its rises and forward bytes, 6 zero
// bytes, then the key.
void PolyConnector::write(std::ostream& stream) const
{
   binaryio::write<double>(stream, line.min.x);
   binaryio::write<double>(stream, line.min.y);
   binaryio::write<double>(stream, line.max.x);
   binaryio::write<double>(stream, line.max.y);
   binaryio::write<uint8_t>(stream, line.rises);
   binaryio::write<uint8_t>(stream, line.forward);
   binaryio::writeZeros(stream, 6);
   key.write(stream);
}

// Four doubles (32 bytes), two flag bytes and 6 of padding put the key at byte 40; its 16 bytes
// complete the 56 of recordBytes.
void PolyConnector::read(std::istream& stream)
{
   line.min.x = binaryio::read<double>(stream);
   line.min.y = binaryio::read<double>(stream);
   line.max.x = binaryio::read<double>(stream);
   line.max.y = binaryio::read<double>(stream);
   line.rises = binaryio::read<uint8_t>(stream);
   line.forward = binaryio::read<uint8_t>(stream);
   binaryio::skip(stream, 6);
   key.read(stream);
}

// 64 bytes: the key, then the view, vertex and direction points.
void RadialLine::write(std::ostream& stream) const
{
   key.write(stream);
   for (const Point2f* p : {&viewPoint, &vertexPoint, &directionPoint}) {
      binaryio::write<double>(stream, p->x);
      binaryio::write<double>(stream, p->y);
   }
}

void RadialLine::read(std::istream& stream)
{
   key.read(stream);
   // Same point order as in write: three points of two doubles are 48 bytes, after the key's 16.
   for (Point2f* p : {&viewPoint, &vertexPoint, &directionPoint}) {
      p->x = binaryio::read<double>(stream);
      p->y = binaryio::read<double>(stream);
   }
}

namespace {

// An old connector record holds at least its two list counts.
constexpr uint64_t MIN_OLD_CONNECTOR = 4 + 4;
// The smallest old line-layer map record that a count can stand for.
constexpr uint64_t MIN_OLD_MAP = 40;
// ShapeGraph::write starts with the vertex count and the number of vertex lists, 4 bytes each, so
// no map takes less.
constexpr uint64_t MIN_MAP = 8;

void readPolyConnectors(std::istream& stream, prefvec<PolyConnector>& out)
{
   uint32_t count = binaryio::readCount(stream, PolyConnector::recordBytes);
   for (uint32_t i = 0; i < count; i++) {
      PolyConnector record;
      record.read(stream);
      out.push_back(record);
   }
}

// Kept in the stored order when it is sorted, as the writer leaves it; a
// damaged order is sorted again so that searches by key still work.
void readRadialLines(std::istream& stream, pqvector<RadialLine>& out)
{
   uint32_t count = binaryio::readCount(stream, RadialLine::recordBytes);
   for (uint32_t i = 0; i < count; i++) {
      RadialLine record;
      record.read(stream);
      // A record above the last one is simply appended, which keeps a sorted file cheap to read.
      // Vertices 1, 2, 5 are appended in turn; a 3 after them, or a key equal to the last, takes
      // the sorted insertion.
      if (out.size() == 0 || out.tail() < record) {
         out.push_back(record);
      } else {
         out.insert_sorted(record, 0);
      }
   }
}

// The connectors go before the radial lines, the order in which readMaps takes them.
void writeTables(std::ostream& stream, const prefvec<PolyConnector>& polys,
                 const pqvector<RadialLine>& radials)
{
   binaryio::writeCount(stream, polys.size());
   for (size_t i = 0; i < polys.size(); i++) {
      polys[i].write(stream);
   }
   binaryio::writeCount(stream, radials.size());
   for (size_t i = 0; i < radials.size(); i++) {
      radials[i].write(stream);
   }
}

// Appends to the list without emptying it, so the caller hands over an empty one.
void readIntList(std::istream& stream, pvector<int>& list)
{
   uint32_t m = binaryio::readCount(stream, 4);
   for (uint32_t k = 0; k < m; k++) {
      list.push_back(binaryio::read<int32_t>(stream));
   }
}

// Turns a failed check on stored data into the exception for a bad stream, which abandons the
// whole read.
void require(bool condition)
{
   if (!condition) {
      throw pexception(pexception::STREAM_READ);
   }
}

// Every connection and link of a graph names a shape of the map. A graph
// whose connections were never made stores no connectors at all; any other
// graph has one per shape.
void requireConnectorsInMap(const ShapeGraph& map)
{
   const int n = map.getShapeCount();
   require(map.connectors.size() == static_cast<size_t>(n) || map.connectors.size() == 0);
   // The row count is compared first so that the loop below asks only for rows that exist. Row i
   // must then carry the reference of shape i, because the graph addresses both by the same index.
   require(map.attributes.getRowCount() == n);
   for (int i = 0; i < n; i++) {
      require(map.attributes.getRowKey(i) == map.refAt(i));
   }
   for (size_t i = 0; i < map.connectors.size(); i++) {
      const Connector& c = map.connectors[i];
      for (size_t k = 0; k < c.connections.size(); k++) {
         require(c.connections[k] >= 0 && c.connections[k] < n);
      }
      for (const SegmentLinks* list : {&c.backLinks, &c.forwardLinks}) {
         for (size_t k = 0; k < list->size(); k++) {
            require((*list)[k].key.ref >= 0 && (*list)[k].key.ref < n);
         }
      }
   }
}

} // namespace

void ShapeGraph::readVertexLists(std::istream& stream)
{
   uint32_t count = binaryio::readCount(stream, 4);
   for (uint32_t i = 0; i < count; i++) {
      vertexLists.push_back(pvector<int>());
      readIntList(stream, vertexLists.tail());
   }
}

// The lists are emptied first because the steps below append to them. On an exception the map
// stays partly filled; ShapeGraphs::read copes by reading into a fresh object.
bool ShapeGraph::read(std::istream& stream, int version)
{
   clearTable();
   connectors.clear_and_free();
   vertexLists.clear_and_free();
   vertexCount = 0;
   mapType = MAP_NONE;
   if (version < 310) {
      readOldLayout(stream, version);
      requireConnectorsInMap(*this);
      return true;
   }
   // Versions 310 to 359 keep the segment flag ahead of everything else. It is held until
   // ShapeMap::read is done, so that the type it gives is the one that stands. The flag is the
   // character '1', not the number 1.
   unsigned char segmentByte = 0;
   if (version < 360) {
      segmentByte = binaryio::read<uint8_t>(stream);
   }
   vertexCount = binaryio::read<int32_t>(stream);
   readVertexLists(stream);
   // The map's own reader pads a missing connector list; the padding is
   // held back so that a graph stored without connections reads back
   // without them, as it was saved.
   hasGraph = 0;
   try {
      ShapeMap::read(stream, version);
   } catch (...) {
      // The flag is restored on failure too, so that the map does not stay marked as having no
      // graph.
      hasGraph = 1;
      throw;
   }
   hasGraph = 1;
   requireConnectorsInMap(*this);
   if (version < 360) {
      mapType = segmentByte == '1' ? MAP_SEGMENT : MAP_AXIAL;
   }
   return true;
}

// Rebuilds the shapes from a stored line layer, then reads the table and the graph that refer to
// them. Below version 190 no type is stored and the map keeps MAP_NONE.
void ShapeGraph::readOldLayout(std::istream& stream, int version)
{
   removeAllShapes();
   undoEvents.clear_and_free();
   SpacePixel layer("Default");
   layer.read(stream, version);
   name = layer.getName();
   initGrid(static_cast<int>(layer.lines.size()), layer.region);
   for (size_t i = 0; i < layer.lines.size(); i++) {
      addLineShape(layer.lines[i].value.line, false, false);
   }
   clearTable();
   if (version >= 190) {
      mapType = binaryio::read<uint8_t>(stream) == '1' ? MAP_SEGMENT : MAP_AXIAL;
   }
   if (version >= 230) {
      // This later flag overrides the segment flag: a map with both set becomes MAP_DATA.
      if (binaryio::read<uint8_t>(stream) == '1') {
         mapType = MAP_DATA;
      }
      binaryio::read<int32_t>(stream);
   }
   // Kept aside because its range can be checked only once the table's columns are known.
   int storedDisplay = binaryio::read<int32_t>(stream);
   attributes.read(stream, version);
   int32_t count = binaryio::read<int32_t>(stream);
   require(count >= 0 && count == getShapeCount());
   // Each entry needs at least 12 bytes: the number dropped at the start of the loop and the two
   // list counts.
   binaryio::checkCount(stream, static_cast<uint64_t>(count), 4 + MIN_OLD_CONNECTOR);
   for (int32_t i = 0; i < count; i++) {
      binaryio::read<int32_t>(stream);
      connectors.push_back(Connector());
      // In this layout the vertex list is part of the connector record, so an empty list is added
      // first for the connector to fill.
      vertexLists.push_back(pvector<int>());
      connectors.tail().read(stream, version, &vertexLists.tail());
   }
   vertexCount = binaryio::read<int32_t>(stream);
   if (version >= 170) {
      for (pqvector<OrderedIntPair>* pairs : {&links, &unlinks}) {
         uint32_t n = binaryio::readCount(stream, 8);
         for (uint32_t k = 0; k < n; k++) {
            int a = binaryio::read<int32_t>(stream);
            int b = binaryio::read<int32_t>(stream);
            // Both ends must name a line before the pair is stored, as the pairs are not checked
            // again afterwards.
            require(a >= 0 && b >= 0 && a < count && b < count);
            pairs->push_back(OrderedIntPair(a, b));
         }
      }
   }
   mapInfoHeader.reset();
   // The version is tested first, so that no byte is consumed from files that have none here.
   if (version >= 180 && binaryio::read<uint8_t>(stream) == 'm') {
      auto header = std::make_unique<MapInfoHeader>();
      header->read(stream, version);
      mapInfoHeader = std::move(header);
   }
   // With 3 columns the values -2 to 2 are kept and a 3 becomes -1.
   if (storedDisplay < -2 || storedDisplay >= attributes.getColumnCount()) {
      storedDisplay = -1;
   }
   displayedAttribute = storedDisplay;
   refreshDisplay();
}

bool ShapeGraph::write(std::ostream& stream, int version)
{
   binaryio::write<int32_t>(stream, vertexCount);
   binaryio::writeCount(stream, vertexLists.size());
   for (size_t i = 0; i < vertexLists.size(); i++) {
      const pvector<int>& list = vertexLists[i];
      binaryio::writeCount(stream, list.size());
      for (size_t k = 0; k < list.size(); k++) {
         binaryio::write<int32_t>(stream, list[k]);
      }
   }
   return ShapeMap::write(stream, version);
}

// Appends the maps and both tables to this object, which is expected to be empty. The displayed
// index precedes the maps as 32 bits from version 310 on, and follows them as 64 bits before that.
void ShapeGraphs::readMaps(std::istream& stream, int version)
{
   int64_t displayed = -1;
   uint32_t count = 0;
   if (version < 310) {
      pstring discarded;
      discarded.read(stream);
      binaryio::skip(stream, 32);
      int32_t n = binaryio::read<int32_t>(stream);
      // Checked before the cast, which would turn -1 into 4294967295 maps.
      require(n >= 0);
      count = static_cast<uint32_t>(n);
      binaryio::checkCount(stream, count, MIN_OLD_MAP);
   } else {
      displayed = binaryio::read<int32_t>(stream);
      count = binaryio::readCount(stream, MIN_MAP);
      if (version < 380) {
         for (uint32_t i = 0; i < count; i++) {
            pstring discarded;
            discarded.read(stream);
            binaryio::read<int32_t>(stream);
         }
      }
   }
   for (uint32_t i = 0; i < count; i++) {
      // The map is added first and read in place; the name given here is only a placeholder.
      push_back(ShapeGraph("<axial map>", MAP_AXIAL));
      tail().read(stream, version);
   }
   if (version < 310) {
      displayed = binaryio::read<int64_t>(stream);
   }
   // The index can be judged only now that the maps are counted: with 3 maps, a stored 3 becomes
   // -1.
   displayedMap = displayed >= 0 && displayed < static_cast<int64_t>(size()) ? displayed : -1;
   readPolyConnectors(stream, polyConnectors);
   readRadialLines(stream, radialLines);
}

void ShapeGraphs::findAllLineMap()
{
   int64_t index = findMapIndex("All-Line Map");
   if (index == -1) {
      index = findMapIndex("All Line Map");
   }
   if (index != -1) {
      ShapeGraph& map = at(static_cast<size_t>(index));
      // A map with the right name counts only if it has one vertex list per line; otherwise no
      // all-line map is recorded and its type is left alone.
      if (map.vertexLists.size() != static_cast<size_t>(map.getShapeCount())) {
         index = -1;
      } else {
         map.mapType = MAP_ALLLINE;
      }
   }
   allLineMapIndex = static_cast<int32_t>(index);
}

// Cost: every record read once into a fresh list, which then replaces the
// old one, so a damaged section changes nothing.
bool ShapeGraphs::read(std::istream& stream, int version)
{
   try {
      ShapeGraphs fresh;
      fresh.readMaps(stream, version);
      fresh.findAllLineMap();
      // Copies allocate before they free, so a failure here leaves the
      // old tables; the map list itself is exchanged without allocating.
      polyConnectors = fresh.polyConnectors;
      radialLines = fresh.radialLines;
      // The previous maps pass to the fresh object and are freed with it at the end of this block.
      swapStorage(fresh);
      displayedMap = fresh.displayedMap;
      allLineMapIndex = fresh.allLineMapIndex;
      return true;
   } catch (const std::bad_alloc&) {
      // Only memory failure is translated; a pexception from a damaged record passes through
      // unchanged.
      throw pexception(pexception::MEMORY_ALLOCATION);
   }
}

bool ShapeGraphs::write(std::ostream& stream, int version, bool displayedOnly)
{
   if (displayedOnly && displayedMap >= 0 && displayedMap < static_cast<int64_t>(size())) {
      // The one map written becomes map 0 of the section, so displaying map 4 of 6 stores index 0
      // and count 1. With no valid displayed map, -1 and 0 are stored and the tables still follow.
      binaryio::write<int32_t>(stream, 0);
      binaryio::write<int32_t>(stream, 1);
      at(static_cast<size_t>(displayedMap)).write(stream, version);
   } else if (displayedOnly) {
      binaryio::write<int32_t>(stream, -1);
      binaryio::write<int32_t>(stream, 0);
   } else {
      binaryio::write<int32_t>(stream, static_cast<int32_t>(displayedMap));
      binaryio::writeCount(stream, size());
      for (size_t i = 0; i < size(); i++) {
         at(i).write(stream, version);
      }
   }
   writeTables(stream, polyConnectors, radialLines);
   return true;
}
