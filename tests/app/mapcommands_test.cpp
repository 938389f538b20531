/*
 * Runs the document's commands for columns, formulas, selections, maps and unlinks through the
 * program's own dialogs, then compares the model, the message texts, the notices and the modified
 * flag with what is expected. A test builds maps in the fresh document of the fixture, queues its
 * dialog answers in a DialogAnswers object and passes the command to run(), which returns the
 * codes of the notices posted meanwhile. The answers fire from zero-delay timers, so they act
 * inside the event loop of the dialog that the command is waiting on. Message boxes and file
 * choosers take a separate path, through the scripted prompts. Rounds of a case table share one
 * document and one prompt record, which is why loops clear the record, reset the modified flag or
 * remove the displayed map.
 */
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include "app/cmscommunicator.h"
#include "app/graphdoc.h"
#include "apptest.h"
#include "dialogs/attributechooserdlg.h"
#include "dialogs/attributesummary.h"
#include "dialogs/columnpropertiesdlg.h"
#include "dialogs/convertshapesdlg.h"
#include "dialogs/insertcolumndlg.h"
#include "dialogs/layerchooserdlg.h"
#include "dialogs/newlayerdlg.h"
#include "dialogs/pushdialog.h"
#include "dialogs/renameobjectdlg.h"
#include "document/metagraph.h"
#include "tests/document/metagraph_test_support.h"
#include "views/mapview.h"

using doctest::addBox;
using doctest::addFilledRoom;
using doctest::addGriddedDataMap;
using doctest::rect;
using doctest::str;

namespace {

// Answers the program's own dialogs as they open, one scripted action at a
// time, in order; an action that leaves its dialog open is followed by the
// next one on the same dialog. A dialog with no action left is cancelled
// and counted, so that a test never hangs on an unexpected dialog.
class DialogAnswers : public QObject
{
public:
   using Action = std::function<void(QDialog&)>;

   // Installed on the application, the filter also sees dialogs that a command creates later on
   // its own, to which the test has no pointer.
   DialogAnswers() { qApp->installEventFilter(this); }
   ~DialogAnswers() override { qApp->removeEventFilter(this); }

   // Appends to the back of the queue and returns the object, so that calls can be chained. Queue
   // the actions before running the command: a dialog that finds the queue empty is rejected.
   DialogAnswers& then(Action action)
   {
      m_actions.push_back(std::move(action));
      return *this;
   }
   // Counts show events, not distinct dialogs: one that is closed and shown again counts twice,
   // while one that merely stays open for a further action counts once.
   int shown = 0;
   // run() expects this to be zero. Tests that use call() check `shown` instead.
   int unanswered = 0;
   bool finished() const { return m_actions.empty(); }

protected:
   // The result is false throughout, so the event still reaches the dialog. Qt's own
   // QProgressDialog is no CDialogBase and passes unanswered, which is why the long update test
   // has to press its button itself.
   bool eventFilter(QObject* watched, QEvent* event) override
   {
      if (event->type() == QEvent::Show) {
         if (auto* dialog = qobject_cast<CDialogBase*>(watched)) {
            shown++;
            // The show event comes while the dialog is still opening. Acting here would close it
            // before its event loop runs, so the answer is put off.
            answerLater(dialog);
         }
      }
      return false;
   }

private:
   void answerLater(CDialogBase* dialog)
   {
      // The dialog may be destroyed before the timer fires. The QPointer then reads as null, where
      // a plain pointer would dangle. With `this` as the timer's context, a pending answer is
      // dropped when the DialogAnswers object goes first.
      QPointer<CDialogBase> guard(dialog);
      QTimer::singleShot(0, this, [this, guard] {
         // A dialog that has closed in the meantime uses up no action, so the queue stays in step
         // with the dialogs that follow.
         if (!guard || !guard->isVisible()) {
            return;
         }
         if (m_actions.empty()) {
            unanswered++;
            guard->reject();
            return;
         }
         // The action leaves the queue before it runs. It may open another dialog with an event
         // loop of its own, whose timer also takes the front of the queue; an action still queued
         // there would run a second time.
         Action action = std::move(m_actions.front());
         m_actions.pop_front();
         action(*guard);
         // A dialog that refuses its input stays open and sends no new show event, so the next
         // turn has to be scheduled here. The guard is tested again because the action may have
         // destroyed the dialog.
         if (guard && guard->isVisible()) {
            answerLater(guard);
         }
      });
   }

   std::deque<Action> m_actions;
};

DialogAnswers::Action cancel()
{
   return [](QDialog& dialog) { dialog.reject(); };
}

// Types the name into the rename dialog and presses OK; what the dialog
// showed on opening goes into `shownName`.
DialogAnswers::Action typeName(const QString& name, QString* shownName = nullptr)
{
   // The address in `shownName` is kept until the dialog opens, so the string it points to must
   // outlive the run of the command.
   return [name, shownName](QDialog& dialog) {
      // A cast to a reference throws std::bad_cast when some other dialog has opened, so a wrong
      // dialog cannot pass as the expected one.
      auto& rename = dynamic_cast<CRenameObjectDlg&>(dialog);
      // Read first, since setting the new name below overwrites what the dialog offered.
      if (shownName != nullptr) {
         *shownName = rename.c_object_name->text();
      }
      rename.c_object_name->setText(name);
      rename.OnOK();
   };
}

// Enters the formula and calls the OK handler. A refused formula leaves the dialog to the next
// queued action, so several of these in a row stand for several tries.
DialogAnswers::Action typeFormula(const QString& text, bool selectedOnly = false)
{
   return [text, selectedOnly](QDialog& dialog) {
      auto& formula = dynamic_cast<CInsertColumnDlg&>(dialog);
      formula.c_formula->setPlainText(text);
      // Set in both cases, so the outcome does not depend on the state in which the dialog opened
      // the box.
      formula.c_selection_desc->setChecked(selectedOnly);
      formula.OnOK();
   };
}

// Lists the names by column index, which is also name order: "Area" is 0 and "Weight" is 1 in the
// plan map. The reference column "Ref Number" has no index in this range and so does not appear in
// the lists.
std::vector<std::string> columnNames(const AttributeTable& table)
{
   std::vector<std::string> names;
   for (int column = 0; column < table.getColumnCount(); column++) {
      names.push_back(str(table.getColumn(column).name));
   }
   return names;
}

// Gives the message box texts in std::string form, which the test framework prints readably on a
// mismatch. File choosers are recorded in prompts.shown as well but do not appear here. The record
// grows until a test clears prompts.shown.
std::vector<std::string> texts(const ScriptedPrompts& prompts)
{
   std::vector<std::string> out;
   for (const QString& text : prompts.boxTexts()) {
      out.push_back(text.toStdString());
   }
   return out;
}

const char* const DUPLICATE =
   "Sorry, another column already has this name, please choose a unique column name";

// Gives each test a new document and the means to fill it. The helpers build maps directly in the
// model, past the document's commands, so the notices and flags a test sees come from the command
// it runs.
class MapCommandsTest : public ShellTest
{
protected:
   void SetUp() override
   {
      ShellTest::SetUp();
      document = newDocument()->document();
      model = document->graph();
      // A fatal failure during set-up makes the framework skip the test body, so no test goes on
      // to use a null model.
      ASSERT_NE(model, nullptr);
   }

