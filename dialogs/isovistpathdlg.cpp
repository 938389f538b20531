/*
 * Turns the chosen list entry into an angle in radians when OK is pressed: entries 0, 1 and 2 give
 * 90, 120 and 180 degrees, and any other index, no selection included, gives the full circle.
 */
#include "dialogs/isovistpathdlg.h"

#include <cmath>

CIsovistPathDlg::CIsovistPathDlg(QWidget* parent) : CDialogBase(parent)
{
   setupUi(this);
   c_fov_selection->setCurrentIndex(0);
}

void CIsovistPathDlg::showMembers()
{
   c_fov_selection->setCurrentIndex(fovIndex);
}

void CIsovistPathDlg::OnOK()
{
   fovIndex = c_fov_selection->currentIndex();
   switch (fovIndex) {
   case 0:
      fov = M_PI / 2.0;
      break;
   case 1:
      fov = 2.0 * M_PI / 3.0;
      break;
   case 2:
      fov = M_PI;
      break;
   default:
      fov = 2.0 * M_PI;
      break;
   }
   accept();
}
