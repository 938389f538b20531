#pragma once

// The growable arrays at the bottom of the container family: pmemvec<T> and
// pvector<T>, and the exception every container of the family throws.
//
// Binary records. The binary forms of the containers (the value vector's
// items, the owning vector's records, the sorted pair list's keys and values)
// never copy memory images: every element is written and read field by
// field through three hooks that an element type provides next to its own
// declaration: the BinaryRecord specialisation at global scope, the two
// functions in the namespace of the type (found by argument-dependent
// lookup):
//
//    template <> struct BinaryRecord<PixelRef> { static constexpr size_t size = 4; };
//    void writeBinary(std::ostream& os, const PixelRef& cell);  // little-endian, zero padding
//    void readBinary(std::istream& is, PixelRef& cell);         // pexception 2 on a failed stream
//
// BinaryRecord<T>::size is the number of bytes that writeBinary writes and
// readBinary consumes; readers compare a count against the bytes left in the
// stream with it before they allocate anything for that count. The hooks
// exist here for every integer, enum, bool, float and double, and in
// foundation/pairs.h and foundation/prefvec.h for the pairs. A type without
// a BinaryRecord specialisation simply has no binary form.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <limits>
#include <memory>
#include <new>
#include <ostream>
#include <type_traits>
#include <utility>

#include "foundation/binaryio.h"
#include "foundation/pexception.h"

template <class T, class Enable = void>
struct BinaryRecord
{
};

template <class T>
struct BinaryRecord<T, std::enable_if_t<(std::is_arithmetic_v<T> || std::is_enum_v<T>) && sizeof(T) <= 8>>
{
   static constexpr size_t size = sizeof(T);
};

template <class T, class = void>
struct HasBinaryRecord : std::false_type
{
};

template <class T>
struct HasBinaryRecord<T, std::void_t<decltype(BinaryRecord<T>::size)>> : std::true_type
{
};

template <class T>
std::enable_if_t<(std::is_arithmetic_v<T> || std::is_enum_v<T>) && sizeof(T) <= 8>
writeBinary(std::ostream& os, const T& value)
{
   binaryio::write<T>(os, value);
}

template <class T>
std::enable_if_t<(std::is_arithmetic_v<T> || std::is_enum_v<T>) && sizeof(T) <= 8>
readBinary(std::istream& is, T& value)
{
   binaryio::read<T>(is, value);
}

template <class T>
class pvector;

