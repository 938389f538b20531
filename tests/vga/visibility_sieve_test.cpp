/*
 * Checks how sparkSieve2 turns wall lines into blocked ranges of slope and keeps the rest as gaps
 * still open to sight. The tests follow the sieve's order of work: slope() places a point within
 * an octant, addBlocks() collects widened ranges in m_blocks, and mergeBlocks() cuts them out of
 * m_gaps and empties m_blocks. They read and fill both lists directly, so they depend on how the
 * sieve stores them. isBlocked() is tested apart, on one sight line at a time against walls and a
 * maximum distance.
 */
#include "vga/sparksieve2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

using Zone = sparkSieve2::sparkZone2;

// Copies the gaps into plain pairs, which compare with == and print when a check fails.
std::vector<std::pair<double, double>> gapsOf(const sparkSieve2& sieve)
{
   std::vector<std::pair<double, double>> out;
   for (const Zone& z : sieve.m_gaps) {
      out.emplace_back(z.start, z.end);
   }
   return out;
}

// A list of lines in the shape the sieve reads.
struct Lines
{
   std::vector<Line> lines;
   size_t size() const { return lines.size(); }
   const Line& operator[](size_t i) const { return lines[i]; }
};

} // namespace

TEST(VisibilitySieve, SlopeIsZeroOnEachOctantsAxisAndOneOnItsDiagonal)
{
   // The centre's x and y differ and neither is zero, so a slope that mixed them up or left out
   // the subtraction would show. For octant 1, (14, 21) is 4 along and 1 across, giving 1/4.
   sparkSieve2 sieve(Point2f(10.0, 20.0));
   struct Case
   {
      int octant;
      Point2f axis, diagonal, between;
      double betweenSlope;
   };
   // between lies one cell off the axis, four cells along it.
   const Case cases[] = {
       {0, {6, 20}, {6, 24}, {6, 21}, 0.25},  {1, {14, 20}, {14, 24}, {14, 21}, 0.25},
       {2, {6, 20}, {6, 16}, {6, 19}, 0.25},  {3, {14, 20}, {14, 16}, {14, 19}, 0.25},
       {4, {10, 16}, {6, 16}, {9, 16}, 0.25}, {5, {10, 16}, {14, 16}, {11, 16}, 0.25},
       {6, {10, 24}, {6, 24}, {9, 24}, 0.25}, {7, {10, 24}, {14, 24}, {11, 24}, 0.25},
   };
   for (const auto& c : cases) {
      EXPECT_DOUBLE_EQ(sieve.slope(c.axis, c.octant), 0.0) << "octant " << c.octant;
      EXPECT_DOUBLE_EQ(sieve.slope(c.diagonal, c.octant), 1.0) << "octant " << c.octant;
      EXPECT_DOUBLE_EQ(sieve.slope(c.between, c.octant), c.betweenSlope) << "octant " << c.octant;
   }
   // Octants run from 0 to 7. A number on either side gives -1, which cannot be mistaken for a
   // slope between 0 and 1.
   EXPECT_EQ(sieve.slope(Point2f(1, 1), 8), -1.0);
   EXPECT_EQ(sieve.slope(Point2f(1, 1), -1), -1.0);
}

TEST(VisibilitySieve, MergingBlocksNarrowsSplitsAndClosesGaps)
{
   // In the sliver case the first block leaves the gap 0.5 to 1 and the second starts only 5e-11
   // above 0.5, so what remains is under this width and is dropped.
   const double w = 1e-10;
   struct Case
   {
      const char* what;
      std::vector<std::pair<double, double>> gapsBefore;
      std::vector<std::pair<double, double>> blocks; // already widened
      std::vector<std::pair<double, double>> gapsAfter;
   };
   const Case cases[] = {
       {"block inside splits the gap", {{0, 1}}, {{0.4, 0.6}}, {{0, 0.4}, {0.6, 1}}},
       {"block over the start narrows it", {{0, 1}}, {{-0.1, 0.3}}, {{0.3, 1}}},
       {"block over the end narrows it", {{0, 1}}, {{0.7, 1.2}}, {{0, 0.7}}},
       {"block over everything closes it", {{0, 1}}, {{-0.5, 1.5}}, {}},
       {"block across two gaps narrows both", {{0, 0.3}, {0.5, 1}}, {{0.2, 0.6}}, {{0, 0.2}, {0.6, 1}}},
       {"block between gaps changes nothing", {{0, 0.3}, {0.5, 1}}, {{0.35, 0.45}}, {{0, 0.3}, {0.5, 1}}},
       {"several blocks in any order", {{0, 1}}, {{0.8, 0.9}, {0.1, 0.2}, {0.45, 0.5}},
        {{0, 0.1}, {0.2, 0.45}, {0.5, 0.8}, {0.9, 1}}},
       {"a sliver no wider than 1e-10 closes", {{0, 1}}, {{-1, 0.5}, {0.5 + w / 2, 2}}, {}},
       {"a block covering several gaps removes them all", {{0, 0.2}, {0.3, 0.4}, {0.6, 1}}, {{0.1, 0.7}},
        {{0, 0.1}, {0.7, 1}}},
   };
   for (const auto& c : cases) {
      sparkSieve2 sieve(Point2f(0, 0));
      // A new sieve already holds one open gap, which would mix with those of the case.
      sieve.m_gaps.clear();
      for (auto& g : c.gapsBefore) {
         sieve.m_gaps.emplace_back(g.first, g.second);
      }
      for (auto& b : c.blocks) {
         sieve.m_blocks.emplace_back(b.first, b.second);
      }
      sieve.mergeBlocks();
      // The exact comparison holds only while new gap ends are taken over from the block bounds
      // without arithmetic.
      EXPECT_EQ(gapsOf(sieve), c.gapsAfter) << c.what;
      EXPECT_TRUE(sieve.m_blocks.empty()) << c.what;
   }
}

