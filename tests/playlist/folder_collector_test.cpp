/*
 * Builds real folder trees in a temporary folder and checks how the collector walks them: a
 * folder's own files first, then its subfolders depth first, with hidden and looped folders
 * skipped and each folder searched once. With tabs per folder, each folder's own files go to a
 * callback instead of the collected list. PlanDrop is checked for turning dropped paths into
 * ordered steps. Expected orders come from readdir, because the file system decides the listing
 * order.
 */
#include "playlist/vrl_folder_collector.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vrl {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

// Extensions without dots in upper case; FLAC is left out, so d.FLAC only counts in the case that
// passes withFlac.
const Paths kPlayable{"MP1", "MP2", "MP3", "WAV", "OGG"};

// The names in a folder in the order readdir returns them, filtered.
Paths ReaddirOrder(const std::string& folder, const std::vector<std::string>& wanted) {
  // Each entry is tested against every wanted name, so the result keeps readdir's order and a
  // wanted name absent from the folder is simply missing.
  Paths names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* e = ::readdir(dir))
    for (const std::string& w : wanted)
      if (w == e->d_name) names.push_back(folder + "/" + e->d_name);
  ::closedir(dir);
  return names;
}

// Music/ holding x.mp3, .hid.mp3 (a hidden file counts), b.txt, a pipe and
// a broken link named like audio, and the folders Live/ (y.mp3),
// "Rock & Pop"/ (r.ogg, and Deep/ with d.mp3), .git/ and .hidden/ (never
// searched), empty/ and loop -> Music itself.
class MusicTree : public testing::Test {
 protected:
  void SetUp() override {
    music_ = dir_.File("Music");
    dir_.Write("Music/x.mp3", "x");
    dir_.Write("Music/.hid.mp3", "h");
    dir_.Write("Music/b.txt", "t");
    dir_.Write("Music/Live/y.mp3", "y");
    dir_.Write("Music/Rock & Pop/r.ogg", "r");
    dir_.Write("Music/Rock & Pop/Deep/d.mp3", "d");
    dir_.Write("Music/.git/g.mp3", "g");
    dir_.Write("Music/.hidden/h.mp3", "h");
    fs::create_directory(music_ + "/empty");
    // The pipe and the dangling link carry .mp3 names, so only the type check, not the extension,
    // can keep them out; loop points back at Music to test the loop guard.
    ASSERT_EQ(::mkfifo((music_ + "/pipe.mp3").c_str(), 0600), 0);
    fs::create_symlink(music_ + "/nowhere", music_ + "/dead.mp3");
    fs::create_directory_symlink(music_, music_ + "/loop");
  }

  // Only these two files: b.txt, the pipe and the dead link must not appear.
  Paths OwnFiles() const { return ReaddirOrder(music_, {"x.mp3", ".hid.mp3"}); }
  // Subfolders with playable files, in listing order, with their files.
  std::vector<std::pair<std::string, Paths>> SubfolderFiles() const {
    std::vector<std::pair<std::string, Paths>> result;
    // The expectations follow the order Music lists its subfolders, since that is the order the
    // collector is expected to visit them.
    for (const std::string& sub : ReaddirOrder(music_, {"Live", "Rock & Pop", "loop"})) {
      if (sub.ends_with("/Live")) result.push_back({"Live", {sub + "/y.mp3"}});
      if (sub.ends_with("/Rock & Pop")) {
        // The tab name doubles the ampersand, as FolderTabName is checked to do below.
        result.push_back({"Rock && Pop", {sub + "/r.ogg"}});
        // Deep comes straight after Rock & Pop: depth first, so the nested folder's tab comes
        // before the next sibling.
        result.push_back({"Deep", {sub + "/Deep/d.mp3"}});
      }
      // loop leads back to Music, which was searched already.
    }
    return result;
  }

  test::TempDir dir_;
  std::string music_;
};

