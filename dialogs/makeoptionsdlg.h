#pragma once

#include "dialogs/dialogbase.h"
#include "ui_makeoptionsdlg.h"

// How the visibility graph of the displayed point map is built: whether
// sight is cut off at a distance, and whether a boundary graph is made.
class CMakeOptionsDlg : public CDialogBase, public Ui::CMakeOptionsDlg
{
   Q_OBJECT

public:
   explicit CMakeOptionsDlg(QWidget* parent = nullptr);

   bool makeBoundaryGraph = false;
   double maxDistance = 0.0;
   bool restrictVisibility = false;

public slots:
   void OnRestrict(bool);
   void OnOK() override;

protected:
   void showMembers() override;

private:
   void readMembers();
};
