#include "dialogs/attributesummary.h"

#include "app/graphdoc.h"
#include "dialogs/latin1.h"
#include "dialogs/statstable.h"
#include "document/metagraph.h"

CAttributeSummary::CAttributeSummary(QGraphDoc* document_, QWidget* parent)
    : CDialogBase(parent), document(document_)
{
   setupUi(this);
}

void CAttributeSummary::showMembers()
{
   // While a job runs the worker may be changing the tables: nothing is read.
   MetaGraph* graph = document != nullptr ? document->graph() : nullptr;
   const AttributeTable* table = graph != nullptr ? graph->getAttributeTable() : nullptr;
   const int columns = table != nullptr ? table->getColumnCount() : 0;
   prepareStatsTable(c_list, {{"Attribute", 220, true}, {"Minimum", 100, false}, {"Average", 100, false},
                              {"Maximum", 100, false}},
                     columns);
   for (int i = 0; i < columns; i++) {
      const AttributeColumn& column = table->getColumn(i);
      setStatsCell(c_list, i, 0, fromModelText(column.name));
      setStatsCell(c_list, i, 1, generalNumberText(column.min));
      // The stored total shared over every row of the table, with a value
      // or not; a table without rows has no average to show.
      const int rows = table->getRowCount();
      setStatsCell(c_list, i, 2, rows == 0 ? tr("No Value") : generalNumberText(column.total / rows));
      setStatsCell(c_list, i, 3, generalNumberText(column.max));
   }
}
