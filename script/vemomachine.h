#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "maps/attributetable.h"
#include "maps/vemoobj.h"
#include "script/vemoscript.h"

// A formula's number as a single-precision cell value: what is not finite
// there (an infinity, NaN, or beyond the float range) is no value, -1.
inline float vemoStorableValue(double value)
{
   if (!std::isfinite(value) || std::fabs(value) > double(FLT_MAX)) {
      return -1.0f;
   }
   return static_cast<float>(value);
}

// One postfix element as the evaluator takes it. The elements of a command
// are laid out in the order in which they are evaluated (right operands
// before left ones), so that one pass over a value stack evaluates the
// expression however deeply it nests.
struct VemoInstruction
{
   enum Op : uint8_t {
      LITERAL,  // push a copy of the literal
      VARIABLE, // push the variable of slot `arg`, which becomes the target
      THIS,     // push the context, which becomes the target
      MAKE,     // pop `arg` elements (first element on top) into a new list or tuple
      MISSING,  // an operator ran out of operands
      INDEX,    // the index of an accessor, evaluated before its list: to an integer
      // The operators, each of its own, so that one dispatch reaches it.
      ASSIGN,
      ACCESS,
      ADD,
      SUBTRACT,
      MULTIPLY,
      DIVIDE,
      MODULO,
      POWER,
      LESS,
      GREATER,
      LESS_EQUAL,
      GREATER_EQUAL,
      EQUAL,
      NOT_EQUAL,
      IS,
      AND,
      OR,
      NEGATIVE,
      POSITIVE,
      NOT,
      FUNCTION, // the function of code `arg` on the value on top
      MEMBER,   // the member of code `arg`: object on top, argument below
      UNKNOWN   // a token of code `arg` that is no operator, function or member
   };

   Op op;
   int32_t arg;
   // MAKE: list or tuple; MEMBER: the kinds it may be called on.
   int32_t type;
   // The operator, function or member in which an error here is raised (its
   // entry in the program's labels), -1 outside any.
   int32_t label;
   VemoObj literal;
};

// A command whose expression reads only numbers (number literals,
// variables and the values of the row's columns) and at most assigns its
// result to a variable, laid out to run over a stack of plain numbers: no
// counts to keep and no targets to follow. The operators compute with the
// same kernels as everywhere else. Met with a value that is not a number,
// or with anything that would raise, the fast run gives up before it has
// changed anything, and the command runs again on the value stack, which
// gives the result or the error in full.
struct VemoNumericProgram
{
   // The instructions' operations, of which a numeric program uses:
   // LITERAL (a number), VARIABLE, MEMBER (value of the context, the literal
   // naming the column), FUNCTION (a mathematical one) and the operators of
   // numbers.
   struct Step
   {
      VemoInstruction::Op op;
      int32_t arg;
      VemoObj literal;
   };

   std::vector<Step> steps;
   size_t depth = 0;
   // The variable that takes the result, -1 for none.
   int32_t assignTo = -1;

   // Null when the expression is not of that kind.
   static std::unique_ptr<VemoNumericProgram> from(const std::vector<VemoInstruction>& code);
};

struct VemoCommand::Program
{
   struct Label
   {
      int32_t code;
      int32_t parent;
   };
   std::vector<VemoInstruction> code;
   std::vector<Label> labels;
   std::unique_ptr<VemoNumericProgram> numeric;

   explicit Program(const VemoCommand& command);

private:
   static std::vector<VemoInstruction> layOut(const VemoCommand& command, std::vector<Label>& labels);
};

// The standard double-precision function of a mathematical built-in.
double vemoMathematical(int32_t code, double x);

// Everything one script keeps while it evaluates: the value stack, the
// assignment target, the rows whose marks were set, and the list bodies
// held inside other lists (the only ones that can form a cycle).
class VemoMachine
{
public:
   explicit VemoMachine(VemoScript& script_);
   ~VemoMachine();

   VemoScript& script;

   VemoObj evaluate();
   // The command tree changed: its programs are made again at the next run.
   void forgetPrograms() { m_compiled = false; }

   // Built-ins (script/vemobuiltins.cpp).
   VemoObj applyFunction(int32_t code, const VemoObj& argument);
   // `receiver`: the kinds of value the member may be called on.
   VemoObj applyMember(int32_t code, int32_t receiver, const VemoObj& object, const VemoObj& argument,
                       int32_t line);

