// The player's commands and the engine's transition events, on the rows of
// the playing tab.

#include "app/vrl_player.h"

#include <QCoreApplication>
#include <QEvent>
#include <QString>
#include <algorithm>
#include <cstdio>

#include "audio/vrl_bass_fader.h"
#include "platform/files/vrl_files.h"
#include "platform/text/vrl_text.h"
#include "playlist/vrl_folder_collector.h"
#include "playlist/vrl_playlist_rows.h"
#include "playlist_files/vrl_playlist_manager.h"

namespace vrl {

namespace {

// A transition notice on its way from an audio thread to the window thread.
class TNoticeEvent : public QEvent {
 public:
  static QEvent::Type Kind() {
    static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
    return kind;
  }
  explicit TNoticeEvent(const TransitionNotice& notice) : QEvent(Kind()), Notice(notice) {}
  TransitionNotice Notice;
};

bool Sounding(int32_t state) { return state == psPlaying || state == psPaused; }

}  // namespace

TPlayer::TPlayer(TPlaylistHost& host, int device, const std::string& decoderFolder, QObject* parent)
    : QObject(parent), host_(host) {
  engine_ = std::make_unique<Tbassfader>(static_cast<TNoticeTarget&>(*this), device);
  // The window stays silent about it; standard error tells why nothing plays.
  if (!engine_->DeviceOpen()) std::fprintf(stderr, "vorlamp: %s\n", engine_->DeviceError().c_str());
  engine_->SetOnNextStarted([this](Tbassfader&, const std::string&) { OnTrackAdvanced(); });
  engine_->SetOnSync([](Tbassfader&) {});
  engine_->SetOnQueueEnd([this](Tbassfader&) { OnPlaylistEnd(); });
  // A stream address opens on the engine's worker; one that fails is passed
  // over as a file that cannot be opened is, only later.
  engine_->SetOnOpenFailed([this](Tbassfader&, const std::string& name) { OnOpenFailed(name); });
  engine_->SetTransition(0, true, true);
  engine_->SetPluginFolder(decoderFolder);
  playlistManager_ = std::make_unique<Tvrl_playlist_manager>();
}

// The engine goes first: no audio thread may post to a player being taken apart.
TPlayer::~TPlayer() { engine_.reset(); }

void TPlayer::PostTransitionNotice(const TransitionNotice& notice) {
  QCoreApplication::postEvent(this, new TNoticeEvent(notice));
}

void TPlayer::customEvent(QEvent* event) {
  if (event->type() == TNoticeEvent::Kind()) {
    engine_->RunTransition(static_cast<TNoticeEvent*>(event)->Notice);
    return;
  }
  QObject::customEvent(event);
}

// --- State ------------------------------------------------------------------------

Tvrl_playlist_rows* TPlayer::PlayingRows() const { return playingTab_.empty() ? nullptr : host_.RowsOf(playingTab_); }

TrackRef TPlayer::CurrentTrack() const {
  Tvrl_playlist_rows* rows = PlayingRows();
  return rows ? rows->CurrentTrack() : TrackRef();
}

int32_t TPlayer::CurrentRow() const {
  Tvrl_playlist_rows* rows = PlayingRows();
  return rows ? rows->GetCurrentIndex() : -1;
}

int32_t TPlayer::RowCount() const {
  Tvrl_playlist_rows* rows = PlayingRows();
  return rows ? rows->RowCount() : 0;
}

int32_t TPlayer::Position() { return playState_ == psStopped ? 0 : engine_->GetPosition(); }

int32_t TPlayer::Length() { return engine_->GetLength(); }

void TPlayer::SetState(int32_t state) {
  playState_ = state;
  if (announcedState_ == state) return;
  announcedState_ = state;
  emit StateChanged(state);
}

// --- Transport --------------------------------------------------------------------

// An address or a file on a slow mount opens on the engine's worker: true
// then only means the attempt has begun. It counts as playing meanwhile, and
// a failure comes later through OnOpenFailed, which passes the track over as
// one that failed here.
bool TPlayer::OpenTrack(const TrackRef& track) {
  const bool opened = engine_->Open(track->FileName(), 0, true, PlayRangeOf(*track), GainFor(*track));
  if (!opened) emit TrackUnplayable(track);
  return opened;
}

void TPlayer::Play() {
  Tvrl_playlist_rows* rows = PlayingRows();
  if (!rows) return;
  playingTrack_ = rows->CurrentTrack();
  if (!playingTrack_) {
    Stop();
    return;
  }
  if (playState_ == psStopped) {
    openFailures_ = 0;  // a start asked for tries every row again
    if (OpenTrack(playingTrack_)) {
      SetState(psPlaying);
      UpdatePlayingMark();
    } else {
      SkipUnplayable(*rows, 1);
    }
  } else if (playState_ == psPaused) {
    Pause();
  }
}

// The file the engine was asked for cannot be played: it counts as ended at
// once, so the play order moves on until a file plays. As many failures in a
// row as the list has rows end playback as the end of the list does, so a
// list of unplayable files never loops, whatever the mode.
void TPlayer::SkipUnplayable(Tvrl_playlist_rows& rows, int failures) {
  for (;; ++failures) {
    const int32_t before = rows.PlayPosition();
    if (failures >= rows.RowCount() || rows.PlayMode() == pmRepeatOne) break;
    rows.Next();
    if (rows.PlayPosition() == before) break;  // end of the order
    playingTrack_ = rows.CurrentTrack();
    if (!playingTrack_) break;
    ShowTrack(playingTrack_);
    if (OpenTrack(playingTrack_)) {
      SetState(psPlaying);
      UpdatePlayingMark();
      return;
    }
  }
  OnPlaylistEnd();
}

void TPlayer::Pause() {
  engine_->TogglePause();
  SetState(engine_->GetStatus());
}

void TPlayer::PlayPause() {
  if (playState_ == psStopped)
    Play();
  else
    Pause();
}

void TPlayer::Stop() {
  if (engine_->GetStatus() > 0) engine_->Stop(0);
  SetState(psStopped);
  UpdatePlayingMark();
}

// The only place that drops the state for a moment: what plays now starts
// from its beginning. While something sounded, that is a jump of the position.
void TPlayer::Restart() {
  const int32_t before = playState_;
  playState_ = psStopped;
  Play();
  if (before != psStopped && playState_ == psPlaying) emit PositionJumped(0);
}

void TPlayer::Previous() {
  Tvrl_playlist_rows* rows = PlayingRows();
  if (!rows) return;
  if (playState_ == psPlaying && engine_->GetPosition() > 2000 && playingTrack_) {
    OpenTrack(playingTrack_);
    emit PositionJumped(0);
    return;
  }
  rows->Previous();
  ShowTrack(rows->CurrentTrack());
  if (playState_ == psPlaying) Restart();
}

void TPlayer::Next() {
  Tvrl_playlist_rows* rows = PlayingRows();
  if (!rows) return;
  // Repeat One repeats a track that ends; the user's Next still moves on,
  // after the last row to the first.
  if (rows->PlayMode() == pmRepeatOne && rows->RowCount() > 0)
    rows->SetCurrent((std::max(rows->GetCurrentIndex(), -1) + 1) % rows->RowCount());
  else
    rows->Next();
  ShowTrack(rows->CurrentTrack());
  if (playState_ == psPlaying) Restart();
}

void TPlayer::SeekTo(int32_t ms) {
  engine_->SetPosition(ms < 0 ? 0 : ms);
  if (playState_ != psStopped) emit PositionJumped(ms < 0 ? 0 : ms);
}

void TPlayer::SeekBy(int32_t ms) {
  const int64_t target = static_cast<int64_t>(Position()) + ms;
  SeekTo(static_cast<int32_t>(std::clamp<int64_t>(target, 0, INT32_MAX)));
}

void TPlayer::SetVolume(int volume) {
  volume = std::clamp(volume, 0, 100);
  engine_->SetVolume(static_cast<uint32_t>(volume));
  const bool changed = volume != volume_;
  volume_ = volume;
  if (muted_) {
    muted_ = false;
    emit MuteChanged(false);
  }
  if (changed) emit VolumeChanged(volume);
}

void TPlayer::SetMuted(bool muted) {
  engine_->SetVolume(muted ? 0u : static_cast<uint32_t>(volume_));
  if (muted == muted_) return;
  muted_ = muted;
  emit MuteChanged(muted);
}

void TPlayer::ApplyAudioSettings(const Tsettings& s) {
  engine_->SetTransition(s.Crossfade ? std::clamp<int32_t>(s.Overlap, 100, 10000) : 0, true, true);
  loudness_.Mode = static_cast<TReplayGainMode>(std::clamp<int32_t>(s.ReplayGainMode, 0, 3));
  loudness_.PreampDb = static_cast<float>(std::clamp<int32_t>(s.ReplayGainPreamp, -15, 15));
  loudness_.FallbackDb = static_cast<float>(std::clamp<int32_t>(s.ReplayGainFallback, -15, 15));
  loudness_.PreventClipping = s.ReplayGainClipPrevention;
  RefreshNextFile();
}

void TPlayer::RestoreVolume(int volume, bool muted) {
  SetVolume(volume);
  SetMuted(muted);
}

// Auto follows the order: a shuffled tab takes each track's own gain.
float TPlayer::GainFor(const Ttrack& track) const {
  constexpr int32_t kRandomMode = 1;
  return ReplayGainFactor(track.Gain(), loudness_, playMode_ == kRandomMode);
}

void TPlayer::SetPlayMode(int32_t mode) {
  playMode_ = mode;
  // The views give the mode to every tab before the next file is chosen.
  emit PlayModeChanged(mode);
  RefreshNextFile();
}

// --- Tabs and rows ------------------------------------------------------------------

void TPlayer::SetPlayingTab(const std::string& name) {
  if (playingTab_ == name) return;
  playingTab_ = name;
  emit PlayingTabChanged(name);
}

void TPlayer::TabClosing(const std::string& name) {
  if (name.empty() || name != playingTab_) return;
  SetPlayingTab({});
  engine_->SetNextFile({});
}

bool TPlayer::OpensSlowly(const std::string& name) const {
  return !IsStreamAddress(name) && engine_->OpensOnWorker(name);
}

void TPlayer::ShowTrack(const TrackRef& track) {
  if (!track || !(OpensSlowly(track->FileName()) || FileExists(track->FileName()))) return;
  emit TrackShown(track);
  RefreshNextFile();
}

void TPlayer::PlayRow(const std::string& tab, int32_t row) {
  Tvrl_playlist_rows* rows = host_.RowsOf(tab);
  if (!rows || rows->RowCount() == 0) return;
  SetPlayingTab(tab);
  if (row < 0)
    rows->First();
  else
    rows->SetCurrent(row);
  ShowTrack(rows->CurrentTrack());
  Restart();
}

void TPlayer::PlayTab(const std::string& tab) {
  if (playState_ != psStopped && playingTab_ == tab) return;
  PlayRow(tab, -1);
}

bool TPlayer::PlayRequest(const std::string& activeTab, const TrackRef& track) {
  if (!activeTab.empty()) SetPlayingTab(activeTab);
  openFailures_ = 0;
  ShowTrack(track);
  Restart();
  return true;
}

bool TPlayer::SelectRequest(const std::string& activeTab, const TrackRef& track) {
  if (playState_ != psStopped) return false;
  if (!activeTab.empty()) SetPlayingTab(activeTab);
  ShowTrack(track);
  return true;
}

void TPlayer::RowsChanged(const std::string& tab) { emit RowsOfTabChanged(tab); }

void TPlayer::RefreshNextFile() {
  Tvrl_playlist_rows* rows = PlayingRows();
  if (!rows) return;
  const TrackRef next = rows->PeekNext();
  engine_->SetNextFile(next ? next->FileName() : std::string(), next ? PlayRangeOf(*next) : TPlayRange{},
                       next ? GainFor(*next) : 1.0f);
}

void TPlayer::UpdatePlayingMark() {
  Tvrl_playlist_rows* rows = PlayingRows();
  if (!rows) {
    SetPlayingTab({});
    return;
  }
  rows->SetPlaying(Sounding(playState_));
}

bool TPlayer::RunPendingStart() {
  if (!startPending_) return false;
  Tvrl_playlist_rows* rows = PlayingRows();
  if (!rows) return false;
  rows->First();
  ShowTrack(rows->CurrentTrack());
  Play();
  startPending_ = false;
  return true;
}

// --- Engine events ------------------------------------------------------------------

void TPlayer::OnTrackAdvanced() {
  openFailures_ = 0;
  Tvrl_playlist_rows* rows = PlayingRows();
  if (!rows) return;
  rows->Next();
  playingTrack_ = rows->CurrentTrack();
  if (!playingTrack_) {
    Stop();
    return;
  }
  ShowTrack(playingTrack_);
  // The engine started the next file, or tried to: one it could not open
  // plays nothing and is passed over.
  if (engine_->GetStatus() == 0) {
    emit TrackUnplayable(playingTrack_);
    playState_ = psStopped;
    SkipUnplayable(*rows, 1);
    return;
  }
  UpdatePlayingMark();
}

void TPlayer::OnOpenFailed(const std::string& name) {
  Tvrl_playlist_rows* rows = PlayingRows();
  if (!rows || !playingTrack_ || playingTrack_->FileName() != name) return;
  emit TrackUnplayable(playingTrack_);
  playState_ = psStopped;
  // Counted across attempts, so a list of dead addresses ends in Repeat mode
  // too; a track that plays to its end or the user's choice starts afresh.
  SkipUnplayable(*rows, ++openFailures_);
}

void TPlayer::OnPlaylistEnd() {
  Stop();
  if (Tvrl_playlist_rows* rows = PlayingRows()) {
    rows->First();
    ShowTrack(rows->CurrentTrack());
  }
}

// --- Paths from outside ---------------------------------------------------------------

bool TPlayer::Open(const std::vector<std::string>& paths, TOpenHow how) {
  switch (how) {
    case TOpenHow::CommandLine:
      return OpenCommandLine(paths);
    case TOpenHow::HandOver:
      OpenHandedOver(paths);
      return true;
    case TOpenHow::Drop:
      host_.DropPaths(paths);
      return true;
  }
  return false;
}

// A playlist ends the line at once and is all that opens; tabsets add their
// tabs; other existing files are collected, sorted, and start at the first tick.
bool TPlayer::OpenCommandLine(const std::vector<std::string>& paths) {
  std::vector<std::string> collected, folders;
  bool named = false;
  for (const std::string& path : paths) {
    if (IsPlaylistFile(path)) {
      host_.OpenPlaylistFile(path);
      startPending_ = true;
      return true;
    }
    if (UpperAscii(ExtractFileExt(path)) == ".XML") {
      try {
        host_.LoadTabset(path);
      } catch (const std::exception& e) {
        host_.ReportLater(e.what());
      }
      if (FileExists(path)) named = true;
      continue;
    }
    if (FileExists(path)) {
      named = true;
      collected.push_back(path);
    } else if (DirectoryExists(path)) {
      named = true;
      folders.push_back(path);
    }
  }
  if (!named) return false;
  startPending_ = true;
  // Case-insensitive, numbers by value: "Track 2" before "Track 10".
  std::stable_sort(collected.begin(), collected.end(), LessNatural);
  host_.AddPaths(collected, host_.SelectedTabName(), {});
  // A folder is searched as a dropped one is; the start waits for its rows.
  if (!folders.empty()) host_.DropPaths(folders);
  return true;
}

// The first playlist named opens in a tab of its own and plays once its rows
// are read; without one, the files are appended to the selected tab and
// folders searched as dropped ones are. One file becomes current itself;
// of several, the first appended row does, so that all play in order.
// Either plays when the player is told to.
void TPlayer::OpenHandedOver(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (IsStreamAddress(path) || !IsPlaylistFile(path)) continue;
    host_.OpenPlaylistFile(path);
    const std::string tab = host_.SelectedTabName();
    host_.AfterAdditions([this, tab] {
      if (host_.SelectedTabName() == tab) PlayTab(tab);
    });
    return;
  }
  if (host_.TabCount() == 0) host_.NewTab("Playlist", true);
  const std::string tab = host_.SelectedTabName();
  Tvrl_playlist_rows* rows = host_.RowsOf(tab);
  if (!rows) return;
  std::vector<std::string> files, folders;
  // A path on a slow mount is not looked at here (a dead mount never answers):
  // the drop's planner, off the window thread, tells its files from folders.
  for (const std::string& path : paths)
    (!IsStreamAddress(path) && (OpensSlowly(path) || DirectoryExists(path)) ? folders : files).push_back(path);
  const int32_t before = rows->RowCount();
  const bool several = paths.size() > 1 || !folders.empty();
  auto appended = [this, tab, before, several] {
    Tvrl_playlist_rows* target = host_.RowsOf(tab);
    if (!target || target->RowCount() <= before) return;
    SetPlayingTab(tab);
    if (several)
      target->SetCurrent(before);
    else
      target->Last();
    ShowTrack(target->CurrentTrack());
    if (playHandedOver_) {
      Restart();
      UpdatePlayingMark();
    }
  };
  if (folders.empty()) {
    host_.AddPaths(files, tab, appended);
    return;
  }
  host_.AddPaths(files, tab, {});
  host_.DropPaths(folders);
  // The drop's own additions are queued only once its folders are searched.
  host_.AfterAdditions([this, appended] { host_.AfterAdditions(appended); });
}

}  // namespace vrl
