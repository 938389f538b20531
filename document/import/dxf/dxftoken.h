#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <utility>

#include "foundation/pexception.h"

// Failures of the DXF reader beyond the string class's 4099 (a group code or
// value that holds no number). All are pexceptions, so the import reports
// them as an error in the file.
enum DxfFailure : int {
   // A line longer than any DXF writer produces; `size` is its length so far.
   DXF_LINE_TOO_LONG = 0x2001,
   // A coordinate, angle or factor that is not a finite number, read or
   // made by a block insert's transform.
   DXF_NOT_FINITE = 0x2002,
   // Block inserts would hold more entities than the reader takes; `size`
   // is the number they would reach.
   DXF_TOO_MANY_ENTITIES = 0x2003,
   // Blocks that insert one another in a ring, which would never end.
   DXF_BLOCK_CYCLE = 0x2004,
   // A layer whose shapes would enter its grid more often than memory
   // holds; `size` is the estimated number of entries.
   DXF_GRID_TOO_FULL = 0x2005
};

// Every failure of the DXF reader: the code and size of the pexception that
// stopped it, and a sentence for the user saying why and where (the line
// that reading stopped at, or the block that could not be expanded).
class DxfError : public pexception
{
public:
   DxfError(int code, uint64_t size, std::string reason)
       : pexception(code, size), m_reason(std::move(reason))
   {
   }
   const std::string& reason() const { return m_reason; }

private:
   std::string m_reason;
};

// One group-code/value pair. The value is the value line as read, not
// trimmed; size counts both lines plus two terminators.
struct DxfToken
{
   int code = 0;
   int size = 0;
   std::string value;
};

// Lines of a text stream through a buffer of its own: LF, CR LF and a lone
// CR end a line and are dropped. A line may not grow beyond maxLineLength
// bytes, so a damaged file cannot make the reader hold an unbounded line.
class DxfLineReader
{
public:
   static constexpr size_t maxLineLength = size_t(1) << 20;

   explicit DxfLineReader(std::istream& stream);

   // False when the stream has nothing left; a stream that fails while
   // being read ends like its end.
   bool readLine(std::string& line);
   // The lines handed out so far: the number of the last one, counted from 1.
   uint64_t lineNumber() const { return m_lineNumber; }

private:
   bool fill();

   std::istream& m_stream;
   std::unique_ptr<char[]> m_buffer;
   size_t m_pos = 0;
   size_t m_end = 0;
   bool m_skipLineFeed = false;
   uint64_t m_lineNumber = 0;
};

// Reads the next pair: false when the stream ends before a whole pair (a
// code line without its value line counts as the end). An empty code line
// is group code 0; a code line that holds no number throws 4099.
bool readDxfToken(DxfLineReader& lines, DxfToken& token);

// Value conversions in the C locale whatever the process locale, with the
// rules of strtod and base-10 strtol: leading white space skipped, trailing
// text ignored, empty text 0, text without a number 4099. A double that is
// not finite (nan, inf, or out of range) throws DXF_NOT_FINITE.
double dxfDouble(const std::string& text);
int dxfInt(const std::string& text);
