/*
 * Supplies default MapInfo header clauses and streams them in binary, one delimiter byte among the
 * strings. Reading and writing must keep the same field order.
 */
#include "maps/mapinfoheader.h"

#include <cstdint>

#include "foundation/binaryio.h"

// Empty bounds make an export fill them in from the map's region. coordSys ends in a space because
// the bounds text is written straight after it.
MapInfoHeader::MapInfoHeader()
    : versionLine("Version 300"), charsetLine("Charset \"WindowsLatin1\""), delimiter(','),
      indexLine("Index 1"), coordSys("CoordSys NonEarth Units \"m\" "), bounds()
{
}

static pstring readText(std::istream& stream)
{
   pstring text;
   text.read(stream);
   return text;
}

static void skipOldStringList(std::istream& stream)
{
   int32_t count = binaryio::read<int32_t>(stream);
   if (count <= 0) {
      return;
   }
   // Each string takes at least its four length bytes.
   binaryio::checkCount(stream, static_cast<uint64_t>(count), 4);
   for (int32_t i = 0; i < count; i++) {
      readText(stream);
   }
}

bool MapInfoHeader::read(std::istream& stream, int version)
{
   versionLine = readText(stream);
   charsetLine = readText(stream);
   delimiter = binaryio::read<char>(stream);
   indexLine = readText(stream);
   coordSys = readText(stream);
   bounds = readText(stream);
   // These lists are read only to move the stream past them; write emits none, so its output needs
   // version 270 or later.
   if (version < 270) {
      skipOldStringList(stream);
      skipOldStringList(stream);
   }
   return true;
}

bool MapInfoHeader::write(std::ostream& stream) const
{
   versionLine.write(stream);
   charsetLine.write(stream);
   binaryio::write<char>(stream, delimiter);
   indexLine.write(stream);
   coordSys.write(stream);
   bounds.write(stream);
   return true;
}
