#pragma once

// The frame that every long operation of the document runs its work in.
// Included only by the files of those operations.

#include <exception>
#include <new>
#include <string>

#include "document/metagraph.h"
#include "foundation/communicator.h"
#include "foundation/pexception.h"

namespace docops {

// Why an operation could not start.
inline const char* const NO_POINT_MAP = "No point map is displayed";
inline const char* const NO_SHAPE_GRAPH = "No shape graph is displayed";
inline const char* const NO_DATA_MAP = "No data map is displayed";
inline const char* const NO_SELECTION = "Nothing is selected";
inline const char* const NO_CORNERS =
    "No usable corners could be seen from the point chosen: the all-line map needs wall corners; "
    "try a point in a room or a drawing with thick walls";

// How a piece of work ended.
enum class WorkEnd { Done, Refused, Cancelled, Failed };

// Runs work() (true for success) and catches whatever the model throws: a
// cancellation, the document's own error, the container and string
// errors, exhausted memory, and the bare texts that some readers throw.
// The text of a failure goes into failure; a cancellation leaves it empty.
template <class Work>
WorkEnd runCatching(std::string& failure, Work&& work)
{
   failure.clear();
   try {
      return work() ? WorkEnd::Done : WorkEnd::Refused;
   } catch (const Communicator::CancelledException&) {
      return WorkEnd::Cancelled;
   } catch (const std::bad_alloc&) {
      failure = "Not enough memory";
   } catch (const std::exception& e) {
      failure = e.what();
   } catch (const pexception& e) {
      failure = "Internal error " + std::to_string(e.error_code());
   } catch (const char* text) {
      failure = text != nullptr ? text : "Internal error";
   } catch (const std::string& text) {
      failure = text;
   } catch (...) {
      failure = "Internal error";
   }
   if (failure.empty()) {
      failure = "Internal error";
   }
   return WorkEnd::Failed;
}

// The lengths of the lists of maps that an operation may append to, with
// their displayed indices, so that a work that threw leaves none of its
// half-made maps behind.
struct MapListMark
{
   size_t shapeGraphs;
   int64_t displayedShapeGraph;
   int32_t allLineMap;
   size_t dataMaps;
   int64_t displayedDataMap;
   size_t pointMaps;
   int displayedPointMap;

   explicit MapListMark(MetaGraph& doc)
       : shapeGraphs(doc.getShapeGraphs().size()),
         displayedShapeGraph(doc.getShapeGraphs().displayedMap),
         allLineMap(doc.getShapeGraphs().allLineMapIndex), dataMaps(doc.getDataMaps().size()),
         displayedDataMap(doc.getDataMaps().displayedMap), pointMaps(doc.getPointMaps().size()),
         displayedPointMap(doc.getPointMaps().m_displayedMap)
   {
   }

   void rollBack(MetaGraph& doc) const
   {
      ShapeGraphs& graphs = doc.getShapeGraphs();
      if (graphs.size() > shapeGraphs) {
         while (graphs.size() > shapeGraphs) {
            graphs.remove_at(graphs.size() - 1);
         }
         graphs.displayedMap = displayedShapeGraph;
         graphs.allLineMapIndex = allLineMap;
      }
      ShapeMaps<ShapeMap>& data = doc.getDataMaps();
      if (data.size() > dataMaps) {
         while (data.size() > dataMaps) {
            data.remove_at(data.size() - 1);
         }
         data.displayedMap = displayedDataMap;
      }
      PointMaps& points = doc.getPointMaps();
      if (points.size() > pointMaps) {
         while (points.size() > pointMaps) {
            points.remove_at(points.size() - 1);
         }
         points.m_displayedMap = displayedPointMap;
      }
   }
};

} // namespace docops

template <class Work>
bool MetaGraph::runKeepingState(int clearedBits, Work&& work)
{
   const int kept = getState();
   clearStateBits(clearedBits);
   const docops::MapListMark mark(*this);
   const docops::WorkEnd end = docops::runCatching(m_lastFailure, work);
   if (end == docops::WorkEnd::Cancelled || end == docops::WorkEnd::Failed) {
      mark.rollBack(*this);
   }
   setStateBits(kept);
   return end == docops::WorkEnd::Done;
}
