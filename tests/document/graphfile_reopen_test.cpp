#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "document/datalayers.h"
#include "document/metagraph.h"
#include "graphfile_test_support.h"
#include "maps/analysisoptions.h"
#include "metagraph_test_support.h"
#include "vga/visibilitynode.h"

// Saved work always opens again: every graph the program builds saves and
// opens as it was, every file that opens saves into one that opens, and a
// file cut where a section ends is known for damaged.

using namespace graphfiletest;
using doctest::str;

namespace {

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

// The two maps hold the same grid and the same visibility graph, bin by
// bin: direction, counts, distances, runs and occlusion lists.
void expectSameGraph(const PointMap& a, const PointMap& b, const std::string& what)
{
   ASSERT_EQ(a.rows, b.rows) << what;
   ASSERT_EQ(a.cols, b.cols) << what;
   EXPECT_EQ(a.isProcessed(), b.isProcessed()) << what;
   EXPECT_EQ(a.m_boundaryGraph, b.m_boundaryGraph) << what;
   EXPECT_EQ(a.getPointCount(), b.getPointCount()) << what;
   int differences = 0;
   for (short x = 0; x < a.cols; x++) {
      for (short y = 0; y < a.rows; y++) {
         const GridPoint& p = a.getPoint(PixelRef(x, y));
         const GridPoint& q = b.getPoint(PixelRef(x, y));
         bool same = (p.m_state & GridPoint::STORED_STATE_MASK) == (q.m_state & GridPoint::STORED_STATE_MASK) &&
                     static_cast<bool>(p.m_node) == static_cast<bool>(q.m_node);
         if (same && p.m_node) {
            for (int i = 0; i < 32 && same; i++) {
               const VisibilityBin& u = p.m_node->m_bins[i];
               const VisibilityBin& v = q.m_node->m_bins[i];
               same = u.m_dir == v.m_dir && u.m_cellCount == v.m_cellCount &&
                      sameBits(u.m_distance, v.m_distance) &&
                      sameBits(u.m_secondDistance, v.m_secondDistance) && u.m_runs == v.m_runs;
               const pvector<PixelRef>& s = p.m_node->occlusionCells(i);
               const pvector<PixelRef>& t = q.m_node->occlusionCells(i);
               same = same && s.size() == t.size();
               for (size_t k = 0; same && k < s.size(); k++) {
                  same = s[k] == t[k];
               }
            }
         }
         if (!same && differences++ < 5) {
            ADD_FAILURE() << what << ": cell " << x << "," << y << " differs";
         }
      }
   }
   EXPECT_EQ(differences, 0) << what;
}

// The same columns, by name, with the same value in every row, to the bit.
void expectSameColumns(const AttributeTable& a, const AttributeTable& b, const std::string& what)
{
   ASSERT_EQ(a.getColumnCount(), b.getColumnCount()) << what;
   ASSERT_EQ(a.getRowCount(), b.getRowCount()) << what;
   for (int c = 0; c < a.getColumnCount(); c++) {
      ASSERT_EQ(str(a.getColumnName(c)), str(b.getColumnName(c))) << what;
      int differences = 0;
      for (int r = 0; r < a.getRowCount(); r++) {
         EXPECT_EQ(a.getRowKey(r), b.getRowKey(r)) << what;
         if (!sameBits(a.getValue(r, c), b.getValue(r, c))) {
            differences++;
         }
      }
      EXPECT_EQ(differences, 0) << what << ", column " << str(a.getColumnName(c));
   }
}

void runVisualMeasures(PointMap& map)
{
   AnalysisOptions options;
   options.outputType = 1;
   options.globalMeasures = 1;
   options.localMeasures = 1;
   ASSERT_TRUE(map.computeVisualMeasures(nullptr, options, false));
}

// A room of the given size with a square pillar, its walls as drawing lines.
void addRoom(MetaGraph& doc, double width, double height, const Rect2f& pillar)
{
   std::vector<Point2f> corners = {Point2f(0, 0), Point2f(width, 0), Point2f(width, height), Point2f(0, height)};
   std::vector<Line> lines;
   for (size_t i = 0; i < 4; i++) {
      lines.emplace_back(corners[i], corners[(i + 1) % 4]);
   }
   if (pillar.max.x > pillar.min.x) {
      const Point2f p[4] = {pillar.min, Point2f(pillar.max.x, pillar.min.y), pillar.max,
                            Point2f(pillar.min.x, pillar.max.y)};
      for (size_t i = 0; i < 4; i++) {
         lines.emplace_back(p[i], p[(i + 1) % 4]);
      }
   }
   doctest::addDrawing(doc, {}, rect(0, 0, width, height));
   doc.getDrawing().m_name = pstring("Plans");
   for (const Line& line : lines) {
      doc.getDrawing().tail().tail().addLineShape(line, false, false);
   }
}

} // namespace

