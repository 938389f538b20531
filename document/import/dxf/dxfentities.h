#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/import/dxf/dxftoken.h"
#include "foundation/pmemvec.h"
#include "foundation/prefvec.h"
#include "foundation/pstring.h"

// The table rows and entities of a DXF drawing as the reader keeps them.
// Every class has value semantics: copies deep-copy their owned lists and
// keep their pointers into the reader's tables as pointers. All geometry is
// two-dimensional; z is carried along and never transformed.

class DxfReader;
class DxfLayer;
class DxfLineType;
class DxfBlock;

class DxfEntity
{
public:
   int handle = -1;
   DxfLineType* lineType = nullptr;
   DxfLayer* layer = nullptr;

   virtual ~DxfEntity() = default;
   // Takes one pair of the entity; true when the pair closes it (code 0).
   virtual bool parse(const DxfToken& token, DxfReader& reader);
};

// A position. Lines, extents and vertex lists hold millions of them in a
// big drawing, so it is nothing but its coordinates.
class DxfPoint
{
public:
   double x = 0.0;
   double y = 0.0;
   double z = 0.0;

   DxfPoint() = default;
   DxfPoint(double x_, double y_, double z_ = 0.0) : x(x_), y(y_), z(z_) {}

   void scale(double sx, double sy)
   {
      x *= sx;
      y *= sy;
   }
   // Turns the point about the origin by degrees.
   void rotate(double degrees);
   void translate(double dx, double dy)
   {
      x += dx;
      y += dy;
   }
};

// A POINT entity, a VERTEX of a polyline while it is read, or a point of an
// arc or circle: a position with the groups every entity has.
class DxfVertex : public DxfEntity, public DxfPoint
{
public:
   DxfVertex() = default;
   DxfVertex(double x_, double y_, double z_ = 0.0) : DxfPoint(x_, y_, z_) {}
   DxfVertex(const DxfPoint& point) : DxfPoint(point) {}

   // 10, 20, 30 the coordinates; code 0 or 9 closes the vertex.
   bool parse(const DxfToken& token, DxfReader& reader) override;
};

// The extent of some geometry: empty until the first vertex is merged.
class DxfRegion
{
public:
   bool empty = true;
   DxfPoint min;
   DxfPoint max;

   void merge(const DxfPoint& vertex);
   // Both corners of another extent, when it is not empty.
   void merge(const DxfRegion& region);
   void clearRegion() { empty = true; }
};

// The extrusion direction of an entity drawn in its object coordinate
// system (groups 210, 220, 230; +z, the default, when the entity names
// none). CAD programs write (0, 0, -1) for a mirrored arc or wing.
struct DxfExtrusion
{
   DxfPoint direction{0.0, 0.0, 1.0};

   // Group 210, 220 or 230: true when the token was one of them.
   bool parse(const DxfToken& token);
   void reset() { direction = DxfPoint(0.0, 0.0, 1.0); }
   // The world position of a point given in the object coordinate system,
   // by the arbitrary axis rule; false (p unchanged) for the default.
   bool toWorld(DxfPoint& p) const;
   // The object system is the world's turned over about its y axis: the
   // direction is -z.
   bool pointsDown() const;
};

class DxfLine : public DxfEntity, public DxfRegion
{
public:
   DxfPoint start;
   DxfPoint end;

   bool parse(const DxfToken& token, DxfReader& reader) override;
   void scale(double sx, double sy);
};

class DxfPolyLine : public DxfEntity, public DxfRegion
{
public:
   int flags = 0;
   int vertexCount = 0;
   prefvec<DxfPoint> vertices;
   // The vertices of a two-dimensional polyline are in its object
   // coordinates; those of a 3-D polyline or mesh (flags 8, 16, 64) are not.
   DxfExtrusion extrusion;

   bool closed() const { return (flags & 1) != 0; }
   // Moves the vertices from object to world coordinates and takes the
   // extent from them; nothing changes for the default extrusion.
   void placeInWorld();

   // POLYLINE with its VERTEX entities up to SEQEND.
   bool parse(const DxfToken& token, DxfReader& reader) override;
   void scale(double sx, double sy);
   void rotate(double degrees);
   void translate(double dx, double dy);

protected:
   void appendVertex(const DxfPoint& vertex);
};

class DxfLwPolyLine : public DxfPolyLine
{
public:
   bool parse(const DxfToken& token, DxfReader& reader) override;
};

// The import cuts arcs and circles into this many pieces per full turn.
constexpr int dxfSegmentsPerTurn = 36;

class DxfArc : public DxfEntity, public DxfRegion
{
public:
   DxfPoint centre;
   double radius = 0.0;
   double startAngle = 0.0;
   double endAngle = 0.0;
   DxfExtrusion extrusion;

   bool parse(const DxfToken& token, DxfReader& reader) override;
   // With extrusion -z, the centre and the sweep as seen from above: the
   // arc is mirrored across the y axis. Another tilt (whose arc would be
   // an ellipse in the plan) and the default leave it as read.
   void placeInWorld();
   void scale(double sx, double sy);
   // Keeps the arc counter-clockwise from start to end when the insert
   // mirrors it in x, in y or in both.
   void mirror(double sx, double sy);
   // The straight pieces of the arc at segments per full turn; a whole
   // circle when start equals end. The sweep counts as 0 to 360 degrees.
   int segmentCount(int segments) const;
   DxfVertex getVertex(int i, int segments) const;
   // The box of the whole circle, as the import sizes its grids from it.
   void setExtentFromGeometry();
};

