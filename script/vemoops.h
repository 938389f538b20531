#pragma once

#include <cmath>
#include <cstdint>

#include "maps/vemoobj.h"

// The operators of the formula language on two evaluated operands (the
// left one first in the argument list, whatever order they were evaluated
// in). Each returns a new value and leaves its operands alone, or raises
// VemoError with line -1 and a message naming the kinds it refused.
// Integer arithmetic wraps to 32 bits; booleans take part in none of it.
namespace vemoops {

constexpr int maxNesting = 10000;

// The cases of numbers are written out here, once for every operator, so
// that the evaluator's arithmetic on integers and floats needs no call and
// its fast path computes exactly what the operators do; every other
// pairing, refusals included, is handled out of line.
namespace detail {

constexpr int32_t INTEGER_WITH_FLOAT = VemoObj::INTEGER | VemoObj::FLOAT;

// The arithmetic is done in 64 bits and wrapped back, so that overflow (and
// INT_MIN / -1) has a defined result.
inline int32_t wrapped(int64_t value)
{
   return static_cast<int32_t>(static_cast<uint32_t>(value));
}

inline void setInteger(VemoObj::Word& word, int32_t& type, int32_t value)
{
   word.real = 0.0;
   word.integer = value;
   type = VemoObj::INTEGER;
}

inline void setFloat(VemoObj::Word& word, int32_t& type, double value)
{
   word.real = value;
   type = VemoObj::FLOAT;
}

inline void setBoolean(VemoObj::Word& word, int32_t& type, bool value)
{
   word.real = 0.0;
   word.boolean = value;
   type = VemoObj::BOOLEAN;
}

inline VemoObj plainValue(VemoObj::Word word, int32_t type)
{
   VemoObj made;
   made.word = word;
   made.type = type;
   return made;
}

VemoObj addOther(const VemoObj& left, const VemoObj& right);
VemoObj subtractOther(const VemoObj& left, const VemoObj& right);
VemoObj multiplyOther(const VemoObj& left, const VemoObj& right);
VemoObj divideOther(const VemoObj& left, const VemoObj& right);
VemoObj moduloOther(const VemoObj& left, const VemoObj& right);
VemoObj negativeOther(const VemoObj& operand);
VemoObj equalOther(const VemoObj& left, const VemoObj& right);
VemoObj notEqualOther(const VemoObj& left, const VemoObj& right);
VemoObj lessOther(const VemoObj& left, const VemoObj& right);
VemoObj lessEqualOther(const VemoObj& left, const VemoObj& right);
VemoObj greaterOther(const VemoObj& left, const VemoObj& right);
VemoObj greaterEqualOther(const VemoObj& left, const VemoObj& right);

} // namespace detail

// What each operator does with two integers and with two floats (an
// integer with a float counts as two floats). An arithmetic kernel that
// is not defined on a pair of integers (a zero divisor) leaves it to the
// refusal.
namespace kernel {

struct Add
{
   static bool definedOn(int32_t, int32_t) { return true; }
   static int32_t onIntegers(int32_t a, int32_t b) { return detail::wrapped(int64_t(a) + b); }
   static double onFloats(double a, double b) { return a + b; }
};

struct Subtract
{
   static bool definedOn(int32_t, int32_t) { return true; }
   static int32_t onIntegers(int32_t a, int32_t b) { return detail::wrapped(int64_t(a) - b); }
   static double onFloats(double a, double b) { return a - b; }
};

struct Multiply
{
   static bool definedOn(int32_t, int32_t) { return true; }
   static int32_t onIntegers(int32_t a, int32_t b) { return detail::wrapped(int64_t(a) * b); }
   static double onFloats(double a, double b) { return a * b; }
};

// Integer quotients are truncated toward zero; float ones are not checked.
struct Divide
{
   static bool definedOn(int32_t, int32_t b) { return b != 0; }
   static int32_t onIntegers(int32_t a, int32_t b) { return detail::wrapped(int64_t(a) / b); }
   static double onFloats(double a, double b) { return a / b; }
};

// The remainder has the sign of the dividend.
struct Modulo
{
   static bool definedOn(int32_t, int32_t b) { return b != 0; }
   static int32_t onIntegers(int32_t a, int32_t b) { return detail::wrapped(int64_t(a) % b); }
   static double onFloats(double a, double b) { return std::fmod(a, b); }
};

struct Less
{
   template <class T>
   static bool on(T a, T b)
   {
      return a < b;
   }
};

struct LessEqual
{
   template <class T>
   static bool on(T a, T b)
   {
      return a <= b;
   }
};

struct Greater
{
   template <class T>
   static bool on(T a, T b)
   {
      return a > b;
   }
};

struct GreaterEqual
{
   template <class T>
   static bool on(T a, T b)
   {
      return a >= b;
   }
};

struct Equal
{
   template <class T>
   static bool on(T a, T b)
   {
      return a == b;
   }
};

struct NotEqual
{
   template <class T>
   static bool on(T a, T b)
   {
      return !(a == b);
   }
};

} // namespace kernel

// The arithmetic operator on two numbers, into `word` and `type`; false
// (and nothing written) for any other pairing or a pair the kernel does
// not define.
template <class Kernel>
inline bool arithmeticOnNumbers(const VemoObj& left, const VemoObj& right, VemoObj::Word& word, int32_t& type)
{
   switch (left.type | right.type) {
   case VemoObj::INTEGER:
      if (!Kernel::definedOn(left.word.integer, right.word.integer)) {
         return false;
      }
      detail::setInteger(word, type, Kernel::onIntegers(left.word.integer, right.word.integer));
      return true;
   case VemoObj::FLOAT:
   case detail::INTEGER_WITH_FLOAT:
      detail::setFloat(word, type, Kernel::onFloats(left.toDouble(), right.toDouble()));
      return true;
   default:
      return false;
   }
}

// A comparison of two numbers, as a boolean into `word` and `type`.
template <class Kernel>
inline bool comparisonOnNumbers(const VemoObj& left, const VemoObj& right, VemoObj::Word& word, int32_t& type)
{
   switch (left.type | right.type) {
   case VemoObj::INTEGER:
      detail::setBoolean(word, type, Kernel::on(left.word.integer, right.word.integer));
      return true;
   case VemoObj::FLOAT:
   case detail::INTEGER_WITH_FLOAT:
      detail::setBoolean(word, type, Kernel::on(left.toDouble(), right.toDouble()));
      return true;
   default:
      return false;
   }
}

// Unary minus on an integer or a float.
inline bool negativeOnNumber(const VemoObj& operand, VemoObj::Word& word, int32_t& type)
{
   switch (operand.type) {
   case VemoObj::INTEGER:
      detail::setInteger(word, type, detail::wrapped(-int64_t(operand.word.integer)));
      return true;
   case VemoObj::FLOAT:
      detail::setFloat(word, type, -operand.word.real);
      return true;
   default:
      return false;
   }
}

namespace detail {

template <class Kernel>
inline VemoObj arithmetic(const VemoObj& left, const VemoObj& right,
                          VemoObj (*other)(const VemoObj&, const VemoObj&))
{
   VemoObj::Word word;
   int32_t type;
   if (arithmeticOnNumbers<Kernel>(left, right, word, type)) {
      return plainValue(word, type);
   }
   return other(left, right);
}

template <class Kernel>
inline VemoObj comparison(const VemoObj& left, const VemoObj& right,
                          VemoObj (*other)(const VemoObj&, const VemoObj&))
{
   VemoObj::Word word;
   int32_t type;
   if (comparisonOnNumbers<Kernel>(left, right, word, type)) {
      return plainValue(word, type);
   }
   return other(left, right);
}

} // namespace detail

inline VemoObj add(const VemoObj& left, const VemoObj& right)
{
   return detail::arithmetic<kernel::Add>(left, right, detail::addOther);
}

inline VemoObj subtract(const VemoObj& left, const VemoObj& right)
{
   return detail::arithmetic<kernel::Subtract>(left, right, detail::subtractOther);
}

inline VemoObj multiply(const VemoObj& left, const VemoObj& right)
{
   return detail::arithmetic<kernel::Multiply>(left, right, detail::multiplyOther);
}

// An integer divisor of 0 raises "Integer divide by zero error".
inline VemoObj divide(const VemoObj& left, const VemoObj& right)
{
   return detail::arithmetic<kernel::Divide>(left, right, detail::divideOther);
}

inline VemoObj modulo(const VemoObj& left, const VemoObj& right)
{
   return detail::arithmetic<kernel::Modulo>(left, right, detail::moduloOther);
}

// Both operands become floats, the left one first (so its refusal is the
// one raised); the result is always a float.
inline VemoObj power(const VemoObj& left, const VemoObj& right)
{
   const double base = left.toDouble();
   const double exponent = right.toDouble();
   return VemoObj::makeFloat(std::pow(base, exponent));
}

inline VemoObj negative(const VemoObj& operand)
{
   VemoObj::Word word;
   int32_t type;
   if (negativeOnNumber(operand, word, type)) {
      return detail::plainValue(word, type);
   }
   return detail::negativeOther(operand);
}

VemoObj positive(const VemoObj& operand);

// Booleans. Lists compare element by element, each pair with "!=", and a
// list is always equal to itself; nesting deeper than maxNesting raises
// "Expression too deeply nested".
inline VemoObj equal(const VemoObj& left, const VemoObj& right)
{
   return detail::comparison<kernel::Equal>(left, right, detail::equalOther);
}

inline VemoObj notEqual(const VemoObj& left, const VemoObj& right)
{
   return detail::comparison<kernel::NotEqual>(left, right, detail::notEqualOther);
}

inline VemoObj less(const VemoObj& left, const VemoObj& right)
{
   return detail::comparison<kernel::Less>(left, right, detail::lessOther);
}

inline VemoObj lessEqual(const VemoObj& left, const VemoObj& right)
{
   return detail::comparison<kernel::LessEqual>(left, right, detail::lessEqualOther);
}

inline VemoObj greater(const VemoObj& left, const VemoObj& right)
{
   return detail::comparison<kernel::Greater>(left, right, detail::greaterOther);
}

inline VemoObj greaterEqual(const VemoObj& left, const VemoObj& right)
{
   return detail::comparison<kernel::GreaterEqual>(left, right, detail::greaterEqualOther);
}

// Identity never raises: the integer 1 for two nones, a boolean for two
// values of one plain kind or two values that may share a body, and the
// integer 0 for anything else.
VemoObj is(const VemoObj& left, const VemoObj& right);

} // namespace vemoops
