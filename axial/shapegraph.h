#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "foundation/communicator.h"
#include "foundation/geometry.h"
#include "foundation/pairs.h"
#include "foundation/pmemvec.h"
#include "foundation/prefvec.h"
#include "foundation/pstring.h"
#include "maps/connector.h"
#include "maps/shapemap.h"
#include "maps/shapemaps.h"
#include "maps/spacepixelgroup.h"

class Communicator;
class AxialPolygons;

// The document's drawing: its file sets, each a list of layers.
using DrawingFileSets = SpacePixelGroup<SpacePixelGroup<ShapeMap>>;

// Map type codes of shape graphs (and of the maps beside them).
enum : int {
   MAP_NONE = 0,
   MAP_DATA = 2,
   MAP_CONVEX = 8,
   MAP_ALLLINE = 16,
   MAP_AXIAL = 32,
   MAP_SEGMENT = 64,
   MAP_MURN = 128,
   MAP_LINE_MASK = 0x70
};

// The error that graph operations raise with a message for the user; the
// document reports it as the failure of the operation that raised it.
class MetaGraphError : public std::runtime_error
{
public:
   explicit MetaGraphError(const std::string& message) : std::runtime_error(message) {}
};

// The name itself when the table has no column of that name, otherwise the
// name followed by a space and the first counter (1, 2, ...) that is free.
pstring freeColumnName(AttributeTable& table, const pstring& name);

// The key of a radial line of the all-line machinery: a plan vertex, two
// sub-keys of it, an angle and a side. Ordered by its fields in turn.
struct RadialKey
{
   int32_t vertex = -1;
   int16_t neighbourA = -1;
   int16_t neighbourB = -1;
   float angle = -1.0f;
   uint8_t side = 0;

   static constexpr size_t recordBytes = 16;
   void write(std::ostream& stream) const;
   void read(std::istream& stream);

   friend bool operator<(const RadialKey& a, const RadialKey& b);
   friend bool operator==(const RadialKey& a, const RadialKey& b)
   {
      return a.vertex == b.vertex && a.neighbourA == b.neighbourA &&
             a.neighbourB == b.neighbourB && a.angle == b.angle && a.side == b.side;
   }
   friend bool operator!=(const RadialKey& a, const RadialKey& b) { return !(a == b); }
   friend bool operator>(const RadialKey& a, const RadialKey& b) { return b < a; }
};

// A polygon connector of the all-line machinery: a line and the radial key
// it belongs to.
struct PolyConnector
{
   Line line;
   RadialKey key;

   static constexpr size_t recordBytes = 56;
   void write(std::ostream& stream) const;
   void read(std::istream& stream);
};

// A radial line of the all-line machinery, ordered by its key alone.
struct RadialLine
{
   RadialKey key;
   Point2f viewPoint;
   Point2f vertexPoint;
   Point2f directionPoint;

   static constexpr size_t recordBytes = 64;
   void write(std::ostream& stream) const;
   void read(std::istream& stream);

   friend bool operator<(const RadialLine& a, const RadialLine& b) { return a.key < b.key; }
   friend bool operator>(const RadialLine& a, const RadialLine& b) { return b.key < a.key; }
   friend bool operator==(const RadialLine& a, const RadialLine& b) { return a.key == b.key; }
   friend bool operator!=(const RadialLine& a, const RadialLine& b) { return !(a.key == b.key); }
};

// An axial, convex, all-line or segment map: a shape map whose shapes are
// the nodes of a graph kept in its Connector list. The i-th Connector and
// the i-th attribute row belong to the i-th shape (shapes in ascending
// reference order); connections and links name shapes by index.
class ShapeGraph : public ShapeMap
{
public:
   // One list of plan-vertex numbers per line (the all-line map and old
   // files only), and the number of plan vertices they refer to.
   prefvec<pvector<int>> vertexLists;
   int32_t vertexCount = 0;

   ShapeGraph(const pstring& mapName = pstring(), int type = MAP_AXIAL);
   ShapeGraph(const ShapeGraph& other) = default;
   ~ShapeGraph() override = default;

   bool isLineMap() const { return (mapType & MAP_LINE_MASK) != 0; }

   // Rebuilds the connection graph of a line map from its geometry: every
   // line is connected to the lines it crosses, found through the grid
   // cells along it, so the cost grows with lines x crossings. Hand-made
   // links and unlinks are dropped. The columns "Connectivity" and "Line
   // Length" are made afresh and "Connectivity" displayed. The per-line
   // search runs on all cores; the result is the same on any number.
   void makeConnections(const prefvec<pvector<int>>& lists = prefvec<pvector<int>>());