// Sight across a room skips 16 or more rows of one bin's sector, past what
// the packed form of the cells' section can step: such a graph is saved
// with its nodes apart and opens as it was built.
TEST(GraphFileReopen, GraphsBeyondThePackedFormOpenAsTheyWereBuilt)
{
   struct Case
   {
      const char* what;
      std::function<void(MetaGraph&)> build;
   };
   const Case cases[] = {
       {"the boundary graph of a 40 by 40 room with a 4 by 4 pillar",
        [](MetaGraph& doc) {
           addRoom(doc, 40, 40, rect(18, 18, 22, 22));
           ASSERT_TRUE(doc.defineGrid(1.0, Point2f(0.5, 0.5)));
           ASSERT_TRUE(doc.getDisplayedPointMap().floodFillPoints(Point2f(1.1, 1.1), 0, nullptr));
           ASSERT_TRUE(doc.makeGraph(nullptr, 1, -1.0));
        }},
       {"a 40 by 30 room whose band of 20 rows was removed before the graph",
        [](MetaGraph& doc) {
           addRoom(doc, 40, 30, Rect2f());
           ASSERT_TRUE(doc.defineGrid(1.0, Point2f(0, 0)));
           PointMap& map = doc.getDisplayedPointMap();
           ASSERT_TRUE(map.floodFillPoints(Point2f(20.2, 15.2), 0, nullptr));
           Rect2f band = rect(-1, 5.1, 41, 24.9);
           ASSERT_TRUE(map.selectRegion(band, false));
           ASSERT_TRUE(map.removePoints());
           int emptyRows = 0;
           for (short y = 0; y < map.rows; y++) {
              bool any = false;
              for (short x = 0; x < map.cols; x++) {
                 any = any || map.getPoint(PixelRef(x, y)).filled();
              }
              emptyRows += any ? 0 : 1;
           }
           ASSERT_GE(emptyRows, 20);
           ASSERT_TRUE(doc.makeGraph(nullptr, 0, -1.0));
        }},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      MetaGraph doc;
      c.build(doc);
      if (testing::Test::HasFatalFailure()) {
         return;
      }
      PointMap& built = doc.getDisplayedPointMap();
      ASSERT_FALSE(built.nodesFitPackedForm()) << "the case must reach past the packed form";

      const std::string path = tempPath("beyond.graph");
      ASSERT_EQ(doc.write(pstring(path.c_str()), MetaGraph::CURRENT_VERSION, false), 0);
      MetaGraph opened;
      ASSERT_EQ(opened.read(pstring(path.c_str())), MetaGraph::READ_OK);
      expectWordsConsistent(opened, c.what);
      PointMap& read = opened.getDisplayedPointMap();
      expectSameGraph(built, read, c.what);
      expectSameColumns(built.getAttributeTable(), read.getAttributeTable(), c.what);
      EXPECT_TRUE(writeImage(opened) == fileBytes(path)) << "the second save differs from the first";

      runVisualMeasures(built);
      runVisualMeasures(read);
      expectSameColumns(built.getAttributeTable(), read.getAttributeTable(), "visual measures");

      // What a reader that knows only the cells' section makes of the map:
      // the same grid with its columns, not processed, without a node.
      std::ostringstream section;
      built.write(section, MetaGraph::CURRENT_VERSION);
      std::istringstream in(section.str());
      PointMap alone;
      ASSERT_TRUE(alone.read(in, MetaGraph::CURRENT_VERSION));
      EXPECT_FALSE(alone.isProcessed());
      EXPECT_TRUE(alone.nodesToCome());
      EXPECT_EQ(alone.getPointCount(), built.getPointCount());
      EXPECT_EQ(alone.getAttributeTable().getColumnCount(), built.getAttributeTable().getColumnCount());
      bool anyNode = false;
      for (short x = 0; x < alone.cols; x++) {
         for (short y = 0; y < alone.rows; y++) {
            anyNode = anyNode || alone.getPoint(PixelRef(x, y)).m_node != nullptr;
         }
      }
      EXPECT_FALSE(anyNode);
      std::filesystem::remove(path);
   }
}

