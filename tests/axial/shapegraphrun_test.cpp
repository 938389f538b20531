/*
 * Checks the parts that a line analysis is built from: the neighbour lists, the merging of
 * per-task results, and the table columns the results end in. The merging tests first close tasks
 * out of order by hand, then run them on one and on eight threads, and expect merges in task order
 * both times. The last test leaves one line unfinished and compares what a partial and a full
 * write put in the table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "axial/shapegraphrun.h"
#include "foundation/parallelfor.h"

namespace {

// List i becomes the connections of connector i. The values are copied unchecked, so that a test
// can hand LineGraph negative indices or ones past the last line.
prefvec<Connector> connectorsOf(const std::vector<std::vector<int>>& lists)
{
   prefvec<Connector> out;
   for (const auto& list : lists) {
      out.push_back(Connector());
      for (int j : list) {
         out.tail().connections.push_back(j);
      }
   }
   return out;
}

} // namespace

TEST(LineGraph, KeepsEachLinesConnectionsInListOrder)
{
   const LineGraph graph(connectorsOf({{2, 1}, {0}, {0}, {}}), 4);
   ASSERT_TRUE(graph.usable());
   EXPECT_EQ(graph.lines(), 4);
   EXPECT_EQ(graph.connectionCount(), 4u);
   const LineGraph::Span first = graph.connections(0);
   EXPECT_EQ(std::vector<int>(first.begin(), first.end()), (std::vector<int>{2, 1}));
   EXPECT_EQ(graph.degree(3), 0u);
   EXPECT_TRUE(graph.symmetric());
}

TEST(LineGraph, IsNotUsableWhenItsListsDoNotMatchTheLines)
{
   struct Case
   {
      const char* what;
      std::vector<std::vector<int>> lists;
      int rows;
   };
   const Case cases[] = {
       {"fewer rows than lines", {{1}, {0}}, 1},
       {"more rows than lines", {{1}, {0}}, 3},
       {"a connection past the last line", {{1}, {0, 2}}, 2},
       {"a negative connection", {{-1}}, 1},
   };
   for (const Case& c : cases) {
      const LineGraph graph(connectorsOf(c.lists), c.rows);
      EXPECT_FALSE(graph.usable()) << c.what;
      EXPECT_EQ(graph.lines(), 0) << c.what;
   }
   // Here the row count and the indices fit, but 0 lists 1 and 1 lists nothing back.
   EXPECT_FALSE(LineGraph(connectorsOf({{1}, {}}), 2).symmetric());
}

TEST(InOrder, TotalsAreTheSameWhateverOrderTheTasksCloseIn)
{
   // Values whose sum depends on the order of addition.
   const double values[] = {1e16, 1.0, -1e16, 3.5, 1e-3, 7.25};
   // Tasks 0, 2 and 4 add into slot 0, where task order gives 1e16 - 1e16 + 1e-3 = 1e-3.
   // Backwards, 1e-3 is lost in -1e16 and the sum is 0. Slot 1 gets 1, 3.5 and 7.25, which make
   // 11.75 in any order.
   auto totalWhenClosedIn = [&](std::vector<size_t> order) {
      std::vector<double> totals(2, 0.0);
      std::vector<size_t> mergedTasks;
      InOrder<std::vector<double>> parts(6, [&](size_t task, std::vector<double>& part) {
         mergedTasks.push_back(task);
         for (size_t k = 0; k < part.size(); k++) {
            totals[k] += part[k];
            part[k] = 0.0;
         }
      });
      std::vector<std::unique_ptr<std::vector<double>>> blocks;
      for (size_t task = 0; task < 6; task++) {
         blocks.push_back(parts.open(task));
         if (!blocks.back()) {
            blocks.back() = std::make_unique<std::vector<double>>(2, 0.0);
         }
         (*blocks.back())[task % 2] += values[task];
      }
      for (size_t task : order) {
         parts.close(task, std::move(blocks[task]));
      }
      EXPECT_EQ(parts.merged(), 6u);
      EXPECT_EQ(mergedTasks, (std::vector<size_t>{0, 1, 2, 3, 4, 5}));
      return totals;
   };
   const std::vector<double> inOrder = totalWhenClosedIn({0, 1, 2, 3, 4, 5});
   EXPECT_EQ(totalWhenClosedIn({5, 4, 3, 2, 1, 0}), inOrder);
   EXPECT_EQ(totalWhenClosedIn({2, 0, 5, 1, 4, 3}), inOrder);
   EXPECT_EQ(inOrder[0], (1e16 + -1e16) + 1e-3);
}

TEST(InOrder, ManyThreadsMergeEveryTaskOnceInTaskOrderAndAFailureStopsTheRest)
{
   struct Case
   {
      const char* name;
      int threads;
      size_t failAt;  // a task whose work throws; tasks when none does
   } cases[] = {{"one thread", 1, 1000}, {"eight threads", 8, 1000}, {"eight threads, task 300 fails", 8, 300}};
   for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      setParallelThreadCount(c.threads);
      AnalysisRun run(nullptr);
      std::vector<size_t> merged;
      bool threw = false;
      try {
         forEachTaskInOrder<int, size_t>(
             run, 1000, 3, 1, [] { return std::make_unique<int>(0); }, [] { return std::make_unique<size_t>(0); },
             [&](size_t first, size_t, int&, size_t& part) {
                // first / 3 is the task's number, so a failAt of 300 hits task 100, which starts
                // at 300. A failAt of 1000 lies past the last item and means no failure.
                if (c.failAt < 1000 && first / 3 == c.failAt / 3) {
                   throw std::runtime_error("failed");
                }
                part = first;
             },
             [&](size_t first, size_t last, size_t& part) {
                EXPECT_EQ(part, first);
                EXPECT_EQ(last, std::min<size_t>(1000, first + 3));
                // merged has no lock, so this relies on merges never overlapping, even with eight
                // threads.
                merged.push_back(first);
             });
      }
      catch (const std::runtime_error&) {
         threw = true;
      }
      setParallelThreadCount(0);
      EXPECT_EQ(threw, c.failAt < 1000);
      // 1000 items in tasks of 3 make 334 tasks, the last holding item 999 alone. When task 100
      // fails, at most tasks 0 to 99 can have been merged.
      const size_t tasks = c.failAt < 1000 ? c.failAt / 3 : 334;
      // After a failure some tasks before it may not have run.
      ASSERT_LE(merged.size(), tasks);
      if (c.failAt >= 1000) {
         EXPECT_EQ(merged.size(), tasks);
      }
      for (size_t k = 0; k < merged.size(); k++) {
         EXPECT_EQ(merged[k], 3 * k);
      }
   }
}

TEST(LineResults, WritesFoundColumnsAndOnlyTheFinishedPrefixAfterACancel)
{
   AttributeTable table;
   for (int key = 0; key < 3; key++) {
      table.insertRow(key);
   }
   LineResults results;
   results.insertColumns(table, {"Zed", "Alpha", "Skipped"}, {true, true, false});
   ASSERT_EQ(results.width(), 3u);
   EXPECT_EQ(results.column(2), -1);
   // Alpha sorts before Zed in the table, so inserting it moves Zed's index. column(0) must be the
   // index that holds once all the columns are in.
   EXPECT_EQ(table.getColumnName(results.column(0)), pstring("Zed"));
   results.prepare(3);
   for (size_t line : {0u, 2u}) {
      results.set(line, 0, 10.0 + static_cast<double>(line));
      results.finish(line);
   }
   results.set(1, 1, 5.0);
   results.writeFinished(table);
   EXPECT_EQ(table.getValue(0, results.column(0)), 10.0f);
   EXPECT_EQ(table.getValue(1, results.column(1)), -1.0f);
   EXPECT_EQ(table.getValue(2, results.column(0)), -1.0f);
   results.writeAll(table);
   EXPECT_EQ(table.getValue(1, results.column(1)), 5.0f);
   EXPECT_EQ(table.getValue(1, results.column(0)), -1.0f);
   EXPECT_EQ(table.getValue(2, results.column(0)), 12.0f);
}
