/*
 * Turns table columns into scatter-plot geometry, and a band of pixels back into row keys.
 * plotValueBox reads the axis ends, PlotFrame lays out the plotting area from them and maps values
 * to pixels and back, and PlotRegression gathers the sums from which trendLineSegment cuts a line
 * to that area. For picking, bandRangeX and bandRangeY convert pixels into open value ranges,
 * which rowsWithin looks up in the two sorted indexes. A frame keeps its own copy of the box, so a
 * changed box or size needs a new frame.
 */
#include "views/plotviewgeometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace {

// Pixel positions far outside any screen are still drawn by QPainter but
// must not overflow on the way to an int.
int truncatedPixel(double v)
{
   constexpr double limit = 1.0e8;
   // The negated comparison also catches NaN, which ends up at -100000000 instead of reaching the
   // cast, where it would be undefined behaviour.
   if (!(v > -limit)) {
      return static_cast<int>(-limit);
   }
   if (!(v < limit)) {
      return static_cast<int>(limit);
   }
   return static_cast<int>(v);
}

float asFloat(double v)
{
   if (std::isnan(v)) {
      return std::numeric_limits<float>::quiet_NaN();
   }
   // Casting a double beyond the float range is undefined, so 1e300 and infinity are first brought
   // down to FLT_MAX.
   return static_cast<float>(std::clamp(v, -static_cast<double>(FLT_MAX),
                                        static_cast<double>(FLT_MAX)));
}

void axisEnds(const AttributeTable& table, int column, double& low, double& high)
{
   if (column == -1) {
      // The ends are the keys of the first and last row, which relies on the rows standing in key
      // order. An empty table gives 0 to 0.
      const int n = table.getRowCount();
      low = n > 0 ? table.getRowKey(0) : 0;
      high = n > 0 ? table.getRowKey(n - 1) : 0;
      return;
   }
   const AttributeColumn& col = table.getColumn(column);
   low = col.visibleMin;
   high = col.visibleMax;
}

bool usable(float v)
{
   return std::isfinite(v) && v != -1.0f;
}

} // namespace

void PlotRegression::clear()
{
   *this = PlotRegression();
}

void PlotRegression::add(double x, double y)
{
   if (m_n == 0) {
      // The first point seeds both extremes; starting from the initial 0, x values of 5 and 5
      // would look like a range from 0 to 5.
      m_xLow = m_xHigh = x;
   }
   m_xLow = std::min(m_xLow, x);
   m_xHigh = std::max(m_xHigh, x);
   m_n += 1;
   m_sx += x;
   m_sxx += x * x;
   m_sy += y;
   m_syy += y * y;
   m_sxy += x * y;
}

bool PlotRegression::defined() const
{
   // Equal x values are caught by comparing the extremes, because rounding in the sums can leave a
   // tiny nonzero spread for them.
   if (m_n < 2 || m_xLow == m_xHigh) {
      return false;
   }
   const double spread = m_n * m_sxx - m_sx * m_sx;
   return spread > 0 && std::isfinite(slope()) && std::isfinite(intercept());
}

// Divides without a check, so defined() has to be true first. The points (1, 2) and (3, 6) give (2
// * 20 - 4 * 8) / (2 * 10 - 4 * 4) = 2.
double PlotRegression::slope() const
{
   return (m_n * m_sxy - m_sx * m_sy) / (m_n * m_sxx - m_sx * m_sx);
}

double PlotRegression::intercept() const
{
   return (m_sy - slope() * m_sx) / m_n;
}

std::optional<double> PlotRegression::rSquared() const
{
   if (!defined()) {
      return std::nullopt;
   }
   const double spreadY = m_n * m_syy - m_sy * m_sy;
   // Rounding can push the spread of equal y values slightly below 0; the negated test turns that
   // away, and NaN too, before the square root.
   if (!(spreadY > 0)) {
      return std::nullopt;
   }
   const double r = (m_n * m_sxy - m_sx * m_sy) / std::sqrt(spreadY * (m_n * m_sxx - m_sx * m_sx));
   if (!std::isfinite(r)) {
      return std::nullopt;
   }
   return r * r;
}

PlotBox plotValueBox(const AttributeTable& table, int xColumn, int yColumn, bool showOrigin)
{
   PlotBox box;
   axisEnds(table, xColumn, box.xmin, box.xmax);
   axisEnds(table, yColumn, box.ymin, box.ymax);
   if (showOrigin) {
      // Both axes start at 0; data below 0 widens the box downwards rather
      // than falling outside it.
      box.xmin = std::min(0.0, box.xmin);
      box.ymin = std::min(0.0, box.ymin);
      // Data wholly below 0 needs its upper end raised: -4 to -2 becomes -4 to 0.
      box.xmax = std::max(0.0, box.xmax);
      box.ymax = std::max(0.0, box.ymax);
   }
   return box;
}

