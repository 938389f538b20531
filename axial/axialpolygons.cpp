/*
 * Builds a graph of wall corners from plan lines, then traces lines of sight between corners that
 * can see each other. init cuts the walls into segments, merges their ends into vertices, labels
 * joined groups and fills the grid, and it has to run before the rest. From then on one index
 * names the same vertex in vertexPossibles, vertexPolygons and the cell lists of pixelVertices.
 * getSeedVertex finds a first visible corner, makeVertex classifies a corner as seen from a
 * viewpoint, and makeAxialLines works off one open corner per call, opening further ones as it
 * meets them.
 */
#include "axial/axialpolygons.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "axial/tidylines.h"

void AxialPolygons::clear()
{
   pixelVertices.clear();
   pixelVertices.shrink_to_fit();
   vertexPossibles.clear_and_free();
   vertexPolygons.clear_and_free();
   handledVertices.clear_and_free();
}

namespace {

// Segment ends: 0 the start (where the back links are), 1 the end.
struct SegmentEnds
{
   int vertex[2] = {-1, -1};
   Point2f point[2];
};

} // namespace

void AxialPolygons::init(prefvec<Line>& lines, const Rect2f& bounds)
{
   clear();
   region = bounds;

   TidyLines tidier;
   tidier.quickTidy(lines, region);

   ShapeGraph walls("<axial map>", MAP_AXIAL);
   walls.initGrid(static_cast<int>(lines.size()), region);
   for (size_t i = 0; i < lines.size(); i++) {
      walls.addLineShape(lines[i], false, false);
   }
   walls.makeConnections();
   // The caller's vector is emptied and refilled: afterwards it holds the cut segments instead of
   // the walls passed in, and links[s] describes lines[s].
   lines.clear_and_free();
   prefvec<Connector> links;
   walls.makeSegments(lines, links, 1.0);

   // Each segment end takes the point of the first end met among those
   // linked to it, so ends computed slightly apart on two crossing lines
   // still meet in one vertex. Points are numbered once all are known, in
   // their sorted order.
   const size_t n = lines.size();
   std::vector<SegmentEnds> ends(n);
   std::vector<Point2f> points;
   for (size_t s = 0; s < n; s++) {
      for (int e = 0; e < 2; e++) {
         if (ends[s].vertex[e] != -1) {
            continue;
         }
         const Point2f p = e == 0 ? lines[s].start() : lines[s].end();
         // Here 1 only marks the end as settled. Vertex numbers come later, from a point's place
         // in sorted order.
         ends[s].vertex[e] = 1;
         ends[s].point[e] = p;
         points.push_back(p);
         const SegmentLinks& list = e == 0 ? links[s].backLinks : links[s].forwardLinks;
         for (size_t k = 0; k < list.size(); k++) {
            const SegmentRef& to = list[k].key;
            if (to.ref < 0 || static_cast<size_t>(to.ref) >= n) {
               throw MetaGraphError("The walls of the plan could not be joined into corners");
            }
            // A link with dir 1 meets the other segment at its start, any other value at its end.
            // So a link to segment 5 with dir 1 gives p to ends[5].point[0].
            const int toEnd = to.dir == 1 ? 0 : 1;
            SegmentEnds& target = ends[static_cast<size_t>(to.ref)];
            if (target.vertex[toEnd] == -1) {
               target.vertex[toEnd] = 1;
               target.point[toEnd] = p;
            }
         }
      }
   }
   std::sort(points.begin(), points.end());
   // Only exactly equal points merge here; ends that are merely close must already have been given
   // one shared point above.
   points.erase(std::unique(points.begin(), points.end()), points.end());
   for (const Point2f& p : points) {
      vertexPossibles.insert_sorted(p, pqvector<Point2f>(), 0);
   }
   for (size_t s = 0; s < n; s++) {
      const Point2f& p = ends[s].point[0];
      const Point2f& q = ends[s].point[1];
      // A wall of no length has no direction to turn a corner by.
      if (p == q) {
         continue;
      }
      const int64_t i = vertexPossibles.find_index(p);
      const int64_t j = vertexPossibles.find_index(q);
      if (i == -1 || j == -1) {
         throw MetaGraphError("The walls of the plan could not be joined into corners");
      }
      // Each wall is entered at both of its ends, so the far lists are symmetric and the group
      // search below can walk a wall either way.
      vertexPossibles.value(static_cast<size_t>(i)).insert_sorted(q, 0);
      vertexPossibles.value(static_cast<size_t>(j)).insert_sorted(p, 0);
   }

   // Connected wall groups, spread through the far ends.
   const int count = vertexCount();
   for (int v = 0; v < count; v++) {
      vertexPolygons.push_back(-1);
   }
   int polygon = 0;
   std::vector<int> stack;
   for (int v = 0; v < count; v++) {
      if (vertexPolygons[static_cast<size_t>(v)] != -1) {
         continue;
      }
      // Vertices are labelled as they go onto the stack, not when they come off, so none is
      // stacked twice. Two separate squares end up with label 0 on four corners and 1 on the other
      // four.
      vertexPolygons[static_cast<size_t>(v)] = polygon;
      stack.push_back(v);
      while (!stack.empty()) {
         const int u = stack.back();
         stack.pop_back();
         const pqvector<Point2f>& far = vertexPossibles.value(static_cast<size_t>(u));
         for (size_t k = 0; k < far.size(); k++) {
            const int64_t w = vertexPossibles.find_index(far[k]);
            if (w == -1) {
               throw MetaGraphError("The walls of the plan could not be joined into corners");
            }
            if (vertexPolygons[static_cast<size_t>(w)] == -1) {
               vertexPolygons[static_cast<size_t>(w)] = polygon;
               stack.push_back(static_cast<int>(w));
            }
         }
      }
      polygon++;
   }

   initGrid(static_cast<int>(n), region.min, region.max, 2.0);
   // Set again after initGrid, so that continueBeyond stretches lines to the bounds passed in.
   region = bounds;
   pixelVertices.assign(static_cast<size_t>(cols) * static_cast<size_t>(rows), pvector<int>());
   for (int v = 0; v < count; v++) {
      const PixelRef cell = pointToCell(vertexPoint(v), true, 1);
      // Cells are stored column by column: with 10 rows, cell (2, 3) is entry 23. getSeedVertex
      // relies on the same formula.
      pixelVertices[static_cast<size_t>(cell.x) * static_cast<size_t>(rows) + static_cast<size_t>(cell.y)]
          .push_back(v);
   }
   for (int v = 0; v < count; v++) {
      const pqvector<Point2f>& far = vertexPossibles.value(static_cast<size_t>(v));
      for (size_t k = 0; k < far.size(); k++) {
         addLine(Line(vertexPoint(v), far[k]));
      }
   }
   sortCellLines();
}

