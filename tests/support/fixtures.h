#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

// The whole of a file in tests/data, byte for byte; a file that cannot be
// opened fails the calling test and reads as empty.
inline std::string readFixture(const std::string& name)
{
   std::ifstream in(std::string(QV_TEST_DATA) + "/" + name, std::ios::binary);
   EXPECT_TRUE(in.good()) << name;
   std::ostringstream content;
   content << in.rdbuf();
   return content.str();
}
