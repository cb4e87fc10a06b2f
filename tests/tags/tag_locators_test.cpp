/*
 * Checks the three tag locators against byte images built with the tag_bytes helpers: LocateID3v2
 * works from the start of the bytes, while LocateID3v1 (with any Lyrics3 block before it) and
 * LocateAPE work from the end. Every source is a TStrictSource, so a read past the bytes fails a
 * test just as a wrong result does. The cases cover short files, sizes at and past the end, read
 * errors reported through Readable, and 400 seeded random files built around the markers.
 */
#include <gtest/gtest.h>

#include <random>

#include "metadata/formats/vrl_tag_locators.h"
#include "tests/tags/tag_bytes.h"

namespace vrl {
namespace {

using test::ApeFooter;
using test::ApeTag;
using test::Audio;
using test::Bytes;
using test::Id3v1;
using test::Lyrics3;
using test::TFailingSource;

// Fails the test on any read that reaches past the end of the bytes.
class TStrictSource : public TByteSource {
 public:
  explicit TStrictSource(std::string bytes) : inner_(bytes), size_(bytes.size()) {}
  uint64_t Size() const override { return size_; }
  size_t ReadAt(uint64_t offset, void* out, size_t n) override {
    // The test is written so the subtraction cannot wrap: offset is tested first, then n against
    // what remains (size 100, offset 90, n 20 fails the second test). The read is still forwarded,
    // so the test carries on after reporting.
    if (offset > size_ || n > size_ - offset) ADD_FAILURE() << "read of " << n << " at " << offset << " of " << size_;
    return inner_.ReadAt(offset, out, n);
  }

