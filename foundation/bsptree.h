#pragma once

#include "foundation/geometry.h"
#include "foundation/prefvec.h"

class Communicator;

// A binary space partition of drawing lines. Each node holds one split line;
// its extension, directed from the left end to the right end, divides the
// plane into a left half (with the extension itself) and a right half, and
// a line crossing the extension is cut in two there. The root owns the whole
// tree.
class BSPNode
{
public:
   BSPNode* left = nullptr;
   BSPNode* right = nullptr;
   BSPNode* parent = nullptr;
   Line line;
   int tag = -1;

   BSPNode() = default;
   BSPNode(const BSPNode&) = delete;
   BSPNode& operator=(const BSPNode&) = delete;
   // Frees both subtrees without recursion, so a tree of any depth can go.
   virtual ~BSPNode();

   // Fills this node from lines (which are left unchanged) and builds its
   // subtrees, left before right. Each node costs a few passes over its
   // lines, so a balanced tree takes O(m log m) for the m lines and pieces
   // that cuts leave; a run of lines on one horizontal or vertical line,
   // which makes a chain as deep as the run is long, takes O(n log n).
   // Work is kept on an explicit stack, never on the call stack. Posts
   // progress 3 (nodes built) at most every 500 ms along a path and throws
   // Communicator::CancelledException at the first node after the cancelled
   // flag is set; the nodes built so far stay attached for the owner to
   // delete. A null comm disables both. An empty list leaves the node empty.
   void build(Communicator* comm, long long lastReport, const prefvec<TaggedLine>& lines,
              BSPNode* parent);

   // Whether p lies strictly right of the directed split line; also true at
   // the left end itself and for a zero-length line.
   bool isPointOnRight(const Point2f& p) const;
};
