#include "metadata/formats/EmbeddedCue.h"

#include <cstdio>
#include <cstring>

#include "metadata/formats/vrl_tag_locators.h"
#include "platform/text/vrl_text.h"

namespace vrl {

namespace {

constexpr uint8_t kVorbisComment = 4;
constexpr uint8_t kCueSheetBlock = 5;
constexpr uint8_t kInvalidBlock = 127;
constexpr std::string_view kKey = "CUESHEET";
// Catalog number, lead-in samples, CD flag and reserved bytes, track count.
constexpr uint64_t kBlockHead = 128 + 8 + 1 + 258 + 1;
// Offset, number, ISRC, flags, reserved bytes, index count.
constexpr uint64_t kTrackHead = 8 + 1 + 12 + 1 + 13 + 1;
constexpr uint64_t kIndexSize = 8 + 1 + 3;

uint64_t U64BE(TByteCursor& c) {
  const uint64_t high = c.U32BE();
  return high << 32 | c.U32BE();
}

bool IsCueKey(std::string_view key) { return UpperAscii(key) == kKey; }

// Samples to the mm:ss:ff of a sheet.
std::string CueTime(uint64_t samples, uint32_t rate) {
  const uint64_t frames = samples * 75 / rate;
  char text[32];
  std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(frames / 75 / 60),
                static_cast<unsigned long long>(frames / 75 % 60), static_cast<unsigned long long>(frames % 75));
  return text;
}

}  // namespace

bool TEmbeddedCue::LoadFile(const std::string& path) {
  sheet_.clear();
  TFileSource source;
  return source.Open(path) && Load(source);
}

bool TEmbeddedCue::Load(TByteSource& source) {
  sheet_.clear();
  return LoadFlac(source) || LoadApe(source);
}

bool TEmbeddedCue::LoadFlac(TByteSource& source) {
  const uint64_t size = source.Size();
  uint64_t position = LocateID3v2(source).Size;
  uint8_t marker[4] = {};
  if (source.ReadAt(position, marker, 4) != 4 || std::memcmp(marker, "fLaC", 4) != 0) return false;
  position += 4;
  uint32_t rate = 0;
  std::string fromBlock;
  for (bool last = false; !last && position < size;) {
    uint8_t h[4];
    if (source.ReadAt(position, h, sizeof h) != sizeof h) break;
    position += sizeof h;
    const uint8_t type = h[0] & 0x7F;
    last = (h[0] & 0x80) != 0;
    const uint64_t length = GetU24BE(h + 1);
    if (type == kInvalidBlock || position + length > size) break;
    if (type == 0 && length >= 18) {
      uint8_t info[18];
      if (source.ReadAt(position, info, sizeof info) == sizeof info)
        rate = uint32_t(info[10]) << 12 | uint32_t(info[11]) << 4 | info[12] >> 4;
    } else if (type == kVorbisComment) {
      sheet_ = CommentSheet(source, position, position + length);
      if (!sheet_.empty()) return true;
    } else if (type == kCueSheetBlock && rate > 0 && fromBlock.empty()) {
      fromBlock = BlockSheet(source, position, position + length, rate);
    }
    position += length;
  }
  sheet_ = std::move(fromBlock);
  return !sheet_.empty();
}

std::string TEmbeddedCue::CommentSheet(TByteSource& source, uint64_t start, uint64_t end) {
  TByteCursor c(source, start);
  auto fits = [&](uint64_t n) { return c.Ok() && n <= end - std::min(c.Tell(), end); };
  const uint32_t vendorLength = c.U32LE();
  if (!fits(vendorLength)) return {};
  c.Skip(vendorLength);
  const uint32_t count = c.U32LE();
  for (uint32_t i = 0; i < count && fits(4); ++i) {
    const uint32_t length = c.U32LE();
    if (!fits(length)) return {};
    const uint64_t next = c.Tell() + length;
    if (length > kKey.size() && length <= kMaxSheetBytes) {
      std::string comment = c.ReadBytes(length);
      const size_t eq = comment.find('=');
      if (eq != std::string::npos && IsCueKey(std::string_view(comment).substr(0, eq))) return comment.substr(eq + 1);
    }
    c.Seek(next);
  }
  return {};
}

std::string TEmbeddedCue::BlockSheet(TByteSource& source, uint64_t start, uint64_t end, uint32_t rate) {
  TByteCursor c(source, start);
  auto fits = [&](uint64_t n) { return c.Ok() && n <= end - std::min(c.Tell(), end); };
  if (!fits(kBlockHead)) return {};
  c.Skip(kBlockHead - 1);
  const uint8_t tracks = c.U8();
  std::string text = "FILE \"image\" WAVE\n";
  bool any = false;
  for (uint8_t t = 0; t < tracks && fits(kTrackHead); ++t) {
    const uint64_t offset = U64BE(c);
    const uint8_t number = c.U8();
    c.Skip(12);
    const bool audio = (c.U8() & 0x80) == 0;
    c.Skip(13);
    const uint8_t indexes = c.U8();
    if (!fits(indexes * kIndexSize)) return {};
    // The lead-out (170 on a CD, 255 otherwise) marks the end, not a track.
    const bool leadOut = number == 170 || number == 255;
    if (!leadOut) {
      char line[40];
      std::snprintf(line, sizeof line, "  TRACK %02u %s\n", number, audio ? "AUDIO" : "DATA");
      text += line;
    }
    for (uint8_t i = 0; i < indexes; ++i) {
      const uint64_t at = U64BE(c);
      const uint8_t index = c.U8();
      c.Skip(3);
      if (leadOut || offset > UINT64_MAX / 2 || at > UINT64_MAX / 2) continue;
      char line[64];
      std::snprintf(line, sizeof line, "    INDEX %02u %s\n", index, CueTime(offset + at, rate).c_str());
      text += line;
      any = true;
    }
  }
  return any ? text : std::string();
}

bool TEmbeddedCue::LoadApe(TByteSource& source) {
  const TAPELocation ape = LocateAPE(source);
  if (!ape.Exists || ape.Size < TAPELocation::kFooterSize || ape.Size > ape.TagEnd) return false;
  const uint64_t end = ape.TagEnd - TAPELocation::kFooterSize;
  TByteCursor c(source, ape.TagEnd - ape.Size);
  for (uint32_t i = 0; i < ape.ItemCount && c.Ok() && c.Tell() + 8 <= end; ++i) {
    const uint32_t valueSize = c.U32LE();
    const uint32_t flags = c.U32LE();
    std::string key;
    for (char ch = 0; c.Tell() < end && (ch = static_cast<char>(c.U8())) != '\0' && key.size() < 256;) key += ch;
    if (!c.Ok() || valueSize > end - std::min(c.Tell(), end)) return false;
    // Item type 0 is UTF-8 text; binary and external items are not sheets.
    if (IsCueKey(key) && ((flags >> 1) & 3) == 0 && valueSize <= kMaxSheetBytes) {
      sheet_ = c.ReadBytes(valueSize);
      return !sheet_.empty();
    }
    c.Skip(valueSize);
  }
  return false;
}

}  // namespace vrl
