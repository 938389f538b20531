/*
 * Holds what the 3-D view shows: drawing lines and floor cells scaled to a unit square, and
 * figures moved by agents or by imported traces. A rebuild collects the lines, fixes the region
 * that toUnit and toWorld scale by, and then builds the floor from the displayed point map.
 * Figures refer to their agent or trace by index, so those lists are cleared together with the
 * figures or left in step with them. The functions that use the floor first check whether the
 * displayed map has changed, and a change discards the figures and agents.
 */
#include "views/view3dscene.h"

#include <algorithm>
#include <cmath>

#include "document/metagraph.h"
#include "foundation/pixelref.h"
#include "foundation/randomstreams.h"
#include "maps/shapemap.h"
#include "vga/pointmap.h"

namespace {

// Appends the line's two ends in unit-square coordinates.
void appendLine(std::vector<float>& vertices, const View3DScene& scene, const Line& line)
{
   // Gives six floats a line, three for each end with z at 0, which is the layout that the vertex
   // pointer and lineVertexCount rely on.
   for (const Point2f& p : {line.start(), line.end()}) {
      const Point2f u = scene.toUnit(p);
      vertices.push_back(drawableCoordinate(u.x));
      vertices.push_back(drawableCoordinate(u.y));
      vertices.push_back(0.0f);
   }
}

// Every line a layer shows: lines as they are, polylines edge by edge,
// polygons with their closing edge; points give none.
void collectLayerLines(const ShapeMap& layer, std::vector<Line>& lines)
{
   for (size_t i = 0; i < layer.shapes.size(); i++) {
      const VemoShape& shape = layer.shapes.value(i);
      if (shape.isLine()) {
         lines.push_back(shape.region);
      } else if ((shape.type & SHAPE_POLY) != 0 && shape.vertexCount() > 1) {
         // An open polyline of four vertices gives three lines, a closed one four.
         for (int v = 0; v + 1 < shape.vertexCount(); v++) {
            lines.push_back(Line(shape.vertex(v), shape.vertex(v + 1)));
         }
         if (shape.isClosed()) {
            lines.push_back(Line(shape.vertex(shape.vertexCount() - 1), shape.vertex(0)));
         }
      }
   }
}

bool hasExtent(const Rect2f& r)
{
   // Both corners at zero count as no extent; a region with just one corner at the origin is a
   // real one.
   return !(r.min.atZero() && r.max.atZero());
}

} // namespace

uint32_t nextFadeDraw() { return nextRandom(0); }

bool floorPointOnRay(const double near[3], const double far[3], Point2f& floorPoint)
{
   for (int c = 0; c < 3; c++) {
      // A value that is not finite would otherwise pass into the floor point and on into the
      // search for a cell.
      if (!std::isfinite(near[c]) || !std::isfinite(far[c])) {
         return false;
      }
   }
   // The ray must start above the floor and end below it. This also keeps the divisor below from
   // being zero.
   if (!(near[2] > 0.0 && 0.0 > far[2])) {
      return false;
   }
   // t comes out negative, which is why it is subtracted below: with near z 0.9 and far z -2.1 it
   // is 0.9 / -3.0 = -0.3, so the floor lies three tenths of the way along the ray.
   const double t = near[2] / (far[2] - near[2]);
   floorPoint = Point2f(near[0] - (far[0] - near[0]) * t, near[1] - (far[1] - near[1]) * t);
   return true;
}

// A region from x 100 to 300 maps 150 to 0.25, and points outside it fall outside 0 to 1. A side
// of no length gives 0 instead of a division by zero.
Point2f View3DScene::toUnit(const Point2f& world) const
{
   const double w = std::fabs(region.max.x - region.min.x);
   const double h = region.max.y - region.min.y;
   return Point2f(w == 0.0 ? 0.0 : (world.x - region.min.x) / w,
                  h == 0.0 ? 0.0 : (world.y - region.min.y) / h);
}

