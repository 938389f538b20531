#pragma once

#include <QGLWidget>
#include <QPoint>
#include <QPointer>

#include "views/view3dcamera.h"
#include "views/view3dscene.h"

class QGraphDoc;
class QTimer;

// The 3-D view of a document: the shown drawing lines and the floor of the
// displayed point map in the unit square, with walking figures for agents
// added by the user and for imported traces. The camera is moved with the
// mouse, the wheel and the arrow keys (while the view has the focus), or
// orbits by itself; a 20 ms timer moves the camera and the figures.
class Q3DView : public QGLWidget
{
   Q_OBJECT

public:
   explicit Q3DView(QGraphDoc* document, QWidget* parent = nullptr);
   ~Q3DView() override;

   // Null once the document has gone.
   QGraphDoc* document() const;
   QSize sizeHint() const override { return QSize(2000, 2000); }

   // Commands of the main window's 3-D actions.
   void setAddAgentMode() { m_mode = MODE_ADD_AGENT; }
   void setPanMode() { m_mode = MODE_PAN; }
   void setZoomMode() { m_mode = MODE_ZOOM; }
   void setRotateMode() { m_mode = MODE_ROTATE; }
   void setPlayLoopMode() { m_mode = MODE_PLAY_LOOP; }
   void toggleFilled();
   // The new state; the next frame shows it.
   bool toggleTrails();
   void playAgents() { m_scene.running = true; }
   void pauseAgents() { m_scene.running = false; }
   void stopAgents();
   void loadAgentProgram();
   void importTraces();

   // Places an agent on the floor under the widget point, when the point
   // looks at a filled cell of the displayed point map.
   void addAgentAt(const QPoint& point);

   int mode() const { return m_mode; }
   bool isRunning() const { return m_scene.running; }
   bool showsTrails() const { return m_showTrails; }
   bool fillsFloor() const { return m_filledFloor; }
   const View3DCamera& camera() const { return m_camera; }
   View3DCamera& camera() { return m_camera; }
   const View3DScene& scene() const { return m_scene; }
   View3DScene& scene() { return m_scene; }
   // Frames drawn so far, for watching the redraw cycle.
   long long framesDrawn() const { return m_framesDrawn; }

public slots:
   void timerSlot();

protected:
   void initializeGL() override;
   void resizeGL(int width, int height) override;
   void paintGL() override;
   void closeEvent(QCloseEvent* event) override;
   void focusInEvent(QFocusEvent* event) override;
   void mousePressEvent(QMouseEvent* event) override;
   void mouseReleaseEvent(QMouseEvent* event) override;
   void mouseMoveEvent(QMouseEvent* event) override;
   void wheelEvent(QWheelEvent* event) override;
   void keyPressEvent(QKeyEvent* event) override;
   void keyReleaseEvent(QKeyEvent* event) override;
   // One tick of the view's timer (the event itself is not used).
   void timerEvent(QTimerEvent* event) override;

private:
   // Null once the document has gone before the view.
   QPointer<QGraphDoc> m_document;
   QTimer* m_timer = nullptr;
   View3DCamera m_camera;
   View3DScene m_scene;
   bool m_busy = false;
   bool m_showTrails = false;
   bool m_filledFloor = true;
   // A level-4 redraw that could not read the document yet (a job ran, or
   // another reader held it): the scene is rebuilt at the next paint.
   bool m_rebuildPending = false;
   int m_mode = MODE_ROTATE;
   int m_leftDragMode = 0;
   bool m_rightDrag = false;
   int m_heldKeyMode = 0;
   int m_heldKey = 0;
   QPoint m_lastPoint;
   long long m_framesDrawn = 0;

   // The model while it may be read: null while a job runs or once the
   // document has gone.
   MetaGraph* readableGraph() const;
   bool jobRunning() const;
   void checkPendingRedraw();
   void drawScene();
   void drawPointMapFloor(MetaGraph& graph);
   void drawFloorCell(double x, double y, uint32_t colour);
   // A drag or key step of (dx, dy) pixels in the mode.
   void stepCamera(int mode, int dx, int dy);
   // The first file chosen in an open dialog; empty when none was chosen
   // or its name was empty (which is told).
   QString chooseFile(const QString& caption, const QString& filter);
   void warn(const QString& text);
};
