/*
 * Creates, opens, saves and edits graph documents for a plugin host, which sees maps and attribute
 * tables only through wrappers. Copies of a file handle share one counted organizer that holds the
 * document, the wrappers and the walk cursors, so stepping through the maps in one copy moves the
 * others too. The members that use the document run inside withDocument, which turns a missing
 * document or an exception into a failure value. A wrapper passed in by the host is first matched
 * to a map of this document, and the work stops when there is no match. New and opened documents
 * belong to their file, while one given through setData stays the host's.
 */
#include <ctime>
#include <fstream>
#include <memory>

#include "document/metagraph.h"
#include "plugin/organizer.h"

DPoint::DPoint() : x(0.0), y(0.0) {}
DPoint::DPoint(double x_, double y_) : x(x_), y(y_) {}
DPoint& DPoint::operator=(const DPoint& other)
{
   x = other.x;
   y = other.y;
   return *this;
}

DLine::DLine() = default;
DLine::DLine(const DPoint& a_, const DPoint& b_) : a(a_), b(b_) {}
DLine& DLine::operator=(const DLine& other)
{
   a = other.a;
   b = other.b;
   return *this;
}

namespace {

// Gives back one share of an organizer; the last share deletes it.
void releaseOrganizer(IGraphOrganizer* organizer)
{
   // fetch_sub returns the count before the subtraction: with two handles the first release sees 2
   // and leaves the organizer, the second sees 1 and deletes it.
   if (organizer != nullptr && organizer->m_handles.fetch_sub(1) == 1) {
      delete organizer;
   }
}

// Today as two-digit month, day and year, as the platform's short date.
pstring shortDate()
{
   std::time_t now = std::time(nullptr);
   std::tm parts{};
   // localtime_r fills the caller's own struct instead of a buffer shared between threads. A
   // failure gives an empty text, so a new document can still be made without its date.
   if (localtime_r(&now, &parts) == nullptr) {
      return pstring();
   }
   char text[16];
   // The text takes eight characters and a closing null, nine bytes, so it fits; strftime returns
   // 0 when a text does not.
   if (std::strftime(text, sizeof(text), "%m/%d/%y", &parts) == 0) {
      return pstring();
   }
   return pstring(text);
}

// Runs a member's work on the file's document; the failure value without
// one, or when the work throws.
template <class R, class F>
R withDocument(IGraphOrganizer* organizer, R failure, F&& work) noexcept
{
   // This function is noexcept, so an exception that got past guarded would end the host's
   // process.
   return guarded(failure, [&]() -> R {
      if (organizer == nullptr || organizer->m_graph == nullptr) {
         return failure;
      }
      return work();
   });
}

} // namespace

IGraphFile::IGraphFile() : m_organizer(nullptr)
{
   // If the allocation fails the pointer stays null and the handle can still be used: its members
   // then return their failure values.
   m_organizer = guarded<IGraphOrganizer*>(nullptr, [] { return new IGraphOrganizer; });
}

IGraphFile::IGraphFile(const IGraphFile& other) : m_organizer(other.m_organizer)
{
   if (m_organizer != nullptr) {
      m_organizer->m_handles.fetch_add(1);
   }
}

IGraphFile& IGraphFile::operator=(const IGraphFile& other)
{
   // Handles that already share an organizer keep their shares as they are. Otherwise the new
   // share is added before the old one is given back, so the other organizer is held throughout.
   if (this != &other && m_organizer != other.m_organizer) {
      if (other.m_organizer != nullptr) {
         other.m_organizer->m_handles.fetch_add(1);
      }
      guardedVoid([&] { releaseOrganizer(m_organizer); });
      m_organizer = other.m_organizer;
   }
   return *this;
}

IGraphFile::~IGraphFile()
{
   guardedVoid([&] { releaseOrganizer(m_organizer); });
}

void IGraphFile::setData(void* document)
{
   guardedVoid([&] {
      if (m_organizer != nullptr) {
         // The false leaves the document with the host; owningFile passes true to hand it over.
         m_organizer->attach(static_cast<MetaGraph*>(document), false);
      }
   });
}

