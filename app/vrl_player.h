#pragma once
// TPlayer: the player without its window. It owns the engine and the play
// state (PlayState, the playing tab and track, the play mode, volume and
// mute) and runs every transport command; the window, the remote control and
// the hand-over are views and remotes of it. Each change is announced by a
// signal, so a view never has to poll.
//
// The tabs themselves belong to the window: the player reaches a tab's rows,
// and the few tab operations it needs (a new tab, additions, playlist files),
// through TPlaylistHost. Everything runs on the window thread; the engine's
// transition notices arrive as queued events on this object.
//
// Whatever decides how a track sounds or where it starts (volume, mute, a
// track's part of a file, a position to resume) belongs here, so that every
// view and remote sees the same: tracks reach the engine only through
// OpenTrack and RefreshNextFile, volume only through SetVolume and SetMuted.

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/settings.h"
#include "audio/vrl_transition_notice.h"
#include "metadata/vrl_replaygain.h"
#include "playlist/class_track.h"

namespace vrl {

class Tbassfader;
class Tvrl_playlist_manager;
class Tvrl_playlist_rows;

// The values of PlayState.
enum TPlayState : int32_t { psStopped = 0, psPlaying = 1, psPaused = 2, psStalled = 3 };

// How paths reach Open.
enum class TOpenHow {
  CommandLine,  // the program's own arguments: playback starts at the first display tick
  HandOver,     // a second start or a remote: appended, and played when the player is told to
  Drop,         // dropped on the window: folders searched, nothing starts
};

// What the player needs of whoever holds the tabs (the main window).
class TPlaylistHost {
 public:
  virtual ~TPlaylistHost() = default;
  // The rows of a tab page name, or null.
  virtual Tvrl_playlist_rows* RowsOf(const std::string& tab) const = 0;
  virtual std::string SelectedTabName() const = 0;
  virtual int TabCount() const = 0;
  virtual std::string NewTab(const std::string& name, bool focus) = 0;
  // Appends rows for the paths, read off the window thread; done runs after.
  virtual void AddPaths(const std::vector<std::string>& paths, const std::string& tab,
                        std::function<void()> done) = 0;
  // Runs done once every addition queued so far is done.
  virtual void AfterAdditions(std::function<void()> done) = 0;
  virtual void OpenPlaylistFile(const std::string& path) = 0;
  // Throws when the tabset cannot be read.
  virtual void LoadTabset(const std::string& path) = 0;
  // Files and folders dropped on the window, planned and added.
  virtual void DropPaths(const std::vector<std::string>& paths) = 0;
  // Shows an error once the current event is done.
  virtual void ReportLater(const std::string& text) = 0;
};

class TPlayer : public QObject, private TNoticeTarget {
  Q_OBJECT

 public:
  // device: 1 the system's default output, 0 no sound, kOfflineDevice for tests.
  TPlayer(TPlaylistHost& host, int device, const std::string& decoderFolder, QObject* parent = nullptr);
  ~TPlayer() override;

  Tbassfader& Engine() { return *engine_; }
  // Whether name is a file that opens slowly (on a network or user-space
  // mount): the window then reads it off its own thread, and nobody looks at
  // it on that thread, not even for its existence.
  bool OpensSlowly(const std::string& name) const;
  const Tvrl_playlist_manager& PlaylistManager() const { return *playlistManager_; }
  Tvrl_playlist_manager& PlaylistManager() { return *playlistManager_; }

  // --- State ------------------------------------------------------------------
  int32_t PlayState() const { return playState_; }
  const std::string& PlayingTab() const { return playingTab_; }
  // The track last started by Play or reached by a transition.
  const TrackRef& PlayingTrack() const { return playingTrack_; }
  // The current row's track of the playing tab (shown, maybe not playing).
  TrackRef CurrentTrack() const;
  int32_t CurrentRow() const;
  int32_t RowCount() const;
  int32_t PlayMode() const { return playMode_; }
  int Volume() const { return volume_; }
  bool Muted() const { return muted_; }
  bool StartPending() const { return startPending_; }
  // Milliseconds of the engine's stream; 0 when stopped.
  int32_t Position();
  int32_t Length();

