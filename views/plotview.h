#pragma once

#include <QWidget>

class QGraphDoc;

// The scatter plot of two columns of the map in front.
class QPlotView : public QWidget
{
   Q_OBJECT

public:
   explicit QPlotView(QGraphDoc* document, QWidget* parent = nullptr);

   QGraphDoc* document() const { return m_document; }

protected:
   void closeEvent(QCloseEvent* event) override;
   void focusInEvent(QFocusEvent* event) override;
   void paintEvent(QPaintEvent* event) override;

private:
   QGraphDoc* m_document;
};