TEST_F(MusicTree, OwnFilesFirstThenSubfoldersDepthFirstSkippingHiddenSystemAndLoops) {
  TFolderCollector collector(kPlayable, {});
  collector.CollectFolder(music_);
  Paths expected = OwnFiles();
  for (const auto& [name, files] : SubfolderFiles()) expected.insert(expected.end(), files.begin(), files.end());
  EXPECT_EQ(collector.Collected(), expected);
  // Five files: x.mp3, .hid.mp3, y.mp3, r.ogg and d.mp3; anything from .git, .hidden, empty, loop,
  // the pipe or the dead link would raise the count.
  EXPECT_EQ(expected.size(), 5u);
}

TEST_F(MusicTree, TabPerFolderHandsEachFoldersOwnFilesParentsFirst) {
  std::vector<std::pair<std::string, Paths>> tabs;
  TFolderCollector collector(kPlayable, {.InclSubDirs = true, .TabPerFolder = true},
                             [&tabs](const std::string& name, const Paths& paths) { tabs.push_back({name, paths}); });
  // With TabPerFolder on, this path is the only one expected in Collected afterwards.
  collector.Add("/elsewhere/loose.mp3");
  collector.CollectFolder(music_ + "/");
  std::vector<std::pair<std::string, Paths>> expected{{"Music", OwnFiles()}};
  for (auto& sub : SubfolderFiles()) expected.push_back(sub);
  EXPECT_EQ(tabs, expected);
  // A file collected before the folder is not swept into the folder's tab.
  EXPECT_EQ(collector.Collected(), Paths{"/elsewhere/loose.mp3"});
}

TEST_F(MusicTree, WithoutSubfoldersOnlyOwnFilesAndNoTabs) {
  for (bool tabPerFolder : {false, true}) {
    int tabs = 0;
    TFolderCollector collector(kPlayable, {.InclSubDirs = false, .TabPerFolder = tabPerFolder},
                               [&tabs](const std::string&, const Paths&) { ++tabs; });
    collector.CollectFolder(music_);
    EXPECT_EQ(collector.Collected(), OwnFiles());
    EXPECT_EQ(tabs, 0);
  }
}

TEST_F(MusicTree, AFolderReachedTwiceIsSearchedOnce) {
  // Live is dropped by itself and again inside Music, and through a link.
  fs::create_directory_symlink(music_ + "/Live", dir_.File("LiveLink"));
  TFolderCollector collector(kPlayable, {});
  // Through the link first, so y.mp3 is recorded under the link's path, as the front() check below
  // expects.
  collector.CollectFolder(dir_.File("LiveLink"));
  collector.CollectFolder(music_ + "/Live");
  collector.CollectFolder(music_);
  // Still five, so neither the second drop of Live nor Live inside Music adds y.mp3 again.
  EXPECT_EQ(collector.Collected().size(), 5u);
  EXPECT_EQ(collector.Collected().front(), dir_.File("LiveLink") + "/y.mp3");
}

TEST(FolderCollectorTest, LongPathsAreKeptWhole) {
  test::TempDir dir;
  std::string relative;
  while (relative.size() < 320) relative += "a-folder-name-of-some-length/";
  const std::string file = dir.Write(relative + "deep.mp3", "x");
  ASSERT_GT(file.size(), 300u);
  TFolderCollector collector(kPlayable, {});
  collector.CollectFolder(dir.Path());
  EXPECT_EQ(collector.Collected(), Paths{file});
}

TEST(FolderCollectorTest, UnreadableOrMissingFoldersGiveNothing) {
  test::TempDir dir;
  TFolderCollector collector(kPlayable, {});
  collector.CollectFolder(dir.File("missing"));
  collector.CollectFolder(dir.Write("file.mp3", "x"));
  EXPECT_TRUE(collector.Collected().empty());
  // Root is not stopped by permission bits, so the locked-folder part runs only for other users.
  if (::geteuid() != 0) {
    dir.Write("locked/a.mp3", "x");
    ::chmod(dir.File("locked").c_str(), 0);
    collector.CollectFolder(dir.File("locked"));
    ::chmod(dir.File("locked").c_str(), 0700);
    EXPECT_TRUE(collector.Collected().empty());
  }
}

