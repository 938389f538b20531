#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "document/import/ntf/ntfmap.h"
#include "linefile_test_support.h"

// Our reading of a hand-written Land-Line file against GDAL's UK NTF
// driver, which reads the same records independently: it keeps every
// feature code, where we keep the seven codes that have a layer.

using namespace gdalpeer;
using namespace linefiletest;

namespace {

const int landLineCodes[] = {1, 4, 21, 30, 32, 52, 98};

int layerOfCode(int code)
{
   for (int i = 0; i < 7; i++) {
      if (landLineCodes[i] == code) {
         return i;
      }
   }
   return -1;
}

// The CSV GDAL wrote for the line layer, whatever name it gave the product.
fs::path lineTable(const fs::path& folder)
{
   for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.size() > 9 && name.compare(name.size() - 9, 9, "_LINE.csv") == 0) {
         return entry.path();
      }
   }
   return fs::path();
}

} // namespace

TEST(NtfAgainstGdal, LandLineLinesMatchGdalsFeatureByFeature)
{
   ASSERT_TRUE(ogr2ogrAvailable()) << NO_GDAL;
   ScratchFolder folder;
   ASSERT_FALSE(folder.path.empty());
   const fs::path source = fs::path(QV_TEST_DATA) / "ntf" / "landline.ntf";
   ASSERT_TRUE(convertWithGdal(folder, "ntf/landline.ntf", "out"));
   const fs::path table = lineTable(folder.path / "out");
   ASSERT_FALSE(table.empty());
   auto records = parseCsv(readAll(table));
   ASSERT_GT(records.size(), 1u);
   const std::vector<std::string>& header = records[0];
   const size_t codeColumn = columnOf(header, "FEAT_CODE");
   ASSERT_LT(codeColumn, header.size());
   ASSERT_EQ(header[0], "WKT");

   NtfMap map;
   pqvector<std::wstring> list;
   list.push_back(source.wstring());
   map.read(list, nullptr);
   ASSERT_EQ(map.size(), 7u);

   std::vector<size_t> filed(7, 0);
   int skipped = 0;
   int lines = 0;
   for (size_t r = 1; r < records.size(); r++) {
      SCOPED_TRACE("GDAL feature " + std::to_string(r));
      const int code = std::atoi(records[r][codeColumn].c_str());
      const int layer = layerOfCode(code);
      if (layer == -1) {
         skipped++;
         continue;
      }
      Wkt wkt = parseWkt(records[r][0]);
      EXPECT_EQ(wkt.kind, "LINESTRING");
      ASSERT_EQ(wkt.parts.size(), 1u);
      const std::vector<Point2f>& points = wkt.parts[0];
      ASSERT_LT(filed[layer], map[layer].size());
      const NtfGeometry& ours = map[layer][filed[layer]++];
      ASSERT_EQ(ours.size() + 1, points.size());
      for (size_t k = 0; k < ours.size(); k++) {
         expectPoint(ours[k].start(), points[k]);
         expectPoint(ours[k].end(), points[k + 1]);
      }
      lines += static_cast<int>(ours.size());
   }
   for (int i = 0; i < 7; i++) {
      EXPECT_EQ(filed[i], map[i].size()) << "layer " << i;
   }
   // The fixture holds one feature of a code without a layer.
   EXPECT_EQ(skipped, 1);
   EXPECT_EQ(map.lineCount, lines);
}
