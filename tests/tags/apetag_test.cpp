#include <gtest/gtest.h>

#include "metadata/formats/APEtag.h"
#include "tests/tags/tag_bytes.h"

namespace vrl {
namespace {

using test::ApeFooter;
using test::ApeItem;
using test::ApeTag;
using test::Audio;
using test::Id3v1;

TEST(APETag, WhereTheFooterIsLookedFor) {
  const std::string ape = ApeTag({{"Title", "Found"}});
  struct Case {
    const char* what;
    std::string bytes;
    bool load, exists;
  } cases[] = {
      {"at the end", Audio() + ape, true, true},
      {"before an ID3v1 tag", Audio() + ape + Id3v1("t"), true, true},
      {"behind a Lyrics3 block", Audio() + ape + test::Lyrics3({{"ETT", "x"}}) + Id3v1("t"), true, false},
      {"followed by other bytes", Audio() + ape + "junk", true, false},
      {"no footer", Audio(), true, false},
      {"32 bytes", ApeFooter(32, 0), false, false},
      {"160 bytes ending in ID3v1", ApeFooter(32, 0) + Id3v1("t"), false, false},
      {"161 bytes ending in ID3v1", "x" + ApeFooter(32, 0) + Id3v1("t"), true, true},
  };
  for (const Case& c : cases) {
    TMemorySource src(c.bytes);
    TAPETag tag;
    EXPECT_EQ(tag.Load(src), c.load) << c.what;
    EXPECT_EQ(tag.Exists(), c.exists) << c.what;
    if (c.exists && tag.Items().size() == 1) {
      EXPECT_EQ(tag.Value("TITLE"), "Found") << c.what;
    }
  }
}

TEST(APETag, ItemsAndLookup) {
  const std::string long300(300, 'v');
  TMemorySource src(Audio() + ApeTag({{"Title", "first"},
                                      {"TITLE", "second"},
                                      {"Comment", long300},
                                      {"Artist", "  spaced  "},
                                      {"Year", "1999"}}));
  TAPETag tag;
  ASSERT_TRUE(tag.Load(src));
  EXPECT_EQ(tag.Size(), static_cast<int32_t>(src.Size() - 400));
  ASSERT_EQ(tag.Items().size(), 5u);
  EXPECT_EQ(tag.Value("title"), "first");
  EXPECT_EQ(tag.Value("COMMENT"), std::string(250, 'v'));
  EXPECT_EQ(tag.Value("artist"), "spaced");
  EXPECT_EQ(tag.Value("YEAR"), "1999");  // read from the right place after the long value
  EXPECT_EQ(tag.Value("GENRE"), "");
}

// A cut at the buffer's end never leaves half a UTF-8 character behind.
TEST(APETag, CutValueEndsOnACharacterBoundary) {
  const std::string value = std::string(249, 'a') + "\xC3\xA4" + std::string(49, 'b');
  TMemorySource src(ApeTag({{"Title", value}}));
  TAPETag tag;
  ASSERT_TRUE(tag.Load(src));
  EXPECT_EQ(tag.Value("Title"), std::string(249, 'a'));
}

TEST(APETag, DamagedTagsStayInsideTheFile) {
  auto withFooter = [](const std::string& items, uint32_t count) {
    return items + ApeFooter(static_cast<uint32_t>(items.size() + 32), count);
  };
  const std::string twoItems = ApeItem("Artist", "A") + ApeItem("Title", "T");
  std::string tiny;
  for (int i = 0; i < 70000; ++i) tiny += ApeItem(i == 0 ? "Title" : "", "");
  struct Case {
    const char* what;
    std::string bytes;
    size_t items;
    std::string title;
  } cases[] = {
      // The footer itself reads as a third item; its "value size" then leads
      // past the end of the file, which ends the walk.
      {"count far larger than the items", withFooter(twoItems, 0xFFFFFFFF), 3, "T"},
      {"tag size larger than the file", Audio() + twoItems + ApeFooter(0x7FFFFFFF, 2), 0, ""},
      {"value size past the end",
       withFooter(ApeItem("Title", "T") + test::LE32(0xFFFFFFF0) + test::LE32(0) + "Big" + '\0' + "x", 3), 2, "T"},
      {"more items than any tag holds", withFooter(tiny, 70000), TAPETag::kMaxItems, ""},
  };
  for (const Case& c : cases) {
    TMemorySource src(c.bytes);
    TAPETag tag;
    EXPECT_TRUE(tag.Load(src)) << c.what;
    EXPECT_TRUE(tag.Exists()) << c.what;
    EXPECT_EQ(tag.Items().size(), c.items) << c.what;
    EXPECT_EQ(tag.Value("Title"), c.title) << c.what;
  }
}

TEST(APETag, ReloadResets) {
  TAPETag tag;
  TMemorySource with(Audio() + ApeTag({{"Title", "x"}}));
  ASSERT_TRUE(tag.Load(with));
  TMemorySource without(Audio());
  ASSERT_TRUE(tag.Load(without));
  EXPECT_FALSE(tag.Exists());
  EXPECT_EQ(tag.Size(), 0);
  EXPECT_TRUE(tag.Items().empty());
  EXPECT_FALSE(tag.LoadFile("/nonexistent/file.ape"));
}

}  // namespace
}  // namespace vrl
