#pragma once

// The owning and sorted containers: prefvec<T> (an array of pointers that
// owns what they point to), pqvector<T> (a prefvec kept in ascending order,
// searched by bisection that remembers its last probe), the key and value
// records keyvaluepair<K,V> and keyvaluepairref<K,V>, and the sorted map
// pqmap<K,V>. Positions, growth and exceptions are those of pmemvec.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <new>
#include <ostream>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/binaryio.h"
#include "foundation/pexception.h"
#include "foundation/pmemvec.h"

// Where an owning vector's items live. By default each item is a heap
// object of its own, so that a pointer handed in can be taken over and one
// taken out can be handed on.
template <class T>
class HeapItems
{
protected:
   template <class... Args>
   T* makeItem(Args&&... args)
   {
      return containers_detail::newItem<T>(std::forward<Args>(args)...);
   }
   void destroyItem(T* item) noexcept { delete item; }
   // An item handed over from outside is kept as it is.
   T* adoptItem(T* item) { return item; }
   void swapItems(HeapItems&) noexcept {}
   // Called once no item is held any more.
   void releaseItems() noexcept {}
};

// Items carved from blocks that the vector owns: no allocation of its own
// and no allocator overhead per item, for lists of very many small records
// that never leave their vector (the entries of a sorted map). Items still
// never move while they are held; a removed item's place is reused by the
// next one made, and the blocks are given back when the vector is emptied
// by clear_and_free or destroyed. A pointer handed in from outside is
// copied into a place of the vector's own and then deleted.
template <class T>
class PooledItems
{
   union Place
   {
      Place* next;
      alignas(T) unsigned char bytes[sizeof(T)];
   };
   // Blocks grow with the items made, from 4 places up to about 4 KB.
   static constexpr size_t maxBlockPlaces = sizeof(Place) >= 4096 ? 1 : 4096 / sizeof(Place);

   std::vector<std::unique_ptr<Place[]>> m_blocks;
   Place* m_free = nullptr;
   Place* m_unused = nullptr;
   size_t m_unusedCount = 0;
   size_t m_places = 0;
   size_t m_live = 0;

   Place* takePlace()
   {
      if (m_free != nullptr) {
         Place* place = m_free;
         m_free = place->next;
         return place;
      }
      if (m_unusedCount == 0) {
         const size_t places = std::min(std::max<size_t>(4, m_places), maxBlockPlaces);
         try {
            m_blocks.reserve(m_blocks.size() + 1);
         } catch (const std::bad_alloc&) {
            throw pexception(pexception::MEMORY_ALLOCATION, sizeof(T));
         }
         m_blocks.push_back(containers_detail::allocateArray<Place>(places));
         m_unused = m_blocks.back().get();
         m_unusedCount = places;
         m_places += places;
      }
      m_unusedCount--;
      return m_unused++;
   }
   void givePlace(Place* place) noexcept
   {
      place->next = m_free;
      m_free = place;
   }

protected:
   PooledItems() = default;
   PooledItems(const PooledItems&) : PooledItems() {}
   PooledItems& operator=(const PooledItems&) { return *this; }

   template <class... Args>
   T* makeItem(Args&&... args)
   {
      Place* place = takePlace();
      try {
         T* item = new (place->bytes) T(std::forward<Args>(args)...);
         m_live++;
         return item;
      } catch (...) {
         givePlace(place);
         throw;
      }
   }
   void destroyItem(T* item) noexcept
   {
      if (item == nullptr) {
         return;
      }
      item->~T();
      givePlace(reinterpret_cast<Place*>(item));
      m_live--;
   }
   T* adoptItem(T* item)
   {
      std::unique_ptr<T> given(item);
      return given ? makeItem(*given) : nullptr;
   }
   void swapItems(PooledItems& other) noexcept
   {
      m_blocks.swap(other.m_blocks);
      std::swap(m_free, other.m_free);
      std::swap(m_unused, other.m_unused);
      std::swap(m_unusedCount, other.m_unusedCount);
      std::swap(m_places, other.m_places);
      std::swap(m_live, other.m_live);
   }
   // The blocks go once no item lives in them.
   void releaseItems() noexcept
   {
      if (m_live != 0) {
         return;
      }
      m_blocks.clear();
      m_blocks.shrink_to_fit();
      m_free = nullptr;
      m_unused = nullptr;
      m_unusedCount = 0;
      m_places = 0;
   }
};

