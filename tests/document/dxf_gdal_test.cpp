#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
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

   Ours(Kind k, std::vector<Point2f> p = {}) : kind(k), points(std::move(p)) {}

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
      Ours o(Ours::Straight);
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
      Ours o(Ours::Arc);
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
      Ours o(Ours::Circle);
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

// What a comparison found: features matched, and the layers holding what
// only GDAL read (with what it was) or only we read.
struct Comparison
{
   size_t matched = 0;
   std::set<std::string> gdalOnly;
   std::set<std::string> oursOnly;
};

// The drawing `content`, written as `name`, read by us and by GDAL.
Comparison compareDrawingWithGdal(const std::string& name, const std::string& content)
{
   Comparison result;
   ScratchFolder folder;
   EXPECT_FALSE(folder.path.empty());
   writeAll(folder.path / name, content);
   // One feature per block entity, so that each can be matched by kind.
   EXPECT_EQ(runOgr2ogr(folder.path, {"--config", "DXF_MERGE_BLOCK_GEOMETRIES", "FALSE", "-f", "CSV", "-lco",
                                      "GEOMETRY=AS_WKT", "gdal.csv", name},
                        true),
             0);
   auto records = parseCsv(readAll(folder.path / "gdal.csv"));
   if (records.size() < 2) {
      ADD_FAILURE() << "GDAL read nothing of " << name;
      return result;
   }
   const auto& header = records[0];
   auto column = [&](const char* title) {
      return size_t(std::find(header.begin(), header.end(), title) - header.begin());
   };
   const size_t wktColumn = column("WKT");
   const size_t layerColumn = column("Layer");
   const size_t classColumn = column("SubClasses");

   auto reader = readDxf(content);
   std::map<std::string, std::vector<Ours>> ours;
   for (size_t i = 0; i < reader->layers().size(); i++) {
      DxfLayer& layer = reader->layers()[i];
      ours[layer.name.c_str()] = oursOf(layer);
   }

   for (size_t r = 1; r < records.size(); r++) {
      const auto& rec = records[r];
      if (rec.size() <= std::max(wktColumn, layerColumn)) {
         ADD_FAILURE() << "short record " << r;
         continue;
      }
      const std::string& layer = rec[layerColumn];
      Wkt wkt = parseWkt(rec[wktColumn]);
      bool found = false;
      for (Ours& o : ours[layer]) {
         if (!found && wkt.parts.size() == 1 && !o.matched && matches(o, wkt.parts[0])) {
            o.matched = true;
            found = true;
         }
      }
      if (found) {
         result.matched++;
      } else {
         std::string what = classColumn < rec.size() && !rec[classColumn].empty() ? rec[classColumn] : wkt.kind;
         result.gdalOnly.insert(layer + ": " + what);
      }
   }
   for (auto& [layer, entities] : ours) {
      for (const Ours& o : entities) {
         if (!o.matched) {
            result.oursOnly.insert(layer);
         }
      }
   }
   return result;
}

Comparison compareWithGdal(const std::string& fixture)
{
   return compareDrawingWithGdal(fs::path(fixture).filename().string(), readFixture(fixture));
}

// Arcs, circles and polylines drawn with extrusion (0, 0, -1), as a CAD
// program writes a mirrored door swing, each on a layer of its own, and a
// plain arc beside them.
std::string extrudedDrawing()
{
   auto down = [](DxfText& t) -> DxfText& { return t.pair(210, 0.0).pair(220, 0.0).pair(230, -1.0); };
   DxfText e;
   e.arc("plain", 3, 1, 1, 0, 90);
   down(e.arc("arc", 3, 1, 1, 0, 90));
   down(e.arc("wrapped", 10, 0, 2, 350, 20));
   down(e.circle("circle", 5, 2, 0.5));
   e.pair(0, "LWPOLYLINE").pair(8, "lwpolyline").pair(90, "3").pair(70, "1");
   down(e);
   e.pair(10, 1.0).pair(20, 0.0).pair(10, 2.0).pair(20, 0.0).pair(10, 2.0).pair(20, 1.0);
   e.pair(0, "POLYLINE").pair(8, "polyline").pair(66, "1").pair(70, "0");
   down(e);
   for (auto v : {std::pair<double, double>{4, 4}, {6, 4}, {6, 7}}) {
      e.pair(0, "VERTEX").pair(8, "polyline").pair(10, v.first).pair(20, v.second);
   }
   e.pair(0, "SEQEND").pair(8, "polyline");
   return drawing(e);
}