// A map opened with its nodes apart and then given a graph that fits the
// packed form again saves cells that no longer say their node comes later.
TEST(GraphFileReopen, AMapOpenedWithItsNodesApartSavesPackedOnceItsGraphFits)
{
   MetaGraph doc;
   addRoom(doc, 40, 40, rect(18, 18, 22, 22));
   ASSERT_TRUE(doc.defineGrid(1.0, Point2f(0.5, 0.5)));
   ASSERT_TRUE(doc.getDisplayedPointMap().floodFillPoints(Point2f(1.1, 1.1), 0, nullptr));
   ASSERT_TRUE(doc.makeGraph(nullptr, 1, -1.0));
   ASSERT_FALSE(doc.getDisplayedPointMap().nodesFitPackedForm());
   const std::string path = tempPath("apart-then-packed.graph");
   ASSERT_EQ(doc.write(pstring(path.c_str()), MetaGraph::CURRENT_VERSION, false), 0);

   MetaGraph opened;
   ASSERT_EQ(opened.read(pstring(path.c_str())), MetaGraph::READ_OK);
   // Sight of three cells: no bin steps far enough to need the nodes apart.
   ASSERT_TRUE(opened.makeGraph(nullptr, 0, 3.0));
   ASSERT_TRUE(opened.getDisplayedPointMap().nodesFitPackedForm());
   ASSERT_EQ(opened.write(pstring(path.c_str()), MetaGraph::CURRENT_VERSION, false), 0);

   MetaGraph again;
   ASSERT_EQ(again.read(pstring(path.c_str())), MetaGraph::READ_OK);
   expectSameGraph(opened.getDisplayedPointMap(), again.getDisplayedPointMap(), "rebuilt and saved");
   std::filesystem::remove(path);
}

