#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "foundation/communicator.h"
#include "maps/analysisrun.h"
#include "vga/pointmap.h"
#include "vga/sparksieve2.h"
#include "vga/visibilitynode.h"

namespace {

const char* const CONNECTIVITY = "Connectivity";
const char* const FIRST_MOMENT = "Point First Moment";
const char* const SECOND_MOMENT = "Point Second Moment";

// A cell's drawing lines as the sieve reads them.
struct LineSpan
{
   const Line* lines;
   size_t count;
   size_t size() const { return count; }
   const Line& operator[](size_t i) const { return lines[i]; }
};

Line relativeTo(const Line& line, const Point2f& origin)
{
   return origin.atZero() ? line : Line(line.start() - origin, line.end() - origin);
}

// What a sweep reads of the grid, copied once per build so that the sweeps
// of many points can read it side by side without touching the map. The
// copy is taken relative to the grid's first cell centre, so that the sweep
// of a plan far from the origin (national grids) works with the same small
// numbers as the plan drawn at it.
class SweepGrid
{
public:
   int cols;
   int rows;
   double spacing;
   double touch;

   explicit SweepGrid(const PointMap& map)
       : cols(map.cols), rows(map.rows), spacing(map.m_spacing), touch(map.touchingDistance())
   {
      const Point2f origin = map.m_bottomLeft;
      const size_t cells = static_cast<size_t>(cols) * static_cast<size_t>(rows);
      m_filled.resize(cells);
      m_lineStart.resize(cells + 1);
      size_t i = 0;
      for (short x = 0; x < cols; x++) {
         for (short y = 0; y < rows; y++, i++) {
            const GridPoint& cell = map.getPoint(PixelRef(x, y));
            m_filled[i] = cell.filled() ? 1 : 0;
            m_lineStart[i] = m_lines.size();
            for (size_t k = 0; k < cell.m_crossingLines.size(); k++) {
               m_lines.push_back(relativeTo(cell.m_crossingLines.value(k), origin));
            }
         }
      }
      m_lineStart[cells] = m_lines.size();
   }

   bool inside(int x, int y) const { return x >= 0 && x < cols && y >= 0 && y < rows; }
   bool filled(int x, int y) const { return m_filled[index(x, y)] != 0; }
   LineSpan lines(int x, int y) const
   {
      size_t i = index(x, y);
      return LineSpan{m_lines.data() + m_lineStart[i], m_lineStart[i + 1] - m_lineStart[i]};
   }
   Point2f centre(int x, int y) const { return Point2f(x * spacing, y * spacing); }

private:
   std::vector<uint8_t> m_filled;
   std::vector<size_t> m_lineStart;
   std::vector<Line> m_lines;

   size_t index(int x, int y) const { return static_cast<size_t>(x) * static_cast<size_t>(rows) + static_cast<size_t>(y); }
};

// The map itself, read the same way, for the one-point entries: in the
// drawing's own coordinates for a caller's sieve, or relative to the first
// cell centre as the build reads it.
class MapGrid
{
public:
   int cols;
   int rows;
   double spacing;
   double touch;

   MapGrid(const PointMap& map, bool relative)
       : cols(map.cols), rows(map.rows), spacing(map.m_spacing), touch(map.touchingDistance()), m_map(map),
         m_origin(relative ? map.m_bottomLeft : Point2f())
   {
   }

   bool inside(int x, int y) const { return x >= 0 && x < cols && y >= 0 && y < rows; }
   bool filled(int x, int y) const { return cell(x, y).filled(); }
   std::vector<Line> lines(int x, int y) const
   {
      std::vector<Line> out;
      const pqmap<int, Line>& held = cell(x, y).m_crossingLines;
      for (size_t k = 0; k < held.size(); k++) {
         out.push_back(relativeTo(held.value(k), m_origin));
      }
      return out;
   }
   Point2f centre(int x, int y) const
   {
      return m_map.depixelate(PixelRef(static_cast<short>(x), static_cast<short>(y))) - m_origin;
   }

private:
   const PointMap& m_map;
   Point2f m_origin;

