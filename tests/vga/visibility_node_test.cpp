/*
 * Checks how the cells seen from a point are kept: sorted by direction into 32 bins, joined into
 * runs, walked back cell by cell, and written to and read from streams. Tests hand lists of cells
 * to a bin or a node and compare runs, counts and walk order with lists worked out apart from it.
 * Two stream forms are covered, a packed one with limits on steps and run lengths and an unpacked
 * one that holds what the packed one refuses, along with older layouts chosen by a version number.
 * Damaged records, put together by hand, must end in a pexception.
 */
#include "vga/visibilitynode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/binaryio.h"
#include "foundation/pexception.h"

namespace {

pvector<PixelRef> cellList(const std::vector<PixelRef>& cells)
{
   pvector<PixelRef> out;
   for (const auto& p : cells) {
      out.push_back(p);
   }
   return out;
}

// Uses the node's own cursor, so first() has to come before the loop. isTail() is asked before
// cursor(), which gives PixelRef() past the end.
std::vector<PixelRef> walkedCells(VisibilityNode& node)
{
   std::vector<PixelRef> out;
   for (node.first(); !node.isTail(); node.next()) {
      out.push_back(node.cursor());
   }
   return out;
}

std::string bytesOf(const std::vector<unsigned char>& b) { return std::string(b.begin(), b.end()); }

// A node with cells in a horizontal, a vertical and a diagonal bin, and an
// occlusion list.
void makeSampleNode(VisibilityNode& node)
{
   // make keeps the lists as given and does not check directions: (1, 1) is not on the rising
   // diagonal from (0, 4), yet it goes into bin 4. The cells are chosen for the runs they form,
   // with gaps at (6, 5) in bin 1 and at (3, 1) in bin 28.
   pvector<PixelRef> lists[32];
   float distances[32] = {};
   lists[1] = cellList({{3, 5}, {4, 5}, {5, 5}, {7, 5}, {4, 6}});
   distances[1] = 4.5f;
   lists[6] = cellList({{2, 8}, {2, 9}, {3, 9}});
   distances[6] = 7.25f;
   lists[4] = cellList({{1, 1}, {3, 3}, {2, 2}});
   distances[4] = 2.75f;
   lists[28] = cellList({{4, 0}, {2, 2}});
   distances[28] = 3.0f;
   // The mask 255 takes in all 32 bins. Second distances and occlusion cells are not among the
   // arguments of make, so they are set afterwards.
   node.make(PixelRef(0, 4), lists, distances, 255);
   node.m_bins[6].m_secondDistance = 1.5f;
   node.occlusionCells(9).push_back(PixelRef(6, 6));
   node.occlusionCells(9).push_back(PixelRef(7, 7));
}

} // namespace

// Bins go round from 0 at +x through 8 at +y, 16 at -x and 24 at -y, with the diagonals at 4, 12,
// 20 and 28 and three bins between each axis and the next diagonal. Length plays no part: (1, 1),
// (3, 3) and (10, 10) all give 4. Between +x and the diagonal, (10, 2), (10, 4) and (10, 8) fall
// into 1, 2 and 3.
TEST(VisibilityNode, CellsFallIntoTheirDirectionBin)
{
   struct Case
   {
      double dx, dy;
      int bin;
   };
   const Case cases[] = {
       {1, 0, 0},     {1, 1, 4},     {0, 1, 8},      {-1, 1, 12},   {-1, 0, 16},   {-1, -1, 20},
       {0, -1, 24},   {1, -1, 28},   {10, 2, 1},     {-10, -6, 19}, {10, 4, 2},    {10, 8, 3},
       {10, -2, 31},  {2, 10, 7},    {-2, 10, 9},    {-10, 2, 15},  {-2, -10, 23}, {2, -10, 25},
       {4, 10, 6},    {8, 10, 5},    {-8, 10, 11},   {10, -8, 29},  {-8, -10, 21}, {8, -10, 27},
       {-10, 8, 13},  {-10, -4, 18}, {10, 10, 4},    {3, 3, 4},
   };
   for (const auto& c : cases) {
      EXPECT_EQ(whichBin(c.dx, c.dy), c.bin) << c.dx << ", " << c.dy;
   }
}

// The codes are 1 for runs along x, 2 along y, 4 along the rising and 8 along the falling
// diagonal. Bins closer to the x axis than to the y axis keep the default of 1: 0 to 3, 13 to 19
// and 29 to 31.
TEST(VisibilityNode, BinsWalkInTheirRunDirection)
{
   for (int bin = 0; bin < 32; bin++) {
      uint8_t expected = 1;
      if (bin == 4 || bin == 20) {
         expected = 4;
      }
      else if (bin == 12 || bin == 28) {
         expected = 8;
      }
      else if ((bin >= 5 && bin <= 11) || (bin >= 21 && bin <= 27)) {
         expected = 2;
      }
      EXPECT_EQ(binDirection(bin), expected) << "bin " << bin;
   }
}

