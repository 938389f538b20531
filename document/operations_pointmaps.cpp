#include "document/operationframe.h"

using namespace docops;

bool MetaGraph::floodFillPoints(const Point2f& seed, int fillKind, Communicator* comm)
{
   PointMap* map = displayedPointMap();
   if (map == nullptr) {
      return refuse(NO_POINT_MAP);
   }
   bool cancelled = false;
   const bool done = runKeepingState(0, [&] {
      try {
         // False for a seed outside the grid or on a cell already filled:
         // nothing was filled, which the caller hears as a failure.
         return map->floodFillPoints(seed, fillKind, comm);
      } catch (const Communicator::CancelledException&) {
         cancelled = true;
         throw;
      }
   });
   if (cancelled) {
      // The cells filled before the cancellation stay, so the map has
      // points to draw and to undo.
      setStateBits(POINTMAPS);
   }
   settleWords();
   return done;
}

bool MetaGraph::makeGraph(Communicator* comm, int boundaryGraph, double maxDistance)
{
   PointMap* map = displayedPointMap();
   if (map == nullptr) {
      return refuse(NO_POINT_MAP);
   }
   setStateBits(ANGULARGRAPH);
   const bool done =
       runKeepingState(0, [&] { return map->makeGraph(comm, boundaryGraph != 0, maxDistance); });
   if (done && (getState() & POINTMAPS)) {
      kindCreated(POINTMAPS, VIEWVGA);
   }
   settleWords();
   return done;
}
