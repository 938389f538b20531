/*
 * Cuts crossing lines into segments, links the segments that meet, and fills the attribute table
 * that goes with them. Links come either from the crossings of an axial map or from line ends that
 * coincide, and each is stored on both of its segments with the turn as its weight. Shapes,
 * connectors and table rows are matched by index alone, so they must keep one order. The table is
 * set up before the connectors are handed over, because the handover empties the list that holds
 * each segment's source line; axial values are later copied through that line reference.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "axial/shapegraph.h"

namespace {

constexpr double halfPi = 1.57079632679489661923;

// The turn between two pieces meeting at a point, each given by its unit
// direction leading away from that point: 0 straight on, 1 a right angle,
// 2 a reversal. A piece without direction counts as a reversal.
float turnBetween(const Point2f& awayA, const Point2f& awayB)
{
   // Both directions lead away from the meeting point, so going straight on makes them opposite:
   // the dot product is -1, c is 1 and the turn 0. At a right angle c is 0, and acos gives halfPi,
   // hence 1.
   double c = -dot(awayA, awayB);
   if (std::isnan(c)) {
      c = -1.0;
   }
   // Rounding can take the product of two unit vectors slightly past 1 or -1, where acos has no
   // value.
   c = std::min(1.0, std::max(-1.0, c));
   return static_cast<float>(std::acos(c) / halfPi);
}

Point2f unitDirection(const Line& line)
{
   Point2f d = line.end() - line.start();
   return d.normalise();
}

// Stores one side of a link, so callers add the mirror entry on the target themselves. atEnd says
// which end of the owning segment the link leaves by, dir which end of the target it enters.
void addLink(Connector& from, bool atEnd, int target, int8_t dir, float weight)
{
   keyvaluepair<SegmentRef, float> link(SegmentRef(dir, target), weight);
   (atEnd ? from.forwardLinks : from.backLinks).insert_sorted(link, 0);
}

// A crossing on the line being cut: where it lies along that line, in the signed coordinate
// makeSegments sorts by, and the index of the other line.
struct Break
{
   double position;
   int line;
};

} // namespace

// Cost: per axial line its crossings sorted; every crossing is met once
// from each side through the crossing table.
void ShapeGraph::makeSegments(prefvec<Line>& segments, prefvec<Connector>& segmentConnectors,
                              double stubFraction)
{
   // A fraction of 0 would make the shortest allowed stub 0 long, and a crossing exactly on a
   // line's end would then pass the length test and leave a segment without length.
   const double f = stubFraction == 0.0 ? 1e-6 : stubFraction;
   // Under each crossing pair (earlier line, later line), the earlier line's
   // segments before and after the crossing.
   std::map<std::pair<int, int>, std::pair<int, int>> crossingTable;
   std::vector<Break> breaks;

   // The returned index is used for both lists, which therefore have to be equally long on entry
   // and grow together. Indices are kept rather than references, since later additions may move
   // the elements.
   auto makeSegment = [&](const Point2f& from, const Point2f& to, int k) {
      segments.push_back(Line(from, to));
      Connector connector;
      connector.sourceLine = k;
      segmentConnectors.push_back(connector);
      return static_cast<int>(segments.size()) - 1;
   };
   // The direction leading away from the crossing along a segment that
   // starts (or ends) there.
   auto away = [&](int segment, bool startsThere) {
      Point2f d = unitDirection(segments[static_cast<size_t>(segment)]);
      return startsThere ? d : Point2f(-d.x, -d.y);
   };
   // Joins two segments at a shared point, each flag telling whether that segment starts there.
   // Both sides get the same weight, as the turn does not depend on the direction of travel.
   auto link = [&](int s, bool sStarts, int t, bool tStarts) {
      float w = turnBetween(away(s, sStarts), away(t, tStarts));
      // A link at a segment's start goes in its back links; it enters the
      // other segment at that one's start (+1) or end (-1).
      addLink(segmentConnectors[static_cast<size_t>(s)], !sStarts, t, tStarts ? 1 : -1, w);
      addLink(segmentConnectors[static_cast<size_t>(t)], !tStarts, s, sStarts ? 1 : -1, w);
   };

   const int n = getShapeCount();
   for (int k = 0; k < n; k++) {
      const VemoShape& shape = shapeAt(k);
      if (!shape.isLine() || static_cast<size_t>(k) >= connectors.size()) {
         continue;
      }
      const Line& line = shape.region;
      // Positions are measured along the line's longer extent, where they are spread widest. On a
      // steep line they are multiplied by its sign so that they grow from first to last: falling
      // from y 10 to y 0 with sign -1, they run from -10 to 0, and a crossing at y 9 lies at -9, 1
      // past the start.
      const bool steep = line.width() < line.height();
      const int axis = steep ? 1 : 0;
      const double s = steep ? line.sign() : 1.0;
      const double c = steep ? line.height() : line.width();
      const double u = c * f;
      const Point2f first = line.leftEnd();
      const Point2f last = line.rightEnd();
      const double firstPos = first.coordinate(axis) * s;
      const double lastPos = last.coordinate(axis) * s;
      auto pointAt = [&](double position) { return line.pointAtCoordinate(position * s, axis); };

      breaks.clear();
      const pvector<int>& crossing = connectors[static_cast<size_t>(k)].connections;
      for (size_t i = 0; i < crossing.size(); i++) {
         int l = crossing[i];
         if (l == k || l < 0 || l >= n || !shapeAt(l).isLine()) {
            continue;
         }
         double position = intersectionCoordinate(line, shapeAt(l).region, axis, 1e-9) * s;
         breaks.push_back({position, l});
      }
      // A line that crosses no other yields no segment at all, so it is absent from the segment
      // map.
      if (breaks.empty()) {
         continue;
      }
      // Equal positions are ordered by line index, which keeps the result independent of the order
      // of the connection list.
      std::sort(breaks.begin(), breaks.end(), [](const Break& a, const Break& b) {
         return a.position < b.position || (a.position == b.position && a.line < b.line);
      });

      Point2f lastPoint = first;
      int previous = -1;
      size_t g = 0;
      // Each pass handles one group of crossings that count as a single point; previous is the
      // segment arriving there and next the one leaving, -1 where there is none. Take a line from
      // 0 to 10 crossed at 1, 4 and 9.5 with a stub fraction of 0.25, so u is 2.5: the piece 0 to
      // 1 is dropped, 1 to 4 and 4 to 9.5 are made, and the tail of 0.5 is dropped.
      while (g < breaks.size()) {
         size_t end = g + 1;
         // Distances are taken from the group's first crossing, not from the one before, so a
         // chain of close crossings cannot stretch a group beyond the tolerance.
         while (end < breaks.size() && breaks[end].position - breaks[g].position < c * 1e-6) {
            end++;
         }
         if (g == 0) {
            Point2f at = pointAt(breaks[0].position);
            if (breaks[0].position - firstPos >= u) {
               previous = makeSegment(first, at, k);
            }
            // Set even when the stub is dropped, so that the next segment starts at the crossing
            // and not at the line's end.
            lastPoint = at;
         }
         const bool lastGroup = end == breaks.size();
         int next = -1;
         // Just the tail is tested against u here; a piece between two groups is kept however
         // short it is.
         if (!(lastGroup && lastPos - breaks[end - 1].position < u)) {
            Point2f to = lastGroup ? last : pointAt(breaks[end].position);
            next = makeSegment(lastPoint, to, k);
            lastPoint = to;
         }
         for (size_t b = g; b < end; b++) {
            const int l = breaks[b].line;
            // The other line has yet to be cut, so this line's two segments are noted, -1
            // included, for when its turn comes. If the same line is listed twice, emplace keeps
            // the first entry.
            if (l > k) {
               crossingTable.emplace(std::make_pair(k, l), std::make_pair(previous, next));
               continue;
            }
            auto found = crossingTable.find(std::make_pair(l, k));
            // The earlier line did not list this crossing, so there are no segments of it to link
            // to.
            if (found == crossingTable.end()) {
               continue;
            }
            const int before = found->second.first;
            const int after = found->second.second;
            // Up to four links join the two lines, one for each pair of segments present. Where
            // two lines cross at a right angle away from their ends, all four weigh 1.
            if (previous != -1 && before != -1) {
               link(previous, false, before, false);
            }
            if (previous != -1 && after != -1) {
               link(previous, false, after, true);
            }
            if (next != -1 && before != -1) {
               link(next, true, before, false);
            }
            if (next != -1 && after != -1) {
               link(next, true, after, true);
            }
         }
         // Two pieces of one line continue straight on, so the weight is set to exactly 0 rather
         // than computed from rounded directions.
         if (previous != -1 && next != -1) {
            addLink(segmentConnectors[static_cast<size_t>(previous)], true, next, 1, 0.0f);
            addLink(segmentConnectors[static_cast<size_t>(next)], false, previous, -1, 0.0f);
         }
         previous = next;
         g = end;
      }
   }
}

// Cost: each segment end against the shapes listed in its grid cell.
void ShapeGraph::makeSegmentConnections()
{
   prefvec<Connector> local;
   const int n = getShapeCount();
   for (int i = 0; i < n; i++) {
      local.push_back(Connector());
   }
   const double t = connectionTolerance();
   // The tolerance applies to x and y separately and includes its limit, so the accepted area is a
   // square.
   auto coincide = [t](const Point2f& a, const Point2f& b) {
      return std::fabs(a.x - b.x) <= t && std::fabs(a.y - b.y) <= t;
   };
   auto linkEnds = [&](int g, bool gAtStart, int k, bool kAtStart) {
      const Line& lg = shapeAt(g).region;
      const Line& lk = shapeAt(k).region;
      Point2f dg = unitDirection(lg), dk = unitDirection(lk);
      Point2f awayG = gAtStart ? dg : Point2f(-dg.x, -dg.y);
      Point2f awayK = kAtStart ? dk : Point2f(-dk.x, -dk.y);
      float w = turnBetween(awayG, awayK);
      addLink(local[static_cast<size_t>(g)], !gAtStart, k, kAtStart ? 1 : -1, w);
      addLink(local[static_cast<size_t>(k)], !kAtStart, g, gAtStart ? 1 : -1, w);
   };
   // Without a grid no links are found, but the columns below are still built, with connectivity 0
   // throughout.
   if (hasGrid()) {
      for (int j = 0; j < n; j++) {
         if (!shapeAt(j).isLine()) {
            continue;
         }
         const Line& line = shapeAt(j).region;
         for (bool atStart : {true, false}) {
            const Point2f end = atStart ? line.start() : line.end();
            PixelRef cell = pointToCell(end, true, 1);
            if (!inGrid(cell.x, cell.y)) {
               continue;
            }
            const ShapeCell& entries = cellAt(cell.x, cell.y);
            for (size_t e = 0; e < entries.size(); e++) {
               int k = indexOfRef(entries[e].shapeRef);
               // Each pair is taken from its lower index, as linkEnds writes both sides; this also
               // turns away the line itself and any negative index.
               if (k <= j || !shapeAt(k).isLine()) {
                  continue;
               }
               const Line& other = shapeAt(k).region;
               if (coincide(end, other.start())) {
                  linkEnds(j, atStart, k, true);
               } else if (coincide(end, other.end())) {
                  linkEnds(j, atStart, k, false);
               }
            }
         }
      }
   }
   // This order matters: the first call clears the table and reads the source lines, the second
   // adds its columns to the new rows and frees the connectors.
   initSegmentAttributes(local);
   setSegmentConnections(local);
}

void ShapeGraph::initSegmentAttributes(const prefvec<Connector>& segmentConnectors)
{
   clearTable();
   lockColumn(attributes.insertColumn("Axial Line Ref"));
   lockColumn(attributes.insertColumn("Segment Length"));
   // Looked up once both columns are in, since an insertion can move an index found earlier.
   const int ref = attributes.getColumnIndex("Axial Line Ref");
   const int length = attributes.getColumnIndex("Segment Length");
   for (int i = 0; i < getShapeCount(); i++) {
      int row = attributes.insertRow(refAt(i));
      int source = static_cast<size_t>(i) < segmentConnectors.size()
                       ? segmentConnectors[static_cast<size_t>(i)].sourceLine
                       : -1;
      // Kept as a float and turned back into an index by copyAxialAttributes, which is exact for
      // whole numbers up to 16777216.
      attributes.setValue(row, ref, static_cast<float>(source));
      attributes.setValue(row, length, static_cast<float>(shapeAt(i).region.length()));
   }
}

// Each source connector is freed as soon as it is copied, so the two lists
// are never both full.
void ShapeGraph::setSegmentConnections(prefvec<Connector>& segmentConnectors)
{
   connectors.clear_and_free();
   attributes.insertColumn("Angular Connectivity");
   lockColumn(attributes.insertColumn("Connectivity"));
   const int angular = attributes.getColumnIndex("Angular Connectivity");
   const int connectivity = attributes.getColumnIndex("Connectivity");
   for (int i = 0; i < getShapeCount(); i++) {
      const size_t at = static_cast<size_t>(i);
      if (at < segmentConnectors.size() && segmentConnectors.pointerAt(at)) {
         connectors.push_back(segmentConnectors[at]);
         segmentConnectors.free_at(at);
      } else {
         // An empty connector holds the place, so that connector i still belongs to shape i.
         connectors.push_back(Connector());
      }
      const Connector& c = connectors.tail();
      float weights = 0.0f;
      for (size_t k = 0; k < c.forwardLinks.size(); k++) {
         weights += c.forwardLinks[k].value;
      }
      for (size_t k = 0; k < c.backLinks.size(); k++) {
         weights += c.backLinks[k].value;
      }
      // For a segment with one end at a right-angled crossing and no other links, the weights 0, 1
      // and 1 give an angular connectivity of 2 and a connectivity of 3.
      attributes.setValue(i, angular, weights);
      attributes.setValue(i, connectivity,
                          static_cast<float>(c.forwardLinks.size() + c.backLinks.size()));
   }
   displayedAttribute = connectivity;
   refreshDisplay();
}

// Tries the plain name, then adds 1, 2 and so on until no column has it: with "Axial X" taken, the
// next is "Axial X 1".
pstring freeColumnName(AttributeTable& table, const pstring& name)
{
   pstring candidate = name;
   for (int counter = 1; table.getColumnIndex(candidate) != -1; counter++) {
      candidate = name + pstring(counter, " %d");
   }
   return candidate;
}

// Gives each segment the values of the axial line it was cut from, using the reference as a row
// number in the axial table. Without the reference column it throws before anything is changed.
void ShapeGraph::copyAxialAttributes(ShapeGraph& axial)
{
   const int refColumn = attributes.getColumnIndex("Axial Line Ref");
   if (refColumn == -1) {
      throw MetaGraphError("Axial line ref does not exist");
   }
   // The references are read before any column is inserted, since each
   // insertion moves the indices of the columns after it.
   const int rows = attributes.getRowCount();
   std::vector<int> source(static_cast<size_t>(rows));
   for (int i = 0; i < rows; i++) {
      source[static_cast<size_t>(i)] = static_cast<int>(attributes.getValue(i, refColumn));
   }
   const int columns = axial.attributes.getColumnCount();
   std::vector<pstring> names;
   for (int c = 0; c < columns; c++) {
      pstring name = freeColumnName(attributes, pstring("Axial ") + axial.attributes.getColumnName(c));
      // Inserted before the next name is chosen, so that each new name is also checked against
      // those added in this loop.
      attributes.insertColumn(name);
      names.push_back(name);
   }
   const int axialRows = axial.attributes.getRowCount();
   for (int c = 0; c < columns; c++) {
      // The index is found by name now that all columns are in and their positions are final.
      const int to = attributes.getColumnIndex(names[static_cast<size_t>(c)]);
      for (int i = 0; i < rows; i++) {
         int r = source[static_cast<size_t>(i)];
         // A segment whose reference is -1 or beyond the axial table is passed over and keeps what
         // the new column holds by default.
         if (r >= 0 && r < axialRows) {
            attributes.setValue(i, to, axial.attributes.getValue(r, c));
         }
      }
   }
}
