/*
 * Brings DXF, text, TIGER and NTF drawings into the document as a new drawing file set, and
 * MapInfo data as a new data map. importDrawingFiles appends an empty set and picks a reader by
 * loadType; the reader fills that last set through readIntoNewestSet, which turns exceptions into
 * result codes and drops the set unless the result is 1. The state bit of the kind is cleared
 * during an import, and a failure or cancellation brings the old state word back.
 */
#include <istream>
#include <new>
#include <sstream>

#include "document/import/dxf/dxfdrawing.h"
#include "document/import/ntf/ntfdrawing.h"
#include "document/import/text/textdrawing.h"
#include "document/import/tiger/tigerdrawing.h"
#include "document/metagraph.h"
#include "foundation/communicator.h"
#include "foundation/pexception.h"
#include "maps/mapinfo.h"

namespace {

enum : int {
   LOAD_REPLACE = 0x02,
   LOAD_TEXT = 0x10,
   LOAD_DXF = 0x20,
   LOAD_NTF = 0x40,
   LOAD_TIGER = 0x80
};

// A missing stream reads as an empty one.
std::istream& orEmpty(std::istream* stream, std::istringstream& empty)
{
   return stream != nullptr ? *stream : empty;
}

// Runs a reader that fills the newest drawing file set. Whatever stops it
// (a cancellation, damaged input, memory running out) removes that set; a
// cancellation found only after reading counts as one too.
template <class Read>
int readIntoNewestSet(DrawingFileSets& sets, Communicator& comm, Read read)
{
   // 1 means the set was read and stays, 0 cancelled, -1 failed.
   int result = 1;
   try {
      read(sets.tail());
      if (comm.isCancelled()) {
         result = 0;
      }
   } catch (const Communicator::CancelledException&) {
      result = 0;
   } catch (const pexception&) {
      result = -1;
   } catch (const std::bad_alloc&) {
      result = -1;
   } catch (const std::exception&) {
      result = -1;
   }
   if (result != 1) {
      // The set being filled must still be the last one here, so a reader may not append sets of
      // its own to the list.
      sets.remove_at(sets.size() - 1);
   }
   return result;
}

// All four coordinates exactly 0 count as no region; a single point elsewhere does not.
bool isEmptyRegion(const Rect2f& r)
{
   return r.min.x == 0.0 && r.min.y == 0.0 && r.max.x == 0.0 && r.max.y == 0.0;
}

} // namespace

int MetaGraph::importDrawingFiles(Communicator& comm, int loadType)
{
   // Cleared first, so a message left by an earlier import cannot be taken for the outcome of this
   // one.
   m_lastFailure.clear();
   const int oldState = getState();
   clearStateBits(LINEDATA);
   drawingLinesChanged();

   // Counted before the new set is appended, so that replacing removes exactly the sets that were
   // there before.
   const size_t olderSets = DrawingFileSets::size();
   SpacePixelGroup<ShapeMap> newSet;
   newSet.m_name = comm.getInputName();
   DrawingFileSets::push_back(newSet);

   int result = 1;
   // The formats are tested in this order, so with several format bits set the first match wins:
   // DXF, text, TIGER, then NTF.
   if (loadType & LOAD_DXF) {
      result = loadDxfDrawing(comm.inputStream(), comm);
   } else if (loadType & LOAD_TEXT) {
      result = loadTextDrawing(comm.inputStream(), comm);
   } else if (loadType & LOAD_TIGER) {
      result = loadTigerDrawing(comm.inputFileList(), comm);
   } else if (loadType & LOAD_NTF) {
      result = readIntoNewestSet(*this, comm, [&comm](SpacePixelGroup<ShapeMap>& set) {
         NtfMap map;
         map.read(comm.inputFileList(), &comm);
         addNtfDrawingLayers(map, set, &comm);
      });
   }
   if (result != 1) {
      // The older sets are all still there, so the state word fits them.
      setState(oldState);
      return result;
   }

   if (loadType & LOAD_REPLACE) {
      // Each removal moves the rest down, so index 0 is the next old set: with two older sets, two
      // removals leave the new one alone at index 0.
      for (size_t i = 0; i < olderSets; i++) {
         DrawingFileSets::remove_at(0);
      }
   }
   const Rect2f& region = DrawingFileSets::tail().m_region;
   // A region of zeros is never joined with a real one, as that would stretch the result to the
   // origin: 100 to 200 joined with it would become 0 to 200.
   if (DrawingFileSets::size() == 1 || isEmptyRegion(DrawingFileSets::m_region)) {
      DrawingFileSets::m_region = region;
   } else if (!isEmptyRegion(region)) {
      DrawingFileSets::m_region = unionRect(DrawingFileSets::m_region, region);
   }
   setStateBits(LINEDATA);
   return 1;
}

