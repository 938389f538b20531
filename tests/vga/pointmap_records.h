#pragma once

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/binaryio.h"
#include "vga/pointmap.h"
#include "vga/visibilitynode.h"

// Hand-made point-map records of older file versions, field by field.
class Bytes
{
public:
   std::string data;

   template <class T>
   Bytes& put(T value)
   {
      std::ostringstream os;
      binaryio::write<T>(os, value);
      data += os.str();
      return *this;
   }
   Bytes& text(const std::string& s)
   {
      put<uint32_t>(static_cast<uint32_t>(s.size()));
      data += s;
      return *this;
   }
   Bytes& raw(const Bytes& other)
   {
      data += other.data;
      return *this;
   }
};

// One run of a bin in a hand-made node.
struct HandRun
{
   int bin;
   uint8_t direction;
   PixelRef start;
   short length;
};

// A node in the layout of the given version (before 440): the listed bins
// hold one run each, every other bin is empty.
inline Bytes nodeBytes(int version, const std::vector<HandRun>& runs)
{
   Bytes b;
   for (int i = 0; i < 32; i++) {
      const HandRun* run = nullptr;
      for (const HandRun& r : runs) {
         if (r.bin == i) {
            run = &r;
         }
      }
      uint16_t cells = run ? static_cast<uint16_t>(run->length + 1) : 0;
      if (version < 150) {
         b.put<uint8_t>(run ? run->direction : 0).put<uint16_t>(cells).put<uint16_t>(run ? 1 : 0);
         if (version >= 120) {
            b.put<float>(run ? 1.0f : 0.0f);
         }
         if (run) {
            PixelRef end = run->start;
            for (int k = 0; k < run->length; k++) {
               end.move(static_cast<char>(run->direction));
            }
            b.put<int16_t>(run->start.x).put<int16_t>(run->start.y);
            b.put<int16_t>(end.x).put<int16_t>(end.y);
         }
         continue;
      }
      b.put<uint8_t>(run ? run->direction : 0).put<uint16_t>(cells);
      if (run) {
         b.put<float>(1.0f);
         if (run->direction == 1 || run->direction == 2) {
            b.put<uint16_t>(1);
         }
         b.put<int16_t>(run->start.x).put<int16_t>(run->start.y).put<int16_t>(run->length);
         if (version >= 430) {
            b.put<float>(0.0f);
         }
      }
   }
   if (version >= 290) {
      for (int i = 0; i < 32; i++) {
         b.put<uint32_t>(0);
      }
   }
   return b;
}

// The 25-slot legacy record of files before version 160, with slot values
// given as raw 4-byte words; count slots are written.
inline Bytes attrBodyBytes(const std::vector<uint32_t>& slots, int count)
{
   Bytes b;
   b.put<int32_t>(7).put<int32_t>(-1);
   for (int i = 0; i < 24; i++) {
      b.put<uint8_t>(0);
   }
   for (int i = 0; i < count; i++) {
      b.put<uint32_t>(i < static_cast<int>(slots.size()) ? slots[static_cast<size_t>(i)] : 0u);
   }
   return b;
}

inline uint32_t floatBits(float f)
{
   uint32_t bits;
   std::memcpy(&bits, &f, sizeof(bits));
   return bits;
}

inline uint32_t intBits(int i) { return static_cast<uint32_t>(i); }

struct HandCell
{
   int state = GridPoint::EMPTY;
   PixelRef partner;
   bool hasNode = false;
   Bytes node;
   Bytes attrBody;
};

inline Bytes cellBytes(int version, const HandCell& cell, const Point2f& location)
{
   Bytes b;
   b.put<int32_t>(cell.state).put<int32_t>(5).put<int32_t>(0);
   if (version >= 240) {
      b.put<uint8_t>(0);
   }
   b.put<int16_t>(cell.partner.x).put<int16_t>(cell.partner.y);
   b.put<uint8_t>(cell.hasNode ? 1 : 0);
   if (cell.hasNode) {
      b.raw(cell.node);
      if (version < 160) {
         b.raw(cell.attrBody);
      }
   }
   if (version >= 250) {
      b.put<double>(location.x).put<double>(location.y);
   }
   if (version < 260) {
      b.put<uint32_t>(0);
   }
   if (version >= 110 && version < 200) {
      b.put<uint32_t>(0);
   }
   return b;
}