   // A data map "Plan" of three boxes with the columns "Area" and "Weight"
   // (row k holding k + 1 and 10 (k + 1)), "Weight" displayed.
   ShapeMap& planDataMap()
   {
      // The new map becomes the displayed one, which the commands act on and which
      // removeDisplayedMap() takes away at the end of a round.
      ShapeMap& map = addGriddedDataMap(*model, "Plan", 3, rect(0, 0, 10, 10));
      const int area = map.attributes.insertColumn("Area");
      for (int k = 0; k < 3; k++) {
         // The boxes stand side by side without touching: x runs from 0.5 to 2.5, 3.5 to 5.5 and
         // 6.5 to 8.5, and y from 0.5 to 2.5 for all three. A line at y = 1.5 therefore crosses
         // the whole row.
         addBox(map, rect(k * 3 + 0.5, 0.5, k * 3 + 2.5, 2.5));
      }
      const int weight = map.attributes.insertColumn("Weight");
      for (int row = 0; row < 3; row++) {
         // Columns are looked up by name because an insertion can shift the index of those that
         // sort after the new one, which makes a remembered index stale.
         map.attributes.setValue(row, map.attributes.getColumnIndex("Area"), float(row + 1));
         map.attributes.setValue(row, map.attributes.getColumnIndex("Weight"),
                                 float(10 * (row + 1)));
      }
      (void)area;
      (void)weight;
      // Done last, when both columns are in place and the index is final.
      model->setDisplayedAttribute(map.attributes.getColumnIndex("Weight"));
      return map;
   }

   // An axial map "Axial" of two lines crossing at (5, 5), connected.
   ShapeGraph& crossingAxialMap()
   {
      model->addShapeGraph("Axial", MAP_AXIAL);
      ShapeGraph& axial = model->getShapeGraphs().tail();
      axial.initGrid(2, rect(0, 0, 10, 10));
      axial.addLineShape(Line(Point2f(0, 5), Point2f(10, 5)), false, false);
      axial.addLineShape(Line(Point2f(5, 0), Point2f(5, 10)), false, false);
      // Has to follow both lines, as it works out which of them meet. Afterwards there are two
      // connectors with one connection each; the unlink tests check this before cutting it.
      axial.makeConnections();
      return axial;
   }

   // Calls the command and nothing more: no queued notices are delivered and no answers are
   // checked. It suits commands expected to refuse at once.
   void call(void (QGraphDoc::*command)()) { (document->*command)(); }

   // Finds the column by name at the moment of the call, so it stays right after a command has
   // moved columns about. The column must exist.
   float value(ShapeMap& map, int row, const char* column)
   {
      return map.attributes.getValue(row, map.attributes.getColumnIndex(column));
   }

   // Runs the command with the dialogs answered and the notices that reach
   // the main window recorded.
   std::vector<int> run(void (QGraphDoc::*command)(), DialogAnswers& answers)
   {
      // The log has to exist before the command runs and until the queue has been emptied. Notices
      // are posted, so without deliverPosted() they would arrive after the codes had been
      // returned.
      NoticeLog log(&window());
      call(command);
      deliverPosted();
      // These are EXPECT and not ASSERT checks because a fatal assertion can only stand in a
      // function that returns void. The test therefore goes on after a failure here.
      EXPECT_TRUE(answers.finished()) << "a scripted dialog never opened";
      EXPECT_EQ(answers.unanswered, 0) << "a dialog opened that no answer was given for";
      return log.codes;
   }

   QGraphDoc* document = nullptr;
   // Kept from set-up and not fetched anew, because document->graph() gives null while a job is at
   // work on the model, as the long update test checks. The document owns it.
   MetaGraph* model = nullptr;
};

// An accepted name needs one action. A refused one needs two: the name is typed, the message
// appears, and the dialog is back for the second action, which reads it and cancels. If the dialog
// did not come back, run() would report an unused answer.
TEST_F(MapCommandsTest, AddColumnRefusesEmptyAndTakenNamesAndShowsTheDialogAgain)
{
   struct Case
   {
      const char* name;
      std::vector<std::string> boxes;
      bool added;
   };
   const std::vector<Case> cases = {
      {"", {"Column name cannot be empty"}, false},
      {"Weight", {DUPLICATE}, false},
      // Only the byte-equal name is taken.
      {"weight", {}, true},
      // The reference column's name is no column's.
      {"Ref Number", {}, true},
      {"Fresh", {}, true},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ShapeMap& map = planDataMap();
      const std::vector<std::string> before = columnNames(map.attributes);
      prompts.shown.clear();
      // An earlier round may have added a column and set the flag, which would hide whether this
      // round sets it.
      document->setModified(false);
      QString shownAgain;
      DialogAnswers answers;
      answers.then(typeName(c.name));
      if (!c.added) {
         answers.then([&shownAgain](QDialog& dialog) {
            // Read before the rejection and kept outside the lambda, since the dialog may be gone
            // by the time the command returns.
            shownAgain = dynamic_cast<CRenameObjectDlg&>(dialog).c_object_name->text();
            dialog.reject();
         });
      }
      const std::vector<int> notices = run(&QGraphDoc::addColumn, answers);
      if (c.added) {
         EXPECT_TRUE(texts(prompts).empty());
         // For "weight" the lookup has to tell it from "Weight". The count check below shows that
         // a third column was made and no existing one reused.
         const int column = map.attributes.getColumnIndex(c.name);
         ASSERT_NE(column, -1);
         EXPECT_EQ(model->getDisplayedAttribute(), column);
         EXPECT_EQ(notices, std::vector<int>{QmyEvent::COLUMNS_CHANGED});
         EXPECT_TRUE(document->isModified());
         EXPECT_EQ(map.attributes.getColumnCount(), int(before.size()) + 1);
      } else {
         EXPECT_EQ(texts(prompts), c.boxes);
         // The dialog came back with what was typed (an empty name shows
         // its placeholder).
         EXPECT_EQ(shownAgain.toStdString(), *c.name ? c.name : "<New Column>");
         EXPECT_EQ(columnNames(map.attributes), before);
         EXPECT_TRUE(notices.empty());
         EXPECT_FALSE(document->isModified());
      }
      // Without this, the maps named "Plan" would pile up from round to round.
      model->removeDisplayedMap();
   }
}

// The displayed column "Weight" is the one renamed. Becoming "Aardvark" moves it from index 1 to
// index 0, ahead of "Area", so the displayed index has to change with it; becoming "Load" leaves
// it at 1.
TEST_F(MapCommandsTest, RenameColumnCases)
{
   struct Case
   {
      const char* typed;
      std::vector<std::string> boxes;
      std::vector<std::string> columns;
      bool announced;
   };
   const std::vector<Case> cases = {
      // Its own name: nothing renamed, nothing announced.
      {"Weight", {}, {"Area", "Weight"}, false},
      {"Area", {DUPLICATE}, {"Area", "Weight"}, false},
      {"", {"Column name cannot be empty"}, {"Area", "Weight"}, false},
      // The column moves to its place in name order and stays displayed.
      {"Load", {}, {"Area", "Load"}, true},
      {"Aardvark", {}, {"Aardvark", "Area"}, true},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.typed);
      ShapeMap& map = planDataMap();
      prompts.shown.clear();
      document->setModified(false);
      DialogAnswers answers;
      QString shown;
      answers.then(typeName(c.typed, &shown));
      // A refused name leaves the user in the dialog, and the second answer gets out without
      // renaming anything.
      if (!c.boxes.empty()) {
         answers.then(cancel());
      }
      const std::vector<int> notices = run(&QGraphDoc::renameColumn, answers);
      EXPECT_EQ(shown.toStdString(), "Weight");
      EXPECT_EQ(texts(prompts), c.boxes);
      EXPECT_EQ(columnNames(map.attributes), c.columns);
      EXPECT_EQ(!notices.empty(), c.announced);
      EXPECT_EQ(document->isModified(), c.announced);
      // After a refusal the old name is the one to look up; after a rename, the typed one.
      // Comparing by name catches a displayed index left at the old position.
      const std::string displayed = c.announced ? c.typed : "Weight";
      EXPECT_EQ(model->getDisplayedAttribute(), map.attributes.getColumnIndex(displayed.c_str()));
      model->removeDisplayedMap();
   }
}

