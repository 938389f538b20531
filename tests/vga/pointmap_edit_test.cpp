/*
 * Drives the editing of a point grid over small drawn rooms: filling from a seed, toggling,
 * removing, selecting, linking cells in pairs, and undoing. The usual fixture is a square room
 * whose walls run along the outer cells of an 11 x 11 grid with cell (x, y) centred on point (x,
 * y), so a fill takes the 9 x 9 = 81 cells inside. That fill is the first undo step, and later
 * edits stack on it. The drawing is created before the maps that point into it, so it outlives
 * them.
 */
#include <gtest/gtest.h>

#include "foundation/progresstimer.h"
#include "pointmap_testutil.h"

namespace {

bool onBoundary(int x, int y) { return x == 0 || y == 0 || x == 10 || y == 10; }

// A clock that jumps a second at every reading, so every progress check
// fires.
long long jumpingClock()
{
   // The reading carries over between calls and wraps from 99000 to 0, so one step in a hundred
   // goes backwards.
   static long long now = 0;
   now = (now + 1000) % 100000;
   return now;
}

// Swaps in a clock for one scope. The old clock comes back in the destructor, so a failed ASSERT
// or an exception cannot leave the fake clock running for later tests.
class ClockGuard
{
public:
   explicit ClockGuard(ProgressClock clock) : m_old(setProgressClock(clock)) {}
   ~ClockGuard() { setProgressClock(m_old); }

private:
   ProgressClock m_old;
};

// Is cancelled before the work starts, so the first progress check that fires ends it.
class CancellingCommunicator : public RecordingCommunicator
{
public:
   CancellingCommunicator() { cancel(); }
};

} // namespace

TEST(PointMapFill, SquareRoomFillsItsInteriorWithAnEdgeRing)
{
   auto drawing = makeSquareRoom();
   PointMaps maps(drawing.get());
   PointMap& map = fillSquareRoom(maps);
   EXPECT_EQ(map.getPointCount(), 81);
   EXPECT_EQ(countCells(map, GridPoint::FILLED), 81);
   // The outermost ring of the 9 x 9 interior: 81 - 7 x 7 = 32. The mask counts cells that have
   // both bits, not either.
   EXPECT_EQ(countCells(map, GridPoint::FILLED | GridPoint::EDGE), 32);
   EXPECT_TRUE(map.m_linesApplied);
   for (int x = 0; x <= 10; x++) {
      for (int y = 0; y <= 10; y++) {
         const GridPoint& cell = map.getPoint(PixelRef(x, y));
         if (onBoundary(x, y)) {
            EXPECT_EQ(cell.m_state, GridPoint::EMPTY | GridPoint::BLOCKED) << x << "," << y;
            EXPECT_GT(cell.m_crossingLines.size(), 0u);
         } else {
            bool ring = x == 1 || y == 1 || x == 9 || y == 9;
            EXPECT_EQ(cell.edge(), ring) << x << "," << y;
            EXPECT_EQ(cell.m_misc, 1);
            EXPECT_EQ(cell.m_crossingLines.size(), 0u);
         }
      }
   }
   // The whole fill is one undo step, so a single call empties all 81 cells and a second finds
   // nothing to undo.
   EXPECT_TRUE(map.revertPointEdit());
   EXPECT_EQ(map.getPointCount(), 0);
   EXPECT_EQ(countCells(map, GridPoint::FILLED), 0);
   EXPECT_EQ(map.m_undoCounter, 0);
   EXPECT_FALSE(map.revertPointEdit());
}

TEST(PointMapFill, CrossingLinesAreClippedToTheirCell)
{
   auto drawing = makeSquareRoom();
   PointMaps maps(drawing.get());
   PointMap& map = fillSquareRoom(maps);
   // The corner cell holds both walls that meet there, each cut to the box.
   const GridPoint& corner = map.getPoint(PixelRef(0, 0));
   // The box of cell (0, 0) runs from -0.5 to 0.5 on both axes, while the walls are 10 long; the
   // 1e-9 below allows for rounding in the cut.
   ASSERT_EQ(corner.m_crossingLines.size(), 2u);
   for (size_t i = 0; i < corner.m_crossingLines.size(); i++) {
      const Line& line = corner.m_crossingLines[i].value();
      EXPECT_GE(line.min.x, -0.5 - 1e-9);
      EXPECT_LE(line.max.x, 0.5 + 1e-9);
      EXPECT_GE(line.min.y, -0.5 - 1e-9);
      EXPECT_LE(line.max.y, 0.5 + 1e-9);
   }
   EXPECT_EQ(corner.m_crossingLines[0].key(), 0);
   EXPECT_EQ(corner.m_crossingLines[1].key(), 3);
}

