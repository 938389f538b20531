#include "vga/isovist.h"

#include <algorithm>
#include <cmath>

#include "foundation/bsptree.h"
#include "foundation/pstring.h"
#include "maps/attributetable.h"

namespace {

constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 6.283185307179586;
constexpr double FOUR_PI = 12.566370614359172;
// Angles within this of each other meet: a line ending exactly on a gap's
// edge closes it rather than leaving a sliver.
constexpr double ANGLE_EPSILON = 1e-9;

const char* const MEASURE_NAMES[8] = {
    "Isovist Area",        "Isovist Compactness", "Isovist Drift Angle",  "Isovist Drift Magnitude",
    "Isovist Min Radial",  "Isovist Max Radial",  "Isovist Occlusivity", "Isovist Perimeter"};

// Inserts seg in order; an interval equal in both angles to one held adds
// nothing. Returns the position of seg (or of its equal).
size_t insertInOrder(std::vector<IsoSeg>& list, const IsoSeg& seg)
{
   auto at = std::lower_bound(list.begin(), list.end(), seg);
   if (at != list.end() && *at == seg) {
      return static_cast<size_t>(at - list.begin());
   }
   return static_cast<size_t>(list.insert(at, seg) - list.begin());
}

bool differ(const Point2f& a, const Point2f& b, double tol)
{
   return std::fabs(a.x - b.x) > tol || std::fabs(a.y - b.y) > tol;
}

// Undefined measures are stored as "no value".
double orNoValue(double v) { return std::isfinite(v) ? v : -1.0; }

} // namespace

double isovistAngle(double dx, double dy)
{
   const double len = std::sqrt(dx * dx + dy * dy);
   const double c = std::max(-1.0, std::min(1.0, dx / len));
   const double a = std::acos(c);
   return dy / len < 0.0 ? TWO_PI - a : a;
}

IsovistColumns::IsovistColumns(AttributeTable& table, bool areaOnly) : m_areaOnly(areaOnly)
{
   const int count = areaOnly ? 1 : 8;
   for (int c = 0; c < count; c++) {
      if (table.getColumnIndex(pstring(MEASURE_NAMES[c])) == -1) {
         table.insertColumn(pstring(MEASURE_NAMES[c]));
      }
   }
   // Inserting a column moves the indices of those after it in name order.
   for (int c = 0; c < 8; c++) {
      m_columns[c] = c < count ? table.getColumnIndex(pstring(MEASURE_NAMES[c])) : -1;
   }
}

void IsovistColumns::write(AttributeTable& table, int row, const IsovistMeasures& m) const
{
   const double values[8] = {m.area,       m.compactness, m.driftAngle,  m.driftMagnitude,
                             m.minRadial,  m.maxRadial,   m.occlusivity, m.perimeter};
   for (int c = 0; c < (m_areaOnly ? 1 : 8); c++) {
      table.setValue(row, m_columns[c], static_cast<float>(values[c]));
   }
}

void IsovistBuilder::compute(const BSPNode* root, const Point2f& centre, const Rect2f& region,
                             double startAngle, double endAngle)
{
   const double tol = std::max(std::fabs(region.width()), region.height()) * 1e-9;
   m_centre = centre;
   m_origin = region.min;
   m_local = centre - m_origin;
   m_blocks.clear();
   m_gaps.clear();

   bool fullCircle = false;
   if (startAngle == endAngle || (startAngle == 0.0 && endAngle == TWO_PI)) {
      fullCircle = true;
      startAngle = 0.0;
      endAngle = TWO_PI;
   }
   const bool wraps = startAngle > endAngle;
   if (!wraps) {
      m_gaps.emplace_back(startAngle, endAngle);
   }
   else {
      m_gaps.emplace_back(0.0, endAngle);
      m_gaps.emplace_back(startAngle, TWO_PI);
   }

   walk(root);
   makePolygon(tol, fullCircle, wraps, startAngle);
}

