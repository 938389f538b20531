// The 3-D view as a window, on a virtual X display with the software
// OpenGL renderer: frames, keys, mouse, redraw levels and the file
// commands. Its source ends in .cc so that the views folder's test glob
// leaves it to this executable, which has an application object.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "app/cmscommunicator.h"
#include "app/graphdoc.h"
#include "dialogs/prompts.h"
#include "document/metagraph.h"
#include "tests/dialogs/testenv.h"
#include "tests/support/gltestmain.h"
#include "tests/views/view3d_scene_support.h"
#include "views/view3d.h"

namespace {

using view3dtest::addProcessedRoom;

// Selects the room that ShownRoom builds.
enum class Plan { Room, PartitionedRoom };

// A document holding a processed room of 6 x 6 cells (or the partitioned
// room of 8 x 6), shown in a 3-D view of 320 x 240 pixels (or larger).
struct ShownRoom
{
   QGraphDoc doc;
   MetaGraph& graph;
   std::unique_ptr<Q3DView> view;

   // The map is processed before the view is made, so the first paint already finds a floor to
   // build. Painting needs a window that is really on the display, hence the wait until it is
   // exposed.
   explicit ShownRoom(Plan plan = Plan::Room, QSize size = QSize(320, 240)) : graph(*doc.graph())
   {
      if (plan == Plan::Room) {
         addProcessedRoom(graph, 0, 0, 6, 6);
      } else {
         view3dtest::addProcessedPartitionedRoom(graph);
      }
      view = std::make_unique<Q3DView>(&doc);
      view->resize(size);
      view->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
      // The first paint builds the scene.
      view->updateGL();
   }

