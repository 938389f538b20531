/*
 * Tests how the shown lines of a drawing are gathered, built into a BSP tree and used for
 * isovists. shownDrawingLines flattens the shown layers into tagged lines, buildBspTree fills a
 * DrawingTree, and computeIsovist builds that tree when it is needed and reuses it afterwards. The
 * tree does not follow the drawing, so a change of shown layers counts only after drop(). A build
 * that finds no lines or is cancelled leaves the DrawingTree empty.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

#include "pointmap_testutil.h"
#include "vga/drawingtree.h"
#include "vga/isovist.h"

namespace {

// The first point is not repeated at the end; whether the shape closes is left to the flag given
// to addPolyShape.
pqvector<Point2f> ring(std::initializer_list<Point2f> list)
{
   pqvector<Point2f> out;
   for (const Point2f& p : list) {
      out.push_back(p);
   }
   return out;
}

bool sameLine(const Line& a, const Line& b)
{
   return a.leftEnd() == b.leftEnd() && a.rightEnd() == b.rightEnd();
}

// Cancels at the first progress poll.
class CancellingCommunicator : public RecordingCommunicator
{
public:
   CancellingCommunicator() { cancel(); }
};

} // namespace

TEST(DrawingTreeTest, ShownLinesComeFromLinesPolylinesAndPolygonsOfShownLayers)
{
   auto drawing = makeDrawing({{Point2f(0, 0), Point2f(4, 0)}}, Rect2f(Point2f(0, 0), Point2f(10, 10)));
   ShapeMap& layer = drawing->tail().tail();
   // This line takes tag 1 and the point below tag 2. Neither gives a line, but both use up their
   // number, so the polyline gets 3 and the polygon 4.
   layer.addLineShape(Line(Point2f(1, 1), Point2f(1, 1)), false, false); // no length
   layer.addPointShape(Point2f(5, 5), false);
   // A polyline with a repeated point, and a polygon whose closing piece is
   // not given.
   layer.addPolyShape(ring({Point2f(0, 5), Point2f(2, 5), Point2f(2, 5), Point2f(2, 7)}), true, false);
   layer.addPolyShape(ring({Point2f(6, 6), Point2f(8, 6), Point2f(8, 8)}), false, false);
   drawing->tail().push_back(ShapeMap(pstring("Hidden"), 0));
   drawing->tail().tail().addLineShape(Line(Point2f(9, 0), Point2f(9, 9)), false, false);
   drawing->tail().tail().show = 0;

   const prefvec<TaggedLine> lines = shownDrawingLines(*drawing);
   struct Expected
   {
      Line line;
      int tag;
   };
   // The repeated (2, 5) gives no piece, so the polyline yields two lines; the three polygon
   // points yield three, the last from (8, 8) back to (6, 6). With the first line that makes six.
   const Expected expected[] = {
       {Line(Point2f(0, 0), Point2f(4, 0)), 0}, {Line(Point2f(0, 5), Point2f(2, 5)), 3},
       {Line(Point2f(2, 5), Point2f(2, 7)), 3}, {Line(Point2f(6, 6), Point2f(8, 6)), 4},
       {Line(Point2f(8, 6), Point2f(8, 8)), 4}, {Line(Point2f(8, 8), Point2f(6, 6)), 4},
   };
   ASSERT_EQ(lines.size(), std::size(expected));
   for (size_t i = 0; i < lines.size(); i++) {
      EXPECT_TRUE(sameLine(lines[i].line, expected[i].line)) << i;
      EXPECT_EQ(lines[i].tag, expected[i].tag) << i;
   }
}

TEST(DrawingTreeTest, NoLinesGivesNoTreeAndALaterCallTriesAgain)
{
   auto drawing = makeDrawing({}, Rect2f(Point2f(0, 0), Point2f(10, 10)));
   drawing->tail().tail().addPointShape(Point2f(5, 5), false);
   DrawingTree tree;
   EXPECT_FALSE(buildBspTree(tree, *drawing, nullptr));
   EXPECT_FALSE(tree.built);
   EXPECT_EQ(tree.root, nullptr);
   IsovistBuilder builder;
   EXPECT_FALSE(computeIsovist(tree, *drawing, Point2f(5, 5), builder));

   // The same DrawingTree is used again, so this also shows that a failed build is not remembered.
   drawing->tail().tail().addLineShape(Line(Point2f(0, 0), Point2f(10, 0)), false, false);
   RecordingCommunicator comm;
   EXPECT_TRUE(buildBspTree(tree, *drawing, &comm));
   EXPECT_TRUE(tree.built);
   EXPECT_EQ(comm.records, 1);
}

TEST(DrawingTreeTest, TreeIsKeptUntilDroppedThenFollowsTheShownLayers)
{
   auto drawing = makeSquareRoom();
   drawing->tail().push_back(ShapeMap(pstring("Partition"), 0));
   drawing->tail().tail().addLineShape(Line(Point2f(5, 0), Point2f(5, 10)), false, false);
   DrawingTree tree;
   IsovistBuilder builder;
   ASSERT_TRUE(computeIsovist(tree, *drawing, Point2f(2.5, 5), builder));
   EXPECT_NEAR(builder.measures().area, 50.0, 1e-9);
   // Kept only to compare addresses; drop() below ends its use.
   const BSPNode* first = tree.root.get();

   // Hiding the partition changes nothing until the tree is dropped.
   drawing->tail().tail().show = 0;
   ASSERT_TRUE(computeIsovist(tree, *drawing, Point2f(2.5, 5), builder));
   EXPECT_EQ(tree.root.get(), first);
   EXPECT_NEAR(builder.measures().area, 50.0, 1e-9);

   // The rebuilt tree lacks the partition at x = 5, so the area grows from 5 * 10 = 50 to 10 * 10
   // = 100.
   tree.drop();
   ASSERT_TRUE(computeIsovist(tree, *drawing, Point2f(2.5, 5), builder));
   EXPECT_NEAR(builder.measures().area, 100.0, 1e-9);
}

TEST(DrawingTreeTest, CancelledBuildLeavesNoTree)
{
   auto drawing = makeSquareRoom();
   DrawingTree tree;
   CancellingCommunicator comm;
   EXPECT_THROW(buildBspTree(tree, *drawing, &comm), Communicator::CancelledException);
   EXPECT_FALSE(tree.built);
   EXPECT_EQ(tree.root, nullptr);
}
