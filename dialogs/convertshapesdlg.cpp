#include "dialogs/convertshapesdlg.h"

#include <cmath>

CConvertShapesDlg::CConvertShapesDlg(QWidget* parent) : CDialogBase(parent)
{
   setupUi(this);
   showMembers();
}

void CConvertShapesDlg::showMembers()
{
   c_radius->setText(QString("%1").arg(radius));
   c_selected_only->setChecked(selectedOnly);
   c_conversion_type->setCurrentIndex(conversionType);
}

void CConvertShapesDlg::OnOK()
{
   const double typed = c_radius->text().toDouble();
   // A polygon of no size, or of a size that is not a number, has no
   // vertices the map can draw or test against.
   if (!(std::isfinite(typed) && typed > 0.0)) {
      warn(tr("The polygon radius must be a number above 0"));
      return;
   }
   radius = typed;
   selectedOnly = c_selected_only->isChecked();
   conversionType = c_conversion_type->currentIndex();
   accept();
}
