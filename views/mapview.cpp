/*
 * Runs the map window: paint, timer, wheel, resize and redraw requests lead to drawing on an
 * off-screen canvas, which is then copied to the widget. Requests leave flags behind; paintCanvas
 * reads them, chooses between a mark, a fresh start and a further chunk, and has a timer ask for
 * the chunks that remain. The graph is null while the document is busy, and then the last complete
 * picture is shown. Painting the canvas needs the model's lock. Marks for bands, lines and crosses
 * are laid over the canvas in XOR mode and removed by drawing them again.
 */
#include "views/mapview.h"

#include <cmath>

#include <QApplication>
#include <QCloseEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QStandardPaths>
#include <QDir>
#include <QTimerEvent>
#include <QToolTip>
#include <QWheelEvent>

#include "app/graphdoc.h"
#include "app/mainwindow.h"
#include "document/metagraph.h"

namespace {

// The program's settings file, where the main window keeps its own keys.
QString programSettingsPath()
{
   const QStringList documents = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
   const QString folder = documents.isEmpty() ? QDir::homePath() : documents.front();
   return folder + "/Quelvanorsettings.ini";
}

} // namespace

// The document must not be null here, although later methods allow for a missing one. The settings
// path is kept so that the destructor writes to the same file without looking for the main window
// again.
QQuelvaneView::QQuelvaneView(QGraphDoc* document, QWidget* parent)
    : QWidget(parent), m_document(document)
{
   qRegisterMetaType<Point2f>("Point2f");
   MainWindow* main = document->mainWindow() != nullptr ? document->mainWindow() : findMainWindow();
   m_settingsPath = main != nullptr ? main->settingsFilePath() : programSettingsPath();
   QSettings settings(m_settingsPath, QSettings::IniFormat);
   m_initialSize = settings.value("initialSize", QSize(2000, 2000)).toSize();
   installEventFilter(this);
   // Qt does not erase the widget before an opaque paint, so paintEvent has to cover the whole
   // area itself.
   setAttribute(Qt::WA_OpaquePaintEvent);
   setAttribute(Qt::WA_MouseTracking);
   setMouseTracking(true);
   setMinimumSize(160, 120);
   setWindowIcon(QIcon(":/images/cur/icon-1-4.png"));
   m_document->setView(QGraphDoc::VIEW_MAP, this);
}

QQuelvaneView::~QQuelvaneView()
{
   QSettings settings(m_settingsPath, QSettings::IniFormat);
   settings.setValue("initialSize", QSize(width(), height()));
   settings.setValue("position", pos());
}

void QQuelvaneView::newDocument()
{
   m_filePath.clear();
   requestFullRedraw();
   m_document->newDocument();
   setWindowTitle(m_document->title() + ":Map View");
}

bool QQuelvaneView::openDocumentFile(const QString& path)
{
   m_filePath = path;
   requestFullRedraw();
   // The redraw flag is set before the document loads, so a paint caused by the loading already
   // starts afresh.
   if (!m_document->openDocument(path)) {
      return false;
   }
   setWindowTitle(m_document->title() + ":Map View");
   return true;
}

MainWindow* QQuelvaneView::findMainWindow()
{
   for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* main = qobject_cast<MainWindow*>(widget)) {
         return main;
      }
   }
   return nullptr;
}

MetaGraph* QQuelvaneView::graph() const
{
   return m_document != nullptr ? m_document->graph() : nullptr;
}

PointMap* QQuelvaneView::displayedPointMap() const
{
   MetaGraph* model = graph();
   return model != nullptr ? model->displayedPointMap() : nullptr;
}

// Navigation ---------------------------------------------------------------

void QQuelvaneView::fitView(const QRect& screen)
{
   if (MetaGraph* model = graph()) {
      m_transform.fit(model->getBoundingBox(), screen);
   }
}

void QQuelvaneView::requestFullRedraw()
{
   // This sets the flag only; an update() or repaint() has to follow for the redraw to be seen.
   m_fullRedraw = true;
}

void QQuelvaneView::zoomTowards(double factor, const Point2f& centre)
{
   m_transform.zoomTowards(factor, centre);
   // paintCanvas serves a pending mark before a redraw, so a mark left over here would put the
   // zoomed picture off by one paint.
   m_pendingMark = 0;
   requestFullRedraw();
   update();
}

void QQuelvaneView::zoomOutStep()
{
   m_transform.zoomOutStep();
   m_pendingMark = 0;
   requestFullRedraw();
   update();
}

