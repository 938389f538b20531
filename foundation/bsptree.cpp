#include "foundation/bsptree.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "foundation/communicator.h"
#include "foundation/pexception.h"
#include "foundation/progresstimer.h"
#include "foundation/randomstreams.h"

namespace {

// The exact sum of a multiset of doubles, rounded to the nearest double only
// when read. Because nothing is lost as terms come and go, the mean midpoint
// of a node's lines does not depend on the order of the lines, and a run of
// nodes that each drop one line can update it instead of summing again.
class ExactSum
{
public:
   void add(double v) { accumulate(v, false); }
   void remove(double v) { accumulate(v, true); }
   double value() const;

private:
   // Fixed point in units of 2^-1074 (the smallest subnormal), two's
   // complement: 2^32 terms of the largest double still fit.
   static constexpr int LIMBS = 36;
   uint64_t m_limbs[LIMBS] = {};
   long long m_nan = 0;
   long long m_posInf = 0;
   long long m_negInf = 0;

   void accumulate(double v, bool subtract);
   void addAt(uint64_t mantissa, int offset);
   void subtractAt(uint64_t mantissa, int offset);
};

void ExactSum::accumulate(double v, bool subtract)
{
   long long step = subtract ? -1 : 1;
   if (std::isnan(v)) {
      m_nan += step;
      return;
   }
   if (std::isinf(v)) {
      (v > 0 ? m_posInf : m_negInf) += step;
      return;
   }
   if (v == 0.0) {
      return;
   }
   int exponent = 0;
   double fraction = std::frexp(v, &exponent);
   bool negative = fraction < 0.0;
   uint64_t mantissa = static_cast<uint64_t>(std::ldexp(std::fabs(fraction), 53));
   int offset = exponent - 53 + 1074;
   if (offset < 0) {
      // A subnormal: the bits shifted out are zero.
      mantissa >>= -offset;
      offset = 0;
   }
   if (negative != subtract) {
      subtractAt(mantissa, offset);
   } else {
      addAt(mantissa, offset);
   }
}

void ExactSum::addAt(uint64_t mantissa, int offset)
{
   int k = offset / 64;
   int b = offset % 64;
   uint64_t low = mantissa << b;
   uint64_t high = b == 0 ? 0 : mantissa >> (64 - b);
   uint64_t before = m_limbs[k];
   m_limbs[k] += low;
   uint64_t carry = m_limbs[k] < before ? 1 : 0;
   uint64_t add = high + carry;
   for (int j = k + 1; j < LIMBS && add != 0; j++) {
      before = m_limbs[j];
      m_limbs[j] += add;
      add = m_limbs[j] < before ? 1 : 0;
   }
}

void ExactSum::subtractAt(uint64_t mantissa, int offset)
{
   int k = offset / 64;
   int b = offset % 64;
   uint64_t low = mantissa << b;
   uint64_t high = b == 0 ? 0 : mantissa >> (64 - b);
   uint64_t before = m_limbs[k];
   m_limbs[k] -= low;
   uint64_t borrow = m_limbs[k] > before ? 1 : 0;
   uint64_t sub = high + borrow;
   for (int j = k + 1; j < LIMBS && sub != 0; j++) {
      before = m_limbs[j];
      m_limbs[j] -= sub;
      sub = m_limbs[j] > before ? 1 : 0;
   }
}

double ExactSum::value() const
{
   if (m_nan > 0 || (m_posInf > 0 && m_negInf > 0)) {
      return std::numeric_limits<double>::quiet_NaN();
   }
   if (m_posInf > 0) {
      return std::numeric_limits<double>::infinity();
   }
   if (m_negInf > 0) {
      return -std::numeric_limits<double>::infinity();
   }
   uint64_t mag[LIMBS];
   std::copy(m_limbs, m_limbs + LIMBS, mag);
   bool negative = (mag[LIMBS - 1] >> 63) != 0;
   if (negative) {
      uint64_t carry = 1;
      for (int j = 0; j < LIMBS; j++) {
         mag[j] = ~mag[j] + carry;
         carry = (carry != 0 && mag[j] == 0) ? 1 : 0;
      }
   }
   int h = LIMBS - 1;
   while (h >= 0 && mag[h] == 0) {
      h--;
   }
   if (h < 0) {
      return 0.0;
   }
   int top = h * 64 + 63 - __builtin_clzll(mag[h]);
   double result;
   if (top <= 52) {
      // Below 2^-1021 every multiple of 2^-1074 is a double.
      result = std::ldexp(static_cast<double>(mag[0]), -1074);
   } else {
      int low = top - 63;
      uint64_t window;
      bool sticky = false;
      if (low < 0) {
         window = mag[0] << -low;
      } else {
         int k = low / 64;
         int b = low % 64;
         window = mag[k] >> b;
         if (b != 0) {
            window |= mag[k + 1] << (64 - b);
            sticky = (mag[k] & ((uint64_t(1) << b) - 1)) != 0;
         }
         for (int j = 0; j < k && !sticky; j++) {
            sticky = mag[j] != 0;
         }
      }
      uint64_t mantissa = window >> 11;
      uint64_t rest = window & 0x7FF;
      if (rest > 0x400 || (rest == 0x400 && (sticky || (mantissa & 1) != 0))) {
         mantissa++;
      }
      int exponent = top - 52 - 1074;
      if (mantissa == (uint64_t(1) << 53)) {
         mantissa >>= 1;
         exponent++;
      }
      result = std::ldexp(static_cast<double>(mantissa), exponent);
   }
   return negative ? -result : result;
}

[[noreturn]] void outOfMemory(size_t bytes)
{
   throw pexception(pexception::MEMORY_ALLOCATION, bytes);
}

template <class Vec, class Item>
void append(Vec& v, Item&& item)
{
   try {
      v.push_back(std::forward<Item>(item));
   } catch (const std::bad_alloc&) {
      outOfMemory((v.capacity() == 0 ? 1 : 2 * v.capacity()) * sizeof(typename Vec::value_type));
   }
}

template <class T>
std::vector<T> sizedVector(size_t n, const T& value)
{
   try {
      return std::vector<T>(n, value);
   } catch (const std::bad_alloc&) {
      outOfMemory(n * sizeof(T));
   }
}

BSPNode* newNode()
{
   try {
      return new BSPNode;
   } catch (const std::bad_alloc&) {
      outOfMemory(sizeof(BSPNode));
   }
}

using LineList = std::vector<TaggedLine>;

bool isSteep(const Line& l) { return l.height() > l.width(); }
bool isShallow(const Line& l) { return l.width() > l.height(); }

Point2f meanMidpoint(const ExactSum& sumX, const ExactSum& sumY, size_t n)
{
   double twice = 2.0 * static_cast<double>(n);
   return Point2f(sumX.value() / twice, sumY.value() / twice);
}

// The first line, in list order, of those accepted whose midpoint is
// nearest to the mean; lines.size() when none is accepted.
template <class Accept>
size_t nearestToMean(const LineList& lines, const Point2f& mean, Accept accept)
{
   size_t pick = lines.size();
   double best = 0.0;
   for (size_t i = 0; i < lines.size(); i++) {
      if (!accept(lines[i].line)) {
         continue;
      }
      double d = dist(lines[i].line.midpoint(), mean);
      if (pick == lines.size() || d < best) {
         pick = i;
         best = d;
      }
   }
   return pick;
}

// Up to three lines are picked by a draw from stream 0; more by the midpoint
// nearest the mean of all midpoints, preferring the orientation that
// alternates with the parent's (steep under a line that is not steep).
size_t chooseSplit(const LineList& lines, const BSPNode* parent)
{
   size_t n = lines.size();
   if (n <= 3) {
      return static_cast<size_t>(nextRandom(0) % static_cast<uint32_t>(n));
   }
   ExactSum sumX;
   ExactSum sumY;
   for (const TaggedLine& t : lines) {
      sumX.add(t.line.min.x + t.line.max.x);
      sumY.add(t.line.min.y + t.line.max.y);
   }
   Point2f mean = meanMidpoint(sumX, sumY, n);
   bool preferSteep = parent == nullptr || !isSteep(parent->line);
   size_t pick = nearestToMean(lines, mean, [preferSteep](const Line& l) {
      return preferSteep ? isSteep(l) : isShallow(l);
   });
   if (pick == n) {
      pick = nearestToMean(lines, mean, [](const Line&) { return true; });
   }
   return pick;
}

// Which side of a directed split line points fall on: positive left,
// negative right. The left end itself is on the line, and so is any point
// whose side is not a number (a zero-length split line has no direction):
// counting those as crossings would cut every other line at a non-number and
// double the work at each level below.
class SplitSide
{
public:
   explicit SplitSide(const Line& split)
       : m_left(split.leftEnd()), m_direction(split.rightEnd() - split.leftEnd())
   {
      m_direction.normalise();
   }

