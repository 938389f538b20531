/*
 * Writes the displayed maps as an EPS or SVG vector picture to a stream. Both writers restart the
 * maps' drawing cursors, write a header and background, then step the cursors through the point
 * map, the front shape map and the drawing layers, so later items cover earlier ones. Lines and
 * outlines are cropped to m_world, and very short steps are merged or dropped. The EPS writer
 * swaps in a finer m_transform and m_world for its helpers and restores them at the end; the SVG
 * writer must set m_svgHeight before its coordinate helpers run.
 */
#include "views/picturewriter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>

#include "document/metagraph.h"
#include "maps/colourscale.h"
#include "views/mapdrawing.h"

namespace {

// Components as PostScript takes them: 0 to 1, red, green, blue.
struct EpsColour
{
   // Packed as alpha, red, green, blue from the high byte down; the alpha is not written.
   uint32_t argb;
};

// Each byte is divided by 255, so 0xFFFF8000 is written as "1 0.501961 0". The decimal sign comes
// from the stream's locale, which writeEps sets beforehand.
std::ostream& operator<<(std::ostream& out, EpsColour c)
{
   return out << static_cast<float>((c.argb >> 16) & 0xFFu) / 255.0f << ' '
              << static_cast<float>((c.argb >> 8) & 0xFFu) / 255.0f << ' '
              << static_cast<float>(c.argb & 0xFFu) / 255.0f;
}

// Colour as an SVG attribute value in hexadecimal, without the alpha: 0xFFFF8000 becomes
// "#ff8000".
struct SvgColour
{
   uint32_t argb;
};

std::ostream& operator<<(std::ostream& out, SvgColour c)
{
   // Exactly enough for the hash sign, six digits and the terminating zero; the masks below keep
   // each component at two digits.
   char text[8];
   std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<unsigned>((c.argb >> 16) & 0xFFu),
                 static_cast<unsigned>((c.argb >> 8) & 0xFFu), static_cast<unsigned>(c.argb & 0xFFu));
   return out << text;
}

// The colour a shape is written in: the selection colour for a selected
// row, else its value's colour, opaque.
uint32_t shapeColour(ShapeMap& map, int row)
{
   const AttributeRow& r = map.attributes.getRow(row);
   if (r.selected) {
      return MapDrawer::selectionColour;
   }
   // Forcing the alpha to full makes equal colours compare equal as whole words, which the run
   // grouping in both shape map writers depends on.
   return 0xFF000000u | makeColour(r.displayValue, map.attributes.displayParams);
}

// Integer SVG coordinates of a world length, held where an int keeps them.
int svgUnits(double v)
{
   v = std::trunc(v);
   // Only NaN differs from itself. It has to be caught here because clamp would pass it on and
   // converting it to int is undefined.
   if (!(v == v)) {
      return 0;
   }
   // The limit of 1e9 also leaves room for svgY, which subtracts such a value from a height held
   // to the same limit: the result stays within 2e9 and fits a 32-bit int.
   return static_cast<int>(std::clamp(v, -1.0e9, 1.0e9));
}

// The part of a closed ring inside the rectangle, clipped side by side; the
// border between crossings becomes part of the outline.
std::vector<Point2f> clipRing(const std::vector<Point2f>& ring, const Rect2f& r)
{
   // Each pass clips the result of the previous one against one more side: left, right, lowest y,
   // highest y. An empty ring, or one wholly beyond a side, ends the loop early with an empty
   // result.
   std::vector<Point2f> out = ring;
   for (int side = 0; side < 4 && !out.empty(); side++) {
      auto inside = [&](const Point2f& p) {
         switch (side) {
         case 0: return p.x >= r.min.x;
         case 1: return p.x <= r.max.x;
         case 2: return p.y >= r.min.y;
         default: return p.y <= r.max.y;
         }
      };
      // Called only when a and b lie on different sides of the edge, so the divisor cannot be
      // zero. For the left edge at 0, a (-2, 0) and b (2, 4) give t = 0.5 and the point (0, 2).
      auto crossing = [&](const Point2f& a, const Point2f& b) {
         const double edge = side == 0 ? r.min.x : side == 1 ? r.max.x : side == 2 ? r.min.y : r.max.y;
         const bool vertical = side < 2;
         const double t = vertical ? (edge - a.x) / (b.x - a.x) : (edge - a.y) / (b.y - a.y);
         return vertical ? Point2f(edge, a.y + t * (b.y - a.y)) : Point2f(a.x + t * (b.x - a.x), edge);
      };
      std::vector<Point2f> in;
      in.swap(out);
      for (size_t i = 0; i < in.size(); i++) {
         // The predecessor of the first vertex is the last one, so the closing edge of the ring is
         // clipped like the others.
         const Point2f& a = in[(i + in.size() - 1) % in.size()];
         const Point2f& b = in[i];
         // On the way in, the crossing goes before the vertex; on the way out, the crossing
         // replaces it. This keeps the outline in its original order.
         if (inside(b)) {
            if (!inside(a)) {
               out.push_back(crossing(a, b));
            }
            out.push_back(b);
         } else if (inside(a)) {
            out.push_back(crossing(a, b));
         }
      }
   }
   return out;
}

} // namespace