// Spirals outward from the seed's cell and stops at the first cell holding a corner in plain
// sight. The key comes back blank if there is no grid or the search ends without a find.
AxialVertexKey AxialPolygons::getSeedVertex(const Point2f& seed)
{
   if (rows <= 0 || cols <= 0) {
      return AxialVertexKey();
   }
   const PixelRef start = pointToCell(seed, true, 1);
   int x = start.x;
   int y = start.y;
   bool edges[4] = {false, false, false, false};
   auto visit = [&]() {
      const pvector<int>& list =
          pixelVertices[static_cast<size_t>(x) * static_cast<size_t>(rows) + static_cast<size_t>(y)];
      int found = -1;
      for (size_t k = 0; k < list.size(); k++) {
         if (!intersects(Line(seed, vertexPoint(list[k])), 0.0)) {
            // Does not stop at the first hit, so of several visible corners in a cell the one with
            // the highest index wins.
            found = list[k];
         }
      }
      return found;
   };
   int found = visit();
   if (found != -1) {
      return AxialVertexKey(found, -1, -1);
   }
   // Runs of 1 +x, 1 +y, 2 -x, 2 -y, 3 +x, ... cell by cell, clamped at the
   // grid's edges, until every edge has been reached.
   const int dx[4] = {1, 0, -1, 0};
   const int dy[4] = {0, 1, 0, -1};
   // The loop has no bound of its own but does end: runs keep growing, and one longer than the
   // grid must step past an edge and set its flag.
   for (int run = 1;; run++) {
      for (int half = 0; half < 2; half++) {
         // Odd runs give directions 0 and 1, even runs 2 and 3: for run 2, (1 % 2) * 2 + half is
         // 2, then 3.
         const int dir = ((run - 1) % 2) * 2 + half;
         for (int step = 0; step < run; step++) {
            x += dx[dir];
            y += dy[dir];
            if (x < 0) {
               x = 0;
               edges[3] = true;
            } else if (x >= cols) {
               x = cols - 1;
               edges[1] = true;
            }
            if (y < 0) {
               y = 0;
               edges[0] = true;
            } else if (y >= rows) {
               y = rows - 1;
               edges[2] = true;
            }
            found = visit();
            if (found != -1) {
               return AxialVertexKey(found, -1, -1);
            }
            if (edges[0] && edges[1] && edges[2] && edges[3]) {
               return AxialVertexKey();
            }
         }
      }
   }
}