TEST_F(MapCommandsTest, LockedReferenceAndMissingColumnsAreRefused)
{
   struct Case
   {
      void (QGraphDoc::*command)();
      const char* message;
   };
   const std::vector<Case> cases = {
      {&QGraphDoc::renameColumn, "Cannot rename locked column"},
      {&QGraphDoc::removeColumn, "Cannot remove locked column"},
      {&QGraphDoc::updateColumn, "Cannot edit locked column"},
   };
   ShapeMap& map = planDataMap();
   // Locked directly in the table. "Weight" stays unlocked, and it is not among the columns tried
   // below.
   map.attributes.getColumn(map.attributes.getColumnIndex("Area")).locked = true;
   for (const Case& c : cases) {
      // The reference column must be refused with the same message as a locked one, although it is
      // not in the list of columns. Three commands with two columns make six rounds on one map,
      // which stays whole because each of them is refused.
      for (const char* displayed : {"Area", "Ref Number"}) {
         SCOPED_TRACE(std::string(c.message) + " with " + displayed);
         model->setDisplayedAttribute(map.attributes.getColumnIndex(displayed));
         prompts.shown.clear();
         DialogAnswers none;
         const std::vector<int> notices = run(c.command, none);
         EXPECT_EQ(texts(prompts), std::vector<std::string>{c.message});
         // The refusal comes ahead of any dialog, so the user is not asked for a name or a formula
         // that cannot be used.
         EXPECT_EQ(none.shown, 0);
         EXPECT_TRUE(notices.empty());
         EXPECT_EQ(columnNames(map.attributes), (std::vector<std::string>{"Area", "Weight"}));
      }
   }
   EXPECT_FALSE(document->isModified());
}

// Display falls back by one place: without "Weight" (index 1) it is "Area" (index 0), and without
// "Area", the first column, it is the reference column. Answering No leaves columns, display and
// flag as they were.
TEST_F(MapCommandsTest, RemoveColumnDisplaysTheColumnBefore)
{
   struct Case
   {
      const char* removed;
      QMessageBox::StandardButton answer;
      const char* displayedAfter;
      std::vector<std::string> columns;
   };
   const std::vector<Case> cases = {
      {"Area", QMessageBox::Yes, "Ref Number", {"Weight"}},
      {"Weight", QMessageBox::Yes, "Area", {"Area"}},
      {"Weight", QMessageBox::No, "Weight", {"Area", "Weight"}},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.removed);
      ShapeMap& map = planDataMap();
      model->setDisplayedAttribute(map.attributes.getColumnIndex(c.removed));
      prompts.shown.clear();
      // The confirmation is a message box, so its answer goes to the prompts before the command
      // starts. DialogAnswers has no part in it and is left empty.
      prompts.buttonAnswers = {c.answer};
      document->setModified(false);
      DialogAnswers none;
      const std::vector<int> notices = run(&QGraphDoc::removeColumn, none);
      ASSERT_NE(prompts.lastBox(), nullptr);
      EXPECT_EQ(prompts.lastBox()->text.toStdString(),
                "Are you sure you want to delete the currently displayed column?");
      // With No as the default, pressing Enter by reflex keeps the column.
      EXPECT_EQ(prompts.lastBox()->defaultButton, int(QMessageBox::No));
      EXPECT_EQ(columnNames(map.attributes), c.columns);
      EXPECT_EQ(model->getDisplayedAttribute(),
                map.attributes.getColumnIndex(c.displayedAfter));
      EXPECT_EQ(document->isModified(), c.answer == QMessageBox::Yes);
      EXPECT_EQ(notices.empty(), c.answer != QMessageBox::Yes);
      model->removeDisplayedMap();
   }
}

// The destinations run in a fixed order of map kinds, whichever map is in front, and leave out the
// origin itself. From a shape graph the visibility graph is missing as well: of five maps that
// round lists three, and the other two rounds list four.
TEST_F(MapCommandsTest, PushListsPointMapsThenShapeGraphsThenOtherDataMaps)
{
   addFilledRoom(*model);
   ASSERT_TRUE(model->getDisplayedPointMap().makeGraph(nullptr, false, -1.0));
   // Two shape graphs and two data maps are made so that each kind still has one to list when the
   // other is the origin. The later one of a pair is displayed: "Convex" and "Plan".
   model->addShapeGraph("Axial", MAP_AXIAL);
   model->addShapeGraph("Convex", MAP_CONVEX);
   addGriddedDataMap(*model, "Gates", 1, rect(0, 0, 10, 10));
   planDataMap();
   struct Case
   {
      int show;
      const char* origin;
      std::vector<std::string> destinations;
   };
   const std::vector<Case> cases = {
      {MetaGraph::SHOWSHAPETOP,
       "Data Maps: Plan",
       {"Visibility Graphs: VGA Map", "Shape Graphs: Axial", "Shape Graphs: Convex",
        "Data Maps: Gates"}},
      {MetaGraph::SHOWAXIALTOP,
       "Shape Graphs: Convex",
       {"Shape Graphs: Axial", "Data Maps: Gates", "Data Maps: Plan"}},
      {MetaGraph::SHOWVGATOP,
       "Visibility Graphs: VGA Map",
       {"Shape Graphs: Axial", "Shape Graphs: Convex", "Data Maps: Gates", "Data Maps: Plan"}},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.origin);
      ASSERT_TRUE(model->setViewClass(c.show));
      // Filled from inside the action and compared after the command, by which time the dialog's
      // widgets may no longer exist.
      std::vector<std::string> listed;
      QString origin;
      DialogAnswers answers;
      answers.then([&](QDialog& dialog) {
         auto& push = dynamic_cast<CPushDialog&>(dialog);
         for (int i = 0; i < push.c_layer_selector->count(); i++) {
            listed.push_back(push.c_layer_selector->itemText(i).toStdString());
         }
         origin = push.c_origin_layer->text();
         // Nothing is pushed, so the rounds can share the same maps without affecting each other.
         dialog.reject();
      });
      run(&QGraphDoc::pushValues, answers);
      EXPECT_EQ(origin.toStdString(), c.origin);
      EXPECT_EQ(listed, c.destinations);
   }
   EXPECT_FALSE(document->isModified());
}