namespace containers_detail {

// Beyond this shift the capacity 2 << shift no longer fits 64 bits.
constexpr uint16_t MAX_SHIFT = 62;

// While a stream cannot tell how much it still holds, readers start from
// storage of 2 << READ_CHUNK_SHIFT places and grow as the records arrive.
constexpr uint16_t READ_CHUNK_SHIFT = 10;

inline uint64_t capacityOf(uint16_t shift)
{
   return shift == 0 ? 0 : uint64_t(2) << shift;
}

inline uint64_t bytesFor(uint64_t n, uint64_t elementBytes)
{
   if (elementBytes != 0 && n > std::numeric_limits<uint64_t>::max() / elementBytes) {
      return std::numeric_limits<uint64_t>::max();
   }
   return n * elementBytes;
}

// A fresh array of n value-initialised places; an allocator failure becomes
// pexception 1 carrying the bytes that were asked for.
template <class T>
std::unique_ptr<T[]> allocateArray(uint64_t n)
{
   if (n > std::numeric_limits<size_t>::max() / sizeof(T)) {
      throw pexception(pexception::MEMORY_ALLOCATION, bytesFor(n, sizeof(T)));
   }
   try {
      return std::make_unique<T[]>(static_cast<size_t>(n));
   } catch (const std::bad_alloc&) {
      throw pexception(pexception::MEMORY_ALLOCATION, bytesFor(n, sizeof(T)));
   }
}

// A new item on the heap; an allocator failure becomes pexception 1 with the
// size of the item.
template <class T, class... Args>
T* newItem(Args&&... args)
{
   try {
      return new T(std::forward<Args>(args)...);
   } catch (const std::bad_alloc&) {
      throw pexception(pexception::MEMORY_ALLOCATION, sizeof(T));
   }
}

template <class T>
T* copyOf(const T* item)
{
   return item == nullptr ? nullptr : newItem<T>(*item);
}

// The smallest shift of at least `from` (and at least 1) whose capacity
// holds n items, or exceeds n when `strictlyAbove` is set.
template <class T>
uint16_t shiftToHold(uint64_t n, uint16_t from, bool strictlyAbove)
{
   uint16_t shift = from < 1 ? 1 : from;
   while (strictlyAbove ? capacityOf(shift) <= n : capacityOf(shift) < n) {
      if (shift == MAX_SHIFT) {
         throw pexception(pexception::MEMORY_ALLOCATION, bytesFor(n, sizeof(T)));
      }
      shift++;
   }
   return shift;
}

template <class T>
bool refersInto(const T& item, const T* begin, uint64_t n)
{
   std::less<const T*> before;
   const T* p = std::addressof(item);
   return begin != nullptr && !before(p, begin) && before(p, begin + n);
}

// Bisection over positions 0..count-1 that stores every probe in `current`.
// equalAt(mid) tells whether the sought item equals the item at mid,
// lessAt(mid) whether the item at mid orders before it. Returns the position
// found or -1; an empty range leaves `current` alone.
template <class EqualAt, class LessAt>
int64_t bisect(uint64_t count, int64_t& current, EqualAt equalAt, LessAt lessAt)
{
   if (count == 0) {
      return -1;
   }
   uint64_t lo = 0;
   uint64_t hi = count - 1;
   while (lo <= hi) {
      uint64_t mid = lo + (hi - lo) / 2;
      current = static_cast<int64_t>(mid);
      if (equalAt(mid)) {
         return current;
      }
      if (lessAt(mid)) {
         lo = mid + 1;
      } else {
         if (mid == 0) {
            break;
         }
         hi = mid - 1;
      }
   }
   return -1;
}

// Sorted insertion shared by pvector and pqvector. Modes: 0 keeps an equal
// item, 1 replaces it, 2 inserts after it, 3 replaces it and trusts the
// current index left by the caller's own search instead of searching (a
// current index outside the vector makes mode 3 search as mode 1 does).
template <class Vec, class T>
int64_t insertSorted(Vec& v, const T& item, int mode)
{
   if (v.size() == 0 || v.tail() < item) {
      v.push_back(item);
      return static_cast<int64_t>(v.size() - 1);
   }
   if (mode == 3 && (v.current() < 0 || static_cast<uint64_t>(v.current()) >= v.size())) {
      mode = 1;
   }
   if (mode != 3) {
      v.find_index(item);
   }
   uint64_t p = static_cast<uint64_t>(v.current());
   if (item < v[p]) {
      v.insert_at(p, item);
      return static_cast<int64_t>(p);
   }
   if (v[p] < item || mode == 2) {
      v.insert_at(p + 1, item);
      return static_cast<int64_t>(p + 1);
   }
   if (mode == 1 || mode == 3) {
      v[p] = item;
   }
   return -1;
}

// Reads a record count and refuses one that the rest of the stream cannot
// hold, before anything is allocated for it. lengthKnown is false for a
// stream that cannot tell its length; the reader then grows its storage as
// the records arrive instead of trusting the count.
inline uint32_t readRecordCount(std::istream& is, uint64_t recordBytes, bool& lengthKnown)
{
   uint32_t count = binaryio::read<uint32_t>(is);
   if (recordBytes == 0) {
      recordBytes = 1;
   }
   // Records whose bytes are all in the buffer already need no seek.
   if (count <= binaryio::bufferedAhead(is) / recordBytes) {
      lengthKnown = true;
      return count;
   }
   uint64_t left = binaryio::bytesLeft(is);
   lengthKnown = left != std::numeric_limits<uint64_t>::max();
   if (lengthKnown && count > left / recordBytes) {
      throw pexception(pexception::STREAM_READ);
   }
   return count;
}

} // namespace containers_detail

