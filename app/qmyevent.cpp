#include "app/qmyevent.h"

#include <QCoreApplication>

#include "app/graphdoc.h"
#include "app/mainwindow.h"

QmyEvent::QmyEvent(QGraphDoc* document_, int code_)
   : QEvent(static_cast<QEvent::Type>(Type)), document(document_), code(code_)
{
   // Claims the number with Qt's registry; the notice uses it whatever the
   // registry answers.
   QEvent::registerEventType(Type);
}

void postNotice(QGraphDoc* document, int code)
{
   if (document != nullptr && document->mainWindow() != nullptr) {
      QCoreApplication::postEvent(document->mainWindow(), new QmyEvent(document, code));
   }
}
