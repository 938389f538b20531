#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "foundation/communicator.h"
#include "foundation/parallelfor.h"
#include "foundation/progresstimer.h"
#include "foundation/pstring.h"
#include "vga/analysisoptions.h"
#include "vga/analysisprogress.h"
#include "vga/pointmap.h"
#include "vga/visibilitynode.h"

namespace {

// The columns in the order they are inserted.
enum VisualColumn {
   CLUSTERING,
   CONTROL,
   CONTROLLABILITY,
   ENTROPY,
   INTEGRATION_HH,
   INTEGRATION_PVALUE,
   INTEGRATION_TEKL,
   MEAN_DEPTH,
   NODE_COUNT,
   RELATIVISED_ENTROPY,
   COLUMN_COUNT
};

const char* const BASE_NAMES[COLUMN_COUNT] = {
    "Visual Clustering Coefficient", "Visual Control", "Visual Controllability",
    "Visual Entropy", "Visual Integration [HH]", "Visual Integration [P-value]",
    "Visual Integration [Tekl]", "Visual Mean Depth", "Visual Node Count",
    "Visual Relativised Entropy"};

bool isLocal(int column) { return column <= CONTROLLABILITY; }

// One point's results; a value that is not a number is not written.
using VisualValues = std::array<double, COLUMN_COUNT>;
const double NOT_WRITTEN = std::numeric_limits<double>::quiet_NaN();

// Undefined measures are stored as "no value".
double orNoValue(double v) { return std::isfinite(v) ? v : -1.0; }

double log2Of(double x) { return std::log(x) * 1.4426950408889634; }

// What the searches read of the map, gathered once on the calling thread so
// that workers never search or change a shared container.
struct AnalysisGrid
{
   int cols = 0;
   int rows = 0;
   // A point with a node: the only cells a search may count or expand.
   std::vector<uint8_t> usable;
   std::vector<uint8_t> semiFilled;
   std::vector<const VisibilityNode*> nodes;
   std::vector<PixelRef> partners;
   size_t usableCount = 0;

   size_t index(const PixelRef& p) const
   {
      return static_cast<size_t>(p.x) * static_cast<size_t>(rows) + static_cast<size_t>(p.y);
   }
   bool inside(const PixelRef& p) const { return p.x >= 0 && p.x < cols && p.y >= 0 && p.y < rows; }
   bool isUsable(const PixelRef& p) const { return inside(p) && usable[index(p)] != 0; }
};

// A worker's visited words and run extents over the whole grid. Generation
// stamps make the reset before each search cost nothing.
class SearchMarks
{
public:
   explicit SearchMarks(const AnalysisGrid& grid)
       : m_grid(grid), m_misc(grid.usable.size()), m_extent(grid.usable.size()), m_stamp(grid.usable.size(), 0)
   {
   }

   void beginSearch()
   {
      if (++m_generation == 0) {
         std::fill(m_stamp.begin(), m_stamp.end(), 0);
         m_generation = 1;
      }
      m_marked = 0;
   }

   bool usable(const PixelRef& p) const { return m_grid.isUsable(p); }
   int& misc(const PixelRef& p)
   {
      if (!m_grid.inside(p)) {
         m_outsideMisc = -1;
         return m_outsideMisc;
      }
      return m_misc[touch(p)];
   }
   PixelRef& extent(const PixelRef& p)
   {
      if (!m_grid.inside(p)) {
         m_outsideExtent = p;
         return m_outsideExtent;
      }
      return m_extent[touch(p)];
   }

   // Usable cells whose word has left 0 in this search (kept by
   // CountingMarks).
   size_t m_marked = 0;

private:
   const AnalysisGrid& m_grid;
   std::vector<int> m_misc;
   std::vector<PixelRef> m_extent;
   std::vector<uint32_t> m_stamp;
   uint32_t m_generation = 0;
   int m_outsideMisc = -1;
   PixelRef m_outsideExtent;