// The cells are passed latest first: a is where the step leads, b the turning point and c the cell
// before it. With (3, 3), (3, 0) and (0, 0) the path goes along x to (3, 0) and then along y to
// (3, 3), a quarter turn. When c is PixelRef() there is no earlier direction to compare, and the
// angle is 0.
TEST(VisibilityNode, TurnAngleMeasuresTheChangeOfDirection)
{
   const double pi = std::acos(-1.0);
   struct Case
   {
      PixelRef a, b, c;
      double angle;
   };
   const Case cases[] = {
       {{5, 5}, {3, 3}, PixelRef(), 0.0}, // no previous cell
       {{6, 0}, {3, 0}, {0, 0}, 0.0},     // straight on
       {{3, 3}, {3, 0}, {0, 0}, pi / 2},  // right angle
       {{0, 0}, {3, 0}, {0, 0}, pi},      // reversal
       {{4, 1}, {3, 0}, {0, 0}, pi / 4},
   };
   // The 1e-12 guard in the denominator leaves a straight line about 5e-7
   // short of an exact 0 or pi.
   for (const auto& c : cases) {
      EXPECT_NEAR(turnAngle(c.a, c.b, c.c), c.angle, 1e-6);
   }
   // Long collinear steps never fall outside acos's range.
   EXPECT_FALSE(std::isnan(turnAngle(PixelRef(30000, 30000), PixelRef(15000, 15000), PixelRef(1, 1))));
}

// A run along x or y ends at the first missing cell: (3, 5) to (5, 5) is one run and (7, 5)
// another, as (6, 5) is absent. A diagonal bin keeps one run from its smallest to its largest x,
// gaps included, while the count stays at the distinct cells given: (1, 1), (3, 3) and (5, 5) make
// a run across five places with a count of 3.
TEST(VisibilityNode, BinRunsFollowTheBinDirection)
{
   struct Case
   {
      const char* what;
      uint8_t dir;
      std::vector<PixelRef> cells;
      std::vector<PixelVec> runs;
      uint32_t cellCount;
   };
   const Case cases[] = {
       {"horizontal rows sorted by y then x", 1,
        {{3, 5}, {4, 5}, {5, 5}, {7, 5}, {4, 6}},
        {{{3, 5}, {5, 5}}, {{7, 5}, {7, 5}}, {{4, 6}, {4, 6}}}, 5},
       {"vertical columns sorted by x then y", 2,
        {{2, 9}, {3, 9}, {2, 8}, {2, 11}},
        {{{2, 8}, {2, 9}}, {{2, 11}, {2, 11}}, {{3, 9}, {3, 9}}}, 4},
       {"rising diagonal is one run however sparse", 4, {{1, 1}, {5, 5}, {3, 3}}, {{{1, 1}, {5, 5}}}, 3},
       {"falling diagonal starts at its smaller x", 8, {{4, 0}, {1, 3}}, {{{1, 3}, {4, 0}}}, 2},
       {"duplicates are recorded once", 1, {{1, 1}, {2, 1}, {1, 1}}, {{{1, 1}, {2, 1}}}, 2},
   };
   for (const auto& c : cases) {
      VisibilityBin bin;
      bin.make(cellList(c.cells), c.dir);
      EXPECT_EQ(bin.m_dir, c.dir) << c.what;
      EXPECT_EQ(bin.m_runs, c.runs) << c.what;
      EXPECT_EQ(bin.count(), c.cellCount) << c.what;
   }
   // An empty list leaves m_dir at 0 and not at the 2 passed in, so the direction of an empty bin
   // says nothing about its place in the node.
   VisibilityBin empty;
   empty.make(pvector<PixelRef>(), 2);
   EXPECT_EQ(empty.m_dir, 0);
   EXPECT_EQ(empty.count(), 0u);
   EXPECT_TRUE(empty.m_runs.empty());
}

