#pragma once

#include <cstdint>

#include "foundation/communicator.h"
#include "foundation/progresstimer.h"
#include "foundation/pstring.h"

// Helpers shared by the line-file readers.

// The cancellation check of a reader's line loop: at most once per 500 ms,
// a cancelled communicator throws Communicator::CancelledException. No
// progress is posted. Nothing happens without a communicator.
inline void pollCancelled(Communicator* comm, long long& lastCheck)
{
   if (comm != nullptr && intervalElapsed(lastCheck, 500) && comm->isCancelled()) {
      throw Communicator::CancelledException();
   }
}

// The base-10 int of a fixed-width field of a record: leading spaces are
// allowed, a field past the end of the record is empty and reads 0, and a
// field holding no number throws pstring::exception 4099.
inline int fieldInt(const pstring& record, uint64_t column, uint64_t width)
{
   return record.substr(column, width).to_int();
}
