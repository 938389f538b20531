/*
 * Turns the reader's layers that have geometry into shape maps of the set. A layer's records are
 * first counted so that its grid can be sized, then its grid entries are estimated, and only after
 * that are shapes added, list by list. Records are freed as they become shapes, so a layer can be
 * converted only once. An exception leaves the layers appended so far in the set.
 */
#include "document/import/dxf/dxfdrawing.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "document/import/drawinglayers.h"
#include "document/import/importsupport.h"
#include "foundation/pexception.h"
#include "foundation/pstring.h"

namespace {

constexpr int segmentsPerTurn = dxfSegmentsPerTurn;

// Drops z, and throws on an infinite or NaN coordinate so that none reaches a shape or a grid.
Point2f planPoint(const DxfPoint& v)
{
   if (!std::isfinite(v.x) || !std::isfinite(v.y)) {
      throw pexception(pstring::exception::NOT_A_NUMBER, 0);
   }
   return Point2f(v.x, v.y);
}

// The region must not be empty, as its corners would then say nothing; callers test the flag
// first.
Rect2f planRect(const DxfRegion& region)
{
   return Rect2f(planPoint(region.min), planPoint(region.max));
}

void addVertexList(ShapeMap& layer, const prefvec<DxfPoint>& vertices, bool closed)
{
   pqvector<Point2f> points;
   for (size_t i = 0; i < vertices.size(); i++) {
      points.push_back(planPoint(vertices[i]));
   }
   layer.addPolyShape(points, !closed, false);
}

// The grid entries a layer's shapes will make, counted before any is added:
// a straight piece enters about one cell per cell it crosses, and a closed
// shape may enter every cell of its box as well. Overlapping copies of a long
// line or a large room, which a small file can make by the million through a
// block array, would otherwise fill the grid without bound.
class GridEntries
{
public:
   // Needs a layer whose grid is already set up, since the cell size comes from its region and its
   // column and row counts. A count of 0 is taken as 1 to avoid dividing by zero.
   explicit GridEntries(const ShapeMap& layer)
       : m_cellWidth(layer.region.width() / std::max(layer.cols, 1)),
         m_cellHeight(layer.region.height() / std::max(layer.rows, 1))
   {
   }
   void piece(const DxfPoint& a, const DxfPoint& b)
   {
      // With cells 2 by 2, a piece from (0, 0) to (10, 4) counts 5 + 2 + 1 = 8; the 1 is the cell
      // it starts in.
      add(cellsAlong(std::fabs(b.x - a.x), m_cellWidth) + cellsAlong(std::fabs(b.y - a.y), m_cellHeight) + 1.0);
   }
   void closedBox(const DxfRegion& box)
   {
      // A box of 10 by 4 on the same cells counts (5 + 1) * (2 + 1) = 18.
      add((cellsAlong(box.max.x - box.min.x, m_cellWidth) + 1.0) *
          (cellsAlong(box.max.y - box.min.y, m_cellHeight) + 1.0));
   }
   void outline(const prefvec<DxfPoint>& points, bool closed)
   {
      for (size_t k = 1; k < points.size(); k++) {
         piece(points[k - 1], points[k]);
      }
      // The closing piece of two points would only run back over the first one, so it takes three.
      if (closed && points.size() > 2) {
         piece(points.tail(), points.head());
      }
   }
   void add(double entries) { m_total += entries; }
   double total() const { return m_total; }

private:
   // A flat region has cells without width or height; that direction then adds nothing instead of
   // dividing by zero.
   static double cellsAlong(double length, double cell) { return cell > 0.0 ? length / cell : 0.0; }

   double m_cellWidth;
   double m_cellHeight;
   double m_total = 0.0;
};

// About 4 GB of grid entries at the import's peak.
constexpr double gridEntryLimit = 1e8;

void requireGridRoom(const DxfLayer& source, const ShapeMap& layer)
{
   GridEntries entries(layer);
   entries.add(static_cast<double>(source.points.size()));
   for (size_t k = 0; k < source.lines.size(); k++) {
      entries.piece(source.lines[k].start, source.lines[k].end);
   }
   for (size_t k = 0; k < source.polylines.size(); k++) {
      const DxfPolyLine& polyline = source.polylines[k];
      entries.outline(polyline.vertices, polyline.closed());
      if (polyline.closed()) {
         entries.closedBox(polyline);
      }
   }
   for (size_t k = 0; k < source.splines.size(); k++) {
      const DxfSpline& spline = source.splines[k];
      entries.outline(spline.controlPoints, spline.closed());
      if (spline.closed()) {
         entries.closedBox(spline);
      }
   }
   for (size_t k = 0; k < source.arcs.size(); k++) {
      // The pieces of an arc, each short, along its whole box at most.
      entries.add(segmentsPerTurn);
      entries.closedBox(source.arcs[k]);
   }
   for (size_t k = 0; k < source.circles.size(); k++) {
      entries.add(segmentsPerTurn);
      entries.closedBox(source.circles[k]);
   }
   if (!(entries.total() <= gridEntryLimit)) {
      // Cut to 1.8e19 because an unsigned 64-bit count ends near 1.84e19 and a larger double could
      // not be converted.
      throw DxfError(DXF_GRID_TOO_FULL, static_cast<uint64_t>(std::min(entries.total(), 1.8e19)),
                     "the shapes of layer \"" + std::string(source.name.c_str()) +
                         "\" overlap so much that its index would need more than 100000000 entries");
   }
}

} // namespace

