#include <algorithm>
#include <cmath>
#include <new>

#include "foundation/communicator.h"
#include "foundation/pexception.h"
#include "script/vemofunclabel.h"
#include "script/vemomachine.h"
#include "script/vemoops.h"

namespace {

using L = VemoFuncLabel;
using VemoList = pvector<VemoObj>;

// How many subexpressions before it a postfix element takes.
int32_t operandsOf(const VemoObj& element)
{
   switch (element.type) {
   case VemoObj::FUNCTION:
      return L::takesOneOperand(element.word.integer) ? 1 : 2;
   case VemoObj::LIST_CONSTRUCTOR:
   case VemoObj::TUPLE_CONSTRUCTOR:
      return std::max(element.word.integer, 0);
   default:
      return 0;
   }
}

VemoInstruction instruction(VemoInstruction::Op op, int32_t arg, int32_t label)
{
   return VemoInstruction{op, arg, 0, label, VemoObj()};
}

// The words that an error raised inside an operator, function or member is
// prefixed with.
pstring labelText(int32_t code)
{
   const VemoFuncLabel* label = VemoLabelTables::get().findCode(code);
   pstring name = label != nullptr ? label->name : pstring("?");
   switch (L::categoryOf(code)) {
   case L::FUNCTION:
      return pstring("In '") + name + pstring("' function: ");
   case L::MEMBER: {
      const auto* member = static_cast<const VemoMemberFuncLabel*>(label);
      return pstring("In ") + pstring(VemoObj::typeNameOf(member->receiver)) + pstring(" '") + name +
             pstring("' function: ");
   }
   default:
      return pstring("In '") + name + pstring("' operator: ");
   }
}

} // namespace

// Walks the postfix from its last element as the evaluation would, without
// recursing: each pending operator waits on a stack for its operands, and
// an instruction is laid out when its element is complete.
VemoCommand::Program::Program(const VemoCommand& command)
{
   struct Pending
   {
      const VemoObj* element;
      int32_t remaining;
      int32_t label;
   };
   std::vector<Pending> pending;
   int64_t position = int64_t(command.postfix.size()) - 1;
   if (position < 0) {
      return;
   }
   while (true) {
      const int32_t enclosing = pending.empty() ? -1 : pending.back().label;
      if (position < 0) {
         code.push_back(instruction(VemoInstruction::MISSING, 0, enclosing));
      }
      else {
         const VemoObj& element = command.postfix[size_t(position--)];
         const int32_t operands = operandsOf(element);
         if (operands > 0) {
            int32_t label = enclosing;
            if (element.type == VemoObj::FUNCTION) {
               label = int32_t(labels.size());
               labels.push_back(Label{element.word.integer, enclosing});
            }
            pending.push_back(Pending{&element, operands, label});
            continue;
         }
         switch (element.type) {
         case VemoObj::VARIABLE_REF:
            code.push_back(instruction(VemoInstruction::VARIABLE, element.word.integer, enclosing));
            break;
         case VemoObj::THIS:
            code.push_back(instruction(VemoInstruction::THIS, 0, enclosing));
            break;
         case VemoObj::LIST_CONSTRUCTOR:
         case VemoObj::TUPLE_CONSTRUCTOR: {
            VemoInstruction made = instruction(VemoInstruction::MAKE, 0, enclosing);
            made.type = element.type == VemoObj::LIST_CONSTRUCTOR ? VemoObj::LIST : VemoObj::TUPLE;
            code.push_back(made);
            break;
         }
         case VemoObj::FUNCTION: {
            // A function token that takes nothing: none of the built-ins.
            int32_t label = int32_t(labels.size());
            labels.push_back(Label{element.word.integer, enclosing});
            code.push_back(instruction(VemoInstruction::APPLY, element.word.integer, label));
            break;
         }
         default: {
            VemoInstruction literal = instruction(VemoInstruction::LITERAL, 0, enclosing);
            literal.literal = element;
            code.push_back(literal);
            break;
         }
         }
      }
      while (!pending.empty()) {
         Pending& top = pending.back();
         top.remaining--;
         const VemoObj& element = *top.element;
         if (top.remaining == 1 && element.type == VemoObj::FUNCTION && element.word.integer == L::LIST_ACCESS) {
            code.push_back(instruction(VemoInstruction::INDEX, 0, top.label));
         }
         if (top.remaining > 0) {
            break;
         }
         if (element.type == VemoObj::FUNCTION) {
            code.push_back(instruction(VemoInstruction::APPLY, element.word.integer, top.label));
         }
         else {
            VemoInstruction made = instruction(VemoInstruction::MAKE, element.word.integer, top.label);
            made.type = element.type == VemoObj::LIST_CONSTRUCTOR ? VemoObj::LIST : VemoObj::TUPLE;
            code.push_back(made);
         }
         pending.pop_back();
      }
      if (pending.empty()) {
         return;
      }
   }
}

