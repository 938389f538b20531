/*
 * Checks how an axial map is turned into a segment map, and how segments given directly as lines
 * are linked where their ends meet. Lines go in through the test helpers, the code under test cuts
 * them at their crossings and drops short end pieces, and the results are read back as attribute
 * values and as forward and back links. Links are first copied into a plain struct, so a whole
 * list is compared at once, order included. Link weights are turns counted in right angles: 0
 * straight on, 1 a quarter turn, 2 a full reversal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "axial_test_helpers.h"

using namespace axialtest;
using shapetest::checkInvariants;

namespace {

// Plain copy of one link entry. dir is 1 when the shared point is the target's start and -1 when
// it is the target's end. Equality compares weight exactly, which works for whole numbers of right
// angles.
struct Link
{
   int target;
   int dir;
   float weight;
   friend bool operator==(const Link& a, const Link& b)
   {
      return a.target == b.target && a.dir == b.dir && a.weight == b.weight;
   }
};

std::ostream& operator<<(std::ostream& os, const Link& l)
{
   return os << "{" << l.target << "," << l.dir << "," << l.weight << "}";
}

std::vector<Link> linksOf(const SegmentLinks& links)
{
   std::vector<Link> out;
   for (size_t i = 0; i < links.size(); i++) {
      out.push_back({links[i].key.ref, links[i].key.dir, links[i].value});
   }
   return out;
}

std::vector<Link> forward(const ShapeGraph& g, int i) { return linksOf(g.connectors[static_cast<size_t>(i)].forwardLinks); }
std::vector<Link> back(const ShapeGraph& g, int i) { return linksOf(g.connectors[static_cast<size_t>(i)].backLinks); }

// Both lines are 10 long and cross at (5, 5), the middle of each, so cutting them gives four
// pieces of length 5.
const Line horizontal(Point2f(0, 5), Point2f(10, 5));
const Line vertical(Point2f(5, 0), Point2f(5, 10));

} // namespace

TEST(SegmentMaking, ACrossSplitsIntoFourLinkedPieces)
{
   ShapeGraph axial("axial", MAP_AXIAL);
   fillLineMap(axial, {horizontal, vertical});
   ShapeGraph seg("segments", MAP_SEGMENT);
   segmentMapOf(axial, seg, 0.0);
   ASSERT_EQ(seg.getShapeCount(), 4);
   // Pieces come out grouped by source line and in order along it: 0 and 1 from the horizontal, 2
   // and 3 from the vertical.
   const Line expected[] = {Line(Point2f(0, 5), Point2f(5, 5)), Line(Point2f(5, 5), Point2f(10, 5)),
                            Line(Point2f(5, 0), Point2f(5, 5)), Line(Point2f(5, 5), Point2f(5, 10))};
   for (int i = 0; i < 4; i++) {
      SCOPED_TRACE(i);
      EXPECT_EQ(seg.shapeAt(i).region.start(), expected[i].start());
      EXPECT_EQ(seg.shapeAt(i).region.end(), expected[i].end());
      EXPECT_EQ(value(seg, i, "Connectivity"), 3.0f);
      EXPECT_EQ(value(seg, i, "Axial Line Ref"), i < 2 ? 0.0f : 1.0f);
      EXPECT_EQ(value(seg, i, "Segment Length"), 5.0f);
      // Sum of the link weights: 0 for the straight continuation plus 1 for each of the two pieces
      // at a right angle.
      EXPECT_EQ(value(seg, i, "Angular Connectivity"), 2.0f);
      EXPECT_EQ(seg.connectors[static_cast<size_t>(i)].sourceLine, i < 2 ? 0 : 1);
      EXPECT_EQ(seg.connectors[static_cast<size_t>(i)].connections.size(), 0u);
   }
   // The pieces of one line continue each other straight on; the pieces of
   // the other line are a right angle away.
   EXPECT_EQ(forward(seg, 0), (std::vector<Link>{{1, 1, 0.0f}, {2, -1, 1.0f}, {3, 1, 1.0f}}));
   EXPECT_EQ(back(seg, 0), (std::vector<Link>{}));
   EXPECT_EQ(back(seg, 1), (std::vector<Link>{{0, -1, 0.0f}, {2, -1, 1.0f}, {3, 1, 1.0f}}));
   EXPECT_EQ(forward(seg, 2), (std::vector<Link>{{0, -1, 1.0f}, {1, 1, 1.0f}, {3, 1, 0.0f}}));
   EXPECT_EQ(back(seg, 3), (std::vector<Link>{{0, -1, 1.0f}, {1, 1, 1.0f}, {2, -1, 0.0f}}));
   EXPECT_EQ(seg.getDisplayedAttribute(), seg.attributes.getColumnIndex("Connectivity"));
   EXPECT_TRUE(seg.attributes.getColumn(seg.attributes.getColumnIndex("Connectivity")).locked);
   EXPECT_FALSE(seg.attributes.getColumn(seg.attributes.getColumnIndex("Angular Connectivity")).locked);
}

TEST(SegmentMaking, StubsAndGroupsFollowTheFraction)
{
   struct Case
   {
      const char* what;
      std::vector<Line> lines;
      double fraction;
      std::vector<int> segmentsPerLine;
   };
   const Line v2(Point2f(2, 0), Point2f(2, 10)), v8(Point2f(8, 0), Point2f(8, 10));
   // The fraction is measured against the source line's length and applies to end pieces. With v2
   // at x = 2 the horizontal's left piece is 2 / 10 = 0.2, below 0.25, so it goes, while 5 / 10
   // against 0.5 stays. At fraction 1 the lines v2 and v8 lose both halves, and the horizontal
   // keeps its middle from x = 2 to x = 8.
   const Case cases[] = {
       {"an L: the zero-length end pieces are stubs",
        {Line(Point2f(0, 0), Point2f(10, 0)), Line(Point2f(10, 0), Point2f(10, 10))}, 0.0, {1, 1}},
       {"fraction 1 keeps only pieces between crossings",
        {horizontal, v2, v8}, 1.0, {1, 0, 0}},
       {"an end piece as long as the fraction stays", {horizontal, vertical}, 0.5, {2, 2}},
       {"an end piece shorter than the fraction goes", {horizontal, v2}, 0.25, {1, 2}},
       {"a line crossing nothing disappears",
        {horizontal, vertical, Line(Point2f(20, 20), Point2f(30, 30))}, 0.0, {2, 2, 0}},
       {"three lines through one point break each once",
        {horizontal, vertical, Line(Point2f(0, 0), Point2f(10, 10))}, 0.0, {2, 2, 2}},
       {"a steep falling line runs from its smaller-x end",
        {horizontal, Line(Point2f(4, 10), Point2f(6, 0))}, 0.0, {2, 2}},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      ShapeGraph axial("axial", MAP_AXIAL);
      fillLineMap(axial, c.lines);
      ShapeGraph seg("segments", MAP_SEGMENT);
      segmentMapOf(axial, seg, c.fraction);
      // Counted by source line, so a line that yields no segments shows as 0, which a plain total
      // would hide.
      std::vector<int> perLine(c.lines.size(), 0);
      for (int i = 0; i < seg.getShapeCount(); i++) {
         perLine[static_cast<size_t>(value(seg, i, "Axial Line Ref"))]++;
         // Every piece runs from the smaller-x end of its line.
         const Line& piece = seg.shapeAt(i).region;
         EXPECT_LE(piece.start().x, piece.end().x);
      }
      EXPECT_EQ(perLine, c.segmentsPerLine);
      checkInvariants(seg, c.what);
   }
}

TEST(SegmentMaking, LinksAtAnLAndAtAThreeWayCrossing)
{
   ShapeGraph axial("axial", MAP_AXIAL);
   fillLineMap(axial, {Line(Point2f(0, 0), Point2f(10, 0)), Line(Point2f(10, 0), Point2f(10, 10))});
   ShapeGraph seg("segments", MAP_SEGMENT);
   segmentMapOf(axial, seg, 0.0);
   ASSERT_EQ(seg.getShapeCount(), 2);
   EXPECT_EQ(forward(seg, 0), (std::vector<Link>{{1, 1, 1.0f}}));
   EXPECT_EQ(back(seg, 1), (std::vector<Link>{{0, -1, 1.0f}}));

   ShapeGraph three("axial", MAP_AXIAL);
   fillLineMap(three, {horizontal, vertical, Line(Point2f(0, 0), Point2f(10, 10))});
   ShapeGraph seg3("segments", MAP_SEGMENT);
   segmentMapOf(three, seg3, 0.0);
   ASSERT_EQ(seg3.getShapeCount(), 6);
   for (int i = 0; i < 6; i++) {
      EXPECT_EQ(value(seg3, i, "Connectivity"), 5.0f) << i;
   }
   // The diagonal's lower piece meets the horizontal's left piece at 45
   // degrees of turn either way round.
   std::vector<Link> f4 = forward(seg3, 4);
   ASSERT_EQ(f4.size(), 5u);
   EXPECT_EQ(f4[0].target, 0);
   // Moving up the diagonal to (5, 5), the turn onto the horizontal's left piece is 135 degrees,
   // and 135 / 90 = 1.5; onto its right piece it is 45 degrees, or 0.5.
   EXPECT_FLOAT_EQ(f4[0].weight, 1.5f);
   EXPECT_FLOAT_EQ(f4[1].weight, 0.5f);
}

TEST(SegmentMaking, AnUnlinkedCrossingDoesNotSplit)
{
   ShapeGraph axial("axial", MAP_AXIAL);
   fillLineMap(axial, {horizontal, vertical, Line(Point2f(8, 0), Point2f(8, 10))});
   ASSERT_TRUE(axial.disconnect(0, 1, false));
   ShapeGraph seg("segments", MAP_SEGMENT);
   segmentMapOf(axial, seg, 0.0);
   // Only the crossing at x = 8 remains.
   ASSERT_EQ(seg.getShapeCount(), 4);
   EXPECT_EQ(seg.shapeAt(0).region.end(), Point2f(8, 5));
}

TEST(SegmentMaking, CopiedAxialColumnsTakeThePrefixAndAFreeName)
{
   ShapeGraph axial("axial", MAP_AXIAL);
   fillLineMap(axial, {horizontal, vertical});
   // The segment map uses this same name for its own column. The prefix turns the copy into "Axial
   // Axial Line Ref", so the user's 7 and 9 and the map's own 0 and 1 both survive.
   int user = axial.attributes.insertColumn("Axial Line Ref");
   axial.attributes.setValue(0, user, 7.0f);
   axial.attributes.setValue(1, user, 9.0f);
   ShapeGraph seg("segments", MAP_SEGMENT);
   segmentMapOf(axial, seg, 0.0, true);
   for (int i = 0; i < 4; i++) {
      EXPECT_EQ(value(seg, i, "Axial Connectivity"), 1.0f);
      EXPECT_EQ(value(seg, i, "Axial Line Length"), 10.0f);
      EXPECT_EQ(value(seg, i, "Axial Axial Line Ref"), i < 2 ? 7.0f : 9.0f);
      EXPECT_EQ(value(seg, i, "Axial Line Ref"), i < 2 ? 0.0f : 1.0f);
   }
   // The copy is open to editing, although Connectivity is a locked column in the axial map.
   EXPECT_FALSE(seg.attributes.getColumn(seg.attributes.getColumnIndex("Axial Connectivity")).locked);

   // A second copy finds the names taken and counts up.
   seg.copyAxialAttributes(axial);
   EXPECT_EQ(value(seg, 3, "Axial Connectivity 1"), 1.0f);
   EXPECT_EQ(value(seg, 3, "Axial Axial Line Ref 1"), 9.0f);

   ShapeGraph plain("segments", MAP_SEGMENT);
   fillLineMap(plain, {horizontal}, false);
   try {
      plain.copyAxialAttributes(axial);
      ADD_FAILURE() << "copied without axial references";
   } catch (const MetaGraphError& e) {
      EXPECT_STREQ(e.what(), "Axial line ref does not exist");
   }
}

TEST(SegmentMaking, SegmentsWhoseEndsMeetAreLinked)
{
   ShapeGraph seg("segments", MAP_SEGMENT);
   // 0 then 1 straight on; 2 starts where 1 ends, at a right angle; 3 ends
   // at 0's start, reversed; 4 stands apart.
   fillLineMap(seg, {Line(Point2f(0, 0), Point2f(5, 0)), Line(Point2f(5, 0), Point2f(10, 0)),
                     Line(Point2f(10, 0), Point2f(10, 5)), Line(Point2f(3, 0), Point2f(0, 0)),
                     Line(Point2f(20, 20), Point2f(30, 20))},
               false);
   // Links here come from coinciding ends and not from cutting lines at crossings, so the five
   // segments stay as given.
   seg.makeSegmentConnections();
   EXPECT_EQ(forward(seg, 0), (std::vector<Link>{{1, 1, 0.0f}}));
   EXPECT_EQ(back(seg, 1), (std::vector<Link>{{0, -1, 0.0f}}));
   EXPECT_EQ(forward(seg, 1), (std::vector<Link>{{2, 1, 1.0f}}));
   EXPECT_EQ(back(seg, 2), (std::vector<Link>{{1, -1, 1.0f}}));
   // Going back along 0 reaches (0, 0), and entering 3 from its end there means returning the way
   // one came: 180 / 90 = 2.
   EXPECT_EQ(back(seg, 0), (std::vector<Link>{{3, -1, 2.0f}}));
   EXPECT_EQ(forward(seg, 3), (std::vector<Link>{{0, 1, 2.0f}}));
   const float degree[] = {2, 2, 1, 1, 0};
   for (int i = 0; i < 5; i++) {
      EXPECT_EQ(value(seg, i, "Connectivity"), degree[i]) << i;
      EXPECT_EQ(value(seg, i, "Axial Line Ref"), -1.0f) << i;
   }
   // 0 for the link to segment 1 plus 2 for the reversal into segment 3.
   EXPECT_EQ(value(seg, 0, "Angular Connectivity"), 2.0f);
   checkInvariants(seg, "segments from lines");
}
