// The mouse modes of the 2-D map view: the slots that choose them, their
// cursors, and what a press, a move and a release do in each. The view only
// gathers the gesture; the edits are the document's.

#include "views/mapview.h"

#include <cmath>

#include <QMouseEvent>
#include <QPixmap>

#include "app/graphdoc.h"
#include "document/metagraph.h"

namespace {

// Shared by every map view of the process: bit 1 left button, 2 right
// button, 4 Shift, 8 Ctrl; and where the pointer last moved.
int mouseFlags = 0;
QPoint lastMousePosition;

constexpr int LEFT_BUTTON = 1;
constexpr int RIGHT_BUTTON = 2;
constexpr int SHIFT_HELD = 4;
constexpr int CTRL_HELD = 8;

// The hot spot is the middle of the image. An image that fails to load gives the fallback shape,
// so a missing resource still leaves a usable cursor.
QCursor imageCursor(const char* path, Qt::CursorShape fallback)
{
   const QPixmap image(path);
   if (image.isNull()) {
      return QCursor(fallback);
   }
   return QCursor(image, image.width() / 2, image.height() / 2);
}

} // namespace

// Brings the Shift and Ctrl bits of mouseFlags up to date from a mouse event and leaves the button
// bits alone. A press handler overwrites the whole word, so it is the filtering of a later move or
// release that puts the keys back; regionSelection and snapPointer read them from there.
bool QQuelvaneView::eventFilter(QObject* watched, QEvent* event)
{
   switch (event->type()) {
   case QEvent::MouseButtonPress:
   case QEvent::MouseButtonRelease:
   case QEvent::MouseButtonDblClick:
   case QEvent::MouseMove: {
      const Qt::KeyboardModifiers modifiers = static_cast<QMouseEvent*>(event)->modifiers();
      // Both bits go first, so a key let go since the last mouse event does not linger.
      mouseFlags &= ~(SHIFT_HELD | CTRL_HELD);
      if (modifiers & Qt::ShiftModifier) {
         mouseFlags |= SHIFT_HELD;
      }
      if (modifiers & Qt::ControlModifier) {
         mouseFlags |= CTRL_HELD;
      }
      break;
   }
   case QEvent::ToolTip:
      if (watched == this) {
         showToolTip(event);
      }
      break;
   default:
      break;
   }
   return QWidget::eventFilter(watched, event);
}

// Modes ----------------------------------------------------------------------

void QQuelvaneView::setModeCursor()
{
   // Rows are matched on the whole mode word, added bits included: MODE_SELECT with
   // BIT_OVER_HANDLE is a row of its own. A new mode, or a new combination of bits, needs its own
   // row or it falls through to the arrow.
   struct ModeCursor
   {
      int mode;
      const char* image; // null for Qt's own shape
      Qt::CursorShape shape;
   };
   static const ModeCursor cursors[] = {
       {MODE_SELECT, nullptr, Qt::ArrowCursor},
       {MODE_SELECT | BIT_OVER_HANDLE, ":/images/cur/cur00005.png", Qt::SizeAllCursor},
       {MODE_SELECT | BIT_BAND_LINE, nullptr, Qt::CrossCursor},
       {MODE_LINE, nullptr, Qt::CrossCursor},
       {MODE_POLYGON, nullptr, Qt::CrossCursor},
       {MODE_LINE | BIT_BAND_LINE, nullptr, Qt::CrossCursor},
       {MODE_POLYGON | BIT_BAND_LINE, nullptr, Qt::CrossCursor},
       {MODE_PAN, nullptr, Qt::OpenHandCursor},
       {MODE_ZOOM_IN, ":/images/cur/cur00008.png", Qt::CrossCursor},
       {MODE_ZOOM_OUT, ":/images/cur/cur00009.png", Qt::CrossCursor},
       {MODE_FILL, ":/images/cur/cur00001.png", Qt::PointingHandCursor},
       {MODE_PENCIL, ":/images/cur/cur00002.png", Qt::CrossCursor},
       {MODE_ERASER, ":/images/cur/cur00006.png", Qt::CrossCursor},
       {MODE_AXIAL_SEED, ":/images/cur/cur00003.png", Qt::CrossCursor},
       {MODE_ISOVIST, ":/images/cur/cur00003.png", Qt::CrossCursor},
       {MODE_HALF_ISOVIST, ":/images/cur/cur00003.png", Qt::CrossCursor},
       {MODE_JOIN, nullptr, Qt::PointingHandCursor},
       {MODE_UNJOIN, nullptr, Qt::PointingHandCursor},
       {MODE_JOIN | BIT_LINK_TARGET, ":/images/cur/cur00004.png", Qt::PointingHandCursor},
       {MODE_UNJOIN | BIT_LINK_TARGET, ":/images/cur/cur00007.png", Qt::PointingHandCursor},
   };
   for (const ModeCursor& c : cursors) {
      if (c.mode == m_mode) {
         setCursor(c.image != nullptr ? imageCursor(c.image, c.shape) : QCursor(c.shape));
         return;
      }
   }
   setCursor(Qt::ArrowCursor);
}

