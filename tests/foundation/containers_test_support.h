#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <istream>
#include <string>

#include "foundation/pexception.h"
#include "tests/support/unseekablebuffer.h"

// Bytes from a list of values, each written little-endian in its own width.
inline std::string bytesOf(std::initializer_list<uint8_t> values)
{
   return std::string(values.begin(), values.end());
}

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
