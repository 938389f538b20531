/*
 * Exercises MetaGraph as a whole document: which maps it holds, which kind is in front or behind,
 * and how commands are passed to the map in front. Two words carry that shared state. getState()
 * has a bit for each kind of content present, and getViewClass() has a front and a back bit for
 * each kind of map. Each test builds its own document, changes it through the public calls, then
 * compares these words, the displayed indices and the map contents. Between steps,
 * expectWordsConsistent cross-checks both words against the actual lists, so a stale bit or index
 * shows up at the step that caused it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/metagraph.h"
#include "metagraph_test_support.h"

using doctest::expectWordsConsistent;
using doctest::rect;
using doctest::str;

namespace {

// A document holding one map of each kind.
void addOneOfEach(MetaGraph& doc)
{
   // The POINTMAPS bit has to be set by hand after appendNewMap, whereas addShapeGraph and
   // addDataMap set the bits of their own kinds. Without it the state word would not mention the
   // point map.
   doc.appendNewMap("VGA Map");
   doc.setStateBits(MetaGraph::POINTMAPS);
   doc.addShapeGraph("Axial Map", MAP_AXIAL);
   doc.addDataMap("Data Map");
   expectWordsConsistent(doc, "adding one map of each kind");
}

} // namespace

TEST(MetaGraphTest, NewDocumentIsEmpty)
{
   // Zero means no bits in the state and view words, while -1 means "none" for the file version
   // and the displayed attribute.
   MetaGraph doc;
   EXPECT_EQ(doc.getState(), 0);
   EXPECT_EQ(doc.getViewClass(), 0);
   EXPECT_EQ(doc.m_fileVersion, -1);
   EXPECT_EQ(doc.m_showGrid, 0);
   EXPECT_EQ(doc.getDisplayedAttribute(), -1);
   EXPECT_EQ(doc.getAttributeTable(), nullptr);
   EXPECT_FALSE(doc.getBspTree().built);
   EXPECT_EQ(doc.getAgentEngine().agentSets.size(), 0u);
   // Asking for a table with nothing in front gives a null pointer, but a selection set is handed
   // out from a map, so with no map the call has to throw.
   EXPECT_THROW(doc.getSelectionSet(), MetaGraph::Error) << "no map to hand out";
   expectWordsConsistent(doc, "construction");
}

// Checks the transition table of the show commands. A toggle hides a kind that is visible and
// otherwise adds it. A to-front command makes the kind the front one and moves the former front
// kind behind it.
TEST(MetaGraphTest, ShowCommandsMoveKindsBetweenFrontAndBack)
{
   struct Case
   {
      int before;
      int command;
      int after;
   };
   // In a view word 0x01, 0x04 and 0x20 put point maps, shape graphs and data maps in front, and
   // 0x02, 0x08 and 0x40 put them behind. Toggling point maps at 0x09 (points over graphs) removes
   // the points and promotes the graphs, giving 0x04. At 0x28 (data over graphs) the points are
   // hidden, so they take the back place from the graphs, giving 0x22. Bringing points to the
   // front at 0x28 pushes data behind and drops the graphs, giving 0x41.
   const std::vector<Case> cases = {
       // toggle point maps
       {0x09, 0x100, 0x04}, {0x04, 0x100, 0x06}, {0x00, 0x100, 0x01}, {0x41, 0x100, 0x20},
       {0x22, 0x100, 0x20}, {0x28, 0x100, 0x22}, {0x01, 0x100, 0x00},
       // point maps to front
       {0x28, 0x200, 0x41}, {0x06, 0x200, 0x09}, {0x00, 0x200, 0x01}, {0x01, 0x200, 0x01},
       {0x44, 0x200, 0x09},
       // toggle shape graphs
       {0x06, 0x400, 0x01}, {0x01, 0x400, 0x09}, {0x00, 0x400, 0x04}, {0x44, 0x400, 0x20},
       {0x20, 0x400, 0x28}, {0x09, 0x400, 0x01},
       // shape graphs to front
       {0x09, 0x800, 0x06}, {0x22, 0x800, 0x44}, {0x01, 0x800, 0x06}, {0x28, 0x800, 0x44}, {0x00, 0x800, 0x04},
       // toggle data maps
       {0x22, 0x1000, 0x01}, {0x01, 0x1000, 0x41}, {0x00, 0x1000, 0x20}, {0x28, 0x1000, 0x04},
       {0x41, 0x1000, 0x01},
       // data maps to front
       {0x01, 0x2000, 0x22}, {0x04, 0x2000, 0x28}, {0x09, 0x2000, 0x22}, {0x00, 0x2000, 0x20},
       {0x06, 0x2000, 0x28},
       // any other command changes nothing
       {0x22, 0x4000, 0x22}, {0x09, 0x10, 0x09},
   };
   MetaGraph doc;
   // All three kinds must exist, since a show command for a missing kind is refused and the view
   // word may only name kinds that have maps.
   addOneOfEach(doc);
   for (const Case& c : cases) {
      // Writing the word directly makes each case independent of the result of the one before.
      doc.setViewClassWord(c.before);
      // The call returns true even when the command is unknown or leaves the word as it was, as
      // with 0x4000 at 0x22. Its result tells whether the command was refused, not whether
      // anything changed.
      EXPECT_TRUE(doc.setViewClass(c.command));
      EXPECT_EQ(doc.getViewClass(), c.after)
          << std::hex << "command 0x" << c.command << " at 0x" << c.before;
      expectWordsConsistent(doc, "show command " + std::to_string(c.command));
   }
}

// With only a data map present, both the toggle and the to-front command of the other two kinds
// return false and leave the view at 0x20.
TEST(MetaGraphTest, ShowCommandForAMissingKindIsRefused)
{
   struct Case
   {
      int command;
      bool accepted;
   };
   const std::vector<Case> cases = {{0x100, false}, {0x200, false}, {0x400, false},
                                    {0x800, false}, {0x1000, true},  {0x2000, true}};
   for (const Case& c : cases) {
      MetaGraph doc;
      doc.addDataMap("Only data");
      doc.setViewClassWord(0x20);
      EXPECT_EQ(doc.setViewClass(c.command), c.accepted) << std::hex << c.command;
      if (!c.accepted) {
         EXPECT_EQ(doc.getViewClass(), 0x20) << std::hex << c.command;
      }
      expectWordsConsistent(doc, "refused show command");
   }
}

// setViewClass takes show commands such as 0x100, not view-class bits. Small values are rejected
// by throwing a plain C string, so callers have to catch const char* rather than MetaGraph::Error.
TEST(MetaGraphTest, ViewClassValueInPlaceOfACommandThrowsItsText)
{
   MetaGraph doc;
   addOneOfEach(doc);
   for (int value : {0, 1, 4, 15}) {
      const int before = doc.getViewClass();
      try {
         doc.setViewClass(value);
         // Reached only when the call returns normally; without this line a missing exception
         // would pass unnoticed.
         ADD_FAILURE() << "no exception for " << value;
      } catch (const char* text) {
         EXPECT_STREQ(text, "Use with a show command, not a view class type");
      }
      EXPECT_EQ(doc.getViewClass(), before);
   }
   expectWordsConsistent(doc, "refused view class values");
}

// Adding a map through the document brings its kind to the front and pushes the former front kind
// behind, so the view goes from 0x01 to 0x22 with the data map and on to 0x44 with the axial map.
TEST(MetaGraphTest, NewMapsComeToTheFrontWithTheirColumns)
{
   MetaGraph doc;
   doc.appendNewMap("VGA Map");
   doc.setStateBits(MetaGraph::POINTMAPS);
   doc.setViewClassWord(0x01);
   expectWordsConsistent(doc, "point map");

   EXPECT_EQ(doc.addDataMap("Data"), 0);
   EXPECT_EQ(doc.getViewClass(), 0x22);
   EXPECT_TRUE(doc.getState() & MetaGraph::DATAMAPS);
   expectWordsConsistent(doc, "data map");

   EXPECT_EQ(doc.addShapeGraph("Axial", MAP_AXIAL), 0);
   EXPECT_EQ(doc.getViewClass(), 0x44);
   EXPECT_TRUE(doc.getState() & MetaGraph::SHAPEGRAPHS);
   expectWordsConsistent(doc, "axial map");
   AttributeTable& axial = *doc.getAttributeTable();
   // An axial map starts with two columns and a convex map with one. These built-in columns are
   // locked, unlike a column added by the user.
   ASSERT_EQ(axial.getColumnCount(), 2);
   EXPECT_EQ(str(axial.getColumnName(0)), "Connectivity");
   EXPECT_EQ(str(axial.getColumnName(1)), "Line Length");
   EXPECT_TRUE(doc.isAttributeLocked(0));
   EXPECT_TRUE(doc.isAttributeLocked(1));
   // Index -1, which stands for no column, also counts as locked, so callers need no separate
   // check before offering an edit.
   EXPECT_TRUE(doc.isAttributeLocked(-1));

   EXPECT_EQ(doc.addShapeGraph("Convex", MAP_CONVEX), 1);
   EXPECT_EQ(doc.getShapeGraphs().displayedMap, 1);
   // The table is fetched again because the convex map is now the displayed one, so
   // getAttributeTable() answers for a different map than before.
   AttributeTable& convex = *doc.getAttributeTable();
   ASSERT_EQ(convex.getColumnCount(), 1);
   EXPECT_EQ(str(convex.getColumnName(0)), "Connectivity");
   EXPECT_EQ(doc.getDisplayedMapType(), MAP_CONVEX);

   const int col = doc.addAttribute("Mine");
   EXPECT_FALSE(doc.isAttributeLocked(col));
   doc.removeAttribute(col);
   EXPECT_EQ(convex.getColumnIndex("Mine"), -1);
   expectWordsConsistent(doc, "convex map");
}

// When the last map of a kind goes, its state bit is cleared and the kind behind it moves to the
// front. For example, 0x44 (graphs over data) becomes 0x20 once the only graph is removed, and
// with nothing behind the view becomes 0.
TEST(MetaGraphTest, RemovingTheLastMapOfAKindHandsTheFrontOn)
{
   struct Case
   {
      const char* what;
      bool points, graphs, data;
      int viewBefore;
      int viewAfter;
      int clearedBit;
   };
   const std::vector<Case> cases = {
       {"only data map, point maps behind", true, false, true, 0x22, 0x01, MetaGraph::DATAMAPS},
       {"only shape graph", false, true, false, 0x04, 0x00, MetaGraph::SHAPEGRAPHS},
       {"only point map, shape graphs behind", true, true, false, 0x09, 0x04,
        MetaGraph::POINTMAPS},
       {"only shape graph, data behind", false, true, true, 0x44, 0x20, MetaGraph::SHAPEGRAPHS},
       {"only data map", false, false, true, 0x20, 0x00, MetaGraph::DATAMAPS},
   };
   for (const Case& c : cases) {
      MetaGraph doc;
      if (c.points) {
         doc.appendNewMap("VGA Map");
         doc.setStateBits(MetaGraph::POINTMAPS);
      }
      if (c.graphs) {
         doc.addShapeGraph("Axial", MAP_AXIAL);
      }
      if (c.data) {
         doc.addDataMap("Data");
      }
      // The adds above leave a view that depends on their order, so the wanted starting view is
      // written over it.
      doc.setViewClassWord(c.viewBefore);
      expectWordsConsistent(doc, c.what);
      // Taken before the removal, so the check also proves that the bits of the other kinds
      // survive.
      const int otherBits = doc.getState() & ~c.clearedBit;
      doc.removeDisplayedMap();
      EXPECT_EQ(doc.getViewClass(), c.viewAfter) << c.what;
      EXPECT_EQ(doc.getState(), otherBits) << c.what;
      expectWordsConsistent(doc, std::string("removing ") + c.what);
   }
}

// Removing one of several maps leaves both words alone and moves only the displayed index, which
// must still name a map in the shortened list.
TEST(MetaGraphTest, RemovingAMapKeepsADisplayedNeighbour)
{
   struct Case
   {
      int kind;
      int count;
      int displayed;
      int displayedAfter;
      const char* nameAfter;
   };
   // Shape graphs and data maps keep the same index, so the next map slides into place: removing 1
   // of m0, m1, m2 shows index 1, now m2. Only when the last map goes does the index step back,
   // from 2 to 1. Point maps step back to the previous map instead: removing 1 shows index 0, m0,
   // and removing 0 stays at 0.
   const std::vector<Case> cases = {
       {MetaGraph::VIEWDATA, 3, 1, 1, "m2"},  {MetaGraph::VIEWDATA, 3, 2, 1, "m1"},
       {MetaGraph::VIEWDATA, 3, 0, 0, "m1"},  {MetaGraph::VIEWAXIAL, 3, 1, 1, "m2"},
       {MetaGraph::VIEWAXIAL, 3, 2, 1, "m1"}, {MetaGraph::VIEWVGA, 3, 2, 1, "m1"},
       {MetaGraph::VIEWVGA, 2, 0, 0, "m1"},   {MetaGraph::VIEWVGA, 3, 1, 0, "m0"},
   };
   for (const Case& c : cases) {
      MetaGraph doc;
      const std::string what = "kind " + std::to_string(c.kind) + " map " +
                               std::to_string(c.displayed) + " of " + std::to_string(c.count);
      for (int i = 0; i < c.count; i++) {
         const pstring name(("m" + std::to_string(i)).c_str());
         if (c.kind == MetaGraph::VIEWVGA) {
            doc.appendNewMap(name);
            doc.setStateBits(MetaGraph::POINTMAPS);
            // Adding a point map this way does not bring it into view, so the front bit is set by
            // hand; removeDisplayedMap acts on the kind in front.
            doc.setViewClassWord(0x01);
         } else if (c.kind == MetaGraph::VIEWAXIAL) {
            doc.addShapeGraph(name, MAP_AXIAL);
         } else {
            doc.addDataMap(name);
         }
      }
      if (c.kind == MetaGraph::VIEWVGA) {
         doc.setDisplayedPointMapIndex(c.displayed);
      } else if (c.kind == MetaGraph::VIEWAXIAL) {
         doc.getShapeGraphs().setDisplayedMap(c.displayed);
      } else {
         doc.getDataMaps().setDisplayedMap(c.displayed);
      }
      expectWordsConsistent(doc, what);
      // At least one map of the kind remains after the removal, so neither word may change.
      const int stateBefore = doc.getState();
      const int viewBefore = doc.getViewClass();
      doc.removeDisplayedMap();
      expectWordsConsistent(doc, "removing " + what);
      EXPECT_EQ(doc.getState(), stateBefore) << what;
      EXPECT_EQ(doc.getViewClass(), viewBefore) << what;
      if (c.kind == MetaGraph::VIEWVGA) {
         EXPECT_EQ(doc.getPointMaps().size(), static_cast<size_t>(c.count - 1)) << what;
         EXPECT_EQ(doc.getPointMaps().m_displayedMap, c.displayedAfter) << what;
         EXPECT_EQ(str(doc.getDisplayedPointMap().getName()), c.nameAfter) << what;
      } else if (c.kind == MetaGraph::VIEWAXIAL) {
         EXPECT_EQ(doc.getShapeGraphs().size(), static_cast<size_t>(c.count - 1)) << what;
         EXPECT_EQ(doc.getShapeGraphs().displayedMap, c.displayedAfter) << what;
         EXPECT_EQ(str(doc.getShapeGraphs().at(c.displayedAfter).getName()), c.nameAfter) << what;
      } else {
         EXPECT_EQ(doc.getDataMaps().size(), static_cast<size_t>(c.count - 1)) << what;
         EXPECT_EQ(doc.getDataMaps().displayedMap, c.displayedAfter) << what;
         EXPECT_EQ(str(doc.getDataMaps().at(c.displayedAfter).getName()), c.nameAfter) << what;
      }
   }
}

// The data map still exists and has a displayed index, but its kind is hidden. Removal goes by the
// view word, so a hidden map is not touched.
TEST(MetaGraphTest, RemovingWithNothingInFrontRemovesNothing)
{
   MetaGraph doc;
   doc.addDataMap("Data");
   ASSERT_TRUE(doc.setViewClass(MetaGraph::SHOWHIDESHAPE));
   ASSERT_EQ(doc.getViewClass(), 0);
   doc.removeDisplayedMap();
   EXPECT_EQ(doc.getDataMaps().size(), 1u);
   expectWordsConsistent(doc, "removing with nothing in front");
}

// allLineMapIndex is a position in the shape graph list, so each removal has to adjust it:
// unchanged when a later map goes, one lower when an earlier map goes, and -1 when the all-line
// map itself goes.
TEST(MetaGraphTest, AllLineIndexFollowsTheAllLineMapThroughRemovals)
{
   MetaGraph doc;
   doc.addShapeGraph("Axial A", MAP_AXIAL);
   doc.addShapeGraph("All-Line Map", MAP_ALLLINE);
   doc.addShapeGraph("Axial B", MAP_AXIAL);
   // Set by hand, because the test adds the map by type and name without running the step that
   // would generate its lines.
   doc.getShapeGraphs().allLineMapIndex = 1;
   expectWordsConsistent(doc, "three shape graphs");

   doc.getShapeGraphs().setDisplayedMap(2);
   doc.removeDisplayedMap();
   EXPECT_EQ(doc.getShapeGraphs().allLineMapIndex, 1);
   expectWordsConsistent(doc, "removing the map after the all-line map");

   doc.addShapeGraph("Axial C", MAP_AXIAL);
   // The list is now Axial A, All-Line Map, Axial C. Removing index 0 shifts the all-line map from
   // 1 to 0.
   doc.getShapeGraphs().setDisplayedMap(0);
   doc.removeDisplayedMap();
   EXPECT_EQ(doc.getShapeGraphs().allLineMapIndex, 0);
   expectWordsConsistent(doc, "removing the map before the all-line map");

   doc.getShapeGraphs().setDisplayedMap(0);
   doc.removeDisplayedMap();
   EXPECT_EQ(doc.getShapeGraphs().allLineMapIndex, -1);
   EXPECT_EQ(str(doc.getShapeGraphs().at(0).getName()), "Axial C");
   expectWordsConsistent(doc, "removing the all-line map");
}

TEST(MetaGraphTest, LastMapRemovedWhileItsBitIsClearedLeavesTheViewClean)
{
   // A long operation clears the bit of the kind it works on; a removal
   // meanwhile must still take the emptied kind out of the view class.
   MetaGraph doc;
   doc.appendNewMap("VGA Map");
   doc.setStateBits(MetaGraph::POINTMAPS);
   doc.addDataMap("Data");
   // The point map was never put in view, so data maps stand alone in front with nothing behind
   // them. That is why the view ends at 0x00 and not at 0x01.
   ASSERT_EQ(doc.getViewClass(), 0x20);
   doc.clearStateBits(MetaGraph::DATAMAPS);
   doc.removeDisplayedMap();
   EXPECT_EQ(doc.getViewClass(), 0x00);
   expectWordsConsistent(doc, "removal while the bit is cleared");
}

// defineGrid creates a point map when there is none to lay the grid on, and has to undo that
// creation if the grid is refused. An accepted grid brings point maps to the front, with the data
// maps behind, giving 0x41.
TEST(MetaGraphTest, DefiningAGridMakesAPointMapInFront)
{
   MetaGraph doc;
   EXPECT_FALSE(doc.defineGrid(0.0, Point2f(0, 0)));
   EXPECT_EQ(doc.getPointMaps().size(), 0u) << "the map made for the grid is dropped again";
   EXPECT_EQ(doc.getState(), 0);
   expectWordsConsistent(doc, "refused grid in an empty document");

   doctest::addSquareRoom(doc);
   doc.addDataMap("Data");
   EXPECT_TRUE(doc.defineGrid(1.0, Point2f(0, 0)));
   ASSERT_EQ(doc.getPointMaps().size(), 1u);
   EXPECT_EQ(str(doc.getDisplayedPointMap().getName()), "VGA Map");
   EXPECT_TRUE(doc.getDisplayedPointMap().hasGrid());
   EXPECT_TRUE(doc.getState() & MetaGraph::POINTMAPS);
   EXPECT_EQ(doc.getViewClass(), 0x41);
   expectWordsConsistent(doc, "grid over the room");

   // Kept to show twice that the first map's grid is untouched: after a refused spacing, and after
   // a second map is made beside it.
   const int rows = doc.getDisplayedPointMap().rows;
   EXPECT_FALSE(doc.defineGrid(-1.0, Point2f(0, 0)));
   EXPECT_EQ(doc.getDisplayedPointMap().rows, rows);
   EXPECT_TRUE(doc.getState() & MetaGraph::POINTMAPS);
   EXPECT_EQ(doc.m_showGrid, 1);
   expectWordsConsistent(doc, "refused grid spacing");

   // A processed map holds results tied to its grid, so the next grid goes to a new map. The
   // refused spacing of 0.0 must drop that new map and show index 0 again; the accepted 0.5 keeps
   // it as index 1 under a numbered name.
   doc.getDisplayedPointMap().m_processed = true;
   EXPECT_FALSE(doc.defineGrid(0.0, Point2f(0, 0)));
   EXPECT_EQ(doc.getPointMaps().size(), 1u);
   EXPECT_EQ(doc.m_displayedMap, 0);
   EXPECT_TRUE(doc.defineGrid(0.5, Point2f(0, 0)));
   ASSERT_EQ(doc.getPointMaps().size(), 2u) << "a processed map is not laid over";
   EXPECT_EQ(doc.m_displayedMap, 1);
   EXPECT_EQ(str(doc.getDisplayedPointMap().getName()), "VGA Map 1");
   EXPECT_EQ(doc.getPointMaps().at(0).rows, rows);
   expectWordsConsistent(doc, "grid beside a processed map");
}

// The box comes from the drawing if it has a region, otherwise from the shape graphs, and from the
// data maps last. The sources are added in reverse order, so each step shows the newer one taking
// over.
TEST(MetaGraphTest, BoundingBoxFallsBackFromDrawingToShapeGraphToDataMap)
{
   MetaGraph doc;
   ShapeMap& map = doctest::addGriddedDataMap(doc, "Data", 1, rect(2, 3, 6, 8));
   doctest::addBox(map, rect(2, 3, 6, 8));
   Rect2f box = doc.getBoundingBox();
   EXPECT_EQ(box.min, Point2f(2, 3));
   EXPECT_EQ(box.max, Point2f(6, 8));

   const int axial = doc.addShapeGraph("Axial", MAP_AXIAL);
   ShapeGraph& graph = doc.getShapeGraphs().at(axial);
   graph.initGrid(1, rect(1, 1, 4, 4));
   graph.addLineShape(Line(Point2f(1, 1), Point2f(4, 4)), false, false);
   box = doc.getBoundingBox();
   EXPECT_EQ(box.min, Point2f(1, 1));
   EXPECT_EQ(box.max, Point2f(4, 4));

   // A drawing region with a corner at the origin counts as none.
   doctest::addSquareRoom(doc);
   box = doc.getBoundingBox();
   EXPECT_EQ(box.min, Point2f(1, 1));
   // Moving the region off the origin makes the drawing count, so the box switches from the shape
   // graph's (1,1) corner to (1,2).
   doc.getDrawing().m_region = rect(1, 2, 11, 12);
   box = doc.getBoundingBox();
   EXPECT_EQ(box.min, Point2f(1, 2));
   EXPECT_EQ(box.max, Point2f(11, 12));
   expectWordsConsistent(doc, "bounding boxes");
}

// With the only data map hidden, queries return fixed "nothing" values instead of failing: -1 for
// the average and the attribute, -2 for a location value, 0 for counts and types.
TEST(MetaGraphTest, NothingDisplayedGivesNeutralAnswers)
{
   MetaGraph doc;
   doc.addDataMap("Data");
   ASSERT_TRUE(doc.setViewClass(MetaGraph::SHOWHIDESHAPE));
   EXPECT_FLOAT_EQ(doc.getSelectionAverage(), -1.0f);
   EXPECT_FALSE(doc.clearSelection());
   EXPECT_FALSE(doc.hasSelection());
   EXPECT_EQ(doc.getSelectionCount(), 0);
   EXPECT_TRUE(doc.getSelectionBounds().isNull());
   EXPECT_EQ(doc.getDisplayedAttribute(), -1);
   EXPECT_EQ(doc.getDisplayedMapType(), 0);
   EXPECT_EQ(doc.getEditableState(), 0);
   EXPECT_FALSE(doc.canUndo());
   EXPECT_EQ(doc.getLocationValue(Point2f(1, 1)), -2.0);
   EXPECT_FALSE(doc.isDisplayedMapProcessed());
   EXPECT_FALSE(doc.addLineShape(Line(Point2f(0, 0), Point2f(1, 1))));
   EXPECT_EQ(doc.getAttributeTable(), nullptr);
   // The form with a kind and an index ignores what is in front: index 0 finds the hidden data
   // map, while index 5 is past the end of the list and gives null.
   EXPECT_EQ(doc.getAttributeTable(0x20, 5), nullptr);
   EXPECT_NE(doc.getAttributeTable(0x20, 0), nullptr);
   expectWordsConsistent(doc, "neutral answers");
}

// The state is 2 when the map can be edited now, 1 when its kind allows editing but the flag is
// off, and 0 when it cannot be edited at all. Segment and all-line maps give 0 even with the flag
// set.
TEST(MetaGraphTest, EditableStateFollowsTheMapInFront)
{
   struct Case
   {
      int mapType;
      bool editable;
      int state;
   };
   const std::vector<Case> cases = {{MAP_AXIAL, true, 2},   {MAP_AXIAL, false, 1},
                                    {MAP_CONVEX, true, 2},  {MAP_SEGMENT, true, 0},
                                    {MAP_ALLLINE, true, 0}, {MAP_DATA, true, 2},
                                    {MAP_DATA, false, 1}};
   for (const Case& c : cases) {
      MetaGraph doc;
      ShapeMap* map = nullptr;
      if (c.mapType == MAP_DATA) {
         map = &doc.getDataMaps().at(doc.addDataMap("Data"));
      } else {
         map = &doc.getShapeGraphs().at(doc.addShapeGraph("Graph", c.mapType));
      }
      map->editable = c.editable ? 1 : 0;
      EXPECT_EQ(doc.getEditableState(), c.state) << c.mapType << " " << c.editable;
   }
   MetaGraph doc;
   PointMap& points = doctest::addFilledRoom(doc);
   EXPECT_EQ(doc.getEditableState(), 2);
   // Point maps have no editable flag in this check; being processed is what takes them from 2 to
   // 0.
   points.m_processed = true;
   EXPECT_EQ(doc.getEditableState(), 0);
   EXPECT_TRUE(doc.isDisplayedPointMapProcessed());
   expectWordsConsistent(doc, "editable states");
}

TEST(MetaGraphTest, SelectionForwardersReachTheMapInFront)
{
   MetaGraph doc;
   ShapeMap& map = doctest::addGriddedDataMap(doc, "Data", 3, rect(0, 0, 30, 10));
   // The index is remembered because the point map added later takes the front, and the data map's
   // selection is looked at again then.
   const int data = doc.getDataMaps().displayedMap;
   const int a = doctest::addBox(map, rect(0, 0, 10, 10));
   const int b = doctest::addBox(map, rect(10, 0, 20, 10));
   const int c = doctest::addBox(map, rect(20, 0, 30, 10));
   doctest::setShapeValue(map, a, "Value", 2.0f);
   doctest::setShapeValue(map, b, "Value", 4.0f);
   doctest::setShapeValue(map, c, "Value", 9.0f);
   doc.setDisplayedAttribute(map.attributes.getColumnIndex("Value"));
   EXPECT_EQ(doc.getDisplayedAttribute(), map.attributes.getColumnIndex("Value"));

   // The region spans x from 1 to 19, so it meets the boxes at 0-10 and 10-20 but not the one at
   // 20-30. The average is (2 + 4) / 2 = 3, and the bounds are those of the two whole boxes, not
   // of the region.
   EXPECT_TRUE(doc.selectRegion(rect(1, 1, 19, 9), false));
   EXPECT_TRUE(doc.hasSelection());
   EXPECT_EQ(doc.getSelectionCount(), 2);
   EXPECT_FLOAT_EQ(doc.getSelectionAverage(), 3.0f);
   Rect2f bounds = doc.getSelectionBounds();
   EXPECT_EQ(bounds.min, Point2f(0, 0));
   EXPECT_EQ(bounds.max, Point2f(20, 10));
   EXPECT_EQ(doc.getSelectionSet().size(), 2u);
   EXPECT_TRUE(doc.clearSelection());
   EXPECT_FALSE(doc.hasSelection());
   EXPECT_FLOAT_EQ(doc.getSelectionAverage(), -1.0f);
   expectWordsConsistent(doc, "data map selection");

   doctest::addFilledRoom(doc);
   ASSERT_EQ(doc.getFrontClass(), MetaGraph::VIEWVGA);
   EXPECT_TRUE(doc.selectRegion(rect(2, 2, 4, 4), false));
   EXPECT_TRUE(doc.hasSelection());
   EXPECT_GT(doc.getSelectionCount(), 0);
   EXPECT_EQ(doc.getSelectionSet().size(), static_cast<size_t>(doc.getSelectionCount()));
   // The same call now selects points, and the data map behind must stay without a selection.
   EXPECT_EQ(doc.getDataMaps().at(data).selection.size(), 0u);
   expectWordsConsistent(doc, "point map selection");
}

// Edits reach the front map only while it is editable. A refused edit returns false and leaves the
// shape count as it was.
TEST(MetaGraphTest, EditingForwardersNeedAnEditableMapInFront)
{
   MetaGraph doc;
   ShapeMap& map = doctest::addGriddedDataMap(doc, "Data", 1, rect(0, 0, 10, 10));
   const Line line(Point2f(1, 1), Point2f(5, 5));
   EXPECT_FALSE(doc.addLineShape(line));
   EXPECT_EQ(map.getShapeCount(), 0);

   map.editable = 1;
   EXPECT_TRUE(doc.addLineShape(line));
   EXPECT_EQ(map.getShapeCount(), 1);
   EXPECT_TRUE(doc.canUndo());

   // The map is editable but nothing is selected, so there is no shape to move.
   EXPECT_FALSE(doc.moveSelectedShape(Line(Point2f(2, 2), Point2f(6, 6))));
   ASSERT_TRUE(doc.selectRegion(rect(0, 0, 10, 10), false));
   EXPECT_TRUE(doc.moveSelectedShape(Line(Point2f(2, 2), Point2f(6, 6))));
   // A successful move also drops the selection, so a second move needs a new selection first.
   EXPECT_FALSE(doc.hasSelection());
   EXPECT_EQ(map.shapeAt(0).region.min, Point2f(2, 2));

   // The first edge and one more vertex make a triangle, which finishPolygon closes into the
   // second shape. Abandoning the next polygon has to bring the count back to 2.
   EXPECT_TRUE(doc.startPolygon(Line(Point2f(1, 8), Point2f(3, 8))));
   EXPECT_TRUE(doc.addPolygonVertex(Point2f(3, 9)));
   EXPECT_TRUE(doc.finishPolygon());
   EXPECT_EQ(map.getShapeCount(), 2);
   EXPECT_TRUE(map.shapeAt(1).isClosed());
   EXPECT_TRUE(doc.startPolygon(Line(Point2f(6, 8), Point2f(8, 8))));
   EXPECT_TRUE(doc.abandonPolygon());
   EXPECT_EQ(map.getShapeCount(), 2);

   map.editable = 0;
   EXPECT_FALSE(doc.startPolygon(Line(Point2f(6, 8), Point2f(8, 8))));
   EXPECT_FALSE(doc.moveSelectedShape(Line(Point2f(0, 0), Point2f(1, 1))));
   EXPECT_EQ(map.getShapeCount(), 2);
   expectWordsConsistent(doc, "editing");
}

// The tree is built from the lines of the shown layers, so changing what is shown makes it out of
// date. It is dropped at once and has to be built again by the caller.
TEST(MetaGraphTest, ShowingOrHidingALayerDropsTheBspTree)
{
   MetaGraph doc;
   EXPECT_FALSE(doc.buildBspTree(nullptr));
   doctest::addSquareRoom(doc);
   ASSERT_TRUE(doc.buildBspTree(nullptr));
   EXPECT_TRUE(doc.getBspTree().built);

   // The layer is already shown: the call succeeds, but as nothing changes the tree need not be
   // rebuilt.
   EXPECT_TRUE(doc.setDrawingLayerShown(0, 0, true));
   EXPECT_TRUE(doc.getBspTree().built) << "unchanged layer keeps the tree";
   EXPECT_TRUE(doc.setDrawingLayerShown(0, 0, false));
   EXPECT_FALSE(doc.getBspTree().built);
   EXPECT_EQ(doc.getBspTree().root, nullptr);
   EXPECT_FALSE(doc.buildBspTree(nullptr)) << "no shown lines";
   EXPECT_TRUE(doc.setDrawingLayerShown(0, 0, true));
   EXPECT_TRUE(doc.buildBspTree(nullptr));
   // The room has one file set with one layer, so layer 1 and file set 1 are both out of range and
   // refused.
   EXPECT_FALSE(doc.setDrawingLayerShown(0, 1, true));
   EXPECT_FALSE(doc.setDrawingLayerShown(1, 0, true));
   expectWordsConsistent(doc, "layers shown and hidden");
}

// The address passed in identifies the holder. An unlock with another address is ignored, so the
// second reader gets the marker only after the first has released it.
TEST(MetaGraphTest, DisplayMarkerIsHeldByOneReaderAtATime)
{
   MetaGraph doc;
   int first = 0;
   int second = 0;
   EXPECT_TRUE(doc.tryLock(&first));
   EXPECT_FALSE(doc.tryLock(&second));
   doc.unlock(&second);
   EXPECT_FALSE(doc.tryLock(&second));
   doc.unlock(&first);
   EXPECT_TRUE(doc.tryLock(&second));
}

// A point map pushed straight into the list has no drawing and cannot lay a grid. attachLineIndex
// points it at the document's own drawing, after which the same call succeeds.
TEST(MetaGraphTest, PointMapsReadWithoutADrawingAreGivenTheDocuments)
{
   MetaGraph doc;
   doctest::addSquareRoom(doc);
   doc.getPointMaps().push_back(PointMap(pstring("Read")));
   doc.setDisplayedPointMapIndex(0);
   doc.setStateBits(MetaGraph::POINTMAPS);
   EXPECT_FALSE(doc.getDisplayedPointMap().defineGrid(1.0, Point2f(0, 0)));
   doc.attachLineIndex(&doc);
   EXPECT_TRUE(doc.getDisplayedPointMap().defineGrid(1.0, Point2f(0, 0)));
   EXPECT_EQ(doc.getDisplayedPointMap().m_drawing, &doc.getDrawing());
   expectWordsConsistent(doc, "attaching the drawing");
}

// MetaGraph is deleted here through three different base types, which is only valid if each of
// those bases has a virtual destructor. Content is added first so that there are lists to free.
TEST(MetaGraphTest, DocumentDeletedThroughAnyOfItsBasesIsWhollyFreed)
{
   // The sanitizers report a mismatched or partial delete.
   std::unique_ptr<FileProperties> asProperties = std::make_unique<MetaGraph>();
   static_cast<MetaGraph&>(*asProperties).addDataMap("Data");
   asProperties.reset();
   std::unique_ptr<DrawingFileSets> asDrawing = std::make_unique<MetaGraph>();
   doctest::addSquareRoom(static_cast<MetaGraph&>(*asDrawing));
   asDrawing.reset();
   std::unique_ptr<PointMaps> asPointMaps = std::make_unique<MetaGraph>();
   asPointMaps->appendNewMap("VGA Map");
   asPointMaps.reset();
}
