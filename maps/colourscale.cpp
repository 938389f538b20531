#include "maps/colourscale.h"

#include <algorithm>
#include <cmath>

#include "maps/attributetable.h"

namespace {

constexpr uint32_t opaque = 0xFF000000;
constexpr uint32_t noValueGrey = 0x007F7F7F;
constexpr uint32_t selectedRowColour = 0xFFFF77;

// The entry of a stepped table for a fraction of the scale, kept inside the
// table whatever the fraction.
uint32_t bandColour(const uint32_t* table, int entries, double fraction)
{
   const double index = std::trunc(fraction * entries);
   const int i = !(index > 0.0) ? 0 : (index >= entries ? entries - 1 : static_cast<int>(index));
   return opaque | table[i];
}

// 17 times the level trunc((t + 0.0333) x 15), in 8 bits. A fraction that is
// not finite (a band of zero width) counts as level 0.
uint32_t rampComponent(double t)
{
   if (!std::isfinite(t)) {
      return 0;
   }
   const double level = std::clamp(std::trunc((t + 0.0333) * 15.0), -1e6, 1e6);
   return static_cast<uint32_t>(17 * static_cast<int64_t>(level)) & 0xFFu;
}

uint32_t opaqueRgb(uint32_t red, uint32_t green, uint32_t blue)
{
   return opaque | (red << 16) | (green << 8) | blue;
}

} // namespace

uint32_t makeRampColour(double v, double b, double r)
{
   const double g = b + (r - b) / 10.0;
   if (v >= 0.0 && v < b) {
      return opaqueRgb(rampComponent((b - v) * 0.5 / b), 0, 255);
   }
   if (v >= b && v < (b + g) / 2.0) {
      return opaqueRgb(0, rampComponent((v - b) * 2.0 / (g - b)), 255);
   }
   if (v >= (b + g) / 2.0 && v < g) {
      return opaqueRgb(0, 255, rampComponent((g - v) * 2.0 / (g - b)));
   }
   if (v >= g && v < (g + r) / 2.0) {
      return opaqueRgb(rampComponent((v - g) * 2.0 / (r - g)), 255, 0);
   }
   if (v >= (g + r) / 2.0 && v < r) {
      return opaqueRgb(255, rampComponent((r - v) * 2.0 / (r - g)), 0);
   }
   if (v >= r) {
      // With the red threshold at the top of the range there is nothing
      // above it to spread the magenta over.
      const double t = 1.0 - r <= 0.0 ? 0.0 : (v - r) * 0.5 / (1.0 - r);
      return opaqueRgb(255, 0, rampComponent(t));
   }
   return opaque;
}

uint32_t makeColour(double value, ColourScaleParams params)
{
   if (value == -1.0 || std::isnan(value)) {
      return params.type == 1 || params.type == 2 ? 0 : noValueGrey;
   }
   float blue = params.blue;
   float red = params.red;
   if (blue > red) {
      blue = 1.0f - blue;
      red = 1.0f - red;
      value = 1.0 - value;
   }
   if (params.type == 3) {
      return makeRampColour(value, blue, red);
   }
   const float range = red - blue;
   double f = (value - blue) / static_cast<double>(range);
   if (std::isnan(f)) {
      f = 0.5;
   }
   else if (f > 1.0) {
      f = 1.0;
   }
   else if (f < 0.0) {
      f = 0.0;
   }
   f -= 1e-9;
   switch (params.type) {
   case 0:
      return bandColour(tenColourTable, 10, f);
   case 1:
   case 2:
      return bandColour(sevenGreyTable, 7, f);
   case 4:
      return bandColour(purpleOrangeTable, 7, f);
   case 5:
      return bandColour(blueRedTable, 7, f);
   default:
      return 0;
   }
}

uint32_t makeTenBandColour(double value)
{
   return bandColour(tenColourTable, 10, value - 1e-9);
}

uint32_t AttributeTable::getDisplayColour(int row) const
{
   const AttributeRow& r = getRow(row);
   if (r.selected) {
      return selectedRowColour;
   }
   return makeColour(r.displayValue, displayParams) & 0x00FFFFFFu;
}
