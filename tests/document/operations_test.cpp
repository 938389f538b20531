#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <functional>
#include <limits>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "document/metagraph.h"
#include "document/operationframe.h"
#include "linefile_test_support.h"
#include "metagraph_test_support.h"
#include "operations_test_support.h"

using doctest::addBox;
using doctest::addDrawing;
using doctest::addFilledRoom;
using doctest::addGriddedDataMap;
using doctest::addSquareRoom;
using doctest::expectWordsConsistent;
using doctest::JobCommunicator;
using doctest::rect;
using doctest::str;
using linefiletest::RacingClock;

namespace {

// The square room's walls as an axial map in front, with a selection.
ShapeGraph& addSelectedAxialMap(MetaGraph& doc)
{
   addSquareRoom(doc);
   EXPECT_TRUE(doc.makeAxialMapFromDrawing(nullptr, "Axial"));
   ShapeGraph& axial = doc.getShapeGraphs().at(static_cast<size_t>(doc.getShapeGraphs().displayedMap));
   pvector<int> first;
   first.push_back(0);
   axial.selectShapes(first, false);
   EXPECT_TRUE(doc.hasSelection());
   return axial;
}

// Lines crossing in a hash, as a data map of line shapes.
ShapeMap& addHashDataMap(MetaGraph& doc)
{
   ShapeMap& map = addGriddedDataMap(doc, "Streets", 4, rect(0, 0, 10, 10));
   map.addLineShape(Line(Point2f(3, 0), Point2f(3, 10)), false, false);
   map.addLineShape(Line(Point2f(7, 0), Point2f(7, 10)), false, false);
   map.addLineShape(Line(Point2f(0, 3), Point2f(10, 3)), false, false);
   map.addLineShape(Line(Point2f(0, 7), Point2f(10, 7)), false, false);
   return map;
}

bool hasColumn(AttributeTable& table, const char* name)
{
   return table.getColumnIndex(name) != -1;
}

AnalysisOptions depthOptions(int pointDepthType)
{
   AnalysisOptions options;
   options.pointDepthType = pointDepthType;
   return options;
}

} // namespace

TEST(DocumentOperations, StepDepthsNeedASelectionAndAFittingMapInFront)
{
   {
      MetaGraph doc;
      ShapeGraph& axial = addSelectedAxialMap(doc);
      const int columns = axial.attributes.getColumnCount();
      // A metric step depth has no meaning on an axial map: nothing runs.
      EXPECT_TRUE(doc.runPointMapAnalysis(nullptr, depthOptions(2), false));
      EXPECT_EQ(axial.attributes.getColumnCount(), columns);
      // A plain step depth does run on it.
      EXPECT_TRUE(doc.runPointMapAnalysis(nullptr, depthOptions(1), false));
      EXPECT_TRUE(hasColumn(axial.attributes, "Step Depth"));
      expectWordsConsistent(doc, "step depths on an axial map");
   }
   {
      MetaGraph doc;
      PointMap& map = addFilledRoom(doc);
      ASSERT_EQ(doc.getFrontClass(), MetaGraph::VIEWVGA);
      const int columns = map.getAttributeTable().getColumnCount();
      EXPECT_FALSE(doc.runPointMapAnalysis(nullptr, depthOptions(1), false));
      EXPECT_FALSE(doc.getLastFailure().empty());
      EXPECT_EQ(map.getAttributeTable().getColumnCount(), columns);
   }
   {
      MetaGraph doc;
      ShapeGraph& axial = addSelectedAxialMap(doc);
      axial.clearSelection();
      EXPECT_FALSE(doc.runPointMapAnalysis(nullptr, depthOptions(1), false));
      EXPECT_FALSE(hasColumn(axial.attributes, "Step Depth"));
   }
}

TEST(DocumentOperations, SegmentMapReplacingTheOnlyAxialMapComesToTheFront)
{
   MetaGraph doc;
   addFilledRoom(doc);
   addHashDataMap(doc);
   ASSERT_TRUE(doc.makeAxialMapFromDataMap(nullptr, "Axial", true, false));
   ASSERT_EQ(doc.getShapeGraphs().size(), 1u);
   const int state = doc.getState();

   ASSERT_TRUE(doc.makeSegmentMapFromAxialMap(nullptr, "Segments", false, false, 0.0));
   ASSERT_EQ(doc.getShapeGraphs().size(), 1u);
   EXPECT_EQ(doc.getShapeGraphs().displayedMap, 0);
   EXPECT_EQ(doc.getShapeGraphs().at(0).mapType, MAP_SEGMENT);
   EXPECT_EQ(str(doc.getShapeGraphs().at(0).getName()), "Segments");
   EXPECT_TRUE(doc.getState() & MetaGraph::SHAPEGRAPHS);
   EXPECT_EQ(doc.getState(), state);
   EXPECT_EQ(doc.getFrontClass(), MetaGraph::VIEWAXIAL);
   expectWordsConsistent(doc, "segment map replacing its axial map");

   // Kept, the axial map stays where it was and the segment map follows it.
   MetaGraph kept;
   addHashDataMap(kept);
   ASSERT_TRUE(kept.makeAxialMapFromDataMap(nullptr, "Axial", true, true));
   ASSERT_TRUE(kept.makeSegmentMapFromAxialMap(nullptr, "Segments", true, true, 0.0));
   ASSERT_EQ(kept.getShapeGraphs().size(), 2u);
   EXPECT_EQ(kept.getShapeGraphs().displayedMap, 1);
   EXPECT_GT(kept.getShapeGraphs().at(0).getShapeCount(), 0);
   expectWordsConsistent(kept, "segment map beside its axial map");
}

