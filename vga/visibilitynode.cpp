/*
 * Stores what a point sees as 32 bins of cell runs, and moves that store to and from a packed and
 * an unpacked byte form. Cell lists enter through make, which sorts them, drops duplicates and
 * joins neighbours into runs; the read functions rebuild the same runs from a stream and refuse
 * ones that do not lie along the bin's direction. Either way packRuns then gathers the runs into
 * one block that the node owns and the bins merely borrow. Walking is stateful: first sets the
 * cursors that next moves. The packed form has narrow fields, so fitsPackedForm decides whether it
 * can be used.
 */
#include "vga/visibilitynode.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/binaryio.h"
#include "foundation/pexception.h"

// Bins b and b + 16 share a direction: 6 and 22 both run along y. The readers compare a stored
// direction with this result, so changing the mapping makes existing streams unreadable.
uint8_t binDirection(int bin)
{
   if (bin == 4 || bin == 20) {
      return RUN_RISING;
   }
   if (bin == 12 || bin == 28) {
      return RUN_FALLING;
   }
   if ((bin >= 5 && bin <= 11) || (bin >= 21 && bin <= 27)) {
      return RUN_ALONG_Y;
   }
   return RUN_ALONG_X;
}

// Each test gives only an upper bound, so the ascending order of the tests matters. Bin 6 fails
// the first test and passes the second, giving 0x80; a mask of 0x80 thus makes bins 5 to 7 anew.
int binOctantBit(int bin)
{
   if (bin <= 4) {
      return 0x02;
   }
   if (bin <= 7) {
      return 0x80;
   }
   if (bin <= 11) {
      return 0x40;
   }
   if (bin <= 16) {
      return 0x01;
   }
   if (bin <= 20) {
      return 0x04;
   }
   if (bin <= 23) {
      return 0x10;
   }
   if (bin <= 27) {
      return 0x20;
   }
   return 0x08;
}

// The angle comes from the dot product of the two steps. inLength must be the length of (vx, vy)
// and is not checked. Equal directions give about 0, a step straight back about pi.
double turnOfSteps(double ux, double uy, double vx, double vy, double inLength)
{
   const double lengths = std::sqrt(ux * ux + uy * uy) * inLength;
   // The small addend keeps a step of length zero from dividing by zero: the cosine becomes 0 and
   // the turn a right angle.
   double cosine = (ux * vx + uy * vy) / (lengths + 1e-12);
   // Rounding can carry a straight line a hair past +-1, where acos has no value.
   cosine = std::max(-1.0, std::min(1.0, cosine));
   return std::acos(cosine);
}

// The turn is made at b, on the way from c through b to a. With c (0,0), b (1,0) and a (1,1) the
// steps are (1,0) and (0,1), which gives pi/2.
double turnAngle(const PixelRef& a, const PixelRef& b, const PixelRef& c)
{
   // A default cell as c stands for a path that has no step before b, and so no turn.
   if (c == PixelRef()) {
      return 0.0;
   }
   const double vx = b.x - c.x, vy = b.y - c.y;
   return turnOfSteps(a.x - b.x, a.y - b.y, vx, vy, std::sqrt(vx * vx + vy * vy));
}

double turnInRightAngles(const PixelRef& a, const PixelRef& b, const PixelRef& c)
{
   return turnAngle(a, b, c) / RIGHT_ANGLE;
}

// ---------------------------------------------------------------------------
// RunList

void RunList::release()
{
   // A borrowed block is a stretch inside the node's array, so it is only forgotten here; deleting
   // it would free memory the node still owns.
   if (m_block != nullptr && !borrowed()) {
      delete[] m_block;
   }
   m_block = nullptr;
}

void RunList::assign(const PixelVec* runs, size_t n)
{
   if (n == 0) {
      release();
      return;
   }
   // Slot 0 is a header holding the size and the capacity, and the runs start at slot 1. The old
   // block goes only after the copy, so runs may point into this same list, and a failed
   // allocation leaves the list as it was.
   auto block = std::make_unique<PixelVec[]>(n + 1);
   std::copy(runs, runs + n, block.get() + 1);
   block[0] = PixelVec(headerOf(n), headerOf(n));
   release();
   m_block = block.release();
}

void RunList::reserve(size_t n)
{
   // A borrowed list never stops here, however small n is: reserving is also how it gets a block
   // of its own. With 3 borrowed runs, reserve(1) makes an owned block with room for 3.
   if (n <= capacity() && (m_block == nullptr || !borrowed())) {
      return;
   }
   const size_t have = size();
   n = std::max(n, have);
   if (n == 0) {
      return;
   }
   auto block = std::make_unique<PixelVec[]>(n + 1);
   if (have > 0) {
      std::copy(begin(), end(), block.get() + 1);
   }
   block[0] = PixelVec(headerOf(have), headerOf(n));
   release();
   m_block = block.release();
}