   // Paints before grabbing, so the image shows the present state. The paint also takes up pending
   // redraw requests and changes of the displayed map, and some tests call this for that effect
   // alone.
   QImage frame()
   {
      view->updateGL();
      return view->grabFrameBuffer();
   }
   // A world point of the room as a floor point of the scene.
   Point2f floor(double x, double y) const { return view->scene().toUnit(Point2f(x, y)); }
   // Advances the view by calling its timer slot directly, so that a test counts exact steps and
   // does not depend on the clock.
   void ticks(int n)
   {
      for (int i = 0; i < n; i++) {
         view->timerSlot();
      }
   }
};

// Creates the directory when it is missing, since saving an image does not.
QString frameDirectory()
{
   QDir().mkpath(QV_VIEW3D_FRAMES);
   return QV_VIEW3D_FRAMES;
}

void saveFrame(const QImage& image, const QString& name)
{
   EXPECT_TRUE(image.save(frameDirectory() + "/" + name + ".png")) << name.toStdString();
}

// Pixels that are neither the black ground nor the grey of the lines.
int colouredPixels(const QImage& image)
{
   int count = 0;
   for (int y = 0; y < image.height(); y++) {
      for (int x = 0; x < image.width(); x++) {
         const QRgb p = image.pixel(x, y);
         const int r = qRed(p), g = qGreen(p), b = qBlue(p);
         // Neighbouring channels may differ by up to 7 and still count as grey: (100, 104, 110) is
         // grey, (200, 120, 40) is coloured. Black and white have equal channels and so are never
         // counted.
         const bool grey = std::abs(r - g) < 8 && std::abs(g - b) < 8;
         if (!grey) {
            count++;
         }
      }
   }
   return count;
}

TEST(View3DWindow, FramesChangeWhileAgentsWalkAndStayStillWhilePaused)
{
   ShownRoom room(Plan::PartitionedRoom, QSize(480, 360));
   Q3DView& view = *room.view;
   view.camera().tilt = 45.0f;
   view.camera().rotation = 20.0f;
   view.camera().distance = 1.3f;
   ASSERT_TRUE(view.scene().templates[0].built);
   const QImage floor = room.frame();
   saveFrame(floor, "floor-paused");
   // The point map's floor is coloured by its displayed column.
   EXPECT_GT(colouredPixels(floor), 1000);

   ASSERT_TRUE(view.scene().addAgentAt(room.graph, room.floor(2.5, 2.5)));
   ASSERT_TRUE(view.scene().addAgentAt(room.graph, room.floor(3.5, 4.5)));
   ASSERT_TRUE(view.scene().addAgentAt(room.graph, room.floor(6.5, 1.5)));
   // Adding an agent is enough to start the walk; no call to playAgents is needed.
   ASSERT_TRUE(view.isRunning());
   QImage previous = room.frame();
   saveFrame(previous, "walking-0");
   for (int i = 1; i <= 6; i++) {
      // Four ticks must move the figures far enough to change at least one pixel, as each frame is
      // compared with the one just before it.
      room.ticks(4);
      const QImage next = room.frame();
      saveFrame(next, QString("walking-%1").arg(i));
      EXPECT_NE(next, previous) << "frame " << i;
      previous = next;
   }
   // Walking lights the cells the figures reach.
   room.ticks(24 * 3);
   bool lit = false;
   for (const FloorCell& cell : view.scene().floorCells) {
      // A fade below 0 means that the cell is not lit. One lit cell among all of them is enough
      // here.
      lit = lit || cell.data.fade >= 0;
   }
   EXPECT_TRUE(lit);
   saveFrame(room.frame(), "walking-lit");

   view.pauseAgents();
   // The reference is taken after the pause, so the 30 ticks that follow are the only thing that
   // could change the picture.
   const QImage paused = room.frame();
   room.ticks(30);
   const QImage stillPaused = room.frame();
   saveFrame(stillPaused, "agents-paused");
   EXPECT_EQ(paused, stillPaused);
   EXPECT_FALSE(view.isRunning());

   // With the floor off, only lines and figures are drawn.
   view.toggleFilled();
   EXPECT_FALSE(view.fillsFloor());
   // The figures are removed as well, so that only the grey lines remain and the count must be
   // exactly 0.
   view.stopAgents();
   view.scene().clearFiguresAndAgents();
   const QImage bare = room.frame();
   saveFrame(bare, "floor-off");
   EXPECT_EQ(colouredPixels(bare), 0);
}

TEST(View3DWindow, TrailsAreDrawnBehindWalkingFigures)
{
   ShownRoom room;
   Q3DView& view = *room.view;
   // A tilt of 0 looks straight down on the plan.
   view.camera().tilt = 0.0f;
   ASSERT_TRUE(view.scene().addAgentAt(room.graph, room.floor(3.5, 3.5)));
   room.ticks(24 * 8);
   // Pausing keeps the figure in the same place in both frames, and with the floor off the trail
   // is the only colour that can be added.
   view.pauseAgents();
   view.toggleFilled();
   const QImage without = room.frame();
   // The toggle returns the new state, so true means that trails are now on.
   EXPECT_TRUE(view.toggleTrails());
   const QImage with = room.frame();
   saveFrame(with, "trail");
   EXPECT_GT(colouredPixels(with), colouredPixels(without));
}

TEST(View3DWindow, KeysAreTakenByFocusAndMoveTheCameraWhileHeld)
{
   ShownRoom room;
   Q3DView& view = *room.view;
   // The view never grabs the keyboard of the whole application.
   EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
   EXPECT_EQ(view.focusPolicy(), Qt::StrongFocus);

   // A held arrow moves the camera at every tick until it is released;
   // the repeats of a held key do not let it go.
   view.setRotateMode();
   QTest::keyPress(&view, Qt::Key_Right);
   room.ticks(3);
   // A held arrow turns the camera by 1 degree a tick: 3 ticks from 0 give 3.
   EXPECT_FLOAT_EQ(view.camera().rotation, 3.0f);
   // The last argument marks the release as an auto-repeat, which a held key produces on some
   // platforms. If the view took it for a real release, the next tick would leave the rotation at
   // 3.
   QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, QString(), true);
   QApplication::sendEvent(&view, &repeat);
   room.ticks(1);
   EXPECT_FLOAT_EQ(view.camera().rotation, 4.0f);
   QTest::keyRelease(&view, Qt::Key_Right);
   room.ticks(3);
   EXPECT_FLOAT_EQ(view.camera().rotation, 4.0f);

