/*
 * Sends mouse events, tool tip requests and slot calls to a real map view and checks what they do
 * to the model, to the view's mode and to its transform. The fixture cuts the view's connections
 * to the document, so fills, isovists and all-line maps are seen as signals by a QSignalSpy, while
 * selections, lines and cell edits reach the model at once. World positions become pixels through
 * pixelOf, which is right only after a redraw has fitted the view. The closing tests save or copy
 * the picture, with file names queued in prompts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHelpEvent>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QSignalSpy>

#include "app/cmscommunicator.h"
#include "app/graphdoc.h"
#include "apptest.h"
#include "document/metagraph.h"
#include "mapview_fixture.h"
#include "officeplan.h"
#include "picturerender.h"
#include "views/mapview.h"

namespace {

// Gestures on a map view of 400 x 260 pixels fitted to its document.
class GestureTest : public MapViewFixture
{
protected:
   void send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers mods)
   {
      // A move comes with no button, so a drag made here reports none held: the view has to
      // remember from the press which button is down. A release likewise reports none, as Qt does
      // once the last button is up.
      const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
      QMouseEvent event(type, at, view->mapToGlobal(at), button, held, mods);
      // sendEvent delivers before it returns, so the event may live on the stack and the model can
      // be checked straight after.
      QApplication::sendEvent(view, &event);
      // the marks a gesture asks for are drawn as it goes
      view->repaint();
   }
   void press(QPoint at, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier)
   {
      send(QEvent::MouseButtonPress, at, b, m);
   }
   void release(QPoint at, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier)
   {
      send(QEvent::MouseButtonRelease, at, b, m);
   }
   void move(QPoint at, Qt::KeyboardModifiers m = Qt::NoModifier)
   {
      send(QEvent::MouseMove, at, Qt::NoButton, m);
   }
   void click(QPoint at, Qt::MouseButton b = Qt::LeftButton)
   {
      press(at, b);
      release(at, b);
   }
   // The answer holds for the current scale and centre, so take it again after a zoom, a pan or a
   // redraw that fits the view.
   QPoint pixelOf(double x, double y) { return view->physicalPixel(Point2f(x, y)); }

   // The office with its visibility graph in front, fitted.
   PointMap& office()
   {
      officeplan::addWalls(model());
      PointMap& map = officeplan::addVisibilityGraph(model());
      redraw();
      return map;
   }

   // The office floor filled with points, its graph not made: the floor
   // the pencil and eraser work on.
   PointMap& filledFloor()
   {
      officeplan::addWalls(model());
      model().defineGrid(1.0, Point2f(0, 0));
      PointMap& floor = model().getDisplayedPointMap();
      floor.floodFillPoints(Point2f(20, 12), 0, nullptr);
      redraw();
      return floor;
   }

   // An empty editable data map over the office, in front.
   ShapeMap& editableDataMap()
   {
      officeplan::addWalls(model());
      ShapeMap& map = model().getDataMaps().at(static_cast<size_t>(model().addDataMap("Sketch")));
      map.initGrid(4, officeplan::extent());
      map.editable = 1;
      redraw();
      return map;
   }
};

TEST_F(GestureTest, SelectionBandOfOnePixelSelectsAtThePressPoint)
{
   PointMap& map = office();
   const QPoint at = pixelOf(30.2, 5.3);
   press(at);
   move(at + QPoint(1, 1));
   release(at + QPoint(1, 1));
   ASSERT_EQ(model().getSelectionCount(), 1);
   const Rect2f bounds = model().getSelectionBounds();
   const Point2f pressed = view->logicalPoint(at);
   // Cells are compared, not coordinates, because the press point was rounded to a pixel.
   EXPECT_EQ(map.pointToCell(bounds.min), map.pointToCell(pressed));

   // a band of several cells selects them all; Shift adds to the selection
   press(pixelOf(2.2, 2.2));
   move(pixelOf(6.8, 0.6));
   release(pixelOf(6.8, 0.6));
   const int band = model().getSelectionCount();
   EXPECT_GT(band, 4);
   // One more than the band shows two things: the band replaced the first selection, which held
   // this same cell, and Shift then added the cell to it.
   press(at, Qt::LeftButton, Qt::ShiftModifier);
   release(at, Qt::LeftButton, Qt::ShiftModifier);
   EXPECT_EQ(model().getSelectionCount(), band + 1);
}

// The second press of a double click is swallowed; its release, finding the
// left button let go by the first release, is the mode's other-button
// release.
TEST_F(GestureTest, DoubleClickUndoesWhatItsFirstClickBegan)
{
   struct Case
   {
      const char* mode;
      std::function<void()> choose;
      std::function<bool()> begun; // after the first click
   };
   const Case cases[] = {
       {"select", [this] { view->OnEditSelect(); }, [this] { return model().getSelectionCount() == 1; }},
       {"line",
        [this] { view->OnEditLineTool(); },
        [this] { return view->mode() == (QQuelvaneView::MODE_LINE | QQuelvaneView::BIT_BAND_LINE); }},
       {"polygon",
        [this] { view->OnEditPolygon(); },
        [this] { return view->mode() == (QQuelvaneView::MODE_POLYGON | QQuelvaneView::BIT_BAND_LINE); }},
   };
   // Both maps are needed in one model, since the loop puts the floor in front for the selection
   // case and the sketch for the other two.
   ShapeMap& sketch = editableDataMap();
   officeplan::addVisibilityGraph(model());
   redraw();
   for (const Case& c : cases) {
      // the selection is made on the floor, the lines in the sketch
      model().setViewClass(std::string(c.mode) == "select" ? MetaGraph::SHOWVGATOP : MetaGraph::SHOWSHAPETOP);
      redraw();
      c.choose();
      const QPoint at = pixelOf(30.2, 5.3);
      press(at);
      release(at);
      // Stops here if the first click began nothing; the checks after the double click would then
      // pass without showing anything was undone.
      ASSERT_TRUE(c.begun()) << c.mode;
      send(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::NoModifier);
      release(at);
      EXPECT_FALSE(c.begun()) << c.mode;
      EXPECT_EQ(model().getSelectionCount(), 0) << c.mode;
      EXPECT_EQ(view->mode() & QQuelvaneView::BIT_BAND_LINE, 0) << c.mode;
      EXPECT_EQ(sketch.getShapeCount(), 0) << c.mode;
   }
}

TEST_F(GestureTest, PolygonClosesOnlyOnceItHasThreeVertices)
{
   ShapeMap& map = editableDataMap();
   view->OnEditPolygon();
   // Taken once and used throughout, since nothing in this test moves the view. The first click
   // alone makes no shape; the second turns the two points into the one counted below.
   const QPoint a = pixelOf(5, 5), b = pixelOf(15, 5), c = pixelOf(15, 9);
   click(a);
   click(b);
   ASSERT_EQ(map.getShapeCount(), 1);
   // two vertices: a click on the first adds a third
   click(a + QPoint(2, 0));
   EXPECT_EQ(map.shapeAt(0).vertexCount(), 3);
   EXPECT_FALSE(map.shapeAt(0).isClosed());
   click(c);
   // Close enough to the first vertex, and with four vertices by now, this click closes the shape.
   // It adds no vertex, so the count stays 4.
   click(a + QPoint(1, 1));
   ASSERT_EQ(map.getShapeCount(), 1);
   EXPECT_TRUE(map.shapeAt(0).isClosed());
   EXPECT_EQ(map.shapeAt(0).vertexCount(), 4);
   EXPECT_TRUE(document->isModified());
}

TEST_F(GestureTest, APolygonInProgressIsDroppedByAToolChangeAnotherMapInFrontOrARightClick)
{
   // an editable data map of the name put in front; its index
   auto sketchMap = [this](const char* name) {
      const int index = model().addDataMap(name);
      ShapeMap& map = model().getDataMaps().at(static_cast<size_t>(index));
      map.initGrid(4, officeplan::extent());
      map.editable = 1;
      redraw();
      // An index is handed back rather than a reference, because the loop and one of the
      // interruptions add further maps to the same collection.
      return static_cast<size_t>(index);
   };
   struct Case
   {
      const char* what;
      std::function<void()> interrupt;
   };
   const Case cases[] = {
       {"a change of tool", [this] { view->OnEditLineTool(); }},
       {"another map in front", [&] { sketchMap("Other"); }},
       {"a right click", [this] { click(pixelOf(30, 20), Qt::RightButton); }},
   };
   officeplan::addWalls(model());
   for (const Case& c : cases) {
      const size_t sketch = sketchMap(c.what);
      view->OnEditPolygon();
      click(pixelOf(5, 5));
      click(pixelOf(15, 5));
      click(pixelOf(15, 9));
      ASSERT_EQ(model().getDataMaps().at(sketch).getShapeCount(), 1) << c.what;
      c.interrupt();
      // Looked up by index in the whole collection, as the sketch may be behind another map by
      // now.
      EXPECT_EQ(model().getDataMaps().at(sketch).getShapeCount(), 0) << c.what;
      EXPECT_EQ(view->mode() & QQuelvaneView::BIT_BAND_LINE, 0) << c.what;

      // a new polygon starts afresh in the map in front: its first two
      // clicks make a line, the third carries on from it
      view->OnEditPolygon();
      ShapeMap* front = model().displayedDataMap();
      ASSERT_NE(front, nullptr);
      const int before = front->getShapeCount();
      click(pixelOf(5, 15));
      click(pixelOf(15, 15));
      ASSERT_EQ(front->getShapeCount(), before + 1) << c.what;
      const VemoShape& drawn = front->shapeAt(before);
      EXPECT_TRUE(drawn.isLine()) << c.what;
      // A chain left over from the dropped polygon would start at (15, 9) and give another length.
      // The half unit allows for clicks landing on whole pixels.
      EXPECT_NEAR(drawn.region.length(), 10.0, 0.5) << c.what;
      click(pixelOf(15, 19));
      EXPECT_EQ(front->shapeAt(before).vertexCount(), 3) << c.what;
      EXPECT_FALSE(front->shapeAt(before).isClosed()) << c.what;
      // dropped again before the next case
      click(pixelOf(30, 20), Qt::RightButton);
      EXPECT_EQ(front->getShapeCount(), before) << c.what;
   }
}

// The axial lines of the office: 0 along the corridor, 1 down into the
// lower left room (crossing 0), 6 across the upper left room (crossing
// neither).
TEST_F(GestureTest, JoinLinksTheSelectedLineToTheOneClickedAndUnjoinTakesLinksAway)
{
   officeplan::addWalls(model());
   ShapeGraph& axial = officeplan::addAxialMap(model());
   redraw();
   auto selectLine = [&](int index) {
      pvector<int> one;
      one.push_back(index);
      axial.selectShapes(one, false);
      redraw();
   };
   struct Case
   {
      const char* gesture;
      bool join;
      int selected;
      Point2f target;
      size_t links, unlinks; // afterwards
   };
   const Case cases[] = {
       {"join two lines that do not cross", true, 6, Point2f(9.5, 3), 1, 0},
       {"unjoin them again", false, 6, Point2f(9.5, 3), 0, 0},
       {"unjoin two crossing lines", false, 0, Point2f(9.5, 3), 0, 1},
   };
   for (const Case& c : cases) {
      document->setModified(false);
      selectLine(c.selected);
      if (c.join) {
         view->OnModeJoin();
      } else {
         view->OnModeUnjoin();
      }
      const int base = c.join ? QQuelvaneView::MODE_JOIN : QQuelvaneView::MODE_UNJOIN;
      // The link target bit shows that the selection made beforehand is the line to be linked and
      // that the next click names its partner; the click takes the bit away.
      ASSERT_EQ(view->mode(), base | QQuelvaneView::BIT_LINK_TARGET) << c.gesture;
      EXPECT_TRUE(view->linkMode()) << c.gesture;
      click(pixelOf(c.target.x, c.target.y));
      EXPECT_EQ(axial.links.size(), c.links) << c.gesture;
      EXPECT_EQ(axial.unlinks.size(), c.unlinks) << c.gesture;
      EXPECT_EQ(view->mode(), base) << c.gesture;
      EXPECT_EQ(model().getSelectionCount(), 0) << c.gesture;
      EXPECT_TRUE(document->isModified()) << c.gesture;
   }

   // with two lines selected the target click only clears the selection
   pvector<int> two;
   two.push_back(6);
   two.push_back(7);
   axial.selectShapes(two, false);
   redraw();
   view->OnModeJoin();
   // Two selected lines set the bit as well, so the refusal comes at the click, not when the tool
   // is chosen.
   ASSERT_EQ(view->mode(), QQuelvaneView::MODE_JOIN | QQuelvaneView::BIT_LINK_TARGET);
   document->setModified(false);
   click(pixelOf(9.5, 3));
   EXPECT_EQ(axial.links.size(), 0u);
   EXPECT_EQ(model().getSelectionCount(), 0);
   EXPECT_EQ(view->mode(), QQuelvaneView::MODE_JOIN);
   EXPECT_FALSE(document->isModified());

   // selection leaves link mode
   view->OnEditSelect();
   EXPECT_FALSE(view->linkMode());
}

TEST_F(GestureTest, EachToolSetsItsModeCurrentToolAndCursor)
{
   office();
   struct Case
   {
      const char* slot;
      int tool, mode;
      Qt::CursorShape cursor; // a picture of the program's own is a bitmap cursor
   };
   // Modes are coarser than tools: the three fill tools, 7, 8 and 18, share MODE_FILL, so the tool
   // number has to be checked to tell them apart.
   const Case cases[] = {
       {"OnViewMove", 1, QQuelvaneView::MODE_PAN, Qt::OpenHandCursor},
       {"OnViewZoomIn", 2, QQuelvaneView::MODE_ZOOM_IN, Qt::BitmapCursor},
       {"OnViewZoomOut", 3, QQuelvaneView::MODE_ZOOM_OUT, Qt::BitmapCursor},
       {"OnEditFill", 7, QQuelvaneView::MODE_FILL, Qt::BitmapCursor},
       {"OnEditSemiFill", 8, QQuelvaneView::MODE_FILL, Qt::BitmapCursor},
       {"OnEditPencil", 9, QQuelvaneView::MODE_PENCIL, Qt::BitmapCursor},
       {"OnEditLineTool", 10, QQuelvaneView::MODE_LINE, Qt::CrossCursor},
       {"OnEditPolygon", 11, QQuelvaneView::MODE_POLYGON, Qt::CrossCursor},
       {"OnModeIsovist", 12, QQuelvaneView::MODE_ISOVIST, Qt::BitmapCursor},
       {"OnModeHalfovist", 13, QQuelvaneView::MODE_HALF_ISOVIST, Qt::BitmapCursor},
       {"OnToolsAxialMap", 14, QQuelvaneView::MODE_AXIAL_SEED, Qt::BitmapCursor},
       {"OnEditAugmentFill", 18, QQuelvaneView::MODE_FILL, Qt::BitmapCursor},
       // the eraser keeps the tool number of the tool before it
       {"OnEditEraser", 18, QQuelvaneView::MODE_ERASER, Qt::BitmapCursor},
       {"OnEditSelect", 0, QQuelvaneView::MODE_SELECT, Qt::ArrowCursor},
       // join and unjoin over a floor with nothing selected
       {"OnModeJoin", 16, QQuelvaneView::MODE_JOIN, Qt::PointingHandCursor},
       {"OnModeUnjoin", 17, QQuelvaneView::MODE_UNJOIN, Qt::PointingHandCursor},
   };
   for (const Case& c : cases) {
      // invokeMethod returns false if the view has no such slot without arguments. No paint comes
      // before the checks below, which matters for the pencil: the tool bar would hand it back to
      // selection on this processed map.
      ASSERT_TRUE(QMetaObject::invokeMethod(view, c.slot)) << c.slot;
      EXPECT_EQ(view->currentTool(), c.tool) << c.slot;
      EXPECT_EQ(view->mode(), c.mode) << c.slot;
      EXPECT_EQ(view->cursor().shape(), c.cursor) << c.slot;
   }
}

TEST_F(GestureTest, LineToolDrawsByDragOrByTwoClicks)
{
   ShapeMap& map = editableDataMap();
   view->OnEditLineTool();
   press(pixelOf(5, 5));
   move(pixelOf(10, 5));
   move(pixelOf(20, 5));
   release(pixelOf(20, 5));
   ASSERT_EQ(map.getShapeCount(), 1);
   EXPECT_NEAR(map.shapeAt(0).region.length(), 15.0, 0.5);
   // Here press and release fall on the same pixel, so the line stays open until the second click;
   // the drag above ended it at its release.
   click(pixelOf(5, 20));
   move(pixelOf(30, 20));
   click(pixelOf(30, 20));
   EXPECT_EQ(map.getShapeCount(), 2);
   // Equality, not a mask: no band line bit may be left once the second line is finished.
   EXPECT_EQ(view->mode(), QQuelvaneView::MODE_LINE);
}

TEST_F(GestureTest, CtrlSnapsToTheNearestCellCentreEdgeOrCornerOverLargeCells)
{
   PointMap& map = office();
   const double s = map.getSpacing();
   struct Case
   {
      double dx, dy; // pointer, in cells from a cell centre
      double sx, sy; // the snap point, in cells from that centre
   };
   // at the fit a cell is a few pixels wide: the nearest cell centre
   ASSERT_LE(s / view->transform().unit, 20.0);
   // Offsets are rounded to whole cells: 0.45 stays in its cell while 0.6 goes on to the next.
   const Case small[] = {{0.1, -0.1, 0, 0}, {0.4, 0.45, 0, 0}, {0.6, 0.1, 1, 0}, {-0.3, -0.7, 0, -1}};
   // zoomed in until a cell is more than 20 pixels wide: the nearest point
   // of the half-cell lattice, on either side of the centre
   const Case large[] = {{0.1, -0.1, 0, 0},      {0.4, 0.1, 0.5, 0},     {0.4, 0.45, 0.5, 0.5},
                         {-0.3, 0.2, -0.5, 0},   {-0.2, -0.4, 0, -0.5},  {-0.35, -0.3, -0.5, -0.5},
                         {0.2, 0.2, 0, 0}};
   // In the second table offsets round to the nearest half cell, with the boundary at 0.25. One
   // pixel is then less than 0.05 of a cell, so offsets of 0.2 and 0.3 survive the rounding to a
   // pixel on their own side of it.
   for (int zoom = 0; zoom < 2; zoom++) {
      if (zoom == 1) {
         view->OnViewZoomIn();
         for (int i = 0; i < 3; i++) {
            click(QPoint(200, 130));
         }
         redraw();
         ASSERT_GT(s / view->transform().unit, 20.0);
      }
      // Found again on every pass, because after the zoom the middle pixel can lie in another
      // cell.
      const Point2f c = map.depixelate(map.pointToCell(view->logicalPoint(QPoint(200, 130))));
      // The tables differ in length, so both are copied to vectors to give the conditional one
      // type; the temporary lives until the loop ends.
      for (const Case& k : zoom == 0 ? std::vector<Case>(std::begin(small), std::end(small))
                                     : std::vector<Case>(std::begin(large), std::end(large))) {
         move(pixelOf(c.x + k.dx * s, c.y + k.dy * s), Qt::ControlModifier);
         EXPECT_NEAR(document->cursorPosition.x, c.x + k.sx * s, 1e-9) << zoom << " " << k.dx << "," << k.dy;
         EXPECT_NEAR(document->cursorPosition.y, c.y + k.sy * s, 1e-9) << zoom << " " << k.dx << "," << k.dy;
      }
   }
   // without Ctrl the pointer is free again
   const Point2f c = map.depixelate(map.pointToCell(view->logicalPoint(QPoint(200, 130))));
   const QPoint free = pixelOf(c.x + 0.1 * s, c.y + 0.1 * s);
   move(free);
   EXPECT_NEAR(document->cursorPosition.x, view->logicalPoint(free).x, 1e-9);
}

TEST_F(GestureTest, CtrlAndShiftSnapALineToTheNearestWallEnds)
{
   ShapeMap& map = editableDataMap();
   view->OnEditLineTool();
   const auto mods = Qt::ControlModifier | Qt::ShiftModifier;
   // near the corridor wall's end (8, 10) and the outer corner (40, 24)
   move(pixelOf(8.4, 9.7), mods);
   press(pixelOf(8.4, 9.7), Qt::LeftButton, mods);
   release(pixelOf(8.4, 9.7), Qt::LeftButton, mods);
   move(pixelOf(39.5, 23.2), mods);
   press(pixelOf(39.5, 23.2), Qt::LeftButton, mods);
   release(pixelOf(39.5, 23.2), Qt::LeftButton, mods);
   ASSERT_EQ(map.getShapeCount(), 1);
   const Line& drawn = map.shapeAt(0).region;
   // Exact equality holds because the line takes the wall ends themselves. The pointer was 0.5 off
   // the first, at (8.4, 9.7), and about 0.94 off the second.
   EXPECT_DOUBLE_EQ(drawn.leftEnd().x, 8.0);
   EXPECT_DOUBLE_EQ(drawn.leftEnd().y, 10.0);
   EXPECT_DOUBLE_EQ(drawn.rightEnd().x, 40.0);
   EXPECT_DOUBLE_EQ(drawn.rightEnd().y, 24.0);
}

TEST_F(GestureTest, RightClickActsAsTheModesSecondAction)
{
   PointMap& map = office();
   const double unit = view->transform().unit;
   view->OnViewZoomIn();
   click(QPoint(100, 100), Qt::RightButton);
   // A right click with the zoom in tool zooms out: twice the world units fall on a pixel.
   EXPECT_DOUBLE_EQ(view->transform().unit, 2 * unit);

   // The pencil is offered only while the floor's graph is not made: the
   // tool bar, refreshed at each paint, hands a processed map's pencil back
   // to selection.
   map.m_processed = false;
   view->OnEditPencil();
   // the centre of a filled cell, well away from its neighbours
   const Point2f spot = map.depixelate(map.pointToCell(Point2f(30.2, 5.3)));
   ASSERT_TRUE(map.getPoint(map.pointToCell(spot)).filled());
   click(pixelOf(spot.x, spot.y), Qt::RightButton);
   EXPECT_FALSE(map.getPoint(map.pointToCell(spot)).filled());
}

// Cells drawn in or rubbed out are edits of the document like any other:
// closing it must ask before they are lost.
TEST_F(GestureTest, PencilAndEraserMarkTheDocumentModifiedOnlyWhenACellChanges)
{
   PointMap& floor = filledFloor();
   const Point2f a = floor.depixelate(floor.pointToCell(Point2f(30.2, 5.3)));
   const Point2f b = a + Point2f(2, 0);
   auto filled = [&](const Point2f& p) { return floor.getPoint(floor.pointToCell(p)).filled(); };
   struct Case
   {
      const char* gesture;
      std::function<void()> make;
      Point2f cell;
      bool filledAfter, modified;
   };
   // The cases run in order on cells a and b. Cell a starts filled, is removed, drawn again and
   // then rubbed out by the drag that ends on b; the last case needs b to be empty by then. A
   // gesture that finds the cell already as wanted leaves the document unmodified.
   const Case cases[] = {
       {"pencil on a filled cell", [&] { view->OnEditPencil(); click(pixelOf(a.x, a.y)); }, a, true, false},
       {"pencil right click", [&] { view->OnEditPencil(); click(pixelOf(a.x, a.y), Qt::RightButton); }, a,
        false, true},
       {"pencil on an empty cell", [&] { view->OnEditPencil(); click(pixelOf(a.x, a.y)); }, a, true, true},
       {"eraser dragged onto a cell",
        [&] {
           view->OnEditEraser();
           press(pixelOf(a.x, a.y));
           move(pixelOf(b.x, b.y));
           release(pixelOf(b.x, b.y));
        },
        b, false, true},
       {"pencil right click on an empty cell",
        [&] { view->OnEditPencil(); click(pixelOf(b.x, b.y), Qt::RightButton); }, b, false, false},
   };
   for (const Case& c : cases) {
      document->setModified(false);
      c.make();
      EXPECT_EQ(filled(c.cell), c.filledAfter) << c.gesture;
      EXPECT_EQ(document->isModified(), c.modified) << c.gesture;
   }
}

TEST_F(GestureTest, ToolTipsShowTheValueUnderThePointerOrTheSelectionsAverage)
{
   PointMap& floor = office();
   auto tipAt = [this](const Point2f& p) {
      const QPoint at = pixelOf(p.x, p.y);
      // The move comes first so that the view knows the pointer's place when the tip is asked for.
      move(at);
      QHelpEvent help(QEvent::ToolTip, at, view->mapToGlobal(at));
      QApplication::sendEvent(view, &help);
      return view->toolTip();
   };
   const Point2f a = floor.depixelate(floor.pointToCell(Point2f(30.2, 5.3)));
   const Point2f b = floor.depixelate(floor.pointToCell(Point2f(20.2, 12.3)));
   const int column = floor.getAttributeTable().getColumnIndex("Connectivity");
   // The row of a cell is found by its pixelKey, so the point goes through pointToCell first.
   auto value = [&](const Point2f& p) {
      return floor.getAttributeTable().getValue(floor.getAttributeTable().getRowIndex(pixelKey(floor.pointToCell(p))),
                                                column);
   };
   struct Case
   {
      const char* where;
      Point2f at;
      QString tip;
   };
   // a cell whose value is missing
   const Point2f c = floor.depixelate(floor.pointToCell(Point2f(10.2, 12.3)));
   // -1 is how the table records that a cell has no value, and the tip has to say so in words
   // instead of showing the number.
   floor.getAttributeTable().setValue(floor.getAttributeTable().getRowIndex(pixelKey(floor.pointToCell(c))),
                                      column, -1.0f);
   const Case cases[] = {
       {"a cell of the floor", a, QString("%1").arg(static_cast<double>(value(a)))},
       {"another cell", b, QString("%1").arg(static_cast<double>(value(b)))},
       {"a cell without a value", c, "No value"},
       {"above the floor, where no cell is", Point2f(20, 24.8), ""},
   };
   for (const Case& c : cases) {
      EXPECT_EQ(tipAt(c.at), c.tip) << c.where;
   }

   // two cells selected: their average and count, wherever the pointer is
   click(pixelOf(a.x, a.y));
   press(pixelOf(b.x, b.y), Qt::LeftButton, Qt::ShiftModifier);
   release(pixelOf(b.x, b.y), Qt::LeftButton, Qt::ShiftModifier);
   ASSERT_EQ(model().getSelectionCount(), 2);
   const float average = model().getSelectionAverage();
   // The pointer is over (20.1, 5), neither of the two cells, so the text cannot have come from
   // the cell beneath it.
   EXPECT_EQ(tipAt(Point2f(20.1, 5)), QString("Selection\nAverage: %1\nCount: 2").arg(static_cast<double>(average)));
}

TEST_F(GestureTest, RightButtonPansOnlyAfterMovingMoreThanThreePixels)
{
   office();
   const QPoint at = pixelOf(30.2, 5.3);
   click(at);
   ASSERT_EQ(model().getSelectionCount(), 1);
   const Point2f centre = view->transform().worldCentre;
   press(at, Qt::RightButton);
   move(at + QPoint(2, 1));
   release(at + QPoint(2, 1), Qt::RightButton);
   // no pan: the release is the select mode's right click, which clears
   EXPECT_DOUBLE_EQ(view->transform().worldCentre.x, centre.x);
   EXPECT_EQ(model().getSelectionCount(), 0);

   // The first move, 5 pixels, gets past the threshold and starts the pan without moving the
   // picture. The next one goes from (5, 0) to (15, 10), so 10 pixels are expected on both axes,
   // not 15 and 10. The centre goes left and up as the picture is dragged right and down.
   press(at, Qt::RightButton);
   move(at + QPoint(5, 0));
   move(at + QPoint(15, 10));
   release(at + QPoint(15, 10), Qt::RightButton);
   EXPECT_DOUBLE_EQ(view->transform().worldCentre.x, centre.x - 10 * view->transform().unit);
   EXPECT_DOUBLE_EQ(view->transform().worldCentre.y, centre.y + 10 * view->transform().unit);
}

TEST_F(GestureTest, HalfIsovistTakesItsDirectionFromTheSecondClick)
{
   office();
   QSignalSpy isovists(view, &QQuelvaneView::isovistRequested);
   view->OnModeHalfovist();
   const QPoint at = pixelOf(20, 12);
   // Read back from the pixel, as the view will do, since (20, 12) itself may not fall on one.
   const Point2f origin = view->logicalPoint(at);
   // a second click on the first point gives no direction: nothing starts
   click(at);
   click(at);
   EXPECT_EQ(isovists.count(), 0);
   EXPECT_EQ(view->mode(), QQuelvaneView::MODE_HALF_ISOVIST);
   struct Case
   {
      QPoint towards; // screen offset of the second click
      double angle;   // counter-clockwise from the world x axis
   };
   // Screen y grows downward, so (0, -40) points up and is a quarter turn. Angles run from 0 to a
   // full turn: (30, 30), right and down, is 1.75 pi and not -0.25 pi.
   const Case cases[] = {{{0, -40}, M_PI / 2}, {{40, 0}, 0.0},           {{-40, 0}, M_PI},
                         {{0, 40}, 1.5 * M_PI}, {{30, -30}, M_PI / 4},   {{30, 30}, 1.75 * M_PI}};
   for (const Case& c : cases) {
      isovists.clear();
      click(at);
      move(at + c.towards);
      click(at + c.towards);
      ASSERT_EQ(isovists.count(), 1) << c.angle;
      const Point2f from = isovists.at(0).at(0).value<Point2f>();
      EXPECT_DOUBLE_EQ(from.x, origin.x);
      EXPECT_DOUBLE_EQ(from.y, origin.y);
      EXPECT_NEAR(isovists.at(0).at(1).toDouble(), c.angle, 1e-9) << c.towards.x() << "," << c.towards.y();
   }

   // a whole isovist at a single click
   isovists.clear();
   view->OnModeIsovist();
   click(at);
   ASSERT_EQ(isovists.count(), 1);
   // An angle of -1 lies outside the range of directions and marks the whole isovist in the signal
   // that both tools share.
   EXPECT_DOUBLE_EQ(isovists.at(0).at(1).toDouble(), -1.0);
}

// Each gesture is made once while a job runs, changing nothing, and once
// after it, when it does what it is for.
TEST_F(GestureTest, EveryGestureRefusesWhileAJobRuns)
{
   PointMap& floor = filledFloor();
   const Point2f cell = floor.depixelate(floor.pointToCell(Point2f(30.2, 5.3)));
   QSignalSpy fills(view, &QQuelvaneView::fillPointsRequested);
   QSignalSpy isovists(view, &QQuelvaneView::isovistRequested);
   QSignalSpy seeds(view, &QQuelvaneView::allLineMapRequested);
   struct Case
   {
      const char* gesture;
      std::function<void()> make;
      std::function<int()> measure;
   };
   const Case cases[] = {
       {"band selection",
        [&] {
           view->OnEditSelect();
           press(pixelOf(18, 11));
           move(pixelOf(22, 13));
           release(pixelOf(22, 13));
        },
        [&] { return model().getSelectionCount(); }},
       {"pencil right click",
        [&] {
           view->OnEditPencil();
           click(pixelOf(cell.x, cell.y), Qt::RightButton);
        },
        [&] { return static_cast<int>(floor.getPoint(floor.pointToCell(cell)).filled()); }},
       {"fill", [&] { view->OnEditFill(); click(pixelOf(20, 12)); }, [&] { return fills.count(); }},
       {"isovist", [&] { view->OnModeIsovist(); click(pixelOf(20, 12)); }, [&] { return isovists.count(); }},
       {"half-isovist",
        [&] {
           view->OnModeHalfovist();
           click(pixelOf(20, 12));
           move(pixelOf(25, 12));
           click(pixelOf(25, 12));
        },
        [&] { return isovists.count(); }},
       {"all-line seed", [&] { view->OnToolsAxialMap(); click(pixelOf(20, 12)); }, [&] { return seeds.count(); }},
       // last: the editable map it draws into goes in front of the floor
       {"line drag",
        [&] {
           view->OnEditLineTool();
           press(pixelOf(5, 5));
           move(pixelOf(20, 5));
           release(pixelOf(20, 5));
        },
        [&] {
           ShapeMap* map = model().displayedDataMap();
           return map != nullptr ? map->getShapeCount() : 0;
        }},
   };
   for (const Case& c : cases) {
      if (std::string(c.gesture) == "line drag") {
         ShapeMap& map = model().getDataMaps().at(static_cast<size_t>(model().addDataMap("Sketch")));
         map.initGrid(4, officeplan::extent());
         map.editable = 1;
         redraw();
      }
      // Counts are compared with their value before the gesture, so the isovist and half-isovist
      // cases can share a spy that is not cleared.
      const int before = c.measure();
      // The document is busy as long as it has a communicator. This one lives on the stack, so it
      // is taken away again before the iteration ends, or the document would keep a pointer to a
      // dead object.
      CMSCommunicator job(document);
      document->setCommunicator(&job);
      c.make();
      document->setCommunicator(nullptr);
      EXPECT_EQ(c.measure(), before) << c.gesture << " while busy";
      redraw();
      c.make();
      // Shows that the gesture was able to change something, without which the refusal above would
      // prove nothing.
      EXPECT_NE(c.measure(), before) << c.gesture << " when idle";
   }
}

std::string fileText(const QString& path)
{
   // encodeName gives the name in the bytes the file system uses. A file that cannot be opened
   // reads as an empty string, which fails the comparisons made with it.
   std::ifstream in(QFile::encodeName(path).toStdString());
   std::ostringstream text;
   text << in.rdbuf();
   return text.str();
}

TEST_F(GestureTest, SaveScreenWritesSvgOnlyForNamesEndingInSvg)
{
   office();
   struct Case
   {
      const char* name;
      bool svg;
   };
   // The end of the name decides and case does not count. plan.svg.bak and a name without an
   // ending are written as PostScript.
   const Case cases[] = {{"plan.SVG", true}, {"plan.svg.bak", false}, {"plan", false},
                         {"plan.eps", false}};
   for (const Case& c : cases) {
      const QString path = tempPath(c.name);
      // Queued beforehand, since OnEditSave asks for the name while it runs.
      prompts.fileAnswers.push_back({path});
      view->OnEditSave();
      const std::string text = fileText(path);
      if (c.svg) {
         // rfind from position 0 finds a match only at the very start of the text.
         EXPECT_EQ(text.rfind("<?xml", 0), 0u) << c.name;
         EXPECT_NE(text.find("</svg>"), std::string::npos) << c.name;
      } else {
         EXPECT_EQ(text.rfind("%!PS-Adobe-3.0 EPSF-3.0", 0), 0u) << c.name;
         EXPECT_NE(text.find("showpage"), std::string::npos) << c.name;
      }
      // what was written renders, and shows the coloured floor
      const QImage picture = picturerender::renderFile(path, c.svg);
      EXPECT_GT(picturerender::drawnPixels(picture), picture.width() * picture.height() / 4) << c.name;
   }
   EXPECT_TRUE(prompts.boxTexts().empty());
   // the picture on screen is drawn again afterwards
   EXPECT_TRUE(view->fullRedrawRequested());
}

TEST_F(GestureTest, SaveScreenRefusesBeforeTouchingTheFile)
{
   const QString path = tempPath("kept.eps");
   {
      std::ofstream out(QFile::encodeName(path).toStdString());
      out << "kept";
   }
   // never fitted: a document without drawable content
   prompts.fileAnswers.push_back({path});
   view->OnEditSave();
   ASSERT_EQ(prompts.boxTexts().size(), 1u);
   EXPECT_EQ(prompts.boxTexts()[0], "Can't save screen as the Quelvane window is not initialised");
   // Opening the file for writing would have emptied it, so the check for a fitted view has to
   // come before that.
   EXPECT_EQ(fileText(path), "kept");

   // busy: refused before the file dialog
   office();
   CMSCommunicator job(document);
   document->setCommunicator(&job);
   prompts.fileAnswers.push_back({path});
   view->OnEditSave();
   // Removed before the ASSERT below, which may return from the test and destroy job while the
   // document still points to it.
   document->setCommunicator(nullptr);
   ASSERT_EQ(prompts.boxTexts().size(), 2u);
   EXPECT_EQ(prompts.boxTexts()[1], "Another Quelvane process is running, please wait until it completes");
   EXPECT_EQ(fileText(path), "kept");

   // a folder that does not exist
   const QString missing = tempPath("no/such/folder/plan.eps");
   // The busy refusal came before the dialog and left its answer in the queue, where it would be
   // used ahead of the missing folder.
   prompts.fileAnswers.clear();
   prompts.fileAnswers.push_back({missing});
   view->OnEditSave();
   ASSERT_EQ(prompts.boxTexts().size(), 3u);
   EXPECT_EQ(prompts.boxTexts()[2], "Sorry, unable to open " + missing + " for writing");
}

TEST_F(GestureTest, MonochromeFrontMapIsWarnedAboutBeforeTheSvgIsWritten)
{
   officeplan::addWalls(model());
   ShapeMap& rooms = officeplan::addRoomMap(model());
   rooms.attributes.displayParams.type = 2;
   redraw();
   const QString path = tempPath("mono.svg");
   prompts.fileAnswers.push_back({path});
   view->OnEditSave();
   ASSERT_EQ(prompts.boxTexts().size(), 1u);
   EXPECT_NE(prompts.boxTexts()[0].indexOf("monochrome"), -1);
   // The warning does not stop the save: the SVG is complete but holds no polygon for the
   // monochrome rooms.
   const std::string text = fileText(path);
   EXPECT_NE(text.find("</svg>"), std::string::npos);
   EXPECT_EQ(text.find("<polygon"), std::string::npos);
}

TEST_F(GestureTest, ClipboardPictureHasTheBackgroundUnderTheMaps)
{
   officeplan::addWalls(model());
   officeplan::addRoomMap(model());
   redraw();
   window().backgroundColour = 0xFF203040u;
   view->repaint();
   view->OnEditCopy();
   const QImage copied = QApplication::clipboard()->image();
   if (copied.isNull()) {
      GTEST_SKIP() << "the platform keeps no clipboard";
   }
   EXPECT_EQ(copied.size(), view->size());
   // the corridor has no room over it: the background shows
   const QPoint corridor = pixelOf(30, 12.1);
   // The clipboard may hand the picture back with another alpha, so it is forced to opaque before
   // the comparison.
   EXPECT_EQ(copied.pixel(corridor) | 0xFF000000u, 0xFF203040u);
   // The point (30, 20) lies in a room, which must cover the background.
   EXPECT_NE(copied.pixel(pixelOf(30, 20)) | 0xFF000000u, 0xFF203040u);
}

} // namespace
