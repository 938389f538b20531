// Drives the program as a user would, through its menu commands, tool
// buttons and dialogs, on a virtual display: imports the DXF plan of a
// small office, lays and fills a grid, makes the visibility graph and
// analyses it, turns the drawing into an axial map and that into a segment
// map and analyses it, saves the document and opens it again. Saves a
// picture of each coloured map into the folder and checks the columns the
// analyses made, before and after the file went to disk.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QtTest/QTest>

#include "app/graphdoc.h"
#include "app/mainwindow.h"
#include "app/startup.h"
#include "dialoganswer.h"
#include "dialogs/griddialog.h"
#include "dialogs/makelayerdlg.h"
#include "dialogs/makeoptionsdlg.h"
#include "dialogs/optionsdlg.h"
#include "dialogs/prompts.h"
#include "dialogs/segmentanalysisdlg.h"
#include "document/metagraph.h"
#include "testenv.h"
#include "views/mapview.h"
#include "waiting.h"

namespace {

// A seed in the corridor.
const Point2f SEED(6.0, 3.75);

// Returns false so that a check can print its reason and give up in one return statement.
bool fail(const std::string& what)
{
   std::fprintf(stderr, "FAILED: %s\n", what.c_str());
   return false;
}

// Lets the window system map and paint what was just shown.
void settle(int ms = 300)
{
   QElapsedTimer clock;
   clock.start();
   // Runs for the full time even when nothing is pending. The sleep keeps the loop from spinning,
   // as processEvents returns at once on an empty queue.
   while (clock.elapsed() < ms) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(5);
   }
}

bool waitIdle(QGraphDoc* document)
{
   // All three must hold together: the document not busy, the worker thread ended and the progress
   // dialog gone. This is also true when no job was ever started, so callers check the result of
   // the job as well.
   const bool idle = waitFor(
      [document] {
         return !document->isBusy() && !document->worker().isRunning() &&
                document->progressDialog() == nullptr;
      },
      120000);
   deliverPosted();
   return idle;
}

// Waits until the view has drawn everything it was asked to.
bool waitDrawn(QQuelvaneView* view)
{
   // Lets a repaint that was only just asked for begin; without this the conditions below could
   // hold before any drawing had started.
   settle(200);
   const bool drawn = waitFor(
      [view] {
         return !view->drawingInProgress() && !view->redrawDeferred() &&
                view->document()->pendingRedrawLevel(QGraphDoc::VIEW_MAP) == 0;
      },
      30000);
   // The view being done does not mean that the pixels are on the screen yet, and snapView reads
   // them from there.
   settle(300);
   return drawn;
}

// The colours that cover at least a few pixels, the background apart.
int paintedColours(const QImage& image, QRgb background)
{
   std::map<QRgb, int> counts;
   const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
   for (int y = 0; y < rgb.height(); y++) {
      for (int x = 0; x < rgb.width(); x++) {
         // The alpha byte is forced on here and on the background below, so a background given
         // without alpha still matches its pixels.
         counts[rgb.pixel(x, y) | 0xff000000u]++;
      }
   }
   int colours = 0;
   for (const auto& entry : counts) {
      // Adds one for each colour that passes: a colour on 19 pixels is left out as stray, one on
      // 20 counts.
      colours += entry.first != (background | 0xff000000u) && entry.second >= 20;
   }
   return colours;
}

// A picture of the map view as it stands on the screen.
bool snapView(QQuelvaneView* view, const QString& folder, const char* name, QRgb background)
{
   if (!waitDrawn(view)) {
      return fail(std::string(name) + ": the view did not finish drawing");
   }
   QScreen* screen = QGuiApplication::primaryScreen();
   // The grab copies a rectangle of the screen and does not ask the widget to paint, so the view
   // must lie uncovered on the primary screen, and its corner is needed in screen coordinates.
   const QPoint origin = view->mapToGlobal(QPoint(0, 0));
   const QImage picture =
      screen->grabWindow(0, origin.x(), origin.y(), view->width(), view->height()).toImage();
   const QString file = folder + "/" + name + ".png";
   if (!picture.save(file, "PNG")) {
      return fail("cannot write " + file.toStdString());
   }
   const int colours = paintedColours(picture, background);
   std::printf("%s: %d colours besides the background\n", name, colours);
   // The picture is already written at this point, so a failing run leaves it behind to be looked
   // at. Three colours are the least that pass, so a plan in one or two line colours fails.
   if (colours <= 2) {
      return fail(std::string(name) + ": the map is not coloured");
   }
   return true;
}

