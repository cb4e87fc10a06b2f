#include "playlist/vrl_playlist_rows.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <numeric>
#include <unordered_map>
#include <utility>

#include "platform/files/vrl_files.h"
#include "platform/text/vrl_text.h"

namespace vrl {

Tvrl_playlist_rows::Tvrl_playlist_rows(TRandomDraw draw) : playOrder_(0, std::move(draw)) {}

// --- Rows -------------------------------------------------------------------

void Tvrl_playlist_rows::SetPlayMode(int32_t mode) {
  playMode_ = mode;
  playOrder_.SetShuffled(mode == pmRandom);
  KeepCurrentAtPlayPosition();
}

// A freshly shuffled order puts the current row anywhere. Left there, it would
// come a second time later in the pass, and the row it displaced from the play
// position would never come; swapped into the play position, every other row
// still follows once.
void Tvrl_playlist_rows::KeepCurrentAtPlayPosition() {
  if (playMode_ != pmRandom || !ValidRow(currentIndex_)) return;
  if (playPosition_ < 0 || playPosition_ >= playOrder_.Count()) return;
  playOrder_.MoveToPosition(currentIndex_, playPosition_);
}

void Tvrl_playlist_rows::AddTracks(const TTrackArray& tracks) {
  const auto added = static_cast<int32_t>(std::count_if(
      tracks.begin(), tracks.end(), [](const TrackRef& t) { return t != nullptr; }));
  const int32_t first = RowCount();
  if (added > 0) {
    Notify(TRowsChange::BeginInsert, first, first + added - 1);
    rows_.reserve(rows_.size() + static_cast<size_t>(added));
    for (const TrackRef& track : tracks) {
      if (!track) continue;
      rows_.emplace_back().Track = track;
    }
    walk_.clear();
    Notify(TRowsChange::EndInsert, first, first + added - 1);
    TRowEdit edit{TRowEdit::Insert, false, "Add", std::vector<int32_t>(static_cast<size_t>(added)), {}};
    std::iota(edit.Positions.begin(), edit.Positions.end(), first);
    for (const TrackRef& track : tracks)
      if (track) edit.Tracks.push_back(track);
    history_.Record(std::move(edit));
  }
  playOrder_.SetCount(RowCount());
  KeepCurrentAtPlayPosition();
  Renumber();
  Relayout();
}

void Tvrl_playlist_rows::RemoveRows(bool all) {
  std::vector<bool> marked(rows_.size(), all);
  if (!all)
    for (int32_t row : selected_) marked[static_cast<size_t>(row)] = true;
  TRowEdit edit = RemoveMarked(marked);
  edit.Name = all ? "Remove All" : "Remove";
  if (!edit.Positions.empty()) history_.Record(std::move(edit));
}

// One pass instead of removing row by row from the end; the effect on the
// current row is the same: it moves up by every removed row at or above it.
TRowEdit Tvrl_playlist_rows::RemoveMarked(const std::vector<bool>& marked) {
  Notify(TRowsChange::BeginReset);
  TRowEdit edit;
  edit.Kind = TRowEdit::Remove;
  int32_t removedUpToCurrent = 0;
  int32_t newPlayingRow = -1;
  size_t kept = 0;
  for (size_t i = 0; i < rows_.size(); ++i) {
    const auto index = static_cast<int32_t>(i);
    if (i < marked.size() && marked[i]) {
      if (index <= currentIndex_) ++removedUpToCurrent;
      edit.Positions.push_back(index);
      edit.Tracks.push_back(std::move(rows_[i].Track));
      continue;
    }
    if (index == playingRow_) newPlayingRow = static_cast<int32_t>(kept);
    if (kept != i) rows_[kept] = std::move(rows_[i]);
    ++kept;
  }
  rows_.resize(kept);
  currentIndex_ -= removedUpToCurrent;
  playingRow_ = newPlayingRow;
  RebuildSelected();
  playPosition_ = currentIndex_;
  playOrder_.SetCount(RowCount());
  KeepCurrentAtPlayPosition();
  walk_.clear();
  Notify(TRowsChange::EndReset);
  return edit;
}

// The inserted rows take their positions in the rows after; the rows there
// before keep their order around them. The cursor and the playing image
// stay on their tracks.
void Tvrl_playlist_rows::InsertAt(const std::vector<int32_t>& positions, const TTrackArray& tracks) {
  Notify(TRowsChange::BeginReset);
  std::vector<TPlaylistRow> next;
  next.reserve(rows_.size() + tracks.size());
  int32_t newCurrent = -1, newPlaying = -1;
  size_t src = 0, k = 0;
  while (src < rows_.size() || k < tracks.size()) {
    const bool insert = k < tracks.size() &&
                        (src == rows_.size() || (k < positions.size() && positions[k] <= static_cast<int32_t>(next.size())));
    if (insert) {
      next.emplace_back().Track = tracks[k++];
      continue;
    }
    const auto here = static_cast<int32_t>(next.size());
    if (static_cast<int32_t>(src) == currentIndex_) newCurrent = here;
    if (static_cast<int32_t>(src) == playingRow_) newPlaying = here;
    next.push_back(std::move(rows_[src++]));
  }
  rows_ = std::move(next);
  currentIndex_ = newCurrent;
  playingRow_ = newPlaying;
  RebuildSelected();
  if (playMode_ != pmRandom) playPosition_ = currentIndex_;
  playOrder_.SetCount(RowCount());
  KeepCurrentAtPlayPosition();
  walk_.clear();
  Notify(TRowsChange::EndReset);
  Renumber();
  Relayout();
}

void Tvrl_playlist_rows::Reorder(const std::vector<int32_t>& order, bool cursorFollows) {
  if (order.size() != rows_.size()) return;
  Notify(TRowsChange::BeginReset);
  std::vector<int32_t> newIndexOf(order.size());
  std::vector<TPlaylistRow> next;
  next.reserve(rows_.size());
  for (size_t i = 0; i < order.size(); ++i) {
    newIndexOf[static_cast<size_t>(order[i])] = static_cast<int32_t>(i);
    next.push_back(std::move(rows_[static_cast<size_t>(order[i])]));
  }
  rows_ = std::move(next);
  if (playingRow_ >= 0) playingRow_ = newIndexOf[static_cast<size_t>(playingRow_)];
  RebuildSelected();
  if (cursorFollows) {
    if (ValidRow(currentIndex_)) currentIndex_ = newIndexOf[static_cast<size_t>(currentIndex_)];
    // The shuffled order names rows; renamed, the rest of the pass is the
    // same tracks. The other orders follow the rows themselves.
    if (playMode_ == pmRandom)
      playOrder_.Remap(newIndexOf);
    else
      playPosition_ = currentIndex_;
  }
  walk_.clear();
  Notify(TRowsChange::EndReset);
  Renumber();
}

void Tvrl_playlist_rows::RebuildSelected() {
  selected_.clear();
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].Selected) selected_.insert(selected_.end(), static_cast<int32_t>(i));
}

