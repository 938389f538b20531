#include "dialogs/dialogbase.h"

#include "dialogs/prompts.h"

#include <QShowEvent>

CDialogBase::CDialogBase(QWidget* parent) : QDialog(parent) {}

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