   // The mode when the key went down decides what it moves.
   view.setZoomMode();
   QTest::keyPress(&view, Qt::Key_Up);
   view.setPanMode();
   room.ticks(2);
   // Two ticks of 0.01 each bring the distance from 1 to 0.98. The switch to pan came after the
   // key went down, so panY stays at 0.
   EXPECT_NEAR(view.camera().distance, 0.98f, 1e-6);
   EXPECT_FLOAT_EQ(view.camera().panY, 0.0f);
   QTest::keyRelease(&view, Qt::Key_Up);

   // Page keys cycle the modes, but not out of play loop.
   view.setAddAgentMode();
   QTest::keyPress(&view, Qt::Key_PageUp);
   // One step back from add agent is zoom, and two steps forward from there end at rotate.
   EXPECT_EQ(view.mode(), MODE_ZOOM);
   QTest::keyPress(&view, Qt::Key_PageDown);
   QTest::keyPress(&view, Qt::Key_PageDown);
   EXPECT_EQ(view.mode(), MODE_ROTATE);
   view.setPlayLoopMode();
   QTest::keyPress(&view, Qt::Key_PageUp);
   QTest::keyPress(&view, Qt::Key_PageDown);
   EXPECT_EQ(view.mode(), MODE_PLAY_LOOP);
   const float rotation = view.camera().rotation;
   room.ticks(10);
   // The play loop turns the camera by itself, 0.05 degrees a tick, so 10 ticks add 0.5. The start
   // is read just before, as the earlier key presses have already turned the camera.
   EXPECT_NEAR(view.camera().rotation, rotation + 0.5f, 1e-4);

   QTest::keyPress(&view, Qt::Key_T);
   EXPECT_TRUE(view.showsTrails());
   QTest::keyPress(&view, Qt::Key_T);
   EXPECT_FALSE(view.showsTrails());
}

TEST(View3DWindow, KeyAAddsAnAgentOnlyWhereTheTopLeftCornerLooksAtAFilledCell)
{
   struct Case
   {
      const char* what;
      float tilt;
      float distance;
      int mode;
      size_t agents;
   };
   // The first two cases differ only in the mode, which must not matter to the key. In the last
   // one the line of sight through the corner never meets the floor, so there is no cell to stand
   // on.
   const Case cases[] = {
       {"looking down, corner on the room, rotate mode", 0.0f, 0.6f, MODE_ROTATE, 1},
       {"looking down, corner on the room, pan mode", 0.0f, 0.6f, MODE_PAN, 1},
       {"looking down from far, corner off the plan", 0.0f, 2.5f, MODE_ZOOM, 0},
       {"looking along the floor, corner above the horizon", 90.0f, 1.0f, MODE_ROTATE, 0},
   };
   for (const Case& c : cases) {
      // A new room for each case, so that an agent from one case is not counted in the next.
      ShownRoom room;
      Q3DView& view = *room.view;
      view.camera().tilt = c.tilt;
      view.camera().distance = c.distance;
      switch (c.mode) {
      case MODE_PAN:
         view.setPanMode();
         break;
      case MODE_ZOOM:
         view.setZoomMode();
         break;
      default:
         view.setRotateMode();
         break;
      }
      QTest::keyPress(&view, Qt::Key_A);
      EXPECT_EQ(view.scene().agents.size(), c.agents) << c.what;
      // The view runs exactly when an agent was placed; a refused key press must not start it.
      EXPECT_EQ(view.isRunning(), c.agents > 0) << c.what;
   }
}

