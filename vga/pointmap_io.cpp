/*
 * Saves point maps to a binary stream and restores them, including files of older versions. A map
 * is its header, its attribute table, its cells column by column and closing flags; reading checks
 * the sizes before allocating, then repairs what the cells say about each other. If a node does
 * not fit the packed form, the map's nodes go to a separate section: write marks their cells,
 * readCells lists the marked cells in m_nodesToCome, and readNodesApart fills them later. The maps
 * therefore have to be written, and read, before that section. Damaged input found here ends in an
 * exception, not a false return.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "foundation/binaryio.h"
#include "foundation/pexception.h"
#include "vga/pointmap.h"
#include "vga/visibilitynode.h"

namespace {

// The smallest record a cell of the given version can take, so that a
// damaged grid size is caught before the cells are allocated.
uint64_t minimumCellBytes(int version)
{
   // State, record number, stamp, merge partner and the node byte make 17 bytes. Version 440 adds
   // the connections and the location, giving 34; version 150 adds the counts of two lists
   // instead, giving 25.
   uint64_t bytes = 4 + 4 + 4 + 4 + 1;
   if (version >= 240) {
      bytes += 1;
   }
   if (version >= 250) {
      bytes += 16;
   }
   if (version < 260) {
      bytes += 4;
   }
   if (version >= 110 && version < 200) {
      bytes += 4;
   }
   return bytes;
}

[[noreturn]] void damaged() { throw pexception(pexception::STREAM_READ); }

} // namespace

// The version is not consulted: the layout is the one that read expects from version 260 on, with
// connections and location and without the key and value pairs.
void GridPoint::write(std::ostream& stream, int, bool nodeApart) const
{
   // The mark goes into the written state only and the cell in memory keeps its own. A marked cell
   // writes 0 as its node byte, so that the reader does not look for a node here.
   const bool marked = nodeApart && m_node;
   binaryio::write<int32_t>(stream, marked ? m_state | NODE_STORED_APART : m_state);
   binaryio::write<int32_t>(stream, m_legacyRecordNumber);
   binaryio::write<int32_t>(stream, m_misc);
   binaryio::write<uint8_t>(stream, m_gridConnections);
   m_mergePartner.write(stream);
   const bool withNode = m_node && !marked;
   binaryio::write<uint8_t>(stream, withNode ? 1 : 0);
   if (withNode) {
      m_node->write(stream);
   }
   m_location.write(stream);
}

void GridPoint::read(std::istream& stream, int version, int legacySlotCount)
{
   m_node.reset();
   m_legacyRecord.reset();
   m_legacyPairs.clear();
   m_state = binaryio::read<int32_t>(stream);
   m_legacyRecordNumber = binaryio::read<int32_t>(stream);
   // The number is read even where it is not used, to keep the stream in step.
   if (version < 90) {
      m_legacyRecordNumber = 0;
   }
   m_misc = binaryio::read<int32_t>(stream);
   if (version >= 240) {
      m_gridConnections = binaryio::read<uint8_t>(stream);
   }
   m_mergePartner.read(stream);
   if (binaryio::read<uint8_t>(stream) != 0) {
      m_node = std::make_unique<VisibilityNode>();
      m_node->read(stream, version);
      // Before version 160 a cell's measures followed its node, so a cell without a node has none.
      // They stay in m_legacyRecord until convertLegacyMeasures moves them into the table.
      if (version < 160) {
         m_legacyRecord = std::make_unique<AttrBody>();
         m_legacyRecord->read(stream, legacySlotCount);
      }
   }
   if (version >= 250) {
      m_location.read(stream);
   }
   if (version < 260) {
      uint32_t count = binaryio::readCount(stream, 8);
      std::vector<keyvaluepair<int, int>> pairs;
      // The reservation is limited by what allocatableAhead grants, so a damaged count does not by
      // itself claim memory for pairs that never arrive.
      pairs.reserve(binaryio::allocatableAhead(stream, count, sizeof(keyvaluepair<int, int>)));
      for (uint32_t i = 0; i < count; i++) {
         keyvaluepair<int, int> pair;
         pair.key = binaryio::read<int32_t>(stream);
         pair.value = binaryio::read<int32_t>(stream);
         pairs.push_back(pair);
      }
      // The pairs are searched by key: a file's order is not trusted, and
      // of a repeated key the first stays.
      std::stable_sort(pairs.begin(), pairs.end());
      // Stable sorting has kept equal keys in file order, so the pairs (5,1), (2,7), (5,9) end as
      // (2,7), (5,1).
      pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
      for (const auto& pair : pairs) {
         m_legacyPairs.push_back(pair);
      }
   }
   // These versions end the cell with a list that is no longer kept. It has to be stepped over, or
   // the next cell would be read from the middle of it.
   if (version >= 110 && version < 200) {
      uint32_t dropped = binaryio::readCount(stream, 4);
      binaryio::skip(stream, static_cast<uint64_t>(dropped) * 4u);
   }
}

// One node that does not fit decides for the whole map, so a map's nodes are never split between
// the two forms. A map without a grid has nothing to move and fits.
bool PointMap::nodesFitPackedForm() const
{
   if (!hasGrid()) {
      return true;
   }
   const size_t cells = static_cast<size_t>(rows) * static_cast<size_t>(cols);
   for (size_t i = 0; i < cells; i++) {
      const GridPoint& cell = m_points[i];
      if (cell.m_node && !cell.m_node->fitsPackedForm()) {
         return false;
      }
   }
   return true;
}

bool PointMap::write(std::ostream& stream, int version)
{
   // Settled before the first cell is written, because the marks in the cells and the processed
   // byte at the end both depend on it.
   m_nodesWrittenApart = !nodesFitPackedForm();
   m_name.write(stream);
   binaryio::write<double>(stream, m_spacing);
   binaryio::write<int32_t>(stream, rows);
   binaryio::write<int32_t>(stream, cols);
   binaryio::write<int32_t>(stream, m_pointCount);
   m_bottomLeft.write(stream);
   binaryio::write<int32_t>(stream, m_displayedAttribute);
   m_attributes.write(stream, version);
   if (hasGrid()) {
      for (int x = 0; x < cols; x++) {
         for (int y = 0; y < rows; y++) {
            getPoint(PixelRef(x, y)).write(stream, version, m_nodesWrittenApart);
         }
      }
   }
   // Without its nodes the map has no graph until the node section has
   // been read; that section says whether it is processed.
   binaryio::write<uint8_t>(stream, m_processed && !m_nodesWrittenApart ? 1 : 0);
   binaryio::write<uint8_t>(stream, m_boundaryGraph ? 1 : 0);
   return true;
}

void PointMap::writeNodesApart(std::ostream& stream) const
{
   // The real processed state, which write replaced by 0 for a map whose nodes are stored apart.
   binaryio::write<uint8_t>(stream, m_processed ? 1 : 0);
   uint64_t count = 0;
   const size_t cells = hasGrid() ? static_cast<size_t>(rows) * static_cast<size_t>(cols) : 0;
   for (size_t i = 0; i < cells; i++) {
      // The count has to precede the nodes, hence a first pass over the cells. The reader compares
      // it with the number of cells it found marked.
      count += m_points[i].m_node ? 1 : 0;
   }
   binaryio::writeCount(stream, count);
   for (int x = 0; x < cols && count != 0; x++) {
      for (int y = 0; y < rows; y++) {
         const PixelRef p(static_cast<short>(x), static_cast<short>(y));
         const GridPoint& cell = getPoint(p);
         if (cell.m_node) {
            p.write(stream);
            cell.m_node->writeUnpacked(stream);
         }
      }
   }
}

void PointMap::readNodesApart(std::istream& stream)
{
   const bool processed = binaryio::read<uint8_t>(stream) != 0;
   // A cell and 32 empty bins with their lists' counts at least.
   const uint32_t count = binaryio::readCount(stream, 4 + 32 * (17 + 4));
   // The section must supply exactly the nodes that the cells announced, neither fewer nor more.
   if (count != m_nodesToCome.size()) {
      damaged();
   }
   // readCells listed the cells column by column and writeNodesApart writes them in that order
   // too, so each position must match in turn; a repeated or foreign cell fails here.
   for (const PixelRef& expected : m_nodesToCome) {
      PixelRef p;
      p.read(stream);
      if (p != expected) {
         damaged();
      }
      auto node = std::make_unique<VisibilityNode>();
      node->readUnpacked(stream);
      // readCells could not make this check, as the node was not there yet.
      if (!node->runsInside(cols, rows)) {
         damaged();
      }
      node->m_pixel = p;
      getPoint(p).m_node = std::move(node);
   }
   m_nodesToCome.clear();
   m_nodesToCome.shrink_to_fit();
   // Set after the last node is in, so an exception part way through does not leave the map marked
   // as processed by this section.
   m_processed = processed;
   // The earlier call, made while the cells were being repaired, passed over these points because
   // they had no node then.
   addRowsForNodes();
}

// Drops an incomplete graph altogether: if one of 100 filled cells lacks its node, the other 99
// nodes are freed too and false is returned. Cells that are not filled may lack one. A map still
// waiting for its separate nodes carries a cleared processed flag and passes unchecked, so the
// call belongs after readNodesApart.
bool PointMap::keepProcessedOnlyWithEveryNode()
{
   if (!m_processed || !hasGrid()) {
      return true;
   }
   const size_t cells = static_cast<size_t>(rows) * static_cast<size_t>(cols);
   for (size_t i = 0; i < cells; i++) {
      if (m_points[i].filled() && !m_points[i].m_node) {
         m_processed = false;
         for (size_t k = 0; k < cells; k++) {
            m_points[k].m_node.reset();
         }
         return false;
      }
   }
   return true;
}

bool PointMap::read(std::istream& stream, int version)
{
   if (version >= 262) {
      if (!m_name.read(stream)) {
         damaged();
      }
   } else {
      m_name = pstring("VGA Map");
   }
   m_displayedAttribute = -1;
   freeGrid();
   m_nodesToCome.clear();
   m_mergeLinks.clear();
   m_selectionKeys.clear();
   m_selectionState = SELECTION_NONE;
   m_pointCount = 0;

   m_spacing = binaryio::read<double>(stream);
   if (version == 70 || version == 71) {
      binaryio::skip(stream, 1);
   }
   int32_t fileRows = binaryio::read<int32_t>(stream);
   int32_t fileCols = binaryio::read<int32_t>(stream);
   int32_t pointCount = binaryio::read<int32_t>(stream);
   m_bottomLeft.read(stream);
   // The same limit as in defineGrid: cells are addressed by 16-bit numbers, and the casts to
   // short in readCells rely on it.
   if (fileRows < 0 || fileCols < 0 || fileRows > 32767 || fileCols > 32767) {
      damaged();
   }
   // A size of zero is valid and means a map without a grid; its spacing and corner are then not
   // checked.
   const bool gridded = fileRows > 0 && fileCols > 0;
   if (gridded && (!std::isfinite(m_spacing) || m_spacing <= 0.0 ||
                   !std::isfinite(m_bottomLeft.x) || !std::isfinite(m_bottomLeft.y))) {
      damaged();
   }

   int displayColumn = -1;
   int legacyFlags = 0;
   int legacySlotCount = 0;
   // From version 160 the measures are in the table. Older files give flags that say which
   // measures exist and the slot count needed to read each cell's record.
   if (version >= 160) {
      displayColumn = binaryio::read<int32_t>(stream);
      if (!m_attributes.read(stream, version)) {
         damaged();
      }
   } else {
      m_attributes.clearRowsAndColumns();
      legacyFlags = binaryio::read<int32_t>(stream);
      legacySlotCount = binaryio::read<int32_t>(stream);
      if (legacySlotCount < 0) {
         damaged();
      }
   }

   const uint64_t cellCount = static_cast<uint64_t>(fileRows) * static_cast<uint64_t>(fileCols);
   // The size claimed is tested before a cell is allocated: a 1000 by 1000 grid of version 440
   // needs at least 34,000,000 bytes.
   binaryio::checkCount(stream, cellCount, minimumCellBytes(version));
   rows = fileRows;
   cols = fileCols;
   // With a grid, this number from the file is soon replaced by a count of the filled cells.
   m_pointCount = pointCount;
   region = gridded ? cellsRegion() : Rect2f();
   if (gridded) {
      readCells(stream, version, legacySlotCount);
   }
   checkAndRepairAfterRead();
   // Older files hold no locations, so they are worked out from the corner and spacing read above.
   if (version < 250 && gridded) {
      for (int x = 0; x < cols; x++) {
         for (int y = 0; y < rows; y++) {
            getPoint(PixelRef(x, y)).m_location = depixelate(PixelRef(x, y));
         }
      }
   }
   if (version < 160) {
      // The flags name the measures to convert. Once converted, the first column is shown; without
      // flags there is no measure to show.
      if (legacyFlags != 0) {
         convertLegacyMeasures(legacyFlags);
         displayColumn = 0;
      } else {
         displayColumn = -1;
      }
   }
   if (version < 240) {
      setGridConnections();
   }
   m_gridDefined = true;
   m_linesApplied = false;
   if (version >= 251) {
      m_processed = binaryio::read<uint8_t>(stream) != 0;
      m_boundaryGraph = binaryio::read<uint8_t>(stream) != 0;
   }
   // A column that the table does not have would be used as an index later, so it is turned into
   // -2; -1 is accepted as it stands.
   if (displayColumn < -2 || displayColumn >= m_attributes.getColumnCount()) {
      displayColumn = -2;
   }
   // setDisplayedAttribute returns at once when the column is unchanged. Starting from -2 makes it
   // pass the column to the table and fetch its colour scale.
   m_displayedAttribute = -2;
   if (displayColumn != -2) {
      setDisplayedAttribute(displayColumn);
   }
   return true;
}

// The rows x cols cells in file order (column by column, which is the
// order of the grid's storage). A stream that cannot tell its length gets
// them in blocks of bounded size, gathered into the grid once all are in,
// so that a damaged grid size ends with the bytes instead of allocating for
// cells that are not there.
void PointMap::readCells(std::istream& stream, int version, int legacySlotCount)
{
   const uint64_t cellCount = static_cast<uint64_t>(rows) * static_cast<uint64_t>(cols);
   // Reports a failed allocation as the exception type used for the other read errors, with the
   // size that was asked for.
   auto allocate = [](uint64_t n) {
      try {
         return std::make_unique<GridPoint[]>(static_cast<size_t>(n));
      } catch (const std::bad_alloc&) {
         throw pexception(pexception::MEMORY_ALLOCATION, n * sizeof(GridPoint));
      }
   };
   const uint64_t step = binaryio::allocatableAhead(stream, cellCount, sizeof(GridPoint));
   std::vector<std::unique_ptr<GridPoint[]>> blocks;
   for (uint64_t done = 0; done < cellCount; done += step) {
      const uint64_t n = std::min(step, cellCount - done);
      blocks.push_back(allocate(n));
      for (uint64_t k = 0; k < n; k++) {
         GridPoint& cell = blocks.back()[k];
         cell.read(stream, version, legacySlotCount);
         // Checked while the runs are fresh in the cache.
         if (cell.m_node && !cell.m_node->runsInside(cols, rows)) {
            damaged();
         }
         // Only the current form marks cells whose node comes later; older
         // writers may have left any bits in a state.
         if (version >= 440 && (cell.m_state & GridPoint::NODE_STORED_APART) != 0) {
            // A cell cannot both hold its node and announce it for later.
            if (cell.m_node) {
               damaged();
            }
            const uint64_t index = done + k;
            // Turns the storage index back into a cell: with 100 rows, index 250 is column 2, row
            // 50.
            m_nodesToCome.emplace_back(static_cast<short>(index / static_cast<uint64_t>(rows)),
                                       static_cast<short>(index % static_cast<uint64_t>(rows)));
         }
      }
   }
   // A single block already has the grid's layout and is handed over without moving a cell.
   if (blocks.size() == 1) {
      m_points = std::move(blocks.front());
      return;
   }
   std::unique_ptr<GridPoint[]> cells = allocate(cellCount);
   for (uint64_t i = 0; i < cellCount; i++) {
      // Every block but the last holds step cells, so division finds the place: with a step of
      // 400, cell 850 is number 50 of the third block.
      cells[i] = std::move(blocks[i / step][i % step]);
   }
   m_points = std::move(cells);
}

// What the grid needs of its cells whatever the file said (readCells has
// kept every node's runs inside the grid): the bits a file keeps, nodes
// that know their cell, merge links
// only between two filled cells that name each other, and a row for every
// point with a node.
void PointMap::checkAndRepairAfterRead()
{
   if (!hasGrid()) {
      return;
   }
   int filled = 0;
   for (int x = 0; x < cols; x++) {
      for (int y = 0; y < rows; y++) {
         PixelRef p(x, y);
         GridPoint& cell = getPoint(p);
         cell.m_state &= GridPoint::STORED_STATE_MASK;
         if (cell.m_node) {
            cell.m_node->m_pixel = p;
         }
         if (cell.filled()) {
            filled++;
         }
      }
   }
   // The count in the file is not relied on.
   m_pointCount = filled;
   // The cells keep the stamps of the edits made before saving; the undo
   // counter continues from the latest, so that the next edit gets a stamp
   // of its own and undo never reverts an older step together with it.
   int latest = 0;
   for (int x = 0; x < cols; x++) {
      for (int y = 0; y < rows; y++) {
         latest = std::max(latest, getPoint(PixelRef(x, y)).m_misc);
      }
   }
   // No larger stamp is left for the next edit, so the old stamps are given up and counting
   // restarts from 0.
   if (latest == std::numeric_limits<int>::max()) {
      for (int x = 0; x < cols; x++) {
         for (int y = 0; y < rows; y++) {
            getPoint(PixelRef(x, y)).m_misc = 0;
         }
      }
      latest = 0;
   }
   m_undoCounter = latest;
   for (int x = 0; x < cols; x++) {
      for (int y = 0; y < rows; y++) {
         PixelRef p(x, y);
         GridPoint& cell = getPoint(p);
         PixelRef partner = cell.m_mergePartner;
         // The order of the tests matters: includes comes before the partner is looked up, as the
         // file may name a cell outside the grid. Clearing a one-sided link during the pass cannot
         // spoil a kept one, because the two cells of a kept link name each other.
         bool keep = cell.hasMergePartner() && includes(partner) && partner != p &&
                     cell.filled() && getPoint(partner).filled() &&
                     getPoint(partner).m_mergePartner == p;
         if (keep) {
            cell.m_state |= GridPoint::MERGED;
            // The pass reaches a link from both of its ends; PixelRefPair orders the cells, so
            // both visits produce the same key.
            m_mergeLinks.insert_sorted(PixelRefPair(p, partner), 0);
         } else {
            cell.m_mergePartner = PixelRef();
            cell.m_state &= ~GridPoint::MERGED;
         }
      }
   }
   addRowsForNodes();
}

// Gives filled cells with a node a row if they have none yet. Existing rows keep their values, so
// it can run again once the separate nodes have arrived.
void PointMap::addRowsForNodes()
{
   for (int x = 0; x < cols; x++) {
      for (int y = 0; y < rows; y++) {
         PixelRef p(x, y);
         const GridPoint& cell = getPoint(p);
         if (cell.filled() && cell.m_node && m_attributes.getRowIndex(pixelKey(p)) == -1) {
            m_attributes.insertRow(pixelKey(p));
         }
      }
   }
}

// Moves the measures of old cell records into table columns, one flag at a time. Flags 0x05, for
// instance, give Connectivity and then the six columns of 0x04.
void PointMap::convertLegacyMeasures(int flags)
{
   struct LegacyColumn
   {
      int flag;
      const char* name;
      int code;
      int divisorSlot;
   };
   // divisorSlot -1: the value is the measure itself; else the float slot
   // code divided by the int slot divisorSlot.
   static const LegacyColumn columns[] = {
       {0x01, "Connectivity", 0, -1},
       {0x02, "Visual Clustering Coefficient", 7, -1},
       {0x02, "Visual Control", 10, -1},
       {0x02, "Visual Controllability", 11, -1},
       {0x04, "Visual Entropy", 5, -1},
       {0x04, "Visual Relativised Entropy", 6, -1},
       {0x04, "Visual Integration [HH]", 104, -1},
       {0x04, "Visual Integration [Tekl]", 105, -1},
       {0x04, "Visual Mean Depth", 101, -1},
       {0x04, "Visual Node Count", 1, -1},
       {0x08, "Visual Step Depth", 9, -1},
       {0x20, "Metric Mean Shortest-Path Angle", 23, 19},
       {0x20, "Metric Mean Shortest-Path Distance", 18, 19},
       {0x20, "Metric Mean Straight-Line Distance", 21, 19},
       {0x20, "Metric Node Count", 19, -1},
   };
   if (!hasGrid()) {
      return;
   }
   for (int x = 0; x < cols; x++) {
      for (int y = 0; y < rows; y++) {
         if (getPoint(PixelRef(x, y)).m_legacyRecord) {
            m_attributes.insertRow(pixelKey(PixelRef(x, y)));
         }
      }
   }
   const int flagOrder[] = {0x01, 0x02, 0x04, 0x08, 0x20};
   for (int flag : flagOrder) {
      if ((flags & flag) == 0) {
         continue;
      }
      // The whole group of columns goes in before values are written, and the indices are looked
      // up by name afterwards, so an insertion cannot leave a stale index in use.
      for (const LegacyColumn& column : columns) {
         if (column.flag == flag) {
            m_attributes.insertColumn(pstring(column.name));
         }
      }
      if (flag == 0x01) {
         int index = m_attributes.getColumnIndex(pstring("Connectivity"));
         m_attributes.getColumn(index).locked = true;
      }
      for (const LegacyColumn& column : columns) {
         if (column.flag != flag) {
            continue;
         }
         int index = m_attributes.getColumnIndex(pstring(column.name));
         for (int x = 0; x < cols; x++) {
            for (int y = 0; y < rows; y++) {
               const GridPoint& cell = getPoint(PixelRef(x, y));
               if (!cell.m_legacyRecord) {
                  continue;
               }
               const AttrBody& body = *cell.m_legacyRecord;
               double value;
               if (column.divisorSlot < 0) {
                  value = body.getMeasure(column.code);
               } else {
                  // A sum of 120 over a count of 40 gives 3. A count of zero gives no finite
                  // result, and -1 is stored in its place.
                  double divisor = body.intSlot(column.divisorSlot);
                  value = static_cast<double>(body.floatSlot(column.code)) / divisor;
                  if (!std::isfinite(value)) {
                     value = -1.0;
                  }
               }
               int row = m_attributes.getRowIndex(pixelKey(PixelRef(x, y)));
               m_attributes.setValue(row, index, static_cast<float>(value));
            }
         }
      }
   }
   for (int x = 0; x < cols; x++) {
      for (int y = 0; y < rows; y++) {
         // The values are in the table now, so the records are released.
         getPoint(PixelRef(x, y)).m_legacyRecord.reset();
      }
   }
}

bool PointMaps::write(std::ostream& stream, int version, bool currentOnly)
{
   if (currentOnly) {
      // The displayed map alone is written as a list of one with index 0. If no valid map is
      // displayed, the list is empty and the index is -1, which PointMaps::read accepts.
      bool shown = m_displayedMap >= 0 && static_cast<size_t>(m_displayedMap) < size();
      binaryio::write<int32_t>(stream, shown ? 0 : -1);
      binaryio::write<int32_t>(stream, shown ? 1 : 0);
      if (shown) {
         at(static_cast<size_t>(m_displayedMap)).write(stream, version);
      }
      return true;
   }
   binaryio::write<int32_t>(stream, m_displayedMap);
   binaryio::writeCount(stream, size());
   for (size_t i = 0; i < size(); i++) {
      at(i).write(stream, version);
   }
   return true;
}

bool PointMaps::nodesWrittenApart(bool currentOnly) const
{
   for (size_t i = 0; i < size(); i++) {
      if ((!currentOnly || static_cast<int64_t>(i) == m_displayedMap) && at(i).nodesWrittenApart()) {
         return true;
      }
   }
   return false;
}

void PointMaps::writeNodesApart(std::ostream& stream, bool currentOnly) const
{
   // Collected first because the number of maps precedes them in the stream.
   std::vector<std::pair<int32_t, const PointMap*>> apart;
   for (size_t i = 0; i < size(); i++) {
      if (currentOnly && static_cast<int64_t>(i) != m_displayedMap) {
         continue;
      }
      if (at(i).nodesWrittenApart()) {
         // The displayed map alone is the first map of its list.
         apart.emplace_back(currentOnly ? 0 : static_cast<int32_t>(i), &at(i));
      }
   }
   binaryio::writeCount(stream, apart.size());
   for (const auto& [position, map] : apart) {
      binaryio::write<int32_t>(stream, position);
      map->writeNodesApart(stream);
   }
}

void PointMaps::readNodesApart(std::istream& stream)
{
   // A position, the processed byte and a node count at least.
   const uint32_t count = binaryio::readCount(stream, 4 + 1 + 4);
   int64_t previous = -1;
   for (uint32_t k = 0; k < count; k++) {
      const int32_t position = binaryio::read<int32_t>(stream);
      // Positions must rise, so no map can come twice, and each must name a map that is waiting
      // for nodes.
      if (position <= previous || static_cast<int64_t>(position) >= static_cast<int64_t>(size()) ||
          !at(static_cast<size_t>(position)).nodesToCome()) {
         damaged();
      }
      at(static_cast<size_t>(position)).readNodesApart(stream);
      previous = position;
   }
}

// Still true after readNodesApart if the section left out a map whose cells were marked.
bool PointMaps::nodesToCome() const
{
   for (size_t i = 0; i < size(); i++) {
      if (at(i).nodesToCome()) {
         return true;
      }
   }
   return false;
}

bool PointMaps::read(std::istream& stream, int version)
{
   clear();
   m_displayedMap = -1;
   int32_t displayed = binaryio::read<int32_t>(stream);
   int32_t count = binaryio::read<int32_t>(stream);
   // A map takes at least its spacing, sizes, offset and flags.
   if (count < 0) {
      damaged();
   }
   binaryio::checkCount(stream, static_cast<uint64_t>(count), 8 + 12 + 16 + 2);
   for (int32_t i = 0; i < count; i++) {
      // The map joins the list while empty and is read in place, since a map that already has a
      // grid cannot be copied.
      push_back(PointMap(pstring("VGA Map")));
      PointMap& map = tail();
      map.attachLineIndex(m_drawing);
      map.read(stream, version);
   }
   if (displayed < -1) {
      displayed = -1;
   }
   // With 3 maps, a displayed index of 7 becomes 2; with none it becomes -1.
   if (displayed > count - 1) {
      displayed = count - 1;
   }
   m_displayedMap = displayed;
   return true;
}
