#include "audio/vrl_bass_fader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

#include "audio/vrl_addon_table.h"
#include "platform/files/vrl_files.h"
#include "platform/text/vrl_text.h"

namespace vrl {

namespace {

constexpr uint32_t kOutputRate = 44100;
constexpr int64_t kBytesPerFrame = 8;  // the library's stereo float frames

// Seconds (single precision, as the engine computes them) to whole ms; 0 for
// an error or anything not above 0, and never past the 32-bit range.
int32_t ToMilliseconds(float seconds) {
  if (!(seconds > 0.0f)) return 0;
  const double ms = std::round(static_cast<double>(seconds) * 1000.0);
  return ms >= std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(ms);
}

// Engine identities are never reused, so a notice outlives its engine safely.
uint64_t NewEngineId() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

// Nor are those of openings: a late notice never matches a newer attempt.
uint64_t NewAttemptId() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

}  // namespace

// One address being opened on its own worker thread. The worker writes result
// and done, and posts its notice, under the mutex; a cancel sets the guard's
// flag under it, so no notice leaves after the cancel.
struct Tbassfader::TOpenAttempt {
  uint64_t id = 0;
  std::string name;
  int32_t slot = 0;
  int32_t slideMs = 0;
  float gain = 1.0f;
  TOpenGuard guard;
  std::mutex mutex;
  bool done = false;
  uint32_t result = 0;  // the stream opened before any cancel; the engine adopts or frees it
  std::thread worker;
};

Tbassfader::Tbassfader(TNoticeTarget& window, int device)
    : window_(window), Id_(NewEngineId()), library_(std::make_unique<TAudioLibrary>()) {
  DeviceOpen_ = library_->Init(device, kOutputRate) && library_->Start();
  if (!DeviceOpen_) {
    const std::string why = library_->InitError();
    DeviceError_ = "sound device " + std::to_string(device) + " cannot be opened" + (why.empty() ? "" : ": " + why);
  }
}

// Openings end first (they use the library and the notice target); then the
// library: it stops the device and the sync dispatcher, so no sync procedure
// can run into a half-destroyed engine.
Tbassfader::~Tbassfader() {
  CancelAttempt();
  ReapAttempts(true);
  library_.reset();
}

bool Tbassfader::SetPluginFolder(const std::string& path) {
  PluginFolder_.clear();
  if (path.empty() || !DirectoryExists(path)) return false;
  PluginFolder_ = path;
  if (!IsPathDelimiter(PluginFolder_.back())) PluginFolder_ += '/';
  return true;
}

bool Tbassfader::IsAddress(const std::string& name) { return IsStreamAddress(name); }

bool Tbassfader::PassesExistenceTest(const std::string& name) const { return IsAddress(name) || FileExists(name); }

uint32_t Tbassfader::ActiveStream() const {
  return ActiveChannel_ == 1 ? ChannelA_ : ActiveChannel_ == 2 ? ChannelB_ : 0;
}

// ---- operations ----

bool Tbassfader::Open(const std::string& name, int32_t fadeMs, bool fade, const TPlayRange& range, float gain) {
  if (!PassesExistenceTest(name)) return false;
  CancelChain(true);
  OpenOnSlot(name, range, gain, fadeMs, fade);
  const bool created = ActiveStream() != 0 || attempt_ != nullptr;
  PrepareChain();
  return created;
}

void Tbassfader::OpenOnSlot(const std::string& name, const TPlayRange& range, float gain, int32_t fadeMs,
                            bool fade) {
  CancelAttempt();
  CurrentFile_ = name;
  const int32_t target = EngineState_ == kStopped ? 1 : (ActiveChannel_ == 1 ? 2 : 1);
  const int32_t other = target == 1 ? 2 : 1;
  SyncArmed_ = false;  // the sync of the stream being replaced goes with it
  uint32_t& slot = Slot(target);
  if (EngineState_ == kPaused) library_->ChannelStop(slot);
  if (slot != 0) library_->StreamFree(slot);
  slot = 0;
  LoadAddOnFor(name);
  if (IsAddress(name)) {
    // The outgoing track makes way now, as for a stream that opens at once.
    if (EngineState_ == kPlaying && fade) FadeOutChannel(Slot(other), fadeMs);
    BeginAttempt(name, target, fade ? fadeMs : 0, gain);
  } else {
    slot = CreateStream(name, range, gain);
    if (EngineState_ == kPlaying && fade) FadeOutChannel(Slot(other), fadeMs);
    StartChannel(slot, fade ? fadeMs : 0);
  }
  EngineState_ = kPlaying;
  ActiveChannel_ = target;
}

void Tbassfader::LoadAddOnFor(const std::string& name) {
  const std::string ext = ExtractFileExt(ExtractFileName(name));
  if (ext.size() < 2) return;
  const std::string file = AddOnFileFor(UpperAscii(ext.substr(1)));
  if (!file.empty() && FileExists(PluginFolder_ + file)) LoadAddOn(file);
}

// Frees the loaded add-on first, even when it is the one asked for; streams
// still playing with it keep it loaded.
void Tbassfader::LoadAddOn(const std::string& file) {
  if (AddOnHandle_ != 0) library_->PluginFree(AddOnHandle_);
  AddOnHandle_ = library_->PluginLoad(PluginFolder_ + file);
}

uint32_t Tbassfader::CreateStream(const std::string& name, const TPlayRange& range, float gain) {
  const uint32_t stream = IsAddress(name)  ? library_->StreamCreateUrl(name)
                          : range.Whole() ? library_->StreamCreateFile(name)
                                          : library_->StreamCreateFilePart(name, range.StartFrame(kOutputRate),
                                                                           range.EndFrame(kOutputRate));
  if (stream != 0) library_->ChannelSetGain(stream, gain);
  return stream;
}

void Tbassfader::StartChannel(uint32_t stream, int32_t slideMs) {
  library_->ChannelSetVolume(stream, 0.0f);
  library_->ChannelPlay(stream, false);
  library_->ChannelSlideVolume(stream, Level(), static_cast<uint32_t>(std::max(slideMs, 0)), false);
  if (AutoAdvance_) ArmSync(stream);
}

void Tbassfader::FadeOutChannel(uint32_t stream, int32_t ms) {
  library_->ChannelSlideVolume(stream, 0.0f, static_cast<uint32_t>(std::max(ms, 0)), true);
}

void Tbassfader::Stop(int32_t fadeMs) {
  CancelChain(false);
  CancelAttempt();
  if (ActiveChannel_ != 0) FadeOutChannel(ActiveStream(), fadeMs);
  EngineState_ = kStopped;
}

void Tbassfader::TogglePause() {
  if (EngineState_ == kPlaying) {
    library_->ChannelPause(ActiveStream());
    EngineState_ = kPaused;
  } else if (EngineState_ == kPaused) {
    library_->ChannelPlay(ActiveStream(), false);
    EngineState_ = kPlaying;
  }
}

int32_t Tbassfader::GetLength() {
  if (ActiveChannel_ == 0) return 0;
  const uint32_t h = ActiveStream();
  return ToMilliseconds(static_cast<float>(library_->ChannelBytes2Seconds(h, library_->ChannelGetLength(h))));
}

int32_t Tbassfader::GetPosition() {
  if (ActiveChannel_ == 0) return 0;
  const uint32_t h = ActiveStream();
  return ToMilliseconds(static_cast<float>(library_->ChannelBytes2Seconds(h, library_->ChannelGetPosition(h))));
}

void Tbassfader::SetPosition(int32_t ms) {
  const float seconds = static_cast<float>(ms) / 1000.0f;
  if (ActiveChannel_ == 0) return;
  const uint32_t h = ActiveStream();
  library_->ChannelSetPosition(h, library_->ChannelSeconds2Bytes(h, seconds));
}

int32_t Tbassfader::GetStatus() {
  if (ActiveChannel_ == 0) return 0;
  if (attempt_) return EngineState_ == kPaused ? 2 : 3;
  // An address that opened while paused waits, unstarted, for the resume.
  if (EngineState_ == kPaused && ActiveStream() != 0 && !library_->ChannelHasStarted(ActiveStream())) return 2;
  switch (library_->ChannelIsActive(ActiveStream())) {
    case TChannelActivity::Playing: return 1;
    case TChannelActivity::Paused: return 2;
    case TChannelActivity::Stalled: return 3;
    case TChannelActivity::Stopped: break;
  }
  return 0;
}

bool Tbassfader::SetVolume(uint32_t volume) {
  if (library_->ChannelIsSliding(ChannelA_) == 2 || library_->ChannelIsSliding(ChannelB_) == 2) return false;
  Volume_ = std::min<uint32_t>(volume, 100);
  if (ActiveChannel_ != 0) library_->ChannelSetVolume(ActiveStream(), Level());
  PrepareChain();  // the next track starts at the new level
  return true;
}

bool Tbassfader::SetNextFile(const std::string& name, const TPlayRange& range, float gain) {
  NextFile_ = name;
  NextRange_ = range;
  NextGain_ = gain;
  PrepareChain();
  return !name.empty();
}

bool Tbassfader::SetTransition(int32_t overlapMs, bool autoAdvance, bool fade) {
  OverlapMs_ = overlapMs;
  AutoAdvance_ = autoAdvance;
  FadeOnChange_ = fade;
  if (EngineState_ == kPlaying || EngineState_ == kPaused) ArmSync(ActiveChannel_ == 1 ? ChannelA_ : ChannelB_);
  PrepareChain();
  return true;
}

// ---- transitions ----

void Tbassfader::ArmSync(uint32_t stream, uint32_t next) {
  if (SyncArmed_) library_->ChannelRemoveSync(stream, SyncHandle_);
  SyncHandle_ = SetTransitionSync(stream, next);
  SyncArmed_ = true;
}

// In whole frames: seconds in single precision would miss the point by
// several frames on a track of an hour.
int64_t Tbassfader::FadeFrames(uint32_t stream, uint32_t next) const {
  int64_t frames = static_cast<int64_t>(std::max(OverlapMs_, 0)) * library_->Rate() / 1000;
  // A track shorter than the overlap fades in and out over half its length
  // each, so that its fade-out starts where its fade-in ends.
  const int64_t overlap = frames;
  for (const uint32_t s : {stream, next}) {
    const int64_t length = s != 0 ? library_->ChannelGetLength(s) / kBytesPerFrame : 0;
    if (length > 0 && length < overlap) frames = std::min(frames, length / 2);
  }
  return frames;
}

uint32_t Tbassfader::SetTransitionSync(uint32_t stream, uint32_t next) {
  const int64_t length = library_->ChannelGetLength(stream);
  if (OverlapMs_ > 100 && length > 0) {
    // A point already passed (a shorter fade chosen late) fires at once
    // rather than never.
    const int64_t at = std::max(length - FadeFrames(stream, next) * kBytesPerFrame, library_->ChannelGetPosition(stream));
    return library_->ChannelSetSync(stream, TSyncType::Position, at, &Tbassfader::SyncProc, this);
  }
  return library_->ChannelSetSync(stream, TSyncType::End, 0, &Tbassfader::SyncProc, this);
}

// Runs on an audio library thread: posts, and touches no engine field.
void Tbassfader::SyncProc(uint32_t /*sync*/, uint32_t stream, uint32_t /*data*/, void* user) {
  const auto* engine = static_cast<const Tbassfader*>(user);
  engine->window_.PostTransitionNotice(TransitionNotice{engine->Id_, stream});
}

void Tbassfader::RunTransition(const TransitionNotice& notice) {
  if (notice.Attempt != 0) {
    if (notice.Engine == Id_) FinishAttempt(notice.Attempt);
    return;
  }
  // A notice overtaken by a user command (stop, another file) is dropped.
  if (notice.Engine != Id_ || EngineState_ == kStopped || notice.Stream == 0 || notice.Stream != ActiveStream())
    return;
  if (OnSync_) OnSync_(*this);
  const std::string name = NextFile_;
  const TPlayRange range = NextRange_;
  const float gain = NextGain_;
  if (!name.empty()) {
    if (prepared_.stream != 0 && prepared_.file == name && prepared_.range == range &&
        library_->ChannelHasStarted(prepared_.stream)) {
      Adopt(name);
    } else {
      CancelChain(false);
      if (PassesExistenceTest(name)) OpenOnSlot(name, range, gain, OverlapMs_, FadeOnChange_);
    }
    if (OnNextStarted_) OnNextStarted_(*this, name);
  } else {
    CancelChain(false);
    const uint32_t active = ActiveStream();
    if (library_->ChannelIsActive(active) != TChannelActivity::Stopped) {
      // A crossfade sync fires its overlap before the end; with nothing to
      // follow, the queue ends when the last track has played out, not now
      // (the window stops at OnQueueEnd and would cut the track short).
      if (SyncArmed_) library_->ChannelRemoveSync(active, SyncHandle_);
      SyncHandle_ = library_->ChannelSetSync(active, TSyncType::End, 0, &Tbassfader::SyncProc, this);
      SyncArmed_ = true;
    } else if (OnQueueEnd_) {
      OnQueueEnd_(*this);
    }
  }
  PrepareChain();
}

// What Open does on the idle slot, for a stream the mixer has already
// started (and faded, and faded the other slot out) in the sync's frame.
void Tbassfader::Adopt(const std::string& name) {
  CurrentFile_ = name;
  const int32_t target = ActiveChannel_ == 1 ? 2 : 1;
  SyncArmed_ = false;
  uint32_t& slot = Slot(target);
  if (EngineState_ == kPaused) library_->ChannelStop(slot);
  if (slot != 0) library_->StreamFree(slot);
  slot = prepared_.stream;
  const uint32_t preparedSync = prepared_.sync;
  prepared_ = {};
  if (AutoAdvance_) {
    if (preparedSync != 0) {
      SyncHandle_ = preparedSync;
      SyncArmed_ = true;
    } else {
      ArmSync(slot);
    }
  } else if (preparedSync != 0) {
    library_->ChannelRemoveSync(slot, preparedSync);
  }
  EngineState_ = kPlaying;
  ActiveChannel_ = target;
}

void Tbassfader::PrepareChain() {
  // A started prepared stream is already audible: RunTransition decides.
  if (prepared_.stream != 0 && library_->ChannelHasStarted(prepared_.stream)) return;
  const bool wanted = EngineState_ != kStopped && SyncArmed_ && SyncHandle_ != 0 && ActiveStream() != 0 &&
                      !NextFile_.empty() && !IsAddress(NextFile_);
  if (!wanted || prepared_.file != NextFile_ || !(prepared_.range == NextRange_)) CancelChain(false);
  if (!wanted) return;
  if (prepared_.file.empty()) {
    // Addresses are opened when the transition comes: a connection held open
    // for the length of a track would time out.
    if (!FileExists(NextFile_)) return;
    LoadAddOnFor(NextFile_);
    prepared_.file = NextFile_;
    prepared_.range = NextRange_;
    prepared_.stream = CreateStream(NextFile_, NextRange_, NextGain_);
    if (prepared_.stream == 0) return;  // tried once; the transition will open it the plain way
  } else if (prepared_.gain != NextGain_) {
    library_->ChannelSetGain(prepared_.stream, NextGain_);
  }
  prepared_.gain = NextGain_;
  AttachChain();
}

void Tbassfader::AttachChain() {
  if (prepared_.stream == 0) return;
  const uint32_t active = ActiveStream();
  if (prepared_.chainedOn != 0) library_->RemoveSyncChain(prepared_.chainedOn, prepared_.chainSync);
  prepared_.chainedOn = prepared_.chainSync = 0;
  // The crossfade point depends on the next track too (a short one shortens
  // the fade); the gapless end sync does not.
  if (OverlapMs_ > 100) ArmSync(active, prepared_.stream);
  TChainStart chain;
  chain.next = prepared_.stream;
  chain.targetVolume = Level();
  chain.slideMs = FadeOnChange_ ? static_cast<uint32_t>(std::max(OverlapMs_, 0)) : 0;
  chain.slideFrames = FadeOnChange_ && OverlapMs_ > 0 ? FadeFrames(active, prepared_.stream) : 0;
  chain.startVolume = chain.slideFrames > 0 ? 0.0f : Level();
  chain.fadeOutSource = FadeOnChange_;
  if (library_->SetSyncChain(active, SyncHandle_, chain)) {
    prepared_.chainedOn = active;
    prepared_.chainSync = SyncHandle_;
  }
  // Its own transition sync, for when it has become the active slot.
  if (prepared_.sync != 0) library_->ChannelRemoveSync(prepared_.stream, prepared_.sync);
  prepared_.sync = AutoAdvance_ ? SetTransitionSync(prepared_.stream) : 0;
}

void Tbassfader::CancelChain(bool keepUnstarted) {
  if (prepared_.chainedOn != 0) library_->RemoveSyncChain(prepared_.chainedOn, prepared_.chainSync);
  prepared_.chainedOn = prepared_.chainSync = 0;
  if (prepared_.stream != 0 && keepUnstarted && !library_->ChannelHasStarted(prepared_.stream)) return;
  if (prepared_.stream != 0) library_->StreamFree(prepared_.stream);
  prepared_ = {};
}

// ---- addresses, opened on a worker ----

void Tbassfader::BeginAttempt(const std::string& name, int32_t slot, int32_t slideMs, float gain) {
  auto attempt = std::make_unique<TOpenAttempt>();
  attempt->id = NewAttemptId();
  attempt->name = name;
  attempt->slot = slot;
  attempt->slideMs = slideMs;
  attempt->gain = gain;
  attempt->guard.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(OpenDeadlineMs_, 0));
  attempt->worker =
      std::thread(&Tbassfader::OpenOnWorker, std::ref(*attempt), std::ref(*library_), std::ref(window_), Id_);
  attempt_ = std::move(attempt);
}

