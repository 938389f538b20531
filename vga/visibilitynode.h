#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "foundation/pixelref.h"
#include "foundation/pmemvec.h"
#include "foundation/prefvec.h"

class PointMap;

// The direction bin (0..31) of a cell seen from a point, from the
// differences dx, dy of the two cell centres. Bins 0, 4, ..., 28 hold only
// the cells exactly on the axes and diagonals (0 east, 8 north, 16 west,
// 24 south); each 45 degree sector between them is split at 15 and 30
// degrees into three bins, counted counter-clockwise.
inline int whichBin(double dx, double dy)
{
   const double adx = std::fabs(dx);
   const double ady = std::fabs(dy);
   const double big = std::max(adx, ady);
   const double ratio = big == 0.0 ? 0.0 : std::min(adx, ady) / big;
   int k;
   if (ratio < 1e-12) {
      k = 0;
   }
   else if (ratio < 0.2679491924311227) { // tan 15 degrees
      k = 1;
   }
   else if (ratio < 0.5773502691896257) { // tan 30 degrees
      k = 2;
   }
   else if (ratio < 0.999999999999) {
      k = 3;
   }
   else {
      k = 4;
   }
   if (ady <= adx) {
      if (dx > 0.0) {
         return dy >= 0.0 ? k : (32 - k) % 32;
      }
      return dy >= 0.0 ? 16 - k : 16 + k;
   }
   if (dy > 0.0) {
      return dx >= 0.0 ? 8 - k : 8 + k;
   }
   return dx >= 0.0 ? 24 + k : 24 - k;
}


// The ways in which a bin's runs are laid out and walked, as the steps of
// PixelRef::move; the file form stores them as these numbers.
enum RunDirection : uint8_t {
   RUN_ALONG_X = 1, // +x: the bins nearest the x axis
   RUN_ALONG_Y = 2, // +y: the bins nearest the y axis
   RUN_RISING = 4,  // +x+y: the diagonal bins 4 and 20
   RUN_FALLING = 8  // +x-y: the diagonal bins 12 and 28
};

inline bool isStraightRun(uint8_t dir) { return dir == RUN_ALONG_X || dir == RUN_ALONG_Y; }
inline bool isDiagonalRun(uint8_t dir) { return dir == RUN_RISING || dir == RUN_FALLING; }
// The coordinate that grows along a run of the direction (x for diagonals,
// which start at their smaller x), and the one that stays or steps across.
inline short alongRun(const PixelRef& p, uint8_t dir) { return dir == RUN_ALONG_Y ? p.y : p.x; }
inline short acrossRun(const PixelRef& p, uint8_t dir) { return dir == RUN_ALONG_X ? p.y : p.x; }

// The direction in which a bin's runs are laid out and walked.
uint8_t binDirection(int bin);

// The octant bit of a bin, as VisibilityNode::make's mask tests it.
int binOctantBit(int bin);

// The turn in radians between the step c->b and the step b->a: 0 straight
// on, pi/2 a right angle, pi a reversal; 0 when c is the no-cell value.
double turnAngle(const PixelRef& a, const PixelRef& b, const PixelRef& c);

// A right angle in radians, the unit of turning of the metric and angular
// searches.
constexpr double RIGHT_ANGLE = 1.57079632679489661923;

// The same turn in right angles (1 for a right angle), as the metric and
// angular searches accumulate it.
double turnInRightAngles(const PixelRef& a, const PixelRef& b, const PixelRef& c);

// The turn in radians out of a cell by the step (ux, uy), after coming in
// by the step (vx, vy) of length inLength: for searches that turn many ways
// out of one cell and work the incoming length out once. The same bits as
// turnAngle.
double turnOfSteps(double ux, double uy, double vx, double vy, double inLength);

// A run of consecutive cells, both ends included. Horizontal and vertical
// runs go towards growing x or y; a diagonal run starts at its smaller x.
struct PixelVec
{
   PixelRef start;
   PixelRef end;

   PixelVec() = default;
   PixelVec(const PixelRef& s, const PixelRef& e) : start(s), end(e) {}
};

