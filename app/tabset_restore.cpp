#include "app/tabset_restore.h"

#include <QEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <iterator>

#include "playlist/frm_playlist.h"

namespace vrl {

namespace {

// Rows per slice: a tab of 100,000 rows comes in four. Smaller slices would
// not shorten the stalls much: each appending moves the rows already there.
constexpr size_t kSliceRows = 25000;
// A window that is never painted (started hidden) fills its tabs anyway.
constexpr int kLatestStartMs = 300;

}  // namespace

TTabsetRestore::TTabsetRestore(QWidget& window) : window_(window) {}

TTabsetRestore::~TTabsetRestore() {
  window_.removeEventFilter(this);
  if (prefetch_.valid()) prefetch_.wait();
}

void TTabsetRestore::Prefetch(const std::string& path) {
  prefetchPath_ = path;
  prefetch_ = std::async(std::launch::async, [path] {
    Tvrl_tabset_saver reader(path);
    reader.LoadTabs();
    return reader;
  });
}

Tvrl_tabset_saver TTabsetRestore::Read(const std::string& path) {
  if (prefetch_.valid() && path == prefetchPath_) return prefetch_.get();
  Tvrl_tabset_saver reader(path);
  reader.LoadTabs();
  return reader;
}

void TTabsetRestore::Defer(Tfrm_PlaylistForm& frame, TTrackArray tracks) {
  if (tracks.empty()) return;
  pending_.push_back({&frame, std::move(tracks), 0});
  if (filling_) {
    QueueSlice();
    return;
  }
  if (pending_.size() == 1) {
    window_.installEventFilter(this);
    QTimer::singleShot(kLatestStartMs, this, [this] { StartFilling(); });
  }
}

bool TTabsetRestore::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_ && event->type() == QEvent::Paint) StartFilling();
  return QObject::eventFilter(watched, event);
}

// Called during the paint: the first slice follows once it is done.
void TTabsetRestore::StartFilling() {
  if (filling_) return;
  filling_ = true;
  window_.removeEventFilter(this);
  QueueSlice();
}

void TTabsetRestore::QueueSlice() {
  if (sliceQueued_) return;
  sliceQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    sliceQueued_ = false;
    FillSlice();
  });
}

void TTabsetRestore::FillSlice() {
  while (!pending_.empty() && !pending_.front().Frame) pending_.pop_front();
  if (pending_.empty()) return;
  TPending& pending = pending_.front();
  Give(pending, std::min(pending.Tracks.size(), pending.Given + kSliceRows));
  if (pending.Given == pending.Tracks.size()) pending_.pop_front();
  if (!pending_.empty()) QueueSlice();
}

void TTabsetRestore::Complete(Tfrm_PlaylistForm* frame) {
  if (!frame) return;
  for (auto it = pending_.begin(); it != pending_.end(); ++it) {
    if (it->Frame != frame) continue;
    TPending pending = std::move(*it);
    pending_.erase(it);
    Give(pending, pending.Tracks.size());
    return;
  }
}

bool TTabsetRestore::Waiting(const Tfrm_PlaylistForm* frame) const {
  return std::any_of(pending_.begin(), pending_.end(), [frame](const TPending& p) { return p.Frame == frame; });
}

// Restored rows are no edit: neither the undo entries nor the autosave hear
// of them (the frame's signals are held), and once all are in, the slices
// leave no undo entries behind.
void TTabsetRestore::Give(TPending& pending, size_t to) {
  const TTrackArray slice(std::make_move_iterator(pending.Tracks.begin() + static_cast<ptrdiff_t>(pending.Given)),
                          std::make_move_iterator(pending.Tracks.begin() + static_cast<ptrdiff_t>(to)));
  pending.Given = to;
  Tfrm_PlaylistForm& frame = *pending.Frame;
  {
    const QSignalBlocker quiet(&frame);
    frame.AddTracks(slice);
    if (to == pending.Tracks.size()) frame.Rows().ClearHistory();
  }
  if (Filled) Filled(frame);
}

}  // namespace vrl
