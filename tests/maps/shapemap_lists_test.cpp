/*
 * Drives a list of maps through adding, choosing and removing, checking after each step which
 * index is displayed. The index is -1 when no map is displayed, and a map that addMap or
 * setDisplayedMap replaces on display loses its selection.
 */
#include <gtest/gtest.h>

#include "maps/shapemaps.h"
#include "shapemap_test_helpers.h"

using namespace shapetest;

TEST(ShapeMapLists, AddingDisplaysTheNewMapAndDeselectsTheOld)
{
   ShapeMaps<ShapeMap> maps;
   EXPECT_EQ(maps.displayedMap, -1);
   EXPECT_EQ(maps.findMapIndex("a"), -1);
   EXPECT_EQ(maps.addMap("a", 2), 0);
   EXPECT_EQ(maps.displayedMap, 0);
   EXPECT_EQ(maps[0].mapType, 2);
   maps[0].addPointShape(Point2f(1, 1), false);
   maps[0].selectShapes(ints({0}), false);
   ASSERT_TRUE(maps[0].hasSelection);
   // A repeated name is accepted and gets an index of its own; the lookup below then returns the
   // first match, 0.
   EXPECT_EQ(maps.addMap("a", 2), 1);
   EXPECT_FALSE(maps[0].hasSelection);
   EXPECT_EQ(maps.displayedMap, 1);
   maps.addMap("Isovists", 2);
   EXPECT_EQ(maps.findMapIndex("a"), 0);
   EXPECT_EQ(maps.findMapIndex("isovists"), -1);
   EXPECT_EQ(maps.findMapIndex("Isovists"), 2);
}

TEST(ShapeMapLists, ChoosingTheDisplayedMap)
{
   ShapeMaps<ShapeMap> maps;
   maps.addMap("a", 2);
   maps.addMap("b", 2);
   maps[1].addPointShape(Point2f(1, 1), false);
   maps[1].selectShapes(ints({0}), false);
   // Map 1 is already on display, being the last added, so choosing it again must not clear its
   // selection.
   maps.setDisplayedMap(1);
   EXPECT_TRUE(maps[1].hasSelection);
   maps.setDisplayedMap(0);
   EXPECT_FALSE(maps[1].hasSelection);
   EXPECT_EQ(maps.displayedMap, 0);
}

TEST(ShapeMapLists, RemovingKeepsTheDisplayedMap)
{
   struct Case
   {
      int count;
      int64_t displayed;
      int64_t removed;
      int64_t expected;
      const char* expectedName;
   };
   // With 2 displayed, removing 0 shifts m2 down to index 1, while removing 2 itself falls back to
   // m1.
   const Case cases[] = {
       {3, 2, 2, 1, "m1"},
       {3, 2, 0, 1, "m2"},
       {3, 0, 1, 0, "m0"},
       {3, -1, 1, -1, nullptr},
       {1, 0, 0, -1, nullptr},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "display " << c.displayed << " remove " << c.removed);
      ShapeMaps<ShapeMap> maps;
      for (int i = 0; i < c.count; i++) {
         maps.addMap(pstring(i, "m%d"), 2);
      }
      maps.displayedMap = c.displayed;
      maps.removeMap(c.removed);
      EXPECT_EQ(maps.size(), static_cast<size_t>(c.count - 1));
      EXPECT_EQ(maps.displayedMap, c.expected);
      // At -1 no map is displayed, and the cast would turn it into a huge index.
      if (c.expectedName) {
         EXPECT_EQ(str(maps[static_cast<size_t>(maps.displayedMap)].name), c.expectedName);
      }
   }
   ShapeMaps<ShapeMap> maps;
   EXPECT_THROW(maps.removeMap(0), pexception);
   maps.addMap("only", 2);
   EXPECT_THROW(maps.removeMap(3), pexception);
   EXPECT_THROW(maps.removeMap(-1), pexception);
   EXPECT_EQ(maps.size(), 1u);
}
