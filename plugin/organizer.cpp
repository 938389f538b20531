/*
 * Gives a graph document's maps and tables one host-side wrapper each, and finds the map behind a
 * wrapper that a host passes back. A first request inserts the wrapper under the object's address
 * and, for maps, enters the wrapper's own address in a reverse index that mapOf searches.
 * Replacing the document empties these tables before an owned old one is deleted. The functions at
 * the end translate between column names and display numbers.
 */
#include "plugin/organizer.h"

#include "document/metagraph.h"

IGraphOrganizer::~IGraphOrganizer()
{
   releaseWrappers();
   if (m_ownsGraph == 1) {
      delete m_graph;
   }
}

// The reverse indices are keyed by addresses inside the wrapper maps, so they go first. A wrapper
// pointer that a host still holds is invalid after this call.
void IGraphOrganizer::releaseWrappers()
{
   m_pointIndex.clear_and_free();
   m_shapeIndex.clear_and_free();
   m_pointWrappers.clear_and_free();
   m_shapeWrappers.clear_and_free();
   m_tableWrappers.clear_and_free();
   m_pointCursor = -1;
   m_shapeCursor = -1;
}

void IGraphOrganizer::attach(MetaGraph* graph, bool owns)
{
   // Attaching the document already held must stop here, or an owned one would be deleted and then
   // stored again. The ownership flag stays as it was, whatever owns says.
   if (graph == m_graph) {
      return;
   }
   releaseWrappers();
   if (m_ownsGraph == 1) {
      delete m_graph;
   }
   m_graph = graph;
   m_ownsGraph = owns ? 1 : 0;
}

namespace {

// The stored wrapper of an object, made on first request; the reverse index
// (when given) learns the new wrapper's address.
template <class Object, class Wrapper, class Index>
Wrapper* wrapperOf(pqmap<Object*, Wrapper>& wrappers, Index* index, Object* object)
{
   if (object == nullptr) {
      return nullptr;
   }
   const int64_t found = wrappers.find_index(object);
   if (found != -1) {
      return &wrappers.value(static_cast<size_t>(found));
   }
   const int64_t at = wrappers.insert_sorted(object, Wrapper(), 0);
   Wrapper* wrapper = &wrappers.value(static_cast<size_t>(at));
   if (index != nullptr) {
      index->insert_sorted(wrapper, object, 0);
   }
   return wrapper;
}

// The wrapper's address serves purely as a search key and is not followed here, so a pointer from
// another file gives null.
template <class Wrapper, class Object>
Object* objectOf(pqmap<Wrapper*, Object*>& index, Wrapper* wrapper)
{
   if (wrapper == nullptr) {
      return nullptr;
   }
   const int64_t found = index.find_index(wrapper);
   return found == -1 ? nullptr : index.value(static_cast<size_t>(found));
}

template <class List, class Map>
int positionIn(List& list, const Map* map)
{
   for (size_t i = 0; i < list.size(); i++) {
      if (&list.at(i) == map) {
         return static_cast<int>(i);
      }
   }
   return -1;
}

} // namespace

IVGAMap* IGraphOrganizer::wrap(PointMap* map)
{
   IVGAMap* wrapper = wrapperOf(m_pointWrappers, &m_pointIndex, map);
   if (wrapper != nullptr) {
      wrapper->setData(map);
   }
   return wrapper;
}

IShapeMap* IGraphOrganizer::wrap(ShapeMap* map)
{
   IShapeMap* wrapper = wrapperOf(m_shapeWrappers, &m_shapeIndex, map);
   if (wrapper != nullptr) {
      // Sets the map pointer alone, so the cursors of a walk in progress survive a repeated
      // request.
      wrapper->setData(map);
   }
   return wrapper;
}

IAttributes* IGraphOrganizer::wrap(AttributeTable* table, int flags)
{
   // Must be found out before wrapperOf inserts the table. Only a new wrapper takes the flags; a
   // later call with other flags changes nothing.
   const bool made = table != nullptr && m_tableWrappers.find_index(table) == -1;
   IAttributes* wrapper =
       wrapperOf(m_tableWrappers, static_cast<pqmap<IAttributes*, AttributeTable*>*>(nullptr), table);
   if (made) {
      wrapper->setData(table, flags);
   }
   return wrapper;
}

PointMap* IGraphOrganizer::mapOf(IVGAMap* wrapper)
{
   return objectOf(m_pointIndex, wrapper);
}

ShapeMap* IGraphOrganizer::mapOf(IShapeMap* wrapper)
{
   return objectOf(m_shapeIndex, wrapper);
}

bool IGraphOrganizer::locate(ShapeMap* map, int& viewClass, int& index)
{
   if (m_graph == nullptr || map == nullptr) {
      return false;
   }
   index = positionIn(m_graph->getDataMaps(), map);
   if (index != -1) {
      viewClass = MetaGraph::VIEWDATA;
      return true;
   }
   index = positionIn(m_graph->getShapeGraphs(), map);
   if (index != -1) {
      viewClass = MetaGraph::VIEWAXIAL;
      return true;
   }
   return false;
}

bool IGraphOrganizer::locate(PointMap* map, int& index)
{
   if (m_graph == nullptr || map == nullptr) {
      return false;
   }
   index = positionIn(m_graph->getPointMaps(), map);
   return index != -1;
}

bool namesRefColumn(const AttributeTable& table, const char* name)
{
   return name != nullptr &&
          (pstring(name) == pstring("Ref Number") || pstring(name) == table.refColumnName);
}

const char* displayedColumnName(AttributeTable& table, int column)
{
   if (column == -1) {
      return table.refColumnName.c_str();
   }
   if (column < 0 || column >= table.getColumnCount()) {
      return nullptr;
   }
   return table.getColumn(column).name.c_str();
}

int columnToDisplay(AttributeTable& table, const char* name)
{
   if (name == nullptr) {
      return -2;
   }
   if (namesRefColumn(table, name)) {
      return -1;
   }
   const int column = table.getColumnIndex(pstring(name));
   // -1 already means the reference column, so a failed search is turned into -2.
   return column == -1 ? -2 : column;
}