// Width and height are raised to at least 1 because writeSvg divides by the width and the world
// rectangle is derived from both.
PictureWriter::PictureWriter(MetaGraph& graph, const MapTransform& transform, int width, int height,
                             uint32_t foreground, uint32_t background)
    : m_graph(graph), m_transform(transform), m_width(std::max(width, 1)),
      m_height(std::max(height, 1)), m_foreground(foreground), m_background(background)
{
   m_world = m_transform.worldRegion(QRect(0, 0, m_width, m_height));
}

// Picks the one shape map that is written. A shape graph on view wins over a data map, and a null
// shape graph is returned as it is, without falling back to the data map. Callers must test for
// null.
ShapeMap* PictureWriter::frontShapeMap()
{
   const int state = m_graph.getState();
   const int viewClass = m_graph.getViewClass();
   if ((state & MetaGraph::SHAPEGRAPHS) != 0 && (viewClass & MetaGraph::VIEWAXIAL) != 0) {
      return m_graph.displayedShapeGraph();
   }
   if ((state & MetaGraph::DATAMAPS) != 0 && (viewClass & MetaGraph::VIEWDATA) != 0) {
      return m_graph.displayedDataMap();
   }
   return nullptr;
}

// Display type 2 is treated apart by both writers: EPS turns the values into line widths, while
// writeSvg leaves the shape map out.
bool PictureWriter::frontShapeMapIsMonochrome()
{
   ShapeMap* map = frontShapeMap();
   return map != nullptr && map->attributes.displayParams.type == 2;
}

// Must run before the writers' loops, which go on from wherever the cursors stand. It relies on
// m_world being set already, and the unit passed in is the world length of one output step for the
// point map.
void PictureWriter::restartCursors(double unit)
{
   const int state = m_graph.getState();
   if ((state & MetaGraph::POINTMAPS) != 0) {
      if (PointMap* map = m_graph.displayedPointMap()) {
         map->setDrawingStep(unit);
         map->setDrawingRegion(m_world);
      }
   }
   if ((state & MetaGraph::SHAPEGRAPHS) != 0) {
      if (ShapeMap* map = m_graph.displayedShapeGraph()) {
         map->setDrawingRegion(m_world);
      }
   }
   if ((state & MetaGraph::DATAMAPS) != 0) {
      if (ShapeMap* map = m_graph.displayedDataMap()) {
         map->setDrawingRegion(m_world);
      }
   }
   if ((state & MetaGraph::LINEDATA) != 0) {
      m_graph.getDrawing().startShapeIteration(m_world);
   }
}

bool PictureWriter::isSvgName(const std::string& path)
{
   const size_t dot = path.rfind('.');
   // Exactly three characters must follow the last dot, so "a.svg.eps", "svg" and a dot that
   // belongs to a directory name are all refused.
   if (dot == std::string::npos || path.size() - dot - 1 != 3) {
      return false;
   }
   std::string ext = path.substr(dot + 1);
   for (char& c : ext) {
      // tolower is defined only for values of unsigned char, hence the inner cast for bytes above
      // 127.
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
   }
   return ext == "svg";
}