TTrackArray Tvrl_playlist_rows::GetTracks() const {
  TTrackArray tracks;
  tracks.reserve(rows_.size());
  for (const TPlaylistRow& row : rows_) tracks.push_back(row.Track);
  return tracks;
}

void Tvrl_playlist_rows::ReplaceTracks(const TTrackArray& tracks) {
  const auto n = static_cast<int32_t>(std::min(tracks.size(), rows_.size()));
  std::unordered_map<const Ttrack*, TrackRef> renewed;
  for (int32_t i = 0; i < n; ++i) {
    if (!tracks[static_cast<size_t>(i)]) continue;
    TPlaylistRow& row = rows_[static_cast<size_t>(i)];
    if (row.Track != tracks[static_cast<size_t>(i)]) renewed.emplace(row.Track.get(), tracks[static_cast<size_t>(i)]);
    row.Track = tracks[static_cast<size_t>(i)];
  }
  history_.RenewTracks(renewed);
  if (n > 0) Notify(TRowsChange::Data, 0, n - 1);
}

// An order that changes nothing is no edit: nothing to undo.
namespace {
bool ChangesNothing(const std::vector<int32_t>& order) {
  for (size_t i = 0; i < order.size(); ++i)
    if (order[i] != static_cast<int32_t>(i)) return false;
  return true;
}
}  // namespace