   const GridPoint& cell(int x, int y) const { return m_map.getPoint(PixelRef(static_cast<short>(x), static_cast<short>(y))); }
};

// The cell at position i of row n of an octant.
void octantCell(int octant, int n, int i, const PixelRef& centre, int& x, int& y)
{
   const int cx = centre.x, cy = centre.y;
   switch (octant) {
   case 0: x = cx - n; y = cy + i; break;
   case 1: x = cx + n; y = cy + i; break;
   case 2: x = cx - n; y = cy - i; break;
   case 3: x = cx + n; y = cy - i; break;
   case 4: x = cx - i; y = cy - n; break;
   case 5: x = cx + i; y = cy - n; break;
   case 6: x = cx - i; y = cy + n; break;
   default: x = cx + i; y = cy + n; break;
   }
}

// Axis and diagonal cells lie in two octants each; one of them records them.
bool octantOwns(int octant, int i, int n)
{
   if (i == 0) {
      return octant == 0 || octant == 1 || octant == 5 || octant == 6;
   }
   if (i == n) {
      return octant >= 0 && octant <= 3;
   }
   return true;
}

template <class Grid, class Out>
bool sieveRowOn(const Grid& grid, sparkSieve2& sieve, Out& out, int octant, int n, const PixelRef& centre)
{
   if (!sieve.hasGaps()) {
      sieve.mergeBlocks();
      return false;
   }
   const double tolerance = grid.spacing * 1e-10;
   bool found = false;
   int last = 0;
   for (const sparkSieve2::sparkZone2& gap : sieve.m_gaps) {
      if (gap.remove) {
         continue;
      }
      const double upper = std::floor((n + 0.5) * gap.end + 0.5);
      int i = std::max(last, static_cast<int>(std::ceil((n - 0.5) * gap.start - 0.5)));
      for (; i <= upper && i <= n; i++) {
         last = i;
         int x, y;
         octantCell(octant, n, i, centre, x, y);
         if (!grid.inside(x, y)) {
            continue;
         }
         found = true;
         const auto lines = grid.lines(x, y);
         if (n * gap.start <= i && i <= n * gap.end && grid.filled(x, y) && octantOwns(octant, i, n) &&
             !sieve.isBlocked(grid.centre(x, y), lines, tolerance)) {
            out.push_back(PixelRef(static_cast<short>(x), static_cast<short>(y)));
         }
         sieve.addBlocks(lines, octant);
      }
   }
   sieve.mergeBlocks();
   return found;
}

// One point's work storage, reused for every point a worker sweeps.
struct SweepWork
{
   std::vector<PixelRef> bins[32];
   float distances[32] = {};
   std::vector<PixelRef> row;
   std::vector<Line> ownLines;
   sparkSieve2 sieve{Point2f()};
};

struct SweepTotals
{
   double count = 0.0;
   double firstMoment = 0.0;
   double secondMoment = 0.0;
};

// The quarter of the point's own cell on an octant's side, just overlapping
// the octant's axis so that a line along it is caught.
Rect2f ownCellQuarter(int octant, const Point2f& c, double spacing, double touch)
{
   const double half = spacing * (0.5 + 1e-10);
   const double h = std::max(spacing * 1e-10, touch);
   const double left = c.x - half, right = c.x + half, bottom = c.y - half, top = c.y + half;
   switch (octant) {
   case 0: return Rect2f(Point2f(left, c.y - h), Point2f(c.x, top));
   case 1: return Rect2f(Point2f(c.x, c.y - h), Point2f(right, top));
   case 2: return Rect2f(Point2f(left, bottom), Point2f(c.x, c.y + h));
   case 3: return Rect2f(Point2f(c.x, bottom), Point2f(right, c.y + h));
   case 4: return Rect2f(Point2f(left, bottom), Point2f(c.x + h, c.y));
   case 5: return Rect2f(Point2f(c.x - h, bottom), Point2f(right, c.y));
   case 6: return Rect2f(Point2f(left, c.y), Point2f(c.x + h, top));
   default: return Rect2f(Point2f(c.x - h, c.y), Point2f(right, top));
   }
}

// Sweeps the eight octants of one point row by row outwards and encodes
// what it sees into node. Costs the area seen, not the grid.
template <class Grid>
SweepTotals sweepOn(const Grid& grid, const PixelRef& cell, double maxDistance, SweepWork& work,
                    VisibilityNode& node)
{
   for (int b = 0; b < 32; b++) {
      work.bins[b].clear();
      work.distances[b] = 0.0f;
   }
   SweepTotals totals;
   const double s = grid.spacing;
   const Point2f centre = grid.centre(cell.x, cell.y);
   const auto own = grid.lines(cell.x, cell.y);
   for (int q = 0; q < 8; q++) {
      sparkSieve2& sieve = work.sieve;
      sieve.reset(centre, maxDistance);
      sieve.m_touch = grid.touch;
      const Rect2f quarter = ownCellQuarter(q, centre, s, grid.touch);
      work.ownLines.clear();
      for (size_t k = 0; k < own.size(); k++) {
         Line part = own[k];
         if (part.crop(quarter)) {
            work.ownLines.push_back(part);
         }
      }
      sieve.addBlocks(work.ownLines, q);
      sieve.mergeBlocks();
      for (int n = 1; sieve.hasGaps(); n++) {
         // Every cell of row n is at least n spacings away: once a whole
         // row lies beyond the maximum distance, so do all further rows.
         if (maxDistance != -1.0 && (n - 1) * s > maxDistance) {
            break;
         }
         work.row.clear();
         if (!sieveRowOn(grid, sieve, work.row, q, n, cell)) {
            break;
         }
         for (const PixelRef& p : work.row) {
            const int dx = p.x - cell.x;
            const int dy = p.y - cell.y;
            const int b = whichBin(dx, dy);
            const double d = std::sqrt(static_cast<double>(dx * dx + dy * dy)) * s;
            work.distances[b] = std::max(work.distances[b], static_cast<float>(d));
            work.bins[b].push_back(p);
            totals.count += 1.0;
            totals.firstMoment += d;
            totals.secondMoment += d * d;
         }
      }
   }
   node.make(cell, work.bins, work.distances, 255);
   return totals;
}

void writeTotals(AttributeTable& table, int row, const SweepTotals& t, int conn, int first, int second)
{
   table.setValue(row, conn, static_cast<float>(t.count));
   table.setValue(row, first, static_cast<float>(t.firstMoment));
   table.setValue(row, second, static_cast<float>(t.secondMoment));
}

} // namespace

