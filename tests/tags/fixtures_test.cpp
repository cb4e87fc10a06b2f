// Files tagged by real taggers (scripts/make-tag-fixtures).
#include <gtest/gtest.h>

#include "metadata/formats/APEtag.h"
#include "metadata/formats/ID3v1.h"
#include "metadata/formats/ID3v2.h"
#include "metadata/vrl_multitag.h"
#include "tests/support/temp_dir.h"

namespace vrl {
namespace {

std::string Fixture(const char* name) { return std::string(VRL_TEST_DATA_DIR) + "/tags/" + name; }

bool IsJpeg(const std::optional<std::string>& bytes) {
  return bytes && bytes->size() > 100 && bytes->compare(0, 2, "\xFF\xD8") == 0 &&
         bytes->compare(bytes->size() - 2, 2, "\xFF\xD9") == 0;
}

TEST(TagFixtures, MergedRecords) {
  struct Case {
    const char* file;
    std::string artist, title, album, year, comment, genre, url, encodedBy;
    int track;
  } cases[] = {
      {"tone_id3v23_cover_id3v1.mp3", "Die Band", "Gr\u00FC\u00DFe aus K\u00F6ln", "Das Album", "1999",
       "Ein Kommentar", "Rock", "http://band.example/", "lame", 5},
      // ID3v2.4: UTF-8 beyond 16 bits, the year from TDRC, a comment frame of
      // more than 127 bytes behind a picture frame (syncsafe sizes).
      {"tone_id3v24_utf8.mp3", "Bj\u00F6rk", "Song \U0001F3B5", "", "2004",
       [] {
         std::string s;
         for (int i = 0; i < 150; ++i) s += "\u00E4";
         return s;
       }(),
       "", "", "", 0},
      // APE over ID3v2 over ID3v1; the APE track "3/12" gives 3.
      {"tone_id3v23_ape_id3v1.mp3", "Simon & Garfunkel", "Ape Title", "Tool Album", "1987", "tool comment", "Folk",
       "", "", 3},
      {"tone_eyed3_v24.mp3", "Eye Artist", "Eye Title", "Eye Album", "2011", "eye comment", "Jazz", "", "", 2},
  };
  Tvrl_multitag tags;
  tags.SetTagKindsMpeg(kTagKindsAll);
  for (const Case& c : cases) {
    ASSERT_TRUE(tags.LoadFile(Fixture(c.file))) << c.file;
    const Ttrack& t = *tags.Track();
    EXPECT_TRUE(t.HasTag()) << c.file;
    EXPECT_EQ(t.Artist(), c.artist) << c.file;
    EXPECT_EQ(t.Title(), c.title) << c.file;
    EXPECT_EQ(t.Album(), c.album) << c.file;
    EXPECT_EQ(t.Year(), c.year) << c.file;
    EXPECT_EQ(t.Comment(), c.comment) << c.file;
    EXPECT_EQ(t.Genre(), c.genre) << c.file;
    EXPECT_EQ(t.Url(), c.url) << c.file;
    EXPECT_EQ(t.EncodedBy(), c.encodedBy) << c.file;
    EXPECT_EQ(t.TrackNumber(), c.track) << c.file;
  }
}

TEST(TagFixtures, Pictures) {
  Tvrl_multitag tags;
  tags.SetTagKindsMpeg(kTagKindsAll);
  ASSERT_TRUE(tags.LoadFile(Fixture("tone_id3v23_cover_id3v1.mp3")));
  EXPECT_TRUE(IsJpeg(tags.GetPicture("Cover (front)")));
  ASSERT_TRUE(tags.LoadFile(Fixture("tone_eyed3_v24.mp3")));
  EXPECT_TRUE(IsJpeg(tags.GetPicture("Cover (front)")));
  ASSERT_TRUE(tags.LoadFile(Fixture("tone_id3v24_utf8.mp3")));
  EXPECT_EQ(tags.GetPicture("Cover (front)"), std::nullopt);
  EXPECT_TRUE(IsJpeg(tags.GetPicture("Other")));
}

// What the stream readers take from the tag readers: presence and sizes.
TEST(TagFixtures, TagSizes) {
  TID3v1 v1;
  TID3v2 v2;
  TAPETag ape;
  ASSERT_TRUE(v1.LoadFile(Fixture("tone_id3v23_ape_id3v1.mp3")));
  EXPECT_EQ(v1.TotalSize(), 128u);
  EXPECT_EQ(v1.Title(), "Tool Title");
  EXPECT_EQ(v1.Track(), 4);
  EXPECT_EQ(v1.Genre(), "Rock");
  ASSERT_TRUE(v2.LoadFile(Fixture("tone_id3v23_ape_id3v1.mp3")));
  EXPECT_EQ(v2.Version(), 3);
  // The audio's first frame follows the tag directly.
  const std::string bytes = test::ReadFile(Fixture("tone_id3v23_ape_id3v1.mp3"));
  ASSERT_GT(bytes.size(), static_cast<size_t>(v2.Size()) + 1);
  EXPECT_EQ(bytes.substr(static_cast<size_t>(v2.Size()), 2), "\xFF\xE3");
  // mutagen writes a header as well; the items are found from the footer.
  ASSERT_TRUE(ape.LoadFile(Fixture("tone_id3v23_ape_id3v1.mp3")));
  EXPECT_TRUE(ape.Exists());
  EXPECT_EQ(ape.Size(), 127);
  EXPECT_EQ(ape.Items().size(), 4u);

  ASSERT_TRUE(v1.LoadFile(Fixture("tone_id3v23_cover_id3v1.mp3")));
  EXPECT_EQ(v1.Title(), "Gr\u00FC\u00DFe aus K\u00F6ln");  // single-byte in the ID3v1 tag
  ASSERT_TRUE(v1.LoadFile(Fixture("tone_id3v24_utf8.mp3")));
  EXPECT_FALSE(v1.Exists());
  EXPECT_EQ(v1.TotalSize(), 0u);
  ASSERT_TRUE(ape.LoadFile(Fixture("tone_id3v24_utf8.mp3")));
  EXPECT_FALSE(ape.Exists());
}

}  // namespace
}  // namespace vrl
