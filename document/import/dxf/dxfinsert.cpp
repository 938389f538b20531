#include <cmath>
#include <cstdlib>
#include <utility>

#include "document/import/dxf/dxfentities.h"
#include "document/import/dxf/dxfreader.h"

// The transforms of block inserts. Blocks are defined about the origin, so
// every scale and rotation acts about (0, 0) of the block's coordinates;
// the insertion point is the offset applied last.

namespace {

void scaleCorners(DxfRegion& region, double sx, double sy)
{
   region.min.scale(sx, sy);
   region.max.scale(sx, sy);
}

void requireFinite(const DxfPoint& v)
{
   if (!std::isfinite(v.x) || !std::isfinite(v.y)) {
      throw pexception(DXF_NOT_FINITE);
   }
}

template <class... Values>
void requireFinite(Values... values)
{
   if (!(std::isfinite(values) && ...)) {
      throw pexception(DXF_NOT_FINITE);
   }
}

// Appends copies of the first n items of a block's list (a block inserting
// itself reads the list it appends to, so n is taken beforehand), each
// transformed and merged into the target's extent.
template <class List, class Transform>
void copyInto(List& into, const List& from, size_t n, DxfRegion& target, DxfReader& reader,
              Transform transform)
{
   for (size_t i = 0; i < n; i++) {
      into.push_back(from[i]);
      auto& copy = into.tail();
      transform(copy);
      target.merge(copy);
      reader.pollWhileCopying();
   }
}

template <class Points>
void setExtentFromPoints(DxfRegion& region, const Points& points)
{
   region.clearRegion();
   for (size_t i = 0; i < points.size(); i++) {
      requireFinite(points[i]);
      region.merge(points[i]);
   }
}

void scaleEach(prefvec<DxfPoint>& points, double sx, double sy)
{
   for (size_t i = 0; i < points.size(); i++) {
      points[i].scale(sx, sy);
   }
}

void rotateEach(prefvec<DxfPoint>& points, double degrees)
{
   for (size_t i = 0; i < points.size(); i++) {
      points[i].rotate(degrees);
   }
}

// The points and both extent corners move.
void translateEach(prefvec<DxfPoint>& points, DxfRegion& region, double dx, double dy)
{
   for (size_t i = 0; i < points.size(); i++) {
      points[i].translate(dx, dy);
   }
   region.min.translate(dx, dy);
   region.max.translate(dx, dy);
}

double averageFactor(double sx, double sy)
{
   return (std::fabs(sx) + std::fabs(sy)) / 2.0;
}

double normalisedAngle(double degrees)
{
   double reduced = std::fmod(degrees, 360.0);
   if (reduced < 0.0) {
      reduced += 360.0;
   }
   return reduced >= 360.0 ? 0.0 : reduced;
}

} // namespace

void DxfLine::scale(double sx, double sy)
{
   start.scale(sx, sy);
   end.scale(sx, sy);
   scaleCorners(*this, sx, sy);
}

void DxfPolyLine::scale(double sx, double sy)
{
   scaleEach(vertices, sx, sy);
   scaleCorners(*this, sx, sy);
}

void DxfPolyLine::rotate(double degrees)
{
   rotateEach(vertices, degrees);
}

void DxfPolyLine::translate(double dx, double dy)
{
   translateEach(vertices, *this, dx, dy);
}

void DxfSpline::scale(double sx, double sy)
{
   scaleEach(controlPoints, sx, sy);
   scaleCorners(*this, sx, sy);
}

void DxfSpline::rotate(double degrees)
{
   rotateEach(controlPoints, degrees);
}

void DxfSpline::translate(double dx, double dy)
{
   translateEach(controlPoints, *this, dx, dy);
}

void DxfCircle::scale(double sx, double sy)
{
   centre.scale(sx, sy);
   scaleCorners(*this, sx, sy);
   radius *= averageFactor(sx, sy);
}

void DxfArc::scale(double sx, double sy)
{
   centre.scale(sx, sy);
   scaleCorners(*this, sx, sy);
   radius *= averageFactor(sx, sy);
   if (startAngle != endAngle && (sx < 0.0 || sy < 0.0)) {
      mirror(sx, sy);
   }
}

void DxfArc::mirror(double sx, double sy)
{
   if (sx < 0.0) {
      startAngle = 180.0 - startAngle;
      endAngle = 180.0 - endAngle;
   }
   if (sy < 0.0) {
      startAngle = 360.0 - startAngle;
      endAngle = 360.0 - endAngle;
   }
   // One fmod, not a loop of +360, so that a huge angle cannot stall.
   if (startAngle < 0.0) {
      startAngle = normalisedAngle(startAngle);
   }
   if (endAngle < 0.0) {
      endAngle = normalisedAngle(endAngle);
   }
   if ((sx < 0.0) != (sy < 0.0)) {
      std::swap(startAngle, endAngle);
   }
   if (endAngle < startAngle) {
      endAngle += 360.0;
   }
}