  // --- Commands -----------------------------------------------------------------
  void Play();
  void Pause();  // toggles: a paused track resumes
  void PlayPause();
  void Stop();
  void Next();
  void Previous();
  // Stops and plays the current row of the playing tab from its beginning.
  void Restart();
  void SeekTo(int32_t ms);
  // Relative; before the start means the start.
  void SeekBy(int32_t ms);
  void SetVolume(int volume);  // 0 to 100; ends a mute
  void SetMuted(bool muted);
  void SetPlayMode(int32_t mode);
  // The mode read at start: stored, nothing else.
  void LoadPlayMode(int32_t mode) { playMode_ = mode; }
  // Whether an addition by hand-over plays its last row.
  void SetPlayHandedOver(bool play) { playHandedOver_ = play; }
  // The transition and the loudness gains of the "Audio" settings, for what
  // starts from now on (the prepared next track included); not the volume.
  void ApplyAudioSettings(const Tsettings& settings);
  // Volume and mute as the last run left them; the views follow the signals.
  void RestoreVolume(int volume, bool muted);
  // The factor a track plays with under the loudness settings and play mode.
  float GainFor(const Ttrack& track) const;
  // Adds paths as how says. For the command line, true when something was
  // named (the previous run's tabs are then not restored).
  bool Open(const std::vector<std::string>& paths, TOpenHow how);

  // --- Tabs and rows ----------------------------------------------------------
  void SetPlayingTab(const std::string& name);
  // A tab is going away: when it plays, the playing tab is none and the
  // engine gets no next file.
  void TabClosing(const std::string& name);
  // Shows a track without playing it (the window draws it on TrackShown).
  void ShowTrack(const TrackRef& track);
  // Plays row of tab from the beginning; row -1 is the first of the order.
  void PlayRow(const std::string& tab, int32_t row);
  // Plays the tab from the first of its order, unless it plays already.
  void PlayTab(const std::string& tab);
  // A double click on a row of the active tab.
  bool PlayRequest(const std::string& activeTab, const TrackRef& track);
  // A selection while stopped shows the row; otherwise refused.
  bool SelectRequest(const std::string& activeTab, const TrackRef& track);
  // Rows of tab were added, removed, moved or re-read.
  void RowsChanged(const std::string& tab);
  void RefreshNextFile();
  // The rows hold fresh in place of old now (tags read for it).
  void RenewTrack(const TrackRef& old, const TrackRef& fresh) {
    if (playingTrack_ == old) playingTrack_ = fresh;
  }
  void UpdatePlayingMark();
  // Starts a pending start when the playing tab exists; true when it ran.
  bool RunPendingStart();

 signals:
  void StateChanged(int32_t state);
  // The shown track changed (also a track shown again after a re-read).
  void TrackShown(const TrackRef& track);
  // The position moved other than by playing on: a seek, a restart, another
  // track started while playing. Not sent for the gapless next track.
  void PositionJumped(int32_t ms);
  void VolumeChanged(int volume);
  void MuteChanged(bool muted);
  void PlayModeChanged(int32_t mode);
  void PlayingTabChanged(const std::string& tab);
  void RowsOfTabChanged(const std::string& tab);
  // The engine could not play the track (a missing file, a format or codec
  // that cannot be decoded); playback passes it over.
  void TrackUnplayable(const TrackRef& track);

 protected:
  void customEvent(QEvent* event) override;

 private:
  void PostTransitionNotice(const TransitionNotice& notice) override;
  void OnTrackAdvanced();
  void OnPlaylistEnd();
  void OnOpenFailed(const std::string& name);
  void SkipUnplayable(Tvrl_playlist_rows& rows, int failures);
  // The one place a track reaches the engine, from its beginning.
  bool OpenTrack(const TrackRef& track);
  void SetState(int32_t state);
  Tvrl_playlist_rows* PlayingRows() const;
  void OpenHandedOver(const std::vector<std::string>& paths);
  bool OpenCommandLine(const std::vector<std::string>& paths);

  TPlaylistHost& host_;
  std::unique_ptr<Tbassfader> engine_;
  int openFailures_ = 0;  // addresses and slow files that failed to open, one after another
  std::unique_ptr<Tvrl_playlist_manager> playlistManager_;
  int32_t playState_ = psStopped;
  int32_t announcedState_ = psStopped;  // what StateChanged last said
  std::string playingTab_;
  TrackRef playingTrack_;
  int32_t playMode_ = 0;
  int volume_ = 100;
  bool muted_ = false;
  bool startPending_ = false;
  bool playHandedOver_ = true;
  TReplayGainSettings loudness_;
};

}  // namespace vrl