// The line lies at y = 1.5, through the middle of the three boxes, so the total of the displayed
// "Weight" column has a contribution from each of them.
TEST_F(MapCommandsTest, PushFromADataMapIntoAShapeGraphMakesAColumnThere)
{
   model->addShapeGraph("Axial", MAP_AXIAL);
   ShapeGraph& axial = model->getShapeGraphs().tail();
   axial.initGrid(1, rect(0, 0, 10, 10));
   axial.addLineShape(Line(Point2f(0, 1.5), Point2f(10, 1.5)), false, false);
   // Made after the axial map so that it is in front and becomes the origin of the push.
   planDataMap();
   DialogAnswers answers;
   answers.then([](QDialog& dialog) {
      auto& push = dynamic_cast<CPushDialog&>(dialog);
      // Entry 0 is the axial map, the sole destination here, as the origin is not listed.
      push.c_layer_selector->setCurrentIndex(0);
      // The enumerator serves as the list index, so the entries of the function list have to stay
      // in the order of the enumeration.
      push.c_function->setCurrentIndex(MetaGraph::PUSH_TOT);
      push.OnOK();
   });
   const std::vector<int> notices = run(&QGraphDoc::pushValues, answers);
   EXPECT_EQ(notices, std::vector<int>{QmyEvent::MAPS_CHANGED});
   EXPECT_TRUE(document->isModified());
   EXPECT_FALSE(document->isBusy());
   const int pushed = axial.attributes.getColumnIndex("Weight");
   ASSERT_NE(pushed, -1) << "columns: " << columnNames(axial.attributes).size();
   // The line crosses all three boxes: 10 + 20 + 30.
   EXPECT_EQ(axial.attributes.getValue(0, pushed), 60.0f);
}

// An empty name is accepted here, unlike for a column, and replaced by a default. Success also
// clears the selection, whereas the layer limit test below expects a failure to keep it.
TEST_F(MapCommandsTest, SelectionToLayerNamesAnEmptyNameUntitled)
{
   struct Case
   {
      QString typed;
      std::string layer;
   };
   for (const Case& c : {Case{"", "Untitled"}, Case{"Corner", "Corner"}}) {
      SCOPED_TRACE(c.layer);
      ShapeMap& map = planDataMap();
      pvector<int> first;
      first.push_back(0);
      ASSERT_TRUE(map.selectShapes(first, false));
      DialogAnswers answers;
      answers.then(typeName(c.typed));
      const std::vector<int> notices = run(&QGraphDoc::selectionToLayer, answers);
      EXPECT_EQ(notices, std::vector<int>{QmyEvent::MAPS_CHANGED});
      bool found = false;
      // The layer is searched for by name, so the check does not depend on its position or on
      // other layers in the table.
      for (size_t i = 0; i < map.attributes.layers.size(); i++) {
         found = found || str(map.attributes.layers.value(i)) == c.layer;
      }
      EXPECT_TRUE(found);
      EXPECT_FALSE(model->hasSelection());
      model->removeDisplayedMap();
   }
   // Without a selection the command asks nothing.
   planDataMap();
   DialogAnswers none;
   run(&QGraphDoc::selectionToLayer, none);
   EXPECT_EQ(none.shown, 0);
}

TEST_F(MapCommandsTest, ANewMapTakesTheDrawingsExtentOrAHundredUnitSquare)
{
   struct Case
   {
      bool drawing;
      int kind;
      int mapType;
      Rect2f extent;
   };
   // The order matters. The drawing is added in the first round that wants one and stays in the
   // model, so the cases without a drawing have to come before it.
   const std::vector<Case> cases = {
      {false, 0, MAP_DATA, rect(-50, -50, 50, 50)},
      {false, 2, MAP_AXIAL, rect(-50, -50, 50, 50)},
      {true, 1, MAP_CONVEX, rect(1, 2, 11, 12)},
      {true, 3, MAP_MURN, rect(1, 2, 11, 12)},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.kind) + (c.drawing ? " over a drawing" : ""));
      if (c.drawing && model->getDrawing().size() == 0) {
         doctest::addDrawing(*model, {Line(Point2f(1, 2), Point2f(11, 12))}, rect(1, 2, 11, 12));
      }
      NoticeLog log(&window());
      document->addEmptyMap(c.kind, "Gate Map");
      deliverPosted();
      // Kind 0 goes to the data maps and the others to the shape graphs, in both cases at the end
      // of the list. Both branches give a ShapeMap reference, so `map` is the stored map and not a
      // copy.
      ShapeMap& map = c.kind == 0 ? static_cast<ShapeMap&>(model->getDataMaps().tail())
                                  : model->getShapeGraphs().tail();
      EXPECT_EQ(str(map.getName()), "Gate Map");
      EXPECT_EQ(map.mapType, c.mapType);
      EXPECT_EQ(map.region.min.x, c.extent.min.x);
      EXPECT_EQ(map.region.min.y, c.extent.min.y);
      EXPECT_EQ(map.region.max.x, c.extent.max.x);
      EXPECT_EQ(map.region.max.y, c.extent.max.y);
      EXPECT_TRUE(map.editable);
      // The new map also comes to the front, whichever kind was in view before.
      EXPECT_EQ(model->getFrontClass(), c.kind == 0 ? MetaGraph::VIEWDATA : MetaGraph::VIEWAXIAL);
      EXPECT_EQ(log.codes, std::vector<int>{QmyEvent::MAPS_CHANGED});
   }
}

// With nothing selected the same command does opposite things: on a point map it clears all
// points, on a data map it removes nothing and leaves the document unmodified.
TEST_F(MapCommandsTest, ClearAndUndoMarkTheDocumentModified)
{
   PointMap& room = addFilledRoom(*model);
   const int points = room.getPointCount();
   ASSERT_GT(points, 0);
   // Nothing selected: every point goes, and one undo brings them back.
   NoticeLog log(&window());
   document->deleteSelection();
   EXPECT_EQ(room.getPointCount(), 0);
   EXPECT_TRUE(document->isModified());
   // Reset so that the next check shows undo setting the flag by itself and not the deletion
   // before it.
   document->setModified(false);
   document->undo();
   EXPECT_EQ(room.getPointCount(), points);
   EXPECT_TRUE(document->isModified());
   // Delivery comes before the check, as a notice still waiting in the queue would make the log
   // look empty.
   deliverPosted();
   EXPECT_TRUE(log.codes.empty());

   // Selected shapes of an editable data map.
   ShapeMap& plan = planDataMap();
   // An uneditable data map refuses the deletion, as the refusal test below shows.
   plan.editable = 1;
   pvector<int> two;
   two.push_back(0);
   two.push_back(2);
   // Rows 0 and 2 are chosen so that the removal has a gap in it; of three shapes one is left. The
   // deleted shapes take the selection with them, which sets up the second deletion with nothing
   // selected.
   ASSERT_TRUE(plan.selectShapes(two, false));
   document->setModified(false);
   document->deleteSelection();
   EXPECT_EQ(plan.getShapeCount(), 1);
   EXPECT_TRUE(document->isModified());
   // Nothing selected: nothing removed, nothing changed.
   document->setModified(false);
   document->deleteSelection();
   EXPECT_EQ(plan.getShapeCount(), 1);
   EXPECT_FALSE(document->isModified());
   EXPECT_TRUE(texts(prompts).empty());
}

