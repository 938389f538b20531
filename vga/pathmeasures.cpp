#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "foundation/communicator.h"
#include "foundation/pstring.h"
#include "maps/analysisoptions.h"
#include "maps/analysisrun.h"
#include "vga/graphsnapshot.h"
#include "vga/pathsearch.h"
#include "vga/pointmap.h"
#include "vga/pointorigins.h"

namespace {

// The columns of each analysis in the order they are inserted.
enum MetricColumn { METRIC_ANGLE, METRIC_DISTANCE, METRIC_STRAIGHT, METRIC_COUNT, METRIC_COLUMNS };
enum AngularColumn { ANGULAR_MEAN, ANGULAR_TOTAL, ANGULAR_COUNT, ANGULAR_COLUMNS };

const char* const METRIC_NAMES[METRIC_COLUMNS] = {
    "Metric Mean Shortest-Path Angle", "Metric Mean Shortest-Path Distance", "Metric Mean Straight-Line Distance",
    "Metric Node Count"};
const char* const ANGULAR_NAMES[ANGULAR_COLUMNS] = {"Angular Mean Depth", "Angular Total Depth",
                                                    "Angular Node Count"};

// A negative radius, or one that is not a number, sets no limit.
bool isLimited(double radius) { return radius >= 0.0; }

// " R" and the radius; the metric text shows whole units for a large radius,
// the angular one only by the map's width.
pstring radiusSuffix(double radius, double mapWidth, PathMeasure measure)
{
   if (!isLimited(radius)) {
      return pstring();
   }
   const double wide = measure == PathMeasure::METRIC ? radius : mapWidth;
   const char* format = wide > 100.0 ? "%.f" : (mapWidth < 1.0 ? "%.4f" : "%.2f");
   return pstring(" R") + pstring(radius, pstring(format));
}

template <size_t N>
std::array<pstring, N> suffixed(const char* const (&names)[N], const pstring& suffix)
{
   std::array<pstring, N> out;
   for (size_t c = 0; c < N; c++) {
      out[c] = pstring(names[c]) + suffix;
   }
   return out;
}

// The mean of a sum over count points; no value without points.
double meanOf(float sum, int count) { return count > 0 ? static_cast<double>(sum) / count : -1.0; }

// Searches from every origin on the run's threads, measure(search, origin,
// values) giving each origin's record; the records are written in origin
// order, the finished prefix kept on a cancel.
template <size_t N, class Measure>
bool runPathAnalysis(PointMap& map, Communicator* comm, const AnalysisOptions& options, PathMeasure kind,
                     const std::array<pstring, N>& names, int displayed, Measure&& measure)
{
   if (!map.isProcessed()) {
      return false;
   }
   AnalysisRun run(comm);
   run.begin(map.m_pointCount);
   OriginResults<N> results;
   std::array<bool, N> wanted;
   wanted.fill(true);
   AttributeTable& table = map.getAttributeTable();
   results.insertColumns(table, names, wanted);

   const size_t cells = map.hasGrid() ? static_cast<size_t>(map.cols) * static_cast<size_t>(map.rows) : 0;
   // The gathered graph, and per worker two floats and a bit a cell.
   AnalysisRun::guard(
       cells * (3 * sizeof(uint64_t) + static_cast<size_t>(run.threads()) * 9),
       [&] {
          const GraphSnapshot graph(map, run.threads());
          const TurnCells turns(map, graph);
          const std::vector<PixelRef> points =
              gatherOrigins(map, graph, options.gatePointsOnly != 0, false, results);
          results.prepare();
          run.forEachTask<PathSearch>(
              points.size(), 1, [&] { return std::make_unique<PathSearch>(graph, turns, kind); },
              [&](size_t first, size_t last, PathSearch& search) {
                 for (size_t i = first; i < last; i++) {
                    search.reset();
                    search.addStart(points[i]);
                    measure(search, points[i], results[i], run);
                    results.finish(i);
                 }
              });
       },
       [&](bool cancelled) {
          if (cancelled) {
             results.writeFinished(table);
          }
       });
   results.writeAll(table);
   map.displayWrittenColumn(results.column(static_cast<size_t>(displayed)));
   return true;
}

} // namespace

// From each point, the shortest walking distance to every point within the
// radius; the means over the points reached of that distance, of the turning
// along the path and of the straight-line distance. Each search costs the
// points that its turn cells see.
bool PointMap::computeMetricMeasures(Communicator* comm, const AnalysisOptions& options)
{
   const double radius = options.radius;
   const double spacing = m_spacing;
   const auto names = suffixed(METRIC_NAMES, radiusSuffix(radius, region.width(), PathMeasure::METRIC));
   return runPathAnalysis<METRIC_COLUMNS>(
       *this, comm, options, PathMeasure::METRIC, names, METRIC_DISTANCE,
       [&](PathSearch& search, const PixelRef& origin, std::array<double, METRIC_COLUMNS>& out, AnalysisRun& run) {
          int count = 0;
          float pathSum = 0.0f, angleSum = 0.0f, straightSum = 0.0f;
          search.run(
              [&](float key) {
                 run.keepGoing();
                 return isLimited(radius) && key * spacing > radius;
              },
                     [&](const PixelRef& q, float key, bool partner) {
                        if (partner) {
                           return;
                        }
                        count++;
                        pathSum += static_cast<float>(key * spacing);
                        angleSum += search.angularDepth(q);
                        const double dx = q.x - origin.x, dy = q.y - origin.y;
                        straightSum += static_cast<float>(spacing * std::sqrt(dx * dx + dy * dy));
                     });
          out[METRIC_ANGLE] = meanOf(angleSum, count);
          out[METRIC_DISTANCE] = meanOf(pathSum, count);
          out[METRIC_STRAIGHT] = meanOf(straightSum, count);
          out[METRIC_COUNT] = count;
       });
}

// From each point, the least turning (in right angles) needed to reach every
// point within the radius: its mean, total and the points reached.
bool PointMap::computeAngularMeasures(Communicator* comm, const AnalysisOptions& options)
{
   const double radius = options.radius;
   const auto names = suffixed(ANGULAR_NAMES, radiusSuffix(radius, region.width(), PathMeasure::ANGULAR));
   return runPathAnalysis<ANGULAR_COLUMNS>(
       *this, comm, options, PathMeasure::ANGULAR, names, ANGULAR_MEAN,
       [&](PathSearch& search, const PixelRef&, std::array<double, ANGULAR_COLUMNS>& out, AnalysisRun& run) {
          int count = 0;
          float angleSum = 0.0f;
          search.run(
              [&](float key) {
                 run.keepGoing();
                 return isLimited(radius) && key > radius;
              },
                     [&](const PixelRef& q, float, bool partner) {
                        if (!partner) {
                           count++;
                           angleSum += search.angularDepth(q);
                        }
                     });
          out[ANGULAR_MEAN] = meanOf(angleSum, count);
          out[ANGULAR_TOTAL] = angleSum;
          out[ANGULAR_COUNT] = count;
       });
}
