#include <gtest/gtest.h>

#include "metadata/formats/MPEGaudio.h"
#include "tests/streaminfo/stream_bytes.h"

namespace vrl {
namespace {

using test::Bytes;

struct Frame {
  uint8_t version = 3;  // MPEG-1
  uint8_t layer = 1;    // Layer III
  uint8_t bitRate = 9;  // 128 kbit/s for MPEG-1 Layer III
  uint8_t rate = 0;     // 44100 Hz for MPEG-1
  uint8_t mode = 1;     // joint stereo
  bool padding = false, crc = false, copyright = false, original = false;
  uint32_t length = 417;  // bytes, header included
  char fill = 'U';        // payload byte
};

std::string Header(const Frame& f) {
  Bytes b;
  b.U8(0xFF).U8(0xE0 | f.version << 3 | f.layer << 1 | (f.crc ? 0 : 1));
  b.U8(f.bitRate << 4 | f.rate << 2 | (f.padding ? 2 : 0));
  b.U8(f.mode << 6 | (f.copyright ? 8 : 0) | (f.original ? 4 : 0));
  return b;
}

std::string Frames(const Frame& f, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += Header(f) + std::string(f.length - 4, f.fill);
  return out;
}

// A first frame carrying a VBR header at its side-information offset.
std::string WithVBR(const Frame& f, size_t offset, const std::string& vbr) {
  std::string first = Header(f) + std::string(offset - 4, '\0') + vbr;
  first.resize(f.length, '\0');
  return first;
}

std::string Xing(uint32_t flags, uint32_t frames, uint32_t bytes, std::string_view vendor) {
  Bytes b;
  b.Str("Xing").U32BE(flags);
  if (flags & 1) b.U32BE(frames);
  if (flags & 2) b.U32BE(bytes);
  if (flags & 4) b.Zeros(100);
  if (flags & 8) b.U32BE(57);
  return b.Str(vendor);
}

TEST(MPEGaudio, RealFiles) {
  struct Case {
    const char* name;
    uint16_t bitRate, sampleRate;
    double duration;
    const char* mode;
    const char* encoder;
    bool vbr;
  } cases[] = {
      // CBR LAME writes "Info", which is not a VBR header; the duration then
      // follows from the size.
      {"tone1s_cbr32_mono_lame.mp3", 32, 44100, 4180 * 8 / 32000.0, "Mono", "LAME 3.10", false},
      {"tone1s_id3v23_id3v1.mp3", 32, 44100, 4180 * 8 / 32000.0, "Mono", "LAME 3.10", false},
      {"tone1s_vbr_mono_lame.mp3", 39, 44100, 40 * 1152 / 44100.0, "Mono", "LAME 3.10", true},
      // MPEG-2 mono: the Xing header 13 bytes after the frame start.
      {"tone1s_mpeg2_vbr_mono_lame.mp3", 15, 22050, 41 * 576 / 22050.0, "Mono", "LAME 3.10", true},
      {"tone1s_mp2_32k.mp2", 32, 32000, 4032 * 8 / 32000.0, "Mono", "QDesign", false},
      // MPEG-2 mono led by a VBRI frame: 41 frames in 1821 bytes. The LAME
      // text in the audio frames names the encoder.
      {"tone1s_mpeg2_mono_vbri.mp3", 14, 22050, 41 * 576 / 22050.0, "Mono", "LAME 3.10", true},
  };
  for (const Case& c : cases) {
    TMPEGaudio mpeg;
    ASSERT_TRUE(mpeg.LoadFile(test::DataFile(c.name))) << c.name;
    EXPECT_EQ(mpeg.BitRate(), c.bitRate) << c.name;
    EXPECT_EQ(mpeg.SampleRate(), c.sampleRate) << c.name;
    EXPECT_NEAR(mpeg.Duration(), c.duration, 1e-9) << c.name;
    EXPECT_EQ(mpeg.ChannelMode(), c.mode) << c.name;
    EXPECT_EQ(mpeg.Encoder(), c.encoder) << c.name;
    EXPECT_EQ(mpeg.VBR().Found, c.vbr) << c.name;
  }
  TMPEGaudio tagged;
  ASSERT_TRUE(tagged.LoadFile(test::DataFile("tone1s_id3v23_id3v1.mp3")));
  EXPECT_EQ(tagged.AudioStart(), static_cast<uint64_t>(tagged.ID3v2Size()));
  EXPECT_EQ(tagged.AudioEnd(), tagged.FileLength() - 128);
}

TEST(MPEGaudio, FirstFrameBehindID3v2Tag) {
  TMemorySource source(test::ID3v2Tag(2048) + Frames(Frame{}, 5));
  TMPEGaudio mpeg;
  ASSERT_TRUE(mpeg.Load(source));
  EXPECT_EQ(mpeg.Frame().Position, 2048u);
  EXPECT_EQ(mpeg.AudioStart(), 2048u);
  EXPECT_EQ(mpeg.Frame().Size, 417);
  EXPECT_EQ(mpeg.BitRate(), 128);
  EXPECT_EQ(mpeg.ChannelMode(), "Joint Stereo");
}

TEST(MPEGaudio, OnlyTheFirst1730StartsOfABlockAreTried) {
  // Frames from offset 2000: those at 2000 to 3251 lie beyond the tried
  // starts of the first block; the one at 3668 is 210 into the second block.
  TMemorySource source(std::string(2000, 'x') + Frames(Frame{}, 6));
  TMPEGaudio mpeg;
  ASSERT_TRUE(mpeg.Load(source));
  EXPECT_EQ(mpeg.Frame().Position, 3668u);
}

TEST(MPEGaudio, FrameAcceptance) {
  TMPEGaudio mpeg;
  // An isolated header, not followed by another at its length.
  TMemorySource isolated(std::string(100, 'x') + Header(Frame{}) + std::string(2000, 'x'));
  ASSERT_TRUE(mpeg.Load(isolated));
  EXPECT_FALSE(mpeg.Frame().Found);
  EXPECT_EQ(mpeg.BitRate(), 0);
  EXPECT_EQ(mpeg.SampleRate(), 0);
  EXPECT_EQ(mpeg.Duration(), 0.0);
  EXPECT_EQ(mpeg.ChannelMode(), "Unknown");
  EXPECT_EQ(mpeg.Encoder(), "Unknown");

  // Free format (bit-rate index 0) and the reserved emphasis are never frames.
  Frame free;
  free.bitRate = 0;
  TMemorySource freeFormat(Frames(free, 10));
  ASSERT_TRUE(mpeg.Load(freeFormat));
  EXPECT_FALSE(mpeg.Frame().Found);

  // Files of under 10 bytes and files without frames: reset results, true.
  TMemorySource tiny("\xFF\xFB\x90");
  EXPECT_TRUE(mpeg.Load(tiny));
  EXPECT_FALSE(mpeg.Frame().Found);
  TMemorySource noise(std::string(20000, '\xFF'));
  EXPECT_TRUE(mpeg.Load(noise));
  EXPECT_FALSE(mpeg.Frame().Found);
  EXPECT_FALSE(mpeg.LoadFile("/nonexistent/x.mp3"));
}

// Layer I frames are slots of four bytes: at 128 kbit/s and 44100 Hz a frame
// is trunc(12 × 128000 / 44100) × 4 = 136 bytes, 140 with padding.
TEST(MPEGaudio, LayerIFrameLength) {
  for (bool padding : {false, true}) {
    Frame f;
    f.layer = 3;
    f.bitRate = 4;  // 128 kbit/s in the Layer I table
    f.padding = padding;
    f.length = padding ? 140 : 136;
    TMemorySource source(Frames(f, 8));
    TMPEGaudio mpeg;
    ASSERT_TRUE(mpeg.Load(source));
    ASSERT_TRUE(mpeg.Frame().Found) << padding;
    EXPECT_EQ(mpeg.Frame().Size, f.length);
    EXPECT_EQ(mpeg.BitRate(), 128);
  }
}

TEST(MPEGaudio, ConstantBitRateDuration) {
  // 4,000,000 bytes with a 1,000-byte ID3v2 tag and an ID3v1 tag at 128 kbit/s.
  std::string tail = Bytes().Str("TAG").PadTo(128);
  test::TSparseSource source(test::ID3v2Tag(1000) + Frames(Frame{}, 10), 4000000, tail);
  TMPEGaudio mpeg;
  ASSERT_TRUE(mpeg.Load(source));
  EXPECT_NEAR(mpeg.Duration(), (4000000.0 - 128 - 1000) * 8 / 128000, 1e-9);
  EXPECT_EQ(mpeg.AudioEnd(), 4000000u - 128);
}

TEST(MPEGaudio, XingHeader) {
  Frame f;
  f.original = true;
  // 10,000 frames of MPEG-1 Layer III at 44100 Hz: 261.2 s.
  std::string xing = Xing(0x0F, 10000, 4180000, "LAME3.97");
  TMemorySource source(WithVBR(f, 36, xing) + Frames(f, 4));
  TMPEGaudio mpeg;
  ASSERT_TRUE(mpeg.Load(source));
  ASSERT_TRUE(mpeg.VBR().Found);
  EXPECT_EQ(mpeg.VBR().Frames, 10000);
  EXPECT_EQ(mpeg.VBR().Scale, 57);
  EXPECT_NEAR(mpeg.Duration(), 10000 * 1152 / 44100.0, 1e-9);
  EXPECT_EQ(mpeg.BitRate(), 128);  // round(418 × 44100 / 144 / 1000)
  EXPECT_EQ(mpeg.Encoder(), "LAME 3.97");
}

// Absent Xing fields are not read: the ones present follow each other, and
// the vendor text follows the last of them.
TEST(MPEGaudio, XingFlagsSayWhichFieldsArePresent) {
  Frame f;
  std::string xing = Xing(0x01 | 0x08, 5, 0, "LAME3.98");
  std::string audio = Frames(f, 4);
  TMemorySource source(WithVBR(f, 36, xing) + audio);
  TMPEGaudio mpeg;
  ASSERT_TRUE(mpeg.Load(source));
  EXPECT_EQ(mpeg.VBR().Frames, 5);
  EXPECT_FALSE(mpeg.VBR().BytesKnown);
  EXPECT_EQ(mpeg.VBR().Scale, 57);
  EXPECT_EQ(mpeg.Encoder(), "LAME 3.98");
  // Without a byte count the stream's size stands in for it.
  EXPECT_EQ(mpeg.BitRate(), 128);  // round(2085 / 5 × 44100 / 144 / 1000)

  // Only the byte count: no frame count, so the table bit rate and size rule.
  TMemorySource bytesOnly(WithVBR(f, 36, Xing(0x02, 0, 123456, "")) + audio);
  ASSERT_TRUE(mpeg.Load(bytesOnly));
  EXPECT_EQ(mpeg.VBR().Bytes, 123456);
  EXPECT_EQ(mpeg.VBR().Frames, 0);
  EXPECT_EQ(mpeg.BitRate(), 128);
}

TEST(MPEGaudio, VBRHeaderOffsets) {
  struct Case {
    uint8_t version, mode, rate, bitRate;
    uint32_t length;
    size_t offset;
  } cases[] = {
      {3, 0, 0, 9, 417, 36},  // MPEG-1 stereo
      {3, 3, 0, 9, 417, 21},  // MPEG-1 mono
      {2, 0, 0, 8, 208, 21},  // MPEG-2 stereo, 64 kbit/s at 22050 Hz
      {2, 3, 0, 8, 208, 13},  // MPEG-2 mono
      {0, 3, 0, 8, 417, 13},  // MPEG-2.5 mono, 64 kbit/s at 11025 Hz
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.version) << " " << int(c.mode));
    Frame f;
    f.version = c.version;
    f.mode = c.mode;
    f.rate = c.rate;
    f.bitRate = c.bitRate;
    f.length = c.length;
    TMemorySource source(WithVBR(f, c.offset, Xing(0x0F, 1000, 208000, "LAME3.99")) + Frames(f, 4));
    TMPEGaudio mpeg;
    ASSERT_TRUE(mpeg.Load(source));
    EXPECT_TRUE(mpeg.VBR().Found);
    EXPECT_EQ(mpeg.VBR().Frames, 1000);
  }
}