   double operator()(const Point2f& x) const
   {
      if (x == m_left) {
         return 0.0;
      }
      Point2f v = x - m_left;
      v.normalise();
      double side = cross(m_direction, v);
      return std::isnan(side) ? 0.0 : side;
   }

private:
   Point2f m_left;
   Point2f m_direction;
};

// Live positions of a fixed sorted order, each holding its line's index in
// list order: the earliest live line of a range, and the nearest live
// positions either side of a point, in O(log n).
class LiveOrder
{
public:
   explicit LiveOrder(const std::vector<int>& listIndexAt)
   {
      m_size = 1;
      while (m_size < listIndexAt.size()) {
         m_size *= 2;
      }
      m_min = sizedVector<int>(2 * m_size, EMPTY);
      std::copy(listIndexAt.begin(), listIndexAt.end(), m_min.begin() + static_cast<long>(m_size));
      for (size_t i = m_size - 1; i >= 1; i--) {
         m_min[i] = std::min(m_min[2 * i], m_min[2 * i + 1]);
      }
   }

   bool contains(size_t pos) const { return m_min[pos + m_size] != EMPTY; }

   void erase(size_t pos)
   {
      size_t i = pos + m_size;
      m_min[i] = EMPTY;
      for (i >>= 1; i >= 1; i >>= 1) {
         m_min[i] = std::min(m_min[2 * i], m_min[2 * i + 1]);
      }
   }

