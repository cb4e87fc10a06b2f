#include "metadata/formats/Musepack.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace vrl {

namespace {

constexpr uint32_t kSampleRates[4] = {44100, 48000, 37800, 32000};
constexpr uint32_t kSamplesPerFrame = 1152;

}  // namespace

void TMPEGplus::Reset() {
  fileSize_ = 0;
  streamVersion_ = 0;
  sampleRate_ = 0;
  channelModeID_ = 0;
  frameCount_ = 0;
  headerBitRate_ = 0;
  encoderByte_ = 0;
}

bool TMPEGplus::LoadFile(const std::string& path) {
  TFileSource source;
  if (!source.Open(path)) {
    Reset();
    return false;
  }
  return Load(source);
}

bool TMPEGplus::Load(TByteSource& source) {
  Reset();
  id3v1_.Reset();
  ape_.Reset();
  uint64_t start = id3v2_.Load(source) ? static_cast<uint64_t>(std::max<int32_t>(id3v2_.Size(), 0)) : 0;
  uint8_t b[32];
  if (source.ReadAt(start, b, sizeof b) != sizeof b) return false;
  uint64_t size = source.Size();

  int version = 0;
  if (std::memcmp(b, "MP+", 3) == 0 && b[3] == 7) version = 7;
  else if (std::memcmp(b, "MP+", 3) == 0 && b[3] == 23) version = 71;
  else {
    switch ((b[1] & 31) >> 1) {
      case 3: version = 4; break;
      case 7: version = 5; break;
      case 11: version = 6; break;
    }
  }
  if (version == 0) return true;

  fileSize_ = size;
  streamVersion_ = version;
  sampleRate_ = kSampleRates[b[10] & 3];
  if (version >= 7) channelModeID_ = (b[11] & 127) >= 64 ? 2 : 1;
  else channelModeID_ = (b[2] & 127) == 0 ? 1 : 2;
  uint32_t w1 = GetU32LE(b), w2 = GetU32LE(b + 4);
  frameCount_ = version == 4 ? w2 >> 16 : w2;
  headerBitRate_ = version <= 5 ? static_cast<uint16_t>(w1 >> 23) : 0;
  encoderByte_ = b[27];

  id3v1_.Load(source);
  ape_.Load(source);
  return true;
}

uint16_t TMPEGplus::BitRate() const {
  if (headerBitRate_ != 0) return headerBitRate_;
  if (frameCount_ == 0) return 0;
  int64_t compressed = static_cast<int64_t>(fileSize_) - std::max<int32_t>(id3v2_.Size(), 0) -
                       (ape_.Exists() ? ape_.Size() : 0) - (id3v1_.Exists() ? 128 : 0);
  double rate = double(compressed) * 8 * (sampleRate_ / 1000.0) / frameCount_ / kSamplesPerFrame;
  if (!(rate > 0)) return 0;
  return static_cast<uint16_t>(static_cast<int64_t>(std::nearbyint(std::min(rate, 1e9))));
}

double TMPEGplus::Duration() const {
  return sampleRate_ ? double(frameCount_) * kSamplesPerFrame / sampleRate_ : 0;
}

std::string TMPEGplus::ChannelMode() const {
  static const char* const kNames[3] = {"Unknown", "Stereo", "Joint Stereo"};
  return kNames[channelModeID_];
}

std::string TMPEGplus::EncoderVersion() const {
  unsigned v = encoderByte_;
  if (v == 0) return "";
  char text[32];
  if (v % 10 == 0)
    std::snprintf(text, sizeof text, "%u.%u Release", v / 100, (v / 10) % 10);
  else if (v % 2 == 0)
    std::snprintf(text, sizeof text, "%u.%.2u Beta", v / 100, v % 100);
  else
    std::snprintf(text, sizeof text, "%u.%.2u --Alpha--", v / 100, v % 100);
  return text;
}

}  // namespace vrl