namespace {

// The hash of streets as an axial map and, displayed, its segment map.
ShapeGraph& addHashSegmentMap(MetaGraph& doc)
{
   addHashDataMap(doc);
   EXPECT_TRUE(doc.makeAxialMapFromDataMap(nullptr, "Axial", true, false));
   EXPECT_TRUE(doc.makeSegmentMapFromAxialMap(nullptr, "Segments", true, false, 0.0));
   return doc.getShapeGraphs().at(static_cast<size_t>(doc.getShapeGraphs().displayedMap));
}

// Every column of a table by name, its values as raw bits.
std::map<std::string, std::vector<uint32_t>> tableBits(const AttributeTable& table)
{
   std::map<std::string, std::vector<uint32_t>> out;
   for (int c = 0; c < table.getColumnCount(); c++) {
      std::vector<uint32_t>& bits = out[str(table.getColumnName(c))];
      for (int row = 0; row < table.getRowCount(); row++) {
         const float v = table.getValue(row, c);
         uint32_t b;
         std::memcpy(&b, &v, sizeof b);
         bits.push_back(b);
      }
   }
   return out;
}

// Remembers the document's state word when a run announces its records.
class StateWatch : public Communicator
{
public:
   explicit StateWatch(const MetaGraph& doc) : m_doc(doc) {}
   void postMessage(int message, int) override
   {
      if (message == NUM_RECORDS) {
         statesSeen.push_back(m_doc.getState());
      }
   }
   std::vector<int> statesSeen;

private:
   const MetaGraph& m_doc;
};

} // namespace

TEST(DocumentOperations, SegmentAnalysisWithBinsRunsTheBinnedSearchAsTheOptionsSay)
{
   struct Case
   {
      const char* what;
      int bins;
      bool choice;
      int radiusType;
      std::vector<double> radii;
      bool weighted;
      const char* shown;
   } cases[] = {
       {"choice, metric radii, weighted by length", 1024, true, 1, {-1, 4}, true, "T1024 Choice"},
       {"eight bins, no choice, a step radius", 8, false, 0, {2}, false, "T8 Total Depth R2 step"},
       {"angular radii", 1024, true, 2, {0.5, -1}, false, "T1024 Choice"},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      MetaGraph doc;
      ShapeGraph& map = addHashSegmentMap(doc);
      ASSERT_EQ(map.mapType, MAP_SEGMENT);
      AnalysisOptions options;
      options.tulipBins = c.bins;
      options.choice = c.choice ? 1 : 0;
      options.radiusType = c.radiusType;
      for (double r : c.radii) {
         options.radiusList.push_back(r);
      }
      options.weightColumn = c.weighted ? map.attributes.getColumnIndex("Segment Length") : -1;

      // The same analysis called on a twin map directly, as the options
      // name it: no second weight, no route weight, every origin.
      MetaGraph twin;
      ShapeGraph& direct = addHashSegmentMap(twin);
      ASSERT_EQ(direct.computeTulipMeasures(nullptr, c.bins, c.choice, c.radiusType, options.radiusList,
                                            options.weightColumn, -1, -1, false, true),
                direct.getShapeCount());

      StateWatch watch(doc);
      ASSERT_TRUE(doc.runSegmentAnalysis(&watch, options));
      EXPECT_TRUE(doc.getLastFailure().empty()) << doc.getLastFailure();
      ASSERT_EQ(watch.statesSeen.size(), 1u);
      EXPECT_FALSE(watch.statesSeen[0] & MetaGraph::SHAPEGRAPHS) << "the segment map is not drawn while it changes";
      EXPECT_TRUE(doc.getState() & MetaGraph::SHAPEGRAPHS);
      EXPECT_EQ(tableBits(map.attributes), tableBits(direct.attributes));
      EXPECT_EQ(map.getDisplayedAttribute(), map.attributes.getColumnIndex(c.shown));
      EXPECT_FALSE(hasColumn(map.attributes, "Angular Mean Depth"));
      expectWordsConsistent(doc, c.what);
   }

   // No bins: the full angular analysis.
   MetaGraph doc;
   ShapeGraph& map = addHashSegmentMap(doc);
   AnalysisOptions full;
   full.tulipBins = 0;
   full.radiusList.push_back(-1.0);
   ASSERT_TRUE(doc.runSegmentAnalysis(nullptr, full));
   EXPECT_TRUE(hasColumn(map.attributes, "Angular Mean Depth"));
   EXPECT_FALSE(hasColumn(map.attributes, "T1024 Choice"));
}

