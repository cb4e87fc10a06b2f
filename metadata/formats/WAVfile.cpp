#include "metadata/formats/WAVfile.h"

#include <algorithm>
#include <cstring>

namespace vrl {

namespace {

constexpr uint64_t kFirstChunk = 12;  // after "RIFF", its size and "WAVE"

}  // namespace

void TWAVfile::Reset() {
  valid_ = false;
  formatTag_ = 0;
  channels_ = 0;
  sampleRate_ = 0;
  bytesPerSecond_ = 0;
  blockAlign_ = 0;
  bitsPerSample_ = 0;
  sampleCount_ = 0;
  headerSize_ = 0;
  fileEnd_ = 0;
}

bool TWAVfile::LoadFile(const std::string& path) {
  TFileSource source;
  if (!source.Open(path)) {
    Reset();
    return false;
  }
  return Load(source);
}

bool TWAVfile::Load(TByteSource& source) {
  Reset();
  uint8_t h[36] = {};
  source.ReadAt(0, h, sizeof h);
  uint8_t channels = h[22];
  if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0 ||
      std::memcmp(h + 12, "fmt ", 4) != 0 || channels == 0)
    return true;

  valid_ = true;
  fileEnd_ = uint64_t(GetU32LE(h + 4)) + 8;
  uint32_t fmtSize = GetU32LE(h + 16);
  formatTag_ = GetU16LE(h + 20);
  channels_ = channels;
  sampleRate_ = GetU32LE(h + 24);
  bytesPerSecond_ = GetU32LE(h + 28);
  blockAlign_ = GetU16LE(h + 32);
  bitsPerSample_ = h[34];

  uint64_t dataOffset = 0;
  uint32_t dataSize = 0;
  if (!FindDataChunk(source, dataOffset, dataSize)) {
    // No "data" chunk: take the data chunk to follow the fmt chunk directly.
    dataOffset = uint64_t(fmtSize) + 28;
    uint8_t size[4] = {};
    if (dataOffset - 4 < source.Size()) source.ReadAt(dataOffset - 4, size, 4);
    dataSize = GetU32LE(size);
  }
  sampleCount_ = blockAlign_ ? dataSize / blockAlign_ : 0;
  headerSize_ = static_cast<uint32_t>(std::min(dataOffset, fileEnd_));
  return true;
}

// Chunks are walked from the first one, each skipped by its size and its pad
// byte; files often carry LIST or fact chunks between "fmt " and "data".
bool TWAVfile::FindDataChunk(TByteSource& source, uint64_t& offset, uint32_t& size) const {
  uint64_t at = kFirstChunk;
  uint8_t h[8];
  while (source.ReadAt(at, h, sizeof h) == sizeof h) {
    uint32_t chunkSize = GetU32LE(h + 4);
    if (std::memcmp(h, "data", 4) == 0) {
      offset = at + 8;
      size = chunkSize;
      return true;
    }
    at += 8 + uint64_t(chunkSize) + (chunkSize & 1);
  }
  return false;
}

double TWAVfile::Duration() const {
  if (!valid_) return 0;
  if (sampleCount_ > 0 && sampleRate_ > 0) return double(sampleCount_) / sampleRate_;
  if (sampleCount_ == 0 && bytesPerSecond_ > 0)
    return double(fileEnd_ - headerSize_) / bytesPerSecond_;
  return 0;
}

std::string TWAVfile::ChannelMode() const {
  switch (channels_) {
    case 0: return "Unknown";
    case 1: return "Mono";
    case 2: return "Stereo";
    default: return "Multichannel";
  }
}

}  // namespace vrl
