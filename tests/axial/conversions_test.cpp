/*
 * Small drawings and data maps are built in memory, turned into axial, segment or convex maps by
 * ShapeGraphs, and checked value by value. A conversion returns the index of the map it added, or
 * -1 when it found nothing it could convert. Success from a drawing also hides the layers that
 * were read. Failure has to leave the graphs as they were, so those tests write the maps out
 * before and after and compare the bytes. Shape order matters throughout: a row number in a new
 * map says which source shape it came from.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "axial_test_helpers.h"
#include "foundation/communicator.h"

using namespace axialtest;
using shapetest::points;

namespace {

// Keeps the posts in the order they arrive, so a test can compare the whole sequence and not just
// the last value.
struct Recorder : Communicator
{
   std::vector<std::pair<int, int>> posts;
   void postMessage(int message, int value) override { posts.push_back({message, value}); }
};

// Four corners of a square with side 10. Added with the first flag false it is a closed polygon,
// so the side from (0, 10) back to (0, 0) counts too.
const pqvector<Point2f> square = points({Point2f(0, 0), Point2f(10, 0), Point2f(10, 10), Point2f(0, 10)});

ShapeMap layerOf(const char* name, std::initializer_list<Line> lines)
{
   ShapeMap layer(name, 0);
   for (const Line& l : lines) {
      layer.addLineShape(l, false, false);
   }
   return layer;
}

// The layers go into one set, so a layer's position in the list is its index in drawing.at(0).
// Tests read the show flag back from the returned drawing, not from the layer they passed in.
DrawingFileSets drawingOf(std::initializer_list<ShapeMap*> layers)
{
   SpacePixelGroup<ShapeMap> set("plan.dxf");
   for (ShapeMap* layer : layers) {
      set.push_back(*layer);
   }
   DrawingFileSets drawing("drawing");
   drawing.push_back(set);
   return drawing;
}

// Every map of the list written out, to show that a failed conversion
// changed nothing.
std::string stateOf(ShapeGraphs& graphs) { return bytesOf(graphs); }

} // namespace

TEST(MapConversions, ADrawingSquareGivesFourConnectedAxialLines)
{
   ShapeMap layer("walls", 0);
   layer.addPolyShape(square, false, false);
   DrawingFileSets drawing = drawingOf({&layer});
   ShapeGraphs graphs;
   Recorder progress;
   ASSERT_EQ(graphs.makeAxialMapFromDrawing(&progress, "axial", drawing), 0);
   ShapeGraph& map = graphs[0];
   EXPECT_EQ(map.mapType, MAP_AXIAL);
   ASSERT_EQ(map.getShapeCount(), 4);
   // A side meets its two neighbours at the corners but not the opposite side. The side from (0,
   // 0) to (10, 0) therefore has connectivity 2 and length 10.
   for (int i = 0; i < 4; i++) {
      EXPECT_EQ(value(map, i, "Connectivity"), 2.0f) << i;
      EXPECT_EQ(value(map, i, "Line Length"), 10.0f) << i;
   }
   // With a single layer there is nothing to tell apart, so no layer column is added.
   EXPECT_EQ(map.attributes.getColumnIndex("Drawing Layer"), -1);
   EXPECT_EQ(map.getDisplayedAttribute(), map.attributes.getColumnIndex("Connectivity"));
   EXPECT_EQ(drawing.at(0).at(0).show, 0);
   // The whole list is compared, so an extra, missing or reordered post fails: message 0 with 2
   // comes first, then message 1 with 1 and with 2.
   EXPECT_EQ(progress.posts, (std::vector<std::pair<int, int>>{{0, 2}, {1, 1}, {1, 2}}));
   shapetest::checkInvariants(map, "axial from drawing");

   // The same polygon in a data map is no line.
   ShapeMap data("data", MAP_DATA);
   data.addPolyShape(square, false, false);
   EXPECT_EQ(graphs.makeAxialMapFromDataMap(nullptr, "none", data, false), -1);
   EXPECT_EQ(graphs.size(), 1u);
}

TEST(MapConversions, LayersOfOneSetAreNumberedInADrawingLayerColumn)
{
   ShapeMap first = layerOf("first", {Line(Point2f(0, 0), Point2f(10, 10))});
   ShapeMap second = layerOf("second", {Line(Point2f(0, 10), Point2f(10, 0)), Line(Point2f(20, 0), Point2f(20, 5))});
   ShapeMap hidden = layerOf("hidden", {Line(Point2f(50, 50), Point2f(60, 60))});
   // A layer that is not shown is left out, which is why three lines are expected below and not
   // four.
   hidden.show = 0;
   DrawingFileSets drawing = drawingOf({&first, &second, &hidden});
   ShapeGraphs graphs;
   ASSERT_EQ(graphs.makeSegmentMapFromDrawing(nullptr, "segments", drawing), 0);
   ShapeGraph& map = graphs[0];
   ASSERT_EQ(map.getShapeCount(), 3);
   // Numbers follow the order of the layers from 0, and both lines of the second layer share the
   // number 1.
   EXPECT_EQ(value(map, 0, "Drawing Layer"), 0.0f);
   EXPECT_EQ(value(map, 1, "Drawing Layer"), 1.0f);
   EXPECT_EQ(value(map, 2, "Drawing Layer"), 1.0f);
   // These segments come straight from the drawing, with no axial line behind them, so the
   // reference is -1.
   EXPECT_EQ(value(map, 0, "Axial Line Ref"), -1.0f);
   EXPECT_FALSE(map.attributes.getColumn(map.attributes.getColumnIndex("Drawing Layer")).locked);
   EXPECT_EQ(map.getDisplayedAttribute(), map.attributes.getColumnIndex("Connectivity"));
   EXPECT_EQ(drawing.at(0).at(0).show, 0);
   EXPECT_EQ(drawing.at(0).at(1).show, 0);

   // A plan drawn from the origin still takes in a layer beyond it.
   ShapeMap origin = layerOf("origin", {Line(Point2f(0, 0), Point2f(10, 0))});
   ShapeMap beyond = layerOf("beyond", {Line(Point2f(5, -5), Point2f(5, 30)), Line(Point2f(0, 30), Point2f(10, 30))});
   DrawingFileSets plan = drawingOf({&origin, &beyond});
   ASSERT_EQ(graphs.makeAxialMapFromDrawing(nullptr, "axial", plan), 1);
   // The first layer alone is flat, with y from 0 to 0. The range -5 to 30 appears only if the
   // regions of both layers are joined.
   EXPECT_EQ(graphs[1].region.min.y, -5.0);
   EXPECT_EQ(graphs[1].region.max.y, 30.0);
}

TEST(MapConversions, DataMapColumnsAreCopiedUnderFreeNames)
{
   ShapeMap data("streets", MAP_DATA);
   data.addLineShape(Line(Point2f(0, 0), Point2f(10, 10)), false, false);
   // An open polyline with three points gives two lines, (0, 10) to (5, 5) and (5, 5) to (10, 0).
   // Together with the plain line that makes three shapes; the point adds none.
   data.addPolyShape(points({Point2f(0, 10), Point2f(5, 5), Point2f(10, 0)}), true, false);
   data.addPointShape(Point2f(3, 3), false);
   data.mapInfoHeader = std::make_unique<MapInfoHeader>();
   data.mapInfoHeader->coordSys = "CoordSys Earth";
   data.mapInfoHeader->bounds = "Bounds (0, 0) (10, 10)";
   data.mapInfoHeader->versionLine = "Version 450";
   int width = data.attributes.insertColumn("Width");
   for (int r = 0; r < 3; r++) {
      data.attributes.setValue(r, width, 2.0f + r);
   }
   // This name collides with the column the new map computes for itself. The map's own column
   // keeps the name and the copied one becomes "Connectivity 1".
   int connectivity = data.attributes.insertColumn("Connectivity");
   data.attributes.setValue(0, connectivity, 40.0f);
   data.attributes.setValue(1, connectivity, 41.0f);

   ShapeGraphs graphs;
   for (int type : {MAP_AXIAL, MAP_SEGMENT}) {
      SCOPED_TRACE(type);
      int index = type == MAP_AXIAL ? graphs.makeAxialMapFromDataMap(nullptr, "axial", data, true)
                                    : graphs.makeSegmentMapFromDataMap(nullptr, "segments", data, true);
      ASSERT_NE(index, -1);
      ShapeGraph& map = graphs[static_cast<size_t>(index)];
      ASSERT_EQ(map.getShapeCount(), 3);
      EXPECT_EQ(value(map, 0, "Connectivity 1"), 40.0f);
      EXPECT_EQ(value(map, 1, "Connectivity 1"), 41.0f);
      EXPECT_EQ(value(map, 2, "Connectivity 1"), 41.0f);
      EXPECT_EQ(value(map, 2, "Width"), 3.0f);
      EXPECT_EQ(map.getDisplayedAttribute(), map.attributes.getColumnIndex("Connectivity"));
      ASSERT_TRUE(map.mapInfoHeader);
      EXPECT_EQ(str(map.mapInfoHeader->coordSys), "CoordSys Earth");
      EXPECT_EQ(str(map.mapInfoHeader->bounds), "Bounds (0, 0) (10, 10)");
      // The coordinate system and bounds are carried over, but the version line is that of a fresh
      // header, not the "Version 450" set above.
      EXPECT_EQ(str(map.mapInfoHeader->versionLine), str(MapInfoHeader().versionLine));
   }
   EXPECT_EQ(value(graphs[0], 0, "Connectivity"), 2.0f);
}

TEST(MapConversions, PointsAndPolygonsMakeOnlyConvexMaps)
{
   ShapeMap data("rooms", MAP_DATA);
   data.addPointShape(Point2f(50, 50), false);
   data.addPolyShape(square, false, false);
   data.addPolyShape(points({Point2f(10, 0), Point2f(20, 0), Point2f(20, 10)}), false, false);
   int area = data.attributes.insertColumn("Area");
   data.attributes.setValue(1, area, 100.0f);
   data.attributes.setValue(2, area, 50.0f);
   ShapeGraphs graphs;
   // Takes index 0, so the convex map lands at 1 and the failing calls have something they could
   // damage.
   graphs.addMap("kept", MAP_AXIAL);
   const std::string before = stateOf(graphs);
   EXPECT_EQ(graphs.makeAxialMapFromDataMap(nullptr, "a", data, true), -1);
   EXPECT_EQ(graphs.makeSegmentMapFromDataMap(nullptr, "s", data, true), -1);
   EXPECT_EQ(stateOf(graphs), before);

   ASSERT_EQ(graphs.makeConvexMapFromDataMap("convex", data, true), 1);
   ShapeGraph& convex = graphs[1];
   EXPECT_EQ(convex.mapType, MAP_CONVEX);
   // The point is skipped and the rows close up: the triangle, row 2 in the source, is row 1 here
   // and brings its area of 50 along.
   ASSERT_EQ(convex.getShapeCount(), 2);
   // The square and the triangle share the corner (10, 0), yet touching shapes are not connected
   // in a new convex map.
   EXPECT_EQ(value(convex, 0, "Connectivity"), 0.0f);
   EXPECT_EQ(value(convex, 1, "Area"), 50.0f);
   EXPECT_EQ(convex.connectors[0].connections.size(), 0u);
   EXPECT_EQ(convex.getDisplayedAttribute(), -1);
   EXPECT_FALSE(convex.mapInfoHeader);
   shapetest::checkInvariants(convex, "convex");

   ShapeMap nothing("points", MAP_DATA);
   nothing.addPointShape(Point2f(1, 1), false);
   EXPECT_EQ(graphs.makeConvexMapFromDataMap("none", nothing, false), -1);
   EXPECT_EQ(graphs.size(), 2u);
   // The failed call must not move the display away from the convex map.
   EXPECT_EQ(graphs.displayedMap, 1);
}

TEST(MapConversions, ConvexMapsFromTheDrawingHideEveryLayer)
{
   ShapeMap rooms("rooms", 0);
   rooms.addPolyShape(square, false, false);
   rooms.addLineShape(Line(Point2f(0, 0), Point2f(3, 3)), false, false);
   ShapeMap off("off", 0);
   off.addPolyShape(points({Point2f(30, 0), Point2f(40, 0), Point2f(40, 10)}), false, false);
   off.show = 0;
   DrawingFileSets drawing = drawingOf({&rooms, &off});
   ShapeGraphs graphs;
   ASSERT_EQ(graphs.makeConvexMapFromDrawing("convex", drawing), 0);
   // Only the square counts: the line in the same layer is no room, and the polygon of the hidden
   // layer is not read.
   EXPECT_EQ(graphs[0].getShapeCount(), 1);
   EXPECT_EQ(drawing.at(0).at(0).show, 0);
   EXPECT_EQ(drawing.at(0).at(1).show, 0);
}

TEST(MapConversions, SourcesWithNothingToConvertChangeNothing)
{
   const double nan = std::numeric_limits<double>::quiet_NaN();
   ShapeMap empty("empty", 0);
   // Both lines start and end at the same point, so the layer has shapes but nothing with a
   // length.
   ShapeMap dots = layerOf("dots", {Line(Point2f(1, 1), Point2f(1, 1)), Line(Point2f(2, 2), Point2f(2, 2))});
   ShapeMap broken = layerOf("broken", {Line(Point2f(0, 0), Point2f(4, 4)), Line(Point2f(0, 4), Point2f(4, 0))});
   // Only the second line is spoiled. The first is still good, so the test shows that one
   // non-finite end fails the whole conversion instead of being dropped.
   broken.shapeAt(1).region.max.x = nan;
   struct Case
   {
      const char* what;
      ShapeMap* layer;
   };
   const Case cases[] = {{"an empty layer", &empty}, {"only zero-length lines", &dots}, {"a non-finite end", &broken}};
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      ShapeGraphs graphs;
      graphs.addMap("kept", MAP_AXIAL);
      fillLineMap(graphs[0], {Line(Point2f(0, 0), Point2f(1, 1))});
      const std::string before = stateOf(graphs);
      DrawingFileSets drawing = drawingOf({c.layer});
      EXPECT_EQ(graphs.makeAxialMapFromDrawing(nullptr, "a", drawing), -1);
      EXPECT_EQ(graphs.makeSegmentMapFromDrawing(nullptr, "s", drawing), -1);
      EXPECT_EQ(graphs.makeConvexMapFromDrawing("c", drawing), -1);
      EXPECT_EQ(graphs.makeAxialMapFromDataMap(nullptr, "d", *c.layer, true), -1);
      EXPECT_EQ(graphs.makeSegmentMapFromDataMap(nullptr, "e", *c.layer, true), -1);
      // One comparison covers the five calls above, as none of them may leave a trace.
      EXPECT_EQ(stateOf(graphs), before);
      // Layers are hidden only after a successful conversion, so this one is still shown.
      EXPECT_EQ(drawing.at(0).at(0).show, 1);
   }
}

TEST(MapConversions, AxialToSegmentEmptiesTheSourceOnlyOnceComplete)
{
   ShapeGraphs graphs;
   // With no map at all there is no source, and the call returns -1.
   EXPECT_EQ(graphs.makeSegmentMapFromAxialMap("s", false, true, 0.0), -1);

   graphs.addMap("parallel", MAP_AXIAL);
   // Parallel lines never cross, so no segments arise. The call asks for the source to be emptied,
   // but that must wait until the new map is complete.
   fillLineMap(graphs[0], {Line(Point2f(0, 0), Point2f(10, 0)), Line(Point2f(0, 5), Point2f(10, 5))});
   const std::string before = stateOf(graphs);
   EXPECT_EQ(graphs.makeSegmentMapFromAxialMap("s", false, true, 0.0), -1);
   EXPECT_EQ(stateOf(graphs), before);

   graphs.addMap("cross", MAP_AXIAL);
   fillLineMap(graphs[1], {Line(Point2f(0, 5), Point2f(10, 5)), Line(Point2f(5, 0), Point2f(5, 10))});
   graphs[1].mapInfoHeader = std::make_unique<MapInfoHeader>();
   graphs[1].mapInfoHeader->coordSys = "CoordSys NonEarth Units \"ft\"";
   ASSERT_EQ(graphs.makeSegmentMapFromAxialMap("segments", false, true, 0.0), 2);
   ShapeGraph& seg = graphs[2];
   EXPECT_EQ(graphs.displayedMap, 2);
   ASSERT_EQ(seg.getShapeCount(), 4);
   for (int i = 0; i < 4; i++) {
      EXPECT_EQ(value(seg, i, "Connectivity"), 3.0f);
      EXPECT_EQ(value(seg, i, "Axial Line Ref"), i < 2 ? 0.0f : 1.0f);
      EXPECT_EQ(value(seg, i, "Axial Connectivity"), 1.0f);
   }
   EXPECT_EQ(seg.getDisplayedAttribute(), seg.attributes.getColumnIndex("Connectivity"));
   ASSERT_TRUE(seg.mapInfoHeader);
   EXPECT_EQ(str(seg.mapInfoHeader->coordSys), "CoordSys NonEarth Units \"ft\"");
   // The source loses its shapes, connectors and columns but stays in the list, so the indices of
   // the other maps hold.
   EXPECT_EQ(graphs[1].getShapeCount(), 0);
   EXPECT_EQ(graphs[1].connectors.size(), 0u);
   EXPECT_EQ(graphs[1].attributes.getColumnCount(), 0);
   shapetest::checkInvariants(seg, "segments");

   // Map 0 holds the parallel lines and could not give segments. The result 4 below shows that the
   // conversion took the map added after this call.
   graphs.setDisplayedMap(0);
   graphs.addMap("kept cross", MAP_AXIAL);
   fillLineMap(graphs[3], {Line(Point2f(0, 5), Point2f(10, 5)), Line(Point2f(5, 0), Point2f(5, 10))});
   // With both flags turned round, the source keeps its lines and the axial column is not copied.
   ASSERT_EQ(graphs.makeSegmentMapFromAxialMap("kept", true, false, 0.0), 4);
   EXPECT_EQ(graphs[3].getShapeCount(), 2);
   EXPECT_EQ(graphs[4].attributes.getColumnIndex("Axial Connectivity"), -1);
}
