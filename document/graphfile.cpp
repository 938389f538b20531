#include <new>
#include <string>
#include <utility>
#include <vector>

#include "document/datalayers.h"
#include "document/filesave.h"
#include "document/metagraph.h"
#include "foundation/binaryio.h"
#include "foundation/filereadbuffer.h"

namespace {

constexpr char MAGIC[3] = {'g', 'r', 'f'};
// The smallest a shape map can be in its binary form: a name length, type,
// two flags, region and the grid size, at least.
constexpr uint64_t MIN_SHAPEMAP_BYTES = 4 + 4 + 2 + 32 + 8;

// Leaves the reading of a file with a result code.
struct ReadResult
{
   int code;
};

void damaged() { throw pexception(pexception::STREAM_READ); }

void readText(std::istream& stream, pstring& text)
{
   if (!text.read(stream)) {
      damaged();
   }
}

void readProperties(std::istream& stream, FileProperties& p)
{
   for (pstring* text : {&p.author, &p.organization, &p.create_date, &p.create_program, &p.title,
                         &p.location, &p.description}) {
      readText(stream, *text);
   }
}

void writeProperties(std::ostream& stream, const FileProperties& p)
{
   for (const pstring* text : {&p.author, &p.organization, &p.create_date, &p.create_program,
                               &p.title, &p.location, &p.description}) {
      text->write(stream);
   }
}

void readLayer(std::istream& stream, int version, SpacePixelGroup<ShapeMap>& set)
{
   set.push_back(ShapeMap(pstring(), 0));
   if (!set.tail().read(stream, version, true)) {
      damaged();
   }
}

int32_t readNonNegative(std::istream& stream, uint64_t recordBytes)
{
   int32_t count = binaryio::read<int32_t>(stream);
   if (count < 0) {
      damaged();
   }
   binaryio::checkCount(stream, static_cast<uint64_t>(count), recordBytes);
   return count;
}

// A drawing list or set without a name is read as "<unknown>", and written
// so: the first save of a document then writes what every later one does.
const pstring& storedName(const pstring& name)
{
   static const pstring unknown("<unknown>");
   return name.empty() ? unknown : name;
}

void readDrawing(std::istream& stream, int version, DrawingFileSets& drawing)
{
   const pstring unknown("<unknown>");
   if (version >= 80) {
      readText(stream, drawing.m_name);
      drawing.m_region.read(stream);
      // A set holds at least its name length, region and layer count.
      int32_t sets = readNonNegative(stream, 4 + 32 + 4);
      for (int32_t i = 0; i < sets; i++) {
         drawing.push_back(SpacePixelGroup<ShapeMap>());
         SpacePixelGroup<ShapeMap>& set = drawing.tail();
         readText(stream, set.m_name);
         set.m_region.read(stream);
         int32_t layers = readNonNegative(stream, MIN_SHAPEMAP_BYTES);
         for (int32_t j = 0; j < layers; j++) {
            readLayer(stream, version, set);
         }
         set.m_name = storedName(set.m_name);
      }
   } else {
      drawing.push_back(SpacePixelGroup<ShapeMap>(unknown));
      SpacePixelGroup<ShapeMap>& set = drawing.tail();
      readLayer(stream, version, set);
      set.m_region = set.tail().region;
      drawing.m_region = set.m_region;
   }
   drawing.m_name = storedName(drawing.m_name);
}

void writeDrawing(std::ostream& stream, int version, DrawingFileSets& drawing)
{
   storedName(drawing.m_name).write(stream);
   drawing.m_region.write(stream);
   binaryio::write<int32_t>(stream, static_cast<int32_t>(drawing.size()));
   for (size_t i = 0; i < drawing.size(); i++) {
      SpacePixelGroup<ShapeMap>& set = drawing.at(i);
      storedName(set.m_name).write(stream);
      set.m_region.write(stream);
      binaryio::write<int32_t>(stream, static_cast<int32_t>(set.size()));
      for (size_t j = 0; j < set.size(); j++) {
         set.at(j).write(stream, version);
      }
   }
}

void readDataMaps(std::istream& stream, int version, ShapeMaps<ShapeMap>& maps)
{
   maps.clear_and_free();
   int32_t displayed = binaryio::read<int32_t>(stream);
   int32_t count = readNonNegative(stream, version < 380 ? 8 : MIN_SHAPEMAP_BYTES);
   if (version < 380) {
      for (int32_t i = 0; i < count; i++) {
         pstring dropped;
         readText(stream, dropped);
         binaryio::read<int32_t>(stream);
      }
      binaryio::checkCount(stream, static_cast<uint64_t>(count), MIN_SHAPEMAP_BYTES);
   }
   for (int32_t i = 0; i < count; i++) {
      maps.push_back(ShapeMap(pstring(), 0));
      if (!maps.tail().read(stream, version, false)) {
         damaged();
      }
   }
   // An index from the file is only trusted when it names one of the maps.
   maps.displayedMap = displayed >= 0 && displayed < count ? displayed : (count > 0 ? 0 : -1);
}

// The old visibility block: skipped here, block by block, in 64 bits.
void skipVisibilityBlock(std::istream& stream, int version)
{
   int32_t n = binaryio::read<int32_t>(stream);
   if (n < 0) {
      damaged();
   }
   uint64_t blocks = version >= 30 ? 2 * static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
   binaryio::checkCount(stream, blocks, 4);
   for (uint64_t i = 0; i < blocks; i++) {
      int32_t c = binaryio::read<int32_t>(stream);
      if (c < 0) {
         damaged();
      }
      binaryio::checkCount(stream, static_cast<uint64_t>(c), 4);
      binaryio::skip(stream, 4 * static_cast<uint64_t>(c));
   }
}

bool nextLetter(std::istream& stream, char& letter)
{
   uint8_t byte = 0;
   if (!binaryio::tryRead(stream, byte)) {
      return false;
   }
   letter = static_cast<char>(byte);
   return true;
}

void swapShapeGraphs(ShapeGraphs& a, ShapeGraphs& b) noexcept
{
   a.swap(b);
   std::swap(a.displayedMap, b.displayedMap);
   std::swap(a.allLineMapIndex, b.allLineMapIndex);
   a.polyConnectors.swap(b.polyConnectors);
   a.radialLines.swap(b.radialLines);
}

// Clears the bits of kinds whose lists came out empty, so the words never
// name a map that is not there.
struct KindBits
{
   bool present;
   int state;
   int view;
};

// A view class from a file, with the bits of kinds that are not there
// already cleared, reduced to what the views can show: one kind in front
// and at most one other behind it.
int consistentViewClass(int v)
{
   int front = 0;
   for (int kind : {MetaGraph::VIEWVGA, MetaGraph::VIEWAXIAL, MetaGraph::VIEWDATA}) {
      if (v & kind) {
         front = kind;
         break;
      }
   }
   if (front == 0) {
      return 0;
   }
   for (int kind : {MetaGraph::VIEWVGA, MetaGraph::VIEWAXIAL, MetaGraph::VIEWDATA}) {
      if (kind != front && (v & (kind << 1))) {
         return front | (kind << 1);
      }
   }
   return front;
}

} // namespace

