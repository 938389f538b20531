#pragma once

#include <QEvent>

class QGraphDoc;

// A document's notice to the main window, posted (never sent) so that a
// notice from a worker thread is handled on the GUI thread in sending order.
// Codes: 0 delete the document, 1 make it current and rebuild the whole
// index, 2 rebuild the map and drawing folders, 3 rebuild the whole index
// and then the map folders, 5 rebuild the drawing folders, 6 refill the
// attribute list.
class QmyEvent : public QEvent
{
public:
   enum { Type = 1001 };
   enum Code : int {
      DELETE_DOCUMENT = 0,
      MAKE_CURRENT = 1,
      MAPS_CHANGED = 2,
      MAPS_REPLACED = 3,
      DRAWINGS_CHANGED = 5,
      COLUMNS_CHANGED = 6
   };

   QmyEvent(QGraphDoc* document, int code);

   QGraphDoc* document;
   int code;
};

// Posts a notice to the document's main window; nothing when it has none.
void postNotice(QGraphDoc* document, int code);
