#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "axial/shapegraph.h"
#include "tests/maps/shapemap_test_helpers.h"

namespace axialtest {

using shapetest::str;

inline Rect2f extentOf(const std::vector<Line>& lines)
{
   Rect2f r = lines.empty() ? Rect2f() : Rect2f(lines[0].min, lines[0].max);
   for (const Line& l : lines) {
      r = unionRect(r, Rect2f(l.min, l.max));
   }
   return r;
}

// A line map of the given lines in order (references 0, 1, ...), its grid
// over their extent, with its connections built.
inline void fillLineMap(ShapeGraph& map, const std::vector<Line>& lines, bool connect = true)
{
   map.initGrid(static_cast<int>(lines.size()), extentOf(lines));
   for (const Line& l : lines) {
      map.addLineShape(l, false, false);
   }
   if (connect) {
      map.makeConnections();
   }
}

// A segment map made from an axial map as the conversion makes it.
inline void segmentMapOf(ShapeGraph& axial, ShapeGraph& seg, double stubFraction, bool copyColumns = false)
{
   prefvec<Line> lines;
   prefvec<Connector> made;
   axial.makeSegments(lines, made, stubFraction);
   ASSERT_EQ(lines.size(), made.size());
   seg.initGrid(static_cast<int>(lines.size()), axial.region);
   for (size_t i = 0; i < lines.size(); i++) {
      seg.addLineShape(lines[i], false, false);
   }
   seg.initSegmentAttributes(made);
   if (copyColumns) {
      seg.copyAxialAttributes(axial);
   }
   seg.setSegmentConnections(made);
}

inline std::vector<int> connectionsOf(const ShapeGraph& map, int i)
{
   return shapetest::toStd(map.connectors[static_cast<size_t>(i)].connections);
}

inline float value(ShapeGraph& map, int row, const char* column)
{
   int c = map.attributes.getColumnIndex(column);
   EXPECT_NE(c, -1) << column;
   return c == -1 ? -2.0f : map.attributes.getValue(row, c);
}

inline std::string bytesOf(ShapeGraphs& graphs, int version = 440, bool displayedOnly = false)
{
   std::ostringstream out;
   graphs.write(out, version, displayedOnly);
   return out.str();
}

// A progress clock that moves on a second at every reading, so that every
// poll falls due.
inline long long leapingClock()
{
   static long long t = 0;
   t = (t + 1000) % 100000;
   return t;
}

} // namespace axialtest
