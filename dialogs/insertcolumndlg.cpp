/*
 * Edits the text of a column formula or a query, with a list of column names that can be inserted
 * into it. The constructor collects the names and the opening text, showMembers words the dialog
 * for one use or the other, and OnOK stores the text in the host as well as in the formula member.
 */
#include "dialogs/insertcolumndlg.h"

#include <QListWidgetItem>

#include "dialogs/dialoghost.h"
#include "dialogs/latin1.h"
#include "dialogs/namelists.h"
#include "maps/attributetable.h"

CInsertColumnDlg::CInsertColumnDlg(const AttributeTable* table, int column, QWidget* parent)
    : CDialogBase(parent), columnIndex(column)
{
   setupUi(this);
   c_use_column->setEnabled(true);
   columnNames.push_back(pstring("Ref Number"));
   appendColumnNames(table, columnNames);
   if (column == -1) {
      if (DialogHost* host = findDialogHost()) {
         formula = toModelText(host->formulaText);
      }
   } else if (table != nullptr && column >= 0 && column < table->getColumnCount()) {
      // A column opens with its own formula; only a query starts from the text last entered.
      formula = table->getColumn(column).formula;
   }
}

void CInsertColumnDlg::showMembers()
{
   showNames(c_column_names, columnNames);
   c_formula->setPlainText(fromModelText(formula));
   // With no row current, OnUseAttribute inserts nothing until the user picks a name.
   c_column_names->setCurrentRow(-1);
   if (columnIndex == -1) {
      setWindowTitle(tr("Make selection"));
      c_formula_desc->setText(tr("Query"));
      c_selection_desc->setText(tr("Apply query to selected objects only"));
   } else {
      QString name;
      // The entry for "Ref Number" shifts the columns by one: column 2 takes its name from entry
      // 3. A column outside the list leaves the name blank.
      if (static_cast<size_t>(columnIndex) + 1 < columnNames.size()) {
         name = fromModelText(columnNames[columnIndex + 1]);
      }
      setWindowTitle(tr("Replace values for ") + name);
      c_formula_desc->setText(tr("Formula"));
      c_selection_desc->setText(tr("Apply formula to selected objects only"));
   }
   c_selection_desc->setChecked(selectionOnly);
}

void CInsertColumnDlg::OnUseAttribute()
{
   QListWidgetItem* item = c_column_names->currentItem();
   if (item == nullptr) {
      return;
   }
   c_formula->insertPlainText("value(\"" + item->text() + "\")");
   c_formula->setFocus();
}

void CInsertColumnDlg::OnOK()
{
   selectionOnly = c_selection_desc->isChecked();
   const QString text = c_formula->toPlainText();
   if (DialogHost* host = findDialogHost()) {
      // Column formulas are stored here too, so the next query opens with whichever text was
      // accepted last.
      host->formulaText = text;
   }
   formula = toModelText(text);
   accept();
}
