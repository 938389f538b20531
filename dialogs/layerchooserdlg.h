#pragma once

#include <QString>

#include "dialogs/dialogbase.h"
#include "foundation/prefvec.h"
#include "foundation/pstring.h"
#include "ui_layerchooserdlg.h"

// Picks one of a list of map names.
class CLayerChooserDlg : public CDialogBase, public Ui::CLayerChooserDlg
{
   Q_OBJECT

public:
   explicit CLayerChooserDlg(const pqvector<pstring>& names, QWidget* parent = nullptr);

   // In the caller's order.
   pqvector<pstring> layerNames;
   QString message;
   int layerIndex = 0;

public slots:
   void OnOK() override;

protected:
   void showMembers() override;
};