VemoMachine::~VemoMachine()
{
   m_values.clear();
   clearTarget();
   resetMarks();
   collectCycles();
}

void VemoMachine::relabel(const VemoError& error, const VemoCommand& command, int32_t label)
{
   if (label < 0) {
      throw error;
   }
   const auto& labels = command.program->labels;
   std::vector<int32_t> chain;
   for (int32_t k = label; k >= 0; k = labels[size_t(k)].parent) {
      chain.push_back(k);
   }
   pstring prefix;
   for (auto k = chain.rbegin(); k != chain.rend(); ++k) {
      prefix = prefix + labelText(labels[size_t(*k)].code);
   }
   throw VemoError(prefix + error.message, command.line);
}

VemoObj VemoMachine::execute(const VemoCommand& command)
{
   const auto& code = command.program->code;
   m_values.clear();
   clearTarget();
   size_t pc = 0;
   try {
      for (; pc < code.size(); pc++) {
         const VemoInstruction& step = code[pc];
         switch (step.op) {
         case VemoInstruction::LITERAL:
            clearTarget();
            m_values.push_back(step.literal);
            break;
         case VemoInstruction::VARIABLE: {
            clearTarget();
            VemoObj& slot = script.variables[size_t(step.arg)];
            m_values.push_back(slot);
            m_target = &slot;
            break;
         }
         case VemoInstruction::THIS:
            clearTarget();
            m_values.push_back(script.context);
            m_target = &script.context;
            break;
         case VemoInstruction::MAKE: {
            clearTarget();
            VemoObj made(step.type, step.arg);
            VemoList& elements = made.listBody();
            for (int32_t k = 0; k < step.arg; k++) {
               elements[size_t(k)] = m_values.back();
               noteNested(m_values.back());
               m_values.pop_back();
            }
            m_values.push_back(made);
            break;
         }
         case VemoInstruction::MISSING:
            throw VemoError("Missing argument", command.line);
         case VemoInstruction::INDEX:
            m_values.back() = VemoObj::makeInteger(m_values.back().toInt());
            break;
         case VemoInstruction::APPLY:
            apply(step, command);
            break;
         }
      }
   }
   catch (const VemoError& error) {
      m_values.clear();
      clearTarget();
      relabel(error, command, code[pc].label);
   }
   clearTarget();
   if (m_values.empty()) {
      return VemoObj();
   }
   VemoObj result = m_values.back();
   m_values.clear();
   return result;
}

void VemoMachine::assign()
{
   if (m_target == nullptr) {
      throw VemoError("Cannot assign to constant, function or none");
   }
   VemoObj* target = m_target;
   m_values.pop_back();
   const bool intoList = m_targetList.type != VemoObj::NONE;
   *target = m_values.back();
   if (intoList) {
      noteNested(*target);
   }
   m_values.back() = VemoObj();
   clearTarget();
}

void VemoMachine::access()
{
   VemoObj object = m_values.back();
   m_values.pop_back();
   const int32_t index = m_values.back().word.integer;
   clearTarget();
   if (object.type == VemoObj::LIST) {
      VemoObj& element = object.listItem(index);
      m_values.back() = element;
      // The list stays held until the target is used or dropped, so that an
      // assignment into a list that nothing else holds stores into live
      // memory.
      m_target = &element;
      m_targetList = object;
      return;
   }
   if (object.type == VemoObj::STRING) {
      m_values.back() = object.charAt(index);
      return;
   }
   throw VemoError(pstring("Cannot be applied to ") + object.describe());
}

