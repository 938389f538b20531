/*
 * Checks what the main window's menus, tool bars, index tree and attribute list show for small
 * documents built by hand. A test fills a model through documentWith, which then passes the window
 * a notice so that the index is rebuilt. It opens menus by emitting their aboutToShow signal and
 * clicks boxes by setting the check state of tree items, then compares enabled states, texts,
 * icons and the model itself. Changes made to a model later announce nothing, so a test must call
 * the window's update method or send a notice before it looks. For the busy state,
 * GateCommunicator parks a job's worker while the menus are read.
 */
#include <condition_variable>
#include <functional>
#include <mutex>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "apptest.h"
#include "menus_documents.h"
#include "app/cmscommunicator.h"
#include "app/graphdoc.h"
#include "document/metagraph.h"
#include "views/mapview.h"
#include "views/plotview.h"

namespace {

using Facts = std::function<void(MetaGraph&)>;
using Act = QAction* MainWindowCommands::*;

// Every action of the menu and its sub-menus, after each has run its
// update as it would when opened.
QList<QAction*> openMenu(QMenu* menu)
{
   // Emitting the signal runs the connected updates without putting a popup on the screen, so
   // nothing waits for the user.
   emit menu->aboutToShow();
   QList<QAction*> actions;
   for (QAction* action : menu->actions()) {
      if (action->menu() != nullptr) {
         // A sub-menu's own title is not returned, only its entries, in the place where the title
         // stands. The result is one flat list in menu order.
         actions += openMenu(action->menu());
      } else if (!action->isSeparator()) {
         actions.append(action);
      }
   }
   return actions;
}

// The order is that of the menu bar, which the list of expected commands without a document relies
// on. Each title in the bar must have a menu, as it is opened without a test.
QList<QAction*> openEveryMenu(MainWindow& main)
{
   QList<QAction*> actions;
   for (QAction* title : main.menuBar()->actions()) {
      actions += openMenu(title->menu());
   }
   return actions;
}

// The tree as text: one line per item, indented by depth, with its check
// mark and "fixed" for an item that cannot be used.
void describeItem(QTreeWidgetItem* item, int depth, QStringList& lines)
{
   QString line = QString(depth * 2, ' ') + item->text(0);
   const QVariant check = item->data(0, Qt::CheckStateRole);
   // An item that never got a check state returns a null variant and has no box, so a root such as
   // "Visibility Graphs" prints with no mark at all, which differs from an empty " [ ]".
   if (!check.isNull()) {
      const int state = check.toInt();
      line += state == Qt::Checked ? " [x]" : state == Qt::PartiallyChecked ? " [-]" : " [ ]";
   }
   // Only an item with no flags whatever counts as fixed; a single flag left on would drop the
   // word.
   if (item->flags() == Qt::NoItemFlags) {
      line += " fixed";
   }
   lines << line;
   for (int i = 0; i < item->childCount(); ++i) {
      describeItem(item->child(i), depth + 1, lines);
   }
}

QStringList treeText(QTreeWidget* tree)
{
   QStringList lines;
   for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      describeItem(tree->topLevelItem(i), 0, lines);
   }
   return lines;
}

// The first item anywhere in the tree with the title, or null.
QTreeWidgetItem* findItem(QTreeWidget* tree, const QString& title, int nth = 0)
{
   // The match is on the whole title, so "Editable" does not find "Editable On". Titles like these
   // repeat under several maps, which is why the tests reach them through their map's item.
   const QList<QTreeWidgetItem*> found = tree->findItems(title, Qt::MatchExactly | Qt::MatchRecursive);
   return nth < found.size() ? found[nth] : nullptr;
}

QStringList listText(QListWidget* list)
{
   QStringList rows;
   for (int i = 0; i < list->count(); ++i) {
      rows << list->item(i)->text();
   }
   return rows;
}

// Pictures compare in the form a pixmap holds them.
bool sameIcon(const QIcon& a, const QIcon& b)
{
   auto image = [](const QIcon& icon) {
      // Both icons are drawn at the same size, and premultiplying sets the colour of fully
      // transparent pixels to zero, so a difference nobody can see does not count.
      return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
   };
   return image(a) == image(b);
}

// A job that waits at its first progress message until the test lets it
// go on, so that the test can act while it runs.
class GateCommunicator : public CMSCommunicator
{
public:
   using CMSCommunicator::CMSCommunicator;

   // Runs on the job's thread. The inner block ends before the base class is called, so the
   // message is passed on with the mutex released.
   void postMessage(int message, int value) override
   {
      {
         std::unique_lock<std::mutex> lock(m_mutex);
         m_arrived = true;
         m_changed.notify_all();
         // Waiting releases the mutex, which lets waitArrived and open take it. The test of m_open
         // guards against a wake-up without cause, and because the flag is never reset, later
         // messages pass without stopping.
         m_changed.wait(lock, [this] { return m_open; });
      }
      CMSCommunicator::postMessage(message, value);
   }

   bool waitArrived()
   {
      std::unique_lock<std::mutex> lock(m_mutex);
      // Returns at once if the job has already arrived. A job that never posts a message gives
      // false after 20 seconds, so the test fails instead of hanging.
      return m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_arrived; });
   }

   void open()
   {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Set under the mutex, so the change cannot slip in between the worker's look at the flag
      // and its going to sleep, where the notification would be lost.
      m_open = true;
      m_changed.notify_all();
   }