TEST(VisibilityNode, LargeBinsGiveTheSameRunsWhateverTheOrderOfTheirCells)
{
   // Cells of rows 0..11, every third one missing, handed over in column
   // order forwards, in column order backwards, and shuffled.
   std::vector<PixelRef> cells;
   // Of 240 places 80 are left out, so 160 cells remain. The gaps shift by one from row to row, so
   // that no row or column has more than two cells together and both directions get many short
   // runs.
   for (short x = 0; x < 20; x++) {
      for (short y = 0; y < 12; y++) {
         if ((x + 2 * y) % 3 != 0) {
            cells.emplace_back(x, y);
         }
      }
   }
   for (uint8_t dir : {1, 2}) {
      // The runs worked out cell by cell from a set.
      std::vector<PixelVec> expected;
      const short majors = dir == 1 ? 12 : 20;
      const short minors = dir == 1 ? 20 : 12;
      for (short a = 0; a < majors; a++) {
         bool open = false;
         for (short b = 0; b <= minors; b++) {
            PixelRef p = dir == 1 ? PixelRef(b, a) : PixelRef(a, b);
            // There is no cell at b == minors, so the step beyond the edge closes a run that
            // reaches it.
            bool present = b < minors && std::find(cells.begin(), cells.end(), p) != cells.end();
            if (present && !open) {
               expected.push_back(PixelVec(p, p));
               open = true;
            }
            else if (present) {
               expected.back().end = p;
            }
            else {
               open = false;
            }
         }
      }
      // The cells were gathered column by column, which is already the sorted order for direction
      // 2 but not for 1; backwards they are sorted for neither.
      std::vector<PixelRef> backwards(cells.rbegin(), cells.rend());
      std::vector<PixelRef> shuffled = cells;
      for (size_t i = 0; i < shuffled.size(); i++) {
         // A swap keeps every cell exactly once whatever the second index is, and the fixed
         // multiplier gives the same order each time the test runs.
         std::swap(shuffled[i], shuffled[(i * 7919) % shuffled.size()]);
      }
      for (const auto& order : {cells, backwards, shuffled}) {
         VisibilityBin bin;
         bin.make(cellList(order), dir);
         EXPECT_EQ(bin.m_runs, expected) << "direction " << int(dir);
         EXPECT_EQ(bin.count(), cells.size());
      }
   }
}

TEST(VisibilityNode, NodeSeeingNothingIsAtItsTailAtOnce)
{
   VisibilityNode node;
   EXPECT_EQ(node.m_pixel, PixelRef());
   pvector<PixelRef> lists[32];
   float distances[32] = {};
   node.make(PixelRef(2, 3), lists, distances, 255);
   EXPECT_EQ(node.m_pixel, PixelRef(2, 3));
   // first() passes over empty bins in search of a cell; with all 32 empty it stops at index 32,
   // one past the last bin.
   node.first();
   EXPECT_EQ(node.m_curbin, 32);
   EXPECT_TRUE(node.isTail());
   EXPECT_EQ(node.count(), 0u);
   pvector<PixelRef> seen;
   node.contents(seen);
   EXPECT_EQ(seen.size(), 0u);
}

// A diagonal run is walked in full, so bin 28, given (4, 0) and (2, 2), also yields (3, 1). The
// cell (2, 2) comes up twice, in bins 4 and 28, which makes 14 cells walked.
TEST(VisibilityNode, IterationWalksEveryRunCellBinByBin)
{
   VisibilityNode node;
   makeSampleNode(node);
   const std::vector<PixelRef> expected = {
       // bin 1, horizontal
       {3, 5}, {4, 5}, {5, 5}, {7, 5}, {4, 6},
       // bin 4, one diagonal run from (1,1) to (3,3)
       {1, 1}, {2, 2}, {3, 3},
       // bin 6, vertical
       {2, 8}, {2, 9}, {3, 9},
       // bin 28, falling diagonal from (2,2) to (4,0)
       {2, 2}, {3, 1}, {4, 0}};
   EXPECT_EQ(walkedCells(node), expected);
   EXPECT_EQ(node.cursor(), PixelRef()) << "past the tail";
   VisibilityNode empty;
   empty.first();
   EXPECT_TRUE(empty.isTail());
   EXPECT_EQ(empty.cursor(), PixelRef());
   std::vector<PixelRef> stateless;
   node.forEachCell([&](const PixelRef& p) { stateless.push_back(p); });
   EXPECT_EQ(stateless, expected);
   // count adds up the cells given and not those walked: bin 28 counts 2 though its run covers 3,
   // so the sum is 13. contents below also has 13 entries, but for another reason: it includes (3,
   // 1) and lists (2, 2) once, sorted by x and then y.
   EXPECT_EQ(node.count(), 5u + 3u + 3u + 2u);
   EXPECT_FLOAT_EQ(node.m_bins[6].m_distance, 7.25f);

   pvector<PixelRef> seen;
   node.contents(seen);
   std::vector<PixelRef> sorted;
   for (size_t i = 0; i < seen.size(); i++) {
      sorted.push_back(seen[i]);
   }
   const std::vector<PixelRef> expectedSorted = {{1, 1}, {2, 2}, {2, 8}, {2, 9}, {3, 1}, {3, 3}, {3, 5},
                                                 {3, 9}, {4, 0}, {4, 5}, {4, 6}, {5, 5}, {7, 5}};
   EXPECT_EQ(sorted, expectedSorted);
}