// An array of pointers that owns its items: every item removed, cleared or
// left at destruction is deleted. Slots may be null (free_at leaves one);
// slots at or beyond the count are always null. Items never move in memory
// while they are held, so a reference to one stays valid until it is
// removed. Handing a pointer to push_back, insert_at or fill hands the item
// over, also when the operation fails: the item is then deleted.
template <class T, class Items = HeapItems<T>>
class prefvec : public pmemvec<T*>, private Items
{
protected:
   using base = pmemvec<T*>;
   using base::m_count;
   using base::m_items;
   using base::m_shift;

public:
   using exception = typename base::exception;

   prefvec() = default;
   prefvec(const prefvec& other);
   prefvec& operator=(const prefvec& other);
   ~prefvec() override { deleteItems(); }

   void push_back(T* const& item) override;
   void push_back(const T& item);
   size_t pop_back() override;
   void remove_indices(const pvector<int>& positions) override;
   size_t remove_at(size_t position) override;
   void insert_at(size_t position, T* const& item) override;
   void insert_at(size_t position, const T& item);
   // Slot 0 takes the item and every further slot a copy of it, so that no
   // item is held twice.
   void fill(T* const& item, size_t n) override;
   void clear_and_free() override;
   void clear() override;
   // Deletes the item and leaves its slot null; count and positions stay.
   void free_at(size_t position);
   // Exchanges the items of two lists without allocating or copying any.
   void swap(prefvec& other) noexcept
   {
      this->swapStorage(other);
      this->swapItems(other);
   }

   // Unchecked access to the items (not to be used on a null slot).
   T& operator[](size_t i) { return *m_items[i]; }
   const T& operator[](size_t i) const { return *m_items[i]; }
   T& at(size_t i) { return *m_items[i]; }
   const T& at(size_t i) const { return *m_items[i]; }
   T& head() { return *m_items[0]; }
   const T& head() const { return *m_items[0]; }
   T& tail() { return *m_items[m_count - 1]; }
   const T& tail() const { return *m_items[m_count - 1]; }
   // The slot itself: null after free_at or resize.
   T* pointerAt(size_t i) const { return m_items[i]; }

   // Form 1: a u32 count, then every item's record in order; a null slot is
   // written as a default item.
   std::ostream& write(std::ostream& os) const;
   // Replaces the items from form 1. A failed read throws pexception 2 and
   // leaves the vector as it was.
   std::istream& read(std::istream& is);

protected:
   void deleteItems() noexcept;
   bool holds(const T* item) const;
   // Stores an item of this vector's own at a position; it is destroyed
   // when the array cannot grow.
   void placeOwned(size_t position, T* item);
};

template <class K, class V>
class keyvaluepairref;

// A key and a value held by value, compared by the key alone.
template <class K, class V>
struct keyvaluepair
{
   K key;
   V value;

   keyvaluepair() : key(), value() {}
   keyvaluepair(const K& k, const V& v) : key(k), value(v) {}

   friend bool operator==(const keyvaluepair& x, const keyvaluepair& y) { return x.key == y.key; }
   friend bool operator<(const keyvaluepair& x, const keyvaluepair& y) { return std::less<K>()(x.key, y.key); }
   friend bool operator>(const keyvaluepair& x, const keyvaluepair& y) { return std::less<K>()(y.key, x.key); }
};

template <class K, class V>
struct BinaryRecord<keyvaluepair<K, V>, std::enable_if_t<HasBinaryRecord<K>::value && HasBinaryRecord<V>::value>>
{
   static constexpr size_t size = BinaryRecord<K>::size + BinaryRecord<V>::size;
};

template <class K, class V>
void writeBinary(std::ostream& os, const keyvaluepair<K, V>& pair)
{
   writeBinary(os, pair.key);
   writeBinary(os, pair.value);
}