private:
   // Guards both flags, which the test's thread and the worker share.
   std::mutex m_mutex;
   // Serves both directions, arrival and release; each side waits for its own flag, hence
   // notify_all.
   std::condition_variable m_changed;
   bool m_arrived = false;
   bool m_open = false;
};

} // namespace

class MenuStateTest : public ShellTest
{
protected:
   // A new current document whose model `build` fills, with its index
   // rebuilt as after a change of maps.
   QGraphDoc* documentWith(const Facts& build)
   {
      QQuelvaneView* view = newDocument();
      QGraphDoc* document = view->document();
      build(*document->graph());
      // Filling the model sends no notice of its own, so the window's handler is called directly.
      // It must come after build, or the tree would show the document as it was when still empty.
      window().onDocumentNotice(document, QmyEvent::MAPS_REPLACED);
      return document;
   }

   QTreeWidget* tree() { return window().indexTree; }
};

TEST_F(MenuStateTest, WithoutADocumentOnlyTheCommandsThatNeedNoneStayEnabled)
{
   MainWindow& main = window();
   // One file to offer, so that the recent files count.
   main.rememberRecentFile(tempPath("plan.graph"));
   // Hidden actions are left out along with disabled ones, since a user can reach neither.
   QStringList enabled;
   for (QAction* action : openEveryMenu(main)) {
      if (action->isEnabled() && action->isVisible()) {
         enabled << action->text();
      }
   }
   // Compared in order as well as content: a command that needs no document has to be entered here
   // at its place in the menus.
   const QStringList expected = {
      "&New",          "&Open...",    "P&rint Setup...",        "&1 plan.graph",           "E&xit",
      "Options...",    "&Background...", "&Foreground...",      "&Colour Range",           "C&ascade",
      "T&ile",         "A&rrange Icons", "Submit Problems/Ideas", "Get the PDF &Handbook", "Online &Tutorials",
      "Online &Scripting Manual", "About &Quelvanor..."};
   EXPECT_EQ(enabled, expected);
   // The tool bar asks for a document too.
   for (QAction* action : {main.commands.fileSave, main.commands.mapImport, main.commands.addColumn}) {
      EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
   }
   EXPECT_TRUE(main.commands.fileNew->isEnabled());
}

// Each row: a document, then commands with the state their menu or the
// tool bar gives them.
TEST_F(MenuStateTest, EachCommandIsEnabledExactlyWhenItsMapCanAct)
{
   struct Row
   {
      const char* name;
      Facts build;
      // Members are named by pointer, so a row can be written without a window and is applied to
      // its commands later. A row lists only some commands; the others are not checked for that
      // document.
      std::vector<std::pair<Act, bool>> states;
   };
   // The three shape graphs differ in name and kind and hold no lines, so the different states in
   // their rows come from the kind alone.
   const auto segmentMap = [](MetaGraph& m) { m.addShapeGraph(pstring("Segments"), MAP_SEGMENT); };
   const auto allLineMap = [](MetaGraph& m) { m.addShapeGraph(pstring("All lines"), MAP_ALLLINE); };
   const auto axialMap = [](MetaGraph& m) { m.addShapeGraph(pstring("Axial"), MAP_AXIAL); };
   using C = MainWindowCommands;
   const std::vector<Row> rows = {
      {"unprocessed point map", [](MetaGraph& m) { addPointMap(m, "VGA", false); },
       {{&C::setGrid, true}, {&C::makeGraph, true}, {&C::isovistPath, false}, {&C::runVisibilityAnalysis, false},
        {&C::runAgentAnalysis, false}, {&C::editQuery, false}, {&C::mapDelete, true}, {&C::mapConvert, false},
        {&C::addColumn, false}}},
      {"processed point map", [](MetaGraph& m) { addPointMap(m, "VGA", true); },
       {{&C::setGrid, false}, {&C::makeGraph, false}, {&C::runVisibilityAnalysis, true}, {&C::runAgentAnalysis, true},
        {&C::editQuery, true}, {&C::columnProperties, true}, {&C::renameColumn, false}}},
      {"processed point map over a drawing",
       [](MetaGraph& m) {
          // The drawing is all that sets this row apart from the one before, and it turns setGrid
          // from false to true. The point map is added after it and brings itself to the front.
          addPlanDrawing(m);
          addPointMap(m, "VGA", true);
       },
       {{&C::setGrid, true}, {&C::isovistPath, true}, {&C::mapConvertDrawing, true}}},
      {"segment map", segmentMap,
       {{&C::runSegmentAnalysis, true}, {&C::runTopologicalAnalysis, true}, {&C::runGraphAnalysis, false},
        {&C::loadUnlinks, false}, {&C::fewestLineMap, false}, {&C::mapConvert, true}, {&C::mapConvertShapes, true}}},
      {"all-line map", allLineMap,
       {{&C::fewestLineMap, true}, {&C::runGraphAnalysis, true}, {&C::pointsToUnlinks, false},
        {&C::runSegmentAnalysis, false}}},
      {"axial map", axialMap,
       {{&C::pointsToUnlinks, true}, {&C::loadUnlinks, true}, {&C::fewestLineMap, false},
        {&C::segmentTopologicalStep, false}}},
      {"axial map behind a data map",
       [](MetaGraph& m) {
          // The shape graph goes in first so that the data map ends up in front. Compared with the
          // plain axial row, pointsToUnlinks and loadUnlinks turn off, while runGraphAnalysis
          // stays on.
          m.addShapeGraph(pstring("Axial"), MAP_AXIAL);
          m.addDataMap(pstring("Gates"));
       },
       // The shape-graph rules that test the kind, not the map in front.
       {{&C::runGraphAnalysis, true}, {&C::pointsToUnlinks, false}, {&C::loadUnlinks, false},
        {&C::linesToMergePoints, false}, {&C::mapConvert, true}}},
      {"data map over a processed point map",
       [](MetaGraph& m) {
          // The point map is processed, yet runVisibilityAnalysis is off, because the data map
          // added after it has taken the front.
          addPointMap(m, "VGA", true);
          m.addDataMap(pstring("Gates"));
       },
       {{&C::linesToMergePoints, true}, {&C::runVisibilityAnalysis, false}, {&C::editClear, true}}},
   };
   MainWindow& main = window();
   for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      documentWith(row.build);
      // The states below are only up to date once the updates have run for this row's document.
      openEveryMenu(main);
      for (const auto& [action, expected] : row.states) {
         EXPECT_EQ((main.commands.*action)->isEnabled(), expected) << (main.commands.*action)->text().toStdString();
      }
      main.commands.fileClose->trigger();
      // The window may go only after further events are handled. Each row must start without the
      // previous document, so a window that stays ends the test here.
      ASSERT_TRUE(waitFor([&] { return main.mdiArea()->subWindowList().isEmpty(); }));
   }
}

