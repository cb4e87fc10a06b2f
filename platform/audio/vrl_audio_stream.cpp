#include "platform/audio/vrl_audio_stream.h"

#include <algorithm>

namespace vrl {

namespace {
constexpr size_t kChunkFrames = 2048;
}

std::unique_ptr<TAudioStream> TAudioStream::Open(const std::vector<std::shared_ptr<TDecoderModule>>& decoders,
                                                 const std::string& location, bool url, uint32_t rate,
                                                 size_t capacityFrames) {
  auto abort = std::make_unique<TAbort>();
  for (const auto& module : decoders) {
    if (!module) continue;
    const VrlDecoderApi& api = module->Api();
    void* decoder = api.open(location.c_str(), url ? VRL_DECODER_OPEN_URL : 0u, rate, &TAbort::Poll, abort.get());
    if (decoder)
      return std::unique_ptr<TAudioStream>(
          new TAudioStream(module, decoder, std::move(abort), !url, std::max(capacityFrames, kChunkFrames * 2)));
  }
  return nullptr;
}

TAudioStream::TAudioStream(std::shared_ptr<TDecoderModule> module, void* decoder, std::unique_ptr<TAbort> abort,
                           bool seekable, size_t capacityFrames)
    : module_(std::move(module)),
      decoder_(decoder),
      abort_(std::move(abort)),
      length_(module_->Api().length(decoder)),
      seekable_(seekable),
      ring_(capacityFrames) {
  // The first frames are there before the stream can be played, so a live
  // device does not start it with an underrun.
  std::vector<float> first(kChunkFrames * 2);
  const int64_t got = module_->Api().read(decoder_, first.data(), static_cast<int64_t>(kChunkFrames));
  if (got > 0)
    ring_.Write(first.data(), static_cast<size_t>(got));
  else
    ended_ = true;
  thread_ = std::thread(&TAudioStream::DecodeLoop, this);
}

TAudioStream::~TAudioStream() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  abort_->requested = true;  // ends a network read that waits
  wake_.notify_all();
  thread_.join();
  module_->Api().close(decoder_);
}

void TAudioStream::DecodeLoop() {
  std::vector<float> chunk(kChunkFrames * 2);
  const VrlDecoderApi& api = module_->Api();
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Decoding runs in bursts: once half the ring is free it fills the ring up.
    wake_.wait(lock, [&] {
      return quit_ || seekPending_ || (!ended_ && ring_.Space() >= (filling_ ? kChunkFrames : RefillMark()));
    });
    if (quit_) break;
    const uint64_t generation = generation_;
    if (seekPending_) {
      const int64_t target = seekTarget_;
      seekPending_ = false;
      lock.unlock();
      const bool ok = api.seek(decoder_, target) != 0;
      lock.lock();
      if (!ok && generation == generation_) {
        ended_ = true;
        ready_.notify_all();
      }
      continue;
    }
    lock.unlock();
    const int64_t got = api.read(decoder_, chunk.data(), static_cast<int64_t>(kChunkFrames));
    lock.lock();
    if (generation != generation_) continue;  // a seek came in meanwhile
    if (got > 0)
      ring_.Write(chunk.data(), static_cast<size_t>(got));
    else
      ended_ = true;
    filling_ = ring_.Space() >= kChunkFrames;
    ready_.notify_all();
  }
}

size_t TAudioStream::Read(float* out, size_t frames) {
  bool wake;
  size_t got;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool below = ring_.Space() < RefillMark();
    got = ring_.Read(out, frames);
    wake = below && ring_.Space() >= RefillMark();
  }
  if (wake) wake_.notify_one();
  return got;
}

bool TAudioStream::AtEnd() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ended_ && !seekPending_ && ring_.Available() == 0;
}

void TAudioStream::Seek(int64_t frame) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ring_.Clear();
    ++generation_;
    seekTarget_ = frame;
    seekPending_ = true;
    ended_ = false;
    filling_ = true;
  }
  wake_.notify_one();
}

bool TAudioStream::WaitReady(size_t frames, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  frames = std::min(frames, ring_.Capacity() - kChunkFrames);
  return ready_.wait_for(lock, timeout, [&] { return ring_.Available() >= frames || (ended_ && !seekPending_); });
}

}  // namespace vrl
