/*
 * Turns the postfix formula of each command into a flat list of instructions and runs the command
 * tree over them. evaluate compiles the tree once, clears the variables and calls run, which walks
 * blocks and loops with its own frames and hands expressions to execute. That one first tries a
 * numbers-only program and, if it declines, runs the general instructions on a value stack. On
 * both stacks the right operand is computed first and the left one ends on top. The machine also
 * counts work, bounds the memory of lists and strings, and frees lists that hold each other in
 * cycles.
 */
#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <unordered_set>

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
      // A constructor carries its element count in the token; a negative count is taken as 0, so
      // that it becomes an empty list or tuple.
      return std::max(element.word.integer, 0);
   default:
      return 0;
   }
}

VemoInstruction instruction(VemoInstruction::Op op, int32_t arg, int32_t label)
{
   return VemoInstruction{op, arg, 0, label, VemoObj()};
}

// An operator, function or member as the instruction that runs it; a
// member carries the kind of value that it may be called on, so that no
// table is searched while it runs.
VemoInstruction application(int32_t code, int32_t label)
{
   using I = VemoInstruction;
   // A code that no case below recognises keeps UNKNOWN, so the error is raised when the
   // instruction runs and not while the formula is compiled.
   VemoInstruction applied = instruction(I::UNKNOWN, code, label);
   switch (code) {
   case L::ASSIGN:
      applied.op = I::ASSIGN;
      break;
   case L::LIST_ACCESS:
      applied.op = I::ACCESS;
      break;
   case L::ADD:
      applied.op = I::ADD;
      break;
   case L::SUBTRACT:
      applied.op = I::SUBTRACT;
      break;
   case L::MULTIPLY:
      applied.op = I::MULTIPLY;
      break;
   case L::DIVIDE:
      applied.op = I::DIVIDE;
      break;
   case L::MODULO:
      applied.op = I::MODULO;
      break;
   case L::POWER:
      applied.op = I::POWER;
      break;
   case L::LESS:
      applied.op = I::LESS;
      break;
   case L::GREATER:
      applied.op = I::GREATER;
      break;
   case L::LESS_EQUAL:
      applied.op = I::LESS_EQUAL;
      break;
   case L::GREATER_EQUAL:
      applied.op = I::GREATER_EQUAL;
      break;
   case L::EQUAL:
      applied.op = I::EQUAL;
      break;
   case L::NOT_EQUAL:
      applied.op = I::NOT_EQUAL;
      break;
   case L::IS:
      applied.op = I::IS;
      break;
   case L::AND:
      applied.op = I::AND;
      break;
   case L::OR:
      applied.op = I::OR;
      break;
   case L::NEGATIVE:
      applied.op = I::NEGATIVE;
      break;
   case L::POSITIVE:
      applied.op = I::POSITIVE;
      break;
   case L::NOT:
      applied.op = I::NOT;
      break;
   default:
      if (L::categoryOf(code) == L::FUNCTION) {
         applied.op = I::FUNCTION;
      }
      else if (L::categoryOf(code) == L::MEMBER) {
         const auto* member = static_cast<const VemoMemberFuncLabel*>(VemoLabelTables::get().findCode(code));
         applied.op = I::MEMBER;
         // Without a label the mask stays 0, and applyMember then refuses the call for an object
         // of any type.
         applied.type = member != nullptr ? member->receiver : 0;
      }
      break;
   }
   return applied;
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

VemoCommand::Program::Program(const VemoCommand& command)
{
   // The order matters: layOut fills both code and labels, and the numeric program is derived from
   // the finished code. It is null when the formula needs more than numbers.
   code = layOut(command, labels);
   numeric = VemoNumericProgram::from(code);
}

// Walks the postfix from its last element as the evaluation would, without
// recursing: each pending operator waits on a stack for its operands, and
// an instruction is laid out when its element is complete.
std::vector<VemoInstruction> VemoCommand::Program::layOut(const VemoCommand& command, std::vector<Label>& labels)
{
   // Reading backwards puts the right operand first: the postfix a b - is laid out as b, a,
   // SUBTRACT. For a = 3 that gives 3, a, ASSIGN, so the target is evaluated last, just before it
   // is stored to.
   std::vector<VemoInstruction> code;
   struct Pending
   {
      const VemoObj* element;
      int32_t remaining;
      int32_t label;
   };
   std::vector<Pending> pending;
   int64_t position = int64_t(command.postfix.size()) - 1;
   if (position < 0) {
      return code;
   }
   while (true) {
      // The label of the innermost function or operator around this element, or -1 outside them.
      // Errors raised here are reported under it.
      const int32_t enclosing = pending.empty() ? -1 : pending.back().label;
      if (position < 0) {
         // The tokens ran out while an operator still waits for an operand. MISSING stands in for
         // it, so the layout always finishes and the error comes up only when the instruction is
         // reached.
         code.push_back(instruction(VemoInstruction::MISSING, 0, enclosing));
      }
      else {
         const VemoObj& element = command.postfix[size_t(position--)];
         const int32_t operands = operandsOf(element);
         if (operands > 0) {
            int32_t label = enclosing;
            if (element.type == VemoObj::FUNCTION) {
               label = int32_t(labels.size());
               // The parent is pushed before its children, so a parent's number is always lower
               // than the label's own. relabel relies on this when it follows the chain up to -1.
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
            // Only an empty list or tuple gets here; one with elements waited on the stack above.
            VemoInstruction made = instruction(VemoInstruction::MAKE, 0, enclosing);
            made.type = element.type == VemoObj::LIST_CONSTRUCTOR ? VemoObj::LIST : VemoObj::TUPLE;
            code.push_back(made);
            break;
         }
         case VemoObj::FUNCTION: {
            // A function token that takes nothing: none of the built-ins.
            int32_t label = int32_t(labels.size());
            labels.push_back(Label{element.word.integer, enclosing});
            code.push_back(application(element.word.integer, label));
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
      // A finished element is one operand of the operator waiting on top. If it was the last one,
      // that operator is finished too and counts as an operand for the next, so one token can
      // complete several levels.
      while (!pending.empty()) {
         Pending& top = pending.back();
         top.remaining--;
         const VemoObj& element = *top.element;
         // The index is the right operand and is therefore complete first. It is converted to an
         // integer right away, before the list is evaluated: v[i] becomes i, INDEX, v, ACCESS.
         // ACCESS relies on the conversion and reads the integer directly.
         if (top.remaining == 1 && element.type == VemoObj::FUNCTION && element.word.integer == L::LIST_ACCESS) {
            code.push_back(instruction(VemoInstruction::INDEX, 0, top.label));
         }
         if (top.remaining > 0) {
            break;
         }
         if (element.type == VemoObj::FUNCTION) {
            code.push_back(application(element.word.integer, top.label));
         }
         else {
            VemoInstruction made = instruction(VemoInstruction::MAKE, element.word.integer, top.label);
            made.type = element.type == VemoObj::LIST_CONSTRUCTOR ? VemoObj::LIST : VemoObj::TUPLE;
            code.push_back(made);
         }
         pending.pop_back();
      }
      if (pending.empty()) {
         return code;
      }
   }
}

namespace {

// These kinds hold no shared body, which is what lets copyPlain move them about without touching a
// reference count.
bool isNumberKind(int32_t type)
{
   return type == VemoObj::INTEGER || type == VemoObj::FLOAT || type == VemoObj::BOOLEAN;
}

bool isMathematical(int32_t code)
{
   // Has to list exactly the codes that vemoMathematical has a case or its default for; another
   // code let through here would be computed as an arc tangent.
   switch (code) {
   case L::SQRT:
   case L::LOG:
   case L::LN:
   case L::SIN:
   case L::COS:
   case L::TAN:
   case L::ASIN:
   case L::ACOS:
   case L::ATAN:
      return true;
   default:
      return false;
   }
}

} // namespace

// Translates the instructions into steps that work on numbers alone, or returns null at the first
// one that cannot. height follows the stack as it will be at run time, so that runNumeric need not
// test for too few operands or for too little room.
std::unique_ptr<VemoNumericProgram> VemoNumericProgram::from(const std::vector<VemoInstruction>& code)
{
   using I = VemoInstruction;
   auto made = std::make_unique<VemoNumericProgram>();
   int64_t height = 0;
   const size_t length = code.size();
   for (size_t k = 0; k < length; k++) {
      const VemoInstruction& instruction = code[k];
      Step step{instruction.op, instruction.arg, VemoObj()};
      // A binary operator takes two values and leaves one; the cases below override this for
      // values pushed and for operators on one operand.
      int64_t change = -1;
      switch (instruction.op) {
      case I::LITERAL:
         change = 1;
         if (isNumberKind(instruction.literal.type)) {
            step.literal = instruction.literal;
         }
         else if (instruction.literal.type == VemoObj::STRING && k + 2 < length && code[k + 1].op == I::THIS &&
                  code[k + 2].op == I::MEMBER && code[k + 2].arg == L::VALUE) {
            step.op = I::MEMBER;
            step.arg = L::VALUE;
            step.literal = instruction.literal;
            k += 2;
         }
         else {
            return nullptr;
         }
         break;
      case I::VARIABLE:
         // An assignment is accepted only as the last thing the formula does. For a = b + 1 the
         // code is 1, b, ADD, a, ASSIGN: three steps are kept, with a depth of 2, and assignTo
         // names a. An assignment elsewhere falls to the default case below and gives null.
         if (k + 2 == length && code[k + 1].op == I::ASSIGN) {
            made->assignTo = instruction.arg;
            k++;
            continue;
         }
         change = 1;
         break;
      case I::ADD:
      case I::SUBTRACT:
      case I::MULTIPLY:
      case I::DIVIDE:
      case I::MODULO:
      case I::POWER:
      case I::LESS:
      case I::GREATER:
      case I::LESS_EQUAL:
      case I::GREATER_EQUAL:
      case I::EQUAL:
      case I::NOT_EQUAL:
      case I::AND:
      case I::OR:
         break;
      case I::NEGATIVE:
      case I::POSITIVE:
      case I::NOT:
         change = 0;
         break;
      case I::FUNCTION:
         if (!isMathematical(instruction.arg)) {
            return nullptr;
         }
         change = 0;
         break;
      default:
         return nullptr;
      }
      height += change;
      // An operator that lacks operands shows up here: ADD with one value on the stack brings the
      // height to 0, as does NOT on an empty one.
      if (height < 1) {
         return nullptr;
      }
      // The greatest height, so that the number stack can be sized once before the steps run.
      made->depth = std::max(made->depth, size_t(height));
      made->steps.push_back(std::move(step));
   }
   // Exactly one value has to remain as the result. Empty code ends at 0 and is refused as well.
   if (height != 1) {
      return nullptr;
   }
   return made;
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
   // The next child to run in a block, or the next element to take in a for loop.
   size_t next = 0;
   // Holds the list of a for loop, so it stays alive even if the body assigns something else to
   // the variable it came from.
   VemoObj list;
   size_t count = 0;
   int64_t passes = 0;
   // Tells a while loop that control has come back from its body, so that the pass is counted only
   // once the body has ended.
   bool bodyRan = false;

   Frame(const VemoCommand* command_, Role role_, bool settles = false)
       : command(command_), role(role_), settlesCondition(settles)
   {
   }
};

VemoMachine::VemoMachine(VemoScript& script_) : script(script_) {}

VemoMachine::~VemoMachine()
{
   // Frames, values, target and marks let go of their lists first. Otherwise collectCycles would
   // take those holds for outside ones and keep the lists. The collection may not be cancelled
   // here, because an exception that leaves a destructor ends the program.
   m_frames.clear();
   m_values.clear();
   clearTarget();
   resetMarks();
   collectCycles(false);
}

// Always throws. The chain is gathered from the innermost label outwards and then read in reverse,
// so the outermost comes first: an error in a function used inside an operator reads "In '...'
// operator: In '...' function: ..." before the message. Without a label the error goes on
// unchanged.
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

namespace {

// Copies between values that hold no shared body need no count.
void copyPlain(VemoObj& to, const VemoObj& from)
{
   to.word = from.word;
   to.body = from.body;
   to.type = from.type;
}

} // namespace

// Returns false when this run needs the general path, for instance because a variable holds a list
// this time. Nothing visible has changed by then, since the variable is stored to only after the
// last step, so execute can start the formula afresh.
bool VemoMachine::runNumeric(const VemoNumericProgram& program, VemoObj& result)
{
   using I = VemoInstruction;
   namespace k = vemoops::kernel;
   if (m_numbers.size() < program.depth) {
      m_numbers.resize(program.depth);
   }
   VemoObj* numbers = m_numbers.data();
   size_t top = 0;
   // Stands outside the try, and a cancel is not a VemoError in any case, so it is not mistaken
   // for a refusal to compute.
   didWork(int64_t(program.steps.size()));
   try {
      for (const VemoNumericProgram::Step& step : program.steps) {
         // The operands, for the steps that have them: the left one, which
         // was evaluated last (or the only one), on top.
         VemoObj* const above = numbers + top;
         // The result goes into the slot of the right operand, above[-2]. For 7 - 2 the stack is
         // 2, 7 with top at 2; slot 0 then becomes 5 and top drops to 1.
         auto arithmetic = [above](auto kernel) {
            return vemoops::arithmeticOnNumbers<decltype(kernel)>(above[-1], above[-2], above[-2].word,
                                                                  above[-2].type);
         };
         auto comparison = [above](auto kernel) {
            return vemoops::comparisonOnNumbers<decltype(kernel)>(above[-1], above[-2], above[-2].word,
                                                                  above[-2].type);
         };
         bool computed = true;
         switch (step.op) {
         case I::LITERAL:
            copyPlain(numbers[top++], step.literal);
            continue;
         case I::VARIABLE: {
            const VemoObj& variable = script.variables[size_t(step.arg)];
            // Asked on each run because a variable can hold another kind of value every time; the
            // compiled program knows only its number.
            if (!isNumberKind(variable.type)) {
               return false;
            }
            copyPlain(numbers[top++], variable);
            continue;
         }
         case I::MEMBER: {
            // A member call on anything but a graph object is refused.
            if ((script.context.type & VemoObj::GRAPH_OBJECT_BIT) == 0) {
               return false;
            }
            // The line is of no use here: an error from the lookup is swallowed below, and the
            // general path raises it again with its labels.
            copyPlain(numbers[top++], columnValue(script.context, step.literal, -1));
            continue;
         }
         case I::ADD:
            computed = arithmetic(k::Add{});
            break;
         case I::SUBTRACT:
            computed = arithmetic(k::Subtract{});
            break;
         case I::MULTIPLY:
            computed = arithmetic(k::Multiply{});
            break;
         case I::DIVIDE:
            computed = arithmetic(k::Divide{});
            break;
         case I::MODULO:
            computed = arithmetic(k::Modulo{});
            break;
         case I::POWER:
            copyPlain(above[-2], vemoops::power(above[-1], above[-2]));
            break;
         case I::LESS:
            computed = comparison(k::Less{});
            break;
         case I::GREATER:
            computed = comparison(k::Greater{});
            break;
         case I::LESS_EQUAL:
            computed = comparison(k::LessEqual{});
            break;
         case I::GREATER_EQUAL:
            computed = comparison(k::GreaterEqual{});
            break;
         case I::EQUAL:
            computed = comparison(k::Equal{});
            break;
         case I::NOT_EQUAL:
            computed = comparison(k::NotEqual{});
            break;
         case I::AND:
            // Same order of conversion as in execute: AND looks at the right operand first, OR at
            // the left one.
            copyPlain(above[-2], VemoObj::makeBoolean(above[-2].toBool() && above[-1].toBool()));
            break;
         case I::OR:
            copyPlain(above[-2], VemoObj::makeBoolean(above[-1].toBool() || above[-2].toBool()));
            break;
         case I::NEGATIVE:
            if (!vemoops::negativeOnNumber(above[-1], above[-1].word, above[-1].type)) {
               return false;
            }
            // An operator on one operand leaves the stack as high as it was, so it skips the
            // decrement after the switch.
            continue;
         case I::POSITIVE:
            continue;
         case I::NOT:
            copyPlain(above[-1], VemoObj::makeBoolean(!above[-1].toBool()));
            continue;
         case I::FUNCTION:
            copyPlain(above[-1], VemoObj::makeFloat(vemoMathematical(step.arg, above[-1].toDouble())));
            continue;
         default:
            return false;
         }
         if (!computed) {
            return false;
         }
         top--;
      }
   }
   catch (const VemoError&) {
      // The error is dropped on purpose: the general path meets it again and reports it with the
      // names of the operators around it.
      return false;
   }
   // `result` is none, and a variable that holds no body takes a number
   // without a count.
   if (program.assignTo >= 0) {
      VemoObj& variable = script.variables[size_t(program.assignTo)];
      // A list or string in the variable has to be released, which the ordinary assignment does
      // and copyPlain does not.
      if (variable.isShared()) {
         variable = numbers[0];
      }
      else {
         copyPlain(variable, numbers[0]);
      }
   }
   else {
      copyPlain(result, numbers[0]);
   }
   return true;
}

VemoObj VemoMachine::execute(const VemoCommand& command)
{
   if (const VemoNumericProgram* numeric = command.program->numeric.get()) {
      VemoObj result;
      // An assignment leaves result as none, so that is what its command yields.
      if (runNumeric(*numeric, result)) {
         return result;
      }
   }
   const auto& code = command.program->code;
   m_values.clear();
   clearTarget();
   // Declared outside the try so that the handler can tell which instruction failed.
   size_t pc = 0;
   const size_t length = code.size();
   try {
      didWork(int64_t(length));
      for (; pc < length; pc++) {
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
            // A variable leaves both its value and its address. If ASSIGN comes next it stores
            // through the address; any other instruction clears the target, which is why a + b
            // cannot be assigned to.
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
            // Announced before the storage is taken, so a list over the limits is never made.
            willMakeList(step.arg);
            VemoObj made(step.type, step.arg);
            VemoList& elements = made.listBody();
            for (int32_t k = 0; k < step.arg; k++) {
               // The elements were evaluated from last to first, so the first one is on top: [1,
               // 2, 3] pushes 3, 2, 1 and 1 is popped into slot 0.
               noteNested(m_values.back());
               elements[size_t(k)] = std::move(m_values.back());
               m_values.pop_back();
            }
            m_values.push_back(std::move(made));
            break;
         }
         case VemoInstruction::MISSING:
            throw VemoError("Missing argument", command.line);
         case VemoInstruction::INDEX:
            m_values.back() = VemoObj::makeInteger(m_values.back().toInt());
            break;
         case VemoInstruction::ASSIGN:
            assign();
            break;
         case VemoInstruction::ACCESS:
            access();
            break;
         case VemoInstruction::ADD:
            clearTarget();
            // Joining two strings makes a new one of their combined length, which is checked
            // before it is built. For other kinds no string is made here.
            if (m_values.back().type == VemoObj::STRING && m_values.end()[-2].type == VemoObj::STRING) {
               willMakeString(int64_t(m_values.back().stringBody().length()) +
                              int64_t(m_values.end()[-2].stringBody().length()));
            }
            binary([](const VemoObj& left, const VemoObj& right) { return vemoops::add(left, right); });
            break;
         case VemoInstruction::SUBTRACT:
            clearTarget();
            binary([](const VemoObj& left, const VemoObj& right) { return vemoops::subtract(left, right); });
            break;
         case VemoInstruction::MULTIPLY:
            clearTarget();
            binary([](const VemoObj& left, const VemoObj& right) { return vemoops::multiply(left, right); });
            break;
         case VemoInstruction::DIVIDE:
            clearTarget();
            binary([](const VemoObj& left, const VemoObj& right) { return vemoops::divide(left, right); });
            break;
         case VemoInstruction::MODULO:
            clearTarget();
            binary([](const VemoObj& left, const VemoObj& right) { return vemoops::modulo(left, right); });
            break;
         case VemoInstruction::POWER:
            clearTarget();
            binary([](const VemoObj& left, const VemoObj& right) { return vemoops::power(left, right); });
            break;
         case VemoInstruction::LESS:
            clearTarget();
            binary([](const VemoObj& left, const VemoObj& right) { return vemoops::less(left, right); });
            break;
         case VemoInstruction::GREATER:
            clearTarget();
            binary([](const VemoObj& left, const VemoObj& right) { return vemoops::greater(left, right); });
            break;
         case VemoInstruction::LESS_EQUAL:
            clearTarget();
            binary([](const VemoObj& left, const VemoObj& right) { return vemoops::lessEqual(left, right); });
            break;
         case VemoInstruction::GREATER_EQUAL:
            clearTarget();
            binary([](const VemoObj& left, const VemoObj& right) { return vemoops::greaterEqual(left, right); });
            break;
         case VemoInstruction::EQUAL:
            clearTarget();
            binary([](const VemoObj& left, const VemoObj& right) { return vemoops::equal(left, right); });
            break;
         case VemoInstruction::NOT_EQUAL:
            clearTarget();
            binary([](const VemoObj& left, const VemoObj& right) { return vemoops::notEqual(left, right); });
            break;
         case VemoInstruction::IS:
            clearTarget();
            binary([](const VemoObj& left, const VemoObj& right) { return vemoops::is(left, right); });
            break;
         case VemoInstruction::AND:
            clearTarget();
            // The right value is converted first and decides alone when
            // false.
            binary([](const VemoObj& left, const VemoObj& right) {
               return VemoObj::makeBoolean(right.toBool() && left.toBool());
            });
            break;
         case VemoInstruction::OR:
            clearTarget();
            binary([](const VemoObj& left, const VemoObj& right) {
               return VemoObj::makeBoolean(left.toBool() || right.toBool());
            });
            break;
         case VemoInstruction::NEGATIVE:
            clearTarget();
            m_values.back() = vemoops::negative(m_values.back());
            break;
         case VemoInstruction::POSITIVE:
            clearTarget();
            break;
         case VemoInstruction::NOT:
            clearTarget();
            m_values.back() = VemoObj::makeBoolean(!m_values.back().toBool());
            break;
         case VemoInstruction::FUNCTION: {
            clearTarget();
            // Held in a local first, because the argument is a reference to the very slot that the
            // result replaces.
            VemoObj result = applyFunction(step.arg, m_values.back());
            m_values.back() = std::move(result);
            break;
         }
         case VemoInstruction::MEMBER:
            clearTarget();
            // The object was evaluated last: it is the left operand, the
            // argument the right one.
            binary([&](const VemoObj& object, const VemoObj& argument) {
               return applyMember(step.arg, step.type, object, argument, command.line);
            });
            break;
         case VemoInstruction::UNKNOWN:
            clearTarget();
            throw VemoError("Unknown command", command.line);
         }
      }
   }
   catch (const VemoError& error) {
      // The stack is emptied before the error leaves, so its lists are not held on. relabel
      // throws, hence nothing after the handler runs.
      m_values.clear();
      clearTarget();
      relabel(error, command, code[pc].label);
   }
   clearTarget();
   if (m_values.empty()) {
      return VemoObj();
   }
   VemoObj result = std::move(m_values.back());
   m_values.clear();
   return result;
}

void VemoMachine::assign()
{
   // Set only when the last thing evaluated was a variable, the current object or a list element.
   if (m_target == nullptr) {
      throw VemoError("Cannot assign to constant, function or none");
   }
   VemoObj* target = m_target;
   // The target's old value is on top and the new one below it. The first is dropped, the second
   // moved into place, and nothing remains, so an assignment has no value of its own.
   m_values.pop_back();
   // Read before clearTarget lets the list go. A list stored into another list has to be noted, as
   // it may have closed a cycle.
   const bool intoList = m_targetList.type != VemoObj::NONE;
   *target = std::move(m_values.back());
   if (intoList) {
      noteNested(*target);
   }
   clearTarget();
}

void VemoMachine::access()
{
   // Copied so that the list stays alive once its stack slot is popped. The index below it then
   // gives up its slot to the element.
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
      // In v[1][0] = 5 the first access makes v[1] the target and the second replaces it with
      // element 0 of that inner list, so the innermost element is the one stored to.
      m_targetList = object;
      return;
   }
   if (object.type == VemoObj::STRING) {
      VemoObj character = object.charAt(index);
      willMakeString(1);
      // No target is left here, so a character of a string can be read but not assigned.
      m_values.back() = std::move(character);
      return;
   }
   throw VemoError(pstring("Cannot be applied to ") + object.describe());
}

bool VemoMachine::condition(const VemoCommand& command)
{
   return execute(command).toBool();
}

void VemoMachine::countLoopPass()
{
   didWork(1);
   if (m_nested.size() > m_collectAbove) {
      collectCycles(true);
      // Twice what survived, so collections grow rarer as the number of live lists grows: 5000
      // survivors put the next one beyond 10000, while 100 leave it at 4096.
      m_collectAbove = std::max<size_t>(4096, 2 * m_nested.size());
   }
}

// A cancel is an exception of its own, so that no evaluation step takes it
// for an error of the formula; the run reports it.
void VemoMachine::poll()
{
   constexpr int64_t stepsBetweenPolls = 4096;
   // Moved on before the test, so that the next poll is due 4096 steps of work later, however
   // large the last piece was. Without a communicator nothing can cancel.
   m_nextPoll = m_work + stepsBetweenPolls;
   if (script.communicator != nullptr && script.communicator->isCancelled()) {
      throw Communicator::CancelledException();
   }
}

namespace {

pstring decimal(int64_t value)
{
   return pstring(std::to_string(value).c_str());
}

// The storage a list of `count` elements gets: capacities double from 2.
int64_t capacityFor(int64_t count)
{
   // 3 elements get room for 4, 5 get room for 8, and none get no storage.
   int64_t capacity = 0;
   while (capacity < count) {
      capacity = capacity == 0 ? 2 : 2 * capacity;
   }
   return capacity;
}

} // namespace

void VemoMachine::checkListLength(int64_t elements) const
{
   if (elements > script.listLengthLimit) {
      throw VemoError(pstring("List cannot hold more than ") + decimal(script.listLengthLimit) +
                      pstring(" elements"));
   }
}

void VemoMachine::checkStringLength(int64_t characters) const
{
   if (characters > script.stringLengthLimit) {
      throw VemoError(pstring("String cannot be longer than ") + decimal(script.stringLengthLimit) +
                      pstring(" characters"));
   }
}

void VemoMachine::willMakeList(int64_t count)
{
   // The limit itself is still allowed. The length comes first because it is cheapest and keeps
   // the byte count below from being made for absurd lengths.
   checkListLength(count);
   willHold(listBytes(capacityFor(count)));
   didWork(count);
}

void VemoMachine::willGrowList(const pvector<VemoObj>& list, int64_t count)
{
   checkListLength(count);
   // count is the new total length, not the number added. Only the extra storage is announced:
   // growing from a capacity of 4 to 5 elements asks for 8 - 4 = 4 more slots, and within the
   // capacity nothing is asked for.
   const int64_t capacity = int64_t(list.capacity());
   if (count > capacity) {
      willHold((capacityFor(count) - capacity) * int64_t(sizeof(VemoObj)));
   }
}

void VemoMachine::willMakeString(int64_t characters)
{
   checkStringLength(characters);
   willHold(stringBytes(characters));
   // Characters are cheap to copy, so 64 of them count as one step and a shorter string counts as
   // none.
   didWork(characters / 64);
}

void VemoMachine::reviewHeld(int64_t bytes)
{
   // Lists that live only in cycles are freed first so that they do not count against the formula.
   // The total is then measured afresh, and bytes, which is still to be taken, is added for the
   // test.
   collectCycles(true);
   m_heldMeasured = heldBytes();
   m_heldSince = 0;
   if (m_heldMeasured + bytes > script.valueBytesLimit) {
      throw VemoError(pstring("The formula's lists and strings would take more than ") +
                      decimal(script.valueBytesLimit) + pstring(" bytes"));
   }
}

// Every list and string body that the evaluation can still reach, each
// once, with the storage of the list of nested bodies.
int64_t VemoMachine::heldBytes()
{
   int64_t bytes = int64_t(m_nested.capacity()) * int64_t(sizeof(VemoObj));
   std::unordered_set<const void*> seen;
   std::vector<const VemoList*> lists;
   auto reach = [&](const VemoObj& value) {
      // The set makes a body shared by several values count once, and also ends the walk when a
      // list contains itself.
      if (!value.isShared() || value.body == nullptr || !seen.insert(value.body).second) {
         return;
      }
      if (value.type == VemoObj::STRING) {
         bytes += stringBytes(int64_t(value.stringBody().length()));
      }
      else {
         bytes += listBytes(int64_t(value.listBody().capacity()));
         lists.push_back(&value.listBody());
      }
   };
   for (size_t k = 0; k < script.variables.size(); k++) {
      reach(script.variables[k]);
   }
   for (const VemoObj& value : m_values) {
      reach(value);
   }
   // A list walked by a for loop may be held by its frame alone.
   for (const Frame& frame : m_frames) {
      reach(frame.list);
   }
   for (const auto& marked : m_markedRows) {
      // Rows may have been removed since they were marked, so the number is tested before the
      // table is asked.
      if (marked.second >= 0 && marked.second < marked.first->getRowCount()) {
         reach(marked.first->getMark(marked.second));
      }
   }
   for (const VemoObj& value : m_nested) {
      reach(value);
   }
   reach(m_targetList);
   reach(script.context);
   // Lists wait here to be looked into, which keeps deep nesting off the call stack.
   while (!lists.empty()) {
      const VemoList& elements = *lists.back();
      lists.pop_back();
      // Slots past the count are looked at too: a shortened list can keep
      // what they held until its storage goes.
      didWork(int64_t(elements.capacity()));
      for (size_t e = 0; e < elements.capacity(); e++) {
         reach(elements[e]);
      }
   }
   return bytes;
}

// The command tree is walked with a stack of frames, so that indentation
// nested however deep never deepens the call stack.
void VemoMachine::run(VemoObj& result)
{
   bool returned = false;
   // What the last condition came to, which decides whether a following elif or else runs.
   bool last = false;
   // The straight run of expressions with which most formulas begin (and
   // often end) needs no frames: they change no condition.
   const VemoCommand& root = script.root;
   size_t first = 0;
   for (; first < root.children.size(); first++) {
      const VemoCommand& child = root.children[first];
      if (child.kind != VemoCommand::EXPRESSION && child.kind != VemoCommand::RETURN) {
         break;
      }
      if (!child.program) {
         throw VemoError("Unknown command", child.line);
      }
      // Each expression replaces the result, so a formula without a return yields the value of the
      // last expression that ran.
      result = execute(child);
      if (child.kind == VemoCommand::RETURN) {
         return;
      }
   }
   if (first == root.children.size()) {
      return;
   }
   // The frames are a member and not a local, so heldBytes can see the lists of running loops and
   // abandonRun can drop them.
   std::vector<Frame>& frames = m_frames;
   frames.clear();
   frames.emplace_back(&root, Frame::BLOCK);
   frames.back().next = first;
   while (!frames.empty()) {
      // Pushing a frame may move the stack and leave this reference dangling, so the frame is
      // updated before a push and not touched after it.
      Frame& frame = frames.back();
      const VemoCommand& command = *frame.command;
      if (frame.role == Frame::FOR_LOOP) {
         // The count taken when the loop began bounds it: a body that
         // appends to its list does not make it run on.
         const VemoList& elements = frame.list.listBody();
         // A body may also shorten its list, so the present size is tested as well. A loop that
         // got this far had at least one element; it sets last to true and keeps a following else
         // from running.
         if (returned || frame.next >= frame.count || frame.next >= elements.size()) {
            frames.pop_back();
            last = true;
            continue;
         }
         countLoopPass();
         // The names declared in the loop start each pass without a value, so nothing carries over
         // from the pass before.
         for (size_t k = 0; k < command.names.size(); k++) {
            script.variables[size_t(command.names.value(k))].makeUninitialised();
         }
         script.variables[size_t(command.loopVariable.word.integer)] = elements[frame.next++];
         frames.emplace_back(&command, Frame::BLOCK);
         continue;
      }
      if (frame.role == Frame::WHILE_LOOP) {
         if (frame.bodyRan) {
            frame.bodyRan = false;
            if (returned) {
               frames.pop_back();
               continue;
            }
            // With a limit of 1000, the error comes when the 1000th pass has ended, before the
            // condition is tried again.
            if (++frame.passes >= script.loopPassLimit) {
               throw VemoError("Infinite loop", command.line);
            }
         }
         countLoopPass();
         if (!condition(command)) {
            // False only when the body never ran, which lets a following else run in that case.
            last = frame.passes > 0;
            frames.pop_back();
            continue;
         }
         frame.bodyRan = true;
         frames.emplace_back(&command, Frame::BLOCK);
         continue;
      }
      if (returned || frame.next >= command.children.size()) {
         // Commands inside the block may have changed last. Without this, an inner if that failed
         // would leave it false, and the else of the outer if would run after its body had.
         if (frame.settlesCondition && !returned) {
            last = true;
         }
         frames.pop_back();
         continue;
      }
      const VemoCommand& child = command.children[frame.next++];
      // An else has no expression and so no program; any other command without one cannot be run.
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
            frames.emplace_back(&child, Frame::BLOCK, true);
         }
         else {
            last = false;
         }
         break;
      case VemoCommand::ELIF:
         // Once an earlier branch has run, the condition is not even evaluated, so an error in it
         // stays unseen.
         if (!last && condition(child)) {
            frames.emplace_back(&child, Frame::BLOCK, true);
         }
         break;
      case VemoCommand::ELSE:
         if (!last) {
            frames.emplace_back(&child, Frame::BLOCK);
         }
         break;
      case VemoCommand::FOR: {
         VemoObj walked = execute(child);
         // A value that is not a list is treated like an empty one: no passes and no error, and a
         // following else runs.
         if (walked.type != VemoObj::LIST || walked.listBody().size() == 0 ||
             child.loopVariable.type != VemoObj::VARIABLE_REF) {
            last = false;
            break;
         }
         Frame loop{&child, Frame::FOR_LOOP};
         loop.list = walked;
         // Taken once, before the first pass, so elements appended by the body are not visited.
         loop.count = walked.listBody().size();
         frames.push_back(std::move(loop));
         break;
      }
      case VemoCommand::WHILE:
         frames.emplace_back(&child, Frame::WHILE_LOOP);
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
      // A command that has its program keeps it. One with an empty postfix stays without, which
      // run reports unless it is an else.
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
   // Clearing the variables comes before the collection below, since a cycle that a variable still
   // holds would count as live.
   for (size_t k = 0; k < script.variables.size(); k++) {
      script.variables[k].makeUninitialised();
   }
   script.marksChanged = false;
   VemoObj result;
   try {
      if (!m_nested.empty()) {
         // Inside the try, so that a cancel during the collection is reported like one during the
         // run.
         collectCycles(true);
      }
      // Nothing that the last evaluation made is held now.
      m_heldMeasured = 0;
      m_heldSince = 0;
      run(result);
   }
   catch (const Communicator::CancelledException&) {
      abandonRun();
      throw VemoError("Cancelled");
   }
   catch (const std::bad_alloc&) {
      abandonRun();
      throw VemoError("Out of memory");
   }
   catch (const pexception& error) {
      abandonRun();
      // Only a failed allocation is renamed; other errors go on as they were thrown, after the
      // same clearing up.
      if (error.error_code() != pexception::MEMORY_ALLOCATION) {
         throw;
      }
      throw VemoError("Out of memory");
   }
   catch (...) {
      abandonRun();
      throw;
   }
   // After a run that succeeded, the marks are emptied here; a failed run does it through
   // abandonRun.
   if (!m_markedRows.empty()) {
      resetMarks();
   }
   script.marksChanged = false;
   return result;
}

// What a failed run leaves on its stacks is let go at once, not at the next
// row.
void VemoMachine::abandonRun()
{
   m_frames.clear();
   m_values.clear();
   clearTarget();
   resetMarks();
}

void VemoMachine::resetMarks()
{
   for (const auto& marked : m_markedRows) {
      if (marked.second >= 0 && marked.second < marked.first->getRowCount()) {
         // An empty value in the mark also releases a list that it held.
         marked.first->setMark(marked.second, VemoObj());
      }
   }
   m_markedRows.clear();
   script.marksChanged = false;
}

// Trial deletion over the bodies held inside lists: a body whose holds all
// come from other such bodies (and from the list of them here) is reached
// from nowhere else unless a body reached from outside holds it. What is
// left over lives only in cycles; emptying those bodies breaks the cycles.
void VemoMachine::collectCycles(bool cancellable)
{
   if (m_nested.empty()) {
      return;
   }
   const size_t n = m_nested.size();
   // Until the dead bodies are emptied below, nothing but these locals has
   // changed, so a cancel may end the collection anywhere before.
   auto work = [this, cancellable](int64_t steps) {
      if (cancellable) {
         didWork(steps);
      }
   };
   std::vector<std::pair<void*, size_t>> index;
   // Pairs a body's address with its position in m_nested. Sorted, they let find answer by binary
   // search, and notes of one body end up side by side with the lowest position first.
   index.reserve(n);
   for (size_t k = 0; k < n; k++) {
      index.emplace_back(m_nested[k].body, k);
   }
   work(int64_t(n));
   std::sort(index.begin(), index.end(), [&work](const std::pair<void*, size_t>& a, const std::pair<void*, size_t>& b) {
      work(1);
      return a < b;
   });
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
   // The position that speaks for a body: three notes of one list share the first note's position,
   // and the passes below skip the other two.
   std::vector<size_t> canonical(n);
   for (size_t k = 0; k < n; k++) {
      canonical[k] = size_t(find(m_nested[k].body));
   }
   // Holds from outside: the count, less the notes here and the elements of
   // noted bodies.
   std::vector<int64_t> outside(n, 0);
   for (size_t k = 0; k < n; k++) {
      if (canonical[k] == k) {
         // The count is added once per body and each note takes one off. A list that contains
         // itself has a count of 2: 2 - 1 for its note - 1 for its own element = 0, so it is dead.
         // If a variable holds it too, 3 - 1 - 1 = 1 keeps it alive.
         outside[k] += *m_nested[k].word.refCount;
      }
      outside[canonical[k]]--;
   }
   for (size_t k = 0; k < n; k++) {
      if (canonical[k] != k) {
         continue;
      }
      const VemoList& elements = m_nested[k].listBody();
      work(int64_t(elements.capacity()));
      // Slots past the list's length can still hold a value, and that hold is part of the count;
      // left out, it would look like one from outside.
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
      // More than 0 means that a variable, the stack or something else beyond the noted lists
      // holds the body. These are the starting points of the walk below.
      if (canonical[k] == k && outside[k] > 0) {
         live[k] = true;
         reached.push_back(k);
      }
   }
   while (!reached.empty()) {
      const VemoList& elements = m_nested[reached.back()].listBody();
      reached.pop_back();
      work(int64_t(elements.capacity()));
      for (size_t e = 0; e < elements.capacity(); e++) {
         if (elements[e].isList()) {
            int64_t held = find(elements[e].body);
            // Marked when pushed, so each body is walked once and cycles end.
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
         // One note per living body is kept, so duplicates disappear here.
         kept.push_back(m_nested[k]);
      }
   }
   // After the swap, kept has the old notes, and its end of scope releases the emptied bodies.
   m_nested.swap(kept);
}

VemoScript::~VemoScript()
{
   // Variables and context go first, so that their lists no longer count as held from outside when
   // the machine makes its last collection. The machine is reset here, while the script that it
   // refers to still exists.
   variables.clear_and_free();
   context = VemoObj();
   m_machine.reset();
}

VemoMachine& VemoScript::machine()
{
   // Made on first use and then kept, so later evaluations find the tree compiled and the lookup
   // caches filled.
   if (!m_machine) {
      m_machine = std::make_unique<VemoMachine>(*this);
   }
   return *m_machine;
}

VemoObj VemoScript::evaluate()
{
   return machine().evaluate();
}