void VemoMachine::apply(const VemoInstruction& step, const VemoCommand& command)
{
   const int32_t code = step.arg;
   if (code == L::ASSIGN) {
      assign();
      return;
   }
   if (code == L::LIST_ACCESS) {
      access();
      return;
   }
   clearTarget();
   if (L::takesOneOperand(code)) {
      VemoObj& operand = m_values.back();
      switch (code) {
      case L::NEGATIVE:
         operand = vemoops::negative(operand);
         return;
      case L::POSITIVE:
         return;
      case L::NOT:
         operand = VemoObj::makeBoolean(!operand.toBool());
         return;
      default:
         operand = applyFunction(code, VemoObj(operand));
         return;
      }
   }
   VemoObj left = m_values.back();
   m_values.pop_back();
   VemoObj& right = m_values.back();
   switch (code) {
   case L::ADD:
      right = vemoops::add(left, right);
      return;
   case L::SUBTRACT:
      right = vemoops::subtract(left, right);
      return;
   case L::MULTIPLY:
      right = vemoops::multiply(left, right);
      return;
   case L::DIVIDE:
      right = vemoops::divide(left, right);
      return;
   case L::MODULO:
      right = vemoops::modulo(left, right);
      return;
   case L::POWER:
      right = vemoops::power(left, right);
      return;
   case L::LESS:
      right = vemoops::less(left, right);
      return;
   case L::GREATER:
      right = vemoops::greater(left, right);
      return;
   case L::LESS_EQUAL:
      right = vemoops::lessEqual(left, right);
      return;
   case L::GREATER_EQUAL:
      right = vemoops::greaterEqual(left, right);
      return;
   case L::EQUAL:
      right = vemoops::equal(left, right);
      return;
   case L::NOT_EQUAL:
      right = vemoops::notEqual(left, right);
      return;
   case L::IS:
      right = vemoops::is(left, right);
      return;
   case L::AND:
      // The right value is converted first and decides alone when false.
      right = VemoObj::makeBoolean(right.toBool() && left.toBool());
      return;
   case L::OR:
      right = VemoObj::makeBoolean(left.toBool() || right.toBool());
      return;
   default:
      break;
   }
   if (L::categoryOf(code) == L::MEMBER) {
      // The object was evaluated last: `left` is the object, `right` the
      // argument.
      VemoObj argument = right;
      right = applyMember(code, left, argument, command.line);
      return;
   }
   throw VemoError("Unknown command", command.line);
}

bool VemoMachine::condition(const VemoCommand& command)
{
   return execute(command).toBool();
}

void VemoMachine::countLoopPass()
{
   if ((++m_loopPasses & 4095) == 0) {
      if (script.communicator != nullptr && script.communicator->isCancelled()) {
         throw VemoError("Cancelled");
      }
   }
   if (m_nested.size() > m_collectAbove) {
      collectCycles();
      m_collectAbove = std::max<size_t>(4096, 2 * m_nested.size());
   }
}

// One running command of the tree: a block whose children run in turn, or
// a loop between its passes.
struct VemoMachine::Frame
{
   enum Role { BLOCK, FOR_LOOP, WHILE_LOOP };
   const VemoCommand* command;
   Role role;
   // A block run as the body of an if or elif leaves last condition true.
   bool settlesCondition = false;
   size_t next = 0;
   VemoObj list;
   size_t count = 0;
   int64_t passes = 0;
   bool bodyRan = false;

   Frame(const VemoCommand* command_, Role role_, bool settles = false)
       : command(command_), role(role_), settlesCondition(settles)
   {
   }
};