// Mask bit 1 stands for bins 0 to 4. make empties the lists it uses and leaves the others alone,
// so list 8 still holds its cell while bin 8 stays empty. A caller that needs a used list again
// has to refill it.
TEST(VisibilityNode, MakeTouchesOnlyTheBinsOfTheOctantMaskAndEmptiesTheirLists)
{
   pvector<PixelRef> lists[32];
   float distances[32] = {};
   lists[0] = cellList({{5, 0}});
   lists[8] = cellList({{0, 5}});
   distances[0] = 5.0f;
   distances[8] = 5.0f;
   VisibilityNode node;
   node.make(PixelRef(0, 0), lists, distances, 0x02); // bins 0 to 4 only
   EXPECT_EQ(node.m_bins[0].count(), 1u);
   EXPECT_EQ(node.m_bins[8].count(), 0u);
   EXPECT_EQ(lists[0].size(), 0u);
   EXPECT_EQ(lists[8].size(), 1u);
}

// Numbers are stored low byte first. The first run is written as x, y and length, where the length
// is end less start, 5 - 3 = 2. A later run takes four bytes: its x, and a 16-bit number that
// joins the step in y from the run before with the length. (4, 6) follows row 5 and is one cell
// long, hence 1.
TEST(VisibilityNode, HorizontalBinEncodesToItsExactBytes)
{
   VisibilityBin bin;
   bin.make(cellList({{3, 5}, {4, 5}, {5, 5}, {7, 5}, {4, 6}}), 1);
   bin.m_distance = 2.0f;
   std::ostringstream out;
   bin.write(out);
   const std::vector<unsigned char> expected = {
       0x01,                   // direction
       0x05, 0x00,             // cell count
       0x00, 0x00, 0x00, 0x40, // distance 2.0
       0x00, 0x00, 0x00, 0x00, // second distance
       0x03, 0x00,             // run count
       0x03, 0x00, 0x05, 0x00, 0x02, 0x00, // first run: 3, 5, length 2
       0x07, 0x00, 0x00, 0x00, // (7, 5): same row, length 0
       0x04, 0x00, 0x01, 0x00, // (4, 6): one row up, length 0
   };
   EXPECT_EQ(out.str(), bytesOf(expected));

   std::istringstream in(out.str());
   VisibilityBin back;
   // 440 is the version of the layout that write produces, and 1 is the bin's index, against which
   // the stored direction is checked.
   back.read(in, 440, 1);
   EXPECT_EQ(back.m_runs, bin.m_runs);
   EXPECT_EQ(back.count(), 5u);
   EXPECT_FLOAT_EQ(back.m_distance, 2.0f);
}

TEST(VisibilityNode, NodeRoundTripsThroughTheCurrentForm)
{
   VisibilityNode node;
   makeSampleNode(node);
   std::ostringstream out;
   node.write(out);

   std::istringstream in(out.str());
   VisibilityNode back;
   back.read(in, 440);
   // The stream must be used up here, which shows that read took exactly the bytes that write put
   // out.
   EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
   for (int i = 0; i < 32; i++) {
      EXPECT_EQ(back.m_bins[i].m_dir, node.m_bins[i].m_dir) << i;
      EXPECT_EQ(back.m_bins[i].m_runs, node.m_bins[i].m_runs) << i;
      EXPECT_EQ(back.m_bins[i].count(), node.m_bins[i].count()) << i;
      EXPECT_EQ(back.m_bins[i].m_distance, node.m_bins[i].m_distance) << i;
      EXPECT_EQ(back.m_bins[i].m_secondDistance, node.m_bins[i].m_secondDistance) << i;
      ASSERT_EQ(back.occlusionCells(i).size(), node.occlusionCells(i).size()) << i;
   }
   EXPECT_EQ(back.occlusionCells(9)[1], PixelRef(7, 7));
   // The sample's runs reach x = 7 and y = 9, so a map of 10 by 10 holds them and one with 5
   // columns does not.
   EXPECT_TRUE(back.runsInside(10, 10));
   EXPECT_FALSE(back.runsInside(5, 10));
}

