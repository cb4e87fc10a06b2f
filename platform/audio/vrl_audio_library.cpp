#include "platform/audio/vrl_audio_library.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/audio/vrl_audio_stream.h"
#include "platform/audio/vrl_decoder_module.h"
#include "platform/audio/vrl_ffmpeg_decoder_api.h"
#include "platform/audio/vrl_mixer_channel.h"
#include "platform/audio/vrl_output_device.h"

namespace vrl {

namespace {

constexpr size_t kScratchFrames = 4096;
constexpr size_t kRenderChunk = 1024;
constexpr auto kRenderWait = std::chrono::seconds(10);
constexpr auto kDispatchTick = std::chrono::milliseconds(50);

using TState = TMixerChannel::TState;

int64_t FloorDiv8(int64_t bytes) { return bytes >= 0 ? bytes / 8 : -((-bytes + 7) / 8); }

}  // namespace

struct TAudioLibrary::TAddOn {
  TAddOnHandle handle;
  std::shared_ptr<TDecoderModule> decoder;
};

struct TAudioLibrary::TSyncEvent {
  TSyncProc proc = nullptr;
  void* user = nullptr;
  TSyncHandle sync = 0;
  TStreamHandle stream = 0;
  uint32_t count = 0;  // fires of the sync, run one after the other
  uint64_t order = 0;  // place of the first of them among all fires
};

TAudioLibrary::TAudioLibrary()
    : builtIn_(TDecoderModule::FromApi(FfmpegDecoderApi<TDecoderFormats::BuiltIn>())),
      scratch_(kScratchFrames * 2) {
  // The player keeps no log: damaged files are handled, not reported.
  av_log_set_level(AV_LOG_QUIET);
}

TAudioLibrary::~TAudioLibrary() { Close(); }

void TAudioLibrary::Close() {
  std::unique_ptr<TOutputDevice> output;
  {
    std::lock_guard<std::mutex> op(opMutex_);
    std::lock_guard<std::mutex> lock(mixMutex_);
    initialised_ = false;
    output = std::move(output_);
  }
  output.reset();  // no more mixing; outside the mix lock, which the callback takes
  {
    std::lock_guard<std::mutex> lock(dispatchMutex_);
    dispatchQuit_ = true;
  }
  dispatchWake_.notify_all();
  if (dispatcher_.joinable()) dispatcher_.join();
  std::vector<std::unique_ptr<TMixerChannel>> channels;
  {
    std::lock_guard<std::mutex> lock(mixMutex_);
    channels.swap(channels_);
    byHandle_.clear();
  }
  channels.clear();  // joins the decoder threads
}

bool TAudioLibrary::Init(int device, uint32_t rate) {
  std::lock_guard<std::mutex> op(opMutex_);
  if (initialised_) {
    initError_ = "the library is initialised already";
    return false;
  }
  if (rate == 0 || rate > 384000) {
    initError_ = "the rate " + std::to_string(rate) + " is out of range";
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(mixMutex_);
    rate_ = rate;
    device_ = device;
  }
  initError_.clear();
  std::unique_ptr<TOutputDevice> output = OpenOutputDevice(device, rate, *this, initError_);
  if (!output) return false;
  const bool live = output->IsLive();
  {
    std::lock_guard<std::mutex> lock(mixMutex_);
    output_ = std::move(output);
    initialised_ = true;
  }
  if (live) dispatcher_ = std::thread(&TAudioLibrary::DispatchLoop, this);
  return true;
}

std::string TAudioLibrary::InitError() const {
  std::lock_guard<std::mutex> op(opMutex_);
  return initError_;
}

// Not under the mix lock: a live device starts by taking its own lock, which
// it also holds around the output callback.
bool TAudioLibrary::Start() {
  std::lock_guard<std::mutex> op(opMutex_);
  return output_ && output_->Start();
}

// ---- add-on decoders ----

TAddOnHandle TAudioLibrary::PluginLoad(const std::string& path) {
  std::lock_guard<std::mutex> op(opMutex_);
  std::shared_ptr<TDecoderModule> decoder = TDecoderModule::Load(path);
  if (!decoder) return 0;
  const TAddOnHandle handle = NewHandle();
  addOns_.push_back(std::make_unique<TAddOn>(TAddOn{handle, std::move(decoder)}));
  return handle;
}

bool TAudioLibrary::PluginFree(TAddOnHandle addOn) {
  std::unique_ptr<TAddOn> doomed;  // released outside the lock
  std::lock_guard<std::mutex> op(opMutex_);
  auto it = std::find_if(addOns_.begin(), addOns_.end(), [&](const auto& a) { return a->handle == addOn; });
  if (it == addOns_.end()) return false;
  doomed = std::move(*it);
  addOns_.erase(it);
  return true;
}

// ---- streams ----

TStreamHandle TAudioLibrary::StreamCreateFile(const std::string& path, const TOpenGuard* guard) {
  return CreateStream(path, false, 0, -1, guard);
}

TStreamHandle TAudioLibrary::StreamCreateUrl(const std::string& url, const TOpenGuard* guard) {
  return CreateStream(url, true, 0, -1, guard);
}

TStreamHandle TAudioLibrary::StreamCreateFilePart(const std::string& path, int64_t first, int64_t end,
                                                  const TOpenGuard* guard) {
  return CreateStream(path, false, first, end, guard);
}

// Opening (which may wait on the network) holds no lock: neither the mixer nor
// other operations wait for it. The decoders it offers the name to are those
// loaded when it began; each stays loaded while it is in use.
TStreamHandle TAudioLibrary::CreateStream(const std::string& name, bool isUrl, int64_t first, int64_t end,
                                          const TOpenGuard* guard) {
  std::vector<std::shared_ptr<TDecoderModule>> decoders;
  uint32_t rate = 0;
  {
    std::lock_guard<std::mutex> op(opMutex_);
    if (!initialised_) return 0;
    decoders.push_back(builtIn_);
    for (const auto& a : addOns_) decoders.push_back(a->decoder);
    rate = rate_;
  }
  std::unique_ptr<TAudioStream> stream =
      TAudioStream::Open(decoders, name, isUrl, rate, TAudioStream::kDefaultCapacityFrames, first, end, guard);
  if (!stream) return 0;
  std::lock_guard<std::mutex> op(opMutex_);
  if (!initialised_) return 0;  // closed meanwhile: the stream goes, after the lock
  return AddStream(std::move(stream));
}

TStreamHandle TAudioLibrary::AddStream(std::unique_ptr<TAudioStream> stream) {
  if (!stream) return 0;
  auto channel = std::make_unique<TMixerChannel>();
  channel->length = stream->Length();
  channel->stream = std::move(stream);
  channel->rampFrames = std::max<int>(1, static_cast<int>(rate_ / 200));
  channel->handle = NewHandle();
  std::lock_guard<std::mutex> lock(mixMutex_);
  TMixerChannel* raw = channel.get();
  channels_.push_back(std::move(channel));
  byHandle_[raw->handle] = raw;
  // The mixer may list every channel twice (a chained start) without allocating.
  work_.reserve(channels_.size() * 2 + 8);
  return raw->handle;
}

bool TAudioLibrary::StreamFree(TStreamHandle stream) {
  std::unique_ptr<TMixerChannel> doomed;  // its decoder thread is joined outside the locks
  std::lock_guard<std::mutex> op(opMutex_);
  {
    std::lock_guard<std::mutex> lock(mixMutex_);
    TMixerChannel* ch = Find(stream);
    if (!ch) return false;
    byHandle_.erase(stream);
    for (const auto& other : channels_) {
      for (TMixerSync& s : other->syncs)
        if (s.hasChain && s.chain.next == stream) s.hasChain = false;
      DropPatchFor(*other, stream);
    }
    for (TMixerSync& s : ch->syncs) Retire(s, stream);
    ch->syncs.clear();
    ch->freed = true;
    if (ch->state == TState::Playing) {
      ch->state = TState::Stopped;
      ch->StartRamp();
    }
    if (!ch->Audible()) {
      auto it = std::find_if(channels_.begin(), channels_.end(), [&](const auto& c) { return c.get() == ch; });
      doomed = std::move(*it);
      channels_.erase(it);
    }
  }
  return true;
}

TMixerChannel* TAudioLibrary::Find(TStreamHandle stream) const {
  auto it = byHandle_.find(stream);
  return it == byHandle_.end() ? nullptr : it->second;
}

// ---- playback control ----

bool TAudioLibrary::ChannelPlay(TStreamHandle stream, bool restart) {
  std::lock_guard<std::mutex> op(opMutex_);
  std::lock_guard<std::mutex> lock(mixMutex_);
  TMixerChannel* ch = Find(stream);
  if (!ch) return false;
  if (restart) {
    if (ch->stream->Seekable()) {
      ch->stream->Seek(0);
      ch->continues = 0;  // a seek ends a continuation
    } else if (ch->position > 0) {
      return false;
    }
    ch->position = 0;
    ch->ended = false;
    for (TMixerSync& s : ch->syncs) s.passed = s.pendingFire = false;
  } else if (ch->ended) {
    return true;  // stays at its end
  }
  if (ch->state == TState::Playing) return true;
  ch->state = TState::Playing;
  ch->started = true;
  ch->stalled = false;
  ch->StartRamp();
  return true;
}

bool TAudioLibrary::ChannelPause(TStreamHandle stream) {
  std::lock_guard<std::mutex> op(opMutex_);
  std::lock_guard<std::mutex> lock(mixMutex_);
  TMixerChannel* ch = Find(stream);
  if (!ch || ch->state != TState::Playing) return false;
  ch->state = TState::Paused;
  ch->StartRamp();
  return true;
}

bool TAudioLibrary::ChannelStop(TStreamHandle stream) {
  std::lock_guard<std::mutex> op(opMutex_);
  std::lock_guard<std::mutex> lock(mixMutex_);
  TMixerChannel* ch = Find(stream);
  if (!ch) return false;
  if (ch->state == TState::Playing) ch->StartRamp();
  ch->state = TState::Stopped;
  return true;
}

TChannelActivity TAudioLibrary::ChannelIsActive(TStreamHandle stream) const {
  std::lock_guard<std::mutex> lock(mixMutex_);
  const TMixerChannel* ch = Find(stream);
  if (!ch) return TChannelActivity::Stopped;
  switch (ch->state) {
    case TState::Playing: return ch->stalled ? TChannelActivity::Stalled : TChannelActivity::Playing;
    case TState::Paused: return TChannelActivity::Paused;
    case TState::Stopped: break;
  }
  return TChannelActivity::Stopped;
}

bool TAudioLibrary::ChannelHasStarted(TStreamHandle stream) const {
  std::lock_guard<std::mutex> lock(mixMutex_);
  const TMixerChannel* ch = Find(stream);
  return ch && ch->started;
}

// ---- volume ----

bool TAudioLibrary::ChannelSetVolume(TStreamHandle stream, float volume) {
  if (!std::isfinite(volume)) return false;
  std::lock_guard<std::mutex> op(opMutex_);
  std::lock_guard<std::mutex> lock(mixMutex_);
  TMixerChannel* ch = Find(stream);
  if (!ch) return false;
  ch->volume = std::clamp(volume, 0.0f, 1.0f);
  ch->sliding = false;
  if (ch->state == TState::Playing) ch->StartRamp();
  return true;
}

bool TAudioLibrary::ChannelSetGain(TStreamHandle stream, float gain) {
  if (!std::isfinite(gain) || gain < 0.0f) return false;
  std::lock_guard<std::mutex> op(opMutex_);
  std::lock_guard<std::mutex> lock(mixMutex_);
  TMixerChannel* ch = Find(stream);
  if (!ch) return false;
  ch->gain = gain;
  return true;
}

float TAudioLibrary::ChannelGetVolume(TStreamHandle stream) const {
  std::lock_guard<std::mutex> lock(mixMutex_);
  const TMixerChannel* ch = Find(stream);
  return ch ? static_cast<float>(ch->CurrentLevel()) : -1.0f;
}

bool TAudioLibrary::ChannelSlideVolume(TStreamHandle stream, float volume, uint32_t ms, bool stopAtEnd) {
  if (!std::isfinite(volume)) return false;
  std::lock_guard<std::mutex> op(opMutex_);
  std::lock_guard<std::mutex> lock(mixMutex_);
  TMixerChannel* ch = Find(stream);
  if (!ch) return false;
  const float target = stopAtEnd ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
  const int64_t frames = std::llround(static_cast<double>(ms) * rate_ / 1000.0);
  if (frames <= 0) {
    ch->volume = target;
    ch->sliding = false;
    if (ch->state == TState::Playing) ch->StartRamp();
    if (stopAtEnd) ch->state = TState::Stopped;
    return true;
  }
  ch->slideFrom = ch->CurrentLevel();
  ch->slideTo = target;
  ch->slideTotal = frames;
  ch->slideDone = 0;
  ch->slideStop = stopAtEnd;
  ch->sliding = true;
  return true;
}

int TAudioLibrary::ChannelIsSliding(TStreamHandle stream) const {
  std::lock_guard<std::mutex> lock(mixMutex_);
  const TMixerChannel* ch = Find(stream);
  return ch && ch->sliding ? 2 : 0;
}

// ---- lengths and positions ----

int64_t TAudioLibrary::ChannelGetLength(TStreamHandle stream) const {
  std::lock_guard<std::mutex> lock(mixMutex_);
  const TMixerChannel* ch = Find(stream);
  if (!ch) return -1;
  return ch->length >= 0 ? ch->length * 8 : 0;
}

int64_t TAudioLibrary::ChannelGetPosition(TStreamHandle stream) const {
  std::lock_guard<std::mutex> lock(mixMutex_);
  const TMixerChannel* ch = Find(stream);
  return ch ? ch->position * 8 : -1;
}

double TAudioLibrary::ChannelBytes2Seconds(TStreamHandle stream, int64_t bytes) const {
  std::lock_guard<std::mutex> lock(mixMutex_);
  if (!Find(stream)) return -1.0;
  return static_cast<double>(bytes) / (8.0 * rate_);
}

int64_t TAudioLibrary::ChannelSeconds2Bytes(TStreamHandle stream, double seconds) const {
  std::lock_guard<std::mutex> lock(mixMutex_);
  if (!Find(stream) || !std::isfinite(seconds)) return -1;
  const double frames = std::clamp(seconds * rate_, -1e15, 1e15);
  return std::llround(frames) * 8;
}

bool TAudioLibrary::ChannelSetPosition(TStreamHandle stream, int64_t bytes) {
  std::lock_guard<std::mutex> op(opMutex_);
  std::lock_guard<std::mutex> lock(mixMutex_);
  TMixerChannel* ch = Find(stream);
  if (!ch || bytes < 0 || !ch->stream->Seekable()) return false;
  int64_t frame = bytes / 8;
  if (ch->length >= 0) frame = std::min(frame, ch->length);
  for (TMixerSync& s : ch->syncs) {
    if (s.type != TSyncType::Position) continue;
    if (s.position >= frame) {
      s.passed = s.pendingFire = false;
    } else if (!s.passed && s.position >= ch->position) {
      s.pendingFire = true;  // jumped over: fires with the next mixed frame
    }
  }
  ch->position = frame;
  ch->ended = false;
  ch->stream->Seek(frame);
  ch->continues = 0;
  if (ch->state == TState::Playing) {
    ch->audible = 0.0f;  // the new position fades in
    ch->StartRamp();
  }
  return true;
}

// ---- syncs ----

TSyncHandle TAudioLibrary::ChannelSetSync(TStreamHandle stream, TSyncType type, int64_t param, TSyncProc proc,
                                          void* user) {
  if (!proc) return 0;
  std::lock_guard<std::mutex> op(opMutex_);
  std::lock_guard<std::mutex> lock(mixMutex_);
  TMixerChannel* ch = Find(stream);
  if (!ch) return 0;
  TMixerSync s;
  s.handle = NewHandle();
  s.type = type;
  s.proc = proc;
  s.user = user;
  if (type == TSyncType::Position) {
    s.position = FloorDiv8(param);
    if (s.position < 0) s.type = TSyncType::End;  // before the start: the track plays out
    else s.passed = s.position < ch->position;
  }
  ch->syncs.push_back(s);
  return s.handle;
}

bool TAudioLibrary::ChannelRemoveSync(TStreamHandle stream, TSyncHandle sync) {
  std::lock_guard<std::mutex> op(opMutex_);
  std::lock_guard<std::mutex> lock(mixMutex_);
  TMixerChannel* ch = Find(stream);
  if (!ch) return false;
  auto it = std::find_if(ch->syncs.begin(), ch->syncs.end(), [&](const TMixerSync& s) { return s.handle == sync; });
  if (it == ch->syncs.end()) return false;
  Retire(*it, stream);
  ch->syncs.erase(it);
  return true;
}

bool TAudioLibrary::SetSyncChain(TStreamHandle stream, TSyncHandle sync, const TChainStart& chain) {
  if (chain.next == stream || !std::isfinite(chain.startVolume) || !std::isfinite(chain.targetVolume)) return false;
  std::lock_guard<std::mutex> op(opMutex_);
  bool link = false;
  {
    std::lock_guard<std::mutex> lock(mixMutex_);
    TMixerChannel* ch = Find(stream);
    TMixerChannel* next = Find(chain.next);
    if (!ch || !next) return false;
    auto it = std::find_if(ch->syncs.begin(), ch->syncs.end(), [&](const TMixerSync& s) { return s.handle == sync; });
    if (it == ch->syncs.end()) return false;
    TMixerSync& s = *it;
    if (s.hasChain && s.chain.next != chain.next) DropPatchFor(*ch, s.chain.next);
    s.chain = chain;
    s.chain.startVolume = std::clamp(chain.startVolume, 0.0f, 1.0f);
    s.chain.targetVolume = std::clamp(chain.targetVolume, 0.0f, 1.0f);
    s.hasChain = true;
    link = s.type == TSyncType::End && chain.slideMs == 0 && chain.slideFrames <= 0 && !next->started &&
           (next->continues != stream || ch->patchedFor != chain.next);
  }
  if (link) LinkJoin(stream, chain.next);
  return true;
}

// The decoding holds the command lock only, so no other operation frees or
// moves either stream meanwhile while the mixer goes on.
void TAudioLibrary::LinkJoin(TStreamHandle source, TStreamHandle next) {
  std::shared_ptr<TAudioStream> from, to;
  {
    std::lock_guard<std::mutex> lock(mixMutex_);
    TMixerChannel* a = Find(source);
    TMixerChannel* b = Find(next);
    if (!a || !b) return;
    from = a->stream;
    to = b->stream;
  }
  std::vector<float> leadIn;
  const bool linked = to->ContinueFrom(*from, leadIn);
  std::lock_guard<std::mutex> lock(mixMutex_);
  TMixerChannel* a = Find(source);
  TMixerChannel* b = Find(next);
  if (!b) return;
  if (linked) {
    b->continues = source;
  } else if (b->continues != 0) {
    // It carried on another stream's resampling: it starts afresh.
    b->stream->Seek(0);
    b->continues = 0;
  }
  if (!a) return;
  if (linked && !b->started) {
    a->stream->SetEndPatch(std::move(leadIn));
    a->patchedFor = next;
  } else {
    DropPatchFor(*a, next);
  }
}

void TAudioLibrary::DropPatchFor(TMixerChannel& source, TStreamHandle next) {
  if (source.patchedFor == 0 || source.patchedFor != next) return;
  source.stream->SetEndPatch({});
  source.patchedFor = 0;
}

bool TAudioLibrary::RemoveSyncChain(TStreamHandle stream, TSyncHandle sync) {
  std::lock_guard<std::mutex> op(opMutex_);
  std::lock_guard<std::mutex> lock(mixMutex_);
  TMixerChannel* ch = Find(stream);
  if (!ch) return false;
  for (TMixerSync& s : ch->syncs) {
    if (s.handle != sync) continue;
    const bool had = s.hasChain;
    s.hasChain = false;
    if (had) DropPatchFor(*ch, s.chain.next);
    return had;
  }
  return false;
}

// ---- mixing ----

namespace {

using TPostProc = void (*)(void* context, TMixerSync& sync, TStreamHandle stream);

// The mixer's work on one buffer. Runs with the library's mutex held; it never
// allocates, decodes or waits.
class TMixPass {
 public:
  TMixPass(std::vector<TMixerChannel*>& work, const std::unordered_map<TStreamHandle, TMixerChannel*>& byHandle,
           std::vector<float>& scratch, uint32_t rate, TPostProc post, void* postContext)
      : work_(work), byHandle_(byHandle), scratch_(scratch), rate_(rate), post_(post), postContext_(postContext) {}

