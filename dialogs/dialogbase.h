#pragma once

#include <QDialog>

class QShowEvent;

// What every dialog of the program shares: OK accepts, Cancel, Escape and
// closing the window reject without touching the result members, and the
// members are put into the widgets each time the program shows the dialog.
class CDialogBase : public QDialog
{
   Q_OBJECT

public:
   explicit CDialogBase(QWidget* parent = nullptr);

   // A modal warning titled "Warning" with one OK button; the dialog stays
   // open behind it.
   void warn(const QString& text);

public slots:
   virtual void OnOK();
   virtual void OnCancel();

protected:
   // Fills the widgets from the members. Runs on every show the program
   // makes, never on the window system's own (restoring a minimised window),
   // so that what the user typed since is not thrown away. Lists must be
   // cleared before they are filled: a dialog may be shown more than once.
   virtual void showMembers() {}

   void showEvent(QShowEvent* event) override;
};
