#pragma once

#include <atomic>
#include <cstdint>
#include <istream>
#include <iosfwd>
#include <string>
#include <memory>

#include "axial/shapegraph.h"
#include "document/fileproperties.h"
#include "foundation/geometry.h"
#include "foundation/prefvec.h"
#include "foundation/pstring.h"
#include "maps/analysisoptions.h"
#include "maps/shapemap.h"
#include "maps/shapemaps.h"
#include "maps/spacepixelgroup.h"
#include "vga/agentengine.h"
#include "vga/attrbody.h"
#include "vga/drawingtree.h"
#include "vga/pointmap.h"

class Communicator;
class DataLayers;

// The document: everything that one open plan holds. The drawing file sets,
// the point maps and the file properties are its bases; the data maps, the
// shape graphs and the agent engine its members. Two words say what exists and what is shown:
// the state word (kinds of map that exist and may be drawn) and the view
// class (which kind is in front and which, if any, behind it). Both are
// read by the views on the GUI thread while the worker changes them, so
// they are atomic; after every operation they name only kinds whose lists
// hold maps.
class MetaGraph : public DrawingFileSets, public PointMaps, public FileProperties
{
public:
   using Error = MetaGraphError;

   // State word bits.
   enum : int32_t {
      POINTMAPS = 0x0002,
      LINEDATA = 0x0004,
      ANGULARGRAPH = 0x0010,
      DATAMAPS = 0x0020,
      SHAPEGRAPHS = 0x0100,
      BUGGY = 0x8000
   };
   // View-class bits.
   enum : int32_t {
      VIEWVGA = 0x01,
      VIEWBACKVGA = 0x02,
      VIEWAXIAL = 0x04,
      VIEWBACKAXIAL = 0x08,
      VIEWDATA = 0x20,
      VIEWBACKDATA = 0x40,
      VIEWFRONT = 0x25
   };
   // Show commands of setViewClass.
   enum : int {
      SHOWHIDEVGA = 0x100,
      SHOWVGATOP = 0x200,
      SHOWHIDEAXIAL = 0x400,
      SHOWAXIALTOP = 0x800,
      SHOWHIDESHAPE = 0x1000,
      SHOWSHAPETOP = 0x2000
   };
   // Push functions.
   enum : int { PUSH_MAX = 0, PUSH_MIN = 1, PUSH_AVG = 2, PUSH_TOT = 3 };

   int32_t m_fileVersion = -1;
   // The view or list reading the document for display now; null when free.
   // A cooperative marker of the GUI thread, not a lock.
   const void* m_lockOwner = nullptr;
   uint8_t m_showGrid = 0;
   // Kept from the file and written back unchanged.
   uint8_t m_spareOption = 0;
   ShapeMaps<ShapeMap> m_dataMaps;
   ShapeGraphs m_shapeGraphs;
   AgentEngine m_agentEngine;
   // Per-point records of a very old file, held only while it is converted.
   std::unique_ptr<pqvector<AttrBody>> m_legacyPointRecords;

   MetaGraph();
   MetaGraph(const MetaGraph&) = delete;
   MetaGraph& operator=(const MetaGraph&) = delete;
   ~MetaGraph() override;

   int getState() const { return m_state.load(); }
   void setState(int state) { m_state.store(state); }
   void setStateBits(int bits) { m_state.fetch_or(bits); }
   void clearStateBits(int bits) { m_state.fetch_and(~bits); }
   int getViewClass() const { return m_viewClass.load(); }
   // The raw word, for the file reader; everything else goes through the
   // show commands and the to-front rules.
   void setViewClassWord(int viewClass) { m_viewClass.store(viewClass); }
   // The kind in front: 0, VIEWVGA, VIEWAXIAL or VIEWDATA.
   int getFrontClass() const { return getViewClass() & VIEWFRONT; }

   // The cooperative display marker: true when reader now holds it.
   bool tryLock(const void* reader);
   void unlock(const void* reader);

   // Applies a show command (0x100 ... 0x2000). A value below 16 is a view
   // class, not a command, and throws the text "Use with a show command,
   // not a view class type". False, changing nothing, for a command about a
   // kind that does not exist.
   bool setViewClass(int command);
   // The view class after a show command, as setViewClass applies it.
   static int applyShowCommand(int viewClass, int command);
   // The view class with the given kind (VIEWVGA, VIEWAXIAL or VIEWDATA)
   // brought to the front; the kind in front before goes behind.
   static int bringToFront(int viewClass, int kind);