   size_t touch(const PixelRef& p)
   {
      const size_t i = m_grid.index(p);
      if (m_stamp[i] != m_generation) {
         m_stamp[i] = m_generation;
         m_misc[i] = 0;
         m_extent[i] = p;
      }
      return i;
   }
};

// Counts the usable cells that extractUnseen marks, so that a search can
// stop expanding once every point of the map has been reached: from then on
// an expansion finds nothing.
class CountingMarks
{
public:
   explicit CountingMarks(SearchMarks& marks) : m_marks(marks) {}
   bool usable(const PixelRef& p) const { return m_marks.usable(p); }
   int& misc(const PixelRef& p)
   {
      int& word = m_marks.misc(p);
      if (word == 0) {
         // extractUnseen marks every usable cell whose word it finds at 0.
         m_marks.m_marked++;
      }
      return word;
   }
   PixelRef& extent(const PixelRef& p) { return m_marks.extent(p); }

private:
   SearchMarks& m_marks;
};

struct Worker
{
   explicit Worker(const AnalysisGrid& grid)
       : marks(grid), inNeighbourhood(grid.usable.size(), 0), inSecond(grid.usable.size(), 0)
   {
   }
   SearchMarks marks;
   std::vector<std::vector<PixelRef>> levels;
   std::vector<int> distribution;
   std::vector<PixelRef> neighbourhood;
   std::vector<uint32_t> inNeighbourhood;
   std::vector<uint32_t> inSecond;
   uint32_t localGeneration = 0;
};

// Breadth-first search of the visibility graph from p within radius steps
// (-1 none), then the global measures from its depth distribution. Cost:
// the runs of every node expanded, at most every node of the map.
void globalMeasures(const AnalysisGrid& grid, Worker& w, const PixelRef& p, int radius, bool simple,
                    VisualValues& out)
{
   SearchMarks& marks = w.marks;
   marks.beginSearch();
   CountingMarks counting(marks);
   if (w.levels.empty()) {
      w.levels.emplace_back();
   }
   w.levels[0].clear();
   w.levels[0].push_back(p);
   w.distribution.clear();

   double totalDepth = 0.0;
   double nodeCount = 0.0;
   int k = 0;
   while (!w.levels[static_cast<size_t>(k)].empty()) {
      if (w.levels.size() <= static_cast<size_t>(k) + 1) {
         w.levels.emplace_back();
      }
      std::vector<PixelRef>& level = w.levels[static_cast<size_t>(k)];
      std::vector<PixelRef>& next = w.levels[static_cast<size_t>(k) + 1];
      next.clear();
      w.distribution.push_back(0);
      while (!level.empty()) {
         const PixelRef q = level.back();
         level.pop_back();
         if (!grid.isUsable(q)) {
            continue;
         }
         int& qmisc = counting.misc(q);
         if (qmisc == -1) {
            continue;
         }
         totalDepth += k;
         nodeCount += 1.0;
         w.distribution[static_cast<size_t>(k)] += 1;
         const size_t qi = grid.index(q);
         const bool stops = radius != -1 && (k >= radius || (grid.semiFilled[qi] && ((q.x & 1) || (q.y & 1))));
         qmisc = -1;
         if (stops) {
            continue;
         }
         const bool allReached = marks.m_marked >= grid.usableCount;
         if (!allReached) {
            grid.nodes[qi]->extractUnseenWith(next, counting);
         }
         const PixelRef partner = grid.partners[qi];
         if (partner != PixelRef() && grid.isUsable(partner)) {
            int& pmisc = counting.misc(partner);
            if (pmisc != -1) {
               if (!allReached) {
                  grid.nodes[grid.index(partner)]->extractUnseenWith(next, counting);
               }
               pmisc = -1;
            }
         }
      }
      k++;
   }

   const double n = nodeCount;
   out[NODE_COUNT] = n;
   if (n <= 1.0) {
      out[MEAN_DEPTH] = -1.0;
      out[ENTROPY] = -1.0;
      out[RELATIVISED_ENTROPY] = -1.0;
   }
   else {
      const double md = totalDepth / (n - 1.0);
      out[MEAN_DEPTH] = md;
      if (n > 2.0 && md > 1.0) {
         const double ra = 2.0 * (md - 1.0) / (n - 2.0);
         const double d = 2.0 * (n * (log2Of((n + 2.0) / 3.0) - 1.0) + 1.0) / ((n - 1.0) * (n - 2.0));
         out[INTEGRATION_HH] = orNoValue(1.0 / (ra / d));
         const double pv = 2.0 * (n - log2Of(n) - 1.0) / ((n - 1.0) * (n - 2.0));
         out[INTEGRATION_PVALUE] = orNoValue(1.0 / (ra / pv));
         out[INTEGRATION_TEKL] = totalDepth - n + 1.0 > 1.0
                                     ? orNoValue(std::log((n - 2.0) * 0.5) / std::log(totalDepth - n + 1.0))
                                     : -1.0;
      }
      else {
         out[INTEGRATION_HH] = -1.0;
         out[INTEGRATION_PVALUE] = -1.0;
         out[INTEGRATION_TEKL] = -1.0;
      }
      double entropy = 0.0, relativised = 0.0, factorial = 1.0;
      for (size_t depth = 1; depth < w.distribution.size(); depth++) {
         if (w.distribution[depth] == 0) {
            continue;
         }
         const double share = w.distribution[depth] / (n - 1.0);
         entropy -= share * log2Of(share);
         factorial *= static_cast<double>(depth + 1);
         const double expected = std::pow(md, static_cast<double>(depth)) / factorial * std::exp(-md);
         relativised += log2Of(share / expected) * static_cast<double>(static_cast<float>(share));
      }
      out[ENTROPY] = orNoValue(entropy);
      out[RELATIVISED_ENTROPY] = orNoValue(relativised);
   }
   if (simple) {
      const double hh = out[INTEGRATION_HH];
      out.fill(NOT_WRITTEN);
      out[INTEGRATION_HH] = hh;
   }
}

// Clustering coefficient, control and controllability from the points p
// sees (N) and the points they see (U). Cost: the cells seen by every
// point of N.
void localMeasures(const AnalysisGrid& grid, Worker& w, const PixelRef& p, VisualValues& out)
{
   if (++w.localGeneration == 0) {
      std::fill(w.inNeighbourhood.begin(), w.inNeighbourhood.end(), 0);
      std::fill(w.inSecond.begin(), w.inSecond.end(), 0);
      w.localGeneration = 1;
   }
   const uint32_t gen = w.localGeneration;
   std::vector<PixelRef>& n = w.neighbourhood;
   n.clear();
   grid.nodes[grid.index(p)]->forEachCell([&](const PixelRef& c) {
      if (grid.isUsable(c) && w.inNeighbourhood[grid.index(c)] != gen) {
         w.inNeighbourhood[grid.index(c)] = gen;
         n.push_back(c);
      }
   });
   std::sort(n.begin(), n.end());

   long long edges = 0;
   float control = 0.0f;
   size_t secondCount = 0;
   for (const PixelRef& m : n) {
      long long seen = 0, within = 0;
      grid.nodes[grid.index(m)]->forEachCell([&](const PixelRef& v) {
         if (!grid.isUsable(v)) {
            return;
         }
         const size_t vi = grid.index(v);
         seen++;
         if (w.inNeighbourhood[vi] == gen) {
            within++;
         }
         if (w.inSecond[vi] != gen) {
            w.inSecond[vi] = gen;
            secondCount++;
         }
      });
      // A neighbour that sees nothing has no share of control to give.
      if (seen > 0) {
         control += 1.0f / static_cast<float>(seen);
      }
      edges += within;
   }
   if (n.size() >= 2) {
      const double size = static_cast<double>(n.size());
      out[CLUSTERING] = static_cast<double>(edges) / (size * (size - 1.0));
      out[CONTROL] = control;
      out[CONTROLLABILITY] = secondCount > 0 ? size / static_cast<double>(secondCount) : -1.0;
   }
   else {
      out[CLUSTERING] = -1.0;
      out[CONTROL] = -1.0;
      out[CONTROLLABILITY] = -1.0;
   }
}

// Whether a point read from an old file belongs to an object of the legacy
// data layer with key 0.
bool isGatePoint(GridPoint& cell)
{
   const int64_t at = cell.m_legacyPairs.find_index(0);
   return at != -1 && cell.m_legacyPairs[static_cast<size_t>(at)].value != -1;
}

} // namespace