bool IGraphFile::save(const char* path)
{
   return withDocument<bool>(m_organizer, false, [&]() -> bool {
      if (path == nullptr) {
         return false;
      }
      MetaGraph& graph = *m_organizer->m_graph;
      // The state bit of each kind of map that is present is set before the document is written. A
      // kind without maps has its bit left as it was.
      if (graph.getPointMaps().size() > 0) {
         graph.setStateBits(MetaGraph::POINTMAPS);
      }
      if (graph.getDataMaps().size() > 0) {
         graph.setStateBits(MetaGraph::DATAMAPS);
      }
      if (graph.getShapeGraphs().size() > 0) {
         graph.setStateBits(MetaGraph::SHAPEGRAPHS);
      }
      return graph.write(pstring(path), MetaGraph::CURRENT_VERSION, false) == 0;
   });
}

int IGraphFile::getShapeMapCount()
{
   return withDocument<int>(m_organizer, -1, [&]() -> int {
      MetaGraph& graph = *m_organizer->m_graph;
      // Both kinds are counted together because the shape map walk goes through both: 2 shape
      // graphs and 3 data maps give 5.
      return static_cast<int>(graph.getShapeGraphs().size() + graph.getDataMaps().size());
   });
}

int IGraphFile::getVGAMapCount()
{
   return withDocument<int>(m_organizer, -1, [&]() -> int {
      return static_cast<int>(m_organizer->m_graph->getPointMaps().size());
   });
}

namespace {

// The shape map at a cursor counting through the shape graphs, then the
// data maps; null (and the cursor -1) past the end.
IShapeMap* shapeMapAt(IGraphOrganizer& o)
{
   ShapeGraphs& graphs = o.m_graph->getShapeGraphs();
   ShapeMaps<ShapeMap>& data = o.m_graph->getDataMaps();
   const size_t cursor = static_cast<size_t>(o.m_shapeCursor);
   // The signed cursor is tested as well, since -1 turns into a huge number when cast to size_t
   // and the sum below should not be relied on to reject it.
   if (o.m_shapeCursor >= 0 && cursor < graphs.size()) {
      return o.wrap(&graphs.at(cursor));
   }
   if (o.m_shapeCursor >= 0 && cursor < graphs.size() + data.size()) {
      // With 2 shape graphs and 3 data maps, cursors 2 to 4 read data maps 0 to 2, and 5 ends the
      // walk.
      return o.wrap(&data.at(cursor - graphs.size()));
   }
   // The next getNextShapeMap call raises this to 0, so a walk that has ended starts again at the
   // first map.
   o.m_shapeCursor = -1;
   return nullptr;
}

// The same walk for point maps. It has a cursor of its own, so a host can walk both kinds side by
// side.
IVGAMap* pointMapAt(IGraphOrganizer& o)
{
   PointMaps& maps = o.m_graph->getPointMaps();
   if (o.m_pointCursor >= 0 && static_cast<size_t>(o.m_pointCursor) < maps.size()) {
      return o.wrap(&maps.at(static_cast<size_t>(o.m_pointCursor)));
   }
   o.m_pointCursor = -1;
   return nullptr;
}

} // namespace

IShapeMap* IGraphFile::getFirstShapeMap()
{
   return withDocument<IShapeMap*>(m_organizer, nullptr, [&]() -> IShapeMap* {
      m_organizer->m_shapeCursor = 0;
      return shapeMapAt(*m_organizer);
   });
}

IShapeMap* IGraphFile::getNextShapeMap()
{
   return withDocument<IShapeMap*>(m_organizer, nullptr, [&]() -> IShapeMap* {
      m_organizer->m_shapeCursor++;
      return shapeMapAt(*m_organizer);
   });
}

IVGAMap* IGraphFile::getFirstVGAMap()
{
   return withDocument<IVGAMap*>(m_organizer, nullptr, [&]() -> IVGAMap* {
      m_organizer->m_pointCursor = 0;
      return pointMapAt(*m_organizer);
   });
}

IVGAMap* IGraphFile::getNextVGAMap()
{
   return withDocument<IVGAMap*>(m_organizer, nullptr, [&]() -> IVGAMap* {
      m_organizer->m_pointCursor++;
      return pointMapAt(*m_organizer);
   });
}

namespace {

// 0 in front, 1 behind, -1 not drawn or not the displayed map of its kind.
int viewOrder(int viewClass, int kindBits, int frontBit, bool displayed)
{
   if ((viewClass & kindBits) == 0 || !displayed) {
      return -1;
   }
   // Only the front bit alone counts as in front; with both the front and the back bit set the
   // answer is 1.
   return (viewClass & kindBits) == frontBit ? 0 : 1;
}

} // namespace

