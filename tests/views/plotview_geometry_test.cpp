#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "views/plotviewgeometry.h"

namespace {

// A table of rows keyed 10, 20, 30 ... with columns "X" and "Y".
struct PlotTable
{
   AttributeTable table;
   int x = -1;
   int y = -1;
   AttributeIndex xIndex;
   AttributeIndex yIndex;

   explicit PlotTable(const std::vector<std::pair<float, float>>& points)
   {
      table.insertColumn("X");
      table.insertColumn("Y");
      x = table.getColumnIndex("X");
      y = table.getColumnIndex("Y");
      for (size_t i = 0; i < points.size(); i++) {
         const int row = table.insertRow(static_cast<int>(10 * (i + 1)));
         table.setValue(row, x, points[i].first);
         table.setValue(row, y, points[i].second);
      }
      index();
   }

   void index()
   {
      xIndex.makeIndex(table, x, false);
      yIndex.makeIndex(table, y, false);
   }

   PlotRegression regression() const
   {
      PlotRegression r;
      for (int row = 0; row < table.getRowCount(); row++) {
         double vx = 0;
         double vy = 0;
         if (plottedValues(table, row, x, y, vx, vy)) {
            r.add(vx, vy);
         }
      }
      return r;
   }

   std::vector<int> band(const PlotFrame& frame, int x0, int y0, int x1, int y1) const
   {
      return rowsWithin(table, xIndex, yIndex, x, y, bandRangeX(frame, x0, x1),
                        bandRangeY(frame, y0, y1));
   }
};

TEST(PlotScaling, FlatColumnPutsEveryPointOnTheMiddleLine)
{
   // Every x is 4: the x axis collapses to the middle of the area, and both
   // of its ends read the same label, so only one is written.
   PlotTable t({{4, 1}, {4, 2}, {4, 5}});
   const PlotBox box = plotValueBox(t.table, t.x, t.y, false);
   EXPECT_EQ(box.xmin, 4);
   EXPECT_EQ(box.xmax, 4);
   const PlotFrame frame(800, 600, box);
   EXPECT_TRUE(frame.flatX());
   EXPECT_FALSE(frame.flatY());
   EXPECT_EQ(frame.left, frame.right);
   for (double v : {4.0, 1.0, 100.0}) {
      EXPECT_EQ(frame.px(v), frame.left) << v;
   }
   EXPECT_EQ(plotNumber(box.xmin), plotNumber(box.xmax));

   // The y axis of a flat y column collapses the same way, to the middle of
   // the rows between the top and bottom of the area.
   PlotTable flatY({{1, 3}, {2, 3}});
   const PlotFrame across(800, 600, plotValueBox(flatY.table, flatY.x, flatY.y, false));
   const PlotFrame tall(800, 600, plotValueBox(t.table, t.x, t.y, false));
   EXPECT_TRUE(across.flatY());
   EXPECT_EQ(across.top, across.bottom);
   EXPECT_EQ(across.bottom, tall.bottom + (tall.top - tall.bottom) / 2);
   for (double v : {3.0, -10.0, 50.0}) {
      EXPECT_NEAR(across.py(v), across.bottom, 1) << v;
      EXPECT_EQ(across.py(v), across.py(3)) << v;
   }
}

TEST(PlotScaling, ShowOriginStartsTheBoxAtZero)
{
   struct Case
   {
      std::vector<std::pair<float, float>> points;
      PlotBox expected;
   };
   const Case cases[] = {
       {{{2, 5}, {6, 9}}, {0, 0, 6, 9}},
       // Values below 0 stay inside the box: it runs from the lowest value
       // through 0.
       {{{-4, -2}, {-1, -3}}, {-4, -3, 0, 0}},
       {{{-4, 2}, {3, 7}}, {-4, 0, 3, 7}},
   };
   for (const Case& c : cases) {
      PlotTable t(c.points);
      const PlotBox box = plotValueBox(t.table, t.x, t.y, true);
      EXPECT_EQ(box.xmin, c.expected.xmin);
      EXPECT_EQ(box.ymin, c.expected.ymin);
      EXPECT_EQ(box.xmax, c.expected.xmax);
      EXPECT_EQ(box.ymax, c.expected.ymax);
   }
   PlotTable t({{2, 5}, {6, 9}});
   const PlotBox box = plotValueBox(t.table, t.x, t.y, true);
   EXPECT_EQ(plotNumber(box.xmin), "0");
   EXPECT_EQ(plotNumber(box.ymin), "0");
   const PlotFrame frame(800, 600, box);
   EXPECT_EQ(frame.px(0), frame.left);
   EXPECT_EQ(frame.py(0), frame.bottom);

   // Without the origin the box is the data's own range, and the reference
   // column runs from the first key to the last.
   const PlotBox own = plotValueBox(t.table, -1, t.y, false);
   EXPECT_EQ(own.xmin, 10);
   EXPECT_EQ(own.xmax, 20);
   EXPECT_EQ(own.ymin, 5);
   EXPECT_EQ(own.ymax, 9);
}

TEST(PlotScaling, FrameFollowsTheWidgetAndTheLabels)
{
   PlotTable t({{0, 0}, {100, 12345}});
   const PlotFrame frame(1000, 800, plotValueBox(t.table, t.x, t.y, false));
   EXPECT_EQ(frame.textRow, 792);
   EXPECT_EQ(frame.bottom, 744);
   EXPECT_EQ(frame.top, 16);
   // The widest y label is "12345": 5 characters of 7 pixels.
   EXPECT_EQ(frame.yAxis, 7 * 5 + 10 + 16);
   EXPECT_EQ(frame.left, frame.yAxis + 16);
   EXPECT_EQ(frame.right, 990 - (7 * 3) / 2);
   EXPECT_EQ(frame.px(0), frame.left);
   EXPECT_EQ(frame.px(100), frame.right + 1);
   EXPECT_EQ(frame.py(0), frame.bottom);
   EXPECT_EQ(frame.py(12345), frame.top + 1);
   // The pixel-to-value conversions undo the value-to-pixel ones.
   EXPECT_DOUBLE_EQ(frame.xv(frame.left), 0);
   EXPECT_DOUBLE_EQ(frame.yv(frame.bottom), 0);
   EXPECT_NEAR(frame.xv(frame.px(50)), 50, 100.0 / (frame.right - frame.left));
}

TEST(PlotRegressionLine, SumsGiveTheLeastSquaresLine)
{
   // y = 2x + 1 exactly.
   PlotTable exact({{0, 1}, {1, 3}, {2, 5}, {3, 7}});
   const PlotRegression line = exact.regression();
   ASSERT_TRUE(line.defined());
   EXPECT_DOUBLE_EQ(line.slope(), 2);
   EXPECT_DOUBLE_EQ(line.intercept(), 1);
   ASSERT_TRUE(line.rSquared().has_value());
   EXPECT_DOUBLE_EQ(*line.rSquared(), 1);

   // (0,0) (1,1) (2,0) (3,1): slope 0.2, intercept 0.2, r² = 0.2.
   PlotTable loose({{0, 0}, {1, 1}, {2, 0}, {3, 1}});
   const PlotRegression fit = loose.regression();
   EXPECT_NEAR(fit.slope(), 0.2, 1e-12);
   EXPECT_NEAR(fit.intercept(), 0.2, 1e-12);
   EXPECT_NEAR(*fit.rSquared(), 0.2, 1e-12);

   // Rows without a value, or outside the visible layers, are left out.
   PlotTable gaps({{0, 1}, {1, 3}, {-1, 40}, {5, -1}, {2, 5}});
   EXPECT_EQ(gaps.regression().count(), 3);
   EXPECT_DOUBLE_EQ(gaps.regression().slope(), 2);
   gaps.table.getRow(0).layerMask = 2;
   EXPECT_EQ(gaps.regression().count(), 2);
}

TEST(PlotRegressionLine, DegenerateDataHasNoLine)
{
   const std::vector<std::vector<std::pair<float, float>>> cases = {
       {},
       {{3, 4}},
       {{3, 4}, {3, 9}, {3, 1}},
       {{0.1f, 4}, {0.1f, 9}, {0.1f, 1}},
   };
   for (const auto& points : cases) {
      PlotTable t(points);
      const PlotRegression r = t.regression();
      EXPECT_FALSE(r.defined()) << points.size();
      EXPECT_FALSE(r.rSquared().has_value());
      const PlotFrame frame(800, 600, plotValueBox(t.table, t.x, t.y, false));
      EXPECT_FALSE(trendLineSegment(r, frame).has_value());
   }
   // A level line has a slope of 0 and is drawn, but r is 0 / 0.
   PlotTable level({{1, 3}, {2, 3}, {5, 3}});
   EXPECT_TRUE(level.regression().defined());
   EXPECT_FALSE(level.regression().rSquared().has_value());
}

TEST(PlotRegressionLine, TrendLineIsClippedToTheBox)
{
   // Each line is fixed by two points; the box is [0,10] x [0,10].
   const PlotFrame frame(800, 600, PlotBox{0, 0, 10, 10});
   auto at = [&](double x, double y) { return QPoint(frame.px(x), frame.py(y)); };
   auto onTop = [&](double x) { return QPoint(frame.px(x), frame.top); };
   auto onBottom = [&](double x) { return QPoint(frame.px(x), frame.bottom); };
   auto onLeft = [&](double y) { return QPoint(frame.left, frame.py(y)); };
   auto onRight = [&](double y) { return QPoint(frame.right, frame.py(y)); };
   struct Case
   {
      const char* name;
      std::pair<float, float> a, b;
      std::optional<QLine> expected;
   };
   const Case cases[] = {
       {"across the box", {0, 2}, {10, 8}, QLine(onLeft(2), onRight(8))},
       {"out through the top", {0, 5}, {1, 6}, QLine(onLeft(5), onTop(5))},
       {"out through the bottom", {0, 5}, {1, 4}, QLine(onLeft(5), onBottom(5))},
       {"in at the bottom, out at the top", {0, -5}, {10, 15}, QLine(onBottom(2.5), onTop(7.5))},
       {"in at the top, out at the bottom", {0, 15}, {10, -5}, QLine(onTop(2.5), onBottom(7.5))},
       {"in at the bottom, out at the right", {0, -2}, {10, 3}, QLine(onBottom(4), onRight(3))},
       {"in at the top, out at the right", {0, 12}, {10, 7}, QLine(onTop(4), onRight(7))},
       {"wholly above", {0, 20}, {10, 30}, std::nullopt},
       {"wholly below", {0, -20}, {10, -10}, std::nullopt},
       {"above, rising", {0, 11}, {10, 21}, std::nullopt},
       {"below, falling", {0, -1}, {10, -11}, std::nullopt},
   };
   for (const Case& c : cases) {
      PlotTable t({c.a, c.b});
      const auto line = trendLineSegment(t.regression(), frame);
      ASSERT_EQ(line.has_value(), c.expected.has_value()) << c.name;
      if (line) {
         EXPECT_EQ(*line, *c.expected) << c.name << ": " << line->x1() << "," << line->y1() << " to "
                                       << line->x2() << "," << line->y2();
      }
   }
   EXPECT_EQ(at(0, 0), QPoint(frame.left, frame.bottom));
}

TEST(PlotRegressionLine, EquationShowsTheSignOfTheIntercept)
{
   struct Case
   {
      std::vector<std::pair<float, float>> points;
      const char* text;
   };
   const Case cases[] = {
       {{{0, -3}, {1, -1}, {2, 1}}, "y = 2 x - 3"},
       {{{0, 3}, {1, 5}}, "y = 2 x + 3"},
       {{{0, 0}, {2, 1}}, "y = 0.5 x + 0"},
       {{{0, 1.5f}, {1, 1}}, "y = -0.5 x + 1.5"},
   };
   for (const Case& c : cases) {
      PlotTable t(c.points);
      EXPECT_EQ(equationText(t.regression()).toStdString(), c.text);
   }
   EXPECT_EQ(rSquaredText(0.25), QString::fromUtf8("R\u00b2 = 0.25"));
}

TEST(PlotBandSelection, BandSelectsTheSameRowsWhicheverWayItIsDrawn)
{
   PlotTable t({{0, 0}, {2, 2}, {4, 4}, {6, 6}, {8, 8}, {10, 10}});
   const PlotFrame frame(800, 600, plotValueBox(t.table, t.x, t.y, false));
   // A band around the points 4 and 6, given by its corners in any order:
   // the window passes the normalised rectangle, so each way gives the same
   // left, top, right and bottom.
   const int x0 = frame.px(3);
   const int x1 = frame.px(7);
   const int y0 = frame.py(7);
   const int y1 = frame.py(3);
   const std::vector<int> expected = {30, 40};
   for (const auto& corners : {std::make_pair(QPoint(x0, y0), QPoint(x1, y1)),
                               std::make_pair(QPoint(x1, y1), QPoint(x0, y0)),
                               std::make_pair(QPoint(x0, y1), QPoint(x1, y0)),
                               std::make_pair(QPoint(x1, y0), QPoint(x0, y1))}) {
      const QRect band = QRect(corners.first, corners.second).normalized();
      EXPECT_EQ(t.band(frame, band.left(), band.top(), band.right(), band.bottom()), expected);
   }
   // Keys come in the order of the y index.
   PlotTable crossed({{0, 10}, {5, 5}, {10, 0}});
   const PlotFrame all(800, 600, plotValueBox(crossed.table, crossed.x, crossed.y, false));
   EXPECT_EQ(crossed.band(all, all.left - 1, all.top - 1, all.right + 1, all.bottom + 1),
             (std::vector<int>{30, 20, 10}));
}

TEST(PlotBandSelection, ClickSelectsWithinTwoPixels)
{
   PlotTable t({{0, 0}, {5, 5}, {10, 10}});
   const PlotFrame frame(800, 600, plotValueBox(t.table, t.x, t.y, false));
   const int cx = frame.px(5);
   const int cy = frame.py(5);
   struct Case
   {
      int dx, dy;
      bool hit;
   };
   const Case cases[] = {{0, 0, true}, {1, -1, true}, {-1, 1, true}, {4, 0, false}, {0, -4, false}};
   for (const Case& c : cases) {
      const int x = cx + c.dx;
      const int y = cy + c.dy;
      EXPECT_EQ(t.band(frame, x, y, x, y), c.hit ? std::vector<int>{20} : std::vector<int>{})
          << c.dx << "," << c.dy;
   }
}

TEST(PlotBandSelection, EdgesAndFlatAxesAreCovered)
{
   PlotTable t({{0, 0}, {5, 5}, {10, 10}});
   const PlotFrame frame(800, 600, plotValueBox(t.table, t.x, t.y, false));
   // The lowest point sits on the bottom-left corner; a band that covers it
   // selects it.
   EXPECT_EQ(t.band(frame, frame.left, frame.bottom - 3, frame.left + 3, frame.bottom),
             std::vector<int>{10});

   // On a flat axis every point is on the middle line: a band across it
   // selects them all, one beside it none.
   PlotTable flat({{4, 1}, {4, 2}, {4, 3}});
   const PlotFrame middle(800, 600, plotValueBox(flat.table, flat.x, flat.y, false));
   EXPECT_EQ(flat.band(middle, middle.left - 5, middle.top - 5, middle.left + 5, middle.bottom + 5),
             (std::vector<int>{10, 20, 30}));
   EXPECT_TRUE(flat.band(middle, middle.left + 10, middle.top, middle.left + 20, middle.bottom).empty());

   // Rows that are not plotted are not picked.
   PlotTable gaps({{1, 1}, {2, -1}, {3, 3}});
   gaps.table.getRow(2).layerMask = 2;
   gaps.index();
   const PlotFrame box(800, 600, PlotBox{0, -5, 5, 5});
   EXPECT_EQ(gaps.band(box, box.left - 10, box.top - 10, box.right + 10, box.bottom + 10),
             std::vector<int>{10});
}

TEST(PlotBandSelection, ReferenceAxisComparesKeys)
{
   // Keys 10, 20, 30 on x: the band and the box both read raw keys.
   PlotTable t({{0, 1}, {0, 2}, {0, 3}});
   const PlotFrame frame(800, 600, plotValueBox(t.table, -1, t.y, false));
   AttributeIndex keyIndex;
   keyIndex.makeIndex(t.table, -1, false);
   const auto keys = rowsWithin(t.table, keyIndex, t.yIndex, -1, t.y,
                                bandRangeX(frame, frame.px(15), frame.px(25)),
                                bandRangeY(frame, frame.top - 5, frame.bottom + 5));
   EXPECT_EQ(keys, std::vector<int>{20});
}

} // namespace
