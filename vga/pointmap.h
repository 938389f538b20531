#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "foundation/geometry.h"
#include "foundation/pixelref.h"
#include "foundation/pmemvec.h"
#include "foundation/prefvec.h"
#include "foundation/pstring.h"
#include "maps/attributetable.h"
#include "maps/pixelbase.h"
#include "maps/pointmapview.h"
#include "maps/shapemap.h"
#include "maps/spacepixelgroup.h"
#include "vga/gridpoint.h"

class Communicator;
class sparkSieve2;
struct DrawingTree;
struct AnalysisOptions;

// The document's drawing: its list of drawing file sets.
using DrawingFileSets = SpacePixelGroup<SpacePixelGroup<ShapeMap>>;

// A merge link: two cells, the smaller (by x, then y) first, so that (a, b)
// and (b, a) are the same pair.
struct PixelRefPair
{
   PixelRef a;
   PixelRef b;

   PixelRefPair() = default;
   PixelRefPair(const PixelRef& x, const PixelRef& y);

   friend bool operator==(const PixelRefPair& l, const PixelRefPair& r)
   {
      return l.a == r.a && l.b == r.b;
   }
   friend bool operator!=(const PixelRefPair& l, const PixelRefPair& r) { return !(l == r); }
   friend bool operator<(const PixelRefPair& l, const PixelRefPair& r)
   {
      return l.a < r.a || (l.a == r.a && l.b < r.b);
   }
   friend bool operator>(const PixelRefPair& l, const PixelRefPair& r) { return r < l; }
};

// A regular grid of square cells over the open space of the drawing. Cells
// hold points, which the user fills and edits; the visibility graph is built
// over them and every analysis writes one attribute row per point.
class PointMap : public PixelBase, public PointMapView
{
public:
   enum : int {
      SELECTION_NONE = 0,
      SELECTION_SINGLE = 1,
      SELECTION_ADDED = 2,
      SELECTION_CELLWISE = 8
   };

   pstring m_name;
   int m_pointCount = 0;
   double m_spacing = 0.0;
   // Shift of cell (0,0)'s centre from the drawing's bottom-left corner.
   Point2f m_offsetShift;
   // Centre of cell (0,0), elsewhere called the map's offset.
   Point2f m_bottomLeft;
   DrawingFileSets* m_drawing = nullptr;
   bool m_gridDefined = false;
   bool m_linesApplied = false;
   bool m_processed = false;
   bool m_boundaryGraph = false;
   int m_undoCounter = 0;
   pqvector<PixelRefPair> m_mergeLinks;
   AttributeTable m_attributes;
   int m_selectionState = SELECTION_NONE;
   pvector<int> m_selectionKeys;
   PixelRef m_selectionBottomLeft;
   PixelRef m_selectionTopRight;
   // -2 not cached, -1 the reference column, else a column index.
   int m_displayedAttribute = -2;
   ColourScaleParams m_displayedColourScale;
   Rect2f m_selectionRegion;

   // Drawing iteration state.
   int m_drawingStep = 1;
   bool m_drawingFinished = true;
   PixelRef m_drawingBottomLeft;
   PixelRef m_drawingTopRight;
   PixelRef m_pointCursor;
   short m_columnEdgeCursor = 0;
   short m_rowEdgeCursor = 0;
   short m_columnLineCursor = 0;
   short m_rowLineCursor = 0;
   int m_linkCursor = -1;

   explicit PointMap(const pstring& name = pstring());
   // Only a map without a grid may be copied (the map list copies freshly
   // made maps); a map whose grid has rows throws std::logic_error.
   PointMap(const PointMap& other);
   PointMap& operator=(const PointMap&) = delete;
   ~PointMap() override;

   // Grid.
   // Lays a grid of the given spacing over the drawing's region, shifted by
   // offset. False without a drawing, for a spacing that is not a positive
   // finite number, for a grid over 32767 cells a side, or when the cells
   // cannot be had; the old grid is then kept.
   bool defineGrid(double spacing, const Point2f& offset);
   bool attachLineIndex(DrawingFileSets* drawing);

   // The cell of a world point; with scale > 1 the cells are subdivided.
   PixelRef pointToCell(const Point2f& p, bool constrain = true, int scale = 1) const override;

   bool hasGrid() const { return m_points != nullptr && rows > 0 && cols > 0; }
   bool includes(const PixelRef& p) const
   {
      return hasGrid() && p.x >= 0 && p.x < cols && p.y >= 0 && p.y < rows;
   }
   GridPoint& getPoint(const PixelRef& p)
   {
      return m_points[static_cast<size_t>(p.x) * static_cast<size_t>(rows) +
                      static_cast<size_t>(p.y)];
   }
   const GridPoint& getPoint(const PixelRef& p) const
   {
      return m_points[static_cast<size_t>(p.x) * static_cast<size_t>(rows) +
                      static_cast<size_t>(p.y)];
   }
   // Centre of a cell.
   Point2f depixelate(const PixelRef& p) const
   {
      return Point2f(m_bottomLeft.x + p.x * m_spacing, m_bottomLeft.y + p.y * m_spacing);
   }
   // A cell number from 0 to 1, counted row by row (agent release points).
   PixelRef cellFromFraction(double f) const;

