#include <gtest/gtest.h>

#include "metadata/formats/OggVorbis.h"
#include "tests/streaminfo/stream_bytes.h"

namespace vrl {
namespace {

using test::Bytes;
using test::OggPages;
using test::VorbisCommentHeader;
using test::VorbisIdHeader;

// Identification, comment and setup packets, then one audio page.
std::string OggFile(const std::vector<std::string>& items, int64_t granule, uint8_t channels = 2,
                    uint32_t rate = 44100, size_t maxSegments = 255) {
  return OggPages({VorbisIdHeader(channels, rate, 128000), VorbisCommentHeader("Vendor", items),
                   std::string(40, 'S'), std::string(300, 'A')},
                  granule, maxSegments);
}

TEST(OggVorbis, RealFileFromOggenc) {
  TOggVorbis ogg;
  ASSERT_TRUE(ogg.LoadFile(test::DataFile("tone1s_q-1_tags.ogg")));
  EXPECT_EQ(ogg.Channels(), 2);
  EXPECT_EQ(ogg.SampleRate(), 8000u);
  EXPECT_EQ(ogg.Samples(), 8000);
  EXPECT_DOUBLE_EQ(ogg.Duration(), 1.0);
  EXPECT_EQ(ogg.BitRate(), 30);  // round(3720 bytes / 1 s / 125)
  EXPECT_TRUE(ogg.Valid());
  EXPECT_EQ(ogg.ChannelMode(), "Stereo");
  EXPECT_EQ(ogg.Vendor(), "Xiph.Org libVorbis I 20200704 (Reducing Environment)");
  EXPECT_EQ(ogg.Encoder(), ogg.Vendor());  // not a release of the table
  EXPECT_EQ(ogg.Title(), "Titel");         // the later of two TITLE comments
  EXPECT_EQ(ogg.Artist(), "Performer");    // ARTIST is empty
  EXPECT_EQ(ogg.Album(), "Album");
  EXPECT_EQ(ogg.Track(), 3);               // "3/12"
  EXPECT_EQ(ogg.Date(), "2004");
  EXPECT_EQ(ogg.Genre(), "Rock");
  EXPECT_EQ(ogg.Comment(), "Kommentar");
  EXPECT_EQ(ogg.Url(), "http://example.org/");
  EXPECT_EQ(ogg.EncodedBy(), "Encoder");
}

TEST(OggVorbis, RealFileFromFfmpeg) {
  TOggVorbis ogg;
  ASSERT_TRUE(ogg.LoadFile(test::DataFile("tone1s_ffmpeg.ogg")));
  EXPECT_EQ(ogg.ChannelMode(), "Mono");
  EXPECT_EQ(ogg.Title(), "FF");
  EXPECT_EQ(ogg.Artist(), "\xC3\x84rtist");
  EXPECT_TRUE(ogg.Valid());
}

TEST(OggVorbis, DurationAndBitRateFromLastGranule) {
  // 44100 Hz, granule 13,230,000, 4,800,000 bytes: 300 s at 128 kbit/s.
  std::string head = OggFile({}, 0);
  std::string last = test::OggPage(4, 13230000, {10}, std::string(10, 'x'), 0x1234, 9);
  test::TSparseSource source(head, 4800000, last);
  TOggVorbis ogg;
  ASSERT_TRUE(ogg.Load(source));
  EXPECT_EQ(ogg.Samples(), 13230000);
  EXPECT_DOUBLE_EQ(ogg.Duration(), 300.0);
  EXPECT_EQ(ogg.BitRate(), 128);
}

TEST(OggVorbis, GranulePositionUsesAllSixtyFourBits) {
  int64_t granule = int64_t{44100} * 100000;  // beyond 32 bits
  TMemorySource source(OggFile({}, granule));
  TOggVorbis ogg;
  ASSERT_TRUE(ogg.Load(source));
  EXPECT_DOUBLE_EQ(ogg.Duration(), 100000.0);
}

TEST(OggVorbis, WithoutLastPageTheNominalBitRateGivesTheDuration) {
  // No page header in the last 12 KB: (size / 128 / channels / 125) * 2.
  std::string head = OggFile({}, 0);
  test::TSparseSource source(head, 1000000);
  TOggVorbis ogg;
  ASSERT_TRUE(ogg.Load(source));
  EXPECT_EQ(ogg.Samples(), 0);
  EXPECT_DOUBLE_EQ(ogg.Duration(), 1000000.0 / 128 / 2 / 125 * 2);
}

// The last page is looked for in 272 windows of 241 bytes back from 10 bytes
// before the end: far enough for the largest page (27 + 255 + 255 * 255 bytes).
TEST(OggVorbis, LastPageSearchReachesTheLargestPage) {
  constexpr size_t kReach = 10 + 241 * 272;  // from the page start to the end of the file
  const std::string largest = test::OggPage(4, 441000, std::vector<uint8_t>(255, 255), std::string(255 * 255, 'x'));
  ASSERT_EQ(largest.size(), 65307u);
  const std::string small = test::OggPage(4, 441000, {10}, std::string(10, 'x'));
  struct Case {
    const char* what;
    std::string tail;
    int64_t samples;
  } cases[] = {
      {"largest page", largest, 441000},
      {"page of 15,000 bytes", test::OggPage(4, 441000, test::Lacing(14900), std::string(14900, 'x')), 441000},
      {"page at the farthest reach", small + std::string(kReach - small.size(), 'x'), 441000},
      {"page one byte beyond", small + std::string(kReach + 1 - small.size(), 'x'), 0},
  };
  const std::string head = OggFile({}, 0);
  for (const Case& c : cases) {
    test::TSparseSource source(head, 1000000, c.tail);
    TOggVorbis ogg;
    ASSERT_TRUE(ogg.Load(source)) << c.what;
    EXPECT_EQ(ogg.Samples(), c.samples) << c.what;
    // Without a last page the nominal bit rate gives the duration.
    EXPECT_DOUBLE_EQ(ogg.Duration(), c.samples ? 10.0 : 1000000.0 / 128 / 2 / 125 * 2) << c.what;
  }
}

TEST(OggVorbis, RealFileWithOneLargeAudioPage) {
  // FFmpeg's own Vorbis encoder: its last page starts about 15 KB before the end.
  TOggVorbis ogg;
  ASSERT_TRUE(ogg.LoadFile(test::DataFile("noise1s_22k_one_page_ffmpeg.ogg")));
  EXPECT_TRUE(ogg.Valid());
  EXPECT_EQ(ogg.SampleRate(), 22050u);
  EXPECT_GT(ogg.Samples(), 22050);
  EXPECT_LT(ogg.Samples(), 22050 + 2048);
  EXPECT_NEAR(ogg.Duration(), 1.0, 0.1);
  EXPECT_GT(ogg.BitRate(), 100);
}

TEST(OggVorbis, CommentRules) {
  std::string longTitle = "TITLE=" + std::string(300, 'x');
  struct Case {
    std::vector<std::string> items;
    std::string title, artist, comment;
    uint8_t track;
  } cases[] = {
      {{"ARTIST=", "PERFORMER=X"}, "", "X", "", 0},
      {{"ARTIST=A", "PERFORMER=X"}, "", "A", "", 0},
      {{"TITLE=One", "title=Two"}, "Two", "", "", 0},
      {{"DESCRIPTION=D"}, "", "", "D", 0},
      {{"COMMENT=C", "DESCRIPTION=D"}, "", "", "C", 0},
      {{"TRACKNUMBER=3/12"}, "", "", "", 3},
      {{"TRACKNUMBER=300"}, "", "", "", 44},
      {{"TRACKNUMBER=A1"}, "", "", "", 0},
      {{"TRACKNUMBER=12a"}, "", "", "", 12},
      {{"  TITLE =  padded \t"}, "", "", "", 0},  // key "  TITLE " is not TITLE
      {{"TITLE=  padded \t"}, "padded", "", "", 0},
      {{longTitle}, std::string(244, 'x'), "", "", 0},  // cut to 250 bytes
      {{"TITLE=a\0b"}, "a", "", "", 0},
  };
  cases[12].items[0] = std::string("TITLE=a\0b", 9);  // text ends at a zero byte
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items[0]);
    TMemorySource source(OggFile(c.items, 1000));
    TOggVorbis ogg;
    ASSERT_TRUE(ogg.Load(source));
    EXPECT_EQ(ogg.Title(), c.title);
    EXPECT_EQ(ogg.Artist(), c.artist);
    EXPECT_EQ(ogg.Comment(), c.comment);
    EXPECT_EQ(ogg.Track(), c.track);
    EXPECT_EQ(ogg.Vendor(), "Vendor");
  }
}