  void MixChannel(TMixerChannel& ch, float* out, size_t frames);

 private:
  void FireDue(TMixerChannel& ch, size_t at);
  void Fire(TMixerChannel& ch, TMixerSync& s, size_t at);
  void StartChain(TMixerChannel& source, const TChainStart& chain, size_t at);
  void End(TMixerChannel& ch, size_t at);
  size_t FramesToNextSync(const TMixerChannel& ch) const;

  std::vector<TMixerChannel*>& work_;
  const std::unordered_map<TStreamHandle, TMixerChannel*>& byHandle_;
  std::vector<float>& scratch_;
  uint32_t rate_;
  TPostProc post_;
  void* postContext_;
};

void TMixPass::MixChannel(TMixerChannel& ch, float* out, size_t frames) {
  size_t k = ch.mixFrom;
  ch.mixFrom = 0;
  while (k < frames && ch.Audible()) {
    if (ch.state == TState::Playing) {
      FireDue(ch, k);
      if (!ch.Audible()) break;
    }
    size_t run = std::min(frames - k, scratch_.size() / 2);
    if (ch.state == TState::Playing) run = std::min(run, FramesToNextSync(ch));
    if (ch.sliding && ch.slideStop) run = std::min<size_t>(run, static_cast<size_t>(ch.slideTotal - ch.slideDone));
    if (ch.state != TState::Playing) run = std::min<size_t>(run, static_cast<size_t>(ch.rampLeft));
    const size_t got = ch.stream->Read(scratch_.data(), run);
    if (got == 0) {
      if (ch.stream->AtEnd()) {
        End(ch, k);
      } else {
        // Underrun: silence for the rest of the buffer, and a ramp in when
        // frames come again; a tail is simply cut.
        ch.stalled = ch.state == TState::Playing;
        ch.rampLeft = 0;
        if (ch.stalled) {
          ch.audible = 0.0f;
          ch.StartRamp();
        }
        ch.AdvanceClock(static_cast<int64_t>(frames - k));
      }
      break;
    }
    ch.stalled = false;
    float* dst = out + k * 2;
    const float* src = scratch_.data();
    for (size_t j = 0; j < got; ++j) {
      const float g = ch.NextGain() * ch.gain;
      dst[2 * j] += src[2 * j] * g;
      dst[2 * j + 1] += src[2 * j + 1] * g;
    }
    ch.position += static_cast<int64_t>(got);
    k += got;
  }
}

size_t TMixPass::FramesToNextSync(const TMixerChannel& ch) const {
  int64_t next = INT64_MAX;
  for (const TMixerSync& s : ch.syncs)
    if (s.type == TSyncType::Position && !s.passed && s.position > ch.position)
      next = std::min(next, s.position - ch.position);
  return next == INT64_MAX ? SIZE_MAX : static_cast<size_t>(next);
}

void TMixPass::FireDue(TMixerChannel& ch, size_t at) {
  for (size_t i = 0; i < ch.syncs.size() && ch.state == TState::Playing; ++i) {
    TMixerSync& s = ch.syncs[i];
    if (s.type == TSyncType::Position && !s.passed && (s.pendingFire || s.position == ch.position)) Fire(ch, s, at);
  }
}

void TMixPass::Fire(TMixerChannel& ch, TMixerSync& s, size_t at) {
  s.passed = true;
  s.pendingFire = false;
  post_(postContext_, s, ch.handle);
  if (s.hasChain) {
    s.hasChain = false;  // one shot
    StartChain(ch, s.chain, at);
  }
}

void TMixPass::StartChain(TMixerChannel& source, const TChainStart& chain, size_t at) {
  const int64_t slideFrames =
      chain.slideFrames >= 0 ? chain.slideFrames : std::llround(static_cast<double>(chain.slideMs) * rate_ / 1000.0);
  auto it = byHandle_.find(chain.next);
  if (it != byHandle_.end() && it->second->state != TState::Playing) {
    TMixerChannel& next = *it->second;
    next.state = TState::Playing;
    next.started = true;
    next.ended = next.stalled = false;
    next.rampLeft = 0;  // a join is never ramped
    if (slideFrames > 0) {
      next.volume = chain.startVolume;
      next.slideFrom = chain.startVolume;
      next.slideTo = chain.targetVolume;
      next.slideTotal = slideFrames;
      next.slideDone = 0;
      next.slideStop = false;
      next.sliding = true;
    } else {
      next.volume = chain.targetVolume;
      next.sliding = false;
    }
    next.audible = static_cast<float>(next.CurrentLevel());
    next.mixFrom = at;
    if (work_.size() < work_.capacity()) work_.push_back(&next);
  }
  if (!chain.fadeOutSource || source.state != TState::Playing) return;
  if (slideFrames > 0) {
    source.slideFrom = source.CurrentLevel();
    source.slideTo = 0.0;
    source.slideTotal = slideFrames;
    source.slideDone = 0;
    source.slideStop = true;
    source.sliding = true;
  } else {
    source.state = TState::Stopped;
    source.StartRamp();
  }
}

void TMixPass::End(TMixerChannel& ch, size_t at) {
  ch.state = TState::Stopped;
  ch.ended = true;
  ch.stalled = false;
  ch.sliding = false;
  ch.rampLeft = 0;
  // Position syncs it never reached fire now, so a transition is never lost.
  for (size_t i = 0; i < ch.syncs.size(); ++i)
    if (ch.syncs[i].type == TSyncType::Position && !ch.syncs[i].passed) Fire(ch, ch.syncs[i], at);
  for (size_t i = 0; i < ch.syncs.size(); ++i)
    if (ch.syncs[i].type == TSyncType::End) Fire(ch, ch.syncs[i], at);
}

// The last stage before the device: float sources, gains and the sum of a
// crossfade can go beyond full scale, and what the device would do with that
// is its own affair. Such samples are clipped to +-1.0 (a NaN becomes silence).
void LimitToFullScale(float* samples, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const float v = samples[i];
    if (v > 1.0f)
      samples[i] = 1.0f;
    else if (v < -1.0f)
      samples[i] = -1.0f;
    else if (v != v)
      samples[i] = 0.0f;
  }
}

}  // namespace

