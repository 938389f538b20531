/*
 * Opens graph files through File Open and the recent-file entries and checks which windows,
 * documents, messages and recent files result. The file dialog is answered from
 * prompts.fileAnswers, filled before the command runs, and the messages shown are read back from
 * prompts.boxTexts. Posted events are delivered before the current document is checked, as
 * activation may still be under way when the command returns.
 */
#include <QAction>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>

#include "apptest.h"
#include "app/graphdoc.h"
#include "views/mapview.h"

using OpenFilesTest = ShellTest;

TEST_F(OpenFilesTest, OpeningAFileAlreadyOpenActivatesItsWindow)
{
   MainWindow& main = window();
   const QString plan = savedDocument("plan.graph");
   const QString other = savedDocument("other.graph");
   // One answer for each of the three opens below; the third names the first file again.
   prompts.fileAnswers = {{plan}, {other}, {plan}};
   main.OnFileOpen();
   QQuelvaneView* planView = main.activeMapView();
   ASSERT_NE(planView, nullptr);
   EXPECT_EQ(planView->windowTitle(), "plan:Map View");
   EXPECT_EQ(main.statusBar()->currentMessage(), "File loaded");
   main.OnFileOpen();
   deliverPosted();
   QQuelvaneView* otherView = main.activeMapView();
   ASSERT_NE(otherView, planView);
   EXPECT_EQ(main.currentDocument(), otherView->document());
   main.OnFileOpen();
   deliverPosted();
   EXPECT_EQ(main.activeMapView(), planView);
   EXPECT_EQ(main.mdiArea()->subWindowList().size(), 2);
   // The newest file stands first. Opening the plan a second time only activates its window and
   // does not move it to the front of the list.
   EXPECT_EQ(main.recentFiles(), (QStringList{other, plan}));
   EXPECT_TRUE(prompts.boxTexts().empty());
}

TEST_F(OpenFilesTest, AFileOpenedThroughALinkIsNotFoundAgain)
{
   MainWindow& main = window();
   const QString plan = savedDocument("plan.graph");
   const QString link = tempPath("link.graph");
   ASSERT_TRUE(QFile::link(plan, link));
   prompts.fileAnswers = {{link}};
   main.OnFileOpen();
   ASSERT_NE(main.activeMapView(), nullptr);
   // Neither the link's path nor its target's leads to the window, although the document is open.
   // A path without a file gives null too.
   EXPECT_EQ(main.findDocumentWindow(link), nullptr);
   EXPECT_EQ(main.findDocumentWindow(plan), nullptr);
   EXPECT_EQ(main.findDocumentWindow(tempPath("missing.graph")), nullptr);
}

TEST_F(OpenFilesTest, AFailedOpenClosesItsWindowAndLeavesTheCurrentDocument)
{
   MainWindow& main = window();
   QQuelvaneView* working = newDocument();
   const QString junk = tempPath("junk.graph");
   {
      // The scope closes the file, so its text is on disk before the program tries to read it.
      QFile file(junk);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("this is not a graph file at all, only some words");
   }
   prompts.fileAnswers = {{junk}};
   main.OnFileOpen();
   deliverPosted();
   EXPECT_EQ(prompts.boxTexts(),
             std::vector<QString>{"Unable to open graph: not recognised as a graph file."});
   // The window count and the document count both fall back to one, the working document's, and
   // the unreadable file does not enter the recent list.
   EXPECT_EQ(main.mdiArea()->subWindowList().size(), 1);
   EXPECT_EQ(main.documents().size(), 1u);
   EXPECT_EQ(main.currentDocument(), working->document());
   EXPECT_TRUE(main.recentFiles().isEmpty());
}

TEST_F(OpenFilesTest, RecentFileEntriesOpenOnceAndAMissingOneStaysListed)
{
   MainWindow& main = window();
   const QString plan = savedDocument("plan.graph");
   const QString gone = tempPath("gone.graph");
   // The file remembered last comes first, so entry 0 is the plan and entry 1 the missing file.
   main.rememberRecentFile(gone);
   main.rememberRecentFile(plan);
   main.recentFileActions[0]->trigger();
   deliverPosted();
   QQuelvaneView* view = main.activeMapView();
   ASSERT_NE(view, nullptr);
   EXPECT_EQ(view->document()->title(), "plan");
   // Again: the open window is activated, no second document.
   main.recentFileActions[0]->trigger();
   deliverPosted();
   EXPECT_EQ(main.documents().size(), 1u);

   main.recentFileActions[1]->trigger();
   deliverPosted();
   // The missing file accounts for the only message; the opens of the plan gave none. Its entry
   // keeps its place, so the user can try it again.
   EXPECT_EQ(prompts.boxTexts().size(), 1u);
   EXPECT_EQ(main.documents().size(), 1u);
   EXPECT_EQ(main.recentFiles(), (QStringList{plan, gone}));
}
