/*
 * Drives the main window through its slots, menu actions and sub-windows and checks which document
 * is active, what is kept in the settings file, and when the window may close. Documents come from
 * newDocument(); closing the last view of one removes the document, but by way of a posted event,
 * so deliverPosted() runs before the lists are read. Message boxes and file dialogs are answered
 * by the scripted prompts. The settings are read when a window is made and written when it closes,
 * so the tests that look at them depend on when window() is first called.
 */
#include <deque>
#include <functional>

#include <QAction>
#include <QDockWidget>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSettings>

#include "apptest.h"
#include "app/cmscommunicator.h"
#include "app/graphdoc.h"
#include "views/mapview.h"
#include "views/plotview.h"

using MainWindowTest = ShellTest;

TEST_F(MainWindowTest, WithoutSubWindowNothingIsActiveAndDocumentCommandsDoNothing)
{
   MainWindow& main = window();
   EXPECT_EQ(main.activeDocument(), nullptr);
   EXPECT_EQ(main.activeMapView(), nullptr);
   EXPECT_EQ(main.activeWindowKind, 0);
   // Any file a command would ask for is there, so a command that went on
   // without a document would show itself by asking or by opening a window.
   prompts.fileAnswers = {{savedDocument("plan.graph")}};
   struct Command
   {
      const char* name;
      // The slots are called directly, past the menu, so a disabled entry could not hide a command
      // that goes on without a document.
      void (MainWindow::*slot)();
   };
   const std::vector<Command> commands = {
      {"save", &MainWindow::OnFileSave},
      {"save as", &MainWindow::OnFileSaveAs},
      {"properties", &MainWindow::OnFileProperties},
      {"import", &MainWindow::OnFileImport},
      {"export", &MainWindow::OnFileExport},
      {"map", &MainWindow::OnWindowMap},
      {"scatter plot", &MainWindow::OnViewScatterplot},
      {"table", &MainWindow::OnViewTable},
      {"3-D view", &MainWindow::OnWindow3dView},
   };
   for (const Command& command : commands) {
      (main.*command.slot)();
      deliverPosted();
      EXPECT_EQ(prompts.count(), 0u) << command.name;
      EXPECT_TRUE(main.mdiArea()->subWindowList().isEmpty()) << command.name;
      EXPECT_TRUE(main.documents().empty()) << command.name;
   }
   EXPECT_EQ(main.activeDocument(), nullptr);
   EXPECT_EQ(main.activeMapView(), nullptr);
}

TEST_F(MainWindowTest, FirstStartIsMaximisedWithDefaultColoursAndDocks)
{
   MainWindow& main = window();
   EXPECT_TRUE(main.windowState() & Qt::WindowMaximized);
   EXPECT_EQ(main.foregroundColour, 0xff80ff80u);
   EXPECT_EQ(main.backgroundColour, 0xff000000u);
   EXPECT_TRUE(main.simpleVersion);
   EXPECT_EQ(main.windowTitle(), "Quelvanor 0.50");
   auto* index = main.findChild<QDockWidget*>("IndexWindow");
   auto* attributes = main.findChild<QDockWidget*>("AttributesListWindow");
   ASSERT_NE(index, nullptr);
   ASSERT_NE(attributes, nullptr);
   EXPECT_EQ(index->windowTitle(), "Index");
   EXPECT_EQ(attributes->windowTitle(), "AttributesList");
   EXPECT_EQ(main.dockWidgetArea(index), Qt::LeftDockWidgetArea);
   EXPECT_EQ(main.dockWidgetArea(attributes), Qt::LeftDockWidgetArea);
}

