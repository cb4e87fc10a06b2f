#include "metadata/formats/Musepack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "metadata/formats/vrl_tag_locators.h"

namespace vrl {

namespace {

constexpr uint32_t kSampleRates[4] = {44100, 48000, 37800, 32000};
constexpr uint32_t kSamplesPerFrame = 1152;

}  // namespace

bool TMPEGplus::Parse(TByteSource& source) {
  const uint32_t id3v2Size = LocateID3v2(source).Size;
  uint8_t b[32];
  if (source.ReadAt(id3v2Size, b, sizeof b) != sizeof b) return false;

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

  TMPEGplusInfo& i = info_;
  i.FileSize = source.Size();
  i.StreamVersion = version;
  i.SampleRate = kSampleRates[b[10] & 3];
  if (version >= 7) i.ChannelModeID = (b[11] & 127) >= 64 ? 2 : 1;
  else i.ChannelModeID = (b[2] & 127) == 0 ? 1 : 2;
  uint32_t w1 = GetU32LE(b), w2 = GetU32LE(b + 4);
  i.FrameCount = version == 4 ? w2 >> 16 : w2;
  i.HeaderBitRate = version <= 5 ? static_cast<uint16_t>(w1 >> 23) : 0;
  i.EncoderByte = b[27];

  const TAPELocation ape = LocateAPE(source);
  i.TagBytes = int64_t{id3v2Size} + (ape.Exists ? static_cast<int32_t>(ape.Size) : 0) +
               (LocateID3v1(source).Exists ? 128 : 0);
  return true;
}

uint16_t TMPEGplus::BitRate() const {
  if (info_.HeaderBitRate != 0) return info_.HeaderBitRate;
  if (info_.FrameCount == 0) return 0;
  int64_t compressed = static_cast<int64_t>(info_.FileSize) - info_.TagBytes;
  double rate = double(compressed) * 8 * (info_.SampleRate / 1000.0) / info_.FrameCount / kSamplesPerFrame;
  if (!(rate > 0)) return 0;
  return static_cast<uint16_t>(static_cast<int64_t>(std::nearbyint(std::min(rate, 1e9))));
}

double TMPEGplus::Duration() const {
  return info_.SampleRate ? double(info_.FrameCount) * kSamplesPerFrame / info_.SampleRate : 0;
}

std::string TMPEGplus::ChannelMode() const {
  static const char* const kNames[3] = {"Unknown", "Stereo", "Joint Stereo"};
  return kNames[info_.ChannelModeID];
}

std::string TMPEGplus::EncoderVersion() const {
  unsigned v = info_.EncoderByte;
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
