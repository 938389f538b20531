/*
 * Follows the wait dialog of a document from showWaitDialog to finishWait, with the test standing
 * in for the job by posting steps and records to a communicator. The dialog catches up with posted
 * values some time later, so the checks on them wait with waitFor. The communicator is set before
 * the dialog is shown, and taken from the document again after finishWait because it is a local of
 * the test.
 */
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>

#include "apptest.h"
#include "app/cmscommunicator.h"
#include "app/graphdoc.h"
#include "views/mapview.h"

using ProgressTest = ShellTest;

namespace {

QString labelOf(QProgressDialog* dialog)
{
   return dialog->labelText();
}

}

TEST_F(ProgressTest, TheDialogFollowsTheStoredProgressAndClosesWhenTheJobEnds)
{
   window();
   QGraphDoc* document = newDocument()->document();
   CMSCommunicator comm(document);
   document->setCommunicator(&comm);
   document->showWaitDialog("Constructing graph");
   QProgressDialog* dialog = document->progressDialog();
   ASSERT_NE(dialog, nullptr);
   EXPECT_EQ(dialog->windowTitle(), "Constructing graph");
   EXPECT_TRUE(dialog->isVisible());
   EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
   // Read before anything is posted, to show below that steps alone do not change the range.
   const int initialMaximum = dialog->maximum();

   comm.postMessage(Communicator::NUM_STEPS, 2);
   comm.postMessage(Communicator::CURRENT_STEP, 1);
   ASSERT_TRUE(waitFor([&] { return labelOf(dialog) == "Step 1 of 2"; }));
   // No records announced yet: the dialog keeps its first range.
   EXPECT_EQ(dialog->maximum(), initialMaximum);

   comm.postMessage(Communicator::NUM_RECORDS, 40);
   comm.postMessage(Communicator::CURRENT_RECORD, 1000);  // clamped to the records
   // Record 1000 of 40 is shown as 40 of 40. Both values are awaited together, as either might be
   // seen before the other has caught up.
   ASSERT_TRUE(waitFor([&] { return dialog->maximum() == 40 && dialog->value() == 40; }));
   EXPECT_TRUE(labelOf(dialog).startsWith("Step 1 of 2 : Estimated "));

   // Cancelling says so at once and sets the job's flag.
   document->cancel_wait();
   EXPECT_EQ(labelOf(dialog), " attempting to cancel");
   EXPECT_TRUE(comm.isCancelled());

   // The pointer turns null if the dialog is deleted, so the wait below accepts a deleted dialog
   // as well as a hidden one without touching freed memory.
   QPointer<QProgressDialog> watched(dialog);
   document->finishWait();
   document->setCommunicator(nullptr);
   EXPECT_TRUE(waitFor([&] { return watched.isNull() || !watched->isVisible(); }));
}

TEST_F(ProgressTest, CancelWithoutAJobChangesNothing)
{
   window();
   QGraphDoc* document = newDocument()->document();
   document->showWaitDialog("Importing");
   QProgressDialog* dialog = document->progressDialog();
   ASSERT_NE(dialog, nullptr);
   const QString before = labelOf(dialog);
   // No communicator was set, so there is no job to flag, and the label must not claim that a
   // cancel is being attempted.
   document->cancel_wait();
   EXPECT_EQ(labelOf(dialog), before);
   document->finishWait();
   QPointer<QProgressDialog> watched(dialog);
   EXPECT_TRUE(waitFor([&] { return watched.isNull() || !watched->isVisible(); }));
}

TEST_F(ProgressTest, AJobWithoutStepsShowsItsNameAndTheWholeTitle)
{
   window();
   QGraphDoc* document = newDocument()->document();
   CMSCommunicator comm(document);
   document->setCommunicator(&comm);
   const QString title = "Constructing BSP tree to calculate isovists...";
   document->showWaitDialog(title);
   QProgressDialog* dialog = document->progressDialog();
   ASSERT_NE(dialog, nullptr);
   EXPECT_EQ(labelOf(dialog), title);

   // Records but no step count: the name stands where the step would.
   comm.postMessage(Communicator::NUM_RECORDS, 1000);
   comm.postMessage(Communicator::CURRENT_RECORD, 0);
   // The new maximum shows that the dialog has taken in the record count; only then does an
   // unchanged label prove anything.
   ASSERT_TRUE(waitFor([&] { return dialog->maximum() == 1000; }));
   deliverPosted();
   EXPECT_EQ(labelOf(dialog), title);
   // With neither a step nor a step count posted, a step text would read "Step 0 of 0".
   EXPECT_FALSE(labelOf(dialog).contains("0 of 0"));

   // The title bar has room for the whole title at the default font, bold
   // as title bars often draw it.
   QFont bold = QApplication::font();
   bold.setBold(true);
   // The width must exceed the text's, not just equal it.
   EXPECT_GT(dialog->width(), QFontMetrics(bold).horizontalAdvance(title));

   // Once the job posts its steps they show as before.
   comm.postMessage(Communicator::NUM_STEPS, 2);
   comm.postMessage(Communicator::CURRENT_STEP, 1);
   // The step text replaces the title. The record still stands at 0, and the label carries no
   // estimate, unlike the first test's at record 40 of 40.
   ASSERT_TRUE(waitFor([&] { return labelOf(dialog) == "Step 1 of 2"; }));

   QPointer<QProgressDialog> watched(dialog);
   document->finishWait();
   document->setCommunicator(nullptr);
   EXPECT_TRUE(waitFor([&] { return watched.isNull() || !watched->isVisible(); }));
}