void Tvrl_playlist_rows::MoveSelectedRows(int32_t target) {
  if (selected_.empty()) return;
  if (ValidRow(target) && rows_[static_cast<size_t>(target)].Selected) return;
  // The target is not selected, so the result is: unselected rows above the
  // target, all selected rows in their order, then the target and the rest.
  const int32_t split = ValidRow(target) ? target : RowCount();
  std::vector<int32_t> order;
  order.reserve(rows_.size());
  for (int32_t i = 0; i < split; ++i)
    if (!rows_[static_cast<size_t>(i)].Selected) order.push_back(i);
  order.insert(order.end(), selected_.begin(), selected_.end());
  for (int32_t i = split; i < RowCount(); ++i)
    if (!rows_[static_cast<size_t>(i)].Selected) order.push_back(i);
  for (int32_t row : selected_) rows_[static_cast<size_t>(row)].Selected = false;
  Reorder(order, false);
  if (!ChangesNothing(order)) history_.Record({TRowEdit::Reorder, false, "Move", std::move(order), {}});
}

// --- Tools ------------------------------------------------------------------

// Two parts of one image are different tracks.
std::string DuplicateKey(const Ttrack& track) {
  if (!track.IsPart()) return track.FileName();
  return track.FileName() + '\n' + std::to_string(track.StartSample()) + ':' + std::to_string(track.EndSample());
}

void Tvrl_playlist_rows::Sort(TSortKey key, const TTextRanker& rank) {
  std::vector<int32_t> order = SortOrder(GetTracks(), key, rank);
  if (ChangesNothing(order)) return;
  Reorder(order, true);
  history_.Record({TRowEdit::Reorder, true, "Sort", std::move(order), {}});
}

int32_t Tvrl_playlist_rows::RemoveDuplicates() {
  std::unordered_map<std::string, size_t> keeper;
  keeper.reserve(rows_.size());
  std::vector<bool> marked(rows_.size(), false);
  if (ValidRow(currentIndex_))
    keeper.emplace(DuplicateKey(*rows_[static_cast<size_t>(currentIndex_)].Track), static_cast<size_t>(currentIndex_));
  for (size_t i = 0; i < rows_.size(); ++i) {
    auto [it, added] = keeper.try_emplace(DuplicateKey(*rows_[i].Track), i);
    marked[i] = !added && it->second != i;
  }
  return RemoveAndRecord(marked, "Remove Duplicates");
}

int32_t Tvrl_playlist_rows::RemoveDeadEntries(const std::function<bool(const std::string&)>& unseen) {
  std::vector<bool> marked(rows_.size(), false);
  for (size_t i = 0; i < rows_.size(); ++i) {
    const std::string name = rows_[i].Track->FileName();
    marked[i] = !IsStreamAddress(name) && !(unseen && unseen(name)) && !FileExists(name);
  }
  return RemoveAndRecord(marked, "Remove Dead Entries");
}

// Nothing to remove is no edit: the rows and the play order stay untouched.
int32_t Tvrl_playlist_rows::RemoveAndRecord(const std::vector<bool>& marked, const char* name) {
  const auto count = static_cast<int32_t>(std::count(marked.begin(), marked.end(), true));
  if (count == 0) return 0;
  TRowEdit edit = RemoveMarked(marked);
  edit.Name = name;
  history_.Record(std::move(edit));
  Renumber();
  return count;
}

bool Tvrl_playlist_rows::Undo() {
  const TRowEdit* edit = history_.NextUndo();
  if (!edit) return false;
  Apply(*edit, false);
  history_.Undone();
  return true;
}

