/*
 * Checks how paths split and convert between wide text and UTF-8, and how a Communicator handles
 * its input streams, file list and cancel flag. The Communicator tests use a subclass that records
 * what is posted. Input comes from the test data directory, except for one file that a test writes
 * to the temporary directory and removes. A sample polling loop shows how cancelling ends a job by
 * exception.
 */
#include "foundation/communicator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/pexception.h"
#include "foundation/progresstimer.h"

namespace {

const std::string dataDir = QV_TEST_DATA;

struct Message
{
   int message;
   int value;
   bool operator==(const Message& o) const { return message == o.message && value == o.value; }
};

class RecordingCommunicator : public Communicator
{
public:
   void postMessage(int message, int value) override { messages.push_back({message, value}); }
   std::vector<Message> messages;
};

TEST(FilePathW, SplitsDirectoryNameAndExtension)
{
   struct Case
   {
      std::wstring path;
      std::wstring directory;
      std::wstring name;
      std::wstring extension;
   };
   // The directory keeps its trailing separator, and the extension starts after the last dot of
   // the file name. So archive.tar.gz gives archive.tar and gz, and .hidden gives an empty name
   // with extension hidden.
   const Case cases[] = {
       {L"C:\\plans\\tower.DXF", L"C:\\plans\\", L"tower", L"DXF"},
       {L"plain", L"", L"plain", L""},
       {L"C:\\plans\\", L"C:\\plans\\", L"", L""},
       {L"archive.tar.gz", L"", L"archive.tar", L"gz"},
       {L".hidden", L"", L"", L"hidden"},
       // A dot in a directory name belongs to no extension.
       {L"C:\\my.plans\\tower", L"C:\\my.plans\\", L"tower", L""},
       // Without any backslash the path splits at '/'.
       {L"/home/user/site.mif", L"/home/user/", L"site", L"mif"},
       {L"/home/my.user/site", L"/home/my.user/", L"site", L""},
       // Backslashes win where the path has both.
       {L"a/b\\c.txt", L"a/b\\", L"c", L"txt"},
       {L"", L"", L"", L""},
   };
   for (const Case& c : cases) {
      FilePathW split(c.path);
      EXPECT_EQ(split.m_directory, c.directory) << std::string(c.path.begin(), c.path.end());
      EXPECT_EQ(split.m_name, c.name) << std::string(c.path.begin(), c.path.end());
      EXPECT_EQ(split.m_extension, c.extension) << std::string(c.path.begin(), c.path.end());
   }
}

TEST(WidePaths, RoundTripThroughUtf8)
{
   const std::wstring paths[] = {
       L"plain.txt",
       L"caf\u00e9/\u00fcber.dxf",
       L"\u5efa\u7b51/\u5e73\u9762.mif",
       L"emoji \U0001F3E0.txt",
   };
   for (const std::wstring& path : paths) {
      EXPECT_EQ(utf8PathToWide(widePathToUtf8(path)), path);
   }
   // A round trip would also pass if both conversions made the same mistake, so two results are
   // pinned byte by byte.
   EXPECT_EQ(widePathToUtf8(L"caf\u00e9"), "caf\xc3\xa9");
   // Where wchar_t has 16 bits this literal is a surrogate pair, which must become one four-byte
   // sequence and not two of three bytes.
   EXPECT_EQ(widePathToUtf8(L"\U0001F3E0"), "\xf0\x9f\x8f\xa0");
}

TEST(WidePaths, MalformedUtf8BecomesReplacementCharacters)
{
   struct Case
   {
      std::string bytes;
      std::wstring wide;
   };
   // Each byte that cannot be decoded gives its own U+FFFD, so the two bytes of a cut sequence
   // before x give two. The first literal is split because b would otherwise be read as a further
   // hex digit.
   const Case cases[] = {
       {"a\xff" "b", L"a\uFFFDb"},
       {"\xc3", L"\uFFFD"},                // cut short
       {"\xc0\xaf", L"\uFFFD\uFFFD"},      // overlong '/'
       {"\xed\xa0\x80", L"\uFFFD\uFFFD\uFFFD"}, // a surrogate
       {"\xe2\x82" "x", L"\uFFFD\uFFFDx"},
   };
   for (const Case& c : cases) {
      EXPECT_EQ(utf8PathToWide(c.bytes), c.wide);
   }
}

TEST(Communicator, InputFileSizeLeavesTheStreamAtItsStart)
{
   RecordingCommunicator comm;
   EXPECT_EQ(comm.getInputFileSize(), 0u);
   EXPECT_EQ(comm.inputStream(), nullptr);

   std::wstring path = utf8PathToWide(dataDir + "/input_1234_bytes.bin");
   comm.setInputFile(path.c_str());
   ASSERT_NE(comm.inputStream(), nullptr);
   EXPECT_EQ(comm.inputFileName(), L"input_1234_bytes");

   // Two reads put the stream at offset 2, so the size query has to move it back for the next get
   // to return byte 0, which holds 3.
   comm.inputStream()->get();
   comm.inputStream()->get();
   EXPECT_EQ(comm.getInputFileSize(), 1234u);
   EXPECT_EQ(comm.inputStream()->get(), 3) << "the read after the size starts at byte 0";

   // Still right after the stream has been read to its end.
   std::string all((std::istreambuf_iterator<char>(*comm.inputStream())),
                   std::istreambuf_iterator<char>());
   // The get above took one byte, so 1234 - 1 = 1233 are left.
   EXPECT_EQ(all.size(), 1233u);
   EXPECT_EQ(comm.getInputFileSize(), 1234u);
   EXPECT_EQ(comm.inputStream()->get(), 3);
}

TEST(Communicator, OpensFilesNamedOutsideAscii)
{
   std::string dir = ::testing::TempDir();
   std::string utf8Name = dir + "/pl\xc3\xa4n \xe5\xbb\xba.txt";
   {
      // The inner scope closes the stream, so the text is written out before the communicator
      // opens the file.
      std::ofstream out(utf8Name, std::ios::binary);
      out << "HELLO";
   }
   RecordingCommunicator comm;
   std::wstring wide = utf8PathToWide(utf8Name);
   comm.setInputFile(wide.c_str());
   comm.setSecondInputFile(utf8Name);
   EXPECT_EQ(comm.inputFileName(), L"pl\u00e4n \u5efa");
   EXPECT_EQ(comm.getInputFileSize(), 5u);
   ASSERT_NE(comm.secondInputStream(), nullptr);
   std::string word;
   *comm.secondInputStream() >> word;
   EXPECT_EQ(word, "HELLO");
   std::remove(utf8Name.c_str());
}

TEST(Communicator, MissingFileGivesAFailedStreamAndItsBaseName)
{
   RecordingCommunicator comm;
   comm.setInputFile(std::string(dataDir + "/no such file.dxf"));
   // A missing file leaves a stream object in the failed state, while a null pointer means that no
   // file was set.
   ASSERT_NE(comm.inputStream(), nullptr);
   EXPECT_TRUE(comm.inputStream()->fail());
   EXPECT_EQ(comm.inputFileName(), L"no such file");
   EXPECT_EQ(comm.getInputFileSize(), 0u);

   comm.setSecondInputFile(static_cast<const wchar_t*>(nullptr));
   ASSERT_NE(comm.secondInputStream(), nullptr);
   EXPECT_TRUE(comm.secondInputStream()->fail());
   EXPECT_EQ(comm.inputFileName(), L"no such file") << "the second file does not rename";
}

TEST(Communicator, InputFileListKeepsTheOrderOfAppending)
{
   RecordingCommunicator comm;
   EXPECT_EQ(comm.inputFileList().size(), 0u);
   for (const wchar_t* path : {L"z\\tile9.ntf", L"a\\tile1.ntf", L"m\\tile5.ntf"}) {
      comm.inputFileList().push_back(std::wstring(path));
   }
   ASSERT_EQ(comm.inputFileList().size(), 3u);
   EXPECT_EQ(comm.inputFileList()[0], L"z\\tile9.ntf");
   EXPECT_EQ(comm.inputFileList()[2], L"m\\tile5.ntf");
   EXPECT_EQ(comm.inputStream(), nullptr) << "a file list opens no stream of its own";
}

// The loop every long operation runs, as the operations themselves write it.
void countRecords(Communicator* comm, int records)
{
   long long last = 0;
   if (comm) {
      comm->postMessage(2, records);
      // The result is dropped, so the call can matter only through last, which the loop passes
      // again with an interval of 500.
      intervalElapsed(last, 0);
   }
   for (int i = 0; i < records; i++) {
      // Cancelling is polled at each record, but a message goes out only when the interval has
      // passed. With a null comm the loop polls nothing.
      if (comm && (comm->isCancelled() || intervalElapsed(last, 500))) {
         if (comm->isCancelled()) {
            throw Communicator::CancelledException();
         }
         comm->postMessage(3, i);
      }
   }
}

TEST(Communicator, CancelBeforeTheJobStopsItAtTheFirstPoll)
{
   RecordingCommunicator comm;
   EXPECT_FALSE(comm.isCancelled());
   comm.cancel();
   EXPECT_TRUE(comm.isCancelled());
   EXPECT_THROW(countRecords(&comm, 10), Communicator::CancelledException);
   EXPECT_TRUE(comm.isCancelled()) << "the flag is never cleared";
   // The opening message is posted before the first poll, so it is there although record 0 already
   // throws.
   EXPECT_EQ(comm.messages, (std::vector<Message>{{2, 10}}));

   EXPECT_NO_THROW(countRecords(nullptr, 10));
}

TEST(Communicator, CancellationIsNoPexception)
{
   // Stops the build if the cancel exception ever derives from pexception; the nested handlers
   // below show the same at run time.
   static_assert(!std::is_base_of_v<pexception, Communicator::CancelledException>);
   bool caughtAsCancel = false;
   try {
      try {
         throw Communicator::CancelledException();
      } catch (const pexception&) {
         FAIL() << "a cancellation must pass handlers of damaged data";
      }
   } catch (const Communicator::CancelledException&) {
      caughtAsCancel = true;
   }
   EXPECT_TRUE(caughtAsCancel);
}

} // namespace