TEST(DxfGdal, EntitiesExtrudedDownwardsLandWhereSeenFromAbove)
{
   const std::string text = extrudedDrawing();
   auto reader = readDxf(text);
   // Turned over about the y axis: x changes sign, and a counter-clockwise
   // sweep of the object system runs clockwise seen from above.
   const DxfArc& arc = findLayer(*reader, "arc")->arcs[0];
   EXPECT_EQ(arc.centre.x, -3.0);
   EXPECT_EQ(arc.centre.y, 1.0);
   EXPECT_EQ(arc.startAngle, 90.0);
   EXPECT_EQ(arc.endAngle, 180.0);
   const DxfArc& wrapped = findLayer(*reader, "wrapped")->arcs[0];
   EXPECT_EQ(wrapped.centre.x, -10.0);
   EXPECT_EQ(wrapped.startAngle, 160.0);
   EXPECT_EQ(wrapped.endAngle, 190.0);
   EXPECT_EQ(findLayer(*reader, "plain")->arcs[0].centre.x, 3.0);
   EXPECT_EQ(findLayer(*reader, "plain")->arcs[0].startAngle, 0.0);
   EXPECT_EQ(findLayer(*reader, "circle")->circles[0].centre.x, -5.0);
   EXPECT_EQ(findLayer(*reader, "circle")->min.x, -5.5);
   const DxfPolyLine& lw = findLayer(*reader, "lwpolyline")->polylines[0];
   ASSERT_EQ(lw.vertices.size(), 3u);
   EXPECT_EQ(lw.vertices[1].x, -2.0);
   EXPECT_EQ(lw.vertices[2].y, 1.0);
   EXPECT_EQ(findLayer(*reader, "lwpolyline")->max.x, -1.0);
   const DxfPolyLine& poly = findLayer(*reader, "polyline")->polylines[0];
   EXPECT_EQ(poly.vertices[2].x, -6.0);
   EXPECT_EQ(poly.vertices[2].y, 7.0);

   if (!ogr2ogrAvailable()) {
      GTEST_SKIP() << NO_GDAL;
   }
   // GDAL places them by the same rule: every entity matches.
   Comparison c = compareDrawingWithGdal("extruded.dxf", text);
   EXPECT_TRUE(c.gdalOnly.empty()) << *c.gdalOnly.begin();
   EXPECT_TRUE(c.oursOnly.empty()) << *c.oursOnly.begin();
   EXPECT_EQ(c.matched, 6u);
}

TEST(DxfGdal, EntitiesAndExpandedInsertsMatchGdalPerLayer)
{
   if (!ogr2ogrAvailable()) {
      GTEST_SKIP() << NO_GDAL;
   }
   for (const char* fixture : {"dxf/plan_r2000.dxf", "dxf/plan_r12.dxf"}) {
      SCOPED_TRACE(fixture);
      Comparison c = compareWithGdal(fixture);
      EXPECT_GT(c.matched, 40u);
      // The only thing GDAL reads here that we leave out is the text
      // (R12 layouts name no subclasses, so GDAL's geometry kind stands).
      const std::string text = std::string(fixture).find("r12") != std::string::npos
                                   ? "notes: POINT Z"
                                   : "notes: AcDbEntity:AcDbText:AcDbText";
      EXPECT_EQ(c.gdalOnly, std::set<std::string>({text}));
      EXPECT_TRUE(c.oursOnly.empty()) << *c.oursOnly.begin();
   }
}

