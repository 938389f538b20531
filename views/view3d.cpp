#include "views/view3d.h"

#include <QCloseEvent>
#include <QPainter>

#include "app/graphdoc.h"

Q3DView::Q3DView(QGraphDoc* document, QWidget* parent) : QWidget(parent), m_document(document)
{
   setMinimumSize(160, 120);
   m_document->setView(QGraphDoc::VIEW_3D, this);
}

void Q3DView::closeEvent(QCloseEvent* event)
{
   if (m_document->closeView(QGraphDoc::VIEW_3D, this)) {
      event->accept();
   } else {
      event->ignore();
   }
}

void Q3DView::focusInEvent(QFocusEvent* event)
{
   QWidget::focusInEvent(event);
   update();
}

void Q3DView::paintEvent(QPaintEvent*)
{
   m_document->takeRedrawLevel(QGraphDoc::VIEW_3D);
   QPainter painter(this);
   painter.fillRect(rect(), palette().base());
}
