#include "views/plotview.h"

#include <QCloseEvent>
#include <QPainter>

#include "app/graphdoc.h"

QPlotView::QPlotView(QGraphDoc* document, QWidget* parent) : QWidget(parent), m_document(document)
{
   setMinimumSize(160, 120);
   m_document->setView(QGraphDoc::VIEW_SCATTER, this);
}

void QPlotView::closeEvent(QCloseEvent* event)
{
   if (m_document->closeView(QGraphDoc::VIEW_SCATTER, this)) {
      event->accept();
   } else {
      event->ignore();
   }
}

void QPlotView::focusInEvent(QFocusEvent* event)
{
   QWidget::focusInEvent(event);
   update();
}

void QPlotView::paintEvent(QPaintEvent*)
{
   m_document->takeRedrawLevel(QGraphDoc::VIEW_SCATTER);
   QPainter painter(this);
   painter.fillRect(rect(), palette().base());
}
