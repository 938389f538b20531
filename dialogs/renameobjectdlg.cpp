/*
 * Builds its title, prompt and initial text from objectKind and newName at each showing; OK then
 * copies the typed text back into newName unchecked.
 */
#include "dialogs/renameobjectdlg.h"

CRenameObjectDlg::CRenameObjectDlg(const QString& kind, const QString& name, QWidget* parent)
    : CDialogBase(parent), objectKind(kind), newName(name)
{
   setupUi(this);
}

void CRenameObjectDlg::showMembers()
{
   if (!newName.isEmpty()) {
      setWindowTitle(tr("Rename ") + objectKind);
      promptText = tr("Rename ") + objectKind.toLower() + tr(" to:");
   } else {
      setWindowTitle(tr("New ") + objectKind);
      promptText = tr("New ") + objectKind.toLower() + tr(" name:");
      // For "Column" the field starts as "<New Column>" under the prompt "New column name:".
      newName = "<New " + objectKind + ">";
   }
   c_object_name->setText(newName);
   c_prompt->setText(promptText);
}

void CRenameObjectDlg::OnOK()
{
   newName = c_object_name->text();
   promptText = c_prompt->text();
   accept();
}