// Runs on the attempt's worker: touches no engine field. A stream opened for
// an attempt cancelled meanwhile is freed here, so that it does not hold its
// connection until the engine next looks.
void Tbassfader::OpenOnWorker(TOpenAttempt& attempt, TAudioLibrary& library, TNoticeTarget& window, uint64_t engine) {
  const uint32_t stream = library.StreamCreateUrl(attempt.name, &attempt.guard);
  bool cancelled;
  {
    std::lock_guard<std::mutex> lock(attempt.mutex);
    cancelled = attempt.guard.cancelled;
    if (!cancelled) {
      attempt.result = stream;
      window.PostTransitionNotice(TransitionNotice{engine, 0, attempt.id});
    }
  }
  if (cancelled && stream != 0) library.StreamFree(stream);
  std::lock_guard<std::mutex> lock(attempt.mutex);
  attempt.done = true;
}

// Does not wait: the worker sees the cancel at its next poll and ends by
// itself; it is joined later.
void Tbassfader::CancelAttempt() {
  if (!attempt_) return;
  {
    std::lock_guard<std::mutex> lock(attempt_->mutex);
    attempt_->guard.cancelled = true;
  }
  retired_.push_back(std::move(attempt_));
  ReapAttempts(false);
}

// Joins the cancelled workers that have ended (with wait, all of them) and
// frees a stream one opened just before its cancel.
void Tbassfader::ReapAttempts(bool wait) {
  for (auto it = retired_.begin(); it != retired_.end();) {
    TOpenAttempt& a = **it;
    bool done;
    {
      std::lock_guard<std::mutex> lock(a.mutex);
      done = a.done;
    }
    if (!done && !wait) {
      ++it;
      continue;
    }
    a.worker.join();
    if (a.result != 0) library_->StreamFree(a.result);
    it = retired_.erase(it);
  }
}

void Tbassfader::FinishAttempt(uint64_t attempt) {
  ReapAttempts(false);
  if (!attempt_ || attempt_->id != attempt) return;  // cancelled since it posted
  const std::unique_ptr<TOpenAttempt> a = std::move(attempt_);
  a->worker.join();  // it has posted; it only returns now
  if (a->result == 0) {
    if (OnOpenFailed_) OnOpenFailed_(*this, a->name);
    return;
  }
  Slot(a->slot) = a->result;
  library_->ChannelSetGain(a->result, a->gain);
  if (EngineState_ == kPaused) {
    // Paused while it opened: it starts where a resume finds it.
    library_->ChannelSetVolume(a->result, Level());
    if (AutoAdvance_) ArmSync(a->result);
  } else {
    StartChannel(a->result, a->slideMs);
  }
  PrepareChain();
}

}  // namespace vrl
