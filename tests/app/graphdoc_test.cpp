/*
 * Tests the document object directly: the remaining-time text, the redraw level kept for a view,
 * the model being withheld during a job, the save question on closing views, and the maker fields
 * of a new model. Most tests open a window first, take the document from a new map view and then
 * call it. Closing and repainting work through posted events, so deliverPosted() has to run before
 * the results are read.
 */
#include <QFocusEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "apptest.h"
#include "app/cmscommunicator.h"
#include "app/graphdoc.h"
#include "document/metagraph.h"
#include "views/mapview.h"
#include "views/plotview.h"

namespace {

// Counts the focus-in events (the views' "repaint") that reach a widget.
class FocusCounter : public QObject
{
public:
   int count = 0;

protected:
   bool eventFilter(QObject*, QEvent* event) override
   {
      if (event->type() == QEvent::FocusIn) {
         count++;
      }
      // False lets the event go on to the view, so counting changes nothing in its handling.
      return false;
   }
};

}

using GraphDocTest = ShellTest;

TEST(EstimateText, FollowsTheRemainingTimeInItsUnits)
{
   struct Case
   {
      int current;
      int records;
      qint64 elapsedMs;
      QString expected;
   };
   // The expected strings fit elapsed whole seconds times records left over records done, plus
   // one. For 250 of 1000 after 40 s that is 40 * 750 / 250 + 1 = 121 s, shown as 2 minutes 1
   // seconds; for 100 of 1000 after 400 s it is 3601 s, shown in hours and minutes without the odd
   // second. 30999 ms counts as 30 s, and a finished job still reads 1 second.
   const std::vector<Case> cases = {
      {0, 0, 10000, ""},
      {4, 1000, 10000, ""},    // 0.4 %
      {5, 1000, 10000, ""},    // exactly 0.5 % is not above it
      {500, 1000, 30000, " : Estimated 31 seconds remaining"},
      {500, 1000, 30999, " : Estimated 31 seconds remaining"},
      {100, 1000, 400000, " : Estimated 1 hours 0 minutes remaining"},
      {250, 1000, 40000, " : Estimated 2 minutes 1 seconds remaining"},
      {1000, 1000, 50000, " : Estimated 1 seconds remaining"},
   };
   for (const Case& c : cases) {
      EXPECT_EQ(QGraphDoc::estimateText(c.current, c.records, c.elapsedMs), c.expected)
         << c.current << "/" << c.records << " after " << c.elapsedMs;
   }
}

TEST_F(GraphDocTest, RedrawLevelsOnlyRiseAndPostOnlyWhenRaised)
{
   window();
   QQuelvaneView* view = newDocument();
   QGraphDoc* document = view->document();
   // Hidden, the view does not paint, so its level stays for the test to read.
   view->parentWidget()->hide();
   // Events posted while the view opened are delivered before the counter is installed, so they do
   // not enter its total.
   deliverPosted();
   FocusCounter counter;
   view->installEventFilter(&counter);
   // Taking the level clears what opening the view asked for; otherwise the first step's 3 might
   // not count as a rise.
   document->takeRedrawLevel(QGraphDoc::VIEW_MAP);
   struct Step
   {
      int slot;
      int level;
      int expectedLevel;
      // A running total over the steps, since the counter is not reset between them.
      int expectedPosts;
   };
   const std::vector<Step> steps = {
      {0, 3, 3, 1},   // raised: one repaint asked
      {0, 3, 3, 1},   // already 3: nothing posted
      {1, 2, 3, 1},   // lower: nothing
      {1, 4, 4, 2},   // higher: posted
      {1, 0, 0, 2},   // 0 resets without posting
      {2, 4, 0, 2},   // another slot, no view there
   };
   for (const Step& step : steps) {
      // The call returns true even when nothing is raised or the slot has no view.
      EXPECT_TRUE(document->requestViewRedraw(step.slot, step.level));
      deliverPosted();
      EXPECT_EQ(document->pendingRedrawLevel(QGraphDoc::VIEW_MAP), step.expectedLevel)
         << step.slot << " " << step.level;
      EXPECT_EQ(counter.count, step.expectedPosts) << step.slot << " " << step.level;
   }
   view->removeEventFilter(&counter);
}

