#pragma once
// Musepack stream information, stream versions 4 to 7.1 (".MPC", ".MPP",
// ".MP+"): sample rate, channel mode, frame count, bit rate, duration and the
// encoder version. Created once and reused: every Load starts from reset
// results.

#include <cstdint>
#include <string>

#include "metadata/formats/APEtag.h"
#include "metadata/formats/ID3v1.h"
#include "metadata/formats/ID3v2.h"
#include "metadata/vrl_byte_source.h"

namespace vrl {

class TMPEGplus {
 public:
  TMPEGplus() { Reset(); }

  // False when fewer than 32 bytes follow the ID3v2 tag; true otherwise, also
  // when no known stream version is found (results reset).
  bool Load(TByteSource& source);
  // Opens the file and calls Load; false when it cannot be opened.
  bool LoadFile(const std::string& path);

  uint64_t FileSize() const { return fileSize_; }
  // 0 when unknown; 4, 5, 6, 7, or 71 for version 7.1.
  int StreamVersion() const { return streamVersion_; }
  uint32_t SampleRate() const { return sampleRate_; }
  uint32_t FrameCount() const { return frameCount_; }
  uint8_t EncoderVersionByte() const { return encoderByte_; }

  uint16_t BitRate() const;  // kbit/s
  double Duration() const;   // seconds
  // "Unknown" (after a reset), "Stereo" or "Joint Stereo".
  std::string ChannelMode() const;
  // "1.15 --Alpha--", "1.16 Beta", "1.2 Release"; empty when the byte is 0.
  std::string EncoderVersion() const;

 private:
  void Reset();

  TID3v1 id3v1_;
  TID3v2 id3v2_;
  TAPETag ape_;
  uint64_t fileSize_ = 0;
  int streamVersion_ = 0;
  uint32_t sampleRate_ = 0;
  int channelModeID_ = 0;  // 0 unknown, 1 stereo, 2 joint stereo
  uint32_t frameCount_ = 0;
  uint16_t headerBitRate_ = 0;
  uint8_t encoderByte_ = 0;
};

}  // namespace vrl
