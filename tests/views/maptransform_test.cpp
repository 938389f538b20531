/*
 * Checks the arithmetic of MapTransform with numbers alone. toScreen divides the offset from
 * worldCentre by unit, the world units a pixel spans, and turns y over because screen y grows
 * downward; toWorld and worldRegion go the other way. fit, wheel, zoomToBand and zoomToSelection
 * change the unit and centre that both directions read, so a wrong value there shows in later
 * conversions. centredAt sets those fields directly, which keeps the rounding tests apart from
 * fit.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "views/maptransform.h"

namespace {

MapTransform centredAt(double cx, double cy, double unit, int sx, int sy)
{
   MapTransform t;
   t.worldCentre = Point2f(cx, cy);
   t.unit = unit;
   t.screenCentreX = sx;
   t.screenCentreY = sy;
   return t;
}

// Adding just under 0.5 and cutting toward zero is not symmetric: 0.6 becomes 1.1 and gives 1,
// -0.6 becomes -0.1 and gives 0, -1.6 gives -1. Offsets from about -1.5 to 0.5 thus share the
// centre pixel. For y the result is subtracted, so 0.6 up is pixel 99.
TEST(MapTransform, PixelsRoundOffsetsTowardZeroAfterAddingJustUnderAHalf)
{
   const MapTransform t = centredAt(0, 0, 1.0, 100, 100);
   struct Case
   {
      double x, y;
      int sx, sy;
   };
   const Case cases[] = {
       {0.0, 0.0, 100, 100},  {0.6, 0.6, 101, 99},   {0.5, 0.5, 100, 100},
       {-0.6, -0.6, 100, 100}, {-1.6, -1.6, 99, 101}, {2.50011, -2.50011, 103, 102},
   };
   for (const Case& c : cases) {
      const QPoint p = t.toScreen(Point2f(c.x, c.y));
      EXPECT_EQ(p.x(), c.sx) << c.x;
      EXPECT_EQ(p.y(), c.sy) << c.y;
   }
}

TEST(MapTransform, WorldOfAPixelAndBackIsThePixelOrOneNearerTheCentre)
{
   const MapTransform t = centredAt(12.5, -3.25, 0.37, 321, 207);
   // offsets toward the left and the bottom come back one pixel nearer the
   // centre
   for (int x = -5; x < 700; x += 37) {
      for (int y = -5; y < 500; y += 41) {
         // Pixel -5 lies 326 left of the centre; -326 plus just under 0.5, cut toward zero, is
         // -325, which is pixel -4.
         EXPECT_EQ(t.toScreen(t.toWorld(x, y)), QPoint(x < 321 ? x + 1 : x, y > 207 ? y - 1 : y));
      }
   }
   const Point2f w = t.toWorld(322, 206);
   EXPECT_DOUBLE_EQ(w.x, 12.5 + 0.37);
   EXPECT_DOUBLE_EQ(w.y, -3.25 + 0.37);
}

TEST(MapTransform, PointsFarOutsideTheViewGiveDefinedPixels)
{
   // The quotient is 1e24, far beyond an int, and converting such a double to int is undefined in
   // C++, so toScreen has to limit it first.
   const MapTransform t = centredAt(0, 0, 1e-12, 10, 10);
   const QPoint p = t.toScreen(Point2f(1e12, -1e12));
   EXPECT_GT(p.x(), 1000000);
   EXPECT_GT(p.y(), 1000000);
}

TEST(MapTransform, WorldRegionCoversTheScreenRectangleAndRecentresOnce)
{
   MapTransform t = centredAt(50, 50, 2.0, 10, 10);
   Rect2f r = t.worldRegion(QRect(QPoint(0, 0), QPoint(99, 49)));
   EXPECT_DOUBLE_EQ(r.min.x, 50 - 20);
   EXPECT_DOUBLE_EQ(r.max.x, 50 + 89 * 2.0);
   EXPECT_DOUBLE_EQ(r.min.y, 50 - 39 * 2.0);
   EXPECT_DOUBLE_EQ(r.max.y, 50 + 20);

   t.recentre = true;
   r = t.worldRegion(QRect(QPoint(0, 0), QPoint(99, 49)));
   EXPECT_EQ(t.screenCentreX, 50);
   EXPECT_EQ(t.screenCentreY, 25);
   EXPECT_FALSE(t.recentre);
   EXPECT_DOUBLE_EQ(r.min.x, 50 - 100);
   EXPECT_DOUBLE_EQ(r.max.y, 50 + 50);
}

TEST(MapTransform, FitTakesTheLargerRatioWithoutMargin)
{
   MapTransform t;
   t.fit(Rect2f(Point2f(0, 0), Point2f(400, 100)), QRect(0, 0, 200, 100));
   EXPECT_DOUBLE_EQ(t.unit, 2.0);
   EXPECT_DOUBLE_EQ(t.worldCentre.x, 200);
   EXPECT_DOUBLE_EQ(t.worldCentre.y, 50);
   EXPECT_EQ(t.screenCentreX, 100);
   EXPECT_EQ(t.screenCentreY, 50);
   EXPECT_TRUE(t.fitted);
   EXPECT_EQ(t.toScreen(Point2f(0, 0)).x(), 1);
   EXPECT_EQ(t.toScreen(Point2f(400, 0)).x(), 200);

   t.fit(Rect2f(Point2f(0, 0), Point2f(10, 100)), QRect(0, 0, 201, 51));
   EXPECT_DOUBLE_EQ(t.unit, 100.0 / 51);
   EXPECT_EQ(t.screenCentreX, 100);
   EXPECT_EQ(t.screenCentreY, 25);
}

TEST(MapTransform, ExtentWithoutSizeKeepsAFinitePositiveScale)
{
   MapTransform t;
   t.fit(Rect2f(Point2f(5, 5), Point2f(5, 5)), QRect(0, 0, 100, 100));
   EXPECT_TRUE(std::isfinite(t.unit));
   EXPECT_GT(t.unit, 0.0);
   EXPECT_EQ(t.toScreen(Point2f(5, 5)), QPoint(50, 50));

   t.unit = 0.25;
   t.fit(Rect2f(Point2f(1, 1), Point2f(1, 1)), QRect(0, 0, 100, 100));
   // An extent without size gives the ratio 0 / 100, and a unit of 0 would make toScreen divide by
   // zero, so the unit set before is kept.
   EXPECT_DOUBLE_EQ(t.unit, 0.25);

   // a single selected point in a document without extent
   t.zoomToSelection(Rect2f(Point2f(3, 3), Point2f(3, 3)), Rect2f(Point2f(3, 3), Point2f(3, 3)),
                     100, 100);
   EXPECT_DOUBLE_EQ(t.unit, 0.25);
   EXPECT_DOUBLE_EQ(t.worldCentre.x, 3);

   t.zoomTowards(0.0, Point2f(0, 0));
   EXPECT_DOUBLE_EQ(t.unit, 0.25);
}

TEST(MapTransform, WheelZoomsByDeltaAroundTheMiddlePixelAndOutOnAnyNegativeDelta)
{
   struct Case
   {
      int delta;
      double unit;
      bool moved;
   };
   // From 0 up the unit is divided by 1 + delta / 120, so 60 gives 1 / 1.5; a negative delta
   // doubles it whatever its size. The low 16 bits are read as signed: 0xFFFF is -1 and 0x10078 is
   // 120.
   const Case cases[] = {
       {0, 1.0, true},  {120, 0.5, true},     {60, 1.0 / 1.5, true}, {-1, 2.0, false},
       {-960, 2.0, false}, {0xFFFF, 2.0, false}, {0x10078, 0.5, true},
   };
   for (const Case& c : cases) {
      MapTransform t;
      // even width and height: the middle pixel lies one up and left of the
      // screen centre
      t.fit(Rect2f(Point2f(0, 0), Point2f(100, 80)), QRect(0, 0, 100, 80));
      ASSERT_DOUBLE_EQ(t.unit, 1.0);
      t.wheel(c.delta, QRect(0, 0, 100, 80));
      EXPECT_DOUBLE_EQ(t.unit, c.unit) << c.delta;
      if (c.moved) {
         EXPECT_DOUBLE_EQ(t.worldCentre.x, 49.0) << c.delta;
         EXPECT_DOUBLE_EQ(t.worldCentre.y, 41.0) << c.delta;
      } else {
         EXPECT_DOUBLE_EQ(t.worldCentre.x, 50.0) << c.delta;
         EXPECT_DOUBLE_EQ(t.worldCentre.y, 40.0) << c.delta;
      }
   }
}

TEST(MapTransform, BandZoomFillsTheViewWithTheBand)
{
   MapTransform t = centredAt(0, 0, 1.0, 50, 50);
   // 20 by 10 pixels counted inclusively in a 100 by 100 view
   t.zoomToBand(QRect(QPoint(10, 10), QPoint(29, 19)), 100, 100);
   EXPECT_DOUBLE_EQ(t.unit, 0.2);
   // The band's centre, pixel (19, 14) after rounding down, is converted at the old unit 1; at 0.2
   // it would give x -6.2 instead of -31.
   EXPECT_DOUBLE_EQ(t.worldCentre.x, 19 - 50);
   EXPECT_DOUBLE_EQ(t.worldCentre.y, 50 - 14);
}

TEST(MapTransform, ZoomToSelectionWithAndWithoutArea)
{
   const Rect2f document(Point2f(0, 0), Point2f(200, 100));
   MapTransform t;
   t.fit(document, QRect(0, 0, 100, 100));
   const double fitUnit = t.unit;

   t.zoomToSelection(Rect2f(Point2f(40, 40), Point2f(40, 40)), document, 100, 100);
   EXPECT_DOUBLE_EQ(t.unit, fitUnit / 100);
   EXPECT_DOUBLE_EQ(t.worldCentre.x, 40);
   EXPECT_DOUBLE_EQ(t.worldCentre.y, 40);

   // a straight row of points has no area either
   t.zoomToSelection(Rect2f(Point2f(10, 5), Point2f(30, 5)), document, 100, 100);
   // Taken from the document's fit rather than the current unit, or a second zoom would end at
   // fitUnit / 10000.
   EXPECT_DOUBLE_EQ(t.unit, fitUnit / 100);
   EXPECT_DOUBLE_EQ(t.worldCentre.x, 20);

   t.zoomToSelection(Rect2f(Point2f(10, 10), Point2f(60, 20)), document, 100, 50);
   // The larger ratio, 50 / 100 against 10 / 50, with a tenth added as margin.
   EXPECT_DOUBLE_EQ(t.unit, 1.1 * 0.5);
   EXPECT_DOUBLE_EQ(t.worldCentre.x, 35);
   EXPECT_DOUBLE_EQ(t.worldCentre.y, 15);
}

} // namespace