// A move of the pointer with the buttons held, delivered at once.
void moveTo(QWidget& widget, QPoint point, Qt::MouseButtons buttons)
{
   // A move changes no button, so the button argument is NoButton, while the buttons argument says
   // which ones are held.
   QMouseEvent move(QEvent::MouseMove, point, widget.mapToGlobal(point), Qt::NoButton, buttons,
                    Qt::NoModifier);
   QApplication::sendEvent(&widget, &move);
}

TEST(View3DWindow, MouseDragsStopAtTheLimitsAndTheWheelZooms)
{
   ShownRoom room;
   Q3DView& view = *room.view;
   view.setRotateMode();
   QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
   moveTo(view, QPoint(100, 50), Qt::LeftButton); // 50 up: tilt 60 + 25
   EXPECT_FLOAT_EQ(view.camera().tilt, 85.0f);
   // Another 50 pixels at half a degree each would make 110, so the tilt is held at 90.
   moveTo(view, QPoint(100, 0), Qt::LeftButton);
   EXPECT_FLOAT_EQ(view.camera().tilt, 90.0f);
   // 230 pixels down are worth 115 degrees, more than the whole range, so the tilt stops at 0.
   moveTo(view, QPoint(100, 230), Qt::LeftButton);
   EXPECT_FLOAT_EQ(view.camera().tilt, 0.0f);
   QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 230));
   // Moving without a button does nothing.
   moveTo(view, QPoint(10, 10), Qt::NoButton);
   EXPECT_FLOAT_EQ(view.camera().tilt, 0.0f);

   // The right button always pans.
   view.setZoomMode();
   QTest::mousePress(&view, Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
   // 20 pixels to the left pan by 0.1, or 0.005 a pixel. The distance must stay at 1 although the
   // view is in zoom mode.
   moveTo(view, QPoint(80, 100), Qt::RightButton);
   QTest::mouseRelease(&view, Qt::RightButton, Qt::NoModifier, QPoint(80, 100));
   EXPECT_FLOAT_EQ(view.camera().panX, 0.1f);
   EXPECT_FLOAT_EQ(view.camera().distance, 1.0f);

   // An angle delta of 120 is one notch of a common wheel and brings the distance from 1 to 0.88.
   QWheelEvent notch(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, 120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
   QApplication::sendEvent(&view, &notch);
   EXPECT_NEAR(view.camera().distance, 0.88f, 1e-6);
   // A delta of 4 is a thirtieth of a notch; in proportion it would give 0.876, but so small a
   // turn is ignored.
   QWheelEvent tiny(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, 4), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
   QApplication::sendEvent(&view, &tiny);
   EXPECT_NEAR(view.camera().distance, 0.88f, 1e-6);

   // A left click in add-agent mode places an agent under the pointer.
   view.camera() = View3DCamera();
   view.camera().tilt = 0.0f;
   view.setAddAgentMode();
   // 24 pixels right of and above the centre: half a cell each way.
   QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(184, 96));
   ASSERT_EQ(view.scene().agents.size(), 1u);
   const PixelRef cell =
       room.graph.getPointMaps().getDisplayedPointMap().pointToCell(Point2f(3.5, 3.5));
   // The figure starts in scene units, so it is turned back into a world point. Comparing cells
   // instead of coordinates leaves room for rounding.
   const Point2f start = view.scene().figures[0].startPosition;
   EXPECT_EQ(room.graph.getPointMaps().getDisplayedPointMap().pointToCell(
                 view.scene().toWorld(start)),
             cell);
}

