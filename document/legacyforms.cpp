/*
 * Reads older stored forms of a graph and turns them into current maps. Point records take two
 * steps: readLegacyGraphData loads them, links them to grid points and leaves them in
 * m_legacyPointRecords, from where convertLegacyVisibility later takes them to build visibility
 * nodes. Data layers are first read whole into DataLayers; convertDataLayers then makes a shape
 * map from each layer that has objects, with polygons formed from the points that refer to each
 * object.
 */
#include <vector>

#include "document/datalayers.h"
#include "document/metagraph.h"
#include "foundation/binaryio.h"
#include "vga/visibilitynode.h"

namespace {

void damaged() { throw pexception(pexception::STREAM_READ); }

void readText(std::istream& stream, pstring& text)
{
   if (!text.read(stream)) {
      damaged();
   }
}

// recordBytes is the least a record can occupy, so a caller must not pass more than that. Negative
// counts are refused before the cast, which would turn -1 into a huge unsigned number.
int32_t readCount(std::istream& stream, uint64_t recordBytes)
{
   int32_t count = binaryio::read<int32_t>(stream);
   if (count < 0) {
      damaged();
   }
   binaryio::checkCount(stream, static_cast<uint64_t>(count), recordBytes);
   return count;
}

} // namespace

void DataObject::read(std::istream& stream, int version)
{
   m_key = binaryio::read<int32_t>(stream);
   readText(stream, m_name);
   const uint32_t count = binaryio::readCount(stream, 8);
   // Collected apart from m_values, which keeps its old content if a read throws halfway.
   pvector<double> values;
   for (uint32_t i = 0; i < count; i++) {
      values.push_back(binaryio::read<double>(stream));
   }
   m_values = values;
   // Streams before version 51 hold no location; reading one there would eat into the data that
   // follows.
   if (version >= 51) {
      m_location.read(stream);
   }
}

void DataLayer::read(std::istream& stream, int version)
{
   // Emptied first, because the loops below append.
   m_objects.clear_and_free();
   m_columnNames.clear_and_free();
   m_key = binaryio::read<int32_t>(stream);
   readText(stream, m_name);
   m_unused = binaryio::read<int32_t>(stream);
   // An object holds at least its key, a name length and a value count.
   const int32_t objects = readCount(stream, 12);
   for (int32_t i = 0; i < objects; i++) {
      m_objects.push_back(DataObject());
      m_objects.tail().read(stream, version);
   }
   // Four bytes is what an empty name takes, its length alone.
   const int32_t columns = readCount(stream, 4);
   for (int32_t i = 0; i < columns; i++) {
      m_columnNames.push_back(pstring());
      readText(stream, m_columnNames.tail());
   }
}

void DataLayers::read(std::istream& stream, int version)
{
   m_layers.clear_and_free();
   m_unused = binaryio::read<int32_t>(stream);
   // A layer holds at least its key, name length, spare word and two counts.
   const int32_t count = readCount(stream, 20);
   for (int32_t i = 0; i < count; i++) {
      m_layers.push_back(DataLayer());
      m_layers.tail().read(stream, version);
   }
}

