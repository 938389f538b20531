/*
 * Cuts connections between lines at marked points, and writes the shape graph as a Pajek network.
 * For the cuts, a point shape of the given map looks in its grid cell for the connected pair of
 * lines that cross nearest to it, and that pair is disconnected. The export writes numbered
 * vertices, placed through UnitSquare, and then the links, which must count from 1 in the same
 * way. Segment maps get two vertices per segment and directed links, other maps one vertex per
 * shape and undirected connections.
 */
#include <iostream>
#include <vector>

#include "axial/shapegraph.h"
#include "foundation/pstring.h"

// Cost: per point, the pairs of entries in its grid cell.
void ShapeGraph::unlinkAtPoints(ShapeMap& marks)
{
   for (int m = 0; m < marks.getShapeCount(); m++) {
      const VemoShape& mark = marks.shapeAt(m);
      if (!mark.isPoint()) {
         continue;
      }
      const Point2f& point = mark.centroid;
      int bestA = -1, bestB = -1;
      double bestDistance = 0.0;
      if (hasGrid()) {
         PixelRef at = pointToCell(point, true, 1);
         const ShapeCell& cell = cellAt(at.x, at.y);
         for (size_t i = 0; i < cell.size(); i++) {
            const int p = indexOfRef(cell[i].shapeRef);
            // p needs a connector of its own as well, because its connection list is read in the
            // inner loop.
            if (p == -1 || !shapeAt(p).isLine() || static_cast<size_t>(p) >= connectors.size()) {
               continue;
            }
            for (size_t j = i + 1; j < cell.size(); j++) {
               const int q = indexOfRef(cell[j].shapeRef);
               if (q == -1 || !shapeAt(q).isLine() ||
                   connectors[static_cast<size_t>(p)].connections.find_index(q) == -1) {
                  continue;
               }
               const Line& a = shapeAt(p).region;
               // Measures along the longer extent of a: on an upright line x is the same
               // everywhere and could not tell where the crossing lies.
               const int axis = a.width() < a.height() ? 1 : 0;
               const double v = intersectionCoordinate(a, shapeAt(q).region, axis, 1e-9);
               const double d = dist(a.pointAtCoordinate(v, axis), point);
               // On a tie the strict comparison keeps the pair met first in the cell.
               if (bestA == -1 || d < bestDistance) {
                  bestA = p;
                  bestB = q;
                  bestDistance = d;
               }
            }
         }
      }
      // Reached without a grid, or when no two lines in the cell are connected; the mark then cuts
      // nothing.
      if (bestA == -1) {
         std::cerr << "eek!";
         continue;
      }
      disconnect(bestA, bestB, false);
   }
   refreshIfDisplayed(attributes.getColumnIndex("Connectivity"));
}

namespace {

// Plan points scaled into the unit square, proportions kept, centred, with
// y pointing down.
struct UnitSquare
{
   double x1, y1, w, h, s;

   explicit UnitSquare(const Rect2f& region)
       : x1(region.min.x), y1(region.min.y), w(region.width()), h(region.height())
   {
      s = w > h ? w : h;
      // A map without extent would give non-numbers; one unit keeps the
      // coordinates readable.
      if (!(s > 0.0)) {
         s = 1.0;
      }
   }

   void write(std::ostream& stream, const Point2f& p) const
   {
      // The shorter side is padded equally at both ends. With w 200 and h 100, s is 200 and y is
      // padded by 100 / 400 = 0.25, so the lowest point is written at 0.75 and the highest at
      // 0.25.
      writeGeneral(stream, (p.x - x1) / s + (s - w) / (2.0 * s), 6);
      stream.put(' ');
      writeGeneral(stream, 1.0 - ((p.y - y1) / s + (s - h) / (2.0 * s)), 6);
   }
};

void writeInts(std::ostream& stream, long long a, long long b)
{
   writeInteger(stream, a);
   stream.put(' ');
   writeInteger(stream, b);
   stream.put(' ');
}

void writeVertex(std::ostream& stream, const UnitSquare& square, long long number, int label,
                 const char* suffix, const Point2f& p)
{
   writeInteger(stream, number);
   stream << " \"";
   writeInteger(stream, label);
   stream << suffix << "\" ";
   square.write(stream, p);
   stream.put('\n');
}

} // namespace

// Cost: one line per vertex and per connection or link.
void ShapeGraph::exportPajek(std::ostream& stream)
{
   const UnitSquare square(region);
   const int n = getShapeCount();
   const bool segments = mapType == MAP_SEGMENT;
   stream << "*Vertices ";
   writeInteger(stream, segments ? 2LL * n : n);
   stream.put('\n');
   for (int i = 0; i < n; i++) {
      const VemoShape& shape = shapeAt(i);
      if (segments) {
         // Segment 3 becomes vertices 7 and 8, labelled 3a and 3b; the links below work these
         // numbers out again from the index.
         writeVertex(stream, square, 2LL * i + 1, i, "a", shape.region.leftEnd());
         writeVertex(stream, square, 2LL * i + 2, i, "b", shape.region.rightEnd());
      } else {
         writeVertex(stream, square, i + 1LL, i, "", shape.centroid);
      }
   }
   stream << "*Edges\n";
   if (segments) {
      for (int i = 0; i < n; i++) {
         writeInts(stream, 2LL * i + 1, 2LL * i + 2);
         stream << "2\n";
      }
      stream << "*Arcs\n";
      for (size_t j = 0; j < connectors.size(); j++) {
         const Connector& c = connectors[j];
         for (int atEnd = 1; atEnd >= 0; atEnd--) {
            const SegmentLinks& links = atEnd ? c.forwardLinks : c.backLinks;
            for (size_t k = 0; k < links.size(); k++) {
               const SegmentRef& to = links[k].key;
               // A forward link of connector 0 to ref 4 with dir -1 gives the arc 1 10.
               long long target = 2LL * to.ref + (to.dir == 1 ? 1 : 2);
               writeInts(stream, 2LL * static_cast<long long>(j) + (atEnd ? 1 : 2), target);
               writeGeneral(stream, links[k].value, 6);
               stream.put('\n');
            }
         }
      }
      return;
   }
   for (size_t i = 0; i < connectors.size(); i++) {
      const pvector<int>& list = connectors[i].connections;
      for (size_t k = 0; k < list.size(); k++) {
         // Written from the lower index only, so that 2-5, listed at both lines, comes out once,
         // as 3 6. A connection of a line to itself is left out.
         if (list[k] > static_cast<int>(i)) {
            writeInts(stream, static_cast<long long>(i) + 1, list[k] + 1LL);
            stream << "1\n";
         }
      }
   }
}
