#pragma once

#include <QWidget>

class QGraphDoc;

// The table window: the attribute table of the map in front.
class tableView : public QWidget
{
   Q_OBJECT

public:
   explicit tableView(QGraphDoc* document, QWidget* parent = nullptr);

   QGraphDoc* document() const { return m_document; }

protected:
   void closeEvent(QCloseEvent* event) override;
   void focusInEvent(QFocusEvent* event) override;
   void paintEvent(QPaintEvent* event) override;

private:
   QGraphDoc* m_document;
};