TEST(View3DWindow, OnlyALevel4RedrawRebuildsTheSceneAndDropsTheFigures)
{
   ShownRoom room;
   Q3DView& view = *room.view;
   ASSERT_TRUE(view.scene().addAgentAt(room.graph, room.floor(2.5, 2.5)));
   for (int level : {1, 2, 3}) {
      room.doc.requestViewRedraw(QGraphDoc::VIEW_3D, level);
      // The paint takes up the request, which is why the pending level is 0 afterwards.
      room.frame();
      EXPECT_EQ(room.doc.pendingRedrawLevel(QGraphDoc::VIEW_3D), 0) << level;
      EXPECT_EQ(view.scene().figures.size(), 1u) << level;
      EXPECT_TRUE(view.isRunning()) << level;
   }
   // Level 4 builds the scene anew, and the figures and agents, which belong to the old one, go
   // with it.
   room.doc.requestViewRedraw(QGraphDoc::VIEW_3D, 4);
   room.frame();
   EXPECT_EQ(view.scene().figures.size(), 0u);
   EXPECT_EQ(view.scene().agents.size(), 0u);
   EXPECT_FALSE(view.isRunning());
}

TEST(View3DWindow, ChangingTheDisplayedPointMapDropsEveryAgent)
{
   ShownRoom room;
   Q3DView& view = *room.view;
   ASSERT_TRUE(view.scene().addAgentAt(room.graph, room.floor(2.5, 2.5)));
   ASSERT_TRUE(view.scene().addAgentAt(room.graph, room.floor(3.5, 2.5)));
   // A new grid is a new, unprocessed point map in front.
   ASSERT_TRUE(room.graph.defineGrid(1.0, Point2f(0.5, 0.5)));
   room.ticks(24);
   EXPECT_EQ(view.scene().agents.size(), 2u); // no step without a processed map
   // The change of map is noticed when the view paints, not when it ticks, so the agents are still
   // there before this frame.
   room.frame();
   EXPECT_EQ(view.scene().agents.size(), 0u);
   EXPECT_EQ(view.scene().figures.size(), 0u);
   // The new map is not processed, so no floor is built for it.
   EXPECT_FALSE(view.scene().templates[0].built);
   // Removing it brings the first map back: a floor again, but no agent.
   room.graph.removeDisplayedMap();
   room.frame();
   EXPECT_TRUE(view.scene().templates[0].built);
   EXPECT_EQ(view.scene().agents.size(), 0u);
}

TEST(View3DWindow, WhileAJobRunsTheModelIsLeftAloneAndTheRebuildWaitsForItsEnd)
{
   ShownRoom room;
   Q3DView& view = *room.view;
   ASSERT_TRUE(view.scene().addAgentAt(room.graph, room.floor(2.5, 2.5)));
   CMSCommunicator job(&room.doc);
   // A document with a communicator counts as busy, and the view must not touch the model until it
   // is cleared.
   room.doc.setCommunicator(&job);
   // No figure steps, and no floor read from the point map.
   const int tick = view.scene().figures[0].tick;
   room.ticks(30);
   EXPECT_EQ(view.scene().figures[0].tick, tick);
   view.pauseAgents();
   // Without figures, the floor is the only thing that could still colour a pixel.
   view.scene().clearFiguresAndAgents();
   const QImage duringJob = room.frame();
   saveFrame(duringJob, "during-job");
   EXPECT_EQ(colouredPixels(duringJob), 0);
   // A level-4 request made during the job is taken up after it.
   ASSERT_TRUE(view.scene().addAgentAt(room.graph, room.floor(2.5, 2.5)));
   room.doc.requestViewRedraw(QGraphDoc::VIEW_3D, 4);
   // This paint comes during the job and must leave the request waiting, so the figure is still
   // there. The first frame after the job carries it out.
   room.frame();
   EXPECT_EQ(view.scene().figures.size(), 1u);
   room.doc.setCommunicator(nullptr);
   room.frame();
   EXPECT_EQ(view.scene().figures.size(), 0u);
   view.pauseAgents();
   // The floor is drawn again after the rebuild. Its colour comes from the displayed column, as
   // before the job.
   EXPECT_GT(colouredPixels(room.frame()), 1000);
}