TEST(PointMapFill, RefusedSeedsChangeNothing)
{
   auto drawing = makeSquareRoom();
   PointMaps maps(drawing.get());
   PointMap& map = fillSquareRoom(maps);
   // One seed in a cell that is already filled, one far outside the grid, and one just outside,
   // since the first column starts at x = -0.5. A refused fill must not add an undo step either.
   const Point2f seeds[] = {Point2f(5, 5), Point2f(50, 5), Point2f(-0.6, 5)};
   for (const Point2f& seed : seeds) {
      EXPECT_FALSE(map.floodFillPoints(seed, 0, nullptr));
      EXPECT_EQ(map.m_undoCounter, 1);
      EXPECT_EQ(map.getPointCount(), 81);
   }
}

TEST(PointMapFill, FillKindsGiveTheirStates)
{
   struct Case
   {
      int kind;
      int state;
      int points;
   };
   // Kinds other than semi and augment are full fills; an augment fill marks
   // cells without making points of them.
   const Case cases[] = {{0, GridPoint::FILLED, 1}, {1, GridPoint::FILLED | GridPoint::SEMIFILLED, 1},
                         {-1, GridPoint::FILLED, 1}, {7, GridPoint::FILLED, 1},
                         {2, GridPoint::AUGMENTED, 0}};
   for (const Case& c : cases) {
      auto drawing = makeDrawing({{Point2f(0, 0), Point2f(0, 4)}, {Point2f(20, 0), Point2f(20, 4)}},
                                 Rect2f(Point2f(0, 0), Point2f(20, 4)));
      PointMaps maps(drawing.get());
      maps.appendNewMap(pstring("Map"));
      PointMap& map = maps.getDisplayedPointMap();
      ASSERT_TRUE(map.defineGrid(1.0, Point2f(0, 0)));
      RecordingCommunicator comm;
      ASSERT_TRUE(map.floodFillPoints(Point2f(10, 2), c.kind, &comm)) << c.kind;
      // One record for each cell of the 21 x 5 grid, although only 19 x 5 get filled: the walls
      // block the columns x = 0 and x = 20.
      EXPECT_EQ(comm.records, 21 * 5);
      const GridPoint& seed = map.getPoint(PixelRef(10, 2));
      EXPECT_EQ(seed.m_state, c.state) << c.kind;
      EXPECT_EQ(countCells(map, c.state), 19 * 5) << c.kind;
      EXPECT_EQ(map.getPointCount(), c.points * 19 * 5) << c.kind;
      // This cell lies beside the left wall and so carries the edge bit as well, which is masked
      // off to compare the rest.
      EXPECT_EQ(map.getPoint(PixelRef(1, 0)).m_state & ~GridPoint::EDGE, c.state);
      EXPECT_TRUE(map.getPoint(PixelRef(1, 0)).edge());
      if (c.kind == 2) {
         EXPECT_FALSE(map.floodFillPoints(Point2f(10, 2), 2, nullptr))
             << "an augmented seed is already visited";
      }
   }
}

TEST(PointMapFill, SemiFillUndoLeavesTheSemiBit)
{
   auto drawing = makeSquareRoom();
   PointMaps maps(drawing.get());
   maps.appendNewMap(pstring("Room"));
   PointMap& map = maps.getDisplayedPointMap();
   ASSERT_TRUE(map.defineGrid(1.0, Point2f(0, 0)));
   ASSERT_TRUE(map.floodFillPoints(Point2f(5, 5), 1, nullptr));
   EXPECT_EQ(map.getPoint(PixelRef(5, 5)).m_state, 10);
   ASSERT_TRUE(map.revertPointEdit());
   // The fill leaves 10, which is 8 + 2. Undo turns the 2 into a 1 and keeps the 8, so a cell
   // emptied this way still differs from one that is plainly EMPTY.
   EXPECT_EQ(map.getPoint(PixelRef(5, 5)).m_state, 9);
}

