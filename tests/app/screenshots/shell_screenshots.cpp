// Starts the program as its main does, drives it through the prompt seam
// and saves pictures of what it shows into the given folder, checking that
// each scene shows what it should; with --check, verifies that every
// picture exists and is not blank.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include "app/cmscommunicator.h"
#include "app/graphdoc.h"
#include "app/mainwindow.h"
#include "app/startup.h"
#include "dialogs/optionsdlg.h"
#include "dialogs/prompts.h"
#include "document/metagraph.h"
#include "testenv.h"
#include "tests/support/pictureshows.h"
#include "views/mapview.h"
#include "views/tableview.h"
#include "waiting.h"

namespace {

// Lets the window system map and paint what was just shown.
void settle()
{
   QElapsedTimer clock;
   clock.start();
   while (clock.elapsed() < 300) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(5);
   }
}

// Saves a picture of the whole screen (so that dialogs show over the main
// window) under the name; false when it could not be saved.
using Snap = std::function<bool(const char* name)>;

struct Scene
{
   // The pictures the scene takes, in order.
   std::vector<const char*> pictures;
   // Plays the scene on a fresh main window, taking its pictures; false
   // (with a line on stderr) when the program did not show what it should.
   std::function<bool(MainWindow&, const QString& folder, const Snap& snap)> play;
};

QString pictureFile(const QString& folder, const char* name)
{
   return folder + "/" + name + ".png";
}

bool fail(const char* what)
{
   std::fprintf(stderr, "%s\n", what);
   return false;
}

QString copyData(const QString& fixture, const QString& to)
{
   QFile::remove(to);
   QFile::copy(QString(QV_TEST_DATA) + "/" + fixture, to);
   return to;
}

// Runs one job on the document and waits for it to end.
bool runJob(QGraphDoc* document, std::unique_ptr<CMSCommunicator> comm, const char* title)
{
   document->startJob(std::move(comm), title);
   return waitFor([document] { return !document->isBusy(); }, 60000) &&
          waitFor([document] { return document->progressDialog() == nullptr; });
}

