#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>

#include "dialogs/prompts.h"
#include "plottable_document.h"
#include "views/plotview.h"

namespace {

constexpr QRgb background = 0xFF000000;
constexpr QRgb foreground = 0xFF80FF80;

void sendMouse(QWidget& widget, QEvent::Type type, Qt::MouseButton button, const QPoint& at)
{
   const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
   QMouseEvent event(type, at, widget.mapToGlobal(at), button, held, Qt::NoModifier);
   QApplication::sendEvent(&widget, &event);
}

void drag(QWidget& widget, Qt::MouseButton button, const QPoint& from, const QPoint& to)
{
   sendMouse(widget, QEvent::MouseButtonPress, button, from);
   sendMouse(widget, QEvent::MouseMove, Qt::NoButton, (from + to) / 2);
   sendMouse(widget, QEvent::MouseMove, Qt::NoButton, to);
   sendMouse(widget, QEvent::MouseButtonRelease, button, to);
}

// Whether any pixel within two of (x, y) has the colour.
bool colourNear(const QImage& image, int x, int y, QRgb colour)
{
   for (int dx = -2; dx <= 2; dx++) {
      for (int dy = -2; dy <= 2; dy++) {
         if (image.rect().contains(x + dx, y + dy) && image.pixel(x + dx, y + dy) == colour) {
            return true;
         }
      }
   }
   return false;
}

// Points on y = 2x + 1 for x = 0 ... n - 1.
std::vector<std::pair<float, float>> onLine(int n)
{
   std::vector<std::pair<float, float>> values;
   for (int i = 0; i < n; i++) {
      values.emplace_back(static_cast<float>(i), static_cast<float>(2 * i + 1));
   }
   return values;
}

struct PlotFixture
{
   explicit PlotFixture(const std::vector<std::pair<float, float>>& values) : data(values), plot(&data.doc)
   {
      plot.resize(600, 400);
      plot.setAxisColumn(0, data.column("X"), true);
      plot.setAxisColumn(1, data.column("Y"), true);
   }

   QImage paint() { return plot.grab().toImage(); }
   const PlotFrame& frame() { return *plot.lastFrame(); }
   QPoint at(double x, double y) { return QPoint(frame().px(x), frame().py(y)); }