TEST_F(MenuStateTest, SetGridNeedsDrawingLayersOnceThePointMapIsProcessed)
{
   MainWindow& main = window();
   // The processed point map is the same in both rounds, so the drawing alone decides the result.
   for (const bool drawing : {false, true}) {
      SCOPED_TRACE(drawing ? "with drawing" : "without drawing");
      documentWith([drawing](MetaGraph& m) {
         if (drawing) {
            addPlanDrawing(m);
         }
         addPointMap(m, "VGA", true);
      });
      // Tool bar and menu share one action but update it by separate routes. It is read after each
      // of them in turn, so that two rules that disagree would show.
      main.updateToolbar();
      EXPECT_EQ(main.commands.setGrid->isEnabled(), drawing) << "tool bar";
      openMenu(main.commands.visibilityMenu);
      EXPECT_EQ(main.commands.setGrid->isEnabled(), drawing) << "menu";
      main.commands.fileClose->trigger();
      ASSERT_TRUE(waitFor([&] { return main.mdiArea()->subWindowList().isEmpty(); }));
   }
}

TEST_F(MenuStateTest, SixStoredRecentFilesShowFiveEntriesNumberedOneToFive)
{
   const QStringList files = {"/p/a.graph", "/p/b.graph", "/p/c.graph", "/p/d.graph", "/p/e.graph", "/p/f.graph"};
   {
      // Leaving this block destroys the QSettings object, which writes the list to the file before
      // the recent file actions are updated below.
      MainWindow& probe = window();
      QSettings settings(probe.settingsFilePath(), QSettings::IniFormat);
      settings.setValue("recentFileList", files);
   }
   MainWindow& main = window();
   main.updateRecentFileActions();
   QStringList shown;
   for (const QAction* action : main.recentFileActions) {
      if (action->isVisible()) {
         shown << action->text();
      }
   }
   // The sixth file, "f.graph", gets no entry. The labels hold the file name without its folder,
   // and the ampersand makes the number the access key.
   EXPECT_EQ(shown, (QStringList{"&1 a.graph", "&2 b.graph", "&3 c.graph", "&4 d.graph", "&5 e.graph"}));
   EXPECT_TRUE(main.recentFileSeparator->isVisible());
}

TEST_F(MenuStateTest, TheTreeMarksTheMapInFrontAndTheMapBehind)
{
   documentWith([](MetaGraph& m) {
      m.addShapeGraph(pstring("Axial"), MAP_AXIAL);
      addPointMap(m, "VGA", true);
      addPointMap(m, "Second", true);
   });
   // The displayed point map is in front, the shape graph behind it.
   EXPECT_EQ(treeText(tree()), (QStringList{"Visibility Graphs",
                                            "  VGA [ ]",
                                            "    Editable [ ] fixed",
                                            "  Second [x]",
                                            "    Editable [ ] fixed",
                                            "Shape Graphs",
                                            "  Axial [-]",
                                            "    Everything [x]",
                                            "    Editable On [ ]"}));
   // The marks could be right while the index points at other items, so its two pointers are
   // compared with the items themselves.
   EXPECT_EQ(window().mapIndex.frontItem, findItem(tree(), "Second"));
   EXPECT_EQ(window().mapIndex.backItem, findItem(tree(), "Axial"));
}