// What the screen shows of the widget now.
QImage onScreen(const QWidget* widget)
{
   QApplication::processEvents();
   QScreen* screen = QGuiApplication::primaryScreen();
   const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
   return screen->grabWindow(0, origin.x(), origin.y(), widget->width(), widget->height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// Whether two pictures of the same widget agree everywhere but in the
// rectangle (widget coordinates) that something stood over in one of them.
bool sameOutside(const QImage& a, const QImage& b, const QRect& covered)
{
   if (a.size() != b.size()) {
      return false;
   }
   for (int y = 0; y < a.height(); y++) {
      for (int x = 0; x < a.width(); x++) {
         if (!covered.contains(x, y) && a.pixel(x, y) != b.pixel(x, y)) {
            return false;
         }
      }
   }
   return true;
}

// The top-level window's frame in the coordinates of the widget.
QRect frameOver(const QWidget* window, const QWidget* widget)
{
   const QRect frame = window->frameGeometry();
   return QRect(widget->mapFromGlobal(frame.topLeft()), frame.size()).adjusted(-2, -2, 2, 2);
}

// Answers the next modal dialog of the class once it is up: `act` sees it
// first (a picture, checks, perhaps a click), then, when still open, it is
// closed with `result`.
template <class Dialog>
class AnswerNext
{
public:
   AnswerNext(std::function<void(Dialog&)> act, int result)
   {
      QObject::connect(&m_poll, &QTimer::timeout, [this, act, result] {
         auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
         if (dialog == nullptr || !dialog->isVisible() || seen) {
            return;
         }
         seen = true;
         m_poll.stop();
         act(*dialog);
         if (dialog->isVisible()) {
            dialog->done(result);
         }
      });
      m_poll.start(50);
   }
   bool seen = false;

private:
   QTimer m_poll;
};

// The office plan imported into a new document and its floor filled with
// points at the spacing, through the program's own commands.
QGraphDoc* filledOffice(MainWindow& window, const QString& folder, double spacing)
{
   window.OnFileNew();
   QGraphDoc* document = window.activeDocument();
   {
      ScriptedPrompts prompts;
      prompts.fileAnswers = {{copyData("office_plan.txt", folder + "/office.kvr")}};
      document->importFiles();
      if (!waitFor([document] { return !document->isBusy(); }, 20000) ||
          document->graph()->getDrawing().size() != 1) {
         fail("the drawing import did not end with the plan");
         return nullptr;
      }
   }
   if (!document->graph()->defineGrid(spacing, Point2f(0, 0))) {
      fail("no grid");
      return nullptr;
   }
   auto fill = std::make_unique<CMSCommunicator>(document);
   fill->setFunction(CMSCommunicator::FILLGRID);
   fill->seedPoint = Point2f(1.1, 3.1);
   fill->setOption(0, 0);
   if (!runJob(document, std::move(fill), "Filling")) {
      fail("the fill did not end");
      return nullptr;
   }
   return document;
}

// The office with its visibility graph, saved, closed and opened again as
// File Open does.
bool openSavedDocument(MainWindow& window, const QString& folder, const Snap& snap)
{
   const QString path = folder + "/office.graph";
   QFile::remove(path);
   {
      QGraphDoc* document = filledOffice(window, folder, 0.25);
      if (document == nullptr) {
         return false;
      }
      auto graph = std::make_unique<CMSCommunicator>(document);
      graph->setFunction(CMSCommunicator::MAKEGRAPH);
      if (!runJob(document, std::move(graph), "Constructing graph")) {
         return fail("the graph build did not end");
      }
      ScriptedPrompts prompts;
      prompts.fileAnswers = {{path}};
      window.OnFileSave();
      if (!QFile::exists(path) || document->isModified()) {
         return fail("the office was not saved");
      }
      window.mdiArea()->closeAllSubWindows();
      if (!waitFor([&window] { return window.documents().empty(); })) {
         return fail("the saved office did not close");
      }
   }
   ScriptedPrompts prompts;
   prompts.fileAnswers = {{path}};
   window.OnFileOpen();
   if (!waitFor([&window] { return window.activeMapView() != nullptr; })) {
      return fail("the opened document has no active map view");
   }
   if (!prompts.boxTexts().empty()) {
      return fail("opening the saved document showed a message");
   }
   QQuelvaneView* view = window.activeMapView();
   if (!view->isVisible() || view->windowTitle() != "office:Map View") {
      return fail("the map view is not shown with the document's title");
   }
   if (!view->document()->graph()->isDisplayedPointMapProcessed()) {
      return fail("the opened office lost its visibility graph");
   }
   for (const char* dock : {"IndexWindow", "AttributesListWindow"}) {
      auto* widget = window.findChild<QDockWidget*>(dock);
      if (widget == nullptr || !widget->isVisible()) {
         return fail("a dock is missing");
      }
   }
   settle();
   return snap("main-window-with-document");
}

// A drawing that cannot be read: the worker's warning over the progress
// dialog, as Qt shows it.
bool importError(MainWindow& window, const QString& folder, const Snap& snap)
{
   window.OnFileNew();
   QGraphDoc* document = window.activeDocument();
   const QString broken = folder + "/broken.dxf";
   {
      QFile file(broken);
      file.open(QIODevice::WriteOnly);
      file.write("0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nnot-a-number\n");
   }
   bool snapped = false;
   QString text;
   // The real box: photographed and answered once it is up.
   QTimer poll;
   QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || snapped) {
         return;
      }
      snapped = true;
      text = box->text();
      settle();
      snap("import-error");
      box->button(QMessageBox::Ok)->click();
   });
   poll.start(50);
   {
      // Only the file dialog is scripted: the warning is Qt's own box.
      class FilesOnly : public QtPrompts
      {
      public:
         QString picked;
         QStringList getOpenFileNames(QWidget*, const QString&, const QString&, const QString&,
                                      QString*) override
         {
            return {picked};
         }
      } filesOnly;
      filesOnly.picked = broken;
      setPrompts(&filesOnly);
      document->importFiles();
      if (!waitFor([document] { return !document->isBusy(); }, 20000)) {
         setPrompts(nullptr);
         return fail("the import did not end");
      }
      setPrompts(nullptr);
   }
   if (!snapped ||
       text != "The file \"broken.dxf\" could not be imported: line 8 holds no number where the drawing needs one.") {
      return fail("the import error was not shown");
   }
   return true;
}

