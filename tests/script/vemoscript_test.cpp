/*
 * Checks how VemoScript turns formula text into a tree of commands, each with its expression in
 * postfix order, and which message a rejected formula leaves behind. Parsed runs the parser in its
 * constructor, and helpers render the outcome as one line of text, so many tests are tables of
 * formula and expected string run through expectEach. postfixOf shows the postfix of a single
 * command, treeOf the nesting of commands with their kinds and lines, and valueOf computes
 * arithmetic by walking a postfix backwards. ok has to be looked at before a command is indexed,
 * because a failed parse leaves the root without children.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "script/vemofunclabel.h"
#include "script/vemoops.h"
#include "script/vemoscript.h"
#include "script_test_values.h"
#include "tests/support/commalocale.h"

namespace {

using namespace scripttest;
using L = VemoFuncLabel;

// Only the type is set. That is enough for the parser to accept row members such as value('x')
// without an object in front and to put "this" there itself.
VemoObj rowContext()
{
   VemoObj row;
   row.type = VemoObj::SHAPE_MAP_OBJECT;
   return row;
}

// A formula parsed with the context of a formula run (a row of a shape
// map) unless told otherwise.
struct Parsed
{
   VemoScript script;
   bool ok;

   // Parsing happens here and the result is only stored, not asserted, so the same type serves
   // formulas that must parse and formulas that must fail.
   explicit Parsed(const std::string& text, const VemoObj& context = rowContext()) : script(context)
   {
      std::istringstream in(text);
      ok = script.parse(in);
   }

   // The index is not checked, so callers first make sure that ok is true and that the command
   // exists.
   VemoCommand& command(size_t k) { return script.root.children[k]; }
   // Empty when no error was recorded; otherwise the text of the most recent one, with its line
   // number if it has one.
   std::string error() const { return script.getLastErrorMessage().c_str(); }
};

// The postfix as text, first element first: literals as show() prints them,
// variables as $slot, operators by name ("neg" and "pos" for the signs),
// makers as list<n> and tuple<n>.
std::string postfixOf(const VemoCommand& command)
{
   std::string text;
   for (size_t k = 0; k < command.postfix.size(); k++) {
      const VemoObj& element = command.postfix[k];
      std::string piece;
      switch (element.type) {
      case VemoObj::VARIABLE_REF:
         // Slots are numbered in the order the names are first met, so "x = y = 1" starts with $0
         // for x and $1 for y.
         piece = "$" + std::to_string(element.word.integer);
         break;
      case VemoObj::THIS:
         piece = "this";
         break;
      case VemoObj::LIST_CONSTRUCTOR:
         piece = "list" + std::to_string(element.word.integer);
         break;
      case VemoObj::TUPLE_CONSTRUCTOR:
         piece = "tuple" + std::to_string(element.word.integer);
         break;
      case VemoObj::FUNCTION:
         // The signs get words of their own so that they stand apart from the two-operand
         // operators: "a - -1" reads "$0 1 neg -".
         if (element.word.integer == L::NEGATIVE) {
            piece = "neg";
         }
         else if (element.word.integer == L::POSITIVE) {
            piece = "pos";
         }
         else {
            // The code needs an entry in the label tables, since the result of the lookup is
            // dereferenced at once.
            piece = VemoLabelTables::get().findCode(element.word.integer)->name.c_str();
         }
         break;
      default:
         // The expected strings rely on show() marking floats with a trailing f, which is what
         // separates 2f from the integer 2.
         piece = show(element);
         break;
      }
      text += (k == 0 ? "" : " ") + piece;
   }
   return text;
}

std::string postfixOf(const std::string& formula)
{
   Parsed parsed(formula);
   EXPECT_TRUE(parsed.ok) << formula << ": " << parsed.error();
   // The marker text makes the caller's comparison fail with something readable, where indexing
   // command 0 after a failed parse would reach for a command that does not exist.
   if (!parsed.ok || parsed.script.root.children.size() != 1) {
      return "(not one command)";
   }
   return postfixOf(parsed.command(0));
}

// Enough of an evaluator to show what an arithmetic postfix computes:
// literals, the arithmetic operators and sqrt.
VemoObj evaluateFrom(const VemoCommand& command, int64_t& position)
{
   // The postfix is read from its end, and position is shared by the whole recursion, so each call
   // consumes exactly its own subexpression and leaves position just before it. For "10 - 4 - 3"
   // the postfix is 10 4 - 3 -: the last minus takes 3 as its right operand, then the inner minus
   // as its left, which gives 6, and the result is 3.
   const VemoObj& element = command.postfix[size_t(position--)];
   if (element.type != VemoObj::FUNCTION) {
      return element;
   }
   const int32_t code = element.word.integer;
   // These two take a single operand. Reading a second one would consume an element that belongs
   // to the enclosing operator.
   if (code == L::NEGATIVE || code == L::SQRT) {
      VemoObj operand = evaluateFrom(command, position);
      // The square root is a float even for an integer operand, which is why "sqrt 4 + 5" comes
      // out as 7f and not 7.
      return code == L::NEGATIVE ? vemoops::negative(operand) : VemoObj::makeFloat(std::sqrt(operand.toDouble()));
   }
   // Read backwards, the right operand comes first. Swapping these two lines would turn 10 - 4
   // into 4 - 10.
   VemoObj right = evaluateFrom(command, position);
   VemoObj left = evaluateFrom(command, position);
   switch (code) {
   case L::ADD:
      return vemoops::add(left, right);
   case L::SUBTRACT:
      return vemoops::subtract(left, right);
   case L::MULTIPLY:
      return vemoops::multiply(left, right);
   case L::DIVIDE:
      return vemoops::divide(left, right);
   case L::POWER:
      return vemoops::power(left, right);
   default:
      ADD_FAILURE() << "operator not covered by the test evaluator";
      return VemoObj();
   }
}

std::string valueOf(const std::string& formula)
{
   Parsed parsed(formula);
   EXPECT_TRUE(parsed.ok) << formula << ": " << parsed.error();
   if (!parsed.ok) {
      return "(no parse)";
   }
   const VemoCommand& command = parsed.command(0);
   // Signed, because the walk ends one step before the first element, at -1.
   int64_t position = int64_t(command.postfix.size()) - 1;
   VemoObj value = evaluateFrom(command, position);
   // A position of -1 proves that the postfix is exactly one expression; a higher value would mean
   // that elements were left over.
   EXPECT_EQ(position, -1) << formula;
   return show(value);
}

struct TextCase {
   std::string formula;
   std::string expected;
};

// The type of render also picks the overload: postfixOf and treeOf each exist for a command and
// for a string, and only the string version fits this pointer. A mismatch does not stop the loop,
// so one run reports each failing formula.
void expectEach(std::initializer_list<TextCase> cases, std::string (*render)(const std::string&))
{
   for (const TextCase& c : cases) {
      EXPECT_EQ(render(c.formula), c.expected) << c.formula;
   }
}

// A decimal point or an exponent makes a float, even with no digits after it, as in "7." and "2e".
// Reading stops at the first character that cannot continue the number, so "1.5.2" gives 1.5f, and
// an integer that is too large is held at INT_MAX. Named constants ignore case.
TEST(VemoScriptNumbers, LiteralsReadAsIntegersOrFloats)
{
   expectEach(
       {
       {"1e-5", "1.0000000000000001e-05f"},
       {"2.5e3", "2500f"},
       {"2.5E+3", "2500f"},
       {"10", "10"},
       {".5", "0.5f"},
       {"3x", "3"},
       {"7.", "7f"},
       {"1.5.2", "1.5f"},
       // Decimal only: the prefix before the x is the number.
       {"0x1.8", "0f"},
       {"2e", "2f"},
       {"99999999999", std::to_string(INT_MAX)},
       {"e", "2.7182818284590451f"},
       {"PI", "3.1415926535897931f"},
       {"true", "true"},
       {"False", "false"},
       {"none", "none"},
       {"this", "this"},
       },
       postfixOf);
   // The space ends the number after "2e", so the minus that follows is a subtraction with 3 as
   // its right operand.
   EXPECT_EQ(postfixOf("2e -3"), "2f 3 -") << "an exponent sign must follow the e at once";
}

TEST(VemoScriptNumbers, SameUnderACommaDecimalLocale)
{
   const std::string formula = "x = 2.5e3 + .5 * 1e-2 - 7.25";
   // Computed before the locale changes, so that it can serve as the reference for the second
   // parse below.
   const std::string expected = postfixOf(formula);
   ScopedCommaLocale comma;
   if (!comma.active()) {
      GTEST_SKIP() << "no locale with a ',' decimal point could be set";
   }
   EXPECT_EQ(postfixOf(formula), expected);
   // A fixed expectation besides the comparison: a reader that took ',' as the decimal point would
   // stop at the '.' and lose the fraction.
   EXPECT_EQ(postfixOf("2.5"), "2.5f");
}

// What stands before a sign decides its meaning, not the spacing: "a -1" is a subtraction because
// a is an operand. At the start, after an operator, comma or opening bracket, and after return,
// the sign belongs to the value that follows.
TEST(VemoScriptOperators, SignsAreUnaryAfterAnOperatorOrBracket)
{
   expectEach(
       {
       {"a = -1", "$0 1 neg ="},
       {"b * -2", "$0 2 neg *"},
       {"(-3)", "3 neg"},
       {"[1, -2]", "1 2 neg list2"},
       {"a -1", "$0 1 -"},
       {"a - -1", "$0 1 neg -"},
       {"a<-1", "$0 1 neg <"},
       {"return -1", "1 neg"},
       {"+a", "$0 pos"},
       {"1 + +2", "1 2 pos +"},
       },
       postfixOf);
}

// "or" binds tighter than "and", so "a and b or c" means a and (b or c). Operators of one level
// group from the left, even '=': "x = y = 1" is (x = y) = 1. "not" is looser than "==" but applies
// first after "is". Brackets build a tuple only when there is a comma, while square brackets build
// a list even for one element; as an accessor, a single index stays bare and several become a
// list. The name e is the constant, which is why f is $4 in the long case.
TEST(VemoScriptOperators, PrecedenceAndGrouping)
{
   expectEach(
       {
       {"a and b or c", "$0 $1 $2 or and"},
       {"a or b and c", "$0 $1 or $2 and"},
       {"a && b || c", "$0 $1 $2 or and"},
       {"not a == b", "$0 $1 == not"},
       {"!a", "$0 not"},
       {"a is not b", "$0 $1 not is"},
       {"a = b < c + d * e ^ f", "$0 $1 $2 $3 2.7182818284590451f $4 ^ * + < ="},
       {"x = y = 1", "$0 $1 = 1 ="},
       {"a<=b", "$0 $1 <="},
       {"a>=b", "$0 $1 >="},
       {"a==b", "$0 $1 =="},
       {"a!=b", "$0 $1 !="},
       {"a > b", "$0 $1 >"},
       {"a=b", "$0 $1 ="},
       {"a<.5", "$0 0.5f <"},
       {"a % b / c", "$0 $1 % $2 /"},
       {"x[0][1]", "$0 0 [] 1 []"},
       {"-x[0]", "$0 0 [] neg"},
       {"x[i + 1]", "$0 $1 1 + []"},
       {"x[1, 2]", "$0 1 2 list2 []"},
       {"(1, 2)", "1 2 tuple2"},
       {"(1 + 2) * 3", "1 2 + 3 *"},
       {"[]", "list0"},
       {"[[1], []]", "1 list1 list0 list2"},
       {"1 + 2)", "1 2 +"},
       {"a&&b", "$0"},
       },
       postfixOf);
}

// Each call leaves exactly one argument: none for empty brackets, the value itself for one, a
// tuple for several. A member finds its object below that argument, and a row function written
// without an object gets "this" there. In "setvalue('a', mark() + 1)" the first "this" serves
// setvalue, the second serves mark, and tuple2 joins 'a' with the sum.
TEST(VemoScriptOperators, FunctionsAndMembersTakeOneArgument)
{
   expectEach(
       {
       {"sqrt 4 + 5", "4 sqrt 5 +"},
       {"-sqrt(4)", "4 sqrt neg"},
       {"sqrt sqrt(16)", "16 sqrt sqrt"},
       {"range(0, 5)", "0 5 tuple2 range"},
       {"range(0, 5)[1]", "0 5 tuple2 range 1 []"},
       {"len(x) * 2", "$0 len 2 *"},
       {"random()", "none random"},
       {"x.pop()", "$0 none pop"},
       {"x.pop()[0]", "$0 none pop 0 []"},
       {"-x.pop(0)", "$0 0 pop neg"},
       {"x.append(1 + 2)", "$0 1 2 + append"},
       {"x.pop().append(1)", "$0 none pop 1 append"},
       {"this.value('a')", "this 'a' value"},
       {"-value('x')", "this 'x' value neg"},
       {"VALUE('Ref Number')", "this 'Ref Number' value"},
       {"setvalue('a', mark() + 1)", "this 'a' this none mark 1 + tuple2 setvalue"},
       {"connections()[0].value('a')", "this none connections 0 [] 'a' value"},
       },
       postfixOf);
}

// The values make the grouping visible: "2 ^ 3 ^ 2" is (2 ^ 3) ^ 2 = 64, and "-2 ^ 2" is (-2) ^ 2
// = 4 because the sign binds tighter than the power. "7 / 2 * 2" is 6, since integer division
// first gives 3.
TEST(VemoScriptOperators, ArithmeticComputesAsTheUserWrites)
{
   expectEach(
       {
       {"2 ^ 3 ^ 2", "64f"},
       {"-2 ^ 2", "4f"},
       {"-sqrt(4)", "-2f"},
       {"sqrt 4 + 5", "7f"},
       {"1 + 2 * 3", "7"},
       {"(1 + 2) * 3", "9"},
       {"10 - 4 - 3", "3"},
       {"7 / 2 * 2", "6"},
       {"2 * -3", "-6"},
       },
       valueOf);
}

TEST(VemoScriptNames, VariablesAndKeywordsIgnoreCaseButTextsKeepIt)
{
   Parsed parsed("X = 1\nx\nvalue('Ref Number')\ns = \"Mixed Case\"\nt = 'It\\'s'");
   ASSERT_TRUE(parsed.ok) << parsed.error();
   ASSERT_EQ(parsed.script.root.children.size(), 5u);
   EXPECT_EQ(postfixOf(parsed.command(0)), "$0 1 =");
   EXPECT_EQ(postfixOf(parsed.command(1)), "$0");
   EXPECT_EQ(postfixOf(parsed.command(2)), "this 'Ref Number' value");
   EXPECT_EQ(postfixOf(parsed.command(3)), "$1 'Mixed Case' =");
   EXPECT_EQ(postfixOf(parsed.command(4)), "$2 'It\\'s' =") << "an escaped quote keeps its backslash";
   // x, s and t: X and x share one slot, and quoted text never creates a variable.
   EXPECT_EQ(parsed.script.variables.size(), 3u);
}

TEST(VemoScriptNames, RowMembersNeedARowContext)
{
   // Without a row as context there is no implied "this", so value followed by a bracket is
   // treated as an unknown function.
   Parsed plain("value('x')", VemoObj());
   EXPECT_FALSE(plain.ok);
   EXPECT_EQ(plain.error(), "value is not a known function name on line 1");
   // With no bracket after it, value is an ordinary variable name.
   Parsed named("value = 3", VemoObj());
   ASSERT_TRUE(named.ok) << named.error();
   EXPECT_EQ(postfixOf(named.command(0)), "$0 3 =");
   // postfixOf parses with the row context, yet no "this" appears: the object written before the
   // dot takes its place.
   EXPECT_EQ(postfixOf("x.value('a')"), "$0 'a' value");
}

TEST(VemoScriptStructure, EmptyAndCommentOnlyFormulasHaveNoCommands)
{
   // An empty formula is a valid one. A line that starts with a backslash counts as a note here,
   // just like one that starts with #.
   for (const char* formula : {"", "\n\n", "   \n", "# just a note", "  # note\n\\ also a note\n\n  # more"}) {
      Parsed parsed(formula);
      EXPECT_TRUE(parsed.ok) << formula;
      EXPECT_EQ(parsed.script.root.children.size(), 0u) << formula;
   }
}

// The tree as text: each command as kind:line[postfix] with its children
// in braces.
std::string treeOf(const VemoCommand& command)
{
   // The kind is printed as its number. In the expected trees 1 is the root, 2 a plain expression,
   // 3 return, 4 for, 5 while, 6 if, 7 elif and 8 else. Stored lines count from 0, so 1 is added
   // to match the line numbers in the messages.
   std::string text = std::to_string(command.kind) + ":" + std::to_string(command.line + 1);
   if (command.postfix.size() > 0) {
      text += "[" + postfixOf(command) + "]";
   }
   if (command.children.size() > 0) {
      text += "{";
      for (size_t k = 0; k < command.children.size(); k++) {
         text += (k == 0 ? "" : " ") + treeOf(command.children[k]);
         // Each child holds the address of its parent, so rendering a tree also checks these links
         // at every level.
         EXPECT_EQ(command.children[k].parent, &command);
      }
      text += "}";
   }
   return text;
}

std::string treeOf(const std::string& formula)
{
   Parsed parsed(formula);
   EXPECT_TRUE(parsed.ok) << formula << ": " << parsed.error();
   return treeOf(parsed.script.root);
}

TEST(VemoScriptStructure, IndentationNestsUnderBlockCommands)
{
   expectEach(
       {
       {"if a\n  b = 1\n  c = 2\nd = 3", "1:1{6:1[$0]{2:2[$1 1 =] 2:3[$2 2 =]} 2:4[$3 3 =]}"},
       {"if a:\n  b = 1\n  c = 2\nd = 3", "1:1{6:1[$0]{2:2[$1 1 =] 2:3[$2 2 =]} 2:4[$3 3 =]}"},
       // More indentation under a line that opens no block changes nothing.
       {"a = 1\n    b = 2\n  c = 3", "1:1{2:1[$0 1 =] 2:2[$1 2 =] 2:3[$2 3 =]}"},
       // A comment line's indentation does not count.
       {"if a\n        # note\n  b\nc", "1:1{6:1[$0]{2:3[$1]} 2:4[$2]}"},
       {"if a\n  # note\n\n  b", "1:1{6:1[$0]{2:4[$1]}}"},
       {"while a\n  if b:  # note\n    return c\n  elif d\n    x\n  else\n    y\nz",
        "1:1{5:1[$0]{6:2[$1]{3:3[$2]} 7:4[$3]{2:5[$4]} 8:6{2:7[$5]}} 2:8[$6]}"},
       {"for i in x\n  y\nelse:\n  z", "1:1{4:1[$1]{2:2[$2]} 8:3{2:4[$3]}}"},
       {"while a\n  b\nelse\n  c", "1:1{5:1[$0]{2:2[$1]} 8:3{2:4[$2]}}"},
       {"for i in range(3):\r\n  y\r\nelse:  # none\r\n  z", "1:1{4:1[3 range]{2:2[$1]} 8:3{2:4[$2]}}"},
       {"x = 1 + \\\n  2\ny", "1:1{2:1[$0 1 2 + =] 2:3[$1]}"},
       {"x = 1\r\nif x\r\n  y = 2\r\n", "1:1{2:1[$0 1 =] 6:2[$0]{2:3[$1 2 =]}}"},
       {"x = 1 # note\ny", "1:1{2:1[$0 1 =] 2:2[$1]}"},
       {"'a' + 'b'", "1:1{2:1['a' 'b' +]}"},
       {"[]", "1:1{2:1[list0]}"},
       },
       treeOf);
}

TEST(VemoScriptStructure, NamesBelongToTheBlockThatFirstUsesThem)
{
   // Slots follow first use: item 0, list 1, total 2, inner 3. Back outside the loop, total and
   // item are not found in the root's names and become 4 and 5, which gives six variables.
   Parsed parsed("FOR Item IN list\n  total = item\n  if item\n    inner = total\ntotal\nitem");
   ASSERT_TRUE(parsed.ok) << parsed.error();
   VemoCommand& loop = parsed.command(0);
   EXPECT_EQ(loop.kind, VemoCommand::FOR);
   ASSERT_EQ(loop.loopVariable.type, VemoObj::VARIABLE_REF);
   const int item = loop.loopVariable.word.integer;
   // The loop's list is looked up outside the loop.
   EXPECT_EQ(postfixOf(loop), "$1");
   EXPECT_EQ(item, 0);
   const std::string inside = postfixOf(loop.children[0]);
   EXPECT_EQ(inside, "$2 $0 =");
   // The nested block sees the names of the loop around it, so total is still $2 here, while inner
   // is new.
   EXPECT_EQ(postfixOf(loop.children[1].children[0]), "$3 $2 =");
   // Outside the loop the same names are new, outer variables.
   EXPECT_EQ(postfixOf(parsed.command(1)), "$4");
   EXPECT_EQ(postfixOf(parsed.command(2)), "$5");
   EXPECT_EQ(parsed.script.variables.size(), 6u);
   EXPECT_EQ(loop.names.size(), 2u) << "item and total";
   // The name is stored in lower case although the formula writes Item; a result of 0 or more
   // means it was found.
   EXPECT_GE(loop.names.find_index(pstring("item")), 0);
}

TEST(VemoScriptStructure, CopiesAnswerToTheirOwnParent)
{
   Parsed parsed("if a\n  if b\n    c");
   ASSERT_TRUE(parsed.ok);
   // A copy has to point its children at itself. treeOf compares each parent with the command it
   // is walking, so links that still led to the original tree would fail in the next check even if
   // both texts were equal.
   VemoCommand copy(parsed.script.root);
   EXPECT_EQ(treeOf(copy), treeOf(parsed.script.root));
   EXPECT_NE(&copy.children[0], &parsed.script.root.children[0]);
}

TEST(VemoScriptErrors, MessagesWithTheLineWhereTheCommandBegan)
{
   // 128 characters is the longest accepted name or quoted text, and 129 the first length refused.
   // The refusals are in the table, the accepted lengths after the loop.
   const std::string long128(128, 'a');
   const std::string long129(129, 'a');
   const TextCase cases[] = {
       {"x = 1\n\ty = 2", "Tab character found: please use only spaces to indent lines on line 2"},
       {"x = 1\n  \t# note", "Tab character found: please use only spaces to indent lines on line 2"},
       {"if x:\t", "Tab character found: please use only spaces to indent lines on line 1"},
       {"x = 'abc", "No closing quote on line 1"},
       {"x = 1\ny = 'ab\ncd'", "No closing quote on line 2"},
       {"x = " + long129, "Overlong string of characters on line 1"},
       {"x = '" + long129 + "'", "Overlong string of characters on line 1"},
       {"for " + long129 + " in y\n  z", "Overlong string of characters on line 1"},
       {"foo(3)", "foo is not a known function name on line 1"},
       // The text is the last name, number or operator read.
       {"x = 'a'(3)", "= is not a known function name on line 1"},
       {"(a)(b)", "a is not a known function name on line 1"},
       {"pi(2)", "Cannot treat a number as if it were a function on line 1"},
       {"3(2)", "Cannot treat a number as if it were a function on line 1"},
       {"x.foo()", "There is no known member function called foo on line 1"},
       {"x.", "There is no known member function called  on line 1"},
       {"x[]", "Accessor operator ('[]') requires a parameter on line 1"},
       {"if x: y = 1", "'For', 'if', 'else', etc cannot have execution part on same line; insert a new line "
                       "after ':' on line 1"},
       {"if x\n  y\nelse y = 1", "'For', 'if', 'else', etc cannot have execution part on same line; insert a "
                                 "new line after ':' on line 3"},
       {"x = 1:", "Unexpected colon ':' in expression on line 1"},
       {"x = 1 $ 2", "Unrecognised symbol ('$') on line 1"},
       {"x = {1}", "Unrecognised symbol ('{') on line 1"},
       {"for 1 in x", "'For' command expecting variable name on line 1"},
       {"for(x)", "'For' command expecting variable name on line 1"},
       {"for", "'For' command expecting variable name on line 1"},
       {"for:\n  x", "'For' command expecting variable name on line 1"},
       {"for x[1] in y", "Command expecting syntax 'for xyz in'... on line 1"},
       {"for x on y", "Command expecting syntax 'for xyz in'... on line 1"},
       {"for x inside", "Command expecting syntax 'for xyz in'... on line 1"},
       {"for x", "Command expecting syntax 'for xyz in'... on line 1"},
       {"(1 + 2", "Unmatched brackets on line 1"},
       {"x = [1, (2]", "Unmatched brackets on line 1"},
       {"(1]", "Unmatched brackets on line 1"},
       {"[1)", "Unmatched brackets on line 1"},
       {"x = (1 + \\\n 2\n", "Unmatched brackets on line 1"},
       {"if", "Partial or missing command on line 1"},
       {"while\n  x", "Partial or missing command on line 1"},
       {"return", "Partial or missing command on line 1"},
       {"for x in\n  y", "Partial or missing command on line 1"},
       {"x = 1, 2", "Partial or missing command on line 1"},
       {"1 2", "Partial or missing command on line 1"},
       {")", "Partial or missing command on line 1"},
       {"else\n  x = 1", "'Else' must be preceded by an 'if','for' or 'while' on line 1"},
       {"x = 1\n\n# note\nelse\n  y", "'Else' must be preceded by an 'if','for' or 'while' on line 4"},
       {"if a\n  b\nelse\n  c\nelse\n  d", "'Else' must be preceded by an 'if','for' or 'while' on line 5"},
       {"if a\n  else\n    b", "'Else' must be preceded by an 'if','for' or 'while' on line 2"},
       {"elif x\n  y", "'Elif' must be preceded by an 'if' condition on line 1"},
       {"for x in y\n  z\nelif w\n  v", "'Elif' must be preceded by an 'if' condition on line 3"},
       {"x = 1 + \\\n  2\ny = (", "Unmatched brackets on line 3"},
   };
   for (const TextCase& c : cases) {
      Parsed parsed(c.formula);
      EXPECT_FALSE(parsed.ok) << c.formula;
      EXPECT_EQ(parsed.error(), c.expected) << c.formula;
      // Exactly one error: parsing ends at the first problem and does not collect later ones.
      EXPECT_EQ(parsed.script.errors.size(), 1u);
      EXPECT_EQ(parsed.script.root.children.size(), 0u) << "a failed parse keeps no commands";
   }
   EXPECT_TRUE(Parsed("x = " + long128).ok);
   EXPECT_TRUE(Parsed("x = '" + long128 + "'").ok);
}

TEST(VemoScriptErrors, TabsInsideTextsAndCommentsAreAccepted)
{
   // The tab rule covers only the code part of a line. A tab in front of a # is still refused, as
   // in the table above, while one after the # or between quotes is kept out of the check.
   for (const char* formula : {"x = 'a\tb'", "# a\tb", "x = 1 # a\tb", "if x: # a\tb\n  y", "x = \"\t\""}) {
      Parsed parsed(formula);
      EXPECT_TRUE(parsed.ok) << formula << ": " << parsed.error();
   }
}

TEST(VemoScriptErrors, MessageWithoutALineHasNoLineNumber)
{
   VemoScript script;
   EXPECT_EQ(std::string(script.getLastErrorMessage().c_str()), "");
   script.errors.push_back(VemoError("Cannot convert none to a floating point number", -1));
   EXPECT_EQ(std::string(script.getLastErrorMessage().c_str()), "Cannot convert none to a floating point number");
   // The earlier error stays in the list; the newest one is reported.
   script.errors.push_back(VemoError("In '/' operator: Integer divide by zero error", 2));
   EXPECT_EQ(std::string(script.getLastErrorMessage().c_str()),
             "In '/' operator: Integer divide by zero error on line 3");
}

TEST(VemoScriptErrors, ReparsingStartsAfresh)
{
   VemoScript script(rowContext());
   std::istringstream bad("x = (");
   EXPECT_FALSE(script.parse(bad));
   std::istringstream good("y = 1\nz = y");
   ASSERT_TRUE(script.parse(good));
   EXPECT_EQ(script.errors.size(), 0u);
   EXPECT_EQ(script.variables.size(), 2u);
   // y gets slot 0 again. Variables or errors left from the failed parse would shift the slots or
   // change the counts above.
   EXPECT_EQ(treeOf(script.root), "1:1{2:1[$0 1 =] 2:2[$1 $0 =]}");
}

} // namespace

namespace {

// Brackets and signs nest on the operator stack, never on the call stack.
TEST(VemoScriptStructure, DeepNestingParsesWithoutRecursion)
{
   // Deep enough that a parser calling itself once or more per level would risk running out of
   // call stack.
   const int depth = 20000;
   struct Case {
      std::string formula;
      // Round brackets add nothing, so one literal remains. Nested lists give one maker per level,
      // the innermost for zero elements. Signs give one operator each plus the literal. In the
      // last case the first '[' is the accessor and the others make lists: x, 0, depth - 1 makers
      // and the accessor add up to depth + 2.
      size_t postfixLength;
   };
   const Case cases[] = {
       {std::string(depth, '(') + "1" + std::string(depth, ')'), 1},
       {std::string(depth, '[') + "]" + std::string(depth - 1, ']'), depth},
       {std::string(depth, '-') + "1", depth + 1},
       {"x" + std::string(depth, '[') + "0" + std::string(depth, ']'), size_t(depth) + 2},
   };
   for (const Case& c : cases) {
      Parsed parsed(c.formula);
      // An assertion, not an expectation, because the next line indexes command 0, which a failed
      // parse does not have.
      ASSERT_TRUE(parsed.ok) << parsed.error();
      EXPECT_EQ(parsed.command(0).postfix.size(), c.postfixLength);
   }
}

} // namespace
