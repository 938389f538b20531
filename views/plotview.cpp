/*
 * Draws one scatter plot of two attribute columns, with an optional trend line, equation and r²,
 * and turns clicks and drags over it into a row selection. A full paint locks the model, brings
 * the axis columns, indexes and regression into line with the table, then builds the frame that
 * maps values to pixels and draws through it. Mouse release and tool tips read that same frame and
 * those indexes to turn pixels back into rows, so they find nothing until a plot has been drawn.
 * While a band is dragged, a short paint draws the band over the existing picture. Redraw
 * requests, the view registration and closing go through the document, which may disappear before
 * the window does.
 */
#include "views/plotview.h"

#include <algorithm>
#include <cmath>

#include <QCloseEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include "app/graphdoc.h"
#include "app/mainwindow.h"
#include "document/metagraph.h"
#include "views/tableviewrules.h"

namespace {

// Shared by every plot window: the button of the last press and where the
// mouse was last seen over a plot.
int lastButton = 0;
QPoint lastMousePosition;

// Opaque red: the top byte is alpha, which QColor::fromRgba honours.
constexpr QRgb selectedMonochrome = 0xFFFF0000;

// A shape graph or data map in front, or a point map with its graph.
bool hasPlottableValues(MetaGraph& model)
{
   return model.isDisplayedMapProcessed();
}

QString tableText(const pstring& text)
{
   // The length is passed explicitly, so the text does not end at an embedded zero byte; as
   // Latin-1, each byte becomes one character.
   return QString::fromLatin1(text.c_str(), static_cast<int>(text.length()));
}

} // namespace

QPlotView::QPlotView(QGraphDoc* document, QWidget* parent) : QWidget(parent), m_document(document)
{
   // Qt does not erase an opaque widget before painting, so a band-only paint keeps the plot
   // underneath; in return a full paint must fill the whole background itself.
   setAttribute(Qt::WA_OpaquePaintEvent);
   // Moves are also reported with no button down, which keeps the tool tip position current;
   // mouseMoveEvent therefore needs m_bandActive to tell a drag from plain hovering.
   setAttribute(Qt::WA_MouseTracking);
   setWindowIcon(QIcon(":/images/cur/icon-1-2.png"));
   // The widget filters its own events, so eventFilter can set the tool tip text just before
   // QWidget handles the same event and shows it.
   installEventFilter(this);
   if (m_document) {
      m_document->setView(QGraphDoc::VIEW_SCATTER, this);
   }
   // Single shot, and started again from its own handler: the document is polled every 100 ms
   // while it is busy, and one repaint follows once it is idle.
   m_idleRetry.setSingleShot(true);
   m_idleRetry.setInterval(100);
   connect(&m_idleRetry, &QTimer::timeout, this, [this] {
      if (m_document && m_document->isBusy()) {
         m_idleRetry.start();
      }
      else {
         update();
      }
   });
}

QGraphDoc* QPlotView::document() const
{
   return m_document;
}

QPlotView::~QPlotView()
{
   if (m_document) {
      m_document->clearView(QGraphDoc::VIEW_SCATTER, this);
   }
}

QSize QPlotView::sizeHint() const
{
   return QSize(2000, 2000);
}

MetaGraph* QPlotView::plottableModel() const
{
   MetaGraph* model = m_document ? m_document->graph() : nullptr;
   if (!model || !hasPlottableValues(*model)) {
      return nullptr;
   }
   return model;
}

pstring QPlotView::columnName(const AttributeTable& table, int column) const
{
   // Column -1 stands for the reference number, so an index outside the table gets the reference
   // column's name instead of reaching getColumnName.
   if (column < 0 || column >= table.getColumnCount()) {
      return table.refColumnName;
   }
   return table.getColumnName(column);
}

void QPlotView::setSelectorEntry(int axis, int entry)
{
   (axis == 0 ? m_xSelector : m_ySelector) = entry;
}