inline bool operator==(const PixelVec& a, const PixelVec& b)
{
   return a.start == b.start && a.end == b.end;
}

// The runs of one bin: the part of a vector's interface that the bins use,
// over one pointer, so that a bin stays small (every point keeps 32). The
// runs sit behind a header element that holds their count and capacity: in
// a block of their own, or in a share of the node's one block
// (VisibilityNode::packRuns), which the list borrows and leaves to the node;
// any change to borrowed runs first copies them into a block of the list's
// own.
class RunList
{
public:
   using value_type = PixelVec;
   using iterator = PixelVec*;
   using const_iterator = const PixelVec*;

   RunList() = default;
   RunList(const RunList& other) { assign(other.begin(), other.size()); }
   RunList(RunList&& other) noexcept : m_block(other.m_block) { other.m_block = nullptr; }
   RunList& operator=(const RunList& other)
   {
      if (this != &other) {
         assign(other.begin(), other.size());
      }
      return *this;
   }
   RunList& operator=(RunList&& other) noexcept
   {
      std::swap(m_block, other.m_block);
      return *this;
   }
   RunList& operator=(const std::vector<PixelVec>& runs)
   {
      assign(runs.data(), runs.size());
      return *this;
   }
   ~RunList() { release(); }

   size_t size() const { return m_block ? headerValue(m_block->start) : 0; }
   bool empty() const { return size() == 0; }
   size_t capacity() const { return m_block ? (borrowed() ? size() : headerValue(m_block->end)) : 0; }
   const PixelVec* begin() const { return m_block ? m_block + 1 : nullptr; }
   const PixelVec* end() const { return begin() + size(); }
   PixelVec* begin() { return m_block ? m_block + 1 : nullptr; }
   PixelVec* end() { return begin() + size(); }
   const PixelVec& operator[](size_t i) const { return m_block[i + 1]; }
   PixelVec& operator[](size_t i) { return m_block[i + 1]; }
   const PixelVec& front() const { return m_block[1]; }
   const PixelVec& back() const { return m_block[size()]; }

   void clear() { release(); }
   // The runs always take exactly the room reserved for them.
   void shrink_to_fit() {}
   void reserve(size_t n);
   void push_back(const PixelVec& run);
   void emplace_back(const PixelRef& start, const PixelRef& end) { push_back(PixelVec(start, end)); }

   // Copies the runs into place (room for size() + 1 elements) and borrows
   // them from there, the header marked with tag (a byte); the block
   // belongs to the caller and must outlive the list's use of it.
   void moveInto(PixelVec* place, uint8_t tag);
   // Whether the runs are borrowed from place, where moveInto put them.
   bool borrowsFrom(const PixelVec* place) const { return m_block == place && borrowed(); }
   // Of a header that moveInto wrote: the number of runs after it, and its
   // tag.
   static size_t countOf(const PixelVec& header) { return headerValue(header.start); }
   static uint8_t tagOf(const PixelVec& header) { return static_cast<uint8_t>(header.end.y & 0xFF); }

private:
   PixelVec* m_block = nullptr;

   // A count in the header's two shorts.
   static size_t headerValue(const PixelRef& p)
   {
      return static_cast<size_t>(static_cast<uint16_t>(p.x)) | (static_cast<size_t>(static_cast<uint16_t>(p.y)) << 16);
   }
   static PixelRef headerOf(size_t value)
   {
      return PixelRef(static_cast<short>(static_cast<uint16_t>(value & 0xFFFF)),
                      static_cast<short>(static_cast<uint16_t>(value >> 16)));
   }
   // A borrowed block's header holds no capacity but the marker 0xFFFF and
   // 0xFF00 with the tag: an own block that large could not be had.
   bool borrowed() const { return m_block->end.x == -1 && (static_cast<uint16_t>(m_block->end.y) & 0xFF00) == 0xFF00; }
   void assign(const PixelVec* runs, size_t n);
   void release();
   void setSize(size_t n) { m_block->start = headerOf(n); }
};

inline bool operator==(const RunList& a, const RunList& b)
{
   return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}