   PlotTableDocument data;
   QPlotView plot;
};

TEST(ScatterPlotWindow, DrawsThePointsAndTheTrendLineOfTwoColumns)
{
   PlotFixture f(onLine(10));
   QImage plain = f.paint();
   // Its first resize registers the plot with its document.
   EXPECT_EQ(f.data.doc.view(QGraphDoc::VIEW_SCATTER), &f.plot);
   EXPECT_TRUE(f.plot.windowTitle().endsWith(":Scatter Plot"));
   // A plot that goes leaves no trace in the document; one that outlives
   // its document does not reach for it.
   {
      QPlotView second(&f.data.doc);
      EXPECT_EQ(f.data.doc.view(QGraphDoc::VIEW_SCATTER), &second);
   }
   EXPECT_EQ(f.data.doc.view(QGraphDoc::VIEW_SCATTER), nullptr);
   {
      auto doc = std::make_unique<QGraphDoc>();
      QPlotView orphan(doc.get());
      doc.reset();
      EXPECT_EQ(orphan.document(), nullptr);
   }
   ASSERT_TRUE(f.plot.lastFrame().has_value());
   const PlotBox box = f.frame().box();
   EXPECT_EQ(box.xmin, 0);
   EXPECT_EQ(box.xmax, 9);
   EXPECT_EQ(box.ymin, 1);
   EXPECT_EQ(box.ymax, 19);
   // Every point is drawn, in its colour of the displayed column.
   for (int i = 0; i < 10; i++) {
      const QPoint p = f.at(i, 2 * i + 1);
      EXPECT_NE(plain.pixel(p), background) << i;
   }
   // Half-way between two points lies the line, drawn only when asked.
   const QPoint between = f.at(4.5, 10);
   EXPECT_FALSE(colourNear(plain, between.x(), between.y(), foreground));
   f.plot.toggleTrendLine();
   EXPECT_TRUE(f.plot.showsTrendLine());
   const QImage withLine = f.paint();
   EXPECT_TRUE(colourNear(withLine, between.x(), between.y(), foreground));
   EXPECT_DOUBLE_EQ(f.plot.regression().slope(), 2);
   EXPECT_DOUBLE_EQ(f.plot.regression().intercept(), 1);
}

TEST(ScatterPlotWindow, SelectedRowsAreDrawnLarger)
{
   PlotFixture f(onLine(4));
   f.plot.resize(800, 800);
   f.plot.toggleColour();
   f.paint();
   const QPoint p = f.at(2, 5);
   const int reach = 2 * static_cast<int>(std::floor(2 * std::sqrt(800.0 / 4))) + 1;
   auto armEnd = [&](const QImage& image) { return image.pixel(p.x() + reach - 2, p.y() + reach - 2); };
   EXPECT_EQ(armEnd(f.paint()), background);
   f.data.map().selectShapesByKey([] {
      pvector<int> keys;
      keys.push_back(2);
      return keys;
   }(), false);
   // In one colour, a selected row is red.
   EXPECT_EQ(armEnd(f.paint()), 0xFFFF0000);
}

TEST(ScatterPlotWindow, BandAndClickSelectTheRowsOfTheMap)
{
   PlotFixture f(onLine(10));
   f.paint();
   // A band around the points 3, 4 and 5, drawn each way.
   const QPoint low = f.at(2.5, 4.5);
   const QPoint high = f.at(5.5, 12.5);
   const std::vector<int> expected = {3, 4, 5};
   const std::pair<QPoint, QPoint> ways[] = {
       {QPoint(low.x(), high.y()), QPoint(high.x(), low.y())},
       {QPoint(high.x(), low.y()), QPoint(low.x(), high.y())},
       {low, high},
       {high, low},
   };
   for (const auto& way : ways) {
      f.data.model().clearSelection();
      drag(f.plot, Qt::LeftButton, way.first, way.second);
      EXPECT_EQ(f.data.selectedKeys(), expected);
      f.paint();
   }

   // A click without a drag selects at the press point, within 2 pixels.
   const QPoint seven = f.at(7, 15);
   sendMouse(f.plot, QEvent::MouseButtonPress, Qt::LeftButton, seven + QPoint(1, 1));
   sendMouse(f.plot, QEvent::MouseButtonRelease, Qt::LeftButton, seven + QPoint(1, 1));
   EXPECT_EQ(f.data.selectedKeys(), std::vector<int>{7});
   f.paint();

   // A right click clears the selection and asks every view to redraw.
   f.data.doc.takeRedrawLevel(QGraphDoc::VIEW_SCATTER);
   sendMouse(f.plot, QEvent::MouseButtonPress, Qt::RightButton, seven);
   sendMouse(f.plot, QEvent::MouseButtonRelease, Qt::RightButton, seven);
   EXPECT_TRUE(f.data.selectedKeys().empty());
   EXPECT_EQ(f.data.doc.pendingRedrawLevel(QGraphDoc::VIEW_SCATTER), QGraphDoc::REDRAW_GRAPH);
}

TEST(ScatterPlotWindow, ToolTipsShowTheDisplayedValueAndKeepTheLastOne)
{
   PlotFixture f(onLine(10));
   f.paint();
   auto tipAt = [&](const QPoint& p) {
      sendMouse(f.plot, QEvent::MouseMove, Qt::NoButton, p);
      QHelpEvent help(QEvent::ToolTip, p, f.plot.mapToGlobal(p));
      QApplication::sendEvent(&f.plot, &help);
      return f.plot.toolTip();
   };
   // "X" is displayed: the tip over point 6 is its x value.
   EXPECT_EQ(tipAt(f.at(6, 13)), "6");
   EXPECT_EQ(tipAt(QPoint(f.frame().right - 3, f.frame().bottom - 3)), "6");
   // A row without a value in the displayed column reads "No value".
   const int zed = f.data.table().insertColumn("Zed");
   f.data.table().setValue(0, zed, 1.0f);
   f.data.model().setDisplayedAttribute(zed);
   f.plot.setAxisColumn(0, f.data.column("X"), true);
   f.plot.setAxisColumn(1, f.data.column("Y"), true);
   f.paint();
   EXPECT_EQ(tipAt(f.at(2, 5)), "No value");
}

TEST(ScatterPlotWindow, ColumnsAreFoundAgainByNameAfterAJob)
{
   PlotFixture f(onLine(6));
   f.plot.setSelectorEntry(0, f.data.column("X") + 1);
   f.plot.setSelectorEntry(1, f.data.column("Y") + 1);
   f.paint();
   ASSERT_EQ(f.plot.axisColumn(0), f.data.column("X"));

   // A job adds a column that sorts before both and rewrites the y values.
   f.data.table().insertColumn("Area");
   for (int row = 0; row < f.data.table().getRowCount(); row++) {
      f.data.table().setValue(row, f.data.column("Y"), static_cast<float>(3 * row));
   }
   f.data.doc.setAllViewsChanged();
   f.paint();
   EXPECT_EQ(f.plot.axisColumn(0), f.data.column("X"));
   EXPECT_EQ(f.plot.axisColumn(1), f.data.column("Y"));
   EXPECT_EQ(f.plot.selectorEntry(0), f.data.column("X") + 1);
   EXPECT_EQ(f.plot.selectorEntry(1), f.data.column("Y") + 1);
   EXPECT_DOUBLE_EQ(f.plot.regression().slope(), 3);
   EXPECT_FALSE(f.data.doc.viewChanged(QGraphDoc::VIEW_SCATTER));

   // A column that is gone leaves its axis on the reference number.
   f.data.table().removeColumn(f.data.column("Y"));
   f.data.doc.setAllViewsChanged();
   f.paint();
   EXPECT_EQ(f.plot.axisColumn(1), -1);
   EXPECT_EQ(f.plot.axisColumn(0), f.data.column("X"));
}

TEST(ScatterPlotWindow, BusyDocumentIsNeitherDrawnNorChanged)
{
   PlotFixture f(onLine(10));
   f.paint();
   const QPoint three = f.at(3, 7);
   {
      BusyDocument busy(f.data.doc);
      const QImage image = f.paint();
      bool blank = true;
      for (int y = 0; y < image.height() && blank; y += 3) {
         for (int x = 0; x < image.width() && blank; x += 3) {
            blank = image.pixel(x, y) == background;
         }
      }
      EXPECT_TRUE(blank);
      sendMouse(f.plot, QEvent::MouseButtonPress, Qt::LeftButton, three);
      sendMouse(f.plot, QEvent::MouseButtonRelease, Qt::LeftButton, three);
      EXPECT_TRUE(f.data.selectedKeys().empty());
      f.plot.setAxisColumn(0, -1, true);
   }
   f.paint();
   sendMouse(f.plot, QEvent::MouseButtonPress, Qt::LeftButton, three);
   sendMouse(f.plot, QEvent::MouseButtonRelease, Qt::LeftButton, three);
   EXPECT_EQ(f.data.selectedKeys(), std::vector<int>{3});
}

TEST(ScatterPlotWindow, RedrawRequestsArePaintedAndTheirLevelReset)
{
   PlotFixture f(onLine(5));
   f.plot.show();
   ASSERT_TRUE(waitFor([&] { return f.plot.lastFrame().has_value(); }));
   ASSERT_TRUE(f.data.doc.requestViewRedraw(QGraphDoc::VIEW_SCATTER, QGraphDoc::REDRAW_TOTAL));
   EXPECT_EQ(f.data.doc.pendingRedrawLevel(QGraphDoc::VIEW_SCATTER), QGraphDoc::REDRAW_TOTAL);
   EXPECT_TRUE(waitFor([&] { return f.data.doc.pendingRedrawLevel(QGraphDoc::VIEW_SCATTER) == 0; }));
   // While a job runs the level waits for the paint after it.
   {
      BusyDocument busy(f.data.doc);
      f.data.doc.requestViewRedraw(QGraphDoc::VIEW_SCATTER, QGraphDoc::REDRAW_GRAPH);
      f.paint();
      EXPECT_EQ(f.data.doc.pendingRedrawLevel(QGraphDoc::VIEW_SCATTER), QGraphDoc::REDRAW_GRAPH);
   }
   f.paint();
   EXPECT_EQ(f.data.doc.pendingRedrawLevel(QGraphDoc::VIEW_SCATTER), 0);
}

TEST(ScatterPlotWindow, WhatHappensDuringAJobIsTakenUpAfterIt)
{
   PlotFixture f(onLine(5));
   f.plot.show();
   ASSERT_TRUE(waitFor([&] { return f.plot.lastFrame().has_value(); }));
   {
      BusyDocument busy(f.data.doc);
      // A column chosen in the selector while the table cannot be read,
      // and a redraw asked for at the level the job's end will ask again.
      f.plot.setAxisColumn(0, f.data.column("Y"), true);
      f.data.doc.setAllViewsChanged();
      f.data.doc.requestViewRedraw(QGraphDoc::VIEW_SCATTER, QGraphDoc::REDRAW_TOTAL);
      QApplication::processEvents();
      EXPECT_EQ(f.data.doc.pendingRedrawLevel(QGraphDoc::VIEW_SCATTER), QGraphDoc::REDRAW_TOTAL);
   }
   // No further request: the plot repaints by itself once the job is over.
   EXPECT_TRUE(waitFor([&] { return f.data.doc.pendingRedrawLevel(QGraphDoc::VIEW_SCATTER) == 0; }));
   EXPECT_EQ(f.plot.axisColumn(0), f.data.column("Y"));
   EXPECT_EQ(f.plot.axisColumn(1), f.data.column("Y"));
   EXPECT_DOUBLE_EQ(f.plot.regression().slope(), 1);
}

TEST(ScatterPlotWindow, AnotherReaderOfTheDocumentKeepsThePlotBlank)
{
   PlotFixture f(onLine(10));
   int otherReader = 0;
   ASSERT_TRUE(f.data.model().tryLock(&otherReader));
   const QImage image = f.paint();
   EXPECT_EQ(image.pixel(f.plot.width() / 2, f.plot.height() / 2), background);
   EXPECT_EQ(f.data.model().m_lockOwner, &otherReader);
   f.data.model().unlock(&otherReader);
   f.paint();
   EXPECT_EQ(f.data.model().m_lockOwner, nullptr);
}

TEST(ScatterPlotWindow, FlatColumnDrawsOneLabelAndOneTickOnItsAxis)
{
   PlotFixture f({{3, 1}, {3, 4}, {3, 9}});
   const QImage image = f.paint();
   const PlotFrame& frame = f.frame();
   ASSERT_TRUE(frame.flatX());
   // The x axis row holds only the tick at the middle: no axis line, no
   // tick at a right end.
   const int axisRow = frame.textRow - 32;
   int lit = 0;
   for (int x = 0; x < image.width(); x++) {
      lit += image.pixel(x, axisRow) == foreground;
   }
   EXPECT_LE(lit, 1);
   EXPECT_EQ(image.pixel(frame.left, axisRow + 4), foreground);
   // Every point sits on the middle line.
   for (double y : {1.0, 4.0, 9.0}) {
      EXPECT_NE(image.pixel(frame.px(3), frame.py(y)), background) << y;
   }
   // The y axis keeps both ends.
   EXPECT_EQ(image.pixel(frame.yAxis, (frame.top + frame.bottom) / 2), foreground);
}

TEST(ScatterPlotWindow, ClosingWhileAJobRunsIsRefused)
{
   PlotFixture f(onLine(3));
   f.plot.show();
   ScriptedPrompts answers;
   {
      BusyDocument busy(f.data.doc);
      EXPECT_FALSE(f.plot.close());
   }
   EXPECT_EQ(f.data.doc.view(QGraphDoc::VIEW_SCATTER), &f.plot);
   ASSERT_EQ(answers.boxTexts().size(), 1u);
   EXPECT_EQ(answers.boxTexts()[0], "Quelvanor is processing, please kill the process to continue");
}

TEST(ScatterPlotWindow, DegenerateDataDrawsNoLineOrEquation)
{
   PlotFixture f({{3, 1}, {3, 4}, {3, 9}});
   f.plot.toggleTrendLine();
   f.plot.toggleEquation();
   f.plot.toggleRSquared();
   const QImage image = f.paint();
   EXPECT_FALSE(f.plot.regression().defined());
   // Nothing is written at the top right where the texts would go.
   for (int y = 0; y < 40; y++) {
      for (int x = f.plot.width() - 200; x < f.plot.width(); x++) {
         ASSERT_EQ(image.pixel(x, y), background) << x << "," << y;
      }
   }
}

} // namespace