// Without rebuild the indexes and the regression still belong to the earlier column. Since a
// rebuild covers both axes, a caller setting both can pass false for the first and true for the
// second.
void QPlotView::setAxisColumn(int axis, int column, bool rebuild)
{
   (axis == 0 ? m_xColumn : m_yColumn) = column;
   MetaGraph* model = plottableModel();
   AttributeTable* table = model ? model->getAttributeTable() : nullptr;
   if (!table) {
      // Nothing can be read now (a job runs): the column is kept by its
      // index, and the axes are built once the document is idle.
      (axis == 0 ? m_xName : m_yName) = pstring();
      // An earlier request survives a later call without rebuild: true followed by false stays
      // true until rebuildAxes runs.
      m_rebuildPending = m_rebuildPending || rebuild;
      return;
   }
   if (column < -1 || column >= table->getColumnCount()) {
      (axis == 0 ? m_xColumn : m_yColumn) = -1;
   }
   (axis == 0 ? m_xName : m_yName) = columnName(*table, axis == 0 ? m_xColumn : m_yColumn);
   if (rebuild) {
      rebuildAxes(*table);
   }
}

void QPlotView::rebuildAxes(AttributeTable& table)
{
   // The table may have fewer columns than when the axes were chosen; an index past its end falls
   // back to the reference number before names and indexes are read.
   if (m_xColumn >= table.getColumnCount()) {
      m_xColumn = -1;
   }
   if (m_yColumn >= table.getColumnCount()) {
      m_yColumn = -1;
   }
   m_xName = columnName(table, m_xColumn);
   m_yName = columnName(table, m_yColumn);
   m_xIndex.makeIndex(table, m_xColumn, false);
   m_yIndex.makeIndex(table, m_yColumn, false);
   // The regression accumulates, so it is emptied before the rows are added again. It takes the
   // rows that plottedValues accepts, the same test drawPlot uses, so the line fits the points
   // shown.
   m_regression.clear();
   for (int row = 0; row < table.getRowCount(); row++) {
      double x = 0;
      double y = 0;
      if (plottedValues(table, row, m_xColumn, m_yColumn, x, y)) {
         m_regression.add(x, y);
      }
   }
   // This snapshot lets refreshAxes notice another table or size, and lets pickedKeys refuse an
   // index that no longer matches. It must be taken after the indexes are built.
   m_indexedTable = &table;
   m_indexedRows = table.getRowCount();
   m_indexedColumns = table.getColumnCount();
   m_rebuildPending = false;
}

void QPlotView::refreshAxes(AttributeTable& table)
{
   const bool sameTable = m_indexedTable == &table && m_indexedRows == table.getRowCount() &&
                          m_indexedColumns == table.getColumnCount();
   const bool changed = m_document->viewChanged(QGraphDoc::VIEW_SCATTER);
   if (sameTable && !changed && !m_rebuildPending) {
      return;
   }
   // The columns may have moved: each axis keeps the column of its name,
   // and the reference number when that column has gone. An axis chosen
   // while the table could not be read keeps its index.
   auto find = [&](const pstring& name, int column) {
      if (name.empty()) {
         return column;
      }
      return name == table.refColumnName ? -1 : table.getColumnIndex(name);
   };
   // On the first build there are no earlier positions to translate, so the chosen indices stand.
   // The same holds when just a pending rebuild brought us here with the table unchanged.
   if (m_indexedTable && (!sameTable || changed)) {
      const int x = find(m_xName, m_xColumn);
      const int y = find(m_yName, m_yColumn);
      // Selector entry 0 is the reference number, so entries run one ahead of columns: a column
      // that moved from 3 to 4 takes its selector from 4 to 5. An axis with no entry chosen stays
      // at -1.
      if (m_xSelector != -1) {
         m_xSelector = x + 1;
      }
      if (m_ySelector != -1) {
         m_ySelector = y + 1;
      }
      m_xColumn = x;
      m_yColumn = y;
   }
   // Runs after the lookup by name, because it overwrites both names from the column indices.
   rebuildAxes(table);
   m_document->setViewChanged(QGraphDoc::VIEW_SCATTER, false);
}

