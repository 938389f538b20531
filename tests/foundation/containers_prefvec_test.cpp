/*
 * Checks who owns the items of the vectors and the map, how sorted inserts and searches behave,
 * and how the containers are read from and written to streams. Tracked items enter themselves in a
 * shared register, and the OwningContainers fixture requires it to be empty after each of its
 * tests, so a leak or a second deletion fails the test. Many tests build a vector with holding,
 * act on it, and compare keysOf and the live count with expected values. Refused calls are checked
 * by error code, and most of those tests also check that the old contents survived.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "containers_test_support.h"
#include "foundation/pairs.h"
#include "foundation/prefvec.h"
#include "tests/support/selfassign.h"

namespace {

// An item that keeps a register of the live instances, so that a test sees
// every leak and every second deletion.
struct Tracked
{
   static std::set<const Tracked*>& live()
   {
      // A local static is built on first use, so the register exists before the first Tracked
      // enters itself.
      static std::set<const Tracked*> instances;
      return instances;
   }
   static int& doubleDeletes()
   {
      static int n = 0;
      return n;
   }

   int key = 0;
   int payload = 0;

   Tracked() { live().insert(this); }
   Tracked(int k, int p = 0) : key(k), payload(p) { live().insert(this); }
   Tracked(const Tracked& other) : key(other.key), payload(other.payload) { live().insert(this); }
   // Assignment leaves the register alone, because no instance begins or ends its life here.
   Tracked& operator=(const Tracked& other) = default;
   virtual ~Tracked()
   {
      // The address is missing from the register only if this instance was already destroyed, or
      // if the register was cleared during its life.
      if (live().erase(this) == 0) {
         doubleDeletes()++;
      }
   }

   // Comparisons look at the key only, so the payload can show which of two equal items a
   // container kept.
   friend bool operator==(const Tracked& x, const Tracked& y) { return x.key == y.key; }
   friend bool operator<(const Tracked& x, const Tracked& y) { return x.key < y.key; }
};

} // namespace

// One stored Tracked takes 8 bytes, two int32 values of 4 each, and this has to agree with
// readBinary below. The specialization must come before the first use that would instantiate the
// general template.
template <>
struct BinaryRecord<Tracked>
{
   static constexpr size_t size = 8;
};

namespace {

void readBinary(std::istream& is, Tracked& t)
{
   t.key = binaryio::read<int32_t>(is);
   t.payload = binaryio::read<int32_t>(is);
}

// Starts every case with no live Tracked and checks that it ends with none.
class OwningContainers : public ::testing::Test
{
protected:
   void SetUp() override
   {
      // Clearing here keeps a leak in one test from being counted against the next.
      Tracked::live().clear();
      Tracked::doubleDeletes() = 0;
   }
   void TearDown() override
   {
      // The locals of the test body are gone by now, so an entry still registered belongs to no
      // container of that test.
      EXPECT_EQ(Tracked::live().size(), 0u) << "leaked items";
      EXPECT_EQ(Tracked::doubleDeletes(), 0) << "items deleted twice";
   }
   static size_t live() { return Tracked::live().size(); }
};

// A freed slot holds a null pointer, so it is tested before v[i] is used and shows up as -999.
// Test keys must therefore avoid that value.
template <class Vec>
std::vector<int> keysOf(const Vec& v)
{
   std::vector<int> keys;
   for (size_t i = 0; i < v.size(); i++) {
      keys.push_back(v.pointerAt(i) == nullptr ? -999 : v[i].key);
   }
   return keys;
}

// Each payload is ten times its key, so key 3 carries 30 and a later replacement can be
// recognised. The keys are appended in the order given; the tests that search the vector pass them
// ascending.
template <class Vec>
Vec holding(std::initializer_list<int> keys)
{
   Vec v;
   for (int k : keys) {
      v.push_back(Tracked(k, k * 10));
   }
   return v;
}

pvector<int> positions(std::initializer_list<int> list)
{
   pvector<int> v;
   for (int p : list) {
      v.push_back(p);
   }
   return v;
}

// Returns -1 when the action raises nothing. Only the exception type of vectors holding Tracked
// pointers is caught; others pass through to the test.
int misuseCode(const std::function<void()>& action)
{
   try {
      action();
   } catch (const pmemvec<Tracked*>::exception& e) {
      return e.error_code();
   }
   return -1;
}

} // namespace

TEST_F(OwningContainers, RemovalsDeleteExactlyTheRemovedItems)
{
   struct Case
   {
      const char* what;
      std::function<void(prefvec<Tracked>&)> action;
      int code;
      std::vector<int> keys;
   };
   // The code -1 means not refused, and 0x1003 means a bad position. From keys 1 to 6, positions
   // {4, 0, 2} remove 5, 1 and 3 and leave {2, 4, 6}, and a repeated position removes its item
   // once. Six positions for six items empty the vector without a refusal, even though 99 is among
   // them. A resize drops the old items and leaves empty slots.
   const Case cases[] = {
       {"pop_back", [](prefvec<Tracked>& v) { v.pop_back(); }, -1, {1, 2, 3, 4, 5}},
       {"remove_at 0", [](prefvec<Tracked>& v) { v.remove_at(0); }, -1, {2, 3, 4, 5, 6}},
       {"remove_at last", [](prefvec<Tracked>& v) { v.remove_at(5); }, -1, {1, 2, 3, 4, 5}},
       {"remove_at count", [](prefvec<Tracked>& v) { v.remove_at(6); }, 0x1003, {1, 2, 3, 4, 5, 6}},
       {"free_at", [](prefvec<Tracked>& v) { v.free_at(2); }, -1, {1, 2, -999, 4, 5, 6}},
       {"free_at -1", [](prefvec<Tracked>& v) { v.free_at(size_t(-1)); }, 0x1003, {1, 2, 3, 4, 5, 6}},
       {"indices", [](prefvec<Tracked>& v) { v.remove_indices(positions({4, 0, 2})); }, -1, {2, 4, 6}},
       {"indices repeated", [](prefvec<Tracked>& v) { v.remove_indices(positions({1, 1})); }, -1, {1, 3, 4, 5, 6}},
       // A bad position anywhere in the list deletes nothing at all.
       {"indices bad last", [](prefvec<Tracked>& v) { v.remove_indices(positions({0, 1, 9})); }, 0x1003,
        {1, 2, 3, 4, 5, 6}},
       {"indices all", [](prefvec<Tracked>& v) { v.remove_indices(positions({0, 1, 2, 3, 4, 99})); }, -1, {}},
       {"clear", [](prefvec<Tracked>& v) { v.clear(); }, -1, {}},
       {"clear_and_free", [](prefvec<Tracked>& v) { v.clear_and_free(); }, -1, {}},
       {"resize", [](prefvec<Tracked>& v) { v.resize(3); }, -1, {-999, -999, -999}},
   };
   for (const Case& c : cases) {
      {
         auto v = holding<prefvec<Tracked>>({1, 2, 3, 4, 5, 6});
         EXPECT_EQ(misuseCode([&] { c.action(v); }), c.code) << c.what;
         EXPECT_EQ(keysOf(v), c.keys) << c.what;
         size_t held = 0;
         for (int k : c.keys) {
            // The comparison adds 1 for each filled slot, so {1, 2, -999, 4, 5, 6} gives 5 items
            // that must be alive.
            held += k != -999;
         }
         EXPECT_EQ(live(), held) << c.what;
         // Slots past the size must be null too, since a pointer left there could be deleted a
         // second time.
         for (size_t i = v.size(); i < v.capacity(); i++) {
            EXPECT_EQ(v.pointerAt(i), nullptr) << c.what << " slot " << i;
         }
      }
      EXPECT_EQ(live(), 0u) << c.what;
   }
}

TEST_F(OwningContainers, EmptyVectorRefusesRemovalsBeforePositions)
{
   prefvec<Tracked> v;
   EXPECT_EQ(misuseCode([&] { v.pop_back(); }), 0x1001);
   EXPECT_EQ(misuseCode([&] { v.remove_at(0); }), 0x1001);
   // Emptiness is tested first, so even a position out of range gives 0x1001 here and not 0x1003.
   EXPECT_EQ(misuseCode([&] { v.remove_at(size_t(-1)); }), 0x1001);
   EXPECT_EQ(misuseCode([&] { v.free_at(0); }), 0x1001);
   EXPECT_EQ(misuseCode([&] { v.remove_indices(positions({0})); }), 0x1001);
   // Inserting has no such refusal for an empty vector: position 0 equals the count and is
   // allowed, and position 1 is out of range.
   EXPECT_EQ(misuseCode([&] { v.insert_at(1, Tracked(1)); }), 0x1003);
   EXPECT_EQ(live(), 0u);
   v.insert_at(0, Tracked(7));
   EXPECT_EQ(keysOf(v), (std::vector<int>{7}));
}

TEST_F(OwningContainers, HandedPointersAreOwnedEvenWhenRefused)
{
   prefvec<Tracked> v;
   v.push_back(new Tracked(1));
   v.insert_at(0, new Tracked(0));
   // The vector owns the pointer from the moment of the call, so a refused insert must delete the
   // item. The live count of 2 below shows that it did.
   EXPECT_EQ(misuseCode([&] { v.insert_at(5, new Tracked(9)); }), 0x1003);
   EXPECT_EQ(keysOf(v), (std::vector<int>{0, 1}));
   EXPECT_EQ(live(), 2u);

   // An item passed by reference is copied and stays with the caller. The two held items, two
   // copies and outside itself make 5 live instances.
   Tracked outside(5);
   v.push_back(outside);
   v.insert_at(1, outside);
   EXPECT_EQ(keysOf(v), (std::vector<int>{0, 5, 1, 5}));
   EXPECT_NE(&v[1], &outside);
   EXPECT_EQ(live(), 5u);
}

TEST_F(OwningContainers, FillNeverHoldsAnItemTwice)
{
   prefvec<Tracked> v = holding<prefvec<Tracked>>({1, 2});
   // The slots need separate items, because one pointer stored three times would be deleted three
   // times. The two old items go, which leaves 3 live.
   v.fill(new Tracked(4, 40), 3);
   EXPECT_EQ(keysOf(v), (std::vector<int>{4, 4, 4}));
   EXPECT_EQ(live(), 3u);
   EXPECT_NE(&v[0], &v[1]);

   // The source is among the items being replaced, so it must not be deleted before its value has
   // been taken.
   v.fill(v.pointerAt(2), 2); // one of its own items
   EXPECT_EQ(keysOf(v), (std::vector<int>{4, 4}));
   EXPECT_EQ(live(), 2u);

   v.fill(nullptr, 2);
   EXPECT_EQ(keysOf(v), (std::vector<int>{-999, -999}));
   // A count of 0 still takes over the pointer, so the item has to be deleted although no slot
   // receives it.
   v.fill(new Tracked(8), 0);
   EXPECT_EQ(v.size(), 0u);
   EXPECT_EQ(v.capacity(), 4u);
   EXPECT_EQ(live(), 0u);
}

TEST_F(OwningContainers, CopiesAndAssignmentsOwnTheirOwnItems)
{
   auto source = holding<prefvec<Tracked>>({1, 2, 3, 4, 5});
   // Freeing leaves a hole: the size stays 5 with 4 items alive, and the copies below must
   // reproduce the empty slot.
   source.free_at(1);
   {
      prefvec<Tracked> copy(source);
      EXPECT_EQ(keysOf(copy), keysOf(source));
      EXPECT_EQ(copy.capacity(), source.capacity());
      EXPECT_NE(&copy[0], &source[0]);
      EXPECT_EQ(live(), 8u);

      auto larger = holding<prefvec<Tracked>>({9, 9, 9, 9, 9, 9, 9, 9, 9});
      // The nine old items are deleted and four copied in, so 8 + 4 = 12 are live. The larger
      // capacity of 16 is kept and not cut to that of the source.
      larger = source;
      EXPECT_EQ(keysOf(larger), keysOf(source));
      EXPECT_EQ(larger.capacity(), 16u);
      EXPECT_EQ(live(), 12u);

      auto smaller = holding<prefvec<Tracked>>({7});
      smaller = source;
      EXPECT_EQ(smaller.capacity(), 8u);
      assignToItself(smaller);
      EXPECT_EQ(keysOf(smaller), keysOf(source));
      // Assigning an empty vector releases the four items of smaller, which brings the count back
      // to 12.
      smaller = prefvec<Tracked>();
      EXPECT_EQ(smaller.size(), 0u);
      EXPECT_EQ(live(), 12u);
   }
   EXPECT_EQ(live(), 4u);

   pqvector<Tracked> sorted = holding<pqvector<Tracked>>({1, 2, 3});
   // The search moves the current position of sorted. Assignment must not carry it over, so other
   // still reports -1 afterwards.
   sorted.find_index(Tracked(3));
   pqvector<Tracked> other;
   other.find_index(Tracked(1)); // empty: stays -1
   other = sorted;
   EXPECT_EQ(other.current(), -1);
   pqvector<Tracked> copied(sorted);
   EXPECT_EQ(keysOf(copied), (std::vector<int>{1, 2, 3}));
}

TEST_F(OwningContainers, FailedAllocationDeletesNothing)
{
   auto v = holding<prefvec<Tracked>>({1, 2});
   // With eight-byte pointers, 2^62 slots would need 2^65 bytes, more than size_t can express. The
   // failure has to come before the old items are deleted.
   EXPECT_EQ(pexceptionCode([&] { v.resize(size_t(1) << 62); }), 1);
   // Here the item handed in must be deleted as well, or the live count below would be 3.
   EXPECT_EQ(pexceptionCode([&] { v.fill(new Tracked(3), size_t(-1)); }), 1);
   EXPECT_EQ(keysOf(v), (std::vector<int>{1, 2}));
   EXPECT_EQ(live(), 2u);
}

TEST_F(OwningContainers, SortedInsertModesKeepReplaceOrDuplicate)
{
   struct Case
   {
      int key;
      int mode;
      int64_t result;
      std::vector<int> keys;
      int payloadAtThree;
   };
   // Mode 0 keeps an equal item, mode 1 replaces it and mode 2 adds a duplicate; 7 behaves like 0.
   // The result is the new position, or -1 when nothing was added. Inserting 3 with mode 2 into
   // {1, 3, 5} gives position 2, behind the old 3, so a lookup still finds payload 30 and not 77.
   const Case cases[] = {
       {4, 0, 2, {1, 3, 4, 5}, 30}, {3, 0, -1, {1, 3, 5}, 30},    {3, 1, -1, {1, 3, 5}, 77},
       {3, 2, 2, {1, 3, 3, 5}, 30}, {6, 0, 3, {1, 3, 5, 6}, 30},  {0, 2, 0, {0, 1, 3, 5}, 30},
       {3, 7, -1, {1, 3, 5}, 30},
   };
   for (const Case& c : cases) {
      auto v = holding<pqvector<Tracked>>({1, 3, 5});
      EXPECT_EQ(v.insert_sorted(Tracked(c.key, 77), c.mode), c.result) << c.key << " mode " << c.mode;
      EXPECT_EQ(keysOf(v), c.keys) << c.key << " mode " << c.mode;
      EXPECT_EQ(v.find(Tracked(3)).payload, c.payloadAtThree) << c.key << " mode " << c.mode;
      EXPECT_EQ(live(), c.keys.size());
   }

   // Inserting 3 and then 1 gives position 0 both times, and 2 then goes between them at position
   // 1.
   pqvector<Tracked> w;
   std::vector<int64_t> results;
   for (int k : {3, 1, 2}) {
      results.push_back(w.insert_sorted(Tracked(k), 0));
   }
   EXPECT_EQ(results, (std::vector<int64_t>{0, 0, 1}));
   EXPECT_EQ(keysOf(w), (std::vector<int>{1, 2, 3}));
   EXPECT_EQ(w.current(), 1); // the last probe of the search for 2
}

TEST_F(OwningContainers, SearchThenInsertAtTheLastProbe)
{
   auto v = holding<pqvector<Tracked>>({10, 20, 30, 40});
   // Mode 3 relies on the position left by this search, so the search and the insert must use the
   // same key with no change between them. For 25 the place is 2, between 20 and 30.
   ASSERT_EQ(v.find_index(Tracked(25)), -1);
   EXPECT_EQ(v.insert_sorted(Tracked(25), 3), 2);
   ASSERT_EQ(v.find_index(Tracked(40)), 4);
   EXPECT_EQ(v.current(), 4);
   // The current position holds an equal item, so mode 3 replaces it and returns -1.
   EXPECT_EQ(v.insert_sorted(Tracked(40, 5), 3), -1);
   EXPECT_EQ(v[4].payload, 5);
   EXPECT_EQ(keysOf(v), (std::vector<int>{10, 20, 25, 30, 40}));
}

TEST_F(OwningContainers, LookupsOfAbsentItems)
{
   pqvector<Tracked> empty;
   EXPECT_EQ(empty.find_index(Tracked(1)), -1);
   EXPECT_EQ(empty.current(), -1);
   // On an empty vector a lookup reports a bad position, 0x1003, while a removal reports
   // emptiness, 0x1001.
   EXPECT_EQ(misuseCode([&] { empty.find(Tracked(1)); }), 0x1003);
   EXPECT_EQ(misuseCode([&] { empty.remove_key(Tracked(1)); }), 0x1001);

   auto v = holding<pqvector<Tracked>>({2, 4, 6});
   EXPECT_EQ(misuseCode([&] { v.find(Tracked(5)); }), 0x1003);
   // A failed search leaves the current position on a neighbour of the missing key. Either
   // neighbour of 5 is accepted, so callers should not count on one of them.
   const int probed = v[size_t(v.current())].key;
   EXPECT_TRUE(probed == 4 || probed == 6);
   EXPECT_EQ(misuseCode([&] { v.remove_key(Tracked(5)); }), 0x1003);
   v.remove_key(Tracked(4));
   EXPECT_EQ(keysOf(v), (std::vector<int>{2, 6}));
   EXPECT_EQ(live(), 2u);
   // The lookup returns the stored item itself and not a copy.
   EXPECT_EQ(&v.find(Tracked(6)), &v[1]);
}

TEST_F(OwningContainers, FormOneReadReplacesItemsOnlyWhenWhole)
{
   auto v = holding<prefvec<Tracked>>({1, 2});
   // The layout is a 32-bit count, low byte first, and then key and payload of each item: 7 with
   // 70, 8 with 80.
   std::istringstream good(bytesOf({2, 0, 0, 0, 7, 0, 0, 0, 70, 0, 0, 0, 8, 0, 0, 0, 80, 0, 0, 0}));
   v.read(good);
   EXPECT_EQ(keysOf(v), (std::vector<int>{7, 8}));
   EXPECT_EQ(v[1].payload, 80);
   EXPECT_EQ(live(), 2u);

   // In turn: no bytes, a count cut short, a second record cut after 2 of its 8 bytes, and a count
   // of 2^32 - 1 with 4 bytes behind it.
   const std::string damaged[] = {
       bytesOf({}),
       bytesOf({2, 0}),
       bytesOf({2, 0, 0, 0, 9, 0, 0, 0, 90, 0, 0, 0, 9, 0}),
       bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}),
   };
   for (const std::string& bytes : damaged) {
      // On a seekable stream the bytes left can be measured beforehand, while on the other kind a
      // shortage shows only during reading. Both must end in code 2 with the old items in place.
      for (bool seekable : {true, false}) {
         std::istringstream plain(bytes);
         UnseekableBuffer buffer(bytes);
         std::istream pipe(&buffer);
         std::istream& is = seekable ? static_cast<std::istream&>(plain) : pipe;
         EXPECT_EQ(pexceptionCode([&] { v.read(is); }), 2) << bytes.size();
         EXPECT_EQ(keysOf(v), (std::vector<int>{7, 8}));
         EXPECT_EQ(live(), 2u);
      }
   }

   // A count of 0 is valid input and not damage, so here the old items are dropped.
   std::istringstream zero(bytesOf({0, 0, 0, 0}));
   v.read(zero);
   EXPECT_EQ(v.size(), 0u);
   EXPECT_EQ(live(), 0u);
}

TEST_F(OwningContainers, FormOneCapacityAfterReading)
{
   struct Case
   {
      size_t heldBefore;
      uint8_t count;
      size_t capacity;
   };
   // The capacity ends above the count, so 4 items get 8 slots and 8 items get 16. It does not
   // shrink: five items held before had raised it to 8, and reading two leaves it there.
   const Case cases[] = {{0, 0, 4}, {0, 3, 4}, {0, 4, 8}, {5, 2, 8}, {5, 8, 16}};
   for (const Case& c : cases) {
      prefvec<Tracked> v;
      for (size_t i = 0; i < c.heldBefore; i++) {
         v.push_back(Tracked(int(i)));
      }
      std::string bytes = bytesOf({c.count, 0, 0, 0}) + std::string(size_t(c.count) * 8, '\0');
      std::istringstream is(bytes);
      v.read(is);
      EXPECT_EQ(v.size(), c.count);
      EXPECT_EQ(v.capacity(), c.capacity) << c.heldBefore << " then " << int(c.count);
   }
}

TEST(OwningContainerForms, OrderedPairsInFormOne)
{
   prefvec<OrderedIntPair> links;
   // The pair puts the smaller number first, so (2, 1) is written as 1, 2 and reads back equal to
   // (1, 2).
   links.push_back(OrderedIntPair(2, 1));
   std::ostringstream os;
   links.write(os);
   EXPECT_EQ(os.str(), bytesOf({1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}));

   std::istringstream is(os.str());
   prefvec<OrderedIntPair> back;
   back.read(is);
   ASSERT_EQ(back.size(), 1u);
   EXPECT_EQ(back[0], OrderedIntPair(1, 2));

   // A freed slot is written as a default record, so the count stays true.
   prefvec<IntPair> withHole;
   withHole.push_back(IntPair(3, 4));
   withHole.push_back(IntPair(5, 6));
   withHole.free_at(0);
   std::ostringstream hole;
   withHole.write(hole);
   // The default IntPair is -1, -1, which gives the eight FF bytes in place of the freed item.
   EXPECT_EQ(hole.str(), bytesOf({2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0, 6, 0, 0, 0}));
}

TEST(OwningContainerForms, SortedPairListInFormTwo)
{
   pqvector<keyvaluepair<int, float>> list;
   list.insert_sorted(keyvaluepair<int, float>(3, 1.0f), 0);
   std::ostringstream os;
   list.write(os);
   EXPECT_EQ(os.str(), bytesOf({1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0x80, 0x3F}));

   // Read in stored order, not sorted again, after what was held is dropped.
   std::istringstream is(bytesOf({2, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0x40, 4, 0, 0, 0, 0, 0, 0x80, 0xBF}));
   // The current position is set by hand to show that reading leaves it as it was.
   list.current() = 0;
   list.read(is);
   ASSERT_EQ(list.size(), 2u);
   EXPECT_EQ(list[0].key, 9);
   EXPECT_EQ(list[0].value, 2.0f);
   EXPECT_EQ(list[1].key, 4);
   EXPECT_EQ(list[1].value, -1.0f);
   EXPECT_EQ(list.current(), 0);

   std::istringstream zero(bytesOf({0, 0, 0, 0}));
   list.read(zero);
   EXPECT_EQ(list.size(), 0u);
   EXPECT_EQ(list.capacity(), 4u);
}

TEST(OwningContainerForms, FormTwoStopsAtTheFirstShortEntry)
{
   // An entry takes 8 bytes. The first two inputs hold one whole entry before the data ends, the
   // third has an impossible count, and the last lacks most of the count itself.
   const std::string damaged[] = {
       bytesOf({3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0x80, 0x3F}),
       bytesOf({2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0x80, 0x3F, 2, 0, 0}),
       bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}),
       bytesOf({1}),
   };
   for (const std::string& bytes : damaged) {
      for (bool seekable : {true, false}) {
         pqvector<keyvaluepair<int, float>> list;
         list.insert_sorted(keyvaluepair<int, float>(8, 8.0f), 0);
         std::istringstream plain(bytes);
         UnseekableBuffer buffer(bytes);
         std::istream pipe(&buffer);
         std::istream& is = seekable ? static_cast<std::istream&>(plain) : pipe;
         EXPECT_EQ(pexceptionCode([&] { list.read(is); }), 2) << bytes.size();
         // The first input yields a whole entry before failing, so entries must not reach the list
         // until the last one has been read.
         ASSERT_EQ(list.size(), 1u);
         EXPECT_EQ(list[0].key, 8);
      }
   }
}

TEST(OwningContainerForms, PairListFoundByKey)
{
   pqvector<keyvaluepair<int, float>> list;
   for (int k : {5, 1, 3}) {
      list.insert_sorted(keyvaluepair<int, float>(k, k * 0.5f), 0);
   }
   EXPECT_EQ(list.find_index(3), 1);
   // A lookup by plain key returns the value, not the entry: 5 * 0.5 = 2.5. It is a reference, so
   // the assignment at the end changes the stored value.
   EXPECT_EQ(list.find(5), 2.5f);
   EXPECT_EQ(list.find_index(4), -1);
   try {
      list.find(4);
      FAIL();
   } catch (const pmemvec<keyvaluepair<int, float>*>::exception& e) {
      EXPECT_EQ(e.error_code(), 0x1003);
   }
   list.find(1) = 9.0f;
   EXPECT_EQ(list[0].value, 9.0f);
}

TEST_F(OwningContainers, MapOwnsOneCopyOfEachValue)
{
   pqmap<int, Tracked> map;
   Tracked value(0, 1);
   EXPECT_EQ(map.insert_sorted(20, value, 0), 0);
   EXPECT_EQ(map.insert_sorted(10, Tracked(0, 2), 0), 0);
   EXPECT_EQ(map.insert_sorted(30, Tracked(0, 3), 0), 2);
   EXPECT_EQ(live(), 4u); // three stored values and the caller's own
   EXPECT_EQ(map.key(0), 10);
   EXPECT_EQ(map.value(1).payload, 1);
   EXPECT_NE(&map.value(1), &value);

   EXPECT_EQ(map.insert_sorted(20, Tracked(0, 9), 0), -1);
   EXPECT_EQ(map.find(20).payload, 1);
   EXPECT_EQ(map.insert_sorted(20, Tracked(0, 9), 1), -1);
   EXPECT_EQ(map.find(20).payload, 9);
   EXPECT_EQ(live(), 4u); // the replaced value was deleted

   EXPECT_EQ(map.find_index(25), -1);
   // Mode 3 uses the search just made for 25, which belongs at position 2 in {10, 20, 30}.
   EXPECT_EQ(map.insert_sorted(25, Tracked(0, 4), 3), 2);
   EXPECT_EQ(map.key(2), 25);
   // The duplicate goes behind the existing 20, so the keys are now {10, 20, 20, 25, 30}.
   EXPECT_EQ(map.insert_sorted(20, Tracked(0, 5), 2), 2);
   EXPECT_EQ(map.size(), 5u);

   // Removing an absent key from a map does nothing, whereas pqvector refuses it with 0x1003.
   map.remove_key(99);
   EXPECT_EQ(map.size(), 5u);
   map.remove_key(25);
   EXPECT_EQ(map.size(), 4u);
   EXPECT_EQ(live(), 5u);

   try {
      map.find(99);
      FAIL();
   } catch (const pmemvec<keyvaluepairref<int, Tracked>*>::exception& e) {
      EXPECT_EQ(e.error_code(), 0x1003);
   }
   {
      pqmap<int, Tracked> copy(map);
      // Four values in the map, four in the copy and the caller's own make 9. Assigning over the
      // copy must delete as many as it adds.
      EXPECT_EQ(live(), 9u);
      copy = map;
      assignToItself(copy);
      EXPECT_EQ(live(), 9u);
      EXPECT_EQ(copy.value(3).payload, 3);
   }
   map.remove_at(0);
   map.pop_back();
   EXPECT_EQ(live(), 3u);
   map.clear();
   EXPECT_EQ(live(), 1u);
}

TEST(SortedMap, TextKeysAndEmptyLookups)
{
   pqmap<std::string, int> names;
   EXPECT_EQ(names.find_index("a"), -1);
   EXPECT_EQ(pexceptionCode([&] { names.find("a"); }), 0x1003);
   names.remove_key("a");
   for (const char* name : {"delta", "alpha", "charlie", "bravo"}) {
      // Each value is the map's size before the insert, so delta gets 0, alpha 1, charlie 2 and
      // bravo 3. This tells insertion order from sorted order below.
      names.insert_sorted(name, int(names.size()), 0);
   }
   EXPECT_EQ(names.key(0), "alpha");
   EXPECT_EQ(names.key(3), "delta");
   EXPECT_EQ(names.find("charlie"), 2);
   EXPECT_EQ(names.find_index("bravo"), 1);
   EXPECT_EQ(names.current(), 1);
   EXPECT_EQ(names.head().key(), "alpha");
   EXPECT_EQ(names.tail().value(), 0);
}

TEST_F(OwningContainers, EntryCopiesAndAssignsItsValue)
{
   using Entry = keyvaluepairref<int, Tracked>;
   Entry a(1, Tracked(1, 10));
   Entry b(a);
   EXPECT_EQ(b.key(), 1);
   EXPECT_NE(&a.value(), &b.value());
   Entry c(2, Tracked(2, 20));
   // The old value of c is released and a copy of a's value takes its place, so three entries with
   // values keep 3 instances alive.
   c = a;
   assignToItself(c);
   EXPECT_EQ(c.key(), 1);
   EXPECT_EQ(c.value().payload, 10);
   EXPECT_EQ(live(), 3u);
   // An entry built from a key alone has no value and creates no Tracked. That is enough for
   // comparing, since only keys are compared.
   Entry probe(7);
   EXPECT_FALSE(probe.hasValue());
   Entry fromProbe(probe);
   EXPECT_FALSE(fromProbe.hasValue());
   EXPECT_TRUE(a == b);
   EXPECT_TRUE(a < probe);
   EXPECT_TRUE(probe > a);
}

TEST(OwningContainerForms, EntryReadsAndWritesKeyThenValue)
{
   keyvaluepairref<int, double> entry(4, 2.5);
   std::ostringstream os;
   entry.write(os);
   EXPECT_EQ(os.str(), bytesOf({4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0x40}));

   keyvaluepairref<int, double> back(0);
   std::istringstream is(os.str());
   back.read(is);
   EXPECT_EQ(back.key(), 4);
   EXPECT_EQ(back.value(), 2.5);

   // The key is whole but the value has 1 of its 8 bytes.
   std::istringstream shortStream(bytesOf({4, 0, 0, 0, 1}));
   EXPECT_EQ(pexceptionCode([&] { back.read(shortStream); }), 2);

   // A string value cannot be written here: the stream is marked as failed and not even the key
   // goes out.
   keyvaluepairref<int, std::string> text(1, "one");
   std::ostringstream none;
   text.write(none);
   EXPECT_FALSE(none.good());
   EXPECT_EQ(none.str(), "");
}

namespace {

// A vector that claims more items than a 32-bit count can carry, without
// holding any: only a writer that refuses the count before touching an item
// survives it.
template <class Base>
struct Overfull : Base
{
   // 2^32 is the first count that does not fit; cut to 32 bits it would be written as 0.
   Overfull() { this->m_count = uint64_t(1) << 32; }
   // This runs before the base destructor, which would otherwise work from a count of items that
   // were never there.
   ~Overfull() override { this->m_count = 0; }
};

template <class Vec>
void expectCountRefused(const char* what)
{
   Overfull<Vec> v;
   std::ostringstream os;
   try {
      v.write(os);
      ADD_FAILURE() << what << ": written";
   } catch (const pexception& e) {
      EXPECT_EQ(e.error_code(), 3) << what;
      EXPECT_EQ(e.size(), uint64_t(1) << 32) << what;
   }
   // Nothing at all may have been written, not even the count.
   EXPECT_EQ(os.str(), "") << what;
}

} // namespace

TEST(OwningContainerForms, CountsOver32BitsAreRefusedBeforeWriting)
{
   expectCountRefused<pvector<int>>("value vector");
   expectCountRefused<prefvec<IntPair>>("owning vector");
   expectCountRefused<pqvector<keyvaluepair<int, float>>>("sorted pair list");
}

TEST_F(OwningContainers, FormTwoReadKeepsOrReplacesWholeLists)
{
   using Entry = keyvaluepair<int, Tracked>;
   pqvector<Entry> list;
   list.insert_sorted(Entry(1, Tracked(0, 10)), 0);
   list.insert_sorted(Entry(2, Tracked(0, 20)), 0);
   EXPECT_EQ(live(), 2u);

   // Two whole entries of key, value key and payload, then a third cut short.
   const std::string damaged = bytesOf({3, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 50, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0,
                                        60, 0, 0, 0, 7, 0, 0, 0, 0});
   for (bool seekable : {true, false}) {
      std::istringstream plain(damaged);
      UnseekableBuffer buffer(damaged);
      std::istream pipe(&buffer);
      std::istream& is = seekable ? static_cast<std::istream&>(plain) : pipe;
      EXPECT_EQ(pexceptionCode([&] { list.read(is); }), 2);
      ASSERT_EQ(list.size(), 2u);
      EXPECT_EQ(list[1].value.payload, 20);
      // The two whole entries read before the failure must be released as well.
      EXPECT_EQ(live(), 2u);
   }

   // The first 28 bytes are the count and two entries of 12 bytes each. Changing the count from 3
   // to 2 makes the data complete.
   std::istringstream whole(damaged.substr(0, 28).replace(0, 1, 1, '\2'));
   list.read(whole);
   ASSERT_EQ(list.size(), 2u);
   EXPECT_EQ(list[0].key, 5);
   EXPECT_EQ(list.find(6).payload, 60);
   EXPECT_EQ(live(), 2u);

   pqvector<Entry> copy(list);
   copy = list;
   EXPECT_EQ(live(), 4u);
   copy.remove_indices(positions({1}));
   copy.clear_and_free();
   EXPECT_EQ(live(), 2u);
}

// A map's entries live in blocks of its own: a value stays where it is while
// entries are inserted around it and others removed, removed places are
// reused, and emptying the map gives everything back.
TEST_F(OwningContainers, MapValuesStayPutWhileHeld)
{
   pqmap<int, Tracked> map;
   map.insert_sorted(500, Tracked(500, 7), 0);
   // The address is taken while the map has one entry, so the inserts that follow put it to the
   // test.
   Tracked* held = &map.find(500);
   for (int k = 0; k < 1000; k++) {
      if (k != 500) {
         map.insert_sorted(k, Tracked(k, k), 0);
      }
   }
   for (int k = 0; k < 1000; k += 3) {
      if (k != 500) {
         map.remove_key(k);
      }
   }
   // The 334 removed keys return with negative payloads, which tells a refilled place from an
   // untouched one. Key 500 is no multiple of 3 and stays throughout.
   for (int k = 0; k < 1000; k += 3) {
      if (k != 500) {
         map.insert_sorted(k, Tracked(k, -k), 0);
      }
   }
   EXPECT_EQ(&map.find(500), held);
   EXPECT_EQ(held->payload, 7);
   EXPECT_EQ(map.size(), 1000u);
   EXPECT_EQ(live(), 1000u);
   for (int k = 0; k < 1000; k++) {
      ASSERT_EQ(map.key(static_cast<size_t>(k)), k);
      ASSERT_EQ(map.value(static_cast<size_t>(k)).payload, k == 500 ? 7 : k % 3 == 0 ? -k : k);
   }
   pqmap<int, Tracked> copy(map);
   EXPECT_EQ(live(), 2000u);
   EXPECT_NE(&copy.find(500), held);
   map.clear_and_free();
   EXPECT_EQ(live(), 1000u);
   map.insert_sorted(1, Tracked(1, 1), 0);
   EXPECT_EQ(map.find(1).payload, 1);
   // The copy has values of its own, so emptying the first map leaves them intact.
   EXPECT_EQ(copy.find(998).payload, 998);
}

// A vector whose items live in its own blocks still takes over a pointer
// handed to it (keeping a copy and deleting the original) and fills, pops
// and reads as the heap-item vector does.
TEST_F(OwningContainers, PooledItemsTakeOverWhatIsHandedIn)
{
   {
      pqvector<Tracked, PooledItems<Tracked>> list;
      list.push_back(new Tracked(3, 30));
      list.insert_at(0, new Tracked(1, 10));
      list.insert_sorted(Tracked(2, 20), 0);
      EXPECT_EQ(live(), 3u);
      EXPECT_EQ(list[1].payload, 20);
      // The refused item is deleted here too, so the count stays at 3.
      EXPECT_THROW(list.insert_at(9, new Tracked(9)), pexception);
      EXPECT_EQ(live(), 3u);
      list.fill(new Tracked(5, 50), 3);
      EXPECT_EQ(live(), 3u);
      EXPECT_EQ(list[2].payload, 50);
      list.pop_back();
      EXPECT_EQ(live(), 2u);
      std::istringstream is(bytesOf({2, 0, 0, 0, 4, 0, 0, 0, 40, 0, 0, 0, 6, 0, 0, 0, 60, 0, 0, 0}));
      list.read(is);
      ASSERT_EQ(list.size(), 2u);
      EXPECT_EQ(list[1].payload, 60);
      EXPECT_EQ(live(), 2u);
      pqvector<Tracked, PooledItems<Tracked>> other;
      other = list;
      // After the swap each vector destroys items that were created through the other, and the
      // counts after the scope show that this works.
      other.swap(list);
      EXPECT_EQ(live(), 4u);
   }
   EXPECT_EQ(live(), 0u);
   EXPECT_EQ(Tracked::doubleDeletes(), 0);
}
