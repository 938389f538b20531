// Starts the program as its main does, drives it through the prompt seam
// and saves pictures of what it shows into the given folder, checking that
// each shows what it should; with --check, verifies that every picture
// exists and is not blank.
#include <cstdio>
#include <functional>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QThread>

#include "app/graphdoc.h"
#include "app/mainwindow.h"
#include "app/startup.h"
#include "dialogs/prompts.h"
#include "document/metagraph.h"
#include "testenv.h"
#include "waiting.h"
#include "tests/support/pictureshows.h"
#include "views/mapview.h"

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

struct Scene
{
   const char* name;
   // Sets the scene up on the window; false (with a line on stderr) when
   // the program did not show what it should.
   std::function<bool(MainWindow&, const QString& folder)> play;
   // What to photograph: the main window unless it returns another widget.
   std::function<QWidget*(MainWindow&)> subject;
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

// A saved document with one data map, opened as File Open does.
bool openSavedDocument(MainWindow& window, const QString& folder)
{
   const QString path = folder + "/plan.graph";
   {
      MetaGraph model;
      model.addDataMap("Plan");
      if (model.write(pstring(path.toUtf8().constData()), MetaGraph::CURRENT_VERSION, false) != 0) {
         return fail("could not write the sample document");
      }
   }
   ScriptedPrompts prompts;
   prompts.fileAnswers = {{path}};
   window.OnFileOpen();
   if (!waitFor([&window] { return window.activeMapView() != nullptr; })) {
      return fail("the opened document has no active map view");
   }
   if (!prompts.boxTexts().empty()) {
      return fail("opening the sample document showed a message");
   }
   QQuelvaneView* view = window.activeMapView();
   if (!view->isVisible() || view->windowTitle() != "plan:Map View") {
      return fail("the map view is not shown with the document's title");
   }
   for (const char* dock : {"IndexWindow", "AttributesListWindow"}) {
      auto* widget = window.findChild<QDockWidget*>(dock);
      if (widget == nullptr || !widget->isVisible()) {
         return fail("a dock is missing");
      }
   }
   return true;
}

const std::vector<Scene>& scenes()
{
   static const std::vector<Scene> all = {
      {"main-window-with-document", openSavedDocument, nullptr},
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
      if (!scene.play(window, folder)) {
         std::fprintf(stderr, "scene failed: %s\n", scene.name);
         failures++;
      }
      settle();
      QWidget* subject = scene.subject ? scene.subject(window) : &window;
      const QImage picture = subject->grab().toImage();
      if (!picture.save(pictureFile(folder, scene.name))) {
         std::fprintf(stderr, "could not save: %s\n", scene.name);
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
      files << pictureFile(folder, scene.name);
   }
   return checkPictures(files);
}

}  // namespace

extern "C" const char* __asan_default_options()
{
   return "fast_unwind_on_malloc=0";
}

int main(int argc, char** argv)
{
   const auto home = privateHome();
   if (!home) {
      return 2;
   }
   registerResources();
   QApplication application(argc, argv);
   makeNumbersLocaleFree();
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