   // The smallest list index held in [lo, hi); EMPTY when none is live.
   int earliest(size_t lo, size_t hi) const
   {
      int best = EMPTY;
      for (lo += m_size, hi += m_size; lo < hi; lo >>= 1, hi >>= 1) {
         if (lo & 1) {
            best = std::min(best, m_min[lo++]);
         }
         if (hi & 1) {
            best = std::min(best, m_min[--hi]);
         }
      }
      return best;
   }

   // The first live position at or after pos; -1 when none.
   long firstFrom(size_t pos) const
   {
      if (pos >= m_size) {
         return -1;
      }
      size_t i = pos + m_size;
      if (m_min[i] != EMPTY) {
         return static_cast<long>(pos);
      }
      for (;;) {
         if (i == 1) {
            return -1;
         }
         if ((i & 1) == 0 && m_min[i + 1] != EMPTY) {
            i = i + 1;
            break;
         }
         i >>= 1;
      }
      while (i < m_size) {
         i = m_min[2 * i] != EMPTY ? 2 * i : 2 * i + 1;
      }
      return static_cast<long>(i - m_size);
   }

   // The last live position before pos; -1 when none.
   long lastBefore(size_t pos) const
   {
      if (pos == 0) {
         return -1;
      }
      size_t i = pos - 1 + m_size;
      if (m_min[i] != EMPTY) {
         return static_cast<long>(pos - 1);
      }
      for (;;) {
         if (i == 1) {
            return -1;
         }
         if ((i & 1) == 1 && m_min[i - 1] != EMPTY) {
            i = i - 1;
            break;
         }
         i >>= 1;
      }
      while (i < m_size) {
         i = m_min[2 * i + 1] != EMPTY ? 2 * i + 1 : 2 * i;
      }
      return static_cast<long>(i - m_size);
   }

private:
   static constexpr int EMPTY = INT_MAX;
   size_t m_size = 1;
   std::vector<int> m_min;
};

enum class RunAxis { none, horizontal, vertical };

// Lines that all lie on one horizontal (or one vertical) line, each with a
// length, and small enough that no sum or square used below can overflow.
RunAxis collinearRunAxis(const LineList& lines)
{
   const double limit = 1e150;
   const Line& first = lines.front().line;
   bool horizontal = first.min.y == first.max.y && first.width() > 0.0;
   bool vertical = first.min.x == first.max.x && first.height() > 0.0;
   for (const TaggedLine& t : lines) {
      const Line& l = t.line;
      if (!(std::fabs(l.min.x) <= limit && std::fabs(l.max.x) <= limit &&
            std::fabs(l.min.y) <= limit && std::fabs(l.max.y) <= limit)) {
         return RunAxis::none;
      }
      horizontal = horizontal && l.min.y == first.min.y && l.max.y == first.min.y && l.width() > 0.0;
      vertical = vertical && l.min.x == first.min.x && l.max.x == first.min.x && l.height() > 0.0;
      if (!horizontal && !vertical) {
         return RunAxis::none;
      }
   }
   return horizontal ? RunAxis::horizontal : RunAxis::vertical;
}

// Below this many lines a collinear run is not worth its index.
constexpr size_t RUN_MIN = 32;
// A run hands its last lines back to the general build, which also draws the
// random picks of the smallest nodes.
constexpr size_t RUN_TAIL = 8;

struct WorkItem
{
   BSPNode* node;   // null: a new child of parent, on the side leftSide says
   BSPNode* parent;
   bool leftSide;
   LineList lines;
   long long lastReport;
};

class TreeBuilder
{
public:
   explicit TreeBuilder(Communicator* comm) : m_comm(comm) {}

