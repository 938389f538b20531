#include "vga/agentengine.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "foundation/communicator.h"
#include "foundation/randomstreams.h"
#include "maps/analysisrun.h"
#include "maps/attributetable.h"
#include "vga/pointmap.h"
#include "vga/visibilitynode.h"

namespace {

const char* const GATE_COUNTS_COLUMN = "Gate Counts";
const char* const GATE_COLUMN = "__Internal_Gate";
const char* const GATE_ENTRIES_COLUMN = "__Internal_Gate_Counts";

constexpr double PI = 3.14159265358979323846;
constexpr int BINS = 32;
// Every agent draws from this stream, one draw after another.
constexpr int AGENT_STREAM = 0;

int wrapBin(long long bin)
{
   long long b = bin % BINS;
   return static_cast<int>(b < 0 ? b + BINS : b);
}

// A draw as a fraction in [0, 1).
double drawFraction() { return nextRandom(AGENT_STREAM) * (1.0 / 268435456.0); }

// A draw as a fraction in [0, 1], the top value reaching 1.
double drawClosedFraction() { return nextRandom(AGENT_STREAM) / 268435455.0; }

// The unit vector of an angle placed u of the way across bin b, at the
// precision of a 32-bit float.
Point2f vectorInBin(double u, int bin)
{
   const float a = static_cast<float>((u + bin - 0.5) / 32.0 * 2.0 * PI);
   return Point2f(static_cast<double>(std::cos(a)), static_cast<double>(std::sin(a)));
}

Point2f turned(const Point2f& v, double angle)
{
   const double c = std::cos(angle);
   const double s = std::sin(angle);
   return Point2f(c * v.x - s * v.y, s * v.x + c * v.y);
}

double cellDistance(const PixelRef& a, const PixelRef& b)
{
   const double dx = static_cast<double>(a.x) - b.x;
   const double dy = static_cast<double>(a.y) - b.y;
   return std::sqrt(dx * dx + dy * dy);
}

// A cell value read as a gate number; a value that is no whole number in
// the int range names no gate.
int gateNumber(float value)
{
   if (!(value >= static_cast<float>(INT_MIN) && value < static_cast<float>(INT_MAX))) {
      return -1;
   }
   return static_cast<int>(value);
}

// The value of the first candidate whose cumulative weight exceeds x; the
// last one should rounding leave x at the top.
int chooseCandidate(const std::vector<wpair>& candidates, double x)
{
   for (const wpair& c : candidates) {
      if (c.weight > x) {
         return c.value;
      }
   }
   return candidates.back().value;
}

bool hasFilledCell(const PointMap& map)
{
   if (!map.hasGrid()) {
      return false;
   }
   for (short x = 0; x < map.cols; x++) {
      for (short y = 0; y < map.rows; y++) {
         if (map.getPoint(PixelRef(x, y)).filled()) {
            return true;
         }
      }
   }
   return false;
}

} // namespace

int binFromVector(const Point2f& v)
{
   if (!std::isfinite(v.x) || !std::isfinite(v.y)) {
      return 0;
   }
   const double x = std::max(-1.0, std::min(1.0, v.x));
   const double angle = v.y >= 0.0 ? std::acos(x) : 2.0 * PI - std::acos(x);
   return wrapBin(static_cast<long long>(angle / (2.0 * PI) * 32.0 + 0.5));
}

Agent::Agent(AgentProgram* program_, PointMap* map, int outputMode_)
    : program(program_), pointMap(map), outputMode(outputMode_)
{
}

const VisibilityNode* Agent::visibleFrom() const
{
   if (pointMap == nullptr || !pointMap->includes(node)) {
      return nullptr;
   }
   return pointMap->getPoint(node).m_node.get();
}

void Agent::start(const PixelRef& cell, int trail, AgentTrails* trailTable)
{
   node = cell;
   location = pointMap->depixelate(cell);
   gate = -1;
   if ((outputMode & OUTPUT_GATES) != 0) {
      AttributeTable& table = pointMap->getAttributeTable();
      const int row = table.getRowIndex(pixelKey(cell));
      if (row != -1) {
         gate = gateNumber(table.getValueByName(row, pstring(GATE_COLUMN)));
      }
   }
   stopped = false;
   stuck = false;
   reachedTarget = false;
   stepsSinceDecision = 0;
   age = 0;
   heading = Point2f(1.0, 0.0);
   trailNumber = trail >= 0 && trail < MAX_AGENT_TRAILS && trailTable != nullptr ? trail : -1;
   trails = trailTable;
   Point2f first = look(true);
   if (!first.atZero()) {
      first.normalise();
   }
   heading = first;
}