TEST_F(MainWindowTest, SavedColoursAndGeometryAreReadBackAtStart)
{
   {
      // A temporary window is made just to learn the path of the settings file, and it is gone by
      // the end of the line. The enclosing block matters too: QSettings writes its values to disk
      // when it is destroyed, which has to happen before window() builds the window that reads
      // them.
      QSettings settings(MainWindow().settingsFilePath(), QSettings::IniFormat);
      // The colour is stored as a signed number; 0xff112233 turns negative as an int and comes
      // back as the same 32 bits.
      settings.setValue("forColor", int(0xff112233));
      settings.setValue("backColor", int(0xffffffff));
      settings.setValue("size", QSize(640, 480));
   }
   MainWindow& main = window();
   EXPECT_EQ(main.foregroundColour, 0xff112233u);
   EXPECT_EQ(main.backgroundColour, 0xffffffffu);
   EXPECT_EQ(main.normalGeometry().size(), QSize(640, 480));
}

TEST_F(MainWindowTest, RecentFilesKeepFiveNewestFirstWithoutDuplicates)
{
   MainWindow& main = window();
   EXPECT_FALSE(main.recentFileSeparator->isVisible());
   for (const QAction* action : main.recentFileActions) {
      EXPECT_FALSE(action->isVisible());
   }
   struct Step
   {
      QString remembered;
      QStringList expected;
   };
   // The steps build on one another in the same window. After f the list has dropped a; re-opening
   // c then moves it from fourth place to the front and drops nothing, leaving c, f, e, d, b.
   const std::vector<Step> steps = {
      {"/p/a.graph", {"/p/a.graph"}},
      {"/p/b.graph", {"/p/b.graph", "/p/a.graph"}},
      {"/p/c.graph", {"/p/c.graph", "/p/b.graph", "/p/a.graph"}},
      {"/p/d.graph", {"/p/d.graph", "/p/c.graph", "/p/b.graph", "/p/a.graph"}},
      {"/p/e.graph", {"/p/e.graph", "/p/d.graph", "/p/c.graph", "/p/b.graph", "/p/a.graph"}},
      // A sixth pushes the oldest out.
      {"/p/f.graph", {"/p/f.graph", "/p/e.graph", "/p/d.graph", "/p/c.graph", "/p/b.graph"}},
      // Re-opening moves an entry to the front without a second copy.
      {"/p/c.graph", {"/p/c.graph", "/p/f.graph", "/p/e.graph", "/p/d.graph", "/p/b.graph"}},
   };
   for (const Step& step : steps) {
      main.rememberRecentFile(step.remembered);
      EXPECT_EQ(main.recentFiles(), step.expected) << step.remembered.toStdString();
   }
   EXPECT_TRUE(main.recentFileSeparator->isVisible());
   // The text holds a number as keyboard shortcut and the bare file name, while the full path
   // stays in the action's data.
   EXPECT_EQ(main.recentFileActions[0]->text(), "&1 c.graph");
   EXPECT_EQ(main.recentFileActions[0]->data().toString(), "/p/c.graph");
   EXPECT_EQ(main.recentFileActions[4]->text(), "&5 b.graph");
}

TEST_F(MainWindowTest, ClosingWhileAJobRunsKeepsEverythingOpenAndWritesNoSettings)
{
   MainWindow& main = window();
   QQuelvaneView* view = newDocument();
   ASSERT_NE(view, nullptr);
   QGraphDoc* document = view->document();
   // No job is started: a communicator attached to the document is enough to make it count as
   // running.
   CMSCommunicator running(document);
   document->setCommunicator(&running);
   EXPECT_FALSE(main.close());
   deliverPosted();
   EXPECT_EQ(main.mdiArea()->subWindowList().size(), 1);
   EXPECT_TRUE(main.isVisible());
   EXPECT_FALSE(QFile::exists(main.settingsFilePath()));
   EXPECT_EQ(prompts.boxTexts(),
             std::vector<QString>{"Quelvanor is processing, please kill the process to continue"});
   EXPECT_EQ(document->view(QGraphDoc::VIEW_MAP), view);
   document->setCommunicator(nullptr);
}

