#pragma once

#include <streambuf>
#include <string>
#include <utility>

// A read-only stream over a string that cannot seek, as a pipe would be, so
// that readers cannot learn how many bytes are left.
class UnseekableBuffer : public std::streambuf
{
public:
   explicit UnseekableBuffer(std::string bytes) : m_bytes(std::move(bytes))
   {
      char* begin = m_bytes.data();
      setg(begin, begin, begin + m_bytes.size());
   }

private:
   std::string m_bytes;
};
