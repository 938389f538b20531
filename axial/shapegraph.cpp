#include "axial/shapegraph.h"

#include <vector>

#include "foundation/parallelfor.h"

ShapeGraph::ShapeGraph(const pstring& mapName, int type) : ShapeMap(mapName, type)
{
   hasGraph = 1;
}

// Cost: the crossing search per line (lines x crossings through the grid),
// run on all cores; rows and statistics are then written in shape order.
void ShapeGraph::makeConnections(const prefvec<pvector<int>>& lists)
{
   connectors.clear_and_free();
   clearTable();
   links.clear_and_free();
   unlinks.clear_and_free();
   vertexLists.clear_and_free();

   lockColumn(attributes.insertColumn("Connectivity"));
   lockColumn(attributes.insertColumn("Line Length"));
   const int connectivity = attributes.getColumnIndex("Connectivity");
   const int lineLength = attributes.getColumnIndex("Line Length");

   const double tol = connectionTolerance();
   const int n = getShapeCount();
   std::vector<std::vector<int>> crossings(static_cast<size_t>(n));
   parallelFor(0, static_cast<size_t>(n), [&](size_t i, int) {
      lineCrossings(static_cast<int>(i), crossings[i], tol);
   });

   for (int i = 0; i < n; i++) {
      connectors.push_back(Connector());
      pvector<int>& list = connectors.tail().connections;
      std::vector<int>& found = crossings[static_cast<size_t>(i)];
      for (int k : found) {
         list.push_back(k);
      }
      std::vector<int>().swap(found);
   }
   // The pair test asks the same from either line, but the grid offers a
   // line only the lines of the cells it passes through: a touch on a cell
   // border may be seen from one side alone.
   symmetriseConnections();
   for (int i = 0; i < n; i++) {
      int row = attributes.insertRow(refAt(i));
      attributes.setValue(row, connectivity, static_cast<float>(connectors[static_cast<size_t>(i)].connections.size()));
      attributes.setValue(row, lineLength, static_cast<float>(shapeAt(i).region.length()));
      if (static_cast<size_t>(i) < lists.size()) {
         vertexLists.push_back(lists[static_cast<size_t>(i)]);
      }
   }
   displayedAttribute = attributes.getColumnIndex("Connectivity");
   refreshDisplay();
}

ShapeGraphs::~ShapeGraphs()
{
   polyConnectors.clear_and_free();
   radialLines.clear_and_free();
}

int ShapeGraphs::addMap(const pstring& name, int type)
{
   return static_cast<int>(ShapeMaps<ShapeGraph>::addMap(name, type));
}
