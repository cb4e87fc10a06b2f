/*
 * Tests TPluginManager's reading of a decoder list file. Judging from the cases, entries start
 * after the first line beginning with "***", and each later line becomes one entry. A line is
 * split at its first colon and first question mark without trimming, and LF or CRLF both end
 * lines. A missing file gives no entries but a built-in extension list.
 */
#include <gtest/gtest.h>

#include "audio/plugin_manager.h"
#include "tests/support/temp_dir.h"

namespace vrl {
namespace {

struct Entry {
  std::string plugIn, ext, description;
  bool operator==(const Entry&) const = default;
};

// Flattens the entries into value structs so a whole list can be compared with ==.
std::vector<Entry> Entries(const TPluginManager& m) {
  std::vector<Entry> out;
  for (int i = 0; i < m.EntryCount(); ++i)
    out.push_back({m.EntryAt(i)->PlugInFile, m.EntryAt(i)->Extension, m.EntryAt(i)->Description});
  return out;
}

TEST(PluginManager, ParsesListFiles) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Entry> entries;
  } cases[] = {
      {"no header line", "dec_flac.so:flac?FLAC\r\n", {}},
      {"header then two entries",
       "Decoders\r\nfree text: with colon?\r\n***\r\ndec_flac.so:flac?Free Lossless Audio Codec\r\n"
       "dec_ape.so:ape\r\n",
       {{"dec_flac.so", "flac", "Free Lossless Audio Codec"}, {"dec_ape.so", "ape", ""}}},
      {"blank and star lines after the header are entries", "***\n\n*** x\n",
       {{"", "", ""}, {"", "", ""}}},
      {"nothing trimmed, split at first colon and question mark",
       "***x\n a.so : mpc ?What? now:yes\n", {{" a.so ", " mpc ", "What? now:yes"}}},
      {"last line without line end", "***\r\nx.so:wv", {{"x.so", "wv", ""}}},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    TPluginManager m(dir.Write("dec_config.txt", c.text));
    EXPECT_EQ(Entries(m), c.entries) << c.name;
  }
}

TEST(PluginManager, MissingFileAndIndexOutOfRange) {
  test::TempDir dir;
  TPluginManager m(dir.File("missing.txt"));
  EXPECT_EQ(m.EntryCount(), 0);
  // EntryAt returns null for any index outside zero to EntryCount minus one, negatives included.
  EXPECT_EQ(m.EntryAt(0), nullptr);
  EXPECT_EQ(m.PlayableExtensions(), (std::vector<std::string>{"MP1", "MP2", "MP3", "WAV", "OGG", "CUE"}));

  TPluginManager one(dir.Write("d.txt", "***\na:b\n"));
  EXPECT_EQ(one.EntryAt(-1), nullptr);
  EXPECT_EQ(one.EntryAt(1), nullptr);
  EXPECT_NE(one.EntryAt(0), nullptr);
}

TEST(PluginManager, AcceptsPlayableExtensionsInAnyCase) {
  test::TempDir dir;
  TPluginManager m(dir.Write("d.txt", "***\ndec_flac.so:flac?FLAC\n"));
  // Case is ignored and only the final suffix of the last path component counts; mp3 and ogg come
  // from the built-in list, not from the file.
  for (const char* path : {"/m/a.FLAC", "/m/a.flac", "/m/a.Flac", "/m/b.mp3", "/m/c.Ogg"})
    EXPECT_TRUE(m.AcceptsFile(path)) << path;
  for (const char* path : {"/m/a.ape", "/m/flac", "/m.flac/x", "/m/a.flac.txt", "/m/a."})
    EXPECT_FALSE(m.AcceptsFile(path)) << path;
}

}  // namespace
}  // namespace vrl