TEST(MPEGaudio, VBRIHeader) {
  Frame f;
  Bytes vbri;
  vbri.Str("VBRI").U16BE(1).U16BE(0).U16BE(75).U32BE(1000000).U32BE(5000);
  TMemorySource source(WithVBR(f, 36, vbri) + Frames(f, 4));
  TMPEGaudio mpeg;
  ASSERT_TRUE(mpeg.Load(source));
  EXPECT_EQ(mpeg.VBR().ID, "VBRI");
  EXPECT_EQ(mpeg.VBR().Scale, 75);
  EXPECT_EQ(mpeg.VBR().Bytes, 1000000);
  EXPECT_EQ(mpeg.VBR().Frames, 5000);
  EXPECT_NEAR(mpeg.Duration(), 5000 * 1152 / 44100.0, 1e-9);
  EXPECT_EQ(mpeg.Encoder(), "FhG");
}

// VBRI stands 36 bytes after the frame start whatever the version and mode; a
// Xing header where the side information ends wins over it.
TEST(MPEGaudio, VBRIHeaderOffsetAndXingPrecedence) {
  Bytes vbri;
  vbri.Str("VBRI").U16BE(1).U16BE(0).U16BE(75).U32BE(20800).U32BE(100);
  struct Case {
    const char* what;
    uint8_t version, mode, bitRate;
    uint32_t length;
    size_t xingAt;
  } cases[] = {
      {"MPEG-1 stereo", 3, 0, 9, 417, 36},
      {"MPEG-1 mono", 3, 3, 9, 417, 21},
      {"MPEG-2 stereo", 2, 0, 8, 208, 21},
      {"MPEG-2 mono", 2, 3, 8, 208, 13},
      {"MPEG-2.5 mono", 0, 3, 8, 417, 13},
  };
  for (const Case& c : cases) {
    Frame f;
    f.version = c.version;
    f.mode = c.mode;
    f.bitRate = c.bitRate;
    f.length = c.length;
    const double frameSamples = c.version == 3 ? 1152 : 576;
    const double rate = c.version == 3 ? 44100 : c.version == 2 ? 22050 : 11025;

    TMemorySource at36(WithVBR(f, 36, vbri) + Frames(f, 4));
    TMPEGaudio mpeg;
    ASSERT_TRUE(mpeg.Load(at36)) << c.what;
    EXPECT_EQ(mpeg.VBR().ID, "VBRI") << c.what;
    EXPECT_EQ(mpeg.VBR().Frames, 100) << c.what;
    EXPECT_NEAR(mpeg.Duration(), 100 * frameSamples / rate, 1e-9) << c.what;

    if (c.xingAt != 36) {
      TMemorySource atXingPlace(WithVBR(f, c.xingAt, vbri) + Frames(f, 4));
      ASSERT_TRUE(mpeg.Load(atXingPlace)) << c.what;
      EXPECT_FALSE(mpeg.VBR().Found) << c.what << ": VBRI only 36 bytes in";
      // Both: the Xing header counts.
      std::string both = WithVBR(f, 36, vbri);
      const std::string xing = Xing(0x01, 300, 0, "");  // 12 bytes: ends before the VBRI header
      both.replace(c.xingAt, xing.size(), xing);
      TMemorySource bothSource(both + Frames(f, 4));
      ASSERT_TRUE(mpeg.Load(bothSource)) << c.what;
      EXPECT_EQ(mpeg.VBR().ID, "Xing") << c.what;
      EXPECT_EQ(mpeg.VBR().Frames, 300) << c.what;
    }
  }
}

