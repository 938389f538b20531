#pragma once

#include "foundation/pmemvec.h"
#include "foundation/pstring.h"

// The radii in ascending order without repeats, with one -1 (the unlimited
// radius, "n") last when the list holds -1 at all: the set one search
// serves, pausing at each member in turn, so the widest comes last.
template <class T>
pvector<T> radiusSet(const pvector<T>& radii)
{
   pvector<T> set;
   bool unlimited = false;
   for (size_t i = 0; i < radii.size(); i++) {
      if (radii[i] == T(-1)) {
         unlimited = true;
      }
      else {
         set.insert_sorted(radii[i], 0);
      }
   }
   if (unlimited) {
      set.push_back(T(-1));
   }
   return set;
}

// A radius in line steps as the axial analysis names it: " R3" for 3, ""
// for the unlimited -1.
pstring stepRadiusSuffix(int radius);

// A radius written with a precision that suits its size: no decimals above
// 100, four below 0.1, two otherwise.
pstring radiusNumberText(double value);

// The part of a column name that names its radius, after the measure's
// name: empty for the unlimited radius (-1); " R<n> step" for a radius in
// segment steps (type 0, truncated), " R<r> metric" for a metric radius
// (type 1) and " R<r>" for an angular one (any other type).
pstring radiusSuffix(int radiusType, double radius);
