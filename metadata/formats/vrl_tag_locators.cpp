#include "metadata/formats/vrl_tag_locators.h"

#include <cstring>

namespace vrl {

namespace {

constexpr size_t kID3v2HeaderSize = 10;

}  // namespace

TID3v2Location LocateID3v2(TByteSource& source) {
  TID3v2Location loc;
  const uint64_t fileSize = source.Size();
  uint8_t h[kID3v2HeaderSize];
  if (fileSize < kID3v2HeaderSize || source.ReadAt(0, h, sizeof h) != sizeof h) return loc;
  loc.Readable = true;
  if (std::memcmp(h, "ID3", 3) != 0) return loc;
  loc.Exists = true;
  loc.Version = h[3];
  // A size no writer could make (top bits set) exceeds the file and counts as
  // no size at all, which is safer than masking it into a plausible one.
  uint64_t total = (uint64_t{h[6]} << 21) + (uint64_t{h[7]} << 14) + (uint64_t{h[8]} << 7) + h[9] +
                   kID3v2HeaderSize;
  if (h[5] & 0x10) total += kID3v2HeaderSize;  // footer
  loc.Size = total > fileSize ? 0 : static_cast<uint32_t>(total);
  return loc;
}

TID3v1Location LocateID3v1(TByteSource& source) {
  constexpr size_t kTag = TID3v1Location::kTagSize;
  constexpr size_t kFooter = TID3v1Location::kLyricsFooterSize;
  TID3v1Location loc;
  const uint64_t size = source.Size();
  const uint64_t tagPos = size >= kTag ? size - kTag : 0;
  const size_t want = size >= kTag ? kTag : static_cast<size_t>(size);
  if (source.ReadAt(tagPos, loc.Tag.data(), want) != want) {
    loc.Tag = {};
    return loc;
  }
  loc.Exists = std::memcmp(loc.Tag.data(), "TAG", 3) == 0;

  // The Lyrics3 block ends where the tag begins, or at the end without one.
  const uint64_t blockEnd = loc.Exists ? tagPos : size;
  loc.Readable = true;
  if (blockEnd < kFooter) return loc;
  char footer[kFooter];
  if (source.ReadAt(blockEnd - kFooter, footer, sizeof footer) != sizeof footer) {
    loc.Readable = false;
    return loc;
  }
  if (std::memcmp(footer + 6, "LYRICS200", 9) != 0) return loc;
  const int32_t stated = ParseLyrics3Number(std::string_view(footer, 6)).value_or(0);
  // The block cannot begin before the file does.
  if (stated <= 0 || static_cast<uint64_t>(stated) > blockEnd - kFooter) return loc;
  const uint64_t start = blockEnd - kFooter - static_cast<uint64_t>(stated);
  char begin[11];
  if (source.ReadAt(start, begin, sizeof begin) != sizeof begin || std::memcmp(begin, "LYRICSBEGIN", 11) != 0)
    return loc;
  loc.LyricsSize = stated;
  loc.LyricsStart = start;
  return loc;
}

TAPELocation LocateAPE(TByteSource& source) {
  constexpr uint64_t kID3v1Size = TID3v1Location::kTagSize;
  TAPELocation loc;
  const uint64_t fileSize = source.Size();
  uint64_t shift = 0;
  char id3[3];
  if (fileSize > kID3v1Size && source.ReadAt(fileSize - kID3v1Size, id3, 3) == 3 && std::memcmp(id3, "TAG", 3) == 0)
    shift = kID3v1Size;
  if (fileSize <= shift + TAPELocation::kFooterSize) return loc;
  const uint64_t tagEnd = fileSize - shift;
  uint8_t footer[TAPELocation::kFooterSize];
  if (source.ReadAt(tagEnd - sizeof footer, footer, sizeof footer) != sizeof footer) return loc;
  loc.Readable = true;
  loc.TagEnd = tagEnd;
  if (std::memcmp(footer, "APETAGEX", 8) != 0) return loc;
  loc.Exists = true;
  loc.Size = GetU32LE(footer + 12);
  loc.ItemCount = GetU32LE(footer + 16);
  return loc;
}

std::optional<int32_t> ParseLyrics3Number(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  if (i == s.size()) return std::nullopt;
  int32_t value = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    if (value > (INT32_MAX - 9) / 10) return std::nullopt;  // longer than any Lyrics3 number
    value = value * 10 + (s[i] - '0');
  }
  return negative ? -value : value;
}

}  // namespace vrl
