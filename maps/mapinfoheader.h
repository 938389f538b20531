#pragma once

#include <istream>
#include <ostream>

#include "foundation/pstring.h"

class AttributeTable;
class PointMapView;
class ShapeMap;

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

   // MIF/MID text form (the reader and writer live in mapinfo.cpp).
   // importMif fills this header and the freshly made map: 0 imported, 5
   // imported with objects of several sections, 1 header fault, 2 column
   // fault, 4 the objects or the MID rows do not add up. Malformed numbers
   // throw pstring::exception.
   int importMif(std::istream& mif, std::istream& mid, ShapeMap& map);
   bool exportShapeMap(std::ostream& mif, std::ostream& mid, const ShapeMap& map);
   bool exportPointMap(std::ostream& mif, std::ostream& mid, const PointMapView& pointMap);
   bool readHeader(std::istream& mif);
   bool readColumns(std::istream& mif, pqvector<pstring>& columnLines);
   void writeHeader(std::ostream& mif) const;
   void writeColumns(std::ostream& mif, std::ostream& mid, const AttributeTable& table) const;
};
