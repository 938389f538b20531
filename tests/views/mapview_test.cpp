/*
 * Drives a map view through its fixture and checks what it draws and how it reacts to redraw
 * requests. Most tests fill the model with an office plan, ask the document for a redraw at some
 * level, force a paint, and then read the view's transform, its request flags, its count of draw
 * steps or the rendered picture. The order matters: a level waits in the document until the view
 * takes it, and the view's own requests wait for a paint. Tests that wait instead of painting
 * leave the work to the event loop.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QMdiSubWindow>
#include <QWheelEvent>

#include "app/cmscommunicator.h"
#include "app/graphdoc.h"
#include "apptest.h"
#include "document/metagraph.h"
#include "mapview_fixture.h"
#include "officeplan.h"
#include "views/mapview.h"
#include "waiting.h"

namespace {

using MapViewTest = MapViewFixture;

// Forces the alpha byte to opaque, so that comparisons depend on red, green and blue alone.
QRgb at(const QImage& image, int x, int y)
{
   return image.pixel(x, y) | 0xFF000000u;
}

// Each comparison adds 0 or 1, so a result of 0 means the whole image has the given colour. The
// colour gets the same opaque alpha as the pixels, otherwise equal colours could count as
// different.
int pixelsNot(const QImage& image, QRgb colour)
{
   int n = 0;
   for (int y = 0; y < image.height(); y++) {
      for (int x = 0; x < image.width(); x++) {
         n += at(image, x, y) != (colour | 0xFF000000u);
      }
   }
   return n;
}

TEST_F(MapViewTest, ADocumentOfPointMapsOnlyIsNeverFittedAndShowsTheBackground)
{
   officeplan::addWalls(model());
   officeplan::addVisibilityGraph(model());
   // the drawing goes: only the point map is left
   model().getDrawing().clear();
   // Emptying the drawing is not enough for this setup: the state bit is cleared as well, and the
   // assert below stops the test if any bit of the mask is still set.
   model().clearStateBits(MetaGraph::LINEDATA);
   ASSERT_EQ(model().getState() & 0x124, 0);
   document->requestViewRedraw(QGraphDoc::VIEW_MAP, QGraphDoc::REDRAW_RECENTRE);
   paint();
   EXPECT_FALSE(view->isFitted());
   const QImage image = picture();
   EXPECT_EQ(pixelsNot(image, window().backgroundColour), 0);
}

TEST_F(MapViewTest, FirstPaintWithDrawingFitsAndDrawsTheDocument)
{
   officeplan::addWalls(model());
   officeplan::addVisibilityGraph(model());
   document->requestViewRedraw(QGraphDoc::VIEW_MAP, QGraphDoc::REDRAW_TOTAL);
   paint();
   ASSERT_TRUE(view->isFitted());
   // The unit is plan length per pixel, and the larger ratio wins so that both sides of the 40 by
   // 24 plan fit. A view of 400 by 300 pixels would give max(0.1, 0.08) = 0.1, and the plan would
   // then take 400 by 240 pixels.
   EXPECT_DOUBLE_EQ(view->transform().unit, std::max(40.0 / view->width(), 24.0 / view->height()));
   EXPECT_FALSE(view->drawingInProgress());
   const QImage image = picture();
   EXPECT_GT(pixelsNot(image, window().backgroundColour), image.width() * image.height() / 2);
   image.save(QString(QV_ARTEFACT_DIR) + "/mapview_window.png");
}

TEST_F(MapViewTest, WheelOfDeltaZeroKeepsTheUnitAndCentresOnTheMiddlePixel)
{
   officeplan::addWalls(model());
   redraw();
   ASSERT_TRUE(view->isFitted());
   const double unit = view->transform().unit;
   // Integer division picks a real pixel: a width of 400 gives 399 / 2 = 199, just left of the
   // true centre.
   const QPoint middle((view->width() - 1) / 2, (view->height() - 1) / 2);
   // Must be read before the event is sent, because the wheel moves the centre and the same pixel
   // would then map to another point.
   const Point2f expected = view->logicalPoint(middle);
   QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 0), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
   QApplication::sendEvent(view, &wheel);
   EXPECT_DOUBLE_EQ(view->transform().unit, unit);
   EXPECT_DOUBLE_EQ(view->transform().worldCentre.x, expected.x);
   EXPECT_DOUBLE_EQ(view->transform().worldCentre.y, expected.y);
   EXPECT_TRUE(view->fullRedrawRequested());
   // an even-sized view: the middle pixel is not the screen centre
   EXPECT_NE(view->physicalPixel(Point2f(20, 12)), middle);

   // A negative delta zooms out: at -30 each pixel covers twice the length it did before.
   QWheelEvent out(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -30), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
   QApplication::sendEvent(view, &out);
   EXPECT_DOUBLE_EQ(view->transform().unit, 2 * unit);
}

TEST_F(MapViewTest, ZoomToOneSelectedPointGivesAHundredthOfTheFit)
{
   officeplan::addWalls(model());
   officeplan::addVisibilityGraph(model());
   redraw();
   const double fitUnit = view->transform().unit;
   // a click selects with a rectangle of no size
   model().selectRegion(Rect2f(Point2f(5.3, 5.3), Point2f(5.3, 5.3)), false);
   ASSERT_EQ(model().getSelectionCount(), 1);
   view->OnViewZoomsel();
   // The selection holds a single point, so the zoom ends at a fixed fraction of the fitted unit.
   // The division may round differently in the view, hence the tolerance.
   EXPECT_NEAR(view->transform().unit, fitUnit / 100, 1e-12);
   EXPECT_TRUE(view->fullRedrawRequested());
   const Rect2f bounds = model().getSelectionBounds();
   EXPECT_DOUBLE_EQ(view->transform().worldCentre.x, (bounds.min.x + bounds.max.x) / 2);

   // nothing selected: nothing changes
   model().clearSelection();
   paint();
   const double unit = view->transform().unit;
   view->OnViewZoomsel();
   EXPECT_DOUBLE_EQ(view->transform().unit, unit);
}

TEST_F(MapViewTest, WhileAnotherViewPaintsTheDocumentThisViewDrawsNothing)
{
   officeplan::addWalls(model());
   redraw();
   ASSERT_TRUE(view->isFitted());
   // Only the address of this variable matters: it is the key that stands for another view holding
   // the lock.
   int other = 0;
   ASSERT_TRUE(model().tryLock(&other));
   const int before = view->drawStepsRun();
   document->requestViewRedraw(QGraphDoc::VIEW_MAP, QGraphDoc::REDRAW_TOTAL);
   paint();
   EXPECT_EQ(view->drawStepsRun(), before);
   // The refused paint must leave the lock with its owner, neither taking it over nor releasing
   // it.
   EXPECT_EQ(model().m_lockOwner, &other);
   model().unlock(&other);
   // The document gets no second request here: a plain repaint has to be enough for the view to
   // catch up.
   view->update();
   paint();
   EXPECT_GT(view->drawStepsRun(), before);
   EXPECT_EQ(model().m_lockOwner, nullptr);
}

TEST_F(MapViewTest, RedrawLevelsTurnIntoRequests)
{
   officeplan::addWalls(model());
   officeplan::addVisibilityGraph(model());
   officeplan::addAxialMap(model());
   redraw();
   ASSERT_EQ(model().getFrontClass(), MetaGraph::VIEWAXIAL);
   struct Case
   {
      int front;
      int level;
      bool full, partial, fitted;
   };
   // The same graph level asks for a full redraw with the axial map in front but only a partial
   // one with the visibility graph in front. The total level is full in either case shown and
   // keeps the fit, while recentring drops it.
   const Case cases[] = {
       {MetaGraph::SHOWAXIALTOP, QGraphDoc::REDRAW_GRAPH, true, false, true},
       {MetaGraph::SHOWVGATOP, QGraphDoc::REDRAW_GRAPH, false, true, true},
       {MetaGraph::SHOWVGATOP, QGraphDoc::REDRAW_TOTAL, true, false, true},
       {MetaGraph::SHOWAXIALTOP, QGraphDoc::REDRAW_RECENTRE, true, false, false},
   };
   for (const Case& c : cases) {
      // Settles the requests left by the previous row, so that the flags read below come from this
      // row alone.
      paint();
      model().setViewClass(c.front);
      ASSERT_TRUE(view->isFitted() || c.level == QGraphDoc::REDRAW_RECENTRE);
      document->requestViewRedraw(QGraphDoc::VIEW_MAP, c.level);
      // Takes the level from the document, leaving 0 there, and turns it into the view's own flags
      // without painting, so they can still be inspected.
      view->checkPendingRedraw();
      EXPECT_EQ(view->fullRedrawRequested(), c.full) << c.level;
      EXPECT_EQ(view->partialRedrawRequested(), c.partial) << c.level;
      EXPECT_EQ(view->isFitted(), c.fitted) << c.level;
      EXPECT_EQ(document->pendingRedrawLevel(QGraphDoc::VIEW_MAP), 0) << c.level;
   }
   // The last row gave up the fit, and the next paint has to restore it.
   paint();
   EXPECT_TRUE(view->isFitted());
}

TEST_F(MapViewTest, RedrawWaitsWhileTheDocumentIsBusy)
{
   officeplan::addWalls(model());
   paint();
   const int steps = view->drawStepsRun();
   CMSCommunicator job(document);
   // While a communicator is set the document counts as busy, so the paint below must leave the
   // level pending and run no draw step.
   document->setCommunicator(&job);
   document->requestViewRedraw(QGraphDoc::VIEW_MAP, QGraphDoc::REDRAW_TOTAL);
   paint();
   EXPECT_TRUE(view->redrawDeferred());
   EXPECT_EQ(document->pendingRedrawLevel(QGraphDoc::VIEW_MAP), QGraphDoc::REDRAW_TOTAL);
   EXPECT_EQ(view->drawStepsRun(), steps);
   // the job ends: the deferred level is taken at the next timer tick
   document->setCommunicator(nullptr);
   EXPECT_TRUE(waitFor([&] { return !view->redrawDeferred(); }, 2000));
   EXPECT_EQ(document->pendingRedrawLevel(QGraphDoc::VIEW_MAP), 0);
   EXPECT_GT(view->drawStepsRun(), steps);
}

// A release that erases its band and asks for a redraw in the same breath
// (a selection, zoom to selection): the event loop alone, with no paint
// forced, must bring the redraw after the mark.
TEST_F(MapViewTest, ARedrawAskedForWithAMarkFollowsInThePaintAfterIt)
{
   officeplan::addWalls(model());
   officeplan::addVisibilityGraph(model());
   redraw();
   // Drawing may go on over several timer paints; letting it finish keeps those steps out of the
   // counts taken below.
   ASSERT_TRUE(waitFor([&] { return !view->drawingInProgress(); }, 3000));
   struct Case
   {
      const char* gesture;
      std::function<void()> run;
   };
   // Follows Qt's convention: a move names no button but reports the left one as held, and a
   // release names the left button with none held any more.
   auto send = [this](QEvent::Type type, QPoint at) {
      const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
      const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
      QMouseEvent event(type, at, view->mapToGlobal(at), button, held, Qt::NoModifier);
      QApplication::sendEvent(view, &event);
   };
   // The order of the rows matters: the band around the plan's centre (20, 12) leaves the
   // selection that the second row zooms to.
   const Case cases[] = {
       {"band selection",
        [&] {
           send(QEvent::MouseButtonPress, view->physicalPixel(Point2f(18, 11)));
           send(QEvent::MouseMove, view->physicalPixel(Point2f(22, 13)));
           send(QEvent::MouseButtonRelease, view->physicalPixel(Point2f(22, 13)));
        }},
       {"zoom to selection", [&] { view->OnViewZoomsel(); }},
   };
   for (const Case& c : cases) {
      const int steps = view->drawStepsRun();
      c.run();
      // Clear flags alone prove nothing, since they are also clear when no redraw was ever asked
      // for; the step count must have grown too.
      EXPECT_TRUE(waitFor([&] {
         return !view->fullRedrawRequested() && !view->partialRedrawRequested() &&
                view->drawStepsRun() > steps;
      }, 2000)) << c.gesture;
      EXPECT_GT(model().getSelectionCount(), 0) << c.gesture;
   }
}

TEST_F(MapViewTest, LargeMapIsCompletedByTimerPaintsChunkByChunk)
{
   MetaGraph& doc = model();
   doc.getDrawing().push_back(SpacePixelGroup<ShapeMap>(pstring("Plan")));
   auto& set = doc.getDrawing().tail();
   set.push_back(ShapeMap(pstring("Walls"), 0));
   set.tail().show = 0;
   // The layer holds no shapes that could give it an extent, so the regions are set by hand.
   set.m_region = Rect2f(Point2f(0, 0), Point2f(150, 150));
   doc.getDrawing().m_region = set.m_region;
   doc.setStateBits(MetaGraph::LINEDATA);
   doc.defineGrid(1.0, Point2f(0, 0));
   doc.getDisplayedPointMap().floodFillPoints(Point2f(75, 75), 0, nullptr);
   // A spacing of 1 over 150 by 150 gives roughly 22500 points, enough that one paint cannot
   // finish the map.
   ASSERT_GT(doc.getDisplayedPointMap().getPointCount(), 20004);
   document->requestViewRedraw(QGraphDoc::VIEW_MAP, QGraphDoc::REDRAW_TOTAL);
   paint();
   const int first = view->drawStepsRun();
   EXPECT_TRUE(view->drawingInProgress());
   EXPECT_TRUE(waitFor([&] { return !view->drawingInProgress(); }, 3000));
   // No paint is forced after the first, so these further steps come from the event loop.
   EXPECT_GE(view->drawStepsRun() - first, 2);
}

} // namespace
