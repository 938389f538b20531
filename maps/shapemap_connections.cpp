/*
 * Keeps the connection graph of a shape map: finds neighbours through the grid and exact line
 * tests, records joins and unjoins made by hand, and keeps the Connectivity column in step.
 * Connectors run parallel to the shapes, and the indices in them are shape positions, not
 * references. Manual changes are held as pairs with the smaller index first, in links for added
 * connections and unlinks for removed ones. Rebuilding the whole graph discards both lists, while
 * importing unlinks feeds pairs from text through the same path as a single disconnect.
 */
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "maps/shapemap.h"

using namespace shapegeom;

// Scales with the size of the map, so the test does not depend on the units of the plan: an extent
// of 1000 gives 1e-9.
double ShapeMap::connectionTolerance() const
{
   return extent(region) * 1e-12;
}

// Cost: one connection query for the shape, then one sorted insertion per
// neighbour.
int ShapeMap::connectIntersected(int index, bool lineMode)
{
   if (index < 0 || index >= getShapeCount()) {
      return 0;
   }
   int c = attributes.getOrInsertColumn("Connectivity");
   lockColumn(c);
   int l = lineMode ? attributes.getOrInsertLockedColumn("Line Length") : -1;
   // Looked up again because adding the Line Length column may have come in between, so the code
   // does not count on the earlier position still holding.
   c = attributes.getColumnIndex("Connectivity");
   // Must come before connectors is indexed below, both for this shape and for the neighbours that
   // connectBackToNeighbours reaches.
   while (connectors.size() < shapes.size()) {
      connectors.push_back(Connector());
   }
   double tol = connectionTolerance();
   int ref = refAt(index);
   pvector<int>& list = connectors[static_cast<size_t>(index)].connections;
   int n = lineMode ? getLineConnections(ref, list, tol) : getShapeConnections(ref, list, tol);
   attributes.setValue(index, c, static_cast<float>(n));
   if (lineMode) {
      attributes.setValue(index, l, static_cast<float>(shapeAt(index).perimeter));
   }
   connectBackToNeighbours(index, c);
   return n;
}

// Gives each shape in the list of index an entry pointing back. It expects a connector for every
// listed shape, which connectIntersected provides before calling it.
void ShapeMap::connectBackToNeighbours(int index, int column)
{
   pvector<int>& list = connectors[static_cast<size_t>(index)].connections;
   for (size_t k = 0; k < list.size(); k++) {
      int j = list[k];
      // A shape may list itself; it needs no entry back.
      if (j == index) {
         continue;
      }
      connectors[static_cast<size_t>(j)].connections.insert_sorted(index, 0);
      adjustConnectivity(j, column, 1);
   }
}

// Merges the crossings into out and keeps what was there, so the return value is the number of
// crossings found, not the length of out. An unknown reference, a shape that is not a line or a
// missing grid gives 0 and leaves out alone.
int ShapeMap::getLineConnections(int ref, pvector<int>& out, double tol)
{
   int index = indexOfRef(ref);
   if (index == -1 || shapeAt(index).type != SHAPE_LINE || !hasGrid()) {
      return 0;
   }
   std::vector<int> crossing;
   lineCrossings(index, crossing, tol);
   for (int k : crossing) {
      out.insert_sorted(k, 0);
   }
   return static_cast<int>(crossing.size());
}

// Binary search over the sorted references: those before lo are smaller than ref, those from hi on
// are not. With references 2, 5 and 9, looking for 5 narrows to position 1; looking for 6 stops at
// position 2, where 9 does not match, and gives -1. An empty map gives -1 too.
int ShapeMap::indexOfRef(int ref) const
{
   size_t lo = 0, hi = shapes.size();
   while (lo < hi) {
      size_t mid = lo + (hi - lo) / 2;
      if (shapes.key(mid) < ref) {
         lo = mid + 1;
      } else {
         hi = mid;
      }
   }
   return lo < shapes.size() && shapes.key(lo) == ref ? static_cast<int>(lo) : -1;
}