void QQuelvaneView::leaveLinkMode()
{
   if (m_document == nullptr) {
      return;
   }
   // The redraw is asked for only when links were on screen, so changing between tools that don't
   // show them costs nothing.
   if (m_drawer.linkMode) {
      m_drawer.linkMode = false;
      m_document->requestViewRedraw(QGraphDoc::VIEW_MAP, QGraphDoc::REDRAW_GRAPH);
   }
}

// The map a polygon in progress was begun in, while it still exists.
ShapeMap* QQuelvaneView::polygonMap(MetaGraph& model) const
{
   // The index is checked against the maps as they are now. Both the -1 stored for a front class
   // without shape maps and an index past the end give null.
   if (m_polygonFront == MetaGraph::VIEWAXIAL) {
      ShapeGraphs& maps = model.getShapeGraphs();
      return m_polygonMapIndex >= 0 && static_cast<size_t>(m_polygonMapIndex) < maps.size()
                 ? &maps.at(static_cast<size_t>(m_polygonMapIndex))
                 : nullptr;
   }
   if (m_polygonFront == MetaGraph::VIEWDATA) {
      ShapeMaps<ShapeMap>& maps = model.getDataMaps();
      return m_polygonMapIndex >= 0 && static_cast<size_t>(m_polygonMapIndex) < maps.size()
                 ? &maps.at(static_cast<size_t>(m_polygonMapIndex))
                 : nullptr;
   }
   return nullptr;
}

void QQuelvaneView::rememberPolygonMap(MetaGraph& model)
{
   // A class and an index are kept instead of a pointer, since the list of maps can change between
   // two clicks; polygonMap looks the map up again at each use.
   m_polygonFront = model.getFrontClass();
   m_polygonMapIndex = m_polygonFront == MetaGraph::VIEWAXIAL  ? model.getShapeGraphs().getDisplayedMapIndex()
                       : m_polygonFront == MetaGraph::VIEWDATA ? model.getDataMaps().getDisplayedMapIndex()
                                                               : -1;
}

// A polygon half drawn belongs to the map and the tool it was begun with:
// a change of tool, or of the map in front, drops it from that map, as a
// right click would.
void QQuelvaneView::abandonPolygonInProgress()
{
   // The count stays 0 after the first click, which only anchors the band line. The model holds
   // part of a polygon from the second click on, so before that there is nothing to take back
   // here.
   if (m_polygonVertexCount == 0) {
      return;
   }
   MetaGraph* model = graph();
   if (model == nullptr) {
      // the map is the worker's until its job ends
      return;
   }
   m_polygonVertexCount = 0;
   if (ShapeMap* map = polygonMap(*model)) {
      map->abandonPolygon();
   }
   // a click being made on the polygon goes with it
   if (m_pressMode == (MODE_POLYGON | BIT_BAND_LINE)) {
      m_pressMode = 0;
   }
   // The tool stays the polygon tool and only the gesture ends: 0x2010 becomes 0x10, so the next
   // click anchors a new polygon.
   m_mode &= ~BIT_BAND_LINE;
   // The erase mark is set only if a line is on screen, because marks are drawn in XOR over the
   // picture.
   if ((m_drawnMarks & DRAWN_LINE) != 0) {
      m_pendingMark = MARK_LINE_ERASE;
      update();
   }
   m_document->requestViewRedraw(QGraphDoc::VIEW_ALL, QGraphDoc::REDRAW_TOTAL);
}

void QQuelvaneView::abandonPolygonOfAnotherMap()
{
   // Run at the start of each release, before the click is acted on. If the map in front has
   // changed, abandonPolygonInProgress also zeroes the press mode of a polygon click, so
   // leftRelease does not add that click to the wrong map.
   MetaGraph* model = graph();
   if (m_polygonVertexCount == 0 || model == nullptr) {
      return;
   }
   const int front = model->getFrontClass();
   const int64_t shown = front == MetaGraph::VIEWAXIAL  ? model->getShapeGraphs().getDisplayedMapIndex()
                         : front == MetaGraph::VIEWDATA ? model->getDataMaps().getDisplayedMapIndex()
                                                        : -1;
   if (front != m_polygonFront || shown != m_polygonMapIndex) {
      abandonPolygonInProgress();
   }
}

void QQuelvaneView::setTool(int tool, int mode, bool leavesLinkMode)
{
   // This has to come before the new mode is stored, as it takes the band bit off the old mode
   // word. The cursor comes last because it is chosen from m_mode.
   abandonPolygonInProgress();
   // A negative number changes the mode but keeps the tool last reported to the tool bar; the
   // eraser uses this.
   if (tool >= 0) {
      m_currentTool = tool;
   }
   m_mode = mode;
   if (leavesLinkMode) {
      leaveLinkMode();
   }
   setModeCursor();
}

// The last argument says whether the links disappear. Selecting, drawing lines or polygons,
// isovists and the axial seed turn them off; moving, zooming, pencil and eraser leave them shown.
void QQuelvaneView::OnEditSelect() { setTool(0, MODE_SELECT, true); }
void QQuelvaneView::OnViewMove() { setTool(1, MODE_PAN, false); }
void QQuelvaneView::OnViewZoomIn() { setTool(2, MODE_ZOOM_IN, false); }
void QQuelvaneView::OnViewZoomOut() { setTool(3, MODE_ZOOM_OUT, false); }
void QQuelvaneView::OnEditPencil() { setTool(9, MODE_PENCIL, false); }
void QQuelvaneView::OnEditLineTool() { setTool(10, MODE_LINE, true); }
void QQuelvaneView::OnEditPolygon() { setTool(11, MODE_POLYGON, true); }
void QQuelvaneView::OnModeIsovist() { setTool(12, MODE_ISOVIST, true); }
void QQuelvaneView::OnModeHalfovist() { setTool(13, MODE_HALF_ISOVIST, true); }
void QQuelvaneView::OnToolsAxialMap() { setTool(14, MODE_AXIAL_SEED, true); }
void QQuelvaneView::OnEditEraser() { setTool(-1, MODE_ERASER, false); }

