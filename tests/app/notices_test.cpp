/*
 * Checks how a document's changes reach the main window: through posted notices, the status bar
 * labels, the Window menu, the title and the stored settings. A test that posts a notice calls
 * deliverPosted before it looks at the outcome, since the effect is read only once the queue has
 * been worked off. The window's menu, action and label pointers are used directly, and what a test
 * lends to the window it takes back at its end.
 */
#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStatusBar>
#include <QSettings>

#include "apptest.h"
#include "app/graphdoc.h"
#include "app/qmyevent.h"
#include "document/metagraph.h"
#include "views/mapview.h"
#include "views/plotview.h"

using NoticesTest = ShellTest;

TEST_F(NoticesTest, EachChangeKindSendsItsNoticeAndMarksTheDocumentModified)
{
   MainWindow& main = window();
   QGraphDoc* document = newDocument()->document();
   NoticeLog recorder(&main);
   struct Case
   {
      int kind;
      std::vector<int> codes;
   };
   const std::vector<Case> cases = {
      {QGraphDoc::CHANGE_COLUMNS, {6}},
      {QGraphDoc::CHANGE_MAPS, {2}},
      {QGraphDoc::CHANGE_MAPS_REPLACED, {3}},
   };
   for (const Case& c : cases) {
      // The log, the modified flag and the slots are reset for each kind, so that nothing left by
      // the kind before can satisfy the checks below.
      recorder.codes.clear();
      document->setModified(false);
      for (int slot = 1; slot <= 4; slot++) {
         document->setViewChanged(slot, false);
      }
      document->announceChange(c.kind);
      deliverPosted();
      // The whole list is compared, so an extra or repeated notice fails as well as a missing one:
      // CHANGE_COLUMNS must give the single code 6.
      EXPECT_EQ(recorder.codes, c.codes) << c.kind;
      EXPECT_TRUE(document->isModified());
      for (int slot = 1; slot <= 4; slot++) {
         EXPECT_TRUE(document->viewChanged(slot)) << c.kind << " slot " << slot;
      }
   }
}

TEST_F(NoticesTest, MakeCurrentNoticeSwitchesTheCurrentDocument)
{
   MainWindow& main = window();
   QGraphDoc* first = newDocument()->document();
   QGraphDoc* second = newDocument()->document();
   // The document made last is the current one, so the notice for the first has a real switch to
   // bring about.
   EXPECT_EQ(main.currentDocument(), second);
   postNotice(first, QmyEvent::MAKE_CURRENT);
   deliverPosted();
   EXPECT_EQ(main.currentDocument(), first);
   EXPECT_FALSE(indexUpdating);
}

TEST_F(NoticesTest, StatusTextsCountTheMapInFrontAndShowExtentAndCursor)
{
   MainWindow& main = window();
   EXPECT_EQ(main.statusBar()->currentMessage(), "Ready");
   EXPECT_EQ(main.countLabel->text(), "      ");
   QGraphDoc* document = newDocument()->document();
   // Nothing displayed: the labels stay as they were.
   document->updateStatusBar();
   EXPECT_EQ(main.countLabel->text(), "      ");

   document->graph()->addDataMap("Rooms");
   // The whole-number coordinate is shown without decimals: 1.5 and -2.0 come out as "1.5,  -2
   // ". The extent of the empty map reads as zeros.
   document->cursorPosition = Point2f(1.5, -2.0);
   document->updateStatusBar();
   // An empty data map counts nothing.
   EXPECT_EQ(main.countLabel->text(), "");
   EXPECT_EQ(main.extentLabel->text(), "0,  0   ");
   EXPECT_EQ(main.positionLabel->text(), "1.5,  -2   ");
}

