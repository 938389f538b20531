/*
 * Copies each category of the map into a drawing layer of its own, which is opened before its
 * lines are added and finished after them.
 */
#include "document/import/tiger/tigerdrawing.h"

#include <algorithm>

#include "document/import/drawinglayers.h"
#include "document/import/importsupport.h"

void addTigerDrawingLayers(const TigerMap& map, SpacePixelGroup<ShapeMap>& set, Communicator* comm)
{
   long long lastCheck = progressTimerValue();
   set.m_region = map.region;
   for (size_t i = 0; i < map.size(); i++) {
      const TigerCategory& category = map.value(i);
      // The chain count serves as the line count, since TigerMap::read puts one line in each
      // chain.
      ShapeMap& layer = appendDrawingLayer(set, map.key(i), category.size(), map.region);
      for (size_t c = 0; c < category.size(); c++) {
         const TigerChain& chain = category[c];
         for (size_t k = 0; k < chain.size(); k++) {
            layer.addLineShape(chain[k], false, false);
         }
         pollCancelled(comm, lastCheck);
      }
      finishDrawingLayer(layer);
   }
}