// Sorts the walls at the corner by angle as seen from viewPoint and judges the corner by the two
// outermost. The result stays uninitialised for a key out of range, for fewer than two walls, or
// for a near-degenerate angle, so callers must check that flag.
AxialVertex AxialPolygons::makeVertex(const AxialVertexKey& key, const Point2f& viewPoint)
{
   AxialVertex v;
   v.key = key;
   v.viewPoint = viewPoint;
   if (key.vertex < 0 || key.vertex >= vertexCount()) {
      return v;
   }
   const Point2f p = vertexPoint(key.vertex);
   v.point = p;
   const pqvector<Point2f>& far = vertexPossibles.value(static_cast<size_t>(key.vertex));
   if (far.size() < 2) {
      return v;
   }
   std::vector<std::pair<double, size_t>> order;
   for (size_t k = 0; k < far.size(); k++) {
      order.emplace_back(vertexAngle(viewPoint, p, far[k]), k);
   }
   // Ties keep list order, so of far ends at one angle the first stays.
   std::stable_sort(order.begin(), order.end(),
                    [](const auto& x, const auto& y) { return x.first < y.first; });
   order.erase(std::unique(order.begin(), order.end(),
                           [](const auto& x, const auto& y) { return x.first == y.first; }),
               order.end());
   const Point2f n1 = far[order.front().second];
   const Point2f n2 = far[order.back().second];
   // This is a position in the corner's far list, not a vertex number, capped to fit 16 bits.
   v.key.neighbourA = static_cast<int16_t>(std::min<size_t>(order.back().second, INT16_MAX));
   // a runs into the corner and b out of it, so the sign of their cross product tells which way
   // the path n1, p, n2 turns.
   v.a = p - n1;
   v.b = n2 - p;
   Point2f ua = v.a;
   Point2f ub = v.b;
   ua.normalise();
   ub.normalise();
   const Point2f d = p - viewPoint;
   const double l = cross(d, ua);
   const double m = cross(d, ub);
   const double o = cross(ua, ub);
   // Rejects a view along either wall and walls within about 2.6 degrees of straight or folded
   // back. If all far ends shared one angle, n1 equals n2 and o is 0, so that case drops out here
   // too. The negated comparisons also catch NaN.
   if (!(std::fabs(l) >= 1e-9) || !(std::fabs(m) >= 1e-9) || !(std::fabs(o) >= 1e-9) ||
       !(std::fabs(dot(ua, ub)) <= 0.999)) {
      return v;
   }
   v.initialised = true;
   // Differing signs mean both walls lie on one side of the sight line, which can then pass the
   // corner. From (0, 0), a corner at (2, 0) with walls to (1, 1) and (3, 1) gives l below 0 and m
   // above 0.
   if ((l < 0.0) != (m < 0.0)) {
      v.axial = true;
   } else if (l >= 0.0 && o >= 0.0) {
      v.convex = true;
      v.axial = true;
   }
   return v;
}

Point2f AxialPolygons::continueBeyond(const Point2f& from, const Point2f& awayFrom)
{
   // Mirrors awayFrom through from to get the direction: from (4, 2) and awayFrom (1, 1) aim at
   // (7, 3).
   Line beyond(from, 2.0 * from - awayFrom);
   beyond.extendToRect(1, region);
   splitLine(beyond, 1);
   return beyond.end();
}

