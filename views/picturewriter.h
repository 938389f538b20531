#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/geometry.h"
#include "views/maptransform.h"

class MetaGraph;
class ShapeMap;
class VemoShape;

// Writes what the 2-D view shows as an Encapsulated PostScript or SVG
// picture: the background, the point map in front as coloured cells, the
// shape graph or data map in front as coloured lines and polygons, and the
// drawing layers; the EPS picture also gets a scale bar. Maps behind the
// front one, link marks, handles and bands are left out. The writers move
// the maps' drawing cursors: the view restarts its own drawing afterwards.
class PictureWriter
{
public:
   PictureWriter(MetaGraph& graph, const MapTransform& transform, int width, int height,
                 uint32_t foreground, uint32_t background);

   // SVG when the text after the last "." of the whole path is "svg" in
   // any case; EPS for any other extension or none.
   static bool isSvgName(const std::string& path);

   // The view's name for the EPS creator line and the SVG description.
   static const char* versionText() { return "0.27.b"; }

   // True when the picture's shape map in front is monochrome, which SVG
   // does not carry.
   bool frontShapeMapIsMonochrome();

   void writeEps(std::ostream& out);
   void writeSvg(std::ostream& out);

   // The scale bar's length in world units for a view this many world
   // units wide, and its label; 0 when the view is 10 units wide or less.
   static long scaleBarLength(double viewWorldWidth);
   static std::string scaleBarLabel(long length);

private:
   MetaGraph& m_graph;
   MapTransform m_transform;
   int m_width;
   int m_height;
   uint32_t m_foreground;
   uint32_t m_background;
   Rect2f m_world;

   // The shape graph in front, else the data map in front; null when a
   // point map or nothing is in front.
   ShapeMap* frontShapeMap();
   void restartCursors(double unit);

   // EPS, at ten times the screen resolution.
   void epsPoint(std::ostream& out, const Point2f& p) const;
   double epsPixelLength(const Point2f& a, const Point2f& b) const;
   void epsLine(std::ostream& out, const Line& line) const;
   // A filled outline is clipped to the view as one path; a stroked one is
   // cut into the runs that lie inside, each begun with a move.
   void epsPolyline(std::ostream& out, const VemoShape& shape, bool filled) const;
   void epsShapeMap(std::ostream& out, ShapeMap& map, double b);
   void epsScaleBar(std::ostream& out) const;

   // SVG, 4800 units wide.
   int svgX(double x) const;
   int svgY(double y) const;
   int m_svgHeight = 0;
   void svgShapeMap(std::ostream& out, ShapeMap& map);
   void svgShape(std::ostream& out, const VemoShape& shape, bool filled) const;
};
