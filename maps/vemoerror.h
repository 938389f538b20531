#pragma once

#include <cstdint>

#include "foundation/pstring.h"

// The formula language's error, thrown by value. The line is that of the
// formula text the error belongs to, or -1 when no line applies.
class VemoError
{
public:
   int32_t line;
   pstring message;

   VemoError(const pstring& message_, int32_t line_ = -1) : line(line_), message(message_) {}
};
