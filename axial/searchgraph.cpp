#include "axial/searchgraph.h"

#include <algorithm>
#include <limits>

#include "axial/shapegraph.h"
#include "foundation/parallelfor.h"
#include "foundation/pexception.h"

namespace {

// Segments gathered per task: enough that a task outlasts its hand-out,
// few enough that the threads share the map evenly.
constexpr size_t segmentsPerChunk = 4096;
// How many segments ahead the gathering asks for a connector, and for its
// link lists once the connector is in: each is a block of its own,
// anywhere in memory.
constexpr size_t connectorAhead = 16;
constexpr size_t listsAhead = 8;
constexpr size_t linksPerSegment = 6;

void throwTooLarge(size_t links)
{
   throw pexception(pexception::MEMORY_ALLOCATION, links * sizeof(SearchGraph::Link));
}

} // namespace

// The links of the segments [first, last) by the map's own numbers, as the
// search keeps them: links to segments outside [0, count) dropped, turns
// clamped, the target's number (not yet the search number) shifted over the
// walk.
void SearchGraph::Chunk::gather(const ShapeGraph& map, size_t first, size_t last, size_t count)
{
   const size_t connectors = std::min(last, map.connectors.size());
   const auto prefetchLists = [&](size_t s) {
      if (s < connectors) {
         const Connector& c = map.connectors[s];
         __builtin_prefetch(c.forwardLinks.data());
         __builtin_prefetch(c.backLinks.data());
      }
   };
   const auto append = [&](const SegmentLinks& list) {
      for (size_t k = 0; k < list.size(); k++) {
         const int target = list[k].key.ref;
         if (target < 0 || static_cast<size_t>(target) >= count) {
            continue;
         }
         links.push_back({static_cast<uint32_t>(target) << 2 | walkOf(list[k].key.dir),
                          SegmentGraph::clampedAngle(list[k].value)});
      }
   };
   start.clear();
   links.clear();
   start.reserve(2 * (last - first) + 1);
   // Most segments have a few links at each end.
   links.reserve(linksPerSegment * (last - first));
   for (size_t s = first; s < std::min(first + connectorAhead, connectors); s++) {
      __builtin_prefetch(&map.connectors[s]);
   }
   for (size_t s = first; s < std::min(first + listsAhead, connectors); s++) {
      prefetchLists(s);
   }
   for (size_t s = first; s < last; s++) {
      start.push_back(static_cast<uint32_t>(links.size()));
      if (s < connectors) {
         if (s + connectorAhead < connectors) {
            __builtin_prefetch(&map.connectors[s + connectorAhead]);
         }
         prefetchLists(s + listsAhead);
         append(map.connectors[s].forwardLinks);
         start.push_back(static_cast<uint32_t>(links.size()));
         append(map.connectors[s].backLinks);
      }
      else {
         start.push_back(static_cast<uint32_t>(links.size()));
      }
   }
   start.push_back(static_cast<uint32_t>(links.size()));
}

SearchGraph::SearchGraph(const ShapeGraph& map, int count, int threads)
{
   const size_t n = static_cast<size_t>(std::max(count, 0));
   // Two bits of a link's target hold the walk.
   if (n >= (size_t{1} << 30)) {
      throwTooLarge(n);
   }
   // The links by the map's numbers, gathered side by side: the map keeps
   // each segment's lists in blocks of their own, so reading them is a
   // miss in the cache after another, which threads can wait for together.
   std::vector<Chunk> chunks((n + segmentsPerChunk - 1) / segmentsPerChunk);
   parallelForBlocks(
       n, segmentsPerChunk,
       [&](size_t first, size_t last) { chunks[first / segmentsPerChunk].gather(map, first, last, n); }, threads);
   size_t total = 0;
   for (const Chunk& c : chunks) {
      total += c.links.size();
   }
   // No chunk's offsets wrapped if the whole graph's fit.
   if (total > std::numeric_limits<uint32_t>::max()) {
      throwTooLarge(total);
   }
   // Segment s's forward then back links, as gathered.
   const auto linksOf = [&](size_t s) {
      const Chunk& c = chunks[s / segmentsPerChunk];
      const size_t at = 2 * (s % segmentsPerChunk);
      return std::make_pair(c.links.data() + c.start[at], c.links.data() + c.start[at + 2]);
   };
   // The forward links, then the back links, in list order: the order in
   // which the numbering meets the neighbours is part of what the numbers
   // are.
   numberBreadthFirst(
       n,
       [&](uint32_t s, auto visit) {
          const auto [first, last] = linksOf(s);
          for (const Link* l = first; l != last; ++l) {
             visit(static_cast<size_t>(l->segment()));
          }
       },
       m_inner, m_outer,
       [&](uint32_t s) { __builtin_prefetch(linksOf(s).first); });
   m_start.resize(2 * n + 1);
   size_t at = 0;
   for (size_t i = 0; i < n; i++) {
      const Chunk& c = chunks[m_outer[i] / segmentsPerChunk];
      const size_t local = 2 * (m_outer[i] % segmentsPerChunk);
      m_start[2 * i] = static_cast<uint32_t>(at);
      at += c.start[local + 1] - c.start[local];
      m_start[2 * i + 1] = static_cast<uint32_t>(at);
      at += c.start[local + 2] - c.start[local + 1];
   }
   m_start[2 * n] = static_cast<uint32_t>(at);
   // Every segment's links land where their start says, so the threads can
   // copy them in any order.
   m_links.resize(total);
   parallelForBlocks(
       n, segmentsPerChunk,
       [&](size_t first, size_t last) {
          for (size_t i = first; i < last; i++) {
             const auto [from, to] = linksOf(m_outer[i]);
             Link* out = m_links.data() + m_start[2 * i];
             for (const Link* l = from; l != to; ++l) {
                *out++ = {m_inner[l->segment()] << 2 | (l->to & 3u), l->angle};
             }
          }
       },
       threads);
}
