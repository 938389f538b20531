#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "document/metagraph.h"
#include "foundation/communicator.h"
#include "graphfile_test_support.h"
#include "linefile_test_support.h"
#include "tests/support/fixtures.h"

// Every document the project's own fixtures make, and every file its
// end-to-end tests save: opened, saved, opened and saved again, the second
// and third files are the same bytes.

namespace fs = std::filesystem;
using graphfiletest::fileBytes;
using graphfiletest::tempPath;
using linefiletest::QuietCommunicator;

namespace {

std::string fixturePath(const std::string& name) { return std::string(QV_TEST_DATA) + "/" + name; }

// Saves the document as the first file, then opens and saves twice.
void expectSecondAndThirdSavesAlike(const std::function<int(MetaGraph&)>& firstOpen, const std::string& what)
{
   SCOPED_TRACE(what);
   const std::string second = tempPath("reopen_second.graph");
   const std::string third = tempPath("reopen_third.graph");
   MetaGraph first;
   const int opened = firstOpen(first);
   ASSERT_TRUE(opened == MetaGraph::READ_OK || opened == MetaGraph::READ_OK_BUGGY ||
               opened == MetaGraph::READ_CONVERTED)
       << "opened with " << opened;
   ASSERT_EQ(first.write(pstring(second.c_str()), MetaGraph::CURRENT_VERSION, false), 0)
       << first.getLastWriteFailure();
   MetaGraph again;
   ASSERT_EQ(again.read(pstring(second.c_str())), MetaGraph::READ_OK);
   ASSERT_EQ(again.write(pstring(third.c_str()), MetaGraph::CURRENT_VERSION, false), 0)
       << again.getLastWriteFailure();
   MetaGraph last;
   EXPECT_EQ(last.read(pstring(third.c_str())), MetaGraph::READ_OK);
   const std::string a = fileBytes(second);
   const std::string b = fileBytes(third);
   size_t at = 0;
   while (at < a.size() && at < b.size() && a[at] == b[at]) {
      at++;
   }
   EXPECT_TRUE(a == b) << "the second and third saves differ from byte " << at << " (" << a.size() << " and "
                       << b.size() << " bytes)";
   fs::remove(second);
   fs::remove(third);
}

// Opens a ".graph" file.
std::function<int(MetaGraph&)> graphFile(const std::string& path)
{
   return [path](MetaGraph& doc) { return doc.read(pstring(path.c_str())); };
}

// A drawing import of the fixture by the load type, as the worker runs it:
// one file as the first stream (DXF, text), or a list of files (NTF,
// TIGER/Line).
std::function<int(MetaGraph&)> drawing(const std::string& name, int loadType)
{
   return [name, loadType](MetaGraph& doc) {
      QuietCommunicator comm;
      if (loadType & 0xC0) {
         comm.inputFileList().push_back(fs::path(fixturePath(name)).wstring());
      } else {
         comm.setInputFile(fixturePath(name));
      }
      return doc.importDrawingFiles(comm, loadType) == 1 ? MetaGraph::READ_OK : -1;
   };
}

std::function<int(MetaGraph&)> mapInfo(const std::string& stem)
{
   return [stem](MetaGraph& doc) {
      QuietCommunicator comm;
      std::istringstream mif(readFixture(stem + ".mif"));
      std::istringstream mid(readFixture(stem + ".mid"));
      const int result = doc.importMif(comm, &mif, &mid);
      return result == 0 || result == 5 ? MetaGraph::READ_OK : -1;
   };
}

std::function<int(MetaGraph&)> textTable(const std::string& name, bool comma)
{
   return [name, comma](MetaGraph& doc) {
      std::istringstream table(readFixture(name));
      return doc.importTextTable(table, pstring("Table"), comma) >= 0 ? MetaGraph::READ_OK : -1;
   };
}

} // namespace

TEST(ReopenFixtures, TheProjectsFixturesSaveTheSameBytesOnceReopened)
{
   struct Case
   {
      const char* fixture;
      std::function<int(MetaGraph&)> open;
   };
   const Case cases[] = {
       {"graph/v100_processed_without_nodes.graph", graphFile(fixturePath("graph/v100_processed_without_nodes.graph"))},
       {"graph/v150_data_layers.graph", graphFile(fixturePath("graph/v150_data_layers.graph"))},
       {"dxf/plan_r12.dxf", drawing("dxf/plan_r12.dxf", 0x20)},
       {"dxf/plan_r2000.dxf", drawing("dxf/plan_r2000.dxf", 0x20)},
       {"dxf/extras_r2000.dxf", drawing("dxf/extras_r2000.dxf", 0x20)},
       {"office_plan.txt", drawing("office_plan.txt", 0x10)},
       {"ntf/landline.ntf", drawing("ntf/landline.ntf", 0x40)},
       {"tiger/TGR99001.RT1", drawing("tiger/TGR99001.RT1", 0x80)},
       {"mapinfo_collections", mapInfo("mapinfo_collections")},
       {"mapinfo_export", mapInfo("mapinfo_export")},
       {"plugin_streets", mapInfo("plugin_streets")},
       {"pointmap_points.txt", textTable("pointmap_points.txt", false)},
   };
   for (const Case& c : cases) {
      expectSecondAndThirdSavesAlike(c.open, c.fixture);
   }
}

// The files that the end-to-end tests of the desktop program save, in the
// folder QV_SAVED_GRAPHS names (CTest runs this once those tests are done).
TEST(ReopenFixtures, FilesTheEndToEndTestsSaveSaveTheSameBytesOnceReopened)
{
   const char* folder = std::getenv("QV_SAVED_GRAPHS");
   if (folder == nullptr || !fs::is_directory(folder)) {
      GTEST_SKIP() << "no folder of saved files given";
   }
   int files = 0;
   for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() == ".graph") {
         files++;
         expectSecondAndThirdSavesAlike(graphFile(entry.path().string()), entry.path().filename().string());
      }
   }
   EXPECT_GT(files, 0) << "the end-to-end tests saved no file in " << folder;
}
