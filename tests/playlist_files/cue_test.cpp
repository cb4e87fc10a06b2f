// Cue sheets: a corpus in the styles of the common rip tools read into parts,
// the encodings they come in, image lookup, and what playlist files and the
// tabset make of parts.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "metadata/vrl_multicomposer.h"
#include "platform/files/vrl_files.h"
#include "playlist_files/vrl_cue_sheet.h"
#include "playlist_files/vrl_playlist_cue.h"
#include "playlist_files/vrl_playlist_manager.h"
#include "playlist_files/vrl_sheet_tracks.h"
#include "playlist_files/vrl_tabset_saver.h"
#include "tests/support/temp_dir.h"

namespace vrl {
namespace {

// Folder of the sheet files the tests read; it ends in '/' so file names can be appended directly.
const std::string kCueDir = std::string(VRL_TEST_DATA_DIR) + "/cue/";

// Expected values for one part. An end of -1 means the part runs to the end of its audio file.
struct TPartRow {
  int number;
  std::string title;
  std::string performer;
  int64_t start, end;  // CD frames
  std::string file;
};

struct TSheetCase {
  const char* sheet;
  std::string album;
  std::vector<TPartRow> parts;
};

// Converts minutes, seconds and frames to CD frames at 75 per second, e.g. At(1, 2, 3) = 62 * 75 +
// 3 = 4653.
int64_t At(int mm, int ss, int ff) { return (mm * 60 + ss) * 75 + ff; }

// Each part ends where the next part in the same file starts. In file_per_track, track one ends at
// -1 because track two starts at 0 of its own file. A part numbered 0 covers the audio before
// track one. data_tracks keeps only its tracks two and three.
const std::vector<TSheetCase>& Corpus() {
  static const std::vector<TSheetCase> cases = {
      {"single_file_pregaps.cue",
       "Lamps & Lanterns",
       {{1, "Dawn", "The Wire Choir", 0, At(4, 0, 12), "Lamps & Lanterns.wav"},
        {2, "Noon", "Guest Singer", At(4, 0, 12), At(9, 12, 74), "Lamps & Lanterns.wav"},
        {3, "Dusk", "The Wire Choir", At(9, 12, 74), -1, "Lamps & Lanterns.wav"}}},
      {"file_per_track.cue",
       "Split",
       {{1, "One", "Duo", 0, -1, "01 - One.flac"},
        {2, "Two", "Duo", 0, At(3, 2, 0), "02 - Two.flac"},
        {3, "Three", "Duo", At(3, 2, 0), -1, "02 - Two.flac"}}},
      {"hidden_track_one.cue",
       "Hidden",
       {{0, "", "Secretive", 0, At(0, 32, 0), "hidden.flac"},
        {1, "First", "Secretive", At(0, 32, 0), At(4, 0, 0), "hidden.flac"},
        {2, "Second", "Secretive", At(4, 0, 0), -1, "hidden.flac"}}},
      {"data_tracks.cue",
       "Game Disc",
       {{2, "Theme", "", At(10, 0, 0), At(12, 30, 0), "game.bin"},
        {3, "Ending", "", At(12, 30, 0), At(15, 0, 0), "game.bin"}}},
      {"rough_lines.cue",
       "Unquoted Album Name",
       {{1, "Good", "Unclosed quote", 0, At(1, 0, 0), "song.mp3"},
        {2, "Bad time is skipped", "Unclosed quote", At(1, 0, 0), At(3, 0, 74), "song.mp3"},
        {5, "Last", "Unclosed quote", At(3, 0, 74), -1, "song.mp3"}}},
      {"cp1251.cue",
       "Группа крови",
       {{1, "Группа крови", "Кино", 0, At(4, 46, 0), "Кино - Группа крови.flac"},
        {2, "Закрой за мной дверь, я ухожу", "Кино", At(4, 46, 0), At(9, 2, 0), "Кино - Группа крови.flac"},
        {3, "Война", "Кино", At(9, 2, 0), At(13, 5, 0), "Кино - Группа крови.flac"},
        {4, "Спокойная ночь", "Кино", At(13, 5, 0), -1, "Кино - Группа крови.flac"}}},
      {"shift_jis.cue",
       "夏の日の思い出と青い海のうた",
       {{1, "夏の終わりに聞こえる静かな波の音", "山下達郎", 0, At(5, 0, 0), "イメージ.flac"},
        {2, "遠い街の灯りと雨の夜の物語", "山下達郎", At(5, 0, 0), At(10, 0, 0), "イメージ.flac"},
        {3, "さよならの前にもう一度だけ", "山下達郎", At(10, 0, 0), -1, "イメージ.flac"}}},
      {"gbk.cue",
       "只爱陌生人的歌曲集合",
       {{1, "我们都是这样长大的朋友", "王菲", 0, At(4, 10, 0), "专辑.flac"},
        {2, "在那遥远的地方有一个美丽的故事", "王菲", At(4, 10, 0), At(8, 20, 0), "专辑.flac"},
        {3, "给自己的一封信和明天的希望", "王菲", At(8, 20, 0), -1, "专辑.flac"}}},
      {"utf16_bom.cue", "Überall", {{1, "Één", "Björk Ängström", 0, -1, "a.flac"}}},
      {"no_audio.cue", "", {}},
  };
  return cases;
}

TEST(CueSheet, CorpusGivesTheStoredParts) {
  for (const TSheetCase& c : Corpus()) {
    SCOPED_TRACE(c.sheet);
    // Reads the file's bytes, parses them into a sheet and splits that into parts. The sheets in
    // other encodings must come out as the UTF-8 texts listed above.
    const std::vector<TCuePart> parts = CueParts(ParseCueSheet(ReadWholeFile(kCueDir + c.sheet)));
    ASSERT_EQ(parts.size(), c.parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
      SCOPED_TRACE(i);
      const TPartRow& want = c.parts[i];
      EXPECT_EQ(parts[i].Number, want.number);
      EXPECT_EQ(parts[i].Title, want.title);
      EXPECT_EQ(parts[i].Performer, want.performer);
      EXPECT_EQ(parts[i].Album, c.album);
      EXPECT_EQ(parts[i].Start, want.start);
      EXPECT_EQ(parts[i].End, want.end);
      EXPECT_EQ(parts[i].File, want.file);
    }
  }
}

TEST(CueSheet, KeepsDiscAndTrackInformation) {
  const TCueSheet sheet = ParseCueSheet(ReadWholeFile(kCueDir + "single_file_pregaps.cue"));
  EXPECT_EQ(sheet.Genre, "Progressive Rock");
  EXPECT_EQ(sheet.Date, "1994");
  EXPECT_EQ(sheet.Comment, "ExactAudioCopy v1.6");
  EXPECT_EQ(sheet.Catalog, "0724383003326");
  // Remarks keep their file order as key and value pairs; the fifth one is the album gain.
  ASSERT_EQ(sheet.Remarks.size(), 6u);
  EXPECT_EQ(sheet.Remarks[4], (std::pair<std::string, std::string>{"REPLAYGAIN_ALBUM_GAIN", "-7.89 dB"}));
  ASSERT_EQ(sheet.Tracks.size(), 3u);
  const TCueTrack& first = sheet.Tracks[0];
  EXPECT_EQ(first.Songwriter, "A. Writer");
  EXPECT_EQ(first.Isrc, "GBAYE9400001");
  EXPECT_EQ(first.Flags, "DCP");
  EXPECT_EQ(first.Remarks.at(0).first, "REPLAYGAIN_TRACK_GAIN");
  EXPECT_EQ(sheet.Tracks[1].Flags, "DCP PRE");
  // The pregap lies before Start. The first corpus part of this sheet ends at this Start, not at
  // the pregap, so the gap plays with the part before.
  EXPECT_EQ(sheet.Tracks[1].Pregap, At(3, 58, 40));
  EXPECT_EQ(sheet.Tracks[1].Start, At(4, 0, 12));
  // The genre, date and comment reach every part.
  const std::vector<TCuePart> parts = CueParts(sheet);
  EXPECT_EQ(parts[2].Genre, "Progressive Rock");
  EXPECT_EQ(parts[2].Date, "1994");
  EXPECT_EQ(parts[2].Comment, "ExactAudioCopy v1.6");
}

TEST(CueSheet, LineEndingsAndByteOrderMarksDoNotMatter) {
  // INDEX 01 00:01:02 is 75 + 2 = 77 frames, the Start checked below.
  const std::string lf = "TITLE \"A\"\nFILE \"x.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"T\"\n    INDEX 01 00:01:02\n";
  std::string crlf, cr;
  for (char ch : lf) {
    crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    cr += ch == '\n' ? '\r' : ch;
  }
  // The same sheet with LF, CRLF and lone CR line ends, and with a UTF-8 byte order mark in front.
  for (const std::string& text : {lf, crlf, cr, "\xEF\xBB\xBF" + crlf}) {
    const std::vector<TCuePart> parts = CueParts(ParseCueSheet(text));
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].Album, "A");
    EXPECT_EQ(parts[0].Title, "T");
    EXPECT_EQ(parts[0].Start, 77);
  }
}

