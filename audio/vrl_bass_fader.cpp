#include "audio/vrl_bass_fader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#include "audio/vrl_addon_table.h"
#include "platform/files/vrl_files.h"
#include "platform/files/vrl_mount_table.h"
#include "platform/text/vrl_text.h"

namespace vrl {

namespace {

constexpr uint32_t kOutputRate = 44100;
constexpr int64_t kBytesPerFrame = 8;  // the library's stereo float frames
// How long the engine's end waits for workers still opening before it leaves
// them to finish alone.
constexpr auto kWorkerGrace = std::chrono::milliseconds(500);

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

// One address or slow file being opened. Two threads serve it: the opener,
// detached, which may hang in the system for as long as a mount likes and
// keeps the attempt and the library alive meanwhile; and the waiter, which
// the engine joins, and which ends by the deadline or the cancel at the
// latest. The waiter posts the notice under the mutex, and a cancel sets the
// guard's flag under it, so no notice leaves after the cancel.
struct Tbassfader::TOpenAttempt {
  uint64_t id = 0;
  std::string name;
  TPlayRange range;
  int32_t slot = 0;  // 1 or 2; 0 for the prepared next track
  int32_t slideMs = 0;
  float gain = 1.0f;
  int32_t startMs = 0;  // a seek asked for meanwhile (window thread only)
  TOpenGuard guard;
  std::mutex mutex;
  std::condition_variable changed;
  bool opened = false;     // the opener has returned
  bool abandoned = false;  // given up before that: the opener frees what it opens
  bool settled = false;    // the waiter is done
  uint32_t result = 0;     // the stream opened in time; whoever takes it frees or adopts it
  std::thread waiter;
};

Tbassfader::Tbassfader(TNoticeTarget& window, int device)
    : window_(window), Id_(NewEngineId()), library_(std::make_shared<TAudioLibrary>()) {
  opensSlowly_ = [mounts = std::make_shared<TMountWatch>()](const std::string& name) { return mounts->IsSlow(name); };
  DeviceOpen_ = library_->Init(device, kOutputRate) && library_->Start();
  if (!DeviceOpen_) {
    const std::string why = library_->InitError();
    DeviceError_ = "sound device " + std::to_string(device) + " cannot be opened" + (why.empty() ? "" : ": " + why);
  }
}

// Openings end first (their waiters use the notice target); then the library
// closes: it stops the device and the sync dispatcher, so no sync procedure
// can run into a half-destroyed engine, even while a stuck opener keeps it.
Tbassfader::~Tbassfader() {
  CancelAttempt(attempt_);
  CancelAttempt(nextAttempt_);
  ReapAttempts(true);
  library_->Close();
}

bool Tbassfader::SetPluginFolder(const std::string& path) {
  PluginFolder_.clear();
  if (path.empty() || !DirectoryExists(path)) return false;
  PluginFolder_ = path;
  if (!IsPathDelimiter(PluginFolder_.back())) PluginFolder_ += '/';
  return true;
}

bool Tbassfader::IsAddress(const std::string& name) { return IsStreamAddress(name); }

bool Tbassfader::OpensOnWorker(const std::string& name) const {
  return IsAddress(name) || (opensSlowly_ && opensSlowly_(name));
}

// A file that opens slowly could hold the caller up in the look itself.
bool Tbassfader::PassesExistenceTest(const std::string& name) const { return OpensOnWorker(name) || FileExists(name); }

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
  CancelAttempt(attempt_);
  CurrentFile_ = name;
  const int32_t target = EngineState_ == kStopped ? 1 : (ActiveChannel_ == 1 ? 2 : 1);
  const int32_t other = target == 1 ? 2 : 1;
  SyncArmed_ = false;  // the sync of the stream being replaced goes with it
  uint32_t& slot = Slot(target);
  if (EngineState_ == kPaused) library_->ChannelStop(slot);
  if (slot != 0) library_->StreamFree(slot);
  slot = 0;
  LoadAddOnFor(name);
  if (OpensOnWorker(name)) {
    // The outgoing track makes way now, as for a stream that opens at once.
    if (EngineState_ == kPlaying && fade) FadeOutChannel(Slot(other), fadeMs);
    attempt_ = BeginAttempt(name, range, target, fade ? fadeMs : 0, gain);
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
  CancelAttempt(attempt_);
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
  if (attempt_) return attempt_->startMs;
  const uint32_t h = ActiveStream();
  return ToMilliseconds(static_cast<float>(library_->ChannelBytes2Seconds(h, library_->ChannelGetPosition(h))));
}

void Tbassfader::SetPosition(int32_t ms) {
  const float seconds = static_cast<float>(ms) / 1000.0f;
  if (ActiveChannel_ == 0) return;
  if (attempt_) {
    attempt_->startMs = std::max(ms, 0);
    return;
  }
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
    const bool slow = OpensOnWorker(NextFile_);
    if (!slow && !FileExists(NextFile_)) return;
    LoadAddOnFor(NextFile_);
    prepared_.file = NextFile_;
    prepared_.range = NextRange_;
    prepared_.gain = NextGain_;
    if (slow) {
      // FinishPrepare goes on from here when the worker has opened it.
      nextAttempt_ = BeginAttempt(NextFile_, NextRange_, 0, 0, NextGain_);
      return;
    }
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
  if (keepUnstarted && nextAttempt_) return;
  if (prepared_.stream != 0 && keepUnstarted && !library_->ChannelHasStarted(prepared_.stream)) return;
  CancelAttempt(nextAttempt_);
  if (prepared_.stream != 0) library_->StreamFree(prepared_.stream);
  prepared_ = {};
}

// ---- addresses and slow files, opened on a worker ----

std::shared_ptr<Tbassfader::TOpenAttempt> Tbassfader::BeginAttempt(const std::string& name, const TPlayRange& range,
                                                                   int32_t slot, int32_t slideMs, float gain) {
  auto attempt = std::make_shared<TOpenAttempt>();
  attempt->id = NewAttemptId();
  attempt->name = name;
  attempt->range = range;
  attempt->slot = slot;
  attempt->slideMs = slideMs;
  attempt->gain = gain;
  attempt->guard.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(OpenDeadlineMs_, 0));
  std::thread(&Tbassfader::OpenOnWorker, attempt, library_).detach();
  attempt->waiter = std::thread(&Tbassfader::AwaitOpening, std::ref(*attempt), std::ref(window_), Id_);
  return attempt;
}

// Runs on the opener: touches no engine field. A stream opened for an attempt
// given up meanwhile is freed here, so that it does not hold its connection
// or file until the engine next looks.
void Tbassfader::OpenOnWorker(const std::shared_ptr<TOpenAttempt>& attempt,
                              const std::shared_ptr<TAudioLibrary>& library) {
  TOpenAttempt& a = *attempt;
  const uint32_t stream = IsAddress(a.name)  ? library->StreamCreateUrl(a.name, &a.guard)
                          : a.range.Whole() ? library->StreamCreateFile(a.name, &a.guard)
                                            : library->StreamCreateFilePart(a.name, a.range.StartFrame(kOutputRate),
                                                                            a.range.EndFrame(kOutputRate), &a.guard);
  bool keep;
  {
    std::lock_guard<std::mutex> lock(a.mutex);
    a.opened = true;
    keep = !a.abandoned;
    if (keep) a.result = stream;
  }
  a.changed.notify_all();
  if (!keep && stream != 0) library->StreamFree(stream);
}

// Runs on the waiter: the opener's end, the deadline or the cancel, whichever
// comes first, and a notice for the first two.
void Tbassfader::AwaitOpening(TOpenAttempt& a, TNoticeTarget& window, uint64_t engine) {
  std::unique_lock<std::mutex> lock(a.mutex);
  a.changed.wait_until(lock, a.guard.deadline, [&] { return a.opened || a.guard.cancelled.load(); });
  if (!a.opened) a.abandoned = true;
  if (!a.guard.cancelled) window.PostTransitionNotice(TransitionNotice{engine, 0, a.id});
  a.settled = true;
}

// Does not wait: the waiter wakes at once; the opener sees the cancel at its
// next poll, or frees what it opens when the system lets it go.
void Tbassfader::CancelAttempt(std::shared_ptr<TOpenAttempt>& attempt) {
  if (!attempt) return;
  {
    std::lock_guard<std::mutex> lock(attempt->mutex);
    attempt->guard.cancelled = true;
    if (!attempt->opened) attempt->abandoned = true;
  }
  attempt->changed.notify_all();
  retired_.push_back(std::move(attempt));
  ReapAttempts(false);
}

// Joins the waiters that are done (with wait, all of them: cancelled, they
// end at once), frees a stream opened just before its cancel, and forgets
// attempts whose opener has returned. With wait, openers still running get a
// short grace, then go on alone.
void Tbassfader::ReapAttempts(bool wait) {
  const auto graceEnd = std::chrono::steady_clock::now() + kWorkerGrace;
  for (auto it = retired_.begin(); it != retired_.end();) {
    TOpenAttempt& a = **it;
    std::unique_lock<std::mutex> lock(a.mutex);
    if (!a.settled && !wait) {
      ++it;
      continue;
    }
    lock.unlock();
    if (a.waiter.joinable()) a.waiter.join();
    lock.lock();
    if (wait) a.changed.wait_until(lock, graceEnd, [&] { return a.opened; });
    const uint32_t stream = std::exchange(a.result, 0);
    const bool opened = a.opened;
    lock.unlock();
    if (stream != 0) library_->StreamFree(stream);
    if (opened || wait)
      it = retired_.erase(it);
    else
      ++it;
  }
}

void Tbassfader::FinishAttempt(uint64_t attempt) {
  ReapAttempts(false);
  std::shared_ptr<TOpenAttempt>* owner = attempt_ && attempt_->id == attempt           ? &attempt_
                                         : nextAttempt_ && nextAttempt_->id == attempt ? &nextAttempt_
                                                                                       : nullptr;
  if (!owner) return;  // cancelled since it posted
  const std::shared_ptr<TOpenAttempt> a = std::move(*owner);
  a->waiter.join();  // it has posted; it only returns now
  uint32_t stream;
  {
    std::lock_guard<std::mutex> lock(a->mutex);
    stream = std::exchange(a->result, 0);
    if (!a->opened) retired_.push_back(a);  // the deadline passed: the opener may still hang
  }
  if (a->slot == 0) {
    FinishPrepare(*a, stream);
    return;
  }
  if (stream == 0) {
    if (OnOpenFailed_) OnOpenFailed_(*this, a->name);
    return;
  }
  Slot(a->slot) = stream;
  library_->ChannelSetGain(stream, a->gain);
  if (a->startMs > 0)
    library_->ChannelSetPosition(stream,
                                 library_->ChannelSeconds2Bytes(stream, static_cast<float>(a->startMs) / 1000.0f));
  if (EngineState_ == kPaused) {
    // Paused while it opened: it starts where a resume finds it.
    library_->ChannelSetVolume(stream, Level());
    if (AutoAdvance_) ArmSync(stream);
  } else {
    StartChannel(stream, a->slideMs);
  }
  PrepareChain();
}

// The next track opened ahead: it is chained as one opened at once is. One
// that failed stays tried; the transition opens it again the plain way, and a
// failure then is reported.
void Tbassfader::FinishPrepare(TOpenAttempt& a, uint32_t stream) {
  if (stream == 0) return;
  if (prepared_.file != a.name || !(prepared_.range == a.range) || prepared_.stream != 0) {
    library_->StreamFree(stream);
    return;
  }
  prepared_.stream = stream;
  library_->ChannelSetGain(stream, prepared_.gain);
  PrepareChain();
}

}  // namespace vrl