TEST(VisibilitySieve, LinesBlockOnlyAfterTheRowIsMerged)
{
   // Octant 1 looks east from (0, 0); a wall from (3, 1) to (3, 2) covers the
   // slopes 1/3 to 2/3.
   sparkSieve2 sieve(Point2f(0, 0));
   Lines wall{{Line(Point2f(3, 1), Point2f(3, 2))}};
   sieve.addBlocks(wall, 1);
   // The wall is only noted so far: whatever reads the gaps before mergeBlocks() still finds the
   // single open one.
   ASSERT_EQ(sieve.m_gaps.size(), 1u);
   ASSERT_EQ(sieve.m_blocks.size(), 1u);
   EXPECT_NEAR(sieve.m_blocks[0].start, 1.0 / 3.0 - 1e-10, 1e-15);
   EXPECT_NEAR(sieve.m_blocks[0].end, 2.0 / 3.0 + 1e-10, 1e-15);
   sieve.mergeBlocks();
   ASSERT_EQ(sieve.m_gaps.size(), 2u);
   EXPECT_NEAR(sieve.m_gaps[0].end, 1.0 / 3.0 - 1e-10, 1e-15);
   EXPECT_NEAR(sieve.m_gaps[1].start, 2.0 / 3.0 + 1e-10, 1e-15);
}

TEST(VisibilitySieve, LineEndAtTheCentreTakesTheOtherEndsSlope)
{
   // A wall along the east axis starting at the centre blocks the axis only;
   // no non-number reaches the gaps.
   sparkSieve2 sieve(Point2f(5, 5));
   Lines wall{{Line(Point2f(5, 5), Point2f(5.5, 5))}};
   // The near end alone would give 0/0. The far end's slope, 0/0.5 = 0, stands for both, so the
   // block is just the margin on either side of 0.
   sieve.addBlocks(wall, 1);
   ASSERT_EQ(sieve.m_blocks.size(), 1u);
   EXPECT_NEAR(sieve.m_blocks[0].start, -1e-10, 1e-15);
   EXPECT_NEAR(sieve.m_blocks[0].end, 1e-10, 1e-15);
   sieve.mergeBlocks();
   ASSERT_EQ(sieve.m_gaps.size(), 1u);
   EXPECT_NEAR(sieve.m_gaps[0].start, 1e-10, 1e-15);
   EXPECT_EQ(sieve.m_gaps[0].end, 1.0);

   // A line of no length at the centre blocks nothing.
   sparkSieve2 other(Point2f(5, 5));
   Lines dot{{Line(Point2f(5, 5), Point2f(5, 5))}};
   other.addBlocks(dot, 3);
   EXPECT_TRUE(other.m_blocks.empty());
}

TEST(VisibilitySieve, SightLineIsBlockedByCrossingLinesAndByDistance)
{
   struct Case
   {
      const char* what;
      // A negative value sets no limit.
      double maxdist;
      std::vector<Line> lines;
      Point2f target;
      bool blocked;
   };
   // The target (2, 2) is about 2.83 away though neither coordinate exceeds 2.5, so the limit must
   // apply to the straight distance.
   const Case cases[] = {
       {"open", -1, {}, {4, 0}, false},
       {"wall across", -1, {Line(Point2f(2, -1), Point2f(2, 1))}, {4, 0}, true},
       {"wall beside", -1, {Line(Point2f(2, 1), Point2f(2, 3))}, {4, 0}, false},
       {"collinear wall beyond the target", -1, {Line(Point2f(5, 0), Point2f(6, 0))}, {4, 0}, false},
       {"within the maximum distance", 2.5, {}, {2, 0}, false},
       {"beyond the maximum distance on an axis", 2.5, {}, {3, 0}, true},
       {"beyond the maximum distance on a diagonal", 2.5, {}, {2, 2}, true},
   };
   for (const auto& c : cases) {
      sparkSieve2 sieve(Point2f(0, 0), c.maxdist);
      Lines lines{c.lines};
      EXPECT_EQ(sieve.isBlocked(c.target, lines, 1e-10), c.blocked) << c.what;
   }
}
