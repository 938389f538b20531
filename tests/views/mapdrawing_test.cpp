/*
 * Paints small documents into an image in memory and judges MapDrawer by the pixels that come out.
 * A test builds a MetaGraph, puts a Canvas of fixed scale and centre over it, hands
 * restartIteration the world region in view and then calls step, which returns true while cells or
 * shapes are left to draw. For point maps the expected count comes from coveredPixels, which
 * places the filled cells through the same transform as the drawer. Whatever differs from the
 * background counts as drawn, so a document must show nothing besides what a test means to count.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <QImage>
#include <QPainter>

#include "officeplan.h"
#include "tests/document/metagraph_test_support.h"
#include "views/mapdrawing.h"
#include "views/maptransform.h"

using namespace doctest;

namespace {

// Counts are made against this value while a Canvas is cleared to drawer.background, so they hold
// only as long as a new MapDrawer has an opaque black background. With another one an empty 64 x
// 64 canvas would count 4096 drawn pixels instead of 0.
constexpr uint32_t black = 0xFF000000u;

// A drawer over a transform whose unit and centre the test sets, drawing
// into an image cleared to the background.
struct Canvas
{
   MapTransform transform;
   MapDrawer drawer{transform};
   QImage image;

   Canvas(int w, int h, double unit, const Point2f& centre) : image(w, h, QImage::Format_ARGB32)
   {
      transform.unit = unit;
      transform.worldCentre = centre;
      transform.screenCentreX = w / 2;
      transform.screenCentreY = h / 2;
      transform.fitted = true;
      clear();
   }

   void clear() { image.fill(QColor::fromRgba(drawer.background)); }

   Rect2f region() { return transform.worldRegion(image.rect()); }

   // One step as a paint runs it; true when more is left.
   bool step(MetaGraph* doc, bool incremental = true)
   {
      QPainter painter(&image);
      return drawer.drawStep(painter, doc, incremental);
   }

   int pixelsNot(uint32_t colour) const
   {
      int n = 0;
      for (int y = 0; y < image.height(); y++) {
         for (int x = 0; x < image.width(); x++) {
            n += image.pixel(x, y) != colour;
         }
      }
      return n;
   }
   int pixelsOf(uint32_t colour) const
   {
      return image.width() * image.height() - pixelsNot(colour);
   }
};

// The pixels that the filled cells of the map cover as squares reaching
// `reach` pixels either way of their centres (0: the single pixel).
int coveredPixels(PointMap& map, const MapTransform& t, int reach, const QSize& size)
{
   // Marks a byte per pixel and counts the marks at the end, so that pixels shared by overlapping
   // squares count once, as they do in the painted image.
   std::vector<char> covered(static_cast<size_t>(size.width() * size.height()), 0);
   for (int x = 0; x < map.cols; x++) {
      for (int y = 0; y < map.rows; y++) {
         const PixelRef cell(static_cast<short>(x), static_cast<short>(y));
         if (!map.getPoint(cell).filled()) {
            continue;
         }
         const QPoint p = t.toScreen(map.depixelate(cell));
         // Twice the reach is an even width, so the square lies one pixel off centre: reach 5
         // around pixel 50 covers 45 to 54.
         const QRect square = reach == 0 ? QRect(p, QSize(1, 1))
                                         : QRect(p.x() - reach, p.y() - reach, 2 * reach, 2 * reach);
         // A square wholly outside the image gives an empty rectangle whose right is less than its
         // left, so the loops below mark nothing and no index leaves the vector.
         const QRect inside = square.intersected(QRect(QPoint(0, 0), size));
         for (int i = inside.left(); i <= inside.right(); i++) {
            for (int j = inside.top(); j <= inside.bottom(); j++) {
               covered[static_cast<size_t>(j * size.width() + i)] = 1;
            }
         }
      }
   }
   return static_cast<int>(std::count(covered.begin(), covered.end(), 1));
}

// A room of side `side` filled with points of spacing 1, its walls hidden.
PointMap& filledRoom(MetaGraph& doc, double side)
{
   addDrawing(doc,
              {Line(Point2f(0, 0), Point2f(side, 0)), Line(Point2f(side, 0), Point2f(side, side)),
               Line(Point2f(side, side), Point2f(0, side)), Line(Point2f(0, side), Point2f(0, 0))},
              Rect2f(Point2f(0, 0), Point2f(side, side)));
   // without lines shown, no cell is blocked: the fill reaches every cell
   doc.getDrawing().tail().tail().show = 0;
   EXPECT_TRUE(doc.defineGrid(1.0, Point2f(0, 0)));
   PointMap& map = doc.getDisplayedPointMap();
   EXPECT_TRUE(map.floodFillPoints(Point2f(side / 2, side / 2), 0, nullptr));
   doc.m_showGrid = 0;
   return map;
}

TEST(MapDrawing, SmallCellsDrawOnePixelEachInTheCellColour)
{
   MetaGraph doc;
   PointMap& map = filledRoom(doc, 20);
   // half a cell rounds up to one pixel: unit 1 and 0.5
   for (double unit : {1.0, 0.5}) {
      Canvas canvas(64, 64, unit, Point2f(10, 10));
      canvas.drawer.restartIteration(doc, canvas.region());
      EXPECT_EQ(canvas.drawer.featureSize(doc), 1);
      EXPECT_FALSE(canvas.step(&doc));
      EXPECT_EQ(canvas.pixelsNot(black), coveredPixels(map, canvas.transform, 0, canvas.image.size()))
          << unit;
      // the cell at (10.5, 10.5) in the unprocessed map's colour for open cells
      PixelRef cell = map.pointToCell(Point2f(10.5, 10.5));
      const QPoint p = canvas.transform.toScreen(map.depixelate(cell));
      EXPECT_NE(canvas.image.pixel(p), black);
      // Cells are one pixel apart at unit 1, so the pixel to the right belongs to the next cell.
      // At unit 0.5 they are two apart and a background pixel lies between.
      EXPECT_EQ(canvas.image.pixel(p.x() + 1, p.y()) == black, unit == 0.5) << unit;
   }
}

// A cell of spacing 1 at unit 0.1 is 10 pixels wide, and half of that is the feature size 5.
// Squares of twice that size meet without gaps.
TEST(MapDrawing, LargerCellsAreSquaresOfTwiceTheFeatureSize)
{
   MetaGraph doc;
   filledRoom(doc, 4);
   Canvas canvas(100, 100, 0.1, Point2f(2, 2));
   canvas.drawer.restartIteration(doc, canvas.region());
   const int s = canvas.drawer.featureSize(doc);
   EXPECT_EQ(s, 5);
   canvas.step(&doc);
   // each filled cell a 10 x 10 square
   EXPECT_EQ(canvas.pixelsNot(black),
             coveredPixels(doc.getDisplayedPointMap(), canvas.transform, s, canvas.image.size()));
}

TEST(MapDrawing, CellsBehindADataMapHalveTheirSize)
{
   MetaGraph doc;
   filledRoom(doc, 4);
   ShapeMap& data = addGriddedDataMap(doc, "Marks", 1, rect(0, 0, 4, 4));
   (void)data;
   doc.setViewClass(MetaGraph::SHOWVGATOP);
   ASSERT_EQ(doc.getViewClass(), MetaGraph::VIEWVGA | MetaGraph::VIEWBACKDATA);
   Canvas canvas(100, 100, 0.1, Point2f(2, 2));
   canvas.drawer.restartIteration(doc, canvas.region());
   canvas.step(&doc);
   // Integer division: 5 / 2 is 2, so the squares are 4 x 4 on centres 10 pixels apart. The data
   // map is given no shapes, so the pixels counted come from the cells.
   const int half = canvas.drawer.featureSize(doc) / 2;
   EXPECT_EQ(half, 2);
   EXPECT_EQ(canvas.pixelsNot(black),
             coveredPixels(doc.getDisplayedPointMap(), canvas.transform, half, canvas.image.size()));
}

TEST(MapDrawing, LargeMapsAreDrawnTenThousandAndTwoCellsAPaint)
{
   MetaGraph doc;
   PointMap& map = filledRoom(doc, 160);
   ASSERT_GT(map.getPointCount(), 20004);
   // cells two pixels apart, so that each has a pixel of its own
   Canvas canvas(400, 400, 0.5, Point2f(80, 80));
   canvas.drawer.restartIteration(doc, canvas.region());
   int steps = 0;
   int drawn = 0;
   bool more = true;
   while (more && steps < 10) {
      more = canvas.step(&doc);
      steps++;
      const int now = canvas.pixelsNot(black);
      if (more) {
         EXPECT_EQ(now - drawn, 10002) << "step " << steps;
      }
      drawn = now;
   }
   EXPECT_FALSE(more);
   EXPECT_EQ(drawn, map.getPointCount());
   // Division rounded up: 25600 points, for example, take (25600 + 10001) / 10002 = 3 paints, of
   // 10002, 10002 and 5596 cells.
   EXPECT_EQ(steps, (map.getPointCount() + 10001) / 10002);

   // a complete step draws it all at once
   canvas.clear();
   canvas.drawer.restartIteration(doc, canvas.region());
   EXPECT_FALSE(canvas.step(&doc, false));
   EXPECT_EQ(canvas.pixelsNot(black), map.getPointCount());
}

TEST(MapDrawing, ABusyDocumentDrawsNothing)
{
   MetaGraph doc;
   filledRoom(doc, 20);
   Canvas canvas(64, 64, 1.0, Point2f(10, 10));
   canvas.drawer.restartIteration(doc, canvas.region());
   // A null document stands for one that is busy. The iteration is ready to draw the room, so the
   // blank image is due to the null alone, and the false keeps the caller from asking for more
   // paints.
   EXPECT_FALSE(canvas.step(nullptr));
   EXPECT_EQ(canvas.pixelsNot(black), 0);
}

// An editable axial map of `count` horizontal lines, one per unit of y,
// with the given lines selected.
ShapeGraph& lineMap(MetaGraph& doc, int count, std::initializer_list<int> selected)
{
   ShapeGraph& map = doc.getShapeGraphs().at(static_cast<size_t>(doc.addShapeGraph("Lines", 32)));
   map.initGrid(count, rect(0, 0, 100, count));
   for (int i = 0; i < count; i++) {
      map.addLineShape(Line(Point2f(10, i + 0.5), Point2f(90, i + 0.5)), false, false);
   }
   map.refreshDisplay();
   pvector<int> indices;
   for (int i : selected) {
      indices.push_back(i);
   }
   map.selectShapes(indices, false);
   map.editable = 1;
   return map;
}

TEST(MapDrawing, OnlyASingleSelectedEditableLineGetsHandles)
{
   struct Case
   {
      std::initializer_list<int> selected;
      bool editable;
      size_t handles;
   };
   const Case cases[] = {{{3}, true, 2}, {{3, 5}, true, 0}, {{3}, false, 0}, {{}, true, 0}};
   for (const Case& c : cases) {
      MetaGraph doc;
      ShapeGraph& map = lineMap(doc, 10, c.selected);
      map.editable = c.editable ? 1 : 0;
      Canvas canvas(200, 100, 0.5, Point2f(50, 5));
      canvas.drawer.restartIteration(doc, canvas.region());
      canvas.step(&doc);
      ASSERT_EQ(canvas.drawer.lineEndHandles.size(), c.handles) << c.selected.size();
      if (c.handles == 2) {
         EXPECT_DOUBLE_EQ(canvas.drawer.lineEndHandles[0].x, 10);
         EXPECT_DOUBLE_EQ(canvas.drawer.lineEndHandles[1].x, 90);
         // the handle: foreground, background and selection squares
         const QPoint p = canvas.transform.toScreen(canvas.drawer.lineEndHandles[0]);
         EXPECT_EQ(canvas.image.pixel(p.x() - 7, p.y() - 7), canvas.drawer.foreground);
         EXPECT_EQ(canvas.image.pixel(p.x() - 6, p.y() + 7), canvas.drawer.background);
         EXPECT_EQ(canvas.image.pixel(p.x() + 8, p.y() + 8), MapDrawer::selectionColour);
      }
   }
}

TEST(MapDrawing, HandlesOfTheSelectedLineSurviveTheLaterChunks)
{
   MetaGraph doc;
   lineMap(doc, 10100, {2});
   Canvas canvas(100, 100, 110.0, Point2f(50, 5050));
   canvas.drawer.restartIteration(doc, canvas.region());
   int steps = 1;
   while (canvas.step(&doc)) {
      steps++;
   }
   EXPECT_EQ(steps, 2);
   EXPECT_EQ(canvas.drawer.lineEndHandles.size(), 2u);
}

TEST(MapDrawing, ClosedShapeOnOnePixelDrawsOnePixel)
{
   MetaGraph doc;
   ShapeMap& map = addGriddedDataMap(doc, "Tiny", 2, rect(0, 0, 100, 100));
   // Both corners lie less than half a pixel from the centre at unit 1 (0.1 and 0.3), so the whole
   // outline falls on pixel (50, 50).
   addBox(map, rect(50.1, 50.1, 50.3, 50.3));
   map.refreshDisplay();
   Canvas canvas(100, 100, 1.0, Point2f(50, 50));
   canvas.drawer.restartIteration(doc, canvas.region());
   canvas.step(&doc);
   EXPECT_EQ(canvas.pixelsNot(black), 1);
}

TEST(MapDrawing, SelectedShapeOfAMonochromeMapIsDrawnInTheSelectionColourThreeTimesAsWide)
{
   MetaGraph doc;
   ShapeGraph& map = lineMap(doc, 2, {0});
   map.attributes.displayParams.type = 2;
   Canvas canvas(200, 100, 0.5, Point2f(50, 1));
   canvas.drawer.restartIteration(doc, canvas.region());
   const int s = canvas.drawer.featureSize(doc);
   canvas.step(&doc);
   const QPoint mid = canvas.transform.toScreen(Point2f(50, 0.5));
   EXPECT_EQ(canvas.image.pixel(mid), MapDrawer::selectionColour);
   int width = 0;
   // This column runs midway between the line's two handles, whose selection-coloured squares
   // would otherwise be added to the width.
   for (int y = 0; y < canvas.image.height(); y++) {
      width += canvas.image.pixel(mid.x(), y) == MapDrawer::selectionColour;
   }
   // The product is taken before the division: s = 5 would give 15 / 10 + 1 = 2, whereas 3 * (5 /
   // 10) + 1 is 1.
   EXPECT_EQ(width, 3 * s / 10 + 1);
}

TEST(MapDrawing, APointMapBehindAnAxialMapIsMutedAndLeftOutInLinkMode)
{
   MetaGraph doc;
   officeplan::addWalls(doc);
   officeplan::addVisibilityGraph(doc);
   officeplan::addAxialMap(doc);
   doc.getDrawing().tail().tail().show = 0;
   ASSERT_EQ(doc.getViewClass(), MetaGraph::VIEWAXIAL | MetaGraph::VIEWBACKVGA);

   Canvas normal(200, 120, 0.2, Point2f(20, 12));
   normal.drawer.restartIteration(doc, normal.region());
   normal.step(&doc, false);
   Canvas linked(200, 120, 0.2, Point2f(20, 12));
   linked.drawer.linkMode = true;
   linked.drawer.restartIteration(doc, linked.region());
   linked.step(&doc, false);

   // a point of a room far from every axial line: a muted cell (no channel
   // above 0x6F on a black background), and nothing in link mode
   const QPoint room = normal.transform.toScreen(Point2f(36.5, 3.5));
   const QRgb cell = normal.image.pixel(room);
   EXPECT_NE(cell, black);
   // The mask holds bits 0x80 and 0x10 of each channel: 0x6F passes, 0x70 and 0xFF fail. Black
   // would pass as well, which is why it is ruled out first.
   EXPECT_EQ(cell & 0x909090u, 0u) << std::hex << cell;
   EXPECT_EQ(linked.image.pixel(room), black);
   EXPECT_LT(linked.pixelsNot(black), normal.pixelsNot(black));
}

} // namespace