// Cost: the cells along the line and the entries they list, then one
// crossing test per distinct candidate.
void ShapeMap::lineCrossings(int index, std::vector<int>& out, double tol) const
{
   out.clear();
   const VemoShape& line = shapeAt(index);
   if (line.type != SHAPE_LINE || !hasGrid()) {
      return;
   }
   const int ownRef = refAt(index);
   std::vector<int> candidates;
   pvector<PixelRef> cells = cellsOnLine(line.region, 1);
   for (size_t c = 0; c < cells.size(); c++) {
      if (!inGrid(cells[c].x, cells[c].y)) {
         continue;
      }
      const ShapeCell& cell = cellAt(cells[c].x, cells[c].y);
      for (size_t i = 0; i < cell.size(); i++) {
         const ShapeRef& entry = cell[i];
         // Only entries tagged SHAPE_CENTRE make a candidate, and the line's own entries are left
         // out so that it never crosses itself.
         if (entry.shapeRef != ownRef && (entry.tags & SHAPE_CENTRE)) {
            candidates.push_back(entry.shapeRef);
         }
      }
   }
   // Two lines can share several cells, so a reference may have been gathered many times. Sorting
   // brings repeats together for unique, and each pair is then tested once.
   std::sort(candidates.begin(), candidates.end());
   candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
   const double touch = touchingDistance(region);
   for (int ref : candidates) {
      int k = indexOfRef(ref);
      if (k == -1 || shapeAt(k).type != SHAPE_LINE) {
         continue;
      }
      const Line& r = shapeAt(k).region;
      // Each line's own test scales the tolerance by the other line's
      // length, so a line ending on another could be found touching from
      // one side only; the larger of the two makes the pair one question,
      // asked the same from either line.
      const double t = tol * std::max(diagonal(r), diagonal(line.region));
      // The products of that test grow with the lines' lengths and with the
      // rounding of far coordinates; a line ending within the touching
      // distance of another meets it wherever the plan sits.
      if ((rectsOverlap(r, line.region, t) && r.intersects(line.region, t)) ||
          linesMeetWithin(r, line.region, touch)) {
         out.push_back(k);
      }
   }
   std::sort(out.begin(), out.end());
}

// Adds a link at one end only; the connector of the other shape is not touched. A direction of 1
// goes to the forward links, any other value to the back links.
bool ShapeMap::connectDirected(int index, int direction, int segment, int8_t dir, float weight)
{
   if (index < 0 || static_cast<size_t>(index) >= connectors.size()) {
      return false;
   }
   Connector& connector = connectors[static_cast<size_t>(index)];
   SegmentLinks& list = direction == 1 ? connector.forwardLinks : connector.backLinks;
   keyvaluepair<SegmentRef, float> link;
   link.key = SegmentRef(dir, segment);
   link.value = weight;
   // The link is there already. Returning before the table is touched keeps it from being counted
   // or weighted twice.
   if (list.insert_sorted(link, 0) == -1) {
      return true;
   }
   int c = attributes.getOrInsertLockedColumn("Connectivity");
   int w = attributes.getOrInsertLockedColumn("Weighted Connectivity");
   c = attributes.getColumnIndex("Connectivity");
   adjustConnectivity(index, c, 1);
   float old = attributes.getValue(index, w);
   // A value of -1 stands for no weight so far, so the first weight replaces it instead of being
   // added: 2.5 gives 2.5, and a further 1.5 gives 4.
   attributes.changeValue(index, w, old == -1.0f ? weight : old + weight);
   return true;
}

bool ShapeMap::connectUndirected(int a, int b, bool refresh)
{
   int c = attributes.getOrInsertLockedColumn("Connectivity");
   int count = static_cast<int>(connectors.size());
   if (a == b || a < 0 || b < 0 || a >= count || b >= count) {
      return false;
   }
   // Smaller index first, so joining 7 to 3 and 3 to 7 look up the same pair (3, 7).
   OrderedIntPair pair(std::min(a, b), std::max(a, b));
   // A pair that was unjoined earlier is restored by dropping its unlink record, with no new link
   // added. Otherwise it becomes a manual link, unless either side already lists the other.
   int64_t at = unlinks.find_index(pair);
   if (at != -1) {
      unlinks.remove_at(static_cast<size_t>(at));
   } else {
      if (connectors[static_cast<size_t>(a)].connections.find_index(b) != -1 ||
          connectors[static_cast<size_t>(b)].connections.find_index(a) != -1) {
         return false;
      }
      links.insert_sorted(pair, 0);
   }
   connectors[static_cast<size_t>(a)].connections.insert_sorted(b, 0);
   connectors[static_cast<size_t>(b)].connections.insert_sorted(a, 0);
   adjustConnectivity(a, c, 1);
   adjustConnectivity(b, c, 1);
   if (refresh) {
      refreshIfDisplayed(c);
   }
   return true;
}

// Brings the cached displayed column up to date from the table and rebuilds
// the display when it shows the given column.
void ShapeMap::refreshIfDisplayed(int column)
{
   getDisplayedAttribute();
   if (displayedAttribute == column) {
      displayInvalid = 1;
      attributes.setDisplayColumn(column, true);
      displayInvalid = 0;
   }
}

