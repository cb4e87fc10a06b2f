#pragma once
// Monkey's Audio stream information (".APE"), old (before 3.98) and new header
// layouts: channels, bits per sample, sample rate, total samples, duration
// and the average bit rate. Created once and reused: every Load starts from
// reset results.

#include <cstdint>
#include <string>

#include "metadata/formats/APEtag.h"
#include "metadata/formats/ID3v1.h"
#include "metadata/formats/ID3v2.h"
#include "metadata/vrl_byte_source.h"

namespace vrl {

class TMonkey {
 public:
  TMonkey() { Reset(); }

  // True only when a valid header was read (see Valid).
  bool Load(TByteSource& source);
  // Opens the file and calls Load; false when it cannot be opened.
  bool LoadFile(const std::string& path);

  uint64_t FileSize() const { return fileSize_; }
  uint16_t Version() const { return version_; }  // 3990 for 3.99
  uint16_t CompressionLevel() const { return compressionLevel_; }
  uint32_t BlocksPerFrame() const { return blocksPerFrame_; }
  uint16_t Channels() const { return channels_; }
  uint16_t BitsPerSample() const { return bitsPerSample_; }
  uint32_t SampleRate() const { return sampleRate_; }
  uint64_t TotalSamples() const { return totalSamples_; }

  // Bits per sample, sample rate, total samples and channels all above 0.
  bool Valid() const;
  double Duration() const;  // seconds
  double BitRate() const;   // kbit/s, fractional

 private:
  void Reset();
  bool ReadOldHeader(TByteCursor& c);
  bool ReadNewHeader(TByteCursor& c, uint64_t start);

  TID3v1 id3v1_;
  TID3v2 id3v2_;
  TAPETag ape_;
  uint64_t fileSize_ = 0;
  uint64_t tagSize_ = 0;
  uint16_t version_ = 0;
  uint16_t compressionLevel_ = 0;
  uint16_t formatFlags_ = 0;
  uint32_t blocksPerFrame_ = 0;
  uint32_t finalFrameBlocks_ = 0;
  uint32_t totalFrames_ = 0;
  uint16_t channels_ = 0;
  uint16_t bitsPerSample_ = 0;
  uint32_t sampleRate_ = 0;
  uint64_t totalSamples_ = 0;
};

}  // namespace vrl
