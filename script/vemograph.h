#pragma once

#include "maps/attributetable.h"
#include "maps/vemoobj.h"

class PointMap;
class ShapeMap;

// The formula language's values that stand for maps and their rows. A
// point map's object carries the point's key (x << 16) | y, a shape map's
// the row index of the shape; their body is the map.
namespace vemograph {

VemoObj pointMapObject(PointMap& map, int key);
VemoObj shapeMapObject(ShapeMap& map, int row);
VemoObj pointMapGraph(PointMap& map);
VemoObj shapeMapGraph(ShapeMap& map);

inline bool isPointMapKind(const VemoObj& value)
{
   return (value.type & (VemoObj::POINT_MAP | VemoObj::SHAPE_MAP)) == VemoObj::POINT_MAP;
}
inline bool isGraphKind(const VemoObj& value)
{
   return value.type == VemoObj::POINT_MAP || value.type == VemoObj::SHAPE_MAP ||
          value.type == VemoObj::POINT_MAP_OBJECT || value.type == VemoObj::SHAPE_MAP_OBJECT;
}

// Only for a graph or graph object: the map it belongs to.
PointMap& pointMapOf(const VemoObj& value);
ShapeMap& shapeMapOf(const VemoObj& value);

// The attribute table of the map of a graph or graph object; any other
// value raises VemoError.
AttributeTable& getAttributeTable(const VemoObj& value);

} // namespace vemograph