TEST_F(MainWindowTest, ClosingWithoutJobsClosesEveryDocumentAndWritesTheWindowKeys)
{
   MainWindow& main = window();
   newDocument();
   newDocument();
   // A shown colour-scale window closes with the main window.
   main.OnViewColourRange();
   ASSERT_NE(main.commands.colourScale, nullptr);
   ASSERT_TRUE(main.commands.colourScale->isVisible());
   EXPECT_TRUE(main.close());
   // The documents are removed by events posted during the close, so the lists are checked after
   // this.
   deliverPosted();
   EXPECT_FALSE(main.commands.colourScale->isVisible());
   EXPECT_TRUE(main.mdiArea()->subWindowList().isEmpty());
   EXPECT_TRUE(main.documents().empty());
   EXPECT_EQ(main.currentDocument(), nullptr);
   QSettings settings(main.settingsFilePath(), QSettings::IniFormat);
   EXPECT_TRUE(settings.contains("pos"));
   EXPECT_TRUE(settings.contains("size"));
   // The default colours as signed 32-bit numbers: 0xff80ff80 is 4286644096, less 2^32 gives
   // -8323200, and 0xff000000 gives -16777216 in the same way.
   EXPECT_EQ(settings.value("forColor").toInt(), -8323200);
   EXPECT_EQ(settings.value("backColor").toInt(), -16777216);
}

TEST_F(MainWindowTest, ScatterPlotOfADocumentWithoutMapViewHasDocumentButNoMapView)
{
   MainWindow& main = window();
   QQuelvaneView* map = newDocument();
   QGraphDoc* document = map->document();
   QMdiSubWindow* plotWindow = openPlot(document);
   main.mdiArea()->setActiveSubWindow(plotWindow);
   EXPECT_EQ(main.activeDocument(), document);
   EXPECT_EQ(main.activeMapView(), map);
   map->parentWidget()->close();
   deliverPosted();
   // The plot is made active again so that the next checks do not depend on which sub-window the
   // area picks after a close.
   main.mdiArea()->setActiveSubWindow(plotWindow);
   EXPECT_EQ(main.activeDocument(), document);
   EXPECT_EQ(main.activeMapView(), nullptr);
   EXPECT_EQ(document->view(QGraphDoc::VIEW_MAP), nullptr);
}

TEST_F(MainWindowTest, NoticeZeroDeletesOnlyThatDocument)
{
   MainWindow& main = window();
   QQuelvaneView* first = newDocument();
   QQuelvaneView* second = newDocument();
   QGraphDoc* kept = second->document();
   EXPECT_EQ(main.currentDocument(), kept);
   first->parentWidget()->close();
   // The first document is deleted while this delivers the posted events, so neither it nor its
   // view may be used afterwards.
   deliverPosted();
   ASSERT_EQ(main.documents().size(), 1u);
   EXPECT_EQ(main.documents().front(), kept);
   EXPECT_EQ(main.currentDocument(), kept);
}

TEST_F(MainWindowTest, NewDocumentsAreNumberedAcrossClosedOnes)
{
   MainWindow& main = window();
   QQuelvaneView* first = newDocument();
   // Earlier tests in the same process may have used up numbers, so the test takes the first one
   // from the title: "Untitled3" gives 3, and the next two must be 4 and 5. It is read before the
   // view closes, since the document goes with it.
   const int start = first->document()->title().mid(QString("Untitled").size()).toInt();
   // toInt() gives 0 for a title without a number, which this catches.
   ASSERT_GE(start, 1);
   first->parentWidget()->close();
   deliverPosted();
   QQuelvaneView* second = newDocument();
   QQuelvaneView* third = newDocument();
   EXPECT_EQ(second->document()->title(), QString("Untitled%1").arg(start + 1));
   EXPECT_EQ(third->document()->title(), QString("Untitled%1").arg(start + 2));
   EXPECT_EQ(third->windowTitle(), QString("Untitled%1:Map View").arg(start + 2));
   EXPECT_EQ(main.currentDocument(), third->document());
}

