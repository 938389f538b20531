/*
 * Exercises VemoObj, a tagged value whose type decides how its word and body are read. Strings,
 * lists and tuples share one heap body through a counted pointer in the word, while the other
 * copied kinds carry plain data. Small helpers build values and read the count, and the tests
 * follow that count through copies, assignments, containers and releases. Later tests cover kind
 * names, construction, conversions with their error texts, and element access. Nearly every
 * ownership check relies on one extra holder that stays alive, so the count can still be read
 * after another value has let go.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>

#include "foundation/pmemvec.h"
#include "foundation/pstring.h"
#include "maps/vemoerror.h"
#include "maps/vemoobj.h"

namespace {

using VemoList = pvector<VemoObj>;

// Builds shared values the way the formula language does: a count of 1 and
// a heap body.
VemoObj makeString(const char* text)
{
   VemoObj value;
   value.type = VemoObj::STRING;
   // The count starts at 1 for the value being returned, so a test that calls makeString and then
   // makes one copy reads 2.
   value.word.refCount = new int32_t(1);
   value.body = new pstring(text);
   return value;
}

// Each push_back copies an element into the body, so an element with a counted body gains one hold
// that lasts as long as the list. A string read as 1 before the call reads 2 after it. Passing
// TUPLE builds the same body under the other type.
VemoObj makeList(std::initializer_list<VemoObj> elements, int32_t type = VemoObj::LIST)
{
   auto* body = new VemoList();
   for (const VemoObj& element : elements) {
      body->push_back(element);
   }
   VemoObj value;
   value.type = type;
   value.word.refCount = new int32_t(1);
   value.body = body;
   return value;
}

// Follows the counter pointer in the word, so it may only be asked of a string, list or tuple that
// has not been released. To see the effect of a release, ask another value that still shares the
// body.
int32_t holds(const VemoObj& value)
{
   return *value.word.refCount;
}

TEST(VemoObj, DefaultIsNoneAndReleaseKeepsIt)
{
   VemoObj value;
   EXPECT_EQ(value.type, VemoObj::NONE);
   value.release();
   EXPECT_EQ(value.type, VemoObj::NONE);
   EXPECT_EQ(value.body, nullptr);
}

TEST(VemoObj, CopyTakesOverThePayloadOfEachPlainKind)
{
   // Only the address of this stack integer matters. It also means that copying and destroying the
   // map kinds below must leave body alone, since freeing it would be an error.
   int map = 0;
   struct Case {
      int32_t type;
      bool boolean;
      int32_t integer;
      double real;
      void* body;
   };
   const Case cases[] = {
       {VemoObj::BOOLEAN, true, 0, 0.0, nullptr},
       {VemoObj::INTEGER, false, -42, 0.0, nullptr},
       {VemoObj::FUNCTION, false, 0x40000014, 0.0, nullptr},
       {VemoObj::FLOAT, false, 0, 2.5e-300, nullptr},
       {VemoObj::VARIABLE_REF, false, 7, 0.0, nullptr},
       {VemoObj::LIST_CONSTRUCTOR, false, 3, 0.0, nullptr},
       {VemoObj::TUPLE_CONSTRUCTOR, false, 2, 0.0, nullptr},
       {VemoObj::COMMA, false, 9, 0.0, nullptr},
       {VemoObj::POINT_MAP, false, 0, 0.0, &map},
       {VemoObj::SHAPE_MAP_OBJECT, false, 12, 0.0, &map},
       {VemoObj::POINT_MAP_OBJECT, false, 0x00030004, 0.0, &map},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.type);
      VemoObj source;
      source.type = c.type;
      // Only the member of word that belongs to the type is written, and the checks below read
      // back that same member.
      if (c.type == VemoObj::BOOLEAN) {
         source.word.boolean = c.boolean;
      }
      else if (c.type == VemoObj::FLOAT) {
         source.word.real = c.real;
      }
      else {
         source.word.integer = c.integer;
      }
      source.body = c.body;

      // Construction and assignment are separate paths, so both are run for each kind and compared
      // in one loop.
      VemoObj constructed(source);
      VemoObj assigned;
      assigned = source;
      for (const VemoObj* copy : {&constructed, &assigned}) {
         EXPECT_EQ(copy->type, c.type);
         if (c.type == VemoObj::BOOLEAN) {
            EXPECT_EQ(copy->word.boolean, c.boolean);
         }
         else if (c.type == VemoObj::FLOAT) {
            EXPECT_EQ(copy->word.real, c.real);
         }
         else {
            EXPECT_EQ(copy->word.integer, c.integer);
         }
         EXPECT_EQ(copy->body, c.body);
      }
   }
}

// The count goes 1, then 2 with the copy, then 3 with the assigned value, and returns to 1 when
// the inner scope destroys both. The body is freed only by the final release, so its text can
// still be compared just before that.
TEST(VemoObj, StringCopiesShareOneCountedBody)
{
   VemoObj first = makeString("abc");
   {
      VemoObj copy(first);
      EXPECT_EQ(copy.body, first.body);
      EXPECT_EQ(holds(first), 2);
      VemoObj assigned;
      assigned = first;
      EXPECT_EQ(holds(first), 3);
   }
   EXPECT_EQ(holds(first), 1);
   EXPECT_EQ(*static_cast<pstring*>(first.body), pstring("abc"));
   first.release();
   EXPECT_EQ(first.type, VemoObj::NONE);
   EXPECT_EQ(first.body, nullptr);
}

// An assignment that released its target before looking at the source would drop the count from 1
// to 0 here and then copy from a freed body.
TEST(VemoObj, SelfAssignmentKeepsTheCount)
{
   VemoObj value = makeString("x");
   VemoObj& same = value;
   value = same;
   EXPECT_EQ(value.type, VemoObj::STRING);
   EXPECT_EQ(holds(value), 1);
}

// A string held inside a list shows whether the list body was freed: the
// list's element gives up its hold on the string only then.
TEST(VemoObj, LastReleaseOfAListOrTupleFreesItsElements)
{
   for (int32_t type : {int32_t(VemoObj::LIST), int32_t(VemoObj::TUPLE)}) {
      SCOPED_TRACE(type);
      VemoObj text = makeString("inside");
      VemoObj holder = makeList({text, VemoObj()}, type);
      // One hold is the local text and the other is the element inside the list. The temporary
      // copies used to pass the elements are already gone.
      EXPECT_EQ(holds(text), 2);
      VemoObj second(holder);
      EXPECT_EQ(holds(holder), 2);

      VemoObj integer;
      integer.type = VemoObj::INTEGER;
      integer.word.integer = 5;
      // Overwriting holder lowers the list's count from 2 to 1, so the list and its hold on the
      // string survive until second is overwritten as well.
      holder = integer;
      EXPECT_EQ(holds(text), 2) << "a copy still holds the list";
      second = integer;
      EXPECT_EQ(holds(text), 1);
      EXPECT_EQ(second.type, VemoObj::INTEGER);
      EXPECT_EQ(second.word.integer, 5);
   }
}

// The vector stores two values that share one string, so every copy of the vector adds two holds:
// 1 + 2 = 3, then 5 with copy, then 7 with assigned. Leaving the scope takes off four, and
// clear_and_free takes off the last two.
TEST(VemoObj, ContainersOfValuesCountEveryCopy)
{
   VemoObj text = makeString("t");
   VemoList values;
   values.push_back(text);
   values.push_back(text);
   EXPECT_EQ(holds(text), 3);
   {
      VemoList copy(values);
      EXPECT_EQ(holds(text), 5);
      VemoList assigned;
      assigned = values;
      EXPECT_EQ(holds(text), 7);
   }
   EXPECT_EQ(holds(text), 3);
   values.clear_and_free();
   EXPECT_EQ(holds(text), 1);
}

TEST(VemoObj, UnknownTypeCannotBeCopied)
{
   VemoObj unknown;
   unknown.type = 0x1000000;
   try {
      VemoObj copy(unknown);
      FAIL() << "copying an unknown type must fail";
   }
   catch (const VemoError& error) {
      EXPECT_EQ(error.line, -1);
      EXPECT_EQ(error.message, pstring("Cannot instantiate unknown type"));
   }
   // Back to NONE before the destructor runs, so that it meets an ordinary empty value and not the
   // made-up type.
   unknown.type = VemoObj::NONE;
}

// Assignment lets go of the old payload before it finds that the source cannot be copied. A caller
// that catches the error therefore finds the target empty, not holding its former value.
TEST(VemoObj, FailedAssignmentReleasesTheTargetAndLeavesItNone)
{
   VemoObj text = makeString("kept");
   VemoObj target(text);
   EXPECT_EQ(holds(text), 2);
   VemoObj unknown;
   unknown.type = 0x7;
   EXPECT_THROW(target = unknown, VemoError);
   EXPECT_EQ(target.type, VemoObj::NONE);
   EXPECT_EQ(target.body, nullptr);
   EXPECT_EQ(holds(text), 1);
   unknown.type = VemoObj::NONE;
}

// Each pass wraps the current list in a new one. The inner list briefly has two holders, nested
// and outer's element, and then only the element once nested moves on. The result is a chain
// 200000 lists deep with one hold per level, where a release that called itself for each level
// could exhaust the stack.
TEST(VemoObj, DeeplyNestedListsReleaseWithoutRecursion)
{
   VemoObj text = makeString("leaf");
   VemoObj nested = makeList({text});
   for (int depth = 0; depth < 200000; depth++) {
      VemoObj outer = makeList({nested});
      nested = outer;
   }
   // One hold is the local text and one is the innermost list, so a drop to 1 proves that the
   // release reached the very bottom of the chain.
   EXPECT_EQ(holds(text), 2);
   nested.release();
   EXPECT_EQ(holds(text), 1);
}

} // namespace

namespace {

VemoObj integer(int32_t value)
{
   return VemoObj::makeInteger(value);
}

// Sets the type and nothing else, so a string or list made this way has no body. Use it only for
// questions that the type alone can answer.
VemoObj withType(int32_t type)
{
   VemoObj value;
   value.type = type;
   return value;
}

// Turns a call into the text of the VemoError it throws, or "(no error)" if it returns, so a
// missing error shows up as a plain text mismatch. It also checks that the error carries line -1.
// Other exception types pass through.
template <class Call>
std::string errorOf(Call call)
{
   try {
      call();
   }
   catch (const VemoError& error) {
      EXPECT_EQ(error.line, -1);
      return error.message.c_str();
   }
   return "(no error)";
}

TEST(VemoObjKinds, NameAndArticleOfEveryKind)
{
   struct Case {
      int32_t type;
      const char* described;
   };
   const Case cases[] = {
       {VemoObj::NONE, "none"},
       {VemoObj::UNINITIALISED, "an uninitialised variable"},
       {VemoObj::FUNCTION, "a function"},
       {VemoObj::BOOLEAN, "a boolean"},
       {VemoObj::INTEGER, "an integer"},
       {VemoObj::FLOAT, "a float"},
       {VemoObj::STRING, "a string"},
       {VemoObj::LIST, "a list"},
       {VemoObj::TUPLE, "a tuple"},
       {VemoObj::POINT_MAP, "a graph"},
       {VemoObj::SHAPE_MAP, "a graph"},
       {VemoObj::POINT_MAP_OBJECT, "a graph object"},
       {VemoObj::SHAPE_MAP_OBJECT, "a graph object"},
       {VemoObj::THIS, "this"},
       {VemoObj::VARIABLE_REF, "an unknown type"},
       {VemoObj::LIST_CONSTRUCTOR, "an unknown type"},
       {VemoObj::OPEN_BRACKET, "an unknown type"},
       // Unlisted words with a graph bit still name the graph kinds.
       {0x1000000, "an graph object"},
       {0x7000000, "an graph object"},
       {0x2000001, "an graph"},
       {0x40000000, "an unknown type"},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.described);
      EXPECT_EQ(std::string(withType(c.type).describe().c_str()), c.described);
   }
   // typeNameOf gives the bare name, while describe puts the article in front of it.
   EXPECT_STREQ(VemoObj::typeNameOf(VemoObj::GRAPH_OBJECT_BIT), "graph object");
}

TEST(VemoObjConstruction, MakesFreshBodiesAndPlainWords)
{
   VemoObj text(pstring("abc"));
   EXPECT_EQ(text.type, VemoObj::STRING);
   EXPECT_EQ(holds(text), 1);
   EXPECT_EQ(text.stringBody(), pstring("abc"));

   VemoObj empty(VemoObj::LIST);
   EXPECT_EQ(empty.length(), 0);
   EXPECT_EQ(holds(empty), 1);

   // The second argument is a length for a list or tuple, and the new elements start as NONE. A
   // negative length, as in the -4 below, gives an empty list.
   VemoObj three(VemoObj::TUPLE, 3);
   EXPECT_EQ(three.type, VemoObj::TUPLE);
   EXPECT_EQ(three.length(), 3);
   for (int32_t i = 0; i < 3; i++) {
      EXPECT_EQ(three.listItem(i).type, VemoObj::NONE);
   }
   EXPECT_EQ(VemoObj(VemoObj::LIST, -4).length(), 0);

   VemoObj blank(VemoObj::STRING);
   EXPECT_EQ(blank.length(), 0);

   // For this kind the second argument is stored in the word itself and no body is made.
   VemoObj reference(VemoObj::VARIABLE_REF, 7);
   EXPECT_EQ(reference.word.integer, 7);
   EXPECT_EQ(reference.body, nullptr);
}

TEST(VemoObjConversions, ResultsOfEachKind)
{
   const double nan = std::nan("");
   struct Case {
      VemoObj value;
      bool boolean;
      double real;
      int32_t whole;
   };
   const Case cases[] = {
       {VemoObj::makeBoolean(true), true, 1.0, 1},
       {VemoObj::makeBoolean(false), false, 0.0, 0},
       {integer(0), false, 0.0, 0},
       {integer(-5), true, -5.0, -5},
       {VemoObj::makeFloat(0.0), false, 0.0, 0},
       {VemoObj::makeFloat(-2.5), true, -2.5, -3},
       {VemoObj::makeFloat(2.9), true, 2.9, 2},
       {VemoObj::makeFloat(-0.5), true, -0.5, -1},
       // Out of range, the integer is clamped rather than cast.
       {VemoObj::makeFloat(1e10), true, 1e10, INT32_MAX},
       {VemoObj::makeFloat(-1e10), true, -1e10, INT32_MIN},
       {VemoObj::makeFloat(INFINITY), true, INFINITY, INT32_MAX},
       {VemoObj::makeFloat(-INFINITY), true, -INFINITY, INT32_MIN},
       {VemoObj::makeFloat(2147483647.5), true, 2147483647.5, INT32_MAX},
       {VemoObj::makeFloat(-2147483648.5), true, -2147483648.5, INT32_MIN},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.real);
      EXPECT_EQ(c.value.toBool(), c.boolean);
      EXPECT_EQ(c.value.toDouble(), c.real);
      EXPECT_EQ(c.value.toInt(), c.whole);
   }
   VemoObj notANumber = VemoObj::makeFloat(nan);
   EXPECT_TRUE(notANumber.toBool()) << "NaN is not zero";
   EXPECT_EQ(notANumber.toInt(), 0);
   EXPECT_TRUE(std::isnan(notANumber.toDouble()));
}

TEST(VemoObjConversions, RefusalsNameTheKind)
{
   VemoObj text(pstring("a"));
   VemoObj list(VemoObj::LIST);
   VemoObj none;
   VemoObj five = integer(5);
   struct Case {
      std::string message;
      std::string expected;
   };
   // The calls run while this array is being built, and the loop afterwards only compares the
   // collected texts.
   const Case cases[] = {
       {errorOf([&] { text.toBool(); }), "Cannot convert a string to a boolean value"},
       {errorOf([&] { none.toBool(); }), "Cannot convert none to a boolean value"},
       {errorOf([&] { none.toDouble(); }), "Cannot convert none to a floating point number"},
       {errorOf([&] { withType(VemoObj::UNINITIALISED).toDouble(); }),
        "Cannot convert an uninitialised variable to a floating point number"},
       {errorOf([&] { list.toInt(); }), "Cannot convert a list to an integer value"},
       {errorOf([&] { five.toStringRef(); }), "Cannot convert an integer to a string reference"},
       {errorOf([&] { five.length(); }), "Cannot get the length of an integer"},
       {errorOf([&] { none.length(); }), "Cannot get the length of none"},
       {errorOf([&] { five.requireNoArgument(); }), "Does not take any parameters"},
       {errorOf([&] { none.requireNoArgument(); }), "(no error)"},
   };
   for (const Case& c : cases) {
      EXPECT_EQ(c.message, c.expected);
   }
   EXPECT_EQ(&text.toStringRef(), &text.stringBody()) << "a reference, not a copy";
}

// A negative list index counts from the end: with three items, -1 is item 2 (value 12) and -3 is
// item 0 (value 10). The valid range is therefore -3 to 2, and 3 and -4 are the first indices
// outside it.
TEST(VemoObjElements, ListItemsAndCharactersByIndex)
{
   VemoObj list(VemoObj::LIST, 3);
   for (int32_t i = 0; i < 3; i++) {
      list.listItem(i) = integer(10 + i);
   }
   EXPECT_EQ(list.listItem(0).word.integer, 10);
   EXPECT_EQ(list.listItem(-1).word.integer, 12);
   EXPECT_EQ(list.listItem(-3).word.integer, 10);
   for (int32_t outside : {3, -4, INT32_MIN, INT32_MAX}) {
      EXPECT_EQ(errorOf([&] { list.listItem(outside); }), "Index out of range") << outside;
   }
   VemoObj copy(list);
   copy.listItem(1) = integer(99);
   EXPECT_EQ(list.listItem(1).word.integer, 99) << "lists are shared between copies";

   VemoObj text(pstring("abc"));
   EXPECT_EQ(text.length(), 3);
   VemoObj b = text.charAt(1);
   EXPECT_EQ(b.stringBody(), pstring("b"));
   // The character comes back as a new string with its own body, so changing it cannot alter the
   // source text.
   EXPECT_NE(b.body, text.body);
   // Unlike listItem, charAt does not count from the end, so -1 is refused.
   for (int32_t outside : {-1, 3}) {
      EXPECT_EQ(errorOf([&] { text.charAt(outside); }), "String index out of range") << outside;
   }
}

// Marking a variable uninitialised must drop its hold as a release would, so the count falls from
// 2 to 1 while text keeps the string.
TEST(VemoObjElements, MakeUninitialisedGivesUpTheBody)
{
   VemoObj text(pstring("held"));
   VemoObj variable(text);
   EXPECT_EQ(holds(text), 2);
   variable.makeUninitialised();
   EXPECT_EQ(variable.type, VemoObj::UNINITIALISED);
   EXPECT_EQ(holds(text), 1);
}

} // namespace
