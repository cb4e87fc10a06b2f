// Transport and display: play, pause, stop, previous and next on the playing
// tab, the play modes, volume and mute, the seek bar, the time display and
// the engine's transition events.

#include <QAction>
#include <QLabel>
#include <QSlider>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTreeView>
#include <algorithm>

#include "app/clickable_label.h"
#include "app/mainform.h"
#include "app/tabset_restore.h"
#include "platform/files/vrl_files.h"
#include "playlist/frm_playlist.h"

namespace vrl {

namespace {

// How long the status bar names a file that was passed over.
constexpr int kUnplayableMessageMs = 8000;

std::string TwoDigits(int32_t v) { return v < 10 ? "0" + std::to_string(v) : std::to_string(v); }

}  // namespace

std::string SecondsToClock(int32_t seconds) {
  // Positions and lengths are never negative; a negative value reads as 0.
  const int32_t s = seconds < 0 ? 0 : seconds;
  return TwoDigits(s / 3600) + ":" + TwoDigits((s / 60) % 60) + ":" + TwoDigits(s % 60);
}

Tfrm_PlaylistForm* Tmainform::FrameOf(const std::string& tabName) const {
  if (tabName.empty()) return nullptr;
  auto* frame = findChild<Tfrm_PlaylistForm*>(QString::fromStdString("Tfrm_PlaylistForm" + tabName));
  // A restored tab still waiting for rows gets them before anyone sees it.
  if (frame && restore_) restore_->Complete(frame);
  return frame;
}

Tvrl_playlist_rows* Tmainform::RowsOf(const std::string& tab) const {
  Tfrm_PlaylistForm* frame = FrameOf(tab);
  return frame ? &frame->Rows() : nullptr;
}

int Tmainform::TabCount() const { return tab_Playlist->count(); }

std::string Tmainform::ActiveTabName() const {
  QWidget* page = tab_Playlist->currentWidget();
  return page ? page->objectName().toStdString() : std::string();
}

// The window shows what the player announces; a remote's change of volume
// moves the bar as the user's would.
void Tmainform::ConnectPlayer() {
  connect(player_.get(), &TPlayer::TrackShown, this, [this](const TrackRef& track) { DisplayTrack(track); });
  connect(player_.get(), &TPlayer::StateChanged, this, [this](int32_t state) { PlayerStateChanged(state); });
  connect(player_.get(), &TPlayer::VolumeChanged, this, [this](int volume) { ShowVolume(volume); });
  connect(player_.get(), &TPlayer::MuteChanged, this, [this](bool muted) { ShowMute(muted); });
  connect(player_.get(), &TPlayer::PlayModeChanged, this, [this](int32_t mode) {
    settings_.Playmode = mode;
    CheckModeItems(mode);
    ApplyPlayMode(mode);
  });
  connect(player_.get(), &TPlayer::TrackUnplayable, this, [this](const TrackRef& track) {
    statusBar()->showMessage(tr("Cannot play %1").arg(QString::fromStdString(ExtractFileName(track->FileName()))),
                             kUnplayableMessageMs);
  });
  connect(player_.get(), &TPlayer::PositionJumped, this, [this](int32_t ms) {
    if (!seeking_) trackbar1->setValue(ms / 1000);
  });
}

void Tmainform::PlayerStateChanged(int32_t state) {
  if (state == psStopped) trackbar1->setValue(0);
  // Only the playing tab has a marked row; every frame learns the state.
  for (int i = 0; i < tab_Playlist->count(); ++i)
    if (Tfrm_PlaylistForm* frame = FrameOf(tab_Playlist->widget(i)->objectName().toStdString()))
      frame->SetPausedMark(state == psPaused);
}

void Tmainform::ShowVolume(int volume) {
  if (barVolume->value() != volume) barVolume->setValue(volume);
}

void Tmainform::ShowMute(bool muted) {
  img_sound->setVisible(!muted);
  img_soundOff->setVisible(muted);
}

void Tmainform::ShowTrack(const TrackRef& track) { player_->ShowTrack(track); }

void Tmainform::DisplayTrack(const TrackRef& shown) {
  const TrackRef track = ShowTrackInfo(shown);
  lengthText_ = track->DurationText();
  elapsedText_ = "00:00:00";
  ShowTimes(lengthText_, elapsedText_);
}

void Tmainform::DoPlay() { player_->Play(); }

void Tmainform::DoStop() {
  player_->Stop();
  trackbar1->setValue(0);
}

void Tmainform::DoPause() { player_->Pause(); }

void Tmainform::BtnPreviousClick() { player_->Previous(); }

void Tmainform::BtnNextClick() { player_->Next(); }

bool Tmainform::OnPlayRequest(Tfrm_PlaylistForm& frame, const TrackRef& track, int32_t) {
  NoteWalkRows(frame);
  return player_->PlayRequest(ActiveTabName(), track);
}

bool Tmainform::OnSelectRequest(Tfrm_PlaylistForm&, const TrackRef& track, int32_t) {
  return player_->SelectRequest(ActiveTabName(), track);
}

void Tmainform::SetPlayMode(int32_t mode) { player_->SetPlayMode(mode); }

void Tmainform::CheckModeItems(int32_t mode) {
  for (int m = 0; m < 4; ++m) {
    actMode[m]->setChecked(m == mode);
    actTrayMode[m]->setChecked(m == mode);
  }
}

void Tmainform::ApplyPlayMode(int32_t mode) {
  for (int i = 0; i < tab_Playlist->count(); ++i) {
    if (Tfrm_PlaylistForm* frame = FrameOf(tab_Playlist->widget(i)->objectName().toStdString()))
      frame->SetPlayMode(mode);
  }
}

void Tmainform::barVolumeChange(int value) { player_->SetVolume(value); }

void Tmainform::img_soundClick() { player_->SetMuted(!player_->Muted()); }

void Tmainform::trackbar1Change(int value) {
  if (player_->PlayState() <= psStopped) return;
  elapsedText_ = SecondsToClock(value);
  ShowTimes(lengthText_, elapsedText_);
  ShowSeekTimes(value, trackbar1->maximum());
}

// While something sounds: elapsed and remaining time; stopped: the start and
// the shown track's length.
void Tmainform::ShowSeekTimes(int elapsed, int length) {
  const TrackRef& shown = player_->CurrentTrack();
  if (player_->PlayState() <= psStopped) {
    LabelElapsed->setText(QString::fromStdString(SecondsToClock(0)));
    LabelRemaining->setText(QString::fromStdString(shown ? SecondsToClock(shown->Duration()) : SecondsToClock(0)));
    return;
  }
  LabelElapsed->setText(QString::fromStdString(SecondsToClock(elapsed)));
  LabelRemaining->setText(QString::fromStdString("-" + SecondsToClock(std::max(0, length - elapsed))));
}

void Tmainform::trackbar1Changed() {
  if (seeking_) player_->SeekTo(trackbar1->value() * 1000);
  seeking_ = false;
}

void Tmainform::SeekWithMouse(int seconds) {
  seeking_ = true;
  trackbar1->setValue(seconds);
  trackbar1Changed();
}

void Tmainform::ShowTimes(const std::string& length, const std::string& position) {
  const TrackRef& playing = player_->PlayingTrack();
  if (!playing) return;
  const QString times = tr("Length:") + ' ' + QString::fromStdString(length) + QStringLiteral("   ") +
                        tr("Position:") + ' ' + QString::fromStdString(position);
  statusPanel0_->setText(QStringLiteral("  ") + times);
  trayHint_ = QString::fromStdString(playing->Artist() + " - " + playing->Title() + "\r\n") + times;
  TrayIcon->setToolTip(trayHint_);
}

QString Tmainform::StatusText(int panel) const { return (panel == 0 ? statusPanel0_ : statusPanel1_)->text(); }

void Tmainform::FocusPlaylist() {
  if (Tfrm_PlaylistForm* frame = FrameOf(selectedTab_))
    frame->listbox1()->setFocus();
  else
    tab_Playlist->setFocus();
}

void Tmainform::DisplaytimerTimer() {
  // A pending start waits for the playing tab and for the files being read.
  if (player_->StartPending() && !AdditionPending()) player_->RunPendingStart();
  trackbar1->setMaximum(player_->Length() / 1000);
  if (!seeking_ && player_->PlayState() > psStopped) trackbar1->setValue(player_->Position() / 1000);
  ShowSeekTimes(trackbar1->value(), trackbar1->maximum());
}

}  // namespace vrl
