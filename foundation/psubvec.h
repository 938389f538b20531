#pragma once

// A compact vector one pointer wide that keeps its length in element 0 of
// its own storage: data[0] is the length n, the items are data[1] to
// data[n], and the storage holds 2 x 2^floor(log2 n) elements (2 for n of 0
// or 1), so it doubles as the length reaches 1, 2, 4, 8, ... The length is
// kept as a T, so T is an integer type and the vector refuses to grow past
// the largest T (32767 items for short).

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>

#include "foundation/pexception.h"
#include "foundation/pmemvec.h"

template <class T>
class psubvec
{
   static_assert(std::is_integral_v<T>, "the length is kept in an element");

   std::unique_ptr<T[]> m_data;

public:
   psubvec() = default;
   psubvec(const psubvec& source) : m_data(copyStorage(source)) {}
   psubvec(psubvec&& source) noexcept = default;
   psubvec& operator=(psubvec&& source) noexcept = default;
   psubvec& operator=(const psubvec& source)
   {
      if (this != &source) {
         m_data = copyStorage(source);
      }
      return *this;
   }
   ~psubvec() = default;

   size_t size() const { return m_data ? static_cast<size_t>(m_data[0]) : 0; }
   // The items the present storage holds, 0 without storage.
   size_t capacity() const { return m_data ? storageFor(size()) - 1 : 0; }
   // Unchecked access to item i.
   T& operator[](size_t i) { return m_data[i + 1]; }
   const T& operator[](size_t i) const { return m_data[i + 1]; }
   T& at(size_t i) { return m_data[i + 1]; }
   const T& at(size_t i) const { return m_data[i + 1]; }

   // pexception 1 when the storage cannot be made or the length would pass
   // the largest T; the vector is then unchanged.
   void push_back(const T& item)
   {
      const uint64_t n = size();
      const uint64_t next = n + 1;
      if (n >= static_cast<uint64_t>(std::numeric_limits<T>::max())) {
         throw pexception(pexception::MEMORY_ALLOCATION, containers_detail::bytesFor(2 * next, sizeof(T)));
      }
      if (!m_data || (next & n) == 0) {
         auto storage = containers_detail::allocateArray<T>(2 * next);
         for (uint64_t i = 1; i <= n; i++) {
            storage[i] = m_data[i];
         }
         storage[next] = item;
         storage[0] = static_cast<T>(next);
         m_data = std::move(storage);
         return;
      }
      m_data[next] = item;
      m_data[0] = static_cast<T>(next);
   }

   // Frees the storage: length 0.
   void clear() { m_data.reset(); }

private:
   static uint64_t storageFor(uint64_t n)
   {
      uint64_t places = 2;
      while (places <= n) {
         places *= 2;
      }
      return places;
   }

   static std::unique_ptr<T[]> copyStorage(const psubvec& source)
   {
      if (!source.m_data) {
         return nullptr;
      }
      const uint64_t n = source.size();
      auto storage = containers_detail::allocateArray<T>(storageFor(n));
      for (uint64_t i = 0; i <= n; i++) {
         storage[i] = source.m_data[i];
      }
      return storage;
   }
};
