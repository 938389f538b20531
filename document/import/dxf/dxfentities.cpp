/*
 * Builds the entities of a drawing from pairs of group code and value, and cuts arcs and circles
 * into points. An entity's parse takes one pair, hands codes it does not know to the common entity
 * rules and returns true when the pair ends the record. Polyline vertices gather in a scratch
 * vertex that the reader lends. Once a record is complete, placeInWorld can turn it from object to
 * world coordinates, rebuilding the extent of what it moves.
 */
#include "document/import/dxf/dxfentities.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/geometry.h"

#include "document/import/dxf/dxfreader.h"

// Group codes of the entities. A code that a class does not list goes to
// the DxfEntity rules.

namespace {

// The x, y and z of a point come in groups base, base + step and
// base + 2 step (10, 20, 30 for a point; 41, 42, 43 for scale factors);
// true when the token was one of them.
bool parseCoordinate(const DxfToken& token, int base, DxfPoint& point, int step = 10)
{
   if (token.code == base) {
      point.x = dxfDouble(token.value);
   } else if (token.code == base + step) {
      point.y = dxfDouble(token.value);
   } else if (token.code == base + 2 * step) {
      point.z = dxfDouble(token.value);
   } else {
      return false;
   }
   return true;
}

} // namespace

bool DxfExtrusion::parse(const DxfToken& token)
{
   return parseCoordinate(token, 210, direction);
}