void Agent::step()
{
   reachedTarget = false;
   age++;
   const double spacing = pointMap->m_spacing;
   if ((program->destinationSelection & AgentProgram::SEL_TARGETTED) != 0 &&
       dist(location, targetLocation) < spacing) {
      stepsSinceDecision = 0;
      memory.active().clear();
      reachedTarget = true;
      heading = look(false);
   }
   else {
      const double u = drawFraction();
      // Steps of 0 or fewer mean a new choice every step.
      const double chance = program->steps > 0 ? 1.0 / program->steps : 1.0;
      if (chance > u) {
         stepsSinceDecision = 0;
         heading = look(false);
      }
   }
   if (!stopped) {
      const PixelRef before = node;
      move();
      if (node != before && outputMode != 0) {
         count();
      }
   }
}

Point2f Agent::look(bool first)
{
   const int selection = program->destinationSelection;
   if ((selection & AgentProgram::SEL_GIBSONIAN) != 0) {
      const Point2f result = gibsonianLook(first);
      if (!stopped) {
         recordView(previousView, binFromVector(result));
      }
      return result;
   }
   if ((selection & AgentProgram::SEL_OCCLUSION) == AgentProgram::SEL_OCCLUSION) {
      return occlusionLook(first);
   }
   if (selection == AgentProgram::SEL_LENGTH || selection == AgentProgram::SEL_OPTIC_LENGTH) {
      return lengthLook(first, selection == AgentProgram::SEL_OPTIC_LENGTH);
   }
   if (selection == AgentProgram::SEL_STANDARD) {
      return standardLook(first);
   }
   return Point2f(0.0, 0.0);
}

namespace {

// The bins a look covers: n bins from s, centred on the heading's bin.
struct FieldOfView
{
   long long start;
   int bins;
};

FieldOfView fieldOfView(const AgentProgram& program, const Point2f& heading, bool first)
{
   const long long half = first || program.viewBins == -1 ? 16 : program.viewBins;
   const long long bins = std::max(0LL, std::min(2 * half + 1, 32LL));
   return FieldOfView{binFromVector(heading) - half, static_cast<int>(bins)};
}

} // namespace

Point2f Agent::towards(const PixelRef& cell)
{
   targetLocation = pointMap->depixelate(cell);
   Point2f v(targetLocation.x - location.x, targetLocation.y - location.y);
   if (v.atZero()) {
      return v;
   }
   return v.normalise();
}

Point2f Agent::standardLook(bool first)
{
   const VisibilityNode* seen = visibleFrom();
   const FieldOfView view = fieldOfView(*program, heading, first);
   uint64_t total = 0;
   if (seen != nullptr) {
      for (int k = 0; k < view.bins; k++) {
         total += seen->m_bins[wrapBin(view.start + k)].count();
      }
   }
   if (total == 0) {
      if (!first) {
         return standardLook(true);
      }
      targetLocation = location;
      stopped = true;
      return Point2f(0.0, 0.0);
   }
   uint64_t r = nextRandom(AGENT_STREAM) % total;
   long long i = view.start;
   while (r >= seen->m_bins[wrapBin(i)].count()) {
      r -= seen->m_bins[wrapBin(i)].count();
      i++;
   }
   return towards(seen->m_bins[wrapBin(i)].cellAt(r));
}

Point2f Agent::lengthLook(bool first, bool secondDistance)
{
   const VisibilityNode* seen = visibleFrom();
   const FieldOfView view = fieldOfView(*program, heading, first);
   std::vector<wpair> candidates;
   double total = 0.0;
   for (int k = 0; k < view.bins && seen != nullptr; k++) {
      const int bin = wrapBin(view.start + k);
      const VisibilityBin& b = seen->m_bins[bin];
      total += secondDistance ? b.m_secondDistance : b.m_distance;
      candidates.push_back(wpair(total, bin));
   }
   if (!(total > 0.0)) {
      if (first) {
         stopped = true;
         return Point2f(0.0, 0.0);
      }
      return lengthLook(true, secondDistance);
   }
   const double x = drawFraction() * total;
   const int bin = chooseCandidate(candidates, x);
   return vectorInBin(drawClosedFraction(), bin);
}