// The reader marks a map processed only when every filled cell has its
// node, whatever the version, state bits or markers say; otherwise the map
// opens without its graph, with its columns and the converted-file result,
// and the file it saves into opens with result 0 and saves the same bytes.
TEST(GraphFileReopen, FilesWhoseGraphLacksNodesOpenUnprocessedAndSaveIntoFilesThatOpen)
{
   struct Case
   {
      const char* what;
      std::function<std::string()> image;
      int firstResult;
      bool processed;
   };
   auto filledRoom = [](MetaGraph& doc) -> PointMap& {
      doctest::addSquareRoom(doc);
      EXPECT_TRUE(doc.defineGrid(1.0, Point2f(0, 0)));
      PointMap& map = doc.getDisplayedPointMap();
      EXPECT_TRUE(map.floodFillPoints(Point2f(5, 5), 0, nullptr));
      return map;
   };
   const Case cases[] = {
       {"version 100, state processed, no node",
        [] {
           return Bytes().header(100, 0x0001).byte('x').emptyStrings(7).str() +
                  oldPointMapSection(100, 2, 3, 3);
        },
        MetaGraph::READ_CONVERTED, false},
       {"current file with a 'g' after a map without its graph",
        [&] {
           MetaGraph doc;
           filledRoom(doc);
           return writeImage(doc) + "g";
        },
        MetaGraph::READ_CONVERTED, false},
       {"current file with a 'g' after a map that has every node",
        [&] {
           MetaGraph doc;
           PointMap& map = filledRoom(doc);
           EXPECT_TRUE(map.makeGraph(nullptr, false, -1.0));
           map.m_processed = false;
           return writeImage(doc) + "g";
        },
        MetaGraph::READ_OK, true},
       {"current file, processed, one filled cell without its node",
        [&] {
           MetaGraph doc;
           PointMap& map = filledRoom(doc);
           EXPECT_TRUE(map.makeGraph(nullptr, false, -1.0));
           map.getPoint(PixelRef(3, 3)).m_node.reset();
           return writeImage(doc);
        },
        MetaGraph::READ_CONVERTED, false},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const std::string image = c.image();
      MetaGraph first;
      ASSERT_EQ(readImage(first, image), c.firstResult);
      expectWordsConsistent(first, c.what);
      ASSERT_EQ(first.getPointMaps().size(), 1u);
      const PointMap& map = first.getPointMaps().at(0);
      EXPECT_EQ(map.isProcessed(), c.processed);
      EXPECT_GT(map.getPointCount(), 0);

      const std::string saved = writeImage(first);
      MetaGraph second;
      ASSERT_EQ(readImage(second, saved), MetaGraph::READ_OK);
      expectSameColumns(first.getPointMaps().at(0).getAttributeTable(),
                        second.getPointMaps().at(0).getAttributeTable(), c.what);
      EXPECT_EQ(second.getPointMaps().at(0).isProcessed(), c.processed);
      EXPECT_TRUE(writeImage(second) == saved) << "the file saved from it does not save the same bytes";
   }
}

// Data layers of old files become data maps with their grid at once, so
// the first save already writes what every later save writes.
TEST(GraphFileReopen, OldDataLayersRoundTripByteForByteFromTheFirstSave)
{
   struct Case
   {
      const char* what;
      bool nodes;     // points with nodes have rows, so objects are traced
      int polygons;
   };
   const Case cases[] = {
       {"objects traced from their points", true, 2},
       {"no point in the table, no polygon", false, 0},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      // One layer of key 7 with two objects of one value each.
      Bytes layers;
      layers.byte('d').i32(0).i32(1);
      layers.i32(7).i32(5).text("Rooms").i32(-1).i32(2);
      for (int32_t object = 0; object < 2; object++) {
         layers.i32(object).i32(1).text(object == 0 ? "A" : "B").i32(1).i32(0).i32(0x40240000).emptyStrings(4);
      }
      layers.i32(1).i32(4).text("Area");
      const std::string image = Bytes().header(150).byte('x').emptyStrings(7).str() +
                                oldPointMapSection(150, 3, 2, 6, c.nodes, 7) + layers.str();
      MetaGraph doc;
      const int result = readImage(doc, image);
      ASSERT_TRUE(result == MetaGraph::READ_OK || result == MetaGraph::READ_CONVERTED) << result;
      ASSERT_EQ(doc.getDataMaps().size(), 1u);
      const ShapeMap& made = doc.getDataMaps().at(0);
      EXPECT_EQ(str(made.getName()), "Rooms");
      EXPECT_EQ(made.getShapeCount(), c.polygons);
      EXPECT_TRUE(made.hasGrid()) << "the converted map has its grid when it is made";

      const std::string firstSave = writeImage(doc);
      MetaGraph opened;
      ASSERT_EQ(readImage(opened, firstSave), MetaGraph::READ_OK);
      EXPECT_TRUE(writeImage(opened) == firstSave) << "the second save differs from the first";
   }
}

namespace {

// A document with every map kind: a drawing, a point map with its graph,
// axial, segment, convex and all-line maps and two data maps.
void buildDocumentWithEveryKind(MetaGraph& doc)
{
   buildFullDocument(doc, 4);
   ASSERT_TRUE(doc.makeAllLineMap(nullptr, Point2f(2, 2)));
   expectWordsConsistent(doc, "adding the all-line map");
}

// The image the document writes when its state names only the given
// kinds: the sections up to the last of them, in the full image's order.
std::string imageWithKinds(MetaGraph& doc, int kinds)
{
   const int state = doc.getState();
   doc.setState(state & (kinds | ~(MetaGraph::LINEDATA | MetaGraph::POINTMAPS | MetaGraph::SHAPEGRAPHS |
                                   MetaGraph::DATAMAPS)));
   std::string image = writeImage(doc);
   doc.setState(state);
   return image;
}

} // namespace

