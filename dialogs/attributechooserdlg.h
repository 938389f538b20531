#pragma once

#include <QString>

#include "dialogs/dialogbase.h"
#include "ui_attributechooserdlg.h"

class AttributeTable;

// Asks for one column of a table, or its reference numbers.
class CAttributeChooserDlg : public CDialogBase, public Ui::CAttributeChooserDlg
{
   Q_OBJECT

public:
   explicit CAttributeChooserDlg(AttributeTable* table, QWidget* parent = nullptr);

   AttributeTable* table = nullptr;
   // The caller's prompt.
   QString message;
   // Set by OK: the chosen column, -1 for the reference numbers.
   int attributeIndex = -1;

public slots:
   void OnOK() override;

protected:
   void showMembers() override;
};
