#pragma once

#include <atomic>

#include "foundation/communicator.h"

namespace doctest {

// Hears the progress of an operation; cancelled from the start when asked,
// so that the operation stops at its first progress check.
class JobCommunicator : public Communicator
{
public:
   explicit JobCommunicator(bool cancelled = false)
   {
      if (cancelled) {
         cancel();
      }
   }
   void postMessage(int message, int) override
   {
      if (message == NUM_RECORDS) {
         recordsPosted++;
      } else if (message == CURRENT_RECORD) {
         polls++;
      }
   }
   int recordsPosted = 0;
   int polls = 0;
};

} // namespace doctest