// A growable array of T held by value. The capacity is 0 (no storage) or
// 2 << shift places, 4 at the least, and doubles on every growth.
template <class T>
class pmemvec
{
public:
   // Container misuse: 0x1001 the container is empty, 0x1003 a position is
   // out of range or a key is absent. The size is always 0.
   class exception : public pexception
   {
   public:
      enum { EMPTY_CONTAINER = 0x1001, INDEX_OUT_OF_RANGE = 0x1003 };
      explicit exception(int code = 0) : pexception(code, 0) {}
   };

protected:
   std::unique_ptr<T[]> m_items;
   uint16_t m_shift = 0;
   uint64_t m_count = 0;

public:
   pmemvec() = default;
   pmemvec(const pmemvec& other);
   pmemvec& operator=(const pmemvec& other);

   // The table of virtual operations, in its fixed order.
   virtual ~pmemvec() = default;
   virtual void push_back(const T& item);
   virtual size_t pop_back();
   virtual void remove_indices(const pvector<int>& positions);
   virtual size_t remove_at(size_t position);
   virtual void insert_at(size_t position, const T& item);
   virtual void fill(const T& item, size_t n);
   virtual void resize(size_t n);
   virtual void clear_and_free();
   virtual void clear();

   size_t size() const { return m_count; }
   size_t capacity() const { return containers_detail::capacityOf(m_shift); }
   // Unchecked access.
   T& operator[](size_t i) { return m_items[i]; }
   const T& operator[](size_t i) const { return m_items[i]; }
   T& at(size_t i) { return m_items[i]; }
   const T& at(size_t i) const { return m_items[i]; }
   T& head() { return m_items[0]; }
   const T& head() const { return m_items[0]; }
   T& tail() { return m_items[m_count - 1]; }
   const T& tail() const { return m_items[m_count - 1]; }

   // The value-vector binary form: a u32 count, then every item's record.
   std::ostream& write(std::ostream& os) const;
   // Replaces the items from that form. A failed read throws pexception 2
   // and leaves the vector as it was.
   std::istream& read(std::istream& is, std::streampos position = std::streampos(-1));

protected:
   void grow(size_t gap, const T& item);
   void reserveShift(uint16_t shift);
   void swapStorage(pmemvec& other) noexcept;
   std::unique_ptr<bool[]> markPositions(const pvector<int>& positions, uint64_t& remaining) const;
   uint16_t compactedShift(uint64_t remaining) const;
   void installUnmarked(std::unique_ptr<T[]> storage, uint16_t shift, const bool* marks, uint64_t remaining);
   void installFresh(std::unique_ptr<T[]> storage, uint16_t shift, uint64_t count);
   static void throwIfEmpty(uint64_t count);
   static void throwOutOfRange();
   void checkItemPosition(uint64_t position) const;
   template <class Vec, class ReadOne>
   static void readRecords(Vec& into, uint64_t count, bool lengthKnown, uint16_t finalShift,
                           ReadOne readOne);
};

// A pmemvec<T> that remembers the position of the last probe of its last
// search (the current index, -1 until a search has run).
template <class T>
class pvector : public pmemvec<T>
{
protected:
   int64_t m_current = -1;

public:
   pvector() = default;
   pvector(const pvector& other) : pmemvec<T>(other), m_current(other.m_current) {}
   // Assignment copies the items only; the current index stays.
   pvector& operator=(const pvector& other)
   {
      pmemvec<T>::operator=(other);
      return *this;
   }
   ~pvector() override = default;

   int64_t current() const { return m_current; }
   int64_t& current() { return m_current; }

   // Binary search of a vector in ascending order; the position of an equal
   // item or -1. Every probe is left in the current index.
   int64_t find_index(const T& item);
   // Keeps the vector in ascending order; the new item's position, or -1
   // when an equal item was kept or replaced. Modes as in insertSorted.
   int64_t insert_sorted(const T& item, int mode);
   // Sorts positions first to last, both included, in ascending order.
   void sort(int64_t first, int64_t last);
   // For vectors of records with a `value`, ascending by it: the position of
   // an equal value, else of the first greater value, else the count.
   size_t find_ceiling_index(const double& value);
   // The position of an equal value, else of the last smaller value, else 0.
   size_t find_floor_index(const double& value);

private:
   int64_t findValue(const double& value);
};