TEST(CueSheet, TimesAndSamples) {
  struct {
    const char* text;
    int64_t frames;
  } times[] = {{"00:00:00", 0}, {"01:02:03", 4653}, {"99:59:74", At(99, 59, 74)}, {"120:00:00", At(120, 0, 0)},
               {"00:60:00", -1}, {"00:00:75", -1},  {"00:00", -1},                 {"aa:00:00", -1},
               {"-1:00:00", -1}, {"", -1}};
  // Minutes may go past 99. Seconds of 60 or more, frames of 75 or more, a missing field,
  // non-digits, a sign and empty text each give -1.
  for (const auto& t : times) EXPECT_EQ(ParseCueTime(t.text), t.frames) << t.text;
  // A frame is a 75th of a second: 44100 / 75 = 588 samples, 48000 / 75 = 640, and 32000 / 75 =
  // 426.67, cut to 426.
  EXPECT_EQ(CueFramesToSamples(1, 44100), 588);
  EXPECT_EQ(CueFramesToSamples(75, 48000), 48000);
  EXPECT_EQ(CueFramesToSamples(At(74, 0, 0), 96000), int64_t{74} * 60 * 96000);
  EXPECT_EQ(CueFramesToSamples(1, 32000), 426);  // not a whole number of samples: rounded down
}

