#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "foundation/communicator.h"
#include "foundation/prefvec.h"
#include "plugin/graphinterface.h"

class MetaGraph;

// The channel behind a handle made by getIComm: it keeps what the operation
// posts, for the host to read from any thread. Every live one is listed in
// a process-wide register, so that a handle never reaches through a pointer
// that is not one (a stale copy of getData, something made up by a host).
class ICommunicator : public Communicator
{
public:
   std::atomic<int32_t> m_numSteps{0};
   std::atomic<int32_t> m_numRecords{0};
   std::atomic<int32_t> m_currentStep{0};
   std::atomic<int32_t> m_currentRecord{0};
   // The handles that share this channel; the last one to let go deletes it.
   std::atomic<int> m_handles{0};

   ICommunicator();
   ~ICommunicator() override;

   void postMessage(int message, int value) override;

   // The live channel at that address, or null.
   static ICommunicator* live(const void* pointer);
};

// The channel an operation runs with: the one behind the host's handle, or,
// for a null handle (or one without a live channel), a handle of its own
// made for the run and deleted after it.
class RunChannel
{
public:
   explicit RunChannel(IComm* comm);
   ~RunChannel();
   RunChannel(const RunChannel&) = delete;
   RunChannel& operator=(const RunChannel&) = delete;

   // Null when no channel could be had: the operation then fails at once.
   Communicator* get() const { return m_channel; }

private:
   IComm* m_own = nullptr;
   Communicator* m_channel = nullptr;
};

// What an IGraphFile stands for: the document and one wrapper for every map
// and table handed out, looked up by the address of what it wraps, and the
// reverse indices from a wrapper's address to its map. Wrappers stay at
// their addresses until the organizer goes.
class IGraphOrganizer
{
public:
   MetaGraph* m_graph = nullptr;
   pqmap<PointMap*, IVGAMap> m_pointWrappers;
   pqmap<ShapeMap*, IShapeMap> m_shapeWrappers;
   pqmap<AttributeTable*, IAttributes> m_tableWrappers;
   pqmap<IVGAMap*, PointMap*> m_pointIndex;
   pqmap<IShapeMap*, ShapeMap*> m_shapeIndex;
   int m_ownsGraph = 0;
   int m_pointCursor = -1;
   int m_shapeCursor = -1;
   // The IGraphFile copies sharing this organizer.
   std::atomic<int> m_handles{1};

   IGraphOrganizer() = default;
   IGraphOrganizer(const IGraphOrganizer&) = delete;
   IGraphOrganizer& operator=(const IGraphOrganizer&) = delete;
   virtual ~IGraphOrganizer();

   // Replaces the document: the wrappers go, and so does the old document
   // when it was owned.
   void attach(MetaGraph* graph, bool owns);

   // The one wrapper of each object; null for null.
   IVGAMap* wrap(PointMap* map);
   IShapeMap* wrap(ShapeMap* map);
   IAttributes* wrap(AttributeTable* table, int flags);

   // The map behind one of this organizer's wrappers, or null.
   PointMap* mapOf(IVGAMap* wrapper);
   ShapeMap* mapOf(IShapeMap* wrapper);

   // Where a map stands in the document: its view class (VIEWDATA for a data
   // map, VIEWAXIAL for a shape graph, VIEWVGA for a point map) and its
   // position in that kind's list; false when it is not in the document.
   bool locate(ShapeMap* map, int& viewClass, int& index);
   bool locate(PointMap* map, int& index);

private:
   void releaseWrappers();
};

// Whether a host's column name names the table's reference column: "Ref
// Number", or the name the table gives it.
bool namesRefColumn(const AttributeTable& table, const char* name);

// The name of a map's displayed column for a host: the reference column's
// name for -1, null when no column (-2) or none of the table is displayed.
const char* displayedColumnName(AttributeTable& table, int column);

// The column a host's name asks to display: -1 the reference column, else
// the column's index; -2 when the name is null or no column of the table.
int columnToDisplay(AttributeTable& table, const char* name);

// The organizer behind a file, for the functions that make files.
struct GraphFileAccess
{
   static IGraphOrganizer* organizer(IGraphFile& file) { return file.m_organizer; }
};

// Runs f, turning any exception into the failure value: nothing the model
// throws may cross into a host.
template <class R, class F>
R guarded(R failure, F&& f) noexcept
{
   try {
      return f();
   } catch (...) {
      return failure;
   }
}

template <class F>
void guardedVoid(F&& f) noexcept
{
   try {
      f();
   } catch (...) {
   }
}