// The three fill slots share MODE_FILL and differ in m_fillKind, which leftRelease hands on with
// the seed in fillPointsRequested.
void QQuelvaneView::OnEditFill()
{
   setTool(7, MODE_FILL, false);
   m_fillKind = 0;
}

void QQuelvaneView::OnEditSemiFill()
{
   setTool(8, MODE_FILL, false);
   m_fillKind = 1;
}

void QQuelvaneView::OnEditAugmentFill()
{
   setTool(18, MODE_FILL, false);
   m_fillKind = 2;
}

MetaGraph* QQuelvaneView::enterLinkTool(int tool)
{
   abandonPolygonInProgress();
   m_currentTool = tool;
   MetaGraph* model = graph();
   // On null the two callers return before touching m_mode, so the mouse goes on working in the
   // mode it had.
   if (model == nullptr || (model->getState() & (MetaGraph::POINTMAPS | MetaGraph::SHAPEGRAPHS)) == 0) {
      return nullptr;
   }
   return model;
}

void QQuelvaneView::showLinks()
{
   m_drawer.linkMode = true;
   m_document->requestViewRedraw(QGraphDoc::VIEW_MAP, QGraphDoc::REDRAW_GRAPH);
}

void QQuelvaneView::OnModeJoin()
{
   MetaGraph* model = enterLinkTool(16);
   if (model == nullptr) {
      return;
   }
   m_mode = MODE_JOIN;
   // Joining takes two steps: select what to join, then click the target. A selection made
   // beforehand counts as the first step, so the mode starts at the second.
   if (model->hasSelection()) {
      beginLinkTarget();
   } else {
      setModeCursor();
   }
   showLinks();
}

void QQuelvaneView::OnModeUnjoin()
{
   MetaGraph* model = enterLinkTool(17);
   if (model == nullptr) {
      return;
   }
   m_mode = MODE_UNJOIN;
   // There are three ways to start. With nothing selected the user selects first. On a processed
   // point map selecting is itself the unjoin (see the end of leftRelease), so an old selection is
   // cleared and not acted on. Otherwise the selection stands and the next click picks the target.
   if (!model->hasSelection()) {
      setModeCursor();
   } else if (model->isDisplayedPointMapProcessed()) {
      model->clearSelection();
      setModeCursor();
   } else {
      m_mode = MODE_UNJOIN | BIT_LINK_TARGET;
      setModeCursor();
   }
   showLinks();
}

void QQuelvaneView::beginLinkTarget()
{
   MetaGraph* model = graph();
   // The band stays empty unless several cells of a processed point map are selected; then only
   // the cursor shows that a target is wanted.
   m_band = QRect();
   if (model != nullptr && model->getSelectionCount() > 1 && model->isDisplayedPointMapProcessed()) {
      PointMap* map = model->displayedPointMap();
      // Half a cell in pixels, rounded up, unit being world units per pixel. With spacing 1 and
      // unit 0.0625 a cell is 16 pixels wide, and 5 / 0.625 gives g = 8 and t = 4.
      const int g = static_cast<int>(std::ceil(5.0 * map->getSpacing() / (10.0 * m_transform.unit)));
      const int t = g / 2;
      const Rect2f bounds = model->getSelectionBounds();
      const int w = static_cast<int>(m_transform.pixels(bounds.width()));
      const int h = static_cast<int>(m_transform.pixels(bounds.height()));
      const QPoint middle((rect().left() + rect().right()) / 2, (rect().top() + rect().bottom()) / 2);
      m_band = QRect(QPoint(-w - t - 1, -h - t - 1), QPoint(-w - 2, -h - 2)).translated(middle);
      // mouseMoveEvent shifts the band by the distance from m_lastPoint. Starting both at the
      // middle of the view makes the first move carry the band to the pointer, and it keeps its
      // offset from there.
      m_lastPoint = middle;
   }
   m_mode |= BIT_LINK_TARGET;
   m_previousBand = QRect();
   setModeCursor();
}

// Handles and snapping -------------------------------------------------------

int QQuelvaneView::handleAt(const QPoint& pixel) const
{
   const auto& handles = m_drawer.lineEndHandles;
   for (size_t i = 0; i < handles.size(); i++) {
      const QPoint h = m_transform.toScreen(handles[i]);
      // A handle is hit within 6 pixels on each axis: for one at (100, 50) the pixel (106, 44)
      // hits and (107, 50) misses. Where handles overlap, the first in the list wins.
      if (std::abs(h.x() - pixel.x()) < 7 && std::abs(h.y() - pixel.y()) < 7) {
         return static_cast<int>(i);
      }
   }
   return -1;
}

