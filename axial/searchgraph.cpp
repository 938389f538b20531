#include "axial/searchgraph.h"

#include <limits>

#include "foundation/pexception.h"

SearchGraph::SearchGraph(const ShapeGraph& map, int count)
{
   const SegmentGraph links(map, count);
   const size_t n = static_cast<size_t>(links.size());
   const size_t total = n == 0 ? 0 : static_cast<size_t>(links.backEnd(links.size() - 1) - links.forwardBegin(0));
   // Two bits of a link's target hold the walk.
   if (n >= (size_t{1} << 30) || total > std::numeric_limits<uint32_t>::max()) {
      throw pexception(pexception::MEMORY_ALLOCATION, total * sizeof(Link));
   }
   const uint32_t none = std::numeric_limits<uint32_t>::max();
   m_inner.assign(n, none);
   m_outer.reserve(n);
   for (size_t root = 0; root < n; root++) {
      if (m_inner[root] != none) {
         continue;
      }
      // Breadth first from the lowest segment not yet numbered; m_outer is
      // the queue.
      size_t next = m_outer.size();
      m_inner[root] = static_cast<uint32_t>(m_outer.size());
      m_outer.push_back(static_cast<uint32_t>(root));
      while (next < m_outer.size()) {
         const int s = static_cast<int>(m_outer[next++]);
         for (const SegmentStep* l = links.forwardBegin(s); l != links.backEnd(s); ++l) {
            const size_t t = static_cast<size_t>(l->segment);
            if (m_inner[t] == none) {
               m_inner[t] = static_cast<uint32_t>(m_outer.size());
               m_outer.push_back(static_cast<uint32_t>(t));
            }
         }
      }
   }
   m_start.reserve(2 * n + 1);
   m_links.reserve(total);
   const auto append = [&](const SegmentStep* first, const SegmentStep* last) {
      for (const SegmentStep* l = first; l != last; ++l) {
         m_links.push_back({m_inner[static_cast<size_t>(l->segment)] << 2 | walkOf(l->dir), l->angle});
      }
   };
   for (size_t i = 0; i < n; i++) {
      const int s = static_cast<int>(m_outer[i]);
      m_start.push_back(static_cast<uint32_t>(m_links.size()));
      append(links.forwardBegin(s), links.forwardEnd(s));
      m_start.push_back(static_cast<uint32_t>(m_links.size()));
      append(links.backBegin(s), links.backEnd(s));
   }
   m_start.push_back(static_cast<uint32_t>(m_links.size()));
}
