/*
 * Runs the analyses of the displayed maps. Shape-graph analyses share one template that fetches
 * the displayed graph, hands it to the caller's lambda and deals with the state bits; point-map
 * analyses choose their computation from the depth type, the output type and the map in front.
 * Past its first checks, a run does its work inside runKeepingState and calls settleWords after
 * it. Through vision and the agent run both borrow the point map's table: gate values come in from
 * a data map, counts go back to it, and the working columns are then taken out.
 */
#include "document/operationframe.h"

using namespace docops;

namespace {

const char* const GATE_COLUMN = "__Internal_Gate";
const char* const GATE_COUNTS_COLUMN = "__Internal_Gate_Counts";

// Removes a working column, looked up by name as other columns may have
// been inserted before it since.
void removeColumnNamed(AttributeTable& table, const char* name)
{
   // A missing column is not an error, so this can follow a run that stopped before it had
   // inserted anything.
   const int column = table.getColumnIndex(name);
   if (column != -1) {
      table.removeColumn(column);
   }
}

} // namespace

// The shape-graph bit is clear while the analysis runs and set again
// afterwards, whatever the outcome: the map is still there to be drawn.
template <class Analysis>
bool MetaGraph::runShapeGraphAnalysis(Analysis&& analysis)
{
   // Fetched and checked here, so the lambdas of the callers can use the map without a null test
   // of their own.
   ShapeGraph* map = displayedShapeGraph();
   if (map == nullptr) {
      return refuse(NO_SHAPE_GRAPH);
   }
   const bool done = runKeepingState(SHAPEGRAPHS, [&] { return analysis(map); });
   setStateBits(SHAPEGRAPHS);
   settleWords();
   return done;
}

// The radii are cast to int for this analysis, which drops a fraction: 2.5 would be passed as 2.
// The segment analysis passes the same list on uncast.
bool MetaGraph::runAxialAnalysis(Communicator* comm, AnalysisOptions options, bool simple)
{
   return runShapeGraphAnalysis([&](ShapeGraph* map) {
      pvector<int> radii;
      for (size_t i = 0; i < options.radiusList.size(); i++) {
         radii.push_back(static_cast<int>(options.radiusList[i]));
      }
      return map->computeAxialMeasures(comm, radii, options.choice != 0, options.localMeasures != 0,
                                       options.fullOutput != 0, options.weightColumn, simple);
   });
}

// With no tulip bins the exact angular computation runs and its own result is returned. With bins,
// the tulip computation returns a number, and anything but 0 is success.
bool MetaGraph::runSegmentAnalysis(Communicator* comm, AnalysisOptions options)
{
   return runShapeGraphAnalysis([&](ShapeGraph* map) {
      if (options.tulipBins == 0) {
         return map->computeAngularMeasures(comm, options.radiusList);
      }
      const int analysed =
          map->computeTulipMeasures(comm, options.tulipBins, options.choice != 0, options.radiusType,
                                    options.radiusList, options.weightColumn, -1, -1, false, true);
      if (analysed == 0) {
         // Not a cancellation: say why nothing was measured.
         m_lastFailure = map->mapType != MAP_SEGMENT ? "The displayed map is not a segment map"
                                                     : "No segment could be analysed";
         return false;
      }
      return true;
   });
}

bool MetaGraph::runTopoMetAnalysis(Communicator* comm, AnalysisOptions options)
{
   return runShapeGraphAnalysis([&](ShapeGraph* map) {
      return map->computeTopoMetMeasures(comm, options.outputType, options.radius,
                                         options.selectedOnly != 0);
   });
}

// Depth type 0 measures the whole point map and the output type says how; types 1 to 4 work on the
// map in front, except 3, which uses the displayed point map. A selection is demanded first for
// every type but 0.
bool MetaGraph::runPointMapAnalysis(Communicator* comm, AnalysisOptions options, bool simple)
{
   const int t = options.pointDepthType;
   const int front = getFrontClass();
   PointMap* points = displayedPointMap();
   ShapeGraph* graph = displayedShapeGraph();
   if (t != 0) {
      // Step depths start from the selection of the map in front.
      if (front == VIEWVGA && (points == nullptr || points->m_selectionState == PointMap::SELECTION_NONE)) {
         return refuse(NO_SELECTION);
      }
      if (front == VIEWAXIAL && (graph == nullptr || !graph->hasSelection)) {
         return refuse(NO_SELECTION);
      }
   }
   // Leaves before the frame below, because runThroughVision makes its own runKeepingState and
   // settleWords calls.
   if (t == 0 && options.outputType == 4) {
      return runThroughVision(comm, options.gateLayer);
   }
   const bool pointsInFront = front == VIEWVGA && points != nullptr;
   const bool graphInFront = front == VIEWAXIAL && graph != nullptr;
   // A segment map in front also makes graphInFront true, so the branches below must test
   // segmentInFront first, or segment maps would get the plain step depth.
   const bool segmentInFront = graphInFront && graph->mapType == MAP_SEGMENT;
   const bool done = runKeepingState(0, [&] {
      switch (t) {
      case 0:
         if (points == nullptr) {
            return false;
         }
         switch (options.outputType) {
         case 0:
            points->computeIsovistMeasures(comm, m_bspTree, simple);
            break;
         case 1:
            points->computeVisualMeasures(comm, options, simple);
            break;
         case 2:
            points->computeMetricMeasures(comm, options);
            break;
         case 3:
            points->computeAngularMeasures(comm, options);
            break;
         default:
            break;
         }
         return true;
      case 1:
         if (pointsInFront) {
            points->computeVisualStepDepth(comm);
         } else if (segmentInFront) {
            graph->computeAngularStepDepth();
         } else if (graphInFront) {
            graph->computeStepDepth();
         }
         return true;
      case 2:
         if (pointsInFront) {
            points->computeMetricStepDepth(comm);
         } else if (segmentInFront) {
            graph->computeTopoMetStepDepth(1);
         }
         return true;
      case 3:
         if (points == nullptr) {
            return false;
         }
         points->computeAngularStepDepth(comm);
         return true;
      case 4:
         if (pointsInFront) {
            points->computeBinDisplay();
         } else if (segmentInFront) {
            graph->computeTopoMetStepDepth(0);
         }
         return true;
      default:
         return true;
      }
   });
   settleWords();
   return done;
}