TEST_F(MenuStateTest, EditStateItemsFollowWhetherTheMapCanBeEdited)
{
   documentWith([](MetaGraph& m) {
      addPointMap(m, "Processed", true);
      addPointMap(m, "Unprocessed", false);
      m.addShapeGraph(pstring("All lines"), MAP_ALLLINE);
      m.addShapeGraph(pstring("Segments"), MAP_SEGMENT);
      m.addShapeGraph(pstring("Axial"), MAP_AXIAL);
      const int gates = m.addDataMap(pstring("Gates"));
      // A new data map starts with editing off, so it is switched on here. The axial map keeps its
      // default, which gives one editable map of each state.
      m.getDataMaps().at(static_cast<size_t>(gates)).editable = 1;
   });
   struct Case
   {
      const char* map;
      const char* text;
      bool usable;
      Qt::CheckState check;
   };
   // A fixed item reads "Editable" and a usable one "Editable On"; the box then tells whether
   // editing is on. The unprocessed point map is checked although nothing here switched it on.
   const Case cases[] = {
      {"Processed", "Editable", false, Qt::Unchecked},
      {"Unprocessed", "Editable On", true, Qt::Checked},
      {"All lines", "Editable", false, Qt::Unchecked},
      {"Segments", "Editable", false, Qt::Unchecked},
      {"Axial", "Editable On", true, Qt::Unchecked},
      {"Gates", "Editable On", true, Qt::Checked},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.map);
      QTreeWidgetItem* folder = findItem(tree(), c.map);
      // The next line uses the pointer, so a missing map must end the test here.
      ASSERT_NE(folder, nullptr);
      // The edit state is the last child, after any layers. "Axial" has the children "Everything"
      // and "Editable On", so the count of 2 gives index 1.
      QTreeWidgetItem* edit = folder->child(folder->childCount() - 1);
      EXPECT_EQ(edit->text(0), c.text);
      EXPECT_EQ(edit->flags() != Qt::NoItemFlags, c.usable);
      EXPECT_EQ(edit->checkState(0), c.check);
   }
}

TEST_F(MenuStateTest, EditStateBoxesSwitchEditingOnlyWhereEditingExists)
{
   QGraphDoc* document = documentWith([](MetaGraph& m) {
      m.addShapeGraph(pstring("Segments"), MAP_SEGMENT);
      m.addShapeGraph(pstring("Axial"), MAP_AXIAL);
      m.addDataMap(pstring("Gates"));
   });
   MetaGraph& model = *document->graph();
   struct Case
   {
      const char* map;
      const unsigned char* editable;
      bool switches;
   };
   // The pointers lead to the flags inside the model, so a click's effect is read there and not
   // from the tree. They are taken once all the maps are in, as adding another could move them;
   // the indices follow the order of adding.
   const Case cases[] = {
      {"Segments", &model.getShapeGraphs().at(0).editable, false},
      {"Axial", &model.getShapeGraphs().at(1).editable, true},
      {"Gates", &model.getDataMaps().at(0).editable, true},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.map);
      QTreeWidgetItem* folder = findItem(tree(), c.map);
      QTreeWidgetItem* edit = folder->child(folder->childCount() - 1);
      // Setting the state in code works even on a fixed item, which a user could not click. For
      // "Segments" the model's flag must therefore stay at 0 although the box was changed.
      edit->setCheckState(0, Qt::Checked);
      EXPECT_EQ(*c.editable != 0, c.switches);
      edit->setCheckState(0, Qt::Unchecked);
      EXPECT_EQ(*c.editable, 0);
   }
}

TEST_F(MenuStateTest, TwoPointMapsAndALayeredDataMapGiveTheFoldersInOrder)
{
   documentWith([](MetaGraph& m) {
      addPointMap(m, "First", false);
      addPointMap(m, "Second", false);
      addLayeredDataMap(m, "Gates");
   });
   // "Gates" was added last and is in front; of the point maps, "Second" is the displayed one and
   // so the map behind, while "First" has an empty box. The layer "Entrances" stands above
   // "Everything" and is the one shown.
   EXPECT_EQ(treeText(tree()), (QStringList{"Visibility Graphs",
                                            "  First [ ]",
                                            "    Editable On [x]",
                                            "  Second [-]",
                                            "    Editable On [x]",
                                            "Data Maps",
                                            "  Gates [x]",
                                            "    Entrances [x]",
                                            "    Everything [ ]",
                                            "    Editable On [ ]"}));
   // The roots carry their pictures.
   const QList<QIcon>& icons = window().commands.listIcons;
   EXPECT_TRUE(sameIcon(tree()->topLevelItem(0)->icon(0), icons[0]));
   // With no shape graphs the data maps are the second root, yet they carry icon 2 and not 1: the
   // picture follows the kind of root, not its position.
   EXPECT_TRUE(sameIcon(tree()->topLevelItem(1)->icon(0), icons[2]));
}

