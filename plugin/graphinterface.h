#pragma once

// The interface that other programs use to create, open, edit, analyse and
// save graph documents without the desktop program. It is the only header a
// host includes; the library behind it exports these names and nothing else.
//
// Rules that hold for every member:
// - nothing throws out of a member: failures are null pointers, false, -1
//   or -1.0 (a member called on a file without a document, with a null name
//   or with an index, key, bin or row that does not address anything gives
//   its failure value);
// - text arguments are zero-terminated 8-bit strings; text results point
//   into the document's own strings and stay valid until that object changes;
// - map and table wrappers belong to their IGraphFile: never delete them, and
//   they stay valid until the file is closed;
// - a document is used by one thread at a time; only IComm::cancelProcess and
//   the progress getters may be called from another thread while a member runs.

#include <cstdint>

#define QV_INTERFACE __attribute__((visibility("default")))

class Communicator;
class IGraphOrganizer;
class ShapeMap;
class PointMap;
class AttributeTable;

class QV_INTERFACE DPoint
{
public:
   double x;
   double y;

   DPoint();
   DPoint(double x, double y);
   DPoint(const DPoint&) = default;
   DPoint& operator=(const DPoint& other);
};

class QV_INTERFACE DLine
{
public:
   DPoint a;
   DPoint b;

   DLine();
   DLine(const DPoint& a, const DPoint& b);
   DLine(const DLine&) = default;
   DLine& operator=(const DLine& other);
};

// A progress-and-cancel handle. Handles made by getIComm own their channel;
// copies share it, and it goes with the last of them (or with close()).
class QV_INTERFACE IComm
{
public:
   IComm();
   IComm(const IComm& other);
   IComm& operator=(const IComm& other);
   virtual ~IComm();

   // True while the handle holds a live channel made by getIComm.
   bool isValid();
   // Lets go of an owned channel early; isValid is false afterwards.
   void close();
   // Asks a running operation to stop at its next poll (at most every 500 ms).
   void cancelProcess();
   bool isProcessCancelled();

   void setNumSteps(int value);
   void setCurrentStep(int value);
   void setNumRecords(int value);
   void setCurrentRecord(int value);
   // The progress posted so far; -1 without a live channel.
   int getNumSteps();
   int getCurrentStep();
   int getNumRecords();
   int getCurrentRecord();

   // The raw channel. setData takes another one without letting go of the
   // one held before: whoever took it with getData decides its fate.
   void* getData();
   void setData(void* data);

private:
   Communicator* m_data;
};

class IShapeMap;
class IVGAMap;
class IAttributes;

// One document. Copies share it; it is released with the last of them.
class QV_INTERFACE IGraphFile
{
public:
   IGraphFile();
   IGraphFile(const IGraphFile& other);
   IGraphFile& operator=(const IGraphFile& other);
   virtual ~IGraphFile();

   // Attaches a document that the caller keeps owning; the wrappers of the
   // document held before are released (and it is deleted when the file
   // owned it).
   void setData(void* document);
   // Writes the whole document as a ".graph" file; false when it could not.
   bool save(const char* path);

   // Shape graphs plus data maps; point maps.
   int getShapeMapCount();
   int getVGAMapCount();
   // Shape graphs first, then data maps; null once past the last, after
   // which the next call starts again from the first.
   IShapeMap* getFirstShapeMap();
   IShapeMap* getNextShapeMap();
   IVGAMap* getFirstVGAMap();
   IVGAMap* getNextVGAMap();
   // 0 when the map is the displayed one of its kind and that kind is drawn
   // in front, 1 when drawn behind, -1 otherwise.
   int getViewOrder(IShapeMap* map);
   int getViewOrder(IVGAMap* map);
   IAttributes* getAttributes(IShapeMap* map);
   IAttributes* getAttributes(IVGAMap* map);

