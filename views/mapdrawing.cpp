/*
 * Paints the maps of a document through QPainter, the back maps first and the front map last, then
 * the drawing layers and the links. A restart sets the map cursors to a region; each drawing step
 * then goes on from where the cursors stand and returns true as soon as one map has used up its
 * chunk. The layers and links therefore appear only in a step in which the maps are done. Cells,
 * shapes and link circles take their size from one feature size in pixels, worked out at the start
 * of the step. The transform should not change between a restart and its last step, or the chunks
 * would not line up.
 */
#include "views/mapdrawing.h"

#include <algorithm>
#include <cmath>

#include <QBrush>
#include <QColor>
#include <QPainter>
#include <QPen>
#include <QPolygon>

#include "document/metagraph.h"
#include "maps/colourscale.h"

namespace {

// Fills the alpha byte, because QColor::fromRgba keeps the alpha it is given and a partial one
// would blend with what lies below.
constexpr uint32_t opaque(uint32_t c)
{
   return c | 0xFF000000u;
}

QColor colourOf(uint32_t argb)
{
   return QColor::fromRgba(argb);
}

QPen linePen(uint32_t colour, double width, Qt::PenCapStyle cap)
{
   return QPen(QBrush(colourOf(colour)), width, Qt::SolidLine, cap, Qt::BevelJoin);
}

// A whole number of pixels from a size in pixels, held to a range that
// squares and pens can take.
int wholePixels(double pixels)
{
   // Rounding up keeps a tiny positive size at 1 instead of 0. NaN, which is unequal to itself,
   // gives 0 just as a negative size does.
   double v = std::ceil(pixels);
   if (!(v == v) || v < 0.0) {
      return 0;
   }
   return static_cast<int>(std::min(v, 100000.0));
}

void fillPixel(QPainter& painter, const QPoint& p, uint32_t colour)
{
   painter.fillRect(QRect(p.x(), p.y(), 1, 1), colourOf(colour));
}

} // namespace

int MapDrawer::featureSize(MetaGraph& graph) const
{
   const int viewClass = graph.getViewClass();
   if (!(m_transform.unit > 0.0)) {
      return 1;
   }
   // A point map in view, even one behind, sets the size for the shapes as well. With a spacing of
   // 2 and a unit of 0.1 a cell is 20 pixels wide and the result is 10.
   if ((viewClass & (MetaGraph::VIEWVGA | MetaGraph::VIEWBACKVGA)) != 0) {
      if (PointMap* map = graph.displayedPointMap()) {
         return wholePixels(5.0 * map->getSpacing() / (10.0 * m_transform.unit));
      }
      return 1;
   }
   ShapeMap* front = nullptr;
   if ((viewClass & MetaGraph::VIEWAXIAL) != 0) {
      front = graph.displayedShapeGraph();
   } else if ((viewClass & MetaGraph::VIEWDATA) != 0) {
      front = graph.displayedDataMap();
   }
   // A spacing of 100 at a unit of 0.5 is 200 pixels, which gives a size of 20.
   if (front != nullptr) {
      return wholePixels(front->getSpacing() / (10.0 * m_transform.unit));
   }
   return 1;
}

void MapDrawer::restartIteration(MetaGraph& graph, const Rect2f& region)
{
   const int state = graph.getState();
   const int viewClass = graph.getViewClass();
   if ((state & MetaGraph::POINTMAPS) != 0) {
      PointMap* map = graph.displayedPointMap();
      // A processed map is restarted only when the view class shows it; an unprocessed one is
      // restarted whichever map is in front.
      if (map != nullptr &&
          (!map->isProcessed() || (viewClass & (MetaGraph::VIEWVGA | MetaGraph::VIEWBACKVGA)) != 0)) {
         map->setDrawingStep(m_transform.unit);
         map->setDrawingRegion(region);
      }
   }
   if ((state & MetaGraph::SHAPEGRAPHS) != 0 &&
       (viewClass & (MetaGraph::VIEWAXIAL | MetaGraph::VIEWBACKAXIAL)) != 0) {
      if (ShapeMap* map = graph.displayedShapeGraph()) {
         map->setDrawingRegion(region);
      }
   }
   if ((state & MetaGraph::DATAMAPS) != 0 &&
       (viewClass & (MetaGraph::VIEWDATA | MetaGraph::VIEWBACKDATA)) != 0) {
      if (ShapeMap* map = graph.displayedDataMap()) {
         map->setDrawingRegion(region);
      }
   }
   if ((state & MetaGraph::LINEDATA) != 0) {
      graph.getDrawing().startShapeIteration(region);
   }
   // The old handles stay in place until the front map is next drawn, so hit tests in between
   // still find them.
   m_handlesStale = true;
}