   void run(WorkItem first)
   {
      append(m_stack, std::move(first));
      while (!m_stack.empty()) {
         WorkItem item = std::move(m_stack.back());
         m_stack.pop_back();
         buildNode(item);
      }
   }

private:
   Communicator* m_comm;
   long long m_nodesBuilt = 0;
   std::vector<WorkItem> m_stack;

   void poll(long long& lastReport)
   {
      if (m_comm == nullptr) {
         return;
      }
      if (m_comm->isCancelled()) {
         throw Communicator::CancelledException();
      }
      if (intervalElapsed(lastReport, 500)) {
         m_comm->postMessage(Communicator::CURRENT_RECORD,
                             static_cast<int>(std::min<long long>(m_nodesBuilt, INT_MAX)));
      }
   }

   BSPNode* nodeFor(WorkItem& item)
   {
      if (item.node != nullptr) {
         return item.node;
      }
      BSPNode* node = newNode();
      (item.leftSide ? item.parent->left : item.parent->right) = node;
      return node;
   }

   void fill(BSPNode* node, const TaggedLine& chosen)
   {
      node->line = chosen.line;
      node->tag = chosen.tag;
      m_nodesBuilt++;
   }

   void buildNode(WorkItem& item)
   {
      BSPNode* node = nodeFor(item);
      poll(item.lastReport);
      node->parent = item.parent;
      if (item.lines.empty()) {
         return;
      }
      if (item.lines.size() >= RUN_MIN) {
         RunAxis axis = collinearRunAxis(item.lines);
         if (axis != RunAxis::none) {
            buildCollinearRun(item, node, axis == RunAxis::horizontal);
            return;
         }
      }
      size_t c = chooseSplit(item.lines, item.parent);
      TaggedLine chosen = item.lines[c];
      fill(node, chosen);

      LineList leftList;
      LineList rightList;
      const Line& split = chosen.line;
      SplitSide side(split);
      int axis = split.width() < split.height() ? 1 : 0;
      for (size_t i = 0; i < item.lines.size(); i++) {
         if (i == c) {
            continue;
         }
         const TaggedLine& entry = item.lines[i];
         Point2f l = entry.line.leftEnd();
         Point2f r = entry.line.rightEnd();
         double s1 = side(l);
         double s2 = side(r);
         if (s1 >= 0.0 && s2 >= 0.0) {
            append(leftList, entry);
         } else if (s1 <= 0.0 && s2 <= 0.0) {
            append(rightList, entry);
         } else {
            Point2f p = split.pointAtCoordinate(intersectionCoordinate(split, entry.line, axis, 0.0), axis);
            TaggedLine first(Line(l, p), entry.tag);
            TaggedLine second(Line(p, r), entry.tag);
            LineList& firstList = s1 >= 0.0 ? leftList : rightList;
            LineList& secondList = s1 >= 0.0 ? rightList : leftList;
            if (first.line.length() != 0.0) {
               append(firstList, first);
            }
            if (second.line.length() != 0.0) {
               append(secondList, second);
            }
         }
      }
      // The node's own list is no longer needed once split: freeing it now
      // keeps a deep tree from holding a list per level.
      LineList().swap(item.lines);
      // The stack pops the left side first, and the whole left subtree
      // before the right side.
      if (!rightList.empty()) {
         append(m_stack, WorkItem{nullptr, node, false, std::move(rightList), item.lastReport});
      }
      if (!leftList.empty()) {
         append(m_stack, WorkItem{nullptr, node, true, std::move(leftList), item.lastReport});
      }
   }