void RunList::push_back(const PixelVec& run)
{
   const size_t n = size();
   // A borrowed list must be copied out before it grows, because the slot after its last run may
   // be the header of the next bin in the node's block. Owned room grows from 4 to 8 to 16.
   if (m_block == nullptr || borrowed() || n == capacity()) {
      reserve(std::max<size_t>(4, 2 * n));
   }
   m_block[n + 1] = run;
   setSize(n + 1);
}

// The place must have room for the runs and one header, and its owner must outlive the borrowing.
// An empty list takes no slot at all, which packRuns relies on when it adds up the room.
void RunList::moveInto(PixelVec* place, uint8_t tag)
{
   const size_t n = size();
   if (n == 0) {
      release();
      return;
   }
   std::copy(begin(), end(), place + 1);
   // The second half of the header carries the borrowed mark and the tag where an owned block has
   // its capacity; tag 2 is stored as 0xFF02.
   place[0] = PixelVec(headerOf(n), PixelRef(-1, static_cast<short>(static_cast<uint16_t>(0xFF00 | tag))));
   release();
   m_block = place;
}

// ---------------------------------------------------------------------------
// VisibilityBin

namespace {

// The cell reached from start after n steps in a run direction, or false
// when it leaves the 16-bit range.
bool stepAlong(const PixelRef& start, uint8_t dir, int n, PixelRef& out)
{
   // Added up in int, so 32767 + 1 is seen as 32768 and refused rather than wrapped to a negative
   // coordinate.
   int x = start.x, y = start.y;
   switch (dir) {
   case RUN_ALONG_X:
      x += n;
      break;
   case RUN_ALONG_Y:
      y += n;
      break;
   case RUN_RISING:
      x += n;
      y += n;
      break;
   case RUN_FALLING:
      x += n;
      y -= n;
      break;
   default:
      return false;
   }
   if (x < std::numeric_limits<short>::min() || x > std::numeric_limits<short>::max() ||
       y < std::numeric_limits<short>::min() || y > std::numeric_limits<short>::max()) {
      return false;
   }
   out = PixelRef(static_cast<short>(x), static_cast<short>(y));
   return true;
}

// Sorts cells by row then column (byRow) or by column then row. The sweep
// hands a bin its cells line by line outwards, so within one row (column)
// they come already in order or in reverse: a counting sort on the first
// key, then each group checked, is linear where a comparison sort is not.
void sortForRuns(std::vector<PixelRef>& cells, bool byRow)
{
   auto major = [byRow](const PixelRef& p) { return byRow ? p.y : p.x; };
   auto minor = [byRow](const PixelRef& p) { return byRow ? p.x : p.y; };
   auto less = [&](const PixelRef& a, const PixelRef& b) {
      return major(a) < major(b) || (major(a) == major(b) && minor(a) < minor(b));
   };
   if (cells.size() < 32) {
      std::sort(cells.begin(), cells.end(), less);
      return;
   }
   int lo = major(cells[0]), hi = lo;
   for (const PixelRef& p : cells) {
      lo = std::min<int>(lo, major(p));
      hi = std::max<int>(hi, major(p));
   }
   const size_t span = static_cast<size_t>(hi - lo) + 1;
   // The counting arrays grow with the range of the key, not with the cells. For 40 cells spread
   // over 1000 rows, 1000 exceeds 160 and the comparison sort is used.
   if (span > 4 * cells.size()) {
      std::sort(cells.begin(), cells.end(), less);
      return;
   }
   // Counts are entered one place to the right, so that after summing, start[i] is where group i
   // begins and start[i + 1] where it ends. Keys 5, 7, 5 give 0, 2, 2, 3.
   std::vector<uint32_t> start(span + 1, 0);
   for (const PixelRef& p : cells) {
      start[static_cast<size_t>(major(p) - lo) + 1]++;
   }
   for (size_t i = 1; i <= span; i++) {
      start[i] += start[i - 1];
   }
   std::vector<PixelRef> sorted(cells.size());
   // A separate copy moves forward as cells are placed, since start is needed again below for the
   // group bounds. Cells of a group keep their order of arrival, which is what makes the reversal
   // below work.
   std::vector<uint32_t> at(start.begin(), start.end() - 1);
   for (const PixelRef& p : cells) {
      sorted[at[static_cast<size_t>(major(p) - lo)]++] = p;
   }
   for (size_t i = 0; i < span; i++) {
      auto first = sorted.begin() + start[i];
      auto last = sorted.begin() + start[i + 1];
      auto minorLess = [&](const PixelRef& a, const PixelRef& b) { return minor(a) < minor(b); };
      if (std::is_sorted(first, last, minorLess)) {
         continue;
      }
      std::reverse(first, last);
      if (!std::is_sorted(first, last, minorLess)) {
         std::sort(first, last, minorLess);
      }
   }
   cells.swap(sorted);
}

} // namespace

