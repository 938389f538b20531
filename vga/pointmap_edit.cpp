/*
 * Edits the cells of a point grid: it records which drawing lines cross them, fills and empties
 * them, links them in pairs and keeps the selection. floodFillPoints has blockLines hand each cell
 * its wall segments, then spreads from the seed through fillCellFrom. Fills, toggles and removals
 * raise m_undoCounter and stamp the cells they change in m_misc, which is how revertPointEdit
 * finds the last edit. A link is stored twice, as m_mergePartner in both cells and as an entry in
 * m_mergeLinks, and a selection lives in cell flags, m_selectionKeys and table rows, so a change
 * to one copy must reach the others.
 */
#include <cmath>

#include "foundation/communicator.h"
#include "foundation/pflipper.h"
#include "foundation/progresspoll.h"
#include "foundation/progresstimer.h"
#include "vga/pointmap.h"
#include "vga/visibilitynode.h"

namespace {

// The eight neighbours in the order the fill visits them.
const int FILL_STEPS[8][2] = {{0, 1},  {0, -1}, {-1, 0}, {1, 0},
                              {-1, 1}, {1, 1},  {-1, -1}, {1, -1}};

// Neighbours in direction order: 0 east, counter-clockwise (north is +y).
const int DIRECTION_STEPS[8][2] = {{1, 0},  {1, 1},   {0, 1},  {-1, 1},
                                   {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

// The result may lie outside the grid, for instance x = -1 after a step west from column 0, so
// callers test it with includes before they touch the cell.
PixelRef offsetCell(const PixelRef& p, int dx, int dy)
{
   return PixelRef(static_cast<short>(p.x + dx), static_cast<short>(p.y + dy));
}

} // namespace

// Without a drawing the distance is 0, which switches off the near-touch test in fillCellFrom.
double PointMap::touchingDistance() const
{
   return m_drawing == nullptr ? 0.0 : ::touchingDistance(m_drawing->m_region);
}

bool PointMap::blockLines()
{
   if (m_drawing == nullptr || !m_gridDefined || !hasGrid()) {
      return false;
   }
   // The work is done once; a changed drawing takes effect only after this flag has been cleared.
   if (m_linesApplied) {
      return true;
   }
   // Lists and BLOCKED bits start from nothing so that lines of an earlier pass do not linger. The
   // other state bits, such as FILLED, are kept.
   for (int x = 0; x < cols; x++) {
      for (int y = 0; y < rows; y++) {
         GridPoint& cell = getPoint(PixelRef(x, y));
         cell.m_crossingLines.clear();
         cell.m_state &= ~GridPoint::BLOCKED;
      }
   }
   // Each segment takes its own key, so the sides of one shape stay separate entries in a cell's
   // list. A closed shape with four points uses four keys: three between successive points and one
   // for the side back to the first.
   int key = 0;
   for (size_t i = 0; i < m_drawing->size(); i++) {
      auto& set = m_drawing->at(i);
      for (size_t j = 0; j < set.size(); j++) {
         ShapeMap& layer = set.at(j);
         if (!layer.show) {
            continue;
         }
         for (size_t k = 0; k < layer.shapes.size(); k++) {
            const VemoShape& shape = layer.shapes[k].value();
            if ((shape.type & SHAPE_KIND) == SHAPE_LINE) {
               blockLine(key++, shape.region);
            } else if ((shape.type & SHAPE_POLY) != 0) {
               const bool closed = (shape.type & SHAPE_CLOSED) != 0;
               size_t n = shape.size();
               for (size_t v = 1; v < n; v++) {
                  blockLine(key++, Line(shape.at(v - 1), shape.at(v)));
               }
               if (closed && n > 1) {
                  blockLine(key++, Line(shape.at(n - 1), shape.at(0)));
               }
            }
         }
      }
   }
   // Half a cell plus a hair, so that a line lying exactly on the border between two cells is not
   // lost to rounding. With a spacing of 2 the box reaches 1.0000000002 from the centre.
   const double margin = m_spacing * (0.5 + 1e-10);
   for (int x = 0; x < cols; x++) {
      for (int y = 0; y < rows; y++) {
         GridPoint& cell = getPoint(PixelRef(x, y));
         Rect2f box(Point2f(cell.m_location.x - margin, cell.m_location.y - margin),
                    Point2f(cell.m_location.x + margin, cell.m_location.y + margin));
         // Counting down keeps the indices still to be visited valid after a removal, and an empty
         // list ends the loop at once even though k is unsigned.
         for (size_t k = cell.m_crossingLines.size(); k-- > 0;) {
            if (!cell.m_crossingLines[k].value().crop(box)) {
               cell.m_crossingLines.remove_at(k);
            }
         }
      }
   }
   m_linesApplied = true;
   return true;
}

// Files the line under its key in each grid cell it touches and marks those cells BLOCKED. Lines
// may run past the grid, so cells outside it are skipped.
void PointMap::blockLine(int key, const Line& line)
{
   if (!hasGrid()) {
      return;
   }
   pvector<PixelRef> cells = cellsTouchingLine(line, 1e-10);
   for (size_t i = 0; i < cells.size(); i++) {
      if (!includes(cells[i])) {
         continue;
      }
      GridPoint& cell = getPoint(cells[i]);
      cell.m_crossingLines.insert_sorted(key, line, 0);
      cell.m_state |= GridPoint::BLOCKED;
   }
}

// Spreads a fill in waves from the cell under the seed. It returns false with no cell changed when
// there is no drawing or grid, when the seed is outside the grid, or when its cell already carries
// a mark that counts as visited.
bool PointMap::floodFillPoints(const Point2f& seed, int fillKind, Communicator* comm)
{
   if (m_drawing == nullptr || !m_gridDefined || !hasGrid()) {
      return false;
   }
   if (comm != nullptr) {
      comm->postMessage(Communicator::NUM_RECORDS, cols * rows);
   }
   // 1 is the semi-filled variant and 2 the augment fill; other values fall back to the plain
   // fill.
   if (fillKind != 1 && fillKind != 2) {
      fillKind = 0;
   }
   const int newState = fillKind == 0   ? GridPoint::FILLED
                        : fillKind == 1 ? (GridPoint::FILLED | GridPoint::SEMIFILLED)
                                        : GridPoint::AUGMENTED;
   // An augment fill marks cells without filling them, so its own marks are
   // what stop it from visiting a cell twice.
   const int visited = GridPoint::FILLED | (fillKind == 2 ? GridPoint::AUGMENTED : 0);
   PixelRef seedCell = pointToCell(seed, false);
   if (!includes(seedCell) || (getPoint(seedCell).m_state & visited) != 0) {
      return false;
   }
   // Walls have to be in the cells before the first step, since fillCellFrom looks for them only
   // there. It also has to come before the seed's state is written, so that a fresh BLOCKED bit is
   // carried over.
   blockLines();

   m_undoCounter++;
   GridPoint& first = getPoint(seedCell);
   first.m_state = newState | (first.m_state & GridPoint::BLOCKED);
   first.m_misc = m_undoCounter;
   // Augmented cells are left out because m_pointCount follows FILLED cells only.
   if (fillKind != 2) {
      m_pointCount++;
   }

   pflipper<pvector<PixelRef>> waves;
   waves.active().push_back(seedCell);
   long long lastPoll = 0;
   intervalElapsed(lastPoll, 0);
   const auto poll = progressPoll(comm, lastPoll);
   size_t count = 0;
   while (waves.active().size() > 0) {
      // New cells go to the other list and never onto this one, so the tail read here is still the
      // entry popped below. When this wave is used up the lists change places, and the loop ends
      // once the new wave is empty.
      PixelRef here = waves.active().tail();
      bool cut = false;
      for (const auto& step : FILL_STEPS) {
         int result = fillCellFrom(here, offsetCell(here, step[0], step[1]), waves.other(),
                                   newState);
         cut = cut || result == 4;
      }
      // Edge marking waits until all eight steps have been tried: one step stopped by a wall is
      // enough, and so is a line through the cell itself.
      GridPoint& cell = getPoint(here);
      if (cut || cell.blocked()) {
         cell.m_state |= GridPoint::EDGE;
      }
      waves.active().pop_back();
      if (waves.active().size() == 0) {
         waves.flip();
      }
      count++;
      poll(count);
   }
   return true;
}

// Tries to carry the fill over one step. It returns 1 if the target is outside the grid, 2 if it
// was already visited, 4 if a wall is in the way and 8 if it was filled and queued in nextWave.
// Only 4 makes the caller mark an edge.
int PointMap::fillCellFrom(const PixelRef& from, const PixelRef& to, pvector<PixelRef>& nextWave,
                           int newState)
{
   if (!includes(to)) {
      return 1;
   }
   const bool augment = (newState & GridPoint::AUGMENTED) != 0;
   GridPoint& target = getPoint(to);
   const int visited = GridPoint::FILLED | (augment ? GridPoint::AUGMENTED : 0);
   if ((target.m_state & visited) != 0) {
      return 2;
   }
   const GridPoint& source = getPoint(from);
   Line step(source.m_location, target.m_location);
   const double tolerance = m_spacing * 1e-10;
   const double touch = touchingDistance();
   // The step runs from centre to centre and so crosses half of each cell; a wall may be listed in
   // just one of them, so both lists are searched. The rectangle test comes first to skip the full
   // intersection for walls that are nowhere near.
   for (const GridPoint* cell : {&source, static_cast<const GridPoint*>(&target)}) {
      for (size_t k = 0; k < cell->m_crossingLines.size(); k++) {
         const Line& wall = cell->m_crossingLines[k].value();
         if ((rectsOverlap(wall, step, tolerance) && step.intersects(wall, tolerance)) ||
             (touch > 0.0 && linesMeetWithin(wall, step, touch))) {
            return 4;
         }
      }
   }
   // The assignment replaces the whole state word, which drops old marks such as EMPTY or EDGE.
   // BLOCKED describes the drawing rather than the fill, so it survives.
   target.m_state = newState | (target.m_state & GridPoint::BLOCKED);
   target.m_misc = m_undoCounter;
   if (!augment) {
      m_pointCount++;
   }
   nextWave.push_back(to);
   return 8;
}

// Wipes all state bits but BLOCKED, SELECTED and MERGED included. Callers must therefore settle
// the partner link, the selection key and m_pointCount themselves.
void PointMap::emptyCell(GridPoint& cell, int stamp)
{
   cell.m_state = GridPoint::EMPTY | (cell.m_state & GridPoint::BLOCKED);
   cell.m_misc = stamp;
}

// Removes the first match only, which is enough because cells are not added to the selection
// twice. A key that is not in the list changes nothing.
static void dropKey(pvector<int>& keys, int key)
{
   for (size_t i = 0; i < keys.size(); i++) {
      if (keys[i] == key) {
         keys.remove_at(i);
         return;
      }
   }
}

// Returns false only for a location outside the grid. A cell already in the wanted state gives
// true without using up an undo step.
bool PointMap::toggleCell(const Point2f& location, bool add)
{
   PixelRef p = pointToCell(location, false);
   if (!includes(p)) {
      return false;
   }
   GridPoint& cell = getPoint(p);
   if (add) {
      if (cell.filled()) {
         return true;
      }
      m_undoCounter++;
      cell.m_state = GridPoint::FILLED | (cell.m_state & GridPoint::BLOCKED);
      cell.m_misc = m_undoCounter;
      m_pointCount++;
   } else {
      if (!cell.filled()) {
         return true;
      }
      // Both the link and the selection key must go before emptyCell, which clears the SELECTED
      // bit tested here and would leave the partner pointing at an empty cell.
      unmergeCell(p);
      if (cell.selected()) {
         dropKey(m_selectionKeys, pixelKey(p));
      }
      m_undoCounter++;
      emptyCell(cell, m_undoCounter);
      m_pointCount--;
   }
   return true;
}

// Empties the selected cells, or the whole grid when nothing is selected, as a single undo step:
// the counter rises once and all emptied cells share that stamp.
bool PointMap::removePoints()
{
   if (!hasGrid() || m_pointCount == 0) {
      return false;
   }
   m_undoCounter++;
   if (m_selectionState != SELECTION_NONE) {
      auto removeIfSelected = [this](const PixelRef& p) {
         GridPoint& cell = getPoint(p);
         if (!cell.selected()) {
            return;
         }
         // addToSelection can select a cell that is not filled, so the count drops only for cells
         // that were.
         bool wasFilled = cell.filled();
         unmergeCell(p);
         emptyCell(cell, m_undoCounter);
         if (wasFilled) {
            m_pointCount--;
         }
      };
      // A single rectangle selection is bounded by its two corner cells, so only that block is
      // scanned. Other selections may be scattered and need the whole grid.
      if ((m_selectionState & SELECTION_SINGLE) != 0 && includes(m_selectionBottomLeft) &&
          includes(m_selectionTopRight)) {
         for (int x = m_selectionBottomLeft.x; x <= m_selectionTopRight.x; x++) {
            for (int y = m_selectionBottomLeft.y; y <= m_selectionTopRight.y; y++) {
               removeIfSelected(PixelRef(x, y));
            }
         }
      } else {
         for (int x = 0; x < cols; x++) {
            for (int y = 0; y < rows; y++) {
               removeIfSelected(PixelRef(x, y));
            }
         }
      }
   } else {
      // With every cell going, partners are reset in place and the link list is cleared in one go,
      // which saves a search of the list for each cell.
      for (int x = 0; x < cols; x++) {
         for (int y = 0; y < rows; y++) {
            GridPoint& cell = getPoint(PixelRef(x, y));
            cell.m_mergePartner = PixelRef();
            if (cell.filled()) {
               emptyCell(cell, m_undoCounter);
            } else {
               cell.m_state &= ~GridPoint::MERGED;
            }
         }
      }
      m_pointCount = 0;
      m_mergeLinks.clear();
   }
   // The selected cells went with their state words; their rows go out of
   // the table's selection with them, or its count and total keep them.
   if (m_selectionState != SELECTION_NONE) {
      m_attributes.deselectAll();
   }
   m_selectionKeys.clear();
   m_selectionState = SELECTION_NONE;
   return true;
}

// Flips the cells stamped with the current counter: filled ones become empty and empty ones
// filled. With the counter at 3, cells stamped 3 are flipped and the counter drops to 2, so the
// next call takes the edit before. Links and selection are not brought back.
bool PointMap::revertPointEdit()
{
   if (!hasGrid() || m_undoCounter == 0) {
      return false;
   }
   for (int x = 0; x < cols; x++) {
      for (int y = 0; y < rows; y++) {
         PixelRef p(x, y);
         GridPoint& cell = getPoint(p);
         if (cell.m_misc != m_undoCounter) {
            continue;
         }
         if (cell.filled()) {
            unmergeCell(p);
            if (cell.selected()) {
               dropKey(m_selectionKeys, pixelKey(p));
            }
            // The stamp is cleared because the counter is about to drop and the next edit will use
            // the same number again. Zero matches no edit, as a counter of 0 returns early.
            cell.m_misc = 0;
            cell.m_state = (cell.m_state & ~(GridPoint::FILLED | GridPoint::SELECTED)) |
                           GridPoint::EMPTY;
            m_pointCount--;
         } else if (cell.empty()) {
            cell.m_misc = 0;
            cell.m_state = (cell.m_state & ~GridPoint::EMPTY) | GridPoint::FILLED;
            m_pointCount++;
         }
      }
   }
   m_undoCounter--;
   return true;
}

bool PointMap::isBlockedAdjacent(const PixelRef& p) const
{
   for (const auto& step : DIRECTION_STEPS) {
      PixelRef n = offsetCell(p, step[0], step[1]);
      if (includes(n) && getPoint(n).blocked()) {
         return true;
      }
   }
   return false;
}

// Stores one bit per direction for each table row's cell, set when the neighbour there is filled
// and appears in the cell's own visibility bin. Directions lie four bins apart: north is d = 2, so
// it reads bin 8 and sets bit value 4.
void PointMap::setGridConnections()
{
   if (!hasGrid()) {
      return;
   }
   for (int r = 0; r < m_attributes.getRowCount(); r++) {
      PixelRef p = pixelFromKey(m_attributes.getRowKey(r));
      if (!includes(p)) {
         continue;
      }
      GridPoint& cell = getPoint(p);
      // Reset before the tests below, so a cell that is unfilled or has no node ends up with no
      // connections.
      cell.m_gridConnections = 0;
      if (!cell.filled() || !cell.m_node) {
         continue;
      }
      for (int d = 0; d < 8; d++) {
         PixelRef neighbour = offsetCell(p, DIRECTION_STEPS[d][0], DIRECTION_STEPS[d][1]);
         if (!includes(neighbour) || !getPoint(neighbour).filled()) {
            continue;
         }
         bool seen = false;
         cell.m_node->m_bins[4 * d].forEachCell(
             [&](const PixelRef& c) { seen = seen || c == neighbour; });
         if (seen) {
            cell.m_gridConnections |= static_cast<uint8_t>(1 << d);
         }
      }
   }
}

// Dissolves the link from either end, so the list lookup has to match the pair whichever of its
// cells comes first. A cell without a partner just loses its MERGED bit, which makes repeated
// calls harmless.
void PointMap::unmergeCell(const PixelRef& p)
{
   if (!includes(p)) {
      return;
   }
   GridPoint& cell = getPoint(p);
   if (!cell.hasMergePartner()) {
      cell.m_state &= ~GridPoint::MERGED;
      return;
   }
   PixelRef partner = cell.m_mergePartner;
   int index = static_cast<int>(m_mergeLinks.find_index(PixelRefPair(p, partner)));
   if (index != -1) {
      m_mergeLinks.remove_at(static_cast<size_t>(index));
   }
   cell.m_mergePartner = PixelRef();
   cell.m_state &= ~GridPoint::MERGED;
   if (includes(partner)) {
      GridPoint& other = getPoint(partner);
      // The other cell is released only if it points back here, so a link it may have with a third
      // cell stays intact.
      if (other.m_mergePartner == p) {
         other.m_mergePartner = PixelRef();
         other.m_state &= ~GridPoint::MERGED;
      }
   }
}

// Keeps each cell to one partner by dissolving old links first: with A-B and C-D linked, linking B
// to C leaves A and D alone. Linking a cell to itself means unlinking it, and a pair that is
// already linked is left as it is.
bool PointMap::linkCellPair(const PixelRef& a, const PixelRef& b)
{
   if (!includes(a) || !includes(b)) {
      return false;
   }
   if (a == b) {
      unmergeCell(a);
      return true;
   }
   GridPoint& first = getPoint(a);
   GridPoint& second = getPoint(b);
   if (first.m_mergePartner == b) {
      return true;
   }
   unmergeCell(a);
   unmergeCell(b);
   first.m_mergePartner = b;
   second.m_mergePartner = a;
   first.m_state |= GridPoint::MERGED;
   second.m_state |= GridPoint::MERGED;
   m_mergeLinks.insert_sorted(PixelRefPair(a, b), 0);
   return true;
}

void PointMap::linkCellsFromLines(const ShapeMap& lines)
{
   if (!hasGrid()) {
      return;
   }
   for (size_t i = 0; i < lines.shapes.size(); i++) {
      const VemoShape& shape = lines.shapes[i].value();
      if ((shape.type & SHAPE_KIND) != SHAPE_LINE) {
         continue;
      }
      // Line ends outside the grid are pulled to a cell within it, which is why getPoint can
      // follow without an includes test.
      PixelRef a = pointToCell(shape.region.start(), true);
      PixelRef b = pointToCell(shape.region.end(), true);
      if (getPoint(a).filled() && getPoint(b).filled()) {
         linkCellPair(a, b);
      }
   }
}

bool PointMap::linkSelectionToCell(const Point2f& target)
{
   if (!hasGrid() || m_selectionKeys.size() == 0) {
      return false;
   }
   // The anchor is the selection's corner at greatest x and least y, and each selected cell is
   // linked to the one at the same offset from the target. With the anchor at (5, 2) and the
   // target at (9, 4), cell (3, 3) is linked to (7, 5).
   PixelRef anchor(pointToCell(m_selectionRegion.max, true).x,
                   pointToCell(m_selectionRegion.min, true).y);
   PixelRef t = pointToCell(target, true);
   for (size_t i = 0; i < m_selectionKeys.size(); i++) {
      PixelRef from = pixelFromKey(m_selectionKeys[i]);
      PixelRef to = offsetCell(from, t.x - anchor.x, t.y - anchor.y);
      if (includes(from) && includes(to) && getPoint(from).filled() && getPoint(to).filled()) {
         linkCellPair(from, to);
      }
   }
   clearSelection();
   return true;
}

bool PointMap::unlinkSelection()
{
   if (!hasGrid() || m_selectionKeys.size() == 0) {
      return false;
   }
   for (size_t i = 0; i < m_selectionKeys.size(); i++) {
      // When both ends of a link are selected, the first call frees both and the second finds no
      // partner.
      unmergeCell(pixelFromKey(m_selectionKeys[i]));
   }
   clearSelection();
   return true;
}

// Checks both directions: each listed pair must be two distinct filled cells that point at each
// other, and each cell with a partner must have its pair in the list. Without a grid only an empty
// list passes.
bool PointMap::mergeLinksConsistent()
{
   for (size_t i = 0; i < m_mergeLinks.size(); i++) {
      const PixelRefPair& pair = m_mergeLinks.at(i);
      if (!includes(pair.a) || !includes(pair.b) || pair.a == pair.b) {
         return false;
      }
      const GridPoint& a = getPoint(pair.a);
      const GridPoint& b = getPoint(pair.b);
      if (!(a.m_mergePartner == pair.b) || !(b.m_mergePartner == pair.a) || !a.merged() ||
          !b.merged() || !a.filled() || !b.filled()) {
         return false;
      }
   }
   if (!hasGrid()) {
      return m_mergeLinks.size() == 0;
   }
   for (int x = 0; x < cols; x++) {
      for (int y = 0; y < rows; y++) {
         PixelRef p(x, y);
         const GridPoint& cell = getPoint(p);
         if (cell.merged() != cell.hasMergePartner()) {
            return false;
         }
         if (cell.hasMergePartner() &&
             m_mergeLinks.find_index(PixelRefPair(p, cell.m_mergePartner)) == -1) {
            return false;
         }
      }
   }
   return true;
}

// Selects the filled cells under the region, then writes the region back as the span between the
// centres of its corner cells.
bool PointMap::selectRegion(Rect2f& region, bool add)
{
   if (!hasGrid()) {
      return false;
   }
   // Adding to nothing is a fresh selection; otherwise the union below would take in a region left
   // over from an earlier one.
   if (m_selectionState == SELECTION_NONE) {
      add = false;
   } else if (!add) {
      clearSelection();
   }
   m_selectionBottomLeft = pointToCell(region.min, true);
   m_selectionTopRight = pointToCell(region.max, true);
   m_selectionRegion = add ? unionRect(m_selectionRegion, region) : region;
   for (int x = m_selectionBottomLeft.x; x <= m_selectionTopRight.x; x++) {
      for (int y = m_selectionBottomLeft.y; y <= m_selectionTopRight.y; y++) {
         PixelRef p(x, y);
         GridPoint& cell = getPoint(p);
         if (!cell.filled() || cell.selected()) {
            continue;
         }
         cell.m_state |= GridPoint::SELECTED;
         m_selectionKeys.push_back(pixelKey(p));
         if (add) {
            // The stored corners describe only the latest rectangle, so SINGLE has to go or
            // removePoints would scan too small a block.
            m_selectionState = (m_selectionState & ~SELECTION_SINGLE) | SELECTION_ADDED;
         } else {
            m_selectionState |= SELECTION_SINGLE;
         }
         if (cell.m_node) {
            m_attributes.selectRowByKey(pixelKey(p));
         }
      }
   }
   region = Rect2f(depixelate(m_selectionBottomLeft), depixelate(m_selectionTopRight));
   return true;
}

// Selects by table key, skipping keys without a grid cell or a row. The state is set even if no
// key is accepted, so a later clearSelection still runs in full.
bool PointMap::selectPoints(const pvector<int>& keys, bool add)
{
   if (!add) {
      clearSelection();
   }
   m_selectionState = SELECTION_ADDED;
   for (size_t i = 0; i < keys.size(); i++) {
      PixelRef p = pixelFromKey(keys[i]);
      if (!includes(p) || m_attributes.getRowIndex(keys[i]) == -1) {
         continue;
      }
      if (m_attributes.selectRowByKey(keys[i])) {
         getPoint(p).m_state |= GridPoint::SELECTED;
         m_selectionKeys.push_back(keys[i]);
      }
   }
   return true;
}

// Marks one cell, filled or not, without selecting its table row. A cell already selected is not
// listed again.
bool PointMap::addToSelection(const PixelRef& p)
{
   m_selectionState = SELECTION_CELLWISE;
   if (includes(p) && !getPoint(p).selected()) {
      getPoint(p).m_state |= GridPoint::SELECTED;
      m_selectionKeys.push_back(pixelKey(p));
   }
   return true;
}

bool PointMap::clearSelection()
{
   if (m_selectionState == SELECTION_NONE) {
      return false;
   }
   // Walking the keys avoids a scan of the grid, but it means a SELECTED bit whose key is missing
   // from the list would stay set.
   for (size_t i = 0; i < m_selectionKeys.size(); i++) {
      PixelRef p = pixelFromKey(m_selectionKeys[i]);
      if (includes(p)) {
         getPoint(p).m_state &= ~GridPoint::SELECTED;
      }
   }
   m_selectionKeys.clear();
   m_selectionState = SELECTION_NONE;
   m_attributes.deselectAll();
   return true;
}