QString plotNumber(double value)
{
   return QString("%1").arg(static_cast<double>(asFloat(value)), 0, 'g', -1);
}

PlotFrame::PlotFrame(int width, int height, const PlotBox& box) : m_box(box)
{
   // Ends that round to the same float count as flat, and px() and py() then skip their division
   // by the range.
   m_flatX = asFloat(box.xmin) == asFloat(box.xmax);
   m_flatY = asFloat(box.ymin) == asFloat(box.ymax);
   const int yLow = plotNumber(box.ymin).length();
   const int yHigh = plotNumber(box.ymax).length();
   const int xHigh = plotNumber(box.xmax).length();
   yLabelChars = std::max(yLow, yHigh);

   // Pixel rows grow downwards. For 800 by 600 with both axes 0 to 10, the widest y label has 2
   // characters, so textRow is 594, bottom 546, top 14, yAxis 38, left 54 and right 792 - 7 = 785.
   textRow = height * 99 / 100;
   bottom = textRow - 48;
   top = height / 100 + 8;
   yAxis = 7 * yLabelChars + width / 100 + 16;
   left = yAxis + 16;
   right = width * 99 / 100 - (7 * xHigh) / 2;
   if (m_flatX) {
      left = right = left + (right - left) / 2;
   }
   if (m_flatY) {
      bottom = top = bottom + (top - bottom) / 2;
   }
}

int PlotFrame::px(double x) const
{
   const double t = m_flatX ? 0.5 : (x - m_box.xmin) / std::fabs(m_box.xmax - m_box.xmin);
   // In the 800 by 600 example x = 5 gives 54 + 732 * 0.5 = 420, and the maximum itself lands on
   // right + 1.
   return truncatedPixel(left + (right - left + 1) * t);
}

int PlotFrame::py(double y) const
{
   const double t = m_flatY ? 0.5 : (y - m_box.ymin) / (m_box.ymax - m_box.ymin);
   // top has the smaller pixel number, so abs() makes the height positive (531 in the example) and
   // subtracting moves up the window.
   return truncatedPixel(bottom - std::abs(top - bottom + 1) * t);
}

// Inverse of px() up to its truncation: 420 gives 366 * 10 / 732 + 0 = 5. On a flat axis the pixel
// says nothing about the value, so pixelSpan() leaves this result unused there.
double PlotFrame::xv(int p) const
{
   return (p - left) * std::fabs(m_box.xmax - m_box.xmin) / (right - left + 1) + m_box.xmin;
}

double PlotFrame::yv(int p) const
{
   return (bottom - p) * (m_box.ymax - m_box.ymin) / std::abs(top - bottom + 1) + m_box.ymin;
}

std::optional<QLine> trendLineSegment(const PlotRegression& regression, const PlotFrame& frame)
{
   if (!regression.defined()) {
      return std::nullopt;
   }
   const double b = regression.slope();
   const double a = regression.intercept();
   const PlotBox& box = frame.box();
   auto yOf = [&](double x) { return b * x + a; };
   auto xOf = [&](double y) { return (y - a) / b; };
   const double atMin = yOf(box.xmin);
   const double atMax = yOf(box.xmax);

   QPoint from;
   QPoint to;
   // The line's y at the left edge decides the case. For y = 2 x - 4 in a box of 0 to 10 it is -4,
   // so the line enters through the bottom at x = 2 and, being at 16 by the right edge, leaves
   // through the top at x = 7.
   if (atMin < box.ymin) {
      if (!(atMax > box.ymin)) {
         return std::nullopt;
      }
      // The two edge values lie on different sides of ymin here, so the slope is not 0 and xOf()
      // can divide by it.
      from = QPoint(frame.px(xOf(box.ymin)), frame.bottom);
      to = atMax < box.ymax ? QPoint(frame.right, frame.py(atMax))
                            : QPoint(frame.px(xOf(box.ymax)), frame.top);
   }
   else if (atMin > box.ymax) {
      if (!(atMax < box.ymax)) {
         return std::nullopt;
      }
      from = QPoint(frame.px(xOf(box.ymax)), frame.top);
      to = atMax > box.ymin ? QPoint(frame.right, frame.py(atMax))
                            : QPoint(frame.px(xOf(box.ymin)), frame.bottom);
   }
   else {
      from = QPoint(frame.left, frame.py(atMin));
      // A line that starts inside leaves by the right edge if its y there is still in the box;
      // otherwise the sign of the slope tells top from bottom.
      if (box.ymin <= atMax && atMax <= box.ymax) {
         to = QPoint(frame.right, frame.py(atMax));
      }
      else if (b > 0) {
         to = QPoint(frame.px(xOf(box.ymax)), frame.top);
      }
      else {
         to = QPoint(frame.px(xOf(box.ymin)), frame.bottom);
      }
   }
   return QLine(from, to);
}

