// PLS and M3U: text in, paths out, and the exact text written.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "playlist_files/vrl_playlist_m3u.h"
#include "playlist_files/vrl_playlist_pls.h"
#include "tests/playlist_files/track_paths.h"
#include "tests/support/temp_dir.h"

namespace vrl {
namespace {

using test::Paths;

TTrackArray TracksOf(const std::vector<std::string>& paths) {
  TTrackArray tracks;
  for (const std::string& p : paths) tracks.push_back(TrackForFile(p));
  return tracks;
}

struct ParseCase {
  const char* name;
  std::string text;
  std::vector<std::string> paths;
};

TEST(PlsParse, TakesFileEntriesInLineOrder) {
  const std::string longPath(100000, 'x');
  const ParseCase cases[] = {
      {"numbers ignored, any key case, any line end",
       "[playlist]\r\nFile3=/c.mp3\r\nfile1=/a.mp3\nFILE2=/b.mp3\r", {"/c.mp3", "/a.mp3", "/b.mp3"}},
      {"title, length, count and version lines skipped",
       "[Playlist]\nNumberOfEntries=1\nTitle1=Song\nLength1=120\nFile1=/a.mp3\nVersion=2\n",
       {"/a.mp3"}},
      {"header only", "[Playlist]\r\n", {}},
      {"empty file", "", {}},
      {"no header needed, last line without ending", "File1=/a.mp3", {"/a.mp3"}},
      {"blanks around = are kept", "File1 = /a.mp3 ", {" /a.mp3 "}},
      {"only the first = splits", "File1=/a=b.mp3", {"/a=b.mp3"}},
      {"line without = taken whole", "File1\n", {"File1"}},
      {"byte order mark before the first entry", "\xEF\xBB\xBF" "File1=/a.mp3\n", {"/a.mp3"}},
      {"a line of 100,000 characters", "File1=" + longPath + "\r\n", {longPath}},
  };
  for (const ParseCase& c : cases)
    EXPECT_EQ(Paths(Tvrl_playlist_pls::Parse(c.text, "")), c.paths) << c.name;
}

TEST(M3uParse, TakesEveryLineThatIsNotACommentWhole) {
  const std::string longPath(100000, 'y');
  const ParseCase cases[] = {
      {"extended file",
       "#EXTM3U\r\n#EXTINF:215,Artist - Title\r\n/m/a.mp3\r\n\r\n#EXTINF:-1,Radio\r\n"
       "http://radio.example/live\r\n",
       {"/m/a.mp3", "http://radio.example/live"}},
      {"blanks are part of the entry", "  /m/a.mp3\n/m/b.mp3\t\n", {"  /m/a.mp3", "/m/b.mp3\t"}},
      {"any # line is skipped", "#EXTM3U\n# note\n#/m/hidden.mp3\n/m/a.mp3", {"/m/a.mp3"}},
      {"byte order mark before #EXTM3U", "\xEF\xBB\xBF#EXTM3U\n/m/a.mp3\n", {"/m/a.mp3"}},
      {"CR only line ends", "/a\r/b\r", {"/a", "/b"}},
      {"empty file", "", {}},
      {"a line of 100,000 characters", longPath, {longPath}},
  };
  for (const ParseCase& c : cases)
    EXPECT_EQ(Paths(Tvrl_playlist_m3u::Parse(c.text, "")), c.paths) << c.name;
}

// UTF-16 as a Windows editor saves it: byte order mark, CR LF, and text
// outside ASCII; both byte orders.
std::string Utf16File(std::u16string_view text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t u : text) {
    char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    bytes += bigEndian ? hi : lo;
    bytes += bigEndian ? lo : hi;
  }
  return bytes;
}

TEST(TextPlaylistParse, Utf16WithByteOrderMarkInBothOrders) {
  const std::vector<std::string> expected = {"/m/Bj\u00F6rk \U0001F3B5.mp3", "/m/b.ogg"};
  for (bool bigEndian : {false, true}) {
    std::string m3u = Utf16File(u"#EXTM3U\r\n#EXTINF:0,x\r\n/m/Bj\u00F6rk \U0001F3B5.mp3\r\n\r\n/m/b.ogg\r\n",
                                bigEndian);
    std::string pls = Utf16File(u"[playlist]\r\nFile1=/m/Bj\u00F6rk \U0001F3B5.mp3\r\nfile2=/m/b.ogg",
                                bigEndian);
    EXPECT_EQ(Paths(Tvrl_playlist_m3u::Parse(m3u, "")), expected) << bigEndian;
    EXPECT_EQ(Paths(Tvrl_playlist_pls::Parse(pls, "")), expected) << bigEndian;
  }
  // Without a mark the bytes are text as they stand: no guessing.
  EXPECT_EQ(Paths(Tvrl_playlist_m3u::Parse(std::string("/a\0b", 4), "")),
            std::vector<std::string>{std::string("/a\0b", 4)});
  // A mark alone, or with an odd byte after it, gives nothing.
  EXPECT_TRUE(Tvrl_playlist_m3u::Parse("\xFF\xFE", "").empty());
  EXPECT_TRUE(Tvrl_playlist_pls::Parse("\xFE\xFF\x00", "").empty());
}

// Empty lines are passed over as they are read: a file of nothing but line
// breaks stores no line at all, however large.
TEST(TextPlaylistParse, LineBreaksAloneStoreNothing) {
  struct Case {
    const char* name;
    std::string text;
    size_t lines;
  } cases[] = {
      {"50 MB of LF", std::string(50u << 20, '\n'), 0},
      {"20 MB of CR", std::string(20u << 20, '\r'), 0},
      {"50 MB of CR LF with two entries",
       std::string(25u << 20, '\r').replace(1, 1, "\n/a.mp3\r\n") + "File1=/b.mp3", 2},
  };
  for (const Case& c : cases) {
    size_t visited = 0;
    ForEachPlaylistLine(c.text, [&](std::string_view line) {
      EXPECT_FALSE(line.empty());
      ++visited;
    });
    EXPECT_EQ(visited, c.lines) << c.name;
    EXPECT_EQ(Tvrl_playlist_m3u::Parse(c.text, "").size(), c.lines) << c.name;
  }
  test::TempDir dir;
  Tvrl_playlist_pls handler;
  ASSERT_NO_THROW(handler.ReadPlaylist(dir.Write("breaks.pls", std::string(50u << 20, '\n'))));
  EXPECT_TRUE(handler.Tracks().empty());
}

TEST(TextPlaylistRender, WritesTheExactLines) {
  const TTrackArray three = TracksOf({"/m/a.mp3", "/m/b c.ogg", "http://radio.example/live"});
  EXPECT_EQ(Tvrl_playlist_pls::Render(three),
            "[Playlist]\r\nFile1=/m/a.mp3\r\nFile2=/m/b c.ogg\r\n"
            "File3=http://radio.example/live\r\n");
  EXPECT_EQ(Tvrl_playlist_pls::Render({}), "[Playlist]\r\n");

  EXPECT_EQ(Tvrl_playlist_m3u::Render(three),
            "#EXTM3U\r\n"
            "#EXTINF:0,a.mp3\r\n/m/a.mp3\r\n\r\n"
            "#EXTINF:0,b c.ogg\r\n/m/b c.ogg\r\n\r\n"
            "#EXTINF:0,live\r\nhttp://radio.example/live\r\n\r\n");
  EXPECT_EQ(Tvrl_playlist_m3u::Render({}), "#EXTM3U\r\n");
}

// Changes the current folder for one test.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::string& path) : old_(getcwd(nullptr, 0)) {
    EXPECT_EQ(chdir(path.c_str()), 0);
  }
  ~CurrentFolder() {
    EXPECT_EQ(chdir(old_), 0);
    free(old_);
  }

 private:
  char* old_;
};

