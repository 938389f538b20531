#pragma once

#include <QWidget>

class QGraphDoc;

// The 3-D view of the point map in front, with walking figures.
class Q3DView : public QWidget
{
   Q_OBJECT

public:
   explicit Q3DView(QGraphDoc* document, QWidget* parent = nullptr);

   QGraphDoc* document() const { return m_document; }

protected:
   void closeEvent(QCloseEvent* event) override;
   void focusInEvent(QFocusEvent* event) override;
   void paintEvent(QPaintEvent* event) override;

private:
   QGraphDoc* m_document;
};