bool PointMap::sieveRow(sparkSieve2& sieve, pvector<PixelRef>& out, int octant, int row, const PixelRef& centre)
{
   if (!hasGrid()) {
      return false;
   }
   return sieveRowOn(MapGrid(*this, false), sieve, out, octant, row, centre);
}

bool PointMap::sweepVisibility(const PixelRef& cell, double maxDistance)
{
   if (!includes(cell)) {
      return true;
   }
   GridPoint& point = getPoint(cell);
   if (!point.m_node) {
      point.m_node = std::make_unique<VisibilityNode>();
   }
   SweepWork work;
   const SweepTotals totals = sweepOn(MapGrid(*this, true), cell, maxDistance, work, *point.m_node);

   const int key = pixelKey(cell);
   int row = m_attributes.getRowIndex(key);
   if (row == -1) {
      row = m_attributes.insertRow(key);
   }
   m_attributes.getOrInsertLockedColumn(CONNECTIVITY);
   m_attributes.getOrInsertColumn(FIRST_MOMENT);
   m_attributes.getOrInsertColumn(SECOND_MOMENT);
   writeTotals(m_attributes, row, totals, m_attributes.getColumnIndex(CONNECTIVITY),
               m_attributes.getColumnIndex(FIRST_MOMENT), m_attributes.getColumnIndex(SECOND_MOMENT));
   return true;
}