TEST_F(MapCommandsTest, ClearAndUndoRefusals)
{
   // Names the state to prepare: a point map whose graph has been made, a data map that is not
   // editable, and an editable one that has nothing to undo.
   enum Displayed { PROCESSED_POINTS, LOCKED_DATA, UNEDITED_DATA };
   struct Case
   {
      Displayed displayed;
      void (QGraphDoc::*command)();
      const char* message;
   };
   const std::vector<Case> cases = {
      {PROCESSED_POINTS, &QGraphDoc::deleteSelection,
       "Cannot delete: the geometry forming this graph cannot be edited."},
      {LOCKED_DATA, &QGraphDoc::deleteSelection,
       "Cannot delete: this graph is currently uneditable."},
      {UNEDITED_DATA, &QGraphDoc::undo, "Sorry, no undo available for this map"},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.message);
      if (c.displayed == PROCESSED_POINTS) {
         PointMap& room = addFilledRoom(*model);
         ASSERT_TRUE(room.makeGraph(nullptr, false, -1.0));
      } else {
         // Undo is tried on an editable map, so its refusal cannot come from the editing lock.
         planDataMap().editable = c.displayed == UNEDITED_DATA ? 1 : 0;
      }
      prompts.shown.clear();
      call(c.command);
      EXPECT_EQ(texts(prompts), std::vector<std::string>{c.message});
      EXPECT_FALSE(document->isModified());
   }
}

// A registered communicator is enough for the document to count as busy; no work is started. The
// eight commands must then refuse before they open a dialog, ask for confirmation or touch the
// map.
TEST_F(MapCommandsTest, CommandsThatChangeTheModelWaitForARunningJob)
{
   ShapeMap& map = planDataMap();
   auto job = std::make_unique<CMSCommunicator>(document);
   document->setCommunicator(job.get());
   for (auto command : {&QGraphDoc::addColumn, &QGraphDoc::removeColumn, &QGraphDoc::deleteSelection,
                        &QGraphDoc::undo, &QGraphDoc::updateColumn, &QGraphDoc::selectByQuery,
                        &QGraphDoc::pushValues, &QGraphDoc::deleteMap}) {
      prompts.shown.clear();
      DialogAnswers none;
      call(command);
      EXPECT_EQ(texts(prompts), std::vector<std::string>{"Please wait, another task is running"});
      EXPECT_EQ(none.shown, 0);
   }
   // The test owns the communicator. Detaching it before it is destroyed keeps the document from
   // holding a dead pointer, and ends the busy state.
   document->setCommunicator(nullptr);
   EXPECT_EQ(columnNames(map.attributes), (std::vector<std::string>{"Area", "Weight"}));
   EXPECT_FALSE(document->isModified());
}

// The limits 0.25 and 0.75 become 0.75 and 0.25 and then return. Both are exact in binary floating
// point, so plain equality is enough. The type has to survive unchanged.
TEST_F(MapCommandsTest, InvertingTheColourRangeTwiceGivesItBack)
{
   ShapeMap& map = planDataMap();
   ColourScaleParams params;
   params.blue = 0.25f;
   params.red = 0.75f;
   params.type = 3;
   // The parameters are held in the attribute table and in the map. Both start out equal here, and
   // both are checked after the first inversion so that they cannot drift apart.
   map.attributes.setColourScaleParams(map.getDisplayedAttribute(), params);
   map.displayParams = params;
   document->invertColourRange();
   EXPECT_EQ(map.attributes.displayParams.blue, 0.75f);
   EXPECT_EQ(map.attributes.displayParams.red, 0.25f);
   EXPECT_EQ(map.attributes.displayParams.type, 3);
   EXPECT_EQ(map.displayParams.blue, 0.75f);
   document->invertColourRange();
   EXPECT_EQ(map.attributes.displayParams.blue, 0.25f);
   EXPECT_EQ(map.attributes.displayParams.red, 0.75f);
   EXPECT_FALSE(document->isModified());
}

TEST_F(MapCommandsTest, DeleteMapAsksThenRemovesTheDisplayedMap)
{
   planDataMap();
   addGriddedDataMap(*model, "Second", 1, rect(0, 0, 10, 10));
   // No comes first, while both maps are still there: the count stays at two, then falls to one.
   // "Second" was added last and is displayed, so "Plan" is the one that remains.
   for (auto answer : {QMessageBox::No, QMessageBox::Yes}) {
      prompts.buttonAnswers = {answer};
      NoticeLog log(&window());
      document->deleteMap();
      deliverPosted();
      EXPECT_EQ(model->getDataMaps().size(), answer == QMessageBox::Yes ? 1u : 2u);
      EXPECT_EQ(log.codes.empty(), answer == QMessageBox::No);
   }
   EXPECT_EQ(str(model->getDataMaps().at(0).getName()), "Plan");
   EXPECT_EQ(prompts.lastBox()->text.toStdString(),
             "Are you sure you want to delete this map?\nThis action cannot be undone");
}