TEST(View3DWindow, AViewThatOutlivesItsDocumentNoLongerReachesForIt)
{
   // Held by a pointer so that it can be destroyed while the view lives on, the reverse of the
   // order in ShownRoom.
   auto doc = std::make_unique<QGraphDoc>();
   addProcessedRoom(*doc->graph(), 0, 0, 6, 6);
   Q3DView view(doc.get());
   view.resize(200, 150);
   view.show();
   ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
   view.updateGL();
   ASSERT_TRUE(view.scene().addAgentAt(*doc->graph(), view.scene().toUnit(Point2f(2.5, 2.5))));
   doc.reset();
   EXPECT_EQ(view.document(), nullptr);
   for (int i = 0; i < 30; i++) {
      view.timerSlot();
   }
   view.updateGL();
   // The key and the click would both look for a cell in the point map, so they must cope with
   // having no document.
   QTest::keyPress(&view, Qt::Key_A);
   QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 75));
   EXPECT_TRUE(view.close());
}

// Writes input files into a temporary directory that is removed together with this object, so it
// must outlive every use of the paths.
struct Files
{
   QTemporaryDir dir;
   QString write(const QString& name, const std::string& text)
   {
      const QString path = dir.path() + "/" + name;
      // The path is encoded the way the file system expects, so names with letters outside ASCII
      // work with the standard stream. Binary mode keeps the line ends as given, and the stream
      // closes on return, so the file is complete when the path is used.
      std::ofstream out(QFile::encodeName(path).constData(), std::ios::binary);
      out << text;
      return path;
   }
};

TEST(View3DWindow, AgentProgramsAreAskedForAndUnreadableOnesReported)
{
   ShownRoom room;
   Q3DView& view = *room.view;
   Files files;
   struct Case
   {
      const char* what;
      QStringList answer;
      std::vector<QString> boxes;
      int selection;
   };
   const QString good = files.write("prögram.txt", "destination selection: standard\nsteps: 4\nbins: 9\n");
   const QString bad = files.write("bad.txt", "destination selection: standard\nrule order: 7\n");
   // The bad program names the standard selection before the line that is refused, yet SEL_LENGTH
   // is expected: nothing of a half-read program may remain. When two files are answered only the
   // first is read, so good followed by bad loads without a message.
   const std::vector<Case> cases = {
       {"cancelled", {}, {}, AgentProgram::SEL_LENGTH},
       {"empty name", {QString()}, {"No file selected"}, AgentProgram::SEL_LENGTH},
       {"missing file", {files.dir.path() + "/none.txt"}, {"Unable to understand agent program"},
        AgentProgram::SEL_LENGTH},
       {"not a program", {bad}, {"Unable to understand agent program"}, AgentProgram::SEL_LENGTH},
       {"a program with a name beyond Latin-1", {good, bad}, {}, AgentProgram::SEL_STANDARD},
   };
   for (const Case& c : cases) {
      // Back to the default program, so that a selection loaded by one case cannot pass for the
      // result of the next.
      view.scene().agentProgram = AgentProgram();
      ASSERT_TRUE(view.scene().addAgentAt(room.graph, room.floor(2.5, 2.5)));
      ScriptedPrompts prompts;
      // Answers are queued before the call, because the command asks for its file while it runs.
      prompts.fileAnswers.push_back(c.answer);
      view.loadAgentProgram();
      ASSERT_GE(prompts.shown.size(), 1u) << c.what;
      EXPECT_EQ(prompts.shown[0].text, "Import") << c.what;
      EXPECT_EQ(prompts.shown[0].filter, "Text files (*.txt)\nAll files (*.*)") << c.what;
      EXPECT_EQ(prompts.boxTexts(), c.boxes) << c.what;
      for (const auto& shown : prompts.shown) {
         if (shown.kind == ScriptedPrompts::Kind::Warning) {
            EXPECT_EQ(shown.title, "Quelvanor") << c.what;
         }
      }
      EXPECT_EQ(view.scene().agentProgram.destinationSelection, c.selection) << c.what;
      // True for any named file, even one that cannot be read: the agents are dropped in that case
      // too. Only a cancelled dialog or an empty name leaves the agent in place.
      const bool loaded = !c.answer.isEmpty() && !c.answer.first().isEmpty();
      EXPECT_EQ(view.scene().agents.size(), loaded ? 0u : 1u) << c.what;
      view.scene().clearFiguresAndAgents();
   }
}