class DxfCircle : public DxfEntity, public DxfRegion
{
public:
   DxfPoint centre;
   double radius = 0.0;
   DxfExtrusion extrusion;

   bool parse(const DxfToken& token, DxfReader& reader) override;
   // As for arcs: extrusion -z moves the centre across the y axis.
   void placeInWorld();
   void scale(double sx, double sy);
   DxfVertex getVertex(int i, int segments) const;
   void setExtentFromGeometry();
};

class DxfSpline : public DxfEntity, public DxfRegion
{
public:
   int pendingMask = 0;
   int flags = 0;
   int declaredControlPoints = 0;
   int declaredKnots = 0;
   prefvec<DxfPoint> controlPoints;
   pvector<double> knots;

   bool closed() const { return (flags & 1) != 0; }

   bool parse(const DxfToken& token, DxfReader& reader) override;
   void scale(double sx, double sy);
   void rotate(double degrees);
   void translate(double dx, double dy);

private:
   DxfPoint m_pending;
};

class DxfInsert : public DxfEntity, public DxfRegion
{
public:
   // The block named by group 2, looked up when the insert is expanded, so
   // that a block may use a block defined after it.
   std::string blockName;
   DxfBlock* block = nullptr;
   DxfVertex point;
   DxfVertex scaleFactors{1.0, 1.0, 1.0};
   double rotation = 0.0;
   // An array of copies (groups 70 and 71, counts below 1 read as 1), each
   // column and row offset by the spacings (44, 45) in the turned frame of
   // the insert.
   int columns = 1;
   int rows = 1;
   double columnSpacing = 0.0;
   double rowSpacing = 0.0;

   uint64_t copies() const { return static_cast<uint64_t>(columns) * static_cast<uint64_t>(rows); }
   bool parse(const DxfToken& token, DxfReader& reader) override;
};

// A layer's entities live in blocks that the list owns, which the import
// gives back layer by layer, whole, as the layer becomes shapes.
template <class T>
using DxfList = prefvec<T, PooledItems<T>>;

class DxfTableRow
{
public:
   pstring name;

   DxfTableRow() = default;
   explicit DxfTableRow(const pstring& name_) : name(name_) {}
   virtual ~DxfTableRow() = default;

   // 2 the name; code 0 closes the row.
   virtual bool parse(const DxfToken& token, DxfReader& reader);

   friend bool operator==(const DxfTableRow& a, const DxfTableRow& b) { return a.name == b.name; }
   friend bool operator<(const DxfTableRow& a, const DxfTableRow& b) { return a.name < b.name; }
   friend bool operator>(const DxfTableRow& a, const DxfTableRow& b) { return a.name > b.name; }
};

class DxfLineType : public DxfTableRow
{
public:
   using DxfTableRow::DxfTableRow;
};

// A named collection of geometry: a layer of the drawing, or (as DxfBlock)
// a block definition that inserts copy from.
class DxfLayer : public DxfTableRow, public DxfRegion
{
public:
   DxfList<DxfVertex> points;
   DxfList<DxfLine> lines;
   DxfList<DxfPolyLine> polylines;
   DxfList<DxfArc> arcs;
   DxfList<DxfCircle> circles;
   DxfList<DxfSpline> splines;
   // Stored points, and an estimate of the straight pieces; both only size
   // the grids of the layer's shape map.
   int64_t pointCount = 0;
   int64_t segmentCount = 0;
   // Everything held: one per entity, one per vertex, control point or
   // knot, and one per piece that an arc or circle becomes in the import
   // (dxfSegmentsPerTurn), since each is a shape or vertex there. It bounds
   // what block inserts may copy.
   uint64_t weight = 0;

   using DxfTableRow::DxfTableRow;

   // Appends transformed copies of the insert's block to this layer or
   // block, one for each cell of its array: scale (mirroring arcs) and
   // rotation about the block's base point, which then goes to the
   // insertion point plus the cell's offset. A block inserting itself copies
   // what it held when the insert began. The cost grows with the copies
   // times the block's weight, which the reader is charged first.
   void insert(DxfInsert& insert, DxfReader& reader);
};

// An INSERT met inside a block definition, kept until the BLOCKS section
// has been read: where in the block's lists it stood, and the block's
// weight at that point, so that its copies land where it was.
struct DxfPendingInsert
{
   DxfInsert insert;
   size_t at[6] = {0, 0, 0, 0, 0, 0};
   uint64_t weightBefore = 0;
};

class DxfBlock : public DxfLayer
{
public:
   // The point of the block's own coordinates that an insert puts at its
   // insertion point; the first definition of a name sets it.
   DxfVertex basePoint;
   // Inserts of the definition not yet expanded, in their order.
   std::vector<DxfPendingInsert> pendingInserts;
   // Set while the reader expands the blocks this one inserts.
   bool resolving = false;

   using DxfLayer::DxfLayer;

   // The BLOCK header: 2 the name, 10, 20, 30 the base point.
   bool parse(const DxfToken& token, DxfReader& reader) override;
   // Keeps the insert to expand once every block is known.
   void deferInsert(const DxfInsert& insert);
};
