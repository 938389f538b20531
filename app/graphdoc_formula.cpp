/*
 * Runs user-written formulas over the rows of the map in front, either to fill a column or to
 * select rows. The two document commands pick the map and call replaceColumnContents or
 * selectByFormula, which show the dialog, parse and run the text until it succeeds or the user
 * cancels. runWithProgress does the run on a worker thread while the GUI thread polls; the two
 * share the record counters, the done flag and the script. The result and the script's errors are
 * read only after the worker has been joined.
 */
#include "app/formulacommands.h"

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QThread>

#include "app/busyscope.h"
#include "app/cmscommunicator.h"
#include "app/displayedmaps.h"
#include "app/graphdoc.h"
#include "dialogs/dialoghost.h"
#include "dialogs/insertcolumndlg.h"
#include "dialogs/latin1.h"
#include "dialogs/prompts.h"
#include "script/vemograph.h"
#include "script/vemoscript.h"

namespace {

// How long a run goes on before its progress dialog appears.
constexpr qint64 progressDelayMs = 500;

// The progress of a formula run, posted by the run's thread and read by the
// waiting GUI thread.
class FormulaProgress : public CMSCommunicator
{
public:
   // Called on the worker thread, so it only stores numbers; widgets belong to the GUI thread.
   // Other messages are ignored.
   void postMessage(int message, int value) override
   {
      if (message == NUM_RECORDS) {
         records.store(value);
      } else if (message == CURRENT_RECORD) {
         current.store(value);
      }
   }

   std::atomic<int> records{0};
   std::atomic<int> current{0};
};

// Runs the script's run on a thread of its own and waits for it. The
// document is busy meanwhile, so that nothing on the GUI thread reads the
// maps the run writes; the user's input waits for the first half second,
// after which a modal progress dialog takes it and its Cancel stops the run.
bool runWithProgress(QGraphDoc* document, VemoScript& script, const QString& title,
                     const std::function<bool()>& run)
{
   // Ownership moves into the busy scope below, so the raw pointer is taken first for the script
   // and the Cancel handler.
   auto owned = std::make_unique<FormulaProgress>();
   FormulaProgress* progress = owned.get();
   script.communicator = progress;
   const BusyScope busy(*document, std::move(owned));
   // The loop polls only this flag for completion; result is a plain bool and must wait for the
   // join.
   std::atomic<bool> done{false};
   bool result = false;
   std::thread worker([&] {
      // An exception leaving a thread function would end the program, so it becomes a script error
      // and result stays false.
      try {
         result = run();
      } catch (const std::exception& error) {
         script.errors.push_back(VemoError(error.what()));
      } catch (...) {
         // The model's own exceptions say nothing a user could read.
         script.errors.push_back(VemoError("The formula could not be run"));
      }
      done.store(true);
   });
   QElapsedTimer clock;
   clock.start();
   std::unique_ptr<QProgressDialog> dialog;
   while (!done.load()) {
      // The dialog is made once, on the first pass at or after 500 ms; a run of 200 ms ends
      // without one.
      if (!dialog && clock.elapsed() >= progressDelayMs) {
         dialog = std::make_unique<QProgressDialog>(dialogOwner(nullptr));
         dialog->setWindowTitle(title);
         widenForTitle(*dialog);
         dialog->setLabelText(QObject::tr("Running formula..."));
         dialog->setCancelButtonText(QObject::tr("&Cancel"));
         dialog->setWindowModality(Qt::ApplicationModal);
         // Without these two the dialog would reset and hide itself on reaching its maximum,
         // perhaps before the run has ended. The zero duration below switches off Qt's own delay,
         // as the wait is already over.
         dialog->setAutoClose(false);
         dialog->setAutoReset(false);
         dialog->setMinimumDuration(0);
         // Cancel is only a request: the loop goes on until the worker has finished.
         QObject::connect(dialog.get(), &QProgressDialog::canceled, [progress, &dialog] {
            progress->cancel();
            dialog->setLabelText(QObject::tr(" attempting to cancel"));
         });
         dialog->show();
      }
      if (dialog) {
         // The position is capped at the total, so 120 posted against 100 records shows 100. While
         // the total is still 0, the range 0 to 0 gives Qt's busy indicator.
         const int records = progress->records.load();
         if (dialog->maximum() != records) {
            dialog->setRange(0, records);
         }
         dialog->setValue(std::min(progress->current.load(), records));
      }
      // Input events excluded here stay queued and are not lost.
      QCoreApplication::processEvents(dialog ? QEventLoop::AllEvents
                                             : QEventLoop::ExcludeUserInputEvents);
      // The short sleep keeps the polling from occupying a whole processor.
      if (!done.load()) {
         QThread::msleep(10);
      }
   }
   // Needed even though done is set: destroying a joinable std::thread ends the program.
   worker.join();
   // The script lives on in the caller, so it must not keep a pointer to this run's communicator.
   script.communicator = nullptr;
   return result;
}

// At least one pointer must be non-null, which noMapRefused establishes beforehand; a point map
// wins if both are given.
VemoObj contextOf(PointMap* pointMap, ShapeMap* shapeMap)
{
   return pointMap != nullptr ? vemograph::pointMapObject(*pointMap, 0)
                              : vemograph::shapeMapObject(*shapeMap, 0);
}

// The selected objects' handles: keys of a point map, rows of a shape map.
pvector<int> selectionOf(PointMap* pointMap, ShapeMap* shapeMap)
{
   return pointMap != nullptr ? pointMap->m_selectionKeys : shapeMap->selection;
}

bool parseFormula(VemoScript& script, const pstring& text)
{
   std::istringstream in(std::string(text.c_str(), text.length()));
   return script.parse(in);
}

std::vector<float> columnValues(const AttributeTable& table, int column)
{
   std::vector<float> values(static_cast<size_t>(table.getRowCount()));
   for (int row = 0; row < table.getRowCount(); row++) {
      values[static_cast<size_t>(row)] = table.getValue(row, column);
   }
   return values;
}

// True means refused, which is the caller's signal to stop.
bool noMapRefused(QGraphDoc* document, PointMap* pointMap, ShapeMap* shapeMap)
{
   if (pointMap == nullptr && shapeMap == nullptr) {
      promptWarning(document, QObject::tr("Warning"),
                    QObject::tr("Replace column contents requires either a shape map or "
                                "visibility graph"));
      return true;
   }
   return false;
}

}

