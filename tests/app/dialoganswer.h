#pragma once

#include <functional>
#include <memory>

#include <QApplication>
#include <QDialog>
#include <QTimer>

// Acts on the next modal dialog of the class once a command has shown it;
// a dialog that `act` leaves open is closed with -1. It stops watching when
// it goes, so that a dialog that never came is not answered in a later
// command.
class DialogAnswer
{
public:
   template <class Dialog>
   explicit DialogAnswer(std::function<void(Dialog&)> act)
   {
      QObject::connect(&m_timer, &QTimer::timeout, [this, act] {
         auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
         if (dialog == nullptr) {
            return;
         }
         m_timer.stop();
         m_shown = true;
         act(*dialog);
         if (dialog->isVisible()) {
            dialog->done(-1);
         }
      });
      m_timer.start(5);
   }
   DialogAnswer(const DialogAnswer&) = delete;
   DialogAnswer& operator=(const DialogAnswer&) = delete;

   bool shown() const { return m_shown; }

private:
   QTimer m_timer;
   bool m_shown = false;
};

template <class Dialog>
[[nodiscard]] std::unique_ptr<DialogAnswer> whenShown(std::function<void(Dialog&)> act)
{
   return std::make_unique<DialogAnswer>(std::move(act));
}

template <class Dialog>
[[nodiscard]] std::unique_ptr<DialogAnswer> acceptNext()
{
   return whenShown<Dialog>([](Dialog& dialog) { dialog.OnOK(); });
}

template <class Dialog>
[[nodiscard]] std::unique_ptr<DialogAnswer> cancelNext()
{
   return whenShown<Dialog>([](Dialog& dialog) { dialog.OnCancel(); });
}