template <class K, class V>
void readBinary(std::istream& is, keyvaluepair<K, V>& pair)
{
   readBinary(is, pair.key);
   readBinary(is, pair.value);
}

namespace containers_detail {

struct ProbeOnly
{
};

// The value of a sorted map's entry, held inside the entry, and whether the
// entry holds one (a probe built for a search does not). A class value is
// the entry's base, so that the key takes the tail padding of the value's
// last members; anything else sits in storage of its own.
template <class V, bool AsBase = std::is_class_v<V> && !std::is_final_v<V>>
class EntryValue
{
   bool m_hasValue;
   alignas(V) unsigned char m_value[sizeof(V)];

   V* slot() { return reinterpret_cast<V*>(m_value); }
   const V* slot() const { return reinterpret_cast<const V*>(m_value); }

public:
   EntryValue() : m_hasValue(false)
   {
      new (m_value) V();
      m_hasValue = true;
   }
   explicit EntryValue(const V& value) : m_hasValue(false)
   {
      new (m_value) V(value);
      m_hasValue = true;
   }
   explicit EntryValue(ProbeOnly) : m_hasValue(false) {}
   EntryValue(const EntryValue& other) : m_hasValue(false)
   {
      if (other.m_hasValue) {
         new (m_value) V(*other.slot());
         m_hasValue = true;
      }
   }
   // The source's value is copied before the held one is given up, so a
   // failed copy leaves the entry as it was.
   EntryValue& operator=(const EntryValue& other)
   {
      if (this == &other) {
         return *this;
      }
      if (m_hasValue && other.m_hasValue) {
         V copy(*other.slot());
         *slot() = copy;
      } else if (other.m_hasValue) {
         new (m_value) V(*other.slot());
         m_hasValue = true;
      } else if (m_hasValue) {
         slot()->~V();
         m_hasValue = false;
      }
      return *this;
   }
   ~EntryValue()
   {
      if (m_hasValue) {
         slot()->~V();
      }
   }

   V& get() { return *slot(); }
   const V& get() const { return *slot(); }
   bool has() const { return m_hasValue; }
   // Gives a probe a default value to read into.
   void ensure()
   {
      if (!m_hasValue) {
         new (m_value) V();
         m_hasValue = true;
      }
   }
};

// A probe of this kind holds a default value that does not count as one.
template <class V>
class EntryValue<V, true> : private V
{
   bool m_hasValue;

public:
   EntryValue() : V(), m_hasValue(true) {}
   explicit EntryValue(const V& value) : V(value), m_hasValue(true) {}
   explicit EntryValue(ProbeOnly) : V(), m_hasValue(false) {}
   EntryValue(const EntryValue& other) : V(other.get()), m_hasValue(other.m_hasValue) {}
   EntryValue& operator=(const EntryValue& other)
   {
      if (this != &other) {
         get() = other.get();
         m_hasValue = other.m_hasValue;
      }
      return *this;
   }
   ~EntryValue() = default;

   V& get() { return static_cast<V&>(*this); }
   const V& get() const { return static_cast<const V&>(*this); }
   bool has() const { return m_hasValue; }
   void ensure() { m_hasValue = true; }
};

} // namespace containers_detail

// A key and a value that the entry owns, compared by the key alone. Copies
// copy the value; an entry built from a key alone holds no value and only
// serves as the probe of a search. The value lives inside the entry, so a
// stored entry costs one allocation, not two; it stays at its address for
// as long as the entry holds it.
template <class K, class V>
class keyvaluepairref final : private containers_detail::EntryValue<V>
{
   using held = containers_detail::EntryValue<V>;
   K m_key;

public:
   keyvaluepairref() : held(), m_key() {}
   keyvaluepairref(const K& key, const V& value) : held(value), m_key(key) {}
   explicit keyvaluepairref(const K& key) : held(containers_detail::ProbeOnly{}), m_key(key) {}
   keyvaluepairref(const keyvaluepairref& other) : held(other), m_key(other.m_key) {}
   keyvaluepairref& operator=(const keyvaluepairref& other)
   {
      if (this != &other) {
         held::operator=(other);
         m_key = other.m_key;
      }
      return *this;
   }
   ~keyvaluepairref() = default;

