#include "metadata/formats/TTA.h"

#include <algorithm>
#include <cstring>

namespace vrl {

void TTTA::Reset() {
  fileSize_ = 0;
  audioFormat_ = 0;
  channels_ = 0;
  bitsPerSample_ = 0;
  sampleRate_ = 0;
  dataLength_ = 0;
}

bool TTTA::LoadFile(const std::string& path) {
  TFileSource source;
  if (!source.Open(path)) {
    Reset();
    return false;
  }
  return Load(source);
}

bool TTTA::Load(TByteSource& source) {
  Reset();
  id3v2_.Load(source);
  id3v1_.Load(source);
  ape_.Load(source);
  uint64_t start = id3v2_.Exists() ? static_cast<uint64_t>(std::max<int32_t>(id3v2_.Size(), 0)) : 0;
  // The marker and the 18-byte header; a cut-off header reads as zeros.
  uint8_t h[4 + 18] = {};
  source.ReadAt(start, h, sizeof h);
  if (std::memcmp(h, "TTA1", 4) != 0) return false;
  fileSize_ = source.Size();
  audioFormat_ = GetU16LE(h + 4);
  channels_ = GetU16LE(h + 6);
  bitsPerSample_ = GetU16LE(h + 8);
  sampleRate_ = GetU32LE(h + 10);
  dataLength_ = GetU32LE(h + 14);
  return true;
}

double TTTA::Duration() const { return sampleRate_ ? double(dataLength_) / sampleRate_ : 0; }

double TTTA::BitRate() const {
  double duration = Duration();
  return duration > 0 ? double(fileSize_) * 8 / duration / 1000 : 0;
}

}  // namespace vrl