TEST(CueHandler, FindsTheImageUnderAnotherExtensionAndCountsInItsSamples) {
  std::vector<std::string> asked;
  // The callback is how the handler learns the image's sample rate. Recording each argument shows
  // which file it resolved and how often it asked.
  Tvrl_playlist_cue handler([&](const std::string& image) {
    asked.push_back(image);
    return 48000u;
  });
  handler.ReadPlaylist(kCueDir + "image_29400.cue");
  const TTrackArray& tracks = handler.Tracks();
  ASSERT_EQ(tracks.size(), 3u);
  EXPECT_EQ(asked, std::vector<std::string>{kCueDir + "image_29400.flac"});  // once per image
  // At 48000 Hz a frame is 640 samples, so frames 17 and 35 of the sheet become samples 10880 and
  // 22400.
  const int64_t want[][2] = {{0, 17 * 640}, {17 * 640, 35 * 640}, {35 * 640, -1}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(tracks[i]->FileName(), kCueDir + "image_29400.flac");
    EXPECT_EQ(tracks[i]->SheetPath(), kCueDir + "image_29400.cue");
    EXPECT_EQ(tracks[i]->StartSample(), want[i][0]);
    EXPECT_EQ(tracks[i]->EndSample(), want[i][1]);
    EXPECT_EQ(tracks[i]->SampleRate(), "48000");
    EXPECT_EQ(tracks[i]->TrackNumber(), i + 1);
    EXPECT_EQ(tracks[i]->Album(), "Image");
    EXPECT_EQ(tracks[i]->Artist(), "Sweeper");
    EXPECT_TRUE(tracks[i]->HasTag());
  }
  EXPECT_EQ(tracks[1]->Title(), "Middle");
}

