// The main window's 3-D tool bar as a 3-D view is activated, on a virtual X
// display with the software OpenGL renderer (the view needs a real OpenGL
// context). Its source ends in .cc so that the folder's test glob leaves it
// to this executable, which has an application object.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBar>

#include "app/graphdoc.h"
#include "app/mainwindow.h"
#include "document/metagraph.h"
#include "menus_documents.h"
#include "tests/support/gltestmain.h"
#include "views/mapview.h"
#include "views/view3d.h"

namespace {

void settle(int ms)
{
   QElapsedTimer clock;
   clock.start();
   while (clock.elapsed() < ms) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
   }
}

// A main window with one document, its map view and its 3-D view, the 3-D
// view active.
struct WindowWith3DView
{
   MainWindow window;
   QQuelvaneView* map = nullptr;
   Q3DView* view = nullptr;

   explicit WindowWith3DView(bool processedPointMap)
   {
      window.setWindowState(Qt::WindowNoState);
      window.resize(900, 600);
      window.show();
      window.OnFileNew();
      settle(50);
      map = window.activeMapView();
      addPointMap(*map->document()->graph(), "VGA", processedPointMap);
      window.OnWindow3dView();
      settle(100);
      view = qobject_cast<Q3DView*>(map->document()->view(QGraphDoc::VIEW_3D));
   }

   ~WindowWith3DView()
   {
      for (QGraphDoc* document : window.documents()) {
         document->setModified(false);
      }
      window.mdiArea()->closeAllSubWindows();
      settle(50);
   }

   // The map view and then the 3-D view again, as a user would switch.
   void reactivate()
   {
      window.setActiveSubWindow(map);
      window.setActiveSubWindow(view);
      settle(20);
   }
};

TEST(View3DToolBar, AddAgentNeedsAProcessedPointMapAndOtherwiseGivesWayToRotation)
{
   for (const bool processed : {false, true}) {
      SCOPED_TRACE(processed ? "processed" : "not processed");
      WindowWith3DView shown(processed);
      ASSERT_NE(shown.view, nullptr);
      MainWindowCommands& c = shown.window.commands;
      shown.view->setAddAgentMode();
      shown.reactivate();
      EXPECT_TRUE(c.view3dToolBar->isVisibleTo(&shown.window));
      EXPECT_FALSE(c.editToolBar->isVisibleTo(&shown.window));
      EXPECT_EQ(c.addAgent->isEnabled(), processed);
      EXPECT_EQ(c.importTraces->isEnabled(), processed);
      EXPECT_EQ(shown.view->mode(), processed ? MODE_ADD_AGENT : MODE_ROTATE);
      EXPECT_EQ(c.addAgent->isChecked(), processed);
      EXPECT_EQ(c.rotate3d->isChecked(), !processed);
      // No agents yet: nothing to play, pause or stop.
      for (QAction* action : {c.agentsPlay, c.agentsPause, c.agentsStop}) {
         EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
      }
      EXPECT_FALSE(c.agentsPlay->isChecked());
      EXPECT_FALSE(c.agentsPause->isChecked());
   }
}

TEST(View3DToolBar, TheModeAndSwitchesOfTheViewShowOnItsTools)
{
   WindowWith3DView shown(true);
   ASSERT_NE(shown.view, nullptr);
   MainWindowCommands& c = shown.window.commands;
   struct Case
   {
      void (Q3DView::*set)();
      QAction* checked;
   };
   const Case cases[] = {{&Q3DView::setPanMode, c.pan3d},
                         {&Q3DView::setZoomMode, c.zoom3d},
                         {&Q3DView::setPlayLoopMode, c.playLoop},
                         {&Q3DView::setRotateMode, c.rotate3d}};
   for (const Case& entry : cases) {
      SCOPED_TRACE(entry.checked->text().toStdString());
      (shown.view->*entry.set)();
      shown.reactivate();
      for (QAction* mode : {c.pan3d, c.zoom3d, c.playLoop, c.rotate3d}) {
         EXPECT_EQ(mode->isChecked(), mode == entry.checked) << mode->text().toStdString();
      }
   }
   const bool trails = shown.view->toggleTrails();
   shown.view->toggleFilled();
   shown.reactivate();
   EXPECT_EQ(c.agentTrails->isChecked(), trails);
   EXPECT_EQ(c.filled3d->isChecked(), shown.view->fillsFloor());
}

} // namespace

int main(int argc, char** argv)
{
   return runOpenGlTests(argc, argv);
}
