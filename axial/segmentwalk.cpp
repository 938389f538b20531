#include "axial/segmentwalk.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "axial/shapegraph.h"
#include "foundation/parallelfor.h"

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
   const size_t read = static_cast<size_t>(std::max(0, std::min(count, map.attributes.getRowCount())));
   // The rows lie apart in memory, a wait each: read by blocks on the
   // threads (a small map's on this thread alone, where waking the others
   // cost more), each block's longest kept apart (the longest of all is
   // the same in any order).
   constexpr size_t block = rowsPerParallelBlock;
   std::vector<float> longest((read + block - 1) / block, 0.0f);
   const AttributeTable& table = map.attributes;
   parallelForBlocks(read, block, [&](size_t first, size_t end) {
      float most = 0.0f;
      for (size_t at = first; at < end; at++) {
         const int i = static_cast<int>(at);
         const float key = static_cast<float>(table.getRowKey(i));
         const float len = lengthColumn == -1 ? key : table.getValue(i, lengthColumn);
         const float ref = refColumn == -1 ? key : table.getValue(i, refColumn);
         length[at] = std::isfinite(len) && len > 0.0f ? len : 0.0f;
         axialRef[at] = truncatedRef(ref);
         most = std::max(most, length[at]);
      }
      longest[first / block] = most;
   });
   for (float most : longest) {
      maxLength = std::max(maxLength, most);
   }
}