TEST(EntryResolution, RelativeEntriesFoundBesideThePlaylist) {
  test::TempDir dir;
  const std::string lists = dir.File("lists/");
  dir.Write("lists/song.mp3", "x");
  dir.Write("lists/http.mp3", "x");
  dir.Write("lists/both.mp3", "x");
  dir.Write("up.mp3", "x");
  dir.Write("deeper/cwd/both.mp3", "x");
  const std::string absolute = dir.Write("elsewhere/abs.mp3", "x");
  CurrentFolder cwd(dir.File("deeper/cwd"));

  struct Case {
    std::string entry, expected;
  } cases[] = {
      {"song.mp3", lists + "song.mp3"},
      {"../up.mp3", lists + "../up.mp3"},  // not normalised
      {"http.mp3", "http.mp3"},            // looks like a stream address
      {"HtTp://host/song.mp3", "HtTp://host/song.mp3"},
      {"missing.mp3", "missing.mp3"},
      {"both.mp3", "both.mp3"},  // exists as written, in the current folder
      {absolute, absolute},
      {" song.mp3", " song.mp3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(ResolveEntryPath(c.entry, lists), c.expected) << c.entry;
    // The same through both readers, with the folder taken from the playlist's path.
    std::string pls = dir.Write("lists/a.pls", "[playlist]\nFile1=" + c.entry + "\n");
    std::string m3u = dir.Write("lists/a.m3u", "#EXTM3U\n" + c.entry + "\n");
    Tvrl_playlist_pls plsHandler;
    Tvrl_playlist_m3u m3uHandler;
    ASSERT_NO_THROW(plsHandler.ReadPlaylist(pls));
    ASSERT_NO_THROW(m3uHandler.ReadPlaylist(m3u));
    EXPECT_EQ(Paths(plsHandler.Tracks()), std::vector<std::string>{c.expected}) << c.entry;
    EXPECT_EQ(Paths(m3uHandler.Tracks()), std::vector<std::string>{c.expected}) << c.entry;
  }
}

TEST(EntryResolution, PlaylistNamedWithoutAFolderResolvesInTheCurrentOne) {
  test::TempDir dir;
  dir.Write("song.mp3", "x");
  // etc/passwd exists under the root folder, never beside the playlist.
  dir.Write("a.m3u", "song.mp3\nnowhere.mp3\netc/passwd\n");
  CurrentFolder cwd(dir.Path());
  Tvrl_playlist_m3u handler;
  ASSERT_NO_THROW(handler.ReadPlaylist("a.m3u"));
  EXPECT_EQ(Paths(handler.Tracks()),
            (std::vector<std::string>{"song.mp3", "nowhere.mp3", "etc/passwd"}));
}

TEST(TextPlaylistHandler, ReadReplacesTracksAndTracksCarryOnlyThePath) {
  test::TempDir dir;
  std::string path = dir.Write("a.pls", "File1=/m/a.mp3\n");
  Tvrl_playlist_pls handler;
  handler.SetTracks(TracksOf({"/old.mp3"}));
  ASSERT_NO_THROW(handler.ReadPlaylist(path));
  ASSERT_EQ(handler.Tracks().size(), 1u);
  Ttrack expected;
  expected.SetFileName("/m/a.mp3");
  EXPECT_EQ(*handler.Tracks()[0], expected);
}

}  // namespace
}  // namespace vrl
