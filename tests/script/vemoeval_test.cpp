#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "script/vemoscript.h"
#include "script_test_values.h"

namespace {

using namespace scripttest;

// The outcome of one evaluation, as the user would read it: the value
// printed, or the error with its line.
std::string evaluated(const std::string& formula, const VemoObj& context = VemoObj())
{
   VemoScript script(context);
   std::istringstream in(formula);
   if (!script.parse(in)) {
      return "parse error: " + std::string(script.getLastErrorMessage().c_str());
   }
   try {
      return show(script.evaluate());
   }
   catch (const VemoError& error) {
      script.errors.push_back(error);
      return "error: " + std::string(script.getLastErrorMessage().c_str());
   }
}

struct Case
{
   const char* formula;
   const char* expected;
};

void expectEach(std::initializer_list<Case> cases)
{
   for (const Case& c : cases) {
      EXPECT_EQ(evaluated(c.formula), c.expected) << c.formula;
   }
}

TEST(VemoEvaluator, ValuesAndAssignments)
{
   expectEach({
       {"x = 5", "none"},
       {"x = 5\nx", "5"},
       {"X = 2\nx * 3", "6"},
       {"x = [1, 2]\nx[0] = 5\nx", "[5, 2]"},
       {"x = [[1], 2]\nx[0][0] = 'a'\nx", "[['a'], 2]"},
       {"x = [1, 2]\nx[-1] = 7\nx", "[1, 7]"},
       {"x = [1]\ny = x\ny.append(2)\nx", "[1, 2]"},
       {"x = 1 > 2 and false\nx", "false"},
       {"'abc'[1]", "'b'"},
       {"[1, 2, 3][1 + 1]", "3"},
       {"(1, 'a')", "(1, 'a')"},
       {"[]", "[]"},
       {"-sqrt(4)", "-2f"},
       {"-2 ^ 2", "4f"},
       {"2 ^ 3 ^ 2", "64f"},
       {"1 + 2.5", "3.5f"},
       {"a = 1\nb = 0\na and b or 1", "true"},
       {"not 0", "true"},
       {"none is none", "1"},
       {"x = []\nx is x", "true"},
       {"x = 1\nx = x + 1\nx", "2"},
       {"pi > 3 and e < 3", "true"},
       // Only the last expression or return that ran gives the value.
       {"1\n2\nx = 3", "none"},
   });
}

TEST(VemoEvaluator, ErrorsNameEachEnclosingOperatorAndTheLine)
{
   expectEach({
       {"y + 1", "error: In '+' operator: Cannot add an uninitialised variable to an integer on line 1"},
       {"1 +", "error: In '+' operator: Missing argument on line 1"},
       {"x = 1\n-", "error: In '-' operator: Missing argument on line 2"},
       {"y = 'ab'\ny[0] = 'c'", "error: In '=' operator: Cannot assign to constant, function or none on line 2"},
       {"1 = 2", "error: In '=' operator: Cannot assign to constant, function or none on line 1"},
       {"(1, 2)[0]", "error: In '[]' operator: Cannot be applied to a tuple on line 1"},
       {"x = [1]\nx[3]", "error: In '[]' operator: Index out of range on line 2"},
       {"x = [1]\nx['a']", "error: In '[]' operator: Cannot convert a string to an integer value on line 2"},
       {"'ab'[2]", "error: In '[]' operator: String index out of range on line 1"},
       {"1 + 2 * 'a'", "error: In '+' operator: In '*' operator: Cannot multiply an integer by a string on line 1"},
       {"x = 1\ny = 2\nx / 0", "error: In '/' operator: Integer divide by zero error on line 3"},
       {"-'a'", "error: In '-' operator: Cannot minus a string on line 1"},
       {"not 'a'", "error: In 'not' operator: Cannot convert a string to a boolean value on line 1"},
       {"1 && 'a'", "error: In 'and' operator: Cannot convert a string to a boolean value on line 1"},
       {"1 || 'a'", "true"},
       {"'a' or 1", "error: In 'or' operator: Cannot convert a string to a boolean value on line 1"},
       {"none == 0", "error: In '==' operator: Cannot compare none with an integer using '==' on line 1"},
       {"sqrt('a') + 1", "error: In '+' operator: In 'sqrt' function: Cannot convert a string to a floating point "
                         "number on line 1"},
       {"x = [1, 2 / 0]", "error: In '=' operator: In '/' operator: Integer divide by zero error on line 1"},
       // Conversions made by the runner itself carry no line.
       {"if 'a'\n  1", "error: Cannot convert a string to a boolean value"},
       {"x = 0\nwhile [1]\n  x", "error: Cannot convert a list to a boolean value"},
   });
}

// An expression of numbers alone runs without the value stack; inside a
// list maker it needs the stack. Both must give the same value, or the same
// error apart from the accessor's prefix, for every operator and kind.
TEST(VemoEvaluator, NumberExpressionsAgreeWithTheFullEvaluator)
{
   const char* expressions[] = {
       "7 / 2", "-7 / 2", "7 / -2", "7 % -3", "-7 % 2", "7.5 % 2", "1.5 % 0", "2 ^ 3", "2 ^ 0.5", "1 + 2.5",
       "3 * 1.5 - 0.1", "1 / 0", "1 % 0", "1.0 / 0", "0.0 / 0 < 1", "1e308 * 10", "2147483647 + 1",
       "(-2147483647 - 1) / -1", "(-2147483647 - 1) % -1", "-(-2147483647 - 1)", "65536 * 65536",
       "true + 1", "true + false", "true - false", "true * 2", "1 < 2.5", "2.5 <= 2", "3 > 2", "2 >= 2.0",
       "1 == 1.0", "1 != 1.0", "true == true", "true < false", "1 > 0 > -1", "sqrt(-1) == sqrt(-1)",
       "sqrt(-1) != sqrt(-1)", "not 0.0", "not (0.0 / 0)", "1 and 0", "0 or 2.5", "0.0 and true", "-(2 > 1)",
       "+true", "-2.5", "ln(0)", "log(-1)", "atan(1) * 4", "asin(2)", "(1 > 0) ^ 2", "sqrt(true)",
       "cos(1) * sin(2) / tan(3) + acos(0.5)", "y + 1", "y < 1", "-y", "not y", "sqrt(y)",
   };
   // The full evaluator's outcome of a formula in which `@` stands for the
   // expression.
   auto throughAList = [](const std::string& formula, const std::string& expression) {
      const size_t at = formula.find('@');
      std::string outcome = evaluated(formula.substr(0, at) + "[" + expression + "][0]" + formula.substr(at + 1));
      const std::string accessor = "In '[]' operator: ";
      const size_t prefix = outcome.find(accessor);
      if (prefix != std::string::npos) {
         outcome.erase(prefix, accessor.size());
      }
      return outcome;
   };
   for (const char* expression : expressions) {
      for (const std::string formula : {"@", "x = @\nx", "x = 1\nif @\n  x = 2\nx"}) {
         const size_t at = formula.find('@');
         EXPECT_EQ(evaluated(formula.substr(0, at) + expression + formula.substr(at + 1)),
                   throughAList(formula, expression))
             << formula << " with " << expression;
      }
   }
   // Variables that hold other kinds send the expression back to the full
   // evaluator, which refuses them with their own words.
   expectEach({
       {"y = 'a'\ny + 1", "error: In '+' operator: Cannot add a string to an integer on line 2"},
       {"y = [1]\ny * 2", "error: In '*' operator: Cannot multiply a list by an integer on line 2"},
       {"y = 'a'\nz = 2\nz = y\nz", "'a'"},
       {"y = [1]\ny = 2\ny + 1", "3"},
       {"y = 2\ny = y * 1.5\ny", "3f"},
   });
}

TEST(VemoEvaluator, ControlFlow)
{
   expectEach({
       {"x = 2\nif x == 1\n  return 'a'\nelif x == 2\n  return 'b'\nelse\n  return 'c'", "'b'"},
       {"x = 3\nif x == 1\n  return 'a'\nelif x == 2\n  return 'b'\nelse\n  return 'c'", "'c'"},
       // A true if keeps its elifs and else from running, whatever its body
       // left behind.
       {"r = []\nif true\n  if false\n    r.append(1)\nelif true\n  r.append(2)\nelse\n  r.append(3)\nr", "[]"},
       {"r = []\nfor i in range(0, 3)\n  r.append(i * i)\nr", "[0, 1, 4]"},
       {"r = []\nfor i in (1, 2)\n  r.append(i)\nelse\n  r.append('else')\nr", "['else']"},
       {"r = []\nfor i in []\n  r.append(i)\nelse\n  r.append('else')\nr", "['else']"},
       {"r = []\nfor i in 'ab'\n  r.append(i)\nr", "[]"},
       {"r = []\nfor i in [1]\n  r.append(i)\nelse\n  r.append('else')\nr", "[1]"},
       {"i = 0\nwhile i < 5\n  i = i + 1\ni", "5"},
       {"r = []\nwhile false\n  r.append(1)\nelse\n  r.append('else')\nr", "['else']"},
       {"if true\n  for i in [1, 2, 3]\n    if i == 2\n      return i * 10\n5", "20"},
       {"i = 0\nwhile true\n  i = i + 1\n  if i == 3\n    return i\n", "3"},
       // A body that shortens its list stops the loop at the list's end.
       {"x = [1, 2, 3, 4]\nn = 0\nfor i in x\n  x.pop()\n  n = n + 1\nn", "2"},
       // One that lengthens it walks only the elements it began with.
       {"x = [1, 2]\nfor i in x\n  x.append(i * 10)\nx", "[1, 2, 10, 20]"},
       // The loop's own variables start each pass uninitialised.
       {"r = []\nfor i in [1, 2]\n  if i == 2\n    r.append(t is none)\n  t = i\nr", "[0]"},
   });
}

TEST(VemoEvaluator, BuiltInFunctions)
{
   expectEach({
       {"sqrt(16)", "4f"},
       {"sqrt(-1) == sqrt(-1)", "false"},
       {"log(100)", "2f"},
       {"ln(1)", "0f"},
       {"sqrt 4 + 5", "7f"},
       {"cos(0) + sin(0) + tan(0) + asin(0) + acos(1) + atan(0)", "1f"},
       {"x = random()\nx >= 0 and x <= 1", "true"},
       {"random(1)", "error: In 'random' function: Does not take any parameters on line 1"},
       {"len('abc')", "3"},
       {"len([1, [2, 3]])", "2"},
       {"len((1, 2, 3))", "3"},
       {"len(5)", "error: In 'len' function: Cannot get the length of an integer on line 1"},
       {"range(0, 5)", "[0, 1, 2, 3, 4]"},
       {"range(1, 10, 3)", "[1, 4, 7]"},
       {"range(5, 0, -2)", "[5, 3, 1]"},
       {"range(10, 0, -3)", "[10, 7, 4, 1]"},
       {"range(3, 3)", "[]"},
       {"range(5, 0)", "[]"},
       {"range([0, 2])", "[0, 1]"},
       {"range(0, 10, 0)", "error: In 'range' function: Range cannot have a step of 0 on line 1"},
       {"range(5)", "error: In 'range' function: Cannot get the length of an integer on line 1"},
       {"range(1, 2, 3, 4)", "error: In 'range' function: Range takes either 2 or 3 parameters on line 1"},
       {"range('ab')", "error: In 'range' function: Range takes either 2 or 3 parameters on line 1"},
       {"range(0, 100000000)", "error: In 'range' function: Range cannot make more than 67108864 integers on line 1"},
       {"len(range(-2147483647, 2147483647, 1073741824))", "4"},
   });
}

TEST(VemoEvaluator, ListMembers)
{
   expectEach({
       {"x = [1, 2, 3]\nx.pop()", "3"},
       {"x = [1, 2, 3]\nx.pop()\nx", "[1, 2]"},
       {"x = [1, 2, 3]\nx.pop(0)\nx", "[2, 3]"},
       {"x = [1, 2, 3]\nx.pop(-1)", "3"},
       {"x = (1, 2)\nx.pop()\nx", "(1)"},
       {"x = [1, 2, 3]\nx.pop(5)", "error: In list 'pop' function: Index out of range on line 2"},
       {"[].pop()", "error: In list 'pop' function: List is empty on line 1"},
       {"x = [1]\nx.append([2])\nx", "[1, [2]]"},
       {"x = [1]\nx.extend((2, 3))\nx", "[1, 2, 3]"},
       {"x = [1, 2]\nx.extend(x)\nx", "[1, 2, 1, 2]"},
       {"x = [1]\nx.extend(5)", "error: In list 'extend' function: Parameter must be a list not an integer on line 2"},
       {"x = [1, 2]\nx.clear()\nx", "[]"},
       {"x = [1]\nx.clear(1)", "error: In list 'clear' function: Does not take any parameters on line 2"},
       {"y = 5\ny.append(1)", "error: In list 'append' function: Not a member function of integer on line 2"},
       {"y = 'a'\ny.pop()", "error: In list 'pop' function: Not a member function of string on line 2"},
   });
}

// Lists that hold themselves, or each other, are freed with the script:
// the leak checker of the sanitised build watches this.
TEST(VemoEvaluator, ListsThatHoldThemselvesAreFreed)
{
   expectEach({
       {"x = []\nx.append(x)\nx[0] is x", "true"},
       {"x = [1]\nx[0] = x\nlen(x[0][0][0])", "1"},
       {"a = [1]\nb = [a]\na.append(b)\nlen(a[1][0])", "2"},
       {"a = [1]\nb = [a, a]\na.extend(b)\nlen(a)", "3"},
       {"a = [0]\nm = [a]\na[0] = m\nlen(m)", "1"},
   });
   // Many short-lived cycles within one evaluation.
   EXPECT_EQ(evaluated("i = 0\nwhile i < 20000\n  a = [i]\n  a.append(a)\n  i = i + 1\ni"), "20000");
   // A cycle made by one row is gone before the next row begins.
   VemoScript script;
   std::istringstream in("x = [[]]\nx[0].append(x)\nlen(x)");
   ASSERT_TRUE(script.parse(in));
   for (int k = 0; k < 3; k++) {
      EXPECT_EQ(show(script.evaluate()), "1");
   }
}

TEST(VemoEvaluator, DeepExpressionsAndBlocksRunWithoutRecursion)
{
   const int depth = 20000;
   std::string sum = "1";
   for (int k = 1; k < depth; k++) {
      sum += "+1";
   }
   EXPECT_EQ(evaluated(sum), "20000");
   EXPECT_EQ(evaluated(std::string(depth, '(') + "7" + std::string(depth, ')')), "7");
   EXPECT_EQ(evaluated("x = " + std::string(depth, '[') + std::string(depth, ']') + "\n1"), "1");
   std::string ifs;
   const int blocks = 1500;
   for (int k = 0; k < blocks; k++) {
      ifs += std::string(size_t(k), ' ') + "if true\n";
   }
   ifs += std::string(size_t(blocks), ' ') + "return 9\n";
   EXPECT_EQ(evaluated(ifs), "9");
}

// What a formula builds is bounded like its loops: one list, one string,
// and all that one evaluation holds at once. The limits are lowered here so
// that the cases stay small; the defaults are those a machine holds with
// room to spare.
TEST(VemoEvaluator, ListsAndStringsThatWouldFillTheMachineAreRefused)
{
   struct Case
   {
      const char* formula;
      int64_t listLength;
      int64_t stringLength;
      int64_t valueBytes;
      const char* expected;
   };
   const int64_t lists = VemoScript::maxListLength;
   const int64_t strings = VemoScript::maxStringLength;
   const int64_t bytes = VemoScript::maxValueBytes;
   const Case cases[] = {
       {"x = [1]\nwhile true\n  x.extend(x)", 1 << 16, strings, bytes,
        "error: In list 'extend' function: List cannot hold more than 65536 elements on line 3"},
       {"s = 'a'\nwhile true\n  s = s + s", lists, 1 << 16, bytes,
        "error: In '=' operator: In '+' operator: String cannot be longer than 65536 characters on line 3"},
       {"x = range(0, 100)\nx.append(1)", 100, strings, bytes,
        "error: In list 'append' function: List cannot hold more than 100 elements on line 2"},
       {"range(0, 101)", 100, strings, bytes,
        "error: In 'range' function: Range cannot make more than 100 integers on line 1"},
       {"x = [1]\nwhile true\n  x.extend(x)", lists, strings, 1 << 20,
        "error: In list 'extend' function: The formula's lists and strings would take more than 1048576 bytes "
        "on line 3"},
       // Many lists, each well within the length allowed.
       {"y = []\nwhile true\n  y.append(range(0, 1000))", lists, strings, 1 << 22,
        "error: In list 'append' function: In 'range' function: The formula's lists and strings would take more "
        "than 4194304 bytes on line 3"},
       {"s = 'ab'\ny = []\nwhile true\n  y.append(s + s)", lists, strings, 1 << 20,
        "error: In list 'append' function: In '+' operator: The formula's lists and strings would take more than "
        "1048576 bytes on line 4"},
       {"s = 'abc'\ny = []\nwhile true\n  y.append(s[1])", lists, strings, 1 << 20,
        "error: In list 'append' function: In '[]' operator: The formula's lists and strings would take more "
        "than 1048576 bytes on line 4"},
       // What is made and let go again counts only while it is held:
       // cycles that nothing else holds, and strings built a character at a
       // time, come to many times the limit.
       {"i = 0\nwhile i < 1000\n  a = [i]\n  a.append(a)\n  a.extend(range(0, 300))\n  i = i + 1\ni", lists,
        strings, 1 << 19, "1000"},
       {"s = ''\ni = 0\nwhile i < 3000\n  s = s + 'a'\n  i = i + 1\nlen(s)", lists, strings, 1 << 16, "3000"},
   };
   for (const Case& c : cases) {
      VemoScript script;
      script.listLengthLimit = c.listLength;
      script.stringLengthLimit = c.stringLength;
      script.valueBytesLimit = c.valueBytes;
      std::istringstream in(c.formula);
      ASSERT_TRUE(script.parse(in)) << c.formula;
      std::string outcome;
      try {
         outcome = show(script.evaluate());
      }
      catch (const VemoError& error) {
         script.errors.push_back(error);
         outcome = "error: " + std::string(script.getLastErrorMessage().c_str());
      }
      EXPECT_EQ(outcome, c.expected) << c.formula;
   }
}

TEST(VemoEvaluator, WhileLoopThatNeverEndsIsStopped)
{
   // The passes are counted exactly; a lowered limit shows it without
   // making 67,108,864 of them.
   VemoScript script;
   script.loopPassLimit = 1000;
   std::istringstream in("n = [0]\nwhile true\n  n[0] = n[0] + 1\n  if n[0] > 1000\n    return 'too many'");
   ASSERT_TRUE(script.parse(in));
   try {
      script.evaluate();
      FAIL() << "the loop ended";
   }
   catch (const VemoError& error) {
      EXPECT_EQ(std::string(error.message.c_str()), "Infinite loop");
      EXPECT_EQ(error.line, 1);
   }
   EXPECT_EQ(VemoScript::maxLoopPasses, 67108864);
}

} // namespace
