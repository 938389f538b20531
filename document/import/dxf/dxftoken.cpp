/*
 * Cuts a byte stream into lines, pairs the lines into group-code/value tokens and turns text into
 * numbers. readDxfToken takes two lines per token and converts just the first; the value stays
 * text until a caller passes it to dxfDouble or dxfInt. The line reader keeps its buffer position
 * and a pending line feed between calls, so a stream must be read through one reader from start to
 * end.
 */
#include "document/import/dxf/dxftoken.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "foundation/pstring.h"

namespace {

constexpr size_t bufferSize = size_t(1) << 16;

bool isCSpace(char c)
{
   return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* skipSpace(const char* p, const char* end)
{
   while (p < end && isCSpace(*p)) {
      p++;
   }
   return p;
}

} // namespace

DxfLineReader::DxfLineReader(std::istream& stream)
    : m_stream(stream), m_buffer(new char[bufferSize])
{
}

bool DxfLineReader::fill()
{
   m_pos = 0;
   m_end = 0;
   // The last, short read sets the stream's fail bit but still delivers bytes, so gcount decides
   // that call and this test ends the next one.
   if (!m_stream.good()) {
      return false;
   }
   m_stream.read(m_buffer.get(), static_cast<std::streamsize>(bufferSize));
   m_end = static_cast<size_t>(m_stream.gcount());
   return m_end > 0;
}

bool DxfLineReader::readLine(std::string& line)
{
   line.clear();
   // A line that fails as too long, or the last one without a terminator,
   // counts as read.
   m_lineNumber++;
   bool any = false;
   while (true) {
      // `any` is set after a pending line feed is dropped, so "a\r\n" yields one line and no empty
      // second one, and the early count is taken back.
      if (m_pos == m_end && !fill()) {
         if (!any) {
            m_lineNumber--;
         }
         return any;
      }
      if (m_skipLineFeed) {
         m_skipLineFeed = false;
         if (m_buffer[m_pos] == '\n') {
            m_pos++;
            continue;
         }
      }
      any = true;
      const char* start = m_buffer.get() + m_pos;
      const char* stop = m_buffer.get() + m_end;
      const char* p = start;
      while (p < stop && *p != '\n' && *p != '\r') {
         p++;
      }
      // Earlier fills may already have put part of the line in `line`, so both parts count, before
      // anything is appended.
      if (line.size() + static_cast<size_t>(p - start) > maxLineLength) {
         throw pexception(DXF_LINE_TOO_LONG, line.size() + static_cast<size_t>(p - start));
      }
      line.append(start, p);
      m_pos += static_cast<size_t>(p - start);
      if (p < stop) {
         m_pos++;
         // A CR LF pair may straddle two fills of the buffer.
         m_skipLineFeed = *p == '\r';
         return true;
      }
   }
}

bool readDxfToken(DxfLineReader& lines, DxfToken& token)
{
   static thread_local std::string codeLine;
   if (!lines.readLine(codeLine)) {
      return false;
   }
   token.code = codeLine.empty() ? 0 : dxfInt(codeLine);
   if (!lines.readLine(token.value)) {
      return false;
   }
   // Each terminator counts as one byte, even CR LF: "  0" and "LINE" give 3 + 4 + 2 = 9.
   size_t size = codeLine.size() + token.value.size() + 2;
   token.size = static_cast<int>(size);
   return true;
}

double dxfDouble(const std::string& text)
{
   if (text.empty()) {
      return 0.0;
   }
   const char* end = text.data() + text.size();
   const char* p = skipSpace(text.data(), end);
   if (p < end && *p == '+') {
      // from_chars takes no '+'; strtod takes one sign only.
      p++;
      // Without this test "+-5" would pass as -5 once the plus is skipped.
      if (p < end && (*p == '+' || *p == '-')) {
         throw pstring::exception(pstring::exception::NOT_A_NUMBER);
      }
   }
   const char* unsignedPart = (p < end && *p == '-') ? p + 1 : p;
   // from_chars reads "0x1A" as 0 and stops at the x without an error, so hex has to be spotted by
   // its prefix.
   bool hex = end - unsignedPart >= 2 && unsignedPart[0] == '0' &&
              (unsignedPart[1] == 'x' || unsignedPart[1] == 'X');
   double value = 0.0;
   auto result = std::from_chars(p, end, value);
   if (hex || result.ec == std::errc::result_out_of_range) {
      // The rare forms where from_chars and strtod part ways go through the
      // string class's own strtod in the C locale.
      value = pstring(text.c_str()).to_double();
   } else if (result.ec != std::errc()) {
      throw pstring::exception(pstring::exception::NOT_A_NUMBER);
   }
   // from_chars accepts "nan" and "inf" as numbers, so success alone does not prove a usable
   // value.
   if (!std::isfinite(value)) {
      throw pexception(DXF_NOT_FINITE);
   }
   return value;
}

int dxfInt(const std::string& text)
{
   if (text.empty()) {
      return 0;
   }
   const char* end = text.data() + text.size();
   const char* p = skipSpace(text.data(), end);
   bool negative = false;
   if (p < end && (*p == '+' || *p == '-')) {
      negative = *p == '-';
      p++;
   }
   const char* first = p;
   long long value = 0;
   bool saturated = false;
   while (p < end && *p >= '0' && *p <= '9') {
      if (!saturated) {
         value = value * 10 + (*p - '0');
         // Stopping just above 2147483648 keeps the multiplication from overflowing, while
         // "-2147483648" still converts exactly. Later digits are passed over without being added.
         saturated = value > static_cast<long long>(INT_MAX) + 1;
      }
      p++;
   }
   if (p == first) {
      throw pstring::exception(pstring::exception::NOT_A_NUMBER);
   }
   if (negative) {
      value = -value;
   }
   if (saturated || value > INT_MAX) {
      return negative ? INT_MIN : INT_MAX;
   }
   if (value < INT_MIN) {
      return INT_MIN;
   }
   return static_cast<int>(value);
}
