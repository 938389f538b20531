#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "document/metagraph.h"
#include "tests/document/metagraph_test_support.h"
#include "views/view3dscene.h"

namespace view3dtest {

// The walls of the rectangle as four lines of one shown layer.
inline void addWalls(MetaGraph& doc, double x0, double y0, double x1, double y1)
{
   doctest::addDrawing(doc,
                       {Line(Point2f(x0, y0), Point2f(x1, y0)), Line(Point2f(x1, y0), Point2f(x1, y1)),
                        Line(Point2f(x1, y1), Point2f(x0, y1)), Line(Point2f(x0, y1), Point2f(x0, y0))},
                       Rect2f(Point2f(x0, y0), Point2f(x1, y1)));
}

// A room of (x1 - x0) x (y1 - y0) cells of side 1 whose walls lie halfway
// between cell centres, filled from its middle, with its visibility graph
// made; the point map is displayed in front.
inline PointMap& addProcessedRoom(MetaGraph& doc, double x0, double y0, double x1, double y1)
{
   addWalls(doc, x0, y0, x1, y1);
   EXPECT_TRUE(doc.defineGrid(1.0, Point2f(0.5, 0.5)));
   PointMap& map = doc.getPointMaps().getDisplayedPointMap();
   EXPECT_TRUE(map.floodFillPoints(Point2f((x0 + x1) / 2 + 0.01, (y0 + y1) / 2 + 0.01), 0, nullptr));
   EXPECT_TRUE(map.makeGraph(nullptr, false, -1.0));
   EXPECT_TRUE(doc.isDisplayedPointMapProcessed());
   return map;
}

// A room of 8 x 6 cells split by a wall from its bottom edge to two cells
// below its top, so that what each point sees differs: processed as
// addProcessedRoom's.
inline PointMap& addProcessedPartitionedRoom(MetaGraph& doc)
{
   doctest::addDrawing(doc,
                       {Line(Point2f(0, 0), Point2f(8, 0)), Line(Point2f(8, 0), Point2f(8, 6)),
                        Line(Point2f(8, 6), Point2f(0, 6)), Line(Point2f(0, 6), Point2f(0, 0)),
                        Line(Point2f(4, 0), Point2f(4, 4))},
                       Rect2f(Point2f(0, 0), Point2f(8, 6)));
   EXPECT_TRUE(doc.defineGrid(1.0, Point2f(0.5, 0.5)));
   PointMap& map = doc.getPointMaps().getDisplayedPointMap();
   EXPECT_TRUE(map.floodFillPoints(Point2f(2.01, 2.01), 0, nullptr));
   EXPECT_TRUE(map.makeGraph(nullptr, false, -1.0));
   EXPECT_TRUE(doc.isDisplayedPointMapProcessed());
   return map;
}

// A scene built from the document as the view's level-4 redraw builds it.
inline void rebuild(View3DScene& scene, MetaGraph& doc)
{
   static const int reader = 0;
   ASSERT_TRUE(scene.buildLineData(doc, &reader));
}

} // namespace view3dtest