int MetaGraph::loadTextDrawing(std::istream* stream, Communicator& comm)
{
   // Declared out here because input may refer to it for as long as the reader runs.
   std::istringstream empty;
   std::istream& input = orEmpty(stream, empty);
   return readIntoNewestSet(*this, comm, [&input, &comm](SpacePixelGroup<ShapeMap>& set) {
      addTextDrawingLayer(input, set, &comm);
   });
}

int MetaGraph::loadDxfDrawing(std::istream* stream, Communicator& comm)
{
   std::istringstream empty;
   std::istream& input = orEmpty(stream, empty);
   // A reason set already makes the reader below throw before it touches the stream, so an
   // unopened file takes the same way out as a damaged one and its set is removed too.
   std::string reason = stream == nullptr || !*stream ? "the file could not be opened" : "";
   const int result = readIntoNewestSet(*this, comm, [&](SpacePixelGroup<ShapeMap>& set) {
      if (!reason.empty()) {
         throw pexception(pexception::STREAM_READ);
      }
      DxfReader reader(&comm);
      try {
         reader.open(input);
         // A drawing cut short, or with nothing to draw from, is not the
         // plan that was drawn: nothing of it is kept.
         if (!reader.incompleteReason().empty()) {
            reason = reader.incompleteReason();
            throw pexception(pexception::STREAM_READ);
         }
         addDxfDrawingLayers(reader, set, &comm);
      } catch (const DxfError& failure) {
         reason = failure.reason();
         // Thrown on after the reason is noted; swallowed here, the failure would count as a
         // finished read and the set would stay.
         throw;
      }
   });
   if (result == -1) {
      // Failures that bring no words of their own, such as memory running out while the layers are
      // made, get this general reason. A cancellation gives 0 and leaves no message.
      if (reason.empty()) {
         reason = "the drawing could not be made into layers";
      }
      const std::string title = widePathToUtf8(comm.inputFileTitle());
      m_lastFailure = "The file \"" + title + "\" could not be imported: " + reason + ".";
   }
   return result;
}

int MetaGraph::loadTigerDrawing(const pqvector<std::wstring>& files, Communicator& comm)
{
   return readIntoNewestSet(*this, comm, [&files, &comm](SpacePixelGroup<ShapeMap>& set) {
      TigerMap map;
      map.read(files, &comm);
      addTigerDrawingLayers(map, set, &comm);
   });
}

int MetaGraph::importMif(Communicator& comm, std::istream* mif, std::istream* mid)
{
   const int oldState = getState();
   clearStateBits(DATAMAPS);
   const int64_t index = m_dataMaps.addMap(comm.getInputName(), 2);
   std::istringstream emptyMif;
   std::istringstream emptyMid;
   // Stands for a failure until importMapInfo returns a code of its own.
   int result = mapinfo::HEADER_FAULT;
   try {
      result = m_dataMaps.at(static_cast<size_t>(index))
                  .importMapInfo(orEmpty(mif, emptyMif), orEmpty(mid, emptyMid));
      if (comm.isCancelled()) {
         // A cancellation noticed only now overrides even a complete import, and the map is
         // removed below.
         result = -1;
      }
   } catch (const Communicator::CancelledException&) {
      result = -1;
   } catch (const pexception&) {
      result = mapinfo::HEADER_FAULT;
   } catch (const std::bad_alloc&) {
      result = mapinfo::HEADER_FAULT;
   } catch (const std::exception&) {
      result = mapinfo::HEADER_FAULT;
   }
   const bool imported = result == mapinfo::IMPORTED || result == mapinfo::IMPORTED_WITH_SECTIONS;
   if (imported) {
      ShapeMap& map = m_dataMaps.at(static_cast<size_t>(index));
      map.setDisplayedAttribute(-2);
      map.setDisplayedAttribute(-1);
   } else {
      m_dataMaps.removeMap(index);
   }
   // The old word brings back the DATAMAPS bit if earlier maps had set it; a successful import
   // then sets it in any case.
   setState(oldState);
   if (imported) {
      setStateBits(DATAMAPS);
      setViewClassWord(bringToFront(getViewClass(), VIEWDATA));
   }
   return result;
}
