#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "maps/shapemap.h"
#include "mapinfo_test_maps.h"
#include "shapemap_test_helpers.h"

// Cross-checks of our MIF/MID files against GDAL's ogr2ogr, which reads and
// writes MapInfo tables independently of this code.

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A fresh folder under the test's temporary directory, removed afterwards.
struct ScratchFolder
{
   fs::path path;
   ScratchFolder()
   {
      std::string pattern = (fs::path(::testing::TempDir()) / "qv-gdal-XXXXXX").string();
      if (mkdtemp(pattern.data()) != nullptr) {
         path = pattern;
      }
   }
   ~ScratchFolder()
   {
      std::error_code ec;
      if (!path.empty()) {
         fs::remove_all(path, ec);
      }
   }
};

// Runs ogr2ogr with fixed arguments inside the folder, without a shell;
// the exit status, or -1 when it could not be started.
int runOgr2ogr(const fs::path& folder, std::vector<std::string> args)
{
   args.insert(args.begin(), "ogr2ogr");
   std::vector<char*> argv;
   for (std::string& a : args) {
      argv.push_back(a.data());
   }
   argv.push_back(nullptr);
   posix_spawn_file_actions_t actions;
   posix_spawn_file_actions_init(&actions);
   posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
   posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
   pid_t child = 0;
   int started = posix_spawnp(&child, "ogr2ogr", &actions, nullptr, argv.data(), environ);
   posix_spawn_file_actions_destroy(&actions);
   if (started != 0) {
      return -1;
   }
   int status = 0;
   if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
      return -1;
   }
   return WEXITSTATUS(status);
}

std::string readAll(const fs::path& file)
{
   std::ifstream in(file, std::ios::binary);
   std::ostringstream text;
   text << in.rdbuf();
   return text.str();
}

void writeAll(const fs::path& file, const std::string& text)
{
   std::ofstream out(file, std::ios::binary);
   out << text;
}

// The records of a CSV file as GDAL writes them: fields split at commas
// outside double quotes, a doubled quote inside quotes standing for one.
std::vector<std::vector<std::string>> parseCsv(const std::string& text)
{
   std::vector<std::vector<std::string>> records;
   std::vector<std::string> record;
   std::string field;
   bool quoted = false;
   bool any = false;
   for (size_t i = 0; i < text.size(); i++) {
      char c = text[i];
      if (quoted) {
         if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i++;
         } else if (c == '"') {
            quoted = false;
         } else {
            field += c;
         }
      } else if (c == '"') {
         quoted = true;
         any = true;
      } else if (c == ',') {
         record.push_back(field);
         field.clear();
         any = true;
      } else if (c == '\n' || c == '\r') {
         if (any || !field.empty()) {
            record.push_back(field);
            records.push_back(record);
         }
         record.clear();
         field.clear();
         any = false;
      } else {
         field += c;
         any = true;
      }
   }
   if (any || !field.empty()) {
      record.push_back(field);
      records.push_back(record);
   }
   return records;
}

// A WKT geometry as its kind and the point lists of its innermost
// parentheses (a point, a line, each part of a multi-line, each ring).
struct Wkt
{
   std::string kind;
   std::vector<std::vector<Point2f>> parts;
};

Wkt parseWkt(const std::string& text)
{
   Wkt wkt;
   size_t open = text.find('(');
   wkt.kind = text.substr(0, open == std::string::npos ? text.size() : open);
   while (!wkt.kind.empty() && wkt.kind.back() == ' ') {
      wkt.kind.pop_back();
   }
   std::vector<Point2f> part;
   std::string number;
   std::vector<double> pair;
   auto flushNumber = [&]() {
      if (!number.empty()) {
         pair.push_back(std::strtod(number.c_str(), nullptr));
         number.clear();
      }
      if (pair.size() == 2) {
         part.push_back(Point2f(pair[0], pair[1]));
         pair.clear();
      }
   };
   for (size_t i = open == std::string::npos ? text.size() : open; i < text.size(); i++) {
      char c = text[i];
      if (c == '(') {
         part.clear();
      } else if (c == ')') {
         flushNumber();
         if (!part.empty()) {
            wkt.parts.push_back(part);
         }
         part.clear();
      } else if (c == ' ' || c == ',') {
         flushNumber();
      } else {
         number += c;
      }
   }
   return wkt;
}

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

bool ogr2ogrAvailable()
{
   ScratchFolder folder;
   return !folder.path.empty() && runOgr2ogr(folder.path, {"--version"}) == 0;
}

const char* const NO_GDAL = "ogr2ogr is missing: scripts/install-deps installs gdal-bin";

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
