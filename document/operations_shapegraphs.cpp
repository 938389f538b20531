#include "document/operationframe.h"

using namespace docops;

// Each conversion keeps the state word and clears the shape-graph bit
// while it runs; once the new map exists a source not kept is removed
// first, so that the kind behind it comes forward before shape graphs come
// to the front.

bool MetaGraph::makeSegmentMapFromAxialMap(Communicator*, pstring name, bool keepOriginal,
                                           bool copyAttributes, double stubRemoval)
{
   if (displayedShapeGraph() == nullptr) {
      return refuse(NO_SHAPE_GRAPH);
   }
   const int64_t axialIndex = m_shapeGraphs.displayedMap;
   int64_t made = -1;
   const bool done = runKeepingState(SHAPEGRAPHS, [&] {
      made = m_shapeGraphs.makeSegmentMapFromAxialMap(name, keepOriginal, copyAttributes, stubRemoval);
      return made != -1;
   });
   if (done) {
      if (!keepOriginal) {
         removeShapeGraph(axialIndex);
      }
      kindCreated(SHAPEGRAPHS, VIEWAXIAL);
   }
   settleWords();
   return done;
}

template <class Convert>
bool MetaGraph::convertDataMap(bool keepOriginal, Convert&& convert)
{
   ShapeMap* source = displayedDataMap();
   if (source == nullptr) {
      return refuse(NO_DATA_MAP);
   }
   const int64_t sourceIndex = m_dataMaps.displayedMap;
   const bool done = runKeepingState(SHAPEGRAPHS, [&] { return convert(*source) != -1; });
   if (done) {
      if (!keepOriginal) {
         removeDataMap(sourceIndex);
      }
      kindCreated(SHAPEGRAPHS, VIEWAXIAL);
   }
   settleWords();
   return done;
}

template <class Convert>
bool MetaGraph::convertDrawing(Convert&& convert)
{
   if (!isGriddableRegion(DrawingFileSets::m_region)) {
      return refuse(UNGRIDDABLE_DRAWING);
   }
   const bool done = runKeepingState(SHAPEGRAPHS, [&] { return convert() != -1; });
   if (done) {
      // The conversion hid the layers it read.
      drawingLinesChanged();
      kindCreated(SHAPEGRAPHS, VIEWAXIAL);
   }
   settleWords();
   return done;
}

bool MetaGraph::makeAxialMapFromDataMap(Communicator* comm, pstring name, bool keepOriginal,
                                        bool copyAttributes)
{
   return convertDataMap(keepOriginal, [&](ShapeMap& source) {
      return m_shapeGraphs.makeAxialMapFromDataMap(comm, name, source, copyAttributes);
   });
}

bool MetaGraph::makeSegmentMapFromDataMap(Communicator* comm, pstring name, bool keepOriginal,
                                          bool copyAttributes)
{
   return convertDataMap(keepOriginal, [&](ShapeMap& source) {
      return m_shapeGraphs.makeSegmentMapFromDataMap(comm, name, source, copyAttributes);
   });
}

bool MetaGraph::makeAxialMapFromDrawing(Communicator* comm, pstring name)
{
   return convertDrawing([&] { return m_shapeGraphs.makeAxialMapFromDrawing(comm, name, *this); });
}

bool MetaGraph::makeSegmentMapFromDrawing(Communicator* comm, pstring name)
{
   return convertDrawing([&] { return m_shapeGraphs.makeSegmentMapFromDrawing(comm, name, *this); });
}

bool MetaGraph::makeConvexMap(Communicator*, pstring name, bool keepOriginal, int source)
{
   if (source == -1) {
      return convertDrawing([&] { return m_shapeGraphs.makeConvexMapFromDrawing(name, *this); });
   }
   return convertDataMap(keepOriginal, [&](ShapeMap& map) {
      return m_shapeGraphs.makeConvexMapFromDataMap(name, map, source != 0);
   });
}

bool MetaGraph::makeAllLineMap(Communicator* comm, const Point2f& seed)
{
   if (!isGriddableRegion(DrawingFileSets::m_region)) {
      return refuse(UNGRIDDABLE_DRAWING);
   }
   // The build gives no reason when it finds no corner it can start from
   // (a seed among single-line walls sees only wall ends), so the user is
   // told what the map needs rather than seeing the click ignored.
   const bool done = runKeepingState(SHAPEGRAPHS, [&] {
      return m_shapeGraphs.makeAllLineMap(comm, *this, seed) || refuse(NO_CORNERS);
   });
   if (done) {
      kindCreated(SHAPEGRAPHS, VIEWAXIAL);
   }
   settleWords();
   return done;
}

bool MetaGraph::makeFewestLineMaps(Communicator* comm, int option)
{
   const bool done =
       runKeepingState(SHAPEGRAPHS, [&] { return m_shapeGraphs.makeFewestLineMaps(comm, option != 0); });
   if (done) {
      kindCreated(SHAPEGRAPHS, VIEWAXIAL);
   }
   settleWords();
   return done;
}
