#include "playlist_files/vrl_xml_file.h"

#include <algorithm>

#include "platform/files/vrl_files.h"

namespace vrl {

namespace {

// Line and column (both from 1) of a byte offset. The parse works in place
// and changes the bytes it works on, so the file is read again for this.
std::string PositionText(const std::string& path, ptrdiff_t offset) {
  std::string text;
  try {
    text = ReadWholeFile(path);
  } catch (const std::runtime_error&) {
    return "at byte " + std::to_string(offset);
  }
  size_t end = std::min(static_cast<size_t>(std::max<ptrdiff_t>(offset, 0)), text.size());
  size_t line = 1, lineStart = 0;
  for (size_t i = 0; i < end; ++i)
    if (text[i] == '\n') ++line, lineStart = i + 1;
  return "at line " + std::to_string(line) + ", column " + std::to_string(end - lineStart + 1);
}

}  // namespace

size_t XmlUnfitLength(std::string_view text, size_t i) {
  auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x20) return c == '\t' || c == '\n' || c == '\r' ? 0 : 1;
  // U+FFFE and U+FFFF: EF BF BE and EF BF BF.
  if (c == 0xEF && text.size() - i >= 3 && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
      (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE)
    return 3;
  return 0;
}

std::string XmlFitText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t unfit = XmlUnfitLength(text, i);
    if (unfit == 0) out += text[i++];
    else i += unfit;
  }
  return out;
}

void ThrowXmlError(const std::string& path, std::string_view what) {
  throw EXmlError("\"" + path + "\": " + std::string(what));
}

TXmlFile::TXmlFile(const std::string& path) : bytes_(ReadWholeFile(path)) {
  pugi::xml_parse_result result = doc_.load_buffer_inplace(bytes_.data(), bytes_.size());
  if (!result)
    ThrowXmlError(path, std::string(result.description()) + " " +
                            PositionText(path, result.offset));
}

}  // namespace vrl
