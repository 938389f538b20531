#pragma once

#include "maps/shapemap.h"

// An axial, convex, all-line or segment map: a shape map that keeps one
// Connector per shape with its links and unlinks. Only what lists of such
// maps need lives here; the line lists and analyses are added elsewhere.
class ShapeGraph : public ShapeMap
{
public:
   ShapeGraph(const pstring& mapName = pstring(), int type = 32) : ShapeMap(mapName, type)
   {
      hasGraph = 1;
   }
   ShapeGraph(const ShapeGraph& other) = default;
   ~ShapeGraph() override = default;
};