template <class T>
pmemvec<T>::pmemvec(const pmemvec& other) : m_shift(other.m_shift), m_count(other.m_count)
{
   if (m_shift != 0) {
      m_items = containers_detail::allocateArray<T>(capacity());
      for (uint64_t i = 0; i < m_count; i++) {
         m_items[i] = other.m_items[i];
      }
   }
}

template <class T>
pmemvec<T>& pmemvec<T>::operator=(const pmemvec& other)
{
   if (this == &other) {
      return *this;
   }
   if (m_shift < other.m_shift) {
      auto storage = containers_detail::allocateArray<T>(other.capacity());
      for (uint64_t i = 0; i < other.m_count; i++) {
         storage[i] = other.m_items[i];
      }
      m_items = std::move(storage);
      m_shift = other.m_shift;
   } else {
      for (uint64_t i = 0; i < other.m_count; i++) {
         m_items[i] = other.m_items[i];
      }
   }
   m_count = other.m_count;
   return *this;
}

template <class T>
void pmemvec<T>::throwIfEmpty(uint64_t count)
{
   if (count == 0) {
      throw exception(exception::EMPTY_CONTAINER);
   }
}

template <class T>
void pmemvec<T>::throwOutOfRange()
{
   throw exception(exception::INDEX_OUT_OF_RANGE);
}

// Emptiness is reported before the position.
template <class T>
void pmemvec<T>::checkItemPosition(uint64_t position) const
{
   throwIfEmpty(m_count);
   if (position >= m_count) {
      throwOutOfRange();
   }
}

// Moves to storage of the next capacity, copying the items around a gap at
// `gap` and storing the item there. The item is stored before the old
// storage goes, so it may be one of the vector's own items.
template <class T>
void pmemvec<T>::grow(size_t gap, const T& item)
{
   if (m_shift >= containers_detail::MAX_SHIFT) {
      throw pexception(pexception::MEMORY_ALLOCATION, std::numeric_limits<uint64_t>::max());
   }
   uint16_t shift = static_cast<uint16_t>(m_shift + 1);
   auto storage = containers_detail::allocateArray<T>(containers_detail::capacityOf(shift));
   for (uint64_t i = 0; i < gap; i++) {
      storage[i] = m_items[i];
   }
   for (uint64_t i = gap; i < m_count; i++) {
      storage[i + 1] = m_items[i];
   }
   storage[gap] = item;
   m_items = std::move(storage);
   m_shift = shift;
   m_count++;
}

// Moves the items to storage of exactly capacityOf(shift) places, which
// must hold them; shift 0 (with no items) frees the storage.
template <class T>
void pmemvec<T>::reserveShift(uint16_t shift)
{
   if (shift == m_shift) {
      return;
   }
   std::unique_ptr<T[]> storage;
   if (shift != 0) {
      storage = containers_detail::allocateArray<T>(containers_detail::capacityOf(shift));
      for (uint64_t i = 0; i < m_count; i++) {
         storage[i] = m_items[i];
      }
   }
   m_items = std::move(storage);
   m_shift = shift;
}

template <class T>
void pmemvec<T>::swapStorage(pmemvec& other) noexcept
{
   std::swap(m_items, other.m_items);
   std::swap(m_shift, other.m_shift);
   std::swap(m_count, other.m_count);
}

template <class T>
void pmemvec<T>::push_back(const T& item)
{
   if (m_count == capacity()) {
      grow(m_count, item);
      return;
   }
   m_items[m_count] = item;
   m_count++;
}

template <class T>
size_t pmemvec<T>::pop_back()
{
   throwIfEmpty(m_count);
   return --m_count;
}

// Checks every listed position and marks it; `remaining` is the number of
// items that no listed position names (repeated positions count once).
template <class T>
std::unique_ptr<bool[]> pmemvec<T>::markPositions(const pvector<int>& positions, uint64_t& remaining) const
{
   for (uint64_t k = 0; k < positions.size(); k++) {
      int p = positions[k];
      if (p < 0 || static_cast<uint64_t>(p) >= m_count) {
         throwOutOfRange();
      }
   }
   auto marks = containers_detail::allocateArray<bool>(m_count);
   remaining = m_count;
   for (uint64_t k = 0; k < positions.size(); k++) {
      bool& mark = marks[static_cast<uint64_t>(positions[k])];
      if (!mark) {
         mark = true;
         remaining--;
      }
   }
   return marks;
}

