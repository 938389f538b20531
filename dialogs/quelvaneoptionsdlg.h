#pragma once

#include "dialogs/dialogbase.h"
#include "ui_quelvaneoptionsdlg.h"

// Switches the program between its simple version (basic measures only)
// and the full set of measures.
class CQuelvaneOptionsDlg : public CDialogBase, public Ui::CQuelvaneOptionsDlg
{
   Q_OBJECT

public:
   // Opens on the program's current flag, so that OK without a change keeps it.
   explicit CQuelvaneOptionsDlg(bool simple, QWidget* parent = nullptr);

   // Set by OK from the two check boxes.
   bool simpleVersion = true;
   bool showResearchToolbar = false;

public slots:
   void OnOK() override;

protected:
   void showMembers() override;
};