void QQuelvaneView::pickLineEnd(const QPoint& pixel)
{
   // Zero makes the release that ends this click do nothing more, and the next press copies m_mode
   // afresh. When a drag calls this, mouseMoveEvent sets the press mode again afterwards so that
   // its release moves the line.
   m_pressMode = 0;
   const int hit = handleAt(pixel);
   m_hitHandle = hit;
   if (hit == -1) {
      return;
   }
   m_mode |= BIT_OVER_HANDLE;
   setModeCursor();
   const auto& handles = m_drawer.lineEndHandles;
   // With a single handle there is no fixed end to draw from, so the mode stays at hovering over
   // the handle.
   if (handles.size() < 2) {
      return;
   }
   // from the fixed end to the picked one
   m_bandLine = hit == 0 ? Line(handles[1], handles[0]) : Line(handles[0], handles[1]);
   m_mode = (m_mode & ~(BIT_OVER_HANDLE | BIT_BAND_LINE)) | BIT_BAND_LINE;
   setModeCursor();
   m_pendingMark = MARK_LINE_DRAW;
   update();
}

void QQuelvaneView::snapPointer(QPoint& pixel)
{
   // Ctrl with Shift snaps to the closest vertex of the visible drawing layers, Ctrl alone to the
   // grid of the displayed point map. The pixel is changed in place, so the rest of mouseMoveEvent
   // works from the snapped position.
   MetaGraph* model = graph();
   const bool ctrl = (mouseFlags & CTRL_HELD) != 0;
   const bool shift = (mouseFlags & SHIFT_HELD) != 0;
   bool snapped = false;
   if (model != nullptr && ctrl && shift) {
      const Point2f p = logicalPoint(pixel);
      // Negative means that no vertex has been found yet, so the first candidate is taken whatever
      // its distance.
      double best = -1.0;
      DrawingFileSets& drawing = model->getDrawing();
      for (size_t s = 0; s < drawing.size(); s++) {
         for (size_t l = 0; l < drawing.at(s).size(); l++) {
            ShapeMap& layer = drawing.at(s).at(l);
            if (!layer.show) {
               continue;
            }
            const Point2f v = layer.getClosestVertex(p);
            // A result of exactly (0, 0) is read as no vertex in this layer.
            if (v.x == 0.0 && v.y == 0.0) {
               continue;
            }
            const double d = dist(v, p);
            if (best < 0.0 || d < best) {
               best = d;
               m_snapPoint = v;
               snapped = true;
            }
         }
      }
   } else if (model != nullptr && ctrl &&
              (model->getViewClass() & (MetaGraph::VIEWVGA | MetaGraph::VIEWBACKVGA)) != 0) {
      if (PointMap* map = model->displayedPointMap(); map != nullptr && map->hasGrid()) {
         const Point2f p = logicalPoint(pixel);
         const Point2f o = map->getOffset();
         const double spacing = map->getSpacing();
         if (spacing / m_transform.unit > 20.0) {
            // Large cells: the nearest of their centres, edge midpoints and
            // corners, the lattice of half cells through the cell centres.
            // (The half-cell index of the grid counts from the cell corners,
            // which would put the snap up to half a cell up and right of the
            // pointer.)
            const double half = spacing / 2.0;
            // Adding 0.5 before the floor rounds to the nearest half cell. With offset 0 and
            // spacing 1, x = 0.7 gives floor(1.9) = 1 and snaps to 0.5, an edge; x = 0.8 gives
            // floor(2.1) = 2 and snaps to 1.0, the next centre.
            m_snapPoint = Point2f(o.x + std::floor((p.x - o.x) / half + 0.5) * half,
                                  o.y + std::floor((p.y - o.y) / half + 0.5) * half);
         } else {
            const PixelRef cell = map->pointToCell(p, true, 1);
            // Cells of 20 pixels or less snap to centres only. The offset is the centre of cell 0,
            // so cell 3 at offset 2 and spacing 0.5 lies at 3.5.
            m_snapPoint = Point2f(o.x + cell.x * spacing, o.y + cell.y * spacing);
         }
         snapped = true;
      }
   }
   if (snapped) {
      pixel = physicalPixel(m_snapPoint);
      if (!m_snapValid) {
         m_pendingMark = MARK_CROSS_DRAW;
      } else if (!(m_snapPoint == m_previousSnapPoint)) {
         m_pendingMark = MARK_CROSS_MOVE;
      }
      m_snapValid = true;
      update();
   } else if (!ctrl && m_snapValid) {
      // Reached only with Ctrl up. While Ctrl is held and nothing new is found, the last snap
      // point stays valid, and presses and releases still use it.
      m_pendingMark = MARK_CROSS_ERASE;
      update();
      m_snapValid = false;
   }
}

// Presses, moves and releases ----------------------------------------------

