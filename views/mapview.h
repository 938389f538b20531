#pragma once

#include <QCursor>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include "app/graphdoc.h"
#include "foundation/geometry.h"
#include "views/mapdrawing.h"
#include "views/maptransform.h"

// Gesture signals carry world points.
Q_DECLARE_METATYPE(Point2f)

class MainWindow;
class MetaGraph;
class PointMap;
class QPainter;
class ShapeMap;

// The 2-D map view of a document: draws the document at a chosen scale and
// position, a chunk at a time over paints 100 ms apart, keeps the picture in
// the widget between paints (opaque paint events) and draws rubber bands
// over it in XOR; the mouse modes select, navigate and edit.
class QQuelvaneView : public QWidget
{
   Q_OBJECT

public:
   // Mouse-mode words and the bits that gestures add to them.
   enum : int {
      MODE_SELECT = 0x10000,
      MODE_PAN = 0x101,
      MODE_ZOOM_IN = 0x202,
      MODE_ZOOM_OUT = 0x204,
      MODE_FILL = 0x2,
      MODE_PENCIL = 0x801,
      MODE_ERASER = 0x802,
      MODE_LINE = 0x8,
      MODE_POLYGON = 0x10,
      MODE_ISOVIST = 0x4001,
      MODE_HALF_ISOVIST = 0x4002,
      MODE_AXIAL_SEED = 0x4,
      MODE_JOIN = 0x20001,
      MODE_UNJOIN = 0x20002,
      BIT_BAND_LINE = 0x2000,
      BIT_OVER_HANDLE = 0x8000,
      BIT_LINK_TARGET = 0x400
   };

   explicit QQuelvaneView(QGraphDoc* document, QWidget* parent = nullptr);
   ~QQuelvaneView() override;

   QGraphDoc* document() const { return m_document; }

   // The view's part of File New and File Open: the document is made new,
   // or reads the file, and the window title follows its title.
   void newDocument();
   bool openDocumentFile(const QString& path);

   // Whether the view shows the links of its map (its join or unjoin
   // mode); the export of links follows it.
   bool showingLinks() const { return m_drawer.linkMode; }

   // The path exactly as the document was opened or saved.
   const QString& filePath() const { return m_filePath; }
   void setFilePath(const QString& path) { m_filePath = path; }

   QSize sizeHint() const override { return m_initialSize; }

   // Read by the main window's tool-bar update.
   int currentTool() const { return m_currentTool; }
   int mode() const { return m_mode; }
   bool linkMode() const { return m_drawer.linkMode; }

   // Navigation state.
   const MapTransform& transform() const { return m_transform; }
   bool isFitted() const { return m_transform.fitted; }
   void fitView(const QRect& screen);
   Rect2f getWorldRegion(const QRect& screen) { return m_transform.worldRegion(screen); }
   QPoint physicalPixel(const Point2f& p) const { return m_transform.toScreen(p); }
   Point2f logicalPoint(const QPoint& pixel) const { return m_transform.toWorld(pixel); }

   // Takes the document's pending redraw level at the start of a paint:
   // deferred while the document is busy, else turned into redraw requests.
   void checkPendingRedraw();
   bool fullRedrawRequested() const { return m_fullRedraw; }
   bool partialRedrawRequested() const { return m_partialRedraw; }
   bool redrawDeferred() const { return m_redrawDeferred; }
   bool drawingInProgress() const { return m_drawingInProgress; }
   // How many drawing steps the view's paints have run, for tests that
   // watch two views share a document.
   int drawStepsRun() const { return m_drawStepsRun; }
   // End points of the single selected line, found while drawing.
   const std::vector<Point2f>& lineEndHandles() const { return m_drawer.lineEndHandles; }

   // Draws what the view has still to draw at once, so that the picture is
   // complete before a job takes the model: while the job runs the view
   // shows that picture.
   void finishDrawing();

   int getFeatureSize();
   bool drawStep(QPainter& painter, bool incremental);

   // Picture output (views/mapview_output.cpp): the writers, each false,
   // writing nothing, when the view was never fitted.
   bool outputEPS(std::ostream& out);
   bool outputSVG(std::ostream& out);

public slots:
   int OnRedraw(int, int);
   void OnEditEraser();
   void OnEditFill();
   void OnEditSemiFill();
   void OnEditAugmentFill();
   void OnViewZoomIn();
   void OnViewZoomOut();
   void OnViewMove();
   void OnEditSelect();
   void OnEditPencil();
   void OnEditCopy();
   void OnEditSave();
   void OnModeJoin();
   void OnModeUnjoin();
   void OnToolsAxialMap();
   void OnModeIsovist();
   void OnModeHalfovist();
   void OnEditLineTool();
   void OnEditPolygon();
   void OnViewZoomsel();

signals:
   // Gestures that start a job of the document: a fill from a seed, an
   // isovist (angle in radians counter-clockwise from the x axis, -1 for a
   // whole one) and the all-line map from a seed. The main window starts
   // the job; it reports its own refusals.
   void fillPointsRequested(const Point2f& seed, int fillKind);
   void isovistRequested(const Point2f& origin, double angle);
   void allLineMapRequested(const Point2f& seed);

protected:
   bool eventFilter(QObject* watched, QEvent* event) override;
   void timerEvent(QTimerEvent* event) override;
   void mousePressEvent(QMouseEvent* event) override;
   void mouseReleaseEvent(QMouseEvent* event) override;
   void mouseDoubleClickEvent(QMouseEvent* event) override;
   void mouseMoveEvent(QMouseEvent* event) override;
   void wheelEvent(QWheelEvent* event) override;
   void keyPressEvent(QKeyEvent* event) override;
   void paintEvent(QPaintEvent* event) override;
   void resizeEvent(QResizeEvent* event) override;
   void closeEvent(QCloseEvent* event) override;
   // A redraw level is announced by a focus-in event; it schedules a paint.
   void focusInEvent(QFocusEvent* event) override;

private:
   // Pending marks drawn at the next paint.
   enum : int {
      MARK_PAN_BAND = 0x101,
      MARK_TARGET_BAND = 0x400,
      MARK_BAND = 0x10000,
      MARK_LINE_DRAW = 0x2001,
      MARK_LINE_MOVE = 0x2000,
      MARK_LINE_ERASE = 0x2002,
      MARK_CROSS_DRAW = 0x1001,
      MARK_CROSS_MOVE = 0x1000,
      MARK_CROSS_ERASE = 0x1002
   };
   // Bits of the marks on screen.
   enum : int { DRAWN_LINE = 0x2000, DRAWN_CROSS = 0x1000 };

