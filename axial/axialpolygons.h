#pragma once

#include <cstdint>
#include <vector>

#include "axial/shapegraph.h"
#include "foundation/geometry.h"
#include "foundation/prefvec.h"
#include "maps/spacepixel.h"

// A plan vertex as the all-line walk meets it: the vertex number and the
// position of its last far end in angular order (neighbourB is unused).
struct AxialVertexKey
{
   int32_t vertex = -1;
   int16_t neighbourA = -1;
   int16_t neighbourB = -1;

   AxialVertexKey() = default;
   AxialVertexKey(int32_t v, int16_t a, int16_t b) : vertex(v), neighbourA(a), neighbourB(b) {}

   bool isNone() const { return vertex == -1; }
   friend bool operator<(const AxialVertexKey& x, const AxialVertexKey& y)
   {
      if (x.vertex != y.vertex) {
         return x.vertex < y.vertex;
      }
      if (x.neighbourA != y.neighbourA) {
         return x.neighbourA < y.neighbourA;
      }
      return x.neighbourB < y.neighbourB;
   }
   friend bool operator==(const AxialVertexKey& x, const AxialVertexKey& y)
   {
      return x.vertex == y.vertex && x.neighbourA == y.neighbourA && x.neighbourB == y.neighbourB;
   }
   friend bool operator>(const AxialVertexKey& x, const AxialVertexKey& y) { return y < x; }
   friend bool operator!=(const AxialVertexKey& x, const AxialVertexKey& y) { return !(x == y); }
};

// One corner as seen from one point, ordered by its key alone. `a` runs
// from the first far end (in angular order from the view direction) to the
// corner, `b` from the corner to the last far end.
struct AxialVertex
{
   AxialVertexKey key;
   Point2f point;
   Point2f viewPoint;
   Point2f a;
   Point2f b;
   bool convex = false;
   bool initialised = false;
   bool axial = false;

   friend bool operator<(const AxialVertex& x, const AxialVertex& y) { return x.key < y.key; }
   friend bool operator>(const AxialVertex& x, const AxialVertex& y) { return y.key < x.key; }
   friend bool operator==(const AxialVertex& x, const AxialVertex& y) { return x.key == y.key; }
   friend bool operator!=(const AxialVertex& x, const AxialVertex& y) { return x.key != y.key; }
};

// The wall index of the all-line build: the wall segments in the line grid
// (each stored once from either end), every plan vertex with the far ends
// of its walls, the connected wall group of each vertex and the vertices
// of each grid cell. The region is the working region of the build.
class AxialPolygons : public SpacePixel
{
public:
   // Sorted by x then y; a vertex's number is its position here.
   pqmap<Point2f, pqvector<Point2f>> vertexPossibles;
   pvector<int> vertexPolygons;
   // The vertex numbers of cell (x, y) at x * rows + y.
   std::vector<pvector<int>> pixelVertices;
   pqvector<AxialVertex> handledVertices;

   AxialPolygons() : SpacePixel("Default") {}
   ~AxialPolygons() override = default;

   void clear();
   // Builds the index from the lines, which it consumes. Throws
   // MetaGraphError when the split walls do not fit together.
   void init(prefvec<Line>& lines, const Rect2f& region);
   // The vertex nearest the seed (cells searched in a square spiral) that
   // can be seen from it, or the key with vertex -1.
   AxialVertexKey getSeedVertex(const Point2f& seed);
   // Classifies the vertex as seen from the view point.
   AxialVertex makeVertex(const AxialVertexKey& key, const Point2f& viewPoint);
   // Takes the last open vertex, records the lines of sight from it to the
   // corners it sees (continued past corners where they can go on), with
   // the radial lines and connectors between different wall groups, and
   // opens the corners reached.
   void makeAxialLines(pqvector<AxialVertex>& openVertices, prefvec<Line>& lines,
                       prefvec<pvector<int>>& lineVertices, prefvec<PolyConnector>& connectors,
                       pqvector<RadialLine>& radials);

   int vertexCount() const { return static_cast<int>(vertexPossibles.size()); }
   const Point2f& vertexPoint(int vertex) const { return vertexPossibles.key(static_cast<size_t>(vertex)); }

private:
   // The line from `from` through `towards` and beyond, extended to the
   // region and cut at the first wall past `from`: its far end.
   Point2f continueBeyond(const Point2f& from, const Point2f& awayFrom);
};
