#include "document/import/dxf/dxfdrawing.h"

#include <cmath>

#include "document/import/drawinglayers.h"
#include "document/import/importsupport.h"
#include "foundation/pexception.h"
#include "foundation/pstring.h"

namespace {

// Arcs and circles are cut into this many pieces per full turn.
constexpr int segmentsPerTurn = 36;

Point2f planPoint(const DxfVertex& v)
{
   if (!std::isfinite(v.x) || !std::isfinite(v.y)) {
      throw pexception(pstring::exception::NOT_A_NUMBER, 0);
   }
   return Point2f(v.x, v.y);
}

Rect2f planRect(const DxfRegion& region)
{
   return Rect2f(planPoint(region.min), planPoint(region.max));
}

void addVertexList(ShapeMap& layer, const prefvec<DxfVertex>& vertices, bool closed)
{
   pqvector<Point2f> points;
   for (size_t i = 0; i < vertices.size(); i++) {
      points.push_back(planPoint(vertices[i]));
   }
   layer.addPolyShape(points, !closed, false);
}

} // namespace

void addDxfDrawingLayers(DxfReader& reader, SpacePixelGroup<ShapeMap>& set, Communicator* comm)
{
   long long lastCheck = progressTimerValue();
   if (!reader.extent().empty) {
      set.m_region = planRect(reader.extent());
   }
   // Each record of the reader is freed once it is a shape, so the import's
   // peak holds about one form of every entity, not both.
   pqvector<DxfLayer>& layers = reader.layers();
   for (size_t i = 0; i < layers.size(); i++) {
      DxfLayer& source = layers[i];
      if (source.empty) {
         continue;
      }
      const uint64_t curved = static_cast<uint64_t>(source.arcs.size()) + source.circles.size();
      const uint64_t count = static_cast<uint64_t>(std::max<int64_t>(source.segmentCount, 0)) +
                             segmentsPerTurn * curved +
                             static_cast<uint64_t>(std::max<int64_t>(source.pointCount, 0));
      ShapeMap& layer = appendDrawingLayer(set, source.name, count, planRect(source));
      for (size_t k = 0; k < source.points.size(); k++) {
         layer.addPointShape(planPoint(source.points[k]), false);
         source.points.free_at(k);
      }
      for (size_t k = 0; k < source.lines.size(); k++) {
         const DxfLine& line = source.lines[k];
         layer.addLineShape(Line(planPoint(line.start), planPoint(line.end)), false, false);
         source.lines.free_at(k);
         pollCancelled(comm, lastCheck);
      }
      for (size_t k = 0; k < source.polylines.size(); k++) {
         const DxfPolyLine& polyline = source.polylines[k];
         addVertexList(layer, polyline.vertices, polyline.closed());
         source.polylines.free_at(k);
         pollCancelled(comm, lastCheck);
      }
      for (size_t k = 0; k < source.splines.size(); k++) {
         const DxfSpline& spline = source.splines[k];
         addVertexList(layer, spline.controlPoints, spline.closed());
         source.splines.free_at(k);
         pollCancelled(comm, lastCheck);
      }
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
            from = to;
         }
         source.arcs.free_at(k);
         pollCancelled(comm, lastCheck);
      }
      for (size_t k = 0; k < source.circles.size(); k++) {
         const DxfCircle& circle = source.circles[k];
         pqvector<Point2f> points;
         for (int s = 0; s < segmentsPerTurn; s++) {
            points.push_back(planPoint(circle.getVertex(s, segmentsPerTurn)));
         }
         layer.addPolyShape(points, false, false);
         source.circles.free_at(k);
         pollCancelled(comm, lastCheck);
      }
      finishDrawingLayer(layer);
   }
}
