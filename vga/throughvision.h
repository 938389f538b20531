#pragma once

class Communicator;
class PointMap;
class ShapeMap;

// Through vision of a point map with optional gates: the temporary columns
// "__Internal_Gate" (each point's gate: the total of the reference numbers of
// the gate polygons holding it) and "__Internal_Gate_Counts" are made, the
// map's through vision is counted, and with gates each gate's count of the
// viewing points that saw through it goes into the gate map's "Thru Vision
// Counts". The temporary columns are removed again whatever happens; a
// cancelled run leaves the gate map unchanged and returns false.
bool runThroughVision(Communicator* comm, PointMap& map, ShapeMap* gates);
