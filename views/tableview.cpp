#include "views/tableview.h"

#include <QCloseEvent>
#include <QPainter>

#include "app/graphdoc.h"

tableView::tableView(QGraphDoc* document, QWidget* parent) : QWidget(parent), m_document(document)
{
   setMinimumSize(160, 120);
   m_document->setView(QGraphDoc::VIEW_TABLE, this);
}

void tableView::closeEvent(QCloseEvent* event)
{
   if (m_document->closeView(QGraphDoc::VIEW_TABLE, this)) {
      event->accept();
   } else {
      event->ignore();
   }
}

void tableView::focusInEvent(QFocusEvent* event)
{
   QWidget::focusInEvent(event);
   update();
}

void tableView::paintEvent(QPaintEvent*)
{
   m_document->takeRedrawLevel(QGraphDoc::VIEW_TABLE);
   QPainter painter(this);
   painter.fillRect(rect(), palette().base());
}