bool replaceColumnContents(QGraphDoc* document, PointMap* pointMap, ShapeMap* shapeMap,
                           int column)
{
   if (noMapRefused(document, pointMap, shapeMap)) {
      return false;
   }
   const VemoObj context = contextOf(pointMap, shapeMap);
   AttributeTable& table = vemograph::getAttributeTable(context);
   // Valid columns run from 0 to the count minus one: with five columns, 5 is refused just as -1
   // is.
   if (column < 0 || column >= table.getColumnCount()) {
      return false;
   }
   // Built once outside the loop, so the same dialog comes back after an error; cancelling it ends
   // the loop.
   CInsertColumnDlg dialog(&table, column);
   while (dialog.exec() == QDialog::Accepted) {
      if (dialog.formula.empty()) {
         promptWarning(document, QObject::tr("Notice"), QObject::tr("Please enter a formula"));
         continue;
      }
      // A fresh script for each attempt keeps the errors of an earlier try out of the next
      // message.
      VemoScript script(context);
      if (!parseFormula(script, dialog.formula)) {
         promptWarning(document, QObject::tr("Warning"),
                       QObject::tr("There was an error parsing your formula:\n\n") +
                          fromModelText(script.getLastErrorMessage()));
         continue;
      }
      const pvector<int> subset = dialog.selectionOnly ? selectionOf(pointMap, shapeMap)
                                                       : pvector<int>();
      const std::vector<float> before = columnValues(table, column);
      if (runWithProgress(document, script, QObject::tr("Update Column"),
                          [&] { return script.evaluateIntoColumn(column, subset); })) {
         // The formula text is stored with the column only after the whole run has succeeded.
         table.getColumn(column).formula = dialog.formula;
         return true;
      }
      // The rows done before the failure keep their new values: the
      // document has changed even though the formula did not succeed.
      if (columnValues(table, column) != before) {
         document->setModified(true);
         document->setAllViewsChanged();
         document->requestViewRedraw(QGraphDoc::VIEW_ALL, QGraphDoc::REDRAW_TOTAL);
      }
      promptWarning(document, QObject::tr("Warning"),
                    QObject::tr("There was an error running your formula:\n\n") +
                       fromModelText(script.getLastErrorMessage()));
   }
   return false;
}

