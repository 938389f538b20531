// A host program as another program would be written: it sees only the
// interface's header and links only its shared library.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "graphinterface.h"
#include "../scratch_folder.h"

namespace {

// The path has no extension; importMap gets it as it stands, with the format named separately as
// "MIF".
const std::string streets = std::string(QV_TEST_DATA) + "/plugin_streets";

std::string scratchPath(const std::string& name)
{
   return scratchFile("plugin_host_", name);
}

IShapeMap* findShapeMap(IGraphFile& file, const std::string& name)
{
   // The position of the walk is held by the file, since getNextShapeMap takes no argument.
   // Calling this inside another walk over the same file's shape maps would move that walk too.
   for (IShapeMap* map = file.getFirstShapeMap(); map != nullptr; map = file.getNextShapeMap()) {
      if (name == map->getMapName()) {
         return map;
      }
   }
   return nullptr;
}

} // namespace

TEST(PluginHost, BuildsMapsFromAMapInfoTableSavesReopensAndReadsValuesBack)
{
   IGraphFile* file = newGraphFile();
   ASSERT_NE(file, nullptr);
   IShapeMap* streetMap = file->importMap(streets.c_str(), "MIF", "Streets");
   ASSERT_NE(streetMap, nullptr);
   // Three streets run in each direction, and the counts of connections and segments further down
   // rest on this number.
   ASSERT_EQ(streetMap->getShapeCount(), 6);

   IComm* comm = getIComm();
   ASSERT_NE(comm, nullptr);
   IShapeMap* axial = file->makeAxialMapFromBaseMap(comm, streetMap, "Axial");
   ASSERT_NE(axial, nullptr);
   ASSERT_TRUE(axial->isAxialMap());

   // Every street of the grid crosses the three of the other direction.
   IAttributes* axialTable = file->getAttributes(axial);
   ASSERT_NE(axialTable, nullptr);
   int lines = 0;
   for (int i = axial->getFirstShape(); i != -1; i = axial->getNextShape()) {
      EXPECT_TRUE(axial->isLineShape(i));
      EXPECT_EQ(axial->getVertexCount(i), 2);
      const DLine line = axial->getLineCoords(i);
      // The end with the smaller x comes first, whichever way the street was drawn.
      EXPECT_LE(line.a.x, line.b.x);
      EXPECT_FLOAT_EQ(axialTable->getAttribute(i, "Connectivity"), 3.0f);
      EXPECT_EQ(axial->getConnectedShapeCount(i, 0), 3);
      lines++;
   }
   EXPECT_EQ(lines, 6);

   IShapeMap* segments = file->makeSegmentMapFromAxialMap(nullptr, axial, "Segments", 0.0);
   ASSERT_NE(segments, nullptr);
   // Three crossings cut each of the 6 lines into 4 pieces, the two outer ends included: 6 * 4 =
   // 24.
   EXPECT_EQ(segments->getShapeCount(), 24);

   // Values written through the interface, pushed on to the segments.
   ASSERT_TRUE(axialTable->insertAttributeColumn("Score"));
   for (int i = 0; i < axial->getShapeCount(); i++) {
      // With the increment on the next line, shape i ends up with 2i + 1, so the six lines hold 1,
      // 3, 5, 7, 9 and 11.
      axialTable->setAttribute(i, "Score", static_cast<float>(i) * 2.0f);
      axialTable->incrAttribute(i, "Score");
   }
   ASSERT_TRUE(file->pushValuesToMap(axial, segments, "Score", nullptr, 0));

   const std::string path = scratchPath("host.graph");
   ASSERT_TRUE(file->save(path.c_str()));
   // Closed before the reopening, so the values checked below can only come from the saved file.
   // The map and table pointers obtained from this file are not used after this point.
   closeGraphFile(file);
   // The object from getIComm belongs to the caller, who deletes it; closing the file does not do
   // that.
   delete comm;

   IGraphFile* reopened = openGraphFile(path.c_str());
   ASSERT_NE(reopened, nullptr);
   // Streets, Axial and Segments.
   EXPECT_EQ(reopened->getShapeMapCount(), 3);
   IShapeMap* axialAgain = findShapeMap(*reopened, "Axial");
   ASSERT_NE(axialAgain, nullptr);
   IAttributes* table = reopened->getAttributes(axialAgain);
   ASSERT_NE(table, nullptr);
   for (int i = 0; i < axialAgain->getShapeCount(); i++) {
      EXPECT_FLOAT_EQ(table->getAttribute(i, "Score"), static_cast<float>(i) * 2.0f + 1.0f);
   }
   IShapeMap* segmentsAgain = findShapeMap(*reopened, "Segments");
   ASSERT_NE(segmentsAgain, nullptr);
   IAttributes* segmentTable = reopened->getAttributes(segmentsAgain);
   ASSERT_TRUE(segmentTable->isValidAttributeColumn("Score"));
   // Starts below every score, so a table with no rows or no pushed values cannot pass. The
   // expected 11 is the score of the last axial line, 2 * 5 + 1.
   float highest = -1.0f;
   for (int row = segmentTable->getFirstAttributeRow(); row != -1;
        row = segmentTable->getNextAttributeRow()) {
      highest = std::max(highest, segmentTable->getAttribute(row, "Score"));
   }
   EXPECT_FLOAT_EQ(highest, 11.0f);
   closeGraphFile(reopened);
   // closeGraphFile also sets the caller's pointer to null.
   EXPECT_EQ(reopened, nullptr);
}

