/*
 * Draws the 3-D scene of a document and turns mouse, wheel, key and timer input into camera moves
 * and figure steps. Input handlers change the camera or the scene and call update(); the painting
 * itself happens in paintGL, which first brings the scene up to date with the document and then
 * draws it. The flag m_busy is raised while the scene is rebuilt, drawn or loaded, and holds back
 * a nested draw or a figure step. The document may go before the view, so its pointer is tested
 * before use.
 */
#include "views/view3d.h"

#include <GL/glu.h>

#include <fstream>

#include <QCloseEvent>
#include <QFile>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

#include "app/graphdoc.h"
#include "app/mainwindow.h"
#include "dialogs/prompts.h"
#include "document/metagraph.h"
#include "maps/colourscale.h"
#include "vga/pointmap.h"

namespace {

const char* const TITLE = "Quelvanor";

// Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, and ignores the top byte:
// 0xFF8000 gives 1.0, about 0.5 and 0.0.
void setColour(uint32_t argb)
{
   glColor3f(static_cast<float>((argb >> 16) & 0xFF) / 255.0f,
             static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
             static_cast<float>(argb & 0xFF) / 255.0f);
}

} // namespace

Q3DView::Q3DView(QGraphDoc* document, QWidget* parent)
    : QGLWidget(QGLFormat(QGL::SampleBuffers), parent), m_document(document)
{
   m_timer = new QTimer(this);
   connect(m_timer, &QTimer::timeout, this, &Q3DView::timerSlot);
   m_timer->start(20);
   setWindowIcon(QIcon(":/images/cur/icon-1-3.png"));
   setWindowTitle((m_document ? m_document->title() : QString()) + ":3D View");
   // Keys reach the view while it has the focus, never from the rest of
   // the application.
   setFocusPolicy(Qt::StrongFocus);
   if (m_document) {
      m_document->setView(QGraphDoc::VIEW_3D, this);
      // The view asks for its own full redraw, so that the check that follows builds the scene for
      // the first time. If the model cannot be read yet, m_rebuildPending carries the request over
      // to a later paint.
      m_document->requestViewRedraw(QGraphDoc::VIEW_3D, QGraphDoc::REDRAW_RECENTRE);
      checkPendingRedraw();
   }
   // Moves now arrive with no button held too; mouseMoveEvent drops those by testing its drag
   // flags.
   setMouseTracking(true);
}

Q3DView::~Q3DView()
{
   // Ends the registration made with setView, so that the document does not go on using a
   // destroyed view.
   if (m_document) {
      m_document->clearView(QGraphDoc::VIEW_3D, this);
   }
}

QGraphDoc* Q3DView::document() const
{
   return m_document;
}

MetaGraph* Q3DView::readableGraph() const
{
   return m_document ? m_document->graph() : nullptr;
}

bool Q3DView::jobRunning() const
{
   return m_document && m_document->isBusy();
}

void Q3DView::initializeGL()
{
   glClearDepth(1.0);
   glEnable(GL_DEPTH_TEST);
   glShadeModel(GL_FLAT);
   // Stays enabled for the glDrawArrays calls of later frames, which set just their own vertex
   // pointer.
   glEnableClientState(GL_VERTEX_ARRAY);
}

void Q3DView::resizeGL(int width, int height)
{
   if (m_document) {
      m_document->setView(QGraphDoc::VIEW_3D, this);
   }
   if (width > 0) {
      glViewport(0, 0, width, height);
   }
}

void Q3DView::paintGL()
{
   checkPendingRedraw();
   drawScene();
}

void Q3DView::checkPendingRedraw()
{
   if (!m_document) {
      return;
   }
   // The level is taken from the document here, so the need to rebuild is remembered in
   // m_rebuildPending until a rebuild succeeds.
   if (m_document->pendingRedrawLevel(QGraphDoc::VIEW_3D) != 0) {
      if (m_document->takeRedrawLevel(QGraphDoc::VIEW_3D) == QGraphDoc::REDRAW_RECENTRE) {
         m_rebuildPending = true;
      }
   }
   // While a job runs the model is not to be read: the rebuild waits.
   MetaGraph* graph = readableGraph();
   if (graph == nullptr) {
      return;
   }
   if (m_rebuildPending) {
      m_busy = true;
      // buildLineData returns false when it cannot lock the document; the flag then stays set and
      // the next paint tries again.
      m_rebuildPending = !m_scene.buildLineData(*graph, this);
      m_busy = false;
   } else {
      // Without a requested rebuild the lines stay as they are, and the floor is rebuilt when the
      // displayed map has changed.
      m_scene.followDisplayedMap(*graph);
   }
}

