#pragma once

#include <cstddef>
#include <functional>

#include "foundation/communicator.h"
#include "foundation/progresstimer.h"

// The poll of a long per-point loop, run on the calling thread: when more
// than 500 ms have passed since the last one, a cancelled communicator
// throws Communicator::CancelledException and otherwise hears CURRENT_RECORD
// with the records done. Nothing without a communicator.
inline std::function<void(size_t)> progressPoll(Communicator* comm, long long& lastPoll)
{
   return [comm, &lastPoll](size_t done) {
      if (comm != nullptr && intervalElapsed(lastPoll, 500)) {
         if (comm->isCancelled()) {
            throw Communicator::CancelledException();
         }
         comm->postMessage(Communicator::CURRENT_RECORD, static_cast<int>(done));
      }
   };
}
