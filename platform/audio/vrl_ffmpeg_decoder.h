#pragma once
// One file or network stream decoded by FFmpeg into interleaved stereo float
// frames at the output rate. Used by the built-in decoders and by every add-on;
// one thread at a time.
//
// Lengths are exact where the file allows: MPEG audio and raw AAC are counted
// by a demux-only scan (encoder delay and padding taken from the LAME/Xing
// header), Musepack stream version 8 takes the sample count and the leading
// silence of its stream header (after the synthesis filter's delay), FLAC,
// Vorbis, Opus (granule position less pre-skip, output gain applied by
// FFmpeg), WAV, MP4 (edit list, else the sample count of an "iTunSMPB" tag),
// TTA, WavPack, APE and ALAC take the container's sample count; the output is then trimmed to that length.
// Other formats and network streams give an estimate and play as decoded.
// Seeking is sample-exact for the exact formats: decoding starts half a second
// before the target (MPEG audio needs the bit reservoir of earlier frames) and
// the frames before it are dropped; a converted rate gives the frames of
// playing through, on the same output grid.
//
// Other input rates are converted by the SoX resampler engine of libswresample
// (flat to 20 kHz, aliases far below the 24-bit noise floor). For a gapless
// join of two files at the same rate LinkAfter carries the resampling across
// the join, as if both were one file.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/vrl_decoder_abi.h"
#include "platform/audio/vrl_decoder_formats.h"
#include "platform/audio/vrl_ffmpeg_holders.h"

namespace vrl {

class TFfmpegDecoder {
 public:
  struct TOptions {
    uint32_t outRate = 44100;
    bool url = false;  // location is a network address
    VrlDecoderAbortProc abort = nullptr;
    void* abortContext = nullptr;
  };

  // nullptr when the location cannot be opened, holds no audio stream of the
  // accepted formats, or not a single frame of it decodes.
  static std::unique_ptr<TFfmpegDecoder> Open(const std::string& location, const TOptions& options,
                                              TDecoderFormats formats);
  ~TFfmpegDecoder();
  TFfmpegDecoder(const TFfmpegDecoder&) = delete;
  TFfmpegDecoder& operator=(const TFfmpegDecoder&) = delete;

  // Frames at the output rate; -1 when unknown.
  int64_t Length() const { return lengthOut_; }
  bool LengthExact() const { return exact_; }

  // Up to frames frames into out (2 floats each); 0 at the end. Damage ends the
  // stream where it starts.
  int64_t Read(float* out, int64_t frames);
  // Moves to an output frame (clamped to the length); false when the source
  // cannot seek.
  bool Seek(int64_t frame);

  // Output frame k sits at input sample (Phase() + k * input rate) / output
  // rate: 0 unless the stream continues another; seeks keep it. Any thread.
  int64_t Phase() const { return phase_.load(); }
  // Continues the resampling of previous (played just before this file without
  // a gap, its decoder's phase previousPhase) into this file: restarts at frame
  // 0 with previous's last input samples as the resampler's history. Writes the
  // last frames (up to leadInFrames) of previous as they sound joined to this
  // file to leadIn and returns their number; 0 (nothing changed) when the rates
  // or channel counts differ, a length is not exact, no rate is converted or
  // previous cannot be read. A later Seek ends the continuation.
  int64_t LinkAfter(const std::string& previous, int64_t previousPhase, float* leadIn, int64_t leadInFrames);

 private:
  explicit TFfmpegDecoder(const TOptions& options) : options_(options) {}
  static int InterruptThunk(void* self);

  TFormatContextPtr OpenContext(bool withStreamInfo);
  bool OpenInput(const std::string& location);
  bool SelectStream(TDecoderFormats formats);
  void DiscardOtherStreams();
  bool OpenCodec();
  void DetermineLength();
  bool ScanLength(int64_t& lengthIn);
  bool Restart();
  void StartAt(int64_t frame, int64_t start);
  int64_t GridPointBefore(int64_t phase, int64_t atMost) const;
  void SetLengthIn(int64_t lengthIn, bool exact);

  bool DecodeStep();
  void HandleFrame(AVFrame* frame);
  bool ConfigureResampler(const AVFrame* frame);
  void Convert(const AVFrame* frame, int offset, int count);
  bool EnsureRateConverter(int inRate);
  void Resample(const float* frames, int64_t count);
  void Emit(const float* frames, int64_t count);
  void ResetRateConversion();
  void Append(const float* frames, int64_t count);
  void FinishOutput();

  TOptions options_;
  std::string location_;
  TFormatContextPtr format_;
  TCodecContextPtr codec_;
  TPacketPtr packet_;
  TFramePtr frame_;
  TSwrPtr swr_;  // sample format and channels to stereo float, at the input rate
  int swrFormat_ = -1, swrRate_ = 0;
  AVChannelLayout swrLayout_{};
  TSwrPtr rate_;  // stereo float from rateIn_ to the output rate
  int rateIn_ = 0;
  std::atomic<int64_t> phase_{0};
  // Rate converter output index of the next frame; frames before appendFrom_
  // belong to the previous file of a continuation: those from leadInFrom_ on
  // are its lead-in.
  int64_t rateIndex_ = 0;
  int64_t appendFrom_ = 0;
  int64_t leadInFrom_ = 0;
  std::vector<float> leadIn_;

  int streamIndex_ = -1;
  AVRational timeBase_{1, 1};
  int inRate_ = 0;
  int64_t dataOffset_ = 0;   // where the payload starts (WAV)
  int64_t startSkip_ = 0;    // decoded samples before the first one heard that no side data states
  int64_t lengthIn_ = -1;    // in input samples
  int64_t lengthOut_ = -1;   // in output frames
  bool exact_ = false;

  // Positions: input sample indices count from the first sample the listener
  // hears; the first decoded frame fixes how timestamps map to them.
  bool fromStart_ = true;  // the next frame is the first of the stream
  bool calibrated_ = false;
  bool havePtsOffset_ = false;
  // The first decoded frame's timestamp, and the samples of it before input
  // sample 0 (kept apart: a coarse time base cannot express them).
  int64_t ptsOffset_ = 0;
  int64_t ptsSkip_ = 0;
  int64_t nextIn_ = -1;         // index of the next decoded sample; -1 unknown (after a seek)
  int64_t dropBeforeIn_ = 0;    // samples before this index are not output
  int64_t producedOut_ = 0;     // output index of the next appended frame

  bool demuxDone_ = false;
  bool inputComplete_ = false;  // the exact length has been decoded
  bool finished_ = false;
  int badPackets_ = 0;
  int packetsWithoutFrame_ = 0;

  std::vector<float> pending_;  // converted frames not yet read, from pendingPos_
  size_t pendingPos_ = 0;
  std::vector<float> convert_;
  std::vector<float> stereo_;
  std::vector<const uint8_t*> planes_;
};

}  // namespace vrl
