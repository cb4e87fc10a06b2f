#pragma once
// Musepack stream information, stream versions 4 to 7.1 and 8 (".MPC",
// ".MPP", ".MP+"): sample rate, channel mode, frame count (sample count for
// version 8), bit rate, duration and the encoder version. Created once and reused: every Load starts from reset
// results.

#include <cstdint>
#include <string>

#include "metadata/formats/vrl_stream_reader.h"
#include "metadata/vrl_replaygain.h"

namespace vrl {

struct TMPEGplusInfo {
  uint64_t FileSize = 0;
  int StreamVersion = 0;  // 0 when unknown; 4, 5, 6, 7, 71 for version 7.1, or 8
  uint32_t SampleRate = 0;
  int ChannelModeID = 0;  // 0 unknown, 1 stereo, 2 joint stereo
  uint32_t FrameCount = 0;
  uint16_t HeaderBitRate = 0;  // kbit/s, versions 4 and 5 only
  uint8_t EncoderByte = 0;
  // Version 8: the samples that play (the header's count less its leading
  // silence), the channels and the encoder's version from its info packet.
  uint64_t Samples = 0;
  uint8_t Channels = 0;
  std::string EncoderText;
  // Loudness values of the stream header (versions 7 and 8), NaN when unset.
  TReplayGain Gain;
  // What the ID3v2, APE and ID3v1 tags take from the file size (an APE size
  // field is taken as signed, as stored).
  int64_t TagBytes = 0;
  bool operator==(const TMPEGplusInfo&) const = default;
};

class TMPEGplus : public TStreamReader<TMPEGplusInfo> {
 public:
  // A known stream version was found. Like the WAVE and WMA readers, Load
  // reports an unrecognised stream by this, not by its result.
  bool Valid() const { return info_.StreamVersion != 0; }
  uint64_t FileSize() const { return info_.FileSize; }
  // 0 when unknown; 4, 5, 6, 7, 71 for version 7.1, or 8.
  int StreamVersion() const { return info_.StreamVersion; }
  uint32_t SampleRate() const { return info_.SampleRate; }
  uint32_t FrameCount() const { return info_.FrameCount; }
  uint8_t EncoderVersionByte() const { return info_.EncoderByte; }

  uint16_t BitRate() const;  // kbit/s
  double Duration() const;   // seconds
  uint64_t Samples() const { return info_.Samples; }  // version 8 only
  const TReplayGain& Gain() const { return info_.Gain; }
  // "Unknown" (after a reset), "Stereo" or "Joint Stereo"; version 8 also
  // "Mono" and, beyond two channels, "Multichannel".
  std::string ChannelMode() const;
  // "1.15 --Alpha--", "1.16 Beta", "1.2 Release"; empty when the byte is 0.
  // Version 8: "major.minor.build" of its encoder info, empty without one.
  std::string EncoderVersion() const;

 private:
  // Load is false when fewer than 32 bytes follow the ID3v2 tag; true
  // otherwise, also when no known stream version is found (results reset).
  bool Parse(TByteSource& source) override;
  void ParseVersion8(TByteSource& source, uint64_t start);
};

}  // namespace vrl