// A comment packet that spans pages (a large item, such as an embedded
// picture, in front of the others) is read across the page boundaries.
TEST(OggVorbis, CommentPacketOverSeveralPages) {
  std::vector<std::string> items = {"METADATA_BLOCK_PICTURE=" + std::string(70000, 'p'), "TITLE=After",
                                    "ARTIST=" + std::string(10, 'a')};
  TMemorySource source(OggFile(items, 44100, 2, 44100, 20));
  TOggVorbis ogg;
  ASSERT_TRUE(ogg.Load(source));
  EXPECT_EQ(ogg.Title(), "After");
  EXPECT_EQ(ogg.Artist(), std::string(10, 'a'));
  EXPECT_EQ(ogg.Vendor(), "Vendor");
}

TEST(OggVorbis, EncoderVersionTable) {
  struct Case {
    const char* vendor;
    const char* version;
  } cases[] = {
      {"Xiphophorus libVorbis I 20000508", "1.0 beta 1 or beta 2"},
      {"Xiph.Org libVorbis I 20020717", "1.0"},
      {"Xiph.Org/Sjeng.Org libVorbis I 20020717 (GTune 3, beta 1)", "1.0 GT3b1"},
      {"Xiph.Org libVorbis I 20040629", "1.1"},
      {"AO; aoTuV b2 [20040420]  (based on Xiph.Org's 1.0.1)", "1.0.1 aoTuV beta 2"},
      {"AO; aoTuV b3 [20041120] (based on Xiph.Org's libVorbis)", "1.1 aoTuV beta 3"},
      {"Xiph.Org libVorbis I 20020717 ", "1.0"},   // trimmed like every item
      {"xiph.org libVorbis I 20020717", "xiph.org libVorbis I 20020717"},  // compared exactly
      {"Lavf59.27.100", "Lavf59.27.100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vendor);
    TMemorySource source(OggPages({VorbisIdHeader(2, 44100, 0), VorbisCommentHeader(c.vendor, {})}, 441));
    TOggVorbis ogg;
    ASSERT_TRUE(ogg.Load(source));
    EXPECT_EQ(ogg.Encoder(), c.version);
  }
}

TEST(OggVorbis, ChannelsAndValidity) {
  struct Case {
    uint8_t channels;
    uint32_t rate;
    int64_t granule;
    const char* mode;
    bool valid;
  } cases[] = {
      {1, 44100, 44100, "Mono", true},     {2, 44100, 44100, "Stereo", true},
      {3, 44100, 44100, "Multichannel", false}, {6, 44100, 44100, "Multichannel", true},
      {0, 44100, 44100, "Unknown", false}, {2, 0, 44100, "Stereo", false},  // no division by 0
      {2, 44100, 4000, "Stereo", false},   // 0.09 s
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.channels) << " " << c.rate << " " << c.granule);
    TMemorySource source(OggFile({}, c.granule, c.channels, c.rate));
    TOggVorbis ogg;
    ASSERT_TRUE(ogg.Load(source));
    EXPECT_EQ(ogg.ChannelMode(), c.mode);
    EXPECT_EQ(ogg.Valid(), c.valid);
  }
}