   const pstring& getName() const { return m_name; }
   int getPointCount() const { return m_pointCount; }
   bool isProcessed() const { return m_processed; }
   AttributeTable& getAttributeTable() { return m_attributes; }

   // What the shape maps read of the grid (MapInfo export, selection
   // outlines).
   int getRows() const override { return rows; }
   int getCols() const override { return cols; }
   Rect2f getRegion() const override { return region; }
   double getSpacing() const override { return m_spacing; }
   Point2f getOffset() const override { return m_bottomLeft; }
   int getCellState(int x, int y) const override
   {
      return getPoint(PixelRef(static_cast<short>(x), static_cast<short>(y))).m_state;
   }
   const pvector<int>& getSelectionKeys() const override { return m_selectionKeys; }
   const AttributeTable& getAttributeTable() const override { return m_attributes; }

   // Displayed attribute.
   int getDisplayedAttribute();
   void setDisplayedAttribute(int column);
   // Displays a column that an analysis has just written, its display made
   // afresh even when it was displayed already.
   void displayWrittenColumn(int column)
   {
      m_displayedAttribute = -2;
      setDisplayedAttribute(column);
   }
   void setColourScaleParams(const ColourScaleParams& params, bool all);

   // Filling and editing.
   // Applies the shown drawing lines to the cells: blocked bits and each
   // cell's clipped crossing lines.
   bool blockLines();
   void blockLine(int key, const Line& line);
   // The distance within which the drawing's lines, cells and sight lines
   // count as touching, from the drawing's extent; 0 without a drawing.
   double touchingDistance() const;
   // Fills from the seed in two alternating waves, stopping at drawing
   // lines. Kind 0 full, 1 semi, 2 augment. Throws
   // Communicator::CancelledException when cancelled.
   bool floodFillPoints(const Point2f& seed, int fillKind, Communicator* comm);
   // 1 outside, 2 already visited, 4 cut by a line, 8 filled now.
   int fillCellFrom(const PixelRef& from, const PixelRef& to, pvector<PixelRef>& nextWave,
                    int newState);
   bool toggleCell(const Point2f& location, bool add);
   bool removePoints();
   bool revertPointEdit();
   bool isBlockedAdjacent(const PixelRef& p) const;
   void setGridConnections();

   // Links two cells; linking a cell with itself removes its link.
   bool linkCellPair(const PixelRef& a, const PixelRef& b);
   void linkCellsFromLines(const ShapeMap& lines);
   bool linkSelectionToCell(const Point2f& target);
   bool unlinkSelection();
   // Drops the merge link of a cell, if any, from both partners and the list.
   void unmergeCell(const PixelRef& p);
   // True when every merge link is mirrored in both of its cells, both are
   // filled, and every cell's partner is listed.
   bool mergeLinksConsistent();

   bool selectRegion(Rect2f& region, bool add);
   bool selectPoints(const pvector<int>& keys, bool add);
   bool addToSelection(const PixelRef& p);
   bool clearSelection();

   // Visibility graph (vga/pointmap_graph.cpp).
   bool makeGraph(Communicator* comm, bool boundaryGraph, double maxDistance);
   bool sweepVisibility(const PixelRef& cell, double maxDistance);
   bool sieveRow(sparkSieve2& sieve, pvector<PixelRef>& out, int octant, int row,
                 const PixelRef& centre);

   // Visual analysis (vga/visualanalysis.cpp).
   bool computeVisualMeasures(Communicator* comm, const AnalysisOptions& options, bool simple);

   // Metric and angular analyses (vga/pathmeasures.cpp): from every point,
   // a shortest-path search by walking distance or by turning, within
   // options.radius (negative for none). False, writing nothing, on a map
   // without a visibility graph.
   bool computeMetricMeasures(Communicator* comm, const AnalysisOptions& options);
   bool computeAngularMeasures(Communicator* comm, const AnalysisOptions& options);

   // Step depths from the selected points (vga/stepdepths.cpp), one search
   // from all of them at once; "Node Bins" shows the bin distances of what
   // they see. False on a map without a visibility graph. The searches
   // poll comm (may be null) and throw Communicator::CancelledException
   // when cancelled, keeping the values written so far.
   bool computeVisualStepDepth(Communicator* comm);
   bool computeMetricStepDepth(Communicator* comm);
   bool computeAngularStepDepth(Communicator* comm);
   bool computeBinDisplay();

   // Isovists (vga/isovistanalysis.cpp).
   // The isovist measures of every filled point (semi-filled points only at
   // even x and y) against the BSP tree of the map's drawing, built into
   // tree when it is not yet; each point's occluding edges go into the
   // per-bin occlusion data of its node. False, writing nothing, when the
   // drawing shows no lines. The cost grows with the points times the lines
   // near each, not with the whole drawing.
   bool computeIsovistMeasures(Communicator* comm, DrawingTree& tree, bool simple);

