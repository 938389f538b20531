#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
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
      APPLY     // operator, function or member of code `arg`
   };

   Op op;
   int32_t arg;
   int32_t type;
   // The operator, function or member in which an error here is raised (its
   // entry in the program's labels), -1 outside any.
   int32_t label;
   VemoObj literal;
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

   explicit Program(const VemoCommand& command);
};

// Everything one script keeps while it evaluates: the value stack, the
// assignment target, the rows whose marks were set, and the list bodies
// held inside other lists (the only ones that can form a cycle).
class VemoMachine
{
public:
   explicit VemoMachine(VemoScript& script_) : script(script_) {}
   ~VemoMachine();

   VemoScript& script;

   VemoObj evaluate();
   // The command tree changed: its programs are made again at the next run.
   void forgetPrograms() { m_compiled = false; }

   // Built-ins (script/vemobuiltins.cpp).
   VemoObj applyFunction(int32_t code, const VemoObj& argument);
   VemoObj applyMember(int32_t code, const VemoObj& object, const VemoObj& argument, int32_t line);

   // A list body that is now held by another list.
   void noteNested(const VemoObj& value)
   {
      if (value.isList()) {
         m_nested.push_back(value);
      }
   }
   // Frees the list bodies that only cycles of lists hold.
   void collectCycles();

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

private:
   struct Frame;

   bool m_compiled = false;
   std::vector<VemoObj> m_values;
   VemoObj* m_target = nullptr;
   VemoObj m_targetList;
   std::vector<VemoObj> m_nested;
   size_t m_collectAbove = 4096;
   std::vector<std::pair<AttributeTable*, int>> m_markedRows;
   int64_t m_loopPasses = 0;

   const AttributeTable* m_hintTable = nullptr;
   int m_hintKey = 0;
   int m_hintRow = -1;
   const AttributeTable* m_columnTable = nullptr;
   const void* m_columnName = nullptr;
   int m_columnIndex = -1;

   void run(VemoObj& result);
   VemoObj execute(const VemoCommand& command);
   bool condition(const VemoCommand& command);
   void apply(const VemoInstruction& instruction, const VemoCommand& command);
   void assign();
   void access();
   void clearTarget()
   {
      m_target = nullptr;
      if (m_targetList.type != VemoObj::NONE) {
         m_targetList.release();
      }
   }
   void countLoopPass();
   [[noreturn]] void relabel(const VemoError& error, const VemoCommand& command, int32_t label);
};