TEST_F(MenuStateTest, PointMapBoxesBringToFrontToggleOrDisplay)
{
   QGraphDoc* document = documentWith([](MetaGraph& m) {
      addPointMap(m, "First", true);
      addPointMap(m, "Second", true);
      m.addDataMap(pstring("Gates"));
   });
   MetaGraph& model = *document->graph();
   struct Step
   {
      const char* click;
      Qt::CheckState to;
      int displayed;
      int front;
   };
   // Data maps start in front, point maps behind.
   const Step steps[] = {
      {"First", Qt::Checked, 0, MetaGraph::VIEWVGA},
      // The one in front: point maps hide.
      {"First", Qt::Unchecked, 0, MetaGraph::VIEWDATA},
      {"Second", Qt::Checked, 1, MetaGraph::VIEWVGA},
      // Another one while point maps are in front: displayed, same view.
      {"First", Qt::Checked, 0, MetaGraph::VIEWVGA},
   };
   for (const Step& step : steps) {
      SCOPED_TRACE(std::string(step.click) + (step.to == Qt::Checked ? " checked" : " unchecked"));
      // Looked up anew for each step, so no pointer is kept across a click that may rebuild the
      // tree.
      findItem(tree(), step.click)->setCheckState(0, step.to);
      EXPECT_EQ(model.getPointMaps().m_displayedMap, step.displayed);
      EXPECT_EQ(model.getFrontClass(), step.front);
      // Has to be back at 0 after each step, whichever way the click was handled.
      EXPECT_EQ(indexUpdating, 0);
   }
   // The last step touched only "First", so the box of "Second" must have been cleared by the
   // window.
   EXPECT_EQ(findItem(tree(), "First")->checkState(0), Qt::Checked);
   EXPECT_EQ(findItem(tree(), "Second")->checkState(0), Qt::Unchecked);
}

TEST_F(MenuStateTest, TheAttributeListShowsTheColumnsAndChoosesTheDisplayedOne)
{
   QGraphDoc* document = documentWith([](MetaGraph& m) { addLayeredDataMap(m, "Gates"); });
   MetaGraph& model = *document->graph();
   // Column 1 is "Depth", found in row 2, because "Ref Number" takes row 0 and moves each column
   // down by one. Locking it sends no notice, hence the refill below.
   model.getDataMaps().at(0).attributes.getColumn(1).locked = 1;
   window().fillAttributeList();
   QListWidget* list = window().attributeList;
   ASSERT_EQ(listText(list), (QStringList{"Ref Number", "Area", "Depth", "Gate"}));
   const QList<QIcon>& icons = window().commands.listIcons;
   struct Step
   {
      int row;
      int displayed;
      std::vector<int> icons;
   };
   const int before = model.getDisplayedAttribute();
   // Choosing row 3 displays column 2. The expected icons are 9 for the displayed column and 10
   // for another, or 17 and 18 if the column is locked. With "Depth" locked, row 2 goes from 18 to
   // 17 once it is chosen, and row 3 from 9 back to 10. An empty icon list checks none.
   const Step steps[] = {
      // "Ref Number" is not chosen from the list.
      {0, before, {}},
      {3, 2, {18, 10, 18, 9}},
      {2, 1, {18, 10, 17, 10}},
   };
   for (const Step& step : steps) {
      SCOPED_TRACE(step.row);
      list->setCurrentRow(step.row);
      EXPECT_EQ(model.getDisplayedAttribute(), step.displayed);
      for (size_t r = 0; r < step.icons.size(); ++r) {
         EXPECT_TRUE(sameIcon(list->item(static_cast<int>(r))->icon(), icons[step.icons[r]])) << "row " << r;
      }
   }
   // The reference column counts as locked.
   model.setDisplayedAttribute(-1);
   // The model was changed directly, so the icons need a refresh. Attribute -1 is the reference
   // column in row 0, now both displayed and locked, which gives icon 17.
   window().updateAttributeListIcons();
   EXPECT_TRUE(sameIcon(list->item(0)->icon(), icons[17]));
}

TEST_F(MenuStateTest, NothingAnalysedInFrontLeavesTheListEmpty)
{
   for (const bool processed : {false, true}) {
      documentWith([processed](MetaGraph& m) { addPointMap(m, "VGA", processed); });
      // No columns were inserted in either round; the processed map still has one row to list, the
      // unprocessed one has none.
      EXPECT_EQ(window().attributeList->count(), processed ? 1 : 0);
   }
}

TEST_F(MenuStateTest, WhileAViewPaintsTheListKeepsItsRows)
{
   QGraphDoc* document = documentWith([](MetaGraph& m) { addLayeredDataMap(m, "Gates"); });
   MetaGraph& model = *document->graph();
   // Only the address matters: it tells the lock who holds it, and unlock must be given the same
   // one.
   const int painter = 0;
   ASSERT_TRUE(model.tryLock(&painter));
   model.getDataMaps().at(0).attributes.insertColumn(pstring("Extra"));
   window().fillAttributeList();
   // The model already has the column "Extra", but with the lock held the list stays at the
   // reference row and three columns. The same call after the unlock gives 5.
   EXPECT_EQ(window().attributeList->count(), 4);
   model.unlock(&painter);
   window().fillAttributeList();
   EXPECT_EQ(window().attributeList->count(), 5);
}