bool MapDrawer::drawStep(QPainter& painter, MetaGraph* graph, bool incremental)
{
   if (graph == nullptr) {
      return false;
   }
   const int size = featureSize(*graph);
   const int state = graph->getState();
   const int viewClass = graph->getViewClass();

   // Each of these three helpers returns true only when its map stopped with more to draw; an
   // absent map counts as done.
   auto pointMap = [&]() {
      return (state & MetaGraph::POINTMAPS) != 0 && graph->displayedPointMap() != nullptr &&
             drawPointMap(painter, *graph, size, incremental);
   };
   auto shapeGraph = [&](bool behind) {
      ShapeMap* map = graph->displayedShapeGraph();
      return (state & MetaGraph::SHAPEGRAPHS) != 0 && map != nullptr &&
             drawShapeMap(painter, *map, behind, size, incremental);
   };
   auto dataMap = [&](bool behind) {
      ShapeMap* map = graph->displayedDataMap();
      return (state & MetaGraph::DATAMAPS) != 0 && map != nullptr &&
             drawShapeMap(painter, *map, behind, size, incremental);
   };

   // Every step begins again with the hindmost map, so the cursor of a finished map has to stay at
   // its end for the step to pass on to the next one. An early return keeps a map in front from
   // being painted before the one behind it is complete.
   if ((viewClass & MetaGraph::VIEWVGA) != 0) {
      if ((viewClass & MetaGraph::VIEWBACKAXIAL) != 0 && shapeGraph(true)) {
         return true;
      }
      if ((viewClass & MetaGraph::VIEWBACKDATA) != 0 && dataMap(true)) {
         return true;
      }
      if (pointMap()) {
         return true;
      }
   } else if ((viewClass & MetaGraph::VIEWAXIAL) != 0) {
      if ((viewClass & MetaGraph::VIEWBACKVGA) != 0 && pointMap()) {
         return true;
      }
      if ((viewClass & MetaGraph::VIEWBACKDATA) != 0 && dataMap(true)) {
         return true;
      }
      if (shapeGraph(false)) {
         return true;
      }
   } else if ((viewClass & MetaGraph::VIEWDATA) != 0) {
      if ((viewClass & MetaGraph::VIEWBACKAXIAL) != 0 && shapeGraph(true)) {
         return true;
      }
      if ((viewClass & MetaGraph::VIEWBACKVGA) != 0 && pointMap()) {
         return true;
      }
      if (dataMap(false)) {
         return true;
      }
   }

   // With the maps finished, the layers go on top of them and are drawn whole, without chunks.
   if ((state & MetaGraph::LINEDATA) != 0) {
      drawDrawingLayers(painter, *graph, size);
   }
   if (linkMode) {
      drawLinks(painter, *graph, size);
   }
   return false;
}