// A file cut exactly where a section ends reads like a whole file of fewer
// sections: the state word of its header, which names every section the
// writer wrote, and the marks of cells whose nodes come in the node
// section tell that more was to come.
TEST(GraphFileReopen, AFileCutAtASectionBoundaryIsDamaged)
{
   MetaGraph doc;
   buildDocumentWithEveryKind(doc);
   if (HasFatalFailure()) {
      return;
   }
   const std::string whole = writeImage(doc);
   {
      MetaGraph back;
      ASSERT_EQ(readImage(back, whole), MetaGraph::READ_OK);
   }
   const int kinds[] = {MetaGraph::LINEDATA, MetaGraph::POINTMAPS, MetaGraph::SHAPEGRAPHS, MetaGraph::DATAMAPS};
   std::vector<size_t> boundaries = {imageWithKinds(doc, 0).size()};
   int sofar = 0;
   for (int kind : kinds) {
      sofar |= kind;
      boundaries.push_back(imageWithKinds(doc, sofar).size());
   }
   ASSERT_EQ(boundaries.back(), whole.size());
   boundaries.pop_back();
   const char letters[] = {'l', 'p', 'x', 's'};
   for (size_t i = 0; i < boundaries.size(); i++) {
      ASSERT_LT(boundaries[i], whole.size());
      EXPECT_EQ(whole[boundaries[i]], letters[i]) << "boundary " << i;
      MetaGraph cut;
      EXPECT_EQ(readImage(cut, whole.substr(0, boundaries[i])), MetaGraph::DAMAGED_FILE)
          << "cut before '" << letters[i] << "'";
   }

   // The node section is the last: a file cut before it, or inside it, is
   // damaged too. The map's cells' section and the node section are small
   // enough here to cut everywhere after the drawing.
   MetaGraph apart;
   doctest::addDrawing(apart, {Line(Point2f(0, 0), Point2f(2, 0))}, rect(0, 0, 2, 17));
   ASSERT_TRUE(apart.defineGrid(1.0, Point2f(0, 0)));
   PointMap& map = apart.getDisplayedPointMap();
   ASSERT_TRUE(map.toggleCell(map.depixelate(PixelRef(0, 0)), true));
   ASSERT_TRUE(map.makeGraph(nullptr, false, -1.0));
   // A bin whose runs lie 16 rows apart: no drawing gives it so small,
   // but the file form must carry it.
   pvector<PixelRef> lists[32];
   lists[0].push_back(PixelRef(1, 0));
   lists[0].push_back(PixelRef(1, 16));
   float distances[32] = {};
   map.getPoint(PixelRef(0, 0)).m_node->make(PixelRef(0, 0), lists, distances, 255);
   ASSERT_FALSE(map.nodesFitPackedForm());
   const std::string image = writeImage(apart);
   {
      MetaGraph back;
      ASSERT_EQ(readImage(back, image), MetaGraph::READ_OK);
      expectSameGraph(map, back.getDisplayedPointMap(), "the node section");
   }
   const size_t afterDrawing = imageWithKinds(apart, MetaGraph::LINEDATA).size();
   for (size_t cut = afterDrawing; cut < image.size(); cut++) {
      MetaGraph read;
      EXPECT_EQ(readImage(read, image.substr(0, cut)), MetaGraph::DAMAGED_FILE) << "cut at " << cut;
   }

   // Where the form cannot tell: a document that holds nothing names no
   // section in its state, and a file without the properties is a form of
   // its own, so such a file cut before them reads whole.
   MetaGraph empty;
   const std::string nothing = writeImage(empty);
   MetaGraph read;
   EXPECT_EQ(readImage(read, nothing.substr(0, 17)), MetaGraph::READ_OK);
}
