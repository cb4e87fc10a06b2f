#pragma once
// The playlist frame of one tab: the list control listbox1 showing the rows
// of one Tvrl_playlist_rows, which the frame owns. Every frame operation
// forwards to the rows; the list only displays them (its model answers from
// the rows, no copy is kept) and hands the user's input back:
// - selection changes by mouse or keyboard go to the rows, and
//   OnSelectRequest decides whether the cursor follows: asked once per
//   action (click, key, range, select all), for the row the user went to;
//   the rows' own selection changes (cursor moves) show in the list without
//   any request; the list always shows the rows' selection;
// - a double click on a row, or Enter, is the rows' DoubleClick, which asks
//   OnPlayRequest;
// - dragging the selected rows within the list moves them (MoveSelectedRows);
//   drags from elsewhere (dropped files) are left to the parent window.
//
// All calls on the window thread. The requests may call back into the frame.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "playlist/class_track.h"
#include "playlist/vrl_playlist_delegate.h"
#include "playlist/vrl_playlist_filter.h"
#include "playlist/vrl_playlist_rows.h"

class QItemSelection;
class QTreeView;

namespace vrl {

class TPlaylistModel;
class TPlaylistView;

class Tfrm_PlaylistForm : public QWidget {
  Q_OBJECT
 public:
  // Asked with the row's track and index; true accepts.
  using TRequest = std::function<bool(Tfrm_PlaylistForm& frame, const TrackRef& track, int32_t row)>;

  // Empty, mode Default, no current row. draw shuffles the play order in
  // Random mode (an empty one gets a clock-seeded generator).
  Tfrm_PlaylistForm(const TPlaylistLook& look, QWidget* parent = nullptr, TRandomDraw draw = {});
  ~Tfrm_PlaylistForm() override;

  TRequest OnPlayRequest;    // double click on a row (answered by the window)
  TRequest OnSelectRequest;  // user's selection change

  Tvrl_playlist_rows& Rows() { return rows_; }  // the data (tests and the window may read it)
  const Tvrl_playlist_rows& Rows() const { return rows_; }
  QTreeView* listbox1() const;  // the list control (objectName "listbox1")

  // Changes the look of every row (colours, detail line, heights).
  void SetLook(const TPlaylistLook& look);
  const TPlaylistLook& Look() const;

  // The frame operations, forwarding to the rows:
  void SetPlayMode(int32_t mode);
  void AddTracks(const TTrackArray& tracks);
  void RemoveRows(bool all);
  // Selects row, or the last row when there are fewer, as a click on it
  // would (after Delete: the row that followed the removed ones).
  void SelectAsClicked(int32_t row);
  TTrackArray GetTracks() const;
  // The same tracks as one unchanging array, and the very same array again
  // while the rows have not changed: a snapshot of many tabs copies the
  // tracks of the changed tabs only.
  std::shared_ptr<const TTrackArray> SharedTracks() const;
  void ReplaceTracks(const TTrackArray& tracks);
  int32_t RowCount() const;
  TrackRef CurrentTrack() const;
  int32_t GetCurrentIndex() const;
  TrackRef PeekNext() const;
  void First();
  void Last();
  void Next();
  void Previous();
  void SetCurrent(int32_t row);
  void SetPlaying(bool playing);
  // The playing row shows the paused mark instead of the playing one.
  void SetPausedMark(bool paused);
  bool PausedMark() const;
  void Relayout();
  std::string PositionText() const;

  // The live filter: only the rows whose title, artist, album or file name
  // hold every word of query show in the list (case and accents ignored);
  // an empty query shows all. The rows, their order and cursor stay as
  // they are; the list follows later changes of the rows.
  void SetFilter(const QString& query);
  bool Filtered() const;
  // Readies the filter while the window is idle, a slice of rows at a time,
  // so that the first keystroke of a search finds the texts folded.
  void PrepareFilter();
  // The rows the list shows, ascending (every row without a filter): for
  // playing the first shown row and for walking only these
  // (Rows().SetWalkRows).
  std::vector<int32_t> ShownRows() const;
  // The row under pos (in the list's viewport), or -1 where there is none.
  int32_t RowAt(const QPoint& pos) const;

  // Sub-item 2 (the full file name) of every row, in row order: what the
  // file copy tool copies.
  std::vector<std::string> FileNames() const;
  // Rows selected now, ascending.
  std::vector<int32_t> SelectedRows() const;

 signals:
  // Rows were added, removed, moved, or their texts or images changed.
  void RowsEdited();

 private:
  void RowsChanged(const TRowsChange& change);
  void ViewSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
  // Makes the list show the rows' selection within rows [first, last].
  void SyncSelection(int32_t first, int32_t last);
  void Reveal(int32_t row);
  bool Ask(const TRequest& request, const TrackRef& track, int32_t row);
  void PlaySelected();  // double click or Enter
  std::vector<int32_t> SourceRows(const std::vector<int32_t>& viewRows) const;
  void Refilter();

  Tvrl_playlist_rows rows_;
  Tvrl_playlist_filter filter_;
  std::string query_;
  TPlaylistDelegate* delegate_ = nullptr;
  TPlaylistModel* model_ = nullptr;
  TPlaylistView* view_ = nullptr;
  mutable std::shared_ptr<const TTrackArray> shared_;  // SharedTracks as of revision sharedRevision_
  mutable uint64_t sharedRevision_ = 0;
  bool preparing_ = false;   // a slice of PrepareFilter is waiting
  bool syncing_ = false;     // the frame itself is changing the list's selection
  bool forwarding_ = false;  // the user's selection is being handed to the rows
  int32_t dirtyFirst_ = -1;  // selection changed by the rows while forwarding
  int32_t dirtyLast_ = -1;
  int32_t pendingReveal_ = -1;
  uint64_t structure_ = 0;  // grows whenever rows are added, removed or moved
};

}  // namespace vrl