   const K& key() const { return m_key; }
   V& value() { return held::get(); }
   const V& value() const { return held::get(); }
   bool hasValue() const { return held::has(); }

   // Form 3: the key's record, then the value's; no count and no tag. Only
   // keys and values with a binary record have one: for others read throws
   // pexception 2 and write fails the stream.
   std::istream& read(std::istream& is);
   std::ostream& write(std::ostream& os) const;

   friend bool operator==(const keyvaluepairref& x, const keyvaluepairref& y) { return x.m_key == y.m_key; }
   friend bool operator<(const keyvaluepairref& x, const keyvaluepairref& y) { return std::less<K>()(x.m_key, y.m_key); }
   friend bool operator>(const keyvaluepairref& x, const keyvaluepairref& y) { return std::less<K>()(y.m_key, x.m_key); }
};

namespace containers_detail {

// What the sorted vector needs to search entries by their key alone.
template <class T>
struct KeyedEntry : std::false_type
{
};

template <class K, class V>
struct KeyedEntry<keyvaluepair<K, V>> : std::true_type
{
   using key_type = K;
   using value_type = V;
   static keyvaluepair<K, V> probe(const K& key) { return keyvaluepair<K, V>(key, V()); }
   static V& valueOf(keyvaluepair<K, V>& entry) { return entry.value; }
};

template <class K, class V>
struct KeyedEntry<keyvaluepairref<K, V>> : std::true_type
{
   using key_type = K;
   using value_type = V;
   static keyvaluepairref<K, V> probe(const K& key) { return keyvaluepairref<K, V>(key); }
   static V& valueOf(keyvaluepairref<K, V>& entry) { return entry.value(); }
};

template <class T>
struct IsKeyValuePair : std::false_type
{
};

template <class K, class V>
struct IsKeyValuePair<keyvaluepair<K, V>> : std::true_type
{
};

template <class Entry, class Key, class = void>
struct AcceptsKey : std::false_type
{
};

template <class Entry, class Key>
struct AcceptsKey<Entry, Key, std::enable_if_t<KeyedEntry<Entry>::value>>
    : std::bool_constant<std::is_constructible_v<typename KeyedEntry<Entry>::key_type, const Key&>>
{
};

template <class Entry, class Key>
using EnableForKey = std::enable_if_t<AcceptsKey<Entry, Key>::value, int>;

} // namespace containers_detail

// A prefvec kept in ascending order. Its current index holds the last probe
// of the last search; nothing but a search changes it (-1 at first).
template <class T, class Items = HeapItems<T>>
class pqvector : public prefvec<T, Items>
{
protected:
   using base = prefvec<T, Items>;
   using base::m_count;
   using base::m_items;
   using base::m_shift;
   int64_t m_current = -1;

public:
   using exception = typename base::exception;

   pqvector() = default;
   pqvector(const pqvector& other) : base(other) {}
   pqvector& operator=(const pqvector& other)
   {
      base::operator=(other);
      return *this;
   }
   ~pqvector() override = default;

   int64_t current() const { return m_current; }
   int64_t& current() { return m_current; }

   // The position of an equal item, or -1.
   int64_t find_index(const T& item);
   // The stored equal item; 0x1003 when there is none.
   T& find(const T& item);
   // The new item's position, or -1 when an equal item was kept or replaced.
   // Modes: 0 keep, 1 replace, 2 insert after, 3 replace at the last probe.
   int64_t insert_sorted(const T& item, int mode);
   // Deletes the stored equal item: 0x1001 when empty, 0x1003 when absent.
   void remove_key(const T& item);

   // Entries searched by their key alone (keyvaluepair and keyvaluepairref):
   // find gives the stored entry's value.
   template <class Key, class U = T, containers_detail::EnableForKey<U, Key> = 0>
   int64_t find_index(const Key& key)
   {
      return find_index(containers_detail::KeyedEntry<U>::probe(key));
   }
   template <class Key, class U = T, containers_detail::EnableForKey<U, Key> = 0>
   typename containers_detail::KeyedEntry<U>::value_type& find(const Key& key)
   {
      return containers_detail::KeyedEntry<U>::valueOf(find(containers_detail::KeyedEntry<U>::probe(key)));
   }