void TAudioLibrary::Mix(float* out, size_t frames) {
  std::memset(out, 0, frames * 2 * sizeof(float));
  TMixPass pass(work_, byHandle_, scratch_, rate_, &TAudioLibrary::PostEvent, this);
  work_.clear();
  for (const auto& ch : channels_) {
    ch->mixed = false;
    if (ch->Audible()) work_.push_back(ch.get());
  }
  for (size_t i = 0; i < work_.size(); ++i) {
    pass.MixChannel(*work_[i], out, frames);
    work_[i]->mixed = true;
  }
  for (const auto& ch : channels_)
    if (!ch->mixed) ch->AdvanceClock(static_cast<int64_t>(frames));
  LimitToFullScale(out, frames * 2);
}

// A fire is counted on its sync: nothing to fill, nothing to drop, and no
// allocation in the mixer. Fires of one sync that wait together are kept as a
// count and handed over in the place of the first.
void TAudioLibrary::PostEvent(void* self, TMixerSync& sync, TStreamHandle /*stream*/) {
  auto* lib = static_cast<TAudioLibrary*>(self);
  if (sync.unsent++ == 0) {
    sync.firstUnsent = ++lib->fires_;
    ++lib->unsentSyncs_;
  }
}

// A sync that goes away with fires still unsent keeps them for the dispatcher.
void TAudioLibrary::Retire(TMixerSync& sync, TStreamHandle stream) {
  if (sync.unsent == 0) return;
  retired_.push_back(TSyncEvent{sync.proc, sync.user, sync.handle, stream, sync.unsent, sync.firstUnsent});
  sync.unsent = 0;
}

