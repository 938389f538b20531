#pragma once

// The one little-endian reader and writer behind every binary record. Values
// are written field by field, never as a struct image, so the bytes are the
// same whatever the host's layout. Every read that fails throws
// pexception 2; counts read from a file are checked against the bytes that
// are left before anything is allocated for them, and where the stream
// cannot tell how many are left, storage grows as the records arrive.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>
#include <streambuf>
#include <type_traits>

#include "foundation/pexception.h"

namespace binaryio {

template <class T>
using UnsignedOfSize = std::conditional_t<
    sizeof(T) == 1, uint8_t,
    std::conditional_t<sizeof(T) == 2, uint16_t,
                       std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;

// Writes an integer, enum, bool or floating-point value little-endian.
template <class T>
void write(std::ostream& os, T value)
{
   static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>, "plain values only");
   static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
   using U = UnsignedOfSize<T>;
   U bits;
   std::memcpy(&bits, &value, sizeof(T));
   // Byte by byte into the stream's buffer: a whole-stream call per value
   // would cost more than the value itself.
   std::streambuf* buffer = os.rdbuf();
   if (!os.good() || buffer == nullptr) {
      os.setstate(std::ios::badbit);
      return;
   }
   for (size_t i = 0; i < sizeof(T); i++) {
      const char byte = static_cast<char>((bits >> (8 * i)) & 0xFF);
      if (std::streambuf::traits_type::eq_int_type(buffer->sputc(byte),
                                                   std::streambuf::traits_type::eof())) {
         os.setstate(std::ios::badbit);
         return;
      }
   }
}

// Reads a value written by write(); returns false (and leaves value alone)
// when the stream fails.
template <class T>
bool tryRead(std::istream& is, T& value)
{
   static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>, "plain values only");
   using U = UnsignedOfSize<T>;
   std::streambuf* buffer = is.rdbuf();
   if (!is.good() || buffer == nullptr) {
      is.setstate(std::ios::failbit);
      return false;
   }
   U bits = 0;
   for (size_t i = 0; i < sizeof(T); i++) {
      const auto c = buffer->sbumpc();
      if (std::streambuf::traits_type::eq_int_type(c, std::streambuf::traits_type::eof())) {
         is.setstate(std::ios::eofbit | std::ios::failbit);
         return false;
      }
      const auto byte = static_cast<unsigned char>(std::streambuf::traits_type::to_char_type(c));
      bits |= static_cast<U>(static_cast<U>(byte) << (8 * i));
   }
   std::memcpy(&value, &bits, sizeof(T));
   return true;
}

// Reads a value; a failed stream throws pexception 2.
template <class T>
T read(std::istream& is)
{
   T value{};
   if (!tryRead(is, value)) {
      throw pexception(pexception::STREAM_READ);
   }
   return value;
}

template <class T>
void read(std::istream& is, T& value)
{
   value = read<T>(is);
}

inline void writeZeros(std::ostream& os, size_t n)
{
   static const char zeros[16] = {};
   while (n > 0) {
      size_t k = n < sizeof(zeros) ? n : sizeof(zeros);
      os.write(zeros, static_cast<std::streamsize>(k));
      n -= k;
   }
}

// The little-endian bytes of a value, and the value of such bytes: for
// records that are read or written as one block.
template <class T>
void encode(unsigned char* out, T value)
{
   static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>, "plain values only");
   using U = UnsignedOfSize<T>;
   U bits;
   std::memcpy(&bits, &value, sizeof(T));
   for (size_t i = 0; i < sizeof(T); i++) {
      out[i] = static_cast<unsigned char>((bits >> (8 * i)) & 0xFF);
   }
}

template <class T>
T decode(const unsigned char* in)
{
   static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>, "plain values only");
   using U = UnsignedOfSize<T>;
   U bits = 0;
   for (size_t i = 0; i < sizeof(T); i++) {
      bits |= static_cast<U>(static_cast<U>(in[i]) << (8 * i));
   }
   T value;
   std::memcpy(&value, &bits, sizeof(T));
   return value;
}

// Reads exactly n bytes in one call on the stream's buffer; a stream that
// ends first throws pexception 2.
inline void readBytes(std::istream& is, void* out, size_t n)
{
   std::streambuf* buffer = is.rdbuf();
   if (!is.good() || buffer == nullptr) {
      is.setstate(std::ios::failbit);
      throw pexception(pexception::STREAM_READ);
   }
   const auto wanted = static_cast<std::streamsize>(n);
   if (n > 0 && buffer->sgetn(static_cast<char*>(out), wanted) != wanted) {
      is.setstate(std::ios::eofbit | std::ios::failbit);
      throw pexception(pexception::STREAM_READ);
   }
}

// Writes n bytes in one call on the stream's buffer; a short write sets the
// stream's badbit, as write() does.
inline void writeBytes(std::ostream& os, const void* data, size_t n)
{
   std::streambuf* buffer = os.rdbuf();
   if (!os.good() || buffer == nullptr) {
      os.setstate(std::ios::badbit);
      return;
   }
   const auto size = static_cast<std::streamsize>(n);
   if (n > 0 && buffer->sputn(static_cast<const char*>(data), size) != size) {
      os.setstate(std::ios::badbit);
   }
}

