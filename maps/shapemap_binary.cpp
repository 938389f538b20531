/*
 * Saves and loads a shape map as one binary stream. Loading empties the map, then takes the fields
 * in the order saving put them down: map settings, shapes, objects, attribute table, connectors,
 * link pairs and a tagged header. Later parts are checked against the shapes already read, because
 * table rows, connectors and link pairs match shapes by position in reference order. Only the size
 * of the grid is stored; its cells are filled again from the shapes. Tests on the version number
 * cover older layouts, and drawing layers before version 320 take a separate path that builds line
 * shapes.
 */
#include <algorithm>
#include <new>

#include "foundation/binaryio.h"
#include "maps/shapemap.h"
#include "maps/spacepixel.h"

using namespace shapegeom;

namespace {

// Points, rectangles and lines keep the record layout the geometry types
// read and write themselves.
template <class T>
T readRecord(std::istream& stream)
{
   T value;
   value.read(stream);
   return value;
}

// The smallest records that a count can stand for, so that a count is
// checked against the stream before anything is allocated for it.
constexpr uint64_t MIN_SHAPE_RECORD = 4 + 1 + 40 + 4;
// An object without members takes 24 bytes: its key, a 16-byte point and the member count.
constexpr uint64_t MIN_OBJECT_RECORD = 4 + 16 + 4;
constexpr uint64_t MIN_CONNECTOR_RECORD = 4;
constexpr uint64_t PAIR_RECORD = 8;

// Stored grids far larger than the shapes need are not made by the writer;
// such sizes are treated as damaged and the grid is sized afresh.
bool usableGridSize(int rows, int cols, int shapeCount)
{
   // Sizes below 1 must go first: zero would pass the cell limit below, and a negative number cast
   // to uint64_t would become a huge one.
   if (rows < 1 || cols < 1 || rows > 32768 || cols > 32768) {
      return false;
   }
   uint64_t cells = static_cast<uint64_t>(rows) * static_cast<uint64_t>(cols);
   // With 100 shapes the limit is 1,048,576 cells, so a 1000 by 1000 grid is kept and a 2000 by
   // 2000 one is not; it takes 1,000,000 shapes to raise the limit to 4,000,000.
   uint64_t limit = std::max<uint64_t>(uint64_t(1) << 20, 4 * static_cast<uint64_t>(shapeCount));
   return cells <= limit;
}

// Appends without clearing, so the caller empties the list first. The numbers are positions in the
// shape list, not references, and later code hands them straight to shapeAt; that is why a value
// out of range ends the load.
void readPairs(std::istream& stream, pqvector<OrderedIntPair>& pairs, int shapeCount)
{
   uint32_t count = binaryio::readCount(stream, PAIR_RECORD);
   for (uint32_t i = 0; i < count; i++) {
      int a = binaryio::read<int32_t>(stream);
      int b = binaryio::read<int32_t>(stream);
      if (a < 0 || b < 0 || a >= shapeCount || b >= shapeCount) {
         throw pexception(pexception::STREAM_READ);
      }
      pairs.push_back(OrderedIntPair(a, b));
   }
}

void writePairs(std::ostream& stream, const pqvector<OrderedIntPair>& pairs)
{
   binaryio::writeCount(stream, pairs.size());
   for (size_t i = 0; i < pairs.size(); i++) {
      binaryio::write<int32_t>(stream, pairs[i].a);
      binaryio::write<int32_t>(stream, pairs[i].b);
   }
}

// Checks the plain connections and both directed lists, whose keys carry a shape index in ref. An
// empty connector passes.
bool indicesInRange(Connector& connector, int shapeCount)
{
   for (size_t k = 0; k < connector.connections.size(); k++) {
      if (connector.connections[k] < 0 || connector.connections[k] >= shapeCount) {
         return false;
      }
   }
   for (SegmentLinks* links : {&connector.backLinks, &connector.forwardLinks}) {
      for (size_t k = 0; k < links->size(); k++) {
         int ref = (*links)[k].key.ref;
         if (ref < 0 || ref >= shapeCount) {
            return false;
         }
      }
   }
   return true;
}

} // namespace

