#include <gtest/gtest.h>

#include "metadata/formats/ID3v2.h"
#include "tests/tags/tag_bytes.h"

namespace vrl {
namespace {

using test::Audio;
using test::Bytes;
using test::Frame22;
using test::Tag22;
using test::Utf16BE;
using test::Utf16LE;

TEST(ID3v2Small, HeaderAndTotalSize) {
  struct Case {
    const char* what;
    std::string bytes;
    bool load, exists;
    int version;
    int32_t size;
  } cases[] = {
      {"no tag", Audio(), true, false, 0, 0},
      {"shorter than 10 bytes", "ID3\x03", false, false, 0, 0},
      {"size 00 00 02 01", "ID3" + Bytes({3, 0, 0, 0, 0, 2, 1}) + Audio(300), true, true, 3, 267},
      {"footer flag", "ID3" + Bytes({4, 0, 0x10, 0, 0, 2, 1}) + Audio(300), true, true, 4, 277},
      {"larger than the file", "ID3" + Bytes({3, 0, 0, 0, 0, 2, 1}) + Audio(200), true, true, 3, 0},
      // The top bits are not masked off: 0x80 in the last byte adds 128.
      {"unmasked top bit", "ID3" + Bytes({3, 0, 0, 0, 0, 0, 0x81}) + Audio(200), true, true, 3, 139},
      {"version 5", "ID3" + Bytes({5, 0, 0, 0, 0, 0, 20}) + Frame22("TT2", "\0Nope") + Audio(), true, true, 5, 30},
  };
  for (const Case& c : cases) {
    TMemorySource src(c.bytes);
    TID3v2 tag;
    EXPECT_EQ(tag.Load(src), c.load) << c.what;
    EXPECT_EQ(tag.Exists(), c.exists) << c.what;
    EXPECT_EQ(tag.Version(), c.version) << c.what;
    EXPECT_EQ(tag.Size(), c.size) << c.what;
    EXPECT_EQ(tag.Title(), "") << c.what;
  }
}

struct FrameCase {
  const char* what;
  std::string frames;
  std::string title, artist, album, year, genre;
  int track;
};

TEST(ID3v2Small, Version22Values) {
  const std::string z(1, '\0');
  FrameCase cases[] = {
      {"first choices", Frame22("TT2", z + "Song") + Frame22("TP1", z + "Band") + Frame22("TAL", z + "Disc") +
                            Frame22("TYE", z + "1999") + Frame22("TCO", z + "(13)Pop") + Frame22("TRK", z + "3/12"),
       "Song", "Band", "Disc", "1999", "Pop", 3},
      {"fallbacks", Frame22("TT2", z) + Frame22("TT1", z + "Live") + Frame22("TOA", z + "Orig") +
                        Frame22("TOT", z + "Old album") + Frame22("TOR", z + "1994-05"),
       "Live", "Orig", "Old album", "1994", "", 0},
      {"genre reference only", Frame22("TCO", z + "(13)") + Frame22("TRK", z + "A"), "", "", "", "", "", 0},
      {"later frame wins", Frame22("TT2", z + "One") + Frame22("TT2", z + "Two"), "Two", "", "", "", "", 0},
      {"encoding 3 is ignored", Frame22("TT2", "\x03Utf8"), "", "", "", "", "", 0},
      {"UTF-16 little-endian mark", Frame22("TT2", "\x01\xFF\xFE" + Utf16LE(u"Hi") + z + z), "Hi", "", "", "", "",
       0},
      {"UTF-16 big-endian mark", Frame22("TT2", "\x01\xFE\xFF" + Utf16BE(u"Hi\u00FF")), "Hi\u00FF", "", "", "",
       "", 0},
      // U+00FF stored little-endian is FF 00: a character, not a mark to drop.
      {"y with diaeresis kept", Frame22("TT2", "\x01\xFF\xFE" + Utf16LE(u"\u00FFa\u00FF")), "\u00FFa\u00FF", "",
       "", "", "", 0},
      {"UTF-16 without mark", Frame22("TT2", "\x01" + Utf16LE(u"\u00E4h")), "\u00E4h", "", "", "", "", 0},
      {"single-byte Windows-1252", Frame22("TT2", z + "Caf\xE9 "), "Caf\u00E9", "", "", "", "", 0},
      {"track sign and blanks", Frame22("TRK", z + " +7"), "", "", "", "", "", 7},
      {"track 300 keeps eight bits", Frame22("TRK", z + "300"), "", "", "", "", "", 44},
  };
  for (const FrameCase& c : cases) {
    TMemorySource src(Tag22(c.frames, 16) + Audio());
    TID3v2 tag;
    ASSERT_TRUE(tag.Load(src)) << c.what;
    EXPECT_EQ(tag.Title(), c.title) << c.what;
    EXPECT_EQ(tag.Artist(), c.artist) << c.what;
    EXPECT_EQ(tag.Album(), c.album) << c.what;
    EXPECT_EQ(tag.Year(), c.year) << c.what;
    EXPECT_EQ(tag.Genre(), c.genre) << c.what;
    EXPECT_EQ(tag.Track(), c.track) << c.what;
  }
}

TEST(ID3v2Small, CommentUrlAndEncoderSkipTheirDescriptions) {
  const std::string z(1, '\0');
  struct Case {
    const char* what;
    std::string frame;
    std::string comment, link;
  } cases[] = {
      {"COM single-byte", Frame22("COM", z + "eng" + "desc" + z + "The comment"), "The comment", ""},
      {"COM UTF-16, empty description",
       Frame22("COM", "\x01" "eng" "\xFF\xFE" + z + z + "\xFF\xFE" + Utf16LE(u"Kommentar")), "Kommentar", ""},
      // "ab" ends in 62 00 and is followed by the terminator 00 00: the text
      // starts after the whole terminator unit.
      {"COM UTF-16 description ab", Frame22("COM", "\x01" "eng" "\xFF\xFE" + Utf16LE(u"ab") + z + z + "\xFF\xFE" +
                                                       Utf16LE(u"Text")),
       "Text", ""},
      {"WXX single-byte", Frame22("WXX", z + "home" + z + "http://a.example/"), "", "http://a.example/"},
      // The address is single-byte text whatever the description's encoding.
      {"WXX UTF-16 description",
       Frame22("WXX", "\x01\xFF\xFE" + Utf16LE(u"Home") + z + z + "http://b.example/"), "", "http://b.example/"},
  };
  for (const Case& c : cases) {
    TMemorySource src(Tag22(c.frame + Frame22("TEN", z + "lame"), 8) + Audio());
    TID3v2 tag;
    ASSERT_TRUE(tag.Load(src)) << c.what;
    EXPECT_EQ(tag.Comment(), c.comment) << c.what;
    EXPECT_EQ(tag.Link(), c.link) << c.what;
    EXPECT_EQ(tag.Encoder(), "lame") << c.what;
  }
}

TEST(ID3v2Small, LongValuesAreCutToTheBuffer) {
  const std::string title(600, 'x');
  TMemorySource src(Tag22(Frame22("TT2", std::string(1, '\0') + title) + Frame22("TP1", std::string(1, '\0') + "After")) +
                    Audio());
  TID3v2 tag;
  ASSERT_TRUE(tag.Load(src));
  EXPECT_EQ(tag.Title(), std::string(499, 'x'));
  EXPECT_EQ(tag.Artist(), "After");  // the walk continues at the frame's full size
}

TEST(ID3v2Small, DamagedFramesEndTheWalk) {
  const std::string z(1, '\0');
  struct Case {
    const char* what;
    std::string bytes;
    std::string title;
  } cases[] = {
      {"garbage identifier", Tag22(Frame22("TT2", z + "Kept") + "\x01\x02\x03" + Frame22("TP1", z + "Lost")),
       "Kept"},
      {"frame running past the file", "ID3" + Bytes({2, 0, 0, 0, 0, 0, 40}) + "TT2" + test::BE24(0xFFFFFF) + z +
                                          "Cut",
       ""},  // the tag is larger than the file: no values
      {"frame running past the tag", Tag22(Frame22("TT2", z + "Kept") + "TP1" + test::BE24(0xFFFFFF) + z + "x") +
                                         Audio(),
       "Kept"},
  };
  for (const Case& c : cases) {
    TMemorySource src(c.bytes);
    TID3v2 tag;
    EXPECT_TRUE(tag.Load(src)) << c.what;
    EXPECT_EQ(tag.Title(), c.title) << c.what;
  }
}

}  // namespace
}  // namespace vrl
