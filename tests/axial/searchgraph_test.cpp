#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "axial/searchgraph.h"
#include "axial/shapegraphrun.h"
#include "foundation/pexception.h"
#include "segment_test_maps.h"

using namespace segmenttest;

namespace {

// Random links over n segments, several thousand of them so that the map
// is gathered in more than one piece: some to segments outside the map,
// walks in every direction a file may hold, turns that are not numbers or
// lie outside [0, 2].
void randomLinks(ShapeGraph& map, int n, uint32_t seed)
{
   uint32_t state = seed;
   const auto below = [&](uint32_t m) {
      state = state * 1664525u + 1013904223u;
      return (state >> 8) % m;
   };
   const int dirs[] = {1, -1, 0, 2};
   const float odd[] = {std::numeric_limits<float>::quiet_NaN(), -0.5f, 3.0f, 2.0f, 0.0f};
   std::vector<HandLink> links;
   for (int s = 0; s < n; s++) {
      for (bool forward : {true, false}) {
         const uint32_t count = below(5);
         for (uint32_t k = 0; k < count; k++) {
            const uint32_t pick = below(100);
            const int to = pick == 0 ? -1 : pick == 1 ? n + 3 : static_cast<int>(below(static_cast<uint32_t>(n)));
            const float angle =
                pick < 6 ? odd[pick % 5] : static_cast<float>(below(1u << 16)) / static_cast<float>(1u << 15);
            links.push_back({s, forward, to, dirs[below(4)], angle});
         }
      }
   }
   handMap(map, std::vector<HandSegment>(static_cast<size_t>(n), HandSegment{1.0f, 0.0f}), links);
}

uint32_t bitsOf(float f)
{
   uint32_t b;
   std::memcpy(&b, &f, sizeof b);
   return b;
}

// A link as the search sees it: the segment by search number, the walk
// on through it and the turn's bits.
std::vector<uint64_t> asSeen(const SearchGraph::Link* first, const SearchGraph::Link* last)
{
   std::vector<uint64_t> out;
   for (const SearchGraph::Link* l = first; l != last; ++l) {
      out.push_back(uint64_t{l->to} << 32 | bitsOf(l->angle));
   }
   return out;
}

} // namespace

TEST(SearchGraph, NumbersAndLinksAreThoseOfABreadthFirstWalkOverTheKeptLinks)
{
   const int n = 9500;
   ShapeGraph map("s", MAP_SEGMENT);
   randomLinks(map, n, 2024u);
   struct Case
   {
      const char* name;
      int count;
   } cases[] = {
       {"every segment", n},
       {"the last segments left out", n - 700},
       {"more segments than connectors", n + 40},
       {"one piece only", 300},
       {"none", 0},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // Built the plain way: the kept links, numbered breadth first over
      // each segment's forward then back links, then gathered by number.
      const SegmentGraph links(map, c.count);
      std::vector<uint32_t> inner, outer;
      numberBreadthFirst(
          static_cast<size_t>(c.count),
          [&](uint32_t s, auto visit) {
             for (const SegmentStep* l = links.forwardBegin(static_cast<int>(s));
                  l != links.backEnd(static_cast<int>(s)); ++l) {
                visit(static_cast<size_t>(l->segment));
             }
          },
          inner, outer);
      const auto expected = [&](const SegmentStep* first, const SegmentStep* last) {
         std::vector<uint64_t> out;
         for (const SegmentStep* l = first; l != last; ++l) {
            const uint32_t to = inner[static_cast<size_t>(l->segment)] << 2 | SearchGraph::walkOf(l->dir);
            out.push_back(uint64_t{to} << 32 | bitsOf(l->angle));
         }
         return out;
      };
      for (int threads : {1, 3, 8}) {
         SCOPED_TRACE("threads " + std::to_string(threads));
         const SearchGraph graph(map, c.count, threads);
         ASSERT_EQ(graph.size(), c.count);
         for (int i = 0; i < c.count; i++) {
            ASSERT_EQ(graph.outer(i), static_cast<int>(outer[static_cast<size_t>(i)])) << i;
            ASSERT_EQ(graph.inner(i), static_cast<int>(inner[static_cast<size_t>(i)])) << i;
            const int s = graph.outer(i);
            const uint32_t at = static_cast<uint32_t>(i);
            ASSERT_EQ(asSeen(graph.forwardBegin(at), graph.forwardEnd(at)),
                      expected(links.forwardBegin(s), links.forwardEnd(s)))
                << i;
            ASSERT_EQ(asSeen(graph.forwardEnd(at), graph.backEnd(at)), expected(links.backBegin(s), links.backEnd(s)))
                << i;
         }
      }
   }
}

TEST(SearchGraph, ACountBeyondWhatALinkCanNumberIsRefusedBeforeAnythingIsMade)
{
   ShapeGraph map("s", MAP_SEGMENT);
   randomLinks(map, 50, 7u);
   // A link's target keeps two bits for the walk: 2^30 segments cannot be
   // numbered, and asking for them must not first reserve their links.
   try {
      const SearchGraph graph(map, 1 << 30);
      FAIL() << "a graph of " << graph.size() << " segments was made";
   }
   catch (const pexception& e) {
      EXPECT_EQ(e.error_code(), pexception::MEMORY_ALLOCATION);
   }
}
