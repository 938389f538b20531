/*
 * Checks the reading and writing of graph files by passing whole file images through a document
 * and looking at the result code and at what the document then holds. Images come from three
 * sources: built by hand as bytes, written from a sample document, or a written image cut or
 * altered. Most tests stay in memory, with string streams standing for files; a few go through the
 * temporary folder to cover opening and saving by path. The round-trip tests compare a second
 * write with the first, and the damage tests share a fixture that holds one small image and one
 * check for every altered form of it. The tests of older layouts build their sections directly,
 * since the writer is only asked for the current version here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "document/datalayers.h"
#include "document/metagraph.h"
#include "graphfile_test_support.h"
#include "metagraph_test_support.h"
#include "tests/support/sanitizers.h"

#if defined(QV_ADDRESS_SANITIZER)
// The sanitizer's runtime sees every allocation: the damaged-file tests
// watch what a read allocates through its hooks.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                          void (*onFree)(const volatile void*));
// Without this the watch counts nothing, so its limits hold with zeros and the damaged-file tests
// still check result codes and document words.
#define QV_WATCH_ALLOCATIONS 1
#endif

using doctest::addBox;
using doctest::addGriddedDataMap;
using doctest::expectWordsConsistent;
using doctest::rect;
using doctest::setShapeValue;
using doctest::str;

using namespace graphfiletest;

TEST(GraphFileTest, HeaderAndPropertiesGiveTheirResultCodes)
{
   // This is 46 bytes: 17 of header, the section letter and seven 4-byte lengths of zero. Dropping
   // the last 2 bytes, as one case does, therefore ends the file inside the last length.
   const std::string props = Bytes().header(440).byte('x').emptyStrings(7).str();
   struct Case
   {
      const char* what;
      std::string image;
      int expected;
   } cases[] = {
       {"empty document", props, MetaGraph::READ_OK},
       {"no properties", Bytes().header(440).str(), MetaGraph::READ_OK},
       {"newer version", Bytes().header(441).byte('x').emptyStrings(7).str(), MetaGraph::NEWER_VERSION},
       {"version 130", Bytes().header(130).byte('x').emptyStrings(7).str(),
        MetaGraph::UNSUPPORTED_VERSION},
       {"wrong last magic byte", "grg" + props.substr(3), MetaGraph::NOT_A_GRAPH_FILE},
       {"two bytes", "gr", MetaGraph::NOT_A_GRAPH_FILE},
       {"nothing", "", MetaGraph::NOT_A_GRAPH_FILE},
       {"ends inside the version", "grf\x01", MetaGraph::DAMAGED_FILE},
       {"ends inside the header", Bytes().text("grf").i32(440).i32(0).str(), MetaGraph::DAMAGED_FILE},
       {"ends inside the properties", props.substr(0, props.size() - 2), MetaGraph::DAMAGED_FILE},
       {"string longer than the file", Bytes().header(440).byte('x').i32(-1).str(),
        MetaGraph::DAMAGED_FILE},
       {"version 190", Bytes().header(190).byte('x').emptyStrings(7).str(), MetaGraph::READ_OK_BUGGY},
   };
   // A new document for each case keeps the outcome of one image from depending on what an earlier
   // one left behind.
   for (const Case& c : cases) {
      MetaGraph doc;
      EXPECT_EQ(readImage(doc, c.image), c.expected) << c.what;
   }
}

TEST(GraphFileTest, MissingPropertiesAreUnknownAndPresentOnesAreRead)
{
   MetaGraph empty;
   // A text is set first so that the read has something to replace: a stored empty string must
   // overwrite it, unlike a property section that is absent.
   empty.author = pstring("before");
   ASSERT_EQ(readImage(empty, Bytes().header(440).byte('x').emptyStrings(7).str()), MetaGraph::READ_OK);
   for (const pstring* p : {&empty.author, &empty.organization, &empty.create_date, &empty.create_program,
                            &empty.title, &empty.location, &empty.description}) {
      EXPECT_EQ(str(*p), "");
   }
   EXPECT_EQ(empty.getState(), 0);
   EXPECT_EQ(empty.getViewClass(), 0);

   MetaGraph withProps;
   std::string image = Bytes().header(440).byte('x').str();
   for (const char* s : {"ann", "org", "date", "prog", "title", "loc", "desc"}) {
      // A string is stored as a 4-byte length and then its characters, with no ending zero: "ann"
      // becomes 3, 0, 0, 0 and three letters.
      image += Bytes().i32(static_cast<int32_t>(std::string(s).size())).text(s).str();
   }
   ASSERT_EQ(readImage(withProps, image), MetaGraph::READ_OK);
   // The first and last of the seven strings are checked, so a string skipped or read twice in
   // between would show up in the description.
   EXPECT_EQ(str(withProps.author), "ann");
   EXPECT_EQ(str(withProps.description), "desc");
   EXPECT_EQ(withProps.getState(), 0);

   MetaGraph without;
   without.title = pstring("kept");
   ASSERT_EQ(readImage(without, Bytes().header(440).str()), MetaGraph::READ_OK);
   // With no property section these four are set to a marker text, while the title keeps what the
   // document had before the read. The two groups must stay distinct.
   for (const pstring* p : {&without.author, &without.organization, &without.create_date,
                            &without.create_program}) {
      EXPECT_EQ(str(*p), "<unknown>");
   }
   EXPECT_EQ(str(without.title), "kept");
}

TEST(GraphFileTest, BuggyVersionsSetTheirStateBit)
{
   for (int version : {190, 440}) {
      MetaGraph doc;
      const int result = readImage(doc, Bytes().header(version).byte('x').emptyStrings(7).str());
      // The result code is seen only by the caller of the read, whereas the state bit stays with
      // the document, so both must report the same versions.
      const bool buggy = version == 190;
      EXPECT_EQ(result, buggy ? MetaGraph::READ_OK_BUGGY : MetaGraph::READ_OK) << version;
      EXPECT_EQ((doc.getState() & MetaGraph::BUGGY) != 0, buggy) << version;
   }
}

TEST(GraphFileTest, WriteReadWriteOfEveryMapKindIsByteIdentical)
{
   MetaGraph doc;
   buildFullDocument(doc);
   const std::string first = writeImage(doc);
   MetaGraph back;
   ASSERT_EQ(readImage(back, first), MetaGraph::READ_OK);
   expectWordsConsistent(back, "reading the full document");
   EXPECT_EQ(back.getState(), doc.getState());
   EXPECT_EQ(back.getViewClass(), doc.getViewClass());
   EXPECT_EQ(back.getPointMaps().size(), 1u);
   // The sizes are asserted, not just expected, because the lines below index into the list. The
   // order is that of creation: axial at 0, segment at 1, convex at 2.
   ASSERT_EQ(back.getShapeGraphs().size(), 3u);
   EXPECT_EQ(back.getShapeGraphs().at(1).mapType, MAP_SEGMENT);
   EXPECT_EQ(back.getShapeGraphs().at(1).connectors.size(), doc.getShapeGraphs().at(1).connectors.size());
   EXPECT_EQ(back.getShapeGraphs().at(2).mapType, MAP_CONVEX);
   EXPECT_EQ(back.getDrawing().size(), 1u);
   ASSERT_EQ(back.getDataMaps().size(), 2u);
   EXPECT_EQ(back.getDataMaps().getDisplayedMapIndex(), 1);
   EXPECT_EQ(str(back.getDataMaps().at(1).getName()), "Second Data");
   EXPECT_EQ(str(back.author), "A. Author");
   // Comparing whole images also covers stored fields that no line above names. The comparison is
   // made inside EXPECT_TRUE so that a failure prints the message and not two binary strings.
   EXPECT_TRUE(writeImage(back) == first) << "the second write differs from the first";
}

TEST(GraphFileTest, WritingTheDisplayedDataMapAloneMakesAOneMapFile)
{
   MetaGraph doc;
   buildFullDocument(doc);
   ASSERT_EQ(doc.getFrontClass(), MetaGraph::VIEWDATA);
   // The file's header carries a reduced state word, but the document still holds all its maps, so
   // its own state must come through the write unchanged.
   const int stateBefore = doc.getState();
   const std::string image = writeImage(doc, true);
   EXPECT_EQ(doc.getState(), stateBefore);
   // Header: state 0x20 and view class 0x20 after magic and version.
   EXPECT_EQ(image.substr(7, 8), Bytes().i32(0x20).i32(0x20).str());
   // After the two option bytes and the properties: the 's' section with
   // displayed index 0 and count 1.
   size_t sectionAt = 3 + 4 + 4 + 4 + 2;
   ASSERT_EQ(image[sectionAt], 'x');
   sectionAt += 1;
   // Each string moves the offset by its 4-byte length and its characters: "A. Author" has 9
   // characters and moves it by 13. The properties have to be visited in the order they are stored
   // for the sum to end at the next section.
   for (const pstring* text : {&doc.author, &doc.organization, &doc.create_date, &doc.create_program,
                               &doc.title, &doc.location, &doc.description}) {
      sectionAt += 4 + text->length();
   }
   // These nine bytes are the section letter and two words. The displayed index is 0 although the
   // map stood at index 1 in the document, because it is counted within the maps written.
   EXPECT_EQ(image.substr(sectionAt, 9), Bytes().byte('s').i32(0).i32(1).str());
   MetaGraph back;
   ASSERT_EQ(readImage(back, image), MetaGraph::READ_OK);
   // Equality, rather than a test of one bit, shows that no bit is left for the map kinds that
   // were not written.
   EXPECT_EQ(back.getState(), MetaGraph::DATAMAPS);
   EXPECT_EQ(back.getViewClass(), MetaGraph::VIEWDATA);
   ASSERT_EQ(back.getDataMaps().size(), 1u);
   EXPECT_EQ(back.getDataMaps().getDisplayedMapIndex(), 0);
   EXPECT_EQ(str(back.getDataMaps().at(0).getName()), "Second Data");
   EXPECT_EQ(back.getPointMaps().size(), 0u);
   EXPECT_EQ(back.getShapeGraphs().size(), 0u);
}

TEST(GraphFileTest, DamagedFileLeavesTheDocumentAsItWas)
{
   MetaGraph doc;
   buildFullDocument(doc);
   const std::string image = writeImage(doc);
   const int state = doc.getState();
   const int view = doc.getViewClass();
   // The cut one byte short is the strictest: nearly everything has been read when the failure
   // comes, and still none of it may reach the document. The same document serves all three cuts,
   // so each turn also relies on the one before having left it intact.
   for (size_t cut : {image.size() / 3, image.size() / 2, image.size() - 1}) {
      EXPECT_EQ(readImage(doc, image.substr(0, cut)), MetaGraph::DAMAGED_FILE) << cut;
      EXPECT_EQ(doc.getState(), state);
      EXPECT_EQ(doc.getViewClass(), view);
      EXPECT_EQ(doc.getDataMaps().size(), 2u);
      EXPECT_EQ(doc.getPointMaps().size(), 1u);
      EXPECT_TRUE(writeImage(doc) == image) << "document changed by a read cut at " << cut;
   }
}

TEST(GraphFileTest, SavedFileOpensAgainAndAFailedSaveKeepsTheOldFile)
{
   MetaGraph doc;
   buildFullDocument(doc);
   const std::string path = tempPath("save.graph");
   ASSERT_EQ(doc.write(pstring(path.c_str()), MetaGraph::CURRENT_VERSION, false), 0);
   const std::string saved = fileBytes(path);
   EXPECT_TRUE(saved == writeImage(doc));
   // The save goes through a second file with this suffix, which must be gone once the save has
   // succeeded.
   EXPECT_FALSE(std::filesystem::exists(path + ".saving"));

   MetaGraph opened;
   EXPECT_EQ(opened.read(pstring(path.c_str())), MetaGraph::READ_OK);
   EXPECT_EQ(opened.getDataMaps().size(), 2u);

   // The temporary file cannot be made (a folder stands in its place): the
   // save fails and the old file stays byte for byte.
   doc.addDataMap("Third");
   // The map just added makes the document differ from the saved file; otherwise unchanged bytes
   // would not show that the failed save left the file alone. A folder in the way blocks the
   // temporary file whatever rights the test runs with.
   std::filesystem::create_directory(path + ".saving");
   EXPECT_EQ(doc.write(pstring(path.c_str()), MetaGraph::CURRENT_VERSION, false),
             MetaGraph::WRITE_FAILED);
   EXPECT_TRUE(fileBytes(path) == saved) << "the old file was changed";
   std::filesystem::remove(path + ".saving");

   // Into a folder that does not exist.
   const std::string nowhere = tempPath("missing") + "/doc.graph";
   EXPECT_EQ(doc.write(pstring(nowhere.c_str()), MetaGraph::CURRENT_VERSION, false),
             MetaGraph::WRITE_FAILED);
   // A path that cannot be opened gives the same code as a file with the wrong magic bytes, so
   // callers cannot tell the two apart by the code.
   for (const char* name : {"", "/nonexistent-folder/x.graph"}) {
      MetaGraph other;
      EXPECT_EQ(other.read(pstring(name)), MetaGraph::NOT_A_GRAPH_FILE) << name;
   }
   std::filesystem::remove(path);
}

// A small saved document holding every map kind, and a check that opening
// damaged forms of it gives one of the result codes, never an exception,
// and words that name only maps that are there.
namespace {

// The largest single allocation and the sum of all allocations made while
// a read is watched; both stay zero where allocations cannot be seen.
class AllocationWatch
{
public:
   // The hooks stay in place once installed, so a local static installs them a single time and the
   // flag decides when they count. The totals are cleared before the flag is raised, so that
   // nothing counted is then wiped. The counters are shared by all instances: a second watch begun
   // inside another would reset the first one's figures.
   AllocationWatch()
   {
#ifdef QV_WATCH_ALLOCATIONS
      static const int installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
      (void)installed;
#endif
      s_largest = 0;
      s_total = 0;
      s_watching = true;
   }
   ~AllocationWatch() { s_watching = false; }
   AllocationWatch(const AllocationWatch&) = delete;
   AllocationWatch& operator=(const AllocationWatch&) = delete;

   size_t largest() const { return s_largest; }
   size_t total() const { return s_total; }

private:
   // The hooks are plain functions that receive no object, so what they update has to be static.
   // The values are atomic because any thread of the process may allocate while a read is watched.
   static inline std::atomic<bool> s_watching{false};
   static inline std::atomic<size_t> s_largest{0};
   static inline std::atomic<size_t> s_total{0};

   // This runs inside the allocation itself, so it must not allocate; it touches only the atomic
   // counters.
   static void onMalloc(const volatile void*, size_t size)
   {
      if (s_watching) {
         s_total += size;
         if (size > s_largest) {
            s_largest = size;
         }
      }
   }
   // Frees are not subtracted, so total() grows with every request, even where memory is released
   // again, and is not the peak in use.
   static void onFree(const volatile void*) {}
};

} // namespace

// Holds the image that the damage tests alter, rebuilt before each test. Each test makes its own
// altered copy and hands it to expectCode, which reads it into a new document, so neither the
// image nor a document carries damage from one attempt to the next.
class DamagedGraphFileTest : public ::testing::Test
{
protected:
   // A shape map keeps the grid it was saved with up to a fixed number of
   // cells, some 24 MB of them; anything larger was sized by a damaged
   // count, which would ask for gigabytes.
   static constexpr size_t ALLOCATION_ALLOWANCE = size_t(32) << 20;

   // A room of 2 by 2 units in place of the default 10 keeps the image small, which matters
   // because some tests read it once for nearly every byte offset.
   void SetUp() override
   {
      MetaGraph doc;
      buildFullDocument(doc, 2);
      image = writeImage(doc);
   }

   static void expectCode(const std::string& bytes, const std::string& what)
   {
      MetaGraph fresh;
      // The start value is not an accepted code, so a read that throws fails the code check below
      // as well as the exception check.
      int result = -1;
      {
         // The document is made before the watch begins, so its own construction is not counted.
         // The inner scope ends the watch before the later checks, whose allocations would
         // otherwise be added.
         AllocationWatch watch;
         EXPECT_NO_THROW(result = readImage(fresh, bytes)) << what;
         // No allocation is sized by a damaged count.
         EXPECT_LE(watch.largest(), ALLOCATION_ALLOWANCE) << what;
         // The sum may reach 64 MB, twice the limit for one block, which also catches many
         // medium-sized requests that each pass the first limit.
         EXPECT_LE(watch.total(), ALLOCATION_ALLOWANCE * 2) << what;
      }
      // Of the values 0 to 7 only 5 is refused as the outcome of a read.
      EXPECT_TRUE(result == 0 || result == 1 || result == 2 || result == 3 || result == 4 ||
                  result == 6 || result == 7)
          << what << " gave " << result;
      // Only codes 0 to 2 lead on to the check of the document's words; for the others the code
      // itself is all that is examined.
      if (result >= 0 && result <= 2) {
         expectWordsConsistent(fresh, what);
      }
   }

   std::string image;
};

TEST_F(DamagedGraphFileTest, EveryTruncationGivesAResultCode)
{
   // The loop stops before the full size, so every image tried lacks at least its last byte. Cut 0
   // is the empty file.
   for (size_t cut = 0; cut < image.size(); cut++) {
      expectCode(image.substr(0, cut), "cut at " + std::to_string(cut));
   }
}

TEST_F(DamagedGraphFileTest, FlippedBytesGiveAResultCode)
{
   // The fixed seed makes a failure repeatable with the same library, and the message gives the
   // offset of the altered byte.
   std::mt19937 random(26);
   std::uniform_int_distribution<size_t> position(0, image.size() - 1);
   for (int i = 0; i < 2000; i++) {
      std::string flipped = image;
      const size_t at = position(random);
      // The mask lies between 1 and 255 and is never 0, so the exclusive-or always changes the
      // byte. Each round starts from the intact image and damages one place only.
      flipped[at] = static_cast<char>(flipped[at] ^ static_cast<char>(1 + random() % 255));
      expectCode(flipped, "flip at " + std::to_string(at));
   }
}

// Four bytes of all ones at every offset stand for every count, length and
// index of the file set to 0xFFFFFFFF: nothing is allocated for them.
TEST_F(DamagedGraphFileTest, CountsOfAllOnesGiveAResultCode)
{
   // The first seven bytes, magic and version, are left alone so that the reader gets past them to
   // the fields under test. Adding 4 to the offset, rather than subtracting it from the size,
   // cannot wrap around.
   for (size_t at = 7; at + 4 <= image.size(); at++) {
      std::string ones = image;
      ones.replace(at, 4, std::string(4, '\xFF'));
      expectCode(ones, "ones at " + std::to_string(at));

   }
}

// Opening a file from disk gives the same result as reading its bytes from
// memory, cut anywhere.
TEST_F(DamagedGraphFileTest, OpeningACutFileAgreesWithReadingItsBytes)
{
   const std::string path = tempPath("cut.graph");
   // The lower limit of 1 matters for an image shorter than 40 bytes, where the division gives 0
   // and the loop would never advance.
   const size_t step = std::max<size_t>(1, image.size() / 40);
   // Cuts move in steps of about a fortieth and go byte by byte once one lands within 8 bytes of
   // the end. For 1003 bytes the step is 25: the cuts reach 1000, then 1001, 1002 and 1003, the
   // last being the whole file.
   for (size_t cut = 0; cut <= image.size(); cut += (cut + 8 >= image.size() ? 1 : step)) {
      const std::string bytes = image.substr(0, cut);
      {
         // The block closes the stream, and so flushes it, before the file is opened for reading.
         // Truncation keeps no bytes of the previous round.
         std::ofstream out(path, std::ios::binary | std::ios::trunc);
         out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      }
      MetaGraph fromMemory;
      MetaGraph fromFile;
      const int expected = readImage(fromMemory, bytes);
      EXPECT_EQ(fromFile.read(pstring(path.c_str())), expected) << "cut at " << cut;
      if (expected == MetaGraph::READ_OK) {
         EXPECT_TRUE(writeImage(fromFile) == writeImage(fromMemory)) << "cut at " << cut;
      }
   }
   std::filesystem::remove(path);
}

namespace {

// A 'g' section of an old file: value count 0 and records with the given
// numbers.
Bytes& legacyGraphData(Bytes& bytes, std::initializer_list<int32_t> numbers, int32_t valueCount = 0)
{
   // After the letter come a spare word, the value count and the record count. A record is 32
   // bytes plus 4 for each value, so three records without values make 13 + 96 = 109 bytes.
   bytes.byte('g').i32(0).i32(valueCount).i32(static_cast<int32_t>(numbers.size()));
   for (int32_t number : numbers) {
      bytes.i32(0).i32(number);
      for (int i = 0; i < 24; i++) {
         bytes.byte(0);
      }
      for (int32_t i = 0; i < valueCount; i++) {
         bytes.i32(0);
      }
   }
   return bytes;
}

} // namespace

TEST(LegacyFormsTest, OldGraphDataMustBeNumberedWithoutGaps)
{
   struct Case
   {
      const char* what;
      std::initializer_list<int32_t> numbers;
      int32_t valueCount;
      int expected;
   };
   // The numbers count as a set: 2, 0, 1 is accepted because it covers 0 to 2, while 0, 1, 3
   // leaves out 2. Records numbered -1 are passed over before that test, so -1, 0, -1, 1 amounts
   // to 0, 1.
   const Case cases[] = {
       {"numbered 0, 1, 3", {0, 1, 3}, 0, MetaGraph::DAMAGED_FILE},
       {"numbered 0, 1, 2", {0, 1, 2}, 0, MetaGraph::READ_OK},
       {"out of order", {2, 0, 1}, 3, MetaGraph::READ_OK},
       {"records of no point skipped", {-1, 0, -1, 1}, 0, MetaGraph::READ_OK},
       {"not starting at 0", {1, 2}, 0, MetaGraph::DAMAGED_FILE},
       {"too many values", {0}, 26, MetaGraph::DAMAGED_FILE},
       {"negative value count", {0}, -1, MetaGraph::DAMAGED_FILE},
   };
   for (const Case& c : cases) {
      Bytes bytes;
      bytes.header(60);
      legacyGraphData(bytes, c.numbers, c.valueCount < 0 ? 0 : c.valueCount);
      std::string image = bytes.str();
      if (c.valueCount < 0) {
         // The value count sits after the section letter and 4 spare bytes.
         const size_t at = Bytes().header(60).str().size() + 5;
         // A header of version 60 is only magic and version, 7 bytes, so the count is at 7 + 5 =
         // 12. Replacing four bytes by four leaves the rest of the section in place.
         image.replace(at, 4, Bytes().i32(c.valueCount).str());
      }
      MetaGraph doc;
      EXPECT_EQ(readImage(doc, image), c.expected) << c.what;
   }
}

TEST(LegacyFormsTest, OldVisibilityNeedsTheGraphMarker)
{
   struct Case
   {
      const char* what;
      int32_t version;
      bool marker;
      int expected;
   };
   // The first two images differ only in the final marker byte, so that byte alone decides whether
   // the version is refused or converted. The third shows that the marker does not help a version
   // that is too old.
   const Case cases[] = {
       {"without the marker", 60, false, MetaGraph::UNSUPPORTED_VERSION},
       {"with the marker", 60, true, MetaGraph::READ_CONVERTED},
       {"a layout before version 30", 20, true, MetaGraph::UNSUPPORTED_VERSION},
   };
   for (const Case& c : cases) {
      Bytes bytes;
      // One record: no connections and 32 empty bins.
      bytes.header(c.version).byte('v').i32(1).i32(0).i32(32);
      for (int b = 0; b < 32; b++) {
         bytes.i32(0);
      }
      legacyGraphData(bytes, {0});
      if (c.marker) {
         bytes.byte('a');
      }
      MetaGraph doc;
      EXPECT_EQ(readImage(doc, bytes.str()), c.expected) << c.what;
   }
}

TEST(LegacyFormsTest, DataLayerSectionIsReadAndTheSectionsAfterItToo)
{
   MetaGraph empty;
   // An empty document writes its header and properties and no section, so its size is the offset
   // of the first section. That holds for the second document too because neither has its property
   // texts changed; the check for 's' below confirms it.
   const size_t sectionsStart = writeImage(empty).size();
   MetaGraph doc;
   ShapeMap& data = addGriddedDataMap(doc, "Kept", 2, rect(0, 0, 4, 4));
   addBox(data, rect(0.5, 0.5, 1, 1));
   std::string image = writeImage(doc);
   ASSERT_LT(sectionsStart, image.size());
   ASSERT_EQ(image[sectionsStart], 's');

   // One layer with one object of one value, and a column name.
   Bytes layers;
   layers.byte('d').i32(0).i32(1);
   layers.i32(7).i32(5).text("Rooms").i32(-1).i32(1);
   layers.i32(0).i32(1).text("A").i32(1).i32(0).i32(0).emptyStrings(4);
   layers.i32(1).i32(4).text("Area");
   MetaGraph read;
   // The layer section is spliced in ahead of the data maps. Finding "Kept" afterwards shows that
   // the reader consumed exactly the layer's bytes, since one too few or too many would misplace
   // the next section letter. The image has no point map, and the layer adds no data map.
   EXPECT_EQ(readImage(read, image.substr(0, sectionsStart) + layers.str() + image.substr(sectionsStart)),
             MetaGraph::READ_OK);
   ASSERT_EQ(read.getDataMaps().size(), 1u);
   EXPECT_EQ(str(read.getDataMaps().at(0).getName()), "Kept");

   // A layer section that ends early is a damaged file, not a silent stop.
   const std::string cut = layers.str().substr(0, layers.str().size() - 3);
   // Dropping three bytes leaves only "A" of "Area" while the stored length still says 4. The
   // document from the good read is used again, so its one map must survive the failure.
   EXPECT_EQ(readImage(read, image.substr(0, sectionsStart) + cut), MetaGraph::DAMAGED_FILE);
   EXPECT_EQ(read.getDataMaps().size(), 1u);
   // A layer count of all ones allocates nothing.
   const std::string huge = Bytes().byte('d').i32(0).i32(-1).str();
   EXPECT_EQ(readImage(read, image.substr(0, sectionsStart) + huge), MetaGraph::DAMAGED_FILE);
}

namespace {

// A layer of the given key with one object per value, each with that value
// in its single column "Area".
DataLayer layerOf(int32_t key, const char* name, std::initializer_list<double> values)
{
   DataLayer layer;
   layer.m_key = key;
   layer.m_name = pstring(name);
   for (double value : values) {
      DataObject object;
      // The key is the list's size before the object is added, so the values 10, 20, 30 get the
      // keys 0, 1, 2.
      object.m_key = static_cast<int32_t>(layer.m_objects.size());
      object.m_values.push_back(value);
      layer.m_objects.push_back(object);
   }
   layer.m_columnNames.push_back(pstring("Area"));
   return layer;
}

} // namespace

TEST(LegacyFormsTest, DataLayersBecomeDataMapsTracedFromTheirPoints)
{
   struct Case
   {
      const char* what;
      int bands;   // objects 0 .. bands-1 own the points of their column band
      int expected;
      int polygons;
   };
   // With two bands the points of the third column band belong to no object, so object 2 has
   // nothing to be traced from. The result is then -1, yet the map is still made with the other
   // two polygons.
   const Case cases[] = {
       {"every object has points", 3, 1, 3},
       {"the last object has none", 2, -1, 2},
   };
   for (const Case& c : cases) {
      MetaGraph doc;
      buildFullDocument(doc);
      const size_t before = doc.getDataMaps().size();
      PointMap& points = doc.getDisplayedPointMap();
      AttributeTable& table = points.getAttributeTable();
      for (int row = 0; row < table.getRowCount(); row++) {
         // The row key of a point map's table is the packed grid position, so unpacking it gives
         // the point that the row describes.
         const PixelRef p(table.getRowKey(row));
         GridPoint& point = points.getPoint(p);
         // Columns 0 to 3 form band 0, columns 4 to 6 band 1 and the rest band 2, which gives each
         // object one connected block of points.
         const int band = p.x < 4 ? 0 : (p.x < 7 ? 1 : 2);
         point.m_legacyPairs.push_back(keyvaluepair<int, int>(7, band < c.bands ? band : -1));
         // A layer key that no layer of the file has.
         point.m_legacyPairs.push_back(keyvaluepair<int, int>(9, 0));
      }
      DataLayers layers;
      layers.m_layers.push_back(layerOf(5, "Empty", {}));
      layers.m_layers.push_back(layerOf(7, "Rooms", {10, 20, 30}));

      EXPECT_EQ(MetaGraph::convertDataLayers(layers, points, doc.getDataMaps()), c.expected) << c.what;
      // Exactly one map is added: the layer without objects makes none, and the pairs with key 9
      // are passed over.
      ASSERT_EQ(doc.getDataMaps().size(), before + 1) << c.what;
      ShapeMap& made = doc.getDataMaps().tail();
      EXPECT_EQ(str(made.getName()), "Rooms") << c.what;
      ASSERT_EQ(made.getShapeCount(), c.polygons) << c.what;
      for (int row = 0; row < made.attributes.getRowCount(); row++) {
         // The rows follow the order of the objects, giving 10, 20 and 30. These values are exact
         // as floats, so plain equality is enough.
         EXPECT_EQ(made.attributes.getValueByName(row, pstring("Area")), 10.0f * (row + 1)) << c.what;
      }
      // The point map's selection is left clear.
      EXPECT_EQ(points.getSelectionKeys().size(), 0u) << c.what;
   }
}


// Files from before the view-class word was stored show their point map
// when they have one, and nothing otherwise.
TEST(GraphFileTest, OldFileWithPointMapsShowsThePointMap)
{
   struct Case
   {
      const char* what;
      int32_t version;
      bool points;
      int filled;
   };
   // Both versions have a state word in the header but no view class. They differ in the cells of
   // the point map: from version 110 on each carries one more word, so a reader that missed it
   // would lose its place.
   const Case cases[] = {
       {"version 100 with point maps", 100, true, 3},
       {"version 120 with point maps", 120, true, 4},
       {"version 100 with an unfilled point map", 100, true, 0},
       {"version 100 without point maps", 100, false, 0},
   };
   for (const Case& c : cases) {
      std::string image = Bytes().header(c.version).byte('x').emptyStrings(7).str();
      if (c.points) {
         // The grid has 2 rows and 3 columns, filled column by column: 3 filled cells are the
         // whole first column and one cell of the second.
         image += oldPointMapSection(c.version, 2, 3, c.filled);
      }
      MetaGraph doc;
      ASSERT_EQ(readImage(doc, image), MetaGraph::READ_OK) << c.what;
      expectWordsConsistent(doc, c.what);
      EXPECT_EQ(doc.getViewClass(), c.points ? MetaGraph::VIEWVGA : 0) << c.what;
      // The header was built with a state word of 0, so the bit has to come from the section that
      // was read. A map with no filled cell still counts.
      EXPECT_EQ((doc.getState() & MetaGraph::POINTMAPS) != 0, c.points) << c.what;
      ASSERT_EQ(doc.getPointMaps().size(), c.points ? 1u : 0u) << c.what;
      if (c.points) {
         const PointMap& map = doc.getPointMaps().at(0);
         // The old section stores no name, so this one is supplied by the read.
         EXPECT_EQ(str(map.getName()), "VGA Map") << c.what;
         EXPECT_EQ(map.getPointCount(), c.filled) << c.what;
      }
   }
}

// A shape graph whose connections were never made stores no connector
// list; it reads back as it was, and a second save gives the same bytes.
TEST(GraphFileTest, ShapeGraphWithoutConnectionsReadsBack)
{
   for (int type : {MAP_AXIAL, MAP_SEGMENT}) {
      MetaGraph doc;
      doc.addShapeGraph("Unconnected", type);
      ShapeGraph& map = doc.getShapeGraphs().tail();
      map.initGrid(2, rect(0, 0, 10, 10));
      map.addLineShape(Line(Point2f(1, 1), Point2f(9, 9)), false, false);
      map.addLineShape(Line(Point2f(1, 9), Point2f(9, 1)), false, false);
      // The two lines cross at (5, 5), so they would have a connection to record; the list is
      // empty only because makeConnections was not called.
      ASSERT_EQ(map.connectors.size(), 0u);
      const std::string image = writeImage(doc);
      MetaGraph back;
      ASSERT_EQ(readImage(back, image), MetaGraph::READ_OK) << type;
      ASSERT_EQ(back.getShapeGraphs().size(), 1u) << type;
      const ShapeGraph& read = back.getShapeGraphs().at(0);
      EXPECT_EQ(read.getShapeCount(), 2) << type;
      EXPECT_EQ(read.mapType, type);
      EXPECT_TRUE(writeImage(back) == image) << "the second write differs, map type " << type;
   }
}
