/*
 * Exercises the smaller containers: the two-value flipper, the sub-vector that keeps its length
 * inside its storage, the compact vector on lent storage, the linked list with a current position,
 * and the pair records. The list tests store gaps that count their live instances, so a leaked or
 * doubly destroyed node shows up as a wrong count. That counter is shared by the whole program,
 * and each list test therefore resets it first and checks it again once the list's scope has
 * closed. Other tests build their containers locally and compare contents, storage sizes,
 * exceptions or written bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <sstream>
#include <vector>

#include "containers_test_support.h"
#include "foundation/pairs.h"
#include "foundation/pcompactvec.h"
#include "foundation/pflipper.h"
#include "foundation/plinkedlist.h"
#include "foundation/pmemvec.h"
#include "foundation/psubvec.h"
#include "tests/support/selfassign.h"

namespace {

// A gap of the angular sieve, counting its live instances.
struct Gap
{
   // Returns a reference so that tests can reset the count as well as read it.
   static int& live()
   {
      static int n = 0;
      return n;
   }
   double start;
   double end;
   Gap(double s, double e) : start(s), end(e) { live()++; }
   // Copies must be counted too: the temporaries passed to the list are destroyed after the call,
   // and without this the count would drop below the real number.
   Gap(const Gap& other) : start(other.start), end(other.end) { live()++; }
   // Assignment creates no instance, so the default one rightly leaves the count alone.
   Gap& operator=(const Gap&) = default;
   ~Gap() { live()--; }
};

// Takes the list by non-const reference because walking moves its current position. The list is
// left at the tail, so callers must call first() before using item() again.
std::vector<double> startsOf(plinkedlist<Gap>& list)
{
   std::vector<double> starts;
   for (list.first(); !list.is_tail(); list.next()) {
      starts.push_back(list.item().start);
   }
   return starts;
}

template <class T>
std::vector<int> itemsOf(const psubvec<T>& v)
{
   std::vector<int> out;
   for (size_t i = 0; i < v.size(); i++) {
      out.push_back(v[i]);
   }
   return out;
}

// Storage elements of a psubvec, the length element included.
template <class T>
size_t storageOf(const psubvec<T>& v)
{
   // capacity() leaves out the element that holds the length, so one is added back: capacity 3
   // means 4 stored elements. An unallocated vector has no length element and counts as 0.
   return v.capacity() == 0 ? 0 : v.capacity() + 1;
}

} // namespace

TEST(Flipper, FlipSwapsTheRolesOfTheTwoValues)
{
   pflipper<pvector<int>> frontiers;
   // Keeps addresses, not contents, to show that flipping exchanges the roles while both vectors
   // stay where they are.
   pvector<int>* first = &frontiers.active();
   pvector<int>* second = &frontiers.other();
   EXPECT_NE(first, second);
   frontiers.flip();
   EXPECT_EQ(&frontiers.active(), second);
   EXPECT_EQ(&frontiers.other(), first);
   frontiers.flip();
   EXPECT_EQ(&frontiers.active(), first);
}

TEST(Flipper, CopyKeepsTheFlipIndexAndBothValues)
{
   pflipper<pvector<int>> source;
   source.active().push_back(1);
   source.other().push_back(2);
   source.other().push_back(3);
   source.other().find_index(3);
   // After this the active vector is {2, 3} and the other is {1}. A copy that forgot the flip
   // index would show them the wrong way round.
   source.flip();
   pflipper<pvector<int>> copy(source);
   ASSERT_EQ(copy.active().size(), 2u);
   EXPECT_EQ(copy.active()[1], 3);
   ASSERT_EQ(copy.other().size(), 1u);
   EXPECT_EQ(copy.other()[0], 1);
   EXPECT_EQ(copy.active().current(), -1); // assigned, not copy-constructed
   copy.flip();
   EXPECT_EQ(copy.active()[0], 1);

   pflipper<pvector<int>> assigned;
   assigned = source;
   EXPECT_EQ(assigned.active().size(), 2u);
}

TEST(Flipper, BreadthFirstDepthsOverAFrontierPair)
{
   // A path 0-1-2-3 with a branch 1-4 and 4-5: depths from 0.
   const std::vector<std::vector<int>> neighbours = {{1}, {0, 2, 4}, {1, 3}, {2}, {1, 5}, {4}};
   std::vector<int> depth(neighbours.size(), -1);
   pflipper<pvector<int>> frontier;
   frontier.active().push_back(0);
   depth[0] = 0;
   int level = 0;
   // The active vector holds the current level and the other collects the next. Flipping happens
   // only once the active one is drained, so the new collecting vector starts empty. The levels
   // are {0}, {1}, {2, 4} and {3, 5}; the flip after the last brings up an empty vector and ends
   // the loop.
   while (frontier.active().size() > 0) {
      int here = frontier.active().tail();
      for (int there : neighbours[size_t(here)]) {
         if (depth[size_t(there)] == -1) {
            // The depth is set when a node is found, not when it is visited, so no node enters the
            // frontier twice.
            depth[size_t(there)] = level + 1;
            frontier.other().push_back(there);
         }
      }
      frontier.active().pop_back();
      if (frontier.active().size() == 0) {
         frontier.flip();
         level++;
      }
   }
   EXPECT_EQ(depth, (std::vector<int>{0, 1, 2, 3, 2, 3}));
}

TEST(SubVector, StorageDoublesAsTheLengthPassesPowersOfTwo)
{
   static_assert(sizeof(psubvec<short>) == sizeof(void*), "one pointer wide");
   struct Case
   {
      int length;
      size_t storage;
   };
   // The length takes one element, so 3 items fill a storage of 4 and the fourth needs 5 elements,
   // which rounds up to 8.
   const Case cases[] = {{0, 0}, {1, 2}, {2, 4}, {3, 4}, {4, 8}, {7, 8}, {8, 16}, {15, 16}, {16, 32}};
   for (const Case& c : cases) {
      psubvec<short> v;
      std::vector<int> expected;
      for (int i = 0; i < c.length; i++) {
         v.push_back(short(i * 3));
         expected.push_back(i * 3);
      }
      EXPECT_EQ(int(v.size()), c.length);
      EXPECT_EQ(storageOf(v), c.storage) << c.length;
      EXPECT_EQ(itemsOf(v), expected) << c.length;
   }
}

TEST(SubVector, CopiesAreSizedForTheirLength)
{
   psubvec<short> five;
   for (short i = 1; i <= 5; i++) {
      five.push_back(i);
   }
   psubvec<short> copy(five);
   EXPECT_EQ(storageOf(copy), 8u);
   EXPECT_EQ(itemsOf(copy), (std::vector<int>{1, 2, 3, 4, 5}));
   // Writing to the copy must not show in the original, so the two can't share storage.
   copy[0] = 9;
   EXPECT_EQ(five[0], 1);

   psubvec<short> target;
   target.push_back(7);
   target = five;
   EXPECT_EQ(itemsOf(target), itemsOf(five));
   assignToItself(target);
   EXPECT_EQ(itemsOf(target), itemsOf(five));

   psubvec<short> empty;
   // Assigning an empty vector gives the storage back, unlike pvector, which keeps its capacity on
   // assignment.
   target = empty;
   EXPECT_EQ(target.size(), 0u);
   EXPECT_EQ(storageOf(target), 0u);
   psubvec<short> emptyCopy(empty);
   EXPECT_EQ(storageOf(emptyCopy), 0u);

   five.clear();
   EXPECT_EQ(five.size(), 0u);
   EXPECT_EQ(storageOf(five), 0u);
   // A cleared vector has no storage left, so this push has to allocate afresh.
   five.push_back(4);
   EXPECT_EQ(itemsOf(five), (std::vector<int>{4}));
}

TEST(SubVector, RefusesToGrowPastItsLengthType)
{
   psubvec<int8_t> small;
   // 127 is the largest length an int8_t can hold, and with the length element it fills a storage
   // of 128. The next push would double that to 256 one-byte elements, the size the exception
   // reports.
   for (int i = 0; i < 127; i++) {
      small.push_back(int8_t(i));
   }
   try {
      small.push_back(1);
      FAIL();
   } catch (const pexception& e) {
      EXPECT_EQ(e.error_code(), 1);
      EXPECT_EQ(e.size(), 256u);
   }
   EXPECT_EQ(small.size(), 127u);
   EXPECT_EQ(small[126], 126);

   psubvec<short> cell;
   for (int i = 0; i < 32767; i++) {
      cell.push_back(short(i));
   }
   // The same limit for a 16-bit length: 32767 items fit and one more is refused, with the
   // contents untouched.
   EXPECT_EQ(pexceptionCode([&] { cell.push_back(0); }), 1);
   EXPECT_EQ(cell.size(), 32767u);
   EXPECT_EQ(cell[32766], 32766);
}

// Storage lent by an owner is never freed by the vector: a stack buffer
// stands for it, so any free of it would be reported.
TEST(CompactVector, LentStorageIsUsedInPlaceAndLeftWhenOutgrown)
{
   // Declared before the vector so that it is destroyed after it; lent storage must outlive its
   // user. lentBytes gives the buffer size at compile time.
   alignas(8) unsigned char lent[pcompactvec<float>::lentBytes(6)] = {};
   pcompactvec<float> v;
   v.push_back(1.0f);
   v.push_back(2.0f);
   // Carries the two existing values over and leaves room for four more.
   v.moveToLent(lent, 6);
   EXPECT_TRUE(v.isLent());
   EXPECT_EQ(v.capacity(), 6u);
   for (float f : {3.0f, 4.0f, 5.0f, 6.0f}) {
      v.push_back(f);
   }
   EXPECT_TRUE(v.isLent()) << "six values fit the lent places";
   {
      // A copy never shares the lent places. It gets storage of its own, sized to the six items.
      pcompactvec<float> copy(v);
      EXPECT_FALSE(copy.isLent());
      EXPECT_EQ(copy.capacity(), 6u);
   }
   // Inserting at the front of a full vector combines the move to new storage with the shift of
   // all items. The capacity doubles from 6 to 12.
   v.insert_at(0, 0.0f);
   EXPECT_FALSE(v.isLent()) << "the seventh value moves to storage of its own";
   EXPECT_EQ(v.capacity(), 12u);
   std::vector<float> items;
   for (size_t i = 0; i < v.size(); i++) {
      items.push_back(v[i]);
   }
   EXPECT_EQ(items, (std::vector<float>{0, 1, 2, 3, 4, 5, 6}));

   struct Release
   {
      const char* what;
      void (*act)(pcompactvec<float>&);
   };
   // Each of these ends the loan even when the lent room would do: the fill needs only 2 of the 4
   // places.
   const Release releases[] = {
       {"fill", [](pcompactvec<float>& w) { w.fill(9.0f, 2); }},
       {"clear_and_free", [](pcompactvec<float>& w) { w.clear_and_free(); }},
       {"assignment", [](pcompactvec<float>& w) { w = pcompactvec<float>(); }},
   };
   for (const Release& r : releases) {
      alignas(8) unsigned char place[pcompactvec<float>::lentBytes(4)] = {};
      pcompactvec<float> w;
      w.push_back(7.0f);
      w.moveToLent(place, 4);
      r.act(w);
      EXPECT_FALSE(w.isLent()) << r.what;
      // Destroyed while lent storage holds it again.
      w.moveToLent(place, 4);
   }
}

TEST(LinkedList, WalkFromFirstToTail)
{
   // The counter outlives the individual tests, so each starts it from zero.
   Gap::live() = 0;
   {
      // The position can be before the first item, on an item, or at the tail behind the last. A
      // new list stands before the first, so is_tail() is false although the list is empty.
      plinkedlist<Gap> list;
      EXPECT_TRUE(list.is_empty());
      EXPECT_FALSE(list.is_tail()); // at the head
      try {
         list.item();
         FAIL();
      } catch (int code) {
         // The list throws a plain int, not a pexception, so a handler for pexception would not
         // catch it.
         EXPECT_EQ(code, 1);
      }
      list.first();
      EXPECT_TRUE(list.is_tail());

      list.push_back(Gap(0.0, 1.0));
      EXPECT_FALSE(list.is_empty());
      list.first();
      EXPECT_EQ(list.item().end, 1.0);
      list.next();
      EXPECT_TRUE(list.is_tail());
      list.next();
      EXPECT_TRUE(list.is_tail()); // stays at the tail
      EXPECT_THROW(list.item(), int);

      list.first();
      // Removing the current item moves the position on to the next one, here the tail.
      list.remove_current();
      EXPECT_TRUE(list.is_empty());
      EXPECT_TRUE(list.is_tail());
      EXPECT_EQ(Gap::live(), 0);
   }
   EXPECT_EQ(Gap::live(), 0);
}

TEST(LinkedList, InsertBeforeAndRemoveAtTheCurrentPosition)
{
   Gap::live() = 0;
   {
      plinkedlist<Gap> list;
      list.insert_before(Gap(5.0, 6.0)); // at the head: becomes the first
      list.push_back(Gap(7.0, 8.0));
      list.first();
      // Goes in front of 5.0, while the position stays on 5.0 itself.
      list.insert_before(Gap(1.0, 2.0));
      EXPECT_EQ(list.item().start, 5.0); // current did not move
      EXPECT_EQ(startsOf(list), (std::vector<double>{1.0, 5.0, 7.0}));

      list.remove_current(); // at the tail after the walk: nothing
      EXPECT_EQ(Gap::live(), 3);
      // Clearing also puts the position back at the head.
      list.clear();
      list.remove_current(); // at the head: nothing
      EXPECT_TRUE(list.is_empty());
      EXPECT_EQ(Gap::live(), 0);
   }
   EXPECT_EQ(Gap::live(), 0);
}

TEST(LinkedList, SieveWalkKeepsNarrowsSplitsAndRemoves)
{
   Gap::live() = 0;
   {
      plinkedlist<Gap> gaps;
      for (double s : {0.0, 10.0, 20.0, 30.0}) {
         gaps.push_back(Gap(s, s + 5.0));
      }
      gaps.push_back(Gap(40.0, 50.0));
      // A blocking range removes the gaps inside it, narrows those that
      // reach into it and splits one that spans it.
      auto block = [&gaps](double from, double to) {
         // The loop header has no step because remove_current() already moves on; a further next()
         // would skip the gap after a removed one.
         for (gaps.first(); !gaps.is_tail();) {
            Gap& gap = gaps.item();
            // Gaps that merely touch the range count as outside it, so no gap of zero width
            // arises.
            if (gap.end <= from || gap.start >= to) {
               gaps.next();
            } else if (gap.start >= from && gap.end <= to) {
               gaps.remove_current();
            } else if (gap.start < from && gap.end > to) {
               // The part left of the range becomes a new gap in front, and the current gap
               // shrinks to the right part. The position stays on it, so next() doesn't visit the
               // new part.
               gaps.insert_before(Gap(gap.start, from));
               gap.start = to;
               gaps.next();
            } else if (gap.start < from) {
               gap.end = from;
               gaps.next();
            } else {
               gap.start = to;
               gaps.next();
            }
         }
      };
      // Gap 0 to 5 is untouched, 10 to 15 is cut to 12, 20 to 25 goes, and 30 to 35 now starts at
      // 33.
      block(12.0, 33.0);
      EXPECT_EQ(startsOf(gaps), (std::vector<double>{0.0, 10.0, 33.0, 40.0}));
      EXPECT_EQ(Gap::live(), 4);
      // Lies inside 40 to 50 and splits it into 40 to 42 and 45 to 50, raising the count to five.
      block(42.0, 45.0);
      EXPECT_EQ(startsOf(gaps), (std::vector<double>{0.0, 10.0, 33.0, 40.0, 45.0}));
      EXPECT_EQ(Gap::live(), 5);
      gaps.first();
      gaps.next();
      EXPECT_EQ(gaps.item().end, 12.0);
      gaps.next();
      gaps.next();
      EXPECT_EQ(gaps.item().end, 42.0);
      block(-1.0, 100.0);
      EXPECT_TRUE(gaps.is_empty());
      EXPECT_EQ(Gap::live(), 0);
      // Leaves one item in the list so that its destructor has something to free before the final
      // count.
      gaps.push_back(Gap(1.0, 2.0));
   }
   EXPECT_EQ(Gap::live(), 0);
}

TEST(Pairs, OrderingsAndDefaults)
{
   struct Case
   {
      IntPair x;
      IntPair y;
      bool less;
      bool equal;
   };
   // The first number decides and the second only breaks ties, so {0, 9} comes before {1, 0}.
   // Negative numbers compare as signed.
   const Case cases[] = {
       {{1, 2}, {1, 3}, true, false}, {{1, 3}, {1, 2}, false, false}, {{0, 9}, {1, 0}, true, false},
       {{-2, 0}, {-1, -5}, true, false}, {{4, 4}, {4, 4}, false, true},
   };
   for (const Case& c : cases) {
      EXPECT_EQ(c.x < c.y, c.less) << c.x.a << "," << c.x.b;
      EXPECT_EQ(c.x == c.y, c.equal);
      EXPECT_EQ(c.x > c.y, !c.less && !c.equal);
   }
   // The constructor puts the smaller number first, so both argument orders give the same pair; -3
   // and -7 are stored as -7, -3.
   EXPECT_EQ(OrderedIntPair(5, 2), OrderedIntPair(2, 5));
   EXPECT_EQ(OrderedIntPair(5, 2).a, 2);
   EXPECT_EQ(OrderedIntPair(-3, -7).b, -3);

   pvector<IntPair> pairs;
   pairs.push_back(IntPair(1, 1));
   // Starts at 1 to look at the spare places behind the single item, which must hold the default
   // pair.
   for (size_t i = 1; i < pairs.capacity(); i++) {
      EXPECT_EQ(pairs[i], IntPair(-1, -1));
   }
   pvector<ValuePair> index;
   index.resize(2);
   EXPECT_EQ(index[1].value, -1.0);
   EXPECT_EQ(index[1].index, -1);
   // Only the value takes part in comparisons. Index 9 does not outweigh the smaller value, and
   // two pairs with equal values are equal whatever their indexes.
   EXPECT_TRUE(ValuePair(1.0, 9) < ValuePair(2.0, 0));
   EXPECT_TRUE(ValuePair(1.0, 9) == ValuePair(1.0, 0));
}

TEST(Pairs, RecordsInValueVectors)
{
   pvector<IntPair> pairs;
   pairs.push_back(IntPair(1, -1));
   std::ostringstream os;
   pairs.write(os);
   EXPECT_EQ(os.str(), bytesOf({1, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));

   pvector<ValuePair> index;
   index.push_back(ValuePair(0.5, 3));
   std::ostringstream vs;
   index.write(vs);
   // After the 4-byte count comes a 16-byte record: 8 bytes of value, 4 of index and 4 of padding,
   // which must be written as zeros.
   EXPECT_EQ(vs.str(), bytesOf({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F, 3, 0, 0, 0, 0, 0, 0, 0}));
   std::istringstream is(vs.str());
   pvector<ValuePair> back;
   back.read(is);
   ASSERT_EQ(back.size(), 1u);
   EXPECT_EQ(back[0].value, 0.5);
   EXPECT_EQ(back[0].index, 3);
}