TEST(DocumentOperations, BinnedSegmentAnalysisThatMeasuresNothingFailsWithItsReason)
{
   struct Case
   {
      const char* what;
      std::function<void(MetaGraph&, AnalysisOptions&)> set;
      // An empty map gains the columns, with no rows to fill.
      bool sameColumns;
   } cases[] = {
       {"too few bins", [](MetaGraph&, AnalysisOptions& o) { o.tulipBins = 2; }, true},
       {"an axial map displayed", [](MetaGraph& doc, AnalysisOptions&) { doc.getShapeGraphs().setDisplayedMap(0); },
        true},
       {"an empty segment map", [](MetaGraph& doc, AnalysisOptions&) { doc.addShapeGraph("Empty", MAP_SEGMENT); },
        false},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      MetaGraph doc;
      addHashSegmentMap(doc);
      AnalysisOptions options;
      options.tulipBins = 1024;
      options.radiusList.push_back(-1.0);
      c.set(doc, options);
      ShapeGraph& shown = doc.getShapeGraphs().at(static_cast<size_t>(doc.getShapeGraphs().displayedMap));
      const auto before = tableBits(shown.attributes);
      const int state = doc.getState();
      EXPECT_FALSE(doc.runSegmentAnalysis(nullptr, options));
      EXPECT_FALSE(doc.getLastFailure().empty()) << "a failure, not a cancellation";
      if (c.sameColumns) {
         EXPECT_EQ(tableBits(shown.attributes), before);
      }
      EXPECT_EQ(shown.attributes.getRowCount(), static_cast<int>(before.begin()->second.size()));
      EXPECT_EQ(doc.getState(), state);
      expectWordsConsistent(doc, c.what);
   }
}

TEST(DocumentOperations, ConversionRemovingTheOnlyDataMapHandsTheBackToTheFront)
{
   MetaGraph doc;
   addFilledRoom(doc);
   addHashDataMap(doc);
   ASSERT_EQ(doc.getViewClass(), 0x22);
   ASSERT_TRUE(doc.makeAxialMapFromDataMap(nullptr, "Axial", false, true));
   EXPECT_EQ(doc.getViewClass(), 0x06);
   EXPECT_FALSE(doc.getState() & MetaGraph::DATAMAPS);
   EXPECT_EQ(doc.getDataMaps().size(), 0u);
   EXPECT_TRUE(doc.getState() & MetaGraph::SHAPEGRAPHS);
   expectWordsConsistent(doc, "axial map replacing its data map");

   // A data map of nothing convertible makes no map and keeps its source.
   MetaGraph empty;
   addGriddedDataMap(empty, "Nothing", 1, rect(0, 0, 1, 1));
   const int state = empty.getState();
   const int view = empty.getViewClass();
   EXPECT_FALSE(empty.makeAxialMapFromDataMap(nullptr, "Axial", false, false));
   EXPECT_FALSE(empty.makeSegmentMapFromDataMap(nullptr, "Segments", false, false));
   EXPECT_FALSE(empty.makeConvexMap(nullptr, "Convex", false, 1));
   EXPECT_EQ(empty.getDataMaps().size(), 1u);
   EXPECT_EQ(empty.getShapeGraphs().size(), 0u);
   EXPECT_EQ(empty.getState(), state);
   EXPECT_EQ(empty.getViewClass(), view);
   expectWordsConsistent(empty, "failed conversions");
}

TEST(DocumentOperations, DataMapFromTheDrawingNumbersLayersAndHidesThem)
{
   MetaGraph doc;
   addDrawing(doc, {Line(Point2f(0, 0), Point2f(4, 0)), Line(Point2f(0, 1), Point2f(4, 1))},
              rect(0, 0, 10, 10));
   auto& set = doc.getDrawing().tail();
   set.push_back(ShapeMap(pstring("Second"), 0));
   set.tail().addLineShape(Line(Point2f(5, 5), Point2f(9, 9)), false, false);
   doc.getBspTree().built = true;

   ASSERT_TRUE(doc.makeDataMap(nullptr, "From drawing", true, -1));
   ASSERT_EQ(doc.getDataMaps().size(), 1u);
   ShapeMap& map = doc.getDataMaps().at(0);
   ASSERT_EQ(map.getShapeCount(), 3);
   const int column = map.attributes.getColumnIndex("Drawing Layer");
   ASSERT_NE(column, -1);
   std::vector<float> layers;
   for (int row = 0; row < map.attributes.getRowCount(); row++) {
      layers.push_back(map.attributes.getValue(row, column));
   }
   EXPECT_EQ(layers, (std::vector<float>{1, 1, 2}));
   EXPECT_EQ(map.attributes.getColumn(column).min, 1.0);
   EXPECT_EQ(map.attributes.getColumn(column).max, 2.0);
   EXPECT_EQ(set.at(0).show, 0);
   EXPECT_EQ(set.at(1).show, 0);
   EXPECT_FALSE(doc.getBspTree().built) << "the tree of the shown lines no longer fits";
   EXPECT_EQ(doc.getFrontClass(), MetaGraph::VIEWDATA);
   EXPECT_EQ(map.getDisplayedAttribute(), -1);
   expectWordsConsistent(doc, "data map from the drawing");

   // Nothing shown is left to copy: no map is made.
   EXPECT_FALSE(doc.makeDataMap(nullptr, "Again", true, -1));
   EXPECT_EQ(doc.getDataMaps().size(), 1u);
   EXPECT_TRUE(doc.getState() & MetaGraph::DATAMAPS);
   expectWordsConsistent(doc, "data map from a hidden drawing");
}