TEST(View3DWindow, TraceFilesAreImportedAndBrokenOnesReported)
{
   ShownRoom room;
   Q3DView& view = *room.view;
   Files files;
   {
      ScriptedPrompts prompts;
      prompts.fileAnswers.push_back({QString(QV_TEST_DATA) + "/traces.xml"});
      view.importTraces();
      // A single prompt means that the file dialog was the only one, with no warning after it.
      ASSERT_EQ(prompts.shown.size(), 1u);
      EXPECT_EQ(prompts.shown[0].text, "Import Traces");
      EXPECT_EQ(prompts.shown[0].filter, "XML files (*.xml)\nText files (*.txt)\nAll files (*.*)");
      EXPECT_EQ(view.scene().traces.size(), 2u);
      EXPECT_EQ(view.scene().figures.size(), 2u);
   }
   {
      // Broken after one whole trace: that one is kept and the user told.
      ScriptedPrompts prompts;
      // The second trace breaks off inside an attribute. The count of 1 below also shows that an
      // import replaces the two traces loaded before it.
      prompts.fileAnswers.push_back({files.write(
          "broken.xml", R"(<traceset><trace><event x="1" y="1" t="1"/></trace><trace><event x="2)")});
      view.importTraces();
      ASSERT_EQ(prompts.boxTexts().size(), 1u);
      EXPECT_EQ(view.scene().traces.size(), 1u);
      EXPECT_EQ(view.scene().figures.size(), 1u);
   }
   {
      // Plain text imports nothing and says nothing.
      ScriptedPrompts prompts;
      prompts.fileAnswers.push_back({files.write("plain.txt", "1 2 3\n4 5 6\n")});
      view.importTraces();
      EXPECT_TRUE(prompts.boxTexts().empty());
      // The trace from the broken file is gone as well, so an import that finds nothing still
      // empties the list.
      EXPECT_EQ(view.scene().traces.size(), 0u);
   }
   {
      ScriptedPrompts prompts;
      prompts.fileAnswers.push_back({QString()});
      view.importTraces();
      EXPECT_EQ(prompts.boxTexts(), std::vector<QString>{"No file selected"});
   }
   // The traces walk: played long enough, a figure shows.
   {
      ScriptedPrompts prompts;
      // The tags are in mixed case here and in lower case above; both are accepted.
      prompts.fileAnswers.push_back({files.write(
          "walk.xml",
          R"(<TraceSet><Trace><event x="1.5" y="1.5" t="1"/><event x="2.5" y="1.5" t="2"/><event x="3.5" y="2.5" t="3"/></Trace></TraceSet>)")});
      view.importTraces();
      view.camera().tilt = 30.0f;
      view.playAgents();
      room.ticks(24 * 2);
      EXPECT_TRUE(view.scene().figures[0].shown);
      saveFrame(room.frame(), "trace-walking");
      // The last event is at t = 3. The figure is still shown after 48 ticks, and by 120 ticks in
      // all its trace is over and it is hidden.
      room.ticks(24 * 3);
      EXPECT_FALSE(view.scene().figures[0].shown);
   }
}

} // namespace

int main(int argc, char** argv)
{
   // The helper's result is the exit status, so a failed test reaches whoever started the program.
   return runOpenGlTests(argc, argv);
}