Point2f Agent::occlusionLook(bool first)
{
   memory.flip();
   memory.active().clear();
   if (first) {
      return standardLook(true);
   }
   const VisibilityNode* seen = visibleFrom();
   if (seen == nullptr) {
      return standardLook(false);
   }
   const int behind = binFromVector(heading) + 16;
   const int selection = program->destinationSelection;

   if (selection == AgentProgram::SEL_OCC_ANY) {
      uint64_t total = 0;
      for (int k = 0; k < BINS; k++) {
         total += seen->occlusionCells(k).size();
      }
      if (total == 0) {
         return standardLook(false);
      }
      uint64_t r = nextRandom(AGENT_STREAM) % total;
      long long i = behind;
      while (r >= seen->occlusionCells(wrapBin(i)).size()) {
         r -= seen->occlusionCells(wrapBin(i)).size();
         i++;
      }
      return towards(seen->occlusionCells(wrapBin(i))[static_cast<size_t>(r)]);
   }

   const int groupWidth =
       selection == AgentProgram::SEL_OCC_GROUP_45 ? 3 : (selection == AgentProgram::SEL_OCC_GROUP_60 ? 5 : 1);
   // The "per bin ... weighted" rules weight each group by its far
   // distance, by how nearly it lies ahead, or by both; the others choose
   // uniformly among the groups.
   const bool distanceWeighted = selection == AgentProgram::SEL_OCC_BIN_FAR_DIST ||
                                 selection == AgentProgram::SEL_OCC_BIN_FAR_DIST_ANGLE;
   const bool angleWeighted = selection == AgentProgram::SEL_OCC_BIN_ANGLE ||
                              selection == AgentProgram::SEL_OCC_BIN_FAR_DIST_ANGLE;
   std::vector<wpair> candidates;
   double total = 0.0;
   for (int offset = -32; offset < 0; offset += groupWidth) {
      bool found = false;
      PixelRef far;
      double farDistance = 0.0;
      for (int k = 0; k < groupWidth; k++) {
         const pvector<PixelRef>& cells = seen->occlusionCells(wrapBin(behind + offset + k));
         for (size_t j = 0; j < cells.size(); j++) {
            const double d = cellDistance(node, cells[j]);
            if (!found || d > farDistance) {
               found = true;
               far = cells[j];
               farDistance = d;
            }
         }
      }
      if (!found) {
         continue;
      }
      if (selection == AgentProgram::SEL_OCC_MEMORY) {
         memory.active().insert_sorted(far, 0);
         if (!reachedTarget && memory.other().find_index(far) != -1) {
            continue;
         }
      }
      double weight = distanceWeighted ? farDistance : 1.0;
      if (angleWeighted) {
         // The group's middle bin lies 16 + offset bins from the heading's
         // own: a group straight ahead weighs 1, one straight behind 0.
         const double bins = 16.0 + offset + (groupWidth - 1) / 2.0;
         weight *= (1.0 + std::cos(bins / 32.0 * 2.0 * PI)) / 2.0;
      }
      total += weight;
      candidates.push_back(wpair(total, pixelKey(far)));
   }
   // Without a weight to choose by, the agent looks as a standard one.
   if (candidates.empty() || !(total > 0.0)) {
      return standardLook(false);
   }
   const double x = drawFraction() * total;
   return towards(PixelRef(chooseCandidate(candidates, x)));
}

void Agent::recordView(float* view, int bin) const
{
   const VisibilityNode* seen = visibleFrom();
   auto distanceOf = [seen](long long b) { return seen == nullptr ? 0.0f : seen->m_bins[wrapBin(b)].m_distance; };
   view[0] = distanceOf(bin);
   for (int j = 0; j < 4; j++) {
      view[1 + j] = distanceOf(bin - (2 * j + 1));
      view[5 + j] = distanceOf(bin + (2 * j + 1));
   }
}

