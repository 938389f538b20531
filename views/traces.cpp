/*
 * Turns an XML stream into timed paths and finds the recorded position for a given time. The
 * stream is first advanced to the opening traceset tag, then elements are read whole, one after
 * another, until no further one parses. Errors thrown on the way end up as text in the returned
 * TraceReading, so traces already appended stay in the caller's list.
 */
#include "views/traces.h"

#include <charconv>
#include <cmath>

#include "foundation/xmlreader.h"

namespace {

std::string lowerCase(std::string text)
{
   for (char& c : text) {
      if (c >= 'A' && c <= 'Z') {
         c = static_cast<char>(c - 'A' + 'a');
      }
   }
   return text;
}

// The whole text as a finite number (surrounding blanks allowed), else 0.
double numberOrZero(const std::string& text)
{
   size_t first = 0;
   size_t last = text.size();
   while (first < last && (text[first] == ' ' || text[first] == '\t')) {
      first++;
   }
   while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t')) {
      last--;
   }
   // std::from_chars accepts a minus sign but no plus sign, so "+2.5" needs its sign skipped
   // first.
   if (first < last && text[first] == '+') {
      first++;
   }
   double value = 0.0;
   const auto result = std::from_chars(text.data() + first, text.data() + last, value);
   // The number must reach the end of the trimmed text: "12abc" stops at the "a" and gives 0, not
   // 12.
   if (first == last || result.ec != std::errc() || result.ptr != text.data() + last ||
       !std::isfinite(value)) {
      return 0.0;
   }
   return value;
}

double attributeOrZero(const XmlNode& node, const char* name)
{
   const auto found = node.attributes.find(name);
   return found == node.attributes.end() ? 0.0 : numberOrZero(found->second);
}

} // namespace

const Event2f* Trace::eventAtOrAfter(double time) const
{
   // A search from the front, because the events keep file order and need not be sorted by time.
   for (size_t i = 0; i < events.size(); i++) {
      if (events[i].t >= time) {
         return &events[i];
      }
   }
   return nullptr;
}

namespace {

bool seekTraceset(std::istream& stream)
{
   while (true) {
      XmlNode node;
      node.parse(stream, false);
      if (node.name.empty()) {
         return false;
      }
      if (!node.closing && lowerCase(node.name) == "traceset") {
         return true;
      }
   }
}

bool readTraceElement(std::istream& stream, Trace& trace, bool& isTrace)
{
   XmlNode node;
   if (!node.parse(stream, true)) {
      return false;
   }
   isTrace = !node.closing && lowerCase(node.name) == "trace";
   if (!isTrace) {
      return true;
   }
   for (const XmlNode& child : node.children) {
      if (child.name != "event") {
         continue;
      }
      trace.events.push_back(Event2f(attributeOrZero(child, "x"), attributeOrZero(child, "y"),
                                     attributeOrZero(child, "t")));
   }
   // The span comes from the first and last events of the file, not from the smallest and largest
   // times; a trace without events keeps 0 and 0.
   if (trace.events.size() != 0) {
      trace.startTime = trace.events.head().t;
      trace.endTime = trace.events.tail().t;
   }
   return true;
}

} // namespace

TraceReading readTraces(std::istream& stream, prefvec<Trace>& traces,
                        const std::function<void(int)>& onTrace)
{
   TraceReading reading;
   try {
      reading.foundTraceset = seekTraceset(stream);
      if (!reading.foundTraceset) {
         return reading;
      }
      while (true) {
         Trace trace;
         bool isTrace = false;
         if (!readTraceElement(stream, trace, isTrace)) {
            break;
         }
         if (isTrace) {
            // Appended before the callback runs, so that onTrace can look the trace up by its
            // index.
            traces.push_back(trace);
            onTrace(static_cast<int>(traces.size()) - 1);
         }
      }
   } catch (const xmlerror& e) {
      reading.error = e.message;
   } catch (const std::string& message) {
      reading.error = message;
   }
   return reading;
}
