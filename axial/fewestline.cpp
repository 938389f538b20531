/*
 * Thins the all-line map to two smaller sets of lines and stores each as an axial map of its own.
 * makeFewestLineMaps has the tables checked first, because Reduction uses the corner numbers and
 * connections in them as indexes. The Reduction constructor works out which lines cut which radial
 * lines, derives from that the sectors each line crosses, and counts the lines at each corner.
 * reduce then removes lines in two phases on the same shrinking state, so the minimal set is a
 * part of the subsets set. Line numbers are positions in the all-line map throughout.
 */
#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

#include "axial/shapegraph.h"
#include "foundation/communicator.h"
#include "foundation/progresspoll.h"
#include "foundation/progresstimer.h"
#include "foundation/randomstreams.h"

namespace {

void post(Communicator* comm, int message, int value)
{
   if (comm) {
      comm->postMessage(message, value);
   }
}

// Keeps the list sorted and free of duplicates, which contains, the erase in remove and the walk
// over neighbouring dividers in makeSectors depend on.
void insertUnique(std::vector<int>& list, int value)
{
   auto at = std::lower_bound(list.begin(), list.end(), value);
   if (at == list.end() || *at != value) {
      list.insert(at, value);
   }
}

bool contains(const std::vector<int>& list, int value)
{
   return std::binary_search(list.begin(), list.end(), value);
}

// Leaves out the angle, so radial lines that differ only in it count as belonging to one corner.
bool sameVertex(const RadialKey& a, const RadialKey& b)
{
   return a.vertex == b.vertex && a.neighbourA == b.neighbourA && a.neighbourB == b.neighbourB;
}

Point2f unit(Point2f p)
{
   p.normalise();
   return p;
}

// Whether line s cuts the radial line: always when s misses the radial
// line's vertex; through the vertex, unless s leaves on the side of the
// vertex's wall direction that the view point is on too.
bool cutsRadial(const Line& s, const RadialLine& radial)
{
   const Point2f start = s.leftEnd();
   const Point2f end = s.rightEnd();
   const Point2f k = radial.vertexPoint;
   // The cross product is twice the area of the triangle formed by the line's two ends and the
   // vertex, so a value near zero means the vertex lies on the line's course.
   if (std::fabs(cross(end - start, end - k)) >= 1e-9) {
      return true;
   }
   const Point2f u = unit(end - k);
   const Point2f n = unit(radial.directionPoint - k);
   const Point2f w = unit(radial.viewPoint - k);
   const double un = cross(u, n);
   const double uw = cross(u, w);
   // With the vertex at (0, 0), the right end at (1, 0) and the direction point at (0, 1), a view
   // point at (0, 1) is on the same side as the direction point and gives false, while one at (0,
   // -1) gives true. A view point in line with s itself also gives true.
   return !((un < 0.0) == (uw < 0.0) && std::fabs(uw) > 1e-9);
}

// The tables and state of one reduction of the all-line map.
class Reduction
{
public:
   Reduction(ShapeGraphs& graphs, ShapeGraph& map, Communicator* comm)
       : m_radials(graphs.radialLines), m_comm(comm)
   {
      const int n = map.getShapeCount();
      m_lines.resize(static_cast<size_t>(n));
      m_connections.resize(static_cast<size_t>(n));
      for (int k = 0; k < n; k++) {
         m_lines[static_cast<size_t>(k)] = map.shapeAt(k).region;
         const pvector<int>& list = map.connectors[static_cast<size_t>(k)].connections;
         for (size_t c = 0; c < list.size(); c++) {
            // A line's link to itself is dropped, since the subset test and the neighbour counts
            // are about other lines.
            if (list[c] != k) {
               insertUnique(m_connections[static_cast<size_t>(k)], list[c]);
            }
         }
      }
      m_radialDivisions.resize(m_radials.size());
      m_axialDividers.resize(static_cast<size_t>(n));
      m_lineSectors.resize(static_cast<size_t>(n));
      m_earlier.assign(m_radials.size(), -1);
      m_segmentLines.resize(m_radials.size());
      // Has to run before makeSectors, which reads the dividers filled here.
      divide(graphs.polyConnectors, map);
      post(comm, Communicator::CURRENT_STEP, 2);
      post(comm, Communicator::CURRENT_RECORD, 0);
      makeSectors();
      countVertices(map);
   }