int IGraphFile::getViewOrder(IShapeMap* map)
{
   return withDocument<int>(m_organizer, -1, [&]() -> int {
      MetaGraph& graph = *m_organizer->m_graph;
      int kind = 0;
      int index = -1;
      // The result of mapOf goes on untested, so this relies on locate to refuse a map that is not
      // in the document. On success it fills in the kind and the position within that kind's list.
      if (!m_organizer->locate(m_organizer->mapOf(map), kind, index)) {
         return -1;
      }
      if (kind == MetaGraph::VIEWDATA) {
         return viewOrder(graph.getViewClass(), MetaGraph::VIEWDATA | MetaGraph::VIEWBACKDATA,
                          MetaGraph::VIEWDATA, graph.getDataMaps().displayedMap == index);
      }
      // Any kind other than VIEWDATA is taken as a shape graph, whose place in the view is held by
      // the axial bits.
      return viewOrder(graph.getViewClass(), MetaGraph::VIEWAXIAL | MetaGraph::VIEWBACKAXIAL,
                       MetaGraph::VIEWAXIAL, graph.getShapeGraphs().displayedMap == index);
   });
}

int IGraphFile::getViewOrder(IVGAMap* map)
{
   return withDocument<int>(m_organizer, -1, [&]() -> int {
      MetaGraph& graph = *m_organizer->m_graph;
      int index = -1;
      if (!m_organizer->locate(m_organizer->mapOf(map), index)) {
         return -1;
      }
      return viewOrder(graph.getViewClass(), MetaGraph::VIEWVGA | MetaGraph::VIEWBACKVGA,
                       MetaGraph::VIEWVGA, graph.getPointMaps().m_displayedMap == index);
   });
}

IAttributes* IGraphFile::getAttributes(IShapeMap* map)
{
   return withDocument<IAttributes*>(m_organizer, nullptr, [&]() -> IAttributes* {
      if (map == nullptr) {
         return nullptr;
      }
      // Only this file's own wrappers, never a host's copy of one.
      pqmap<ShapeMap*, IShapeMap>& wrappers = m_organizer->m_shapeWrappers;
      // The wrappers are stored under their maps, so getting from a wrapper back to its map takes
      // a pass over all entries, comparing addresses.
      for (size_t i = 0; i < wrappers.size(); i++) {
         if (&wrappers.value(i) == map) {
            // In IAttributes::setData, 12 has no 0x2 bit and makes rows plain indices. Point maps
            // pass 2 below, which makes rows keys.
            return m_organizer->wrap(&wrappers.key(i)->attributes, 12);
         }
      }
      return nullptr;
   });
}

IAttributes* IGraphFile::getAttributes(IVGAMap* map)
{
   return withDocument<IAttributes*>(m_organizer, nullptr, [&]() -> IAttributes* {
      if (map == nullptr) {
         return nullptr;
      }
      pqmap<PointMap*, IVGAMap>& wrappers = m_organizer->m_pointWrappers;
      for (size_t i = 0; i < wrappers.size(); i++) {
         if (&wrappers.value(i) == map) {
            return m_organizer->wrap(&wrappers.key(i)->getAttributeTable(), 2);
         }
      }
      return nullptr;
   });
}

IShapeMap* IGraphFile::insertShapeMap(const char* name, int type)
{
   return withDocument<IShapeMap*>(m_organizer, nullptr, [&]() -> IShapeMap* {
      if (name == nullptr) {
         return nullptr;
      }
      // Tested before anything is added, so a refused type leaves the document unchanged.
      // MAP_ALLLINE is not accepted here, though makeSegmentMapFromAxialMap takes such a map as
      // its source.
      if (type != MAP_DATA && type != MAP_CONVEX && type != MAP_AXIAL && type != MAP_SEGMENT &&
          type != MAP_MURN) {
         return nullptr;
      }
      MetaGraph& graph = *m_organizer->m_graph;
      ShapeMap* map = nullptr;
      if (type == MAP_DATA) {
         const int index = graph.addDataMap(pstring(name));
         // An index outside the list leaves map null, so a failed addition ends in the null return
         // below instead of reaching at().
         if (index >= 0 && static_cast<size_t>(index) < graph.getDataMaps().size()) {
            map = &graph.getDataMaps().at(static_cast<size_t>(index));
         }
      } else {
         const int index = graph.addShapeGraph(pstring(name), type);
         if (index >= 0 && static_cast<size_t>(index) < graph.getShapeGraphs().size()) {
            map = &graph.getShapeGraphs().at(static_cast<size_t>(index));
         }
      }
      if (map == nullptr) {
         return nullptr;
      }
      IShapeMap* wrapper = m_organizer->wrap(map);
      Rect2f extent = graph.getBoundingBox();
      // A document without any extent yet gives the grid nothing to cover, so a square from -50 to
      // 50 on both axes is used, 100 units wide.
      if (extent.isNull()) {
         extent = Rect2f(Point2f(-50.0, -50.0), Point2f(50.0, 50.0));
      }
      map->initGrid(0, extent);
      map->editable = 1;
      return wrapper;
   });
}

