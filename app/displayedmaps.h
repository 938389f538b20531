#pragma once

#include "axial/shapegraph.h"
#include "document/metagraph.h"
#include "maps/shapemap.h"
#include "vga/pointmap.h"

// The displayed map of each kind of a document, null where a kind has none
// (or its displayed index is out of range), and which of them is in front.
struct DisplayedMaps
{
   PointMap* points = nullptr;
   ShapeGraph* graph = nullptr;
   ShapeMap* data = nullptr;
   int viewClass = 0;

   explicit DisplayedMaps(MetaGraph& model) : viewClass(model.getViewClass())
   {
      PointMaps& pointMaps = model.getPointMaps();
      if (pointMaps.m_displayedMap >= 0 &&
          static_cast<size_t>(pointMaps.m_displayedMap) < pointMaps.size()) {
         points = &pointMaps.getDisplayedPointMap();
      }
      graph = displayed(model.getShapeGraphs());
      data = displayed(model.getDataMaps());
   }

   // The shape graph when shape graphs are in front, else the data map when
   // data maps are.
   ShapeMap* frontShapes() const
   {
      if (viewClass & MetaGraph::VIEWAXIAL) {
         return graph;
      }
      if (viewClass & MetaGraph::VIEWDATA) {
         return data;
      }
      return nullptr;
   }
   // The point map when point maps are in front.
   PointMap* frontPoints() const { return (viewClass & MetaGraph::VIEWVGA) ? points : nullptr; }

private:
   template <class Maps>
   static auto displayed(Maps& maps) -> decltype(&maps.at(0))
   {
      const int64_t index = maps.getDisplayedMapIndex();
      return index >= 0 && static_cast<size_t>(index) < maps.size()
                ? &maps.at(static_cast<size_t>(index))
                : nullptr;
   }
};
