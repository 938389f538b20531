#pragma once

#include <string>

#include "foundation/communicator.h"
#include "foundation/geometry.h"
#include "foundation/prefvec.h"
#include "foundation/pstring.h"

// Road and railway segments of census street files given as record-type-1
// files, grouped by the first two characters of their feature class.

// The line of one record.
class TigerChain : public prefvec<Line>
{
};

// The chains of one feature class, in reading order.
class TigerCategory : public prefvec<TigerChain>
{
};

// Categories sorted by their two-character key ("A1", "A4", "B1", ...).
class TigerMap : public pqmap<pstring, TigerCategory>
{
public:
   // The extent of every chain read; all zero until the first.
   Rect2f region;
   bool regionSet = false;

   // Adds the road (class "A...") and railway ("B...") records of every file
   // of the list, in order, to the categories; other classes are skipped and
   // files that cannot be opened add nothing. Every non-empty line is read as
   // a record: one of 55 characters or fewer throws pstring::exception 4098,
   // a coordinate field without a number 4099. Throws
   // Communicator::CancelledException when the communicator (may be null)
   // is found cancelled.
   void read(const pqvector<std::wstring>& files, Communicator* comm);
};
