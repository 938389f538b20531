/*
 * Shows a copy of the caller's names and hands back the chosen position and the edited message on
 * OK. layerIndex is both the opening selection and the result.
 */
#include "dialogs/layerchooserdlg.h"

#include "dialogs/namelists.h"

CLayerChooserDlg::CLayerChooserDlg(const pqvector<pstring>& names, QWidget* parent)
    : CDialogBase(parent), layerNames(names)
{
   setupUi(this);
}

void CLayerChooserDlg::showMembers()
{
   showNames(c_layer_selector, layerNames);
   c_layer_selector->setCurrentIndex(0);
   c_text->setText(message);
   // Must follow the fill, which discards the previous selection.
   c_layer_selector->setCurrentIndex(layerIndex);
}

void CLayerChooserDlg::OnOK()
{
   message = c_text->text();
   layerIndex = c_layer_selector->currentIndex();
   accept();
}