void Q3DView::drawScene()
{
   if (m_busy) {
      return;
   }
   m_busy = true;
   m_framesDrawn++;
   // The camera is applied here, where the context is current, and the
   // frame is swapped once, by the widget, after this paint.
   glMatrixMode(GL_PROJECTION);
   glLoadMatrixd(View3DCamera::projection(width(), height()).m);
   glMatrixMode(GL_MODELVIEW);
   glLoadMatrixd(m_camera.modelView().m);
   glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
   glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

   // The scene builds and unbuilds its two templates together, so the first answers for both.
   // Figures take them in turn by index: 0, 2, 4 the first, 1, 3, 5 the second.
   if (m_scene.templates[0].built) {
      for (size_t i = 0; i < m_scene.figures.size(); i++) {
         const QMannequin& figure = m_scene.figures[i];
         if (figure.shown) {
            figure.draw(m_scene.templates[i % 2], m_showTrails, m_filledFloor);
         }
      }
   }

   if (m_filledFloor) {
      // drawFloorCell draws four vertices from whatever array is current, so the quad must be set
      // before the first cell.
      glVertexPointer(3, GL_FLOAT, 0, m_scene.floorQuad);
      if (m_scene.running) {
         // Cells dim by draws of the shared random stream; while a job
         // runs they stay as they are, so that the job's draws are its own.
         m_scene.forEachLitCell(!jobRunning(), [this](const C3DPixelData& cell) {
            // The fade count is brought to the colour scale by tenths: a fade of 5 is coloured as
            // 0.5.
            drawFloorCell(cell.x, cell.y, makeTenBandColour(cell.fade / 10.0));
         });
      } else if (MetaGraph* graph = readableGraph()) {
         drawPointMapFloor(*graph);
      }
   }

   glColor3f(128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f);
   if (m_scene.lineVertexCount != 0) {
      // Set anew in each frame that has lines, since a rebuild can move the vector's storage.
      glVertexPointer(3, GL_FLOAT, 0, m_scene.lineVertices.data());
      glDrawArrays(GL_LINES, 0, m_scene.lineVertexCount);
   }
   glFlush();
   m_busy = false;
}

void Q3DView::drawPointMapFloor(MetaGraph& graph)
{
   // The lock is tried last, so an early return leaves nothing to release. The loop below has no
   // return of its own and must keep none, or the unlock after it would be missed.
   if (!graph.isDisplayedPointMapProcessed() || !graph.tryLock(this)) {
      return;
   }
   PointMap& map = graph.getPointMaps().getDisplayedPointMap();
   const int column = map.getDisplayedAttribute();
   const AttributeTable& table = map.getAttributeTable();
   for (int row = 0; row < table.getRowCount(); row++) {
      const float v = table.getNormValue(row, column);
      // A normalised value of -1 means there is nothing to colour, and the cell is left undrawn.
      if (v == -1.0f) {
         continue;
      }
      const Point2f at = m_scene.toUnit(map.depixelate(PixelRef(table.getRowKey(row))));
      drawFloorCell(at.x, at.y, makeTenBandColour(v));
   }
   graph.unlock(this);
}

void Q3DView::drawFloorCell(double x, double y, uint32_t colour)
{
   setColour(colour);
   // The quad is centred on the origin; the saved matrix keeps one cell's shift from adding to the
   // next.
   glPushMatrix();
   glTranslated(x, y, 0.0);
   glDrawArrays(GL_QUADS, 0, 4);
   glPopMatrix();
}

void Q3DView::closeEvent(QCloseEvent* event)
{
   // The document can refuse the closing, which keeps the window open; with the document gone
   // there is nobody to ask.
   if (!m_document || m_document->closeView(QGraphDoc::VIEW_3D, this)) {
      event->accept();
   } else {
      event->ignore();
   }
}

void Q3DView::focusInEvent(QFocusEvent* event)
{
   QGLWidget::focusInEvent(event);
   update();
}

void Q3DView::toggleFilled()
{
   m_filledFloor = !m_filledFloor;
   update();
}

bool Q3DView::toggleTrails()
{
   m_showTrails = !m_showTrails;
   return m_showTrails;
}