   // Lines on one axis-aligned line all lie on each split line's extension,
   // so each node of the run sends every other line left, whole: a chain. The
   // same choices as the general build are made in O(log n) a node: the
   // distance from a midpoint to the mean only grows with the midpoint's
   // distance along the axis, so the nearest lines lie next to the mean in
   // midpoint order, and the earliest of the equally near ones is found in a
   // range of that order.
   void buildCollinearRun(WorkItem& item, BSPNode* node, bool horizontal)
   {
      const LineList& lines = item.lines;
      size_t n = lines.size();
      auto keyOf = [&](size_t i) {
         Point2f m = lines[i].line.midpoint();
         return horizontal ? m.x : m.y;
      };
      std::vector<int> listIndexAt = sizedVector<int>(n, 0);
      for (size_t i = 0; i < n; i++) {
         listIndexAt[i] = static_cast<int>(i);
      }
      std::stable_sort(listIndexAt.begin(), listIndexAt.end(),
                       [&](int a, int b) { return keyOf(static_cast<size_t>(a)) < keyOf(static_cast<size_t>(b)); });
      std::vector<double> sortedKey = sizedVector<double>(n, 0.0);
      std::vector<size_t> positionOf = sizedVector<size_t>(n, 0);
      for (size_t pos = 0; pos < n; pos++) {
         sortedKey[pos] = keyOf(static_cast<size_t>(listIndexAt[pos]));
         positionOf[static_cast<size_t>(listIndexAt[pos])] = pos;
      }
      LiveOrder live(listIndexAt);
      ExactSum sumX;
      ExactSum sumY;
      for (const TaggedLine& t : lines) {
         sumX.add(t.line.min.x + t.line.max.x);
         sumY.add(t.line.min.y + t.line.max.y);
      }

      size_t count = n;
      long long lastReport = item.lastReport;
      for (;;) {
         Point2f mean = meanMidpoint(sumX, sumY, count);
         auto distanceAt = [&](size_t pos) {
            return dist(lines[static_cast<size_t>(listIndexAt[pos])].line.midpoint(), mean);
         };
         double meanKey = horizontal ? mean.x : mean.y;
         size_t pivot = static_cast<size_t>(
             std::lower_bound(sortedKey.begin(), sortedKey.end(), meanKey) - sortedKey.begin());
         double best = std::numeric_limits<double>::infinity();
         long below = live.lastBefore(pivot);
         long above = live.firstFrom(pivot);
         if (below >= 0) {
            best = std::min(best, distanceAt(static_cast<size_t>(below)));
         }
         if (above >= 0) {
            best = std::min(best, distanceAt(static_cast<size_t>(above)));
         }
         // Before the pivot distances fall with the position, after it they
         // rise: [from, to) holds every position at the best distance.
         size_t lo = 0;
         size_t hi = pivot;
         while (lo < hi) {
            size_t mid = lo + (hi - lo) / 2;
            if (distanceAt(mid) <= best) {
               hi = mid;
            } else {
               lo = mid + 1;
            }
         }
         size_t from = lo;
         lo = pivot;
         hi = n;
         while (lo < hi) {
            size_t mid = lo + (hi - lo) / 2;
            if (distanceAt(mid) <= best) {
               lo = mid + 1;
            } else {
               hi = mid;
            }
         }
         size_t to = lo;
         size_t c = static_cast<size_t>(live.earliest(from, to));

         fill(node, lines[c]);
         live.erase(positionOf[c]);
         sumX.remove(lines[c].line.min.x + lines[c].line.max.x);
         sumY.remove(lines[c].line.min.y + lines[c].line.max.y);
         count--;

         BSPNode* child = newNode();
         node->left = child;
         if (count < RUN_TAIL) {
            LineList rest;
            for (size_t i = 0; i < n; i++) {
               if (live.contains(positionOf[i])) {
                  append(rest, lines[i]);
               }
            }
            append(m_stack, WorkItem{child, node, true, std::move(rest), lastReport});
            return;
         }
         poll(lastReport);
         child->parent = node;
         node = child;
      }
   }
};

} // namespace