// Halves the storage while the remaining items would fill less than half of
// it, never below 4 places.
template <class T>
uint16_t pmemvec<T>::compactedShift(uint64_t remaining) const
{
   uint16_t shift = m_shift;
   while (shift > 1 && 2 * remaining < containers_detail::capacityOf(shift)) {
      shift--;
   }
   return shift;
}

template <class T>
void pmemvec<T>::installUnmarked(std::unique_ptr<T[]> storage, uint16_t shift, const bool* marks,
                                 uint64_t remaining)
{
   uint64_t to = 0;
   for (uint64_t i = 0; i < m_count && to < remaining; i++) {
      if (!marks[i]) {
         storage[to++] = m_items[i];
      }
   }
   m_items = std::move(storage);
   m_shift = shift;
   m_count = remaining;
}

template <class T>
void pmemvec<T>::remove_indices(const pvector<int>& positions)
{
   throwIfEmpty(m_count);
   if (positions.size() >= m_count) {
      clear_and_free();
      return;
   }
   uint64_t remaining = 0;
   auto marks = markPositions(positions, remaining);
   uint16_t shift = compactedShift(remaining);
   auto storage = containers_detail::allocateArray<T>(containers_detail::capacityOf(shift));
   installUnmarked(std::move(storage), shift, marks.get(), remaining);
}

template <class T>
size_t pmemvec<T>::remove_at(size_t position)
{
   checkItemPosition(position);
   for (uint64_t i = position + 1; i < m_count; i++) {
      m_items[i - 1] = m_items[i];
   }
   return --m_count;
}

template <class T>
void pmemvec<T>::insert_at(size_t position, const T& item)
{
   if (position > m_count) {
      throwOutOfRange();
   }
   if (m_count == capacity()) {
      grow(position, item);
      return;
   }
   if (containers_detail::refersInto(item, m_items.get(), m_count)) {
      T own(item);
      pmemvec<T>::insert_at(position, own);
      return;
   }
   for (uint64_t i = m_count; i > position; i--) {
      m_items[i] = m_items[i - 1];
   }
   m_items[position] = item;
   m_count++;
}

// The new storage is made (and filled) before the old one is given up, so a
// failed allocation leaves the vector whole and the item may be its own.
template <class T>
void pmemvec<T>::installFresh(std::unique_ptr<T[]> storage, uint16_t shift, uint64_t count)
{
   clear_and_free();
   m_items = std::move(storage);
   m_shift = shift;
   m_count = count;
}

template <class T>
void pmemvec<T>::fill(const T& item, size_t n)
{
   uint16_t shift = containers_detail::shiftToHold<T>(n, 1, false);
   auto storage = containers_detail::allocateArray<T>(containers_detail::capacityOf(shift));
   for (uint64_t i = 0; i < n; i++) {
      storage[i] = item;
   }
   installFresh(std::move(storage), shift, n);
}

template <class T>
void pmemvec<T>::resize(size_t n)
{
   uint16_t shift = containers_detail::shiftToHold<T>(n, 1, false);
   installFresh(containers_detail::allocateArray<T>(containers_detail::capacityOf(shift)), shift, n);
}

template <class T>
void pmemvec<T>::clear_and_free()
{
   m_items.reset();
   m_shift = 0;
   m_count = 0;
}

template <class T>
void pmemvec<T>::clear()
{
   m_count = 0;
}

template <class T>
std::ostream& pmemvec<T>::write(std::ostream& os) const
{
   static_assert(HasBinaryRecord<T>::value, "the element type has no BinaryRecord form");
   binaryio::writeCount(os, m_count);
   for (uint64_t i = 0; i < m_count; i++) {
      writeBinary(os, m_items[i]);
   }
   return os;
}

