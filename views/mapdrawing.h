#pragma once

#include <cstdint>
#include <vector>

#include <QPoint>

#include "foundation/geometry.h"
#include "views/maptransform.h"

class MetaGraph;
class PointMap;
class QPainter;
class ShapeMap;

// What the 2-D view draws of a document and how: the maps in the order of
// the document's view class, each from the drawing cursor its map keeps, a
// chunk at a time, then the drawing layers and, in link mode, the links.
// Colours are ARGB words.
class MapDrawer
{
public:
   // Cells or shapes of one map drawn per incremental call.
   static constexpr int chunkSize = 10000;
   static constexpr uint32_t selectionColour = 0xFFFFFF77u;

   explicit MapDrawer(const MapTransform& transform) : m_transform(transform) {}

   uint32_t foreground = 0xFF80FF80u;
   uint32_t background = 0xFF000000u;
   // Join/unjoin display: links drawn, maps muted.
   bool linkMode = false;
   // End points of the single selected line of the front map, found while
   // drawing it; the mouse modes hit-test them.
   std::vector<Point2f> lineEndHandles;

   // A colour blended toward the background: maps behind the front one and
   // every map in link mode.
   uint32_t muted(uint32_t colour) const
   {
      return 0xFF000000u | (background & 0xA0A0A0u) | (colour & 0x6F6F6Fu);
   }

   // Half a cell of the point map shown, else a tenth of the grid spacing of
   // the shape map in front, in whole pixels; 1 without either.
   int featureSize(MetaGraph& graph) const;

   // Puts the cursors of every drawn map at the start of the world region.
   void restartIteration(MetaGraph& graph, const Rect2f& region);

   // One drawing step; graph is null while the document is busy, when
   // nothing is drawn. True when an incremental step stopped with more to
   // draw.
   bool drawStep(QPainter& painter, MetaGraph* graph, bool incremental);
   bool drawPointMap(QPainter& painter, MetaGraph& graph, int size, bool incremental);
   bool drawShapeMap(QPainter& painter, ShapeMap& map, bool behind, int size, bool incremental);
   void drawLink(QPainter& painter, int size, const Line& line);
   void drawLineEndHandle(QPainter& painter, const QPoint& pixel);

private:
   const MapTransform& m_transform;
   // The front map's handles are collected afresh once per restart, so that
   // a map drawn in several chunks keeps the handles of its earlier chunks.
   bool m_handlesStale = true;

   void drawDrawingLayers(QPainter& painter, MetaGraph& graph, int size);
   void drawLinks(QPainter& painter, MetaGraph& graph, int size);
};