   // Splits every line of this axial map at its crossings (the connection
   // lists), drops end pieces shorter than stubFraction of the line, and
   // links the pieces along each line and across each crossing. Appends the
   // segments and one Connector per segment. Cost: the crossings, each met
   // once through a table of crossing pairs.
   void makeSegments(prefvec<Line>& segments, prefvec<Connector>& segmentConnectors,
                     double stubFraction);
   // Links the segments of this map whose ends coincide, comparing each end
   // only with the shapes listed in its grid cell, then fills the standard
   // segment columns.
   void makeSegmentConnections();
   // Empties the table and makes "Axial Line Ref" and "Segment Length".
   void initSegmentAttributes(const prefvec<Connector>& segmentConnectors);
   // Installs the connectors (freeing each source entry once copied) and
   // makes "Angular Connectivity" and "Connectivity", displaying the latter.
   void setSegmentConnections(prefvec<Connector>& segmentConnectors);
   // Copies every column of the axial map onto its segments as "Axial <name>".
   void copyAxialAttributes(ShapeGraph& axial);

   // Each point shape of `marks` unlinks the connected pair of lines whose
   // crossing lies nearest to it, among the lines listed in its grid cell.
   void unlinkAtPoints(ShapeMap& marks);
   // Writes the graph as Pajek ".net" text, coordinates in the unit square.
   void exportPajek(std::ostream& stream);

   // Segment maps only (false and nothing changed otherwise): every segment's
   // least-angle node count, total and mean depth within each angular
   // radius of the list (-1 unlimited), from one search per segment.
   bool computeAngularMeasures(Communicator* comm, const pvector<double>& radii);
   // Every segment's (or every selected segment's) depths, node count and
   // reached length within a metric radius (-1 unlimited), by changes of
   // axial line (topological, any mode but 1) or walking distance between
   // midpoints (metric, mode 1); without selectedOnly also every segment's
   // choice, plain and weighted by the end segments' lengths.
   bool computeTopoMetMeasures(Communicator* comm, int mode, double radius, bool selectedOnly);
   // Segment maps only: every segment's (or every selected segment's) node
   // count, total depth and integration by least-angle routes, the turns
   // cut into tulipBins / 2 + 1 steps of a ring of buckets, within each
   // radius of the list (steps, metres or turns by radiusType 0, 1, 2; -1
   // unlimited), from one search per origin that serves every radius; with
   // a weight column also the total weight, weighted depth and weighted
   // integration, and with choice the choice of every segment, plain and
   // weighted by the weight columns. A route-weight column makes entering
   // a segment with a high value cost less turning. Runs on all cores with
   // the same columns to the bit. Returns the number of origins analysed;
   // 0 with nothing changed for another kind of map, fewer than 4 bins, a
   // radius type other than 0 to 2, no radius, more than 32 distinct radii,
   // a radius that is neither -1 nor a number of at least 0, or a column
   // index outside the table. When cancelled, with throwOnCancel the
   // finished origins' rows are kept, choice is left empty and
   // CancelledException thrown; without it the finished origins count and
   // choice holds their sums.
   int computeTulipMeasures(Communicator* comm, int tulipBins, bool choice, int radiusType,
                            const pvector<double>& radiusList, int weightColumn, int secondWeightColumn,
                            int routeWeightColumn, bool selectionOnly, bool throwOnCancel);
   // Depths from the selected shapes as one new column: connection steps
   // ("Step Depth", shape graphs other than segment maps), turn angles
   // ("Angular Step Depth") or changes of axial line / walking distance
   // ("Topological Step Depth" / "Metric Step Depth", mode 1 metric).
   // Shapes not reached keep -1.
   bool computeStepDepth();
   bool computeAngularStepDepth();
   bool computeTopoMetStepDepth(int mode);
   // Integration, depth, entropy and, with choice, betweenness of every
   // line within each radius of the list (in line steps, -1 unlimited): one
   // search per line serves every radius. Choice draws from random stream
   // 0 exactly as a one-thread run would; every other part runs on all
   // cores with the same result. False, with nothing changed, for an empty
   // radius list, a weight column outside the table, or connections that do
   // not match the lines. Cancellation throws CancelledException and keeps
   // the lines finished before the first unfinished one.
   bool computeAxialMeasures(Communicator* comm, const pvector<int>& radii, bool choice, bool local,
                             bool fullOutput, int weightColumn, bool simple);