   // A new empty map of type 2 (data), 8 (convex), 32 (axial), 64 (segment)
   // or 128; null for any other type.
   IShapeMap* insertShapeMap(const char* name, int type);
   // A new data map from file + ".mif" / ".mid" (type "MIF") or from a tab-
   // ("TXT") or comma-separated ("CSV") table; null on failure.
   IShapeMap* importMap(const char* file, const char* type, const char* name);
   // Combines the values of the source objects meeting each destination
   // object (function 0 maximum, 1 minimum, 2 average, 3 total) into the
   // destination column ("Ref Number" as source pushes the keys; a null
   // destination makes a new column named after the source).
   bool pushValuesToMap(IShapeMap* source, IShapeMap* dest, const char* sourceColumn,
                        const char* destColumn, int function);
   bool pushValuesToMap(IShapeMap* source, IVGAMap* dest, const char* sourceColumn,
                        const char* destColumn, int function);
   bool pushValuesToMap(IVGAMap* source, IShapeMap* dest, const char* sourceColumn,
                        const char* destColumn, int function);
   // Map making; a null IComm runs with a channel of the member's own.
   IShapeMap* makeAxialMapFromBaseMap(IComm* comm, IShapeMap* baseMap, const char* name);
   IShapeMap* makeSegmentMapFromAxialMap(IComm* comm, IShapeMap* axialMap, const char* name,
                                         double stubFraction);

private:
   friend struct GraphFileAccess;
   IGraphOrganizer* m_organizer;
};

// One data map or shape graph. Shapes are addressed by index, their place
// in the map's shape list, which is also their attribute row.
class QV_INTERFACE IShapeMap
{
public:
   IShapeMap();
   IShapeMap(const IShapeMap& other);
   IShapeMap& operator=(const IShapeMap& other);
   virtual ~IShapeMap();
   void setData(void* map);

   const char* getMapName();
   // 1 drawing layer, 2 data map, 8 convex, 32 axial (also all-line), 64
   // segment, 128 the fourth new-map type; 0 otherwise.
   int getMapType();
   bool isDataMap();
   bool isDrawingMap();
   bool isSegmentMap();
   bool isAxialMap();
   int getShapeCount();
   void clearMap();
   const char* getDisplayedAttributeColumn();
   void setDisplayedAttributeColumn(const char* name);
   // Writes file (without ".mif") + ".mif" and ".mid"; type "MIF" or "mif".
   bool exportMap(const char* file, const char* type);

   int getFirstShape();
   int getNextShape();
   void setCursorShape(int index);
   bool isPointShape(int index);
   bool isLineShape(int index);
   bool isPolyLineShape(int index);
   bool isPolygonShape(int index);
   // A point has one vertex, a line two (as getLineCoords gives them).
   int getVertexCount(int index);
   DPoint getVertex(int index, int vertex);
   DPoint getPointCoords(int index);
   DLine getLineCoords(int index);
   int getShape(const DPoint& point);

   // beginShape, addVertex for each vertex, endShape (its reference number,
   // or -1 without vertices), repeated per shape; then commitShapes once so
   // that the new shapes can be found by location.
   void beginShape();
   void addVertex(const DPoint& point);
   int endShape(bool closed);
   void commitShapes();
   bool removeShape(int index);

   int getSelectedShapeCount();
   int getFirstSelectedShape();
   int getNextSelectedShape();
   // With clear true the shape becomes the only selected one; else it is
   // added to the selection.
   void selectShape(int index, bool clear);
   int selectShapesWithinRadius(const DPoint& centre, double radius);
   void clearSelection();

   // Link kinds: 0 all links (plain connections outside segment maps), 1
   // forward segment links, 2 backward segment links.
   int connectIntersected(int index);
   bool connectUndirected(int index1, int index2);
   bool disconnect(int index1, int index2);
   bool connectDirected(int fromIndex, int fromEnd, int toIndex, int toEnd, double weight);
   void makeAllConnections();
   int getConnectedShapeCount(int index, int linkKind);
   int getFirstConnectedShape(int index, int linkKind);
   int getNextConnectedShape(int index, int linkKind);
   int getConnectionDirection(int index, int linkKind);
   double getConnectionWeight(int index, int linkKind);
   bool loadUnlinks(IShapeMap* pointMap);