bool VemoShape::read(std::istream& stream, int version)
{
   selected = 0;
   type = binaryio::read<uint8_t>(stream);
   region = readRecord<Line>(stream);
   // Three layouts meet here. Below 280 no centroid is stored and type numbers 3 and 4 are
   // translated; from 280 the centroid follows the region; from 370 area and perimeter follow the
   // centroid.
   if (version >= 280) {
      centroid = readRecord<Point2f>(stream);
      if (version >= 370) {
         area = binaryio::read<double>(stream);
         perimeter = binaryio::read<double>(stream);
      }
   } else if (type == 3) {
      type = SHAPE_POLY;
   } else if (type == 4) {
      type = SHAPE_POLYGON;
   }
   clear();
   uint32_t count = binaryio::readCount(stream, 16);
   for (uint32_t i = 0; i < count; i++) {
      push_back(readRecord<Point2f>(stream));
   }
   if (version < 370) {
      // This has to wait until the vertices are in, since the measures are worked out from them.
      // For versions 280 to 369 it also replaces the stored centroid of polylines and polygons. A
      // line's perimeter is its length: a region 3 wide and 4 high gives 5.
      if (type & SHAPE_POLY) {
         setCentroidAreaPerim();
      } else if (type & SHAPE_LINE) {
         perimeter = std::sqrt(width(region) * width(region) + height(region) * height(region));
      }
   }
   return true;
}

// Writes centroid, area and perimeter every time, which is the layout read expects from version
// 370 on. The selected byte is not stored; read sets it to 0.
bool VemoShape::write(std::ostream& stream) const
{
   binaryio::write<uint8_t>(stream, type);
   region.write(stream);
   centroid.write(stream);
   binaryio::write<double>(stream, area);
   binaryio::write<double>(stream, perimeter);
   binaryio::writeCount(stream, size());
   for (size_t i = 0; i < size(); i++) {
      (*this)[i].write(stream);
   }
   return true;
}

// The order of these calls is the file format, so a change here needs the same change in read,
// behind a version test. The version argument reaches only the attribute table.
bool ShapeMap::write(std::ostream& stream, int version)
{
   name.write(stream);
   binaryio::write<int32_t>(stream, mapType);
   binaryio::write<uint8_t>(stream, show);
   binaryio::write<uint8_t>(stream, editable);
   region.write(stream);
   binaryio::write<int32_t>(stream, rows);
   binaryio::write<int32_t>(stream, cols);
   binaryio::write<int32_t>(stream, nextObjectRef);
   binaryio::write<int32_t>(stream, nextShapeRef);
   binaryio::writeCount(stream, shapes.size());
   for (int i = 0; i < getShapeCount(); i++) {
      // The reference goes in front of the record because VemoShape::write leaves it out, and read
      // needs it to place the shape before filling it.
      binaryio::write<int32_t>(stream, refAt(i));
      shapeAt(i).write(stream);
   }
   binaryio::writeCount(stream, objects.size());
   for (size_t i = 0; i < objects.size(); i++) {
      const VemoObject& object = objects.value(i);
      binaryio::write<int32_t>(stream, objects.key(i));
      object.point.write(stream);
      binaryio::writeCount(stream, object.size());
      for (size_t k = 0; k < object.size(); k++) {
         binaryio::write<int32_t>(stream, object[k]);
      }
   }
   attributes.write(stream, version);
   binaryio::write<int32_t>(stream, displayedAttribute);
   binaryio::writeCount(stream, connectors.size());
   for (size_t i = 0; i < connectors.size(); i++) {
      connectors[i].write(stream);
   }
   writePairs(stream, links);
   writePairs(stream, unlinks);
   // One tag byte tells read whether a header follows; it takes any byte other than 'm' as no
   // header.
   if (mapInfoHeader) {
      binaryio::write<uint8_t>(stream, 'm');
      mapInfoHeader->write(stream);
   } else {
      binaryio::write<uint8_t>(stream, 'x');
   }
   return true;
}

