/*
 * Exercises a drawing kept as two nested groups, file sets holding layers, through its shape
 * iteration and its copying. Sets are built from the outside in: a set is pushed, then filled
 * through tail(), and its region is set by hand after its layers. The iteration keeps its position
 * in m_current of the drawing and of the set it is in, so walk() reads the (set, layer) pair there
 * after each successful step.
 */
#include <gtest/gtest.h>

#include "maps/shapemap.h"
#include "maps/spacepixelgroup.h"

namespace {

using Drawing = SpacePixelGroup<SpacePixelGroup<ShapeMap>>;

// Appends a set of layers; each layer gets one line and the given shown flag.
void addSet(Drawing& drawing, const char* name, std::initializer_list<bool> shown)
{
   drawing.push_back(SpacePixelGroup<ShapeMap>(pstring(name)));
   SpacePixelGroup<ShapeMap>& set = drawing.tail();
   // Starts at 1 for the first set, as the push above already counts, and grows by 10 per layer,
   // so the lines within a set differ.
   double y = static_cast<double>(drawing.size());
   for (bool show : shown) {
      set.push_back(ShapeMap(pstring("layer"), 0));
      ShapeMap& layer = set.tail();
      layer.addLineShape(Line(Point2f(0, y), Point2f(1, y + 1)), false, false);
      layer.show = show ? 1 : 0;
      y += 10.0;
   }
   set.m_region = Rect2f(Point2f(-100, -100), Point2f(100, 100));
}

// The (set, layer) of every shape the iteration yields.
std::vector<std::pair<int, int>> walk(Drawing& drawing)
{
   std::vector<std::pair<int, int>> seen;
   drawing.startShapeIteration(Rect2f());
   bool newLayer = false;
   while (drawing.findNextShape(newLayer)) {
      seen.emplace_back(drawing.m_current, drawing.at(drawing.m_current).m_current);
   }
   return seen;
}

} // namespace

TEST(DrawingFileSets, NewSetIsEmptyWithNullRegion)
{
   SpacePixelGroup<ShapeMap> set(pstring("File set"));
   EXPECT_EQ(set.m_current, -1);
   EXPECT_TRUE(set.m_region.isNull());
   EXPECT_EQ(set.m_name, pstring("File set"));
   EXPECT_EQ(set.size(), 0u);
   EXPECT_FALSE(set.hasShownLayer());
}

TEST(DrawingFileSets, IterationVisitsOnlyShownLayersInOrder)
{
   struct Case
   {
      std::vector<std::vector<bool>> sets;
      std::vector<std::pair<int, int>> expected;
   };
   // Hidden layers are skipped wherever they stand: in the second case set 0 yields only layer 1,
   // set 1 nothing and set 2 its layer 0.
   const Case cases[] = {
       {{{false}, {true, true}}, {{1, 0}, {1, 1}}},
       {{{false, true}, {false}, {true}}, {{0, 1}, {2, 0}}},
       {{{false}, {false, false}}, {}},
       {{}, {}},
   };
   for (const Case& c : cases) {
      Drawing drawing;
      for (const auto& shown : c.sets) {
         drawing.push_back(SpacePixelGroup<ShapeMap>(pstring("set")));
         SpacePixelGroup<ShapeMap>& set = drawing.tail();
         for (bool show : shown) {
            set.push_back(ShapeMap(pstring("layer"), 0));
            set.tail().addLineShape(Line(Point2f(0, 0), Point2f(1, 1)), false, false);
            set.tail().show = show ? 1 : 0;
            set.tail().refreshDisplay();
         }
         set.m_region = Rect2f(Point2f(-1, -1), Point2f(2, 2));
      }
      EXPECT_EQ(walk(drawing), c.expected);
      bool newLayer = false;
      EXPECT_FALSE(drawing.findNextShape(newLayer)) << "ended iteration stays ended";
   }
}

TEST(DrawingFileSets, CopyOwnsItsOwnLayers)
{
   Drawing drawing;
   addSet(drawing, "first", {true, false});
   SpacePixelGroup<ShapeMap> copy(drawing.at(0));
   // Hides the layer in the copy alone; the original still reading 1 shows that the two do not
   // share it.
   copy.at(0).show = 0;
   EXPECT_EQ(drawing.at(0).at(0).show, 1);
   EXPECT_EQ(copy.size(), 2u);
   EXPECT_EQ(copy.m_name, pstring("first"));
}
