/*
 * Tests IGraphFile, through which a plugin host reaches a document, and IComm, its progress and
 * cancel handle. Map wrappers belong to the file that gave them out, and calls that take a map
 * accept only those wrappers, not host copies or wrappers from another file. The tests cover
 * iteration, map creation and import, pushing values between maps, view order, and saving and
 * reopening. They then check who owns a document or a channel when handles are copied, attached or
 * closed, and what each call returns when nothing is attached.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "plugin/organizer.h"
#include "plugin_test_support.h"
#include "scratch_folder.h"
#include "tests/support/selfassign.h"

using namespace plugintest;

namespace {

// A path without an extension: a "MIF" import takes this base name and reads both the .mif and the
// .mid file beside it.
const std::string streets = std::string(QV_TEST_DATA) + "/plugin_streets";

std::string scratchPath(const std::string& name)
{
   return scratchFile("plugin_tests_", name);
}

// Two data maps and one axial map, made in the order data, axial, data.
void addMixedMaps(MetaGraph& doc)
{
   doc.addDataMap("First Data");
   // Made between the two data maps so that creation order differs from the order in which the
   // file iterates them.
   doc.addShapeGraph("Axial", MAP_AXIAL);
   doc.addDataMap("Second Data");
}

} // namespace

TEST(PluginGraphFile, ShapeMapsIterateGraphsThenDataMapsAndRestartWithoutMovingThePointCursor)
{
   AttachedFile f;
   addRoomPointMap(f.doc, 4, false);
   f.doc.appendNewMap("Second Points");
   addMixedMaps(f.doc);

   // Puts the point cursor on the first map before the shape maps are walked. If the two
   // iterations shared a cursor, getNextVGAMap further down would not give the second point map.
   IVGAMap* firstPoints = f.file.getFirstVGAMap();
   ASSERT_NE(firstPoints, nullptr);

   // Shape graphs come before data maps whatever order they were made in. The null marks the end,
   // and the next call starts over.
   const char* expected[] = {"Axial", "First Data", "Second Data", nullptr, "Axial"};
   IShapeMap* map = f.file.getFirstShapeMap();
   for (int step = 0; step < 5; step++) {
      if (step > 0) {
         map = f.file.getNextShapeMap();
      }
      if (expected[step] == nullptr) {
         EXPECT_EQ(map, nullptr) << "step " << step;
      } else {
         ASSERT_NE(map, nullptr) << "step " << step;
         EXPECT_EQ(str(map->getMapName()), expected[step]) << "step " << step;
      }
   }
   IVGAMap* secondPoints = f.file.getNextVGAMap();
   ASSERT_NE(secondPoints, nullptr);
   EXPECT_NE(secondPoints, firstPoints);
   EXPECT_EQ(f.file.getNextVGAMap(), nullptr);
   // The call after the null returns the first wrapper again, the same pointer as before.
   EXPECT_EQ(f.file.getNextVGAMap(), firstPoints);
   EXPECT_EQ(f.file.getShapeMapCount(), 3);
   EXPECT_EQ(f.file.getVGAMapCount(), 2);
}

TEST(PluginGraphFile, EachMapAndTableHasOneWrapperAndHostCopiesAreNotRecognised)
{
   AttachedFile f;
   IShapeMap* inserted = f.file.insertShapeMap("Lines", MAP_DATA);
   ASSERT_NE(inserted, nullptr);
   EXPECT_EQ(f.file.getFirstShapeMap(), inserted);

   IAttributes* table = f.file.getAttributes(inserted);
   ASSERT_NE(table, nullptr);
   EXPECT_EQ(f.file.getAttributes(inserted), table);

   // The copy has the same contents but a different address, and the file does not recognise it.
   // It gives null for the table and -1 for the view order, though the copy can still be used to
   // read the map.
   IShapeMap copy(*inserted);
   EXPECT_EQ(f.file.getAttributes(&copy), nullptr);
   EXPECT_EQ(f.file.getViewOrder(&copy), -1);
   // The copy still works on the same map.
   EXPECT_STREQ(copy.getMapName(), "Lines");

   addRoomPointMap(f.doc, 4, false);
   IVGAMap* points = f.file.getFirstVGAMap();
   ASSERT_NE(points, nullptr);
   // Asking again must return the same wrapper, because hosts may keep the pointer and compare it.
   EXPECT_EQ(f.file.getFirstVGAMap(), points);
   IVGAMap pointsCopy(*points);
   EXPECT_EQ(f.file.getAttributes(&pointsCopy), nullptr);
   EXPECT_NE(f.file.getAttributes(points), nullptr);
}

TEST(PluginGraphFile, InsertShapeMapTakesOnlyTheFiveTypesAndGivesAnEditableMapInFront)
{
   struct Case
   {
      int type;
      bool made;
      int reported;
   };
   const Case cases[] = {{2, true, 2},     {8, true, 8},    {32, true, 32}, {64, true, 64},
                         {128, true, 128}, {4, false, 0},   {1, false, 0},  {16, false, 0},
                         {0, false, 0},    {-1, false, 0},  {3, false, 0}};
   for (const Case& c : cases) {
      AttachedFile f;
      IShapeMap* map = f.file.insertShapeMap("New", c.type);
      EXPECT_EQ(map != nullptr, c.made) << "type " << c.type;
      if (map == nullptr) {
         // A refused type must not leave a half-made map in the document.
         EXPECT_EQ(f.file.getShapeMapCount(), 0) << "type " << c.type;
         continue;
      }
      EXPECT_EQ(map->getMapType(), c.reported);
      EXPECT_EQ(f.file.getViewOrder(map), 0) << "type " << c.type;
      // Data maps and the other accepted types are stored in different collections, and the new
      // map is the last one in its own. The cast gives both branches the same reference type.
      ShapeMap& inner = c.type == MAP_DATA ? static_cast<ShapeMap&>(f.doc.getDataMaps().tail())
                                           : f.doc.getShapeGraphs().tail();
      EXPECT_EQ(inner.editable, 1);
      // Without a drawing to take an extent from, a new map covers -50 to 50 on both axes.
      EXPECT_EQ(inner.region.min.x, -50.0);
      EXPECT_EQ(inner.region.min.y, -50.0);
      EXPECT_EQ(inner.region.max.x, 50.0);
      EXPECT_EQ(inner.region.max.y, 50.0);
   }
   AttachedFile f;
   EXPECT_EQ(f.file.insertShapeMap(nullptr, MAP_DATA), nullptr);
}

// A drawing whose lower corner is exactly (0,0) is treated as having no extent, so the new map
// gets -50 to 50 and not 0 to 200. With the corner at (10,20), the drawing's own extent is used.
TEST(PluginGraphFile, ADrawingWithACornerAtTheOriginStillGivesNewMapsTheDefaultExtent)
{
   AttachedFile f;
   addWalls(f.doc, {Line(Point2f(0, 0), Point2f(200, 100))}, Rect2f(Point2f(0, 0), Point2f(200, 100)));
   ASSERT_NE(f.file.insertShapeMap("New", MAP_AXIAL), nullptr);
   const Rect2f& region = f.doc.getShapeGraphs().tail().region;
   EXPECT_EQ(region.min.x, -50.0);
   EXPECT_EQ(region.max.y, 50.0);

   AttachedFile g;
   addWalls(g.doc, {Line(Point2f(10, 20), Point2f(200, 100))},
            Rect2f(Point2f(10, 20), Point2f(200, 100)));
   ASSERT_NE(g.file.insertShapeMap("New", MAP_AXIAL), nullptr);
   EXPECT_EQ(g.doc.getShapeGraphs().tail().region.min.x, 10.0);
   EXPECT_EQ(g.doc.getShapeGraphs().tail().region.max.y, 100.0);
}

TEST(PluginGraphFile, ImportMapReadsTheMapInfoPairOnlyForTheUpperCaseTypeAndLeavesNothingOnFailure)
{
   AttachedFile f;
   // Type names match only in upper case, so "mif" and "Mif" fail even though the files exist.
   EXPECT_EQ(f.file.importMap(streets.c_str(), "mif", "Streets"), nullptr);
   EXPECT_EQ(f.file.importMap(streets.c_str(), "Mif", "Streets"), nullptr);
   EXPECT_EQ(f.file.importMap(streets.c_str(), "DXF", "Streets"), nullptr);
   EXPECT_EQ(f.file.importMap(nullptr, "MIF", "Streets"), nullptr);
   EXPECT_EQ(f.file.importMap(streets.c_str(), nullptr, "Streets"), nullptr);
   EXPECT_EQ(f.file.importMap(streets.c_str(), "MIF", nullptr), nullptr);
   EXPECT_EQ(f.doc.getDataMaps().size(), 0u);

   IShapeMap* map = f.file.importMap(streets.c_str(), "MIF", "Streets");
   ASSERT_NE(map, nullptr);
   EXPECT_STREQ(map->getMapName(), "Streets");
   EXPECT_EQ(map->getShapeCount(), 6);
   EXPECT_TRUE(map->isDataMap());
   IAttributes* table = f.file.getAttributes(map);
   ASSERT_NE(table, nullptr);
   // Row 4 is the fifth street, which shows that the values were read from the .mid file along
   // with the shapes.
   EXPECT_FLOAT_EQ(table->getAttribute(4, "Width"), 8.0f);

   // Half a pair, and a pair whose header is broken, leave no map.
   const std::string half = scratchPath("half");
   std::filesystem::copy_file(streets + ".mif", half + ".mif",
                              std::filesystem::copy_options::overwrite_existing);
   // A .mid file left in the scratch folder by an earlier run would complete the pair and let the
   // import succeed.
   std::filesystem::remove(half + ".mid");
   EXPECT_EQ(f.file.importMap(half.c_str(), "MIF", "Half"), nullptr);
   const std::string broken = scratchPath("broken");
   // The header announces 99999999 columns but lists one, so the reader must reject it without
   // trusting the number.
   std::ofstream(broken + ".mif") << "Version 300\nColumns 99999999\n  A Float\nData\nLINE 0 0\n";
   std::ofstream(broken + ".mid") << "1\n";
   EXPECT_EQ(f.file.importMap(broken.c_str(), "MIF", "Broken"), nullptr);
   // Only the good import remains, and the display still points at it after the two failures.
   EXPECT_EQ(f.doc.getDataMaps().size(), 1u);
   EXPECT_EQ(f.doc.getDataMaps().displayedMap, 0);
}

TEST(PluginGraphFile, ImportMapReadsTabAndCommaTablesIntoNewDataMaps)
{
   const std::string tab = scratchPath("points.txt");
   // Each line after the header becomes one shape, so this file gives two and the comma file gives
   // three.
   std::ofstream(tab) << "x\ty\tHeight\n1\t2\t3.5\n4\t5\t6\n";
   const std::string comma = scratchPath("points.csv");
   std::ofstream(comma) << "x,y,Height\n1,2,3.5\n4,5,6\n7,8,9\n";
   const std::string empty = scratchPath("empty.txt");
   std::ofstream(empty) << "";

   AttachedFile f;
   IShapeMap* fromTab = f.file.importMap(tab.c_str(), "TXT", "Tabbed");
   ASSERT_NE(fromTab, nullptr);
   EXPECT_STREQ(fromTab->getMapName(), "Tabbed");
   EXPECT_EQ(fromTab->getShapeCount(), 2);
   IShapeMap* fromComma = f.file.importMap(comma.c_str(), "CSV", "Commas");
   ASSERT_NE(fromComma, nullptr);
   EXPECT_EQ(fromComma->getShapeCount(), 3);
   // Row 2 is the third line of data, the point (7,8) with height 9.
   EXPECT_FLOAT_EQ(f.file.getAttributes(fromComma)->getAttribute(2, "Height"), 9.0f);

   EXPECT_EQ(f.file.importMap(tab.c_str(), "txt", "Lower"), nullptr);
   EXPECT_EQ(f.file.importMap(scratchPath("missing.txt").c_str(), "TXT", "Missing"), nullptr);
   // A file with no header line is refused, and like the other failures it adds no map, so the
   // count below stays at 2.
   EXPECT_EQ(f.file.importMap(empty.c_str(), "TXT", "Empty"), nullptr);
   EXPECT_EQ(f.doc.getDataMaps().size(), 2u);
}

TEST(PluginGraphFile, PushValuesChecksEveryWrapperAndColumnBeforeAnyColumnChanges)
{
   AttachedFile f;
   IShapeMap* source = f.file.importMap(streets.c_str(), "MIF", "Streets");
   // The same file is imported twice, so every street in source lies exactly on its twin in dest
   // and a push has something to match.
   IShapeMap* dest = f.file.importMap(streets.c_str(), "MIF", "Copy");
   ASSERT_NE(source, nullptr);
   ASSERT_NE(dest, nullptr);
   IAttributes* destTable = f.file.getAttributes(dest);
   // Index 1 is dest, the second map imported. The lock is set on the inner table directly.
   ShapeMap& destMap = f.doc.getDataMaps().at(1);
   destMap.attributes.getColumn(destMap.attributes.insertColumn("Locked")).locked = true;
   // Taken after the Locked column was added, so it is the count that every refused push must
   // leave unchanged.
   const int columnsBefore = destTable->getAttributeColumnCount();

   AttachedFile other;
   IShapeMap* foreign = other.file.insertShapeMap("Foreign", MAP_DATA);
   // Points at the right map but is not the wrapper the file gave out, so it must be refused as a
   // destination.
   IShapeMap hostCopy(*dest);

   struct Case
   {
      IShapeMap* from;
      IShapeMap* to;
      const char* sourceColumn;
      const char* destColumn;
   };
   // Each row breaks one rule: a reference or locked destination column, an unknown or null source
   // column, the same map on both sides, a map of another file, a host copy, or a null map.
   const Case refused[] = {
       {source, dest, "Width", "Ref Number"}, {source, dest, "Width", "Locked"},
       {source, dest, "No Such", "New"},      {source, dest, nullptr, "New"},
       {source, source, "Width", "New"},      {source, foreign, "Width", "New"},
       {foreign, dest, "Width", "New"},       {source, &hostCopy, "Width", "New"},
       {nullptr, dest, "Width", "New"},       {source, nullptr, "Width", "New"},
   };
   for (const Case& c : refused) {
      EXPECT_FALSE(f.file.pushValuesToMap(c.from, c.to, c.sourceColumn, c.destColumn, 0))
          << str(c.sourceColumn) << " -> " << str(c.destColumn);
   }
   // Most of the refused calls named a column "New", so an unchanged count shows that it was not
   // created before the check failed.
   EXPECT_EQ(destTable->getAttributeColumnCount(), columnsBefore);
   EXPECT_EQ(f.file.getAttributes(source)->getAttributeColumnCount(), 1);

   // A null destination makes a column named after the source.
   IAttributes* sourceTable = f.file.getAttributes(source);
   ASSERT_TRUE(sourceTable->insertAttributeColumn("Source Only"));
   // Every source row gets 2.0, so the value expected below does not depend on which street a
   // destination row is matched with.
   for (int row = 0; row < sourceTable->getAttributeRowCount(); row++) {
      sourceTable->setAttribute(row, "Source Only", 2.0f);
   }
   EXPECT_TRUE(f.file.pushValuesToMap(source, dest, "Source Only", nullptr, 0));
   EXPECT_TRUE(destTable->isValidAttributeColumn("Source Only"));
   EXPECT_EQ(destTable->getAttributeColumnCount(), columnsBefore + 1);
   EXPECT_FLOAT_EQ(destTable->getAttribute(0, "Source Only"), 2.0f);
   // A named new column is made, and the keys can be pushed.
   EXPECT_TRUE(f.file.pushValuesToMap(source, dest, "Ref Number", "Source Ref", 3));
   EXPECT_TRUE(destTable->isValidAttributeColumn("Source Ref"));
}

TEST(PluginGraphFile, PushValuesRunsBetweenPointMapsAndShapeMaps)
{
   AttachedFile f;
   addRoomPointMap(f.doc, 6, false);
   PointMap& inner = f.doc.getDisplayedPointMap();
   for (int x = 0; x < inner.cols; x++) {
      for (int y = 0; y < inner.rows; y++) {
         const PixelRef p(static_cast<short>(x), static_cast<short>(y));
         // Gives each filled pixel a row under its pixel key. Values are stored per row, and the
         // test later needs a first row that is not -1.
         if (inner.getPoint(p).filled()) {
            inner.getAttributeTable().insertRow(pixelKey(p));
         }
      }
   }
   IVGAMap* points = f.file.getFirstVGAMap();
   IShapeMap* boxes = f.file.insertShapeMap("Boxes", MAP_DATA);
   ASSERT_NE(points, nullptr);
   ASSERT_NE(boxes, nullptr);
   boxes->beginShape();
   // The corners of one square from 0.5 to 5.5, closed by endShape(true), that lies over the
   // points. endShape returns -1 on failure, and the shape must be committed before its row can
   // take a value.
   for (const DPoint& p : {DPoint(0.5, 0.5), DPoint(5.5, 0.5), DPoint(5.5, 5.5), DPoint(0.5, 5.5)}) {
      boxes->addVertex(p);
   }
   ASSERT_NE(boxes->endShape(true), -1);
   boxes->commitShapes();
   IAttributes* boxTable = f.file.getAttributes(boxes);
   ASSERT_TRUE(boxTable->insertAttributeColumn("Value"));
   boxTable->setAttribute(0, "Value", 7.0f);

   // The null destination name creates a column called "Value" in the point map, as it does
   // between two shape maps.
   ASSERT_TRUE(f.file.pushValuesToMap(boxes, points, "Value", nullptr, 0));
   IAttributes* pointTable = f.file.getAttributes(points);
   const int key = pointTable->getFirstAttributeRow();
   ASSERT_NE(key, -1);
   EXPECT_TRUE(pointTable->isValidAttributeColumn("Value"));
   // The other direction, with the pixel keys as source and a column made by the call.
   EXPECT_TRUE(f.file.pushValuesToMap(points, boxes, "Ref Number", "Point Count", 3));
   EXPECT_TRUE(boxTable->isValidAttributeColumn("Point Count"));
}

TEST(PluginGraphFile, MapMakingMakesAxialAndSegmentMapsWithOrWithoutAHandle)
{
   AttachedFile f;
   IShapeMap* streetsMap = f.file.importMap(streets.c_str(), "MIF", "Streets");
   ASSERT_NE(streetsMap, nullptr);
   // The first argument is the progress handle, and null means the work runs without one.
   IShapeMap* axial = f.file.makeAxialMapFromBaseMap(nullptr, streetsMap, "Axial");
   ASSERT_NE(axial, nullptr);
   EXPECT_TRUE(axial->isAxialMap());
   EXPECT_EQ(axial->getShapeCount(), 6);
   // Shape graphs are iterated before data maps, so the new axial map comes first although Streets
   // is older.
   EXPECT_EQ(nthShapeMap(f.file, 0), axial);

   // Streets is a data map, and segments can be made only from an axial map.
   EXPECT_EQ(f.file.makeSegmentMapFromAxialMap(nullptr, streetsMap, "Not axial", 0.0), nullptr);
   IShapeMap hostCopy(*axial);
   EXPECT_EQ(f.file.makeSegmentMapFromAxialMap(nullptr, &hostCopy, "Copy", 0.0), nullptr);
   EXPECT_EQ(f.file.makeAxialMapFromBaseMap(nullptr, nullptr, "None"), nullptr);
   EXPECT_EQ(f.file.makeAxialMapFromBaseMap(nullptr, streetsMap, nullptr), nullptr);

   IShapeMap* segments = f.file.makeSegmentMapFromAxialMap(nullptr, axial, "Segments", 0.0);
   ASSERT_NE(segments, nullptr);
   EXPECT_TRUE(segments->isSegmentMap());
   // The six lines are cut into 24 pieces.
   EXPECT_EQ(segments->getShapeCount(), 24);
   EXPECT_EQ(f.file.getViewOrder(segments), 0);
   // The new segment map replaces the axial map as the displayed shape graph, so the axial map no
   // longer has a place in the view.
   EXPECT_EQ(f.file.getViewOrder(axial), -1);

   IComm* comm = getIComm();
   IShapeMap* again = f.file.makeSegmentMapFromAxialMap(comm, axial, "Segments 2", 0.0);
   ASSERT_NE(again, nullptr);
   EXPECT_NE(again, segments);
   // Streets, Axial and the two segment maps. The refused calls above added nothing.
   EXPECT_EQ(f.file.getShapeMapCount(), 4);
   // The handle stays the caller's, who deletes it once the call has returned.
   delete comm;
}

// A view order of 0 means in front, 1 means behind and -1 means not shown. Only the displayed map
// of each kind can have a place, so First has none once Second has been added.
TEST(PluginGraphFile, ViewOrderNamesTheDisplayedMapInFrontOrBehind)
{
   AttachedFile f;
   IShapeMap* first = f.file.insertShapeMap("First", MAP_AXIAL);
   IShapeMap* second = f.file.insertShapeMap("Second", MAP_AXIAL);
   IShapeMap* data = f.file.insertShapeMap("Data", MAP_DATA);
   ASSERT_NE(data, nullptr);
   // Data in front, shape graphs behind; "Second" is the displayed graph.
   EXPECT_EQ(f.file.getViewOrder(data), 0);
   EXPECT_EQ(f.file.getViewOrder(second), 1);
   EXPECT_EQ(f.file.getViewOrder(first), -1);
   ASSERT_TRUE(f.doc.setViewClass(MetaGraph::SHOWAXIALTOP));
   EXPECT_EQ(f.file.getViewOrder(second), 0);
   EXPECT_EQ(f.file.getViewOrder(data), 1);
   // Data maps are switched off here, and the shape graph is left on its own.
   ASSERT_TRUE(f.doc.setViewClass(MetaGraph::SHOWHIDESHAPE));
   EXPECT_EQ(f.file.getViewOrder(data), -1);
   // The cast picks an overload, since a bare nullptr would fit both the shape map and the point
   // map version.
   EXPECT_EQ(f.file.getViewOrder(static_cast<IShapeMap*>(nullptr)), -1);

   addRoomPointMap(f.doc, 4, false);
   IVGAMap* points = f.file.getFirstVGAMap();
   // Adding a point map brings it to the front and moves the displayed shape graph behind it.
   EXPECT_EQ(f.file.getViewOrder(points), 0);
   EXPECT_EQ(f.file.getViewOrder(second), 1);
}

TEST(PluginGraphFile, FilesSaveAndOpenOnlyWhatReadsCleanly)
{
   EXPECT_EQ(openGraphFile(nullptr), nullptr);
   EXPECT_EQ(openGraphFile(scratchPath("missing.graph").c_str()), nullptr);
   const std::string notGraph = scratchPath("not.graph");
   std::ofstream(notGraph) << "this is not a graph file";
   EXPECT_EQ(openGraphFile(notGraph.c_str()), nullptr);

   IGraphFile* file = newGraphFile();
   ASSERT_NE(file, nullptr);
   // Goes past the public interface to the document itself, because the plugin calls used here do
   // not expose the author, date or title.
   MetaGraph* doc = GraphFileAccess::organizer(*file)->m_graph;
   ASSERT_NE(doc, nullptr);
   EXPECT_EQ(std::string(doc->author.c_str()), "Name");
   EXPECT_EQ(std::string(doc->organization.c_str()), "Organisation");
   EXPECT_EQ(std::string(doc->create_program.c_str()), "Vemo.dll version");
   const std::string date(doc->create_date.c_str());
   // Eight characters with slashes at positions 2 and 5, that is, three groups of two. Only the
   // shape is checked, since the value changes from day to day.
   ASSERT_EQ(date.size(), 8u);
   EXPECT_EQ(date[2], '/');
   EXPECT_EQ(date[5], '/');
   EXPECT_EQ(doc->title.length(), 0u);

   ASSERT_NE(file->importMap(streets.c_str(), "MIF", "Streets"), nullptr);
   EXPECT_FALSE(file->save(nullptr));
   EXPECT_FALSE(file->save(scratchPath("no/such/folder/x.graph").c_str()));
   const std::string path = scratchPath("saved.graph");
   ASSERT_TRUE(file->save(path.c_str()));
   // Saving must leave the open document intact, so the data maps are still marked as present
   // afterwards.
   EXPECT_NE(doc->getState() & MetaGraph::DATAMAPS, 0);
   // The pointer is passed by reference and set to null, which is why the second close two lines
   // below does nothing.
   closeGraphFile(file);
   EXPECT_EQ(file, nullptr);
   closeGraphFile(file);

   IGraphFile* reopened = openGraphFile(path.c_str());
   ASSERT_NE(reopened, nullptr);
   IShapeMap* map = reopened->getFirstShapeMap();
   ASSERT_NE(map, nullptr);
   EXPECT_STREQ(map->getMapName(), "Streets");
   EXPECT_EQ(map->getShapeCount(), 6);
   closeGraphFile(reopened);
}

TEST(PluginGraphFile, CopiesOfAFileShareItsDocumentAndTheLastOneFreesIt)
{
   IGraphFile* file = newGraphFile();
   ASSERT_NE(file, nullptr);
   IShapeMap* map = file->insertShapeMap("Kept", MAP_DATA);
   auto* copy = new IGraphFile(*file);
   // Closes the file that made the map. The wrapper pointer must stay valid, because the wrappers
   // belong to the shared document and not to one handle.
   closeGraphFile(file);
   // The document lives on in the copy, with its wrappers.
   EXPECT_EQ(copy->getFirstShapeMap(), map);
   IGraphFile assigned;
   assigned = *copy;
   // A hold lost in this self-assignment would show up after copy is closed, when assigned is the
   // only holder and its document would already be gone.
   assignToItself(assigned);
   closeGraphFile(copy);
   EXPECT_EQ(assigned.getShapeMapCount(), 1);
   EXPECT_STREQ(assigned.getFirstShapeMap()->getMapName(), "Kept");
}

TEST(PluginGraphFile, AttachingAnotherDocumentReleasesTheOwnedOneAndItsWrappers)
{
   IGraphFile* file = newGraphFile();
   ASSERT_NE(file, nullptr);
   ASSERT_NE(file->insertShapeMap("Owned", MAP_DATA), nullptr);
   MetaGraph mine;
   mine.addDataMap("Mine");
   // Attaching frees the document the file created, along with its wrappers, so pointers taken
   // from it earlier must not be used again.
   file->setData(&mine);
   IShapeMap* map = file->getFirstShapeMap();
   ASSERT_NE(map, nullptr);
   EXPECT_STREQ(map->getMapName(), "Mine");
   // The attached document stays the caller's: closing the file leaves it.
   closeGraphFile(file);
   EXPECT_EQ(mine.getDataMaps().size(), 1u);
}

// Without a document, counts and view orders are -1, pointers are null and the remaining calls
// return false. The stray wrappers are unattached too, so the calls must fail before looking
// through them.
TEST(PluginGraphFile, EveryMemberGivesItsFailureValueWithoutADocument)
{
   IGraphFile file;
   IShapeMap stray;
   IVGAMap strayPoints;
   EXPECT_FALSE(file.save(scratchPath("nothing.graph").c_str()));
   EXPECT_EQ(file.getShapeMapCount(), -1);
   EXPECT_EQ(file.getVGAMapCount(), -1);
   EXPECT_EQ(file.getFirstShapeMap(), nullptr);
   EXPECT_EQ(file.getNextShapeMap(), nullptr);
   EXPECT_EQ(file.getFirstVGAMap(), nullptr);
   EXPECT_EQ(file.getNextVGAMap(), nullptr);
   EXPECT_EQ(file.getViewOrder(&stray), -1);
   EXPECT_EQ(file.getViewOrder(&strayPoints), -1);
   EXPECT_EQ(file.getAttributes(&stray), nullptr);
   EXPECT_EQ(file.getAttributes(&strayPoints), nullptr);
   EXPECT_EQ(file.insertShapeMap("New", MAP_DATA), nullptr);
   EXPECT_EQ(file.importMap(streets.c_str(), "MIF", "Streets"), nullptr);
   EXPECT_FALSE(file.pushValuesToMap(&stray, &stray, "A", "B", 0));
   EXPECT_FALSE(file.pushValuesToMap(&stray, &strayPoints, "A", "B", 0));
   EXPECT_FALSE(file.pushValuesToMap(&strayPoints, &stray, "A", "B", 0));
   EXPECT_EQ(file.makeAxialMapFromBaseMap(nullptr, &stray, "A"), nullptr);
   EXPECT_EQ(file.makeSegmentMapFromAxialMap(nullptr, &stray, "S", 0.0), nullptr);
}

TEST(PluginComm, ANewHandleReportsZeroProgressAndStoresWhatIsPosted)
{
   IComm* comm = getIComm();
   ASSERT_NE(comm, nullptr);
   EXPECT_TRUE(comm->isValid());
   EXPECT_EQ(comm->getNumSteps(), 0);
   EXPECT_EQ(comm->getCurrentStep(), 0);
   EXPECT_EQ(comm->getNumRecords(), 0);
   EXPECT_EQ(comm->getCurrentRecord(), 0);
   comm->setNumSteps(3);
   comm->setCurrentStep(2);
   comm->setNumRecords(100);
   comm->setCurrentRecord(42);
   EXPECT_EQ(comm->getNumSteps(), 3);
   EXPECT_EQ(comm->getCurrentStep(), 2);
   EXPECT_EQ(comm->getNumRecords(), 100);
   EXPECT_EQ(comm->getCurrentRecord(), 42);
   // Posts straight to the channel behind the handle. Message 7 must leave the number of steps at
   // 3.
   static_cast<Communicator*>(comm->getData())->postMessage(7, 9);
   EXPECT_EQ(comm->getNumSteps(), 3);
   EXPECT_FALSE(comm->isProcessCancelled());
   comm->cancelProcess();
   EXPECT_TRUE(comm->isProcessCancelled());
   // Closing detaches the handle, and a second close is harmless. After that the numbers read -1,
   // and the earlier cancel is no longer reported.
   comm->close();
   EXPECT_FALSE(comm->isValid());
   comm->close();
   EXPECT_FALSE(comm->isValid());
   EXPECT_EQ(comm->getNumSteps(), -1);
   EXPECT_FALSE(comm->isProcessCancelled());
   delete comm;
}

TEST(PluginComm, HandlesWithoutALiveChannelNeverReachThroughTheirPointer)
{
   IComm empty;
   EXPECT_FALSE(empty.isValid());
   empty.cancelProcess();
   empty.setNumSteps(1);
   EXPECT_EQ(empty.getCurrentRecord(), -1);
   EXPECT_FALSE(empty.isProcessCancelled());

   // A pointer that was never a channel, and one whose channel has gone.
   int notAChannel = 5;
   // The handle has to tell from the address alone that this is not a channel. Both setter and
   // cancel are then ignored, which the unchanged 5 confirms.
   empty.setData(&notAChannel);
   EXPECT_FALSE(empty.isValid());
   empty.cancelProcess();
   empty.setCurrentStep(3);
   EXPECT_EQ(notAChannel, 5);
   IComm* comm = getIComm();
   void* stale = comm->getData();
   delete comm;
   // This address did belong to a channel, but deleting its only handle destroyed it, so it must
   // count as invalid without being read.
   empty.setData(stale);
   EXPECT_FALSE(empty.isValid());
   EXPECT_EQ(empty.getNumSteps(), -1);
   empty.setData(nullptr);
}

TEST(PluginComm, CopiedHandlesShareOneChannelThatTheLastOneDeletes)
{
   IComm* comm = getIComm();
   ASSERT_NE(comm, nullptr);
   auto* copy = new IComm(*comm);
   IComm assigned;
   assigned = *copy;
   assignToItself(assigned);
   comm->setNumRecords(11);
   // Deletes the original handle while two copies remain, so the channel and its 11 records must
   // survive.
   delete comm;
   EXPECT_TRUE(copy->isValid());
   EXPECT_EQ(copy->getNumRecords(), 11);
   // close lets go for this handle only, and assigned still reaches the channel.
   copy->close();
   EXPECT_FALSE(copy->isValid());
   EXPECT_TRUE(assigned.isValid());
   EXPECT_EQ(assigned.getNumRecords(), 11);
   delete copy;

   // A channel handed over through getData and setData changes hands.
   IComm* giver = getIComm();
   void* channel = giver->getData();
   IComm taker;
   // The taker must be attached before giver is deleted. In the other order giver would be the
   // last holder and would destroy the channel.
   taker.setData(channel);
   delete giver;
   EXPECT_TRUE(taker.isValid());
   giver = getIComm();
   void* other = giver->getData();
   // Setting null lets go without destroying the channel, even though no other handle holds it.
   // That is why the saved pointer can be attached again below, and the final delete then frees
   // it.
   giver->setData(nullptr);
   EXPECT_FALSE(giver->isValid());
   giver->setData(other);
   EXPECT_TRUE(giver->isValid());
   delete giver;
}