// The command tree is walked with a stack of frames, so that indentation
// nested however deep never deepens the call stack.
void VemoMachine::run(VemoObj& result)
{
   bool returned = false;
   bool last = false;
   std::vector<Frame> frames;
   frames.push_back(Frame{&script.root, Frame::BLOCK});
   while (!frames.empty()) {
      Frame& frame = frames.back();
      const VemoCommand& command = *frame.command;
      if (frame.role == Frame::FOR_LOOP) {
         // The count taken when the loop began bounds it: a body that
         // appends to its list does not make it run on.
         const VemoList& elements = frame.list.listBody();
         if (returned || frame.next >= frame.count || frame.next >= elements.size()) {
            frames.pop_back();
            last = true;
            continue;
         }
         countLoopPass();
         for (size_t k = 0; k < command.names.size(); k++) {
            script.variables[size_t(command.names.value(k))].makeUninitialised();
         }
         script.variables[size_t(command.loopVariable.word.integer)] = elements[frame.next++];
         frames.push_back(Frame{&command, Frame::BLOCK});
         continue;
      }
      if (frame.role == Frame::WHILE_LOOP) {
         if (frame.bodyRan) {
            frame.bodyRan = false;
            if (returned) {
               frames.pop_back();
               continue;
            }
            if (++frame.passes >= script.loopPassLimit) {
               throw VemoError("Infinite loop", command.line);
            }
         }
         countLoopPass();
         if (!condition(command)) {
            last = frame.passes > 0;
            frames.pop_back();
            continue;
         }
         frame.bodyRan = true;
         frames.push_back(Frame{&command, Frame::BLOCK});
         continue;
      }
      if (returned || frame.next >= command.children.size()) {
         if (frame.settlesCondition && !returned) {
            last = true;
         }
         frames.pop_back();
         continue;
      }
      const VemoCommand& child = command.children[frame.next++];
      if (!child.program && child.kind != VemoCommand::ELSE) {
         throw VemoError("Unknown command", child.line);
      }
      switch (child.kind) {
      case VemoCommand::EXPRESSION:
         result = execute(child);
         break;
      case VemoCommand::RETURN:
         result = execute(child);
         returned = true;
         break;
      case VemoCommand::IF:
         if (condition(child)) {
            frames.push_back(Frame{&child, Frame::BLOCK, true});
         }
         else {
            last = false;
         }
         break;
      case VemoCommand::ELIF:
         if (!last && condition(child)) {
            frames.push_back(Frame{&child, Frame::BLOCK, true});
         }
         break;
      case VemoCommand::ELSE:
         if (!last) {
            frames.push_back(Frame{&child, Frame::BLOCK});
         }
         break;
      case VemoCommand::FOR: {
         VemoObj walked = execute(child);
         if (walked.type != VemoObj::LIST || walked.listBody().size() == 0 ||
             child.loopVariable.type != VemoObj::VARIABLE_REF) {
            last = false;
            break;
         }
         Frame loop{&child, Frame::FOR_LOOP};
         loop.list = walked;
         loop.count = walked.listBody().size();
         frames.push_back(loop);
         break;
      }
      case VemoCommand::WHILE:
         frames.push_back(Frame{&child, Frame::WHILE_LOOP});
         break;
      default:
         throw VemoError("Unknown command", child.line);
      }
   }
}

namespace {

void compileTree(VemoCommand& root)
{
   std::vector<VemoCommand*> pending{&root};
   while (!pending.empty()) {
      VemoCommand* command = pending.back();
      pending.pop_back();
      if (!command->program && command->postfix.size() > 0) {
         command->program = std::make_shared<const VemoCommand::Program>(*command);
      }
      for (size_t k = 0; k < command->children.size(); k++) {
         pending.push_back(&command->children[k]);
      }
   }
}

} // namespace

VemoObj VemoMachine::evaluate()
{
   if (!m_compiled) {
      compileTree(script.root);
      m_compiled = true;
   }
   for (size_t k = 0; k < script.variables.size(); k++) {
      script.variables[k].makeUninitialised();
   }
   if (!m_nested.empty()) {
      collectCycles();
   }
   script.marksChanged = false;
   VemoObj result;
   try {
      run(result);
   }
   catch (const std::bad_alloc&) {
      resetMarks();
      throw VemoError("Out of memory");
   }
   catch (const pexception& error) {
      resetMarks();
      if (error.error_code() != pexception::MEMORY_ALLOCATION) {
         throw;
      }
      throw VemoError("Out of memory");
   }
   catch (...) {
      resetMarks();
      throw;
   }
   resetMarks();
   return result;
}