// Each formula stands for one press of OK in the same run. An empty or faulty one brings a message
// and keeps the dialog open. With "Area" holding 1, 2 and 3, the doubling formula gives 2, 4 and
// 6. A parse error stops before the first row, while a run-time error leaves the rows already
// written.
TEST_F(MapCommandsTest, UpdateColumnRoundsUntilTheFormulaRuns)
{
   struct Case
   {
      std::vector<QString> formulas;
      std::vector<std::string> boxes;
      std::vector<float> values;  // of "Weight" afterwards
      bool applied;
   };
   const std::vector<Case> cases = {
      {{"value(\"Area\") * 2"}, {}, {2, 4, 6}, true},
      {{"", "7"}, {"Please enter a formula"}, {7, 7, 7}, true},
      {{"(1 +"}, {"There was an error parsing your formula:\n\n"}, {10, 20, 30}, false},
      // The third row fails: the two before keep their new values.
      {{"if value(\"Area\") == 3\n  return 1 / 0\n5"},
       {"There was an error running your formula:\n\nIn '/' operator: Integer divide by zero "
        "error on line 2"},
       {5, 5, 30},
       false},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.formulas.back().toStdString());
      ShapeMap& map = planDataMap();
      // Copied before the command, since after a failed round the column must still carry the
      // formula it had, even where some rows hold new values.
      const pstring oldFormula = map.attributes.getColumn(map.getDisplayedAttribute()).formula;
      prompts.shown.clear();
      document->setModified(false);
      DialogAnswers answers;
      for (const QString& formula : c.formulas) {
         answers.then(typeFormula(formula));
      }
      QString shownAgain;
      if (!c.applied) {
         answers.then([&](QDialog& dialog) {
            shownAgain = dynamic_cast<CInsertColumnDlg&>(dialog).c_formula->toPlainText();
            dialog.reject();
         });
      }
      const std::vector<int> notices = run(&QGraphDoc::updateColumn, answers);
      std::vector<std::string> shown = texts(prompts);
      // Parse messages end with the parser's own words.
      for (size_t i = 0; i < shown.size() && i < c.boxes.size(); i++) {
         // An expected text that ends in a line break is taken as a beginning only, and the shown
         // text is cut to that length. The other texts are compared whole.
         if (c.boxes[i].back() == '\n') {
            shown[i] = shown[i].substr(0, c.boxes[i].size());
         }
      }
      EXPECT_EQ(shown, c.boxes);
      for (int row = 0; row < 3; row++) {
         EXPECT_EQ(value(map, row, "Weight"), c.values[size_t(row)]) << row;
      }
      const int weight = map.attributes.getColumnIndex("Weight");
      EXPECT_EQ(model->getDisplayedAttribute(), weight);
      // The table keeps its own display column beside the model's displayed attribute, and the two
      // have to agree after the update.
      EXPECT_EQ(map.attributes.getDisplayColumn(), weight);
      if (c.applied) {
         EXPECT_EQ(notices, std::vector<int>{QmyEvent::COLUMNS_CHANGED});
         EXPECT_EQ(str(map.attributes.getColumn(weight).formula),
                   c.formulas.back().toStdString());
      } else {
         EXPECT_TRUE(notices.empty());
         EXPECT_EQ(map.attributes.getColumn(weight).formula, oldFormula);
         // The dialog kept the text for correction.
         EXPECT_EQ(shownAgain, c.formulas.back());
      }
      // A failed round that wrote rows changed the document too.
      const bool wroteRows = c.values[0] != 10.0f;
      EXPECT_EQ(document->isModified(), wroteRows);
      model->removeDisplayedMap();
   }
}

// The formula 0 gives a value that no row has beforehand, so a zero afterwards marks exactly the
// rows written. With row 1 selected the column reads 10, 0, 30.
TEST_F(MapCommandsTest, UpdateColumnOnTheSelectionOnly)
{
   struct Case
   {
      std::vector<int> selected;
      std::vector<float> values;
   };
   // With nothing selected the subset is empty: every row.
   const std::vector<Case> cases = {{{1}, {10, 0, 30}}, {{}, {0, 0, 0}}};
   for (const Case& c : cases) {
      ShapeMap& map = planDataMap();
      pvector<int> rows;
      for (int row : c.selected) {
         rows.push_back(row);
      }
      map.selectShapes(rows, false);
      DialogAnswers answers;
      answers.then(typeFormula("0", true));
      run(&QGraphDoc::updateColumn, answers);
      for (int row = 0; row < 3; row++) {
         EXPECT_EQ(value(map, row, "Weight"), c.values[size_t(row)]) << row;
      }
      model->removeDisplayedMap();
   }
}

// On a point map a row's key is the point's reference, which the formula reads as "Ref Number".
// The expected value is worked out from the key and not from the row number.
TEST_F(MapCommandsTest, UpdateColumnOnAPointMap)
{
   PointMap& room = addFilledRoom(*model);
   AttributeTable& table = room.getAttributeTable();
   const int column = table.insertColumn("Twice");
   model->setDisplayedAttribute(column);
   DialogAnswers answers;
   answers.then(typeFormula("value(\"Ref Number\") * 2"));
   run(&QGraphDoc::updateColumn, answers);
   // Without rows the loop below would check nothing and the test would pass regardless.
   ASSERT_GT(table.getRowCount(), 0);
   for (int row = 0; row < table.getRowCount(); row++) {
      EXPECT_EQ(table.getValue(row, column), float(table.getRowKey(row)) * 2) << row;
   }
   EXPECT_EQ(room.getDisplayedAttribute(), column);
}

// "Area" holds 1, 2 and 3, so "> 1" finds rows 1 and 2. Limited to the selected rows 0 and 1 it
// finds just row 1: row 2 matches but was not looked at. An empty query is run, not refused as in
// an update, and its failure leaves the old selection alone.
TEST_F(MapCommandsTest, SelectByQueryReplacesTheSelection)
{
   struct Case
   {
      QString query;
      std::vector<int> before;
      bool selectedOnly;
      std::vector<int> after;
      std::vector<std::string> boxes;
   };
   const std::vector<Case> cases = {
      {"value(\"Area\") > 1", {0}, false, {1, 2}, {}},
      // Nothing matches: the old selection is cleared.
      {"value(\"Area\") > 5", {0, 1}, false, {}, {}},
      {"value(\"Area\") > 1", {0, 1}, true, {1}, {}},
      {"", {0}, false, {0},
       {"There was an error running your formula:\nCannot convert none to a boolean value"}},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.query.toStdString());
      ShapeMap& map = planDataMap();
      pvector<int> rows;
      for (int row : c.before) {
         rows.push_back(row);
      }
      map.selectShapes(rows, false);
      prompts.shown.clear();
      DialogAnswers answers;
      answers.then(typeFormula(c.query, c.selectedOnly));
      if (!c.boxes.empty()) {
         answers.then(cancel());
      }
      const std::vector<int> notices = run(&QGraphDoc::selectByQuery, answers);
      // Copied into a standard vector so that it can be compared with the expected rows, order
      // included.
      std::vector<int> selected;
      for (size_t i = 0; i < map.selection.size(); i++) {
         selected.push_back(map.selection[i]);
      }
      EXPECT_EQ(selected, c.after);
      EXPECT_EQ(texts(prompts), c.boxes);
      if (!c.boxes.empty()) {
         EXPECT_EQ(prompts.lastBox()->title.toStdString(), "Quelvanor");
      }
      // The query is remembered for the next one, and nothing is modified.
      EXPECT_EQ(window().formulaText, c.query);
      EXPECT_FALSE(document->isModified());
      EXPECT_TRUE(notices.empty());
      model->removeDisplayedMap();
   }
}

TEST_F(MapCommandsTest, TheFormulaCommandsNeedAMap)
{
   // The document starts without any map, so the command has nothing to query and must say so
   // before opening the formula dialog.
   for (auto command : {&QGraphDoc::selectByQuery}) {
      prompts.shown.clear();
      DialogAnswers none;
      call(command);
      EXPECT_EQ(texts(prompts),
                std::vector<std::string>{
                   "Replace column contents requires either a shape map or visibility graph"});
      EXPECT_EQ(none.shown, 0);
   }
}

