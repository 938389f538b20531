#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "axial_test_helpers.h"
#include "foundation/communicator.h"

// Segment maps built by hand or cut from street grids, and the probes the
// segment analysis tests share.
namespace segmenttest {

using namespace axialtest;


struct HandSegment
{
   float length;
   float axialRef;
};

// A link from segment `from` (on its forward side when `forward`) to
// segment `to`, the walk going on through `to` in direction `dir`.
struct HandLink
{
   int from;
   bool forward;
   int to;
   int dir;
   float angle;
};

// A segment map built by hand: one short line per segment, the lengths and
// axial references given as the segment columns, and the links in the
// order given (both ways where a test wants both). Connections list every
// linked segment.
inline void handMap(ShapeGraph& map, const std::vector<HandSegment>& segments, const std::vector<HandLink>& links)
{
   std::vector<Line> lines;
   for (size_t i = 0; i < segments.size(); i++) {
      lines.push_back(Line(Point2f(0, static_cast<float>(i)), Point2f(1, static_cast<float>(i))));
   }
   fillLineMap(map, lines, false);
   map.attributes.insertColumn("Segment Length");
   map.attributes.insertColumn("Axial Line Ref");
   const auto physical = [&](const char* name) {
      return static_cast<size_t>(map.attributes.getColumn(map.attributes.getColumnIndex(name)).physicalIndex);
   };
   const size_t lengthColumn = physical("Segment Length");
   const size_t refColumn = physical("Axial Line Ref");
   for (size_t i = 0; i < segments.size(); i++) {
      map.connectors.push_back(Connector());
      // Written as a file would leave them, unchecked.
      AttributeRow& row = map.attributes.getRow(static_cast<int>(i));
      row[lengthColumn] = segments[i].length;
      row[refColumn] = segments[i].axialRef;
   }
   for (const HandLink& l : links) {
      Connector& c = map.connectors[static_cast<size_t>(l.from)];
      keyvaluepair<SegmentRef, float> link(SegmentRef(static_cast<int8_t>(l.dir), l.to), l.angle);
      (l.forward ? c.forwardLinks : c.backLinks).push_back(link);
      c.connections.push_back(l.to);
   }
}

// Both directions of a link between the forward end of a and the back end
// of b, as segment making links consecutive pieces.
inline std::vector<HandLink> joined(int a, int b, float angle)
{
   return {{a, true, b, 1, angle}, {b, false, a, -1, angle}};
}

inline std::vector<HandLink> concat(std::initializer_list<std::vector<HandLink>> parts)
{
   std::vector<HandLink> out;
   for (const auto& p : parts) {
      out.insert(out.end(), p.begin(), p.end());
   }
   return out;
}

inline pvector<double> radii(std::initializer_list<double> values)
{
   pvector<double> out;
   for (double v : values) {
      out.push_back(v);
   }
   return out;
}

inline void select(ShapeGraph& map, std::initializer_list<int> indices)
{
   pvector<int> list;
   for (int i : indices) {
      list.push_back(i);
   }
   map.selectShapes(list, false);
}

inline std::vector<float> columnOf(ShapeGraph& map, const char* name)
{
   std::vector<float> out;
   for (int i = 0; i < map.getShapeCount(); i++) {
      out.push_back(value(map, i, name));
   }
   return out;
}

// The "+" of two crossing axial lines cut into four arms.
inline void plusMap(ShapeGraph& seg)
{
   ShapeGraph axial("axial", MAP_AXIAL);
   fillLineMap(axial, {Line(Point2f(0, 5), Point2f(10, 5)), Line(Point2f(5, 0), Point2f(5, 10))});
   segmentMapOf(axial, seg, 0.0);
}

// A street grid of crossing axial lines, slightly skewed so that the turns
// differ (or square, every turn a right angle and every block alike), cut
// into segments.
inline void streetGrid(ShapeGraph& seg, int n, bool skewed = true)
{
   std::vector<Line> lines;
   for (int i = 0; i < n; i++) {
      const float at = static_cast<float>(i * 10);
      const float skew = skewed ? static_cast<float>(i % 3) : 0.0f;
      lines.push_back(Line(Point2f(-5, at), Point2f(10.0f * n, at + skew)));
      lines.push_back(Line(Point2f(at, -5), Point2f(at + skew * 2, 10.0f * n)));
   }
   ShapeGraph axial("axial", MAP_AXIAL);
   fillLineMap(axial, lines);
   segmentMapOf(axial, seg, 0.0);
}

// Random streets in a square, a third of them exactly along one axis or
// the other so that many turns are equal, cut into segments: irregular
// links, crossings of every angle and long runs of equal depths.
inline void randomStreets(ShapeGraph& seg, int count, uint32_t seed)
{
   uint32_t state = seed;
   const auto unit = [&] {
      state = state * 1664525u + 1013904223u;
      return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
   };
   const float side = std::sqrt(static_cast<float>(count)) * 12.0f;
   std::vector<Line> lines;
   for (int i = 0; i < count; i++) {
      const float x = unit() * side;
      const float y = unit() * side;
      const float length = 10.0f + unit() * 40.0f;
      const float turn = unit() * 3.14159f;
      const float angle = i % 3 == 0 ? static_cast<float>(i % 2) * 1.5707964f : turn;
      lines.push_back(Line(Point2f(x, y), Point2f(x + length * std::cos(angle), y + length * std::sin(angle))));
   }
   ShapeGraph axial("axial", MAP_AXIAL);
   fillLineMap(axial, lines);
   segmentMapOf(axial, seg, 0.0);
}

// Every column's values and statistics as raw bits.
inline std::vector<uint32_t> tableBits(ShapeGraph& map)
{
   std::vector<uint32_t> bits;
   for (int c = 0; c < map.attributes.getColumnCount(); c++) {
      for (int r = 0; r < map.attributes.getRowCount(); r++) {
         const float v = map.attributes.getValue(r, c);
         uint32_t b;
         std::memcpy(&b, &v, sizeof b);
         bits.push_back(b);
      }
      const double total = map.attributes.getColumn(c).total;
      uint64_t t;
      std::memcpy(&t, &total, sizeof t);
      bits.push_back(static_cast<uint32_t>(t));
      bits.push_back(static_cast<uint32_t>(t >> 32));
   }
   return bits;
}

// Cancels at the first progress report, after recording the messages.
class CancellingCommunicator : public Communicator
{
public:
   std::vector<std::pair<int, int>> posted;
   void postMessage(int message, int value) override
   {
      posted.push_back({message, value});
      if (message == Communicator::CURRENT_RECORD) {
         cancel();
      }
   }
};

} // namespace segmenttest