// Picks a round length of 1 or 5 times a power of ten that fits the view. A width of 400 gives 2 *
// log10(200) = 4.6, so f = 4 and the length is 100; a width of 100 gives f = 3 and 50. Zero means
// no scale bar.
long PictureWriter::scaleBarLength(double viewWorldWidth)
{
   // Written as a negated comparison so that NaN is refused too.
   if (!(viewWorldWidth > 10.0) || !std::isfinite(viewWorldWidth)) {
      return 0;
   }
   const int f = std::max(1, static_cast<int>(std::floor(2.0 * std::log10(viewWorldWidth / 2.0))));
   long length = 1;
   // Each two steps of f are one factor of ten; an odd f adds the factor of five below.
   for (int i = 0; i < f / 2 && length < 1000000000L; i++) {
      length *= 10;
   }
   if (f % 2 == 1) {
      length *= 5;
   }
   return length;
}

std::string PictureWriter::scaleBarLabel(long length)
{
   std::ostringstream label;
   label.imbue(std::locale::classic());
   // Exactly 1000 is still written as "1000m", while 5000 becomes "5km". The classic locale keeps
   // digit grouping out of the label.
   if (length > 1000) {
      label << static_cast<double>(length) / 1000.0 << "km";
   } else {
      label << length << "m";
   }
   return label.str();
}

// EPS --------------------------------------------------------------------

void PictureWriter::epsPoint(std::ostream& out, const Point2f& p) const
{
   const QPoint s = m_transform.toScreen(p);
   // Screen positions are in tenths of a point here and grow downwards, while PostScript grows
   // upwards. With a height of 600, a screen y of 1500 is written as (6000 - 1500) / 10 = 450.
   out << s.x() / 10.0 << ' ' << (10.0 * m_height - s.y()) / 10.0;
}

// The result is in tenths of a point under the transform that writeEps installs, so the limit of 5
// used by the callers is half a point.
double PictureWriter::epsPixelLength(const Point2f& a, const Point2f& b) const
{
   const QPoint pa = m_transform.toScreen(a);
   const QPoint pb = m_transform.toScreen(b);
   return std::hypot(static_cast<double>(pa.x() - pb.x()), static_cast<double>(pa.y() - pb.y()));
}

void PictureWriter::epsLine(std::ostream& out, const Line& line) const
{
   Line cropped = line;
   if (!cropped.crop(m_world)) {
      return;
   }
   if (epsPixelLength(cropped.start(), cropped.end()) > 5.0) {
      epsPoint(out, cropped.start());
      out << " M ";
      epsPoint(out, cropped.end());
      out << " L\n";
   }
}

void PictureWriter::epsPolyline(std::ostream& out, const VemoShape& shape, bool filled) const
{
   const int n = shape.vertexCount();
   if (n == 0) {
      return;
   }
   if (shape.isClosed() && filled) {
      // A filled outline must stay one path: cut into runs, each run would
      // be filled on its own. The part inside the view is written, its
      // border included, with steps of half a point or less merged.
      std::vector<Point2f> ring;
      for (int i = 0; i < n; i++) {
         ring.push_back(shape.vertex(i));
      }
      const std::vector<Point2f> inside = clipRing(ring, m_world);
      // Fewer than three points enclose no area.
      if (inside.size() < 3) {
         return;
      }
      Point2f last = inside.front();
      epsPoint(out, last);
      out << " M\n";
      for (size_t i = 1; i < inside.size(); i++) {
         // The distance is taken from the last point written, not from the last one seen, so a row
         // of tiny steps still produces a point once it adds up to more than half a point.
         if (epsPixelLength(last, inside[i]) > 5.0) {
            epsPoint(out, inside[i]);
            out << " L\n";
            last = inside[i];
         }
      }
      out << "closepath\n";
      return;
   }
   Point2f prev = shape.vertex(0);
   bool move = true;
   // A closed shape takes one more step, and i % n brings it back to vertex 0: with four vertices,
   // i = 4 draws the closing side.
   const int last = shape.isClosed() ? n : n - 1;
   for (int i = 1; i <= last; i++) {
      const Point2f& next = shape.vertex(i % n);
      Line segment(prev, next);
      if (!segment.crop(m_world)) {
         prev = next;
         // Nothing of this segment is inside the view, so the next visible piece needs its own
         // moveto.
         move = true;
         continue;
      }
      // a line keeps the order of the points it was made from
      const Point2f from = segment.start();
      const Point2f to = segment.end();
      if (epsPixelLength(from, to) <= 5.0) {
         // prev stays where it is, so the next segment is measured from the same point and short
         // steps add up instead of vanishing.
         continue;
      }
      if (move) {
         epsPoint(out, from);
         out << " M ";
      }
      epsPoint(out, to);
      out << " L\n";
      prev = to;
      move = false;
   }
}

