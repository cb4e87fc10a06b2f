#pragma once
// Raw AAC stream information (".AAC"): an ADIF header or a run of ADTS
// frames behind an optional ID3v2 tag gives sample rate, channels, bit rate
// and duration. Created once and reused: every Load starts from reset results.

#include <cstdint>

#include "metadata/formats/vrl_stream_reader.h"

namespace vrl {

struct TAACInfo {
  enum THeaderType : uint8_t { kUnknown, kADIF, kADTS };

  uint64_t FileSize = 0;
  uint64_t Start = 0;  // after the ID3v2 tag
  THeaderType HeaderType = kUnknown;
  uint8_t Profile = 0;
  bool VBR = false;
  uint32_t Frames = 0;  // ADTS frames counted
  uint32_t SampleRate = 0;
  uint8_t Channels = 0;
  uint32_t BitRate = 0;  // bit/s
  bool operator==(const TAACInfo&) const = default;
};

class TAACfile : public TStreamReader<TAACInfo> {
 public:
  using THeaderType = TAACInfo::THeaderType;
  using enum TAACInfo::THeaderType;

  uint64_t FileSize() const { return info_.FileSize; }
  THeaderType HeaderType() const { return info_.HeaderType; }
  uint8_t Profile() const { return info_.Profile; }
  bool VBR() const { return info_.VBR; }
  uint32_t FramesCounted() const { return info_.Frames; }  // ADTS only
  uint32_t SampleRate() const { return info_.SampleRate; }
  uint8_t Channels() const { return info_.Channels; }
  uint32_t BitRate() const { return info_.BitRate; }  // bit/s

  double Duration() const;  // seconds; 0 with a bit rate of 0

 private:
  // Load is false when one of the ID3v2, ID3v1 and APE tags cannot be
  // located (for the APE tag: a file of 32 bytes or less); true otherwise,
  // also when neither ADIF nor ADTS is found (results zero).
  bool Parse(TByteSource& source) override;
  void ReadADIF(TByteSource& source);
  void ReadADTS(TByteSource& source);
};

}  // namespace vrl
