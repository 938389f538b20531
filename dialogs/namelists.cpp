/*
 * Gathers column names from a table and fills combo boxes or list widgets with them, converting
 * from Latin-1 on the way. Order is kept and nothing is skipped, because dialogs turn an entry's
 * position back into a column or map number.
 */
#include "dialogs/namelists.h"

#include <QComboBox>
#include <QListWidget>

#include "dialogs/latin1.h"
#include "maps/attributetable.h"

void appendColumnNames(const AttributeTable* table, pqvector<pstring>& names)
{
   if (table == nullptr) {
      return;
   }
   for (int i = 0; i < table->getColumnCount(); i++) {
      names.push_back(table->getColumnName(i));
   }
}

void showNames(QComboBox* combo, const pqvector<pstring>& names)
{
   combo->clear();
   for (size_t i = 0; i < names.size(); i++) {
      combo->addItem(fromModelText(names[i]));
   }
}

void showNames(QListWidget* list, const pqvector<pstring>& names)
{
   list->clear();
   for (size_t i = 0; i < names.size(); i++) {
      list->addItem(fromModelText(names[i]));
   }
}