// Gathers neighbouring shapes of equal look into one path and paints it when the look changes. In
// the usual case the look is colour and open or closed; in monochrome it is line width and open or
// closed, all in the foreground colour set here.
void PictureWriter::epsShapeMap(std::ostream& out, ShapeMap& map, double b)
{
   const bool monochrome = map.attributes.displayParams.type == 2;
   out << "newpath\n" << EpsColour{m_foreground} << " C\n";
   uint32_t runColour = 0;
   double runWidth = 1.0;
   bool runClosed = false;
   uint32_t lastColour = 0;
   bool lastClosed = false;
   bool atEnd = false;
   while (map.advanceDrawingCursor(atEnd)) {
      const int row = map.drawOrder[static_cast<size_t>(map.drawCursor)];
      const VemoShape& shape = map.currentDrawingShape();
      const uint32_t colour = shapeColour(map, row);
      const bool closed = shape.isClosed();
      lastClosed = closed;
      if ((shape.type & SHAPE_KIND) == SHAPE_POINT) {
         continue;
      }
      if (monochrome) {
         // The lowest colour byte sets the width. With b = 2, a byte of 255 gives 6 points, and a
         // byte of 10 gives about 0.24, which falls under the limit and is skipped.
         const double width = (colour & 0xFFu) * b * 3.0 / 255.0;
         if (width < 0.25) {
            continue;
         }
         if (width != runWidth || closed != runClosed) {
            out << runWidth << " W\n" << (runClosed ? "fill\n" : "stroke\n");
            runWidth = width;
            runClosed = closed;
         }
      } else {
         lastColour = colour;
         if (colour != runColour || closed != runClosed) {
            // The colour comes after the path it belongs to, because fill and stroke paint the
            // current path with the colour then in force and clear it. Before the first shape the
            // path is empty, so this first painting leaves no mark.
            out << EpsColour{runColour} << " C\n" << (runClosed ? "fill\n" : "stroke\n");
            runColour = colour;
            runClosed = closed;
         }
      }
      if ((shape.type & SHAPE_KIND) == SHAPE_LINE) {
         epsLine(out, shape.region);
      } else {
         epsPolyline(out, shape, true);
      }
   }
   // The loop paints a run only when the next one begins, so the last run is still waiting here.
   if (monochrome) {
      out << runWidth << " W\n";
   } else {
      out << "1 W\n" << EpsColour{lastColour} << " C\n";
   }
   out << (lastClosed ? "fill\n" : "stroke\n");
}

void PictureWriter::epsScaleBar(std::ostream& out) const
{
   // the view's own unit: one screen pixel is one point
   const double unit = m_transform.unit * 10.0;
   const long length = scaleBarLength(m_width * unit);
   if (length == 0) {
      return;
   }
   // With a unit of 0.5 and a width of 800 the view spans 400, the length is 100 and the bar is
   // 200 points long.
   const double p = length / unit;
   const std::string label = scaleBarLabel(length);
   // Clears an 18 point high strip in the background colour, draws the bar at height 12 with a
   // tick at each end, and centres the label below it. The printer computes the label's start as
   // half the bar less half the text width, since the font's measures are known only there.
   out << "newpath\n"
       << "0 0 M 0 18 R\n"
       << p << " 0 R 0 -18 R closepath\n"
       << EpsColour{m_background} << " C\n"
       << "fill newpath\n"
       << EpsColour{m_foreground} << " C\n"
       << "0 12 M\n"
       << p << " 0 R\n"
       << "3 W stroke\n"
       << "0 6 M 0 7.5 R\n"
       << p << " 6 M 0 7.5 R\n"
       << "1.5 W stroke\n"
       << "/Arial findfont 12 scalefont setfont\n"
       << "(" << label << ") stringwidth pop 2 div\n"
       << p / 2.0 << " exch sub\n"
       << "0 M\n"
       << "(" << label << ") show\n";
}

