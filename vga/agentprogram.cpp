#include "vga/agentprogram.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/communicator.h"

namespace {

// Reads one line ending in LF, CR LF, a lone CR or the end of the input,
// into line without its terminator. False when the line is longer than the
// reader accepts; the end of the input reads as an empty line.
bool readBoundedLine(std::istream& stream, std::string& line)
{
   line.clear();
   if (!stream) {
      return true;
   }
   for (;;) {
      const int c = stream.get();
      if (c == std::char_traits<char>::eof() || c == '\n') {
         return true;
      }
      if (c == '\r') {
         if (stream.peek() == '\n') {
            stream.get();
         }
         return true;
      }
      if (line.size() >= AgentProgram::MAX_LINE_LENGTH) {
         return false;
      }
      line.push_back(static_cast<char>(c));
   }
}

void toLowerAscii(std::string& text)
{
   for (char& c : text) {
      if (c >= 'A' && c <= 'Z') {
         c = static_cast<char>(c - 'A' + 'a');
      }
   }
}

bool startsWith(const std::string& line, const char* keyword)
{
   return line.compare(0, std::char_traits<char>::length(keyword), keyword) == 0;
}

// The text after the keyword, leading spaces skipped.
std::string valueAfter(const std::string& line, const char* keyword)
{
   size_t at = std::char_traits<char>::length(keyword);
   while (at < line.size() && line[at] == ' ') {
      at++;
   }
   return line.substr(at);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Steps over a leading sign; true when it was a minus.
bool takeSign(const std::string& text, size_t& at)
{
   if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
      return text[at++] == '-';
   }
   return false;
}

// The integer written at the start of text (sign allowed); 0 when it starts
// with no digits. False for a number beyond the int range.
bool integerPrefix(const std::string& text, int& value)
{
   size_t at = 0;
   const bool negative = takeSign(text, at);
   long long magnitude = 0;
   bool any = false;
   while (at < text.size() && isDigit(text[at])) {
      any = true;
      magnitude = magnitude * 10 + (text[at] - '0');
      if (magnitude > static_cast<long long>(INT_MAX) + 1) {
         return false;
      }
      at++;
   }
   if (!any) {
      value = 0;
      return true;
   }
   const long long signedValue = negative ? -magnitude : magnitude;
   if (signedValue > INT_MAX) {
      return false;
   }
   value = static_cast<int>(signedValue);
   return true;
}

// The decimal real written at the start of text (sign, digits, point,
// exponent), as a 32-bit float; 0 when it starts with no number. False for
// a number a float cannot hold. Read without the process locale.
bool realPrefix(const std::string& text, float& value)
{
   size_t at = 0;
   const bool negative = takeSign(text, at);
   const size_t numberStart = at;
   size_t digits = 0;
   while (at < text.size() && isDigit(text[at])) {
      at++;
      digits++;
   }
   if (at < text.size() && text[at] == '.') {
      at++;
      while (at < text.size() && isDigit(text[at])) {
         at++;
         digits++;
      }
   }
   if (digits == 0) {
      value = 0.0f;
      return true;
   }
   if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
      size_t exponent = at + 1;
      if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) {
         exponent++;
      }
      if (exponent < text.size() && isDigit(text[exponent])) {
         at = exponent;
         while (at < text.size() && isDigit(text[at])) {
            at++;
         }
      }
   }
   double magnitude = 0.0;
   const char* first = text.data() + numberStart;
   const char* last = text.data() + at;
   const std::from_chars_result result = std::from_chars(first, last, magnitude);
   if (result.ec != std::errc() || result.ptr != last) {
      return false;
   }
   const float stored = static_cast<float>(negative ? -magnitude : magnitude);
   if (!std::isfinite(stored)) {
      return false;
   }
   value = stored;
   return true;
}

// The pieces of text between runs of spaces.
std::vector<std::string> spaceSeparated(const std::string& text)
{
   std::vector<std::string> pieces;
   size_t at = 0;
   while (at < text.size()) {
      while (at < text.size() && text[at] == ' ') {
         at++;
      }
      if (at == text.size()) {
         break;
      }
      size_t end = text.find(' ', at);
      if (end == std::string::npos) {
         end = text.size();
      }
      pieces.push_back(text.substr(at, end - at));
      at = end;
   }
   return pieces;
}