TEST(CueHandler, ImageLookup) {
  test::TempDir dir;
  const std::string folder = dir.Path() + "/";
  dir.Write("rip.flac", "x");
  dir.Write("exact.wav", "x");
  dir.Write("Upper.APE", "x");
  // An existing exact name wins. Otherwise a file with the same stem and another extension is
  // taken, whatever the case of that extension.
  EXPECT_EQ(Tvrl_playlist_cue::FindImage("exact.wav", folder), folder + "exact.wav");
  EXPECT_EQ(Tvrl_playlist_cue::FindImage("rip.wav", folder), folder + "rip.flac");
  EXPECT_EQ(Tvrl_playlist_cue::FindImage("Upper.wav", folder), folder + "Upper.APE");
  // Only the name of a Windows-style path is used, looked up in the sheet's folder.
  EXPECT_EQ(Tvrl_playlist_cue::FindImage("C:\\Rips\\rip.wav", folder), folder + "rip.flac");
  // A path that already exists is returned as given, and the folder is ignored.
  EXPECT_EQ(Tvrl_playlist_cue::FindImage(folder + "exact.wav", "/elsewhere/"), folder + "exact.wav");
  // When nothing is found, the name is still joined to the folder, so the caller gets a path even
  // though no such file exists.
  EXPECT_EQ(Tvrl_playlist_cue::FindImage("gone.wav", folder), folder + "gone.wav");
}

TEST(CueHandler, ASheetWithoutAudioIsAnErrorNamingIt) {
  Tvrl_playlist_cue handler;
  const std::string path = kCueDir + "no_audio.cue";
  try {
    handler.ReadPlaylist(path);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Cue sheet \"" + path + "\" holds no audio track.");
  }
  // A sheet that can't be read throws the same exception type.
  EXPECT_THROW(handler.ReadPlaylist(kCueDir + "missing.cue"), std::runtime_error);
}

// A row for part of /m/image.flac, taken from the given sheet with the given sample range.
TrackRef Part(const std::string& sheet, int64_t start, int64_t end) {
  TrackRef t = NewTrack();
  t->SetFileName("/m/image.flac");
  t->SetSheetPath(sheet);
  t->SetRange(start, end);
  return t;
}

// A row for a whole file, with no sheet and no range set.
TrackRef Whole(const std::string& path) {
  TrackRef t = NewTrack();
  t->SetFileName(path);
  return t;
}

TEST(SheetEntries, EachRunOfASheetIsNamedOnce) {
  const TTrackArray rows = {Whole("/m/a.mp3"), Part("/m/x.cue", 0, 5), Part("/m/x.cue", 5, 9), Part("/m/x.cue", 9, -1),
                            Whole("/m/b.mp3"), Part("/m/y.cue", 0, -1), Part("/m/x.cue", 0, 5)};
  std::vector<std::string> names;
  for (const TrackRef& t : SheetEntries(rows)) names.push_back(t->FileName());
  // Consecutive parts of one sheet collapse into a single entry named by the sheet's path. x.cue
  // coming back after other rows gives a second entry.
  EXPECT_EQ(names, (std::vector<std::string>{"/m/a.mp3", "/m/x.cue", "/m/b.mp3", "/m/y.cue", "/m/x.cue"}));
}