TEST_F(MenuStateTest, UncheckingADrawingLayerHidesItAndMakesThePointMapsTakeTheLinesAfresh)
{
   QGraphDoc* document = documentWith([](MetaGraph& m) {
      addPlanDrawing(m);
      addPointMap(m, "First", false);
      addPointMap(m, "Second", false);
   });
   MetaGraph& model = *document->graph();
   // documentWith announces replaced maps only, so the drawing part of the tree is built here.
   window().buildDrawingTree();
   for (size_t i = 0; i < model.getPointMaps().size(); ++i) {
      // Put by hand in the state after the lines were taken, as is the tree flag below, so that
      // the click has something to undo.
      model.getPointMaps().at(i).m_linesApplied = true;
   }
   model.getBspTree().built = true;
   // Takes away the redraw still pending from building the document, so the level read later comes
   // from the click.
   document->takeRedrawLevel(QGraphDoc::VIEW_MAP);
   ShapeMap& walls = model.getDrawing().at(0).at(0);
   ASSERT_EQ(walls.show, 1);

   findItem(tree(), "Walls")->setCheckState(0, Qt::Unchecked);
   EXPECT_EQ(walls.show, 0);
   for (size_t i = 0; i < model.getPointMaps().size(); ++i) {
      EXPECT_FALSE(model.getPointMaps().at(i).m_linesApplied) << i;
   }
   EXPECT_FALSE(model.getBspTree().built);
   // A stronger redraw than a total one would do as well.
   EXPECT_GE(document->pendingRedrawLevel(QGraphDoc::VIEW_MAP), QGraphDoc::REDRAW_TOTAL);
   // The box tells the state: checking it shows the layer whatever it was.
   ShapeMap& doors = model.getDrawing().at(0).at(1);
   findItem(tree(), "Doors")->setCheckState(0, Qt::Checked);
   EXPECT_EQ(doors.show, 1);
}

TEST_F(MenuStateTest, RebuildingTheTreeKeepsOneFolderPerMapAndItsEntries)
{
   QGraphDoc* document = documentWith([](MetaGraph& m) {
      addPointMap(m, "First", false);
      addLayeredDataMap(m, "Gates");
   });
   MainWindow& main = window();
   const QStringList before = treeText(tree());
   // A copy, so the rebuilds cannot change what they are compared with.
   const auto entries = main.mapIndex.mapEntries;
   // Twice in a row, because building over a filled tree must neither add a second folder nor
   // change the order or the marks.
   main.buildMapTree();
   main.buildMapTree();
   EXPECT_EQ(treeText(tree()), before);
   EXPECT_EQ(main.mapIndex.mapEntries, entries);

   // A map gone and a renamed one: the tree follows without a second folder.
   MetaGraph& model = *document->graph();
   model.getDataMaps().at(0).name = pstring("Doors");
   model.getDataMaps().at(0).attributes.layers.value(1) = pstring("Exits");
   addPointMap(model, "Second", false);
   main.buildMapTree();
   QStringList after = treeText(tree());
   // filter matches any line that contains the word, so one hit means one folder, and no hit for
   // "Gates" means that the old name is gone.
   EXPECT_EQ(after.filter("Doors").size(), 1) << after.join("\n").toStdString();
   EXPECT_EQ(after.filter("Second").size(), 1);
   EXPECT_EQ(after.filter("Exits").size(), 1);
   EXPECT_EQ(after.filter("Gates").size(), 0);
   // A notice that maps were replaced builds the tree twice over.
   main.onDocumentNotice(document, QmyEvent::MAPS_REPLACED);
   EXPECT_EQ(treeText(tree()).filter("Doors").size(), 1);
}

TEST_F(MenuStateTest, ASecondDrawingReplacesTheDrawingPart)
{
   QGraphDoc* document = documentWith([](MetaGraph& m) { addPlanDrawing(m); });
   MetaGraph& model = *document->graph();
   // Adds a second set of the same name beside the first, so equal titles must not be merged in
   // the tree.
   addPlanDrawing(model);
   window().onDocumentNotice(document, QmyEvent::DRAWINGS_CHANGED);
   EXPECT_EQ(treeText(tree()), (QStringList{"Drawing Layers", "  Plan", "    Walls [x]", "    Doors [ ]", "  Plan",
                                            "    Walls [x]", "    Doors [ ]"}));
   // One root and two sets, each with its own entry and two layers: 1 + 2 * 3 = 7.
   EXPECT_EQ(window().mapIndex.drawingEntries.size(), 7u);
}

TEST_F(MenuStateTest, ARightClickOnARowOpensTheColumnMenuAndElsewhereNothing)
{
   documentWith([](MetaGraph& m) { addLayeredDataMap(m, "Gates"); });
   QListWidget* list = window().attributeList;
   // Tall enough to leave room below the four rows, so the point at height 390 lies on none of
   // them.
   list->resize(200, 400);
   QStringList opened;
   auto record = [&opened] {
      // The menu holds up the emit until it is closed. The timer is therefore started beforehand
      // and fires while the menu is open, notes its entries and closes it, after which the emit
      // returns.
      QTimer::singleShot(50, [&opened] {
         if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions()) {
               opened << (action->isSeparator() ? QString("----") : action->text());
            }
            menu->close();
         }
      });
   };
   emit list->customContextMenuRequested(QPoint(5, 390));
   deliverPosted();
   EXPECT_TRUE(opened.isEmpty());
   record();
   // Row 1 is "Area", an ordinary column.
   emit list->customContextMenuRequested(list->visualItemRect(list->item(1)).center());
   EXPECT_EQ(opened, (QStringList{"&Rename Column...", "&Update Column", "&Remove Column", "----",
                                  "Column &Properties..."}));
}

