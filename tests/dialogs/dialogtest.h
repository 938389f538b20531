#pragma once

#include <functional>
#include <vector>

#include <QDialog>
#include <QObject>
#include <QString>
#include <QWidget>

#include "dialogs/dialoghost.h"

// Stands in for the main window: a top-level widget holding the shared
// records, found by the dialogs while it lives.
class HostWindow : public QWidget, public DialogHost
{
};

// Runs exec() on the dialog and does `act` once the dialog is shown, as a
// user would. A dialog that `act` leaves open is closed with result -1, so
// that a dialog that refuses to close fails its test instead of hanging it.
int execWith(QDialog& dialog, const std::function<void()>& act);

// Shows the dialog the way exec() does, without a nested event loop.
void showNow(QDialog& dialog);
void hideNow(QDialog& dialog);

void clickButton(QWidget* button);
// Checks or unchecks a check box or radio button with the space bar: a
// mouse click at the middle of a wide box can miss its text.
void toggle(QWidget* button);
void pressEscape(QDialog& dialog);
// Replaces the text of a line edit key by key, as typed.
void typeInto(QWidget* edit, const QString& text);

// Answers every message box that opens while it lives, remembering what
// each showed. `watch`, when set, is called as each box opens, to note what
// the dialog behind it looks like at that moment.
class MessageBoxCatcher : public QObject
{
public:
   struct Box
   {
      QString title;
      QString text;
      int buttons = 0;
      QString noted;
   };

   MessageBoxCatcher();
   ~MessageBoxCatcher() override;

   std::vector<Box> boxes;
   std::function<QString()> watch;

   // The texts of the boxes shown, in order.
   std::vector<QString> texts() const;

protected:
   bool eventFilter(QObject* watched, QEvent* event) override;
};
