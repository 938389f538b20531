#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>

#include "foundation/pexception.h"
#include "foundation/prefvec.h"

// The system's own string of 8-bit bytes, without an encoding. Texts order
// byte by byte as signed 8-bit values (bytes 0x80-0xFF before 0x00-0x7F) on
// every platform, a proper prefix first. Number conversion, formatting and
// character classes are those of the C locale whatever the process locale.
//
// Binary form: a u32 length, then the bytes of the text (no terminator).
class pstring
{
public:
   class exception : public pexception
   {
   public:
      enum { BROKEN_STRING = 0x1001, OFFSET_PAST_END = 0x1002, NOT_A_NUMBER = 0x1003 };
      explicit exception(int code) : pexception(code, 0) {}
   };

   pstring() = default;
   pstring(const char* text);
   pstring(const wchar_t* text);
   pstring(const pstring& other);
   pstring(pstring&& other) noexcept;
   // One value printed with a printf-style format holding exactly one
   // conversion of the value's kind ("%d", "% 16d", "%.2f", " R%.f metric").
   // Any other format (a second conversion, '*', "%n", "%s") gives
   // std::invalid_argument: a format is program text, never file input.
   pstring(int value, const pstring& format);
   pstring(double value, const pstring& format);
   virtual ~pstring();

   pstring& operator=(const pstring& other);
   pstring& operator=(pstring&& other) noexcept;

   bool operator==(const pstring& other) const;
   bool operator!=(const pstring& other) const { return !(*this == other); }
   bool operator<(const pstring& other) const { return compare(other) < 0; }
   bool operator>(const pstring& other) const { return compare(other) > 0; }
   friend pstring operator+(const pstring& a, const pstring& b);

   uint64_t length() const { return m_end - m_start; }
   bool empty() const { return m_end == m_start; }
   // The bytes of the buffer, terminator included; 0 without a buffer.
   uint64_t capacity() const { return m_capacity; }
   // Always a NUL-terminated text, "" for a string without a buffer.
   const char* c_str() const { return m_buffer ? m_buffer.get() + m_start : ""; }
   // Offsets count from the start of the text; exception 4098 past it.
   char& at(uint64_t offset);
   const char& at(uint64_t offset) const;

   // The offset of the first occurrence of pattern wholly inside [from, to),
   // or -1; to is clamped to the length, and an empty pattern is found
   // nowhere.
   int64_t find(const pstring& pattern, uint64_t from = 0, uint64_t to = UINT64_MAX) const;
   pstring substr(uint64_t offset, uint64_t count = UINT64_MAX) const;
   // The text up to the first separator (or all the rest); the string then
   // starts after the separator, never beyond its end.
   pstring take_token(char separator);
   pstring take_token(const pstring& separator);
   // The pieces between separators, in text order; the string is unchanged.
   // Adjacent separators give an empty piece (with merge, a run counts as
   // one), a leading separator an empty first piece, a trailing one none.
   pqvector<pstring> tokenize(char separator, bool merge) const;
   void ltrim()
   {
      while (m_start < m_end && m_buffer[m_start] == ' ') {
         m_start++;
      }
   }

   // Title case outside double-quoted stretches; ASCII letters only.
   pstring& capitalise_words();
   void make_lower()
   {
      for (uint64_t i = m_start; i < m_end; i++) {
         char& c = m_buffer[i];
         if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
         }
      }
   }

   // 0 for an empty text; exception 4099 when not a single character is a
   // number; what follows a number is ignored. to_int saturates to int.
   double to_double() const;
   int to_int() const;

   // Reads the binary form. A length that the stream cannot hold, or a
   // stream that ends inside the record, leaves an empty text and throws
   // pexception 2 before the length can drive an allocation.
   bool read(std::istream& stream);
   // Writes the binary form; a text of 2^32 bytes or more throws pexception 3.
   void write(std::ostream& stream) const;

   // Reads one line ending in LF, CR LF, a lone CR or the end of the input;
   // the terminator is not kept. A last line without a terminator leaves the
   // stream at its end but not failed; a read with nothing left gives an
   // empty text and a failed stream.
   friend std::istream& operator>>(std::istream& stream, pstring& text);

private:
   static constexpr uint64_t readChunk = 1 << 16;

   static pstring piece(const char* text, uint64_t length);
   int compare(const pstring& other) const;
   void clearText();
   void adopt(std::unique_ptr<char[]> buffer, uint64_t capacity, uint64_t length);
   void formatValue(const char* format, bool isInt, int intValue, double doubleValue,
                    uint64_t room);

   uint64_t m_capacity = 0;
   uint64_t m_start = 0;
   uint64_t m_end = 0;
   std::unique_ptr<char[]> m_buffer;
};

// Numbers written as text the same way whatever the process or stream
// locale, for every text export: writeGeneral is printf's "%.<digits>g" in
// the C locale, writeInteger plain decimal digits.
void writeGeneral(std::ostream& stream, double value, int digits);
void writeInteger(std::ostream& stream, long long value);