// The first two rows return 5. The third loops until the progress dialog is cancelled, which ends
// the run as an error with the text "Cancelled". The formula dialog then stays open, and the
// second queued answer closes it.
TEST_F(MapCommandsTest, ALongUpdateShowsProgressAndCancelKeepsTheRowsDone)
{
   ShapeMap& map = planDataMap();
   bool sawProgress = false;
   bool busyMeanwhile = false;
   DialogAnswers answers;
   // The third row runs until cancelled.
   answers.then(typeFormula("if value(\"Area\") == 3\n  while true\n    n = 0\n"
                            "    while n < 1000\n      n = n + 1\n5"));
   answers.then(cancel());
   // run() does not return before the update is over, so the progress dialog has to be caught from
   // a timer. It fires every 20 ms inside whatever event loop is running at the time.
   QTimer poll;
   poll.setInterval(20);
   QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
      // The flag limits the click to the first sighting, as the timer keeps firing while the job
      // winds down.
      if (progress != nullptr && progress->isVisible() && !sawProgress) {
         sawProgress = true;
         // While the job runs the document withholds the graph, so other code cannot reach a model
         // that is being changed.
         busyMeanwhile = document->isBusy() && document->graph() == nullptr;
         // As the user does: the dialog's own Cancel button.
         auto* button = progress->findChild<QPushButton*>();
         ASSERT_NE(button, nullptr);
         button->click();
      }
   });
   poll.start();
   prompts.shown.clear();
   run(&QGraphDoc::updateColumn, answers);
   poll.stop();
   EXPECT_TRUE(sawProgress);
   EXPECT_TRUE(busyMeanwhile);
   EXPECT_FALSE(document->isBusy());
   EXPECT_EQ(texts(prompts),
             std::vector<std::string>{"There was an error running your formula:\n\nCancelled"});
   EXPECT_EQ(value(map, 0, "Weight"), 5.0f);
   EXPECT_EQ(value(map, 1, "Weight"), 5.0f);
   EXPECT_EQ(value(map, 2, "Weight"), 30.0f);
   EXPECT_TRUE(document->isModified());
}

// The return value is the new state, so the first call shows that the grid starts switched off.
TEST_F(MapCommandsTest, ShowGridTogglesWithoutModifying)
{
   EXPECT_TRUE(document->toggleShowGrid());
   EXPECT_EQ(model->m_showGrid, 1);
   EXPECT_FALSE(document->toggleShowGrid());
   EXPECT_FALSE(document->isModified());
}

// An axial map alone is not enough: the points have to come from a data map. The command reports
// this without offering an empty list.
TEST_F(MapCommandsTest, PointsToUnlinksNeedsADataMap)
{
   model->addShapeGraph("Axial", MAP_AXIAL);
   DialogAnswers none;
   document->pointsToUnlinks();
   EXPECT_EQ(texts(prompts), std::vector<std::string>{"No data source layers for unlink points"});
   EXPECT_EQ(none.shown, 0);
}

// The lines cross at (5, 5) and the mark lies a little off it, at (5.1, 5.1), so it must be
// matched to the nearest crossing and not to an exact position. The single connection of the first
// line is then gone.
TEST_F(MapCommandsTest, PointsToUnlinksCutsTheCrossingNearestEachPoint)
{
   ShapeGraph& axial = crossingAxialMap();
   ASSERT_EQ(axial.connectors.size(), 2u);
   ASSERT_EQ(axial.connectors[0].connections.size(), 1u);
   // Added after the axial map, so the data map is in front when the command starts. The front
   // class checked below shows that the command brings the shape graph back.
   ShapeMap& marks = addGriddedDataMap(*model, "Marks", 1, rect(0, 0, 10, 10));
   marks.addPointShape(Point2f(5.1, 5.1), false);
   QString message;
   DialogAnswers answers;
   answers.then([&](QDialog& dialog) {
      auto& chooser = dynamic_cast<CLayerChooserDlg&>(dialog);
      message = chooser.c_text->text();
      EXPECT_EQ(chooser.c_layer_selector->itemText(0).toStdString(), "Data Maps: Marks");
      chooser.OnOK();
   });
   const std::vector<int> notices = run(&QGraphDoc::pointsToUnlinks, answers);
   EXPECT_EQ(message.toStdString(), "Please select source layer for unlink points");
   EXPECT_EQ(axial.connectors[0].connections.size(), 0u);
   EXPECT_EQ(model->getFrontClass(), MetaGraph::VIEWAXIAL);
   EXPECT_EQ(notices, std::vector<int>{QmyEvent::MAPS_CHANGED});
}

}

namespace {

// The table is filled through the model first, so that the command itself meets the limit. The
// user then keeps the selection and can try again after removing a layer.
TEST_F(MapCommandsTest, SelectionToLayerPastTheLayerLimitKeepsTheSelection)
{
   ShapeMap& map = planDataMap();
   pvector<int> first;
   first.push_back(0);
   // Fill the table with layers until it takes no more.
   int made = 0;
   // The shape is selected anew for each layer, since making one may use up the selection.
   while (map.selectShapes(first, false) &&
          map.makeLayerFromSelection(pstring(made, pstring("Layer %d")))) {
      made++;
      // Ends the test if the limit is never met; otherwise the loop would have no end.
      ASSERT_LT(made, 100);
   }
   ASSERT_TRUE(map.selectShapes(first, false));
   DialogAnswers answers;
   answers.then(typeName("One too many"));
   const std::vector<int> notices = run(&QGraphDoc::selectionToLayer, answers);
   EXPECT_EQ(texts(prompts),
             std::vector<std::string>{"Couldn't create new layer.\nPlease note there is a limit "
                                      "of 64 layers per map."});
   EXPECT_TRUE(notices.empty());
   EXPECT_TRUE(model->hasSelection());
   EXPECT_EQ(map.selection.size(), 1u);
}

// The line runs from (2, 2) to (7, 7), and the cells under its two ends become one merged pair, so
// one line makes one link.
TEST_F(MapCommandsTest, LinesOfADataMapMergeTheCellsAtTheirEnds)
{
   PointMap& room = addFilledRoom(*model);
   ASSERT_TRUE(room.makeGraph(nullptr, false, -1.0));
   ShapeMap& lines = addGriddedDataMap(*model, "Merges", 1, rect(0, 0, 10, 10));
   lines.addLineShape(Line(Point2f(2, 2), Point2f(7, 7)), false, false);
   // The starting point: making the graph creates no links, so the one counted later comes from
   // the command.
   ASSERT_EQ(room.m_mergeLinks.size(), 0u);
   NoticeLog log(&window());
   document->linesToMergePoints();
   deliverPosted();
   EXPECT_EQ(room.m_mergeLinks.size(), 1u);
   EXPECT_TRUE(room.mergeLinksConsistent());
   EXPECT_EQ(model->getFrontClass(), MetaGraph::VIEWVGA);
   EXPECT_EQ(log.codes, std::vector<int>{QmyEvent::MAPS_CHANGED});
   EXPECT_TRUE(document->isModified());
}

}

