#pragma once

#include "maps/vemoobj.h"

// The operators of the formula language on two evaluated operands (the
// left one first in the argument list, whatever order they were evaluated
// in). Each returns a new value and leaves its operands alone, or raises
// VemoError with line -1 and a message naming the kinds it refused.
// Integer arithmetic wraps to 32 bits; booleans take part in none of it.
namespace vemoops {

VemoObj add(const VemoObj& left, const VemoObj& right);
VemoObj subtract(const VemoObj& left, const VemoObj& right);
VemoObj multiply(const VemoObj& left, const VemoObj& right);
VemoObj divide(const VemoObj& left, const VemoObj& right);
VemoObj modulo(const VemoObj& left, const VemoObj& right);
VemoObj power(const VemoObj& left, const VemoObj& right);
VemoObj negative(const VemoObj& operand);
VemoObj positive(const VemoObj& operand);

// Booleans. Lists compare element by element, each pair with "!=", and a
// list is always equal to itself; nesting deeper than maxNesting raises
// "Expression too deeply nested".
VemoObj equal(const VemoObj& left, const VemoObj& right);
VemoObj notEqual(const VemoObj& left, const VemoObj& right);
VemoObj less(const VemoObj& left, const VemoObj& right);
VemoObj lessEqual(const VemoObj& left, const VemoObj& right);
VemoObj greater(const VemoObj& left, const VemoObj& right);
VemoObj greaterEqual(const VemoObj& left, const VemoObj& right);

// Identity never raises: the integer 1 for two nones, a boolean for two
// values of one plain kind or two values that may share a body, and the
// integer 0 for anything else.
VemoObj is(const VemoObj& left, const VemoObj& right);

constexpr int maxNesting = 10000;

} // namespace vemoops
