#pragma once
// A decoded stream: one decoder working ahead on a thread of its own into a
// ring of frames that the mixer drains. The mixer side never waits on the
// decoder; it takes what is there.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/vrl_decoder_module.h"
#include "platform/audio/vrl_open_guard.h"
#include "platform/audio/vrl_sample_ring.h"

namespace vrl {

class TAudioStream {
 public:
  static constexpr size_t kDefaultCapacityFrames = 32768;

  // Offers the location to each decoder in turn and starts decoding with the
  // first that accepts it; nullptr when none does.
  //
  // A range makes the stream a part of the file: frames from first up to,
  // not including, end (-1: the file's end), counted at rate; frame 0 of the
  // stream is the file's frame first, and the stream ends at end. A part of
  // a file that cannot seek to first, or that ends before first, is nullptr.
  //
  // A guard, when given, is polled until the first frames are decoded: once
  // it has expired the opening gives up (nullptr).
  static std::unique_ptr<TAudioStream> Open(const std::vector<std::shared_ptr<TDecoderModule>>& decoders,
                                            const std::string& location, bool url, uint32_t rate,
                                            size_t capacityFrames = kDefaultCapacityFrames, int64_t first = 0,
                                            int64_t end = -1, const TOpenGuard* guard = nullptr);
  ~TAudioStream();
  TAudioStream(const TAudioStream&) = delete;
  TAudioStream& operator=(const TAudioStream&) = delete;

  // Frames; -1 when unknown.
  int64_t Length() const { return length_; }
  // Local files seek; network streams do not.
  bool Seekable() const { return seekable_; }

  // Mixer side: copies up to frames decoded frames out, without waiting.
  size_t Read(float* out, size_t frames);
  // The decoder has finished and every frame has been read.
  bool AtEnd() const;
  // Drops what is buffered; decoding continues from frame.
  void Seek(int64_t frame);
  // Waits until frames frames are buffered or the stream has ended; false on timeout.
  bool WaitReady(size_t frames, std::chrono::milliseconds timeout);

  // Gapless joins of resampled files (see VrlDecoderApi::link). Not for the
  // mixer's thread: they wait for the decoder and decode.
  //
  // Makes this stream, not played yet, continue previous's resampling: what is
  // buffered is dropped and decoding starts again at frame 0 with previous's
  // last input samples as history. leadIn receives previous's last frames as
  // they sound joined to this stream. False when there is nothing to join;
  // the stream is then unchanged.
  bool ContinueFrom(const TAudioStream& previous, std::vector<float>& leadIn);
  // Puts frames (2 floats each) in place of the stream's last frames wherever
  // they have not been read yet, now and after later seeks; an empty vector
  // gives the decoded frames back.
  void SetEndPatch(std::vector<float> frames);

 private:
  struct TAbort {
    std::atomic<bool> requested{false};
    const TOpenGuard* guard = nullptr;  // only while opening; cleared before the decoder thread starts
    static int Poll(void* self) {
      const auto* a = static_cast<TAbort*>(self);
      return a->requested.load() || (a->guard && a->guard->Expired()) ? 1 : 0;
    }
  };

  TAudioStream(std::shared_ptr<TDecoderModule> module, void* decoder, std::unique_ptr<TAbort> abort, bool seekable,
               size_t capacityFrames, std::string location, int64_t first, int64_t end);
  // got frames just decoded, cut at the end of a part.
  int64_t ClipToPart(int64_t got) const;
  void DecodeLoop();
  // Adds decoded frames to the ring, patching the end; the mutex is held.
  void WriteFrames(float* frames, size_t count);
  void PatchBuffered(const std::vector<float>& frames, bool saveOriginals);

  std::shared_ptr<TDecoderModule> module_;
  void* decoder_;
  std::unique_ptr<TAbort> abort_;
  int64_t length_;
  bool seekable_;
  int64_t first_ = 0;     // the file's frame that is the stream's frame 0
  bool bounded_ = false;  // a part that ends before the file does
  std::string location_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;   // decoder thread: space, seek or quit
  std::condition_variable ready_;  // offline readers: data or end
  TSampleRing ring_;
  size_t RefillMark() const { return ring_.Capacity() / 2; }

  bool ended_ = false;
  bool filling_ = true;  // refilling until the ring is full
  bool quit_ = false;
  bool seekPending_ = false;
  int64_t seekTarget_ = 0;
  uint64_t generation_ = 0;  // bumped by every seek; stale decodes are dropped
  bool busy_ = false;        // the decoder thread is inside the decoder
  std::condition_variable idle_;
  int64_t writeIndex_ = 0;   // stream frame of the next frame written
  std::vector<float> endPatch_, endOriginal_;  // the patched last frames and what was decoded there
  std::thread thread_;
};

}  // namespace vrl