// The toggles just flip a flag and repaint: the value box is worked out in each drawPlot, and the
// regression is kept up to date whether or not its line or texts are shown.
void QPlotView::toggleOrigin()
{
   m_showOrigin = !m_showOrigin;
   update();
}

void QPlotView::toggleTrendLine()
{
   m_showTrendLine = !m_showTrendLine;
   update();
}

void QPlotView::toggleEquation()
{
   m_showEquation = !m_showEquation;
   update();
}

void QPlotView::toggleRSquared()
{
   m_showRSquared = !m_showRSquared;
   update();
}

void QPlotView::toggleColour()
{
   m_monochrome = !m_monochrome;
   update();
}

void QPlotView::copyColours()
{
   MainWindow* window = m_document ? m_document->mainWindow() : nullptr;
   if (window) {
      m_background = window->backgroundColour;
      m_foreground = window->foregroundColour;
   }
}

void QPlotView::paintEvent(QPaintEvent*)
{
   QPainter painter(this);
   // Mouse presses and drags set this flag and drawBand clears it, so the paint after a band is a
   // full one unless the mouse asks for another band.
   if (m_bandOnly) {
      drawBand(painter);
      return;
   }
   copyColours();
   painter.fillRect(rect(), QColor::fromRgba(m_background));
   drawPlot(painter);

   if (m_document && m_document->isBusy()) {
      // The level waits; so does the plot, until the job is over, even
      // if no new request comes then.
      m_idleRetry.start();
   }
   else if (m_document && m_document->pendingRedrawLevel(QGraphDoc::VIEW_SCATTER) != 0) {
      // A refusal only comes from inside another request; a few tries are
      // more than enough.
      for (int attempt = 0; attempt < 3; attempt++) {
         if (m_document->requestViewRedraw(QGraphDoc::VIEW_SCATTER, QGraphDoc::REDRAW_NONE)) {
            break;
         }
      }
   }
}

void QPlotView::drawBand(QPainter& painter)
{
   QPen pen(QColor(255, 255, 119), 1, Qt::DotLine, Qt::RoundCap, Qt::BevelJoin);
   painter.setPen(pen);
   painter.setBrush(Qt::NoBrush);
   painter.setCompositionMode(QPainter::RasterOp_SourceAndNotDestination);
   if (m_previousBand.isValid()) {
      painter.drawRect(m_previousBand);
   }
   if (m_band.isValid()) {
      painter.drawRect(m_band);
   }
   painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
   // The band just drawn becomes the previous one, which the next band-only paint draws again
   // before the new band.
   m_previousBand = m_band;
   m_bandOnly = false;
}

