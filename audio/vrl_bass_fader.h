#pragma once
// Tbassfader: the playback engine. It plays one file or stream address at a
// time on one of two channel slots, A and B, so that the next track can start
// on the other slot while the previous one is still fading out; it loads the
// add-on decoder a file's extension needs and moves on to the next file by
// itself when a track ends (gaplessly) or a set time before (crossfade).
//
// Threads: every operation, and RunTransition, runs on the window thread; the
// engine's fields are touched nowhere else. The transition sync fires on an
// audio library thread, where the engine only posts a TransitionNotice to the
// notice target given at construction.
//
// Gapless and crossfade transitions are sample-exact: while a track plays, the
// engine prepares NextFile ahead of time and chains it to the track's armed
// transition sync, so the mixer starts it in the very frame the sync fires.
// RunTransition then adopts the started stream on the idle slot and raises
// OnSync, then OnNextStarted. A changed NextFile re-prepares the chain; Open
// and Stop cancel it. Without a prepared stream (an address, a file that
// cannot be opened ahead, a NextFile set after the sync fired) the transition
// opens the file when the notice arrives, as Open does.
//
// A file name may come with a range: the engine then plays that part of the
// file (a track of an album image) as if it were the whole file: its length,
// positions and seeks are the part's, it ends at the part's end, and parts
// that follow each other join as any files do.
//
// A stream address opens on a worker thread, so that no server, however slow,
// holds up the window thread: the slot counts as stalled until the stream has
// its first frames, then starts as any file does. The opening has a deadline
// for the whole way to the first frames (not per read), and Open, Stop and a
// transition cancel it. Its end reaches the window thread as a notice through
// RunTransition; a failed opening raises OnOpenFailed. A file that opens
// slowly (see OpensSlowly: one on a network or user-space mount) opens the
// same way, and is never looked at on the window thread, not even for its
// existence; one that is next is prepared ahead on a worker too, so it still
// joins gaplessly. Local files open at once, as the callers rely on for them
// (their length, their start in the call, the result of Open).
//
// A worker that the system holds up (a dead mount does not return from
// open) is given up after a short wait when the engine goes: it keeps what it
// uses alive and frees it when it returns.
//
// Times are milliseconds (signed 32-bit), volumes 0 to 100.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/vrl_play_range.h"
#include "audio/vrl_transition_notice.h"
#include "platform/audio/vrl_audio_library.h"

namespace vrl {

class Tbassfader {
 public:
  using TNotifyEvent = std::function<void(Tbassfader& sender)>;
  using TNextStartedEvent = std::function<void(Tbassfader& sender, const std::string& fileName)>;

  // Engine states (EngineState).
  static constexpr int32_t kStopped = 0, kPlaying = 1, kPaused = 2;

  // Opens the output device (0 no sound, 1 the default output, kOfflineDevice
  // for rendering) at 44100 Hz and starts it. A device that cannot be opened
  // fails no operation: every stream then fails to be created. DeviceOpen and
  // DeviceError tell the cause.
  Tbassfader(TNoticeTarget& window, int device);
  // Frees the streams, the add-on and the library, and closes the device.
  // Notices still queued for this engine stay harmless: every engine drops
  // them. Does not wait long for a worker stuck in an opening.
  ~Tbassfader();
  Tbassfader(const Tbassfader&) = delete;
  Tbassfader& operator=(const Tbassfader&) = delete;

  // Remembers path (with a trailing separator) as the add-on folder when it
  // names an existing folder; otherwise clears it and returns false.
  bool SetPluginFolder(const std::string& path);

