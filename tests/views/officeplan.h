#pragma once

#include <memory>
#include <vector>

#include <QImage>
#include <QPainter>

#include "document/metagraph.h"
#include "views/mapdrawing.h"
#include "views/maptransform.h"

// A small office floor, 40 x 24: a corridor across the middle with three
// rooms above and two below, each with a door. The drawing is its walls.
namespace officeplan {

inline std::vector<Line> walls()
{
   std::vector<Line> w;
   auto add = [&w](double x0, double y0, double x1, double y1) {
      w.push_back(Line(Point2f(x0, y0), Point2f(x1, y1)));
   };
   add(0, 0, 40, 0);
   add(40, 0, 40, 24);
   add(40, 24, 0, 24);
   add(0, 24, 0, 0);
   // corridor walls with doors
   add(0, 10, 8, 10);
   add(11, 10, 28, 10);
   add(31, 10, 40, 10);
   add(0, 14.3, 5, 14.3);
   add(7.5, 14.3, 18, 14.3);
   add(20.5, 14.3, 31, 14.3);
   add(33.5, 14.3, 40, 14.3);
   // room dividers
   add(13.3, 14.3, 13.3, 24);
   add(26.7, 14.3, 26.7, 24);
   add(20.1, 0, 20.1, 10);
   return w;
}

inline Rect2f extent()
{
   return Rect2f(Point2f(0, 0), Point2f(40, 24));
}

inline void addWalls(MetaGraph& doc)
{
   doc.getDrawing().push_back(SpacePixelGroup<ShapeMap>(pstring("Office")));
   auto& set = doc.getDrawing().tail();
   set.push_back(ShapeMap(pstring("Walls"), 0));
   for (const Line& line : walls()) {
      set.tail().addLineShape(line, false, false);
   }
   set.tail().refreshDisplay();
   set.m_region = extent();
   doc.getDrawing().m_region = extent();
   doc.setStateBits(MetaGraph::LINEDATA);
}

// The floor filled with points of spacing 1 from the corridor and its
// visibility graph made: connectivity is displayed.
inline PointMap& addVisibilityGraph(MetaGraph& doc)
{
   doc.defineGrid(1.0, Point2f(0, 0));
   PointMap& map = doc.getDisplayedPointMap();
   map.floodFillPoints(Point2f(20, 12), 0, nullptr);
   map.makeGraph(nullptr, false, -1.0);
   map.displayWrittenColumn(map.getAttributeTable().getColumnIndex("Connectivity"));
   return map;
}

// Axial lines along the corridor and into every room, with their
// connections; connectivity is displayed.
inline ShapeGraph& addAxialMap(MetaGraph& doc)
{
   ShapeMap lines(pstring("Lines"), 2);
   lines.initGrid(8, extent());
   const double l[][4] = {{0.5, 12.1, 39.5, 12.2},  {9.5, 1, 9.5, 13},   {29.5, 1, 29.5, 13},
                          {6.2, 11, 6.3, 23.5},    {19.2, 11, 19.3, 23}, {32.2, 11, 32.3, 23.5},
                          {1, 20, 12.5, 20},       {27.5, 18, 39, 22}};
   for (const auto& c : l) {
      lines.addLineShape(Line(Point2f(c[0], c[1]), Point2f(c[2], c[3])), false, false);
   }
   ShapeGraphs& graphs = doc.getShapeGraphs();
   const int index = graphs.makeAxialMapFromDataMap(nullptr, pstring("Axial Map"), lines, false);
   doc.setStateBits(MetaGraph::SHAPEGRAPHS);
   doc.setViewClass(MetaGraph::SHOWAXIALTOP);
   return graphs.at(static_cast<size_t>(index));
}

// The rooms as polygons with their areas, a door as a point and a route
// as a polyline; the areas are displayed.
inline ShapeMap& addRoomMap(MetaGraph& doc)
{
   ShapeMap& map = doc.getDataMaps().at(static_cast<size_t>(doc.addDataMap("Rooms")));
   map.initGrid(8, extent());
   const double rooms[][4] = {{0, 14.3, 13.3, 24}, {13.3, 14.3, 26.7, 24}, {26.7, 14.3, 40, 24},
                              {0, 0, 20.1, 10},    {20.1, 0, 40, 10}};
   const int area = map.attributes.insertColumn("Area");
   for (const auto& r : rooms) {
      pqvector<Point2f> corners;
      corners.push_back(Point2f(r[0], r[1]));
      corners.push_back(Point2f(r[2], r[1]));
      corners.push_back(Point2f(r[2], r[3]));
      corners.push_back(Point2f(r[0], r[3]));
      const int ref = map.addPolyShape(corners, false, false);
      map.attributes.setValue(map.attributes.getRowIndex(ref), area,
                              static_cast<float>((r[2] - r[0]) * (r[3] - r[1])));
   }
   map.addPointShape(Point2f(9.5, 10), false);
   pqvector<Point2f> route;
   route.push_back(Point2f(2, 12));
   route.push_back(Point2f(19.3, 12));
   route.push_back(Point2f(19.3, 20));
   map.addPolyShape(route, true, false);
   map.setDisplayedAttribute(area);
   return map;
}

// The document drawn whole into an image of the given size, fitted as a
// first paint fits it.
inline QImage drawWhole(MetaGraph& doc, QSize size, uint32_t foreground = 0xFF80FF80u,
                        uint32_t background = 0xFF000000u)
{
   MapTransform transform;
   const QRect rect(QPoint(0, 0), size);
   transform.fit(doc.getBoundingBox(), rect);
   MapDrawer drawer(transform);
   drawer.foreground = foreground;
   drawer.background = background;
   drawer.restartIteration(doc, transform.worldRegion(rect));
   QImage image(size, QImage::Format_ARGB32);
   image.fill(QColor::fromRgba(background));
   QPainter painter(&image);
   drawer.drawStep(painter, &doc, false);
   return image;
}

} // namespace officeplan
