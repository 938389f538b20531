#include "views/mapview.h"

#include <QCloseEvent>
#include <QPainter>

#include "app/graphdoc.h"

QQuelvaneView::QQuelvaneView(QGraphDoc* document, QWidget* parent) : QWidget(parent), m_document(document)
{
   setMinimumSize(160, 120);
   m_document->setView(QGraphDoc::VIEW_MAP, this);
}

void QQuelvaneView::newDocument()
{
   m_filePath.clear();
   m_document->newDocument();
   setWindowTitle(m_document->title() + ":Map View");
}

bool QQuelvaneView::openDocumentFile(const QString& path)
{
   m_filePath = path;
   if (!m_document->openDocument(path)) {
      return false;
   }
   setWindowTitle(m_document->title() + ":Map View");
   return true;
}

void QQuelvaneView::closeEvent(QCloseEvent* event)
{
   if (m_document->closeView(QGraphDoc::VIEW_MAP, this)) {
      event->accept();
   } else {
      event->ignore();
   }
}

void QQuelvaneView::focusInEvent(QFocusEvent* event)
{
   QWidget::focusInEvent(event);
   update();
}

void QQuelvaneView::paintEvent(QPaintEvent*)
{
   m_document->takeRedrawLevel(QGraphDoc::VIEW_MAP);
   QPainter painter(this);
   painter.fillRect(rect(), palette().base());
}