// Bins of many runs, around the size of the blocks in which runs are read,
// and nodes with and without occlusion lists written one after another: a
// node's bytes are its bins' bytes and its lists, and read back the same.
TEST(VisibilityNode, BinsOfManyRunsRoundTripWithTheirNodes)
{
   for (int runs : {1, 2, 255, 256, 257, 600}) {
      std::vector<PixelRef> cells;
      for (int y = 0; y < runs; y++) {
         // One run per row, of one to three cells.
         for (int x = 10; x < 11 + y % 3; x++) {
            cells.push_back(PixelRef(static_cast<short>(x), static_cast<short>(y)));
         }
      }
      for (bool occluded : {true, false}) {
         VisibilityNode node;
         pvector<PixelRef> lists[32];
         float distances[32] = {};
         lists[0] = cellList(cells);
         distances[0] = 9.5f;
         lists[6] = cellList({{2, 8}, {2, 9}});
         node.make(PixelRef(0, 0), lists, distances, 255);
         ASSERT_EQ(node.m_bins[0].runCount(), static_cast<uint32_t>(runs));
         if (occluded) {
            node.occlusionCells(3).push_back(PixelRef(4, 4));
         }
         std::ostringstream out;
         node.write(out);

         // The node's bytes are put together from its parts: the 32 bins in turn, then for each
         // bin a 32-bit count of occlusion cells with the cells behind it.
         std::ostringstream expected;
         for (const VisibilityBin& bin : node.m_bins) {
            bin.write(expected);
         }
         for (int i = 0; i < 32; i++) {
            binaryio::write<uint32_t>(expected, occluded && i == 3 ? 1 : 0);
            if (occluded && i == 3) {
               PixelRef(4, 4).write(expected);
            }
         }
         EXPECT_EQ(out.str(), expected.str()) << runs << " runs, occluded " << occluded;

         std::istringstream in(out.str());
         VisibilityNode back;
         back.read(in, 440);
         EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
         EXPECT_EQ(back.m_bins[0].m_runs, node.m_bins[0].m_runs) << runs;
         EXPECT_EQ(back.m_bins[0].count(), node.m_bins[0].count()) << runs;
         EXPECT_EQ(back.m_bins[6].m_runs, node.m_bins[6].m_runs) << runs;
         EXPECT_EQ(back.occlusionCells(3).size(), occluded ? 1u : 0u) << runs;
         // Cut inside the runs of the large bin: the read fails.
         std::istringstream cut(out.str().substr(0, 11 + 8 + 4 * static_cast<size_t>(runs - 1) - 1));
         VisibilityNode partial;
         EXPECT_THROW(partial.read(cut, 440), pexception) << runs;
      }
   }
}

// Below version 150 the run count follows the cell count and a run is stored as its two end
// points, with a distance between count and runs from 120 on. The later layouts put the distance
// first and pack the runs; a second distance comes behind the runs from 430 and before them from
// 440. A field that a layout lacks must read as 0, as both distances do for 110.
TEST(VisibilityNode, OlderBinLayoutsAreRead)
{
   // Each record holds bin 1 with the runs (3,5)-(5,5) and (7,5)-(7,5).
   auto plainRuns = [](std::ostringstream& o) {
      for (int v : {3, 5, 5, 5, 7, 5, 7, 5}) {
         binaryio::write<int16_t>(o, static_cast<int16_t>(v));
      }
   };
   // The same two runs in packed form: (3, 5) with length 2 ends at (5, 5), and x = 7 with a
   // joined step and length of 0 is a single cell in the same row.
   auto packedRuns = [](std::ostringstream& o) {
      binaryio::write<uint16_t>(o, 2);
      for (int v : {3, 5, 2}) {
         binaryio::write<int16_t>(o, static_cast<int16_t>(v));
      }
      binaryio::write<uint16_t>(o, 7);
      binaryio::write<uint16_t>(o, 0);
   };
   struct Case
   {
      int version;
      float distance, secondDistance;
   };
   const Case cases[] = {{110, 0.0f, 0.0f}, {140, 3.5f, 0.0f}, {200, 3.5f, 0.0f}, {435, 3.5f, 1.25f},
                         {440, 3.5f, 1.25f}};
   for (const auto& c : cases) {
      std::ostringstream o;
      binaryio::write<uint8_t>(o, 1);
      binaryio::write<uint16_t>(o, 4);
      if (c.version < 150) {
         binaryio::write<uint16_t>(o, 2);
         if (c.version >= 120) {
            binaryio::write<float>(o, 3.5f);
         }
         plainRuns(o);
      }
      else if (c.version < 440) {
         binaryio::write<float>(o, 3.5f);
         packedRuns(o);
         if (c.version >= 430) {
            binaryio::write<float>(o, 1.25f);
         }
      }
      else {
         binaryio::write<float>(o, 3.5f);
         binaryio::write<float>(o, 1.25f);
         packedRuns(o);
      }
      std::istringstream in(o.str());
      VisibilityBin bin;
      bin.read(in, c.version, 1);
      const std::vector<PixelVec> runs = {{{3, 5}, {5, 5}}, {{7, 5}, {7, 5}}};
      EXPECT_EQ(bin.m_runs, runs) << "version " << c.version;
      EXPECT_EQ(bin.count(), 4u) << "version " << c.version;
      EXPECT_EQ(bin.m_distance, c.distance) << "version " << c.version;
      EXPECT_EQ(bin.m_secondDistance, c.secondDistance) << "version " << c.version;
      EXPECT_EQ(in.peek(), std::char_traits<char>::eof()) << "version " << c.version;
   }

   // An empty bin of the packed layouts stops after its cell count.
   std::ostringstream o;
   binaryio::write<uint8_t>(o, 0);
   binaryio::write<uint16_t>(o, 0);
   // This byte marks where reading has to stop. The empty record is three bytes long, one for the
   // direction and two for the count, so the mark is the next byte to come.
   binaryio::write<uint8_t>(o, 0x7f);
   std::istringstream in(o.str());
   VisibilityBin bin;
   bin.read(in, 300, 3);
   EXPECT_EQ(in.get(), 0x7f);
   EXPECT_EQ(bin.m_distance, 0.0f);
}

