#pragma once
// RIFF WAVE stream information: format, channels, sample rate, data size and
// the duration derived from them. Created once and reused: every Load starts
// from reset results.

#include <cstdint>
#include <string>

#include "metadata/vrl_byte_source.h"

namespace vrl {

class TWAVfile {
 public:
  TWAVfile() { Reset(); }

  // True for every source that could be read, also one that is not a WAVE
  // file (then Valid is false and the results are reset).
  bool Load(TByteSource& source);
  // Opens the file and calls Load; false when it cannot be opened.
  bool LoadFile(const std::string& path);

  // "RIFF", "WAVE", a "fmt " chunk (the first one, wherever it is) and a channel count.
  bool Valid() const { return valid_; }
  uint16_t FormatTag() const { return formatTag_; }
  uint8_t Channels() const { return channels_; }  // low byte of the 16-bit field
  uint32_t SampleRate() const { return sampleRate_; }
  uint32_t BytesPerSecond() const { return bytesPerSecond_; }
  uint16_t BlockAlign() const { return blockAlign_; }
  uint8_t BitsPerSample() const { return bitsPerSample_; }
  // 0 with a block align of 0; counts only the data bytes the file holds.
  uint32_t SampleCount() const { return sampleCount_; }
  uint32_t HeaderSize() const { return headerSize_; }    // where the sample data starts
  uint64_t FileEnd() const { return fileEnd_; }          // RIFF size + 8

  double Duration() const;  // seconds
  // "Unknown", "Mono", "Stereo" or "Multichannel".
  std::string ChannelMode() const;

 private:
  void Reset();
  // Moves at (a chunk's offset) on to the first chunk named id from there on;
  // false when there is none.
  bool FindChunk(TByteSource& source, const char* id, uint64_t& at) const;

  bool valid_ = false;
  uint16_t formatTag_ = 0;
  uint8_t channels_ = 0;
  uint32_t sampleRate_ = 0;
  uint32_t bytesPerSecond_ = 0;
  uint16_t blockAlign_ = 0;
  uint8_t bitsPerSample_ = 0;
  uint32_t sampleCount_ = 0;
  uint32_t headerSize_ = 0;
  uint64_t fileEnd_ = 0;
};

}  // namespace vrl
