#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "foundation/binaryio.h"

// Reads a file in large blocks through a buffer of its own and knows the
// file's length, so that the binary readers' count checks learn what is
// left without touching the file, and a record of many bytes is copied in
// one go. Seeks within the block in hand move only the read position.
class FileReadBuffer : public binaryio::SizedReadBuffer
{
public:
   static constexpr size_t DEFAULT_BLOCK_BYTES = size_t(1) << 20;

   explicit FileReadBuffer(size_t blockBytes = DEFAULT_BLOCK_BYTES);
   FileReadBuffer(const FileReadBuffer&) = delete;
   FileReadBuffer& operator=(const FileReadBuffer&) = delete;

   // False when the file cannot be opened or its length cannot be learnt.
   bool open(const std::string& path);
   uint64_t size() const { return m_size; }
   uint64_t bytesAfterPosition() const override;

protected:
   int_type underflow() override;
   std::streamsize xsgetn(char* out, std::streamsize n) override;
   pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode which) override;
   pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
   std::filebuf m_file;
   std::unique_ptr<char[]> m_block;
   size_t m_blockBytes;
   uint64_t m_size = 0;
   // The file offset of the block's first byte; the file itself stands at
   // the block's end.
   uint64_t m_blockStart = 0;

   uint64_t position() const { return m_blockStart + static_cast<uint64_t>(gptr() - eback()); }
   uint64_t blockEnd() const { return m_blockStart + static_cast<uint64_t>(egptr() - eback()); }
   // Leaves the block empty at the file's current offset.
   void dropBlock();
};
