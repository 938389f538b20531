#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "axial/axialpolygons.h"
#include "axial/shapegraph.h"
#include "bench_support.h"

// The all-line map and the two fewest-line maps of an office floor and of
// an urban block plan, each at two sizes: the corners reached, the lines of
// each map, the seconds of each step and how they grow with the plan.

namespace {

struct Drawing
{
   std::vector<Line> walls;
   std::vector<std::vector<Point2f>> outlines; // closed polylines
   Point2f seed;
   int units = 0; // rooms or blocks
};

DrawingFileSets drawingOf(const Drawing& plan)
{
   ShapeMap layer("walls", 0);
   for (const Line& l : plan.walls) {
      layer.addLineShape(l, false, false);
   }
   for (const auto& outline : plan.outlines) {
      pqvector<Point2f> list;
      for (const Point2f& p : outline) {
         list.push_back(p);
      }
      layer.addPolyShape(list, false, false);
   }
   SpacePixelGroup<ShapeMap> set("plan.dxf");
   set.push_back(layer);
   DrawingFileSets drawing("drawing");
   drawing.push_back(set);
   return drawing;
}

void wall(Drawing& d, double x0, double y0, double x1, double y1)
{
   d.walls.push_back(Line(Point2f(x0, y0), Point2f(x1, y1)));
}

// A floor of `bands` corridors along x, each with `perSide` rooms 4 wide
// and 5 deep on either side, a door of 1 into each; a corridor along the
// left edge joins the corridors. Rooms of neighbouring bands share their
// back wall.
Drawing officeFloor(int bands, int perSide)
{
   const double roomW = 4, roomD = 5, corridor = 2, left = 2, t = 0.2;
   const double bandH = 2 * roomD + corridor;
   const double width = left + roomW * perSide, height = bandH * bands;
   Drawing d;
   d.units = 2 * bands * perSide;
   d.seed = Point2f(1, 1);
   wall(d, 0, 0, width, 0);
   wall(d, width, 0, width, height);
   wall(d, width, height, 0, height);
   wall(d, 0, height, 0, 0);
   for (int b = 0; b < bands; b++) {
      const double y0 = bandH * b;
      const double lowTop = y0 + roomD, highBottom = y0 + roomD + corridor, top = y0 + bandH;
      // Corridor walls, t thick, with a door per room: each piece between
      // doors is a closed outline, so the jambs are corners.
      for (double y : {lowTop, highBottom}) {
         double from = left;
         for (int j = 0; j <= perSide; j++) {
            const double to = j < perSide ? left + roomW * j + 1.5 : width;
            d.outlines.push_back({Point2f(from, y - t / 2), Point2f(to, y - t / 2), Point2f(to, y + t / 2),
                                  Point2f(from, y + t / 2)});
            from = to + 1.0;
         }
      }
      if (b + 1 < bands) {
         wall(d, left, top, width, top);
      }
      // The rooms' walls along the left corridor, and the dividers.
      for (int j = 0; j < perSide; j++) {
         const double x = left + roomW * j;
         wall(d, x, y0, x, lowTop - t / 2);
         wall(d, x, highBottom + t / 2, x, top);
      }
   }
   return d;
}

// Blocks in a grid of `rows` x `cols`, each a closed outline of about
// 40 x 30 set back from streets of 10; sizes and set-backs vary by a fixed
// stream so that the corners do not all line up.
Drawing urbanBlocks(int rows, int cols)
{
   uint32_t state = 12345u;
   auto next = [&state]() {
      state = state * 1664525u + 1013904223u;
      return static_cast<double>(state >> 8) / static_cast<double>(1u << 24);
   };
   const double pitchX = 50, pitchY = 40;
   Drawing d;
   d.units = rows * cols;
   d.seed = Point2f(5, 5);
   // The site boundary, so that the streets are a space the walk can
   // cross from the seed.
   const double siteW = 10 + pitchX * cols, siteH = 10 + pitchY * rows;
   d.outlines.push_back({Point2f(0, 0), Point2f(siteW, 0), Point2f(siteW, siteH), Point2f(0, siteH)});
   for (int r = 0; r < rows; r++) {
      for (int c = 0; c < cols; c++) {
         const double x0 = 10 + pitchX * c + 2 * next(), y0 = 10 + pitchY * r + 2 * next();
         const double x1 = 10 + pitchX * c + 40 - 2 * next(), y1 = 10 + pitchY * r + 30 - 2 * next();
         // Every other block has a notch cut into one corner.
         if ((r + c) % 2 == 0) {
            const double nx = x1 - 8 - 4 * next(), ny = y1 - 6 - 4 * next();
            d.outlines.push_back({Point2f(x0, y0), Point2f(x1, y0), Point2f(x1, ny), Point2f(nx, ny),
                                  Point2f(nx, y1), Point2f(x0, y1)});
         } else {
            d.outlines.push_back({Point2f(x0, y0), Point2f(x1, y0), Point2f(x1, y1), Point2f(x0, y1)});
         }
      }
   }
   return d;
}

struct Figures
{
   int units = 0;
   int vertices = 0, reached = 0, corners = 0; // plan vertices, those reached, the convex ones
   int allLines = 0, subsets = 0, minimal = 0;
   double allLineSeconds = 0, fewestSeconds = 0;
};
std::map<std::string, Figures> g_figures;

int linesOf(ShapeGraphs& graphs, const char* name)
{
   for (size_t i = 0; i < graphs.size(); i++) {
      if (graphs[i].getName() == pstring(name)) {
         return graphs[i].getShapeCount();
      }
   }
   return -1;
}

void run(benchmark::State& state, const std::string& key, const Drawing& plan)
{
   Figures& f = g_figures[key];
   f.units = plan.units;
   for (auto _ : state) {
      DrawingFileSets drawing = drawingOf(plan);
      ShapeGraphs graphs;
      auto start = std::chrono::steady_clock::now();
      if (!graphs.makeAllLineMap(nullptr, drawing, plan.seed)) {
         state.SkipWithError("no all-line map");
         return;
      }
      f.allLineSeconds = benchsupport::secondsSince(start);
      start = std::chrono::steady_clock::now();
      if (!graphs.makeFewestLineMaps(nullptr, true)) {
         state.SkipWithError("no fewest-line maps");
         return;
      }
      f.fewestSeconds = benchsupport::secondsSince(start);

      // A vertex may be reached from several sides; each counts once.
      std::set<int> reached, convex;
      const auto& handled = graphs.polygons->handledVertices;
      for (size_t i = 0; i < handled.size(); i++) {
         reached.insert(handled[i].key.vertex);
         if (handled[i].convex) {
            convex.insert(handled[i].key.vertex);
         }
      }
      f.vertices = graphs.polygons->vertexCount();
      f.reached = static_cast<int>(reached.size());
      f.corners = static_cast<int>(convex.size());
      f.allLines = graphs[static_cast<size_t>(graphs.allLineMapIndex)].getShapeCount();
      f.subsets = linesOf(graphs, "Fewest-Line Map (Subsets)");
      f.minimal = linesOf(graphs, "Fewest-Line Map (Minimal)");
   }
   state.counters["vertices"] = f.vertices;
   state.counters["reached"] = f.reached;
   state.counters["corners"] = f.corners;
   state.counters["all_lines"] = f.allLines;
   state.counters["subsets"] = f.subsets;
   state.counters["minimal"] = f.minimal;
}

constexpr int kOfficeSmall[2] = {2, 10}; // 40 rooms
constexpr int kOfficeLarge[2] = {4, 26}; // 208 rooms
constexpr int kUrbanSmall[2] = {4, 4};
constexpr int kUrbanLarge[2] = {12, 12};

void BM_OfficeSmall(benchmark::State& s) { run(s, "office small", officeFloor(kOfficeSmall[0], kOfficeSmall[1])); }
void BM_OfficeLarge(benchmark::State& s) { run(s, "office large", officeFloor(kOfficeLarge[0], kOfficeLarge[1])); }
void BM_UrbanSmall(benchmark::State& s) { run(s, "urban small", urbanBlocks(kUrbanSmall[0], kUrbanSmall[1])); }
void BM_UrbanLarge(benchmark::State& s) { run(s, "urban large", urbanBlocks(kUrbanLarge[0], kUrbanLarge[1])); }

double ratio(double large, double small) { return small > 0 ? large / small : 0.0; }

void summary()
{
   std::printf("\n(units: rooms or blocks; vertices: of the plan; reached: by the walk; corners: the convex"
               " ones reached)\n");
   std::printf("%-13s %6s %8s %8s %8s %9s %8s %8s %10s %10s\n", "plan", "units", "vertices", "reached", "corners",
               "all-line", "subsets", "minimal", "all-line s", "fewest s");
   for (const auto& [key, f] : g_figures) {
      std::printf("%-13s %6d %8d %8d %8d %9d %8d %8d %10.3f %10.3f\n", key.c_str(), f.units, f.vertices, f.reached,
                  f.corners, f.allLines, f.subsets, f.minimal, f.allLineSeconds, f.fewestSeconds);
   }
   for (const char* plan : {"office", "urban"}) {
      const Figures& s = g_figures[std::string(plan) + " small"];
      const Figures& l = g_figures[std::string(plan) + " large"];
      std::printf("%s growth (large / small): units x%.2f, reached x%.2f, corners x%.2f, all-line lines x%.2f, "
                  "subsets x%.2f, minimal x%.2f, all-line seconds x%.2f, fewest-line seconds x%.2f\n",
                  plan, ratio(l.units, s.units), ratio(l.reached, s.reached), ratio(l.corners, s.corners), ratio(l.allLines, s.allLines),
                  ratio(l.subsets, s.subsets), ratio(l.minimal, s.minimal),
                  ratio(l.allLineSeconds, s.allLineSeconds), ratio(l.fewestSeconds, s.fewestSeconds));
   }
}

} // namespace

int main(int argc, char** argv)
{
   return benchsupport::runOnce(argc, argv,
                                {{"AllLine/OfficeSmall", BM_OfficeSmall},
                                 {"AllLine/OfficeLarge", BM_OfficeLarge},
                                 {"AllLine/UrbanSmall", BM_UrbanSmall},
                                 {"AllLine/UrbanLarge", BM_UrbanLarge}},
                                summary);
}
