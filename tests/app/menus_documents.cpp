/*
 * Builds small models by writing straight into their containers, with no document or window
 * involved. Pushing into the drawing or the point maps does not tell the model what it now holds,
 * so the helpers set the matching state bits themselves. fillSampleDocument chains the helpers,
 * and its order counts: the data map goes in last and so ends up in front.
 */
#include "menus_documents.h"

#include "document/metagraph.h"

void addPlanDrawing(MetaGraph& model)
{
   DrawingFileSets& drawing = model.getDrawing();
   drawing.push_back(SpacePixelGroup<ShapeMap>(pstring("Plan")));
   // Taken back by reference after the push, so the layers and the region below land in the stored
   // set.
   SpacePixelGroup<ShapeMap>& set = drawing.tail();
   const struct
   {
      const char* name;
      bool shown;
      double y;
   } layers[] = {{"Walls", true, 0.0}, {"Doors", false, 5.0}};
   for (const auto& layer : layers) {
      set.push_back(ShapeMap(pstring(layer.name), 0));
      ShapeMap& map = set.tail();
      map.addLineShape(Line(Point2f(0.0, layer.y), Point2f(20.0, layer.y + 10.0)), false, false);
      map.show = layer.shown ? 1 : 0;
   }
   // Spans both lines: "Walls" runs from (0, 0) to (20, 10) and "Doors" from (0, 5) to (20, 15).
   set.m_region = Rect2f(Point2f(0.0, 0.0), Point2f(20.0, 15.0));
   drawing.m_region = set.m_region;
   model.setStateBits(MetaGraph::LINEDATA);
}

int addPointMap(MetaGraph& model, const char* name, bool processed)
{
   const int index = model.getPointMaps().appendNewMap(pstring(name));
   model.getPointMaps().at(static_cast<size_t>(index)).m_processed = processed;
   model.setStateBits(MetaGraph::POINTMAPS);
   model.setViewClass(MetaGraph::SHOWVGATOP);
   return index;
}

int addLayeredDataMap(MetaGraph& model, const char* name)
{
   const int index = model.addDataMap(pstring(name));
   ShapeMap& map = model.getDataMaps().at(static_cast<size_t>(index));
   map.addLineShape(Line(Point2f(2.0, 2.0), Point2f(18.0, 12.0)), false, false);
   for (const char* column : {"Area", "Depth", "Gate"}) {
      map.attributes.insertColumn(pstring(column));
   }
   map.attributes.insertLayer(pstring("Entrances"));
   return index;
}

void fillSampleDocument(MetaGraph& model)
{
   addPlanDrawing(model);
   addPointMap(model, "VGA Map", true);
   const int axial = model.addShapeGraph(pstring("Axial Map"), MAP_AXIAL);
   model.getShapeGraphs().at(static_cast<size_t>(axial)).addLineShape(Line(Point2f(1.0, 1.0), Point2f(19.0, 14.0)),
                                                                      false, false);
   addLayeredDataMap(model, "Gates");
}
