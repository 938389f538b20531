/*
 * Checks the arithmetic behind the legacy measures and the reading of the record they come from. A
 * record is a row of numbered slots, and getMeasure either returns a slot directly or combines
 * several into a derived measure, with -1 as the answer where no value can be given. The first two
 * tests work on values set in memory; the last one reads a record from a stream and checks where
 * the reading stops.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "foundation/binaryio.h"
#include "foundation/pexception.h"
#include "vga/attrbody.h"

namespace {

// A record with node count k, total depth t and the given float slots.
AttrBody record(int k, int t, std::initializer_list<std::pair<int, float>> floats = {},
                std::initializer_list<std::pair<int, int>> ints = {})
{
   // Slots not set here keep their unset state, so a case lists just the values its measure
   // depends on.
   AttrBody body;
   body.setIntSlot(1, k);
   body.setIntSlot(4, t);
   for (const auto& f : floats) {
      body.setFloatSlot(f.first, f.second);
   }
   for (const auto& i : ints) {
      body.setIntSlot(i.first, i.second);
   }
   return body;
}

} // namespace

TEST(PointMapLegacy, DValueNormalisesAsymmetry)
{
   // The closing 2 / 2 is the constant factor 2 over (k - 1)(k - 2), which for k = 3 is 2 * 1. For
   // k = 10 the logarithm is log2(12 / 3) = 2, giving 2 * (10 * 1 + 1) / (9 * 8) = 22 / 72 =
   // 0.30556.
   EXPECT_NEAR(rraDenominator(3), ((std::log2(5.0 / 3.0) - 1) * 3 + 1) * 2 / 2, 1e-12);
   EXPECT_NEAR(rraDenominator(3), 0.2109, 1e-4);
   EXPECT_NEAR(rraDenominator(10), 0.30556, 1e-5);
}

TEST(PointMapLegacy, MeasuresFromSlots)
{
   struct Case
   {
      const char* what;
      AttrBody body;
      int code;
      double value;
   };
   const double d11 = rraDenominator(11);
   // Codes from 101 are derived measures and lower ones name a slot. Clustering is slot 17 over
   // connectivity, 6 / 3 = 2. The metric means divide by the node count of slot 19 less one, so 10
   // / (5 - 1) = 2.5 and a count of 1 gives -1 instead of a division by zero. The detour is (10 -
   // 4) / 3 = 2, and both it and the difference stop at 0 when the subtraction goes negative.
   const Case cases[] = {
       {"fresh connectivity", AttrBody(), 0, -1.0},
       {"fresh entropy", AttrBody(), 5, -1.0},
       {"mean depth, one node", record(1, 0), 101, -1.0},
       {"mean depth", record(11, 20), 101, 2.0},
       {"relative asymmetry", record(11, 20), 102, 2.0 / 9.0},
       {"real relative asymmetry", record(11, 20), 103, 2.0 / (d11 * 9.0)},
       {"integration", record(11, 20), 104, d11 * 9.0 / 2.0},
       {"integration, k >= t", record(11, 11), 104, -1.0},
       {"integration, two nodes", record(2, 5), 104, -1.0},
       {"Tekl", record(11, 20), 105, std::log(4.5) / std::log(10.0)},
       {"Tekl, k >= t", record(4, 4), 105, -1.0},
       {"a slot that is not a number", record(3, 3, {{10, std::nanf("")}}), 10, -1.0},
       {"clustering by connectivity", record(3, 3, {{17, 6.0f}}, {{0, 3}}), 107, 2.0},
       {"no connectivity", record(3, 3, {{17, 6.0f}}, {{0, 0}}), 107, -1.0},
       {"mean shortest path", record(3, 3, {{18, 10.0f}}, {{19, 5}}), 108, 2.5},
       {"too few metric nodes", record(3, 3, {{18, 10.0f}}, {{19, 1}}), 108, -1.0},
       {"log depth", record(3, 4, {{18, 3.0f}}), 109, std::log(4.0) / 4.0},
       {"detour", record(3, 3, {{18, 10.0f}, {21, 4.0f}}, {{19, 3}}), 110, 2.0},
       {"no detour", record(3, 3, {{18, 4.0f}, {21, 10.0f}}, {{19, 3}}), 110, 0.0},
       {"difference", record(3, 3, {{20, 5.0f}, {22, 2.0f}}), 111, 3.0},
       {"difference clipped", record(3, 3, {{20, 1.0f}, {22, 2.0f}}), 111, 0.0},
       {"mean angle", record(3, 3, {{23, 9.0f}}, {{19, 4}}), 112, 3.0},
       {"a plain int slot", record(3, 3, {}, {{19, 7}}), 19, 7.0},
       {"a plain float slot", record(3, 3, {{10, 0.5f}}), 10, 0.5},
       {"a code that is no slot", record(3, 3), 99, -1.0},
       {"a negative code", record(3, 3), -4, -1.0},
   };
   for (const Case& c : cases) {
      EXPECT_NEAR(c.body.getMeasure(c.code), c.value, 1e-9) << c.what;
   }
}

TEST(PointMapLegacy, RecordReadsItsSlotsAndSkipsTheRest)
{
   struct Case
   {
      int count;
      bool readable;
   };
   const Case cases[] = {{25, true}, {30, true}, {2, true}, {-1, false}, {1000, false}};
   for (const Case& c : cases) {
      std::ostringstream os;
      binaryio::write<int32_t>(os, 42);
      binaryio::write<int32_t>(os, 3);
      binaryio::writeZeros(os, 24);
      // A refused count still gets 25 slots behind it, so the refusal cannot be blamed on an empty
      // body.
      const int written = c.count > 0 && c.count < 100 ? c.count : 25;
      for (int i = 0; i < written; i++) {
         binaryio::write<int32_t>(os, 100 + i);
      }
      // A marker behind the record: reading it back afterwards shows that surplus slots were
      // skipped and that a short record was not overrun.
      binaryio::write<int32_t>(os, -7);
      std::istringstream in(os.str());
      AttrBody body;
      if (!c.readable) {
         EXPECT_THROW(body.read(in, c.count), pexception) << c.count;
         continue;
      }
      ASSERT_NO_THROW(body.read(in, c.count)) << c.count;
      EXPECT_EQ(body.m_key, 42);
      EXPECT_EQ(body.intSlot(1), 101);
      // Slot i holds 100 + i, so slot 19 is 119 when it was stored. With a count of 2 it stays at
      // -1.
      EXPECT_EQ(body.intSlot(19), c.count > 19 ? 119 : -1) << "slots beyond the count stay unset";
      EXPECT_EQ(binaryio::read<int32_t>(in), -7) << "the record ends where it should";
   }
}
