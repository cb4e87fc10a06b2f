// Transport and display: play, pause, stop, previous and next on the playing
// tab, the play modes, volume and mute, the seek bar, the time display and
// the engine's transition events.

#include <QAction>
#include <QLabel>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTreeView>

#include "app/clickable_label.h"
#include "app/mainform.h"
#include "audio/vrl_bass_fader.h"
#include "platform/files/vrl_files.h"
#include "playlist/frm_playlist.h"

namespace vrl {

namespace {

std::string TwoDigits(int32_t v) { return v < 10 ? "0" + std::to_string(v) : std::to_string(v); }

}  // namespace

std::string SecondsToClock(int32_t seconds) {
  // Positions and lengths are never negative; a negative value reads as 0.
  const int32_t s = seconds < 0 ? 0 : seconds;
  return TwoDigits(s / 3600) + ":" + TwoDigits((s / 60) % 60) + ":" + TwoDigits(s % 60);
}

Tfrm_PlaylistForm* Tmainform::FrameOf(const std::string& tabName) const {
  if (tabName.empty()) return nullptr;
  return findChild<Tfrm_PlaylistForm*>(QString::fromStdString("Tfrm_PlaylistForm" + tabName));
}

void Tmainform::SetPlayingTab(const std::string& name) {
  if (PlayingTab != name) PlayingTab = name;
}

void Tmainform::ShowTrack(const TrackRef& track) {
  if (!track || !FileExists(track->FileName())) return;
  ShowTrackInfo(track);
  LengthText = track->DurationText();
  ElapsedText = "00:00:00";
  ShowTimes(LengthText, ElapsedText);
  RefreshNextFile();
}

void Tmainform::DoPlay() {
  Tfrm_PlaylistForm* frame = FrameOf(PlayingTab);
  if (!frame) return;
  PlayingTrack = frame->CurrentTrack();
  if (!PlayingTrack) {
    DoStop();
    return;
  }
  if (PlayState == psStopped) {
    if (engine_->Open(PlayingTrack->FileName(), 0, true, PlayRangeOf(*PlayingTrack))) {
      PlayState = psPlaying;
      UpdatePlayingMark();
    } else {
      SkipUnplayable(*frame, 1);
    }
  } else if (PlayState == psPaused) {
    DoPause();
  }
}

// The file the engine was asked for cannot be played: it counts as ended at
// once, so the play order moves on until a file plays. As many failures in a
// row as the list has rows end playback as the end of the list does, so a
// list of unplayable files never loops, whatever the mode.
void Tmainform::SkipUnplayable(Tfrm_PlaylistForm& frame, int failures) {
  for (;; ++failures) {
    const int32_t before = frame.Rows().PlayPosition();
    if (failures >= frame.RowCount() || frame.Rows().PlayMode() == pmRepeatOne) break;
    frame.Next();
    if (frame.Rows().PlayPosition() == before) break;  // end of the order
    PlayingTrack = frame.CurrentTrack();
    if (!PlayingTrack) break;
    ShowTrack(PlayingTrack);
    if (engine_->Open(PlayingTrack->FileName(), 0, true, PlayRangeOf(*PlayingTrack))) {
      PlayState = psPlaying;
      UpdatePlayingMark();
      return;
    }
  }
  OnPlaylistEnd();
}

void Tmainform::DoStop() {
  if (engine_->GetStatus() > 0) engine_->Stop(0);
  trackbar1->setValue(0);
  PlayState = psStopped;
  UpdatePlayingMark();
}

void Tmainform::DoPause() {
  engine_->TogglePause();
  PlayState = engine_->GetStatus();
}

void Tmainform::BtnPreviousClick() {
  Tfrm_PlaylistForm* frame = FrameOf(PlayingTab);
  if (!frame) return;
  if (PlayState == psPlaying && engine_->GetPosition() > 2000 && PlayingTrack) {
    engine_->Open(PlayingTrack->FileName(), 0, true, PlayRangeOf(*PlayingTrack));
    return;
  }
  frame->Previous();
  ShowTrack(frame->CurrentTrack());
  if (PlayState == psPlaying) {
    PlayState = psStopped;
    DoPlay();
  }
}

void Tmainform::BtnNextClick() {
  Tfrm_PlaylistForm* frame = FrameOf(PlayingTab);
  if (!frame) return;
  frame->Next();
  ShowTrack(frame->CurrentTrack());
  if (PlayState == psPlaying) {
    PlayState = psStopped;
    DoPlay();
  }
}

void Tmainform::RefreshNextFile() {
  Tfrm_PlaylistForm* frame = FrameOf(PlayingTab);
  if (!frame) return;
  const TrackRef next = frame->PeekNext();
  engine_->SetNextFile(next ? next->FileName() : std::string(), next ? PlayRangeOf(*next) : TPlayRange{});
}

void Tmainform::UpdatePlayingMark() {
  Tfrm_PlaylistForm* frame = FrameOf(PlayingTab);
  if (!frame) {
    PlayingTab.clear();
    return;
  }
  frame->SetPlaying(PlayState == psPlaying || PlayState == psPaused);
}

bool Tmainform::OnPlayRequest(Tfrm_PlaylistForm&, const TrackRef& track, int32_t) {
  if (QWidget* page = tab_Playlist->currentWidget()) SetPlayingTab(page->objectName().toStdString());
  ShowTrack(track);
  PlayState = psStopped;
  DoPlay();
  return true;
}

bool Tmainform::OnSelectRequest(Tfrm_PlaylistForm&, const TrackRef& track, int32_t) {
  if (PlayState != psStopped) return false;
  if (QWidget* page = tab_Playlist->currentWidget()) SetPlayingTab(page->objectName().toStdString());
  ShowTrack(track);
  return true;
}

void Tmainform::OnTrackAdvanced() {
  Tfrm_PlaylistForm* frame = FrameOf(PlayingTab);
  if (!frame) return;
  frame->Next();
  PlayingTrack = frame->CurrentTrack();
  if (!PlayingTrack) {
    DoStop();
    return;
  }
  ShowTrack(PlayingTrack);
  // The engine started the next file, or tried to: one it could not open
  // plays nothing and is passed over.
  if (engine_->GetStatus() == 0) {
    PlayState = psStopped;
    SkipUnplayable(*frame, 1);
    return;
  }
  UpdatePlayingMark();
}

void Tmainform::OnPlaylistEnd() {
  DoStop();
  if (Tfrm_PlaylistForm* frame = FrameOf(PlayingTab)) {
    frame->First();
    ShowTrack(frame->CurrentTrack());
  }
}

void Tmainform::SetPlayMode(int32_t mode) {
  Settings.Playmode = mode;
  CheckModeItems(mode);
  ApplyPlayMode(mode);
  RefreshNextFile();
}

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

void Tmainform::barVolumeChange(int value) {
  engine_->SetVolume(static_cast<uint32_t>(value));
  img_soundOff->hide();
  img_sound->show();
  Muted = false;
}

void Tmainform::img_soundClick() {
  Muted = !Muted;
  engine_->SetVolume(Muted ? 0u : static_cast<uint32_t>(barVolume->value()));
  img_sound->setVisible(!Muted);
  img_soundOff->setVisible(Muted);
}

void Tmainform::trackbar1Change(int value) {
  if (PlayState <= psStopped) return;
  ElapsedText = SecondsToClock(value);
  ShowTimes(LengthText, ElapsedText);
}

void Tmainform::trackbar1Changed() {
  if (Seeking) engine_->SetPosition(trackbar1->value() * 1000);
  Seeking = false;
}

void Tmainform::SeekWithMouse(int seconds) {
  Seeking = true;
  trackbar1->setValue(seconds);
  trackbar1Changed();
}

void Tmainform::ShowTimes(const std::string& length, const std::string& position) {
  if (!PlayingTrack) return;
  const std::string times = "Länge: " + length + "   Position: " + position;
  statusPanel0_->setText(QString::fromStdString("  " + times));
  TrayHint = QString::fromStdString(PlayingTrack->Artist() + " - " + PlayingTrack->Title() + "\r\n" + times);
  TrayIcon->setToolTip(TrayHint);
}

QString Tmainform::StatusText(int panel) const { return (panel == 0 ? statusPanel0_ : statusPanel1_)->text(); }

void Tmainform::FocusPlaylist() {
  if (Tfrm_PlaylistForm* frame = FrameOf(SelectedTab))
    frame->listbox1()->setFocus();
  else
    tab_Playlist->setFocus();
}

void Tmainform::DisplaytimerTimer() {
  // A pending start waits for the playing tab and for the files being read.
  if (StartPending && !AdditionPending()) {
    if (Tfrm_PlaylistForm* frame = FrameOf(PlayingTab)) {
      frame->First();
      ShowTrack(frame->CurrentTrack());
      DoPlay();
      StartPending = false;
    }
  }
  trackbar1->setMaximum(engine_->GetLength() / 1000);
  if (!Seeking && PlayState > psStopped) trackbar1->setValue(engine_->GetPosition() / 1000);
}

}  // namespace vrl
