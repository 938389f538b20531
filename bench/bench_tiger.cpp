#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/import/tiger/tigerdrawing.h"
#include "document/import/tiger/tigermap.h"
#include "bench_support.h"
#include "tests/support/ogr2ogr.h"

// Importing a generated record-type-1 file of 500,000 chains: reading it into
// categories, and reading it then laying the drawing layers out, each in
// MB/s, with the growth of the peak resident size, against GDAL's ogr2ogr
// converting the same file's chains to CSV.

namespace fs = std::filesystem;

namespace {

using benchsupport::peakRssKb;
using benchsupport::secondsSince;

constexpr int chainCount = 500000;

struct Figures
{
   double bytes = 0;
   double readSeconds = 0;
   double importSeconds = 0;
   double gdalSeconds = -1;
   long baselineKb = 0;
   long importPeakKb = 0;
   size_t categories = 0;
};
Figures g_figures;
fs::path g_folder;
fs::path g_file;

// A street grid of chains in a one-degree square, mostly roads of a few
// classes, some railways and some hydrography that the reader skips.
void writeTigerFile(const fs::path& file)
{
   static const char* const classes[] = {"A41", "A41", "A41", "A31", "A15", "A63", "B11", "H11"};
   std::ofstream out(file, std::ios::binary);
   std::string record(228, ' ');
   // GDAL takes a file for TIGER/Line only when its records carry a version.
   record.replace(0, 5, "10000");
   char coordinates[64];
   for (int i = 0; i < chainCount; i++) {
      const char* cfcc = classes[i % 8];
      record.replace(55, 3, cfcc);
      const int column = i % 1000;
      const int row = i / 1000;
      const int lon = -122500000 + column * 1000;
      const int lat = 37500000 + row * 1000;
      std::snprintf(coordinates, sizeof coordinates, "%+010d%+09d%+010d%+09d", lon, lat, lon + 1000,
                    lat + (i % 3) * 500);
      record.replace(190, 38, coordinates);
      out << record << '\n';
   }
}

pqvector<std::wstring> fileList()
{
   pqvector<std::wstring> list;
   list.push_back(g_file.wstring());
   return list;
}

void BM_TigerRead(benchmark::State& state)
{
   for (auto _ : state) {
      TigerMap map;
      auto start = std::chrono::steady_clock::now();
      map.read(fileList(), nullptr);
      g_figures.readSeconds = secondsSince(start);
      g_figures.categories = map.size();
   }
   state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_figures.bytes));
}

void BM_TigerImport(benchmark::State& state)
{
   for (auto _ : state) {
      auto start = std::chrono::steady_clock::now();
      {
         TigerMap map;
         map.read(fileList(), nullptr);
         SpacePixelGroup<ShapeMap> set(pstring("File set"));
         addTigerDrawingLayers(map, set, nullptr);
         g_figures.importSeconds = secondsSince(start);
         g_figures.importPeakKb = peakRssKb();
      }
   }
   state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_figures.bytes));
}

// ogr2ogr converting the file's chains, its output thrown away; -1 when it
// failed.
double gdalSeconds()
{
   auto start = std::chrono::steady_clock::now();
   if (gdalpeer::runOgr2ogr(g_folder,
                            {"-f", "CSV", "-lco", "GEOMETRY=AS_WKT", "chains.csv",
                             g_file.filename().string(), "CompleteChain"},
                            true) != 0) {
      return -1;
   }
   return secondsSince(start);
}

void printSummary()
{
   const Figures& f = g_figures;
   const double mb = f.bytes / 1e6;
   std::printf("\nTIGER/Line import of %d chains (%.1f MB, %zu categories)\n", chainCount, mb,
               f.categories);
   std::printf("  read into categories:      %8.1f MB/s\n", mb / f.readSeconds);
   std::printf("  read and make the layers:  %8.1f MB/s, peak resident size grew by %.1f MB "
               "(%.0f bytes a chain)\n",
               mb / f.importSeconds, (f.importPeakKb - f.baselineKb) / 1024.0,
               (f.importPeakKb - f.baselineKb) * 1024.0 / chainCount);
   if (f.gdalSeconds > 0) {
      std::printf("  GDAL ogr2ogr to CSV:       %8.1f MB/s; our reading is %.2fx, our whole "
                  "import %.2fx its speed\n",
                  mb / f.gdalSeconds, f.gdalSeconds / f.readSeconds,
                  f.gdalSeconds / f.importSeconds);
   } else {
      std::printf("  GDAL ogr2ogr did not run: no ratio against it\n");
   }
}

} // namespace

int main(int argc, char** argv)
{
   gdalpeer::TempFolder scratch(fs::temp_directory_path(), "qv-bench-tiger");
   if (scratch.path.empty()) {
      std::fprintf(stderr, "no scratch folder\n");
      return 1;
   }
   g_folder = scratch.path;
   g_file = g_folder / "TGR06075.RT1";
   writeTigerFile(g_file);
   g_figures.bytes = static_cast<double>(fs::file_size(g_file));
   g_figures.baselineKb = peakRssKb();
   return benchsupport::runOnce(argc, argv,
                              {{"TigerRead/500000 chains", BM_TigerRead},
                               {"TigerImport/500000 chains", BM_TigerImport}},
                              [] {
                                 g_figures.gdalSeconds = gdalSeconds();
                                 printSummary();
                              });
}