// A long visibility graph, photographed while it runs and as it is
// cancelled. The map view shows the filled floor whole all the while, as it
// stood before the job, and draws it once more after it.
bool progressAndCancel(MainWindow& window, const QString& folder, const Snap& snap)
{
   QGraphDoc* document = filledOffice(window, folder, 0.04);
   if (document == nullptr) {
      return false;
   }
   QQuelvaneView* view = document->mapView();
   // The filled floor, partly drawn when the job starts; the view completes
   // it before the job takes the model.
   auto graph = std::make_unique<CMSCommunicator>(document);
   graph->setFunction(CMSCommunicator::MAKEGRAPH);
   const QString title = "Constructing graph...";
   document->startJob(std::move(graph), title);
   QProgressDialog* dialog = document->progressDialog();
   if (dialog == nullptr || !waitFor([dialog] { return dialog->value() > 0; }, 20000)) {
      return fail("the graph build showed no progress");
   }
   // Long enough in for the time estimate to show, where the job allows.
   waitFor([dialog] { return dialog->labelText().contains("Estimated"); }, 5000);
   settle();
   if (!document->isBusy()) {
      return fail("the graph build ended before its picture");
   }
   if (dialog->labelText().contains("0 of 0") || !dialog->labelText().startsWith(title)) {
      return fail("the progress dialog does not name the job that posts no steps");
   }
   if (dialog->parentWidget() != &window || dialog->windowModality() != Qt::WindowModal) {
      std::fprintf(stderr, "progress dialog at %d,%d %dx%d\n", dialog->frameGeometry().x(),
                   dialog->frameGeometry().y(), dialog->width(), dialog->height());
      return fail("the progress dialog is not modal over the main window");
   }
   const QRect covered = frameOver(dialog, view);
   const QImage midJob = onScreen(view);
   bool ok = snap("progress-mid-job");
   QElapsedTimer sinceCancel;
   sinceCancel.start();
   dialog->findChild<QPushButton*>()->click();
   if (dialog->labelText() != " attempting to cancel") {
      return fail("cancelling did not say so");
   }
   QApplication::processEvents();
   const QImage cancelled = onScreen(view);
   ok = snap("cancel") && ok;
   if (!waitFor([document] { return !document->isBusy(); }, 20000)) {
      return fail("the cancelled job did not end");
   }
   // A job of minutes ends about a second after Cancel; the bound leaves
   // room for the sanitizers and a loaded machine.
   const qint64 cancelMs = sinceCancel.elapsed();
   std::printf("the graph build ended %lld ms after Cancel\n", static_cast<long long>(cancelMs));
   if (cancelMs > 3000) {
      return fail("the graph build went on for seconds after Cancel");
   }
   waitFor([document] { return document->progressDialog() == nullptr; });
   // The redraw that the job's end asks for, drawn to its end.
   waitFor(
      [document, view] {
         return document->pendingRedrawLevel(QGraphDoc::VIEW_MAP) == 0 && !view->redrawDeferred() &&
                !view->drawingInProgress();
      },
      20000);
   settle();
   waitFor([view] { return !view->drawingInProgress(); }, 20000);
   settle();
   const QImage after = onScreen(view);
   ok = snap("after-cancel") && ok;
   // Mid-job and at the cancel the view shows one picture, whole: every row
   // that the picture after the job draws on is drawn on then too (no band
   // left black).
   auto drawnRows = [&covered](const QImage& image) {
      const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
      std::vector<bool> rows(static_cast<size_t>(image.height()), false);
      for (int y = 0; y < image.height(); y++) {
         for (int x = 0; x < image.width() && !rows[static_cast<size_t>(y)]; x++) {
            rows[static_cast<size_t>(y)] = !covered.contains(x, y) && image.pixel(x, y) != background;
         }
      }
      return rows;
   };
   const std::vector<bool> rowsAfter = drawnRows(after);
   const std::vector<bool> rowsMidJob = drawnRows(midJob);
   bool whole = sameOutside(midJob, cancelled, covered);
   for (size_t y = 0; y < rowsAfter.size() && y < rowsMidJob.size(); y++) {
      whole = whole && (!rowsAfter[y] || rowsMidJob[y]);
   }
   if (!whole) {
      midJob.save(folder + "/view-mid-job.png");
      after.save(folder + "/view-after-cancel.png");
      return fail("the map view mid-job or at the cancel is not the whole picture");
   }
   return ok;
}