inline bool operator==(const RunList& a, const std::vector<PixelVec>& b)
{
   return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}
inline bool operator==(const std::vector<PixelVec>& a, const RunList& b) { return b == a; }
inline bool operator!=(const RunList& a, const RunList& b) { return !(a == b); }

// Work records of the metric and angular searches, ordered by value, ties
// by cell (x, then y).
struct MetricTriple
{
   float dist = 0.0f;
   PixelRef pixel;
   PixelRef lastpixel;

   MetricTriple() = default;
   MetricTriple(float d, const PixelRef& p, const PixelRef& last) : dist(d), pixel(p), lastpixel(last) {}
};

inline bool operator==(const MetricTriple& a, const MetricTriple& b)
{
   return a.dist == b.dist && a.pixel == b.pixel;
}
inline bool operator<(const MetricTriple& a, const MetricTriple& b)
{
   return a.dist < b.dist || (a.dist == b.dist && a.pixel < b.pixel);
}
inline bool operator>(const MetricTriple& a, const MetricTriple& b) { return b < a; }

struct AngularTriple
{
   float angle = 0.0f;
   PixelRef pixel;
   PixelRef lastpixel;

   AngularTriple() = default;
   AngularTriple(float a, const PixelRef& p, const PixelRef& last) : angle(a), pixel(p), lastpixel(last) {}
};

inline bool operator==(const AngularTriple& a, const AngularTriple& b)
{
   return a.angle == b.angle && a.pixel == b.pixel;
}
inline bool operator<(const AngularTriple& a, const AngularTriple& b)
{
   return a.angle < b.angle || (a.angle == b.angle && a.pixel < b.pixel);
}
inline bool operator>(const AngularTriple& a, const AngularTriple& b) { return b < a; }

// The cells of one direction bin of a point, kept as runs so that a bin
// costs a few bytes per row of visible cells rather than per cell.
class VisibilityBin
{
public:
   RunList m_runs;
   // Cells recorded in the bin. A diagonal bin is one run from its first to
   // its last recorded cell, so its run may cover cells never recorded.
   uint32_t m_cellCount = 0;
   // Greatest distance from the point to a cell of the bin (drawing units).
   float m_distance = 0.0f;
   // Written by the isovist analysis; 0 after the sweep.
   float m_secondDistance = 0.0f;
   // A RunDirection (binDirection of the bin); 0 in a bin never filled.
   uint8_t m_dir = 0;

   // Replaces the runs with the given cells in the given direction; an
   // empty list leaves the bin empty and its direction as it was.
   // Duplicate cells are recorded once.
   void make(const pvector<PixelRef>& cells, uint8_t direction);
   // The same from a plain list, which is sorted in place.
   void make(std::vector<PixelRef>& cells, uint8_t direction);

   uint32_t count() const { return m_cellCount; }
   uint32_t runCount() const { return static_cast<uint32_t>(m_runs.size()); }

   // Iteration over every cell of the runs; the state lives in the bin, so
   // one bin is walked by one caller at a time (forEachCell walks without
   // state).
   void first();
   bool isTail() const { return m_runIndex >= m_runs.size(); }
   PixelRef cursor() const { return m_cursor; }
   void next();

   // The cell that first() and then r times next() reach, without moving
   // the cursor: the agents' pick of one cell of a bin. The last cell for r
   // past the runs, the no-cell value for a bin without runs.
   PixelRef cellAt(uint64_t r) const;

   // Calls f(cell) for every cell of the runs in stored order.
   template <class F>
   void forEachCell(F&& f) const
   {
      for (const PixelVec& run : m_runs) {
         PixelRef p = run.start;
         int n = runLength(run);
         for (int i = 0; i <= n; i++) {
            f(p);
            p.move(static_cast<char>(m_dir));
         }
      }
   }

   // The number of steps from a run's start to its end.
   int runLength(const PixelVec& run) const
   {
      return alongRun(run.end, m_dir) - alongRun(run.start, m_dir);
   }