   // Lines kept by the subsets reduction, then by the minimal one.
   void reduce(std::vector<int>& subsets, std::vector<int>& minimal)
   {
      const size_t n = m_lines.size();
      // Removed lines are gone, vital ones stay for good, and toCheck spares a line whose
      // connections have not changed since its last look.
      m_removed.assign(n, 0);
      m_vital.assign(n, 0);
      m_toCheck.assign(n, 1);
      m_coverage.assign(m_radials.size(), 0);
      for (size_t k = 0; k < n; k++) {
         // Coverage counts the remaining lines that cross a sector; remove keeps it current.
         for (int g : m_lineSectors[k]) {
            m_coverage[static_cast<size_t>(g)]++;
         }
      }
      std::vector<int> work = ordered([](int) { return true; });
      // Passes repeat until one removes nothing, as each removal shortens the neighbours' lists
      // and may make them subsets in turn. The order stays that of the first sort, even though the
      // connection counts change.
      for (bool removedAny = true; removedAny;) {
         removedAny = false;
         for (int x : work) {
            const size_t xi = static_cast<size_t>(x);
            if (m_removed[xi] || !m_toCheck[xi] || m_vital[xi]) {
               continue;
            }
            if (touchesLoneCorner(x)) {
               // This verdict is final because corner counts only fall: a corner with x as its
               // last line stays that way while x remains.
               m_vital[xi] = 1;
               continue;
            }
            m_toCheck[xi] = 0;
            const std::vector<int> around = m_connections[xi];
            for (int y : around) {
               const size_t yi = static_cast<size_t>(y);
               // To hold x and all of x's other connections, y needs at least as many connections
               // as x. Equal counts pass, so of two lines with matching connections the one
               // earlier in the work order is tried first.
               if (y == x || m_removed[yi] || m_connections[yi].size() < m_connections[xi].size()) {
                  continue;
               }
               bool subset = true;
               for (int z : m_connections[xi]) {
                  if (z != y && !contains(m_connections[yi], z)) {
                     subset = false;
                     break;
                  }
               }
               if (!subset) {
                  continue;
               }
               // A subset still stays if its removal would open a sector. That verdict is final
               // too, since coverage only drops and the pairs that could replace x only become
               // fewer.
               if (!sectorsCovered(x)) {
                  m_vital[xi] = 1;
               } else {
                  remove(x);
                  removedAny = true;
               }
               // One containing neighbour settles x, since the sector test does not depend on
               // which neighbour it was.
               break;
            }
         }
      }
      kept(subsets);

      // The second phase drops the subset condition and goes once through the lines left, sorted
      // afresh by their present connection counts. Vital lines are left out, as the corner and
      // sector tests would keep them anyway.
      work = ordered([&](int k) { return !m_removed[static_cast<size_t>(k)] && !m_vital[static_cast<size_t>(k)]; });
      for (int x : work) {
         if (touchesLoneCorner(x) || !sectorsCovered(x)) {
            continue;
         }
         bool thinNeighbour = false;
         for (int y : m_connections[static_cast<size_t>(x)]) {
            // A neighbour with two connections would be left with one if x went, so x stays.
            thinNeighbour = thinNeighbour || m_connections[static_cast<size_t>(y)].size() <= 2;
         }
         if (!thinNeighbour) {
            remove(x);
         }
      }
      kept(minimal);
   }

private:
   // Refers to the list held by the ShapeGraphs, which must outlive the reduction and keep its
   // order, because positions in it serve as names for radial lines and sectors.
   pqvector<RadialLine>& m_radials;
   Communicator* m_comm;
   std::vector<Line> m_lines;
   // Each list is sorted and leaves out the line itself; remove also takes a line out of its
   // neighbours' lists, so their sizes count remaining lines.
   std::vector<std::vector<int>> m_connections;
   // Per radial line (by position) the lines cutting its connectors.
   std::vector<std::vector<int>> m_radialDivisions;
   // Per line the radial lines whose connectors it cuts.
   std::vector<std::vector<int>> m_axialDividers;
   // A sector is named by the position of its later radial line; m_earlier
   // gives its earlier one (-1: no sector ends there).
   std::vector<int> m_earlier;
   std::vector<std::vector<int>> m_segmentLines;
   std::vector<std::vector<int>> m_lineSectors;
   std::vector<std::vector<int>> m_lineVertices;
   // Per corner the number of remaining lines passing it, each line counted once.
   std::vector<int> m_vertexCounts;
   std::vector<char> m_removed;
   std::vector<char> m_vital;
   std::vector<char> m_toCheck;
   std::vector<int> m_coverage;

