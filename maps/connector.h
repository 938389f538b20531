#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

#include "foundation/pcompactvec.h"
#include "foundation/pmemvec.h"
#include "foundation/prefvec.h"

// The end of a segment that a directed link leads to. Lists of links are
// ordered by the segment alone; the direction takes no part in the order.
struct SegmentRef
{
   int8_t dir = 0;
   int ref = -1;

   SegmentRef() = default;
   SegmentRef(int8_t d, int r) : dir(d), ref(r) {}

   friend bool operator==(const SegmentRef& a, const SegmentRef& b) { return a.ref == b.ref; }
   friend bool operator!=(const SegmentRef& a, const SegmentRef& b) { return a.ref != b.ref; }
   friend bool operator<(const SegmentRef& a, const SegmentRef& b) { return a.ref < b.ref; }
   friend bool operator>(const SegmentRef& a, const SegmentRef& b) { return a.ref > b.ref; }
};

// A segment map holds a few links per segment end, for every segment of a
// city: they sit by value in one compact block per list, which the copy
// that the map keeps sizes to its links.
using SegmentLinks = pcompactsortedvec<keyvaluepair<SegmentRef, float>>;

// The connection record of one shape: the shape indices it is connected to
// and, in segment maps, weighted links to segment ends in its back and
// forward directions. Iterated in four modes: 0 connections, 1 back links
// then forward links, 2 forward links, 3 back links.
struct Connector
{
   int cursor = -1;
   // In a segment map the index of the axial line the segment came from;
   // -1 for every other shape.
   int sourceLine = -1;
   pvector<int> connections;
   SegmentLinks backLinks;
   SegmentLinks forwardLinks;

   int getConnectedCount(int mode) const;
   // The item at `cursor` in the mode's list, or -1 (which also resets
   // `cursor` to -1).
   int getConnectedRef(int mode);
   int getConnectionDirection(int mode) const;
   float getConnectionWeight(int mode) const;

   // Reads a record of the given file version. Records of files before
   // version 310 carry a second list only where the caller gives one to
   // receive it. Throws pexception 2 on a short stream or a count beyond it.
   bool read(std::istream& stream, int version, pvector<int>* secondList = nullptr);
   bool write(std::ostream& stream) const;

private:
   const keyvaluepair<SegmentRef, float>* linkAtCursor(int mode) const;
};
