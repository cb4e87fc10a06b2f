#pragma once
// Builders of tag bytes for the reader tests: each returns exactly what a
// file holds, so a test states the bytes it cares about and nothing else.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "metadata/vrl_byte_source.h"
#include "tests/support/bytes.h"

namespace vrl::test {

inline std::string Pad(std::string_view s, size_t n, char fill = '\0') {
  std::string out(s.substr(0, n));
  out.resize(n, fill);
  return out;
}

inline std::string BE32(uint32_t v) { return Bytes().U32BE(v); }
inline std::string BE24(uint32_t v) { return Bytes().U24BE(v); }
inline std::string LE32(uint32_t v) { return Bytes().U32LE(v); }
inline std::string SyncSafe(uint32_t v) { return Bytes().SyncSafe32(v); }

// ID3v1: comment is the raw 30-byte field (shorter text is zero-padded).
inline std::string Id3v1(std::string_view title, std::string_view artist = "", std::string_view album = "",
                         std::string_view year = "", std::string_view comment = "", int genre = 255) {
  return "TAG" + Pad(title, 30) + Pad(artist, 30) + Pad(album, 30) + Pad(year, 4) + Pad(comment, 30) +
         static_cast<char>(genre);
}

// Lyrics3 v2.00 block: fields of (three-letter name, value).
inline std::string Lyrics3(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body = "LYRICSBEGIN";
  for (const auto& [name, value] : fields) {
    std::string len = std::to_string(value.size());
    body += name + std::string(5 - len.size(), '0') + len + value;
  }
  std::string size = std::to_string(body.size());
  return body + std::string(6 - size.size(), '0') + size + "LYRICS200";
}

// ID3v2.2 frame and tag (header size is the frames' size plus padding).
inline std::string Frame22(std::string_view id, std::string_view data) {
  return std::string(id) + BE24(static_cast<uint32_t>(data.size())) + std::string(data);
}
inline std::string Tag22(std::string_view frames, size_t padding = 0) {
  return "ID3" + Bytes({2, 0, 0}) + SyncSafe(static_cast<uint32_t>(frames.size() + padding)) + std::string(frames) +
         std::string(padding, '\0');
}

// ID3v2.3 / 2.4 frame; sizes are plain in 2.3 and syncsafe in 2.4 unless
// plainSize says otherwise (as some writers do).
inline std::string Frame(std::string_view id, std::string_view body, int major = 3, bool plainSize = false) {
  const auto n = static_cast<uint32_t>(body.size());
  return std::string(id) + (major == 4 && !plainSize ? SyncSafe(n) : BE32(n)) + Bytes({0, 0}) + std::string(body);
}
inline std::string Tag(int major, std::string_view frames, size_t padding = 0, int flags = 0) {
  return "ID3" + Bytes({major, 0, flags}) + SyncSafe(static_cast<uint32_t>(frames.size() + padding)) +
         std::string(frames) + std::string(padding, '\0');
}
// A text frame body: encoding byte, then the bytes as given.
inline std::string TextBody(int encoding, std::string_view bytes) { return static_cast<char>(encoding) + std::string(bytes); }

inline std::string Utf16LE(std::u16string_view s) {
  std::string out;
  for (char16_t u : s) out += Bytes({u & 0xFF, u >> 8});
  return out;
}
inline std::string Utf16BE(std::u16string_view s) {
  std::string out;
  for (char16_t u : s) out += Bytes({u >> 8, u & 0xFF});
  return out;
}

// APE item and a whole tag (items then footer).
inline std::string ApeItem(std::string_view key, std::string_view value) {
  return LE32(static_cast<uint32_t>(value.size())) + LE32(0) + std::string(key) + '\0' + std::string(value);
}
inline std::string ApeFooter(uint32_t tagSize, uint32_t count, uint32_t version = 2000) {
  return "APETAGEX" + LE32(version) + LE32(tagSize) + LE32(count) + LE32(0) + std::string(8, '\0');
}
inline std::string ApeTag(const std::vector<std::pair<std::string, std::string>>& items) {
  std::string body;
  for (const auto& [k, v] : items) body += ApeItem(k, v);
  return body + ApeFooter(static_cast<uint32_t>(body.size() + 32), static_cast<uint32_t>(items.size()));
}

// Something that stands for audio between the tags.
inline std::string Audio(size_t n = 400) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 4 == 0 ? 0xFF : 0xFB - (i % 7));
  return s;
}

// A source whose reads fail after the first `good` bytes of every request.
class TFailingSource : public TByteSource {
 public:
  TFailingSource(std::string bytes, uint64_t failFrom) : bytes_(std::move(bytes)), failFrom_(failFrom) {}
  uint64_t Size() const override { return bytes_.size(); }
  size_t ReadAt(uint64_t offset, void* out, size_t n) override {
    if (offset >= failFrom_) return 0;
    return TMemorySource(std::string_view(bytes_).substr(0, failFrom_)).ReadAt(offset, out, n);
  }

 private:
  std::string bytes_;
  uint64_t failFrom_;
};

// Counts the bytes handed out, to show what a reader leaves unread.
class TCountingSource : public TByteSource {
 public:
  explicit TCountingSource(std::string bytes) : inner_(bytes) {}
  uint64_t Size() const override { return inner_.Size(); }
  size_t ReadAt(uint64_t offset, void* out, size_t n) override {
    size_t got = inner_.ReadAt(offset, out, n);
    read_ += got;
    return got;
  }
  uint64_t BytesRead() const { return read_; }

 private:
  TMemorySource inner_;
  uint64_t read_ = 0;
};

}  // namespace vrl::test