// The analysis options dialog of the visibility graph opens over the main
// window it belongs to.
bool dialogOverWindow(MainWindow& window, const QString& folder, const Snap& snap)
{
   QGraphDoc* document = filledOffice(window, folder, 0.5);
   if (document == nullptr) {
      return false;
   }
   auto graph = std::make_unique<CMSCommunicator>(document);
   graph->setFunction(CMSCommunicator::MAKEGRAPH);
   if (!runJob(document, std::move(graph), "Constructing graph...")) {
      return fail("the graph build did not end");
   }
   settle();
   bool placed = false;
   bool snapped = false;
   AnswerNext<COptionsDlg> answer(
      [&](COptionsDlg& dialog) {
         settle();
         placed = dialog.parentWidget() == &window && dialog.isModal();
         snapped = snap("options-dialog-over-window");
      },
      QDialog::Rejected);
   window.OnToolsRun();
   if (!answer.seen || !snapped) {
      return fail("the analysis options dialog was not shown");
   }
   if (!placed) {
      return fail("the analysis options dialog is not modal over the main window");
   }
   return true;
}

// Clicks the header section of the table, as a person does.
void clickHeader(tableView* table, int section)
{
   QHeaderView* header = table->horizontalHeader();
   const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                   header->height() / 2);
   for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, at, header->viewport()->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                        Qt::NoModifier);
      QApplication::sendEvent(header->viewport(), &event);
   }
}

// The measures in the table window: whole names in the headers; a click on
// the last header moves the attribute list's highlight to its column.
bool tableAndAttributeList(MainWindow& window, const QString& folder, const Snap& snap)
{
   QGraphDoc* document = filledOffice(window, folder, 0.5);
   if (document == nullptr) {
      return false;
   }
   for (int code : {int(CMSCommunicator::MAKEGRAPH), int(CMSCommunicator::ANALYSEGRAPH)}) {
      auto job = std::make_unique<CMSCommunicator>(document);
      job->setFunction(code);
      if (!runJob(document, std::move(job), "Working")) {
         return fail("the graph or its analysis did not end");
      }
   }
   settle();
   window.OnViewTable();
   settle();
   auto* table = qobject_cast<tableView*>(document->view(QGraphDoc::VIEW_TABLE));
   if (table == nullptr) {
      return fail("no table window");
   }
   if (auto* sub = qobject_cast<QMdiSubWindow*>(table->parentWidget())) {
      sub->showMaximized();
   }
   settle();
   QHeaderView* header = table->horizontalHeader();
   const QFontMetrics metrics(header->font());
   int integration = -1;
   for (int section = 0; section < table->columnCount(); section++) {
      const QString name = table->horizontalHeaderItem(section)->text();
      if (header->sectionSize(section) <= metrics.horizontalAdvance(name)) {
         return fail("a table header is narrower than its column's name");
      }
      integration = section;
   }
   if (integration < 1) {
      return fail("the analysis wrote no column");
   }
   bool ok = snap("table-headers");
   clickHeader(table, integration);
   settle();
   MetaGraph* model = document->graph();
   if (model == nullptr || model->getDisplayedAttribute() != integration - 1 ||
       window.attributeList->currentRow() != integration) {
      return fail("the header click did not move the attribute list's highlight");
   }
   return snap("attribute-list-follows-table") && ok;
}

