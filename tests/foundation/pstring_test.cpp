/*
 * Exercises pstring from construction and ordering to searching, number conversion, line reading
 * and the stored binary form. Each test builds its own strings, mostly from a table of inputs and
 * expected results. Results pass through small helpers before the comparison: one copies the bytes
 * by length, one turns a thrown pexception into its number, and two produce the stored form. Much
 * of the checking is about the buffer: when a string has none, when an old one is reused, and how
 * far a new one may grow.
 */
#include "foundation/pstring.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "tests/support/commalocale.h"
#include "tests/support/selfassign.h"

namespace {

// Copies by length instead of stopping at the first NUL, so a comparison also sees embedded NULs
// and a wrong length.
std::string text(const pstring& s)
{
   return std::string(s.c_str(), s.length());
}

// The binary form of any bytes, NULs included.
std::string binaryRecord(const std::string& bytes)
{
   std::string record;
   uint64_t n = bytes.size();
   // The length goes first as four bytes, lowest byte first. 200000 is 0x00030D40 and becomes 40
   // 0D 03 00.
   for (int i = 0; i < 4; i++) {
      record += static_cast<char>((n >> (8 * i)) & 0xFF);
   }
   return record + bytes;
}

// Gives 0 when the action returns normally. Exceptions that are not a pexception pass through, and
// gtest then fails the test.
int errorCode(const std::function<void()>& action)
{
   try {
      action();
   } catch (const pexception& e) {
      return e.error_code();
   }
   return 0;
}

TEST(PstringBasics, EmptyStringsHaveNoBufferAndAnEmptyTextView)
{
   const pstring fromNothing;
   // The cast picks the narrow constructor, because a bare nullptr would fit the wide-character
   // one just as well.
   const pstring fromNull(static_cast<const char*>(nullptr));
   const pstring fromEmpty("");
   const pstring copied(fromEmpty);
   for (const pstring* s : {&fromNothing, &fromNull, &fromEmpty, &copied}) {
      EXPECT_EQ(s->capacity(), 0u);
      EXPECT_EQ(s->length(), 0u);
      EXPECT_TRUE(s->empty());
      ASSERT_NE(s->c_str(), nullptr);
      EXPECT_STREQ(s->c_str(), "");
   }
   // Joining two empty strings must not allocate just to hold a terminator.
   EXPECT_EQ((pstring() + pstring()).capacity(), 0u);
}

TEST(PstringBasics, AssigningEmptyClearsTheOldText)
{
   pstring s("old text");
   const pstring nothing;
   s = nothing;
   EXPECT_EQ(s.length(), 0u);
   EXPECT_STREQ(s.c_str(), "");
   EXPECT_GT(s.capacity(), 0u) << "a large enough buffer is kept";

   pstring t("abc");
   // Assigning through the helper must leave the text intact. An assignment that cleared the
   // target before copying would lose it.
   assignToItself(t);
   EXPECT_EQ(text(t), "abc");
}

TEST(PstringBasics, CopiesAreDeepAndDropTheConsumedFront)
{
   pstring line("key=value");
   // Taking the key leaves "value" as the text of line. The copy made next has capacity 6, five
   // letters and the terminator, so the consumed "key=" is not carried along.
   pstring key = line.take_token('=');
   pstring copy(line);
   EXPECT_EQ(text(copy), "value");
   EXPECT_EQ(copy.capacity(), 6u) << "exactly length + 1";
   // Writing to the copy shows that the two strings do not share a buffer.
   copy.at(0) = 'V';
   EXPECT_EQ(text(line), "value");

   pstring assigned("a much longer text than needed");
   uint64_t capacity = assigned.capacity();
   assigned = line;
   EXPECT_EQ(text(assigned), "value");
   EXPECT_EQ(assigned.capacity(), capacity) << "assignment reuses a large enough buffer";

   pstring moved(std::move(assigned));
   EXPECT_EQ(text(moved), "value");
   // Reading a moved-from string is deliberate here: pstring promises that it is empty, not merely
   // valid.
   EXPECT_TRUE(assigned.empty());
}

TEST(PstringBasics, ConcatenationJoinsTexts)
{
   pstring a("Ref");
   pstring joined = a + " Number";
   EXPECT_EQ(text(joined), "Ref Number");
   // Three letters, seven from " Number" and the terminator make 11.
   EXPECT_EQ(joined.capacity(), 11u);
   EXPECT_EQ(text(pstring() + a), "Ref");
}

TEST(PstringBasics, AtRaisesPastTheEnd)
{
   pstring s("ab");
   EXPECT_EQ(s.at(1), 'b');
   // An index equal to the length is already out of range, so at() does not hand out the
   // terminator.
   EXPECT_EQ(errorCode([&] { s.at(2); }), 4098);
   EXPECT_EQ(errorCode([&] { pstring().at(0); }), 4098);
   // A handler for pexception receives the string's exception too.
   EXPECT_THROW(s.at(2), pstring::exception);
   EXPECT_THROW(s.at(2), pexception);
}

TEST(PstringOrder, BytesCompareAsSignedCharacters)
{
   struct Case
   {
      std::string a;
      std::string b;
      int order; // -1 a < b, 0 equal, 1 a > b
   };
   const Case cases[] = {
       {"", "", 0},
       {"", "a", -1},
       {"abc", "abc", 0},
       {"ab", "abc", -1},
       {"abd", "abc", 1},
       {"\xe9t\xe9", "abc", -1}, // 0xE9 is negative
       {"\x80", "\x7f", -1},
       {"Zebra", "apple", -1},   // case-sensitive
       {std::string("a\0b", 3), std::string("a\0c", 3), -1},
   };
   for (const Case& c : cases) {
      pstring a(c.a.c_str());
      pstring b(c.b.c_str());
      // The constructor takes just a pointer and cannot see past a NUL. For "a\0b" the size is 3
      // but strlen gives 1, and this difference selects the rows that must be loaded through
      // read().
      if (c.a.size() != std::strlen(c.a.c_str())) {
         // Build texts with NUL bytes through the binary form.
         std::istringstream io(binaryRecord(c.a) + binaryRecord(c.b));
         a.read(io);
         b.read(io);
      }
      // All four operators are held to the same expected order, so they cannot contradict one
      // another.
      EXPECT_EQ(a < b, c.order < 0) << c.a << " vs " << c.b;
      EXPECT_EQ(a > b, c.order > 0) << c.a << " vs " << c.b;
      EXPECT_EQ(a == b, c.order == 0) << c.a << " vs " << c.b;
      EXPECT_EQ(a != b, c.order != 0) << c.a << " vs " << c.b;
   }
   pstring withBuffer("x");
   withBuffer = pstring("");
   EXPECT_TRUE(withBuffer == pstring()) << "empty strings are equal whatever their buffers";
}

TEST(PstringOrder, SortedListsFollowTheSignedOrder)
{
   pqvector<pstring> names;
   for (const char* name : {"b", "\xe9l\xe9ment", "", "a", "ab", "B"}) {
      names.insert_sorted(pstring(name), 0);
   }
   std::vector<std::string> order;
   for (size_t i = 0; i < names.size(); i++) {
      order.push_back(text(names[i]));
   }
   // As a signed character 0xE9 is -23, so the accented name sorts before 'B' (66) and 'a' (97).
   // The empty string comes before them all.
   EXPECT_EQ(order, (std::vector<std::string>{"", "\xe9l\xe9ment", "B", "a", "ab", "b"}));
   EXPECT_EQ(names.find_index(pstring("ab")), 4);
   // A duplicate is reported as -1 instead of a position.
   EXPECT_EQ(names.insert_sorted(pstring("a"), 0), -1) << "names stay unique";
}

TEST(PstringSearch, FindsTheFirstWholeOccurrence)
{
   struct Case
   {
      const char* text;
      const char* pattern;
      uint64_t from;
      // The match must end at or before this offset, not merely start before it. In "abcabc" the
      // first "bc" covers offsets 1 and 2 and ends at 3, so a limit of 2 rejects it and 3 accepts
      // it.
      uint64_t to;
      int64_t expected;
   };
   const Case cases[] = {
       {"aab", "ab", 0, UINT64_MAX, 1},
       {"abcabc", "bc", 2, UINT64_MAX, 4},
       {"abcabc", "bc", 0, 2, -1}, // would cross to
       {"abcabc", "bc", 0, 3, 1},
       {"abc", "c", 0, 100, 2},    // to beyond the length is clamped
       {"abc", "", 0, UINT64_MAX, -1},
       {"abc", "abcd", 0, UINT64_MAX, -1},
       {"abc", "a", 5, UINT64_MAX, -1},
       {"", "a", 0, UINT64_MAX, -1},
   };
   for (const Case& c : cases) {
      EXPECT_EQ(pstring(c.text).find(c.pattern, c.from, c.to), c.expected)
          << c.text << " / " << c.pattern;
   }
   pstring consumed("xx,abc");
   consumed.take_token(',');
   EXPECT_EQ(consumed.find("b"), 1) << "offsets count from the start of the text";
}

TEST(PstringSearch, SubstrCutsWithinTheText)
{
   struct Case
   {
      uint64_t offset;
      uint64_t count;
      const char* expected;
   };
   // The count of UINT64_MAX guards against overflow: offset 1 plus that count wraps to 0, so a
   // plain sum cannot serve as the end. Offsets at or beyond the length give an empty text, not an
   // error.
   const Case cases[] = {
       {0, 3, "abc"}, {2, 2, "cd"}, {3, 100, "def"}, {1, UINT64_MAX, "bcdef"},
       {6, 1, ""},    {99, 1, ""},  {2, 0, ""},
   };
   pstring s("abcdef");
   for (const Case& c : cases) {
      EXPECT_EQ(text(s.substr(c.offset, c.count)), c.expected) << c.offset << "," << c.count;
   }
}

TEST(PstringSearch, TakeTokenWalksTheFields)
{
   pstring line("one\ttwo\t\tlast");
   std::vector<std::string> fields;
   // Each call removes one field together with its separator, so the loop ends by itself. The two
   // adjacent tabs yield an empty field, which must not be taken for the end.
   while (!line.empty()) {
      fields.push_back(text(line.take_token('\t')));
   }
   EXPECT_EQ(fields, (std::vector<std::string>{"one", "two", "", "last"}));
   EXPECT_EQ(text(line.take_token('\t')), "") << "a used-up string gives empty pieces";
   EXPECT_TRUE(line.empty());

   pstring noSeparator("whole");
   // Without a separator the whole remaining text is the piece, and nothing is left over.
   EXPECT_EQ(text(noSeparator.take_token(',')), "whole");
   EXPECT_TRUE(noSeparator.empty());

   // A separator at the very end is consumed with the piece before it. A loop that runs until the
   // string is empty therefore sees no extra empty field.
   pstring trailing("a,");
   EXPECT_EQ(text(trailing.take_token(',')), "a");
   EXPECT_TRUE(trailing.empty());

   // A separator may be several characters long and is removed as a whole, whether passed as a
   // literal or as a pstring. After the first call "y := z" remains.
   pstring words("x := y := z");
   EXPECT_EQ(text(words.take_token(" := ")), "x");
   EXPECT_EQ(text(words.take_token(pstring(" := "))), "y");
   EXPECT_EQ(text(words), "z");
   EXPECT_EQ(text(words.take_token(" := ")), "z");
   EXPECT_TRUE(words.empty());

   pstring endsInSeparator("k==");
   EXPECT_EQ(text(endsInSeparator.take_token("==")), "k");
   EXPECT_TRUE(endsInSeparator.empty());
}

TEST(PstringSearch, TokenizeKeepsEmptyFieldsAsTheTablesNeedThem)
{
   struct Case
   {
      const char* input;
      char separator;
      // When set, a run of separators counts as one. A leading run still produces one empty piece,
      // so "  Version   300 " gives three pieces and a text of spaces alone gives a single empty
      // one.
      bool merge;
      std::vector<std::string> pieces;
   };
   const Case cases[] = {
       {"a\tb\t\tc", '\t', false, {"a", "b", "", "c"}},
       {"a\tb\t", '\t', false, {"a", "b"}},           // no empty last piece
       {"\ta", '\t', false, {"", "a"}},
       {"\t\t", '\t', false, {"", ""}},
       {"", '\t', false, {}},
       {"x,,y", ',', false, {"x", "", "y"}},
       {"  Version   300 ", ' ', true, {"", "Version", "300"}},
       {"Columns 3", ' ', true, {"Columns", "3"}},
       {"   ", ' ', true, {""}},
       {"solo", ' ', true, {"solo"}},
   };
   for (const Case& c : cases) {
      const pstring source(c.input);
      // Unlike take_token, this works on a const string and consumes nothing.
      pqvector<pstring> pieces = source.tokenize(c.separator, c.merge);
      std::vector<std::string> got;
      for (size_t i = 0; i < pieces.size(); i++) {
         got.push_back(text(pieces[i]));
      }
      EXPECT_EQ(got, c.pieces) << c.input;
      EXPECT_EQ(text(source), c.input) << "the string itself is unchanged";
   }
}

TEST(PstringCase, CapitaliseWordsKeepsQuotesAndEndsWordsAtDigits)
{
   struct Case
   {
      const char* input;
      const char* expected;
   };
   // Letters after the first in a word are lowered, so "INTEGRATION" becomes "Integration". A
   // digit ends a word: in "r3m" the m starts a new one and gives "R3M". Quoted text keeps its
   // case, and the byte 0xE9 is left alone.
   const Case cases[] = {
       {"visual INTEGRATION [hh]", "Visual Integration [Hh]"},
       {"line length", "Line Length"},
       {"r3m width", "R3M Width"},
       {"name \"KEEP this\" after", "Name \"KEEP this\" After"},
       {"caf\xe9 ole", "Caf\xe9 Ole"},
       {"", ""},
   };
   for (const Case& c : cases) {
      pstring s(c.input);
      EXPECT_EQ(text(s.capitalise_words()), c.expected) << c.input;
   }
   pstring lower("MiXeD \xc9T\xc9 42");
   lower.make_lower();
   EXPECT_EQ(text(lower), "mixed \xc9t\xc9 42") << "only ASCII letters change";
   pstring padded("  \tindented");
   padded.ltrim();
   EXPECT_EQ(text(padded), "\tindented") << "only spaces are trimmed";
}

TEST(PstringNumbers, ConvertsTheLeadingNumber)
{
   struct Case
   {
      const char* input;
      double asDouble;
      int asInt;
   };
   // Both conversions skip leading spaces and ignore what follows the number. They can stop at
   // different places: in "2.5e1m" the double takes the exponent and gives 25, while the int stops
   // at the point and gives 2. Integers out of range are clamped to the nearest limit.
   const Case cases[] = {
       {"", 0.0, 0},
       {"2.5e1m", 25.0, 2},
       {"  -7.25", -7.25, -7},
       {"42\t13", 42.0, 42},
       {"3,5", 3.0, 3},
       {"99999999999", 99999999999.0, INT_MAX},
       {"-99999999999", -99999999999.0, INT_MIN},
   };
   for (const Case& c : cases) {
      EXPECT_EQ(pstring(c.input).to_double(), c.asDouble) << c.input;
      EXPECT_EQ(pstring(c.input).to_int(), c.asInt) << c.input;
   }
   // Text without a leading number raises an error, even a single space, whereas the empty string
   // above converts to 0.
   for (const char* bad : {"abc", "-", " ", "x1", "\xe9"}) {
      EXPECT_EQ(errorCode([&] { pstring(bad).to_double(); }), 4099) << bad;
      EXPECT_EQ(errorCode([&] { pstring(bad).to_int(); }), 4099) << bad;
   }
}

TEST(PstringNumbers, FormatsOneValue)
{
   struct Case
   {
      double value;
      const char* format;
      const char* expected;
   };
   // Text around the conversion is kept, and "%%" prints a percent sign without counting as a
   // conversion. With "%.f" there are no decimals, so 1.5 is rounded to 2.
   const Case doubles[] = {
       {2.5, "%.2f", "2.50"},
       {1234.5678, "%.4f", "1234.5678"},
       {1.5, "%.f", "2"},
       {400.0, " R%.f metric", " R400 metric"},
       {0.125, "> %f", "> 0.125000"},
       {-3.0, "%lf", "-3.000000"},
       {7.0, "100%% of %g", "100% of 7"},
   };
   for (const Case& c : doubles) {
      EXPECT_EQ(text(pstring(c.value, c.format)), c.expected) << c.format;
   }
   EXPECT_EQ(text(pstring(42, "%d")), "42");
   // The width of 16 includes the sign, so "-42" is preceded by 13 spaces.
   EXPECT_EQ(text(pstring(-42, "% 16d")), "             -42");
   EXPECT_EQ(pstring(7, "%d").capacity(), 2u + 16u);

   pstring huge(1e300, "%f");
   // 1e300 has 301 digits before the point; the point and six decimals add 7.
   EXPECT_EQ(huge.length(), 301u + 7u) << "a long result grows the buffer, never overruns it";
   EXPECT_EQ(text(huge).substr(0, 4), "1000");
}

TEST(PstringNumbers, RefusesFormatsThatDoNotFitOneValue)
{
   // Each format would make printf read something other than the one int passed: another type, a
   // second value, a width argument or no value at all. Such a mismatch is undefined behaviour in
   // C, so the format has to be refused before it is used.
   for (const char* bad : {"%s", "%d %d", "%n", "%*d", "no conversion", "%ld", "%f", "%"}) {
      EXPECT_THROW(pstring(1, bad), std::invalid_argument) << bad;
   }
   // "%.*f" wants an extra int for the precision and "%Lf" a long double, so neither matches a
   // single double.
   for (const char* bad : {"%d", "%s", "%.*f", "%Lf", "%f%f"}) {
      EXPECT_THROW(pstring(1.0, bad), std::invalid_argument) << bad;
   }
}

TEST(PstringNumbers, IgnoreACommaDecimalLocale)
{
   ScopedCommaLocale comma;
   if (!comma.active()) {
      GTEST_SKIP() << "no locale with a ',' decimal point could be set";
   }
   char probe[16];
   // Confirms that the C library really prints a comma now. Otherwise the checks below could pass
   // without testing anything.
   std::snprintf(probe, sizeof(probe), "%.1f", 2.5);
   ASSERT_STREQ(probe, "2,5") << "the locale is in force";

   EXPECT_EQ(pstring("2.5e1m").to_double(), 25.0);
   // The comma ends the number even while the locale uses it as the decimal point.
   EXPECT_EQ(pstring("3,5").to_double(), 3.0);
   EXPECT_EQ(text(pstring(2.5, "%.2f")), "2.50");
   EXPECT_EQ(text(pstring(1234567, "%'d")), "1234567") << "no grouping outside the C locale";
}

TEST(PstringWide, KeepsLatin1AndDropsTheRest)
{
   // Characters up to 0xFF become one byte of the same value; higher ones vanish without a
   // placeholder.
   pstring latin(L"caf\u00e9 \u00ff");
   EXPECT_EQ(text(latin), "caf\xe9 \xff");
   pstring mixed(L"a\u5efab\u20acc");
   EXPECT_EQ(text(mixed), "abc");
   pstring dropped(L"\u5efa\u7b51");
   EXPECT_EQ(dropped.length(), 0u);
   EXPECT_GT(dropped.capacity(), 0u) << "an empty text with a buffer";
   EXPECT_EQ(pstring(L"").capacity(), 0u);
   EXPECT_EQ(pstring(static_cast<const wchar_t*>(nullptr)).capacity(), 0u);
}

// One input and the lines it must yield before the stream reports its end.
struct LineCase
{
   std::string input;
   std::vector<std::string> lines;
};

TEST(PstringLines, ReadsEveryLineEnding)
{
   // CR, LF and CR LF each end one line, so "\n\r\n\r" holds three empty lines, not four. A final
   // ending starts no further line. A NUL cuts the line's text, but the rest of that line is still
   // consumed, so "next" follows "cut".
   const LineCase cases[] = {
       {"a\nb\r\nc\rd", {"a", "b", "c", "d"}},
       {"a\n", {"a"}},
       {"\n\r\n\r", {"", "", ""}},
       {"last\r", {"last"}},
       {"", {}},
       {std::string("cut\0here\nnext", 13), {"cut", "next"}},
   };
   for (const LineCase& c : cases) {
      std::istringstream in(c.input);
      pstring line;
      for (const std::string& expected : c.lines) {
         in >> line;
         // This also holds for a last line ended by the end of input, such as "d". Failing there
         // would make a read loop drop that line.
         EXPECT_TRUE(in) << "the stream holds after a line was read";
         EXPECT_EQ(text(line), expected);
      }
      in >> line;
      // One read too many sets fail and eof and clears the string, which tells the end of input
      // apart from an empty line.
      EXPECT_TRUE(in.fail());
      EXPECT_TRUE(in.eof());
      EXPECT_EQ(line.length(), 0u);
   }
}

TEST(PstringLines, LongLinesGrowTheBufferOnlyByDoubling)
{
   std::string longLine(1000, 'x');
   // Distinct first and last letters reveal bytes lost or shifted while the buffer grows.
   longLine[0] = 'A';
   longLine[999] = 'Z';
   std::istringstream in(std::string(126, 'y') + "\n" + longLine + "\nshort\n");
   pstring line;
   in >> line;
   EXPECT_EQ(line.length(), 126u);
   // 126 characters and the terminator need 127 bytes and fit in 128. The next line needs 1001,
   // and doubling from 128 reaches 1024.
   EXPECT_EQ(line.capacity(), 128u);
   in >> line;
   EXPECT_EQ(text(line), longLine);
   EXPECT_EQ(line.capacity(), 1024u);
   in >> line;
   EXPECT_EQ(text(line), "short");
   EXPECT_EQ(line.capacity(), 1024u) << "the buffer never shrinks";
}

std::string binaryOf(const pstring& s)
{
   std::ostringstream out;
   s.write(out);
   return out.str();
}

TEST(PstringBinary, WritesLengthThenBytes)
{
   // The literal is split because a, b and c are hex digits and would be read as part of the \x00
   // escape. The explicit size of 7 keeps the NULs.
   EXPECT_EQ(binaryOf(pstring("abc")), std::string("\x03\x00\x00\x00" "abc", 7));
   EXPECT_EQ(binaryOf(pstring()), std::string(4, '\0'));
   pstring consumed("skip,kept");
   consumed.take_token(',');
   EXPECT_EQ(binaryOf(consumed), std::string("\x04\x00\x00\x00" "kept", 8));

   // Three records lie back to back, so each read must stop exactly at the end of its own, or the
   // next length would be wrong. The targets a and b start with text to show that it is replaced.
   std::istringstream in(binaryOf(pstring("abc")) + binaryOf(pstring()) + binaryOf(pstring("\xe9")));
   pstring a("previous long text"), b("not empty"), c;
   EXPECT_TRUE(a.read(in));
   EXPECT_TRUE(b.read(in));
   EXPECT_TRUE(c.read(in));
   EXPECT_EQ(text(a), "abc");
   EXPECT_EQ(b.length(), 0u);
   EXPECT_STREQ(b.c_str(), "");
   EXPECT_EQ(text(c), "\xe9");
}

// A stream that cannot tell its size, as a pipe or socket would.
class UnseekableBuffer : public std::streambuf
{
public:
   explicit UnseekableBuffer(std::string data) : m_data(std::move(data))
   {
      // The read pointers refer to the member, so they are set after the data has been moved in,
      // and copying this object would leave the copy pointing at the old one's data. Seeking is
      // not overridden, and the base class answers it with failure.
      setg(m_data.data(), m_data.data(), m_data.data() + m_data.size());
   }

private:
   std::string m_data;
};

TEST(PstringBinary, TruncatedRecordsFailWithoutAllocatingTheirLength)
{
   const std::string hugeLength("\xff\xff\xff\xff" "abc", 7);
   // The length claims far more than follows, claims 5 bytes where 3 follow, is itself cut short,
   // or is absent altogether.
   const std::string cases[] = {
       hugeLength,
       std::string("\x05\x00\x00\x00" "abc", 7),
       std::string("\x02\x00", 2),
       std::string(),
   };
   for (const std::string& bytes : cases) {
      std::istringstream in(bytes);
      pstring s("old");
      EXPECT_EQ(errorCode([&] { s.read(in); }), pexception::STREAM_READ);
      EXPECT_EQ(s.length(), 0u);
      EXPECT_LT(s.capacity(), 16u) << "no buffer for the claimed length";
      EXPECT_TRUE(in.fail());
   }

   // Here the claimed length cannot be compared with the stream's size beforehand, so the error
   // has to come from running out of bytes.
   UnseekableBuffer pipe(hugeLength);
   std::istream in(&pipe);
   pstring s;
   EXPECT_EQ(errorCode([&] { s.read(in); }), pexception::STREAM_READ);
   EXPECT_EQ(s.length(), 0u);

   // A large but honest record must still load from such a stream, so an unknown size alone is no
   // reason to refuse.
   std::string big(200000, 'q');
   UnseekableBuffer whole(binaryRecord(big));
   std::istream wholeIn(&whole);
   EXPECT_TRUE(s.read(wholeIn));
   EXPECT_EQ(text(s), big);
}

} // namespace
