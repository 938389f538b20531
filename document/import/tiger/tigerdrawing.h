#pragma once

#include "document/import/tiger/tigermap.h"
#include "maps/shapemap.h"
#include "maps/spacepixelgroup.h"

// Turns what the TIGER/Line reader read into drawing layers of a new drawing file set: the set's
// region becomes the map's, and every category, in key order, becomes one layer named after its key
// holding each chain's line as a line shape. Cost grows with the number of chains. Throws
// Communicator::CancelledException when the communicator (may be null) is found cancelled, and
// pexception or std::bad_alloc when memory runs out; the caller then discards the set.
void addTigerDrawingLayers(const TigerMap& map, SpacePixelGroup<ShapeMap>& set, Communicator* comm);
