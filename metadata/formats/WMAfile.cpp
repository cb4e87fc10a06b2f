#include "metadata/formats/WMAfile.h"

#include <array>
#include <cstring>

#include "metadata/vrl_tag_text.h"
#include "platform/text/vrl_text.h"

namespace vrl {

namespace {

using Guid = std::array<uint8_t, 16>;

// An ASF GUID from its textual form: the first three groups are stored
// little-endian, the last two as written.
constexpr Guid MakeGuid(const char (&text)[37]) {
  auto hex = [](char c) -> uint8_t {
    return static_cast<uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  };
  auto byteAt = [&](int i) { return static_cast<uint8_t>(hex(text[i]) << 4 | hex(text[i + 1])); };
  constexpr int kOrder[16] = {6, 4, 2, 0, 11, 9, 16, 14, 19, 21, 24, 26, 28, 30, 32, 34};
  Guid g{};
  for (int i = 0; i < 16; ++i) g[i] = byteAt(kOrder[i]);
  return g;
}

constexpr Guid kHeader = MakeGuid("75B22630-668E-11CF-A6D9-00AA0062CE6C");
constexpr Guid kFileProperties = MakeGuid("8CABDCA1-A947-11CF-8EE4-00C00C205365");
constexpr Guid kStreamProperties = MakeGuid("B7DC0791-A9B7-11CF-8EE6-00C00C205365");
constexpr Guid kContentDescription = MakeGuid("75B22633-668E-11CF-A6D9-00AA0062CE6C");
constexpr Guid kExtendedContentDescription = MakeGuid("D2D0A440-E307-11D2-97F0-00A0C95EA850");

constexpr size_t kObjectHeaderSize = 24;  // GUID and 64-bit size
constexpr size_t kMaxChars = 250;         // characters of any string that are kept
constexpr uint32_t kTopBitRate = 320000;
constexpr uint32_t kTopBytesPerSecond = 40000;

bool Is(const uint8_t* guid, const Guid& g) { return std::memcmp(guid, g.data(), 16) == 0; }

// A string of n bytes: at most 250 UTF-16LE characters, the rest skipped.
std::u16string ReadWmaString(TByteCursor& c, uint32_t n) {
  size_t chars = std::min<size_t>(n / 2, kMaxChars);
  uint8_t raw[kMaxChars * 2];
  c.Read(raw, chars * 2);
  c.Skip(n - chars * 2);
  std::u16string s(chars, u'\0');
  for (size_t i = 0; i < chars; ++i) s[i] = static_cast<char16_t>(GetU16LE(raw + 2 * i));
  return s;
}

std::u16string TrimControl(const std::u16string& s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= 32) ++b;
  while (e > b && s[e - 1] <= 32) --e;
  return s.substr(b, e - b);
}

}  // namespace

bool TWMAfile::Parse(TByteSource& source) {
  TByteCursor c(source);
  uint8_t guid[16];
  if (!c.Read(guid, sizeof guid)) return false;
  Texts texts;
  if (Is(guid, kHeader) && !ReadHeader(c, texts)) {
    info_ = {};
    return false;
  }
  info_.FileSize = source.Size();
  Finish(texts);
  return true;
}

bool TWMAfile::ReadHeader(TByteCursor& c, Texts& texts) {
  c.Skip(8);
  uint32_t objects = c.U32LE();
  c.Skip(2);
  for (uint32_t i = 0; i < objects && c.Ok(); ++i) {
    uint64_t start = c.Tell();
    uint8_t guid[16];
    c.Read(guid, sizeof guid);
    uint32_t objectSize = c.U32LE();  // the low half of the 64-bit size
    c.Skip(4);
    if (c.Failed() || !ReadObject(c, start, guid, texts)) return false;
    // An object cannot be smaller than its own header; such a size would
    // never move the walk forward.
    if (objectSize < kObjectHeaderSize) break;
    c.Seek(start + objectSize);
  }
  return c.Ok();
}

