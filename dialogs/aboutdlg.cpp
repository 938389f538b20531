#include "dialogs/aboutdlg.h"

CAboutDlg::CAboutDlg(QWidget* parent) : CDialogBase(parent)
{
   setupUi(this);
   c_version_info->setText(tr("Version %1%2").arg(version).arg(versionSuffix));
   label_2->setText(tr("A workbench for the spatial network analysis of architectural and urban plans."));
   c_agreement->setPlainText(
       tr("Quelvanor builds visibility graphs over point grids, axial, convex and segment maps "
          "over plans, and measures them: integration, choice, depth, entropy, isovists and "
          "walking agents.\n\n"
          "The program is provided as it is, without warranty of any kind. Results depend on "
          "the plans and options given; check them before relying on them.\n\n"
          "It uses the Qt 5 toolkit, under the terms of its licence."));
}