void VemoMachine::resetMarks()
{
   for (const auto& marked : m_markedRows) {
      if (marked.second >= 0 && marked.second < marked.first->getRowCount()) {
         marked.first->getRow(marked.second).mark = VemoObj();
      }
   }
   m_markedRows.clear();
   script.marksChanged = false;
}

// Trial deletion over the bodies held inside lists: a body whose holds all
// come from other such bodies (and from the list of them here) is reached
// from nowhere else unless a body reached from outside holds it. What is
// left over lives only in cycles; emptying those bodies breaks the cycles.
void VemoMachine::collectCycles()
{
   if (m_nested.empty()) {
      return;
   }
   const size_t n = m_nested.size();
   std::vector<std::pair<void*, size_t>> index;
   index.reserve(n);
   for (size_t k = 0; k < n; k++) {
      index.emplace_back(m_nested[k].body, k);
   }
   std::sort(index.begin(), index.end());
   // A body noted more than once is counted at its first note.
   for (size_t k = 1; k < index.size(); k++) {
      if (index[k].first == index[k - 1].first) {
         index[k].second = index[k - 1].second;
      }
   }
   auto find = [&index](void* body) -> int64_t {
      auto it = std::lower_bound(index.begin(), index.end(), body,
                                 [](const std::pair<void*, size_t>& entry, void* b) { return entry.first < b; });
      return it != index.end() && it->first == body ? int64_t(it->second) : -1;
   };
   std::vector<size_t> canonical(n);
   for (size_t k = 0; k < n; k++) {
      canonical[k] = size_t(find(m_nested[k].body));
   }
   // Holds from outside: the count, less the notes here and the elements of
   // noted bodies.
   std::vector<int64_t> outside(n, 0);
   for (size_t k = 0; k < n; k++) {
      if (canonical[k] == k) {
         outside[k] += *m_nested[k].word.refCount;
      }
      outside[canonical[k]]--;
   }
   for (size_t k = 0; k < n; k++) {
      if (canonical[k] != k) {
         continue;
      }
      const VemoList& elements = m_nested[k].listBody();
      for (size_t e = 0; e < elements.capacity(); e++) {
         if (elements[e].isList()) {
            int64_t held = find(elements[e].body);
            if (held >= 0) {
               outside[size_t(held)]--;
            }
         }
      }
   }
   std::vector<bool> live(m_nested.size(), false);
   std::vector<size_t> reached;
   for (size_t k = 0; k < m_nested.size(); k++) {
      if (canonical[k] == k && outside[k] > 0) {
         live[k] = true;
         reached.push_back(k);
      }
   }
   while (!reached.empty()) {
      const VemoList& elements = m_nested[reached.back()].listBody();
      reached.pop_back();
      for (size_t e = 0; e < elements.capacity(); e++) {
         if (elements[e].isList()) {
            int64_t held = find(elements[e].body);
            if (held >= 0 && !live[size_t(held)]) {
               live[size_t(held)] = true;
               reached.push_back(size_t(held));
            }
         }
      }
   }
   // Every dead body is still held here, so emptying one never frees
   // another under our feet.
   for (size_t k = 0; k < m_nested.size(); k++) {
      if (canonical[k] == k && !live[k]) {
         m_nested[k].listBody().clear_and_free();
      }
   }
   std::vector<VemoObj> kept;
   for (size_t k = 0; k < m_nested.size(); k++) {
      if (canonical[k] == k && live[k]) {
         kept.push_back(m_nested[k]);
      }
   }
   m_nested.swap(kept);
}

VemoScript::~VemoScript()
{
   variables.clear_and_free();
   context = VemoObj();
   m_machine.reset();
}

VemoMachine& VemoScript::machine()
{
   if (!m_machine) {
      m_machine = std::make_unique<VemoMachine>(*this);
   }
   return *m_machine;
}

VemoObj VemoScript::evaluate()
{
   return machine().evaluate();
}
