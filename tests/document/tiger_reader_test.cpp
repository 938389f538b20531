/*
 * Writes small record files, reads them through TigerMap and checks the categories, chains, region
 * and error codes that come out; the last two tests carry the map on into drawing layers. Records
 * are laid out by rt1 at fixed columns, or spelled out by hand where a case needs a short or odd
 * one. Categories are reached by index in key order, while the chains inside a category keep the
 * order in which they were read. Coordinates go in as whole millionths of a degree and are
 * compared in degrees.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "document/import/tiger/tigerdrawing.h"
#include "document/import/tiger/tigermap.h"
#include "linefile_test_support.h"
#include "tests/support/commalocale.h"

using namespace linefiletest;

namespace {

// A record-type-1 line of 228 characters: the class at columns 55-57 and
// the signed coordinates in millionths of a degree at 190-227.
std::string rt1(const std::string& cfcc, int fromLon, int fromLat, int toLon, int toLat)
{
   // The blanks fix the length before anything is placed, and each replace puts in as many
   // characters as it takes out, so no column moves.
   std::string record(228, ' ');
   record.replace(0, 1, "1");
   record.replace(55, cfcc.size(), cfcc);
   char coordinates[64];
   // A forced sign and zero padding give the widths 10, 9, 10 and 9, together the 38 characters
   // replaced below. A longitude of -1500000 becomes -001500000 and a latitude of 37000000 becomes
   // +37000000.
   std::snprintf(coordinates, sizeof coordinates, "%+010d%+09d%+010d%+09d", fromLon, fromLat, toLon,
                 toLat);
   record.replace(190, 38, coordinates);
   return record;
}

std::vector<std::string> keys(const TigerMap& map)
{
   std::vector<std::string> out;
   for (size_t i = 0; i < map.size(); i++) {
      out.push_back(map.key(i).c_str());
   }
   return out;
}

// The size is asserted before chain[0] is touched. A failed ASSERT leaves only this helper, so the
// calling test goes on to its next check.
void expectChain(const TigerChain& chain, const Point2f& from, const Point2f& to)
{
   ASSERT_EQ(chain.size(), 1u);
   expectPoint(chain[0].start(), from);
   expectPoint(chain[0].end(), to);
}

} // namespace

TEST(TigerMap, RoadAndRailClassesGroupByTheirFirstTwoCharacters)
{
   InputFiles files;
   files.add("TGR01001.RT1", {rt1("A41", -1500000, 37000000, -1400000, 37100000),
                              rt1("A15", 1, 2, 3, 4), rt1("H11", 5, 6, 7, 8),
                              rt1("B11", -10, -20, -30, -40), rt1("A45", 9, 10, 11, 12),
                              rt1("P11", 0, 0, 1, 1)});
   TigerMap map = readLineFiles<TigerMap>(files);
   // H11 and P11 leave no key, and A1 comes before A4 although an A4 record stands first in the
   // file.
   EXPECT_EQ(keys(map), (std::vector<std::string>{"A1", "A4", "B1"}));
   ASSERT_EQ(map.size(), 3u);
   ASSERT_EQ(map.value(0).size(), 1u);
   expectChain(map.value(0)[0], {0.000001, 0.000002}, {0.000003, 0.000004});
   ASSERT_EQ(map.value(1).size(), 2u);
   expectChain(map.value(1)[0], {-1.5, 37}, {-1.4, 37.1});
   expectChain(map.value(1)[1], {0.000009, 0.00001}, {0.000011, 0.000012});
   ASSERT_EQ(map.value(2).size(), 1u);
   expectChain(map.value(2)[0], {-0.00001, -0.00002}, {-0.00003, -0.00004});
   EXPECT_TRUE(map.regionSet);
   // One region covers all categories: west and north come from A41, the south edge -0.00004 from
   // B11 and the east edge 0.000011 from A45.
   expectPoint(map.region.min, {-1.5, -0.00004});
   expectPoint(map.region.max, {0.000011, 37.1});
}

TEST(TigerMap, ShortAndOddRecords)
{
   struct Case
   {
      const char* what;
      std::string record;
      std::string key;
      Point2f from;
      Point2f to;
   };
   const std::string head = std::string(55, ' ');
   // With 55 blanks in front, the class letter sits at column 55, so 56 characters are the
   // shortest record accepted here. The cut at 209 is 190 + 10 + 9, just behind the from latitude,
   // which leaves the to point at (0, 0). The last record has 55 + 3 + 132 = 190 characters ahead
   // of its coordinates.
   const Case cases[] = {
       // A record that ends after its class letter has a one-letter key and
       // no coordinates.
       {"56 characters", head + "A", "A", {0, 0}, {0, 0}},
       {"57 characters", head + "B2", "B2", {0, 0}, {0, 0}},
       // A record cut inside its coordinates reads the fields it holds.
       {"cut after the from latitude",
        rt1("A41", -1500000, 37000000, 5, 5).substr(0, 209), "A4", {-1.5, 37}, {0, 0}},
       {"unsigned fields with leading spaces",
        head + "A31" + std::string(132, ' ') + "   1000000  2000000   3000000  4000000", "A3", {1, 2},
        {3, 4}},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      InputFiles files;
      files.add("TGR01001.RT1", {c.record});
      TigerMap map = readLineFiles<TigerMap>(files);
      ASSERT_EQ(map.size(), 1u);
      EXPECT_EQ(std::string(map.key(0).c_str()), c.key);
      ASSERT_EQ(map.value(0).size(), 1u);
      expectChain(map.value(0)[0], c.from, c.to);
   }
}

TEST(TigerMap, EmptyLinesAreSkippedAndShortOrBadRecordsAreErrors)
{
   struct Case
   {
      const char* what;
      std::string text;
      int code;
   };
   const std::string good = rt1("A41", 1, 2, 3, 4);
   // A coordinate that is present but blank is an error, unlike one that the record is too short
   // to hold. The last latitude starts at 190 + 10 + 9 + 10 = 219. The longitude case swaps ten
   // characters for ten, so the fields behind it stay in place.
   const Case cases[] = {
       {"empty lines", "\n" + good + "\r\n\r\n" + good, 0},
       {"20 characters", good + "\n" + std::string(20, '1') + "\n", 4098},
       {"55 characters", std::string(55, ' ') + "\n", 4098},
       {"a line of spaces", "   \n", 4098},
       {"longitude without a number", good.substr(0, 190) + "  east    " + good.substr(200), 4099},
       {"latitude of blanks", good.substr(0, 219) + "         ", 4099},
       // Classes other than roads and railways are not read at all.
       {"bad coordinates of a skipped class",
        std::string(55, ' ') + "H11" + std::string(132, ' ') + "garbage", 0},
   };
   for (const Case& c : cases) {
      InputFiles files;
      files.addText("TGR01001.RT1", c.text);
      EXPECT_EQ(readFailure<TigerMap>(files), c.code) << c.what;
   }
}

TEST(TigerMap, FilesOfTheListAddToTheSameCategories)
{
   InputFiles files;
   files.add("TGR01001.RT1", {rt1("A41", 1000000, 1000000, 2000000, 2000000)});
   // The missing file is passed over without ending the read: the A49 chain of the file after it
   // still lands behind the A41 chain of the first.
   files.addMissing("TGR01003.RT1");
   files.add("TGR01005.RT1", {rt1("A49", 3000000, 3000000, 4000000, 5000000), rt1("B11", 0, 0, 1, 1)});
   TigerMap map = readLineFiles<TigerMap>(files);
   EXPECT_EQ(keys(map), (std::vector<std::string>{"A4", "B1"}));
   ASSERT_EQ(map.value(0).size(), 2u);
   expectChain(map.value(0)[1], {3, 3}, {4, 5});
   // The region starts at the first chain, (0,0) corners or not.
   expectPoint(map.region.min, {0, 0});
   expectPoint(map.region.max, {4, 5});
}

TEST(TigerMap, ReadsTheSameUnderACommaLocale)
{
   // Set before the files are made, so that the records are both written and read with the comma
   // in force.
   ScopedCommaLocale comma;
   if (!comma.active()) {
      GTEST_SKIP() << "no locale with a decimal comma";
   }
   InputFiles files;
   files.add("TGR01001.RT1", {rt1("A41", -122419415, 37774929, -122419000, 37775000)});
   TigerMap map = readLineFiles<TigerMap>(files);
   ASSERT_EQ(map.size(), 1u);
   expectChain(map.value(0)[0], {-122.419415, 37.774929}, {-122.419, 37.775});
}

TEST(TigerMap, CancelledReadThrowsWithoutPostingProgress)
{
   InputFiles files;
   files.add("TGR01001.RT1", {rt1("A41", 1, 2, 3, 4)});
   RacingClock clock;
   QuietCommunicator comm;
   TigerMap map;
   // The first read shows that a communicator which is not cancelled lets the file through. The
   // second differs only in the cancel and its fresh map. The posted count is checked after both,
   // so neither may have sent progress.
   map.read(files.list(), &comm);
   EXPECT_EQ(map.size(), 1u);
   comm.cancel();
   TigerMap again;
   EXPECT_THROW(again.read(files.list(), &comm), Communicator::CancelledException);
   EXPECT_EQ(comm.posted, 0);
}

TEST(TigerDrawing, EveryCategoryBecomesALayerNamedByItsKey)
{
   InputFiles files;
   files.add("TGR01001.RT1", {rt1("A41", -1500000, 37000000, -1400000, 37100000),
                              rt1("A15", -1450000, 37050000, -1450000, 37060000),
                              rt1("A45", -1400000, 37100000, -1300000, 37000000)});
   TigerMap map = readLineFiles<TigerMap>(files);
   SpacePixelGroup<ShapeMap> set(pstring("File set"));
   addTigerDrawingLayers(map, set, nullptr);
   ASSERT_EQ(set.size(), 2u);
   expectPoint(set.m_region.min, {-1.5, 37});
   expectPoint(set.m_region.max, {-1.3, 37.1});
   EXPECT_EQ(std::string(set[0].getName().c_str()), "A1");
   EXPECT_EQ(std::string(set[1].getName().c_str()), "A4");
   EXPECT_EQ(set[0].getShapeCount(), 1);
   EXPECT_EQ(set[1].getShapeCount(), 2);
   for (size_t i = 0; i < set.size(); i++) {
      EXPECT_EQ(set[i].mapType, 0);
      EXPECT_TRUE(set[i].hasGrid());
      EXPECT_EQ(set[i].displayedAttribute, -1);
      // The only chain of A1 starts at (-1.45, 37.05), yet its layer starts at (-1.5, 37): a layer
      // gets the corner of the whole map's region, not of its own lines.
      expectPoint(set[i].region.min, {-1.5, 37});
   }
   EXPECT_EQ(set[1].shapeAt(1).type, SHAPE_LINE);
   // This line falls from left to right, so its start has the larger y. The chain's direction must
   // survive, not just the corners of its box.
   expectPoint(set[1].shapeAt(1).region.start(), {-1.4, 37.1});
   expectPoint(set[1].shapeAt(1).region.end(), {-1.3, 37});
}

TEST(TigerDrawing, CancellingStopsTheLayers)
{
   InputFiles files;
   files.add("TGR01001.RT1", {rt1("A41", 1, 2, 3, 4), rt1("B11", 1, 2, 3, 4)});
   // The map is read before the cancel, so the exception has to come from building the layers.
   TigerMap map = readLineFiles<TigerMap>(files);
   RacingClock clock;
   QuietCommunicator comm;
   comm.cancel();
   SpacePixelGroup<ShapeMap> set(pstring("File set"));
   EXPECT_THROW(addTigerDrawingLayers(map, set, &comm), Communicator::CancelledException);
}