Point2f Agent::gibsonianLook(bool first)
{
   if (first) {
      return lengthLook(true, false);
   }
   const int h = binFromVector(heading);
   recordView(currentView, h);
   for (int i = 0; i < 4; i++) {
      const int rule = program->ruleOrder[i];
      // An unused or unknown entry is passed over; the later ones still
      // have their turn.
      if (rule < 0 || rule > 3) {
         continue;
      }
      const int turn = ruleTurn(rule);
      if (turn != 0) {
         const int bin = wrapBin(h + turn * (2 * rule + 1));
         return vectorInBin(drawClosedFraction(), bin);
      }
   }
   return heading;
}

int Agent::ruleTurn(int rule)
{
   const float* v = currentView;
   const float* p = previousView;
   const float threshold = program->ruleThreshold[rule];
   const float probability = program->ruleTurnProbability[rule];
   const int d = 1 + rule;
   const int i = 5 + rule;
   bool decreasing = false;
   bool increasing = false;
   switch (program->destinationSelection) {
   case AgentProgram::SEL_GIBSONIAN_LENGTH:
      decreasing = v[d] > threshold;
      increasing = v[i] > threshold;
      break;
   case AgentProgram::SEL_GIBSONIAN_OPTIC_FLOW: {
      const float qd = (v[d] + 1.0f) / (p[d] + 1.0f);
      const float qi = (v[i] + 1.0f) / (p[i] + 1.0f);
      decreasing = qd > threshold / 20.0;
      increasing = qi > threshold / 20.0;
      break;
   }
   case AgentProgram::SEL_GIBSONIAN_COMPARATIVE_LENGTH: {
      const float qd = (v[d] + 1.0f) / (v[0] + 1.0f);
      const float qi = (v[i] + 1.0f) / (v[0] + 1.0f);
      decreasing = qd > threshold / 10.0;
      increasing = qi > threshold / 10.0;
      break;
   }
   case AgentProgram::SEL_GIBSONIAN_COMPARATIVE_OPTIC_FLOW: {
      const float qd = (p[0] * v[d] + 1.0f) / (v[0] * p[d] + 1.0f);
      const float qi = (p[0] * v[i] + 1.0f) / (v[0] * p[i] + 1.0f);
      decreasing = qd > threshold / 10.0;
      increasing = qi > threshold / 10.0;
      break;
   }
   default:
      break;
   }
   if (decreasing && increasing) {
      const double u1 = drawFraction();
      const double u2 = drawFraction();
      if (probability > u1 * u2) {
         // The side is a fair coin of the process's own generator.
         return (std::rand() & 1) != 0 ? -1 : 1;
      }
      return 0;
   }
   if (decreasing || increasing) {
      const double u = drawFraction();
      return u < probability ? (decreasing ? -1 : 1) : 0;
   }
   return 0;
}

bool Agent::canStepTo(const PixelRef& cell) const
{
   if (!pointMap->includes(cell) || !pointMap->includes(node)) {
      return false;
   }
   const int dx = cell.x - node.x;
   const int dy = cell.y - node.y;
   if (dx < -1 || dx > 1 || dy < -1 || dy > 1) {
      return false;
   }
   // Bit d of the grid connections is the neighbour in direction d, 0 east
   // and counter-clockwise.
   static const uint8_t bits[3][3] = {// [dy + 1][dx + 1]
                                      {0x20, 0x40, 0x80},
                                      {0x10, 0x00, 0x01},
                                      {0x08, 0x04, 0x02}};
   return (pointMap->getPoint(node).m_gridConnections & bits[dy + 1][dx + 1]) != 0;
}

bool Agent::tryStep(const Point2f& to)
{
   const PixelRef cell = pointMap->pointToCell(to, false, 1);
   if (cell != node && !canStepTo(cell)) {
      return false;
   }
   node = cell;
   location = to;
   return true;
}

void Agent::move()
{
   stepsSinceDecision++;
   stuck = false;
   const double spacing = pointMap->m_spacing;
   const Point2f ahead(location.x + spacing * heading.x, location.y + spacing * heading.y);
   if (!tryStep(ahead)) {
      const Point2f left = turned(heading, PI / 4.0);
      const Point2f right = turned(heading, -PI / 4.0);
      const Point2f leftPoint(location.x + spacing * left.x, location.y + spacing * left.y);
      const Point2f rightPoint(location.x + spacing * right.x, location.y + spacing * right.y);
      const bool leftFirst = nextRandom(AGENT_STREAM) % 2 == 0;
      const Point2f& firstTry = leftFirst ? leftPoint : rightPoint;
      const Point2f& secondTry = leftFirst ? rightPoint : leftPoint;
      if (!tryStep(firstTry) && !tryStep(secondTry)) {
         stuck = true;
      }
   }
   if (!stuck && trailNumber != -1 && trails != nullptr) {
      (*trails)[static_cast<size_t>(trailNumber)].push_back(location);
   }
}