struct NamedSelection
{
   const char* name;
   int code;
};

const NamedSelection namedSelections[] = {
    {"standard", AgentProgram::SEL_STANDARD},
    {"gibsonian length", AgentProgram::SEL_GIBSONIAN_LENGTH},
    {"gibsonian optic flow", AgentProgram::SEL_GIBSONIAN_OPTIC_FLOW},
    {"gibsonian comparative length", AgentProgram::SEL_GIBSONIAN_COMPARATIVE_LENGTH},
    {"gibsonian comparative optic flow", AgentProgram::SEL_GIBSONIAN_COMPARATIVE_OPTIC_FLOW}};

// The lines of a program file, lower-cased as they are read.
class ProgramLines
{
public:
   explicit ProgramLines(std::istream& stream) : m_stream(stream) {}

   // False when the line is too long to be part of a program.
   bool advance()
   {
      if (!readBoundedLine(m_stream, m_line)) {
         return false;
      }
      toLowerAscii(m_line);
      return true;
   }
   const std::string& line() const { return m_line; }

private:
   std::istream& m_stream;
   std::string m_line;
};

// Reads into program, which the caller commits only when this succeeds.
bool parseProgram(std::istream& stream, AgentProgram& program)
{
   ProgramLines lines(stream);
   if (!lines.advance() || !startsWith(lines.line(), "destination selection:")) {
      return false;
   }
   const std::string mode = valueAfter(lines.line(), "destination selection:");
   if (mode.empty()) {
      return false;
   }
   for (const NamedSelection& named : namedSelections) {
      if (mode == named.name) {
         program.destinationSelection = named.code;
         break;
      }
   }
   if (!lines.advance()) {
      return false;
   }
   bool foundSteps = false;
   bool foundBins = false;
   if (startsWith(lines.line(), "steps:")) {
      if (!integerPrefix(valueAfter(lines.line(), "steps:"), program.steps)) {
         return false;
      }
      foundSteps = true;
      if (!lines.advance()) {
         return false;
      }
   }
   if (startsWith(lines.line(), "bins:")) {
      // Any bins line means the whole circle; its number is not used.
      program.viewBins = -1;
      foundBins = true;
      // A standard program ends here: what follows is never read.
      if (program.destinationSelection != AgentProgram::SEL_STANDARD && !lines.advance()) {
         return false;
      }
   }
   if (program.destinationSelection == AgentProgram::SEL_STANDARD) {
      return foundSteps && foundBins;
   }

   if (!startsWith(lines.line(), "rule order:")) {
      return false;
   }
   const std::vector<std::string> order = spaceSeparated(valueAfter(lines.line(), "rule order:"));
   if (order.size() != 4) {
      return false;
   }
   for (size_t k = 0; k < 4; k++) {
      int rule = 0;
      if (!integerPrefix(order[k], rule) || rule < AgentProgram::UNUSED_RULE || rule > 3) {
         return false;
      }
      program.ruleOrder[k] = rule;
   }
   if (!lines.advance()) {
      return false;
   }
   for (int k = 0; k < 4; k++) {
      if (lines.line().empty()) {
         return false;
      }
      if (startsWith(lines.line(), "rule") && !lines.advance()) {
         return false;
      }
      if (!startsWith(lines.line(), "threshold:") ||
          !realPrefix(valueAfter(lines.line(), "threshold:"), program.ruleThreshold[k]) ||
          !lines.advance()) {
         return false;
      }
      if (!startsWith(lines.line(), "turn probability:") ||
          !realPrefix(valueAfter(lines.line(), "turn probability:"), program.ruleTurnProbability[k])) {
         return false;
      }
      // The line after the last block is never read.
      if (k < 3 && !lines.advance()) {
         return false;
      }
   }
   return true;
}

} // namespace

bool AgentProgram::read(std::istream& stream)
{
   AgentProgram parsed = *this;
   if (!parseProgram(stream, parsed)) {
      return false;
   }
   *this = parsed;
   return true;
}

bool AgentProgram::open(const pstring& path)
{
   std::unique_ptr<std::ifstream> file = openInputFile(std::string(path.c_str()));
   if (!file) {
      return false;
   }
   return read(*file);
}
