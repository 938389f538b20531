/*
 * Times saving and opening one large document against moving the same bytes without any parsing.
 * The document is built on first use and shared from then on; the save leaves a temporary file
 * that the open and the raw copy both read, so the save has to run first. Sizes and times gather
 * in one global record, from which the summary works out the rates before it deletes the temporary
 * files.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <memory>
#include <vector>

#include <unistd.h>

#include "axial/shapegraph.h"
#include "bench_streets.h"
#include "bench_support.h"
#include "document/metagraph.h"
#include "foundation/parallelfor.h"
#include "maps/analysisoptions.h"

// Saves and opens a document holding a point map of about 100,000 points
// with its visibility graph and local visual measures, a 20,000-line axial
// map and its segment map, and prints the file's size, the rates of a save
// and an open, and each against copying the same bytes between memory and
// a file, the most a save or an open could do.

namespace {

namespace fs = std::filesystem;

// A block of rooms 30 units square, each wall broken by a door in its
// middle, so that one fill from a seed reaches every room.
void addRooms(MetaGraph& doc, int roomsAcross, int roomsDown, double side)
{
   doc.getDrawing().push_back(SpacePixelGroup<ShapeMap>(pstring("File set")));
   auto& set = doc.getDrawing().tail();
   set.push_back(ShapeMap(pstring("Walls"), 0));
   ShapeMap& layer = set.tail();
   const double width = roomsAcross * side;
   const double height = roomsDown * side;
   // Half the width of the opening: with a side of 30, an inner wall runs from 0 to 14 and from 16
   // to 30, leaving a door two units wide.
   const double door = 1.0;
   auto wall = [&](Point2f a, Point2f b) { layer.addLineShape(Line(a, b), false, false); };
   for (int i = 0; i <= roomsDown; i++) {
      const double y = i * side;
      for (int j = 0; j < roomsAcross; j++) {
         const double x0 = j * side;
         const double mid = x0 + side / 2;
         // The outer walls have no door, which keeps the fill inside the block.
         if (i == 0 || i == roomsDown) {
            wall(Point2f(x0, y), Point2f(x0 + side, y));
         } else {
            wall(Point2f(x0, y), Point2f(mid - door, y));
            wall(Point2f(mid + door, y), Point2f(x0 + side, y));
         }
      }
   }
   for (int j = 0; j <= roomsAcross; j++) {
      const double x = j * side;
      for (int i = 0; i < roomsDown; i++) {
         const double y0 = i * side;
         const double mid = y0 + side / 2;
         if (j == 0 || j == roomsAcross) {
            wall(Point2f(x, y0), Point2f(x, y0 + side));
         } else {
            wall(Point2f(x, y0), Point2f(x, mid - door));
            wall(Point2f(x, mid + door), Point2f(x, y0 + side));
         }
      }
   }
   // The walls are put straight into the layer, not imported, so the extent of the set and of the
   // drawing and the document's line data flag are set by hand here.
   const Rect2f extent(Point2f(0, 0), Point2f(width, height));
   set.m_region = extent;
   doc.getDrawing().m_region = extent;
   doc.setStateBits(MetaGraph::LINEDATA);
}

// Appends a map to the document and fills it with the lines. The grid is set up for the line count
// and extent before the first line goes in. The new map is the last one, so callers fetch it with
// tail() straight afterwards.
void addLineMap(MetaGraph& doc, const char* name, int type, const std::vector<Line>& lines, const Rect2f& extent)
{
   doc.addShapeGraph(pstring(name), type);
   ShapeGraph& map = doc.getShapeGraphs().tail();
   map.initGrid(static_cast<int>(lines.size()), extent);
   for (const Line& l : lines) {
      map.addLineShape(l, false, false);
   }
}

// The counts are set while the document is built; the times are those of the latest pass.
struct Figures
{
   size_t points = 0, axialLines = 0, segments = 0;
   double fileBytes = 0, saveSeconds = 0, openSeconds = 0, rawWriteSeconds = 0, rawReadSeconds = 0;
} g_figures;

// Runs its steps once, in an order they depend on: the drawing comes before the grid, the filled
// points before their graph, the graph before the measures, and the axial connections before the
// segments cut from them.
MetaGraph& document()
{
   static std::unique_ptr<MetaGraph> doc = [] {
      auto owned = std::make_unique<MetaGraph>();
      MetaGraph& d = *owned;
      addRooms(d, 11, 11, 30.0);
      // The block is 11 * 30 = 330 units across, so a spacing of 1 gives about 330 * 330 = 108,900
      // grid positions before the fill chooses among them.
      d.defineGrid(1.0, Point2f(0.5, 0.5));
      PointMap& points = d.getDisplayedPointMap();
      // The seed lies near the middle of the first room, which spans 0 to 30 both ways, well clear
      // of its walls.
      points.floodFillPoints(Point2f(15.25, 15.25), 0, nullptr);
      setParallelThreadCount(0);
      points.makeGraph(nullptr, false, -1.0);
      AnalysisOptions local;
      // Only the local measures are computed, so the file carries their columns without the cost
      // of the global ones.
      local.localMeasures = 1;
      local.globalMeasures = 0;
      points.computeVisualMeasures(nullptr, local, false);

      const std::vector<Line> streets = benchstreets::streetGrid(20000, 60.0);
      const Rect2f extent = benchstreets::extentOf(streets);
      addLineMap(d, "Axial Map", MAP_AXIAL, streets, extent);
      ShapeGraph& axial = d.getShapeGraphs().tail();
      axial.makeConnections();
      prefvec<Line> segments;
      prefvec<Connector> made;
      axial.makeSegments(segments, made, 0.1);
      // Copied in order into the container addLineMap takes. The order matters because the
      // connectors in made are given to the new map as they are, to match its shapes.
      std::vector<Line> segmentLines;
      for (size_t i = 0; i < segments.size(); i++) {
         segmentLines.push_back(segments[i]);
      }
      addLineMap(d, "Segment Map", MAP_SEGMENT, segmentLines, axial.region);
      ShapeGraph& seg = d.getShapeGraphs().tail();
      // The connectors made with the segments supply both the attributes and the connections, so
      // the segment map needs no search for crossings of its own.
      seg.initSegmentAttributes(made);
      seg.setSegmentConnections(made);
      g_figures.points = static_cast<size_t>(points.getPointCount());
      g_figures.axialLines = static_cast<size_t>(axial.getShapeCount());
      g_figures.segments = static_cast<size_t>(seg.getShapeCount());
      return owned;
   }();
   return *doc;
}

// The process id keeps simultaneous runs apart, while repeated calls within one run give the same
// path, which is how the save and the open meet.
fs::path filePath()
{
   return fs::temp_directory_path() / ("quelvanor_bench_" + std::to_string(::getpid()) + ".graph");
}

void BM_Save(benchmark::State& state)
{
   // Fetched ahead of the loop, so that building the document on first use is not timed as part of
   // a save.
   MetaGraph& doc = document();
   for (auto _ : state) {
      auto start = std::chrono::steady_clock::now();
      if (doc.write(pstring(filePath().string().c_str()), MetaGraph::CURRENT_VERSION, false) != 0) {
         state.SkipWithError("save failed");
      }
      g_figures.saveSeconds = benchsupport::secondsSince(start);
   }
   // Taken after the last save; the summary's rates all rest on this size.
   g_figures.fileBytes = static_cast<double>(fs::file_size(filePath()));
}

void BM_Open(benchmark::State& state)
{
   for (auto _ : state) {
      // An empty document for each pass, made before the clock starts and destroyed after the time
      // is taken, so only the read counts.
      MetaGraph opened;
      auto start = std::chrono::steady_clock::now();
      if (opened.read(pstring(filePath().string().c_str())) != MetaGraph::READ_OK) {
         state.SkipWithError("open failed");
      }
      g_figures.openSeconds = benchsupport::secondsSince(start);
   }
}

fs::path rawPath()
{
   return fs::temp_directory_path() / ("quelvanor_bench_" + std::to_string(::getpid()) + ".raw");
}

// The saved file's bytes written from memory to a file and read back into
// memory, as a copy would move them.
void BM_RawBytes(benchmark::State& state)
{
   // Loads the file left by the save before any timing, so the write below starts from memory.
   std::vector<char> bytes(static_cast<size_t>(fs::file_size(filePath())));
   {
      std::ifstream in(filePath(), std::ios::binary);
      in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
   }
   for (auto _ : state) {
      auto start = std::chrono::steady_clock::now();
      {
         // The inner block closes the stream before the time is taken, so flushing its buffer
         // counts as part of the write.
         std::ofstream out(rawPath(), std::ios::binary | std::ios::trunc);
         out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      }
      g_figures.rawWriteSeconds = benchsupport::secondsSince(start);
      // Allocated and zeroed before the clock restarts, to keep that cost out of the read.
      std::vector<char> back(bytes.size());
      start = std::chrono::steady_clock::now();
      {
         std::ifstream in(rawPath(), std::ios::binary);
         in.read(back.data(), static_cast<std::streamsize>(back.size()));
         if (in.gcount() != static_cast<std::streamsize>(back.size())) {
            state.SkipWithError("raw read failed");
         }
      }
      g_figures.rawReadSeconds = benchsupport::secondsSince(start);
   }
}

// Both sides move the same bytes, so the ratio of rates is the inverse ratio of times: a raw write
// of 0.1 s against a save of 0.4 s prints 0.25.
void printSummary()
{
   const double mb = g_figures.fileBytes / 1e6;
   std::printf("\n.graph file of %zu points with their graph and local measures, %zu axial lines and %zu segments\n",
               g_figures.points, g_figures.axialLines, g_figures.segments);
   std::printf("file: %.1f MB\n", mb);
   std::printf("save: %.1f MB/s (%.3f s); raw write %.1f MB/s; save / raw write rate: %.2f\n",
               mb / g_figures.saveSeconds, g_figures.saveSeconds, mb / g_figures.rawWriteSeconds,
               g_figures.rawWriteSeconds / g_figures.saveSeconds);
   std::printf("open: %.1f MB/s (%.3f s); raw read %.1f MB/s; open / raw read rate: %.2f\n",
               mb / g_figures.openSeconds, g_figures.openSeconds, mb / g_figures.rawReadSeconds,
               g_figures.rawReadSeconds / g_figures.openSeconds);
   // With an error code, removing a file that is absent or locked does not throw.
   std::error_code ignored;
   fs::remove(filePath(), ignored);
   fs::remove(rawPath(), ignored);
}

} // namespace

int main(int argc, char** argv)
{
   // Listed in the order the files require: the open and the raw copy read what the save wrote.
   return benchsupport::runOnce(argc, argv, {{"Save", BM_Save}, {"Open", BM_Open}, {"RawBytes", BM_RawBytes}}, printSummary);
}