void QQuelvaneView::mousePressEvent(QMouseEvent* event)
{
   if (m_document == nullptr) {
      return;
   }
   QPoint pixel = m_snapValid ? physicalPixel(m_snapPoint) : event->pos();
   if (event->button() == Qt::RightButton) {
      // Assigned, not added: the button pressed last decides how moves and the release are read. A
      // right press only notes its position, because the move and release handlers tell a click
      // from a pan.
      mouseFlags = RIGHT_BUTTON;
      m_lastPoint = pixel;
      return;
   }
   if (event->button() == Qt::LeftButton) {
      mouseFlags = LEFT_BUTTON;
   }
   m_lastPoint = pixel;
   m_pressWorld = m_snapValid ? m_snapPoint : logicalPoint(pixel);
   // The release acts on the mode as it was at the press. Moves may change m_mode in between, and
   // those that turn the press into another gesture update m_pressMode as well.
   m_pressMode = m_mode;
   switch (m_mode) {
   case MODE_PAN:
      m_band = wholeView();
      m_previousBand = QRect();
      m_pendingMark = MARK_PAN_BAND;
      update();
      break;
   case MODE_SELECT:
   case MODE_ZOOM_IN:
   case MODE_JOIN:
   case MODE_UNJOIN:
      m_band = QRect();
      m_previousBand = QRect();
      m_pendingMark = MARK_BAND;
      update();
      break;
   case MODE_PENCIL:
      // The first cell is filled at the press; mouseMoveEvent fills the others as a drag reaches
      // them.
      if (PointMap* map = displayedPointMap()) {
         toggleCellAt(*map, pixel, true);
         m_partialRedraw = true;
         update();
      }
      break;
   default:
      break;
   }
}

void QQuelvaneView::mouseDoubleClickEvent(QMouseEvent*) {}

void QQuelvaneView::mouseMoveEvent(QMouseEvent* event)
{
   if (m_document == nullptr) {
      return;
   }
   QPoint pixel = event->pos();
   snapPointer(pixel);
   const QPoint delta = pixel - m_lastPoint;

   auto pan = [&]() {
      m_band.translate(delta);
      // The centre moves against the pointer so that the picture goes with it, and y has the other
      // sign because screen y runs down and world y up. At unit 0.5, a drag of 10 pixels right and
      // 10 down takes 5 from x and adds 5 to y.
      m_transform.worldCentre.x -= delta.x() * m_transform.unit;
      m_transform.worldCentre.y += delta.y() * m_transform.unit;
      m_lastPoint = pixel;
      m_pendingMark = MARK_PAN_BAND;
      update();
   };

   if ((mouseFlags & LEFT_BUTTON) != 0) {
      switch (m_pressMode) {
      case MODE_PAN:
         pan();
         break;
      case MODE_SELECT:
      case MODE_ZOOM_IN:
      case MODE_JOIN:
      case MODE_UNJOIN:
         // The corners are sorted so that a drag in any direction gives a proper rectangle. From
         // (100, 100) to (120, 110) it spans 100 to 118 and 100 to 108. The 2 taken off leaves the
         // band invalid after a drag of under 2 pixels on either axis, which regionSelection
         // relies on.
         m_band = QRect(QPoint(std::min(m_lastPoint.x(), pixel.x()), std::min(m_lastPoint.y(), pixel.y())),
                        QPoint(std::max(m_lastPoint.x(), pixel.x()) - 2,
                               std::max(m_lastPoint.y(), pixel.y()) - 2));
         m_pendingMark = MARK_BAND;
         update();
         break;
      default:
         if (m_mode == (MODE_SELECT | BIT_OVER_HANDLE)) {
            if (std::abs(delta.x()) + std::abs(delta.y()) > 3) {
               // The handle is looked up where the button went down, since the pointer has already
               // moved on by more than 3 pixels.
               pickLineEnd(m_lastPoint);
               m_pressMode = MODE_SELECT | BIT_BAND_LINE;
            }
         } else if (m_mode == MODE_LINE) {
            // The length is cut to a whole number, so the drag must reach 7 pixels: (5, 5) is 7.07
            // and starts a line, (6, 3) is 6.7 and does not. A shorter one counts as a click, and
            // leftRelease then starts a line that follows the pointer to a second click.
            if (static_cast<int>(std::sqrt(double(delta.x() * delta.x() + delta.y() * delta.y()))) > 6 &&
                graph() != nullptr) {
               // Both words change, so that letting go of the button reaches the case that adds
               // the line.
               m_mode = m_pressMode = MODE_LINE | BIT_BAND_LINE;
               m_bandLine = Line(m_pressWorld, logicalPoint(pixel));
               m_pendingMark = MARK_LINE_DRAW;
               update();
            }
         } else if (m_pressMode == MODE_PENCIL || m_pressMode == MODE_ERASER) {
            PointMap* map = displayedPointMap();
            // Acts only when the pointer enters another cell than that of m_lastPoint, so small
            // movements inside one cell do not repeat the edit and its repaint.
            if (map != nullptr && pixel != m_lastPoint &&
                !(map->pointToCell(logicalPoint(pixel)) == map->pointToCell(logicalPoint(m_lastPoint)))) {
               toggleCellAt(*map, pixel, m_pressMode == MODE_PENCIL);
               m_lastPoint = pixel;
               m_partialRedraw = true;
               update();
            }
         }
         break;
      }
   } else if ((mouseFlags & RIGHT_BUTTON) != 0) {
      if (!m_rightButtonPan && std::abs(delta.x()) + std::abs(delta.y()) > 3) {
         setCursor(Qt::OpenHandCursor);
         // The pan counts from here, so the picture does not jump by the few pixels that told the
         // drag from a right click.
         m_lastPoint = pixel;
         m_band = wholeView();
         m_previousBand = QRect();
         m_pendingMark = MARK_PAN_BAND;
         update();
         m_rightButtonPan = true;
      } else if (m_rightButtonPan) {
         pan();
      }
   } else if ((m_mode & MODE_SELECT) != 0 && (m_mode & BIT_BAND_LINE) == 0 && !m_rightButtonPan) {
      // No button is held here. The hover bit is kept in m_mode so that the next press copies it
      // and starts a handle gesture, not a selection band.
      if (handleAt(pixel) != -1) {
         m_mode |= BIT_OVER_HANDLE;
         setModeCursor();
      } else if ((m_mode & BIT_OVER_HANDLE) != 0) {
         m_mode &= ~BIT_OVER_HANDLE;
         setModeCursor();
      }
   }

   // The band line and the target band hold still during a right-button pan, which uses
   // m_lastPoint for itself.
   if (!(m_rightButtonPan && (mouseFlags & RIGHT_BUTTON) != 0)) {
      if ((m_mode & BIT_BAND_LINE) != 0) {
         m_bandLine = Line(m_bandLine.start(), m_snapValid ? m_snapPoint : logicalPoint(pixel));
         // Another paint is asked for only if the end has moved or no line is on screen yet.
         if (!(m_bandLine.end() == m_drawnBandLine.end()) || (m_drawnMarks & DRAWN_LINE) == 0) {
            m_pendingMark = MARK_LINE_MOVE;
            update();
         }
      } else if ((m_mode & BIT_LINK_TARGET) != 0) {
         m_band.translate(pixel - m_lastPoint);
         m_lastPoint = pixel;
         m_pendingMark = MARK_TARGET_BAND;
         update();
      }
   }
   if (graph() != nullptr) {
      m_document->cursorPosition = m_snapValid ? m_snapPoint : logicalPoint(pixel);
      m_document->updateStatusBar();
   }
   lastMousePosition = pixel;
}

