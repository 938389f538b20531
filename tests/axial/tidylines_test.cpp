/*
 * Checks two ways of cleaning up lines: tidy takes very short lines and duplicates out of a keyed
 * map, while quickTidy joins collinear lines that overlap or touch in a plain vector and drops
 * negligible ones. Both are given the extent of the lines and change the container in place.
 * Tables of cases state what should be left, as surviving keys for tidy and as end points for
 * quickTidy.
 */
#include <gtest/gtest.h>

#include <vector>

#include "axial/tidylines.h"
#include "axial_test_helpers.h"

using namespace axialtest;

namespace {

// a is what leftEnd() should give and b what rightEnd() should; for a vertical line the lower end
// comes first.
struct Ends
{
   Point2f a, b;
};

// Keys are the positions in the input, so the keys left after a tidy tell which of two equal lines
// survived.
pqmap<int, Line> keyed(const std::vector<Line>& lines)
{
   pqmap<int, Line> out;
   for (size_t i = 0; i < lines.size(); i++) {
      out.insert_sorted(static_cast<int>(i), lines[i], 0);
   }
   return out;
}

std::vector<int> keysOf(const pqmap<int, Line>& lines)
{
   std::vector<int> out;
   for (size_t i = 0; i < lines.size(); i++) {
      out.push_back(lines.key(i));
   }
   return out;
}

// The tolerance the pass computes for two 100-unit lines and a short one of
// length p, summed in list order as the pass sums them.
double toleranceWith(double p)
{
   // With p near zero this gives 200 / 3 * 1e-5, about 6.67e-4. The order of the additions matters
   // because one case needs a length equal to the tolerance to the last bit.
   double total = 0.0;
   for (double length : {100.0, 100.0, p}) {
      total += length;
   }
   return total / 3.0 * 1e-5;
}

// The short length that is exactly `factor` times the tolerance it takes
// part in, found as the fixed point of that relation.
double shortLength(double factor)
{
   // The starting value hardly matters: a change in p moves the tolerance by only a third of 1e-5
   // of that change, so the steps settle after a few rounds.
   double p = 1e-3;
   for (int i = 0; i < 100; i++) {
      double next = factor * toleranceWith(p);
      if (next == p) {
         break;
      }
      p = next;
   }
   return p;
}

} // namespace

TEST(TidyLines, ShortAndDuplicateLinesGoAndTheLaterCopyStays)
{
   const double exact = shortLength(1.0);
   // Makes sure the search ended on a true fixed point; otherwise the case at exactly the
   // tolerance would test a length just beside it.
   ASSERT_EQ(exact, toleranceWith(exact));
   const double shorter = shortLength(0.9);
   struct Case
   {
      const char* what;
      std::vector<Line> lines;
      std::vector<int> kept;
   };
   const Line h0(Point2f(0, 0), Point2f(100, 0)), h1(Point2f(0, 50), Point2f(100, 50));
   // The line of exactly the tolerance starts at x = 0, so that subtracting its ends rounds
   // nothing. With three lines of about 100 the tolerance is about 1e-3: ends 1e-4 apart count as
   // equal, ends 1 apart do not.
   const Case cases[] = {
       {"0.9 of the tolerance is removed", {h0, h1, Line(Point2f(10, 20), Point2f(10 + shorter, 20))}, {0, 1}},
       {"exactly the tolerance stays", {h0, h1, Line(Point2f(0, 20), Point2f(exact, 20))}, {0, 1, 2}},
       {"identical lines leave the later", {h0, h1, h0}, {1, 2}},
       {"a reversed copy counts as a duplicate", {h1, Line(Point2f(100, 50), Point2f(0, 50)), h0}, {1, 2}},
       {"lines sharing one end both stay", {h0, Line(Point2f(0, 0), Point2f(100, 1)), h1}, {0, 1, 2}},
       {"a duplicate within the tolerance goes",
        {h0, Line(Point2f(1e-4, 0), Point2f(100, 1e-4)), h1}, {1, 2}},
       {"three copies leave the last", {h1, h1, h1}, {2}},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      pqmap<int, Line> lines = keyed(c.lines);
      TidyLines tidier;
      tidier.tidy(lines, extentOf(c.lines));
      EXPECT_EQ(keysOf(lines), c.kept);
   }

   pqmap<int, Line> none;
   TidyLines().tidy(none, Rect2f());
   EXPECT_EQ(none.size(), 0u);
   // All of length 0: nothing is short, only exact copies go.
   pqmap<int, Line> points = keyed({Line(Point2f(1, 1), Point2f(1, 1)), Line(Point2f(1, 1), Point2f(1, 1)),
                                    Line(Point2f(2, 1), Point2f(2, 1))});
   TidyLines().tidy(points, Rect2f(Point2f(1, 1), Point2f(2, 1)));
   EXPECT_EQ(keysOf(points), (std::vector<int>{1, 2}));
}