namespace {

// A new data map read from a MapInfo pair; null, with no map left behind,
// when the pair does not open or does not import.
ShapeMap* importMapInfoPair(MetaGraph& graph, const char* file, const char* name)
{
   // The path comes without its extension: "roads" opens roads.mif and roads.mid. Both must open
   // before a map is added, so a missing half leaves the document as it was.
   std::ifstream mif(std::string(file) + ".mif", std::ios::binary);
   std::ifstream mid(std::string(file) + ".mid", std::ios::binary);
   if (!mif.is_open() || !mid.is_open()) {
      return nullptr;
   }
   ShapeMaps<ShapeMap>& maps = graph.getDataMaps();
   const int64_t index = maps.addMap(pstring(name), MAP_DATA);
   int result = -1;
   try {
      result = maps.at(static_cast<size_t>(index)).importMapInfo(mif, mid);
   } catch (...) {
      // A throw is treated as a failed import, so it reaches the removal below. If it went
      // straight out, the half-read map would stay in the document.
      result = -1;
   }
   if (result == 0 || result == 5) {
      return &maps.at(static_cast<size_t>(index));
   }
   maps.removeMap(index);
   return nullptr;
}

} // namespace

IShapeMap* IGraphFile::importMap(const char* file, const char* type, const char* name)
{
   return withDocument<IShapeMap*>(m_organizer, nullptr, [&]() -> IShapeMap* {
      if (file == nullptr || type == nullptr || name == nullptr) {
         return nullptr;
      }
      MetaGraph& graph = *m_organizer->m_graph;
      const pstring kind(type);
      if (kind == pstring("MIF")) {
         return m_organizer->wrap(importMapInfoPair(graph, file, name));
      }
      // Any other kind is refused before the file is opened.
      if (kind != pstring("TXT") && kind != pstring("CSV")) {
         return nullptr;
      }
      std::ifstream table(file, std::ios::binary);
      if (!table.is_open()) {
         return nullptr;
      }
      // The last argument tells the two text formats apart: true for CSV, false for TXT.
      const int index = graph.importTextTable(table, pstring(name), kind == pstring("CSV"));
      if (index < 0 || static_cast<size_t>(index) >= graph.getDataMaps().size()) {
         return nullptr;
      }
      return m_organizer->wrap(&graph.getDataMaps().at(static_cast<size_t>(index)));
   });
}

namespace {

// The push of one map's column into another's, once both wrappers are known
// to be this file's and every name has been checked; no column is made
// unless the push will run.
bool pushBetween(IGraphOrganizer& o, int sourceClass, int sourceIndex, AttributeTable& source,
                 int destClass, int destIndex, AttributeTable& dest, const char* sourceColumn,
                 const char* destColumn, int function)
{
   if (sourceColumn == nullptr) {
      return false;
   }
   // A map pushed into itself would read values as it overwrites them.
   if (&source == &dest) {
      return false;
   }
   int sourceCol = -1;
   // The reference column is tested by name first, because the -1 it is passed on as is also what
   // getColumnIndex gives for an unknown name.
   if (!namesRefColumn(source, sourceColumn)) {
      sourceCol = source.getColumnIndex(pstring(sourceColumn));
      if (sourceCol == -1) {
         return false;
      }
   }
   // -2 is passed on when the host names no destination column. It differs from -1, which below
   // means a named column that does not exist yet.
   int destCol = -2;
   if (destColumn != nullptr) {
      // The reference column may be read as a source but is refused as a destination.
      if (namesRefColumn(dest, destColumn)) {
         return false;
      }
      destCol = dest.getColumnIndex(pstring(destColumn));
      if (destCol != -1 && dest.getColumn(destCol).locked) {
         return false;
      }
      if (destCol == -1) {
         // The two tables are known to differ by now, so adding a column here cannot shift the
         // source index found above.
         destCol = dest.insertColumn(pstring(destColumn));
      }
   }
   o.m_graph->pushValuesToMap(sourceClass, sourceIndex, destClass, destIndex, sourceCol, destCol,
                              function, false);
   return true;
}

} // namespace

