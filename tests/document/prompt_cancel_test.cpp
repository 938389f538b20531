#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "document/metagraph.h"
#include "metagraph_test_support.h"
#include "operations_test_support.h"

using doctest::addDrawing;
using doctest::JobCommunicator;

namespace {

// A hall of side x side points whose graph sees only a few cells far:
// quick to build, but every search from a point goes tens of steps deep, so
// the visual analysis of all of them runs for minutes here.
void addDeepHall(MetaGraph& doc, double side, double sight)
{
   addDrawing(doc,
              {Line(Point2f(0, 0), Point2f(side, 0)), Line(Point2f(side, 0), Point2f(side, side)),
               Line(Point2f(side, side), Point2f(0, side)), Line(Point2f(0, side), Point2f(0, 0))},
              Rect2f(Point2f(0, 0), Point2f(side, side)));
   ASSERT_TRUE(doc.defineGrid(1.0, Point2f(0, 0)));
   ASSERT_TRUE(doc.floodFillPoints(Point2f(side / 2, side / 2), 0, nullptr));
   ASSERT_TRUE(doc.makeGraph(nullptr, 0, sight));
}

AnalysisOptions visualOptions()
{
   AnalysisOptions options;
   options.outputType = 1;
   options.globalMeasures = 1;
   return options;
}

} // namespace

// Cancel is pressed while a long point analysis is deep in its searches:
// the job returns within a second, as a cancellation and not an error,
// whatever its threads were doing.
TEST(PromptCancel, LongPointAnalysesEndWithinASecondOfCancel)
{
   struct Case
   {
      const char* what;
      std::function<void(MetaGraph&)> prepare;
      double side;
      double sight;
   };
   const Case cases[] = {
       {"searches side by side", [](MetaGraph&) {}, 300.0, 3.0},
       // Points that see far share each batch of searches among the threads.
       {"searches sharing the threads", [](MetaGraph&) {}, 200.0, 15.0},
       // A merge link makes every search go alone, one point at a time.
       {"one search at a time",
        [](MetaGraph& doc) { ASSERT_TRUE(doc.getDisplayedPointMap().linkCellPair(PixelRef(1, 1), PixelRef(298, 298))); },
        300.0, 3.0},
   };
   for (const Case& c : cases) {
      MetaGraph doc;
      addDeepHall(doc, c.side, c.sight);
      c.prepare(doc);
      JobCommunicator comm;
      bool finished = true;
      std::thread job([&] { finished = doc.runPointMapAnalysis(&comm, visualOptions(), false); });
      // Well into the searches of every thread.
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      const auto cancelledAt = std::chrono::steady_clock::now();
      comm.cancel();
      job.join();
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - cancelledAt).count();
      EXPECT_FALSE(finished) << c.what << ": the analysis ended before Cancel";
      EXPECT_TRUE(doc.getLastFailure().empty()) << c.what << ": a cancellation is no error";
      // A second, and half again for a machine loaded with other work.
      EXPECT_LT(seconds, 1.5) << c.what;
   }
}
