#pragma once
// True Audio stream information (".TTA"): channels, bits per sample, sample
// rate, data length, duration and the average bit rate. Created once and
// reused: every Load starts from reset results.

#include <cstdint>

#include "metadata/formats/vrl_stream_reader.h"

namespace vrl {

struct TTTAInfo {
  uint64_t FileSize = 0;
  uint16_t AudioFormat = 0;
  uint32_t Channels = 0;
  uint16_t BitsPerSample = 0;
  uint32_t SampleRate = 0;
  uint32_t DataLength = 0;  // samples
  bool operator==(const TTTAInfo&) const = default;
};

class TTTA : public TStreamReader<TTTAInfo> {
 public:
  uint64_t FileSize() const { return info_.FileSize; }
  uint16_t AudioFormat() const { return info_.AudioFormat; }
  uint32_t Channels() const { return info_.Channels; }
  uint16_t BitsPerSample() const { return info_.BitsPerSample; }
  uint32_t SampleRate() const { return info_.SampleRate; }
  uint32_t DataLength() const { return info_.DataLength; }  // samples

  double Duration() const;  // seconds; 0 with a sample rate of 0
  double BitRate() const;   // kbit/s over the whole file, tags included

 private:
  // Load is true only when the "TTA1" marker follows the optional ID3v2 tag.
  bool Parse(TByteSource& source) override;
};

}  // namespace vrl
