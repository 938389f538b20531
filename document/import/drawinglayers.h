#pragma once

#include <climits>
#include <cstdint>
#include <memory>

#include "foundation/geometry.h"
#include "foundation/pstring.h"
#include "maps/shapemap.h"
#include "maps/spacepixelgroup.h"

// How the adapters of the drawing readers lay out the layers of a new
// drawing file set.

// A count held as 64 bits, clamped to what a grid size takes.
inline int clampedShapeCount(uint64_t count)
{
   return count > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(count);
}

// Appends a new drawing layer (map type 0) to the set, its grid sized for
// shapeCount shapes over region before any shape is added.
inline ShapeMap& appendDrawingLayer(SpacePixelGroup<ShapeMap>& set, const pstring& name,
                                    uint64_t shapeCount, const Rect2f& region)
{
   // The set owns the layer from here on, also when the push fails.
   set.push_back(std::make_unique<ShapeMap>(name, 0).release());
   ShapeMap& layer = set.tail();
   layer.initGrid(clampedShapeCount(shapeCount), region);
   return layer;
}

// Builds the display index of a finished layer: -2 first, so that setting
// the reference column (-1) always rebuilds it.
inline void finishDrawingLayer(ShapeMap& layer)
{
   layer.setDisplayedAttribute(-2);
   layer.setDisplayedAttribute(-1);
}
