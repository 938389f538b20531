/*
 * Evaluates one formula over the rows of an attribute table, either to gather the handles of rows
 * that come out true or to store each number in a column. Both entry points hand a callback to
 * runRows, which owns the loop, the shared context and the error handling. A refused formula, a
 * cancellation or exhausted memory ends the run with false and a new entry in errors, and what the
 * callback did for earlier rows stays done.
 */
#include <new>

#include "foundation/communicator.h"
#include "foundation/pexception.h"
#include "foundation/progresstimer.h"
#include "script/vemograph.h"
#include "script/vemomachine.h"

// The rows of a run, in the order visited: the subset's handles, or every
// row of the table. Each row sets the context to that row's object and
// evaluates once; perRow(result, row index) takes the value. A handle whose
// row the table does not hold is passed over.
template <class PerRow>
bool VemoScript::runRows(const pvector<int>& subset, PerRow perRow)
{
   const VemoObj given = context;
   VemoObj row = context;
   try {
      AttributeTable& table = vemograph::getAttributeTable(row);
      const bool pointMap = vemograph::isPointMapKind(row);
      // A map given as a whole still runs row by row.
      row.type = pointMap ? VemoObj::POINT_MAP_OBJECT : VemoObj::SHAPE_MAP_OBJECT;
      // An empty subset means the whole table, so a caller with nothing selected gets every row,
      // not none.
      const bool all = subset.size() == 0;
      const size_t count = all ? size_t(table.getRowCount()) : subset.size();
      if (communicator != nullptr) {
         communicator->postMessage(Communicator::NUM_RECORDS, int(count));
      }
      long long lastPoll = progressTimerValue();
      for (size_t k = 0; k < count; k++) {
         if (communicator != nullptr) {
            if (communicator->isCancelled()) {
               throw VemoError("Cancelled");
            }
            // The mask is tested first, so the timer is consulted only at k = 0, 256, 512 and so
            // on.
            if ((k & 255) == 0 && intervalElapsed(lastPoll, 500)) {
               communicator->postMessage(Communicator::CURRENT_RECORD, int(k));
            }
         }
         int index = -1;
         int handle = 0;
         if (all) {
            index = int(k);
            handle = pointMap ? table.getRowKey(index) : index;
         }
         else {
            handle = subset[k];
            // On a point map the handle is a row key and has to be looked up; otherwise it is
            // itself the row index, so only its range is checked.
            index = pointMap ? table.getRowIndex(handle)
                             : (handle >= 0 && handle < table.getRowCount() ? handle : -1);
            if (index < 0) {
               continue;
            }
         }
         row.word.integer = handle;
         context = row;
         VemoMachine& evaluator = machine();
         evaluator.setRowHint(&table, handle, index);
         VemoObj result = evaluator.evaluate();
         perRow(result, index, handle, table);
      }
   }
   catch (const VemoError& error) {
      errors.push_back(error);
      context = given;
      return false;
   }
   catch (const std::bad_alloc&) {
      errors.push_back(VemoError("Out of memory"));
      context = given;
      return false;
   }
   catch (const pexception& error) {
      // Only exhausted memory is turned into an entry in errors; another pexception passes on to
      // the caller.
      if (error.error_code() != pexception::MEMORY_ALLOCATION) {
         throw;
      }
      errors.push_back(VemoError("Out of memory"));
      context = given;
      return false;
   }
   context = given;
   return true;
}

bool VemoScript::selectMatchingRows(pvector<int>& handles, const pvector<int>& subset)
{
   return runRows(subset, [&handles](const VemoObj& result, int, int handle, AttributeTable&) {
      if (result.toBool()) {
         handles.push_back(handle);
      }
   });
}

bool VemoScript::evaluateIntoColumn(int column, const pvector<int>& subset)
{
   targetColumn = column;
   return runRows(subset, [column](const VemoObj& result, int index, int, AttributeTable& table) {
      // This runs inside the try block of runRows, so a bad column ends up in errors. It is met
      // after the first evaluation, and a run that visits no row does not report it.
      if (column < 0 || column >= table.getColumnCount()) {
         throw VemoError("There is no such column");
      }
      table.changeValue(index, column, vemoStorableValue(result.toDouble()));
   });
}
