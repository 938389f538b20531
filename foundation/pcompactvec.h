#pragma once

// A vector of plain values one pointer wide, for records held by the
// million (a shape's vertices, an attribute row's values): the count and
// capacity sit in a small header in front of the items, and an empty
// vector holds no storage at all. Positions, results and exceptions are
// those of pmemvec; fill and copies size the storage to the items exactly,
// and appending doubles it.
//
// The storage may also be lent by an owner of many such vectors (one block
// for all the rows of a table, say): the vector then never frees it, and
// moves to storage of its own when it outgrows it, is filled anew or freed.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "foundation/pexception.h"
#include "foundation/pmemvec.h"

template <class T>
class pcompactvec
{
   static_assert(std::is_trivially_copyable_v<T>, "items are copied as bytes");

public:
   using exception = typename pmemvec<T>::exception;

   pcompactvec() = default;
   pcompactvec(const pcompactvec& other) : m_block(copyBlock(other, other.size())) {}
   pcompactvec(pcompactvec&& other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}
   pcompactvec& operator=(const pcompactvec& other)
   {
      if (this != &other) {
         pcompactvec copy(other);
         swap(copy);
      }
      return *this;
   }
   pcompactvec& operator=(pcompactvec&& other) noexcept
   {
      swap(other);
      return *this;
   }
   ~pcompactvec() { release(); }

   size_t size() const { return m_block ? header()->count : 0; }
   size_t capacity() const { return m_block ? header()->places & placesMask : 0; }
   // Unchecked access.
   T& operator[](size_t i) { return items()[i]; }
   const T& operator[](size_t i) const { return items()[i]; }
   T& at(size_t i) { return items()[i]; }
   const T& at(size_t i) const { return items()[i]; }
   // The first item, null when there is none; reads nothing of the
   // storage, so it can name it for a prefetch.
   const T* data() const { return m_block ? items() : nullptr; }
   T& head() { return items()[0]; }
   const T& head() const { return items()[0]; }
   T& tail() { return items()[size() - 1]; }
   const T& tail() const { return items()[size() - 1]; }

   void push_back(const T& item) { insert_at(size(), item); }
   // 0x1001 when empty; the new count.
   size_t pop_back()
   {
      if (size() == 0) {
         throw exception(exception::EMPTY_CONTAINER);
      }
      return --header()->count;
   }
   // 0x1003 past the count.
   void insert_at(size_t position, const T& item)
   {
      const size_t n = size();
      if (position > n) {
         throw exception(exception::INDEX_OUT_OF_RANGE);
      }
      const T value = item;
      if (n == capacity()) {
         void* block = allocateBlock(n == 0 ? 4 : 2 * static_cast<uint64_t>(n));
         T* to = itemsOf(block);
         if (n > 0) {
            std::memcpy(to, items(), position * sizeof(T));
            std::memcpy(to + position + 1, items() + position, (n - position) * sizeof(T));
         }
         headerOf(block)->count = static_cast<uint32_t>(n);
         release();
         m_block = block;
      } else {
         std::memmove(items() + position + 1, items() + position, (n - position) * sizeof(T));
      }
      items()[position] = value;
      header()->count = static_cast<uint32_t>(n + 1);
   }
   // 0x1001 when empty, 0x1003 past the last item; the new count.
   size_t remove_at(size_t position)
   {
      const size_t n = size();
      if (n == 0) {
         throw exception(exception::EMPTY_CONTAINER);
      }
      if (position >= n) {
         throw exception(exception::INDEX_OUT_OF_RANGE);
      }
      std::memmove(items() + position, items() + position + 1, (n - position - 1) * sizeof(T));
      return --header()->count;
   }
   // n copies of the item in storage of exactly n places (none for 0).
   void fill(const T& item, size_t n)
   {
      void* block = n == 0 ? nullptr : allocateBlock(n);
      for (size_t i = 0; i < n; i++) {
         itemsOf(block)[i] = item;
      }
      if (block != nullptr) {
         headerOf(block)->count = static_cast<uint32_t>(n);
      }
      release();
      m_block = block;
   }
   // The count drops to 0; the storage stays.
   void clear()
   {
      if (m_block != nullptr) {
         header()->count = 0;
      }
   }
   void clear_and_free()
   {
      release();
      m_block = nullptr;
   }
   void swap(pcompactvec& other) noexcept { std::swap(m_block, other.m_block); }

