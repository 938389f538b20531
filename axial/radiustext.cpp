/*
 * Builds radius suffixes from joined pieces of text, testing for the unlimited -1 before any
 * number is formatted; step radii then pass through the int clamp, others through the
 * size-dependent precision.
 */
#include "axial/radiustext.h"

#include <climits>
#include <cmath>

namespace {

// The radius truncated toward zero, held within an int (a radius that is not
// a number counts as 0).
int truncatedSteps(double radius)
{
   if (std::isnan(radius)) {
      return 0;
   }
   const double t = std::trunc(radius);
   // Converting a double beyond int's range is undefined, so both ends, infinities included, are
   // caught before the cast.
   if (t >= static_cast<double>(INT_MAX)) {
      return INT_MAX;
   }
   if (t <= static_cast<double>(INT_MIN)) {
      return INT_MIN;
   }
   return static_cast<int>(t);
}

} // namespace

pstring stepRadiusSuffix(int radius)
{
   return radius == -1 ? pstring() : pstring(" R") + pstring(radius, "%d");
}

pstring radiusNumberText(double value)
{
   // Both bounds are strict: 100 gives "100.00" and 0.1 gives "0.10".
   if (value > 100.0) {
      return pstring(value, "%.f");
   }
   if (value < 0.1) {
      return pstring(value, "%.4f");
   }
   return pstring(value, "%.2f");
}

pstring radiusSuffix(int radiusType, double radius)
{
   // Compared before truncation, so -1.5 in steps still gives " R-1 step".
   if (radius == -1.0) {
      return pstring();
   }
   switch (radiusType) {
   case 0:
      return pstring(" R") + pstring(truncatedSteps(radius), "%d") + pstring(" step");
   case 1:
      return pstring(" R") + radiusNumberText(radius) + pstring(" metric");
   default:
      return pstring(" R") + radiusNumberText(radius);
   }
}
