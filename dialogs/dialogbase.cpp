#include "dialogs/dialogbase.h"

#include "dialogs/dialoghost.h"
#include "dialogs/prompts.h"

#include <QShowEvent>

// A dialog that a command makes without naming its window belongs to the
// main window.
CDialogBase::CDialogBase(QWidget* parent) : QDialog(dialogOwner(parent)) {}

void CDialogBase::warn(const QString& text)
{
   promptWarning(this, tr("Warning"), text, QMessageBox::Ok);
}

void CDialogBase::OnOK()
{
   accept();
}

void CDialogBase::OnCancel()
{
   reject();
}

void CDialogBase::showEvent(QShowEvent* event)
{
   QDialog::showEvent(event);
   if (!event->spontaneous()) {
      showMembers();
   }
}