void Q3DView::stopAgents()
{
   m_scene.stop();
   update();
}

void Q3DView::addAgentAt(const QPoint& point)
{
   // The templates are built from the floor's cell size, so without them there is no usable floor
   // to stand on.
   if (!m_scene.templates[0].built) {
      return;
   }
   MetaGraph* graph = readableGraph();
   if (graph == nullptr) {
      return;
   }
   m_busy = true;
   // The matrices are computed from the camera with the same calls as in drawScene, not read back
   // from OpenGL, so the point matches the drawn picture and no current context is needed.
   const Matrix4 modelView = m_camera.modelView();
   const Matrix4 projection = View3DCamera::projection(width(), height());
   const GLint viewport[4] = {0, 0, width(), height()};
   const double x = point.x();
   // Qt counts y downwards from the top, OpenGL upwards from the bottom: in a view 600 high, y 100
   // becomes 500.
   const double y = height() - point.y();
   double nearPoint[3] = {0, 0, 0};
   double farPoint[3] = {0, 0, 0};
   Point2f floor;
   // Depth 0 is the near plane and depth 1 the far plane, so the two results span the line of
   // sight through the pixel. An agent is added when that line crosses the floor.
   if (gluUnProject(x, y, 0.0, modelView.m, projection.m, viewport, &nearPoint[0], &nearPoint[1],
                    &nearPoint[2]) == GL_TRUE &&
       gluUnProject(x, y, 1.0, modelView.m, projection.m, viewport, &farPoint[0], &farPoint[1],
                    &farPoint[2]) == GL_TRUE &&
       floorPointOnRay(nearPoint, farPoint, floor)) {
      m_scene.addAgentAt(*graph, floor);
   }
   m_busy = false;
   update();
}

void Q3DView::loadAgentProgram()
{
   const QString path = chooseFile("Import", "Text files (*.txt)\nAll files (*.*)");
   if (path.isEmpty()) {
      return;
   }
   m_busy = true;
   // The file is opened by its real name, whatever characters it holds.
   const bool understood = m_scene.loadAgentProgram(pstring(QFile::encodeName(path).constData()));
   m_busy = false;
   update();
   if (!understood) {
      warn("Unable to understand agent program");
   }
}

void Q3DView::importTraces()
{
   const QString path =
       chooseFile("Import Traces", "XML files (*.xml)\nText files (*.txt)\nAll files (*.*)");
   if (path.isEmpty()) {
      return;
   }
   m_busy = true;
   std::ifstream file(QFile::encodeName(path).constData(), std::ios::binary);
   // The import runs whether or not the file opened, and clears the earlier figures, agents and
   // traces in both cases. A failure to open is reported in place of a reading error.
   const TraceReading reading = m_scene.importTraces(file);
   const bool opened = file.is_open();
   m_busy = false;
   update();
   if (!opened) {
      warn("Unable to open the trace file");
   } else if (!reading.error.empty()) {
      warn("The trace file could not be read to its end: " + QString::fromStdString(reading.error) +
           "\nThe traces before the fault were imported.");
   }
}

QString Q3DView::chooseFile(const QString& caption, const QString& filter)
{
   const QStringList files = prompts().getOpenFileNames(nullptr, caption, QString(), filter, nullptr);
   if (files.isEmpty()) {
      return QString();
   }
   // A list with an empty first name is told to the user, unlike a cancelled dialog, but both give
   // the caller an empty path, which ends the command.
   if (files.first().isEmpty()) {
      warn("No file selected");
   }
   return files.first();
}

void Q3DView::warn(const QString& text)
{
   promptWarning(this, TITLE, text, QMessageBox::Ok);
}

void Q3DView::stepCamera(int mode, int dx, int dy)
{
   switch (mode) {
   case MODE_PAN:
      m_camera.pan(dx, dy);
      break;
   case MODE_ZOOM:
      m_camera.zoom(dx, dy);
      break;
   case MODE_ROTATE:
      m_camera.rotate(dx, dy);
      break;
   default:
      break;
   }
}

