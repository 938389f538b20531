#pragma once

#include <QString>

#include "dialogs/dialogbase.h"
#include "ui_topometdlg.h"

// The kind, radius and scope of the topological or metric analysis of the
// displayed segment map. It leaves the analysis options record alone: its
// command copies the results into it after OK.
class CTopoMetDlg : public CDialogBase, public Ui::CTopoMetDlg
{
   Q_OBJECT

public:
   explicit CTopoMetDlg(QWidget* parent = nullptr);

   // 0 topological, 1 metric, -1 neither chosen.
   int analysisType = 0;
   QString radiusText = "n";
   // -1 for "n"; set by OK.
   double radius = -1.0;
   bool selectedOnly = false;

public slots:
   void OnOK() override;

protected:
   void showMembers() override;
};
