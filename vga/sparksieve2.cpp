#include "vga/sparksieve2.h"

#include <algorithm>
#include <cmath>

sparkSieve2::sparkSieve2(const Point2f& centre, double maxdist) : m_centre(centre), m_maxdist(maxdist)
{
   m_gaps.emplace_back(0.0, 1.0);
}

void sparkSieve2::reset(const Point2f& centre, double maxdist)
{
   m_centre = centre;
   m_maxdist = maxdist;
   m_blocks.clear();
   m_gaps.clear();
   m_gaps.emplace_back(0.0, 1.0);
}

double sparkSieve2::slope(const Point2f& point, int octant) const
{
   const Point2f& c = m_centre;
   switch (octant) {
   case 0:
      return (point.y - c.y) / (c.x - point.x);
   case 1:
      return (point.y - c.y) / (point.x - c.x);
   case 2:
      return (c.y - point.y) / (c.x - point.x);
   case 3:
      return (c.y - point.y) / (point.x - c.x);
   case 4:
      return (c.x - point.x) / (c.y - point.y);
   case 5:
      return (point.x - c.x) / (c.y - point.y);
   case 6:
      return (c.x - point.x) / (point.y - c.y);
   case 7:
      return (point.x - c.x) / (point.y - c.y);
   default:
      return -1.0;
   }
}

void sparkSieve2::endSlope(const Point2f& point, int octant, double& slopeOut, double& widening) const
{
   slopeOut = slope(point, octant);
   widening = 1e-10;
   if (m_touch <= 0.0) {
      return;
   }
   // Moving the end by the touching distance across its direction turns
   // the slope u / v (v along the octant's axis) by about that distance
   // times r / v^2, r the end's distance, here bounded by |u| + |v|; more
   // than a whole octant is no more use than one.
   const double v = std::fabs(octant < 4 ? point.x - m_centre.x : point.y - m_centre.y);
   const double u = std::fabs(octant < 4 ? point.y - m_centre.y : point.x - m_centre.x);
   const double turn = m_touch * (u + v) / (v * v);
   widening = std::max(widening, turn < 1.0 ? turn : 1.0);
}

void sparkSieve2::addBlock(const Line& line, int octant)
{
   const Point2f p = line.start();
   const Point2f q = line.end();
   auto atCentre = [this](const Point2f& e) {
      return std::fabs(e.x - m_centre.x) <= m_touch && std::fabs(e.y - m_centre.y) <= m_touch;
   };
   const bool pAtCentre = atCentre(p);
   const bool qAtCentre = atCentre(q);
   if (pAtCentre && qAtCentre) {
      // A line of no length at the centre hides nothing.
      return;
   }
   // An end at the centre has no slope of its own (0 / 0): it takes the
   // slope of the other end, so that the line still blocks its direction.
   double a, wa, b, wb;
   endSlope(pAtCentre ? q : p, octant, a, wa);
   if (qAtCentre) {
      b = a;
      wb = wa;
   }
   else {
      endSlope(q, octant, b, wb);
   }
   if (a != a || b != b) {
      return;
   }
   m_blocks.emplace_back(std::min(a - wa, b - wb), std::max(a + wa, b + wb));
}

void sparkSieve2::mergeBlocks()
{
   if (m_blocks.empty()) {
      return;
   }
   std::sort(m_blocks.begin(), m_blocks.end());
   m_blocks.erase(std::unique(m_blocks.begin(), m_blocks.end()), m_blocks.end());

   // The gaps are walked once, in order, with the blocks in order: a gap is
   // narrowed, split round a block inside it, or dropped when it closes.
   m_merged.clear();
   size_t b = 0;
   size_t g = 0;
   for (; g < m_gaps.size() && b < m_blocks.size(); g++) {
      sparkZone2 gap = m_gaps[g];
      bool open = true;
      while (b < m_blocks.size()) {
         const sparkZone2& block = m_blocks[b];
         if (gap.start > block.end) {
            b++;
            continue;
         }
         const bool cutsStart = block.start <= gap.start;
         if (cutsStart) {
            gap.start = std::max(gap.start, block.end);
         }
         const bool cutsEnd = block.end >= gap.end;
         if (cutsEnd) {
            gap.end = std::min(gap.end, block.start);
         }
         if (gap.end <= gap.start + 1e-10) {
            open = false;
            break; // the same block goes on to the next gap
         }
         if (block.end > gap.end) {
            break; // the same block goes on to the next gap
         }
         if (!cutsStart && !cutsEnd) {
            m_merged.emplace_back(gap.start, block.start);
            gap.start = block.end;
         }
         b++;
      }
      if (open) {
         m_merged.push_back(gap);
      }
   }
   m_merged.insert(m_merged.end(), m_gaps.begin() + static_cast<std::ptrdiff_t>(g), m_gaps.end());
   m_gaps.swap(m_merged);
   m_blocks.clear();
}

bool sparkSieve2::crosses(const Line& sight, const Line& line, double tolerance) const
{
   return (rectsOverlap(line, sight, tolerance) && line.intersects(sight, tolerance)) ||
          (m_touch > 0.0 && linesMeetWithin(line, sight, m_touch));
}
