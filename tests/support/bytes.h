#pragma once
// Bytes: the builder the reader tests state file contents with. Either a
// list of byte values, Bytes({0x49, 0x44, 0x33}), or a chain of explicit
// writers, Bytes().Str("RIFF").U32LE(36); it converts to std::string and
// joins with text by +, so a test says exactly the bytes a file holds.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vrl::test {

class Bytes {
 public:
  Bytes() = default;
  // Each value is one byte (taken modulo 256).
  Bytes(std::initializer_list<int> values) {
    for (int v : values) bytes_.push_back(static_cast<char>(v & 0xFF));
  }

  Bytes& U8(uint32_t v) { return Put(v, 1, false); }
  Bytes& U16LE(uint32_t v) { return Put(v, 2, false); }
  Bytes& U16BE(uint32_t v) { return Put(v, 2, true); }
  Bytes& U24BE(uint32_t v) { return Put(v, 3, true); }
  Bytes& U32LE(uint64_t v) { return Put(v, 4, false); }
  Bytes& U32BE(uint64_t v) { return Put(v, 4, true); }
  Bytes& U64LE(uint64_t v) { return Put(v, 8, false); }
  // Four bytes of seven bits each, most significant first (ID3v2 sizes).
  Bytes& SyncSafe32(uint32_t v) {
    return U8(v >> 21 & 0x7F).U8(v >> 14 & 0x7F).U8(v >> 7 & 0x7F).U8(v & 0x7F);
  }
  Bytes& Str(std::string_view s) {
    bytes_.append(s);
    return *this;
  }
  Bytes& Zeros(size_t n) {
    bytes_.append(n, '\0');
    return *this;
  }
  // Pads with zeros up to size bytes.
  Bytes& PadTo(size_t size) {
    if (bytes_.size() < size) bytes_.resize(size, '\0');
    return *this;
  }

  size_t Size() const { return bytes_.size(); }
  const std::string& Get() const { return bytes_; }
  operator std::string() const { return bytes_; }
  operator std::string_view() const { return bytes_; }

  friend std::string operator+(std::string_view a, const Bytes& b) { return std::string(a) + b.bytes_; }
  friend std::string operator+(const Bytes& a, std::string_view b) { return a.bytes_ + std::string(b); }
  friend std::string operator+(const Bytes& a, const Bytes& b) { return a.bytes_ + b.bytes_; }

 private:
  Bytes& Put(uint64_t v, int n, bool bigEndian) {
    for (int i = 0; i < n; ++i) {
      int shift = bigEndian ? 8 * (n - 1 - i) : 8 * i;
      bytes_.push_back(static_cast<char>((v >> shift) & 0xFF));
    }
    return *this;
  }

  std::string bytes_;
};

}  // namespace vrl::test