TEST_F(MainWindowTest, ExitQuitsExactlyAsTheCloseButtonDoes)
{
   // What one way of quitting did: the boxes it showed (the title with each
   // document's own title replaced by its number), whether the window went
   // and whether the settings were written.
   struct Outcome
   {
      std::vector<QString> titles;
      std::vector<QString> texts;
      bool closed = false;
      bool settingsWritten = false;
   };
   struct Case
   {
      const char* name;
      int documents;
      bool modified;
      bool jobRunning;
      std::deque<QMessageBox::StandardButton> answers;
      Outcome expected;
   };
   const QString save = "Do you want to save the changes?";
   const QString busy = "Quelvanor is processing, please kill the process to continue";
   // An answer is queued for each save question expected, so two modified documents need two.
   // Cancel and a running job both keep the window open and leave the settings unwritten.
   const std::vector<Case> cases = {
      {"nothing to save", 2, false, false, {}, {{}, {}, true, true}},
      {"two modified, No to each", 2, true, false, {QMessageBox::No, QMessageBox::No},
       {{"Quelvanor - #0", "Quelvanor - #1"}, {save, save}, true, true}},
      {"modified, Cancel", 1, true, false, {QMessageBox::Cancel},
       {{"Quelvanor - #0"}, {save}, false, false}},
      {"a job running", 1, false, true, {}, {{"Warning"}, {busy}, false, false}},
   };
   using Trigger = std::function<void(MainWindow&)>;
   const std::vector<std::pair<const char*, Trigger>> triggers = {
      {"File > Exit", [](MainWindow& main) { main.commands.fileExit->trigger(); }},
      {"close button", [](MainWindow& main) { main.close(); }},
   };
   for (const Case& c : cases) {
      for (const auto& [how, quit] : triggers) {
         SCOPED_TRACE(std::string(c.name) + ", " + how);
         MainWindow& main = window();
         // A window closed in an earlier round has written this file; left in place, it would be
         // taken for a result of this round.
         QFile::remove(main.settingsFilePath());
         std::vector<QString> documentTitles;
         for (int i = 0; i < c.documents; i++) {
            QGraphDoc* document = newDocument()->document();
            document->setModified(c.modified);
            documentTitles.push_back(document->title());
         }
         CMSCommunicator running(main.documents().front());
         if (c.jobRunning) {
            main.documents().front()->setCommunicator(&running);
         }
         prompts.shown.clear();
         prompts.buttonAnswers = c.answers;
         quit(main);
         deliverPosted();

         Outcome got;
         for (const ScriptedPrompts::Shown& box : prompts.shown) {
            QString title = box.title;
            for (size_t i = 0; i < documentTitles.size(); i++) {
               // Untitled numbers go on from round to round, so the titles are replaced by
               // positions to make the boxes comparable with one expected list.
               title.replace(documentTitles[i], QString("#%1").arg(i));
            }
            got.titles.push_back(title);
            got.texts.push_back(box.text);
         }
         // The closed window still exists until the reset below, so being hidden is what counts as
         // closed.
         got.closed = !main.isVisible();
         got.settingsWritten = QFile::exists(main.settingsFilePath());
         EXPECT_EQ(got.titles, c.expected.titles);
         EXPECT_EQ(got.texts, c.expected.texts);
         EXPECT_EQ(got.closed, c.expected.closed);
         EXPECT_EQ(got.settingsWritten, c.expected.settingsWritten);
         EXPECT_EQ(main.documents().empty(), c.expected.closed);

         // Where the window stayed open, its documents let go of the communicator and lose their
         // modified mark, so that taking the window down asks nothing and leaves no pointer to
         // running.
         for (QGraphDoc* document : main.documents()) {
            document->setCommunicator(nullptr);
            document->setModified(false);
         }
         // With the old window gone, window() builds a fresh one for the next round.
         m_window.reset();
         deliverPosted();
      }
   }
}
