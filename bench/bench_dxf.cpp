#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "document/import/dxf/dxfreader.h"
#include "bench_support.h"
#include "tests/support/ogr2ogr.h"

// Reading a generated DXF of 1,000,000 LINE entities and 10,000 inserts of a
// 20-entity block: MB/s, entities per second and the growth of the peak
// resident size, against the time GDAL's `ogrinfo -so -al` takes over the
// same file in the same run.

namespace fs = std::filesystem;

namespace {

using benchsupport::peakRssKb;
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
   // Every CAD file opens with its header; GDAL takes a file as DXF by it.
   pair(out, 0, "SECTION");
   pair(out, 2, "HEADER");
   pair(out, 9, "$ACADVER");
   pair(out, 1, "AC1009");
   pair(out, 0, "ENDSEC");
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

void BM_DxfRead(benchmark::State& state)
{
   for (auto _ : state) {
      auto start = std::chrono::steady_clock::now();
      {
         DxfReader reader(nullptr);
         std::ifstream in(g_file, std::ios::binary);
         reader.open(in);
         g_figures.readSeconds = secondsSince(start);
         g_figures.peakKb = peakRssKb();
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
double gdalSeconds()
{
   auto start = std::chrono::steady_clock::now();
   if (gdalpeer::runGdalProgram("ogrinfo", g_folder, {"-so", "-al", g_file.filename().string()}, true) != 0) {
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
   g_figures.baselineKb = peakRssKb();
   return benchsupport::runOnce(argc, argv,
                              {{"DxfRead/1000000 lines 10000 inserts", BM_DxfRead}},
                              [] {
                                 g_figures.gdalSeconds = gdalSeconds();
                                 printSummary();
                              });
}