TEST(DocumentOperations, DataMapFromAShapeGraphCopiesShapesAndColumnsOnRequest)
{
   MetaGraph doc;
   addHashDataMap(doc);
   ASSERT_TRUE(doc.makeAxialMapFromDataMap(nullptr, "Axial", false, false));
   const int shapes = doc.getShapeGraphs().at(0).getShapeCount();

   ASSERT_TRUE(doc.makeDataMap(nullptr, "Shapes only", true, 0));
   ShapeMap& bare = doc.getDataMaps().tail();
   EXPECT_EQ(bare.getShapeCount(), shapes);
   EXPECT_FALSE(hasColumn(bare.attributes, "Connectivity"));

   doc.setViewClass(MetaGraph::SHOWAXIALTOP);
   ASSERT_TRUE(doc.makeDataMap(nullptr, "With columns", false, 1));
   ShapeMap& full = doc.getDataMaps().tail();
   EXPECT_EQ(full.getShapeCount(), shapes);
   EXPECT_TRUE(hasColumn(full.attributes, "Connectivity"));
   EXPECT_EQ(doc.getShapeGraphs().size(), 0u) << "the shape graph was not kept";
   EXPECT_FALSE(doc.getState() & MetaGraph::SHAPEGRAPHS);
   EXPECT_EQ(doc.getViewClass(), MetaGraph::VIEWDATA);
   expectWordsConsistent(doc, "data maps from a shape graph");
}

TEST(DocumentOperations, MapsCopiedIntoTheDrawingGoToOneConvertedMapsSet)
{
   MetaGraph doc;
   addSquareRoom(doc);
   ShapeMap& streets = addHashDataMap(doc);
   const size_t sets = doc.getDrawing().size();
   ASSERT_TRUE(doc.makeDrawingFromMap(nullptr, "Streets copy", 0));
   ASSERT_TRUE(doc.makeDrawingFromMap(nullptr, "Streets again", 0));
   ASSERT_EQ(doc.getDrawing().size(), sets + 1);
   auto& converted = doc.getDrawing().tail();
   EXPECT_EQ(str(converted.m_name), "Converted Maps");
   ASSERT_EQ(converted.size(), 2u);
   EXPECT_EQ(str(converted.at(1).getName()), "Streets again");
   EXPECT_EQ(converted.at(0).getShapeCount(), streets.getShapeCount());
   EXPECT_EQ(converted.at(0).mapType, 0);
   EXPECT_TRUE(doc.getState() & MetaGraph::LINEDATA);
   const Rect2f whole = doc.getDrawing().m_region;
   EXPECT_EQ(whole.min.x, 0.0);
   EXPECT_EQ(whole.max.x, 10.0);

   // An empty map adds no layer but is no failure.
   addGriddedDataMap(doc, "Empty", 1, rect(0, 0, 1, 1));
   EXPECT_TRUE(doc.makeDrawingFromMap(nullptr, "Empty copy", 0));
   EXPECT_EQ(converted.size(), 2u);
   // No shape graph to copy from.
   EXPECT_FALSE(doc.makeDrawingFromMap(nullptr, "Graph copy", 1));
   expectWordsConsistent(doc, "copies into the drawing");
}

TEST(DocumentOperations, IsovistShapesGoIntoOneIsovistsMap)
{
   {
      MetaGraph blind;
      addHashDataMap(blind);
      blind.addShapeGraph("Axial", MAP_AXIAL);
      ASSERT_EQ(blind.getViewClass(), 0x44);
      EXPECT_EQ(blind.addIsovistShape(nullptr, Point2f(5, 5), 0, 0, true), 0) << "no lines to see";
      EXPECT_EQ(blind.getDataMaps().size(), 1u);
      EXPECT_EQ(blind.getViewClass(), 0x44) << "nothing made, nothing brought forward";
   }
   MetaGraph doc;
   addSquareRoom(doc);
   EXPECT_EQ(doc.addIsovistShape(nullptr, Point2f(5, 5), 0, 0, true), 2);
   ASSERT_EQ(doc.getDataMaps().size(), 1u);
   ShapeMap& isovists = doc.getDataMaps().at(0);
   EXPECT_EQ(str(isovists.getName()), "Isovists");
   EXPECT_EQ(doc.addIsovistShape(nullptr, Point2f(2, 2), 0, 0, false), 1);
   ASSERT_EQ(isovists.getShapeCount(), 2);
   EXPECT_NEAR(isovists.attributes.getValue(0, isovists.attributes.getColumnIndex("Isovist Area")),
               100.0, 1e-3);
   EXPECT_EQ(isovists.shapeAt(1).centroid.x, 2.0);
   EXPECT_TRUE(hasColumn(isovists.attributes, "Isovist Perimeter")) << "full measures asked for";
   EXPECT_EQ(doc.getFrontClass(), MetaGraph::VIEWDATA);
   expectWordsConsistent(doc, "isovist shapes");
}

