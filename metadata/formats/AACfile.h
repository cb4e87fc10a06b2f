#pragma once
// Raw AAC stream information (".AAC"): an ADIF header or a run of ADTS
// frames behind an optional ID3v2 tag gives sample rate, channels, bit rate
// and duration. Created once and reused: every Load starts from reset results.

#include <cstdint>
#include <string>

#include "metadata/formats/APEtag.h"
#include "metadata/formats/ID3v1.h"
#include "metadata/formats/ID3v2.h"
#include "metadata/vrl_byte_source.h"

namespace vrl {

class TAACfile {
 public:
  enum THeaderType : uint8_t { kUnknown, kADIF, kADTS };

  TAACfile() { Reset(); }

  // False when one of the ID3v2, ID3v1 and APE readers fails (for the APE
  // reader: a file of 32 bytes or less); true otherwise, also when neither
  // ADIF nor ADTS is found (results zero).
  bool Load(TByteSource& source);
  // Opens the file and calls Load; false when it cannot be opened.
  bool LoadFile(const std::string& path);

  uint64_t FileSize() const { return fileSize_; }
  THeaderType HeaderType() const { return headerType_; }
  uint8_t Profile() const { return profile_; }
  bool VBR() const { return vbr_; }
  uint32_t FramesCounted() const { return frames_; }  // ADTS only
  uint32_t SampleRate() const { return sampleRate_; }
  uint8_t Channels() const { return channels_; }
  uint32_t BitRate() const { return bitRate_; }  // bit/s

  double Duration() const;  // seconds; 0 with a bit rate of 0

 private:
  void Reset();
  void ReadADIF(TByteSource& source);
  void ReadADTS(TByteSource& source);

  TID3v1 id3v1_;
  TID3v2 id3v2_;
  TAPETag ape_;
  uint64_t fileSize_ = 0;
  uint64_t start_ = 0;  // after the ID3v2 tag
  THeaderType headerType_ = kUnknown;
  uint8_t profile_ = 0;
  bool vbr_ = false;
  uint32_t frames_ = 0;
  uint32_t sampleRate_ = 0;
  uint8_t channels_ = 0;
  uint32_t bitRate_ = 0;
};

}  // namespace vrl
