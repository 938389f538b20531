// Drawing of the 2-D map view into a 1920 x 1080 image: a 100,000-point
// visibility graph map coloured by a column and a 50,000-line axial map.
// Prints the milliseconds of a full redraw and of each chunk of the
// incremental drawing (which the view spreads over paints 100 ms apart),
// and the ratio of the full redraw to painting the same squares or lines
// straight into the image without the maps' cursors and colour scales.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <memory>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "bench_support.h"
#include "document/metagraph.h"
#include "views/mapdrawing.h"
#include "views/maptransform.h"

namespace {

const QSize imageSize(1920, 1080);

// An open square of 317 x 317 = 100,489 points, processed, with a value
// per point that sweeps the colour scale.
std::unique_ptr<MetaGraph> pointDocument()
{
   auto doc = std::make_unique<MetaGraph>();
   const double side = 317;
   doc->getDrawing().push_back(SpacePixelGroup<ShapeMap>(pstring("Plan")));
   auto& set = doc->getDrawing().tail();
   // The layer gets no lines, so there are no walls inside the square to stop the fill.
   set.push_back(ShapeMap(pstring("Walls"), 0));
   set.tail().show = 0;
   // Set by hand, as there are no lines to take an extent from. The drawing gets the same region,
   // which measure falls back on when the document's bounding box is null.
   set.m_region = Rect2f(Point2f(0, 0), Point2f(side, side));
   doc->getDrawing().m_region = set.m_region;
   doc->setStateBits(MetaGraph::LINEDATA);
   doc->defineGrid(1.0, Point2f(0, 0));
   doc->m_showGrid = 0;
   PointMap& map = doc->getDisplayedPointMap();
   map.floodFillPoints(Point2f(side / 2, side / 2), 0, nullptr);
   AttributeTable& table = map.getAttributeTable();
   const int column = table.insertColumn("Value");
   for (int x = 0; x < map.cols; x++) {
      for (int y = 0; y < map.rows; y++) {
         const PixelRef p(static_cast<short>(x), static_cast<short>(y));
         // Only filled points get a row, keyed by their cell.
         if (map.getPoint(p).filled()) {
            const int row = table.insertRow(pixelKey(p));
            // Values run from 0 to 100 and differ between neighbours: x = 10, y = 5 gives 135 %
            // 101 = 34.
            table.setValue(row, column, static_cast<float>((x * 7 + y * 13) % 101));
         }
      }
   }
   // No analysis has run; the flag is set by hand so that the map counts as processed with the
   // column written above.
   map.m_processed = true;
   map.displayWrittenColumn(column);
   return doc;
}

// 50,000 lines of a street grid 1000 x 1000, each street broken into
// short lines.
std::unique_ptr<MetaGraph> axialDocument()
{
   auto doc = std::make_unique<MetaGraph>();
   ShapeGraph& map = doc->getShapeGraphs().at(static_cast<size_t>(doc->addShapeGraph("Streets", 32)));
   const int streets = 250;
   const int perStreet = 100;
   // Room for both directions: 2 * 250 * 100 = 50,000 lines.
   map.initGrid(2 * streets * perStreet, Rect2f(Point2f(0, 0), Point2f(1000, 1000)));
   for (int s = 0; s < streets; s++) {
      // Streets lie 4 apart, from 2 to 998, so they stay inside the 1000 x 1000 region.
      const double at = 2.0 + s * 4.0;
      for (int k = 0; k < perStreet; k++) {
         const double from = k * 10.0;
         // Each piece is 9.5 long in a step of 10, which leaves a gap of 0.5 before the next, and
         // rises by 0.3. The last one starts at 990 and ends at 999.5.
         map.addLineShape(Line(Point2f(from, at), Point2f(from + 9.5, at + 0.3)), false, false);
         map.addLineShape(Line(Point2f(at, from), Point2f(at + 0.3, from + 9.5)), false, false);
      }
   }
   map.refreshDisplay();
   return doc;
}

// What measure found for one map. The full and bare times are the best of three runs; the chunk
// figures come from a single incremental drawing.
struct Figures
{
   const char* name = "";
   int items = 0;
   double fullMs = 0;
   double chunkMeanMs = 0;
   double chunkMaxMs = 0;
   int chunks = 0;
   double bareMs = 0;
};

// Filled by the two benchmarks, one entry per pass of their loops, and read by printFigures.
std::vector<Figures> results;

double msSince(std::chrono::steady_clock::time_point start)
{
   return benchsupport::secondsSince(start) * 1000.0;
}

// Draws the document in full, then chunk by chunk, then through the bare callback, all into one
// image with one transform, so that the three times can be compared. The items count is only
// carried along for the printout.
Figures measure(const char* name, MetaGraph& doc, int items,
                const std::function<void(QPainter&, const MapTransform&)>& bare)
{
   Figures f;
   f.name = name;
   f.items = items;
   MapTransform transform;
   const QRect rect(QPoint(0, 0), imageSize);
   transform.fit(doc.getBoundingBox().isNull() ? doc.getDrawing().m_region : doc.getBoundingBox(), rect);
   MapDrawer drawer(transform);
   QImage image(imageSize, QImage::Format_ARGB32_Premultiplied);

   // full redraws, best of three
   f.fullMs = 1e30;
   // The image is cleared before the clock starts, while restarting the iteration is timed because
   // a redraw needs it. Ending the painter before reading the clock counts the painter's own
   // finishing work too.
   for (int run = 0; run < 3; run++) {
      image.fill(Qt::black);
      const auto start = std::chrono::steady_clock::now();
      drawer.restartIteration(doc, transform.worldRegion(rect));
      QPainter painter(&image);
      drawer.drawStep(painter, &doc, false);
      painter.end();
      f.fullMs = std::min(f.fullMs, msSince(start));
   }

   // the incremental drawing, one chunk a paint
   image.fill(Qt::black);
   drawer.restartIteration(doc, transform.worldRegion(rect));
   double total = 0;
   bool more = true;
   // Each chunk gets its own painter, as a separate paint of the view would, and its set-up is
   // part of the chunk's time. The loop ends when drawStep reports that nothing is left.
   while (more) {
      const auto start = std::chrono::steady_clock::now();
      QPainter painter(&image);
      more = drawer.drawStep(painter, &doc, true);
      painter.end();
      const double ms = msSince(start);
      total += ms;
      f.chunkMaxMs = std::max(f.chunkMaxMs, ms);
      f.chunks++;
   }
   // The loop above runs at least once before it tests more, so chunks is never zero here.
   f.chunkMeanMs = total / f.chunks;

   // A start value far above a real time, so that the first run replaces it in std::min.
   f.bareMs = 1e30;
   for (int run = 0; run < 3; run++) {
      image.fill(Qt::black);
      const auto start = std::chrono::steady_clock::now();
      QPainter painter(&image);
      bare(painter, transform);
      painter.end();
      f.bareMs = std::min(f.bareMs, msSince(start));
   }
   return f;
}

// The document is built once, outside the loop. The callback paints one square for each grid cell,
// in a single colour, without looking up attribute values.
void BM_PointMapDrawing(benchmark::State& state)
{
   auto doc = pointDocument();
   PointMap& map = doc->getDisplayedPointMap();
   for (auto _ : state) {
      results.push_back(measure("visibility graph map", *doc, map.getPointCount(),
                                [&map, &doc](QPainter& painter, const MapTransform& t) {
                                   // This drawer is made only to ask for the feature size, so that
                                   // the bare squares are as large as those the map drawing uses.
                                   // The size s is a half side: s = 2 gives squares of 4 x 4
                                   // pixels around the cell centre.
                                   MapDrawer drawer(t);
                                   const int s = drawer.featureSize(*doc);
                                   for (int x = 0; x < map.cols; x++) {
                                      for (int y = 0; y < map.rows; y++) {
                                         const QPoint p = t.toScreen(map.depixelate(
                                             PixelRef(static_cast<short>(x), static_cast<short>(y))));
                                         painter.fillRect(QRect(p.x() - s, p.y() - s, 2 * s, 2 * s),
                                                          QColor::fromRgb(0xFF22CCDDu));
                                      }
                                   }
                                }));
   }
}

void BM_AxialMapDrawing(benchmark::State& state)
{
   auto doc = axialDocument();
   ShapeGraph& map = doc->getShapeGraphs().at(0);
   for (auto _ : state) {
      results.push_back(measure("axial map", *doc, map.getShapeCount(),
                                [&map](QPainter& painter, const MapTransform& t) {
                                   // The pen is set once for all lines, so the bare run pays for
                                   // no colour change between them.
                                   painter.setPen(QPen(QColor::fromRgb(0xFF3333DDu), 1));
                                   for (int i = 0; i < map.getShapeCount(); i++) {
                                      const Line& l = map.shapeAt(i).region;
                                      painter.drawLine(t.toScreen(l.leftEnd()), t.toScreen(l.rightEnd()));
                                   }
                                }));
   }
}

void printFigures()
{
   std::printf("\n2-D map drawing into %d x %d (chunks of %d items, one per 100 ms paint):\n",
               imageSize.width(), imageSize.height(), MapDrawer::chunkSize + 2);
   for (const Figures& f : results) {
      std::printf("  %-22s %7d items: full redraw %8.1f ms; %2d chunks, %6.1f ms each on average, "
                  "%6.1f ms at most; full redraw / bare painting of the same items %.2f\n",
                  f.name, f.items, f.fullMs, f.chunks, f.chunkMeanMs, f.chunkMaxMs,
                  f.bareMs > 0 ? f.fullMs / f.bareMs : 0.0);
   }
}

} // namespace

int main(int argc, char** argv)
{
   // Has to come before the application object, since Qt picks its platform plugin while
   // constructing it. The offscreen plugin lets the benchmark run without a display.
   qputenv("QT_QPA_PLATFORM", "offscreen");
   QGuiApplication application(argc, argv);
   return benchsupport::runOnce(argc, argv,
                                {{"point map drawing", BM_PointMapDrawing},
                                 {"axial map drawing", BM_AxialMapDrawing}},
                                printFigures);
}
