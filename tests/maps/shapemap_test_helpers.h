/*
 * Turns the map library's containers into standard ones that gtest can compare and print, builds
 * shapes through the map's batch calls, and checks a ShapeMap for internal consistency.
 * checkInvariants first compares attribute rows, connectors, links and selection with the shapes,
 * then pixelates the same shapes into a second map and compares the two grids, which gridContents
 * reads into one comparable form. The helpers keep no state of their own; Builder only refers to
 * the caller's map.
 */
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "maps/shapemap.h"

namespace shapetest {

// Passing the length keeps a zero byte inside the text from ending the copy early.
inline std::string str(const pstring& s) { return std::string(s.c_str(), s.length()); }

inline pqvector<Point2f> points(std::initializer_list<Point2f> list)
{
   pqvector<Point2f> out;
   for (const Point2f& p : list) {
      out.push_back(p);
   }
   return out;
}

inline pvector<int> ints(std::initializer_list<int> list)
{
   pvector<int> out;
   for (int v : list) {
      out.push_back(v);
   }
   return out;
}

inline std::vector<int> toStd(const pvector<int>& v)
{
   std::vector<int> out;
   for (size_t i = 0; i < v.size(); i++) {
      out.push_back(v[i]);
   }
   return out;
}

inline std::vector<std::pair<int, int>> pairsOf(const pqvector<OrderedIntPair>& pairs)
{
   std::vector<std::pair<int, int>> out;
   for (size_t i = 0; i < pairs.size(); i++) {
      out.push_back({pairs[i].a, pairs[i].b});
   }
   return out;
}

// Builds shapes through the batch builder and commits them, so the region
// is exactly the extent of the vertices given (a frame of points can fix it).
struct Builder
{
   // Not owned, so the map must outlive the builder.
   ShapeMap& map;
   int add(std::initializer_list<Point2f> vertices, bool open = false)
   {
      map.beginShape();
      for (const Point2f& p : vertices) {
         map.addVertex(p);
      }
      return map.endShape(open);
   }
   // Takes vertex lists computed at run time; a braced list of points picks the other overload.
   int add(const std::vector<Point2f>& vertices, bool open = false)
   {
      map.beginShape();
      for (const Point2f& p : vertices) {
         map.addVertex(p);
      }
      return map.endShape(open);
   }
};

// The cells of the grid that hold an entry for ref, with their tags.
inline std::vector<std::pair<std::pair<int, int>, int>> cellsOf(ShapeMap& map, int ref)
{
   std::vector<std::pair<std::pair<int, int>, int>> out;
   if (!map.hasGrid()) {
      return out;
   }
   // Walks column by column, so the result is ordered by x and then y, and expected lists must be
   // written in that order.
   for (int x = 0; x < map.cols; x++) {
      for (int y = 0; y < map.rows; y++) {
         ShapeCell& cell = map.cellAt(x, y);
         int64_t at = cell.find_index(ShapeRef(ref));
         if (at != -1) {
            out.push_back({{x, y}, cell[static_cast<size_t>(at)].tags});
         }
      }
   }
   return out;
}

// What the grid would hold if every shape were pixelated afresh on the
// map's present grid: cell, reference, tags and edges.
inline std::set<std::vector<int>> gridContents(ShapeMap& map)
{
   // An item is one flat list: an entry for reference 7 with tags 0 and edges 4 and 2 in cell (1,
   // 3) becomes {1, 3, 7, 0, 2, 4}.
   std::set<std::vector<int>> out;
   if (!map.hasGrid()) {
      return out;
   }
   for (int x = 0; x < map.cols; x++) {
      for (int y = 0; y < map.rows; y++) {
         ShapeCell& cell = map.cellAt(x, y);
         for (size_t i = 0; i < cell.size(); i++) {
            std::vector<int> item{x, y, cell[i].shapeRef, cell[i].tags};
            std::vector<int> segments;
            for (size_t k = 0; k < cell[i].segments.size(); k++) {
               segments.push_back(cell[i].segments[k]);
            }
            // Sorted so that the order in which edges were entered does not count as a difference.
            std::sort(segments.begin(), segments.end());
            item.insert(item.end(), segments.begin(), segments.end());
            out.insert(item);
         }
      }
   }
   return out;
}

// Checks every invariant that editing must keep; reports through gtest.
inline void checkInvariants(ShapeMap& map, const std::string& step)
{
   SCOPED_TRACE(step);
   int n = map.getShapeCount();
   // A failed ASSERT leaves only this function, so the calling test goes on. The row count is
   // compared first because the loop below reads a row for each shape.
   ASSERT_EQ(map.attributes.getRowCount(), n);
   for (int i = 0; i < n; i++) {
      ASSERT_EQ(map.attributes.getRowKey(i), map.refAt(i)) << "row " << i;
      if (i > 0) {
         // Strictly rising, which rules out a repeated reference as well as a wrong order.
         ASSERT_LT(map.refAt(i - 1), map.refAt(i));
      }
      ASSERT_LE(map.refAt(i), map.nextShapeRef);
   }
   if (map.hasGraph) {
      ASSERT_EQ(static_cast<int>(map.connectors.size()), n);
      for (int i = 0; i < n; i++) {
         pvector<int>& list = map.connectors[static_cast<size_t>(i)].connections;
         for (size_t k = 0; k < list.size(); k++) {
            int j = list[k];
            // The range is checked before j is used as an index into connectors below.
            ASSERT_GE(j, 0);
            ASSERT_LT(j, n);
            ASSERT_NE(j, i) << "shape " << i << " lists itself";
            if (k > 0) {
               ASSERT_LT(list[k - 1], j);
            }
            ASSERT_NE(map.connectors[static_cast<size_t>(j)].connections.find_index(i), -1)
                << i << " lists " << j << " but not the other way";
         }
      }
   }
   std::set<std::pair<int, int>> linkSet;
   for (size_t k = 0; k < map.links.size(); k++) {
      const OrderedIntPair& p = map.links[k];
      // Putting the smaller index first gives a pair a single form, so the unlink loop can find a
      // clash by plain lookup.
      ASSERT_TRUE(p.a >= 0 && p.a < p.b && p.b < n) << "link " << p.a << "," << p.b;
      linkSet.insert({p.a, p.b});
   }
   for (size_t k = 0; k < map.unlinks.size(); k++) {
      const OrderedIntPair& p = map.unlinks[k];
      ASSERT_TRUE(p.a >= 0 && p.a < p.b && p.b < n) << "unlink " << p.a << "," << p.b;
      ASSERT_EQ(linkSet.count({p.a, p.b}), 0u) << "pair both linked and unlinked";
   }
   std::set<int> selected;
   for (size_t k = 0; k < map.selection.size(); k++) {
      int s = map.selection[k];
      ASSERT_TRUE(s >= 0 && s < n);
      if (k > 0) {
         ASSERT_LT(map.selection[k - 1], s);
      }
      selected.insert(s);
   }
   for (int i = 0; i < n; i++) {
      // The flag on the shape and the selection list must agree in both directions.
      ASSERT_EQ(map.shapeAt(i).selected != 0, selected.count(i) == 1) << "selected byte of " << i;
   }
   ASSERT_EQ(map.hasSelection != 0, !selected.empty());

   // Every shape in exactly the cells its pixelation gives it.
   std::set<std::vector<int>> now = gridContents(map);
   if (map.hasGrid()) {
      ShapeMap fresh(map.name, map.mapType);
      fresh.region = map.region;
      fresh.rows = map.rows;
      fresh.cols = map.cols;
      // The cast makes the product a size_t instead of an int.
      fresh.pixelShapes.resize(static_cast<size_t>(map.rows) * map.cols);
      for (int i = 0; i < n; i++) {
         // The shape has to be in the map before makeShapePixels, which is given only its
         // reference.
         fresh.shapes.insert_sorted(map.refAt(i), map.shapeAt(i), 0);
         fresh.makeShapePixels(map.refAt(i));
      }
      // Compared inside ASSERT_TRUE so that a failure does not print two whole grids.
      ASSERT_TRUE(now == gridContents(fresh)) << "grid differs from a fresh pixelation";
   } else {
      ASSERT_EQ(n, 0) << "shapes without a grid";
   }
}

} // namespace shapetest
