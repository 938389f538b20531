/*
 * Checks the binary form of ShapeMap from two sides. Maps filled in memory are written at version
 * 440, read back and compared, also after truncation or damage, while records for older versions
 * are assembled field by field and then read. The hand-made records follow the order in which
 * read() consumes fields, so a change to the layout must be matched in Record and in the byte
 * offsets of the damage test. Failed reads are expected to throw a pexception with code 2, and
 * some bad values are repaired instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "foundation/binaryio.h"
#include "shapemap_test_helpers.h"

using namespace shapetest;

namespace {

std::string bytesOf(ShapeMap& map)
{
   std::stringstream ss;
   map.write(ss, 440);
   return ss.str();
}

// A map that holds every kind of record the binary form carries.
void fillEverything(ShapeMap& map)
{
   map.hasGraph = 1;
   map.editable = 1;
   map.showFill = 1;
   Builder build{map};
   build.add({Point2f(1, 1)});
   build.add({Point2f(0, 0), Point2f(10, 10)});
   // This polyline runs along x + y = 10 and crosses the line before it at (5, 5), which gives
   // shapes 1 and 2 a geometric connection once makeAllConnections has run.
   build.add({Point2f(0, 10), Point2f(4, 6), Point2f(10, 0)}, true);
   build.add({Point2f(2, 2), Point2f(8, 2), Point2f(8, 8)});
   build.add({Point2f(6, 6), Point2f(9, 9), Point2f(9, 6)});
   map.commitShapes();
   map.makeAllConnections();
   int c = map.attributes.insertColumn("value");
   for (int i = 0; i < map.getShapeCount(); i++) {
      map.attributes.setValue(i, c, 0.5f * i);
   }
   // Shape 1 ends up with three directed links, one from its direction 1 and two from its
   // direction -1. The round-trip test counts them after reading.
   map.connectDirected(1, 1, 2, 1, 0.5f);
   map.connectDirected(1, -1, 3, -1, 1.5f);
   map.connectDirected(1, -1, 4, 1, 2.5f);
   map.connectUndirected(0, 4, false);
   // Separating a pair that is connected by geometry, not by a link, is what puts an entry into
   // unlinks. The round-trip test asserts that the list is not empty, so a missing crossing would
   // be noticed there.
   if (map.connectors[1].connections.find_index(2) != -1) {
      map.disconnect(1, 2, false);
   }
   VemoObject object;
   object.point = Point2f(3, 4);
   object.push_back(7);
   object.push_back(-2);
   map.objects.insert_sorted(5, object, 0);
   map.objects.insert_sorted(9, VemoObject(), 0);
   // Equals the highest object key inserted above.
   map.nextObjectRef = 9;
   map.mapInfoHeader = std::make_unique<MapInfoHeader>();
   map.mapInfoHeader->bounds = "Bounds (0, 0) (10, 10)";
   map.displayedAttribute = map.attributes.getColumnIndex("value");
   map.refreshDisplay();
   // The selection is made last and is expected to be gone after reading, since it is not restored
   // from the record.
   map.selectShapes(ints({1, 2}), false);
}

} // namespace

TEST(ShapeMapBinary, RecordRoundTripsByteForByte)
{
   ShapeMap map("everything", 32);
   fillEverything(map);
   // The two triangles wind in opposite ways, so the flag is covered both set and clear: shape 3
   // has signed area +18, shape 4 has -4.5.
   ASSERT_EQ(map.shapeAt(3).type & SHAPE_CCW, SHAPE_CCW);
   ASSERT_EQ(map.shapeAt(4).type & SHAPE_CCW, 0);
   ASSERT_GT(map.links.size(), 0u);
   ASSERT_GT(map.unlinks.size(), 0u);
   const std::string first = bytesOf(map);

   // The target starts with another name and type, so matching values after the read must come
   // from the record.
   ShapeMap back("other", 2);
   back.hasGraph = 1;
   std::stringstream in(first);
   ASSERT_TRUE(back.read(in, 440));
   // Reading must stop exactly at the end of the record. Leftover bytes would shift whatever
   // follows it in a larger file.
   EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
   // Writing the map again compares every stored field at once, including those without an
   // expectation of their own below.
   EXPECT_EQ(bytesOf(back), first);

   EXPECT_EQ(str(back.name), "everything");
   EXPECT_EQ(back.mapType, 32);
   EXPECT_EQ(back.editable, 1);
   EXPECT_EQ(back.rows, map.rows);
   EXPECT_EQ(back.nextObjectRef, 9);
   EXPECT_EQ(back.getShapeCount(), 5);
   EXPECT_FALSE(back.hasSelection);
   for (int i = 0; i < back.getShapeCount(); i++) {
      EXPECT_EQ(back.shapeAt(i).selected, 0);
   }
   EXPECT_EQ(back.undoEvents.size(), 0u);
   EXPECT_EQ(back.objects.value(0).size(), 2u);
   ASSERT_NE(back.mapInfoHeader, nullptr);
   EXPECT_EQ(str(back.mapInfoHeader->bounds), "Bounds (0, 0) (10, 10)");
   EXPECT_EQ(back.displayedAttribute, map.displayedAttribute);
   EXPECT_EQ(back.connectors[1].getConnectedCount(1), 3);
   checkInvariants(back, "read back");
   EXPECT_EQ(gridContents(back), gridContents(map));

   // Without a header the marker says so.
   map.mapInfoHeader.reset();
   std::string noHeader = bytesOf(map);
   EXPECT_EQ(noHeader.back(), 'x');
   std::stringstream in2(noHeader);
   // The target still holds the header from the first read, so this also shows that reading a
   // record without one drops the old header.
   back.read(in2, 440);
   EXPECT_EQ(back.mapInfoHeader, nullptr);
}

TEST(ShapeMapBinary, TruncatedRecordsFailAtEveryCut)
{
   ShapeMap map("everything", 32);
   fillEverything(map);
   const std::string bytes = bytesOf(map);
   // Tries each proper prefix, from no bytes at all to one byte short. ADD_FAILURE does not leave
   // the test, so one bad cut does not hide the next.
   for (size_t cut = 0; cut < bytes.size(); cut++) {
      std::stringstream in(bytes.substr(0, cut));
      ShapeMap back("b", 2);
      try {
         back.read(in, 440);
         ADD_FAILURE() << "cut at " << cut << " of " << bytes.size() << " read as success";
      } catch (const pexception& e) {
         ASSERT_EQ(e.error_code(), 2) << "cut at " << cut;
      }
   }
}

namespace {

// Writes records field by field as files of older versions held them.
struct Record
{
   std::stringstream ss;
   // A 32-bit length followed by the characters, with no terminator.
   void text(const std::string& s)
   {
      binaryio::write<uint32_t>(ss, static_cast<uint32_t>(s.size()));
      ss.write(s.data(), static_cast<std::streamsize>(s.size()));
   }
   template <class T>
   void put(T v)
   {
      binaryio::write<T>(ss, v);
   }
   void point(double x, double y)
   {
      put<double>(x);
      put<double>(y);
   }
   // Takes 40 bytes: 32 for the two corners, two flag bytes and six zero bytes that fill up to a
   // multiple of eight.
   void line(const Line& l)
   {
      point(l.min.x, l.min.y);
      point(l.max.x, l.max.y);
      put<uint8_t>(l.rises);
      put<uint8_t>(l.forward);
      binaryio::writeZeros(ss, 6);
   }
   // The version decides which fields exist. A shape without vertices takes 49 bytes before 280,
   // 65 once the centroid is stored, and 81 from 370 on, when area and perimeter follow.
   void shape(int version, int ref, uint8_t type, const Line& region, Point2f centroid, double area,
              double perimeter, const std::vector<Point2f>& vertices)
   {
      put<int32_t>(ref);
      put<uint8_t>(type);
      line(region);
      if (version >= 280) {
         point(centroid.x, centroid.y);
      }
      if (version >= 370) {
         put<double>(area);
         put<double>(perimeter);
      }
      put<uint32_t>(static_cast<uint32_t>(vertices.size()));
      for (const Point2f& p : vertices) {
         point(p.x, p.y);
      }
   }
   // Uses the table's own writer for the requested version, giving one row per key and no columns.
   void table(int version, const std::vector<int>& keys)
   {
      AttributeTable t("t");
      for (int k : keys) {
         t.insertRow(k);
      }
      t.write(ss, version);
   }
   // Name to shape counter, as every version has them.
   void head(int version, const std::string& name, int type, int rows, int cols, int shapeCounter)
   {
      text(name);
      if (version >= 360) {
         put<int32_t>(type);
      }
      if (version >= 330) {
         // These two bytes are show and editable. Versions before 330 lack them, and the expected
         // values then are show 1 and editable 0.
         put<uint8_t>(0);
         put<uint8_t>(1);
      }
      point(0, 0);
      point(10, 10);
      put<int32_t>(rows);
      put<int32_t>(cols);
      put<int32_t>(-1);
      put<int32_t>(shapeCounter);
   }
};

// A data map of one line (0,0)-(10,10) and one polygon; perimeter and area
// stored deliberately wrong, so that recomputation shows.
std::string dataMap(int version, bool withConnectors, uint8_t polygonType = SHAPE_POLYGON)
{
   Record r;
   r.head(version, "data", 2, 20, 20, 1);
   r.put<uint32_t>(2);
   r.shape(version, 0, SHAPE_LINE, Line(Point2f(0, 0), Point2f(10, 10)), Point2f(5, 5), 0.0, 99.0, {});
   r.shape(version, 1, polygonType, Line(Point2f(2, 2), Point2f(4, 4)), Point2f(1, 1), 42.0, 43.0,
           {Point2f(2, 2), Point2f(4, 2), Point2f(4, 4), Point2f(2, 4)});
   r.put<uint32_t>(0);
   r.table(version, {0, 1});
   r.put<int32_t>(-1);
   // Three zero counts: no connectors, followed by two empty pair lists.
   if (withConnectors && version >= 310) {
      r.put<uint32_t>(0);
      r.put<uint32_t>(0);
      r.put<uint32_t>(0);
   }
   // From 270 on, 'x' marks the absence of a header. Earlier records have no marker, so writing
   // one would leave the reader a byte short of the end.
   if (version >= 270) {
      r.put<uint8_t>('x');
   }
   // A sentinel that is not part of the record. readAll expects it as the next byte, which exposes
   // a read that takes too few or too many bytes.
   r.put<uint8_t>(0x5A);
   return r.ss.str();
}

void readAll(ShapeMap& map, const std::string& bytes, int version, bool drawingLayer)
{
   std::stringstream in(bytes);
   ASSERT_TRUE(map.read(in, version, drawingLayer));
   EXPECT_EQ(binaryio::read<uint8_t>(in), 0x5A) << "record not read to its end";
}

} // namespace

TEST(ShapeMapBinary, OlderVersionsReadAsTheyWereWritten)
{
   struct Case
   {
      int version;
      bool drawingLayer;
      int mapType;
      int show, editable;
   };
   // Version 355 stores no map type, so the drawingLayer argument decides it: 2 without, 1 with.
   // From 360 on the type comes from the record.
   const Case cases[] = {
       {265, false, 2, 1, 0}, {275, false, 2, 1, 0}, {300, false, 2, 1, 0}, {325, false, 2, 1, 0},
       {355, false, 2, 0, 1}, {355, true, 1, 0, 1},  {360, false, 2, 0, 1}, {370, false, 2, 0, 1},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "version " << c.version << " layer " << c.drawingLayer);
      ShapeMap map("m", 0);
      // Before 280 the polygon is stored as type 4 and must still come out as SHAPE_POLYGON.
      uint8_t polygonType = c.version < 280 ? 4 : SHAPE_POLYGON;
      readAll(map, dataMap(c.version, true, polygonType), c.version, c.drawingLayer);
      EXPECT_EQ(map.mapType, c.mapType);
      EXPECT_EQ(map.show, c.show);
      EXPECT_EQ(map.editable, c.editable);
      ASSERT_EQ(map.getShapeCount(), 2);
      EXPECT_EQ(map.connectors.size(), 0u);
      const VemoShape& line = map.shapeAt(0);
      const VemoShape& poly = map.shapeAt(1);
      EXPECT_EQ(poly.type & 0x7f, SHAPE_POLYGON);
      EXPECT_EQ(line.centroid, Point2f(5, 5));
      // Before 370 the measures are recomputed, even the centroid that versions from 280 store:
      // the 2 by 2 square gives area 4, perimeter 8 and centroid (3, 3) in place of (1, 1), and
      // its type gains SHAPE_CCW. From 370 on the stored values are taken unchanged.
      if (c.version < 370) {
         EXPECT_DOUBLE_EQ(line.perimeter, std::sqrt(200.0));
         EXPECT_DOUBLE_EQ(poly.area, 4.0);
         EXPECT_DOUBLE_EQ(poly.perimeter, 8.0);
         EXPECT_EQ(poly.centroid, Point2f(3, 3));
         EXPECT_EQ(poly.type, SHAPE_POLYGON | SHAPE_CCW);
      } else {
         EXPECT_EQ(line.perimeter, 99.0);
         EXPECT_EQ(poly.area, 42.0);
         EXPECT_EQ(poly.centroid, Point2f(1, 1));
         EXPECT_EQ(poly.type, SHAPE_POLYGON);
      }
      // The query goes through the map's lookup, so it shows that shapes from each version can be
      // found by position after reading.
      pvector<int> out;
      map.getPolygonsContaining(Point2f(3, 3), out);
      EXPECT_EQ(toStd(out), std::vector<int>{1});
   }
}

TEST(ShapeMapBinary, OldDrawingLayerBecomesLineShapes)
{
   Record r;
   r.text("walls");
   r.put<uint8_t>(0);
   r.put<int32_t>(static_cast<int32_t>(0xff00ff00));
   r.point(0, 0);
   r.point(10, 5);
   r.put<int32_t>(3);
   r.put<int32_t>(4);
   r.put<int32_t>(12);
   r.put<uint32_t>(2);
   // The stored keys are not consecutive from 0, so references 0 and 1 after the read show that
   // lines are renumbered. The counter likewise ends at 1, not at the stored 12.
   for (int key : {5, 12}) {
      r.put<int32_t>(key);
      r.line(key == 5 ? Line(Point2f(0, 0), Point2f(10, 5)) : Line(Point2f(0, 5), Point2f(10, 0)));
      r.put<uint32_t>(0);
      binaryio::writeZeros(r.ss, 4);
   }
   r.put<uint8_t>(0x5A);
   ShapeMap map("m", 7);
   readAll(map, r.ss.str(), 300, true);
   EXPECT_EQ(str(map.name), "walls");
   EXPECT_EQ(map.show, 0);
   EXPECT_EQ(map.mapType, 0);
   ASSERT_EQ(map.getShapeCount(), 2);
   EXPECT_EQ(map.refAt(0), 0);
   EXPECT_EQ(map.refAt(1), 1);
   EXPECT_EQ(map.shapeAt(1).type, SHAPE_LINE);
   EXPECT_EQ(map.attributes.getRowCount(), 2);
   EXPECT_EQ(map.rows, 3);
   EXPECT_EQ(map.cols, 4);
   EXPECT_EQ(map.nextShapeRef, 1);
   checkInvariants(map, "old layer");
}

TEST(ShapeMapBinary, ConnectorsListingThemselvesLoseThatEntryBefore420)
{
   for (int version : {415, 420}) {
      SCOPED_TRACE(version);
      Record r;
      r.head(version, "axial", 32, 20, 20, 1);
      r.put<uint32_t>(2);
      r.shape(version, 0, SHAPE_LINE, Line(Point2f(0, 0), Point2f(10, 10)), Point2f(5, 5), 0, 1, {});
      r.shape(version, 1, SHAPE_LINE, Line(Point2f(0, 10), Point2f(10, 0)), Point2f(5, 5), 0, 1, {});
      r.put<uint32_t>(0);
      r.table(version, {0, 1});
      r.put<int32_t>(-1);
      r.put<uint32_t>(2);
      // Connector 0 lists itself and shape 1, while connector 1 lists just shape 0. Before 420 the
      // first list shrinks from {0, 1} to {1}; at 420 it stays whole.
      for (std::vector<int> list : {std::vector<int>{0, 1}, std::vector<int>{0}}) {
         r.put<uint32_t>(static_cast<uint32_t>(list.size()));
         for (int v : list) {
            r.put<int32_t>(v);
         }
         r.put<int32_t>(-1);
         r.put<uint32_t>(0);
         r.put<uint32_t>(0);
      }
      r.put<uint32_t>(0);
      r.put<uint32_t>(0);
      r.put<uint8_t>('x');
      r.put<uint8_t>(0x5A);
      ShapeMap map("m", 0);
      readAll(map, r.ss.str(), version, false);
      std::vector<int> expected = version < 420 ? std::vector<int>{1} : std::vector<int>{0, 1};
      EXPECT_EQ(toStd(map.connectors[0].connections), expected);
   }
}

TEST(ShapeMapBinary, DamagedRecordsAreRepairedOrRejected)
{
   ShapeMap source("everything", 32);
   fillEverything(source);
   const std::string good = bytesOf(source);

   // Stored grid sizes: 0 x 0 and absurd sizes rebuild a usable grid.
   for (int side : {0, -3, 40000}) {
      SCOPED_TRACE(side);
      std::string bytes = good;
      // Length, the ten letters of "everything", type, two flag bytes and the region make 52. Rows
      // and columns fill the eight bytes from there, so another map name would move the offset.
      size_t rowsAt = 4 + 10 + 4 + 1 + 1 + 32;
      std::stringstream patch;
      binaryio::write<int32_t>(patch, side);
      binaryio::write<int32_t>(patch, side);
      bytes.replace(rowsAt, 8, patch.str());
      ShapeMap map("m", 0);
      map.hasGraph = 1;
      std::stringstream in(bytes);
      ASSERT_TRUE(map.read(in, 440));
      EXPECT_EQ(map.rows, 20);
      pvector<int> out;
      // The point lies inside triangle 3 and below triangle 4, whose lowest y is 6, so a correctly
      // rebuilt grid finds exactly one polygon.
      map.getPolygonsContaining(Point2f(7.5, 3), out);
      EXPECT_EQ(toStd(out), std::vector<int>{3});
      checkInvariants(map, "rebuilt grid");
   }

   // A count of 0xFFFFFFFF at the shape count fails without allocating.
   {
      // Four 32-bit fields follow the region, so the shape count starts at byte 68. Only its four
      // bytes are replaced and the rest of the record stays in place.
      std::string bytes = good.substr(0, 4 + 10 + 4 + 1 + 1 + 32 + 16);
      std::stringstream in(bytes + std::string("\xff\xff\xff\xff", 4) + good.substr(bytes.size() + 4));
      ShapeMap map("m", 0);
      try {
         map.read(in, 440);
         ADD_FAILURE() << "huge shape count read as success";
      } catch (const pexception& e) {
         EXPECT_EQ(e.error_code(), 2);
      }
   }

   // Indices outside the map, and a displayed column that is not there.
   struct Damage
   {
      const char* what;
      std::function<void(ShapeMap&)> spoil;
      bool rejected;
   };
   // The filled map has five shapes, so 77 and 50 point past the end. Bad structure is rejected,
   // whereas a missing displayed column merely resets to -1.
   const std::vector<Damage> damages = {
       {"link beyond the map", [](ShapeMap& m) { m.links.push_back(OrderedIntPair(1, 77)); }, true},
       {"connection beyond the map", [](ShapeMap& m) { m.connectors[0].connections.push_back(50); }, true},
       {"fewer connectors than shapes", [](ShapeMap& m) { m.connectors.pop_back(); }, true},
       {"row keys differ from references", [](ShapeMap& m) { m.attributes.insertRow(1000); }, true},
       {"displayed column missing", [](ShapeMap& m) { m.displayedAttribute = 12; }, false},
   };
   for (const Damage& d : damages) {
      SCOPED_TRACE(d.what);
      // Each case spoils a freshly filled map, so damages do not add up.
      ShapeMap spoilt("s", 32);
      fillEverything(spoilt);
      d.spoil(spoilt);
      std::stringstream in(bytesOf(spoilt));
      ShapeMap map("m", 0);
      if (d.rejected) {
         try {
            map.read(in, 440);
            ADD_FAILURE() << "read as success";
         } catch (const pexception& e) {
            EXPECT_EQ(e.error_code(), 2);
         }
      } else {
         ASSERT_TRUE(map.read(in, 440));
         EXPECT_EQ(map.displayedAttribute, -1);
      }
   }
}

TEST(ShapeMapBinary, ReadingRaisesShapeCounterAboveStoredReferences)
{
   Record r;
   // The stored counter of -1 is lower than reference 6 of the shape. Reading raises it to 6, the
   // last reference in use, and the next shape gets 7. Without that, new references could collide
   // with stored ones.
   r.head(440, "data", 2, 20, 20, -1);
   r.put<uint32_t>(1);
   r.shape(440, 6, SHAPE_POINT, Line(Point2f(1, 1), Point2f(1, 1)), Point2f(1, 1), 0, 0, {});
   r.put<uint32_t>(0);
   r.table(440, {6});
   r.put<int32_t>(-1);
   r.put<uint32_t>(0);
   r.put<uint32_t>(0);
   r.put<uint32_t>(0);
   r.put<uint8_t>('x');
   r.put<uint8_t>(0x5A);
   ShapeMap map("m", 0);
   readAll(map, r.ss.str(), 440, false);
   EXPECT_EQ(map.nextShapeRef, 6);
   EXPECT_EQ(map.addPointShape(Point2f(2, 2), false), 7);
}