TEST(DocumentOperations, IsovistsAlongAPathLookAlongEachStep)
{
   MetaGraph doc;
   addSquareRoom(doc);
   ShapeMap& paths = addGriddedDataMap(doc, "Paths", 2, rect(0, 0, 10, 10));
   pqvector<Point2f> route;
   for (const Point2f& p : {Point2f(1, 1), Point2f(5, 1), Point2f(5, 1), Point2f(5, 5), Point2f(9, 9)}) {
      route.push_back(p);
   }
   paths.addPolyShape(route, true, false);
   pvector<int> first;
   first.push_back(0);
   paths.selectShapes(first, false);

   EXPECT_EQ(doc.addIsovistPathShapes(nullptr, 2 * M_PI, true), 2);
   const int64_t index = doc.getDataMaps().findMapIndex("Isovists");
   ASSERT_NE(index, -1);
   ShapeMap& isovists = doc.getDataMaps().at(static_cast<size_t>(index));
   // Four points, one repeated: three steps of length, each one isovist.
   EXPECT_EQ(isovists.getShapeCount(), 3);
   EXPECT_EQ(doc.getDataMaps().displayedMap, index);

   // A quarter field of view looking along +x from (1, 1) sees less.
   EXPECT_EQ(doc.getDataMaps().at(0).hasSelection, 0) << "the path map lost its selection";
   doc.getDataMaps().setDisplayedMap(0);
   paths.selectShapes(first, false);
   EXPECT_EQ(doc.addIsovistPathShapes(nullptr, M_PI / 2, true), 1);
   ASSERT_EQ(isovists.getShapeCount(), 6);
   const int area = isovists.attributes.getColumnIndex("Isovist Area");
   EXPECT_LT(isovists.attributes.getValue(3, area), isovists.attributes.getValue(0, area) / 2);

   // A plain polyline of four points gives three; a line gives one at the
   // point it was drawn from.
   ShapeMap& more = addGriddedDataMap(doc, "More paths", 2, rect(0, 0, 10, 10));
   pqvector<Point2f> four;
   for (const Point2f& p : {Point2f(1, 9), Point2f(9, 9), Point2f(9, 1), Point2f(1, 1)}) {
      four.push_back(p);
   }
   more.addPolyShape(four, true, false);
   more.addLineShape(Line(Point2f(8, 2), Point2f(2, 2)), false, false);
   pvector<int> both;
   both.push_back(0);
   both.push_back(1);
   more.selectShapes(both, false);
   ASSERT_EQ(doc.addIsovistPathShapes(nullptr, M_PI / 2, true), 1);
   ASSERT_EQ(isovists.getShapeCount(), 10);
   EXPECT_EQ(isovists.shapeAt(6).centroid.x, 1.0);
   EXPECT_EQ(isovists.shapeAt(6).centroid.y, 9.0);
   EXPECT_EQ(isovists.shapeAt(9).centroid.x, 8.0) << "the line's first point";
   EXPECT_EQ(isovists.shapeAt(9).centroid.y, 2.0);
   // Looking along -x from (8, 2) the quarter view reaches the wall at
   // x = 0: more than looking along +x would, towards x = 10.
   EXPECT_GT(isovists.attributes.getValue(9, area), 8.0);

   // Points are no path.
   doc.getDataMaps().setDisplayedMap(0);
   doc.setViewClass(MetaGraph::SHOWSHAPETOP);
   paths.addPointShape(Point2f(3, 3), false);
   pvector<int> point;
   point.push_back(1);
   paths.selectShapes(point, false);
   EXPECT_EQ(doc.addIsovistPathShapes(nullptr, 2 * M_PI, true), 0);
   paths.clearSelection();
   EXPECT_EQ(doc.addIsovistPathShapes(nullptr, 2 * M_PI, true), 0);
   EXPECT_EQ(isovists.getShapeCount(), 10);
   expectWordsConsistent(doc, "isovists along a path");
}

