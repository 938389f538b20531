#pragma once

#include <istream>
#include <vector>

#include "foundation/geometry.h"
#include "foundation/prefvec.h"
#include "foundation/pstring.h"
#include "vga/agentengine.h"
#include "vga/agentprogram.h"
#include "views/mannequin.h"
#include "views/traces.h"

class MetaGraph;
class PointMap;

// One floor cell: its centre in unit-square coordinates and how lit it is,
// -1 (not shown) to 10.
struct C3DPixelData
{
   double x = 0.0;
   double y = 0.0;
   int fade = -1;
};

struct FloorCell
{
   int key = 0;
   C3DPixelData data;
};

// The point where a ray from near (above the floor) to far (below it)
// meets the plane z = 0; false when the ray does not cross it downwards or
// a coordinate is not finite.
bool floorPointOnRay(const double near[3], const double far[3], Point2f& floorPoint);

// What the 3-D view shows, without any window: the drawing lines and the
// floor of the displayed point map laid into the unit square, the walking
// figures with the agents and traces behind them, and the rules by which
// they step. The view owns one and draws it.
class View3DScene
{
public:
   static constexpr int MAX_FADE = 10;

   // The world rectangle laid onto the unit square; unset (0,0)-(0,0) when
   // there is no drawing.
   Rect2f region;
   bool regionSet() const { return m_regionSet; }
   // Two vertices (x, y, z) per drawing line, in unit-square coordinates.
   std::vector<float> lineVertices;
   int lineVertexCount = 0;
   // One cell of the floor centred on the origin, just below the plane.
   float floorQuad[4][3] = {};
   // In ascending key order, so that a cell is found by binary search.
   std::vector<FloorCell> floorCells;
   CMannequinTemplate templates[2];
   prefvec<QMannequin> figures;
   prefvec<Agent> agents;
   prefvec<Trace> traces;
   // The program of every agent added here; agents point at it.
   AgentProgram agentProgram;
   bool running = false;

   View3DScene() = default;
   View3DScene(const View3DScene&) = delete;
   View3DScene& operator=(const View3DScene&) = delete;

   // A world point in unit-square coordinates, and back.
   Point2f toUnit(const Point2f& world) const;
   Point2f toWorld(const Point2f& unit) const;

   // Collects the lines of every shown drawing layer and makes the region
   // square about its centre, then rebuilds the floor. Reads the document
   // only while reader can hold its display marker; false, changing
   // nothing, when someone else holds it.
   bool buildLineData(MetaGraph& doc, const void* reader);
   // Drops every figure and agent and stops; lays out one floor cell per
   // point of the displayed point map when its visibility graph is made,
   // with the figure shapes scaled to its cells.
   void buildFloorData(MetaGraph& doc);
   // The floor belongs to one point map; when another one is displayed,
   // or it went or lost its graph, the floor is laid out afresh (dropping
   // every agent, whose map it was). True when that happened. Only to be
   // called while the document runs no job.
   bool followDisplayedMap(MetaGraph& doc);

   // Adds an agent and its figure at the floor point (unit square) when it
   // lies on a filled cell of the displayed point map; adding makes the
   // scene play. True when an agent was added.
   bool addAgentAt(MetaGraph& doc, const Point2f& floorPoint);
   // One timer tick of every figure: each moves once per 24 ticks, lighting
   // the floor cell it reaches. Does nothing while a job runs or no point
   // map with a visibility graph is displayed; true when it ran.
   bool figureStep(MetaGraph& doc, bool jobRunning);
   // Stops; trace figures are hidden and rewound and the floor unlit, while
   // agents stay where they are.
   void stop();
   // Replaces agents, traces and figures by the traces of the stream.
   TraceReading importTraces(std::istream& stream);
   // Drops agents and figures and reads the program that later agents
   // follow; false when it cannot be understood.
   bool loadAgentProgram(const pstring& path);
   void clearFiguresAndAgents();

   FloorCell* findFloorCell(int key);
   // The floor cells lit now, in key order, each handed to draw. While
   // fading, each lit cell has a chance of 1 in 10000 to dim by one step,
   // drawn from random stream 0, and one dimmed to -1 is not drawn.
   template <class Draw>
   void forEachLitCell(bool fading, Draw draw);

private:
   bool m_regionSet = false;
   // The point map the floor was laid out for, with what identifies it
   // beyond its address.
   const PointMap* m_floorMap = nullptr;
   int m_floorRows = 0;
   int m_floorCols = 0;
   double m_floorSpacing = 0.0;
   int m_floorPoints = 0;

   static PointMap* processedDisplayedMap(MetaGraph& doc);
   void lightCell(const PixelRef& cell);
};

uint32_t nextFadeDraw();

template <class Draw>
void View3DScene::forEachLitCell(bool fading, Draw draw)
{
   for (FloorCell& cell : floorCells) {
      if (cell.data.fade == -1) {
         continue;
      }
      if (fading && nextFadeDraw() % 10000 == 0) {
         cell.data.fade--;
         if (cell.data.fade == -1) {
            continue;
         }
      }
      draw(cell.data);
   }
}
