#pragma once

#include <QPoint>
#include <QRect>

#include "foundation/geometry.h"

// The 2-D view's world/screen transform and its navigation state: the world
// point shown at the screen centre, the world units per pixel and the pixel
// at which the centre is drawn. Screen y grows downward, world y upward.
class MapTransform
{
public:
   Point2f worldCentre;
   double unit = 0.0;
   int screenCentreX = 0;
   int screenCentreY = 0;
   // The next world-region computation puts the screen centre in the middle
   // of its rectangle (set after a resize).
   bool recentre = false;
   bool fitted = false;

   // Offsets are rounded by adding 0.4999 and cutting toward zero, so a
   // negative offset moves toward zero rather than to the nearest pixel.
   QPoint toScreen(const Point2f& p) const;
   Point2f toWorld(const QPoint& pixel) const;
   Point2f toWorld(int x, int y) const { return toWorld(QPoint(x, y)); }

   // The world rectangle that a screen rectangle covers; re-centres first
   // when asked to.
   Rect2f worldRegion(const QRect& screen);

   // Fits the box into the rectangle, without a margin. A box without extent
   // keeps the scale there was (or one unit per pixel), so that the
   // transform never divides by zero.
   void fit(const Rect2f& box, const QRect& screen);
   // Divides the unit by factor around a new world centre.
   void zoomTowards(double factor, const Point2f& centre);
   void zoomOutStep() { setUnit(unit * 2.0); }
   // A wheel turn: any negative delta zooms out by 2; otherwise the centre
   // moves to the middle pixel of the widget and the unit is divided by
   // delta / 120 + 1.
   void wheel(int delta, const QRect& widget);
   // Zooms so that the band fills the view (both measured inclusively).
   void zoomToBand(const QRect& band, int viewWidth, int viewHeight);
   // Centres on the selection; a selection without area zooms to a
   // hundredth of the document's fit around it.
   void zoomToSelection(const Rect2f& selection, const Rect2f& documentBox, int viewWidth,
                        int viewHeight);

   // Pixels per world length, for sizes derived from world distances.
   double pixels(double worldLength) const { return unit > 0.0 ? worldLength / unit : 0.0; }

private:
   // Takes a new unit only when it is a finite positive number.
   void setUnit(double candidate);
};
