#pragma once

#include <istream>
#include <ostream>

#include "foundation/pstring.h"

// The header lines of a MapInfo table that a shape map was imported from,
// kept so that an export writes the same coordinate system and bounds back.
// Each text field holds a whole header line, keyword included.
class MapInfoHeader
{
public:
   pstring versionLine;
   pstring charsetLine;
   char delimiter;
   pstring indexLine;
   pstring coordSys;
   pstring bounds;

   MapInfoHeader();

   // Replaces every field with the record read; files before version 270
   // carry two lists of strings after the bounds, which are read and dropped.
   // A truncated record or a length beyond the stream throws pexception 2.
   bool read(std::istream& stream, int version);
   bool write(std::ostream& stream) const;
};