TEST(DocumentOperations, ThroughVisionLeavesNoWorkingColumns)
{
   MetaGraph doc;
   PointMap& map = addFilledRoom(doc);
   map.getAttributeTable().clearRowsAndColumns();
   ASSERT_TRUE(doc.makeGraph(nullptr, 0, -1.0));
   AnalysisOptions options;
   options.outputType = 4;
   ASSERT_TRUE(doc.runPointMapAnalysis(nullptr, options, false));
   AttributeTable& table = map.getAttributeTable();
   EXPECT_TRUE(hasColumn(table, "Through vision"));
   EXPECT_FALSE(hasColumn(table, "__Internal_Gate"));
   EXPECT_FALSE(hasColumn(table, "__Internal_Gate_Counts"));
   EXPECT_EQ(doc.getDataMaps().size(), 0u);

   // With a gate, each gate's points' counts are added up into it.
   ShapeMap& gates = addGriddedDataMap(doc, "Gates", 1, rect(0, 0, 10, 10));
   addBox(gates, rect(4, 4, 6, 6));
   doc.setViewClass(MetaGraph::SHOWVGATOP);
   options.gateLayer = 0;
   ASSERT_TRUE(doc.runPointMapAnalysis(nullptr, options, false));
   EXPECT_FALSE(hasColumn(table, "__Internal_Gate"));
   EXPECT_FALSE(hasColumn(table, "__Internal_Gate_Counts"));
   const int counts = gates.attributes.getColumnIndex("Thru Vision Counts");
   ASSERT_NE(counts, -1);
   EXPECT_GT(gates.attributes.getValue(0, counts), 0.0f);
   EXPECT_FALSE(hasColumn(gates.attributes, "__Internal_Gate_Counts"));

   options.gateLayer = 5;
   EXPECT_FALSE(doc.runPointMapAnalysis(nullptr, options, false)) << "no such gate map";
   EXPECT_FALSE(hasColumn(table, "__Internal_Gate"));
   expectWordsConsistent(doc, "through vision");
}

TEST(DocumentOperations, AllLineBuildThatFailsOrIsCancelledKeepsTheWords)
{
   MetaGraph doc;
   EXPECT_FALSE(doc.makeAllLineMap(nullptr, Point2f(5, 5))) << "no drawing";
   EXPECT_EQ(doc.getState(), 0);
   EXPECT_EQ(doc.getViewClass(), 0);
   expectWordsConsistent(doc, "all-line map without a drawing");

   addFilledRoom(doc);
   addHashDataMap(doc);
   ASSERT_TRUE(doc.makeAxialMapFromDataMap(nullptr, "Axial", true, false));
   const int state = doc.getState();
   const int view = doc.getViewClass();
   ASSERT_TRUE(doc.setDrawingLayerShown(0, 0, false));
   EXPECT_FALSE(doc.makeAllLineMap(nullptr, Point2f(5, 5))) << "no lines shown";
   EXPECT_EQ(doc.getState(), state);
   EXPECT_EQ(doc.getViewClass(), view);
   ASSERT_TRUE(doc.setDrawingLayerShown(0, 0, true));
   {
      RacingClock clock;
      JobCommunicator cancelled(true);
      EXPECT_FALSE(doc.makeAllLineMap(&cancelled, Point2f(5, 5)));
      EXPECT_TRUE(doc.getLastFailure().empty()) << "a cancellation is no error";
   }
   EXPECT_EQ(doc.getState(), state);
   EXPECT_EQ(doc.getViewClass(), view);
   EXPECT_EQ(doc.getShapeGraphs().size(), 1u);
   EXPECT_EQ(doc.getShapeGraphs().allLineMapIndex, -1);
   expectWordsConsistent(doc, "cancelled all-line map");

   // The fewest-line maps need an all-line map.
   EXPECT_FALSE(doc.makeFewestLineMaps(nullptr, -1));
   EXPECT_EQ(doc.getState(), state);
   expectWordsConsistent(doc, "fewest-line maps without an all-line map");
}

TEST(DocumentOperations, AllLineBuildThatFindsNoCornerSaysWhatItNeeds)
{
   // A corridor drawn with single-line walls and a door gap: from a point
   // beside the gap the nearest wall ends are ends, not corners, so the
   // build has nowhere to start. It says so, and adds no map.
   MetaGraph doc;
   addDrawing(doc,
              {Line(Point2f(0, 0), Point2f(30, 0)), Line(Point2f(0, 4), Point2f(14, 4)),
               Line(Point2f(16, 4), Point2f(30, 4))},
              rect(0, 0, 30, 4));
   EXPECT_FALSE(doc.makeAllLineMap(nullptr, Point2f(15, 3)));
   EXPECT_EQ(doc.getLastFailure(), docops::NO_CORNERS);
   EXPECT_EQ(doc.getShapeGraphs().size(), 0u);
   EXPECT_EQ(doc.getShapeGraphs().allLineMapIndex, -1);
   expectWordsConsistent(doc, "all-line map without corners");

   // The rule for corners is kept: a room has them, and a build that works
   // leaves no failure behind.
   MetaGraph room;
   addSquareRoom(room);
   ASSERT_TRUE(room.makeAllLineMap(nullptr, Point2f(5, 5)));
   EXPECT_TRUE(room.getLastFailure().empty());
}