namespace {

void recordRadial(pqvector<RadialLine>& radials, prefvec<PolyConnector>& connectors, const AxialVertex& at,
                  const Point2f& viewPoint, bool side, const Line& line, const Line* continued)
{
   RadialLine radial;
   radial.key.vertex = at.key.vertex;
   radial.key.neighbourA = at.key.neighbourA;
   radial.key.neighbourB = at.key.neighbourB;
   radial.key.angle = static_cast<float>(vertexAngle(viewPoint, at.point, at.point + at.b));
   radial.key.side = side ? 1 : 0;
   radial.viewPoint = viewPoint;
   radial.vertexPoint = at.point;
   // b keeps its full length, so this is the far end of the corner's second wall.
   radial.directionPoint = at.point + at.b;
   radials.insert_sorted(radial, 0);
   connectors.push_back(PolyConnector{line, radial.key});
   // A sight that runs on past the corner gets a second radial, equal but for the flipped side.
   // Connectors stay in order of creation while radials are sorted, so the two are matched by key,
   // not by position.
   if (continued) {
      radial.key.side = side ? 0 : 1;
      radials.insert_sorted(radial, 0);
      connectors.push_back(PolyConnector{*continued, radial.key});
   }
}

} // namespace

// Handles the last open corner, so openVertices must not be empty. Corners it can see are opened
// in turn, and a line is added where both ends allow one.
void AxialPolygons::makeAxialLines(pqvector<AxialVertex>& openVertices, prefvec<Line>& lines,
                                   prefvec<pvector<int>>& lineVertices, prefvec<PolyConnector>& connectors,
                                   pqvector<RadialLine>& radials)
{
   const AxialVertex v = openVertices.tail();
   openVertices.pop_back();
   handledVertices.insert_sorted(v, 0);
   const int count = vertexCount();
   for (int i = 0; i < count; i++) {
      if (i == v.key.vertex) {
         continue;
      }
      const Point2f pi = vertexPoint(i);
      const Point2f d = pi - v.point;
      bool through = false;
      if (v.convex) {
         // A convex corner looks only into the wedge between its walls. With a = (1, 0) and b =
         // (0, 1), d = (-1, 1) passes and d = (1, 1) does not.
         if (!(cross(v.a, d) > 0.0 && cross(v.b, d) > 0.0)) {
            continue;
         }
         through = true;
      } else {
         const double s1 = -cross(v.a, d);
         const double s2 = -cross(v.b, d);
         if (s1 * s2 < 0.0) {
            // Opposite signs put both walls on one side, so the sight can continue past v.
            // Otherwise i may still be opened and recorded in radials, but no line is drawn for
            // it.
            through = true;
         } else if (!(s1 < 1e-9 && s2 < 1e-9)) {
            continue;
         }
      }
      const Line sight(pi, v.point);
      if (intersects(sight, 0.0)) {
         continue;
      }
      const AxialVertex w = makeVertex(AxialVertexKey(i, -1, -1), v.point);
      if (!w.initialised || handledVertices.find_index(w) != -1) {
         continue;
      }
      openVertices.insert_sorted(w, 0);

      // True when the corners belong to different wall groups; radials and connectors are recorded
      // only for such pairs.
      const bool linked = vertexPolygons[static_cast<size_t>(i)] != vertexPolygons[static_cast<size_t>(v.key.vertex)];
      Line line = sight;
      bool sideV = false;
      if (!v.convex && through) {
         const Point2f far = continueBeyond(v.point, pi);
         line = Line(pi, far);
         sideV = cross(v.b, d) < 0.0;
         if (linked) {
            recordRadial(radials, connectors, w, v.point, sideV, sight, &line);
         }
      } else if (linked) {
         recordRadial(radials, connectors, w, v.point, sideV, sight, nullptr);
      }
      bool sideW = false;
      if (!w.convex && w.axial) {
         const Point2f far = continueBeyond(pi, v.point);
         // Keeps the end chosen above, so both extensions add up: with w at x = 2 and v at x = 5,
         // a line already run on to 9 and now back to 0 spans 0 to 9.
         line = Line(far, line.end());
         sideW = cross(d, w.b) < 0.0;
         if (linked) {
            const Line back(far, v.point);
            recordRadial(radials, connectors, v, w.point, sideW, sight, &back);
         }
      } else if (linked) {
         recordRadial(radials, connectors, v, w.point, sideW, sight, nullptr);
      }
      if (through && w.axial) {
         lines.push_back(line);
         pvector<int> touched;
         if (v.convex) {
            touched.insert_sorted(v.key.vertex, 0);
         }
         if (w.convex) {
            touched.insert_sorted(i, 0);
         }
         // Pushed even when empty, to keep lineVertices in step with lines. Only convex ends are
         // listed, since the line stops there instead of passing.
         lineVertices.push_back(touched);
      }
   }
}
