#include "metadata/formats/AACfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "metadata/formats/vrl_tag_locators.h"

namespace vrl {

namespace {

constexpr uint32_t kSampleRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                       16000, 12000, 11025, 8000,  0,     0,     0,     0};
constexpr uint32_t kVariableFullness = 0x7FF;

// n bits (at most 25), most significant first, from bit position pos of bytes
// (which holds at least pos / 8 + 4 bytes).
uint32_t Bits(const uint8_t* bytes, uint64_t pos, unsigned n) {
  uint32_t word = GetU32BE(bytes + pos / 8);
  return (word >> (32 - pos % 8 - n)) & ((1u << n) - 1);
}

// n bits at bit position pos of the source; bytes past its end read as zero.
uint32_t SourceBits(TByteSource& source, uint64_t pos, unsigned n) {
  uint8_t b[4] = {};
  source.ReadAt(pos / 8, b, sizeof b);
  return Bits(b, pos % 8, n);
}

}  // namespace

bool TAACfile::Parse(TByteSource& source) {
  const TID3v2Location id3v2 = LocateID3v2(source);
  const bool tagsRead = id3v2.Readable && LocateID3v1(source).Readable && LocateAPE(source).Readable;
  if (!tagsRead) return false;
  info_.FileSize = source.Size();
  info_.Start = id3v2.Size;

  uint8_t head[4] = {};
  source.ReadAt(info_.Start, head, sizeof head);
  if (std::memcmp(head, "ADIF", 4) == 0) {
    info_.HeaderType = kADIF;
    ReadADIF(source);
  } else if (head[0] == 0xFF && (head[1] & 0xF0) == 0xF0) {
    info_.HeaderType = kADTS;
    ReadADTS(source);
  }
  return true;
}

void TAACfile::ReadADIF(TByteSource& source) {
  uint64_t pos = info_.Start * 8 + 32;
  // The copyright-id flag, its 72-bit id when set, and two one-bit flags.
  pos += SourceBits(source, pos, 1) ? 75 : 3;
  info_.VBR = SourceBits(source, pos, 1) == 1;
  info_.BitRate = SourceBits(source, pos + 1, 23);
  // Bit rate, element count, buffer fullness (constant rate only), element tag.
  pos += 1 + (info_.VBR ? 31 : 51);
  info_.Profile = static_cast<uint8_t>(SourceBits(source, pos, 2));
  info_.SampleRate = kSampleRates[SourceBits(source, pos + 2, 4)];
  pos += 6;
  uint32_t channels = SourceBits(source, pos, 4) + SourceBits(source, pos + 4, 4) +
                      SourceBits(source, pos + 8, 4) + SourceBits(source, pos + 12, 2);
  info_.Channels = static_cast<uint8_t>(channels);
}

// The frame length stands 30 bits into every ADTS header: the MPEG-4 header
// has no emphasis bits. A constant-rate stream is measured by its first frame,
// a variable-rate one by all its frames.
void TAACfile::ReadADTS(TByteSource& source) {
  uint64_t bytes = 0;
  for (;;) {
    uint8_t h[12] = {};  // the 7-byte header and room for the 4-byte reads
    source.ReadAt(info_.Start + bytes, h, 7);
    if (Bits(h, 0, 12) != 0xFFF) break;
    ++info_.Frames;
    info_.Profile = static_cast<uint8_t>(Bits(h, 16, 2));
    info_.SampleRate = kSampleRates[Bits(h, 18, 4)];
    info_.Channels = static_cast<uint8_t>(Bits(h, 23, 3));
    uint32_t length = Bits(h, 30, 13);
    info_.VBR = Bits(h, 43, 11) == kVariableFullness;
    bytes += length;
    if (!info_.VBR || length == 0 || info_.Start + bytes >= info_.FileSize) break;
  }
  if (info_.Frames == 0) return;
  double rate = double(bytes) * 8 / 1024 / info_.Frames * info_.SampleRate;
  info_.BitRate = rate >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(std::nearbyint(rate));
}

double TAACfile::Duration() const {
  if (info_.BitRate == 0) return 0;
  return double(info_.FileSize - std::min(info_.Start, info_.FileSize)) * 8 / info_.BitRate;
}

}  // namespace vrl
