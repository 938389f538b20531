#include "dialogs/dialogbase.h"

#include <QMessageBox>
#include <QShowEvent>

CDialogBase::CDialogBase(QWidget* parent) : QDialog(parent) {}

void CDialogBase::warn(const QString& text)
{
   QMessageBox::warning(this, tr("Warning"), text, QMessageBox::Ok);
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