void Q3DView::mousePressEvent(QMouseEvent* event)
{
   if (event->button() == Qt::LeftButton) {
      m_rightDrag = false;
      // Adding an agent acts on the press and starts no drag, and play loop ignores the press; the
      // three camera modes start a drag from this point.
      if (m_mode == MODE_ADD_AGENT) {
         addAgentAt(event->pos());
      } else if (m_mode == MODE_PAN || m_mode == MODE_ZOOM || m_mode == MODE_ROTATE) {
         m_leftDragMode = m_mode;
         m_lastPoint = event->pos();
      }
      if (MainWindow* window = m_document ? m_document->mainWindow() : nullptr) {
         window->updateActiveWindows();
      }
   } else if (event->button() == Qt::RightButton) {
      m_rightDrag = true;
      m_lastPoint = event->pos();
   }
}

void Q3DView::mouseMoveEvent(QMouseEvent* event)
{
   // Measured from the new point back to the last one: a drag from (100, 50) to (110, 50) gives
   // (-10, 0). Panning lowers panX by 0.05, and modelView negates it, so the scene moves right
   // with the mouse.
   const QPoint step = m_lastPoint - event->pos();
   if (m_leftDragMode != 0 && event->pos() != m_lastPoint) {
      // m_leftDragMode just tells that a drag is on; the step uses m_mode, so a mode changed
      // during the drag takes effect at once.
      stepCamera(m_mode, step.x(), step.y());
   } else if (m_rightDrag && event->pos() != m_lastPoint) {
      m_camera.pan(step.x(), step.y());
   } else {
      return;
   }
   // Moved along after each step, so that the next one measures new movement alone.
   m_lastPoint = event->pos();
   update();
}

void Q3DView::mouseReleaseEvent(QMouseEvent* event)
{
   if (event->button() == Qt::LeftButton) {
      m_leftDragMode = 0;
   } else if (event->button() == Qt::RightButton) {
      m_rightDrag = false;
   }
   update();
}

void Q3DView::wheelEvent(QWheelEvent* event)
{
   m_camera.wheel(event->angleDelta().y());
   update();
}

void Q3DView::keyPressEvent(QKeyEvent* event)
{
   switch (event->key()) {
   case Qt::Key_A:
      addAgentAt(QPoint(0, 0));
      break;
   case Qt::Key_T:
      toggleTrails();
      update();
      break;
   case Qt::Key_Left:
   case Qt::Key_Up:
   case Qt::Key_Right:
   case Qt::Key_Down:
      // Nothing moves here: the mode and the key are stored, and the timer makes the steps while
      // the mode is not 0.
      m_heldKeyMode = m_mode;
      m_heldKey = event->key();
      break;
   case Qt::Key_PageUp:
      m_mode = modeAfterPageUp(m_mode);
      break;
   case Qt::Key_PageDown:
      m_mode = modeAfterPageDown(m_mode);
      break;
   default:
      QGLWidget::keyPressEvent(event);
      break;
   }
}

void Q3DView::keyReleaseEvent(QKeyEvent* event)
{
   // A held key repeats as pairs of release and press: only the real
   // release lets go.
   if (event->isAutoRepeat()) {
      return;
   }
   // Zero is what the timer tests for; m_heldKey may keep its old value.
   m_heldKeyMode = 0;
}

// The timeout signal brings no event, so timerEvent gets null and must not use its argument.
void Q3DView::timerSlot() { timerEvent(nullptr); }

void Q3DView::timerEvent(QTimerEvent*)
{
   // The orbit comes first: a held arrow key has no effect while play loop is on.
   if (m_mode == MODE_PLAY_LOOP) {
      m_camera.orbitStep();
      update();
   } else if (m_heldKeyMode != 0) {
      // Two pixels a tick, at 50 ticks a second, act like a drag of 100 pixels a second; in rotate
      // mode that is about 50 degrees a second.
      int dx = 0;
      int dy = 0;
      switch (m_heldKey) {
      case Qt::Key_Left:
         dx = -2;
         break;
      case Qt::Key_Up:
         dy = -2;
         break;
      case Qt::Key_Right:
         dx = 2;
         break;
      case Qt::Key_Down:
         dy = 2;
         break;
      default:
         break;
      }
      stepCamera(m_heldKeyMode, dx, dy);
      update();
   }
   if (!m_scene.running) {
      return;
   }
   // The model is read only while no job runs.
   MetaGraph* graph = readableGraph();
   // A tick that arrives during a load or a rebuild must not step figures whose lists are being
   // changed, hence the test of m_busy.
   if (graph != nullptr && !m_busy && m_scene.figureStep(*graph, jobRunning())) {
      update();
   }
}
