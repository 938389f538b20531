#include "axial/segmentwalk.h"

#include <climits>

#include "axial/shapegraph.h"

namespace {

int truncatedRef(float value)
{
   if (!std::isfinite(value) || value >= static_cast<float>(INT_MAX) || value <= static_cast<float>(INT_MIN)) {
      return -1;
   }
   return static_cast<int>(value);
}

} // namespace

SegmentLengths::SegmentLengths(ShapeGraph& map, int count)
    : length(static_cast<size_t>(count), 0.0f), axialRef(static_cast<size_t>(count), -1)
{
   const int lengthColumn = map.attributes.getColumnIndex("Segment Length");
   const int refColumn = map.attributes.getColumnIndex("Axial Line Ref");
   const int rows = map.attributes.getRowCount();
   for (int i = 0; i < count && i < rows; i++) {
      const float key = static_cast<float>(map.attributes.getRowKey(i));
      const float len = lengthColumn == -1 ? key : map.attributes.getValue(i, lengthColumn);
      const float ref = refColumn == -1 ? key : map.attributes.getValue(i, refColumn);
      const size_t at = static_cast<size_t>(i);
      length[at] = std::isfinite(len) && len > 0.0f ? len : 0.0f;
      axialRef[at] = truncatedRef(ref);
      if (length[at] > maxLength) {
         maxLength = length[at];
      }
   }
}
