/*
 * Wraps maps and their rows as formula values and unwraps them again. A value holds the map's bare
 * address, so the map must outlive its use.
 */
#include "script/vemograph.h"

#include "maps/shapemap.h"
#include "maps/vemoerror.h"
#include "vga/pointmap.h"

namespace vemograph {

namespace {

VemoObj graphValue(int32_t type, void* map, int word)
{
   VemoObj value;
   value.type = type;
   value.body = map;
   value.word.integer = word;
   return value;
}

} // namespace

VemoObj pointMapObject(PointMap& map, int key)
{
   return graphValue(VemoObj::POINT_MAP_OBJECT, &map, key);
}

VemoObj shapeMapObject(ShapeMap& map, int row)
{
   return graphValue(VemoObj::SHAPE_MAP_OBJECT, &map, row);
}

VemoObj pointMapGraph(PointMap& map)
{
   return graphValue(VemoObj::POINT_MAP, &map, 0);
}

VemoObj shapeMapGraph(ShapeMap& map)
{
   return graphValue(VemoObj::SHAPE_MAP, &map, 0);
}

// Check the kind first: the body is an untyped pointer, and casting it to the wrong map class is
// undefined behaviour.
PointMap& pointMapOf(const VemoObj& value)
{
   return *static_cast<PointMap*>(value.body);
}

ShapeMap& shapeMapOf(const VemoObj& value)
{
   return *static_cast<ShapeMap*>(value.body);
}

AttributeTable& getAttributeTable(const VemoObj& value)
{
   if (!isGraphKind(value) || value.body == nullptr) {
      throw VemoError(pstring("Cannot get the attribute table of ") + value.describe());
   }
   // Four kinds pass the check above, so whatever is not a point map kind belongs to a shape map.
   return isPointMapKind(value) ? pointMapOf(value).getAttributeTable() : shapeMapOf(value).attributes;
}

} // namespace vemograph