// A read buffer that knows how many bytes follow its read position, so
// that the checks below learn what is left without seeking: a seek to the
// end makes a file stream throw away what it had read ahead.
class SizedReadBuffer : public std::streambuf
{
public:
   virtual uint64_t bytesAfterPosition() const = 0;
};

// Skips n bytes; a stream that ends first throws pexception 2.
inline void skip(std::istream& is, uint64_t n)
{
   char buffer[256];
   while (n > 0) {
      std::streamsize k = static_cast<std::streamsize>(n < sizeof(buffer) ? n : sizeof(buffer));
      if (!is.read(buffer, k)) {
         throw pexception(pexception::STREAM_READ);
      }
      n -= static_cast<uint64_t>(k);
   }
}

// The bytes between the read position and the end of a seekable stream;
// the largest value when the stream cannot tell.
inline uint64_t bytesLeft(std::istream& is)
{
   if (!is) {
      return 0;
   }
   if (const auto* sized = dynamic_cast<const SizedReadBuffer*>(is.rdbuf())) {
      return sized->bytesAfterPosition();
   }
   std::streampos here = is.tellg();
   if (here == std::streampos(-1)) {
      return std::numeric_limits<uint64_t>::max();
   }
   is.seekg(0, std::ios::end);
   std::streampos end = is.tellg();
   is.seekg(here);
   if (end == std::streampos(-1) || !is) {
      is.clear();
      is.seekg(here);
      return std::numeric_limits<uint64_t>::max();
   }
   return end > here ? static_cast<uint64_t>(end - here) : 0;
}

// The bytes the stream's buffer holds ahead of the read position: a floor
// on what is left, known without moving the file. Seeking to the end to
// learn the length makes a file buffer throw away what it had read, so the
// checks below ask this first and seek only when it is not enough.
inline uint64_t bufferedAhead(std::istream& is)
{
   std::streambuf* buffer = is.rdbuf();
   if (!is || buffer == nullptr) {
      return 0;
   }
   const std::streamsize n = buffer->in_avail();
   return n > 0 ? static_cast<uint64_t>(n) : 0;
}

// Whether count records of recordBytes each (the smallest a record can be,
// taken as 1 when 0) can all be in what is left of the stream. A stream
// that cannot tell its length holds every count.
inline bool mayHold(std::istream& is, uint64_t count, uint64_t recordBytes)
{
   if (recordBytes == 0) {
      recordBytes = 1;
   }
   if (count <= bufferedAhead(is) / recordBytes) {
      return true;
   }
   return count <= bytesLeft(is) / recordBytes;
}

// Throws pexception 2 when count records of recordBytes each cannot all be
// in what is left of the stream. recordBytes is the smallest size a record
// can have (>= 1). A stream that cannot tell its length (a pipe, a socket, a
// decompressing stream) passes every count: its reader must not allocate
// for the count, but grow as the records arrive (see allocatableAhead).
inline void checkCount(std::istream& is, uint64_t count, uint64_t recordBytes)
{
   if (!mayHold(is, count, recordBytes)) {
      throw pexception(pexception::STREAM_READ);
   }
}

// The most storage a reader allocates ahead of the bytes that are to fill
// it when the stream cannot tell its length.
constexpr uint64_t UNKNOWN_LENGTH_STEP_BYTES = uint64_t(1) << 20;

// How many of count records, already checked with checkCount, a reader may
// allocate storage of itemBytes each for before reading them: all of them
// when the stream tells its length, else as many as fit in
// UNKNOWN_LENGTH_STEP_BYTES (at least one); the rest is allocated in further
// steps as the records arrive, so a damaged count ends with the bytes, not
// with an allocation for records that are not there.
inline uint64_t allocatableAhead(std::istream& is, uint64_t count, uint64_t itemBytes)
{
   // Storage no larger than the bytes already in hand is safe to take.
   if (count <= bufferedAhead(is) / (itemBytes == 0 ? 1 : itemBytes) ||
       bytesLeft(is) != std::numeric_limits<uint64_t>::max()) {
      return count;
   }
   const uint64_t step = UNKNOWN_LENGTH_STEP_BYTES / (itemBytes == 0 ? 1 : itemBytes);
   const uint64_t bounded = step == 0 ? 1 : step;
   return count < bounded ? count : bounded;
}

// Reads a u32 count and checks it against the stream as checkCount does.
inline uint32_t readCount(std::istream& is, uint64_t recordBytes)
{
   uint32_t count = read<uint32_t>(is);
   checkCount(is, count, recordBytes);
   return count;
}

// Writes a count as u32; a count of more than 32 bits throws pexception 3.
inline void writeCount(std::ostream& os, uint64_t count)
{
   if (count > 0xFFFFFFFFull) {
      throw pexception(pexception::COUNT_TOO_LARGE, count);
   }
   write<uint32_t>(os, static_cast<uint32_t>(count));
}

} // namespace binaryio