   // Whether the bin survives the packed file form: counts within 16 bits,
   // runs at most 4095 cells apart in length and 15 rows (columns) apart.
   bool fitsPackedForm() const;

   // The current form (version 440); throws pexception 3 when the bin does
   // not fit it (fitsPackedForm), writing nothing.
   void write(std::ostream& stream) const;
   // The same bytes appended to out, for a bin known to fit the form.
   void appendPacked(std::vector<unsigned char>& out) const;
   // Every layout from the first version on. A direction other than the
   // bin's own, or a run that does not go the bin's way, throws
   // pexception 2, as does a short stream.
   void read(std::istream& stream, int version, int bin);

   // The form of a bin that the packed form cannot hold, kept after the
   // sections of the file (PointMap::writeNodesApart): direction (1),
   // cell count (4), the two distances (4 + 4), run count (4), then every
   // run whole, its start and end as four int16. Nothing limits it but the
   // grid. Reading checks what the packed reader checks, and that the cell
   // count is the number of cells the runs cover (at most that for a
   // diagonal bin, whose one run may cover cells never recorded).
   void appendUnpacked(std::vector<unsigned char>& out) const;
   void readUnpacked(std::istream& stream, int bin);

private:
   // Iteration state, kept small: every point has 32 bins.
   uint32_t m_runIndex = 0;
   PixelRef m_cursor;

   void readRunsPacked(std::istream& stream, uint32_t cellCount);
   void readRunsPlain(std::istream& stream, uint32_t runCount);
   void checkRun(const PixelVec& run) const;
};

// Every point keeps 32 bins for the life of the graph.
static_assert(sizeof(VisibilityBin) <= 32, "a bin stays within 32 bytes");

// What a point sees, in 32 direction bins of cell runs, plus the per-bin
// occlusion lists that the isovist analysis writes.
class VisibilityNode
{
   // Declared before the bins, which may borrow from it, so that it goes
   // after them.
   std::unique_ptr<PixelVec[]> m_runBlock;
   uint32_t m_runBlockLength = 0;

public:
   PixelRef m_pixel;
   VisibilityBin m_bins[32];
   // Iteration: the bin under the cursor, 32 at the tail.
   int m_curbin = 0;

   VisibilityNode() = default;
   VisibilityNode(const VisibilityNode&) = delete;
   VisibilityNode& operator=(const VisibilityNode&) = delete;

   // Sets the own cell and, for every bin allowed by the octant mask (255
   // for all), its distance and its runs from list i, which is emptied.
   void make(const PixelRef& pixel, pvector<PixelRef>* lists, const float* distances, int octantMask);
   // The same from plain lists, as the graph build collects them.
   void make(const PixelRef& pixel, std::vector<PixelRef>* lists, const float* distances, int octantMask);

   // The number of cells seen, summed over the bins.
   size_t count() const;

   // Every cell of the runs, inserted into out kept sorted by x then y
   // without duplicates. The second form keeps only the cells that are
   // filled points with a node: a diagonal run may cover cells never seen.
   void contents(pvector<PixelRef>& out) const;
   void contents(pvector<PixelRef>& out, const PointMap& map) const;

   // Iteration over every cell of the runs, bin by bin. Callers check that
   // each cell is a point with a node before using it.
   void first();
   bool isTail() const { return m_curbin >= 32; }
   // The no-cell value at the tail.
   PixelRef cursor() const { return m_curbin >= 0 && m_curbin < 32 ? m_bins[m_curbin].cursor() : PixelRef(); }
   void next();

   template <class F>
   void forEachCell(F&& f) const
   {
      for (const VisibilityBin& bin : m_bins) {
         bin.forEachCell(f);
      }
   }

   // Appends to out every point seen whose misc word is 0, setting bit i (i
   // its bin) in the misc word; run extents let later walks skip what an
   // earlier walk of the same search covered. Cells that are not points
   // with a node are passed over.
   void extractUnseen(pvector<PixelRef>& out, PointMap& map) const;