void addDxfDrawingLayers(DxfReader& reader, SpacePixelGroup<ShapeMap>& set, Communicator* comm)
{
   long long lastCheck = progressTimerValue();
   if (!reader.extent().empty) {
      set.m_region = planRect(reader.extent());
   }
   // Each list of the reader goes back whole once its records are shapes,
   // so that the shapes made next take its place rather than new memory:
   // the import's peak holds about one form of every entity, not both.
   pqvector<DxfLayer>& layers = reader.layers();
   for (size_t i = 0; i < layers.size(); i++) {
      DxfLayer& source = layers[i];
      if (source.empty) {
         continue;
      }
      const uint64_t curved = static_cast<uint64_t>(source.arcs.size()) + source.circles.size();
      // A negative count becomes 0, as the cast would turn it into a huge one. With 100 segments,
      // 2 arcs, 1 circle and 5 points the count is 100 + 36 * 3 + 5 = 213.
      const uint64_t count = static_cast<uint64_t>(std::max<int64_t>(source.segmentCount, 0)) +
                             segmentsPerTurn * curved +
                             static_cast<uint64_t>(std::max<int64_t>(source.pointCount, 0));
      ShapeMap& layer = appendDrawingLayer(set, source.name, count, planRect(source));
      // Comes after the grid is laid out, whose cells it measures, and before the first shape, so
      // that an overfull layer fails before its entries take memory.
      requireGridRoom(source, layer);
      for (size_t k = 0; k < source.points.size(); k++) {
         layer.addPointShape(planPoint(source.points[k]), false);
         source.points.free_at(k);
      }
      source.points.clear_and_free();
      for (size_t k = 0; k < source.lines.size(); k++) {
         const DxfLine& line = source.lines[k];
         layer.addLineShape(Line(planPoint(line.start), planPoint(line.end)), false, false);
         // The slot stays, so the size and the later indices hold for the loop, but the reference
         // line must not be used from here on.
         source.lines.free_at(k);
         pollCancelled(comm, lastCheck);
      }
      source.lines.clear_and_free();
      for (size_t k = 0; k < source.polylines.size(); k++) {
         const DxfPolyLine& polyline = source.polylines[k];
         addVertexList(layer, polyline.vertices, polyline.closed());
         source.polylines.free_at(k);
         pollCancelled(comm, lastCheck);
      }
      source.polylines.clear_and_free();
      for (size_t k = 0; k < source.splines.size(); k++) {
         const DxfSpline& spline = source.splines[k];
         addVertexList(layer, spline.controlPoints, spline.closed());
         source.splines.free_at(k);
         pollCancelled(comm, lastCheck);
      }
      source.splines.clear_and_free();
      for (size_t k = 0; k < source.arcs.size(); k++) {
         const DxfArc& arc = source.arcs[k];
         const int n = arc.segmentCount(segmentsPerTurn);
         if (n <= 1) {
            source.arcs.free_at(k);
            continue;
         }
         Point2f from = planPoint(arc.getVertex(0, segmentsPerTurn));
         for (int s = 0; s < n; s++) {
            const Point2f to = planPoint(arc.getVertex(s + 1, segmentsPerTurn));
            layer.addLineShape(Line(from, to), false, false);
            // Each piece starts at the very point where the last one ended, so rounding leaves no
            // gaps.
            from = to;
         }
         source.arcs.free_at(k);
         pollCancelled(comm, lastCheck);
      }
      source.arcs.clear_and_free();
      for (size_t k = 0; k < source.circles.size(); k++) {
         const DxfCircle& circle = source.circles[k];
         pqvector<Point2f> points;
         // Stops short of vertex segmentsPerTurn, which would repeat the first; the polygon closes
         // itself.
         for (int s = 0; s < segmentsPerTurn; s++) {
            points.push_back(planPoint(circle.getVertex(s, segmentsPerTurn)));
         }
         layer.addPolyShape(points, false, false);
         source.circles.free_at(k);
         pollCancelled(comm, lastCheck);
      }
      source.circles.clear_and_free();
      finishDrawingLayer(layer);
   }
}