namespace {

// Adds one to a count cell; a cell without a value becomes 1.
void addOne(AttributeTable& table, int row, int column)
{
   if (column != -1) {
      const float value = table.getValue(row, column);
      table.changeValue(row, column, value == -1.0f ? 1.0f : value + 1.0f);
   }
}

} // namespace

void Agent::count()
{
   AttributeTable& table = pointMap->getAttributeTable();
   const int row = countIndex != nullptr ? countIndex->rowOf(node) : table.getRowIndex(pixelKey(node));
   if (row == -1) {
      return;
   }
   if ((outputMode & OUTPUT_COUNTS) != 0) {
      if (countIndex != nullptr) {
         addOne(table, row, countIndex->gateCounts);
      }
      else {
         table.incrValue(row, pstring(GATE_COUNTS_COLUMN), 1.0f);
      }
   }
   if ((outputMode & OUTPUT_GATES) != 0) {
      const float value = countIndex != nullptr ? table.getValue(row, countIndex->gate)
                                                : table.getValueByName(row, pstring(GATE_COLUMN));
      const int entered = gateNumber(value);
      if (entered != gate) {
         gate = entered;
         if (entered != -1) {
            if (countIndex != nullptr) {
               addOne(table, row, countIndex->gateEntries);
            }
            else {
               table.incrValue(row, pstring(GATE_ENTRIES_COLUMN), 1.0f);
            }
         }
      }
   }
}

void AgentCountIndex::build(PointMap& map)
{
   AttributeTable& table = map.getAttributeTable();
   rows = map.hasGrid() ? map.rows : 0;
   const size_t cells = map.hasGrid() ? static_cast<size_t>(map.cols) * static_cast<size_t>(map.rows) : 0;
   rowOfCell.assign(cells, -1);
   for (int row = 0; row < table.getRowCount(); row++) {
      const PixelRef cell(table.getRowKey(row));
      if (map.includes(cell)) {
         rowOfCell[static_cast<size_t>(cell.x) * static_cast<size_t>(rows) + static_cast<size_t>(cell.y)] = row;
      }
   }
   gateCounts = table.getColumnIndex(pstring(GATE_COUNTS_COLUMN));
   gate = table.getColumnIndex(pstring(GATE_COLUMN));
   gateEntries = table.getColumnIndex(pstring(GATE_ENTRIES_COLUMN));
}

AgentSet::AgentSet(const AgentSet& other)
    : AgentProgram(other), prefvec<Agent>(other), releasePoints(other.releasePoints),
      releaseRate(other.releaseRate), lifetime(other.lifetime)
{
   for (size_t i = 0; i < size(); i++) {
      at(i).program = this;
   }
}

double AgentSet::boundedReleaseRate() const
{
   if (!(releaseRate > 0.0)) {
      return 0.0;
   }
   return std::min(releaseRate, MAX_RELEASE_RATE);
}

bool AgentSet::releaseAgent(int index, int trail, AgentTrails* trailTable)
{
   if (index < 0 || static_cast<size_t>(index) >= size()) {
      return false;
   }
   Agent& agent = at(static_cast<size_t>(index));
   if (releasePoints.size() != 0) {
      const uint32_t r = nextRandom(AGENT_STREAM) % static_cast<uint32_t>(releasePoints.size());
      agent.start(PixelRef(releasePoints[r]), trail, trailTable);
      return true;
   }
   const PointMap* map = agent.pointMap;
   if (map == nullptr || !map->hasGrid()) {
      return false;
   }
   // Draws go on until a filled cell comes up; every so many misses the grid
   // is searched once, so that a map without one cannot hold the run.
   const uint64_t cells = static_cast<uint64_t>(map->rows) * static_cast<uint64_t>(map->cols);
   const uint64_t missesBeforeSearch = std::max<uint64_t>(cells, 64);
   for (uint64_t misses = 1;; misses++) {
      const PixelRef cell = map->cellFromFraction(drawClosedFraction());
      if (map->getPoint(cell).filled()) {
         agent.start(cell, trail, trailTable);
         return true;
      }
      if (misses % missesBeforeSearch == 0 && !hasFilledCell(*map)) {
         return false;
      }
   }
}

