/*
 * Builds the all-line map of a drawing: the lines that the wall index finds by spreading from a
 * seed point. The walls of the shown layers go into an index over an enlarged region, one vertex
 * near the seed opens the search, and the search runs until no open vertex is left. Repeated lines
 * are then merged, and the rest become the shapes of a new map. Lines and their vertex lists are
 * kept in step by position throughout, as the connections are made from those lists.
 */
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "axial/axialpolygons.h"
#include "axial/shapegraph.h"
#include "foundation/communicator.h"
#include "foundation/progresspoll.h"
#include "foundation/progresstimer.h"

AxialPolygonsSlot::AxialPolygonsSlot() : m_index(std::make_unique<AxialPolygons>()) {}
// The index is not copied: the new slot gets an empty one, so two slots do not share an index.
// swap() is the way to hand one over.
AxialPolygonsSlot::AxialPolygonsSlot(const AxialPolygonsSlot&) : m_index(std::make_unique<AxialPolygons>()) {}
AxialPolygonsSlot& AxialPolygonsSlot::operator=(const AxialPolygonsSlot& other)
{
   // Assigning drops the index held here for an empty one, so without this test a slot assigned to
   // itself would lose its contents.
   if (this != &other) {
      m_index = std::make_unique<AxialPolygons>();
   }
   return *this;
}
AxialPolygonsSlot::~AxialPolygonsSlot() = default;

namespace {

void post(Communicator* comm, int message, int value)
{
   if (comm) {
      comm->postMessage(message, value);
   }
}

bool finiteLine(const Line& line)
{
   return std::isfinite(line.min.x) && std::isfinite(line.min.y) && std::isfinite(line.max.x) &&
          std::isfinite(line.max.y);
}

// The walls of the shown layers: lines as they are, polylines edge by edge
// (a closed one with its closing edge). False when a coordinate is not a
// number, which no wall index can hold.
bool collectWalls(DrawingFileSets& drawing, prefvec<Line>& lines, Rect2f& region, bool& regionSet)
{
   for (size_t s = 0; s < drawing.size(); s++) {
      SpacePixelGroup<ShapeMap>& set = drawing.at(s);
      for (size_t d = 0; d < set.size(); d++) {
         ShapeMap& layer = set.at(d);
         if (!layer.show) {
            continue;
         }
         // The first shown layer gives its region as it is; joining it to a region not yet set
         // would draw in a meaningless rectangle.
         region = regionSet ? unionRect(region, layer.region) : layer.region;
         regionSet = true;
         for (int i = 0; i < layer.getShapeCount(); i++) {
            const VemoShape& shape = layer.shapeAt(i);
            if (shape.isLine()) {
               lines.push_back(shape.region);
            } else if ((shape.type & SHAPE_POLY) != 0 && shape.vertexCount() >= 2) {
               // An open polyline of four vertices gives three walls, a closed one four.
               for (int k = 0; k + 1 < shape.vertexCount(); k++) {
                  lines.push_back(Line(shape.vertex(k), shape.vertex(k + 1)));
               }
               if (shape.isClosed()) {
                  lines.push_back(Line(shape.vertex(shape.vertexCount() - 1), shape.vertex(0)));
               }
            } else {
               continue;
            }
         }
      }
   }
   for (size_t i = 0; i < lines.size(); i++) {
      if (!finiteLine(lines[i])) {
         return false;
      }
   }
   return true;
}

// Deletes every later line that repeats an earlier one within the
// tolerance (both ends, lower-x end with lower-x end), merging its vertex
// list into the earlier line's. Lines are compared only with those whose
// lower-x ends lie within the tolerance in x, found in x order, which
// leaves the same lines as comparing every pair.
void removeDuplicateLines(prefvec<Line>& lines, prefvec<pvector<int>>& lineVertices, double tolerance)
{
   const size_t n = lines.size();
   std::vector<size_t> byX(n);
   std::iota(byX.begin(), byX.end(), size_t(0));
   std::stable_sort(byX.begin(), byX.end(),
                    [&](size_t a, size_t b) { return lines[a].min.x < lines[b].min.x; });
   // The inverse of byX: it tells where line k stands in x order, so that its neighbours are found
   // by stepping outwards from there.
   std::vector<size_t> rank(n);
   for (size_t r = 0; r < n; r++) {
      rank[byX[r]] = r;
   }
   std::vector<char> deleted(n, 0);
   auto same = [&](const Line& a, const Line& b) {
      const Point2f al = a.leftEnd(), bl = b.leftEnd(), ar = a.rightEnd(), br = b.rightEnd();
      return std::fabs(al.x - bl.x) <= tolerance && std::fabs(al.y - bl.y) <= tolerance &&
             std::fabs(ar.x - br.x) <= tolerance && std::fabs(ar.y - br.y) <= tolerance;
   };
   std::vector<size_t> equal;
   for (size_t k = 0; k < n; k++) {
      if (deleted[k]) {
         continue;
      }
      const double x = lines[k].min.x;
      equal.clear();
      // The test comes before the decrement, so a line at rank 0 ends the loop at once instead of
      // wrapping round. Both directions are searched, as a later line may lie on either side in x.
      for (size_t r = rank[k]; r-- > 0 && lines[byX[r]].min.x >= x - tolerance;) {
         equal.push_back(byX[r]);
      }
      for (size_t r = rank[k] + 1; r < n && lines[byX[r]].min.x <= x + tolerance; r++) {
         equal.push_back(byX[r]);
      }
      for (size_t j : equal) {
         // Only a line still kept removes others. With lower-x ends at 0, 0.8 and 1.6 tolerances
         // and all else equal, the first removes the second, but the third stays: it is too far
         // from the first, and the second no longer counts.
         if (j > k && !deleted[j] && same(lines[k], lines[j])) {
            deleted[j] = 1;
            const pvector<int>& from = lineVertices[j];
            for (size_t v = 0; v < from.size(); v++) {
               lineVertices[k].insert_sorted(from[v], 0);
            }
         }
      }
   }
   // Both lists lose the same positions, so line i still belongs to vertex list i.
   pvector<int> gone;
   for (size_t k = 0; k < n; k++) {
      if (deleted[k]) {
         gone.push_back(static_cast<int>(k));
      }
   }
   if (gone.size() > 0) {
      lines.remove_indices(gone);
      lineVertices.remove_indices(gone);
   }
}

} // namespace