// Undoes toUnit as long as the region has extent in both directions.
Point2f View3DScene::toWorld(const Point2f& unit) const
{
   return Point2f(region.min.x + unit.x * std::fabs(region.max.x - region.min.x),
                  region.min.y + unit.y * (region.max.y - region.min.y));
}

bool View3DScene::buildLineData(MetaGraph& doc, const void* reader)
{
   const bool drawing = (doc.getState() & MetaGraph::LINEDATA) != 0;
   // The lock is tried before anything is cleared, so a failure leaves the old scene whole for the
   // caller to go on drawing.
   if (drawing && !doc.tryLock(reader)) {
      return false;
   }
   lineVertices.clear();
   lineVertexCount = 0;
   region = Rect2f();
   m_regionSet = false;

   std::vector<Line> lines;
   bool regionSet = false;
   if (drawing) {
      DrawingFileSets& sets = doc.getDrawing();
      for (size_t s = 0; s < sets.size(); s++) {
         for (size_t l = 0; l < sets.at(s).size(); l++) {
            const ShapeMap& layer = sets.at(s).at(l);
            if (!layer.show) {
               continue;
            }
            // Whether the running region is set is kept apart from its
            // corners: a plan drawn from the origin has a corner at (0, 0)
            // and must still be merged with the next layer. A layer without
            // any extent adds nothing.
            if (!hasExtent(layer.region)) {
               // nothing to merge
            } else if (!regionSet) {
               region = layer.region;
               regionSet = true;
            } else {
               region = unionRect(region, layer.region);
            }
            collectLayerLines(layer, lines);
         }
      }
   }
   lineVertexCount = 2 * static_cast<int>(lines.size());
   if (!lines.empty()) {
      const double w = std::fabs(region.max.x - region.min.x);
      const double h = region.max.y - region.min.y;
      // The shorter side is widened evenly to make the region square, which keeps the drawing's
      // proportions: 200 by 100 gains 50 below and 50 above. It must happen before the lines are
      // appended, because toUnit scales by this region.
      if (w > h) {
         region.min.y -= (w - h) / 2.0;
         region.max.y += (w - h) / 2.0;
      } else {
         region.min.x -= (h - w) / 2.0;
         region.max.x += (h - w) / 2.0;
      }
      lineVertices.reserve(static_cast<size_t>(lineVertexCount) * 3);
      for (const Line& line : lines) {
         appendLine(lineVertices, *this, line);
      }
   }
   // Set before buildFloorData, which builds the figure templates just for a drawing that has a
   // region.
   m_regionSet = regionSet;
   if (drawing) {
      doc.unlock(reader);
   }
   buildFloorData(doc);
   return true;
}

PointMap* View3DScene::processedDisplayedMap(MetaGraph& doc)
{
   return doc.isDisplayedPointMapProcessed() ? &doc.getPointMaps().getDisplayedPointMap() : nullptr;
}

