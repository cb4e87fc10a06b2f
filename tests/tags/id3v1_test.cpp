#include <gtest/gtest.h>

#include "metadata/formats/ID3v1.h"
#include "tests/support/temp_dir.h"
#include "tests/tags/tag_bytes.h"

namespace vrl {
namespace {

using test::Audio;
using test::Bytes;
using test::Id3v1;
using test::Lyrics3;

TEST(ID3v1, CommentEndDecidesVersionAndTrack) {
  struct Case {
    int b29, b30;
    TID3v1Version version;
    int track;
    std::string comment;
  } cases[] = {
      {0, 7, TID3v1Version::V1_1, 7, std::string(28, 'c')},
      {' ', 'x', TID3v1Version::V1_1, 120, std::string(28, 'c')},
      {0, 0, TID3v1Version::V1_0, 0, std::string(28, 'c')},         // trailing zeros trimmed
      {' ', ' ', TID3v1Version::V1_0, 0, std::string(28, 'c')},     // trailing blanks trimmed
      {'y', 'z', TID3v1Version::V1_0, 0, std::string(28, 'c') + "yz"},  // all 30 bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.b29 << "/" << c.b30);
    std::string comment = std::string(28, 'c') + static_cast<char>(c.b29) + static_cast<char>(c.b30);
    TMemorySource src(Audio() + Id3v1("t", "", "", "", comment, 17));
    TID3v1 tag;
    ASSERT_TRUE(tag.Load(src));
    EXPECT_TRUE(tag.Exists());
    EXPECT_EQ(tag.Version(), c.version);
    EXPECT_EQ(tag.Track(), c.track);
    EXPECT_EQ(tag.Comment(), c.comment);
  }
}

TEST(ID3v1, FieldsTrimTrailingControlsOnlyAndReadWindows1252) {
  TMemorySource src(Audio() + Id3v1("Song" + std::string(26, ' '), "Song", std::string("  A\0B", 5), "1999",
                                    "", 12));
  TID3v1 tag;
  ASSERT_TRUE(tag.Load(src));
  EXPECT_EQ(tag.Title(), "Song");
  EXPECT_EQ(tag.Artist(), "Song");
  EXPECT_EQ(tag.Album(), std::string("  A\0B", 5));  // leading blanks and inner zeros stay
  EXPECT_EQ(tag.Year(), "1999");
  EXPECT_EQ(tag.Genre(), "Other");

  TMemorySource latin(Id3v1("Caf\xE9 \x80"));
  ASSERT_TRUE(tag.Load(latin));
  EXPECT_EQ(tag.Title(), "Caf\u00E9 \u20AC");
}

TEST(ID3v1, GenreTable) {
  struct Case {
    unsigned index;
    const char* name;
  } cases[] = {{0, "Blues"},      {12, "Other"},   {40, "AlternRock"}, {67, "Psychadelic"},
               {79, "Hard Rock"}, {80, "Folk"},    {85, "Bebob"},      {123, "A capella"},
               {132, "BritPop"},  {146, "JPop"},   {147, "Synthpop"},  {148, ""},
               {255, ""}};
  for (const Case& c : cases) EXPECT_EQ(ID3v1GenreName(c.index), c.name) << c.index;
  for (unsigned i = 0; i < kID3v1GenreCount; ++i) EXPECT_FALSE(ID3v1GenreName(i).empty()) << i;

  TID3v1 fresh;
  EXPECT_EQ(fresh.GenreID(), 255);
  EXPECT_EQ(fresh.Genre(), "");
}

TEST(ID3v1, Lyrics3BlockSizesAndFields) {
  const std::string block = Lyrics3({{"IND", "10"}, {"ETT", std::string(40, 'T')}, {"EAR", " Artist "},
                                     {"LYR", "la la"}, {"INF", "info"}, {"EAL", "Album"}});
  const int32_t blockSize = static_cast<int32_t>(block.size()) - 15;

  TID3v1 tag;
  TMemorySource withTag(Audio() + block + Id3v1("short title", "a", "b", "", "comment"));
  ASSERT_TRUE(tag.Load(withTag));
  EXPECT_EQ(tag.LyricsSize(), blockSize);
  EXPECT_EQ(tag.TotalSize(), 128u + blockSize + 15);
  EXPECT_EQ(tag.Title(), std::string(40, 'T'));  // the Lyrics3 field wins over the 30-byte one
  EXPECT_EQ(tag.Artist(), "Artist");
  EXPECT_EQ(tag.Album(), "Album");
  EXPECT_EQ(tag.Comment(), "info");

  // At the very end, without a tag: read and counted, though Exists stays false.
  TMemorySource noTag(Audio() + block);
  ASSERT_TRUE(tag.Load(noTag));
  EXPECT_FALSE(tag.Exists());
  EXPECT_EQ(tag.TotalSize(), static_cast<uint32_t>(blockSize + 15));
  EXPECT_EQ(tag.Album(), "Album");
}

TEST(ID3v1, Lyrics3SizeOf1000) {
  std::string value(1000 - 11 - 8, 'x');
  std::string block = Lyrics3({{"LYR", value}});
  ASSERT_EQ(block.substr(block.size() - 15, 6), "001000");
  TID3v1 tag;
  TMemorySource withTag(Audio() + block + Id3v1("t"));
  ASSERT_TRUE(tag.Load(withTag));
  EXPECT_EQ(tag.TotalSize(), 1143u);
  TMemorySource without(Audio() + block);
  ASSERT_TRUE(tag.Load(without));
  EXPECT_EQ(tag.TotalSize(), 1015u);
}

TEST(ID3v1, DamagedLyrics3Blocks) {
  const std::string tag = Id3v1("Tag title", "Tag artist");
  struct Case {
    const char* what;
    std::string bytes;
    int32_t lyricsSize;
    std::string title, artist;
  } cases[] = {
      {"size not a number", Audio() + "LYRICSBEGINETT00003abcxx0012LYRICS200" + tag, 0, "Tag title", "Tag artist"},
      {"size 0", Audio() + "000000LYRICS200" + tag, 0, "Tag title", "Tag artist"},
      {"size before the file", "LYRICSBEGIN999999LYRICS200" + tag, 0, "Tag title", "Tag artist"},
      {"no LYRICSBEGIN", Audio() + "LYRICSBEGXNETT00003abc000022LYRICS200" + tag, 0, "Tag title", "Tag artist"},
      // A stated length past the end of the file ends the walk; fields before it stay.
      {"field past the end", Audio() + "LYRICSBEGINEAR00002ArETT99999abc000032LYRICS200" + tag, 32, "Tag title",
       "Ar"},
      {"length not five digits", Audio() + "LYRICSBEGINEAR00002ArETT0x003abc000032LYRICS200" + tag, 32,
       "Tag title", "Ar"},
      {"unknown field name ends the walk", Audio() + "LYRICSBEGINXYZ00002abETT00003abc000032LYRICS200" + tag, 32,
       "Tag title", "Tag artist"},
  };
  for (const Case& c : cases) {
    TMemorySource src(c.bytes);
    TID3v1 reader;
    EXPECT_TRUE(reader.Load(src)) << c.what;
    EXPECT_EQ(reader.LyricsSize(), c.lyricsSize) << c.what;
    EXPECT_EQ(reader.Title(), c.title) << c.what;
    EXPECT_EQ(reader.Artist(), c.artist) << c.what;
  }
}

TEST(ID3v1, ShortAndEmptySources) {
  TID3v1 tag;
  // Shorter than 128 bytes: examined from the first byte, the rest counting as zero.
  TMemorySource shortTag("TAGTitle");
  ASSERT_TRUE(tag.Load(shortTag));
  EXPECT_TRUE(tag.Exists());
  EXPECT_EQ(tag.Title(), "Title");
  EXPECT_EQ(tag.GenreID(), 0);

  for (std::string bytes : {std::string(), std::string("TA"), std::string(14, 'L')}) {
    TMemorySource src(bytes);
    EXPECT_TRUE(tag.Load(src));
    EXPECT_FALSE(tag.Exists());
    EXPECT_EQ(tag.TotalSize(), 0u);
  }
}

TEST(ID3v1, ReadErrorsAndMissingFilesReturnFalseAndReset) {
  TID3v1 tag;
  TMemorySource good(Id3v1("x", "y"));
  ASSERT_TRUE(tag.Load(good));
  ASSERT_TRUE(tag.Exists());

  test::TFailingSource broken(Audio(1000) + Id3v1("x"), 500);
  EXPECT_FALSE(tag.Load(broken));
  EXPECT_FALSE(tag.Exists());

  test::TempDir dir;
  EXPECT_FALSE(tag.LoadFile(dir.File("missing.mp3")));
  EXPECT_TRUE(tag.LoadFile(dir.Write("t.mp3", Audio() + Id3v1("File title"))));
  EXPECT_EQ(tag.Title(), "File title");
}

}  // namespace
}  // namespace vrl
