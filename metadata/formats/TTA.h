#pragma once
// True Audio stream information (".TTA"): channels, bits per sample, sample
// rate, data length, duration and the average bit rate. Created once and
// reused: every Load starts from reset results.

#include <cstdint>
#include <string>

#include "metadata/formats/APEtag.h"
#include "metadata/formats/ID3v1.h"
#include "metadata/formats/ID3v2.h"
#include "metadata/vrl_byte_source.h"

namespace vrl {

class TTTA {
 public:
  TTTA() { Reset(); }

  // True only when the "TTA1" marker follows the optional ID3v2 tag.
  bool Load(TByteSource& source);
  // Opens the file and calls Load; false when it cannot be opened.
  bool LoadFile(const std::string& path);

  uint64_t FileSize() const { return fileSize_; }
  uint16_t AudioFormat() const { return audioFormat_; }
  uint32_t Channels() const { return channels_; }
  uint16_t BitsPerSample() const { return bitsPerSample_; }
  uint32_t SampleRate() const { return sampleRate_; }
  uint32_t DataLength() const { return dataLength_; }  // samples

  double Duration() const;  // seconds; 0 with a sample rate of 0
  double BitRate() const;   // kbit/s over the whole file, tags included

 private:
  void Reset();

  TID3v1 id3v1_;
  TID3v2 id3v2_;
  TAPETag ape_;
  uint64_t fileSize_ = 0;
  uint16_t audioFormat_ = 0;
  uint32_t channels_ = 0;
  uint16_t bitsPerSample_ = 0;
  uint32_t sampleRate_ = 0;
  uint32_t dataLength_ = 0;
};

}  // namespace vrl