// Cost: every record read once; then every shape pixelated.
bool ShapeMap::read(std::istream& stream, int version, bool drawingLayer)
{
   try {
      // The containers and the table are emptied before the first field is read, so when a later
      // check throws, the previous contents are already gone.
      editable = 0;
      hasSelection = 0;
      show = 1;
      mapType = 0;
      freeGrid();
      selection.clear_and_free();
      objects.clear_and_free();
      shapes.clear_and_free();
      clearTable();
      connectors.clear_and_free();
      links.clear_and_free();
      unlinks.clear_and_free();
      undoEvents.clear_and_free();
      polygonRef = -1;
      rows = 0;
      cols = 0;

      if (drawingLayer && version < 320) {
         readOldLineLayer(stream, version);
         return true;
      }
      name.read(stream);
      if (version >= 360) {
         mapType = binaryio::read<int32_t>(stream);
      } else {
         mapType = drawingLayer ? 1 : 2;
      }
      if (version >= 330) {
         show = binaryio::read<uint8_t>(stream);
         editable = binaryio::read<uint8_t>(stream);
      }
      region = readRecord<Rect2f>(stream);
      // Held in locals until usableGridSize can judge them against the number of shapes, which is
      // not known yet.
      int storedRows = binaryio::read<int32_t>(stream);
      int storedCols = binaryio::read<int32_t>(stream);
      tolerance = extent(region) * 1e-9;
      nextObjectRef = binaryio::read<int32_t>(stream);
      nextShapeRef = binaryio::read<int32_t>(stream);

      uint32_t shapeCount = binaryio::readCount(stream, MIN_SHAPE_RECORD);
      for (uint32_t i = 0; i < shapeCount; i++) {
         int ref = binaryio::read<int32_t>(stream);
         if (shapes.insert_sorted(ref, VemoShape(), 0) == -1) {
            // A repeated reference keeps the first shape; the second is
            // read past so that the fields after it stay in step.
            VemoShape discarded;
            discarded.read(stream, version);
            continue;
         }
         // The shape was inserted empty and is now filled in place, so its vertices are not copied
         // from a temporary.
         shapes.find(ref).read(stream, version);
      }
      if (version < 280) {
         // Files this old stored no centroids. Polylines and polygons have
         // theirs already: every shape record before 370 recomputes them.
         for (int i = 0; i < getShapeCount(); i++) {
            VemoShape& shape = shapeAt(i);
            switch (shape.type & SHAPE_KIND) {
            case SHAPE_POINT:
               shape.centroid = shape.region.min;
               break;
            case SHAPE_LINE:
               shape.centroid = Point2f((shape.region.min.x + shape.region.max.x) * 0.5,
                                        (shape.region.min.y + shape.region.max.y) * 0.5);
               break;
            default:
               break;
            }
         }
      }

      uint32_t objectCount = binaryio::readCount(stream, MIN_OBJECT_RECORD);
      for (uint32_t i = 0; i < objectCount; i++) {
         int key = binaryio::read<int32_t>(stream);
         VemoObject object;
         object.point = readRecord<Point2f>(stream);
         uint32_t n = binaryio::readCount(stream, 4);
         for (uint32_t k = 0; k < n; k++) {
            object.push_back(binaryio::read<int32_t>(stream));
         }
         objects.insert_sorted(key, object, 0);
      }

      attributes.read(stream, version);
      int n = getShapeCount();
      // Other methods use a shape's index directly as its table row, so row i must carry the
      // reference of shape i. The count is taken after repeated references were dropped.
      if (attributes.getRowCount() != n) {
         throw pexception(pexception::STREAM_READ);
      }
      for (int i = 0; i < n; i++) {
         if (attributes.getRowKey(i) != refAt(i)) {
            throw pexception(pexception::STREAM_READ);
         }
      }
      displayedAttribute = binaryio::read<int32_t>(stream);
      // With 5 columns the values -2 to 4 are kept, and 5 becomes -1.
      if (displayedAttribute < -2 || displayedAttribute >= attributes.getColumnCount()) {
         displayedAttribute = -1;
      }

      if (usableGridSize(storedRows, storedCols, n)) {
         rows = storedRows;
         cols = storedCols;
         pixelShapes.resize(static_cast<size_t>(rows) * static_cast<size_t>(cols));
      } else {
         initGrid(n, region);
      }
      // Needs both the complete shape list and a sized grid, so it comes after the two branches
      // above.
      pixelateAll();

      if (version >= 310) {
         uint32_t count = binaryio::readCount(stream, MIN_CONNECTOR_RECORD);
         // Connectors run parallel to the shapes: either none are stored or exactly one for each
         // shape.
         if (count != 0 && count != static_cast<uint32_t>(n)) {
            throw pexception(pexception::STREAM_READ);
         }
         for (uint32_t i = 0; i < count; i++) {
            connectors.push_back(Connector());
            Connector& connector = connectors.tail();
            connector.read(stream, version);
            if (!indicesInRange(connector, n)) {
               throw pexception(pexception::STREAM_READ);
            }
            // Before version 420 a connector may list its own shape; that entry is taken out. From
            // 420 on it stays as stored.
            int64_t self = connector.connections.find_index(static_cast<int>(i));
            if (version < 420 && self != -1) {
               connector.connections.remove_at(static_cast<size_t>(self));
            }
         }
         readPairs(stream, links, n);
         readPairs(stream, unlinks, n);
      }
      // Fills up the list when the file held no connectors, so that a map with a graph can index
      // them by shape.
      if (hasGraph) {
         while (connectors.size() < shapes.size()) {
            connectors.push_back(Connector());
         }
      }

      mapInfoHeader.reset();
      if (version >= 270) {
         if (binaryio::read<uint8_t>(stream) == 'm') {
            // The header is read into a local first, so if reading throws, mapInfoHeader stays
            // null and holds no half-read header.
            auto header = std::make_unique<MapInfoHeader>();
            header->read(stream, version);
            mapInfoHeader = std::move(header);
         }
      }
      // New shapes take nextShapeRef + 1, so it must not lie below the highest reference in use. A
      // stored 5 with a last reference of 9 becomes 9, and the next shape gets 10.
      if (n > 0 && nextShapeRef < refAt(n - 1)) {
         nextShapeRef = refAt(n - 1);
      }
      refreshDisplay();
      return true;
   } catch (const std::bad_alloc&) {
      throw pexception(pexception::MEMORY_ALLOCATION);
   }
}

// Relies on read having emptied the containers and the table, and runs inside its try block, so a
// failed allocation is translated there.
void ShapeMap::readOldLineLayer(std::istream& stream, int version)
{
   SpacePixel layer("Default");
   layer.read(stream, version);
   name = layer.getName();
   show = layer.shown ? 1 : 0;
   editable = 0;
   region = layer.region;
   tolerance = extent(region) * 1e-9;
   nextShapeRef = -1;
   // References run from 0 without gaps, and each shape gets its table row in the same step, so
   // rows and shapes stay aligned. Three lines give references 0 to 2 and leave nextShapeRef at 2.
   for (size_t i = 0; i < layer.lines.size(); i++) {
      nextShapeRef++;
      shapes.insert_sorted(nextShapeRef, VemoShape(layer.lines[i].value.line), 0);
      attributes.insertRow(nextShapeRef);
   }
   if (usableGridSize(layer.rows, layer.cols, getShapeCount())) {
      rows = layer.rows;
      cols = layer.cols;
      pixelShapes.resize(static_cast<size_t>(rows) * static_cast<size_t>(cols));
   } else {
      initGrid(getShapeCount(), region);
   }
   pixelateAll();
   displayedAttribute = -1;
   refreshDisplay();
}
