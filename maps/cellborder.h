#pragma once

#include <cstddef>
#include <map>

#include "foundation/pixelref.h"
#include "maps/shapemap.h"

// The walk round the outside of a set of grid cells that both a polygon's
// pixelation and the outline of selected point-map cells make. Each cell of
// the set keeps the sides that face outside it; the walk passes them in
// order, one cell side at a time, from the left side of its first cell.
namespace cellborder {

// The sides are the shape map's border tags, so a walk over a polygon's
// border cells can tag them with the side it passes.
enum : unsigned char {
   LEFT = SHAPE_L,
   BELOW = SHAPE_B,
   RIGHT = SHAPE_R,
   ABOVE = SHAPE_T,
   ALL_SIDES = SHAPE_L | SHAPE_B | SHAPE_R | SHAPE_T
};

// Cells by pixelKey, each with the sides still open.
using Cells = std::map<int, unsigned char>;

// Closes every side that faces a cell for which has(x, y) holds, and gives
// the first cell in key order still open both left and below (where a walk
// can start), or -1 when there is none.
template <class Has>
int closeSharedSides(Cells& border, Has has)
{
   for (auto& [key, bits] : border) {
      const int x = PixelRef(key).x;
      const int y = PixelRef(key).y;
      if (has(x + 1, y)) bits &= static_cast<unsigned char>(~RIGHT);
      if (has(x, y + 1)) bits &= static_cast<unsigned char>(~ABOVE);
      if (has(x, y - 1)) bits &= static_cast<unsigned char>(~BELOW);
      if (has(x - 1, y)) bits &= static_cast<unsigned char>(~LEFT);
   }
   for (auto& [key, bits] : border) {
      if ((bits & (LEFT | BELOW)) == (LEFT | BELOW)) {
         return key;
      }
   }
   return -1;
}

// Walks from the left side of start, which must be open: visit(x, y, side)
// is called for every open side the walk passes, and the side is closed.
// True when the walk comes back to the left side of start; false when it
// takes more than `steps` further steps, which a well-formed set never
// needs. Cost: proportional to the sides passed.
template <class Visit>
bool walk(Cells& border, int start, size_t steps, Visit visit)
{
   int x = PixelRef(start).x;
   int y = PixelRef(start).y;
   visit(x, y, static_cast<unsigned char>(LEFT));
   border[start] &= static_cast<unsigned char>(~LEFT);
   unsigned char side = BELOW;
   while (steps-- > 0) {
      if (pixelKey(x, y) == start && side == LEFT) {
         return true;
      }
      auto here = border.find(pixelKey(x, y));
      if (here != border.end() && (here->second & side)) {
         visit(x, y, side);
         here->second &= static_cast<unsigned char>(~side);
         side = side == ABOVE ? static_cast<unsigned char>(LEFT) : static_cast<unsigned char>(side << 1);
      } else {
         switch (side) {
         case LEFT: x -= 1; break;
         case BELOW: y -= 1; break;
         case RIGHT: x += 1; break;
         default: y += 1; break;
         }
         side = side == LEFT ? static_cast<unsigned char>(ABOVE) : static_cast<unsigned char>(side >> 1);
      }
   }
   return false;
}

} // namespace cellborder