int MetaGraph::read(const pstring& filename)
{
   if (filename.empty()) {
      return NOT_A_GRAPH_FILE;
   }
   // Read in large blocks through a buffer that knows the file's length:
   // the count checks then never seek, and the file is never held whole.
   try {
      FileReadBuffer buffer;
      if (!buffer.open(std::string(filename.c_str(), filename.length()))) {
         return NOT_A_GRAPH_FILE;
      }
      std::istream stream(&buffer);
      return readStream(stream);
   } catch (const std::bad_alloc&) {
      return DAMAGED_FILE;
   }
}

int MetaGraph::readStream(std::istream& stream)
{
   char magic[3] = {};
   if (!stream.read(magic, 3) || magic[0] != MAGIC[0] || magic[1] != MAGIC[1] ||
       magic[2] != MAGIC[2]) {
      return NOT_A_GRAPH_FILE;
   }
   int32_t version = 0;
   if (!binaryio::tryRead(stream, version)) {
      return DAMAGED_FILE;
   }
   m_fileVersion = version;
   if (version > CURRENT_VERSION) {
      return NEWER_VERSION;
   }
   if (version == 130) {
      return UNSUPPORTED_VERSION;
   }

   DrawingFileSets drawing;
   PointMaps points(&drawing);
   ShapeGraphs graphs;
   ShapeMaps<ShapeMap> dataMaps;
   FileProperties properties = *this;
   int32_t state = 0;
   int32_t storedState = 0;
   // The sections that the current writer writes whenever the stored state
   // has their bit, read or not.
   int32_t sectionsRead = 0;
   bool pointMapsConverted = false;
   int legacyResult = -1;
   int32_t viewClass = getViewClass();
   uint8_t showGrid = m_showGrid;
   uint8_t spareOption = m_spareOption;
   try {
      if (version >= 72) {
         binaryio::read(stream, state);
      }
      storedState = state;
      if (version >= 130) {
         binaryio::read(stream, viewClass);
      }
      if (version >= 220) {
         binaryio::read(stream, showGrid);
         binaryio::read(stream, spareOption);
      }
      // Local state bits of old files, taken over by the point map.
      enum : int32_t { OLD_PROCESSED = 0x0001, OLD_BOUNDARY = 0x0080 };
      char letter = 0;
      std::streampos visibilitySection = -1;
      bool sawVisibility = false;
      bool more = nextLetter(stream, letter);
      if (more && letter == 'x') {
         readProperties(stream, properties);
         more = nextLetter(stream, letter);
      } else {
         for (pstring* text : {&properties.author, &properties.organization,
                               &properties.create_date, &properties.create_program}) {
            *text = pstring("<unknown>");
         }
      }
      if (more && letter == 'v') {
         // The old visibility lists of a layout before version 30 cannot
         // be converted.
         if (version < 30) {
            throw ReadResult{UNSUPPORTED_VERSION};
         }
         visibilitySection = stream.tellg();
         sawVisibility = true;
         skipVisibilityBlock(stream, version);
         more = nextLetter(stream, letter);
      }
      if (more && letter == 'l') {
         readDrawing(stream, version, drawing);
         state |= LINEDATA;
         sectionsRead |= LINEDATA;
         more = nextLetter(stream, letter);
      }
      if (more && letter == 'p') {
         if (version < 70) {
            throw ReadResult{UNSUPPORTED_VERSION};
         }
         if (version >= 251) {
            points.read(stream, version);
         } else {
            points.push_back(PointMap(pstring("VGA Map")));
            PointMap& map = points.tail();
            map.attachLineIndex(&drawing);
            if (state & OLD_PROCESSED) {
               map.m_processed = true;
               state &= ~OLD_PROCESSED;
            }
            if (state & OLD_BOUNDARY) {
               map.m_boundaryGraph = true;
               state &= ~OLD_BOUNDARY;
            }
            map.read(stream, version);
            points.m_displayedMap = 0;
         }
         points.attachLineIndex(&drawing);
         state |= POINTMAPS;
         sectionsRead |= POINTMAPS;
         more = nextLetter(stream, letter);
      }
      if (more && letter == 'g') {
         if (version < 70 && readLegacyGraphData(stream, points) == 0) {
            throw ReadResult{DAMAGED_FILE};
         }
         if (points.size() != 0) {
            points.tail().m_processed = true;
         }
         more = nextLetter(stream, letter);
      }
      if (more && letter == 'a') {
         state |= ANGULARGRAPH;
         more = nextLetter(stream, letter);
      }
      if (more && letter == 'd') {
         DataLayers layers;
         layers.read(stream, version);
         if (points.size() != 0) {
            if (points.m_displayedMap < 0 || static_cast<size_t>(points.m_displayedMap) >= points.size()) {
               points.m_displayedMap = 0;
            }
            const int converted = convertDataLayers(layers, points.getDisplayedPointMap(), dataMaps);
            if (converted == 1) {
               state |= DATAMAPS;
            } else if (converted == -1) {
               state |= DATAMAPS | POINTMAPS;
            }
         }
         more = nextLetter(stream, letter);
      }
      if (more && letter == 'x') {
         graphs.read(stream, version);
         state |= SHAPEGRAPHS;
         sectionsRead |= SHAPEGRAPHS;
         more = nextLetter(stream, letter);
      }
      if (more && letter == 's') {
         readDataMaps(stream, version, dataMaps);
         state |= DATAMAPS;
         sectionsRead |= DATAMAPS;
         more = nextLetter(stream, letter);
      }
      if (more && letter == 'n' && version >= 440) {
         points.readNodesApart(stream);
         more = nextLetter(stream, letter);
      }
      // A file cut at the end of a section reads like a whole one; what it
      // promised tells them apart: the current writer writes a section for
      // every kind bit of its stored state, and the node section for every
      // marked cell.
      const int32_t promised = storedState & (LINEDATA | POINTMAPS | SHAPEGRAPHS | DATAMAPS);
      if (points.nodesToCome() ||
          (version >= CURRENT_VERSION && (promised & ~sectionsRead) != 0)) {
         throw ReadResult{DAMAGED_FILE};
      }
      if (version < 70 && sawVisibility) {
         legacyResult = convertLegacyVisibility(stream, visibilitySection, state, points);
         if (legacyResult == UNSUPPORTED_VERSION) {
            throw ReadResult{UNSUPPORTED_VERSION};
         }
      }
      m_legacyPointRecords.reset();
      for (size_t i = 0; i < points.size(); i++) {
         if (!points.at(i).keepProcessedOnlyWithEveryNode()) {
            pointMapsConverted = true;
         }
      }
   } catch (const ReadResult& result) {
      m_legacyPointRecords.reset();
      return result.code;
   } catch (...) {
      m_legacyPointRecords.reset();
      // A damaged count, a short record or memory running out: the file is
      // reported damaged and the document keeps what it held.
      return DAMAGED_FILE;
   }
   if (version < 130) {
      viewClass = (state & POINTMAPS) ? VIEWVGA : 0;
   }

   // Everything was read: the fresh lists take the document's place. Only
   // exchanges follow, none of which can fail.
   setState(0);
   m_bspTree.drop();
   static_cast<FileProperties&>(*this) = std::move(properties);
   DrawingFileSets::swap(drawing);
   std::swap(DrawingFileSets::m_name, drawing.m_name);
   std::swap(DrawingFileSets::m_region, drawing.m_region);
   DrawingFileSets::m_current = -1;
   PointMaps::swap(points);
   m_displayedMap = points.m_displayedMap;
   attachLineIndex(this);
   swapShapeGraphs(m_shapeGraphs, graphs);
   m_dataMaps.swap(dataMaps);
   m_dataMaps.displayedMap = dataMaps.displayedMap;
   m_showGrid = showGrid;
   m_spareOption = spareOption;
   // A list with maps always displays one of them.
   auto displayable = [](int64_t displayed, size_t count) -> int64_t {
      return count == 0 ? -1 : (displayed >= 0 && static_cast<size_t>(displayed) < count ? displayed : 0);
   };
   m_displayedMap = static_cast<int>(displayable(m_displayedMap, PointMaps::size()));
   m_shapeGraphs.displayedMap = displayable(m_shapeGraphs.displayedMap, m_shapeGraphs.size());
   m_dataMaps.displayedMap = displayable(m_dataMaps.displayedMap, m_dataMaps.size());

   int result = READ_OK;
   if (legacyResult != -1) {
      result = legacyResult;
   } else if (version == 40 || version == 70 || version == 190) {
      state |= BUGGY;
      result = READ_OK_BUGGY;
   }
   // A graph that came without all its nodes was dropped: the user is told
   // as for any file whose content was converted.
   if (pointMapsConverted) {
      result = READ_CONVERTED;
   }
   for (const KindBits& kind : {KindBits{PointMaps::size() != 0, POINTMAPS, VIEWVGA | VIEWBACKVGA},
                                KindBits{DrawingFileSets::size() != 0, LINEDATA, 0},
                                KindBits{m_shapeGraphs.size() != 0, SHAPEGRAPHS, VIEWAXIAL | VIEWBACKAXIAL},
                                KindBits{m_dataMaps.size() != 0, DATAMAPS, VIEWDATA | VIEWBACKDATA}}) {
      if (!kind.present) {
         state &= ~kind.state;
         viewClass &= ~kind.view;
      }
   }
   setViewClassWord(consistentViewClass(viewClass));
   setState(state);
   return result;
}

