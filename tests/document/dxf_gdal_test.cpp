#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dxf_test_support.h"
#include "tests/support/fixtures.h"
#include "tests/support/gdalpeer.h"

// Our reading of CAD-written drawings (made by ezdxf, see
// tests/data/dxf/make_dxf_fixtures.py) against GDAL's, which reads DXF
// independently of this code and expands block inserts itself. Lines and
// polylines must agree coordinate for coordinate; GDAL tessellates arcs and
// circles its own way, so those are matched by their end points and by
// every GDAL point lying on our curve; splines GDAL interpolates, so they
// are matched by their end points.

namespace {

using namespace gdalpeer;

bool near(const Point2f& a, const Point2f& b, double tol)
{
   return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol;
}

Point2f xy(const DxfVertex& v)
{
   return Point2f(v.x, v.y);
}

// One entity of ours, as GDAL would draw it.
struct Ours
{
   enum Kind { Point, Straight, Arc, Circle, Spline } kind;
   std::vector<Point2f> points;
   Point2f centre;
   double radius = 0.0;
   double start = 0.0;
   double sweep = 0.0;
   bool matched = false;
};

std::vector<Ours> oursOf(DxfLayer& layer)
{
   std::vector<Ours> out;
   for (size_t i = 0; i < layer.points.size(); i++) {
      out.push_back({Ours::Point, {xy(layer.points[i])}});
   }
   for (size_t i = 0; i < layer.lines.size(); i++) {
      out.push_back({Ours::Straight, {xy(layer.lines[i].start), xy(layer.lines[i].end)}});
   }
   for (size_t i = 0; i < layer.polylines.size(); i++) {
      Ours o{Ours::Straight, {}};
      const DxfPolyLine& p = layer.polylines[i];
      for (size_t k = 0; k < p.vertices.size(); k++) {
         o.points.push_back(xy(p.vertices[k]));
      }
      if (p.closed()) {
         o.points.push_back(o.points.front());
      }
      out.push_back(o);
   }
   for (size_t i = 0; i < layer.splines.size(); i++) {
      const DxfSpline& s = layer.splines[i];
      out.push_back({Ours::Spline, {xy(s.controlPoints[0]), xy(s.controlPoints.tail())}});
   }
   for (size_t i = 0; i < layer.arcs.size(); i++) {
      const DxfArc& a = layer.arcs[i];
      Ours o{Ours::Arc, {}};
      o.centre = xy(a.centre);
      o.radius = a.radius;
      o.start = a.startAngle;
      o.sweep = a.endAngle - a.startAngle;
      for (double angle : {a.startAngle, a.endAngle}) {
         double t = angle * M_PI / 180.0;
         o.points.push_back(Point2f(a.centre.x + a.radius * std::cos(t), a.centre.y + a.radius * std::sin(t)));
      }
      out.push_back(o);
   }
   for (size_t i = 0; i < layer.circles.size(); i++) {
      Ours o{Ours::Circle, {}};
      o.centre = xy(layer.circles[i].centre);
      o.radius = layer.circles[i].radius;
      out.push_back(o);
   }
   return out;
}

bool samePoints(const std::vector<Point2f>& a, const std::vector<Point2f>& b)
{
   if (a.size() != b.size()) {
      return false;
   }
   for (size_t k = 0; k < a.size(); k++) {
      double tol = 1e-9 * std::max(1.0, std::fabs(b[k].x) + std::fabs(b[k].y));
      if (!near(a[k], b[k], tol)) {
         return false;
      }
   }
   return true;
}

bool onCurve(const Ours& o, const std::vector<Point2f>& points)
{
   for (const Point2f& p : points) {
      double d = std::hypot(p.x - o.centre.x, p.y - o.centre.y);
      if (std::fabs(d - o.radius) > 1e-6 * std::max(1.0, o.radius)) {
         return false;
      }
      if (o.kind == Ours::Arc) {
         double angle = std::atan2(p.y - o.centre.y, p.x - o.centre.x) * 180.0 / M_PI;
         double along = std::fmod(angle - o.start + 720.0, 360.0);
         if (along > o.sweep + 1e-6 && along < 360.0 - 1e-6) {
            return false;
         }
      }
   }
   return true;
}

bool matches(const Ours& o, const std::vector<Point2f>& gdal)
{
   if (gdal.empty()) {
      return false;
   }
   switch (o.kind) {
   case Ours::Point:
      return gdal.size() == 1 && samePoints(o.points, gdal);
   case Ours::Straight: {
      std::vector<Point2f> reversed(gdal.rbegin(), gdal.rend());
      return samePoints(o.points, gdal) || samePoints(o.points, reversed);
   }
   case Ours::Spline:
      return gdal.size() > 2 && samePoints(o.points, {gdal.front(), gdal.back()});
   case Ours::Arc: {
      std::vector<Point2f> ends = {gdal.front(), gdal.back()};
      std::vector<Point2f> flipped = {gdal.back(), gdal.front()};
      auto close = [](const std::vector<Point2f>& a, const std::vector<Point2f>& b) {
         return near(a[0], b[0], 1e-6) && near(a[1], b[1], 1e-6);
      };
      return gdal.size() > 2 && (close(o.points, ends) || close(o.points, flipped)) && onCurve(o, gdal);
   }
   case Ours::Circle:
      return gdal.size() > 8 && near(gdal.front(), gdal.back(), 1e-9) && onCurve(o, gdal);
   }
   return false;
}

struct GdalFeature
{
   std::string layer;
   std::string wkt;
   std::string text;
};

void compareWithGdal(const std::string& fixture, std::set<std::string>& skippedByUs)
{
   ScratchFolder folder;
   ASSERT_FALSE(folder.path.empty());
   const std::string name = fs::path(fixture).filename().string();
   const std::string content = readFixture(fixture);
   writeAll(folder.path / name, content);
   // One feature per block entity, so that each can be matched by kind.
   ASSERT_EQ(runOgr2ogr(folder.path, {"--config", "DXF_MERGE_BLOCK_GEOMETRIES", "FALSE", "-f", "CSV", "-lco",
                                      "GEOMETRY=AS_WKT", "gdal.csv", name}),
             0);
   auto records = parseCsv(readAll(folder.path / "gdal.csv"));
   ASSERT_GT(records.size(), 1u);
   const auto& header = records[0];
   auto column = [&](const char* title) {
      return size_t(std::find(header.begin(), header.end(), title) - header.begin());
   };
   const size_t wktColumn = column("WKT");
   const size_t layerColumn = column("Layer");
   const size_t textColumn = column("Text");
   ASSERT_LT(layerColumn, header.size());

   auto reader = readDxf(content);
   std::map<std::string, std::vector<Ours>> ours;
   for (size_t i = 0; i < reader->layers().size(); i++) {
      DxfLayer& layer = reader->layers()[i];
      ours[layer.name.c_str()] = oursOf(layer);
   }

   size_t compared = 0;
   for (size_t r = 1; r < records.size(); r++) {
      const auto& rec = records[r];
      GdalFeature f{rec[layerColumn], rec[wktColumn], textColumn < rec.size() ? rec[textColumn] : ""};
      Wkt wkt = parseWkt(f.wkt);
      ASSERT_EQ(wkt.parts.size(), 1u) << f.wkt;
      bool found = false;
      for (Ours& o : ours[f.layer]) {
         if (!o.matched && matches(o, wkt.parts[0])) {
            o.matched = true;
            found = true;
            break;
         }
      }
      if (found) {
         compared++;
      } else if (!f.text.empty()) {
         skippedByUs.insert("text \"" + f.text + "\" on layer " + f.layer);
      } else {
         ADD_FAILURE() << "GDAL's " << f.wkt.substr(0, 120) << " on layer " << f.layer << " has no match of ours";
      }
   }
   for (auto& [layer, entities] : ours) {
      for (const Ours& o : entities) {
         EXPECT_TRUE(o.matched) << "our entity of kind " << o.kind << " on layer " << layer << " starting at "
                                << (o.points.empty() ? o.centre.x : o.points[0].x) << " is not in GDAL's reading";
      }
   }
   EXPECT_GT(compared, 40u);
}

TEST(DxfGdal, EntitiesAndExpandedInsertsMatchGdalPerLayer)
{
   if (!ogr2ogrAvailable()) {
      GTEST_SKIP() << NO_GDAL;
   }
   for (const char* fixture : {"dxf/plan_r2000.dxf", "dxf/plan_r12.dxf"}) {
      SCOPED_TRACE(fixture);
      std::set<std::string> skipped;
      compareWithGdal(fixture, skipped);
      // The only thing GDAL reads here that we leave out is the text.
      EXPECT_EQ(skipped, std::set<std::string>({"text \"skipped\" on layer notes"}));
   }
}

TEST(DxfGdal, FixturesHoldEveryKindAndBothLayouts)
{
   auto r2000 = readDxf(readFixture("dxf/plan_r2000.dxf"));
   auto r12 = readDxf(readFixture("dxf/plan_r12.dxf"));
   // Layer 0 is named only by block content, which takes its insert's layer:
   // it exists but holds nothing.
   EXPECT_EQ(layerNames(*r2000), std::vector<std::string>({"0", "Doors", "doors", "furniture", "walls"}));
   EXPECT_EQ(layerNames(*r12), std::vector<std::string>({"0", "Doors", "furniture", "walls"}));
   EXPECT_TRUE(findLayer(*r2000, "0")->empty);
   DxfLayer* furniture = findLayer(*r2000, "furniture");
   ASSERT_NE(furniture, nullptr);
   EXPECT_EQ(furniture->splines.size(), 1u);
   EXPECT_EQ(furniture->points.size(), 1u);
   // Two of its own, and one from each of the two units of each of two pairs.
   EXPECT_EQ(furniture->arcs.size(), 2u + 2u * 2u);
   EXPECT_NE(r2000->findBlock("UNIT"), nullptr);
   EXPECT_NE(r12->findBlock("PAIR"), nullptr);
}

} // namespace
