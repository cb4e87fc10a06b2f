/*
 * Tests the stream-info front end: first the duration and kbit/s helpers, then a Tvrl_multiinfo
 * fixture that copies or writes files into a temporary folder, sets a path with SetFileName and
 * gets a TrackRef record from ReadInfo. The file extension picks the format reader, and the cases
 * cover real fixtures, extension matching, junk content under each extension, and bit rates built
 * from synthetic headers. ReadInfo returns a record only after a path has been accepted.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "metadata/vrl_multiinfo.h"
#include "tests/streaminfo/stream_bytes.h"
#include "tests/support/temp_dir.h"

namespace vrl {
namespace {

using test::Bytes;

// These cases pin two rounding rules: 2.5 gives 2 and 3.5 gives 4 under both, while 2.54 gives 3
// under the plain rule but 2 under the MPEG one. Zero and negative input give 0, and 1e12
// saturates at INT32_MAX.
TEST(MultiInfoFormats, Durations) {
  struct Case {
    double seconds;
    int32_t plain, mpeg;
  } cases[] = {{2.5, 2, 2},   {3.5, 4, 4},     {2.54, 3, 2},  {2.56, 3, 3}, {0.4, 0, 0},
               {0, 0, 0},     {-1, 0, 0},      {261.2245, 261, 261}, {1.45, 1, 1},
               {1e12, INT32_MAX, INT32_MAX}};
  for (const Case& c : cases) {
    EXPECT_EQ(RoundDuration(c.seconds), c.plain) << c.seconds;
    EXPECT_EQ(RoundMpegDuration(c.seconds), c.mpeg) << c.seconds;
  }
  // Hours are not capped at two digits: 360000 s is 100 hours. 3725 s is 1 h 2 min 5 s.
  EXPECT_EQ(FormatDuration(3725), "01:02:05");
  EXPECT_EQ(FormatDuration(59), "00:00:59");
  EXPECT_EQ(FormatDuration(0), "00:00:00");
  EXPECT_EQ(FormatDuration(360000), "100:00:00");
}

TEST(MultiInfoFormats, FractionalKbps) {
  // Whole values drop the decimal point. 2/3 shows fractions printed to 15 significant digits.
  EXPECT_EQ(FormatFractionalKbps(873.5), "873.5");
  EXPECT_EQ(FormatFractionalKbps(800.0), "800");
  EXPECT_EQ(FormatFractionalKbps(1411.2), "1411.2");
  EXPECT_EQ(FormatFractionalKbps(1234567.125), "1234567.125");
  EXPECT_EQ(FormatFractionalKbps(0), "0");
  EXPECT_EQ(FormatFractionalKbps(2.0 / 3), "0.666666666666667");
}

class MultiInfo : public ::testing::Test {
 protected:
  // A copy of a fixture under another name in the temporary folder.
  std::string Copy(const char* fixture, const std::string& name) {
    // Names such as "music.old/track" contain a subfolder that has to exist before copying.
    std::filesystem::create_directories(std::filesystem::path(dir_.File(name)).parent_path());
    // copy_file fails when the target already exists, so every name used within one test must be
    // distinct.
    std::filesystem::copy_file(test::DataFile(fixture), dir_.File(name));
    return dir_.File(name);
  }
  TrackRef Read(const std::string& path) {
    // A rejected path is only recorded as a failure; ReadInfo still runs and may return a null
    // record.
    EXPECT_TRUE(info_.SetFileName(path)) << path;
    return info_.ReadInfo();
  }

  test::TempDir dir_;
  // Reused across loop iterations: each SetFileName replaces the previous path.
  Tvrl_multiinfo info_;
};

// What each real file gives as a track record.
TEST_F(MultiInfo, RealFiles) {
  // A null bitrate leaves the value unchecked. The empty string for the WAV expects no bit rate at
  // all.
  struct Case {
    const char* name;
    const char* bitrate;
    const char* rate;
    int32_t duration;
    const char* encoder;
    const char* mode;
  } cases[] = {
      {"tone1s_cbr32_mono_lame.mp3", "32", "44100", 1, "LAME 3.10", "Mono"},
      {"tone1s_vbr_mono_lame.mp3", "39", "44100", 1, "LAME 3.10", "Mono"},
      {"tone1s_mp2_32k.mp2", "32", "32000", 1, "QDesign", "Mono"},
      {"tone1s_q-1_tags.ogg", "30", "8000", 1, "Xiph.Org libVorbis I 20200704 (Reducing Environment)",
       "Stereo"},
      {"tone1s_8k_mono_tags.flac", nullptr, "8000", 1, "flac 1.4.2", "Mono"},
      {"tone1s_picture_first.flac", nullptr, "8000", 1, "", "Mono"},
      {"tone1s_wmav2_tags.wma", "32", "22050", 1, "", "Mono"},  // the play duration less the preroll
      {"tone025s_8k_u8_list.wav", "", "8000", 0, "", "Mono"},
      {"tone025s_8k.tta", nullptr, "8000", 0, "", "1"},
      {"tone1s_adts.aac", nullptr, "22050", 1, "", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrackRef t = Read(test::DataFile(c.name));
    ASSERT_TRUE(t);
    if (c.bitrate) {
      EXPECT_EQ(t->Bitrate(), c.bitrate);
    }
    // Every file other than the WAV must report some bit rate, even where the value is not pinned.
    EXPECT_FALSE(t->Bitrate().empty() && std::string(c.name).find(".wav") == std::string::npos);
    EXPECT_EQ(t->SampleRate(), c.rate);
    EXPECT_EQ(t->Duration(), c.duration);
    // DurationText must agree with FormatDuration applied to the whole seconds.
    EXPECT_EQ(t->DurationText(), FormatDuration(c.duration));
    EXPECT_EQ(t->Encoder(), c.encoder);
    EXPECT_EQ(t->ChannelMode(), c.mode);
    EXPECT_EQ(t->FileName(), test::DataFile(c.name));
    // The record reports no tag and no title, even for fixtures whose own reader finds a title.
    EXPECT_FALSE(t->HasTag());
    EXPECT_EQ(t->Title(), "");
  }
}

TEST_F(MultiInfo, ExtensionChoosesTheReader) {
  // Matching ignores case, and .mp1 and .mp2 reach the same reader as .mp3: the LAME encoder is
  // still found.
  for (const char* name : {"Track.mp3", "TRACK.MP3", "track.Mp3", "t.mp1", "t.mp2"}) {
    TrackRef t = Read(Copy("tone1s_cbr32_mono_lame.mp3", name));
    EXPECT_EQ(t->Bitrate(), "32") << name;
    EXPECT_EQ(t->Encoder(), "LAME 3.10") << name;
  }
  // No reader: only the file name.
  for (const char* name : {"music.old/track", "song.m4a", "song.ac3", "noext"}) {
    std::string path = Copy("tone1s_cbr32_mono_lame.mp3", name);
    TrackRef t = Read(path);
    Ttrack onlyName;
    onlyName.SetFileName(path);
    // An unhandled extension gives a record equal to a Ttrack that holds only the file name.
    EXPECT_EQ(*t, onlyName) << name;
  }
}

TEST_F(MultiInfo, FilesTheReadersDoNotRecognise) {
  struct Case {
    const char* ext;
    const char* bitrate;
    const char* encoder;
    const char* mode;
  } cases[] = {{".mp3", "0", "Unknown", "Unknown"},
               {".wma", "0", "", "Unknown"},
               {".wav", "", "", "Unknown"},
               {".mpc", "0", "", "Unknown"},
               {".aac", "0", "", "0"}};
  for (const Case& c : cases) {
    // Each reader fills its fields with its own defaults: MP3 reports "Unknown" as encoder, WAV an
    // empty bit rate, and AAC a channel mode of "0".
    TrackRef t = Read(dir_.Write(std::string("junk") + c.ext, std::string(5000, 'j')));
    EXPECT_EQ(t->Bitrate(), c.bitrate) << c.ext;
    EXPECT_EQ(t->SampleRate(), "0") << c.ext;
    EXPECT_EQ(t->Duration(), 0) << c.ext;
    EXPECT_EQ(t->DurationText(), "00:00:00") << c.ext;
    EXPECT_EQ(t->Encoder(), c.encoder) << c.ext;
    EXPECT_EQ(t->ChannelMode(), c.mode) << c.ext;
  }
  // Readers that refuse such a file leave only the file name.
  for (const char* ext : {".ogg", ".flac", ".ape", ".tta"}) {
    std::string path = dir_.Write(std::string("junk") + ext, std::string(5000, 'j'));
    TrackRef t = Read(path);
    EXPECT_EQ(t->SampleRate(), "") << ext;
    EXPECT_EQ(t->DurationText(), "") << ext;
  }
}

TEST_F(MultiInfo, FractionalAndRoundedBitRates) {
  // TTA and Monkey's Audio keep fractions; AAC rounds bit/s to kbit/s.
  Bytes tta;
  // 88200 samples at 44100 Hz are 2 s. The padded file is 100000 bytes, and 100000 × 8 / 2 / 1000
  // = 400.
  tta.Str("TTA1").U16LE(1).U16LE(2).U16LE(16).U32LE(44100).U32LE(88200).U32LE(0).PadTo(100000);
  TrackRef t = Read(dir_.Write("a.tta", tta));
  EXPECT_EQ(t->Bitrate(), "400");  // 100000 × 8 / 2 s / 1000
  EXPECT_EQ(t->ChannelMode(), "2");

  Bytes tta2;
  // 44100 × 16 samples are 16 s, and 1747000 × 8 / 16 / 1000 = 873.5.
  tta2.Str("TTA1").U16LE(1).U16LE(2).U16LE(16).U32LE(44100).U32LE(44100 * 16).U32LE(0).PadTo(1747000);
  t = Read(dir_.Write("b.tta", tta2));
  EXPECT_EQ(t->Bitrate(), "873.5");

  struct AacCase {
    uint32_t length;
    uint8_t rateIndex;
    const char* kbps;
  } aacCases[] = {
      {372, 4, "128"},    // 128,166 bit/s at 44100 Hz
      {370, 4, "127"},    // 127,477 bit/s
      {2056, 11, "129"},  // exactly 128,500 bit/s at 8000 Hz: a half goes up
      {2072, 11, "130"},  // 129,500 bit/s
  };
  for (const AacCase& c : aacCases) {
    SCOPED_TRACE(c.length);
    std::string adts = test::AdtsHeader(c.length, c.rateIndex, 2, false);
    adts.resize(10000, 'a');
    t = Read(dir_.Write("c.aac", adts));
    EXPECT_EQ(t->Bitrate(), c.kbps);
    EXPECT_EQ(t->ChannelMode(), "2");
  }
}

TEST_F(MultiInfo, CurrentPath) {
  // Before any path is set, ReadInfo returns null.
  Tvrl_multiinfo fresh;
  EXPECT_EQ(fresh.ReadInfo(), nullptr);
  std::string wav = test::DataFile("tone025s_8k_u8_sox.wav");
  ASSERT_TRUE(info_.SetFileName(wav));
  // A rejected path keeps the previous one, so the record below still comes from the WAV.
  EXPECT_FALSE(info_.SetFileName(dir_.File("missing.mp3")));
  EXPECT_FALSE(info_.SetFileName(dir_.Path()));  // a folder is not a file
  EXPECT_EQ(info_.FileName(), wav);
  EXPECT_EQ(info_.ReadInfo()->SampleRate(), "8000");
}

}  // namespace
}  // namespace vrl