   // Maps.
   ShapeMaps<ShapeMap>& getDataMaps() { return m_dataMaps; }
   ShapeGraphs& getShapeGraphs() { return m_shapeGraphs; }
   AgentEngine& getAgentEngine() { return m_agentEngine; }
   PointMaps& getPointMaps() { return *this; }
   DrawingFileSets& getDrawing() { return *this; }
   // Appends a shape graph with its locked "Connectivity" column (and "Line
   // Length" for a line map), displays it and brings shape graphs to the
   // front; its index.
   int addShapeGraph(const pstring& name, int mapType);
   // Appends an empty data map, displays it and brings data maps to the
   // front; its index.
   int addDataMap(const pstring& name);
   // Deletes the displayed map of the kind in front; the last map of a kind
   // going hands the front to the kind behind.
   void removeDisplayedMap();
   // Lays out the grid of the displayed point map over the drawing, in a
   // new "VGA Map" when there is none or the displayed one is processed,
   // and shows the grid. False, with the maps, the old grid and the state
   // kept, when the grid cannot be laid.
   bool defineGrid(double spacing, const Point2f& offset);

   // The BSP tree of the shown drawing lines, built on demand.
   DrawingTree& getBspTree() { return m_bspTree; }
   bool buildBspTree(Communicator* comm);
   // Whenever the shown drawing lines change (a layer shown, hidden, added
   // or removed, a file read, an import begun) the tree no longer fits:
   // dropped, and the point maps apply the lines afresh at their next use.
   void drawingLinesChanged();
   // Shows or hides one layer of one drawing file set; false for a bad
   // index.
   bool setDrawingLayerShown(int set, int layer, bool show);

   // The displayed map of each kind; null when there is none.
   PointMap* displayedPointMap();
   ShapeGraph* displayedShapeGraph();
   ShapeMap* displayedDataMap();

   // Queries and forwarders on the displayed map.
   AttributeTable* getAttributeTable(int viewClass = -1, int index = -1);
   int getDisplayedAttribute();
   void setDisplayedAttribute(int col);
   int getDisplayedMapType();
   int addAttribute(const pstring& name);
   void removeAttribute(int col);
   bool isAttributeLocked(int col);
   int getEditableState();
   bool canUndo();
   void undo();
   bool removePoints();
   double getLocationValue(const Point2f& p);
   Rect2f getBoundingBox();
   bool isDisplayedMapProcessed();
   bool isDisplayedPointMapProcessed();

   // Selection forwarders.
   bool clearSelection();
   bool hasSelection();
   int getSelectionCount();
   float getSelectionAverage();
   Rect2f getSelectionBounds();
   pvector<int>& getSelectionSet();
   bool selectRegion(const Rect2f& region, bool add);

   // Drawing-editing forwarders on the shape graph or data map in front,
   // while its editable flag is set.
   bool addLineShape(const Line& line);
   bool moveSelectedShape(const Line& line);
   bool startPolygon(const Line& line);
   bool addPolygonVertex(const Point2f& p);
   bool abandonPolygon();
   bool finishPolygon();

   // Value pushing (document/pushvalues.cpp).
   // Copies values from one map to another by geometry: every destination
   // object gets the maximum, minimum, average or total of the source
   // values of the objects it meets (function 0 to 3; any other keeps only
   // the count), and with countIntersections their number in "Object
   // Count". sourceColumn -1 pushes reference numbers; destColumn -2 makes
   // a new column. False, with nothing changed, when a map is pushed into
   // itself or a map or column does not exist. The cost is one grid lookup
   // per object of the map walked.
   bool pushValuesToMap(int sourceClass, int sourceIndex, int destClass, int destIndex,
                        int sourceColumn, int destColumn, int function, bool countIntersections);
   // Pushes the displayed column of the displayed map into a new column of
   // the destination.
   bool pushDisplayedValues(int destClass, int destIndex, int function, bool countIntersections);

   // Drawing import (document/drawingimport.cpp). Each reads into one new
   // drawing file set and gives 1 done, 0 cancelled, -1 a fault in a file;
   // on 0 or -1 the new set is gone and the sets and state are as before.
   // Reads by the first of the load type's reader bits 0x20 DXF, 0x10 text
   // (both the first input stream), 0x80 TIGER/Line, 0x40 NTF (the input
   // file list); bit 0x02 deletes the older sets once the new one is read.
   int importDrawingFiles(Communicator& comm, int loadType);
   // The readers fill the newest set and remove it when they fail.
   int loadTextDrawing(std::istream* stream, Communicator& comm);
   int loadDxfDrawing(std::istream* stream, Communicator& comm);
   int loadTigerDrawing(const pqvector<std::wstring>& files, Communicator& comm);
   // A MIF/MID pair into a new displayed data map: the MapInfo reader's
   // result (0 or 5 done), -1 when cancelled; on failure the map is gone.
   int importMif(Communicator& comm, std::istream* mif, std::istream* mid);

