#pragma once
// The rows of one playlist and its cursor, without any widget: what the
// playlist frame's list holds (per row its track, caption, four sub-item
// texts, image index and selection) and every cursor rule of the play modes.
// The texts are composed from the tracks when asked, never stored, so a row
// costs a few bytes beside its track.
// The frame widget owns one of these and only displays it, learning of
// changes through OnRowsChanged or Revision().
//
// All calls come from the window thread. No operation throws on bad indices:
// reads outside the rows yield nothing, moves outside the rows do nothing.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "playlist/class_track.h"
#include "playlist/vrl_edit_history.h"
#include "playlist/vrl_playlist_sort.h"
#include "playlist/vrl_random_list.h"

namespace vrl {

// Rows whose tracks give the same key are duplicates of each other: the same
// file, and for a part of a file, the same part.
std::string DuplicateKey(const Ttrack& track);

enum TPlayMode : int32_t { pmDefault = 0, pmRandom = 1, pmRepeat = 2, pmRepeatOne = 3 };

// A row keeps only what its texts cannot be put together from: the track,
// the number the last Renumber gave it, its image and its selection. Its
// texts (Caption, SubItem) are composed when asked:
// - the caption is "#" + Number, zero-padded to Width digits; a row not yet
//   numbered has an empty caption;
// - sub-item 0: " Artist - Title", or the file name without folder and
//   extension when the track has no tag; 1: DurationText; 2: FileName;
//   3: "Album (Year)".
struct TPlaylistRow {
  TrackRef Track;
  int32_t Number = 0;
  uint8_t Width = 0;
  uint8_t ImageIndex = 0;  // 1 on the playing row, 0 elsewhere
  bool Selected = false;
};

// What a view has to redraw. Begin* arrive before the rows change and End*
// after, so a view can bracket the change; the others arrive afterwards.
struct TRowsChange {
  enum Kind : uint8_t {
    BeginInsert,  // rows [First, Last] are about to be appended
    EndInsert,
    BeginReset,  // rows are about to be removed or moved
    EndReset,
    Data,       // captions, texts or images of rows [First, Last]
    Selection,  // selection of some rows within [First, Last]
    Reveal,     // row First should be scrolled into view
    Relayout,   // rows need measuring again
  };
  Kind What;
  int32_t First = -1;
  int32_t Last = -1;
};

class Tvrl_playlist_rows {
 public:
  // Asked with the row's track and index; true accepts.
  using TRowRequest = std::function<bool(Tvrl_playlist_rows& rows, const TrackRef& track, int32_t row)>;

  // Empty, no current row, mode Default. The draw shuffles the play order in
  // Random mode; an empty one gets a clock-seeded generator.
  explicit Tvrl_playlist_rows(TRandomDraw draw = {});

  // Asked on a double click; on acceptance the row becomes current and plays.
  TRowRequest OnPlayRequest;
  // Asked when the user changes a row's selection; on refusal the cursor
  // stays where it was.
  TRowRequest OnSelectRequest;
  // Told after (and for Begin* kinds, before) every change a view shows.
  std::function<void(const TRowsChange&)> OnRowsChanged;

  // --- Rows -----------------------------------------------------------------
  // Stores the mode (TPlayMode; other values act as Default); switching into
  // or out of Random rebuilds the order. PlayPosition and CurrentIndex stay;
  // in Random mode the current row is placed at PlayPosition of the new
  // order, so the rest of the pass holds every other row once.
  void SetPlayMode(int32_t mode);
  // Appends one row per track in array order (null entries are skipped),
  // rebuilds the order over all rows and renumbers every caption. The cursor
  // does not move (in Random mode the current row keeps the play position).
  // One edit for Undo when a row was added.
  void AddTracks(const TTrackArray& tracks);
  // Removes all rows, or the selected ones (an edit only when a row went).
  // The current row is followed: it becomes the row before it when removed. PlayPosition = CurrentIndex
  // afterwards; the order is rebuilt. Captions and the playing image stay.
  void RemoveRows(bool all);
  // The rows' tracks in row order.
  TTrackArray GetTracks() const;
  // Row i gets track i and its sub-item texts are rewritten; captions stay.
  // Rows beyond the array and null entries keep what they have. Not an edit
  // of its own: the kept edits take the new records too.
  void ReplaceTracks(const TTrackArray& tracks);
  // Moves the selected rows, in their order, to just before target; a target
  // outside the rows means the end. Nothing moves when target is selected.
  // Moved rows keep texts, track and image and lose the selection; the
  // cursor and the order keep their row positions. Captions are renumbered.
  void MoveSelectedRows(int32_t target);
  // Captions "#" + i + 1, zero-padded to the digits of the row count.
  void Renumber();
  // Tells the view to measure its rows again.
  void Relayout();

