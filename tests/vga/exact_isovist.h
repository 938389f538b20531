#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "foundation/geometry.h"
#include "vga/isovist.h"

// The visibility polygon of a point among walls, worked out without the
// builder's gap list: every wall end gives a direction; between two
// neighbouring directions the nearest wall along the middle ray is the one
// seen all the way, so the polygon is that wall cut by the two bounding
// rays. Directions closer than angleTol count as one, and vertices closer
// than pointTol as one, so slits narrower than the drawing's rounding are
// closed as a person reading the plan would close them.
struct ExactIsovist
{
   std::vector<Point2f> polygon;
   // Jumps between walls along a bounding ray: the nearer end, the length.
   std::vector<PointDist> occludingEdges;
   IsovistMeasures measures;
};

namespace exactisovist {

using Walls = std::vector<std::pair<Point2f, Point2f>>;

constexpr double TWO_PI = 6.283185307179586;

inline double directionOf(const Point2f& v)
{
   double a = std::atan2(v.y, v.x);
   return a < 0.0 ? a + TWO_PI : a;
}

// Distance along the ray from c in direction d to the wall, or infinity.
inline double hitDistance(const std::pair<Point2f, Point2f>& w, const Point2f& c, const Point2f& d)
{
   const Point2f e = w.second - w.first;
   const double denom = cross(d, e);
   if (denom == 0.0) {
      return std::numeric_limits<double>::infinity();
   }
   const Point2f f = w.first - c;
   const double t = cross(f, e) / denom;
   const double s = cross(f, d) / denom;
   return t > 0.0 && s >= 0.0 && s <= 1.0 ? t : std::numeric_limits<double>::infinity();
}

// Where the ray from c at angle a meets the (extended) wall.
inline Point2f onWall(const std::pair<Point2f, Point2f>& w, const Point2f& c, double a)
{
   const Point2f d(std::cos(a), std::sin(a));
   const Point2f e = w.second - w.first;
   const Point2f f = w.first - c;
   return c + (cross(f, e) / cross(d, e)) * d;
}

} // namespace exactisovist

inline ExactIsovist exactIsovist(const exactisovist::Walls& walls, const Point2f& c, double pointTol,
                                 double angleTol = 1e-12)
{
   using namespace exactisovist;
   std::vector<double> angles{0.0};
   for (const auto& w : walls) {
      for (const Point2f& p : {w.first, w.second}) {
         if (p != c) {
            angles.push_back(directionOf(p - c));
         }
      }
   }
   std::sort(angles.begin(), angles.end());
   std::vector<double> rays;
   for (double a : angles) {
      if (rays.empty() || a - rays.back() > angleTol) {
         rays.push_back(a);
      }
   }
   if (TWO_PI - rays.back() <= angleTol && rays.size() > 1) {
      rays.pop_back();
   }
   rays.push_back(TWO_PI);

   // Each interval as the two points where its bounding rays meet its wall.
   std::vector<std::pair<Point2f, Point2f>> pieces;
   for (size_t k = 0; k + 1 < rays.size(); k++) {
      const double mid = (rays[k] + rays[k + 1]) / 2.0;
      const Point2f d(std::cos(mid), std::sin(mid));
      size_t nearest = walls.size();
      double best = std::numeric_limits<double>::infinity();
      for (size_t i = 0; i < walls.size(); i++) {
         const double t = hitDistance(walls[i], c, d);
         if (t < best) {
            best = t;
            nearest = i;
         }
      }
      if (nearest == walls.size()) {
         continue;
      }
      pieces.emplace_back(onWall(walls[nearest], c, rays[k]), onWall(walls[nearest], c, rays[k + 1]));
   }

   ExactIsovist out;
   auto differ = [pointTol](const Point2f& a, const Point2f& b) {
      return std::fabs(a.x - b.x) > pointTol || std::fabs(a.y - b.y) > pointTol;
   };
   double perimeter = 0.0;
   double occluded = 0.0;
   for (size_t k = 0; k < pieces.size(); k++) {
      const Point2f& from = pieces[(k + pieces.size() - 1) % pieces.size()].second;
      const Point2f& to = pieces[k].first;
      if (differ(from, to)) {
         const double e = dist(from, to);
         occluded += e;
         perimeter += e;
         // The jump along the ray at angle 0 is kept for the agents only
         // when it is long, as the builder keeps its closing edge.
         if (k > 0 || e > 1.5) {
            out.occludingEdges.emplace_back(dist(from, c) < dist(to, c) ? from : to, e);
         }
         out.polygon.push_back(to);
      }
      else if (out.polygon.empty() || differ(out.polygon.back(), to)) {
         out.polygon.push_back(to);
      }
      perimeter += dist(pieces[k].first, pieces[k].second);
      out.polygon.push_back(pieces[k].second);
   }

   // Measures relative to the centre, so that the rounding of large
   // coordinates does not enter them.
   IsovistMeasures& m = out.measures;
   const size_t n = out.polygon.size();
   double area = 0.0, sx = 0.0, sy = 0.0;
   double minRadial = std::numeric_limits<double>::infinity(), maxRadial = 0.0;
   for (size_t i = 0; i < n; i++) {
      const Point2f p = out.polygon[i] - c;
      const Point2f q = out.polygon[(i + 1) % n] - c;
      const double a = cross(p, q) / 2.0;
      area += a;
      sx += (p.x + q.x) * a / 3.0;
      sy += (p.y + q.y) * a / 3.0;
      maxRadial = std::max(maxRadial, p.length());
      // Distance from the centre to the edge pq.
      const Point2f e = q - p;
      const double len2 = dot(e, e);
      const double t = len2 > 0.0 ? std::max(0.0, std::min(1.0, -dot(p, e) / len2)) : 0.0;
      minRadial = std::min(minRadial, (p + t * e).length());
   }
   m.area = area;
   m.perimeter = perimeter;
   m.occlusivity = occluded;
   m.minRadial = minRadial;
   m.maxRadial = maxRadial;
   m.compactness = 12.566370614359172 * area / (perimeter * perimeter);
   const Point2f drift(sx / area, sy / area);
   m.driftMagnitude = drift.length();
   m.driftAngle = directionOf(drift) * 180.0 / 3.141592653589793;
   return out;
}
