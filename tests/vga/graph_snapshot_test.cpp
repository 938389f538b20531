/*
 * Checks that a GraphSnapshot taken from a PointMap gives the same answers as the map's own nodes:
 * which cells a cell sees, in what order a search finds them and at what depth. The graph, and any
 * links or states under test, are set up before the snapshot is taken. SearchMarks holds the state
 * of a search apart from the snapshot, while the nodes' search writes m_misc and m_extent into the
 * map itself. So marks.clear() or resetSearch has to come before each new search. Further tests
 * cover cell numbering, merge partners, a map without a grid and a poll that throws.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "visibility_plans.h"
#include "vga/graphsnapshot.h"

namespace {

// Puts each cell back to the state a node's search starts from: m_misc at 0 and m_extent at the
// cell itself. Traces of an earlier search would otherwise make extractUnseen leave cells out.
void resetSearch(PointMap& map)
{
   for (short x = 0; x < map.cols; x++) {
      for (short y = 0; y < map.rows; y++) {
         map.getPoint(PixelRef(x, y)).m_misc = 0;
         map.getPoint(PixelRef(x, y)).m_extent = PixelRef(x, y);
      }
   }
}

std::vector<PixelRef> sorted(std::vector<PixelRef> cells)
{
   std::sort(cells.begin(), cells.end());
   return cells;
}

std::vector<PixelRef> asVector(const pvector<PixelRef>& cells)
{
   std::vector<PixelRef> out;
   for (size_t i = 0; i < cells.size(); i++) {
      out.push_back(cells[i]);
   }
   return out;
}

// The depth of every cell reached from start, by the node's own search over
// the map's misc words and extents.
std::map<PixelRef, int> referenceDepths(PointMap& map, const PixelRef& start)
{
   resetSearch(map);
   std::map<PixelRef, int> depth;
   std::vector<pvector<PixelRef>> levels(1);
   levels[0].push_back(start);
   // The start is not found by an extraction, so it has to be marked by hand, or a neighbour could
   // find it as new.
   map.getPoint(start).m_misc = 1;
   for (size_t k = 0; levels[k].size() > 0; k++) {
      levels.emplace_back();
      for (size_t i = 0; i < levels[k].size(); i++) {
         const PixelRef q = levels[k][i];
         GridPoint& cell = map.getPoint(q);
         // A value of -1 means the cell was already expanded. Skipping it keeps the first depth
         // written, which is the smallest because levels are worked through in order.
         if (!cell.filled() || !cell.m_node || cell.m_misc == -1) {
            continue;
         }
         depth[q] = static_cast<int>(k);
         cell.m_node->extractUnseen(levels[k + 1], map);
         cell.m_misc = -1;
      }
   }
   return depth;
}

// The same search over the snapshot and its marks.
std::map<PixelRef, int> snapshotDepths(const GraphSnapshot& graph, SearchMarks& marks, const PixelRef& start)
{
   marks.clear();
   std::map<PixelRef, int> depth;
   std::vector<std::vector<PixelRef>> levels(1);
   levels[0].push_back(start);
   marks.mark(graph, start);
   for (size_t k = 0; !levels[k].empty(); k++) {
      // Added before the loop takes references into levels[k]: growing the outer vector may move
      // the inner ones, while pushing into levels[k + 1] leaves levels[k] where it is.
      levels.emplace_back();
      for (const PixelRef& q : levels[k]) {
         // The depth map does the work that m_misc == -1 does in referenceDepths: a cell with a
         // depth is not expanded again.
         if (!graph.isUsable(q) || depth.count(q) != 0) {
            continue;
         }
         depth[q] = static_cast<int>(k);
         marks.extractUnseen(graph, graph.index(q), levels[k + 1]);
      }
   }
   return depth;
}

// One way of making the graph; the name goes into the failure messages to tell which one went
// wrong.
struct Plan
{
   const char* name;
   std::function<void(PointMap&)> build;
};

const std::vector<Plan>& plans()
{
   // An ASSERT_TRUE inside a lambda returns from the lambda only, so a failed makeGraph is
   // recorded but the calling test runs on.
   static const std::vector<Plan> all = {
       {"full graph", [](PointMap& m) { ASSERT_TRUE(m.makeGraph(nullptr, false, -1.0)); }},
       {"graph within 3.5", [](PointMap& m) { ASSERT_TRUE(m.makeGraph(nullptr, false, 3.5)); }},
       {"boundary graph", [](PointMap& m) { ASSERT_TRUE(m.makeGraph(nullptr, true, -1.0)); }},
   };
   return all;
}

} // namespace

TEST(GraphSnapshot, EachCellSeesWhatItsNodeSees)
{
   for (const Plan& plan : plans()) {
      PlanMap room = partitionedRoom();
      PointMap& map = room.map();
      plan.build(map);
      const GraphSnapshot graph(map, 3);
      SearchMarks marks(graph);
      size_t usable = 0;
      for (short x = 0; x < map.cols; x++) {
         for (short y = 0; y < map.rows; y++) {
            const PixelRef p(x, y);
            const GridPoint& cell = map.getPoint(p);
            const bool hasNode = cell.filled() && cell.m_node != nullptr;
            ASSERT_EQ(graph.isUsable(p), hasNode) << plan.name << " " << x << "," << y;
            if (!hasNode) {
               continue;
            }
            usable++;
            const size_t i = graph.index(p);
            const std::vector<PixelRef> expected = seenCells(map, p);

            std::vector<PixelRef> walked;
            graph.forEachUsableSeen(i, [&](const PixelRef& c) { walked.push_back(c); });
            // Sorted because the order of this walk is not under test. Sorting keeps duplicates,
            // so a cell visited twice still fails.
            EXPECT_EQ(sorted(walked), expected) << plan.name << " " << x << "," << y;
            EXPECT_EQ(graph.seenCount(i), expected.size()) << plan.name << " " << x << "," << y;

            std::vector<PixelRef> indexed;
            // This walk is filtered by isUsableCell before comparing, whereas forEachUsableSeen is
            // compared as it comes.
            graph.forEachSeenIndex(i, [&](size_t v) {
               if (graph.isUsableCell(v)) {
                  indexed.push_back(graph.cellOf(v));
               }
            });
            EXPECT_EQ(sorted(indexed), expected) << plan.name << " " << x << "," << y;

            // A fresh extraction takes every point seen, in the node's order.
            resetSearch(map);
            pvector<PixelRef> reference;
            cell.m_node->extractUnseen(reference, map);
            marks.clear();
            std::vector<PixelRef> extracted;
            marks.extractUnseen(graph, i, extracted);
            EXPECT_EQ(extracted, asVector(reference)) << plan.name << " " << x << "," << y;
            // The cell itself was not marked here, so the marks must be exactly the cells handed
            // out, each once.
            EXPECT_EQ(marks.markedCount(), extracted.size());
            // A second extraction of the same search finds nothing new.
            std::vector<PixelRef> again;
            marks.extractUnseen(graph, i, again);
            EXPECT_TRUE(again.empty()) << plan.name << " " << x << "," << y;
         }
      }
      EXPECT_EQ(graph.usableCount(), usable) << plan.name;
      EXPECT_EQ(static_cast<int>(usable), map.getPointCount()) << plan.name;
   }
}

TEST(GraphSnapshot, SearchesReachEveryCellAtTheDepthOfTheNodesOwnSearch)
{
   for (const Plan& plan : plans()) {
      PlanMap room = partitionedRoom();
      PointMap& map = room.map();
      plan.build(map);
      const GraphSnapshot graph(map, 2);
      SearchMarks marks(graph);
      for (short x = 0; x < map.cols; x++) {
         for (short y = 0; y < map.rows; y++) {
            const PixelRef p(x, y);
            if (!graph.isUsable(p)) {
               continue;
            }
            // Comparing the whole maps checks both sides: a cell reached by only one of the
            // searches fails just as a wrong depth does.
            EXPECT_EQ(snapshotDepths(graph, marks, p), referenceDepths(map, p))
                << plan.name << " from " << x << "," << y;
         }
      }
   }
}

TEST(GraphSnapshot, CellsKeepTheirNumberInEveryLayoutAndTheirPartner)
{
   PlanMap room = partitionedRoom();
   PointMap& map = room.map();
   ASSERT_TRUE(map.makeGraph(nullptr, false, -1.0));
   const GraphSnapshot before(map, 1);
   EXPECT_FALSE(before.hasMerges());
   ASSERT_TRUE(map.linkCellPair(PixelRef(2, 2), PixelRef(10, 8)));
   const GraphSnapshot graph(map, 1);
   EXPECT_TRUE(graph.hasMerges());
   EXPECT_EQ(graph.partner(graph.index(PixelRef(2, 2))), PixelRef(10, 8));
   EXPECT_EQ(graph.partner(graph.index(PixelRef(10, 8))), PixelRef(2, 2));
   // A default PixelRef stands for no partner.
   EXPECT_EQ(graph.partner(graph.index(PixelRef(1, 1))), PixelRef());

   // Ordinals number the usable cells alone, in index order. If only cells 4 and 7 of ten were
   // usable, they would have ordinals 0 and 1, and the other eight would answer 2, the usable
   // count, which is one past the last ordinal.
   uint32_t ordinal = 0;
   for (size_t i = 0; i < graph.cellCount(); i++) {
      const PixelRef p = graph.cellOf(i);
      EXPECT_EQ(graph.index(p), i);
      // The bit of a cell depends on the layout, so a bit must be turned back, and looked up in
      // usableBits, with the layout it was made for.
      for (CellLayout layout : {BY_ROW, BY_COLUMN}) {
         EXPECT_EQ(graph.cellOfBit(graph.bitOf(p, layout), layout), p);
         EXPECT_EQ(testBit(graph.usableBits(layout), graph.bitOf(p, layout)), graph.isUsableCell(i));
      }
      if (graph.isUsableCell(i)) {
         EXPECT_EQ(graph.ordinal(i), ordinal);
         EXPECT_EQ(graph.cellOfOrdinal(ordinal), i);
         ordinal++;
      }
      else {
         EXPECT_EQ(graph.ordinal(i), graph.usableCount());
      }
   }
   EXPECT_EQ(ordinal, graph.usableCount());
}

TEST(GraphSnapshot, SemiFilledPointsOffTheEvenLatticeAreMarked)
{
   PlanMap room = partitionedRoom();
   PointMap& map = room.map();
   ASSERT_TRUE(map.makeGraph(nullptr, false, -1.0));
   // A semi-filled point is on the lattice only when both coordinates are even, so one odd
   // coordinate, as in (3, 2), is enough to mark it.
   const std::vector<std::pair<PixelRef, bool>> cases = {
       {PixelRef(2, 2), false}, {PixelRef(3, 2), true}, {PixelRef(2, 3), true}, {PixelRef(3, 3), true}};
   for (const auto& c : cases) {
      map.getPoint(c.first).m_state |= GridPoint::SEMIFILLED;
   }
   const GraphSnapshot graph(map, 1);
   for (const auto& c : cases) {
      EXPECT_EQ(graph.isOffSemiLattice(graph.index(c.first)), c.second) << c.first.x << "," << c.first.y;
   }
   // Both coordinates are odd, but the point is not semi-filled, so it is not marked.
   EXPECT_FALSE(graph.isOffSemiLattice(graph.index(PixelRef(5, 3))));
}

TEST(GraphSnapshot, AMapWithoutAGridGivesAnEmptySnapshot)
{
   PointMap map;
   const GraphSnapshot graph(map, 4);
   EXPECT_EQ(graph.cellCount(), 0u);
   EXPECT_EQ(graph.usableCount(), 0u);
   EXPECT_FALSE(graph.hasMerges());
   SearchMarks marks(graph);
   EXPECT_EQ(marks.markedCount(), 0u);
}

TEST(GraphSnapshot, APollThatThrowsEndsTheGathering)
{
   PlanMap room = partitionedRoom();
   ASSERT_TRUE(room.map().makeGraph(nullptr, false, -1.0));
   // The exception has to reach the caller both with a single thread and with several.
   for (int threads : {1, 4}) {
      int polls = 0;
      EXPECT_THROW(GraphSnapshot(room.map(), threads,
                                 [&] {
                                    polls++;
                                    throw std::runtime_error("cancelled");
                                 }),
                   std::runtime_error)
          << threads;
      EXPECT_GE(polls, 1) << threads;
      // Without a poll nothing stops it.
      EXPECT_EQ(GraphSnapshot(room.map(), threads).usableCount(), filledCells(room.map()).size());
   }
}