   // The bytes of lent storage for `places` items, a multiple of 8 so that
   // lent blocks can sit one after another.
   static constexpr size_t lentBytes(size_t places)
   {
      return (itemOffset + places * sizeof(T) + 7) / 8 * 8;
   }
   // Moves the items into lent storage of lentBytes(places) bytes at
   // `place`, 8-aligned, for places at least the count and below 2^31. The
   // lender keeps the storage alive while this vector or any vector it was
   // moved into holds it; copies get storage of their own.
   void moveToLent(void* place, size_t places) noexcept
   {
      const size_t n = size();
      Header* lent = new (place) Header{static_cast<uint32_t>(n), static_cast<uint32_t>(places) | lentFlag};
      if (n > 0) {
         std::memcpy(itemsOf(place), items(), n * sizeof(T));
      }
      release();
      m_block = lent;
   }
   bool isLent() const { return m_block != nullptr && (header()->places & lentFlag) != 0; }

private:
   struct Header
   {
      uint32_t count;
      // The capacity, with the top bit set when the storage is lent.
      uint32_t places;
   };
   static constexpr uint32_t lentFlag = 0x80000000u;
   static constexpr uint32_t placesMask = 0x7fffffffu;
   static constexpr size_t itemOffset = (sizeof(Header) + alignof(T) - 1) / alignof(T) * alignof(T);
   static_assert(alignof(T) <= alignof(std::max_align_t), "items are aligned as the allocator aligns");

   static Header* headerOf(void* block) { return static_cast<Header*>(block); }
   static T* itemsOf(void* block)
   {
      return reinterpret_cast<T*>(static_cast<unsigned char*>(block) + itemOffset);
   }
   Header* header() const { return static_cast<Header*>(m_block); }
   T* items() const { return itemsOf(m_block); }

   // Storage for `places` items, none of them counted yet; pexception 1
   // with the bytes asked for when it cannot be had.
   static void* allocateBlock(uint64_t places)
   {
      const uint64_t bytes = itemOffset + containers_detail::bytesFor(places, sizeof(T));
      if (places > placesMask || bytes > std::numeric_limits<size_t>::max()) {
         throw pexception(pexception::MEMORY_ALLOCATION, bytes);
      }
      void* block = nullptr;
      try {
         block = ::operator new(static_cast<size_t>(bytes));
      } catch (const std::bad_alloc&) {
         throw pexception(pexception::MEMORY_ALLOCATION, bytes);
      }
      new (block) Header{0, static_cast<uint32_t>(places)};
      return block;
   }
   // A copy holds its items in storage of exactly their number.
   static void* copyBlock(const pcompactvec& other, size_t n)
   {
      if (n == 0) {
         return nullptr;
      }
      void* block = allocateBlock(n);
      if (n > 0) {
         std::memcpy(itemsOf(block), other.items(), n * sizeof(T));
      }
      headerOf(block)->count = static_cast<uint32_t>(n);
      return block;
   }
   // Frees storage of its own; lent storage stays with its lender.
   void release() noexcept
   {
      if (m_block != nullptr && (header()->places & lentFlag) == 0) {
         ::operator delete(m_block);
      }
   }

   void* m_block = nullptr;
};

// A pcompactvec kept in ascending order, searched by bisection that
// remembers its last probe: pvector's find_index and insert_sorted in two
// pointers' width, for the sorted lists held by the million (a segment
// end's links). As with pvector, a copy takes the current index and an
// assignment keeps its own.
template <class T>
class pcompactsortedvec : public pcompactvec<T>
{
public:
   pcompactsortedvec() = default;
   pcompactsortedvec(const pcompactsortedvec& other) : pcompactvec<T>(other), m_current(other.m_current) {}
   pcompactsortedvec& operator=(const pcompactsortedvec& other)
   {
      pcompactvec<T>::operator=(other);
      return *this;
   }
   ~pcompactsortedvec() = default;

   int64_t current() const { return m_current; }
   int64_t& current() { return m_current; }

   // The position of an equal item or -1; every probe is left in the
   // current index.
   int64_t find_index(const T& item)
   {
      return containers_detail::bisect(
          this->size(), m_current, [&](uint64_t mid) { return item == (*this)[mid]; },
          [&](uint64_t mid) { return (*this)[mid] < item; });
   }
   // The new item's position, or -1 when an equal item was kept or
   // replaced; modes as in pvector::insert_sorted.
   int64_t insert_sorted(const T& item, int mode) { return containers_detail::insertSorted(*this, item, mode); }

private:
   int64_t m_current = -1;
};