   int radialPosition(const RadialKey& key)
   {
      RadialLine probe;
      probe.key = key;
      const int64_t r = m_radials.find_index(probe);
      if (r == -1) {
         throw MetaGraphError("The all-line map's tables are damaged: a connector names no radial line");
      }
      return static_cast<int>(r);
   }

   // Which lines cut each connector, found through the all-line map's grid.
   void divide(prefvec<PolyConnector>& connectors, ShapeGraph& map)
   {
      post(m_comm, Communicator::NUM_RECORDS, static_cast<int>(connectors.size()));
      long long lastPoll = progressTimerValue();
      auto poll = progressPoll(m_comm, lastPoll);
      // Holds for each line the last connector it was tested against. A line can turn up in
      // several cells along one connector, and this avoids a repeated test without clearing a
      // table per connector; the starting value matches no connector.
      std::vector<size_t> testedBy(m_lines.size(), static_cast<size_t>(-1));
      pvector<PixelRef> cells;
      for (size_t c = 0; c < connectors.size(); c++) {
         const Line& line = connectors[c].line;
         const int r = radialPosition(connectors[c].key);
         map.cellsOnLine(cells, line, 1);
         for (size_t i = 0; i < cells.size(); i++) {
            const ShapeCell& cell = map.cellAt(cells[i].x, cells[i].y);
            for (size_t e = 0; e < cell.size(); e++) {
               const int s = cell[e].shapeRef;
               if (s < 0 || static_cast<size_t>(s) >= m_lines.size() ||
                   testedBy[static_cast<size_t>(s)] == c) {
                  continue;
               }
               testedBy[static_cast<size_t>(s)] = c;
               const Line& wall = m_lines[static_cast<size_t>(s)];
               const double t = wall.length() * std::sqrt(1e-9);
               if (!rectsOverlap(wall, line, t)) {
                  continue;
               }
               const int type = wall.intersectionType(line, t);
               // A result of 2 counts as a cut by itself, while a result of 1 is left to
               // cutsRadial. The pair is stored both ways: by line for makeSectors and by radial
               // line for wedgeCrossed.
               if (type == 2 || (type == 1 && cutsRadial(wall, m_radials[static_cast<size_t>(r)]))) {
                  insertUnique(m_axialDividers[static_cast<size_t>(s)], r);
                  insertUnique(m_radialDivisions[static_cast<size_t>(r)], s);
               }
            }
         }
         poll(c);
      }
   }