// Saving a tab as a playlist and opening it again gives the same rows with
// the same ranges, in every playlist format.
TEST(SheetEntries, PlaylistRoundTripKeepsTheParts) {
  test::TempDir dir;
  const std::string sheet = dir.Write("album.cue", ReadWholeFile(kCueDir + "image_29400.cue"));
  dir.Write("image_29400.flac", ReadWholeFile(kCueDir + "image_29400.flac"));
  const std::string other = dir.Write("other.mp3", "x");
  Tvrl_playlist_manager manager;
  TTrackArray parts;
  // Loading a sheet through the manager turns it into its three parts.
  manager.LoadPlaylist(sheet, parts);
  ASSERT_EQ(parts.size(), 3u);
  TTrackArray rows = {Whole(other)};
  rows.insert(rows.end(), parts.begin(), parts.end());
  for (const char* ext : {"m3u", "pls", "wpl"}) {
    SCOPED_TRACE(ext);
    const std::string list = dir.File(std::string("list.") + ext);
    manager.SavePlaylist(list, rows);
    TTrackArray back;
    manager.LoadPlaylist(list, back);
    ASSERT_EQ(back.size(), rows.size());
    // The plain mp3 must come back as a whole file, not as a part with a range.
    EXPECT_FALSE(back[0]->IsPart());
    for (size_t i = 1; i < rows.size(); ++i) {
      EXPECT_EQ(back[i]->FileName(), rows[i]->FileName());
      EXPECT_EQ(back[i]->StartSample(), rows[i]->StartSample());
      EXPECT_EQ(back[i]->EndSample(), rows[i]->EndSample());
      EXPECT_EQ(back[i]->Title(), rows[i]->Title());
    }
  }
  // A sheet is never written.
  manager.SavePlaylist(dir.File("out.cue"), rows);
  EXPECT_FALSE(FileExists(dir.File("out.cue")));
}

TEST(SheetTabset, RangesRoundTripAndWholeFilesHaveNone) {
  test::TempDir dir;
  const std::string path = dir.File("tabset.xml");
  Ttab tab;
  tab.SetName("t");
  tab.AddTrack(Part("/m/x.cue", 0, 9996));
  tab.AddTrack(Part("/m/x.cue", 20580, -1));
  tab.AddTrack(Whole("/m/a.mp3"));
  {
    Tvrl_tabset_saver saver(path);
    saver.AddTab(tab);
    saver.SaveTabs();
  }
  const std::string text = test::ReadFile(path);
  // Ranges are written as sample attributes beside the sheet path, and an end of -1 is written out
  // as is.
  EXPECT_NE(text.find("start=\"20580\" end=\"-1\" sheet=\"/m/x.cue\""), std::string::npos);
  Tvrl_tabset_saver saver(path);
  saver.LoadTabs();
  ASSERT_EQ(saver.TabCount(), 1u);
  const Ttab& back = saver.Tab(0);
  ASSERT_EQ(back.TrackCount(), 3u);
  // Each loaded row must equal the saved one in every value, ranges and sheet included.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(*back.Track(i), *tab.Track(i)) << i;
  EXPECT_FALSE(back.Track(2)->IsPart());
}

TEST(SheetTabset, ARangeThatMakesNoSenseLoadsAsTheWholeFile) {
  test::TempDir dir;
  // A non-numeric or negative start, an empty range where start equals end, and a missing start
  // each make the row load without a range.
  for (const char* range : {"start=\"x\" end=\"5\"", "start=\"-3\" end=\"5\"", "start=\"9\" end=\"9\"", "end=\"5\""}) {
    const std::string path = dir.Write("t.xml", std::string("<SavedTabset Client=\"Vorlamp\"><tab name=\"a\">"
                                                            "<track track=\"1\" playtimeseconds=\"0\" path=\"/a.flac\" ") +
                                                    range + "/></tab></SavedTabset>");
    Tvrl_tabset_saver saver(path);
    saver.LoadTabs();
    ASSERT_EQ(saver.TabCount(), 1u);
    EXPECT_FALSE(saver.Tab(0).Track(0)->IsPart()) << range;
  }
}

