/*
 * Checks the stream helpers byte for byte: values make the round trip in little-endian order, and
 * a count is refused when the stream or its 32-bit field cannot hold it.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "foundation/binaryio.h"

TEST(BinaryIo, WritesLittleEndianAndReadsBack)
{
   std::ostringstream os;
   binaryio::write<int32_t>(os, -2);
   binaryio::write<uint16_t>(os, 0x0102);
   binaryio::write<double>(os, 1.0);
   // The length 14 is 4 + 2 + 8 and has to be given, because the zero bytes of the double would
   // otherwise end the literal early.
   const std::string expected("\xFE\xFF\xFF\xFF\x02\x01\x00\x00\x00\x00\x00\x00\xF0\x3F", 14);
   EXPECT_EQ(os.str(), expected);

   std::istringstream is(os.str());
   EXPECT_EQ(binaryio::read<int32_t>(is), -2);
   EXPECT_EQ(binaryio::read<uint16_t>(is), 0x0102);
   EXPECT_EQ(binaryio::read<double>(is), 1.0);
   try {
      binaryio::read<int8_t>(is);
      FAIL() << "read past the end succeeded";
   } catch (const pexception& e) {
      EXPECT_EQ(e.error_code(), 2);
   }
}

TEST(BinaryIo, CountLargerThanStreamFailsBeforeAllocation)
{
   std::string bytes("\xFF\xFF\xFF\xFF\x01\x02\x03\x04", 8);
   std::istringstream is(bytes);
   try {
      binaryio::readCount(is, 1);
      FAIL() << "an impossible count was accepted";
   } catch (const pexception& e) {
      EXPECT_EQ(e.error_code(), 2);
   }
   // A count of 4 with four bytes behind it just fits, and reading it leaves those bytes unread.
   std::istringstream ok(std::string("\x04\x00\x00\x00\x01\x02\x03\x04", 8));
   EXPECT_EQ(binaryio::readCount(ok, 1), 4u);
   EXPECT_EQ(binaryio::bytesLeft(ok), 4u);
}

TEST(BinaryIo, CountOver32BitsIsRefusedOnWrite)
{
   std::ostringstream os;
   try {
      // This is one above the largest 32-bit value, and the refusal must come before any byte is
      // written.
      binaryio::writeCount(os, 0x100000000ull);
      FAIL();
   } catch (const pexception& e) {
      EXPECT_EQ(e.error_code(), 3);
      EXPECT_EQ(e.size(), 0x100000000ull);
   }
   EXPECT_TRUE(os.str().empty());
}
