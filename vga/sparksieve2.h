#pragma once

#include <vector>

#include "foundation/geometry.h"

// The angular sieve of one octant of one point's visibility sweep. It keeps
// the still-open slope intervals (gaps) of the octant, slope 0 on the
// octant's axis and 1 on its diagonal, and closes them with the drawing
// lines met row by row: the lines of a row are collected as blocked slope
// intervals and merged into the gaps once the row is done, so they take
// effect from the next row on.
class sparkSieve2
{
public:
   struct sparkZone2
   {
      double start = 0.0;
      double end = 0.0;
      // A gap carrying it is passed over; no zone made here sets it.
      bool remove = false;

      sparkZone2() = default;
      sparkZone2(double s, double e, bool r = false) : start(s), end(e), remove(r) {}
   };

   Point2f m_centre;
   // -1 for none (drawing units).
   double m_maxdist;
   // Line ends and sight lines this close count as touching (drawing
   // units; 0 for the widening of 1e-10 in slope alone).
   double m_touch = 0.0;
   // Blocked intervals of the current row, pending the next merge.
   std::vector<sparkZone2> m_blocks;
   // Open intervals in increasing order; initially the one gap [0, 1].
   std::vector<sparkZone2> m_gaps;

   explicit sparkSieve2(const Point2f& centre, double maxdist = -1.0);

   // Starts afresh for another octant or point, keeping the storage and
   // the touching distance.
   void reset(const Point2f& centre, double maxdist);

   bool hasGaps() const { return !m_gaps.empty(); }

   // The slope of a point in an octant, as the sweep numbers them; -1 for
   // an octant outside 0..7.
   double slope(const Point2f& point, int octant) const;

   // Collects the slope interval of each line, each end widened by 1e-10,
   // or by the slopes its end moves through within the touching distance
   // when that is more, so that a sight line grazing a wall end is closed
   // whatever the rounding of the end. Lines is any list with size() and
   // operator[] giving a Line.
   template <class Lines>
   void addBlocks(const Lines& lines, int octant)
   {
      for (size_t i = 0; i < lines.size(); i++) {
         addBlock(lines[i], octant);
      }
   }
   void addBlock(const Line& line, int octant);

   // Closes the gaps with the collected blocks, then forgets the blocks.
   void mergeBlocks();

   // Whether the sight line from the centre to point is too long or crosses
   // one of the given lines (each tested only when its box overlaps the
   // sight line's, both within tolerance), or comes within the touching
   // distance of one.
   template <class Lines>
   bool isBlocked(const Point2f& point, const Lines& lines, double tolerance) const
   {
      if (m_maxdist == -1.0 && lines.size() == 0) {
         return false;
      }
      Line sight(m_centre, point);
      if (m_maxdist != -1.0 && sight.length() > m_maxdist) {
         return true;
      }
      for (size_t i = 0; i < lines.size(); i++) {
         if (crosses(sight, lines[i], tolerance)) {
            return true;
         }
      }
      return false;
   }

private:
   std::vector<sparkZone2> m_merged;

   bool crosses(const Line& sight, const Line& line, double tolerance) const;
   // The slope of an end and how far it is widened either side.
   void endSlope(const Point2f& point, int octant, double& slopeOut, double& widening) const;
};

inline bool operator==(const sparkSieve2::sparkZone2& a, const sparkSieve2::sparkZone2& b)
{
   return a.start == b.start && a.end == b.end;
}
inline bool operator<(const sparkSieve2::sparkZone2& a, const sparkSieve2::sparkZone2& b)
{
   return a.start < b.start || (a.start == b.start && a.end < b.end);
}
inline bool operator>(const sparkSieve2::sparkZone2& a, const sparkSieve2::sparkZone2& b) { return b < a; }
