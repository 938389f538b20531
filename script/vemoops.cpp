/*
 * Handles what the formula operators need beyond ordinary arithmetic: joining and ordering
 * strings, ordering booleans, comparing lists, testing identity and refusing pairings with a
 * VemoError. Most two-operand cases are picked by the OR of both type words, which is the same in
 * either operand order, so one label serves an integer with a float and a float with an integer.
 * Equality goes through valuesEqual and plainEqual, ordering through ordered and relates. Nothing
 * is kept between calls.
 */
#include "script/vemoops.h"

#include <cmath>
#include <vector>

#include "foundation/pmemvec.h"
#include "foundation/pstring.h"
#include "maps/vemoerror.h"

namespace vemoops {

namespace {

using VemoList = pvector<VemoObj>;

using detail::INTEGER_WITH_FLOAT;

// Because this and the refuse helpers are [[noreturn]], a function or a switch case may end in one
// without a return. In addOther the BOOLEAN case relies on that to stay out of the default below
// it.
[[noreturn]] void raise(const pstring& message)
{
   throw VemoError(message, -1);
}

[[noreturn]] void refusePair(const char* verb, const VemoObj& first, const char* joint, const VemoObj& second)
{
   raise(pstring(verb) + first.describe() + pstring(joint) + second.describe());
}

[[noreturn]] void refuseComparison(const VemoObj& left, const VemoObj& right, const char* symbol)
{
   raise(pstring("Cannot compare ") + left.describe() + pstring(" with ") + right.describe() +
         pstring(" using '") + pstring(symbol) + pstring("'"));
}

// Two integers reach a refusal of division only with a divisor of 0.
[[noreturn]] void refuseDivision(const VemoObj& left, const VemoObj& right, const char* verb)
{
   if ((left.type | right.type) == VemoObj::INTEGER) {
      raise("Integer divide by zero error");
   }
   refusePair(verb, left, " by ", right);
}

// Two values of which at most one is a list.
bool plainEqual(const VemoObj& left, const VemoObj& right, const char* symbol)
{
   switch (left.type | right.type) {
   case VemoObj::NONE:
      return true;
   case VemoObj::BOOLEAN:
      return left.word.boolean == right.word.boolean;
   case VemoObj::INTEGER:
      return left.word.integer == right.word.integer;
   case VemoObj::FLOAT:
   case INTEGER_WITH_FLOAT:
      // Mixed numbers meet as doubles, so 2 equals 2.0.
      return left.toDouble() == right.toDouble();
   case VemoObj::STRING:
      return left.stringBody() == right.stringBody();
   default:
      // A mismatched pairing, such as a string with a number or a list with a plain value, is an
      // error and not simply unequal.
      refuseComparison(left, right, symbol);
   }
}

bool bothLists(const VemoObj& left, const VemoObj& right)
{
   return (left.type | right.type) == VemoObj::LIST;
}

// Walks two lists depth first, without recursion, in element order: the
// first unequal pair ends the test, and a pair that cannot be compared
// raises with the pair test's own operator, "!=". Bodies shared by both
// sides are equal without a look inside.
bool valuesEqual(const VemoObj& left, const VemoObj& right, const char* symbol)
{
   if (!bothLists(left, right)) {
      return plainEqual(left, right, symbol);
   }
   struct Pair
   {
      const VemoList* left;
      const VemoList* right;
      size_t next;
   };
   std::vector<Pair> open;
   auto enter = [&open](const VemoObj& a, const VemoObj& b) {
      // Besides saving work, this settles a list that contains itself when it is compared with
      // itself, which the walk would otherwise follow down to the nesting limit.
      if (a.body == b.body) {
         return true;
      }
      // Equal sizes are a condition for entering a pair: the loop below tests only the left size
      // before it indexes both lists.
      if (a.listBody().size() != b.listBody().size()) {
         return false;
      }
      // Only the lists open at the moment count, so long flat lists are not affected. Two separate
      // lists that each contain themselves would push pairs without end, and this limit turns that
      // into an error.
      if (open.size() >= size_t(maxNesting)) {
         raise("Expression too deeply nested");
      }
      open.push_back({&a.listBody(), &b.listBody(), 0});
      return true;
   };
   if (!enter(left, right)) {
      return false;
   }
   // For [1, [2, 3]] and [1, [2, 4]] the outer pair matches 1 with 1, then opens the inner pair,
   // which matches 2 with 2 and returns false at 3 against 4.
   while (!open.empty()) {
      Pair& pair = open.back();
      if (pair.next == pair.left->size()) {
         open.pop_back();
         continue;
      }
      const VemoObj& a = (*pair.left)[pair.next];
      const VemoObj& b = (*pair.right)[pair.next];
      // Advance before enter is called: its push_back may move the stack's storage and leave
      // `pair` dangling. `a` and `b` stay valid because they refer to list elements, not to the
      // stack. On return to this pair the walk then resumes after the nested list.
      pair.next++;
      bool same = bothLists(a, b) ? enter(a, b) : plainEqual(a, b, "!=");
      if (!same) {
         return false;
      }
   }
   return true;
}

enum class Relation { LESS, LESS_EQUAL, GREATER, GREATER_EQUAL };

template <class T>
bool relates(Relation relation, const T& a, const T& b)
{
   switch (relation) {
   case Relation::LESS:
      return a < b;
   case Relation::LESS_EQUAL:
      return a <= b;
   case Relation::GREATER:
      return a > b;
   default:
      return a >= b;
   }
}

// The pairings that are not two numbers (the header orders those).
VemoObj ordered(const VemoObj& left, const VemoObj& right, Relation relation, const char* symbol)
{
   switch (left.type | right.type) {
   case VemoObj::BOOLEAN:
      // Booleans order as 0 and 1, so false < true, and they accept all four relations.
      return VemoObj::makeBoolean(relates(relation, int(left.word.boolean), int(right.word.boolean)));
   case VemoObj::STRING:
      // Texts have an order but no "or equal" forms.
      if (relation == Relation::LESS) {
         return VemoObj::makeBoolean(left.stringBody() < right.stringBody());
      }
      if (relation == Relation::GREATER) {
         return VemoObj::makeBoolean(left.stringBody() > right.stringBody());
      }
      // Two strings under "<=" or ">=" leave the switch here and are refused like a mismatched
      // pairing.
      break;
   default:
      break;
   }
   refuseComparison(left, right, symbol);
}

} // namespace

namespace detail {

VemoObj addOther(const VemoObj& left, const VemoObj& right)
{
   switch (left.type | right.type) {
   case VemoObj::STRING:
      // The joined length is not checked here, so a caller that bounds its strings has to do so
      // before the call.
      return VemoObj(left.stringBody() + right.stringBody());
   case VemoObj::BOOLEAN:
      raise("Cannot add booleans");
   default:
      refusePair("Cannot add ", left, " to ", right);
   }
}

VemoObj subtractOther(const VemoObj& left, const VemoObj& right)
{
   if ((left.type | right.type) == VemoObj::BOOLEAN) {
      raise("Cannot subtract booleans");
   }
   // The operands are swapped to fit the sentence: for a - b it names b first, then a.
   refusePair("Cannot subtract ", right, " from ", left);
}

VemoObj multiplyOther(const VemoObj& left, const VemoObj& right)
{
   refusePair("Cannot multiply ", left, " by ", right);
}

VemoObj divideOther(const VemoObj& left, const VemoObj& right)
{
   refuseDivision(left, right, "Cannot divide ");
}

VemoObj moduloOther(const VemoObj& left, const VemoObj& right)
{
   // Users have always seen the multiplication's words here.
   refuseDivision(left, right, "Cannot multiply ");
}

VemoObj equalOther(const VemoObj& left, const VemoObj& right)
{
   return VemoObj::makeBoolean(valuesEqual(left, right, "=="));
}

VemoObj notEqualOther(const VemoObj& left, const VemoObj& right)
{
   // The symbol is passed along so that a refusal quotes the operator that was written. A pairing
   // that cannot be compared raises here too; it does not count as "not equal".
   return VemoObj::makeBoolean(!valuesEqual(left, right, "!="));
}

VemoObj lessOther(const VemoObj& left, const VemoObj& right)
{
   return ordered(left, right, Relation::LESS, "<");
}

VemoObj lessEqualOther(const VemoObj& left, const VemoObj& right)
{
   return ordered(left, right, Relation::LESS_EQUAL, "<=");
}

VemoObj greaterOther(const VemoObj& left, const VemoObj& right)
{
   return ordered(left, right, Relation::GREATER, ">");
}

VemoObj greaterEqualOther(const VemoObj& left, const VemoObj& right)
{
   return ordered(left, right, Relation::GREATER_EQUAL, ">=");
}

VemoObj negativeOther(const VemoObj& operand)
{
   if (operand.type == VemoObj::BOOLEAN) {
      raise("Cannot minus booleans");
   }
   raise(pstring("Cannot minus ") + operand.describe());
}

} // namespace detail

// Hands back any operand unchanged, strings and lists included, whereas negativeOther refuses what
// it is given.
VemoObj positive(const VemoObj& operand)
{
   return operand;
}

// Has no refusal: a pairing that fits no case is answered with the integer 0, where "==" would
// raise.
VemoObj is(const VemoObj& left, const VemoObj& right)
{
   switch (left.type & right.type) {
   case VemoObj::NONE:
      return VemoObj::makeInteger(1);
   case VemoObj::BOOLEAN:
      return VemoObj::makeBoolean(left.word.boolean == right.word.boolean);
   case VemoObj::INTEGER:
      return VemoObj::makeBoolean(left.word.integer == right.word.integer);
   case VemoObj::FLOAT:
      return VemoObj::makeBoolean(left.word.real == right.word.real);
   case VemoObj::STRING:
   case VemoObj::LIST:
      // Compares the bodies' addresses, not their contents. Two lists with bodies of their own and
      // the elements 1 and 2 give false here, although "==" gives true.
      return VemoObj::makeBoolean(left.body == right.body);
   default:
      return VemoObj::makeInteger(0);
   }
}

} // namespace vemoops