void PictureWriter::writeEps(std::ostream& out)
{
   // PostScript needs a point as decimal sign and no digit grouping, whatever the program's
   // locale. The stream keeps this locale afterwards.
   out.imbue(std::locale::classic());
   // Kept for the end of the method: the scaled transform must not outlive this call, or a later
   // writeSvg would work with the wrong unit.
   const MapTransform view = m_transform;
   // ten times the screen resolution, over the same world rectangle
   m_transform.unit = view.unit / 10.0;
   // Five times the size is the middle of a picture ten times as large.
   m_transform.screenCentreX = 5 * m_width;
   m_transform.screenCentreY = 5 * m_height;
   m_transform.recentre = false;
   const Rect2f viewWorld = m_world;
   // Has to follow the changes to the transform and precede restartCursors, which hands this
   // rectangle to the maps.
   m_world = m_transform.worldRegion(QRect(0, 0, 10 * m_width, 10 * m_height));
   restartCursors(m_transform.unit);

   MapDrawer sizer(m_transform);
   // Half the side of a point map square, in points. The lower limit keeps squares and monochrome
   // widths from shrinking to nothing.
   const double b = std::max(0.1, sizer.featureSize(m_graph) / 10.0);
   const int state = m_graph.getState();
   const int viewClass = m_graph.getViewClass();

   out << "%!PS-Adobe-3.0 EPSF-3.0\n"
       << "%%BoundingBox: 0 0 " << m_width << " " << m_height << "\n"
       << "%%Creator: Quelvanor " << versionText() << "\n"
       << "/M {moveto} def\n/L {lineto} def\n/R {rlineto} def\n/C {setrgbcolor} def\n"
          "/W {setlinewidth} def\n";
   out << "newpath\n0 0 M\n"
       << m_width << " 0 R\n0 " << m_height << " R\n"
       << -m_width << " 0 R\nclosepath\n"
       << EpsColour{m_background} << " C\nfill\n";

   PointMap* pointMap = m_graph.displayedPointMap();
   if ((state & MetaGraph::POINTMAPS) != 0 && (viewClass & MetaGraph::VIEWVGA) != 0 &&
       pointMap != nullptr) {
      // bx takes the lower left corner and builds a square of side 2b; fbx takes three colour
      // components and fills it. Short names keep the output small, as both are used once for each
      // point.
      out << "/bx\n { newpath M\n"
          << "   " << 2 * b << " " << 0 << " R\n"
          << "   " << 0 << " " << 2 * b << " R\n"
          << "   " << -2 * b << " " << 0 << " R\n"
          << "   closepath } def\n"
          << "/fbx\n { C fill } def\n";
      while (pointMap->advanceDrawingCursor()) {
         const uint32_t c = pointMap->getPointColour();
         // A fully transparent colour means that nothing is drawn for this point.
         if ((c >> 24) == 0) {
            continue;
         }
         const QPoint s = m_transform.toScreen(pointMap->getDrawingLocation());
         out << s.x() / 10.0 - b << " " << (10.0 * m_height - s.y()) / 10.0 - b << " bx\n"
             << EpsColour{c} << " fbx\n";
      }
   }

   if (ShapeMap* map = frontShapeMap()) {
      epsShapeMap(out, *map, b);
   }

   if ((state & MetaGraph::LINEDATA) != 0) {
      // The drawing layers form a single path that is stroked once at the end in the foreground
      // colour, so layer colours play no part.
      out << "newpath\n";
      DrawingFileSets& drawing = m_graph.getDrawing();
      bool newLayer = false;
      while (drawing.findNextShape(newLayer)) {
         const VemoShape& shape = drawing.currentLayer().currentDrawingShape();
         const int kind = shape.type & SHAPE_KIND;
         if (kind == SHAPE_LINE) {
            epsLine(out, shape.region);
         } else if (kind != SHAPE_POINT) {
            epsPolyline(out, shape, false);
         }
      }
      out << "[] 0 setdash\n" << EpsColour{m_foreground} << " C\n" << b / 10.0 + 1.0 << " W\nstroke\n";
   }

   epsScaleBar(out);
   out << "showpage\n";

   // The scaled pair is put back together, as m_world was derived from the scaled transform.
   m_transform = view;
   m_world = viewWorld;
}

// SVG --------------------------------------------------------------------

int PictureWriter::svgX(double x) const
{
   // The view's world width is mapped to 4800 units: with a left edge at 100 and a width of 400, x
   // = 200 gives 1200.
   return svgUnits((x - m_world.min.x) / m_world.width() * 4800.0);
}

