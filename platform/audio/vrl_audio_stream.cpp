/*
 * Opens a file or address with the first decoder module that accepts it, then keeps decoding it
 * ahead into a ring of frames on a thread of its own. The constructor decodes the first chunk
 * before the thread starts. DecodeLoop calls the decoder with the mutex released and busy_ set,
 * while Read, Seek, AtEnd, WaitReady and the join calls share the ring and flags under the same
 * mutex, signalled through wake_, ready_ and idle_. Seek and ContinueFrom bump generation_ so that
 * a chunk decoded before them is dropped. An end patch is applied both to frames already buffered
 * and to frames as they are written.
 */
#include "platform/audio/vrl_audio_stream.h"

#include <algorithm>

namespace vrl {

namespace {
// Frames per decoder read; buffers hold two floats per frame, hence the doubled sizes.
constexpr size_t kChunkFrames = 2048;
}

std::unique_ptr<TAudioStream> TAudioStream::Open(const std::vector<std::shared_ptr<TDecoderModule>>& decoders,
                                                 const std::string& location, bool url, uint32_t rate,
                                                 size_t capacityFrames, int64_t first, int64_t end,
                                                 const TOpenGuard* guard) {
  // Any range other than the whole file makes a part; a part of a network stream is refused
  // because it would need a seek.
  const bool part = first > 0 || end >= 0;
  if (first < 0 || (end >= 0 && end <= first) || (part && url)) return nullptr;
  // The decoder keeps a pointer to this object for Poll, so it is handed on to the stream rather
  // than freed here.
  auto abort = std::make_unique<TAbort>();
  abort->guard = guard;
  for (const auto& module : decoders) {
    if (guard && guard->Expired()) return nullptr;
    if (!module) continue;
    const VrlDecoderApi& api = module->Api();
    void* decoder = api.open(location.c_str(), url ? VRL_DECODER_OPEN_URL : 0u, rate, &TAbort::Poll, abort.get());
    if (!decoder) continue;
    const int64_t fileLength = api.length(decoder);
    // A range that starts past a known length, or a seek that fails, rejects the location
    // outright; no later decoder is tried.
    if ((fileLength >= 0 && first >= fileLength) || (first > 0 && api.seek(decoder, first) == 0)) {
      api.close(decoder);
      return nullptr;
    }
    // At least two chunks, so half the ring holds a full chunk and WaitReady's limit stays above
    // zero.
    auto stream = std::unique_ptr<TAudioStream>(new TAudioStream(
        module, decoder, std::move(abort), !url, std::max(capacityFrames, kChunkFrames * 2), location, first, end));
    // Given up before the first frames came: not a stream that ended.
    if (guard && guard->Expired()) return nullptr;
    return stream;
  }
  return nullptr;
}

TAudioStream::TAudioStream(std::shared_ptr<TDecoderModule> module, void* decoder, std::unique_ptr<TAbort> abort,
                           bool seekable, size_t capacityFrames, std::string location, int64_t first, int64_t end)
    : module_(std::move(module)),
      decoder_(decoder),
      abort_(std::move(abort)),
      length_(module_->Api().length(decoder)),
      seekable_(seekable),
      first_(first),
      location_(std::move(location)),
      ring_(capacityFrames) {
  // Example: length 1000, first 100, end 600 gives length_ 600, then 500 below; with end 2000 the
  // part is not bounded and length_ becomes 900.
  if (end >= 0 && (length_ < 0 || end < length_)) {
    length_ = end;
    bounded_ = true;
  }
  // An unknown length stays -1.
  if (length_ >= 0) length_ -= first_;
  // The first frames are there before the stream can be played, so a live
  // device does not start it with an underrun.
  std::vector<float> frames(kChunkFrames * 2);
  // No lock is needed yet: the decoder thread does not exist until the last line.
  const int64_t got = ClipToPart(module_->Api().read(decoder_, frames.data(), static_cast<int64_t>(kChunkFrames)));
  if (got > 0)
    WriteFrames(frames.data(), static_cast<size_t>(got));
  else
    ended_ = true;
  abort_->guard = nullptr;  // the opener's guard ends with the opening
  thread_ = std::thread(&TAudioStream::DecodeLoop, this);
}

// quit_ is set under the mutex so the thread's wait predicate cannot miss it; the thread is joined
// before close so the decoder is never used after it is closed.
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
      // Hysteresis: when not filling, the thread waits until half the ring is free, then reads
      // chunk after chunk while a chunk still fits. Example with 32768 frames: it wakes at 16384
      // free and stops below 2048 free.
      return quit_ || seekPending_ || (!ended_ && ring_.Space() >= (filling_ ? kChunkFrames : RefillMark()));
    });
    if (quit_) break;
    // Taken before unlocking, so a Seek or ContinueFrom that happens during the decoder call can
    // be detected afterwards.
    const uint64_t generation = generation_;
    if (seekPending_) {
      const int64_t target = seekTarget_;
      seekPending_ = false;
      busy_ = true;
      lock.unlock();
      const bool ok = api.seek(decoder_, first_ + target) != 0;
      lock.lock();
      busy_ = false;
      idle_.notify_all();
      // A failed seek ends the stream only if nothing has replaced it in the meantime.
      if (!ok && generation == generation_) {
        ended_ = true;
        ready_.notify_all();
      }
      continue;
    }
    busy_ = true;
    lock.unlock();
    int64_t got = api.read(decoder_, chunk.data(), static_cast<int64_t>(kChunkFrames));
    lock.lock();
    got = ClipToPart(got);
    busy_ = false;
    idle_.notify_all();
    if (generation != generation_) continue;  // a seek came in meanwhile
    if (got > 0)
      WriteFrames(chunk.data(), static_cast<size_t>(got));
    else
      ended_ = true;
    // Filling stops once less than a chunk is free; the next burst waits for the refill mark.
    filling_ = ring_.Space() >= kChunkFrames;
    ready_.notify_all();
  }
}

