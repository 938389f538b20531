/*
 * Turns the shapes of a data map, the shown layers of a drawing or the displayed axial map into a
 * new axial, segment or convex map, and returns its index, or -1 when there is nothing to build
 * from. For data maps and drawings, axial and segment maps start as CollectedLines, which
 * makeLineMap tidies, adds to the new map and connects. The key a line gets on collection later
 * leads from the finished shape back to its source row or layer. Convex maps bypass this and copy
 * whole polygons. Drawing layers are hidden only after a map was made.
 */
#include <cmath>
#include <vector>

#include "axial/shapegraph.h"
#include "axial/tidylines.h"
#include "foundation/communicator.h"

namespace {

// The lines a conversion collected, keyed by a running number, with the
// source of each: a shape reference (data maps) or the index of the layer
// within its file set (drawings).
struct CollectedLines
{
   pqmap<int, Line> lines;
   pqmap<int, int> origin;
   Rect2f region;
   bool regionSet = false;
   bool severalLayers = false;
   // One infinite or NaN coordinate clears this for good, and makeLineMap then refuses the whole
   // collection rather than dropping the one line.
   bool finite = true;

   void add(const Line& line, int source)
   {
      // The size can serve as the next key because collecting only adds lines; keys therefore rise
      // and both maps stay in step.
      const int key = static_cast<int>(lines.size());
      finite = finite && std::isfinite(line.min.x) && std::isfinite(line.min.y) &&
               std::isfinite(line.max.x) && std::isfinite(line.max.y);
      lines.insert_sorted(key, line, 0);
      origin.insert_sorted(key, source, 0);
   }
};

// Line shapes give their line, open polylines (and with closeRings also
// polygons) one line per edge.
void collectShapeLines(const VemoShape& shape, int source, bool closeRings, CollectedLines& out)
{
   if (shape.isLine()) {
      out.add(shape.region, source);
      return;
   }
   const bool open = shape.isOpenPolyline();
   if (!(open || (closeRings && shape.isClosed())) || shape.vertexCount() < 2) {
      return;
   }
   // An open polyline of four vertices gives three lines here; a closed ring of four gets its
   // fourth from the closing edge below.
   for (int i = 0; i + 1 < shape.vertexCount(); i++) {
      out.add(Line(shape.vertex(i), shape.vertex(i + 1)), source);
   }
   if (!open) {
      out.add(Line(shape.vertex(shape.vertexCount() - 1), shape.vertex(0)), source);
   }
}

void collectFromDataMap(ShapeMap& map, CollectedLines& out)
{
   // Polygons are passed over here, since closeRings is false. The source kept is the shape's
   // reference, not its position; makeLineMap turns it into a table row with getRowIndex.
   for (int i = 0; i < map.getShapeCount(); i++) {
      collectShapeLines(map.shapeAt(i), map.refAt(i), false, out);
   }
   out.region = map.region;
   out.regionSet = true;
}

// Returns the shown layers read, which the conversion hides once it has
// made its map.
std::vector<ShapeMap*> collectFromDrawing(DrawingFileSets& drawing, CollectedLines& out)
{
   std::vector<ShapeMap*> read;
   for (size_t s = 0; s < drawing.size(); s++) {
      SpacePixelGroup<ShapeMap>& set = drawing.at(s);
      for (size_t d = 0; d < set.size(); d++) {
         ShapeMap& layer = set.at(d);
         // Tested before the layer's visibility, so a file set with two layers of which only the
         // first is shown still leads to a "Drawing Layer" column.
         if (d > 0) {
            out.severalLayers = true;
         }
         if (!layer.show) {
            continue;
         }
         // A flag rather than a test for a corner at the origin, so that a
         // plan drawn from (0, 0) still grows to take in the next layer.
         if (layer.getShapeCount() > 0) {
            out.region = out.regionSet ? unionRect(out.region, layer.region) : layer.region;
            out.regionSet = true;
         }
         for (int i = 0; i < layer.getShapeCount(); i++) {
            // The source is the position within the file set, so the first layers of two different
            // sets both count as 0.
            collectShapeLines(layer.shapeAt(i), static_cast<int>(d), true, out);
         }
         read.push_back(&layer);
      }
   }
   return read;
}

void post(Communicator* comm, int message, int value)
{
   // Progress is optional: without a communicator the conversions run silently.
   if (comm) {
      comm->postMessage(message, value);
   }
}

void copyMapInfoHeader(const ShapeMap& from, ShapeMap& to)
{
   if (!from.mapInfoHeader) {
      return;
   }
   // The new map gets a header object of its own, filled with just the coordinate system and the
   // bounds.
   auto header = std::make_unique<MapInfoHeader>();
   header->coordSys = from.mapInfoHeader->coordSys;
   header->bounds = from.mapInfoHeader->bounds;
   to.mapInfoHeader = std::move(header);
}

// Copies every column of the source table into the new map under a free
// name; sourceRows[k] is the source row of the new map's k-th shape.
void copyColumns(AttributeTable& source, ShapeGraph& map, const std::vector<int>& sourceRows)
{
   for (int c = 0; c < source.getColumnCount(); c++) {
      // The free name is sought anew for each column, against a table that already holds the map's
      // own columns and the copies made so far, so a source column named "Connectivity" does not
      // overwrite the computed one.
      const pstring name = freeColumnName(map.attributes, source.getColumnName(c));
      map.attributes.insertColumn(name);
      const int to = map.attributes.getColumnIndex(name);
      for (size_t k = 0; k < sourceRows.size(); k++) {
         // A shape without a source row keeps whatever value the new column starts with.
         if (sourceRows[k] != -1) {
            map.attributes.setValue(static_cast<int>(k), to, source.getValue(sourceRows[k], c));
         }
      }
   }
}

void displayColumn(ShapeGraph& map, int column)
{
   map.displayedAttribute = column;
   map.refreshDisplay();
}

// Cost: tidying the lines (n log n through the tidy grid), then the
// connection build of the new map.
int makeLineMap(ShapeGraphs& graphs, Communicator* comm, const pstring& name, int type,
                CollectedLines& c, ShapeMap* dataMap, bool copyAttributes)
{
   // Both refusals in this function come before addMap, so they leave no empty map behind.
   if (c.lines.size() == 0 || !c.finite) {
      return -1;
   }
   TidyLines tidier;
   tidier.tidy(c.lines, c.region);
   bool anyLength = false;
   // Looks for one line longer than zero among what tidying left; a plan of bare points, or an
   // empty remainder, ends here.
   for (size_t i = 0; i < c.lines.size() && !anyLength; i++) {
      anyLength = c.lines.value(i).length() > 0.0;
   }
   if (!anyLength) {
      return -1;
   }
   post(comm, Communicator::CURRENT_STEP, 2);
   const int index = graphs.addMap(name, type);
   ShapeGraph& map = graphs.at(static_cast<size_t>(index));
   if (type == MAP_SEGMENT && dataMap) {
      copyMapInfoHeader(*dataMap, map);
   }
   map.initGrid(static_cast<int>(c.lines.size()), c.region);
   for (size_t i = 0; i < c.lines.size(); i++) {
      map.addLineShape(c.lines.value(i), false, false);
   }
   if (type == MAP_SEGMENT) {
      map.makeSegmentConnections();
   } else {
      map.makeConnections();
   }
   const int shapes = map.getShapeCount();
   if (dataMap && copyAttributes) {
      std::vector<int> rows(static_cast<size_t>(shapes));
      for (int k = 0; k < shapes; k++) {
         // Shape k was added from position k of the collected lines, but its source hangs on the
         // key at that position: with keys 0, 2 and 3 left, shape 1 looks up the origin of key 2.
         rows[static_cast<size_t>(k)] =
             dataMap->attributes.getRowIndex(c.origin.find(c.lines.key(static_cast<size_t>(k))));
      }
      copyColumns(dataMap->attributes, map, rows);
   }
   // For a drawing the origin is already the number to store, so no table lookup is needed.
   if (!dataMap && c.severalLayers) {
      map.attributes.insertColumn("Drawing Layer");
      const int layer = map.attributes.getColumnIndex("Drawing Layer");
      for (int k = 0; k < shapes; k++) {
         map.attributes.setValue(k, layer,
                                 static_cast<float>(c.origin.find(c.lines.key(static_cast<size_t>(k)))));
      }
   }
   if (dataMap) {
      if (type != MAP_SEGMENT) {
         copyMapInfoHeader(*dataMap, map);
      }
      displayColumn(map, map.attributes.getColumnIndex("Connectivity"));
   }
   return index;
}

int makeLineMapFromDataMap(ShapeGraphs& graphs, Communicator* comm, const pstring& name, int type,
                           ShapeMap& dataMap, bool copyAttributes)
{
   post(comm, Communicator::NUM_STEPS, 2);
   post(comm, Communicator::CURRENT_STEP, 1);
   CollectedLines collected;
   collectFromDataMap(dataMap, collected);
   return makeLineMap(graphs, comm, name, type, collected, &dataMap, copyAttributes);
}

int makeLineMapFromDrawing(ShapeGraphs& graphs, Communicator* comm, const pstring& name, int type,
                           DrawingFileSets& drawing)
{
   post(comm, Communicator::NUM_STEPS, 2);
   post(comm, Communicator::CURRENT_STEP, 1);
   CollectedLines collected;
   std::vector<ShapeMap*> read = collectFromDrawing(drawing, collected);
   int index = makeLineMap(graphs, comm, name, type, collected, nullptr, false);
   // The layers stay shown when nothing was made, so a failed conversion
   // leaves the drawing as it was.
   if (index != -1) {
      for (ShapeMap* layer : read) {
         layer->show = 0;
      }
   }
   return index;
}

// A closed polyline, whichever way round its vertices run.
bool isPolygon(const VemoShape& shape) { return (shape.type & SHAPE_POLYGON) == SHAPE_POLYGON; }

// A candidate for a convex map. The shape is borrowed from its map, which must stay unchanged
// until makeConvexMap has copied it; row is -1 for shapes from a drawing, whose attributes are not
// copied.
struct ConvexSource
{
   const VemoShape* shape;
   int row;
};

// The polygons become the map's shapes, unconnected, each with
// "Connectivity" 0; nothing is made when there is no polygon.
int makeConvexMap(ShapeGraphs& graphs, const pstring& name, const std::vector<ConvexSource>& sources,
                  const Rect2f& region, ShapeMap* dataMap, bool copyAttributes)
{
   // Counting first lets the function refuse before a map is added, and gives initGrid the number
   // of shapes to expect.
   size_t polygons = 0;
   for (const ConvexSource& s : sources) {
      polygons += isPolygon(*s.shape) ? 1 : 0;
   }
   if (polygons == 0) {
      return -1;
   }
   const int index = graphs.addMap(name, MAP_CONVEX);
   ShapeGraph& map = graphs.at(static_cast<size_t>(index));
   map.attributes.insertColumn("Connectivity");
   const int connectivity = map.attributes.getColumnIndex("Connectivity");
   map.attributes.getColumn(connectivity).locked = true;
   map.initGrid(static_cast<int>(polygons), region);
   std::vector<int> rows;
   for (const ConvexSource& s : sources) {
      if (!isPolygon(*s.shape)) {
         continue;
      }
      // The shape, its empty connector and its source row are appended together, which keeps the
      // three lists aligned by position; skipped shapes leave no gap in them.
      int ref = map.addShapeCopy(*s.shape, -1);
      map.connectors.push_back(Connector());
      map.attributes.setValue(map.attributes.getRowIndex(ref), connectivity, 0.0f);
      rows.push_back(s.row);
   }
   if (dataMap && copyAttributes) {
      copyColumns(dataMap->attributes, map, rows);
   }
   displayColumn(map, -1);
   return index;
}

} // namespace

