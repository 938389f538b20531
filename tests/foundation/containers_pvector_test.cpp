/*
 * Pins down how pvector grows, inserts, removes, copies, sorts, searches and streams its items,
 * along with agreement between pcompactsortedvec and pvector. Most tests run a table of cases,
 * building a fresh vector for each one and comparing size, capacity, items or error code
 * afterwards. The small helpers build vectors by pushing, copy items out for comparison and turn a
 * misuse exception into a plain number. Two groups of error codes appear: 0x1001 and 0x1003 for
 * misuse of an empty vector or a bad position, and 1 and 2 for failed allocation and failed
 * reading. The searching tests also follow the current index, which a lookup leaves behind and
 * insertion mode 3 starts from.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <sstream>
#include <vector>

#include "containers_test_support.h"
#include "foundation/pcompactvec.h"
#include "foundation/pmemvec.h"
#include "tests/support/selfassign.h"

namespace {

// Fills by push_back, so the capacity follows the doubling steps: three items leave capacity 4,
// five leave 8. Nothing is searched, so the current index is still -1, which later tests count on.
pvector<int> vectorOf(std::initializer_list<int> values)
{
   pvector<int> v;
   for (int x : values) {
      v.push_back(x);
   }
   return v;
}

// Copies only the places below size(), so spare places between size and capacity never take part
// in a comparison.
std::vector<int> itemsOf(const pmemvec<int>& v)
{
   std::vector<int> out;
   for (size_t i = 0; i < v.size(); i++) {
      out.push_back(v[i]);
   }
   return out;
}

// Returns -1 when the action finishes without throwing, which no misuse code equals. Only the
// exception type of pmemvec<int> is caught; anything else escapes and fails the calling test.
int misuseCode(std::function<void()> action)
{
   try {
      action();
   } catch (const pmemvec<int>::exception& e) {
      return e.error_code();
   }
   return -1;
}

// A record whose default marks places that were never assigned.
struct Cell
{
   int16_t x = -1;
   int16_t y = -1;
};

struct Valued
{
   double value = -1.0;
   int index = -1;
};

// Numbers the records in the order given, so {1.0, 3.0, 5.0} gets indexes 0, 1 and 2. The list
// must be ascending when the result is used for ceiling and floor searches.
pvector<Valued> valuesOf(std::initializer_list<double> values)
{
   pvector<Valued> v;
   int i = 0;
   for (double x : values) {
      v.push_back(Valued{x, i++});
   }
   return v;
}

} // namespace

TEST(GrowableArray, CapacityFollowsDoublingFillAndRead)
{
   struct Case
   {
      const char* how;
      size_t n;
      size_t capacity;
   };
   // Pushing and filling use a capacity up to its last place, so 4 items stay at 4. Reading ends
   // with a capacity strictly above the count, so 4 items give 8 and 8 give 16. The smallest
   // allocation is 4, even for a fill or read of no items.
   const Case cases[] = {
       {"push", 1, 4}, {"push", 4, 4},  {"push", 5, 8},  {"push", 9, 16}, {"fill", 0, 4},
       {"fill", 4, 4}, {"fill", 5, 8},  {"fill", 16, 16}, {"read", 0, 4},  {"read", 3, 4},
       {"read", 4, 8}, {"read", 8, 16},
   };
   for (const Case& c : cases) {
      pvector<int> v;
      const std::string how = c.how;
      if (how == "push") {
         for (size_t i = 0; i < c.n; i++) {
            v.push_back(int(i));
         }
      } else if (how == "fill") {
         v.fill(9, c.n);
      } else {
         pvector<int> source;
         for (size_t i = 0; i < c.n; i++) {
            source.push_back(int(i));
         }
         std::stringstream s;
         source.write(s);
         v.read(s);
      }
      EXPECT_EQ(v.size(), c.n) << how << " " << c.n;
      EXPECT_EQ(v.capacity(), c.capacity) << how << " " << c.n;
   }
   // A vector that was never filled has no places at all, unlike one filled with zero items, which
   // has 4.
   pvector<int> none;
   EXPECT_EQ(none.capacity(), 0u);
   EXPECT_EQ(none.size(), 0u);
}

TEST(GrowableArray, ResizeGivesDefaultItemsAndGrownPlacesHoldDefaults)
{
   pvector<Cell> cells;
   cells.resize(3);
   ASSERT_EQ(cells.size(), 3u);
   EXPECT_EQ(cells.capacity(), 4u);
   cells.push_back(Cell{1, 2});
   cells.push_back(Cell{3, 4}); // grows to 8
   ASSERT_EQ(cells.capacity(), 8u);
   // Reads places 5 to 7, which lie past size() but inside capacity(). They must hold default
   // records rather than leftover bytes, because growth has to construct the new places.
   for (size_t i = cells.size(); i < cells.capacity(); i++) {
      EXPECT_EQ(cells[i].x, -1);
      EXPECT_EQ(cells[i].y, -1);
   }
   EXPECT_EQ(cells[3].x, 1);
   EXPECT_EQ(cells[4].y, 4);
   EXPECT_EQ(cells.head().x, -1);
   EXPECT_EQ(cells.tail().x, 3);
}

TEST(GrowableArray, InsertAtOpensTheGapAndChecksThePosition)
{
   struct Case
   {
      std::vector<int> start;
      size_t position;
      std::vector<int> expected;
      // The expected misuse code, or -1 when the insertion must succeed.
      int code;
   };
   // A position equal to the size appends; one more is refused with 0x1003. The largest size_t is
   // tried as well because a check that added one to it would wrap to 0 and let it pass.
   const Case cases[] = {
       {{}, 0, {42}, -1},
       {{1, 2, 3}, 3, {1, 2, 3, 42}, -1},
       {{1, 2, 3}, 0, {42, 1, 2, 3}, -1},
       {{1, 2, 3, 4}, 2, {1, 2, 42, 3, 4}, -1}, // full: the gap opens while growing
       {{1, 2, 3}, 4, {1, 2, 3}, 0x1003},
       {{}, 1, {}, 0x1003},
       {{1}, size_t(-1), {1}, 0x1003},
   };
   for (const Case& c : cases) {
      pvector<int> v;
      for (int x : c.start) {
         v.push_back(x);
      }
      int code = misuseCode([&] { v.insert_at(c.position, 42); });
      EXPECT_EQ(code, c.code);
      EXPECT_EQ(itemsOf(v), c.expected);
   }
}

TEST(GrowableArray, InsertingAnOwnItemCopiesItBeforeMoving)
{
   pvector<int> v = vectorOf({1, 2, 3});
   // The argument refers to an item inside the vector. Opening the gap at 0 shifts 2 into place 2,
   // so reading the argument after the move would insert 2 instead of 3.
   v.insert_at(0, v[2]);
   EXPECT_EQ(itemsOf(v), (std::vector<int>{3, 1, 2, 3}));
   v.insert_at(1, v[3]); // full: grows
   EXPECT_EQ(itemsOf(v), (std::vector<int>{3, 3, 1, 2, 3}));
   pvector<int> w = vectorOf({5, 6, 7, 8});
   // Here growth replaces the storage the argument refers to, so the value must be taken before
   // the old storage is given up.
   w.push_back(w[0]); // full: grows
   EXPECT_EQ(itemsOf(w), (std::vector<int>{5, 6, 7, 8, 5}));
   // The fill value lies in the very storage being filled, so it too has to be copied first.
   w.fill(w[1], 3);
   EXPECT_EQ(itemsOf(w), (std::vector<int>{6, 6, 6}));
}

TEST(GrowableArray, RemovalsReportEmptyBeforeOutOfRange)
{
   struct Case
   {
      const char* what;
      std::vector<int> start;
      std::function<void(pvector<int>&)> action;
      int code;
      std::vector<int> expected;
   };
   // Builds the list of positions that remove_indices takes. The case lambdas capture this helper
   // by reference, so it must be declared before the table and outlive it.
   auto positions = [](std::initializer_list<int> list) { return vectorOf(list); };
   // An empty vector reports 0x1001 whatever the position. Otherwise a single bad entry refuses
   // the whole list: {0, -7} leaves even item 0 in place. Order and repeats don't matter, so {1,
   // 1, 1} removes one item. A list with as many entries as items empties the vector without its
   // positions being checked, as {0, 9, -1} shows.
   const Case cases[] = {
       {"pop empty", {}, [](pvector<int>& v) { v.pop_back(); }, 0x1001, {}},
       {"remove_at 0 empty", {}, [](pvector<int>& v) { v.remove_at(0); }, 0x1001, {}},
       {"remove_at -1 empty", {}, [](pvector<int>& v) { v.remove_at(size_t(-1)); }, 0x1001, {}},
       {"remove_indices empty", {}, [&](pvector<int>& v) { v.remove_indices(positions({0})); }, 0x1001, {}},
       {"remove_at count", {1, 2, 3}, [](pvector<int>& v) { v.remove_at(3); }, 0x1003, {1, 2, 3}},
       {"remove_at -1", {1, 2, 3}, [](pvector<int>& v) { v.remove_at(size_t(-1)); }, 0x1003, {1, 2, 3}},
       {"remove_at 1", {1, 2, 3}, [](pvector<int>& v) { v.remove_at(1); }, -1, {1, 3}},
       {"pop", {1, 2, 3}, [](pvector<int>& v) { v.pop_back(); }, -1, {1, 2}},
       {"indices [5]", {1, 2, 3}, [&](pvector<int>& v) { v.remove_indices(positions({5})); }, 0x1003, {1, 2, 3}},
       {"indices [-1]", {1, 2, 3}, [&](pvector<int>& v) { v.remove_indices(positions({-1})); }, 0x1003, {1, 2, 3}},
       {"indices [0,-7]", {1, 2, 3}, [&](pvector<int>& v) { v.remove_indices(positions({0, -7})); }, 0x1003, {1, 2, 3}},
       {"indices [2,0]", {1, 2, 3, 4}, [&](pvector<int>& v) { v.remove_indices(positions({2, 0})); }, -1, {2, 4}},
       {"indices repeated", {1, 2, 3, 4}, [&](pvector<int>& v) { v.remove_indices(positions({1, 1, 1})); }, -1, {1, 3, 4}},
       {"indices as many", {1, 2, 3}, [&](pvector<int>& v) { v.remove_indices(positions({0, 9, -1})); }, -1, {}},
   };
   for (const Case& c : cases) {
      pvector<int> v;
      for (int x : c.start) {
         v.push_back(x);
      }
      EXPECT_EQ(misuseCode([&] { c.action(v); }), c.code) << c.what;
      EXPECT_EQ(itemsOf(v), c.expected) << c.what;
   }
}

TEST(GrowableArray, MisuseExceptionIsAPexceptionWithSizeZero)
{
   pvector<double> v;
   try {
      v.pop_back();
      // Reached only if pop_back does not throw. FAIL records the failure and returns from the
      // test, so the handler below is not involved.
      FAIL();
   } catch (const pexception& e) {
      EXPECT_EQ(e.error_code(), 0x1001);
      EXPECT_EQ(e.size(), 0u);
      // The pointer form of dynamic_cast gives null on a mismatch, so a wrong exception type shows
      // up as a failed check, not as another exception.
      EXPECT_NE(dynamic_cast<const pmemvec<double>::exception*>(&e), nullptr);
   }
}

TEST(GrowableArray, RemoveIndicesCompactsTheStorage)
{
   struct Case
   {
      size_t items;
      std::vector<int> removed;
      size_t size;
      size_t capacity;
   };
   // The capacity left is the smallest step of 4, 8, 16 and so on that lies strictly above the
   // remaining size: 7 items give 8, but 8 give 16. An empty list still compacts, and removing
   // everything leaves capacity 0.
   const Case cases[] = {
       {3, {}, 3, 4},                                                  // grown to 16 first, see below
       {16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, 1, 4}, // all but one
       {16, {0, 1, 2, 3, 4, 5, 6, 7}, 8, 16},
       {16, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 7, 8},
       {5, {0, 1, 2, 3, 4}, 0, 0}, // as many as items: freed
   };
   for (const Case& c : cases) {
      pvector<int> v;
      // Every case first grows to 16 items and then pops down to its own count, so the vector
      // starts with more room than a small count needs.
      for (int i = 0; i < 16; i++) {
         v.push_back(i);
      }
      while (v.size() > c.items) {
         v.pop_back();
      }
      pvector<int> list;
      for (int p : c.removed) {
         list.push_back(p);
      }
      v.remove_indices(list);
      EXPECT_EQ(v.size(), c.size) << c.items << " less " << c.removed.size();
      EXPECT_EQ(v.capacity(), c.capacity) << c.items << " less " << c.removed.size();
   }
   pvector<int> v = vectorOf({10, 11, 12, 13, 14, 15});
   // Positions refer to the vector as it was before the call. Removing 4, 1 and 0 takes out 14, 11
   // and 10; removing one by one with shifting positions could hit other items.
   v.remove_indices(vectorOf({4, 1, 0}));
   EXPECT_EQ(itemsOf(v), (std::vector<int>{12, 13, 15}));
}

TEST(GrowableArray, CopyKeepsCapacityAndAssignmentKeepsTheLarger)
{
   pvector<int> source = vectorOf({1, 2, 3, 4, 5}); // capacity 8
   // Moves the current index to 3, the place of value 4, so that the copy has something other than
   // the default -1 to take over.
   source.find_index(4);
   pvector<int> copy(source);
   EXPECT_EQ(copy.capacity(), 8u);
   EXPECT_EQ(itemsOf(copy), itemsOf(source));
   EXPECT_EQ(copy.current(), source.current());

   pvector<int> large;
   for (int i = 0; i < 17; i++) {
      large.push_back(i);
   }
   ASSERT_EQ(large.capacity(), 32u);
   // Leaves the current index at 16. The assignment below brings the size down to 5 but keeps that
   // index, so a current index can lie outside its vector.
   large.find_index(16);
   large = source;
   EXPECT_EQ(large.capacity(), 32u);
   EXPECT_EQ(itemsOf(large), itemsOf(source));
   EXPECT_EQ(large.current(), 16);
   assignToItself(large);
   EXPECT_EQ(itemsOf(large), itemsOf(source));

   pvector<int> small = vectorOf({9});
   // The target has only 4 places for 5 items, so it must grow to 8. Its current index stays -1
   // instead of becoming the source's 3.
   small = source;
   EXPECT_EQ(small.capacity(), 8u);
   EXPECT_EQ(small.current(), -1);

   pvector<int> empty;
   pvector<int> emptyCopy(empty);
   EXPECT_EQ(emptyCopy.capacity(), 0u);
   // Assigning an empty vector drops the items but keeps the storage.
   small = empty;
   EXPECT_EQ(small.size(), 0u);
   EXPECT_EQ(small.capacity(), 8u);
}

TEST(GrowableArray, AllocationFailureIsReportedAndChangesNothing)
{
   pvector<int> v = vectorOf({1, 2, 3});
   // With 4-byte items, 2^63 items come to 2^65 bytes, which wraps to 0 in 64 bits. A size
   // computed without an overflow check would then ask for nothing and seem to succeed.
   const size_t huge[] = {size_t(1) << 63, size_t(-1)};
   for (size_t n : huge) {
      try {
         v.resize(n);
         FAIL() << n;
      } catch (const pexception& e) {
         EXPECT_EQ(e.error_code(), 1);
         // The reported size must be huge too, so a wrapped product may not reach the exception.
         EXPECT_GT(e.size(), uint64_t(1) << 62);
      }
      // The fill must fail before it writes its first 7, since the old items are compared right
      // after.
      EXPECT_EQ(pexceptionCode([&] { v.fill(7, n); }), 1);
      EXPECT_EQ(itemsOf(v), (std::vector<int>{1, 2, 3}));
      EXPECT_EQ(v.capacity(), 4u);
   }
}

TEST(SortedValueVector, InsertSortedModesOnOneThreeFive)
{
   struct Case
   {
      int item;
      int mode;
      // The position where the item went, or -1 when it was refused as a duplicate.
      int64_t result;
      std::vector<int> expected;
   };
   // Modes 0 and 1 refuse an item that is already there, while mode 2 puts it after its equal: 3
   // goes to position 2, behind the 3 at position 1.
   const Case cases[] = {
       {4, 0, 2, {1, 3, 4, 5}}, {3, 0, -1, {1, 3, 5}},   {3, 1, -1, {1, 3, 5}},
       {3, 2, 2, {1, 3, 3, 5}}, {6, 0, 3, {1, 3, 5, 6}}, {0, 0, 0, {0, 1, 3, 5}},
       {2, 1, 1, {1, 2, 3, 5}}, {5, 2, 3, {1, 3, 5, 5}},
   };
   for (const Case& c : cases) {
      pvector<int> v = vectorOf({1, 3, 5});
      EXPECT_EQ(v.insert_sorted(c.item, c.mode), c.result) << c.item << " mode " << c.mode;
      EXPECT_EQ(itemsOf(v), c.expected) << c.item << " mode " << c.mode;
   }
}

// The compact sorted vector must search and insert exactly as pvector
// does, probe positions included, since lists of either kind are walked
// and extended by the same callers.
TEST(SortedValueVector, CompactFormAgreesWithPvectorInEveryMode)
{
   // The fixed seed makes each run draw the same sequence, so the round and step printed on
   // failure can be reproduced.
   std::mt19937 random(54);
   for (int round = 0; round < 50; round++) {
      pvector<int> reference;
      pcompactsortedvec<int> compact;
      for (int step = 0; step < 60; step++) {
         // Sixty steps draw from only 40 values, so duplicates come up often and the modes that
         // treat them differently get exercised.
         const int item = static_cast<int>(random() % 40);
         const int mode = static_cast<int>(random() % 4);
         // About one step in five is a lookup. It moves the current index, so a later insertion in
         // mode 3 starts from varied probes.
         if (random() % 5 == 0) {
            ASSERT_EQ(compact.find_index(item), reference.find_index(item));
         } else {
            ASSERT_EQ(compact.insert_sorted(item, mode), reference.insert_sorted(item, mode))
                << "round " << round << " step " << step << " mode " << mode;
         }
         // Compared after each step, because a current index that drifted apart would otherwise
         // show only later, as a misplaced insertion.
         ASSERT_EQ(compact.current(), reference.current());
         ASSERT_EQ(compact.size(), reference.size());
         for (size_t i = 0; i < reference.size(); i++) {
            ASSERT_EQ(compact[i], reference[i]);
         }
      }
      pcompactsortedvec<int> copy(compact);
      EXPECT_EQ(copy.current(), compact.current()) << "a copy takes the current index";
      EXPECT_EQ(copy.capacity(), copy.size()) << "a copy is sized to its items";
      pcompactsortedvec<int> assigned;
      assigned.push_back(5);
      // Sets the current index to 0, so the check after the assignment can tell a kept index from
      // one taken from the source.
      assigned.find_index(5);
      assigned = compact;
      EXPECT_EQ(assigned.current(), 0) << "an assignment keeps its own current index";
   }
}

TEST(SortedValueVector, AppendingDoesNotSearch)
{
   pvector<int> v;
   // An item that goes after the last one, or into an empty vector, is appended without a search,
   // so the current index stays -1.
   EXPECT_EQ(v.insert_sorted(5, 0), 0);
   EXPECT_EQ(v.current(), -1);
   EXPECT_EQ(v.insert_sorted(6, 0), 1);
   EXPECT_EQ(v.current(), -1);

   pvector<int> w;
   std::vector<int64_t> results;
   for (int x : {3, 1, 2}) {
      results.push_back(w.insert_sorted(x, 0));
   }
   // Each result is the position at the time of insertion: 3 goes to 0, 1 goes to 0 and pushes 3
   // along, then 2 goes to 1 between them.
   EXPECT_EQ(results, (std::vector<int64_t>{0, 0, 1}));
   EXPECT_EQ(itemsOf(w), (std::vector<int>{1, 2, 3}));
}

TEST(SortedValueVector, ModeThreeUsesTheLastProbe)
{
   pvector<int> v = vectorOf({10, 20, 30, 40, 50});
   ASSERT_EQ(v.find_index(35), -1);
   const int64_t probe = v.current();
   // A failed search for 35 may stop on either neighbour, index 2 or 3. Mode 3 has to reach
   // position 3 from both.
   ASSERT_TRUE(v[size_t(probe)] == 30 || v[size_t(probe)] == 40);
   EXPECT_EQ(v.insert_sorted(35, 3), 3);
   EXPECT_EQ(itemsOf(v), (std::vector<int>{10, 20, 30, 35, 40, 50}));

   // A current index outside the vector makes mode 3 search first.
   pvector<int> fresh = vectorOf({1, 3, 5});
   ASSERT_EQ(fresh.current(), -1);
   EXPECT_EQ(fresh.insert_sorted(3, 3), -1);
   EXPECT_EQ(fresh.insert_sorted(4, 3), 2);
   EXPECT_EQ(itemsOf(fresh), (std::vector<int>{1, 3, 4, 5}));
   // current() gives write access, so a caller can set any index. 99 is beyond the four items and
   // must not be used as a probe.
   fresh.current() = 99;
   EXPECT_EQ(fresh.insert_sorted(2, 3), 1);
   EXPECT_EQ(itemsOf(fresh), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(SortedValueVector, FindIndexLeavesTheLastProbe)
{
   pvector<int> empty;
   EXPECT_EQ(empty.find_index(3), -1);
   EXPECT_EQ(empty.current(), -1);

   pvector<int> v = vectorOf({-5, 1, 3, 7, 9, 12, 40});
   for (size_t i = 0; i < v.size(); i++) {
      EXPECT_EQ(v.find_index(v[i]), int64_t(i));
      EXPECT_EQ(v.current(), int64_t(i));
   }
   // After a miss the probe rests on the nearest item above or the nearest below. For 8 that is
   // the 9 at index 4 or the 7 at index 3; for -9 and 41 only the end item qualifies.
   for (int missing : {-9, 0, 2, 8, 13, 41}) {
      EXPECT_EQ(v.find_index(missing), -1) << missing;
      const size_t p = size_t(v.current());
      // Must stop the test before v[p] is read. A current index of -1 turns into a huge size_t and
      // is caught here as well.
      ASSERT_LT(p, v.size());
      const bool nextAbove = v[p] > missing && (p == 0 || v[p - 1] < missing);
      const bool lastBelow = v[p] < missing && (p + 1 == v.size() || v[p + 1] > missing);
      EXPECT_TRUE(nextAbove || lastBelow) << missing << " probe " << p;
   }
}

TEST(SortedValueVector, SortOrdersTheRange)
{
   struct Case
   {
      std::vector<int> start;
      int64_t first;
      int64_t last;
      std::vector<int> expected;
   };
   // Both ends of the range are included, so 1 to 3 on {9, 8, 7, 6, 5} leaves the 9 and the 5
   // alone. A last index below the first, such as -1 for an empty vector, sorts nothing.
   const Case cases[] = {
       {{1, 2}, 0, 1, {1, 2}},
       {{2, 1}, 0, 1, {1, 2}},
       {{}, 0, -1, {}},
       {{3, 5, 2, 1}, 0, 3, {1, 2, 3, 5}},
       {{9, 8, 7, 6, 5}, 1, 3, {9, 6, 7, 8, 5}},
       {{4, 4, 1, 4, 4}, 0, 4, {1, 4, 4, 4, 4}},
       {{3, 2, 1}, 0, 99, {1, 2, 3}}, // a range past the end stops at the last item
       {{3, 2, 1}, 2, 0, {3, 2, 1}},
   };
   for (const Case& c : cases) {
      pvector<int> v;
      for (int x : c.start) {
         v.push_back(x);
      }
      v.sort(c.first, c.last);
      EXPECT_EQ(itemsOf(v), c.expected);
   }
}

TEST(SortedValueVector, SortAgreesWithTheStandardSort)
{
   std::mt19937 random(7);
   for (int round = 0; round < 20; round++) {
      pvector<int> v;
      std::vector<int> reference;
      const int n = 1 + round * 37;
      for (int i = 0; i < n; i++) {
         // Odd rounds draw from five values, -50 to -46, to give long runs of equals; even rounds
         // spread over 100000. The cast to int comes before the subtraction, which would wrap in
         // unsigned arithmetic.
         int x = int(random() % (round % 2 ? 5u : 100000u)) - 50;
         v.push_back(x);
         reference.push_back(x);
      }
      v.sort(0, n - 1);
      std::sort(reference.begin(), reference.end());
      EXPECT_EQ(itemsOf(v), reference) << n;
   }
   // Ascending, descending and organ-pipe inputs of some size end sorted too.
   pvector<int> pipe;
   // Rises from 0 to 2999, then falls from 3000 to 1, a shape that can push a quicksort with a
   // poor pivot choice into quadratic time.
   for (int i = 0; i < 6000; i++) {
      pipe.push_back(i < 3000 ? i : 6000 - i);
   }
   pipe.sort(0, int64_t(pipe.size()) - 1);
   EXPECT_TRUE(std::is_sorted(&pipe[0], &pipe[0] + pipe.size()));
}

TEST(SortedValueVector, CeilingAndFloorOfDisplayValues)
{
   struct Case
   {
      double value;
      size_t ceiling;
      size_t floor;
   };
   // The ceiling is the first value not below the one sought, the floor the last not above it. A
   // ceiling of 3 for 6.0 equals the size, so callers must check it before indexing. A floor of 0
   // is also returned for 0.5, which lies below every item.
   const Case cases[] = {
       {2.0, 1, 0}, {6.0, 3, 2}, {0.5, 0, 0}, {3.0, 1, 1}, {1.0, 0, 0}, {5.0, 2, 2}, {4.0, 2, 1},
   };
   for (const Case& c : cases) {
      pvector<Valued> v = valuesOf({1.0, 3.0, 5.0});
      EXPECT_EQ(v.find_ceiling_index(c.value), c.ceiling) << c.value;
      EXPECT_EQ(v.find_floor_index(c.value), c.floor) << c.value;
   }
   pvector<Valued> empty;
   EXPECT_EQ(empty.find_ceiling_index(1.0), 0u);
   EXPECT_EQ(empty.find_floor_index(1.0), 0u);
   EXPECT_EQ(empty.current(), -1);
}

TEST(ValueVectorBinaryForm, WritesCountThenItemsLittleEndian)
{
   std::ostringstream os;
   vectorOf({7, 8}).write(os);
   EXPECT_EQ(os.str(), bytesOf({2, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0}));

   std::ostringstream empty;
   pvector<int>().write(empty);
   EXPECT_EQ(empty.str(), bytesOf({0, 0, 0, 0}));

   std::ostringstream mixed;
   pvector<double> d;
   d.push_back(1.0);
   d.write(mixed);
   pvector<float> f;
   f.push_back(-2.0f);
   f.write(mixed);
   // Both vectors go to one stream with no padding between them: the float count starts right
   // after the 8 bytes of 1.0.
   EXPECT_EQ(mixed.str(), bytesOf({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 1, 0, 0, 0, 0, 0, 0, 0xC0}));
}

TEST(ValueVectorBinaryForm, ReadsBackWhatItWrote)
{
   pvector<double> source;
   for (double x : {0.5, -3.25, 1e300}) {
      source.push_back(x);
   }
   std::stringstream s;
   source.write(s);
   source.write(s);
   pvector<double> back;
   // Set on an empty vector to show that reading replaces the items but leaves the current index
   // alone.
   back.current() = 2;
   back.read(s);
   back.read(s, std::streampos(0));
   ASSERT_EQ(back.size(), 3u);
   EXPECT_EQ(back[0], 0.5);
   EXPECT_EQ(back[1], -3.25);
   EXPECT_EQ(back[2], 1e300);
   EXPECT_EQ(back.current(), 2);

   std::istringstream zero(bytesOf({0, 0, 0, 0}));
   pvector<int> none;
   none.read(zero);
   EXPECT_EQ(none.size(), 0u);
   EXPECT_EQ(none.capacity(), 4u);
}

TEST(ValueVectorBinaryForm, DamagedStreamsFailWithoutChangingTheVector)
{
   struct Case
   {
      const char* what;
      std::string bytes;
   };
   // Three ints need 12 bytes where 8 follow; two need 8 where 6 follow. In the second case a
   // whole first item arrives, and it still must not reach the vector.
   const Case cases[] = {
       {"no count", bytesOf({})},
       {"short count", bytesOf({1, 0})},
       {"count beyond the bytes", bytesOf({3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0})},
       {"short last item", bytesOf({2, 0, 0, 0, 1, 0, 0, 0, 2, 0})},
       {"huge count", bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4})},
   };
   for (const Case& c : cases) {
      // A seekable stream can reveal its length beforehand, while an unseekable one shows the
      // shortage only when the bytes run out. Both must end with code 2 and the old items.
      for (bool seekable : {true, false}) {
         pvector<int> v = vectorOf({5, 6, 7});
         std::istringstream plain(c.bytes);
         UnseekableBuffer buffer(c.bytes);
         std::istream pipe(&buffer);
         std::istream& is = seekable ? static_cast<std::istream&>(plain) : pipe;
         EXPECT_EQ(pexceptionCode([&] { v.read(is); }), 2) << c.what << (seekable ? "" : " unseekable");
         EXPECT_EQ(itemsOf(v), (std::vector<int>{5, 6, 7})) << c.what;
         EXPECT_EQ(v.capacity(), 4u) << c.what;
      }
   }
}

TEST(ValueVectorBinaryForm, UnseekableStreamGrowsAsRecordsArrive)
{
   pvector<int> source;
   for (int i = 0; i < 5000; i++) {
      source.push_back(i * 3);
   }
   std::ostringstream os;
   source.write(os);
   UnseekableBuffer buffer(os.str());
   std::istream is(&buffer);
   pvector<int> back;
   back.read(is);
   EXPECT_EQ(itemsOf(back), itemsOf(source));
   // The smallest doubling step above 5000, the same rule as for small reads, although the stream
   // can't tell its length in advance.
   EXPECT_EQ(back.capacity(), 8192u);
}
