/*
 * Checks the profile reader and writer, and the settings file built on it, against real files in a
 * temporary folder. The TIniFile tests cover how names, values, integers and booleans are parsed.
 * They also cover how writes merge into an existing file line by line, keeping its line ends, byte
 * order mark and unknown lines, and how unreadable or oversized files are left alone. The settings
 * tests load and save a Tsettings through TSettingsFile, match each key to its field, parse colour
 * texts, and check that a failed save keeps the old file. TEnvGuard and TFileSizeLimit change
 * process-wide state for one scope and restore it in their destructors.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

#include "app/settings.h"
#include "platform/files/vrl_files.h"
#include "platform/profile/vrl_profile.h"
#include "tests/support/temp_dir.h"

namespace vrl {
namespace {

// Counts the entries directly in the folder, files and subfolders alike, without going deeper; the
// tests use it to notice a temporary or extra file that a save left behind.
size_t Entries(const std::string& folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

// Sets an environment variable for the life of the object.
class TEnvGuard {
 public:
  // Stores the old value only if the variable was set, so the destructor can tell unset from
  // set-to-empty; a null value unsets the variable for the guard's life.
  TEnvGuard(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  // Puts back the earlier value, or unsets the variable if it had none before the guard.
  ~TEnvGuard() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the caller's name string must outlive the guard; every use here
  // passes a string literal.
  const char* name_;
  std::optional<std::string> old_;
};

// ---------------------------------------------------------------- TIniFile

TEST(Profile, ReadsNamesAndValuesAsTheDesktopProfileDoes) {
  test::TempDir dir;
  // Each line probes one rule. Text before the first header belongs to no section, and ';' starts
  // a comment. Blanks and tabs around names and values are trimmed, and text after a header's ']'
  // is ignored. A header without its ']' opens nothing, and a later block with the same name in
  // any case adds to the first.
  const std::string path = dir.Write("a.ini",
                                     "orphan=before any section\n"
                                     "; comment=not a key\n"
                                     "  [ Drag&Drop ]  trailing text\n"
                                     "  InclSubDirs  =  0  \n"
                                     "\tPrevDirectory\t=\t/music/My Band  \n"
                                     "Empty=\n"
                                     "no equals sign here\n"
                                     "=no name\n"
                                     "Format=%a = %t\n"
                                     "Quoted=\"x\"\n"
                                     "inclsubdirs=1\n"
                                     "[broken header\n"
                                     "[Second]\n"
                                     "Key=second\n"
                                     "[drag&drop]\n"
                                     "InclSubDirs=2\n"
                                     "OnlyHere=late\n");
  TIniFile ini(path);
  EXPECT_EQ(ini.FileName(), path);
  struct Case {
    const char* section;
    const char* key;
    const char* value;  // nullptr: missing, the default comes back
  } cases[] = {
      {"Drag&Drop", "InclSubDirs", "0"},  // trimmed; the first line wins
      {"DRAG&DROP", "inclSUBdirs", "0"},
      {"Drag&Drop", "PrevDirectory", "/music/My Band"},
      {"Drag&Drop", "Empty", ""},
      {"Drag&Drop", "Format", "%a = %t"},  // split at the first "="
      {"Drag&Drop", "Quoted", "\"x\""},
      {"Drag&Drop", "OnlyHere", "late"},  // the second block of the same name
      {"Drag&Drop", "[broken header", nullptr},
      {"Drag&Drop", "no equals sign here", nullptr},
      {"Drag&Drop", "; comment", nullptr},
      {"Drag&Drop", "", nullptr},
      {"Second", "Key", "second"},
      {"Second", "OnlyHere", nullptr},
      {"", "orphan", nullptr},
      {"Missing", "Key", nullptr},
  };
  // Each case checks ReadString against the stored text or the default "DEF", and checks that
  // ValueExists agrees, so Empty= counts as present while an absent key does not.
  for (const Case& c : cases) {
    EXPECT_EQ(ini.ReadString(c.section, c.key, "DEF"), c.value ? c.value : "DEF")
        << c.section << "/" << c.key;
    EXPECT_EQ(ini.ValueExists(c.section, c.key), c.value != nullptr) << c.section << "/" << c.key;
  }
  // Sections are listed once each in first-seen order, spelled as in their first header; the
  // orphan line and the broken header add no section.
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Drag&Drop", "Second"}));
  // Keys of both Drag&Drop blocks merge in first-seen order, with the casing of their first line.
  // The repeated inclsubdirs and InclSubDirs=2 are listed once, and lines without '=' or with an
  // empty name are left out.
  EXPECT_EQ(ini.ReadSection("drag&drop"),
            (std::vector<std::string>{"InclSubDirs", "PrevDirectory", "Empty", "Format", "Quoted",
                                      "OnlyHere"}));
  EXPECT_TRUE(ini.SectionExists("SECOND"));
  EXPECT_FALSE(ini.SectionExists("broken header"));
  // A missing section gives an empty list, not a failure.
  EXPECT_TRUE(ini.ReadSection("Missing").empty());
}

// Integers take an optional sign, blanks around them, leading zeros and hex written as 0x, 0X or
// $. Hex that fits 32 bits wraps to signed (0xFFFFFFFF gives -1), and only the value limits hex,
// not the digit count. Out-of-range values, trailing text, inner blanks, fractions and words are
// rejected.
TEST(Profile, IntegersAndBooleans) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;  // nothing: not an integer
  } cases[] = {
      {"12", 12},
      {"-12", -12},
      {"+7", 7},
      {"007", 7},
      {"  42  ", 42},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"0x10", 16},
      {"0X1f", 31},
      {"$10", 16},
      {"-0x10", -16},
      {"0xFFFFFFFF", -1},
      {"0x0000000010", 16},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"0x100000000", std::nullopt},
      {"0x", std::nullopt},
      {"$", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"12abc", std::nullopt},
      {"1 2", std::nullopt},
      {"1.5", std::nullopt},
      {"true", std::nullopt},
      {"0x1G", std::nullopt},
  };
  test::TempDir dir;
  std::string content = "[S]\n";
  // One section holds every case, each under a key named by its index (k0, k1, ...), so a single
  // file covers the whole table.
  for (size_t i = 0; i < std::size(cases); ++i)
    content += "k" + std::to_string(i) + "=" + cases[i].text + "\n";
  TIniFile ini(dir.Write("a.ini", content));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string key = "k" + std::to_string(i);
    const Case& c = cases[i];
    // ReadBool is tried with both defaults. An integer text gives nonzero-is-true whatever the
    // default, and any other text gives the default back, so "true" itself reads as the default.
    EXPECT_EQ(ini.ReadInteger("S", key, -99), c.value.value_or(-99)) << c.text;
    EXPECT_EQ(ini.ReadBool("S", key, true), c.value ? *c.value != 0 : true) << c.text;
    EXPECT_EQ(ini.ReadBool("S", key, false), c.value ? *c.value != 0 : false) << c.text;
  }
  // A key absent from the file also gives the default.
  EXPECT_EQ(ini.ReadInteger("S", "missing", 5), 5);
}

// One file, written with each kind of line end: every write keeps the other
// lines where they were and the file's line end.
TEST(Profile, WritesInPlaceAndKeepsEverythingElse) {
  // The file has odd blanks around '=', a comment inside a section, an unknown key, blank lines
  // and a line that is neither key nor header; all of these must come out untouched.
  const std::string before[] = {
      "; settings",     "[Formular]",   "mainwidth = 100", "; keep me",
      "Unknown=x",      "",             "; about Player",  "[Player]",
      "",               "[Drag&Drop]",  "garbage line",    "InclSubDirs=0",
  };
  // A rewritten key keeps its spelling from the file (mainwidth) but loses the blanks around '='.
  // A new key goes right after its section's last key line, or after the header if there is none,
  // so blanks and comments before the next header stay with it. An unknown section is added at the
  // end.
  const std::string after[] = {
      "; settings",     "[Formular]",      "mainwidth=439",  "; keep me",
      "Unknown=x",      "MainHeight=394",  "",               "; about Player",
      "[Player]",       "Playmode=3",      "",               "[Drag&Drop]",
      "garbage line",   "InclSubDirs=1",   "[Tabs]",         "SelectedTabIndex=-1",
  };
  // Each line-end style gets a fresh folder; the expected text ends every line, so the writer also
  // ends the last line, which had no end before.
  for (const char* end : {"\r\n", "\n", "\r"}) {
    test::TempDir dir;
    std::string content, expected;
    for (const std::string& line : before) content += line + end;
    content.resize(content.size() - std::strlen(end));  // the last line has no end
    for (const std::string& line : after) expected += line + end;

    TIniFile ini(dir.Write("a.ini", content));
    ini.WriteInteger("FORMULAR", "MainWidth", 439);
    ini.WriteInteger("Formular", "MainHeight", 394);
    ini.WriteInteger("player", "Playmode", 3);
    ini.WriteBool("Drag&Drop", "InclSubDirs", true);
    ini.WriteInteger("Tabs", "SelectedTabIndex", -1);
    ASSERT_TRUE(ini.UpdateFile());
    // int(end[0]) tells the runs apart in a failure message: 13 for the two CR-led ends, 10 for
    // LF.
    EXPECT_EQ(test::ReadFile(ini.FileName()), expected) << "line end " << int(end[0]);
    // After the save the object answers with the written value, although the section name was
    // spelled FORMULAR in the write.
    EXPECT_EQ(ini.ReadInteger("Formular", "MainWidth", 0), 439);
    // Only the profile remains in the folder: the save left no temporary or backup file beside it.
    EXPECT_EQ(Entries(dir.Path()), 1u);
  }
}

TEST(Profile, NewFileDuplicatesBomAndLongValues) {
  test::TempDir dir;
  {
    // A file that does not exist yet reads as empty; saving creates it with sections in the order
    // first written and LF line ends.
    TIniFile ini(dir.File("new.ini"));
    EXPECT_FALSE(ini.SectionExists("A"));
    ini.WriteString("A", "k", "v");
    ini.WriteString("B", "k", "w");
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(test::ReadFile(dir.File("new.ini")), "[A]\nk=v\n[B]\nk=w\n");
  }
  {
    // Sections of the same name: the first line of a key is the one written;
    // a new key goes to the first block.
    TIniFile ini(dir.Write("dup.ini", "[A]\nx=1\n[B]\n[a]\nx=2\ny=3\n"));
    ini.WriteString("A", "y", "4");
    ini.WriteString("A", "z", "5");
    ini.WriteString("A", "x", "6");
    ASSERT_TRUE(ini.UpdateFile());
    // Traced: x already sits in the first [A] block, so 6 replaces 1 there and x=2 in [a] stays. y
    // exists only in the second block, so 4 replaces 3 there. z is new and goes after the first
    // block's last key.
    EXPECT_EQ(test::ReadFile(dir.File("dup.ini")), "[A]\nx=6\nz=5\n[B]\n[a]\nx=2\ny=4\n");
  }
  {
    // The byte order mark before the first header does not hide [Player], and the save keeps both
    // the mark and the CR LF ends.
    TIniFile ini(dir.Write("bom.ini", "\xEF\xBB\xBF[Player]\r\nPlaymode=2\r\n"));
    EXPECT_EQ(ini.ReadInteger("Player", "Playmode", 0), 2);
    ini.WriteInteger("Player", "ShowInfos", 0);
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(test::ReadFile(dir.File("bom.ini")),
              "\xEF\xBB\xBF[Player]\r\nPlaymode=2\r\nShowInfos=0\r\n");
  }
  {
    // No fixed buffer: a long value comes back whole.
    const std::string longValue(100000, 'x');
    TIniFile ini(dir.File("long.ini"));
    ini.WriteString("A", "long", longValue);
    ASSERT_TRUE(ini.UpdateFile());
    // A fresh TIniFile reads the saved file, so the value makes the round trip through the disk
    // and not only through memory.
    EXPECT_EQ(TIniFile(dir.File("long.ini")).ReadString("A", "long", ""), longValue);
  }
}

TEST(Profile, WritesThatWouldAddLinesOrNotReadBackStayOut) {
  test::TempDir dir;
  TIniFile ini(dir.Write("a.ini", "[A]\nk=1\n"));
  // A value holding line breaks is kept only up to the first break, so its later lines never
  // become a header or key of their own.
  ini.WriteString("A", "PrevDirectory", "/music\n[Formular]\nMainWidth=1\r\nx");
  // These four would not read back under the same names: '=' splits the key, an empty name and a
  // leading ';' are skipped by the reader, and ']' ends the header early. None of them reaches the
  // file.
  ini.WriteString("A", "a=b", "c");
  ini.WriteString("A", "", "c");
  ini.WriteString("A", ";k", "c");
  ini.WriteString("A]B", "k", "c");
  ASSERT_TRUE(ini.UpdateFile());
  EXPECT_EQ(test::ReadFile(ini.FileName()), "[A]\nk=1\nPrevDirectory=/music\n");
}

TEST(Profile, BinaryGarbageReadsAsDefaultsAndStays) {
  // A fixed seed gives the same noise on every run, so a failure can be repeated.
  std::mt19937 random(20071229);
  std::string garbage(64 * 1024, '\0');
  for (char& c : garbage) c = static_cast<char>(random() & 0xFF);
  garbage += "\n[Player]\nPlaymode=2\n";  // a real section after the noise still counts

  test::TempDir dir;
  TIniFile ini(dir.Write("garbage.ini", garbage));
  // Noise neither makes a section nor hides a later real one; the absent Formular key gives its
  // default.
  EXPECT_EQ(ini.ReadInteger("Formular", "MainWidth", 439), 439);
  EXPECT_EQ(ini.ReadInteger("Player", "Playmode", 0), 2);
  (void)ini.ReadSections();
  ini.WriteInteger("Formular", "MainWidth", 500);
  // The save must succeed although most of the file is not profile text.
  ASSERT_TRUE(ini.UpdateFile());

  // Line ends may be rewritten, every other byte stays in its place.
  auto withoutLineEnds = [](std::string s) {
    // Line ends are stripped from both texts before comparing, because the writer may rewrite
    // them. The written file must then begin with every other noise byte in its old order.
    std::erase_if(s, [](char c) { return c == '\r' || c == '\n'; });
    return s;
  };
  const std::string written = test::ReadFile(ini.FileName());
  EXPECT_EQ(withoutLineEnds(written).substr(0, withoutLineEnds(garbage).size()),
            withoutLineEnds(garbage));
  // The Formular section written after the noise reads back through a fresh load.
  EXPECT_EQ(TIniFile(ini.FileName()).ReadInteger("Formular", "MainWidth", 0), 500);
}

// A file that is there but cannot be read is never replaced.
TEST(Profile, UnreadableFilesAreNotOverwritten) {
  test::TempDir dir;
  // A named pipe with no writer; the profile must give defaults for it and refuse to save over it.
  ASSERT_EQ(::mkfifo(dir.File("pipe.ini").c_str(), 0600), 0);
  const std::string big = dir.Write("big.ini", "[Player]\nPlaymode=2\n");
  // Grown with truncate to one byte past TIniFile::kMaxFileSize, which makes it too large to load
  // although its first lines are valid.
  ASSERT_EQ(::truncate(big.c_str(), TIniFile::kMaxFileSize + 1), 0);
  ::mkdir(dir.File("folder.ini").c_str(), 0700);

  // For each of the three, reads give the default and UpdateFile returns false, so a file that
  // could not be loaded is never replaced by the few keys written since.
  for (const char* name : {"pipe.ini", "big.ini", "folder.ini"}) {
    TIniFile ini(dir.File(name));
    EXPECT_EQ(ini.ReadInteger("Player", "Playmode", 0), 0) << name;
    ini.WriteInteger("Player", "Playmode", 1);
    EXPECT_FALSE(ini.UpdateFile()) << name;
  }
  struct stat st;
  ASSERT_EQ(::stat(dir.File("pipe.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::stat(big.c_str(), &st), 0);
  // The big file keeps its size, so it was neither rewritten nor cut.
  EXPECT_EQ(static_cast<uint64_t>(st.st_size), TIniFile::kMaxFileSize + 1);
  // The pipe, the big file and the folder are the only entries: no save created anything beside
  // them.
  EXPECT_EQ(Entries(dir.Path()), 3u);
}

// ---------------------------------------------------------------- settings

const char* const kDefaultFile =
    "[Formular]\n"
    "MainWidth=439\n"
    "MainHeight=394\n"
    "MainPosX=-1\n"
    "MainPosY=-1\n"
    "[Playlist]\n"
    "PlaylistCount=0\n"
    "[Dialog-Add Files]\n"
    "AllowMoreThanOne=1\n"
    "RemSelected=1\n"
    "PrevDirectory=\n"
    "[Interface]\n"
    "Transparency=0\n"
    "TransparValue=255\n"
    "Language=\n"
    "[Visualisierung]\n"
    "VisEnabled=1\n"
    "[PlaylistInhalt]\n"
    "LoadPrevious=1\n"
    "[Formatierung]\n"
    "PFormatString=%a - %t\n"
    "PFormatInfo=Album: %A        Bitrate: %b Frequency: %f\n"
    "PDetailView=1\n"
    "PRowNormHeight=20\n"
    "PRowHeight=40\n"
    "PDetailHeight=20\n"
    "[Optik-Farben]\n"
    "PBackColor=255:255:255\n"
    "PDetailColorF=000:000:255\n"
    "PTrackColorF=237:243:254\n"
    "[Player]\n"
    "Playmode=0\n"
    "ShowInfos=1\n"
    "ResumePlayback=1\n"
    "[Tabs]\n"
    "SelectedTabIndex=0\n"
    "[Parameters]\n"
    "AutoParamPlay=1\n"
    "[Drag&Drop]\n"
    "InclSubDirs=1\n"
    "TabPerFolder=0\n"
    "SetFocusOnTabDir=0\n"
    "SetFocusOnTabPlaylist=1\n"
    "SetFocusOnTabTabset=0\n"
    "[Audio]\n"
    "Crossfade=0\n"
    "Overlap=3000\n"
    "ReplayGainMode=0\n"
    "ReplayGainPreamp=0\n"
    "ReplayGainFallback=0\n"
    "ReplayGainClipPrevention=1\n"
    "Volume=100\n"
    "Mute=0\n";

// A missing file loads the built-in default into every field, replacing what the Tsettings held
// before (MainWidth 1 becomes 439, LoadPrevious false becomes true).
TEST(Settings, MissingFileGivesDefaultsAndIsCreatedWithEveryKey) {
  test::TempDir dir;
  TSettingsFile file(dir.File("vorlamp.ini"));
  EXPECT_EQ(file.Path(), dir.File("vorlamp.ini"));
  Tsettings s;
  s.MainWidth = 1;
  s.LoadPrevious = false;
  s.PFormatString.clear();
  file.LoadSettings(s);
  EXPECT_EQ(s.MainWidth, 439);
  EXPECT_TRUE(s.LoadPrevious);
  EXPECT_EQ(s.PFormatString, "%a - %t");
  EXPECT_FALSE(FileExists(file.Path())) << "nothing is written before the close";

  ASSERT_TRUE(file.SaveSettings(s));
  // Saving to the missing file writes exactly kDefaultFile, every section and key in that order.
  EXPECT_EQ(test::ReadFile(file.Path()), kDefaultFile);
  // Formular through Audio make thirteen sections.
  EXPECT_EQ(TIniFile(file.Path()).ReadSections().size(), 13u);
}

TEST(Settings, EveryKeyReachesItsField) {
  test::TempDir dir;
  // Every key differs from its default, so a key read into the wrong field, or not read at all,
  // shows as a mismatch.
  const std::string text =
      "[Formular]\nMainWidth=800\nMainHeight=600\nMainPosX=10\nMainPosY=-20\n"
      "[Playlist]\nPlaylistCount=4\n"
      "[Dialog-Add Files]\nAllowMoreThanOne=0\nRemSelected=0\nPrevDirectory=/home/u/Musik\n"
      "[Interface]\nTransparency=1\nTransparValue=128\nLanguage=de\n"
      "[Visualisierung]\nVisEnabled=0\n"
      "[PlaylistInhalt]\nLoadPrevious=0\n"
      "[Formatierung]\nPFormatString=%t\nPFormatInfo=Info %b\nPDetailView=0\n"
      "PRowNormHeight=21\nPRowHeight=41\nPDetailHeight=22\n"
      "[Optik-Farben]\nPBackColor=1:2:3\nPDetailColorF=4:5:6\nPTrackColorF=7:8:9\n"
      "[Player]\nPlaymode=7\nShowInfos=0\nResumePlayback=0\n"
      "[Tabs]\nSelectedTabIndex=-1\n"
      "[Parameters]\nAutoParamPlay=0\n"
      "[Drag&Drop]\nInclSubDirs=0\nTabPerFolder=1\nSetFocusOnTabDir=1\n"
      "SetFocusOnTabPlaylist=0\nSetFocusOnTabTabset=1\n"
      "[Audio]\nCrossfade=1\nOverlap=4500\nReplayGainMode=3\nReplayGainPreamp=-7\nReplayGainFallback=-12\n"
      "ReplayGainClipPrevention=0\nVolume=35\nMute=1\n";
  TSettingsFile file(dir.Write("vorlamp.ini", text));
  Tsettings s;
  file.LoadSettings(s);
  EXPECT_EQ(s.MainWidth, 800);
  EXPECT_EQ(s.MainHeight, 600);
  EXPECT_EQ(s.MainPosX, 10);
  EXPECT_EQ(s.MainPosY, -20);
  EXPECT_EQ(s.PlaylistCount, 4);
  EXPECT_FALSE(s.AllowMoreThanOne);
  EXPECT_FALSE(s.RemSelected);
  EXPECT_EQ(s.PrevDirectory, "/home/u/Musik");
  EXPECT_TRUE(s.Transparency);
  EXPECT_EQ(s.TransparValue, 128);
  EXPECT_EQ(s.Language, "de");
  EXPECT_FALSE(s.VisEnabled);
  EXPECT_FALSE(s.LoadPrevious);
  EXPECT_EQ(s.PFormatString, "%t");
  EXPECT_EQ(s.PFormatInfo, "Info %b");
  EXPECT_FALSE(s.PDetailView);
  EXPECT_EQ(s.PRowNormHeight, 21);
  EXPECT_EQ(s.PRowHeight, 41);
  EXPECT_EQ(s.PDetailHeight, 22);
  EXPECT_EQ(s.PBackColor, "1:2:3");
  EXPECT_EQ(s.PDetailColorF, "4:5:6");
  EXPECT_EQ(s.PTrackColorF, "7:8:9");
  EXPECT_EQ(s.Playmode, 7);  // kept, though no mode has that number
  EXPECT_FALSE(s.ShowInfos);
  EXPECT_FALSE(s.ResumePlayback);
  EXPECT_EQ(s.SelectedTabIndex, -1);
  EXPECT_FALSE(s.AutoParamPlay);
  EXPECT_FALSE(s.InclSubDirs);
  EXPECT_TRUE(s.TabPerFolder);
  EXPECT_TRUE(s.SetFocusOnTabDir);
  EXPECT_FALSE(s.SetFocusOnTabPlaylist);
  EXPECT_TRUE(s.SetFocusOnTabTabset);
  EXPECT_TRUE(s.Crossfade);
  EXPECT_EQ(s.Overlap, 4500);
  EXPECT_EQ(s.ReplayGainMode, 3);
  EXPECT_EQ(s.ReplayGainPreamp, -7);
  EXPECT_EQ(s.ReplayGainFallback, -12);
  EXPECT_FALSE(s.ReplayGainClipPrevention);
  EXPECT_EQ(s.Volume, 35);
  EXPECT_TRUE(s.Mute);

  // Written back unchanged: the same file.
  ASSERT_TRUE(file.SaveSettings(s));
  // The text follows the default file's key order and LF ends, so an unchanged save must reproduce
  // it byte for byte.
  EXPECT_EQ(test::ReadFile(file.Path()), text);
}

// Booleans have two values only, so one file cannot tell every pair apart:
// each key is flipped alone, and only its own field may change.
TEST(Settings, EachBooleanKeyReachesItsOwnField) {
  struct Key {
    const char* name;
    bool Tsettings::*field;
  } keys[] = {
      {"AllowMoreThanOne", &Tsettings::AllowMoreThanOne},
      {"RemSelected", &Tsettings::RemSelected},
      {"Transparency", &Tsettings::Transparency},
      {"VisEnabled", &Tsettings::VisEnabled},
      {"LoadPrevious", &Tsettings::LoadPrevious},
      {"PDetailView", &Tsettings::PDetailView},
      {"ShowInfos", &Tsettings::ShowInfos},
      {"AutoParamPlay", &Tsettings::AutoParamPlay},
      {"InclSubDirs", &Tsettings::InclSubDirs},
      {"TabPerFolder", &Tsettings::TabPerFolder},
      {"SetFocusOnTabDir", &Tsettings::SetFocusOnTabDir},
      {"SetFocusOnTabPlaylist", &Tsettings::SetFocusOnTabPlaylist},
      {"SetFocusOnTabTabset", &Tsettings::SetFocusOnTabTabset},
      {"Crossfade", &Tsettings::Crossfade},
      {"ReplayGainClipPrevention", &Tsettings::ReplayGainClipPrevention},
      {"Mute", &Tsettings::Mute},
  };
  const Tsettings defaults;
  for (const Key& flipped : keys) {
    std::string text = kDefaultFile;
    // Searching with a leading LF matches the name only at a line start, not inside a longer key.
    const size_t line = text.find(std::string("\n") + flipped.name + "=");
    ASSERT_NE(line, std::string::npos) << flipped.name;
    // line points at the LF, so +1 reaches the name, the name's length reaches '=', and +1 more
    // reaches the digit. That digit is set to the opposite of the field's default.
    const size_t value = line + std::strlen(flipped.name) + 2;
    text[value] = defaults.*flipped.field ? '0' : '1';

    test::TempDir dir;
    TSettingsFile file(dir.Write("vorlamp.ini", text));
    Tsettings s;
    file.LoadSettings(s);
    // Only the flipped field may differ from the defaults; &k == &flipped picks out that one entry
    // by its address.
    for (const Key& k : keys)
      EXPECT_EQ(s.*k.field, &k == &flipped ? !(defaults.*k.field) : defaults.*k.field)
          << k.name << " after flipping " << flipped.name;
  }
}

TEST(Settings, HandWrittenValues) {
  test::TempDir dir;
  TSettingsFile file(dir.Write("vorlamp.ini",
                               "[Drag&Drop]\r\n"
                               "InclSubDirs=true\r\n"      // no integer: the default, true
                               "TabPerFolder=true\r\n"     // the default, false
                               "SetFocusOnTabDir=2\r\n"    // any integer but 0 is true
                               "; my note\r\n"
                               "\r\n"
                               "[formular]\r\n"
                               "MainWidth=wide\r\n"
                               "MainPosX = 0x10 \r\n"));
  Tsettings s;
  file.LoadSettings(s);
  EXPECT_TRUE(s.InclSubDirs);
  EXPECT_FALSE(s.TabPerFolder);
  EXPECT_TRUE(s.SetFocusOnTabDir);
  EXPECT_EQ(s.MainWidth, 439);
  // MainWidth=wide is not an integer and gives 439; " 0x10 " is trimmed and read as hex, 16; the
  // header [formular] matches Formular in any case.
  EXPECT_EQ(s.MainPosX, 16);

  // A line added by hand while the program runs survives the save.
  {
    std::string text = test::ReadFile(file.Path());
    // The file changes on disk after the load, as a user's edit would; the save must merge into
    // the current file, not the one read at load time.
    dir.Write("vorlamp.ini", text + "[Mine]\r\nKeep=yes\r\n");
  }
  ASSERT_TRUE(file.SaveSettings(s));
  const std::string saved = test::ReadFile(file.Path());
  // Existing sections are rewritten in place with their values written out: true gives 1, wide
  // gives 439, 0x10 gives 16. Absent keys go after each section's last key, before the note and
  // the blank line.
  EXPECT_EQ(saved.substr(0, saved.find("[Mine]")),
            "[Drag&Drop]\r\nInclSubDirs=1\r\nTabPerFolder=0\r\nSetFocusOnTabDir=1\r\n"
            "SetFocusOnTabPlaylist=1\r\nSetFocusOnTabTabset=0\r\n; my note\r\n\r\n"
            "[formular]\r\nMainWidth=439\r\nMainPosX=16\r\nMainHeight=394\r\nMainPosY=-1\r\n");
  // Sections the file lacked are added after the hand-written [Mine], in default order starting
  // with Playlist.
  EXPECT_NE(saved.find("[Mine]\r\nKeep=yes\r\n[Playlist]\r\nPlaylistCount=0\r\n"),
            std::string::npos);
  // Every LF in the saved file must follow a CR, so added lines take the file's CR LF ends.
  for (size_t i = saved.find('\n'); i != std::string::npos; i = saved.find('\n', i + 1))
    ASSERT_EQ(saved[i - 1], '\r') << "a line end other than the file's at " << i;
  // The thirteen settings sections plus [Mine].
  EXPECT_EQ(TIniFile(file.Path()).ReadSections().size(), 14u);
}

TEST(Settings, ColourTexts) {
  constexpr TColorValue kDef = 0x123456;
  struct Case {
    const char* text;
    TColorValue value;
  } cases[] = {
      {"255:255:255", 0xFFFFFF},
      {"000:000:255", 0xFF0000},
      {"237:243:254", 0xFEF3ED},
      {"256:0:0", 0},  // low 8 bits: the same black as 0:0:0
      {"0:0:0", 0},
      {"300:1:2", 44 + 256 * 1 + 65536 * 2},
      {"-1:+2:3", 255 + 256 * 2 + 65536 * 3},
      {"1:2", kDef},
      {"1:2:", kDef},
      {"1::3", kDef},
      {"1:2:3:4", kDef},
      {"a:b:c", kDef},
      {" 1:2:3", kDef},
      {"", kDef},
      {"99999999999:0:0", kDef},
  };
  // Three ':'-joined decimal fields make one value, the first field in the low byte and the third
  // in the high byte (000:000:255 gives 0xFF0000). Each field keeps its low 8 bits, so 300 gives
  // 44 and -1 gives 255. A wrong field count, an empty or non-numeric field, a leading blank or a
  // field too large to parse gives the default.
  for (const Case& c : cases) EXPECT_EQ(ColorFromText(c.text, kDef), c.value) << c.text;

  // ParseColorText returns one field, counted from 1, cut to its low 8 bits.
  EXPECT_EQ(ParseColorText("256:300:-1", 1), 0);
  EXPECT_EQ(ParseColorText("256:300:-1", 2), 44);
  EXPECT_EQ(ParseColorText("256:300:-1", 3), 255);
  // Only the asked-for field has to exist, so field 1 of "1:2" reads as 1. A missing or
  // non-numeric field, or index 4, throws std::invalid_argument.
  EXPECT_EQ(ParseColorText("1:2", 1), 1);
  EXPECT_THROW(ParseColorText("1:2", 2), std::invalid_argument);
  EXPECT_THROW(ParseColorText("1:2", 3), std::invalid_argument);
  EXPECT_THROW(ParseColorText("x:2:3", 1), std::invalid_argument);
  EXPECT_THROW(ParseColorText("1:2:3", 4), std::invalid_argument);

  Tsettings s;
  s.PBackColor = "256:0:0";
  s.PDetailColorF = "blue";  // not three numbers: the key's default colour
  s.PTrackColorF = "1:2";
  // ComputeColors fills each Value field from its text. A text that fails gives that key's own
  // default from kDefaultFile: 000:000:255 is 0xFF0000 and 237:243:254 is 0xFEF3ED.
  s.ComputeColors();
  EXPECT_EQ(s.PBackColorValue, 0u);
  EXPECT_EQ(s.PDetailColorFValue, 0xFF0000u);
  EXPECT_EQ(s.PTrackColorFValue, 0xFEF3EDu);
  s.PTrackColorF = "1:2:3";
  s.ComputeColors();
  // Traced: 1 in the low byte, 2 in the middle, 3 in the high byte gives 0x030201.
  EXPECT_EQ(s.PTrackColorFValue, 0x030201u);
}

// Lowers the largest file this process may write, so that writing fails for
// every user, the superuser included.
class TFileSizeLimit {
 public:
  // Keeps the current limit and SIGXFSZ handler, then lowers only the soft limit. SIGXFSZ is
  // ignored so that a write past the limit fails with an error instead of ending the process.
  explicit TFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    // Records whether the lower limit took effect; the test asserts it before relying on the
    // failure.
    ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  // The hard limit was never changed, so the soft limit may be raised back to its old value.
  ~TFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldHandler_);
  }
  bool ok() const { return ok_; }

 private:
  rlimit old_{};
  // The handler in place before the constructor ran, restored by the destructor.
  sighandler_t oldHandler_;
  bool ok_ = false;
};

TEST(Settings, FileThatCannotBeWrittenFailsAndOldFileStays) {
  test::TempDir dir;
  Tsettings s;
  s.MainWidth = 1000;

  // Below a regular file: nothing can be created there.
  const std::string blocker = dir.Write("not-a-folder", "x");
  TSettingsFile below(blocker + "/vorlamp.ini");
  Tsettings loaded;
  // A path below a regular file loads as defaults, and the save fails without touching the file in
  // the way.
  below.LoadSettings(loaded);
  EXPECT_EQ(loaded.MainWidth, 439);
  EXPECT_FALSE(below.SaveSettings(s));
  EXPECT_EQ(test::ReadFile(blocker), "x");

  // The write itself fails half-way: the old file is untouched.
  const std::string old = "[Formular]\nMainWidth=700\n; note\n";
  TSettingsFile file(dir.Write("vorlamp.ini", old));
  file.LoadSettings(loaded);
  EXPECT_EQ(loaded.MainWidth, 700);
  {
    // 64 bytes is far below the full settings text, so the write fails part-way.
    TFileSizeLimit limit(64);
    ASSERT_TRUE(limit.ok());
    EXPECT_FALSE(file.SaveSettings(s));
  }
  // The old text is still there byte for byte, and only not-a-folder and vorlamp.ini remain, so
  // the failed save neither cut the file nor left its temporary behind.
  EXPECT_EQ(test::ReadFile(file.Path()), old);
  EXPECT_EQ(Entries(dir.Path()), 2u) << "a temporary file was left";

  // A pipe in the file's place reads as defaults and stays a pipe.
  ASSERT_EQ(::mkfifo(dir.File("pipe.ini").c_str(), 0600), 0);
  TSettingsFile pipe(dir.File("pipe.ini"));
  pipe.LoadSettings(loaded);
  EXPECT_EQ(loaded.MainWidth, 439);
  EXPECT_FALSE(pipe.SaveSettings(s));
  struct stat st;
  ASSERT_EQ(::stat(dir.File("pipe.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(Settings, ConfigFolderFallsBackToTheUserFolder) {
  test::TempDir dir;
  const std::string program = dir.File("program");
  ASSERT_EQ(::mkdir(program.c_str(), 0755), 0);
  // A writable program folder is used as it is, with a trailing slash removed.
  EXPECT_EQ(ConfigFolder(program), program);
  EXPECT_EQ(ConfigFolder(program + "/"), program);
  // The writability check leaves no file in the folder.
  EXPECT_EQ(Entries(program), 0u) << "the write test left a file";

  const std::string config = dir.File("config");
  // The trailing slash on XDG_CONFIG_HOME is dropped before vorlamp is added.
  TEnvGuard xdg("XDG_CONFIG_HOME", (config + "/").c_str());
  TEnvGuard home("HOME", dir.File("home").c_str());
  const std::string file = dir.Write("a-file", "x");
  // A missing folder, a regular file and an empty string all fall back to
  // $XDG_CONFIG_HOME/vorlamp, which ConfigFolder creates.
  for (const std::string& notWritable : {dir.File("missing"), file, std::string()}) {
    EXPECT_EQ(ConfigFolder(notWritable), config + "/vorlamp") << notWritable;
    EXPECT_TRUE(DirectoryExists(config + "/vorlamp"));
  }
  {
    // A relative XDG_CONFIG_HOME is passed over in favour of $HOME/.config.
    TEnvGuard relative("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(ConfigFolder(file), dir.File("home") + "/.config/vorlamp");
    EXPECT_TRUE(DirectoryExists(dir.File("home") + "/.config/vorlamp"));
  }
  {
    TEnvGuard unset("XDG_CONFIG_HOME", nullptr);
    // An unset XDG_CONFIG_HOME also leads to $HOME/.config.
    EXPECT_EQ(ConfigFolder(file), dir.File("home") + "/.config/vorlamp");
  }
  // An installed program's folder is writable for root, yet never used.
  dir.Write("program/per-user-settings", "");
  // The empty per-user-settings file is enough: its presence alone sends a writable program folder
  // to the user's config folder.
  EXPECT_EQ(ConfigFolder(program), config + "/vorlamp");
}

// The name is the program file's base name with its last extension replaced by .ini. Dots in
// folder names do not count, and an empty path gives vorlamp.ini.
TEST(Settings, SettingsFileNameFollowsTheProgram) {
  EXPECT_EQ(SettingsFileName("/usr/bin/vorlamp"), "vorlamp.ini");
  EXPECT_EQ(SettingsFileName("/opt/x.y/vorlamp.bin"), "vorlamp.ini");
  EXPECT_EQ(SettingsFileName("./player"), "player.ini");
  EXPECT_EQ(SettingsFileName(""), "vorlamp.ini");
}

}  // namespace
}  // namespace vrl
