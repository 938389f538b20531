#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

#include "foundation/binaryio.h"
#include "foundation/pmemvec.h"

// A cell of a regular grid: column x and row y, both signed 16-bit. The
// default (-1, -1) is the no-cell value, so grown cell arrays read as empty.
class PixelRef
{
public:
   short x;
   short y;

   PixelRef() : x(-1), y(-1) {}
   PixelRef(short x_, short y_) : x(x_), y(y_) {}

   // The int form (x << 16) | (y & 0xFFFF) is the key under which gridded
   // maps file a cell's attribute row; the no-cell value's form is -1.
   explicit PixelRef(int key)
       : x(static_cast<short>(static_cast<uint16_t>(static_cast<uint32_t>(key) >> 16))),
         y(static_cast<short>(static_cast<uint16_t>(static_cast<uint32_t>(key) & 0xFFFFu)))
   {
   }
   explicit operator int() const
   {
      uint32_t bits = (static_cast<uint32_t>(static_cast<uint16_t>(x)) << 16) |
                      static_cast<uint32_t>(static_cast<uint16_t>(y));
      return static_cast<int>(bits);
   }

   // Steps one cell: 1 x+1, 2 y+1, 4 x+1 y+1, 8 x+1 y-1, 16 x-1, 32 y-1;
   // any other direction leaves the cell where it is.
   PixelRef& move(char direction)
   {
      switch (direction) {
      case 1:
         x = static_cast<short>(x + 1);
         break;
      case 2:
         y = static_cast<short>(y + 1);
         break;
      case 4:
         x = static_cast<short>(x + 1);
         y = static_cast<short>(y + 1);
         break;
      case 8:
         x = static_cast<short>(x + 1);
         y = static_cast<short>(y - 1);
         break;
      case 16:
         x = static_cast<short>(x - 1);
         break;
      case 32:
         y = static_cast<short>(y - 1);
         break;
      default:
         break;
      }
      return *this;
   }

   // 4 bytes: x, y.
   void write(std::ostream& os) const
   {
      binaryio::write<int16_t>(os, x);
      binaryio::write<int16_t>(os, y);
   }
   void read(std::istream& is)
   {
      int16_t rx = binaryio::read<int16_t>(is);
      int16_t ry = binaryio::read<int16_t>(is);
      x = rx;
      y = ry;
   }
};

inline bool operator==(const PixelRef& a, const PixelRef& b) { return a.x == b.x && a.y == b.y; }
inline bool operator!=(const PixelRef& a, const PixelRef& b) { return !(a == b); }
// By column, then by row (signed): the order of sorted cell lists.
inline bool operator<(const PixelRef& a, const PixelRef& b)
{
   return a.x < b.x || (a.x == b.x && a.y < b.y);
}
inline bool operator>(const PixelRef& a, const PixelRef& b) { return b < a; }
inline bool operator<=(const PixelRef& a, const PixelRef& b) { return !(b < a); }
inline bool operator>=(const PixelRef& a, const PixelRef& b) { return !(a < b); }

// Cells in the other orders that sorted cell lists need: by row, then
// column (PixelRefH), and by column, then row (PixelRefV).
class PixelRefH : public PixelRef
{
public:
   PixelRefH() = default;
   PixelRefH(short x_, short y_) : PixelRef(x_, y_) {}
   PixelRefH(const PixelRef& p) : PixelRef(p) {}
};

class PixelRefV : public PixelRef
{
public:
   PixelRefV() = default;
   PixelRefV(short x_, short y_) : PixelRef(x_, y_) {}
   PixelRefV(const PixelRef& p) : PixelRef(p) {}
};

inline bool operator<(const PixelRefH& a, const PixelRefH& b)
{
   return a.y < b.y || (a.y == b.y && a.x < b.x);
}
inline bool operator>(const PixelRefH& a, const PixelRefH& b) { return b < a; }
inline bool operator<(const PixelRefV& a, const PixelRefV& b)
{
   return a.x < b.x || (a.x == b.x && a.y < b.y);
}
inline bool operator>(const PixelRefV& a, const PixelRefV& b) { return b < a; }

// The key of a cell wherever cells are filed by number (attribute rows of a
// gridded map, sets of cells): its int form, (x << 16) | (y & 0xFFFF).
inline int pixelKey(const PixelRef& p) { return static_cast<int>(p); }
inline int pixelKey(int x, int y) { return pixelKey(PixelRef(static_cast<short>(x), static_cast<short>(y))); }
inline PixelRef pixelFromKey(int key) { return PixelRef(key); }

template <>
struct BinaryRecord<PixelRef>
{
   static constexpr size_t size = 4;
};
inline void writeBinary(std::ostream& os, const PixelRef& cell) { cell.write(os); }
inline void readBinary(std::istream& is, PixelRef& cell) { cell.read(is); }
