// Starts the program as its main does, drives it through the prompt seam
// and saves pictures of what it shows into the given folder, checking that
// each scene shows what it should; with --check, verifies that every
// picture exists and is not blank.
#include <cstdio>
#include <functional>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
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
#include "dialogs/prompts.h"
#include "document/metagraph.h"
#include "testenv.h"
#include "tests/support/pictureshows.h"
#include "views/mapview.h"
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
// cancelled.
bool progressAndCancel(MainWindow& window, const QString& folder, const Snap& snap)
{
   QGraphDoc* document = filledOffice(window, folder, 0.04);
   if (document == nullptr) {
      return false;
   }
   // The filled floor drawn before the job starts; the view keeps it while
   // the job runs.
   settle();
   auto graph = std::make_unique<CMSCommunicator>(document);
   graph->setFunction(CMSCommunicator::MAKEGRAPH);
   document->startJob(std::move(graph), "Constructing graph");
   QProgressDialog* dialog = document->progressDialog();
   if (dialog == nullptr ||
       !waitFor([dialog] { return dialog->value() > 0; }, 20000)) {
      return fail("the graph build showed no progress");
   }
   // Long enough in for the time estimate to show, where the job allows.
   waitFor([dialog] { return dialog->labelText().contains("Estimated"); }, 5000);
   settle();
   if (!document->isBusy()) {
      return fail("the graph build ended before its picture");
   }
   bool ok = snap("progress-mid-job");
   dialog->findChild<QPushButton*>()->click();
   if (dialog->labelText() != " attempting to cancel") {
      return fail("cancelling did not say so");
   }
   QApplication::processEvents();
   ok = snap("cancel") && ok;
   if (!waitFor([document] { return !document->isBusy(); }, 20000)) {
      return fail("the cancelled job did not end");
   }
   return ok;
}

const std::vector<Scene>& scenes()
{
   static const std::vector<Scene> all = {
      {{"main-window-with-document"}, openSavedDocument},
      {{"import-error"}, importError},
      {{"progress-mid-job", "cancel"}, progressAndCancel},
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
