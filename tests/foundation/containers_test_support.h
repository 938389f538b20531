#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <istream>
#include <streambuf>
#include <string>

#include "foundation/pexception.h"

// Bytes from a list of values, each written little-endian in its own width.
inline std::string bytesOf(std::initializer_list<uint8_t> values)
{
   return std::string(values.begin(), values.end());
}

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

// Runs `action` and returns the code of the pexception it throws, or -1
// when it throws nothing.
template <class Action>
int pexceptionCode(Action action)
{
   try {
      action();
   } catch (const pexception& e) {
      return e.error_code();
   }
   return -1;
}