// An attribute table of versions 230 to 409 with one column of the given
// name and one row per key, each holding value.
inline Bytes tableBytes(int version, const char* column, const std::vector<int>& keys, float value)
{
   Bytes b;
   b.put<uint32_t>(column ? 1 : 0);
   if (column) {
      b.text(column).put<float>(value).put<float>(value).put<double>(value * keys.size());
      b.put<int32_t>(0).put<uint8_t>(0);
      if (version >= 210) {
         b.put<float>(0.0f).put<float>(1.0f).put<int32_t>(0);
      }
      if (version >= 300) {
         b.text("");
      }
   }
   b.put<uint32_t>(static_cast<uint32_t>(keys.size()));
   for (int key : keys) {
      b.put<int32_t>(key).put<uint32_t>(column ? 1 : 0);
      if (column) {
         b.put<float>(value);
      }
   }
   b.put<float>(0.0f).put<float>(1.0f).put<int32_t>(0);
   return b;
}

// A whole map record: header fields, then the given table or legacy
// fields, the cells (x-major, cols x rows) and, from version 251, the flags.
struct HandMap
{
   int version = 255;
   int rows = 1;
   int cols = 2;
   int pointCount = 0;
   double spacing = 1.0;
   int displayed = -1;
   Bytes table;
   int legacyFlags = 0;
   int legacySlots = 25;
   std::vector<HandCell> cells;
   bool processed = true;
};

inline std::string mapBytes(const HandMap& m)
{
   Bytes b;
   if (m.version >= 262) {
      b.text("Hand");
   }
   b.put<double>(m.spacing);
   if (m.version == 70 || m.version == 71) {
      b.put<uint8_t>(0xaa);
   }
   b.put<int32_t>(m.rows).put<int32_t>(m.cols).put<int32_t>(m.pointCount);
   b.put<double>(0.0).put<double>(0.0);
   if (m.version >= 160) {
      b.put<int32_t>(m.displayed).raw(m.table);
   } else {
      b.put<int32_t>(m.legacyFlags).put<int32_t>(m.legacySlots);
   }
   // A hostile grid size is followed by the few cells given, not by a
   // record of that size.
   const bool hostile = static_cast<long long>(m.cols) * m.rows > 10000;
   size_t i = 0;
   for (int x = 0; x < m.cols && !(hostile && i >= m.cells.size()); x++) {
      for (int y = 0; y < m.rows && !(hostile && i >= m.cells.size()); y++) {
         HandCell empty;
         const HandCell& cell = i < m.cells.size() ? m.cells[i] : empty;
         b.raw(cellBytes(m.version, cell, Point2f(x * m.spacing, y * m.spacing)));
         i++;
      }
   }
   if (m.version >= 251) {
      b.put<uint8_t>(m.processed ? 1 : 0).put<uint8_t>(0);
   }
   return b.data;
}

// Two points side by side, (0,0) and (1,0), each seeing the other.
inline HandMap twoPointsSeeingEachOther(int version)
{
   HandMap m;
   m.version = version;
   m.rows = 1;
   m.cols = 2;
   m.pointCount = 2;
   HandCell a;
   a.state = GridPoint::FILLED;
   a.hasNode = true;
   a.node = nodeBytes(version, {{0, 1, PixelRef(1, 0), 0}});
   HandCell b = a;
   b.node = nodeBytes(version, {{16, 1, PixelRef(0, 0), 0}});
   m.cells = {a, b};
   if (version >= 160) {
      m.displayed = 0;
      m.table = tableBytes(version, "Connectivity", {pixelKey(PixelRef(0, 0)), pixelKey(PixelRef(1, 0))},
                           1.0f);
   }
   return m;
}