   void makeSectors()
   {
      // A sector lies between two radial lines of one corner that follow each other in the list.
      // Equal angles enclose nothing, so the later of such a pair ends no sector.
      for (size_t i = 1; i < m_radials.size(); i++) {
         const RadialKey& a = m_radials[i - 1].key;
         const RadialKey& b = m_radials[i].key;
         if (sameVertex(a, b) && a.angle != b.angle) {
            m_earlier[i] = static_cast<int>(i - 1);
         }
      }
      for (size_t j = 0; j < m_lines.size(); j++) {
         const std::vector<int>& dividers = m_axialDividers[j];
         for (size_t k = 1; k < dividers.size(); k++) {
            const int later = dividers[k];
            const int earlier = dividers[k - 1];
            if (sameVertex(m_radials[static_cast<size_t>(earlier)].key, m_radials[static_cast<size_t>(later)].key) &&
                m_earlier[static_cast<size_t>(later)] == earlier) {
               insertUnique(m_segmentLines[static_cast<size_t>(later)], static_cast<int>(j));
               insertUnique(m_lineSectors[j], later);
            }
         }
      }
   }

   void countVertices(ShapeGraph& map)
   {
      m_vertexCounts.assign(static_cast<size_t>(std::max(map.vertexCount, 0)), 0);
      m_lineVertices.resize(m_lines.size());
      // A line's corners are the convex corners it passes itself, so that
      // a count says how many remaining lines touch the corner; counting
      // the corners of its neighbours instead would let every line at a
      // corner go as long as some line crossing them stays.
      for (size_t k = 0; k < m_lines.size(); k++) {
         const pvector<int>& list = map.vertexLists[k];
         for (size_t v = 0; v < list.size(); v++) {
            const size_t before = m_lineVertices[k].size();
            insertUnique(m_lineVertices[k], list[v]);
            // The list grows only for a corner not yet seen, so one listed twice for the same line
            // is still counted once.
            if (m_lineVertices[k].size() != before) {
               m_vertexCounts[static_cast<size_t>(list[v])]++;
            }
         }
      }
   }

   // The lines passing the filter, fewest connections first, then shortest,
   // then lowest index.
   template <class Filter>
   std::vector<int> ordered(Filter keep) const
   {
      std::vector<int> work;
      for (size_t k = 0; k < m_lines.size(); k++) {
         if (keep(static_cast<int>(k))) {
            work.push_back(static_cast<int>(k));
         }
      }
      std::vector<float> lengths(m_lines.size());
      for (size_t k = 0; k < m_lines.size(); k++) {
         lengths[k] = static_cast<float>(m_lines[k].length());
      }
      std::sort(work.begin(), work.end(), [&](int a, int b) {
         const int ca = static_cast<int>(m_connections[static_cast<size_t>(a)].size());
         const int cb = static_cast<int>(m_connections[static_cast<size_t>(b)].size());
         if (ca != cb) {
            return ca < cb;
         }
         const float la = lengths[static_cast<size_t>(a)];
         const float lb = lengths[static_cast<size_t>(b)];
         if (la != lb) {
            return la < lb;
         }
         // With the index as the last criterion no two lines tie, so the result does not depend on
         // how the sort treats equals.
         return a < b;
      });
      return work;
   }

   bool touchesLoneCorner(int x) const
   {
      for (int v : m_lineVertices[static_cast<size_t>(x)]) {
         // x is itself part of the count, so a value below two means no other remaining line
         // passes this corner.
         if (m_vertexCounts[static_cast<size_t>(v)] < 2) {
            return true;
         }
      }
      return false;
   }

   // Whether x may go without leaving a sector of its own uncrossed: each
   // sector x alone covers needs two other connected lines, one through
   // either radial line, meeting inside the sector's wedge.
   bool sectorsCovered(int x) const
   {
      for (int g : m_lineSectors[static_cast<size_t>(x)]) {
         if (m_coverage[static_cast<size_t>(g)] > 1) {
            continue;
         }
         const RadialLine& a = m_radials[static_cast<size_t>(g)];
         // The earlier position cannot be -1 here, as makeSectors lists a sector for a line only
         // after finding its earlier side.
         const RadialLine& b = m_radials[static_cast<size_t>(m_earlier[static_cast<size_t>(g)])];
         if (!wedgeCrossed(x, g, a, b)) {
            return false;
         }
      }
      return true;
   }