// Pencil and eraser: the cell under the pixel filled or emptied. A cell
// that changes marks the document modified, as every other edit does, so
// that closing it asks before the change is lost.
void QQuelvaneView::toggleCellAt(PointMap& map, const QPoint& pixel, bool add)
{
   const Point2f p = logicalPoint(pixel);
   const PixelRef cell = map.pointToCell(p, false);
   // The includes test guards getPoint. A cell outside the grid counts as empty both before and
   // after, so a stroke there, or over cells already in the wanted state, leaves the document
   // unmodified.
   const bool before = map.includes(cell) && map.getPoint(cell).filled();
   map.toggleCell(p, add);
   const bool after = map.includes(cell) && map.getPoint(cell).filled();
   if (before != after) {
      m_document->setModified(true);
   }
}

void QQuelvaneView::editDone()
{
   if (m_document == nullptr) {
      return;
   }
   m_document->setModified(true);
   m_document->requestViewRedraw(QGraphDoc::VIEW_ALL, QGraphDoc::REDRAW_TOTAL);
}

void QQuelvaneView::regionSelection()
{
   Rect2f region;
   // A band that was hardly dragged is invalid, and the click then selects at the point of the
   // press, which m_lastPoint still holds because moves do not change it while a band is drawn.
   if (m_band.left() <= m_band.right() && m_band.top() <= m_band.bottom()) {
      region = getWorldRegion(m_band);
   } else {
      const Point2f p = logicalPoint(m_lastPoint);
      region = Rect2f(p, p);
   }
   m_band = QRect();
   m_pendingMark = MARK_BAND;
   update();
   if (MetaGraph* model = graph()) {
      // Shift is read as it stands at the release, not at the press.
      model->selectRegion(region, (mouseFlags & SHIFT_HELD) != 0);
      m_document->requestViewRedraw(QGraphDoc::VIEW_ALL, QGraphDoc::REDRAW_GRAPH);
   }
}

void QQuelvaneView::polygonClick(const Point2f& p, const QPoint& pixel)
{
   MetaGraph* model = graph();
   m_mode &= ~BIT_BAND_LINE;
   m_pressMode = 0;
   m_pendingMark = MARK_LINE_ERASE;
   update();
   if (model == nullptr) {
      return;
   }
   bool newBand = true;
   // The click that anchored the band was handled in leftRelease, so this one supplies the second
   // vertex and the model gets its first edge.
   if (m_polygonVertexCount == 0) {
      model->startPolygon(Line(m_bandLine.start(), p));
      rememberPolygonMap(*model);
      m_polygonVertexCount = 2;
      m_firstPolygonVertex = m_bandLine.start();
   } else {
      const QPoint first = physicalPixel(m_firstPolygonVertex);
      const int dx = pixel.x() - first.x();
      const int dy = pixel.y() - first.y();
      // A click near the first vertex closes the polygon, but only once it has three vertices. The
      // distance is cut to a whole number: (4, 4) is 5.66, becomes 5 and closes; (6, 0) does not
      // and adds a vertex.
      if (m_polygonVertexCount > 2 && static_cast<int>(std::sqrt(double(dx * dx + dy * dy))) < 6) {
         model->finishPolygon();
         m_polygonVertexCount = 0;
         newBand = false;
      } else {
         model->addPolygonVertex(p);
         m_polygonVertexCount++;
      }
   }
   if (newBand) {
      // The next edge starts with no length at the vertex just placed, and the move handler
      // stretches it.
      m_mode |= BIT_BAND_LINE;
      m_bandLine = Line(p, p);
      m_pendingMark = MARK_LINE_DRAW;
      update();
   }
   editDone();
}