int ShapeGraphs::makeAxialMapFromDataMap(Communicator* comm, const pstring& name, ShapeMap& dataMap,
                                         bool copyAttributes)
{
   return makeLineMapFromDataMap(*this, comm, name, MAP_AXIAL, dataMap, copyAttributes);
}

int ShapeGraphs::makeSegmentMapFromDataMap(Communicator* comm, const pstring& name, ShapeMap& dataMap,
                                           bool copyAttributes)
{
   return makeLineMapFromDataMap(*this, comm, name, MAP_SEGMENT, dataMap, copyAttributes);
}

int ShapeGraphs::makeAxialMapFromDrawing(Communicator* comm, const pstring& name, DrawingFileSets& drawing)
{
   return makeLineMapFromDrawing(*this, comm, name, MAP_AXIAL, drawing);
}

int ShapeGraphs::makeSegmentMapFromDrawing(Communicator* comm, const pstring& name,
                                           DrawingFileSets& drawing)
{
   return makeLineMapFromDrawing(*this, comm, name, MAP_SEGMENT, drawing);
}

int ShapeGraphs::makeConvexMapFromDataMap(const pstring& name, ShapeMap& dataMap, bool copyAttributes)
{
   std::vector<ConvexSource> sources;
   for (int i = 0; i < dataMap.getShapeCount(); i++) {
      sources.push_back({&dataMap.shapeAt(i), i});
   }
   return makeConvexMap(*this, name, sources, dataMap.region, &dataMap, copyAttributes);
}