TEST(PluginHost, WalksThePointsOfAPointMapRunsStepDepthAndKeepsChangedAttributes)
{
   IGraphFile* file = openGraphFile(QV_HOST_ROOM);
   ASSERT_NE(file, nullptr);
   ASSERT_EQ(file->getVGAMapCount(), 1);
   IVGAMap* points = file->getFirstVGAMap();
   ASSERT_NE(points, nullptr);
   EXPECT_EQ(file->getNextVGAMap(), nullptr);
   IAttributes* table = file->getAttributes(points);
   ASSERT_NE(table, nullptr);
   ASSERT_TRUE(table->insertAttributeColumn("Visits"));

   int walked = 0;
   int previous = -1;
   // The same location from which the fixture fills its grid, so it is certain to be a filled
   // point.
   const int centre = points->getNode(DPoint(1.5, 1.5));
   ASSERT_TRUE(points->isGraphNode(centre));
   for (int key = points->getFirstPoint(); key != -1; key = points->getNextPoint()) {
      ASSERT_TRUE(points->isGraphNode(key));
      // Row by row from the bottom: (y, x) grows along the walk.
      const int x = key >> 16;
      // A key holds x in its upper 16 bits and y in the lower 16: x = 3, y = 2 gives 3 * 65536 + 2
      // = 196610. Sorting by the key itself would go column by column, which is why the check
      // below compares y first.
      const int y = key & 0xFFFF;
      if (previous != -1) {
         const int px = previous >> 16;
         const int py = previous & 0xFFFF;
         EXPECT_TRUE(y > py || (y == py && x > px));
      }
      const DPoint at = points->getLocation(key);
      EXPECT_GT(at.x, 0.0);
      EXPECT_LT(at.x, 8.0);
      EXPECT_GT(at.y, 0.0);
      EXPECT_LT(at.y, 6.0);
      // Key to location and back must give the same key.
      EXPECT_EQ(points->getNode(at), key);
      const int seen = points->getConnectedPointCount(key, -1);
      EXPECT_GT(seen, 0);
      EXPECT_FLOAT_EQ(table->getAttribute(key, "Connectivity"), static_cast<float>(seen));
      EXPECT_GT(points->getLoSLength(key, -1, 0), 0.0);
      // x + y, and one more from the increment, is a value that can be worked out again from the
      // key alone after reopening.
      table->setAttribute(key, "Visits", static_cast<float>(x + y));
      table->incrAttribute(key, "Visits");
      previous = key;
      walked++;
   }
   // The walk must skip no point and repeat none, and the table must have one row for each.
   EXPECT_EQ(walked, points->getPointCount());
   EXPECT_EQ(walked, table->getAttributeRowCount());

   IComm* comm = getIComm();
   // The selection has to come first, because the analysis measures depth from the selected point;
   // that point itself gets 0.
   points->selectPoint(centre, false);
   points->analysePointDepth(comm, 0);
   EXPECT_FALSE(comm->isProcessCancelled());
   delete comm;
   ASSERT_TRUE(table->isValidAttributeColumn("Visual Step Depth"));
   EXPECT_FLOAT_EQ(table->getAttribute(centre, "Visual Step Depth"), 0.0f);
   float deepest = 0.0f;
   for (int key = points->getFirstPoint(); key != -1; key = points->getNextPoint()) {
      deepest = std::max(deepest, table->getAttribute(key, "Visual Step Depth"));
   }
   // The pillar hides the far corner from the origin.
   EXPECT_GE(deepest, 2.0f);

   const std::string path = scratchPath("room.graph");
   ASSERT_TRUE(file->save(path.c_str()));
   closeGraphFile(file);
   IGraphFile* reopened = openGraphFile(path.c_str());
   ASSERT_NE(reopened, nullptr);
   IVGAMap* again = reopened->getFirstVGAMap();
   IAttributes* againTable = reopened->getAttributes(again);
   for (int key = again->getFirstPoint(); key != -1; key = again->getNextPoint()) {
      EXPECT_FLOAT_EQ(againTable->getAttribute(key, "Visits"),
                      static_cast<float>((key >> 16) + (key & 0xFFFF) + 1));
   }
   closeGraphFile(reopened);
}

TEST(PluginHost, MistakesOfAHostGiveFailureValues)
{
   EXPECT_EQ(openGraphFile(nullptr), nullptr);
   IGraphFile* file = newGraphFile();
   ASSERT_NE(file, nullptr);
   // Type 4 is refused, while 2 on the next line is accepted.
   EXPECT_EQ(file->insertShapeMap("Four", 4), nullptr);
   IShapeMap* map = file->insertShapeMap("Data", 2);
   ASSERT_NE(map, nullptr);
   // The map is still empty, so even index 0 is out of range.
   EXPECT_FALSE(map->removeShape(0));
   EXPECT_EQ(map->getVertexCount(-2), -1);
   // A copied wrapper is not one the file handed out, so the file finds no table for it.
   IShapeMap copy(*map);
   EXPECT_EQ(file->getAttributes(&copy), nullptr);

   // The copy has to keep working after the original is closed, so closing one must not take away
   // the document that the other still uses.
   auto* shared = new IGraphFile(*file);
   closeGraphFile(file);
   EXPECT_EQ(shared->getShapeMapCount(), 1);
   delete shared;

   IComm* comm = getIComm();
   comm->close();
   // A second close must do no harm, and the closed object still has to be deleted.
   comm->close();
   EXPECT_FALSE(comm->isValid());
   delete comm;
}