TEST(MPEGaudio, EncoderRules) {
  struct Case {
    const char* what;
    Frame frame;
    std::string vbr;  // at offset 36
    std::string trailer;  // bytes at the end of the first block
    const char* encoder;
  };
  Frame plain;
  Frame crcOriginal = plain;
  crcOriginal.crc = crcOriginal.original = true;
  Frame stereo160 = plain;
  stereo160.mode = 0;
  stereo160.bitRate = 10;  // 160 kbit/s
  stereo160.length = 522;
  Frame copyrightOriginal = plain;
  copyrightOriginal.copyright = copyrightOriginal.original = true;
  Frame oldXing = plain;
  oldXing.original = true;
  oldXing.fill = '\0';
  Frame layer2 = plain;
  layer2.layer = 2;
  layer2.bitRate = 7;  // 112 kbit/s in the Layer II table
  layer2.length = 365;
  Frame dualCrc = plain;
  dualCrc.mode = 2;
  dualCrc.crc = true;
  std::string lame = "LAME3.96";
  Case cases[] = {
      {"default", plain, "", "", "FhG"},
      {"CRC and original", crcOriginal, "", "", "LAME"},
      {"stereo at 160 kbit/s", stereo160, "", "", "Blade"},
      {"copyright and original", copyrightOriginal, "", "", "Xing"},
      {"old Xing mark and original", oldXing, "", "", "Xing"},
      {"Layer II", layer2, "", "", "QDesign"},
      {"dual channel with CRC", dualCrc, "", "", "Shine"},
      {"LAME in the data", plain, "", lame, "LAME 3.96"},
      {"GOGO in the data", plain, "", "GOGO....", "GoGo"},
      {"Xing without vendor", plain, Xing(0x0F, 100, 41800, std::string(8, '\0')), "", "Xing"},
      {"Xing from GOGO", plain, Xing(0x0F, 100, 41800, "GOGO1.00"), "", "GoGo"},
      {"Xing from MPGE", plain, Xing(0x0F, 100, 41800, "MPGE1.00"), "", "GoGo"},
      {"LAME version not x.yy", plain, Xing(0x0F, 100, 41800, "LAME3.9x"), "", "LAME"},
  };
  for (const Case& c : cases) {
    std::string first = c.vbr.empty() ? Frames(c.frame, 1) : WithVBR(c.frame, 36, c.vbr);
    std::string file = first + Frames(c.frame, 9);
    if (!c.trailer.empty()) {
      // Within the bytes the vendor search covers: the end of the first block.
      file.resize(TMPEGaudio::kBlockSize, 'U');
      file.replace(TMPEGaudio::kBlockSize - 8 - 100, c.trailer.size(), c.trailer);
      file += Frames(c.frame, 2);
    }
    TMemorySource source(file);
    TMPEGaudio mpeg;
    ASSERT_TRUE(mpeg.Load(source)) << c.what;
    EXPECT_EQ(mpeg.Encoder(), c.encoder) << c.what;
  }
}

TEST(MPEGaudio, VendorTextAtTheEndOfTheFile) {
  // Not in the first block: the block ending where the ID3v1 tag begins.
  std::string audio = Frames(Frame{}, 30);
  audio.replace(audio.size() - 600, 8, "LAME3.93");
  std::string tag = Bytes().Str("TAG").PadTo(128);
  TMemorySource source(audio + tag);
  TMPEGaudio mpeg;
  ASSERT_TRUE(mpeg.Load(source));
  EXPECT_EQ(mpeg.VendorID(), "LAME3.93");
  EXPECT_EQ(mpeg.Encoder(), "LAME 3.93");

  // A file shorter than that block is searched from its start.
  std::string small = Frames(Frame{}, 3);
  small.replace(small.size() - 300, 8, "LAME3.90");
  TMemorySource shortFile(small);
  ASSERT_TRUE(mpeg.Load(shortFile));
  EXPECT_EQ(mpeg.Encoder(), "LAME 3.90");
}

}  // namespace
}  // namespace vrl
