#pragma once

#include "dialogs/dialogbase.h"
#include "ui_convertshapesdlg.h"

// How the shapes of the displayed map are converted within it: points to
// polygons of a radius, for all shapes or the selected ones.
class CConvertShapesDlg : public CDialogBase, public Ui::CConvertShapesDlg
{
   Q_OBJECT

public:
   explicit CConvertShapesDlg(QWidget* parent = nullptr);

   double radius = 10.0;
   bool selectedOnly = false;
   int conversionType = 0;

public slots:
   void OnOK() override;

protected:
   void showMembers() override;
};
