#pragma once

#include <cstdint>

// The error that the container family, the string class and every binary
// record reader throw. The meaning of `size` depends on the code:
//   1  storage could not be allocated      the number of bytes requested
//   2  a binary stream failed while read   0
//   3  a count does not fit 32 bits        the count
class pexception
{
public:
   enum { MEMORY_ALLOCATION = 1, STREAM_READ = 2, COUNT_TOO_LARGE = 3 };

   pexception(int code = 0, uint64_t size = 0) : m_code(code), m_size(size) {}
   virtual ~pexception() = default;

   int error_code() const { return m_code; }
   uint64_t size() const { return m_size; }

protected:
   int m_code;
   uint64_t m_size;
};
