#pragma once

#include <memory>

#include "foundation/bsptree.h"
#include "vga/pointmap.h"

class Communicator;
class IsovistBuilder;

// The BSP tree of the drawing's shown lines, which every isovist of a
// document walks. It is built once on demand; its owner drops it whenever
// the shown lines change (a layer shown, hidden, added or removed, a file
// read or an import begun), so that the next isovist builds it afresh.
// Its lines are kept relative to the corner of the drawing's region (the
// origin), so that a plan far from the origin is partitioned and seen with
// the same small numbers as the plan drawn at it; IsovistBuilder::compute,
// given the same region, works in those coordinates.
struct DrawingTree
{
   std::unique_ptr<BSPNode> root;
   bool built = false;
   Point2f origin;

   void drop()
   {
      root.reset();
      built = false;
   }
};

// Every line of the shown layers of every drawing file set, tagged with its
// shape's position in its layer: a line shape of non-zero length; the
// pieces between consecutive distinct points of a polyline or polygon, and
// a polygon's closing piece. Points give nothing.
prefvec<TaggedLine> shownDrawingLines(const DrawingFileSets& drawing);

// Builds tree from the shown lines unless it is built already (over the
// drawing's present region: a tree built over another is built afresh).
// False, with
// no tree, when there are no lines (a later call tries again). comm, when
// given, hears message 2 with the line count and the build's progress; on
// cancellation the tree is dropped and the exception goes on.
bool buildBspTree(DrawingTree& tree, const DrawingFileSets& drawing, Communicator* comm);

// The full-circle isovist of centre against the drawing's tree, built
// without a communicator when needed; false when there is no tree.
bool computeIsovist(DrawingTree& tree, const DrawingFileSets& drawing, const Point2f& centre,
                    IsovistBuilder& builder);
