/*
 * Each graph here is an adjacency list that goes two ways: through Peer into igraph, and through
 * analysed into a ShapeGraph whose named column is read back line by line. The tests compare the
 * two results by line index, or by their sum where the choice of a line depends on which of
 * several equally short paths is taken. The graphs come from fixed seeds, so a failure can be
 * repeated from the graph or seed number in its message.
 */
#include <gtest/gtest.h>
#include <igraph.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "axial/shapegraph.h"
#include "axial_graphs.h"

// The analysis against the graph library on the same graph: mean depth is
// the inverse of normalised closeness within a line's component, choice on
// a tree (one shortest path per pair) is twice the betweenness, and on any
// graph the choice of all lines adds up to the lines strictly inside every
// ordered pair's path.

namespace {

// Owns the igraph graph from constructor to destructor. Copying is deleted because two Peers
// holding the same igraph_t would both destroy it.
struct Peer
{
   igraph_t graph;
   explicit Peer(const axialgraph::Adjacency& adj)
   {
      igraph_vector_int_t edges;
      igraph_vector_int_init(&edges, 0);
      for (size_t a = 0; a < adj.size(); a++) {
         for (int b : adj[a]) {
            // An edge stands in the lists of both its ends, so it is added from the lower index
            // alone. Added twice, it would become two parallel edges, and igraph would count the
            // routes over them as separate shortest paths in the betweenness.
            if (static_cast<int>(a) < b) {
               igraph_vector_int_push_back(&edges, static_cast<igraph_integer_t>(a));
               igraph_vector_int_push_back(&edges, b);
            }
         }
      }
      igraph_create(&graph, &edges, static_cast<igraph_integer_t>(adj.size()), IGRAPH_UNDIRECTED);
      igraph_vector_int_destroy(&edges);
   }
   ~Peer() { igraph_destroy(&graph); }
   Peer(const Peer&) = delete;
   Peer& operator=(const Peer&) = delete;

   std::vector<double> closeness()
   {
      igraph_vector_t res;
      igraph_vector_init(&res, 0);
      // The last argument asks for the normalised form, the inverse of the mean distance to the
      // vertices that can be reached, so other components don't enter it.
      EXPECT_EQ(igraph_closeness(&graph, &res, nullptr, nullptr, igraph_vss_all(), IGRAPH_ALL, nullptr, true),
                IGRAPH_SUCCESS);
      std::vector<double> out(VECTOR(res), VECTOR(res) + igraph_vector_size(&res));
      igraph_vector_destroy(&res);
      return out;
   }
   std::vector<double> betweenness()
   {
      igraph_vector_t res;
      igraph_vector_init(&res, 0);
      // Undirected betweenness counts a pair of vertices once, while Choice counts it from both
      // ends; hence the factor 2 in the tree test.
      EXPECT_EQ(igraph_betweenness(&graph, &res, igraph_vss_all(), false, nullptr), IGRAPH_SUCCESS);
      std::vector<double> out(VECTOR(res), VECTOR(res) + igraph_vector_size(&res));
      igraph_vector_destroy(&res);
      return out;
   }
   // The sum over ordered pairs of reachable lines at distance d >= 2 of d - 1.
   double innerLinesOfAllPaths()
   {
      igraph_matrix_t d;
      igraph_matrix_init(&d, 0, 0);
      EXPECT_EQ(igraph_distances(&graph, &d, igraph_vss_all(), igraph_vss_all(), IGRAPH_ALL), IGRAPH_SUCCESS);
      double sum = 0.0;
      const igraph_integer_t n = igraph_matrix_nrow(&d);
      for (igraph_integer_t a = 0; a < n; a++) {
         for (igraph_integer_t b = 0; b < n; b++) {
            const double dist = MATRIX(d, a, b);
            // igraph gives infinity for a pair in different components. Distances 0 and 1 have no
            // line in between; a distance of 3 adds 2.
            if (std::isfinite(dist) && dist >= 2) {
               sum += dist - 1;
            }
         }
      }
      igraph_matrix_destroy(&d);
      return sum;
   }
};

std::vector<double> analysed(const axialgraph::Adjacency& adj, const char* measure)
{
   ShapeGraph map("peer", MAP_AXIAL);
   axialgraph::fill(map, adj);
   pvector<int> radii;
   radii.push_back(-1);
   EXPECT_TRUE(map.computeAxialMeasures(nullptr, radii, true, false, false, -1, true));
   std::vector<double> out;
   for (size_t i = 0; i < adj.size(); i++) {
      out.push_back(axialgraph::column(map, static_cast<int>(i), measure));
   }
   return out;
}

// A graph of two components: a connected part and a tree.
axialgraph::Adjacency twoComponents(uint32_t seed)
{
   axialgraph::Adjacency a = axialgraph::randomConnected(70, 1.5, seed);
   axialgraph::Adjacency b = axialgraph::randomTree(30, seed + 1);
   for (auto& list : b) {
      for (int& j : list) {
         j += 70;
      }
   }
   a.insert(a.end(), b.begin(), b.end());
   return a;
}

} // namespace

