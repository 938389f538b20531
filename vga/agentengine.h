#pragma once

#include <array>
#include <string>
#include <vector>

#include "foundation/geometry.h"
#include "foundation/pairs.h"
#include "foundation/pflipper.h"
#include "foundation/pixelref.h"
#include "foundation/pmemvec.h"
#include "foundation/prefvec.h"
#include "vga/agentprogram.h"

class Communicator;
class PointMap;
class VisibilityNode;

// The paths of the first agents of a run, one list of locations each.
static constexpr int MAX_AGENT_TRAILS = 50;
using AgentTrails = std::array<std::vector<Point2f>, MAX_AGENT_TRAILS>;

// What a run looks up once for the counting of all its agents: each
// cell's attribute row and the indices of the count columns (-1 missing).
struct AgentCountIndex
{
   std::vector<int> rowOfCell; // x * rows + y; -1 for a cell without a row
   int rows = 0;
   int gateCounts = -1;
   int gate = -1;
   int gateEntries = -1;

   void build(PointMap& map);
   int rowOf(const PixelRef& cell) const
   {
      return rowOfCell[static_cast<size_t>(cell.x) * static_cast<size_t>(rows) + static_cast<size_t>(cell.y)];
   }
};

// The direction bin (0..31) of a unit vector: bin b is centred on the
// angle b / 32 of a turn, counted from +x towards +y.
int binFromVector(const Point2f& v);

// One walking agent. It looks from its cell at what its visibility node
// holds, chooses a heading by its program's rule, steps one grid spacing a
// time step (sliding 45 degrees past a blocked neighbour) and counts the
// cells and gates it enters.
class Agent
{
public:
   enum : int { OUTPUT_COUNTS = 0x1, OUTPUT_GATES = 0x2 };

   AgentProgram* program = nullptr;
   PointMap* pointMap = nullptr;
   PixelRef node = PixelRef(-1, -1);
   int stepsSinceDecision = 0;
   int age = 0;
   int gate = -1;
   bool stopped = false;
   bool stuck = false;
   bool reachedTarget = false;
   int outputMode = 0;
   Point2f location;
   Point2f targetLocation;
   Point2f heading;
   int trailNumber = -1;
   // Where a recorded agent appends its locations; not owned.
   AgentTrails* trails = nullptr;
   // The far points of the last two looks ("Per bin memory"), each sorted.
   pflipper<pvector<PixelRef>> memory;
   float previousView[9] = {};
   float currentView[9] = {};
   // Rows and columns looked up once by the run; null: looked up by name
   // at each count.
   const AgentCountIndex* countIndex = nullptr;

   Agent(AgentProgram* program, PointMap* map, int outputMode);

   // Places the agent at the centre of the cell and takes its first look
   // over the whole circle. An agent that sees nothing from there (a cell
   // outside the grid or without a node included) is stopped.
   void start(const PixelRef& cell, int trail, AgentTrails* trailTable = nullptr);
   // One time step: decide whether to look again, move, count.
   void step();

private:
   const VisibilityNode* visibleFrom() const;
   Point2f look(bool first);
   Point2f standardLook(bool first);
   Point2f lengthLook(bool first, bool secondDistance);
   Point2f occlusionLook(bool first);
   Point2f gibsonianLook(bool first);
   int ruleTurn(int rule);
   void recordView(float* view, int bin) const;
   Point2f towards(const PixelRef& cell);
   void move();
   bool canStepTo(const PixelRef& cell) const;
   bool tryStep(const Point2f& to);
   void count();
};

// Agents released with one program at one rate and lifetime, alive in
// release order.
class AgentSet : public AgentProgram, public prefvec<Agent>
{
public:
   // Release rates beyond this are taken as it: a run must stay within
   // memory and its release draws must end.
   static constexpr double MAX_RELEASE_RATE = 1000.0;

   // Cell keys (x << 16) + y to release from; empty means anywhere.
   pvector<int> releasePoints;
   double releaseRate = 0.1;
   int lifetime = 1000;

   AgentSet() = default;
   // A copy's agents follow the copy's program.
   AgentSet(const AgentSet& other);
   AgentSet& operator=(const AgentSet&) = delete;

   // The release rate a run uses: finite, 0 to MAX_RELEASE_RATE.
   double boundedReleaseRate() const;
   // Starts the agent at that position at a release point, or at a filled
   // cell drawn at random. False, leaving it unstarted, when there is no
   // filled cell to draw (also when the index is out of range).
   bool releaseAgent(int index, int trail, AgentTrails* trailTable = nullptr);
   // One time step of every agent, last to first; an agent whose age has
   // reached the lifetime is removed after its step.
   void move();
};

// The agent simulation of a point map: sets of agents released, walked and
// counted over a number of time steps.
class AgentEngine
{
public:
   prefvec<AgentSet> agentSets;
   int gateMapIndex = -1;
   int timesteps = 5000;
   bool recordTrails = false;
   int trailCount = 50;
   // Where the trails are written.
   std::string trailsPath = "trails.kvr";

   // One run on the map: "Gate Counts" is made afresh and counts every cell
   // entry; with a gate map, entries into gates are added to
   // "__Internal_Gate_Counts". Agents are stepped one after another, all
   // draws from random stream 0, so a seeded run repeats exactly. The cost
   // grows with the time steps times the agents alive, each look with the
   // cells of the bins looked over. Throws Communicator::CancelledException
   // when cancelled. False only when the trails file could not be written
   // (the counts are complete).
   bool run(Communicator* comm, PointMap& map);

   // The recorded trails as a "KVR" text.
   void writeTrails(std::ostream& stream) const;
   const AgentTrails& trails() const { return m_trails; }
   // The agent steps of the last run, all sets together.
   long long agentSteps() const { return m_agentSteps; }

private:
   AgentTrails m_trails;
   AgentCountIndex m_countIndex;

   // One time step's releases: each set's new agents, started in turn.
   void releaseAll(PointMap& map, int outputMode, int& nextTrail, bool anywhereReleasable);
   long long m_agentSteps = 0;
};
