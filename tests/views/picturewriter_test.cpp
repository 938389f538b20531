/*
 * Checks the EPS and SVG text that PictureWriter produces for small documents built in memory. A
 * test builds a MetaGraph, fits a MapTransform to it or to a fixed region, and passes both with
 * the pixel size to eps() or svg(), which return the picture as a string. Most tests then search
 * that string for operators, tags, colours or coordinates, so they depend on the exact spelling
 * and spacing of the output. The last test instead runs the pictures through external renderers
 * and counts the drawn pixels. Documents are local to each test, so no state is carried between
 * them.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <QImage>
#include <QProcess>
#include <QDir>

#include "officeplan.h"
#include "picturerender.h"
#include "tests/document/metagraph_test_support.h"
#include "views/picturewriter.h"

using namespace doctest;
using picturerender::drawnPixels;
using picturerender::rendered;

namespace {

constexpr uint32_t foreground = 0xFF80FF80u;
constexpr uint32_t background = 0xFF000000u;

// A transform fitted to the document as the view fits a W x H window.
MapTransform fitted(MetaGraph& doc, int w, int h)
{
   // The size given here must be the one later passed to eps() or svg(), since the transform maps
   // the document onto exactly that pixel rectangle.
   MapTransform t;
   t.fit(doc.getBoundingBox(), QRect(0, 0, w, h));
   return t;
}

std::string eps(MetaGraph& doc, const MapTransform& t, int w, int h)
{
   std::ostringstream out;
   PictureWriter(doc, t, w, h, foreground, background).writeEps(out);
   return out.str();
}

std::string svg(MetaGraph& doc, const MapTransform& t, int w, int h)
{
   std::ostringstream out;
   PictureWriter(doc, t, w, h, foreground, background).writeSvg(out);
   return out.str();
}

TEST(PictureOutput, NamesEndingInSvgInAnyCaseAreWrittenAsSvg)
{
   struct Case
   {
      const char* name;
      bool svg;
   };
   // Only the end of the whole name counts: a folder called x.svg, a further suffix after .svg and
   // the longer svgz all give false.
   const Case cases[] = {{"plan.svg", true},      {"/home/a/PLAN.SVG", true}, {"plan.Svg", true},
                         {"plan.svg.bak", false}, {"plan", false},            {"plan.eps", false},
                         {"/tmp/x.svg/plan", false}, {"plan.svgz", false}};
   for (const Case& c : cases) {
      EXPECT_EQ(PictureWriter::isSvgName(c.name), c.svg) << c.name;
   }
}

TEST(PictureOutput, ScaleBarIsAHalfOrWholePowerOfTenOfAboutHalfTheViewWidth)
{
   struct Case
   {
      double width;
      long length;
      const char* label;
   };
   // The length is the largest 1 or 5 times a power of ten that fits in half the width: 250 gives
   // 125, hence 100, and 12000 gives 6000, hence 5000. A width of 10 or less gives 0, meaning no
   // bar, while 10.5 already gives 5. Labels change to kilometres above 1000, which itself stays
   // "1000m".
   const Case cases[] = {{1000, 500, "500m"},      {30000, 10000, "10km"}, {10, 0, ""},
                         {9.5, 0, ""},             {10.5, 5, "5m"},        {250, 100, "100m"},
                         {4000, 1000, "1000m"},    {12000, 5000, "5km"}};
   for (const Case& c : cases) {
      EXPECT_EQ(PictureWriter::scaleBarLength(c.width), c.length) << c.width;
      if (c.length != 0) {
         EXPECT_EQ(PictureWriter::scaleBarLabel(c.length), c.label) << c.width;
      }
   }
}

TEST(PictureOutput, EpsScaleBarFollowsTheViewWidth)
{
   MetaGraph doc;
   officeplan::addWalls(doc);
   // the office is 40 units wide: a view of 200 pixels at 5 units a pixel
   // is 1000 units wide
   MapTransform t = fitted(doc, 200, 120);
   // The unit is world units per pixel, so overwriting it after the fit changes the view width
   // without touching the document.
   t.unit = 5.0;
   const std::string picture = eps(doc, t, 200, 120);
   EXPECT_NE(picture.find("(500m) show"), std::string::npos);
   // The 500 unit bar at 5 units a pixel is 100 pixels long, which is the horizontal step expected
   // here.
   EXPECT_NE(picture.find("100 0 R 0 -18 R closepath"), std::string::npos);
   t.unit = 150.0;
   EXPECT_NE(eps(doc, t, 200, 120).find("(10km) show"), std::string::npos);
   // 200 pixels at 0.05 are 10 units, the widest view that still has no bar, so no text may be
   // shown at all.
   t.unit = 0.05;
   EXPECT_EQ(eps(doc, t, 200, 120).find("show\n"), std::string::npos);
}

TEST(PictureOutput, DataMapInFrontOfAPointMapWritesNoCells)
{
   MetaGraph doc;
   officeplan::addWalls(doc);
   officeplan::addVisibilityGraph(doc);
   officeplan::addRoomMap(doc);
   // The searches below mean something only while the data map is in front and the point map
   // behind it, so the test stops here if adding the maps in this order gives another view.
   ASSERT_EQ(doc.getViewClass(), MetaGraph::VIEWDATA | MetaGraph::VIEWBACKVGA);
   const MapTransform t = fitted(doc, 400, 240);
   const std::string e = eps(doc, t, 400, 240);
   // Neither the cell procedures nor their calls may appear; the line search after them makes sure
   // that the picture is not simply empty.
   EXPECT_EQ(e.find("/bx"), std::string::npos);
   EXPECT_EQ(e.find("/fbx"), std::string::npos);
   EXPECT_EQ(e.find(" fbx"), std::string::npos);
   EXPECT_NE(e.find(" L\n"), std::string::npos);
   const std::string s = svg(doc, t, 400, 240);
   EXPECT_EQ(s.find("<use"), std::string::npos);
   EXPECT_NE(s.find("<polygon"), std::string::npos);

   // with the point map in front the cells are there
   doc.setViewClass(MetaGraph::SHOWVGATOP);
   EXPECT_NE(eps(doc, t, 400, 240).find(" fbx"), std::string::npos);
   EXPECT_NE(svg(doc, t, 400, 240).find("<use fill="), std::string::npos);
}

// A data map with one square polygon reaching out of the view at the right.
ShapeMap& squareReachingOut(MetaGraph& doc)
{
   addDrawing(doc, {Line(Point2f(0, 0), Point2f(100, 100))}, rect(0, 0, 100, 100));
   // Hides the drawing's diagonal line, so that the square is the only shape the tests find in the
   // output.
   doc.getDrawing().tail().tail().show = 0;
   ShapeMap& map = addGriddedDataMap(doc, "Squares", 2, rect(0, 0, 200, 100));
   addBox(map, rect(60, 20, 160, 80));
   map.refreshDisplay();
   return map;
}

TEST(PictureOutput, PolygonPartlyOutsideIsClippedAlongTheBorderInSvg)
{
   MetaGraph doc;
   squareReachingOut(doc);
   MapTransform t;
   t.fit(rect(0, 0, 100, 100), QRect(0, 0, 100, 100));
   const std::string s = svg(doc, t, 100, 100);
   const size_t at = s.find("<polygon points=\"");
   ASSERT_NE(at, std::string::npos) << s;
   // 17 is the length of the searched text up to and including its opening quote, so the substring
   // holds just the "x,y" pairs, separated by spaces.
   std::istringstream points(s.substr(at + 17, s.find('"', at + 17) - at - 17));
   std::string pair;
   int count = 0;
   int onBorder = 0;
   while (points >> pair) {
      int x = 0, y = 0;
      ASSERT_EQ(std::sscanf(pair.c_str(), "%d,%d", &x, &y), 2) << pair;
      EXPECT_GE(x, 0);
      // The 100 pixel view spans 0 to 4800 here, 48 steps to a pixel, so the 4750 below accepts
      // points within about one pixel of the right border.
      EXPECT_LE(x, 4800);
      EXPECT_GE(y, 0);
      EXPECT_LE(y, 4800);
      onBorder += x >= 4750;
      count++;
   }
   // The square runs from x 60 to 160 and the view ends near 100, so the cut leaves four corners,
   // two of them on the border.
   EXPECT_EQ(count, 4);
   EXPECT_EQ(onBorder, 2);
}

TEST(PictureOutput, EpsLeavesOutSegmentsOutsideAndStartsEachInsideRunWithAMove)
{
   MetaGraph doc;
   ShapeMap& map = squareReachingOut(doc);
   // and an open route leaving the view and coming back
   pqvector<Point2f> route;
   route.push_back(Point2f(10, 10));
   route.push_back(Point2f(50, 10));
   // The route crosses x = 100 at y = 30 on the way out and at y = 70 on the way back, which
   // splits it into two runs.
   route.push_back(Point2f(150, 50));
   route.push_back(Point2f(50, 90));
   route.push_back(Point2f(10, 90));
   map.addPolyShape(route, true, false);
   map.refreshDisplay();
   MapTransform t;
   t.fit(rect(0, 0, 100, 100), QRect(0, 0, 100, 100));
   const std::string e = eps(doc, t, 100, 100);
   // every drawn coordinate lies in the picture, and the route's two
   // inside runs each begin with a move
   std::istringstream lines(e);
   std::string line;
   int moves = 0;
   while (std::getline(lines, line)) {
      double x1, y1, x2, y2;
      // A line with M between its two pairs starts a run; one without it converts only two numbers
      // and falls to the next branch as a continuation. Only the upper x limit is tested because
      // the shapes leave the view only at the right.
      if (std::sscanf(line.c_str(), "%lf %lf M %lf %lf L", &x1, &y1, &x2, &y2) == 4) {
         moves++;
         EXPECT_LE(x1, 100.0001) << line;
         EXPECT_LE(x2, 100.0001) << line;
      } else if (std::sscanf(line.c_str(), "%lf %lf L", &x2, &y2) == 2) {
         EXPECT_LE(x2, 100.0001) << line;
      }
   }
   // Two moves come from the route and at least one from the square's outline.
   EXPECT_GE(moves, 3);
}

TEST(PictureOutput, SelectedShapeIsWrittenInTheSelectionColour)
{
   MetaGraph doc;
   ShapeMap& map = squareReachingOut(doc);
   pvector<int> first;
   first.push_back(0);
   map.selectShapes(first, false);
   MapTransform t;
   t.fit(rect(0, 0, 100, 100), QRect(0, 0, 100, 100));
   // 0.466667 is 0x77 / 255, so this is the same colour as #ffff77 in the SVG; the fill after it
   // ties the colour to the polygon's interior.
   EXPECT_NE(eps(doc, t, 100, 100).find("1 1 0.466667 C\nfill"), std::string::npos);
   EXPECT_NE(svg(doc, t, 100, 100).find("<g fill=\"#ffff77\""), std::string::npos);
   map.clearSelection();
   EXPECT_EQ(svg(doc, t, 100, 100).find("#ffff77"), std::string::npos);
}

TEST(PictureOutput, EveryPictureOfTheOfficeRendersAndShowsSomething)
{
   struct Case
   {
      const char* name;
      // A plain function pointer is enough because the lambdas below capture nothing.
      void (*build)(MetaGraph&);
   };
   const Case cases[] = {
       {"vga", [](MetaGraph& d) { officeplan::addVisibilityGraph(d); }},
       {"axial", [](MetaGraph& d) { officeplan::addAxialMap(d); }},
       {"data", [](MetaGraph& d) { officeplan::addRoomMap(d); }},
   };
   for (const Case& c : cases) {
      MetaGraph doc;
      officeplan::addWalls(doc);
      c.build(doc);
      const MapTransform t = fitted(doc, 400, 240);
      const QImage fromEps = rendered(eps(doc, t, 400, 240), false, c.name);
      // Ghostscript renders at 72 dots per inch, one pixel to a point, so the image width equals
      // the view width.
      EXPECT_EQ(fromEps.width(), 400) << c.name;
      EXPECT_GT(drawnPixels(fromEps), 2000) << c.name;
      const QImage fromSvg = rendered(svg(doc, t, 400, 240), true, c.name);
      EXPECT_GT(drawnPixels(fromSvg), 2000) << c.name;
   }
}

} // namespace