   // A list of keyvaluepair entries reads form 2 (u32 count, then each key's
   // record and value's record, kept in stored order); other items form 1.
   // A failed read throws pexception 2 and leaves the vector as it was.
   std::istream& read(std::istream& is);
};

// A sorted map from K to an owned V: one pqvector of keyvaluepairref
// entries in ascending key order, with unique keys under mode 0.
template <class K, class V>
class pqmap
{
public:
   using entry = keyvaluepairref<K, V>;
   using exception = typename pqvector<entry, PooledItems<entry>>::exception;

private:
   pqvector<entry, PooledItems<entry>> m_entries;

public:
   // Inserts a copy of the value under the key; the new entry's position, or
   // -1 when the key was present (mode 1 and 3 then replace its value).
   int64_t insert_sorted(const K& key, const V& value, int mode)
   {
      const entry probe(key, value);
      return m_entries.insert_sorted(probe, mode);
   }
   // The value stored under the key; 0x1003 when absent.
   V& find(const K& key) { return m_entries.find(key); }
   int64_t find_index(const K& key) { return m_entries.find_index(key); }
   // Deletes the entry of the key; an absent key changes nothing.
   void remove_key(const K& key)
   {
      int64_t position = m_entries.find_index(key);
      if (position != -1) {
         m_entries.remove_at(static_cast<size_t>(position));
      }
   }

   size_t size() const { return m_entries.size(); }
   size_t capacity() const { return m_entries.capacity(); }
   int64_t current() const { return m_entries.current(); }
   int64_t& current() { return m_entries.current(); }

   // Entries by position, unchecked.
   entry& operator[](size_t i) { return m_entries[i]; }
   const entry& operator[](size_t i) const { return m_entries[i]; }
   entry& at(size_t i) { return m_entries[i]; }
   const entry& at(size_t i) const { return m_entries[i]; }
   entry& head() { return m_entries.head(); }
   const entry& head() const { return m_entries.head(); }
   entry& tail() { return m_entries.tail(); }
   const entry& tail() const { return m_entries.tail(); }
   const K& key(size_t i) const { return m_entries[i].key(); }
   V& value(size_t i) { return m_entries[i].value(); }
   const V& value(size_t i) const { return m_entries[i].value(); }

   // Removals delete the entries with their values.
   size_t pop_back() { return m_entries.pop_back(); }
   size_t remove_at(size_t i) { return m_entries.remove_at(i); }
   void remove_indices(const pvector<int>& positions) { m_entries.remove_indices(positions); }
   void clear() { m_entries.clear(); }
   void clear_and_free() { m_entries.clear_and_free(); }
};

template <class T, class Items>
prefvec<T, Items>::prefvec(const prefvec& other) : base(other), Items()
{
   uint64_t copied = 0;
   try {
      for (; copied < m_count; copied++) {
         const T* source = other.m_items[copied];
         m_items[copied] = source == nullptr ? nullptr : this->makeItem(*source);
      }
   } catch (...) {
      for (uint64_t i = 0; i < copied; i++) {
         this->destroyItem(m_items[i]);
      }
      m_count = 0;
      throw;
   }
}

// Every copy is made before anything of this vector is deleted, so a failed
// copy leaves it as it was. A larger array of its own is kept.
template <class T, class Items>
prefvec<T, Items>& prefvec<T, Items>::operator=(const prefvec& other)
{
   if (this == &other) {
      return *this;
   }
   prefvec copy(other);
   copy.reserveShift(std::max(m_shift, copy.m_shift));
   swap(copy);
   return *this;
}

template <class T, class Items>
void prefvec<T, Items>::deleteItems() noexcept
{
   for (uint64_t i = 0; i < m_count; i++) {
      this->destroyItem(m_items[i]);
      m_items[i] = nullptr;
   }
}

