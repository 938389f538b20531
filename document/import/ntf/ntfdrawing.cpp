/*
 * Copies the map into the drawing set in one pass: each layer is created with its line count and
 * the whole map's region, filled line by line, then finished before the next begins.
 */
#include "document/import/ntf/ntfdrawing.h"

#include <algorithm>

#include "document/import/drawinglayers.h"
#include "document/import/importsupport.h"

void addNtfDrawingLayers(const NtfMap& map, SpacePixelGroup<ShapeMap>& set, Communicator* comm)
{
   long long lastCheck = progressTimerValue();
   set.m_region = map.region;
   for (size_t i = 0; i < map.size(); i++) {
      const NtfLayer& source = map[i];
      // The clamp keeps a negative count from becoming a huge unsigned one.
      ShapeMap& layer = appendDrawingLayer(set, source.getName(),
                                           static_cast<uint64_t>(std::max(source.getLineCount(), 0)),
                                           map.region);
      for (size_t g = 0; g < source.size(); g++) {
         const NtfGeometry& geometry = source[g];
         for (size_t k = 0; k < geometry.size(); k++) {
            layer.addLineShape(geometry[k], false, false);
            pollCancelled(comm, lastCheck);
         }
      }
      finishDrawingLayer(layer);
   }
}