// The order matters: gate values are pushed into the point map, the computation runs, and the
// counts are pushed back before the working columns go. A gateLayer of -1 means no gate map; the
// computation then still runs, with both working columns present but no pushes.
bool MetaGraph::runThroughVision(Communicator* comm, int gateLayer)
{
   PointMap* points = displayedPointMap();
   if (points == nullptr) {
      return refuse(NO_POINT_MAP);
   }
   if (gateLayer != -1 && (gateLayer < 0 || static_cast<size_t>(gateLayer) >= m_dataMaps.size())) {
      return refuse("The gate map does not exist");
   }
   const int pointIndex = m_displayedMap;
   AttributeTable& table = points->getAttributeTable();
   const bool done = runKeepingState(0, [&] {
      table.insertColumn(GATE_COLUMN);
      table.insertColumn(GATE_COUNTS_COLUMN);
      if (gateLayer != -1) {
         // The index is looked up only after both insertions, since the second may have moved the
         // first column. Source column -1 is the gate map's reference column.
         pushValuesToMap(VIEWDATA, gateLayer, VIEWVGA, pointIndex, -1, table.getColumnIndex(GATE_COLUMN),
                         PUSH_TOT, false);
      }
      points->computeThroughVision(comm);
      if (gateLayer != -1) {
         AttributeTable& gates = m_dataMaps.at(static_cast<size_t>(gateLayer)).attributes;
         gates.insertColumn("Thru Vision Counts");
         // Each gate gets the total over the visible points inside it: counts of 2 and 3 give 5,
         // and a point holding -1 adds nothing. The push also makes this column the one the gate
         // map displays.
         pushValuesToMap(VIEWVGA, pointIndex, VIEWDATA, gateLayer, table.getColumnIndex(GATE_COUNTS_COLUMN),
                         gates.getColumnIndex("Thru Vision Counts"), PUSH_TOT, false);
      }
      return true;
   });
   // Done outside the lambda, so the working columns also go when the computation was cancelled.
   removeColumnNamed(table, GATE_COUNTS_COLUMN);
   removeColumnNamed(table, GATE_COLUMN);
   settleWords();
   return done;
}

// Follows the same push, run, push back order as through vision, but creates the working columns
// only when there is a gate map. Without a displayed point map it returns quietly.
void MetaGraph::runAgents(Communicator* comm)
{
   PointMap* points = displayedPointMap();
   if (points == nullptr) {
      return;
   }
   // A local copy: falling back to -1 leaves the engine's own choice of gate map as it was.
   int gateLayer = m_agentEngine.gateMapIndex;
   if (gateLayer < -1 || gateLayer >= static_cast<int>(m_dataMaps.size())) {
      // A gate map that has gone since it was chosen counts no gates.
      gateLayer = -1;
   }
   const int pointIndex = m_displayedMap;
   AttributeTable& table = points->getAttributeTable();
   runKeepingState(0, [&] {
      if (gateLayer != -1) {
         table.insertColumn(GATE_COLUMN);
         // The column index is used at once, before the next insertion can move the column.
         pushValuesToMap(VIEWDATA, gateLayer, VIEWVGA, pointIndex, -1, table.getColumnIndex(GATE_COLUMN),
                         PUSH_TOT, false);
         table.insertColumn(GATE_COUNTS_COLUMN);
      }
      m_agentEngine.run(comm, *points);
      if (gateLayer != -1) {
         AttributeTable& gates = m_dataMaps.at(static_cast<size_t>(gateLayer)).attributes;
         gates.insertColumn("Agent Counts");
         pushValuesToMap(VIEWVGA, pointIndex, VIEWDATA, gateLayer, table.getColumnIndex(GATE_COUNTS_COLUMN),
                         gates.getColumnIndex("Agent Counts"), PUSH_TOT, false);
      }
      return true;
   });
   if (gateLayer != -1) {
      removeColumnNamed(table, GATE_COUNTS_COLUMN);
      removeColumnNamed(table, GATE_COLUMN);
   }
   settleWords();
}
