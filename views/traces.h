#pragma once

#include <functional>
#include <istream>
#include <string>

#include "foundation/prefvec.h"

// One recorded position of a trace: world coordinates of the map and the
// time in figure steps.
struct Event2f
{
   double x = 0.0;
   double y = 0.0;
   double t = 0.0;

   Event2f() = default;
   Event2f(double x_, double y_, double t_) : x(x_), y(y_), t(t_) {}
};

// A recorded path of timed positions, in file order.
class Trace
{
public:
   double startTime = 0.0;
   double endTime = 0.0;
   prefvec<Event2f> events;

   // The first event, in file order, at or after the time; null when none.
   const Event2f* eventAtOrAfter(double time) const;
};

// What reading a trace file found.
struct TraceReading
{
   // A traceset element was found; without it nothing is read.
   bool foundTraceset = false;
   // Why the reading stopped early; empty when it reached the end.
   std::string error;
};

// Reads the traces of a traceset element from an XML stream, appending each
// trace once its element has been read whole; onTrace is told the index of
// each trace appended. Names traceset and trace match in any letter case,
// event and its attributes x, y and t only as spelt; a missing, unreadable
// or infinite attribute reads as 0. Markup that cannot be read ends the
// reading with the traces read so far kept.
TraceReading readTraces(std::istream& stream, prefvec<Trace>& traces,
                        const std::function<void(int)>& onTrace);
