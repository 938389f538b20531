/*
 * Writes a drawing to a scratch folder, then times two passes over it: a plain getline loop and an
 * import into a new MetaGraph. Both benchmarks read the path in g_file and leave their results in
 * g_figures, so main has to write the file and fill in the starting figures before it runs them.
 * The summary comes last and sets the import's time against the scan's.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_support.h"
#include "document/metagraph.h"
#include "foundation/communicator.h"
#include "tests/support/ogr2ogr.h"

// Importing a generated plain-text drawing of 500,000 lines (blocks of two
// points on a street grid) into a document, in MB/s, with the growth of the
// peak resident size, against a bare pass reading the same file line by
// line, which bounds what any reader of it can reach.

namespace fs = std::filesystem;

namespace {

using benchsupport::peakRssKb;
using benchsupport::secondsSince;

constexpr int lineCount = 500000;

struct Figures
{
   double bytes = 0;
   double scanSeconds = 0;
   double importSeconds = 0;
   long baselineKb = 0;
   long importPeakKb = 0;
   int shapes = 0;
};
Figures g_figures;
fs::path g_file;

void writeTextDrawing(const fs::path& file)
{
   std::ofstream out(file, std::ios::binary);
   out << "# generated street grid\n";
   // The longest block is 53 characters, with x up to 12500.00 and y up to 6246.00, so it fits.
   char text[128];
   for (int i = 0; i < lineCount; i++) {
      const double x = (i % 1000) * 12.5;
      const double y = (i / 1000) * 12.5;
      const double dy = (i % 3) * 4.25;
      std::snprintf(text, sizeof text, "begin polyline\n%.2f %.2f\n%.2f %.2f\nend\n", x, y, x + 12.5,
                    y + dy);
      out << text;
   }
}

class SilentCommunicator : public Communicator
{
public:
   void postMessage(int, int) override {}
};

void BM_LineScan(benchmark::State& state)
{
   for (auto _ : state) {
      auto start = std::chrono::steady_clock::now();
      std::ifstream in(g_file, std::ios::binary);
      std::string line;
      size_t total = 0;
      while (std::getline(in, line)) {
         total += line.size();
      }
      benchmark::DoNotOptimize(total);
      g_figures.scanSeconds = secondsSince(start);
   }
   state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_figures.bytes));
}

void BM_TextDrawingImport(benchmark::State& state)
{
   for (auto _ : state) {
      auto start = std::chrono::steady_clock::now();
      {
         // The inner scope destroys the document after the clock is read, so importSeconds leaves
         // out the teardown, which the benchmark's own time includes.
         MetaGraph doc;
         SilentCommunicator comm;
         comm.setInputFile(g_file.string());
         if (doc.importDrawingFiles(comm, 0x11) != 1) {
            state.SkipWithError("import failed");
            return;
         }
         g_figures.importSeconds = secondsSince(start);
         g_figures.importPeakKb = peakRssKb();
         g_figures.shapes = doc.getDrawing().tail().tail().getShapeCount();
      }
   }
   state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_figures.bytes));
}

void printSummary()
{
   const Figures& f = g_figures;
   const double mb = f.bytes / 1e6;
   std::printf("\nPlain-text drawing import of %d lines (%.1f MB, %d shapes made)\n", lineCount, mb,
               f.shapes);
   std::printf("  bare line-by-line read:   %8.1f MB/s\n", mb / f.scanSeconds);
   // A growth of 102,400 kB prints as 100.0 MB and 210 bytes a line: here a MB is 1024 x 1024
   // bytes, while the speeds count in 1e6.
   std::printf("  import into a document:   %8.1f MB/s (%.2fx the bare read's time), peak resident "
               "size grew by %.1f MB (%.0f bytes a line)\n",
               mb / f.importSeconds, f.importSeconds / f.scanSeconds,
               (f.importPeakKb - f.baselineKb) / 1024.0,
               (f.importPeakKb - f.baselineKb) * 1024.0 / lineCount);
}

} // namespace

int main(int argc, char** argv)
{
   gdalpeer::TempFolder scratch(fs::temp_directory_path(), "qv-bench-textdrawing");
   if (scratch.path.empty()) {
      std::fprintf(stderr, "no scratch folder\n");
      return 1;
   }
   g_file = scratch.path / "grid.kvr";
   writeTextDrawing(g_file);
   // The stream in writeTextDrawing is closed by now, so nothing is still buffered when the size
   // is taken.
   g_figures.bytes = static_cast<double>(fs::file_size(g_file));
   // The peak never falls, so the baseline has to be read before the import raises it.
   g_figures.baselineKb = peakRssKb();
   return benchsupport::runOnce(argc, argv,
                                {{"LineScan/500000 lines", BM_LineScan},
                                 {"TextDrawingImport/500000 lines", BM_TextDrawingImport}},
                                printSummary);
}
