#pragma once

#include <optional>

#include <QPoint>
#include <QRect>
#include <QRgb>
#include <QString>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "maps/attributetable.h"
#include "views/plotviewgeometry.h"

class MetaGraph;
class QGraphDoc;

// The scatter plot of a document: two columns of the displayed map's
// attribute table against each other, one point per row, with the
// regression line, its equation and r², and selection of rows by a band
// dragged over the points.
class QPlotView : public QWidget
{
   Q_OBJECT

public:
   explicit QPlotView(QGraphDoc* document, QWidget* parent = nullptr);
   ~QPlotView() override;

   QGraphDoc* document() const;

   // Axis 0 sets the x column, any other the y column (-1 the reference
   // number); with rebuild both axis indexes and the regression are made
   // afresh. No repaint.
   void setAxisColumn(int axis, int column, bool rebuild);
   int axisColumn(int axis) const { return axis == 0 ? m_xColumn : m_yColumn; }

   // The selector entries last chosen for this plot in the main window's
   // axis selectors (-1 none).
   int selectorEntry(int axis) const { return axis == 0 ? m_xSelector : m_ySelector; }
   void setSelectorEntry(int axis, int entry);

   void toggleOrigin();
   void toggleTrendLine();
   void toggleEquation();
   void toggleRSquared();
   void toggleColour();
   bool showsOrigin() const { return m_showOrigin; }
   bool showsTrendLine() const { return m_showTrendLine; }
   bool showsEquation() const { return m_showEquation; }
   bool showsRSquared() const { return m_showRSquared; }
   bool isMonochrome() const { return m_monochrome; }

   // The frame of the last full paint that drew the plot; tests and the
   // mouse read positions through it.
   const std::optional<PlotFrame>& lastFrame() const { return m_frame; }
   const PlotRegression& regression() const { return m_regression; }

   QSize sizeHint() const override;

protected:
   bool eventFilter(QObject* watched, QEvent* event) override;
   void mousePressEvent(QMouseEvent* event) override;
   void mouseReleaseEvent(QMouseEvent* event) override;
   void mouseMoveEvent(QMouseEvent* event) override;
   void keyPressEvent(QKeyEvent* event) override;
   // The document asks for a redraw with a focus-in event.
   void focusInEvent(QFocusEvent* event) override;
   void paintEvent(QPaintEvent* event) override;
   void resizeEvent(QResizeEvent* event) override;
   void closeEvent(QCloseEvent* event) override;

private:
   // Null once the document has gone before the window.
   QPointer<QGraphDoc> m_document;

   int m_xColumn = -1;
   int m_yColumn = -1;
   // The names of the axis columns, to find them again when a job has
   // added or removed columns and the indices have moved.
   pstring m_xName;
   pstring m_yName;
   int m_xSelector = -1;
   int m_ySelector = -1;
   AttributeIndex m_xIndex;
   AttributeIndex m_yIndex;
   // The table the indexes were built over, with its size then; an index
   // over another table or another number of rows names rows that may not
   // exist.
   const AttributeTable* m_indexedTable = nullptr;
   int m_indexedRows = -1;
   int m_indexedColumns = -1;
   // Set when the axes were asked for while the table could not be read.
   bool m_rebuildPending = false;
   // Repaints once the document is idle after a paint during a job.
   QTimer m_idleRetry;

   bool m_showOrigin = false;
   bool m_showTrendLine = false;
   bool m_showEquation = false;
   bool m_showRSquared = false;
   bool m_monochrome = false;

   PlotRegression m_regression;
   std::optional<PlotFrame> m_frame;

   QPoint m_pressPoint;
   QRect m_band;
   QRect m_previousBand;
   bool m_bandActive = false;
   bool m_bandOnly = false;

   QRgb m_background = 0xFF000000;
   QRgb m_foreground = 0xFF80FF80;

   // The model when it may be read now: the document runs no job and its
   // front map has values to plot.
   MetaGraph* plottableModel() const;
   void rebuildAxes(AttributeTable& table);
   // Finds the axis columns again by name when the table is not the one
   // the indexes were built over, and rebuilds them then.
   void refreshAxes(AttributeTable& table);
   pstring columnName(const AttributeTable& table, int column) const;
   void drawPlot(QPainter& painter);
   void drawBand(QPainter& painter);
   std::vector<int> pickedKeys(const AttributeTable& table, const QRect& band) const;
   void copyColours();
};
