#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "maps/shapemap.h"
#include "mapinfo_test_maps.h"
#include "shapemap_test_helpers.h"
#include "tests/support/gdalpeer.h"

// Cross-checks of our MIF/MID files against GDAL's ogr2ogr, which reads and
// writes MapInfo tables independently of this code.

using namespace gdalpeer;

namespace {

std::vector<Point2f> verticesOf(const VemoShape& shape)
{
   std::vector<Point2f> out;
   for (int k = 0; k < shape.vertexCount(); k++) {
      out.push_back(shape.vertex(k));
   }
   return out;
}

void expectNear(const std::vector<Point2f>& got, const std::vector<Point2f>& want)
{
   ASSERT_EQ(got.size(), want.size());
   for (size_t k = 0; k < got.size(); k++) {
      double tol = 1e-9 * std::max(1.0, std::fabs(want[k].x) + std::fabs(want[k].y));
      EXPECT_NEAR(got[k].x, want[k].x, tol) << "vertex " << k;
      EXPECT_NEAR(got[k].y, want[k].y, tol) << "vertex " << k;
   }
}

// The point list a shape of ours gives in WKT: a point, the two ends of a
// line, a polyline's vertices, a polygon's ring closed on its first vertex.
std::vector<Point2f> wktPointsOf(const VemoShape& shape)
{
   if (shape.type == SHAPE_POINT) {
      return {shape.centroid};
   }
   if (shape.type == SHAPE_LINE) {
      return {shape.region.leftEnd(), shape.region.rightEnd()};
   }
   std::vector<Point2f> points = verticesOf(shape);
   if (shape.isClosed() && !points.empty()) {
      points.push_back(points.front());
   }
   return points;
}

// Our shapes against the features of a CSV that GDAL reads or writes: in
// order, each part of each feature a shape of its own carrying the
// feature's "id" and "score"; a collection builds none.
void expectShapesOfRecords(ShapeMap& map, const std::vector<std::vector<std::string>>& records)
{
   ASSERT_GT(records.size(), 1u);
   const std::vector<std::string>& names = records[0];
   const size_t idField = std::find(names.begin(), names.end(), "id") - names.begin();
   const size_t scoreField = std::find(names.begin(), names.end(), "score") - names.begin();
   ASSERT_LT(idField, names.size());
   ASSERT_LT(scoreField, names.size());
   const int idColumn = map.attributes.getColumnIndex("Id");
   const int scoreColumn = map.attributes.getColumnIndex("Score");
   ASSERT_NE(idColumn, -1);
   ASSERT_NE(scoreColumn, -1);
   int shape = 0;
   for (size_t r = 1; r < records.size(); r++) {
      SCOPED_TRACE(records[r][0]);
      ASSERT_EQ(records[r].size(), names.size());
      Wkt wkt = parseWkt(records[r][0]);
      if (wkt.kind == "GEOMETRYCOLLECTION") {
         continue;
      }
      for (const std::vector<Point2f>& part : wkt.parts) {
         ASSERT_LT(shape, map.getShapeCount());
         const VemoShape& ours = map.shapeAt(shape);
         std::vector<Point2f> expected = part;
         if (wkt.kind.find("POLYGON") != std::string::npos) {
            EXPECT_TRUE(ours.isClosed());
            expected.pop_back();
            expectNear(verticesOf(ours), expected);
         } else if (expected.size() == 1) {
            EXPECT_EQ(ours.type, SHAPE_POINT);
            expectNear({ours.centroid}, expected);
         } else if (expected.size() == 2) {
            EXPECT_EQ(ours.type, SHAPE_LINE);
            expectNear({ours.region.start(), ours.region.end()}, expected);
         } else {
            EXPECT_TRUE(ours.isOpenPolyline());
            expectNear(verticesOf(ours), expected);
         }
         EXPECT_EQ(map.attributes.getValue(shape, idColumn), std::stof(records[r][idField]));
         EXPECT_EQ(map.attributes.getValue(shape, scoreColumn), std::stof(records[r][scoreField]));
         shape++;
      }
   }
   EXPECT_EQ(shape, map.getShapeCount());
}

} // namespace

