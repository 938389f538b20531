/*
 * Checks two operations on a finished ShapeGraph: cutting connections at marked points and writing
 * the graph as Pajek text. Unlinking is followed through the connectors, the connectivity column,
 * the list of unlinked pairs and what is printed to stderr. The export is compared as exact text,
 * so numbering, scaling and the order of sections are all fixed here.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "axial_test_helpers.h"

using namespace axialtest;
using shapetest::pairsOf;

namespace {

ShapeMap pointsAt(std::initializer_list<Point2f> points)
{
   ShapeMap marks("unlinks", MAP_DATA);
   for (const Point2f& p : points) {
      marks.addPointShape(p, false);
   }
   return marks;
}

// GoogleTest allows one stderr capture at a time, so the action must not call this function
// itself.
std::string stderrOf(const std::function<void()>& action)
{
   testing::internal::CaptureStderr();
   action();
   return testing::internal::GetCapturedStderr();
}

} // namespace

TEST(ShapeGraphUnlinks, APointUnlinksTheNearestCrossing)
{
   ShapeGraph axial("axial", MAP_AXIAL);
   // They cross at (4.6, 4.6), inside a grid cell rather than at its corner.
   fillLineMap(axial, {Line(Point2f(0, 0), Point2f(10, 10)), Line(Point2f(0, 9.2), Point2f(9.2, 0))});
   // The mark is about 0.14 away from the crossing: a near point is enough, it need not hit
   // exactly.
   ShapeMap marks = pointsAt({Point2f(4.7, 4.5)});
   EXPECT_EQ(stderrOf([&] { axial.unlinkAtPoints(marks); }), "");
   // One unlink has to show in every place: both connector lists, both connectivity values, and a
   // single pair with the lower index first.
   EXPECT_EQ(connectionsOf(axial, 0), (std::vector<int>{}));
   EXPECT_EQ(connectionsOf(axial, 1), (std::vector<int>{}));
   EXPECT_EQ(value(axial, 0, "Connectivity"), 0.0f);
   EXPECT_EQ(value(axial, 1, "Connectivity"), 0.0f);
   EXPECT_EQ(pairsOf(axial.unlinks), (std::vector<std::pair<int, int>>{{0, 1}}));
   shapetest::checkInvariants(axial, "after unlinking");
}

TEST(ShapeGraphUnlinks, OnlyThePairCrossingNearestIsUnlinked)
{
   // Three lines crossing pairwise at three points of one grid cell (the
   // cells are 5 units wide: two short lines far apart fix the region).
   ShapeGraph axial("axial", MAP_AXIAL);
   fillLineMap(axial, {Line(Point2f(50.5, 51), Point2f(54.5, 51)), Line(Point2f(51, 50.2), Point2f(53, 54.8)),
                       Line(Point2f(54, 50.2), Point2f(52, 54.8)), Line(Point2f(0, 0), Point2f(1, 0)),
                       Line(Point2f(99, 100), Point2f(100, 100))});
   ASSERT_EQ(connectionsOf(axial, 0), (std::vector<int>{1, 2}));
   ASSERT_EQ(connectionsOf(axial, 1), (std::vector<int>{0, 2}));
   ShapeMap marks = pointsAt({Point2f(53.6, 51.1)});
   axial.unlinkAtPoints(marks);
   EXPECT_EQ(pairsOf(axial.unlinks), (std::vector<std::pair<int, int>>{{0, 2}}));
   EXPECT_EQ(connectionsOf(axial, 1), (std::vector<int>{0, 2}));
}

TEST(ShapeGraphUnlinks, APointWithoutACrossingPairSaysSoAndChangesNothing)
{
   // The point's cell holds two parallel lines, which are not connected.
   ShapeGraph axial("axial", MAP_AXIAL);
   std::vector<Line> lines;
   for (int i = 0; i < 30; i++) {
      lines.push_back(Line(Point2f(0, i), Point2f(29, i)));
   }
   // This line crosses all thirty others, so the map does have connections, just none near the
   // point at (20, 20.1).
   lines.push_back(Line(Point2f(0.5, 0), Point2f(0.5, 29)));
   fillLineMap(axial, lines);
   ShapeMap marks = pointsAt({Point2f(20, 20.1)});
   // This mark lies right on crossings but is a line, not a point. It must neither unlink anything
   // nor print a second message.
   marks.addLineShape(Line(Point2f(0.5, 0), Point2f(0.5, 1)), false, false);
   const std::string before = [&] { std::ostringstream o; axial.write(o, 440); return o.str(); }();
   EXPECT_EQ(stderrOf([&] { axial.unlinkAtPoints(marks); }), "eek!");
   std::ostringstream after;
   axial.write(after, 440);
   EXPECT_EQ(after.str(), before);
}

TEST(ShapeGraphPajek, SegmentMapsWriteTwoVerticesPerSegmentAndArcs)
{
   ShapeGraph seg("segments", MAP_SEGMENT);
   fillLineMap(seg, {Line(Point2f(0, 0), Point2f(5, 0)), Line(Point2f(5, 0), Point2f(10, 0))}, false);
   seg.makeSegmentConnections();
   std::ostringstream out;
   // Segment i becomes vertices 2i + 1 and 2i + 2, one for each end. Coordinates are divided by
   // the width of 10, and y is 0.5 because the map has no height. The two segments run straight
   // on, which gives the arcs a weight of 0.
   seg.exportPajek(out);
   EXPECT_EQ(out.str(),
             "*Vertices 4\n"
             "1 \"0a\" 0 0.5\n"
             "2 \"0b\" 0.5 0.5\n"
             "3 \"1a\" 0.5 0.5\n"
             "4 \"1b\" 1 0.5\n"
             "*Edges\n"
             "1 2 2\n"
             "3 4 2\n"
             "*Arcs\n"
             "1 3 0\n"
             "4 2 0\n");
}

TEST(ShapeGraphPajek, OtherMapsWriteCentroidsAndEachConnectionOnce)
{
   ShapeGraph axial("axial", MAP_AXIAL);
   fillLineMap(axial, {Line(Point2f(0, 0), Point2f(10, 5)), Line(Point2f(0, 5), Point2f(10, 0)),
                       Line(Point2f(0, 0), Point2f(0, 0.5))});
   // Centroids on the corners of the region make the scaling visible. Both axes are divided by the
   // longer side, 10, with y centred and flipped: y = 0 gives 0.5 + 2.5 / 10 = 0.75, and y = 5
   // gives 0.25.
   axial.shapeAt(0).setCentroid(Point2f(0, 0));
   axial.shapeAt(1).setCentroid(Point2f(10, 5));
   std::ostringstream out;
   axial.exportPajek(out);
   EXPECT_EQ(out.str(),
             "*Vertices 3\n"
             "1 \"0\" 0 0.75\n"
             "2 \"1\" 1 0.25\n"
             "3 \"2\" 0 0.725\n"
             "*Edges\n"
             "1 2 1\n"
             "1 3 1\n");

   ShapeGraph flat("flat", MAP_CONVEX);
   // A single point has no extent to divide by, so it is placed in the middle. The edges heading
   // is written even with nothing below it.
   flat.addPointShape(Point2f(3, 3), false);
   flat.makeAllConnections();
   std::ostringstream one;
   flat.exportPajek(one);
   EXPECT_EQ(one.str(), "*Vertices 1\n1 \"0\" 0.5 0.5\n*Edges\n");
}