TEST(PointMapFill, WallBetweenRoomsStopsTheFillButADoorLetsItThrough)
{
   struct Case
   {
      double doorTop;
      int points;
   };
   // Two rooms of 3 x 3 points side by side, x 0..8, a wall at x = 4 from
   // y = 0 up to doorTop. Through the door the fill takes the right room
   // and the two door cells (4, 2) and (4, 3); (4, 1) has the wall's end
   // running through its centre, so no step reaches it.
   const Case cases[] = {{4.0, 9}, {1.6, 9 + 9 + 2}};
   // A wall up to 4.0 closes the gap and leaves the left room's 9 points. One up to 1.6 still
   // reaches into cell (4, 2), whose box starts at y = 1.5, but stops short of its centre, so the
   // fill can pass there.
   for (const Case& c : cases) {
      auto drawing = makeDrawing({{Point2f(0, 0), Point2f(8, 0)},
                                  {Point2f(8, 0), Point2f(8, 4)},
                                  {Point2f(8, 4), Point2f(0, 4)},
                                  {Point2f(0, 4), Point2f(0, 0)},
                                  {Point2f(4, 0), Point2f(4, c.doorTop)}},
                                 Rect2f(Point2f(0, 0), Point2f(8, 4)));
      PointMaps maps(drawing.get());
      maps.appendNewMap(pstring("Rooms"));
      PointMap& map = maps.getDisplayedPointMap();
      ASSERT_TRUE(map.defineGrid(1.0, Point2f(0, 0)));
      ASSERT_TRUE(map.floodFillPoints(Point2f(2, 2), 0, nullptr));
      EXPECT_EQ(map.getPointCount(), c.points) << c.doorTop;
      EXPECT_TRUE(map.getPoint(PixelRef(3, 2)).edge());
   }
   // The same short wall without the rooms, this time with the seed placed on the cell where the
   // wall runs through the centre.
   auto drawing = makeDrawing({{Point2f(4, 0), Point2f(4, 1.6)}}, Rect2f(Point2f(0, 0), Point2f(8, 4)));
   PointMaps maps(drawing.get());
   maps.appendNewMap(pstring("Open"));
   PointMap& map = maps.getDisplayedPointMap();
   ASSERT_TRUE(map.defineGrid(1.0, Point2f(0, 0)));
   ASSERT_TRUE(map.floodFillPoints(Point2f(4, 1), 0, nullptr));
   const GridPoint& seed = map.getPoint(PixelRef(4, 1));
   EXPECT_TRUE(seed.filled() && seed.blocked() && seed.edge()) << "a blocked seed is filled as an edge";
}

TEST(PointMapFill, CancelledFillKeepsItsStampedCells)
{
   ClockGuard clock(jumpingClock);
   auto drawing = makeSquareRoom();
   PointMaps maps(drawing.get());
   maps.appendNewMap(pstring("Room"));
   PointMap& map = maps.getDisplayedPointMap();
   ASSERT_TRUE(map.defineGrid(1.0, Point2f(0, 0)));
   CancellingCommunicator comm;
   EXPECT_THROW(map.floodFillPoints(Point2f(5, 5), 0, &comm), Communicator::CancelledException);
   // The exception leaves a partly filled map behind. The cells done so far are still recorded as
   // an undo step, so the revert below can clear them.
   EXPECT_GT(map.getPointCount(), 0);
   EXPECT_LT(map.getPointCount(), 81);
   ASSERT_TRUE(map.revertPointEdit());
   EXPECT_EQ(map.getPointCount(), 0);
}

TEST(PointMapEdit, ToggleChangesOneCellPerStep)
{
   auto drawing = makeSquareRoom();
   PointMaps maps(drawing.get());
   PointMap& map = fillSquareRoom(maps);
   EXPECT_FALSE(map.toggleCell(Point2f(30, 30), true));
   // Setting a cell to the state it already has succeeds without adding an undo step, whereas a
   // point off the grid is refused.
   EXPECT_TRUE(map.toggleCell(Point2f(5, 5), true)) << "already filled";
   EXPECT_EQ(map.m_undoCounter, 1);
   // A wall cell can be filled by hand although the flood fill left it out; it keeps its BLOCKED
   // bit.
   EXPECT_TRUE(map.toggleCell(Point2f(0, 0), true));
   EXPECT_EQ(map.getPoint(PixelRef(0, 0)).m_state, GridPoint::FILLED | GridPoint::BLOCKED);
   EXPECT_EQ(map.getPointCount(), 82);
   EXPECT_TRUE(map.toggleCell(Point2f(1, 1), false));
   EXPECT_EQ(map.getPoint(PixelRef(1, 1)).m_state, GridPoint::EMPTY) << "edge bit goes";
   EXPECT_EQ(map.getPointCount(), 81);
   EXPECT_EQ(map.m_undoCounter, 3);
   // Steps come back in reverse order: first (1, 1) is refilled, giving 82 points, then (0, 0) is
   // emptied, giving 81 again.
   EXPECT_TRUE(map.revertPointEdit());
   EXPECT_TRUE(map.getPoint(PixelRef(1, 1)).filled());
   EXPECT_TRUE(map.revertPointEdit());
   EXPECT_TRUE(map.getPoint(PixelRef(0, 0)).empty());
   EXPECT_EQ(map.getPointCount(), 81);
}

