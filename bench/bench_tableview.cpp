// The table window over an attribute table of a million rows: the time to
// open it and the time per block of 40 rows as it is scrolled to the end,
// beside the same for a table of ten thousand rows. The window makes only
// the rows in view, so opening the large table costs about what the small
// one does (beyond the row count given to the widget), and a block at the
// end costs what a block at the start does.
#include <chrono>
#include <cstdio>
#include <memory>

#include <QApplication>
#include <QScrollBar>

#include "app/graphdoc.h"
#include "bench_support.h"
#include "document/metagraph.h"
#include "views/tableview.h"
#include "views/tableviewrules.h"

namespace {

using benchsupport::secondsSince;
using Clock = std::chrono::steady_clock;

struct Figures
{
   double openMs = 0;
   double firstBlocksMs = 0;
   double lastBlocksMs = 0;
   double jumpToEndMs = 0;
   int blocks = 0;
};

Figures results[2];

// A data map whose table holds `rows` rows with three columns of values;
// no shapes, as the window reads only the table.
void fillDocument(QGraphDoc& doc, int rows)
{
   MetaGraph& model = *doc.graph();
   ShapeMap& map = model.getDataMaps().at(static_cast<size_t>(model.addDataMap("Rows")));
   AttributeTable& table = map.attributes;
   const int a = table.insertColumn("Alpha");
   const int b = table.insertColumn("Beta");
   const int c = table.insertColumn("Gamma");
   for (int key = 0; key < rows; key++) {
      const int row = table.insertRow(key);
      table.setValue(row, a, static_cast<float>(key % 977));
      table.setValue(row, b, static_cast<float>(key) * 0.5f);
      table.setValue(row, c, static_cast<float>(rows - key));
   }
   model.setDisplayedAttribute(c);
}

double msSince(Clock::time_point start)
{
   return secondsSince(start) * 1000.0;
}

void measure(benchmark::State& state, int rows, Figures& figures)
{
   for (auto _ : state) {
      QGraphDoc doc;
      fillDocument(doc, rows);

      const auto open = Clock::now();
      auto window = std::make_unique<tableView>(&doc);
      window->setAttribute(Qt::WA_DeleteOnClose, false);
      window->resize(800, 600);
      window->show();
      QApplication::processEvents();
      figures.openMs = msSince(open);

      // Block by block down the first rows, then down the last ones.
      const int blocks = 50;
      QScrollBar* bar = window->verticalScrollBar();
      const auto first = Clock::now();
      for (int i = 1; i <= blocks; i++) {
         bar->setValue(i * TABLE_BLOCK_ROWS);
      }
      figures.firstBlocksMs = msSince(first) / blocks;

      const auto jump = Clock::now();
      bar->setValue(bar->maximum() - (blocks + 1) * TABLE_BLOCK_ROWS);
      figures.jumpToEndMs = msSince(jump);

      const auto last = Clock::now();
      for (int i = blocks; i >= 0; i--) {
         bar->setValue(bar->maximum() - i * TABLE_BLOCK_ROWS);
      }
      figures.lastBlocksMs = msSince(last) / (blocks + 1);
      figures.blocks = blocks;
      if (!window->item(rows - 1, 0)) {
         state.SkipWithError("the last row was not filled");
      }
      state.counters["open_ms"] = figures.openMs;
      state.counters["block_ms"] = figures.lastBlocksMs;
   }
}

void BM_TableWindowSmall(benchmark::State& state)
{
   measure(state, 10000, results[0]);
}

void BM_TableWindowMillion(benchmark::State& state)
{
   measure(state, 1000000, results[1]);
}

void summary()
{
   const Figures& small = results[0];
   const Figures& large = results[1];
   std::printf("\nTable window, 10,000 rows: open %.1f ms, %.3f ms per block of %d rows\n", small.openMs,
               small.lastBlocksMs, TABLE_BLOCK_ROWS);
   std::printf("Table window, 1,000,000 rows: open %.1f ms, %.3f ms per block at the start, "
               "%.3f ms per block at the end, %.1f ms to jump to the end\n",
               large.openMs, large.firstBlocksMs, large.lastBlocksMs, large.jumpToEndMs);
   if (small.openMs > 0 && large.firstBlocksMs > 0) {
      std::printf("ratios in this run: open 1,000,000 / 10,000 rows = %.1f (rows x 100); "
                  "block at the end / at the start = %.2f\n",
                  large.openMs / small.openMs, large.lastBlocksMs / large.firstBlocksMs);
   }
}

} // namespace

int main(int argc, char** argv)
{
   if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
      qputenv("QT_QPA_PLATFORM", "offscreen");
   }
   QApplication application(argc, argv);
   return benchsupport::runOnce(argc, argv,
                                {{"TableWindow/10000", BM_TableWindowSmall},
                                 {"TableWindow/1000000", BM_TableWindowMillion}},
                                summary);
}