int PictureWriter::svgY(double y) const
{
   // Divides by the width, not the height, so both axes share one scale. SVG counts y downwards,
   // hence the subtraction from m_svgHeight.
   return m_svgHeight - svgUnits((y - m_world.min.y) / m_world.width() * 4800.0);
}

void PictureWriter::svgShape(std::ostream& out, const VemoShape& shape, bool filled) const
{
   const double scale = 4800.0 / m_world.width();
   if ((shape.type & SHAPE_KIND) == SHAPE_LINE) {
      Line cropped = shape.region;
      if (!cropped.crop(m_world)) {
         return;
      }
      const int x1 = svgX(cropped.start().x), y1 = svgY(cropped.start().y);
      const int x2 = svgX(cropped.end().x), y2 = svgY(cropped.end().y);
      // Measured on the rounded coordinates: a step of 2 by 1 (2.24) is dropped, one of 2 by 2
      // (2.83) is written.
      if (std::hypot(double(x2 - x1), double(y2 - y1)) >= static_cast<double>(2.4f)) {
         out << "<line x1=\"" << x1 << "\" y1=\"" << y1 << "\" x2=\"" << x2 << "\" y2=\"" << y2
             << "\" />\n";
      }
      return;
   }
   const Line& box = shape.region;
   // Shapes whose box has a diagonal under two units are left out. The test for no vertices also
   // protects the vertex access and the modulo further down.
   if (std::hypot(box.width() * scale, box.height() * scale) < 2.0 || shape.vertexCount() == 0) {
      return;
   }
   std::vector<QPoint> listed;
   // Adds a point unless it lies within two units of the last one listed; always skips that test,
   // for points that must not be lost.
   auto list = [&](const Point2f& p, bool always) {
      const QPoint q(svgX(p.x), svgY(p.y));
      if (always || listed.empty() ||
          std::hypot(double(q.x() - listed.back().x()), double(q.y() - listed.back().y())) >= 2.0) {
         listed.push_back(q);
      }
   };
   const bool polygon = shape.isClosed() && filled;
   if (polygon) {
      std::vector<Point2f> ring;
      for (int i = 0; i < shape.vertexCount(); i++) {
         ring.push_back(shape.vertex(i));
      }
      // A filled shape is clipped as a whole ring, so the border of the view becomes part of its
      // outline and the fill stays closed.
      for (const Point2f& p : clipRing(ring, m_world)) {
         list(p, false);
      }
   } else {
      // an outline that is only stroked goes round to its first vertex
      const int n = shape.vertexCount() + (shape.isClosed() ? 1 : 0);
      auto vertex = [&shape](int i) { return shape.vertex(i % shape.vertexCount()); };
      Point2f prev = vertex(0);
      bool move = true;
      for (int i = 1; i < n; i++) {
         Line segment(prev, vertex(i));
         if (!segment.crop(m_world)) {
            prev = vertex(i);
            move = true;
            continue;
         }
         const Point2f from = segment.start();
         const Point2f to = segment.end();
         if (move) {
            list(from, true);
         }
         const double length = std::hypot((to.x - from.x) * scale, (to.y - from.y) * scale);
         // Short steps are passed over with prev unchanged, so they add up, but the last step is
         // listed whatever its length so that the line reaches its end.
         if (length >= 2.0 || i == n - 1) {
            list(to, true);
            prev = vertex(i);
         }
         move = false;
      }
   }
   if (listed.empty()) {
      return;
   }
   out << (polygon ? "<polygon points=\"" : "<polyline points=\"");
   for (const QPoint& q : listed) {
      out << q.x() << "," << q.y() << " ";
   }
   out << "\" />\n";
}