// Reads `count` records into `into` through readOne(into), with storage of
// finalShift at the end. While the stream's length is unknown the storage
// starts small and grows with the records, so a damaged count alone never
// drives a large allocation.
template <class T>
template <class Vec, class ReadOne>
void pmemvec<T>::readRecords(Vec& into, uint64_t count, bool lengthKnown, uint16_t finalShift,
                             ReadOne readOne)
{
   pmemvec<T>& storage = into;
   uint16_t start = finalShift;
   if (!lengthKnown && start > containers_detail::READ_CHUNK_SHIFT) {
      start = containers_detail::READ_CHUNK_SHIFT;
   }
   storage.reserveShift(std::max(start, storage.m_shift));
   for (uint64_t i = 0; i < count; i++) {
      readOne(into);
   }
   storage.reserveShift(finalShift);
}

template <class T>
std::istream& pmemvec<T>::read(std::istream& is, std::streampos position)
{
   static_assert(HasBinaryRecord<T>::value, "the element type has no BinaryRecord form");
   if (position != std::streampos(-1)) {
      is.seekg(position);
   }
   bool lengthKnown = false;
   uint32_t count = containers_detail::readRecordCount(is, BinaryRecord<T>::size, lengthKnown);
   uint16_t shift = m_shift;
   if (count >= capacity()) {
      shift = containers_detail::shiftToHold<T>(count, m_shift, true);
   }
   pmemvec<T> fresh;
   readRecords(fresh, count, lengthKnown, shift, [&is](pmemvec<T>& into) {
      T item{};
      readBinary(is, item);
      into.push_back(item);
   });
   swapStorage(fresh);
   return is;
}

template <class T>
int64_t pvector<T>::find_index(const T& item)
{
   const T* items = this->m_items.get();
   return containers_detail::bisect(
       this->m_count, m_current, [&](uint64_t mid) { return item == items[mid]; },
       [&](uint64_t mid) { return items[mid] < item; });
}

template <class T>
int64_t pvector<T>::insert_sorted(const T& item, int mode)
{
   return containers_detail::insertSorted(*this, item, mode);
}

// Partitions around the middle item's value; the smaller part is sorted by
// recursion and the larger by the loop, so the depth stays logarithmic.
// The parts are disjoint, so the order in which they are sorted does not
// change the result.
template <class T>
void pvector<T>::sort(int64_t first, int64_t last)
{
   if (first < 0) {
      first = 0;
   }
   if (last >= static_cast<int64_t>(this->m_count)) {
      last = static_cast<int64_t>(this->m_count) - 1;
   }
   T* items = this->m_items.get();
   while (first < last) {
      const T pivot = items[(first + last) / 2];
      int64_t i = first;
      int64_t j = last;
      while (i <= j) {
         while (items[i] < pivot) {
            i++;
         }
         while (pivot < items[j]) {
            j--;
         }
         if (i <= j) {
            std::swap(items[i], items[j]);
            i++;
            j--;
         }
      }
      if (j - first < last - i) {
         sort(first, j);
         first = i;
      } else {
         sort(i, last);
         last = j;
      }
   }
}

template <class T>
int64_t pvector<T>::findValue(const double& value)
{
   const T* items = this->m_items.get();
   return containers_detail::bisect(
       this->m_count, m_current, [&](uint64_t mid) { return items[mid].value == value; },
       [&](uint64_t mid) { return items[mid].value < value; });
}

template <class T>
size_t pvector<T>::find_ceiling_index(const double& value)
{
   if (this->m_count == 0) {
      return 0;
   }
   findValue(value);
   const int64_t count = static_cast<int64_t>(this->m_count);
   while (value > this->m_items[m_current].value) {
      m_current++;
      if (m_current == count) {
         return this->m_count;
      }
   }
   return static_cast<size_t>(m_current);
}

template <class T>
size_t pvector<T>::find_floor_index(const double& value)
{
   if (this->m_count == 0) {
      return 0;
   }
   findValue(value);
   if (m_current == 0) {
      return 0;
   }
   while (this->m_items[m_current].value > value) {
      m_current--;
      if (m_current == 0) {
         return 0;
      }
   }
   return static_cast<size_t>(m_current);
}