TEST(VisibilityNode, DamagedRecordsFailTheRead)
{
   // Writes the fields of a version 440 bin up to the second distance; the run count and the runs
   // are left to the cases.
   auto header = [](std::ostringstream& o, int dir, int cells) {
      binaryio::write<uint8_t>(o, static_cast<uint8_t>(dir));
      binaryio::write<uint16_t>(o, static_cast<uint16_t>(cells));
      binaryio::write<float>(o, 1.0f);
      binaryio::write<float>(o, 0.0f);
   };
   struct Case
   {
      const char* what;
      int bin;
      std::string bytes;
   };
   std::vector<Case> cases;
   {
      std::ostringstream o;
      header(o, 2, 3); // bin 1 runs horizontally
      cases.push_back({"direction of another bin", 1, o.str()});
   }
   {
      std::ostringstream o;
      header(o, 1, 3);
      binaryio::write<uint16_t>(o, 60000); // far more runs than bytes
      for (int v : {3, 5, 2}) {
         binaryio::write<int16_t>(o, static_cast<int16_t>(v));
      }
      cases.push_back({"run count beyond the stream", 1, o.str()});
   }
   {
      std::ostringstream o;
      header(o, 1, 3);
      binaryio::write<uint16_t>(o, 1);
      for (int v : {3, 5, -2}) {
         binaryio::write<int16_t>(o, static_cast<int16_t>(v));
      }
      cases.push_back({"negative run length", 1, o.str()});
   }
   {
      std::ostringstream o;
      header(o, 1, 3);
      binaryio::write<uint16_t>(o, 1);
      // The end would lie at x = 32760 + 100 = 32860, above the 32767 that a 16-bit coordinate can
      // hold.
      for (int v : {32760, 5, 100}) {
         binaryio::write<int16_t>(o, static_cast<int16_t>(v));
      }
      cases.push_back({"run past the 16-bit range", 1, o.str()});
   }
   {
      std::ostringstream o;
      header(o, 1, 3);
      binaryio::write<uint16_t>(o, 0);
      cases.push_back({"cells without runs", 1, o.str()});
   }
   {
      std::ostringstream o;
      header(o, 1, 3);
      binaryio::write<uint16_t>(o, 1);
      binaryio::write<int16_t>(o, 3);
      cases.push_back({"truncated run", 1, o.str()});
   }
   {
      std::ostringstream o;
      // This record has the layout below version 120, without a distance and with both ends of the
      // run: (1, 1) to (3, 4) goes 2 along x but 3 along y.
      binaryio::write<uint8_t>(o, 4);
      binaryio::write<uint16_t>(o, 2);
      binaryio::write<uint16_t>(o, 1);
      for (int v : {1, 1, 3, 4}) { // not a diagonal
         binaryio::write<int16_t>(o, static_cast<int16_t>(v));
      }
      cases.push_back({"old diagonal run off the diagonal", 4, o.str()});
   }
   for (const auto& c : cases) {
      std::istringstream in(c.bytes);
      VisibilityBin bin;
      // The version depends on the text of the case, so the string here and the one in the list
      // have to be changed together.
      int version = std::strcmp(c.what, "old diagonal run off the diagonal") == 0 ? 100 : 440;
      try {
         bin.read(in, version, c.bin);
         ADD_FAILURE() << c.what << ": read succeeded";
      }
      catch (const pexception& e) {
         EXPECT_EQ(e.error_code(), pexception::STREAM_READ) << c.what;
      }
   }

   // An occlusion list whose count exceeds the stream.
   std::ostringstream o;
   for (int i = 0; i < 32; i++) {
      header(o, 0, 0);
   }
   // After 32 empty bins a list of over a billion cells is announced with nothing behind it. The
   // read has to end with STREAM_READ and not with a failed attempt to make room for them.
   binaryio::write<uint32_t>(o, 0x40000000u);
   std::istringstream in(o.str());
   VisibilityNode node;
   try {
      node.read(in, 440);
      ADD_FAILURE() << "occlusion count beyond the stream was read";
   }
   catch (const pexception& e) {
      EXPECT_EQ(e.error_code(), pexception::STREAM_READ);
   }
}

