#pragma once

#include <vector>

#include "foundation/pixelref.h"
#include "vga/graphsnapshot.h"

// A worker's storage for the local measures, sized once for a snapshot and
// reused for every point the worker measures.
struct LocalMeasureScratch
{
   explicit LocalMeasureScratch(const GraphSnapshot& graph);

   // The point's first neighbourhood N, and N and the second neighbourhood
   // U (the cells that N sees) in both layouts.
   std::vector<PixelRef> neighbourhood;
   CellBitsPair inFirst;
   CellBitsPair inSecond;
};

// -1 for each measure of a point that sees fewer than two points.
struct LocalValues
{
   double clustering = -1.0;
   double control = -1.0;
   double controllability = -1.0;
};

// The clustering coefficient (the share of the pairs of N that see each
// other), control (the sum over N of one over what each sees) and
// controllability (|N| over |U|) of the point p. Cost: the runs of every
// point of N, a machine word of cells at a time along straight runs.
LocalValues localMeasures(const GraphSnapshot& graph, LocalMeasureScratch& scratch, const PixelRef& p);
