/*
 * Checks the starting values and copying of AnalysisOptions, and how radiusListFromText turns a
 * typed text into a list of radii. On success the list is replaced by sorted, distinct radii, with
 * -1 for "no limit" at the end; on failure it stays as it was. A third argument of true makes the
 * parser pass over empty items.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "maps/analysisoptions.h"
#include "tests/support/commalocale.h"

TEST(AnalysisOptions, FreshRecordHasNoLimitsAndNoColumns)
{
   AnalysisOptions options;
   // Here and in the layer and column fields -1 means none, because 0 is a valid index.
   EXPECT_DOUBLE_EQ(options.radius, -1.0);
   EXPECT_EQ(options.tulipBins, 1024);
   EXPECT_EQ(options.gateLayer, -1);
   EXPECT_EQ(options.weightColumn, -1);
   EXPECT_EQ(options.secondWeightColumn, -1);
   EXPECT_EQ(options.routeWeightColumn, -1);
   EXPECT_EQ(options.outputType, 0);
   EXPECT_EQ(options.localMeasures, 0);
   EXPECT_EQ(options.globalMeasures, 0);
   EXPECT_EQ(options.choice, 0);
   EXPECT_EQ(options.fullOutput, 0);
   EXPECT_EQ(options.selectedOnly, 0);
   EXPECT_EQ(options.gatePointsOnly, 0);
   EXPECT_EQ(options.pointDepthType, 0);
   EXPECT_EQ(options.radiusList.size(), 0u);
}

TEST(AnalysisOptions, CopyForAJobIsIndependent)
{
   AnalysisOptions shared;
   ASSERT_TRUE(radiusListFromText("2,4", shared.radiusList));
   AnalysisOptions job(shared);
   // A copy that shared its storage with the original would now show three radii.
   shared.radiusList.push_back(9.0);
   shared.radius = 3.0;
   EXPECT_EQ(job.radiusList.size(), 2u);
   EXPECT_DOUBLE_EQ(job.radius, -1.0);
}

TEST(AnalysisOptions, RadiusTextGivesAscendingListWithUnlimitedLast)
{
   struct Case
   {
      const char* text;
      std::vector<double> radii;
   };
   // "3,n,2,3" loses its second 3, is sorted to 2, 3 and then gets -1 for the n, which goes last
   // although it is the smallest number. The n may be in either case.
   const Case cases[] = {
       {"3,n,2,3", {2, 3, -1}}, {"n", {-1}}, {"N,n", {-1}}, {"5", {5}},
       {" 10 , 2.5,N", {2.5, 10, -1}}, {"1,1,1", {1}}, {"7,3,5", {3, 5, 7}},
   };
   for (const Case& c : cases) {
      pvector<double> list;
      ASSERT_TRUE(radiusListFromText(c.text, list)) << c.text;
      ASSERT_EQ(list.size(), c.radii.size()) << c.text;
      for (size_t i = 0; i < c.radii.size(); i++) {
         EXPECT_DOUBLE_EQ(list[i], c.radii[i]) << c.text << " item " << i;
      }
   }
}

TEST(AnalysisOptions, RadiusTextWithABadItemLeavesTheListAlone)
{
   // Zero and negative numbers are refused, even -1, so "no limit" can only be written as n.
   // "1e999" is beyond the range of a double.
   const char* texts[] = {"", "2,", "x", "2,nn", "-1", "0", "3,-2", "inf", "nan", "1e999", "2;3",
                          "3 4"};
   for (const char* text : texts) {
      pvector<double> list;
      // The 8 is a marker that shows whether a failed call touched the list.
      list.push_back(8.0);
      EXPECT_FALSE(radiusListFromText(text, list)) << text;
      ASSERT_EQ(list.size(), 1u);
      EXPECT_DOUBLE_EQ(list[0], 8.0);
   }
}

TEST(AnalysisOptions, RadiusTextTypedInADialogPassesOverEmptyItems)
{
   struct Case
   {
      const char* text;
      std::vector<double> radii;
   };
   // A text with nothing but empty items, such as ",", means no limit.
   const Case cases[] = {
       {"3,,4,", {3, 4}}, {",n", {-1}}, {"2,", {2}}, {" , 5 ,, n", {5, -1}}, {",", {-1}},
   };
   for (const Case& c : cases) {
      pvector<double> list;
      ASSERT_TRUE(radiusListFromText(c.text, list, true)) << c.text;
      ASSERT_EQ(list.size(), c.radii.size()) << c.text;
      for (size_t i = 0; i < c.radii.size(); i++) {
         EXPECT_DOUBLE_EQ(list[i], c.radii[i]) << c.text << " item " << i;
      }
   }
   // Only empty items are forgiven; a bad item still fails the whole text.
   for (const char* text : {"3,,x", ",-2", "n,,0"}) {
      pvector<double> list;
      list.push_back(8.0);
      EXPECT_FALSE(radiusListFromText(text, list, true)) << text;
      ASSERT_EQ(list.size(), 1u) << text;
   }
}

TEST(AnalysisOptions, RadiusTextReadsPointDecimalsWhateverTheLocale)
{
   ScopedCommaLocale comma;
   pvector<double> list;
   ASSERT_TRUE(radiusListFromText("2.5,n", list));
   ASSERT_EQ(list.size(), 2u);
   EXPECT_DOUBLE_EQ(list[0], 2.5);
   // Read as a decimal comma this would be the single radius 2.5. The size also shows that the
   // second call replaced the earlier two radii instead of adding to them.
   ASSERT_TRUE(radiusListFromText("2,5", list));
   EXPECT_EQ(list.size(), 2u) << "a comma always separates radii";
}
