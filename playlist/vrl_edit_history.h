#pragma once
// Undo and redo of the edits of a playlist's rows, kept small: an edit that
// reorders rows keeps one order array, an edit that adds or removes rows
// keeps the shared track references and their row positions, never copies
// of track records. The oldest edits are dropped beyond a count and beyond a
// total size, so a long session cannot grow without bound.
//
// Each edit carries a stamp from one counter for the whole program, so the
// window can tell which of several histories (each tab's, the closed tabs')
// holds the most recent edit. Window thread only.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "playlist/class_track.h"

namespace vrl {

// The next stamp; grows with every call.
uint64_t NextEditStamp();

struct TRowEdit {
  enum TKind : uint8_t {
    Insert,   // Tracks went in at Positions (ascending, in the rows after)
    Remove,   // Tracks went out from Positions (ascending, in the rows before)
    Reorder,  // row i of the rows after was row Positions[i] before
  };
  TKind Kind = Insert;
  // Reorder only: the current row went with its track (a sort), or the
  // cursor kept its row position (a drag).
  bool CursorFollows = false;
  std::string Name;  // the action's name for the menu: "Sort", "Remove", ...
  std::vector<int32_t> Positions;
  TTrackArray Tracks;
  uint64_t Stamp = 0;

  size_t Weight() const { return Positions.size() + Tracks.size() + 1; }
};

class Tvrl_edit_history {
 public:
  static constexpr size_t kMaxEdits = 100;
  // Entries of position and track arrays over all kept edits.
  static constexpr size_t kMaxWeight = 4'000'000;

  // Keeps edit as the newest (stamped now); the redo entries go. The latest
  // edit is always kept, whatever its size.
  void Record(TRowEdit edit);
  // The edit to undo, or null; Undone moves it over to the redo side.
  const TRowEdit* NextUndo() const { return done_ > 0 ? &edits_[done_ - 1] : nullptr; }
  void Undone() { if (done_ > 0) --done_; }
  // The edit to redo, or null; Redone moves it back to the undo side.
  const TRowEdit* NextRedo() const { return done_ < edits_.size() ? &edits_[done_] : nullptr; }
  void Redone() { if (done_ < edits_.size()) ++done_; }
  void Clear();
  // Where a kept edit holds a track named in renewed, it holds the new
  // record instead (tags read again), so a redo brings back the fresh one.
  void RenewTracks(const std::unordered_map<const Ttrack*, TrackRef>& renewed);

  // "Undo Sort", "Redo Remove Duplicates"; plain "Undo" and "Redo" when
  // there is nothing to undo or redo, for a disabled menu entry.
  std::string UndoText() const;
  std::string RedoText() const;
  // The stamp of NextUndo, 0 without one.
  uint64_t UndoStamp() const { return done_ > 0 ? edits_[done_ - 1].Stamp : 0; }
  size_t Count() const { return edits_.size(); }
  size_t Weight() const { return weight_; }

 private:
  std::deque<TRowEdit> edits_;
  size_t done_ = 0;  // edits_[0, done_) can be undone, the rest redone
  size_t weight_ = 0;
};

// The tabs the user closed, newest last, so a close can be undone: the tab's
// caption, its page position and its tracks in row order.
struct TClosedTab {
  std::string Name;
  int32_t Index = -1;
  TTrackArray Tracks;
  uint64_t Stamp = 0;
};

class Tvrl_closed_tabs {
 public:
  static constexpr size_t kMaxTabs = 20;

  // Keeps tab (stamped now); the oldest goes beyond kMaxTabs.
  void Push(TClosedTab tab);
  // The newest closed tab, or null; Pop hands it back and forgets it.
  const TClosedTab* Newest() const { return tabs_.empty() ? nullptr : &tabs_.back(); }
  TClosedTab Pop();
  uint64_t NewestStamp() const { return tabs_.empty() ? 0 : tabs_.back().Stamp; }
  size_t Count() const { return tabs_.size(); }

 private:
  std::deque<TClosedTab> tabs_;
};

}  // namespace vrl
