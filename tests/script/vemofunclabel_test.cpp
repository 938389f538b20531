/*
 * Checks the lookup tables that turn script names into codes and codes back into labels. The tests
 * walk tables of cases against the single VemoLabelTables instance. Plain names go through
 * findName and member names through findMember, two separate name spaces, while findCode serves
 * both kinds of code. A failed lookup gives a null pointer, so the tests assert on the pointer
 * before they read the label.
 */
#include <gtest/gtest.h>

#include <string>

#include "maps/vemoobj.h"
#include "script/vemofunclabel.h"

namespace {

using L = VemoFuncLabel;

TEST(VemoLabels, NamesGiveTheirCodes)
{
   struct Case {
      const char* name;
      int32_t code;
   };
   // Two spellings may share a code: "not" and "!" both give NOT. Minus does not appear here, as
   // it names both NEGATIVE and SUBTRACT and the name alone cannot settle which is meant.
   const Case cases[] = {
       {"*", L::MULTIPLY},      {"/", L::DIVIDE},     {"%", L::MODULO},         {"^", L::POWER},
       {"=", L::ASSIGN},        {">", L::GREATER},    {"<", L::LESS},           {">=", L::GREATER_EQUAL},
       {"<=", L::LESS_EQUAL},   {"!=", L::NOT_EQUAL}, {"==", L::EQUAL},         {"is", L::IS},
       {"not", L::NOT},         {"!", L::NOT},        {"and", L::AND},          {"&&", L::AND},
       {"or", L::OR},           {"||", L::OR},        {"sqrt", 0x30000003},     {"log", 0x30000004},
       {"ln", 0x30000005},      {"random", 0x30000006}, {"sin", 0x30000007},    {"cos", 0x30000008},
       {"tan", 0x30000009},     {"asin", 0x3000000A}, {"acos", 0x3000000B},     {"atan", 0x3000000C},
       {"len", 0x30000001},     {"range", 0x30000002},
   };
   const VemoLabelTables& tables = VemoLabelTables::get();
   for (const Case& c : cases) {
      const VemoFuncLabel* label = tables.findName(c.name);
      ASSERT_NE(label, nullptr) << c.name;
      EXPECT_EQ(label->code, c.code) << c.name;
   }
   EXPECT_EQ(tables.findName("append"), nullptr) << "members are looked up apart";
   EXPECT_EQ(tables.findName("SQRT"), nullptr) << "the tokeniser lowers names first";
}

TEST(VemoLabels, MembersKnowTheirReceivers)
{
   struct Case {
      const char* name;
      int32_t code;
      int32_t receiver;
   };
   const Case cases[] = {
       {"append", 0x40000002, VemoObj::LIST},          {"extend", 0x40000003, VemoObj::LIST},
       {"pop", 0x40000001, VemoObj::LIST},             {"clear", 0x40000004, VemoObj::LIST},
       {"value", 0x40000011, 0x1000000},               {"setvalue", 0x40000012, 0x1000000},
       {"mark", 0x40000014, 0x1000000},                {"setmark", 0x40000015, 0x1000000},
       {"connections", 0x40000013, 0x1000000},
   };
   const VemoLabelTables& tables = VemoLabelTables::get();
   for (const Case& c : cases) {
      const VemoMemberFuncLabel* member = tables.findMember(c.name);
      ASSERT_NE(member, nullptr) << c.name;
      EXPECT_EQ(member->code, c.code) << c.name;
      EXPECT_EQ(member->receiver, c.receiver) << c.name;
      // The code lookup must hand back the very object the name lookup found, so the pointers are
      // compared, not the contents.
      EXPECT_EQ(tables.findCode(c.code), member);
   }
   EXPECT_EQ(tables.findMember("sqrt"), nullptr);
}

TEST(VemoLabels, EachCodeIsNamedByItsFirstEntry)
{
   struct Case {
      int32_t code;
      const char* name;
      const char* description;
   };
   // Going back from a code with two spellings gives the word, not the symbol: NOT comes back as
   // "not" and not as "!". NEGATIVE and SUBTRACT are the reverse, one text under two codes, told
   // apart here by their descriptions.
   const Case cases[] = {
       {L::NOT, "not", "logical not"},
       {L::AND, "and", "logical and"},
       {L::OR, "or", "logical or"},
       {L::NEGATIVE, "-", "negative"},
       {L::POSITIVE, "+", "positive"},
       {L::SUBTRACT, "-", "subtract"},
       {L::LIST_ACCESS, "[]", "list access"},
       {L::IS, "is", "is the same object as"},
       {L::RANDOM, "random", "random number (0.0 to 1.0)"},
   };
   for (const Case& c : cases) {
      const VemoFuncLabel* label = VemoLabelTables::get().findCode(c.code);
      ASSERT_NE(label, nullptr) << c.name;
      EXPECT_EQ(std::string(label->name.c_str()), c.name);
      EXPECT_EQ(std::string(label->description.c_str()), c.description);
   }
   EXPECT_EQ(&VemoLabelTables::get(), &VemoLabelTables::get()) << "built once";
}

} // namespace