  // --- Tools -----------------------------------------------------------------
  // Sorts the rows by key, stable, texts ranked by rank (a plain ranker when
  // empty). The current row, the playing image and the selection go with
  // their tracks; in Random mode the rest of the pass keeps the same tracks.
  // Captions are renumbered.
  void Sort(TSortKey key, const TTextRanker& rank = {});
  // Removes every row that duplicates another (DuplicateKey), keeping the
  // first of each set, or the current row where it is one of them. Returns
  // the number of rows removed. Captions are renumbered.
  int32_t RemoveDuplicates();
  // Removes the rows whose file does not exist (stream addresses stay, and
  // so do files that unseen says not to look at: those on slow mounts, where
  // a dead server would hold the caller). Returns the number of rows
  // removed. Captions are renumbered.
  int32_t RemoveDeadEntries(const std::function<bool(const std::string&)>& unseen = {});

  // Every addition, removal, sort and move of rows is one edit that Undo
  // takes back and Redo makes again, the rows' order restored exactly. The
  // cursor follows its track where the edit let it follow; where its row
  // comes or goes it acts as on an addition or a removal. False when there
  // is nothing to undo or redo.
  bool Undo();
  bool Redo();
  const Tvrl_edit_history& History() const { return history_; }
  // Forgets every edit, and with it the tracks kept for undoing them.
  void ClearHistory() { history_.Clear(); }

  // Next, Previous, PeekNext and First visit only these rows (those a
  // filtered view shows, when the user played from it) until cleared. Any
  // addition, removal or move of rows clears them, since row numbers change.
  void SetWalkRows(const std::vector<int32_t>& rows);
  void ClearWalkRows() { walk_.clear(); }
  bool HasWalkRows() const { return !walk_.empty(); }

  int32_t RowCount() const { return static_cast<int32_t>(rows_.size()); }
  // Row i, or an empty row outside the rows.
  const TPlaylistRow& Row(int32_t i) const;
  // The caption of row i (TPlaylistRow); empty outside the rows.
  std::string Caption(int32_t i) const;
  // Sub-item k (0 to 3, TPlaylistRow) of row i; empty outside the rows or
  // the sub-items.
  std::string SubItem(int32_t i, int32_t k) const;
  bool IsSelected(int32_t i) const { return Row(i).Selected; }
  // Rows selected now, ascending.
  const std::set<int32_t>& SelectedRows() const { return selected_; }

  // --- Cursor ---------------------------------------------------------------
  // Track of row CurrentIndex; none when there is no current row.
  TrackRef CurrentTrack() const;
  int32_t GetCurrentIndex() const { return currentIndex_; }
  int32_t PlayPosition() const { return playPosition_; }
  int32_t PlayMode() const { return playMode_; }
  bool IsPlaying() const { return isPlaying_; }
  bool SelectingCurrent() const { return selectingCurrent_; }
  const Tvrl_random_list& PlayOrder() const { return playOrder_; }

  // The track Next would make current, without moving; none at the end of
  // the order in Default and Random mode or without rows.
  TrackRef PeekNext() const;
  // Each move below that takes place selects the current row alone and
  // reveals it.
  void First();  // first entry of the order
  // The last row. In Random mode it is moved to the front of the order, so a
  // whole shuffled pass follows it.
  void Last();
  // Next entry of the order; wraps only in Repeat mode, stays in Repeat One.
  // At the end in Default and Random mode nothing changes.
  void Next();
  void Previous();  // previous entry of the order; never wraps
  // Makes row current; in Random mode the pass starts again from it.
  void SetCurrent(int32_t row);
  // Image 1 on the current row when playing, image 0 on every other row.
  void SetPlaying(bool playing);
  // "[%.2d/%.2d]" with PlayPosition + 1 and the row count; empty without a
  // play position.
  std::string PositionText() const;

