// The manager: handler by extension, round trips through every format, and
// failures that reach the caller.

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "playlist_files/vrl_playlist_manager.h"
#include "tests/playlist_files/track_paths.h"
#include "tests/support/temp_dir.h"

namespace vrl {
namespace {

using test::Paths;

// The six names each get their own manager, and the upper- and mixed-case extensions must read
// back the same five paths as the lower-case ones. The paths hold runs of blanks, a URL, quotes
// and angle brackets, a '#', and ';' and '&', which the formats may treat specially.
TEST(PlaylistManager, EachFormatReadsBackWhatItWrote) {
  test::TempDir dir;
  // Only this path exists on disk, so reading back must not depend on whether a track's file is
  // present.
  const std::string existing = dir.Write("music/Caf\xC3\xA9 & Bar/01 - a;b.mp3", "x");
  const std::vector<std::string> paths = {
      existing,
      "/nowhere/song with  two blanks.ogg",
      "http://radio.example:8000/live",
      "/nowhere/<\"quoted\">.flac",
      "/nowhere/#hash.wav",
  };
  TTrackArray tracks;
  for (const std::string& p : paths) {
    tracks.push_back(NewTrack());
    tracks.back()->SetFileName(p);
    // The artist is set here only so that the check in the loop can show that no playlist format
    // carries it: every track reads back with an empty artist.
    tracks.back()->SetArtist("not written");
  }
  for (const char* name : {"list.pls", "list.m3u", "list.wpl", "upper.PLS", "mixed.M3u", "x.Wpl"}) {
    Tvrl_playlist_manager manager;
    std::string path = dir.File(name);
    manager.SavePlaylist(path, tracks);
    TTrackArray read;
    manager.LoadPlaylist(path, read);
    // Order and text must match exactly, so any format that drops, reorders or re-encodes a path
    // fails, with the file name in the message.
    EXPECT_EQ(Paths(read), paths) << name;
    for (const TrackRef& t : read) EXPECT_EQ(t->Artist(), "") << name;
  }
}

TEST(PlaylistManager, OtherExtensionsReadNothingAndWriteNothing) {
  test::TempDir dir;
  Tvrl_playlist_manager manager;
  // The content suits both the pls and the m3u layout, so an empty result means no handler was
  // chosen. m3u8 and .pls.bak show that only the last extension counts.
  for (const char* name : {"list.txt", "list", "list.m3u8", "list.pls.bak"}) {
    std::string path = dir.Write(name, "File1=/a.mp3\n/b.mp3\n");
    // The stale track shows that LoadPlaylist empties the array even when no handler reads the
    // file.
    TTrackArray read = {TrackForFile("/stale.mp3")};
    manager.LoadPlaylist(path, read);
    EXPECT_TRUE(read.empty()) << name;
  }
  std::string txt = dir.File("save.txt");
  // An unknown extension on save neither throws nor creates the file.
  manager.SavePlaylist(txt, {TrackForFile("/a.mp3")});
  EXPECT_FALSE(std::filesystem::exists(txt));
  EXPECT_TRUE(manager.EmptyTracks().empty());
}

TEST(PlaylistManager, EmptyPlaylistsGiveNoTracks) {
  test::TempDir dir;
  Tvrl_playlist_manager manager;
  for (const char* name : {"e.pls", "e.m3u", "e.wpl"}) {
    std::string path = dir.File(name);
    // An empty playlist must still produce a file, because loading a missing one throws, while
    // this load must succeed and replace the stale track with nothing.
    manager.SavePlaylist(path, {});
    TTrackArray read = {TrackForFile("/stale.mp3")};
    manager.LoadPlaylist(path, read);
    EXPECT_TRUE(read.empty()) << name;
  }
}

TEST(PlaylistManager, UnreadablePlaylistReachesTheCaller) {
  test::TempDir dir;
  // Writing a file inside folder.m3u makes that name a directory, so opening it fails with a
  // different reason than a missing file.
  dir.Write("folder.m3u/inner", "x");
  struct Case {
    std::string path, reason;
  } cases[] = {
      {dir.File("missing.pls"), "No such file or directory"},
      {dir.File("missing.m3u"), "No such file or directory"},
      {dir.File("missing.wpl"), "No such file or directory"},
      {dir.File("folder.m3u"), "Is a directory"},
  };
  Tvrl_playlist_manager manager;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TTrackArray read = {TrackForFile("/kept.mp3")};
    try {
      manager.LoadPlaylist(c.path, read);
      ADD_FAILURE() << "no exception for " << c.path;
    } catch (const std::runtime_error& e) {
      // The message is the quoted path followed by the system's reason, and it must match exactly.
      EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + c.path + "\". " + c.reason);
    }
    // A failed load leaves the caller's array untouched rather than cleared.
    EXPECT_EQ(Paths(read), std::vector<std::string>{"/kept.mp3"});
  }
}

TEST(PlaylistManager, FailedSaveReachesTheCaller) {
  test::TempDir dir;
  Tvrl_playlist_manager manager;
  // The folder does not exist, so every format's write fails, and the failure must surface as
  // runtime_error.
  for (const char* name : {"no-folder/a.pls", "no-folder/a.m3u", "no-folder/a.wpl"})
    EXPECT_THROW(manager.SavePlaylist(dir.File(name), {TrackForFile("/a.mp3")}),
                 std::runtime_error)
        << name;
}

}  // namespace
}  // namespace vrl