   // extractUnseen over marks kept elsewhere, so that searches can run side
   // by side: marks.usable(p) says whether p is a point with a node,
   // marks.misc(p) and marks.extent(p) give references to p's visited word
   // and run extent.
   template <class Out, class Marks>
   void extractUnseenWith(Out& out, Marks& marks) const;

   // One relaxation step of the metric and angular searches from the
   // point of the given work record; paths turn only beside obstacles.
   void extendMetric(pqvector<MetricTriple>& queue, PointMap& map, const MetricTriple& from) const;
   void extendAngular(pqvector<AngularTriple>& queue, PointMap& map, const AngularTriple& from) const;

   // The per-bin occlusion lists; allocated on first write.
   pvector<PixelRef>& occlusionCells(int bin);
   const pvector<PixelRef>& occlusionCells(int bin) const;
   // Empties every bin's occlusion list and sets its second distance to 0,
   // as the isovist analysis does before writing a point's edges.
   void clearOcclusion();

   bool fitsPackedForm() const;

   // The bins, then the 32 occlusion lists (u32 count, then cells). The own
   // cell is not stored. write throws pexception 3 when a bin does not fit
   // the packed form, before writing anything.
   void write(std::ostream& stream) const;
   void read(std::istream& stream, int version);
   // The same with the bins in the unpacked form, for a node that the
   // packed form cannot hold.
   void writeUnpacked(std::ostream& stream) const;
   void readUnpacked(std::istream& stream);

   // Whether every run lies inside a grid of the given size.
   bool runsInside(int cols, int rows) const;

   // Gathers the runs of every bin into one block that the node owns, so
   // that a point costs one allocation for its runs, not one a bin. The
   // build and the reader call it once a node is complete.
   void packRuns();
   // The packed block, whole: for each bin with runs in bin order, a header
   // (RunList::countOf, RunList::tagOf the bin's direction) and its runs;
   // null when some bin has left it or gained runs since packRuns.
   const PixelVec* packedRuns(size_t& length) const;

private:
   std::unique_ptr<std::array<pvector<PixelRef>, 32>> m_occlusion;

   // The bins' bytes (to which the empty lists' counts may be appended),
   // then the occlusion lists, whichever form the bins took.
   void writeWithOcclusion(std::ostream& stream, std::vector<unsigned char>& bins) const;
   void readOcclusion(std::istream& stream);

   // Merges into out every cell of the runs that keep(cell) accepts, out
   // left sorted without duplicates.
   template <class Keep>
   void mergeContents(pvector<PixelRef>& out, Keep&& keep) const;
};

template <class Keep>
void VisibilityNode::mergeContents(pvector<PixelRef>& out, Keep&& keep) const
{
   std::vector<PixelRef> cells;
   cells.reserve(out.size() + count());
   for (size_t i = 0; i < out.size(); i++) {
      cells.push_back(out[i]);
   }
   forEachCell([&](const PixelRef& p) {
      if (keep(p)) {
         cells.push_back(p);
      }
   });
   std::sort(cells.begin(), cells.end());
   cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
   out.clear();
   for (const PixelRef& p : cells) {
      out.push_back(p);
   }
}

template <class Out, class Marks>
void VisibilityNode::extractUnseenWith(Out& out, Marks& marks) const
{
   for (int i = 0; i < 32; i++) {
      const VisibilityBin& bin = m_bins[i];
      const int bit = static_cast<int>(1u << i);
      const bool straight = isStraightRun(bin.m_dir);
      for (const PixelVec& run : bin.m_runs) {
         PixelRef p = run.start;
         const int n = bin.runLength(run);
         const short runEnd = alongRun(run.end, bin.m_dir);
         for (int k = 0; k <= n; k++) {
            if (marks.usable(p)) {
               int& misc = marks.misc(p);
               if (misc == 0) {
                  out.push_back(p);
                  misc |= bit;
               }
            }
            if (straight) {
               PixelRef& extent = marks.extent(p);
               short& reached = bin.m_dir == RUN_ALONG_X ? extent.x : extent.y;
               if (reached >= runEnd) {
                  break;
               }
               reached = runEnd;
            }
            p.move(static_cast<char>(bin.m_dir));
         }
      }
   }
}
