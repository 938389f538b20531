#pragma once

#include <cstdint>

#include "foundation/prefvec.h"
#include "foundation/pstring.h"

// One entry of the vocabulary of the formula language: the code that the
// evaluator dispatches on, the name written in a formula and a description.
// The top four bits of the code give its category.
class VemoFuncLabel
{
public:
   enum Code : int32_t {
      OPERATOR = 0x10000000,
      ADD = 0x10000001,
      SUBTRACT = 0x10000002,
      NEGATIVE = 0x10000003,
      POSITIVE = 0x10000004,
      MULTIPLY = 0x10000005,
      DIVIDE = 0x10000006,
      MODULO = 0x10000007,
      POWER = 0x10000008,
      ASSIGN = 0x10000009,
      LIST_ACCESS = 0x1000000A,

      COMPARISON = 0x20000000,
      LESS = 0x20000001,
      GREATER = 0x20000002,
      LESS_EQUAL = 0x20000003,
      GREATER_EQUAL = 0x20000004,
      EQUAL = 0x20000005,
      NOT_EQUAL = 0x20000006,
      AND = 0x20000007,
      OR = 0x20000008,
      NOT = 0x20000009,
      IS = 0x2000000A,

      FUNCTION = 0x30000000,
      LEN = 0x30000001,
      RANGE = 0x30000002,
      SQRT = 0x30000003,
      LOG = 0x30000004,
      LN = 0x30000005,
      RANDOM = 0x30000006,
      SIN = 0x30000007,
      COS = 0x30000008,
      TAN = 0x30000009,
      ASIN = 0x3000000A,
      ACOS = 0x3000000B,
      ATAN = 0x3000000C,

      MEMBER = 0x40000000,
      POP = 0x40000001,
      APPEND = 0x40000002,
      EXTEND = 0x40000003,
      CLEAR = 0x40000004,
      VALUE = 0x40000011,
      SET_VALUE = 0x40000012,
      CONNECTIONS = 0x40000013,
      MARK = 0x40000014,
      SET_MARK = 0x40000015
   };

   static constexpr int32_t CATEGORY_MASK = int32_t(0xF0000000u);

   int32_t code;
   pstring name;
   pstring description;

   VemoFuncLabel(int32_t code_, const pstring& name_, const pstring& description_)
       : code(code_), name(name_), description(description_)
   {
   }

   static int32_t categoryOf(int32_t code) { return code & CATEGORY_MASK; }
   // Unary signs, "not" and the functions apply to the one value that
   // follows them; every other operator and member takes two.
   static bool takesOneOperand(int32_t code)
   {
      return code == NEGATIVE || code == POSITIVE || code == NOT || categoryOf(code) == FUNCTION;
   }
};

// A member function, callable on values whose type word shares a bit with
// the receiver kind (a list, or a graph object).
class VemoMemberFuncLabel : public VemoFuncLabel
{
public:
   int32_t receiver;

   VemoMemberFuncLabel(int32_t code_, const pstring& name_, int32_t receiver_, const pstring& description_)
       : VemoFuncLabel(code_, name_, description_), receiver(receiver_)
   {
   }
};

// The five tables, built on first use and never changed afterwards, so that
// every script of the program reads the same ones.
struct VemoLabelTables
{
   prefvec<VemoFuncLabel> operators;
   prefvec<VemoFuncLabel> comparisons;
   prefvec<VemoFuncLabel> logic;
   prefvec<VemoFuncLabel> functions;
   prefvec<VemoMemberFuncLabel> members;

   static const VemoLabelTables& get();

   // The first entry of the operator, comparison, logic and function tables
   // (searched in that order) with that name, or null.
   const VemoFuncLabel* findName(const pstring& name) const;
   const VemoMemberFuncLabel* findMember(const pstring& name) const;
   // The first entry listed for a code, members included: for the logic
   // codes that is the word ("not", never "!").
   const VemoFuncLabel* findCode(int32_t code) const;
};
