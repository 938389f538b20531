// Draws the scatter plot of two visibility measures of a small plan, with
// its trend line, equation and r², and the table window of the same map,
// and saves both as pictures for people to look at. Fails when a picture
// could not be written or shows nothing of what it should.
#include <cstdio>
#include <set>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>

#include "app/graphdoc.h"
#include "document/metagraph.h"
#include "maps/analysisoptions.h"
#include "testenv.h"
#include "tests/document/metagraph_test_support.h"
#include "views/plotview.h"
#include "views/tableview.h"

namespace {

// An L-shaped room with a short wall standing into it, so that the points
// see very different amounts of it.
bool buildPlan(MetaGraph& model)
{
   doctest::addDrawing(model,
                       {Line(Point2f(0, 0), Point2f(12, 0)), Line(Point2f(12, 0), Point2f(12, 5)),
                        Line(Point2f(12, 5), Point2f(5, 5)), Line(Point2f(5, 5), Point2f(5, 10)),
                        Line(Point2f(5, 10), Point2f(0, 10)), Line(Point2f(0, 10), Point2f(0, 0)),
                        Line(Point2f(8, 0), Point2f(8, 3))},
                       doctest::rect(0, 0, 12, 10));
   if (!model.defineGrid(0.5, Point2f(0, 0))) {
      return false;
   }
   PointMap& map = model.getDisplayedPointMap();
   if (!map.floodFillPoints(Point2f(2, 2), 0, nullptr) || !map.makeGraph(nullptr, false, -1.0)) {
      return false;
   }
   AnalysisOptions options;
   options.outputType = 1;
   options.globalMeasures = 1;
   options.localMeasures = 1;
   return map.computeVisualMeasures(nullptr, options, false);
}

int countColours(const QImage& image, QRgb colour, std::set<QRgb>* all)
{
   int count = 0;
   for (int y = 0; y < image.height(); y++) {
      for (int x = 0; x < image.width(); x++) {
         const QRgb pixel = image.pixel(x, y);
         count += pixel == colour;
         if (all) {
            all->insert(pixel);
         }
      }
   }
   return count;
}

bool save(const QImage& image, const QString& file)
{
   if (!image.save(file)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
      return false;
   }
   std::printf("saved %s\n", qPrintable(file));
   return true;
}

} // namespace

int main(int argc, char** argv)
{
   const auto home = privateHome();
   if (!home) {
      return 2;
   }
   QApplication application(argc, argv);
   if (argc != 2 || !QDir().mkpath(argv[1])) {
      std::fprintf(stderr, "usage: plottable_pictures FOLDER\n");
      return 2;
   }
   const QString folder = QString::fromLocal8Bit(argv[1]);

   QGraphDoc doc;
   doc.setTitle("Plan");
   MetaGraph& model = *doc.graph();
   if (!buildPlan(model)) {
      std::fprintf(stderr, "the plan could not be analysed\n");
      return 1;
   }
   AttributeTable& table = *model.getAttributeTable();
   const int connectivity = table.getColumnIndex("Connectivity");
   const int integration = table.getColumnIndex("Visual Integration [HH]");
   if (connectivity < 0 || integration < 0) {
      std::fprintf(stderr, "the measures are missing\n");
      return 1;
   }
   model.setDisplayedAttribute(integration);

   int failures = 0;
   {
      QPlotView plot(&doc);
      plot.resize(800, 600);
      plot.setAxisColumn(0, connectivity, true);
      plot.setAxisColumn(1, integration, true);
      plot.toggleTrendLine();
      plot.toggleEquation();
      plot.toggleRSquared();
      plot.show();
      QApplication::processEvents();
      const QImage image = plot.grab().toImage().convertToFormat(QImage::Format_RGB32);
      std::set<QRgb> colours;
      // The axes, labels, titles and the trend line in the foreground
      // colour, and the points in the colours of the scale.
      const int lines = countColours(image, 0xFF80FF80, &colours);
      if (!plot.regression().defined() || lines < 1000 || colours.size() < 8) {
         std::fprintf(stderr, "the scatter plot shows too little: %d line pixels, %zu colours\n", lines,
                      colours.size());
         failures++;
      }
      failures += !save(image, folder + "/scatter-plot.png");
   }
   // Two rows selected, so that their boxes show ticked.
   {
      pvector<int> keys;
      keys.push_back(table.getRowKey(table.displayIndex[1].index));
      keys.push_back(table.getRowKey(table.displayIndex[3].index));
      model.getDisplayedPointMap().selectPoints(keys, false);
   }
   {
      tableView window(&doc);
      window.setAttribute(Qt::WA_DeleteOnClose, false);
      window.resize(900, 500);
      window.show();
      QApplication::processEvents();
      const QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
      std::set<QRgb> colours;
      countColours(image, 0, &colours);
      if (window.rowCount() != table.getRowCount() || !window.item(0, 0) || colours.size() < 8 ||
          window.item(1, 0)->checkState() != Qt::Checked || window.item(2, 0)->checkState() != Qt::Unchecked) {
         std::fprintf(stderr, "the table window shows too little\n");
         failures++;
      }
      failures += !save(image, folder + "/table-window.png");
   }
   return failures == 0 ? 0 : 1;
}