void QQuelvaneView::halfIsovistDirection()
{
   m_mode &= ~BIT_BAND_LINE;
   m_pressMode = 0;
   m_pendingMark = MARK_LINE_ERASE;
   update();
   const Point2f s = m_bandLine.start();
   const Point2f e = m_bandLine.end();
   const double dx = e.x - s.x;
   const double dy = e.y - s.y;
   const double length = std::sqrt(dx * dx + dy * dy);
   // a second click on the first point gives no direction: nothing is made
   if (!(length > 0.0) || graph() == nullptr) {
      return;
   }
   // acos covers only 0 to pi, so a direction below the x axis is taken from the full turn.
   // Straight down, dx = 0 and dy = -1, gives 2 pi - pi / 2 = 3 pi / 2.
   const double angle = dy / length >= 0.0 ? std::acos(dx / length) : 2.0 * M_PI - std::acos(dx / length);
   emit isovistRequested(s, angle);
}

void QQuelvaneView::joinTarget(const QPoint& pixel)
{
   m_pressMode = 0;
   MetaGraph* model = graph();
   if (model == nullptr) {
      return;
   }
   bool done = false;
   const int front = model->getFrontClass();
   if (front == MetaGraph::VIEWVGA) {
      if (PointMap* map = model->displayedPointMap()) {
         // If nothing is linked, the target step stays in force and the user can click elsewhere.
         done = map->linkSelectionToCell(logicalPoint(pixel));
      }
   } else if (front == MetaGraph::VIEWAXIAL) {
      ShapeMap* map = model->displayedShapeGraph();
      if (map == nullptr) {
         return;
      }
      // A shape graph joins exactly one selected shape to the one clicked. With any other count
      // the selection is cleared and the mode goes back to its first step.
      if (model->getSelectionCount() == 1) {
         done = map->joinAtPoint(logicalPoint(pixel));
      } else {
         map->clearSelection();
         m_mode = MODE_JOIN;
         setModeCursor();
         m_band = QRect();
         requestFullRedraw();
         update();
         return;
      }
   }
   if (done) {
      m_mode = MODE_JOIN;
      setModeCursor();
      m_band = QRect();
      editDone();
   }
}

void QQuelvaneView::unjoinTarget(const QPoint& pixel)
{
   m_pressMode = 0;
   MetaGraph* model = graph();
   // On point maps unjoining needs no target and is done at the end of leftRelease, so only shape
   // graphs are handled here.
   if (model == nullptr || model->getFrontClass() != MetaGraph::VIEWAXIAL) {
      return;
   }
   ShapeMap* map = model->displayedShapeGraph();
   if (map == nullptr) {
      return;
   }
   if (model->getSelectionCount() == 1) {
      if (map->unjoinAtPoint(logicalPoint(pixel))) {
         m_mode = MODE_UNJOIN;
         setModeCursor();
         m_band = QRect();
         editDone();
      }
   } else {
      map->clearSelection();
      m_mode = MODE_UNJOIN;
      setModeCursor();
      m_band = QRect();
      requestFullRedraw();
      update();
   }
}

