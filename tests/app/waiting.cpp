/*
 * Turns the Qt event loop by hand, so queued events and deferred deletions are handled without
 * exec().
 */
#include "waiting.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
   QElapsedTimer clock;
   clock.start();
   while (!done()) {
      if (clock.elapsed() > timeoutMs) {
         return false;
      }
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      // processEvents() leaves deleteLater() requests queued when no outer loop runs, so they are
      // sent explicitly.
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QThread::msleep(1);
   }
   return true;
}

void deliverPosted()
{
   for (int round = 0; round < 3; round++) {
      QApplication::processEvents();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
   }
}
