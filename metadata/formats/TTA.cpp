#include "metadata/formats/TTA.h"

#include <cstring>

#include "metadata/formats/vrl_tag_locators.h"

namespace vrl {

bool TTTA::Parse(TByteSource& source) {
  const uint64_t start = LocateID3v2(source).Size;
  // The marker and the 18-byte header; a cut-off header reads as zeros.
  uint8_t h[4 + 18] = {};
  source.ReadAt(start, h, sizeof h);
  if (std::memcmp(h, "TTA1", 4) != 0) return false;
  info_.FileSize = source.Size();
  info_.AudioFormat = GetU16LE(h + 4);
  info_.Channels = GetU16LE(h + 6);
  info_.BitsPerSample = GetU16LE(h + 8);
  info_.SampleRate = GetU32LE(h + 10);
  info_.DataLength = GetU32LE(h + 14);
  return true;
}

double TTTA::Duration() const { return info_.SampleRate ? double(info_.DataLength) / info_.SampleRate : 0; }

double TTTA::BitRate() const {
  double duration = Duration();
  return duration > 0 ? double(info_.FileSize) * 8 / duration / 1000 : 0;
}

}  // namespace vrl
