#include "dialogs/layerchooserdlg.h"

#include "dialogs/latin1.h"

CLayerChooserDlg::CLayerChooserDlg(const pqvector<pstring>& names, QWidget* parent)
    : CDialogBase(parent), layerNames(names)
{
   setupUi(this);
}

void CLayerChooserDlg::showMembers()
{
   c_layer_selector->clear();
   for (size_t i = 0; i < layerNames.size(); i++) {
      c_layer_selector->addItem(fromModelText(layerNames[i]));
   }
   c_layer_selector->setCurrentIndex(0);
   c_text->setText(message);
   c_layer_selector->setCurrentIndex(layerIndex);
}

void CLayerChooserDlg::OnOK()
{
   message = c_text->text();
   layerIndex = c_layer_selector->currentIndex();
   accept();
}
