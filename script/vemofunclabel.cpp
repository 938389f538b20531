/*
 * Builds the vocabulary of the formula language once and finds entries in it by name or by code.
 * buildTables fills the five tables, get keeps them in a static and hands them out by const
 * reference, and the find methods scan them from the front and return pointers into them. A scan
 * stops at its first match, so the order of the rows decides which entry a shared name or a shared
 * code yields.
 */
#include "script/vemofunclabel.h"

#include "maps/vemoobj.h"

namespace {

void add(prefvec<VemoFuncLabel>& table, int32_t code, const char* name, const char* description)
{
   table.push_back(VemoFuncLabel(code, name, description));
}

VemoLabelTables buildTables()
{
   using L = VemoFuncLabel;
   VemoLabelTables t;
   add(t.operators, L::ADD, "+", "add");
   add(t.operators, L::SUBTRACT, "-", "subtract");
   // The unary signs share their names with ADD and SUBTRACT, which are listed first. So
   // findName("-") gives SUBTRACT, and of the lookups here only findCode reaches NEGATIVE and
   // POSITIVE.
   add(t.operators, L::NEGATIVE, "-", "negative");
   add(t.operators, L::POSITIVE, "+", "positive");
   add(t.operators, L::MULTIPLY, "*", "multiply");
   add(t.operators, L::DIVIDE, "/", "divide");
   add(t.operators, L::MODULO, "%", "modulo");
   add(t.operators, L::POWER, "^", "power");
   add(t.operators, L::ASSIGN, "=", "assignment");
   add(t.operators, L::LIST_ACCESS, "[]", "list access");

   add(t.comparisons, L::GREATER, ">", "greater than");
   add(t.comparisons, L::LESS, "<", "less than");
   add(t.comparisons, L::GREATER_EQUAL, ">=", "greater than or equal to");
   add(t.comparisons, L::LESS_EQUAL, "<=", "less than or equal to");
   add(t.comparisons, L::NOT_EQUAL, "!=", "not equal to");
   add(t.comparisons, L::EQUAL, "==", "equal to");
   add(t.comparisons, L::IS, "is", "is the same object as");

   // The logic codes carry the COMPARISON category (NOT is 0x20000009), so categoryOf cannot tell
   // this table from the one above. Each word must stay ahead of its symbol, because findCode
   // returns whichever is listed first.
   add(t.logic, L::NOT, "not", "logical not");
   add(t.logic, L::NOT, "!", "logical not");
   add(t.logic, L::AND, "and", "logical and");
   add(t.logic, L::AND, "&&", "logical and");
   add(t.logic, L::OR, "or", "logical or");
   add(t.logic, L::OR, "||", "logical or");

   add(t.functions, L::SQRT, "sqrt", "square root");
   add(t.functions, L::LOG, "log", "log base 10");
   add(t.functions, L::LN, "ln", "natural logarithm");
   add(t.functions, L::RANDOM, "random", "random number (0.0 to 1.0)");
   add(t.functions, L::SIN, "sin", "sine");
   add(t.functions, L::COS, "cos", "cosine");
   add(t.functions, L::TAN, "tan", "tangent");
   add(t.functions, L::ASIN, "asin", "inverse sine");
   add(t.functions, L::ACOS, "acos", "inverse cosine");
   add(t.functions, L::ATAN, "atan", "inverse tangent");
   add(t.functions, L::LEN, "len", "array or string length");
   add(t.functions, L::RANGE, "range", "set of integers");

   const int32_t list = VemoObj::LIST;
   const int32_t row = VemoObj::GRAPH_OBJECT_BIT;
   auto member = [&t](int32_t code, const char* name, int32_t receiver, const char* description) {
      t.members.push_back(VemoMemberFuncLabel(code, name, receiver, description));
   };
   member(L::APPEND, "append", list, "append item");
   member(L::EXTEND, "extend", list, "extend by list");
   member(L::POP, "pop", list, "pop (last) item");
   member(L::CLEAR, "clear", list, "clear contents");
   member(L::VALUE, "value", row, "get attribute value");
   member(L::SET_VALUE, "setvalue", row, "set attribute value");
   member(L::MARK, "mark", row, "get node mark");
   member(L::SET_MARK, "setmark", row, "set node mark");
   member(L::CONNECTIONS, "connections", row, "get list of connections");
   return t;
}

template <class Label>
const Label* findIn(const prefvec<Label>& table, const pstring& name)
{
   for (size_t i = 0; i < table.size(); i++) {
      if (table[i].name == name) {
         // This points into the table's own storage, so it holds only while the table is neither
         // changed nor destroyed. For the tables from get, that is until the program ends.
         return &table[i];
      }
   }
   return nullptr;
}

template <class Label>
const Label* findCodeIn(const prefvec<Label>& table, int32_t code)
{
   for (size_t i = 0; i < table.size(); i++) {
      if (table[i].code == code) {
         return &table[i];
      }
   }
   return nullptr;
}

} // namespace

const VemoLabelTables& VemoLabelTables::get()
{
   // C++ runs this initialiser once even when several threads arrive together, so callers need no
   // lock.
   static const VemoLabelTables tables = buildTables();
   return tables;
}

// Member names are left out: "append" gives null here and has to be looked up with findMember.
const VemoFuncLabel* VemoLabelTables::findName(const pstring& name) const
{
   for (const prefvec<VemoFuncLabel>* table : {&operators, &comparisons, &logic, &functions}) {
      if (const VemoFuncLabel* label = findIn(*table, name)) {
         return label;
      }
   }
   return nullptr;
}

const VemoMemberFuncLabel* VemoLabelTables::findMember(const pstring& name) const
{
   return findIn(members, name);
}

const VemoFuncLabel* VemoLabelTables::findCode(int32_t code) const
{
   for (const prefvec<VemoFuncLabel>* table : {&operators, &comparisons, &logic, &functions}) {
      if (const VemoFuncLabel* label = findCodeIn(*table, code)) {
         return label;
      }
   }
   // The members have another element type, so they cannot join the loop; a match is returned as
   // its base class. A bare category code such as OPERATOR has no entry and gives null.
   return findCodeIn(members, code);
}