void VisibilityBin::make(const pvector<PixelRef>& cells, uint8_t direction)
{
   // The other overload sorts and shortens the list it is given; working on a copy leaves the
   // caller's cells as they were.
   std::vector<PixelRef> list(cells.size());
   for (size_t i = 0; i < cells.size(); i++) {
      list[i] = cells[i];
   }
   make(list, direction);
}

// Uses the caller's vector as working space. The distances are not touched, and an empty list
// returns before the direction is set, so m_dir then keeps its earlier value.
void VisibilityBin::make(std::vector<PixelRef>& cells, uint8_t direction)
{
   m_runs.clear();
   m_runs.shrink_to_fit();
   m_cellCount = 0;
   m_runIndex = 0;
   m_cursor = PixelRef();
   if (cells.empty()) {
      return;
   }
   m_dir = direction;

   // Runs along x need the cells row by row. The other directions sort by column, which for the
   // two diagonals is the order along the run.
   sortForRuns(cells, direction == RUN_ALONG_X);
   // unique removes only equal neighbours, so it has to follow the sort. A duplicate left in would
   // split a run and raise the cell count.
   cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
   m_cellCount = static_cast<uint32_t>(cells.size());

   // A diagonal bin is one run from its first to its last cell, gaps included. Cells (1,1) and
   // (3,3) give a count of 2 but a run covering 3 cells, so the count can be below what the run
   // covers.
   if (isDiagonalRun(direction)) {
      m_runs.emplace_back(cells.front(), cells.back());
      return;
   }
   auto follows = [direction](const PixelRef& previous, const PixelRef& p) {
      return direction == RUN_ALONG_X ? (p.y == previous.y && p.x == previous.x + 1)
                            : (p.x == previous.x && p.y == previous.y + 1);
   };
   // Counted first, so that the runs take exactly their room: every point
   // keeps 32 bins for the life of the graph.
   size_t runCount = 1;
   for (size_t i = 1; i < cells.size(); i++) {
      runCount += follows(cells[i - 1], cells[i]) ? 0 : 1;
   }
   m_runs.reserve(runCount);
   // The open run grows until a cell does not follow it. In one row, x of 2, 3, 4, 7 gives the
   // runs 2 to 4 and 7 to 7; the last run is still open when the loop ends and is added after it.
   PixelVec run(cells.front(), cells.front());
   for (size_t i = 1; i < cells.size(); i++) {
      const PixelRef& p = cells[i];
      if (follows(run.end, p)) {
         run.end = p;
      }
      else {
         m_runs.push_back(run);
         run = PixelVec(p, p);
      }
   }
   m_runs.push_back(run);
}

void VisibilityBin::first()
{
   m_runIndex = 0;
   if (!m_runs.empty()) {
      m_cursor = m_runs[0].start;
   }
}

// Counts cells from 0 through the runs in order. With runs of 3 and 2 cells, r = 4 leaves 1 after
// the first run and gives the second cell of the second. An r past the end gives the last cell,
// and an empty bin a default cell. On a diagonal the gaps count too.
PixelRef VisibilityBin::cellAt(uint64_t r) const
{
   for (const PixelVec& run : m_runs) {
      // runLength is the number of steps, one less than the number of cells.
      const uint64_t length = static_cast<uint64_t>(runLength(run)) + 1;
      if (r < length) {
         const short k = static_cast<short>(r);
         switch (m_dir) {
         case 1:
            return PixelRef(static_cast<short>(run.start.x + k), run.start.y);
         case 2:
            return PixelRef(run.start.x, static_cast<short>(run.start.y + k));
         case 4:
            return PixelRef(static_cast<short>(run.start.x + k), static_cast<short>(run.start.y + k));
         default:
            return PixelRef(static_cast<short>(run.start.x + k), static_cast<short>(run.start.y - k));
         }
      }
      r -= length;
   }
   return m_runs.empty() ? PixelRef() : m_runs.back().end;
}