void IsovistBuilder::makePolygon(double tol, bool fullCircle, bool wraps, double startAngle)
{
   std::vector<Point2f>& polygon = m_localPolygon;
   polygon.clear();
   m_occludingEdges.clear();
   m_perimeter = 0.0;
   m_occludedLength = 0.0;

   // Keeps the end nearer the centre, b on a tie.
   auto addOccludingEdge = [this](const Point2f& a, const Point2f& b, double length) {
      const Point2f& nearer = dist(a, m_local) < dist(b, m_local) ? a : b;
      m_occludingEdges.emplace_back(nearer + m_origin, length);
   };

   bool centreAdded = false;
   for (size_t i = 0; i < m_blocks.size(); i++) {
      const IsoSeg& b = m_blocks[i];
      if (!fullCircle && wraps && !centreAdded && b.startAngle == startAngle) {
         polygon.push_back(m_local);
         centreAdded = true;
      }
      if (i > 0 && differ(m_blocks[i - 1].endPoint, b.startPoint, tol)) {
         polygon.push_back(b.startPoint);
         const double e = dist(m_blocks[i - 1].endPoint, b.startPoint);
         m_perimeter += e;
         m_occludedLength += e;
         addOccludingEdge(m_blocks[i - 1].endPoint, b.startPoint, e);
      }
      polygon.push_back(b.endPoint);
      m_perimeter += dist(b.startPoint, b.endPoint);
   }
   if (!fullCircle && !wraps) {
      polygon.push_back(m_local);
   }
   if (!m_blocks.empty() && differ(m_blocks.back().endPoint, m_blocks.front().startPoint, tol)) {
      const Point2f& first = m_blocks.front().startPoint;
      const Point2f& last = m_blocks.back().endPoint;
      polygon.push_back(first);
      const double e = dist(last, first);
      m_perimeter += e;
      m_occludedLength += e;
      if (e > 1.5) {
         addOccludingEdge(last, first, e);
      }
   }
   m_polygon.clear();
   for (const Point2f& p : polygon) {
      m_polygon.push_back(p + m_origin);
   }
}

// Front to back: at each node the side holding the centre first, then the
// node's own line, then the far side, until no gap remains. The near sides
// wait on an explicit stack, since a chain of collinear lines makes a tree
// as deep as the chain is long.
void IsovistBuilder::walk(const BSPNode* root)
{
   m_pending.clear();
   const BSPNode* node = root;
   for (;;) {
      if (m_gaps.empty()) {
         return;
      }
      if (node != nullptr) {
         const bool right = node->isPointOnRight(m_local);
         m_pending.push_back({node, right ? node->left : node->right});
         node = right ? node->right : node->left;
         continue;
      }
      if (m_pending.empty()) {
         return;
      }
      const PendingNode done = m_pending.back();
      m_pending.pop_back();
      addLine(done.node->line, done.node->tag);
      node = done.farSide;
   }
}

void IsovistBuilder::addLine(const Line& line, int tag)
{
   const Point2f a = line.start() - m_local;
   const Point2f b = line.end() - m_local;
   const double a1 = isovistAngle(a.x, a.y);
   const double a2 = isovistAngle(b.x, b.y);
   const double lo = std::min(a1, a2);
   const double hi = std::max(a1, a2);
   // The line covers the shorter arc between its ends.
   if (hi - lo >= PI) {
      addBlock(line, tag, 0.0, lo);
      addBlock(line, tag, hi, TWO_PI);
   }
   else {
      addBlock(line, tag, lo, hi);
   }
   for (size_t i = m_gaps.size(); i-- > 0;) {
      if (m_gaps[i].remove) {
         m_gaps.erase(m_gaps.begin() + static_cast<long>(i));
      }
   }
}