bool ShapeMap::disconnect(int a, int b, bool refresh)
{
   int c = attributes.getColumnIndex("Connectivity");
   int count = static_cast<int>(connectors.size());
   if (a == b || a < 0 || b < 0 || a >= count || b >= count) {
      return false;
   }
   OrderedIntPair pair(std::min(a, b), std::max(a, b));
   // The mirror of connectUndirected: a manual link is simply forgotten, while any other
   // connection is recorded in unlinks. A pair not connected on both sides is refused.
   int64_t at = links.find_index(pair);
   if (at != -1) {
      links.remove_at(static_cast<size_t>(at));
   } else {
      if (connectors[static_cast<size_t>(a)].connections.find_index(b) == -1 ||
          connectors[static_cast<size_t>(b)].connections.find_index(a) == -1) {
         return false;
      }
      unlinks.insert_sorted(pair, 0);
   }
   if (c == -1) {
      return true;
   }
   pvector<int>& la = connectors[static_cast<size_t>(a)].connections;
   pvector<int>& lb = connectors[static_cast<size_t>(b)].connections;
   int64_t ia = la.find_index(b);
   if (ia != -1) {
      la.remove_at(static_cast<size_t>(ia));
   }
   int64_t ib = lb.find_index(a);
   if (ib != -1) {
      lb.remove_at(static_cast<size_t>(ib));
   }
   adjustConnectivity(a, c, -1);
   adjustConnectivity(b, c, -1);
   if (refresh && getDisplayedAttribute() == c) {
      displayInvalid = 1;
      setDisplayedAttribute(c);
   }
   return true;
}

// If shape 0 lists 1 but 1 does not list 0, then 1 gains 0. The list being walked never changes
// underneath the loop, because a shape's own index is skipped and the insertion goes to another
// connector.
void ShapeMap::symmetriseConnections()
{
   const size_t n = connectors.size();
   for (size_t i = 0; i < n; i++) {
      const pvector<int>& list = connectors[i].connections;
      for (size_t k = 0; k < list.size(); k++) {
         const int j = list[k];
         if (j >= 0 && static_cast<size_t>(j) < n && static_cast<size_t>(j) != i) {
            connectors[static_cast<size_t>(j)].connections.insert_sorted(static_cast<int>(i), 0);
         }
      }
   }
}

void ShapeMap::makeAllConnections()
{
   if (!hasGraph) {
      return;
   }
   // Starts from nothing: the table with all its columns and both manual lists go, so joins and
   // unjoins made by hand do not survive.
   connectors.clear_and_free();
   clearTable();
   links.clear_and_free();
   unlinks.clear_and_free();
   int c = attributes.insertColumn("Connectivity");
   lockColumn(c);
   double tol = connectionTolerance();
   for (int i = 0; i < getShapeCount(); i++) {
      attributes.insertRow(refAt(i));
      connectors.push_back(Connector());
      getShapeConnections(refAt(i), connectors[static_cast<size_t>(i)].connections, tol);
   }
   // A shape that finds another touching is found by it as well, whichever
   // of the two tests is the more lenient.
   symmetriseConnections();
   // Counts are written in a second pass because symmetriseConnections can lengthen any list. If
   // shape 0 finds 2 but 2 misses 0, counting earlier would store 1 and 0 where both should have
   // 1.
   for (int i = 0; i < getShapeCount(); i++) {
      attributes.setValue(attributes.getRowIndex(refAt(i)), c,
                          static_cast<float>(connectors[static_cast<size_t>(i)].connections.size()));
   }
   displayedAttribute = c;
   refreshDisplay();
}

// Reads a decimal integer as strtol does; false when the field does not
// begin with a number. An empty field reads as 0.
static bool readField(const std::string& field, long& value)
{
   if (field.empty()) {
      value = 0;
      return true;
   }
   const char* begin = field.c_str();
   char* end = nullptr;
   // strtol sets errno on overflow but does not clear it on success, so an old error would
   // otherwise reject a good number. Text after the digits is accepted: "12ab" reads as 12, while
   // "ab" fails.
   errno = 0;
   value = std::strtol(begin, &end, 10);
   return end != begin && errno == 0;
}

