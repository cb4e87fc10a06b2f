/*
 * Tests the Musepack, Monkey's Audio, TTA and AAC readers. Each Load gets an in-memory or sparse
 * source built byte by byte with Bytes, BitWriter and AdtsHeader, and a few real fixtures are read
 * through LoadFile. Small builder functions write each header's fields in order, so a case can
 * change one field at a time. The checks cover how frame and sample counts become duration and bit
 * rate, that ID3v2 tags in front and ID3v1 tags at the end are not counted as audio, and which
 * broken headers make Load fail rather than load with zeroed results.
 */
#include <gtest/gtest.h>

#include "metadata/formats/AACfile.h"
#include "metadata/formats/Monkey.h"
#include "metadata/formats/Musepack.h"
#include "metadata/formats/TTA.h"
#include "tests/streaminfo/stream_bytes.h"

namespace vrl {
namespace {

using test::AdtsHeader;
using test::BitWriter;
using test::Bytes;

// A 128-byte block starting with "TAG". It is appended to show that bit rates ignore bytes at the
// end of the file.
const std::string kID3v1 = Bytes().Str("TAG").PadTo(128);

// A Musepack stream version 7 header: frame count, sample-rate index, the
// joint-stereo bit and the encoder byte.
std::string MusepackSV7(uint32_t frames, uint8_t rateIndex = 0, bool joint = false, uint8_t encoder = 0,
                        uint8_t versionByte = 7) {
  Bytes b;
  // The header is 32 bytes in all: 4 for "MP+" and the version byte, 4 for the frame count, then 2
  // + 1 + 1 + 15 + 1 + 4. That is why 32 header bytes appear in the bit-rate sums below.
  b.Str("MP+").U8(versionByte).U32LE(frames).Zeros(2).U8(rateIndex).U8(joint ? 0x40 : 0).Zeros(15);
  b.U8(encoder).Zeros(4);
  return b;
}

TEST(Musepack, StreamVersion7) {
  TMPEGplus mpc;
  // The data counted for the bit rate is this 32-byte header plus the 100000 filler bytes.
  TMemorySource source(MusepackSV7(10000, 0, true, 116) + std::string(100000, 'a'));
  ASSERT_TRUE(mpc.Load(source));
  EXPECT_EQ(mpc.StreamVersion(), 7);
  EXPECT_EQ(mpc.SampleRate(), 44100u);
  EXPECT_NEAR(mpc.Duration(), 10000 * 1152 / 44100.0, 1e-9);  // 261.2 s
  EXPECT_EQ(mpc.ChannelMode(), "Joint Stereo");
  EXPECT_EQ(mpc.EncoderVersion(), "1.16 Beta");
  // round(100032 × 8 × 44.1 / 10000 / 1152)
  EXPECT_EQ(mpc.BitRate(), 3);
}

TEST(Musepack, EncoderVersionTexts) {
  struct Case {
    uint8_t byte;
    const char* text;
  } cases[] = {{0, ""},           {115, "1.15 --Alpha--"}, {116, "1.16 Beta"},
               {120, "1.2 Release"}, {105, "1.05 --Alpha--"}, {200, "2.0 Release"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.byte));
    TMemorySource source(MusepackSV7(100, 0, false, c.byte));
    TMPEGplus mpc;
    ASSERT_TRUE(mpc.Load(source));
    EXPECT_EQ(mpc.EncoderVersion(), c.text);
  }
}

TEST(Musepack, VersionsRatesAndModes) {
  struct Case {
    std::string header;
    int version;
    uint32_t rate;
    const char* mode;
    uint32_t frames;
  } cases[] = {
      {MusepackSV7(500, 1), 7, 48000, "Stereo", 500},
      {MusepackSV7(500, 2, true, 0, 23), 71, 37800, "Joint Stereo", 500},
      {MusepackSV7(500, 3), 7, 32000, "Stereo", 500},
      // Older streams: the version in bits 1 to 4 of the second byte, frame
      // count in the second word (its high half for version 4).
      {Bytes().U8(0).U8(3 << 1).U8(0).U8(0).U32LE(0x01F40000).PadTo(32), 4, 44100, "Stereo", 500},
      {Bytes().U8(0).U8(7 << 1).U8(1).U8(0).U32LE(500).PadTo(32), 5, 44100, "Joint Stereo", 500},
      {Bytes().U8(0).U8(11 << 1).U8(0).U8(0).U32LE(500).PadTo(32), 6, 44100, "Stereo", 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    TMemorySource source(c.header);
    TMPEGplus mpc;
    ASSERT_TRUE(mpc.Load(source));
    EXPECT_EQ(mpc.StreamVersion(), c.version);
    EXPECT_EQ(mpc.SampleRate(), c.rate);
    EXPECT_EQ(mpc.ChannelMode(), c.mode);
    EXPECT_EQ(mpc.FrameCount(), c.frames);
  }
  // Version 5: the bit rate from the top nine bits of the first word.
  TMemorySource v5(Bytes().U8(0).U8(7 << 1).U8(0).U8(0x40).U32LE(500).PadTo(32));
  TMPEGplus mpc;
  ASSERT_TRUE(mpc.Load(v5));
  EXPECT_EQ(mpc.BitRate(), 128);
}

TEST(Musepack, TagsAreNotCompressedData) {
  std::string stream = MusepackSV7(100) + std::string(50000, 'a');
  TMemorySource plain(stream), tagged(stream + kID3v1);
  TMPEGplus a, b;
  ASSERT_TRUE(a.Load(plain));
  ASSERT_TRUE(b.Load(tagged));
  EXPECT_EQ(a.BitRate(), b.BitRate());
  // 50032 counts the 32-byte header and the 50000 filler bytes, but not the ID3v1 tag.
  EXPECT_EQ(a.BitRate(), static_cast<uint16_t>(std::nearbyint(50032.0 * 8 * 44.1 / 100 / 1152)));
}

TEST(Musepack, UnknownAndShort) {
  TMPEGplus mpc;
  TMemorySource sv7(MusepackSV7(500));
  ASSERT_TRUE(mpc.Load(sv7));
  EXPECT_TRUE(mpc.Valid());
  // An unknown stream loads, with reset results, and is not valid.
  TMemorySource sv8(Bytes().Str("MPCK").PadTo(64));
  ASSERT_TRUE(mpc.Load(sv8));
  EXPECT_FALSE(mpc.Valid());
  EXPECT_EQ(mpc.StreamVersion(), 0);
  EXPECT_EQ(mpc.BitRate(), 0);
  EXPECT_EQ(mpc.SampleRate(), 0u);
  EXPECT_EQ(mpc.ChannelMode(), "Unknown");
  // After the tag only four header bytes remain, so Load fails.
  TMemorySource shortFile(test::ID3v2Tag(100) + "MP+\x07");
  EXPECT_FALSE(mpc.Load(shortFile));
  // This header has zero frames: duration and bit rate come out as 0, and Load does not fail.
  TMemorySource zeroRate(MusepackSV7(0));
  ASSERT_TRUE(mpc.Load(zeroRate));
  EXPECT_EQ(mpc.Duration(), 0.0);
  EXPECT_EQ(mpc.BitRate(), 0);
}

std::string MonkeyOld(uint16_t version, uint16_t level, uint16_t flags, uint32_t frames, uint32_t finalBlocks,
                      uint16_t channels = 2, uint32_t rate = 44100) {
  Bytes b;
  // The older layout: magic, version, compression level, flags, channels and sample rate, then two
  // zero words, the frame count, the blocks in the final frame and a zero word.
  b.Str("MAC ").U16LE(version).U16LE(level).U16LE(flags).U16LE(channels).U32LE(rate);
  return b.U32LE(0).U32LE(0).U32LE(frames).U32LE(finalBlocks).U32LE(0);
}

std::string MonkeyNew(uint32_t descriptorBytes, uint32_t blocksPerFrame, uint32_t frames, uint32_t finalBlocks,
                      uint16_t bits = 16, uint16_t channels = 2, uint32_t rate = 44100) {
  Bytes b;
  // The descriptor written here is 52 bytes: 36 bytes of magic, version and seven words, plus 16
  // zero bytes. Any larger descriptorBytes is padded with zeros, which the reader has to skip. The
  // 24 is the length of the header that follows.
  b.Str("MAC ").U16LE(3990).U16LE(0).U32LE(descriptorBytes).U32LE(24).U32LE(0).U32LE(0).U32LE(0);
  b.U32LE(0).U32LE(0).Zeros(16).PadTo(descriptorBytes);
  // In this layout the final-frame block count comes before the frame count.
  b.U16LE(2000).U16LE(0).U32LE(blocksPerFrame).U32LE(finalBlocks).U32LE(frames).U16LE(bits);
  return b.U16LE(channels).U32LE(rate);
}

// The format's own rule: 294912 blocks per frame from version 3.95 on.
TEST(Monkey, BlocksPerFrameOfTheOldLayout) {
  struct Case {
    uint16_t version, level;
    uint32_t blocks;
  } cases[] = {{3970, 2000, 294912}, {3970, 4000, 294912}, {3950, 2000, 294912},
               {3900, 2000, 73728},  {3800, 4000, 73728},  {3800, 2000, 9216}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << " " << c.level);
    TMemorySource source(MonkeyOld(c.version, c.level, 0, 10, 1000));
    TMonkey ape;
    ASSERT_TRUE(ape.Load(source));
    EXPECT_EQ(ape.BlocksPerFrame(), c.blocks);
    // The total is (frames − 1) × blocks per frame + final blocks, so 9 × blocks + 1000.
    EXPECT_EQ(ape.TotalSamples(), 9u * c.blocks + 1000);
  }
}

TEST(Monkey, OldLayoutBitsPerSample) {
  struct Case {
    uint16_t flags, bits;
  } cases[] = {{0, 16}, {1, 8}, {8, 24}, {9, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    TMemorySource source(MonkeyOld(3970, 2000, c.flags, 1, 44100));
    TMonkey ape;
    ASSERT_TRUE(ape.Load(source));
    EXPECT_EQ(ape.BitsPerSample(), c.bits);
  }
}

TEST(Monkey, NewLayout) {
  // 10 frames of 73728 blocks, the last with 44100: 663,652 samples.
  std::string file = MonkeyNew(52, 73728, 10, 44100) + std::string(1000000, 'a') + kID3v1;
  TMemorySource source(test::ID3v2Tag(500) + file);
  TMonkey ape;
  ASSERT_TRUE(ape.Load(source));
  // 9 × 73728 + 44100 = 707,652 samples.
  EXPECT_EQ(ape.TotalSamples(), 9u * 73728 + 44100);
  double duration = (9.0 * 73728 + 44100) / 44100;
  EXPECT_DOUBLE_EQ(ape.Duration(), duration);
  // The tags do not count as audio.
  EXPECT_DOUBLE_EQ(ape.BitRate(), (file.size() - 128) * 8 / duration / 1000);

  // A longer descriptor than the known one is skipped.
  TMemorySource longer(MonkeyNew(60, 73728, 2, 100));
  ASSERT_TRUE(ape.Load(longer));
  EXPECT_EQ(ape.TotalSamples(), 73728u + 100);
}

TEST(Monkey, InvalidHeaders) {
  // Each case must make Load return false. Unlike TTA and Musepack, a zero sample rate here is an
  // error.
  std::string cases[] = {
      MonkeyNew(52, 73728, 0, 100),                 // no frames
      MonkeyNew(52, 73728, 2, 100, 0),              // no bits
      MonkeyNew(52, 73728, 2, 100, 16, 0),          // no channels
      MonkeyNew(52, 73728, 2, 100, 16, 2, 0),       // no sample rate
      MonkeyNew(52, 73728, 2, 100).substr(0, 60),   // header cut off
      MonkeyOld(3970, 2000, 0, 2, 100, 2, 0),       // no sample rate
      "MAX " + MonkeyOld(3970, 2000, 0, 2, 100).substr(4),
      "MAC",
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(testing::Message() << "case " << i);
    TMemorySource source(cases[i]);
    TMonkey ape;
    EXPECT_FALSE(ape.Load(source));
  }
}

std::string TtaHeader(uint16_t channels, uint32_t rate, uint32_t samples) {
  // The header is 22 bytes: "TTA1", format 1, channels, 16 bits, sample rate, sample count and a
  // zero word.
  return Bytes().Str("TTA1").U16LE(1).U16LE(channels).U16LE(16).U32LE(rate).U32LE(samples).U32LE(0);
}

TEST(TTA, DurationAndBitRate) {
  // 30,000,000 bytes, 13,230,000 samples at 44100 Hz: 300 s at 800 kbit/s.
  test::TSparseSource source(TtaHeader(2, 44100, 13230000), 30000000);
  TTTA tta;
  ASSERT_TRUE(tta.Load(source));
  EXPECT_DOUBLE_EQ(tta.Duration(), 300.0);
  EXPECT_DOUBLE_EQ(tta.BitRate(), 800.0);
  EXPECT_EQ(tta.Channels(), 2u);
}

TEST(TTA, RealFileHeaderAndFailures) {
  TTTA tta;
  ASSERT_TRUE(tta.LoadFile(test::DataFile("tone025s_8k.tta")));
  EXPECT_EQ(tta.SampleRate(), 8000u);
  EXPECT_EQ(tta.Channels(), 1u);
  EXPECT_EQ(tta.DataLength(), 2000u);
  EXPECT_DOUBLE_EQ(tta.Duration(), 0.25);

  TMemorySource tagged(test::ID3v2Tag(300) + TtaHeader(1, 8000, 8000) + std::string(100, 'a'));
  ASSERT_TRUE(tta.Load(tagged));
  // The 300-byte ID3v2 tag is skipped: 8000 samples at 8000 Hz make 1 s.
  EXPECT_DOUBLE_EQ(tta.Duration(), 1.0);

  // A sample rate of 0 gives no duration and no bit rate, not an error.
  TMemorySource zeroRate(TtaHeader(2, 0, 1000));
  ASSERT_TRUE(tta.Load(zeroRate));
  EXPECT_EQ(tta.Duration(), 0.0);
  EXPECT_EQ(tta.BitRate(), 0.0);

  TMemorySource notTta(std::string(100, 'x'));
  EXPECT_FALSE(tta.Load(notTta));
  EXPECT_FALSE(tta.LoadFile("/nonexistent/x.tta"));
}

std::string AdtsFrame(uint32_t length, uint8_t rateIndex, uint8_t channels, bool variable, uint8_t id = 0) {
  // This appends filler so the frame is exactly length bytes, which requires length to be at least
  // 7.
  return AdtsHeader(length, rateIndex, channels, variable, id) + std::string(length - 7, 'a');
}

TEST(AACfile, ConstantBitRateFromTheFirstFrame) {
  // 372 bytes at 44100 Hz: round(372 × 8 / 1024 × 44100) = 128,166 bit/s.
  for (uint8_t id : {0, 1}) {
    // The second frame is 300 bytes, but a constant-rate stream counts only the first. The
    // duration then spreads the whole file size over that rate.
    std::string file = AdtsFrame(372, 4, 2, false, id) + AdtsFrame(300, 4, 2, false, id) + std::string(5000, 'z');
    TMemorySource source(file);
    TAACfile aac;
    ASSERT_TRUE(aac.Load(source));
    EXPECT_EQ(aac.HeaderType(), TAACfile::kADTS);
    EXPECT_EQ(aac.FramesCounted(), 1u);
    EXPECT_EQ(aac.BitRate(), 128166u) << int(id);
    EXPECT_EQ(aac.SampleRate(), 44100u);
    EXPECT_EQ(aac.Channels(), 2);
    EXPECT_DOUBLE_EQ(aac.Duration(), file.size() * 8.0 / 128166);
  }
}

TEST(AACfile, VariableBitRateWalksEveryFrameUpToTheTag) {
  std::string frames;
  for (uint32_t len : {300u, 400u, 500u, 200u}) frames += AdtsFrame(len, 3, 1, true);
  TMemorySource source(test::ID3v2Tag(200) + frames + kID3v1);
  TAACfile aac;
  ASSERT_TRUE(aac.Load(source));
  EXPECT_EQ(aac.FramesCounted(), 4u);
  EXPECT_TRUE(aac.VBR());
  // The four frames hold 1400 bytes in all, 350 per frame: 350 × 8 / 1024 × 48000 = 131,250 bit/s.
  // Neither tag adds a frame.
  EXPECT_EQ(aac.BitRate(), static_cast<uint32_t>(std::nearbyint(1400.0 * 8 / 1024 / 4 * 48000)));
  EXPECT_EQ(aac.Channels(), 1);
}

TEST(AACfile, RealFileFromFfmpeg) {
  TAACfile aac;
  ASSERT_TRUE(aac.LoadFile(test::DataFile("tone1s_adts.aac")));
  EXPECT_EQ(aac.HeaderType(), TAACfile::kADTS);
  EXPECT_EQ(aac.SampleRate(), 22050u);
  EXPECT_EQ(aac.Channels(), 1);
  // ffmpeg marks its streams as variable: every frame is counted, and the
  // frames fill the file exactly.
  EXPECT_TRUE(aac.VBR());
  double frames = aac.FramesCounted();
  // Because the frames fill the file, the whole file size divided by the counted frames gives the
  // average frame length.
  EXPECT_EQ(aac.BitRate(), static_cast<uint32_t>(std::nearbyint(aac.FileSize() * 8.0 / 1024 / frames * 22050)));
}

TEST(AACfile, ADIFHeader) {
  for (bool copyrightId : {false, true}) {
    BitWriter w;
    w.Put(copyrightId, 1);
    if (copyrightId) w.Put(0x5A5A5A5A5A, 40).Put(0xA5A5A5A5, 32);
    w.Put(0, 2).Put(0, 1).Put(96000, 23);  // two flags, constant rate, bit rate
    w.Put(0, 4).Put(0, 20).Put(0, 4);      // elements, buffer fullness, element tag
    w.Put(1, 2).Put(4, 4);                 // profile, 44100 Hz
    w.Put(1, 4).Put(0, 4).Put(1, 4).Put(1, 2);  // front, side, back, LFE
    std::string file = "ADIF" + w.Get();
    file.resize(12000, '\0');
    TMemorySource source(file);
    TAACfile aac;
    ASSERT_TRUE(aac.Load(source));
    EXPECT_EQ(aac.HeaderType(), TAACfile::kADIF);
    EXPECT_EQ(aac.BitRate(), 96000u);
    EXPECT_EQ(aac.SampleRate(), 44100u);
    EXPECT_EQ(aac.Channels(), 3);
    // 12000 bytes × 8 / 96000 bit/s = 1 s.
    EXPECT_DOUBLE_EQ(aac.Duration(), 1.0);
  }
}

TEST(AACfile, NeitherAndBroken) {
  TAACfile aac;
  TMemorySource neither(std::string(1000, 'x'));
  // A file with neither header still loads, with kUnknown and zero results.
  ASSERT_TRUE(aac.Load(neither));
  EXPECT_EQ(aac.HeaderType(), TAACfile::kUnknown);
  EXPECT_EQ(aac.BitRate(), 0u);
  EXPECT_EQ(aac.Duration(), 0.0);
  EXPECT_EQ(aac.Channels(), 0);

  TMemorySource tiny(AdtsFrame(20, 4, 2, true).substr(0, 30));  // too small for the APE reader
  EXPECT_FALSE(aac.Load(tiny));

  // A frame length of 0 in a variable-rate stream cannot hold the walk.
  TMemorySource zeroLength(AdtsHeader(0, 4, 2, true) + std::string(100, 'a'));
  ASSERT_TRUE(aac.Load(zeroLength));
  // The walk stops after counting the zero-length frame once.
  EXPECT_EQ(aac.FramesCounted(), 1u);
}

}  // namespace
}  // namespace vrl
