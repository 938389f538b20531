/*
 * Checks reading a file through a std::istream that sits on a FileReadBuffer, with temporary files
 * of known bytes. A file is written and closed first, then opened in the buffer, and only then is
 * the stream built on it and read with the binaryio functions. Expected values come from the byte
 * pattern itself, so they are the same for every block size.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <istream>
#include <string>
#include <vector>

#include <unistd.h>

#include "foundation/binaryio.h"
#include "foundation/filereadbuffer.h"

namespace {

// The process id in the name keeps test programs running at the same time apart. The stream closes
// on return, so the bytes are written out before the caller opens the path; the caller removes the
// file.
std::string writeFile(const char* name, const std::string& bytes)
{
   const std::string path = (std::filesystem::temp_directory_path() /
                             (std::string("filereadbuffer_") + std::to_string(::getpid()) + "_" + name))
                                .string();
   std::ofstream out(path, std::ios::binary | std::ios::trunc);
   out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
   return path;
}

// Byte i of the test file.
char patternAt(size_t i) { return static_cast<char>((i * 7 + i / 251) & 0xFF); }

// Multiples of 7 alone would repeat every 256 bytes. The i / 251 part breaks that, so a block from
// the wrong offset shows: byte 0 is 0, byte 256 is 1.
std::string pattern(size_t n)
{
   std::string bytes(n, '\0');
   for (size_t i = 0; i < n; i++) {
      bytes[i] = patternAt(i);
   }
   return bytes;
}

} // namespace

// Whatever the block size, reads of every size, seeks inside and outside the
// block in hand and the bytes left agree with the file.
TEST(FileReadBuffer, ReadsSeeksAndCountsWhateverTheBlockSize)
{
   const size_t size = 1000;
   const std::string bytes = pattern(size);
   const std::string path = writeFile("pattern", bytes);
   for (size_t block : {size_t(1), size_t(3), size_t(7), size_t(64), size + 1, FileReadBuffer::DEFAULT_BLOCK_BYTES}) {
      FileReadBuffer buffer(block);
      ASSERT_TRUE(buffer.open(path)) << block;
      EXPECT_EQ(buffer.size(), size);
      std::istream stream(&buffer);
      std::string read;
      // Reads of growing sizes, some larger than a block.
      for (size_t n = 1; read.size() + n <= size; n = n * 2 + 1) {
         std::string piece(n, '\0');
         binaryio::readBytes(stream, piece.data(), n);
         read += piece;
         EXPECT_EQ(binaryio::bytesLeft(stream), size - read.size()) << block;
      }
      // The sizes 1, 3, 7 up to 255 add up to 502; the next, 511, would pass the 1000 bytes.
      EXPECT_EQ(read, bytes.substr(0, read.size())) << block;
      EXPECT_EQ(static_cast<size_t>(stream.tellg()), read.size()) << block;

      // Offset 996 leaves exactly the four bytes of the value; 500, 501 and 499 step just forward
      // and back.
      for (size_t at : {size_t(0), size - 4, size_t(500), size_t(501), size_t(499), size_t(3)}) {
         stream.seekg(static_cast<std::streamoff>(at));
         ASSERT_TRUE(stream) << block << " at " << at;
         EXPECT_EQ(binaryio::bytesLeft(stream), size - at);
         const auto value = binaryio::read<uint32_t>(stream);
         const std::string expected = bytes.substr(at, 4);
         EXPECT_EQ(value, binaryio::decode<uint32_t>(reinterpret_cast<const unsigned char*>(expected.data())))
             << block << " at " << at;
      }
      stream.seekg(-2, std::ios::end);
      EXPECT_EQ(binaryio::read<uint8_t>(stream), static_cast<uint8_t>(patternAt(size - 2)));
      // One byte is left here, too few for 16 bits.
      EXPECT_THROW(binaryio::read<uint16_t>(stream), pexception) << block;
   }
   std::filesystem::remove(path);
}

TEST(FileReadBuffer, RefusesMissingFilesSeeksPastTheEndAndReadsPastIt)
{
   FileReadBuffer missing;
   EXPECT_FALSE(missing.open("/nonexistent-folder/none.bin"));

   const std::string path = writeFile("short", pattern(10));
   FileReadBuffer buffer(4);
   ASSERT_TRUE(buffer.open(path));
   std::istream stream(&buffer);
   stream.seekg(11);
   EXPECT_TRUE(stream.fail());
   // Without this the fail bit of the refused seek would make the next seek fail too.
   stream.clear();
   stream.seekg(0);
   char bytes[16];
   EXPECT_THROW(binaryio::readBytes(stream, bytes, 11), pexception);
   EXPECT_TRUE(stream.fail());
   // A count that the rest of the file cannot hold is refused.
   stream.clear();
   stream.seekg(6);
   EXPECT_THROW(binaryio::checkCount(stream, 5, 1), pexception);
   EXPECT_NO_THROW(binaryio::checkCount(stream, 4, 1));

   const std::string empty = writeFile("empty", "");
   FileReadBuffer none;
   // An empty file opens; only reading from it throws.
   ASSERT_TRUE(none.open(empty));
   std::istream nothing(&none);
   EXPECT_THROW(binaryio::read<uint8_t>(nothing), pexception);
   std::filesystem::remove(path);
   std::filesystem::remove(empty);
}