TEST(MapInfoAgainstGdal, GdalReadsEveryGeometryAndValueWeWrite)
{
   ASSERT_TRUE(ogr2ogrAvailable()) << NO_GDAL;
   ShapeMap map = mapinfotest::exportFixtureMap();
   map.addPolyShape(shapetest::points({{100.125, 200.5}, {150.3, 201.7}, {149.9, 260.01},
                                       {101.4, 255.5}, {123456.789, 654321.123}}),
                    false, false);
   map.attributes.setValue(5, 0, 1234.5f);
   ScratchFolder folder;
   ASSERT_FALSE(folder.path.empty());
   {
      std::ofstream mif(folder.path / "ours.mif", std::ios::binary);
      std::ofstream mid(folder.path / "ours.mid", std::ios::binary);
      map.exportMapInfo(mif, mid);
   }
   ASSERT_EQ(runOgr2ogr(folder.path, {"-f", "CSV", "-lco", "GEOMETRY=AS_WKT", "read.csv", "ours.mif"}),
             0);
   auto records = parseCsv(readAll(folder.path / "read.csv"));
   ASSERT_FALSE(records.empty());
   EXPECT_EQ(records[0], (std::vector<std::string>{"WKT", "Quelvane_Ref", "Area", "Mean_Depth_R3_",
                                                   "ref_count"}));
   // Row 4 lies on a hidden layer and is neither an object nor a row.
   std::vector<int> visible = {0, 1, 2, 3, 5};
   ASSERT_EQ(records.size(), visible.size() + 1);
   for (size_t k = 0; k < visible.size(); k++) {
      const int i = visible[k];
      SCOPED_TRACE("shape " + std::to_string(i));
      const std::vector<std::string>& record = records[k + 1];
      ASSERT_EQ(record.size(), 5u);
      Wkt wkt = parseWkt(record[0]);
      const VemoShape& shape = map.shapeAt(i);
      const char* kind = shape.type == SHAPE_POINT  ? "POINT"
                         : shape.isClosed()          ? "POLYGON"
                                                     : "LINESTRING";
      EXPECT_EQ(wkt.kind, kind);
      ASSERT_EQ(wkt.parts.size(), 1u);
      expectNear(wkt.parts[0], wktPointsOf(shape));
      EXPECT_EQ(std::stoi(record[1]), map.refAt(i));
      for (int c = 0; c < 3; c++) {
         float ours = map.attributes.getValue(i, c);
         EXPECT_NEAR(std::strtod(record[2 + c].c_str(), nullptr), ours, 1e-7 * std::fabs(ours))
             << "column " << c;
      }
   }
}

TEST(MapInfoAgainstGdal, TablesGdalWritesImportAsTheirShapesAndValues)
{
   ASSERT_TRUE(ogr2ogrAvailable()) << NO_GDAL;
   ScratchFolder folder;
   ASSERT_FALSE(folder.path.empty());
   const std::string csv = readAll(fs::path(QV_TEST_DATA) / "mapinfo_gdal_shapes.csv");
   writeAll(folder.path / "shapes.csv", csv);
   writeAll(folder.path / "shapes.csvt",
            readAll(fs::path(QV_TEST_DATA) / "mapinfo_gdal_shapes.csvt"));
   // GDAL writes a CoordSys line only for a table with a coordinate system;
   // without one our reader refuses the header (see below).
   ASSERT_EQ(runOgr2ogr(folder.path, {"-f", "MapInfo File", "-dsco", "FORMAT=MIF", "-a_srs",
                                      "LOCAL_CS[\"plan\",UNIT[\"metre\",1]]", "gdal.mif",
                                      "shapes.csv"}),
             0);
   ShapeMap map("gdal");
   std::ifstream mif(folder.path / "gdal.mif", std::ios::binary);
   std::ifstream mid(folder.path / "gdal.mid", std::ios::binary);
   ASSERT_EQ(map.importMapInfo(mif, mid), 5);

   // Each part of each feature becomes a shape of its own, with the
   // feature's values; the text columns are not imported.
   EXPECT_EQ(map.attributes.getColumnCount(), 2);
   expectShapesOfRecords(map, parseCsv(csv));
}