// Returns 0 for a bad value count or a gap in the numbering, in both cases before a point is
// touched. It also returns 0 when a point names a record that does not exist, but then the other
// points are still linked and the records kept.
int MetaGraph::readLegacyGraphData(std::istream& stream, PointMaps& maps)
{
   binaryio::skip(stream, 4);
   const int32_t valueCount = binaryio::read<int32_t>(stream);
   // Records of that time held at most 25 values; more is a damaged file.
   if (valueCount < 0 || valueCount > AttrBody::SLOT_COUNT) {
      return 0;
   }
   // 32 bytes plus 4 for each value, so a record with 25 values takes 132.
   const int32_t recordCount = readCount(stream, 32 + 4 * static_cast<uint64_t>(valueCount));
   auto records = std::make_unique<pqvector<AttrBody>>();
   // Dropped before the checks below, so that a failure there leaves convertLegacyVisibility no
   // records from an earlier read.
   m_legacyPointRecords.reset();
   std::vector<AttrBody> kept;
   for (int32_t i = 0; i < recordCount; i++) {
      AttrBody record;
      record.read(stream, valueCount);
      // The record had to be read to keep the stream in step, but -1 marks it as not in use.
      if (record.m_second == -1) {
         continue;
      }
      auto at = kept.begin();
      // Sorts by m_second while inserting: 2, 0, 1 ends as 0, 1, 2. Duplicates are kept here and
      // fail the numbering test below, as 0, 1, 1 has a 1 where j is 2.
      while (at != kept.end() && at->m_second <= record.m_second) {
         ++at;
      }
      kept.insert(at, record);
   }
   // The kept records are numbered 0, 1, 2 ... without a gap.
   for (size_t j = 0; j < kept.size(); j++) {
      if (kept[j].m_second != static_cast<int>(j)) {
         return 0;
      }
      // -1 means that no point has claimed the record yet.
      kept[j].m_key = -1;
      records->push_back(kept[j]);
   }
   int result = 1;
   for (size_t m = 0; m < maps.size(); m++) {
      PointMap& map = maps.at(m);
      for (int x = 0; x < map.cols; x++) {
         for (int y = 0; y < map.rows; y++) {
            const PixelRef p(static_cast<short>(x), static_cast<short>(y));
            GridPoint& point = map.getPoint(p);
            if (!point.filled() || point.m_legacyRecordNumber == -1) {
               continue;
            }
            const int number = point.m_legacyRecordNumber;
            if (number < 0 || static_cast<size_t>(number) >= records->size()) {
               result = 0;
               continue;
            }
            AttrBody& record = records->at(static_cast<size_t>(number));
            // The copy is made before m_key is set, so the point's own record keeps -1 while the
            // shared one learns its pixel. If two points name the same record, the later pixel
            // stays.
            point.m_legacyRecord = std::make_unique<AttrBody>(record);
            record.m_key = pixelKey(p);
         }
      }
   }
   m_legacyPointRecords = std::move(records);
   return result;
}

// Entry i of the section belongs to record i, and its connections are record numbers too; m_key
// turns both into pixels. Without records there is nothing to convert and the result is READ_OK.
int MetaGraph::convertLegacyVisibility(std::istream& stream, std::streampos section, int32_t state,
                                       PointMaps& maps)
{
   if (!m_legacyPointRecords) {
      return READ_OK;
   }
   // Moved into a local, so the records are released on each way out and a second call finds none.
   auto records = std::move(m_legacyPointRecords);
   if (!(state & ANGULARGRAPH)) {
      return UNSUPPORTED_VERSION;
   }
   stream.clear();
   stream.seekg(section);
   const int32_t n = readCount(stream, 8);
   pvector<PixelRef> lists[32];
   // The section carries no distances, so the nodes are made with zeros.
   float distances[32] = {};
   PointMap* map = maps.size() != 0 ? &maps.tail() : nullptr;
   for (int32_t i = 0; i < n; i++) {
      const uint32_t connectionCount = binaryio::readCount(stream, 4);
      std::vector<int32_t> connections(connectionCount);
      for (auto& c : connections) {
         c = binaryio::read<int32_t>(stream);
      }
      const uint32_t binCount = binaryio::read<uint32_t>(stream);
      if (binCount != 32) {
         damaged();
      }
      int16_t first[32], end[32];
      for (int b = 0; b < 32; b++) {
         first[b] = binaryio::read<int16_t>(stream);
         end[b] = binaryio::read<int16_t>(stream);
      }
      // Tested only after the entry has been read in full, so that skipping it leaves the stream
      // at the next one.
      if (static_cast<size_t>(i) >= records->size() || records->at(static_cast<size_t>(i)).m_key == -1 ||
          map == nullptr) {
         continue;
      }
      const PixelRef own(records->at(static_cast<size_t>(i)).m_key);
      if (!map->includes(own)) {
         continue;
      }
      for (int b = 0; b < 32; b++) {
         // first and end bound a half-open range of connections: 3 and 5 give entries 3 and 4, and
         // equal values an empty bin. The other tests keep k inside the list.
         for (int k = first[b]; k >= 0 && k < end[b] && static_cast<size_t>(k) < connections.size(); k++) {
            const int32_t other = connections[static_cast<size_t>(k)];
            if (other < 0 || static_cast<size_t>(other) >= records->size()) {
               continue;
            }
            const int key = records->at(static_cast<size_t>(other)).m_key;
            if (key != -1 && map->includes(PixelRef(key))) {
               lists[b].push_back(PixelRef(key));
            }
         }
      }
      GridPoint& point = map->getPoint(own);
      point.m_node = std::make_unique<VisibilityNode>();
      point.m_node->make(own, lists, distances, 255);
   }
   return READ_CONVERTED;
}

