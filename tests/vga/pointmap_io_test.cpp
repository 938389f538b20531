/*
 * Checks the stored form of point maps in two directions. Maps built in memory are written at
 * version 440, read into a second list and written again, and the two byte strings are compared,
 * so a field lost on the way shows up even where no line checks it by name. Older versions are
 * read from records put together by hand, in which one field at a time can be damaged. Those tests
 * expect a rejection by pexception, a repaired map or converted legacy measures. Where a test
 * peeks for EOF after reading, it proves that the reader consumed exactly one record.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "foundation/pexception.h"
#include "pointmap_records.h"
#include "pointmap_testutil.h"
#include "tests/support/unseekablebuffer.h"
#include "vga/visibilitynode.h"

namespace {

// Every filled cell sees every other: the visibility graph of an open
// convex room, with "Connectivity" rows and the first column displayed.
void giveOpenRoomGraph(PointMap& map)
{
   // Collected column by column before any node is made, because each node needs the complete list
   // of the others. Table rows are then inserted in this same order.
   pvector<PixelRef> filled;
   for (int x = 0; x < map.cols; x++) {
      for (int y = 0; y < map.rows; y++) {
         if (map.getPoint(PixelRef(x, y)).filled()) {
            filled.push_back(PixelRef(x, y));
         }
      }
   }
   AttributeTable& table = map.getAttributeTable();
   int column = table.insertColumn(pstring("Connectivity"));
   for (size_t i = 0; i < filled.size(); i++) {
      pvector<PixelRef> lists[32];
      float distances[32] = {};
      for (size_t j = 0; j < filled.size(); j++) {
         if (i != j) {
            double dx = filled[j].x - filled[i].x;
            double dy = filled[j].y - filled[i].y;
            // The offset between the two cells picks one of the 32 bins. A cell has no direction
            // to itself, which is why i == j is left out.
            lists[whichBin(dx, dy)].push_back(filled[j]);
         }
      }
      GridPoint& cell = map.getPoint(filled[i]);
      cell.m_node = std::make_unique<VisibilityNode>();
      cell.m_node->make(filled[i], lists, distances, 255);
      int row = table.insertRow(pixelKey(filled[i]));
      // A cell sees all filled cells but itself, so a room of 81 filled cells gets 80 in each row.
      table.setValue(row, column, static_cast<float>(filled.size() - 1));
   }
   // No graph is computed here, so the flag is set by hand. Without it the map would hold nodes
   // and a table but still count as not processed.
   map.m_processed = true;
   map.setDisplayedAttribute(0);
}

std::string written(PointMaps& maps, bool currentOnly = false)
{
   std::ostringstream os;
   // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot be
   // used in a function that returns a string. After a failed write the caller still gets whatever
   // bytes were produced.
   EXPECT_TRUE(maps.write(os, 440, currentOnly));
   return os.str();
}

// Legacy slots with connectivity 1 and every other slot unset.
std::vector<uint32_t> connectivityOneSlots()
{
   // The unset marker is the integer -1, the word 0xffffffff. Read as a float that word is not a
   // number, so it marks float slots as unset too.
   std::vector<uint32_t> slots(25, intBits(-1));
   slots[0] = intBits(1);
   return slots;
}

std::istringstream asStream(const std::string& bytes)
{
   return std::istringstream(bytes);
}

} // namespace

TEST(PointMapFile, WrittenReadAndWrittenAgainGivesTheSameBytes)
{
   auto drawing = makeSquareRoom();
   PointMaps maps(drawing.get());
   PointMap& room = fillSquareRoom(maps);
   // Two links give four merged cells but two entries in m_mergeLinks, as checked after reading.
   room.linkCellPair(PixelRef(2, 2), PixelRef(7, 6));
   room.linkCellPair(PixelRef(1, 1), PixelRef(9, 9));
   giveOpenRoomGraph(room);
   room.setGridConnections();

   // The second map has the same fill, cut down to its edge cells, so that the list holds two maps
   // with different flags and counts.
   PointMap& boundary = fillSquareRoom(maps);
   for (int x = 0; x <= 10; x++) {
      for (int y = 0; y <= 10; y++) {
         GridPoint& cell = boundary.getPoint(PixelRef(x, y));
         if (cell.filled() && !cell.edge()) {
            // Clearing the bit directly does not touch the stored count, so the next line lowers
            // it by hand. The fill is 9 by 9 cells; removing the inner 7 by 7 leaves 81 - 49 = 32.
            cell.m_state &= ~GridPoint::FILLED;
            boundary.m_pointCount--;
         }
      }
   }
   giveOpenRoomGraph(boundary);
   boundary.m_boundaryGraph = true;
   // Appending makes the new map the displayed one. Going back to index 0 lets the test tell a
   // stored index from one that merely points at the last map.
   maps.setDisplayedPointMapIndex(0);

   const std::string first = written(maps);
   PointMaps again(drawing.get());
   std::istringstream in = asStream(first);
   ASSERT_TRUE(again.read(in, 440));
   EXPECT_EQ(in.peek(), EOF) << "the whole record is read";
   ASSERT_EQ(again.size(), 2u);
   EXPECT_EQ(again.m_displayedMap, 0);
   PointMap& read = again.at(0);
   EXPECT_EQ(read.getName(), pstring("Room"));
   EXPECT_EQ(read.getPointCount(), 81);
   EXPECT_TRUE(read.isProcessed());
   EXPECT_FALSE(read.m_linesApplied);
   EXPECT_EQ(read.m_mergeLinks.size(), 2u);
   EXPECT_TRUE(read.mergeLinksConsistent());
   // The 80 cells that (5, 5) sees are the 81 filled ones less itself.
   EXPECT_EQ(read.getPoint(PixelRef(5, 5)).m_node->count(), 80u);
   EXPECT_EQ(read.getPoint(PixelRef(5, 5)).m_node->m_pixel, PixelRef(5, 5));
   EXPECT_EQ(read.getDisplayedAttribute(), 0);
   // The corner cell has three filled neighbours: (2, 1), (2, 2) and (1, 2). Bit 0 is east and the
   // bits go round the eight directions, so these three set bits 0, 1 and 2, which make 0x07.
   EXPECT_EQ(read.getPoint(PixelRef(1, 1)).m_gridConnections, 0x07);
   EXPECT_TRUE(again.at(1).m_boundaryGraph);
   EXPECT_EQ(again.at(1).getPointCount(), 32);
   // The second writing is compared as a whole, which also covers the fields that have no check of
   // their own above.
   EXPECT_EQ(written(again), first);
}

TEST(PointMapFile, GridReadFromAStreamThatCannotSeekIsTheGridWritten)
{
   // Large enough that a stream without a length delivers its cells in
   // several blocks, which must land in their places.
   auto drawing = makeDrawing({{Point2f(0, 0), Point2f(160, 0)},
                               {Point2f(160, 0), Point2f(160, 100)},
                               {Point2f(160, 100), Point2f(0, 100)},
                               {Point2f(0, 100), Point2f(0, 0)}},
                              Rect2f(Point2f(0, 0), Point2f(160, 100)));
   PointMaps maps(drawing.get());
   maps.appendNewMap(pstring("Hall"));
   PointMap& hall = maps.getDisplayedPointMap();
   hall.defineGrid(1.0, Point2f(0, 0));
   hall.floodFillPoints(Point2f(80, 50), 0, nullptr);
   // The number of cells one block can hold, taken from the reader's own step size so that the
   // test follows a change of that constant or of GridPoint.
   const uint64_t cellsInABlock = binaryio::UNKNOWN_LENGTH_STEP_BYTES / sizeof(GridPoint);
   // A precondition of the test: with a grid of two blocks or fewer, the placing of later blocks
   // would hardly be exercised. The factors are widened before multiplying, so the product is
   // formed in 64 bits.
   ASSERT_GT(static_cast<uint64_t>(hall.rows) * static_cast<uint64_t>(hall.cols), 2 * cellsInABlock);
   // The two ends of each link lie far apart in the grid. A block put in the wrong place would
   // separate a cell from the partner that names it.
   hall.linkCellPair(PixelRef(2, 2), PixelRef(150, 90));
   hall.linkCellPair(PixelRef(100, 3), PixelRef(4, 95));
   const std::string first = written(maps);

   UnseekableBuffer buffer(first);
   std::istream pipe(&buffer);
   PointMaps again(drawing.get());
   ASSERT_TRUE(again.read(pipe, 440));
   // With no length to ask for, reaching the end exactly shows that the reader did not take a
   // block beyond the last cell.
   EXPECT_EQ(pipe.peek(), EOF);
   ASSERT_EQ(again.size(), 1u);
   EXPECT_EQ(again.at(0).getPointCount(), hall.getPointCount());
   EXPECT_EQ(again.at(0).m_mergeLinks.size(), 2u);
   EXPECT_EQ(written(again), first);
}

TEST(PointMapFile, BuiltGraphsSurviveWritingAndReadingByteForByte)
{
   auto drawing = makeSquareRoom();
   PointMaps maps(drawing.get());
   PointMap& room = fillSquareRoom(maps);
   room.linkCellPair(PixelRef(2, 2), PixelRef(7, 6));
   // Here the nodes come from makeGraph itself, unlike the hand-filled graph of the first test, so
   // real bins and distances go through the file.
   ASSERT_TRUE(room.makeGraph(nullptr, false, -1.0));
   PointMap& boundary = fillSquareRoom(maps);
   // Both ends are corners of the fill and so belong to the 32 cells that remain in a boundary
   // graph. The link is therefore still there to be checked after reading.
   boundary.linkCellPair(PixelRef(1, 1), PixelRef(9, 9));
   ASSERT_TRUE(boundary.makeGraph(nullptr, true, -1.0));
   ASSERT_EQ(boundary.getPointCount(), 32);

   const std::string first = written(maps);
   PointMaps again(drawing.get());
   std::istringstream in = asStream(first);
   ASSERT_TRUE(again.read(in, 440));
   EXPECT_EQ(written(again), first);
   EXPECT_EQ(again.at(0).getPoint(PixelRef(5, 5)).m_node->count(), 80u);
   // An inner cell has filled neighbours on all eight sides, so all eight bits are set.
   EXPECT_EQ(again.at(0).getPoint(PixelRef(5, 5)).m_gridConnections, 0xff);
   EXPECT_TRUE(again.at(1).m_boundaryGraph);
   EXPECT_EQ(again.at(1).m_mergeLinks.size(), 1u);
   EXPECT_TRUE(again.at(1).mergeLinksConsistent());
}

TEST(PointMapFile, EditsAfterReadingAreUndoneOneStepAtATime)
{
   auto drawing = makeSquareRoom();
   PointMaps maps(drawing.get());
   fillSquareRoom(maps);
   const std::string bytes = written(maps);
   PointMaps again(drawing.get());
   std::istringstream in = asStream(bytes);
   ASSERT_TRUE(again.read(in, 440));
   PointMap& map = again.at(0);
   // Cell (0, 5) lies just outside the fill, which starts at x = 1, so the toggle adds one point
   // to the 81.
   ASSERT_TRUE(map.toggleCell(Point2f(0, 5), true));
   ASSERT_TRUE(map.revertPointEdit());
   EXPECT_EQ(map.getPointCount(), 81) << "only the toggle is undone";
   // The second revert works on an edit made before the map was written. What is needed to undo
   // the fill must therefore come back with the record and must not be overwritten by the later
   // toggle.
   ASSERT_TRUE(map.revertPointEdit());
   EXPECT_EQ(map.getPointCount(), 0) << "then the fill saved with the map";
}

TEST(PointMapFile, MapWithoutGridStaysWithoutOne)
{
   PointMaps maps;
   maps.appendNewMap(pstring("Bare"));
   const std::string bytes = written(maps);
   PointMaps again;
   std::istringstream in = asStream(bytes);
   ASSERT_TRUE(again.read(in, 440));
   ASSERT_EQ(again.size(), 1u);
   PointMap& map = again.at(0);
   // Without a grid not even the origin is a cell, so looking up a point gives the default
   // PixelRef and toggling one reports failure instead of touching cell storage.
   EXPECT_FALSE(map.includes(PixelRef(0, 0)));
   EXPECT_EQ(map.pointToCell(Point2f(0, 0), true, 1), PixelRef());
   EXPECT_FALSE(map.toggleCell(Point2f(0, 0), true));
   // The missing grid is itself part of the record: writing the map again must not invent one.
   EXPECT_EQ(written(again), bytes);
}

TEST(PointMapFile, CurrentOnlyWritesTheDisplayedMapAsAListOfOne)
{
   auto drawing = makeSquareRoom();
   PointMaps maps(drawing.get());
   fillSquareRoom(maps);
   maps.appendNewMap(pstring("Second"));
   // The spacing of 2.0 marks this map, so the check after reading can tell it from the first one.
   maps.getDisplayedPointMap().defineGrid(2.0, Point2f(0, 0));
   const std::string bytes = written(maps, true);
   PointMaps read;
   std::istringstream in = asStream(bytes);
   ASSERT_TRUE(read.read(in, 440));
   ASSERT_EQ(read.size(), 1u);
   // The displayed map was at index 1 in the full list. Written alone it is at index 0, and the
   // stored index has to follow, or it would point past the end of the list.
   EXPECT_EQ(read.m_displayedMap, 0);
   EXPECT_EQ(read.at(0).getName(), pstring("Second"));
   EXPECT_DOUBLE_EQ(read.at(0).getSpacing(), 2.0);
   // The list starts with two little-endian 32-bit integers, the displayed index 0 and the count
   // 1. The length 8 is passed explicitly because a string built from the bare literal would end
   // at its first zero byte.
   EXPECT_EQ(bytes.substr(0, 8), std::string("\0\0\0\0\1\0\0\0", 8));
}

TEST(PointMapFile, Version255MapHasNoNameAndIsCalledVgaMap)
{
   HandMap hand = twoPointsSeeingEachOther(255);
   std::istringstream in(mapBytes(hand));
   // The name given here has to be replaced by the read, since the record, being older than
   // version 262, carries none.
   PointMap map(pstring("Before"));
   ASSERT_TRUE(map.read(in, 255));
   EXPECT_EQ(in.peek(), EOF);
   EXPECT_EQ(map.getName(), pstring("VGA Map"));
   EXPECT_TRUE(map.isProcessed());
   EXPECT_TRUE(map.m_gridDefined);
   EXPECT_EQ(map.getPointCount(), 2);
   EXPECT_EQ(map.getDisplayedAttribute(), 0);
   EXPECT_EQ(map.getAttributeTable().getDisplayColumn(), 0);
   EXPECT_EQ(map.getPoint(PixelRef(1, 0)).m_node->m_pixel, PixelRef(1, 0));
   // Locations are cell centres. The second column has its centre at x = 1.0 and the region
   // reaches half a spacing further, to 1.5.
   EXPECT_DOUBLE_EQ(map.region.max.x, 1.5);
   // The record stores a connections byte of 0 although the node sees its neighbour. Getting 0
   // back shows that the byte is taken as it stands; for version 230 the same two nodes give 0x01.
   EXPECT_EQ(map.getPoint(PixelRef(0, 0)).m_gridConnections, 0) << "stored, not computed";
}

// Records before version 240 have no connections byte and those before 250 no location, so both
// have to be derived while reading.
TEST(PointMapFile, Version230ComputesGridConnectionsFromNodes)
{
   HandMap hand = twoPointsSeeingEachOther(230);
   std::istringstream in(mapBytes(hand));
   PointMap map;
   ASSERT_TRUE(map.read(in, 230));
   EXPECT_EQ(in.peek(), EOF);
   EXPECT_EQ(map.getPoint(PixelRef(0, 0)).m_gridConnections, 0x01) << "east";
   // The second point's run is in bin 16 of 32, half a turn from bin 0. Half a turn in eight
   // directions is bit 4, hence 0x10.
   EXPECT_EQ(map.getPoint(PixelRef(1, 0)).m_gridConnections, 0x10) << "west";
   // The location follows from the grid: column 1 times spacing 1.0, with the origin at 0.
   EXPECT_DOUBLE_EQ(map.getPoint(PixelRef(1, 0)).m_location.x, 1.0) << "centre set on reading";
   EXPECT_FALSE(map.isProcessed()) << "the document sets the flag for old files";
}

TEST(PointMapFile, Version150LegacyMeasuresBecomeColumns)
{
   // Slots: connectivity 1, node count 11, total depth 20, entropy 0.5.
   std::vector<uint32_t> slots = connectivityOneSlots();
   slots[1] = intBits(11);
   slots[4] = intBits(20);
   slots[5] = floatBits(0.5f);
   slots[6] = floatBits(0.25f);
   struct Case
   {
      // The flags decide which measures become columns. Bit 0x01 gives connectivity and bit 0x04
      // the other six measures checked below, so 0x05 makes seven columns and 0x00 none.
      int flags;
      int columns;
      int displayed;
   };
   const Case cases[] = {{0x05, 7, 0}, {0x00, 0, -1}};
   for (const Case& c : cases) {
      HandMap hand = twoPointsSeeingEachOther(150);
      hand.legacyFlags = c.flags;
      for (HandCell& cell : hand.cells) {
         // Both cells carry the same record, so either row could be used for the checks below.
         cell.attrBody = attrBodyBytes(slots, 25);
      }
      std::istringstream in(mapBytes(hand));
      PointMap map;
      ASSERT_TRUE(map.read(in, 150));
      EXPECT_EQ(in.peek(), EOF);
      AttributeTable& table = map.getAttributeTable();
      ASSERT_EQ(table.getColumnCount(), c.columns) << c.flags;
      EXPECT_EQ(map.getDisplayedAttribute(), c.displayed);
      // Every point with a node gets its row, measures or not.
      ASSERT_EQ(table.getRowCount(), 2);
      // Without columns the lookups below would have no index to read from.
      if (c.columns == 0) {
         continue;
      }
      EXPECT_EQ(map.getPoint(PixelRef(0, 0)).m_legacyRecord, nullptr) << "freed after conversion";
      EXPECT_EQ(table.getColumnName(0), pstring("Connectivity"));
      EXPECT_TRUE(table.getColumn(0).locked);
      auto value = [&](const char* name) {
         return table.getValue(0, table.getColumnIndex(pstring(name)));
      };
      EXPECT_FLOAT_EQ(value("Connectivity"), 1.0f);
      // Total depth over the other nodes: 20 / (11 - 1) = 2.
      EXPECT_FLOAT_EQ(value("Visual Mean Depth"), 2.0f);
      EXPECT_FLOAT_EQ(value("Visual Node Count"), 11.0f);
      EXPECT_FLOAT_EQ(value("Visual Entropy"), 0.5f);
      EXPECT_FLOAT_EQ(value("Visual Relativised Entropy"), 0.25f);
      // With mean depth 2 and 11 nodes, the relative asymmetry is 2 * (2 - 1) / (11 - 2) = 2/9.
      // Dividing it by the D-value and inverting gives D * 9 / 2.
      EXPECT_FLOAT_EQ(value("Visual Integration [HH]"),
                      static_cast<float>(rraDenominator(11) * 9.0 / 2.0));
      // The 4.5 is half of 11 - 2, and the 10 is 20 - 11 + 1, total depth less node count plus
      // one.
      EXPECT_FLOAT_EQ(value("Visual Integration [Tekl]"),
                      static_cast<float>(std::log(4.5) / std::log(10.0)));
      EXPECT_EQ(table.getColumnIndex(pstring("Visual Control")), -1) << "flag 0x02 not set";
   }
}

// Version 70 has one more byte after the spacing. Its bins store a run count and both end cells of
// the run instead of a start and a length, so a reader using the later node layout would lose its
// place at the first filled bin.
TEST(PointMapFile, Version70ReadsItsOwnLayout)
{
   std::vector<uint32_t> slots = connectivityOneSlots();
   HandMap hand = twoPointsSeeingEachOther(70);
   hand.legacyFlags = 0x01;
   for (HandCell& cell : hand.cells) {
      cell.attrBody = attrBodyBytes(slots, 25);
   }
   std::istringstream in(mapBytes(hand));
   PointMap map;
   ASSERT_TRUE(map.read(in, 70));
   EXPECT_EQ(in.peek(), EOF);
   EXPECT_EQ(map.getPoint(PixelRef(0, 0)).m_legacyRecordNumber, 0);
   EXPECT_EQ(map.getPoint(PixelRef(0, 0)).m_node->count(), 1u);
   EXPECT_EQ(map.getPoint(PixelRef(1, 0)).m_gridConnections, 0x10);
   // Flag 0x01 alone yields the connectivity column and nothing else. The value is then read from
   // row 1 to show that the second cell was converted as well.
   ASSERT_EQ(map.getAttributeTable().getColumnCount(), 1);
   EXPECT_FLOAT_EQ(map.getAttributeTable().getValue(1, 0), 1.0f);
}

TEST(PointMapFile, HostileRecordsAreRejectedOrRepaired)
{
   // Unprocessed: read, but once the file is read the map is taken as
   // not processed, without its graph and with its columns.
   enum Outcome { Rejected, Repaired, Unprocessed };
   struct Case
   {
      const char* what;
      HandMap map;
      Outcome outcome;
   };
   std::vector<Case> cases;
   // Each case starts from a fresh, valid version 255 record and changes one thing, so the outcome
   // can be put down to that change.
   auto add = [&](const char* what, Outcome outcome, auto change) {
      HandMap m = twoPointsSeeingEachOther(255);
      change(m);
      cases.push_back({what, m, outcome});
   };
   add("rows 0x7fffffff", Rejected, [](HandMap& m) { m.rows = 0x7fffffff; });
   add("negative columns", Rejected, [](HandMap& m) { m.cols = -2; });
   // The product, 900 million cells, still fits in an int, so an overflow check alone would let it
   // pass. The record holds just the two given cells, and the size has to be measured against
   // that.
   add("a grid far larger than the file", Rejected, [](HandMap& m) {
      m.rows = 30000;
      m.cols = 30000;
   });
   add("spacing not a number", Rejected, [](HandMap& m) { m.spacing = std::nan(""); });
   add("a bin direction 0", Rejected, [](HandMap& m) {
      m.cells[0].node = nodeBytes(255, {{0, 0, PixelRef(1, 0), 0}});
   });
   // Bin 0 holds a run of direction 1 in the valid record. Direction 2 is a legal value elsewhere,
   // so this case needs a check of direction against bin, not just of its range.
   add("a bin direction of another bin", Rejected, [](HandMap& m) {
      m.cells[0].node = nodeBytes(255, {{0, 2, PixelRef(1, 0), 0}});
   });
   add("a run outside the grid", Rejected, [](HandMap& m) {
      m.cells[0].node = nodeBytes(255, {{0, 1, PixelRef(40, 0), 3}});
   });
   // The record is well formed and says openly that the cell has no node, so reading succeeds. It
   // is the processed flag that no longer holds.
   add("a filled cell without a node", Unprocessed, [](HandMap& m) { m.cells[1].hasNode = false; });
   add("a partner outside the grid", Repaired, [](HandMap& m) {
      m.cells[0].partner = PixelRef(50, 50);
      m.cells[0].state |= GridPoint::MERGED;
   });
   // Cell (0, 0) names (1, 0), but that cell names no partner. A link counts only if both ends
   // agree, so it is dropped.
   add("a partner that does not answer", Repaired, [](HandMap& m) {
      m.cells[0].partner = PixelRef(1, 0);
   });
   add("displayed attribute 99", Repaired, [](HandMap& m) { m.displayed = 99; });
   add("a wrong point count", Repaired, [](HandMap& m) { m.pointCount = 1000000; });
   add("selected and augmented bits", Repaired, [](HandMap& m) {
      m.cells[0].state |= GridPoint::SELECTED | GridPoint::AUGMENTED;
   });

   for (const Case& c : cases) {
      const std::string bytes = mapBytes(c.map);
      std::istringstream in(bytes);
      PointMap map;
      if (c.outcome == Rejected) {
         EXPECT_THROW(map.read(in, 255), pexception) << c.what;
         continue;
      }
      ASSERT_NO_THROW(map.read(in, 255)) << c.what;
      // Taken before the next call, to show that dropping the graph leaves the columns alone.
      const int columns = map.getAttributeTable().getColumnCount();
      // The call reports whether the map is still processed, which the flag must then confirm.
      EXPECT_EQ(map.keepProcessedOnlyWithEveryNode(), c.outcome == Repaired) << c.what;
      EXPECT_EQ(map.isProcessed(), c.outcome == Repaired) << c.what;
      EXPECT_EQ(map.getAttributeTable().getColumnCount(), columns) << c.what;
      if (c.outcome == Unprocessed) {
         // This cell's own node was valid. It goes as well, because a graph with gaps is given up
         // as a whole.
         EXPECT_FALSE(map.getPoint(PixelRef(0, 0)).m_node) << c.what;
         continue;
      }
      // The count is 2 even when the record claimed 1000000, so it follows the filled cells and
      // not the stored number.
      EXPECT_EQ(map.getPointCount(), 2) << c.what;
      EXPECT_EQ(map.m_mergeLinks.size(), 0u) << c.what;
      EXPECT_TRUE(map.mergeLinksConsistent()) << c.what;
      // Compared for equality, so leftover MERGED, SELECTED or AUGMENTED bits fail the check.
      EXPECT_EQ(map.getPoint(PixelRef(0, 0)).m_state, GridPoint::FILLED) << c.what;
      int displayed = map.getDisplayedAttribute();
      EXPECT_TRUE(displayed == 0 || displayed == -2) << c.what;
   }
}

TEST(PointMapFile, LegacyPairsAreKeptSortedByKeyWhateverTheFileOrder)
{
   // One empty cell of version 255, its pairs out of order, key 5 twice.
   Bytes b;
   b.put<int32_t>(GridPoint::EMPTY).put<int32_t>(-1).put<int32_t>(0).put<uint8_t>(0);
   b.put<int16_t>(-1).put<int16_t>(-1).put<uint8_t>(0).put<double>(0.5).put<double>(0.5);
   // The pair count 3, then (5, 1), (0, 3) and (5, 7) as key and value.
   b.put<uint32_t>(3).put<int32_t>(5).put<int32_t>(1).put<int32_t>(0).put<int32_t>(3).put<int32_t>(5).put<int32_t>(7);
   std::istringstream in(b.data);
   GridPoint cell;
   cell.read(in, 255, 0);
   ASSERT_EQ(cell.m_legacyPairs.size(), 2u);
   EXPECT_EQ(cell.m_legacyPairs[0].key, 0);
   EXPECT_EQ(cell.m_legacyPairs[0].value, 3);
   EXPECT_EQ(cell.m_legacyPairs[1].key, 5);
   EXPECT_EQ(cell.m_legacyPairs[1].value, 1) << "the first of a repeated key";
   // The probe has value 0 while the stored pair has value 3, so finding it shows that pairs are
   // matched by key alone.
   const int64_t gate = cell.m_legacyPairs.find_index(keyvaluepair<int, int>(0, 0));
   // Must stop the test on failure: -1 cast to size_t would be a huge index in the next line.
   ASSERT_NE(gate, -1);
   EXPECT_EQ(cell.m_legacyPairs[static_cast<size_t>(gate)].value, 3);
}

TEST(PointMapFile, LegacySlotCountsAreBounded)
{
   struct Case
   {
      int slots;
      bool readable;
   };
   const Case cases[] = {{25, true}, {100, true}, {3, true}, {-1, false}, {0x7fffffff, false}};
   for (const Case& c : cases) {
      std::vector<uint32_t> slots = connectivityOneSlots();
      HandMap hand = twoPointsSeeingEachOther(150);
      hand.legacyFlags = 0x01;
      hand.legacySlots = c.slots;
      for (HandCell& cell : hand.cells) {
         // The unreadable counts cannot be written out in full, so those records keep 25 slots and
         // differ from a good one just in the count they claim.
         cell.attrBody = attrBodyBytes(slots, c.slots > 0 && c.slots <= 100 ? c.slots : 25);
      }
      std::istringstream in(mapBytes(hand));
      PointMap map;
      if (!c.readable) {
         EXPECT_THROW(map.read(in, 150), pexception) << c.slots;
         continue;
      }
      ASSERT_NO_THROW(map.read(in, 150)) << c.slots;
      // For a count of 100 this shows that the slots after the 25th were passed over, and for 3
      // that none were read that are not there.
      EXPECT_EQ(in.peek(), EOF) << c.slots;
      EXPECT_FLOAT_EQ(map.getAttributeTable().getValue(0, 0), 1.0f) << c.slots;
   }
}

TEST(PointMapFile, DamagedListsAreBounded)
{
   struct Case
   {
      int32_t displayed;
      int32_t count;
      bool readable;
      int expectedDisplayed;
   };
   // With one map in the list, index 7 is brought down to 0, the last valid one, and a negative
   // index becomes -1, no map. The -1 in the unreadable cases is not compared.
   const Case cases[] = {{7, 1, true, 0}, {-5, 1, true, -1}, {0, 0x7fffffff, false, -1},
                         {0, -1, false, -1}};
   const std::string one = mapBytes(twoPointsSeeingEachOther(300));
   for (const Case& c : cases) {
      Bytes b;
      b.put<int32_t>(c.displayed).put<int32_t>(c.count);
      std::string bytes = b.data + one;
      std::istringstream in(bytes);
      PointMaps maps;
      if (!c.readable) {
         EXPECT_THROW(maps.read(in, 300), pexception) << c.count;
         continue;
      }
      ASSERT_NO_THROW(maps.read(in, 300));
      EXPECT_EQ(maps.m_displayedMap, c.expectedDisplayed);
   }
}

TEST(PointMapFile, TruncatedRecordsFailCleanly)
{
   const std::string bytes = mapBytes(twoPointsSeeingEachOther(255));
   // Steps of 7 bytes do not line up with fields of 2, 4 or 8 bytes, so cuts fall inside fields as
   // well as between them. The first cut leaves an empty stream, and the loop ends before the full
   // record, which would be readable.
   for (size_t cut = 0; cut < bytes.size(); cut += 7) {
      std::istringstream in(bytes.substr(0, cut));
      PointMap map;
      EXPECT_THROW(map.read(in, 255), pexception) << cut;
   }
}