   // The document may go before the widget does (it is deleted once its
   // last view has closed, the widget later): nothing runs without it.
   QPointer<QGraphDoc> m_document;
   QString m_filePath;
   QString m_settingsPath;
   int m_currentTool = -1;
   int m_pressMode = 0;
   int m_mode = MODE_SELECT;
   int m_timerId = 0;
   QSize m_initialSize{2000, 2000};
   QPoint m_lastPoint;
   Point2f m_pressWorld;
   int m_fillKind = 0;
   QRect m_band;
   QRect m_previousBand;
   bool m_inPaint = false;
   bool m_drawingInProgress = false;
   int m_pendingMark = 0;
   bool m_redrawDeferred = false;
   bool m_continuationPaint = false;
   bool m_clearBackground = false;
   bool m_restartDrawing = false;
   bool m_fullRedraw = false;
   bool m_partialRedraw = false;
   bool m_rightButtonPan = false;
   MapTransform m_transform;
   Point2f m_snapPoint;
   Point2f m_previousSnapPoint;
   bool m_snapValid = false;
   int m_drawnMarks = 0;
   Line m_bandLine;
   Line m_drawnBandLine;
   int m_hitHandle = -1;
   Point2f m_firstPolygonVertex;
   int m_polygonVertexCount = 0;
   // The map the polygon in progress was begun in: its class in front and
   // its index among the maps of that class.
   int m_polygonFront = 0;
   int64_t m_polygonMapIndex = -1;
   MapDrawer m_drawer{m_transform};
   // Every paint draws onto the canvas and then shows it: the picture, and
   // the marks drawn over it in XOR, stay whole between paints whatever the
   // window system does to the widget.
   QImage m_canvas;
   // The canvas as it stood when a drawing last ran to its end.
   QImage m_lastComplete;
   int m_drawStepsRun = 0;

   static MainWindow* findMainWindow();
   // The model while the document is idle, else null.
   MetaGraph* graph() const;
   PointMap* displayedPointMap() const;

   // One paint's drawing on the canvas while the model may be read; true
   // when it completed the picture.
   bool paintCanvas(MetaGraph& model);
   void ensureCanvas();
   void showPicture(QPainter& screen, const QImage& picture);
   void restartTimer();
   void stopTimer();
   void applyRedrawLevel(int level, MetaGraph& graph);
   void requestFullRedraw();
   void zoomTowards(double factor, const Point2f& centre);
   void zoomOutStep();
   QRect wholeView() const { return QRect(0, 0, width(), height()); }

   // Marks (XOR over the picture).
   void drawMark(QPainter& painter);
   void drawXorBand(QPainter& painter, const QRect& band);
   void drawXorLine(QPainter& painter, const Line& line);
   void drawXorCross(QPainter& painter, const Point2f& at);

   bool writePicture(std::ostream& out, bool svg);

   // Mouse modes (views/mapview_mouse.cpp).
   void setModeCursor();
   void leaveLinkMode();
   void abandonPolygonInProgress();
   // Both link modes take their tool whatever the document holds, but work
   // only over point maps or shape graphs: the model then, else null.
   MetaGraph* enterLinkTool(int tool);
   // Draws the links and merge lines that the link modes work on.
   void showLinks();
   void abandonPolygonOfAnotherMap();
   ShapeMap* polygonMap(MetaGraph& model) const;
   void rememberPolygonMap(MetaGraph& model);
   void beginLinkTarget();
   void pickLineEnd(const QPoint& pixel);
   void snapPointer(QPoint& pixel);
   void regionSelection();
   void editDone();
   void toggleCellAt(PointMap& map, const QPoint& pixel, bool add);
   void joinTarget(const QPoint& pixel);
   void unjoinTarget(const QPoint& pixel);
   void polygonClick(const Point2f& p, const QPoint& pixel);
   void halfIsovistDirection();
   void leftRelease(const QPoint& pixel, const Point2f& p);
   void otherRelease(const QPoint& pixel);
   int handleAt(const QPoint& pixel) const;
   void setTool(int tool, int mode, bool leavesLinkMode);
   void showToolTip(QEvent* event);
};