bool Tvrl_playlist_rows::Redo() {
  const TRowEdit* edit = history_.NextRedo();
  if (!edit) return false;
  Apply(*edit, true);
  history_.Redone();
  return true;
}

void Tvrl_playlist_rows::Apply(const TRowEdit& edit, bool forward) {
  if (edit.Kind == TRowEdit::Reorder) {
    if (forward) {
      Reorder(edit.Positions, edit.CursorFollows);
      return;
    }
    std::vector<int32_t> inverse(edit.Positions.size());
    for (size_t i = 0; i < edit.Positions.size(); ++i) inverse[static_cast<size_t>(edit.Positions[i])] = static_cast<int32_t>(i);
    Reorder(inverse, edit.CursorFollows);
    return;
  }
  if ((edit.Kind == TRowEdit::Insert) == forward) {
    InsertAt(edit.Positions, edit.Tracks);
    return;
  }
  std::vector<bool> marked(rows_.size(), false);
  for (int32_t row : edit.Positions)
    if (ValidRow(row)) marked[static_cast<size_t>(row)] = true;
  RemoveMarked(marked);
  Renumber();
}

void Tvrl_playlist_rows::SetWalkRows(const std::vector<int32_t>& rows) {
  walk_.assign(rows_.size(), false);
  for (int32_t row : rows)
    if (ValidRow(row)) walk_[static_cast<size_t>(row)] = true;
}

void Tvrl_playlist_rows::Renumber() {
  const int32_t count = std::min(playOrder_.Count(), RowCount());
  if (count <= 0) return;
  char digits[16];
  const auto width = static_cast<uint8_t>(std::to_chars(digits, digits + sizeof digits, count).ptr - digits);
  for (int32_t i = 0; i < count; ++i) {
    TPlaylistRow& row = rows_[static_cast<size_t>(i)];
    row.Number = i + 1;
    row.Width = width;
  }
  Notify(TRowsChange::Data, 0, count - 1);
}

void Tvrl_playlist_rows::Relayout() { Notify(TRowsChange::Relayout); }

const TPlaylistRow& Tvrl_playlist_rows::Row(int32_t i) const {
  static const TPlaylistRow none;
  return ValidRow(i) ? rows_[static_cast<size_t>(i)] : none;
}

std::string Tvrl_playlist_rows::Caption(int32_t i) const {
  const TPlaylistRow& row = Row(i);
  if (row.Number <= 0) return {};
  char digits[16];
  const auto len = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, row.Number).ptr - digits);
  std::string caption(1 + std::max<size_t>(row.Width, len), '0');
  caption[0] = '#';
  caption.replace(caption.size() - len, len, digits, len);
  return caption;
}

std::string Tvrl_playlist_rows::SubItem(int32_t i, int32_t k) const {
  const TrackRef& track = Row(i).Track;
  if (!track) return {};
  const Ttrack& t = *track;
  switch (k) {
    case 0:
      return t.HasTag() ? " " + t.Artist() + " - " + t.Title() : StripFileExt(t.NamePart());
    case 1:
      return t.DurationText();
    case 2:
      return t.FileName();
    case 3:
      return t.Album() + " (" + t.Year() + ")";
    default:
      return {};
  }
}

// --- Cursor -----------------------------------------------------------------

TrackRef Tvrl_playlist_rows::TrackOfRow(int32_t row) const {
  return ValidRow(row) ? rows_[static_cast<size_t>(row)].Track : nullptr;
}

TrackRef Tvrl_playlist_rows::CurrentTrack() const { return TrackOfRow(currentIndex_); }

int32_t Tvrl_playlist_rows::NextPosition() const {
  const int32_t count = playOrder_.Count();
  if (count == 0) return -1;
  const int32_t p = WalkablePosition(playPosition_ + 1, 1);
  if (p >= 0) return p;
  return playMode_ == pmRepeat ? WalkablePosition(0, 1) : -1;
}

int32_t Tvrl_playlist_rows::WalkablePosition(int32_t p, int32_t step) const {
  const int32_t count = playOrder_.Count();
  if (p < 0) return -1;
  for (; p >= 0 && p < count; p += step)
    if (Walkable(playOrder_.At(p))) return p;
  return -1;
}