template <class T, class Items>
void prefvec<T, Items>::placeOwned(size_t position, T* item)
{
   try {
      base::insert_at(position, item);
   } catch (...) {
      this->destroyItem(item);
      throw;
   }
}

template <class T, class Items>
bool prefvec<T, Items>::holds(const T* item) const
{
   for (uint64_t i = 0; i < m_count; i++) {
      if (m_items[i] == item) {
         return true;
      }
   }
   return false;
}

template <class T, class Items>
void prefvec<T, Items>::push_back(T* const& item)
{
   placeOwned(m_count, this->adoptItem(item));
}

template <class T, class Items>
void prefvec<T, Items>::push_back(const T& item)
{
   placeOwned(m_count, this->makeItem(item));
}

template <class T, class Items>
size_t prefvec<T, Items>::pop_back()
{
   this->throwIfEmpty(m_count);
   this->destroyItem(m_items[m_count - 1]);
   m_items[m_count - 1] = nullptr;
   return --m_count;
}

// Every position is checked and the compacted array made before any item is
// deleted, so a bad position or a failed allocation deletes nothing.
template <class T, class Items>
void prefvec<T, Items>::remove_indices(const pvector<int>& positions)
{
   this->throwIfEmpty(m_count);
   if (positions.size() >= m_count) {
      clear_and_free();
      return;
   }
   uint64_t remaining = 0;
   auto marks = this->markPositions(positions, remaining);
   uint16_t shift = this->compactedShift(remaining);
   auto storage = containers_detail::allocateArray<T*>(containers_detail::capacityOf(shift));
   for (uint64_t i = 0; i < m_count; i++) {
      if (marks[i]) {
         this->destroyItem(m_items[i]);
         m_items[i] = nullptr;
      }
   }
   this->installUnmarked(std::move(storage), shift, marks.get(), remaining);
}

template <class T, class Items>
size_t prefvec<T, Items>::remove_at(size_t position)
{
   this->checkItemPosition(position);
   this->destroyItem(m_items[position]);
   m_items[position] = nullptr;
   base::remove_at(position);
   m_items[m_count] = nullptr;
   return m_count;
}

template <class T, class Items>
void prefvec<T, Items>::insert_at(size_t position, T* const& item)
{
   if (position > m_count) {
      delete item;
      this->throwOutOfRange();
   }
   placeOwned(position, this->adoptItem(item));
}

template <class T, class Items>
void prefvec<T, Items>::insert_at(size_t position, const T& item)
{
   if (position > m_count) {
      this->throwOutOfRange();
   }
   placeOwned(position, this->makeItem(item));
}

template <class T, class Items>
void prefvec<T, Items>::fill(T* const& item, size_t n)
{
   const bool own = item != nullptr && holds(item);
   // An item handed over from outside is deleted if the fill fails or
   // stores no slot; one of this vector's own stays with it until the end.
   T* given = own ? item : this->adoptItem(item);
   uint16_t shift = 1;
   std::unique_ptr<T*[]> storage;
   uint64_t made = 1;
   try {
      shift = containers_detail::shiftToHold<T*>(n, 1, false);
      storage = containers_detail::allocateArray<T*>(containers_detail::capacityOf(shift));
      for (; made < n; made++) {
         storage[made] = given == nullptr ? nullptr : this->makeItem(*given);
      }
   } catch (...) {
      for (uint64_t i = 1; storage && i < made; i++) {
         this->destroyItem(storage[i]);
      }
      if (!own) {
         this->destroyItem(given);
      }
      throw;
   }
   if (n == 0 && !own) {
      this->destroyItem(given);
   }
   if (n > 0) {
      storage[0] = given;
      for (uint64_t i = 0; own && i < m_count; i++) {
         if (m_items[i] == given) {
            m_items[i] = nullptr;
         }
      }
   }
   this->installFresh(std::move(storage), shift, n);
}

template <class T, class Items>
void prefvec<T, Items>::clear_and_free()
{
   deleteItems();
   base::clear_and_free();
   this->releaseItems();
}

template <class T, class Items>
void prefvec<T, Items>::clear()
{
   deleteItems();
   m_count = 0;
}