BSPNode::~BSPNode()
{
   // Rotations turn each subtree into a right-leaning list that is freed
   // node by node: no recursion and no allocation, whatever the depth.
   for (BSPNode* cur : {left, right}) {
      while (cur != nullptr) {
         if (cur->left != nullptr) {
            BSPNode* l = cur->left;
            cur->left = l->right;
            l->right = cur;
            cur = l;
         } else {
            BSPNode* next = cur->right;
            cur->right = nullptr;
            delete cur;
            cur = next;
         }
      }
   }
   left = nullptr;
   right = nullptr;
}

void BSPNode::build(Communicator* comm, long long lastReport, const prefvec<TaggedLine>& lines,
                    BSPNode* parent_)
{
   // A node built again starts from nothing, so an earlier tree is not leaked.
   {
      BSPNode old;
      old.left = left;
      old.right = right;
      left = nullptr;
      right = nullptr;
   }
   line = Line();
   tag = -1;

   LineList own;
   try {
      own.reserve(lines.size());
   } catch (const std::bad_alloc&) {
      outOfMemory(lines.size() * sizeof(TaggedLine));
   }
   // An owning vector may hold an emptied slot; it holds no line.
   for (size_t i = 0; i < lines.size(); i++) {
      if (const TaggedLine* entry = lines.pointerAt(i)) {
         own.push_back(*entry);
      }
   }
   TreeBuilder(comm).run(WorkItem{this, parent_, true, std::move(own), lastReport});
}

bool BSPNode::isPointOnRight(const Point2f& p) const
{
   Point2f l = line.leftEnd();
   Point2f u = line.rightEnd() - l;
   u.normalise();
   Point2f v = p - l;
   v.normalise();
   double side = cross(u, v);
   return side < 0.0 || std::isnan(side);
}