// Builds every point's visibility in parallel (each sweep reads a copy of
// the grid and writes only its own node), then writes the rows and their
// statistics on this thread in x-major order, so the result does not depend
// on the thread count. Cost: the sum over points of the area each sees.
bool PointMap::makeGraph(Communicator* comm, bool boundaryGraph, double maxDistance)
{
   if (m_drawing == nullptr || !hasGrid()) {
      return false;
   }
   blockLines();

   // The boundary graph keeps the edge points only; a cancelled or failed
   // build puts the others back, with their merge links. A cell is listed
   // before it is pruned, so that none is lost should the list fail to grow.
   std::vector<PixelRef> pruned;
   std::vector<PixelRefPair> prunedLinks;
   std::vector<PixelRef> points;
   OriginResults<3> totals;
   AnalysisRun run(comm);
   AnalysisRun::guard(
       sizeof(VisibilityNode),
       [&] {
          if (boundaryGraph) {
             for (short x = 0; x < cols; x++) {
                for (short y = 0; y < rows; y++) {
                   const PixelRef p(x, y);
                   GridPoint& cell = getPoint(p);
                   if (cell.filled() && !cell.edge()) {
                      pruned.push_back(p);
                      if (cell.hasMergePartner()) {
                         prunedLinks.emplace_back(p, cell.m_mergePartner);
                         unmergeCell(p);
                      }
                      cell.m_state &= ~GridPoint::FILLED;
                      m_pointCount--;
                   }
                }
             }
          }

          totals.insertColumns(m_attributes, {pstring(CONNECTIVITY), pstring(FIRST_MOMENT), pstring(SECOND_MOMENT)},
                               {true, true, true});
          m_attributes.getColumn(totals.column(0)).locked = true;
          clearSelection();

          for (short x = 0; x < cols; x++) {
             for (short y = 0; y < rows; y++) {
                if (getPoint(PixelRef(x, y)).filled()) {
                   points.emplace_back(x, y);
                }
             }
          }
          run.begin(static_cast<int>(points.size()));
          for (const PixelRef& p : points) {
             const int key = pixelKey(p);
             if (m_attributes.getRowIndex(key) == -1) {
                m_attributes.insertRow(key);
             }
          }
          // Looked up once every row is in: an insertion moves the rows after it.
          for (const PixelRef& p : points) {
             totals.addOrigin(m_attributes.getRowIndex(pixelKey(p)));
          }
          totals.prepare();
          const SweepGrid grid(*this);
          run.forEachTask<SweepWork>(
              points.size(), 1, [] { return std::make_unique<SweepWork>(); },
              [&](size_t i, size_t, SweepWork& work) {
                 GridPoint& cell = getPoint(points[i]);
                 cell.m_node = std::make_unique<VisibilityNode>();
                 const SweepTotals t = sweepOn(grid, points[i], maxDistance, work, *cell.m_node);
                 totals[i] = {t.count, t.firstMoment, t.secondMoment};
              });
       },
       [&](bool) {
          for (short x = 0; x < cols; x++) {
             for (short y = 0; y < rows; y++) {
                getPoint(PixelRef(x, y)).m_node.reset();
             }
          }
          m_attributes.clearRowsAndColumns();
          clearSelection();
          m_displayedAttribute = -2;
          for (const PixelRef& p : pruned) {
             GridPoint& cell = getPoint(p);
             if (!cell.filled()) {
                cell.m_state |= GridPoint::FILLED;
                m_pointCount++;
             }
          }
          for (const PixelRefPair& link : prunedLinks) {
             linkCellPair(link.a, link.b);
          }
       });
   totals.writeAll(m_attributes);

   for (short x = 0; x < cols; x++) {
      for (short y = 0; y < rows; y++) {
         GridPoint& cell = getPoint(PixelRef(x, y));
         cell.m_crossingLines.clear_and_free();
         cell.m_misc = 0;
      }
   }
   setGridConnections();
   m_processed = true;
   if (boundaryGraph) {
      m_boundaryGraph = true;
   }
   displayWrittenColumn(totals.column(0));
   return true;
}