void VisibilityBin::next()
{
   if (m_runIndex >= m_runs.size()) {
      return;
   }
   const PixelVec& run = m_runs[m_runIndex];
   // Compared before moving, in int, so a run ending at the edge of the
   // 16-bit range cannot wrap the cursor round.
   int coordinate = alongRun(m_cursor, m_dir);
   int end = alongRun(run.end, m_dir);
   if (coordinate + 1 > end) {
      // After the last run the cursor stays on its last cell; only the run index tells that the
      // walk is over.
      m_runIndex++;
      if (m_runIndex < m_runs.size()) {
         m_cursor = m_runs[m_runIndex].start;
      }
   }
   else {
      m_cursor.move(static_cast<char>(m_dir));
   }
}

bool VisibilityBin::fitsPackedForm() const
{
   // Both counts are written as 16-bit numbers.
   if (m_cellCount > 0xFFFF || m_runs.size() > 0xFFFF) {
      return false;
   }
   if ((m_cellCount == 0) != m_runs.empty()) {
      return false;
   }
   if (m_runs.empty()) {
      return true;
   }
   // The packed form of a diagonal bin has no run count, so it can hold exactly one run.
   if (isDiagonalRun(m_dir)) {
      return m_runs.size() == 1;
   }
   // Later runs share one 16-bit word between a 12-bit length and a 4-bit step from the previous
   // run's start. Runs in rows 10 and 26 are a step of 16 apart and do not fit. The first run has
   // whole words and is not tested here.
   for (size_t i = 1; i < m_runs.size(); i++) {
      const PixelVec& run = m_runs[i];
      const PixelVec& previous = m_runs[i - 1];
      int length = runLength(run);
      int step = acrossRun(run.start, m_dir) - acrossRun(previous.start, m_dir);
      if (length < 0 || length > 0xFFF || step < 0 || step > 0xF) {
         return false;
      }
   }
   return true;
}

void VisibilityBin::write(std::ostream& stream) const
{
   // Tested before any byte goes out, because appendPacked cuts a step to 4 bits without checking
   // it.
   if (!fitsPackedForm()) {
      throw pexception(pexception::COUNT_TOO_LARGE, std::max<uint64_t>(m_cellCount, m_runs.size()));
   }
   std::vector<unsigned char> bytes;
   appendPacked(bytes);
   binaryio::writeBytes(stream, bytes.data(), bytes.size());
}

void VisibilityBin::appendPacked(std::vector<unsigned char>& out) const
{
   const bool straight = m_cellCount != 0 && !isDiagonalRun(m_dir);
   const size_t at = out.size();
   // The head is 1 + 2 + 4 + 4 bytes, a straight bin adds 2 for its run count, the first run takes
   // 6 and each later one 4: a straight bin of 3 runs needs 27. This must match the puts below,
   // which write through a bare pointer.
   out.resize(at + 11 + (m_cellCount == 0 ? 0 : (straight ? 2 : 0) + 6 + 4 * (m_runs.size() - 1)));
   unsigned char* p = out.data() + at;
   // The type of the argument sets how many bytes are written, so the casts at the calls are part
   // of the format.
   auto put = [&p](auto value) {
      binaryio::encode(p, value);
      p += sizeof(value);
   };
   put(m_dir);
   put(static_cast<uint16_t>(m_cellCount));
   put(m_distance);
   put(m_secondDistance);
   if (m_cellCount == 0) {
      return;
   }
   if (straight) {
      put(static_cast<uint16_t>(m_runs.size()));
   }
   const PixelVec& head = m_runs.front();
   put(static_cast<int16_t>(head.start.x));
   put(static_cast<int16_t>(head.start.y));
   put(static_cast<int16_t>(runLength(head)));
   for (size_t i = 1; i < m_runs.size(); i++) {
      const PixelVec& run = m_runs[i];
      const PixelVec& previous = m_runs[i - 1];
      const unsigned length = static_cast<unsigned>(runLength(run));
      // A run in row 12 from x 5 to 9, after one in row 10, is written as 5 and then 4 << 4 | 2,
      // which is 0x42. The row step is not negative because make sorted the runs.
      if (m_dir == RUN_ALONG_X) {
         put(static_cast<uint16_t>(run.start.x));
         put(static_cast<uint16_t>((length << 4) | ((run.start.y - previous.start.y) & 0xF)));
      }
      else {
         put(static_cast<uint16_t>(run.start.y));
         put(static_cast<uint16_t>((length << 4) | ((run.start.x - previous.start.x) & 0xF)));
      }
   }
}