void TAudioLibrary::MixFromDevice(float* out, size_t frames) {
  bool events;
  {
    std::lock_guard<std::mutex> lock(mixMutex_);
    Mix(out, frames);
    events = unsentSyncs_ > 0;
  }
  if (events) dispatchWake_.notify_one();
}

bool TAudioLibrary::Render(float* out, size_t frames) {
  {
    std::lock_guard<std::mutex> lock(mixMutex_);
    if (device_ != kOfflineDevice || !initialised_) return false;
  }
  Reap();
  std::vector<std::shared_ptr<TAudioStream>> waitFor;
  for (size_t done = 0; done < frames;) {
    const size_t n = std::min(kRenderChunk, frames - done);
    // Every stream that may play in this chunk is waited for, outside the
    // lock: decoder threads never take it, so what is mixed is the same.
    waitFor.clear();
    {
      std::lock_guard<std::mutex> lock(mixMutex_);
      for (const auto& ch : channels_) {
        if (!ch->Audible()) continue;
        waitFor.push_back(ch->stream);
        for (const TMixerSync& s : ch->syncs) {
          if (!s.hasChain) continue;
          if (TMixerChannel* next = Find(s.chain.next)) waitFor.push_back(next->stream);
        }
      }
    }
    for (const auto& stream : waitFor) stream->WaitReady(n, kRenderWait);
    std::lock_guard<std::mutex> lock(mixMutex_);
    Mix(out + done * 2, n);
    done += n;
  }
  return true;
}