// Returns 0 when no layer has objects, -1 when at least one object got no polygon, and 1
// otherwise.
int MetaGraph::convertDataLayers(const DataLayers& layers, PointMap& map, ShapeMaps<ShapeMap>& dataMaps)
{
   struct Pair
   {
      const DataLayer* layer;
      // Held while the loop goes on adding maps, so this relies on addMap leaving the earlier maps
      // in place.
      ShapeMap* dataMap;
   };
   std::vector<Pair> pairs;
   for (size_t i = 0; i < layers.m_layers.size(); i++) {
      const DataLayer& layer = layers.m_layers.at(i);
      if (layer.m_objects.size() == 0) {
         continue;
      }
      const int64_t index = dataMaps.addMap(layer.m_name, 2);
      ShapeMap& made = dataMaps.at(static_cast<size_t>(index));
      // Its grid from the start, as its first polygon would lay it: a map
      // that gets no polygon saves the grid it reads back with.
      made.initGridOverPoints(map);
      pairs.push_back(Pair{&layer, &made});
   }
   if (pairs.empty()) {
      return 0;
   }
   int result = 1;
   AttributeTable& table = map.getAttributeTable();
   for (const Pair& pair : pairs) {
      const DataLayer& layer = *pair.layer;
      ShapeMap& dataMap = *pair.dataMap;
      std::vector<std::vector<int>> members(layer.m_objects.size());
      for (int row = 0; row < table.getRowCount(); row++) {
         const int key = table.getRowKey(row);
         const PixelRef p(key);
         if (!map.includes(p)) {
            continue;
         }
         // A pair names a layer by its key and an object by its index in that layer. Pairs of
         // other layers and indices out of range are passed over.
         const auto& legacyPairs = map.getPoint(p).m_legacyPairs;
         for (size_t k = 0; k < legacyPairs.size(); k++) {
            const int object = legacyPairs.at(k).value;
            if (legacyPairs.at(k).key == layer.m_key && object >= 0 &&
                static_cast<size_t>(object) < members.size()) {
               members[static_cast<size_t>(object)].push_back(key);
            }
         }
      }
      std::vector<int> polygons;
      for (const std::vector<int>& keys : members) {
         for (int key : keys) {
            // The polygon is made from the map's selection, so each object's points are selected
            // first and cleared afterwards; otherwise they would end up in the next object's
            // polygon too.
            map.addToSelection(PixelRef(key));
         }
         polygons.push_back(keys.empty() ? -1 : dataMap.makePolyFromPointSelection(map));
         map.clearSelection();
      }
      std::vector<int> columns;
      for (size_t c = 0; c < layer.m_columnNames.size(); c++) {
         columns.push_back(dataMap.attributes.insertColumn(layer.m_columnNames.at(c)));
      }
      for (size_t o = 0; o < layer.m_objects.size(); o++) {
         if (polygons[o] == -1) {
            result = -1;
            continue;
         }
         const int row = dataMap.attributes.getRowIndex(polygons[o]);
         const DataObject& object = layer.m_objects.at(o);
         // An object may hold more or fewer values than the layer has columns; the shorter of the
         // two decides.
         for (size_t c = 0; c < columns.size() && c < object.m_values.size(); c++) {
            if (row != -1 && columns[c] != -1) {
               dataMap.attributes.setValue(row, columns[c], static_cast<float>(object.m_values[c]));
            }
         }
      }
      // -2 is neither a column nor the -1 passed next, so the call finds a value different from
      // the one it is given.
      dataMap.displayedAttribute = -2;
      dataMap.setDisplayedAttribute(-1);
   }
   return result;
}
