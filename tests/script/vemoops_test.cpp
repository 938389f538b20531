/*
 * Pins down what the script's operators return, and the exact text of their refusals, for operands
 * of many kinds. Most cases pair an operator function with two operands and an expected string;
 * checkAll runs them, and outcome turns a result or an error into text so that both can sit in one
 * table. For lists, strings and identity it also matters whether two values share one body or
 * merely have equal contents.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "script/vemoops.h"
#include "script_test_values.h"

namespace {

using namespace scripttest;

using Binary = VemoObj (*)(const VemoObj&, const VemoObj&);

struct BinaryCase {
   const char* label;
   Binary op;
   VemoObj left;
   VemoObj right;
   // Integers show as "3", floats as "3.5f" and strings as "'abc'"; a refusal starts with "error:
   // ". The right number in the wrong kind therefore fails: "8" does not pass for "8f".
   std::string expected;
};

void checkAll(std::initializer_list<BinaryCase> cases)
{
   for (const BinaryCase& c : cases) {
      SCOPED_TRACE(c.label);
      // The copies keep the body of the original, which the cases comparing a list with itself
      // depend on: a deep copy would give two bodies and another answer.
      VemoObj left(c.left);
      VemoObj right(c.right);
      EXPECT_EQ(outcome([&] { return c.op(left, right); }), c.expected);
      // Neither operand is touched, whatever the outcome.
      EXPECT_EQ(show(left), show(c.left));
      EXPECT_EQ(show(right), show(c.right));
   }
}

// Integer division drops the fraction toward zero, so -7 / 2 is -3, and the remainder takes the
// sign of the left operand: -7 % 3 is -1 while 7 % -3 is 1. One float operand makes the result a
// float. Power gives a float even for two integers. Division by zero gives an infinity when either
// side is a float.
TEST(VemoArithmetic, IntegerFloatAndStringResults)
{
   using namespace vemoops;
   checkAll({
       {"7 / 2", divide, i(7), i(2), "3"},
       {"-7 / 2", divide, i(-7), i(2), "-3"},
       {"7 % -3", modulo, i(7), i(-3), "1"},
       {"-7 % 3", modulo, i(-7), i(3), "-1"},
       {"7.5 % 2", modulo, f(7.5), i(2), "1.5f"},
       {"-7.5 % 2.0", modulo, f(-7.5), f(2.0), "-1.5f"},
       {"2 ^ 3", power, i(2), i(3), "8f"},
       {"true ^ 2", power, b(true), i(2), "1f"},
       {"1 + 2.5", add, i(1), f(2.5), "3.5f"},
       {"2.5 + 1", add, f(2.5), i(1), "3.5f"},
       {"1 + 2", add, i(1), i(2), "3"},
       {"5 - 7", subtract, i(5), i(7), "-2"},
       {"5 - 0.5", subtract, i(5), f(0.5), "4.5f"},
       {"6 * 7", multiply, i(6), i(7), "42"},
       {"1.5 * 2", multiply, f(1.5), i(2), "3f"},
       {"1 / 4.0", divide, i(1), f(4.0), "0.25f"},
       {"1.0 / 0", divide, f(1.0), i(0), "inff"},
       {"-1 / 0.0", divide, i(-1), f(0.0), "-inff"},
       {"'ab' + 'c'", add, s("ab"), s("c"), "'abc'"},
       {"'' + ''", add, s(""), s(""), "''"},
   });
}

// Results keep the low 32 bits: 65536 * 65536 is 2^32, whose low half is 0. Signed overflow is
// undefined in C++, and INT_MIN / -1 can trap in the processor, so the operators must not hand
// these operands to plain int arithmetic.
TEST(VemoArithmetic, IntegersWrapToThirtyTwoBits)
{
   using namespace vemoops;
   checkAll({
       {"INT_MIN / -1", divide, i(INT_MIN), i(-1), std::to_string(INT_MIN)},
       {"INT_MIN % -1", modulo, i(INT_MIN), i(-1), "0"},
       {"INT_MAX + 1", add, i(INT_MAX), i(1), std::to_string(INT_MIN)},
       {"INT_MIN - 1", subtract, i(INT_MIN), i(1), std::to_string(INT_MAX)},
       {"INT_MIN * -1", multiply, i(INT_MIN), i(-1), std::to_string(INT_MIN)},
       {"65536 * 65536", multiply, i(65536), i(65536), "0"},
   });
   EXPECT_EQ(show(vemoops::negative(i(INT_MIN))), std::to_string(INT_MIN));
}

// The kinds are named in the order the sentence needs: 'a' - 1 is refused as an integer from a
// string, right operand first. Two booleans get the shorter "Cannot add booleans", but multiply
// names both. Power reports the left operand first when neither converts, as in 'a' ^ none.
TEST(VemoArithmetic, RefusalsNameBothKinds)
{
   using namespace vemoops;
   checkAll({
       {"1 / 0", divide, i(1), i(0), "error: Integer divide by zero error"},
       {"1 % 0", modulo, i(1), i(0), "error: Integer divide by zero error"},
       {"true + 1", add, b(true), i(1), "error: Cannot add a boolean to an integer"},
       {"true + false", add, b(true), b(false), "error: Cannot add booleans"},
       {"1 + 'a'", add, i(1), s("a"), "error: Cannot add an integer to a string"},
       {"none + 1", add, VemoObj(), i(1), "error: Cannot add none to an integer"},
       {"y + 1", add, kind(VemoObj::UNINITIALISED), i(1),
        "error: Cannot add an uninitialised variable to an integer"},
       {"[] + []", add, listOf({}), listOf({}), "error: Cannot add a list to a list"},
       {"'a' - 1", subtract, s("a"), i(1), "error: Cannot subtract an integer from a string"},
       {"true - false", subtract, b(true), b(false), "error: Cannot subtract booleans"},
       {"'a' * 3", multiply, s("a"), i(3), "error: Cannot multiply a string by an integer"},
       {"true * true", multiply, b(true), b(true), "error: Cannot multiply a boolean by a boolean"},
       {"1 / 'a'", divide, i(1), s("a"), "error: Cannot divide an integer by a string"},
       {"'a' % 2", modulo, s("a"), i(2), "error: Cannot multiply a string by an integer"},
       {"2.5 % true", modulo, f(2.5), b(true), "error: Cannot multiply a float by a boolean"},
       {"'a' ^ none", power, s("a"), VemoObj(), "error: Cannot convert a string to a floating point number"},
       {"2 ^ none", power, i(2), VemoObj(), "error: Cannot convert none to a floating point number"},
   });
}

TEST(VemoArithmetic, SignsOfOneOperand)
{
   struct Case {
      VemoObj operand;
      std::string negated;
   };
   // Negating 0.0 must give -0f, so the sign has to be flipped; subtracting from zero would give
   // plain 0.
   const Case cases[] = {
       {i(3), "-3"},
       {f(2.5), "-2.5f"},
       {f(0.0), "-0f"},
       {b(true), "error: Cannot minus booleans"},
       {s("a"), "error: Cannot minus a string"},
       {VemoObj(), "error: Cannot minus none"},
       {listOf({i(1)}), "error: Cannot minus a list"},
   };
   for (const Case& c : cases) {
      EXPECT_EQ(outcome([&] { return vemoops::negative(c.operand); }), c.negated);
   }
   VemoObj text = s("kept");
   VemoObj same = vemoops::positive(text);
   EXPECT_EQ(same.body, text.body) << "unary plus hands back its operand";
   EXPECT_EQ(show(vemoops::positive(b(false))), "false");
}

// Strings have an order under '<' and '>', a prefix coming before the longer string, but '<=' and
// '>=' refuse them. Booleans compare with each other and not with numbers.
TEST(VemoComparison, OrderingOfPlainKindsAndStrings)
{
   using namespace vemoops;
   // Comparisons with NaN are false, so greaterEqual cannot be the negation of less: NaN < NaN is
   // false, and NaN >= NaN must be false too.
   const double nan = std::nan("");
   checkAll({
       {"'ab' < 'abc'", less, s("ab"), s("abc"), "true"},
       {"'abc' < 'abd'", less, s("abc"), s("abd"), "true"},
       {"'abd' > 'abc'", greater, s("abd"), s("abc"), "true"},
       {"'abc' < 'abc'", less, s("abc"), s("abc"), "false"},
       {"'b' < 'a'", less, s("b"), s("a"), "false"},
       {"'abc' <= 'abd'", lessEqual, s("abc"), s("abd"),
        "error: Cannot compare a string with a string using '<='"},
       {"'abc' >= 'abd'", greaterEqual, s("abc"), s("abd"),
        "error: Cannot compare a string with a string using '>='"},
       {"false < true", less, b(false), b(true), "true"},
       {"true <= true", lessEqual, b(true), b(true), "true"},
       {"1 < 2.5", less, i(1), f(2.5), "true"},
       {"3 >= 3", greaterEqual, i(3), i(3), "true"},
       {"2.5 > 3", greater, f(2.5), i(3), "false"},
       {"-1 <= -2", lessEqual, i(-1), i(-2), "false"},
       {"NaN < 1", less, f(nan), i(1), "false"},
       {"NaN >= NaN", greaterEqual, f(nan), f(nan), "false"},
       {"1 < 'a'", less, i(1), s("a"), "error: Cannot compare an integer with a string using '<'"},
       {"true > 1", greater, b(true), i(1), "error: Cannot compare a boolean with an integer using '>'"},
       {"none < none", less, VemoObj(), VemoObj(), "error: Cannot compare none with none using '<'"},
       {"[] < []", less, listOf({}), listOf({}), "error: Cannot compare a list with a list using '<'"},
   });
}

// Unrelated kinds are refused rather than called unequal: none == 0 is an error, while 1 == 1.0 is
// true because integers and floats compare as numbers. Tuples and graph objects are refused even
// against their own kind.
TEST(VemoComparison, EqualityOfPlainKinds)
{
   using namespace vemoops;
   const double nan = std::nan("");
   checkAll({
       {"none == none", equal, VemoObj(), VemoObj(), "true"},
       {"none != none", notEqual, VemoObj(), VemoObj(), "false"},
       {"none == 0", equal, VemoObj(), i(0), "error: Cannot compare none with an integer using '=='"},
       {"0 != none", notEqual, i(0), VemoObj(), "error: Cannot compare an integer with none using '!='"},
       {"1 == 1.0", equal, i(1), f(1.0), "true"},
       {"2 != 2", notEqual, i(2), i(2), "false"},
       {"true == true", equal, b(true), b(true), "true"},
       {"true == false", equal, b(true), b(false), "false"},
       {"true == 1", equal, b(true), i(1), "error: Cannot compare a boolean with an integer using '=='"},
       {"NaN == NaN", equal, f(nan), f(nan), "false"},
       {"NaN != NaN", notEqual, f(nan), f(nan), "true"},
       {"'ab' == 'ab'", equal, s("ab"), s("ab"), "true"},
       {"'ab' == 'abc'", equal, s("ab"), s("abc"), "false"},
       {"'ab' == 'AB'", equal, s("ab"), s("AB"), "false"},
       {"(1) == (1)", equal, listOf({i(1)}, VemoObj::TUPLE), listOf({i(1)}, VemoObj::TUPLE),
        "error: Cannot compare a tuple with a tuple using '=='"},
       {"[1] == (1)", equal, listOf({i(1)}), listOf({i(1)}, VemoObj::TUPLE),
        "error: Cannot compare a list with a tuple using '=='"},
       {"graph objects", equal, kind(VemoObj::SHAPE_MAP_OBJECT), kind(VemoObj::SHAPE_MAP_OBJECT),
        "error: Cannot compare a graph object with a graph object using '=='"},
   });
}

// Elements are tested with '!=' until a pair differs, so refusals here name '!=' although the
// script wrote '=='. Order decides between an answer and an error: in [2, 'a'] == [1, 2] the first
// pair differs and gives false, while in [1, 'a'] == [1, 2] it agrees, so 'a' meets 2 and is
// refused.
TEST(VemoComparison, ListsCompareElementByElement)
{
   using namespace vemoops;
   // The tuple inside cannot be compared, so a true result for this list can come only from seeing
   // that both sides share one body.
   VemoObj list = listOf({i(1), s("a"), listOf({VemoObj()}, VemoObj::TUPLE)});
   checkAll({
       {"[1, 2] == [1, 2]", equal, listOf({i(1), i(2)}), listOf({i(1), i(2)}), "true"},
       {"[1, 2] != [1, 2]", notEqual, listOf({i(1), i(2)}), listOf({i(1), i(2)}), "false"},
       {"[1, 2] == [1, 2, 3]", equal, listOf({i(1), i(2)}), listOf({i(1), i(2), i(3)}), "false"},
       {"[] == []", equal, listOf({}), listOf({}), "true"},
       {"[1, 'a'] == [1, 2]", equal, listOf({i(1), s("a")}), listOf({i(1), i(2)}),
        "error: Cannot compare a string with an integer using '!='"},
       {"[2, 'a'] == [1, 2]", equal, listOf({i(2), s("a")}), listOf({i(1), i(2)}), "false"},
       {"[1] == [1.0]", equal, listOf({i(1)}), listOf({f(1.0)}), "true"},
       {"nested equal", equal, listOf({i(1), listOf({i(2), listOf({s("x")})})}),
        listOf({i(1), listOf({i(2), listOf({s("x")})})}), "true"},
       {"nested unequal", equal, listOf({listOf({i(2), listOf({s("x")})}), i(1)}),
        listOf({listOf({i(2), listOf({s("y")})}), i(1)}), "false"},
       {"nested lengths", equal, listOf({listOf({i(1)}), i(1)}), listOf({listOf({i(1), i(2)}), i(1)}), "false"},
       {"[[1]] == [1]", equal, listOf({listOf({i(1)})}), listOf({i(1)}),
        "error: Cannot compare a list with an integer using '!='"},
       {"[(1)] == [(1)]", equal, listOf({listOf({i(1)}, VemoObj::TUPLE)}),
        listOf({listOf({i(1)}, VemoObj::TUPLE)}), "error: Cannot compare a tuple with a tuple using '!='"},
       // One body is equal to itself, even holding what cannot be compared.
       {"a list with itself", equal, list, list, "true"},
       {"a list inside itself", equal, listOf({list}), listOf({list}), "true"},
   });
}

// Wraps the leaf in depth lists, from the inside out: nestedList(3, 1) is [[[1]]]. A depth below 1
// still gives one list.
VemoObj nestedList(int depth, int32_t leaf)
{
   VemoObj list = listOf({i(leaf)});
   for (int level = 1; level < depth; level++) {
      VemoObj outer = listOf({list});
      list = outer;
   }
   return list;
}

TEST(VemoComparison, NestingIsBoundedWithoutExhaustingTheStack)
{
   const int limit = vemoops::maxNesting;
   ASSERT_EQ(limit, 10000);
   struct Case {
      int depth;
      int32_t leaf;
      std::string expected;
   };
   // At exactly the limit the comparison still gets to the leaf, as leaf 2 giving false shows; one
   // level more is refused.
   const Case cases[] = {
       {limit, 1, "true"},
       {limit, 2, "false"},
       {limit + 1, 1, "error: Expression too deeply nested"},
       {20000, 1, "error: Expression too deeply nested"},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.depth);
      // Two separate builds share no body, so comparing them has to go down level by level.
      // Comparing left with itself is true even past the limit, since the shared body settles it
      // without a descent.
      VemoObj left = nestedList(c.depth, 1);
      VemoObj right = nestedList(c.depth, c.leaf);
      EXPECT_EQ(outcome([&] { return vemoops::equal(left, right); }), c.expected);
      EXPECT_EQ(outcome([&] { return vemoops::equal(left, left); }), "true");
   }
}

// The kind of the result shows which case was taken. Two integers, floats, booleans, strings or
// lists give a boolean; the other pairs here give an integer, so 1 is 1.0 yields 0 although 1 ==
// 1.0 is true. Strings and lists are judged by body, not content.
TEST(VemoIdentity, ChoosesItsCaseFromTheCommonKind)
{
   using namespace vemoops;
   const double nan = std::nan("");
   VemoObj list = listOf({i(1)});
   VemoObj text = s("a");
   VemoObj tuple = listOf({i(1)}, VemoObj::TUPLE);
   checkAll({
       {"none is none", is, VemoObj(), VemoObj(), "1"},
       {"1 is 1", is, i(1), i(1), "true"},
       {"1 is 2", is, i(1), i(2), "false"},
       {"1 is 1.0", is, i(1), f(1.0), "0"},
       {"true is true", is, b(true), b(true), "true"},
       {"2.5 is 2.5", is, f(2.5), f(2.5), "true"},
       {"NaN is NaN", is, f(nan), f(nan), "false"},
       {"a list is itself", is, list, list, "true"},
       {"equal lists are two", is, listOf({i(1)}), listOf({i(1)}), "false"},
       {"a string is itself", is, text, text, "true"},
       {"equal strings are two", is, s("a"), s("a"), "false"},
       {"a tuple is not itself", is, tuple, tuple, "0"},
       {"none is 0", is, VemoObj(), i(0), "0"},
       {"uninitialised", is, kind(VemoObj::UNINITIALISED), kind(VemoObj::UNINITIALISED), "0"},
       {"graph objects", is, kind(VemoObj::POINT_MAP_OBJECT), kind(VemoObj::POINT_MAP_OBJECT), "0"},
   });
   // A tuple and a list over one body are the same object.
   VemoObj sameBody(list);
   sameBody.type = VemoObj::TUPLE;
   EXPECT_EQ(show(vemoops::is(sameBody, list)), "true");
   // The kind is put back before the copy goes out of scope, so it is destroyed as the kind it was
   // made with.
   sameBody.type = VemoObj::LIST;
}

} // namespace
