#include "metadata/formats/WAVfile.h"

#include <algorithm>
#include <cstring>

namespace vrl {

namespace {

constexpr uint64_t kFirstChunk = 12;  // after "RIFF", its size and "WAVE"

}  // namespace

bool TWAVfile::Parse(TByteSource& source) {
  uint8_t riff[12] = {};
  source.ReadAt(0, riff, sizeof riff);
  if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return true;
  // Broadcast wave files put a "bext" chunk first, others a "JUNK" chunk.
  uint64_t fmtAt = kFirstChunk;
  if (!FindChunk(source, "fmt ", fmtAt)) return true;
  uint8_t h[24] = {};
  source.ReadAt(fmtAt, h, sizeof h);
  const uint8_t channels = h[10];
  if (channels == 0) return true;

  info_.Valid = true;
  info_.FileEnd = uint64_t(GetU32LE(riff + 4)) + 8;
  const uint32_t fmtSize = GetU32LE(h + 4);
  info_.FormatTag = GetU16LE(h + 8);
  info_.Channels = channels;
  info_.SampleRate = GetU32LE(h + 12);
  info_.BytesPerSecond = GetU32LE(h + 16);
  info_.BlockAlign = GetU16LE(h + 20);
  info_.BitsPerSample = h[22];

  // The data chunk is looked for after the fmt chunk.
  uint64_t dataOffset = fmtAt + 8 + uint64_t(fmtSize) + (fmtSize & 1);
  uint64_t dataSize = 0;
  if (FindChunk(source, "data", dataOffset)) {
    uint8_t size[4] = {};
    source.ReadAt(dataOffset + 4, size, 4);
    dataSize = GetU32LE(size);
    dataOffset += 8;
  } else {
    // No "data" chunk: take the data chunk to follow the fmt chunk directly.
    dataOffset = fmtAt + 8 + uint64_t(fmtSize) + 8;
    uint8_t size[4] = {};
    if (dataOffset - 4 < source.Size()) source.ReadAt(dataOffset - 4, size, 4);
    dataSize = GetU32LE(size);
  }
  // A file written to a pipe leaves its sizes at their maximum, and a cut-off
  // recording holds less than its header says: count only what is there.
  const uint64_t present = source.Size() > dataOffset ? source.Size() - dataOffset : 0;
  dataSize = std::min(dataSize, present);
  info_.SampleCount = info_.BlockAlign ? static_cast<uint32_t>(dataSize / info_.BlockAlign) : 0;
  info_.HeaderSize = static_cast<uint32_t>(std::min(dataOffset, info_.FileEnd));
  return true;
}

// Chunks are walked from at, each skipped by its size and its pad byte; files
// often carry LIST or fact chunks between "fmt " and "data". On success at is
// the offset of the chunk's identifier.
bool TWAVfile::FindChunk(TByteSource& source, const char* id, uint64_t& at) const {
  uint8_t h[8];
  while (source.ReadAt(at, h, sizeof h) == sizeof h) {
    if (std::memcmp(h, id, 4) == 0) return true;
    const uint32_t chunkSize = GetU32LE(h + 4);
    at += 8 + uint64_t(chunkSize) + (chunkSize & 1);
  }
  return false;
}

double TWAVfile::Duration() const {
  if (!info_.Valid) return 0;
  if (info_.SampleCount > 0 && info_.SampleRate > 0) return double(info_.SampleCount) / info_.SampleRate;
  if (info_.SampleCount == 0 && info_.BytesPerSecond > 0)
    return double(info_.FileEnd - info_.HeaderSize) / info_.BytesPerSecond;
  return 0;
}

std::string TWAVfile::ChannelMode() const { return ChannelModeOfCount(info_.Channels); }

}  // namespace vrl