namespace {

// The chooser for the key opens once the file could be opened, so the badly separated file still
// needs an answer and its message follows the choice. A missing file or a cancelled file chooser
// ends the command earlier.
TEST_F(MapCommandsTest, LoadUnlinksCases)
{
   struct Case
   {
      const char* name;
      QByteArray text;  // empty: no file chosen; "-": a file that is not there
      int keyChooserEntry;
      std::vector<std::string> boxes;
      bool unlinked;
   };
   // Entry 0 of the chooser is the reference, so "0 1" names the lines by their references. Entry
   // 2 is the "Key" column, where the values 100 and 200 stand for the same two lines. That case
   // also ends its line with a carriage return, which must not spoil the second number.
   const std::vector<Case> cases = {
      {"by reference", "0\t1\n", 0, {}, true},
      {"by a key column", "100\t200\r\n", 2, {}, true},
      {"not tab separated", "0 1\n", 0,
       {"There was an error reading the unlink file.\nQuelvanor is expecting a tab delimited set "
        "of unlink IDs"},
       false},
      {"missing", "-", 0,
       {"There was an error opening the file.\nPlease check the file is not already open"}, false},
      {"none chosen", "", 0, {}, false},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ShapeGraph& axial = crossingAxialMap();
      const int key = axial.attributes.insertColumn("Key");
      axial.attributes.setValue(0, key, 100);
      axial.attributes.setValue(1, key, 200);
      ASSERT_EQ(axial.connectors[0].connections.size(), 1u);
      prompts.shown.clear();
      // In the "none chosen" case no file answer is set, which stands for leaving the file chooser
      // without a file.
      if (c.text == "-") {
         prompts.fileAnswers = {{tempPath("not-there.txt")}};
      } else if (!c.text.isEmpty()) {
         prompts.fileAnswers = {{writeFile("unlinks.txt", c.text)}};
      }
      DialogAnswers answers;
      const bool opened = !c.text.isEmpty() && c.text != "-";
      if (opened) {
         answers.then([&c](QDialog& dialog) {
            auto& chooser = dynamic_cast<CAttributeChooserDlg&>(dialog);
            EXPECT_EQ(chooser.c_text->text().toStdString(),
                      "Please select the attribute the file uses as the key for the unlinks");
            chooser.c_attribute_chooser->setCurrentIndex(c.keyChooserEntry);
            chooser.OnOK();
         });
      }
      document->setModified(false);
      const std::vector<int> notices = run(&QGraphDoc::loadUnlinks, answers);
      if (!c.text.isEmpty()) {
         ASSERT_GE(prompts.count(), 1u);
         // The file chooser is the first prompt recorded, ahead of any message box.
         EXPECT_EQ(prompts.shown.front().text.toStdString(), "Import Unlink IDs");
         EXPECT_EQ(prompts.shown.front().filter.toStdString(),
                   "Text files (*.txt)\nAll files (*.*)");
      }
      EXPECT_EQ(texts(prompts), c.boxes);
      EXPECT_EQ(axial.connectors[0].connections.size(), c.unlinked ? 0u : 1u);
      EXPECT_EQ(!notices.empty(), c.unlinked);
      EXPECT_EQ(document->isModified(), c.unlinked);
      model->removeDisplayedMap();
   }
}

TEST_F(MapCommandsTest, ColumnPropertiesAndSummaryShowTheDisplayedMap)
{
   ShapeMap& map = planDataMap();
   // A start value that is no column's index, so the comparison fails if the action does not run.
   int shownColumn = -3;
   DialogAnswers answers;
   answers.then([&](QDialog& dialog) {
      shownColumn = dynamic_cast<CColumnPropertiesDlg&>(dialog).columnIndex;
      dialog.accept();
   });
   run(&QGraphDoc::showColumnProperties, answers);
   EXPECT_EQ(shownColumn, map.attributes.getColumnIndex("Weight"));
   bool summaryShown = false;
   // `answers` is still listening with an empty queue. Qt calls the filter installed last first,
   // so this object's timer is set and fires earlier; the dialog is closed when the other one
   // looks, and its visibility check lets it go. Queue the actions for the second dialog here and
   // not on `answers`.
   DialogAnswers summary;
   summary.then([&](QDialog& dialog) {
      // The pointer form of the cast gives null for another kind of dialog, so a mismatch shows up
      // as a failed check and not as an exception.
      summaryShown = dynamic_cast<CAttributeSummary*>(&dialog) != nullptr;
      dialog.accept();
   });
   run(&QGraphDoc::showAttributeSummary, summary);
   EXPECT_TRUE(summaryShown);
   EXPECT_FALSE(document->isModified());
}

}

namespace {

TEST_F(MapCommandsTest, NewMapMakesTheKindAndNameOfTheDialog)
{
   struct Case
   {
      int kind;
      const char* name;
      int mapType;
   };
   // The list entries carry the same numbers as the kinds of addEmptyMap(): 0 makes a data map and
   // 2 an axial map.
   const std::vector<Case> cases = {{0, "Gates", MAP_DATA}, {2, "Streets", MAP_AXIAL}};
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      DialogAnswers answers;
      answers.then([&c](QDialog& dialog) {
         auto& newMap = dynamic_cast<CNewLayerDlg&>(dialog);
         newMap.c_layer_selector->setCurrentIndex(c.kind);
         newMap.c_name->setText(c.name);
         newMap.OnOK();
      });
      const std::vector<int> notices = run(&QGraphDoc::newMap, answers);
      const ShapeMap& map = c.kind == 0 ? static_cast<ShapeMap&>(model->getDataMaps().tail())
                                        : model->getShapeGraphs().tail();
      EXPECT_EQ(str(map.getName()), c.name);
      EXPECT_EQ(map.mapType, c.mapType);
      EXPECT_EQ(notices, std::vector<int>{QmyEvent::MAPS_CHANGED});
   }
   DialogAnswers cancelled;
   cancelled.then(cancel());
   run(&QGraphDoc::newMap, cancelled);
   // One data map and one shape graph come from the two rounds, so a sum of two shows that
   // cancelling added nothing.
   EXPECT_EQ(model->getDataMaps().size() + model->getShapeGraphs().size(), 2u);
}

TEST_F(MapCommandsTest, ConvertMapShapesTurnsPointsIntoPolygonsOfADataMapOnly)
{
   ShapeMap& points = addGriddedDataMap(*model, "Points", 2, rect(0, 0, 10, 10));
   points.addPointShape(Point2f(2, 2), false);
   points.addPointShape(Point2f(6, 6), false);
   // Builds an action for the given radius. The lambda keeps the pointer and not a copy, which is
   // enough for the string literals passed here.
   auto radius = [](const char* typed) {
      return [typed](QDialog& dialog) {
         auto& convert = dynamic_cast<CConvertShapesDlg&>(dialog);
         convert.c_radius->setText(typed);
         convert.OnOK();
      };
   };
   NoticeLog log(&window());
   DialogAnswers answers;
   answers.then(radius("1.5"));
   run(&QGraphDoc::convertMapShapes, answers);
   for (int i = 0; i < points.getShapeCount(); i++) {
      // The type is tested as a bit mask, so other flags set on the shape do not matter.
      EXPECT_EQ(points.shapeAt(i).type & SHAPE_POLYGON, SHAPE_POLYGON) << i;
   }
   EXPECT_TRUE(document->isModified());
   EXPECT_TRUE(log.codes.empty());

   // With a shape graph in front, only the message.
   document->setModified(false);
   model->addShapeGraph("Axial", MAP_AXIAL);
   DialogAnswers again;
   // The refusal comes after the dialog: the answer has to be queued, and run() checks that it was
   // used. `answers` is still listening too, but finds the dialog closed.
   again.then(radius("1.5"));
   run(&QGraphDoc::convertMapShapes, again);
   EXPECT_EQ(texts(prompts),
             std::vector<std::string>{"Cannot perform conversion on this map type"});
   EXPECT_FALSE(document->isModified());
}

}
