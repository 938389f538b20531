#pragma once

#include <vector>

#include "foundation/geometry.h"

class AttributeTable;
class BSPNode;

// One angular interval seen from the centre, in radians with
// 0 <= start <= end <= 2pi. A visible piece of a drawing line carries the
// points where the rays at its two angles meet the line and the line's tag;
// a gap (an interval not yet closed) carries tag -1 and zero points.
struct IsoSeg
{
   bool remove = false;
   double startAngle = 0.0;
   double endAngle = 0.0;
   Point2f startPoint;
   Point2f endPoint;
   int tag = -1;

   IsoSeg() = default;
   IsoSeg(double start, double end, int tag_ = -1) : startAngle(start), endAngle(end), tag(tag_) {}
   IsoSeg(double start, double end, const Point2f& startPt, const Point2f& endPt, int tag_)
       : startAngle(start), endAngle(end), startPoint(startPt), endPoint(endPt), tag(tag_)
   {
   }
};

// Interval lists are ordered by start angle, then end angle; two intervals
// equal in both angles are the same interval.
inline bool operator<(const IsoSeg& a, const IsoSeg& b)
{
   return a.startAngle < b.startAngle || (a.startAngle == b.startAngle && a.endAngle < b.endAngle);
}
inline bool operator==(const IsoSeg& a, const IsoSeg& b)
{
   return a.startAngle == b.startAngle && a.endAngle == b.endAngle;
}

// One occluding edge of an isovist: its end nearer the centre and its length.
struct PointDist
{
   Point2f point;
   double distance = 0.0;

   PointDist() = default;
   PointDist(const Point2f& p, double d) : point(p), distance(d) {}
};

// The eight measures of one isovist; -1 where the polygon leaves a measure
// undefined (no vertices, zero area for the drift, zero perimeter for the
// compactness).
struct IsovistMeasures
{
   double area = -1.0;
   double compactness = -1.0;
   double driftAngle = -1.0;
   double driftMagnitude = -1.0;
   double minRadial = -1.0;
   double maxRadial = -1.0;
   double occlusivity = -1.0;
   double perimeter = -1.0;
};

// The measure columns, each looked up by name and inserted only when
// absent, so that rows not written keep what they held. With areaOnly only
// "Isovist Area" is made and written.
class IsovistColumns
{
public:
   IsovistColumns(AttributeTable& table, bool areaOnly);
   void write(AttributeTable& table, int row, const IsovistMeasures& m) const;

private:
   int m_columns[8];
   bool m_areaOnly;
};

// The polygon of everything visible from one point among the drawing's
// lines, found by walking the lines' BSP tree front to back and closing
// angular gaps until none remains, and the measures of that polygon.
class IsovistBuilder
{
public:
   // Builds the isovist of centre against the tree under root (null: no
   // lines). Equal angles, or 0 and 2pi, mean the full circle; a start
   // above the end wraps through angle 0. region is the drawing's extent:
   // it sets the tolerance at which two vertices count as one, and the
   // tree's lines are relative to its minimum corner (as DrawingTree keeps
   // them), so that the isovist is worked out with small numbers wherever
   // the plan sits; the polygon and the occluding edges come out in the
   // drawing's own coordinates. The walk stops as soon as every gap is
   // closed, so its cost grows with the lines near the centre, not with
   // the drawing.
   void compute(const BSPNode* root, const Point2f& centre, const Rect2f& region, double startAngle,
                double endAngle);

   // The measures of the last compute: linear in the polygon's vertices.
   IsovistMeasures measures() const;
   // The measures written into a row of the table, columns made as needed.
   void writeMeasures(AttributeTable& table, int row, bool areaOnly) const;

   // The steps of compute, on lines relative to the region's corner.
   void walk(const BSPNode* root);
   void addLine(const Line& line, int tag);
   void addBlock(const Line& line, int tag, double start, double end);

   const Point2f& centre() const { return m_centre; }
   // Pieces with points relative to the region's corner.
   const std::vector<IsoSeg>& blocks() const { return m_blocks; }
   const std::vector<IsoSeg>& gaps() const { return m_gaps; }
   // The vertices, anticlockwise, in the order they were found.
   const std::vector<Point2f>& polygon() const { return m_polygon; }
   const std::vector<PointDist>& occludingEdges() const { return m_occludingEdges; }
   double perimeter() const { return m_perimeter; }
   double occludedLength() const { return m_occludedLength; }

private:
   Point2f m_centre;
   // The region's corner, and the centre relative to it.
   Point2f m_origin;
   Point2f m_local;
   std::vector<IsoSeg> m_blocks;
   std::vector<IsoSeg> m_gaps;
   std::vector<Point2f> m_polygon;
   // The polygon relative to the region's corner, which the measures read.
   std::vector<Point2f> m_localPolygon;
   std::vector<PointDist> m_occludingEdges;
   double m_perimeter = 0.0;
   double m_occludedLength = 0.0;
   // The walk's nodes whose near side is being walked, with their far side;
   // kept to spare an allocation per isovist.
   struct PendingNode
   {
      const BSPNode* node;
      const BSPNode* farSide;
   };
   std::vector<PendingNode> m_pending;

   void makePolygon(double tol, bool fullCircle, bool wraps, double startAngle);
   Point2f pointOnLine(const Line& line, double angle) const;
};

// The direction of (dx, dy) anticlockwise from +x, in [0, 2pi).
double isovistAngle(double dx, double dy);
