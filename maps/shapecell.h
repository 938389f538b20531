#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "foundation/pexception.h"
#include "foundation/pmemvec.h"
#include "foundation/psubvec.h"

// One entry of a grid cell: the shape's reference, the tags the
// pixelation left there, and the shape's edges that cross the cell.
struct ShapeRef
{
   unsigned char tags = 0;
   int shapeRef = -1;
   psubvec<int> segments;

   ShapeRef() = default;
   explicit ShapeRef(int ref, unsigned char t = 0) : tags(t), shapeRef(ref) {}

   friend bool operator==(const ShapeRef& a, const ShapeRef& b) { return a.shapeRef == b.shapeRef; }
   friend bool operator!=(const ShapeRef& a, const ShapeRef& b) { return a.shapeRef != b.shapeRef; }
   friend bool operator<(const ShapeRef& a, const ShapeRef& b)
   {
      return static_cast<uint32_t>(a.shapeRef) < static_cast<uint32_t>(b.shapeRef);
   }
   friend bool operator>(const ShapeRef& a, const ShapeRef& b)
   {
      return static_cast<uint32_t>(a.shapeRef) > static_cast<uint32_t>(b.shapeRef);
   }
};

// A grid cell: its entries in ascending order of reference (compared as
// unsigned), searched by bisection that remembers its last probe, as the
// sorted vectors do. A map's grid has about one cell per shape and most
// cells hold one or two entries, so a cell is one pointer wide: its entries
// sit by value in one block behind a small header (count, last probe), and
// an empty cell holds no block.
class ShapeCell
{
public:
   using exception = pmemvec<ShapeRef*>::exception;

   ShapeCell() = default;
   ShapeCell(const ShapeCell& other);
   ShapeCell(ShapeCell&& other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}
   ShapeCell& operator=(const ShapeCell& other);
   ShapeCell& operator=(ShapeCell&& other) noexcept
   {
      std::swap(m_block, other.m_block);
      return *this;
   }
   ~ShapeCell() { release(); }

   size_t size() const { return m_block ? header()->count : 0; }
   ShapeRef& operator[](size_t i) { return entries()[i]; }
   const ShapeRef& operator[](size_t i) const { return entries()[i]; }
   ShapeRef& at(size_t i) { return entries()[i]; }
   const ShapeRef& at(size_t i) const { return entries()[i]; }
   ShapeRef& tail() { return entries()[size() - 1]; }
   const ShapeRef& tail() const { return entries()[size() - 1]; }

   // The last probe of the last search; -1 before any search stored one.
   int64_t current() const { return m_block ? header()->current : -1; }

   // The position of the entry with the item's reference, or -1.
   int64_t find_index(const ShapeRef& item);
   // Modes as for the sorted vectors: 0 keep, 1 replace, 2 insert after,
   // 3 replace at the last probe. The new entry's position, or -1.
   int64_t insert_sorted(const ShapeRef& item, int mode);
   void push_back(const ShapeRef& item) { insert_at(size(), item); }
   // 0x1003 past the count.
   void insert_at(size_t position, const ShapeRef& item);
   // 0x1001 when empty, 0x1003 past the last entry; the new count.
   size_t remove_at(size_t position);
   // Frees the block: no entries.
   void clear() { release(); }

private:
   struct Header
   {
      uint32_t count;
      int32_t current;
   };
   static_assert(sizeof(Header) % alignof(ShapeRef) == 0, "entries follow the header aligned");

   Header* header() const { return static_cast<Header*>(m_block); }
   ShapeRef* entries() const
   {
      return reinterpret_cast<ShapeRef*>(static_cast<unsigned char*>(m_block) + sizeof(Header));
   }
   // The places a block of count entries has: 1, 2, 3, 4, 6, 8, 12, 16, 24,
   // ... (a cell of five or six entries, common in a drawing, wastes little).
   static uint64_t capacityFor(uint64_t count)
   {
      if (count <= 2) {
         return count == 0 ? 1 : count;
      }
      uint64_t half = 2;
      while (half * 2 < count) {
         half *= 2;
      }
      return count <= half + half / 2 ? half + half / 2 : 2 * half;
   }
   static void* allocateBlock(uint64_t places);
   void release() noexcept;

   void* m_block = nullptr;
};
