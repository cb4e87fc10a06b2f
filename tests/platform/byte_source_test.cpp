#include <gtest/gtest.h>
#include <sys/stat.h>

#include <numeric>

#include "metadata/vrl_byte_source.h"
#include "tests/support/temp_dir.h"

namespace vrl {
namespace {

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 256) & 0xFF);
  return s;
}

// Reads that cross block borders, touch the end, or start past it return
// exactly the file's bytes, and never more.
TEST(ByteSource, FileSourceMatchesFileBytesEverywhere) {
  test::TempDir dir;
  const size_t kSize = 3 * TFileSource::kBlockSize + 123;
  std::string bytes = Pattern(kSize);
  TFileSource src;
  ASSERT_TRUE(src.Open(dir.Write("f", bytes)));
  EXPECT_EQ(src.Size(), kSize);

  struct Case {
    uint64_t offset;
    size_t n;
  } cases[] = {{0, 10},
               {TFileSource::kBlockSize - 3, 10},
               {TFileSource::kBlockSize * 2 - 1, TFileSource::kBlockSize - 1},
               {kSize - 5, 100},
               {kSize, 10},
               {kSize + 100, 10},
               {7, TFileSource::kBlockSize * 2},  // large: bypasses the cache
               {0, kSize + 50}};
  for (const Case& c : cases) {
    std::string out(c.n, '\xAA');
    size_t got = src.ReadAt(c.offset, out.data(), c.n);
    size_t expected = c.offset >= kSize ? 0 : std::min<size_t>(c.n, kSize - c.offset);
    ASSERT_EQ(got, expected) << c.offset;
    EXPECT_EQ(out.substr(0, got), bytes.substr(std::min<size_t>(c.offset, kSize), got));
    EXPECT_EQ(out.substr(got), std::string(c.n - got, '\xAA')) << "wrote past what it read";
  }
}

TEST(ByteSource, CacheServesRepeatedSmallReads) {
  test::TempDir dir;
  TFileSource src;
  ASSERT_TRUE(src.Open(dir.Write("f", Pattern(100000))));
  char buf[16];
  for (int i = 0; i < 50; ++i) {
    src.ReadAt(10, buf, 16);
    src.ReadAt(100000 - 128, buf, 16);
  }
  EXPECT_EQ(src.BytesRead(), TFileSource::kBlockSize + (100000 % TFileSource::kBlockSize));
}

TEST(ByteSource, OpenFailsForMissingFilesFoldersAndPipes) {
  test::TempDir dir;
  TFileSource src;
  EXPECT_FALSE(src.Open(dir.File("missing")));
  EXPECT_FALSE(src.Open(dir.Path()));
  // A pipe without a writer would block a plain open for ever.
  ASSERT_EQ(::mkfifo(dir.File("pipe.mp3").c_str(), 0600), 0);
  EXPECT_FALSE(src.Open(dir.File("pipe.mp3")));
  EXPECT_EQ(src.Size(), 0u);
  char c;
  EXPECT_EQ(src.ReadAt(0, &c, 1), 0u);
}

TEST(ByteSource, CursorReadsIntegersAndFailsAtTheEnd) {
  TMemorySource src(std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x7F\x7F\x7F\x7F", 12));
  TByteCursor c(src);
  EXPECT_EQ(c.U16LE(), 0x0201);
  EXPECT_EQ(c.U16BE(), 0x0304);
  EXPECT_EQ(c.U32LE(), 0x08070605u);
  EXPECT_EQ(c.SyncSafe32(), 0x0FFFFFFFu);
  EXPECT_TRUE(c.Ok());
  EXPECT_EQ(c.U8(), 0);
  EXPECT_TRUE(c.Failed());
  c.Seek(10);
  EXPECT_TRUE(c.Ok());
  EXPECT_EQ(c.U32BE(), 0u);  // only two bytes left
  EXPECT_TRUE(c.Failed());
  EXPECT_EQ(c.Tell(), 12u);
  c.Seek(1000);
  EXPECT_EQ(c.Tell(), 12u);
  EXPECT_FALSE(c.Skip(1));
  c.Seek(6);
  EXPECT_EQ(c.ReadBytes(100), std::string("\x07\x08\x7F\x7F\x7F\x7F", 6));
  EXPECT_TRUE(c.Failed());
}

TEST(ByteSource, CursorHugeLengthsDoNotAllocate) {
  TMemorySource src("abc");
  TByteCursor c(src);
  EXPECT_EQ(c.ReadBytes(SIZE_MAX), "abc");
  c.Seek(0);
  EXPECT_FALSE(c.Skip(UINT64_MAX));
  char buf[4];
  c.Seek(1);
  EXPECT_FALSE(c.Peek(buf, 3));
  EXPECT_TRUE(c.Peek(buf, 2));
  EXPECT_EQ(c.Tell(), 1u);
}

}  // namespace
}  // namespace vrl