// Each line holds two numbers separated by a tab. With a keyColumn of -1 they are shape indices;
// otherwise they are values to look up in that column. All lines are parsed before anything is
// disconnected, so a line without a tab returns false with the map unchanged.
bool ShapeMap::importUnlinks(std::istream& stream, int keyColumn)
{
   if (keyColumn < -1 || keyColumn >= attributes.getColumnCount()) {
      return false;
   }
   std::vector<std::pair<long, long>> pairs;
   std::string line;
   while (std::getline(stream, line)) {
      if (!line.empty() && line.back() == '\r') {
         line.pop_back();
      }
      if (line.empty()) {
         continue;
      }
      size_t tab = line.find('\t');
      if (tab == std::string::npos) {
         return false;
      }
      size_t tab2 = line.find('\t', tab + 1);
      std::string first = line.substr(0, tab);
      // Anything after a second tab is ignored. In "12<tab>7<tab>x" the tabs are at 2 and 4, so
      // the second field is one character from position 3, the 7.
      std::string second = line.substr(tab + 1, tab2 == std::string::npos ? std::string::npos
                                                                          : tab2 - tab - 1);
      long a = 0, b = 0;
      // A line whose fields are not numbers, such as a row of column titles, is passed over and
      // does not stop the import.
      if (!readField(first, a) || !readField(second, b)) {
         continue;
      }
      pairs.emplace_back(a, b);
   }
   int count = getShapeCount();
   auto toIndex = [&](long v) -> int {
      return v >= 0 && v < count ? static_cast<int>(v) : -1;
   };
   std::vector<std::pair<int, int>> resolved;
   if (keyColumn != -1) {
      AttributeIndex index;
      index.makeIndex(attributes, keyColumn, false);
      const ValuePair* first = index.size() > 0 ? &index[0] : nullptr;
      const ValuePair* last = first + index.size();
      auto rowOf = [&](long v) -> int {
         const double target = static_cast<double>(v);
         // Finds the first entry not below the target, which needs the index in ascending order.
         // Among values 3, 8 and 8, looking for 8 gives the first of the two; looking for 5 lands
         // on an 8, which differs, and gives -1. An empty index also gives -1.
         const ValuePair* found = std::lower_bound(
             first, last, target, [](const ValuePair& pair, double t) { return pair.value < t; });
         return found != last && found->value == target ? found->index : -1;
      };
      for (auto& [a, b] : pairs) {
         resolved.emplace_back(toIndex(rowOf(a)), toIndex(rowOf(b)));
      }
   } else {
      for (auto& [a, b] : pairs) {
         resolved.emplace_back(toIndex(a), toIndex(b));
      }
   }
   for (auto& [a, b] : resolved) {
      if (a != -1 && b != -1) {
         // Refresh is off for each pair, so a long list rebuilds the display at most once, after
         // the loop.
         disconnect(a, b, false);
      }
   }
   refreshIfDisplayed(attributes.getColumnIndex("Connectivity"));
   return true;
}

// Takes the single selected shape as s and the shape at p as t, trying polygons first and then the
// closest line. The selection is cleared only on success, so a miss leaves it for another try.
static bool pickAtPoint(ShapeMap& map, const Point2f& p, int& s, int& t)
{
   if (map.selection.size() != 1) {
      return false;
   }
   s = map.selection[0];
   t = map.polygonAtPoint(p);
   if (t == -1) {
      t = map.getClosestLine(p);
   }
   if (t == -1) {
      return false;
   }
   map.clearSelection();
   return true;
}

bool ShapeMap::joinAtPoint(const Point2f& p)
{
   int s, t;
   if (!pickAtPoint(*this, p, s, t)) {
      return false;
   }
   connectUndirected(s, t, true);
   return true;
}

bool ShapeMap::unjoinAtPoint(const Point2f& p)
{
   int s, t;
   if (!pickAtPoint(*this, p, s, t)) {
      return false;
   }
   disconnect(s, t, true);
   return true;
}

// Moves first and tests afterwards, and stops at the size of the list. From -1 with two links it
// gives true, true, then false, and stays false on further calls.
bool ShapeMap::nextLinkLine()
{
   if (linkCursor < static_cast<int>(links.size())) {
      linkCursor++;
   }
   return linkCursor < static_cast<int>(links.size());
}

Line ShapeMap::getLinkLine()
{
   if (linkCursor < 0 || linkCursor >= static_cast<int>(links.size())) {
      return Line();
   }
   const OrderedIntPair& pair = links[static_cast<size_t>(linkCursor)];
   return Line(shapeAt(pair.a).centroid, shapeAt(pair.b).centroid);
}

bool ShapeMap::nextUnlinkPoint()
{
   if (unlinkCursor < static_cast<int>(unlinks.size())) {
      unlinkCursor++;
   }
   return unlinkCursor < static_cast<int>(unlinks.size());
}

Point2f ShapeMap::getUnlinkPoint()
{
   if (unlinkCursor < 0 || unlinkCursor >= static_cast<int>(unlinks.size())) {
      return Point2f(0.0, 0.0);
   }
   const OrderedIntPair& pair = unlinks[static_cast<size_t>(unlinkCursor)];
   const Line& a = shapeAt(pair.a).region;
   const Line& b = shapeAt(pair.b).region;
   // Measures along the longer side of a. On a vertical line every point has the same x, so only y
   // can single out the crossing: from (0, 0) to (0, 10) the width 0 is below the height 10 and
   // axis 1 is used.
   int axis = width(a) < height(a) ? 1 : 0;
   double v = intersectionCoordinate(a, b, axis, 1e-9);
   return a.pointAtCoordinate(v, axis);
}