template <class T, class Items>
void prefvec<T, Items>::free_at(size_t position)
{
   this->checkItemPosition(position);
   this->destroyItem(m_items[position]);
   m_items[position] = nullptr;
}

template <class T, class Items>
std::ostream& prefvec<T, Items>::write(std::ostream& os) const
{
   static_assert(HasBinaryRecord<T>::value, "the item type has no BinaryRecord form");
   binaryio::writeCount(os, m_count);
   const T blank{};
   for (uint64_t i = 0; i < m_count; i++) {
      writeBinary(os, m_items[i] != nullptr ? *m_items[i] : blank);
   }
   return os;
}

template <class T, class Items>
std::istream& prefvec<T, Items>::read(std::istream& is)
{
   static_assert(HasBinaryRecord<T>::value, "the item type has no BinaryRecord form");
   bool lengthKnown = false;
   uint32_t count = containers_detail::readRecordCount(is, BinaryRecord<T>::size, lengthKnown);
   uint16_t shift = m_shift;
   if (count >= this->capacity()) {
      shift = containers_detail::shiftToHold<T*>(count, m_shift, true);
   }
   prefvec fresh;
   base::readRecords(fresh, count, lengthKnown, shift, [&is](prefvec& into) {
      T* item = into.makeItem();
      try {
         readBinary(is, *item);
      } catch (...) {
         into.destroyItem(item);
         throw;
      }
      into.placeOwned(into.m_count, item);
   });
   this->swap(fresh);
   return is;
}

template <class K, class V>
std::istream& keyvaluepairref<K, V>::read(std::istream& is)
{
   if constexpr (HasBinaryRecord<K>::value && HasBinaryRecord<V>::value) {
      held::ensure();
      readBinary(is, m_key);
      readBinary(is, value());
   } else {
      is.setstate(std::ios::failbit);
      throw pexception(pexception::STREAM_READ);
   }
   return is;
}

template <class K, class V>
std::ostream& keyvaluepairref<K, V>::write(std::ostream& os) const
{
   if constexpr (HasBinaryRecord<K>::value && HasBinaryRecord<V>::value) {
      writeBinary(os, m_key);
      if (hasValue()) {
         writeBinary(os, value());
      } else {
         writeBinary(os, V{});
      }
   } else {
      os.setstate(std::ios::badbit);
   }
   return os;
}

template <class T, class Items>
int64_t pqvector<T, Items>::find_index(const T& item)
{
   T* const* items = m_items.get();
   return containers_detail::bisect(
       m_count, m_current, [&](uint64_t mid) { return item == *items[mid]; },
       [&](uint64_t mid) { return *items[mid] < item; });
}

template <class T, class Items>
T& pqvector<T, Items>::find(const T& item)
{
   int64_t position = find_index(item);
   if (position == -1) {
      this->throwOutOfRange();
   }
   return *m_items[static_cast<size_t>(position)];
}

template <class T, class Items>
int64_t pqvector<T, Items>::insert_sorted(const T& item, int mode)
{
   return containers_detail::insertSorted(*this, item, mode);
}

template <class T, class Items>
void pqvector<T, Items>::remove_key(const T& item)
{
   this->remove_at(static_cast<size_t>(find_index(item)));
}

template <class T, class Items>
std::istream& pqvector<T, Items>::read(std::istream& is)
{
   if constexpr (containers_detail::IsKeyValuePair<T>::value) {
      static_assert(HasBinaryRecord<T>::value, "the key or value type has no BinaryRecord form");
      bool lengthKnown = false;
      uint32_t count = containers_detail::readRecordCount(is, BinaryRecord<T>::size, lengthKnown);
      uint16_t shift = m_shift;
      if (count > this->capacity()) {
         shift = containers_detail::shiftToHold<T*>(count, m_shift, false);
      }
      pqvector fresh;
      base::readRecords(fresh, count, lengthKnown, shift, [&is](pqvector& into) {
         T entry;
         readBinary(is, entry);
         into.push_back(entry);
      });
      this->swap(fresh);
      return is;
   } else {
      return base::read(is);
   }
}
