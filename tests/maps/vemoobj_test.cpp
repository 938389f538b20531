#include <gtest/gtest.h>

#include <initializer_list>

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
   value.word.refCount = new int32_t(1);
   value.body = new pstring(text);
   return value;
}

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
      EXPECT_EQ(holds(text), 2);
      VemoObj second(holder);
      EXPECT_EQ(holds(holder), 2);

      VemoObj integer;
      integer.type = VemoObj::INTEGER;
      integer.word.integer = 5;
      holder = integer;
      EXPECT_EQ(holds(text), 2) << "a copy still holds the list";
      second = integer;
      EXPECT_EQ(holds(text), 1);
      EXPECT_EQ(second.type, VemoObj::INTEGER);
      EXPECT_EQ(second.word.integer, 5);
   }
}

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
   unknown.type = VemoObj::NONE;
}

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

TEST(VemoObj, DeeplyNestedListsReleaseWithoutRecursion)
{
   VemoObj text = makeString("leaf");
   VemoObj nested = makeList({text});
   for (int depth = 0; depth < 200000; depth++) {
      VemoObj outer = makeList({nested});
      nested = outer;
   }
   EXPECT_EQ(holds(text), 2);
   nested.release();
   EXPECT_EQ(holds(text), 1);
}

} // namespace
