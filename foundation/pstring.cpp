/*
 * Implements a byte string as a window, m_start to m_end, onto a buffer the string owns, with a
 * NUL kept at m_end so that c_str() can serve C functions. New buffers come from allocateText, and
 * adopt installs one together with matching counts. Taking a token just moves m_start, while a
 * copy carries the window alone. Number parsing and formatting go through one shared C locale
 * object. read checks a stored length against the stream before it allocates, and empties the text
 * when it fails.
 */
#include "foundation/pstring.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <locale.h>
#include <new>
#include <stdexcept>
#include <vector>

#include "foundation/binaryio.h"

namespace {

// The C locale as an object, so that conversions never consult the process
// locale, which a user interface may have set to one with a ',' decimal
// point.
locale_t cLocale()
{
   // Created once and kept for the life of the process; a failed creation is kept as well, so each
   // later call throws again.
   static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
   if (c == static_cast<locale_t>(0)) {
      throw pexception(pexception::MEMORY_ALLOCATION, 0);
   }
   return c;
}

// Formatting has no _l variant in the C library; switching this thread's
// locale for the one call leaves every other thread alone.
class CLocaleScope
{
public:
   // uselocale returns the locale this thread had, which the destructor puts back. If cLocale()
   // throws, nothing has been switched yet.
   CLocaleScope() : m_previous(uselocale(cLocale())) {}
   ~CLocaleScope() { uselocale(m_previous); }
   CLocaleScope(const CLocaleScope&) = delete;
   CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
   locale_t m_previous;
};

std::unique_ptr<char[]> allocateText(uint64_t bytes)
{
   try {
      return std::make_unique<char[]>(bytes);
   } catch (const std::bad_alloc&) {
      throw pexception(pexception::MEMORY_ALLOCATION, 0);
   }
}

bool isAsciiLetter(char c)
{
   return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char toAsciiUpper(char c)
{
   return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

char toAsciiLower(char c)
{
   return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// A format may hold any text and "%%", and exactly one conversion of the
// value's kind with flags, width and precision given as digits.
void checkFormat(const char* format, bool forInt)
{
   int conversions = 0;
   for (const char* p = format; *p; p++) {
      if (*p != '%') {
         continue;
      }
      // At the end of the format p now rests on the NUL; the kind test below throws before the
      // outer p++ could step past it.
      p++;
      if (*p == '%') {
         continue;
      }
      // strchr also matches the terminating NUL, hence the separate test of *p.
      while (*p && std::strchr("-+ #0'", *p)) {
         p++;
      }
      while (*p >= '0' && *p <= '9') {
         p++;
      }
      if (*p == '.') {
         p++;
         while (*p >= '0' && *p <= '9') {
            p++;
         }
      }
      // "%lf" prints a double just as "%f" does; for an int the 'l' would make printf fetch a
      // long, so it is refused there.
      if (!forInt && *p == 'l') {
         p++;
      }
      // '*', 's' and 'n' are in neither list and so end here as unsupported; " R%.f metric" passes
      // with its single 'f'.
      const char* kinds = forInt ? "diuxXoc" : "fFeEgGaA";
      if (*p == '\0' || !std::strchr(kinds, *p)) {
         throw std::invalid_argument("unsupported format for one value");
      }
      conversions++;
   }
   if (conversions != 1) {
      throw std::invalid_argument("a format needs exactly one conversion");
   }
}

} // namespace

// Takes ownership of the buffer and frees the old one. length must be below capacity, since the
// terminator goes to buffer[length].
void pstring::adopt(std::unique_ptr<char[]> buffer, uint64_t capacity, uint64_t length)
{
   m_buffer = std::move(buffer);
   m_capacity = capacity;
   m_start = 0;
   m_end = length;
   m_buffer[length] = '\0';
}

pstring::pstring(const char* text)
{
   if (text == nullptr || *text == '\0') {
      return;
   }
   uint64_t length = std::strlen(text);
   auto buffer = allocateText(length + 1);
   std::memcpy(buffer.get(), text, length);
   adopt(std::move(buffer), length + 1, length);
}

pstring::pstring(const wchar_t* text)
{
   if (text == nullptr || *text == L'\0') {
      return;
   }
   uint64_t length = std::wcslen(text);
   // Each wide character becomes at most one byte: U+0000..U+00FF keep their
   // value, everything else is dropped.
   auto buffer = allocateText(2 * length + 1);
   uint64_t end = 0;
   for (uint64_t i = 0; i < length; i++) {
      // The unsigned cast turns a negative wchar_t into a large value, so it is dropped too. The
      // letters a and b around U+20AC give end 2 in a buffer of 7 bytes.
      auto unit = static_cast<uint32_t>(text[i]);
      if (unit <= 0xFF) {
         buffer[end++] = static_cast<char>(unit);
      }
   }
   adopt(std::move(buffer), 2 * length + 1, end);
}

pstring::pstring(const pstring& other)
{
   if (other.m_capacity == 0) {
      if (other.length() != 0) {
         throw exception(exception::BROKEN_STRING);
      }
      return;
   }
   // Copies the window alone, so bytes already passed by take_token or ltrim are left behind and
   // the copy starts at 0.
   uint64_t length = other.length();
   auto buffer = allocateText(length + 1);
   std::memcpy(buffer.get(), other.m_buffer.get() + other.m_start, length);
   adopt(std::move(buffer), length + 1, length);
}

pstring::pstring(pstring&& other) noexcept
    : m_capacity(other.m_capacity), m_start(other.m_start), m_end(other.m_end),
      m_buffer(std::move(other.m_buffer))
{
   // The pointer is null by now; counts left as they were would claim a length for the "" of
   // c_str() and make operator= write through null.
   other.m_capacity = other.m_start = other.m_end = 0;
}

pstring::pstring(int value, const pstring& format)
{
   formatValue(format.c_str(), true, value, 0.0, format.length() + 16);
}

pstring::pstring(double value, const pstring& format)
{
   formatValue(format.c_str(), false, 0, value, format.length() + 24);
}

// Prints into a buffer of room bytes and, when that is too small, once more into one of exact
// size. The value that does not match isInt is a filler.
void pstring::formatValue(const char* format, bool isInt, int intValue, double doubleValue,
                          uint64_t room)
{
   checkFormat(format, isInt);
   auto print = [&](char* into, uint64_t size) {
      CLocaleScope cLocaleNumbers;
      return isInt ? std::snprintf(into, size, format, intValue)
                   : std::snprintf(into, size, format, doubleValue);
   };
   auto buffer = allocateText(room);
   int needed = print(buffer.get(), room);
   if (needed < 0) {
      throw std::invalid_argument("format cannot be printed");
   }
   // snprintf returns the full length without the terminator, so needed equal to room is already
   // cut. 1e30 with "%.2f" has room 4 + 24 = 28 but needs 34 characters, and is printed again with
   // room 35.
   if (static_cast<uint64_t>(needed) >= room) {
      // Large magnitudes in "%f" outgrow the usual room; grow, never cut.
      room = static_cast<uint64_t>(needed) + 1;
      buffer = allocateText(room);
      print(buffer.get(), room);
   }
   // Measured with strlen, so a 0 printed with %c ends the text there.
   uint64_t length = std::strlen(buffer.get());
   adopt(std::move(buffer), room, length);
}

pstring::~pstring()
{
   m_capacity = m_start = m_end = 0;
}

pstring& pstring::operator=(const pstring& other)
{
   if (this == &other) {
      return *this;
   }
   if (other.m_capacity == 0 && other.length() != 0) {
      throw exception(exception::BROKEN_STRING);
   }
   uint64_t length = other.length();
   // A buffer that is large enough is reused and keeps its capacity. With length 0 this branch is
   // entered only when there is no buffer at all.
   if (m_capacity < length + 1) {
      if (length == 0) {
         m_buffer.reset();
         m_capacity = m_start = m_end = 0;
         return *this;
      }
      // Allocated before the old buffer goes, so a failure keeps the old text.
      auto buffer = allocateText(length + 1);
      std::memcpy(buffer.get(), other.m_buffer.get() + other.m_start, length);
      adopt(std::move(buffer), length + 1, length);
      return *this;
   }
   if (length > 0) {
      std::memmove(m_buffer.get(), other.m_buffer.get() + other.m_start, length);
   }
   m_start = 0;
   m_end = length;
   m_buffer[length] = '\0';
   return *this;
}

pstring& pstring::operator=(pstring&& other) noexcept
{
   // Moving onto itself would otherwise zero the counts and lose the text.
   if (this != &other) {
      m_buffer = std::move(other.m_buffer);
      m_capacity = other.m_capacity;
      m_start = other.m_start;
      m_end = other.m_end;
      other.m_capacity = other.m_start = other.m_end = 0;
   }
   return *this;
}

bool pstring::operator==(const pstring& other) const
{
   uint64_t length = this->length();
   return length == other.length() &&
          (length == 0 || std::memcmp(c_str(), other.c_str(), length) == 0);
}

// Orders the common part byte by byte, then puts the shorter text first. memcmp would compare
// unsigned bytes; as signed char 0xE9 is -23 and comes before 'A' at 65.
int pstring::compare(const pstring& other) const
{
   const char* a = c_str();
   const char* b = other.c_str();
   uint64_t la = length();
   uint64_t lb = other.length();
   uint64_t common = la < lb ? la : lb;
   for (uint64_t i = 0; i < common; i++) {
      auto ca = static_cast<signed char>(a[i]);
      auto cb = static_cast<signed char>(b[i]);
      if (ca != cb) {
         return ca < cb ? -1 : 1;
      }
   }
   return la < lb ? -1 : (la > lb ? 1 : 0);
}

pstring operator+(const pstring& a, const pstring& b)
{
   uint64_t total = a.length() + b.length();
   pstring result;
   if (total == 0) {
      return result;
   }
   auto buffer = allocateText(total + 1);
   std::memcpy(buffer.get(), a.c_str(), a.length());
   std::memcpy(buffer.get() + a.length(), b.c_str(), b.length());
   result.adopt(std::move(buffer), total + 1, total);
   return result;
}

char& pstring::at(uint64_t offset)
{
   // An offset equal to the length is refused too, which keeps the terminator out of reach and
   // covers a string without a buffer.
   if (offset >= length()) {
      throw exception(exception::OFFSET_PAST_END);
   }
   return m_buffer[m_start + offset];
}

const char& pstring::at(uint64_t offset) const
{
   if (offset >= length()) {
      throw exception(exception::OFFSET_PAST_END);
   }
   return m_buffer[m_start + offset];
}

int64_t pstring::find(const pstring& pattern, uint64_t from, uint64_t to) const
{
   uint64_t n = pattern.length();
   if (to > length()) {
      to = length();
   }
   // from > to must be tested before to - from, which is unsigned and would wrap.
   if (n == 0 || from > to || to - from < n) {
      return -1;
   }
   const char* text = c_str();
   const char* wanted = pattern.c_str();
   // p + n <= to keeps the whole match inside the range: "ab" in "abcab" from 1 is found at 3, as
   // 3 + 2 <= 5.
   for (uint64_t p = from; p + n <= to; p++) {
      if (text[p] == wanted[0] && std::memcmp(text + p, wanted, n) == 0) {
         return static_cast<int64_t>(p);
      }
   }
   return -1;
}

// Makes a string from length bytes that need no terminator. Length 0 still gets a one-byte buffer,
// and text may then be null.
pstring pstring::piece(const char* text, uint64_t length)
{
   pstring result;
   auto buffer = allocateText(length + 1);
   if (length > 0) {
      std::memcpy(buffer.get(), text, length);
   }
   result.adopt(std::move(buffer), length + 1, length);
   return result;
}

pstring pstring::substr(uint64_t offset, uint64_t count) const
{
   uint64_t length = this->length();
   if (offset >= length) {
      return piece(nullptr, 0);
   }
   // Comparing count with the rest avoids offset + count, which would wrap for the default
   // UINT64_MAX.
   uint64_t rest = length - offset;
   return piece(c_str() + offset, count < rest ? count : rest);
}

pstring pstring::take_token(char separator)
{
   const char* text = c_str();
   uint64_t length = this->length();
   const void* found = length ? std::memchr(text, separator, length) : nullptr;
   uint64_t tokenLength =
       found ? static_cast<uint64_t>(static_cast<const char*>(found) - text) : length;
   // Copied before m_start moves. "a,b" gives "a" and m_start advances by 2, leaving "b"; the
   // passed bytes stay in the buffer.
   pstring token = piece(text, tokenLength);
   m_start += found ? tokenLength + 1 : tokenLength;
   return token;
}

pstring pstring::take_token(const pstring& separator)
{
   // An empty separator is never found, so the whole rest becomes the token.
   int64_t found = find(separator);
   uint64_t tokenLength = found < 0 ? length() : static_cast<uint64_t>(found);
   pstring token = piece(c_str(), tokenLength);
   uint64_t consumed = found < 0 ? tokenLength : tokenLength + separator.length();
   m_start += consumed < length() ? consumed : length();
   return token;
}

// Walks the text with memchr, one piece per round: "a,,b" gives "a", "" and "b", or with merge "a"
// and "b".
pqvector<pstring> pstring::tokenize(char separator, bool merge) const
{
   pqvector<pstring> pieces;
   const char* text = c_str();
   const uint64_t length = this->length();
   uint64_t pos = 0;
   while (pos < length) {
      const void* found = std::memchr(text + pos, separator, length - pos);
      uint64_t i = found ? static_cast<uint64_t>(static_cast<const char*>(found) - text) : length;
      std::unique_ptr<pstring> item;
      try {
         item = std::make_unique<pstring>(piece(text + pos, i - pos));
      } catch (const std::bad_alloc&) {
         throw pexception(pexception::MEMORY_ALLOCATION, sizeof(pstring));
      }
      pieces.push_back(item.release());
      if (merge) {
         pos = i;
         while (pos < length && text[pos] == separator) {
            pos++;
         }
      } else {
         // After a last piece without a separator this is length + 1, which ends the loop.
         pos = i + 1;
      }
   }
   return pieces;
}

// A byte that is not an ASCII letter starts a new word, digits and apostrophes included: "don't
// STOP" becomes "Don'T Stop".
pstring& pstring::capitalise_words()
{
   bool quoted = false;
   bool wordStart = true;
   for (uint64_t i = m_start; i < m_end; i++) {
      char& c = m_buffer[i];
      if (!isAsciiLetter(c)) {
         wordStart = true;
         if (c == '"') {
            quoted = !quoted;
         }
         continue;
      }
      if (!quoted) {
         c = wordStart ? toAsciiUpper(c) : toAsciiLower(c);
      }
      wordStart = false;
   }
   return *this;
}

double pstring::to_double() const
{
   if (empty()) {
      return 0.0;
   }
   const char* text = c_str();
   char* end = nullptr;
   // Parsing stops at the NUL or the first byte that does not fit: "12.5kg" gives 12.5 and "1,5"
   // gives 1. end stays at text when no number was found.
   double value = strtod_l(text, &end, cLocale());
   if (end == text) {
      throw exception(exception::NOT_A_NUMBER);
   }
   return value;
}

int pstring::to_int() const
{
   if (empty()) {
      return 0;
   }
   const char* text = c_str();
   char* end = nullptr;
   // strtoll_l itself saturates at the long long limits, so a number beyond 64 bits still ends at
   // the int limit of its sign below.
   long long value = strtoll_l(text, &end, 10, cLocale());
   if (end == text) {
      throw exception(exception::NOT_A_NUMBER);
   }
   if (value > INT_MAX) {
      return INT_MAX;
   }
   if (value < INT_MIN) {
      return INT_MIN;
   }
   return static_cast<int>(value);
}

// Empties the text but keeps the buffer for reuse; the NUL makes c_str() agree with length 0.
void pstring::clearText()
{
   m_start = m_end = 0;
   if (m_buffer) {
      m_buffer[0] = '\0';
   }
}

bool pstring::read(std::istream& stream)
{
   uint32_t length = 0;
   if (!binaryio::tryRead(stream, length)) {
      clearText();
      throw pexception(pexception::STREAM_READ);
   }
   bool lengthKnown = true;
   // bytesLeft is asked only when bufferedAhead does not already cover the length.
   if (length > binaryio::bufferedAhead(stream)) {
      const uint64_t left = binaryio::bytesLeft(stream);
      if (length > left) {
         clearText();
         stream.setstate(std::ios::failbit);
         throw pexception(pexception::STREAM_READ);
      }
      // UINT64_MAX stands for an unknown size; no u32 length exceeds it, so the test above lets it
      // pass.
      lengthKnown = left != UINT64_MAX;
   }
   if (!lengthKnown && length > readChunk) {
      // A stream that cannot tell its size: let the buffer grow only as the
      // bytes actually arrive.
      std::vector<char> bytes;
      uint64_t got = 0;
      while (got < length) {
         // A length of 150000 arrives in steps of 65536, 65536 and 18928.
         uint64_t step = length - got < readChunk ? length - got : readChunk;
         try {
            bytes.resize(got + step);
         } catch (const std::bad_alloc&) {
            clearText();
            throw pexception(pexception::MEMORY_ALLOCATION, 0);
         }
         if (!stream.read(bytes.data() + got, static_cast<std::streamsize>(step))) {
            clearText();
            throw pexception(pexception::STREAM_READ);
         }
         got += step;
      }
      *this = piece(bytes.data(), length);
      return true;
   }
   // The cast comes before the + 1, which would wrap to 0 in 32 bits for the largest length.
   if (m_capacity < uint64_t(length) + 1) {
      adopt(allocateText(uint64_t(length) + 1), uint64_t(length) + 1, 0);
   }
   // Overwrites the old text from index 0, so after a short read nothing of it can be kept.
   if (length > 0 && !stream.read(m_buffer.get(), length)) {
      clearText();
      throw pexception(pexception::STREAM_READ);
   }
   m_start = 0;
   m_end = length;
   m_buffer[length] = '\0';
   return true;
}

void pstring::write(std::ostream& stream) const
{
   binaryio::writeCount(stream, length());
   stream.write(c_str(), static_cast<std::streamsize>(length()));
}

std::istream& operator>>(std::istream& stream, pstring& text)
{
   if (text.m_capacity < 128) {
      text.adopt(allocateText(128), 128, 0);
   }
   uint64_t i = 0;
   while (true) {
      // Keeps a place for the terminator: 128 bytes grow to 256 once 127 characters are stored.
      if (text.m_capacity == i + 1) {
         auto bigger = allocateText(2 * text.m_capacity);
         std::memcpy(bigger.get(), text.m_buffer.get(), i);
         text.m_buffer = std::move(bigger);
         text.m_capacity *= 2;
      }
      int got = stream.get();
      if (got == std::char_traits<char>::eof()) {
         if (i > 0 && !stream.bad()) {
            // Like getline: a last line without a terminator is a line read,
            // so the caller that tests the stream still sees it.
            stream.clear(std::ios::eofbit);
         }
         break;
      }
      char c = static_cast<char>(got);
      if (c == '\n') {
         break;
      }
      if (c == '\r') {
         // peek at the end of the input sets eofbit but not failbit, so a line ended by a final
         // lone CR still counts as read.
         if (stream.peek() == '\n') {
            stream.get();
         }
         break;
      }
      text.m_buffer[i++] = c;
   }
   text.m_buffer[i] = '\0';
   text.m_start = 0;
   text.m_end = std::strlen(text.m_buffer.get());
   return stream;
}

void writeGeneral(std::ostream& stream, double value, int digits)
{
   char text[64];
   // to_chars ignores locales and writes no terminator; result.ptr marks the end of the digits.
   auto result = std::to_chars(text, text + sizeof(text), value, std::chars_format::general, digits);
   stream.write(text, result.ptr - text);
}

void writeInteger(std::ostream& stream, long long value)
{
   // The longest value, -9223372036854775808, takes 20 characters.
   char text[24];
   auto result = std::to_chars(text, text + sizeof(text), value);
   stream.write(text, result.ptr - text);
}