   // The binned angular analysis of a segment map within the radii (none:
   // the whole map); the number of segments analysed as origins, or 0.
   int analyseSegments(IComm* comm, uint64_t radiusCount, float* radii,
                       const char* weightColumn1, const char* weightColumn2,
                       const char* routeWeightColumn, bool allSegments);

private:
   int m_shapeCursor;
   int m_selectionCursor;
   ShapeMap* m_map;
};

// One point map. Points are addressed by key, x << 16 | y of their grid
// cell; -1 means no point.
class QV_INTERFACE IVGAMap
{
public:
   IVGAMap();
   IVGAMap(const IVGAMap& other);
   IVGAMap& operator=(const IVGAMap& other);
   virtual ~IVGAMap();
   void setData(void* map);

   int getPointCount();
   double getGridSpacing();
   int getSelectedPointCount();
   void clearSelection();
   const char* getDisplayedAttributeColumn();
   void setDisplayedAttributeColumn(const char* name);
   // Step depth from the selected points: 0 visual, 1 metric, 2 angular.
   void analysePointDepth(IComm* comm, int depthType);

   // Filled points row by row from the bottom, left to right.
   int getFirstPoint();
   int getNextPoint();
   void setCursorPoint(int key);
   int getNode(const DPoint& location);
   DPoint getLocation(int key);
   bool isEmptyNode(int key);
   bool isGraphNode(int key);
   bool isBoundaryNode(int key);
   char getGridConnections(int key);
   int getMergePoint(int key);
   void setMergePoint(int key1, int key2);
   void* getUserData(int key);
   void setUserData(int key, void* data);

   int getFirstSelectedPoint();
   int getNextSelectedPoint();
   void selectPoint(int key, bool add);

   // Bin -1 means all 32 bins.
   int getConnectedPointCount(int key, int bin);
   int getFirstConnectedPoint(int key, int bin);
   int getNextConnectedPoint(int key, int bin);
   double getLoSLength(int key, int bin, int which);

private:
   int m_pointCursor;
   int m_selectionCursor;
   PointMap* m_map;
};

// One map's attribute table. "Ref Number" names the reference column (the
// keys). Rows are keys for point maps and shape indices for shape maps.
class QV_INTERFACE IAttributes
{
public:
   IAttributes();
   IAttributes(const IAttributes&) = default;
   IAttributes& operator=(const IAttributes& other);
   ~IAttributes();
   void setData(void* table, int flags);

   int getAttributeColumnCount();
   int getAttributeRowCount();
   const char* getFirstAttributeColumn();
   const char* getNextAttributeColumn();
   int getFirstAttributeRow();
   int getNextAttributeRow();

   float getAttribute(int row, const char* column);
   void setAttribute(int row, const char* column, float value);
   void incrAttribute(int row, const char* column);

   bool insertAttributeColumn(const char* name);
   bool deleteAttributeColumn(const char* name);
   bool renameAttributeColumn(const char* oldName, const char* newName);
   bool isLockedAttributeColumn(const char* name);
   bool isValidAttributeColumn(const char* name);

   bool importTable(const char* file, bool merge);
   bool exportTable(const char* file, bool updatedOnly);

private:
   int m_columnCursor;
   int m_rowCursor;
   AttributeTable* m_table;
   int m_mode;
};

QV_INTERFACE IGraphFile* newGraphFile();
QV_INTERFACE IGraphFile* openGraphFile(const char* path);
QV_INTERFACE void closeGraphFile(IGraphFile*& file);
QV_INTERFACE IComm* getIComm();