bool MapDrawer::drawPointMap(QPainter& painter, MetaGraph& graph, int size, bool incremental)
{
   PointMap* map = graph.displayedPointMap();
   if (map == nullptr) {
      return false;
   }
   const int viewClass = graph.getViewClass();
   // An unprocessed map does not count as behind, so link mode mutes it but does not hide it.
   const bool behind = map->isProcessed() && (viewClass & MetaGraph::VIEWBACKVGA) != 0;
   if (linkMode && behind) {
      return false;
   }
   const bool mute = behind || linkMode;
   int s = size;
   // Smaller squares let the shapes behind show between the cells: a size of 6 normally gives
   // squares of 12 pixels, which fill a cell, and here squares of 6.
   if ((viewClass & (MetaGraph::VIEWBACKAXIAL | MetaGraph::VIEWBACKDATA)) != 0) {
      s /= 2;
   }
   const bool monochrome = map->isProcessed() && map->getAttributeTable().displayParams.type == 2;

   painter.setPen(Qt::NoPen);
   painter.setBrush(colourOf(foreground));
   int counter = 0;
   while (map->advanceDrawingCursor()) {
      const uint32_t c = map->getPointColour();
      // A zero alpha byte marks a cell that is not drawn.
      if ((c >> 24) != 0) {
         const QPoint p = m_transform.toScreen(map->getDrawingLocation());
         if (monochrome && !map->isPointSelected()) {
            // The dot's radius follows the low colour byte: with s = 5 a byte of 128 gives 128 * 5
            // * 3 / 255 = 7, while a byte under 17 gives 0 and leaves a single pixel.
            const int r = static_cast<int>((c & 0xFFu) * static_cast<uint32_t>(s) * 3u / 255u);
            if (r >= 1) {
               painter.drawEllipse(QRect(p.x() - r, p.y() - r, 2 * r, 2 * r));
            } else {
               fillPixel(painter, p, foreground);
            }
         } else {
            uint32_t f = opaque(c);
            if (mute && !map->isPointSelected()) {
               f = muted(f);
            }
            if (s > 1) {
               painter.fillRect(QRect(p.x() - s, p.y() - s, 2 * s, 2 * s), colourOf(f));
            } else {
               fillPixel(painter, p, f);
            }
         }
      }
      // Cells without a colour count too, so a long empty stretch still hands control back.
      // Returning here also leaves the grid to the last chunk, where it lies over all the cells.
      if (incremental && counter++ > chunkSize) {
         return true;
      }
   }

   if (graph.m_showGrid != 0) {
      painter.setPen(linePen(muted(foreground), 1.0, Qt::SquareCap));
      painter.setBrush(Qt::NoBrush);
      auto drawLine = [&](const Line& l) {
         painter.drawLine(m_transform.toScreen(l.leftEnd()), m_transform.toScreen(l.rightEnd()));
      };
      if ((viewClass & MetaGraph::VIEWVGA) != 0) {
         while (map->nextRowEdge()) {
            drawLine(map->getRowEdgeLine());
         }
         while (map->nextColumnEdge()) {
            drawLine(map->getColumnEdgeLine());
         }
      } else {
         while (map->nextRowLine()) {
            drawLine(map->getRowLine());
         }
         while (map->nextColumnLine()) {
            drawLine(map->getColumnLine());
         }
      }
   }
   return false;
}

