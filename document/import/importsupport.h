#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/communicator.h"
#include "foundation/geometry.h"
#include "foundation/progresstimer.h"
#include "foundation/pstring.h"
#include "maps/shapemap.h"
#include "maps/spacepixelgroup.h"

// Helpers shared by the line-file readers and the adapters that turn what
// they read into drawing layers.

// The cancellation check of a reader's line loop: at most once per 500 ms,
// a cancelled communicator throws Communicator::CancelledException. No
// progress is posted. Nothing happens without a communicator.
inline void pollCancelled(Communicator* comm, long long& lastCheck)
{
   if (comm != nullptr && intervalElapsed(lastCheck, 500) && comm->isCancelled()) {
      throw Communicator::CancelledException();
   }
}

// The base-10 int of a fixed-width field of a record: leading spaces are
// allowed, a field past the end of the record is empty and reads 0, and a
// field holding no number throws pstring::exception 4099.
inline int fieldInt(const pstring& record, uint64_t column, uint64_t width)
{
   return record.substr(column, width).to_int();
}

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