TrackRef Tvrl_playlist_rows::PeekNext() const {
  if (playMode_ == pmRepeatOne) return CurrentTrack();
  return TrackOfRow(playOrder_.At(NextPosition()));
}

void Tvrl_playlist_rows::First() {
  const int32_t p = WalkablePosition(0, 1);
  if (rows_.empty() || p < 0) return;
  playPosition_ = p;
  currentIndex_ = playOrder_.At(p);
  SelectCurrent();
}

// Only the last row becoming current is relied on (it was just appended and
// is shown or played next). In Random mode it goes to the front of the freshly
// shuffled order, so every other row still follows once; leaving the play
// position where the row happened to land could end the pass right after it.
void Tvrl_playlist_rows::Last() { SetCurrent(RowCount() - 1); }

// Goes where PeekNext points: both take the step from NextPosition.
void Tvrl_playlist_rows::Next() {
  if (playMode_ != pmRepeatOne) {
    const int32_t p = NextPosition();
    if (p < 0) return;
    playPosition_ = p;
    currentIndex_ = playOrder_.At(p);
  }
  SelectCurrent();
}

void Tvrl_playlist_rows::Previous() {
  if (playPosition_ - 1 >= playOrder_.Count()) return;
  const int32_t p = WalkablePosition(playPosition_ - 1, -1);
  if (p < 0) return;
  playPosition_ = p;
  currentIndex_ = playOrder_.At(p);
  SelectCurrent();
}

void Tvrl_playlist_rows::SetCurrent(int32_t row) {
  if (!ValidRow(row)) return;
  currentIndex_ = row;
  if (playMode_ == pmRandom) {
    playPosition_ = 0;
    playOrder_.MoveToPosition(row, 0);
  } else {
    playPosition_ = row;
  }
  SelectCurrent();
}

void Tvrl_playlist_rows::SetPlaying(bool playing) {
  const int32_t target = playing && ValidRow(currentIndex_) ? currentIndex_ : -1;
  isPlaying_ = playing;
  if (target == playingRow_) return;
  const int32_t old = playingRow_;
  playingRow_ = target;
  SetImage(old, 0);
  SetImage(target, 1);
}

void Tvrl_playlist_rows::SetImage(int32_t row, int32_t image) {
  if (!ValidRow(row)) return;
  rows_[static_cast<size_t>(row)].ImageIndex = static_cast<uint8_t>(image);
  Notify(TRowsChange::Data, row, row);
}

std::string Tvrl_playlist_rows::PositionText() const {
  if (playPosition_ < 0) return {};
  char text[32];
  std::snprintf(text, sizeof text, "[%.2d/%.2d]", playPosition_ + 1, RowCount());
  return text;
}

// Only the rows that are selected are visited, so a cursor move costs the same
// with a hundred rows as with a hundred thousand.
void Tvrl_playlist_rows::SelectCurrent() {
  selectingCurrent_ = true;
  int32_t lo = INT32_MAX, hi = -1;
  const bool hasCurrent = ValidRow(currentIndex_);
  for (int32_t row : selected_) {
    if (row == currentIndex_) continue;
    rows_[static_cast<size_t>(row)].Selected = false;
    lo = std::min(lo, row);
    hi = std::max(hi, row);
  }
  const bool wasSelected = hasCurrent && rows_[static_cast<size_t>(currentIndex_)].Selected;
  selected_.clear();
  if (hasCurrent) {
    rows_[static_cast<size_t>(currentIndex_)].Selected = true;
    selected_.insert(currentIndex_);
    if (!wasSelected) {
      lo = std::min(lo, currentIndex_);
      hi = std::max(hi, currentIndex_);
    }
  }
  if (hi >= 0) Notify(TRowsChange::Selection, lo, hi);
  if (hasCurrent) Notify(TRowsChange::Reveal, currentIndex_, currentIndex_);
  selectingCurrent_ = false;
}