   // A list body that is now held by another list.
   void noteNested(const VemoObj& value)
   {
      if (value.isList()) {
         if (m_nested.size() == m_nested.capacity()) {
            willHold(int64_t(m_nested.size() + 1) * int64_t(sizeof(VemoObj)));
         }
         m_nested.push_back(value);
      }
   }
   // Frees the list bodies that only cycles of lists hold. A cancellable
   // collection may stop with the cancel before it has changed anything.
   void collectCycles(bool cancellable);

   // Work done, counted for the cancel: a few thousand steps between looks.
   void didWork(int64_t steps)
   {
      m_work += steps;
      if (m_work >= m_nextPoll) {
         poll();
      }
   }
   // The bounds of what a formula builds. Each raises VemoError when the
   // list, the string or everything held would pass its limit, before any
   // of it is made.
   void checkListLength(int64_t elements) const;
   void checkStringLength(int64_t characters) const;
   // `bytes` more are about to be held by lists and strings.
   void willHold(int64_t bytes)
   {
      if (m_heldMeasured + m_heldSince + bytes > script.valueBytesLimit) {
         reviewHeld(bytes);
      }
      m_heldSince += bytes;
   }
   // A new list of `count` elements is about to be made.
   void willMakeList(int64_t count);
   // A list is about to grow to `count` elements: bounded and its storage
   // accounted for; the caller counts the work as it fills it.
   void willGrowList(const pvector<VemoObj>& list, int64_t count);
   void willMakeString(int64_t characters);
   // What a body of each kind takes, near enough: its storage, the count
   // and the allocations' own bookkeeping.
   static int64_t listBytes(int64_t capacity) { return 64 + capacity * int64_t(sizeof(VemoObj)); }
   static int64_t stringBytes(int64_t characters) { return 64 + characters; }

   void markRow(AttributeTable& table, int row) { m_markedRows.emplace_back(&table, row); }
   void resetMarks();

   // The context's row, told by a run so that members need not search the
   // table for it.
   void setRowHint(const AttributeTable* table, int key, int row)
   {
      m_hintTable = table;
      m_hintKey = key;
      m_hintRow = row;
   }
   // The row of a graph object in its table; raises when it has none.
   int rowOf(const VemoObj& object, AttributeTable& table);
   // The column of a name, remembered for the literal that names it.
   int columnOf(AttributeTable& table, const pstring& name);
   // The member value of a graph object: the row's value in the column
   // that the argument names, or its key for "Ref Number".
   VemoObj columnValue(const VemoObj& object, const VemoObj& argument, int32_t line);

private:
   struct Frame;

   bool m_compiled = false;
   std::vector<VemoObj> m_values;
   // Kept between rows so that a row's run allocates nothing.
   std::vector<Frame> m_frames;
   VemoObj* m_target = nullptr;
   VemoObj m_targetList;
   std::vector<VemoObj> m_nested;
   size_t m_collectAbove = 4096;
   std::vector<std::pair<AttributeTable*, int>> m_markedRows;
   int64_t m_work = 0;
   int64_t m_nextPoll = 0;
   // The bytes of lists and strings found held at the last look, and those
   // made since: together never less than what is held.
   int64_t m_heldMeasured = 0;
   int64_t m_heldSince = 0;

   const AttributeTable* m_hintTable = nullptr;
   int m_hintKey = 0;
   int m_hintRow = -1;
   const AttributeTable* m_columnTable = nullptr;
   const void* m_columnName = nullptr;
   int m_columnIndex = -1;

   // The plain numbers of the fast run; every slot holds no body.
   std::vector<VemoObj> m_numbers;

   void run(VemoObj& result);
   bool runNumeric(const VemoNumericProgram& program, VemoObj& result);
   void abandonRun();
   VemoObj execute(const VemoCommand& command);
   bool condition(const VemoCommand& command);
   void assign();
   void access();
   // An operator of two operands: the left one, evaluated last, is on top;
   // the result takes the right one's place.
   template <class Operator>
   void binary(Operator op)
   {
      VemoObj& left = m_values.back();
      VemoObj& right = m_values.end()[-2];
      right = op(left, right);
      m_values.pop_back();
   }
   // The target of a list element holds its list, which is let go with it.
   void clearTarget()
   {
      if (m_target != nullptr) {
         m_target = nullptr;
         if (m_targetList.type != VemoObj::NONE) {
            m_targetList.release();
         }
      }
   }
   void countLoopPass();
   void poll();
   // Frees what only cycles hold, measures what is held and refuses when
   // `bytes` more would pass the limit.
   void reviewHeld(int64_t bytes);
   int64_t heldBytes();
   [[noreturn]] void relabel(const VemoError& error, const VemoCommand& command, int32_t label);
};
