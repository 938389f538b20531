#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "document/import/dxf/dxfreader.h"
#include "document/metagraph.h"
#include "foundation/communicator.h"
#include "bench_support.h"
#include "tests/support/ogr2ogr.h"

// Reading a generated DXF of 1,000,000 LINE entities and 10,000 inserts of a
// 20-entity block: MB/s, entities per second and the growth of the peak
// resident size, against the time GDAL's `ogrinfo -so -al` takes over the
// same file in the same run. Then importing generated plans into a document,
// as the user waits for it: one of 100,000 lines (walls on 12 layers, a
// tenth of them in closed room outlines) and one of 1,000,000, each timed,
// with the growth of the peak resident size over the import per line and
// per shape, and ogrinfo's time over the same file.

namespace fs = std::filesystem;

namespace {

using benchsupport::secondsSince;

constexpr int lineCount = 1000000;
constexpr int insertCount = 10000;
constexpr int blockEntities = 20;

struct Figures
{
   double bytes = 0;
   double readSeconds = 0;
   double gdalSeconds = -1;
   long baselineKb = 0;
   long peakKb = 0;
   uint64_t entities = 0;
};
Figures g_figures;
fs::path g_folder;

struct Plan
{
   int lines = 0;
   fs::path file;
   double bytes = 0;
   double importSeconds = 0;
   double peakBytes = 0;
   long shapes = 0;
   double gdalSeconds = -1;
};
Plan g_plans[2];
fs::path g_file;

void pair(std::ofstream& out, int code, const char* value)
{
   out << (code < 10 ? "  " : code < 100 ? " " : "") << code << '\n' << value << '\n';
}

void pair(std::ofstream& out, int code, double value)
{
   char text[32];
   std::snprintf(text, sizeof text, "%.6f", value);
   pair(out, code, text);
}

// Every CAD file opens with its header; GDAL takes a file as DXF by it.
void writeHeader(std::ofstream& out, const char* version)
{
   pair(out, 0, "SECTION");
   pair(out, 2, "HEADER");
   pair(out, 9, "$ACADVER");
   pair(out, 1, version);
   pair(out, 0, "ENDSEC");
}

void line(std::ofstream& out, const char* layer, double x1, double y1, double x2, double y2)
{
   pair(out, 0, "LINE");
   pair(out, 8, layer);
   pair(out, 10, x1);
   pair(out, 20, y1);
   pair(out, 30, 0.0);
   pair(out, 11, x2);
   pair(out, 21, y2);
   pair(out, 31, 0.0);
}

// A plan of short walls over 20 layers, and a furniture block (16 lines,
// two arcs, a circle and a polyline) placed at 10,000 turned positions.
void writeDxfFile(const fs::path& file)
{
   std::ofstream out(file, std::ios::binary);
   writeHeader(out, "AC1009");
   pair(out, 0, "SECTION");
   pair(out, 2, "BLOCKS");
   pair(out, 0, "BLOCK");
   pair(out, 8, "0");
   pair(out, 2, "DESK");
   pair(out, 70, "0");
   pair(out, 10, 0.0);
   pair(out, 20, 0.0);
   pair(out, 30, 0.0);
   for (int i = 0; i < blockEntities - 4; i++) {
      line(out, "0", i * 0.1, 0.0, i * 0.1, 1.0);
   }
   for (int i = 0; i < 2; i++) {
      pair(out, 0, "ARC");
      pair(out, 8, "0");
      pair(out, 10, 1.0 + i);
      pair(out, 20, 1.0);
      pair(out, 30, 0.0);
      pair(out, 40, 0.5);
      pair(out, 50, 0.0);
      pair(out, 51, 90.0);
   }
   pair(out, 0, "CIRCLE");
   pair(out, 8, "0");
   pair(out, 10, 0.5);
   pair(out, 20, 0.5);
   pair(out, 30, 0.0);
   pair(out, 40, 0.25);
   pair(out, 0, "LWPOLYLINE");
   pair(out, 8, "0");
   pair(out, 90, "4");
   pair(out, 70, "1");
   const double corners[4][2] = {{0.0, 0.0}, {2.0, 0.0}, {2.0, 1.0}, {0.0, 1.0}};
   for (const auto& corner : corners) {
      pair(out, 10, corner[0]);
      pair(out, 20, corner[1]);
   }
   pair(out, 0, "ENDBLK");
   pair(out, 8, "0");
   pair(out, 0, "ENDSEC");

   pair(out, 0, "SECTION");
   pair(out, 2, "ENTITIES");
   char layer[16];
   for (int i = 0; i < lineCount; i++) {
      std::snprintf(layer, sizeof layer, "WALLS-%02d", (i / 1000) % 20);
      const double x = (i % 1000) * 3.0;
      const double y = (i / 1000) * 3.0;
      line(out, layer, x, y, x + 2.5, y + (i % 7) * 0.25);
   }
   for (int i = 0; i < insertCount; i++) {
      pair(out, 0, "INSERT");
      pair(out, 8, "FURNITURE");
      pair(out, 2, "DESK");
      pair(out, 10, (i % 100) * 30.0);
      pair(out, 20, (i / 100) * 30.0);
      pair(out, 30, 0.0);
      pair(out, 50, (i % 8) * 45.0);
   }
   pair(out, 0, "ENDSEC");
   pair(out, 0, "EOF");
}

// Nine lines in ten are single walls, the tenth room a closed LWPOLYLINE
// of four sides: every plan line is one straight piece of the drawing.
void writePlan(const fs::path& file, int lines)
{
   std::ofstream out(file, std::ios::binary);
   writeHeader(out, "AC1015");
   pair(out, 0, "SECTION");
   pair(out, 2, "ENTITIES");
   char layer[16];
   int written = 0;
   for (int i = 0; written < lines; i++) {
      std::snprintf(layer, sizeof layer, "A-WALL-%02d", (i / 500) % 12);
      const double x = (i % 400) * 3.0;
      const double y = (i / 400) * 3.0;
      if (i % 10 == 9 && lines - written >= 4) {
         pair(out, 0, "LWPOLYLINE");
         pair(out, 8, layer);
         pair(out, 90, "4");
         pair(out, 70, "1");
         const double corners[4][2] = {{0, 0}, {2.5, 0}, {2.5, 2.0}, {0, 2.0}};
         for (const auto& c : corners) {
            pair(out, 10, x + c[0]);
            pair(out, 20, y + c[1]);
         }
         written += 4;
         continue;
      }
      pair(out, 0, "LINE");
      pair(out, 8, layer);
      pair(out, 10, x);
      pair(out, 20, y);
      pair(out, 30, 0.0);
      pair(out, 11, x + 2.5);
      pair(out, 21, y + (i % 7) * 0.25);
      pair(out, 31, 0.0);
      written++;
   }
   pair(out, 0, "ENDSEC");
   pair(out, 0, "EOF");
}

// Starts a measurement of the peak resident size: memory freed before is
// given back first, so that it cannot hide what the measured work takes.
long startPeak()
{
   malloc_trim(0);
   benchsupport::resetPeakRss();
   return benchsupport::residentKb();
}

long peakKb()
{
   return benchsupport::statusKb("VmHWM:");
}

class SilentCommunicator : public Communicator
{
public:
   void postMessage(int, int) override {}
};

void importPlan(benchmark::State& state, Plan& plan)
{
   for (auto _ : state) {
      const long before = startPeak();
      auto start = std::chrono::steady_clock::now();
      {
         MetaGraph doc;
         SilentCommunicator comm;
         comm.setInputFile(plan.file.string());
         if (doc.importDrawingFiles(comm, 0x21) != 1) {
            state.SkipWithError("import failed");
            return;
         }
         plan.importSeconds = secondsSince(start);
         plan.peakBytes = (peakKb() - before) * 1024.0;
         plan.shapes = 0;
         for (size_t i = 0; i < doc.getDrawing().tail().size(); i++) {
            plan.shapes += doc.getDrawing().tail().at(i).getShapeCount();
         }
      }
   }
   state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plan.bytes));
}