int ShapeGraphs::makeConvexMapFromDrawing(const pstring& name, DrawingFileSets& drawing)
{
   std::vector<ConvexSource> sources;
   Rect2f region;
   bool regionSet = false;
   for (size_t s = 0; s < drawing.size(); s++) {
      SpacePixelGroup<ShapeMap>& set = drawing.at(s);
      for (size_t d = 0; d < set.size(); d++) {
         ShapeMap& layer = set.at(d);
         // Hidden and empty layers contribute neither shapes nor extent, so they cannot enlarge
         // the region.
         if (!layer.show || layer.getShapeCount() == 0) {
            continue;
         }
         region = regionSet ? unionRect(region, layer.region) : layer.region;
         regionSet = true;
         for (int i = 0; i < layer.getShapeCount(); i++) {
            sources.push_back({&layer.shapeAt(i), -1});
         }
      }
   }
   const int index = makeConvexMap(*this, name, sources, region, nullptr, false);
   if (index != -1) {
      for (size_t s = 0; s < drawing.size(); s++) {
         for (size_t d = 0; d < drawing.at(s).size(); d++) {
            drawing.at(s).at(d).show = 0;
         }
      }
   }
   return index;
}

// The source is emptied only once the segment map is complete, and not at
// all when splitting gives no segment.
int ShapeGraphs::makeSegmentMapFromAxialMap(const pstring& name, bool keepOriginal, bool copyAttributes,
                                            double stubFraction)
{
   if (displayedMap < 0 || displayedMap >= static_cast<int64_t>(size())) {
      return -1;
   }
   // Remembered because displayedMap is put back to it if the build fails after addMap.
   const int64_t sourceIndex = displayedMap;
   ShapeGraph& axial = at(static_cast<size_t>(sourceIndex));
   prefvec<Line> segments;
   prefvec<Connector> made;
   axial.makeSegments(segments, made, stubFraction);
   if (segments.size() == 0) {
      return -1;
   }
   const int index = addMap(name, MAP_SEGMENT);
   ShapeGraph& map = at(static_cast<size_t>(index));
   try {
      map.initGrid(static_cast<int>(segments.size()), axial.region);
      for (size_t i = 0; i < segments.size(); i++) {
         map.addLineShape(segments[i], false, false);
      }
      // The map now holds the lines as shapes, so the list's memory is given back before the
      // attribute and connection work.
      segments.clear_and_free();
      copyMapInfoHeader(axial, map);
      map.initSegmentAttributes(made);
      if (copyAttributes) {
         map.copyAxialAttributes(axial);
      }
      map.setSegmentConnections(made);
   } catch (...) {
      // A partly built map must not stay in the collection: it is taken out, the earlier display
      // choice is restored and the error goes on to the caller.
      removeMap(index);
      displayedMap = sourceIndex;
      throw;
   }
   if (!keepOriginal) {
      axial.removeAllShapes();
   }
   displayColumn(map, map.attributes.getColumnIndex("Connectivity"));
   return index;
}
