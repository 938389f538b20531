#pragma once

#include "document/import/dxf/dxfreader.h"
#include "maps/shapemap.h"
#include "maps/spacepixelgroup.h"

// Turns what the DXF reader read into drawing layers of a new drawing file set: the set's region
// becomes the reader's extent, and every layer with geometry, in the reader's (name) order, becomes
// one layer named after it: points, lines, polylines, splines (their control points), arcs cut into
// 10-degree lines and circles as 36-sided polygons. Layers without geometry and blocks make none.
// The reader's layers give up their entities as they become shapes: afterwards their lists hold
// only empty slots, while names, extents and counts stay.
// Throws DxfError DXF_GRID_TOO_FULL, naming the layer, before adding the shapes of a layer that
// overlap so much that its grid would outgrow memory; pexception 4099 for a non-finite coordinate,
// Communicator::CancelledException when the communicator (may be null) is found cancelled, and
// pexception or std::bad_alloc when memory runs out; the caller then discards the set.
void addDxfDrawingLayers(DxfReader& reader, SpacePixelGroup<ShapeMap>& set, Communicator* comm);
