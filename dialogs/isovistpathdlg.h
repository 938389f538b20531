#pragma once

#include "dialogs/dialogbase.h"
#include "ui_isovistpathdlg.h"

// Asks the field of view of the isovists about to be made.
class CIsovistPathDlg : public CDialogBase, public Ui::CIsovistPathDlg
{
   Q_OBJECT

public:
   explicit CIsovistPathDlg(QWidget* parent = nullptr);

   // The chosen entry of the list and its angle in radians (set by OK).
   int fovIndex = 0;
   double fov = 0.0;

public slots:
   void OnOK() override;

protected:
   void showMembers() override;
};