// What GDAL reads of a drawing and we do not, each kind on a layer of its
// own: the kinds we skip, bulges of polylines (we draw them straight),
// block content on its own layer (we file it under the insert's layer),
// arcs of a non-uniform insert (GDAL
// makes elliptic arcs; we make circular ones of the mean radius) and the
// attribute text of an insert.
TEST(DxfGdal, ListsWhatGdalReadsThatWeLeaveOut)
{
   if (!ogr2ogrAvailable()) {
      GTEST_SKIP() << NO_GDAL;
   }
   Comparison c = compareWithGdal("dxf/extras_r2000.dxf");
   EXPECT_EQ(c.gdalOnly, std::set<std::string>({
                             "bulge: AcDbEntity:AcDbPolyline",
                             "ellipse: AcDbEntity:AcDbEllipse",
                             "face: AcDbEntity:AcDbFace",
                             "fixtures: AcDbEntity:AcDbLine",
                             "hatch: AcDbEntity:AcDbHatch",
                             "mtext: AcDbEntity:AcDbMText",
                             "solid: AcDbEntity:AcDbTrace",
                             "stretched: AcDbEntity:AcDbCircle:AcDbArc",
                             "tagged: AcDbEntity:AcDbText:AcDbAttribute",
                             "text: AcDbEntity:AcDbText:AcDbText",
                         }));
   EXPECT_EQ(c.oursOnly, std::set<std::string>({"bulge", "ownlayer", "stretched"}));
   // The plain line, the block with a base point, every cell of the MINSERT
   // grid, and the line and arc of the tagged insert agree.
   EXPECT_EQ(c.matched, 13u);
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

namespace {

// A drawing written at test time by ezdxf (tests/data/dxf/make_mixed_dxf.py)
// that mixes every entity kind we read with inserts nested three deep,
// scaled, rotated, mirrored, arrayed and using blocks defined after them,
// compared with GDAL's reading of it. Every difference that remains is
// listed with the reason for it; anything else GDAL reads, we read alike.
TEST(DxfGdal, AMixedDrawingByEzdxfMatchesGdalButForTheListedReasons)
{
   if (!ogr2ogrAvailable()) {
      GTEST_SKIP() << NO_GDAL;
   }
   ScratchFolder folder;
   ASSERT_FALSE(folder.path.empty());
   const int status = runGdalProgram("/usr/bin/python3", folder.path,
                                     {std::string(QV_TEST_DATA) + "/dxf/make_mixed_dxf.py", "mixed.dxf"}, true);
   if (status == -1 || status == 3) {
      GTEST_SKIP() << "no /usr/bin/python3 with ezdxf (python3-ezdxf) to write the drawing";
   }
   ASSERT_EQ(status, 0) << "the drawing script failed";
   const std::string text = readAll(folder.path / "mixed.dxf");

   // What GDAL reads and we read otherwise, with the reason. (The spline
   // is matched by its ends alone: we keep its control points where GDAL
   // draws the interpolated curve.)
   const std::map<std::string, const char*> differences = {
       {"deskstretched: AcDbEntity:AcDbCircle",
        "a circle in an insert scaled unevenly keeps a circle of the mean radius; GDAL draws the ellipse"},
   };
   // What we read and GDAL reads otherwise: the same entity, seen from our
   // side.
   const std::set<std::string> oursOnly = {"deskstretched"};

   Comparison c = compareDrawingWithGdal("mixed.dxf", text);
   std::set<std::string> listed;
   for (const auto& [what, reason] : differences) {
      listed.insert(what);
   }
   for (const std::string& what : c.gdalOnly) {
      auto known = differences.find(what);
      EXPECT_NE(known, differences.end()) << "an unexplained difference: " << what;
      if (known != differences.end()) {
         std::printf("  differs from GDAL: %s: %s\n", what.c_str(), known->second);
      }
   }
   EXPECT_EQ(c.gdalOnly, listed);
   EXPECT_EQ(c.oursOnly, oursOnly);
   // 9 plain entities and 3 mirrored by extrusion; 3 nested inserts of 7
   // each (2 of the outer block, 2 of the middle, 3 of the leaf); 2 doors of
   // 2; the stretched desk's line; 6 desks of 2 in the turned array.
   EXPECT_EQ(c.matched, 9u + 3u + 3u * 7u + 2u * 2u + 1u + 6u * 2u);
}

} // namespace