TEST(SheetTracks, AnImageBesideItsSheetIsAddedOnce) {
  const std::vector<std::string> paths = {kCueDir + "image_29400.flac", kCueDir + "image_29400.cue", "/m/other.mp3"};
  // The image is dropped because its sheet is in the same list, so its audio is added only through
  // the sheet's parts.
  EXPECT_EQ(WithoutSheetImages(paths), (std::vector<std::string>{kCueDir + "image_29400.cue", "/m/other.mp3"}));
}

// A sheet inside the image: each kind gives the image's three tracks, with
// the image as their file and their sheet.
TEST(SheetTracks, SheetsInsideImagesGiveTheirTracks) {
  const struct {
    const char* image;
    bool titled;  // the cue sheet block of a FLAC file holds no texts
  } cases[] = {{"embedded_comment_29400.flac", true}, {"embedded_block_29400.flac", false},
               {"embedded_ape_29400.wv", true}};
  Tvrl_multicomposer composer;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image);
    const std::string image = kCueDir + c.image;
    // Expanding a whole-file row and expanding the path must both find the sheet inside the image
    // and give the same parts.
    for (const TTrackArray& tracks : {ExpandSheetEntries({Whole(image)}), ExpandPath(image, composer)}) {
      ASSERT_EQ(tracks.size(), 3u);
      // Sample positions at 44100 Hz: with 588 samples per frame, 9996 is frame 17 and 20580 is
      // frame 35.
      const int64_t want[][2] = {{0, 9996}, {9996, 20580}, {20580, -1}};
      for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(tracks[i]->FileName(), image);
        EXPECT_EQ(tracks[i]->SheetPath(), image);
        EXPECT_EQ(tracks[i]->StartSample(), want[i][0]);
        EXPECT_EQ(tracks[i]->EndSample(), want[i][1]);
        EXPECT_EQ(tracks[i]->TrackNumber(), i + 1);
      }
      EXPECT_EQ(tracks[1]->Title(), c.titled ? "Middle" : "");
    }
  }
  // An image without a sheet is one row.
  const TTrackArray plain = ExpandPath(kCueDir + "image_29400.flac", composer);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_FALSE(plain[0]->IsPart());
}

TEST(SheetTracks, AddedSheetRowsCarryTheImageInformationAndTheirOwnLength) {
  Tvrl_multicomposer composer;
  const TTrackArray tracks = ExpandPath(kCueDir + "image_29400.cue", composer);
  ASSERT_EQ(tracks.size(), 3u);
  for (const TrackRef& t : tracks) {
    EXPECT_EQ(t->SampleRate(), "44100");
    EXPECT_EQ(t->ChannelMode(), "Stereo");
  }
  EXPECT_EQ(tracks[0]->Title(), "Low");
  // The length is the range's; the last part's is what the image has left.
  TrackRef ranged = Part("/m/x.cue", 44100, 44100 * 4 + 20000);
  ranged->SetFileName(kCueDir + "image_29400.flac");
  // From 44100 to 196400 the part is 152300 samples, 3.45 s at 44100 Hz, shown as 3 and 00:00:03.
  EXPECT_EQ(ComposePart(ranged, composer)->Duration(), 3);
  EXPECT_EQ(ComposePart(ranged, composer)->DurationText(), "00:00:03");
  ranged->SetRange(0, -1);
  // With an open end, the length is what the image holds from 0. Here 0.67 s shows as 1, while
  // 3.45 s above showed as 3.
  EXPECT_EQ(ComposePart(ranged, composer)->Duration(), 1);  // 0.67 s
  // A sheet that gives nothing is a row holding only its path.
  const TTrackArray none = ExpandPath(kCueDir + "no_audio.cue", composer);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0]->FileName(), kCueDir + "no_audio.cue");
  EXPECT_FALSE(none[0]->IsPart());
}

}  // namespace
}  // namespace vrl