TEST(TidyLines, QuickTidyMergesCollinearOverlapsOnly)
{
   struct Case
   {
      const char* what;
      std::vector<Line> lines;
      std::vector<Ends> expected;
   };
   // In the chain, the first piece ends at 1 and the third starts at 1.5, so they can join only
   // through the second. The falling lines both lie on y = 4 - 3x.
   const Case cases[] = {
       {"overlapping horizontals", {Line(Point2f(0, 0), Point2f(2, 0)), Line(Point2f(1, 0), Point2f(3, 0))},
        {{Point2f(0, 0), Point2f(3, 0)}}},
       {"the earlier line reaching further", {Line(Point2f(1, 0), Point2f(3, 0)), Line(Point2f(0, 0), Point2f(2, 0))},
        {{Point2f(0, 0), Point2f(3, 0)}}},
       {"a later line inside the earlier", {Line(Point2f(0, 0), Point2f(3, 0)), Line(Point2f(1, 0), Point2f(2, 0))},
        {{Point2f(0, 0), Point2f(3, 0)}}},
       {"end to end", {Line(Point2f(0, 0), Point2f(1, 0)), Line(Point2f(1, 0), Point2f(2, 0))},
        {{Point2f(0, 0), Point2f(2, 0)}}},
       {"a chain of pieces", {Line(Point2f(0, 0), Point2f(1, 0)), Line(Point2f(0.5, 0), Point2f(2, 0)),
                              Line(Point2f(1.5, 0), Point2f(4, 0))},
        {{Point2f(0, 0), Point2f(4, 0)}}},
       {"a gap keeps them apart", {Line(Point2f(0, 0), Point2f(1, 0)), Line(Point2f(1.5, 0), Point2f(3, 0))},
        {{Point2f(0, 0), Point2f(1, 0)}, {Point2f(1.5, 0), Point2f(3, 0)}}},
       {"vertical and horizontal never merge", {Line(Point2f(0, 0), Point2f(2, 0)), Line(Point2f(1, -1), Point2f(1, 1))},
        {{Point2f(0, 0), Point2f(2, 0)}, {Point2f(1, -1), Point2f(1, 1)}}},
       {"parallel lines with other intercepts stay", {Line(Point2f(0, 0), Point2f(2, 0)), Line(Point2f(0, 1), Point2f(2, 1))},
        {{Point2f(0, 0), Point2f(2, 0)}, {Point2f(0, 1), Point2f(2, 1)}}},
       {"overlapping verticals", {Line(Point2f(0, 0), Point2f(0, 2)), Line(Point2f(0, 3), Point2f(0, 1))},
        {{Point2f(0, 0), Point2f(0, 3)}}},
       {"falling steep lines", {Line(Point2f(0, 4), Point2f(1, 1)), Line(Point2f(0.5, 2.5), Point2f(1.5, -0.5))},
        {{Point2f(0, 4), Point2f(1.5, -0.5)}}},
       {"a negligible line disappears",
        {Line(Point2f(0, 0), Point2f(100, 100)), Line(Point2f(5, 7), Point2f(5 + 1e-11, 7))},
        {{Point2f(0, 0), Point2f(100, 100)}}},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      prefvec<Line> lines;
      for (const Line& l : c.lines) {
         lines.push_back(l);
      }
      TidyLines tidier;
      tidier.quickTidy(lines, extentOf(c.lines));
      // Has to end the test on a wrong count, since the loop below uses positions in lines to
      // index expected.
      ASSERT_EQ(lines.size(), c.expected.size());
      for (size_t i = 0; i < lines.size(); i++) {
         EXPECT_EQ(lines[i].leftEnd(), c.expected[i].a) << i;
         EXPECT_EQ(lines[i].rightEnd(), c.expected[i].b) << i;
      }
   }
   prefvec<Line> empty;
   TidyLines().quickTidy(empty, Rect2f());
   EXPECT_EQ(empty.size(), 0u);
}