// m_dir must be set before this is called; with direction 0 any run is refused. Walking and
// counting rely on the end not lying before the start.
void VisibilityBin::checkRun(const PixelVec& run) const
{
   bool ok;
   switch (m_dir) {
   case RUN_ALONG_X:
      ok = run.start.y == run.end.y && run.start.x <= run.end.x;
      break;
   case RUN_ALONG_Y:
      ok = run.start.x == run.end.x && run.start.y <= run.end.y;
      break;
   case RUN_RISING:
      ok = run.end.x - run.start.x == run.end.y - run.start.y && run.start.x <= run.end.x;
      break;
   case RUN_FALLING:
      ok = run.end.x - run.start.x == run.start.y - run.end.y && run.start.x <= run.end.x;
      break;
   default:
      ok = false;
   }
   if (!ok) {
      throw pexception(pexception::STREAM_READ);
   }
}

void VisibilityBin::readRunsPlain(std::istream& stream, uint32_t runCount)
{
   // The count comes from the stream, so it is checked at 8 bytes a run before memory is sized by
   // it.
   binaryio::checkCount(stream, runCount, 8);
   std::vector<PixelVec> runs(runCount);
   for (auto& run : runs) {
      run.start.x = binaryio::read<int16_t>(stream);
      run.start.y = binaryio::read<int16_t>(stream);
      run.end.x = binaryio::read<int16_t>(stream);
      run.end.y = binaryio::read<int16_t>(stream);
      checkRun(run);
   }
   // Replaced only once all runs have passed, so a throw midway leaves no partly read list in the
   // bin.
   m_runs = std::move(runs);
}

void VisibilityBin::readRunsPacked(std::istream& stream, uint32_t cellCount)
{
   if (cellCount == 0) {
      return;
   }
   // The run count (of a straight bin) and the first run in one block,
   // then the other runs in blocks.
   const bool diagonal = isDiagonalRun(m_dir);
   unsigned char head[8];
   binaryio::readBytes(stream, head, diagonal ? 6 : 8);
   const unsigned char* h = head;
   uint32_t runCount = 1;
   if (!diagonal) {
      runCount = binaryio::decode<uint16_t>(h);
      h += 2;
   }
   // Zero would also make runCount - 1 below wrap round to a huge number.
   if (runCount == 0) {
      throw pexception(pexception::STREAM_READ);
   }
   binaryio::checkCount(stream, runCount - 1, 4);
   std::vector<PixelVec> runs(runCount);

   PixelVec& first = runs[0];
   first.start.x = binaryio::decode<int16_t>(h);
   first.start.y = binaryio::decode<int16_t>(h + 2);
   const int16_t length = binaryio::decode<int16_t>(h + 4);
   if (length < 0 || !stepAlong(first.start, m_dir, length, first.end)) {
      throw pexception(pexception::STREAM_READ);
   }
   // The buffer has a fixed size, so long lists are read in pieces: 600 runs leave 599 after the
   // first, read as 256, 256 and 87.
   constexpr uint32_t RUNS_PER_BLOCK = 256;
   unsigned char block[4 * RUNS_PER_BLOCK];
   for (uint32_t i = 1; i < runCount;) {
      const uint32_t n = std::min(runCount - i, RUNS_PER_BLOCK);
      binaryio::readBytes(stream, block, 4 * static_cast<size_t>(n));
      for (uint32_t k = 0; k < n; k++, i++) {
         const uint16_t word1 = binaryio::decode<uint16_t>(block + 4 * k);
         const uint16_t word2 = binaryio::decode<uint16_t>(block + 4 * k + 2);
         // The step is counted from the start of the run before, so runs can only be decoded in
         // order. The vector has its full size already, which keeps these references valid.
         const PixelVec& previous = runs[i - 1];
         PixelVec& run = runs[i];
         int x, y;
         if (m_dir == RUN_ALONG_X) {
            x = static_cast<int16_t>(word1);
            y = previous.start.y + (word2 & 0xF);
         }
         else {
            y = static_cast<int16_t>(word1);
            x = previous.start.x + (word2 & 0xF);
         }
         // Only the upper bound can be passed: one coordinate is a 16-bit value as read, and the
         // other only grows by 0 to 15.
         if (x > std::numeric_limits<short>::max() || y > std::numeric_limits<short>::max()) {
            throw pexception(pexception::STREAM_READ);
         }
         run.start = PixelRef(static_cast<short>(x), static_cast<short>(y));
         if (!stepAlong(run.start, m_dir, word2 >> 4, run.end)) {
            throw pexception(pexception::STREAM_READ);
         }
      }
   }
   m_runs = std::move(runs);
}