// In the packed form a step between runs can be 15 rows or columns but not 16, and a run after the
// first cannot have 4097 cells. fitsPackedForm tells this beforehand, and write throws
// COUNT_TOO_LARGE before a byte goes out, so a refused node leaves the stream untouched.
TEST(VisibilityNode, BinsBeyondThePackedLimitsAreRefusedBeforeWriting)
{
   struct Case
   {
      const char* what;
      uint8_t dir;
      std::vector<PixelRef> cells;
      bool fits;
   };
   std::vector<PixelRef> longRun;
   // x goes from 0 to 4096 inclusive, which is 4097 cells; dropping the last leaves the 4096 of
   // the first-run case. The single cell (0, 0) put in front later makes the long row a further
   // run.
   for (short x = 0; x <= 4096; x++) {
      longRun.push_back(PixelRef(x, 3));
   }
   std::vector<PixelRef> longFirstRun(longRun.begin(), longRun.end() - 1);
   std::vector<PixelRef> longSecondRun = {{0, 0}};
   longSecondRun.insert(longSecondRun.end(), longRun.begin(), longRun.end());
   const Case cases[] = {
       {"rows 15 apart", 1, {{0, 0}, {0, 15}}, true},
       {"rows 16 apart", 1, {{0, 0}, {0, 16}}, false},
       {"columns 16 apart", 2, {{0, 0}, {16, 0}}, false},
       {"first run of 4096 cells", 1, longFirstRun, true},
       {"further run of 4097 cells", 1, longSecondRun, false},
   };
   for (const auto& c : cases) {
      VisibilityNode node;
      pvector<PixelRef> lists[32];
      float distances[32] = {};
      int bin = c.dir == 1 ? 0 : 8;
      lists[bin] = cellList(c.cells);
      node.make(PixelRef(0, 0), lists, distances, 255);
      EXPECT_EQ(node.fitsPackedForm(), c.fits) << c.what;
      std::ostringstream out;
      if (c.fits) {
         node.write(out);
         std::istringstream in(out.str());
         VisibilityNode back;
         back.read(in, 440);
         EXPECT_EQ(back.m_bins[bin].m_runs, node.m_bins[bin].m_runs) << c.what;
      }
      else {
         try {
            node.write(out);
            ADD_FAILURE() << c.what << ": written";
         }
         catch (const pexception& e) {
            EXPECT_EQ(e.error_code(), pexception::COUNT_TOO_LARGE) << c.what;
         }
         EXPECT_TRUE(out.str().empty()) << c.what;
      }
   }
}

// cellAt counts along the walk, gaps of a diagonal run included: in bin 28 index 1 is (3, 1), a
// cell that was not in the list. An index past the end gives the end of the last run, and an empty
// bin gives PixelRef().
TEST(VisibilityNode, CellAtPicksTheCellTheBinWalkReaches)
{
   VisibilityNode node;
   makeSampleNode(node);
   for (int b = 0; b < 32; b++) {
      VisibilityBin& bin = node.m_bins[b];
      size_t k = 0;
      for (bin.first(); !bin.isTail(); bin.next(), k++) {
         EXPECT_EQ(bin.cellAt(k), bin.cursor()) << "bin " << b << " cell " << k;
      }
      if (k > 0) {
         EXPECT_EQ(bin.cellAt(k + 5), bin.m_runs.back().end) << "bin " << b;
      }
      else {
         EXPECT_EQ(bin.cellAt(0), PixelRef()) << "bin " << b;
      }
   }
}