QString equationText(const PlotRegression& regression)
{
   const double a = regression.intercept();
   const QString slope = QString("%1").arg(regression.slope(), 0, 'g', -1);
   // The sign is written apart from the number, so an intercept of -4 reads "x - 4" and not "x +
   // -4".
   if (a >= 0) {
      return QString("y = ") + slope + " x + " + QString("%1").arg(a, 0, 'g', -1);
   }
   return QString("y = ") + slope + " x - " + QString("%1").arg(-a, 0, 'g', -1);
}

QString rSquaredText(double rSquared)
{
   return QString::fromUtf8("R\u00b2 = %1").arg(rSquared, 0, 'g', -1);
}

bool plottedValues(const AttributeTable& table, int row, int xColumn, int yColumn, double& x,
                   double& y)
{
   if (!table.isVisible(row)) {
      return false;
   }
   const float xs = table.getValue(row, xColumn);
   const float ys = table.getValue(row, yColumn);
   if (!usable(xs) || !usable(ys)) {
      return false;
   }
   // The outputs are written only on success; a refused row leaves the caller's values as they
   // were.
   x = xs;
   y = ys;
   return true;
}

namespace {

PickRange pixelSpan(bool flat, int axisPixel, int low, int high, double lowValue, double highValue)
{
   constexpr double inf = std::numeric_limits<double>::infinity();
   // All values of a flat axis share one pixel, so the band takes everything or nothing. The
   // reversed infinite range is the empty one, which entriesWithin() turns away.
   if (flat) {
      if (low <= axisPixel && axisPixel <= high) {
         return {-inf, inf};
      }
      return {inf, -inf};
   }
   return {lowValue, highValue};
}

} // namespace

PickRange bandRangeX(const PlotFrame& frame, int bandLeft, int bandRight)
{
   // Widening gives even a band of one pixel a range with some extent: at 420 in the example it
   // runs from xv(418), about 4.97, to xv(422), about 5.03.
   return pixelSpan(frame.flatX(), frame.px(frame.box().xmin), bandLeft - 2, bandRight + 2,
                    frame.xv(bandLeft - 2), frame.xv(bandRight + 2));
}

PickRange bandRangeY(const PlotFrame& frame, int bandTop, int bandBottom)
{
   // The band's lower edge has the larger pixel number but supplies the low value.
   return pixelSpan(frame.flatY(), frame.py(frame.box().ymin), bandTop - 2, bandBottom + 2,
                    frame.yv(bandBottom + 2), frame.yv(bandTop - 2));
}

namespace {

// The positions of the entries strictly inside the range: from the first
// entry above low to the last entry below high.
std::pair<size_t, size_t> entriesWithin(const AttributeIndex& index, const PickRange& range)
{
   const size_t n = index.size();
   if (n == 0 || !(range.low < range.high)) {
      return {0, 0};
   }
   const ValuePair* first = &index[0];
   const ValuePair* last = first + n;
   // Entries equal to low are skipped. With values 1, 2, 2, 3, 5 and the range 2 to 5 the result
   // is {3, 4}, end excluded, which is just the 3.
   const ValuePair* begin = std::upper_bound(
       first, last, range.low, [](double v, const ValuePair& p) { return v < p.value; });
   const ValuePair* end = std::lower_bound(
       begin, last, range.high, [](const ValuePair& p, double v) { return p.value < v; });
   return {static_cast<size_t>(begin - first), static_cast<size_t>(end - first)};
}

} // namespace

std::vector<int> rowsWithin(const AttributeTable& table, const AttributeIndex& xIndex,
                            const AttributeIndex& yIndex, int xColumn, int yColumn,
                            const PickRange& xRange, const PickRange& yRange)
{
   std::vector<int> keys;
   const int rowCount = table.getRowCount();
   // An index of another size does not match the table, and its row numbers could lie beyond inX,
   // so nothing is picked.
   if (static_cast<int>(xIndex.size()) != rowCount || static_cast<int>(yIndex.size()) != rowCount) {
      return keys;
   }
   std::vector<char> inX(static_cast<size_t>(rowCount), 0);
   const auto xs = entriesWithin(xIndex, xRange);
   for (size_t i = xs.first; i < xs.second; i++) {
      // Marking rows by x lets the pass over the y index test each one directly and still deliver
      // the keys in y order.
      inX[static_cast<size_t>(xIndex[i].index)] = 1;
   }
   const auto ys = entriesWithin(yIndex, yRange);
   for (size_t i = ys.first; i < ys.second; i++) {
      const int row = yIndex[i].index;
      double x = 0;
      double y = 0;
      if (inX[static_cast<size_t>(row)] && plottedValues(table, row, xColumn, yColumn, x, y)) {
         keys.push_back(table.getRowKey(row));
      }
   }
   return keys;
}
