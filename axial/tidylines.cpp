/*
 * Cleans a caller's list of lines in place, in two passes that share a course: set a tolerance,
 * drop the lines shorter than it, index the rest in the inherited grid, then compare lines through
 * its cells. The numbers read from a cell serve as positions in the caller's list, so the grid is
 * built after the short lines go, and later removals wait until the scan ends. tidy() leaves the
 * survivors as they were, while quickTidy() lengthens a later line to cover the one it absorbs.
 */
#include "axial/tidylines.h"

#include <algorithm>
#include <cmath>

namespace {

bool within(const Point2f& a, const Point2f& b, double t)
{
   // A difference of exactly t passes, so identical ends still match when t is 0.
   return std::fabs(a.x - b.x) <= t && std::fabs(a.y - b.y) <= t;
}

bool steep(const Line& l) { return l.width() < l.height(); }

// Moves a line's ends along its own line, keeping its rises and forward
// bytes.
void setEnds(Line& l, const Point2f& left, const Point2f& right)
{
   l.min.x = left.x;
   l.max.x = right.x;
   if (l.rises) {
      l.min.y = left.y;
      l.max.y = right.y;
   } else {
      // A falling line has its left end on top: from (0, 8) to (4, 0), min.y is the right end's 0.
      l.min.y = right.y;
      l.max.y = left.y;
   }
}

// The container refuses an empty removal on an empty list, so nothing to
// remove is not asked for.
template <class List>
void removePositions(List& list, const pvector<int>& positions)
{
   if (positions.size() > 0) {
      list.remove_indices(positions);
   }
}

} // namespace

// Cost: the lines once each, then per line the lines listed in one cell.
void TidyLines::tidy(pqmap<int, Line>& lines, const Rect2f& bounds)
{
   region = bounds;
   const size_t n = lines.size();
   double total = 0.0;
   for (size_t i = 0; i < n; i++) {
      total += lines.value(i).length();
   }
   // Lengths 2 and 4 give t = 3e-5; an empty list gives 0 without dividing by zero.
   const double t = n > 0 ? total / static_cast<double>(n) * 1e-5 : 0.0;
   pvector<int> shortLines;
   for (size_t i = 0; i < n; i++) {
      if (lines.value(i).length() < t) {
         shortLines.push_back(static_cast<int>(i));
      }
   }
   removePositions(lines, shortLines);

   initGrid(static_cast<int>(lines.size()), bounds.min, bounds.max, 1.0);
   for (size_t i = 0; i < lines.size(); i++) {
      addLine(lines.value(i));
   }
   sortCellLines();

   pvector<int> duplicates;
   for (size_t j = 0; j < lines.size(); j++) {
      const Line& a = lines.value(j);
      PixelRef cell = pointToCell(a.leftEnd(), true, 1);
      const pvector<int>& listed = cells[cell.x][cell.y];
      for (size_t e = 0; e < listed.size(); e++) {
         const int k = listed[e];
         if (k <= static_cast<int>(j)) {
            continue;
         }
         const Line& b = lines.value(static_cast<size_t>(k));
         if (within(a.leftEnd(), b.leftEnd(), t) && within(a.rightEnd(), b.rightEnd(), t)) {
            // Of three identical lines the first goes for the second and the second for the third,
            // so the last stays. Stopping at one match lists j once.
            duplicates.push_back(static_cast<int>(j));
            break;
         }
      }
   }
   removePositions(lines, duplicates);
}

// Cost: per line the lines listed in the cells along it, each compared
// once thanks to the test marks.
void TidyLines::quickTidy(prefvec<Line>& list, const Rect2f& bounds)
{
   region = bounds;
   const double a = std::max(bounds.width(), bounds.height()) * 1e-12;
   pvector<int> negligible;
   for (size_t i = 0; i < list.size(); i++) {
      if (list[i].length() < a) {
         negligible.push_back(static_cast<int>(i));
      }
   }
   removePositions(list, negligible);

   initGrid(static_cast<int>(list.size()), bounds.min, bounds.max, 1.0);
   for (size_t i = 0; i < list.size(); i++) {
      addLine(list[i]);
   }
   sortCellLines();

   pvector<int> merged;
   pvector<PixelRef> path;
   for (size_t j = 0; j < list.size(); j++) {
      // A fresh mark for each line makes the marks of earlier lines stale without clearing them.
      const uint32_t mark = ++queryCounter;
      lines[j].value.test = mark;
      const Line lj = list[j];
      cellsOnLine(path, lj, 1);
      bool removed = false;
      for (size_t c = 0; c < path.size(); c++) {
         const pvector<int>& listed = cells[path[c].x][path[c].y];
         for (size_t e = 0; e < listed.size(); e++) {
            const int k = listed[e];
            LineTest& entry = lines[static_cast<size_t>(k)].value;
            if (k <= static_cast<int>(j) || entry.test == mark) {
               continue;
            }
            Line& lk = list[static_cast<size_t>(k)];
            if (!rectsOverlap(lj, lk, a)) {
               continue;
            }
            entry.test = mark;
            const bool isSteep = steep(lj);
            if (isSteep != steep(lk)) {
               continue;
            }
            const double slopeJ = isSteep ? lj.inverseSlope() : lj.slope();
            const double slopeK = isSteep ? lk.inverseSlope() : lk.slope();
            // Written as a negated test so that a difference that is not a number also skips the
            // pair.
            if (!(std::fabs(slopeJ - slopeK) < 1e-9)) {
               continue;
            }
            const int interceptAxis = isSteep ? 0 : 1;
            if (!(std::fabs(lj.intercept(interceptAxis) - lk.intercept(interceptAxis)) < a)) {
               continue;
            }
            const int axis = isSteep ? 1 : 0;
            // A steep falling line runs down from its left end; the sign flips its y so that start
            // comes before end, as -8 to 0 for y from 8 to 0.
            const double s = isSteep ? lj.sign() : 1.0;
            const double sj = lj.leftEnd().coordinate(axis) * s, ej = lj.rightEnd().coordinate(axis) * s;
            const double sk = lk.leftEnd().coordinate(axis) * s, ek = lk.rightEnd().coordinate(axis) * s;
            const Point2f further = ej > ek ? lj.rightEnd() : lk.rightEnd();
            // With lk from 0 to 5 and lj from 3 to 9, lk keeps its start and becomes 0 to 9. The
            // other branch takes lj's start when lj begins first.
            if (sj + a > sk && ek + a > sj) {
               setEnds(lk, lk.leftEnd(), further);
            } else if (sk + a > sj && ej + a > sk) {
               setEnds(lk, lj.leftEnd(), further);
            } else {
               continue;
            }
            entry.line = lk;
            // One line may be absorbed by several later ones, but its position must be listed
            // once. Those later lines now overlap each other and can merge in their own turn.
            if (!removed) {
               merged.push_back(static_cast<int>(j));
               removed = true;
            }
         }
      }
   }
   removePositions(list, merged);
}