bool TWMAfile::ReadObject(TByteCursor& c, uint64_t start, const uint8_t* guid, Texts& texts) {
  if (Is(guid, kFileProperties)) {
    c.Seek(start + 64);
    const uint64_t play = c.U64LE();  // 100 ns units
    c.Skip(8);                        // send duration
    const uint64_t preroll = c.U64LE();  // ms
    const uint32_t flags = c.U32LE();
    // A broadcast file (flag bit 0) leaves the durations unset.
    if (c.Ok() && !(flags & 1) && play / 10000 > preroll) info_.PlayMs = play / 10000 - preroll;
    c.Seek(start + 100);
    info_.MaxBitRate = c.U32LE();
  } else if (Is(guid, kStreamProperties)) {
    // The WAVEFORMATEX fields of the type-specific data.
    c.Seek(start + 80);
    info_.Channels = static_cast<uint8_t>(c.U16LE());
    info_.SampleRate = c.U32LE();
    info_.BytesPerSecond = c.U32LE();
  } else if (Is(guid, kContentDescription)) {
    c.Seek(start + kObjectHeaderSize);
    return ReadContentDescription(c, texts);
  } else if (Is(guid, kExtendedContentDescription)) {
    c.Seek(start + kObjectHeaderSize);
    return ReadExtendedContentDescription(c, texts);
  }
  return c.Ok();
}

bool TWMAfile::ReadContentDescription(TByteCursor& c, Texts& texts) {
  uint16_t lengths[5];
  for (uint16_t& n : lengths) n = c.U16LE();
  // Title, author, rights notice, description, rating.
  constexpr int kTargets[5] = {kTitle, kArtist, -1, kComment, -1};
  for (int i = 0; i < 5; ++i) {
    if (lengths[i] == 0) continue;
    std::u16string s = ReadWmaString(c, lengths[i]);
    if (kTargets[i] >= 0) texts[kTargets[i]] = std::move(s);
  }
  return c.Ok();
}

bool TWMAfile::ReadExtendedContentDescription(TByteCursor& c, Texts& texts) {
  struct Name {
    const char* name;
    TextField field;
  };
  static constexpr Name kNames[] = {{"WM/TITLE", kTitle},       {"WM/AUTHOR", kArtist},
                                    {"WM/ALBUMTITLE", kAlbum},  {"WM/TRACK", kTrack},
                                    {"WM/YEAR", kYear},         {"WM/GENRE", kGenre},
                                    {"WM/DESCRIPTION", kComment}};
  uint16_t count = c.U16LE();
  for (uint16_t i = 0; i < count && c.Ok(); ++i) {
    std::string name = UpperAscii(Utf16ToUtf8(TrimControl(ReadWmaString(c, c.U16LE()))));
    uint16_t type = c.U16LE();
    uint16_t length = c.U16LE();
    if (type != 0) {
      c.Skip(length);
      continue;
    }
    std::u16string value = ReadWmaString(c, length);
    for (const Name& n : kNames)
      if (name == n.name) texts[n.field] = value;
  }
  return c.Ok();
}

void TWMAfile::Finish(const Texts& texts) {
  TWMAInfo& i = info_;
  i.Valid = i.MaxBitRate > 0 && i.MaxBitRate <= kTopBitRate && (i.Channels == 1 || i.Channels == 2) &&
            i.SampleRate >= 8000 && i.SampleRate <= 96000 && i.BytesPerSecond > 0 &&
            i.BytesPerSecond <= kTopBytesPerSecond;
  if (!i.Valid) {
    i = {};
    return;
  }
  // The play duration counts the preroll, which is not heard; files without
  // one are measured by their size and the maximum bit rate.
  i.Duration = i.PlayMs > 0 ? static_cast<double>(i.PlayMs) / 1000
                            : static_cast<double>(i.FileSize) * 8 / i.MaxBitRate;
  i.BitRate = static_cast<uint32_t>(uint64_t(i.BytesPerSecond) * 8 / 1000);
  std::string* outs[] = {&i.Title, &i.Artist, &i.Album, &i.Year, &i.Genre, &i.Comment};
  for (int k = 0; k < kTrack; ++k) *outs[k] = Utf16ToUtf8(TrimControl(texts[k]));
  i.Track = ParseTrackNumber(Utf16ToUtf8(TrimControl(texts[kTrack])));
}

std::string TWMAfile::ChannelMode() const {
  switch (info_.Channels) {
    case 1: return "Mono";
    case 2: return "Stereo";
    default: return "Unknown";
  }
}

}  // namespace vrl
