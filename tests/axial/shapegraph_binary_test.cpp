/*
 * Checks the stored form of a collection of shape graphs: what is written reads back to the same
 * bytes, older layouts are understood, and damaged data is refused without touching what was
 * there. Sections in the current layout come from the writer itself; older ones are put together
 * field by field, with parameters that bend single fields for the failure cases. Reading mostly
 * goes through a helper that starts from an empty collection, while the damage test reads again
 * and again into one that is already filled.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "axial_test_helpers.h"
#include "foundation/binaryio.h"
#include "maps/spacepixel.h"

using namespace axialtest;
using shapetest::ints;

namespace {

// A section of every kind of shape graph the writer has to carry.
void fillSection(ShapeGraphs& graphs)
{
   graphs.addMap("axial", MAP_AXIAL);
   fillLineMap(graphs.tail(), {Line(Point2f(0, 0), Point2f(10, 10)), Line(Point2f(0, 10), Point2f(10, 0)),
                               Line(Point2f(5, -2), Point2f(5, 12)), Line(Point2f(20, 0), Point2f(30, 0))});
   graphs.tail().disconnect(0, 1, true);
   graphs.tail().connectUndirected(0, 3, true);

   graphs.addMap("segments", MAP_SEGMENT);
   ShapeGraph& seg = graphs.tail();
   fillLineMap(seg, {Line(Point2f(0, 0), Point2f(5, 0)), Line(Point2f(5, 0), Point2f(10, 0)),
                     Line(Point2f(5, 0), Point2f(5, 5))}, false);
   seg.makeSegmentConnections();
   seg.links.push_back(OrderedIntPair(0, 2));
   seg.unlinks.push_back(OrderedIntPair(1, 2));

   graphs.addMap("convex", MAP_CONVEX);
   ShapeGraph& convex = graphs.tail();
   convex.initGrid(2, Rect2f(Point2f(0, 0), Point2f(4, 2)));
   convex.addPolyShape(shapetest::points({Point2f(0, 0), Point2f(2, 0), Point2f(2, 2), Point2f(0, 2)}), false, false);
   convex.addPolyShape(shapetest::points({Point2f(2, 0), Point2f(4, 0), Point2f(4, 2), Point2f(2, 2)}), false, false);
   convex.makeAllConnections();

   graphs.addMap("All-Line Map", MAP_ALLLINE);
   prefvec<pvector<int>> lists;
   // One vertex list per line is what lets the map be recognised as the all-line map on reading.
   // The entries 0 to 3 fit the vertex count of 4 set below.
   lists.push_back(ints({0, 3}));
   lists.push_back(ints({1, 2}));
   fillLineMap(graphs.tail(), {Line(Point2f(0, 0), Point2f(4, 4)), Line(Point2f(0, 4), Point2f(4, 0))}, false);
   graphs.tail().makeConnections(lists);
   graphs.tail().vertexCount = 4;

   for (int i = 0; i < 3; i++) {
      PolyConnector p;
      p.line = Line(Point2f(i, 0), Point2f(0, i + 1.5));
      p.key.vertex = i;
      // Runs through -1, 0 and 1, so a negative value passes through the 16-bit field. The
      // fractions used in this loop are exact in binary, so comparing them after reading needs no
      // tolerance.
      p.key.neighbourA = static_cast<int16_t>(i - 1);
      p.key.angle = 0.25f * i;
      p.key.side = static_cast<uint8_t>(i % 2);
      graphs.polyConnectors.push_back(p);
      RadialLine r;
      r.key = p.key;
      r.viewPoint = Point2f(i, 1);
      r.vertexPoint = Point2f(2, i);
      r.directionPoint = Point2f(-1.5, 3.25 * i);
      graphs.radialLines.insert_sorted(r, 0);
   }
   graphs.setDisplayedMap(1);
}

ShapeGraphs readBack(const std::string& bytes, int version)
{
   ShapeGraphs graphs;
   std::istringstream in(bytes);
   graphs.read(in, version);
   return graphs;
}

// Writes the little-endian fields of hand-made old records.
struct Bytes
{
   std::ostringstream out;
   template <class T>
   Bytes& put(T v)
   {
      binaryio::write<T>(out, v);
      return *this;
   }
   Bytes& text(const char* s)
   {
      pstring(s).write(out);
      return *this;
   }
   Bytes& line(const Line& l)
   {
      l.write(out);
      return *this;
   }
   std::string str() const { return out.str(); }
};

// An old shape-map record of two crossing lines, without columns.
void oldShapeMap(Bytes& b, int version, const char* name, uint32_t connectorCount = 2, int target = 1)
{
   // The layout changes with the version: two extra bytes from 330, the map type from 360, two
   // doubles per shape from 370. A field written one version too early or too late would shift
   // everything read after it.
   b.text(name);
   if (version >= 360) {
      b.put<int32_t>(MAP_AXIAL);
   }
   if (version >= 330) {
      b.put<uint8_t>(1).put<uint8_t>(0);
   }
   Rect2f(Point2f(0, 0), Point2f(10, 10)).write(b.out);
   b.put<int32_t>(20).put<int32_t>(20).put<int32_t>(-1).put<int32_t>(1);
   b.put<uint32_t>(2);
   const Line lines[] = {Line(Point2f(0, 0), Point2f(10, 10)), Line(Point2f(0, 10), Point2f(10, 0))};
   for (int i = 0; i < 2; i++) {
      b.put<int32_t>(i).put<uint8_t>(SHAPE_LINE).line(lines[i]);
      Point2f(5, 5).write(b.out);
      if (version >= 370) {
         b.put<double>(0.0).put<double>(lines[i].length());
      }
      b.put<uint32_t>(0);
   }
   b.put<uint32_t>(0);                                  // objects
   b.put<uint32_t>(0).put<uint32_t>(2);                 // no columns, two rows
   b.put<int32_t>(0).put<uint32_t>(0).put<int32_t>(1).put<uint32_t>(0);
   b.put<float>(0).put<float>(1).put<int32_t>(0);       // display parameters
   b.put<int32_t>(-1);                                  // displayed column
   // The two parameters break one thing at a time: a count of 1 leaves the second shape without a
   // connector, and a target of 5 or -1 points connector 0 outside the map. By default connectors
   // 0 and 1 point at each other.
   b.put<uint32_t>(connectorCount);
   for (uint32_t i = 0; i < connectorCount; i++) {
      b.put<uint32_t>(1).put<int32_t>(i == 0 ? target : 0);
      b.put<int32_t>(-1).put<uint32_t>(0).put<uint32_t>(0);
   }
   b.put<uint32_t>(0).put<uint32_t>(0).put<uint8_t>('x');
}

std::string oldSection(int version, unsigned char segmentByte, const char* name = "old",
                       uint32_t connectorCount = 2, int target = 1, int displayed = 0)
{
   Bytes b;
   b.put<int32_t>(displayed).put<uint32_t>(1);
   // Sections older than 380 hold two more fields here. The tests do not look for their values
   // afterwards; what matters is that the reader steps over them and finds the map behind.
   if (version < 380) {
      b.text("table name").put<int32_t>(7);
   }
   // Before 360 this byte, and not the map record, tells whether the map is a segment map.
   if (version < 360) {
      b.put<uint8_t>(segmentByte);
   }
   b.put<int32_t>(0).put<uint32_t>(0);
   oldShapeMap(b, version, name, connectorCount, target);
   b.put<uint32_t>(0).put<uint32_t>(0);
   return b.str();
}

} // namespace

TEST(ShapeGraphFile, SectionSurvivesWriteReadWriteByteForByte)
{
   ShapeGraphs graphs;
   fillSection(graphs);
   const std::string first = bytesOf(graphs);
   ShapeGraphs back = readBack(first, 440);
   // Comparing bytes shows up a stored field that the reader drops or alters; the checks below
   // then look at single values.
   EXPECT_EQ(bytesOf(back), first);
   ASSERT_EQ(back.size(), 4u);
   EXPECT_EQ(back.displayedMap, 1);
   EXPECT_EQ(back.allLineMapIndex, 3);
   const int types[] = {MAP_AXIAL, MAP_SEGMENT, MAP_CONVEX, MAP_ALLLINE};
   for (size_t i = 0; i < 4; i++) {
      EXPECT_EQ(back[i].mapType, types[i]);
      EXPECT_EQ(back[i].hasGraph, 1);
      shapetest::checkInvariants(back[i], str(back[i].name));
   }
   EXPECT_EQ(shapetest::pairsOf(back[0].unlinks), (std::vector<std::pair<int, int>>{{0, 1}}));
   EXPECT_EQ(shapetest::pairsOf(back[1].links), (std::vector<std::pair<int, int>>{{0, 2}}));
   EXPECT_EQ(back[1].connectors[0].forwardLinks.size(), 2u);
   EXPECT_EQ(back[3].vertexCount, 4);
   EXPECT_EQ(shapetest::toStd(back[3].vertexLists[1]), (std::vector<int>{1, 2}));
   ASSERT_EQ(back.radialLines.size(), 3u);
   EXPECT_EQ(back.radialLines[2].directionPoint.y, 6.5);
   EXPECT_EQ(back.polyConnectors[1].key.neighbourA, 0);
}

TEST(ShapeGraphFile, RawTableRecordsHaveTheirFixedLayout)
{
   ShapeGraphs graphs;
   PolyConnector p;
   p.line = Line(Point2f(1, 2), Point2f(3, 0));
   p.key.vertex = 0x01020304;
   p.key.neighbourA = -2;
   p.key.neighbourB = 5;
   p.key.angle = 1.5f;
   p.key.side = 1;
   graphs.polyConnectors.push_back(p);
   RadialLine r;
   r.key = p.key;
   r.directionPoint = Point2f(7, 8);
   graphs.radialLines.push_back(r);
   const std::string bytes = bytesOf(graphs);
   // The displayed index and the map count take 8 bytes, each table has a 4-byte count, and the
   // single records take 56 and 64. The connector record therefore starts at 8 + 4 = 12 and the
   // radial one at 12 + 56 + 4 = 72.
   ASSERT_EQ(bytes.size(), 8u + 4 + 56 + 4 + 64);
   const std::string poly = bytes.substr(12, 56);
   Bytes expected;
   // The line from (1, 2) to (3, 0) is stored as its low corner (1, 0) and its high corner (3, 2).
   // Two single bytes and six zeros follow, which brings the key to offset 40.
   expected.put<double>(1).put<double>(0).put<double>(3).put<double>(2).put<uint8_t>(0).put<uint8_t>(1);
   expected.out.write("\0\0\0\0\0\0", 6);
   expected.put<int32_t>(0x01020304).put<int16_t>(-2).put<int16_t>(5).put<float>(1.5f).put<uint8_t>(1);
   expected.out.write("\0\0\0", 3);
   EXPECT_EQ(poly, expected.str());
   const std::string radial = bytes.substr(72, 64);
   EXPECT_EQ(radial.substr(0, 16), expected.str().substr(40, 16));
   Bytes points;
   points.put<double>(0).put<double>(0).put<double>(0).put<double>(0).put<double>(7).put<double>(8);
   EXPECT_EQ(radial.substr(16), points.str());
}

TEST(ShapeGraphFile, WritingTheDisplayedMapOnlyKeepsTheFullTables)
{
   ShapeGraphs graphs;
   fillSection(graphs);
   const std::string bytes = bytesOf(graphs, 440, true);
   std::istringstream in(bytes);
   // The displayed map was number 1 of four. Alone in the file it becomes number 0, and the map
   // count is 1.
   EXPECT_EQ(binaryio::read<int32_t>(in), 0);
   EXPECT_EQ(binaryio::read<int32_t>(in), 1);
   ShapeGraphs back = readBack(bytes, 440);
   ASSERT_EQ(back.size(), 1u);
   EXPECT_EQ(str(back[0].name), "segments");
   EXPECT_EQ(back.displayedMap, 0);
   EXPECT_EQ(back.polyConnectors.size(), 3u);
   EXPECT_EQ(back.radialLines.size(), 3u);
   EXPECT_EQ(back.allLineMapIndex, -1);

   ShapeGraphs none;
   none.addMap("a", MAP_AXIAL);
   none.displayedMap = -1;
   ShapeGraphs back2 = readBack(bytesOf(none), 440);
   EXPECT_EQ(back2.displayedMap, -1);
   EXPECT_EQ(back2.size(), 1u);
}

TEST(ShapeGraphFile, OlderVersionsReadTheirOwnLayouts)
{
   struct Case
   {
      int version;
      unsigned char segmentByte;
      int expectedType;
   };
   // The byte is read as a character: '1' gives a segment map, while '0' and 'z' both give an
   // axial one. The versions fall on both sides of the layout changes at 330, 360 and 380, with
   // 359 and 360 as direct neighbours.
   const Case cases[] = {
       {330, '1', MAP_SEGMENT}, {330, '0', MAP_AXIAL}, {330, 'z', MAP_AXIAL},
       {320, '1', MAP_SEGMENT}, {359, '0', MAP_AXIAL}, {360, 0, MAP_AXIAL},
       {380, 0, MAP_AXIAL},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.version);
      ShapeGraphs graphs = readBack(oldSection(c.version, c.segmentByte), c.version);
      ASSERT_EQ(graphs.size(), 1u);
      EXPECT_EQ(graphs[0].mapType, c.expectedType);
      EXPECT_EQ(str(graphs[0].name), "old");
      EXPECT_EQ(connectionsOf(graphs[0], 0), (std::vector<int>{1}));
      EXPECT_EQ(graphs.displayedMap, 0);
   }
}

TEST(ShapeGraphFile, TheAllLineMapIsFoundByEitherName)
{
   ShapeGraphs graphs;
   graphs.addMap("All Line Map", MAP_AXIAL);
   graphs.addMap("All-Line Map", MAP_AXIAL);
   graphs.addMap("plain", MAP_AXIAL);
   ShapeGraphs both = readBack(bytesOf(graphs), 440);
   // The hyphenated name wins although the other one comes first. Both maps are empty, so zero
   // vertex lists for zero lines is enough to qualify, and the type changes from axial to
   // all-line.
   EXPECT_EQ(both.allLineMapIndex, 1);
   EXPECT_EQ(both[1].mapType, MAP_ALLLINE);
   EXPECT_EQ(both[0].mapType, MAP_AXIAL);

   graphs.removeMap(1);
   ShapeGraphs older = readBack(bytesOf(graphs), 440);
   EXPECT_EQ(older.allLineMapIndex, 0);
   EXPECT_EQ(older[0].mapType, MAP_ALLLINE);

   // Without one vertex list per line the map cannot serve as the all-line map.
   ShapeGraphs lacking = readBack(oldSection(330, '0', "All-Line Map"), 330);
   EXPECT_EQ(lacking.allLineMapIndex, -1);
   EXPECT_EQ(lacking[0].mapType, MAP_AXIAL);
}

TEST(ShapeGraphFile, RecordsOlderThanTheMapRecordRead)
{
   const int version = 300;
   SpacePixel layer("lines");
   layer.initGrid(2, Point2f(0, 0), Point2f(10, 10), 1.0);
   layer.addLine(Line(Point2f(0, 0), Point2f(10, 10)));
   layer.addLine(Line(Point2f(0, 10), Point2f(10, 0)));
   Bytes b;
   b.text("ignored");
   for (int i = 0; i < 4; i++) {
      b.put<double>(i);
   }
   b.put<int32_t>(1);
   layer.write(b.out);
   b.put<uint8_t>('1').put<uint8_t>('0').put<int32_t>(9).put<int32_t>(-1);
   b.put<uint32_t>(0).put<uint32_t>(2).put<int32_t>(0).put<uint32_t>(0).put<int32_t>(1).put<uint32_t>(0);
   b.put<float>(0).put<float>(1).put<int32_t>(0);
   b.put<int32_t>(2);
   for (int i = 0; i < 2; i++) {
      b.put<int32_t>(99).put<uint32_t>(1).put<int32_t>(1 - i);
      b.put<uint32_t>(2).put<int32_t>(i).put<int32_t>(i + 2);
      b.put<int32_t>(-1).put<uint32_t>(0).put<uint32_t>(0);
   }
   b.put<int32_t>(4);
   b.put<uint32_t>(0).put<uint32_t>(1).put<int32_t>(0).put<int32_t>(1);
   b.put<uint8_t>('x');
   b.put<int64_t>(0);
   b.put<uint32_t>(0).put<uint32_t>(0);
   ShapeGraphs graphs = readBack(b.str(), version);
   ASSERT_EQ(graphs.size(), 1u);
   ShapeGraph& map = graphs[0];
   EXPECT_EQ(str(map.name), "lines");
   EXPECT_EQ(map.mapType, MAP_SEGMENT);
   EXPECT_EQ(map.getShapeCount(), 2);
   EXPECT_EQ(map.vertexCount, 4);
   ASSERT_EQ(map.vertexLists.size(), 2u);
   EXPECT_EQ(shapetest::toStd(map.vertexLists[1]), (std::vector<int>{1, 3}));
   EXPECT_EQ(shapetest::pairsOf(map.unlinks), (std::vector<std::pair<int, int>>{{0, 1}}));
   EXPECT_EQ(graphs.displayedMap, 0);
   shapetest::checkInvariants(map, "old record");
}

TEST(ShapeGraphFile, DamagedSectionsFailAndLeaveTheListsAsTheyWere)
{
   ShapeGraphs source;
   fillSection(source);
   const std::string good = bytesOf(source);

   ShapeGraphs graphs;
   graphs.addMap("kept", MAP_AXIAL);
   fillLineMap(graphs[0], {Line(Point2f(0, 0), Point2f(1, 1))});
   graphs.polyConnectors.push_back(PolyConnector());
   const std::string before = bytesOf(graphs);
   // Reads into the same filled collection on each call. After the failure its bytes must equal
   // those taken beforehand, so a half-read section may leave no trace. An exception of another
   // type passes through the handler and fails the test.
   auto expectUnchanged = [&](const std::string& bytes, int version) {
      std::istringstream in(bytes);
      try {
         graphs.read(in, version);
         ADD_FAILURE() << "read succeeded";
      } catch (const pexception& e) {
         EXPECT_EQ(e.error_code(), pexception::STREAM_READ);
      }
      EXPECT_EQ(bytesOf(graphs), before);
   };
   // Cut anywhere: every prefix of the section is refused.
   for (size_t cut = 0; cut < good.size(); cut += (cut < 600 ? 1 : 7)) {
      SCOPED_TRACE(cut);
      expectUnchanged(good.substr(0, cut), 440);
   }
   struct Case
   {
      const char* what;
      std::string bytes;
   };
   // Claims about four billion maps with nothing behind the count. This has to end as a stream
   // error; a failed allocation sized by that count would not match the handler.
   Bytes huge;
   huge.put<int32_t>(0).put<uint32_t>(0xFFFFFFFFu);
   const Case cases[] = {
       {"fewer connectors than shapes", oldSection(380, 0, "m", 1)},
       {"a connection outside the map", oldSection(380, 0, "m", 2, 5)},
       {"a negative connection", oldSection(380, 0, "m", 2, -1)},
       {"a map count beyond the stream", huge.str()},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      expectUnchanged(c.bytes, 380);
   }
}

TEST(ShapeGraphFile, AStoredDisplayedIndexOutsideTheListMeansNone)
{
   // With a single map, 0 is the one valid index; 1 is already one past the end.
   for (int displayed : {-1, 1, 7, -5}) {
      ShapeGraphs graphs = readBack(oldSection(380, 0, "m", 2, 1, displayed), 380);
      EXPECT_EQ(graphs.displayedMap, -1) << displayed;
   }
}
