#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "foundation/communicator.h"
#include "foundation/geometry.h"
#include "foundation/prefvec.h"
#include "foundation/progresstimer.h"
#include "foundation/pstring.h"
#include "tests/support/fixtures.h"
#include "tests/support/gdalpeer.h"

// What the NTF and TIGER/Line reader tests share: input files written into
// a scratch folder, the file list an import job carries, a communicator and
// a progress clock that the test drives.

namespace linefiletest {

// Text files written into one scratch folder, listed in writing order.
class InputFiles
{
public:
   InputFiles() { EXPECT_FALSE(m_folder.path.empty()); }

   // Writes the lines, each ended by LF, and lists the file.
   void add(const std::string& name, const std::vector<std::string>& lines)
   {
      std::string text;
      for (const std::string& line : lines) {
         text += line + "\n";
      }
      addText(name, text);
   }

   void addText(const std::string& name, const std::string& text)
   {
      gdalpeer::writeAll(m_folder.path / name, text);
      m_list.push_back(gdalpeer::fs::path(m_folder.path / name).wstring());
   }

   // Lists a path that names no file.
   void addMissing(const std::string& name)
   {
      m_list.push_back(gdalpeer::fs::path(m_folder.path / name).wstring());
   }

   const pqvector<std::wstring>& list() const { return m_list; }
   const gdalpeer::fs::path& folder() const { return m_folder.path; }

private:
   gdalpeer::ScratchFolder m_folder;
   pqvector<std::wstring> m_list;
};

class QuietCommunicator : public Communicator
{
public:
   void postMessage(int, int) override { posted++; }
   int posted = 0;
};

// A progress clock that moves on a second at every reading, so that every
// poll of a reader finds its interval passed. Installed for the scope.
class RacingClock
{
public:
   RacingClock() { m_previous = setProgressClock(&tick); }
   ~RacingClock() { setProgressClock(m_previous); }
   RacingClock(const RacingClock&) = delete;
   RacingClock& operator=(const RacingClock&) = delete;

private:
   static long long tick()
   {
      static std::atomic<long long> now{0};
      return (now += 1000) % 100000;
   }
   ProgressClock m_previous;
};

// A reader's failure as its pexception code, 0 when it read without one.
template <class Read>
int failureCode(Read read)
{
   try {
      read();
   } catch (const pexception& e) {
      return e.error_code();
   }
   return 0;
}

// Reads the files into a new map of the reader's type.
template <class Map>
Map readLineFiles(const InputFiles& files)
{
   Map map;
   map.read(files.list(), nullptr);
   return map;
}

// The pexception code reading the files fails with, 0 when it succeeds.
template <class Map>
int readFailure(const InputFiles& files)
{
   Map map;
   return failureCode([&] { map.read(files.list(), nullptr); });
}

// Copies the fixture (a path below tests/data) into the folder and has
// ogr2ogr convert it to CSV with WKT geometry at output (a file, or a folder
// of one file per layer), with the layers named or all of them; true when
// GDAL accepted the file.
inline bool convertWithGdal(const gdalpeer::ScratchFolder& folder, const std::string& fixture,
                            const std::string& output, const std::vector<std::string>& layers = {})
{
   const std::string name = gdalpeer::fs::path(fixture).filename().string();
   gdalpeer::writeAll(folder.path / name, readFixture(fixture));
   std::vector<std::string> args = {"-f", "CSV", "-lco", "GEOMETRY=AS_WKT", output, name};
   args.insert(args.end(), layers.begin(), layers.end());
   return gdalpeer::runOgr2ogr(folder.path, args) == 0;
}

// The position of a named column in a CSV header, or the header's size.
inline size_t columnOf(const std::vector<std::string>& header, const std::string& name)
{
   size_t i = 0;
   while (i < header.size() && header[i] != name) {
      i++;
   }
   return i;
}

inline void expectPoint(const Point2f& got, const Point2f& want, double tol = 1e-9)
{
   EXPECT_NEAR(got.x, want.x, tol);
   EXPECT_NEAR(got.y, want.y, tol);
}

} // namespace linefiletest