TEST(FolderCollectorTest, TabNames) {
  const std::pair<std::string, std::string> cases[] = {
      {"/home/me/Music/", "Music"},
      {"/home/me/Rock & Pop/", "Rock && Pop"},
      {"/a/&&/", "&&&&"},
      {"Music/", "Music"},
      {"/", "/"},
  };
  // Each & is doubled, so "&&" becomes "&&&&"; a trailing slash is dropped from the name, while
  // "/" alone stays "/".
  for (const auto& [path, name] : cases) EXPECT_EQ(FolderTabName(path), name) << path;
}

TEST(PlanDropTest, PlaylistsTabsetsFilesAndFolders) {
  test::TempDir dir;
  const std::string b = dir.Write("b.mp3", "b"), a = dir.Write("A.ogg", "a");
  const std::string flac = dir.Write("d.FLAC", "d"), txt = dir.Write("readme.txt", "t");
  const std::string m3u = dir.Write("list.m3u", ""), xml = dir.Write("tabs.xml", "");
  const std::string folder = dir.File("Music");
  const std::string x = dir.Write("Music/x.mp3", "x"), y = dir.Write("Music/Live/Y.mp3", "y");
  const std::string z = dir.Write("Music/Live/z.flac", "z");
  using K = TDropStep::Kind;
  struct Step {
    K kind;
    std::string path;
    Paths paths;
  };
  const Paths withFlac{"MP1", "MP2", "MP3", "WAV", "OGG", "FLAC"};
  const struct {
    const char* name;
    Paths dropped;
    Paths extensions;
    std::vector<Step> steps;
  } cases[] = {
      {"sorted without case", {b, a}, kPlayable, {{K::AddToSelected, "", {a, b}}}},
      {"playlist ends the drop", {b, m3u, a}, kPlayable, {{K::OpenPlaylist, m3u, {}}}},
      {"text file adds nothing", {txt}, kPlayable, {{K::AddToSelected, "", {}}}},
      {"tabset in its place", {b, xml, folder}, kPlayable,
       {{K::LoadTabset, xml, {}}, {K::AddToSelected, "", {b, y, x}}}},
      {"decoder extension", {folder + "/", flac}, withFlac, {{K::AddToSelected, "", {flac, y, z, x}}}},
      {"missing paths ignored", {dir.File("gone"), dir.File("gone.mp3.txt")}, kPlayable,
       {{K::AddToSelected, "", {}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Expected lists follow a case-blind sort of the full paths: A.ogg before b.mp3, and
    // Music/Live/Y.mp3 before Music/x.mp3 because l sorts before x.
    const std::vector<TDropStep> plan = PlanDrop(c.dropped, c.extensions, {});
    ASSERT_EQ(plan.size(), c.steps.size());
    for (size_t i = 0; i < plan.size(); ++i) {
      EXPECT_EQ(plan[i].kind, c.steps[i].kind) << i;
      EXPECT_EQ(plan[i].Path, c.steps[i].path) << i;
      EXPECT_EQ(plan[i].Paths, c.steps[i].paths) << i;
    }
  }
}

TEST(PlanDropTest, FolderTabsComeBeforeTheLooseFiles) {
  test::TempDir dir;
  const std::string loose = dir.Write("loose.mp3", "l");
  const std::string x = dir.Write("Rock & Pop/x.mp3", "x"), y = dir.Write("Rock & Pop/Live/y.mp3", "y");
  const std::vector<TDropStep> plan =
      PlanDrop({loose, dir.File("Rock & Pop")}, kPlayable, {.InclSubDirs = true, .TabPerFolder = true});
  // Three steps: one tab for each folder that holds files, parents first, then the loose file
  // last.
  ASSERT_EQ(plan.size(), 3u);
  EXPECT_EQ(plan[0].kind, TDropStep::Kind::FolderTab);
  EXPECT_EQ(plan[0].TabName, "Rock && Pop");
  EXPECT_EQ(plan[0].Paths, Paths{x});
  EXPECT_EQ(plan[1].TabName, "Live");
  EXPECT_EQ(plan[1].Paths, Paths{y});
  EXPECT_EQ(plan[2].kind, TDropStep::Kind::AddToSelected);
  EXPECT_EQ(plan[2].Paths, Paths{loose});
}

}  // namespace
}  // namespace vrl