void QQuelvaneView::leftRelease(const QPoint& pixel, const Point2f& p)
{
   switch (m_pressMode) {
   case MODE_ISOVIST:
      m_pressMode = 0;
      if (graph() != nullptr) {
         emit isovistRequested(p, -1.0);
      }
      break;
   case MODE_PAN:
      m_band = QRect();
      m_pendingMark = MARK_PAN_BAND;
      // repaint draws at once, unlike update, so the pan mark is dealt with using the empty band
      // before the full redraw is requested. The mark is then cleared so that the next paint does
      // not repeat it.
      repaint();
      m_pendingMark = 0;
      requestFullRedraw();
      update();
      break;
   case MODE_FILL:
      if (graph() != nullptr) {
         emit fillPointsRequested(p, m_fillKind);
      }
      break;
   case MODE_AXIAL_SEED:
      if (graph() != nullptr) {
         emit allLineMapRequested(p);
      }
      // The seed is a single shot: the tool goes back to selecting even when the document is busy
      // and no job was asked for.
      OnEditSelect();
      break;
   case MODE_LINE:
   case MODE_POLYGON:
   case MODE_HALF_ISOVIST:
      if (graph() != nullptr) {
         // The first click ends here and the band follows the pointer with no button held. The
         // next press copies the mode with its band bit, and its release ends the line, the
         // polygon edge or the direction.
         m_mode |= BIT_BAND_LINE;
         m_pressMode = 0;
         m_bandLine = Line(p, p);
         m_pendingMark = MARK_LINE_DRAW;
         update();
      }
      break;
   case MODE_ZOOM_IN:
      // The band is one pixel narrower than the drag, so a drag needs at least 4 pixels both ways
      // to zoom to it. Anything smaller counts as a click and zooms by 2 about the present centre.
      if (m_band.width() > 2 && m_band.height() > 2) {
         m_transform.zoomToBand(m_band, width(), height());
         m_band = QRect();
         m_pendingMark = 0;
         requestFullRedraw();
         update();
      } else {
         m_band = QRect();
         zoomTowards(2.0, m_transform.worldCentre);
      }
      break;
   case MODE_ZOOM_OUT:
      zoomOutStep();
      break;
   case MODE_LINE | BIT_BAND_LINE:
      m_mode &= ~BIT_BAND_LINE;
      m_pressMode = 0;
      m_pendingMark = MARK_LINE_ERASE;
      update();
      // The line runs to the release point, not to the last band end drawn. If the model refuses
      // it, the document is not marked modified.
      if (MetaGraph* model = graph(); model != nullptr && model->addLineShape(Line(m_bandLine.start(), p))) {
         editDone();
      }
      break;
   case MODE_POLYGON | BIT_BAND_LINE:
      polygonClick(p, pixel);
      break;
   case MODE_HALF_ISOVIST | BIT_BAND_LINE:
      halfIsovistDirection();
      break;
   case MODE_SELECT:
   case MODE_JOIN:
   case MODE_UNJOIN:
      regionSelection();
      break;
   case MODE_SELECT | BIT_BAND_LINE:
      m_pressMode = 0;
      m_mode &= ~BIT_BAND_LINE;
      m_pendingMark = MARK_LINE_ERASE;
      setModeCursor();
      update();
      if (MetaGraph* model = graph();
          model != nullptr && model->moveSelectedShape(Line(m_bandLine.start(), p))) {
         editDone();
      }
      break;
   case MODE_SELECT | BIT_OVER_HANDLE:
      // A click on a handle without a drag picks the end up; it then follows the pointer until the
      // next click puts it down.
      pickLineEnd(pixel);
      break;
   case MODE_JOIN | BIT_LINK_TARGET:
      joinTarget(pixel);
      break;
   case MODE_UNJOIN | BIT_LINK_TARGET:
      unjoinTarget(pixel);
      break;
   default:
      break;
   }

   MetaGraph* model = graph();
   if (model == nullptr) {
      return;
   }
   // This follows the switch because regionSelection may just have made the selection that
   // completes the first step. It also runs after a join, so a selection still there leads
   // straight to another target.
   if (m_mode == MODE_JOIN && model->hasSelection()) {
      beginLinkTarget();
   } else if (m_mode == MODE_UNJOIN && model->hasSelection()) {
      if (model->isDisplayedPointMapProcessed()) {
         PointMap* map = model->displayedPointMap();
         if (map != nullptr && map->unlinkSelection()) {
            editDone();
         }
      } else {
         m_mode = MODE_UNJOIN | BIT_LINK_TARGET;
         setModeCursor();
      }
   }
}

void QQuelvaneView::otherRelease(const QPoint& pixel)
{
   // A right drag ends as a pan and nothing else, so the tool, its selection and a band in
   // progress survive it.
   if (m_rightButtonPan) {
      m_rightButtonPan = false;
      setModeCursor();
      m_band = QRect();
      m_pendingMark = MARK_PAN_BAND;
      repaint();
      m_pendingMark = 0;
      requestFullRedraw();
      update();
      return;
   }
   MetaGraph* model = graph();
   if ((m_mode & BIT_BAND_LINE) != 0) {
      // Only a polygon that the model already holds has to be taken back there. Other bands, and a
      // polygon with just its first point, exist in the view alone.
      if (m_mode == (MODE_POLYGON | BIT_BAND_LINE) && m_polygonVertexCount > 0) {
         abandonPolygonInProgress();
      } else {
         m_mode &= ~BIT_BAND_LINE;
         m_pendingMark = MARK_LINE_ERASE;
         update();
      }
   }
   // The band bit is gone by now, so a right click while a line end is being moved also reaches
   // MODE_SELECT and clears the selection.
   switch (m_mode) {
   case MODE_ZOOM_IN:
      zoomOutStep();
      break;
   case MODE_PENCIL:
      if (PointMap* map = displayedPointMap()) {
         toggleCellAt(*map, pixel, false);
         requestFullRedraw();
         update();
      }
      break;
   case MODE_JOIN | BIT_LINK_TARGET:
   case MODE_UNJOIN | BIT_LINK_TARGET:
      // Falling through also clears the selection; if it stayed, the next left release would go
      // straight back to the target step.
      m_mode &= ~BIT_LINK_TARGET;
      setModeCursor();
      [[fallthrough]];
   case MODE_SELECT:
      if (model != nullptr && model->hasSelection()) {
         model->clearSelection();
         m_partialRedraw = true;
         update();
      }
      break;
   default:
      break;
   }
}

void QQuelvaneView::mouseReleaseEvent(QMouseEvent* event)
{
   if (m_document == nullptr) {
      return;
   }
   abandonPolygonOfAnotherMap();
   const QPoint pixel = m_snapValid ? physicalPixel(m_snapPoint) : event->pos();
   const Point2f p = m_snapValid ? m_snapPoint : logicalPoint(pixel);
   // The flag set by the latest press decides, not the button in this event. It has to be cleared
   // after the handlers, and only the button bits go: the key bits belong to eventFilter.
   if ((mouseFlags & LEFT_BUTTON) != 0) {
      leftRelease(pixel, p);
   } else {
      otherRelease(pixel);
   }
   mouseFlags &= ~(LEFT_BUTTON | RIGHT_BUTTON);
}
