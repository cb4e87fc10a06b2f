#include "metadata/formats/AACfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

void TAACfile::Reset() {
  fileSize_ = 0;
  start_ = 0;
  headerType_ = kUnknown;
  profile_ = 0;
  vbr_ = false;
  frames_ = 0;
  sampleRate_ = 0;
  channels_ = 0;
  bitRate_ = 0;
}

bool TAACfile::LoadFile(const std::string& path) {
  TFileSource source;
  if (!source.Open(path)) {
    Reset();
    return false;
  }
  return Load(source);
}

bool TAACfile::Load(TByteSource& source) {
  Reset();
  bool tagsRead = id3v2_.Load(source);
  tagsRead = id3v1_.Load(source) && tagsRead;
  tagsRead = ape_.Load(source) && tagsRead;
  if (!tagsRead) return false;
  fileSize_ = source.Size();
  start_ = static_cast<uint64_t>(std::max<int32_t>(id3v2_.Size(), 0));

  uint8_t head[4] = {};
  source.ReadAt(start_, head, sizeof head);
  if (std::memcmp(head, "ADIF", 4) == 0) {
    headerType_ = kADIF;
    ReadADIF(source);
  } else if (head[0] == 0xFF && (head[1] & 0xF0) == 0xF0) {
    headerType_ = kADTS;
    ReadADTS(source);
  }
  return true;
}

void TAACfile::ReadADIF(TByteSource& source) {
  uint64_t pos = start_ * 8 + 32;
  // The copyright-id flag, its 72-bit id when set, and two one-bit flags.
  pos += SourceBits(source, pos, 1) ? 75 : 3;
  vbr_ = SourceBits(source, pos, 1) == 1;
  bitRate_ = SourceBits(source, pos + 1, 23);
  // Bit rate, element count, buffer fullness (constant rate only), element tag.
  pos += 1 + (vbr_ ? 31 : 51);
  profile_ = static_cast<uint8_t>(SourceBits(source, pos, 2));
  sampleRate_ = kSampleRates[SourceBits(source, pos + 2, 4)];
  pos += 6;
  uint32_t channels = SourceBits(source, pos, 4) + SourceBits(source, pos + 4, 4) +
                      SourceBits(source, pos + 8, 4) + SourceBits(source, pos + 12, 2);
  channels_ = static_cast<uint8_t>(channels);
}

// The frame length stands 30 bits into every ADTS header: the MPEG-4 header
// has no emphasis bits. A constant-rate stream is measured by its first frame,
// a variable-rate one by all its frames.
void TAACfile::ReadADTS(TByteSource& source) {
  uint64_t bytes = 0;
  for (;;) {
    uint8_t h[12] = {};  // the 7-byte header and room for the 4-byte reads
    source.ReadAt(start_ + bytes, h, 7);
    if (Bits(h, 0, 12) != 0xFFF) break;
    ++frames_;
    profile_ = static_cast<uint8_t>(Bits(h, 16, 2));
    sampleRate_ = kSampleRates[Bits(h, 18, 4)];
    channels_ = static_cast<uint8_t>(Bits(h, 23, 3));
    uint32_t length = Bits(h, 30, 13);
    vbr_ = Bits(h, 43, 11) == kVariableFullness;
    bytes += length;
    if (!vbr_ || length == 0 || start_ + bytes >= fileSize_) break;
  }
  if (frames_ == 0) return;
  double rate = double(bytes) * 8 / 1024 / frames_ * sampleRate_;
  bitRate_ = rate >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(std::nearbyint(rate));
}

double TAACfile::Duration() const {
  if (bitRate_ == 0) return 0;
  return double(fileSize_ - std::min(start_, fileSize_)) * 8 / bitRate_;
}

}  // namespace vrl
