/*
 * Tests Tvrl_playlist_rows, the model behind a playlist view. It covers row texts and captions
 * built from tracks, and a cursor (current row plus play position) that each play mode moves,
 * including a shuffled random order. It also covers removing, moving, sorting and undoing rows,
 * user selection and double clicks routed through request handlers, and the change notices a view
 * receives. The helpers at the top build tracks from file names and read back selection, images
 * and the rows reached by repeated Next, so each test compares plain vectors of row numbers.
 * Random-mode tests pass test::SeededDraw to the constructor so every shuffle is repeatable.
 */
#include "playlist/vrl_playlist_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

#include "tests/playlist/seeded_draw.h"

namespace vrl {
namespace {

// Only the file name is set, so an untagged row shows the file's base name: FileTrack("A")
// displays "A" in column 0.
TrackRef FileTrack(const std::string& file) {
  TrackRef t = NewTrack();
  t->SetFileName(file);
  return t;
}

// Tracks(2) yields /music/t0.mp3 and /music/t1.mp3; a different prefix gives later additions file
// names distinct from the first batch.
TTrackArray Tracks(int32_t n, const std::string& prefix = "/music/t") {
  TTrackArray tracks;
  for (int32_t i = 0; i < n; ++i) tracks.push_back(FileTrack(prefix + std::to_string(i) + ".mp3"));
  return tracks;
}

// The row that holds track, or -1.
int32_t RowOf(const Tvrl_playlist_rows& rows, const TrackRef& track) {
  // std::find compares TrackRef pointers, so this matches the very track object, not another track
  // with the same file name.
  const TTrackArray all = rows.GetTracks();
  auto it = std::find(all.begin(), all.end(), track);
  return it == all.end() ? -1 : static_cast<int32_t>(it - all.begin());
}

// The rows a view shows selected; the index of selected rows must agree.
std::vector<int32_t> Selected(const Tvrl_playlist_rows& rows) {
  std::vector<int32_t> shown;
  for (int32_t i = 0; i < rows.RowCount(); ++i)
    if (rows.IsSelected(i)) shown.push_back(i);
  // SelectedRows is compared with the ascending scan, so the index must list rows in ascending
  // order as well as agree with IsSelected.
  EXPECT_EQ(shown, std::vector<int32_t>(rows.SelectedRows().begin(), rows.SelectedRows().end()));
  return shown;
}

// Tests read image 1 as the playing mark and 0 as an unmarked row.
std::vector<int32_t> Images(const Tvrl_playlist_rows& rows) {
  std::vector<int32_t> images;
  for (int32_t i = 0; i < rows.RowCount(); ++i) images.push_back(rows.Row(i).ImageIndex);
  return images;
}

// Makes exactly the given rows selected, without asking anyone.
void SelectRows(Tvrl_playlist_rows& rows, const std::vector<int32_t>& selected) {
  // Every row is visited, so rows selected earlier but absent from the list are cleared too; tests
  // call this only while no OnSelectRequest handler is set.
  for (int32_t i = 0; i < rows.RowCount(); ++i)
    rows.UserSetSelected(i, std::find(selected.begin(), selected.end(), i) != selected.end());
}

// Follows Next from the current row until the order ends; returns the rows
// visited, the current one first.
std::vector<int32_t> WalkToEnd(Tvrl_playlist_rows& rows) {
  std::vector<int32_t> seen{rows.GetCurrentIndex()};
  // At most RowCount()+1 steps are taken, so a mode that never runs out (Repeat wraps, RepeatOne
  // stays put) still ends; in Default and Random the loop stops when PeekNext returns null.
  for (int32_t i = 0; i <= rows.RowCount() && rows.PeekNext(); ++i) {
    const TrackRef peek = rows.PeekNext();
    rows.Next();
    EXPECT_EQ(rows.CurrentTrack(), peek) << "Next must go where PeekNext pointed";
    seen.push_back(rows.GetCurrentIndex());
  }
  return seen;
}

// Sorted(walk) == Identity(n) is the idiom for "each of the n rows was visited exactly once".
std::vector<int32_t> Sorted(std::vector<int32_t> v) {
  std::sort(v.begin(), v.end());
  return v;
}

std::vector<int32_t> Identity(int32_t n) {
  std::vector<int32_t> v(static_cast<size_t>(n));
  std::iota(v.begin(), v.end(), 0);
  return v;
}

// --- Rows and their texts -------------------------------------------------------

TEST(PlaylistRows, RowTextsComeFromTheTrack) {
  // Columns 0 to 3 hold the display name, duration, full file name and "album (year)". A tagged
  // track shows " artist - title" with a leading space. Without a tag, artist and title are
  // ignored and the name is the file name minus folder and last extension: "/m/x.y/Song.Name.flac"
  // gives "Song.Name", and the dot in the folder x.y is not taken for an extension.
  const struct {
    const char* name;
    bool hasTag;
    const char *artist, *title, *album, *year, *duration, *file;
    std::array<std::string, 4> texts;
  } cases[] = {
      {"tagged", true, "Art", "Tit", "Alb", "1999", "00:03:05", "/m/a.mp3",
       {" Art - Tit", "00:03:05", "/m/a.mp3", "Alb (1999)"}},
      {"no tag: file name without folder and extension", false, "Art", "Tit", "", "", "",
       "/m/x.y/Song.Name.flac", {"Song.Name", "", "/m/x.y/Song.Name.flac", " ()"}},
      {"no extension", false, "", "", "", "", "", "/m/x.y/noext", {"noext", "", "/m/x.y/noext", " ()"}},
      {"stream address", false, "", "", "", "", "", "http://radio.example/live.ogg",
       {"live", "", "http://radio.example/live.ogg", " ()"}},
      {"fresh track", false, "", "", "", "", "", "", {"", "", "", " ()"}},
  };
  for (const auto& c : cases) {
    TrackRef t = NewTrack();
    t->SetHasTag(c.hasTag);
    t->SetArtist(c.artist);
    t->SetTitle(c.title);
    t->SetAlbum(c.album);
    t->SetYear(c.year);
    t->SetDurationText(c.duration);
    t->SetFileName(c.file);
    Tvrl_playlist_rows rows;
    rows.AddTracks({t});
    const TPlaylistRow& row = rows.Row(0);
    const std::array<std::string, 4> texts{rows.SubItem(0, 0), rows.SubItem(0, 1), rows.SubItem(0, 2),
                                           rows.SubItem(0, 3)};
    EXPECT_EQ(texts, c.texts) << c.name;
    EXPECT_EQ(row.Track, t) << c.name;
    // A single row gets caption "#1", image 0 and starts unselected.
    EXPECT_EQ(rows.Caption(0), "#1") << c.name;
    EXPECT_EQ(row.ImageIndex, 0) << c.name;
    EXPECT_FALSE(row.Selected) << c.name;
  }
}

TEST(PlaylistRows, TextsOutsideTheRowsAndSubItemsAreEmpty) {
  Tvrl_playlist_rows rows;
  rows.AddTracks(Tracks(2));
  // The row values are below zero or equal to the row count; columns outside 0..3 are also tried.
  // Caption takes only a row, so it is checked only for the pairs whose column is 0.
  const std::pair<int32_t, int32_t> outside[] = {{-1, 0}, {2, 0}, {0, -1}, {0, 4}, {INT32_MIN, INT32_MAX}};
  for (const auto& [row, k] : outside) {
    EXPECT_EQ(rows.SubItem(row, k), "") << row << " " << k;
    if (k == 0) {
      EXPECT_EQ(rows.Caption(row), "") << row;
    }
  }
  // Row() out of range returns a row with a null Track instead of failing.
  EXPECT_EQ(rows.Row(2).Track, nullptr);
  EXPECT_EQ(rows.SubItem(1, 2), rows.GetTracks()[1]->FileName());
}

TEST(PlaylistRows, CaptionsArePaddedToTheDigitsOfTheRowCount) {
  // Padding follows the row count after the last addition. 9 rows then 1 more makes 10, two
  // digits, so row 0 is "#01". 99+1 makes 100, so row 9 is "#010".
  const struct {
    std::vector<int32_t> additions;
    std::vector<std::pair<int32_t, std::string>> captions;
  } cases[] = {
      {{7}, {{0, "#1"}, {6, "#7"}}},
      {{9, 1}, {{0, "#01"}, {8, "#09"}, {9, "#10"}}},
      {{12}, {{2, "#03"}, {11, "#12"}}},
      {{99, 1}, {{0, "#001"}, {9, "#010"}, {99, "#100"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "rows added " << testing::PrintToString(c.additions));
    Tvrl_playlist_rows rows;
    for (int32_t n : c.additions) rows.AddTracks(Tracks(n));
    for (const auto& [row, caption] : c.captions) EXPECT_EQ(rows.Caption(row), caption) << row;
  }
}

TEST(PlaylistRows, RemovingKeepsCaptionsUntilTheNextAddition) {
  Tvrl_playlist_rows rows;
  rows.AddTracks(Tracks(5));
  SelectRows(rows, {2});
  // Rows keep their captions across a removal, so removing row 2 leaves a gap in the numbering.
  rows.RemoveRows(false);
  std::vector<std::string> captions;
  for (int32_t i = 0; i < rows.RowCount(); ++i) captions.push_back(rows.Caption(i));
  EXPECT_EQ(captions, (std::vector<std::string>{"#1", "#2", "#4", "#5"}));
  // The addition renumbers every row against the new count of 5, one digit, closing the gap: row 2
  // becomes "#3".
  rows.AddTracks(Tracks(1, "/other/"));
  EXPECT_EQ(rows.Caption(2), "#3");
  EXPECT_EQ(rows.Caption(4), "#5");
}

TEST(PlaylistRows, ReplaceTracksRewritesTextsAndKeepsCaptions) {
  Tvrl_playlist_rows rows;
  rows.AddTracks(Tracks(3));
  std::weak_ptr<Ttrack> old = rows.GetTracks()[0];
  const TrackRef second = rows.GetTracks()[1];
  TrackRef tagged = FileTrack("/m/new.mp3");
  tagged->SetHasTag(true);
  tagged->SetArtist("X");
  tagged->SetTitle("Y");

  rows.ReplaceTracks({tagged, nullptr});  // shorter than the rows, with a gap

  // Entry 0 replaces row 0 and its texts are rebuilt from the tagged track. The null entry leaves
  // row 1 with its track, and row 2, beyond the list, keeps its texts.
  EXPECT_EQ(rows.Row(0).Track, tagged);
  EXPECT_EQ(rows.SubItem(0, 0), " X - Y");
  EXPECT_EQ(rows.SubItem(0, 2), "/m/new.mp3");
  EXPECT_EQ(rows.Caption(0), "#1");
  EXPECT_TRUE(old.expired()) << "the row held the last reference";
  EXPECT_EQ(rows.Row(1).Track, second);
  EXPECT_EQ(rows.SubItem(2, 0), "t2");
}

TEST(PlaylistRows, RemovedTrackStaysValidForWhoeverStillHoldsIt) {
  Tvrl_playlist_rows rows;
  rows.AddTracks(Tracks(3));
  // SetCurrent also selects the current row, which is what RemoveRows(false) then removes.
  rows.SetCurrent(1);
  const TrackRef playing = rows.CurrentTrack();
  std::weak_ptr<Ttrack> first = rows.GetTracks()[0];

  rows.RemoveRows(false);  // the current row is the selected one

  // The track has left the rows, yet the test's own reference keeps it readable.
  ASSERT_EQ(RowOf(rows, playing), -1);
  EXPECT_EQ(playing->FileName(), "/music/t1.mp3");
  // Removing all rows keeps row 0's track alive through the undo history.
  rows.RemoveRows(true);
  EXPECT_FALSE(first.expired()) << "kept for undo";
  rows.ClearHistory();
  // Once the history is cleared, only the test's local reference holds the playing track.
  EXPECT_EQ(playing.use_count(), 1);
  EXPECT_TRUE(first.expired());
}

// --- Cursor ---------------------------------------------------------------------

using Move = void (Tvrl_playlist_rows::*)();

// peekBefore shows that PeekNext names where Next would go regardless of which move follows: in
// "repeat one previous moves" it names row 1, yet Previous goes to row 0. When a move leaves the
// cursor where it was (Default Next at the end, any Previous at row 0), the stray selection
// survives.
TEST(PlaylistRows, CursorFollowsThePlayMode) {
  const struct {
    const char* name;
    int32_t mode, start;
    Move move;
    int32_t peekBefore;  // row PeekNext names before the move, -1 none
    int32_t current;     // row current afterwards (= PlayPosition here)
    bool selects;        // whether the move selects the current row alone
  } cases[] = {
      {"default next", pmDefault, 0, &Tvrl_playlist_rows::Next, 1, 1, true},
      {"default next at the end", pmDefault, 2, &Tvrl_playlist_rows::Next, -1, 2, false},
      {"repeat next at the end wraps", pmRepeat, 2, &Tvrl_playlist_rows::Next, 0, 0, true},
      {"repeat one next stays", pmRepeatOne, 1, &Tvrl_playlist_rows::Next, 1, 1, true},
      {"repeat one previous moves", pmRepeatOne, 1, &Tvrl_playlist_rows::Previous, 1, 0, true},
      {"default previous at the start", pmDefault, 0, &Tvrl_playlist_rows::Previous, 1, 0, false},
      {"repeat previous never wraps", pmRepeat, 0, &Tvrl_playlist_rows::Previous, 1, 0, false},
      {"first", pmRepeat, 2, &Tvrl_playlist_rows::First, 0, 0, true},
      {"last", pmDefault, 0, &Tvrl_playlist_rows::Last, 1, 2, true},
  };
  for (const auto& c : cases) {
    Tvrl_playlist_rows rows;
    rows.AddTracks(Tracks(3));
    rows.SetPlayMode(c.mode);
    rows.SetCurrent(c.start);
    // other is the following row, wrapping: start 2 gives 0. Selecting it beside the row
    // SetCurrent selected makes a two-row selection, so a move that selects the current row alone
    // shows up as the selection shrinking.
    const int32_t other = (c.start + 1) % 3;
    rows.UserSetSelected(other, true);  // a stray user selection
    const TrackRef peek = rows.PeekNext();
    EXPECT_EQ(peek, c.peekBefore < 0 ? nullptr : rows.GetTracks()[c.peekBefore]) << c.name;

    (rows.*c.move)();

    EXPECT_EQ(rows.GetCurrentIndex(), c.current) << c.name;
    // Outside Random the play position equals the current row.
    EXPECT_EQ(rows.PlayPosition(), c.current) << c.name;
    EXPECT_EQ(rows.CurrentTrack(), rows.GetTracks()[c.current]) << c.name;
    const std::vector<int32_t> expected =
        c.selects ? std::vector<int32_t>{c.current} : Sorted({c.start, other});
    EXPECT_EQ(Selected(rows), expected) << c.name;
  }
}

// With no rows, every move, SetCurrent(0), SetPlaying and DoubleClick leave the cursor at -1 in
// each mode.
TEST(PlaylistRows, CursorWithoutRowsStaysEmpty) {
  for (int32_t mode : {pmDefault, pmRandom, pmRepeat, pmRepeatOne}) {
    Tvrl_playlist_rows rows;
    rows.SetPlayMode(mode);
    for (Move move : {&Tvrl_playlist_rows::First, &Tvrl_playlist_rows::Last, &Tvrl_playlist_rows::Next,
                      &Tvrl_playlist_rows::Previous})
      (rows.*move)();
    rows.SetCurrent(0);
    rows.SetPlaying(true);
    rows.DoubleClick();
    EXPECT_EQ(rows.GetCurrentIndex(), -1) << mode;
    EXPECT_EQ(rows.PlayPosition(), -1) << mode;
    EXPECT_EQ(rows.CurrentTrack(), nullptr) << mode;
    EXPECT_EQ(rows.PeekNext(), nullptr) << mode;
    EXPECT_EQ(rows.PositionText(), "") << mode;
  }
}

TEST(PlaylistRows, SetCurrentOutsideTheRowsDoesNothing) {
  Tvrl_playlist_rows rows;
  rows.AddTracks(Tracks(3));
  rows.SetCurrent(1);
  // Indices equal to the row count or below zero are ignored; -1 does not clear the current row.
  rows.SetCurrent(3);
  rows.SetCurrent(-1);
  EXPECT_EQ(rows.GetCurrentIndex(), 1);
  EXPECT_EQ(rows.PlayPosition(), 1);
}

TEST(PlaylistRows, RandomModeReachesEveryRowOncePerPass) {
  Tvrl_playlist_rows rows(test::SeededDraw());
  rows.SetPlayMode(pmRandom);
  rows.AddTracks(Tracks(50));
  rows.First();
  // First then repeated Next covers all 50 rows once in an order that differs from row order.
  const std::vector<int32_t> seen = WalkToEnd(rows);
  EXPECT_EQ(Sorted(seen), Identity(50));
  EXPECT_NE(seen, Identity(50)) << "the pass is shuffled";

  const int32_t current = rows.GetCurrentIndex(), position = rows.PlayPosition();
  // At the end of the pass Next changes neither the current row nor the play position.
  rows.Next();
  EXPECT_EQ(rows.GetCurrentIndex(), current);
  EXPECT_EQ(rows.PlayPosition(), position);
}

TEST(PlaylistRows, AddingInRandomModeReshufflesWithoutMovingTheCursor) {
  TRandomDraw seeded = test::SeededDraw();
  int draws = 0;
  // The wrapper counts draws so the test can tell whether an addition reshuffled the whole order
  // or only placed the new rows.
  Tvrl_playlist_rows rows([&](int32_t n) {
    ++draws;
    return seeded(n);
  });
  rows.SetPlayMode(pmRandom);
  rows.AddTracks(Tracks(10));
  rows.First();
  rows.Next();
  rows.Next();
  const int32_t current = rows.GetCurrentIndex();
  draws = 0;

  rows.AddTracks(Tracks(5, "/more/"));

  EXPECT_EQ(draws, 15) << "the whole order is reshuffled";
  // After First, Next, Next the play position is 2; the reshuffle keeps the current row at that
  // position.
  EXPECT_EQ(rows.PlayPosition(), 2);
  EXPECT_EQ(rows.GetCurrentIndex(), current);
  EXPECT_EQ(Sorted(rows.PlayOrder().Order()), Identity(15));
}

// Whatever moved the cursor or reshuffled the order, the rows already passed,
// the current row and the rows Next still reaches hold every row once.
TEST(PlaylistRows, RandomPassHoldsEveryRowOnceAfterAnyChange) {
  // The invariant holds for each change case: the rows before the play position, plus a walk
  // onward from the current row, make up every row exactly once.
  const struct {
    const char* name;
    std::function<void(Tvrl_playlist_rows&)> change;
  } cases[] = {
      {"switch into Random while playing", [](Tvrl_playlist_rows& rows) { rows.SetPlayMode(pmRandom); }},
      {"addition", [](Tvrl_playlist_rows& rows) { rows.AddTracks(Tracks(7, "/more/")); }},
      {"user selection", [](Tvrl_playlist_rows& rows) { rows.UserSelectOnly(13); }},
      {"removal of two other rows",
       [](Tvrl_playlist_rows& rows) {
         std::vector<int32_t> others;
         // The loop picks the lowest rows that are not the current one.
         for (int32_t row = 0; others.size() < 2; ++row)
           if (row != rows.GetCurrentIndex()) others.push_back(row);
         rows.UserSetSelectedRows({rows.GetCurrentIndex()}, others, -1);
         rows.RemoveRows(false);
       }},
      {"sort", [](Tvrl_playlist_rows& rows) { rows.Sort(skReverse); }},
      {"sort and its undo",
       [](Tvrl_playlist_rows& rows) {
         rows.Sort(skReverse);
         rows.Undo();
       }},
      {"duplicate removal",
       [](Tvrl_playlist_rows& rows) {
         // The three new tracks are new objects carrying the file names of rows 0 to 2, so
         // RemoveDuplicates has matching rows to drop.
         rows.AddTracks(Tracks(3));
         rows.RemoveDuplicates();
       }},
      {"undo of a removal",
       [](Tvrl_playlist_rows& rows) {
         std::vector<int32_t> others;
         for (int32_t row = 0; others.size() < 3; ++row)
           if (row != rows.GetCurrentIndex()) others.push_back(row);
         rows.UserSetSelectedRows({rows.GetCurrentIndex()}, others, -1);
         rows.RemoveRows(false);
         rows.Undo();
       }},
      {"switch out and back in", [](Tvrl_playlist_rows& rows) {
         rows.SetPlayMode(pmDefault);
         rows.SetPlayMode(pmRandom);
       }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tvrl_playlist_rows rows(test::SeededDraw());
    rows.AddTracks(Tracks(20));
    // Only the "switch into" case starts in Default, so its First and five Next calls move through
    // rows 0 to 5 in row order.
    const bool startInRandom = std::string(c.name) != "switch into Random while playing";
    if (startInRandom) rows.SetPlayMode(pmRandom);
    rows.First();
    for (int i = 0; i < 5; ++i) rows.Next();

    c.change(rows);
    // Every case ends in Random mode, including cases that were already in it, so setting the
    // current mode again must keep the invariant.
    rows.SetPlayMode(pmRandom);

    ASSERT_GE(rows.PlayPosition(), 0);
    // The order entry at the play position must be the current row.
    EXPECT_EQ(rows.PlayOrder().At(rows.PlayPosition()), rows.GetCurrentIndex());
    // Rows before the play position are counted as already played; the walk adds the current row
    // and everything still ahead.
    std::vector<int32_t> seen(rows.PlayOrder().Order().begin(),
                              rows.PlayOrder().Order().begin() + rows.PlayPosition());
    const std::vector<int32_t> ahead = WalkToEnd(rows);
    seen.insert(seen.end(), ahead.begin(), ahead.end());
    EXPECT_EQ(Sorted(seen), Identity(rows.RowCount()));
  }
}

TEST(PlaylistRows, LastInRandomModeStartsAWholePassFromTheAppendedRow) {
  Tvrl_playlist_rows rows(test::SeededDraw());
  rows.SetPlayMode(pmRandom);
  rows.AddTracks(Tracks(30));
  rows.First();
  rows.Next();
  rows.Next();
  rows.AddTracks(Tracks(1, "/handed/"));

  // Row 30 is the appended row. Last makes it current, and the walk from it reaches all 31 rows.
  rows.Last();

  EXPECT_EQ(rows.GetCurrentIndex(), 30);
  EXPECT_EQ(rows.PlayOrder().At(rows.PlayPosition()), 30);
  EXPECT_EQ(Sorted(WalkToEnd(rows)), Identity(31));
}

TEST(PlaylistRows, SetCurrentInRandomModeRestartsThePass) {
  Tvrl_playlist_rows rows(test::SeededDraw());
  rows.SetPlayMode(pmRandom);
  rows.AddTracks(Tracks(20));
  // In Random, SetCurrent restarts the pass with the chosen row at position 0.
  rows.SetCurrent(7);
  EXPECT_EQ(rows.PlayPosition(), 0);
  EXPECT_EQ(rows.PlayOrder().At(0), 7);
  EXPECT_EQ(Sorted(WalkToEnd(rows)), Identity(20));
}

TEST(PlaylistRows, LeavingRandomModeContinuesAfterThePlayPosition) {
  Tvrl_playlist_rows rows(test::SeededDraw());
  rows.SetPlayMode(pmRandom);
  rows.AddTracks(Tracks(20));
  rows.SetCurrent(7);  // play position 0
  // Leaving Random restores row order but keeps play position 0. Next follows the play position,
  // not the current row, so it goes to row 1 even though row 7 is current.
  rows.SetPlayMode(pmDefault);
  EXPECT_EQ(rows.GetCurrentIndex(), 7);
  EXPECT_EQ(rows.PlayOrder().Order(), Identity(20));
  EXPECT_EQ(rows.PeekNext(), rows.GetTracks()[1]);
  rows.Next();
  EXPECT_EQ(rows.GetCurrentIndex(), 1);
}

TEST(PlaylistRows, PositionText) {
  const struct {
    int32_t rows, current;
    const char* text;
  } cases[] = {{7, 0, "[01/07]"}, {12, 2, "[03/12]"}, {123, 99, "[100/123]"}, {5, -1, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, current " << c.current);
    Tvrl_playlist_rows rows;
    rows.AddTracks(Tracks(c.rows));
    rows.SetCurrent(c.current);
    EXPECT_EQ(rows.PositionText(), c.text);
  }
}

// --- Removing and moving rows ------------------------------------------------------

TEST(PlaylistRows, RemovingRowsFollowsTheCurrentRow) {
  // If rows above the current one go, the cursor shifts with its track: removing {0,2} with
  // current 3 leaves current 1 and "[02/03]". If the current row goes, the row before takes over,
  // and there is none before row 0, so the cursor becomes -1. newCurrent also gives the expected
  // play position.
  const struct {
    const char* name;
    std::vector<int32_t> selected;
    int32_t current;
    bool all;
    int32_t newCurrent;
    int32_t trackOfRow;  // original row whose track is current afterwards, -1 none
    const char* position;
  } cases[] = {
      {"rows above and below the current one", {0, 2}, 3, false, 1, 3, "[02/03]"},
      {"the current first row", {0}, 0, false, -1, -1, ""},
      {"the current row: the one before takes over", {2}, 2, false, 1, 1, "[02/04]"},
      {"rows after the current one", {3, 4}, 1, false, 1, 1, "[02/03]"},
      {"no current row", {1}, -1, false, -1, -1, ""},
      {"nothing selected", {}, 4, false, 4, 4, "[05/05]"},
      {"all", {}, 3, true, -1, -1, ""},
  };
  for (const auto& c : cases) {
    Tvrl_playlist_rows rows;
    rows.AddTracks(Tracks(5));
    const TTrackArray before = rows.GetTracks();
    rows.SetCurrent(c.current);
    // The selection is set after SetCurrent, so it replaces the row SetCurrent selected; an empty
    // list removes nothing.
    SelectRows(rows, c.selected);

    rows.RemoveRows(c.all);

    EXPECT_EQ(rows.RowCount(), c.all ? 0 : 5 - static_cast<int32_t>(c.selected.size())) << c.name;
    EXPECT_EQ(rows.GetCurrentIndex(), c.newCurrent) << c.name;
    EXPECT_EQ(rows.PlayPosition(), c.newCurrent) << c.name;
    EXPECT_EQ(rows.CurrentTrack(), c.trackOfRow < 0 ? nullptr : before[c.trackOfRow]) << c.name;
    EXPECT_EQ(rows.PositionText(), c.position) << c.name;
    // The play order shrinks with the rows, and no selection remains after any removal.
    EXPECT_EQ(rows.PlayOrder().Count(), rows.RowCount()) << c.name;
    EXPECT_TRUE(rows.SelectedRows().empty()) << c.name;
  }
}

TEST(PlaylistRows, MovingSelectedRowsPutsThemBeforeTheTarget) {
  const struct {
    std::vector<int32_t> selected;
    int32_t target;
    const char* result;
  } cases[] = {
      {{1, 3}, 0, "BDACE"},  {{1, 3}, -1, "ACEBD"}, {{1, 3}, 99, "ACEBD"}, {{0, 1}, 4, "CDABE"},
      {{3}, 1, "ADBCE"},     {{0, 4}, 2, "BAECD"},  {{1, 3}, 3, "ABCDE"},  // onto a selected row
      {{}, 0, "ABCDE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "selected " << testing::PrintToString(c.selected) << ", target "
                                    << c.target);
    Tvrl_playlist_rows rows;
    TTrackArray tracks;
    // Single-letter file names have no folder or extension, so column 0 spells the row order as
    // letters.
    for (char name : std::string("ABCDE")) tracks.push_back(FileTrack(std::string(1, name)));
    rows.AddTracks(tracks);
    rows.SetCurrent(2);
    SelectRows(rows, c.selected);

    rows.MoveSelectedRows(c.target);

    std::string order, captions;
    for (int32_t i = 0; i < rows.RowCount(); ++i) {
      order += rows.SubItem(i, 0);
      captions += rows.Caption(i);
    }
    EXPECT_EQ(order, c.result) << c.target;
    EXPECT_EQ(captions, "#1#2#3#4#5") << "captions are renumbered";
    // The cursor keeps its index 2 even when a different track now sits there.
    EXPECT_EQ(rows.GetCurrentIndex(), 2) << "the cursor keeps its row position";
    const bool moved = std::string(c.result) != "ABCDE";
    // After a real move the selection is cleared; when nothing moved it is kept.
    EXPECT_EQ(Selected(rows), moved ? std::vector<int32_t>{} : Sorted(c.selected)) << c.target;
  }
}

TEST(PlaylistRows, PlayingImageMarksTheCurrentRowAndTravelsWithIt) {
  Tvrl_playlist_rows rows;
  rows.AddTracks(Tracks(5));
  rows.SetCurrent(2);
  rows.SetPlaying(true);
  EXPECT_EQ(Images(rows), (std::vector<int32_t>{0, 0, 1, 0, 0}));
  rows.Next();
  // Next alone moves the cursor; SetPlaying(true) marks row 3 and unmarks row 2.
  rows.SetPlaying(true);
  EXPECT_EQ(Images(rows), (std::vector<int32_t>{0, 0, 0, 1, 0}));
  EXPECT_TRUE(rows.IsPlaying());

  SelectRows(rows, {3});
  rows.MoveSelectedRows(0);  // the image moves with its row, the cursor stays at row 3
  EXPECT_EQ(Images(rows), (std::vector<int32_t>{1, 0, 0, 0, 0}));
  EXPECT_EQ(rows.GetCurrentIndex(), 3);

  SelectRows(rows, {1});
  rows.RemoveRows(false);  // the playing row stays marked
  EXPECT_EQ(Images(rows), (std::vector<int32_t>{1, 0, 0, 0}));
  SelectRows(rows, {0});
  rows.RemoveRows(false);  // the marked row goes, no other row is marked
  EXPECT_EQ(Images(rows), (std::vector<int32_t>{0, 0, 0}));

  rows.SetCurrent(1);
  rows.SetPlaying(true);
  // SetPlaying(false) removes the mark even though row 1 is still current.
  rows.SetPlaying(false);
  EXPECT_EQ(Images(rows), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_FALSE(rows.IsPlaying());
}

// --- User selection and double click ---------------------------------------------

// Records what a request handler was asked and what the cursor was meanwhile.
struct Asked {
  // row and track are what the handler was passed; current and position are read from the rows
  // during the call.
  int32_t row;
  TrackRef track;
  int32_t current, position;
};

// The handler logs every call and returns the fixed answer, so a test can both inspect the
// requests and choose acceptance or refusal.
Tvrl_playlist_rows::TRowRequest Answer(bool answer, std::vector<Asked>& log) {
  return [answer, &log](Tvrl_playlist_rows& rows, const TrackRef& track, int32_t row) {
    log.push_back({row, track, rows.GetCurrentIndex(), rows.PlayPosition()});
    return answer;
  };
}

TEST(PlaylistRows, AcceptedSelectionMovesTheCursor) {
  Tvrl_playlist_rows rows;
  rows.AddTracks(Tracks(5));
  rows.First();
  std::vector<Asked> log;
  rows.OnSelectRequest = Answer(true, log);

  rows.UserSelectOnly(3);

  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].row, 3);
  EXPECT_EQ(log[0].track, rows.GetTracks()[3]);
  EXPECT_EQ(log[0].current, 3) << "the cursor is moved before the handler is asked";
  EXPECT_EQ(rows.GetCurrentIndex(), 3);
  EXPECT_EQ(rows.PlayPosition(), 3);
  EXPECT_EQ(Selected(rows), std::vector<int32_t>{3});
}

TEST(PlaylistRows, EveryChangedRowIsAskedForSelectedOrDeselected) {
  Tvrl_playlist_rows rows;
  rows.AddTracks(Tracks(5));
  rows.SetCurrent(0);
  SelectRows(rows, {0, 2, 4});
  std::vector<Asked> log;
  rows.OnSelectRequest = Answer(true, log);

  rows.UserSelectOnly(3);  // deselects 0 (current: not asked), 2 and 4, selects 3

  std::vector<int32_t> asked;
  for (const Asked& a : log) asked.push_back(a.row);
  // Deselections are asked first, in ascending order, then the newly selected row.
  EXPECT_EQ(asked, (std::vector<int32_t>{2, 4, 3}));
  EXPECT_EQ(rows.GetCurrentIndex(), 3);
}

TEST(PlaylistRows, IgnoredSelections) {
  Tvrl_playlist_rows rows;
  rows.AddTracks(Tracks(5));
  rows.SetCurrent(1);
  rows.UserSelectOnly(3);  // no handler: nothing moves
  // Without a handler the cursor stays put, yet row 3 does become selected, which is why
  // UserSetSelected(3, true) below changes nothing.
  EXPECT_EQ(rows.GetCurrentIndex(), 1);

  std::vector<Asked> log;
  rows.OnSelectRequest = Answer(true, log);
  // Row 1 is already selected by SetCurrent, so this is no change and nobody is asked.
  rows.UserSetSelected(1, true);
  rows.UserSetSelected(1, false);  // the current row
  rows.UserSetSelected(3, true);   // already selected: no change
  rows.UserSetSelected(7, true);   // no such row
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(rows.GetCurrentIndex(), 1);
}

TEST(PlaylistRows, RefusedSelectionLeavesCursorAndOrderAsTheyWere) {
  for (int32_t mode : {pmDefault, pmRandom, pmRepeat}) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    Tvrl_playlist_rows rows(test::SeededDraw());
    rows.SetPlayMode(mode);
    rows.AddTracks(Tracks(8));
    rows.First();
    rows.Next();
    const int32_t current = rows.GetCurrentIndex();
    const std::vector<int32_t> order = rows.PlayOrder().Order();
    // The chosen row is five steps ahead in the play order, so in Random a rearranged order would
    // show in the comparison below.
    const int32_t chosen = rows.PlayOrder().At(5);
    std::vector<Asked> log;
    rows.OnSelectRequest = Answer(false, log);

    rows.UserSelectOnly(chosen);

    ASSERT_EQ(log.size(), 1u) << mode;
    // During the call the cursor sits on the chosen row. After the refusal, the cursor, play
    // position 1 and the order all return to what they were.
    EXPECT_EQ(log[0].current, chosen) << mode;
    EXPECT_EQ(rows.GetCurrentIndex(), current) << mode;
    EXPECT_EQ(rows.PlayPosition(), 1) << mode;
    EXPECT_EQ(rows.PlayOrder().Order(), order) << mode;
    EXPECT_EQ(Selected(rows), std::vector<int32_t>{chosen}) << "the user's selection stays";
  }
}

TEST(PlaylistRows, AcceptedSelectionInRandomModeTakesThePlayPosition) {
  Tvrl_playlist_rows rows(test::SeededDraw());
  rows.SetPlayMode(pmRandom);
  rows.AddTracks(Tracks(8));
  std::vector<Asked> log;
  rows.OnSelectRequest = Answer(true, log);

  rows.UserSelectOnly(6);  // no play position yet: it becomes 0

  // The accepted row goes to position 0, and a walk from it still covers all 8 rows.
  EXPECT_EQ(rows.PlayPosition(), 0);
  EXPECT_EQ(rows.PlayOrder().At(0), 6);
  EXPECT_EQ(rows.GetCurrentIndex(), 6);
  EXPECT_EQ(Sorted(WalkToEnd(rows)), Identity(8));
}

TEST(PlaylistRows, DoubleClickPlaysTheFirstSelectedRow) {
  for (bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "accepted" : "refused");
    Tvrl_playlist_rows rows;
    rows.AddTracks(Tracks(5));
    rows.First();
    // The list order does not matter: the first selected row is the lowest, row 1, not row 3.
    SelectRows(rows, {3, 1});
    std::vector<Asked> log;
    rows.OnPlayRequest = Answer(accept, log);

    rows.DoubleClick();

    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].row, 1);
    EXPECT_EQ(log[0].track, rows.GetTracks()[1]);
    EXPECT_EQ(log[0].current, 1);
    // A refusal returns the cursor to row 0 and marks no row as playing; acceptance plays row 1
    // and gives it image 1.
    EXPECT_EQ(rows.GetCurrentIndex(), accept ? 1 : 0);
    EXPECT_EQ(rows.PlayPosition(), accept ? 1 : 0);
    EXPECT_EQ(rows.IsPlaying(), accept);
    EXPECT_EQ(Images(rows), accept ? (std::vector<int32_t>{0, 1, 0, 0, 0}) : std::vector<int32_t>(5, 0));
  }
}

TEST(PlaylistRows, DoubleClickWithoutSelectionAsksNobody) {
  Tvrl_playlist_rows rows;
  rows.AddTracks(Tracks(3));
  std::vector<Asked> log;
  rows.OnPlayRequest = Answer(true, log);
  rows.DoubleClick();
  EXPECT_TRUE(log.empty());
  // Without a selection DoubleClick asks nobody, and the cursor stays at -1.
  EXPECT_EQ(rows.GetCurrentIndex(), -1);
}

// --- What a view is told -------------------------------------------------------------

TEST(PlaylistRows, ViewIsToldAroundEveryChange) {
  Tvrl_playlist_rows rows;
  rows.AddTracks(Tracks(3));
  std::vector<TRowsChange> changes;
  std::vector<int32_t> counts;
  // The row count is recorded at each notice, showing whether Begin notices arrive before the rows
  // change and End notices after.
  rows.OnRowsChanged = [&](const TRowsChange& c) {
    changes.push_back(c);
    counts.push_back(rows.RowCount());
  };
  const uint64_t revision = rows.Revision();

  // Each expected entry is (kind, first, last, row count seen). The recorded notices are cleared
  // after each check so the next step starts fresh.
  auto expect = [&](std::vector<std::tuple<TRowsChange::Kind, int32_t, int32_t, int32_t>> seen) {
    ASSERT_EQ(changes.size(), seen.size());
    for (size_t i = 0; i < seen.size(); ++i) {
      const auto& [what, first, last, count] = seen[i];
      EXPECT_EQ(changes[i].What, what) << i;
      EXPECT_EQ(changes[i].First, first) << i;
      EXPECT_EQ(changes[i].Last, last) << i;
      EXPECT_EQ(counts[i], count) << "rows seen at change " << i;
    }
    changes.clear();
    counts.clear();
  };

  rows.AddTracks(Tracks(2, "/more/"));
  // Appending rows 3 and 4 is announced with 3 rows and completed with 5. A Data notice over rows
  // 0 to 4 follows, then a Relayout without a range.
  expect({{TRowsChange::BeginInsert, 3, 4, 3},
          {TRowsChange::EndInsert, 3, 4, 5},
          {TRowsChange::Data, 0, 4, 5},
          {TRowsChange::Relayout, -1, -1, 5}});

  SelectRows(rows, {0, 4});
  // The notices raised while SelectRows builds the test selection are not part of this check.
  changes.clear();
  counts.clear();
  rows.SetCurrent(2);
  // The old selection {0,4} and the new current row 2 are reported as one Selection range from 0
  // to 4, followed by a Reveal of row 2.
  expect({{TRowsChange::Selection, 0, 4, 5}, {TRowsChange::Reveal, 2, 2, 5}});

  rows.SetPlaying(true);
  // Marking the playing row redraws only that row.
  expect({{TRowsChange::Data, 2, 2, 5}});

  rows.RemoveRows(false);
  // A removal is reported as a reset: 5 rows seen at the start and 4 at the end, with the revision
  // counter higher than before.
  expect({{TRowsChange::BeginReset, -1, -1, 5}, {TRowsChange::EndReset, -1, -1, 4}});
  EXPECT_GT(rows.Revision(), revision);
}

}  // namespace
}  // namespace vrl
