/*
 * Packs a map's links into SegmentGraph's two arrays: the constructors fix m_count, by which
 * appendLinks filters targets, and then gather fills m_steps segment by segment while noting in
 * m_start where each list begins.
 */
#include "axial/shapegraphrun.h"

#include <algorithm>

#include "axial/shapegraph.h"

SegmentGraph::SegmentGraph(const ShapeGraph& map) : m_count(static_cast<int>(map.connectors.size()))
{
   gather(map);
}

SegmentGraph::SegmentGraph(const ShapeGraph& map, int count) : m_count(std::max(count, 0))
{
   gather(map);
}

void SegmentGraph::gather(const ShapeGraph& map)
{
   m_start.assign(2 * static_cast<size_t>(m_count) + 1, 0);
   for (int i = 0; i < m_count; i++) {
      const size_t at = static_cast<size_t>(i);
      m_start[2 * at] = m_steps.size();
      if (at < map.connectors.size()) {
         appendLinks(map.connectors[at].forwardLinks);
      }
      m_start[2 * at + 1] = m_steps.size();
      if (at < map.connectors.size()) {
         appendLinks(map.connectors[at].backLinks);
      }
   }
   // Closes the last back list, which backEnd reads. One segment with 2 forward links and 1 back
   // link gives 0, 2, 3.
   m_start[2 * static_cast<size_t>(m_count)] = m_steps.size();
}

void SegmentGraph::appendLinks(const SegmentLinks& links)
{
   for (size_t k = 0; k < links.size(); k++) {
      const int target = links[k].key.ref;
      if (target < 0 || target >= m_count) {
         continue;
      }
      m_steps.push_back({target, links[k].key.dir, clampedAngle(links[k].value)});
   }
}