bool selectByFormula(QGraphDoc* document, PointMap* pointMap, ShapeMap* shapeMap)
{
   if (noMapRefused(document, pointMap, shapeMap)) {
      return false;
   }
   const VemoObj context = contextOf(pointMap, shapeMap);
   AttributeTable& table = vemograph::getAttributeTable(context);
   // The -1 stands for no column, since a query writes to none.
   CInsertColumnDlg dialog(&table, -1);
   while (dialog.exec() == QDialog::Accepted) {
      DialogHost* host = findDialogHost();
      const pstring text = host != nullptr ? toModelText(host->formulaText) : dialog.formula;
      VemoScript script(context);
      if (!parseFormula(script, text)) {
         promptWarning(document, QObject::tr("Quelvanor"),
                       QObject::tr("There was an error parsing your formula:\n") +
                          fromModelText(script.getLastErrorMessage()));
         continue;
      }
      const pvector<int> subset = dialog.selectionOnly ? selectionOf(pointMap, shapeMap)
                                                       : pvector<int>();
      // Filled on the worker thread and read only once runWithProgress has returned, hence after
      // the join.
      pvector<int> handles;
      if (!runWithProgress(document, script, QObject::tr("Select by Query"),
                           [&] { return script.selectMatchingRows(handles, subset); })) {
         promptWarning(document, QObject::tr("Quelvanor"),
                       QObject::tr("There was an error running your formula:\n") +
                          fromModelText(script.getLastErrorMessage()));
         continue;
      }
      // The same choice of map as in contextOf, so the handles belong to the map that receives the
      // selection.
      if (pointMap != nullptr) {
         pointMap->selectPoints(handles, false);
      } else {
         shapeMap->selectShapes(handles, false);
      }
      return true;
   }
   return false;
}

void QGraphDoc::updateColumn()
{
   MetaGraph* model = idleModel();
   if (model == nullptr) {
      return;
   }
   const int column = model->getDisplayedAttribute();
   // A negative index gets the same refusal as a locked column, and is tested first so that it
   // does not reach isAttributeLocked.
   if (column < 0 || model->isAttributeLocked(column)) {
      promptWarning(this, tr("Warning"), tr("Cannot edit locked column"));
      return;
   }
   const DisplayedMaps maps(*model);
   PointMap* points = maps.frontPoints();
   // The shape map is passed only when no point map is in front. Both pointers may be null, which
   // the callee refuses.
   if (replaceColumnContents(this, points, points != nullptr ? nullptr : maps.frontShapes(),
                             column)) {
      // Reached only on success; a failed run has already redrawn its partial changes.
      model->setDisplayedAttribute(column);
      announceChange(CHANGE_COLUMNS);
      requestViewRedraw(VIEW_ALL, REDRAW_TOTAL);
   }
}

void QGraphDoc::selectByQuery()
{
   MetaGraph* model = idleModel();
   if (model == nullptr) {
      return;
   }
   const DisplayedMaps maps(*model);
   PointMap* points = maps.frontPoints();
   // A query changes the selection but no column, so a redraw is requested without announcing a
   // change.
   if (selectByFormula(this, points, points != nullptr ? nullptr : maps.frontShapes())) {
      requestViewRedraw(VIEW_ALL, REDRAW_TOTAL);
   }
}
