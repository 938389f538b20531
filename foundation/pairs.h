#pragma once

// Small records used as keys and sort records, with their binary records
// (see foundation/pmemvec.h for the hooks).

#include <algorithm>
#include <cstdint>
#include <istream>
#include <ostream>

#include "foundation/binaryio.h"
#include "foundation/pmemvec.h"

// Two ints, ordered by a, then b (both signed); (-1, -1) by default.
struct IntPair
{
   int a = -1;
   int b = -1;

   IntPair() = default;
   IntPair(int first, int second) : a(first), b(second) {}

   friend bool operator==(const IntPair& x, const IntPair& y) { return x.a == y.a && x.b == y.b; }
   friend bool operator!=(const IntPair& x, const IntPair& y) { return !(x == y); }
   friend bool operator<(const IntPair& x, const IntPair& y)
   {
      return x.a < y.a || (x.a == y.a && x.b < y.b);
   }
   friend bool operator>(const IntPair& x, const IntPair& y) { return y < x; }
   friend bool operator<=(const IntPair& x, const IntPair& y) { return !(y < x); }
   friend bool operator>=(const IntPair& x, const IntPair& y) { return !(x < y); }
};

// An IntPair built smaller first, so that (i, j) and (j, i) are one key.
struct OrderedIntPair : IntPair
{
   OrderedIntPair() = default;
   OrderedIntPair(int first, int second) : IntPair(std::min(first, second), std::max(first, second)) {}
};

// One entry of a display index: a value and the row it belongs to. Entries
// order by value alone.
struct ValuePair
{
   double value = -1.0;
   int index = -1;

   ValuePair() = default;
   ValuePair(double v, int i) : value(v), index(i) {}

   friend bool operator==(const ValuePair& x, const ValuePair& y) { return x.value == y.value; }
   friend bool operator!=(const ValuePair& x, const ValuePair& y) { return !(x == y); }
   friend bool operator<(const ValuePair& x, const ValuePair& y) { return x.value < y.value; }
   friend bool operator>(const ValuePair& x, const ValuePair& y) { return y.value < x.value; }
};

// A weighted candidate of the agents' choices: a cumulative weight and the
// value chosen with it (a bin index or a cell key).
struct wpair
{
   double weight = 0.0;
   int value = -1;

   wpair() = default;
   wpair(double w, int v) : weight(w), value(v) {}
};

// Both int pairs are two i32, a then b.
template <>
struct BinaryRecord<IntPair>
{
   static constexpr size_t size = 8;
};

template <>
struct BinaryRecord<OrderedIntPair> : BinaryRecord<IntPair>
{
};

inline void writeBinary(std::ostream& os, const IntPair& pair)
{
   binaryio::write<int32_t>(os, pair.a);
   binaryio::write<int32_t>(os, pair.b);
}

inline void readBinary(std::istream& is, IntPair& pair)
{
   pair.a = binaryio::read<int32_t>(is);
   pair.b = binaryio::read<int32_t>(is);
}

// A ValuePair's record is its 16-byte layout: the double, the i32, then 4
// zero bytes of padding.
template <>
struct BinaryRecord<ValuePair>
{
   static constexpr size_t size = 16;
};

inline void writeBinary(std::ostream& os, const ValuePair& pair)
{
   binaryio::write<double>(os, pair.value);
   binaryio::write<int32_t>(os, pair.index);
   binaryio::writeZeros(os, 4);
}

inline void readBinary(std::istream& is, ValuePair& pair)
{
   pair.value = binaryio::read<double>(is);
   pair.index = binaryio::read<int32_t>(is);
   binaryio::skip(is, 4);
}
