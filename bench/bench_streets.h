#pragma once

#include <cmath>
#include <vector>

#include "foundation/geometry.h"

// The street grids that the shape-graph benchmarks build on: rows and
// columns of streets 10 units apart, each made of lines starting every 40
// units, so that every line crosses about the same number of others
// whatever the size of the grid. A street of k lines is crossed by 4k
// streets, so n lines take k = sqrt(n / 8).
namespace benchstreets {

inline std::vector<Line> streetGrid(int lineCount, double lineLength)
{
   std::vector<Line> lines;
   const int perStreet = static_cast<int>(std::sqrt(lineCount / 8.0) + 0.5);
   for (int s = 0; s < 4 * perStreet && static_cast<int>(lines.size()) < lineCount; s++) {
      const double across = s * 10.0 + 5.0;
      for (int k = 0; k < perStreet && static_cast<int>(lines.size()) < lineCount; k++) {
         const double along = k * 40.0 + (s % 4) * 7.0;
         lines.push_back(Line(Point2f(along, across), Point2f(along + lineLength, across + 0.3)));
         lines.push_back(Line(Point2f(across, along), Point2f(across + 0.3, along + lineLength)));
      }
   }
   return lines;
}

inline Rect2f extentOf(const std::vector<Line>& lines)
{
   Rect2f r(lines[0].min, lines[0].max);
   for (const Line& l : lines) {
      r = unionRect(r, Rect2f(l.min, l.max));
   }
   return r;
}

} // namespace benchstreets
