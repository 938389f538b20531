/*
 * Drives dialogs from test code: a queued callback acts on a dialog inside exec(), QTest helpers
 * send it keys and clicks, and an application-wide event filter records message boxes and accepts
 * them.
 */
#include "dialogtest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QtTest/QTest>

int execWith(QDialog& dialog, const std::function<void()>& act)
{
   // Queued before exec() starts, so it fires from the dialog's own event loop once the dialog is
   // shown. With the dialog as context, the call is dropped if the dialog is destroyed first.
   QTimer::singleShot(0, &dialog, [&dialog, act]() {
      act();
      if (dialog.isVisible()) {
         dialog.done(-1);
      }
   });
   return dialog.exec();
}

void showNow(QDialog& dialog)
{
   dialog.show();
   QApplication::processEvents();
}

void hideNow(QDialog& dialog)
{
   dialog.hide();
   QApplication::processEvents();
}

void clickButton(QWidget* button)
{
   QTest::mouseClick(button, Qt::LeftButton);
}

void toggle(QWidget* button)
{
   QTest::keyClick(button, Qt::Key_Space);
}

void pressEscape(QDialog& dialog)
{
   QTest::keyClick(&dialog, Qt::Key_Escape);
}

void typeInto(QWidget* edit, const QString& text)
{
   if (auto* line = qobject_cast<QLineEdit*>(edit)) {
      line->selectAll();
      QTest::keyClick(line, Qt::Key_Delete);
   }
   QTest::keyClicks(edit, text);
}

MessageBoxCatcher::MessageBoxCatcher()
{
   // Installed on the application, the filter sees events for every widget, including boxes
   // created later inside a dialog.
   qApp->installEventFilter(this);
}

MessageBoxCatcher::~MessageBoxCatcher()
{
   qApp->removeEventFilter(this);
}

std::vector<QString> MessageBoxCatcher::texts() const
{
   std::vector<QString> result;
   for (const Box& box : boxes) {
      result.push_back(box.text);
   }
   return result;
}

bool MessageBoxCatcher::eventFilter(QObject* watched, QEvent* event)
{
   if (event->type() == QEvent::Show) {
      if (auto* box = qobject_cast<QMessageBox*>(watched)) {
         Box seen;
         seen.title = box->windowTitle();
         seen.text = box->text();
         seen.buttons = box->buttons().size();
         if (watch) {
            seen.noted = watch();
         }
         boxes.push_back(seen);
         // The box is still being shown at this point, so accepting is queued until its event loop
         // runs.
         QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
      }
   }
   return QObject::eventFilter(watched, event);
}
