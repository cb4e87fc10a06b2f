/*
 * Tests the playlist rows, the word filter, and the classes that keep edits and closed tabs.
 * Tracks are built from TTrackText tables or from strings of letters. Each track carries a
 * one-character label in its comment, so Labels turns the row order into a string that the tests
 * compare against an expected order. Tests that shuffle pass test::SeededDraw, so random play
 * orders come out the same on every run. Most tests build a new Tvrl_playlist_rows for each case,
 * so no state is shared between cases.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "playlist/vrl_playlist_filter.h"
#include "playlist/vrl_playlist_rows.h"
#include "tests/playlist/seeded_draw.h"

namespace vrl {
namespace {

// One row of a track table; label becomes the track's comment, and a trackNumber or duration of 0
// is what the sort tables treat as empty.
struct TTrackText {
  const char *label, *title, *artist, *album, *file;
  int32_t trackNumber, duration;
};

TrackRef MakeTrack(const TTrackText& t) {
  TrackRef track = NewTrack();
  // *t.title reads the first character, so a track counts as tagged only when its title or artist
  // is non-empty; both pointers must be non-null.
  track->SetHasTag(*t.title || *t.artist);
  track->SetTitle(t.title);
  track->SetArtist(t.artist);
  track->SetAlbum(t.album);
  track->SetFileName(t.file);
  track->SetTrackNumber(t.trackNumber);
  track->SetDuration(t.duration);
  track->SetComment(t.label);  // the label names the row in the results
  return track;
}

TTrackArray MakeTracks(const std::vector<TTrackText>& texts) {
  TTrackArray tracks;
  for (const TTrackText& t : texts) tracks.push_back(MakeTrack(t));
  return tracks;
}

// The rows' labels in row order.
std::string Labels(const Tvrl_playlist_rows& rows) {
  std::string labels;
  // Each label is one character, so position i of the result is row i; a longer label would shift
  // every later position.
  for (int32_t i = 0; i < rows.RowCount(); ++i) labels += rows.Row(i).Track->Comment();
  return labels;
}

// Builds one untagged track per character, named "/m/<c>.mp3", so repeated letters share a file
// name, which is what RemoveDuplicates compares.
TTrackArray Letters(const std::string& letters) {
  TTrackArray tracks;
  for (char c : letters) tracks.push_back(MakeTrack({std::string(1, c).c_str(), "", "", "", "", 0, 0}));
  for (size_t i = 0; i < letters.size(); ++i) {
    tracks[i]->SetComment(std::string(1, letters[i]));
    tracks[i]->SetFileName("/m/" + std::string(1, letters[i]) + ".mp3");
  }
  return tracks;
}

// Numbers in texts by value, case ignored, empty fields last, ties kept in
// their order (B and D share the artist "alpha").
const std::vector<TTrackText> kSortTab = {
    {"A", "Track 10", "beta", "Album", "/m/b/x10.mp3", 1, 200},
    {"B", "track 2", "Alpha", "Album", "/m/a/x2.mp3", 3, 300},
    {"C", "", "", "", "/m/z.mp3", 0, 0},
    {"D", "Track 1", "alpha", "Zed", "/m/a/X1.mp3", 2, 150},
};

// Worked orders: by title, "Track 1" (D) < "track 2" (B) < "Track 10" (A), because digit runs
// compare by value and case is ignored, and the empty C goes last. By track number and by length,
// C's 0 goes last as an empty field. By artist, B and D tie on "alpha" and keep B first.
TEST(PlaylistTools, SortByEachKey) {
  const struct {
    TSortKey key;
    const char* result;
  } cases[] = {
      {skTitle, "DBAC"},    {skArtist, "BDAC"}, {skAlbum, "ABDC"},  {skTrackNumber, "ADBC"},
      {skFileName, "DBAC"}, {skFolder, "CDBA"}, {skLength, "DABC"}, {skReverse, "DCBA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << int(c.key));
    Tvrl_playlist_rows rows;
    rows.AddTracks(MakeTracks(kSortTab));
    // Row 1 (B) is made current and playing, so each sort must carry both the cursor and the
    // playing image along with B's track.
    rows.SetCurrent(1);
    rows.SetPlaying(true);
    const TrackRef current = rows.CurrentTrack();

    rows.Sort(c.key);

    EXPECT_EQ(Labels(rows), c.result);
    EXPECT_EQ(rows.CurrentTrack(), current) << "the current track stays current";
    EXPECT_EQ(rows.PlayPosition(), rows.GetCurrentIndex());
    EXPECT_EQ(rows.Row(rows.GetCurrentIndex()).ImageIndex, 1) << "the playing image goes with its track";
    // Captions are renumbered by position after any sort, so rows 0 and 3 always read #1 and #4
    // whatever moved.
    EXPECT_EQ(rows.Caption(0) + rows.Caption(3), "#1#4");
    EXPECT_EQ(rows.History().UndoText(), "Undo Sort");
  }
}

// The ranker gets one text per row and returns one rank per row, and lower ranks go first. Worked:
// the negated title lengths are A -8, B -7, D -7, C 0. The tie between B and D keeps their table
// order, which gives ABDC.
TEST(PlaylistTools, SortUsesTheSuppliedRanker) {
  Tvrl_playlist_rows rows;
  rows.AddTracks(MakeTracks(kSortTab));
  // Longest title first: the ranker, not the plain order, decides.
  rows.Sort(skTitle, [](const std::vector<std::string_view>& texts) {
    std::vector<int32_t> ranks;
    for (std::string_view t : texts) ranks.push_back(-static_cast<int32_t>(t.size()));
    return ranks;
  });
  EXPECT_EQ(Labels(rows), "ABDC");
}

// The cases cover digit runs by value ("a01" equals "a1"), case ignored, empty before non-empty, a
// prefix before its extension, and a 20-digit run that still ranks above "1".
TEST(PlaylistTools, PlainComparison) {
  const struct {
    const char *a, *b;
    int sign;
  } cases[] = {
      {"Track 2", "Track 10", -1}, {"track 2", "TRACK 2", 0}, {"a01", "a1", 0},  {"a1b", "a1a", 1},
      {"", "a", -1},               {"10", "9", 1},            {"x", "x1", -1}, {"99999999999999999999", "1", 1},
  };
  for (const auto& c : cases) {
    const int r = ComparePlain(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    // Checks the reversed call agrees for positive results only; equal and negative cases are
    // covered by the first check.
    EXPECT_EQ(-ComparePlain(c.b, c.a) > 0, c.sign > 0) << c.b << " vs " << c.a;
  }
}

// Worked for "aabacb" with current row 3: the rows are a0 a1 b2 a3 c4 b5. The current a3 is kept
// and a0 and a1 go. The first b (b2) stays and b5 goes, which leaves "bac" with 3 removed.
TEST(PlaylistTools, RemoveDuplicatesKeepsTheCurrentRowOfItsSet) {
  const struct {
    const char* rows;
    int32_t current;
    const char* result;
    int32_t removed;
  } cases[] = {
      {"aabacb", -1, "abc", 3},
      {"aabacb", 3, "bac", 3},  // the current "a" stays where it is
      {"abc", 1, "abc", 0},
      {"", -1, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    Tvrl_playlist_rows rows;
    rows.AddTracks(Letters(c.rows));
    if (c.current >= 0) rows.SetCurrent(c.current);
    const TrackRef current = rows.CurrentTrack();
    const uint64_t edits = rows.History().Count();

    EXPECT_EQ(rows.RemoveDuplicates(), c.removed);

    EXPECT_EQ(Labels(rows), c.result);
    EXPECT_EQ(rows.CurrentTrack(), current);
    // A call that removes nothing must leave the history untouched, so Undo would not step over an
    // empty edit.
    EXPECT_EQ(rows.History().Count(), edits + (c.removed > 0 ? 1 : 0)) << "nothing removed is no edit";
    // After removal the last caption equals the row count, showing the captions were renumbered.
    if (rows.RowCount() > 0) EXPECT_EQ(rows.Caption(rows.RowCount() - 1), "#" + std::to_string(rows.RowCount()));
  }
}

// Rows 1 and 3 share a file with different tags, and rows 1 and 2 share tags with different files.
// Only the shared file counts, so row 3 goes.
TEST(PlaylistTools, DuplicatesAreTheSameFileNotTheSameTags) {
  Tvrl_playlist_rows rows;
  TTrackArray tracks = MakeTracks({{"1", "Same", "Same", "", "/m/one.mp3", 1, 1},
                                   {"2", "Same", "Same", "", "/m/two.mp3", 1, 1},
                                   {"3", "Other", "", "", "/m/one.mp3", 0, 0}});
  rows.AddTracks(tracks);
  EXPECT_EQ(rows.RemoveDuplicates(), 1);
  EXPECT_EQ(Labels(rows), "12");
}

// The rows are: an existing file, a missing one, http and HTTPS addresses, a folder and an empty
// name. The pid in the folder name keeps parallel runs apart.
TEST(PlaylistTools, RemoveDeadEntriesKeepsFilesAndStreamAddresses) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("vrl_dead_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string alive = (dir / "alive.mp3").string();
  // Writes one byte so the file exists on disk.
  std::ofstream(alive) << "x";
  Tvrl_playlist_rows rows;
  rows.AddTracks(MakeTracks({{"a", "", "", "", alive.c_str(), 0, 0},
                             {"g", "", "", "", (dir / "gone.mp3").c_str(), 0, 0},
                             {"h", "", "", "", "http://radio.example/live", 0, 0},
                             {"H", "", "", "", "HTTPS://radio.example/x", 0, 0},
                             {"d", "", "", "", dir.c_str(), 0, 0},  // a folder is no file
                             {"e", "", "", "", "", 0, 0}}));

  // A file the caller will not have looked at (one on a slow mount) stays.
  const std::string gone = (dir / "gone.mp3").string();
  std::vector<std::string> unseenAsked;
  // The callback is asked once per non-address row (a, g, d, e) and returns true for gone.mp3.
  // That row is left alone, so only the folder and the empty name are removed, which makes 2.
  EXPECT_EQ(rows.RemoveDeadEntries([&](const std::string& name) {
    unseenAsked.push_back(name);
    return name == gone;
  }),
            2);
  EXPECT_EQ(Labels(rows), "aghH");
  EXPECT_EQ(unseenAsked.size(), 4u) << "asked for every row but the addresses";

  // Without the callback the missing file is checked too and is removed.
  EXPECT_EQ(rows.RemoveDeadEntries(), 1);
  EXPECT_EQ(Labels(rows), "ahH");
  EXPECT_EQ(rows.History().UndoText(), "Undo Remove Dead Entries");
  std::filesystem::remove_all(dir);
}

// Every edit of rows is taken back exactly and made again exactly.
TEST(PlaylistTools, UndoAndRedoEveryEdit) {
  // Each case names its edit exactly as the history's undo and redo texts must read.
  const struct {
    const char* name;
    std::function<void(Tvrl_playlist_rows&)> edit;
  } cases[] = {
      {"Add", [](Tvrl_playlist_rows& rows) { rows.AddTracks(Letters("xy")); }},
      {"Remove",
       [](Tvrl_playlist_rows& rows) {
         // Turns row 3 off and rows 0, 2 and 5 on with no focus row, so RemoveRows(false) removes
         // those three.
         rows.UserSetSelectedRows({3}, {0, 2, 5}, -1);  // not the current row
         rows.RemoveRows(false);
       }},
      {"Remove All", [](Tvrl_playlist_rows& rows) { rows.RemoveRows(true); }},
      {"Sort", [](Tvrl_playlist_rows& rows) { rows.Sort(skFileName); }},
      {"Move",
       [](Tvrl_playlist_rows& rows) {
         // Selects rows 4 and 1 and moves them to the top.
         rows.UserSetSelectedRows({}, {4, 1}, -1);
         rows.MoveSelectedRows(0);
       }},
      {"Remove Duplicates", [](Tvrl_playlist_rows& rows) { rows.RemoveDuplicates(); }},
      {"Remove Dead Entries", [](Tvrl_playlist_rows& rows) { rows.RemoveDeadEntries(); }},
  };
  // Runs every edit in plain and in random mode, so undo must also restore the shuffled play
  // order.
  for (const int32_t mode : {pmDefault, pmRandom}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", mode " << mode);
      Tvrl_playlist_rows rows(test::SeededDraw());
      rows.SetPlayMode(mode);
      // "dbeacab" repeats a and b, so Remove Duplicates has work to do, and row 3 (a) is current.
      rows.AddTracks(Letters("dbeacab"));
      rows.SetCurrent(3);
      const TrackRef current = rows.CurrentTrack();
      const std::string before = Labels(rows);
      const std::vector<int32_t> orderBefore = rows.PlayOrder().Order();

      c.edit(rows);
      const std::string after = Labels(rows);
      // Every edit must change the order, otherwise the undo checks below would prove nothing.
      ASSERT_NE(after, before);
      EXPECT_EQ(rows.History().UndoText(), std::string("Undo ") + c.name);

      ASSERT_TRUE(rows.Undo());
      EXPECT_EQ(Labels(rows), before);
      EXPECT_EQ(rows.History().RedoText(), std::string("Redo ") + c.name);
      if (std::string(c.name) == "Sort") {
        EXPECT_EQ(rows.CurrentTrack(), current);
        EXPECT_EQ(rows.PlayOrder().Order(), orderBefore) << "the shuffled pass comes back as it was";
      }
      // Redo and then a second Undo show that the stored edit can be replayed more than once.
      ASSERT_TRUE(rows.Redo());
      EXPECT_EQ(Labels(rows), after);
      ASSERT_TRUE(rows.Undo());
      EXPECT_EQ(Labels(rows), before);
      EXPECT_EQ(rows.Caption(rows.RowCount() - 1), "#" + std::to_string(rows.RowCount()));
      // The last two take the current row too: it has no track to follow.
      const std::string name = c.name;
      if (name != "Remove All" && name != "Remove Dead Entries") EXPECT_EQ(rows.CurrentTrack(), current);
    }
  }
}

// Trace: add "cab", sort by file to "abc", add "d" to "abcd", reverse to "dcba". Four undos step
// back through abcd, abc, cab and "", and a fifth fails.
TEST(PlaylistTools, UndoStepsBackThroughSeveralEditsAndANewEditEndsRedo) {
  Tvrl_playlist_rows rows;
  EXPECT_FALSE(rows.Undo());
  EXPECT_EQ(rows.History().UndoText(), "Undo");
  rows.AddTracks(Letters("cab"));
  rows.Sort(skFileName);
  rows.AddTracks(Letters("d"));
  rows.Sort(skReverse);
  EXPECT_EQ(Labels(rows), "dcba");
  const char* steps[] = {"abcd", "abc", "cab", ""};
  for (const char* expected : steps) {
    ASSERT_TRUE(rows.Undo());
    EXPECT_EQ(Labels(rows), expected);
  }
  EXPECT_FALSE(rows.Undo());
  // After two redos the rows read "abc". A new sort then drops the redo steps that were still
  // kept.
  ASSERT_TRUE(rows.Redo());
  ASSERT_TRUE(rows.Redo());
  rows.Sort(skReverse);
  EXPECT_FALSE(rows.Redo()) << "a new edit ends what could be redone";
  EXPECT_EQ(Labels(rows), "cba");
  const size_t edits = rows.History().Count();
  rows.Sort(skReverse);
  ASSERT_EQ(Labels(rows), "abc");
  // Sorting rows that are already in that order records nothing, so the count rises only by the
  // reverse before it.
  rows.Sort(skFileName);  // already in order: no edit
  EXPECT_EQ(rows.History().Count(), edits + 1);
}

// Runs kMaxEdits + 10 reversals; the oldest ten are dropped, so the count stays at the cap.
TEST(PlaylistTools, HistoryIsBounded) {
  Tvrl_playlist_rows rows;
  rows.AddTracks(Letters("ab"));
  for (size_t i = 0; i < Tvrl_edit_history::kMaxEdits + 10; ++i) rows.Sort(skReverse);
  EXPECT_EQ(rows.History().Count(), Tvrl_edit_history::kMaxEdits);
  // One sort keeps one order array, not copies of the tracks.
  EXPECT_EQ(rows.History().Weight(), Tvrl_edit_history::kMaxEdits * 3);

  // Each edit holds kMaxWeight / 2 positions. Two of them together already weigh too much, so each
  // new record pushes out every older one.
  Tvrl_edit_history history;
  for (int i = 0; i < 3; ++i) {
    TRowEdit big;
    big.Name = "Big";
    big.Positions.resize(Tvrl_edit_history::kMaxWeight / 2);
    history.Record(std::move(big));
  }
  EXPECT_EQ(history.Count(), 1u) << "the oldest go once the kept arrays grow too large";
}

// Row 0 is replaced by a new record for the same file, and undo then redo must bring back that new
// record.
TEST(PlaylistTools, RenewedTracksReachTheHistory) {
  Tvrl_playlist_rows rows;
  rows.AddTracks(Letters("ab"));
  TrackRef fresh = MakeTrack({"A", "", "", "", "/m/a.mp3", 0, 0});
  rows.ReplaceTracks({fresh});
  rows.Undo();
  rows.Redo();
  EXPECT_EQ(rows.Row(0).Track, fresh) << "a redo brings the re-read record back, not the old one";
}

// Closed tabs and history edits share one stamp sequence, so the window can compare the newest of
// each and undo whichever came last.
TEST(PlaylistTools, ClosedTabsComeBackNewestFirst) {
  Tvrl_closed_tabs closed;
  Tvrl_edit_history history;
  closed.Push({"one", 0, Letters("a"), 0});
  history.Record({TRowEdit::Insert, false, "Add", {0}, Letters("b"), 0});
  closed.Push({"two", 3, Letters("bc"), 0});
  EXPECT_GT(closed.NewestStamp(), history.UndoStamp()) << "the window undoes the newest of both";
  // Pop returns the newest tab with its name, index and tracks.
  const TClosedTab tab = closed.Pop();
  EXPECT_EQ(tab.Name, "two");
  EXPECT_EQ(tab.Index, 3);
  EXPECT_EQ(tab.Tracks.size(), 2u);
  EXPECT_LT(closed.NewestStamp(), history.UndoStamp());
  closed.Pop();
  // Popping an empty stack yields a tab with an empty name rather than failing.
  EXPECT_EQ(closed.Pop().Name, "");
  // Pushing past kMaxTabs keeps the count at the cap.
  for (size_t i = 0; i < Tvrl_closed_tabs::kMaxTabs + 3; ++i) closed.Push({"t", 0, {}, 0});
  EXPECT_EQ(closed.Count(), Tvrl_closed_tabs::kMaxTabs);
}

// --- Filter -----------------------------------------------------------------

const std::vector<TTrackText> kFilterTab = {
    {"0", "Blue Monday", "New Order", "Substance", "/m/new order/01 blue.mp3", 1, 1},
    {"1", "Monday Morning", "Fleetwood Mac", "Rumours", "/m/x/mm.flac", 1, 1},
    {"2", "", "", "", "/m/Blue Sky.ogg", 0, 0},
};

// Every whitespace-separated word must occur, case ignored, in the title, artist, album or the
// file name without its folder. "x" matches nothing because only the folder "/m/x" contains it.
// "y.o" matches across "Sky.ogg". An empty or blank query shows all rows.
TEST(PlaylistTools, FilterShowsRowsHoldingEveryWord) {
  const struct {
    const char* query;
    std::vector<int32_t> shown;
  } cases[] = {
      {"", {0, 1, 2}},          {"  \t ", {0, 1, 2}},   {"monday", {0, 1}}, {"MONDAY order", {0}},
      {"blue", {0, 2}},         {"day mor", {1}},       {"sky blue", {2}},  {"x", {}},  // folders do not count
      {"mac rumours", {1}},     {"monday  zzz", {}},    {"y.o", {2}},       {"blue\nmonday", {0}},
  };
  Tvrl_playlist_rows rows;
  rows.AddTracks(MakeTracks(kFilterTab));
  const uint64_t revision = rows.Revision();
  Tvrl_playlist_filter filter;
  for (const auto& c : cases) EXPECT_EQ(filter.ShownRows(rows, c.query), c.shown) << '"' << c.query << '"';
  // Filtering only reads the rows, so their revision counter stays as it was.
  EXPECT_EQ(rows.Revision(), revision) << "filtering changes nothing in the rows";
  EXPECT_TRUE(filter.Matches(*rows.Row(1).Track, "fleetwood"));
}

// After the reverse sort, old rows 2, 1, 0 sit at 0, 1, 2. So "blue" (old 0 and 2) is still {0,
// 2}, and "monday" (old 0 and 1) becomes {1, 2}.
TEST(PlaylistTools, FilterFollowsRowsThatChanged) {
  Tvrl_playlist_rows rows;
  rows.AddTracks(MakeTracks(kFilterTab));
  Tvrl_playlist_filter filter;
  ASSERT_EQ(filter.ShownRows(rows, "blue"), (std::vector<int32_t>{0, 2}));
  rows.Sort(skReverse);
  EXPECT_EQ(filter.ShownRows(rows, "blue"), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(filter.ShownRows(rows, "monday"), (std::vector<int32_t>{1, 2}));
  rows.AddTracks(MakeTracks({{"3", "Blue", "", "", "/m/b.mp3", 0, 0}}));
  EXPECT_EQ(filter.ShownRows(rows, "blue"), (std::vector<int32_t>{0, 2, 3}));
}

TEST(PlaylistTools, FilterFoldsThroughTheSuppliedFunction) {
  // Stands in for the widget side's accent folding: "é" (C3 A9) becomes "e".
  Tvrl_playlist_filter filter([](std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text.substr(i, 2) == "\xC3\xA9") {
        out += 'e';
        ++i;
      } else {
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
      }
    }
    return out;
  });
  Tvrl_playlist_rows rows;
  rows.AddTracks(MakeTracks({{"0", "Caf\xC3\xA9", "", "", "/m/a.mp3", 0, 0}, {"1", "Cafe", "", "", "/m/b.mp3", 0, 0}}));
  EXPECT_EQ(filter.ShownRows(rows, "CAF\xC3\xA9"), (std::vector<int32_t>{0, 1}));
}

// Folding ahead in slices, with the rows changing between slices, ends with
// what a filter that saw only the final rows shows.
TEST(PlaylistTools, FilterPreparedInSlicesFollowsChangesBetweenSlices) {
  // Each entry changes the rows between the first slices of preparation and its last slice; the
  // first entry changes nothing.
  const std::function<void(Tvrl_playlist_rows&)> changes[] = {
      [](Tvrl_playlist_rows&) {},
      [](Tvrl_playlist_rows& rows) { rows.AddTracks(Letters("xyz")); },
      [](Tvrl_playlist_rows& rows) {
        rows.UserSelectOnly(1);
        rows.RemoveRows(false);
      },
      [](Tvrl_playlist_rows& rows) { rows.Sort(skReverse); },
      [](Tvrl_playlist_rows& rows) {
        TTrackArray renewed = rows.GetTracks();
        renewed[2] = MakeTrack({"q", "Renewed", "", "", "/m/q.mp3", 0, 0});
        rows.ReplaceTracks(renewed);
      },
      [](Tvrl_playlist_rows& rows) { rows.RemoveRows(true); },
  };
  const char* const queries[] = {"a", "m", "renewed", "x", "/", ""};
  for (size_t c = 0; c < std::size(changes); ++c) {
    Tvrl_playlist_rows rows;
    rows.AddTracks(Letters("abcdefghijklmnopqrstuvw"));
    Tvrl_playlist_filter prepared;
    // Each Prepare call handles at most 5 rows, so 23 rows are not finished after two calls; it
    // returns true once it is done.
    EXPECT_FALSE(prepared.Prepare(rows, 5));
    EXPECT_FALSE(prepared.Prepare(rows, 5));
    changes[c](rows);
    while (!prepared.Prepare(rows, 5)) {
    }
    for (const char* query : queries) {
      Tvrl_playlist_filter fresh;
      // Compares against a filter that never saw the earlier rows, so results left over from
      // before the change would show up here.
      EXPECT_EQ(prepared.ShownRows(rows, query), fresh.ShownRows(rows, query)) << "change " << c << ", \"" << query << '"';
    }
  }
}

// --- Walking the shown rows -------------------------------------------------------

TEST(PlaylistTools, WalkRowsLimitNextAndPrevious) {
  // Walk rows restrict Next, Previous and First to rows 1, 3 and 4; row 99 is past the end and is
  // never reached. Without repeat, Next stops at the last walk row. With pmRepeat it wraps to the
  // first.
  Tvrl_playlist_rows rows;
  rows.AddTracks(Letters("abcdef"));
  rows.SetCurrent(1);
  rows.SetWalkRows({1, 3, 4, 99});
  rows.Next();
  EXPECT_EQ(rows.GetCurrentIndex(), 3);
  rows.Next();
  EXPECT_EQ(rows.GetCurrentIndex(), 4);
  EXPECT_EQ(rows.PeekNext(), nullptr) << "no shown row after the last";
  rows.Next();
  EXPECT_EQ(rows.GetCurrentIndex(), 4);
  rows.SetPlayMode(pmRepeat);
  EXPECT_EQ(rows.PeekNext(), rows.Row(1).Track);
  rows.Next();
  EXPECT_EQ(rows.GetCurrentIndex(), 1);
  rows.Previous();
  EXPECT_EQ(rows.GetCurrentIndex(), 1) << "nothing shown before the first";
  // Row 5 is not a walk row, so Previous goes to the nearest walk row before it, which is 4.
  rows.SetCurrent(5);
  rows.Previous();
  EXPECT_EQ(rows.GetCurrentIndex(), 4);
  rows.First();
  EXPECT_EQ(rows.GetCurrentIndex(), 1);

  // Adding a track drops the walk rows, because their numbers may no longer match, and Next then
  // goes to row 2.
  rows.AddTracks(Letters("g"));
  EXPECT_FALSE(rows.HasWalkRows()) << "row numbers changed";
  rows.Next();
  EXPECT_EQ(rows.GetCurrentIndex(), 2);
}

// In random mode the walk starts at row 5 and must reach every shown row exactly once before
// PeekNext runs out.
TEST(PlaylistTools, WalkRowsInRandomModeVisitEachShownRowOnce) {
  Tvrl_playlist_rows rows(test::SeededDraw());
  rows.SetPlayMode(pmRandom);
  rows.AddTracks(Letters("abcdefghij"));
  const std::vector<int32_t> shown{0, 2, 5, 7, 8};
  rows.SetCurrent(5);
  rows.SetWalkRows(shown);
  std::vector<int32_t> seen{rows.GetCurrentIndex()};
  while (rows.PeekNext()) {
    rows.Next();
    seen.push_back(rows.GetCurrentIndex());
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, shown);
}

}  // namespace
}  // namespace vrl
