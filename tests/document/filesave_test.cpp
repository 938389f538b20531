/*
 * Tests saving against real files: what saveFile preserves around a file, what it reports and
 * leaves behind when it fails, and how MetaGraph::write passes a failure on. The first two tests
 * are tables of cases run through one loop that sets up the files, saves once and checks. Cases of
 * a table share one Folder and partly the same file name, so each set-up has to run just before
 * its own save. FileSizeLimit makes the system refuse bytes partway through a write.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>

#include "document/filesave.h"
#include "document/metagraph.h"
#include "foundation/pexception.h"
#include "graphfile_test_support.h"

namespace fs = std::filesystem;
using graphfiletest::fileBytes;

namespace {

// A folder of its own for each test, removed with everything in it.
class Folder
{
public:
   explicit Folder(const char* name) : m_path(graphfiletest::tempPath(name))
   {
      // Whatever a broken-off run left under this name goes first, so the test starts with an
      // empty folder.
      fs::remove_all(m_path);
      fs::create_directories(m_path);
   }
   ~Folder() { fs::remove_all(m_path); }
   // A copy would remove the folder while the other object still uses it.
   Folder(const Folder&) = delete;
   Folder& operator=(const Folder&) = delete;
   // An empty name gives the folder itself with a trailing separator, which the failure cases use
   // as a name that is no file.
   std::string operator/(const std::string& name) const { return (m_path / name).string(); }

private:
   fs::path m_path;
};

// The stream closes on return, so the bytes are in the file before the save starts. Writing over
// an existing file keeps its mode.
void putFile(const std::string& path, const std::string& bytes)
{
   std::ofstream out(path, std::ios::binary | std::ios::trunc);
   out << bytes;
}

auto writing(const std::string& bytes)
{
   // The bytes are captured by copy, because the function is called long after a temporary
   // argument such as "new" is gone.
   return [bytes](std::ostream& out) { out << bytes; };
}

mode_t modeOf(const std::string& path)
{
   struct stat info = {};
   ::stat(path.c_str(), &info);
   // Drops the file type and keeps the permission, set-id and sticky bits. If stat fails the
   // result is 0, which no expected mode equals.
   return info.st_mode & 07777;
}

// Lowers the largest file the process may write, so that writing past it
// fails as a full disk does (EFBIG, the signal ignored), and puts both back.
class FileSizeLimit
{
public:
   explicit FileSizeLimit(rlim_t bytes)
   {
      ::getrlimit(RLIMIT_FSIZE, &m_old);
      // The default action of SIGXFSZ ends the process; ignored, it lets the write return an error
      // instead.
      m_handler = std::signal(SIGXFSZ, SIG_IGN);
      rlimit lowered = m_old;
      // Only the soft limit goes down. An unprivileged process could not raise a lowered hard
      // limit again, and the destructor has to.
      lowered.rlim_cur = bytes;
      ::setrlimit(RLIMIT_FSIZE, &lowered);
   }
   ~FileSizeLimit()
   {
      ::setrlimit(RLIMIT_FSIZE, &m_old);
      std::signal(SIGXFSZ, m_handler);
   }
   FileSizeLimit(const FileSizeLimit&) = delete;
   FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
   rlimit m_old = {};
   void (*m_handler)(int) = SIG_DFL;
};

} // namespace

// A save keeps what the user set up around the file: its permission bits,
// the symbolic link it was reached through, and the other names of a file
// with several hard links.
TEST(FileSave, KeepsPermissionsLinksAndHardLinks)
{
   Folder folder("keeps");
   struct Case
   {
      const char* what;
      // Makes the file set-up; returns the name the save is given.
      std::function<std::string()> setUp;
      // What must hold afterwards, besides the new bytes at the name.
      std::function<void()> check;
   };
   const std::string plan = folder / "plan.graph";
   const Case cases[] = {
       {"a file of mode 600 stays 600",
        [&] {
           putFile(plan, "old");
           // Replaces all the bits, so neither the umask nor the mode left by an earlier case
           // matters.
           fs::permissions(plan, fs::perms::owner_read | fs::perms::owner_write);
           return plan;
        },
        [&] { EXPECT_EQ(modeOf(plan), 0600u); }},
       {"a file of mode 640 stays 640",
        [&] {
           putFile(plan, "old");
           fs::permissions(plan, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
           return plan;
        },
        [&] { EXPECT_EQ(modeOf(plan), 0640u); }},
       {"through a symbolic link the linked file changes and the link stays",
        [&] {
           fs::create_directories(folder / "elsewhere");
           putFile(folder / "elsewhere/real.graph", "old");
           // The link's text is relative and counts from the folder of the link, not from the
           // working directory.
           fs::create_symlink("elsewhere/real.graph", folder / "link.graph");
           return folder / "link.graph";
        },
        [&] {
           EXPECT_TRUE(fs::is_symlink(folder / "link.graph"));
           // Compares the stored text of the link, so a link made anew with an absolute path would
           // fail here.
           EXPECT_EQ(fs::read_symlink(folder / "link.graph"), fs::path("elsewhere/real.graph"));
           EXPECT_EQ(fileBytes(folder / "elsewhere/real.graph"), "new bytes");
           EXPECT_FALSE(fs::exists(folder / "elsewhere/real.graph.saving"));
        }},
       {"through two links, the second absolute",
        [&] {
           putFile(folder / "target.graph", "old");
           fs::create_symlink(folder / "target.graph", folder / "second.graph");
           fs::create_symlink("second.graph", folder / "first.graph");
           return folder / "first.graph";
        },
        [&] {
           EXPECT_TRUE(fs::is_symlink(folder / "first.graph"));
           EXPECT_TRUE(fs::is_symlink(folder / "second.graph"));
           EXPECT_EQ(fileBytes(folder / "target.graph"), "new bytes");
        }},
       {"a file with two hard links stays one file",
        [&] {
           // Longer than the 9 new bytes on purpose: if the file is written in place without being
           // shortened, the old tail shows up in the comparison.
           putFile(folder / "one.graph", "old content, longer than the new");
           fs::create_hard_link(folder / "one.graph", folder / "two.graph");
           return folder / "one.graph";
        },
        [&] {
           // Renaming a new file over one.graph would leave it with a count of 1 and two.graph
           // with the old bytes.
           EXPECT_EQ(fs::hard_link_count(folder / "one.graph"), 2u);
           EXPECT_TRUE(fs::equivalent(folder / "one.graph", folder / "two.graph"));
           EXPECT_EQ(fileBytes(folder / "two.graph"), "new bytes");
           EXPECT_FALSE(fs::exists(folder / "one.graph.saving"));
        }},
       {"a new file is made",
        [&] { return folder / "fresh.graph"; },
        [&] { EXPECT_TRUE(fs::is_regular_file(folder / "fresh.graph")); }},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const std::string name = c.setUp();
      const SaveOutcome outcome = saveFile(name, writing("new bytes"));
      EXPECT_TRUE(outcome.written) << outcome.reason;
      // Reading follows symbolic links, so this one check holds for the linked cases too.
      EXPECT_EQ(fileBytes(name), "new bytes");
      c.check();
   }
}

// A save that fails says why, names the disk only when writing the bytes
// failed, and leaves the old file as it was and no temporary file behind.
TEST(FileSave, AFailedSaveSaysWhyAndKeepsTheOldFile)
{
   Folder folder("fails");
   const std::string plan = folder / "plan.graph";
   // Four times the 64 KiB the limit allows below, so the write breaks off partway.
   const std::string big(256 * 1024, 'x');
   struct Case
   {
      const char* what;
      std::string name;
      std::function<void(std::ostream&)> write;
      bool onDisk;
      // A part of the reason is enough, so the paths around it may differ from machine to machine.
      const char* reasonHas;
   };
   const Case cases[] = {
       {"a folder that does not exist", folder / "missing/plan.graph", writing("new"), false,
        "cannot be created beside it (No such file or directory)"},
       {"a folder where the temporary file goes", plan, writing("new"), false, "plan.graph.saving"},
       {"a document with a count too large for the file", plan,
        [](std::ostream&) { throw pexception(pexception::COUNT_TOO_LARGE, 5000000000ull); }, false,
        "5000000000, too large for the file"},
       {"memory running out", plan, [](std::ostream&) { throw std::bad_alloc(); }, false, "not enough memory"},
       {"a folder at the name", folder / "", writing("new"), false, "not a file"},
       {"the bytes cannot all be written", plan, writing(big), true, "writing the bytes failed"},
   };
   for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      // Put back before each case. Where the save is given another name, this file is a bystander
      // that must stay untouched too.
      putFile(plan, "old");
      // The case is recognised by a word of its description; rewording it without "temporary"
      // would leave the way clear and the save would succeed.
      const bool blocked = std::string(c.what).find("temporary") != std::string::npos;
      if (blocked) {
         // The folder has content, so a plain remove cannot clear it out of the way either.
         fs::create_directories(plan + ".saving/inside");
      }
      SaveOutcome outcome;
      {
         // The limit lives just as long as this block: it is lifted before the checks and before
         // the next case writes its files. In the other cases the pointer stays null.
         std::unique_ptr<FileSizeLimit> limit;
         if (c.onDisk) {
            limit = std::make_unique<FileSizeLimit>(64 * 1024);
         }
         outcome = saveFile(c.name, c.write);
      }
      EXPECT_FALSE(outcome.written);
      EXPECT_EQ(outcome.onDisk, c.onDisk) << outcome.reason;
      EXPECT_NE(outcome.reason.find(c.reasonHas), std::string::npos) << outcome.reason;
      EXPECT_EQ(fileBytes(plan), "old");
      // The obstacle bears the temporary file's own name, so it has to go before the check that
      // nothing of that name is left.
      if (blocked) {
         fs::remove_all(plan + ".saving");
      }
      EXPECT_FALSE(fs::exists(plan + ".saving"));
   }
}

// The document's own save reports the same: the result 5 and why.
TEST(FileSave, TheDocumentTellsWhyItsSaveFailed)
{
   Folder folder("document");
   MetaGraph doc;
   EXPECT_EQ(doc.write(pstring((folder / "missing/doc.graph").c_str()), MetaGraph::CURRENT_VERSION, false),
             MetaGraph::WRITE_FAILED);
   // The folder is missing, so no byte was ever written and the disk is not to blame.
   EXPECT_FALSE(doc.lastWriteFailedOnDisk());
   EXPECT_NE(doc.getLastWriteFailure().find("doc.graph.saving cannot be created"), std::string::npos)
       << doc.getLastWriteFailure();
   EXPECT_EQ(doc.write(pstring((folder / "doc.graph").c_str()), MetaGraph::CURRENT_VERSION, false), 0);
   // A save that succeeds clears the reason left by the failed one before it.
   EXPECT_TRUE(doc.getLastWriteFailure().empty());
}
