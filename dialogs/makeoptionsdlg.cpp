#include "dialogs/makeoptionsdlg.h"

#include <cmath>

CMakeOptionsDlg::CMakeOptionsDlg(QWidget* parent) : CDialogBase(parent)
{
   setupUi(this);
   showMembers();
}

void CMakeOptionsDlg::showMembers()
{
   // Whether the distance field is enabled is left as it is: only the
   // check box changes it.
   c_boundarygraph->setChecked(makeBoundaryGraph);
   c_restrict_visibility->setChecked(restrictVisibility);
   c_maxdist->setText(QString("%1").arg(maxDistance));
}

void CMakeOptionsDlg::readMembers()
{
   makeBoundaryGraph = c_boundarygraph->isChecked();
   restrictVisibility = c_restrict_visibility->isChecked();
   maxDistance = c_maxdist->text().toDouble();
}

void CMakeOptionsDlg::OnRestrict(bool)
{
   readMembers();
   c_maxdist->setEnabled(restrictVisibility);
}

void CMakeOptionsDlg::OnOK()
{
   readMembers();
   // An infinite or undefined distance would reach the graph builder as a
   // bound it cannot compare against.
   if (restrictVisibility && !(std::isfinite(maxDistance) && maxDistance > 0.0)) {
      warn(tr("Maximum distance must be over 0.0 if visibility is restricted"));
      return;
   }
   accept();
}
