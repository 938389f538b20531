/*
 * Turns the drawing's shown shapes into tagged line pieces, partitions them into a BSP tree and
 * computes isovists against it. computeIsovist first goes through buildBspTree, which returns at
 * once when the tree still fits, so the cost of gathering and building falls on the first call
 * after a drop.
 */
#include "vga/drawingtree.h"

#include "foundation/communicator.h"
#include "foundation/progresstimer.h"
#include "vga/isovist.h"

prefvec<TaggedLine> shownDrawingLines(const DrawingFileSets& drawing)
{
   prefvec<TaggedLine> lines;
   for (size_t i = 0; i < drawing.size(); i++) {
      const auto& set = drawing.at(i);
      for (size_t j = 0; j < set.size(); j++) {
         const ShapeMap& layer = set.at(j);
         if (!layer.show) {
            continue;
         }
         for (size_t k = 0; k < layer.shapes.size(); k++) {
            const VemoShape& shape = layer.shapes[k].value();
            // The position restarts at 0 in each layer, so shapes of different layers can share a
            // tag.
            const int tag = static_cast<int>(k);
            // The winding bit says nothing about which lines a shape gives.
            const unsigned char kind = shape.type & static_cast<unsigned char>(~SHAPE_CCW);
            if (shape.isLine()) {
               const Line& l = shape.region;
               if (l.length() != 0.0) {
                  lines.push_back(TaggedLine(l, tag));
               }
            }
            else if (kind == SHAPE_POLY || kind == SHAPE_POLYGON) {
               const size_t n = shape.size();
               // Starting at 1 keeps shapes of no or one point out of the loop. A polygon A, B, C
               // gives AB and BC here and CA below.
               for (size_t v = 1; v < n; v++) {
                  if (shape.at(v - 1) != shape.at(v)) {
                     lines.push_back(TaggedLine(Line(shape.at(v - 1), shape.at(v)), tag));
                  }
               }
               if (kind == SHAPE_POLYGON && n > 1 && shape.at(n - 1) != shape.at(0)) {
                  lines.push_back(TaggedLine(Line(shape.at(n - 1), shape.at(0)), tag));
               }
            }
         }
      }
   }
   return lines;
}

bool buildBspTree(DrawingTree& tree, const DrawingFileSets& drawing, Communicator* comm)
{
   const Point2f origin = drawing.m_region.min;
   // Only the origin is compared: changed lines under the same corner go unnoticed unless the
   // owner has dropped the tree.
   if (tree.built && tree.origin == origin) {
      return true;
   }
   prefvec<TaggedLine> lines = shownDrawingLines(drawing);
   if (lines.size() == 0) {
      return false;
   }
   // Shifts the local copies, not the drawing: with origin (1000, 2000), a start at (1003, 2004)
   // becomes (3, 4).
   for (size_t i = 0; i < lines.size(); i++) {
      Line& l = lines[i].line;
      l = Line(l.start() - origin, l.end() - origin);
   }
   tree.drop();
   tree.origin = origin;
   tree.root = std::make_unique<BSPNode>();
   if (comm != nullptr) {
      comm->postMessage(Communicator::NUM_RECORDS, static_cast<int>(lines.size()));
   }
   long long lastReport = 0;
   intervalElapsed(lastReport, 0);
   try {
      tree.root->build(comm, lastReport, lines, nullptr);
   }
   catch (...) {
      // A partly built tree must not outlive the exception; built is still false at this point.
      tree.drop();
      throw;
   }
   tree.built = true;
   return true;
}

bool computeIsovist(DrawingTree& tree, const DrawingFileSets& drawing, const Point2f& centre,
                    IsovistBuilder& builder)
{
   if (!buildBspTree(tree, drawing, nullptr)) {
      return false;
   }
   // The centre and region go in unshifted, in drawing coordinates; the region's corner is the
   // origin the tree was just checked against.
   builder.compute(tree.root.get(), centre, drawing.m_region, 0.0, 0.0);
   return true;
}
