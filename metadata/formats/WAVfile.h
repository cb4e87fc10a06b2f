#pragma once
// RIFF WAVE stream information: format, channels, sample rate, data size and
// the duration derived from them. Created once and reused: every Load starts
// from reset results.

#include <cstdint>
#include <string>

#include "metadata/formats/vrl_stream_reader.h"

namespace vrl {

struct TWAVInfo {
  bool Valid = false;
  uint16_t FormatTag = 0;
  uint8_t Channels = 0;  // low byte of the 16-bit field
  uint32_t SampleRate = 0;
  uint32_t BytesPerSecond = 0;
  uint16_t BlockAlign = 0;
  uint8_t BitsPerSample = 0;
  uint32_t SampleCount = 0;
  uint32_t HeaderSize = 0;  // where the sample data starts
  uint64_t FileEnd = 0;     // RIFF size + 8
  bool operator==(const TWAVInfo&) const = default;
};

class TWAVfile : public TStreamReader<TWAVInfo> {
 public:
  // "RIFF", "WAVE", a "fmt " chunk (the first one, wherever it is) and a channel count.
  bool Valid() const { return info_.Valid; }
  uint16_t FormatTag() const { return info_.FormatTag; }
  uint8_t Channels() const { return info_.Channels; }  // low byte of the 16-bit field
  uint32_t SampleRate() const { return info_.SampleRate; }
  uint32_t BytesPerSecond() const { return info_.BytesPerSecond; }
  uint16_t BlockAlign() const { return info_.BlockAlign; }
  uint8_t BitsPerSample() const { return info_.BitsPerSample; }
  // 0 with a block align of 0; counts only the data bytes the file holds.
  uint32_t SampleCount() const { return info_.SampleCount; }
  uint32_t HeaderSize() const { return info_.HeaderSize; }  // where the sample data starts
  uint64_t FileEnd() const { return info_.FileEnd; }        // RIFF size + 8

  double Duration() const;  // seconds
  // "Unknown", "Mono", "Stereo" or "Multichannel".
  std::string ChannelMode() const;

 private:
  // Load is true for every source that could be read, also one that is not a
  // WAVE file (then Valid is false and the results are reset).
  bool Parse(TByteSource& source) override;
  // Moves at (a chunk's offset) on to the first chunk named id from there on;
  // false when there is none.
  bool FindChunk(TByteSource& source, const char* id, uint64_t& at) const;
};

}  // namespace vrl
