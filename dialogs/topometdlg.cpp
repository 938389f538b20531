/*
 * Moves the dialog's fields into the controls and back, and accepts OK only once the radius text
 * has become a number, -1 standing for "n".
 */
#include "dialogs/topometdlg.h"

#include <cmath>

#include "dialogs/radiustext.h"

CTopoMetDlg::CTopoMetDlg(QWidget* parent) : CDialogBase(parent)
{
   setupUi(this);
   showMembers();
}

void CTopoMetDlg::showMembers()
{
   if (analysisType == 0) {
      c_topological->setChecked(true);
   } else if (analysisType == 1) {
      radioButton->setChecked(true);
   }
   c_radius->setText(radiusText);
   checkBox->setChecked(selectedOnly);
}

void CTopoMetDlg::OnOK()
{
   // Stored before the checks, so that showMembers can put back "n" after a refused text without
   // losing the user's other choices.
   analysisType = c_topological->isChecked() ? 0 : radioButton->isChecked() ? 1 : -1;
   radiusText = c_radius->text();
   selectedOnly = checkBox->checkState() != Qt::Unchecked;
   if (!radiusTextMayNameARadius(radiusText)) {
      warn(tr("The radius must either be numeric or 'n'"));
      radiusText = "n";
      showMembers();
      return;
   }
   double value = -1.0;
   if (radiusText != "n" && radiusText != "N") {
      value = radiusText.toDouble();
      if (!(value > 0.0) || !std::isfinite(value)) {
         warn(tr("The radius must either be 'n' or a number in the range 0.0 to infinity"));
         return;
      }
   }
   radius = value;
   accept();
}