   bool wedgeCrossed(int x, int g, const RadialLine& a, const RadialLine& b) const
   {
      const Point2f k = a.vertexPoint;
      const Point2f o1 = a.viewPoint - k;
      const Point2f o2 = b.viewPoint - k;
      for (int p : m_radialDivisions[static_cast<size_t>(g)]) {
         if (p == x || m_removed[static_cast<size_t>(p)]) {
            continue;
         }
         for (int q : m_radialDivisions[static_cast<size_t>(m_earlier[static_cast<size_t>(g)])]) {
            // p cuts the later radial line and q the earlier one. A line that cuts both cannot
            // pair with itself, since no line is in its own connection list.
            if (q == x || m_removed[static_cast<size_t>(q)] || !contains(m_connections[static_cast<size_t>(p)], q)) {
               continue;
            }
            const Line& lp = m_lines[static_cast<size_t>(p)];
            const Line& lq = m_lines[static_cast<size_t>(q)];
            // The crossing is read along the direction in which lp extends further, so that the
            // coordinate also fixes a point on an upright line; an lp 2 wide and 6 high uses axis
            // 1.
            const int axis = lp.width() < lp.height() ? 1 : 0;
            const Point2f cross_ = lp.pointAtCoordinate(intersectionCoordinate(lp, lq, axis, 1e-9), axis);
            const Point2f d = cross_ - k;
            // Points behind the corner have to go first, as the sign test below would accept the
            // opposite wedge as well.
            if (!(dot(d, o1) > 0.0 && dot(d, o2) > 0.0)) {
               continue;
            }
            const double c1 = cross(o1, d);
            const double c2 = cross(o2, d);
            // Opposite signs put the crossing between the two view directions. With o1 = (1, 0)
            // and o2 = (1, 1), d = (2, 1) gives 1 and -1 and is inside, while d = (1, 2) gives 2
            // and 1 and is outside. A crossing on either border counts as inside.
            if ((c1 < 0.0) != (c2 < 0.0) || std::fabs(c1) < 1e-9 || std::fabs(c2) < 1e-9) {
               return true;
            }
         }
      }
      return false;
   }

   void remove(int x)
   {
      const size_t xi = static_cast<size_t>(x);
      m_removed[xi] = 1;
      for (int y : m_connections[xi]) {
         std::vector<int>& theirs = m_connections[static_cast<size_t>(y)];
         auto at = std::lower_bound(theirs.begin(), theirs.end(), x);
         if (at != theirs.end() && *at == x) {
            theirs.erase(at);
         }
         // Only neighbours need a new look: the lists of other lines are unchanged, and the lists
         // that might contain theirs can only have shrunk.
         m_toCheck[static_cast<size_t>(y)] = 1;
      }
      m_connections[xi].clear();
      // Sector and corner counts drop with x, so that later tests see just the lines that remain.
      for (int g : m_lineSectors[xi]) {
         m_coverage[static_cast<size_t>(g)]--;
      }
      for (int v : m_lineVertices[xi]) {
         m_vertexCounts[static_cast<size_t>(v)]--;
      }
   }