void BM_PlanImport(benchmark::State& state)
{
   importPlan(state, g_plans[0]);
}

void BM_BigPlanImport(benchmark::State& state)
{
   importPlan(state, g_plans[1]);
}

void BM_DxfRead(benchmark::State& state)
{
   for (auto _ : state) {
      g_figures.baselineKb = startPeak();
      auto start = std::chrono::steady_clock::now();
      {
         DxfReader reader(nullptr);
         std::ifstream in(g_file, std::ios::binary);
         reader.open(in);
         g_figures.readSeconds = secondsSince(start);
         g_figures.peakKb = peakKb();
         uint64_t entities = 0;
         for (size_t i = 0; i < reader.layers().size(); i++) {
            const DxfLayer& l = reader.layers()[i];
            entities += l.points.size() + l.lines.size() + l.polylines.size() + l.arcs.size() +
                        l.circles.size() + l.splines.size();
         }
         g_figures.entities = entities;
      }
   }
   state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_figures.bytes));
}

// ogrinfo summarising every layer of the file (it reads all features to
// count them), its output thrown away; -1 when it failed.
double gdalSeconds(const fs::path& file)
{
   auto start = std::chrono::steady_clock::now();
   if (gdalpeer::runGdalProgram("ogrinfo", g_folder, {"-so", "-al", file.filename().string()}, true) != 0) {
      return -1;
   }
   return secondsSince(start);
}