bool hasColumn(AttributeTable& table, const char* name)
{
   return table.getColumnIndex(pstring(name)) != -1;
}

// The columns the two analyses made, read through the document.
bool checkColumns(QGraphDoc* document, const char* when)
{
   MetaGraph* model = document->graph();
   if (model == nullptr) {
      return fail(std::string(when) + ": the document is busy");
   }
   PointMaps& points = model->getPointMaps();
   // The size is tested first, so at(0) is not reached when there is no map.
   if (points.size() != 1 || !points.at(0).isProcessed()) {
      return fail(std::string(when) + ": no processed point map");
   }
   AttributeTable& cells = points.at(0).getAttributeTable();
   // The program's simple version: of the global measures only integration.
   for (const char* column : {"Connectivity", "Point First Moment", "Visual Integration [HH]"}) {
      if (!hasColumn(cells, column)) {
         return fail(std::string(when) + ": the point map has no column " + column);
      }
   }
   ShapeGraphs& graphs = model->getShapeGraphs();
   const int64_t segment = graphs.findMapIndex(pstring("Segment Map"));
   // A map found by name must also be of the segment kind. The -1 is tested first, because cast to
   // size_t it would become a huge index.
   if (segment == -1 || graphs.at(static_cast<size_t>(segment)).mapType != MAP_SEGMENT) {
      return fail(std::string(when) + ": no segment map");
   }
   if (graphs.findMapIndex(pstring("Axial Map")) == -1) {
      return fail(std::string(when) + ": the axial map was not kept");
   }
   AttributeTable& lines = graphs.at(static_cast<size_t>(segment)).attributes;
   for (const char* column : {"Angular Mean Depth", "Angular Total Depth", "Angular Node Count"}) {
      if (!hasColumn(lines, column)) {
         return fail(std::string(when) + ": the segment map has no column " + column);
      }
   }
   // A coloured map needs values that differ from place to place.
   for (auto [table, name] : {std::pair<AttributeTable*, const char*>{&cells, "Visual Integration [HH]"},
                              {&lines, "Angular Mean Depth"}}) {
      // Cannot be -1 here, as both names were among the columns checked above.
      const int column = table->getColumnIndex(pstring(name));
      float low = 0.0f;
      float high = 0.0f;
      int valued = 0;
      for (int row = 0; row < table->getRowCount(); row++) {
         const float value = table->getValue(row, column);
         // A value of -1 is taken as "no value" and skipped, so it neither counts as a row nor
         // pulls the low end down.
         if (value == -1.0f) {
            continue;
         }
         // Must come before the comparisons: those with NaN are false, so std::min and std::max
         // could pass over one unnoticed.
         if (!std::isfinite(value)) {
            return fail(std::string(when) + ": " + name + " is not finite");
         }
         // The first value sets both ends, so the starting zeros never count: 3 then 5 gives 3 to
         // 5, not 0 to 5.
         low = valued == 0 ? value : std::min(low, value);
         high = valued == 0 ? value : std::max(high, value);
         valued++;
      }
      // Ten equal values fail too, since high then equals low.
      if (valued < 10 || !(high > low)) {
         return fail(std::string(when) + ": " + name + " does not vary");
      }
      std::printf("%s: %s from %g to %g over %d rows\n", when, name, low, high, valued);
   }
   std::printf("%s: %d cells, %d segments\n", when, cells.getRowCount(),
               lines.getRowCount());
   return true;
}

// Picks the entry of the conversion dialog that makes the kind.
void chooseKind(CMakeLayerDlg& dialog, int kind)
{
   // The position in kindCodes is used as the position in the list box. A kind that is not offered
   // leaves the selection as it was, and the caller notices by the type of map it gets.
   for (size_t i = 0; i < dialog.kindCodes.size(); i++) {
      if (dialog.kindCodes[i] == kind) {
         dialog.c_layer_type->setCurrentIndex(static_cast<int>(i));
      }
   }
}