void IsovistBuilder::addBlock(const Line& line, int tag, double start, double end)
{
   // Gaps are disjoint, so their ends rise with their starts.
   size_t i = static_cast<size_t>(
       std::partition_point(m_gaps.begin(), m_gaps.end(), [start](const IsoSeg& g) { return g.endAngle < start; }) -
       m_gaps.begin());
   while (i < m_gaps.size() && m_gaps[i].startAngle < end + ANGLE_EPSILON) {
      IsoSeg& g = m_gaps[i];
      double pieceStart;
      double pieceEnd;
      size_t next = i + 1;
      if (g.startAngle > start - ANGLE_EPSILON) {
         if (g.startAngle >= end) {
            // The gap opens where this line ends or a hair after it (two
            // wall ends that miss each other by rounding): the line covers
            // none of it, and a piece here would run backwards.
            i = next;
            continue;
         }
         pieceStart = g.startAngle;
         if (end + ANGLE_EPSILON > g.endAngle) {
            pieceEnd = g.endAngle;
            g.remove = true;
         }
         else {
            pieceEnd = end;
            g.startAngle = end;
         }
      }
      else {
         pieceStart = start;
         if (end + ANGLE_EPSILON > g.endAngle) {
            pieceEnd = g.endAngle;
         }
         else {
            pieceEnd = end;
            // The rest of the gap beyond the block lands right after it and
            // is not scanned again.
            const double gapEnd = g.endAngle;
            g.endAngle = start;
            insertInOrder(m_gaps, IsoSeg(end, gapEnd));
            next = i + 2;
         }
         // g may have moved with the insertion.
         m_gaps[i].endAngle = start;
      }
      insertInOrder(m_blocks,
                    IsoSeg(pieceStart, pieceEnd, pointOnLine(line, pieceStart), pointOnLine(line, pieceEnd), tag));
      i = next;
   }
}

// Where the ray from the centre at the angle meets the line, taken on the
// line's major axis so that the coordinate is well conditioned.
Point2f IsovistBuilder::pointOnLine(const Line& line, double angle) const
{
   const Line ray(m_local, m_local + Point2f(std::cos(angle), std::sin(angle)));
   const int axis = line.height() > line.width() ? 1 : 0;
   return line.pointAtCoordinate(intersectionCoordinate(line, ray, axis, 0.0), axis);
}

IsovistMeasures IsovistBuilder::measures() const
{
   IsovistMeasures m;
   const size_t n = m_localPolygon.size();
   if (n == 0) {
      return m;
   }
   // Taken about the centre: the area and the moments of a polygon do not
   // change with where it is measured from, and about the centre their
   // terms are small.
   const Point2f origin;
   double minRadial = 0.0;
   double maxRadial = 0.0;
   double area = 0.0;
   double sx = 0.0;
   double sy = 0.0;
   for (size_t i = 0; i < n; i++) {
      const Point2f p = m_localPolygon[i] - m_local;
      const Point2f q = m_localPolygon[(i + 1) % n] - m_local;
      const double r = p.length();
      const double h = pointLineDistance(origin, Line(p, q));
      if (i == 0 || h < minRadial) {
         minRadial = h;
      }
      if (i == 0 || r > maxRadial) {
         maxRadial = r;
      }
      const double c = (p.x * q.y - q.x * p.y) / 2.0;
      area += c;
      sx += (p.x + q.x) * c / 6.0;
      sy += (p.y + q.y) * c / 6.0;
   }
   m.area = orNoValue(area);
   m.minRadial = orNoValue(minRadial);
   m.maxRadial = orNoValue(maxRadial);
   m.occlusivity = orNoValue(m_occludedLength);
   m.perimeter = orNoValue(m_perimeter);
   m.compactness = m_perimeter > 0.0 ? orNoValue(FOUR_PI * area / (m_perimeter * m_perimeter)) : -1.0;
   if (area != 0.0) {
      const Point2f drift(sx * 2.0 / std::fabs(area), sy * 2.0 / std::fabs(area));
      m.driftMagnitude = orNoValue(drift.length());
      // A centroid exactly at the centre has no direction.
      m.driftAngle = drift.atZero() ? -1.0 : orNoValue(isovistAngle(drift.x, drift.y) * 180.0 / PI);
   }
   return m;
}

void IsovistBuilder::writeMeasures(AttributeTable& table, int row, bool areaOnly) const
{
   IsovistColumns(table, areaOnly).write(table, row, measures());
}