void View3DScene::buildFloorData(MetaGraph& doc)
{
   // The agents were made with a pointer to the earlier map, so they go before another map is
   // taken up. Imported traces stay in their list, but their figures go too.
   clearFiguresAndAgents();
   running = false;
   floorCells.clear();
   m_floorMap = nullptr;

   PointMap* map = processedDisplayedMap(doc);
   const double width = std::fabs(region.max.x - region.min.x);
   if (map == nullptr) {
      templates[0].unbuild();
      templates[1].unbuild();
      return;
   }
   // The grid's measures are kept beside the pointer, so that followDisplayedMap also notices a
   // map that changed while staying at the same address.
   m_floorMap = map;
   m_floorRows = map->rows;
   m_floorCols = map->cols;
   m_floorSpacing = map->getSpacing();
   m_floorPoints = map->getPointCount();

   if (m_regionSet && width > 0.0) {
      // The cell size in unit coordinates: a spacing of 2 in a region 200 wide gives 0.01.
      const float s = static_cast<float>(map->getSpacing() / width);
      templates[0].build(true, s);
      templates[1].build(false, s);
      // Corners of a cell about its centre. For s of 0.01 they lie 0.005 to each side and 0.0005
      // below the floor plane, so that the drawing lines at z 0 stay visible from above.
      const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (int c = 0; c < 4; c++) {
         floorQuad[c][0] = corners[c][0] * s / 2.0f;
         floorQuad[c][1] = corners[c][1] * s / 2.0f;
         floorQuad[c][2] = -s / 20.0f;
      }
   } else {
      templates[0].unbuild();
      templates[1].unbuild();
   }

   const AttributeTable& table = map->getAttributeTable();
   floorCells.reserve(static_cast<size_t>(table.getRowCount()));
   for (int row = 0; row < table.getRowCount(); row++) {
      FloorCell cell;
      cell.key = table.getRowKey(row);
      const PixelRef p(cell.key);
      const Point2f u = toUnit(map->depixelate(p));
      cell.data.x = u.x;
      cell.data.y = u.y;
      floorCells.push_back(cell);
   }
   // findFloorCell searches by halves and needs the cells in key order.
   std::sort(floorCells.begin(), floorCells.end(),
             [](const FloorCell& a, const FloorCell& b) { return a.key < b.key; });
}

bool View3DScene::followDisplayedMap(MetaGraph& doc)
{
   const PointMap* map = processedDisplayedMap(doc);
   // No map now and none before also counts as unchanged, so an empty floor is not rebuilt at each
   // paint.
   if (map == m_floorMap &&
       (map == nullptr || (map->rows == m_floorRows && map->cols == m_floorCols &&
                           map->getSpacing() == m_floorSpacing &&
                           map->getPointCount() == m_floorPoints))) {
      return false;
   }
   buildFloorData(doc);
   return true;
}

void View3DScene::clearFiguresAndAgents()
{
   figures.clear();
   agents.clear();
}

// Null when no cell has the key. The pointer holds until floorCells is next rebuilt.
FloorCell* View3DScene::findFloorCell(int key)
{
   auto found = std::lower_bound(floorCells.begin(), floorCells.end(), key,
                                 [](const FloorCell& c, int k) { return c.key < k; });
   return found != floorCells.end() && found->key == key ? &*found : nullptr;
}

void View3DScene::lightCell(const PixelRef& cell)
{
   // Packs the cell into the form of the row keys, x in the upper 16 bits and y in the lower: x 3
   // and y 5 give 196613. The 16-bit masks keep a negative coordinate from spilling into the other
   // half.
   FloorCell* lit = findFloorCell(
       static_cast<int>((static_cast<uint32_t>(static_cast<uint16_t>(cell.x)) << 16) + (cell.y & 0xFFFF)));
   // Each visit raises the fade by one up to MAX_FADE, so a much used cell stands out from one
   // passed once.
   if (lit != nullptr && lit->data.fade < MAX_FADE) {
      lit->data.fade++;
   }
}

bool View3DScene::addAgentAt(MetaGraph& doc, const Point2f& floorPoint)
{
   followDisplayedMap(doc);
   if (!templates[0].built) {
      return false;
   }
   // Read after followDisplayedMap, since a rebuild there stops the figures and that stop must
   // hold.
   const bool wasRunning = running;
   running = false;
   bool added = false;
   PointMap* map = processedDisplayedMap(doc);
   if (map != nullptr && map == m_floorMap) {
      const PixelRef cell = map->pointToCell(toWorld(floorPoint), true, 1);
      // The cell is checked against the grid before its point is fetched; a click beside the map
      // or on an unfilled cell adds nothing.
      if (map->includes(cell) && map->getPoint(cell).filled()) {
         agents.push_back(Agent(&agentProgram, map, 0));
         Agent& agent = agents.tail();
         agent.start(cell, -1);
         QMannequin figure(toUnit(agent.location));
         // The link is an index, so it holds when the list of agents grows.
         figure.agentIndex = static_cast<int>(agents.size()) - 1;
         figures.push_back(figure);
         // One step is taken at once, so the new figure moves on from its starting cell without
         // waiting for the timer.
         agent.step();
         figures.tail().advance(toUnit(agent.location));
         running = true;
         added = true;
      }
   }
   running = running || wasRunning;
   return added;
}