TEST(PointMapEdit, RemovingWithoutSelectionEmptiesEveryPointAndUndoRefills)
{
   auto drawing = makeSquareRoom();
   PointMaps maps(drawing.get());
   PointMap& map = fillSquareRoom(maps);
   // Gives the removal a link to clean up; emptied cells must not stay in the link list.
   map.linkCellPair(PixelRef(2, 2), PixelRef(7, 7));
   ASSERT_TRUE(map.removePoints());
   EXPECT_EQ(map.getPointCount(), 0);
   EXPECT_EQ(countCells(map, GridPoint::FILLED), 0);
   EXPECT_EQ(map.m_mergeLinks.size(), 0u);
   EXPECT_TRUE(map.mergeLinksConsistent());
   EXPECT_FALSE(map.removePoints());
   ASSERT_TRUE(map.revertPointEdit());
   EXPECT_EQ(map.getPointCount(), 81);
   EXPECT_EQ(countCells(map, GridPoint::FILLED), 81);
}

TEST(PointMapEdit, RemovingARegionSelectionTakesOnlySelectedCells)
{
   auto drawing = makeSquareRoom();
   PointMaps maps(drawing.get());
   PointMap& map = fillSquareRoom(maps);
   Rect2f first(Point2f(1, 1), Point2f(2, 2));
   ASSERT_TRUE(map.selectRegion(first, false));
   EXPECT_EQ(map.m_selectionState, PointMap::SELECTION_SINGLE);
   EXPECT_EQ(map.getSelectionKeys().size(), 4u);
   // Deselect one cell inside the bounds by hand: it must survive removal.
   map.getPoint(PixelRef(2, 2)).m_state &= ~GridPoint::SELECTED;
   // Removal goes by each cell's SELECTED bit and not by the selected region or its keys, so three
   // of the four cells go: 81 - 3 = 78.
   ASSERT_TRUE(map.removePoints());
   EXPECT_EQ(map.getPointCount(), 78);
   EXPECT_TRUE(map.getPoint(PixelRef(2, 2)).filled());
   EXPECT_TRUE(map.getPoint(PixelRef(1, 2)).empty());
   EXPECT_EQ(map.m_selectionState, PointMap::SELECTION_NONE);
   EXPECT_EQ(map.getSelectionKeys().size(), 0u);
}

TEST(PointMapEdit, RemovingSelectedPointsLeavesNoRowSelected)
{
   auto drawing = makeSquareRoom();
   PointMaps maps(drawing.get());
   PointMap& map = fillSquareRoom(maps);
   // The graph has to come first, as the attribute table has rows to select only after it.
   ASSERT_TRUE(map.makeGraph(nullptr, false, -1.0));
   const AttributeTable& table = map.getAttributeTable();
   Rect2f first(Point2f(1, 1), Point2f(2, 2));
   ASSERT_TRUE(map.selectRegion(first, false));
   ASSERT_EQ(table.selectionCount, 4);
   ASSERT_TRUE(map.removePoints());
   EXPECT_EQ(table.selectionCount, 0);
   EXPECT_EQ(table.selectionTotal, 0.0);
   // A fresh selection of one cell must count 1, which it would not if the removed rows had left
   // anything in the totals.
   Rect2f next(Point2f(5, 5), Point2f(5, 5));
   ASSERT_TRUE(map.selectRegion(next, false));
   EXPECT_EQ(table.selectionCount, 1);
}

