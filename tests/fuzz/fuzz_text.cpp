// libFuzzer target: the text conversions, checked against each other.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text/vrl_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // Every conversion gives valid UTF-8.
  const std::string cp1252 = vrl::Cp1252ToUtf8(bytes);
  if (!vrl::DecodeUtf8(cp1252) || cp1252.size() < size) std::abort();
  for (bool bigEndian : {false, true}) {
    const std::string direct = vrl::Utf16BytesToUtf8(bytes, bigEndian);
    if (direct != vrl::Utf16ToUtf8(vrl::Utf16FromBytes(bytes, bigEndian))) std::abort();
    if (vrl::DecodeUtf8(direct) != direct) std::abort();
  }
  // Decoding valid UTF-8 twice changes nothing more.
  if (std::optional<std::string> text = vrl::DecodeUtf8(bytes)) {
    if (vrl::DecodeUtf8(*text) != *text) std::abort();
  }

  // Lines: the stored and the visited ones agree and hold no line ending.
  const std::vector<std::string> lines = vrl::SplitLines(bytes);
  size_t i = 0;
  vrl::ForEachLine(bytes, [&](std::string_view line) {
    if (i >= lines.size() || lines[i++] != line || line.find_first_of("\r\n") != std::string_view::npos)
      std::abort();
  });
  if (i != lines.size()) std::abort();

  const std::string upper = vrl::UpperAscii(bytes);
  if (upper.size() != size) std::abort();
  return 0;
}