void QPlotView::drawPlot(QPainter& painter)
{
   MetaGraph* model = m_document ? m_document->graph() : nullptr;
   if (!model || !model->tryLock(this)) {
      return;
   }
   // Unlocks the model on each way out of the function, including the early returns below. It is
   // created after tryLock has succeeded, so a refused lock is not released.
   struct Release
   {
      MetaGraph* model;
      const void* owner;
      ~Release() { model->unlock(owner); }
   } release{model, this};

   AttributeTable* table = hasPlottableValues(*model) ? model->getAttributeTable() : nullptr;
   if (!table) {
      // Without a frame pickedKeys returns nothing, so the mouse cannot pick through positions
      // from a plot no longer shown.
      m_frame.reset();
      return;
   }
   refreshAxes(*table);

   const int W = width();
   const int H = height();
   const int D = table->visibleValueCount;
   // With no visible values both axes fall back to column 0, whose selector entry is 1. The
   // comparison avoids rebuilding at each paint once they are there.
   if (D == 0) {
      if (table->getColumnCount() == 0) {
         m_frame.reset();
         return;
      }
      if (m_xColumn != 0 || m_yColumn != 0) {
         m_xColumn = 0;
         m_yColumn = 0;
         m_xSelector = m_xSelector == -1 ? -1 : 1;
         m_ySelector = m_ySelector == -1 ? -1 : 1;
         rebuildAxes(*table);
      }
   }
   // Marks shrink as values grow in number: a 500 pixel side with 200 values gives 2 * sqrt(2.5) =
   // 3.16, so 3. With 5000 values it gives 0, which Qt draws as a one pixel pen. The lower bound
   // of 1 on D avoids a division by zero.
   const int sz = static_cast<int>(std::floor(2.0 * std::sqrt(static_cast<double>(std::min(W, H)) /
                                                              std::max(D, 1))));

   QFont font("Arial", 10, 10);
   painter.setFont(font);
   const QColor foreground = QColor::fromRgba(m_foreground);
   const QPen axisPen(foreground, 1, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin);
   painter.setPen(axisPen);

   const PlotBox box = plotValueBox(*table, m_xColumn, m_yColumn, m_showOrigin);
   // The frame is kept after the paint, so the mouse handlers convert pixels with the scale on
   // screen.
   m_frame.emplace(W, H, box);
   const PlotFrame& f = *m_frame;

   // Labels at the ends of the axes; a flat axis has one.
   painter.drawText(QRect(f.left - 50, f.textRow - 16, 100, 16), Qt::AlignHCenter,
                    plotNumber(box.xmin));
   if (!f.flatX()) {
      painter.drawText(QRect(f.right - 50, f.textRow - 16, 100, 16), Qt::AlignHCenter,
                       plotNumber(box.xmax));
   }
   // The box ends 16 pixels left of the axis (116 - 100), which leaves 8 pixels between the
   // right-aligned label and the 8 pixel tick.
   painter.drawText(QRect(f.yAxis - 116, f.bottom - 8, 100, 16), Qt::AlignRight,
                    plotNumber(box.ymin));
   if (!f.flatY()) {
      painter.drawText(QRect(f.yAxis - 116, f.top - 8, 100, 16), Qt::AlignRight,
                       plotNumber(box.ymax));
   }

   // A flat axis keeps a single tick beside its one label and has no line, as both its ends fall
   // together.
   painter.drawLine(f.yAxis - 8, f.bottom, f.yAxis, f.bottom);
   if (!f.flatY()) {
      painter.drawLine(f.yAxis, f.bottom, f.yAxis, f.top);
      painter.drawLine(f.yAxis, f.top, f.yAxis - 8, f.top);
   }
   painter.drawLine(f.left, f.textRow - 24, f.left, f.textRow - 32);
   if (!f.flatX()) {
      painter.drawLine(f.left, f.textRow - 32, f.right, f.textRow - 32);
      painter.drawLine(f.right, f.textRow - 32, f.right, f.textRow - 24);
   }

   // The points, each an X, bigger when selected.
   QRgb penColour = 0;
   bool penSet = false;
   for (int row = 0; row < table->getRowCount(); row++) {
      double x = 0;
      double y = 0;
      if (!plottedValues(*table, row, m_xColumn, m_yColumn, x, y)) {
         continue;
      }
      const bool selected = table->getRow(row).selected;
      QRgb colour;
      if (m_monochrome) {
         colour = selected ? selectedMonochrome : m_foreground;
      }
      else {
         // The alpha byte is forced to opaque, since fromRgba would otherwise take whatever
         // transparency the table's colour carries.
         colour = table->getDisplayColour(row) | 0xFF000000u;
      }
      // The pen is rebuilt when the colour differs from that of the last drawn row, so runs of
      // equal colour share one pen.
      if (!penSet || colour != penColour) {
         painter.setPen(QPen(QColor::fromRgba(colour), sz, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
         penColour = colour;
         penSet = true;
      }
      // The half-width of the X: with sz 3 it is 3, or 7 for a selected row. The minimum of 1
      // keeps a mark from vanishing when sz is 0.
      const int w = std::max(selected ? 2 * sz + 1 : sz, 1);
      const int px = f.px(x);
      const int py = f.py(y);
      painter.drawLine(px - w, py - w, px + w + 1, py + w + 1);
      painter.drawLine(px - w, py + w, px + w + 1, py - w - 1);
   }
   // The points leave their own colour and width in the painter; the trend line and the texts need
   // the axis pen back.
   painter.setPen(axisPen);

   if (m_showTrendLine) {
      if (const auto line = trendLineSegment(m_regression, f)) {
         painter.drawLine(*line);
      }
   }

   // The regression texts at the top right, when the line exists; 7
   // pixels a character, or more when the font is wider, so that the text
   // ends inside the window.
   const QFontMetrics metrics(painter.font());
   auto topRight = [&](int baseline, const QString& text) {
      // For 10 characters measuring 64 pixels this takes the larger of 70 and 66, so the text
      // starts 70 pixels from the right edge.
      const int width = std::max(7 * static_cast<int>(text.length()), metrics.horizontalAdvance(text) + 2);
      painter.drawText(W - width, baseline, text);
   };
   int textRow = 16;
   if (m_showRSquared) {
      if (const auto r2 = m_regression.rSquared()) {
         topRight(textRow, rSquaredText(*r2));
         // The equation moves to the second row when r² was really drawn; otherwise it takes the
         // first.
         textRow = 32;
      }
   }
   if (m_showEquation && m_regression.defined()) {
      topRight(textRow, equationText(m_regression));
   }

   // Axis titles: the x title under the axis, the y title reading upwards
   // beside it.
   const QString xTitle = tableText(columnName(*table, m_xColumn));
   const QString yTitle = tableText(columnName(*table, m_yColumn));
   // Centred by the estimate of 7 pixels a character: an axis from 100 to 500 with a 6 character
   // title starts at 100 + 200 - 21 = 279.
   painter.drawText(f.left + (f.right - f.left) / 2 - 7 * xTitle.length() / 2, f.textRow - 16, xTitle);
   painter.save();
   // The origin goes half the title's estimated length below the middle: 10 characters in a height
   // of 400 give 35 + 200 = 235. After the rotation x runs up the window and y to the right, so
   // the offsets in drawText shift the title up and to the right.
   painter.translate(7 * f.yLabelChars, 7 * yTitle.length() / 2 + H / 2);
   painter.rotate(270);
   painter.drawText(7 * f.yLabelChars / 2, f.top, yTitle);
   painter.restore();
   painter.setPen(axisPen);
}

std::vector<int> QPlotView::pickedKeys(const AttributeTable& table, const QRect& band) const
{
   if (!m_frame || m_indexedTable != &table || m_indexedRows != table.getRowCount()) {
      return {};
   }
   return rowsWithin(table, m_xIndex, m_yIndex, m_xColumn, m_yColumn,
                     bandRangeX(*m_frame, band.left(), band.right()),
                     bandRangeY(*m_frame, band.top(), band.bottom()));
}

void QPlotView::mousePressEvent(QMouseEvent* event)
{
   // Other buttons leave lastButton as it was. Move and release read this shared value instead of
   // the event's own button.
   if (event->button() == Qt::LeftButton) {
      lastButton = 1;
   }
   else if (event->button() == Qt::RightButton) {
      lastButton = 2;
   }
   m_pressPoint = event->pos();
   m_band = QRect();
   m_previousBand = QRect();
   m_bandActive = true;
   m_bandOnly = true;
   update();
}

void QPlotView::mouseMoveEvent(QMouseEvent* event)
{
   // A right drag draws no band; the position is kept whatever the button,
   // so that tool tips follow the mouse.
   if (lastButton != 2 && m_bandActive) {
      const QPoint p = event->pos();
      // QRect corners are inclusive, hence the -1: a drag from (40, 40) to (60, 50) spans 40 to 59
      // and 40 to 49, 20 by 10 pixels. If x or y has not changed, right or bottom falls below left
      // or top and the band is invalid, which release treats as a click.
      m_band = QRect(QPoint(std::min(p.x(), m_pressPoint.x()), std::min(p.y(), m_pressPoint.y())),
                     QPoint(std::max(p.x(), m_pressPoint.x()) - 1,
                            std::max(p.y(), m_pressPoint.y()) - 1));
      m_bandOnly = true;
      update();
   }
   lastMousePosition = event->pos();
}

void QPlotView::mouseReleaseEvent(QMouseEvent*)
{
   // Button and band are copied before the drag state is reset. The reset comes before the early
   // returns, so a drag ends even when there is no model to select in.
   const bool right = lastButton == 2;
   const QRect band = m_band;
   m_bandActive = false;
   m_band = QRect();
   m_previousBand = QRect();
   m_bandOnly = false;

   MetaGraph* model = plottableModel();
   if (!model) {
      update();
      return;
   }
   if (right) {
      model->clearSelection();
      m_document->requestViewRedraw(QGraphDoc::VIEW_ALL, QGraphDoc::REDRAW_GRAPH);
      return;
   }
   AttributeTable* table = model->getAttributeTable();
   if (!table) {
      update();
      return;
   }
   // A click without a drag draws no band: it picks around the press point.
   const QRect picked = band.isValid() ? band : QRect(m_pressPoint, m_pressPoint);
   const std::vector<int> keys = pickedKeys(*table, picked);
   replaceSelection(*model, keys);
   m_document->requestViewRedraw(QGraphDoc::VIEW_ALL, QGraphDoc::REDRAW_GRAPH);
   update();
}

void QPlotView::keyPressEvent(QKeyEvent* event)
{
   // Accepting the key stops Qt from passing it on to the parent widget.
   event->accept();
}

void QPlotView::focusInEvent(QFocusEvent* event)
{
   QWidget::focusInEvent(event);
   update();
}

bool QPlotView::eventFilter(QObject* watched, QEvent* event)
{
   if (watched == this && event->type() == QEvent::ToolTip) {
      MetaGraph* model = plottableModel();
      AttributeTable* table = model ? model->getAttributeTable() : nullptr;
      if (table) {
         const QPoint p = lastMousePosition;
         // A one pixel rectangle at the last mouse position, picked in the same way as a click.
         // When several rows match, the tip uses the first.
         const std::vector<int> keys = pickedKeys(*table, QRect(p, p));
         if (!keys.empty()) {
            const int column = model->getDisplayedAttribute();
            // Picking yields keys, while getValue needs a row position; the test for -1 below
            // covers a key without a row.
            const int row = table->getRowIndex(keys.front());
            if (column != -2 && column < table->getColumnCount() && row != -1) {
               const float value = table->getValue(row, column);
               if (value == -1.0f) {
                  setToolTip("No value");
               }
               else {
                  setToolTip(QString("%1").arg(static_cast<double>(value), 0, 'g', -1));
               }
            }
         }
      }
   }
   // The event is passed on, so that QWidget goes on to show the text just set.
   return QWidget::eventFilter(watched, event);
}

void QPlotView::resizeEvent(QResizeEvent* event)
{
   QWidget::resizeEvent(event);
   if (m_document) {
      // Qt also sends a resize event before a widget is first shown, so the window has its title
      // from the start, and each later resize takes up the document's current title.
      m_document->setView(QGraphDoc::VIEW_SCATTER, this);
      setWindowTitle(m_document->title() + ":Scatter Plot");
   }
}

void QPlotView::closeEvent(QCloseEvent* event)
{
   // The document decides whether the window may close, and a refusal keeps it open. Once the
   // document is gone nothing holds the window back.
   if (!m_document || m_document->closeView(QGraphDoc::VIEW_SCATTER, this)) {
      event->accept();
   }
   else {
      event->ignore();
   }
}