TEST(OggVorbis, FailuresAndLeadingID3v2) {
  TOggVorbis ogg;
  TMemorySource notOgg(std::string(400, 'x'));
  EXPECT_FALSE(ogg.Load(notOgg));
  // "OggS" without a Vorbis identification header.
  TMemorySource noVorbis(test::OggPage(2, 0, {30}, std::string(30, 'x')));
  EXPECT_FALSE(ogg.Load(noVorbis));
  EXPECT_EQ(ogg.SampleRate(), 0u);

  // Only the first page: no comments, still true.
  TMemorySource onlyId(test::OggPage(2, 0, {30}, VorbisIdHeader(2, 44100, 128000)));
  ASSERT_TRUE(ogg.Load(onlyId));
  EXPECT_EQ(ogg.Vendor(), "");

  // An ID3v2 tag in front (with footer flag: 10 more bytes) is skipped.
  std::string file = test::ID3v2Tag(532, 0x10) + OggFile({"TITLE=T"}, 44100);
  TMemorySource tagged(file);
  ASSERT_TRUE(ogg.Load(tagged));
  EXPECT_EQ(ogg.ID3v2Size(), 532u);
  EXPECT_EQ(ogg.Title(), "T");
  EXPECT_EQ(ogg.BitRate(), static_cast<uint16_t>(std::nearbyint((file.size() - 532) / 1.0 / 125)));
}

TEST(OggVorbis, CommentTextDecoding) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"\xC3\x84", "\xC3\x84"},                      // two bytes
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},              // three bytes
      {"\xF0\x9D\x84\x9E", "\xF0\x9D\x84\x9E"},      // four bytes
      {"abc\xE2\x82", "abc"},                        // cut off: the text so far
      {"ab\xC3(cd", "ab"},                           // bad continuation byte
      {"Caf\xE9", "Caf"},                            // Latin-1 is not UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeVorbisCommentText(c.in), c.out) << c.in;
}

TEST(OggVorbis, HostileCountsAndLengthsEndTheWalk) {
  // A comment count of four billion and an item length past the packet.
  Bytes comment;
  comment.U8(3).Str("vorbis").U32LE(6).Str("Vendor").U32LE(0xFFFFFFFF).U32LE(8).Str("TITLE=ok");
  comment.U32LE(0xFFFFFFF0).Str("ARTIST=x");
  TMemorySource source(OggPages({VorbisIdHeader(2, 44100, 0), comment}, 44100));
  TOggVorbis ogg;
  ASSERT_TRUE(ogg.Load(source));
  EXPECT_EQ(ogg.Title(), "ok");
  EXPECT_EQ(ogg.Artist(), "x");  // what there is of the cut-off item
}

}  // namespace
}  // namespace vrl