void VisibilityBin::read(std::istream& stream, int version, int bin)
{
   m_runs.clear();
   m_cellCount = 0;
   m_distance = 0.0f;
   m_secondDistance = 0.0f;
   m_runIndex = 0;
   m_cursor = PixelRef();

   // Direction and cell count, and in the current form the two distances
   // with them, as one block.
   unsigned char head[11];
   binaryio::readBytes(stream, head, version >= 440 ? 11 : 3);
   const uint8_t dir = head[0];
   // The direction follows from the bin's index, so a stored one must agree with it; 0 is accepted
   // only for a bin without cells.
   if (dir != 0 && dir != binDirection(bin)) {
      throw pexception(pexception::STREAM_READ);
   }
   m_dir = dir;
   const uint32_t cellCount = binaryio::decode<uint16_t>(head + 1);
   if (cellCount != 0 && dir == 0) {
      throw pexception(pexception::STREAM_READ);
   }
   // The oldest layout holds both ends of each run and has a distance only from 120 on.
   if (version < 150) {
      const uint32_t runCount = binaryio::read<uint16_t>(stream);
      if (version >= 120) {
         m_distance = binaryio::read<float>(stream);
      }
      readRunsPlain(stream, runCount);
   }
   else if (version < 440) {
      // In these layouts an empty bin ends after its head, so reading a distance here would take
      // bytes of the next bin. The second distance, from 430 on, comes after the runs.
      if (cellCount != 0) {
         m_distance = binaryio::read<float>(stream);
         readRunsPacked(stream, cellCount);
         if (version >= 430) {
            m_secondDistance = binaryio::read<float>(stream);
         }
      }
   }
   else {
      m_distance = binaryio::decode<float>(head + 3);
      m_secondDistance = binaryio::decode<float>(head + 7);
      readRunsPacked(stream, cellCount);
   }
   m_cellCount = cellCount;
}

void VisibilityBin::appendUnpacked(std::vector<unsigned char>& out) const
{
   const size_t at = out.size();
   // The head is 1 + 4 + 4 + 4 + 4 bytes and each run 8, so 2 runs make 33. With both ends written
   // whole, the packed form's limits on steps and lengths do not apply.
   out.resize(at + 17 + 8 * m_runs.size());
   unsigned char* p = out.data() + at;
   auto put = [&p](auto value) {
      binaryio::encode(p, value);
      p += sizeof(value);
   };
   put(m_dir);
   put(m_cellCount);
   put(m_distance);
   put(m_secondDistance);
   put(static_cast<uint32_t>(m_runs.size()));
   for (const PixelVec& run : m_runs) {
      put(static_cast<int16_t>(run.start.x));
      put(static_cast<int16_t>(run.start.y));
      put(static_cast<int16_t>(run.end.x));
      put(static_cast<int16_t>(run.end.y));
   }
}

void VisibilityBin::readUnpacked(std::istream& stream, int bin)
{
   m_runs.clear();
   m_runIndex = 0;
   m_cursor = PixelRef();
   unsigned char head[17];
   binaryio::readBytes(stream, head, sizeof(head));
   const uint8_t dir = head[0];
   const uint32_t cellCount = binaryio::decode<uint32_t>(head + 1);
   const uint32_t runCount = binaryio::decode<uint32_t>(head + 13);
   // Cells and runs must both be there or both be missing, and a diagonal bin may have one run at
   // most.
   if ((dir != 0 && dir != binDirection(bin)) || (cellCount != 0 && dir == 0) ||
       (cellCount == 0) != (runCount == 0) || (isDiagonalRun(dir) && runCount > 1)) {
      throw pexception(pexception::STREAM_READ);
   }
   m_dir = dir;
   readRunsPlain(stream, runCount);
   // The count is what analyses size their work by: it must be the cells
   // the runs hold.
   uint64_t covered = 0;
   for (const PixelVec& run : m_runs) {
      covered += static_cast<uint64_t>(runLength(run)) + 1;
   }
   // A straight run from x 2 to 6 must count exactly 5 cells; a diagonal one may count fewer,
   // since make lets it span gaps.
   if (isDiagonalRun(dir) ? cellCount > covered : cellCount != covered) {
      m_runs.clear();
      throw pexception(pexception::STREAM_READ);
   }
   m_cellCount = cellCount;
   m_distance = binaryio::decode<float>(head + 5);
   m_secondDistance = binaryio::decode<float>(head + 9);
}

// ---------------------------------------------------------------------------
// VisibilityNode