TEST_F(NoticesTest, WindowMenuChecksTheViewsOfTheActiveDocumentAndListsMapViews)
{
   MainWindow& main = window();
   // The window may hold no menu or no actions here. The test then lends its own, and leaves alone
   // those that the window already has.
   QMenu ownMenu;
   if (main.windowMenu == nullptr) {
      main.windowMenu = &ownMenu;
   }
   std::vector<std::unique_ptr<QAction>> ownActions;
   // The list holds the addresses of the window's pointers, so that assigning through them fills
   // the window's own members and not copies.
   for (QAction** action : {&main.windowMapAct, &main.windowScatterAct, &main.windowTableAct,
                            &main.window3DAct, &main.windowColourRangeAct, &main.windowCascadeAct,
                            &main.windowTileAct, &main.windowArrangeAct}) {
      if (*action == nullptr) {
         ownActions.push_back(std::make_unique<QAction>("entry"));
         *action = ownActions.back().get();
      }
   }
   QQuelvaneView* first = newDocument();
   QQuelvaneView* second = newDocument();
   QMdiSubWindow* plot = openPlot(second->document());
   // The plot is in front, so the active document is the second one, which has a map view and a
   // plot but no table and no 3-D view.
   main.mdiArea()->setActiveSubWindow(plot);
   main.updateWindowMenu();
   EXPECT_TRUE(main.windowMapAct->isChecked());
   EXPECT_TRUE(main.windowScatterAct->isChecked());
   EXPECT_FALSE(main.windowTableAct->isChecked());
   EXPECT_FALSE(main.window3DAct->isChecked());
   QStringList listed;
   QAction* checked = nullptr;
   for (QAction* action : main.windowMenu->actions()) {
      // Two map views are expected; "&3 " is looked for too, so that a surplus third entry would
      // enter the list and fail the comparison.
      if (action->text().startsWith("&1 ") || action->text().startsWith("&2 ") ||
          action->text().startsWith("&3 ")) {
         listed << action->text();
         if (action->isChecked()) {
            checked = action;
         }
      }
   }
   EXPECT_EQ(listed, (QStringList{"&1 " + first->windowTitle(), "&2 " + second->windowTitle()}));
   ASSERT_NE(checked, nullptr);
   // The tick stands at the second document's map view although its plot is the active window.
   EXPECT_EQ(checked->text(), "&2 " + second->windowTitle());

   // Choosing an entry activates that map view.
   QAction* firstEntry = nullptr;
   for (QAction* action : main.windowMenu->actions()) {
      if (action->text().startsWith("&1 ")) {
         firstEntry = action;
      }
   }
   ASSERT_NE(firstEntry, nullptr);
   firstEntry->trigger();
   EXPECT_EQ(main.activeMapView(), first);
   // The lent menu and actions are locals that die with this test, so the window's pointers to
   // them are cleared first. Comparing addresses leaves the window's own objects in place.
   if (main.windowMenu == &ownMenu) {
      main.windowMenu = nullptr;
   }
   for (const auto& own : ownActions) {
      for (QAction** action : {&main.windowMapAct, &main.windowScatterAct, &main.windowTableAct,
                               &main.window3DAct, &main.windowColourRangeAct,
                               &main.windowCascadeAct, &main.windowTileAct,
                               &main.windowArrangeAct}) {
         if (*action == own.get()) {
            *action = nullptr;
         }
      }
   }
}

TEST_F(NoticesTest, ActivatingAWidgetOutsideTheAreaPrefixesTheTitle)
{
   MainWindow& main = window();
   // The null call puts the title at its plain form first, so that the doubled text below comes
   // from the stranger, which was never added to the area.
   main.setActiveSubWindow(nullptr);
   EXPECT_EQ(main.windowTitle(), "Quelvanor 0.50");
   QWidget stranger;
   main.setActiveSubWindow(&stranger);
   EXPECT_EQ(main.windowTitle(), "Quelvanor 0.50 Quelvanor 0.50");
}

TEST_F(NoticesTest, NewDocumentsReadTheirMakerFromTheOrganisationStore)
{
   {
      // The inner scope destroys the settings object, which writes out its pending values, before
      // the document is constructed and reads them.
      QSettings organisation("Trelvo", "Quelvanor");
      organisation.setValue("Name", "Ana Lysis");
      organisation.setValue("Organization", QString::fromUtf8("Bureau d\u00e9tude"));
   }
   QGraphDoc document;
   EXPECT_EQ(std::string(document.modelForJob().author.c_str()), "Ana Lysis");
   // The model holds the accented letter as the single Latin-1 byte E9, not as the two UTF-8 bytes
   // C3 A9. The escape ends at the "t", which is no hex digit.
   EXPECT_EQ(std::string(document.modelForJob().organization.c_str()), "Bureau d\xe9tude");
   // The store outlives this test, so it is emptied lest documents made later take over these
   // values.
   QSettings("Trelvo", "Quelvanor").clear();
}