  // --- User input -------------------------------------------------------------
  // The user selected or deselected one row. A real change asks
  // OnSelectRequest for that row (unless it is the current one) and moves the
  // cursor to it; a refusal puts the cursor and the play order back.
  void UserSetSelected(int32_t row, bool selected);
  // A plain click: every other selected row is deselected, then row selected,
  // each change handled as UserSetSelected.
  void UserSelectOnly(int32_t row);
  // One action of the user changed several rows at once (a range, select
  // all, a click into a selection): every change is made, and then, when any
  // row changed, only row focus (the row the action went to) is handled as
  // UserSetSelected handles its row. The window is thus asked once per
  // action, not once per row. Invalid and unchanged rows are skipped.
  void UserSetSelectedRows(const std::vector<int32_t>& deselected, const std::vector<int32_t>& selected,
                           int32_t focus);
  // A double click: the first selected row is asked of OnPlayRequest and on
  // acceptance becomes current and is marked playing.
  void DoubleClick();

  // Grows with every notified change.
  uint64_t Revision() const { return revision_; }

 private:
  // The cursor before a user's choice, and the order swap that choice made
  // (entry Found moved into position Into), so that a refusal can undo both.
  struct TCursor {
    int32_t PlayPosition, CurrentIndex, Found, Into;
  };

  bool ValidRow(int32_t row) const { return row >= 0 && row < RowCount(); }
  TrackRef TrackOfRow(int32_t row) const;
  // The play position after PlayPosition: wraps to 0 only in Repeat mode; -1
  // at the end of the order or without rows. Repeat One, which does not move,
  // is left to the callers.
  int32_t NextPosition() const;
  // The first position from p on (step +1 or -1) whose row may be walked;
  // -1 when none is left in that direction.
  int32_t WalkablePosition(int32_t p, int32_t step) const;
  bool Walkable(int32_t row) const { return walk_.empty() || (ValidRow(row) && walk_[static_cast<size_t>(row)]); }
  // The row edits behind the public ones and behind Undo and Redo.
  TRowEdit RemoveMarked(const std::vector<bool>& marked);
  void InsertAt(const std::vector<int32_t>& positions, const TTrackArray& tracks);
  void Reorder(const std::vector<int32_t>& order, bool cursorFollows);
  void Apply(const TRowEdit& edit, bool forward);
  void RebuildSelected();
  int32_t RemoveAndRecord(const std::vector<bool>& marked, const char* name);
  // In Random mode, after the order was shuffled anew: the current row is
  // moved into the play position.
  void KeepCurrentAtPlayPosition();
  void SelectCurrent();
  void SetRowSelected(int32_t row, bool selected);
  void SetImage(int32_t row, int32_t image);
  void UserSelectionChanged(int32_t row);
  static bool Ask(const TRowRequest& request, Tvrl_playlist_rows& rows, int32_t row);
  TCursor MoveCursorToRow(int32_t row);
  void RestoreCursor(const TCursor& before, int32_t row);
  void Notify(TRowsChange::Kind what, int32_t first = -1, int32_t last = -1);

  std::vector<TPlaylistRow> rows_;
  std::set<int32_t> selected_;
  int32_t playingRow_ = -1;  // the one row with image 1, or -1
  Tvrl_random_list playOrder_;
  int32_t playPosition_ = -1;
  int32_t currentIndex_ = -1;
  int32_t playMode_ = pmDefault;
  bool isPlaying_ = false;
  bool selectingCurrent_ = false;
  uint64_t revision_ = 0;
  Tvrl_edit_history history_;
  std::vector<bool> walk_;  // empty: every row is walked
};

}  // namespace vrl