void AgentSet::move()
{
   for (size_t i = size(); i-- > 0;) {
      Agent& agent = at(i);
      agent.step();
      if (agent.age >= lifetime) {
         remove_at(i);
      }
   }
}

bool AgentEngine::run(Communicator* comm, PointMap& map)
{
   AnalysisRun progress(comm);
   progress.begin(timesteps);
   AttributeTable& table = map.getAttributeTable();
   table.insertColumn(pstring(GATE_COUNTS_COLUMN));
   const int outputMode = gateMapIndex == -1 ? Agent::OUTPUT_COUNTS : Agent::OUTPUT_COUNTS | Agent::OUTPUT_GATES;

   for (std::vector<Point2f>& trail : m_trails) {
      trail.clear();
   }
   int nextTrail = -1;
   if (recordTrails) {
      trailCount = std::max(1, std::min(trailCount, MAX_AGENT_TRAILS));
      nextTrail = 0;
   }
   for (size_t s = 0; s < agentSets.size(); s++) {
      agentSets[s].clear();
   }
   m_agentSteps = 0;
   m_countIndex.build(map);
   const bool anywhereReleasable = hasFilledCell(map);
   // What the agents alive at once take, for the report should memory run
   // out.
   double aliveAtOnce = 0.0;
   for (size_t s = 0; s < agentSets.size(); s++) {
      aliveAtOnce += agentSets[s].boundedReleaseRate() * std::max(1, agentSets[s].lifetime);
   }
   const size_t bytes = static_cast<size_t>(std::min(aliveAtOnce * sizeof(Agent), 1e18));

   // A cancelled run leaves the counts so far, the agents in their sets and
   // no trails file.
   AnalysisRun::guard(
       bytes,
       [&] {
          for (int i = 0; i < timesteps; i++) {
             releaseAll(map, outputMode, nextTrail, anywhereReleasable);
             for (size_t s = 0; s < agentSets.size(); s++) {
                m_agentSteps += static_cast<long long>(agentSets[s].size());
                agentSets[s].move();
             }
             progress.poll(static_cast<size_t>(i));
          }
       },
       [](bool) {});

   bool written = true;
   if (recordTrails) {
      std::ofstream file(trailsPath, std::ios::out | std::ios::trunc | std::ios::binary);
      if (file) {
         writeTrails(file);
         file.flush();
      }
      written = static_cast<bool>(file);
   }
   map.m_displayedAttribute = -2;
   map.setDisplayedAttribute(table.getColumnIndex(pstring(GATE_COUNTS_COLUMN)));
   return written;
}

void AgentEngine::releaseAll(PointMap& map, int outputMode, int& nextTrail, bool anywhereReleasable)
{
   for (size_t s = 0; s < agentSets.size(); s++) {
      AgentSet& set = agentSets[s];
      int released = poissonInverse(drawFraction(), set.boundedReleaseRate());
      if (set.releasePoints.size() == 0 && !anywhereReleasable) {
         released = 0;
      }
      const size_t firstNew = set.size();
      for (int k = 0; k < released; k++) {
         set.push_back(Agent(&set, &map, outputMode));
      }
      // The first agents released in the run, over all sets, get the
      // trails in turn.
      for (size_t k = firstNew; k < set.size(); k++) {
         set[k].countIndex = &m_countIndex;
         set.releaseAgent(static_cast<int>(k), nextTrail, &m_trails);
         if (nextTrail != -1) {
            nextTrail++;
            if (nextTrail >= trailCount) {
               nextTrail = -1;
            }
         }
      }
   }
}

void AgentEngine::writeTrails(std::ostream& stream) const
{
   stream << "KVR\n";
   const int blocks = std::max(0, std::min(trailCount, MAX_AGENT_TRAILS));
   for (int t = 0; t < blocks; t++) {
      stream << "Begin Polyline\n";
      for (const Point2f& p : m_trails[static_cast<size_t>(t)]) {
         writeGeneral(stream, p.x, 6);
         stream << ' ';
         writeGeneral(stream, p.y, 6);
         stream << '\n';
      }
      stream << "End Polyline\n";
   }
}
