#pragma once
// WavPack stream information (".WV") from the first block header: sample
// count, rate, channels, bits per sample and whether the stream is lossless
// or hybrid (lossy, with an optional correction file). Created once and
// reused: every Load starts from reset results.

#include <cstdint>
#include <string>

#include "metadata/formats/vrl_stream_reader.h"

namespace vrl {

struct TWavPackInfo {
  uint64_t FileSize = 0;
  int64_t TagBytes = 0;        // ID3v2, APE and ID3v1 tags around the stream
  uint16_t Version = 0;
  uint64_t Samples = 0;        // 0 when the header leaves the count unknown
  uint32_t SampleRate = 0;
  uint32_t Channels = 0;
  uint32_t Bits = 0;
  bool Hybrid = false;
  bool operator==(const TWavPackInfo&) const = default;
};

class TWavPack : public TStreamReader<TWavPackInfo> {
 public:
  // A block header with a rate, channels and samples.
  bool Valid() const;
  uint64_t Samples() const { return info_.Samples; }
  uint32_t SampleRate() const { return info_.SampleRate; }
  uint32_t Channels() const { return info_.Channels; }
  uint32_t Bits() const { return info_.Bits; }
  double Duration() const;   // seconds
  uint32_t BitRate() const;  // kbit/s of the stream without its tags, whole
  // "Lossless" or "Hybrid".
  std::string Encoder() const { return info_.Hybrid ? "Hybrid" : "Lossless"; }

 private:
  // Load is true when a block header ("wvpk") was found near the start.
  bool Parse(TByteSource& source) override;
  void ReadSubBlocks(TByteSource& source, uint64_t from, uint64_t to);
};

}  // namespace vrl
