/*
 * Holds a cell's entries in one heap block: a header, then the entries by value. The block's
 * capacity is not stored but worked out from the count, so a block must have at least
 * capacityFor(count) places. Inserting and removing at a position do not check the order that
 * find_index relies on; a caller choosing the position must keep it.
 */
#include "maps/shapecell.h"

#include <limits>
#include <memory>

void* ShapeCell::allocateBlock(uint64_t places)
{
   const uint64_t bytes = sizeof(Header) + containers_detail::bytesFor(places, sizeof(ShapeRef));
   if (places > std::numeric_limits<int32_t>::max() || bytes > std::numeric_limits<size_t>::max()) {
      throw pexception(pexception::MEMORY_ALLOCATION, bytes);
   }
   try {
      return ::operator new(static_cast<size_t>(bytes));
   } catch (const std::bad_alloc&) {
      throw pexception(pexception::MEMORY_ALLOCATION, bytes);
   }
}

void ShapeCell::release() noexcept
{
   if (m_block == nullptr) {
      return;
   }
   std::destroy_n(entries(), header()->count);
   ::operator delete(m_block);
   // A null block makes a second release harmless, as when clear is followed by the destructor.
   m_block = nullptr;
}

ShapeCell::ShapeCell(const ShapeCell& other)
{
   if (other.m_block == nullptr) {
      return;
   }
   const uint32_t n = other.header()->count;
   void* block = allocateBlock(capacityFor(n));
   ShapeRef* to = reinterpret_cast<ShapeRef*>(static_cast<unsigned char*>(block) + sizeof(Header));
   try {
      std::uninitialized_copy_n(other.entries(), n, to);
   } catch (...) {
      ::operator delete(block);
      throw;
   }
   // The header is written and the block adopted only once all entries are copied, so a throw
   // leaves just raw memory to free.
   new (block) Header{n, other.header()->current};
   m_block = block;
}

ShapeCell& ShapeCell::operator=(const ShapeCell& other)
{
   if (this != &other) {
      ShapeCell copy(other);
      std::swap(m_block, copy.m_block);
   }
   return *this;
}

// Not const: the search stores its last probe in the header, so threads must not search one cell
// at once.
int64_t ShapeCell::find_index(const ShapeRef& item)
{
   if (m_block == nullptr) {
      return -1;
   }
   const ShapeRef* e = entries();
   int64_t current = header()->current;
   const int64_t found = containers_detail::bisect(
       header()->count, current, [&](uint64_t mid) { return item == e[mid]; },
       [&](uint64_t mid) { return e[mid] < item; });
   header()->current = static_cast<int32_t>(current);
   return found;
}

int64_t ShapeCell::insert_sorted(const ShapeRef& item, int mode)
{
   return containers_detail::insertSorted(*this, item, mode);
}

void ShapeCell::insert_at(size_t position, const ShapeRef& item)
{
   const uint64_t n = size();
   if (position > n) {
      throw exception(exception::INDEX_OUT_OF_RANGE);
   }
   // After removals the block may have spare places this test does not see: five entries sit in
   // six places, yet with one removed, four counts as full and the next insert reallocates.
   if (m_block == nullptr || n == capacityFor(n)) {
      // A full block (or none): the entries move into a larger one, the new
      // one taking its place among them.
      void* block = allocateBlock(capacityFor(n + 1));
      ShapeRef* to = reinterpret_cast<ShapeRef*>(static_cast<unsigned char*>(block) + sizeof(Header));
      try {
         // Built before the old entries move: item may be one of them, and a throwing copy leaves
         // the cell unchanged.
         new (to + position) ShapeRef(item);
      } catch (...) {
         ::operator delete(block);
         throw;
      }
      ShapeRef* from = m_block != nullptr ? entries() : nullptr;
      for (uint64_t i = 0; i < n; i++) {
         new (to + (i < position ? i : i + 1)) ShapeRef(std::move(from[i]));
      }
      const int32_t current = m_block != nullptr ? header()->current : -1;
      release();
      new (block) Header{static_cast<uint32_t>(n + 1), current};
      m_block = block;
      return;
   }
   ShapeRef copy(item);
   ShapeRef* e = entries();
   new (e + n) ShapeRef(std::move(copy));
   // Swaps the new entry down from the end; with n 3 and position 1 it passes places 2 and 1.
   for (uint64_t i = n; i > position; i--) {
      std::swap(e[i], e[i - 1]);
   }
   header()->count = static_cast<uint32_t>(n + 1);
}

size_t ShapeCell::remove_at(size_t position)
{
   const uint64_t n = size();
   if (n == 0) {
      throw exception(exception::EMPTY_CONTAINER);
   }
   if (position >= n) {
      throw exception(exception::INDEX_OUT_OF_RANGE);
   }
   ShapeRef* e = entries();
   for (uint64_t i = position; i + 1 < n; i++) {
      std::swap(e[i], e[i + 1]);
   }
   e[n - 1].~ShapeRef();
   header()->count = static_cast<uint32_t>(n - 1);
   return n - 1;
}
