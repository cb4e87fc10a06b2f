#pragma once
// Monkey's Audio stream information (".APE"), old (before 3.98) and new header
// layouts: channels, bits per sample, sample rate, total samples, duration
// and the average bit rate. Created once and reused: every Load starts from
// reset results.

#include <cstdint>

#include "metadata/formats/vrl_stream_reader.h"

namespace vrl {

struct TMonkeyInfo {
  uint64_t FileSize = 0;
  uint64_t TagSize = 0;  // ID3v1 (as 128 bytes), ID3v2 and APE tags
  uint16_t Version = 0;  // 3990 for 3.99
  uint16_t CompressionLevel = 0;
  uint16_t FormatFlags = 0;
  uint32_t BlocksPerFrame = 0;
  uint32_t FinalFrameBlocks = 0;
  uint32_t TotalFrames = 0;
  uint16_t Channels = 0;
  uint16_t BitsPerSample = 0;
  uint32_t SampleRate = 0;
  uint64_t TotalSamples = 0;
  bool operator==(const TMonkeyInfo&) const = default;
};

class TMonkey : public TStreamReader<TMonkeyInfo> {
 public:
  uint64_t FileSize() const { return info_.FileSize; }
  uint16_t Version() const { return info_.Version; }  // 3990 for 3.99
  uint16_t CompressionLevel() const { return info_.CompressionLevel; }
  uint32_t BlocksPerFrame() const { return info_.BlocksPerFrame; }
  uint16_t Channels() const { return info_.Channels; }
  uint16_t BitsPerSample() const { return info_.BitsPerSample; }
  uint32_t SampleRate() const { return info_.SampleRate; }
  uint64_t TotalSamples() const { return info_.TotalSamples; }

  // Bits per sample, sample rate, total samples and channels all above 0.
  bool Valid() const;
  double Duration() const;  // seconds
  double BitRate() const;   // kbit/s, fractional

 private:
  // Load is true only when a valid header was read (see Valid).
  bool Parse(TByteSource& source) override;
  bool ReadOldHeader(TByteCursor& c);
  bool ReadNewHeader(TByteCursor& c, uint64_t start);
};

}  // namespace vrl