int TAudioLibrary::AudibleCount() const {
  std::lock_guard<std::mutex> lock(mixMutex_);
  return static_cast<int>(std::count_if(channels_.begin(), channels_.end(), [](const auto& c) { return c->Audible(); }));
}

// ---- sync dispatch ----

void TAudioLibrary::DrainEvents(std::vector<TSyncEvent>& out) {
  {
    std::lock_guard<std::mutex> lock(mixMutex_);
    if (unsentSyncs_ == 0 && retired_.empty()) return;
    for (const auto& ch : channels_) {
      for (TMixerSync& s : ch->syncs) {
        if (s.unsent == 0) continue;
        out.push_back(TSyncEvent{s.proc, s.user, s.handle, ch->handle, s.unsent, s.firstUnsent});
        s.unsent = 0;
      }
    }
    out.insert(out.end(), retired_.begin(), retired_.end());
    retired_.clear();
    unsentSyncs_ = 0;
  }
  std::sort(out.begin(), out.end(), [](const TSyncEvent& a, const TSyncEvent& b) { return a.order < b.order; });
}

void TAudioLibrary::RunEvents(const std::vector<TSyncEvent>& events) {
  for (const TSyncEvent& e : events)
    for (uint32_t i = 0; i < e.count; ++i) e.proc(e.sync, e.stream, 0, e.user);
}

void TAudioLibrary::DispatchSyncs() {
  std::vector<TSyncEvent> events;
  DrainEvents(events);
  RunEvents(events);
  Reap();
}

void TAudioLibrary::DispatchLoop() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(dispatchMutex_);
      // The timeout also covers a wake-up sent just before this wait.
      dispatchWake_.wait_for(lock, kDispatchTick);
      if (dispatchQuit_) return;
    }
    DispatchSyncs();
  }
}

// Freed channels that have ramped out go when no operation runs; otherwise
// at a later turn (they are silent and cost nothing meanwhile).
void TAudioLibrary::Reap() {
  std::vector<std::unique_ptr<TMixerChannel>> doomed;
  std::unique_lock<std::mutex> op(opMutex_, std::try_to_lock);
  if (!op.owns_lock()) return;
  {
    std::lock_guard<std::mutex> lock(mixMutex_);
    for (auto it = channels_.begin(); it != channels_.end();) {
      if ((*it)->freed && !(*it)->Audible()) {
        doomed.push_back(std::move(*it));
        it = channels_.erase(it);
      } else {
        ++it;
      }
    }
  }
}

}  // namespace vrl