bool IGraphFile::pushValuesToMap(IShapeMap* source, IShapeMap* dest, const char* sourceColumn,
                                 const char* destColumn, int function)
{
   return withDocument<bool>(m_organizer, false, [&]() -> bool {
      ShapeMap* from = m_organizer->mapOf(source);
      ShapeMap* to = m_organizer->mapOf(dest);
      int fromClass = 0, fromIndex = -1, toClass = 0, toIndex = -1;
      // Both maps have to be found before the call below dereferences them; a failure on either
      // side ends the push before any column is made.
      if (!m_organizer->locate(from, fromClass, fromIndex) ||
          !m_organizer->locate(to, toClass, toIndex)) {
         return false;
      }
      return pushBetween(*m_organizer, fromClass, fromIndex, from->attributes, toClass, toIndex,
                         to->attributes, sourceColumn, destColumn, function);
   });
}

bool IGraphFile::pushValuesToMap(IShapeMap* source, IVGAMap* dest, const char* sourceColumn,
                                 const char* destColumn, int function)
{
   return withDocument<bool>(m_organizer, false, [&]() -> bool {
      ShapeMap* from = m_organizer->mapOf(source);
      PointMap* to = m_organizer->mapOf(dest);
      int fromClass = 0, fromIndex = -1, toIndex = -1;
      if (!m_organizer->locate(from, fromClass, fromIndex) || !m_organizer->locate(to, toIndex)) {
         return false;
      }
      // Point maps have a single class, VIEWVGA, so locate gives only an index for them.
      return pushBetween(*m_organizer, fromClass, fromIndex, from->attributes, MetaGraph::VIEWVGA,
                         toIndex, to->getAttributeTable(), sourceColumn, destColumn, function);
   });
}

bool IGraphFile::pushValuesToMap(IVGAMap* source, IShapeMap* dest, const char* sourceColumn,
                                 const char* destColumn, int function)
{
   return withDocument<bool>(m_organizer, false, [&]() -> bool {
      PointMap* from = m_organizer->mapOf(source);
      ShapeMap* to = m_organizer->mapOf(dest);
      int fromIndex = -1, toClass = 0, toIndex = -1;
      if (!m_organizer->locate(from, fromIndex) || !m_organizer->locate(to, toClass, toIndex)) {
         return false;
      }
      return pushBetween(*m_organizer, MetaGraph::VIEWVGA, fromIndex, from->getAttributeTable(),
                         toClass, toIndex, to->attributes, sourceColumn, destColumn, function);
   });
}

namespace {

// A shape graph made by a conversion: shown in front, as the document's own
// conversions leave it, and handed out through its wrapper.
IShapeMap* madeShapeGraph(IGraphOrganizer& o, int index)
{
   MetaGraph& graph = *o.m_graph;
   ShapeGraphs& graphs = graph.getShapeGraphs();
   // An index outside the list is taken as a conversion that made nothing, and the view is left as
   // it was.
   if (index < 0 || static_cast<size_t>(index) >= graphs.size()) {
      return nullptr;
   }
   graph.setStateBits(MetaGraph::SHAPEGRAPHS);
   // Shape graphs are shown through the axial view, the same bits that getViewOrder reads for
   // them.
   graph.setViewClassWord(MetaGraph::bringToFront(graph.getViewClass(), MetaGraph::VIEWAXIAL));
   return o.wrap(&graphs.at(static_cast<size_t>(index)));
}

} // namespace

