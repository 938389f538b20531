#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>

#include "foundation/geometry.h"
#include "foundation/pixelref.h"
#include "foundation/prefvec.h"
#include "vga/attrbody.h"

class VisibilityNode;

// One cell of a point map's grid. The cell owns its visibility node, its
// legacy record and the drawing lines clipped to it.
struct GridPoint
{
   enum : int {
      EMPTY = 0x1,
      FILLED = 0x2,
      BLOCKED = 0x4,
      SEMIFILLED = 0x8,
      SELECTED = 0x10,
      EDGE = 0x20,
      MERGED = 0x40,
      AUGMENTED = 0x8000
   };
   // The bits a file keeps: selection and augment marks belong to a session.
   static constexpr int STORED_STATE_MASK = 0x6f;
   // In a file only, outside the bits a file keeps: the cell's node is in
   // the node section after the file's sections, not with the cell.
   static constexpr int NODE_STORED_APART = 0x00100000;

   int m_legacyRecordNumber = -1;
   int m_state = EMPTY;
   // Undo stamp of the edit that last changed the cell; the analyses borrow
   // it as a visited marker and leave it 0.
   int m_misc = 0;
   // Bit d: the neighbour in direction d (0 east, counter-clockwise) is seen.
   uint8_t m_gridConnections = 0;
   std::unique_ptr<VisibilityNode> m_node;
   Point2f m_location;
   PixelRef m_mergePartner;
   PixelRef m_extent;
   float m_metricDistance = -1.0f;
   float m_angularDepth = -1.0f;
   // Drawing segments through the cell, clipped to its box, keyed by their
   // running number within one application of the drawing.
   pqmap<int, Line> m_crossingLines;
   std::unique_ptr<AttrBody> m_legacyRecord;
   // From files before version 260: legacy data-layer key -> object index.
   pqvector<keyvaluepair<int, int>> m_legacyPairs;
   // Belongs to whoever set it (the exported interface); never saved.
   void* m_userData = nullptr;

   GridPoint();
   GridPoint(const GridPoint&) = delete;
   GridPoint& operator=(const GridPoint&) = delete;
   // Moves the cell's contents, so that cells read ahead of their grid can
   // be gathered into it.
   GridPoint& operator=(GridPoint&&);
   ~GridPoint();

   bool filled() const { return (m_state & FILLED) != 0; }
   bool empty() const { return (m_state & EMPTY) != 0; }
   bool blocked() const { return (m_state & BLOCKED) != 0; }
   bool selected() const { return (m_state & SELECTED) != 0; }
   bool edge() const { return (m_state & EDGE) != 0; }
   bool merged() const { return (m_state & MERGED) != 0; }
   bool hasMergePartner() const { return m_mergePartner != PixelRef(); }

   // The cell's record in the ".graph" file. read() gets the file version and
   // the legacy slot count; it validates nothing that needs the grid (the map
   // reader does that).
   // With nodeApart, a node is left out and the cell marked instead.
   void write(std::ostream& stream, int version, bool nodeApart = false) const;
   void read(std::istream& stream, int version, int legacySlotCount);
};