   // Through vision (vga/throughvision.cpp).
   // Counts in "Through vision", for every point, the sight lines between
   // pairs of mutually visible points that pass over it, and counts each
   // gate (by "__Internal_Gate", when present) at most once per viewing
   // point into "__Internal_Gate_Counts". Each pair is rasterised twice, so
   // the cost grows with the sum over points of connectivity times sight
   // line length.
   bool computeThroughVision(Communicator* comm);

   // File form. A map whose nodes all fit the packed form of the cells'
   // section keeps them with its cells. Any other map (a bin that skips 16
   // or more rows or columns, or that holds more than 65535 cells or
   // runs) is written with no node in its cells, each cell that has one
   // marked, and as not processed, so that a reader that knows only that
   // section sees the same grid with its columns and no graph; the nodes
   // follow, whole, in the node section after every other section
   // (writeNodesApart), and reading that section gives back the same
   // bins.
   bool write(std::ostream& stream, int version);
   bool read(std::istream& stream, int version);
   bool nodesFitPackedForm() const;
   // Whether the last write left the nodes for the node section.
   bool nodesWrittenApart() const { return m_nodesWrittenApart; }
   // The map's part of the node section: whether it is processed, the
   // number of nodes, then each marked cell in file order with its node.
   void writeNodesApart(std::ostream& stream) const;
   // After read: whether marked cells still wait for their nodes, which
   // readNodesApart then reads, checking that they come for exactly those
   // cells.
   bool nodesToCome() const { return !m_nodesToCome.empty(); }
   void readNodesApart(std::istream& stream);
   // Once the whole file is read: a map marked processed whose filled
   // cells do not all have their node is taken as not processed and its
   // nodes dropped, the columns kept; false when that happened.
   bool keepProcessedOnlyWithEveryNode();

   // Exports.
   void exportPointList(std::ostream& stream, char delimiter) const;
   void exportAttributeTable(std::ostream& stream, char delimiter) const;
   void exportLinkLines(std::ostream& stream, char delimiter) const;
   void exportPajek(std::ostream& stream) const;
   // The points as MapInfo point objects with their rows, under a default
   // header.
   bool exportMapInfo(std::ostream& mif, std::ostream& mid) const;

   // Drawing iteration.
   void setDrawingStep(double length);
   void setDrawingRegion(const Rect2f& region);
   bool advanceDrawingCursor();
   Point2f getDrawingLocation() const { return depixelate(m_pointCursor); }
   PixelRef getDrawingCell() const { return m_pointCursor; }
   uint32_t getPointColour();
   bool isPointSelected() const;
   bool nextColumnEdge();
   bool nextRowEdge();
   bool nextColumnLine();
   bool nextRowLine();
   Line getColumnEdgeLine() const;
   Line getColumnLine() const;
   Line getRowEdgeLine() const;
   Line getRowLine() const;
   bool advanceLinkCursor();
   Line currentLinkLine() const;
   double valueAtPoint(const Point2f& p);

private:
   std::unique_ptr<GridPoint[]> m_points;

   void freeGrid();
   // The outer edges of the cells, from the centre of cell (0,0), the
   // spacing and the grid size.
   Rect2f cellsRegion() const;
   void emptyCell(GridPoint& cell, int stamp);
   // Written by write, read by read and readNodesApart.
   bool m_nodesWrittenApart = false;
   std::vector<PixelRef> m_nodesToCome;

   void readCells(std::istream& stream, int version, int legacySlotCount);
   void checkAndRepairAfterRead();
   // Every filled cell with a node gets a row.
   void addRowsForNodes();
   void convertLegacyMeasures(int flags);
};

// The document's point maps, one of them displayed.
class PointMaps : public prefvec<PointMap>
{
public:
   int m_displayedMap = -1;
   DrawingFileSets* m_drawing = nullptr;

   explicit PointMaps(DrawingFileSets* drawing = nullptr) : m_drawing(drawing) {}

   // Appends an empty map named after name ("name 1", "name 2", ... when
   // taken), gives it the drawing and displays it; returns its index.
   int appendNewMap(const pstring& name);
   // Makes drawing the lines of the list and of every map in it (the
   // document after reading its point maps).
   void attachLineIndex(DrawingFileSets* drawing);
   // Every map applies the shown drawing lines afresh at its next fill or
   // graph build; called whenever a drawing layer is shown or hidden.
   void resetBlockedLines();
   PointMap& getDisplayedPointMap() { return at(static_cast<size_t>(m_displayedMap)); }
   void setDisplayedPointMapIndex(int index) { m_displayedMap = index; }

   // With currentOnly, the displayed map alone as a list of one.
   bool write(std::ostream& stream, int version, bool currentOnly);
   // Reads a list (files from version 251), replacing the maps held.
   bool read(std::istream& stream, int version);
   // The node section, after every other section of the file, for the
   // maps that the last write (with the same currentOnly) left their nodes
   // for: int32 number of maps, then for each its position in the written
   // list (int32, ascending) and its part (PointMap::writeNodesApart).
   bool nodesWrittenApart(bool currentOnly) const;
   void writeNodesApart(std::ostream& stream, bool currentOnly) const;
   void readNodesApart(std::istream& stream);
   bool nodesToCome() const;
};