IShapeMap* IGraphFile::makeAxialMapFromBaseMap(IComm* comm, IShapeMap* baseMap, const char* name)
{
   return withDocument<IShapeMap*>(m_organizer, nullptr, [&]() -> IShapeMap* {
      if (name == nullptr) {
         return nullptr;
      }
      // Lives until the work returns, so the channel stays held for the whole conversion. A null
      // comm is allowed and gets a private channel.
      RunChannel channel(comm);
      if (channel.get() == nullptr) {
         return nullptr;
      }
      ShapeMap* base = m_organizer->mapOf(baseMap);
      int kind = 0, index = -1;
      // The kind is filled in but not tested, so both data maps and shape graphs can serve as the
      // base.
      if (!m_organizer->locate(base, kind, index)) {
         return nullptr;
      }
      const int made = m_organizer->m_graph->getShapeGraphs().makeAxialMapFromDataMap(
          channel.get(), pstring(name), *base, true);
      return madeShapeGraph(*m_organizer, made);
   });
}

IShapeMap* IGraphFile::makeSegmentMapFromAxialMap(IComm* comm, IShapeMap* axialMap, const char* name,
                                                  double stubFraction)
{
   return withDocument<IShapeMap*>(m_organizer, nullptr, [&]() -> IShapeMap* {
      if (name == nullptr) {
         return nullptr;
      }
      RunChannel channel(comm);
      if (channel.get() == nullptr) {
         return nullptr;
      }
      ShapeMap* axial = m_organizer->mapOf(axialMap);
      // The map type is read before locate runs, so null has to be ruled out here first.
      if (axial == nullptr || (axial->mapType != MAP_AXIAL && axial->mapType != MAP_ALLLINE)) {
         return nullptr;
      }
      int kind = 0, index = -1;
      // The kind matters because the index is used on the shape graphs below; a data map's index
      // would pick an unrelated graph there.
      if (!m_organizer->locate(axial, kind, index) || kind != MetaGraph::VIEWAXIAL) {
         return nullptr;
      }
      ShapeGraphs& graphs = m_organizer->m_graph->getShapeGraphs();
      // The conversion takes no source argument, so the source is chosen by making it the
      // displayed map first. It stays displayed even when the conversion fails.
      graphs.setDisplayedMap(index);
      const int made = graphs.makeSegmentMapFromAxialMap(pstring(name), true, true, stubFraction);
      return madeShapeGraph(*m_organizer, made);
   });
}

namespace {

// A file that owns the given document; null when it could not be made (the
// document is then deleted).
IGraphFile* owningFile(std::unique_ptr<MetaGraph> graph)
{
   auto file = std::make_unique<IGraphFile>();
   IGraphOrganizer* organizer = GraphFileAccess::organizer(*file);
   // The file's constructor leaves a null organizer when its allocation fails, so a file that was
   // made may still be unable to hold a document.
   if (organizer == nullptr) {
      return nullptr;
   }
   // Ownership passes to the organizer here, so the local pointer gives the document up; otherwise
   // it would be deleted twice.
   organizer->attach(graph.release(), true);
   return file.release();
}

} // namespace

IGraphFile* newGraphFile()
{
   return guarded<IGraphFile*>(nullptr, [] {
      // Held by a unique_ptr until it is attached, so a throw while the fields are filled in frees
      // the document.
      auto graph = std::make_unique<MetaGraph>();
      graph->author = "Name";
      graph->organization = "Organisation";
      graph->create_date = shortDate();
      graph->create_program = "Vemo.dll version";
      return owningFile(std::move(graph));
   });
}

IGraphFile* openGraphFile(const char* path)
{
   return guarded<IGraphFile*>(nullptr, [&]() -> IGraphFile* {
      if (path == nullptr) {
         return nullptr;
      }
      // The file is read into a document that no handle has yet, so a refused one is simply
      // deleted on return.
      auto graph = std::make_unique<MetaGraph>();
      // Files that read with a warning (slight errors, converted from an
      // older version) are refused: a host gets no warning to show.
      if (graph->read(pstring(path)) != MetaGraph::READ_OK) {
         return nullptr;
      }
      return owningFile(std::move(graph));
   });
}

void closeGraphFile(IGraphFile*& file)
{
   // Deletes one handle and gives back its share; the document stays open while copies of the
   // handle still hold the organizer. A null pointer is accepted.
   guardedVoid([&] { delete file; });
   // Done outside guardedVoid, so the caller's pointer is null whatever happened in the delete.
   file = nullptr;
}