TEST_F(GraphDocTest, TheModelIsHiddenWhileAJobRuns)
{
   window();
   QGraphDoc* document = newDocument()->document();
   EXPECT_NE(document->graph(), nullptr);
   CMSCommunicator comm(document);
   // Setting a communicator is enough to make the document busy; no job is started here.
   document->setCommunicator(&comm);
   EXPECT_TRUE(document->isBusy());
   EXPECT_EQ(document->graph(), nullptr);
   document->editFileProperties();
   EXPECT_EQ(prompts.boxTexts(), std::vector<QString>{"No graph"});
   // comm is a local object, so the document has to let go of it before the test returns.
   document->setCommunicator(nullptr);
   EXPECT_NE(document->graph(), nullptr);
}

TEST_F(GraphDocTest, ClosingThePlotOfAModifiedDocumentAsksToSave)
{
   MainWindow& main = window();
   QQuelvaneView* map = newDocument();
   QGraphDoc* document = map->document();
   QMdiSubWindow* plotWindow = openPlot(document);
   document->setModified(true);

   // No: the plot goes, the map stays and the document stays modified.
   prompts.buttonAnswers = {QMessageBox::No};
   EXPECT_TRUE(plotWindow->close());
   deliverPosted();
   ASSERT_EQ(prompts.count(), 1u);
   EXPECT_EQ(prompts.shown[0].text, "Do you want to save the changes?");
   EXPECT_EQ(prompts.shown[0].title, "Quelvanor - " + document->title());
   EXPECT_EQ(prompts.shown[0].defaultButton, int(QMessageBox::Cancel));
   EXPECT_EQ(document->view(QGraphDoc::VIEW_SCATTER), nullptr);
   EXPECT_EQ(document->view(QGraphDoc::VIEW_MAP), map);
   EXPECT_TRUE(document->isModified());
   EXPECT_EQ(main.documents().size(), 1u);
}

TEST_F(GraphDocTest, YesToSaveKeepsTheViewWhenTheSaveFailsOrIsCancelled)
{
   MainWindow& main = window();
   QQuelvaneView* map = newDocument();
   QGraphDoc* document = map->document();
   document->setModified(true);
   QMdiSubWindow* mapWindow = main.mdiArea()->subWindowList().front();

   // Yes, then the save dialog is cancelled.
   prompts.buttonAnswers = {QMessageBox::Yes};
   // No file answer is queued here, which stands for a cancelled save dialog.
   EXPECT_FALSE(mapWindow->close());
   deliverPosted();
   EXPECT_EQ(document->view(QGraphDoc::VIEW_MAP), map);
   EXPECT_EQ(main.mdiArea()->subWindowList().size(), 1);

   // Yes, then a file that cannot be written.
   prompts.buttonAnswers = {QMessageBox::Yes};
   // The folder is never created, so the write fails after a name was chosen.
   prompts.fileAnswers = {{tempPath("no-such-folder/plan.graph")}};
   EXPECT_FALSE(mapWindow->close());
   deliverPosted();
   EXPECT_EQ(document->view(QGraphDoc::VIEW_MAP), map);
   EXPECT_EQ(main.documents().size(), 1u);
   EXPECT_TRUE(document->isModified());

   // Cancel keeps it too; No lets the last view go with the document.
   prompts.buttonAnswers = {QMessageBox::Cancel};
   EXPECT_FALSE(mapWindow->close());
   prompts.buttonAnswers = {QMessageBox::No};
   EXPECT_TRUE(mapWindow->close());
   deliverPosted();
   EXPECT_TRUE(main.documents().empty());
}

TEST_F(GraphDocTest, NewDocumentsTakeTheirMakersFromTheOrganisationStore)
{
   QGraphDoc document;
   MetaGraph& model = document.modelForJob();
   EXPECT_EQ(std::string(model.author.c_str()), "Registered");
   EXPECT_EQ(std::string(model.create_date.c_str()), "11-2-3");
   EXPECT_EQ(std::string(model.create_program.c_str()), "Quelvanor v0.27.b");
   EXPECT_FALSE(document.isModified());
   EXPECT_TRUE(document.title().isEmpty());
}