  // Opens name on a slot and starts it, fading in over fadeMs when fade is
  // set (and fading the playing slot out over the same time). A name whose
  // first four characters are "HTTP" in any case is a stream address and is
  // not checked for existence, nor is a file that opens slowly; any other name
  // must be an existing file, else the result is false and nothing changes.
  // Otherwise the engine plays from now on, and the result tells whether a
  // stream could be created. With a range, only that part of the file plays
  // (an address has none). An address or a file that opens slowly is opened
  // on a worker: the result is true at once, the slot reports stalled
  // meanwhile, and OnOpenFailed follows when it cannot open.
  // gain is the stream's loudness factor (linear, 1 for none), applied to
  // its samples before the volume and the mix.
  bool Open(const std::string& name, int32_t fadeMs, bool fade, const TPlayRange& range = {}, float gain = 1.0f);
  // Fades the active slot out over fadeMs to a stop; EngineState becomes stopped.
  void Stop(int32_t fadeMs);
  // Pauses when playing, resumes when paused; only the active slot.
  void TogglePause();
  int32_t GetLength();    // ms of the active slot's stream; 0 without one
  // ms; 0 without a stream or before it started. While the active slot
  // opens on a worker, the position it is to start from: SetPosition then
  // sets that (a resumed track on a slow mount starts where it was).
  int32_t GetPosition();
  void SetPosition(int32_t ms);
  // 0 stopped, 1 playing, 2 paused, 3 stalled: the library's state of the
  // active slot; stalled (or paused) while its address is being opened.
  int32_t GetStatus();
  // Refused (false) while a volume slide runs on either slot. Values above 100 become 100.
  bool SetVolume(uint32_t volume);
  // The file to play when the current one ends, with the part of it to
  // play and its loudness factor; empty for none. True when not empty.
  bool SetNextFile(const std::string& name, const TPlayRange& range = {}, float gain = 1.0f);
  // Overlap (above 100: the transition moves that far before the end, and the
  // fades last as long), auto-advance and fade flag. While playing or paused
  // the active slot's sync is re-armed at once. Always true.
  bool SetTransition(int32_t overlapMs, bool autoAdvance, bool fade);

  void SetOnNextStarted(TNextStartedEvent handler) { OnNextStarted_ = std::move(handler); }
  void SetOnSync(TNotifyEvent handler) { OnSync_ = std::move(handler); }
  void SetOnQueueEnd(TNotifyEvent handler) { OnQueueEnd_ = std::move(handler); }
  // Raised on the window thread when an address given to Open (or started by
  // a transition) could not be opened: the track is unplayable.
  void SetOnOpenFailed(TNextStartedEvent handler) { OnOpenFailed_ = std::move(handler); }

  // How long an address (or a file that opens slowly) may take from Open to
  // its first decoded frames before it counts as unplayable; 10 s unless set.
  // Later openings use it.
  void SetOpenDeadline(int32_t ms) { OpenDeadlineMs_ = ms; }
  // Whether the active slot's address or file is still being opened.
  bool Opening() const { return attempt_ != nullptr; }
  // Whether NextFile, a file that opens slowly, is still being opened ahead.
  bool Preparing() const { return nextAttempt_ != nullptr; }
  // Whether name is opened on a worker: an address, or a file that the
  // classifier says opens slowly. The classifier, called on the window thread
  // and never touching the file, is by default the process's mount table
  // (network and user-space file systems); tests give their own. Later
  // openings use it.
  using TSlowTest = std::function<bool(const std::string& name)>;
  void SetOpensSlowly(TSlowTest test) { opensSlowly_ = std::move(test); }
  bool OpensOnWorker(const std::string& name) const;

  // The transition step for one notice (or the end of an opening: see above;
  // one that was cancelled is dropped): drops it when it is another engine's
  // (also one destroyed since), when the engine is stopped or when the
  // notice's stream is no longer the active slot's; otherwise raises
  // OnSync, then starts NextFile and raises OnNextStarted with it (also when
  // it could not be opened), or raises OnQueueEnd when NextFile is empty. A
  // track still playing when that happens (a crossfade sync, its overlap
  // before the end) first plays out: OnQueueEnd follows at its end.
  void RunTransition(const TransitionNotice& notice);

  // Fields, read-only.
  uint32_t ChannelA() const { return ChannelA_; }
  uint32_t ChannelB() const { return ChannelB_; }
  uint32_t AddOnHandle() const { return AddOnHandle_; }
  const std::string& PluginFolder() const { return PluginFolder_; }
  const std::string& CurrentFile() const { return CurrentFile_; }
  int32_t ActiveChannel() const { return ActiveChannel_; }
  int32_t EngineState() const { return EngineState_; }
  uint32_t Volume() const { return Volume_; }
  bool AutoAdvance() const { return AutoAdvance_; }
  int32_t OverlapMs() const { return OverlapMs_; }
  const std::string& NextFile() const { return NextFile_; }
  const TPlayRange& NextRange() const { return NextRange_; }
  float NextGain() const { return NextGain_; }
  bool FadeOnChange() const { return FadeOnChange_; }
  bool SyncArmed() const { return SyncArmed_; }
  uint32_t SyncHandle() const { return SyncHandle_; }

