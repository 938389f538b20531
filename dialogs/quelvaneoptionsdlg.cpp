/*
 * Shows two flags as check boxes and copies them back only on OK, so a cancelled dialog leaves
 * both members unchanged.
 */
#include "dialogs/quelvaneoptionsdlg.h"

CQuelvaneOptionsDlg::CQuelvaneOptionsDlg(bool simple, QWidget* parent)
    : CDialogBase(parent), simpleVersion(simple)
{
   setupUi(this);
   // The controls exist only after setupUi().
   showMembers();
}

void CQuelvaneOptionsDlg::showMembers()
{
   c_show_simple_version->setChecked(simpleVersion);
   c_show_research_toolbar->setChecked(showResearchToolbar);
}

void CQuelvaneOptionsDlg::OnOK()
{
   simpleVersion = c_show_simple_version->checkState() != Qt::Unchecked;
   showResearchToolbar = c_show_research_toolbar->checkState() != Qt::Unchecked;
   accept();
}
