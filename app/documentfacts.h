#pragma once

class QGraphDoc;

// What the menus and tool bars need to know of one document, read from its
// model in one go while no job runs. Every enable, check and image rule of
// the commands is a function of these facts alone, so that a menu opened
// while the document's worker changes the model reads nothing of it.
struct DocumentFacts
{
   // View-class bits, state bits and map types as the model keeps them.
   enum : int {
      VIEW_POINTS = 0x01,
      VIEW_SHAPES = 0x04,
      VIEW_DATA = 0x20,
      STATE_POINTMAPS = 0x02,
      STATE_DRAWING = 0x04,
      STATE_SHAPEGRAPHS = 0x100,
      MAP_DATA = 2,
      MAP_CONVEX = 8,
      MAP_ALLLINE = 16,
      MAP_AXIAL = 32,
      MAP_SEGMENT = 64,
      MAP_PESH = 128
   };

   // A document is there (the rest is meaningful only then).
   bool document = false;
   // Its job was running when the facts were asked for: everything else is
   // the last reading taken before the job began.
   bool busy = false;
   int viewClass = 0;
   int state = 0;
   // The displayed point map's visibility graph has been made (whatever is
   // in front).
   bool pointMapProcessed = false;
   bool selection = false;
   // The type of the displayed shape graph (0 without one).
   int shapeGraphType = 0;
   // The type of the shape graph or data map in front (0 otherwise).
   int displayedMapType = 0;
   // 0 not editable, 1 editing off, 2 editing on (the map in front).
   int editableState = 0;
   bool canUndo = false;
   bool showGrid = false;
   // Some layer of some drawing file set is shown.
   bool drawingShown = false;
   // The displayed column: -1 the reference column, -2 none.
   int displayedColumn = -2;
   bool displayedColumnLocked = true;

   // Reads the facts of the document: the live model when it is idle, else
   // the last reading of it with busy set. No document gives the default.
   static DocumentFacts of(QGraphDoc* document);

   bool processedPointsInFront() const { return (viewClass & VIEW_POINTS) && pointMapProcessed; }
   bool unprocessedPointsInFront() const { return (viewClass & VIEW_POINTS) && !pointMapProcessed; }
   bool shapeGraphInFront() const { return (viewClass & VIEW_SHAPES) != 0; }
   bool dataMapInFront() const { return (viewClass & VIEW_DATA) != 0; }
   // A shape graph or a data map in front, or a processed point map.
   bool analysedInFront() const
   {
      return shapeGraphInFront() || dataMapInFront() || processedPointsInFront();
   }
   bool drawing() const { return (state & STATE_DRAWING) != 0; }
   bool pointMaps() const { return (state & STATE_POINTMAPS) != 0; }
   bool shapeGraphs() const { return (state & STATE_SHAPEGRAPHS) != 0; }
   bool segmentMapInFront() const { return shapeGraphInFront() && shapeGraphType == MAP_SEGMENT; }
   // A column that may be renamed, updated, removed or pushed.
   bool usableColumn() const
   {
      return displayedColumn != -1 && displayedColumn != -2 && !displayedColumnLocked;
   }
   // The column commands act: not busy, something analysed in front.
   bool columnsOpen() const { return document && !busy && analysedInFront(); }
};