  // Whether the output device opened at construction.
  bool DeviceOpen() const { return DeviceOpen_; }
  // Why it did not, in one line naming the device; empty when it opened.
  const std::string& DeviceError() const { return DeviceError_; }
  // This engine's identity in the notices it posts; unique in the process.
  uint64_t Id() const { return Id_; }

  // The audio library the engine plays through (the offline device's owner
  // renders and dispatches syncs through it).
  TAudioLibrary& Library() { return *library_; }

 private:
  struct TOpenAttempt;

  struct TPrepared {
    uint32_t stream = 0;
    std::string file;
    TPlayRange range;
    float gain = 1.0f;
    uint32_t sync = 0;        // the transition sync armed on the prepared stream
    uint32_t chainedOn = 0;   // stream whose sync carries the chain, 0 when detached
    uint32_t chainSync = 0;
  };

  static void SyncProc(uint32_t sync, uint32_t stream, uint32_t data, void* user);
  static bool IsAddress(const std::string& name);
  bool PassesExistenceTest(const std::string& name) const;

  uint32_t& Slot(int32_t slot) { return slot == 1 ? ChannelA_ : ChannelB_; }
  uint32_t ActiveStream() const;
  void OpenOnSlot(const std::string& name, const TPlayRange& range, float gain, int32_t fadeMs, bool fade);
  void LoadAddOn(const std::string& file);
  void LoadAddOnFor(const std::string& name);
  uint32_t CreateStream(const std::string& name, const TPlayRange& range, float gain);
  void StartChannel(uint32_t stream, int32_t slideMs);
  void FadeOutChannel(uint32_t stream, int32_t ms);
  // The transition sync of stream, placed for the fade into next (0: not known yet).
  void ArmSync(uint32_t stream, uint32_t next = 0);
  uint32_t SetTransitionSync(uint32_t stream, uint32_t next = 0);
  // Frames of the fade from stream into next: the overlap, at most half of either's length.
  int64_t FadeFrames(uint32_t stream, uint32_t next) const;
  float Level() const { return static_cast<float>(Volume_) / 100.0f; }

  // The prepared next stream and its chain.
  void PrepareChain();
  void AttachChain();
  void CancelChain(bool keepUnstarted);
  void Adopt(const std::string& name);

  // Opening an address or a slow file on a worker (slot 0: the prepared next track).
  std::shared_ptr<TOpenAttempt> BeginAttempt(const std::string& name, const TPlayRange& range, int32_t slot,
                                             int32_t slideMs, float gain);
  void CancelAttempt(std::shared_ptr<TOpenAttempt>& attempt);
  void FinishAttempt(uint64_t attempt);
  void FinishPrepare(TOpenAttempt& attempt, uint32_t stream);
  void ReapAttempts(bool wait);
  static void OpenOnWorker(const std::shared_ptr<TOpenAttempt>& attempt, const std::shared_ptr<TAudioLibrary>& library);
  static void AwaitOpening(TOpenAttempt& attempt, TNoticeTarget& window, uint64_t engine);

  TNoticeTarget& window_;
  const uint64_t Id_;
  // Shared with the workers that open streams, which may outlive the engine.
  std::shared_ptr<TAudioLibrary> library_;
  bool DeviceOpen_ = false;
  std::string DeviceError_;

  uint32_t ChannelA_ = 0;
  uint32_t ChannelB_ = 0;
  uint32_t AddOnHandle_ = 0;
  std::string PluginFolder_;
  std::string CurrentFile_;
  int32_t ActiveChannel_ = 0;
  int32_t EngineState_ = kStopped;
  uint32_t Volume_ = 100;
  bool AutoAdvance_ = false;
  int32_t OverlapMs_ = 0;
  std::string NextFile_;
  TPlayRange NextRange_;
  float NextGain_ = 1.0f;
  bool FadeOnChange_ = false;
  bool SyncArmed_ = false;
  uint32_t SyncHandle_ = 0;
  TNextStartedEvent OnNextStarted_;
  TNotifyEvent OnSync_;
  TNotifyEvent OnQueueEnd_;
  TNextStartedEvent OnOpenFailed_;
  int32_t OpenDeadlineMs_ = 10000;
  TSlowTest opensSlowly_;

  TPrepared prepared_;
  std::shared_ptr<TOpenAttempt> attempt_;               // the active slot's opening
  std::shared_ptr<TOpenAttempt> nextAttempt_;           // the prepared next track's opening
  std::vector<std::shared_ptr<TOpenAttempt>> retired_;  // cancelled or ended ones whose workers may still run
};

}  // namespace vrl