// File > Exit with a modified document asks the close question, titled
// with the document's name, and quits on No.
bool exitAsksByName(MainWindow& window, const QString&, const Snap& snap)
{
   window.OnFileNew();
   QGraphDoc* document = window.activeDocument();
   document->setModified(true);
   const QString expected = "Quelvanor - " + document->title();
   settle();
   QString title;
   QString text;
   bool snapped = false;
   AnswerNext<QMessageBox> answer(
      [&](QMessageBox& box) {
         settle();
         title = box.windowTitle();
         text = box.text();
         snapped = snap("exit-save-question") && box.parentWidget() == &window;
         box.button(QMessageBox::No)->click();
      },
      QDialog::Rejected);
   window.commands.fileExit->trigger();
   if (!answer.seen || !snapped) {
      return fail("Exit asked nothing over the main window");
   }
   if (title != expected || text != "Do you want to save the changes?") {
      return fail("the close question does not name its document");
   }
   if (window.isVisible()) {
      return fail("Exit did not close the window after No");
   }
   return true;
}

const std::vector<Scene>& scenes()
{
   static const std::vector<Scene> all = {
      {{"main-window-with-document"}, openSavedDocument},
      {{"import-error"}, importError},
      {{"progress-mid-job", "cancel", "after-cancel"}, progressAndCancel},
      {{"options-dialog-over-window"}, dialogOverWindow},
      {{"table-headers", "attribute-list-follows-table"}, tableAndAttributeList},
      {{"exit-save-question"}, exitAsksByName},
   };
   return all;
}

int save(const QString& folder)
{
   QDir().mkpath(folder);
   int failures = 0;
   for (const Scene& scene : scenes()) {
      MainWindow window;
      window.show();
      settle();
      // The virtual display has no window manager to carry out the
      // maximised state the window asks for; the picture shows it as a
      // desktop would.
      if ((window.windowState() & Qt::WindowMaximized) && QGuiApplication::primaryScreen() != nullptr) {
         window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
         settle();
      }
      Snap snap = [&folder, &window](const char* name) {
         QApplication::processEvents();
         QScreen* screen = QGuiApplication::primaryScreen();
         const QPixmap picture = screen != nullptr ? screen->grabWindow(0) : window.grab();
         if (!picture.save(pictureFile(folder, name))) {
            std::fprintf(stderr, "could not save: %s\n", name);
            return false;
         }
         return true;
      };
      if (!scene.play(window, folder, snap)) {
         std::fprintf(stderr, "scene failed: %s\n", scene.pictures.front());
         failures++;
      }
      for (QGraphDoc* document : window.documents()) {
         document->setModified(false);
      }
      window.close();
      settle();
   }
   return failures == 0 ? 0 : 1;
}

int check(const QString& folder)
{
   QStringList files;
   for (const Scene& scene : scenes()) {
      for (const char* name : scene.pictures) {
         files << pictureFile(folder, name);
      }
   }
   return checkPictures(files);
}

}  // namespace

int main(int argc, char** argv)
{
   const auto home = privateHome();
   if (!home) {
      return 2;
   }
   const auto application = startApplication(argc, argv);
   const QStringList arguments = QApplication::arguments();
   if (arguments.size() == 3 && arguments[1] == "--check") {
      return check(arguments[2]);
   }
   if (arguments.size() == 2) {
      return save(arguments[1]);
   }
   std::fprintf(stderr, "usage: shell_screenshots FOLDER | shell_screenshots --check FOLDER\n");
   return 2;
}
