#pragma once
// TTabsetRestore: brings the tabs of the previous run back without holding
// the window up.
//
// - The file is read on a thread of its own, started as soon as the window
//   knows it will restore (Prefetch, while it builds its controls), and
//   taken when the tabs are made (Read).
// - The tabs' rows wait (Defer) until the window has been painted once;
//   then the tabs get them in tab order, in slices, one slice per turn of
//   the event loop, so the window answers throughout. A restored tab's rows are where its session starts: its
//   undo history is cleared once it holds them all.
// - A frame asked for before its turn gets all its rows at once (Complete):
//   the window's FrameOf does that, so a click on a tab, a command, the
//   player, a save or a close never see a tab half filled.
//
// Window thread only; the reading thread touches nothing but the file and
// the tracks it makes.

#include <QObject>
#include <QPointer>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <string>

#include "playlist/class_track.h"
#include "playlist_files/vrl_tabset_saver.h"

class QWidget;

namespace vrl {

class Tfrm_PlaylistForm;

class TTabsetRestore : public QObject {
 public:
  // window: whose first paint starts the filling.
  explicit TTabsetRestore(QWidget& window);
  // Waits for a read still running; rows still waiting are dropped.
  ~TTabsetRestore() override;

  // Starts reading the tabset at path on the reading thread.
  void Prefetch(const std::string& path);
  // The tabset at path, read: the prefetched one when it was path (waiting
  // for the reading thread as long as it needs), otherwise read now. Throws
  // what Tvrl_tabset_saver::LoadTabs throws.
  Tvrl_tabset_saver Read(const std::string& path);

  // frame gets tracks after the window's first paint, or when asked for.
  void Defer(Tfrm_PlaylistForm& frame, TTrackArray tracks);
  // frame gets every row still waiting for it, now.
  void Complete(Tfrm_PlaylistForm* frame);
  // True while frame waits for rows.
  bool Waiting(const Tfrm_PlaylistForm* frame) const;

  // Told after frame got rows: the frame itself says nothing of them, since
  // they are no edit (no undo entry, no autosave), but what shows the
  // playlists may want to know.
  std::function<void(Tfrm_PlaylistForm& frame)> Filled;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TPending {
    QPointer<Tfrm_PlaylistForm> Frame;
    TTrackArray Tracks;
    size_t Given = 0;
  };

  void StartFilling();
  void QueueSlice();
  void FillSlice();
  // Appends tracks [from, to) of pending to its frame.
  void Give(TPending& pending, size_t to);

  QWidget& window_;
  std::string prefetchPath_;
  std::future<Tvrl_tabset_saver> prefetch_;
  std::deque<TPending> pending_;
  bool filling_ = false;  // the first paint has come
  bool sliceQueued_ = false;
};

}  // namespace vrl
