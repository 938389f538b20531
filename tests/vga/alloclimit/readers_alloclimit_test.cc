/*
 * Measures the largest single heap request made while a reader works through a short record with
 * an oversized count. The replaced operator new sends requests to allocate, which notes their size
 * in g_largest, but only while readWatched has g_watching switched on around the read call.
 * readWatched turns the way the read ended into a code and returns it with that size. The test
 * runs each table row on a seekable and on an unseekable stream, and both must end in error code 2
 * with no block above LARGEST_ALLOWED.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "../pointmap_records.h"
#include "foundation/pairs.h"
#include "foundation/pmemvec.h"
#include "foundation/prefvec.h"
#include "foundation/pstring.h"
#include "maps/attributetable.h"
#include "maps/connector.h"
#include "maps/mapinfoheader.h"
#include "maps/shapemap.h"
#include "maps/spacepixel.h"
#include "tests/foundation/containers_test_support.h"
#include "vga/attrbody.h"
#include "vga/pointmap.h"
#include "vga/visibilitynode.h"

// Every binary reader given a record whose count or size claims far more
// than follows it. Through a stream that cannot tell its length no count
// can be checked ahead, so the readers must grow their storage as the
// records arrive; this executable replaces the global allocation functions
// to see the largest block any reader asks for.

namespace {

// Both globals are initialized at compile time, so allocate can already use them when other static
// objects allocate before main.
std::atomic<bool> g_watching{false};
std::atomic<size_t> g_largest{0};

// Requests above this are refused while watching, so that a reader that
// trusts a count fails its case instead of exhausting the machine.
constexpr size_t REFUSED_ABOVE = size_t(256) << 20;

// Must not allocate through new itself, directly or through a container, or it would call itself
// without end; hence plain atomics and malloc.
void* allocate(size_t n)
{
   if (g_watching.load(std::memory_order_relaxed)) {
      size_t seen = g_largest.load(std::memory_order_relaxed);
      // A failed exchange reloads seen with the current maximum, so the loop ends once n is stored
      // or another thread has stored something at least as large.
      while (n > seen && !g_largest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
      }
      // The size is noted before the refusal, so g_largest shows even a request that was never
      // met.
      if (n > REFUSED_ABOVE) {
         throw std::bad_alloc();
      }
   }
   // malloc(0) may return null, while operator new must return a non-null pointer for size 0, so
   // one byte is requested instead.
   if (void* p = std::malloc(n == 0 ? 1 : n)) {
      return p;
   }
   throw std::bad_alloc();
}

// The nothrow forms report failure by null; an exception leaving this noexcept function would end
// the process.
void* allocateOrNull(size_t n) noexcept
{
   try {
      return allocate(n);
   } catch (const std::bad_alloc&) {
      return nullptr;
   }
}

} // namespace

// The forms of new and delete here must stay replaced together: memory now comes from malloc, so
// each delete has to hand it to free. Deleting null remains fine, as free ignores it.
void* operator new(size_t n) { return allocate(n); }
void* operator new[](size_t n) { return allocate(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return allocateOrNull(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return allocateOrNull(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

// What "a few megabytes" means for one allocation made while reading a
// record of a few dozen bytes.
constexpr size_t LARGEST_ALLOWED = size_t(4) << 20;

struct Outcome
{
   // The reader's own error code if it threw a pexception, -1 if it returned normally, and -2 if
   // an allocation failed and the exception reached the caller.
   int code;
   // The biggest single request in bytes, not the total, so storage that grows in steps is judged
   // by its largest step.
   size_t largest;
};

Outcome readWatched(const std::function<void(std::istream&)>& read, const std::string& bytes,
                    bool seekable)
{
   // Both streams are built before watching starts, so their copies of the bytes do not count
   // towards the result.
   std::istringstream plain(bytes);
   UnseekableBuffer buffer(bytes);
   std::istream pipe(&buffer);
   std::istream& in = seekable ? static_cast<std::istream&>(plain) : pipe;
   // Reset before the flag goes up, otherwise the maximum of an earlier run would carry over.
   g_largest.store(0);
   g_watching.store(true);
   int code = -1;
   try {
      read(in);
   } catch (const pexception& e) {
      code = e.error_code();
   } catch (const std::bad_alloc&) {
      code = -2;
   }
   g_watching.store(false);
   return {code, g_largest.load()};
}

// Overwrites the last bytes and keeps the length. The record must be at least as long as the tail:
// a shorter one makes the subtraction wrap around, and replace then throws std::out_of_range.
std::string replaceTail(std::string bytes, const Bytes& tail)
{
   bytes.replace(bytes.size() - tail.data.size(), tail.data.size(), tail.data);
   return bytes;
}

// A point map record of version 255 with the given grid size, an empty
// table and the cells given.
std::string pointMapBytes(int rows, int cols, const std::vector<HandCell>& cells)
{
   // The grid size and the number of cells are set independently, which lets a caller claim 32767
   // x 32767 = 1073676289 cells and supply two.
   HandMap m;
   m.version = 255;
   m.rows = rows;
   m.cols = cols;
   m.table = tableBytes(255, nullptr, {}, 0.0f);
   m.cells = cells;
   return mapBytes(m);
}

} // namespace

TEST(ReadersOnStreamsThatCannotTellTheirLength, HugeCountsFailWithStreamErrorWithoutLargeAllocations)
{
   struct Case
   {
      const char* what;
      std::string bytes;
      // Each function reads into a newly made object, so the seekable and the unseekable run of a
      // row share no state.
      std::function<void(std::istream&)> read;
   };
   // This is 4294967280; as a count of 4-byte values it would claim about 16 GiB.
   const uint32_t huge = 0xFFFFFFF0u;
   // Enough for six 4-byte values, so a reader can start on its items and then hits the end of the
   // data.
   const std::string rest(24, '\x01');

   std::ostringstream nodeRecord;
   // Letting the class write the record keeps everything but the one altered count as its own
   // writer produces it. The counts take 32 * 4 = 128 bytes, hence the offset from the end.
   VisibilityNode().write(nodeRecord);
   std::string node = nodeRecord.str();
   // The first of the 32 occlusion counts that close the node.
   node.replace(node.size() - 128, 4, Bytes().put<uint32_t>(huge).data);

   std::ostringstream headerRecord;
   MapInfoHeader().write(headerRecord);

   // In a version 255 cell the pair count is the last four bytes, so replacing the tail changes
   // just that.
   const std::string legacyCell =
       replaceTail(cellBytes(255, HandCell(), Point2f(0, 0)).data, Bytes().put<uint32_t>(1000000000u));
   // The two flags take one byte each: in a record of 100 bytes the count would fill bytes 94 to
   // 97 and the flags 98 and 99.
   std::string legacyPairsMap = pointMapBytes(1, 1, {});
   // The map's one cell is written by mapBytes; its pair count sits just
   // before the two closing flags.
   legacyPairsMap.replace(legacyPairsMap.size() - 2 - 4, 4, Bytes().put<uint32_t>(1000000000u).data);

   // Bytes ahead of an oversized count lead the reader up to it; the table rows case, for
   // instance, first gives a column count of 0. Signed 32-bit counts use 0x7FFFFFFF, since a
   // larger bit pattern would be negative, and the 16-bit one uses 0xFFFF. "legacy record slots"
   // differs: its large number is passed as an argument to read instead of standing in the bytes.
   const Case cases[] = {
       {"value vector", Bytes().put<uint32_t>(huge).data + rest,
        [](std::istream& in) { pvector<int>().read(in); }},
       {"sorted pair list", Bytes().put<uint32_t>(huge).data + rest,
        [](std::istream& in) { pqvector<keyvaluepair<int, float>>().read(in); }},
       {"owning vector", Bytes().put<uint32_t>(huge).data + rest,
        [](std::istream& in) { prefvec<OrderedIntPair>().read(in); }},
       {"string", Bytes().put<uint32_t>(huge).data + rest,
        [](std::istream& in) { pstring().read(in); }},
       {"attribute table layers",
        Bytes().put<uint64_t>(1).put<uint64_t>(1).put<uint32_t>(huge).data + rest,
        [](std::istream& in) { AttributeTable().read(in, 410); }},
       {"attribute table columns", Bytes().put<uint32_t>(huge).data + rest,
        [](std::istream& in) { AttributeTable().read(in, 409); }},
       {"attribute table rows", Bytes().put<uint32_t>(0).put<uint32_t>(huge).data + rest,
        [](std::istream& in) { AttributeTable().read(in, 409); }},
       {"connector", Bytes().put<uint32_t>(huge).data + rest,
        [](std::istream& in) { Connector().read(in, 420); }},
       {"shape points",
        std::string(1 + 40 + 16 + 8 + 8, '\0') + Bytes().put<uint32_t>(huge).data + rest,
        [](std::istream& in) { VemoShape().read(in, 420); }},
       {"shape map shapes",
        Bytes().text("Map").put<int32_t>(2).put<uint8_t>(1).put<uint8_t>(0).data +
            std::string(32, '\0') +
            Bytes().put<int32_t>(20).put<int32_t>(20).put<int32_t>(-1).put<int32_t>(-1).data +
            Bytes().put<uint32_t>(huge).data + rest,
        [](std::istream& in) { ShapeMap().read(in, 420); }},
       {"MapInfo header lists",
        headerRecord.str() + Bytes().put<int32_t>(0x7FFFFFFF).data + rest,
        [](std::istream& in) { MapInfoHeader().read(in, 260); }},
       {"line index",
        Bytes().text("Lines").put<uint8_t>(1).put<int32_t>(0).data + std::string(32, '\0') +
            Bytes().put<int32_t>(10).put<int32_t>(10).put<int32_t>(0).put<uint32_t>(huge).data +
            rest,
        [](std::istream& in) { SpacePixel(pstring("index")).read(in, 420); }},
       {"legacy record slots", attrBodyBytes({}, 30).data,
        [](std::istream& in) { AttrBody().read(in, 0x7FFFFFFF); }},
       {"visibility runs",
        Bytes().put<uint8_t>(0).put<uint16_t>(0).put<uint16_t>(0xFFFF).put<float>(1.0f).data + rest,
        [](std::istream& in) { VisibilityNode().read(in, 140); }},
       {"visibility occlusion cells", node + rest,
        [](std::istream& in) { VisibilityNode().read(in, 440); }},
       {"grid cell legacy pairs", legacyCell + rest,
        [](std::istream& in) { GridPoint().read(in, 255, 25); }},
       {"point map of 32767 x 32767 cells", pointMapBytes(32767, 32767, {HandCell(), HandCell()}),
        [](std::istream& in) { PointMap().read(in, 255); }},
       {"point map whose cell claims 10^9 legacy pairs", legacyPairsMap,
        [](std::istream& in) { PointMap().read(in, 255); }},
       {"point map list", Bytes().put<int32_t>(0).put<int32_t>(0x7FFFFFFF).data + rest,
        [](std::istream& in) { PointMaps().read(in, 440); }},
   };
   for (const Case& c : cases) {
      // A seekable stream lets a reader compare a count with the bytes left, the other does not;
      // the outcome must be the same.
      for (bool seekable : {true, false}) {
         SCOPED_TRACE(std::string(c.what) + (seekable ? ", seekable" : ", cannot seek"));
         const Outcome outcome = readWatched(c.read, c.bytes, seekable);
         // Also fails on -1, a read that accepted the record, and on -2, a request that was
         // refused.
         EXPECT_EQ(outcome.code, 2);
         // The limit is 4 MiB. Requests between that and the 256 MiB refusal mark are still
         // granted, so this check is what catches them.
         EXPECT_LE(outcome.largest, LARGEST_ALLOWED);
      }
   }
}