// Example: length_ 500, writeIndex_ 400, got 2048 gives 100; at or past the end it gives 0, which
// the callers treat as the end.
int64_t TAudioStream::ClipToPart(int64_t got) const {
  if (!bounded_ || got <= 0) return got;
  return std::min(got, std::max<int64_t>(0, length_ - writeIndex_));
}

size_t TAudioStream::Read(float* out, size_t frames) {
  bool wake;
  size_t got;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The decoder thread is woken only when this read crosses the refill mark, not on every small
    // read; it is notified after the lock is released.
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
    writeIndex_ = frame;
    seekTarget_ = frame;
    seekPending_ = true;
    ended_ = false;
    filling_ = true;
  }
  wake_.notify_one();
}

bool TAudioStream::WaitReady(size_t frames, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The loop stops while less than a chunk is free, so the ring may never hold its full capacity;
  // with 32768 frames the wait is for at most 30720.
  frames = std::min(frames, ring_.Capacity() - kChunkFrames);
  return ready_.wait_for(lock, timeout, [&] { return ring_.Available() >= frames || (ended_ && !seekPending_); });
}

// The patch covers stream frames [length_ - n, length_). Each of those frames that is written has
// its decoded value saved in endOriginal_ and its patch value put in its place. Example: n 100,
// length_ 1000: frames 900 to 999, with k = writeIndex_ + i - 900.
void TAudioStream::WriteFrames(float* frames, size_t count) {
  if (!endPatch_.empty()) {
    const int64_t patchFrom = length_ - static_cast<int64_t>(endPatch_.size() / 2);
    for (size_t i = 0; i < count; ++i) {
      const int64_t k = writeIndex_ + static_cast<int64_t>(i) - patchFrom;
      if (k < 0 || k >= length_ - patchFrom) continue;
      for (size_t c = 0; c < 2; ++c) {
        endOriginal_[static_cast<size_t>(k) * 2 + c] = frames[i * 2 + c];
        frames[i * 2 + c] = endPatch_[static_cast<size_t>(k) * 2 + c];
      }
    }
  }
  // writeIndex_ advances only by what the ring accepted.
  writeIndex_ += static_cast<int64_t>(ring_.Write(frames, count));
}

// Writes frames over the buffered part of the stream's last frames.
void TAudioStream::PatchBuffered(const std::vector<float>& frames, bool saveOriginals) {
  const int64_t n = static_cast<int64_t>(frames.size() / 2);
  const int64_t patchFrom = length_ - n;
  // The stream frame of the oldest buffered frame. Example: length_ 1000, n 100, buffered frames
  // 850 to 949: first 900, last 950, offset 50, k 0, count 50.
  const int64_t readIndex = writeIndex_ - static_cast<int64_t>(ring_.Available());
  const int64_t first = std::max(patchFrom, readIndex), last = std::min(length_, writeIndex_);
  if (first >= last) return;
  const size_t offset = static_cast<size_t>(first - readIndex), k = static_cast<size_t>(first - patchFrom);
  const size_t count = static_cast<size_t>(last - first);
  if (saveOriginals) ring_.Peek(offset, endOriginal_.data() + k * 2, count);
  ring_.Overwrite(offset, frames.data() + k * 2, count);
}

void TAudioStream::SetEndPatch(std::vector<float> frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The previous patch's originals are written back before it is dropped.
  if (!endPatch_.empty()) {
    PatchBuffered(endOriginal_, false);
    endPatch_.clear();
    endOriginal_.clear();
  }
  const int64_t n = static_cast<int64_t>(frames.size() / 2);
  // An empty patch, one longer than the stream, or an unknown length (-1) leaves no patch.
  if (n == 0 || length_ < n) return;
  // Sized before PatchBuffered, which saves originals into it at offset k.
  endOriginal_.assign(frames.size(), 0.0f);
  PatchBuffered(frames, true);
  endPatch_ = std::move(frames);
}

bool TAudioStream::ContinueFrom(const TAudioStream& previous, std::vector<float>& leadIn) {
  const VrlDecoderApi& api = module_->Api();
  // Read without previous's mutex; the decoder interface allows phase from any thread.
  const int64_t previousPhase = previous.module_->Api().phase(previous.decoder_);
  // About 23 ms at 44.1 kHz: far beyond the reach of the resampler's filter.
  constexpr int64_t kLeadInFrames = 1024;
  leadIn.assign(kLeadInFrames * 2, 0.0f);
  std::unique_lock<std::mutex> lock(mutex_);
  // A join restarts the decoder at the file's first frame and takes the
  // other file's last samples: neither holds for a part of a file.
  if (!seekable_ || !previous.seekable_ || first_ > 0 || bounded_ || previous.first_ > 0 || previous.bounded_)
    return false;
  // Holding the mutex keeps the decoder thread out of the decoder.
  idle_.wait(lock, [&] { return !busy_; });
  int64_t phase = 0;
  // On 0 the decoder is unchanged, so the ring and flags are left as they are.
  const int64_t n = api.link(decoder_, previous.location_.c_str(), previousPhase, leadIn.data(), kLeadInFrames, &phase);
  if (n <= 0) return false;
  leadIn.resize(static_cast<size_t>(n) * 2);
  ring_.Clear();
  ++generation_;
  // The decoder restarts at frame 0; clearing seekPending_ drops any seek that had not been
  // carried out.
  writeIndex_ = 0;
  seekPending_ = false;
  ended_ = false;
  filling_ = true;
  lock.unlock();
  wake_.notify_one();
  return true;
}

}  // namespace vrl