   // Long operations (document/operations_*.cpp), one per worker job, each
   // on the displayed map of the kind it names. Every exception that the
   // model raises is caught here and becomes the operation's failure, with
   // its text in getLastFailure(); a cancellation is a failure with an
   // empty text. While an operation rebuilds a kind, that kind's state bit
   // is clear; the state word kept at the start is ORed back on every path,
   // and afterwards both words name only kinds whose lists hold maps.
   const std::string& getLastFailure() const { return m_lastFailure; }
   // The failure of every map made over a drawing whose coordinates are
   // not finite or lie beyond 1e15 (isGriddableRegion).
   static constexpr const char* UNGRIDDABLE_DRAWING =
       "The drawing cannot be mapped: its coordinates are not all finite numbers within 1e15 of "
       "the origin, where no grid of points or lines can be laid over it";

   // Graph analyses. The axial analysis truncates the radii to whole steps.
   bool runAxialAnalysis(Communicator* comm, AnalysisOptions options, bool simple);
   // pointDepthType 0 runs the measure family outputType names (0 isovist,
   // 1 visual, 2 metric, 3 angular, 4 through vision) on the displayed point
   // map; 1 to 4 the step depths from the selection of the map in front,
   // false without a selection.
   bool runPointMapAnalysis(Communicator* comm, AnalysisOptions options, bool simple);
   // tulipBins 0 the full angular analysis, otherwise the binned one.
   bool runSegmentAnalysis(Communicator* comm, AnalysisOptions options);
   bool runTopoMetAnalysis(Communicator* comm, AnalysisOptions options);
   // Counts sight lines over every point; with a gate data map (-1 none),
   // the counts of each gate's points into its "Thru Vision Counts". The
   // working columns never outlive the call.
   bool runThroughVision(Communicator* comm, int gateLayer);
   // The agent engine's run on the displayed point map, with its gate map's
   // counts into "Agent Counts".
   void runAgents(Communicator* comm);

   // Point maps. A cancelled fill keeps the cells it filled (undo removes
   // them); a cancelled graph build discards the graph.
   bool floodFillPoints(const Point2f& seed, int fillKind, Communicator* comm);
   bool makeGraph(Communicator* comm, int boundaryGraph, double maxDistance);

   // Conversions into a new displayed map of the name given; without
   // keepOriginal the source map is removed once the new map is made.
   bool makeSegmentMapFromAxialMap(Communicator* comm, pstring name, bool keepOriginal,
                                   bool copyAttributes, double stubRemoval);
   bool makeAxialMapFromDataMap(Communicator* comm, pstring name, bool keepOriginal,
                                bool copyAttributes);
   bool makeSegmentMapFromDataMap(Communicator* comm, pstring name, bool keepOriginal,
                                  bool copyAttributes);
   bool makeAxialMapFromDrawing(Communicator* comm, pstring name);
   bool makeSegmentMapFromDrawing(Communicator* comm, pstring name);
   // source -1 the drawing; otherwise the displayed data map, its columns
   // copied when source is non-zero.
   bool makeConvexMap(Communicator* comm, pstring name, bool keepOriginal, int source);
   // source -1: the shapes of every shown drawing layer, each with its
   // layer's position in its set in "Drawing Layer", the layers then
   // hidden; otherwise the displayed shape graph, with its columns when
   // source is non-zero.
   bool makeDataMap(Communicator* comm, pstring name, bool keepOriginal, int source);
   // Copies the shapes of the displayed shape graph (fromShapeGraph
   // non-zero) or data map into a new layer of the drawing file set
   // "Converted Maps".
   bool makeDrawingFromMap(Communicator* comm, pstring name, int fromShapeGraph);
   bool makeAllLineMap(Communicator* comm, const Point2f& seed);
   // option -1 when the command gives none; any non-zero value replaces
   // the fewest-line maps.
   bool makeFewestLineMaps(Communicator* comm, int option);

   // Isovists as shapes of the data map "Isovists": 0 when nothing was
   // added, 1 into the existing map, 2 into a map made for them.
   int addIsovistShape(Communicator* comm, const Point2f& centre, double startAngle,
                       double endAngle, bool areaOnly);
   // One isovist at every step of each selected line or open polyline of
   // the map in front, looking along the step within fieldOfView (2pi or
   // more: all round).
   int addIsovistPathShapes(Communicator* comm, double fieldOfView, bool areaOnly);

   // A text table into a new displayed data map: its index, or -1 with
   // the maps and state as before.
   int importTextTable(std::istream& stream, pstring name, bool comma);
   // The jobs the document does not offer.
   bool unsupportedTask() { return false; }

