#pragma once

#include <QImage>
#include <QMdiSubWindow>

#include "app/graphdoc.h"
#include "apptest.h"
#include "document/metagraph.h"
#include "views/mapview.h"

// A map view of a new document in the main window, shown at 400 x 260.
class MapViewFixture : public ShellTest
{
protected:
   QQuelvaneView* view = nullptr;
   QGraphDoc* document = nullptr;

   void SetUp() override
   {
      ShellTest::SetUp();
      view = newDocument();
      ASSERT_NE(view, nullptr);
      document = view->document();
      // The view alone: its gestures are watched as its signals, not run
      // as the document's commands.
      QObject::disconnect(view, nullptr, document, nullptr);
      if (auto* sub = qobject_cast<QMdiSubWindow*>(view->parentWidget())) {
         sub->showNormal();
         sub->resize(QSize(400, 260) + (sub->size() - view->size()));
      }
      deliverPosted();
   }

   MetaGraph& model() { return document->modelForJob(); }

   // A paint as Qt runs it, after what is queued has been delivered.
   void paint()
   {
      deliverPosted();
      view->repaint();
   }

   // The paint that follows a change of the document's content.
   void redraw()
   {
      document->requestViewRedraw(QGraphDoc::VIEW_MAP, QGraphDoc::REDRAW_TOTAL);
      paint();
   }

   QImage picture() { return view->grab().toImage(); }
};