// Draws shapes in the map's drawing order until the cursor ends or the chunk is full, and returns
// whether it stopped at a full chunk. In link mode a back map is left out and the front map is
// muted. The selection colour depends on the flag in the attribute row, the larger size on the
// flag of the shape itself, so the two have to agree.
bool MapDrawer::drawShapeMap(QPainter& painter, ShapeMap& map, bool behind, int size,
                             bool incremental)
{
   if (linkMode && behind) {
      return false;
   }
   const bool mute = behind || linkMode;
   const ColourScaleParams params = map.attributes.displayParams;
   const bool monochrome = params.type == 2;
   const int s = size;
   // Only the front map in normal display collects handles. The first chunk after a restart clears
   // the old ones, and later chunks add to what is there.
   const bool collectHandles = incremental && !mute;
   if (collectHandles && m_handlesStale) {
      lineEndHandles.clear();
      m_handlesStale = false;
   }
   const QPen defaultPen = linePen(foreground, s / 20 + 1, Qt::SquareCap);

   bool more = false;
   int counter = 0;
   bool atEnd = false;
   QPolygon pixels;
   while (map.advanceDrawingCursor(atEnd)) {
      const int row = map.drawOrder[static_cast<size_t>(map.drawCursor)];
      const VemoShape& shape = map.currentDrawingShape();
      const AttributeRow& attributes = map.attributes.getRow(row);
      const uint32_t d = attributes.selected ? selectionColour
                                             : makeColour(attributes.displayValue, params);
      const bool selected = shape.selected != 0;
      // With s = 10 a selected open shape gets h = 30 and a pen of 30 / 10 + 1 = 4 pixels, against
      // 2 for an unselected one.
      const int h = selected ? 3 * s : s;
      const int kind = shape.type & SHAPE_KIND;

      pixels.clear();
      if (kind != SHAPE_POINT && kind != SHAPE_LINE) {
         for (int i = 0; i < shape.vertexCount(); i++) {
            const QPoint p = m_transform.toScreen(shape.vertex(i));
            // Successive vertices that fall on one pixel are merged, so a shape smaller than a
            // pixel ends with n = 1 and is drawn as a dot.
            if (pixels.isEmpty() || pixels.back() != p) {
               pixels.append(p);
            }
         }
      }
      const int n = pixels.size();

      bool hasBrush = false;
      uint32_t brushColour = 0;
      // Closed shapes in colour keep this thin black outline; open ones and monochrome ones
      // replace it below.
      QPen pen(Qt::black, 1, Qt::SolidLine);
      // Monochrome maps keep no colour of their own for what is drawn as a
      // single pixel; the foreground serves.
      uint32_t m = foreground;
      if (!monochrome || selected) {
         m = opaque(d);
         if (mute && !selected) {
            m = muted(m);
         }
         if (shape.isClosed() || kind == SHAPE_POINT) {
            hasBrush = true;
            brushColour = m;
         } else {
            pen = linePen(m, h / 10 + 1, Qt::SquareCap);
         }
      } else {
         // Here the line width carries the value instead of the colour: s = 10 with a low byte of
         // 128 gives 1280 / 255 = 5 pixels. A shape whose width comes to 0 is left out.
         const int w = static_cast<int>(static_cast<uint32_t>(s) * (d & 0xFFu) / 255u);
         if (w < 1) {
            continue;
         }
         if (shape.isClosed()) {
            hasBrush = true;
            brushColour = background;
         }
         pen = linePen(foreground, w, Qt::SquareCap);
      }

      if (shape.isClosed()) {
         // Fewer than two pixels make no polygon. A shape without any vertex is shown at its
         // centroid.
         if (n < 2) {
            fillPixel(painter, n == 1 ? pixels[0] : m_transform.toScreen(shape.centroid), m);
         } else {
            painter.setPen(map.showLines ? pen : QPen(Qt::NoPen));
            painter.setBrush(hasBrush && map.showFill ? QBrush(colourOf(brushColour))
                                                      : QBrush(Qt::NoBrush));
            painter.drawPolygon(pixels, Qt::OddEvenFill);
            if (map.showCentroids) {
               fillPixel(painter, m_transform.toScreen(shape.centroid), 0xFFFFFF00u);
            }
         }
      } else if (kind == SHAPE_POINT) {
         const QPoint p = m_transform.toScreen(shape.centroid);
         // Below 4 pixels a plain dot or square takes the place of the outlined circle.
         if (h < 2) {
            fillPixel(painter, p, m);
         } else if (h < 4) {
            painter.fillRect(QRect(p.x() - h / 2, p.y() - h / 2, h, h), colourOf(m));
         } else {
            painter.setPen(defaultPen);
            // An unselected point of a monochrome map has no brush and stays a ring.
            painter.setBrush(hasBrush ? QBrush(colourOf(brushColour)) : QBrush(Qt::NoBrush));
            painter.drawEllipse(QRect(p.x() - h / 2, p.y() - h / 2, h, h));
         }
      } else if (kind == SHAPE_LINE) {
         const QPoint a = m_transform.toScreen(shape.region.leftEnd());
         const QPoint b = m_transform.toScreen(shape.region.rightEnd());
         if (a != b) {
            painter.setPen(pen);
            painter.drawLine(a, b);
         }
         // Handles are offered only for a lone selected line of an editable map; with two lines
         // selected there are none.
         if (selected && collectHandles && map.selection.size() == 1 && map.editable) {
            lineEndHandles.push_back(shape.region.leftEnd());
            lineEndHandles.push_back(shape.region.rightEnd());
         }
      } else if (n < 2) {
         fillPixel(painter, n == 1 ? pixels[0] : m_transform.toScreen(shape.centroid), m);
      } else {
         painter.setPen(pen);
         painter.setBrush(Qt::NoBrush);
         painter.drawPolyline(pixels);
      }

      if (incremental && counter++ > chunkSize) {
         more = true;
         break;
      }
   }

   // The handles are drawn after each chunk, because shapes of a later chunk may cover those
   // painted earlier.
   if (collectHandles) {
      for (const Point2f& handle : lineEndHandles) {
         drawLineEndHandle(painter, m_transform.toScreen(handle));
      }
   }
   return more;
}

