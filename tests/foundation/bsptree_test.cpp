/*
 * Builds BSP trees from small, random and very long inputs and compares them with hand-worked
 * trees, with a recursive reference build, or with rules that hold whatever the splits. Input
 * lines carry their index as tag and cut pieces keep it, so a node can be traced to its source.
 * Nodes of one to three lines draw from random stream 0, which is shared state: tests that depend
 * on the picks seed it just before the build, and the next draw afterwards shows how many were
 * used. Progress tests swap the clock through ClockOverride.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/bsptree.h"
#include "foundation/communicator.h"
#include "foundation/prefvec.h"
#include "foundation/progresstimer.h"
#include "foundation/randomstreams.h"

namespace {

prefvec<TaggedLine> tagged(const std::vector<Line>& lines)
{
   prefvec<TaggedLine> out;
   for (size_t i = 0; i < lines.size(); i++) {
      out.push_back(TaggedLine(lines[i], static_cast<int>(i)));
   }
   return out;
}

Line seg(double x0, double y0, double x1, double y1) { return Line(Point2f(x0, y0), Point2f(x1, y1)); }

// The corners alone would make a line equal to its own reverse and to the other diagonal of its
// box; the two flags tell these apart.
bool sameLine(const Line& a, const Line& b)
{
   return a.min == b.min && a.max == b.max && a.rises == b.rises && a.forward == b.forward;
}

std::string describe(const Line& l)
{
   return "(" + std::to_string(l.start().x) + "," + std::to_string(l.start().y) + ")-(" +
          std::to_string(l.end().x) + "," + std::to_string(l.end().y) + ")";
}

// Every (line, tag) of a subtree, walked without recursion.
std::vector<TaggedLine> linesOf(const BSPNode* root)
{
   std::vector<TaggedLine> out;
   // A collinear run gives a tree as deep as it has lines, so the pending nodes are kept on the
   // heap instead of the call stack.
   std::vector<const BSPNode*> todo;
   if (root != nullptr) {
      todo.push_back(root);
   }
   while (!todo.empty()) {
      const BSPNode* n = todo.back();
      todo.pop_back();
      out.push_back(TaggedLine(n->line, n->tag));
      // Right is pushed first so that left is popped first: a node, then its left subtree, then
      // its right one.
      if (n->right) {
         todo.push_back(n->right);
      }
      if (n->left) {
         todo.push_back(n->left);
      }
   }
   return out;
}

bool holds(const std::vector<TaggedLine>& lines, const Line& line, int tag)
{
   for (const TaggedLine& t : lines) {
      if (t.tag == tag && sameLine(t.line, line)) {
         return true;
      }
   }
   return false;
}

// The build as a plain recursion, written straight from the rules, for
// cross-checking trees small enough for the call stack. Its sums are
// sequential, so it is only compared on lines whose sums are exact.
struct RefNode
{
   Line line;
   int tag = -1;
   std::unique_ptr<RefNode> left;
   std::unique_ptr<RefNode> right;
};

// Needs at least one line, since an empty list would take a draw modulo 0. The recursive calls
// keep to this by leaving the child of an empty side null. The parent line is used only for its
// steepness.
std::unique_ptr<RefNode> referenceBuild(const std::vector<TaggedLine>& lines, const Line* parent)
{
   auto node = std::make_unique<RefNode>();
   size_t n = lines.size();
   size_t c = 0;
   // A short list is picked from by chance. A single line still costs a draw, although the result
   // modulo 1 is always 0; leaving it out would shift the later picks.
   if (n <= 3) {
      c = nextRandom(0) % n;
   } else {
      double sx = 0.0;
      double sy = 0.0;
      for (const TaggedLine& t : lines) {
         sx += t.line.min.x + t.line.max.x;
         sy += t.line.min.y + t.line.max.y;
      }
      // Every line adds two endpoints to the sums, hence the division by 2n.
      Point2f mean(sx / (2.0 * n), sy / (2.0 * n));
      // Only a parent that is taller than wide asks for a shallow split. The root, and any child
      // of a shallow, 45-degree or zero-length line, asks for a steep one.
      bool preferSteep = parent == nullptr || !(parent->height() > parent->width());
      int pick = -1;
      double best = 0.0;
      // The first pass admits only the wanted orientation; the second admits every line and runs
      // only if the first found none. The strict comparison keeps the earliest of equally near
      // lines.
      for (int pass = 0; pass < 2 && pick < 0; pass++) {
         for (size_t i = 0; i < n; i++) {
            const Line& l = lines[i].line;
            bool ok = pass == 1 || (preferSteep ? l.height() > l.width() : l.width() > l.height());
            if (!ok) {
               continue;
            }
            double d = dist(l.midpoint(), mean);
            if (pick < 0 || d < best) {
               pick = static_cast<int>(i);
               best = d;
            }
         }
      }
      c = static_cast<size_t>(pick);
   }
   const Line split = lines[c].line;
   node->line = split;
   node->tag = lines[c].tag;
   Point2f L = split.leftEnd();
   Point2f u = split.rightEnd() - L;
   u.normalise();
   // The sine of the angle from the split's direction to x, seen from the split's left end:
   // positive is left, negative is right, 0 is on the line or its extension. For a split
   // (0,0)-(4,0) the point (2,2) gives about 0.71. The left end returns early because the vector
   // to it has no direction. A zero-length split gives 0 for every point, so it cuts nothing and
   // sends all other lines left.
   auto side = [&](const Point2f& x) {
      if (x == L) {
         return 0.0;
      }
      Point2f v = x - L;
      v.normalise();
      double s = cross(u, v);
      return std::isnan(s) ? 0.0 : s;
   };
   std::vector<TaggedLine> leftList;
   std::vector<TaggedLine> rightList;
   // The crossing is located along the split's longer extent. A vertical split has the same x
   // everywhere, so only y can tell where on it the crossing lies.
   int axis = split.width() < split.height() ? 1 : 0;
   for (size_t i = 0; i < n; i++) {
      if (i == c) {
         continue;
      }
      const TaggedLine& e = lines[i];
      double s1 = side(e.line.leftEnd());
      double s2 = side(e.line.rightEnd());
      // With this test first, a line wholly on the split's extension (0 and 0) goes left, while
      // one that only touches it follows its other end. What is left for the last branch has its
      // ends strictly on opposite sides.
      if (s1 >= 0 && s2 >= 0) {
         leftList.push_back(e);
      } else if (s1 <= 0 && s2 <= 0) {
         rightList.push_back(e);
      } else {
         Point2f p = split.pointAtCoordinate(intersectionCoordinate(split, e.line, axis, 0.0), axis);
         TaggedLine a(Line(e.line.leftEnd(), p), e.tag);
         TaggedLine b(Line(p, e.line.rightEnd()), e.tag);
         // The sign s1 belongs to the left end and so places piece a; piece b takes the other
         // side. Both pieces run from left to right, whatever the direction of the line that was
         // cut. A piece without length is dropped.
         if (a.line.length() != 0.0) {
            (s1 >= 0 ? leftList : rightList).push_back(a);
         }
         if (b.line.length() != 0.0) {
            (s1 >= 0 ? rightList : leftList).push_back(b);
         }
      }
   }
   // Left has to be finished before right begins: both draw from the same stream, so the reverse
   // order would give the nodes different picks.
   if (!leftList.empty()) {
      node->left = referenceBuild(leftList, &node->line);
   }
   if (!rightList.empty()) {
      node->right = referenceBuild(rightList, &node->line);
   }
   return node;
}

// Walks both trees in step and pairs null children too, so a child that exists on one side only is
// reported. A failed ASSERT leaves this function but not the calling test.
void expectSameTree(const BSPNode* actual, const RefNode* expected)
{
   std::vector<std::pair<const BSPNode*, const RefNode*>> todo{{actual, expected}};
   size_t compared = 0;
   while (!todo.empty()) {
      auto [a, e] = todo.back();
      todo.pop_back();
      ASSERT_EQ(a == nullptr, e == nullptr) << "after " << compared << " nodes";
      if (a == nullptr) {
         continue;
      }
      compared++;
      ASSERT_TRUE(sameLine(a->line, e->line))
          << describe(a->line) << " built where " << describe(e->line) << " was expected";
      ASSERT_EQ(a->tag, e->tag);
      if (a->left) {
         ASSERT_EQ(a->left->parent, a);
      }
      if (a->right) {
         ASSERT_EQ(a->right->parent, a);
      }
      todo.push_back({a->right, e->right.get()});
      todo.push_back({a->left, e->left.get()});
   }
}

class RecordingCommunicator : public Communicator
{
public:
   std::vector<std::pair<int, int>> messages;
   size_t cancelAfterProgress = 0;

   void postMessage(int message, int value) override
   {
      messages.emplace_back(message, value);
      // A count of 0 means that no message cancels. Otherwise the decrement reaches 0 exactly
      // once, at the message asked for, and the test against 0 keeps the unsigned count from
      // wrapping after that.
      if (message == 3 && cancelAfterProgress != 0 && --cancelAfterProgress == 0) {
         cancel();
      }
   }
};

long long steppingNow = 0;
long long steppingClock()
{
   // Each reading is 501 after the one before, just over the 500 ms that progress needs. At the
   // wrap it drops, for example from 99699 to 200, so long builds also see the clock go backwards.
   // The value carries over from one test to the next.
   steppingNow = (steppingNow + 501) % 100000;
   return steppingNow;
}
long long frozenClock() { return 1234; }

// Restores the wall clock however a test ends.
struct ClockOverride
{
   explicit ClockOverride(ProgressClock clock) { setProgressClock(clock); }
   ~ClockOverride() { setProgressClock(nullptr); }
};

std::vector<Line> collinearRun(size_t n, bool horizontal)
{
   std::vector<Line> lines;
   lines.reserve(n);
   for (size_t i = 0; i < n; i++) {
      // Overlapping, repeated and reversed pieces of one line.
      double a = static_cast<double>(i % 1000);
      // The end is at least a + 1, so no piece is a point. For i = 0 the piece runs from 1 to 0,
      // for i = 1 from 1 to 3. Whole numbers keep the sums of the reference build exact.
      double b = a + 1.0 + static_cast<double>(i % 7);
      if (i % 3 == 0) {
         std::swap(a, b);
      }
      lines.push_back(horizontal ? seg(a, 5, b, 5) : seg(-2, a, -2, b));
   }
   return lines;
}

} // namespace

TEST(BSPTreeTest, WorkedExampleCutsAndDrawsInOrder)
{
   seedRandom(1, 0);
   prefvec<TaggedLine> lines = tagged({seg(0, 0, 0, 10), seg(5, -5, 5, 5), seg(-10, 2, 10, 2), seg(2, 8, 3, 8)});
   BSPNode root;
   root.build(nullptr, 0, lines, nullptr);

   EXPECT_TRUE(sameLine(root.line, seg(0, 0, 0, 10)));
   EXPECT_EQ(root.tag, 0);
   EXPECT_EQ(root.parent, nullptr);
   ASSERT_NE(root.left, nullptr);
   ASSERT_NE(root.right, nullptr);

   const BSPNode* aLeft = root.left;
   EXPECT_TRUE(sameLine(aLeft->line, seg(-10, 2, 0, 2))) << describe(aLeft->line);
   EXPECT_EQ(aLeft->tag, 2);
   EXPECT_EQ(aLeft->left, nullptr);
   EXPECT_EQ(aLeft->right, nullptr);

   const BSPNode* b = root.right;
   EXPECT_TRUE(sameLine(b->line, seg(5, -5, 5, 5)));
   EXPECT_EQ(b->tag, 1);
   ASSERT_NE(b->left, nullptr);
   ASSERT_NE(b->right, nullptr);
   EXPECT_TRUE(sameLine(b->left->line, seg(0, 2, 5, 2))) << describe(b->left->line);
   EXPECT_EQ(b->left->tag, 2);
   ASSERT_NE(b->left->left, nullptr);
   EXPECT_EQ(b->left->right, nullptr);
   EXPECT_TRUE(sameLine(b->left->left->line, seg(2, 8, 3, 8)));
   EXPECT_EQ(b->left->left->tag, 3);
   EXPECT_TRUE(sameLine(b->right->line, seg(5, 2, 10, 2))) << describe(b->right->line);
   EXPECT_EQ(b->right->tag, 2);
   EXPECT_EQ(b->right->left, nullptr);
   EXPECT_EQ(b->right->right, nullptr);

   EXPECT_EQ(b->parent, &root);
   EXPECT_EQ(b->left->left->parent, b->left);

   // Five draws went to the nodes of one to three lines.
   EXPECT_EQ(nextRandom(0), 164693743u);
   // The same seed with five draws thrown away must arrive at the same value, which ties the
   // constant above to the number of draws.
   seedRandom(1, 0);
   for (int i = 0; i < 5; i++) {
      nextRandom(0);
   }
   EXPECT_EQ(nextRandom(0), 164693743u);
   EXPECT_EQ(lines.size(), 4u);
   EXPECT_TRUE(sameLine(lines[2].line, seg(-10, 2, 10, 2)));
}

TEST(BSPTreeTest, SingleLineIsALeafThatTakesOneDraw)
{
   seedRandom(77, 0);
   // The leaf is to use up this first draw, so the draw after the build must be the second one of
   // the seed.
   uint32_t skipped = nextRandom(0);
   (void)skipped;
   uint32_t expectedNext = nextRandom(0);
   seedRandom(77, 0);
   prefvec<TaggedLine> lines;
   lines.push_back(TaggedLine(seg(3, 1, 1, 4), 42));
   BSPNode root;
   root.build(nullptr, 0, lines, nullptr);
   EXPECT_TRUE(sameLine(root.line, seg(3, 1, 1, 4)));
   EXPECT_EQ(root.line.forward, 0);
   EXPECT_EQ(root.tag, 42);
   EXPECT_EQ(root.left, nullptr);
   EXPECT_EQ(root.right, nullptr);
   EXPECT_EQ(nextRandom(0), expectedNext);

   BSPNode empty;
   prefvec<TaggedLine> none;
   // An empty list is accepted at the root, takes the node no further than tag -1 and gives it no
   // left child.
   empty.build(nullptr, 0, none, nullptr);
   EXPECT_EQ(empty.tag, -1);
   EXPECT_EQ(empty.left, nullptr);
}

TEST(BSPTreeTest, PartitionSendsExtensionLeftTouchingRightAndCutsCrossings)
{
   // S is the only steep line near the mean, so it splits the root.
   std::vector<Line> input = {
      seg(0, -10, 0, 10),   // S
      seg(0, 20, 0, 30),    // on S's extension
      seg(5, 1, -5, 1),     // crosses, given right to left
      seg(0, -3, 4, -3),    // touches the extension, otherwise right
      seg(-6, 5, -2, 5),    // left
   };
   prefvec<TaggedLine> lines = tagged(input);
   // Five lines at the root need no draw, so the seed only changes how the two subtrees are split.
   // Which lines end up on which side must be the same for every seed.
   for (uint32_t seed : {1u, 2u, 3u}) {
      seedRandom(seed, 0);
      BSPNode root;
      root.build(nullptr, 0, lines, nullptr);
      ASSERT_EQ(root.tag, 0);
      std::vector<TaggedLine> left = linesOf(root.left);
      std::vector<TaggedLine> right = linesOf(root.right);
      EXPECT_EQ(left.size(), 3u);
      EXPECT_EQ(right.size(), 2u);
      EXPECT_TRUE(holds(left, input[1], 1));
      EXPECT_TRUE(holds(left, seg(-5, 1, 0, 1), 2));
      EXPECT_TRUE(holds(right, seg(0, 1, 5, 1), 2));
      EXPECT_TRUE(holds(right, input[3], 3));
      EXPECT_TRUE(holds(left, input[4], 4));
   }
}

// A plan and its mirror image across x = 0, so that the mean of all lines
// is the origin.
std::vector<Line> withMirror(std::vector<Line> lines)
{
   size_t n = lines.size();
   for (size_t i = 1; i < n; i++) {
      lines.push_back(seg(-lines[i].start().x, lines[i].start().y, -lines[i].end().x, lines[i].end().y));
   }
   return lines;
}

TEST(BSPTreeTest, SplitChoicePrefersAlternatingOrientationNearestTheMean)
{
   struct Case {
      const char* what;
      std::vector<Line> lines;
      std::vector<int> leftChainTags;   // root, root.left, root.left.left...
   };
   // In the second case the mean is (2, 0.125). The diagonal's midpoint (0,0) is about 2 away and
   // that of the steep line, (20,1.5), about 18, yet the steep line wins because it is the only
   // one of the wanted orientation. In the third, the midpoints (-1,1) and (1,1) are both 1 away
   // from the mean (0,1), so position in the list decides.
   const Case cases[] = {
      {"no steep line: nearest midpoint of all",
       {seg(0, 3, 4, 4), seg(0, 0, 4, 0), seg(10, 10, 14, 10), seg(-9, -9, -5, -9)}, {1}},
      {"a 45-degree line is not steep even when nearest",
       {seg(-1, -1, 1, 1), seg(20, 0, 20, 3), seg(-8, 2, -4, 2), seg(-8, -3, -4, -3)}, {1}},
      {"equally near: the earliest",
       {seg(-1, 0, -1, 2), seg(1, 0, 1, 2), seg(-9, 1, -7, 1), seg(7, 1, 9, 1)}, {0}},
      {"zero-length and 45-degree lines only",
       {seg(3, 3, 3, 3), seg(0, 0, 1, 1), seg(5, 5, 6, 6), seg(-2, 0, -1, 1)}, {0}},
      // K (tag 1) is steep and nearest its subtree's mean, but under the
      // steep root the shallow H1 is preferred (and beats H2 by coming first).
      {"under a steep parent a shallow line",
       {seg(0, -30, 0, 30), seg(-10, -1, -10, 1), seg(-14, 4, -6, 4), seg(-14, -4, -6, -4),
        seg(-30, 0, -26, 0), seg(6, 4, 14, 4), seg(6, -4, 14, -4), seg(26, 0, 30, 0)},
       {0, 2}},
      // Under the vertical root no line is shallow, so the 45-degree G (tag 1)
      // at the mean splits next; G is not steep, so below it the steep K
      // (tag 2) wins over the nearer 45-degree X3 (tag 5).
      {"under a 45-degree parent a steep line",
       withMirror({seg(0, -50, 0, 50), seg(-12, -2, -8, 2), seg(-16, 0, -16, 2), seg(-15, -1, -14, 0),
                   seg(-13, 1, -12, 2), seg(-14, 2, -13, 3), seg(-4, 0, -4, -2), seg(-5, 1, -6, 0),
                   seg(-7, -1, -8, -2), seg(-6, -2, -7, -3)}),
       {0, 1, 2}},
   };
   // No seed is needed: every node checked here holds at least four lines, so orientation and
   // distance alone choose its split.
   for (const Case& c : cases) {
      prefvec<TaggedLine> lines = tagged(c.lines);
      BSPNode root;
      root.build(nullptr, 0, lines, nullptr);
      const BSPNode* node = &root;
      for (size_t depth = 0; depth < c.leftChainTags.size(); depth++) {
         ASSERT_NE(node, nullptr) << c.what << " depth " << depth;
         EXPECT_EQ(node->tag, c.leftChainTags[depth]) << c.what << " depth " << depth;
         node = node->left;
      }
   }
}

TEST(BSPTreeTest, SmallNodesDrawFromStreamZero)
{
   prefvec<TaggedLine> lines = tagged({seg(0, 0, 1, 0), seg(0, 2, 1, 2), seg(0, 4, 1, 4)});
   // The pick is the draw modulo 3, so these seeds pick each line in turn.
   for (int want = 0; want < 3; want++) {
      uint32_t seed = 1;
      // Seeds are tried until the first draw gives the wanted remainder; seeding again afterwards
      // lets the build see that same draw.
      for (;; seed++) {
         seedRandom(seed, 0);
         if (nextRandom(0) % 3 == static_cast<uint32_t>(want)) {
            break;
         }
      }
      seedRandom(seed, 0);
      BSPNode root;
      root.build(nullptr, 0, lines, nullptr);
      EXPECT_EQ(root.tag, want) << "seed " << seed;
   }
}

TEST(BSPTreeTest, MatchesPlainRecursionOnMixedPlans)
{
   // Axis-aligned and 45-degree lines on a small integer grid keep every cut
   // point and every sum exact, so the plain recursion must give the very
   // same tree: choices, cuts, draws and the left-before-right order.
   std::mt19937 gen(12345);
   for (int plan = 0; plan < 25; plan++) {
      // The standard fixes the output of the engine but not of the distributions, so plans can
      // differ between libraries. The comparison does not mind, as both builds get the same plan.
      std::uniform_int_distribution<int> coord(-20, 20);
      std::uniform_int_distribution<int> kind(0, 9);
      std::vector<Line> input;
      size_t n = 4 + static_cast<size_t>(plan) * 7;
      for (size_t i = 0; i < n; i++) {
         int x = coord(gen);
         int y = coord(gen);
         // The division yields 0 to 10, so lengths run from 1 to 11. Points without length come
         // only from kind 0.
         int len = 1 + (coord(gen) + 20) / 4;
         switch (kind(gen)) {
         case 0:
            input.push_back(seg(x, y, x, y));
            break;
         case 1:
         case 2:
            input.push_back(seg(x, y, x + len, y + len));
            break;
         case 3:
            input.push_back(seg(x + len, y - len, x, y));
            break;
         case 4:
         case 5:
         case 6:
            input.push_back(seg(x + len, y, x, y));
            break;
         default:
            input.push_back(seg(x, y, x, y + len));
            break;
         }
      }
      if (plan % 5 == 4) {
         // A long run on one line, to go through the collinear path inside a tree.
         for (size_t i = 0; i < 60; i++) {
            double a = static_cast<double>(i % 13) - 6;
            input.push_back(seg(a, 3, a + 1 + static_cast<double>(i % 4), 3));
         }
      }
      prefvec<TaggedLine> lines = tagged(input);
      std::vector<TaggedLine> plain;
      for (size_t i = 0; i < lines.size(); i++) {
         plain.push_back(lines[i]);
      }
      // Both builds start from the same seed, and the draw that follows each is compared as well,
      // because equal trees alone would not reveal a surplus draw at the end.
      seedRandom(static_cast<uint32_t>(plan + 100), 0);
      std::unique_ptr<RefNode> expected = referenceBuild(plain, nullptr);
      uint32_t nextAfterReference = nextRandom(0);

      seedRandom(static_cast<uint32_t>(plan + 100), 0);
      BSPNode root;
      root.build(nullptr, 0, lines, nullptr);
      SCOPED_TRACE("plan " + std::to_string(plan));
      expectSameTree(&root, expected.get());
      EXPECT_EQ(nextRandom(0), nextAfterReference) << "a different number of draws";
   }
}

TEST(BSPTreeTest, CollinearRunsMatchPlainRecursion)
{
   for (bool horizontal : {true, false}) {
      // All other lines lie on the split and go left, so the reference recurses as deep as there
      // are lines. That is why the sizes stay small here and the long run has a test of its own.
      for (size_t n : {31u, 32u, 33u, 40u, 257u}) {
         prefvec<TaggedLine> lines = tagged(collinearRun(n, horizontal));
         std::vector<TaggedLine> plain;
         for (size_t i = 0; i < lines.size(); i++) {
            plain.push_back(lines[i]);
         }
         seedRandom(9, 0);
         std::unique_ptr<RefNode> expected = referenceBuild(plain, nullptr);
         uint32_t nextAfterReference = nextRandom(0);
         seedRandom(9, 0);
         BSPNode root;
         root.build(nullptr, 0, lines, nullptr);
         SCOPED_TRACE((horizontal ? "horizontal " : "vertical ") + std::to_string(n));
         expectSameTree(&root, expected.get());
         EXPECT_EQ(nextRandom(0), nextAfterReference);
      }
   }
}

TEST(BSPTreeTest, TwoHundredThousandCollinearSegmentsBuildAsOneChain)
{
   for (bool horizontal : {true, false}) {
      const size_t n = 200000;
      prefvec<TaggedLine> lines = tagged(collinearRun(n, horizontal));
      auto root = std::make_unique<BSPNode>();
      root->build(nullptr, 0, lines, nullptr);
      size_t depth = 0;
      // A tag may turn up only once. Together with a depth of n this proves that no segment was
      // lost, doubled or cut. The order of the picks does not matter, so no seed is set.
      std::vector<bool> seen(n, false);
      for (const BSPNode* node = root.get(); node != nullptr; node = node->left) {
         ASSERT_EQ(node->right, nullptr);
         ASSERT_GE(node->tag, 0);
         ASSERT_LT(static_cast<size_t>(node->tag), n);
         ASSERT_FALSE(seen[static_cast<size_t>(node->tag)]);
         seen[static_cast<size_t>(node->tag)] = true;
         if (node->left) {
            ASSERT_EQ(node->left->parent, node);
         }
         depth++;
      }
      EXPECT_EQ(depth, n);
      // Freeing the chain must not recurse either.
      root.reset();
   }
}

TEST(BSPTreeTest, ProgressIsPostedOnlyWhenTheTimerAllows)
{
   prefvec<TaggedLine> lines = tagged(collinearRun(20, true));
   {
      ClockOverride clock(&frozenClock);
      RecordingCommunicator comm;
      BSPNode root;
      // The start time equals every later reading, so no time ever passes and nothing may be
      // posted.
      root.build(&comm, frozenClock(), lines, nullptr);
      EXPECT_TRUE(comm.messages.empty());
   }
   {
      ClockOverride clock(&steppingClock);
      RecordingCommunicator comm;
      BSPNode root;
      root.build(&comm, steppingClock(), lines, nullptr);
      // Every node sees more than 500 ms pass, and reports the nodes done.
      ASSERT_EQ(comm.messages.size(), 20u);
      // The value counts the nodes finished before the message: the first carries 0, the twentieth
      // 19.
      for (size_t i = 0; i < comm.messages.size(); i++) {
         EXPECT_EQ(comm.messages[i].first, 3);
         EXPECT_EQ(comm.messages[i].second, static_cast<int>(i));
      }
   }
}

TEST(BSPTreeTest, CancelledBuildThrowsAndLeavesATreeThatFreesCleanly)
{
   struct Case {
      const char* what;
      std::vector<Line> lines;
      size_t cancelAfter;
   };
   std::vector<Line> scattered;
   std::mt19937 gen(7);
   std::uniform_real_distribution<double> coord(-100, 100);
   for (int i = 0; i < 400; i++) {
      scattered.push_back(seg(coord(gen), coord(gen), coord(gen), coord(gen)));
   }
   const Case cases[] = {
      {"scattered lines", scattered, 150},
      {"a collinear run", collinearRun(5000, true), 2000},
      {"before the first node", scattered, 0},
   };
   for (const Case& c : cases) {
      ClockOverride clock(&steppingClock);
      prefvec<TaggedLine> lines = tagged(c.lines);
      RecordingCommunicator comm;
      comm.cancelAfterProgress = c.cancelAfter;
      // The recorder takes 0 as no cancelling at all, so this case has to raise the flag itself.
      if (c.cancelAfter == 0) {
         comm.cancel();
      }
      auto root = std::make_unique<BSPNode>();
      EXPECT_THROW(root->build(&comm, 0, lines, nullptr), Communicator::CancelledException) << c.what;
      // With a limit of 150, the last message is posted when 149 nodes are done. The node that
      // posted it is still completed, and the next one meets the flag, which makes 151 nodes in
      // the tree.
      std::vector<TaggedLine> built = linesOf(root.get());
      if (c.cancelAfter == 0) {
         EXPECT_EQ(root->left, nullptr) << c.what;
         EXPECT_EQ(root->tag, -1) << c.what;
      } else {
         // The node being started when the flag was seen is attached but empty.
         EXPECT_EQ(built.size(), c.cancelAfter + 1) << c.what;
      }
      root.reset();
   }
}

TEST(BSPTreeTest, RebuildingANodeReplacesItsTree)
{
   prefvec<TaggedLine> first = tagged(collinearRun(50, false));
   prefvec<TaggedLine> second = tagged({seg(0, 0, 0, 1)});
   BSPNode root;
   root.build(nullptr, 0, first, nullptr);
   ASSERT_NE(root.left, nullptr);
   // The first build left a chain of 50 nodes below the root. A single line needs no children, so
   // both links must be null again.
   root.build(nullptr, 0, second, nullptr);
   EXPECT_EQ(root.left, nullptr);
   EXPECT_EQ(root.right, nullptr);
   EXPECT_EQ(root.tag, 0);
}

TEST(BSPTreeTest, ZeroLengthSplitLinesDoNotCutOtherLines)
{
   // Points and two diagonals: a point as split line has no direction, and
   // must not cut every other line (at a non-number) into both subtrees.
   std::vector<Line> input;
   for (int i = 0; i < 12; i++) {
      input.push_back(seg(i % 5, i % 3, i % 5, i % 3));
   }
   input.push_back(seg(-3, -3, 3, 3));
   input.push_back(seg(3, -3, -3, 3));
   // The mean is about (1.5, 0.86), and the points (1,1) and (2,1) are nearest to it, about 0.52
   // away, while the diagonals' midpoints are about 1.73 away. With no steep line present, a point
   // therefore splits the root and the other lines all have to pass it uncut.
   prefvec<TaggedLine> lines = tagged(input);
   BSPNode root;
   root.build(nullptr, 0, lines, nullptr);
   std::vector<TaggedLine> built = linesOf(&root);
   for (const TaggedLine& t : built) {
      EXPECT_FALSE(std::isnan(t.line.min.x) || std::isnan(t.line.max.y)) << t.tag;
   }
   // At most the two diagonals are cut, once by each other.
   EXPECT_LE(built.size(), input.size() + 2);
}

TEST(BSPTreeTest, PointOnRightFollowsTheDirectedSplitLine)
{
   BSPNode node;
   prefvec<TaggedLine> lines;
   lines.push_back(TaggedLine(seg(4, 4, 0, 0), 0));
   node.build(nullptr, 0, lines, nullptr);
   struct Case { Point2f p; bool right; };
   // The line is given from (4,4) to (0,0), yet (2,0) counts as right: sides are judged looking
   // from the left end (0,0) to the right end. Points on the line or its extension count as left,
   // except the left end itself, which counts as right.
   const Case cases[] = {
      {{2, 0}, true},
      {{0, 2}, false},
      {{8, 8}, false},
      {{-1, -1}, false},
      {{2, 2}, false},
      {{0, 0}, true},
      {{4, 4}, false},
   };
   for (const Case& c : cases) {
      EXPECT_EQ(node.isPointOnRight(c.p), c.right) << c.p.x << "," << c.p.y;
   }
   BSPNode point;
   prefvec<TaggedLine> one;
   one.push_back(TaggedLine(seg(1, 1, 1, 1), 0));
   point.build(nullptr, 0, one, nullptr);
   // A split line without length has no sides, and the answer for another point is then right.
   EXPECT_TRUE(point.isPointOnRight(Point2f(5, 5)));
}

TEST(BSPTreeTest, EmptiedSlotsOfTheInputAreSkipped)
{
   prefvec<TaggedLine> lines = tagged({seg(0, 0, 0, 4), seg(1, 0, 1, 4), seg(2, 0, 2, 4)});
   // The neighbours keep their places and tags when slot 1 is emptied, so the tree must hold tags
   // 0 and 2 and no node for the gap.
   lines.free_at(1);
   seedRandom(1, 0);
   BSPNode root;
   root.build(nullptr, 0, lines, nullptr);
   // Two lines remain, so a draw decides which becomes the root; collecting the whole tree makes
   // the checks independent of that.
   std::vector<TaggedLine> built = linesOf(&root);
   EXPECT_EQ(built.size(), 2u);
   EXPECT_TRUE(holds(built, seg(0, 0, 0, 4), 0));
   EXPECT_TRUE(holds(built, seg(2, 0, 2, 4), 2));
}
