// Keeping the tabs safe and starting where the user left: the background
// autosave after every change of tabs or rows, the write at close, the
// resume point (playing tab, track, position) and its use at start.

#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>

#include "app/mainform.h"
#include "playlist/frm_playlist.h"
#include "playlist_files/vrl_tabset_autosave.h"

namespace vrl {

std::shared_ptr<const TTabsetSnapshot> Tmainform::TabsetSnapshot() const {
  auto snapshot = std::make_shared<TTabsetSnapshot>();
  snapshot->Tabs.reserve(static_cast<size_t>(tab_Playlist->count()));
  for (int i = 0; i < tab_Playlist->count(); ++i) {
    Tfrm_PlaylistForm* frame = FrameOf(tab_Playlist->widget(i)->objectName().toStdString());
    if (!frame) continue;
    Ttab& tab = snapshot->Tabs.emplace_back();
    tab.SetName(tab_Playlist->tabText(i).toStdString());
    tab.ShareTracks(frame->SharedTracks());
  }
  return snapshot;
}

TResumePoint Tmainform::CurrentResumePoint() {
  if (!settings_.ResumePlayback) return {};
  Tfrm_PlaylistForm* frame = FrameOf(player_->PlayingTab());
  if (!frame || frame->GetCurrentIndex() < 0) return {};
  // The index among the saved tabs: pages without a frame are not saved.
  int32_t tab = 0;
  for (int i = 0; i < tab_Playlist->count(); ++i) {
    Tfrm_PlaylistForm* other = FrameOf(tab_Playlist->widget(i)->objectName().toStdString());
    if (other == frame) break;
    if (other) ++tab;
  }
  const int32_t state = player_->PlayState();
  TResumePoint point;
  point.Tab = tab;
  point.Track = frame->GetCurrentIndex();
  point.PositionMs = state == psStopped ? 0 : std::max(0, player_->Position());
  point.Playing = state == psPlaying || state == psStalled;
  return point;
}

// The window keeps the delay itself: one snapshot is taken when it ends,
// however many changes came meanwhile, and the writer starts at once.
void Tmainform::StartAutosave() {
  if (!settings_.LoadPrevious || autosave_) return;
  autosave_ = std::make_unique<Tvrl_tabset_autosave>(TabsetPath(), std::chrono::milliseconds(0));
  autosaveTimer_ = new QTimer(this);
  autosaveTimer_->setSingleShot(true);
  autosaveTimer_->setInterval(startup_.AutosaveDelayMs);
  connect(autosaveTimer_, &QTimer::timeout, this, [this] { HandAutosaveOver(); });
  connect(tab_Playlist->tabBar(), &QTabBar::tabMoved, this, [this] { EditsChanged(); });
  // What plays is part of the resume point.
  connect(player_.get(), &TPlayer::StateChanged, this, [this] { EditsChanged(); });
  connect(player_.get(), &TPlayer::TrackShown, this, [this] { EditsChanged(); });
  connect(player_.get(), &TPlayer::PositionJumped, this, [this] { EditsChanged(); });
}

// Not restarted by later changes, so a steady stream of edits cannot put
// the write off for ever.
void Tmainform::EditsChanged() {
  if (closed_) return;
  // The rows tell of a change before they keep it as an edit: the entries
  // are named again once the change is done.
  UpdateUndoActions();
  if (!undoUpdateQueued_) {
    undoUpdateQueued_ = true;
    QTimer::singleShot(0, this, [this] {
      undoUpdateQueued_ = false;
      UpdateUndoActions();
    });
  }
  if (autosaveTimer_ && !autosaveTimer_->isActive()) autosaveTimer_->start();
}

void Tmainform::HandAutosaveOver() {
  if (!autosave_ || closed_) return;
  auto snapshot = std::const_pointer_cast<TTabsetSnapshot>(TabsetSnapshot());
  snapshot->Resume = CurrentResumePoint();
  autosave_->Schedule(std::move(snapshot));
}

void Tmainform::FlushAutosave() {
  if (!autosave_) return;
  if (autosaveTimer_->isActive()) {
    autosaveTimer_->stop();
    HandAutosaveOver();
  }
  autosave_->Flush();
}

uint64_t Tmainform::AutosaveWrites() const { return autosave_ ? autosave_->Writes() : 0; }

// The autosave ends first, so that no write of it can follow the last one.
void Tmainform::SaveTabsetAtClose() {
  if (autosaveTimer_) autosaveTimer_->stop();
  autosave_.reset();
  Tvrl_tabset_saver saver(TabsetPath());
  const auto snapshot = TabsetSnapshot();
  for (const Ttab& tab : snapshot->Tabs) saver.AddTab(tab);
  saver.SetResume(closeResume_);
  saver.SaveTabs();
}

// The point is counted from firstTab, the first tab the tabset gave.
void Tmainform::ApplyResume(int firstTab, const TResumePoint& point) {
  if (!settings_.ResumePlayback || point.Tab < 0) return;
  const int index = firstTab + point.Tab;
  if (index >= tab_Playlist->count()) return;
  ActivatePage(index);
  selectedTab_ = ActiveTabName();
  Tfrm_PlaylistForm* frame = FrameOf(selectedTab_);
  if (!frame || point.Track < 0 || point.Track >= frame->RowCount()) return;
  player_->SetPlayingTab(selectedTab_);
  frame->SetCurrent(point.Track);
  ShowTrack(frame->CurrentTrack());
  if (point.PositionMs <= 0 && !point.Playing) return;
  player_->Play();
  if (player_->PlayState() == psStopped) return;
  if (point.PositionMs > 0) player_->SeekTo(point.PositionMs);
  if (!point.Playing) player_->Pause();
}

// Tracks are replaced, never changed, once rows hold them: the autosave may
// be reading the old record on its own thread.
void Tmainform::RenewTrack(const TrackRef& old, const TrackRef& fresh) {
  for (int i = 0; i < tab_Playlist->count(); ++i) {
    Tfrm_PlaylistForm* frame = FrameOf(tab_Playlist->widget(i)->objectName().toStdString());
    if (!frame) continue;
    const Tvrl_playlist_rows& rows = frame->Rows();
    TTrackArray replaced;
    for (int32_t row = 0; row < rows.RowCount(); ++row) {
      if (rows.Row(row).Track != old) continue;
      if (replaced.empty()) replaced.resize(static_cast<size_t>(rows.RowCount()));
      replaced[static_cast<size_t>(row)] = fresh;
    }
    if (!replaced.empty()) frame->ReplaceTracks(replaced);
  }
  player_->RenewTrack(old, fresh);
}

}  // namespace vrl