namespace {

DxfPoint cross(const DxfPoint& a, const DxfPoint& b)
{
   return DxfPoint(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Leaves v unchanged and returns false for a zero, infinite or NaN length; the negated comparison
// is what catches NaN.
bool normalise(DxfPoint& v)
{
   const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
   if (!(length > 0.0) || !std::isfinite(length)) {
      return false;
   }
   v = DxfPoint(v.x / length, v.y / length, v.z / length);
   return true;
}

// A direction within this of the z axis counts as along it.
constexpr double alongZ = 1e-9;

} // namespace

bool DxfExtrusion::pointsDown() const
{
   DxfPoint n = direction;
   return normalise(n) && std::fabs(n.x) < alongZ && std::fabs(n.y) < alongZ && n.z < 0.0;
}

bool DxfExtrusion::toWorld(DxfPoint& p) const
{
   DxfPoint n = direction;
   if (!normalise(n) || (std::fabs(n.x) < alongZ && std::fabs(n.y) < alongZ && n.z > 0.0)) {
      return false;
   }
   // Only -z is left here, as +z has returned. The general rule would find the axes (-1, 0, 0) and
   // (0, 1, 0) too, but a tiny tilt would bring in rounding.
   if (std::fabs(n.x) < alongZ && std::fabs(n.y) < alongZ) {
      // Turned over about the y axis: exactly x to -x, z to -z.
      p.x = -p.x;
      p.z = -p.z;
      return true;
   }
   // The arbitrary axis rule: the object x axis is the world y (or, for a
   // direction near the z axis, z) axis crossed with the direction.
   const double arbitraryBound = 1.0 / 64.0;
   // For the direction (1, 0, 0) the z axis is taken, ax becomes (0, 1, 0) and ay (0, 0, 1), so
   // the object point (2, 3, 0) lands at (0, 2, 3).
   const DxfPoint worldAxis = std::fabs(n.x) < arbitraryBound && std::fabs(n.y) < arbitraryBound
                                  ? DxfPoint(0.0, 1.0, 0.0)
                                  : DxfPoint(0.0, 0.0, 1.0);
   DxfPoint ax = cross(worldAxis, n);
   DxfPoint ay = cross(n, ax);
   if (!normalise(ax) || !normalise(ay)) {
      return false;
   }
   const DxfPoint o = p;
   p.x = o.x * ax.x + o.y * ay.x + o.z * n.x;
   p.y = o.x * ax.y + o.y * ay.y + o.z * n.y;
   p.z = o.x * ax.z + o.y * ay.z + o.z * n.z;
   return true;
}

bool DxfEntity::parse(const DxfToken& token, DxfReader& reader)
{
   switch (token.code) {
   case 0:
      return true;
   case 5:
      // Handles are hexadecimal; nothing reads them, so a handle that does
      // not fit is kept as -1 rather than failing the file.
      {
         char* end = nullptr;
         // A value without a hexadecimal digit leaves end at its start and gives -1 too. The text
         // 1F gives 31, while 80000000, one above the bound, gives -1.
         unsigned long long value = std::strtoull(token.value.c_str(), &end, 16);
         handle = (end != token.value.c_str() && value <= 0x7fffffffULL) ? static_cast<int>(value) : -1;
      }
      break;
   case 6:
      lineType = &reader.getLineType(token.value);
      break;
   case 8:
      layer = &reader.getLayer(token.value);
      break;
   default:
      break;
   }
   return false;
}

bool DxfVertex::parse(const DxfToken& token, DxfReader& reader)
{
   if (token.code == 0 || token.code == 9) {
      return true;
   }
   return !parseCoordinate(token, 10, *this) && DxfEntity::parse(token, reader);
}

void DxfPoint::rotate(double degrees)
{
   Point2f p(x, y);
   p.rotate(degrees * 2.0 * M_PI / 360.0);
   x = p.x;
   y = p.y;
}

void DxfRegion::merge(const DxfPoint& vertex)
{
   // The first vertex sets both corners whole, replacing whatever an earlier extent left there.
   // Later ones widen x and y only, so z stays that of the first.
   if (empty) {
      min = vertex;
      max = vertex;
      empty = false;
   }
   if (vertex.x < min.x) {
      min.x = vertex.x;
   }
   if (vertex.y < min.y) {
      min.y = vertex.y;
   }
   if (vertex.x > max.x) {
      max.x = vertex.x;
   }
   if (vertex.y > max.y) {
      max.y = vertex.y;
   }
}

void DxfRegion::merge(const DxfRegion& region)
{
   // The corners of an empty extent are zero or left over, and would stretch this one to a place
   // without geometry.
   if (!region.empty) {
      merge(region.min);
      merge(region.max);
   }
}

bool DxfLine::parse(const DxfToken& token, DxfReader& reader)
{
   if (token.code == 0) {
      merge(start);
      merge(end);
      return true;
   }
   if (parseCoordinate(token, 10, start) || parseCoordinate(token, 11, end)) {
      return false;
   }
   return DxfEntity::parse(token, reader);
}

void DxfPolyLine::appendVertex(const DxfPoint& vertex)
{
   merge(vertex);
   vertices.push_back(vertex);
}

// vertexCount tells two states apart: 0 while the header is read, then the number of the vertex
// being read, which is stored only when the next code 0 or 9 comes. A header followed by another
// record than VERTEX ends without vertices.
bool DxfPolyLine::parse(const DxfToken& token, DxfReader& reader)
{
   DxfVertex& pending = reader.polylineVertex();
   if (vertexCount == 0) {
      if (token.code == 0) {
         if (token.value == "VERTEX") {
            vertexCount = 1;
            return false;
         }
         return true;
      }
      if (token.code == 70) {
         flags = dxfInt(token.value);
         return false;
      }
      // The header's own 10, 20, 30 (its elevation) are not a vertex.
      if (token.code == 10 || token.code == 20 || token.code == 30 || extrusion.parse(token)) {
         return false;
      }
      return DxfEntity::parse(token, reader);
   }
   if (token.code == 0 || token.code == 9) {
      appendVertex(pending);
      if (token.value == "VERTEX") {
         vertexCount++;
         return false;
      }
      return true;
   }
   if (!parseCoordinate(token, 10, pending)) {
      // Goes to the scratch vertex, so that a vertex's own layer or line type does not replace the
      // polyline's.
      pending.DxfEntity::parse(token, reader);
   }
   return false;
}

// Vertices have no records of their own here: group 10 starts one and stores the one before it,
// and code 0 stores the last. The codes 10, 20, 10, 20, 0 make two vertices, stored at the second
// 10 and at the 0.
bool DxfLwPolyLine::parse(const DxfToken& token, DxfReader& reader)
{
   DxfVertex& pending = reader.lwPolylineVertex();
   switch (token.code) {
   case 10:
      if (vertexCount > 0) {
         appendVertex(pending);
      }
      vertexCount++;
      // Cleared so that a vertex without a group 20 or 30 does not take over the last one's y or
      // z.
      pending.x = 0.0;
      pending.y = 0.0;
      pending.z = 0.0;
      pending.x = dxfDouble(token.value);
      return false;
   case 20:
      pending.y = dxfDouble(token.value);
      return false;
   case 30:
      pending.z = dxfDouble(token.value);
      return false;
   case 70:
      flags = dxfInt(token.value);
      return false;
   case 90:
      // The declared vertex count: vertices are counted as they arrive.
      dxfInt(token.value);
      return false;
   case 210:
   case 220:
   case 230:
      extrusion.parse(token);
      return false;
   case 0:
      if (vertexCount > 0) {
         appendVertex(pending);
      }
      return true;
   default:
      return DxfEntity::parse(token, reader);
   }
}

namespace {

// Angles outside one turn, which some writers give, are brought into
// [0, 360) so that no sweep can exceed a turn by more than the arc's own.
double withinOneTurn(double degrees)
{
   if (degrees >= 0.0 && degrees <= 360.0) {
      return degrees;
   }
   double reduced = std::fmod(degrees, 360.0);
   if (reduced < 0.0) {
      reduced += 360.0;
   }
   // Adding 360 to a tiny negative remainder can round to 360 itself, which is taken as 0.
   // Otherwise -90 becomes 270 and 725 becomes 5.
   return reduced >= 360.0 ? 0.0 : reduced;
}

void mergeCircleBox(DxfRegion& region, const DxfPoint& centre, double radius)
{
   region.merge(DxfPoint(centre.x - radius, centre.y - radius, centre.z));
   region.merge(DxfPoint(centre.x + radius, centre.y + radius, centre.z));
}

DxfVertex pointOnCircle(const DxfEntity& owner, const DxfPoint& centre, double radius, double angle)
{
   DxfVertex v(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle), centre.z);
   v.handle = owner.handle;
   v.lineType = owner.lineType;
   v.layer = owner.layer;
   return v;
}

} // namespace

bool DxfArc::parse(const DxfToken& token, DxfReader& reader)
{
   switch (token.code) {
   case 0:
      // Waits for the end of the record, since the two angles may come in either order. An arc
      // from 350 to 10 then ends at 370, a sweep of 20; equal angles stay equal and mean a whole
      // circle.
      startAngle = withinOneTurn(startAngle);
      endAngle = withinOneTurn(endAngle);
      if (endAngle < startAngle) {
         endAngle += 360.0;
      }
      mergeCircleBox(*this, centre, radius);
      return true;
   case 40:
      radius = dxfDouble(token.value);
      break;
   case 50:
      startAngle = dxfDouble(token.value);
      break;
   case 51:
      endAngle = dxfDouble(token.value);
      break;
   default:
      return !parseCoordinate(token, 10, centre) && !extrusion.parse(token) && DxfEntity::parse(token, reader);
   }
   return false;
}

void DxfArc::placeInWorld()
{
   if (!extrusion.pointsDown()) {
      return;
   }
   extrusion.toWorld(centre);
   // Equal angles mean a whole circle, which looks the same mirrored. Otherwise the sweep must
   // turn with the centre: a quarter from 0 to 90 covers 90 to 180 afterwards.
   if (startAngle != endAngle) {
      // Seen from above, the counter-clockwise sweep of the object system
      // runs clockwise: the mirror of a reflection in x.
      mirror(-1.0, 1.0);
   }
   setExtentFromGeometry();
}

void DxfCircle::placeInWorld()
{
   if (extrusion.pointsDown()) {
      extrusion.toWorld(centre);
      setExtentFromGeometry();
   }
}

// The extrusion stays set after the move, so a second call would move the vertices again.
void DxfPolyLine::placeInWorld()
{
   if ((flags & (8 | 16 | 64)) != 0 || vertices.size() == 0) {
      return;
   }
   // Whether the extrusion changes anything does not depend on the point, so one probe at the
   // origin decides for the whole list before the extent is cleared.
   DxfPoint probe;
   if (!extrusion.toWorld(probe)) {
      return;
   }
   clearRegion();
   for (size_t i = 0; i < vertices.size(); i++) {
      extrusion.toWorld(vertices[i]);
      merge(vertices[i]);
   }
}

void DxfArc::setExtentFromGeometry()
{
   clearRegion();
   mergeCircleBox(*this, centre, radius);
}

int DxfArc::segmentCount(int segments) const
{
   if (startAngle == endAngle) {
      return segments;
   }
   double sweep = endAngle - startAngle;
   // The negated test also turns a NaN sweep into 0.
   if (!(sweep > 0.0)) {
      sweep = 0.0;
   } else if (sweep > 360.0) {
      sweep = 360.0;
   }
   // Multiplied before the division, which drops the remainder: a sweep of 90 at 36 per turn makes
   // 90 * 36 / 360 = 9 pieces, and 95.7 counts as 95 and makes 9 as well.
   return static_cast<int>(sweep) * segments / 360;
}

DxfVertex DxfArc::getVertex(int i, int segments) const
{
   double angle = i * 2.0 * M_PI / segments;
   // A whole circle starts at angle 0 whatever its start angle. Otherwise, with start 90 and 36
   // segments, vertex 2 lies at 20 + 90 = 110 degrees.
   if (startAngle != endAngle) {
      angle += startAngle * 2.0 * M_PI / 360.0;
   }
   return pointOnCircle(*this, centre, radius, angle);
}

bool DxfCircle::parse(const DxfToken& token, DxfReader& reader)
{
   switch (token.code) {
   case 0:
      mergeCircleBox(*this, centre, radius);
      return true;
   case 40:
      radius = dxfDouble(token.value);
      break;
   default:
      return !parseCoordinate(token, 10, centre) && !extrusion.parse(token) && DxfEntity::parse(token, reader);
   }
   return false;
}

void DxfCircle::setExtentFromGeometry()
{
   clearRegion();
   mergeCircleBox(*this, centre, radius);
}

DxfVertex DxfCircle::getVertex(int i, int segments) const
{
   return pointOnCircle(*this, centre, radius, i * 2.0 * M_PI / segments);
}

bool DxfSpline::parse(const DxfToken& token, DxfReader& reader)
{
   switch (token.code) {
   case 0:
      return true;
   case 10:
   case 20:
   case 30:
      parseCoordinate(token, 10, m_pending);
      // One mask bit per coordinate: 0x001, 0x010, 0x100.
      pendingMask |= 1 << (4 * (token.code / 10 - 1));
      break;
   case 40:
      knots.push_back(dxfDouble(token.value));
      break;
   case 70:
      flags = dxfInt(token.value);
      break;
   case 72:
      declaredKnots = dxfInt(token.value);
      break;
   case 73:
      declaredControlPoints = dxfInt(token.value);
      break;
   default:
      DxfEntity::parse(token, reader);
      break;
   }
   // A control point is stored once x, y and z have all come, in whatever order; group 20, for
   // instance, sets 1 << 4 = 0x010.
   if (pendingMask == 0x111) {
      merge(m_pending);
      controlPoints.push_back(m_pending);
      pendingMask = 0;
   }
   return false;
}

bool DxfInsert::parse(const DxfToken& token, DxfReader& reader)
{
   switch (token.code) {
   case 0:
      return true;
   case 2:
      blockName = token.value;
      break;
   case 50:
      rotation = dxfDouble(token.value);
      break;
   case 70:
      // At least 1, since copies() casts the counts to unsigned and a negative one would become
      // huge.
      columns = std::max(dxfInt(token.value), 1);
      break;
   case 71:
      rows = std::max(dxfInt(token.value), 1);
      break;
   case 44:
      columnSpacing = dxfDouble(token.value);
      break;
   case 45:
      rowSpacing = dxfDouble(token.value);
      break;
   default:
      return !parseCoordinate(token, 10, point) && !parseCoordinate(token, 41, scaleFactors, 1) &&
             DxfEntity::parse(token, reader);
   }
   return false;
}

bool DxfTableRow::parse(const DxfToken& token, DxfReader&)
{
   if (token.code == 0) {
      return true;
   }
   if (token.code == 2) {
      name = pstring(token.value.c_str());
   }
   return false;
}

bool DxfBlock::parse(const DxfToken& token, DxfReader& reader)
{
   return !parseCoordinate(token, 10, basePoint) && DxfTableRow::parse(token, reader);
}

// Must run before the block's next entity is added, because the list sizes mark the insert's
// place: with 3 lines read so far, at[1] is 3. Code that reads at[] has to keep to the order of
// the lists used here.
void DxfBlock::deferInsert(const DxfInsert& insert)
{
   DxfPendingInsert pending;
   pending.insert = insert;
   pending.at[0] = points.size();
   pending.at[1] = lines.size();
   pending.at[2] = polylines.size();
   pending.at[3] = arcs.size();
   pending.at[4] = circles.size();
   pending.at[5] = splines.size();
   pending.weightBefore = weight;
   pendingInserts.push_back(std::move(pending));
}
