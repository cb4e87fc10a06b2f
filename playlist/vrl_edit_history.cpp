/*
 * Keeps one undo list where done_ divides the undoable edits from the redoable ones: recording an
 * edit drops the redo side, and trimming removes the oldest edits by count and by total weight.
 * Closed tabs form a bounded stack, and both take their stamps from the same counter.
 */
#include "playlist/vrl_edit_history.h"

#include <utility>

namespace vrl {

uint64_t NextEditStamp() {
  static uint64_t stamp = 0;  // window thread only
  return ++stamp;
}

void Tvrl_edit_history::Record(TRowEdit edit) {
  // A new edit replaces the redo side: with 5 edits and done_ 3, edits 4 and 5 go, and the new one
  // becomes edit 4.
  while (edits_.size() > done_) {
    weight_ -= edits_.back().Weight();
    edits_.pop_back();
  }
  edit.Stamp = NextEditStamp();
  weight_ += edit.Weight();
  edits_.push_back(std::move(edit));
  done_ = edits_.size();
  // Each edit dropped from the front was undoable, so done_ falls with it.
  while (edits_.size() > 1 && (edits_.size() > kMaxEdits || weight_ > kMaxWeight)) {
    weight_ -= edits_.front().Weight();
    edits_.pop_front();
    --done_;
  }
}

void Tvrl_edit_history::Clear() {
  edits_.clear();
  done_ = 0;
  weight_ = 0;
}

void Tvrl_edit_history::RenewTracks(const std::unordered_map<const Ttrack*, TrackRef>& renewed) {
  if (renewed.empty()) return;
  for (TRowEdit& edit : edits_) {
    for (TrackRef& track : edit.Tracks) {
      auto it = renewed.find(track.get());
      if (it != renewed.end()) track = it->second;
    }
  }
}

std::string Tvrl_edit_history::UndoText() const {
  const TRowEdit* edit = NextUndo();
  return edit ? "Undo " + edit->Name : "Undo";
}

std::string Tvrl_edit_history::RedoText() const {
  const TRowEdit* edit = NextRedo();
  return edit ? "Redo " + edit->Name : "Redo";
}

void Tvrl_closed_tabs::Push(TClosedTab tab) {
  tab.Stamp = NextEditStamp();
  tabs_.push_back(std::move(tab));
  if (tabs_.size() > kMaxTabs) tabs_.pop_front();
}

TClosedTab Tvrl_closed_tabs::Pop() {
  if (tabs_.empty()) return {};
  TClosedTab tab = std::move(tabs_.back());
  tabs_.pop_back();
  return tab;
}

}  // namespace vrl
