#include "metadata/formats/Monkey.h"

#include <algorithm>
#include <cstring>

namespace vrl {

namespace {

constexpr uint16_t kNewLayoutVersion = 3980;
constexpr uint32_t kHeaderBytesRead = 24;
constexpr uint16_t kFlag8Bit = 1, kFlag24Bit = 8;

}  // namespace

void TMonkey::Reset() {
  fileSize_ = 0;
  tagSize_ = 0;
  version_ = 0;
  compressionLevel_ = 0;
  formatFlags_ = 0;
  blocksPerFrame_ = 0;
  finalFrameBlocks_ = 0;
  totalFrames_ = 0;
  channels_ = 0;
  bitsPerSample_ = 0;
  sampleRate_ = 0;
  totalSamples_ = 0;
}

bool TMonkey::LoadFile(const std::string& path) {
  TFileSource source;
  if (!source.Open(path)) {
    Reset();
    return false;
  }
  return Load(source);
}

bool TMonkey::Load(TByteSource& source) {
  Reset();
  id3v2_.Load(source);
  id3v1_.Load(source);
  ape_.Load(source);
  uint64_t id3v2Size = id3v2_.Exists() ? static_cast<uint64_t>(std::max<int32_t>(id3v2_.Size(), 0)) : 0;
  tagSize_ = (id3v1_.Exists() ? 128 : 0) + id3v2Size +
             (ape_.Exists() ? static_cast<uint64_t>(std::max<int32_t>(ape_.Size(), 0)) : 0);
  fileSize_ = source.Size();

  TByteCursor c(source, id3v2Size);
  uint8_t id[4];
  if (!c.Read(id, 4) || std::memcmp(id, "MAC ", 4) != 0) return false;
  version_ = c.U16LE();
  bool read = version_ < kNewLayoutVersion ? ReadOldHeader(c) : ReadNewHeader(c, id3v2Size);
  if (!read) return false;
  if (totalFrames_ > 0)
    totalSamples_ = uint64_t(totalFrames_ - 1) * blocksPerFrame_ + finalFrameBlocks_;
  return Valid();
}

bool TMonkey::ReadOldHeader(TByteCursor& c) {
  compressionLevel_ = c.U16LE();
  formatFlags_ = c.U16LE();
  channels_ = c.U16LE();
  sampleRate_ = c.U32LE();
  c.Skip(8);  // header bytes, terminating bytes
  totalFrames_ = c.U32LE();
  finalFrameBlocks_ = c.U32LE();
  c.Skip(4);  // peak level
  if (c.Failed()) return false;
  bitsPerSample_ = 16;
  if (formatFlags_ & kFlag8Bit) bitsPerSample_ = 8;
  if (formatFlags_ & kFlag24Bit) bitsPerSample_ = 24;
  if (version_ >= 3950) blocksPerFrame_ = 73728 * 4;
  else if (version_ >= 3900 || (version_ >= 3800 && compressionLevel_ == 4000)) blocksPerFrame_ = 73728;
  else blocksPerFrame_ = 9216;
  return true;
}

bool TMonkey::ReadNewHeader(TByteCursor& c, uint64_t start) {
  c.Skip(2);  // padding
  uint32_t descriptorBytes = c.U32LE();
  uint32_t headerBytes = c.U32LE();
  c.Skip(5 * 4 + 16);  // seek table, header data, frame data (two words), terminating data, MD5
  if (c.Failed()) return false;
  // The header follows the descriptor, whatever size it states for itself.
  c.Seek(start + descriptorBytes);
  uint8_t h[kHeaderBytesRead] = {};
  size_t want = std::min(headerBytes, kHeaderBytesRead);
  if (!c.Read(h, want)) return false;
  compressionLevel_ = GetU16LE(h);
  formatFlags_ = GetU16LE(h + 2);
  blocksPerFrame_ = GetU32LE(h + 4);
  finalFrameBlocks_ = GetU32LE(h + 8);
  totalFrames_ = GetU32LE(h + 12);
  bitsPerSample_ = GetU16LE(h + 16);
  channels_ = GetU16LE(h + 18);
  sampleRate_ = GetU32LE(h + 20);
  return true;
}

bool TMonkey::Valid() const {
  return bitsPerSample_ > 0 && sampleRate_ > 0 && totalSamples_ > 0 && channels_ > 0;
}

double TMonkey::Duration() const {
  return sampleRate_ > 0 ? double(totalSamples_) / sampleRate_ : 0;
}

double TMonkey::BitRate() const {
  double duration = Duration();
  if (!(duration > 0)) return 0;
  double bytes = std::max(0.0, double(fileSize_) - double(tagSize_));
  return bytes * 8 / duration / 1000;
}

}  // namespace vrl
