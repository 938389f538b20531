/*
 * Checks how a MapInfoHeader is written to and read from a binary stream, where a text is a 32-bit
 * byte count followed by its characters and the delimiter is a single byte between the second and
 * third text. Records come from write or are put together by hand, and the version passed to read
 * decides whether two old lists are expected after the bounds. Reading must take exactly the
 * record, and a stream that ends too early raises a pexception.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "foundation/binaryio.h"
#include "maps/mapinfoheader.h"

namespace {

void writeText(std::ostream& os, const std::string& s)
{
   binaryio::write<uint32_t>(os, static_cast<uint32_t>(s.size()));
   os.write(s.data(), static_cast<std::streamsize>(s.size()));
}

std::string text(const pstring& s) { return std::string(s.c_str(), s.length()); }

} // namespace

TEST(MapInfoHeader, DefaultsSurviveRoundTrip)
{
   MapInfoHeader header;
   std::stringstream ss;
   header.write(ss);
   std::string bytes = ss.str();
   ASSERT_GE(bytes.size(), 15u);
   // "Version 300" has 11 characters, hence 0x0b with the low byte first. The explicit length 4
   // keeps the zero bytes, at which the literal would otherwise end.
   EXPECT_EQ(bytes.substr(0, 4), std::string("\x0b\0\0\0", 4));
   EXPECT_EQ(bytes.substr(4, 11), "Version 300");

   MapInfoHeader back;
   // Start from values other than the defaults, so that the checks below prove read replaced them.
   back.versionLine = "x";
   back.delimiter = '\t';
   ASSERT_TRUE(back.read(ss, 440));
   EXPECT_EQ(text(back.versionLine), "Version 300");
   EXPECT_EQ(text(back.charsetLine), "Charset \"WindowsLatin1\"");
   EXPECT_EQ(back.delimiter, ',');
   EXPECT_EQ(text(back.indexLine), "Index 1");
   EXPECT_EQ(text(back.coordSys), "CoordSys NonEarth Units \"m\" ");
   EXPECT_EQ(text(back.bounds), "");
   EXPECT_EQ(ss.peek(), std::char_traits<char>::eof());
}

TEST(MapInfoHeader, OldListsAreReadAndDroppedOnlyBeforeVersion270)
{
   struct Case
   {
      int version;
      int32_t firstCount;
      int32_t secondCount;
      bool listsPresent;
   };
   // A negative count such as -3 stands for an empty list: no entries follow it.
   const Case cases[] = {
       {260, 2, 0, true},
       {269, 0, -3, true},
       {270, 0, 0, false},
       {440, 0, 0, false},
   };
   for (const Case& c : cases) {
      std::stringstream ss;
      writeText(ss, "Version 450");
      writeText(ss, "Charset \"Neutral\"");
      binaryio::write<char>(ss, '\t');
      writeText(ss, "Index 2");
      writeText(ss, "CoordSys Earth");
      writeText(ss, "Bounds (0, 0) (1, 1)");
      if (c.listsPresent) {
         binaryio::write<int32_t>(ss, c.firstCount);
         for (int i = 0; i < c.firstCount; i++) {
            writeText(ss, "dropped");
         }
         binaryio::write<int32_t>(ss, c.secondCount);
      }
      // This marker must be the next byte after read, which shows that neither too much nor too
      // little was taken.
      binaryio::write<uint8_t>(ss, 0x7E);

      MapInfoHeader header;
      ASSERT_TRUE(header.read(ss, c.version)) << c.version;
      EXPECT_EQ(text(header.versionLine), "Version 450");
      EXPECT_EQ(header.delimiter, '\t');
      EXPECT_EQ(text(header.bounds), "Bounds (0, 0) (1, 1)");
      EXPECT_EQ(binaryio::read<uint8_t>(ss), 0x7E) << "version " << c.version;
   }
}

TEST(MapInfoHeader, DamagedRecordsFailWithStreamError)
{
   MapInfoHeader full;
   std::stringstream good;
   full.write(good);
   const std::string bytes = good.str();

   // Every cut short of the whole record fails.
   for (size_t cut = 0; cut < bytes.size(); cut++) {
      std::stringstream ss(bytes.substr(0, cut));
      MapInfoHeader header;
      try {
         header.read(ss, 440);
         ADD_FAILURE() << "cut at " << cut << " read as success";
      } catch (const pexception& e) {
         EXPECT_EQ(e.error_code(), 2) << "cut at " << cut;
      }
   }

   // A length or an old list count far beyond the stream fails before
   // anything is allocated for it.
   std::stringstream hugeText;
   binaryio::write<uint32_t>(hugeText, 0xFFFFFFFFu);
   MapInfoHeader h1;
   EXPECT_THROW(h1.read(hugeText, 440), pexception);

   std::stringstream hugeList(bytes);
   // A stringstream built from a string writes at its start, so without the seek the count would
   // overwrite the length of the version line.
   hugeList.seekp(0, std::ios::end);
   binaryio::write<int32_t>(hugeList, 0x7FFFFFFF);
   MapInfoHeader h2;
   try {
      h2.read(hugeList, 260);
      ADD_FAILURE() << "a list count beyond the stream read as success";
   } catch (const pexception& e) {
      EXPECT_EQ(e.error_code(), 2);
   }
}
