#pragma once

#include "dialogs/dialogbase.h"
#include "ui_newlayerdlg.h"

// The kind and name of a new, empty map.
class CNewLayerDlg : public CDialogBase, public Ui::CNewLayerDlg
{
   Q_OBJECT

public:
   explicit CNewLayerDlg(QWidget* parent = nullptr);

   // Entry of the kind list: 0 data map, 1 convex map, 2 axial map, 3 the
   // fourth kind.
   int layerType = 0;
   QString name = "Gate Map";

public slots:
   void OnSelchangeLayerType(int index);
   void OnOK() override;

protected:
   void showMembers() override;
};
