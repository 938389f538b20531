/*
 * Feeds small text, DXF, NTF, TIGER and MapInfo inputs to MetaGraph's imports and checks the
 * result code, the sets or maps left in the document, their regions and the state bits. The
 * helpers turn shapes, layers and regions into short strings, so that one table row can state a
 * whole expected result. The drawing tests write their input to a folder, give its path or a file
 * list to a communicator and call importDrawingFiles, which returns 1 when done, 0 when cancelled
 * and -1 on failure. After a cancel or a failure the document has to hold what it held before.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "document/metagraph.h"
#include "tests/document/dxf_test_support.h"
#include "tests/document/linefile_test_support.h"
#include "tests/document/metagraph_test_support.h"
#include "tests/support/commalocale.h"

namespace {

using linefiletest::InputFiles;
using linefiletest::QuietCommunicator;
using linefiletest::RacingClock;

std::string coord(double v)
{
   char text[64];
   std::snprintf(text, sizeof text, "%.3f", std::round(v * 1000.0) / 1000.0 + 0.0);
   return text;
}

std::string point(const Point2f& p) { return "(" + coord(p.x) + "," + coord(p.y) + ")"; }

std::string rect(const Rect2f& r) { return point(r.min) + "-" + point(r.max); }

// One shape: P point, L line, G closed polygon, O open polyline, with the
// vertex count for the last two.
std::string kind(const VemoShape& s)
{
   if (s.isPoint()) {
      return "P";
   }
   if (s.isLine()) {
      return "L";
   }
   return (s.isClosed() ? "G" : "O") + std::to_string(s.vertexCount());
}

// The layers of a set as "name:kinds" joined by " | ", runs of one kind
// written as a count before it ("9L").
std::string describe(const SpacePixelGroup<ShapeMap>& set)
{
   std::string out;
   for (size_t i = 0; i < set.size(); i++) {
      const ShapeMap& layer = set.at(i);
      out += (i ? " | " : "") + doctest::str(layer.getName()) + ":";
      std::string last;
      int run = 0;
      // Writes the finished run. It does nothing while run is 0, as before the first shape and in
      // an empty layer, and it leaves out the comma when the text still ends in the colon after
      // the layer name. Kinds P, L, L, G3 give "P,2L,G3".
      auto flush = [&] {
         if (run > 0) {
            out += (out.back() == ':' ? "" : ",") + (run > 1 ? std::to_string(run) : "") + last;
         }
      };
      for (size_t k = 0; k < layer.shapes.size(); k++) {
         const std::string now = kind(layer.shapes.value(k));
         if (now != last) {
            flush();
            last = now;
            run = 0;
         }
         run++;
      }
      // The loop writes a run only when the kind changes, so the last one is still waiting here.
      flush();
   }
   return out;
}

// The ends of the last line shape of the set's last layer, or "".
std::string lastLine(const SpacePixelGroup<ShapeMap>& set)
{
   if (set.size() == 0) {
      return "";
   }
   const ShapeMap& layer = set.tail();
   // Compares before it decrements, so the body sees size - 1 down to 0, and it is not entered for
   // an empty layer.
   for (size_t k = layer.shapes.size(); k-- > 0;) {
      const VemoShape& s = layer.shapes.value(k);
      if (s.isLine()) {
         return point(s.region.start()) + "-" + point(s.region.end());
      }
   }
   return "";
}

std::string setNames(MetaGraph& doc)
{
   std::string out;
   for (size_t i = 0; i < doc.getDrawing().size(); i++) {
      out += (i ? "," : "") + doctest::str(doc.getDrawing().at(i).m_name);
   }
   return out;
}

std::string dxfWith(const DxfText& entities) { return drawing(entities); }

struct ImportCase
{
   const char* what;
   // A word of bits, as the rows use them: 0x10 reads text blocks, 0x20 DXF and 0x100 GML, while
   // 0x02 replaces the older sets instead of adding to them. So 0x13 is a text import that
   // replaces, and 0x31 names two readers, of which DXF wins.
   int loadType;
   std::string input;
   bool cancel;
   int result;
   const char* sets;
   // Compared only when result is 1, like lastLine; the two regions are compared in failed and
   // cancelled rows too, where the newest set is the old one.
   const char* layers;     // of the newest set
   const char* setRegion;  // of the newest set
   const char* lastLine;   // of the newest set
   // Covers the sets together: a set over (1.5,-40)-(3,2) beside the old one over (1,1)-(2,2)
   // gives (1,-40)-(3,2). An empty set, as after GML, does not pull it to (0,0).
   const char* groupRegion;
   bool lineData;
};

// The document holds one older set "old" over (1,1)-(2,2) before each case.
void addOlderSet(MetaGraph& doc)
{
   SpacePixelGroup<ShapeMap> old(pstring("old"));
   old.m_region = Rect2f(Point2f(1, 1), Point2f(2, 2));
   doc.getDrawing().push_back(old);
   // The group region and the state bit are set by hand to match the one set, as the tests compare
   // both after the import.
   doc.getDrawing().m_region = old.m_region;
   doc.setStateBits(MetaGraph::LINEDATA);
}

const std::string triangle = "0 0\n10 0\n10 10\n";

// Some results follow from how shapes are built. Arcs go in steps of 10 degrees: 0 to 95 gives 9
// lines, the last from 80 to 90 degrees, or (1.736,9.848) to (0,10), and the remaining 5 degrees
// are not drawn. A circle becomes a polygon of 36 vertices. The set region of an arc is still that
// of its full circle. In layer b the shapes come out as point, line, polylines, circle, although
// the file has them in another order, so its last line is the two-point polyline.
const std::vector<ImportCase> importCases = {
   {"type 255 replaces every set and reads DXF", 255,
    dxfWith(DxfText().line("walls", 0, 0, 4, 3)), false, 1, "plan", "walls:L",
    "(0.000,0.000)-(4.000,3.000)", "(0.000,0.000)-(4.000,3.000)", "(0.000,0.000)-(4.000,3.000)", true},
   {"GML reads nothing and adds an empty set", 0x101, "", false, 1, "old,plan", "",
    "(0.000,0.000)-(0.000,0.000)", "", "(1.000,1.000)-(2.000,2.000)", true},
   {"polygon block", 0x11, "begin polygon\n" + triangle + "end\n", false, 1, "old,plan", ":G3",
    "(0.000,0.000)-(10.000,10.000)", "", "(0.000,0.000)-(10.000,10.000)", true},
   {"polyline block in capitals, CR LF ends", 0x11, "BEGIN POLYLINE\r\n0 0\r\n10 0\r\n10 10\r\nEND\r\n", false,
    1, "old,plan", ":O3", "(0.000,0.000)-(10.000,10.000)", "", "(0.000,0.000)-(10.000,10.000)", true},
   {"two points are a line, comments and short lines skipped", 0x11,
    "# plan\nx\nbegin polygon\n  1.5  2\n3 -4e1\nend of it\n", false, 1, "old,plan", ":L",
    "(1.500,-40.000)-(3.000,2.000)", "(1.500,2.000)-(3.000,-40.000)", "(1.000,-40.000)-(3.000,2.000)", true},
   {"one point adds nothing but widens the region", 0x11, "begin polyline\n7 8\nend\n", false, 1,
    "old,plan", ":", "(7.000,8.000)-(7.000,8.000)", "", "(1.000,1.000)-(7.000,8.000)", true},
   {"a tab is trailing text of x and y is missing", 0x11, "begin polyline\n3\t4\n5 6\nend\n", false, 1,
    "old,plan", ":L", "(3.000,0.000)-(5.000,6.000)", "(3.000,0.000)-(5.000,6.000)",
    "(1.000,0.000)-(5.000,6.000)", true},
   {"a block left open at the end is dropped", 0x11,
    "begin polygon\n" + triangle + "end\nbegin polygon\n0 0\n1 0\n1 1", false, 1, "old,plan", ":G3",
    "(0.000,0.000)-(10.000,10.000)", "", "(0.000,0.000)-(10.000,10.000)", true},
   {"begin inside a block fails with the sets as before", 0x11, "begin polygon\n0 0\nbegin polygon\nend\n",
    false, -1, "old", "", "(1.000,1.000)-(2.000,2.000)", "", "(1.000,1.000)-(2.000,2.000)", true},
   {"a failed replacing import keeps the older sets", 0x13, "begin polygon\nwall\nend\n", false, -1, "old",
    "", "(1.000,1.000)-(2.000,2.000)", "", "(1.000,1.000)-(2.000,2.000)", true},
   {"a non-finite coordinate fails", 0x11, "begin polygon\ninf 0\n1 1\nend\n", false, -1, "old", "",
    "(1.000,1.000)-(2.000,2.000)", "", "(1.000,1.000)-(2.000,2.000)", true},
   {"replacing text import", 0x13, "begin polygon\n" + triangle + "end\n", false, 1, "plan", ":G3",
    "(0.000,0.000)-(10.000,10.000)", "", "(0.000,0.000)-(10.000,10.000)", true},
   {"reader bits go DXF before text", 0x31, dxfWith(DxfText().point("p", 2, 3)), false, 1, "old,plan",
    "p:P", "(2.000,3.000)-(2.000,3.000)", "", "(1.000,1.000)-(2.000,3.000)", true},
   {"an arc 0 to 95 degrees is 9 lines ending at 90", 0x21, dxfWith(DxfText().arc("arcs", 0, 0, 10, 0, 95)),
    false, 1, "old,plan", "arcs:9L", "(-10.000,-10.000)-(10.000,10.000)",
    "(1.736,9.848)-(0.000,10.000)", "(-10.000,-10.000)-(10.000,10.000)", true},
   {"an arc of 15 degrees gives an empty layer", 0x21, dxfWith(DxfText().arc("arcs", 0, 0, 10, 0, 15)),
    false, 1, "old,plan", "arcs:", "(-10.000,-10.000)-(10.000,10.000)", "",
    "(-10.000,-10.000)-(10.000,10.000)", true},
   {"DXF shapes by kind, layers by name", 0x21,
    dxfWith(DxfText()
               .circle("b", 0, 0, 1)
               .lwpolyline("b", 1, {{0, 0}, {1, 0}, {1, 1}})
               .polyline("b", 0, {{0, 0}, {2, 0}})
               .line("b", 0, 0, 1, 1)
               .point("b", 0, 0)
               .point("a", 5, 5)),
    false, 1, "old,plan", "a:P | b:P,L,G3,L,G36", "(-1.000,-1.000)-(5.000,5.000)",
    "(0.000,0.000)-(2.000,0.000)",
    "(-1.000,-1.000)-(5.000,5.000)", true},
   {"DXF with text that is not a number fails", 0x21,
    DxfText().section("ENTITIES").pair(0, "LINE").pair(8, "w").pair(10, "wall").str(), false, -1, "old", "",
    "(1.000,1.000)-(2.000,2.000)", "", "(1.000,1.000)-(2.000,2.000)", true},
   {"cancelling a text import removes the new set", 0x11, "begin polygon\n" + triangle + "end\n", true, 0,
    "old", "", "(1.000,1.000)-(2.000,2.000)", "", "(1.000,1.000)-(2.000,2.000)", true},
   {"cancelling a DXF import removes the new set", 0x23, dxfWith(DxfText().line("w", 0, 0, 1, 1)), true, 0,
    "old", "", "(1.000,1.000)-(2.000,2.000)", "", "(1.000,1.000)-(2.000,2.000)", true},
};

TEST(DrawingImport, ImportsByLoadTypeAndKeepsTheDocumentOnFailure)
{
   RacingClock clock;
   for (const ImportCase& c : importCases) {
      SCOPED_TRACE(c.what);
      InputFiles files;
      // The name stays the same for text and DXF input, so the load type, not the extension, has
      // to pick the reader. Its base name becomes the name of the set, "plan".
      files.addText("plan.kvr", c.input);
      MetaGraph doc;
      addOlderSet(doc);
      QuietCommunicator comm;
      comm.setInputFile((files.folder() / "plan.kvr").string());
      if (c.cancel) {
         comm.cancel();
      }
      EXPECT_EQ(doc.importDrawingFiles(comm, c.loadType), c.result);
      EXPECT_EQ(setNames(doc), c.sets);
      ASSERT_GT(doc.getDrawing().size(), 0u);
      const auto& newest = doc.getDrawing().tail();
      if (c.result == 1) {
         EXPECT_EQ(describe(newest), c.layers);
         EXPECT_EQ(lastLine(newest), c.lastLine);
         for (size_t i = 0; i < newest.size(); i++) {
            EXPECT_EQ(newest.at(i).mapType, 0);
         }
      }
      EXPECT_EQ(rect(newest.m_region), c.setRegion);
      EXPECT_EQ(rect(doc.getDrawing().m_region), c.groupRegion);
      EXPECT_EQ((doc.getState() & MetaGraph::LINEDATA) != 0, c.lineData);
      doctest::expectWordsConsistent(doc, c.what);
   }
}

TEST(DrawingImport, AnUnreadableDxfNamesTheFileAndTheReasonAndAddsNothing)
{
   struct Case
   {
      const char* file;
      std::string text;
      std::string failure;
   };
   // Pairs take two lines each, which gives the line numbers in the messages. In cut.dxf and
   // noeof.dxf the section start and the line take 20 lines; two loose pairs bring the first to 24
   // and the ENDSEC pair the second to 22. numbers.dxf gets past the group code check, since 1 and
   // 3 are numbers, and fails only at its end. rooms.dxf has 400 by 400 copies, 160000 and so
   // under the entity limit, but 0.001 apart and 100 wide, so they lie almost on one another and
   // the index limit is met instead.
   const std::vector<Case> cases = {
       {"empty.dxf", "", "The file \"empty.dxf\" could not be imported: the file is empty."},
       {"notes.dxf", "Meeting notes\nnothing to draw\n",
        "The file \"notes.dxf\" could not be imported: line 1 holds no group code, so the file is not a DXF "
        "drawing."},
       {"numbers.dxf", "1\n2\n3\n4\n",
        "The file \"numbers.dxf\" could not be imported: the file ends at line 4 before its EOF marker."},
       {"cut.dxf", DxfText().section("ENTITIES").line("w", 0, 0, 1, 1).pair(0, "LINE").pair(8, "w").str(),
        "The file \"cut.dxf\" could not be imported: the file ends at line 24 inside its ENTITIES section."},
       {"noeof.dxf", DxfText().section("ENTITIES").line("w", 0, 0, 1, 1).endsec().str(),
        "The file \"noeof.dxf\" could not be imported: the file ends at line 22 before its EOF marker."},
       {"blocksonly.dxf", DxfText().section("BLOCKS").block("B").line("0", 0, 0, 1, 1).endblk().endsec().eof().str(),
        "The file \"blocksonly.dxf\" could not be imported: the file has no ENTITIES section (its EOF marker is at "
        "line 42)."},
       {"doubling.dxf", drawing(DxfText().insert("T", "SELF", 0, 0), selfDoublingBlock(30)),
        "The file \"doubling.dxf\" could not be imported: the inserts of block \"SELF\" would make more than "
        "10000000 entities."},
       {"rooms.dxf",
        drawing(DxfText().pair(0, "INSERT").pair(8, "T").pair(2, "ROOM").pair(70, "400").pair(71, "400")
                    .pair(44, 0.001).pair(45, 0.001),
                DxfText().block("ROOM").lwpolyline("0", 1, {{0, 0}, {100, 0}, {100, 100}, {0, 100}}).endblk()),
        "The file \"rooms.dxf\" could not be imported: the shapes of layer \"T\" overlap so much that its index "
        "would need more than 100000000 entries."},
       {"ring.dxf",
        drawing(DxfText().insert("T", "A", 0, 0),
                DxfText().block("A").insert("0", "B", 0, 0).endblk().block("B").line("0", 0, 0, 1, 1).insert("0", "A", 0, 0).endblk()),
        "The file \"ring.dxf\" could not be imported: block \"A\" inserts itself through block \"B\"."},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.file);
      InputFiles files;
      files.addText(c.file, c.text);
      MetaGraph doc;
      addOlderSet(doc);
      const int stateBefore = doc.getState();
      QuietCommunicator comm;
      comm.setInputFile((files.folder() / c.file).string());
      EXPECT_EQ(doc.importDrawingFiles(comm, 0x21), -1);
      EXPECT_EQ(doc.getLastFailure(), c.failure);
      EXPECT_EQ(setNames(doc), "old");
      EXPECT_EQ(doc.getState(), stateBefore);
      doctest::expectWordsConsistent(doc, c.file);
   }

   // A file that cannot be opened says so; a good import afterwards has no
   // failure to report.
   MetaGraph doc;
   QuietCommunicator missing;
   missing.setInputFile("/nonexistent/folder/plan.dxf");
   EXPECT_EQ(doc.importDrawingFiles(missing, 0x21), -1);
   EXPECT_EQ(doc.getLastFailure(), "The file \"plan.dxf\" could not be imported: the file could not be opened.");
   // Goes into the same document, so a failure text that was not cleared would still be there at
   // the last check.
   InputFiles good;
   good.addText("good.dxf", drawing(DxfText().line("w", 0, 0, 1, 1)));
   QuietCommunicator comm;
   comm.setInputFile((good.folder() / "good.dxf").string());
   EXPECT_EQ(doc.importDrawingFiles(comm, 0x21), 1);
   EXPECT_EQ(doc.getLastFailure(), "");
}

TEST(DrawingImport, ReadsNumbersTheSameUnderACommaLocale)
{
   ScopedCommaLocale comma;
   // Without such a locale the test would pass without showing anything, so it is reported as
   // skipped.
   if (!comma.active()) {
      GTEST_SKIP() << "no locale with a ',' decimal point";
   }
   InputFiles files;
   // Catches both mistakes a reader bound to the locale would make: stopping at the '.' and
   // reading 1 for 1.5, and taking "3,5" as 3.5.
   files.addText("plan.kvr", "begin polyline\n1.5 2.25\n3,5 4\nend\n");
   MetaGraph doc;
   QuietCommunicator comm;
   comm.setInputFile((files.folder() / "plan.kvr").string());
   ASSERT_EQ(doc.importDrawingFiles(comm, 0x11), 1);
   // "3,5" is 3 with trailing text, as in the C locale.
   const ShapeMap& layer = doc.getDrawing().tail().tail();
   ASSERT_EQ(layer.shapes.size(), 1u);
   const Line& line = layer.shapes.value(0).region;
   // The values are compared as numbers, since snprintf in coord() follows the active locale and
   // could write a comma. Exact equality holds because 1.5, 2.25, 3 and 4 have exact binary forms.
   EXPECT_EQ(line.start().x, 1.5);
   EXPECT_EQ(line.start().y, 2.25);
   EXPECT_EQ(line.end().x, 3.0);
   EXPECT_EQ(line.end().y, 4.0);
}

TEST(DrawingImport, LineFileListsReadIntoOneFileSet)
{
   for (int loadType : {0x41, 0x81}) {
      SCOPED_TRACE(loadType);
      const std::string fixture = loadType == 0x41 ? "ntf/landline.ntf" : "tiger/TGR99001.RT1";
      InputFiles files;
      files.addText("a", readFixture(fixture));
      MetaGraph doc;
      QuietCommunicator comm;
      // Filling the list takes the place of setInputFile, and the set is then named "File set" and
      // not after the file.
      comm.inputFileList() = files.list();
      ASSERT_EQ(doc.importDrawingFiles(comm, loadType), 1);
      ASSERT_EQ(doc.getDrawing().size(), 1u);
      const auto& set = doc.getDrawing().tail();
      EXPECT_EQ(doctest::str(set.m_name), "File set");
      EXPECT_GT(set.size(), 0u);
      EXPECT_EQ(rect(doc.getDrawing().m_region), rect(set.m_region));
      EXPECT_TRUE(doc.getState() & MetaGraph::LINEDATA);

      // A file that does not convert fails with the document as it was.
      InputFiles bad;
      const std::string header = "02Land-Line           LAND-LINE           19990101          0%\n";
      bad.addText("b", loadType == 0x41 ? header + "23000001000001 1 xy  0%\n"
                                        : std::string(20, '1') + "\n");
      QuietCommunicator badComm;
      badComm.inputFileList() = bad.list();
      // Uses the document of the good import, whose set and state bit are what a failure has to
      // leave in place.
      EXPECT_EQ(doc.importDrawingFiles(badComm, loadType), -1);
      EXPECT_EQ(doc.getDrawing().size(), 1u);
      EXPECT_TRUE(doc.getState() & MetaGraph::LINEDATA);
   }
}

TEST(DrawingImport, MapInfoImportKeepsTheMapOnlyWhenItReads)
{
   struct MifCase
   {
      const char* what;
      std::string mif;
      std::string mid;
      bool cancel;
      bool kept;
   };
   const std::vector<MifCase> cases = {
      {"a good pair", readFixture("mapinfo_collections.mif"), readFixture("mapinfo_collections.mid"), false,
       true},
      {"a damaged header", "Version 300\nColumns x\n", "", false, false},
      {"cancelled", readFixture("mapinfo_collections.mif"), readFixture("mapinfo_collections.mid"), true,
       false},
   };
   for (const MifCase& c : cases) {
      SCOPED_TRACE(c.what);
      MetaGraph doc;
      // One map is there first, at index 0. A kept import has to add a second and display it at
      // index 1; otherwise index 0 stays displayed.
      doc.addDataMap(pstring("before"));
      doc.setViewClassWord(0x01);
      const int state = doc.getState();
      QuietCommunicator comm;
      if (c.cancel) {
         comm.cancel();
      }
      std::istringstream mif(c.mif);
      std::istringstream mid(c.mid);
      const int result = doc.importMif(comm, &mif, &mid);
      if (c.kept) {
         // Both 0 and 5 count as read and keep the map; 1, 2 and 4 are failures, and -1 is the
         // cancel, which is 0 in importDrawingFiles. Callers of the two imports cannot share one
         // test of the result.
         EXPECT_TRUE(result == 0 || result == 5) << result;
         EXPECT_EQ(doc.getDataMaps().size(), 2u);
         EXPECT_EQ(doc.getDataMaps().getDisplayedMapIndex(), 1);
         EXPECT_EQ(doc.getState(), state | MetaGraph::DATAMAPS);
         EXPECT_EQ(doc.getViewClass(), 0x22);
      } else {
         if (c.cancel) {
            EXPECT_EQ(result, -1);
         } else {
            EXPECT_TRUE(result == 1 || result == 2 || result == 4) << result;
         }
         EXPECT_EQ(doc.getDataMaps().size(), 1u);
         EXPECT_EQ(doc.getDataMaps().getDisplayedMapIndex(), 0);
         EXPECT_EQ(doc.getState(), state);
         EXPECT_EQ(doc.getViewClass(), 0x01);
      }
   }
}

TEST(Communicator, InputNameIsFileSetForAListElseTheBaseName)
{
   InputFiles files;
   files.addText("My plan.kvr", "x");
   QuietCommunicator comm;
   comm.setInputFile((files.folder() / "My plan.kvr").string());
   EXPECT_EQ(doctest::str(comm.getInputName()), "My plan");
   // The input file set above is still there, so this shows that a list that is not empty takes
   // precedence over it.
   comm.inputFileList().push_back(std::wstring(L"/a/b.rt1"));
   EXPECT_EQ(doctest::str(comm.getInputName()), "File set");
}

} // namespace