TEST(DocumentOperations, ModelErrorsBecomeTheOperationsFailure)
{
   MetaGraph doc;
   addSquareRoom(doc);
   ASSERT_TRUE(doc.makeAllLineMap(nullptr, Point2f(5, 5)));
   ASSERT_NE(doc.getShapeGraphs().allLineMapIndex, -1);
   // Tables that name corners which do not exist make the reduction throw
   // the document's error.
   ShapeGraph& allLine =
       doc.getShapeGraphs().at(static_cast<size_t>(doc.getShapeGraphs().allLineMapIndex));
   ASSERT_GT(allLine.vertexLists.size(), 0u);
   allLine.vertexLists[0].push_back(99999);
   const size_t maps = doc.getShapeGraphs().size();
   const int state = doc.getState();
   const int view = doc.getViewClass();
   EXPECT_FALSE(doc.makeFewestLineMaps(nullptr, 1));
   EXPECT_FALSE(doc.getLastFailure().empty());
   EXPECT_EQ(doc.getShapeGraphs().size(), maps);
   EXPECT_EQ(doc.getState(), state);
   EXPECT_EQ(doc.getViewClass(), view);
   expectWordsConsistent(doc, "damaged all-line tables");

   // A later success clears the text.
   EXPECT_EQ(doc.addIsovistShape(nullptr, Point2f(5, 5), 0, 0, true), 2);
   EXPECT_TRUE(doc.getLastFailure().empty());
}

TEST(DocumentOperations, TextTableBecomesADisplayedDataMapOrNothing)
{
   MetaGraph doc;
   std::istringstream good("Ref\tx\ty\tValue\n1\t1\t1\t4\n2\t3\t3\t5\n");
   const int index = doc.importTextTable(good, "Table", false);
   ASSERT_EQ(index, 0);
   EXPECT_TRUE(doc.getState() & MetaGraph::DATAMAPS);
   EXPECT_EQ(doc.getFrontClass(), MetaGraph::VIEWDATA);
   EXPECT_EQ(doc.getDataMaps().at(0).attributes.getRowCount(), 2);

   std::istringstream bad("");
   const int state = doc.getState();
   EXPECT_EQ(doc.importTextTable(bad, "Broken", false), -1);
   EXPECT_EQ(doc.getDataMaps().size(), 1u);
   EXPECT_EQ(doc.getState(), state);
   expectWordsConsistent(doc, "text tables");
}

TEST(DocumentOperations, EveryKindOfThrownErrorEndsTheWorkAsAFailure)
{
   using docops::WorkEnd;
   struct Case
   {
      const char* what;
      std::function<void()> raise;
      WorkEnd end;
      const char* text;
   };
   const std::vector<Case> cases = {
       {"cancellation", [] { throw Communicator::CancelledException(); }, WorkEnd::Cancelled, ""},
       {"document error", [] { throw MetaGraph::Error("The tables are damaged"); }, WorkEnd::Failed,
        "The tables are damaged"},
       {"string parse error", [] { throw pstring::exception(pstring::exception::NOT_A_NUMBER); },
        WorkEnd::Failed, nullptr},
       {"container error", [] { throw pexception(pexception::STREAM_READ); }, WorkEnd::Failed, nullptr},
       {"exhausted memory", [] { throw std::bad_alloc(); }, WorkEnd::Failed, "Not enough memory"},
       {"bare text", [] { throw "Use with a show command"; }, WorkEnd::Failed, "Use with a show command"},
       {"reader's text", [] { throw std::string("Unexpected end of element"); }, WorkEnd::Failed,
        "Unexpected end of element"},
       {"anything else", [] { throw 7; }, WorkEnd::Failed, nullptr},
   };
   for (const Case& c : cases) {
      std::string failure = "left over";
      EXPECT_EQ(docops::runCatching(failure, [&] {
                   c.raise();
                   return true;
                }),
                c.end)
          << c.what;
      if (c.text != nullptr) {
         EXPECT_EQ(failure, c.text) << c.what;
      } else {
         EXPECT_FALSE(failure.empty()) << c.what;
      }
   }
   std::string failure = "left over";
   EXPECT_EQ(docops::runCatching(failure, [] { return false; }), WorkEnd::Refused);
   EXPECT_EQ(docops::runCatching(failure, [] { return true; }), WorkEnd::Done);
   EXPECT_TRUE(failure.empty());
}

TEST(DocumentOperations, WorkThatThrowsLeavesNoHalfMadeMaps)
{
   MetaGraph doc;
   addHashDataMap(doc);
   ASSERT_TRUE(doc.makeAxialMapFromDataMap(nullptr, "Axial", true, false));
   doc.getShapeGraphs().allLineMapIndex = -1;
   const docops::MapListMark mark(doc);
   doc.getShapeGraphs().addMap("Half made", MAP_AXIAL);
   doc.getShapeGraphs().addMap("All-Line Map", MAP_ALLLINE);
   doc.getShapeGraphs().allLineMapIndex = 2;
   doc.getDataMaps().addMap("Half made", MAP_DATA);
   doc.appendNewMap("Half made");
   mark.rollBack(doc);
   EXPECT_EQ(doc.getShapeGraphs().size(), 1u);
   EXPECT_EQ(doc.getShapeGraphs().displayedMap, 0);
   EXPECT_EQ(doc.getShapeGraphs().allLineMapIndex, -1);
   EXPECT_EQ(doc.getDataMaps().size(), 1u);
   EXPECT_EQ(doc.getDataMaps().displayedMap, 0);
   EXPECT_EQ(doc.getPointMaps().size(), 0u);
   EXPECT_EQ(doc.getPointMaps().m_displayedMap, -1);
   expectWordsConsistent(doc, "rolling back half-made maps");
}

