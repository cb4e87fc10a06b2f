/*
 * Turns text as files store it (single-byte code page, UTF-16 in either byte order, UTF-8 of
 * unknown quality) into UTF-8 held in a std::string. Every non-ASCII character goes through
 * AppendUtf8, so out-of-range code points and surrogates become U+FFFD the same way for every
 * source. Both UTF-16 entry points share one loop (Utf16Units) that joins surrogate pairs.
 * DecodeUtf8 checks the byte structure and re-encodes what it reads. SplitLines and
 * IsStreamAddress are built on ForEachLine and UpperAscii.
 */
#include "platform/text/vrl_text.h"

namespace vrl {

namespace {

// 0x80..0x9F of Windows-1252; zero marks the five undefined bytes.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

bool IsSurrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  // An unpaired surrogate from Utf16Units, or an encoded surrogate from DecodeUtf8, reaches this
  // line and is written as U+FFFD.
  if (cp > 0x10FFFF || IsSurrogate(cp)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // Worked example: U+00E9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // Because cp is at most 0x10FFFF here, cp >> 18 is at most 4, so the lead byte is at most
    // 0xF4.
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  // This reserve covers the pure-ASCII case; multibyte characters make the string grow past it.
  out.reserve(bytes.size());
  for (unsigned char b : bytes) {
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else if (b < 0xA0) {
      char16_t mapped = kCp1252High[b - 0x80];
      // Undefined slots are zero and fall back to the byte itself. For example, 0x81 becomes
      // U+0081 and is written as C2 81.
      AppendUtf8(out, mapped ? mapped : b);
    } else {
      // Bytes 0xA0..0xFF have the same number as their code point.
      AppendUtf8(out, b);
    }
  }
  return out;
}

namespace {

// Both UTF-16 forms through one loop: unit(i) gives the i-th code unit.
template <class Unit>
std::string Utf16Units(size_t count, Unit unit) {
  std::string out;
  // One byte per unit is a lower bound only; non-ASCII units take two to four bytes.
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    char32_t cp = unit(i);
    // Only a high surrogate followed by a low one is joined. A lone high or lone low keeps its
    // surrogate value, and AppendUtf8 turns it into U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count) {
      char32_t low = unit(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Worked example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    AppendUtf8(out, cp);
  }
  return out;
}

char16_t UnitAt(std::string_view bytes, size_t i, bool bigEndian) {
  auto a = static_cast<unsigned char>(bytes[2 * i]);
  auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
  // In little-endian order the first byte is the low half, so 0x41 0x00 gives U+0041.
  return static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view units) {
  return Utf16Units(units.size(), [&](size_t i) { return units[i]; });
}

std::u16string Utf16FromBytes(std::string_view bytes, bool bigEndian) {
  // Integer division drops an odd trailing byte.
  std::u16string out(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i) out[i] = UnitAt(bytes, i, bigEndian);
  return out;
}

std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian) {
  return Utf16Units(bytes.size() / 2, [&](size_t i) { return UnitAt(bytes, i, bigEndian); });
}

std::optional<std::string> DecodeUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    auto lead = static_cast<unsigned char>(bytes[i]);
    int extra;
    char32_t cp;
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, cp = lead & 0x07;
    } else {
      // Rejects a stray continuation byte (0x80..0xBF) and the leads 0xF8..0xFF.
      return std::nullopt;
    }
    // The lead byte plus all of its continuation bytes must be present. For example, a lone "\xC3"
    // at the end leaves 1 <= 1 and fails.
    if (bytes.size() - i <= static_cast<size_t>(extra)) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
      auto c = static_cast<unsigned char>(bytes[i + k]);
      if ((c & 0xC0) != 0x80) return std::nullopt;
      // There is no overlong check: C0 AF decodes to 0x2F and is re-encoded as the single byte
      // "/".
      cp = (cp << 6) | (c & 0x3F);
    }
    // Four bytes can reach 0x1FFFFF (F7 BF BF BF); anything above U+10FFFF is refused here.
    if (cp > 0x10FFFF) return std::nullopt;
    AppendUtf8(out, cp);
    i += extra + 1;
  }
  return out;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  // Each line is copied because ForEachLine's views point into text.
  ForEachLine(text, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool IsStreamAddress(std::string_view name) { return UpperAscii(name.substr(0, 4)) == "HTTP"; }

}  // namespace vrl
