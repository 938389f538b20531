#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "maps/analysisoptions.h"
#include "visibility_plans.h"
#include "vga/drawingtree.h"

// Plans drawn with decimal coordinates whose door jambs and wall ends lie
// exactly on sight lines between cell centres, drawn once at the origin and
// once on a national grid, where every such coordinate is stored only to
// within 5e-10 of its value.

namespace {

using Walls = std::vector<std::pair<Point2f, Point2f>>;

struct PositionedPlan
{
   const char* what;
   Walls walls;
   Point2f far;   // the plan's far corner, its near corner being (0, 0)
   Point2f seed;
   double spacing;
};

std::vector<PositionedPlan> plansWithJambsOnSightLines()
{
   return {
       // With cells every 0.5 (or 0.4), wall ends at tenths lie exactly
       // on many sight lines between cell centres. (The grid keeps to
       // multiples of its spacing, which 5e6 is.)
       {"partition with a door",
        {{Point2f(0, 0), Point2f(12.5, 0)},
         {Point2f(12.5, 0), Point2f(12.5, 8.5)},
         {Point2f(12.5, 8.5), Point2f(0, 8.5)},
         {Point2f(0, 8.5), Point2f(0, 0)},
         {Point2f(5.3, 0), Point2f(5.3, 3.6)},
         {Point2f(5.3, 5.2), Point2f(5.3, 8.5)}},
        Point2f(12.5, 8.5),
        Point2f(1.1, 1.1),
        0.5},
       {"room with a screen, a slanted wall and a pillar",
        {{Point2f(0, 0), Point2f(10, 0)},
         {Point2f(10, 0), Point2f(10, 10)},
         {Point2f(10, 10), Point2f(0, 10)},
         {Point2f(0, 10), Point2f(0, 0)},
         {Point2f(2.2, 6.4), Point2f(4.8, 6.4)},
         {Point2f(6.1, 1.3), Point2f(8.7, 3.9)},
         {Point2f(3.3, 2.7), Point2f(3.9, 2.7)},
         {Point2f(3.9, 2.7), Point2f(3.9, 3.3)},
         {Point2f(3.9, 3.3), Point2f(3.3, 3.3)},
         {Point2f(3.3, 3.3), Point2f(3.3, 2.7)}},
        Point2f(10, 10),
        Point2f(1.1, 1.1),
        0.5},
       {"corridor with doors into three rooms",
        {{Point2f(0, 0), Point2f(16.2, 0)},
         {Point2f(16.2, 0), Point2f(16.2, 6.6)},
         {Point2f(16.2, 6.6), Point2f(0, 6.6)},
         {Point2f(0, 6.6), Point2f(0, 0)},
         {Point2f(0, 3.2), Point2f(2.6, 3.2)},
         {Point2f(3.8, 3.2), Point2f(7.4, 3.2)},
         {Point2f(8.6, 3.2), Point2f(12.7, 3.2)},
         {Point2f(13.9, 3.2), Point2f(16.2, 3.2)},
         {Point2f(5.1, 0), Point2f(5.1, 3.2)},
         {Point2f(10.3, 0), Point2f(10.3, 3.2)}},
        Point2f(16.2, 6.6),
        Point2f(1.1, 4.3),
        0.4},
   };
}

// The coordinate as it would be read from a file that gives it in decimal
// digits, offset by the given amount.
double drawnAt(double value, double offset)
{
   char text[64];
   std::snprintf(text, sizeof text, "%.6f", value + offset);
   return std::strtod(text, nullptr);
}

Point2f drawnAt(const Point2f& p, double offset) { return Point2f(drawnAt(p.x, offset), drawnAt(p.y, offset)); }

PlanMap analysedPlan(const PositionedPlan& plan, double offset)
{
   auto drawing = std::make_unique<DrawingFileSets>(pstring());
   drawing->push_back(SpacePixelGroup<ShapeMap>(pstring("File set")));
   drawing->tail().push_back(ShapeMap(pstring("Layer"), 0));
   for (const auto& w : plan.walls) {
      drawing->tail().tail().addLineShape(Line(drawnAt(w.first, offset), drawnAt(w.second, offset)), false, false);
   }
   const Rect2f extent(drawnAt(Point2f(0, 0), offset), drawnAt(plan.far, offset));
   drawing->tail().m_region = extent;
   drawing->m_region = extent;
   PlanMap out = fillPlan(std::move(drawing), plan.spacing, drawnAt(plan.seed, offset));
   PointMap& map = out.map();
   EXPECT_TRUE(map.makeGraph(nullptr, false, -1.0));
   AnalysisOptions visual;
   visual.outputType = 1;
   visual.globalMeasures = 1;
   EXPECT_TRUE(map.computeVisualMeasures(nullptr, visual, false));
   AnalysisOptions metric;
   metric.outputType = 2;
   EXPECT_TRUE(map.computeMetricMeasures(nullptr, metric));
   DrawingTree tree;
   EXPECT_TRUE(map.computeIsovistMeasures(nullptr, tree, false));
   return out;
}

} // namespace

TEST(PlanPosition, PlanOnANationalGridGivesTheGraphAndColumnsOfThePlanAtTheOrigin)
{
   for (const PositionedPlan& plan : plansWithJambsOnSightLines()) {
      PlanMap here = analysedPlan(plan, 0.0);
      PlanMap there = analysedPlan(plan, 5e6);
      PointMap& a = here.map();
      PointMap& b = there.map();
      ASSERT_EQ(a.cols, b.cols) << plan.what;
      ASSERT_EQ(a.rows, b.rows) << plan.what;
      ASSERT_EQ(a.getPointCount(), b.getPointCount()) << plan.what;
      AttributeTable& ta = a.getAttributeTable();
      AttributeTable& tb = b.getAttributeTable();
      ASSERT_EQ(ta.getColumnCount(), tb.getColumnCount()) << plan.what;
      int differing = 0;
      for (const PixelRef& p : filledCells(a)) {
         ASSERT_TRUE(b.getPoint(p).filled()) << plan.what << " " << p.x << "," << p.y;
         const int ra = ta.getRowIndex(pixelKey(p));
         const int rb = tb.getRowIndex(pixelKey(p));
         for (int c = 0; c < ta.getColumnCount(); c++) {
            const std::string name = ta.getColumnName(c).c_str();
            const float va = ta.getValue(ra, c);
            const float vb = tb.getValue(rb, tb.getColumnIndex(name.c_str()));
            if (name == "Connectivity") {
               differing += va != vb;
               EXPECT_EQ(va, vb) << plan.what << " " << name << " at " << p.x << "," << p.y;
            }
            else if (name.rfind("Isovist", 0) == 0) {
               // Worked out from the walls as drawn, which differ by the
               // rounding of the far coordinates.
               EXPECT_NEAR(va, vb, 1e-5 * (1.0 + std::fabs(va))) << plan.what << " " << name << " at " << p.x << "," << p.y;
            }
            else {
               EXPECT_FLOAT_EQ(va, vb) << plan.what << " " << name << " at " << p.x << "," << p.y;
            }
         }
      }
      EXPECT_EQ(differing, 0) << plan.what;
   }
}