namespace {

template <class List>
void makeNode(VisibilityNode& node, const PixelRef& pixel, List* lists, const float* distances, int octantMask)
{
   node.m_pixel = pixel;
   for (int i = 0; i < 32; i++) {
      // Bins outside the mask keep their runs and distance. The lists that were used are emptied,
      // so the caller can fill them again for another point.
      if (octantMask == 255 || (octantMask & binOctantBit(i)) != 0) {
         node.m_bins[i].m_distance = distances[i];
         node.m_bins[i].make(lists[i], binDirection(i));
         lists[i].clear();
      }
   }
   // Needed after a partial make as well: the new bins own their runs while the others still
   // borrow from the old block, and this brings them together again.
   node.packRuns();
}

} // namespace

void VisibilityNode::make(const PixelRef& pixel, pvector<PixelRef>* lists, const float* distances, int octantMask)
{
   makeNode(*this, pixel, lists, distances, octantMask);
}

void VisibilityNode::make(const PixelRef& pixel, std::vector<PixelRef>* lists, const float* distances,
                          int octantMask)
{
   makeNode(*this, pixel, lists, distances, octantMask);
}

size_t VisibilityNode::count() const
{
   size_t total = 0;
   for (const VisibilityBin& bin : m_bins) {
      total += bin.count();
   }
   return total;
}

void VisibilityNode::contents(pvector<PixelRef>& out) const
{
   mergeContents(out, [](const PixelRef&) { return true; });
}

void VisibilityNode::first()
{
   m_curbin = 0;
   m_bins[0].first();
   // Bins without cells are passed over, so the walk stands on a cell or m_curbin is 32, which
   // marks its end.
   while (m_curbin < 32 && m_bins[m_curbin].isTail()) {
      m_curbin++;
      if (m_curbin < 32) {
         m_bins[m_curbin].first();
      }
   }
}

void VisibilityNode::next()
{
   if (m_curbin >= 32) {
      return;
   }
   m_bins[m_curbin].next();
   while (m_bins[m_curbin].isTail()) {
      m_curbin++;
      if (m_curbin >= 32) {
         return;
      }
      // Each bin is reset as it is entered, because its cursor may still stand where an earlier
      // walk left it.
      m_bins[m_curbin].first();
   }
}

pvector<PixelRef>& VisibilityNode::occlusionCells(int bin)
{
   // The lists for all 32 bins are made together at the first call that may change them, so a node
   // without occlusion data carries just an empty pointer.
   if (!m_occlusion) {
      m_occlusion = std::make_unique<std::array<pvector<PixelRef>, 32>>();
   }
   return (*m_occlusion)[static_cast<size_t>(bin)];
}

const pvector<PixelRef>& VisibilityNode::occlusionCells(int bin) const
{
   // One shared empty list answers for a node that has none, so reading allocates nothing in the
   // node.
   static const pvector<PixelRef> none;
   return m_occlusion ? (*m_occlusion)[static_cast<size_t>(bin)] : none;
}

void VisibilityNode::clearOcclusion()
{
   m_occlusion.reset();
   for (VisibilityBin& bin : m_bins) {
      bin.m_secondDistance = 0.0f;
   }
}

bool VisibilityNode::fitsPackedForm() const
{
   return std::all_of(std::begin(m_bins), std::end(m_bins),
                      [](const VisibilityBin& bin) { return bin.fitsPackedForm(); });
}

void VisibilityNode::write(std::ostream& stream) const
{
   // All bins are tested before the first byte is written, so a bin that does not fit leaves no
   // half-written node in the stream.
   for (const VisibilityBin& bin : m_bins) {
      if (!bin.fitsPackedForm()) {
         throw pexception(pexception::COUNT_TOO_LARGE, std::max<uint64_t>(bin.count(), bin.runCount()));
      }
   }
   // The bins and the counts of the occlusion lists go out as one block.
   thread_local std::vector<unsigned char> bytes;
   // The buffer stays with the thread from node to node to keep its memory, so the last node's
   // bytes must be cleared first.
   bytes.clear();
   for (const VisibilityBin& bin : m_bins) {
      bin.appendPacked(bytes);
   }
   writeWithOcclusion(stream, bytes);
}

void VisibilityNode::writeUnpacked(std::ostream& stream) const
{
   thread_local std::vector<unsigned char> bytes;
   bytes.clear();
   for (const VisibilityBin& bin : m_bins) {
      bin.appendUnpacked(bytes);
   }
   writeWithOcclusion(stream, bytes);
}

