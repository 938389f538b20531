/*
 * Feeds malformed or explosive DXF text to the reader and checks that it ends in a known failure
 * code or in the entities it had completed. A table of cases runs through one loop: a fresh reader
 * is given the case's entity limit, and open() either throws, giving a code, or leaves layers for
 * the case's own check to inspect. Further tests pin how the limit weighs entities, and that a
 * cancelled read stops in the middle of copying blocks. That last test swaps the global progress
 * clock and must put it back before it ends.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "dxf_test_support.h"
#include "foundation/progresstimer.h"

// Damaged and hostile drawings: each either reads to the result the reading
// rules give or fails with a pexception, quickly and with bounded memory.

namespace {

// Blocks L1 ... Ldepth, L1 holding one line and every further level
// inserting the level below `fanOut` times: fanOut^(depth-1) lines at the
// top if nothing stopped it.
std::string nestedBomb(int depth, int fanOut)
{
   DxfText blocks;
   blocks.block("L1").line("0", 0, 0, 1, 0).endblk();
   // A level inserts the one written just before it, so no block waits for a later one: with
   // fanOut 10, L2 holds 10 lines and L3 holds 100.
   for (int level = 2; level <= depth; level++) {
      blocks.block("L" + std::to_string(level));
      for (int k = 0; k < fanOut; k++) {
         blocks.insert("0", "L" + std::to_string(level - 1), k, level);
      }
      blocks.endblk();
   }
   // The single insert puts the top level's content on layer T, where the checks count it.
   return drawing(DxfText().insert("T", "L" + std::to_string(depth), 0, 0), blocks);
}

// Every byte of a literal, NULs among them.
template <size_t N>
std::string bytes(const char (&text)[N])
{
   // The length is passed because a std::string made from the bare pointer would end at the first
   // NUL; N - 1 leaves out the literal's own terminator.
   return std::string(text, N - 1);
}

struct HostileCase
{
   const char* name;
   std::string text;
   // The pexception code reading must fail with; 0 when it must succeed.
   int failure;
   uint64_t entityLimit;
   // Run only when reading succeeded; null for the cases that must fail.
   std::function<void(DxfReader&)> check;
};

TEST(DxfHostile, DamagedFilesFailOrReadToTheRuledResult)
{
   // Opens the section without closing it, so a case can break off wherever its text ends.
   const std::string entitiesHead = DxfText().section("ENTITIES").str();
   std::vector<HostileCase> cases = {
       {"a file ending inside an entity keeps what came before",
        entitiesHead + DxfText().line("L", 0, 0, 1, 1).pair(0, "LINE").pair(8, "L").pair(10, 5.0).str(), 0,
        DxfReader::defaultEntityLimit,
        [](DxfReader& r) {
           ASSERT_NE(findLayer(r, "L"), nullptr);
           // Nothing follows the second LINE to close it, so only the first is stored, and the x
           // of 5 stays out of the extent.
           EXPECT_EQ(findLayer(r, "L")->lines.size(), 1u);
           EXPECT_EQ(r.extent().max.x, 1.0);
        }},
       {"a file ending inside a polyline's vertex list",
        entitiesHead + DxfText().pair(0, "POLYLINE").pair(8, "P").pair(0, "VERTEX").pair(10, 1.0).str(), 0,
        DxfReader::defaultEntityLimit, [](DxfReader& r) { EXPECT_EQ(findLayer(r, "P")->polylines.size(), 0u); }},
       {"a group code without its value line ends the reading; the entity it would close is not stored",
        entitiesHead + DxfText().line("L", 0, 0, 1, 1).line("L", 0, 0, 2, 2).str() + "0\n", 0,
        DxfReader::defaultEntityLimit,
        [](DxfReader& r) {
           // The lone 0 has no value, so the second line, ending at (2, 2), is never closed and
           // the extent stops at 1.
           EXPECT_EQ(findLayer(r, "L")->lines.size(), 1u);
           EXPECT_EQ(r.extent().max.x, 1.0);
        }},
       {"group codes whose values are missing read the next code line as the value",
        entitiesHead + "0\nLINE\n8\nL\n10\n20\n11\n21\n0\nENDSEC\n0\nEOF\n", 0, DxfReader::defaultEntityLimit,
        [](DxfReader& r) {
           // 10 takes "20" and 11 takes "21": the line (20, 0)-(21, 0).
           ASSERT_EQ(findLayer(r, "L")->lines.size(), 1u);
           EXPECT_EQ(findLayer(r, "L")->lines[0].end.x, 21.0);
        }},
       {"declared counts of 10^9 vertices, control points and knots allocate nothing",
        drawing(DxfText()
                    .pair(0, "LWPOLYLINE").pair(8, "W").pair(90, "1000000000").pair(10, 0.0).pair(20, 0.0).pair(10, 1.0).pair(20, 1.0)
                    .pair(0, "SPLINE").pair(8, "S").pair(72, "1000000000").pair(73, "1000000000")
                    .pair(10, 0.0).pair(20, 0.0).pair(30, 0.0)),
        0, DxfReader::defaultEntityLimit,
        [](DxfReader& r) {
           // Only the vertices really present count; reserving room for the declared number would
           // ask for gigabytes.
           EXPECT_EQ(findLayer(r, "W")->polylines[0].vertices.size(), 2u);
           EXPECT_EQ(findLayer(r, "S")->splines[0].controlPoints.size(), 1u);
        }},
       {"a block inserting itself copies what it held and ends",
        drawing(DxfText().insert("T", "SELF", 0, 0), DxfText().block("SELF").circle("0", 0, 0, 1).insert("0", "SELF", 3, 0).endblk()),
        0, DxfReader::defaultEntityLimit,
        [](DxfReader& r) {
           // The insert sees the one circle drawn before it and adds one copy, 3 to the right. It
           // must not see its own copy, or it would never end.
           EXPECT_EQ(r.findBlock("SELF")->circles.size(), 2u);
           EXPECT_EQ(findLayer(r, "T")->circles.size(), 2u);
        }},
       {"blocks nested 30 deep with 10 inserts each stop at the entity limit",
        nestedBomb(30, 10), DXF_TOO_MANY_ENTITIES, 200000, nullptr},
       {"nested blocks within the limit expand fully", nestedBomb(4, 10), 0, 200000,
        [](DxfReader& r) { EXPECT_EQ(findLayer(r, "T")->lines.size(), 1000u); }},
       {"a nan coordinate", drawing(DxfText().pair(0, "LINE").pair(8, "L").pair(10, "nan").pair(11, 1.0)), DXF_NOT_FINITE,
        DxfReader::defaultEntityLimit, nullptr},
       {"an infinite radius", drawing(DxfText().pair(0, "CIRCLE").pair(8, "L").pair(40, "inf")), DXF_NOT_FINITE,
        DxfReader::defaultEntityLimit, nullptr},
       {"an out-of-range angle", drawing(DxfText().pair(0, "ARC").pair(8, "L").pair(40, 1.0).pair(50, "1e999")), DXF_NOT_FINITE,
        DxfReader::defaultEntityLimit, nullptr},
       {"a non-finite rotation", drawing(DxfText().pair(0, "INSERT").pair(8, "L").pair(50, "-infinity")), DXF_NOT_FINITE,
        DxfReader::defaultEntityLimit, nullptr},
       {"an insert whose transform overflows the coordinates",
        drawing(DxfText().insert("T", "B", 0, 0, 1e300, 1e300), DxfText().block("B").line("0", 0, 0, 1e300, 1e300).endblk()),
        DXF_NOT_FINITE, DxfReader::defaultEntityLimit, nullptr},
       {"huge finite arc angles are brought into one turn",
        drawing(DxfText().arc("A", 0, 0, 1, 1e300, -1e300)), 0, DxfReader::defaultEntityLimit,
        [](DxfReader& r) {
           // Angles this large have no remainder worth working out by hand, so the bounds are
           // checked and not the values.
           const DxfArc& arc = findLayer(r, "A")->arcs[0];
           EXPECT_GE(arc.startAngle, 0.0);
           EXPECT_LT(arc.startAngle, 360.0);
           EXPECT_LE(arc.endAngle - arc.startAngle, 360.0);
           EXPECT_LE(arc.segmentCount(36), 36);
        }},
       {"a 10 MB line", drawing(DxfText().pair(0, "TEXT").pair(1, std::string(10 << 20, 'x'))), DXF_LINE_TOO_LONG,
        DxfReader::defaultEntityLimit, nullptr},
       {"a 10 MB group-code line of digits", entitiesHead + std::string(10 << 20, '7') + "\nLINE\n", DXF_LINE_TOO_LONG,
        DxfReader::defaultEntityLimit, nullptr},
       {"bytes that are no text at all",
        bytes("0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n\x01\xff\x00\x7f\n10\n\xfe\n"), 4099,
        DxfReader::defaultEntityLimit, nullptr},
       {"a huge group code saturates and is skipped",
        entitiesHead + "99999999999999999999999\nX\n" + DxfText().line("L", 0, 0, 1, 1).endsec().eof().str(), 0,
        DxfReader::defaultEntityLimit, [](DxfReader& r) { EXPECT_EQ(findLayer(r, "L")->lines.size(), 1u); }},
   };
   for (auto& c : cases) {
      SCOPED_TRACE(c.name);
      // A new reader for each case, so no layers or limit carry over from the one before.
      DxfReader reader;
      reader.setEntityLimit(c.entityLimit);
      std::istringstream in(c.text);
      // Stays 0 when nothing is thrown, which is the value a case uses to say that reading must
      // succeed.
      int code = 0;
      try {
         reader.open(in);
      } catch (const pexception& e) {
         code = e.error_code();
      }
      EXPECT_EQ(code, c.failure);
      if (code == 0 && c.check) {
         c.check(reader);
      }
   }
}

TEST(DxfHostile, TheEntityLimitIsTenMillionByDefault)
{
   EXPECT_EQ(DxfReader().entityLimit(), 10000000u);
   // The limit counts what is held, so an insert that would pass it fails
   // before it copies anything.
   DxfReader reader;
   // The polyline weighs 4: itself and its three vertices. The block and its first copy make 8,
   // within 10; the second copy would make 12, which is the size the exception reports.
   reader.setEntityLimit(10);
   std::istringstream in(drawing(DxfText().insert("T", "B", 0, 0).insert("T", "B", 5, 0),
                                 DxfText().block("B").lwpolyline("0", 0, {{0, 0}, {1, 0}, {1, 1}}).endblk()));
   try {
      reader.open(in);
      ADD_FAILURE() << "no exception";
   } catch (const pexception& e) {
      EXPECT_EQ(e.error_code(), DXF_TOO_MANY_ENTITIES);
      EXPECT_EQ(e.size(), 12u);
   }
   // The first copy is still there after the throw, and the second has left nothing behind.
   EXPECT_EQ(findLayer(reader, "T")->polylines.size(), 1u);

   // A spline's knots are copied with it and weigh as much as its points.
   DxfText knotted;
   knotted.block("K").pair(0, "SPLINE").pair(8, "0");
   // 50 knots, one control point and the spline itself weigh 52. The block fits under 100, and its
   // one copy would bring the total to 104; without the knots the total would be 4 and nothing
   // would be thrown.
   for (int i = 0; i < 50; i++) {
      knotted.pair(40, double(i));
   }
   knotted.pair(10, 0.0).pair(20, 0.0).pair(30, 0.0).endblk();
   DxfReader splines;
   splines.setEntityLimit(100);
   std::istringstream knots(drawing(DxfText().insert("T", "K", 0, 0), knotted));
   try {
      splines.open(knots);
      ADD_FAILURE() << "no exception";
   } catch (const pexception& e) {
      EXPECT_EQ(e.error_code(), DXF_TOO_MANY_ENTITIES);
      EXPECT_EQ(e.size(), 104u);
   }
}

} // namespace

namespace {

// Drops the messages, since the test needs just the cancelling of the base class.
class SilentCommunicator : public Communicator
{
public:
   void postMessage(int, int) override {}
};

// A global, because the clock is handed over as a plain function and has nowhere else to keep its
// count.
long long g_clock = 0;
long long racingClock()
{
   // Time moves on by 1000 with each look at the clock, so the outcome does not depend on how fast
   // the machine is.
   g_clock += 1000;
   return g_clock;
}

TEST(DxfHostile, CancellationStopsABlockExpansionPartWay)
{
   // Six levels of ten bare inserts over a block of two lines: about a
   // hundred tokens make 2, 20, 200, 2,000 ... copies, so the first poll
   // falls inside the copying, which must poll as well.
   DxfText blocks;
   blocks.pair(0, "BLOCK").pair(2, "L1");
   blocks.pair(0, "LINE").pair(10, 0.0).pair(11, 1.0).pair(0, "LINE").pair(20, 1.0).pair(21, 2.0);
   blocks.pair(0, "ENDBLK");
   for (int level = 2; level <= 6; level++) {
      blocks.pair(0, "BLOCK").pair(2, "L" + std::to_string(level));
      for (int k = 0; k < 10; k++) {
         blocks.pair(0, "INSERT").pair(2, "L" + std::to_string(level - 1));
      }
      blocks.pair(0, "ENDBLK");
   }
   // There is no ENTITIES section: the copying under test is that of blocks into blocks.
   const std::string text = DxfText().section("BLOCKS").raw(blocks.str()).endsec().eof().str();

   // Kept to be restored below; later tests in the same program would otherwise run on the racing
   // clock.
   ProgressClock previous = setProgressClock(&racingClock);
   SilentCommunicator comm;
   // Cancelled before reading begins, so the first poll throws and the test measures how late that
   // poll comes.
   comm.cancel();
   DxfReader reader(&comm);
   std::istringstream in(text);
   EXPECT_THROW(reader.open(in), Communicator::CancelledException);
   // Reached even when the expectation fails, as EXPECT_THROW reports and goes on.
   setProgressClock(previous);
   // The blocks read so far can still be counted after the throw. Left alone, the six levels would
   // hold 2 + 20 + ... + 200,000 = 222,222 lines; fewer than 2,000 shows that the stop came before
   // L4 was full.
   size_t lines = 0;
   for (size_t i = 0; i < reader.blocks().size(); i++) {
      lines += reader.blocks()[i].lines.size();
   }
   EXPECT_LT(lines, 2000u) << "the expansion ran on past the poll";
}

} // namespace
