// Writes the document that the black-box host opens: a room of 8 by 6 with
// a grid of spacing 1, filled and with its visibility graph, and a pillar
// so that not every point sees every other. Built with the model itself, so
// the file always has the current form.
#include <cstdio>

#include "document/metagraph.h"

int main(int argc, char** argv)
{
   if (argc != 2) {
      std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
      return 2;
   }
   MetaGraph doc;
   doc.getDrawing().push_back(SpacePixelGroup<ShapeMap>(pstring("Plan")));
   auto& set = doc.getDrawing().tail();
   set.push_back(ShapeMap(pstring("Walls"), 0));
   const Line walls[] = {Line(Point2f(0, 0), Point2f(8, 0)), Line(Point2f(8, 0), Point2f(8, 6)),
                         Line(Point2f(8, 6), Point2f(0, 6)), Line(Point2f(0, 6), Point2f(0, 0)),
                         Line(Point2f(3.5, 2.5), Point2f(4.5, 3.5))};
   for (const Line& wall : walls) {
      set.tail().addLineShape(wall, false, false);
   }
   const Rect2f extent(Point2f(0, 0), Point2f(8, 6));
   set.m_region = extent;
   doc.getDrawing().m_region = extent;
   doc.setStateBits(MetaGraph::LINEDATA);
   if (!doc.defineGrid(1.0, Point2f(0, 0))) {
      return 1;
   }
   PointMap& map = doc.getDisplayedPointMap();
   if (!map.floodFillPoints(Point2f(1.5, 1.5), 0, nullptr) || !map.makeGraph(nullptr, false, -1.0)) {
      return 1;
   }
   return doc.write(pstring(argv[1]), MetaGraph::CURRENT_VERSION, false) == 0 ? 0 : 1;
}
