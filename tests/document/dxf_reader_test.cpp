/*
 * Builds small DXF texts in memory, has them read and checks the layers, blocks, line types and
 * extent that result. Tables of cases pair an input with the expected outcome, so a reading rule
 * is pinned by adding a row. Further tests cover the failure code for text that is no number,
 * number conversion under a foreign locale, progress reports and cancelling, and copying. Those on
 * locale and clock swap process-wide state through scope objects, which must be alive while the
 * reader runs.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "dxf_test_support.h"
#include "foundation/progresstimer.h"
#include "tests/support/commalocale.h"

namespace {

// One row of the reading table: a DXF text and the checks to run on the reader that results.
struct ReadCase
{
   // Shown through SCOPED_TRACE when a check fails, so it states the rule being tested.
   const char* name;
   std::string text;
   // Returns void because the ASSERT macros need that. A failed ASSERT leaves just this function,
   // so the loop goes on with the next row.
   std::function<void(DxfReader&)> check;
};

// Swaps each LF for the given ending, which may also be a lone CR: "0\nLINE\n" with "\r\n" becomes
// "0\r\nLINE\r\n". The input must use plain LF, since a CR already in it is copied as it stands.
std::string withCrLf(const std::string& text, const char* ending)
{
   std::string out;
   for (char c : text) {
      if (c == '\n') {
         out += ending;
      } else {
         out += c;
      }
   }
   return out;
}

TEST(DxfReader, StoresEntitiesByTheReadingRules)
{
   std::vector<ReadCase> cases = {
       {"a zero-length LINE is not stored and does not widen its layer",
        drawing(DxfText().line("L", 1, 1, 5, 5).line("L", 9, 9, 9, 9)),
        [](DxfReader& r) {
           DxfLayer* l = findLayer(r, "L");
           ASSERT_NE(l, nullptr);
           EXPECT_EQ(l->lines.size(), 1u);
           EXPECT_EQ(l->segmentCount, 1);
           // Still 5, not 9, so the dropped line has left no trace in the layer's box.
           EXPECT_EQ(l->max.x, 5.0);
           EXPECT_EQ(l->max.y, 5.0);
        }},
       {"an ARC from 350 to 10 is stored with end 370",
        drawing(DxfText().arc("L", 0, 0, 1, 350, 10)),
        [](DxfReader& r) {
           DxfLayer* l = findLayer(r, "L");
           ASSERT_NE(l, nullptr);
           ASSERT_EQ(l->arcs.size(), 1u);
           EXPECT_EQ(l->arcs[0].startAngle, 350.0);
           // The end is lifted by a full turn when it lies below the start, 10 + 360 = 370, so
           // that end stays greater than start.
           EXPECT_EQ(l->arcs[0].endAngle, 370.0);
           EXPECT_EQ(l->segmentCount, 0);
           // The box is that of the full circle. The arc itself stays near x = 1 and never comes
           // close to x = -1 or y = 1.
           EXPECT_EQ(l->min.x, -1.0);
           EXPECT_EQ(l->max.y, 1.0);
        }},
       {"a closed POLYLINE of four vertices adds 2 segments, an open one 3",
        drawing(DxfText()
                    .polyline("C", 1, {{0, 0}, {1, 0}, {1, 1}, {0, 1}})
                    .polyline("O", 0, {{0, 0}, {1, 0}, {1, 1}, {0, 1}})),
        [](DxfReader& r) {
           ASSERT_NE(findLayer(r, "C"), nullptr);
           ASSERT_NE(findLayer(r, "O"), nullptr);
           // The closed flag makes the count one lower than for the open line with the same
           // vertices. The open one counts vertices minus one, 4 - 1 = 3.
           EXPECT_EQ(findLayer(r, "C")->segmentCount, 2);
           EXPECT_EQ(findLayer(r, "O")->segmentCount, 3);
           ASSERT_EQ(findLayer(r, "C")->polylines.size(), 1u);
           EXPECT_TRUE(findLayer(r, "C")->polylines[0].closed());
           EXPECT_EQ(findLayer(r, "C")->polylines[0].vertices.size(), 4u);
           EXPECT_EQ(findLayer(r, "O")->polylines[0].vertices[2].x, 1.0);
           EXPECT_EQ(findLayer(r, "O")->polylines[0].vertices[2].y, 1.0);
        }},
       {"a POLYLINE straight into SEQEND is dropped",
        drawing(DxfText().pair(0, "POLYLINE").pair(8, "P").pair(70, "1").pair(0, "SEQEND").line("P", 0, 0, 1, 1)),
        [](DxfReader& r) {
           // The LINE after SEQEND is on the same layer, so the layer exists and the missing
           // polyline can be seen as an empty list. It also shows that reading carries on properly
           // after the drop.
           DxfLayer* l = findLayer(r, "P");
           ASSERT_NE(l, nullptr);
           EXPECT_EQ(l->polylines.size(), 0u);
           EXPECT_EQ(l->lines.size(), 1u);
        }},
       {"a POLYLINE header's own coordinates are no vertex, and a vertex starts from the previous one",
        drawing(DxfText()
                    .pair(0, "POLYLINE").pair(8, "P").pair(10, 50.0).pair(20, 60.0).pair(70, "0")
                    .pair(0, "VERTEX").pair(10, 1.0).pair(20, 2.0)
                    .pair(0, "VERTEX").pair(10, 3.0)
                    .pair(0, "SEQEND")),
        [](DxfReader& r) {
           DxfLayer* l = findLayer(r, "P");
           ASSERT_NE(l, nullptr);
           ASSERT_EQ(l->polylines.size(), 1u);
           const DxfPolyLine& p = l->polylines[0];
           ASSERT_EQ(p.vertices.size(), 2u);
           EXPECT_EQ(p.vertices[1].x, 3.0);
           // The second VERTEX has no group 20, so its y is the 2 of the vertex before it.
           EXPECT_EQ(p.vertices[1].y, 2.0);
           // The header's x of 50 must not widen the box either.
           EXPECT_EQ(l->max.x, 3.0);
        }},
       {"an LWPOLYLINE with three 10/20 pairs stores three vertices with z 0",
        drawing(DxfText().lwpolyline("W", 0, {{0, 0}, {2, 1}, {4, 0}})),
        [](DxfReader& r) {
           DxfLayer* l = findLayer(r, "W");
           ASSERT_NE(l, nullptr);
           ASSERT_EQ(l->polylines.size(), 1u);
           ASSERT_EQ(l->polylines[0].vertices.size(), 3u);
           EXPECT_EQ(l->polylines[0].vertices[1].x, 2.0);
           EXPECT_EQ(l->polylines[0].vertices[1].y, 1.0);
           EXPECT_EQ(l->polylines[0].vertices[2].z, 0.0);
           // An open line of three vertices has 3 - 1 = 2 segments.
           EXPECT_EQ(l->segmentCount, 2);
        }},
       {"a SPLINE whose control points lack group 30 is dropped; one with them is kept",
        drawing(DxfText()
                    .pair(0, "SPLINE").pair(8, "S").pair(70, "8").pair(10, 1.0).pair(20, 1.0).pair(10, 2.0).pair(20, 2.0)
                    .pair(0, "SPLINE").pair(8, "T").pair(70, "1").pair(73, "3").pair(40, 0.0).pair(40, 1.0)
                    .pair(10, 0.0).pair(20, 0.0).pair(30, 0.0).pair(10, 4.0).pair(20, 0.0).pair(30, 0.0)
                    .pair(10, 4.0).pair(20, 3.0).pair(30, 0.0)),
        [](DxfReader& r) {
           ASSERT_NE(findLayer(r, "S"), nullptr);
           EXPECT_EQ(findLayer(r, "S")->splines.size(), 0u);
           // Unlike a name in the LAYER table, a dropped entity still brings its layer into being,
           // but the layer stays marked as empty.
           EXPECT_TRUE(findLayer(r, "S")->empty);
           DxfLayer* t = findLayer(r, "T");
           ASSERT_NE(t, nullptr);
           ASSERT_EQ(t->splines.size(), 1u);
           EXPECT_EQ(t->splines[0].controlPoints.size(), 3u);
           EXPECT_EQ(t->splines[0].declaredControlPoints, 3);
           EXPECT_TRUE(t->splines[0].closed());
           EXPECT_EQ(t->segmentCount, 1);
           // The box takes in the control points themselves, here (4, 3), without working out how
           // far the curve reaches.
           EXPECT_EQ(t->max.y, 3.0);
        }},
       {"an entity of an unknown kind between two LINEs is skipped",
        drawing(DxfText().line("L", 0, 0, 1, 0).pair(0, "TEXT").pair(8, "L").pair(10, 50.0).pair(1, "LINE").line("L", 0, 1, 1, 1)),
        [](DxfReader& r) {
           DxfLayer* l = findLayer(r, "L");
           ASSERT_NE(l, nullptr);
           // The text "LINE" inside the TEXT entity stands under group 1, and only group 0 may
           // start an entity. Taking it for one would spoil this count or the box.
           EXPECT_EQ(l->lines.size(), 2u);
           EXPECT_EQ(l->max.x, 1.0);
        }},
       {"a layer only in the LAYER table does not exist; line types are kept",
        DxfText()
                .section("TABLES")
                .pair(0, "TABLE").pair(2, "LTYPE").pair(70, "2")
                .pair(0, "LTYPE").pair(2, "DASHED").pair(70, "0")
                .pair(0, "LTYPE").pair(2, "CONTINUOUS")
                .pair(0, "ENDTAB")
                .pair(0, "TABLE").pair(2, "LAYER")
                .pair(0, "LAYER").pair(2, "unused").pair(0, "LAYER").pair(2, "used")
                .pair(0, "ENDTAB")
                .endsec()
                .section("ENTITIES").line("used", 0, 0, 1, 1).endsec().eof().str(),
        [](DxfReader& r) {
           // Both names are in the LAYER table, but just "used" has an entity, and that is what
           // creates a layer.
           EXPECT_EQ(layerNames(r), std::vector<std::string>({"used"}));
           ASSERT_EQ(r.lineTypes().size(), 2u);
           // DASHED comes first in the input, so the list is not kept in file order.
           EXPECT_STREQ(r.lineTypes()[0].name.c_str(), "CONTINUOUS");
           EXPECT_STREQ(r.lineTypes()[1].name.c_str(), "DASHED");
        }},
       {"two BLOCK definitions of one name file into one block",
        drawing(DxfText(), DxfText().block("B").line("0", 0, 0, 1, 0).endblk().block("B").line("0", 0, 0, 0, 1).endblk()),
        [](DxfReader& r) {
           ASSERT_EQ(r.blocks().size(), 1u);
           // The second definition adds its line to the first instead of replacing it.
           EXPECT_EQ(r.blocks()[0].lines.size(), 2u);
           EXPECT_EQ(r.blocks()[0].segmentCount, 2);
           EXPECT_TRUE(r.extent().empty) << "blocks do not count for the extent";
        }},
       {"layers b, A and a are kept in the order A, a, b; high bytes sort first",
        drawing(DxfText().line("b", 0, 0, 1, 0).line("A", 0, 0, 1, 0).line("a", 0, 0, 1, 0).line("\xC3\xA9", 0, 0, 1, 0).line("ab", 0, 0, 1, 0)),
        [](DxfReader& r) {
           // This is the order of bytes compared as signed char: 0xC3 counts as -61 and so comes
           // before 'A' at 65. Plain std::string comparison treats bytes as unsigned and would put
           // that name last.
           EXPECT_EQ(layerNames(r), std::vector<std::string>({"\xC3\xA9", "A", "a", "ab", "b"}));
        }},
       {"an empty group-code line reads as group code 0",
        "0\nSECTION\n2\nENTITIES\n\nLINE\n8\nE\n10\n1\n20\n1\n11\n2\n21\n3\n\nENDSEC\n\nEOF\n",
        [](DxfReader& r) {
           // The empty lines stand where the codes before LINE, ENDSEC and EOF belong, so the
           // layer exists only if the first of them starts an entity.
           DxfLayer* l = findLayer(r, "E");
           ASSERT_NE(l, nullptr);
           ASSERT_EQ(l->lines.size(), 1u);
           EXPECT_EQ(l->lines[0].end.y, 3.0);
        }},
       {"group codes with spaces around them, as fixed-width writers pad them",
        "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\nE\n 10\n1\n 20\n1\n 11\n2\n 21\n3\n  0\nENDSEC\n  0\nEOF\n",
        [](DxfReader& r) {
           ASSERT_NE(findLayer(r, "E"), nullptr);
           EXPECT_EQ(findLayer(r, "E")->lines.size(), 1u);
        }},
       {"CR LF line ends read like LF",
        withCrLf(drawing(DxfText().line("L", 0, 0, 1, 2)), "\r\n"),
        [](DxfReader& r) {
           // A CR left at the end of the value would give a layer named "L\r", and this lookup
           // would find nothing.
           ASSERT_NE(findLayer(r, "L"), nullptr);
           EXPECT_EQ(findLayer(r, "L")->lines[0].end.y, 2.0);
        }},
       {"lone CR line ends read like LF",
        withCrLf(drawing(DxfText().line("L", 0, 0, 1, 2)), "\r"),
        [](DxfReader& r) {
           // This text holds no LF at all, so splitting at LF alone would see it as one long line.
           ASSERT_NE(findLayer(r, "L"), nullptr);
           EXPECT_EQ(findLayer(r, "L")->lines[0].end.y, 2.0);
        }},
       {"an entity without group 8 is filed under layer 0; an omitted coordinate keeps the last value",
        drawing(DxfText().pair(0, "CIRCLE").pair(10, 5.0).pair(20, 5.0).pair(40, 1.0).pair(0, "CIRCLE").pair(8, "K").pair(40, 2.0)),
        [](DxfReader& r) {
           EXPECT_EQ(layerNames(r), std::vector<std::string>({"0", "K"}));
           ASSERT_EQ(findLayer(r, "K")->circles.size(), 1u);
           EXPECT_EQ(findLayer(r, "K")->circles[0].centre.x, 5.0);
           EXPECT_EQ(findLayer(r, "K")->circles[0].radius, 2.0);
           // The second circle gives only a radius and takes its centre from the first, so its
           // left edge is 5 - 2 = 3.
           EXPECT_EQ(findLayer(r, "K")->min.x, 3.0);
        }},
       {"POINTs count as points, not segments",
        drawing(DxfText().point("P", 2, 3).point("P", -1, 7)),
        [](DxfReader& r) {
           DxfLayer* l = findLayer(r, "P");
           ASSERT_NE(l, nullptr);
           EXPECT_EQ(l->points.size(), 2u);
           EXPECT_EQ(l->pointCount, 2);
           EXPECT_EQ(l->segmentCount, 0);
           EXPECT_EQ(l->min.x, -1.0);
           EXPECT_EQ(l->max.y, 7.0);
        }},
       {"an INSERT of a block defined only later adds nothing",
        DxfText().section("ENTITIES").insert("L", "LATE", 0, 0).line("L", 0, 0, 1, 0).endsec()
                .section("BLOCKS").block("LATE").line("0", 5, 5, 6, 6).endblk().endsec().eof().str(),
        [](DxfReader& r) {
           ASSERT_NE(findLayer(r, "L"), nullptr);
           EXPECT_EQ(findLayer(r, "L")->lines.size(), 1u);
           // An INSERT is resolved when it is read, against the blocks known by then. Had LATE
           // been applied afterwards, its line would push this to 6.
           EXPECT_EQ(findLayer(r, "L")->max.x, 1.0);
        }},
       {"the extent covers every layer and ignores HEADER values; reading stops at EOF",
        DxfText().section("HEADER").pair(9, "$EXTMAX").pair(10, 1e6).pair(20, 1e6).endsec()
                .section("CLASSES").pair(0, "CLASS").pair(1, "X").endsec()
                .section("ENTITIES").line("A", -3, 1, 0, 0).circle("B", 10, 10, 2).endsec().eof()
                .section("ENTITIES").line("C", 100, 100, 200, 200).endsec().str(),
        [](DxfReader& r) {
           // Layer C is missing because its section follows EOF.
           EXPECT_EQ(layerNames(r), std::vector<std::string>({"A", "B"}));
           EXPECT_FALSE(r.extent().empty);
           EXPECT_EQ(r.extent().min.x, -3.0);
           EXPECT_EQ(r.extent().min.y, 0.0);
           // The circle's right edge, 10 + 2 = 12. The header's 1e6 or the line after EOF would
           // give a far larger value.
           EXPECT_EQ(r.extent().max.x, 12.0);
           EXPECT_EQ(r.extent().max.y, 12.0);
        }},
       {"a file without sections gives an empty reader",
        "999\ncomment\n0\nLINE\n10\n1\n",
        [](DxfReader& r) {
           // The LINE here stands outside any section and is ignored. The text also ends without
           // EOF, which is no error.
           EXPECT_EQ(r.layers().size(), 0u);
           EXPECT_TRUE(r.extent().empty);
        }},
   };
   for (auto& c : cases) {
      SCOPED_TRACE(c.name);
      std::unique_ptr<DxfReader> reader;
      // A throw here ends the whole test, so the remaining rows do not run, unlike a failed ASSERT
      // inside a check.
      ASSERT_NO_THROW(reader = readDxf(c.text));
      c.check(*reader);
   }
}

// Each row puts text that doesn't begin with a number where one is due. Trailing junk is another
// matter: "7abc" converts to 7 in the next test. "+-2" fails because just one sign may precede the
// digits.
TEST(DxfReader, TextWithoutANumberFailsWithCode4099)
{
   const std::vector<std::pair<const char*, std::string>> cases = {
       {"group code line", "0\nSECTION\n2\nENTITIES\nX1\nLINE\n"},
       {"coordinate value", drawing(DxfText().pair(0, "LINE").pair(8, "L").pair(10, "east"))},
       {"flags value", drawing(DxfText().pair(0, "LWPOLYLINE").pair(8, "L").pair(70, "closed"))},
       {"two signs", drawing(DxfText().pair(0, "CIRCLE").pair(8, "L").pair(40, "+-2"))},
   };
   for (auto& c : cases) {
      SCOPED_TRACE(c.first);
      try {
         readDxf(c.second);
         // Reached only when the read returns normally. An exception of another type passes the
         // handler, and the test framework reports it as a failure.
         ADD_FAILURE() << "no exception";
      } catch (const pexception& e) {
         EXPECT_EQ(e.error_code(), 4099);
      }
   }
}

TEST(DxfReader, NumbersConvertLikeStrtodInTheCLocale)
{
   // The longest valid start of the text counts, hexadecimal included. 1e-320 lies below the
   // smallest normal double and must survive as a denormal, not turn into zero or an error. The
   // comparison is exact, so rounding must match the compiler's own literals.
   const std::vector<std::pair<const char*, double>> doubles = {
       {"", 0.0}, {"  2.5", 2.5}, {"+3", 3.0}, {"-0.125e2", -12.5}, {"7abc", 7.0},
       {"0x10", 16.0}, {"1e-320", 1e-320}, {".5", 0.5},
   };
   for (auto& c : doubles) {
      EXPECT_EQ(dxfDouble(c.first), c.second) << c.first;
   }
   // Values out of range are clamped to the int limits. Narrowing a clamped 64-bit long would not
   // do, as its maximum becomes -1 when cut to int.
   const std::vector<std::pair<const char*, int>> ints = {
       {"", 0}, {" 70", 70}, {"-5x", -5}, {"+8", 8}, {"99999999999999999999", INT_MAX},
       {"-99999999999999999999", INT_MIN},
   };
   for (auto& c : ints) {
      EXPECT_EQ(dxfInt(c.first), c.second) << c.first;
   }
   // Stays in force to the end of the test, so both the direct conversion and the full read below
   // run under it.
   ScopedCommaLocale comma;
   // The checks above have already run at this point; just the locale part is skipped on machines
   // without such a locale.
   if (!comma.active()) {
      GTEST_SKIP() << "no locale with a ',' decimal point";
   }
   // A conversion that followed the locale would stop at the '.' and give 1.
   EXPECT_EQ(dxfDouble("1.75"), 1.75);
   // The coordinates are passed as text, so the locale cannot affect how they are written. The x
   // values differ, which keeps the LINE from being dropped as zero-length.
   auto reader = readDxf(drawing(DxfText().pair(0, "LINE").pair(8, "L").pair(10, "0.5").pair(11, "1.25")));
   ASSERT_NE(findLayer(*reader, "L"), nullptr);
   EXPECT_EQ(findLayer(*reader, "L")->lines[0].start.x, 0.5);
   EXPECT_EQ(findLayer(*reader, "L")->lines[0].end.x, 1.25);
}

// Records what the reader tells its communicator.
class RecordingCommunicator : public Communicator
{
public:
   // Message and value pairs in order of arrival.
   std::vector<std::pair<int, int>> messages;
   // Number of CURRENT_RECORD messages after which to cancel. The default of -1 only counts
   // further down and so never hits zero.
   int cancelAfterReports = -1;

   void postMessage(int message, int value) override
   {
      messages.emplace_back(message, value);
      // The message test comes first so that NUM_RECORDS does not use up the count. With a start
      // value of 2, the first report leaves 1 and the second reaches 0 and cancels.
      if (message == CURRENT_RECORD && --cancelAfterReports == 0) {
         cancel();
      }
   }
};

// Never reset between uses, so only differences between readings mean anything.
long long g_fakeTime = 0;
long long fakeClock()
{
   // Time advances per call, not with the real clock, so progress reports do not depend on how
   // fast the machine reads.
   g_fakeTime += 600;
   return g_fakeTime;
}

// Installs the fake clock for its lifetime and puts the former one back, even when a failed ASSERT
// leaves the test early.
struct FakeClockScope
{
   ProgressClock previous;
   FakeClockScope() : previous(setProgressClock(&fakeClock)) {}
   ~FakeClockScope() { setProgressClock(previous); }
};

// Line i runs from (i, 0) to (i, 1). None has zero length, so the reader must store all n of them.
std::string manyLines(int n)
{
   DxfText entities;
   for (int i = 0; i < n; i++) {
      entities.line("L", i, 0, i, 1);
   }
   return drawing(entities);
}

TEST(DxfReader, ReportsTheSizeThenBytesReadAndStopsWhenCancelled)
{
   FakeClockScope clock;
   const std::string text = manyLines(2000);
   {
      RecordingCommunicator comm;
      auto reader = readDxf(text, &comm);
      ASSERT_FALSE(comm.messages.empty());
      // The total comes first and is in bytes, the same unit as the reports that follow.
      EXPECT_EQ(comm.messages.front(), std::make_pair(int(Communicator::NUM_RECORDS), int(text.size())));
      int last = 0;
      size_t reports = 0;
      for (size_t i = 1; i < comm.messages.size(); i++) {
         EXPECT_EQ(comm.messages[i].first, Communicator::CURRENT_RECORD);
         // Strictly greater, so no position is reported twice, and the first report must already
         // be above zero.
         EXPECT_GT(comm.messages[i].second, last);
         last = comm.messages[i].second;
         reports++;
      }
      // A loose lower bound, as the exact number depends on how often the reader asks the clock.
      EXPECT_GT(reports, 10u);
      EXPECT_LE(last, int(text.size()));
      EXPECT_EQ(reader->bytesRead(), text.size());
      EXPECT_EQ(findLayer(*reader, "L")->lines.size(), 2000u);
   }
   {
      RecordingCommunicator comm;
      comm.cancelAfterReports = 2;
      // Built directly instead of through readDxf, because the reader must outlive the exception
      // to be asked how far it got. The communicator is declared first and so outlives the reader
      // that was given its address.
      DxfReader reader(&comm);
      std::istringstream in(text);
      EXPECT_THROW(reader.open(in), Communicator::CancelledException);
      // Proves that reading broke off midway and did not finish before throwing.
      EXPECT_LT(reader.bytesRead(), text.size());
   }
}

TEST(DxfReader, CopiesAreDeepAndIndependent)
{
   auto reader = readDxf(drawing(DxfText().polyline("P", 0, {{0, 0}, {1, 1}}), DxfText().block("B").line("0", 0, 0, 1, 0).endblk()));
   DxfReader copy(*reader);
   // The source is changed after the copy was made. Shared vertex storage would show 42 in the
   // copy instead of 0.
   findLayer(*reader, "P")->polylines[0].vertices[0].x = 42.0;
   reader->blocks()[0].lines.clear();
   EXPECT_EQ(findLayer(copy, "P")->polylines[0].vertices[0].x, 0.0);
   EXPECT_EQ(copy.blocks()[0].lines.size(), 1u);
   // The copy keeps reading into its own tables.
   EXPECT_EQ(&copy.getLayer("P"), findLayer(copy, "P"));
}

} // namespace
