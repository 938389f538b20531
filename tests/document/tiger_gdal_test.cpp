#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "document/import/tiger/tigermap.h"
#include "linefile_test_support.h"

// Our reading of a record-type-1 file against GDAL's TIGER driver, which
// reads the same records independently: it keeps every feature class,
// where we keep roads (A) and railways (B) grouped by two characters.

using namespace gdalpeer;
using namespace linefiletest;

TEST(TigerAgainstGdal, ChainsMatchGdalsCompleteChains)
{
   ASSERT_TRUE(ogr2ogrAvailable()) << NO_GDAL;
   ScratchFolder folder;
   ASSERT_FALSE(folder.path.empty());
   const fs::path source = fs::path(QV_TEST_DATA) / "tiger" / "TGR99001.RT1";
   ASSERT_TRUE(convertWithGdal(folder, "tiger/TGR99001.RT1", "chains.csv", {"CompleteChain"}));
   auto records = parseCsv(readAll(folder.path / "chains.csv"));
   ASSERT_GT(records.size(), 1u);
   const size_t classColumn = columnOf(records[0], "CFCC");
   ASSERT_LT(classColumn, records[0].size());

   // GDAL's chains of the classes we keep, by our key, in file order.
   std::map<std::string, std::vector<std::vector<Point2f>>> expected;
   int otherClasses = 0;
   for (size_t r = 1; r < records.size(); r++) {
      const std::string& cfcc = records[r][classColumn];
      if (cfcc.empty() || (cfcc[0] != 'A' && cfcc[0] != 'B')) {
         otherClasses++;
         continue;
      }
      Wkt wkt = parseWkt(records[r][0]);
      ASSERT_EQ(wkt.kind, "LINESTRING");
      ASSERT_EQ(wkt.parts.size(), 1u);
      expected[cfcc.substr(0, 2)].push_back(wkt.parts[0]);
   }
   EXPECT_EQ(otherClasses, 2);

   TigerMap map;
   pqvector<std::wstring> list;
   list.push_back(source.wstring());
   map.read(list, nullptr);
   ASSERT_EQ(map.size(), expected.size());
   size_t i = 0;
   // std::map orders ASCII keys as the pstring keys are ordered.
   for (const auto& [key, chains] : expected) {
      SCOPED_TRACE(key);
      EXPECT_EQ(std::string(map.key(i).c_str()), key);
      const TigerCategory& category = map.value(i);
      ASSERT_EQ(category.size(), chains.size());
      for (size_t c = 0; c < chains.size(); c++) {
         ASSERT_EQ(chains[c].size(), 2u);
         ASSERT_EQ(category[c].size(), 1u);
         expectPoint(category[c][0].start(), chains[c][0]);
         expectPoint(category[c][0].end(), chains[c][1]);
      }
      i++;
   }
}