TEST(AxialAgainstIgraph, MeanDepthIsTheInverseOfClosenessWithinTheComponent)
{
   std::vector<axialgraph::Adjacency> graphs;
   for (uint32_t seed = 1; seed <= 6; seed++) {
      const int n = 50 + static_cast<int>(seed) * 40;
      graphs.push_back(axialgraph::randomConnected(n, 1.2 + 0.3 * seed, seed));
      graphs.push_back(axialgraph::randomTree(n, seed + 100));
   }
   graphs.push_back(twoComponents(7));
   for (size_t g = 0; g < graphs.size(); g++) {
      Peer peer(graphs[g]);
      const std::vector<double> closeness = peer.closeness();
      const std::vector<double> meanDepth = analysed(graphs[g], "Mean Depth");
      for (size_t i = 0; i < meanDepth.size(); i++) {
         // Both sides are rounded to float first, as closeness is a double and its inverse needn't
         // round to the very same value.
         EXPECT_FLOAT_EQ(static_cast<float>(meanDepth[i]), static_cast<float>(1.0 / closeness[i]))
             << "graph " << g << " line " << i;
      }
   }
}

TEST(AxialAgainstIgraph, ChoiceOnATreeIsTwiceTheBetweenness)
{
   for (uint32_t seed = 1; seed <= 6; seed++) {
      const axialgraph::Adjacency tree = axialgraph::randomTree(50 + static_cast<int>(seed) * 40, seed + 200);
      Peer peer(tree);
      const std::vector<double> betweenness = peer.betweenness();
      const std::vector<double> choice = analysed(tree, "Choice");
      for (size_t i = 0; i < choice.size(); i++) {
         // Exact comparison works because both sides are whole numbers: with at most 290 lines
         // they stay far below the 2^24 up to which a float holds every integer.
         EXPECT_EQ(choice[i], 2.0 * betweenness[i]) << "seed " << seed << " line " << i;
      }
   }
}

TEST(AxialAgainstIgraph, ChoiceAddsUpToTheInnerLinesOfEveryOrderedPairsPath)
{
   std::vector<axialgraph::Adjacency> graphs;
   for (uint32_t seed = 1; seed <= 6; seed++) {
      graphs.push_back(axialgraph::randomConnected(50 + static_cast<int>(seed) * 40, 1.1 + 0.4 * seed, seed + 300));
   }
   graphs.push_back(twoComponents(11));
   for (size_t g = 0; g < graphs.size(); g++) {
      Peer peer(graphs[g]);
      double sum = 0.0;
      for (double c : analysed(graphs[g], "Choice")) {
         sum += c;
      }
      // Whichever shortest path a pair is given, it has d - 1 inner lines, so the sum doesn't
      // depend on the choice among equal paths.
      EXPECT_EQ(sum, peer.innerLinesOfAllPaths()) << "graph " << g;
   }
}
