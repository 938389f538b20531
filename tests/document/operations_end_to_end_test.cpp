/*
 * Drives a whole MetaGraph document through a user's work on one office plan and checks what
 * saving, opening, undoing and cancelling leave behind. workOffice runs the session up to a chosen
 * step. describe flattens a document into named strings, and two such descriptions are compared to
 * find what changed. The parameterised test cancels each listed operation on a prepared document,
 * with an uncancelled run on a twin as control; the two other tests take the full session through
 * files and cover the flood fill, the fewest-line maps and the agents.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "document/metagraph.h"
#include "linefile_test_support.h"
#include "metagraph_test_support.h"
#include "operations_test_support.h"

using doctest::expectWordsConsistent;
using doctest::JobCommunicator;
using doctest::str;
using linefiletest::RacingClock;

namespace {

// Nine significant digits are enough to tell any two different floats apart; doubles that differ
// only beyond the ninth digit give the same text.
std::string number(double v)
{
   char text[40];
   std::snprintf(text, sizeof text, "%.9g", v);
   return text;
}

// Every value of a table, one entry per column, keyed by its name under
// the given prefix, rows in key order with their keys.
void describeTable(const std::string& prefix, const AttributeTable& table,
                   std::map<std::string, std::string>& out)
{
   std::string keys;
   for (int row = 0; row < table.getRowCount(); row++) {
      keys += std::to_string(table.getRowKey(row)) + " ";
   }
   out[prefix + " rows"] = keys;
   for (int c = 0; c < table.getColumnCount(); c++) {
      std::string values;
      for (int row = 0; row < table.getRowCount(); row++) {
         values += number(table.getValue(row, c)) + " ";
      }
      // Naming the entry after the column leaves its position out of the comparison. Two columns
      // of the same name would share one entry, with the later one's values.
      out[prefix + " column " + str(table.getColumnName(c))] = values;
   }
}

void describeShapes(const std::string& prefix, const ShapeMap& map,
                    std::map<std::string, std::string>& out)
{
   out[prefix + " name"] = str(map.getName());
   out[prefix + " type"] = std::to_string(map.mapType);
   std::string shapes;
   for (int i = 0; i < map.getShapeCount(); i++) {
      const VemoShape& shape = map.shapeAt(i);
      shapes += std::to_string(map.refAt(i)) + ":" + std::to_string(shape.type) + "(";
      if (shape.isLine()) {
         shapes += number(shape.region.start().x) + "," + number(shape.region.start().y) + " " +
                   number(shape.region.end().x) + "," + number(shape.region.end().y);
      }
      for (int k = 0; k < shape.vertexCount(); k++) {
         shapes += number(shape.vertex(k).x) + "," + number(shape.vertex(k).y) + " ";
      }
      shapes += ") ";
   }
   out[prefix + " shapes"] = shapes;
   out[prefix + " shown"] = std::to_string(map.show);
   // Only the number of connections of each connector is recorded, in connector order; a link that
   // moved to another target at equal counts would not show.
   std::string links;
   for (size_t i = 0; i < map.connectors.size(); i++) {
      links += std::to_string(map.connectors[i].connections.size()) + " ";
   }
   out[prefix + " connections"] = links;
   describeTable(prefix, map.attributes, out);
}

// What a user can see of the document: its words, every map of every
// kind with its shapes or points, every column and every value.
std::map<std::string, std::string> describe(MetaGraph& doc)
{
   std::map<std::string, std::string> out;
   out["state"] = std::to_string(doc.getState());
   out["view"] = std::to_string(doc.getViewClass());
   for (size_t s = 0; s < doc.getDrawing().size(); s++) {
      auto& set = doc.getDrawing().at(s);
      const std::string prefix = "drawing " + std::to_string(s);
      out[prefix + " name"] = str(set.m_name);
      out[prefix + " layers"] = std::to_string(set.size());
      for (size_t d = 0; d < set.size(); d++) {
         describeShapes(prefix + " layer " + std::to_string(d), set.at(d), out);
      }
   }
   // The displayed index is part of the entry, so an operation that leaves the maps alone but
   // brings another one to the front is noticed.
   out["point maps"] = std::to_string(doc.getPointMaps().size()) + " displayed " +
                       std::to_string(doc.getPointMaps().m_displayedMap);
   for (size_t i = 0; i < doc.getPointMaps().size(); i++) {
      PointMap& map = doc.getPointMaps().at(i);
      const std::string prefix = "point map " + std::to_string(i);
      out[prefix + " name"] = str(map.getName());
      out[prefix + " grid"] = std::to_string(map.cols) + "x" + std::to_string(map.rows) + " spacing " +
                              number(map.m_spacing) + " processed " + std::to_string(map.isProcessed());
      // The cells are walked column by column and the filled ones listed by position, since the
      // point count alone would not show a fill that moved.
      std::string filled;
      for (int x = 0; x < map.cols; x++) {
         for (int y = 0; y < map.rows; y++) {
            const GridPoint& point = map.getPoint(PixelRef(static_cast<short>(x), static_cast<short>(y)));
            if (point.filled()) {
               filled += std::to_string(x) + "," + std::to_string(y) + " ";
            }
         }
      }
      out[prefix + " points"] = std::to_string(map.getPointCount()) + ": " + filled;
      describeTable(prefix, map.getAttributeTable(), out);
   }
   out["shape graphs"] = std::to_string(doc.getShapeGraphs().size()) + " displayed " +
                         std::to_string(doc.getShapeGraphs().displayedMap) + " all-line " +
                         std::to_string(doc.getShapeGraphs().allLineMapIndex);
   for (size_t i = 0; i < doc.getShapeGraphs().size(); i++) {
      describeShapes("shape graph " + std::to_string(i), doc.getShapeGraphs().at(i), out);
   }
   out["data maps"] = std::to_string(doc.getDataMaps().size()) + " displayed " +
                      std::to_string(doc.getDataMaps().displayedMap);
   for (size_t i = 0; i < doc.getDataMaps().size(); i++) {
      describeShapes("data map " + std::to_string(i), doc.getDataMaps().at(i), out);
   }
   return out;
}

void expectSameDescription(const std::map<std::string, std::string>& before,
                           const std::map<std::string, std::string>& after, const std::string& step)
{
   // Two passes are needed: this one finds entries that vanished or changed, the one below those
   // that appeared. The checks are not fatal, so one run lists all the differences.
   for (const auto& [key, value] : before) {
      auto found = after.find(key);
      if (found == after.end()) {
         ADD_FAILURE() << key << " is gone after " << step;
      } else {
         EXPECT_EQ(found->second, value) << key << " after " << step;
      }
   }
   for (const auto& [key, value] : after) {
      EXPECT_TRUE(before.count(key)) << key << " is new after " << step;
   }
}

// The columns that an analysis inserted before it saw the cancellation
// stay, as they do after a finished run; everything else is as before.
void expectSameBesideNewColumns(const std::map<std::string, std::string>& before,
                                std::map<std::string, std::string> after, const std::string& step)
{
   // The copy is filtered in place: erase returns the iterator behind the removed entry, which
   // replaces the usual step forward. Only column entries that were absent before are dropped, so
   // changed values in old columns, changed rows and new maps still fail.
   for (auto it = after.begin(); it != after.end();) {
      const bool newColumn = !before.count(it->first) && it->first.find(" column ") != std::string::npos;
      it = newColumn ? after.erase(it) : std::next(it);
   }
   expectSameDescription(before, after, step);
}

// A seed in the upper right room, which sees corners of the plan that
// no other wall touches.
const Point2f ALL_LINE_SEED(7, 5);

std::string officePlan() { return std::string(QV_TEST_DATA) + "/office_plan.txt"; }

// A user's session with the office plan, step by step up to the given
// step (the steps are counted from 1); each step must succeed.
enum Step {
   // The values must rise in the order in which workOffice performs the steps, as it compares them
   // with < to decide where to stop.
   IMPORTED = 1,
   GRID,
   FILLED,
   GRAPH,
   VISUAL,
   AXIAL,
   SEGMENTS,
   AXIAL_ANALYSIS,
   SEGMENT_ANALYSIS,
   PUSHED
};

AnalysisOptions wholeMapOptions()
{
   AnalysisOptions options;
   options.globalMeasures = 1;
   options.localMeasures = 1;
   options.choice = 1;
   // The entry -1 asks for the whole map. Callers append further radii behind it, as the binned
   // segment analysis does with 3, which yields columns with R3.00 in their name beside those
   // without a radius.
   options.radiusList.push_back(-1.0);
   return options;
}

void workOffice(MetaGraph& doc, int upTo)
{
   // The assertions return from this function only. A caller that wants to stop after a failed
   // step has to ask HasFatalFailure itself.
   JobCommunicator comm;
   comm.setInputFile(officePlan());
   ASSERT_EQ(doc.importDrawingFiles(comm, 0x10), 1);
   expectWordsConsistent(doc, "import");
   if (upTo < GRID) {
      return;
   }
   ASSERT_TRUE(doc.defineGrid(0.5, Point2f(0, 0)));
   if (upTo < FILLED) {
      return;
   }
   // The start point lies in the corridor, so the fill has to pass through the doors to reach the
   // rooms. It needs the grid of the step before.
   ASSERT_TRUE(doc.floodFillPoints(Point2f(1.1, 3.1), 0, &comm));
   expectWordsConsistent(doc, "fill");
   if (upTo < GRAPH) {
      return;
   }
   ASSERT_TRUE(doc.makeGraph(&comm, 0, -1.0));
   expectWordsConsistent(doc, "graph");
   if (upTo < VISUAL) {
      return;
   }
   AnalysisOptions visual = wholeMapOptions();
   visual.outputType = 1;
   ASSERT_TRUE(doc.runPointMapAnalysis(&comm, visual, false));
   expectWordsConsistent(doc, "visual analysis");
   if (upTo < AXIAL) {
      return;
   }
   ASSERT_TRUE(doc.makeAxialMapFromDrawing(&comm, "Office axial"));
   expectWordsConsistent(doc, "axial map");
   if (upTo < SEGMENTS) {
      return;
   }
   ASSERT_TRUE(doc.makeSegmentMapFromAxialMap(&comm, "Office segments", true, true, 0.0));
   expectWordsConsistent(doc, "segment map");
   if (upTo < AXIAL_ANALYSIS) {
      return;
   }
   // The analysis takes no map index, so the graph to work on is chosen by displaying it: 0 is the
   // axial map, and 1, set further down, the segment map made from it.
   doc.getShapeGraphs().setDisplayedMap(0);
   ASSERT_TRUE(doc.runAxialAnalysis(&comm, wholeMapOptions(), false));
   expectWordsConsistent(doc, "axial analysis");
   if (upTo < SEGMENT_ANALYSIS) {
      return;
   }
   doc.getShapeGraphs().setDisplayedMap(1);
   AnalysisOptions segment = wholeMapOptions();
   // Zero bins select the unbinned analysis. The second run below leaves the number at its
   // default, and its columns then carry the prefix T1024.
   segment.tulipBins = 0;
   ASSERT_TRUE(doc.runSegmentAnalysis(&comm, segment));
   expectWordsConsistent(doc, "segment analysis");
   AnalysisOptions tulip = wholeMapOptions();
   tulip.radiusType = 1;
   // This makes two radii, -1 and 3. Together with the weight column they lead to names such as
   // T1024 Choice and T1024 Choice [Segment Length Wgt] R3.00 metric.
   tulip.radiusList.push_back(3.0);
   tulip.weightColumn = doc.getShapeGraphs().at(1).attributes.getColumnIndex("Segment Length");
   ASSERT_TRUE(doc.runSegmentAnalysis(&comm, tulip));
   expectWordsConsistent(doc, "binned segment analysis");
   if (upTo < PUSHED) {
      return;
   }
   ShapeGraph& axial = doc.getShapeGraphs().at(0);
   ASSERT_TRUE(doc.pushValuesToMap(MetaGraph::VIEWAXIAL, 0, MetaGraph::VIEWVGA, 0,
                                   axial.attributes.getColumnIndex("Integration [HH]"), -2,
                                   MetaGraph::PUSH_MAX, true));
   expectWordsConsistent(doc, "push");
}

// Names a file in the system's temporary folder and deletes it at the end of the scope, also when
// an assertion returns early. The process id keeps parallel test runs apart; two objects alive in
// one process need different names, or they would share a file. The object creates no file itself,
// and removing a path that does not exist is not an error.
class TempFile
{
public:
   explicit TempFile(const std::string& name = "office")
       : m_path(std::filesystem::temp_directory_path() /
                (name + "-" + std::to_string(::getpid()) + ".graph"))
   {
   }
   ~TempFile() { std::filesystem::remove(m_path); }
   std::string path() const { return m_path.string(); }

private:
   std::filesystem::path m_path;
};

} // namespace

TEST(DocumentEndToEnd, OfficeFromDrawingToSavedAnalysisAndBack)
{
   MetaGraph doc;
   workOffice(doc, PUSHED);
   // A fatal failure inside workOffice does not end this test, so without this check the lines
   // below would index maps that were never made.
   if (HasFatalFailure()) {
      return;
   }
   PointMap& points = doc.getPointMaps().at(0);
   EXPECT_GT(points.getPointCount(), 150);
   // The fill went through every door: a point in each room.
   for (const Point2f& room : {Point2f(1, 1), Point2f(1, 3), Point2f(2, 5), Point2f(8, 5)}) {
      EXPECT_TRUE(points.getPoint(points.pointToCell(room)).filled()) << room.x << "," << room.y;
   }
   AttributeTable& pointTable = points.getAttributeTable();
   EXPECT_NE(pointTable.getColumnIndex("Visual Integration [HH]"), -1);
   // No geometry joins a line to a grid point: the pushed column says so
   // with -1 in every row, and the count column with 0.
   const int pushed = pointTable.getColumnIndex("Integration [HH]");
   ASSERT_NE(pushed, -1);
   EXPECT_EQ(points.getDisplayedAttribute(), pushed);
   EXPECT_EQ(pointTable.getValue(0, pushed), -1.0f);
   EXPECT_EQ(pointTable.getValue(0, pointTable.getColumnIndex("Object Count")), 0.0f);
   ASSERT_EQ(doc.getShapeGraphs().size(), 2u);
   ShapeGraph& axial = doc.getShapeGraphs().at(0);
   ShapeGraph& segments = doc.getShapeGraphs().at(1);
   EXPECT_EQ(axial.mapType, MAP_AXIAL);
   EXPECT_EQ(segments.mapType, MAP_SEGMENT);
   EXPECT_GT(segments.getShapeCount(), axial.getShapeCount());
   EXPECT_NE(axial.attributes.getColumnIndex("Integration [HH]"), -1);
   EXPECT_NE(segments.attributes.getColumnIndex("Angular Mean Depth"), -1);
   for (const char* column : {"T1024 Choice", "T1024 Integration R3.00 metric", "T1024 Total Segment Length",
                              "T1024 Choice [Segment Length Wgt] R3.00 metric"}) {
      EXPECT_NE(segments.attributes.getColumnIndex(column), -1) << column;
   }
   EXPECT_EQ(segments.getDisplayedAttribute(), segments.attributes.getColumnIndex("T1024 Choice"));
   EXPECT_NE(segments.attributes.getColumnIndex("Axial Connectivity"), -1)
       << "the axial columns were copied onto the segments";
   EXPECT_EQ(doc.getDrawing().at(0).at(0).show, 0) << "the converted layer is hidden";
   EXPECT_TRUE(doc.getState() & MetaGraph::ANGULARGRAPH);

   TempFile file;
   ASSERT_EQ(doc.write(pstring(file.path().c_str()), MetaGraph::CURRENT_VERSION, false), 0);
   MetaGraph opened;
   ASSERT_EQ(opened.read(pstring(file.path().c_str())), MetaGraph::READ_OK);
   expectWordsConsistent(opened, "opening the saved office");
   expectSameDescription(describe(doc), describe(opened), "saving and opening");

   // Saved again and opened once more, it saves the same bytes.
   TempFile second("office-second");
   TempFile third("office-third");
   ASSERT_EQ(opened.write(pstring(second.path().c_str()), MetaGraph::CURRENT_VERSION, false), 0);
   MetaGraph reopened;
   ASSERT_EQ(reopened.read(pstring(second.path().c_str())), MetaGraph::READ_OK);
   ASSERT_EQ(reopened.write(pstring(third.path().c_str()), MetaGraph::CURRENT_VERSION, false), 0);
   auto bytes = [](const std::string& path) {
      std::ifstream in(path, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
   };
   // EXPECT_TRUE on the comparison instead of EXPECT_EQ keeps a failure from printing two whole
   // binary files. The first save is left out; it came from the document that did the work and not
   // from one that was read.
   EXPECT_TRUE(bytes(second.path()) == bytes(third.path())) << "the second and third saves differ";

   // The opened document goes on working: the segment map's topological
   // analysis runs on what was read.
   AnalysisOptions options;
   options.outputType = 0;
   EXPECT_TRUE(opened.runTopoMetAnalysis(nullptr, options));
   EXPECT_NE(opened.getShapeGraphs().at(1).attributes.getColumnIndex("Topological Choice"), -1);
}

namespace {

struct CancelCase
{
   // Also becomes the test's name once everything but letters and digits is removed, so what is
   // left has to be unique among the cases.
   const char* what;
   int preparedUpTo;
   // Runs the operation; false when it reported failure.
   std::function<bool(MetaGraph&, Communicator*)> run;
   // Analyses keep the columns they inserted before the cancellation.
   bool keepsNewColumns;
   // State bits that the operation sets before it starts and keeps.
   int stateBitsSet = 0;
   // What the operation needs beyond the office's steps, done uncancelled.
   std::function<void(MetaGraph&)> prepare = nullptr;
};

std::vector<CancelCase> cancelCases()
{
   // The returned lambda outlives this call, so it takes outputType by copy. The five point map
   // analyses differ in that number alone, from 0 for isovists to 4 for through vision.
   auto pointAnalysis = [](int outputType) {
      return [outputType](MetaGraph& doc, Communicator* comm) {
         AnalysisOptions options = wholeMapOptions();
         options.outputType = outputType;
         return doc.runPointMapAnalysis(comm, options, false);
      };
   };
   return std::vector<CancelCase>{
       {"drawing import", IMPORTED,
        [](MetaGraph& doc, Communicator* comm) {
           // The test hands in a fresh communicator, so the file has to be set here. The session
           // has already imported the plan once; a cancelled second import must leave that first
           // drawing set unchanged and add none.
           comm->setInputFile(officePlan());
           return doc.importDrawingFiles(*comm, 0x10) == 1;
        },
        false},
       {"graph", FILLED, [](MetaGraph& doc, Communicator* comm) { return doc.makeGraph(comm, 0, -1.0); },
        false, MetaGraph::ANGULARGRAPH},
       {"isovist analysis", GRAPH, pointAnalysis(0), true},
       {"visual analysis", GRAPH, pointAnalysis(1), true},
       {"metric analysis", GRAPH, pointAnalysis(2), true},
       {"angular analysis", GRAPH, pointAnalysis(3), true},
       {"through vision", GRAPH, pointAnalysis(4), true},
       {"axial analysis", AXIAL,
        [](MetaGraph& doc, Communicator* comm) { return doc.runAxialAnalysis(comm, wholeMapOptions(), false); },
        true},
       {"segment analysis", SEGMENTS,
        [](MetaGraph& doc, Communicator* comm) {
           AnalysisOptions options = wholeMapOptions();
           options.tulipBins = 0;
           return doc.runSegmentAnalysis(comm, options);
        },
        true},
       {"binned segment analysis", SEGMENTS,
        [](MetaGraph& doc, Communicator* comm) {
           AnalysisOptions options = wholeMapOptions();
           options.radiusList.push_back(2.0);
           return doc.runSegmentAnalysis(comm, options);
        },
        true},
       {"segment topological analysis", SEGMENTS,
        [](MetaGraph& doc, Communicator* comm) { return doc.runTopoMetAnalysis(comm, wholeMapOptions()); },
        true},
       {"all-line map", IMPORTED,
        [](MetaGraph& doc, Communicator* comm) { return doc.makeAllLineMap(comm, ALL_LINE_SEED); },
        false},
       {"fewest-line maps", IMPORTED,
        [](MetaGraph& doc, Communicator* comm) { return doc.makeFewestLineMaps(comm, -1); }, false, 0,
        [](MetaGraph& doc) {
           // The office's walls all join, so its all-line map has no lines
           // between wall groups and the reduction nothing to divide: a
           // free-standing cupboard in the upper right room gives it some.
           ShapeMap cupboard("cupboard", 0);
           cupboard.initGrid(1, doctest::rect(8.75, 4.5, 9.5, 5.25));
           doctest::addBox(cupboard, doctest::rect(8.75, 4.5, 9.5, 5.25));
           // The layer is added straight to the drawing set and not through an import, so
           // drawingLinesChanged has to tell the document before the all-line map is made from the
           // new lines.
           doc.getDrawing().at(0).push_back(cupboard);
           doc.drawingLinesChanged();
           ASSERT_TRUE(doc.makeAllLineMap(nullptr, ALL_LINE_SEED));
           // Without entries here the cancelled run might finish before it reached a progress
           // check, and the case would prove nothing.
           ASSERT_GT(doc.getShapeGraphs().polyConnectors.size(), 0u);
        }},
       {"isovist shape", IMPORTED,
        [](MetaGraph& doc, Communicator* comm) {
           return doc.addIsovistShape(comm, Point2f(1.1, 3.1), 0, 0, true) != 0;
        },
        false},
       {"isovists along a path", IMPORTED,
        [](MetaGraph& doc, Communicator* comm) { return doc.addIsovistPathShapes(comm, 2 * M_PI, true) != 0; },
        false, 0,
        [](MetaGraph& doc) {
           // A walk from the lower left room through the corridor, drawn
           // and selected as a path of a data map in front.
           ShapeMap& paths = doc.getDataMaps().at(static_cast<size_t>(doc.addDataMap("Paths")));
           paths.initGrid(1, doctest::rect(0, 0, 10, 6));
           pqvector<Point2f> walk;
           for (const Point2f& p : {Point2f(1.1, 1.1), Point2f(1.1, 3.1), Point2f(4, 3.1)}) {
              walk.push_back(p);
           }
           paths.addPolyShape(walk, true, false);
           pvector<int> first;
           // addIsovistPathShapes is given no path; it finds its input through the selection, here
           // shape 0, the only one added to the new map.
           first.push_back(0);
           paths.selectShapes(first, false);
        }},
   };
}

class CancelledJob : public testing::TestWithParam<size_t>
{
};

} // namespace

// Each long operation, cancelled at its first progress check.
TEST_P(CancelledJob, LeavesTheDocumentAsItWas)
{
   // A copy is needed: the vector is a temporary that is gone after this line, and a reference to
   // its element would dangle.
   const CancelCase c = cancelCases()[GetParam()];
   // Not cancelled, the operation succeeds on the same document, so a
   // failure below is the cancellation's.
   {
      MetaGraph twin;
      workOffice(twin, c.preparedUpTo);
      if (c.prepare) {
         c.prepare(twin);
      }
      JobCommunicator comm;
      EXPECT_TRUE(c.run(twin, &comm)) << c.what << " without cancelling";
   }
   MetaGraph doc;
   workOffice(doc, c.preparedUpTo);
   if (c.prepare) {
      c.prepare(doc);
   }
   if (HasFatalFailure()) {
      return;
   }
   auto before = describe(doc);
   // Replaces the expected state: bits the operation may leave behind are added to the current
   // ones. For the graph case that is ANGULARGRAPH; with 0 the state has to be exactly as before.
   before["state"] = std::to_string(doc.getState() | c.stateBitsSet);
   RacingClock clock;
   JobCommunicator cancelled(true);
   EXPECT_FALSE(c.run(doc, &cancelled)) << c.what;
   // False alone could also mean an ordinary error. An empty last failure shows that the document
   // treats this as a cancellation, with nothing to report.
   EXPECT_TRUE(doc.getLastFailure().empty()) << c.what << ": " << doc.getLastFailure();
   expectWordsConsistent(doc, c.what);
   if (c.keepsNewColumns) {
      expectSameBesideNewColumns(before, describe(doc), c.what);
   } else {
      expectSameDescription(before, describe(doc), c.what);
   }
}

// Range excludes its end, so the indices run from 0 to one less than the number of cases, and a
// new entry in cancelCases() becomes a test by itself.
INSTANTIATE_TEST_SUITE_P(DocumentEndToEnd, CancelledJob, testing::Range<size_t>(0, cancelCases().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                            std::string name;
                            // Test names may hold only letters, digits and underscores, so blanks
                            // and hyphens are dropped: all-line map becomes alllinemap. The
                            // characters are copied from a literal, which outlives the temporary
                            // vector.
                            for (char ch : std::string(cancelCases()[info.param].what)) {
                               if (std::isalnum(static_cast<unsigned char>(ch))) {
                                  name += ch;
                               }
                            }
                            return name;
                         });

TEST(DocumentEndToEnd, CancelledFillKeepsItsCellsForUndoAndTheOtherJobsRunOnTheOffice)
{
   {
      MetaGraph doc;
      workOffice(doc, GRID);
      const auto before = describe(doc);
      RacingClock clock;
      JobCommunicator cancelled(true);
      // Unlike the operations in the list, a cancelled fill is not rolled back: it returns false,
      // but the cells filled so far stay, and one undo must then lead back to the bare grid.
      EXPECT_FALSE(doc.floodFillPoints(Point2f(1.1, 3.1), 0, &cancelled));
      EXPECT_TRUE(doc.getState() & MetaGraph::POINTMAPS);
      EXPECT_GT(doc.getPointMaps().at(0).getPointCount(), 0) << "what was filled stays";
      ASSERT_TRUE(doc.canUndo());
      doc.undo();
      expectSameDescription(before, describe(doc), "undoing a cancelled fill");
   }
   {
      // The fewest-line maps of the office's all-line map.
      MetaGraph doc;
      workOffice(doc, IMPORTED);
      ASSERT_TRUE(doc.makeAllLineMap(nullptr, ALL_LINE_SEED));
      EXPECT_TRUE(doc.makeFewestLineMaps(nullptr, -1));
      EXPECT_NE(doc.getShapeGraphs().findMapIndex("Fewest-Line Map (Subsets)"), -1);
      EXPECT_NE(doc.getShapeGraphs().findMapIndex("Fewest-Line Map (Minimal)"), -1);
      EXPECT_EQ(doc.getFrontClass(), MetaGraph::VIEWAXIAL);
      expectWordsConsistent(doc, "fewest-line maps");
   }
   {
      // Agents walking the office, with the upper right room as a gate.
      MetaGraph doc;
      workOffice(doc, GRAPH);
      // The new map takes index 0 among the data maps, which is what gateMapIndex refers to below.
      // The box becomes its row 0, where the counts are read at the end.
      ShapeMap& gates = doc.getDataMaps().at(static_cast<size_t>(doc.addDataMap("Gates")));
      gates.initGrid(1, doctest::rect(0, 0, 10, 6));
      doctest::addBox(gates, doctest::rect(5.5, 4, 9.9, 5.9));
      doc.setViewClass(MetaGraph::SHOWVGATOP);
      AgentEngine& engine = doc.getAgentEngine();
      engine.agentSets.push_back(AgentSet());
      engine.agentSets[0].releaseRate = 1.0;
      engine.timesteps = 200;
      engine.gateMapIndex = 0;
      const auto before = describe(doc);
      {
         // The inner block ends the clock and the cancelled communicator before the full run
         // further down. The result of runAgents is not looked at, so its effect is read from the
         // document alone.
         RacingClock clock;
         JobCommunicator cancelled(true);
         doc.runAgents(&cancelled);
      }
      expectSameBesideNewColumns(before, describe(doc), "cancelled agents");
      // New columns are forgiven by the comparison above, so the ones that must not appear after a
      // cancelled run are checked by name.
      EXPECT_EQ(gates.attributes.getColumnIndex("Agent Counts"), -1);
      EXPECT_EQ(doc.getPointMaps().at(0).getAttributeTable().getColumnIndex("__Internal_Gate"), -1);

      doc.runAgents(nullptr);
      const int counts = gates.attributes.getColumnIndex("Agent Counts");
      ASSERT_NE(counts, -1);
      EXPECT_GT(gates.attributes.getValue(0, counts), 0.0f);
      AttributeTable& table = doc.getPointMaps().at(0).getAttributeTable();
      // The columns with __Internal in their names have to be gone once the run is over, while
      // Gate Counts stays as a result.
      EXPECT_EQ(table.getColumnIndex("__Internal_Gate"), -1);
      EXPECT_EQ(table.getColumnIndex("__Internal_Gate_Counts"), -1);
      EXPECT_NE(table.getColumnIndex("Gate Counts"), -1);
      expectWordsConsistent(doc, "agents");
   }
}