// Uses the pen and brush already set on the painter, so the caller chooses them first. The circles
// are centred on the line's ends; a size of 6 gives them a diameter of 10 pixels.
void MapDrawer::drawLink(QPainter& painter, int size, const Line& line)
{
   const QPoint a = m_transform.toScreen(line.leftEnd());
   const QPoint b = m_transform.toScreen(line.rightEnd());
   painter.drawLine(a, b);
   const int d = size + 4;
   painter.drawEllipse(QRect(a.x() - d / 2, a.y() - d / 2, d, d));
   painter.drawEllipse(QRect(b.x() - d / 2, b.y() - d / 2, d, d));
}

void MapDrawer::drawLineEndHandle(QPainter& painter, const QPoint& pixel)
{
   // Three squares, each one pixel further right and down, leave a foreground and a background
   // edge at the top and left of the coloured face. The first spans x - 7 to x + 6, the last x - 5
   // to x + 8.
   const QRect square(pixel.x() - 7, pixel.y() - 7, 14, 14);
   painter.fillRect(square, colourOf(foreground));
   painter.fillRect(square.translated(1, 1), colourOf(background));
   painter.fillRect(square.translated(2, 2), colourOf(selectionColour));
}

void MapDrawer::drawDrawingLayers(QPainter& painter, MetaGraph& graph, int size)
{
   painter.setPen(linePen(foreground, size / 20 + 1, Qt::RoundCap));
   painter.setBrush(Qt::NoBrush);
   DrawingFileSets& drawing = graph.getDrawing();
   bool newLayer = false;
   QPolygon pixels;
   while (drawing.findNextShape(newLayer)) {
      const VemoShape& shape = drawing.currentLayer().currentDrawingShape();
      const int kind = shape.type & SHAPE_KIND;
      if (kind == SHAPE_POINT) {
         continue;
      }
      if (kind == SHAPE_LINE) {
         const QPoint a = m_transform.toScreen(shape.region.leftEnd());
         const QPoint b = m_transform.toScreen(shape.region.rightEnd());
         if (a != b) {
            painter.drawLine(a, b);
         }
         continue;
      }
      pixels.clear();
      for (int i = 0; i < shape.vertexCount(); i++) {
         pixels.append(m_transform.toScreen(shape.vertex(i)));
      }
      // drawPolyline does not join the last vertex to the first, so the first is repeated to close
      // the outline without filling it.
      if (shape.isClosed() && !pixels.isEmpty()) {
         pixels.append(pixels.front());
      }
      if (pixels.size() >= 2) {
         painter.drawPolyline(pixels);
      }
   }
}

// Draws the links of a processed point map in front, or else those of the shape graph in front,
// but not both. The loops run the link cursors to their end within one call.
void MapDrawer::drawLinks(QPainter& painter, MetaGraph& graph, int size)
{
   const int width = size / 10 + 1;
   painter.setBrush(colourOf(foreground));
   const QPen green = linePen(0xFF00FF00u, width, Qt::SquareCap);
   const int viewClass = graph.getViewClass();
   PointMap* pointMap = graph.displayedPointMap();
   if ((viewClass & MetaGraph::VIEWVGA) != 0 && pointMap != nullptr && pointMap->isProcessed()) {
      painter.setPen(green);
      while (pointMap->advanceLinkCursor()) {
         drawLink(painter, size, pointMap->currentLinkLine());
      }
      return;
   }
   ShapeMap* shapeGraph = graph.displayedShapeGraph();
   if ((graph.getState() & MetaGraph::SHAPEGRAPHS) != 0 && (viewClass & MetaGraph::VIEWAXIAL) != 0 &&
       shapeGraph != nullptr) {
      painter.setPen(green);
      while (shapeGraph->nextLinkLine()) {
         drawLink(painter, size, shapeGraph->getLinkLine());
      }
      // The unlink points come after the links, so that their filled circles lie over the link
      // lines.
      painter.setPen(linePen(0xFFFF0000u, width, Qt::SquareCap));
      painter.setBrush(colourOf(background));
      const int d = size + 4;
      while (shapeGraph->nextUnlinkPoint()) {
         const QPoint p = m_transform.toScreen(shapeGraph->getUnlinkPoint());
         painter.drawEllipse(QRect(p.x() - size / 2 - 2, p.y() - size / 2 - 2, d, d));
      }
   }
}