// What the packed form cannot hold, the unpacked form carries as it is:
// steps of 16 rows or columns, long further runs, more than 65535 cells
// and runs in one bin, with the distances and occlusion lists.
TEST(VisibilityNode, BinsBeyondThePackedLimitsSurviveTheUnpackedForm)
{
   struct Case
   {
      const char* what;
      int bin;
      std::vector<PixelRef> cells;
   };
   std::vector<PixelRef> longSecondRun = {{0, 0}};
   for (short x = 0; x <= 4096; x++) {
      longSecondRun.push_back(PixelRef(x, 3));
   }
   // 256 rows of 256 single cells: 65536 cells in as many runs.
   std::vector<PixelRef> manyRuns;
   // Doubling x leaves a gap after each cell, so no two of them join. Cells and runs both come to
   // 256 * 256 = 65536, one more than a 16-bit count can hold.
   for (short y = 0; y < 256; y++) {
      for (short x = 0; x < 256; x++) {
         manyRuns.push_back(PixelRef(static_cast<short>(2 * x), y));
      }
   }
   const Case cases[] = {
       {"rows 16 apart", 0, {{0, 0}, {0, 16}}},
       {"columns 40 apart", 8, {{0, 0}, {40, 0}, {40, 7}}},
       {"further run of 4097 cells", 0, longSecondRun},
       {"65536 cells in 65536 runs", 1, manyRuns},
       {"a diagonal bin with a gap", 4, {{1, 1}, {30, 30}}},
       {"fits the packed form as well", 2, {{3, 5}, {4, 5}, {5, 5}}},
   };
   for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      VisibilityNode node;
      pvector<PixelRef> lists[32];
      float distances[32] = {};
      distances[c.bin] = 12.5f;
      lists[c.bin] = cellList(c.cells);
      node.make(PixelRef(0, 0), lists, distances, 255);
      node.m_bins[c.bin].m_secondDistance = 3.25f;
      node.occlusionCells(c.bin).push_back(PixelRef(9, 9));
      std::ostringstream out;
      node.writeUnpacked(out);
      std::istringstream in(out.str());
      VisibilityNode back;
      back.readUnpacked(in);
      EXPECT_EQ(in.peek(), EOF);
      for (int b = 0; b < 32; b++) {
         const VisibilityBin& u = node.m_bins[b];
         const VisibilityBin& v = back.m_bins[b];
         EXPECT_EQ(v.m_dir, u.m_dir) << b;
         EXPECT_EQ(v.m_cellCount, u.m_cellCount) << b;
         EXPECT_EQ(v.m_distance, u.m_distance) << b;
         EXPECT_EQ(v.m_secondDistance, u.m_secondDistance) << b;
         EXPECT_TRUE(v.m_runs == u.m_runs) << b;
      }
      // The count is that of the cells given, so the diagonal bin comes back with 2 although its
      // run crosses 30 places.
      EXPECT_EQ(back.count(), c.cells.size());
      ASSERT_EQ(back.occlusionCells(c.bin).size(), 1u);
      EXPECT_EQ(back.occlusionCells(c.bin)[0], PixelRef(9, 9));
   }
}

// The unpacked form is read as warily as the packed one: a count that the
// runs do not hold, a direction of another bin, a run the wrong way or a
// run count beyond the stream fail with pexception 2.
TEST(VisibilityNode, UnpackedBinsAreCheckedAsTheyAreRead)
{
   // Lays out an unpacked record by hand: direction at byte 0, cell count at 1, eight bytes of
   // distances from 5 left at zero, run count at 13, and from 17 on x and y of both ends of each
   // run. The argument types set the width of each number, so they have to match these offsets.
   auto bin = [](uint8_t dir, uint32_t cells, uint32_t runs, std::vector<int16_t> ends) {
      std::string bytes(17 + 2 * ends.size(), '\0');
      unsigned char* p = reinterpret_cast<unsigned char*>(&bytes[0]);
      binaryio::encode(p, dir);
      binaryio::encode(p + 1, cells);
      binaryio::encode(p + 13, runs);
      for (size_t i = 0; i < ends.size(); i++) {
         binaryio::encode(p + 17 + 2 * i, ends[i]);
      }
      return bytes;
   };
   struct Case
   {
      const char* what;
      std::string bytes;
      bool good;
      int index = 0;
   };
   // A diagonal run may cross more places than there are cells recorded, as the second case has it
   // with four against three, so the count may fall short of the places there. A count above what
   // the runs can hold fails, as 60000 does against three.
   const Case cases[] = {
       {"a run of three cells", bin(1, 3, 1, {0, 0, 2, 0}), true},
       {"a diagonal run of four cells, three recorded", bin(4, 3, 1, {0, 0, 3, 3}), true, 4},
       {"a count the runs do not hold", bin(1, 60000, 1, {0, 0, 2, 0}), false},
       {"a count without runs", bin(1, 3, 0, {}), false},
       {"the direction of another bin", bin(2, 3, 1, {0, 0, 0, 2}), false},
       {"a run that goes back", bin(1, 3, 1, {2, 0, 0, 0}), false},
       {"two runs in a diagonal bin", bin(4, 2, 2, {0, 0, 0, 0, 1, 1, 1, 1}), false, 4},
       {"runs beyond the stream", bin(1, 3, 0x7fffffff, {0, 0, 2, 0}), false},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      std::istringstream in(c.bytes);
      VisibilityBin read;
      if (c.good) {
         read.readUnpacked(in, c.index);
         EXPECT_EQ(read.count(), 3u);
         continue;
      }
      try {
         read.readUnpacked(in, c.index);
         ADD_FAILURE() << "read";
      } catch (const pexception& e) {
         EXPECT_EQ(e.error_code(), pexception::STREAM_READ);
      }
   }
}