   void kept(std::vector<int>& out) const
   {
      out.clear();
      for (size_t k = 0; k < m_lines.size(); k++) {
         if (!m_removed[k]) {
            out.push_back(static_cast<int>(k));
         }
      }
   }
};

// The tables a file brought in are trusted only once every index in them
// names something that exists.
void checkTables(ShapeGraphs& graphs, ShapeGraph& map)
{
   const int n = map.getShapeCount();
   bool sound = map.vertexLists.size() == static_cast<size_t>(n) && map.connectors.size() == static_cast<size_t>(n) &&
                map.vertexCount >= 0;
   // Every loop tests sound before its next step, so the lists are indexed only after their sizes
   // were found to match.
   for (int k = 0; sound && k < n; k++) {
      // Reduction treats shape references, connection entries and positions as one numbering, so
      // each reference has to equal its position.
      sound = map.refAt(k) == k && map.shapeAt(k).isLine();
      const pvector<int>& list = map.vertexLists[static_cast<size_t>(k)];
      for (size_t v = 0; sound && v < list.size(); v++) {
         sound = list[v] >= 0 && list[v] < map.vertexCount;
      }
      const pvector<int>& links = map.connectors[static_cast<size_t>(k)].connections;
      for (size_t c = 0; sound && c < links.size(); c++) {
         sound = links[c] >= 0 && links[c] < n;
      }
   }
   for (size_t c = 0; sound && c < graphs.polyConnectors.size(); c++) {
      RadialLine probe;
      probe.key = graphs.polyConnectors[c].key;
      sound = graphs.radialLines.find_index(probe) != -1;
   }
   if (!sound) {
      throw MetaGraphError("The all-line map's tables are damaged, so no fewest-line map can be made");
   }
}

// The map of the name (or its older spelling), made when absent, which
// then also sets replace; emptied when replacing. Returns its index.
int fewestLineMap(ShapeGraphs& graphs, const char* name, const char* olderName, bool& replace,
                  const Rect2f& region, size_t lineCount)
{
   int64_t index = graphs.findMapIndex(name);
   if (index == -1) {
      index = graphs.findMapIndex(olderName);
   }
   if (index == -1) {
      index = graphs.addMap(name, MAP_AXIAL);
      replace = true;
   }
   ShapeGraph& map = graphs.at(static_cast<size_t>(index));
   if (replace) {
      map.removeAllShapes();
      map.initGrid(static_cast<int>(lineCount), region);
   }
   return static_cast<int>(index);
}

void addLines(ShapeGraph& map, const std::vector<Line>& all, const std::vector<int>& chosen)
{
   for (int k : chosen) {
      map.addLineShape(all[static_cast<size_t>(k)], false, false);
   }
   map.makeConnections();
}

} // namespace

bool ShapeGraphs::makeFewestLineMaps(Communicator* comm, bool replace)
{
   if (allLineMapIndex < 0 || static_cast<size_t>(allLineMapIndex) >= size()) {
      return false;
   }
   post(comm, Communicator::NUM_STEPS, 2);
   post(comm, Communicator::CURRENT_STEP, 1);
   seedRandom(static_cast<uint32_t>(std::time(nullptr)), 0);

   ShapeGraph& all = at(static_cast<size_t>(allLineMapIndex));
   // Runs before any map is added or emptied, so damaged tables leave the collection as it was.
   checkTables(*this, all);
   std::vector<int> subsets;
   std::vector<int> minimal;
   {
      // The inner block frees the reduction's tables before the new maps are built.
      Reduction reduction(*this, all, comm);
      reduction.reduce(subsets, minimal);
   }
   // Lines and region are copied out first, so building the result maps no longer reads the
   // all-line map.
   std::vector<Line> lines(static_cast<size_t>(all.getShapeCount()));
   for (int k = 0; k < all.getShapeCount(); k++) {
      lines[static_cast<size_t>(k)] = all.shapeAt(k).region;
   }
   const Rect2f region = all.region;

   // replace is passed by reference: if the subsets map had to be created, it is true from then
   // on, and an existing minimal map is emptied as well.
   const int subsetsIndex =
       fewestLineMap(*this, "Fewest-Line Map (Subsets)", "Fewest Line Map (Subsets)", replace, region, subsets.size());
   addLines(at(static_cast<size_t>(subsetsIndex)), lines, subsets);
   const int minimalIndex =
       fewestLineMap(*this, "Fewest-Line Map (Minimal)", "Fewest Line Map (Minimal)", replace, region, minimal.size());
   addLines(at(static_cast<size_t>(minimalIndex)), lines, minimal);
   setDisplayedMap(subsetsIndex);
   return true;
}
