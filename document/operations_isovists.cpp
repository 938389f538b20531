#include <cmath>
#include <vector>

#include "document/operationframe.h"
#include "vga/isovist.h"

using namespace docops;

namespace {

constexpr double TWO_PI = 6.283185307179586;

// Adds the isovist's polygon to the map with the centre as its centroid
// and writes its measures into the new row; false when no shape could be
// made of it.
bool addIsovistPolygon(ShapeMap& map, const IsovistBuilder& isovist, bool areaOnly)
{
   pqvector<Point2f> points;
   for (const Point2f& p : isovist.polygon()) {
      points.push_back(p);
   }
   const int ref = map.addPolyShape(points, false, false);
   if (ref == -1) {
      return false;
   }
   map.shapeAt(map.getShapeIndex(ref)).setCentroid(isovist.centre());
   isovist.writeMeasures(map.attributes, map.attributes.getRowIndex(ref), areaOnly);
   return true;
}

// The view of a path step from `from` towards `to` within fieldOfView:
// false for a step of no length, which has no direction.
bool stepAngles(const Point2f& from, const Point2f& to, double fieldOfView, double& start, double& end)
{
   if (fieldOfView >= TWO_PI) {
      start = end = 0.0;
      return from.x != to.x || from.y != to.y;
   }
   const double dx = to.x - from.x;
   const double dy = to.y - from.y;
   const double length = std::sqrt(dx * dx + dy * dy);
   if (!(length > 0.0)) {
      return false;
   }
   // Clamped: rounding may carry the cosine a hair past 1.
   double theta = std::acos(std::max(-1.0, std::min(1.0, dx / length)));
   if (dy < 0.0) {
      theta = TWO_PI - theta;
   }
   start = theta - fieldOfView / 2.0;
   if (start < 0.0) {
      start += TWO_PI;
   }
   end = theta + fieldOfView / 2.0;
   if (end > TWO_PI) {
      end -= TWO_PI;
   }
   return true;
}

// The points of a path shape: a line from the point it was drawn from,
// an open polyline in order; nothing for any other shape.
std::vector<Point2f> pathPoints(const VemoShape& shape)
{
   std::vector<Point2f> points;
   if (shape.isLine()) {
      points.push_back(shape.region.start());
      points.push_back(shape.region.end());
   } else if (shape.isOpenPolyline()) {
      for (int i = 0; i < shape.vertexCount(); i++) {
         points.push_back(shape.vertex(i));
      }
   }
   return points;
}

} // namespace

ShapeMap& MetaGraph::isovistMap(bool& made)
{
   int64_t index = m_dataMaps.findMapIndex(pstring("Isovists"));
   made = index == -1;
   if (made) {
      index = m_dataMaps.addMap(pstring("Isovists"), MAP_DATA);
      setStateBits(DATAMAPS);
   }
   return m_dataMaps.at(static_cast<size_t>(index));
}

int MetaGraph::addIsovistShape(Communicator* comm, const Point2f& centre, double startAngle,
                               double endAngle, bool areaOnly)
{
   bool made = false;
   const bool done = runKeepingState(0, [&] {
      if (!buildBspTree(comm)) {
         m_lastFailure = "The drawing shows no lines";
         return false;
      }
      IsovistBuilder isovist;
      isovist.compute(m_bspTree.root.get(), centre, DrawingFileSets::m_region, startAngle, endAngle);
      ShapeMap& map = isovistMap(made);
      if (!addIsovistPolygon(map, isovist, areaOnly)) {
         m_lastFailure = "The isovist has no shape";
         return false;
      }
      map.displayedAttribute = -2;
      map.setDisplayedAttribute(-1);
      return true;
   });
   if (done && (getState() & DATAMAPS)) {
      m_viewClass.store(bringToFront(getViewClass(), VIEWDATA));
   }
   settleWords();
   return done ? (made ? 2 : 1) : 0;
}

int MetaGraph::addIsovistPathShapes(Communicator* comm, double fieldOfView, bool areaOnly)
{
   ShapeMap* front = frontShapeMap();
   if (front == nullptr || !front->hasSelection || front->selection.size() == 0) {
      refuse(NO_SELECTION);
      return 0;
   }
   // The paths are copied first: making "Isovists" clears the selection of
   // the data map displayed before, and adding to a map moves its shapes.
   std::vector<std::vector<Point2f>> paths;
   for (size_t i = 0; i < front->selection.size(); i++) {
      std::vector<Point2f> points = pathPoints(front->shapeAt(front->selection[i]));
      if (!points.empty()) {
         paths.push_back(std::move(points));
      }
   }
   if (paths.empty()) {
      refuse("No selected shape is a line or an open polyline");
      return 0;
   }
   bool made = false;
   const bool done = runKeepingState(0, [&] {
      if (!buildBspTree(comm)) {
         m_lastFailure = "The drawing shows no lines";
         return false;
      }
      ShapeMap& map = isovistMap(made);
      IsovistBuilder isovist;
      for (const std::vector<Point2f>& path : paths) {
         for (size_t i = 0; i + 1 < path.size(); i++) {
            double start = 0.0;
            double end = 0.0;
            if (!stepAngles(path[i], path[i + 1], fieldOfView, start, end)) {
               continue;
            }
            isovist.compute(m_bspTree.root.get(), path[i], DrawingFileSets::m_region, start, end);
            addIsovistPolygon(map, isovist, areaOnly);
         }
      }
      map.displayedAttribute = -2;
      map.setDisplayedAttribute(-1);
      m_dataMaps.setDisplayedMap(m_dataMaps.findMapIndex(pstring("Isovists")));
      return true;
   });
   settleWords();
   return done ? (made ? 2 : 1) : 0;
}
