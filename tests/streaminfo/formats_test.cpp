// Opus, FLAC in Ogg, MP4, WavPack, Musepack stream version 8 and the WMA play duration:
// real files from their own encoders (tests/data/formats, made by
// scripts/make-format-fixtures) through the readers and vorlamp-info, and
// byte-built headers for what encoders do not write.

#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "metadata/formats/MP4file.h"
#include "metadata/formats/Musepack.h"
#include "metadata/formats/OggFLAC.h"
#include "metadata/formats/OggOpus.h"
#include "metadata/formats/WMAfile.h"
#include "metadata/formats/WavPack.h"
#include "tests/streaminfo/stream_bytes.h"

namespace vrl::test {
namespace {

// The fixtures' source: 114660 frames of stereo at 44.1 kHz (2.6 s).
constexpr int64_t kSourceFrames = 114660;

// Fixture paths under the formats folder of the test data directory, where the encoder-made files
// live.
std::string FormatFile(const std::string& name) { return std::string(VRL_TEST_DATA_DIR) + "/formats/" + name; }

// Loads by path with EXPECT rather than ASSERT, so a failed load is reported with the file name
// and the reader is still returned for the checks that follow.
template <class Reader>
Reader Loaded(const std::string& name) {
  Reader r;
  EXPECT_TRUE(r.LoadFile(FormatFile(name))) << name;
  return r;
}

TEST(NewFormats, ReadersGiveTheSamplesThatPlay) {
  // Every fixture holds the same source frames. For Opus, 114660 × 48000 / 44100 = 124,800
  // exactly, and the int64 constant keeps the product 5,503,680,000 from overflowing 32 bits.
  const TOggOpus opus = Loaded<TOggOpus>("tone_114660.opus");
  EXPECT_TRUE(opus.Valid());
  EXPECT_EQ(opus.Samples(), kSourceFrames * 48000 / 44100);  // Opus counts at 48 kHz
  EXPECT_EQ(opus.SampleRate(), 44100u);                      // the input rate
  EXPECT_EQ(opus.Channels(), 2);
  EXPECT_NE(opus.Encoder().find("libopus"), std::string::npos) << opus.Encoder();

  for (const char* name : {"tone_114660_aac.m4a", "tone_114660_alac.m4a", "tone_114660_smpb.m4a"}) {
    SCOPED_TRACE(name);
    const TMP4file mp4 = Loaded<TMP4file>(name);
    EXPECT_TRUE(mp4.Valid());
    EXPECT_EQ(mp4.Samples(), static_cast<uint64_t>(kSourceFrames));
    EXPECT_EQ(mp4.SampleRate(), 44100u);
    EXPECT_EQ(mp4.Channels(), 2u);
    // Only the fixture whose name contains alac is expected to report ALAC; the plain and
    // Smpb-tagged files are AAC.
    EXPECT_EQ(mp4.Codec(), std::string(name).find("alac") != std::string::npos ? "ALAC" : "AAC");
  }

  const TOggFLAC oggFlac = Loaded<TOggFLAC>("tone_114660_flac.ogg");
  EXPECT_TRUE(oggFlac.Valid());
  EXPECT_EQ(oggFlac.Samples(), static_cast<uint64_t>(kSourceFrames));
  EXPECT_EQ(oggFlac.SampleRate(), 44100u);
  EXPECT_EQ(oggFlac.Channels(), 2);
  EXPECT_EQ(oggFlac.BitsPerSample(), 16);
  EXPECT_NE(oggFlac.Encoder().find("libFLAC"), std::string::npos) << oggFlac.Encoder();

  const TWavPack wv = Loaded<TWavPack>("tone_114660.wv");
  EXPECT_TRUE(wv.Valid());
  EXPECT_EQ(wv.Samples(), static_cast<uint64_t>(kSourceFrames));
  EXPECT_EQ(wv.Bits(), 16u);
  EXPECT_EQ(wv.Encoder(), "Lossless");

  const TMPEGplus mpc = Loaded<TMPEGplus>("tone_114660.mpc");
  EXPECT_EQ(mpc.StreamVersion(), 8);
  EXPECT_EQ(mpc.Samples(), static_cast<uint64_t>(kSourceFrames));
  EXPECT_EQ(mpc.SampleRate(), 44100u);

  // The play duration less the preroll, not the size over the nominal rate.
  const TWMAfile wma = Loaded<TWMAfile>("tone_114660.wma");
  EXPECT_TRUE(wma.Valid());
  // 114660 / 44100 is exactly 2.6 s; the check allows 0.05 s either way.
  EXPECT_NEAR(wma.Duration(), 2.6, 0.05);
}

// What a playlist row shows, through the command-line tool.
TEST(NewFormats, RowsAreFilledThroughTheInfoTool) {
  struct Case {
    const char* file;
    const char* channels;
    const char* encoder;  // nullptr: not checked
  };
  const Case cases[] = {
      {"tone_114660.opus", "Stereo", nullptr},    {"tone_114660_opus.ogg", "Stereo", nullptr},
      {"tone_114660_aac.m4a", "2", "AAC"},        {"tone_114660_alac.m4a", "2", "ALAC"},
      {"tone_114660_smpb.m4a", "2", "AAC"},       {"tone_114660.wv", "2", "Lossless"},
      {"tone_114660.mpc", "Joint Stereo", nullptr}, {"tone_114660.wma", "Stereo", nullptr},
      {"tone_114660_flac.ogg", "Stereo", nullptr},
  };
  // One run of the info tool covers all the files and is bounded to 60 seconds by timeout; each
  // path is single-quoted for the shell.
  std::string cmd = "timeout 60 " + std::string(VRL_BINARY_DIR) + "/bin/vorlamp-info --json";
  for (const Case& c : cases) cmd += " '" + FormatFile(c.file) + "'";
  FILE* out = popen(cmd.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string text;
  char buffer[4096];
  // Reads until fread returns 0, collecting the whole JSON text before parsing.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
  // pclose gives the command's exit status, so a failing tool or an expired timeout makes it
  // non-zero.
  EXPECT_EQ(pclose(out), 0);
  // With exceptions off, bad JSON yields a discarded value, which is not an array, so the next
  // assertion fails and prints the raw text.
  const nlohmann::json records = nlohmann::json::parse(text, nullptr, false);
  ASSERT_TRUE(records.is_array()) << text;
  // One record per file, matched to the cases by position in the order the paths were passed.
  ASSERT_EQ(records.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const nlohmann::json& r = records[i];
    SCOPED_TRACE(cases[i].file);
    EXPECT_EQ(r["valid"], true);
    EXPECT_EQ(r["playtimeseconds"], 3);  // 2.6 s
    EXPECT_EQ(r["playtimeformated"], "00:00:03");
    // Frequency and channels come as strings, play time and track as numbers. Opus, WMA, Musepack
    // and Ogg FLAC name a channel mode, while MP4 and WavPack give the count.
    EXPECT_EQ(r["frequency"], "44100");
    EXPECT_EQ(r["channels"], cases[i].channels);
    if (cases[i].encoder) EXPECT_EQ(r["encoder"], cases[i].encoder);
    EXPECT_NE(r["bitrate"], "0");
    EXPECT_EQ(r["title"], "Titel");
    EXPECT_EQ(r["artist"], "Künstler");
    EXPECT_EQ(r["album"], "Album");
    EXPECT_EQ(r["year"], "2004");
    EXPECT_EQ(r["track"], 7);
    EXPECT_EQ(r["genre"], "Rock");
  }
}

// Magic, version, channel count, little-endian pre-skip and input rate, a zero output gain and
// mapping family 0: 19 bytes. The cut case keeps only the first 12, stopping before the rate.
std::string OpusHead(uint8_t version, uint8_t channels, uint16_t preSkip, uint32_t rate) {
  Bytes b;
  b.Str("OpusHead").U8(version).U8(channels).U16LE(preSkip).U32LE(rate).U16LE(0).U8(0);
  return b;
}

// A six-byte vendor and length-prefixed entries, the same layout as a FLAC comment block, after
// the OpusTags magic.
std::string OpusTags(const std::vector<std::string>& comments) {
  Bytes b;
  b.Str("OpusTags").U32LE(6).Str("vendor").U32LE(comments.size());
  for (const std::string& c : comments) b.U32LE(c.size()).Str(c);
  return b;
}

TEST(NewFormats, OpusHeadersFromBytes) {
  struct Case {
    const char* what;
    std::string bytes;
    bool load, valid;
    int64_t samples;
    uint32_t rate;
  };
  const std::string tags = OpusTags({"TITLE=T", "PERFORMER=P", "TRACKNUMBER=3/9"});
  // Worked: 48312 − 312 = 48000 samples. An input rate of 0 reports the 48000 decoding rate. A
  // granule of 100, under the 312 pre-skip, gives 0 samples and an invalid stream. Failed loads
  // still report 48000.
  const Case cases[] = {
      {"length = last granule - pre-skip", OggPages({OpusHead(1, 2, 312, 44100), tags}, 48312), true, true, 48000,
       44100},
      {"no input rate: the 48 kHz decoded", OggPages({OpusHead(1, 1, 0, 0), tags}, 4800), true, true, 4800, 48000},
      {"behind an ID3v2 tag", ID3v2Tag(64) + OggPages({OpusHead(1, 2, 0, 8000), tags}, 960), true, true, 960, 8000},
      {"a version this reader does not know", OggPages({OpusHead(16, 2, 0, 0), tags}, 4800), true, false, 4800,
       48000},
      {"granule below the pre-skip", OggPages({OpusHead(1, 2, 312, 0), tags}, 100), true, false, 0, 48000},
      {"Vorbis is no Opus", OggPages({VorbisIdHeader(2, 44100, 128000), tags}, 4800), false, false, 0, 48000},
      {"a cut identification header", OggPages({std::string(OpusHead(1, 2, 0, 0), 0, 12)}, 4800), false, false, 0,
       48000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh reader per case, so no state carries over between cases.
    TOggOpus opus;
    TMemorySource source(c.bytes);
    EXPECT_EQ(opus.Load(source), c.load);
    EXPECT_EQ(opus.Valid(), c.valid);
    EXPECT_EQ(opus.Samples(), c.samples);
    EXPECT_EQ(opus.SampleRate(), c.rate);
    // Tags are checked only where the load succeeded; "3/9" yields track 3.
    if (c.load) {
      EXPECT_EQ(opus.Title(), "T");
      EXPECT_EQ(opus.Artist(), "P");  // PERFORMER stands in, as for Vorbis
      EXPECT_EQ(opus.Track(), 3);
    }
  }
}

// The FLAC-in-Ogg mapping header: version, the header packets announced
// after it, and STREAMINFO.
std::string OggFlacHead(uint8_t major, uint16_t packets, uint32_t rate, unsigned channels, uint64_t samples) {
  // 0x7F and the magic, mapping version major and minor 0, the big-endian count of header packets
  // to follow, then the native marker and an unflagged 34-byte STREAMINFO: 51 bytes in all, so the
  // cut at 40 ends inside STREAMINFO.
  return Bytes().U8(0x7F).Str("FLAC").U8(major).U8(0).U16BE(packets).Str("fLaC").U8(0).U24BE(34)
      .Str(StreamInfo(rate, channels, 16, samples));
}

// One FLAC metadata block as a header packet.
std::string FlacBlock(uint8_t type, const std::string& body) { return Bytes().U8(type).U24BE(body.size()).Str(body); }

// The same comment body as in a native file, wrapped as a block of type 4 with the last-block
// flag, 0x84.
std::string FlacComments(const std::vector<std::string>& items) {
  Bytes b;
  b.U32LE(9).Str("reference").U32LE(items.size());
  for (const std::string& i : items) b.U32LE(i.size()).Str(i);
  return FlacBlock(0x84, b);
}

TEST(NewFormats, OggFlacHeadersFromBytes) {
  struct Case {
    const char* what;
    std::string bytes;
    bool load, valid;
    uint64_t samples;
    const char* title;
  };
  // There are two TITLE entries. Here the later one, T, is expected, whereas the native FLAC
  // reader keeps the first.
  const std::string tags = FlacComments({"TITLE=first", "TITLE=T", "PERFORMER=P", "TRACKNUMBER=3/9"});
  const std::string picture = FlacBlock(6, std::string(600, 'p'));  // over several 255-byte segments
  // Starts with 0xFF 0xF8, which the reader takes as the first audio frame rather than a header
  // packet.
  const std::string audio = "\xFF\xF8 frame";
  // Worked: a granule of 88200 wins over a STREAMINFO total of 0. With no granule (-1), the total
  // of 16000 is used; with neither, the stream is invalid and counts 0. A packet count of 0 leaves
  // the reader reading header packets until audio, so the picture is passed over, but audio before
  // the comments leaves the title empty.
  const Case cases[] = {
      {"length from the last granule", OggPages({OggFlacHead(1, 1, 44100, 2, 0), tags, audio}, 88200), true, true,
       88200, "T"},
      {"no granule: the STREAMINFO total", OggPages({OggFlacHead(1, 1, 8000, 1, 16000), tags, audio}, -1), true,
       true, 16000, "T"},
      {"comments after a picture, the count left open", OggPages({OggFlacHead(1, 0, 44100, 2, 0), picture, tags}, 441),
       true, true, 441, "T"},
      {"behind an ID3v2 tag", ID3v2Tag(64) + OggPages({OggFlacHead(1, 1, 44100, 2, 0), tags}, 441), true, true, 441,
       "T"},
      {"the first audio frame ends the headers", OggPages({OggFlacHead(1, 0, 44100, 2, 0), audio, tags}, 441), true,
       true, 441, ""},
      {"a mapping version this reader does not know", OggPages({OggFlacHead(2, 1, 44100, 2, 0), tags}, 441), true,
       false, 441, "T"},
      {"no length at all", OggPages({OggFlacHead(1, 1, 44100, 2, 0), tags}, -1), true, false, 0, "T"},
      {"a cut mapping header", OggPages({OggFlacHead(1, 1, 44100, 2, 0).substr(0, 40)}, 441), false, false, 0, ""},
      {"Vorbis is no FLAC", OggPages({VorbisIdHeader(2, 44100, 128000), tags}, 441), false, false, 0, ""},
  };
  TOggFLAC reader;  // reused, as the program reuses it
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMemorySource source(c.bytes);
    // Because the reader is reused, each Load must clear the previous results. The audio-first
    // case follows one titled T and must report an empty title, and the cut header likewise
    // follows a titled case.
    EXPECT_EQ(reader.Load(source), c.load);
    EXPECT_EQ(reader.Valid(), c.valid);
    EXPECT_EQ(reader.Samples(), c.samples);
    EXPECT_EQ(reader.Title(), c.title);  // a later TITLE replaces an earlier one, as in Ogg Vorbis
    // Artist, track and encoder are checked only for cases that read the comments; the encoder
    // comes from the vendor text.
    if (*c.title) {
      EXPECT_EQ(reader.Artist(), "P");  // PERFORMER stands in
      EXPECT_EQ(reader.Track(), 3);
      EXPECT_EQ(reader.Encoder(), "reference");
    }
  }
}

// A minimal MP4 file: ftyp, moov (mvhd, a sound trak with mdhd, hdlr, stsd
// and an optional edit list, udta/meta/ilst with the given items), mdat.
std::string Box(const char* type, const std::string& body) { return Bytes().U32BE(8 + body.size()).Str(type).Str(body); }

// mvhd and mdhd are version 0: three zero words, then the time scale, and mdhd follows that with
// the duration in media units.
std::string Mp4File(uint32_t movieScale, uint32_t mediaScale, uint32_t mediaDuration, const std::string& edts,
                    const std::string& items) {
  const std::string mvhd = Box("mvhd", Bytes().U32BE(0).U32BE(0).U32BE(0).U32BE(movieScale).U32BE(0).Zeros(80));
  const std::string mdhd = Box("mdhd", Bytes().U32BE(0).U32BE(0).U32BE(0).U32BE(mediaScale).U32BE(mediaDuration).U32BE(0));
  const std::string hdlr = Box("hdlr", Bytes().U32BE(0).U32BE(0).Str("soun").Zeros(13));
  // Two channels, 16-bit samples and the rate as 16.16 fixed point, so 44100 << 16 =
  // 2,890,137,600, which still fits in 32 bits.
  const std::string entry =
      Box("mp4a", Bytes().Zeros(6).U16BE(1).Zeros(8).U16BE(2).U16BE(16).U32BE(0).U32BE(mediaScale << 16));
  const std::string stsd = Box("stsd", Bytes().U32BE(0).U32BE(1).Str(entry));
  const std::string mdia = Box("mdia", mdhd + hdlr + Box("minf", Box("stbl", stsd)));
  const std::string meta = Box("meta", Bytes().U32BE(0).Str(Box("ilst", items)));
  // The optional edit box sits in the trak ahead of mdia. The items go under udta/meta, whose body
  // starts with a zero version word.
  const std::string moov = Box("moov", mvhd + Box("trak", edts + mdia) + Box("udta", meta));
  return Box("ftyp", "M4A \0\0\0\0") + moov + Box("mdat", std::string(1000, 'x'));
}

// The data box's first word is the value kind (1 for text and 0 for binary in these tests),
// followed by a zero word and then the value.
std::string Item(const std::string& type, uint32_t kind, const std::string& value) {
  return Box(type.c_str(), Box("data", Bytes().U32BE(kind).U32BE(0).Str(value)));
}

// Version 0 with one entry: the segment duration in movie units, the media time in media units (a
// negative value wraps through the cast), and a rate of 0x10000, which is 1.0 in 16.16.
std::string Edit(uint32_t duration, int32_t mediaTime) {
  return Box("edts", Box("elst", Bytes().U32BE(0).U32BE(1).U32BE(duration).U32BE(static_cast<uint32_t>(mediaTime)).U32BE(0x10000)));
}

// A free-form item under mean and name boxes; the fourth field of the text, written as sixteen hex
// digits, carries the sample count.
std::string Smpb(uint64_t samples) {
  char text[128];
  std::snprintf(text, sizeof text, " 00000000 00000400 000001D0 %016llX 00000000", static_cast<unsigned long long>(samples));
  return Box("----", Box("mean", Bytes().U32BE(0).Str("com.apple.iTunes")) + Box("name", Bytes().U32BE(0).Str("iTunSMPB")) +
                         Box("data", Bytes().U32BE(1).U32BE(0).Str(text)));
}

TEST(NewFormats, Mp4LengthsAndItemsFromBytes) {
  struct Case {
    const char* what;
    std::string bytes;
    uint64_t samples;
  };
  // Worked: at movie scale 1000, an edit of 1000 lasts 1 s, or 44100 media units, matching 45124 −
  // 1024; an edit of 500 gives 22050. An Smpb count of 44100 is under the media duration of 46080
  // and is taken, but 90000 exceeds it, so the media duration stands. At movie scale 44100, the
  // edit's 40000 is used even though Smpb says 44100.
  const Case cases[] = {
      {"no edit list: the media duration", Mp4File(1000, 44100, 44100, "", ""), 44100},
      {"the edit skips the priming; its ms length rounds within one unit", Mp4File(1000, 44100, 45124, Edit(1000, 1024), ""),
       44100},
      {"a clearly shorter edit cuts", Mp4File(1000, 44100, 45124, Edit(500, 1024), ""), 22050},
      {"iTunSMPB without an edit list", Mp4File(1000, 44100, 46080, "", Smpb(44100)), 44100},
      {"iTunSMPB larger than the media is not believed", Mp4File(1000, 44100, 46080, "", Smpb(90000)), 46080},
      {"an edit list wins over iTunSMPB", Mp4File(44100, 44100, 46080, Edit(40000, 1024), Smpb(44100)), 40000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMP4file mp4;
    TMemorySource source(c.bytes);
    ASSERT_TRUE(mp4.Load(source));
    EXPECT_EQ(mp4.Samples(), c.samples);
  }

  // aART stands in for a missing ©ART; gnre is an ID3v1 genre number plus one.
  TMP4file mp4;
  // The ©day key is split into "\xA9" "day" because a hex escape takes every following hex digit,
  // and d and a are hex digits; in "\xA9too" the t ends it. gnre holds 18, so ID3v1 genre 17. The
  // second 16-bit field of trkn is track 5 and the third is 12.
  TMemorySource tagged(Mp4File(1000, 44100, 44100, "",
                               Item("aART", 1, "Album Artist") + Item("gnre", 0, std::string("\0\x12", 2)) +
                                   Item("trkn", 0, std::string("\0\0\0\x05\0\x0C\0\0", 8)) +
                                   Item("\xA9" "day", 1, "2004-05-06T00:00:00Z") + Item("\xA9too", 1, "Lavf")));
  ASSERT_TRUE(mp4.Load(tagged));
  EXPECT_EQ(mp4.Artist(), "Album Artist");
  EXPECT_EQ(mp4.Genre(), "Rock");
  EXPECT_EQ(mp4.Track(), 5);
  // Only the year part of the timestamp is kept.
  EXPECT_EQ(mp4.Year(), "2004");
  EXPECT_EQ(mp4.EncodedBy(), "Lavf");

  // Without a moov box, Load fails and the reader reports an invalid stream.
  TMemorySource noMovie(Box("ftyp", "M4A \0\0\0\0") + Box("mdat", "xx"));
  EXPECT_FALSE(mp4.Load(noMovie));
  EXPECT_FALSE(mp4.Valid());
}

// The size field counts everything after the first 8 bytes, hence 24 for the 32-byte header plus
// the sub-blocks. The sample total and the block's own sample count both take total.
std::string WavPackBlock(uint32_t total, uint32_t flags, const std::string& subBlocks = "") {
  return Bytes().Str("wvpk").U32LE(24 + subBlocks.size()).U16LE(0x410).U8(0).U8(0).U32LE(total).U32LE(0).U32LE(total)
             .U32LE(flags).U32LE(0).Str(subBlocks);
}

TEST(NewFormats, WavPackHeadersFromBytes) {
  // Flag bits as these tests use them: the rate index from bit 23 up (9 for 44100 Hz), 4 for mono,
  // 8 for hybrid, and 2 in the low bits for 24-bit samples. 88200 samples at 44100 Hz give the
  // expected 2.0 s.
  constexpr uint32_t k44100 = 9u << 23, kMono = 4, kHybrid = 8, k24Bit = 2;
  TWavPack wv;
  TMemorySource mono(ID3v2Tag(32) + WavPackBlock(88200, k44100 | kMono | kHybrid | k24Bit));
  ASSERT_TRUE(wv.Load(mono));
  EXPECT_EQ(wv.Samples(), 88200u);
  EXPECT_EQ(wv.Channels(), 1u);
  EXPECT_EQ(wv.Bits(), 24u);
  EXPECT_EQ(wv.Encoder(), "Hybrid");
  EXPECT_DOUBLE_EQ(wv.Duration(), 2.0);

  // Six channels and a rate outside the table come from the block's metadata.
  const std::string meta = Bytes().U8(0x0D).U8(1).U8(6).U8(0x3F).U8(0x27).U8(2).U8(0x40).U8(0x1F).U8(0).U8(0);
  // Rate index 15 names no table rate, so both the channel count and the rate must come from the
  // sub-blocks in meta.
  TMemorySource custom(WavPackBlock(8000, 15u << 23, meta));
  ASSERT_TRUE(wv.Load(custom));
  EXPECT_EQ(wv.Channels(), 6u);
  EXPECT_EQ(wv.SampleRate(), 8000u);

  // A sample total of UINT32_MAX means the count is unknown: the block loads, but the stream is
  // not valid.
  TMemorySource unknownCount(WavPackBlock(UINT32_MAX, k44100));
  ASSERT_TRUE(wv.Load(unknownCount));
  EXPECT_FALSE(wv.Valid());
  TMemorySource none(std::string(100, 'x'));
  EXPECT_FALSE(wv.Load(none));
}

// The packet key, then one size byte counting the key, itself and the payload; for example, the
// 11-byte SH payload gives a size of 14.
std::string MpcPacket(const char* key, const std::string& payload) {
  return Bytes().Str(key).U8(static_cast<uint32_t>(3 + payload.size())).Str(payload);  // sizes below 128
}

TEST(NewFormats, MusepackVersion8FromBytes) {
  // Stream header: CRC, version 8, 90000 samples (two bytes of seven bits),
  // 1152 of them leading silence, 48 kHz (index 1), two channels with M/S.
  const std::string header = Bytes().U32BE(0).U8(8).U8(0x85).U8(0xFF).U8(0x10).U8(0x19).U8(1 << 5).U8(0x18);
  const std::string file = std::string("MPCK") + MpcPacket("SH", header) + MpcPacket("RG", std::string(9, '\0')) +
                           MpcPacket("EI", Bytes().U8(0).U8(1).U8(30).U8(1)) + MpcPacket("AP", std::string(100, 'a'));
  TMPEGplus mpc;
  TMemorySource source(file);
  ASSERT_TRUE(mpc.Load(source));
  EXPECT_EQ(mpc.StreamVersion(), 8);
  // The count is read in seven-bit groups, with the high bit meaning more follow: 0x85 0xFF 0x10
  // gives 5 × 16384 + 127 × 128 + 16 = 98192, less the following byte 0x19 = 25, which leaves
  // 98167.
  EXPECT_EQ(mpc.Samples(), (5u * 16384 + 127 * 128 + 16) - 0x19);
  EXPECT_EQ(mpc.SampleRate(), 48000u);
  EXPECT_EQ(mpc.ChannelMode(), "Joint Stereo");
  // The last three bytes of the EI payload, 1, 30 and 1, form the version text.
  EXPECT_EQ(mpc.EncoderVersion(), "1.30.1");
  EXPECT_GT(mpc.BitRate(), 0);

  // A stream header of another version, or none before the audio: the reset result.
  for (const std::string& bad : {std::string("MPCK") + MpcPacket("SH", Bytes().U32BE(0).U8(9).Zeros(6)) + std::string(20, 'x'),
                                 std::string("MPCK") + MpcPacket("AP", std::string(40, 'a'))}) {
    TMemorySource s(bad);
    EXPECT_TRUE(mpc.Load(s));
    EXPECT_EQ(mpc.StreamVersion(), 0);
    EXPECT_EQ(mpc.ChannelMode(), "Unknown");
    EXPECT_EQ(mpc.EncoderVersion(), "");
    EXPECT_EQ(mpc.BitRate(), 0);
  }
}

}  // namespace
}  // namespace vrl::test
