/*
 * Offers the reference numbers as the first entry and the table's columns after it, so OK
 * subtracts one: entry 0 gives -1 and entry 3 gives column 2.
 */
#include "dialogs/attributechooserdlg.h"

#include "dialogs/namelists.h"

CAttributeChooserDlg::CAttributeChooserDlg(AttributeTable* table_, QWidget* parent)
    : CDialogBase(parent), table(table_)
{
   setupUi(this);
}

void CAttributeChooserDlg::showMembers()
{
   c_text->setText(message);
   pqvector<pstring> names;
   names.push_back(pstring("Ref Number"));
   appendColumnNames(table, names);
   showNames(c_attribute_chooser, names);
   c_attribute_chooser->setCurrentIndex(0);
}

void CAttributeChooserDlg::OnOK()
{
   attributeIndex = c_attribute_chooser->currentIndex() - 1;
   message = c_text->text();
   accept();
}
