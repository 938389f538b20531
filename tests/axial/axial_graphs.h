#pragma once

#include <gtest/gtest.h>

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
