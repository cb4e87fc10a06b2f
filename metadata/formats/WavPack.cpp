#include "metadata/formats/WavPack.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "metadata/formats/vrl_tag_locators.h"

namespace vrl {

namespace {

constexpr size_t kHeaderSize = 32;
// Where the first block is looked for: behind an ID3v2 tag, within this many bytes.
constexpr size_t kSearchSpan = 64 * 1024;
constexpr uint32_t kRates[15] = {6000,  8000,  9600,  11025, 12000, 16000, 22050, 24000,
                                 32000, 44100, 48000, 64000, 88200, 96000, 192000};

constexpr uint32_t kMono = 1u << 2, kHybrid = 1u << 3, kFloat = 1u << 7;
constexpr uint8_t kIdChannelInfo = 0x0D, kIdSampleRate = 0x27;

}  // namespace

bool TWavPack::Parse(TByteSource& source) {
  info_.FileSize = source.Size();
  const uint32_t id3v2 = LocateID3v2(source).Size;
  std::vector<uint8_t> head(kSearchSpan + kHeaderSize);
  head.resize(source.ReadAt(id3v2, head.data(), head.size()));
  size_t at = 0;
  while (at + kHeaderSize <= head.size() && std::memcmp(head.data() + at, "wvpk", 4) != 0) ++at;
  if (at + kHeaderSize > head.size()) return false;
  const uint8_t* h = head.data() + at;
  const uint64_t blockStart = id3v2 + at;
  const uint64_t blockEnd = blockStart + 8 + uint64_t{GetU32LE(h + 4)};
  info_.Version = GetU16LE(h + 8);
  const uint32_t total = GetU32LE(h + 12);
  // All bits set in the low 32 (and none above) means "unknown".
  if (!(total == UINT32_MAX && h[11] == 0)) info_.Samples = uint64_t{h[11]} << 32 | total;
  const uint32_t flags = GetU32LE(h + 24);
  info_.Bits = (flags & kFloat) ? 32 : ((flags & 3) + 1) * 8;
  info_.Channels = (flags & kMono) ? 1 : 2;
  info_.Hybrid = (flags & kHybrid) != 0;
  const uint32_t rateIndex = (flags >> 23) & 0xF;
  info_.SampleRate = rateIndex < 15 ? kRates[rateIndex] : 0;
  ReadSubBlocks(source, blockStart + kHeaderSize, std::min(blockEnd, info_.FileSize));

  const TAPELocation ape = LocateAPE(source);
  info_.TagBytes = int64_t{id3v2} + (ape.Exists ? int64_t{ape.Size} : 0) + (LocateID3v1(source).Exists ? 128 : 0);
  return true;
}

// The metadata of the first block names more channels than two and a rate
// outside the table.
void TWavPack::ReadSubBlocks(TByteSource& source, uint64_t from, uint64_t to) {
  TByteCursor c(source, from);
  while (c.Ok() && c.Tell() + 2 <= to) {
    const uint8_t id = c.U8();
    uint64_t words = c.U8();
    if (id & 0x80) words |= uint64_t{c.U8()} << 8 | uint64_t{c.U8()} << 16;
    const uint64_t start = c.Tell();
    const uint64_t size = words * 2;
    const uint64_t used = size - ((id & 0x40) && size > 0 ? 1 : 0);
    if (!c.Ok() || start + size > to) return;
    const uint8_t function = id & 0x3F;
    if (function == kIdChannelInfo && used >= 1) {
      const uint8_t channels = c.U8();
      if (channels > 0) info_.Channels = channels;
    } else if (function == kIdSampleRate && used >= 3) {
      info_.SampleRate = c.U8() | uint32_t{c.U8()} << 8 | uint32_t{c.U8()} << 16;
    }
    c.Seek(start + size);
  }
}

bool TWavPack::Valid() const { return info_.SampleRate > 0 && info_.Channels > 0 && info_.Samples > 0; }

double TWavPack::Duration() const {
  return info_.SampleRate ? double(info_.Samples) / info_.SampleRate : 0;
}

uint32_t TWavPack::BitRate() const {
  const double duration = Duration();
  const int64_t bytes = static_cast<int64_t>(info_.FileSize) - info_.TagBytes;
  if (!(duration > 0) || bytes <= 0) return 0;
  const double kbps = double(bytes) * 8 / duration / 1000;
  return kbps >= 4e9 ? UINT32_MAX : static_cast<uint32_t>(std::nearbyint(kbps));
}

}  // namespace vrl
