#include "dialogs/newlayerdlg.h"

CNewLayerDlg::CNewLayerDlg(QWidget* parent) : CDialogBase(parent)
{
   setupUi(this);
   showMembers();
}

void CNewLayerDlg::showMembers()
{
   // The kind first: choosing it puts in its default name, which the
   // remembered name then replaces.
   c_layer_selector->setCurrentIndex(layerType);
   c_name->setText(name);
}

void CNewLayerDlg::OnSelchangeLayerType(int index)
{
   static const char* const defaults[] = {"Gate Map", "Convex Map", "Axial Map", "Murn Map"};
   if (index >= 0 && index < 4) {
      c_name->setText(tr(defaults[index]));
   }
}

void CNewLayerDlg::OnOK()
{
   layerType = c_layer_selector->currentIndex();
   name = c_name->text();
   if (name.isEmpty()) {
      warn(tr("Please enter a name for the new map"));
      return;
   }
   accept();
}
