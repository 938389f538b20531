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
   numberBreadthFirst(
       n,
       [&](uint32_t s, auto visit) {
          for (const SegmentStep* l = links.forwardBegin(static_cast<int>(s)); l != links.backEnd(static_cast<int>(s));
               ++l) {
             visit(static_cast<size_t>(l->segment));
          }
       },
       m_inner, m_outer);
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