void DxfLayer::insert(DxfInsert& ins, DxfReader& reader)
{
   DxfBlock& block = *ins.block;
   const double sx = ins.scaleFactors.x;
   const double sy = ins.scaleFactors.y;
   const bool scaled = sx != 1.0 || sy != 1.0 || ins.scaleFactors.z != 1.0;
   if (ins.rotation < 0.0) {
      ins.rotation += 360.0;
   }
   const double rotation = ins.rotation;
   const bool rotated = rotation != 0.0;

   // Counted before anything is appended: a block inserting itself copies
   // only what it held when the insert began, into every cell of its array.
   const size_t nPoints = block.points.size();
   const size_t nLines = block.lines.size();
   const size_t nPolylines = block.polylines.size();
   const size_t nArcs = block.arcs.size();
   const size_t nCircles = block.circles.size();
   const size_t nSplines = block.splines.size();
   const int64_t blockSegments = block.segmentCount;
   const int64_t blockPoints = block.pointCount;
   const uint64_t blockWeight = block.weight;
   const uint64_t copies = ins.copies();
   reader.chargeInsert(block.name, copies, blockWeight);
   if (blockWeight == 0) {
      // An empty block adds nothing however many cells its array has.
      return;
   }

   // Block geometry moves so that its base point is at the origin; scale
   // (which mirrors arcs) and rotation act about it, then the offset; the
   // copy's extent comes from the result.
   const double bx = block.basePoint.x;
   const double by = block.basePoint.y;
   const bool based = bx != 0.0 || by != 0.0;
   auto toBase = [&](auto& entity) {
      if (based) {
         entity.translate(-bx, -by);
      }
   };
   for (int row = 0; row < ins.rows; row++) {
      for (int column = 0; column < ins.columns; column++) {
         // The cell's offset turns with the insert, as the array is laid
         // out in the block's own frame.
         DxfPoint cell(column * ins.columnSpacing, row * ins.rowSpacing);
         if (rotated && (row != 0 || column != 0)) {
            cell.rotate(rotation);
         }
         const double dx = ins.point.x + cell.x;
         const double dy = ins.point.y + cell.y;
         auto place = [&](DxfPoint& p) {
            if (rotated) {
               p.rotate(rotation);
            }
            p.translate(dx, dy);
            requireFinite(p);
         };
         copyInto(points, block.points, nPoints, *this, reader, [&](DxfVertex& p) {
            toBase(p);
            if (scaled) {
               p.scale(sx, sy);
            }
            place(p);
         });
         copyInto(lines, block.lines, nLines, *this, reader, [&](DxfLine& line) {
            toBase(line.start);
            toBase(line.end);
            if (scaled) {
               line.scale(sx, sy);
            }
            place(line.start);
            place(line.end);
            line.clearRegion();
            line.merge(line.start);
            line.merge(line.end);
         });
         copyInto(polylines, block.polylines, nPolylines, *this, reader, [&](DxfPolyLine& poly) {
            toBase(poly);
            if (scaled) {
               poly.scale(sx, sy);
            }
            if (rotated) {
               poly.rotate(rotation);
            }
            poly.translate(dx, dy);
            setExtentFromPoints(poly, poly.vertices);
         });
         copyInto(arcs, block.arcs, nArcs, *this, reader, [&](DxfArc& arc) {
            toBase(arc.centre);
            if (scaled) {
               arc.scale(sx, sy);
            }
            place(arc.centre);
            if (rotated && arc.startAngle != arc.endAngle) {
               arc.startAngle += rotation;
               arc.endAngle += rotation;
            }
            requireFinite(arc.radius, arc.startAngle, arc.endAngle);
            arc.setExtentFromGeometry();
         });
         copyInto(circles, block.circles, nCircles, *this, reader, [&](DxfCircle& circle) {
            toBase(circle.centre);
            if (scaled) {
               circle.scale(sx, sy);
            }
            place(circle.centre);
            requireFinite(circle.radius);
            circle.setExtentFromGeometry();
         });
         copyInto(splines, block.splines, nSplines, *this, reader, [&](DxfSpline& spline) {
            toBase(spline);
            if (scaled) {
               spline.scale(sx, sy);
            }
            if (rotated) {
               spline.rotate(rotation);
            }
            spline.translate(dx, dy);
            setExtentFromPoints(spline, spline.controlPoints);
         });
         segmentCount += blockSegments;
         pointCount += blockPoints;
         weight += blockWeight;
      }
   }
}