TEST(MapInfoAgainstGdal, CollectionsTakeOneRowEachAsGdalReadsThem)
{
   ASSERT_TRUE(ogr2ogrAvailable()) << NO_GDAL;
   ScratchFolder folder;
   ASSERT_FALSE(folder.path.empty());
   // Collections first, in the middle and last, each of several parts.
   for (const char* extension : {".mif", ".mid"}) {
      writeAll(folder.path / (std::string("collections") + extension),
               readAll(fs::path(QV_TEST_DATA) / (std::string("mapinfo_collections") + extension)));
   }
   ASSERT_EQ(runOgr2ogr(folder.path,
                        {"-f", "CSV", "-lco", "GEOMETRY=AS_WKT", "read.csv", "collections.mif"}),
             0);
   auto records = parseCsv(readAll(folder.path / "read.csv"));
   ASSERT_EQ(records.size(), 8u);
   int collections = 0;
   for (size_t r = 1; r < records.size(); r++) {
      collections += parseWkt(records[r][0]).kind == "GEOMETRYCOLLECTION" ? 1 : 0;
   }
   EXPECT_EQ(collections, 3);

   ShapeMap map("collections");
   std::ifstream mif(folder.path / "collections.mif", std::ios::binary);
   std::ifstream mid(folder.path / "collections.mid", std::ios::binary);
   ASSERT_EQ(map.importMapInfo(mif, mid), 0);
   EXPECT_EQ(map.getShapeCount(), 4);
   expectShapesOfRecords(map, records);
}

TEST(MapInfoAgainstGdal, TableGdalWritesFromACollectionKeepsEveryObjectsValues)
{
   ASSERT_TRUE(ogr2ogrAvailable()) << NO_GDAL;
   ScratchFolder folder;
   ASSERT_FALSE(folder.path.empty());
   writeAll(folder.path / "mixed.csv",
            "WKT,id,score\n"
            "\"POINT (1 2)\",1,0.5\n"
            "\"GEOMETRYCOLLECTION (POLYGON ((0 0,4 0,4 4,0 0)),LINESTRING (0 0,1 1,2 3),"
            "MULTIPOINT ((7 7),(8 8)))\",2,1.5\n"
            "\"LINESTRING (0 0,3 4)\",3,2.5\n"
            "\"POLYGON ((10 10,14 10,14 14,10 10))\",4,3.5\n");
   writeAll(folder.path / "mixed.csvt", "\"WKT\",\"Integer\",\"Real\"\n");
   ASSERT_EQ(runOgr2ogr(folder.path, {"-f", "MapInfo File", "-dsco", "FORMAT=MIF", "-a_srs",
                                      "LOCAL_CS[\"plan\",UNIT[\"metre\",1]]", "gdal.mif",
                                      "mixed.csv"}),
             0);
   // GDAL may write the collection as one object or its parts as objects of
   // their own, each with a copy of the row: its own reading of the table it
   // wrote says which, and ours must agree object by object.
   ASSERT_EQ(runOgr2ogr(folder.path,
                        {"-f", "CSV", "-lco", "GEOMETRY=AS_WKT", "read.csv", "gdal.mif"}),
             0);
   auto records = parseCsv(readAll(folder.path / "read.csv"));
   ASSERT_GE(records.size(), 5u);

   ShapeMap map("gdal");
   std::ifstream mif(folder.path / "gdal.mif", std::ios::binary);
   std::ifstream mid(folder.path / "gdal.mid", std::ios::binary);
   const int result = map.importMapInfo(mif, mid);
   EXPECT_TRUE(result == 0 || result == 5) << result;
   expectShapesOfRecords(map, records);
}

TEST(MapInfoAgainstGdal, TableWithoutCoordinateSystemIsRefused)
{
   ASSERT_TRUE(ogr2ogrAvailable()) << NO_GDAL;
   ScratchFolder folder;
   ASSERT_FALSE(folder.path.empty());
   writeAll(folder.path / "plain.csv", "WKT,id\n\"POINT (1 2)\",1\n");
   ASSERT_EQ(runOgr2ogr(folder.path, {"-f", "MapInfo File", "-dsco", "FORMAT=MIF", "plain.mif",
                                      "plain.csv"}),
             0);
   ShapeMap map("plain");
   std::ifstream mif(folder.path / "plain.mif", std::ios::binary);
   std::ifstream mid(folder.path / "plain.mid", std::ios::binary);
   EXPECT_EQ(map.importMapInfo(mif, mid), 1);
   EXPECT_EQ(map.getShapeCount(), 0);
}
