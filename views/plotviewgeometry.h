#pragma once

#include <optional>
#include <vector>

#include <QLine>
#include <QRect>
#include <QString>

#include "maps/attributetable.h"

// The arithmetic of the scatter plot, kept apart from the widget so that
// the scaling, the trend line and the band selection can be checked
// without a window.

// Least-squares sums of the plotted rows and the line through them.
class PlotRegression
{
public:
   void clear();
   void add(double x, double y);

   int count() const { return static_cast<int>(m_n); }
   // A line exists only through two or more distinct x values; with fewer
   // the slope is 0 / 0 and nothing is drawn or written.
   bool defined() const;
   double slope() const;
   double intercept() const;
   // r², absent when every y is the same (r is 0 / 0 then).
   std::optional<double> rSquared() const;

private:
   double m_n = 0, m_sx = 0, m_sy = 0, m_sxx = 0, m_syy = 0, m_sxy = 0;
   double m_xLow = 0, m_xHigh = 0;
};

// The value at each end of both axes.
struct PlotBox
{
   double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

// The axis ends of the two columns over the rows of the visible layers, as
// the columns keep them after their index was built (the reference column
// runs from the first key to the last). With showOrigin both axes take in
// 0; values below 0 stay inside the box.
PlotBox plotValueBox(const AttributeTable& table, int xColumn, int yColumn, bool showOrigin);

// A plotted number: the value as a float, shortest general form.
QString plotNumber(double value);

// The pixel frame of a plot of the given size, and the conversions between
// values and pixels. A flat axis (its two ends equal as floats) collapses
// to its middle.
class PlotFrame
{
public:
   PlotFrame(int width, int height, const PlotBox& box);

   const PlotBox& box() const { return m_box; }
   bool flatX() const { return m_flatX; }
   bool flatY() const { return m_flatY; }

   // Text baseline row, y-axis position, and the plotting area.
   int textRow = 0;
   int yAxis = 0;
   int left = 0, right = 0, bottom = 0, top = 0;
   // Characters of the widest y label, 7 pixels each.
   int yLabelChars = 0;

   int px(double x) const;
   int py(double y) const;
   double xv(int p) const;
   double yv(int p) const;

private:
   PlotBox m_box;
   bool m_flatX = false;
   bool m_flatY = false;
};

// The part of the regression line inside the value box, from where it
// enters to where it leaves; nothing when the line misses the box or is
// undefined.
std::optional<QLine> trendLineSegment(const PlotRegression& regression, const PlotFrame& frame);

// The equation "y = b x + a" (or "y = b x - |a|"), and "R² = r²".
QString equationText(const PlotRegression& regression);
QString rSquaredText(double rSquared);

// A row is plotted when it lies in a visible layer and both its values are
// finite and not -1; x and y are then its values (the key for column -1).
bool plottedValues(const AttributeTable& table, int row, int xColumn, int yColumn, double& x,
                   double& y);

// Range of values on one axis picked out by a span of pixels: the values
// strictly between low and high.
struct PickRange
{
   double low = 0;
   double high = 0;
   bool contains(double v) const { return v > low && v < high; }
};

// The x and y ranges that a band (in widget pixels, inclusive corners)
// covers, widened by 2 pixels on each side. On a flat axis the range holds
// every value when the widened band meets the axis's middle, else none.
PickRange bandRangeX(const PlotFrame& frame, int bandLeft, int bandRight);
PickRange bandRangeY(const PlotFrame& frame, int bandTop, int bandBottom);

// The keys of the plotted rows inside both ranges, in the order of the y
// index. The indexes hold (value, row) pairs sorted by value.
std::vector<int> rowsWithin(const AttributeTable& table, const AttributeIndex& xIndex,
                            const AttributeIndex& yIndex, int xColumn, int yColumn,
                            const PickRange& xRange, const PickRange& yRange);
