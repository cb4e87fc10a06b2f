#include "metadata/formats/ID3v2.h"

#include <cstring>
#include <string_view>

#include "metadata/formats/vrl_tag_locators.h"
#include "metadata/vrl_tag_text.h"
#include "platform/text/vrl_text.h"

namespace vrl {

namespace {

constexpr size_t kHeaderSize = 10;
constexpr size_t kFrameHeaderSize = 6;  // ID3v2.2: three-letter id, 24-bit size
constexpr char kSlotIds[][4] = {"TT2", "TT1", "TP1", "TOA", "TAL", "TOT", "TRK",
                                "TYE", "TOR", "TCO", "COM", "TEN", "WXX"};

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return std::string(s);
}

// The text of a raw frame value (encoding byte first). Encoding 1 is UTF-16:
// a leading byte-order mark chooses the byte order (little-endian without
// one) and is dropped; the text ends at a zero unit. Encoding 0 is single-byte
// text, taken whole. Both are trimmed of characters up to code 32, which also
// drops the encoding byte 0 and the zero padding.
std::string FrameText(std::string_view raw) {
  if (raw.empty() || raw[0] != 1) return Trim(Cp1252ToUtf8(raw));
  std::u16string units;
  bool bigEndian = false;
  const size_t count = (raw.size() - 1) / 2;
  for (size_t k = 0; k < count; ++k) {
    const auto a = static_cast<unsigned char>(raw[1 + 2 * k]);
    const auto b = static_cast<unsigned char>(raw[2 + 2 * k]);
    if (k == 0 && a == 0xFF && b == 0xFE) continue;
    if (k == 0 && a == 0xFE && b == 0xFF) {
      bigEndian = true;
      continue;
    }
    const auto unit = static_cast<char16_t>(bigEndian ? a << 8 | b : b << 8 | a);
    if (unit == 0) break;
    units += unit;
  }
  return Trim(Utf16ToUtf8(units));
}

// What follows the short description of a COM or WXX value. skip counts the
// bytes in front of the description (encoding byte, language). The
// description ends at a zero byte, or for UTF-16 at a zero unit; without one,
// nothing is removed (one byte for UTF-16).
std::string_view AfterDescription(std::string_view raw, size_t skip) {
  if (raw.size() <= skip) return {};
  std::string_view rest = raw.substr(skip);
  if (raw[0] == 0) {
    size_t end = rest.find('\0');
    if (end != std::string_view::npos) rest.remove_prefix(end + 1);
    return rest;
  }
  // Whole units only: a text such as "ab" ends in 62 00, and a pair of zero
  // bytes across two units is not its terminator.
  for (size_t i = 0; i + 1 < rest.size(); i += 2)
    if (rest[i] == 0 && rest[i + 1] == 0) return rest.substr(i + 2);
  rest.remove_prefix(1);
  return rest;
}

}  // namespace

void TID3v2::Reset() { *this = TID3v2(); }

bool TID3v2::LoadFile(const std::string& path) {
  Reset();
  TFileSource source;
  return source.Open(path) && Load(source);
}

bool TID3v2::Load(TByteSource& source) {
  Reset();
  const TID3v2Location loc = LocateID3v2(source);
  exists_ = loc.Exists;
  version_ = loc.Version;
  size_ = static_cast<int32_t>(loc.Size);
  if (version_ == 2 && size_ > 0) {
    RawValues raw;
    ReadFrames(source, static_cast<uint64_t>(size_), raw);
    DeriveValues(raw);
  }
  return loc.Readable;
}

// Keeps the raw value of each frame of interest whose encoding is 0 or 1; a
// later frame replaces an earlier one. Each step moves forward by at least a
// frame header, and at most kFrameBufferSize bytes are read per frame.
void TID3v2::ReadFrames(TByteSource& source, uint64_t tagEnd, RawValues& raw) {
  const uint64_t fileSize = source.Size();
  uint64_t pos = kHeaderSize;
  while (pos < tagEnd && pos < fileSize) {
    uint8_t fh[kFrameHeaderSize];
    if (source.ReadAt(pos, fh, sizeof fh) != sizeof fh) return;
    if (fh[0] < 'A' || fh[0] > 'Z') return;  // padding or garbage
    const uint32_t dataSize = GetU24BE(fh + 3);
    std::string value(kFrameBufferSize, '\0');
    source.ReadAt(pos + sizeof fh, value.data(), dataSize < kFrameBufferSize ? dataSize : kFrameBufferSize);
    const std::string_view id(reinterpret_cast<const char*>(fh), 3);
    for (int slot = 0; slot < kSlotCount; ++slot) {
      if (id != kSlotIds[slot]) continue;
      if (value[0] == 0 || value[0] == 1) raw[slot] = std::move(value);
      break;
    }
    pos += sizeof fh + dataSize;
  }
}

void TID3v2::DeriveValues(const RawValues& raw) {
  auto text = [&raw](FrameSlot slot) { return FrameText(raw[slot]); };
  auto firstOf = [&text](FrameSlot first, FrameSlot fallback) {
    std::string s = text(first);
    return s.empty() ? text(fallback) : s;
  };
  title_ = firstOf(kTT2, kTT1);
  artist_ = firstOf(kTP1, kTOA);
  album_ = firstOf(kTAL, kTOT);
  year_ = text(kTYE);
  if (year_.empty()) year_ = FirstChars(text(kTOR), 4);
  track_ = ParseTrackNumber(text(kTRK));
  genre_ = text(kTCO);
  const size_t paren = genre_.rfind(')');
  if (paren != std::string::npos) genre_.erase(0, paren + 1);
  encoder_ = text(kTEN);

  // Comment: encoding, language, description, text.
  const std::string& com = raw[kCOM];
  if (!com.empty()) comment_ = FrameText(std::string(1, com[0]).append(AfterDescription(com, 4)));
  // URL: encoding, description, then the address, which is single-byte text
  // whatever the description's encoding.
  const std::string& wxx = raw[kWXX];
  if (!wxx.empty()) link_ = FrameText(std::string(1, '\0').append(AfterDescription(wxx, 1)));
}

}  // namespace vrl