bool View3DScene::figureStep(MetaGraph& doc, bool jobRunning)
{
   if (jobRunning || !doc.isDisplayedPointMapProcessed()) {
      return false;
   }
   followDisplayedMap(doc);
   PointMap& map = doc.getPointMaps().getDisplayedPointMap();
   running = false;
   for (size_t i = 0; i < figures.size(); i++) {
      QMannequin& figure = figures[i];
      // The counter runs on every call, but a figure moves just when it wraps to 0. Its stride
      // flips and its time grows by 1 at that same moment, so trace times count figure steps, not
      // timer ticks.
      if (++figure.tick == QMannequin::TICKS_PER_STEP) {
         figure.tick = 0;
         figure.stride = !figure.stride;
         figure.time += 1.0;
      }
      if (figure.tick != 0) {
         continue;
      }
      if (figure.traceDriven) {
         if (figure.traceIndex < 0 || static_cast<size_t>(figure.traceIndex) >= traces.size()) {
            continue;
         }
         const Trace& trace = traces[static_cast<size_t>(figure.traceIndex)];
         // With events at t 2, 4 and 6, the figure is hidden at time 1, stands at the first event
         // at time 2, and at time 3 already takes the position recorded for 4.
         if (trace.startTime <= figure.time && figure.time <= trace.endTime) {
            figure.shown = true;
            if (const Event2f* event = trace.eventAtOrAfter(figure.time)) {
               const Point2f world(event->x, event->y);
               figure.advance(toUnit(world));
               lightCell(map.pointToCell(world, true, 1));
            }
         } else {
            figure.shown = false;
         }
      } else {
         if (figure.agentIndex < 0 || static_cast<size_t>(figure.agentIndex) >= agents.size()) {
            continue;
         }
         Agent& agent = agents[static_cast<size_t>(figure.agentIndex)];
         // The agent moves first, so that the figure and the lit cell both show its new place.
         agent.step();
         figure.advance(toUnit(agent.location));
         lightCell(agent.node);
      }
   }
   // Set again because the flag was cleared above, and possibly by a rebuild as well.
   running = true;
   return true;
}

void View3DScene::stop()
{
   running = false;
   for (size_t i = 0; i < figures.size(); i++) {
      QMannequin& figure = figures[i];
      // Trace figures are hidden and sent back to their start, ready to play again from time 0.
      // Agent figures stay where they stand.
      if (figure.traceDriven) {
         figure.shown = false;
         figure.time = 0.0;
         figure.currentPosition = figure.startPosition;
      }
   }
   for (FloorCell& cell : floorCells) {
      cell.data.fade = -1;
   }
}

TraceReading View3DScene::importTraces(std::istream& stream)
{
   running = false;
   clearFiguresAndAgents();
   traces.clear();
   return readTraces(stream, traces, [this](int index) {
      // readTraces appends to this same list before it calls back, so the index is valid here.
      const Trace& trace = traces[static_cast<size_t>(index)];
      // Without events there is no place for a figure. The trace stays in the list, so the indexes
      // of later ones still match.
      if (trace.events.size() == 0) {
         return;
      }
      const Event2f& first = trace.events.head();
      // The start is scaled by the region of the moment, so the line data must be built before
      // traces are imported.
      QMannequin figure(toUnit(Point2f(first.x, first.y)));
      figure.traceDriven = true;
      figure.shown = false;
      figure.traceIndex = index;
      figures.push_back(figure);
   });
}

bool View3DScene::loadAgentProgram(const pstring& path)
{
   running = false;
   // The agents hold a pointer to agentProgram, so they are removed before it is loaded anew; they
   // are gone even when the loading fails.
   clearFiguresAndAgents();
   return agentProgram.open(path);
}
