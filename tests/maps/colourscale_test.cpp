/*
 * Checks how a display value becomes a colour, first through makeColour with its scale types and
 * thresholds, then through the ramp and ten-band functions on their own, and last through the
 * table's getDisplayColour. The first three carry an opacity byte on top, 0xFF for a real colour,
 * which getDisplayColour leaves out. The tests walk through case tables and share no state.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "maps/attributetable.h"
#include "maps/colourscale.h"

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

ColourScaleParams scale(int type, float blue, float red)
{
   ColourScaleParams params;
   params.type = type;
   params.blue = blue;
   params.red = red;
   return params;
}

TEST(MakeColour, GivesTheColourOfEachScale)
{
   struct Case
   {
      const char* what;
      int type;
      float blue;
      float red;
      double value;
      uint32_t colour;
   };
   // Thresholds 0 and 1 leave the value as it is, and swapped ones mirror it: 0.0 with blue 1 and
   // red 0 takes the top colour. Equal thresholds leave no span to scale by, so the value picks
   // the first, middle or last entry. The ramp goes on outside its thresholds, from 7700FF at 0 to
   // blue, and from red to FF0077 at 1.
   const Case cases[] = {
       {"ten colours, bottom", 0, 0, 1, 0.0, 0xFF3333DD},
       {"ten colours, middle is index 4", 0, 0, 1, 0.5, 0xFF22DD88},
       {"ten colours, top", 0, 0, 1, 1.0, 0xFFDD3333},
       {"above the range takes the last colour", 0, 0, 1, 1.5, 0xFFDD3333},
       {"infinite value takes the last colour", 0, 0, 1, inf, 0xFFDD3333},
       {"blue-red middle is index 3", 5, 0, 1, 0.5, 0xFFFFFFBF},
       {"purple-orange near the top", 4, 0, 1, 0.99, 0xFFB35806},
       {"monochrome uses the grey table", 2, 0, 1, 0.5, 0xFFAAAAAA},
       {"inverted thresholds invert the scale", 0, 1, 0, 0.0, 0xFFDD3333},
       {"greyscale below the blue threshold", 1, 0.25f, 0.75f, 0.1, 0xFF000000},
       {"greyscale above the red threshold", 1, 0.25f, 0.75f, 0.9, 0xFFFFFFFF},
       {"equal thresholds: at them the middle entry", 0, 0.5f, 0.5f, 0.5, 0xFF22DD88},
       {"equal thresholds: above them the last entry", 0, 0.5f, 0.5f, 0.7, 0xFFDD3333},
       {"equal thresholds: below them the first entry", 0, 0.5f, 0.5f, 0.2, 0xFF3333DD},
       {"ramp below the blue threshold", 3, 0.2f, 0.8f, 0.0, 0xFF7700FF},
       {"ramp at the blue threshold", 3, 0.2f, 0.8f, 0.2, 0xFF0000FF},
       {"ramp at the red threshold", 3, 0.2f, 0.8f, 0.8, 0xFFFF0000},
       {"ramp at the top", 3, 0.2f, 0.8f, 1.0, 0xFFFF0077},
       {"ramp with the red threshold at the top", 3, 0, 1, 1.0, 0xFFFF0000},
       {"inverted ramp", 3, 0.8f, 0.2f, 0.2, 0xFFFF0000},
       {"ramp with equal thresholds, above", 3, 0.5f, 0.5f, 0.7, 0xFFFF0033},
       {"ramp with equal thresholds, below", 3, 0.5f, 0.5f, 0.3, 0xFF3300FF},
       {"unknown scale type gives no colour", 6, 0, 1, 0.5, 0},
   };
   for (const Case& c : cases) {
      EXPECT_EQ(makeColour(c.value, scale(c.type, c.blue, c.red)), c.colour) << c.what;
   }
}

TEST(MakeColour, NoValueIsTransparentGreyOrTransparentBlack)
{
   struct Case
   {
      int type;
      uint32_t colour;
   };
   const Case cases[] = {{0, 0x007F7F7F}, {1, 0}, {2, 0}, {3, 0x007F7F7F}, {4, 0x007F7F7F}, {5, 0x007F7F7F}};
   for (const Case& c : cases) {
      EXPECT_EQ(makeColour(-1.0, scale(c.type, 0, 1)), c.colour) << "type " << c.type;
      // NaN makes ordered comparisons false, so a test for negative values alone would let it
      // through.
      EXPECT_EQ(makeColour(nan, scale(c.type, 0, 1)), c.colour) << "type " << c.type;
      // Swapping the thresholds must not turn -1 into a value, so it has to be recognised before
      // any mirroring.
      EXPECT_EQ(makeColour(-1.0, scale(c.type, 1, 0)), c.colour) << "inverted type " << c.type;
   }
}

TEST(MakeRampColour, RunsThroughItsBands)
{
   struct Case
   {
      const char* what;
      double value;
      double blue;
      double red;
      uint32_t colour;
   };
   // The first four values lie 0.025, 0.075, 0.325 and 0.775 of the way from blue to red, for
   // example (0.215 - 0.2) / 0.6 = 0.025, and each gives 0x77 in the channel that is changing.
   // Negative and NaN input is opaque black here, while makeColour answers with transparent grey.
   const Case cases[] = {
       {"blue to cyan", 0.215, 0.2, 0.8, 0xFF0077FF},
       {"cyan to green", 0.245, 0.2, 0.8, 0xFF00FF77},
       {"green to yellow", 0.395, 0.2, 0.8, 0xFF77FF00},
       {"yellow to red", 0.665, 0.2, 0.8, 0xFFFF7700},
       {"the top level is 255", 0.0499999, 0.0, 1.0, 0xFF00FFFF},
       {"negative value is black", -0.5, 0.2, 0.8, 0xFF000000},
       {"not a number is black", nan, 0.2, 0.8, 0xFF000000},
       {"red threshold above the range", 2.0, 0.2, 1.5, 0xFFFF0000},
       {"infinite value", inf, 0.2, 0.5, 0xFFFF0000},
   };
   for (const Case& c : cases) {
      EXPECT_EQ(makeRampColour(c.value, c.blue, c.red), c.colour) << c.what;
   }
}

TEST(MakeTenBandColour, PicksTheBandAndStaysInTheTable)
{
   struct Case
   {
      double value;
      uint32_t colour;
   };
   // Values outside 0 to 1 are held to the end bands, and NaN takes the first, as it has no valid
   // conversion to an index.
   const Case cases[] = {{0.0, 0xFF3333DD}, {0.3, 0xFF22CCDD}, {0.55, 0xFF88DD22}, {1.0, 0xFFDD3333},
                         {2.0, 0xFFDD3333}, {-1.0, 0xFF3333DD}, {nan, 0xFF3333DD}};
   for (const Case& c : cases) {
      EXPECT_EQ(makeTenBandColour(c.value), c.colour) << c.value;
   }
}

TEST(DisplayColour, SelectedRowsArePaleYellowOthersFollowTheScale)
{
   AttributeTable table("t");
   table.insertRow(1);
   table.insertRow(2);
   table.getRow(0).displayValue = 0.5;
   table.getRow(1).displayValue = 0.5;
   table.getRow(1).selected = true;

   table.displayParams = scale(0, 0, 1);
   // The same scale and value give 0xFF22DD88 from makeColour; the opacity byte is gone here.
   EXPECT_EQ(table.getDisplayColour(0), 0x22DD88u);
   EXPECT_EQ(table.getDisplayColour(1), 0xFFFF77u);

   table.displayParams = scale(3, 0.2f, 0.8f);
   table.getRow(0).displayValue = 1.0;
   EXPECT_EQ(table.getDisplayColour(0), 0xFF0077u);

   table.getRow(0).displayValue = -1.0;
   EXPECT_EQ(table.getDisplayColour(0), 0x7F7F7Fu);

   // Type 9 is no known scale and gives 0, yet the selected row stays yellow: selection is settled
   // without the scale.
   table.displayParams = scale(9, 0, 1);
   table.getRow(0).displayValue = 0.5;
   EXPECT_EQ(table.getDisplayColour(0), 0u);
   EXPECT_EQ(table.getDisplayColour(1), 0xFFFF77u);
}

} // namespace