namespace {

// Sets the state word to 0 while a file is written, so the views draw
// nothing meanwhile, and gives it back on every path.
class StateKept
{
public:
   explicit StateKept(MetaGraph& doc) : m_doc(doc), m_state(doc.getState()) { doc.setState(0); }
   ~StateKept() { m_doc.setState(m_state); }
   StateKept(const StateKept&) = delete;
   StateKept& operator=(const StateKept&) = delete;
   int state() const { return m_state; }

private:
   MetaGraph& m_doc;
   int m_state;
};

} // namespace

void MetaGraph::writeStream(std::ostream& stream, int version, bool currentMapOnly)
{
   StateKept kept(*this);
   stream.write(MAGIC, 3);
   binaryio::write<int32_t>(stream, version);
   m_fileVersion = version;
   const int front = getFrontClass();
   int32_t state = kept.state();
   int32_t viewClass = getViewClass();
   // With currentMapOnly the words name only the kind whose section is
   // written: a reader takes a kind bit without its section for a cut file.
   if (currentMapOnly) {
      const bool data = front == VIEWDATA && displayedDataMap() != nullptr;
      state = front == VIEWVGA ? POINTMAPS : front == VIEWAXIAL ? SHAPEGRAPHS : data ? DATAMAPS : 0;
      viewClass = front == VIEWDATA && !data ? 0 : front;
   }
   binaryio::write<int32_t>(stream, state);
   binaryio::write<int32_t>(stream, viewClass);
   binaryio::write<uint8_t>(stream, m_showGrid);
   binaryio::write<uint8_t>(stream, m_spareOption);
   binaryio::write<uint8_t>(stream, 'x');
   writeProperties(stream, *this);
   bool pointMapsWritten = false;
   if (!currentMapOnly) {
      if (kept.state() & LINEDATA) {
         binaryio::write<uint8_t>(stream, 'l');
         writeDrawing(stream, version, *this);
      }
      if (kept.state() & POINTMAPS) {
         binaryio::write<uint8_t>(stream, 'p');
         PointMaps::write(stream, version, false);
         pointMapsWritten = true;
      }
      if (kept.state() & SHAPEGRAPHS) {
         binaryio::write<uint8_t>(stream, 'x');
         m_shapeGraphs.write(stream, version, false);
      }
      if (kept.state() & DATAMAPS) {
         binaryio::write<uint8_t>(stream, 's');
         binaryio::write<int32_t>(stream, static_cast<int32_t>(m_dataMaps.displayedMap));
         binaryio::write<int32_t>(stream, static_cast<int32_t>(m_dataMaps.size()));
         for (size_t i = 0; i < m_dataMaps.size(); i++) {
            m_dataMaps.at(i).write(stream, version);
         }
      }
   } else if (front == VIEWVGA) {
      binaryio::write<uint8_t>(stream, 'p');
      PointMaps::write(stream, version, true);
      pointMapsWritten = true;
   } else if (front == VIEWAXIAL) {
      binaryio::write<uint8_t>(stream, 'x');
      m_shapeGraphs.write(stream, version, true);
   } else if (front == VIEWDATA && displayedDataMap() != nullptr) {
      binaryio::write<uint8_t>(stream, 's');
      binaryio::write<int32_t>(stream, 0);
      binaryio::write<int32_t>(stream, 1);
      displayedDataMap()->write(stream, version);
   }
   if (pointMapsWritten && PointMaps::nodesWrittenApart(currentMapOnly)) {
      binaryio::write<uint8_t>(stream, 'n');
      PointMaps::writeNodesApart(stream, currentMapOnly);
   }
}

int MetaGraph::write(const pstring& filename, int version, bool currentMapOnly)
{
   const SaveOutcome outcome =
       saveFile(std::string(filename.c_str(), filename.length()),
                [&](std::ostream& stream) { writeStream(stream, version, currentMapOnly); });
   m_lastWriteOnDisk = outcome.onDisk;
   m_lastWriteFailure = outcome.reason;
   return outcome.written ? 0 : WRITE_FAILED;
}