void printSummary()
{
   const Figures& f = g_figures;
   const double mb = f.bytes / 1e6;
   std::printf("\nDXF reading of %d lines and %d inserts of a %d-entity block (%.1f MB)\n", lineCount,
               insertCount, blockEntities, mb);
   std::printf("  our reader:        %8.1f MB/s, %.2f million entities/s (%llu held), peak resident "
               "size grew by %.1f MB\n",
               mb / f.readSeconds, f.entities / f.readSeconds / 1e6,
               static_cast<unsigned long long>(f.entities), (f.peakKb - f.baselineKb) / 1024.0);
   if (f.gdalSeconds > 0) {
      std::printf("  GDAL ogrinfo -so -al: %5.1f MB/s; our reader is %.2fx its speed\n", mb / f.gdalSeconds,
                  f.gdalSeconds / f.readSeconds);
   } else {
      std::printf("  GDAL ogrinfo did not run: no ratio against it\n");
   }
   std::printf("\nDXF import into a document (peak: growth of the peak resident size over the import)\n");
   for (Plan& plan : g_plans) {
      plan.gdalSeconds = gdalSeconds(plan.file);
      std::printf("  %8d lines (%.1f MB, %ld shapes): %.3f s, %.1f MB/s, peak %.1f MB = %.0f bytes a line, "
                  "%.0f a shape",
                  plan.lines, plan.bytes / 1e6, plan.shapes, plan.importSeconds,
                  plan.bytes / 1e6 / plan.importSeconds, plan.peakBytes / 1e6, plan.peakBytes / plan.lines,
                  plan.peakBytes / static_cast<double>(plan.shapes));
      if (plan.gdalSeconds > 0) {
         std::printf("; GDAL ogrinfo -so -al %.3f s\n", plan.gdalSeconds);
      } else {
         std::printf("; GDAL ogrinfo did not run\n");
      }
   }
}

} // namespace

int main(int argc, char** argv)
{
   gdalpeer::TempFolder scratch(fs::temp_directory_path(), "qv-bench-dxf");
   if (scratch.path.empty()) {
      std::fprintf(stderr, "no scratch folder\n");
      return 1;
   }
   g_folder = scratch.path;
   g_file = g_folder / "plan.dxf";
   writeDxfFile(g_file);
   g_figures.bytes = static_cast<double>(fs::file_size(g_file));
   const int sizes[2] = {100000, 1000000};
   for (int i = 0; i < 2; i++) {
      Plan& plan = g_plans[i];
      plan.lines = sizes[i];
      plan.file = g_folder / ("plan" + std::to_string(sizes[i]) + ".dxf");
      writePlan(plan.file, plan.lines);
      plan.bytes = static_cast<double>(fs::file_size(plan.file));
   }
   return benchsupport::runOnce(argc, argv,
                                {{"DxfPlanImport/100000 lines", BM_PlanImport},
                                 {"DxfPlanImport/1000000 lines", BM_BigPlanImport},
                                 {"DxfRead/1000000 lines 10000 inserts", BM_DxfRead}},
                                [] {
                                   g_figures.gdalSeconds = gdalSeconds(g_file);
                                   printSummary();
                                });
}
