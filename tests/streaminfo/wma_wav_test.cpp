/*
 * Checks the WMA and WAV stream readers against real files and against headers built byte by byte.
 * For WMA, Object wraps a body in a GUID and a 64-bit size, Asf joins objects behind a 30-byte
 * header object, and ValidAsf starts from file and stream properties that the reader accepts, so
 * each test adds only the object it is about. For WAV, Wave writes a RIFF header with a fmt chunk,
 * optional chunks before the data chunk, and a data chunk that may hold fewer bytes than it
 * declares. Each test loads from memory, a sparse source or a path, then compares validity, tags,
 * sample counts, header sizes and durations. Input the reader rejects still loads but leaves reset
 * results, while some broken WMA structures make Load itself fail.
 */
#include <gtest/gtest.h>

#include "metadata/formats/WAVfile.h"
#include "metadata/formats/WMAfile.h"
#include "tests/streaminfo/stream_bytes.h"
#include "tests/support/temp_dir.h"

namespace vrl {
namespace {

using test::Bytes;

// ASF GUIDs as stored in files.
const std::string kHeaderGuid("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
const std::string kFileGuid("\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65", 16);
const std::string kStreamGuid("\x91\x07\xDC\xB7\xB7\xA9\xCF\x11\x8E\xE6\x00\xC0\x0C\x20\x53\x65", 16);
const std::string kContentGuid("\x33\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
const std::string kExtendedGuid("\x40\xA4\xD0\xD2\x07\xE3\xD2\x11\x97\xF0\x00\xA0\xC9\x5E\xA8\x50", 16);

// Each ASCII byte becomes one 16-bit little-endian unit, then a 0 unit ends the string, so "ab"
// gives 6 bytes; the cast to uint8_t keeps bytes above 0x7F from being sign-extended.
std::string Utf16(std::string_view ascii) {
  Bytes b;
  for (char c : ascii) b.U16LE(static_cast<uint8_t>(c));
  return b.U16LE(0);
}

// The size field counts the 16-byte GUID and the 8-byte size as well as the body, so a 10-byte
// body gives 34.
std::string Object(const std::string& guid, const std::string& body) {
  return Bytes().Str(guid).U64LE(24 + body.size()).Str(body);
}

// 76 zero bytes put the maximum bit rate at body offset 76; that value is what the duration test
// divides the file size by.
std::string FileProperties(uint32_t maxBitRate) {
  return Object(kFileGuid, Bytes().Zeros(76).U32LE(maxBitRate));
}

// After 54 zero bytes come format tag 0x161, channels, sample rate, bytes per second, block align
// 1 and 16 bits; 16,000 bytes per second is the 128 kbit/s the tests expect.
std::string StreamProperties(uint16_t channels, uint32_t rate, uint32_t bytesPerSecond) {
  Bytes b;
  b.Zeros(54).U16LE(0x161).U16LE(channels).U32LE(rate).U32LE(bytesPerSecond).U16LE(1).U16LE(16);
  return Object(kStreamGuid, b);
}

std::string ContentDescription(std::string_view title, std::string_view author, std::string_view comment) {
  std::string t = title.empty() ? "" : Utf16(title), a = Utf16(author), c = Utf16(comment);
  std::string rights = Utf16("(c)");
  Bytes b;
  b.U16LE(t.size()).U16LE(a.size()).U16LE(rights.size()).U16LE(c.size()).U16LE(0);
  return Object(kContentGuid, b.Str(t).Str(a).Str(rights).Str(c));
}

// Type 0 marks a string whose value the caller passes already in UTF-16; other types carry raw
// bytes, such as the 4-byte value used with type 3.
struct Descriptor {
  std::string name;
  uint16_t type;
  std::string value;
};

// A 16-bit descriptor count, then for each one the name's byte length (terminator included), the
// name, the type, the value's byte length and the value.
std::string Extended(const std::vector<Descriptor>& ds) {
  Bytes b;
  b.U16LE(ds.size());
  for (const Descriptor& d : ds) {
    std::string name = Utf16(d.name);
    b.U16LE(name.size()).Str(name).U16LE(d.type).U16LE(d.value.size()).Str(d.value);
  }
  return Object(kExtendedGuid, b);
}

// 16-byte GUID, 8-byte size, 4-byte object count and two bytes 1 and 2 make 30 bytes, so the count
// sits at offset 24, which BrokenStructures overwrites.
std::string Asf(const std::vector<std::string>& objects) {
  std::string body;
  for (const std::string& o : objects) body += o;
  return Bytes().Str(kHeaderGuid).U64LE(30 + body.size()).U32LE(objects.size()).U8(1).U8(2).Str(body);
}

// Stereo at 44.1 kHz, 16,000 bytes per second and a 128,000 bit/s maximum all lie inside the
// ranges ValidityRanges accepts; extra objects follow them.
std::string ValidAsf(std::vector<std::string> extra = {}) {
  std::vector<std::string> objects = {FileProperties(128000), StreamProperties(2, 44100, 16000)};
  objects.insert(objects.end(), extra.begin(), extra.end());
  return Asf(objects);
}

TEST(WMAfile, RealFileFromFfmpeg) {
  TWMAfile wma;
  ASSERT_TRUE(wma.LoadFile(test::DataFile("tone1s_wmav2_tags.wma")));
  ASSERT_TRUE(wma.Valid());
  EXPECT_EQ(wma.Channels(), 1);
  EXPECT_EQ(wma.ChannelMode(), "Mono");
  EXPECT_EQ(wma.SampleRate(), 22050u);
  EXPECT_EQ(wma.BitRate(), 32u);
  EXPECT_EQ(wma.Title(), "WMA Titel");
  EXPECT_EQ(wma.Artist(), "WMA Artist");
  EXPECT_EQ(wma.Album(), "WMA Album");
  EXPECT_EQ(wma.Genre(), "Jazz");
  // ffmpeg names these "date" and "Description", which are not attribute
  // names of the reader.
  EXPECT_EQ(wma.Year(), "");
  EXPECT_EQ(wma.Comment(), "");
  // The play duration less the preroll: the 1 s tone, not the 1.8 s that
  // the size over the maximum bit rate gives.
  EXPECT_NEAR(wma.Duration(), 1.0, 0.05);
}

TEST(WMAfile, DurationFromFileSizeAndMaximumBitRate) {
  // 5,000,000 bytes at a maximum of 128,000 bit/s.
  test::TSparseSource source(ValidAsf(), 5000000);
  TWMAfile wma;
  ASSERT_TRUE(wma.Load(source));
  ASSERT_TRUE(wma.Valid());
  // 5,000,000 bytes × 8 = 40,000,000 bits, divided by 128,000 bit/s gives 312.5 s; the sparse
  // source supplies only the header and zeros, so only the size matters.
  EXPECT_DOUBLE_EQ(wma.Duration(), 312.5);
  EXPECT_EQ(wma.BitRate(), 128u);  // 16,000 bytes per second
}

// Each row sits just inside or just outside one bound: maximum bit rate 320,000, bytes per second
// 40,000, sample rate 8,000 to 96,000, and one or two channels.
TEST(WMAfile, ValidityRanges) {
  struct Case {
    uint32_t maxBitRate;
    uint16_t channels;
    uint32_t rate, bytesPerSecond;
    bool valid;
  } cases[] = {
      {320000, 2, 44100, 40000, true},   // the format's top standard rate
      {320001, 2, 44100, 40000, false},  {320000, 2, 44100, 40001, false},
      {128000, 1, 8000, 1000, true},     {128000, 2, 96000, 16000, true},
      {128000, 2, 7999, 16000, false},   {128000, 2, 96001, 16000, false},
      {500000, 1, 8000, 1000, false},    // a voice file of 500 kbit/s maximum
      {128000, 6, 44100, 16000, false},  // 5.1 channels
      {0, 2, 44100, 16000, false},       {128000, 2, 44100, 0, false},
      {128000, 0, 44100, 16000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.maxBitRate << " " << c.channels << " " << c.rate << " " << c.bytesPerSecond);
    TMemorySource source(Asf({FileProperties(c.maxBitRate), StreamProperties(c.channels, c.rate, c.bytesPerSecond),
                              ContentDescription("T", "A", "")}));
    TWMAfile wma;
    ASSERT_TRUE(wma.Load(source));
    EXPECT_EQ(wma.Valid(), c.valid);
    // A rejected file still loads, but its results must be reset, even the title that the content
    // description supplies.
    if (!c.valid) {
      EXPECT_EQ(wma.Title(), "");
      EXPECT_EQ(wma.SampleRate(), 0u);
      EXPECT_EQ(wma.ChannelMode(), "Unknown");
    }
  }
}

TEST(WMAfile, TagTexts) {
  std::string dword = Bytes().U32LE(9);
  TMemorySource source(ValidAsf(
      {ContentDescription("", "Author", "  Comment  "),
       Extended({{"WM/Year", 0, Utf16("2004")},
                 {" wm/albumtitle ", 0, Utf16("Album")},
                 {"WM/TrackNumber", 0, Utf16("9")},
                 {"WM/Track", 0, Utf16("3/12")},
                 {"WM/Genre", 0, Utf16("Genre")},
                 {"WM/Genre", 3, dword},  // not a string: skipped
                 {"WM/Author", 0, Utf16("Later Author")}})}));
  TWMAfile wma;
  ASSERT_TRUE(wma.Load(source));
  ASSERT_TRUE(wma.Valid());
  // The empty title was written with length 0, so no text comes back.
  EXPECT_EQ(wma.Title(), "");
  EXPECT_EQ(wma.Year(), "2004");
  EXPECT_EQ(wma.Album(), "Album");
  // WM/TrackNumber gives 9 and WM/Track gives "3/12"; the expected 3 is the number before the
  // slash of the later text.
  EXPECT_EQ(wma.Track(), 3);
  EXPECT_EQ(wma.Genre(), "Genre");
  // The extended descriptor's author replaces the content description's "Author", and the spaces
  // around the comment are trimmed away.
  EXPECT_EQ(wma.Artist(), "Later Author");
  EXPECT_EQ(wma.Comment(), "Comment");

  // Reusing the same reader: a numeric WM/Track is not read, and the earlier 3 must not carry
  // over, so Track is 0.
  TMemorySource numeric(ValidAsf({Extended({{"WM/Track", 3, dword}})}));
  ASSERT_TRUE(wma.Load(numeric));
  EXPECT_EQ(wma.Track(), 0);
  TMemorySource seven(ValidAsf({Extended({{"WM/Track", 0, Utf16("7")}})}));
  ASSERT_TRUE(wma.Load(seven));
  EXPECT_EQ(wma.Track(), 7);
}

// A 300-character title is cut to 250, but the reader must still pass over all 300 stored
// characters, or the artist and comment would be read from the wrong offset.
TEST(WMAfile, StringsKeepAtMost250Characters) {
  std::string longTitle(300, 'x');
  TMemorySource source(ValidAsf({ContentDescription(longTitle, "A", "C")}));
  TWMAfile wma;
  ASSERT_TRUE(wma.Load(source));
  EXPECT_EQ(wma.Title(), std::string(250, 'x'));
  EXPECT_EQ(wma.Artist(), "A");  // read from the right place after the cut
  EXPECT_EQ(wma.Comment(), "C");
}

TEST(WMAfile, BrokenStructures) {
  TWMAfile wma;
  TMemorySource tiny(std::string(15, 'x'));
  // 15 bytes are fewer than the 30-byte header object, so Load fails; 100 bytes of text load but
  // do not validate.
  EXPECT_FALSE(wma.Load(tiny));

  TMemorySource notAsf(std::string(100, 'x'));
  EXPECT_TRUE(wma.Load(notAsf));
  EXPECT_FALSE(wma.Valid());

  // The header promises more objects than the file holds.
  std::string cut = ValidAsf({ContentDescription("T", "A", "C")});
  // Offset 24 is the object count; the header holds 3 objects, so a count of 9 runs past the end.
  cut[24] = 9;
  TMemorySource promised(cut);
  EXPECT_FALSE(wma.Load(promised));
  EXPECT_EQ(wma.SampleRate(), 0u);

  // A string that runs past the end of the file.
  std::string truncated = ValidAsf({ContentDescription("Title", "A", "C")});
  truncated.resize(truncated.size() - 8);
  TMemorySource shortString(truncated);
  EXPECT_FALSE(wma.Load(shortString));

  // An object of size 0 with a huge object count cannot hold the walk.
  std::string zero = Bytes().Str(kHeaderGuid).U64LE(0).U32LE(0xFFFFFFFF).U16LE(0).Str(kFileGuid).U64LE(0);
  zero += std::string(200, '\0');
  TMemorySource zeroSize(zero);
  EXPECT_TRUE(wma.Load(zeroSize));
  EXPECT_FALSE(wma.Valid());
}

// A RIFF WAVE header with the given fmt chunk size, chunks between "fmt " and
// "data", and a data chunk.
std::string Wave(uint32_t fmtSize, uint16_t channels, uint32_t rate, uint16_t blockAlign, uint32_t dataSize,
                 const std::string& between = "", size_t dataBytes = 0) {
  // Format tag 1 with byte rate rate × blockAlign; PadTo lengthens the fmt body to fmtSize, e.g. 2
  // zero bytes for an 18-byte fmt chunk.
  Bytes fmt;
  fmt.U16LE(1).U16LE(channels).U32LE(rate).U32LE(rate * blockAlign).U16LE(blockAlign).U16LE(16);
  fmt.PadTo(fmtSize);
  Bytes body;
  body.Str("WAVE").Str("fmt ").U32LE(fmtSize).Str(fmt).Str(between).Str("data").U32LE(dataSize);
  body.Zeros(dataBytes);
  // The RIFF size counts the whole declared data even when only dataBytes of it are written; with
  // 1,764,000 written bytes it equals the body size, 1,764,036.
  return Bytes().Str("RIFF").U32LE(body.Size() + dataSize - dataBytes).Str(body);
}

TEST(WAVfile, HeaderTable) {
  // LIST chunk: 8-byte chunk header, "INFO", an 8-byte ISFT header and 14 text bytes give 34
  // bytes, added to the 44-byte header.
  std::string list = Bytes().Str("LIST").U32LE(26).Str("INFOISFT").U32LE(14).Str("Lavf59.27.100").U8(0);
  // 8-byte header, 3 bytes and a pad byte give the 12 bytes added to the header size.
  std::string odd = Bytes().Str("fact").U32LE(3).Str("abc").U8(0);  // with its pad byte
  struct Case {
    const char* what;
    std::string file;
    uint32_t samples, headerSize;
    double duration;
  } cases[] = {
      {"16-byte fmt", Wave(16, 2, 44100, 4, 1764000, "", 1764000), 441000, 44, 10.0},
      {"18-byte fmt", Wave(18, 2, 44100, 4, 1764000, "", 1764000), 441000, 46, 10.0},
      {"LIST chunk before data", Wave(16, 2, 44100, 4, 1764000, list, 1764000), 441000, 44 + 34, 10.0},
      {"odd chunk and pad byte", Wave(16, 1, 8000, 2, 16000, odd, 16000), 8000, 44 + 12, 1.0},
      // Block align 0: no sample count; the duration comes from the byte rate.
      {"block align 0", Wave(16, 2, 44100, 0, 1764000), 0, 44, 0.0},
  };
  // Header size 44 is RIFF 12 + fmt 24 + data header 8; samples are data bytes over block align,
  // e.g. 1,764,000 / 4 = 441,000, which at 44,100 Hz is 10 s. With block align 0 the byte rate is
  // also 0, hence duration 0.
  for (const Case& c : cases) {
    TMemorySource source(c.file);
    TWAVfile wav;
    ASSERT_TRUE(wav.Load(source)) << c.what;
    ASSERT_TRUE(wav.Valid()) << c.what;
    EXPECT_EQ(wav.SampleCount(), c.samples) << c.what;
    EXPECT_EQ(wav.HeaderSize(), c.headerSize) << c.what;
    EXPECT_DOUBLE_EQ(wav.Duration(), c.duration) << c.what;
  }
}

TEST(WAVfile, ByteRateDurationWhenTheSampleCountIsZero) {
  // Block align 2, data size 1: no whole sample; (file end − header) / bytes per second.
  std::string file = Wave(16, 1, 8000, 2, 1, "", 0);
  Bytes patched;
  // substr(8) keeps everything after the RIFF size field, so only that size changes.
  patched.Str("RIFF").U32LE(16000 + 36).Str(file.substr(8));
  TMemorySource source(patched);
  TWAVfile wav;
  ASSERT_TRUE(wav.Load(source));
  EXPECT_EQ(wav.SampleCount(), 0u);
  // The expected value takes the RIFF size 16,036 + 8 = 16,044 as the file end, though the source
  // holds only 44 bytes; 16,000 bytes at 16,000 bytes/s is 1 s.
  EXPECT_DOUBLE_EQ(wav.Duration(), (16000 + 44 - 44) / 16000.0);
}

TEST(WAVfile, NoDataChunkTakesTheWordAfterTheFmtChunk) {
  std::string file = Bytes().Str("RIFF").U32LE(1000).Str("WAVE").Str("fmt ").U32LE(16);
  file += Bytes().U16LE(1).U16LE(1).U32LE(8000).U32LE(8000).U16LE(1).U16LE(8);
  file += Bytes().Str("junk").U32LE(4000).Zeros(4000);
  TMemorySource source(file);
  TWAVfile wav;
  ASSERT_TRUE(wav.Load(source));
  // The "junk" size 4,000 is the word after the fmt chunk; at block align 1 it gives 4,000
  // samples, and header size 44 treats the junk header as the data header.
  EXPECT_EQ(wav.SampleCount(), 4000u);
  EXPECT_EQ(wav.HeaderSize(), 44u);
}

TEST(WAVfile, RealFilesWithAndWithoutListChunk) {
  for (const char* name : {"tone025s_8k_u8_list.wav", "tone025s_8k_u8_sox.wav"}) {
    SCOPED_TRACE(name);
    TWAVfile wav;
    ASSERT_TRUE(wav.LoadFile(test::DataFile(name)));
    EXPECT_TRUE(wav.Valid());
    EXPECT_EQ(wav.SampleRate(), 8000u);
    EXPECT_EQ(wav.SampleCount(), 2000u);
    EXPECT_DOUBLE_EQ(wav.Duration(), 0.25);
    EXPECT_EQ(wav.ChannelMode(), "Mono");
  }
}

// Chunks before "fmt ": the first fmt chunk found by the walk is read, the data
// chunk is looked for after it; a data size is cut to the bytes the file holds.
TEST(WAVfile, ChunksBeforeTheFmtChunkAndDataSizesBeyondTheFile) {
  Bytes fmt;
  fmt.Str("fmt ").U32LE(16).U16LE(1).U16LE(2).U32LE(8000).U32LE(32000).U16LE(4).U16LE(16);
  const std::string bext = Bytes().Str("bext").U32LE(5).Str("Take1").U8(0);  // odd: a pad byte follows
  const std::string junk = Bytes().Str("JUNK").U32LE(28).Zeros(28);
  const std::string data = Bytes().Str("data").U32LE(8000).Zeros(8000);
  // A size of 0 means derive it: the chunks plus the 4 bytes of "WAVE".
  auto riff = [](const std::string& chunks, uint32_t size = 0) {
    return Bytes().Str("RIFF").U32LE(size ? size : static_cast<uint32_t>(chunks.size() + 4)).Str("WAVE").Str(chunks).Get();
  };
  const std::string dataBefore = Bytes().Str("data").U32LE(4).Zeros(4);
  struct Case {
    const char* what;
    std::string file;
    bool valid;
    uint32_t samples, headerSize;
    double duration;
  } cases[] = {
      {"bext first", riff(bext + fmt.Get() + data), true, 2000, 12 + 14 + 24 + 8, 0.25},
      {"JUNK first", riff(junk + fmt.Get() + data), true, 2000, 12 + 36 + 24 + 8, 0.25},
      {"no fmt chunk", riff(junk + data), false, 0, 0, 0.0},
      {"fmt chunk beyond the end", riff(junk) + "fmt ", false, 0, 0, 0.0},
      // A data chunk before "fmt " is passed over; the one after it counts.
      {"data before fmt", riff(dataBefore + fmt.Get() + data), true, 2000, 12 + 12 + 24 + 8, 0.25},
      // Sizes left at 0xFFFFFFFF by a write to a pipe.
      {"pipe sizes", riff(fmt.Get() + Bytes().Str("data").U32LE(0xFFFFFFFF).Zeros(8000).Get(), 0xFFFFFFFF), true,
       2000, 44, 0.25},
      {"cut off", riff(fmt.Get() + Bytes().Str("data").U32LE(80000).Zeros(8001).Get()), true, 2000, 44, 0.25},
      {"cut off in the header", riff(fmt.Get() + "dat"), true, 0, 39, 0.0},  // header size: the file end
  };
  // Samples: 8,000 data bytes / block align 4 = 2,000 at 8,000 Hz = 0.25 s. "cut off" holds 8,001
  // bytes, still 2,000 whole samples; "dat" ends the file at 12 + 24 + 3 = 39.
  for (const Case& c : cases) {
    TMemorySource source(c.file);
    TWAVfile wav;
    ASSERT_TRUE(wav.Load(source)) << c.what;
    EXPECT_EQ(wav.Valid(), c.valid) << c.what;
    EXPECT_EQ(wav.SampleCount(), c.samples) << c.what;
    EXPECT_EQ(wav.HeaderSize(), c.headerSize) << c.what;
    EXPECT_DOUBLE_EQ(wav.Duration(), c.duration) << c.what;
    // Only valid files have a channel mode to compare; the others are checked for their reset
    // counts.
    if (c.valid) {
      EXPECT_EQ(wav.ChannelMode(), "Stereo") << c.what;
    }
  }
}

TEST(WAVfile, RealFilesWithChunksFirstPipeSizesAndCutData) {
  struct Case {
    const char* file;
    uint32_t samples;
    double duration;
  } cases[] = {{"tone025s_8k_u8_junk_first.wav", 2000, 0.25},
               {"tone025s_8k_u8_bext_first.wav", 2000, 0.25},
               {"tone025s_8k_u8_pipe.wav", 2000, 0.25},
               {"tone0125s_of_025s_8k_u8_cut.wav", 1000, 0.125}};
  for (const Case& c : cases) {
    TWAVfile wav;
    ASSERT_TRUE(wav.LoadFile(test::DataFile(c.file))) << c.file;
    EXPECT_TRUE(wav.Valid()) << c.file;
    EXPECT_EQ(wav.SampleRate(), 8000u) << c.file;
    EXPECT_EQ(wav.ChannelMode(), "Mono") << c.file;
    EXPECT_EQ(wav.SampleCount(), c.samples) << c.file;
    EXPECT_DOUBLE_EQ(wav.Duration(), c.duration) << c.file;
  }
}

TEST(WAVfile, ChannelModesAndNotAWave) {
  struct Case {
    uint16_t channels;
    const char* mode;
  } cases[] = {{1, "Mono"}, {2, "Stereo"}, {6, "Multichannel"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channels);
    TMemorySource source(Wave(16, c.channels, 44100, 2 * c.channels, 4410 * 2 * c.channels));
    TWAVfile wav;
    ASSERT_TRUE(wav.Load(source));
    EXPECT_EQ(wav.ChannelMode(), c.mode);
  }
  // Text, a bare "RIFF", and 0 or 256 channels must each load yet fail validation with reset
  // results.
  for (std::string bad : {std::string(50, 'x'), std::string("RIFF"), Wave(16, 0, 44100, 4, 100),
                          Wave(16, 256, 44100, 4, 100)}) {
    TMemorySource source(bad);
    TWAVfile wav;
    EXPECT_TRUE(wav.Load(source));
    EXPECT_FALSE(wav.Valid());
    EXPECT_EQ(wav.ChannelMode(), "Unknown");
    EXPECT_EQ(wav.Duration(), 0.0);
  }
  TWAVfile wav;
  // Only a path that cannot be opened makes a WAV load fail here.
  EXPECT_FALSE(wav.LoadFile("/nonexistent/x.wav"));
}

}  // namespace
}  // namespace vrl