void VisibilityNode::writeWithOcclusion(std::ostream& stream, std::vector<unsigned char>& bins) const
{
   if (!m_occlusion) {
      // Stands for 32 counts of zero at 4 bytes each, which readOcclusion reads back as empty
      // lists. It is added to the caller's buffer, so bins and counts go out in one write.
      bins.resize(bins.size() + 32 * 4, 0);
      binaryio::writeBytes(stream, bins.data(), bins.size());
      return;
   }
   binaryio::writeBytes(stream, bins.data(), bins.size());
   for (int i = 0; i < 32; i++) {
      const pvector<PixelRef>& cells = occlusionCells(i);
      binaryio::writeCount(stream, cells.size());
      for (size_t k = 0; k < cells.size(); k++) {
         cells[k].write(stream);
      }
   }
}

void VisibilityNode::packRuns()
{
   size_t total = 0;
   for (const VisibilityBin& bin : m_bins) {
      // One slot more than the runs, for the header. Bins of 2 and 3 runs need 3 + 4 = 7 slots,
      // and empty bins none.
      total += bin.m_runs.empty() ? 0 : bin.m_runs.size() + 1;
   }
   if (total == 0) {
      // The bins let go of their pointers before the old block is freed.
      for (VisibilityBin& bin : m_bins) {
         bin.m_runs.clear();
      }
      m_runBlock.reset();
      m_runBlockLength = 0;
      return;
   }
   auto block = std::make_unique<PixelVec[]>(total);
   size_t at = 0;
   for (VisibilityBin& bin : m_bins) {
      if (!bin.m_runs.empty()) {
         const size_t n = bin.m_runs.size();
         // The old block must still be alive here, since borrowing bins copy their runs out of it.
         bin.m_runs.moveInto(block.get() + at, bin.m_dir);
         at += n + 1;
      }
   }
   // Every bin has left the old block.
   m_runBlock = std::move(block);
   m_runBlockLength = static_cast<uint32_t>(total);
}

// Gives the block only while the bins still lie in it one after another and fill it exactly. A bin
// whose list has since grown has a block of its own, and the result is null. A packed node without
// runs also gives null, with length 0.
const PixelVec* VisibilityNode::packedRuns(size_t& length) const
{
   length = 0;
   size_t at = 0;
   for (const VisibilityBin& bin : m_bins) {
      if (bin.m_runs.empty()) {
         continue;
      }
      if (!m_runBlock || at >= m_runBlockLength || !bin.m_runs.borrowsFrom(m_runBlock.get() + at) ||
          RunList::tagOf(m_runBlock[at]) != bin.m_dir) {
         return nullptr;
      }
      at += bin.m_runs.size() + 1;
   }
   // Catches a last bin that was emptied after packing; its runs would still be in the block.
   if (at != m_runBlockLength) {
      return nullptr;
   }
   length = at;
   return m_runBlock.get();
}

void VisibilityNode::read(std::istream& stream, int version)
{
   m_curbin = 0;
   m_occlusion.reset();
   for (int i = 0; i < 32; i++) {
      m_bins[i].read(stream, version, i);
   }
   packRuns();
   // Streams below 290 hold no occlusion lists, so reading on would take bytes of whatever follows
   // the node.
   if (version >= 290) {
      readOcclusion(stream);
   }
}

void VisibilityNode::readUnpacked(std::istream& stream)
{
   m_curbin = 0;
   m_occlusion.reset();
   for (int i = 0; i < 32; i++) {
      m_bins[i].readUnpacked(stream, i);
   }
   packRuns();
   readOcclusion(stream);
}

void VisibilityNode::readOcclusion(std::istream& stream)
{
   for (int i = 0; i < 32; i++) {
      const uint32_t n = binaryio::readCount(stream, 4);
      // Skipped before occlusionCells is called, as that call would allocate the lists even for a
      // node that has none. Cells are appended, which is why both callers drop the old lists
      // first.
      if (n == 0) {
         continue;
      }
      pvector<PixelRef>& cells = occlusionCells(i);
      for (uint32_t k = 0; k < n; k++) {
         PixelRef p;
         p.read(stream);
         cells.push_back(p);
      }
   }
}

// Testing the two ends is enough: a straight or diagonal run stays within the rectangle they span.
// The readers accept any 16-bit coordinate, so a fit to the grid has to be tested apart from them.
bool VisibilityNode::runsInside(int cols, int rows) const
{
   auto inside = [cols, rows](const PixelRef& p) { return p.x >= 0 && p.x < cols && p.y >= 0 && p.y < rows; };
   for (const VisibilityBin& bin : m_bins) {
      for (const PixelVec& run : bin.m_runs) {
         if (!inside(run.start) || !inside(run.end)) {
            return false;
         }
      }
   }
   return true;
}
