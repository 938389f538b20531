#pragma once

#include <string>

#include "foundation/communicator.h"
#include "foundation/geometry.h"
#include "foundation/pmemvec.h"
#include "foundation/prefvec.h"
#include "foundation/pstring.h"

// Line data of the two national-mapping products delivered as NTF transfer
// files: large-scale plans ("Land-Line") and road networks ("Meridian").
// Only feature codes, section origins and coordinates are kept; every
// other record is skipped.

// The straight pieces of one feature's line string, in order.
class NtfGeometry : public prefvec<Line>
{
};

// The geometries of every feature whose code belongs to the layer.
class NtfLayer : public prefvec<NtfGeometry>
{
public:
   pstring name;
   // Lines over all the layer's geometries.
   int lineCount = 0;

   explicit NtfLayer(const pstring& layerName = pstring()) : name(layerName) {}

   const pstring& getName() const { return name; }
   int getLineCount() const { return lineCount; }
};

// One coordinate pair as the file holds it, in hundredths of the map unit.
class NtfPoint
{
public:
   // Characters per coordinate: 6 for Land-Line, 5 for Meridian.
   unsigned char fieldWidth = 6;
   int x = 0;
   int y = 0;

   // Reads a coordinate token: 0 nothing read (shorter than one field), 1 x
   // read and y missing, 2 both read. With yOnly the token's first field is
   // the y of a point whose x came at the end of the previous record, and
   // the result is 2. Five-character fields are whole map units and are
   // scaled by 100. A field without a number throws pstring::exception 4099.
   int parse(const pstring& token, bool yOnly);
};

class NtfMap : public prefvec<NtfLayer>
{
public:
   // The origin of the current section, in map units.
   int originX = 0;
   int originY = 0;
   // The extent of every filed line; all zero while none is filed.
   Rect2f region;
   bool regionSet = false;
   // Lines over all layers.
   int lineCount = 0;

   // Replaces the map's content with the line data of every file of the
   // list, read in order into one set of layers. Files that cannot be opened
   // or hold neither product add nothing. Throws
   // Communicator::CancelledException when the communicator (may be null)
   // is found cancelled, and pstring::exception 4099 for a field without a
   // number or 4098 for a coordinate record whose last token is shorter
   // than two characters.
   void read(const pqvector<std::wstring>& files, Communicator* comm);

   // Files a copy of the geometry under the layer, grows the counts and the
   // region, and empties the geometry. An index outside the layers files
   // nothing (the geometry is still emptied).
   void addGeometry(int layer, NtfGeometry& geometry);

   // The layer index of a feature code, -1 when the code has none.
   int layerOfCode(int code);

private:
   friend class NtfFileReader;

   void addLayer(int code, const char* name);

   // Sorted feature codes that have a layer, and the layer of each.
   pvector<int> m_codes;
   pvector<int> m_codeLayers;
};