// Each step builds on the one before, so a step that fails ends the run at once. Failed pictures
// and column checks are only gathered in ok, and the later steps still run.
bool play(const QString& folder)
{
   // Declared before the window, so it is destroyed after it and is still there while the window
   // is torn down.
   ScriptedPrompts prompts;
   MainWindow window;
   // Wholly on the screen, which the pictures are taken from.
   window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry().adjusted(20, 40, -20, -20));
   window.show();
   settle();
   window.OnFileNew();
   deliverPosted();
   QQuelvaneView* view = window.activeMapView();
   if (view == nullptr) {
      return fail("File New made no map view");
   }
   if (QMdiSubWindow* sub = window.mdiArea()->activeSubWindow()) {
      sub->showMaximized();
   }
   settle();
   QGraphDoc* document = view->document();

   // The answer has to be queued before the command, which asks for the file name while it runs.
   prompts.fileAnswers.push_back({folder + "/office.dxf"});
   window.OnFileImport();
   if (!waitIdle(document) || document->graph()->getDrawing().size() != 1) {
      return fail("the DXF plan was not imported");
   }

   {
      // Set up before the command that opens the dialog, and asked afterwards whether the dialog
      // came. The block ends the life of this answer before the next one is made.
      auto answer = whenShown<CGridDialog>([](CGridDialog& dialog) {
         dialog.c_spacing_ctrl->setValue(0.3);
         dialog.OnOK();
      });
      window.OnEditGrid();
      if (!answer->shown()) {
         return fail("Set Grid showed no dialog");
      }
   }
   if (document->graph()->getPointMaps().size() != 1) {
      return fail("Set Grid made no point map");
   }
   // The fill button, then a click on the corridor.
   window.FillButtonTriggered();
   // The pixel to click is worked out from the view, so the view is given time to draw first. The
   // result is not tested, as a click that misses shows in the cell count.
   waitDrawn(view);
   QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, view->physicalPixel(SEED));
   if (!waitIdle(document)) {
      return fail("the fill did not end");
   }
   const int cells = document->graph()->getPointMaps().getDisplayedPointMap().getPointCount();
   std::printf("filled %d cells\n", cells);
   // At a spacing of 0.3 a cell covers 0.09 square units, so 500 cells make 45; a fill that stops
   // close to the seed stays below that.
   if (cells < 500) {
      return fail("the fill from the corridor reached too few cells");
   }
   {
      auto answer = acceptNext<CMakeOptionsDlg>();
      window.OnToolsMakeGraph();
      // The order matters: the graph is looked at only after the wait has succeeded.
      if (!answer->shown() || !waitIdle(document) || !document->graph()->isDisplayedPointMapProcessed()) {
         return fail("no visibility graph");
      }
   }
   {
      auto answer = whenShown<COptionsDlg>([](COptionsDlg& dialog) {
         // Set outright, so that the columns checked later do not depend on what the dialog opens
         // with.
         dialog.c_radio1->setChecked(true);
         dialog.c_global->setChecked(true);
         dialog.OnOK();
      });
      window.OnToolsRun();
      if (!answer->shown() || !waitIdle(document)) {
         return fail("the visibility analysis did not run");
      }
   }
   MetaGraph* model = document->graph();
   AttributeTable& table = model->getPointMaps().getDisplayedPointMap().getAttributeTable();
   model->setDisplayedAttribute(table.getColumnIndex(pstring("Visual Integration [HH]")));
   // The attribute was set on the model directly, so the redraw is asked for here; snapView then
   // waits until no redraw is pending.
   document->requestViewRedraw(QGraphDoc::VIEW_ALL, QGraphDoc::REDRAW_TOTAL);
   bool ok = snapView(view, folder, "vga-visual-integration", window.backgroundColour);

   {
      auto answer = whenShown<CMakeLayerDlg>([](CMakeLayerDlg& dialog) {
         chooseKind(dialog, CMakeLayerDlg::AXIAL);
         dialog.OnOK();
      });
      window.OnLayerConvertDrawing();
      if (!answer->shown() || !waitIdle(document) ||
          document->graph()->getFrontClass() != MetaGraph::VIEWAXIAL) {
         return fail("the drawing was not converted to an axial map");
      }
   }
   {
      auto answer = whenShown<CMakeLayerDlg>([](CMakeLayerDlg& dialog) {
         chooseKind(dialog, CMakeLayerDlg::SEGMENT);
         dialog.OnOK();
      });
      // Works on the map in front, so the axial map made in the step before must still be
      // displayed.
      window.OnLayerConvert();
      if (!answer->shown() || !waitIdle(document) ||
          document->graph()->getDisplayedMapType() != MAP_SEGMENT) {
         return fail("the axial map was not converted to a segment map");
      }
   }
   {
      auto answer = whenShown<CSegmentAnalysisDlg>([](CSegmentAnalysisDlg& dialog) {
         dialog.c_radio2->setChecked(true);
         dialog.OnOK();
      });
      window.OnToolsRunSeg();
      if (!answer->shown() || !waitIdle(document)) {
         return fail("the segment analysis did not run");
      }
   }
   model = document->graph();
   // The table of the map in front, which the conversion above has confirmed to be the segment
   // map.
   AttributeTable* lines = model->getAttributeTable();
   model->setDisplayedAttribute(lines->getColumnIndex(pstring("Angular Mean Depth")));
   document->requestViewRedraw(QGraphDoc::VIEW_ALL, QGraphDoc::REDRAW_TOTAL);
   // The call stands before "&& ok", so the picture is taken even when an earlier check has
   // failed.
   ok = snapView(view, folder, "segment-angular-mean-depth", window.backgroundColour) && ok;
   ok = checkColumns(document, "after the analyses") && ok;

   const QString saved = folder + "/office.graph";
   // A file left by an earlier run would otherwise pass the existence test below.
   QFile::remove(saved);
   prompts.fileAnswers.push_back({saved});
   window.OnFileSaveAs();
   deliverPosted();
   if (!QFile::exists(saved) || document->isModified()) {
      return fail("the document was not saved");
   }
   // The document is unmodified by now, so closing has nothing to save. The old view and document
   // pointers must not be used after this.
   window.mdiArea()->closeAllSubWindows();
   deliverPosted();
   settle();
   if (!window.documents().empty()) {
      return fail("the saved document did not close");
   }
   prompts.fileAnswers.push_back({saved});
   window.OnFileOpen();
   deliverPosted();
   settle();
   QQuelvaneView* reopened = window.activeMapView();
   if (reopened == nullptr) {
      return fail("the saved document did not open");
   }
   if (QMdiSubWindow* sub = window.mdiArea()->activeSubWindow()) {
      sub->showMaximized();
   }
   // The same checks as before saving, now on a document read from disk, so a column lost in the
   // file shows here.
   ok = checkColumns(reopened->document(), "opened again") && ok;
   // No attribute is chosen after opening, so the colours rest on what the file brought back.
   ok = snapView(reopened, folder, "segment-opened-again", window.backgroundColour) && ok;
   // Message boxes do not fail the run, but printing them leaves a trace of any unexpected one.
   for (const QString& text : prompts.boxTexts()) {
      std::printf("box: %s\n", qPrintable(text));
   }
   return ok;
}

}  // namespace

// Exits with 0 when all passed, 1 when the run failed and 2 when it could not start, for want of a
// home folder or the right arguments.
int main(int argc, char** argv)
{
   const auto home = privateHome();
   if (!home) {
      return 2;
   }
   const auto application = startApplication(argc, argv);
   // Read from Qt and not from argv, as Qt takes out the options it handles itself, such as
   // -platform. The program name and the folder remain, hence two.
   const QStringList arguments = QApplication::arguments();
   if (arguments.size() != 2) {
      std::fprintf(stderr, "usage: analysis_end_to_end FOLDER (holding office.dxf)\n");
      return 2;
   }
   return play(arguments[1]) ? 0 : 1;
}
