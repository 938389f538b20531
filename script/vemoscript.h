#pragma once

#include <cstdint>
#include <istream>
#include <memory>

#include "foundation/pmemvec.h"
#include "foundation/prefvec.h"
#include "foundation/pstring.h"
#include "maps/vemoerror.h"
#include "maps/vemoobj.h"

class Communicator;
class VemoMachine;
class VemoScript;

// One logical line of a formula, with the lines nested under it. Its
// expression is kept in postfix form, to be evaluated from the last element.
class VemoCommand
{
public:
   enum Kind : int32_t {
      UNKNOWN = 0,
      BLOCK = 1,
      EXPRESSION = 2,
      RETURN = 3,
      FOR = 4,
      WHILE = 5,
      IF = 6,
      ELIF = 7,
      ELSE = 8
   };

   // What the last classified token was, which decides how the next
   // character reads: an operand, a number, an operator (an operand must
   // follow) or a keyword.
   enum TokenClass : int32_t { OPERAND = 1, NUMBER = 2, OPERATOR = 3, KEYWORD = 4 };

   static constexpr int maxToken = 128;

   VemoScript* script;
   VemoCommand* parent;
   prefvec<VemoCommand> children;
   // The variables first named in this command's scope, by slot.
   pqmap<pstring, int> names;
   int32_t kind;
   int32_t indentation;
   pvector<VemoObj> postfix;
   pvector<VemoObj> operatorStack;
   // For a for command, a reference to its loop variable; otherwise none.
   VemoObj loopVariable;
   int32_t line;
   pstring text;

   // The postfix laid out as the evaluator runs it, made on first run.
   struct Program;
   std::shared_ptr<const Program> program;

   VemoCommand(VemoScript* script_, VemoCommand* parent_, int32_t kind_, int32_t indentation_, int32_t line_);
   // The copy holds copies of the children, which answer to it as parent.
   VemoCommand(const VemoCommand& other);
   VemoCommand& operator=(const VemoCommand&) = delete;

   // Reads one command, beginning on `startLine`, and returns the line
   // counter after it. Syntax errors raise VemoError with this command's
   // line.
   int32_t parse(std::istream& in, int32_t startLine);
   // Classifies one token and emits it; returns its TokenClass.
   int32_t pushToken(const pstring& token) { return classify(token, false); }
   // Places an operator, function, member or bracket mark by precedence.
   void pushOperator(const VemoObj& token);

private:
   struct Reader;

   bool readCharacter(Reader& reader, int c);
   void flush(Reader& reader);
   void readString(Reader& reader, int quote);
   void readForHeader(Reader& reader);
   void skipRestOfBlockLine(Reader& reader);
   int32_t classify(pstring token, bool objectPart);
   void emitNumber(const pstring& token);
   void bindCall();
   void closeGroup(int32_t closer);
   void moveTopToPostfix();
   void finish();
   int variableSlot(const pstring& name);
   [[noreturn]] void fail(const pstring& message) const;
};

// A compiled formula: the tree of its commands, its variables and the
// errors it met. The context is the value that `this` stands for.
class VemoScript
{
public:
   VemoCommand root;
   pvector<VemoObj> variables;
   prefvec<VemoError> errors;
   int32_t targetColumn = -1;
   VemoObj context;
   bool marksChanged = false;
   // Asked before every row of a run and, within a row, after every few
   // thousand steps of work (instructions, loop passes, elements made,
   // copied or looked over, characters joined), so that even one long
   // range, extend or join notices it; a cancelled one stops the run with
   // "Cancelled". None: never cancelled.
   Communicator* communicator = nullptr;
   // A while loop that makes this many passes is taken to run forever.
   static constexpr int64_t maxLoopPasses = int64_t(1) << 26;
   int64_t loopPassLimit = maxLoopPasses;
   // What a formula may build, bounded like its loops so that it cannot
   // take the machine's memory: elements of one list (range's limit too),
   // characters of one string, and the bytes of all the lists and strings
   // that one evaluation holds at once. Going past one raises VemoError.
   static constexpr int64_t maxListLength = int64_t(1) << 26;
   static constexpr int64_t maxStringLength = int64_t(1) << 28;
   static constexpr int64_t maxValueBytes = int64_t(1) << 31;
   int64_t listLengthLimit = maxListLength;
   int64_t stringLengthLimit = maxStringLength;
   int64_t valueBytesLimit = maxValueBytes;

   explicit VemoScript(const VemoObj& context_ = VemoObj());
   ~VemoScript();
   VemoScript(const VemoScript&) = delete;
   VemoScript& operator=(const VemoScript&) = delete;

   // Parses the whole text into the tree; false at the first error, which
   // is then the last entry of the error list.
   bool parse(std::istream& in);
   // The last error as the user sees it: its message, then " on line " and
   // the line counted from 1 when the line is known.
   pstring getLastErrorMessage() const;
   // A new variable slot, none until assigned.
   int addVariable();

   // One evaluation for the current context: the variables start
   // uninitialised, marks set on rows last only until it ends. The value
   // of the last expression or return that ran; errors raise VemoError.
   VemoObj evaluate();

   // Runs over the rows of the context's attribute table: those of the
   // subset (row handles: keys on a point map, row indices on a shape map)
   // or, when it is empty, every row. The first error stops the run, is
   // kept in the error list and makes the result false; rows already done
   // keep what the run gave them.
   // Appends the handles of the rows for which the formula is true.
   bool selectMatchingRows(pvector<int>& handles, const pvector<int>& subset);
   // Writes the formula's value into the column; a value that is not a
   // finite single-precision number is stored as -1, no value.
   bool evaluateIntoColumn(int column, const pvector<int>& subset);

private:
   std::unique_ptr<VemoMachine> m_machine;

   VemoMachine& machine();
   template <class PerRow>
   bool runRows(const pvector<int>& subset, PerRow perRow);
};