   // The ".graph" file (document/graphfile.cpp).
   // Result codes of read (write gives 0 or WRITE_FAILED).
   enum : int {
      READ_OK = 0,
      READ_OK_BUGGY = 1,
      READ_CONVERTED = 2,
      NOT_A_GRAPH_FILE = 3,
      DAMAGED_FILE = 4,
      WRITE_FAILED = 5,
      NEWER_VERSION = 6,
      UNSUPPORTED_VERSION = 7
   };
   static constexpr int CURRENT_VERSION = 440;
   // Reads a whole file. Every section is read into fresh lists that take
   // the place of the document's only once the whole file has been read, so
   // a damaged file leaves what the document held; no exception leaves it.
   int read(const pstring& filename);
   // Writes the document, or with currentMapOnly the displayed map of the
   // kind in front, into a temporary file beside filename that replaces it
   // only once it has been written, flushed and closed without error
   // (saveFile, document/filesave.h, keeps links and permissions); 5, with
   // the old file untouched, otherwise, and why in the two below: on the
   // disk when writing the bytes failed, otherwise a reason in words.
   int write(const pstring& filename, int version, bool currentMapOnly);
   bool lastWriteFailedOnDisk() const { return m_lastWriteOnDisk; }
   const std::string& getLastWriteFailure() const { return m_lastWriteFailure; }
   // The same forms on open streams; write throws nothing of its own,
   // readStream returns the result code.
   int readStream(std::istream& stream);
   void writeStream(std::ostream& stream, int version, bool currentMapOnly);

   // The forms of files before version 70 (document/legacyforms.cpp).
   // Reads a 'g' section and matches its per-point records to the filled
   // grid points of maps that name one; 1, or 0 when the kept records are
   // not numbered 0, 1, 2 ... or a point names a record that is missing.
   int readLegacyGraphData(std::istream& stream, PointMaps& maps);
   // Once the whole file was read: makes the visibility nodes of the last
   // of maps from the 'v' section at section, and frees the records. 0
   // without records, 7 without the visibility marker in state, else 2.
   int convertLegacyVisibility(std::istream& stream, std::streampos section, int32_t state,
                               PointMaps& maps);
   // Appends a displayed data map for every layer with objects, each
   // object a polygon traced from the points of map that name it, with the
   // object's values. 1, -1 when an object could not be traced, 0 when no
   // layer has objects.
   static int convertDataLayers(const DataLayers& layers, PointMap& map,
                                ShapeMaps<ShapeMap>& dataMaps);

private:
   std::atomic<int32_t> m_state{0};
   std::atomic<int32_t> m_viewClass{0};
   DrawingTree m_bspTree;
   std::string m_lastFailure;
   bool m_lastWriteOnDisk = false;
   std::string m_lastWriteFailure;

   // The shape graph or data map in front, for the forwarders shared by
   // both; null when a point map or nothing is in front.
   ShapeMap* frontShapeMap();
   // The shape graph in front, else the data map in front, while editable.
   ShapeMap* editableShapeMap();
   void removeDisplayedPointMap();
   void removeDisplayedShapeGraph();
   void removeDisplayedDataMap();
   // The kind's list is empty now: it is hidden (the kind behind comes to
   // the front) and its state bit cleared.
   void lastMapRemoved(int toggleCommand, int stateBit, int viewBits);
   // Deletes one shape graph or data map by index with the removal rules
   // of the displayed map; the last of a kind going hands on the front.
   void removeShapeGraph(int64_t index);
   void removeDataMap(int64_t index);
   // Clears the state bit of every kind whose list is empty and hides it
   // from the view class, so that neither word names a kind without maps.
   void settleWords();
   // An operation that cannot start: false, with the reason kept.
   bool refuse(const char* reason)
   {
      m_lastFailure = reason;
      return false;
   }
   // Sets the kind's state bit and brings it to the front.
   void kindCreated(int stateBit, int viewKind);
   // The frame of a long operation (document/operationframe.h): keeps the
   // state word and clears clearedBits, runs work() (true for success),
   // catching whatever it throws, removes the maps appended by a work that
   // threw, and ORs the kept word back.
   template <class Work>
   bool runKeepingState(int clearedBits, Work&& work);
   // Runs analysis(the displayed shape graph) within the frame.
   template <class Analysis>
   bool runShapeGraphAnalysis(Analysis&& analysis);
   // A conversion of the displayed data map (removed afterwards unless
   // kept) or of the drawing into a new shape graph; convert gives the new
   // map's index or -1.
   template <class Convert>
   bool convertDataMap(bool keepOriginal, Convert&& convert);
   template <class Convert>
   bool convertDrawing(Convert&& convert);
   // The "Isovists" data map, made (and displayed) when missing; made is
   // then set.
   ShapeMap& isovistMap(bool& made);
};
