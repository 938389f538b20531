#pragma once

#include "foundation/geometry.h"
#include "foundation/prefvec.h"
#include "maps/spacepixel.h"

// A throw-away line index that cleans a caller's lines before they become
// axial lines or segments. Both passes keep the surviving lines in their
// order and compare each line only with those sharing a grid cell with it.
class TidyLines : public SpacePixel
{
public:
   TidyLines() : SpacePixel("Default") {}
   ~TidyLines() override = default;

   // Drops the lines shorter than 1e-5 of the mean length, then every line
   // that a later line duplicates (either way round) within that tolerance.
   void tidy(pqmap<int, Line>& lines, const Rect2f& region);
   // Drops the lines shorter than 1e-12 of the region's larger side, then
   // merges collinear lines that overlap or touch into the later of them.
   void quickTidy(prefvec<Line>& lines, const Rect2f& region);
};