TEST_F(MenuStateTest, AFirstScatterPlotShowsTheDisplayedColumnOnBothAxes)
{
   MainWindow& main = window();
   QGraphDoc* document = documentWith([](MetaGraph& m) {
      const int gates = addLayeredDataMap(m, "Gates");
      // One row in view with a value in each column, so that the plot has
      // something to show on any axis.
      AttributeTable& table = m.getDataMaps().at(static_cast<size_t>(gates)).attributes;
      table.setLayerVisible(0, true);
      for (int column = 0; column < table.getColumnCount(); ++column) {
         // Gives 1, 2 and 3 for the three columns, so no two hold the same value.
         table.setValue(0, column, 1.0f + static_cast<float>(column));
      }
      m.setDisplayedAttribute(1);
   });
   // Triggering a disabled action does nothing, so the menu's update has to run first.
   main.updateWindowMenu();
   main.windowScatterAct->trigger();
   ASSERT_TRUE(waitFor([&] { return document->view(QGraphDoc::VIEW_SCATTER) != nullptr; }));
   deliverPosted();
   auto* plot = qobject_cast<QPlotView*>(document->view(QGraphDoc::VIEW_SCATTER));
   ASSERT_NE(plot, nullptr);
   // The reference column and the three others. An entry is the column plus one: "Depth" is column
   // 1 and entry 2.
   EXPECT_EQ(main.xAxisSelector->count(), 4);
   EXPECT_EQ(main.xAxisSelector->currentText(), "Depth");
   EXPECT_EQ(main.yAxisSelector->currentText(), "Depth");
   EXPECT_EQ(plot->axisColumn(0), 1);
   EXPECT_EQ(plot->axisColumn(1), 1);

   // Entry 3 is column 2, "Gate". Only the x axis may follow; the y axis stays on column 1.
   main.xAxisSelector->setCurrentIndex(3);
   EXPECT_EQ(plot->axisColumn(0), 2);
   EXPECT_EQ(plot->selectorEntry(0), 3);
   EXPECT_EQ(plot->axisColumn(1), 1);
   // A remembered row the list no longer has falls back to the displayed
   // column instead of reaching past the list.
   plot->setSelectorEntry(1, 40);
   main.fillAxisSelectors(document);
   // Row 40 is past the four entries, so the y axis returns to entry 2 for the displayed column,
   // while the valid row 3 of the x axis is kept.
   EXPECT_EQ(main.yAxisSelector->currentIndex(), 2);
   EXPECT_EQ(main.xAxisSelector->currentIndex(), 3);
   EXPECT_EQ(indexUpdating, 0);

   // Coming back to the plot, its tool bar shows the plot's own switches.
   EXPECT_TRUE(main.commands.plotToolBar->isVisibleTo(&main));
   EXPECT_FALSE(main.commands.editToolBar->isVisibleTo(&main));
   // Called on the plot and not through the buttons, so the buttons can be right below only if
   // they read the plot when it becomes active again. The origin is left alone as a contrast.
   plot->toggleColour();
   plot->toggleTrendLine();
   main.setActiveSubWindow(document->mapView());
   EXPECT_FALSE(main.commands.plotToolBar->isVisibleTo(&main));
   main.setActiveSubWindow(plot);
   EXPECT_TRUE(main.commands.toggleColour->isChecked());
   EXPECT_TRUE(main.commands.viewTrendLine->isChecked());
   EXPECT_FALSE(main.commands.toggleOrigin->isChecked());
   // The remembered rows come back with it.
   EXPECT_EQ(main.xAxisSelector->currentIndex(), 3);
}

TEST_F(MenuStateTest, MenusOpenedWhileAJobRunsReadTheLastIdleStateOfTheDocument)
{
   MainWindow& main = window();
   QGraphDoc* document = documentWith([](MetaGraph& m) {
      const int gates = addLayeredDataMap(m, "Gates");
      m.getDataMaps().at(static_cast<size_t>(gates)).setDisplayedAttribute(0);
   });
   main.updateToolbar();
   // Both must be on before the job starts, or finding them off while it runs would prove nothing.
   ASSERT_TRUE(main.commands.invertColourRange->isEnabled());
   ASSERT_TRUE(tree()->isEnabled());

   auto gate = std::make_unique<GateCommunicator>(document);
   // startJob takes over the object, so a plain pointer is kept to release it. It is used only up
   // to open(), after which the job may end.
   GateCommunicator* job = gate.get();
   job->setFunction(CMSCommunicator::IMPORT);
   job->setOption(0x11, 0);
   job->setInputFile(copyFixture("office_plan.txt", "office.kvr").toStdString());
   document->startJob(std::move(gate), "Importing file...");
   ASSERT_TRUE(job->waitArrived());
   // The worker is parked: what it would change now, the menus must not see.
   MetaGraph& model = document->modelForJob();
   const int viewClass = model.getViewClass();
   // A menu that read the live model would now find no data map in front and turn mapConvertShapes
   // off. That it is expected to stay on shows that the menus use the state from before the job.
   model.setViewClassWord(0);

   // The job's start disabled what a busy document refuses.
   EXPECT_FALSE(main.commands.invertColourRange->isEnabled());
   EXPECT_FALSE(tree()->isEnabled());
   EXPECT_FALSE(main.attributeList->isEnabled());
   openEveryMenu(main);
   struct Expect
   {
      QAction* action;
      bool enabled;
   };
   const MainWindowCommands& c = main.commands;
   const Expect expected[] = {
      // Busy tests.
      {c.editQuery, false},
      {c.mapConvert, false},
      {c.mapDelete, false},
      {c.addColumn, false},
      {c.attributeSummary, false},
      // No busy test: the data map in front before the job still counts.
      {c.mapConvertShapes, true},
      {c.editClear, true},
      {main.windowScatterAct, true},
      {c.recentreView, true},
   };
   // A failed EXPECT lets the test go on. Returning from here would skip open() and leave the
   // worker waiting.
   for (const Expect& e : expected) {
      EXPECT_EQ(e.action->isEnabled(), e.enabled) << e.action->text().toStdString();
   }

   // Put back before the worker is released, since it goes on with this same model.
   model.setViewClassWord(viewClass);
   job->open();
   ASSERT_TRUE(waitIdle(document));
   // The ending brings the states and the index back.
   EXPECT_TRUE(main.commands.invertColourRange->isEnabled());
   EXPECT_TRUE(tree()->isEnabled());
   // The document had no drawing before, so this root shows that the import finished and that the
   // index was rebuilt afterwards.
   EXPECT_TRUE(treeText(tree()).contains("Drawing Layers"));
   openMenu(main.commands.mapMenu);
   EXPECT_TRUE(main.commands.mapConvert->isEnabled());
}

