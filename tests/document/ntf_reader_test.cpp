/*
 * Checks how line files of two products, Land-Line and Meridian, become an NtfMap of named layers,
 * and how that map becomes drawing layers. The tests assemble records from small builders that put
 * the fields at fixed columns, pass them to the reader through InputFiles, and compare the
 * resulting layers as lists of points. The order of records carries meaning: a product header
 * chooses the layers, a section header sets the origin for the geometry after it, and a feature's
 * code picks the layer, before the geometry in Land-Line and after it in Meridian.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "document/import/ntf/ntfdrawing.h"
#include "document/import/ntf/ntfmap.h"
#include "linefile_test_support.h"

using namespace linefiletest;

namespace {

const std::vector<std::string> landLineNames = {
    "Building outline",
    "Building outline (overhead)",
    "Road (public) edge",
    "General line / minor building",
    "General ground level / minor o'head detail",
    "Minor detail",
    "Road centreline",
};

const std::vector<std::string> meridianNames = {"Motorway", "A-Road", "B-Road", "Minor Road"};

std::vector<std::string> layerNames(const NtfMap& map)
{
   std::vector<std::string> names;
   for (size_t i = 0; i < map.size(); i++) {
      names.push_back(map[i].getName().c_str());
   }
   return names;
}

// Pads with zeros on the left, so field(21, 4) gives 0021. The width is a minimum: a value with
// more digits would be written in full and push the later fields of the record out of their
// columns.
std::string field(int value, int width)
{
   char text[32];
   std::snprintf(text, sizeof text, "%0*d", width, value);
   return text;
}

// Records as the two products write them; geometry records take their
// coordinate tokens as given, the continuation mark included.
const std::string landLineHeader = "02Land-Line           LAND-LINE           19990101          0%";
const std::string meridianHeader = "02Meridian            MERIDIAN            19990101          0%";

// The origin sits behind 46 characters, x at offsets 46 to 55 and y at 56 to 65. It is in whole
// map units, unlike Land-Line's geometry, which is in hundredths.
std::string section(int x, int y)
{
   return "07" + std::string(44, '0') + field(x, 10) + field(y, 10) + "0%";
}

std::string lineRecord(int code)
{
   return "23" + field(1, 6) + field(1, 6) + "01" + field(code, 4) + "  000001" + "0%";
}

// The 0002 stays the same whatever the tokens hold. A test with five points still expects all
// five, so the reader has to go by the tokens and the continuation marks.
std::string geometry(const std::string& tokens)
{
   return "21" + field(1, 6) + "2" + "0002" + tokens;
}

std::string meridianAttribute(int code)
{
   return "14" + field(1, 6) + std::string(15, ' ') + "FC" + field(code, 4) + "0%";
}

// The line strings of a layer, each as its points in order.
std::vector<std::vector<Point2f>> lineStrings(const NtfLayer& layer)
{
   // Each element of a geometry is one line with two ends. The first gives both its points and the
   // later ones only their end, so n lines become n + 1 points and a geometry without lines an
   // empty list.
   std::vector<std::vector<Point2f>> out;
   for (size_t g = 0; g < layer.size(); g++) {
      std::vector<Point2f> points;
      for (size_t k = 0; k < layer[g].size(); k++) {
         if (k == 0) {
            points.push_back(layer[g][k].start());
         }
         points.push_back(layer[g][k].end());
      }
      out.push_back(points);
   }
   return out;
}

void expectLineStrings(const NtfLayer& layer, const std::vector<std::vector<Point2f>>& want)
{
   auto got = lineStrings(layer);
   // The sizes are asserted before indexing, since a shorter result would otherwise be read past
   // its end. A fatal failure leaves only this helper; the calling test carries on.
   ASSERT_EQ(got.size(), want.size()) << layer.getName().c_str();
   for (size_t g = 0; g < got.size(); g++) {
      ASSERT_EQ(got[g].size(), want[g].size()) << "geometry " << g;
      for (size_t k = 0; k < got[g].size(); k++) {
         expectPoint(got[g][k], want[g][k]);
      }
   }
}

} // namespace

TEST(NtfPoint, ParsesOneTokenByItsFieldWidth)
{
   // The result counts the coordinates known so far: 0 when x is incomplete, 1 when only x was
   // there, 2 when y is set as well. With yOnly the x counts as already read, so success is 2 and
   // x keeps its value; an empty token then gives a y of 0.
   struct Case
   {
      int width;
      std::string token;
      bool yOnly;
      int result;
      int x;
      int y;
   };
   // x and y start at -7 so that untouched coordinates show.
   const Case cases[] = {
       {6, "000100000200", false, 2, 100, 200},
       {6, "0001000002000%", false, 2, 100, 200},
       {6, "0001001%", false, 1, 100, -7},
       {6, "00010", false, 0, -7, -7},
       {6, "0%", false, 0, -7, -7},
       {6, "", false, 0, -7, -7},
       {6, "  -100 00200", false, 2, -100, 200},
       {6, "000300 0%", true, 2, -7, 300},
       {6, "", true, 2, -7, 0},
       // Five-character fields are whole units; the point keeps hundredths.
       {5, "1000020000", false, 2, 1000000, 2000000},
       {5, "123451%", false, 1, 1234500, -7},
       {5, "00042", true, 2, -7, 4200},
   };
   for (const Case& c : cases) {
      NtfPoint p;
      p.fieldWidth = static_cast<unsigned char>(c.width);
      // For 0001001% at width 6, the first six characters give x = 100 and the two left over are
      // too short for a y, so the result is 1 and y stays -7.
      p.x = p.y = -7;
      EXPECT_EQ(p.parse(pstring(c.token.c_str()), c.yOnly), c.result) << c.token;
      EXPECT_EQ(p.x, c.x) << c.token;
      EXPECT_EQ(p.y, c.y) << c.token;
   }
}

TEST(NtfPoint, FieldWithoutNumberIsAnError)
{
   NtfPoint p;
   EXPECT_EQ(failureCode([&] { p.parse(pstring("  AB00000200"), false); }), 4099);
   EXPECT_EQ(failureCode([&] { p.parse(pstring("000100 x0200"), false); }), 4099);
}

TEST(NtfMap, LandLineFileCreatesAllSevenLayersInOrderEvenWhenEmpty)
{
   InputFiles files;
   files.add("plan.ntf", {"01VOLUME", landLineHeader, "99"});
   NtfMap map = readLineFiles<NtfMap>(files);
   EXPECT_EQ(layerNames(map), landLineNames);
   EXPECT_EQ(map.lineCount, 0);
   EXPECT_FALSE(map.regionSet);
   for (size_t i = 0; i < map.size(); i++) {
      EXPECT_EQ(map[i].size(), 0u);
   }
}

TEST(NtfMap, SectionOriginShiftsHundredthsIntoMapUnits)
{
   InputFiles files;
   files.add("plan.ntf", {landLineHeader, section(500, 700), lineRecord(1),
                          geometry("000100000200 0003000002000%")});
   NtfMap map = readLineFiles<NtfMap>(files);
   ASSERT_EQ(map.size(), 7u);
   expectLineStrings(map[0], {{{501, 702}, {503, 702}}});
   EXPECT_EQ(map[0].getLineCount(), 1);
   EXPECT_EQ(map.lineCount, 1);
   expectPoint(map.region.min, {501, 702});
   expectPoint(map.region.max, {503, 702});
}

TEST(NtfMap, LandLineRecordsGoToTheLayerOfTheirCode)
{
   // Codes outside the table skip their geometry; a section header read
   // between features moves the ones after it; hundredths stay fractions.
   InputFiles files;
   files.add("plan.ntf",
             {"01VOLUME", landLineHeader, section(0, 0), lineRecord(98),
              geometry("000100000200 000300000250 0%"), lineRecord(77),
              geometry("000900000900 0009900009900%"), lineRecord(4),
              geometry("000150000000 0001500005000%"), section(1000, 2000), lineRecord(98),
              geometry("000000000000 0001000001000%"), "99"});
   NtfMap map = readLineFiles<NtfMap>(files);
   ASSERT_EQ(map.size(), 7u);
   // Code 98 occurs on both sides of the second section header: the first line is placed from
   // origin (0, 0), while x values of 0 and 100 hundredths in the second become 1000 and 1001.
   expectLineStrings(map[6], {{{1, 2}, {3, 2.5}}, {{1000, 2000}, {1001, 2001}}});
   expectLineStrings(map[1], {{{1.5, 0}, {1.5, 5}}});
   for (size_t i : {0, 2, 3, 4, 5}) {
      EXPECT_EQ(map[i].size(), 0u) << i;
   }
   EXPECT_EQ(map.lineCount, 3);
   EXPECT_EQ(map[6].getLineCount(), 2);
}

TEST(NtfMap, GeometriesContinueOnContinuationRecords)
{
   // An x alone at the end of a record takes its y from the start of the
   // continuation; a break between points just carries on; a lone mark
   // token ends a record.
   InputFiles files;
   // The x of 200 ends the first record, and 000300 right after the 00 of the next completes it to
   // (502, 703). In the third record a blank follows the 00, as no point was left open, and the 1%
   // standing alone holds no coordinates.
   files.add("plan.ntf", {landLineHeader, section(500, 700), lineRecord(21),
                          geometry("000100000100 0002001%"), "00000300 0004000003001%",
                          "00 000500000400 1%", "00000600000500 0%"});
   NtfMap map = readLineFiles<NtfMap>(files);
   ASSERT_EQ(map.size(), 7u);
   expectLineStrings(map[2], {{{501, 701}, {502, 703}, {504, 703}, {505, 704}, {506, 705}}});
   EXPECT_EQ(map[2].getLineCount(), 4);
}

TEST(NtfMap, UnfinishedGeometryIsDroppedAtTheNextFeature)
{
   InputFiles files;
   // The first and third geometries end in 1%, but one is followed by a new feature and the other
   // by the end of the file. Neither may leave a partial line, and the second must not pick up the
   // first one's points.
   files.add("plan.ntf", {landLineHeader, lineRecord(1), geometry("000100000100 0002000002001%"),
                          lineRecord(1), geometry("000500000500 0006000006000%"), lineRecord(1),
                          geometry("000700000700 0008000008001%")});
   NtfMap map = readLineFiles<NtfMap>(files);
   ASSERT_EQ(map.size(), 7u);
   expectLineStrings(map[0], {{{5, 5}, {6, 6}}});
}

TEST(NtfMap, MeridianFilesGeometriesByTheirAttributeRecord)
{
   InputFiles files;
   files.add("roads.ntf",
             {meridianHeader, section(100, 200), lineRecord(0), geometry("1000020000 1001020010 100201%"),
              "0020030 0%", meridianAttribute(3001), lineRecord(0),
              geometry("0000000000 00001000010%"), meridianAttribute(9999), lineRecord(0),
              geometry("0000100001 00002000020%"), "14" + std::string(30, ' ') + "0%",
              lineRecord(0), geometry("0000300003 00004000040%"), meridianAttribute(3004)});
   NtfMap map = readLineFiles<NtfMap>(files);
   EXPECT_EQ(layerNames(map), meridianNames);
   ASSERT_EQ(map.size(), 4u);
   expectLineStrings(map[1], {{{10100, 20200}, {10110, 20210}, {10120, 20230}}});
   expectLineStrings(map[3], {{{103, 203}, {104, 204}}});
   EXPECT_EQ(map[0].size() + map[2].size(), 0u);
   EXPECT_EQ(map.lineCount, 3);
}

TEST(NtfMap, MeridianThenLandLineGivesElevenLayersEachFeatureInItsOwn)
{
   InputFiles files;
   files.add("roads.ntf", {meridianHeader, lineRecord(0), geometry("0000100002 00003000040%"),
                           meridianAttribute(3000)});
   files.add("plan.ntf", {landLineHeader, lineRecord(52), geometry("000100000200 0003000004000%")});
   // A second Meridian file adds no layer twice; the origin of a section
   // read in one file carries over into the next.
   files.add("more.ntf", {meridianHeader, section(10, 20)});
   files.add("last.ntf", {meridianHeader, lineRecord(0), geometry("0000100001 00002000020%"),
                          meridianAttribute(3002)});
   NtfMap map = readLineFiles<NtfMap>(files);
   std::vector<std::string> want = meridianNames;
   want.insert(want.end(), landLineNames.begin(), landLineNames.end());
   EXPECT_EQ(layerNames(map), want);
   expectLineStrings(map[0], {{{1, 2}, {3, 4}}});
   // Land-Line's layers follow the four of Meridian, so code 52, which has index 5 among the
   // Land-Line layers, lands at 9.
   expectLineStrings(map[4 + 5], {{{1, 2}, {3, 4}}});
   expectLineStrings(map[2], {{{11, 21}, {12, 22}}});
   EXPECT_EQ(map.lineCount, 3);
}

TEST(NtfMap, FilesOfNeitherProductAddNothing)
{
   // The Strategi file has feature and geometry records too, so it is the header that keeps them
   // out. The missing file, the lines too short for a product name and the empty file must pass
   // without an error.
   InputFiles files;
   files.add("other.ntf", {"01VOLUME", "02Strategi           0%", "23000001000001010001  0%",
                           "2100000120002000100000200 0003000002000%"});
   files.addMissing("absent.ntf");
   files.add("short.ntf", {"02", "0"});
   files.addText("empty.ntf", "");
   NtfMap map = readLineFiles<NtfMap>(files);
   EXPECT_EQ(map.size(), 0u);
   EXPECT_EQ(map.lineCount, 0);
   EXPECT_FALSE(map.regionSet);
}

TEST(NtfMap, MalformedRecordsAreErrors)
{
   struct Case
   {
      const char* what;
      std::vector<std::string> lines;
      int code;
   };
   // Code 4098 goes with a broken record structure, such as a one-character end token or a
   // continuation with nothing after 00; 4099 goes with a field that has no number where one is
   // due.
   const Case cases[] = {
       {"last token of one character",
        {landLineHeader, lineRecord(1), geometry("000100000200 000300000200 0")}, 4098},
       {"continuation without tokens",
        {landLineHeader, lineRecord(1), geometry("000100000200 0003000002001%"), "00"}, 4098},
       {"coordinate without a number",
        {landLineHeader, lineRecord(1), geometry("000100000200 000300xx02000%")}, 4099},
       {"feature code without a number", {landLineHeader, "23000001000001 1 xy  0%"}, 4099},
       {"origin without a number",
        {landLineHeader, "07" + std::string(44, '0') + "   east   " + field(0, 10) + "0%"}, 4099},
       {"Meridian code without a number",
        {meridianHeader, lineRecord(0), geometry("0000100002 00003000040%"),
         "14" + std::string(21, ' ') + "FCabcd0%"},
        4099},
   };
   for (const Case& c : cases) {
      InputFiles files;
      files.add("bad.ntf", c.lines);
      EXPECT_EQ(readFailure<NtfMap>(files), c.code) << c.what;
   }
}

TEST(NtfMap, RegionThatStartsAtTheOriginStillWidens)
{
   InputFiles files;
   // The first point makes the region the single point (0, 0), which looks like one that was never
   // set. Only regionSet tells the two apart, so the second line must widen the region and not
   // replace it.
   files.add("plan.ntf", {landLineHeader, lineRecord(1), geometry("000000000000 0001000001000%"),
                          lineRecord(1), geometry("000500000500 0006000007000%")});
   NtfMap map = readLineFiles<NtfMap>(files);
   EXPECT_TRUE(map.regionSet);
   expectPoint(map.region.min, {0, 0});
   expectPoint(map.region.max, {6, 7});
}

TEST(NtfMap, ReadingAgainReplacesWhatWasRead)
{
   InputFiles first;
   first.add("plan.ntf", {landLineHeader, section(50, 50), lineRecord(1),
                          geometry("000100000200 0003000004000%")});
   InputFiles second;
   second.add("roads.ntf", {meridianHeader});
   NtfMap map;
   // Both reads use the same object. An origin lasts from file to file within one read, but a new
   // read starts from 0 again, along with the layers, the count and the region.
   map.read(first.list(), nullptr);
   map.read(second.list(), nullptr);
   EXPECT_EQ(layerNames(map), meridianNames);
   EXPECT_EQ(map.lineCount, 0);
   EXPECT_FALSE(map.regionSet);
   EXPECT_EQ(map.originX, 0);
}

TEST(NtfMap, CancelledReadThrowsWithoutPostingProgress)
{
   InputFiles files;
   files.add("plan.ntf", {landLineHeader, lineRecord(1), geometry("000100000200 0003000004000%")});
   RacingClock clock;
   QuietCommunicator comm;
   NtfMap map;
   map.read(files.list(), &comm);
   EXPECT_EQ(map.lineCount, 1);
   comm.cancel();
   EXPECT_THROW(map.read(files.list(), &comm), Communicator::CancelledException);
   EXPECT_EQ(comm.posted, 0);
}

TEST(NtfDrawing, EveryLayerBecomesANamedDrawingLayerOfLineShapes)
{
   InputFiles files;
   files.add("plan.ntf", {landLineHeader, section(500, 700), lineRecord(1),
                          geometry("000100000200 000300000200 0003000005000%"), lineRecord(98),
                          geometry("000000000000 0010000010000%")});
   NtfMap map = readLineFiles<NtfMap>(files);
   SpacePixelGroup<ShapeMap> set(pstring("File set"));
   addNtfDrawingLayers(map, set, nullptr);
   ASSERT_EQ(set.size(), 7u);
   expectPoint(set.m_region.min, {500, 700});
   expectPoint(set.m_region.max, {510, 710});
   // Each line becomes a shape of its own: the three points in layer 0 make two shapes, the two
   // points of code 98 make one in layer 6.
   const int counts[] = {2, 0, 0, 0, 0, 0, 1};
   for (size_t i = 0; i < set.size(); i++) {
      const ShapeMap& layer = set[i];
      SCOPED_TRACE(landLineNames[i]);
      EXPECT_EQ(std::string(layer.getName().c_str()), landLineNames[i]);
      EXPECT_EQ(layer.mapType, 0);
      EXPECT_EQ(layer.getShapeCount(), counts[i]);
      EXPECT_TRUE(layer.hasGrid());
      EXPECT_EQ(layer.displayedAttribute, -1);
      for (int s = 0; s < layer.getShapeCount(); s++) {
         EXPECT_EQ(layer.shapeAt(s).type, SHAPE_LINE);
      }
   }
   expectPoint(set[0].shapeAt(1).region.start(), {503, 702});
   expectPoint(set[0].shapeAt(1).region.end(), {503, 705});
}

TEST(NtfDrawing, FileWithoutLinesStillGivesItsEmptyLayers)
{
   InputFiles files;
   files.add("plan.ntf", {landLineHeader, section(500, 700)});
   NtfMap map = readLineFiles<NtfMap>(files);
   SpacePixelGroup<ShapeMap> set(pstring("File set"));
   addNtfDrawingLayers(map, set, nullptr);
   ASSERT_EQ(set.size(), 7u);
   EXPECT_TRUE(set.m_region.isNull());
   for (size_t i = 0; i < set.size(); i++) {
      EXPECT_EQ(set[i].getShapeCount(), 0);
      EXPECT_EQ(set[i].displayedAttribute, -1);
      // An empty layer answers queries with nothing.
      EXPECT_EQ(set[i].getClosestLine(Point2f(501, 701)), -1);
   }
}

TEST(NtfMap, AContinuationInsideACoordinateFieldKeepsItsPoint)
{
   // The line from (402234.56, 107543.21) over (403234.56, 108543.21) to
   // (404234.56, 109543.21), with the record broken at every place within
   // the middle point's twelve characters and between the points.
   const std::string middle = "323456854321";
   // Cut 0 leaves only the mark at the end of the first record, cuts 1 to 5 split the x, 6 falls
   // between x and y, 7 to 11 split the y, and 12 puts the break behind the complete point.
   for (size_t cut = 0; cut <= middle.size(); cut++) {
      SCOPED_TRACE("cut after " + std::to_string(cut) + " characters");
      const std::string before = "223456754321 " + middle.substr(0, cut) + "1%";
      const std::string after = "00" + middle.substr(cut) + " 4234569543210%";
      InputFiles files;
      files.add("plan.ntf",
                {landLineHeader, section(400000, 100000), lineRecord(1), geometry(before), after});
      NtfMap map = readLineFiles<NtfMap>(files);
      ASSERT_EQ(map.size(), 7u);
      expectLineStrings(map[0], {{{402234.56, 107543.21}, {403234.56, 108543.21}, {404234.56, 109543.21}}});
      EXPECT_EQ(map[0].getLineCount(), 2);
   }
   // Meridian's five-character fields, broken inside the y of the first
   // point of a geometry record that holds nothing else.
   InputFiles files;
   // The y starts as 000 and gets its last two digits, 20, from the continuation, so it reads
   // 00020. The two characters of the mark must not be taken for the missing digits.
   files.add("roads.ntf", {meridianHeader, lineRecord(0), geometry("00010000" + std::string("1%")),
                           "0020 0000300004 0%", meridianAttribute(3001)});
   NtfMap map = readLineFiles<NtfMap>(files);
   ASSERT_EQ(map.size(), 4u);
   expectLineStrings(map[1], {{{10, 20}, {3, 4}}});
}
