#pragma once

#include "dialogs/dialogbase.h"
#include "foundation/prefvec.h"
#include "foundation/pstring.h"
#include "ui_insertcolumndlg.h"

class AttributeTable;

// The formula editor: a formula that replaces the values of one column, or
// (column -1) a query that selects rows. The text is parsed and run by the
// command, not here.
class CInsertColumnDlg : public CDialogBase, public Ui::CInsertColumnDlg
{
   Q_OBJECT

public:
   // The table is read here and not kept.
   CInsertColumnDlg(const AttributeTable* table, int column, QWidget* parent = nullptr);

   // Latin-1 text of the formula or query.
   pstring formula;
   bool selectionOnly = false;
   // The column whose values are replaced, -1 for a query.
   int columnIndex = -1;
   // "Ref Number", then every column in column order: column i is entry i + 1.
   pqvector<pstring> columnNames;

public slots:
   void OnUseAttribute();
   void OnOK() override;

protected:
   void showMembers() override;
};
