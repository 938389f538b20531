/*
 * Checks the shape map wrapper of the plugin interface: building and finding shapes, type codes,
 * selection, connections, displayed column, export and segment analysis. Tests start from an empty
 * attached file, from a loose map whose type and internals can be set directly, or from a street
 * grid taken through import, axial map and segment map. Shapes go in through the wrapper and
 * results are read back through it or through the attribute table of the file. Each test builds
 * its own fixture, so none depends on another's order. Refused calls must return the failure value
 * of the method and, where checked, leave the map unchanged.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plugin_test_support.h"
#include "scratch_folder.h"

using namespace plugintest;

namespace {

// Adds one shape through the interface.
int addShape(IShapeMap& map, std::initializer_list<DPoint> points, bool closed = false)
{
   // Vertices count only between beginShape and endShape, which returns the index of the new shape
   // or -1. Nothing is committed here, so a caller that looks shapes up by location must call
   // commitShapes afterwards.
   map.beginShape();
   for (const DPoint& p : points) {
      map.addVertex(p);
   }
   return map.endShape(closed);
}

// A data map of the test's own, seen through a wrapper of the test's own.
struct LooseMap
{
   // The constructor's own initializer takes the place of this default, so its argument decides
   // the type. The map is declared before the wrapper that refers to it and is therefore destroyed
   // after it.
   ShapeMap map{pstring("Loose"), MAP_DATA};
   IShapeMap wrapper;

   explicit LooseMap(int type = MAP_DATA) : map(pstring("Loose"), type) { wrapper.setData(&map); }
};

// The street grid made into an axial map and its segment map.
struct StreetFile : AttachedFile
{
   // The file owns the three maps, so nothing here deletes them.
   IShapeMap* data = nullptr;
   IShapeMap* axial = nullptr;
   IShapeMap* segments = nullptr;

   StreetFile()
   {
      const std::string streets = std::string(QV_TEST_DATA) + "/plugin_streets";
      data = file.importMap(streets.c_str(), "MIF", "Streets");
      axial = file.makeAxialMapFromBaseMap(nullptr, data, "Axial");
      // Each step takes the result of the one before and nothing is checked here, so a test
      // asserts on the pointers it needs before going on.
      segments = file.makeSegmentMapFromAxialMap(nullptr, axial, "Segments", 0.0);
   }
};

} // namespace

TEST(PluginShapeMap, ShapesAreBuiltVertexByVertexAndFoundByLocationOnlyOnceCommitted)
{
   AttachedFile f;
   IShapeMap* map = f.file.insertShapeMap("Built", MAP_DATA);
   ASSERT_NE(map, nullptr);
   map->beginShape();
   // A shape without vertices is refused and leaves nothing behind: the line added next is the
   // only shape counted.
   EXPECT_EQ(map->endShape(false), -1);

   const int line = addShape(*map, {DPoint(10, 0), DPoint(0, 10)});
   EXPECT_NE(line, -1);
   ASSERT_EQ(map->getShapeCount(), 1);
   EXPECT_TRUE(map->isLineShape(0));
   EXPECT_FALSE(map->isPolyLineShape(0));
   // A point on the line inside a grid cell (the map keeps the region it
   // was made with, whose grid has a corner at (5, 5)).
   EXPECT_EQ(map->getShape(DPoint(4, 6)), -1);
   // Adding a shape does not make it findable by location; the commit does. The probe (4, 6) lies
   // on the line from (10, 0) to (0, 10), because 4 + 6 = 10.
   map->commitShapes();
   EXPECT_EQ(map->getShape(DPoint(4, 6)), 0);

   // The line was drawn from (10, 0) to (0, 10) but reads back with the smaller x first, so a is
   // (0, 10) and b is (10, 0). Vertex 1 follows the same order and has x = 10.
   const DLine coords = map->getLineCoords(0);
   EXPECT_EQ(coords.a.x, 0.0);
   EXPECT_EQ(coords.a.y, 10.0);
   EXPECT_EQ(coords.b.x, 10.0);
   EXPECT_EQ(coords.b.y, 0.0);
   EXPECT_EQ(map->getVertexCount(0), 2);
   EXPECT_EQ(map->getVertex(0, 1).x, 10.0);

   addShape(*map, {DPoint(20, 20)});
   addShape(*map, {DPoint(0, 0), DPoint(4, 0), DPoint(4, 3)});
   addShape(*map, {DPoint(0, 0), DPoint(4, 0), DPoint(4, 3), DPoint(0, 3)}, true);
   ASSERT_EQ(map->getShapeCount(), 4);
   struct Kind
   {
      bool point, line, polyline, polygon;
      int vertices;
   };
   // The rows follow the order of insertion, and the number of vertices and the closed flag decide
   // the kind: two make a line, one a point, three left open a polyline, four closed a polygon.
   const Kind kinds[] = {{false, true, false, false, 2},
                         {true, false, false, false, 1},
                         {false, false, true, false, 3},
                         {false, false, false, true, 4}};
   for (int i = 0; i < 4; i++) {
      EXPECT_EQ(map->isPointShape(i), kinds[i].point) << i;
      EXPECT_EQ(map->isLineShape(i), kinds[i].line) << i;
      EXPECT_EQ(map->isPolyLineShape(i), kinds[i].polyline) << i;
      EXPECT_EQ(map->isPolygonShape(i), kinds[i].polygon) << i;
      EXPECT_EQ(map->getVertexCount(i), kinds[i].vertices) << i;
   }
   EXPECT_EQ(map->getPointCoords(1).x, 20.0);
   EXPECT_EQ(map->getVertex(3, 2).y, 3.0);
   EXPECT_EQ(map->getLineCoords(3).a.x, 0.0);

   int walked = 0;
   for (int i = map->getFirstShape(); i != -1; i = map->getNextShape()) {
      EXPECT_EQ(i, walked);
      walked++;
   }
   EXPECT_EQ(walked, 4);
   // The walk above ended with -1, and one more call starts again at the first shape. A loop
   // therefore has to stop at the first -1.
   EXPECT_EQ(map->getNextShape(), 0);
   map->clearMap();
   EXPECT_EQ(map->getShapeCount(), 0);
   EXPECT_EQ(map->getFirstShape(), -1);
}

TEST(PluginShapeMap, ShapesWithoutAreaAreFoundOnTheRegionTheMapWasMadeWith)
{
   // The map made by the interface has a region of its own; shapes whose
   // extent has no area do not shrink it to a line or a point, where the
   // grid would find nothing.
   struct Case
   {
      const char* name;
      // One inner list of vertices for each shape.
      std::vector<std::vector<DPoint>> shapes;
      // Lies beside the shape and not on it, such as (4, 5.5), half a unit above the line y = 5.
      DPoint probe;
      // Index of the shape expected at the probe. In the collinear case x = 11 falls in the second
      // line, which runs from 0 to 25, so the answer is 1.
      int found;
   } cases[] = {
       {"one horizontal line", {{DPoint(-20, 5), DPoint(30, 5)}}, DPoint(4, 5.5), 0},
       {"one vertical line", {{DPoint(7, -20), DPoint(7, 30)}}, DPoint(7.5, 1), 0},
       {"one point", {{DPoint(12, -3)}}, DPoint(12.2, -3.1), 0},
       {"collinear lines", {{DPoint(-30, 2), DPoint(-10, 2)}, {DPoint(0, 2), DPoint(25, 2)}}, DPoint(11, 2.4), 1},
       {"two points", {{DPoint(-8, -8)}, {DPoint(8, 8)}}, DPoint(-7.9, -8), 0},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // A new file for each case, so that no earlier shapes affect the region and the indices
      // start at 0.
      AttachedFile f;
      IShapeMap* map = f.file.insertShapeMap("Flat", MAP_DATA);
      ASSERT_NE(map, nullptr);
      for (const std::vector<DPoint>& shape : c.shapes) {
         // Built by hand because addShape takes an initializer list, which a vector cannot be
         // turned into.
         map->beginShape();
         for (const DPoint& p : shape) {
            map->addVertex(p);
         }
         ASSERT_NE(map->endShape(false), -1);
      }
      map->commitShapes();
      EXPECT_EQ(map->getShape(c.probe), c.found);
   }
}

TEST(PluginShapeMap, MapTypesAreFoldedToTheInterfacesCodes)
{
   struct Case
   {
      int own;
      int reported;
      bool axial;
   };
   // Type 4 is reported as 128 and 16 as 32, so both 16 and 32 count as axial. The values 3 and 0
   // match no single type and are reported as 0.
   const Case cases[] = {{1, 1, false},   {2, 2, false},    {4, 128, false},  {8, 8, false},
                         {16, 32, true},  {32, 32, true},   {64, 64, false},  {128, 128, false},
                         {3, 0, false},   {0, 0, false}};
   for (const Case& c : cases) {
      // The map is made directly because insertShapeMap does not accept every type listed.
      LooseMap m(c.own);
      EXPECT_EQ(m.wrapper.getMapType(), c.reported) << c.own;
      EXPECT_EQ(m.wrapper.isAxialMap(), c.axial) << c.own;
      EXPECT_EQ(m.wrapper.isDataMap(), c.own == 2) << c.own;
      EXPECT_EQ(m.wrapper.isDrawingMap(), c.own == 1) << c.own;
      EXPECT_EQ(m.wrapper.isSegmentMap(), c.own == 64) << c.own;
   }
   AttachedFile f;
   // Added to the document behind the interface's back; the file must still hand out a wrapper for
   // it.
   f.doc.addShapeGraph("All-Line Map", MAP_ALLLINE);
   IShapeMap* allLine = f.file.getFirstShapeMap();
   ASSERT_NE(allLine, nullptr);
   EXPECT_EQ(allLine->getMapType(), 32);
   EXPECT_TRUE(allLine->isAxialMap());
}

TEST(PluginShapeMap, SelectionReplacesOrAddsAndRemovalClearsIt)
{
   AttachedFile f;
   IShapeMap* map = f.file.insertShapeMap("Points", MAP_DATA);
   for (int i = 0; i < 4; i++) {
      // Points at x = 0, 10, 20 and 30, all with y = 0.
      addShape(*map, {DPoint(i * 10.0, 0.0)});
   }
   map->commitShapes();
   map->selectShape(1, false);
   // With false the shape joins the selection, with true it replaces it, as the call for shape 2
   // below shows.
   map->selectShape(3, false);
   EXPECT_EQ(map->getSelectedShapeCount(), 2);
   EXPECT_EQ(map->getFirstSelectedShape(), 1);
   EXPECT_EQ(map->getNextSelectedShape(), 3);
   EXPECT_EQ(map->getNextSelectedShape(), -1);
   map->selectShape(2, true);
   EXPECT_EQ(map->getSelectedShapeCount(), 1);
   EXPECT_EQ(map->getFirstSelectedShape(), 2);

   // Radius 11 reaches the points at 0 and 10. The result counts those two, and they join the
   // selected shape 2, which makes three.
   EXPECT_EQ(map->selectShapesWithinRadius(DPoint(0.0, 0.0), 11.0), 2);
   EXPECT_EQ(map->getSelectedShapeCount(), 3);
   map->clearSelection();
   EXPECT_EQ(map->getSelectedShapeCount(), 0);
   EXPECT_EQ(map->getFirstSelectedShape(), -1);

   map->selectShape(0, true);
   // The index is one past the end. The removal is refused, but the selection is cleared all the
   // same.
   EXPECT_FALSE(map->removeShape(map->getShapeCount()));
   EXPECT_EQ(map->getSelectedShapeCount(), 0);
   map->selectShape(0, true);
   EXPECT_TRUE(map->removeShape(0));
   EXPECT_EQ(map->getShapeCount(), 3);
   EXPECT_EQ(map->getSelectedShapeCount(), 0);
   // The attribute row goes with its shape, so rows and shapes stay equal in number.
   EXPECT_EQ(f.file.getAttributes(map)->getAttributeRowCount(), 3);
}

TEST(PluginShapeMap, ConnectionsAndLinksAreCountedAndWalkedByKind)
{
   StreetFile f;
   ASSERT_NE(f.segments, nullptr);
   IShapeMap* axial = f.axial;
   EXPECT_EQ(axial->getConnectedShapeCount(0, 0), 3);
   EXPECT_EQ(axial->getConnectedShapeCount(0, 1), 0);
   // The second argument picks the kind of connection; one that does not exist, such as 7, counts
   // as 0 and is not an error.
   EXPECT_EQ(axial->getConnectedShapeCount(0, 7), 0);
   int walked = 0;
   for (int i = axial->getFirstConnectedShape(0, 0); i != -1; i = axial->getNextConnectedShape(0, 0)) {
      // Shapes 0 to 2 run one way and 3 to 5 the other, so street 0 meets only 3, 4 and 5.
      EXPECT_GE(i, 3);
      walked++;
   }
   EXPECT_EQ(walked, 3);
   EXPECT_EQ(axial->getFirstConnectedShape(0, 5), -1);
   EXPECT_EQ(axial->getConnectionDirection(0, 0), -1);
   EXPECT_EQ(axial->getConnectionWeight(0, 0), 0.0);

   IShapeMap* segments = f.segments;
   EXPECT_EQ(segments->getConnectionDirection(0, 0), 2);
   EXPECT_EQ(segments->getConnectionDirection(0, 3), -1);
   const int links = segments->getConnectedShapeCount(0, 0);
   // On a segment map kind 0 is the sum of kinds 1 and 2.
   EXPECT_EQ(links, segments->getConnectedShapeCount(0, 1) + segments->getConnectedShapeCount(0, 2));
   EXPECT_GT(links, 0);

   // A new forward link counts once, with its weight.
   IAttributes* table = f.file.getAttributes(segments);
   const float before = table->getAttribute(0, "Connectivity");
   const int forwardBefore = segments->getConnectedShapeCount(0, 1);
   EXPECT_TRUE(segments->connectDirected(0, 1, 20, 0, 2.5));
   // Repeating the link succeeds but adds nothing: the count and the Connectivity column each grow
   // by one, not two.
   EXPECT_TRUE(segments->connectDirected(0, 1, 20, 0, 2.5));
   EXPECT_EQ(segments->getConnectedShapeCount(0, 1), forwardBefore + 1);
   EXPECT_FLOAT_EQ(table->getAttribute(0, "Connectivity"), before + 1.0f);
   bool seen = false;
   for (int i = segments->getFirstConnectedShape(0, 1); i != -1; i = segments->getNextConnectedShape(0, 1)) {
      if (i == 20) {
         seen = true;
         // Direction and weight are given for the link at which the walk now stands, so they must
         // be read inside the loop. The link was made with 0 as fourth argument, and its direction
         // reads back as 2.
         EXPECT_EQ(segments->getConnectionDirection(0, 1), 2);
         EXPECT_DOUBLE_EQ(segments->getConnectionWeight(0, 1), 2.5);
      }
   }
   EXPECT_TRUE(seen);

   EXPECT_FALSE(axial->connectUndirected(0, 0));
   // Streets 0 and 1 are parallel, so there is no connection to remove.
   EXPECT_FALSE(axial->disconnect(0, 1));
   EXPECT_TRUE(axial->disconnect(0, 3));
   EXPECT_EQ(axial->getConnectedShapeCount(0, 0), 2);
   EXPECT_FALSE(axial->disconnect(0, 3));
   EXPECT_TRUE(axial->connectUndirected(0, 3));
   // Unlike a repeated directed link, a repeated undirected one is refused.
   EXPECT_FALSE(axial->connectUndirected(0, 3));
   EXPECT_EQ(axial->getConnectedShapeCount(3, 0), 3);
   // Connecting everything afresh must not count the existing connections twice: street 0 stays at
   // 3.
   axial->makeAllConnections();
   EXPECT_EQ(axial->getConnectedShapeCount(0, 0), 3);
}

TEST(PluginShapeMap, IntersectionsAndUnlinksChangeTheConnections)
{
   StreetFile f;
   ASSERT_NE(f.axial, nullptr);
   IShapeMap* marks = f.file.insertShapeMap("Marks", MAP_DATA);
   // The crossing of the bottom street (0) and the left street (3).
   addShape(*marks, {DPoint(10.2, 10.1)});
   marks->commitShapes();
   EXPECT_TRUE(f.axial->loadUnlinks(marks));
   // The mark need only be near the crossing. Both streets lose the connection, each going from 3
   // to 2.
   EXPECT_EQ(f.axial->getConnectedShapeCount(0, 0), 2);
   EXPECT_EQ(f.axial->getConnectedShapeCount(3, 0), 2);
   EXPECT_FALSE(f.data->loadUnlinks(marks));
   EXPECT_FALSE(f.axial->loadUnlinks(nullptr));

   IShapeMap* data = f.file.insertShapeMap("Touching", MAP_DATA);
   addShape(*data, {DPoint(0, 0), DPoint(10, 10)});
   addShape(*data, {DPoint(0, 10), DPoint(10, 0)});
   addShape(*data, {DPoint(30, 30), DPoint(40, 40)});
   data->commitShapes();
   // Shapes 0 and 1 cross at (5, 5), which makes one connection. Shape 2 starts at (30, 30), away
   // from both, and gets 0.
   EXPECT_EQ(data->connectIntersected(0), 1);
   EXPECT_EQ(data->connectIntersected(2), 0);
   IAttributes* table = f.file.getAttributes(data);
   EXPECT_TRUE(table->isLockedAttributeColumn("Connectivity"));
   EXPECT_FLOAT_EQ(table->getAttribute(0, "Connectivity"), 1.0f);
}

TEST(PluginShapeMap, TheDisplayedColumnIsNamedAndChosenByName)
{
   LooseMap m;
   addShape(m.wrapper, {DPoint(1, 1)});
   m.wrapper.commitShapes();
   m.map.attributes.insertColumn("Alpha");
   m.map.attributes.insertColumn("Beta");
   EXPECT_STREQ(m.wrapper.getDisplayedAttributeColumn(), "Ref Number");
   m.wrapper.setDisplayedAttributeColumn("Beta");
   EXPECT_STREQ(m.wrapper.getDisplayedAttributeColumn(), "Beta");
   m.wrapper.setDisplayedAttributeColumn("No such column");
   // An unknown name and a null both leave the displayed column as it was.
   m.wrapper.setDisplayedAttributeColumn(nullptr);
   EXPECT_STREQ(m.wrapper.getDisplayedAttributeColumn(), "Beta");
   m.wrapper.setDisplayedAttributeColumn("Ref Number");
   EXPECT_STREQ(m.wrapper.getDisplayedAttributeColumn(), "Ref Number");
   // Set in the map and in its table alike, so that both agree on an index that names no column;
   // the wrapper then answers null.
   m.map.displayedAttribute = -2;
   m.map.attributes.setDisplayColumn(-2);
   EXPECT_EQ(m.wrapper.getDisplayedAttributeColumn(), nullptr);
}

TEST(PluginShapeMap, ExportWritesTheMapInfoPairUnderOneBaseName)
{
   StreetFile f;
   const std::string base = scratchFile("plugin_shapes_", "streets");
   // The format is accepted as "MIF" or "mif", but not in mixed case.
   EXPECT_FALSE(f.axial->exportMap((base + ".MIF").c_str(), "Mif"));
   EXPECT_FALSE(f.axial->exportMap(base.c_str(), "TXT"));
   EXPECT_FALSE(f.axial->exportMap(nullptr, "MIF"));
   // The folders in this path do not exist, so the files cannot be opened for writing.
   EXPECT_FALSE(f.axial->exportMap(scratchFile("plugin_shapes_", "no/such/x").c_str(), "MIF"));
   ASSERT_TRUE(f.axial->exportMap((base + ".MIF").c_str(), "MIF"));
   EXPECT_TRUE(std::filesystem::exists(base + ".mif"));
   EXPECT_TRUE(std::filesystem::exists(base + ".mid"));
   // The extension given by the caller is taken off before .mif and .mid are added, so it must not
   // appear twice.
   EXPECT_FALSE(std::filesystem::exists(base + ".MIF.mif"));

   // What was written reads back as the same six lines.
   IShapeMap* back = f.file.importMap(base.c_str(), "MIF", "Back");
   ASSERT_NE(back, nullptr);
   EXPECT_EQ(back->getShapeCount(), 6);
   ASSERT_TRUE(f.data->exportMap((base + "2.mif").c_str(), "mif"));
   EXPECT_TRUE(std::filesystem::exists(base + "2.mid"));
}

TEST(PluginShapeMap, SegmentAnalysisRunsOnSegmentMapsOnly)
{
   StreetFile f;
   ASSERT_NE(f.segments, nullptr);
   float radii[] = {100.0f};
   // The radius is valid, so the 0 comes from the kind of map. The result is otherwise the number
   // of segments measured.
   EXPECT_EQ(f.axial->analyseSegments(nullptr, 1, radii, nullptr, nullptr, nullptr, true), 0);
   EXPECT_EQ(f.data->analyseSegments(nullptr, 0, nullptr, nullptr, nullptr, nullptr, true), 0);
}

// The names of the table's columns that the binned analysis wrote.
std::vector<std::string> binnedColumns(IGraphFile& file, IShapeMap* map)
{
   std::vector<std::string> names;
   IAttributes* table = file.getAttributes(map);
   for (const char* name = table->getFirstAttributeColumn(); name != nullptr;
        name = table->getNextAttributeColumn()) {
      // Searching backwards from position 0 can match only at the start, so this is a test for the
      // prefix. The names are copied, and the list does not depend on the table's pointers.
      if (std::string(name).rfind("T1024 ", 0) == 0) {
         names.emplace_back(name);
      }
   }
   return names;
}

TEST(PluginShapeMap, SegmentAnalysisMeasuresEverySegmentOrTheSelectedOnes)
{
   StreetFile f;
   ASSERT_NE(f.segments, nullptr);
   const int count = f.segments->getShapeCount();
   // Segments 0 and 2 are selected further down, so there must be at least three.
   ASSERT_GT(count, 2);

   // The last argument set to true measures the whole map. No radii with a null array is a valid
   // call.
   EXPECT_EQ(f.segments->analyseSegments(nullptr, 0, nullptr, nullptr, nullptr, nullptr, true), count);
   const std::vector<std::string> whole = binnedColumns(f.file, f.segments);
   EXPECT_NE(std::find(whole.begin(), whole.end(), "T1024 Choice"), whole.end());
   EXPECT_NE(std::find(whole.begin(), whole.end(), "T1024 Total Depth"), whole.end());

   // A named radius suffixes the columns; an unknown weight column is no weight.
   float radii[] = {100.0f};
   IComm* comm = getIComm();
   EXPECT_EQ(f.segments->analyseSegments(comm, 1, radii, "No such column", nullptr, "Nor this", true), count);
   EXPECT_GT(binnedColumns(f.file, f.segments).size(), whole.size());
   delete comm;

   // Replaces the selection and the next call adds to it, so exactly two segments are measured
   // when the last argument is false.
   f.segments->selectShape(0, true);
   f.segments->selectShape(2, false);
   EXPECT_EQ(f.segments->analyseSegments(nullptr, 0, nullptr, nullptr, nullptr, nullptr, false), 2);
}

TEST(PluginShapeMap, SegmentAnalysisRefusesWhatItCannotRun)
{
   StreetFile f;
   ASSERT_NE(f.segments, nullptr);
   // Counted beforehand to show that a refused call adds no columns.
   const size_t columns = binnedColumns(f.file, f.segments).size();
   // A count of radii with no array, and a radius that is no number.
   EXPECT_EQ(f.segments->analyseSegments(nullptr, 3, nullptr, nullptr, nullptr, nullptr, true), 0);
   float bad[] = {std::nanf("")};
   EXPECT_EQ(f.segments->analyseSegments(nullptr, 1, bad, nullptr, nullptr, nullptr, true), 0);
   EXPECT_EQ(binnedColumns(f.file, f.segments).size(), columns);
}

TEST(PluginShapeMap, HostileIndicesGiveFailureValues)
{
   StreetFile f;
   ASSERT_NE(f.segments, nullptr);
   IShapeMap* maps[] = {f.data, f.axial, f.segments};
   for (IShapeMap* map : maps) {
      const int count = map->getShapeCount();
      // Just below the range, the first index past the end, and both extremes of int, where
      // arithmetic on the index would overflow.
      for (int bad : {-2, -1, count, INT_MAX, INT_MIN}) {
         SCOPED_TRACE(std::string(map->getMapName()) + " index " + std::to_string(bad));
         EXPECT_FALSE(map->isPointShape(bad));
         EXPECT_FALSE(map->isLineShape(bad));
         EXPECT_FALSE(map->isPolyLineShape(bad));
         EXPECT_FALSE(map->isPolygonShape(bad));
         EXPECT_EQ(map->getVertexCount(bad), -1);
         EXPECT_EQ(map->getVertex(bad, 0).x, 0.0);
         // Here the shape is valid and only the vertex index is wrong. A refused vertex or
         // coordinate comes back as zero, which cannot be told from a real zero.
         EXPECT_EQ(map->getVertex(0, bad).x, 0.0);
         EXPECT_EQ(map->getPointCoords(bad).x, 0.0);
         EXPECT_EQ(map->getLineCoords(bad).b.x, 0.0);
         EXPECT_FALSE(map->removeShape(bad));
         // A bad index given with replacement must leave nothing selected.
         map->selectShape(bad, true);
         EXPECT_EQ(map->getSelectedShapeCount(), 0);
         // -1 means failure, while 0 would mean that the shape meets no other.
         EXPECT_EQ(map->connectIntersected(bad), -1);
         EXPECT_FALSE(map->connectUndirected(bad, 0));
         EXPECT_FALSE(map->disconnect(0, bad));
         EXPECT_FALSE(map->connectDirected(bad, 1, 0, 1, 1.0));
         EXPECT_FALSE(map->connectDirected(0, 1, bad, 1, 1.0));
         EXPECT_EQ(map->getConnectedShapeCount(bad, 0), 0);
         EXPECT_EQ(map->getFirstConnectedShape(bad, 0), -1);
         EXPECT_EQ(map->getNextConnectedShape(bad, 0), -1);
         EXPECT_EQ(map->getConnectionDirection(bad, 0), -1);
         EXPECT_EQ(map->getConnectionWeight(bad, 0), 0.0);
         map->setCursorShape(bad);
         const int next = map->getNextShape();
         // A bad cursor is not reported, but the step after it must still give -1 or an index
         // within the map.
         EXPECT_TRUE(next >= -1 && next < count);
      }
      const double nan = std::nan("");
      EXPECT_EQ(map->getShape(DPoint(nan, 0)), -1);
      // Far beyond what an int can hold, so turning it into a grid cell without a range check
      // would be undefined.
      EXPECT_EQ(map->getShape(DPoint(1e300, -1e300)), -1);
      EXPECT_EQ(map->selectShapesWithinRadius(DPoint(0, 0), nan), -1);
      EXPECT_EQ(map->selectShapesWithinRadius(DPoint(0, 0), -1.0), -1);
      EXPECT_EQ(map->getConnectionDirection(0, 0x7fffffff), -1);
   }
   EXPECT_FALSE(f.segments->connectDirected(0, 1, 1, 1, std::nan("")));

   // A wrapper to which no map was given. Its count is -1 and not 0, which tells it apart from an
   // empty map.
   IShapeMap empty;
   EXPECT_EQ(empty.getMapName(), nullptr);
   EXPECT_EQ(empty.getShapeCount(), -1);
   EXPECT_EQ(empty.getFirstShape(), -1);
   EXPECT_EQ(empty.getNextShape(), -1);
   EXPECT_EQ(empty.endShape(false), -1);
   EXPECT_FALSE(empty.exportMap("x", "MIF"));
   EXPECT_EQ(empty.getDisplayedAttributeColumn(), nullptr);
   // These calls return nothing to check; they pass by coming back without touching a map that is
   // not there.
   empty.beginShape();
   empty.addVertex(DPoint(1, 1));
   empty.commitShapes();
   empty.clearMap();
   empty.makeAllConnections();
}