// Global measures by a breadth-first search of the graph from every point
// (quadratic in the points), local measures from each point's first and
// second neighbourhoods. Points are measured in parallel, each into its own
// record; the values are written on this thread in x-major order.
bool PointMap::computeVisualMeasures(Communicator* comm, const AnalysisOptions& options, bool simple)
{
   long long lastPoll = 0;
   if (comm) {
      intervalElapsed(lastPoll, 0);
      comm->postMessage(2, m_pointCount);
   }
   const bool global = options.globalMeasures != 0;
   const bool local = options.localMeasures != 0 && !simple;
   const int radius = static_cast<int>(options.radius);
   pstring suffix;
   if (global && options.radius != -1.0) {
      suffix = pstring(" R") + pstring(radius, pstring("%d"));
   }

   bool inserted[COLUMN_COUNT] = {};
   pstring names[COLUMN_COUNT];
   for (int c = 0; c < COLUMN_COUNT; c++) {
      names[c] = isLocal(c) ? pstring(BASE_NAMES[c]) : pstring(BASE_NAMES[c]) + suffix;
      inserted[c] = isLocal(c) ? local : (global && (!simple || c == INTEGRATION_HH));
      if (inserted[c]) {
         m_attributes.insertColumn(names[c]);
      }
   }
   int columns[COLUMN_COUNT];
   for (int c = 0; c < COLUMN_COUNT; c++) {
      columns[c] = inserted[c] ? m_attributes.getColumnIndex(names[c]) : -1;
   }

   AnalysisGrid grid;
   std::vector<PixelRef> points;
   std::vector<int> rowsOf;
   if (hasGrid()) {
      grid.cols = cols;
      grid.rows = rows;
      const size_t cells = static_cast<size_t>(cols) * static_cast<size_t>(rows);
      grid.usable.assign(cells, 0);
      grid.semiFilled.assign(cells, 0);
      grid.nodes.assign(cells, nullptr);
      grid.partners.assign(cells, PixelRef());
      for (short x = 0; x < cols; x++) {
         for (short y = 0; y < rows; y++) {
            const PixelRef p(x, y);
            GridPoint& cell = getPoint(p);
            const size_t i = grid.index(p);
            if (!cell.filled() || !cell.m_node) {
               continue;
            }
            grid.usable[i] = 1;
            grid.usableCount++;
            grid.semiFilled[i] = (cell.m_state & GridPoint::SEMIFILLED) ? 1 : 0;
            grid.nodes[i] = cell.m_node.get();
            grid.partners[i] = cell.m_mergePartner;
            if ((grid.semiFilled[i] && ((x & 1) || (y & 1))) || (options.gatePointsOnly && !isGatePoint(cell))) {
               continue;
            }
            const int row = m_attributes.getRowIndex(pixelKey(p));
            if (row == -1) {
               continue;
            }
            points.push_back(p);
            rowsOf.push_back(row);
         }
      }
   }

   std::vector<VisualValues> results(points.size());
   std::vector<uint8_t> finished(points.size(), 0);
   const int threads = parallelThreadCount();
   std::vector<std::unique_ptr<Worker>> workers(static_cast<size_t>(threads));

   auto writeRows = [&](size_t upTo) {
      for (size_t i = 0; i < upTo; i++) {
         for (int c = 0; c < COLUMN_COUNT; c++) {
            if (columns[c] != -1 && !std::isnan(results[i][c])) {
               m_attributes.setValue(rowsOf[i], columns[c], static_cast<float>(results[i][c]));
            }
         }
      }
   };

   try {
      parallelFor(
          0, points.size(),
          [&](size_t i, int worker) {
             std::unique_ptr<Worker>& mine = workers[static_cast<size_t>(worker)];
             if (!mine) {
                mine = std::make_unique<Worker>(grid);
             }
             VisualValues& values = results[i];
             values.fill(NOT_WRITTEN);
             if (global) {
                globalMeasures(grid, *mine, points[i], radius, simple, values);
             }
             if (local) {
                localMeasures(grid, *mine, points[i], values);
             }
             finished[i] = 1;
          },
          progressPoll(comm, lastPoll),
          threads);
   }
   catch (const Communicator::CancelledException&) {
      // The points measured before the first unfinished one keep their values.
      size_t prefix = 0;
      while (prefix < points.size() && finished[prefix]) {
         prefix++;
      }
      writeRows(prefix);
      throw;
   }
   writeRows(points.size());

   int display = -1;
   if (global) {
      display = columns[INTEGRATION_HH];
   }
   else if (local) {
      display = columns[CLUSTERING];
   }
   if (display != -1) {
      m_displayedAttribute = -2;
      setDisplayedAttribute(display);
   }
   return true;
}
