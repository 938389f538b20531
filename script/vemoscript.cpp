/*
 * Turns formula text into a tree of commands nested by indentation, each with its expression in
 * postfix order. VemoScript::parse measures the indentation, picks the parent and has a new
 * command read itself; the command gathers characters into tokens, sends values straight to
 * postfix and holds operators on operatorStack until precedence or a bracket releases them. Names
 * become slots in the script's variables, found through the chain of parents. The context must be
 * set before parsing, because its type decides which bare names are members.
 */
#include "script/vemoscript.h"

#include <memory>
#include <new>

#include "script/vemofunclabel.h"
#include "script/vemomachine.h"

namespace {

using L = VemoFuncLabel;

const char* const TAB_MESSAGE = "Tab character found: please use only spaces to indent lines";
const char* const OVERLONG_MESSAGE = "Overlong string of characters";
const char* const EXECUTION_PART_MESSAGE =
    "'For', 'if', 'else', etc cannot have execution part on same line; insert a new line after ':'";
const char* const FOR_NAME_MESSAGE = "'For' command expecting variable name";
const char* const FOR_SYNTAX_MESSAGE = "Command expecting syntax 'for xyz in'...";
const char* const PARTIAL_MESSAGE = "Partial or missing command";
const char* const UNMATCHED_MESSAGE = "Unmatched brackets";

bool isLetter(int c)
{
   return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(int c)
{
   return c >= '0' && c <= '9';
}

// '&' and '|' count as parts of a name, so "&&" gathers into one token. Spaces matter around it:
// "a&&b" is a single token.
bool isNameCharacter(int c)
{
   return isLetter(c) || isDigit(c) || c == '_' || c == '&' || c == '|';
}

// The characters that may begin a two-character comparison.
bool isComparisonCharacter(int c)
{
   return c == '<' || c == '>' || c == '=' || c == '!';
}

// Changes only A to Z, whatever the process locale.
int lowered(int c)
{
   return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

// Accepts "5" and ".5" but neither a lone dot nor ".pop", which is left to be read as a member.
bool looksNumeric(const char* text, uint64_t length)
{
   return isDigit(text[0]) || (length >= 2 && text[0] == '.' && isDigit(text[1]));
}

VemoObj functionToken(int32_t code)
{
   return VemoObj(VemoObj::FUNCTION, code);
}

int32_t codeOf(const VemoObj& token)
{
   return token.word.integer;
}

bool isBracketMark(const VemoObj& token)
{
   return token.type == VemoObj::OPEN_BRACKET || token.type == VemoObj::OPEN_LIST_BRACKET ||
          token.type == VemoObj::OPEN_INDEX_BRACKET;
}

// Unary signs, "not" and the functions apply to what follows them, so they
// wait on the stack above whatever is pending.
bool isPrefix(const VemoObj& token)
{
   return L::takesOneOperand(codeOf(token));
}

// Accessors and members bind tightest, above the prefix operators, so that
// -x[0] and -x.pop() negate the element.
int precedence(const VemoObj& token)
{
   if (token.type != VemoObj::FUNCTION) {
      // Bracket marks rank below every operator, so the popping loop in pushOperator stops at
      // them.
      return 0;
   }
   switch (codeOf(token)) {
   case L::ASSIGN:
      return 1;
   case L::AND:
      return 2;
   case L::OR:
      return 3;
   case L::NOT:
      return 4;
   case L::ADD:
   case L::SUBTRACT:
      return 6;
   case L::MULTIPLY:
   case L::DIVIDE:
   case L::MODULO:
      return 7;
   case L::POWER:
      return 8;
   // The signs rank above POWER, so -2^2 is (-2)^2 = 4.
   case L::NEGATIVE:
   case L::POSITIVE:
      return 9;
   case L::LIST_ACCESS:
      return 10;
   default:
      break;
   }
   switch (L::categoryOf(codeOf(token))) {
   case L::COMPARISON:
      return 5;
   case L::FUNCTION:
      return 9;
   default:
      return 10;
   }
}

// How many subexpressions before it a postfix element consumes.
int64_t operandsTaken(const VemoObj& element)
{
   switch (element.type) {
   case VemoObj::FUNCTION:
      return isPrefix(element) ? 1 : 2;
   case VemoObj::LIST_CONSTRUCTOR:
   case VemoObj::TUPLE_CONSTRUCTOR:
      // A constructor takes as many values as its bracket counted: [7, 8, 9] ends in a
      // LIST_CONSTRUCTOR holding 3.
      return element.word.integer;
   default:
      return 0;
   }
}

void skipSpaces(std::istream& in)
{
   while (in.peek() == ' ') {
      in.get();
   }
}

} // namespace

// What one command's reading keeps between characters.
struct VemoCommand::Reader
{
   std::istream& in;
   int32_t lineCounter;
   // The extra character is for the terminator.
   char token[maxToken + 1] = {};
   int length = 0;
   // Starting as OPERATOR makes a minus at the head of the command a sign.
   int32_t lastClass = OPERATOR;
   int previous = ' ';
   // Set when a character stands in for something else as the previous
   // character (the second '=' of "<=" reads as a space).
   bool previousSet = false;
   // Raised by flush and lowered by parse, once the character that ended the keyword has been
   // handled.
   bool keywordClassified = false;

   Reader(std::istream& in_, int32_t line) : in(in_), lineCounter(line) {}

   // Skips the rest of the line with its newline.
   void skipLine()
   {
      int c = in.get();
      while (c != EOF && c != '\n') {
         c = in.get();
      }
      if (c == '\n') {
         lineCounter++;
      }
   }
};

VemoCommand::VemoCommand(VemoScript* script_, VemoCommand* parent_, int32_t kind_, int32_t indentation_,
                         int32_t line_)
    : script(script_), parent(parent_), kind(kind_), indentation(indentation_), line(line_)
{
}

VemoCommand::VemoCommand(const VemoCommand& other)
    : script(other.script), parent(other.parent), children(other.children), names(other.names),
      kind(other.kind), indentation(other.indentation), postfix(other.postfix),
      operatorStack(other.operatorStack), loopVariable(other.loopVariable), line(other.line),
      text(other.text)
{
   // Each child must point at this copy and not at the source, since variableSlot climbs these
   // links.
   for (size_t i = 0; i < children.size(); i++) {
      children[i].parent = this;
   }
}

void VemoCommand::fail(const pstring& message) const
{
   throw VemoError(message, line);
}

// Reads one command, starting at its first character, and returns the number of the line after it.
// Everything left from an earlier reading is dropped first; kind in particular must be UNKNOWN, or
// classify would not look for a keyword. Throws VemoError when the text is refused.
int32_t VemoCommand::parse(std::istream& in, int32_t startLine)
{
   postfix.clear_and_free();
   operatorStack.clear_and_free();
   names.clear_and_free();
   loopVariable = VemoObj();
   kind = UNKNOWN;
   line = startLine;
   text = pstring();

   Reader reader(in, startLine);
   bool ended = false;
   while (!ended) {
      int c = in.get();
      ended = readCharacter(reader, c);
      if (!reader.previousSet) {
         reader.previous = c;
      }
      reader.previousSet = false;
      if (reader.keywordClassified) {
         reader.keywordClassified = false;
         if (kind == FOR) {
            // Only "for" and a space open the header; a for without one
            // would run with no loop variable.
            if (c != ' ') {
               fail(FOR_NAME_MESSAGE);
            }
            readForHeader(reader);
         }
         // An operand is due after a keyword just as after an operator, so the minus in "return
         // -x" is a sign.
         if (reader.lastClass == KEYWORD) {
            reader.lastClass = OPERATOR;
         }
      }
   }
   finish();
   return reader.lineCounter;
}

// Handles one character and returns true when it ends the command. Most cases flush first, because
// what a bracket, sign or colon means depends on the class or kind that the pending token sets.
bool VemoCommand::readCharacter(Reader& reader, int c)
{
   std::istream& in = reader.in;
   auto append = [this, &reader](int ch) {
      // The check comes before the write, so a token of exactly maxToken characters still fits
      // with its terminator.
      if (reader.length == maxToken) {
         fail(OVERLONG_MESSAGE);
      }
      reader.token[reader.length++] = static_cast<char>(ch);
      reader.token[reader.length] = '\0';
   };
   switch (c) {
   case EOF:
      flush(reader);
      return true;
   case '\t':
      // fail throws, so control does not run on into the newline case.
      fail(TAB_MESSAGE);
   case '\n':
      flush(reader);
      reader.lineCounter++;
      return true;
   case ' ':
      flush(reader);
      return false;
   case '!':
   case '<':
   case '>':
      flush(reader);
      // Held in the token until the next character shows whether this is "<" or "<=".
      append(c);
      return false;
   case '=':
      // The token must still be pending: in "< =" the space has already flushed the "<", so the
      // two are not joined.
      if (reader.length > 0 && isComparisonCharacter(reader.previous)) {
         append(c);
         flush(reader);
         // So that "===" reads as "==" then "=".
         reader.previous = ' ';
         reader.previousSet = true;
         return false;
      }
      flush(reader);
      append(c);
      return false;
   case '"':
   case '\'':
      flush(reader);
      readString(reader, c);
      reader.lastClass = OPERAND;
      return false;
   case '#':
      flush(reader);
      // The newline goes with the comment, so the command ends here exactly as it would at '\n'.
      reader.skipLine();
      return true;
   case '%':
   case '*':
   case '/':
   case '^':
      flush(reader);
      append(c);
      flush(reader);
      return false;
   case '(':
      flush(reader);
      // A function or member name leaves OPERATOR behind, so OPERAND here means that a plain value
      // stands before the bracket. The message uses text, which holds the token classified last.
      if (reader.lastClass == OPERAND) {
         fail(text + pstring(" is not a known function name"));
      }
      if (reader.lastClass == NUMBER) {
         fail("Cannot treat a number as if it were a function");
      }
      skipSpaces(in);
      if (in.peek() == ')') {
         in.get();
         // A none stands in for the missing argument, so the call still has the operand it
         // consumes: x.pop() becomes x, none, pop.
         postfix.push_back(VemoObj());
         bindCall();
         reader.lastClass = OPERAND;
      }
      else {
         // The mark carries the number of elements in its group, starting at 1; each comma inside
         // adds one.
         pushOperator(VemoObj(VemoObj::OPEN_BRACKET, 1));
         reader.lastClass = OPERATOR;
      }
      return false;
   case ')':
      flush(reader);
      pushOperator(VemoObj(VemoObj::CLOSE_BRACKET, 1));
      reader.lastClass = OPERAND;
      return false;
   case '+':
   case '-': {
      // The sign of an exponent: "1e-5" stays one token.
      if (reader.length > 0 && lowered(reader.token[reader.length - 1]) == 'e' &&
          lowered(reader.previous) == 'e' && looksNumeric(reader.token, uint64_t(reader.length))) {
         append(c);
         return false;
      }
      flush(reader);
      // A sign is unary where a value is still due, as in "a * -b". KEYWORD is tested as well for
      // "return-x", where the flush just above has classified the keyword and parse has not yet
      // turned the class into OPERATOR.
      bool unary = reader.lastClass == OPERATOR || reader.lastClass == KEYWORD;
      int32_t code = c == '-' ? (unary ? L::NEGATIVE : L::SUBTRACT) : (unary ? L::POSITIVE : L::ADD);
      pushOperator(functionToken(code));
      reader.lastClass = OPERATOR;
      return false;
   }
   case ',':
      flush(reader);
      pushOperator(VemoObj(VemoObj::COMMA, 1));
      reader.lastClass = OPERATOR;
      return false;
   case '.':
      // In "a<.5" the dot starts a number, so the "<" has to leave the token first. Elsewhere the
      // dot joins the token, giving "1.5" or "x.pop".
      if (isComparisonCharacter(reader.previous)) {
         flush(reader);
      }
      append(c);
      return false;
   case ':':
      flush(reader);
      // The flush above matters for "else:", where the keyword is pending until the colon arrives
      // and kind is set only then.
      if (kind == FOR || kind == WHILE || kind == IF || kind == ELIF || kind == ELSE) {
         skipRestOfBlockLine(reader);
         return true;
      }
      fail("Unexpected colon ':' in expression");
   case '[':
      flush(reader);
      skipSpaces(in);
      if (in.peek() == ']') {
         in.get();
         // After a value the brackets would be an index and need something inside; elsewhere they
         // make an empty list.
         if (reader.lastClass == OPERAND) {
            fail("Accessor operator ('[]') requires a parameter");
         }
         postfix.push_back(VemoObj(VemoObj::LIST_CONSTRUCTOR, 0));
         reader.lastClass = OPERAND;
         return false;
      }
      if (reader.lastClass == OPERAND) {
         // The accessor goes on the stack below its mark, so it is still waiting when the mark is
         // removed: x[0] becomes x, 0, LIST_ACCESS.
         pushOperator(functionToken(L::LIST_ACCESS));
         pushOperator(VemoObj(VemoObj::OPEN_INDEX_BRACKET, 1));
      }
      else {
         pushOperator(VemoObj(VemoObj::OPEN_LIST_BRACKET, 1));
      }
      reader.lastClass = OPERATOR;
      return false;
   case ']':
      flush(reader);
      pushOperator(VemoObj(VemoObj::CLOSE_SQUARE_BRACKET, 1));
      reader.lastClass = OPERAND;
      return false;
   case '\\':
      flush(reader);
      // The newline is swallowed but still counted, and false keeps the command open, so the
      // expression goes on in the next line.
      reader.skipLine();
      return false;
   default:
      if (isComparisonCharacter(reader.previous)) {
         flush(reader);
      }
      // A carriage return is dropped, so lines ending in "\r\n" read like those ending in "\n".
      if (c == '\r') {
         return false;
      }
      if (!isNameCharacter(c)) {
         const char symbol[2] = {static_cast<char>(c), '\0'};
         fail(pstring("Unrecognised symbol ('") + pstring(symbol) + pstring("')"));
      }
      append(c);
      return false;
   }
}

void VemoCommand::flush(Reader& reader)
{
   if (reader.length == 0) {
      return;
   }
   pstring token(reader.token);
   // The buffer is emptied before the token is classified, so the next character starts afresh.
   reader.length = 0;
   reader.token[0] = '\0';
   reader.lastClass = pushToken(token);
   if (reader.lastClass == KEYWORD) {
      reader.keywordClassified = true;
   }
}

void VemoCommand::readString(Reader& reader, int quote)
{
   char literal[maxToken + 1] = {};
   int length = 0;
   while (true) {
      int c = reader.in.get();
      // A string has to close on its own line; neither a newline nor the end of the input is taken
      // into it.
      if (c == EOF || c == '\n') {
         fail("No closing quote");
      }
      // An escaped quote stays in the text, backslash and all.
      if (c == quote && (length == 0 || literal[length - 1] != '\\')) {
         break;
      }
      if (length == maxToken) {
         fail(OVERLONG_MESSAGE);
      }
      literal[length++] = static_cast<char>(c);
   }
   postfix.push_back(VemoObj(pstring(literal)));
   reader.previous = quote;
   reader.previousSet = true;
}

// Reads the part "x in" of "for x in list", after the keyword and its space. The list itself is
// left in the stream and goes through parse like any other expression.
void VemoCommand::readForHeader(Reader& reader)
{
   std::istream& in = reader.in;
   skipSpaces(in);
   int c = in.peek();
   if (!isLetter(c) && c != '_') {
      fail(FOR_NAME_MESSAGE);
   }
   char name[maxToken + 1] = {};
   int length = 0;
   while (isLetter(in.peek()) || isDigit(in.peek()) || in.peek() == '_') {
      if (length == maxToken) {
         fail(OVERLONG_MESSAGE);
      }
      // Lowered as classify lowers its tokens, so that uses in the body find the name whatever
      // their case.
      name[length++] = static_cast<char>(lowered(in.get()));
   }
   if (in.get() != ' ') {
      fail(FOR_SYNTAX_MESSAGE);
   }
   int slot = script->addVariable();
   // The name goes into this command's own scope, where the body finds it. The header's list is
   // looked up from the parent, so in "for x in x" the second x is an outer one.
   names.insert_sorted(pstring(name), slot, 0);
   loopVariable = VemoObj(VemoObj::VARIABLE_REF, slot);
   skipSpaces(in);
   // The left test runs first, so the two reads take 'i' and then 'n' in that order.
   if (lowered(in.get()) != 'i' || lowered(in.get()) != 'n') {
      fail(FOR_SYNTAX_MESSAGE);
   }
   // "for x inside" is no "in" at all.
   int next = in.peek();
   if (isNameCharacter(next) || next == '.') {
      fail(FOR_SYNTAX_MESSAGE);
   }
   // The header has read past the character parse remembered, so the previous character is brought
   // up to date.
   reader.previous = 'n';
}

// After the colon only spaces, a carriage return and a comment may follow; "if x: y = 1" is
// refused.
void VemoCommand::skipRestOfBlockLine(Reader& reader)
{
   while (true) {
      int c = reader.in.get();
      switch (c) {
      case ' ':
      case '\r':
         break;
      case '#':
         reader.skipLine();
         return;
      case '\n':
         reader.lineCounter++;
         return;
      case EOF:
         return;
      case '\t':
         fail(TAB_MESSAGE);
      default:
         fail(EXECUTION_PART_MESSAGE);
      }
   }
}

// Puts one token where it belongs, on postfix or on the operator stack, and returns its class for
// the decisions in readCharacter. The tests run from the most specific to the least, and a token
// that none of them claims is a variable. objectPart marks the text before a dot, which cannot be
// a keyword.
int32_t VemoCommand::classify(pstring token, bool objectPart)
{
   token.make_lower();
   text = token;
   const VemoLabelTables& tables = VemoLabelTables::get();

   if (kind == UNKNOWN && !objectPart) {
      struct Keyword
      {
         const char* word;
         int32_t kind;
      };
      static const Keyword keywords[] = {{"return", RETURN}, {"for", FOR},  {"while", WHILE},
                                         {"if", IF},         {"elif", ELIF}, {"else", ELSE}};
      for (const Keyword& keyword : keywords) {
         if (token == pstring(keyword.word)) {
            kind = keyword.kind;
            return KEYWORD;
         }
      }
   }
   // The first word that is no keyword settles the kind, so a later "if" or "for" in the same
   // command is an ordinary name.
   if (kind == UNKNOWN) {
      kind = EXPRESSION;
   }

   // Numbers are tested before the dot is looked for, or "1.5" would be taken for member 5 of the
   // value 1.
   if (looksNumeric(token.c_str(), token.length())) {
      emitNumber(token);
      return NUMBER;
   }
   if (token == pstring("e")) {
      postfix.push_back(VemoObj::makeFloat(2.718281828459045));
      return NUMBER;
   }
   if (token == pstring("pi")) {
      postfix.push_back(VemoObj::makeFloat(3.141592653589793));
      return NUMBER;
   }
   if (token == pstring("true") || token == pstring("false")) {
      postfix.push_back(VemoObj::makeBoolean(token == pstring("true")));
      return NUMBER;
   }
   if (token == pstring("this")) {
      postfix.push_back(VemoObj(VemoObj::THIS));
      return OPERAND;
   }
   if (token == pstring("none")) {
      postfix.push_back(VemoObj());
      return OPERAND;
   }
   // Symbols arrive here too: "*" and "<=" were flushed as tokens and are looked up by their text.
   if (const VemoFuncLabel* label = tables.findName(token)) {
      pushOperator(functionToken(label->code));
      return OPERATOR;
   }
   int64_t dot = token.find(pstring("."));
   if (dot >= 0) {
      // With the dot in front, as in x[0].pop(), the object is already out in postfix or on the
      // stack. Otherwise the text before the dot is classified first, which puts the object ahead
      // of its member. Only the first dot splits, so "x.a.b" asks for a member called "a.b".
      if (dot > 0) {
         classify(token.substr(0, uint64_t(dot)), true);
      }
      pstring memberName = token.substr(uint64_t(dot) + 1);
      const VemoMemberFuncLabel* member = tables.findMember(memberName);
      if (member == nullptr) {
         fail(pstring("There is no known member function called ") + memberName);
      }
      pushOperator(functionToken(member->code));
      return OPERATOR;
   }
   const VemoMemberFuncLabel* member = tables.findMember(token);
   // The receiver mask is tested against the context's type while parsing. The same name parsed
   // under a context outside the mask becomes a variable instead.
   if (member != nullptr && (member->receiver & script->context.type) != 0) {
      // A member of the row the formula runs on, called without "this.":
      // it waits like a function for its argument.
      operatorStack.push_back(functionToken(member->code));
      postfix.push_back(VemoObj(VemoObj::THIS));
      return OPERATOR;
   }
   postfix.push_back(VemoObj(VemoObj::VARIABLE_REF, variableSlot(token)));
   return OPERAND;
}

// A float is read from the longest prefix that forms a decimal number, an
// integer from the leading digits; both in the C locale, whatever the
// process locale, and never as hexadecimal.
void VemoCommand::emitNumber(const pstring& token)
{
   const char* digits = token.c_str();
   if (token.find(pstring(".")) < 0 && token.find(pstring("e")) < 0) {
      postfix.push_back(VemoObj::makeInteger(token.to_int()));
      return;
   }
   uint64_t end = 0;
   while (isDigit(digits[end])) {
      end++;
   }
   if (digits[end] == '.') {
      end++;
      while (isDigit(digits[end])) {
         end++;
      }
   }
   if (digits[end] == 'e') {
      // The exponent counts only if a digit follows it: "2e-5" is taken whole, while "2e" stops
      // before the e and gives 2.0.
      uint64_t exponent = end + 1;
      if (digits[exponent] == '+' || digits[exponent] == '-') {
         exponent++;
      }
      if (isDigit(digits[exponent])) {
         while (isDigit(digits[exponent])) {
            exponent++;
         }
         end = exponent;
      }
   }
   postfix.push_back(VemoObj::makeFloat(token.substr(0, end).to_double()));
}

// Looks for the name from the parent outwards and creates it if no scope has it. New names go into
// the parent's scope, so the commands of a block share them; a name first used inside an "if" is
// not seen by the commands after that block.
int VemoCommand::variableSlot(const pstring& name)
{
   for (VemoCommand* scope = parent; scope != nullptr; scope = scope->parent) {
      int64_t found = scope->names.find_index(name);
      if (found >= 0) {
         return scope->names.value(size_t(found));
      }
   }
   int slot = script->addVariable();
   (parent != nullptr ? parent : this)->names.insert_sorted(name, slot, 0);
   return slot;
}

void VemoCommand::moveTopToPostfix()
{
   postfix.push_back(operatorStack.tail());
   operatorStack.pop_back();
}

void VemoCommand::pushOperator(const VemoObj& token)
{
   switch (token.type) {
   case VemoObj::OPEN_BRACKET:
   case VemoObj::OPEN_LIST_BRACKET:
   case VemoObj::OPEN_INDEX_BRACKET:
      operatorStack.push_back(token);
      return;
   case VemoObj::CLOSE_BRACKET:
   case VemoObj::CLOSE_SQUARE_BRACKET:
      closeGroup(token.type);
      return;
   case VemoObj::COMMA:
      // Finishes the element before the comma: in [1 + 2, 3] the ADD moves out and the mark's
      // count goes from 1 to 2. Without an open bracket nothing is counted, and finish refuses the
      // leftover value.
      while (operatorStack.size() > 0) {
         if (isBracketMark(operatorStack.tail())) {
            operatorStack.tail().word.integer++;
            return;
         }
         moveTopToPostfix();
      }
      return;
   default:
      break;
   }
   if (!isPrefix(token)) {
      int own = precedence(token);
      // Popping on equal precedence groups from the left: 8 - 3 - 2 is (8 - 3) - 2 = 3, and 2^3^2
      // is 8^2 = 64. A prefix skips this loop because its operand has not been read: in 2^-1 the
      // POWER has to stay below the sign.
      while (operatorStack.size() > 0 && precedence(operatorStack.tail()) >= own) {
         moveTopToPostfix();
      }
   }
   operatorStack.push_back(token);
}

// A closing mark moves the pending operators out to its opening mark, which
// must be of its own kind: brackets that cross are refused.
void VemoCommand::closeGroup(int32_t closer)
{
   while (operatorStack.size() > 0 && !isBracketMark(operatorStack.tail())) {
      moveTopToPostfix();
   }
   if (operatorStack.size() == 0) {
      // A surplus closing mark has nothing to close.
      return;
   }
   VemoObj opener = operatorStack.tail();
   bool parenthesis = opener.type == VemoObj::OPEN_BRACKET;
   // A square closer fits both a list mark and an index mark, so only round against square is
   // compared.
   if (parenthesis != (closer == VemoObj::CLOSE_BRACKET)) {
      fail(UNMATCHED_MESSAGE);
   }
   operatorStack.pop_back();
   int32_t count = opener.word.integer;
   switch (opener.type) {
   case VemoObj::OPEN_BRACKET:
      // Two or more elements make a tuple, while (5) is just 5. The tuple must be in postfix
      // before bindCall, as it is the argument: range(0, 5) becomes 0, 5, TUPLE_CONSTRUCTOR 2,
      // range.
      if (count >= 2) {
         postfix.push_back(VemoObj(VemoObj::TUPLE_CONSTRUCTOR, count));
      }
      bindCall();
      break;
   case VemoObj::OPEN_LIST_BRACKET:
      postfix.push_back(VemoObj(VemoObj::LIST_CONSTRUCTOR, count));
      break;
   default:
      // A single index is used as it stands; x[1, 2] hands the accessor a list of two.
      if (count >= 2) {
         postfix.push_back(VemoObj(VemoObj::LIST_CONSTRUCTOR, count));
      }
      break;
   }
}

// A function or member followed by its parenthesised argument is complete
// there, so that range(0, 5)[1] indexes the list that range made.
void VemoCommand::bindCall()
{
   if (operatorStack.size() == 0 || operatorStack.tail().type != VemoObj::FUNCTION) {
      return;
   }
   // Arithmetic operators are FUNCTION tokens too, but have to keep waiting: in 2 * (3 + 4)^2 the
   // closing bracket must not release the MULTIPLY.
   int32_t category = L::categoryOf(codeOf(operatorStack.tail()));
   if (category == L::FUNCTION || category == L::MEMBER) {
      moveTopToPostfix();
   }
}

void VemoCommand::finish()
{
   while (operatorStack.size() > 0) {
      if (isBracketMark(operatorStack.tail())) {
         // A mark still on the stack was never closed.
         fail(UNMATCHED_MESSAGE);
      }
      moveTopToPostfix();
   }
   if (postfix.size() == 0) {
      // Only an "else" may stand without an expression; "return" or "if" alone is refused.
      if (kind != ELSE) {
         fail(PARTIAL_MESSAGE);
      }
      return;
   }
   if (kind == ELSE) {
      // An else has nothing to evaluate: a statement on its line would be
      // dropped without a word.
      fail(EXECUTION_PART_MESSAGE);
   }
   // A command made only of strings or empty lists never reaches classify, so its kind is still
   // open here.
   if (kind == UNKNOWN) {
      kind = EXPRESSION;
   }
   // Walking back from the last element, the expression that it ends must
   // take in every element; values that no operator consumes (as in "1, 2")
   // are a mistake. Missing operands are left to the evaluation, which
   // reports them.
   int64_t needed = 1;
   int64_t position = int64_t(postfix.size()) - 1;
   for (; position >= 0; position--) {
      // Each element supplies one value and asks for those it takes. For "1 + 2", stored as 1, 2,
      // ADD, needed goes 2, 1, 0 and reaches 0 at position 0. For "1, 2" it reaches 0 at position
      // 1, with the first value left over.
      needed += operandsTaken(postfix[size_t(position)]) - 1;
      if (needed == 0) {
         break;
      }
   }
   if (needed == 0 && position > 0) {
      fail(PARTIAL_MESSAGE);
   }
}

// The root's indentation of -1 is below that of any line, so the climb to a parent in parse stops
// there at the latest.
VemoScript::VemoScript(const VemoObj& context_) : root(this, nullptr, VemoCommand::BLOCK, -1, 0), context(context_)
{
   VemoLabelTables::get();
}

// Returns the index of the new slot. Commands keep that index, which holds until parse clears the
// variables.
int VemoScript::addVariable()
{
   variables.push_back(VemoObj());
   return int(variables.size()) - 1;
}

bool VemoScript::parse(std::istream& in)
{
   // The machine drops its programs before the commands and variables are cleared.
   if (m_machine) {
      m_machine->forgetPrograms();
   }
   variables.clear_and_free();
   errors.clear_and_free();
   root.children.clear_and_free();
   root.names.clear_and_free();
   VemoCommand* current = &root;
   int32_t lineCounter = 0;

   auto failWith = [this](const pstring& message, int32_t line) {
      // The line is taken by value, because callers pass command.line and clearing the tree
      // destroys that command.
      errors.push_back(VemoError(message, line));
      // A failed formula keeps no half-read commands that could be run.
      root.children.clear_and_free();
      root.names.clear_and_free();
      return false;
   };

   while (true) {
      int32_t indentation = 0;
      while (true) {
         int c = in.peek();
         if (c == EOF) {
            // Only the end of the input between commands succeeds, so a text of blank lines and
            // comments gives an empty tree and true.
            return true;
         }
         if (c == '\n') {
            in.get();
            indentation = 0;
            lineCounter++;
         }
         else if (c == '\r') {
            in.get();
         }
         else if (c == ' ') {
            in.get();
            indentation++;
         }
         else if (c == '#' || c == '\\') {
            while (c != EOF && c != '\n') {
               c = in.get();
            }
            // Blank and comment lines have no say in the nesting; the count starts again on the
            // line after them.
            indentation = 0;
            lineCounter++;
         }
         else {
            break;
         }
      }

      VemoCommand* parent = current;
      // Climbs to the nearest command indented less than this line. After an "if" at 0, a line at
      // 4 is its child, and so is a later one at 2; a line at 0 climbs past it to the root.
      while (indentation <= parent->indentation) {
         parent = parent->parent;
      }
      // The command joins the tree before it is read; if reading fails, failWith clears it away
      // with the rest.
      parent->children.push_back(
          std::make_unique<VemoCommand>(this, parent, VemoCommand::UNKNOWN, indentation, lineCounter).release());
      VemoCommand& command = parent->children.tail();
      try {
         lineCounter = command.parse(in, lineCounter);
      }
      catch (const VemoError& error) {
         // An error without a line of its own is put on the line where the command began.
         return failWith(error.message, error.line == -1 ? command.line : error.line);
      }
      catch (const std::bad_alloc&) {
         return failWith("Out of memory", command.line);
      }
      catch (const pexception& error) {
         if (error.error_code() != pexception::MEMORY_ALLOCATION) {
            throw;
         }
         return failWith("Out of memory", command.line);
      }

      size_t siblings = parent->children.size();
      // The kind of the sibling just before decides whether an "else" or "elif" may stand here.
      // The first command of a block has none and counts as UNKNOWN.
      int32_t before = siblings >= 2 ? parent->children[siblings - 2].kind : int32_t(VemoCommand::UNKNOWN);
      switch (command.kind) {
      case VemoCommand::FOR:
      case VemoCommand::WHILE:
      case VemoCommand::IF:
         current = &command;
         break;
      case VemoCommand::ELSE:
         if (before != VemoCommand::FOR && before != VemoCommand::WHILE && before != VemoCommand::IF &&
             before != VemoCommand::ELIF) {
            return failWith("'Else' must be preceded by an 'if','for' or 'while'", command.line);
         }
         current = &command;
         break;
      case VemoCommand::ELIF:
         if (before != VemoCommand::IF && before != VemoCommand::ELIF) {
            return failWith("'Elif' must be preceded by an 'if' condition", command.line);
         }
         current = &command;
         break;
      default:
         // A plain command opens no block, so a deeper line after it becomes its sibling, not its
         // child.
         current = parent;
         break;
      }
   }
}

pstring VemoScript::getLastErrorMessage() const
{
   if (errors.size() == 0) {
      return pstring();
   }
   const VemoError& last = errors.tail();
   // Lines are counted from 0 and shown from 1; -1 means that the error belongs to no line and
   // leaves the suffix off.
   if (last.line == -1) {
      return last.message;
   }
   return last.message + pstring(" on line ") + pstring(int(last.line) + 1, pstring("%d"));
}
