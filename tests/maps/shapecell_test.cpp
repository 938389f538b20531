/*
 * Applies the same random operations to a ShapeCell and to a pqvector<ShapeRef> and compares the
 * two after each step, so the vector serves as the specification of the cell. Both hold the
 * position of their last search, which current() exposes, so a search and an insertion that relies
 * on it must reach both in the same order. A second test pins the results and error codes of calls
 * on an empty cell or past its end.
 */
#include <gtest/gtest.h>

#include <random>

#include "foundation/prefvec.h"
#include "maps/shapecell.h"

namespace {

// Segment values derive from the reference, so a misplaced entry shows in its segments too:
// reference 3 with two segments holds 30 and 31.
ShapeRef entry(int ref, unsigned char tags, int segments)
{
   ShapeRef e(ref, tags);
   for (int s = 0; s < segments; s++) {
      e.segments.push_back(ref * 10 + s);
   }
   return e;
}

// The sizes are asserted before any indexing. A failed ASSERT leaves just this helper, not the
// calling test, so later steps still run.
void expectSame(const ShapeCell& cell, const pqvector<ShapeRef>& reference, int step)
{
   ASSERT_EQ(cell.size(), reference.size()) << "step " << step;
   for (size_t i = 0; i < cell.size(); i++) {
      EXPECT_EQ(cell[i].shapeRef, reference[i].shapeRef) << "step " << step << " at " << i;
      EXPECT_EQ(cell[i].tags, reference[i].tags) << "step " << step << " at " << i;
      ASSERT_EQ(cell[i].segments.size(), reference[i].segments.size()) << "step " << step;
      for (size_t k = 0; k < cell[i].segments.size(); k++) {
         EXPECT_EQ(cell[i].segments[k], reference[i].segments[k]);
      }
   }
}

} // namespace

// The compact cell answers every search and sorted insertion exactly as the
// owning sorted vector does (positions, results, the last probe that mode 3
// trusts), with negative references ordered as unsigned, through growth,
// removal and copies.
TEST(ShapeCellEntries, BehaveAsTheSortedVector)
{
   std::mt19937 random(7);
   for (int round = 0; round < 40; round++) {
      ShapeCell cell;
      pqvector<ShapeRef> reference;
      for (int step = 0; step < 200; step++) {
         const int ref = static_cast<int>(random() % 24) - 4;
         const unsigned char tags = static_cast<unsigned char>(random() % 0x80);
         const ShapeRef item = entry(ref, tags, static_cast<int>(random() % 3));
         switch (random() % 6) {
         case 0:
         case 1: {
            // Yields 0 to 2. Mode 3 is left to the search case, because it relies on a probe made
            // just before.
            const int mode = static_cast<int>(random() % 3);
            ASSERT_EQ(cell.insert_sorted(item, mode), reference.insert_sorted(item, mode)) << step;
            break;
         }
         case 2: {
            const int64_t found = cell.find_index(item);
            ASSERT_EQ(found, reference.find_index(item)) << step;
            ASSERT_EQ(cell.current(), reference.current()) << step;
            // Mode 3 follows a miss directly, with no other call that could move the probe in
            // between.
            if (found == -1 && cell.size() > 0) {
               ASSERT_EQ(cell.insert_sorted(item, 3), reference.insert_sorted(item, 3)) << step;
            }
            break;
         }
         case 3:
            if (reference.size() > 0) {
               const size_t at = random() % reference.size();
               ASSERT_EQ(cell.remove_at(at), reference.remove_at(at)) << step;
            }
            break;
         case 4: {
            ShapeCell copy(cell);
            // Emptying the cell first means that its contents afterwards can come from the copy
            // alone.
            cell = ShapeCell();
            cell = copy;
            break;
         }
         default:
            if (reference.size() > 0) {
               const size_t at = random() % reference.size();
               cell[at].tags |= 0x01;
               reference[at].tags |= 0x01;
               cell[at].segments.push_back(99);
               reference[at].segments.push_back(99);
            }
            break;
         }
         expectSame(cell, reference, step);
      }
   }
}

TEST(ShapeCellEntries, MisuseIsReportedAsByTheContainers)
{
   ShapeCell cell;
   EXPECT_EQ(cell.find_index(ShapeRef(3)), -1);
   EXPECT_EQ(cell.current(), -1);
   try {
      // An empty cell reports 0x1001, while a bad index on a cell with one entry reports 0x1003.
      cell.remove_at(0);
      FAIL();
   } catch (const pmemvec<ShapeRef*>::exception& e) {
      EXPECT_EQ(e.error_code(), 0x1001);
   }
   cell.insert_sorted(ShapeRef(3), 0);
   try {
      cell.remove_at(1);
      FAIL();
   } catch (const pmemvec<ShapeRef*>::exception& e) {
      EXPECT_EQ(e.error_code(), 0x1003);
   }
   try {
      cell.insert_at(2, ShapeRef(4));
      FAIL();
   } catch (const pmemvec<ShapeRef*>::exception& e) {
      EXPECT_EQ(e.error_code(), 0x1003);
   }
   EXPECT_EQ(cell.size(), 1u);
   cell.remove_at(0);
   EXPECT_EQ(cell.size(), 0u);
   // On an emptied cell, mode 3 needs no preceding search and inserts at 0.
   EXPECT_EQ(cell.insert_sorted(ShapeRef(5), 3), 0);
   cell.clear();
   EXPECT_EQ(cell.size(), 0u);
}