TEST_F(MenuStateTest, SwitchingMapViewsShowsEachViewsToolOnTheModeButtons)
{
   MainWindow& main = window();
   MainWindowCommands& c = main.commands;
   const auto editableDataMap = [](MetaGraph& m) {
      const int gates = m.addDataMap(pstring("Gates"));
      m.getDataMaps().at(static_cast<size_t>(gates)).editable = 1;
   };
   struct Case
   {
      const char* name;
      Facts build;
      const char* slot;
      QToolButton* button;
      const char* image;
      QAction* mode;
   };
   // Polygon and line share a button, as do zoom out and zoom in, so those buttons must change
   // their picture from view to view. Each document holds what its tool works on, such as an
   // editable data map for the polygon.
   const std::vector<Case> cases = {
      {"polygon", editableDataMap, "OnEditPolygon", c.lineButton, ":/images/win/b-5-11.png", c.polygonMode},
      {"zoom out", [](MetaGraph&) {}, "OnViewZoomOut", c.zoomButton, ":/images/win/b-5-4.png", c.zoomOut},
      {"partial isovist", addPlanDrawing, "OnModeHalfovist", c.isovistButton, ":/images/win/b-5-13.png",
       c.partialIsovistMode},
      {"unlink", [](MetaGraph& m) { m.addShapeGraph(pstring("Axial"), MAP_AXIAL); }, "OnModeUnjoin", c.linkButton,
       ":/images/win/b-5-17.png", c.unlinkMode},
      {"line", editableDataMap, "OnEditLineTool", c.lineButton, ":/images/win/b-5-10.png", c.lineMode},
      {"zoom in", [](MetaGraph&) {}, "OnViewZoomIn", c.zoomButton, ":/images/win/b-5-3.png", c.zoomIn},
   };
   std::vector<QQuelvaneView*> views;
   for (const Case& entry : cases) {
      documentWith(entry.build);
      // The newest document is the current one, so this is its view. The documents stay open, and
      // views[i] belongs to cases[i].
      views.push_back(main.activeMapView());
      QMetaObject::invokeMethod(views.back(), entry.slot);
   }
   // The second round comes back to each view after all the others were active, which shows that
   // switching left each view's own tool alone.
   for (int round = 0; round < 2; ++round) {
      for (size_t i = 0; i < cases.size(); ++i) {
         const Case& entry = cases[i];
         SCOPED_TRACE(entry.name);
         main.setActiveSubWindow(views[i]);
         ASSERT_EQ(main.activeMapView(), views[i]);
         EXPECT_TRUE(sameIcon(entry.button->icon(), QIcon(entry.image)));
         EXPECT_TRUE(entry.button->isChecked());
         EXPECT_TRUE(entry.mode->isChecked());
         EXPECT_TRUE(c.editToolBar->isVisibleTo(&main));
      }
   }
}

TEST_F(MenuStateTest, FillAndPencilGiveWayToSelectionOnceThePointMapIsProcessed)
{
   MainWindow& main = window();
   for (const char* slot : {"OnEditFill", "OnEditSemiFill", "OnEditPencil"}) {
      SCOPED_TRACE(slot);
      QGraphDoc* document = documentWith([](MetaGraph& m) { addPointMap(m, "VGA", false); });
      QQuelvaneView* view = main.activeMapView();
      QMetaObject::invokeMethod(view, slot);
      const int tool = view->currentTool();
      main.updateToolbar();
      // While the map is unprocessed the tool bar update must keep the tool, so the change further
      // down comes from processing and not from the update as such.
      EXPECT_EQ(view->currentTool(), tool);
      EXPECT_TRUE(main.commands.fillButton->isEnabled());
      // The flag is set without a notice, so the view keeps its tool until the next update finds
      // that the tool no longer fits the map.
      document->graph()->getPointMaps().at(0).m_processed = true;
      main.updateToolbar();
      // Tool 0 is selection, as the checked button on the next line confirms.
      EXPECT_EQ(view->currentTool(), 0);
      EXPECT_TRUE(main.commands.selectButton->isChecked());
      EXPECT_FALSE(main.commands.fillButton->isEnabled());
      EXPECT_FALSE(main.commands.pencilButton->isEnabled());
   }
}
