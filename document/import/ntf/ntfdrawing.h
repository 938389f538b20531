#pragma once

#include "document/import/ntf/ntfmap.h"
#include "maps/shapemap.h"
#include "maps/spacepixelgroup.h"

// Turns what the NTF reader read into drawing layers of a new drawing file set: the set's region
// becomes the map's, and every NtfLayer, in order, becomes one layer named after it holding each of
// its lines as a line shape (a layer without lines still gives an empty layer). Cost grows with the
// number of lines. Throws Communicator::CancelledException when the communicator (may be null) is
// found cancelled, and pexception or std::bad_alloc when memory runs out; the caller then discards
// the set.
void addNtfDrawingLayers(const NtfMap& map, SpacePixelGroup<ShapeMap>& set, Communicator* comm);
