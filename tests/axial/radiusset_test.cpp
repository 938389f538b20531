/*
 * Checks that radiusSet turns a list of radii, whole or fractional, into an ordered set without
 * repeats, and that stepRadiusSuffix gives the column name ending for a radius.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "axial/radiustext.h"

namespace {

std::string text(const pstring& s) { return std::string(s.c_str(), s.length()); }

template <class T>
std::vector<T> setOf(std::initializer_list<T> list)
{
   pvector<T> radii;
   for (T r : list) {
      radii.push_back(r);
   }
   const pvector<T> set = radiusSet(radii);
   std::vector<T> out;
   for (size_t i = 0; i < set.size(); i++) {
      out.push_back(set[i]);
   }
   return out;
}

} // namespace

TEST(RadiusSet, SortsDropsRepeatsAndPutsOneUnlimitedRadiusLast)
{
   struct Case
   {
      std::initializer_list<int> list;
      std::vector<int> set;
   };
   // The unlimited radius is written -1, so a plain ascending sort would put it first: {-1, 5, -1,
   // 1} must give {1, 5, -1}. An empty list stays empty.
   const Case cases[] = {
       {{3, 2, 2, -1, 3}, {2, 3, -1}},
       {{-1}, {-1}},
       {{-1, 5, -1, 1}, {1, 5, -1}},
       {{4, 1, 3, 2}, {1, 2, 3, 4}},
       {{7}, {7}},
       {{}, {}},
   };
   for (const Case& c : cases) {
      EXPECT_EQ(setOf<int>(c.list), c.set);
   }
   EXPECT_EQ(setOf<double>({1.0, 0.5, -1.0, 1.0}), (std::vector<double>{0.5, 1.0, -1.0}));
}

TEST(RadiusSet, LineStepSuffixesNameEveryRadiusButTheUnlimitedOne)
{
   EXPECT_EQ(text(stepRadiusSuffix(3)), " R3");
   EXPECT_EQ(text(stepRadiusSuffix(12)), " R12");
   EXPECT_EQ(text(stepRadiusSuffix(-1)), "");
}