TEST(PointMapEdit, SelectionStatesAndRegions)
{
   auto drawing = makeSquareRoom();
   PointMaps maps(drawing.get());
   PointMap& map = fillSquareRoom(maps);
   // Corners that lie off the cell centres. The call snaps the caller's rectangle to the cells it
   // took, here (1, 1) to (2, 2), which is four cells.
   Rect2f region(Point2f(0.6, 0.7), Point2f(2.2, 2.4));
   ASSERT_TRUE(map.selectRegion(region, true)) << "add without a selection acts as a new one";
   EXPECT_EQ(map.m_selectionState, PointMap::SELECTION_SINGLE);
   EXPECT_EQ(map.getSelectionKeys().size(), 4u);
   EXPECT_DOUBLE_EQ(region.min.x, 1.0);
   EXPECT_DOUBLE_EQ(region.max.y, 2.0);
   Rect2f more(Point2f(5, 5), Point2f(5, 5));
   ASSERT_TRUE(map.selectRegion(more, true));
   EXPECT_EQ(map.m_selectionState, PointMap::SELECTION_ADDED);
   EXPECT_EQ(map.getSelectionKeys().size(), 5u);
   // The map's own region keeps the corner as first given, 0.6 and not the snapped 1.0, and grows
   // to take in the added cell at 5.
   EXPECT_DOUBLE_EQ(map.m_selectionRegion.min.x, 0.6);
   EXPECT_DOUBLE_EQ(map.m_selectionRegion.max.x, 5.0);
   EXPECT_TRUE(map.clearSelection());
   EXPECT_EQ(countCells(map, GridPoint::SELECTED), 0);
   EXPECT_FALSE(map.clearSelection());
   pvector<int> keys;
   keys.push_back(pixelKey(PixelRef(3, 3)));
   EXPECT_TRUE(map.selectPoints(keys, false));
   // Selecting by key reports ADDED even when nothing was selected before and the add flag is
   // false.
   EXPECT_EQ(map.m_selectionState, PointMap::SELECTION_ADDED);
   EXPECT_EQ(map.getSelectionKeys().size(), 0u) << "no attribute row before the graph";
   EXPECT_TRUE(map.addToSelection(PixelRef(3, 3)));
   // Adding a cell twice succeeds both times but keeps a single key.
   EXPECT_TRUE(map.addToSelection(PixelRef(3, 3)));
   EXPECT_EQ(map.m_selectionState, PointMap::SELECTION_CELLWISE);
   EXPECT_EQ(map.getSelectionKeys().size(), 1u);
}

TEST(PointMapMerge, LinksStayMirroredThroughEveryEdit)
{
   auto drawing = makeSquareRoom();
   PointMaps maps(drawing.get());
   PointMap& map = fillSquareRoom(maps);
   const PixelRef a(2, 3), b(1, 7), c(8, 8);
   ASSERT_TRUE(map.linkCellPair(a, b));
   ASSERT_EQ(map.m_mergeLinks.size(), 1u);
   // Cells are ordered by x before y: b is (1, 7) and a is (2, 3), so b leads in spite of its
   // larger y. A pair is stored once, whichever way round it was given.
   EXPECT_EQ(map.m_mergeLinks[0].a, b) << "the smaller cell first";
   EXPECT_TRUE(map.getPoint(a).merged() && map.getPoint(b).merged());
   ASSERT_TRUE(map.linkCellPair(a, c));
   EXPECT_FALSE(map.getPoint(b).merged()) << "a's old partner is unlinked";
   EXPECT_EQ(map.getPoint(b).m_mergePartner, PixelRef());
   EXPECT_EQ(map.m_mergeLinks.size(), 1u);
   EXPECT_TRUE(map.mergeLinksConsistent());
   // Linking a cell to itself is the way to unlink it, and frees its partner too.
   ASSERT_TRUE(map.linkCellPair(a, a));
   EXPECT_EQ(map.m_mergeLinks.size(), 0u);
   EXPECT_FALSE(map.getPoint(c).merged());

   // Toggling a merged point off drops its link from both partners.
   map.linkCellPair(a, c);
   ASSERT_TRUE(map.toggleCell(Point2f(2, 3), false));
   EXPECT_EQ(map.m_mergeLinks.size(), 0u);
   EXPECT_TRUE(map.mergeLinksConsistent());

   // Undoing the fill empties merged cells the same way.
   map.linkCellPair(b, c);
   // The toggle above was step 2. Setting the counter back to 1 makes the revert undo the fill
   // itself, while the link between b and c is in place.
   map.m_undoCounter = 1;
   ASSERT_TRUE(map.revertPointEdit());
   EXPECT_EQ(map.getPointCount(), 0);
   EXPECT_EQ(map.m_mergeLinks.size(), 0u);
   EXPECT_TRUE(map.mergeLinksConsistent());
}