void QQuelvaneView::wheelEvent(QWheelEvent* event)
{
   m_transform.wheel(event->angleDelta().y(), rect());
   m_pendingMark = 0;
   requestFullRedraw();
   update();
}

void QQuelvaneView::OnViewZoomsel()
{
   MetaGraph* model = graph();
   if (model == nullptr || !model->hasSelection()) {
      return;
   }
   m_transform.zoomToSelection(model->getSelectionBounds(), model->getBoundingBox(), width(),
                               height());
   requestFullRedraw();
   update();
}

void QQuelvaneView::resizeEvent(QResizeEvent* event)
{
   QWidget::resizeEvent(event);
   requestFullRedraw();
   // The fitted flag stays as it is, so a resize keeps the scale and the world centre instead of
   // fitting the document again.
   m_transform.recentre = true;
   if (m_document != nullptr) {
      m_document->setView(QGraphDoc::VIEW_MAP, this);
   }
}

void QQuelvaneView::closeEvent(QCloseEvent* event)
{
   // The document may refuse to close the view. The timer and the drawing flags are dropped only
   // when it agrees, since a view that stays open still needs them.
   if (m_document == nullptr || m_document->closeView(QGraphDoc::VIEW_MAP, this)) {
      stopTimer();
      m_drawingInProgress = false;
      m_redrawDeferred = false;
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

// Key events arrive accepted, so this empty handler keeps them from going on to the parent widget,
// as QWidget's own handler would let them.
void QQuelvaneView::keyPressEvent(QKeyEvent*) {}

// Redraw levels and the timer ----------------------------------------------

void QQuelvaneView::restartTimer()
{
   // The timer repeats until it is killed, so the old one goes first and at most one is running.
   stopTimer();
   m_timerId = startTimer(100, Qt::CoarseTimer);
}

void QQuelvaneView::stopTimer()
{
   if (m_timerId != 0) {
      killTimer(m_timerId);
      m_timerId = 0;
   }
}

void QQuelvaneView::applyRedrawLevel(int level, MetaGraph& model)
{
   switch (level) {
   case QGraphDoc::REDRAW_GRAPH:
      // With the shape graph in front the canvas is cleared before drawing; otherwise the maps are
      // drawn again over what is there.
      if ((model.getViewClass() & MetaGraph::VIEWAXIAL) != 0) {
         m_fullRedraw = true;
      } else {
         m_partialRedraw = true;
      }
      break;
   case QGraphDoc::REDRAW_TOTAL:
      m_fullRedraw = true;
      break;
   case QGraphDoc::REDRAW_RECENTRE:
      // Clearing the flag makes the next fresh start fit the document's bounding box again.
      m_transform.fitted = false;
      m_fullRedraw = true;
      break;
   default:
      break;
   }
}

void QQuelvaneView::checkPendingRedraw()
{
   if (m_document->viewChanged(QGraphDoc::VIEW_MAP)) {
      m_document->setViewChanged(QGraphDoc::VIEW_MAP, false);
   }
   const int level = m_document->pendingRedrawLevel(QGraphDoc::VIEW_MAP);
   if (level == 0) {
      return;
   }
   MetaGraph* model = graph();
   // While the graph is unavailable the level stays with the document and the timer tries again.
   // It is set to 0 only after it has been turned into redraw flags, so no request is lost.
   if (model == nullptr) {
      restartTimer();
      m_redrawDeferred = true;
      return;
   }
   m_redrawDeferred = false;
   applyRedrawLevel(level, *model);
   m_document->requestViewRedraw(QGraphDoc::VIEW_MAP, 0);
}

int QQuelvaneView::OnRedraw(int, int)
{
   if (m_document == nullptr) {
      return 0;
   }
   // The level is read before checkPendingRedraw, which sets it to 0 when it takes the request.
   const int level = m_document->pendingRedrawLevel(QGraphDoc::VIEW_MAP);
   checkPendingRedraw();
   if (level != 0 && !m_redrawDeferred) {
      repaint();
   }
   return 0;
}

void QQuelvaneView::timerEvent(QTimerEvent* event)
{
   if (event->timerId() != m_timerId) {
      return;
   }
   if (m_document == nullptr) {
      stopTimer();
      return;
   }
   // A deferred request goes before unfinished drawing, which a redraw would start afresh anyway.
   if (m_redrawDeferred) {
      OnRedraw(0, 0);
   } else if (m_drawingInProgress && !m_inPaint) {
      // Without this flag paintCanvas would take the paint for a plain one, clear the canvas and
      // begin again at the first shape.
      m_continuationPaint = true;
      repaint();
   }
}

// Painting -------------------------------------------------------------------

int QQuelvaneView::getFeatureSize()
{
   MetaGraph* model = graph();
   return model != nullptr ? m_drawer.featureSize(*model) : 1;
}

bool QQuelvaneView::drawStep(QPainter& painter, bool incremental)
{
   m_drawStepsRun++;
   return m_drawer.drawStep(painter, graph(), incremental);
}

void QQuelvaneView::paintEvent(QPaintEvent*)
{
   QPainter screen(this);
   if (m_document == nullptr) {
      screen.fillRect(rect(), QColor::fromRgba(m_drawer.background));
      return;
   }
   checkPendingRedraw();

   if (MainWindow* main = findMainWindow()) {
      m_drawer.foreground = main->foregroundColour;
      m_drawer.background = main->backgroundColour;
      main->updateToolbar();
   }

   // A polygon begun in a map that is no longer in front is dropped.
   abandonPolygonOfAnotherMap();

   // While a job runs the model is not read at all: the view shows the last
   // picture it completed, whole, and whatever was asked of it waits for the
   // redraw at the job's end.
   MetaGraph* model = graph();
   if (model == nullptr) {
      showPicture(screen, m_lastComplete);
      return;
   }
   // When the lock is not to be had, the canvas is shown as it stands and the redraw flags stay
   // set for a later paint.
   if (model->tryLock(this)) {
      paintCanvas(*model);
      model->unlock(this);
   }
   showPicture(screen, m_canvas);
}

void QQuelvaneView::showPicture(QPainter& screen, const QImage& picture)
{
   // The size is compared in logical units: 800 by 600 pixels at a ratio of 2 cover 400 by 300. A
   // picture made before the window grew leaves a strip uncovered, which the fill takes care of.
   const QSize shown = picture.isNull() ? QSize() : picture.size() / picture.devicePixelRatio();
   if (shown.width() < width() || shown.height() < height()) {
      screen.fillRect(rect(), QColor::fromRgba(m_drawer.background));
   }
   if (!picture.isNull()) {
      screen.drawImage(QPoint(0, 0), picture);
   }
}

void QQuelvaneView::ensureCanvas()
{
   const qreal ratio = devicePixelRatioF();
   const QSize pixels = size() * ratio;
   // A new canvas holds nothing but background, so a change of size has to be followed by a fresh
   // start; resizeEvent asks for one.
   if (m_canvas.size() != pixels) {
      m_canvas = QImage(pixels, QImage::Format_RGB32);
      m_canvas.setDevicePixelRatio(ratio);
      m_canvas.fill(QColor::fromRgba(m_drawer.background));
   }
}

// Makes one pass over the canvas while the caller holds the model's lock. Returns true when the
// pass completed the picture, which is then also kept as m_lastComplete.
bool QQuelvaneView::paintCanvas(MetaGraph& model)
{
   ensureCanvas();
   QPainter painter(&m_canvas);
   m_inPaint = true;

   QRect region;
   const int state = model.getState();
   // POINTMAPS is not in this mask, so a point map is drawn only when one of these three is
   // present too.
   constexpr int drawable = MetaGraph::LINEDATA | MetaGraph::DATAMAPS | MetaGraph::SHAPEGRAPHS;
   bool cleared = false;
   bool finished = false;

   if (m_pendingMark != 0) {
      drawMark(painter);
      m_pendingMark = 0;
      // A redraw asked for with the mark (a selection band's release, zoom
      // to selection) waits for the next paint; Qt folds the document's
      // repaint into this one, so the next paint is asked for here.
      if (m_fullRedraw || m_partialRedraw) {
         QMetaObject::invokeMethod(this, "update", Qt::QueuedConnection);
      }
   } else if (m_fullRedraw || m_partialRedraw) {
      // A cleared canvas no longer shows the line or the cross. Forgetting them keeps a later
      // erase from drawing them anew.
      m_drawnMarks = 0;
      region = wholeView();
      m_restartDrawing = true;
      if (!m_transform.fitted && (state & drawable) != 0) {
         fitView(region);
      }
      if (m_fullRedraw) {
         m_clearBackground = true;
      }
      m_fullRedraw = false;
      m_partialRedraw = false;
   } else if (!m_continuationPaint) {
      // A paint that nothing here asked for, such as the one after the window gains focus, clears
      // the canvas and draws everything again.
      region = wholeView();
      m_clearBackground = true;
      m_restartDrawing = true;
   }
   m_continuationPaint = false;

   // Until there is something to draw and the view has been fitted, m_restartDrawing stays set for
   // a later paint.
   if (m_restartDrawing && (state & drawable) != 0 && m_transform.fitted) {
      const QRect whole = region.isNull() ? wholeView() : region;
      m_drawer.restartIteration(model, getWorldRegion(whole));
      m_drawingInProgress = true;
      m_restartDrawing = false;
   }

   // The clearing has to come before the chunk below, which would otherwise be wiped out.
   if (m_clearBackground) {
      const QRect clearedRegion = region.isNull() ? wholeView() : region;
      painter.fillRect(clearedRegion, QColor::fromRgba(m_drawer.background));
      m_clearBackground = false;
      cleared = true;
   }

   // One chunk is drawn per pass. A pass that began with a mark also goes on with drawing still in
   // progress.
   if (m_drawingInProgress && (state & drawable) != 0 && m_transform.fitted) {
      if (drawStep(painter, true)) {
         restartTimer();
      } else {
         m_drawingInProgress = false;
         finished = true;
         // The same timer retries a deferred redraw, so it keeps running while one is waiting.
         if (!m_redrawDeferred) {
            stopTimer();
         }
      }
   } else {
      m_drawingInProgress = false;
      // With nothing to draw, a cleared canvas is already complete. A pass that only placed a mark
      // is not, so the mark does not get into the kept picture.
      finished = cleared;
   }

   m_inPaint = false;
   // The painter ends before the copy, so that both images can share their pixels until the canvas
   // is next painted on.
   painter.end();
   if (finished) {
      m_lastComplete = m_canvas;
   }
   return finished;
}

// Draws at once what the timer would spread over several paints. It does nothing for a hidden
// view, a busy document, a model whose lock is taken or a picture with nothing outstanding.
void QQuelvaneView::finishDrawing()
{
   MetaGraph* model = graph();
   if (model == nullptr || !isVisible()) {
      return;
   }
   checkPendingRedraw();
   const bool asked = m_fullRedraw || m_partialRedraw || m_pendingMark != 0;
   if (!asked && !m_drawingInProgress) {
      return;
   }
   if (!model->tryLock(this)) {
      return;
   }
   if (asked) {
      paintCanvas(*model);
   }
   while (m_drawingInProgress) {
      // The flag is set in each round because paintCanvas resets it.
      m_continuationPaint = true;
      paintCanvas(*model);
   }
   model->unlock(this);
   update();
}

// Marks ----------------------------------------------------------------------

void QQuelvaneView::drawXorBand(QPainter& painter, const QRect& band)
{
   // XOR with the same colour a second time gives back the old pixels, so one function both draws
   // and removes the band. The normal mode is restored for whatever is painted next.
   painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
   painter.setPen(QPen(QBrush(QColor::fromRgba(MapDrawer::selectionColour)), 1.0, Qt::DotLine,
                       Qt::RoundCap, Qt::BevelJoin));
   painter.setBrush(Qt::NoBrush);
   painter.drawRect(band);
   painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Works out the pixels itself, one for each step along the longer axis, so that drawing the same
// line again under the same transform hits the same pixels and removes it. From (10, 10) to (14,
// 12) dx is 5 and dy is 3; the y offsets for i = 0 to 4 are 0, 0, 1, 1 and 2, which ends on the
// second point.
void QQuelvaneView::drawXorLine(QPainter& painter, const Line& line)
{
   const QPoint a = m_transform.toScreen(line.leftEnd());
   const QPoint b = m_transform.toScreen(line.rightEnd());
   const int dx = b.x() - a.x() + 1;
   const int dy = b.y() - a.y() + 1;
   QPolygon pixels;
   if (std::abs(dx) > std::abs(dy)) {
      const int step = dx > 0 ? 1 : -1;
      for (int k = 0; k < std::abs(dx); k++) {
         const int i = k * step;
         pixels.append(QPoint(a.x() + i, a.y() + static_cast<int>(std::trunc(
                                                     static_cast<float>(dy) / static_cast<float>(dx) *
                                                     static_cast<float>(i)))));
      }
   } else if (dy != 0) {
      const int step = dy > 0 ? 1 : -1;
      for (int k = 0; k < std::abs(dy); k++) {
         const int i = k * step;
         pixels.append(QPoint(a.x() + static_cast<int>(std::trunc(static_cast<float>(dx) /
                                                                   static_cast<float>(dy) *
                                                                   static_cast<float>(i))),
                              a.y() + i));
      }
   }
   painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
   painter.setPen(QPen(QColor::fromRgba(m_drawer.foreground), 0));
   painter.drawPoints(pixels);
   painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void QQuelvaneView::drawXorCross(QPainter& painter, const Point2f& at)
{
   const QPoint c = m_transform.toScreen(at);
   QPolygon pixels;
   for (int i = -4; i <= 4; i++) {
      pixels.append(QPoint(c.x() + i, c.y()));
      // The centre is added once only, as a second XOR point there would cancel the first.
      if (i != 0) {
         pixels.append(QPoint(c.x(), c.y() + i));
      }
   }
   painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
   painter.setPen(QPen(QColor::fromRgba(m_drawer.foreground), 0));
   painter.drawPoints(pixels);
   painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void QQuelvaneView::drawMark(QPainter& painter)
{
   switch (m_pendingMark) {
   case MARK_PAN_BAND:
   case MARK_TARGET_BAND:
   case MARK_BAND:
      // The old band is drawn again to remove it. An invalid new band therefore leaves nothing on
      // the canvas.
      if (m_previousBand.isValid()) {
         drawXorBand(painter, m_previousBand);
      }
      if (m_band.isValid()) {
         drawXorBand(painter, m_band);
      }
      m_previousBand = m_band;
      break;
   case MARK_LINE_DRAW:
   case MARK_LINE_MOVE:
   case MARK_LINE_ERASE:
      // Draw only adds the line, move removes the old one first and erase only removes. The bit in
      // m_drawnMarks tells whether there is a line to remove; without it an erase would paint one.
      if (m_pendingMark != MARK_LINE_DRAW && (m_drawnMarks & DRAWN_LINE) != 0) {
         drawXorLine(painter, m_drawnBandLine);
         m_drawnMarks &= ~DRAWN_LINE;
      }
      if (m_pendingMark != MARK_LINE_ERASE) {
         drawXorLine(painter, m_bandLine);
         m_drawnBandLine = m_bandLine;
         m_drawnMarks |= DRAWN_LINE;
      }
      break;
   case MARK_CROSS_DRAW:
   case MARK_CROSS_MOVE:
   case MARK_CROSS_ERASE:
      if (m_pendingMark != MARK_CROSS_DRAW && (m_drawnMarks & DRAWN_CROSS) != 0) {
         drawXorCross(painter, m_previousSnapPoint);
         m_drawnMarks &= ~DRAWN_CROSS;
      }
      // The position just drawn is stored, because the snap point may have moved by the time the
      // cross has to be removed.
      if (m_pendingMark != MARK_CROSS_ERASE) {
         drawXorCross(painter, m_snapPoint);
         m_previousSnapPoint = m_snapPoint;
         m_drawnMarks |= DRAWN_CROSS;
      }
      break;
   default:
      break;
   }
}

// Tool tips and the shared modifier flags -----------------------------------

void QQuelvaneView::showToolTip(QEvent* event)
{
   MetaGraph* model = graph();
   if (model == nullptr) {
      return;
   }
   const int front = model->getViewClass();
   const bool shapesInFront = (front & (MetaGraph::VIEWAXIAL | MetaGraph::VIEWDATA)) != 0;
   // With more than one item selected the tip describes the selection as a whole, wherever the
   // pointer is; otherwise it gives the value at the pointer.
   if ((shapesInFront || model->isDisplayedPointMapProcessed()) && model->getSelectionCount() > 1) {
      const float average = model->getSelectionAverage();
      // -1 and -2 are exact as floats, so comparing for equality works. The first gives a text of
      // its own, the second an empty tip.
      if (average == -1.0f) {
         setToolTip("Null selection");
      } else if (average == -2.0f) {
         setToolTip(QString());
      } else {
         setToolTip(QString("Selection\nAverage: %1\nCount: %2")
                        .arg(static_cast<double>(average))
                        .arg(model->getSelectionCount()));
      }
   } else if (model->isDisplayedMapProcessed()) {
      // The cast requires the event to be a QHelpEvent, which is what Qt sends for
      // QEvent::ToolTip.
      auto* help = static_cast<QHelpEvent*>(event);
      const float value = static_cast<float>(model->getLocationValue(logicalPoint(help->pos())));
      if (value == -1.0f) {
         setToolTip("No value");
      } else if (value == -2.0f) {
         setToolTip(QString());
      } else {
         setToolTip(QString("%1").arg(static_cast<double>(value)));
      }
   }
}
