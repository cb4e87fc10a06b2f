/*
 * Checks the native FLAC reader, TFLACfile, against real fixture files and against streams built
 * byte by byte. FlacFile lays out the marker, a 34-byte STREAMINFO block and the given metadata
 * blocks, setting the last-block flag on whichever block comes last, then appends zeroed audio.
 * Comments builds the body of a comment block. Tests load either by path or from an in-memory or
 * sparse source, then read stream values and tags. Several tests reuse one reader across loads, so
 * each Load must replace what the previous one set.
 */
#include <gtest/gtest.h>

#include "metadata/formats/FLACfile.h"
#include "tests/streaminfo/stream_bytes.h"

namespace vrl {
namespace {

using test::Bytes;

// Type is the low seven bits of the block header byte; FlacFile adds the 0x80 last-block flag
// itself, so cases give plain types.
struct Block {
  uint8_t type;
  std::string body;
};

// Little-endian vendor length and vendor, the entry count, then each entry after its length;
// {"TITLE=T"} gives 4 + 9 + 4 + 4 + 7 = 28 bytes.
std::string Comments(const std::vector<std::string>& items) {
  Bytes b;
  b.U32LE(9).Str("reference").U32LE(items.size());
  for (const std::string& i : items) b.U32LE(i.size()).Str(i);
  return b;
}

// "fLaC", STREAMINFO, the blocks (the last one flagged), then audio bytes.
std::string FlacFile(const std::vector<Block>& blocks, size_t audio = 1000, uint32_t rate = 44100,
                     unsigned channels = 2, uint64_t samples = 441000) {
  Bytes b;
  // STREAMINFO carries the last-block flag only when no other block follows. Marker, block header
  // and body make 4 + 4 + 34 = 42 bytes, which is the audio offset when there are no further
  // blocks.
  b.Str("fLaC").U8(blocks.empty() ? 0x80 : 0).U24BE(34).Str(test::StreamInfo(rate, channels, 16, samples));
  for (size_t i = 0; i < blocks.size(); ++i) {
    // Only the final block's type gets 0x80, so a comment block at the end is written as 0x84.
    b.U8(blocks[i].type | (i + 1 == blocks.size() ? 0x80 : 0)).U24BE(blocks[i].body.size());
    b.Str(blocks[i].body);
  }
  return b.Zeros(audio);
}

TEST(FLACfile, RealFileWithTags) {
  TFLACfile flac;
  ASSERT_TRUE(flac.LoadFile(test::DataFile("tone1s_8k_mono_tags.flac")));
  EXPECT_EQ(flac.SampleRate(), 8000u);
  EXPECT_EQ(flac.Channels(), 1);
  EXPECT_EQ(flac.BitsPerSample(), 16);
  EXPECT_EQ(flac.Samples(), 8000u);
  EXPECT_DOUBLE_EQ(flac.Duration(), 1.0);
  EXPECT_EQ(flac.ChannelMode(), "Mono");
  EXPECT_EQ(flac.Title(), "Erster");  // the first of two TITLE comments
  EXPECT_EQ(flac.Artist(), "Artist");
  EXPECT_EQ(flac.TrackString(), "3/12");
  EXPECT_EQ(flac.Track(), 3);
  EXPECT_EQ(flac.Url(), "http://www.example.org/");  // WWW came before URL
  EXPECT_EQ(flac.EncodedBy(), "flac 1.4.2");
  // Everything behind the metadata is audio.
  EXPECT_EQ(flac.BitRate(),
            static_cast<uint32_t>(std::nearbyint((flac.FileSize() - flac.AudioOffset()) / 1000.0 * 8)));
  // The tags follow STREAMINFO, so the audio starts past the 42 bytes of the bare header.
  EXPECT_GT(flac.AudioOffset(), 42u);
}

TEST(FLACfile, PictureBlockInFrontOfTheComments) {
  TFLACfile flac;
  ASSERT_TRUE(flac.LoadFile(test::DataFile("tone1s_picture_first.flac")));
  EXPECT_TRUE(flac.Valid());
  EXPECT_EQ(flac.Title(), "After Picture");
  EXPECT_EQ(flac.Artist(), "Picture Artist");
  EXPECT_EQ(flac.Track(), 7);
  EXPECT_GT(flac.BitRate(), 0u);
}

TEST(FLACfile, BehindAnID3v2Tag) {
  TFLACfile plain, tagged;
  ASSERT_TRUE(plain.LoadFile(test::DataFile("tone1s_8k_mono_tags.flac")));
  ASSERT_TRUE(tagged.LoadFile(test::DataFile("tone1s_behind_id3v2.flac")));
  EXPECT_EQ(tagged.Title(), plain.Title());
  EXPECT_EQ(tagged.Samples(), plain.Samples());
  // The ID3v2 tag only prepends bytes, so the audio offset moves by exactly the growth of the
  // file.
  EXPECT_EQ(tagged.AudioOffset() - plain.AudioOffset(), tagged.FileSize() - plain.FileSize());
}

TEST(FLACfile, DurationAndBitRate) {
  // 10,584,000 samples at 44100 Hz with 25,000,000 bytes after the metadata.
  std::string head = FlacFile({}, 0, 44100, 2, 10584000);
  // The source reports the header plus 25,000,000 more bytes: 10,584,000 / 44100 = 240 s, and
  // 25,000,000 × 8 / 240 / 1000 = 833.3, rounded to 833 kbit/s.
  test::TSparseSource source(head, head.size() + 25000000);
  TFLACfile flac;
  ASSERT_TRUE(flac.Load(source));
  EXPECT_DOUBLE_EQ(flac.Duration(), 240.0);
  EXPECT_EQ(flac.BitRate(), 833u);
  EXPECT_EQ(flac.AudioOffset(), 42u);
}

TEST(FLACfile, TotalSamplesUseAllThirtySixBits) {
  // 2^32 + 44100 = 4,295,011,396 does not fit in 32 bits, so the reader must also take the top
  // four bits of the 36-bit field.
  uint64_t samples = (uint64_t{1} << 32) + 44100;
  TMemorySource source(FlacFile({}, 100, 44100, 2, samples));
  TFLACfile flac;
  ASSERT_TRUE(flac.Load(source));
  EXPECT_EQ(flac.Samples(), samples);
  EXPECT_DOUBLE_EQ(flac.Duration(), double(samples) / 44100);
}

TEST(FLACfile, BlockWalk) {
  std::string comments = Comments({"TITLE=T"});
  struct Case {
    const char* what;
    std::vector<Block> blocks;
    bool titleRead;
  } cases[] = {
      {"picture, then comments", {{6, std::string(500, 'p')}, {4, comments}}, true},
      {"unknown type 9 is skipped", {{9, "xyz"}, {4, comments}}, true},
      {"an empty padding block is skipped", {{1, ""}, {4, comments}}, true},
      {"seek table and padding", {{3, std::string(18, 0)}, {1, std::string(100, 0)}, {4, comments}}, true},
      {"type 127 ends the walk", {{127, "xyz"}, {4, comments}}, false},
  };
  // Each case gets a fresh reader. Load succeeds in all of them; only whether the comment block
  // was reached differs.
  for (const Case& c : cases) {
    TMemorySource source(FlacFile(c.blocks));
    TFLACfile flac;
    EXPECT_TRUE(flac.Load(source)) << c.what;
    EXPECT_EQ(flac.Title(), c.titleRead ? "T" : "") << c.what;
  }

  // A block size that runs past the file ends the walk; the stream stays valid.
  Bytes b;
  // STREAMINFO is not flagged last, and the comment block claims 0xFFFFFF bytes, far more than
  // follow. No audio bytes are appended.
  b.Str("fLaC").U8(0).U24BE(34).Str(test::StreamInfo(44100, 2, 16, 44100)).U8(4).U24BE(0xFFFFFF).Str(comments);
  TMemorySource past(b);
  TFLACfile flac;
  EXPECT_TRUE(flac.Load(past));
  EXPECT_EQ(flac.Title(), "");
  // The offset stays within the file even though the declared block end lies beyond it.
  EXPECT_LE(flac.AudioOffset(), flac.FileSize());

  // The last-block flag on STREAMINFO: nothing after it is metadata.
  Bytes lastFirst;
  // The 0x84 block after the flagged STREAMINFO is a well-formed comment block, so the empty title
  // shows that the flag alone stopped the walk.
  lastFirst.Str("fLaC").U8(0x80).U24BE(34).Str(test::StreamInfo(44100, 2, 16, 44100)).U8(0x84);
  lastFirst.U24BE(comments.size()).Str(comments);
  TMemorySource streamInfoOnly(lastFirst);
  EXPECT_TRUE(flac.Load(streamInfoOnly));
  EXPECT_EQ(flac.Title(), "");
  EXPECT_EQ(flac.AudioOffset(), 42u);
}

TEST(FLACfile, CommentRules) {
  // Keys match without regard to case, and the first value of a key wins (title=first over
  // TITLE=second, url over the later WWW). An entry without '=' and an unknown key do not stop
  // later entries from being read. TRACKNUMBER=12a keeps its text while Track takes the leading
  // 12.
  TMemorySource source(FlacFile({{4, Comments({"title=first", "TITLE=second", "NOEQUALS", "url=u1",
                                               "WWW=w2", "ENCODEDBY=enc", "DATE=2001", "GENRE=Jazz",
                                               "COMMENT=c", "ALBUM=al", "TRACKNUMBER=12a",
                                               "ARTIST=\xF0\x9D\x84\x9E", "UNKNOWN=x"})}}));
  TFLACfile flac;
  ASSERT_TRUE(flac.Load(source));
  EXPECT_EQ(flac.Title(), "first");
  EXPECT_EQ(flac.Url(), "u1");
  EXPECT_EQ(flac.EncodedBy(), "enc");
  EXPECT_EQ(flac.Date(), "2001");
  EXPECT_EQ(flac.Genre(), "Jazz");
  EXPECT_EQ(flac.Comment(), "c");
  EXPECT_EQ(flac.Album(), "al");
  EXPECT_EQ(flac.TrackString(), "12a");
  EXPECT_EQ(flac.Track(), 12);
  EXPECT_EQ(flac.Artist(), "\xF0\x9D\x84\x9E");  // four-byte UTF-8
}

TEST(FLACfile, CommentLengthsAreBoundedByTheirBlock) {
  Bytes body;
  // Three entries are announced. The second claims 0x7FFFFFFF bytes while only the 8 of ARTIST=A
  // remain, so it is dropped and the earlier title survives.
  body.U32LE(9).Str("reference").U32LE(3).U32LE(7).Str("TITLE=T").U32LE(0x7FFFFFFF).Str("ARTIST=A");
  TMemorySource source(FlacFile({{4, body}}));
  TFLACfile flac;
  ASSERT_TRUE(flac.Load(source));
  EXPECT_EQ(flac.Title(), "T");
  EXPECT_EQ(flac.Artist(), "");
}

TEST(FLACfile, ChannelModesAndInvalidStreams) {
  TFLACfile flac;
  // Three channels give "Multi Channel"; the same reader then loads two channels and must switch
  // to "Stereo".
  TMemorySource three(FlacFile({}, 100, 44100, 3));
  ASSERT_TRUE(flac.Load(three));
  EXPECT_EQ(flac.ChannelMode(), "Multi Channel");

  TMemorySource stereo(FlacFile({}, 100, 44100, 2));
  ASSERT_TRUE(flac.Load(stereo));
  EXPECT_EQ(flac.ChannelMode(), "Stereo");

  // No samples: not valid, no duration, bit rate or channel mode.
  TMemorySource empty(FlacFile({{4, Comments({"TITLE=kept"})}}, 100, 44100, 2, 0));
  EXPECT_FALSE(flac.Load(empty));
  EXPECT_EQ(flac.Duration(), 0.0);
  EXPECT_EQ(flac.BitRate(), 0u);
  EXPECT_EQ(flac.ChannelMode(), "");
  EXPECT_EQ(flac.Title(), "kept");

  TMemorySource rateZero(FlacFile({}, 100, 0));
  EXPECT_FALSE(flac.Load(rateZero));

  TMemorySource notFlac(std::string(100, 'x'));
  EXPECT_FALSE(flac.Load(notFlac));
  EXPECT_FALSE(flac.LoadFile("/nonexistent/file.flac"));
}

}  // namespace
}  // namespace vrl