TEST(PointMapMerge, SelectionLinksShiftByTheTarget)
{
   auto drawing = makeSquareRoom();
   PointMaps maps(drawing.get());
   PointMap& map = fillSquareRoom(maps);
   Rect2f region(Point2f(1, 1), Point2f(2, 1));
   ASSERT_TRUE(map.selectRegion(region, false));
   // Anchor: right-most column, bottom row of the selection, cell (2, 1).
   ASSERT_TRUE(map.linkSelectionToCell(Point2f(6, 5)));
   // The target (6, 5) lies (4, 4) from the anchor (2, 1), and every selected cell moves by that
   // same amount: (1, 1) goes to (5, 5).
   EXPECT_EQ(map.getPoint(PixelRef(1, 1)).m_mergePartner, PixelRef(5, 5));
   EXPECT_EQ(map.getPoint(PixelRef(2, 1)).m_mergePartner, PixelRef(6, 5));
   EXPECT_EQ(map.m_selectionState, PointMap::SELECTION_NONE);
   // The first call used up the selection, so there is nothing left to link.
   EXPECT_FALSE(map.linkSelectionToCell(Point2f(6, 5)));
   Rect2f one(Point2f(1, 1), Point2f(1, 1));
   map.selectRegion(one, false);
   ASSERT_TRUE(map.unlinkSelection());
   // Only the pair of (1, 1) is dropped; (2, 1) keeps its link to (6, 5).
   EXPECT_EQ(map.m_mergeLinks.size(), 1u);
   EXPECT_TRUE(map.mergeLinksConsistent());
   // A shift that leaves the grid links nothing.
   Rect2f edge(Point2f(9, 9), Point2f(9, 9));
   map.selectRegion(edge, false);
   // 10.4 falls in cell (10, 10), the corner of the walls, which holds no point. The call still
   // returns true, so success does not mean that a link was made.
   ASSERT_TRUE(map.linkSelectionToCell(Point2f(10.4, 10.4)));
   EXPECT_FALSE(map.getPoint(PixelRef(9, 9)).merged());
}

TEST(PointMapMerge, LinesOfADataMapLinkFilledEnds)
{
   auto drawing = makeSquareRoom();
   PointMaps maps(drawing.get());
   PointMap& map = fillSquareRoom(maps);
   // Only the first line has both ends on filled cells. The second starts at (0, 0), a wall cell,
   // and the point shape has no two ends to link, so one link results.
   ShapeMap lines(pstring("Links"), 2);
   lines.addLineShape(Line(Point2f(2, 2), Point2f(8, 3)), false, false);
   lines.addLineShape(Line(Point2f(0, 0), Point2f(5, 5)), false, false);
   lines.addPointShape(Point2f(4, 4), false);
   map.linkCellsFromLines(lines);
   ASSERT_EQ(map.m_mergeLinks.size(), 1u);
   EXPECT_EQ(map.getPoint(PixelRef(2, 2)).m_mergePartner, PixelRef(8, 3));
}

TEST(PointMapEdit, BlockedNeighboursAreFoundInEveryDirection)
{
   auto drawing = makeSquareRoom();
   PointMaps maps(drawing.get());
   PointMap& map = fillSquareRoom(maps);
   EXPECT_TRUE(map.isBlockedAdjacent(PixelRef(1, 5)));
   EXPECT_TRUE(map.isBlockedAdjacent(PixelRef(9, 9)));
   // Its neighbours are all points of the interior; the walls are two cells away.
   EXPECT_FALSE(map.isBlockedAdjacent(PixelRef(2, 2)));
   EXPECT_FALSE(map.isBlockedAdjacent(PixelRef(5, 5)));
}

TEST(PointMapEdit, HidingALayerMakesTheNextFillApplyLinesAgain)
{
   auto drawing = makeSquareRoom();
   PointMaps maps(drawing.get());
   PointMap& map = fillSquareRoom(maps);
   // Empties the room first, since a fill from an already filled seed would be refused.
   ASSERT_TRUE(map.removePoints());
   drawing->at(0).at(0).show = 0;
   maps.resetBlockedLines();
   EXPECT_FALSE(map.m_linesApplied);
   ASSERT_TRUE(map.floodFillPoints(Point2f(5, 5), 0, nullptr));
   // With the walls hidden the fill takes the whole grid, 11 x 11 = 121, including the cells that
   // were blocked before.
   EXPECT_EQ(map.getPointCount(), 121);
   EXPECT_EQ(countCells(map, GridPoint::BLOCKED), 0);
}