TEST(DocumentOperations, FillAndGraphBuildWorkOnTheDisplayedPointMap)
{
   MetaGraph doc;
   addSquareRoom(doc);
   ASSERT_TRUE(doc.defineGrid(1.0, Point2f(0, 0)));
   EXPECT_TRUE(doc.floodFillPoints(Point2f(5, 5), -1, nullptr));
   PointMap& map = doc.getDisplayedPointMap();
   const int points = map.getPointCount();
   EXPECT_GT(points, 0);
   // A seed on a filled cell fills nothing, and says so.
   EXPECT_FALSE(doc.floodFillPoints(Point2f(5, 5), 0, nullptr));
   EXPECT_FALSE(doc.floodFillPoints(Point2f(50, 50), 0, nullptr)) << "outside the grid";
   EXPECT_EQ(map.getPointCount(), points);

   addHashDataMap(doc);
   ASSERT_EQ(doc.getViewClass(), 0x22);
   ASSERT_TRUE(doc.makeGraph(nullptr, 0, -1.0));
   EXPECT_TRUE(map.isProcessed());
   EXPECT_TRUE(doc.getState() & MetaGraph::ANGULARGRAPH);
   EXPECT_EQ(doc.getViewClass(), 0x41) << "point maps in front, the data maps behind";
   expectWordsConsistent(doc, "graph build");

   MetaGraph none;
   EXPECT_FALSE(none.makeGraph(nullptr, 0, -1.0));
   EXPECT_FALSE(none.floodFillPoints(Point2f(5, 5), 0, nullptr));
   EXPECT_FALSE(none.runAxialAnalysis(nullptr, AnalysisOptions(), false));
   EXPECT_FALSE(none.makeAxialMapFromDataMap(nullptr, "Axial", true, true));
   EXPECT_FALSE(none.getLastFailure().empty());
   EXPECT_FALSE(none.unsupportedTask());
   expectWordsConsistent(none, "operations on an empty document");
}

TEST(DocumentOperations, DrawingsTooFarOutForAGridAreRefusedBeforeAnyMapIsMade)
{
   const double inf = std::numeric_limits<double>::infinity();
   struct Case
   {
      const char* what;
      Rect2f extent;
      Point2f from;
   };
   const Case cases[] = {
       {"at 1e200", rect(1e200, 1e200, 1e200, 1e200), Point2f(1e200, 1e200)},
       {"reaching 1e16", rect(0, 0, 1e16, 10), Point2f(0, 0)},
       {"with a corner at infinity", rect(0, 0, inf, 10), Point2f(0, 0)},
       {"with a corner not a number", rect(0, 0, std::nan(""), 10), Point2f(0, 0)},
   };
   for (const Case& c : cases) {
      MetaGraph doc;
      addDrawing(doc, {Line(c.from, c.from + Point2f(10, 0)), Line(c.from, c.from + Point2f(0, 10))}, c.extent);
      EXPECT_FALSE(doc.defineGrid(1.0, Point2f(0, 0))) << c.what;
      EXPECT_EQ(doc.getLastFailure(), MetaGraph::UNGRIDDABLE_DRAWING) << c.what;
      EXPECT_EQ(doc.getPointMaps().size(), 0u) << c.what;
      EXPECT_FALSE(doc.makeAxialMapFromDrawing(nullptr, "Axial")) << c.what;
      EXPECT_EQ(doc.getLastFailure(), MetaGraph::UNGRIDDABLE_DRAWING) << c.what;
      EXPECT_FALSE(doc.makeConvexMap(nullptr, "Convex", false, -1)) << c.what;
      EXPECT_FALSE(doc.makeAllLineMap(nullptr, c.from + Point2f(1, 1))) << c.what;
      EXPECT_EQ(doc.getLastFailure(), MetaGraph::UNGRIDDABLE_DRAWING) << c.what;
      EXPECT_EQ(doc.getShapeGraphs().size(), 0u) << c.what;
      expectWordsConsistent(doc, c.what);
   }

   // A plan on a national grid is gridded as it is at the origin.
   int points[2] = {};
   for (int moved = 0; moved < 2; moved++) {
      MetaGraph doc;
      const Point2f at = moved ? Point2f(5e6, 5e6) : Point2f(0, 0);
      addDrawing(doc, {Line(at, at + Point2f(10, 0)), Line(at + Point2f(10, 0), at + Point2f(10, 10)),
                       Line(at + Point2f(10, 10), at + Point2f(0, 10)), Line(at + Point2f(0, 10), at)},
                 Rect2f(at, at + Point2f(10, 10)));
      ASSERT_TRUE(doc.defineGrid(0.5, Point2f(0, 0)));
      EXPECT_TRUE(doc.floodFillPoints(at + Point2f(5.1, 5.1), 0, nullptr));
      points[moved] = doc.getDisplayedPointMap().getPointCount();
   }
   EXPECT_GT(points[0], 0);
   EXPECT_EQ(points[1], points[0]);
}
