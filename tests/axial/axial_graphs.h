#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "axial/shapegraph.h"
#include "axial_reference.h"

// Axial maps made straight from a graph, for the analysis tests: line i is
// a short segment of its own, its connections the graph's neighbours of i.
namespace axialgraph {

using Adjacency = std::vector<std::vector<int>>;

inline Adjacency fromEdges(int n, const std::vector<std::pair<int, int>>& edges)
{
   Adjacency adj(static_cast<size_t>(n));
   for (const auto& e : edges) {
      adj[static_cast<size_t>(e.first)].push_back(e.second);
      adj[static_cast<size_t>(e.second)].push_back(e.first);
   }
   return adj;
}

// A chain 0 - 1 - ... - (n-1).
inline Adjacency chain(int n)
{
   std::vector<std::pair<int, int>> edges;
   for (int i = 0; i + 1 < n; i++) {
      edges.push_back({i, i + 1});
   }
   return fromEdges(n, edges);
}

inline void fill(ShapeGraph& map, const Adjacency& adj)
{
   const int n = static_cast<int>(adj.size());
   map.initGrid(n, Rect2f(Point2f(0, 0), Point2f(n + 1.0, 2.0)));
   for (int i = 0; i < n; i++) {
      map.addLineShape(Line(Point2f(i + 0.5, 0.5), Point2f(i + 0.5, 1.5)), false, false);
   }
   map.connectors.clear_and_free();
   for (int i = 0; i < n; i++) {
      map.connectors.push_back(Connector());
      for (int j : adj[static_cast<size_t>(i)]) {
         map.connectors.tail().connections.push_back(j);
      }
   }
}

// A connected graph: a random spanning tree, then extra edges until about
// edgeFactor x n edges, neighbour lists in a shuffled order.
inline Adjacency randomConnected(int n, double edgeFactor, uint32_t seed)
{
   std::mt19937 rng(seed);
   std::set<std::pair<int, int>> edges;
   for (int i = 1; i < n; i++) {
      const int j = static_cast<int>(rng() % static_cast<uint32_t>(i));
      edges.insert({j, i});
   }
   const size_t target = static_cast<size_t>(edgeFactor * n);
   while (edges.size() < target) {
      int a = static_cast<int>(rng() % static_cast<uint32_t>(n));
      int b = static_cast<int>(rng() % static_cast<uint32_t>(n));
      if (a != b) {
         edges.insert({std::min(a, b), std::max(a, b)});
      }
   }
   Adjacency adj = fromEdges(n, std::vector<std::pair<int, int>>(edges.begin(), edges.end()));
   for (auto& list : adj) {
      std::shuffle(list.begin(), list.end(), rng);
   }
   return adj;
}

inline Adjacency randomTree(int n, uint32_t seed) { return randomConnected(n, 0.0, seed); }

// The streets of a square grid of blocks, each cut into lines two blocks
// long with the cuts of neighbouring streets staggered: a line meets the
// next along its street and every line of the streets it crosses, as in a
// city's axial map. Lines are numbered street by street, so lines that
// cross lie far apart in number; neighbour lists in a shuffled order.
inline Adjacency streetLattice(int blocks, uint32_t seed)
{
   struct Piece
   {
      bool across;
      int street, from, to;
   };
   std::vector<Piece> pieces;
   for (bool across : {false, true}) {
      for (int street = 0; street <= blocks; street++) {
         for (int from = -(street % 2); from < blocks; from += 2) {
            pieces.push_back({across, street, std::max(from, 0), std::min(from + 2, blocks)});
         }
      }
   }
   std::vector<std::pair<int, int>> edges;
   for (size_t a = 0; a < pieces.size(); a++) {
      for (size_t b = a + 1; b < pieces.size(); b++) {
         const Piece& p = pieces[a];
         const Piece& q = pieces[b];
         const bool meet = p.across == q.across
                               ? p.street == q.street && (p.to == q.from || q.to == p.from)
                               : p.from <= q.street && q.street <= p.to && q.from <= p.street && p.street <= q.to;
         if (meet) {
            edges.push_back({static_cast<int>(a), static_cast<int>(b)});
         }
      }
   }
   Adjacency adj = fromEdges(static_cast<int>(pieces.size()), edges);
   std::mt19937 rng(seed);
   for (auto& list : adj) {
      std::shuffle(list.begin(), list.end(), rng);
   }
   return adj;
}

// Line 0 crossed by `spokes` others, and `shared` more lines each crossing
// three spokes drawn at random: one frontier of every spoke, from whose
// order the shared lines take their parents.
inline Adjacency hub(int spokes, int shared, uint32_t seed)
{
   std::mt19937 rng(seed);
   std::set<std::pair<int, int>> edges;
   for (int i = 1; i <= spokes; i++) {
      edges.insert({0, i});
   }
   for (int k = 0; k < shared; k++) {
      for (int n = 0; n < 3; n++) {
         edges.insert({1 + static_cast<int>(rng() % static_cast<uint32_t>(spokes)), spokes + 1 + k});
      }
   }
   Adjacency adj = fromEdges(spokes + shared + 1, std::vector<std::pair<int, int>>(edges.begin(), edges.end()));
   for (auto& list : adj) {
      std::shuffle(list.begin(), list.end(), rng);
   }
   return adj;
}

// Every column of the table as doubles per row.
inline axialreference::Columns columnsOf(ShapeGraph& map)
{
   axialreference::Columns out;
   AttributeTable& t = map.attributes;
   for (int c = 0; c < t.getColumnCount(); c++) {
      std::vector<double>& values = out[std::string(t.getColumnName(c).c_str())];
      for (int r = 0; r < t.getRowCount(); r++) {
         values.push_back(t.getValue(r, c));
      }
   }
   return out;
}

inline float column(ShapeGraph& map, int row, const std::string& name)
{
   const int c = map.attributes.getColumnIndex(pstring(name.c_str()));
   EXPECT_NE(c, -1) << name;
   return c == -1 ? -2.0f : map.attributes.getValue(row, c);
}

inline pvector<int> radiusList(std::initializer_list<int> radii)
{
   pvector<int> out;
   for (int r : radii) {
      out.push_back(r);
   }
   return out;
}

} // namespace axialgraph