void Tvrl_playlist_rows::SetRowSelected(int32_t row, bool selected) {
  rows_[static_cast<size_t>(row)].Selected = selected;
  if (selected)
    selected_.insert(row);
  else
    selected_.erase(row);
}

// --- User input ---------------------------------------------------------------

void Tvrl_playlist_rows::UserSetSelected(int32_t row, bool selected) {
  if (!ValidRow(row) || rows_[static_cast<size_t>(row)].Selected == selected) return;
  SetRowSelected(row, selected);
  Notify(TRowsChange::Selection, row, row);
  UserSelectionChanged(row);
}

void Tvrl_playlist_rows::UserSelectOnly(int32_t row) {
  if (!ValidRow(row)) return;
  std::vector<int32_t> others(selected_.begin(), selected_.end());
  for (int32_t other : others)
    if (other != row) UserSetSelected(other, false);
  UserSetSelected(row, true);
}

void Tvrl_playlist_rows::UserSetSelectedRows(const std::vector<int32_t>& deselected,
                                             const std::vector<int32_t>& selected, int32_t focus) {
  int32_t lo = INT32_MAX, hi = -1;
  for (const bool select : {false, true}) {
    for (int32_t row : select ? selected : deselected) {
      if (!ValidRow(row) || rows_[static_cast<size_t>(row)].Selected == select) continue;
      SetRowSelected(row, select);
      lo = std::min(lo, row);
      hi = std::max(hi, row);
    }
  }
  if (hi < 0) return;
  Notify(TRowsChange::Selection, lo, hi);
  if (ValidRow(focus)) UserSelectionChanged(focus);
}

// A change of any row counts, selected or deselected, as the list reports both.
void Tvrl_playlist_rows::UserSelectionChanged(int32_t row) {
  if (selectingCurrent_ || !OnSelectRequest || row == currentIndex_) return;
  const TCursor before = MoveCursorToRow(row);
  if (!Ask(OnSelectRequest, *this, row)) RestoreCursor(before, row);
}

void Tvrl_playlist_rows::DoubleClick() {
  if (rows_.empty() || selected_.empty() || !OnPlayRequest) return;
  const int32_t row = *selected_.begin();
  const TCursor before = MoveCursorToRow(row);
  if (Ask(OnPlayRequest, *this, row))
    SetPlaying(true);
  else
    RestoreCursor(before, row);
}

Tvrl_playlist_rows::TCursor Tvrl_playlist_rows::MoveCursorToRow(int32_t row) {
  TCursor before{playPosition_, currentIndex_, playOrder_.Count(), -1};
  if (playMode_ == pmRandom) {
    if (playPosition_ == -1) playPosition_ = 0;
    before.Into = playPosition_;
    before.Found = playOrder_.MoveToPosition(row, playPosition_);
    currentIndex_ = playOrder_.At(playPosition_);
  } else {
    playPosition_ = currentIndex_ = row;
  }
  return before;
}

// A refused choice leaves the order as it was too: keeping the swap would skip
// the chosen row in this pass and play the current one a second time, and the
// row after the current one could change under a next file already queued.
void Tvrl_playlist_rows::RestoreCursor(const TCursor& before, int32_t row) {
  if (before.Found < playOrder_.Count() && before.Found != before.Into)
    playOrder_.MoveToPosition(row, before.Found);
  playPosition_ = before.PlayPosition;
  currentIndex_ = before.CurrentIndex;
}

// The handler may replace the callbacks or change the rows while it runs, so
// it is called on copies of the callback and the track.
bool Tvrl_playlist_rows::Ask(const TRowRequest& request, Tvrl_playlist_rows& rows, int32_t row) {
  const TRowRequest call = request;
  const TrackRef track = rows.TrackOfRow(row);
  return call(rows, track, row);
}

void Tvrl_playlist_rows::Notify(TRowsChange::Kind what, int32_t first, int32_t last) {
  ++revision_;
  if (OnRowsChanged) OnRowsChanged(TRowsChange{what, first, last});
}

}  // namespace vrl