bool ShapeGraphs::makeAllLineMap(Communicator* comm, DrawingFileSets& drawing, const Point2f& seed)
{
   post(comm, Communicator::NUM_STEPS, 3);
   post(comm, Communicator::CURRENT_STEP, 1);

   prefvec<Line> walls;
   Rect2f region;
   bool regionSet = false;
   // The sizes are tested as "not above 0" so that a NaN fails too. A drawing with only one
   // vertical or horizontal line has no area and ends here.
   if (!collectWalls(drawing, walls, region, regionSet) || walls.size() == 0 || !regionSet ||
       !(region.width() > 0.0) || !(region.height() > 0.0) || !std::isfinite(seed.x) ||
       !std::isfinite(seed.y)) {
      return false;
   }
   const double w = region.width();
   const double h = region.height();
   // Adds 30% of the old size on each side: a region 100 wide from 0 to 100 becomes 160 wide, from
   // -30 to 130.
   region.min.x -= 0.3 * w;
   region.max.x += 0.3 * w;
   region.min.y -= 0.3 * h;
   region.max.y += 0.3 * h;

   // Everything is built aside and installed only once complete, so a
   // failure or a cancellation leaves the old map and tables in place.
   AxialPolygonsSlot index;
   AxialPolygons& polys = *index;
   polys.init(walls, region);
   const AxialVertexKey seedKey = polys.getSeedVertex(seed);
   if (seedKey.isNone()) {
      return false;
   }
   const AxialVertex seedVertex = polys.makeVertex(seedKey, seed);
   if (!seedVertex.initialised) {
      return false;
   }

   post(comm, Communicator::CURRENT_STEP, 2);
   post(comm, Communicator::NUM_RECORDS, polys.vertexCount());
   prefvec<Line> lines;
   prefvec<pvector<int>> lineVertices;
   prefvec<PolyConnector> connectors;
   pqvector<RadialLine> radials;
   pqvector<AxialVertex> open;
   open.insert_sorted(seedVertex, 0);
   long long lastPoll = progressTimerValue();
   auto poll = progressPoll(comm, lastPoll);
   while (open.size() > 0) {
      polys.makeAxialLines(open, lines, lineVertices, connectors, radials);
      poll(polys.handledVertices.size());
   }

   post(comm, Communicator::CURRENT_STEP, 3);
   post(comm, Communicator::CURRENT_RECORD, 0);
   // The tolerance grows with the drawing: for an enlarged region 160 across it is 1.6e-10.
   removeDuplicateLines(lines, lineVertices, 1e-12 * std::max(region.width(), region.height()));

   // Lies 1% inside the enlarged region: for one from -30 to 130 it runs from -28.4 to 128.4,
   // still well outside the drawing.
   const Rect2f inner(Point2f(region.min.x + 0.01 * region.width(), region.min.y + 0.01 * region.height()),
                      Point2f(region.max.x - 0.01 * region.width(), region.max.y - 0.01 * region.height()));
   ShapeGraph map("All-Line Map", MAP_ALLLINE);
   map.initGrid(static_cast<int>(lines.size()), polys.region);
   for (size_t i = 0; i < lines.size(); i++) {
      Line line = lines[i];
      // A line that cannot be cropped goes in whole instead of being left out, so that shape i
      // still matches vertex list i.
      if (!line.crop(inner)) {
         line = lines[i];
      }
      map.addLineShape(line, false, false);
   }
   map.makeConnections(lineVertices);
   map.vertexCount = polys.vertexCount();

   // Installing: the new map goes in first, the old one goes after.
   push_back(map);
   const int64_t previous = allLineMapIndex;
   if (previous != -1) {
      removeMap(previous);
   }
   // The new map is last whether or not an old one was removed. With three maps and the old one at
   // 1, the new map goes in at 3 and moves to 2 after the removal, which is again size() - 1.
   setDisplayedMap(static_cast<int64_t>(size()) - 1);
   allLineMapIndex = static_cast<int32_t>(size()) - 1;
   // The former index passes to the local slot and is freed on return.
   polygons.swap(index);
   polyConnectors = connectors;
   radialLines = radials;
   return true;
}
