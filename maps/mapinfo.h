#pragma once

#include <ostream>

#include "foundation/geometry.h"
#include "foundation/pstring.h"

class AttributeTable;
class ShapeMap;

// Helpers shared by the text tables of attribute tables and shape maps and
// by the MapInfo readers and writers; the MIF/MID members themselves are
// declared on MapInfoHeader.
namespace mapinfo {

// Import results of MapInfoHeader::importMif.
enum {
   IMPORTED = 0,
   HEADER_FAULT = 1,
   COLUMN_FAULT = 2,
   OBJECTS_AND_ROWS_DIFFER = 4,
   IMPORTED_WITH_SECTIONS = 5
};

void writeText(std::ostream& stream, const pstring& text);

// The MIF column names of a table's columns, in column order: only ASCII
// letters and digits, each run of other characters after one of them
// written as "_". A name that comes out empty becomes "Column_k" (k counting
// the columns from 1), and a name already taken (ignoring case, the
// reference column's "Quelvane_Ref" included) gets "_2", "_3", ... appended,
// since MapInfo tables need distinct names.
pqvector<pstring> mifColumnNames(const AttributeTable& table);

} // namespace mapinfo