   // The shape-graph record; a damaged record throws pexception 2.
   virtual bool read(std::istream& stream, int version);
   virtual bool write(std::ostream& stream, int version);

private:
   void readOldLayout(std::istream& stream, int version);
   void readVertexLists(std::istream& stream);
};

// Owns the wall index of the last all-line build. The index is working
// state that no file holds, so a copy starts with an empty one.
class AxialPolygonsSlot
{
public:
   AxialPolygonsSlot();
   AxialPolygonsSlot(const AxialPolygonsSlot&);
   AxialPolygonsSlot& operator=(const AxialPolygonsSlot&);
   ~AxialPolygonsSlot();
   AxialPolygons& operator*() const { return *m_index; }
   AxialPolygons* operator->() const { return m_index.get(); }
   void swap(AxialPolygonsSlot& other) noexcept { m_index.swap(other.m_index); }

private:
   std::unique_ptr<AxialPolygons> m_index;
};

// The document's shape graphs with the tables of the all-line machinery.
class ShapeGraphs : public ShapeMaps<ShapeGraph>
{
public:
   int32_t allLineMapIndex = -1;
   AxialPolygonsSlot polygons;
   prefvec<PolyConnector> polyConnectors;
   pqvector<RadialLine> radialLines;

   ShapeGraphs() = default;
   ~ShapeGraphs() override;

   // Appends an empty shape graph, displays it and returns its index.
   int addMap(const pstring& name, int type);

   // Conversions into a new, displayed shape graph; each returns the new
   // map's index, or -1 with every map and the source as they were when
   // there is nothing to convert. Lines are tidied first; the line maps
   // display "Connectivity", convex maps the reference column.
   int makeAxialMapFromDataMap(Communicator* comm, const pstring& name, ShapeMap& dataMap,
                               bool copyAttributes);
   int makeConvexMapFromDataMap(const pstring& name, ShapeMap& dataMap, bool copyAttributes);
   int makeSegmentMapFromDataMap(Communicator* comm, const pstring& name, ShapeMap& dataMap,
                                 bool copyAttributes);
   // The shown layers are read and, once the map is made, hidden (the
   // convex conversion hides every layer).
   int makeAxialMapFromDrawing(Communicator* comm, const pstring& name, DrawingFileSets& drawing);
   int makeConvexMapFromDrawing(const pstring& name, DrawingFileSets& drawing);
   int makeSegmentMapFromDrawing(Communicator* comm, const pstring& name, DrawingFileSets& drawing);
   // Splits the displayed axial map into a segment map; without
   // keepOriginal the axial map is emptied once the segment map is complete.
   int makeSegmentMapFromAxialMap(const pstring& name, bool keepOriginal, bool copyAttributes,
                                  double stubFraction);

   // Builds "All-Line Map" from the shown layers of the drawing: every line
   // of sight through two mutually visible corners, walked outwards from the
   // corner nearest the seed, with the radial lines and connectors that the
   // fewest-line maps need. The previous all-line map and tables are
   // replaced only once the new map is complete; false with nothing changed
   // when the drawing has no shown lines, a flat extent, or no corner the
   // seed can see. Throws Communicator::CancelledException when cancelled
   // (nothing changed). Cost: corners reached x corners, each pair tested
   // for sight through the wall grid.
   bool makeAllLineMap(Communicator* comm, DrawingFileSets& drawing, const Point2f& seed);
   // Reduces the all-line map to "Fewest-Line Map (Subsets)", without the
   // lines whose connections a neighbour's contain, and from that to
   // "Fewest-Line Map (Minimal)", fewest connections first; both keep a
   // line on every convex corner and across every corner sector. Maps of
   // those names (or the older "Fewest Line Map (...)") are reused; with
   // replace, or when one had to be made, they are emptied first. False
   // when there is no all-line map; MetaGraphError, with nothing changed,
   // when its tables name vertices, lines or radial lines that do not
   // exist; Communicator::CancelledException while the lines crossing the
   // connectors are found (nothing changed).
   bool makeFewestLineMaps(Communicator* comm, bool replace);

   // Replaces the maps, the displayed index and the tables with those of the
   // section; a damaged section throws pexception 2 (1 when memory runs
   // out) and leaves every list as it was.
   bool read(std::istream& stream, int version);
   // Writes the section; with displayedOnly just the displayed map.
   bool write(std::ostream& stream, int version, bool displayedOnly);

private:
   void readMaps(std::istream& stream, int version);
   void findAllLineMap();
};
