#pragma once
// Byte builders for the stream-information tests: ID3v2 padding, Ogg pages,
// ADTS headers, and a source that is mostly zeros, for files whose size
// matters more than their content.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/vrl_byte_source.h"
#include "tests/support/bytes.h"

namespace vrl::test {

// An ID3v2.3 tag of exactly total bytes (header included), zero-padded.
inline std::string ID3v2Tag(uint32_t total, uint8_t flags = 0) {
  uint32_t size = total - 10 - ((flags & 0x10) ? 10 : 0);
  Bytes b;
  b.Str("ID3").U8(3).U8(0).U8(flags);
  b.SyncSafe32(size);
  return b.PadTo(total);
}

// One Ogg page holding the given segments of data; lacing values follow the
// data lengths given (a length of 255 continues a packet).
inline std::string OggPage(uint8_t flags, int64_t granule, const std::vector<uint8_t>& lacing,
                           std::string_view data, uint32_t serial = 0x1234, uint32_t sequence = 0) {
  Bytes b;
  b.Str("OggS").U8(0).U8(flags).U64LE(static_cast<uint64_t>(granule)).U32LE(serial).U32LE(sequence);
  b.U32LE(0).U8(static_cast<uint32_t>(lacing.size()));
  for (uint8_t l : lacing) b.U8(l);
  return b.Str(data);
}

// Lacing values of a packet of n bytes that ends on this page.
inline std::vector<uint8_t> Lacing(size_t n) {
  std::vector<uint8_t> l(n / 255, 255);
  l.push_back(static_cast<uint8_t>(n % 255));
  return l;
}

// Lays packets out over pages of at most maxSegments segments each, packets
// continuing over page boundaries; the first packet gets a page of its own.
inline std::string OggPages(const std::vector<std::string>& packets, int64_t lastGranule,
                            size_t maxSegments = 255, uint32_t serial = 0x1234) {
  std::string out;
  uint32_t sequence = 0;
  out += OggPage(2, 0, Lacing(packets[0].size()), packets[0], serial, sequence++);
  std::vector<uint8_t> lacing;
  std::string data;
  bool continued = false;
  auto flush = [&](int64_t granule) {
    out += OggPage(continued ? 1 : 0, granule, lacing, data, serial, sequence++);
    continued = !lacing.empty() && lacing.back() == 255;
    lacing.clear();
    data.clear();
  };
  for (size_t p = 1; p < packets.size(); ++p) {
    std::vector<uint8_t> l = Lacing(packets[p].size());
    size_t offset = 0;
    for (uint8_t v : l) {
      if (lacing.size() == maxSegments) flush(-1);
      lacing.push_back(v);
      data.append(packets[p], offset, v);
      offset += v;
    }
  }
  flush(lastGranule);
  return out;
}

// The 30-byte Vorbis identification header.
inline std::string VorbisIdHeader(uint8_t channels, uint32_t rate, int32_t nominal) {
  Bytes b;
  b.U8(1).Str("vorbis").U32LE(0).U8(channels).U32LE(rate);
  b.U32LE(0).U32LE(static_cast<uint32_t>(nominal)).U32LE(0).U8(0xB8).U8(1);
  return b;
}

// A Vorbis comment header: vendor, then the items as given.
inline std::string VorbisCommentHeader(std::string_view vendor, const std::vector<std::string>& items) {
  Bytes b;
  b.U8(3).Str("vorbis").U32LE(vendor.size()).Str(vendor).U32LE(items.size());
  for (const std::string& i : items) b.U32LE(i.size()).Str(i);
  return b.U8(1);
}

// A FLAC STREAMINFO block body (34 bytes).
inline std::string StreamInfo(uint32_t rate, unsigned channels, unsigned bits, uint64_t samples) {
  Bytes b;
  b.U16BE(4096).U16BE(4096).U24BE(0).U24BE(0);
  uint64_t packed = uint64_t(rate) << 44 | uint64_t(channels - 1) << 41 | uint64_t(bits - 1) << 36 | samples;
  b.U32BE(packed >> 32).U32BE(packed & 0xFFFFFFFF);
  return b.Zeros(16);  // MD5
}

// Bits written most significant first.
class BitWriter {
 public:
  BitWriter& Put(uint64_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (count_ % 8 == 0) bytes_.push_back('\0');
      if (value >> i & 1) bytes_.back() = static_cast<char>(bytes_.back() | 0x80 >> (count_ % 8));
      ++count_;
    }
    return *this;
  }
  const std::string& Get() const { return bytes_; }

 private:
  std::string bytes_;
  int count_ = 0;
};

// A 7-byte ADTS header; id 1 is MPEG-2, 0 MPEG-4 (no emphasis bits either way).
inline std::string AdtsHeader(uint32_t length, uint8_t rateIndex, uint8_t channels, bool variable,
                              uint8_t id = 0) {
  BitWriter w;
  w.Put(0xFFF, 12).Put(id, 1).Put(0, 2).Put(1, 1).Put(1, 2).Put(rateIndex, 4).Put(0, 1).Put(channels, 3);
  w.Put(0, 4).Put(length, 13).Put(variable ? 0x7FF : 0x100, 11).Put(0, 2);
  return w.Get();
}

// A source of size bytes: head at the start, tail at the end, zeros between.
class TSparseSource : public TByteSource {
 public:
  TSparseSource(std::string head, uint64_t size, std::string tail = {})
      : head_(std::move(head)), tail_(std::move(tail)), size_(size) {}
  uint64_t Size() const override { return size_; }
  size_t ReadAt(uint64_t offset, void* out, size_t n) override {
    if (offset >= size_) return 0;
    n = static_cast<size_t>(std::min<uint64_t>(n, size_ - offset));
    auto* dst = static_cast<uint8_t*>(out);
    uint64_t tailStart = size_ - tail_.size();
    for (size_t i = 0; i < n; ++i) {
      uint64_t at = offset + i;
      dst[i] = at < head_.size()   ? static_cast<uint8_t>(head_[at])
               : at >= tailStart ? static_cast<uint8_t>(tail_[at - tailStart])
                                 : 0;
    }
    return n;
  }

 private:
  std::string head_, tail_;
  uint64_t size_;
};

inline std::string DataFile(std::string_view name) {
  return std::string(VRL_TEST_DATA_DIR) + "/streams/" + std::string(name);
}

}  // namespace vrl::test