 private:
  TMemorySource inner_;
  uint64_t size_;
};

// The header is ten bytes and its syncsafe size leaves it out: {0, 0, 2, 1} gives 2 * 128 + 1 =
// 257, so a size of 267, and the 2.4 footer flag 0x10 adds ten more. A tag ending one byte past
// the file, or a size made of 0xFF bytes, is still found but given size 0.
TEST(TagLocators, ID3v2SizeFromTheStart) {
  struct Case {
    const char* what;
    std::string bytes;
    bool readable, exists;
    uint32_t size;
  } cases[] = {
      {"nine bytes", "ID3" + Bytes({3, 0, 0, 0, 0, 0}), false, false, 0},
      {"no tag", Audio(100), true, false, 0},
      {"plain", "ID3" + Bytes({3, 0, 0, 0, 0, 2, 1}) + Audio(300), true, true, 267},
      {"footer flag", "ID3" + Bytes({4, 0, 0x10, 0, 0, 2, 1}) + Audio(300), true, true, 277},
      {"exactly the file", "ID3" + Bytes({3, 0, 0, 0, 0, 0, 20}) + Audio(20), true, true, 30},
      {"one byte past the file", "ID3" + Bytes({3, 0, 0, 0, 0, 0, 21}) + Audio(20), true, true, 0},
      {"all size bits set", "ID3" + Bytes({3, 0, 0x10, 0xFF, 0xFF, 0xFF, 0xFF}) + Audio(300), true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TStrictSource src(c.bytes);
    const TID3v2Location loc = LocateID3v2(src);
    EXPECT_EQ(loc.Readable, c.readable);
    EXPECT_EQ(loc.Exists, c.exists);
    EXPECT_EQ(loc.Size, c.size);
  }
}

// The block here is 49 bytes: 11 for LYRICSBEGIN, 13 and 10 for the two fields, then the 15-byte
// size and LYRICS200. A size reaching before the file, no LYRICSBEGIN where it points, or a
// negative size leaves the block out.
TEST(TagLocators, ID3v1AndLyrics3FromTheEnd) {
  const std::string lyrics = Lyrics3({{"ETT", "Title"}, {"IND", "10"}});
  const uint32_t block = static_cast<uint32_t>(lyrics.size());
  struct Case {
    const char* what;
    std::string bytes;
    bool exists;
    uint32_t totalSize;
  } cases[] = {
      {"nothing", Audio(), false, 0},
      {"tag", Audio() + Id3v1("t"), true, 128},
      {"lyrics and tag", Audio() + lyrics + Id3v1("t"), true, 128 + block},
      {"lyrics without a tag", Audio() + lyrics, false, block},
      {"a tag followed by lyrics: the block at the end counts alone", Audio() + Id3v1("t") + lyrics, false, block},
      {"a file that is only the block", lyrics, false, block},
      {"stated size reaches before the file",
       "LYRICSBEGIN" + std::string("999999LYRICS200") + Id3v1("t"), true, 128},
      {"no LYRICSBEGIN where the size points", Audio() + "XYRICSBEGIN" + lyrics.substr(11) + Id3v1("t"), true, 128},
      {"negative size", Audio() + "-00010LYRICS200", false, 0},
      {"a short file beginning with TAG", "TAG" + Audio(40), true, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TStrictSource src(c.bytes);
    const TID3v1Location loc = LocateID3v1(src);
    EXPECT_TRUE(loc.Readable);
    EXPECT_EQ(loc.Exists, c.exists);
    EXPECT_EQ(loc.TotalSize(), c.totalSize);
    // A block that is found must have LyricsStart at its LYRICSBEGIN.
    if (loc.LyricsSize > 0) {
      EXPECT_EQ(c.bytes.compare(loc.LyricsStart, 11, "LYRICSBEGIN"), 0);
    }
  }
}

// The footer is 32 bytes, so a file of exactly 32 is unreadable but 33 is enough, and 32 + 128 =
// 160 is too short when the footer would sit before an ID3v1 tag. The tag here is a 15-byte item
// plus the footer, 47 bytes.
TEST(TagLocators, APEFooterFromTheEnd) {
  const std::string tag = ApeTag({{"Title", "x"}});
  struct Case {
    const char* what;
    std::string bytes;
    bool readable, exists;
    uint32_t size;
  } cases[] = {
      {"32 bytes", std::string(32, 'a'), false, false, 0},
      {"33 bytes", std::string(33, 'a'), true, false, 0},
      {"at the very end", Audio() + tag, true, true, static_cast<uint32_t>(tag.size())},
      {"in front of ID3v1", Audio() + tag + Id3v1("t"), true, true, static_cast<uint32_t>(tag.size())},
      {"160 bytes ending in ID3v1", std::string(32, 'a') + Id3v1("t"), false, false, 0},
      {"a size larger than the file is kept as stored", Audio(10) + ApeFooter(0xFFFFFFF0, 1), true, true, 0xFFFFFFF0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TStrictSource src(c.bytes);
    const TAPELocation loc = LocateAPE(src);
    EXPECT_EQ(loc.Readable, c.readable);
    EXPECT_EQ(loc.Exists, c.exists);
    EXPECT_EQ(loc.Size, c.size);
  }
}

// A failure point of 0 fails every read, so all three locators must report Readable false.
TEST(TagLocators, ReadErrorsAreReportedNotGuessed) {
  const std::string file = "ID3" + Bytes({3, 0, 0, 0, 0, 0, 10}) + std::string(10, 'x') + Audio() +
                           Lyrics3({{"ETT", "T"}}) + Id3v1("t");
  // Nothing readable at all.
  TFailingSource none(file, 0);
  EXPECT_FALSE(LocateID3v2(none).Readable);
  const TID3v1Location v1 = LocateID3v1(none);
  EXPECT_FALSE(v1.Readable);
  EXPECT_FALSE(v1.Exists);
  EXPECT_FALSE(LocateAPE(none).Readable);
  // The tag is readable but the Lyrics3 footer in front of it is not: the tag
  // is found, the read error reported.
  struct TTailOnly : TByteSource {
    std::string bytes;
    uint64_t Size() const override { return bytes.size(); }
    size_t ReadAt(uint64_t offset, void* out, size_t n) override {
      // Reads before the last 128 bytes return nothing, so the ID3v1 tag can be read but the
      // Lyrics3 footer in front of it cannot.
      if (offset < bytes.size() - 128) return 0;
      return TMemorySource(bytes).ReadAt(offset, out, n);
    }
  } tailOnly;
  tailOnly.bytes = file;
  const TID3v1Location partial = LocateID3v1(tailOnly);
  EXPECT_FALSE(partial.Readable);
  EXPECT_TRUE(partial.Exists);
  EXPECT_EQ(partial.LyricsSize, 0);
}

TEST(TagLocators, HostileBytesNeverReadOutside) {
  // Random tails around the markers the locators look for.
  std::mt19937 draw(11);
  const std::string markers[] = {"TAG", "LYRICS200", "LYRICSBEGIN", "APETAGEX", "ID3"};
  for (int i = 0; i < 400; ++i) {
    std::string bytes(draw() % 300, '\0');
    // A third of the bytes are digits, so stated sizes in the Lyrics3 fields can parse.
    for (char& b : bytes) b = static_cast<char>(draw() % 3 == 0 ? '0' + draw() % 10 : draw());
    for (const std::string& m : markers) {
      // The modulus gives starts from 0 to size minus marker length, so the marker always fits.
      if (bytes.size() >= m.size() && draw() % 2) bytes.replace(draw() % (bytes.size() - m.size() + 1), m.size(), m);
    }
    if (bytes.size() > 140 && draw() % 2) bytes.replace(bytes.size() - 128, 3, "TAG");
    SCOPED_TRACE(i);
    TStrictSource src(bytes);
    const TID3v2Location v2 = LocateID3v2(src);
    const TID3v1Location v1 = LocateID3v1(src);
    const TAPELocation ape = LocateAPE(src);
    // Each reported extent must lie inside the file; the Lyrics3 check adds 15 to LyricsStart plus
    // LyricsSize.
    EXPECT_LE(v2.Size, bytes.size());
    if (v1.LyricsSize > 0) {
      EXPECT_LE(v1.LyricsStart + v1.LyricsSize + 15, bytes.size());
    }
    if (ape.Readable) {
      EXPECT_LE(ape.TagEnd, bytes.size());
    }
  }
}

}  // namespace
}  // namespace vrl
