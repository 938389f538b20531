#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "views/traces.h"

namespace {

struct Read
{
   prefvec<Trace> traces;
   std::vector<int> announced;
   TraceReading reading;
};

Read readText(const std::string& text)
{
   Read r;
   std::istringstream stream(text);
   r.reading = readTraces(stream, r.traces, [&](int i) { r.announced.push_back(i); });
   return r;
}

// Every event of every trace as "x,y,t" texts, trace by trace.
std::vector<std::vector<std::string>> eventsOf(const prefvec<Trace>& traces)
{
   std::vector<std::vector<std::string>> all;
   for (size_t i = 0; i < traces.size(); i++) {
      std::vector<std::string> events;
      for (size_t e = 0; e < traces[i].events.size(); e++) {
         const Event2f& ev = traces[i].events[e];
         std::ostringstream text;
         text << ev.x << "," << ev.y << "," << ev.t;
         events.push_back(text.str());
      }
      all.push_back(events);
   }
   return all;
}

TEST(View3DTraces, ElementAndAttributeNamesMatchAsTheFileFormatSpellsThem)
{
   struct Case
   {
      std::string what;
      std::string text;
      bool traceset;
      std::vector<std::vector<std::string>> events;
   };
   const std::vector<Case> cases = {
       {"plain traceset", R"(<traceset><trace><event x="1" y="2" t="3"/></trace></traceset>)", true,
        {{"1,2,3"}}},
       {"traceset and trace in any case",
        R"(<TraceSet><TRACE><event x="1" y="2" t="3"/></TRACE><tRaCe><event x="4" y="5" t="6"/></tRaCe></TraceSet>)",
        true, {{"1,2,3"}, {"4,5,6"}}},
       {"event only in lower case",
        R"(<traceset><trace><Event x="1" y="1" t="1"/><EVENT x="2" y="2" t="2"/><event x="3" y="3" t="3"/></trace></traceset>)",
        true, {{"3,3,3"}}},
       {"attributes only in lower case",
        R"(<traceset><trace><event X="1" Y="2" T="3" x="7"/></trace></traceset>)", true, {{"7,0,0"}}},
       {"missing and bad numbers read as 0",
        R"(<traceset><trace><event x="abc" y="2.5e1" t=" 4 "/><event x="1.5q" y="nan" t="inf"/></trace></traceset>)",
        true, {{"0,25,4", "0,0,0"}}},
       {"other elements and attributes are passed over",
        R"(<traceset name="s"><meta a="b"/><trace id="1"><note/><event x="1" y="1" t="0" z="9"/></trace><other><trace><event x="5" y="5" t="5"/></trace></other></traceset>)",
        true, {{"1,1,0"}}},
       {"a traceset found inside another element",
        R"(<document version="1"><header/><traceset><trace><event x="2" y="3" t="4"/></trace></traceset></document>)",
        true, {{"2,3,4"}}},
       {"a trace without events is still a trace", R"(<traceset><trace/><trace></trace></traceset>)",
        true, {{}, {}}},
       {"plain text has no traceset", "x y t\n1 2 3\n", false, {}},
       {"a closing traceset tag alone is not a traceset", "</traceset><trace><event x=\"1\" y=\"1\" t=\"1\"/></trace>",
        false, {}},
       {"an empty file", "", false, {}},
   };
   for (const Case& c : cases) {
      const Read r = readText(c.text);
      EXPECT_EQ(r.reading.foundTraceset, c.traceset) << c.what;
      EXPECT_EQ(r.reading.error, "") << c.what;
      EXPECT_EQ(eventsOf(r.traces), c.events) << c.what;
      EXPECT_EQ(r.announced.size(), r.traces.size()) << c.what;
   }
}

TEST(View3DTraces, StartAndEndTimesAreTheFirstAndLastEventsInFileOrder)
{
   const Read r = readText(
       R"(<traceset><trace><event x="0" y="0" t="4"/><event x="1" y="0" t="9"/><event x="2" y="0" t="7"/></trace></traceset>)");
   ASSERT_EQ(r.traces.size(), 1u);
   EXPECT_DOUBLE_EQ(r.traces[0].startTime, 4.0);
   EXPECT_DOUBLE_EQ(r.traces[0].endTime, 7.0);
   // The first event in file order at or after a time.
   struct Case
   {
      double time;
      double x; // -1: none
   };
   const Case cases[] = {{0, 0}, {4, 0}, {4.5, 1}, {8, 1}, {9, 1}, {9.5, -1}};
   for (const Case& c : cases) {
      const Event2f* e = r.traces[0].eventAtOrAfter(c.time);
      if (c.x < 0) {
         EXPECT_EQ(e, nullptr) << c.time;
      } else {
         ASSERT_NE(e, nullptr) << c.time;
         EXPECT_DOUBLE_EQ(e->x, c.x) << c.time;
      }
   }
}

TEST(View3DTraces, UnreadableMarkupEndsTheReadingKeepingTheTracesCompleted)
{
   struct Case
   {
      std::string what;
      std::string text;
      size_t kept;
   };
   const std::string good = R"(<traceset><trace><event x="1" y="1" t="1"/></trace>)";
   const std::vector<Case> cases = {
       {"unmatched closing tag", good + R"(<trace><event x="1" y="1" t="1"/></track></traceset>)", 1},
       {"end of file inside a trace", good + R"(<trace><event x="1" y="1" t="1"/>)", 1},
       {"attribute without quotes", good + R"(<trace><event x=1 y="1" t="1"/></trace>)", 1},
       {"end of file inside a tag", good + R"(<trace><event x="1)", 1},
       {"broken before any trace", R"(<traceset><trace><event x="1" y="1" t="1"></trace>)", 0},
   };
   for (const Case& c : cases) {
      const Read r = readText(c.text);
      EXPECT_TRUE(r.reading.foundTraceset) << c.what;
      EXPECT_NE(r.reading.error, "") << c.what;
      EXPECT_EQ(r.traces.size(), c.kept) << c.what;
      EXPECT_EQ(r.announced.size(), c.kept) << c.what;
   }
}

} // namespace