// Puts neighbouring shapes of equal colour and kind into one group that carries the fill and
// stroke, so the shapes themselves need no style. The inner group is opened at the first shape
// that is not a point.
void PictureWriter::svgShapeMap(std::ostream& out, ShapeMap& map)
{
   out << "<g stroke-width=\"4\">\n";
   bool runOpen = false;
   uint32_t runColour = 0;
   bool runClosed = false;
   bool atEnd = false;
   while (map.advanceDrawingCursor(atEnd)) {
      const int row = map.drawOrder[static_cast<size_t>(map.drawCursor)];
      const VemoShape& shape = map.currentDrawingShape();
      if ((shape.type & SHAPE_KIND) == SHAPE_POINT) {
         continue;
      }
      const uint32_t colour = shapeColour(map, row);
      const bool closed = shape.isClosed();
      if (!runOpen || colour != runColour || closed != runClosed) {
         if (runOpen) {
            out << "</g>\n";
         }
         if (closed) {
            out << "<g fill=\"" << SvgColour{colour} << "\" stroke=\"";
            // With showLines set, closed shapes get a border in the foreground colour; otherwise
            // only the fill shows.
            if (map.showLines) {
               out << SvgColour{m_foreground};
            } else {
               out << "none";
            }
            out << "\">\n";
         } else {
            out << "<g fill=\"none\" stroke=\"" << SvgColour{colour} << "\">\n";
         }
         runOpen = true;
         runColour = colour;
         runClosed = closed;
      }
      svgShape(out, shape, true);
   }
   // Closes the last inner group, which exists only if a shape was met.
   if (runOpen) {
      out << "</g>\n";
   }
   out << "</g>\n";
}

void PictureWriter::writeSvg(std::ostream& out)
{
   out.imbue(std::locale::classic());
   restartCursors(m_transform.unit);
   // Gives the height in the same units as the width of 4800: a view of 800 by 600 gives 3600. At
   // 200 units to the centimetre, the header then states 24 by 18 cm.
   m_svgHeight = svgUnits(static_cast<double>(m_height) * 4800.0 / m_width);
   const int state = m_graph.getState();
   const int viewClass = m_graph.getViewClass();

   out << "<?xml version=\"1.0\" standalone=\"no\"?>\n"
       << "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\"\n"
       << "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
       << "<svg width=\"24cm\" height=\"" << m_svgHeight / 200 << "cm\" viewBox=\"0 0 4800 "
       << m_svgHeight << "\"\n"
       << "xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
          "version=\"1.1\">\n"
       << "<desc>Quelvanor " << versionText() << "</desc>\n"
       << "<rect x=\"0\" y=\"0\" width=\"4800\" height=\"" << m_svgHeight << "\" fill=\""
       << SvgColour{m_background} << "\" stroke=\"none\" stroke-width=\"0\" />\n";

   PointMap* pointMap = m_graph.displayedPointMap();
   if ((state & MetaGraph::POINTMAPS) != 0 && (viewClass & MetaGraph::VIEWVGA) != 0 &&
       pointMap != nullptr) {
      // Half the side of a point's square in SVG units: a spacing of 0.5 in a view 400 wide gives
      // 6 units, so u is 3. Taking u off both coordinates below centres the square on its point.
      const double u = pointMap->getSpacing() / m_world.width() * 4800.0 * 0.5;
      // The square is defined once and each point only refers to it with a place and a colour,
      // which keeps large maps compact.
      out << "<g stroke=\"none\">\n"
          << "<defs><rect id=\"a\" width=\"" << 2 * u << "\" height=\"" << 2 * u
          << "\" /></defs>\n";
      while (pointMap->advanceDrawingCursor()) {
         const uint32_t c = pointMap->getPointColour();
         if ((c >> 24) == 0) {
            continue;
         }
         const Point2f p = pointMap->getDrawingLocation();
         out << "<use fill=\"" << SvgColour{c} << "\" x=\"" << svgX(p.x) - u << "\" y=\""
             << svgY(p.y) - u << "\" xlink:href=\"#a\" />\n";
      }
      out << "</g>\n";
   }

   ShapeMap* map = frontShapeMap();
   if (map != nullptr && map->attributes.displayParams.type != 2) {
      svgShapeMap(out, *map);
   }

   if ((state & MetaGraph::LINEDATA) != 0) {
      out << "<g stroke-width=\"4\" fill=\"none\" stroke=\"" << SvgColour{m_foreground} << "\">\n";
      DrawingFileSets& drawing = m_graph.getDrawing();
      bool newLayer = false;
      while (drawing.findNextShape(newLayer)) {
         const VemoShape& shape = drawing.currentLayer().currentDrawingShape();
         if ((shape.type & SHAPE_KIND) != SHAPE_POINT) {
            // Passing false keeps closed drawing shapes as stroked outlines, in line with the fill
            // of none set on the group.
            svgShape(out, shape, false);
         }
      }
      out << "</g>\n";
   }
   out << "</svg>\n";
}
