/*
 * Converts between world coordinates and pixels and changes the view by fitting, zooming and
 * recentring. Each operation sets the world centre, the unit or the centre pixel, and the
 * conversions read all three. New units pass through setUnit, which turns down unusable values, so
 * a degenerate box or factor does not spoil the scale.
 */
#include "views/maptransform.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Pixel offsets far beyond any screen are held at a bound that an int keeps,
// so that a point far outside the view still gives a defined pixel.
int pixelOffset(double offset)
{
   constexpr double bound = 1.0e9;
   // 2.6 becomes 3.0999 and then 3, while -2.6 becomes -2.1001 and then -2.
   double v = std::trunc(offset + 0.4999);
   if (!(v == v)) {
      return 0;
   }
   // The clamp comes before the cast, since converting a double outside the range of int is
   // undefined. The bound also leaves room for adding the centre pixel.
   return static_cast<int>(std::clamp(v, -bound, bound));
}

bool usableUnit(double u)
{
   return std::isfinite(u) && u > 0.0;
}

} // namespace

QPoint MapTransform::toScreen(const Point2f& p) const
{
   if (!usableUnit(unit)) {
      return QPoint(screenCentreX, screenCentreY);
   }
   return QPoint(screenCentreX + pixelOffset((p.x - worldCentre.x) / unit),
                 screenCentreY - pixelOffset((p.y - worldCentre.y) / unit));
}

Point2f MapTransform::toWorld(const QPoint& pixel) const
{
   return Point2f((pixel.x() - screenCentreX) * unit + worldCentre.x,
                  (screenCentreY - pixel.y()) * unit + worldCentre.y);
}

Rect2f MapTransform::worldRegion(const QRect& screen)
{
   if (recentre) {
      // QRect::right() is the last pixel inside, hence the + 1.
      screenCentreX = (screen.right() - screen.left() + 1) / 2;
      screenCentreY = (screen.bottom() - screen.top() + 1) / 2;
      recentre = false;
   }
   return Rect2f(Point2f((screen.left() - screenCentreX) * unit + worldCentre.x,
                         (screenCentreY - screen.bottom()) * unit + worldCentre.y),
                 Point2f((screen.right() - screenCentreX) * unit + worldCentre.x,
                         (screenCentreY - screen.top()) * unit + worldCentre.y));
}

void MapTransform::setUnit(double candidate)
{
   if (usableUnit(candidate)) {
      unit = candidate;
   } else if (!usableUnit(unit)) {
      unit = 1.0;
   }
}

void MapTransform::fit(const Rect2f& box, const QRect& screen)
{
   int w = screen.right() - screen.left() + 1;
   int h = screen.bottom() - screen.top() + 1;
   w = std::max(w, 1);
   h = std::max(h, 1);
   // The larger ratio lets the whole box fit: 200 by 100 world units in 400 by 400 pixels give
   // max(0.5, 0.25) = 0.5.
   setUnit(std::max(box.width() / w, box.height() / h));
   worldCentre = Point2f((box.min.x + box.max.x) / 2.0, (box.min.y + box.max.y) / 2.0);
   screenCentreX = w / 2;
   screenCentreY = h / 2;
   fitted = true;
}

void MapTransform::zoomTowards(double factor, const Point2f& centre)
{
   worldCentre = centre;
   setUnit(unit / factor);
}

void MapTransform::wheel(int delta, const QRect& widget)
{
   auto d = static_cast<int16_t>(delta);
   if (d < 0) {
      zoomOutStep();
      return;
   }
   Point2f middle = toWorld((widget.left() + widget.right()) / 2, (widget.top() + widget.bottom()) / 2);
   // A delta of 120 halves the unit; 0 only recentres.
   zoomTowards(d / 120.0 + 1.0, middle);
}

void MapTransform::zoomToBand(const QRect& band, int viewWidth, int viewHeight)
{
   double bandWidth = band.right() - band.left() + 1;
   double bandHeight = band.bottom() - band.top() + 1;
   // The smaller ratio keeps the whole band visible: 200 by 100 pixels in a view of 800 by 600
   // give min(4, 6) = 4.
   double ratio = std::min(viewWidth / bandWidth, viewHeight / bandHeight);
   zoomTowards(ratio, toWorld((band.left() + band.right()) / 2, (band.top() + band.bottom()) / 2));
}

void MapTransform::zoomToSelection(const Rect2f& selection, const Rect2f& documentBox,
                                   int viewWidth, int viewHeight)
{
   viewWidth = std::max(viewWidth, 1);
   viewHeight = std::max(viewHeight, 1);
   worldCentre = Point2f((selection.min.x + selection.max.x) / 2.0,
                         (selection.min.y + selection.max.y) / 2.0);
   // A horizontal or vertical line has no area and takes the second branch. The factor 1.1 leaves
   // a small margin.
   if (selection.width() * selection.height() > 1e-9) {
      setUnit(1.1 * std::max(selection.width() / viewWidth, selection.height() / viewHeight));
   } else {
      setUnit(0.01 * std::max(documentBox.width() / viewWidth, documentBox.height() / viewHeight));
   }
}
