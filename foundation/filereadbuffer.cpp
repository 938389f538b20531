/*
 * Serves a file's bytes to a stream from one block that is refilled on demand, with the file
 * length measured once at opening. The get area always starts at the block's first byte, and
 * m_blockStart ties it to a file offset, so the position is computed from pointers without asking
 * the file. Small reads go through underflow and the block, large ones bypass it in xsgetn, and
 * seeks reuse the block where they can. Each path must leave the file standing at the block's end,
 * because the next refill reads from there.
 */
#include "foundation/filereadbuffer.h"

#include <algorithm>
#include <cstring>

FileReadBuffer::FileReadBuffer(size_t blockBytes)
    : m_block(std::make_unique<char[]>(std::max<size_t>(blockBytes, 1))),
      m_blockBytes(std::max<size_t>(blockBytes, 1))
{
   setg(m_block.get(), m_block.get(), m_block.get());
}

bool FileReadBuffer::open(const std::string& path)
{
   // The block is the only buffer: the file's own reads go straight to it.
   m_file.pubsetbuf(nullptr, 0);
   // A filebuf refuses to open while it already has a file open, so a second call then returns
   // false and the current file stays in use.
   if (m_file.open(path, std::ios::in | std::ios::binary) == nullptr) {
      return false;
   }
   const pos_type end = m_file.pubseekoff(0, std::ios::end, std::ios::in);
   if (end == pos_type(off_type(-1)) || m_file.pubseekpos(0, std::ios::in) != pos_type(0)) {
      m_file.close();
      return false;
   }
   m_size = static_cast<uint64_t>(off_type(end));
   m_blockStart = 0;
   setg(m_block.get(), m_block.get(), m_block.get());
   return true;
}

uint64_t FileReadBuffer::bytesAfterPosition() const
{
   // The comparison comes first because the subtraction is unsigned and would wrap to a huge count
   // for a position past the end.
   const uint64_t here = position();
   return here < m_size ? m_size - here : 0;
}

void FileReadBuffer::dropBlock()
{
   // blockEnd is computed from the get pointers, so the offset must be moved on before setg
   // empties the area.
   m_blockStart = blockEnd();
   setg(m_block.get(), m_block.get(), m_block.get());
}

FileReadBuffer::int_type FileReadBuffer::underflow()
{
   if (gptr() < egptr()) {
      return traits_type::to_int_type(*gptr());
   }
   dropBlock();
   if (!m_file.is_open() || m_blockStart >= m_size) {
      return traits_type::eof();
   }
   // The last block is cut to what the measured length leaves: with 1000-byte blocks and a size of
   // 2500, the third refill asks for 500 bytes.
   const auto wanted = static_cast<std::streamsize>(std::min<uint64_t>(m_blockBytes, m_size - m_blockStart));
   const std::streamsize got = m_file.sgetn(m_block.get(), wanted);
   if (got <= 0) {
      return traits_type::eof();
   }
   setg(m_block.get(), m_block.get(), m_block.get() + got);
   return traits_type::to_int_type(*gptr());
}

std::streamsize FileReadBuffer::xsgetn(char* out, std::streamsize n)
{
   std::streamsize done = 0;
   while (done < n) {
      const std::streamsize inHand = egptr() - gptr();
      if (inHand > 0) {
         const std::streamsize k = std::min(inHand, n - done);
         std::memcpy(out + done, gptr(), static_cast<size_t>(k));
         // setg is used because gbump takes an int, which could be too small for a large step.
         setg(eback(), gptr() + k, egptr());
         done += k;
         continue;
      }
      const std::streamsize rest = n - done;
      if (static_cast<uint64_t>(rest) >= m_blockBytes && m_file.is_open()) {
         // A record larger than a block goes straight to its place.
         dropBlock();
         const std::streamsize got = m_file.sgetn(out + done, rest);
         if (got <= 0) {
            break;
         }
         // These bytes never enter the block, so the empty block's offset is moved past them to
         // keep matching the file's own position.
         m_blockStart += static_cast<uint64_t>(got);
         done += got;
         continue;
      }
      if (traits_type::eq_int_type(underflow(), traits_type::eof())) {
         break;
      }
   }
   return done;
}

FileReadBuffer::pos_type FileReadBuffer::seekoff(off_type offset, std::ios_base::seekdir way,
                                                 std::ios_base::openmode which)
{
   const pos_type refused = pos_type(off_type(-1));
   if (!(which & std::ios_base::in) || !m_file.is_open()) {
      return refused;
   }
   off_type base = 0;
   if (way == std::ios_base::cur) {
      base = static_cast<off_type>(position());
   } else if (way == std::ios_base::end) {
      base = static_cast<off_type>(m_size);
   }
   // Allows targets from 0 up to and including the file size. Comparing the offset with the room
   // on either side avoids forming base + offset, which could overflow for an extreme offset.
   if (offset < -base || offset > static_cast<off_type>(m_size) - base) {
      return refused;
   }
   const auto target = static_cast<uint64_t>(base + offset);
   // With a block covering offsets 4096 to 8191, a seek to 5000 just sets the read pointer 904
   // bytes in. The block's end counts as inside, since the file stands there and the next read
   // refills from it.
   if (target >= m_blockStart && target <= blockEnd()) {
      setg(eback(), eback() + (target - m_blockStart), egptr());
      return pos_type(static_cast<off_type>(target));
   }
   if (m_file.pubseekpos(pos_type(static_cast<off_type>(target)), std::ios::in) == refused) {
      return refused;
   }
   m_blockStart = target;
   setg(m_block.get(), m_block.get(), m_block.get());
   return pos_type(static_cast<off_type>(target));
}

FileReadBuffer::pos_type FileReadBuffer::seekpos(pos_type position, std::ios_base::openmode which)
{
   return seekoff(off_type(position), std::ios_base::beg, which);
}
